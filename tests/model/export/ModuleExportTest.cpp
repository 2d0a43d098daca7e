// The export streams against a Python struct encoder, the proposals the export dialog gets,
// cancelling, and exported files read back with Python (the archive directory parsed from the
// end of the file, the entry unscrambled and opened with zipfile) and with the document's own
// reading order; the messages of the archive writer's results.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/faces/PresetManagerBase.h"
#include "components/stream/plugins/InstVstPluginInfo.h"
#include "model/export/ExportDialog.h"
#include "model/module/ModulePins.h"
#include "model/factory/TypeIds.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "engine/AppSettings.h"
#include "engine/BitmapStore.h"
#include "engine/ModuleArchive.h"
#include "tests/model/module/ModuleRecordSupport.h"
#include "tests/model/module/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// What the stand-in dialog answers and what it was proposed.
struct SDialogScript {
    int answer = IDOK;
    // The user's entries: a non-empty one replaces the proposal on OK.
    CString name, folder, pluginId, vendor, version;
    int kind = -1;  // -1: the proposal stays

    int runs = 0;
    CExportDialog::EKind shownKind = CExportDialog::kPlugin;
    CString proposedName, proposedFolder, proposedPluginId, proposedVendor, proposedVersion;
    int proposedKind = -1;
};
SDialogScript g_script;

// The export dialog as the module sees it; on OK it stores the folder in the settings, as the
// application's dialogs do.
class CDialogDouble : public CExportDialog {
public:
    explicit CDialogDouble(EKind kind) : m_kind(kind)
    {
        m_strFolder = kind == kPlugin ? GetAppSettings().m_pluginsFolder : GetAppSettings().m_exeFolder;
    }
    int DoModal() override
    {
        SDialogScript& s = g_script;
        ++s.runs;
        s.shownKind = m_kind;
        s.proposedName = m_strName;
        s.proposedFolder = m_strFolder;
        s.proposedPluginId = m_strPluginId;
        s.proposedVendor = m_strVendor;
        s.proposedVersion = m_strVersion;
        s.proposedKind = m_nKind;
        if (s.answer != IDOK)
            return s.answer;
        auto take = [](CString& field, const CString& typed) {
            if (!typed.IsEmpty())
                field = typed;
        };
        take(m_strName, s.name);
        take(m_strFolder, s.folder);
        take(m_strPluginId, s.pluginId);
        take(m_strVendor, s.vendor);
        take(m_strVersion, s.version);
        if (s.kind >= 0)
            m_nKind = s.kind;
        (m_kind == kPlugin ? GetAppSettings().m_pluginsFolder : GetAppSettings().m_exeFolder) = m_strFolder;
        return IDOK;
    }

    static std::unique_ptr<CExportDialog> Make(EKind kind) { return std::make_unique<CDialogDouble>(kind); }

private:
    EKind m_kind;
};

// A Preset Manager with a program and parameter count of the test's choosing.
class CPresetCounts : public CPresetManagerBase {
public:
    CPresetCounts(CSynth* engine, CInstCustom* parent, int programs, int parameters)
        : CPresetManagerBase(engine, parent, GetSymbol(TypeId::PresetManager), 0, 0), m_parameters(parameters)
    {
        m_nPrograms = programs;
    }
    int CountParameters() override { return m_parameters; }
    int m_parameters;
};

// Reads an exported file: the archive's directory from the end of the file, the entries'
// names, offsets and sizes, and the first entry's bytes (unscrambled and unzipped when asked)
// into argv[3]. Prints "count name offset size", then "zip <names>" when unzipped.
const char* kPythonReadExport = R"(
import io, struct, sys, zipfile
data = open(sys.argv[1], 'rb').read()
assert data[-4:] == b'QRVZ'
count, = struct.unpack_from('<i', data, len(data) - 8)
pos = len(data) - 8
entries = []
for k in range(count):
    pos -= 4; n, = struct.unpack_from('<i', data, pos)
    pos -= n; name = data[pos:pos + n].decode('latin-1')
    pos -= 4; size, = struct.unpack_from('<i', data, pos)
    pos -= 4; offset, = struct.unpack_from('<i', data, pos)
    entries.insert(0, (name, offset, size))
