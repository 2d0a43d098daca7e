// The settings record over a hand-written settings file, the registry reader's refusals,
// the install folder and folder creation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "engine/AppSettings.h"
#include "tests/support/TestSupport.h"

namespace {

// Points the settings store, the data folder and the home folder into a fresh folder.
class SettingsRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_dir.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", m_dir.File("data").c_str(), 1);
        setenv("HOME", m_dir.File("home").c_str(), 1);
    }
    // Writes the user's settings file: a header line for the settings key, then the lines.
    void WriteSettings(const std::string& lines, const char* key = "HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune")
    {
        std::system(("mkdir -p " + m_dir.File("config/zarvotune")).c_str());
        std::ofstream(m_dir.File("config/zarvotune/settings.reg"), std::ios::binary)
            << "Windows Registry Editor Version 5.00\n\n[" << key << "]\n" << lines;
    }
    zvtest::TempDir m_dir;
};

// "hex:" text of a double's 8 little-endian bytes.
std::string HexDouble(double v)
{
    const BYTE* b = reinterpret_cast<const BYTE*>(&v);
    std::string out = "hex:";
    char part[4];
    for (int i = 0; i < 8; i++) {
        std::snprintf(part, sizeof part, i ? ",%02x" : "%02x", b[i]);
        out += part;
    }
    return out;
}

}  // namespace

TEST_F(SettingsRecordTest, WithoutSettingsEveryDefaultHolds)
{
    CMessageRecorder messages;
    CAppSettings s;
    EXPECT_FALSE(s.m_windowPlacementValid);
    EXPECT_EQ(s.m_toolboxWidth, 285);
    EXPECT_EQ(s.m_toolboxPrevWidth, -1);
    EXPECT_EQ(s.m_navigatorWidth, 170);
    EXPECT_EQ(s.m_navigatorPrevWidth, -1);
    EXPECT_TRUE(s.m_orderByGroup && s.m_showModules && s.m_showPrimitives && s.m_advancedMode);
    EXPECT_TRUE(s.m_dragSelectEnclose);
    EXPECT_FALSE(s.m_rightClickOutOfModule || s.m_enableAutoRecovery);
    EXPECT_EQ(s.m_recoverySaveFrequency, 5);
    EXPECT_TRUE(s.m_enableAutoLink && s.m_autoComplete);
    EXPECT_EQ(s.m_completeDelay, 350);
    EXPECT_EQ(s.m_defaultZoom, 8.0f);
    EXPECT_EQ(s.m_autoLinkProximity, 8);
    EXPECT_EQ(s.m_pluginsFolder, CString(m_dir.File("home/.vst").c_str()));
    EXPECT_EQ(s.m_outputDevice, 0);
    EXPECT_EQ(s.m_linkCurvature, 0.5f);
    EXPECT_EQ(s.m_navigatorUpdates, 2);
    EXPECT_FALSE(s.m_showBetaComponents);
    EXPECT_TRUE(s.m_showMeasurementsInPixels);
    EXPECT_EQ(s.m_lastPluginName, "");
    EXPECT_EQ(s.m_lastPluginsId, "");
    EXPECT_EQ(s.m_startupOption, 0);
    EXPECT_EQ(s.m_pgupOutOfModule, 0);
    EXPECT_EQ(s.m_pcKeyboardMidiChannel, 1);
    EXPECT_EQ(s.m_mruListSize, 4);
    EXPECT_FALSE(s.m_compileAsYouType);
    EXPECT_TRUE(s.m_animateModules && s.m_autoCloseProperties);
    EXPECT_EQ(s.m_moduleAnimationSpeed, 3);
    EXPECT_FALSE(s.m_linksOnTop);
    EXPECT_EQ(s.m_lastVendorName, "Zarvotune");
    EXPECT_EQ(s.m_lastPluginVersion, 1);
    EXPECT_TRUE(s.m_fileCompression);
    EXPECT_FALSE(s.m_memoryOverSpeed || s.m_showModuleStatistics);
    // The executables folder lies in the install folder, which has its machine default.
    EXPECT_EQ(s.m_exeFolder, CString(m_dir.File("data/zarvotune/Executables").c_str()));
    EXPECT_EQ(s.m_lastExeName, "");
    EXPECT_EQ(s.m_lastExeVersion, 1);
    EXPECT_EQ(messages.Count(), 0);

    // The same record when the key exists but holds nothing, or when only another key has values.
    WriteSettings("");
    EXPECT_EQ(CAppSettings().m_defaultZoom, 8.0f);
    WriteSettings("\"Default Zoom\"=" + HexDouble(3.0) + "\n", "HKEY_LOCAL_MACHINE\\Software\\Pelliqor\\Zarvotune");
    EXPECT_EQ(CAppSettings().m_defaultZoom, 8.0f);
}

