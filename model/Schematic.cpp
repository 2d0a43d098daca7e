/*
 * Keeps a module's contents in two ordered arrays, components by slot and links, and edits,
 * searches, draws, saves and loads them. A listed component stores its own slot number, so
 * insertions and removals end with a renumbering. Sub-modules hold schematics of their own, and
 * the walks that collect, count or search modules recurse into them. Loading fills the component
 * slots before it reads links, because links refer to slots. A slot can be null during loading and
 * teardown, which is why the loops test each entry.
 */
#include "model/Schematic.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/lists/DeviceList.h"
#include "model/InstCustom.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "engine/Synth.h"

namespace {

// The smallest link record in any version: a one-byte bend-point count (or, in the oldest
// form, two skipped bytes) and the two slots with their connector indices.
const int kMinLinkRecordBytes = 7;

// The first format version whose link count is an s16 (a u8 before).
const int kWideLinkCountVersion = 78;

// Schematics being read on this thread, outermost first: each sub-module's record reads its
// schematic inside its parent's, so a damaged or hostile file could nest deep enough to
// exhaust the stack. Designs nest a few dozen levels at most.
thread_local int t_loadDepth = 0;

// A component's rectangle at zoom 1.0, in grid squares.
struct SGridRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The first square past the rectangle: x 2 and width 3 cover squares 2 to 4, and Right is 5.
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
};

// Null gives an empty rectangle at the origin.
SGridRect RectOf(CInstCustom* component)
{
    SGridRect r;
    if (component)
        component->GetRect(r.x, r.y, r.width, r.height, 1.0f);
    return r;
}

bool Contains(const CArrayT<CInstCustom*>& list, const CInstCustom* component)
{
    for (int k = 0; k < list.GetSize(); ++k) {
        if (list[k] == component)
            return true;
    }
    return false;
}

bool IsLeftOutOfExport(CInstCustom* component)
{
    CInstModule* module = ModuleOf(component);
    return module && module->IsExcludedFromExport();
}

// Null for a link without a start connector; SelectDrawItems then looks for null in its lists,
// which matches no real component.
CInstCustom* StartComponent(const CLink* link)
{
    return link->GetStart() ? link->GetStart()->GetOwner() : nullptr;
}

CInstCustom* EndComponent(const CLink* link)
{
    return link->GetEnd() ? link->GetEnd()->GetOwner() : nullptr;
}

// Inserts each taken neighbour before the first listed component that comes after it
// (before(d, q) true), else at the end.
template <class Before>
void InsertNeighbours(const std::vector<std::pair<CInstCustom*, SGridRect>>& taken,
                      CArrayT<CInstCustom*>& list, Before before)
{
    // Entries already in the list take part in the comparison and stay, so several calls can build
    // one ordered list. With x 10 and 20 listed and "before" meaning smaller x, a neighbour at x
    // 15 finds k = 1 and goes between them. Duplicates are not filtered: a component taken by two
    // calls is listed twice.
    for (const auto& d : taken) {
        int at = list.GetSize();
        for (int k = 0; k < list.GetSize(); ++k) {
            if (list[k] && before(d.second, RectOf(list[k]))) {
                at = k;
                break;
            }
        }
        list.InsertAt(at, d.first);
    }
}

}  // namespace

CSchematic::CSchematic(CInstModule* owner) : m_pOwner(owner) {}

CSchematic::~CSchematic()
{
    DeleteContents();
}

void CSchematic::DeleteContents()
{
    // The count is read again at every step: deleting a component deletes links, and links
    // leave the links array themselves.
    for (int k = 0; k < m_components.GetSize(); ++k) {
        // The slot is emptied before the delete, so code that runs from the destructor and walks
        // the components meets null instead of an object being destroyed.
        CInstCustom* component = m_components[k];
        m_components[k] = nullptr;
        delete component;
    }
    m_components.RemoveAll();
    // Links that outlived the components go from the end. Each leaves the array before its delete,
    // so the loop advances whether or not the destructor calls RemoveLink, which does nothing for
    // a link no longer listed.
    while (m_links.GetSize() > 0) {
        CLink* link = m_links[m_links.GetSize() - 1];
        m_links.RemoveAt(m_links.GetSize() - 1);
        delete link;
    }
}

