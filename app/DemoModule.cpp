#include "app/DemoModule.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/ExportDialog.h"
#include "model/InstModule.h"
#include "model/Schematic.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

const int kModuleId = 1;
const int kMidiInputPinId = 73;
const int kMonoInputPinId = 75;
const int kMonoOutputPinId = 76;
const int kModuleGuiId = 16;
const char* const kDemoName = "zvplayer-demo";

CInstCustom* Place(CSynth& engine, CInstModule* module, int typeId, int x, int y)
{
    CInstCustom* c = module->CreateInst(&engine, module, typeId, x, y);
    if (c)
        module->GetSchematic()->AddComponent(c);
    return c;
}

// The export's dialog, answered as a user would: the demo's name, into the scratch folder.
class CDemoExportDialog : public CExportDialog {
public:
    explicit CDemoExportDialog(const CString& folder) : m_folder(folder) {}
    int DoModal() override
    {
        m_strName = kDemoName;
        m_strFolder = m_folder;
        GetAppSettings().m_exeFolder = m_folder;
        GetAppSettings().m_lastExeName = m_strName;
        return IDOK;
    }

private:
    CString m_folder;
};

CString g_demoFolder;

std::unique_ptr<CExportDialog> MakeDemoDialog(CExportDialog::EKind)
{
    return std::unique_ptr<CExportDialog>(new CDemoExportDialog(g_demoFolder));
}

}  // namespace

CInstModule* BuildDemoModule(CSynth& engine)
{
    CInstModule* root = engine.m_pRootModule;
    CInstCustom* made = Place(engine, root, kModuleId, 10, 10);
    CInstModule* top = dynamic_cast<CInstModule*>(made);
    if (!top)
        return nullptr;
    top->SetCaption(kDemoName);
    Place(engine, top, kMidiInputPinId, 2, 4);
    // A Mono input passed to the Mono output: the player feeds the one from the audio
    // device's first input channel and plays the other.
    top->AddLink(Place(engine, top, kMonoInputPinId, 2, 8), Place(engine, top, kMonoOutputPinId, 40, 8), 0, 0);
    Place(engine, top, kModuleGuiId, 20, 20);
    return top;
}

bool ExportDemoProgram(CInstModule* module, const CString& player, const CString& target)
{
    if (!module)
        return false;
    // The export reads its template from the install folder and writes into the export
    // folder the dialog names: the caller's scratch settings hold both.
    const CString install = ReadInstallFolder();
    char pattern[] = "/tmp/zv-demo-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (install.IsEmpty() || !scratch)
        return false;
    g_demoFolder = scratch;
    if (!MakeFolderPath(install) || !CopyFileOver(player, JoinPath(install, "exe.dll")))
        return false;
    ExportDialogMaker previous = SetExportDialogMaker(&MakeDemoDialog);
    module->ExportExe();
    SetExportDialogMaker(previous);
    const CString exported = JoinPath(g_demoFolder, CString(kDemoName) + ".exe");
    const bool written = CopyFileOver(exported, target);
    if (written)
        chmod(target.c_str(), 0755);
    return written;
}