TEST_F(SettingsRecordTest, HandWrittenFileIsReadBackExactly)
{
    const std::string long254(254, 'x');
    WriteSettings(
        "\"Window Position\"=hex:2c,00,00,00,02,00,00,00,03,00,00,00,ff,ff,ff,ff,fe,ff,ff,ff,\\\n"
        "  00,01,00,00,01,01,00,00,0a,00,00,00,14,00,00,00,20,03,00,00,58,02,00,00\n"
        "\"Toolbox Width\"=dword:00000140\n"
        "\"Toolbox Prev Width\"=dword:fffffff9\n"
        "\"Navigator Width\"=dword:00000064\n"
        "\"Navigator Prev Width\"=dword:00000000\n"
        "\"Order by Group\"=dword:00000000\n"
        "\"Show Modules\"=dword:00000000\n"
        "\"Show Primitives\"=dword:00000000\n"
        "\"Advanced Mode\"=dword:00000000\n"
        "\"Drag Select Enclose\"=dword:00000000\n"
        "\"Right-click Out of Module\"=dword:00000002\n"
        "\"Enable Auto Recovery\"=dword:00000001\n"
        "\"Recovery Save Frequency\"=dword:0000000f\n"
        "\"Enable Auto Link\"=dword:00000000\n"
        "\"Auto Complete\"=dword:00000000\n"
        "\"Complete Delay\"=dword:000001f4\n"
        "\"Default Zoom\"=" + HexDouble(2.0) + "\n"
        "\"Auto Link Proximity\"=dword:0000000c\n"
        "\"Plugins Folder\"=\"/opt/vst caf\xC3\xA9\"\n"
        "\"Output Device\"=dword:00000003\n"
        "\"Link Curvature\"=" + HexDouble(0.25) + "\n"
        "\"Navigator Updates\"=dword:00000007\n"
        "\"Show Beta Components\"=dword:00000001\n"
        "\"Show Measurements in Pixels\"=dword:00000000\n"
        "\"Last Plugin Name\"=\"Echo \\\"2\\\"\"\n"
        "\"Last Plugins ID\"=\"ZvEc\"\n"
        "\"Startup Option\"=dword:00000002\n"
        "\"Pgup Out of Module\"=dword:00000001\n"
        "\"PC Kekbd MIDI Channel\"=dword:0005000a\n"
        "\"MRU List Size\"=dword:00000008\n"
        "\"Compile as you type\"=dword:00000001\n"
        "\"Animate modules\"=dword:00000000\n"
        "\"Auto close properties\"=dword:00000000\n"
        "\"Module animation speed\"=dword:00000009\n"
        "\"Links on top\"=dword:00000001\n"
        "\"Last Vendor Name\"=\"Pelliqor Audio\"\n"
        "\"Last Plugin Version\"=dword:0000002a\n"
        "\"File Compression\"=dword:00000000\n"
        "\"Memory over speed\"=dword:00000001\n"
        "\"Show Module Statistics\"=dword:00000001\n"
        "\"Exe Folder\"=expand:\"$HOME/exe\"\n"
        "\"Last Exe Name\"=\"" + long254 + "\"\n"
        "\"Last Exe Version\"=dword:80000000\n");
    CAppSettings s;
    ASSERT_TRUE(s.m_windowPlacementValid);
    const CWindowPlacement& w = s.m_windowPlacement;
    EXPECT_EQ(w.length, 44);
    EXPECT_EQ(w.flags, 2);
    EXPECT_EQ(w.showCmd, 3);
    EXPECT_EQ(w.minX, -1);
    EXPECT_EQ(w.minY, -2);
    EXPECT_EQ(w.maxX, 256);
    EXPECT_EQ(w.maxY, 257);
    EXPECT_EQ(w.left, 10);
    EXPECT_EQ(w.top, 20);
    EXPECT_EQ(w.right, 800);
    EXPECT_EQ(w.bottom, 600);
    EXPECT_EQ(s.m_toolboxWidth, 320);
    EXPECT_EQ(s.m_toolboxPrevWidth, -7);
    EXPECT_EQ(s.m_navigatorWidth, 100);
    EXPECT_EQ(s.m_navigatorPrevWidth, 0);
    EXPECT_FALSE(s.m_orderByGroup || s.m_showModules || s.m_showPrimitives || s.m_advancedMode);
    EXPECT_FALSE(s.m_dragSelectEnclose);
    EXPECT_TRUE(s.m_rightClickOutOfModule);  // any non-zero number is true
    EXPECT_TRUE(s.m_enableAutoRecovery);
    EXPECT_EQ(s.m_recoverySaveFrequency, 15);
    EXPECT_FALSE(s.m_enableAutoLink || s.m_autoComplete);
    EXPECT_EQ(s.m_completeDelay, 500);
    EXPECT_EQ(s.m_defaultZoom, 2.0f);
    EXPECT_EQ(s.m_autoLinkProximity, 12);
    EXPECT_EQ(s.m_pluginsFolder, "/opt/vst caf\xE9");  // UTF-8 in the file, 8-bit inside
    EXPECT_EQ(s.m_outputDevice, 3);
    EXPECT_EQ(s.m_linkCurvature, 0.25f);
    EXPECT_EQ(s.m_navigatorUpdates, 7);
    EXPECT_TRUE(s.m_showBetaComponents);
    EXPECT_FALSE(s.m_showMeasurementsInPixels);
    EXPECT_EQ(s.m_lastPluginName, "Echo \"2\"");
    EXPECT_EQ(s.m_lastPluginsId, "ZvEc");
    EXPECT_EQ(s.m_startupOption, 2);
    EXPECT_EQ(s.m_pgupOutOfModule, 1);
    EXPECT_EQ(s.m_pcKeyboardMidiChannel, 10);  // the low 16 bits
    EXPECT_EQ(s.m_mruListSize, 8);
    EXPECT_TRUE(s.m_compileAsYouType);
    EXPECT_FALSE(s.m_animateModules || s.m_autoCloseProperties);
    EXPECT_EQ(s.m_moduleAnimationSpeed, 9);
    EXPECT_TRUE(s.m_linksOnTop);
    EXPECT_EQ(s.m_lastVendorName, "Pelliqor Audio");
    EXPECT_EQ(s.m_lastPluginVersion, 42);
    EXPECT_FALSE(s.m_fileCompression);
    EXPECT_TRUE(s.m_memoryOverSpeed && s.m_showModuleStatistics);
    EXPECT_EQ(s.m_exeFolder, "$HOME/exe");  // a string with references is taken as stored
    EXPECT_EQ(s.m_lastExeName, CString(long254.c_str()));
    EXPECT_EQ(s.m_lastExeVersion, int(0x80000000u));
}

