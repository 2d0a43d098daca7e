#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <thread>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestSupport.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir.Path() + "/data").c_str(), 1);
    }
    void Write(const std::string& text)
    {
        std::string folder = m_dir.Path() + "/zarvotune";
        std::system(("mkdir -p " + folder).c_str());
        std::ofstream(folder + "/settings.reg") << text;
    }
    zvtest::TempDir m_dir;
};

const char* kKey = "Software\\Pelliqor\\Zarvotune";

}  // namespace

TEST_F(SettingsStoreTest, ReadsTypedValues)
{
    Write("; comment\n"
          "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n"
          "\"Default Zoom\"=hex:00,00,00,00,00,00,00,40\n"
          "\"Output Device\"=dword:0000000a\n"
          "\"Plugins Folder\"=\"/opt/vst \\\"x\\\" \xC3\xA9\"\n"
          "\"Broken\"=dword:zz\n");
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, "software\\pelliqor"));
    EXPECT_FALSE(SettingsKeyExists(HKEY_CURRENT_USER, "Software\\Other"));

    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "default zoom", &type, &data));
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(data.size(), 8u);
    double zoom;
    std::memcpy(&zoom, data.data(), 8);
    EXPECT_EQ(zoom, 2.0);

    ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Output Device", &type, &data));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(zvtest::Hex(data), "0A 00 00 00");

    ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Plugins Folder", &type, &data));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("/opt/vst \"x\" \xE9", 14) + '\0');

    EXPECT_FALSE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Broken", &type, &data));
    EXPECT_FALSE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Missing", &type, &data));
}

TEST_F(SettingsStoreTest, InstallFolderHasAMachineDefault)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(SettingsQueryValue(HKEY_LOCAL_MACHINE, "Software\\Pelliqor\\zarvotune_0_9_5", "Install Folder",
                                   &type, &data));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(reinterpret_cast<const char*>(data.data()), (m_dir.Path() + "/data/zarvotune").c_str());
    EXPECT_FALSE(SettingsKeyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(SettingsCreateKey(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, kKey));
}

// The settings live in folders named with letters outside ASCII as in any other: the folders
// XDG_CONFIG_HOME, XDG_DATA_HOME and HOME name (in UTF-8) are the folders the files are read
// from and written to, and a path of theirs reaches the program as it holds paths.
TEST_F(SettingsStoreTest, FoldersNamedWithLettersOutsideAsciiHoldTheFiles)
{
    const char* const home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    for (const auto& c : zvtest::kNamesOutsideAscii) {
        SCOPED_TRACE(c.what);
        const std::string disk = m_dir.File(c.disk);
        const std::string config = disk + "/.config";
        std::filesystem::create_directories(config + "/zarvotune");
        std::ofstream(config + "/zarvotune/settings.reg") << "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n"
                                                             "\"Output Device\"=dword:00000007\n";
        for (const bool fromHome : {false, true}) {
            SCOPED_TRACE(fromHome ? "the home folder's .config" : "XDG_CONFIG_HOME");
            if (fromHome) {
                unsetenv("XDG_CONFIG_HOME");
                setenv("HOME", disk.c_str(), 1);
            } else {
                setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            }
            EXPECT_EQ(std::string(SettingsUserFile().c_str()),
                      m_dir.Path() + "/" + c.program + "/.config/zarvotune/settings.reg");
            DWORD type = 0;
            std::vector<BYTE> data;
            ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Output Device", &type, &data));
            EXPECT_EQ(zvtest::Hex(data), "07 00 00 00");
        }
        EXPECT_TRUE(SettingsCreateKey(HKEY_CURRENT_USER, "Software\\Other"));
        std::ifstream written(config + "/zarvotune/settings.reg");
        const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Other]"), std::string::npos) << text;

        // The install folder's default is made where XDG_DATA_HOME says, and named as the
        // program names paths (8 bits) or as the system does (UTF-8).
        setenv("XDG_DATA_HOME", (disk + "/data").c_str(), 1);
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(SettingsQueryValue(HKEY_LOCAL_MACHINE, "Software\\Pelliqor\\zarvotune_0_9_5", "Install Folder",
                                       &type, &data));
        EXPECT_STREQ(reinterpret_cast<const char*>(data.data()),
                     (m_dir.Path() + "/" + c.program + "/data/zarvotune").c_str());
        ASSERT_TRUE(SettingsQueryValueUtf8(HKEY_LOCAL_MACHINE, "Software\\Pelliqor\\zarvotune_0_9_5",
                                           "Install Folder", &type, &data));
        EXPECT_STREQ(reinterpret_cast<const char*>(data.data()), (disk + "/data/zarvotune").c_str());
        EXPECT_TRUE(std::filesystem::is_directory(disk + "/data/zarvotune"));
    }
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SettingsStoreTest, HexValuesGoOnOverWrappedLines)
{
    Write("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n"
          "\"Window Position\"=hex:2c,00,00,00,\\\n"
          "  02,00,\\\r\n"
          "  00,00\n"
          "; a comment ending in \\\n"
          "\"Next\"=dword:00000001\n");
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Window Position", &type, &data));
    EXPECT_EQ(zvtest::Hex(data), "2C 00 00 00 02 00 00 00");
    EXPECT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Next", &type, &data));
}