// ----- components -----

CInstCustom* CSchematic::GetComponent(int slot) const
{
    // Null means either a slot out of range or an empty slot.
    return slot >= 0 && slot < m_components.GetSize() ? m_components[slot] : nullptr;
}

bool CSchematic::AddComponent(CInstCustom* component)
{
    // On false nothing has been taken over, and the component stays with the caller.
    if (!component || IsFull())
        return false;
    // Set before the Add, while the size is still the number of the new slot: 0 for the first
    // component.
    component->SetSchematicIndex(short(m_components.GetSize()));
    m_components.Add(component);
    return true;
}

// Takes the component out without deleting it, so it passes to the caller. Renumber reaches only
// listed components, so the removed one is not renumbered here and InsertComponent can use its
// index to put it back: with A, B, C listed, removing B moves C to 1 while B still says 1, and
// inserting B restores A, B, C.
void CSchematic::RemoveComponent(CInstCustom* component)
{
    int k = component ? m_components.Find(component) : -1;
    if (k < 0)
        return;
    m_components.RemoveAt(k);
    component->Disconnect();
    Renumber();
}

bool CSchematic::InsertComponent(CInstCustom* component)
{
    // A full schematic refuses it, as AddComponent does: the record could not count one more.
    if (!component || IsFull())
        return false;
    int k = component->GetSchematicIndex();
    // An index that no longer fits, because the schematic has shrunk or none was set, puts the
    // component at the end. An index equal to the size is valid and appends as well.
    if (k < 0 || k > m_components.GetSize())
        k = m_components.GetSize();
    m_components.InsertAt(k, component);
    // Called when the component is listed again but the later ones still carry their old indices;
    // Renumber corrects those afterwards.
    component->Reconnect();
    Renumber();
    return true;
}

void CSchematic::Renumber()
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (m_components[k])
            m_components[k]->SetSchematicIndex(short(k));
    }
}

// ----- links -----

void CSchematic::AddLink(CLink* link)
{
    m_links.Add(link);
}

int CSchematic::FindLink(const CLink* link) const
{
    for (int k = 0; k < m_links.GetSize(); ++k) {
        if (m_links[k] == link)
            return k;
    }
    return -1;
}

// Takes a position as FindLink gave it before the removal; its -1, like a position at or past the
// end, appends the link.
void CSchematic::InsertLinkAt(CLink* link, int position)
{
    if (position < 0 || position >= m_links.GetSize())
        m_links.Add(link);
    else
        m_links.InsertAt(position, link);
}

// Only unlists the link and does not delete it. An unlisted link is ignored, so a second call does
// no harm.
void CSchematic::RemoveLink(CLink* link)
{
    int k = m_links.Find(link);
    if (k >= 0)
        m_links.RemoveAt(k);
}

// ----- broadcasts -----

void CSchematic::CallBeforeLeave()
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (m_components[k])
            m_components[k]->BeforeChange();
    }
}

void CSchematic::CallAfterEnter()
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (m_components[k])
            m_components[k]->AfterChange();
    }
}

void CSchematic::AttachToView(CSchematicWndFace* window, float zoom, float scrollX, float scrollY)
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (m_components[k])
            m_components[k]->CreateControls(window, zoom, scrollX, scrollY);
    }
}

// The counterpart of AttachToView: has the components destroy the controls they were asked to
// create there.
void CSchematic::CallAfterLeave()
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (m_components[k])
            m_components[k]->DestroyControls();
    }
}

// ----- searches and walks -----

CInstCustom* CSchematic::FindComponentById(int controlId) const
{
    // The id is a control's, not a slot number, and the first component that claims it wins.
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (m_components[k] && m_components[k]->OwnsControl(controlId))
            return m_components[k];
    }
    return nullptr;
}