// A value the record does not take (of another type or size, a real that is no finite
// number, an "Output Device" of no known choice) keeps its default, and is named in the
// settings box with its file and what the record keeps.
TEST_F(SettingsRecordTest, ValueOfWrongTypeOrSizeKeepsItsDefault)
{
    const std::string long255(255, 'y'), long300(300, 'z');
    std::string hex300 = "hex:41";
    for (int i = 1; i < 300; ++i)
        hex300 += ",41";
    struct Case {
        std::string line;
        const char* what;
        std::vector<std::string> said;   // in the one message, besides the value's name and file
    } cases[] = {
        {"\"Default Zoom\"=dword:00000002", "a real stored as a DWORD", {"is a DWORD", "a real", "keeps 8, its default"}},
        {"\"Default Zoom\"=hex:00,00,00,40", "a real of 4 bytes", {"is 4 bytes of binary data", "keeps 8"}},
        {"\"Default Zoom\"=hex:00,00,00,00,00,00,00,00,00", "a real of 9 bytes", {"is 9 bytes", "keeps 8"}},
        {"\"Default Zoom\"=\"2.0\"", "a real stored as a string", {"is a text", "keeps 8"}},
        {"\"Link Curvature\"=hex:00,00,00,00,00,00,f8,7f", "NaN", {"is NaN", "a finite number", "keeps 0.5"}},
        {"\"Link Curvature\"=" + HexDouble(1e300), "beyond the float range", {"is 1e+300", "keeps 0.5"}},
        {"\"Toolbox Width\"=hex:01,00,00,00", "a DWORD stored as binary", {"a DWORD (dword:)", "keeps 285"}},
        {"\"Toolbox Width\"=\"300\"", "a DWORD stored as a string", {"is a text", "keeps 285"}},
        {"\"File Compression\"=hex:00,00,00,00", "a bool stored as binary", {"keeps 1 (on)"}},
        {"\"Plugins Folder\"=dword:00000001", "a string stored as a DWORD", {"is a DWORD", "a text"}},
        {"\"Last Vendor Name\"=" + hex300, "a string stored as long binary data",
         {"is 300 bytes of binary data", "a text (\"...\")", "\"Zarvotune\""}},
        {"\"Last Vendor Name\"=\"" + long255 + "\"", "a string of 255 characters",
         {"longer than 254 characters", "\"Zarvotune\""}},
        {"\"Last Vendor Name\"=\"" + long300 + "\"", "a string of 300 characters", {"longer than 254 characters"}},
        {"\"Window Position\"=hex:2c,00,00,00", "a placement of 4 bytes", {"is 4 bytes", "44 bytes", "keeps none"}},
        {"\"PC Kekbd MIDI Channel\"=hex:05,00", "a DWORD of 2 bytes", {"is 2 bytes", "keeps 1, its default"}},
    };
    const CAppSettings defaults;
    const std::string file = m_dir.File("config/zarvotune/settings.reg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.line + "\n\"Navigator Updates\"=dword:00000004\n");
        CMessageRecorder messages;
        CAppSettings s;
        EXPECT_EQ(s.m_navigatorUpdates, 4);  // the file was read
        EXPECT_EQ(s.m_defaultZoom, 8.0f);
        EXPECT_EQ(s.m_linkCurvature, 0.5f);
        EXPECT_EQ(s.m_toolboxWidth, 285);
        EXPECT_TRUE(s.m_fileCompression);
        EXPECT_EQ(s.m_pluginsFolder, defaults.m_pluginsFolder);
        EXPECT_EQ(s.m_lastVendorName, "Zarvotune");
        EXPECT_FALSE(s.m_windowPlacementValid);
        EXPECT_EQ(s.m_pcKeyboardMidiChannel, 1);
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(messages.Boxes()[0].title, CString("Settings"));
        const std::string text = messages.Texts()[0].c_str();
        const std::string name = c.line.substr(0, c.line.find('='));
        for (const std::string& part : c.said)
            EXPECT_NE(text.find(part), std::string::npos) << part << " not in: " << text;
        EXPECT_NE(text.find("The setting " + name + " under [HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune] in " +
                            file),
                  std::string::npos)
            << text;
    }
}