namespace {

// The value's bytes as a string (strings with their NUL), or "<missing>".
std::string Query(const char* key, const char* name)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!SettingsQueryValue(HKEY_CURRENT_USER, key, name, &type, &data))
        return "<missing>";
    return std::string(data.begin(), data.end());
}

const char* kHeader = "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n";

#if !defined(ZV_SANITIZE_ADDRESS) && !defined(ZV_SANITIZE_THREAD)
// Bytes glibc's malloc has handed out and not taken back (small blocks and mapped ones); a
// sanitizer's allocator takes its place, so those builds leave the count out.
size_t InUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
#endif

}  // namespace

// Values of up to 65536 characters after the "=" are read; a longer one is refused with one
// message naming it, its key, its file, its length and the limit, however often the file is
// read; the file's other values are read all the same.
TEST_F(SettingsStoreTest, ValuesPastTheLengthLimitAreRefusedWithOneMessage)
{
    // A hex value wrapped over lines as registry exports wrap it: 3 characters a byte.
    auto wrappedHex = [](size_t bytes) {
        std::string text = "hex:";
        for (size_t i = 0; i < bytes; ++i)
            text += i == 0 ? "00" : i % 25 == 0 ? ",\\\n  00" : ",00";
        return text;
    };
    struct Case {
        std::string value;    // the text after "="
        size_t length;        // its length on one line (wrapped: joined)
        bool read;
    } cases[] = {
        {"\"" + std::string(65534, 'a') + "\"", 65536, true},
        {"\"" + std::string(65535, 'a') + "\"", 65537, false},
        {"expand:\"" + std::string(10 << 20, 'b') + "\"", (10u << 20) + 9, false},
        {wrappedHex(21844), 4 + 2 + 21843 * 3, true},
        {wrappedHex(21845), 4 + 2 + 21844 * 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 20) + "... of " + std::to_string(c.length));
        Write(std::string(kHeader) + "\"Before\"=dword:00000001\n\"Note Script\"=" + c.value +
              "\n\"After\"=\"2\"\n");
        CMessageRecorder messages;
        for (int k = 0; k < 50; ++k) {
            EXPECT_EQ(Query(kKey, "Before"), std::string("\1\0\0\0", 4));
            EXPECT_EQ(Query(kKey, "After"), std::string("2\0", 2));
            EXPECT_EQ(Query(kKey, "Note Script") == "<missing>", !c.read);
        }
        EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, kKey));
        if (c.read) {
            EXPECT_EQ(messages.Count(), 0);
            continue;
        }
        ASSERT_EQ(messages.Count(), 1);
        const std::string text = messages.Texts()[0].c_str();
        for (const std::string& part :
             {std::string("\"Note Script\""), std::string("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]"),
              m_dir.Path() + "/zarvotune/settings.reg", std::to_string(c.length) + " characters",
              std::string("up to 65536 characters")})
            EXPECT_NE(text.find(part), std::string::npos) << part << " not in: " << text;
    }
}