bool CSchematic::FindNeighboursRight(CInstCustom* component, CArrayT<CInstCustom*>& list, int distance) const
{
    if (!component)
        return false;
    const SGridRect r = RectOf(component);
    std::vector<std::pair<CInstCustom*, SGridRect>> taken;
    for (int k = 0; k < m_components.GetSize(); ++k) {
        CInstCustom* other = m_components[k];
        if (!other || other == component)
            continue;
        const SGridRect d = RectOf(other);
        // With x 10, width 4 and distance 5, Right is 14 and left edges from 14 to 18 are taken;
        // 19 is not, as 19 - 14 is not below 5. Vertically, rectangles that merely touch count as
        // neighbours.
        if (d.x >= r.Right() && d.Bottom() >= r.y && d.y <= r.Bottom() && d.x - r.Right() < distance)
            taken.emplace_back(other, d);
    }
    InsertNeighbours(taken, list, [](const SGridRect& d, const SGridRect& q) {
        return d.x < q.x || (d.x == q.x && d.y < q.y);
    });
    // Entries the caller passed in count too, so true does not prove that this call found
    // something.
    return list.GetSize() > 0;
}

bool CSchematic::FindNeighboursLeft(CInstCustom* component, CArrayT<CInstCustom*>& list, int distance) const
{
    if (!component)
        return false;
    const SGridRect r = RectOf(component);
    std::vector<std::pair<CInstCustom*, SGridRect>> taken;
    for (int k = 0; k < m_components.GetSize(); ++k) {
        CInstCustom* other = m_components[k];
        if (!other || other == component)
            continue;
        const SGridRect d = RectOf(other);
        // The mirror of the search to the right, measured to the other's right edge: with x 20 and
        // distance 5, right edges from 16 to 20 are taken.
        if (d.Right() <= r.x && d.Bottom() >= r.y && d.y <= r.Bottom() && r.x - d.Right() < distance)
            taken.emplace_back(other, d);
    }
    // Sorted by left edge, the largest first, although the distance was measured to the right
    // edge. A wide neighbour that ends close by can therefore come after a narrow one that ends
    // farther away.
    InsertNeighbours(taken, list, [](const SGridRect& d, const SGridRect& q) {
        return d.x > q.x || (d.x == q.x && d.y < q.y);
    });
    return list.GetSize() > 0;
}

void CSchematic::GetOrderedComponents(CArrayT<CInstCustom*>& list, bool tabStopsOnly) const
{
    list.RemoveAll();
    std::vector<std::pair<CInstCustom*, SGridRect>> candidates;
    for (int k = 0; k < m_components.GetSize(); ++k) {
        CInstCustom* c = m_components[k];
        if (c && (!tabStopsOnly || c->IsTabStop()))
            candidates.emplace_back(c, RectOf(c));
    }
    // By x; equal x keeps slot order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second.x < b.second.x; });

    // Each candidate goes before the first placed one in its column (horizontal overlap above
    // 0.375 of the summed widths, that is three quarters of the mean width) that lies lower.
    std::vector<std::pair<CInstCustom*, SGridRect>> result;
    // Example: A at x 0, y 10 and B at x 1, y 2, both 8 wide. A is placed first; B overlaps it by
    // 8 - 1 = 7, more than 0.375 * 16 = 6, and lies higher, so it goes before A. With B at x 2 the
    // overlap is 6, which is not enough, and B follows A.
    for (const auto& p : candidates) {
        const SGridRect& pr = p.second;
        auto at = result.end();
        for (auto q = result.begin(); q != result.end(); ++q) {
            const SGridRect& qr = q->second;
            if (!(pr.Right() > qr.x && pr.x < qr.Right()))
                continue;
            const int overlap = std::min(pr.Right(), qr.Right()) - std::max(pr.x, qr.x);
            if (overlap > 0.375 * (pr.width + qr.width) && pr.y < qr.y) {
                at = q;
                break;
            }
        }
        // When no placed component qualified, the position is still the end and the candidate is
        // appended, which keeps the order by x.
        result.insert(at, p);
    }
    for (const auto& entry : result)
        list.Add(entry.first);
}