// "Default Zoom" is held once, where it is read, to the zooms a view takes (1 to 1024 pixels
// per grid square): one outside them at their bound, one that is no positive number at the
// default 8, each named with its file and the zoom used; its readers divide by it as it is.
TEST_F(SettingsRecordTest, DefaultZoomIsHeldToTheZoomsAViewTakes)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double stored;
        float held;
        const char* said;   // after the setting's place; null: no message
    } cases[] = {
        {4.0, 4.0f, nullptr},
        {1.0, 1.0f, nullptr},
        {1024.0, 1024.0f, nullptr},
        {2.5, 2.5f, nullptr},
        {0.0, 8.0f, " is 0, but a zoom is from 1 to 1024 pixels per grid square, so the player uses 8, its default."},
        {-0.0, 8.0f, " is -0, but"},
        {-3.0, 8.0f, " is -3, but"},
        {std::nan(""), 8.0f, " is NaN, but"},
        {inf, 8.0f, " is +infinity, but"},
        {-inf, 8.0f, " is -infinity, but"},
        {0.5, 1.0f, " is 0.5, but a zoom is from 1 to 1024 pixels per grid square, so the player uses 1, the smallest."},
        {1e-30, 1.0f, " is 1e-030, but"},   // (as the program writes numbers everywhere)
        {5000.0, 1024.0f, " is 5000, but a zoom is from 1 to 1024 pixels per grid square, so the player uses 1024, the "
                          "largest."},
        {1e300, 1024.0f, " is 1e+300, but"},
    };
    const std::string place = "The setting \"Default Zoom\" under [HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune] in " +
                              m_dir.File("config/zarvotune/settings.reg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteSettings("\"Default Zoom\"=" + HexDouble(c.stored) + "\n");
        CMessageRecorder messages;
        CAppSettings s;
        EXPECT_EQ(s.m_defaultZoom, c.held);
        if (!c.said) {
            EXPECT_EQ(messages.Count(), 0);
            continue;
        }
        ASSERT_EQ(messages.Count(), 1);
        const std::string text = messages.Texts()[0].c_str();
        EXPECT_EQ(text.find(place + c.said), 0u) << "want: " << place + c.said << "\ngot:  " << text;
    }
}

