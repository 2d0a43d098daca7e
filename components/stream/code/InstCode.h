// CInstCode: the component in which the designer writes the behaviour as text inside the
// schematic, in one of three source modes fixed by the type id:
//
// | Type id | Mode | Name          | Source                  | Output 0 answers            |
// |---------|------|---------------|-------------------------|-----------------------------|
// | 22, 69  | 0    | "Assembler"   | component assembler     | the unit (Code)             |
// | 154     | 2    | "Code"        | DSP code                | the assembler text (String) |
// | 155     | 3    | "Events"      | event code              | the section dump (String)   |
//
// Output 0 answers an empty text (or no unit) while no unit exists.
//
// Source and compile: every change of the source (SetSource, or UpdateSource from the editor)
// translates it to assembler text (mode 0 the text itself, mode 2 the DSP code's assembler
// text; mode 3 keeps none), compiles it into a unit, fires output 0 and makes the connectors
// follow the unit's declarations. With "Compile as you type" the engine rebuilds its routines
// after each change in the editor; otherwise when the edit ends (the edit action asks).
//
// Connectors: input i serves declared input i at (0, 2i + 3); output 0 is the symbol's,
// output k (from 1) serves declared output k - 1 at (trunc(edit width + 2), 2k + 1). A
// connector no longer declared goes to the front of a spare pool (and comes back from there
// first) unless links hang on it: then it stays as a placeholder of type 20, so that the
// links survive until the designer moves them. Declared Stream (39) connectors take the
// component's stream type, which the links decide (Poly 5 or Mono 6). Declared names are
// bound to data cells as the routines are laid out: outputs first, then the sources, then
// the other variables; each declared input reads its source's cell.
//
// Record (after the common one), little-endian: u8 unit present, the unit, the source,
// float edit width, float edit height, u8 input count, u8 code-output count, the assembler
// text (version 71 on) and the SSE2 byte of the saving machine (version 73 on). Versions
// before 25 carry no unit byte, before 7 no geometry and counts. A unit stored at version 25
// is compiled again from its text; from 26 on it runs as stored until the text changes.
//
// Event mode: a trigger on input "x" runs the event code's section (x, trigger); a MIDI
// message runs (x, midievent) with its four values. Event code sets named values, which
// R2L_GetFloat answers by the output's label. Every such run happens on the GUI thread: a
// delivery from another thread (a "Trigger Thread" or "Note Event" worker) is posted there,
// as device MIDI input is; the event language's parser state is therefore never shared with
// the colouring and splitting the GUI thread does.
//
// Editing: a left press opens the edit window (CCodeEditWnd) over the text area; the edit's
// end sends the schematic window one CEditNotify (id 101) with the old and new text, from
// which it builds the undoable code-text action (which calls SetTextFromArray). While closed,
// a second editor paints the source as the component's face.
//
// Threads: GUI thread (records, edits, drawing, deliveries); the compile requests run inside
// a rebuild that holds the engine lock.
#pragma once

#include <memory>
#include <vector>

#include "components/shared/InstDynBase2.h"
#include "components/shared/LifeToken.h"
#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "text_editor/EditWnd.h"

class CConnIn;
class CConnOut;

class CInstCode : public CInstDynBase2, public CEditWndOwner {
public:
    static constexpr UINT kEditorWindowId = 101;
    // Connector type of placeholders, of declared Stream connectors before the links decide.
    static constexpr int kPlaceholderType = 20;
    static constexpr int kStreamType = 39;

