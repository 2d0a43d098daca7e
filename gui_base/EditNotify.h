// CEditNotify: the record of a finished edit, sent by a component's in-place editor to the
// schematic window so that the window can turn a changed text into an undoable edit.
//
// Control ids: 100 for the value box of an editable data component, 101 for the editor
// windows of the "Text" and Code components; the code is always 1. The sender builds the
// record on its stack and sends it synchronously (Send); the texts live until Send returns.
//
// Threads: GUI thread only.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/window/Messages.h"

class CInstCustom;
class CSchematicWndFace;

enum : UINT {
    kEditNotifyDataBox = 100,  // the value box of an editable data component
    kEditNotifyEditor = 101,   // the editor windows of the "Text" and Code components
    kEditNotifyCode = 1,
};

struct CEditNotify {
    NMHDR hdr;                          // the edit window, the control id, code 1
    CInstCustom* pInst = nullptr;       // the component whose text was edited
    CString oldText;                    // the text when editing began
    CString newText;                    // the text when editing ended
    BYTE tab = 0;                       // 1: the edit ended with Tab
    BYTE click = 0;                     // 1: the edit ended with a click outside the editor

    // Builds the record and hands it to window (the schematic window of the component's
    // engine); nothing is sent without a window. Answers whether it was sent.
    static bool Send(CSchematicWndFace* window, gui::Window* sender, UINT id, CInstCustom* component,
                     const CString& oldText, const CString& newText, bool tab, bool click);
};
