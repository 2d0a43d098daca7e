// CSchematicModifier's selection operations: moving, duplicating and resizing, the panel
// toggles and the plug-in export of the selected modules, the tab-stop walk between editable
// components, and the link candidates of "Link Selected" and of neighbours. Pixel deltas are
// schematic pixels; the grid moves in whole squares.
#include <algorithm>
#include <cstdio>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/module/InstModule.h"
#include "platform/MessageBox.h"
#include "schematic_window/modifier/SchematicModifier.h"

// ----- moving, duplicating, resizing -----

void CSchematicModifier::MoveItems(const std::vector<CSchItemRef>& items, float dx, float dy)
{
    if (items.empty())
        return;
    // The zoom is the number of schematic pixels per grid square and the divisor below. Zero or a
    // negative value would give an unusable or reversed step, so nothing moves then.
    const float z = GetZoom();
    if (z <= 0.0f)
        return;
    // Truncation toward zero: less than one square of drag moves nothing.
    const int gx = int(dx / z), gy = int(dy / z);
    // One whole-square step for the full list keeps the items' layout. At zoom 8 a drag of 20 by
    // -5 pixels gives gx 2 and gy 0; the 4 pixels left over are dropped here, so a remainder has
    // to be carried by the caller.
    for (const CSchItemRef& item : items)
        item.MoveBy(gx, gy);
    // The bend points take the truncated step, not dx / z, so that they stay in line with items
    // that moved by whole squares.
    for (const CSchLinkRef& link : CollectInternalLinks(items))
        link.OffsetBendPoints(float(gx), float(gy));
    // The parent is read from the first item alone, so the items are expected to share one module.
    // Its connectors are arranged last, once the items are in their new places.
    const CSchItemRef parent = items[0].GetParent();
    if (parent.IsModule())
        ModuleOf(parent.GetItem())->ArrangeConnectors();
}

void CSchematicModifier::MoveSelectionBy(float dx, float dy, bool refreshNavigator)
{
    if (m_selection.empty())
        return;
    MoveItems(m_selection, dx, dy);
    if (refreshNavigator)
        RefreshNavigator(true);
}

// Clones the selected items into their parents, selects the clones and moves that new selection by
// the offset, so the originals stay where they are.
void CSchematicModifier::DuplicateSelection(float dx, float dy)
{
    std::vector<CSchItemRef> clones;
    for (const CSchItemRef& item : m_selection) {
        const CSchItemRef clone = item.CloneIntoParent();
        if (!clone.IsNull())
            clones.push_back(clone);
    }
    // Null clones were left out above. The old selection is replaced even when no clone was made,
    // so the selection can end up empty.
    m_selection = clones;
    if (!m_selection.empty())
        MoveItems(m_selection, dx, dy);
    RefreshNavigator(true);
}

// Resizes the first selected item and leaves the others alone. Unlike MoveItems it passes
// fractions of a square on: 12 pixels at zoom 8 become 1.5.
void CSchematicModifier::ResizeSelectionBy(float dx, float dy)
{
    const float z = GetZoom();
    if (m_selection.empty() || z <= 0.0f)
        return;
    m_selection[0].ResizeBy(dx / z, dy / z);
}

// ----- panel toggles and export -----

void CSchematicModifier::ToggleEditPanels()
{
    // Two passes bring a mixed selection to one state. If some panel has editing off, just those
    // that are off are toggled; if none is off, all of them are. With on, off, on the second
    // module alone is toggled; the next call then finds none off and toggles all three.
    bool anyOff = false;
    for (const CSchItemRef& item : m_selection) {
        if (item.IsModule() && item.HasPanelGui() && item.IsPanelEditOff())
            anyOff = true;
    }
    for (const CSchItemRef& item : m_selection) {
        if (item.IsModule() && item.HasPanelGui() && item.IsPanelEditOff() == anyOff)
            item.TogglePanelEdit();
    }
}

