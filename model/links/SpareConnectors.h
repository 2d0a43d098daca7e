// Connector arrays that grow and shrink at run time (the ASIO devices' channels, the outputs of
// "Bus Extract"), keeping the connectors they take away in a spare list so that the same
// objects, with whatever links they still hold, come back when the array grows again.
#pragma once

#include "platform/Collections.h"

// Brings the live array towards n connectors. Grow: spares come back in order (every one up to
// the last one that has links, then while fewer than n), each handed to restore(connector,
// index) before it joins the end; then make(index) creates new ones up to n. Shrink (when
// remove is set): unlinked connectors above n are parked at the front of the spare list,
// stopping at the first linked one (linked connectors are never taken away). The caller
// relabels and retypes the live array afterwards.
template <class TConn, class TMake, class TRestore>
void MatchConnectorCount(CArrayT<TConn*>& live, CArrayT<TConn*>& spare, int n, bool remove, TMake make,
                         TRestore restore)
{
    auto restoreFirstSpare = [&]() {
        TConn* c = spare[0];
        spare.RemoveAt(0);
        restore(c, live.GetSize());
        live.Add(c);
    };
    int lastLinked = -1;
    for (int k = spare.GetSize() - 1; k >= 0; --k) {
        if (spare[k]->GetLinkCount() > 0) {
            lastLinked = k;
            break;
        }
    }
    for (int k = 0; k <= lastLinked; ++k)
        restoreFirstSpare();
    while (live.GetSize() < n && spare.GetSize() > 0)
        restoreFirstSpare();
    while (live.GetSize() < n)
        live.Add(make(live.GetSize()));
    if (!remove)
        return;
    while (live.GetSize() > n) {
        TConn* last = live[live.GetSize() - 1];
        if (last->GetLinkCount() > 0)
            break;
        live.RemoveAt(live.GetSize() - 1);
        spare.InsertAt(0, last);
    }
}
