// CSchematic: the inside of one module: its components in slot order and the links between
// them. The module owns exactly one; the schematic owns its components and links, stores both
// in the schematic record and offers the walks the module, the engine and the schematic window
// need (broadcasts, neighbour searches, tab order, tree searches, counts).
//
// Invariant: every component's schematic index equals its position in the components array
// after every add, remove, insert and load, and no slot is empty outside LoadBin. A schematic
// holds at most kMaxSchematicComponents components: the record counts them in one byte, so the
// edit operations refuse one more and SaveBin refuses to write a count that would not read back.
// A link belongs to the schematic of its parent module.
//
// Geometry: every rectangle here is a component's GetRect at zoom 1.0, in whole grid squares.
//
// Threads: GUI thread only (loading, saving, editing, drawing); no lock of its own. Structural
// changes that affect compiled code are followed by a rebuild under the engine lock, which is
// the caller's business.
#pragma once

#include "platform/Collections.h"

namespace gdip {
class Graphics;
struct RectF;
}  // namespace gdip
class CArchive;
class CInstCustom;
class CInstModule;
class CPresetManagerBase;
class CLink;
class CSchematicWndFace;

// The schematic record stores the component count in one byte.
constexpr int kMaxSchematicComponents = 255;
// Schematics nested inside one another (module in module) that a record may hold; deeper
// nesting is refused as a damaged record rather than run the reader out of stack.
constexpr int kMaxSchematicDepth = 500;

class CSchematic {
public:
    explicit CSchematic(CInstModule* owner);
    // Deletes the components in slot order, then every link still listed (deleting a
    // component deletes the links of its connectors, which leave this list themselves).
    ~CSchematic();
    CSchematic(const CSchematic&) = delete;
    CSchematic& operator=(const CSchematic&) = delete;

    CInstModule* GetOwner() const { return m_pOwner; }

    // ----- components -----

    int GetComponentCount() const { return m_components.GetSize(); }
    // Null for an empty slot (only while a record is read) or an index outside the array.
    CInstCustom* GetComponent(int slot) const;
    bool IsFull() const { return m_components.GetSize() >= kMaxSchematicComponents; }
    // The component's schematic index becomes the current count and it is appended. False
    // (nothing done; the caller still owns the component) for null or a full schematic.
    bool AddComponent(CInstCustom* component);
    // Removes the component, disconnects it (its links are kept by it) and renumbers the
    // others; the removed component keeps its old index. Nothing for a component not held.
    void RemoveComponent(CInstCustom* component);
    // Puts a removed component back at its schematic index (appended when that lies past the
    // end), reconnects it and renumbers all. False (nothing done) for null or a full schematic.
    bool InsertComponent(CInstCustom* component);

    // ----- links -----

    int GetLinkCount() const { return m_links.GetSize(); }
    CLink* GetLink(int k) const { return k >= 0 && k < m_links.GetSize() ? m_links[k] : nullptr; }
    // Appends.
    void AddLink(CLink* link);
    // Removes the first occurrence without deleting the link; nothing when it is not listed.
    void RemoveLink(CLink* link);
    // Position of the link in the list; -1 when it is not listed.
    int FindLink(const CLink* link) const;
    // Puts the link at the position (appended when that lies past the end or is negative).
    void InsertLinkAt(CLink* link, int position);

    // ----- broadcasts, every component in slot order -----

    // BeforeChange: the window is about to leave this module.
    void CallBeforeLeave();
    // AfterChange: the window has entered this module.
    void CallAfterEnter();
    // CreateControls with the window, its zoom (pixels per grid square) and scroll origin.
    void AttachToView(CSchematicWndFace* window, float zoom, float scrollX, float scrollY);
    // DestroyControls: the window has left this module.
    void CallAfterLeave();

    // ----- searches and walks -----

