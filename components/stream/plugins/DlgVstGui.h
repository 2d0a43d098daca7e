// CDlgVstGui: the window that carries a hosted VST 2 plug-in's own editor, one per "VST plugin"
// component, made on first use and kept (hidden) until the component goes.
//
// When the window is made and the plug-in has an editor (its flags), the dialog opens the
// editor in its client area (effEditOpen with the client area's X11 window), brings it to the
// top (effEditTop), asks its rectangle (effEditGetRect) and takes its size, centred on the
// screen. The close box hides the window; the editor stays open in it until the window goes,
// which closes the editor first (effEditClose), before the plug-in itself is closed.
// CaptureEditor keeps a picture of what the screen shows of the editor, which the component
// draws scaled into its body.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "components/shared/LifeToken.h"
#include "platform/graphics/Image.h"
#include "platform/window/Window.h"

class CVstPluginHost;

class CDlgVstGui : public gui::DialogWindow {
public:
    // host: the owner's loaded plug-in, which outlives the dialog.
    explicit CDlgVstGui(CVstPluginHost* host);
    ~CDlgVstGui() override;

    // Makes the window (hidden) and opens the editor in it; false when no window could be
    // made.
    bool Create();
    void Show();
    void Hide();
    // Lets the window paint what is waiting, then keeps a picture of its client area. What
    // waits may delete the dialog (with its component): false then, touching nothing of it.
    bool CaptureEditor();
    // Paints the window now.
    void RedrawNow();

    bool IsEditorOpen() const { return m_bEditorOpen; }
    int GetEditorWidth() const { return m_width; }
    int GetEditorHeight() const { return m_height; }
    gdip::Bitmap* GetPicture() const { return m_picture.get(); }
    // What the window's close box does.
    void OnCloseForTest() { OnClose(); }

protected:
    bool OnInitDialog() override;
    bool OnClose() override;
    void OnDestroy() override;

private:
    // Gives the client area the editor's size, centred on the screen.
    void FitToEditor();

    bool m_bEditorOpen = false;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<gdip::Bitmap> m_picture;
    CVstPluginHost* m_pHost;
    CLifeToken m_life;  // asked after each pass over the pending events
};