name, offset, size = entries[0]
print(count, name, offset, size)
entry = data[offset:offset + size]
if sys.argv[2] == 'zip':
    KEY = [0x16 & 7, 0x37 & 7, 0x39 & 7, 0x44 & 7]
    entry = bytes(((b >> KEY[i % 4]) | (b << (8 - KEY[i % 4]))) & 0xFF for i, b in enumerate(entry))
    z = zipfile.ZipFile(io.BytesIO(entry))
    print('zip', ' '.join(z.namelist()))
    entry = z.read(z.namelist()[0])
open(sys.argv[3], 'wb').write(entry)
)";

class ModuleExportTest : public ModulePinFixture {
protected:
    ModuleExportTest()
        : m_previousMaker(SetExportDialogMaker(CDialogDouble::Make)),
          m_settings(GetAppSettings()),
          intSymbol(MakeSymbol(960, {}, {{CT_INT, 4, 1}})),
          textSymbol(MakeSymbol(961, {}, {{CT_STRING, 4, 1}})),
          m_probe(TypeId::FloatAdd, MakePlain<CProbe>)
    {
        g_script = SDialogScript();
        top->SetZoom(2.0f);
        sub->SetCaption("Synth");
    }
    ~ModuleExportTest() override
    {
        SetExportDialogMaker(m_previousMaker);
        CAppSettings& settings = GetAppSettings();
        settings.m_fileCompression = m_settings.m_fileCompression;
        settings.m_exeFolder = m_settings.m_exeFolder;
        settings.m_pluginsFolder = m_settings.m_pluginsFolder;
    }

    // The stream a Write...Stream call produces, and the name it answers.
    std::vector<BYTE> Write(bool plugin, CString& name)
    {
        return Store([&](CArchive& ar) {
            if (plugin)
                sub->WritePluginStream(name, ar);
            else
                sub->WriteExeStream(name, ar);
        });
    }
    // What follows the date in both streams: the bitmap store and the record written in
    // export mode.
    std::vector<BYTE> Tail()
    {
        std::vector<BYTE> tail = Store([&](CArchive& ar) { BitmapStoreOf(&engine).Save(ar); });
        engine.m_exporting = 1;
        std::vector<BYTE> record = Store([&](CArchive& ar) { sub->SaveBin(ar); });
        engine.m_exporting = 0;
        tail.insert(tail.end(), record.begin(), record.end());
        return tail;
    }
    static std::string Date()
    {
        CUtcTime now = {};
        GetUtcTime(&now);
        return "P('<hhh', " + std::to_string(now.wDay) + ", " + std::to_string(now.wMonth) + ", " +
               std::to_string(now.wYear) + ")";
    }
    std::vector<BYTE> Expected(const std::string& header)
    {
        auto encoded = EncodeRecords({header + " + " + Date()});
        std::vector<BYTE> bytes = encoded.at(0);
        std::vector<BYTE> tail = Tail();
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    }
    template <class C>
    C* Source(CInstModule* m, const CSymbol* symbol)
    {
        return Place<C>(m, symbol);
    }

    ExportDialogMaker m_previousMaker;
    CAppSettings m_settings;
    std::unique_ptr<CSymbol> intSymbol;
    std::unique_ptr<CSymbol> textSymbol;
    CMakerOverride m_probe;
};