// Every change of the file is seen at the next query, also a rewrite of the same size right
// after the file was read (within one tick of the file system's clock).
TEST_F(SettingsStoreTest, AChangedFileIsReadAgain)
{
    const std::string file = m_dir.Path() + "/zarvotune/settings.reg";
    // Straight into the file, as fast as it goes: the rewrite lands within the clock tick of
    // the read before it.
    auto rewrite = [&file](const char* value) {
        std::ofstream(file, std::ios::binary) << kHeader << "\"Output Device\"=dword:" << value << "\n";
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* expected;   // "Output Device" afterwards, as a DWORD's low byte, or null: missing
    } steps[] = {
        {"the first file", [&] { Write(std::string(kHeader) + "\"Output Device\"=dword:00000001\n"); }, "\1"},
        {"unchanged", [] {}, "\1"},
        {"rewritten, same size", [&] { rewrite("00000002"); }, "\2"},
        {"again, same size", [&] { rewrite("00000003"); }, "\3"},
        {"and again", [&] { rewrite("00000009"); }, "\x09"},
        {"longer", [&] { Write(std::string(kHeader) + "\"Output Device\"=dword:00000004\n\"X\"=\"y\"\n"); }, "\4"},
        {"replaced by another file",
         [&] {
             std::ofstream(file + ".new") << kHeader << "\"Output Device\"=dword:00000005\n";
             std::rename((file + ".new").c_str(), file.c_str());
         },
         "\5"},
        {"removed", [&] { std::remove(file.c_str()); }, nullptr},
        {"back", [&] { Write(std::string(kHeader) + "\"Output Device\"=dword:00000006\n"); }, "\6"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::string got = Query(kKey, "Output Device");
        if (step.expected)
            EXPECT_EQ(got, std::string(step.expected) + std::string(3, '\0'));
        else
            EXPECT_EQ(got, "<missing>");
    }
}

// A name set twice in one key counts as the last line sets it, also across two sections of
// the same key (written in another case); sub-keys make their parents exist.
TEST_F(SettingsStoreTest, TheLastLineOfANameWins)
{
    Write(std::string(kHeader) +
          "\"Zoom\"=dword:00000001\n"
          "\"zoom\"=dword:00000002\n"
          "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Other]\n"
          "\"Zoom\"=dword:00000007\n"
          "[hkey_current_user\\software\\pelliqor\\zarvotune\\]\n"
          "\"ZOOM\"=dword:00000003\n"
          "\"Name\"=\"n\"\n"
          "[HKCU\\Software\\Deep\\A\\B]\n");
    EXPECT_EQ(Query(kKey, "Zoom"), std::string("\3\0\0\0", 4));
    EXPECT_EQ(Query("Software\\Pelliqor\\Other", "zoom"), std::string("\7\0\0\0", 4));
    EXPECT_EQ(Query(kKey, "NAME"), std::string("n\0", 2));
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, "Software\\Deep"));
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, "software/deep/a"));
    EXPECT_FALSE(SettingsKeyExists(HKEY_CURRENT_USER, "Software\\De"));
    EXPECT_FALSE(SettingsKeyExists(HKEY_LOCAL_MACHINE, "Software\\Deep"));
}

// A file of hundreds of thousands of values: each is found, and what the store keeps of a
// file stays close to the file's size (of a refused value it keeps nothing).
TEST_F(SettingsStoreTest, LargeFilesAreKeptCompactly)
{
    std::string text = kHeader;
    const int count = 200000;
    for (int i = 0; i < count; ++i)
        text += "\"Value " + std::to_string(i) + "\"=\"text of value " + std::to_string(i) + "\"\n";
    text += "\"Huge\"=\"" + std::string(20 << 20, 'h') + "\"\n";
    Write(text);
    CMessageRecorder messages;
#if !defined(ZV_SANITIZE_ADDRESS) && !defined(ZV_SANITIZE_THREAD)
    const size_t before = InUse();
#endif
    for (int i : {0, 1, 99999, 123456, count - 1})
        EXPECT_EQ(Query(kKey, ("value " + std::to_string(i)).c_str()), "text of value " + std::to_string(i) + '\0');
    EXPECT_EQ(Query(kKey, "Value 200000"), "<missing>");
    EXPECT_EQ(Query(kKey, "Huge"), "<missing>");
    EXPECT_EQ(messages.Count(), 1);
#if !defined(ZV_SANITIZE_ADDRESS) && !defined(ZV_SANITIZE_THREAD)
    // The values take about 7 MB of the file's 28 MB.
    const size_t kept = InUse() - before;
    EXPECT_LT(kept, 2 * (text.size() - (20 << 20))) << kept << " bytes kept of a " << text.size() << "-byte file";
#endif
}

