// The export of a module as a plug-in or as an application: the module writes a header and
// itself into a stream in memory, the stream is zipped and scrambled when "File Compression"
// is on, and the archive writer appends it to a copy of a template program from the install
// folder.
//
// Plug-in stream: s16 programs, s16 parameters, plug-in id, u8 instrument, f32 zoom, name,
// vendor, s32 version, u8 0, s16 day, month, year (UTC), the bitmap store, the Module record.
// Application stream: s32 window width, s32 window height (pixels: the shown panel's view
// times the zoom; 0 without one), f32 zoom, name, vendor, s32 1, u8 0, s16 day, month, year,
// the bitmap store, the Module record. The zoom is the parent's (the view the module is in).
// The Module record is written with the engine's export flag set, which leaves out the
// sub-modules marked so (and the links that touch them).
//
// Threads: GUI thread only.
#include <memory>

#include "model/faces/PresetManagerBase.h"
#include "model/factory/TypeIds.h"
#include "model/export/VstPluginInfoFace.h"
#include "model/links/Conversions.h"
#include "model/export/ExportDialog.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/panels/ModulePanel.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "platform/Threads.h"
#include "engine/AppSettings.h"
#include "engine/ModuleArchive.h"
#include "engine/ModuleStream.h"
#include "engine/Synth.h"
#include "symbols/ConnType.h"

namespace {

const char* const kPluginEntryName = "mod.vst";

// Sets the engine's export flag for its lifetime, whatever the writing throws.
class CExportFlag {
public:
    explicit CExportFlag(CSynth* engine) : m_engine(engine)
    {
        if (m_engine) {
            m_previous = m_engine->m_exporting;
            m_engine->m_exporting = 1;
        }
    }
    ~CExportFlag()
    {
        if (m_engine)
            m_engine->m_exporting = m_previous;
    }
    CExportFlag(const CExportFlag&) = delete;
    CExportFlag& operator=(const CExportFlag&) = delete;

private:
    CSynth* m_engine;
    BYTE m_previous = 0;
};

// A non-empty text of the "VST Plugin Info" replaces the proposal.
void Propose(CString& field, const CString& text)
{
    if (!text.IsEmpty())
        field = text;
}

}  // namespace

bool CInstModule::HasInstrumentPins() const
{
    return m_inputs.GetSize() == 1 && m_inputs[0]->GetTypeId() == CT_MIDI && m_outputs.GetSize() == 2 &&
           m_outputs[0]->GetTypeId() == CT_MONO && m_outputs[1]->GetTypeId() == CT_MONO;
}

float CInstModule::ExportZoom() const
{
    // An exported module is one selected in the window, so it has a parent; a module without
    // one records its own zoom.
    const CInstModule* parent = ModuleOf(m_pParent);
    return parent ? parent->GetZoom() : m_zoom;
}

void CInstModule::WritePluginStream(CString& name, CArchive& ar)
{
    WriteExportStream(true, name, ar);
}

void CInstModule::WriteExeStream(CString& name, CArchive& ar)
{
    WriteExportStream(false, name, ar);
}