TEST_F(ModuleExportTest, ThePluginStreamCarriesTheDialogsAnswersAndThePresetCounts)
{
    // One Midi input and two Mono outputs: an instrument is proposed.
    AddIn(TypeId::MidiInPin, 0, 2);
    AddOut(TypeId::MonoOutPin, 8, 2);
    AddOut(TypeId::MonoOutPin, 8, 4);
    sub->ArrangeConnectors();
    ASSERT_TRUE(sub->HasInstrumentPins());
    CInstModule* holder = static_cast<CInstModule*>(sub->CreateInst(&engine, sub, TypeId::Module, 0, 0));
    sub->GetSchematic()->AddComponent(holder);
    // The counts come from the manager found in a sub-module; they are not remembered.
    auto* manager = new CPresetCounts(&engine, holder, 5, 3);
    holder->GetSchematic()->AddComponent(manager);

    struct Case {
        const char* version;
        int written;
    };
    const Case cases[] = {{"12b", 12}, {"beta", 0}, {"7", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        g_script.version = c.version;
        g_script.pluginId = "AbCd";
        g_script.vendor = "Pelliqor";
        CString name;
        std::vector<BYTE> stream = Write(true, name);
        EXPECT_EQ(g_script.shownKind, CExportDialog::kPlugin);
        EXPECT_EQ(g_script.proposedName, "Synth");
        EXPECT_EQ(g_script.proposedKind, 1);
        EXPECT_EQ(name, "Synth");
        EXPECT_EQ(engine.m_pLastExportedModule, sub);
        EXPECT_EQ(engine.m_lastExportName, "Synth");
        EXPECT_EQ(engine.m_exporting, 0);
        const std::vector<BYTE> expected =
            Expected("P('<hh', 5, 3) + cstr(b'AbCd') + P('<Bf', 1, 2.0) + cstr(b'Synth') + cstr(b'Pelliqor') + "
                     "P('<iB', " + std::to_string(c.written) + ", 0)");
        EXPECT_EQ(zvtest::Hex(stream), zvtest::Hex(expected));
    }
    EXPECT_EQ(sub->GetOwnPresetManager(), nullptr);

    // Without a Preset Manager anywhere in the tree: 0 programs and 0 parameters; an effect
    // chosen in the dialog writes 0.
    sub->GetSchematic()->RemoveComponent(holder);
    delete holder;
    g_script.kind = 0;
    CString name;
    std::vector<BYTE> stream = Write(true, name);
    EXPECT_EQ(zvtest::Hex(stream),
              zvtest::Hex(Expected("P('<hh', 0, 0) + cstr(b'AbCd') + P('<Bf', 0, 2.0) + cstr(b'Synth') + "
                                   "cstr(b'Pelliqor') + P('<iB', 7, 0)")));
}

TEST_F(ModuleExportTest, ThePluginStreamCountsTheHostParametersOfTheManagersMembers)
{
    // "VST Parameter", "VST Parameter Array" of 4 and "VST Parameter" linked in that order:
    // six host parameters.
    auto make = [&](int typeId) {
        CInstCustom* c = sub->CreateInst(&engine, sub, typeId, 0, 0);
        sub->GetSchematic()->AddComponent(c);
        return c;
    };
    CInstCustom* manager = make(TypeId::PresetManager);
    std::vector<CInstCustom*> members{make(TypeId::VstParameter), make(TypeId::VstParameterArray),
                                      make(TypeId::VstParameter)};
    const std::vector<BYTE> fourParameters = Store([](CArchive& ar) {
        ar << 1 << 4;
        for (int k = 0; k < 8; ++k)
            ar << 0.5f;
        ar << BYTE(0);
    });
    Load(fourParameters, [&](CArchive& ar) { members[1]->LoadBinData(ar, GetFileVersion()); });
    for (CInstCustom* member : members) {
        CLink* link = new CLink(sub);
        link->SetStartConnector(manager->GetOutput(0));
        link->SetEndConnector(member->GetInput(0));
        sub->GetSchematic()->AddLink(link);
    }
    CString name;
    const std::vector<BYTE> stream = Write(true, name);
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(zvtest::Hex(std::vector<BYTE>(stream.begin(), stream.begin() + 4)), "01 00 06 00");
}

TEST_F(ModuleExportTest, VstPluginInfoSuppliesTheProposals)
{
    AddIn(TypeId::MidiInPin, 0, 2);
    AddOut(TypeId::MonoOutPin, 8, 2);
    AddOut(TypeId::MonoOutPin, 8, 4);
    auto* info = static_cast<CInstVstPluginInfo*>(sub->CreateInst(&engine, sub, TypeId::VstPluginInfo, 10, 10));
    ASSERT_NE(info, nullptr);
    sub->GetSchematic()->AddComponent(info);
    EXPECT_EQ(info->GetName(), "VST Plugin Info");

    // Nothing linked: no proposal changes, the instrument stays.
    CString name;
    Write(true, name);
    EXPECT_EQ(g_script.proposedName, "Synth");
    EXPECT_EQ(g_script.proposedKind, 1);
    EXPECT_EQ(g_script.proposedVersion, "");

    auto* type = Source<CValueSource>(sub, intSymbol.get());
    auto* version = Source<CValueSource>(sub, intSymbol.get());
    auto* pluginName = Source<CValueSource>(sub, textSymbol.get());
    auto* folder = Source<CValueSource>(sub, textSymbol.get());
    auto* id = Source<CValueSource>(sub, textSymbol.get());
    type->m_int = 0;  // effect
    version->m_int = 42;
    pluginName->m_string = "Info Name";
    folder->m_string = "/plugins/here";
    id->m_string = "WXYZ";
    Wire(sub, type, 0, info, 0);
    Wire(sub, pluginName, 0, info, 1);
    Wire(sub, version, 0, info, 3);
    Wire(sub, folder, 0, info, 4);
    Wire(sub, id, 0, info, 5);

    Write(true, name);
    EXPECT_EQ(g_script.proposedKind, 0);
    EXPECT_EQ(g_script.proposedName, "Info Name");
    EXPECT_EQ(g_script.proposedVersion, "42");
    EXPECT_EQ(g_script.proposedFolder, "/plugins/here");
    EXPECT_EQ(g_script.proposedPluginId, "WXYZ");
    EXPECT_EQ(g_script.proposedVendor, "");  // not linked: the dialog's own stays
    EXPECT_EQ(name, "Info Name");

    // The application export takes name, vendor, version and folder, not the id.
    Write(false, name);
    EXPECT_EQ(g_script.shownKind, CExportDialog::kApplication);
    EXPECT_EQ(g_script.proposedName, "Info Name");
    EXPECT_EQ(g_script.proposedFolder, "/plugins/here");
    EXPECT_EQ(g_script.proposedPluginId, "");

    // Linked as instrument.
    type->m_int = 1;
    Write(true, name);
    EXPECT_EQ(g_script.proposedKind, 1);
}

TEST_F(ModuleExportTest, TheApplicationStreamRecordsTheWindowSizeOfThePanel)
{
    CString name;
    g_script.vendor = "V";
    // No panel: 0 by 0 (the player then opens 200 by 100).
    std::vector<BYTE> stream = Write(false, name);
    EXPECT_EQ(zvtest::Hex(stream),
              zvtest::Hex(Expected("P('<iif', 0, 0, 2.0) + cstr(b'Synth') + cstr(b'V') + P('<iB', 1, 0)")));

    // The panel's view times the parent's zoom, truncated.
    CPanelDouble* panel = Place<CPanelDouble>(sub, GetSymbol(TypeId::ModuleGui));
    panel->SetViewArea(1.0f, 1.0f, 12.5f, 7.25f, false);
    top->SetZoom(3.0f);
    g_script.name = "Player";
    stream = Write(false, name);
    EXPECT_EQ(name, "Player");
    EXPECT_EQ(zvtest::Hex(stream),
              zvtest::Hex(Expected("P('<iif', 37, 21, 3.0) + cstr(b'Player') + cstr(b'V') + P('<iB', 1, 0)")));

    // The next export of the same module proposes the name chosen last time.
    g_script.name = "";
    Write(false, name);
    EXPECT_EQ(g_script.proposedName, "Player");
    EXPECT_EQ(name, "Player");
}

TEST_F(ModuleExportTest, CancellingWritesNothing)
{
    g_script.answer = IDCANCEL;
    for (bool plugin : {true, false}) {
        SCOPED_TRACE(plugin);
        CString name = "stale";
        EXPECT_TRUE(Write(plugin, name).empty());
        EXPECT_EQ(name, "");
        EXPECT_EQ(g_script.runs, plugin ? 1 : 2);
    }
    EXPECT_EQ(engine.m_pLastExportedModule, nullptr);

    // Without a dialog nothing can be asked: the same as cancelling.
    SetExportDialogMaker(nullptr);
    CString name = "stale";
    EXPECT_TRUE(Write(false, name).empty());
    EXPECT_EQ(name, "");
}

TEST_F(ModuleExportTest, AnExportedStreamReadsBackInTheDocumentsOrder)
{
    // A sub-module left out of exports, linked to a component beside it.
    CInstModule* excluded = static_cast<CInstModule*>(sub->CreateInst(&engine, sub, TypeId::Module, 2, 2));
    sub->GetSchematic()->AddComponent(excluded);
    AddOut(TypeId::FloatOutPin, 0, 0, excluded);
    excluded->ArrangeConnectors();
    excluded->SetModuleFlags(CInstModule::kFlagExcludeFromExport);
    CProbe* probe = static_cast<CProbe*>(sub->CreateInst(&engine, sub, TypeId::FloatAdd, 8, 8));
    sub->GetSchematic()->AddComponent(probe);
    Wire(sub, excluded, 0, probe, 0);

    CString name;
    std::vector<BYTE> stream = Write(false, name);
    CMemFile file(stream.data(), UINT(stream.size()));
    CArchive ar(&file, CArchive::load);
    int width = 0, height = 0, one = 0;
    float zoom = 0.0f;
    CString appName, vendor;
    BYTE reserved = 0;
    short day = 0, month = 0, year = 0, typeId = 0;
    ar >> width >> height >> zoom >> appName >> vendor >> one >> reserved >> day >> month >> year;
    CBitmapStore store;
    store.Load(ar);
    ar >> typeId;
    CInstModule read(&engine, nullptr, nullptr, 10, 10);
    read.LoadBin(ar, GetFileVersion());
    EXPECT_EQ(ar.BytesLeft(), 0);
    EXPECT_EQ(appName, "Synth");
    EXPECT_EQ(one, 1);
    EXPECT_EQ(typeId, 1);
    // The excluded module left an empty slot, which reads as nothing, and its link is gone.
    ASSERT_EQ(read.GetSchematic()->GetComponentCount(), 1);
    EXPECT_EQ(read.GetSchematic()->GetComponent(0)->GetTypeId(), TypeId::FloatAdd);
    EXPECT_EQ(read.GetSchematic()->GetLinkCount(), 0);
    // Outside the export both are written.
    EXPECT_EQ(sub->GetSchematic()->GetLinkCount(), 1);
}

class ModuleExportFileTest : public ModuleExportTest {
protected:
    ModuleExportFileTest()
    {
        m_install = std::string(ReadInstallFolder().c_str());
        std::filesystem::create_directories(m_install);
        m_template = {'E', 'L', 'F', 0, 1, 2, 3, 0xFF};
        zvtest::WriteAll(m_install + "/exe.dll", m_template);
        zvtest::WriteAll(m_install + "/vst.dll", {'V', 'S', 'T'});
        g_script.folder = CString((m_out.Path() + "/new/folder").c_str());
        g_script.name = "Player";
        // Long enough that the zip archive is smaller than the stream.
        sub->SetCaption(CString(std::string(3000, 'x').c_str()));
    }

    std::string Target(const char* file) const { return m_out.Path() + "/new/folder/" + file; }

    zvtest::TempDir m_out;
    zvtest::TempDir m_work;
    std::string m_install;
    std::vector<BYTE> m_template;
};

TEST_F(ModuleExportFileTest, AnExportedApplicationIsTheTemplateWithTheStreamAppended)
{
    GetAppSettings().m_fileCompression = false;
    sub->ExportExe();
    const std::vector<BYTE> exported = zvtest::ReadAll(Target("Player.exe"));
    ASSERT_GT(exported.size(), m_template.size());
    EXPECT_TRUE(std::equal(m_template.begin(), m_template.end(), exported.begin()));
    const std::string plainEntry = m_work.File("plain");
    const std::string listing =
        zvtest::RunPython(kPythonReadExport, {Target("Player.exe"), "plain", plainEntry});
    CString name;
    const std::vector<BYTE> stream = Write(false, name);
    EXPECT_EQ(listing, "1 mod.zve 8 " + std::to_string(stream.size()) + "\n");
    EXPECT_EQ(zvtest::ReadAll(plainEntry), stream);

    // With "File Compression": the entry unscrambles to a zip archive whose one entry is the
    // same stream.
    GetAppSettings().m_fileCompression = true;
    sub->ExportExe();
    const std::string zippedEntry = m_work.File("zipped");
    const std::string zipped = zvtest::RunPython(kPythonReadExport, {Target("Player.exe"), "zip", zippedEntry});
    EXPECT_EQ(zipped.substr(0, 10), "1 mod.zve ");
    EXPECT_NE(zipped.find("\nzip schematic.pqm\n"), std::string::npos) << zipped;
    EXPECT_EQ(zvtest::ReadAll(zippedEntry), stream);

    // The plug-in export: "mod.vst" after the plug-in template.
    sub->ExportPlugin();
    const std::string plugin = zvtest::RunPython(kPythonReadExport, {Target("Player.dll"), "plain", plainEntry});
    EXPECT_EQ(plugin.substr(0, 10), "1 mod.vst ");
}

TEST_F(ModuleExportFileTest, ACancelledExportWritesNoFile)
{
    g_script.answer = IDCANCEL;
    sub->ExportExe();
    sub->ExportPlugin();
    EXPECT_FALSE(std::filesystem::exists(m_out.Path() + "/new"));
}

TEST_F(ModuleExportFileTest, ATargetInUseIsReported)
{
    std::filesystem::create_directories(Target("Player.exe"));  // cannot be overwritten
    CMessageRecorder messages;
    sub->ExportExe();
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0],
              "Zarvotune can't overwrite the Player exe file because\nit is being used by another "
              "application.\n\nIf you have the executable open then\nplease close the it and try again");
}

