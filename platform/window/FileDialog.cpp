/*
 * Runs the modal file chooser and lets other code end it in the user's place. ShowFileDialog asks
 * an installed hook first; without one it keeps the running dialog in g_fileDialog until the modal
 * loop returns. EndFileDialog, called from inside that loop, leaves its answer in the g_dialog
 * variables and ends the loop, and ShowFileDialog then takes that answer instead of the dialog's
 * own.
 */
#include "platform/window/FileDialog.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <mutex>

#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

std::mutex g_hookMutex;
FileDialogHook g_hook;

wxFileDialog* g_fileDialog = nullptr;
bool g_dialogScripted = false;
bool g_dialogChosen = false;
CString g_dialogChoice;

// The filter in the toolkit's form: the same "description|pattern" pairs without the empty
// pair that ends the design's form.
wxString ToolkitFilter(const CString& filter)
{
    CString f = filter;
    // Strips every bar at the end: "Text|*.txt||" becomes "Text|*.txt". A filter left with no bar
    // has no pattern, so the catch-all stands in.
    while (!f.IsEmpty() && f[f.GetLength() - 1] == '|')
        f = f.Left(f.GetLength() - 1);
    if (f.IsEmpty() || f.Find('|') < 0)
        f = "All files (*.*)|*";
    return ToWx(f);
}

}  // namespace

void SetFileDialogHook(FileDialogHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

bool ShowFileDialog(const SFileDialogRequest& request, CString* path)
{
    // Copied under the lock and called outside it: a hook that itself calls SetFileDialogHook
    // would otherwise lock the mutex twice.
    FileDialogHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        return hook(request, path);
    if (!wxTheApp || !path)
        return false;
    const long style = request.open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    wxFileDialog dialog(nullptr, ToWx(request.title), wxString(), PathToWx(request.initialName),
                        ToolkitFilter(request.filter), style);
    // Put back after the loop, so that EndFileDialog reaches the outer chooser again when one was
    // opened inside another.
    wxFileDialog* outer = g_fileDialog;
    g_fileDialog = &dialog;
    g_dialogScripted = false;
    const int answer = RunModalDialog(&dialog);
    g_fileDialog = outer;
    CString chosen;
    if (g_dialogScripted) {
        g_dialogScripted = false;
        if (!g_dialogChosen)
            return false;
        chosen = g_dialogChoice;
    } else {
        if (answer != wxID_OK)
            return false;
        chosen = ChooserAnswer(dialog);
    }
    if (chosen.IsEmpty())
        return false;
    *path = chosen;
    return true;
}

bool EndFileDialog(const CString* chosen)
{
    if (!g_fileDialog)
        return false;
    g_dialogScripted = true;
    g_dialogChosen = chosen != nullptr;
    g_dialogChoice = chosen ? *chosen : CString();
    g_fileDialog->EndModal(chosen ? wxID_OK : wxID_CANCEL);
    return true;
}

bool IsFileDialogShown()
{
    return g_fileDialog != nullptr;
}

}  // namespace gui
