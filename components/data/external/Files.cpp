#include "components/data/external/Files.h"

#include <utility>

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/window/FileDialog.h"

namespace {

bool InputLinked(CInstCustom* owner, int k)
{
    CConnIn* in = owner->GetInput(k);
    return in && in->GetLinkCount() > 0;
}

}  // namespace

// ----- Text Load -----

void CInstTextLoad::L2R_TriggerId(int callId, short i)
{
    (void)callId;
    if (i != 1)
        return;
    const CString path = InputText(this, 0, NewCallId());
    CString text;
    if (!ReadTextLines(path, &text))
        return;  // missing, not a regular file, unreadable: the text stays and nothing fires
    m_text = std::move(text);  // a text may be near 1 GiB: never copied here
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

CString CInstTextLoad::R2L_GetString(int callId, short i, CInstCustom* context)
{
    (void)callId;
    (void)i;
    (void)context;
    return m_text;
}

// ----- Text Save -----

void CInstTextSave::L2R_TriggerId(int callId, short i)
{
    (void)callId;
    if (i != 2)
        return;
    const CString text = InputText(this, 0, NewCallId());
    const CString path = InputText(this, 1, NewCallId());
    // A file that does not open, a full disk or a lost device: nothing fires.
    if (!WriteTextFile(path, text))
        return;
    SendFromOutput(this, 0, NewCallId());
}

// ----- Find Files -----

void CInstFindFiles::L2R_TriggerId(int callId, short i)
{
    (void)callId;
    if (i != 1)
        return;
    const CString pattern = InputText(this, 0, NewCallId());
    m_names.clear();
    CStringArray found;
    if (FindMatchingFiles(pattern, &found)) {
        for (int k = 0; k < found.GetSize(); ++k)
            m_names.push_back(found[k]);
    }
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
    SendFromOutput(this, 2, NewCallId());
}

CString CInstFindFiles::R2L_GetString(int callId, short i, CInstCustom* context)
{
    (void)callId;
    (void)context;
    CString text;
    if (i == 0) {
        for (const CString& name : m_names)
            text += name + "\r\n";
    }
    return text;
}

int CInstFindFiles::R2L_GetInt(int callId, short i)
{
    (void)callId;
    (void)i;
    return int(m_names.size());
}

std::vector<CString>* CInstFindFiles::R2L_GetStringArray(int callId, short i)
{
    (void)callId;
    (void)i;
    return &m_names;
}

// ----- Shell Execute -----

void CInstShellExecute::L2R_TriggerId(int callId, short i)
{
    (void)callId;
    if (i != 2)
        return;
    const CString path = InputText(this, 0, NewCallId());
    const CString args = InputText(this, 1, NewCallId());
    // Returns once the child's output has ended (it and all it started closed the pipe).
    RunAndDrain(path + " " + args);
    SendFromOutput(this, 0, NewCallId());
}

// ----- File Dialog -----

void CInstFileDialog::L2R_TriggerId(int callId, short i)
{
    if (i != 0)
        return;
    gui::SFileDialogRequest request;
    request.filter = InputText(this, 1, callId);
    if (request.filter.IsEmpty())
        request.filter = "All files (*.*)|*.*||";
    request.open = !InputLinked(this, 2) || InputInt(this, 2, callId) != 0;
    request.title = InputLinked(this, 3) ? InputText(this, 3, callId) : CString("Choose File");
    request.initialName = "filename";
    // The chooser and the undoable edit belong to the GUI thread: a worker's chain waits for
    // them there; a thread holding the engine lock gets no dialog (as though cancelled).
    CString chosen;
    bool ok = false;
    const CLifeToken::CWatch alive = m_life.Watch();
    RunModalOnGui([&] {
        ok = gui::ShowFileDialog(request, &chosen);
        if (ok && alive)
            ApplyTextEdit(m_path, chosen);
    });
    if (!alive)
        return;
    SendFromOutput(this, ok ? 1 : 2, NewCallId());
    if (CSynth* engine = GetTopLevel())
        engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
}

CString CInstFileDialog::R2L_GetString(int callId, short i, CInstCustom* context)
{
    (void)callId;
    (void)i;
    (void)context;
    return m_path;
}

void CInstFileDialog::SetTextFromArray(const CStringArray* texts)
{
    if (!texts || texts->GetSize() == 0)
        return;
    m_path = (*texts)[0];
    SendFromOutput(this, 0, NewCallId());
}

// ----- Message Box -----

void CInstMessageBox::L2R_TriggerId(int callId, short i)
{
    (void)callId;
    if (i != 0)
        return;
    const CString message = InputText(this, 1, NewCallId());
    CString title = InputText(this, 2, NewCallId());
    const int icon = InputInt(this, 3, NewCallId());
    if (title.IsEmpty() && !InputLinked(this, 2))
        title = "Zarvotune";
    UINT style = MB_OK | MB_KEEPTITLE;
    switch (icon) {
    case 1: style |= MB_ICONINFORMATION; break;
    case 2: style |= MB_ICONQUESTION; break;
    case 3: style |= MB_ICONEXCLAMATION; break;
    case 4: style |= MB_ICONHAND; break;
    default: break;
    }
    ShowMessageBox(message, style, title);
}