TEST(ModuleExportResult, EachResultHasItsMessage)
{
    struct Case {
        int result;
        bool plugin;
        const char* text;  // null: nothing shown
    };
    const Case cases[] = {
        {ARCHIVE_OK, true, nullptr},
        {ARCHIVE_OK, false, nullptr},
        {ARCHIVE_NOTHING_TO_DO, false, "Nothing to do"},
        {ARCHIVE_COPY_FAILED, true,
         "Zarvotune can't overwrite the Synth plug-in file because\nit is being used by another application.\n\n"
         "If you have the plug-in open in your VST host then\neither close the plug-in or exit the host "
         "application\nand try again"},
        {ARCHIVE_COPY_FAILED, false,
         "Zarvotune can't overwrite the Synth exe file because\nit is being used by another application.\n\n"
         "If you have the executable open then\nplease close the it and try again"},
        {ARCHIVE_TARGET_FAILED, true, "Zarvotune can't write the exported file\n/out/Synth.dll"},
        {ARCHIVE_OPEN_FAILED, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + (c.plugin ? " plug-in" : " application"));
        CMessageRecorder messages;
        ReportExportResult(c.result, c.plugin, "Synth", c.plugin ? "/out\\Synth.dll" : "/out\\Synth.exe");
        if (!c.text) {
            EXPECT_EQ(messages.Count(), 0);
            continue;
        }
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(messages.Texts()[0], c.text);
    }
}

}  // namespace
