// The dialog components: windows of their own beside the module's front panel.
//
//   "Tooltip Help" (170)   String "text"                     -> none
//   "Colour Dialog" (171)  Trigger, Int "Alpha Blend",       -> Colour "Chosen Colour",
//                          Colour "Set Colour"                  Trigger "OK", Trigger "Cancel"
//   "Custom Dialog" (285)  Float "Width", "Height", "Step",  -> View
//                          Trigger "Show", Trigger "Hide"
//   "DHtml Dialog" (371)   String, Trigger                   -> none
//
// Threads: GUI thread. A trigger that opens a dialog on another thread (a "Trigger Thread")
// runs on the GUI thread while the delivering thread waits for its end (RunOnGuiAndWait,
// platform/MessageBox.h).
#pragma once

#include <functional>
#include <memory>

#include "components/shared/LifeToken.h"
#include "model/InstCustom.h"
#include "platform/window/HtmlView.h"
#include "platform/window/Window.h"

// "Tooltip Help": holds the text its module shows as tooltip; the module reads input 0 itself
// (CInstModule::GetTooltipText) and turns each typed \n into a line break.
class CInstTooltipHelp : public CInstCustom {
public:
    CInstTooltipHelp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    bool TriggerOnLink(short i) override { return false; }
    // Input 0's text (new call id); empty without links.
    CString GetHelpText();
};

// "Colour Dialog": input 0 opens the colour dialog with the answered colour; OK keeps the
// choice, fires "OK" and records an undoable value change of the schematic window; Cancel
// fires "Cancel". Input 2 sets the answered colour. Record, after the common one: u8 red,
// green, blue of the chosen colour (no version gate).
class CInstColourDialog : public CInstCustom {
public:
    // The dialog: initial COLORREF in, chosen COLORREF out; false when cancelled. Tests put a
    // double here; null runs the window layer's colour dialog.
    using Chooser = std::function<bool(DWORD initial, DWORD* chosen)>;
    static Chooser s_chooser;

    CInstColourDialog(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    bool TriggerOnLink(short i) override { return false; }
    void L2R_TriggerId(int callId, short i) override;
    // alpha ("Alpha Blend", 0 unlinked) << 24 | red << 16 | green << 8 | blue.
    DWORD* R2L_GetColor(int callId, short i) override;
    // Undo and redo of the window's edit history: item 0 is the COLORREF as decimal text.
    void SetTextFromArray(const CStringArray* texts) override;
    void SaveBinData(CArchive& ar) override;
    void LoadBinData(CArchive& ar, int version) override;

    DWORD GetChosenColorRef() const { return m_colorRef; }

private:
    void RunDialog(int callId);

    DWORD m_colorRef = 0;             // bytes red, green, blue
    DWORD m_answered = 0xFF000000;    // ARGB
    CLifeToken m_life;                // asked after the dialog's run
};

class CInstCustomDialog;

// The window of "Custom Dialog": painted and operated by its owner's View chain. An owner
// deleted while the dialog is open ends the run; until the dialog has closed it paints nothing
// and passes no mouse message on.
class CZVCustomDlg : public gui::DialogWindow {
public:
    explicit CZVCustomDlg(CLifeRef<CInstCustomDialog> owner) : m_owner(owner) {}

protected:
    // Takes the keyboard focus, so that Enter and Esc reach it from the start.
    bool OnInitDialog() override;
    void OnPaint(gdip::Graphics& g, const CRect& update) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    // The dialog has no double clicks: a second click in a row is a press like the first.
    void OnLButtonDblClk(UINT flags, CPoint point) override { OnLButtonDown(flags, point); }
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnCaptureChanged(Window* newOwner) override;
    void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) override;

private:
    // The point in grid squares of the owner's scale is in its edit area.
    bool InEditArea(CInstCustomDialog* owner, CPoint point);
    void Send(CInstCustomDialog* owner, CPoint point, int kind);