    CInstCode(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstCode() override;

    // ----- mode and source -----
    // Factory only: 0 assembler, 2 DSP code, 3 event code.
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    // The whole source changes (a load of the text, an edit action doing or undoing).
    void SetSource(const CString& text);
    // The edit window's text changed.
    void UpdateSource();
    // Compiles the assembler text (and in event mode splits the source into its sections and
    // reads its declarations); fires output 0.
    void Compile();
    // Once, when an edit ends: the schematic window hears it as CEditNotify id 101.
    void NotifyEditor(const CString& oldText, const CString& newText, bool tab, bool click);
    const CString& GetSource() const { return m_source; }
    bool IsPrecompiled() const { return m_precompiled != 0; }
    int GetStreamType() const { return m_streamType; }

    // ----- connectors -----
    // Makes the connectors follow the unit's declarations; keep leaves surplus connectors on
    // the component (while a record's links are still to come).
    void UpdateConnectors(bool keep);
    // Every declared Stream connector takes the type; with a call id other than -1 the
    // declared Stream inputs send it upstream.
    void SetStreamTypes(int type, int callId);
    int GetSpareInputCount() const { return int(m_spareInputs.size()); }
    int GetSpareOutputCount() const { return int(m_spareOutputs.size()); }
    CConnIn* GetSpareInput(int j) const;
    CConnOut* GetSpareOutput(int j) const;

    // ----- the component's operations -----
    void Evaluate() override;
    void SetTextFromArray(const CStringArray* texts) override;
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    void R2L_SetInOutType(int callId, int type, short i) override;
    bool IsOutputStream(short k) override;
    void L2R_InOutTypeChanged(int callId, short i) override;
    void OutputLinksChanged(short k) override;
    void InputLinksChanged(short i) override;

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    int R2L_GetOffset(short i) override;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;

    void L2R_TriggerId(int callId, short i) override;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    float R2L_GetFloat(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    CCodeUnit* R2L_GetCode(int callId, short i) override;

    // ----- geometry and drawing -----
    bool IsResizable() override { return true; }
    void SetEditWidth(float width, float height) override;
    float GetEditWidth() const { return m_editWidth; }
    float GetEditHeight() const { return m_editHeight; }
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;
    bool HitEditArea(float x, float y) override;
    void OnMouse(CMouseMsg* msg) override;
    // The edit window's rectangle in the schematic window's pixels at the zoom and scroll.
    CRect EditorRect(float zoom, float scrollX, float scrollY) const;
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;

    // ----- the editors -----
    // Opens the edit window over the text area (nothing when open or without a window).
    void OpenEditor();
    CCodeEditWnd& GetEditor() { return m_editWnd; }
    CCodeEditWnd& GetPreview() { return m_preview; }
    // CEditWndOwner
    void OnEditorUpdate(const CString&) override { UpdateSource(); }
    int GetSourceMode() override { return m_mode; }
    void OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click) override;
    float GetEditorZoom() override;

    // The colour of the body in a mode.
    static DWORD ModeColour(int mode);

private:
    // The assembler text of the source in modes 0 and 2 (mode 2 fires output 0).
    void TranslateSource();
    void FireOutput0();
    // Connector i of the unit's declarations: its type (Stream replaced) and name.
    int DeclaredInputType(int i) const;
    int DeclaredOutputType(int k) const;
    bool IsDeclaredInputName(const CString& name) const;
    bool IsDeclaredOutputName(const CString& name) const;
    void AddCodeInput(int type);
    void AddCodeOutput(int type);
    // Event deliveries: here on the GUI thread, posted there from any other.
    void DeliverTrigger(short i);
    void DeliverMidi(int status, int channel, int data1, int data2, short i);
    void CompileKeepingRunningUnit();

    CCodeEditWnd m_editWnd;
    CCodeEditWnd m_preview;
    BYTE m_precompiled = 0;
    int m_mode = 0;
    std::vector<CConnIn*> m_spareInputs;    // owned; front first
    std::vector<CConnOut*> m_spareOutputs;  // owned; front first
    CString m_source;
    int m_streamType = kStreamType;
    float m_editWidth = 20.0f;
    float m_editHeight = 18.0f;

    // Event-code runs of this component in progress on the GUI thread; a unit replaced while
    // one runs waits in m_retiredUnits until the last run ends.
    int m_eventRuns = 0;
    std::vector<std::unique_ptr<CCodeUnit>> m_retiredUnits;
    CLifeToken m_life;  // asked by the deliveries posted from other threads
};