// A file over 256 MiB (sparse here: nothing is written) is not read: one message naming it and
// its size, and every value missing.
TEST_F(SettingsStoreTest, AnOversizedFileIsNotRead)
{
    Write(std::string(kHeader) + "\"Output Device\"=dword:00000001\n");
    const std::string file = m_dir.Path() + "/zarvotune/settings.reg";
    ASSERT_EQ(truncate(file.c_str(), (256LL << 20) + 1), 0);
    CMessageRecorder messages;
    EXPECT_EQ(Query(kKey, "Output Device"), "<missing>");
    EXPECT_FALSE(SettingsKeyExists(HKEY_CURRENT_USER, kKey));
    ASSERT_EQ(messages.Count(), 1);
    const std::string text = messages.Texts()[0].c_str();
    EXPECT_NE(text.find(file + " is " + std::to_string((256LL << 20) + 1) + " bytes long"), std::string::npos)
        << text;
}

// The refusals of one reading come in one box, each naming its value and the file, captioned
// "Settings" with the warning icon. Held (as the player's start-up holds them until it knows
// whether anybody watches), they wait, with any other refusal reported meanwhile, for the
// release, which shows them all in one box, once.
TEST_F(SettingsStoreTest, TheRefusalsOfOneReadingComeInOneBoxAndHeldOnesAtTheRelease)
{
    const std::string file = m_dir.Path() + "/zarvotune/settings.reg";
    const std::string tooLong = "\"" + std::string(70000, 'x') + "\"";
    Write(std::string(kHeader) + "\"Plugins Folder\"=" + tooLong + "\n\"Ok\"=dword:00000001\n\"Note Script\"=" +
          tooLong + "\n");
    {
        CMessageRecorder messages;
        EXPECT_EQ(Query(kKey, "Ok"), std::string("\1\0\0\0", 4));
        ASSERT_EQ(messages.Count(), 1);
        const CMessageRecorder::SBox box = messages.Boxes()[0];
        EXPECT_EQ(box.title, CString("Settings"));
        EXPECT_EQ(box.type & 0xF0, UINT(MB_ICONEXCLAMATION));
        const std::string text = box.text.c_str();
        for (const std::string& part : {std::string("\"Plugins Folder\""), std::string("\"Note Script\""), file})
            EXPECT_NE(text.find(part), std::string::npos) << part << " not in: " << text.substr(0, 600);
    }
    // Changed (another length): read again, and held this time.
    Write(std::string(kHeader) + "\"Plugins Folder\"=" + tooLong + "\n\"Ok\"=dword:00000002\n");
    CMessageRecorder messages;
    HoldRefusedSettings();
    EXPECT_EQ(Query(kKey, "Ok"), std::string("\2\0\0\0", 4));
    ReportRefusedSettings({CString("A text of another reader is refused.")});
    EXPECT_EQ(messages.Count(), 0);
    ReleaseRefusedSettings();
    ASSERT_EQ(messages.Count(), 1);
    const std::string text = messages.Texts()[0].c_str();
    EXPECT_NE(text.find("\"Plugins Folder\""), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("\n\nA text of another reader is refused."), std::string::npos) << text.substr(0, 600);
    ReleaseRefusedSettings();
    ReportRefusedSettings({});
    EXPECT_EQ(messages.Count(), 1);
}