    CLifeRef<CInstCustomDialog> m_owner;
    BYTE m_bPressed = 0;
};

// "Custom Dialog": "Show" runs a modal CZVCustomDlg drawn by the View chain behind output 0.
// Its client area is Width x Step by Height x Step pixels when Width and Height are above 0
// (else kDefaultWidth x kDefaultHeight); the scale is Step when above 0, else 8 pixels per grid
// square. "Hide" ends an open dialog as Cancel, and so does the component's deletion (by
// something the run dispatched): the engine then forgets the dialog at once, and the run
// returns touching nothing of the component.
class CInstCustomDialog : public CInstCustom {
public:
    static constexpr int kDefaultWidth = 320;
    static constexpr int kDefaultHeight = 240;

    CInstCustomDialog(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstCustomDialog() override;

    void L2R_TriggerId(int callId, short i) override;
    void OnMouse(CMouseMsg* msg) override;
    bool HitEditArea(float x, float y) override;
    void R2L_Invalidate(int callId, short i) override;
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
    bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i) override;

    void DrawDialog(gdip::Graphics* graphics, int width, int height);

    CZVCustomDlg* GetDialog() const { return m_pDialog; }
    float GetScale() const { return m_scale; }

private:
    void ShowDialog();

    CZVCustomDlg* m_pDialog = nullptr;
    CSynth* m_pDialogEngine = nullptr;  // the engine that records m_pDialog while it is open
    float m_scale = 8.0f;
    CLifeToken m_life;                  // asked after the run, and by the dialog
};

// The window of "DHtml Dialog": a modeless HTML dialog (gui::HtmlView) that shows kPage until
// the first SetText. A click on the element "ButtonOK" ends it with OK, on "ButtonCancel" (or
// the close box) with Cancel: it hides, and shows again at the next trigger. GUI thread only.
class CZVDHtmlDialog {
public:
    // The first page: an OK and a Cancel element.
    static const char* const kPage;
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    CZVDHtmlDialog() = default;
    ~CZVDHtmlDialog();
    CZVDHtmlDialog(const CZVDHtmlDialog&) = delete;
    CZVDHtmlDialog& operator=(const CZVDHtmlDialog&) = delete;

    // Makes the window, hidden, when there is none yet; false when no HTML view could be had.
    bool Create();
    bool IsWindow() const { return m_view && m_view->IsWindow(); }
    void ShowWindow();
    // Replaces the whole page by text. Without a document it says so in a message box when the
    // window could not be made; when no HTML view could be had at all (the web view module did
    // not load) it says nothing, since the module's own message has told why.
    void SetText(const CString& text);
    void Minimize();
    void OnOK();
    void OnCancel();
    // How it last ended (IDOK, IDCANCEL); 0 while shown and before it first ends.
    int GetResult() const { return m_result; }
    gui::HtmlView* GetView() const { return m_view.get(); }

private:
    void End(int result);

    std::unique_ptr<gui::HtmlView> m_view;
    bool m_noViewSaid = false;  // the last Create had no view: the web view layer said why
    int m_result = 0;
    // Asked after the first view is made (its box may delete the dialog), and by the view's
    // handlers.
    CLifeToken m_life;
};

// "DHtml Dialog": input 1 shows the dialog with the String of input 0 as its page; the dialog
// lives as long as the component (its window is made at the first trigger, on the GUI thread).
// A component deleted while the box of a web view module that did not load runs (by what the
// run dispatched) is touched no more.
class CInstDHtmlDialog : public CInstCustom {
public:
    CInstDHtmlDialog(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstDHtmlDialog() override;

    void L2R_TriggerId(int callId, short i) override;
    CZVDHtmlDialog* GetDialog() const { return m_pDialog.get(); }

private:
    void Show(const CString& text);

    std::unique_ptr<CZVDHtmlDialog> m_pDialog;
    CLifeToken m_life;  // asked after the dialog's Create, which may show a box
};
