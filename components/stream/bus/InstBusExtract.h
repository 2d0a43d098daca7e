// "Bus Extract" (200): named elements of a bus as ordinary outputs.
//
// Input 0 (String) lists element names separated by commas; input 1 is the Bus. Output i
// carries name i: every request on it goes through input 1 as the bus form of the same request
// for that name, with the same call id (compile requests included, so streams travel through
// it), and every bus notice for a name goes on through the outputs of that name. Outputs are
// made at run time; each takes the type found at the inputs it is linked to, Template (20)
// when none is found. Outputs beyond the names that still have links stay, labelled
// "*not applicable", of Template type; unlinked ones are parked in a spare list and come back,
// the same connector objects, when the names grow again (MatchOutputs).
//
// Record (after the common record): uint8 number of outputs; reading it makes that many
// Template outputs before the links are read, so that saved links attach; names and labels
// follow at the first evaluation.
//
// Threads: GUI thread; compile requests under the engine lock, as for every component.
#pragma once

#include "model/InstCustom.h"

class CInstBusExtract : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Deletes the spare outputs (the live ones go with the base).
    ~CInstBusExtract() override;

    // ----- names and outputs -----

    void Evaluate() override;
    void L2R_TriggerId(int callId, short i) override;
    void OutputLinksChanged(short i) override;
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;

    int GetNameCount() const { return m_names.GetSize(); }
    CString GetNameAt(int k) const { return m_names[k]; }
    int GetSpareCount() const { return m_spareOutputs.GetSize(); }
    CConnOut* GetSpareAt(int k) const { return m_spareOutputs[k]; }

    // ----- requests on the outputs, forwarded to the bus -----

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    int R2L_GetOffset(short i) override;
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    gdip::RectF* R2L_GetArea(int callId, short i) override;
    DWORD* R2L_GetColor(int callId, short i) override;
    gdip::Pen* R2L_GetPen(int callId, float scale, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    float* R2L_GetColourMatrix(int callId, short i) override;

    // ----- bus notices arriving on input 1 -----

    void L2R_BusTriggerId(CString name, int callId, short i) override;
    void L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list, short i) override;
    void L2R_BusReLink(CString name, int callId, short i) override;
    void L2R_BusOffsetChange(CInstCustom* changed, CString name, short i) override;

private:
    // The names of input 0 (asked with the call id), split by the shared comma splitter.
    void ReadNames(int callId);
    // Brings the outputs in line with the names: spares back (every one up to the last linked
    // one, then while outputs are missing), new ones, then (when removing) unlinked outputs
    // from the end parked at the front of the spares until the names are covered or a linked
    // one is reached; then each output relabelled and retyped.
    void MatchOutputs(bool remove);
    CConnOut* MakeOutput(int i);
    // The type found at the inputs output i feeds, Template when none.
    void Retype(int i);
    // The bus input, when output i carries a name.
    CConnIn* BusFor(short i) const;
    // Calls fn(output) for every output named name.
    template <class Fn>
    void ForEachNamed(const CString& name, Fn fn);

    CStringArray m_names;
    CArrayT<CConnOut*> m_spareOutputs;  // owned; parked outputs, the latest first
    bool m_matching = false;            // retyping and relabelling: link notices wait
};