// Lines that are no values are skipped (each said once), and the key goes on after them; a
// damaged key line ends the key before it (what follows belongs to no key until the next good
// one, and goes without a word of its own); a value wrapped to the end of the file ends there.
TEST_F(SettingsStoreTest, DamagedLinesAreSkipped)
{
    const std::string damagedValues[] = {
        "\"",
        "\"unclosed=dword:00000001",
        "\"x\"",
        "\"x\"=",
        "\"x\"=\"unclosed",
        "\"x\"=dword:123456789",
        "\"x\"=dword:",
        "\"x\"=dword:12g4",
        "\"x\"=hex:123",
        "\"x\"=hex:zz",
        "\"x\"=expand:",
        "\"x\"=other:1",
        std::string("\"x\0y\"=dword:00000001", 19),
        "\"" + std::string(20000, 'n') + "\"=dword:00000001",
        std::string(100000, '\\'),
        "\r\r\r",
    };
    for (const std::string& line : damagedValues) {
        SCOPED_TRACE(line.substr(0, 30));
        Write(std::string(kHeader) + line + "\n\"Next\"=dword:00000005\n");
        CMessageRecorder messages;
        EXPECT_EQ(Query(kKey, "Next"), std::string("\5\0\0\0", 4));
        EXPECT_EQ(Query(kKey, "x"), "<missing>");
        // A name with a NUL in it is a value of that name; a line of blanks is an empty one.
        const bool setting = line.find('\0') != std::string::npos || line == "\r\r\r";
        ASSERT_EQ(messages.Count(), setting ? 0 : 1);
        if (!setting) {
            EXPECT_EQ(messages.Texts()[0].Find("Line 2 of "), 0) << messages.Texts()[0].c_str();
        }
    }
    const std::string damagedKeys[] = {
        "[",
        "[]",
        "[HKEY_NOWHERE\\Software]",
        "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune",
        "[" + std::string(100000, 'k'),
    };
    for (const std::string& line : damagedKeys) {
        SCOPED_TRACE(line.substr(0, 30));
        Write(std::string(kHeader) + "\"Before\"=dword:00000001\n" + line + "\n\"Lost\"=dword:00000002\n" + kHeader +
              "\"Next\"=dword:00000005\n");
        CMessageRecorder messages;
        EXPECT_EQ(Query(kKey, "Before"), std::string("\1\0\0\0", 4));
        // Said once: the key line, with the lines it takes along.
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(messages.Texts()[0].Find("Line 3 of "), 0) << messages.Texts()[0].c_str();
        EXPECT_NE(messages.Texts()[0].Find("up to the next key line"), -1) << messages.Texts()[0].c_str();
        EXPECT_EQ(Query(kKey, "Lost"), "<missing>");
        EXPECT_EQ(Query(kKey, "Next"), std::string("\5\0\0\0", 4));
    }
    Write(std::string(kHeader) + "\"Next\"=dword:00000005\n\"Blob\"=hex:01,\\\n  02,\\");
    EXPECT_EQ(Query(kKey, "Next"), std::string("\5\0\0\0", 4));
    EXPECT_EQ(Query(kKey, "Blob"), "\1\2");
}