// "Output Device" is 0, 1 or 2: another value is named, and chooses as 0 does; the record
// keeps it as stored.
TEST_F(SettingsRecordTest, AnOutputDeviceOfNoKnownChoiceIsNamed)
{
    for (const char* value : {"00000003", "ffffffff"}) {
        SCOPED_TRACE(value);
        WriteSettings(std::string("\"Output Device\"=dword:") + value + "\n");
        CMessageRecorder messages;
        CAppSettings s;
        EXPECT_EQ(s.m_outputDevice, int(std::strtoul(value, nullptr, 16)));
        ASSERT_EQ(messages.Count(), 1);
        const std::string text = messages.Texts()[0].c_str();
        EXPECT_NE(text.find("\"Output Device\""), std::string::npos) << text;
        EXPECT_NE(text.find(m_dir.File("config/zarvotune/settings.reg")), std::string::npos) << text;
        EXPECT_NE(text.find("chooses as for 0"), std::string::npos) << text;
    }
    for (const char* value : {"00000000", "00000001", "00000002"}) {
        WriteSettings(std::string("\"Output Device\"=dword:") + value + "\n");
        CMessageRecorder messages;
        CAppSettings s;
        EXPECT_EQ(messages.Count(), 0) << value;
    }
}

// A text the record cannot hold keeps its default and is named in one message with the limit;
// a text that fits says nothing and is held as written. The limit counts letters, as the
// message does: a letter Windows-1252 lacks (音, three bytes of UTF-8) is one, in a folder as in
// any other text.
TEST_F(SettingsRecordTest, ATextLongerThanTheRecordHoldsIsNamedInAMessage)
{
    auto cjk = [](int letters) {
        std::string text;
        for (int k = 0; k < letters; ++k)
            text += "\xE9\x9F\xB3";
        return text;
    };
    struct Case {
        const char* what;
        const char* name;
        std::string value;
        bool fits;
    } cases[] = {
        {"254 ASCII letters", "Plugins Folder", std::string(254, 'p'), true},
        {"255 ASCII letters", "Plugins Folder", std::string(255, 'p'), false},
        {"300 ASCII letters, expandable", "Exe Folder", std::string(300, 'e'), false},
        {"4000 ASCII letters", "Last Vendor Name", std::string(4000, 'v'), false},
        {"119 letters, 345 bytes", "Plugins Folder", "/home/" + cjk(113), true},
        {"254 letters, 760 bytes", "Exe Folder", "/" + cjk(253), true},
        {"255 letters, 763 bytes", "Plugins Folder", "/" + cjk(254), false},
        {"254 CJK letters", "Last Vendor Name", cjk(254), true},
        {"255 CJK letters", "Last Vendor Name", cjk(255), false},
    };
    const CAppSettings defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool expandable = std::string(c.name) == "Exe Folder";
        WriteSettings(std::string("\"") + c.name + "\"=" + (expandable ? "expand:" : "") + "\"" + c.value + "\"\n");
        CMessageRecorder messages;
        CAppSettings s;
        CString CAppSettings::*member = std::string(c.name) == "Plugins Folder" ? &CAppSettings::m_pluginsFolder
                                        : expandable ? &CAppSettings::m_exeFolder
                                                     : &CAppSettings::m_lastVendorName;
        EXPECT_EQ(s.*member, c.fits ? Utf8ToAnsi(c.value) : defaults.*member);
        if (c.fits) {
            EXPECT_EQ(messages.Count(), 0) << messages.Texts()[0].c_str();
            continue;
        }
        ASSERT_EQ(messages.Count(), 1);
        const CString text = messages.Texts()[0];
        EXPECT_NE(text.Find(CString("\"") + c.name + "\""), -1) << text.c_str();
        EXPECT_NE(text.Find("longer than 254 characters"), -1) << text.c_str();
        EXPECT_NE(text.Find(m_dir.File("config/zarvotune/settings.reg").c_str()), -1) << text.c_str();
    }
    // Two of them: one box names both.
    WriteSettings("\"Plugins Folder\"=\"" + std::string(255, 'p') + "\"\n\"Last Vendor Name\"=\"" + cjk(255) + "\"\n");
    CMessageRecorder messages;
    CAppSettings s;
    ASSERT_EQ(messages.Count(), 1);
    const CString text = messages.Texts()[0];
    EXPECT_NE(text.Find("\"Plugins Folder\""), -1) << text.c_str();
    EXPECT_NE(text.Find("\"Last Vendor Name\""), -1) << text.c_str();
}