CInstCustom* CSchematic::NextComponent(CInstCustom* component, bool tabStopsOnly) const
{
    CArrayT<CInstCustom*> order;
    GetOrderedComponents(order, tabStopsOnly);
    if (order.IsEmpty())
        return nullptr;
    if (!component)
        return order[0];
    int k = order.Find(component);
    // A component outside the order, such as one that is no tab stop when only those are asked
    // for, has no successor.
    if (k < 0)
        return nullptr;
    // The remainder wraps round: with three components, the one after index 2 is (2 + 1) % 3 = 0.
    // A single component is its own successor.
    return order[(k + 1) % order.GetSize()];
}

CInstCustom* CSchematic::PreviousComponent(CInstCustom* component, bool tabStopsOnly) const
{
    CArrayT<CInstCustom*> order;
    GetOrderedComponents(order, tabStopsOnly);
    if (order.IsEmpty())
        return nullptr;
    // Null starts at the first component here too, not at the last.
    if (!component)
        return order[0];
    int k = order.Find(component);
    if (k < 0)
        return nullptr;
    return order[k == 0 ? order.GetSize() - 1 : k - 1];
}

void CSchematic::GetExtent(int& right, int& bottom) const
{
    // Measured from the origin, so an empty schematic gives 0, 0 and components lying wholly at
    // negative coordinates add nothing.
    right = 0;
    bottom = 0;
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (!m_components[k])
            continue;
        const SGridRect r = RectOf(m_components[k]);
        right = std::max(right, r.Right());
        bottom = std::max(bottom, r.Bottom());
    }
}

// Appends without clearing, since the recursion gathers into the same list. A module with a preset
// manager of its own closes its branch: nothing inside it is collected.
void CSchematic::CollectToParentManagers(CArrayT<CInstCustom*>& list) const
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        CInstCustom* c = m_components[k];
        if (!c)
            continue;
        if (c->IsToParentManager())
            list.Add(c);
        CInstModule* module = ModuleOf(c);
        if (module && !module->GetOwnPresetManager() && module->GetSchematic())
            module->GetSchematic()->CollectToParentManagers(list);
    }
}

CPresetManagerBase* CSchematic::FindFirstPresetManager() const
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        CInstModule* module = ModuleOf(m_components[k]);
        if (!module)
            continue;
        // Depth first in slot order: a module's own manager comes before those inside it, but one
        // deep inside slot 0 comes before the own manager of slot 1.
        if (module->GetOwnPresetManager())
            return module->GetOwnPresetManager();
        if (module->GetSchematic()) {
            if (CPresetManagerBase* found = module->GetSchematic()->FindFirstPresetManager())
                return found;
        }
    }
    return nullptr;
}

bool CSchematic::EnableFirstMidiIn()
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        CInstCustom* component = m_components[k];
        if (!component)
            continue;
        if (component->GetTypeId() == TypeId::MidiIn) {
            CInstDeviceList* list = dynamic_cast<CInstDeviceList*>(component);
            // A list whose first row is already selected is passed over and the search goes on, so
            // a later MIDI input may be switched on instead. False means that no row was toggled.
            if (list && !list->IsSelected(0)) {
                list->ToggleRow(0);
                return true;
            }
        }
        CInstModule* module = ModuleOf(component);
        if (module && module->GetSchematic() && module->GetSchematic()->EnableFirstMidiIn())
            return true;
    }
    return false;
}

void CSchematic::CountStatistics(int& components, int& links) const
{
    components = 0;
    links = m_links.GetSize();
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (!m_components[k])
            continue;
        ++components;
        CInstModule* module = ModuleOf(m_components[k]);
        if (module && module->GetSchematic()) {
            // The inner call overwrites its outputs, so it gets variables of its own. The module
            // itself has been counted already: three components, one of them a module holding two,
            // make five.
            int innerComponents = 0, innerLinks = 0;
            module->GetSchematic()->CountStatistics(innerComponents, innerLinks);
            components += innerComponents;
            links += innerLinks;
        }
    }
}

