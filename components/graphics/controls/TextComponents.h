// The panel components that hold text typed by the user:
//
// | Name              | Type id | Class       | Inputs    | Outputs   |
// |-------------------|---------|-------------|-----------|-----------|
// | "Text"            | 236     | CInstText   | 0 String  | 0 String  |
// | "Multi-line Edit" | 25      | CInstEditML | 0 String  | 0 String  |
//
// "Text" is a box of several lines drawn in its own body (not on a View chain). A left press
// opens its editor (CMultiLineEditWnd, text_editor/EditWnd.h) over the text area; every change
// the user makes becomes the text and sends a new call id on output 0; the end of the edit
// (Tab, Esc, a press outside, the focus leaving) sends the schematic window one CEditNotify
// (id 101) with the old and new text. While closed, a second host paints the text as a preview.
// Output 0 answers the text also as a Boolean ("TRUE", "YES", "T", "Y", "ON", upper-cased,
// exactly), an Area, a Colour, a Pen, a Font and a StringFormat (components/shared/TextForms.h).
// A trigger on input 0 sets the text to input 0's links read with its call id and sends that id
// on; MIDI arriving sets it to the message as text and sends the id on unless the editor is open.
// Geometry in grid squares from the component's position: the text area is width x height
// (10 x 14 new, at least 1 x 1) one square right of the position; the body (width + 2) x
// (height + 0.8) from (-1, -0.4) in dark green; output 0 at x = trunc(width + 2).
// Record (after the common one): float width, float height, the text as an archive string.
//
// "Multi-line Edit" is a native multi-line edit box on the panel, 32 x 38 squares (28 high after
// a move) at two squares right of and below the position. Every change of its text sends a new
// call id; its output answers the text. A trigger on input 0 reads input 0's string with a new
// call id and puts it into the box (without a box only the text changes). The text has "\r\n"
// between its lines, as every text of the program (the box's own "\n" is converted where the
// box meets the toolkit). Record: the text.
//
// Threads: editing, drawing, the mouse and the value requests on the GUI thread. "Text" may be
// set by a trigger chain running on a "Trigger Thread" worker (or by MIDI delivered off the GUI
// thread): the text changes there under the text's own lock, and the editor is loaded on the
// GUI thread through PostToGui (window calls off the GUI thread break the toolkit); the last
// text set wins.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "components/shared/LifeToken.h"
#include "model/InstCustom.h"
#include "platform/graphics/GdipTypes.h"
#include "platform/window/EditControl.h"
#include "text_editor/EditWnd.h"

class CInstText : public CInstCustom, public CEditWndOwner {
public:
    static constexpr UINT kEditorWindowId = 101;

    CInstText(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstText() override;

    // ----- record -----
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- link protocol (output 0) -----
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    bool R2L_GetBoolean(int callId, short i) override;
    gdip::RectF* R2L_GetArea(int callId, short i) override;
    DWORD* R2L_GetColor(int callId, short i) override;
    gdip::Pen* R2L_GetPen(int callId, float scale, short i) override;
    gdip::Font* R2L_GetFont(int callId, float scale, short i) override;
    gdip::StringFormat* R2L_GetStringFormat(int callId, short i) override;
    // Any thread running a trigger chain.
    void L2R_TriggerId(int callId, short i) override;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;

    // ----- editing -----
    // The editor's whole text becomes the text; a new call id goes out when there is a top level.
    void SetText(const CString& text);
    // Once at the end of an edit: CEditNotify id 101 to the schematic window.
    void NotifyEdit(const CString& oldText, const CString& newText, bool tab, bool click);
    // Opens the editor over the text area (nothing when it is open or there is no window).
    void OpenEditor();
    CString GetText() const;
    CMultiLineEditWnd& GetEditor() { return m_editor; }
    CMultiLineEditWnd& GetPreview() { return m_preview; }
    bool IsEditorOpen() const { return m_editorOpen.load(); }
    float GetTextWidth() const { return m_width; }
    float GetTextHeight() const { return m_height; }
    const gdip::RectF& GetLastArea() const { return m_area; }
    DWORD GetColourMember() const { return m_colour; }

    // CEditWndOwner
    void OnEditorUpdate(const CString& text) override { SetText(text); }
    void OnEditEnd(const CString& oldText, const CString& newText, bool tab, bool click) override;
    float GetEditorZoom() override;

    void OnMouse(CMouseMsg* msg) override;
    CPtrArray* GetData() override;
    void SetTextFromArray(const CStringArray* texts) override;

    // ----- geometry (grid squares, pixels at zoom) -----
    bool IsResizable() override { return true; }
    void SetEditWidth(float width, float height) override;
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;
    bool HitEditArea(float x, float y) override;
    int HitDragHandle(int px, int py) override { return 1; }
    // The editor's window rectangle (pixels of the schematic window) at the zoom and scroll.
    CRect EditorRect(float zoom, float scrollX, float scrollY) const;

    // ----- drawing -----
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;

private:
    // The text set off or on the GUI thread; the open editor follows on the GUI thread.
    void StoreText(const CString& text, bool loadEditor);
    void LoadEditorNow();
    void RedrawIfShown();
    void SendOut(int callId);

    CString m_text;                       // guarded by m_textLock
    gdip::RectF m_area;
    DWORD m_colour = 0xFF000000;
    std::unique_ptr<gdip::Pen> m_pPen;
    std::unique_ptr<gdip::Font> m_pFont;
    std::unique_ptr<gdip::StringFormat> m_pFormat;
    CMultiLineEditWnd m_editor;
    CMultiLineEditWnd m_preview;
    float m_width = 10.0f;
    float m_height = 14.0f;

    mutable std::mutex m_textLock;
    std::atomic<bool> m_editorOpen{false};  // written on the GUI thread
    CLifeToken m_life;  // asked by the editor loads posted from other threads
};

class CInstEditML;

// The native box of "Multi-line Edit".
class CWndEditML : public gui::EditControl {
public:
    explicit CWndEditML(CInstEditML* owner) : m_pOwner(owner) {}
    ~CWndEditML() override;
    void OnEditChange() override;

private:
    CInstEditML* m_pOwner;  // not owned
};

class CInstEditML : public CInstCustom {
public:
    static constexpr DWORD kStyle = WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;

    CInstEditML(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstEditML() override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    void CreateControls(CSchematicWndFace* window, float zoom, float scrollX, float scrollY) override;
    void SetPosition(int x, int y, float zoom) override;
    void OffsetPosition(int dx, int dy, float zoom) override;
    void DestroyControls() override;

    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;

    // Every change of the box's text (GUI thread).
    void OnTextChanged(const CString& text);
    const CString& GetText() const { return m_text; }
    CWndEditML* GetWindow() const { return m_pWnd.get(); }

private:
    std::unique_ptr<CWndEditML> m_pWnd;
    CString m_text;
    bool m_loading = false;  // the box is given the text by CreateControls: no change sent
};