TEST_F(SettingsRecordTest, RegistryRootsKeysAndValueTypes)
{
    WriteSettings("\"Count\"=dword:00000007\n\"Name\"=\"abc\"\n\"Path\"=expand:\"$HOME\"\n\"Blob\"=hex:01\n");
    CRegistry r;
    EXPECT_EQ(r.m_hRoot, HKEY_CURRENT_USER);
    EXPECT_TRUE(r.m_bNoFlush);
    EXPECT_FALSE(r.SetRoot(HKEY_CURRENT_CONFIG));
    EXPECT_EQ(r.m_hRoot, HKEY_CURRENT_USER);
    EXPECT_FALSE(r.SetRoot(0x12345678u));
    for (SettingsRoot root : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_USER}) {
        EXPECT_TRUE(r.SetRoot(root));
        EXPECT_EQ(r.m_hRoot, root);
    }

    // A key that does not open leaves the remembered key as it was.
    EXPECT_TRUE(r.OpenKey(kSettingsKey, FALSE, TRUE));
    EXPECT_EQ(r.m_strKey, kSettingsKey);
    EXPECT_EQ(r.m_lastError, 0);
    EXPECT_FALSE(r.OpenKey("Software\\Pelliqor\\Missing", FALSE, TRUE));
    EXPECT_NE(r.m_lastError, 0);
    EXPECT_EQ(r.m_strKey, kSettingsKey);

    EXPECT_EQ(r.GetValueType("Count"), DWORD(REG_DWORD));
    EXPECT_EQ(r.GetValueType("Name"), DWORD(REG_SZ));
    EXPECT_EQ(r.GetValueType("Path"), DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(r.GetValueType("Blob"), DWORD(REG_BINARY));
    EXPECT_EQ(r.GetValueType("Missing"), 0u);
    EXPECT_EQ(r.ReadInt("Count", 1), 7);
    EXPECT_EQ(r.ReadBool("Count", 0), 7);
    EXPECT_EQ(r.ReadInt("Missing", -3), -3);
    EXPECT_NE(r.m_lastError, 0);
    EXPECT_EQ(r.ReadString("Name", "d"), "abc");
    EXPECT_EQ(r.ReadString("Path", "d"), "$HOME");
    EXPECT_EQ(r.ReadString("Count", "d"), "d");
    EXPECT_EQ(r.ReadDouble("Blob", 1.5), 1.5);

    // Creating a key adds it to the user's file; an empty path forgets the key.
    EXPECT_TRUE(r.OpenKey("Software\\Pelliqor\\Created", TRUE, FALSE));
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, "Software\\Pelliqor\\Created"));
    EXPECT_TRUE(r.OpenKey("", FALSE, TRUE));
    EXPECT_EQ(r.m_strKey, "");
}

