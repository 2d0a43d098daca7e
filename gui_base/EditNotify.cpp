/*
 * Packs a finished in-place edit into a record on the stack and has the window handle it before
 * returning; true means a window was there, not that it accepted the edit.
 */
#include "gui_base/EditNotify.h"

#include "gui_base/SchematicWndFace.h"

bool CEditNotify::Send(CSchematicWndFace* window, gui::Window* sender, UINT id, CInstCustom* component,
                       const CString& oldText, const CString& newText, bool tab, bool click)
{
    if (!window)
        return false;
    CEditNotify notify;
    notify.hdr.hwndFrom = sender;
    notify.hdr.idFrom = id;
    notify.hdr.code = kEditNotifyCode;
    notify.pInst = component;
    notify.oldText = oldText;
    notify.newText = newText;
    notify.tab = tab ? 1 : 0;
    notify.click = click ? 1 : 0;
    window->OnEditNotify(id, &notify);
    return true;
}