void CSchematic::SelectDrawItems(const CArrayT<CInstCustom*>& only, const CArrayT<CInstCustom*>& except,
                                 bool filterLinks, bool noLinks, CArrayT<CInstCustom*>& components,
                                 CArrayT<CLink*>& links) const
{
    components.RemoveAll();
    links.RemoveAll();
    // A non-empty "only" list decides alone and "except" is then ignored, for the links below as
    // well. It is copied as it stands, null entries included, so Draw tests for null.
    if (!only.IsEmpty()) {
        components.Copy(only);
    } else {
        for (int k = 0; k < m_components.GetSize(); ++k) {
            CInstCustom* c = m_components[k];
            if (c && (except.IsEmpty() || !Contains(except, c)))
                components.Add(c);
        }
    }
    if (noLinks)
        return;
    for (int k = 0; k < m_links.GetSize(); ++k) {
        CLink* link = m_links[k];
        // The two filters are not mirror images: "only" keeps a link when at least one end is
        // listed, "except" drops it when at least one end is. For a link from A to B, only = {A}
        // draws it and except = {A} does not.
        if (filterLinks && !only.IsEmpty()) {
            if (!Contains(only, StartComponent(link)) && !Contains(only, EndComponent(link)))
                continue;
        } else if (filterLinks && !except.IsEmpty()) {
            if (Contains(except, StartComponent(link)) || Contains(except, EndComponent(link)))
                continue;
        }
        links.Add(link);
    }
}

// ----- drawing -----

void CSchematic::Draw(gdip::Graphics* graphics, float zoom, const CArrayT<CInstCustom*>& only,
                      const CArrayT<CInstCustom*>& except, bool filterLinks, CInstCustom* positionSource,
                      gdip::RectF* clip, bool panelsAsConnectors, bool componentsFirst, bool noLinks) const
{
    CArrayT<CInstCustom*> components;
    CArrayT<CLink*> links;
    SelectDrawItems(only, except, filterLinks, noLinks, components, links);
    auto drawComponents = [&] {
        for (int k = 0; k < components.GetSize(); ++k) {
            CInstCustom* c = components[k];
            if (!c)
                continue;
            // A module showing its panel draws just its connectors in this mode; other components
            // are drawn in full.
            if (panelsAsConnectors && c->IsModule() && static_cast<CInstModule*>(c)->IsPanelVisible())
                c->DrawConnectors(graphics, zoom);
            else
                c->Draw(graphics, zoom, positionSource, clip);
        }
    };
    auto drawLinks = [&] {
        for (int k = 0; k < links.GetSize(); ++k)
            links[k]->Draw(graphics, zoom, false, 0, 0);
    };
    // What is drawn later covers what came before, so this flag decides whether links run over the
    // components or under them.
    if (componentsFirst) {
        drawComponents();
        drawLinks();
    } else {
        drawLinks();
        drawComponents();
    }
}

// ----- the schematic record -----

void CSchematic::SaveBin(CArchive& ar)
{
    // Everything that would make the record unreadable is refused before the first byte, so
    // a failed save is loud and never a stream that misreads later.
    const int count = m_components.GetSize();
    if (count > kMaxSchematicComponents)
        throw CArchiveException(CArchiveException::badCount,
                                "schematic holds more components than its record can count");
    CSynth* engine = m_pOwner ? m_pOwner->GetTopLevel() : nullptr;
    const bool exporting = engine && engine->m_exporting;
    bool filtered = false;
    for (int k = 0; k < count; ++k) {
        CInstCustom* c = m_components[k];
        // A module left out of the export is written as an empty slot, so it needs no type symbol
        // and skips that check.
        if (exporting && IsLeftOutOfExport(c))
            filtered = true;
        else if (c && !c->GetTypeSymbol())
            throw CArchiveException(CArchiveException::badClass, "component without type in a schematic record");
    }
    int linkCount = 0;
    for (int k = 0; k < m_links.GetSize(); ++k) {
        // This condition must stay the same as in the writing loop below; if the two differed, the
        // stored count would be wrong and the reader would lose step.
        if (!filtered || !m_links[k]->TouchesExcludedModule())
            ++linkCount;
    }
    if (linkCount > SHRT_MAX)
        throw CArchiveException(CArchiveException::badCount, "schematic holds more links than its record can count");

    // Counts all slots, including those written as empty, because the link records name components
    // by slot.
    ar << BYTE(count);
    for (int k = 0; k < count; ++k) {
        CInstCustom* c = m_components[k];
        // The -1 stands where a type id would, and keeps the later slots in place: with slot 2 of
        // five left out, the count is still 5 and a link to slot 4 still resolves. The reader
        // closes the gap after the links.
        if (!c || (exporting && IsLeftOutOfExport(c)))
            ar << short(-1);
        else
            c->SaveBin(ar);
    }
    ar << short(linkCount);
    for (int k = 0; k < m_links.GetSize(); ++k) {
        if (!filtered || !m_links[k]->TouchesExcludedModule())
            m_links[k]->SaveBin(ar);
    }
}