TEST_F(SettingsRecordTest, InstallFolder)
{
    CMessageRecorder messages;
    // The machine default, then the folder a settings file names; one value for both names.
    EXPECT_EQ(ReadInstallFolder(), CString(m_dir.File("data/zarvotune").c_str()));
    WriteSettings("\"Install Folder\"=\"/opt/zarvotune\"\n",
                  "HKEY_LOCAL_MACHINE\\Software\\Pelliqor\\zarvotune_0_9_5");
    EXPECT_EQ(ReadInstallFolder(), "/opt/zarvotune");
    EXPECT_EQ(GetInstallFolder(), "/opt/zarvotune");
    EXPECT_EQ(CAppSettings().m_exeFolder, "/opt/zarvotune/Executables");
    // A value of another type gives an empty folder without a message.
    WriteSettings("\"Install Folder\"=dword:00000001\n", "HKEY_LOCAL_MACHINE\\Software\\Pelliqor\\zarvotune_0_9_5");
    EXPECT_EQ(GetInstallFolder(), "");
    EXPECT_EQ(messages.Count(), 0);
}

// The settings that name folders ("Plugins Folder", "Exe Folder", "Install Folder") are the
// folders on disk whatever their letters: one Windows-1252 spells is held in 8 bits, one it
// cannot spell (CJK) keeps the file's UTF-8, where an 8-bit read turned those letters into "?".
TEST_F(SettingsRecordTest, FoldersNamedWithLettersOutsideAsciiAreTheFoldersOnDisk)
{
    for (const zvtest::SNameOutsideAscii& name : zvtest::kNamesOutsideAscii) {
        SCOPED_TRACE(name.what);
        const std::string disk = m_dir.File(std::string("z ") + name.disk);
        const std::string held = m_dir.File("z ") + name.program;
        WriteSettings("\"Plugins Folder\"=\"" + disk + "/vst\"\n\"Exe Folder\"=\"" + disk + "/exe\"\n");
        const CAppSettings settings;
        EXPECT_EQ(settings.m_pluginsFolder, CString(held + "/vst"));
        EXPECT_EQ(settings.m_exeFolder, CString(held + "/exe"));
        EXPECT_EQ(DiskPath(settings.m_pluginsFolder), disk + "/vst");
        WriteSettings("\"Install Folder\"=\"" + disk + "\"\n", "HKEY_LOCAL_MACHINE\\Software\\Pelliqor\\zarvotune_0_9_5");
        EXPECT_EQ(ReadInstallFolder(), CString(held));
    }
}

TEST_F(SettingsRecordTest, CreateFolderPathMakesEveryMissingLevel)
{
    // Only the first of three levels exists; the path is written the design's way.
    const std::string first = m_dir.File("one");
    ASSERT_FALSE(MakeFolderPath(first.c_str()));
    const CString path = CString(first.c_str()) + "\\two\\three";
    EXPECT_FALSE(CreateFolderPath(path));
    EXPECT_TRUE(IsDirectory((first + "/two").c_str()));
    EXPECT_TRUE(IsDirectory((first + "/two/three").c_str()));
    EXPECT_TRUE(CreateFolderPath(path));
}