// Each line that is no setting is named in the settings box with its file, its line number,
// the line and why, and what counts in its place; the export's first line, a UTF-8 byte order
// mark, comments and blank lines are no refusals. The table's files are read one after the
// other, each once.
TEST_F(SettingsStoreTest, EachLineThatIsNoSettingIsNamedWithWhatCountsInstead)
{
    const std::string file = m_dir.Path() + "/zarvotune/settings.reg";
    const std::string key = "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]";
    const std::string outputDevice = "\"Output Device\" under " + key;
    struct Case {
        const char* what;
        std::string text;
        const char* outputDevice;        // "Output Device" afterwards as a DWORD's low byte, or null
        std::vector<std::string> said;   // in the one message; none: no message
    } cases[] = {
        {"a DWORD of letters", kHeader + std::string("\"Output Device\"=dword:zz\n"), nullptr,
         {"Line 2 of " + file + " is no setting: \"Output Device\"=dword:zz (a DWORD is written dword: and 1 to 8 "
          "hexadecimal digits). It is skipped, and " + outputDevice + " keeps its default."}},
        {"another line sets it",
         kHeader + std::string("\"Output Device\"=dword:00000001\n; two lines\n\"Output Device\"=dword:zz\n"), "\1",
         {"Line 4 of " + file + " is no setting", "another line of the file sets " + outputDevice + ", which counts."}},
        {"plain words", kHeader + std::string("\"Output Device\"=dword:00000002\nplay it loud\n"), "\2",
         {"Line 3 of " + file + " is no setting: play it loud (a setting is written \"NAME\"=VALUE under a [KEY] "
          "line). It is skipped."}},
        {"a value before any key", "\"Output Device\"=dword:00000001\n" + std::string(kHeader), nullptr,
         {"Line 1 of " + file + " belongs to no key: \"Output Device\"=dword:00000001 (it comes before the first "
          "[KEY] line)."}},
        {"a key of no root",
         "[HKEY_NOWHERE\\Software]\n\"Output Device\"=dword:00000001\nwords too\n" + std::string(kHeader) +
             "\"Output Device\"=dword:00000003\n",
         "\3",
         {"Line 1 of " + file + " is no key: [HKEY_NOWHERE\\Software] (a key begins with HKEY_CURRENT_USER",
          "with the settings under it up to the next key line."}},
        {"a key line not closed", "[HKEY_CURRENT_USER\\Software\n", nullptr, {"a key line ends in \"]\""}},
        {"an unclosed text", kHeader + std::string("\"Plugins Folder\"=\"/opt/vst\n"), nullptr,
         {"\"Plugins Folder\"=\"/opt/vst (its text has no closing quote)", "\"Plugins Folder\" under " + key +
          " keeps its default."}},
        {"hex of three digits", kHeader + std::string("\"Default Zoom\"=hex:000,40\n"), nullptr,
         {"(binary data is written hex: and two-digit hexadecimal bytes separated by commas)"}},
        {"a value of no known form", kHeader + std::string("\"Output Device\"=1\n"), nullptr,
         {"(its value is none of \"TEXT\", dword:, hex: and expand:\"TEXT\")"}},
        {"an export's header, a byte order mark, comments",
         "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n; a comment\n# another\n" + std::string(kHeader) +
             "\"Output Device\"=dword:00000002\n",
         "\2", {}},
        {"REGEDIT4", "REGEDIT4\n" + std::string(kHeader) + "\"Output Device\"=dword:00000002\n", "\2", {}},
        {"UTF-16", std::string("\xFF\xFE[\0H\0", 6), nullptr,
         {"The settings file " + file + " is UTF-16 text", "every setting it holds keeps its default"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        CMessageRecorder messages;
        const std::string got = Query(kKey, "Output Device");
        EXPECT_EQ(got, c.outputDevice ? std::string(c.outputDevice) + std::string(3, '\0') : "<missing>");
        Query(kKey, "Output Device");
        if (c.said.empty()) {
            EXPECT_EQ(messages.Count(), 0) << messages.Texts()[0].c_str();
            continue;
        }
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_EQ(messages.Boxes()[0].title, CString("Settings"));
        const std::string text = messages.Texts()[0].c_str();
        for (const std::string& part : c.said)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\nnot in: " << text;
    }
}

// A file of another kind names its first 20 lines and counts the rest, in one box.
TEST_F(SettingsStoreTest, ManyLinesThatAreNoSettingsMakeOneReadableBox)
{
    std::string text = kHeader;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i) + " of a text that is no settings file\n";
    Write(text);
    CMessageRecorder messages;
    EXPECT_EQ(Query(kKey, "Anything"), "<missing>");
    ASSERT_EQ(messages.Count(), 1);
    const std::string said = messages.Texts()[0].c_str();
    EXPECT_NE(said.find("Line 21 of "), std::string::npos);
    EXPECT_EQ(said.find("Line 22 of "), std::string::npos);
    EXPECT_NE(said.find("And 980 more lines of " + m_dir.Path() + "/zarvotune/settings.reg are no setting either"),
              std::string::npos)
        << said.substr(said.size() - 300);
}

// A reader's refusal is said once while the files stay as they are, and again once a file is
// read with other bytes.
TEST_F(SettingsStoreTest, AReadersRefusalIsSaidOncePerReading)
{
    Write(std::string(kHeader) + "\"Output Device\"=dword:00000001\n");
    CMessageRecorder messages;
    for (int k = 0; k < 3; ++k) {
        Query(kKey, "Output Device");
        ReportRefusedSettingOnce("A reader refuses \"Output Device\".");
    }
    EXPECT_EQ(messages.Count(), 1);
    ReportRefusedSettingOnce("A reader refuses another value.");
    EXPECT_EQ(messages.Count(), 2);
    Write(std::string(kHeader) + "\"Output Device\"=dword:00000002\n");
    Query(kKey, "Output Device");
    ReportRefusedSettingOnce("A reader refuses \"Output Device\".");
    EXPECT_EQ(messages.Count(), 3);
    EXPECT_EQ(messages.Boxes()[2].title, CString("Settings"));
}

namespace {

// What a settings file may be instead of a regular file, and the words its refusal says after
// the file's path.
struct NoRegularFile {
    const char* what;
    const char* said;
    bool (*make)(const std::string& path);
    bool unreadable;   // read by a user who may not read it (root reads every file)
};

const NoRegularFile kNoRegularFiles[] = {
    {"a FIFO", "is a FIFO (a named pipe), not a regular file",
     [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }, false},
    {"a folder", "is a folder, not a regular file",
     [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }, false},
    {"a loop of symbolic links", "is a loop of symbolic links",
     [](const std::string& path) { return symlink(path.c_str(), path.c_str()) == 0; }, false},
    {"a device", "is a device, not a regular file",
     [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }, false},
    {"a file nobody may read", "cannot be read (Permission denied)",
     [](const std::string& path) {
         std::ofstream(path) << kHeader << "\"Output Device\"=dword:00000002\n";
         return chmod(path.c_str(), 0) == 0;
     },
     true},
};

// How a child that reads the settings ends (any other status: 128 + the signal that ended it,
// SIGALRM when it waited past the bound).
enum { kRead = 0, kNotMade = 1, kNoNamespace = 2, kNoOtherUser = 3 };

// For each case of kNoRegularFiles, in a child of the test bounded in time (a reader that
// opens a FIFO waits there for a writer that never comes): prepare (which may make the place),
// make the case's file at path, and read "Output Device" twice; it must come out as value
// ("<missing>" or the DWORD's low byte), and one box must name the file and say what it is.
// False when prepare found no mount namespace of the test's own.
bool ExpectEachRefused(const std::string& path, const std::string& scratch, const char* value,
                       const std::function<int()>& prepare)
{
    const std::string report = scratch + "/report.txt";
    for (const NoRegularFile& c : kNoRegularFiles) {
        SCOPED_TRACE(c.what);
        // The child writes the value read and each box's text, each ending in a line "--".
        const int result = zvtest::RunBoundedChild(
            [&] {
                FILE* out = std::fopen(report.c_str(), "w");
                if (!out)
                    return int(kNotMade);
                if (const int failed = prepare())
                    return failed;
                if (!c.make(path))
                    return int(kNotMade);
                if (c.unreadable && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                    return int(kNoOtherUser);
                CMessageRecorder messages;
                const std::string got = Query(kKey, "Output Device");
                Query(kKey, "Output Device");
                std::fprintf(out, "%s\n", got == "<missing>" ? got.c_str() : std::to_string(got[0]).c_str());
                for (const CString& text : messages.Texts())
                    std::fprintf(out, "%s\n--\n", text.c_str());
                return std::fclose(out) == 0 ? int(kRead) : int(kNotMade);
            },
            size_t(256) << 20);
        if (result == kNoNamespace)
            return false;
        EXPECT_EQ(result, kRead) << "1: the file could not be made, 3: no other user, 142: waited past the bound";
        if (result != kRead)
            continue;
        std::ifstream in(report);
        std::string got, line, text;
        std::getline(in, got);
        std::vector<std::string> said;
        while (std::getline(in, line)) {
            if (line != "--") {
                text += (text.empty() ? "" : "\n") + line;
                continue;
            }
            said.push_back(text);
            text.clear();
        }
        EXPECT_EQ(got, value);
        EXPECT_EQ(said, std::vector<std::string>{"The settings file " + path + " " + c.said +
                                                 ", so the player reads no settings from it."});
    }
    return true;
}

}  // namespace

// A user's settings file that is no regular file, or one the player may not read, is refused
// at once: one box names the file and what it is, the reading goes on without it (the defaults
// count), and nothing waits (a FIFO's open would wait for a writer that never comes: the player
// hung before any window).
TEST_F(SettingsStoreTest, AUsersFileThatIsNoRegularFileIsRefusedAtOnceAndNamed)
{
    const std::string folder = m_dir.Path() + "/zarvotune";
    // Room for the user without permission to reach the file.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    ExpectEachRefused(folder + "/settings.reg", m_dir.Path(), "<missing>", [&folder] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return std::filesystem::create_directory(folder, ignored) ? int(kRead) : int(kNotMade);
    });
}

