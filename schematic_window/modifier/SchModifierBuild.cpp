// CSchematicModifier's building operations: placing a component by type or from a toolbox
// template, taking components out of their module and putting them back (what deleting and its
// undo do), and "Make Module", which copies a group into a new module with a boundary pin for
// every link that crossed the group's edge. Positions are schematic pixels of the module the
// component goes into (grid squares times that module's zoom).
//
// Threads: GUI thread. Only ReattachItems takes the engine lock itself; the edit actions
// around the others take it where they recompile.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "schematic_window/modifier/SchematicModifier.h"
#include "schematic_window/modifier/ToolboxEntry.h"
#include "symbols/SymbolLibrary.h"

namespace {

// Whether the component is the module or lies anywhere inside it.
bool IsWithin(const CInstCustom* component, const CInstCustom* module)
{
    for (const CInstCustom* c = component; c; c = c->GetParent()) {
        if (c == module)
            return true;
    }
    return false;
}

// A pixel coordinate turned into a grid square: +0.5 and truncated, kept on the grid (0 to
// 255) so that a point off the world's edge does not wrap round to the far side.
int PixelToGrid(int pixel, float zoom)
{
    const float square = float(pixel) / zoom + 0.5f;
    return square <= 0.0f ? 0 : square >= 255.0f ? 255 : int(square);
}

}  // namespace

// ----- the toolbox template -----

CInstCustom* CToolboxTemplate::PlaceClone(CInstModule* target, int x, int y, float zoom) const
{
    if (!m_pModule || !target || !(zoom > 0.0f) || !std::isfinite(zoom))
        return nullptr;
    CInstCustom* clone = m_pModule->Clone(target);
    if (!clone)
        return nullptr;
    clone->SetPosition(PixelToGrid(x, zoom), PixelToGrid(y, zoom), zoom);
    {
        // Pairings change under the engine lock (model/wireless/InstWireless.h).
        CEngineLockGuard lock;
        if (CInstModule* module = ModuleOf(clone))
            module->RelinkWireless();
        if (CSynth* engine = target->GetTopLevel())
            engine->RelinkWireless();
    }
    clone->Reevaluate();
    return clone;
}

// ----- placing -----

CSchItemRef CSchematicModifier::AddComponentAt(const CSchItemRef& module, int x, int y, int typeId)
{
    CInstModule* target = ModuleOf(module.GetItem());
    if (!target)
        return CSchItemRef();
    CInstCustom* component = target->AddComponentAt(typeId, x, y, target->GetZoom());
    if (!component)
        return CSchItemRef();
    target->ArrangeConnectors();
    return CSchItemRef(component);
}

CSchItemRef CSchematicModifier::PlaceComponent(const CSchItemRef& module, int x, int y, const CToolboxEntry& entry)
{
    CInstModule* target = ModuleOf(module.GetItem());
    if (!target)
        return CSchItemRef();
    if (!entry.m_pTemplate)
        return AddComponentAt(module, x, y, entry.GetTypeId());
    CInstCustom* clone = entry.m_pTemplate->PlaceClone(target, x, y, target->GetZoom());
    if (!clone)
        return CSchItemRef();
    target->ArrangeConnectors();
    return CSchItemRef(clone);
}

// ----- taking out and putting back -----

void CSchematicModifier::DetachItems(const std::vector<CSchItemRef>& items)
{
    if (items.empty())
        return;
    for (const CSchItemRef& item : items) {
        if (item.IsNull())
            continue;
        if (item.IsModule()) {
            CInstModule* module = ModuleOf(item.GetItem());
            auto at = std::find(m_modulePath.begin(), m_modulePath.end(), module);
            if (at != m_modulePath.end()) {
                // The modifier's own copy of the path is cut with the navigator's: stepping
                // along it must never enter a module that has left the design.
                if (m_pNavigator)
                    m_pNavigator->CutPath(int(at - m_modulePath.begin()));
                m_modulePath.erase(at, m_modulePath.end());
            }
            RemoveModuleShortcut(item);
            // Shortcut keys and the previous module may also name modules inside this one;
            // they leave the design with it and the edit action may destroy them, so a later
            // jump must not find them.
            for (auto it = m_shortcuts.begin(); it != m_shortcuts.end();) {
                if (IsWithin(it->second.GetItem(), module))
                    it = m_shortcuts.erase(it);
                else
                    ++it;
            }
            if (!m_prevModule.IsNull() && IsWithin(m_prevModule.GetItem(), module))
                m_prevModule = CSchItemRef();
        }
        item.RemoveFromModule();
    }
    ClearSelection(true);
}