void CSchematicModifier::ToggleShowInParent()
{
    // The same two passes as in ToggleEditPanels, but leaning the other way: one visible GUI is
    // enough to make this call hide the visible ones, and GUIs are shown when none was visible.
    bool anyVisible = false;
    for (const CSchItemRef& item : m_selection) {
        if (item.IsModule() && item.IsModuleGuiVisible())
            anyVisible = true;
    }
    for (const CSchItemRef& item : m_selection) {
        if (item.IsModule() && item.HasModuleGuis() && item.IsModuleGuiVisible() == anyVisible)
            item.ToggleModuleGuiVisible();
    }
}

void CSchematicModifier::ToggleSelectedProperties()
{
    // Each item is flipped by itself, without a common target state, so a mixed selection stays
    // mixed.
    for (const CSchItemRef& item : m_selection) {
        if (item.HasPropertiesGui())
            item.ToggleProperties();
    }
}

void CSchematicModifier::SetKeepPropertiesOpen(bool keep)
{
    for (const CSchItemRef& item : m_selection) {
        if (item.HasPropertiesGui())
            item.SetKeepPropertiesOpen(keep);
    }
}

bool CSchematicModifier::IsSingleModuleShowingProperties() const
{
    // The size test has to come first, because it guards the access to element 0.
    return m_selection.size() == 1 && m_selection[0].IsModule() && m_selection[0].IsPropertiesShown();
}

// The export makes the "Plugins Folder" when it is missing.
void CSchematicModifier::ExportSelectedModule()
{
    if (m_selection.size() == 1 && m_selection[0].IsModule())
        m_selection[0].ExportPlugin();
}

// ----- tab stops -----

namespace {

CSchItemRef FirstSelectedTabStop(const std::vector<CSchItemRef>& selection)
{
    for (const CSchItemRef& item : selection) {
        if (item.IsTabStop())
            return item;
    }
    return CSchItemRef();
}

}  // namespace

// The only tab stop gives itself as the next and as the previous one: going on ends its
// editing, going back opens it again.
void CSchematicModifier::SelectTabStop(const CSchItemRef& editing, bool forward)
{
    CInstModule* module = CurrentModule();
    if (!module)
        return;
    CSchematic* schematic = module->GetSchematic();
    // The direction is settled here once. A null start means that no component is being edited and
    // none of the selected ones is a tab stop.
    auto step = [&](CInstCustom* from) {
        return CSchItemRef(forward ? schematic->NextComponent(from, true) : schematic->PreviousComponent(from, true));
    };
    CSchItemRef result;
    // With no editing under way, a selected tab stop is opened itself rather than its neighbour;
    // the walk is asked for a start when the selection holds none.
    if (editing.IsNull()) {
        result = FirstSelectedTabStop(m_selection);
        if (result.IsNull())
            result = step(nullptr);
    } else {
        result = step(editing.GetItem());
    }
    // The walk came back to the component being edited. Returning before BeginEdit is what ends
    // the editing on the way forward; going back runs on to BeginEdit.
    if (forward && !editing.IsNull() && result == editing) {
        RedrawWindow();
        RefreshNavigator(false);
        return;
    }
    if (result.IsNull())
        return;
    // A target that is already selected leaves a multiple selection as it is; otherwise it becomes
    // the sole selected item.
    if (!IsSelected(result)) {
        ClearSelection(true);
        m_selection.push_back(result);
    }
    if (editing.IsNull()) {
        RedrawWindow();
        RefreshNavigator(false);
    }
    result.BeginEdit();
}

void CSchematicModifier::SelectNextTabStop(const CSchItemRef& editing)
{
    SelectTabStop(editing, true);
}

void CSchematicModifier::SelectPreviousTabStop(const CSchItemRef& editing)
{
    SelectTabStop(editing, false);
}