void CSchematic::LoadBin(CArchive& ar, int version)
{
    // The old contents go before anything is read, so a failed load leaves the schematic empty,
    // not as it was.
    DeleteContents();
    // The destructor lowers the depth on every way out, exceptions included; otherwise one failed
    // load would reduce the depth left to later ones on this thread.
    struct DepthGuard {
        DepthGuard() { ++t_loadDepth; }
        ~DepthGuard() { --t_loadDepth; }
    } depth;
    try {
        // The depth already includes this schematic, so the outermost one counts as 1 and exactly
        // kMaxSchematicDepth levels are accepted.
        if (t_loadDepth > kMaxSchematicDepth)
            throw CArchiveException(CArchiveException::badSchema, "schematic records nested too deep");
        LoadContents(ar, version);
    } catch (...) {
        DeleteContents();
        throw;
    }
}

void CSchematic::LoadContents(CArchive& ar, int version)
{
    BYTE count = 0;
    ar >> count;
    // Slots stay empty until their component has read its whole record, so that links
    // resolve against the slot numbers as stored and nothing half-read is ever listed.
    m_components.SetSize(count);
    bool hasEmptySlots = false;
    for (int slot = 0; slot < count; ++slot) {
        short typeId = 0;
        ar >> typeId;
        if (typeId == -1) {
            hasEmptySlots = true;
            continue;
        }
        // The pointer owns the component until its record is complete; if LoadBin throws, the
        // component is deleted and its slot is still null. Without an owner module nothing can be
        // made, which ends like an unknown type.
        std::unique_ptr<CInstCustom> component(
            m_pOwner ? m_pOwner->CreateInst(m_pOwner->GetTopLevel(), m_pOwner, typeId, 0, 0) : nullptr);
        if (!component) {
            ShowMessageBox("Schematic Load: Type not found");
            // The refused record's length is unknown: whatever follows would be read out of
            // step and could build components from arbitrary bytes. The load stops here.
            throw CArchiveException(CArchiveException::badClass, "schematic record names an unknown component type");
        }
        component->LoadBin(ar, version);
        // Set after LoadBin, so the slot number holds whatever the component's own reading did to
        // the index.
        component->SetSchematicIndex(short(slot));
        m_components[slot] = component.release();
    }

    int linkCount = 0;
    if (version < kWideLinkCountVersion) {
        BYTE n = 0;
        ar >> n;
        linkCount = n;
    } else {
        short n = 0;
        ar >> n;
        linkCount = n;  // 0 or less: no links
    }
    // Checked before the first link is built, against the smallest size a record can have: 1000
    // links need at least 7000 bytes.
    if (linkCount > 0)
        ar.CheckCount(linkCount, kMinLinkRecordBytes);
    for (int k = 0; k < linkCount; ++k) {
        std::unique_ptr<CLink> link(new CLink(m_pOwner));
        link->LoadBin(ar, version);
        // A link that did not join both connectors is dropped; the next record takes its place.
        if (link->GetStart() && link->GetEnd())
            m_links.Add(link.release());
    }

    // Only now may the gaps close, since the links have been resolved. Going backwards, a removal
    // shifts only slots already visited. A, empty, C becomes A, C, and Renumber changes C's index
    // from 2 to 1.
    if (hasEmptySlots) {
        for (int slot = m_components.GetSize() - 1; slot >= 0; --slot) {
            if (!m_components[slot])
                m_components.RemoveAt(slot);
        }
        Renumber();
    }
}
