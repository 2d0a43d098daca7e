// CAppDialog: what the program's modal dialogs share on top of the window layer's dialog:
// the parent they are run over, the plain background behind their controls, row labels and
// the OK and Cancel buttons (Enter clicks OK, Escape and the close box cancel).
//
// A dialog lives on its caller's stack for one modal run; GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/String.h"
#include "platform/window/Controls.h"
#include "platform/window/Window.h"

class CAppDialog : public gui::DialogWindow {
public:
    // OK and Cancel end the run with IDOK and IDCANCEL.
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    void OnPaint(gdip::Graphics& g, const CRect& update) override;
    bool OnClose() override;

protected:
    explicit CAppDialog(gui::Window* parent) : m_pParent(parent) {}

    // Runs the dialog modally, centred on the parent, with a client area of width by height
    // pixels: IDOK or IDCANCEL. Without a display nothing can be asked, and the run counts
    // as cancelled.
    int RunModal(const CString& title, int width, int height);
    // A label at rect.
    void AddLabel(const CString& text, const CRect& rect);
    // OK (the default button) and Cancel at the right end of the row at top, for a client
    // area width pixels wide.
    void CreateOkCancel(int top, int width);

    gui::Window* m_pParent;
    gui::Button m_ok;
    gui::Button m_cancel;

private:
    std::vector<std::unique_ptr<gui::StaticText>> m_labels;
};

// The row metrics the dialogs lay their controls out with, in pixels.
namespace dialog_layout {
const int kMargin = 14;
const int kRowHeight = 32;
const int kRowStep = 42;
const int kButtonWidth = 92;
}  // namespace dialog_layout