void CSchematicModifier::OnChangeEdit(int controlId)
{
    CInstModule* module = CurrentModule();
    if (!module)
        return;
    // No component of this program owns a child edit control that reports changes here.
    if (module->GetSchematic()->FindComponentById(controlId))
        return;
    // The fixed text has 66 characters and an int needs at most 11, so with the terminator 78 of
    // the 96 bytes are used at most.
    char text[96];
    std::snprintf(text, sizeof text, "CSchematicModifier::OnChangeEdit> could not find wintctrl with id=%d",
                  controlId);
    ShowMessageBox(text);
}

// ----- link candidates -----

bool CSchematicModifier::FindLinkBetween(const CSchItemRef& start, const CSchItemRef& end, CSchLinkCandidate& found,
                                         const std::vector<CSchLinkCandidate>& sofar) const
{
    // Connectors are numbered with the inputs first and the outputs after them: with 2 inputs and
    // 1 output, the output has index 2. When false is returned, found is left untouched.
    if (start.GetOutputCount() == 0 || end.GetInputCount() == 0)
        return false;
    for (int i = start.GetInputCount(); i < start.GetConnectorCount(); ++i) {
        for (int j = 0; j < end.GetInputCount(); ++j) {
            // Candidates are not links yet, so IsConnectorLinked can't know of them. The inputs
            // already given out in sofar are checked here, otherwise two sources could be offered
            // the same input.
            const bool taken = std::any_of(sofar.begin(), sofar.end(), [&](const CSchLinkCandidate& c) {
                return c.m_to == end && c.m_toIndex == j;
            });
            if (taken || end.IsConnectorLinked(j))
                continue;
            found = CSchLinkCandidate(start, i, end, j);
            return true;
        }
    }
    return false;
}

std::vector<CSchLinkCandidate> CSchematicModifier::GetLinkSelectedCandidates() const
{
    // The sort works on a copy, so the order of m_selection is kept. Items that IsBefore does not
    // tell apart stay in selection order.
    std::vector<CSchItemRef> items = m_selection;
    std::stable_sort(items.begin(), items.end(),
                     [](const CSchItemRef& a, const CSchItemRef& b) { return a.IsBefore(b); });
    std::vector<CSchLinkCandidate> candidates;
    auto gridX = [](const CSchItemRef& item) {
        int x, y, w, h;
        item.GetGridRect(x, y, w, h);
        return x;
    };
    auto rightEdge = [](const CSchItemRef& item) {
        int x, y, w, h;
        item.GetGridRect(x, y, w, h);
        return x + w;
    };
    for (size_t p = 0; p < items.size(); ++p) {
        const CSchItemRef& P = items[p];
        // Zero stands for "no column chosen yet". This works because a chosen column lies strictly
        // right of P's right edge, and so above 0 on a grid that starts at 0.
        int column = 0;
        for (size_t q = p + 1; q < items.size(); ++q) {
            const CSchItemRef& Q = items[q];
            CSchLinkCandidate found;
            if (column == 0) {
                // The first later item that leaves a gap to P sets the target column, even if no
                // free input was found on it. An item that touches or overlaps P horizontally is
                // passed over.
                if (rightEdge(P) < gridX(Q)) {
                    if (FindLinkBetween(P, Q, found, candidates))
                        candidates.push_back(found);
                    column = gridX(Q);
                }
                continue;
            }
            // P is linked to items of one column; the first item with another x ends its search.
            if (gridX(Q) != column)
                break;
            // When the item after P overlaps P's columns and ends before Q, it is a source too,
            // and the rest of the target column is left to it. Take P and N at x 0 with width 4,
            // then Q1 and Q2 at x 10, sorted in that order: P gets Q1 and stops at Q2, while N
            // tries Q1 for another free input and then Q2.
            if (p + 1 < items.size()) {
                const CSchItemRef& next = items[p + 1];
                if (gridX(next) < rightEdge(P) && rightEdge(next) < gridX(Q))
                    break;
            }
            if (FindLinkBetween(P, Q, found, candidates))
                candidates.push_back(found);
        }
    }
    return candidates;
}

