// The system's modal file chooser, for opening or saving one file.
#pragma once

#include <functional>

#include "platform/String.h"

namespace gui {

struct SFileDialogRequest {
    bool open = true;       // an Open dialog; false: a Save dialog that asks before overwriting
    CString filter;         // "description|pattern|description|pattern||"; "*.a;*.b" for several
    CString title;
    CString initialName;    // the name the dialog starts with
};

// Shows the chooser (no owner window) and waits until it closes. True with *path set to the
// full path when the user pressed OK; false when cancelled (*path unchanged). Without a
// running toolkit nothing is shown and the answer is false.
bool ShowFileDialog(const SFileDialogRequest& request, CString* path);

// For tests and automation: while set, ShowFileDialog asks the hook instead of the user (the
// hook answers as the dialog would). Null puts the real dialog back.
typedef std::function<bool(const SFileDialogRequest& request, CString* path)> FileDialogHook;
void SetFileDialogHook(FileDialogHook hook);

// Ends the real chooser on show, as though the user had chosen *chosen (null: cancelled).
// False when none is shown.
bool EndFileDialog(const CString* chosen);
bool IsFileDialogShown();

}  // namespace gui