void CSchematicModifier::ReattachItems(const std::vector<CSchItemRef>& items)
{
    if (items.empty())
        return;
    // Reconnecting changes the links that the audio thread's code reads through.
    std::optional<CEngineLockGuard> lock;
    if (m_pEngine)
        lock.emplace();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        it->ReinsertIntoModule();
    if (CInstModule* module = ModuleOf(items.front().GetParent().GetItem()))
        module->ArrangeConnectors();
}

// ----- Make Module -----

CSchItemRef CSchematicModifier::MakeModule(const std::vector<CSchItemRef>& items)
{
    if (items.empty())
        return CSchItemRef();
    CInstModule* parent = ModuleOf(items.front().GetParent().GetItem());
    if (!parent)
        return CSchItemRef();
    // The pins and links stand for links inside one module: a group spread over several
    // modules has no single edge to cross.
    for (const CSchItemRef& item : items) {
        if (item.IsNull() || item.GetParent().GetItem() != parent)
            return CSchItemRef();
    }
    const float z = parent->GetZoom();
    if (!(z > 0.0f))
        return CSchItemRef();

    // The group's bodies in the parent's pixels (the bounds come at the shown module's zoom,
    // which is the parent's whenever the window shows the group).
    gdip::RectF bounds = GetItemsBounds(items, false, false);
    const float shown = GetZoom();
    if (shown > 0.0f && shown != z) {
        const float k = z / shown;
        bounds = gdip::RectF(bounds.X * k, bounds.Y * k, bounds.Width * k, bounds.Height * k);
    }
    const float cx = bounds.X + bounds.Width / 2;
    const float cy = bounds.Y + bounds.Height / 2;

    // Centred on the group; a group at the world's top or left edge would put the module at a
    // negative position, which no placement takes: it stays at the edge instead.
    const CToolboxEntry moduleEntry(GetSymbol(TypeId::Module));
    const CSchItemRef made = PlaceComponent(CSchItemRef(parent), std::max(0, int(cx - 4 * z)),
                                            std::max(0, int(cy - 1.5f * z)), moduleEntry);
    CInstModule* module = ModuleOf(made.GetItem());
    if (!module)
        return made;

    // The links that cross the edge, listed before any new link joins the group's connectors.
    const std::vector<CSchLinkRef> crossing = CollectCrossingLinks(items);

    // copies[i] is the copy of items[i] (null when it could not be made).
    std::vector<CSchItemRef> copies;
    copies.reserve(items.size());
    for (const CSchItemRef& item : items)
        copies.push_back(item.CloneInto(made));
    CloneLinks(items, copies);

    const int xIn = int(std::max(bounds.X - 32 * z, z));
    const int xOut = int(std::min(bounds.X + bounds.Width + 16 * z, 100 * z));
    const float firstRow = float(int(4 * z));
    auto row = [&](int k) { return int(4 * float(k) * z + firstRow); };
    float scrollX = 0, scrollY = 0;
    module->GetScrollOrigin(scrollX, scrollY);

    int inputs = 0, outputs = 0;
    for (const CSchLinkRef& link : crossing) {
        const CSchLinkCandidate ends = link.GetLinkCandidate();
        const int from = FindItemIndex(ends.m_from.GetItem(), items);
        const int to = FindItemIndex(ends.m_to.GetItem(), items);
        if (from < 0 && to >= 0) {
            // Entering: outside output -> module input -> the copy's input.
            const CSchItemRef copy = copies[size_t(to)];
            if (copy.IsNull())
                continue;
            const CSchItemRef pin(
                module->DropComponent(xIn, row(inputs), GetSymbol(TypeId::ModuleInPin), z, scrollX, scrollY));
            if (pin.IsNull())
                continue;
            pin.CreateLink(pin.GetInputCount(), copy, ends.m_toIndex, true);
            ends.m_from.CreateLink(ends.m_fromIndex, made, inputs, true);
            ++inputs;
        } else if (from >= 0 && to < 0) {
            // Leaving: the copy's output -> module output -> the outside input. Every crossing
            // link has its own pin, also when several leave one output.
            const CSchItemRef copy = copies[size_t(from)];
            if (copy.IsNull())
                continue;
            const CSchItemRef pin(
                module->DropComponent(xOut, row(outputs), GetSymbol(TypeId::ModuleOutPin), z, scrollX, scrollY));
            if (pin.IsNull())
                continue;
            copy.CreateLink(ends.m_fromIndex, pin, 0, true);
            made.CreateLink(made.GetInputCount() + outputs, ends.m_to, ends.m_toIndex, true);
            ++outputs;
        }
    }

    module->SetEditWidth(float(module->GetPanelGuiWidth() + 2), 0.0f);
    return made;
}
