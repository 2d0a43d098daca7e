// CSchematic: the inside of one module: its components in slot order and the links between
// them. The module owns exactly one; the schematic owns its components and links.
//
// Invariant: every component's schematic index equals its position in the components array
// after every add, remove and insert. A link belongs to the schematic of its parent module.
//
// Threads: GUI thread only (loading, saving, editing, drawing); no lock of its own.
#pragma once

#include "platform/Collections.h"

class CInstCustom;
class CInstModule;
class CLink;

// The schematic record stores the component count in one byte.
constexpr int kMaxSchematicComponents = 255;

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
    // Null for an empty slot or an index outside the array.
    CInstCustom* GetComponent(int slot) const;
    // The component's schematic index becomes the current count and it is appended. False
    // (nothing done) when the schematic already holds kMaxSchematicComponents components.
    bool AddComponent(CInstCustom* component);
    // Removes the first occurrence, disconnects the component (its links are kept by it) and
    // renumbers the others; the removed component keeps its old index.
    void RemoveComponent(CInstCustom* component);
    // Puts the component back at its schematic index, reconnects it and renumbers all.
    void InsertComponent(CInstCustom* component);

    // ----- links -----

    int GetLinkCount() const { return m_links.GetSize(); }
    CLink* GetLink(int k) const { return k >= 0 && k < m_links.GetSize() ? m_links[k] : nullptr; }
    // Appends.
    void AddLink(CLink* link);
    // Removes the first occurrence without deleting the link; nothing when it is not listed.
    void RemoveLink(CLink* link);

private:
    void Renumber();

    CInstModule* m_pOwner;
    CArrayT<CLink*> m_links;              // owned
    CArrayT<CInstCustom*> m_components;   // owned; index = slot
};