// What is at the path is looked at with every reading: a file that becomes a FIFO, a folder in
// a FIFO's place, and a FIFO after a regular file are each said once, and a regular file in
// their place is read.
TEST_F(SettingsStoreTest, WhatTakesTheFilesPlaceIsSaidOnceAndARegularFileReadAgain)
{
    const std::string folder = m_dir.Path() + "/zarvotune";
    const std::string file = folder + "/settings.reg";
    std::system(("mkdir -p " + zvtest::ShellQuote(folder)).c_str());
    const std::string fifo = "The settings file " + file + " is a FIFO (a named pipe), not a regular file, so the "
                             "player reads no settings from it.";
    const struct {
        const char* what;
        std::function<bool()> change;
        const char* value;   // "Output Device" afterwards, or "<missing>"
        std::string said;    // the one box's text; empty: none
    } steps[] = {
        {"missing", [] { return true; }, "<missing>", ""},
        {"a FIFO", [&] { return mkfifo(file.c_str(), 0644) == 0; }, "<missing>", fifo},
        {"the FIFO still", [] { return true; }, "<missing>", ""},
        {"a folder in its place", [&] { return unlink(file.c_str()) == 0 && mkdir(file.c_str(), 0755) == 0; },
         "<missing>",
         "The settings file " + file + " is a folder, not a regular file, so the player reads no settings from it."},
        {"a regular file in its place",
         [&] {
             if (rmdir(file.c_str()) != 0)
                 return false;
             std::ofstream(file) << kHeader << "\"Output Device\"=dword:00000003\n";
             return true;
         },
         "\3", ""},
        {"a FIFO again", [&] { return unlink(file.c_str()) == 0 && mkfifo(file.c_str(), 0644) == 0; }, "<missing>",
         fifo},
    };
    // Step k's failure ends the child with 10 + k; 142: it waited past the bound.
    const int result = zvtest::RunBoundedChild(
        [&] {
            for (size_t k = 0; k < std::size(steps); ++k) {
                if (!steps[k].change())
                    return int(10 + k);
                CMessageRecorder messages;
                const std::string value = Query(kKey, "Output Device");
                Query(kKey, "Output Device");
                const std::vector<CString> said = messages.Texts();
                if (value.substr(0, value == "<missing>" ? std::string::npos : 1) != steps[k].value ||
                    said.size() != (steps[k].said.empty() ? 0u : 1u) ||
                    (!said.empty() && std::string(said[0].c_str()) != steps[k].said))
                    return int(10 + k);
            }
            return 0;
        },
        size_t(256) << 20);
    EXPECT_EQ(result, 0) << (result >= 10 && result < 10 + int(std::size(steps)) ? steps[result - 10].what
                                                                                   : "142: waited past the bound");
}

