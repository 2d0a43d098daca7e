// The components that extend the Preset Manager's line: two relays that carry it into
// sub-modules without visible links, a section that groups members under a name, and the
// writer of one program as text. None of them keeps preset values.
//
// | component           | type id | connectors                                                     |
// |---------------------|---------|----------------------------------------------------------------|
// | "To Child Presets"  | 202     | in: 0 Preset                                                    |
// | "To Parent Manager" | 203     | out: 0 Preset                                                   |
// | "Preset Section"    | 192     | in: 0 Preset, 1 String section name; out: 0 Preset              |
// | "Preset Save"       | 191     | in: 0 String file path, 1 Int "N", 2 Int "i" program to write,  |
// |                     |         | 3 Trigger "SN", 4 Trigger "Si"; out: 0 Preset                   |
//
// "To Child Presets" is its module's relay: every preset message reaching it goes out of
// output 0 of each "To Parent Manager" of its module and of the sub-modules without a Preset
// Manager of their own (slot order, depth first). A "To Parent Manager" sends a member's
// report back up through the nearest "To Child Presets" above its module that its Preset
// Manager feeds. "Preset Section" passes the collection, the count and the program on, but
// neither save nor lock: members behind it keep storing their changes whatever the lock. Its
// text is its name, then its members one level deeper.
//
// "Preset Save", on input 4, writes program i of every member its output reaches into the
// file (created or emptied), e.g. "Osc\r\n    Cutoff=440.000000 Hz\r\n" for a section "Osc"
// holding a parameter "Cutoff" labelled "Hz". A file that cannot be opened shows "CZVDoc::
// OnSaveDocument> failed to open file" and gets nothing; a write that fails shows "CZVDoc::
// OnSaveDocument> failed to write file". A "Preset Save" deleted while either box runs (by
// what the run dispatched) is touched no more.
//
// Threads: GUI thread only.
#pragma once

#include "components/shared/LifeToken.h"
#include "components/stream/presets/PresetWriter.h"
#include "model/InstCustom.h"

class CInstToChildPresets : public CInstCustom {
public:
    // Registers as its parent module's "To Child Presets".
    CInstToChildPresets(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstToChildPresets() override;
    void Disconnect() override;
    void Reconnect() override;

    void L2R_GetPresetInsts(CPtrArray* list, short i) override;
    void L2R_SetNProgs(int count, short i) override;
    void L2R_SetCurrentProg(int program, short i) override;
    void L2R_SavePresets(CPresetWriter* writer, short i) override;
    void L2R_SaveCurrentProg(short i) override;
    void L2R_SetLock(int lock, short i) override;

private:
    // Output 0 of every "To Parent Manager" it serves, in order.
    template <class Send>
    void Relay(Send send);
};

class CInstToParentManager : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    bool IsToParentManager() override;
    void R2L_PresetChange(int callId, CInstCustom* preset, short i) override;
};

class CInstPresetSection : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_GetPresetInsts(CPtrArray* list, short i) override;
    void L2R_SetNProgs(int count, short i) override;
    void L2R_SetCurrentProg(int program, short i) override;
    void L2R_SavePresets(CPresetWriter* writer, short i) override;
};

class CInstPresetSave : public CInstCustom, public CPresetWriter {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;

private:
    CLifeToken m_life;  // asked after the write-error box
};