    // The first component, in slot order, that owns the child-window control with that id.
    CInstCustom* FindComponentById(int controlId) const;
    // Components beside the given one (every other component whose rectangle overlaps its
    // rows, touching edges included, and whose gap to it is less than distance grid squares),
    // inserted into the caller's list nearest column first and, within a column, top first.
    // True when the list is not empty afterwards; false and nothing added for null.
    bool FindNeighboursRight(CInstCustom* component, CArrayT<CInstCustom*>& list, int distance) const;
    bool FindNeighboursLeft(CInstCustom* component, CArrayT<CInstCustom*>& list, int distance) const;
    // Tab order, into an emptied list: column by column from the left and, within a column
    // (horizontal overlap above three quarters of the mean width), from the top. With
    // tabStopsOnly only components whose IsTabStop answers true take part.
    void GetOrderedComponents(CArrayT<CInstCustom*>& list, bool tabStopsOnly) const;
    // Stepping through that order, wrapping at both ends: null gives the first element; a
    // component not in the order gives null, and so does an empty order.
    CInstCustom* NextComponent(CInstCustom* component, bool tabStopsOnly) const;
    CInstCustom* PreviousComponent(CInstCustom* component, bool tabStopsOnly) const;
    // The largest right edge (x + width) and bottom edge (y + height) of all components; 0
    // and 0 for an empty schematic.
    void GetExtent(int& right, int& bottom) const;
    // Appends, in slot order, every "To Parent Manager" component, descending into the
    // sub-modules that keep no Preset Manager of their own.
    void CollectToParentManagers(CArrayT<CInstCustom*>& list) const;
    // In slot order, depth first: the Preset Manager of the first sub-module that keeps one;
    // null when none does.
    CPresetManagerBase* FindFirstPresetManager() const;
    // The PC keyboard's way in: the first MIDI In component of the tree (slot order, depth
    // first) whose "PC Keyboard" row (row 0) is not selected gets that row toggled on. True
    // when one was found (its row may still be refused, for example while an XMIDI In holds
    // the keyboard).
    bool EnableFirstMidiIn();
    // Totals over this schematic and, recursively, every sub-module's: components (sub-modules
    // included) and links. Properties panels belong to no schematic and are not counted.
    void CountStatistics(int& components, int& links) const;
    // What a drawing pass paints: with a non-empty list to draw its members in its order,
    // else with a non-empty list to skip every other component in slot order, else every
    // component; links in link order (none with noLinks), with filterLinks only those with an
    // end in the list to draw, or with no end in the list to skip. Both outputs are emptied
    // first. The drawing itself calls each component's Draw (or DrawConnectors for a shown
    // sub-module panel) and each link's Draw in this order.
    void SelectDrawItems(const CArrayT<CInstCustom*>& only, const CArrayT<CInstCustom*>& except,
                         bool filterLinks, bool noLinks, CArrayT<CInstCustom*>& components,
                         CArrayT<CLink*>& links) const;

    // ----- drawing -----

    // Paints what SelectDrawItems chooses at zoom pixels per grid square; the caller has moved
    // the graphics by the module's scroll origin. A component is drawn with its Draw (given
    // positionSource and clip), except that with panelsAsConnectors a sub-module whose panel
    // is shown framed draws only its connectors; a link with CLink::Draw (not dragging). With
    // componentsFirst the links are painted over the components, else under them.
    void Draw(gdip::Graphics* graphics, float zoom, const CArrayT<CInstCustom*>& only,
              const CArrayT<CInstCustom*>& except, bool filterLinks, CInstCustom* positionSource,
              gdip::RectF* clip, bool panelsAsConnectors, bool componentsFirst, bool noLinks) const;

    // ----- the schematic record -----

    // u8 component count; per slot an s16 type id (-1: empty) and the component's record;
    // s16 link count; the link records. In export mode (the engine's export flag) a
    // sub-module left out of exports is written as an empty slot and the links touching it
    // are left out. Throws CArchiveException before the first byte when the record could not
    // be read back: more components than the count byte holds, a component without symbol
    // (it writes no type id), or more links than the s16 count holds.
    void SaveBin(CArchive& ar);
    // Replaces the contents with the record (version: that of the enclosing stream; below 78
    // the link count is one byte). Components come from the owner's factory and read their own
    // records; links resolve their slot numbers against the slots as stored, then empty slots
    // are removed and the components renumbered. A type id the factory refuses shows
    // "Schematic Load: Type not found" and raises CArchiveException: records carry no length,
    // so nothing after it can be read in step. Records nested deeper than kMaxSchematicDepth
    // raise CArchiveException too. On any exception the schematic is left empty.
    void LoadBin(CArchive& ar, int version);

private:
    void LoadContents(CArchive& ar, int version);
    // Deletes every component and link (the destructor's work); the schematic is empty after.
    void DeleteContents();
    void Renumber();

    CInstModule* m_pOwner;
    CArrayT<CLink*> m_links;              // owned
    CArrayT<CInstCustom*> m_components;   // owned; index = slot
};