void CInstModule::WriteExportStream(bool plugin, CString& name, CArchive& ar)
{
    name.Empty();
    std::unique_ptr<CExportDialog> dialog =
        MakeExportDialog(plugin ? CExportDialog::kPlugin : CExportDialog::kApplication);
    if (!dialog)
        return;

    CSynth* engine = GetTopLevel();
    dialog->m_strName = engine && engine->m_pLastExportedModule == this ? engine->m_lastExportName : m_caption;
    if (plugin && HasInstrumentPins())
        dialog->m_nKind = 1;
    if (auto* info = dynamic_cast<CVstPluginInfoFace*>(FindComponentByType(TypeId::VstPluginInfo))) {
        if (plugin && info->HasTypeInput())
            dialog->m_nKind = info->IsEffectType() ? 0 : 1;
        Propose(dialog->m_strName, info->GetPluginName());
        Propose(dialog->m_strVendor, info->GetVendorName());
        Propose(dialog->m_strVersion, info->GetVersionNumber());
        Propose(dialog->m_strFolder, info->GetTargetFolder());
        if (plugin)
            Propose(dialog->m_strPluginId, info->GetFourCharId());
    }
    if (dialog->DoModal() != IDOK)
        return;

    if (engine) {
        engine->m_pLastExportedModule = this;
        engine->m_lastExportName = dialog->m_strName;
    }
    CUtcTime now = {};
    GetUtcTime(&now);
    const float zoom = ExportZoom();

    if (plugin) {
        CPresetManagerBase* manager = GetPresetManager();
        ar << short(manager ? manager->GetProgramCount() : 0);
        ar << short(manager ? manager->CountParameters() : 0);
        ar << dialog->m_strPluginId << BYTE(dialog->m_nKind == 1 ? 1 : 0) << zoom;
        ar << dialog->m_strName << dialog->m_strVendor;
        ar << int(Atoi(dialog->m_strVersion.c_str())) << BYTE(0);
    } else {
        int width = 0, height = 0;
        if (CModulePanel* panel = ShownPanel()) {
            float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
            panel->GetViewArea(x, y, w, h);
            width = TruncateToInt(double(w) * zoom);
            height = TruncateToInt(double(h) * zoom);
        }
        ar << width << height << zoom << dialog->m_strName << dialog->m_strVendor << int(1) << BYTE(0);
    }
    ar << short(now.wDay) << short(now.wMonth) << short(now.wYear);
    BitmapStoreOf(engine).Save(ar);
    {
        CExportFlag exporting(engine);
        SaveBin(ar);
    }
    name = dialog->m_strName;
}

void CInstModule::ExportPlugin()
{
    Export(true);
}

void CInstModule::ExportExe()
{
    Export(false);
}

void CInstModule::Export(bool plugin)
{
    const CAppSettings& settings = GetAppSettings();
    CMemFile file;
    CString name;
    if (settings.m_fileCompression) {
        CModuleStream stream(&file, false, true);
        WriteExportStream(plugin, name, stream.GetArchive());
        stream.Close();
    } else {
        CArchive ar(&file, CArchive::store);
        WriteExportStream(plugin, name, ar);
        ar.Close();
    }
    if (name.IsEmpty())
        return;

    // The dialog stored the folder the user chose in the settings.
    const CString folder = plugin ? settings.m_pluginsFolder : settings.m_exeFolder;
    CreateFolderPath(folder);
    file.SeekToBegin();
    std::unique_ptr<CModuleArchiveWriter> writer(new CModuleArchiveWriter);
    writer->Reset();
    writer->AddEntry(&file, plugin ? kPluginEntryName : kModuleEntryName);
    const CString target = folder + "\\" + name + (plugin ? ".dll" : ".exe");
    const CString templatePath = ReadInstallFolder() + (plugin ? "\\vst.dll" : "\\exe.dll");
    ReportExportResult(writer->ExportWithArchive(templatePath, target), plugin, name, target);
}

void ReportExportResult(int result, bool plugin, const CString& name, const CString& target)
{
    switch (result) {
    case ARCHIVE_NOTHING_TO_DO:
        ShowMessageBox("Nothing to do");
        break;
    case ARCHIVE_COPY_FAILED:
        if (plugin)
            ShowMessageBox(FormatString("Zarvotune can't overwrite the %s plug-in file because\nit is being used "
                                        "by another application.\n\n",
                                        name.c_str()) +
                               "If you have the plug-in open in your VST host then\neither close the plug-in or "
                               "exit the host application\nand try again",
                           MB_ICONEXCLAMATION);
        else
            ShowMessageBox(FormatString("Zarvotune can't overwrite the %s exe file because\nit is being used by "
                                        "another application.\n\n",
                                        name.c_str()) +
                               "If you have the executable open then\nplease close the it and try again",
                           MB_ICONEXCLAMATION);
        break;
    case ARCHIVE_TARGET_FAILED:
        // A failed export must not look like a finished one.
        ShowMessageBox(FormatString("Zarvotune can't write the exported file\n%s", NativePath(target).c_str()),
                       MB_ICONERROR);
        break;
    default:
        break;
    }
}
