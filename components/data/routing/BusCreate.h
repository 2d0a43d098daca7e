// "Bus Create" 134: combines named channels of data into one Bus link.
//
//   input 0 "Channel Names"  String: the channel names, a comma list (SplitCommaList: a line
//                            break counts as a comma; blanks before a comma stay; duplicates
//                            and empty names are kept)
//   inputs 1..n-1            one per channel name, labelled with it, at grid (0, 2k + 3); typed
//                            as the output at the start of its first link (Template unlinked);
//                            a linked input beyond the names stays, labelled "*not applicable"
//   output 0                 Bus
//
// The bus forms of the value requests (Float, Int, String, Area, Colour, Graph, Pen,
// ColourMatrix) are answered by the input of the first channel whose name equals the requested
// one (exact, case-sensitive), read with the plain request and a new call id; a name that
// matches nothing answers 0, empty or null. The bus forms of the code build reach every input
// whose channel name matches. A trigger at input 0 (the names changed) goes down the bus as a
// plain trigger with its call id; one at a channel input as a named trigger of that channel,
// with its call id; relinks and offset changes of a named channel go down named too.
//
// Growing: a names change makes the inputs follow the names. Inputs taken off the end go to a
// pool of spare inputs with their links, so that undo and redo re-attach links to the same
// connectors and a later names change brings them back, linked ones first. Linked inputs are
// never removed. At most 255 channel inputs: link records name inputs, and the record counts
// them, in one byte; names past the 255th get no input and so answer nothing.
//
// Record (after the common one): u8 channel inputs. Names, labels and types are not saved:
// they come back from input 0 after loading (Evaluate); the inputs are made at load so that
// the links that follow in the document find them.
//
// Threads: requests and triggers pass on whatever thread sends them; code-build requests come
// with the engine lock held. Names, links and connectors change on the GUI thread only.
#pragma once

#include "components/data/routing/InstRouting.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Collections.h"
#include "platform/String.h"

class CInstBusCreate : public CInstRouting {
public:
    // Channel inputs one component may hold: link records and the record count them in a byte.
    static constexpr int kMaxChannels = 255;
    // The label of a linked input that no channel name reaches.
    static constexpr const char* kNotApplicable = "*not applicable";

    CInstBusCreate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Deletes the spare inputs with their links; CInstCustom deletes the listed ones.
    ~CInstBusCreate() override;

    // ----- record -----
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    // After creation or load: names, inputs and labels from input 0 (nothing trimmed, so the
    // inputs loading made stay for their links).
    void Evaluate() override;

    // ----- bus value requests at the output -----
    float R2L_BusGetFloat(CString name, int callId, short k) override;
    int R2L_BusGetInt(CString name, int callId, short k) override;
    CString R2L_BusGetString(CString name, int callId, short k) override;
    gdip::RectF* R2L_BusGetArea(CString name, int callId, short k) override;
    DWORD* R2L_BusGetColor(CString name, int callId, short k) override;
    CValueArray* R2L_BusGetGraph(CString name, int callId, short k) override;
    gdip::Pen* R2L_BusGetPen(CString name, int callId, float scale, short k) override;
    float* R2L_BusGetColourMatrix(CString name, int callId, short k) override;

    // ----- bus code build at the output (engine lock held) -----
    int R2L_BusGetOffset(CString name, short k) override;
    void R2L_BusAllocateOffsets(CString name, int passId, int* cursor, short k) override;
    int R2L_BusCompile(CString name, int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                       short k) override;
    void R2L_BusInitLane(CString name, int passId, CSoundProcess* process, int lane, short k) override;
    void R2L_InitSound(CString name, int passId, CCompileInstList* record, short k) override;

    // ----- messages at the inputs, passed down the bus named -----
    void L2R_TriggerId(int callId, short i) override;
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override;
    void L2R_ReLink(int callId, short i) override;
    void L2R_OffsetChange(CInstCustom* changed, short i) override;

    // ----- links -----
    void InputLinksChanged(short i) override;
    // Below the input count that input; past it, the spare inputs in pool order; else null.
    CConnIn* GetInputAt(int k) override;

    // ----- schematic -----
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;

    // ----- own helpers -----
    int GetChannelCount() const { return m_names.GetSize(); }
    const CString& GetChannelName(int c) const { return m_names[c]; }
    int GetSpareCount() const { return m_spares.GetSize(); }
    CConnIn* GetSpare(int p) const { return p >= 0 && p < m_spares.GetSize() ? m_spares[p] : nullptr; }
    // The text a channel tab shows for a label in a tab whose text may take limit pixels: the
    // label when it measures below the limit, else the longest prefix followed by "..." that
    // does, else "..." alone. Measured in the tab's font through graphics.
    static CString FitTabText(gdip::Graphics* graphics, const CString& label, float zoom, float limit);

private:
    // Channel names from input 0, read with a new call id.
    void ParseNames();
    // At least one input per name (up to kMaxChannels): linked spares come back first.
    void GrowInputs();
    // Unlinked inputs off the end while the inputs outnumber the names.
    void TrimInputs();
    // Labels and types of every channel input.
    void ApplyNames();
    // The input of the first channel named name; null when none (or it has no input).
    CConnIn* FirstMatch(const CString& name) const;
    // The channel name of input k (1 .. names) for a named message; false for other indices.
    bool ChannelOf(short k, CString& name) const;
    // Inputs the names want: one per name, at most kMaxChannels, plus input 0.
    int WantedInputs() const;

    CStringArray m_names;
    CArrayT<CConnIn*> m_spares;  // owned; taken off the end, lowest index first
};
