// CAsioDeviceList: what the ASIO Out and ASIO In components share: a single-select list of the
// installed ASIO drivers (row i is driver i of AsioListDrivers), the round panel button that
// opens the selected driver's control panel, and the channel connectors that follow the
// driver's channel count.
//
// Channel connectors (ASIO Out: its inputs; ASIO In: its outputs) are Mono while the selected
// driver has the channel. A linked channel the driver lacks stays, typed 20 (Template) and
// labelled "*not applicable", and is never played; an unlinked one is parked in a spare list,
// so that a later driver with more channels gets the very same connector objects back. Parked
// connectors are owned by the component and deleted with it.
//
// Geometry in grid squares relative to the component: channel i at y = 2i + 3; the component
// is max(2 x channels + 3, list height + 2) squares high; the panel button is 1.6 squares
// square, its top 2 squares above the bottom edge, its left at 0.5 (list at the left, ASIO
// In) or at list width - 2.1 (ASIO Out).
//
// Threads: GUI thread (the engine's device switching calls SetDriver with the engine lock
// held).
#pragma once

#include "model/lists/DeviceList.h"
#include "model/links/SpareConnectors.h"
#include "platform/Collections.h"
#include "symbols/ConnType.h"

class CAsioDeviceList : public CInstDeviceList {
public:
    // The list with the device components' colours; the rows are the installed drivers.
    CAsioDeviceList(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool listAtLeft);

    // The list, then the panel button.
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;
    // A left press on the button of a selected driver opens its control panel and tells the
    // sample-rate listeners; any other left press goes to the list.
    void OnMouse(CMouseMsg* msg) override;
    // The button (when a row is selected), else the list's answer.
    bool HitEditArea(float x, float y) override;
    // The rows: the names of the installed drivers.
    void FillItems() override;
    CString GetEmptyText() override;
    // max(2 x channels + 3, list height + 2).
    int GetHeight() override;

    // The button in pixels: ((left + xOffset) x scale, (top + yOffset) x scale, 1.6 x scale
    // square), offsets in grid squares.
    gdip::RectF GetPanelButtonRect(float xOffset, float yOffset, float scale);
    void RefreshDriverList() { FillItems(); }

protected:
    // The number of channel connectors (inputs of ASIO Out, outputs of ASIO In).
    virtual int GetChannelCount() = 0;
    // Tells the engine's sample-rate listeners that the driver's rate may have changed.
    void NotifySampleRateListeners();
    // Repaints the list when the component lies in the module the window shows.
    void RedrawIfShown();
};

// The channel rules on one connector array (the ASIO Out's inputs or the ASIO In's
// outputs); make(i) creates channel connector i. n: the driver's channel count (0 to 32).
// Grow: spare connectors come back in order (every one up to the last linked one, then while
// fewer than n), then new ones up to n; shrink: unlinked connectors above n are parked at the
// front of the spare list, stopping at the first linked one; retype: Mono below n, 20 above;
// name: the driver's channel name below n, "*not applicable" above.
template <class TConn, class TMake>
void UpdateAsioChannels(CArrayT<TConn*>& channels, CArrayT<TConn*>& spare, int n, TMake make,
                        CString (*channelName)(int))
{
    MatchConnectorCount(channels, spare, n, true, make, [](TConn* c, int index) {
        c->SetType(CT_MONO);
        c->SetIndex(BYTE(index));
    });
    for (int i = 0; i < channels.GetSize(); ++i) {
        channels[i]->SetType(i < n ? CT_MONO : CT_TEMPLATE);
        channels[i]->SetLabel(i < n ? channelName(i) : CString("*not applicable"));
    }
}
