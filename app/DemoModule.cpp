#include "app/DemoModule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/ExportDialog.h"
#include "model/InstModule.h"
#include "model/Schematic.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

// Type ids of the demo's components.
const int kModuleId = 1;
const int kPolyToMonoId = 8;
const int kMidiToPolyId = 13;
const int kModuleGuiId = 16;
const int kStreamMultiplyId = 20;
const int kSawtoothId = 27;
const int kLowPassFilterId = 47;
const int kMidiInputPinId = 73;
const int kMonoOutputPinId = 76;
const int kXDragAccumulateId = 110;
const char* const kDemoName = "zvplayer-demo";

// Connectors used, by index.
const int kMidiToPolyFrequency = 0;
const int kMidiToPolyVelocity = 2;
const int kFilterIn = 0;
const int kFilterCutoff = 1;
const int kFilterRes = 2;
const int kDragValue = 0;

CInstCustom* Place(CSynth& engine, CInstModule* module, int typeId, int x, int y)
{
    CInstCustom* c = module->CreateInst(&engine, module, typeId, x, y);
    if (c)
        module->GetSchematic()->AddComponent(c);
    return c;
}

// Puts a value into a component the way a loaded module does: through its own record (the
// single float a Drag Accumulate stores).
void LoadStoredValue(CInstCustom* component, float value)
{
    BYTE bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    CMemFile file(bytes, sizeof bytes);
    CArchive ar(&file, CArchive::load);
    component->LoadBinData(ar, GetFileVersion());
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

CInstModule* BuildDemoModule(CSynth& engine, float cutoff)
{
    CInstModule* root = engine.m_pRootModule;
    CInstModule* top = dynamic_cast<CInstModule*>(Place(engine, root, kModuleId, 10, 10));
    if (!top)
        return nullptr;
    top->SetCaption(kDemoName);

    CInstCustom* midi = Place(engine, top, kMidiInputPinId, 2, 4);
    CInstCustom* voices = Place(engine, top, kMidiToPolyId, 8, 4);
    CInstCustom* saw = Place(engine, top, kSawtoothId, 16, 2);
    CInstCustom* level = Place(engine, top, kStreamMultiplyId, 22, 4);
    CInstCustom* filter = Place(engine, top, kLowPassFilterId, 28, 4);
    CInstCustom* mix = Place(engine, top, kPolyToMonoId, 34, 4);
    CInstCustom* out = Place(engine, top, kMonoOutputPinId, 40, 4);
    CInstCustom* slider = Place(engine, top, kXDragAccumulateId, 20, 12);
    Place(engine, top, kModuleGuiId, 2, 20);
    if (!midi || !voices || !saw || !level || !filter || !mix || !out || !slider)
        return nullptr;
    LoadStoredValue(slider, std::clamp(cutoff, kDemoCutoffMin, kDemoCutoffMax));

    top->AddLink(midi, voices, 0, 0);
    top->AddLink(voices, saw, kMidiToPolyFrequency, 0);
    top->AddLink(saw, level, 0, 0);
    top->AddLink(voices, level, kMidiToPolyVelocity, 1);
    top->AddLink(level, filter, 0, kFilterIn);
    top->AddLink(slider, filter, kDragValue, kFilterCutoff);
    top->AddLink(voices, filter, kMidiToPolyVelocity, kFilterRes);
    top->AddLink(filter, mix, 0, 0);
    top->AddLink(mix, out, 0, 0);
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
    bool written = false;
    if (MakeFolderPath(install) && CopyFileOver(player, JoinPath(install, "exe.dll"))) {
        ExportDialogMaker previous = SetExportDialogMaker(&MakeDemoDialog);
        module->ExportExe();
        SetExportDialogMaker(previous);
        written = CopyFileOver(JoinPath(g_demoFolder, CString(kDemoName) + ".exe"), target);
        if (written)
            chmod(target.c_str(), 0755);
    }
    // The exported copy of the player is large: nothing of the export stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return written;
}