namespace {

// The first pair (output i of from, input j of to) on one grid row where input j has no link
// from that output; false when none.
bool FindRowPair(const CSchItemRef& from, const CSchItemRef& to, CSchLinkCandidate& found)
{
    for (int i = from.GetInputCount(); i < from.GetConnectorCount(); ++i) {
        const gdip::RectF a = from.GetConnectorBox(i, 1.0f);
        for (int j = 0; j < to.GetInputCount(); ++j) {
            // Both boxes are taken with the same second argument, so their Y values can be
            // compared exactly. An input linked from some other output still counts here, whereas
            // FindLinkBetween refuses an input that has a link.
            if (to.GetConnectorBox(j, 1.0f).Y == a.Y && to.FindInputLinkFrom(j, from, i) < 0) {
                found = CSchLinkCandidate(from, i, to, j);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// At most one candidate between the item and its nearest neighbours within "Auto Link
// Proximity" on one side: to the right from the item's outputs, from the left into its inputs.
std::vector<CSchLinkCandidate> CSchematicModifier::FindNeighbourCandidates(const CSchItemRef& item,
                                                                           bool toRight) const
{
    std::vector<CSchLinkCandidate> result;
    CInstModule* module = CurrentModule();
    if (!module || item.IsNull())
        return result;
    CArrayT<CInstCustom*> neighbours;
    const int distance = GetAppSettings().m_autoLinkProximity;
    if (toRight)
        module->GetSchematic()->FindNeighboursRight(item.GetItem(), neighbours, distance);
    else
        module->GetSchematic()->FindNeighboursLeft(item.GetItem(), neighbours, distance);
    // The neighbours are tried in the order the schematic returned them. One without a matching
    // row is skipped, and the first match ends the search.
    for (int k = 0; k < neighbours.GetSize(); ++k) {
        const CSchItemRef other(neighbours[k]);
        CSchLinkCandidate found;
        // Swapping the arguments keeps the candidate running from an output on the left to an
        // input on the right, whichever side is searched.
        if (toRight ? FindRowPair(item, other, found) : FindRowPair(other, item, found)) {
            result.push_back(found);
            break;
        }
    }
    return result;
}

std::vector<CSchLinkCandidate> CSchematicModifier::FindLinkCandidatesToRight(const CSchItemRef& item) const
{
    return FindNeighbourCandidates(item, true);
}

std::vector<CSchLinkCandidate> CSchematicModifier::FindLinkCandidatesFromLeft(const CSchItemRef& item) const
{
    return FindNeighbourCandidates(item, false);
}

std::vector<CSchLinkCandidate> CSchematicModifier::CollectNeighbourCandidates(
    const std::vector<CSchItemRef>& items, bool toRight) const
{
    std::vector<CSchLinkCandidate> all;
    for (const CSchItemRef& item : items) {
        for (const CSchLinkCandidate& c : FindNeighbourCandidates(item, toRight))
            all.push_back(c);
    }
    return all;
}

std::vector<CSchLinkCandidate> CSchematicModifier::CollectLinkCandidatesToRight(
    const std::vector<CSchItemRef>& items) const
{
    return CollectNeighbourCandidates(items, true);
}

std::vector<CSchLinkCandidate> CSchematicModifier::CollectLinkCandidatesFromLeft(
    const std::vector<CSchItemRef>& items) const
{
    return CollectNeighbourCandidates(items, false);
}

std::vector<CSchLinkCandidate> CSchematicModifier::FindLinkCandidates(const std::vector<CSchItemRef>& items) const
{
    // The two lists are joined without removing duplicates, so two neighbours that are both in
    // items can yield the same pair from either side.
    std::vector<CSchLinkCandidate> all = CollectLinkCandidatesFromLeft(items);
    for (const CSchLinkCandidate& c : CollectLinkCandidatesToRight(items))
        all.push_back(c);
    return all;
}