// So is the machine-wide file (/etc/zarvotune/settings.reg, made in a mount namespace of the
// child's own, where /etc is a scratch folder), and the user's file still counts. Where the
// namespace cannot be had, the skip says which call failed and the system's reason (CI allows it
// only where the machine refused it).
TEST_F(SettingsStoreTest, AMachineWideFileThatIsNoRegularFileIsRefusedAtOnceAndNamed)
{
    Write(std::string(kHeader) + "\"Output Device\"=dword:00000001\n");
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0755), 0);
    const std::string why = m_dir.File("no-namespace.txt");
    const bool ran = ExpectEachRefused("/etc/zarvotune/settings.reg", m_dir.Path(), "1", [&why] {
        const char* failed = nullptr;
        if (unshare(CLONE_NEWNS) != 0)
            failed = "unshare";
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failed = "mount of / as private";
        else if (mount("zv-test-etc", "/etc", "tmpfs", 0, "mode=0755") != 0)
            failed = "mount of /etc";
        if (failed) {
            const int error = errno;
            const std::string said = std::string(failed) + ": " + std::strerror(error);
            zvtest::WriteAll(why, std::vector<BYTE>(said.begin(), said.end()));
            return int(kNoNamespace);
        }
        return mkdir("/etc/zarvotune", 0755) == 0 ? int(kRead) : int(kNotMade);
    });
    if (!ran) {
        const std::vector<BYTE> said = zvtest::ReadAll(why);
        GTEST_SKIP() << "no mount namespace of the test's own (it needs root): /etc is the machine's ("
                     << std::string(said.begin(), said.end()) << ")";
    }
}

// A thread that reads settings while the program exits (a wave table worker asks for the install
// folder as a short run ends) finds the store whole: its state outlives the static objects that
// the exit destroys meanwhile. The store's state was such an object, and the thread walked its
// map as the map was freed: a crash now and then at the end of a run.
TEST(SettingsStoreDeathTest, ThreadsReadingSettingsAsTheProgramExitsFindTheStoreWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zvtest::TempDir dir;
    std::system(("mkdir -p " + dir.Path() + "/zarvotune").c_str());
    std::ofstream(dir.Path() + "/zarvotune/settings.reg")
        << "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n\"Output Device\"=dword:00000001\n";
    const auto readWhileExiting = [&dir] {
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        for (int t = 0; t < 4; ++t) {
            std::thread([] {
                for (;;) {
                    DWORD type = 0;
                    std::vector<BYTE> data;
                    SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Output Device", &type, &data);
                }
            }).detach();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::exit(0);
    };
    EXPECT_EXIT(readWhileExiting(), ::testing::ExitedWithCode(0), "");
}
