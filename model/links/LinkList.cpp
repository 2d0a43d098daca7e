#include "model/links/LinkList.h"

#include <algorithm>

#include "model/links/ConnOut.h"
#include "model/links/Link.h"

namespace {

BYTE PositionOf(const CLink* link, ELinkEnd end)
{
    return end == ELinkEnd::Start ? link->GetStartPos() : link->GetEndPos();
}

void SetPosition(CLink* link, ELinkEnd end, BYTE position)
{
    if (end == ELinkEnd::Start)
        link->SetStartPos(position);
    else
        link->SetEndPos(position);
}

}  // namespace

void RenumberLinks(CArrayT<CLink*>& links, ELinkEnd end)
{
    for (int k = 0; k < links.GetSize(); ++k)
        SetPosition(links[k], end, BYTE(k));
}

bool AppendLink(CArrayT<CLink*>& links, CLink* link, ELinkEnd end, bool renumber, bool sort)
{
    if (links.GetSize() >= kMaxConnectorLinks)
        return false;
    int k = links.Add(link);
    if (renumber) {
        RenumberLinks(links, end);
    } else if (sort) {
        // The record reader appends every link so, and the list before it is in order: the
        // new link goes behind the links of its position or less, where a stable sort of the
        // whole list puts it, without the sort's copy of the list (a connector read with a
        // hundred links sorted a hundred times). A list out of order is sorted whole.
        auto& v = links.Vector();
        auto before = [end](const CLink* a, const CLink* b) { return PositionOf(a, end) < PositionOf(b, end); };
        if (std::is_sorted(v.begin(), v.end() - 1, before))
            std::rotate(std::upper_bound(v.begin(), v.end() - 1, link, before), v.end() - 1, v.end());
        else
            SortLinksByPosition(links, end);
    } else {
        SetPosition(link, end, BYTE(k));
    }
    return true;
}

void SortLinksByPosition(CArrayT<CLink*>& links, ELinkEnd end)
{
    auto& v = links.Vector();
    std::stable_sort(v.begin(), v.end(), [end](const CLink* a, const CLink* b) {
        return PositionOf(a, end) < PositionOf(b, end);
    });
}

void RemoveListedLink(CArrayT<CLink*>& links, CLink* link, ELinkEnd end)
{
    int k = links.Find(link);
    if (k >= 0)
        links.RemoveAt(k);
    RenumberLinks(links, end);
}

bool InsertLinkAtPosition(CArrayT<CLink*>& links, CLink* link, ELinkEnd end)
{
    int present = links.Find(link);
    if (present >= 0)
        links.RemoveAt(present);
    else if (links.GetSize() >= kMaxConnectorLinks)
        return false;
    int p = PositionOf(link, end);
    if (p > links.GetSize() - 1)
        links.Add(link);
    else
        links.InsertAt(p, link);
    RenumberLinks(links, end);
    return true;
}
