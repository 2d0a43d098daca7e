// CConnIn: an input connector, the right end of links.
//
// Every input pin of a component is one input connector, made from the component's symbol and
// typed by the symbol pin (or, after a change of type, the input pin prototype) it is bound to.
// It keeps the links that end here in link order (the order in which an input sums and joins
// what its links answer), delivers the notifications that arrive through a link to its owner's
// operation with its own input index, sends its owner's requests up its links, and tells its
// owner, in a fixed order of messages, when its links change.
//
// Link order: each link carries its position in this list (CLink::GetEndPos); after every
// renumbering it equals the link's index. The link record stores it in one byte: a connector
// holds at most kMaxConnectorLinks links.
//
// Threads: the link list changes on the GUI thread only. Handlers and senders run on the thread
// that asks or sends (GUI, MIDI input callback, worker threads) without the engine lock.
#pragma once

#include <vector>

#include "model/ConnOut.h"
#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

class CSymbolInPin;

class CConnIn : public CObject {
public:
    // No links, no pin (no type), empty label, index 0; offsets in grid squares from the owner.
    CConnIn(CInstCustom* owner, short offsetX, short offsetY);
    // Every link is taken out of its output connector (unless detached there) and of its
    // schematic, and deleted.
    ~CConnIn() override;
    CConnIn(const CConnIn&) = delete;
    CConnIn& operator=(const CConnIn&) = delete;

    // The four operations a link reaches through the virtual table.
    virtual bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height);
    virtual int L2R_GetMouseCursor(int callId, float x, float y);
    virtual gdip::RectF* R2L_GetViewArea(int callId);
    virtual void L2R_ViewAreaChanged(int callId);

    // ----- construction and type -----

    // The input pin prototype of the type: 0 clears the pin (no type); an id without a
    // prototype (a damaged record) is refused and the pin kept. Answers whether it was taken.
    bool SetType(int type);
    void SetPin(const CSymbolInPin* pin) { m_pPin = pin; }
    const CSymbolInPin* GetPin() const { return m_pPin; }
    // The pin's connector type, 0 without a pin.
    int GetTypeId() const;
    // The type of the output at the left end of the first link; 0 without links.
    int GetSourceType() const;
    CString GetLabel() const;
    void SetLabel(const CString& label) { m_label = label; }
    // Grid position: owner position + offset (the offset may be negative).
    int GetX() const;
    int GetY() const;
    int GetGridX() const { return GetX(); }
    int GetGridY() const { return GetY(); }
    short GetOffsetX() const { return m_offsetX; }
    short GetOffsetY() const { return m_offsetY; }
    void SetOffset(short x, short y) { m_offsetX = x; m_offsetY = y; }
    bool GetPinGlyph(int& alpha, int& red, int& green, int& blue) const;
    CInstCustom* GetOwner() const { return m_pOwner; }
    BYTE GetIndex() const { return m_index; }
    void SetIndex(BYTE index) { m_index = index; }

    // ----- link list (as on the output connector) -----

    int GetLinkCount() const { return m_links.GetSize(); }
    CLink* GetLink(int k) const { return k >= 0 && k < m_links.GetSize() ? m_links[k] : nullptr; }
    bool IsFull() const { return m_links.GetSize() >= kMaxConnectorLinks; }
    bool AddLink(CLink* link, bool renumber, bool sort);
    void SortLinks();
    void RemoveLink(CLink* link);
    bool InsertLink(CLink* link);
    // Changes the order of the links (and so of summing and joining): from -1 is the last
    // link, to -1 (or past the end after removal) appends. False for a position outside the
    // list; true when to equals from (nothing changes). The editor notifies on true.
    bool MoveLink(int from, int to);
    // Every link detaches, or re-attaches, its output end; the links stay in this list.
    void DisconnectLinks();
    void ReconnectLinks();
    // Only when the owner has an engine: the owner's L2R_TriggerId (new id) when it triggers
    // on links and a link remains, then InputLinksChanged, then L2R_InOutTypeChanged and
    // L2R_RelinkInLinksChanged, each with a new id of its own.
    void NotifyLinksChanged();

    // ----- protocol handlers: the owner's operation with this input's index -----

    void L2R_TriggerId(int callId);
    void L2R_BusTriggerId(CString name, int callId);
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2);
    void L2R_MidiAllNotesOff(int callId);
    void L2R_Reserved1(int callId, int arg);
    void L2R_Reserved2(int arg1, int arg2, int arg3);
    void L2R_GetCompileInsts(int callId, CPtrArray* list);
    void L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list);
    void L2R_GetGuiInsts(int callId, CPtrArray* list);
    void L2R_GetPresetInsts(CPtrArray* list);
    void L2R_MouseEvent(int callId, CMouseMsg* msg);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                  CInstCustom* context, gdip::RectF* clip);
    bool L2R_HitTest(int flag, int callId, float x, float y);
    // Answered by the connector itself unless its type is none (0) or Template (20).
    int L2R_GetInputType(int callId);
    void L2R_SetVstParameter(int callId, int index, float value);
    void L2R_SetNProgs(int count);
    void L2R_SetCurrentProg(int program);
    void L2R_SavePresets(CPresetWriter* writer);
    void L2R_SaveCurrentProg();
    void L2R_SetLock(int lock);
    CParserRule* L2R_GetRule(int callId);
    void L2R_ReLink(int callId);
    void L2R_BusReLink(CString name, int callId);
    void L2R_OffsetChange(CInstCustom* changed);
    void L2R_BusOffsetChange(CInstCustom* changed, CString name);
    void L2R_InOutTypeChanged(int callId);
    void L2R_RelinkInLinksChanged(int callId);
    void L2R_GetWirelessOuts(int callId, CPtrArray* list);
    void L2R_RecordSet(int callId, CRecordset* recordSet);
    void L2R_VoiceOn(int callId, CVoiceEvent* voice);
    bool L2R_AmIRunning(int callId);

    // ----- senders -----

    // Every link in link order.
    void R2L_SetInOutType(int callId, int type);

private:
    void Renumber();
    std::vector<CLink*> LinksSnapshot() const { return m_links.Vector(); }

    CArrayT<CLink*> m_links;           // not owned: links belong to the schematic
    CInstCustom* m_pOwner;             // never changes
    CString m_label;
    const CSymbolInPin* m_pPin;        // shared, not owned; null = no type
    short m_offsetX;                   // grid squares from the owner
    short m_offsetY;
    BYTE m_index;                      // position in the owner's input array
};
