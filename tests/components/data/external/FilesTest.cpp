// "Text Load", "Text Save", "Find Files", "Shell Execute", "File Dialog" and "Message Box" on
// real files and processes; the file dialog through its test hook, Text Load's reads through
// theirs, the message box through the recorder. Outside oracles: Python's glob, os.listdir and
// codecs, cmp, the kernel's count of bytes read.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/window/FileDialog.h"
#include "tests/components/data/external/ExternalTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextFileRule.h"

using namespace externaltest;

namespace {

int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

std::string HexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string BytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Makes files of the given names (the system's bytes, any bytes) and contents in folder with
// Python's own calls.
void MakeFilesByPython(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<std::string> args = {folder};
    for (const auto& [name, contents] : files) {
        args.push_back(HexOf(name));
        args.push_back(HexOf(contents));
    }
    zvtest::RunPython("import os, sys\n"
                      "for name, data in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                      "    with open(os.path.join(os.fsencode(sys.argv[1]), bytes.fromhex(name)), 'wb') as f:\n"
                      "        f.write(bytes.fromhex(data))\n",
                      args);
}

// The names in folder as Python's os.listdir gives them (the system's bytes), each with the
// bytes of its file.
std::map<std::string, std::string> FilesByPython(const std::string& folder)
{
    std::istringstream lines(zvtest::RunPython("import os, sys\n"
                                               "d = os.fsencode(sys.argv[1])\n"
                                               "for n in os.listdir(d):\n"
                                               "    print(n.hex(), open(os.path.join(d, n), 'rb').read().hex())\n",
                                               {folder}));
    std::map<std::string, std::string> files;
    std::string name, contents;
    while (lines >> name >> contents)
        files[BytesOfHex(name)] = BytesOfHex(contents);
    return files;
}

class FilesTest : public ExternalFixture {
protected:
    // A "Text Load" whose path the recorder answers, whose outputs the probe logs (output 0
    // as "trigger 2", output 1 as "trigger 0") and whose "Load" the feed fires.
    struct TextLoad {
        CInstTextLoad* load;
        CRecorder* path;
        CRecorder* order;
        CRecorder* trigger;
    };
    TextLoad MakeTextLoad()
    {
        auto* load = Make<CInstTextLoad>(TypeId::TextLoad);
        CRecorder* path = Text(load, 0, "");
        CRecorder* order = Probe();
        Connect(load, 0, order, kStringPin);
        Connect(load, 1, order, kFloatPin);
        return {load, path, order, Feed(load, 1)};
    }
    // A "Text Save" whose text and path the recorders answer, whose "Done" the watch counts
    // (none counted yet) and whose "Save" the feed fires.
    struct TextSave {
        CInstTextSave* save;
        CRecorder* text;
        CRecorder* path;
        CRecorder* done;
        CRecorder* trigger;
    };
    TextSave MakeTextSave()
    {
        auto* save = Make<CInstTextSave>(TypeId::TextSave);
        CRecorder* text = Text(save, 0, "");
        CRecorder* path = Text(save, 1, "");
        CRecorder* done = Watch(save, 0);
        CRecorder* trigger = Feed(save, 2);
        done->m_ids.clear();
        return {save, text, path, done, trigger};
    }

    // Find Files over the folder with each pattern (typed text, in UTF-8) lists what Python's
    // glob lists, once each (in the system's bytes), and counts it. Python answers every pattern
    // in one run: per pattern the names it matches (in hex), then "/".
    void ExpectFindFilesAsGlob(const std::vector<std::string>& patterns)
    {
        std::vector<std::string> args = {dir};
        args.insert(args.end(), patterns.begin(), patterns.end());
        std::istringstream lines(zvtest::RunPython("import glob, os, sys\n"
                                                   "for pattern in sys.argv[2:]:\n"
                                                   "    for p in glob.glob(os.path.join(sys.argv[1], pattern)):\n"
                                                   "        print(os.fsencode(os.path.basename(p)).hex())\n"
                                                   "    print('/')\n",
                                                   args));
        auto* find = Make<CInstFindFiles>(TypeId::FindFiles);
        CRecorder* filter = Text(find, 0, "");
        CRecorder* trigger = Feed(find, 1);
        for (const std::string& pattern : patterns) {
            SCOPED_TRACE(pattern);
            filter->m_stringAnswer = CString(dir.c_str()) + "\\" + Utf8ToAnsi(pattern);
            Fire(trigger);
            std::multiset<std::string> ours;
            for (const CString& n : *find->R2L_GetStringArray(NewRequestId(), 0))
                ours.insert(DiskPath(n));
            std::multiset<std::string> theirs;
            std::string line;
            while (std::getline(lines, line) && line != "/")
                theirs.insert(BytesOfHex(line));
            EXPECT_EQ(line, "/") << "Python's answer ended early";
            EXPECT_EQ(ours, theirs);
            EXPECT_EQ(find->R2L_GetInt(NewRequestId(), 1), int(ours.size()));
        }
    }
};

TEST_F(FilesTest, TextLoadEndsEveryLineWithCrLfAndFiresTextThenDone)
{
    auto [load, path, order, trigger] = MakeTextLoad();
    const char* contents[] = {"a\nb\n", "a\nb", "a\r\nb\r\n", "a\r\nb"};
    for (const char* c : contents) {
        SCOPED_TRACE(c);
        const std::string file = dir + "/in.txt";
        WriteBytes(file, c);
        path->m_stringAnswer = file.c_str();
        order->m_log.clear();
        Fire(trigger);
        EXPECT_EQ(std::string(load->R2L_GetString(NewRequestId(), 0, nullptr)), "a\r\nb\r\n");
        EXPECT_EQ(order->m_log, (std::vector<std::string>{"trigger 2", "trigger 0"}));
    }
    // A missing file and a folder change nothing and fire nothing; a "\" path opens.
    for (const std::string& p : {dir + "/missing.txt", dir}) {
        path->m_stringAnswer = p.c_str();
        order->m_log.clear();
        Fire(trigger);
        EXPECT_TRUE(order->m_log.empty()) << p;
        EXPECT_EQ(std::string(load->R2L_GetString(NewRequestId(), 0, nullptr)), "a\r\nb\r\n");
    }
    WriteBytes(dir + "/one.txt", "x");
    CString backslashed = (dir + "/one.txt").c_str();
    backslashed.Replace('/', '\\');
    path->m_stringAnswer = backslashed;
    Fire(trigger);
    EXPECT_EQ(std::string(load->R2L_GetString(NewRequestId(), 0, nullptr)), "x\r\n");
}

// Every line, the last one too, ends in "\r\n"; a "\r" right before a "\n" is the line end's, a
// "\r" anywhere else (alone, doubled, last in a file without a final "\n") and NUL bytes are
// the text's. The table pins the rule on small cases; the oracle, a line reader in Python,
// checks it on generated files of every mix of "a", "\r", "\n" and NUL, of sizes that cross
// the reader's blocks (64 KiB and 1 MiB) with a "\r" last in one block and its "\n" first in
// the next, and on files of nothing but "\n", whose text is twice the file.
TEST_F(FilesTest, TextLoadEndsLinesAsATextReaderDoesWhateverTheBytes)
{
    auto [load, path, order, trigger] = MakeTextLoad();
    const std::string file = dir + "/in.txt";
    auto loaded = [&, load = load, path = path, order = order, trigger = trigger](const std::string& bytes) {
        WriteBytes(file, bytes);
        path->m_stringAnswer = file.c_str();
        order->m_log.clear();
        Fire(trigger);
        EXPECT_EQ(order->m_log, (std::vector<std::string>{"trigger 2", "trigger 0"}));
        return load->R2L_GetString(NewRequestId(), 0, nullptr).str();
    };
    using namespace std::string_literals;
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"\n", "\r\n"},
        {"\r\n", "\r\n"},
        {"\r", "\r\r\n"},
        {"a\r", "a\r\r\n"},
        {"\r\r\n", "\r\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\n\rb", "a\r\n\rb\r\n"},
        {"a\r\rb\r\n", "a\r\rb\r\n"},
        {"\n\r\n\r", "\r\n\r\n\r\r\n"},
        {"a\0b\n\0"s, "a\0b\r\n\0\r\n"s},
        {"\0\r\n\0\n"s, "\0\r\n\0\r\n"s},
        {"tab\there \xE9\n", "tab\there \xE9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(loaded(c.in), c.out);
    }

    // The text read is appended to what the string held, and a file that does not open leaves
    // it as it was; a "\n" first in the file gets its "\r" whatever the string ends with.
    WriteBytes(file, "\nb");
    CString text("x\r");
    ASSERT_TRUE(ReadTextLines(file.c_str(), &text));
    EXPECT_EQ(text.str(), "x\r\r\nb\r\n");
    EXPECT_FALSE(ReadTextLines((dir + "/missing.txt").c_str(), &text));
    EXPECT_EQ(text.str(), "x\r\r\nb\r\n");

    const std::string script =
        "import random, sys\n"
        "folder = sys.argv[1]\n"
        "def lines(data):\n"
        "    pieces = data.split(b'\\n')\n"
        "    last = pieces.pop()\n"
        "    out = b''.join((p[:-1] if p.endswith(b'\\r') else p) + b'\\r\\n' for p in pieces)\n"
        "    return out + (last + b'\\r\\n' if last else b'')\n"
        "rng = random.Random(106)\n"
        "files = []\n"
        "for size in (65535, 65537, 200000, 1048577):\n"
        "    for alphabet in (b'a\\r\\n\\0', b'aaaaaaaaaaaaaaaaaaa\\n', b'aaaaaaaaaaaaaaaaaa\\r\\n', b'\\n', b'\\r'):\n"
        "        table = bytes(alphabet[i % len(alphabet)] for i in range(256))\n"
        "        files.append(rng.randbytes(size).translate(table))\n"
        "for edge in (65536, 1048576):\n"
        "    body = b'x' * (edge - 1) + b'\\r\\n' + b'y' * 10\n"
        "    files += [body, body[:edge], body[:edge] + b'\\n', b'\\n' * edge + b'\\r']\n"
        "for k, data in enumerate(files):\n"
        "    open('%s/in%d' % (folder, k), 'wb').write(data)\n"
        "    open('%s/out%d' % (folder, k), 'wb').write(lines(data))\n"
        "print(len(files))\n";
    const int files = std::stoi(zvtest::RunPython(script, {dir}));
    ASSERT_EQ(files, 28);
    for (int k = 0; k < files; ++k) {
        SCOPED_TRACE("file " + std::to_string(k));
        const std::string in = ReadBytes(dir + "/in" + std::to_string(k));
        // Compared as booleans: a failure must not print megabytes.
        EXPECT_TRUE(loaded(in) == ReadBytes(dir + "/out" + std::to_string(k))) << in.size() << " bytes";
    }
}

// A load holds about the text's size: a file of 32 MiB in lines of 20 to 80 letters, ASCII or
// Japanese in UTF-8 (whose text is a third larger: each letter is kept in four bytes), loads in a
// child that may map only one and a half texts more than it had. A reader that holds the file's
// bytes beside the text it makes of them needs two or more. Python writes the file and counts
// the text's bytes.
TEST_F(FilesTest, TextLoadTakesLittleMoreMemoryThanTheText)
{
    const TextLoad t = MakeTextLoad();
    const std::string file = dir + "/large.txt";
    for (const char* letters : {"x", "\u65e5\u672c\u8a9e\u306e\u97f3\u697d\u3001\u30c6\u30ad\u30b9\u30c8\u3002"}) {
        SCOPED_TRACE(letters);
        const std::string text = zvtest::RunPython(
            "import random, sys\n"
            "rng = random.Random(8)\n"
            "letters = sys.argv[2] * 80\n"
            "kept = [0]  # the text's bytes of the first k letters\n"
            "for c in letters:\n"
            "    kept.append(kept[-1] + (1 if c < '\\x80' else len(c.encode('utf-8')) + 1))\n"
            "lines = []\n"
            "size = text = 0\n"
            "while size < 32 << 20:\n"
            "    k = rng.randint(20, 80)\n"
            "    lines.append(letters[:k].encode('utf-8') + b'\\n')\n"
            "    size += len(lines[-1])\n"
            "    text += kept[k] + 2\n"
            "open(sys.argv[1], 'wb').write(b''.join(lines))\n"
            "print(text)\n",
            {file, letters});
        const size_t textBytes = std::stoull(text);
        t.path->m_stringAnswer = file.c_str();
        const int result = zvtest::RunBoundedChild(
            [&] {
                t.order->m_log.clear();
                Fire(t.trigger);
                // Fired only once the whole text is held; the text is not read back here, since
                // the copy R2L_GetString answers would take a text's size more.
                return t.order->m_log == std::vector<std::string>{"trigger 2", "trigger 0"} ? 0 : 1;
            },
            textBytes + textBytes / 2);
        EXPECT_EQ(result, 0) << "1: not loaded, " << zvtest::kChildThrew << ": an exception (out of memory)";
        EXPECT_EQ(size_t(t.load->R2L_GetString(NewRequestId(), 0, nullptr).GetLength()), 0u)
            << "the child's load stays there";
    }
}

// Only a regular file is read; anything else is a file that does not open (nothing changes,
// nothing fires): a folder, a FIFO (whose open waits for a writer that never comes) and a
// device without end (/dev/zero). Each trigger runs in a child bounded in time and memory, so
// a reader that waits or grows fails here instead of hanging the run or filling the machine.
TEST_F(FilesTest, TextLoadReadsOnlyRegularFiles)
{
    const TextLoad t = MakeTextLoad();  // named, not bound: a lambda below reads it
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteBytes(dir + "/in.txt", "x\ny");
    const struct {
        const char* name;
        std::string path;
        std::string text;  // after the trigger; empty: nothing read, nothing fired
    } cases[] = {
        {"a folder", dir, ""},
        {"a FIFO", fifo, ""},
        {"/dev/zero", "/dev/zero", ""},
        {"a regular file", dir + "/in.txt", "x\r\ny\r\n"},
    };
    enum { kAsExpected, kWrongTriggers, kWrongText };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.path->m_stringAnswer = c.path.c_str();
        const int result = zvtest::RunBoundedChild(
            [&] {
                t.order->m_log.clear();
                Fire(t.trigger);
                const std::vector<std::string> fired =
                    c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{"trigger 2", "trigger 0"};
                if (t.order->m_log != fired)
                    return int(kWrongTriggers);
                if (std::string(t.load->R2L_GetString(NewRequestId(), 0, nullptr)) != c.text)
                    return int(kWrongText);
                return int(kAsExpected);
            },
            size_t(256) << 20);
        EXPECT_EQ(result, kAsExpected) << "1: wrong triggers, 2: wrong text, " << zvtest::kChildThrew
                                       << ": an exception (out of memory), 142: waited past the bound";
    }
}

// A file larger than "Text Load" takes (sparse files of a byte over the limit and of 1.1 GiB) is
// refused before any of it is read: nothing fires, the text stays, and this thread reads next to
// nothing (/proc/thread-self/io's count of bytes read), where reading to the limit first would
// read a GiB. A file that gives no size (those of /proc say 0) is read whole, as any other.
TEST_F(FilesTest, TextLoadRefusesAFileOverItsLimitBeforeReadingIt)
{
    auto [load, path, order, trigger] = MakeTextLoad();
    const auto bytesRead = [] {
        std::ifstream io("/proc/thread-self/io");
        std::string key;
        size_t value = 0;
        while (io >> key >> value) {
            if (key == "rchar:")
                return value;
        }
        ADD_FAILURE() << "no rchar in /proc/thread-self/io";
        return size_t(0);
    };
    auto loaded = [this, load = load] { return std::string(load->R2L_GetString(NewRequestId(), 0, nullptr)); };
    WriteBytes(dir + "/small.txt", "kept\n");
    path->m_stringAnswer = (dir + "/small.txt").c_str();
    Fire(trigger);
    ASSERT_EQ(loaded(), "kept\r\n");

    const struct {
        const char* what;
        off_t size;
    } sizes[] = {
        {"a byte over the limit", off_t(kMaxTextFileBytes) + 1},
        {"1.1 GiB", (off_t(1) << 30) / 10 * 11},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.what);
        const std::string file = dir + "/large.txt";
        WriteBytes(file, "line\n");
        ASSERT_EQ(truncate(file.c_str(), c.size), 0);
        path->m_stringAnswer = file.c_str();
        order->m_log.clear();
        const size_t before = bytesRead();
        Fire(trigger);
        const size_t read = bytesRead() - before;
        EXPECT_TRUE(order->m_log.empty());
        EXPECT_EQ(loaded(), "kept\r\n");
        EXPECT_LT(read, size_t(64) << 10) << "bytes read";
        unlink(file.c_str());
    }

    path->m_stringAnswer = "/proc/self/status";
    order->m_log.clear();
    Fire(trigger);
    EXPECT_EQ(order->m_log, (std::vector<std::string>{"trigger 2", "trigger 0"}));
    const std::string status = loaded();
    EXPECT_EQ(status.substr(0, 6), "Name:\t");
    EXPECT_NE(status.find("\r\nPid:\t"), std::string::npos);
    EXPECT_EQ(status.substr(status.size() - 2), "\r\n");
}

// Another program rewrites a file while "Text Load" reads it (the read hook writes before a
// piece of a read after the first): the text is what one version of the file makes, never one
// version's bytes read by another's form (« café » of Windows-1252 read as UTF-8 would be kept
// bytes; 日本 of UTF-8 read as Windows-1252 "æ—¥æœ¬"), nor a file cut at another version's
// length (a /proc file, made anew at each read, whose numbers grew), nor the start of one
// version and the end of another. The file is rewritten in place, emptied and written again,
// appended to, cut short or replaced by a rename: between the first read and the next, before
// every read after the first (in the other form each time), or inside a read, between two of
// its pieces (in the same form and size: only the file's times tell the change, and the first
// version's are set an hour back, so that a write in the same tick of the clock tells it too).
// Python's codecs write the versions, each of lines of letters whose text is known.
TEST_F(FilesTest, TextLoadGivesTheTextOfOneVersionOfAFileRewrittenAsItIsRead)
{
    auto [load, path, order, trigger] = MakeTextLoad();
    enum class How { InPlace, Emptied, Appended, CutShort, RenamedOver };
    enum class When { BeforeTheSecondRead, BeforeEveryRead, InsideTheSecondRead };
    const struct {
        const char* what;
        const char* first;  // lines of letters in UTF-8, and the codec of the file's program
        const char* firstCodec;
        const char* second;
        const char* secondCodec;
        int repeat;  // lines of both versions repeated so many times
        How how;
        When when;
    } rows[] = {
        {"Windows-1252 over UTF-8, in place", "\u00ab caf\u00e9 \u00bb \u65e5\u672c\n", "utf-8",
         "\u00ab caf\u00e9 \u00bb et \u00ab th\u00e9 \u00bb !\n", "cp1252", 1, How::InPlace, When::BeforeTheSecondRead},
        {"UTF-8 over Windows-1252, in place", "\u00ab caf\u00e9 \u00bb\n", "cp1252",
         "\u65e5\u672c \u00ab caf\u00e9 \u00bb\n", "utf-8", 1, How::InPlace, When::BeforeTheSecondRead},
        {"Windows-1252 over UTF-8, emptied and written", "\u00ab caf\u00e9 \u00bb \u65e5\u672c\n", "utf-8",
         "\u00ab caf\u00e9 \u00bb\n", "cp1252", 1, How::Emptied, When::BeforeTheSecondRead},
        {"UTF-8 over Windows-1252, emptied and written", "\u00ab caf\u00e9 \u00bb | \u201eGru\u00df\u201c\n", "cp1252",
         "\u65e5\u672c /\u0283\u0259/ caf\u00e9\n", "utf-8", 1, How::Emptied, When::BeforeTheSecondRead},
        {"a /proc file whose numbers grew", "size: 9\nused: 512\n", "ascii", "size: 10\nused: 1024\n", "ascii", 1,
         How::InPlace, When::BeforeTheSecondRead},
        {"appended to, in another form", "kick.wav\n", "utf-8", "kick.wav\n\u65e5\u672c.wav\n", "utf-8", 1,
         How::Appended, When::BeforeTheSecondRead},
        {"cut short", "kick.wav\nsnare.wav\n", "ascii", "kick.wav\n", "ascii", 1, How::CutShort,
         When::BeforeTheSecondRead},
        {"replaced by a rename", "\u65e5\u672c caf\u00e9\n", "utf-8", "\u00ab caf\u00e9 \u00bb\n", "cp1252", 1,
         How::RenamedOver, When::BeforeTheSecondRead},
        {"rewritten before every read, in the other form each time", "\u00ab caf\u00e9 \u00bb \u65e5\u672c\n", "utf-8",
         "\u00ab caf\u00e9 \u00bb\n", "cp1252", 1, How::Emptied, When::BeforeEveryRead},
        {"rewritten inside a read, in the same form and size", "take 1 of the loop\n", "ascii", "take 2 of the loop\n",
         "ascii", 20000, How::InPlace, When::InsideTheSecondRead},
    };
    // The versions' bytes, from one run of Python: per row, the first and the second in hex.
    std::vector<std::string> args;
    for (const auto& row : rows) {
        args.insert(args.end(), {row.first, row.firstCodec, row.second, row.secondCodec, std::to_string(row.repeat)});
    }
    std::istringstream versions(zvtest::RunPython(
        "import sys\n"
        "a = sys.argv[1:]\n"
        "for k in range(0, len(a), 5):\n"
        "    for letters, codec in ((a[k], a[k + 1]), (a[k + 2], a[k + 3])):\n"
        "        print((letters * int(a[k + 4])).encode(codec).hex())\n",
        args));
    const auto textOf = [](const char* letters, int repeat) {
        CString line = Utf8ToAnsi(letters);
        line.Replace("\n", "\r\n");
        std::string text;
        for (int k = 0; k < repeat; ++k)
            text += line.str();
        return text;
    };
    struct HookReset {
        ~HookReset() { SetTextReadHook(nullptr); }
    } hookReset;
    const std::string file = dir + "/rewritten.txt";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string firstHex, secondHex;
        ASSERT_TRUE(versions >> firstHex >> secondHex);
        const std::string first = BytesOfHex(firstHex), second = BytesOfHex(secondHex);
        WriteBytes(file, first);
        const timespec anHourBack = {time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourBack, anHourBack};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        int writes = 0;
        SetTextReadHook([&](const std::string& at, int read, size_t offset) {
            const bool now = row.when == When::BeforeEveryRead       ? offset == 0
                             : row.when == When::BeforeTheSecondRead ? read == 2 && offset == 0 && writes == 0
                                                                     : read == 2 && offset > 0 && writes == 0;
            if (!now)
                return;
            const std::string& next = writes++ % 2 == 0 ? second : first;
            int fd = -1;
            switch (row.how) {
            case How::InPlace: fd = open(at.c_str(), O_WRONLY); break;
            case How::Emptied: fd = open(at.c_str(), O_WRONLY | O_TRUNC); break;
            case How::Appended: fd = open(at.c_str(), O_WRONLY | O_APPEND); break;
            case How::CutShort: ASSERT_EQ(truncate(at.c_str(), off_t(next.size())), 0); return;
            case How::RenamedOver:
                WriteBytes(at + ".new", next);
                ASSERT_EQ(rename((at + ".new").c_str(), at.c_str()), 0);
                return;
            }
            ASSERT_GE(fd, 0);
            const std::string bytes = row.how == How::Appended ? next.substr(first.size()) : next;
            EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
            close(fd);
        });
        path->m_stringAnswer = file.c_str();
        order->m_log.clear();
        Fire(trigger);
        SetTextReadHook(nullptr);
        EXPECT_GT(writes, 0) << "the file was not rewritten";
        EXPECT_EQ(order->m_log, (std::vector<std::string>{"trigger 2", "trigger 0"}));
        const std::string text = load->R2L_GetString(NewRequestId(), 0, nullptr).str();
        const bool one = text == textOf(row.first, row.repeat) || text == textOf(row.second, row.repeat);
        // Compared as a boolean: a failure must not print megabytes.
        EXPECT_TRUE(one) << AnsiToUtf8(CString(text.substr(0, 80)));
        unlink(file.c_str());
    }
}

TEST_F(FilesTest, TextSaveWritesTheBytesAsTheyAreAndSurvivesAFullDisk)
{
    auto [save, text, path, done, trigger] = MakeTextSave();

    const std::string empty = dir + "/empty.txt";
    WriteBytes(empty, "old contents");
    path->m_stringAnswer = empty.c_str();
    Fire(trigger);
    EXPECT_EQ(Fires(done), 1);
    EXPECT_EQ(ReadBytes(empty), "");

    // Line ends and Windows-1252 bytes unchanged (cmp against the text written by Python).
    const std::string bytes = "line\r\nbare\nlone\r\xE9\x80 end";
    text->m_stringAnswer = CString(bytes.c_str(), int(bytes.size()));
    CString backslashed = (dir + "/out.txt").c_str();
    backslashed.Replace('/', '\\');
    path->m_stringAnswer = backslashed;
    Fire(trigger);
    EXPECT_EQ(Fires(done), 2);
    Shell(std::string(ZV_PYTHON) + " -c \"open('" + dir + "/expected.txt','wb').write(b'line\\r\\nbare\\nlone\\r\\xe9\\x80 end')\"");
    EXPECT_EQ(Shell("cmp '" + dir + "/out.txt' '" + dir + "/expected.txt' && echo same"), "same\n");

    // A name with 0xE9 is "é" on disk.
    path->m_stringAnswer = CString((dir + "/caf\xE9.txt").c_str());
    Fire(trigger);
    EXPECT_EQ(Fires(done), 3);
    const std::string listed =
        Shell(std::string(ZV_PYTHON) + " -c \"import os,sys; sys.stdout.buffer.write(repr(sorted(os.listdir('" + dir +
            "'))).encode())\"");
    EXPECT_NE(listed.find("'café.txt'"), std::string::npos) << listed;

    // The disk is full (the file takes no byte): no Done, and the program goes on.
    path->m_stringAnswer = CString((dir + "/full.txt").c_str());
    {
        zvtest::FileSizeLimit noRoom(0);
        EXPECT_NO_THROW(Fire(trigger));
    }
    EXPECT_EQ(Fires(done), 3);
    // The disk fills at the very last write, of a text whose UTF-8 goes out in several pieces
    // and of a Windows-1252 text's bytes: no Done, and the file holds what fitted.
    std::string japanese;
    while (japanese.size() < 400000)
        japanese += "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\r\n";
    for (const CString& large : {Utf8ToAnsi(japanese), CString(std::string(400000, 'x').c_str())}) {
        const std::string file = dir + "/late.txt";
        const size_t size = AnsiToFileText(large).size();
        text->m_stringAnswer = large;
        path->m_stringAnswer = file.c_str();
        {
            zvtest::FileSizeLimit lastByteMissing((long long)size - 1);
            EXPECT_NO_THROW(Fire(trigger));
        }
        EXPECT_EQ(Fires(done), 3);
        EXPECT_EQ(ReadBytes(file).size(), size - 1);
    }
    // A folder that does not exist: no Done.
    path->m_stringAnswer = CString((dir + "/no/such/file").c_str());
    Fire(trigger);
    EXPECT_EQ(Fires(done), 3);
}

TEST_F(FilesTest, FindFilesAgreesWithPythonGlob)
{
    for (const char* name : {"a.txt", "B.wav", "ab.txt", "abc.wav", "noext", "x y.txt", "sub"})
        WriteBytes(dir + "/" + name, "");
    Shell("rm '" + dir + "/sub' && mkdir '" + dir + "/sub'");
    ExpectFindFilesAsGlob({"a*", "?b.txt", "*.wav", "*o*", "x y.*", "*.txt", "s*"});
}

TEST(FindFilesRules, WindowsWildcards)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"Readme.TXT", "*.txt", true},  {"readme.txt", "README.*", true}, {"noext", "*.*", true},
        {"noext", "noext.*", true},     {"noext", "*.", true},            {"a.b", "*.", false},
        {"ab", "?", false},             {"ab", "??", true},               {"abc", "??", false},
        {".", "*", true},               {"..", "*", true},                {".", "*.*", true},
        {"[x]", "[x]", true},           {"x", "[x]", false},              {"\xC9t\xE9", "\xE9T\xC9", true},
        {"abcabd", "*abd", true},       {"a.tar.gz", "*.gz", true},       {"a.gz.tar", "*.gz", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

// A pattern and a name are compared letter by letter: a letter Windows-1252 lacks (kept in its
// own form) and a kept byte of a name that is no UTF-8 are one letter each, matched by "?" and
// by nothing but themselves; the letters of Windows-1252 fold as before, whatever bytes follow
// them. The names are as the program holds them (PathFromDisk of the system's bytes), the
// patterns as a design writes them, or as typed where they hold letters Windows-1252 lacks.
TEST(FindFilesRules, LettersAreComparedWhole)
{
    const auto P = [](const char* utf8) { return std::string(Utf8ToAnsi(utf8).c_str()); };
    const std::string kept = std::string(SystemToAnsi("lat\xE9.txt").c_str());  // a Latin-1 byte
    struct Case {
        const char* what;
        std::string name;
        std::string pattern;
        bool matches;
    } cases[] = {
        // 音 is E9 9F B3, 日 E6 97 A5 in UTF-8: é, æ and — are bytes of theirs, none a letter of theirs.
        {"\u00e9 in \u97f3", P("\u97f3.txt"), "*\xE9*", false},
        {"\u00e9 beside \u65e5", P("caf\u00e9-\u65e5.txt"), "*\xE9*", true},
        {"\u2014 in \u65e5", P("\u65e5.txt"), "*\x97*", false},
        {"\u00e6 in \u65e5", P("\u65e5.txt"), "*\xE6*", false},
        {"\u00c6 in \u65e5", P("\u65e5.txt"), "*\xC6*", false},
        {"? is one CJK letter", P("\u97f3.txt"), "?.txt", true},
        {"??? is not", P("\u97f3.txt"), "???.txt", false},
        {"???? is not", P("\u97f3.txt"), "????.txt", false},
        {"? is one emoji", P("\U0001F3B9.wav"), "?.wav", true},
        {"?? is not", P("\U0001F3B9.wav"), "??.wav", false},
        {"a CJK letter itself", P("\u65e5\u8a18.txt"), P("*\u65e5*"), true},
        {"a CJK letter in the middle", P("a\u65e5b.txt"), "a?b.*", true},
        // A kept letter has no case: Ł and ł are two letters.
        {"\u0141 and \u0142", P("\u0142\u00f3dz"), P("\u0141*"), false},
        {"\u0141 itself", P("\u0141\u00f3dz"), P("\u0141\u00d3*"), true},
        // Windows-1252 letters fold as before, whatever bytes follow them.
        {"\u00e9 and \u00c9", "caf\xE9.TXT", "CAF\xC9.txt", true},
        {"\u0160\u0152\u017d\u0178", "\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F", true},
        {"\u00d7 and \u00f7 are no pair", "\xF7", "\xD7", false},
        {"Fu\u00df\u00bb", P("Fu\u00df\u00bb.txt"), "fu\xDF\xBB*", true},
        {"CAF\u00c9\u2026 and caf\u00e9\u2026", P("caf\u00e9\u2026.txt"), "CAF\xC9\x85.TXT", true},
        {"\u201eGru\u00df\u201c", P("\u201eGru\u00df\u201c.txt"), "\x84?ru\xDF\x93.*", true},
        // A kept byte (a Latin-1 é on disk) is one letter, and no é.
        {"? is a kept byte", kept, "lat?.txt", true},
        {"a kept byte is no \u00e9", kept, "*\xE9*", false},
        {"a kept byte is no \u00c9", kept, "LAT\xC9.TXT", false},
        {"a kept byte itself", kept, std::string("L") + SystemToAnsi("AT\xE9").c_str() + "*", true},
        {"\u00e9 is no kept byte", "lat\xE9.txt", kept, false},
        // A design's "Ã©" is those two letters, no é.
        {"\u00c3\u00a9 is no \u00e9", "caf\xE9.txt", "*\xC3\xA9*", false},
        {"\u00c3\u00a9 itself", P("caf\u00c3\u00a9.txt"), "*\xC3\xA9*", true},
        // The dot rules hold for names of kept letters.
        {"*.* without a dot", P("\u65e5\u8a18"), "*.*", true},
        {"name.* without a dot", P("\u65e5\u8a18"), P("\u65e5\u8a18.*"), true},
        {"a shorter name.*", P("\u65e5\u8a18"), P("\u65e5.*"), false},
        {"*. with a dot", P("\u65e5.txt"), "*.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MatchesFilePattern(CString(c.name.c_str()), CString(c.pattern.c_str())), c.matches);
    }
}

// Find Files over real names, letter by letter, as Python's glob matches them (on names the
// system gives, a byte that is no UTF-8 is one letter there too): names with letters
// Windows-1252 lacks, a Latin-1 twin of a UTF-8 name and a Latin-1-only name. The patterns are
// typed text; each listed name, in the system's bytes, is what glob lists.
TEST_F(FilesTest, FindFilesMatchesLetterByLetterAsPythonGlob)
{
    MakeFilesByPython(dir, {{"lat\xC3\xA9.txt", ""}, {"lat\xE9.txt", ""}, {"only\xE8.txt", ""},
                            {"\xE9\x9F\xB3.txt", ""}, {"caf\xC3\xA9-\xE6\x97\xA5.txt", ""},
                            {"\xE6\x97\xA5.txt", ""}, {"\xF0\x9F\x8E\xB9.wav", ""}, {"\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", ""}});
    ExpectFindFilesAsGlob({"*\u00e9*", "?.txt", "???.txt", "*\u2014*", "*\u00e6*", "*\u00c6*", "lat?.txt", "only?.txt",
                           "*\u65e5*", "?.wav", "\u0141?d?.txt", "*.txt"});
}

// A name on disk that is no UTF-8 is listed as a name of its own, and that name reaches its
// own file: a Latin-1 "lat\xE9.txt" beside a UTF-8 "laté.txt" is listed apart from it, and each
// loads and saves its own file; a Latin-1-only name loads, and a save to it writes that file
// and makes no UTF-8 twin. The files are made and read by Python.
TEST_F(FilesTest, ListedNamesThatAreNoUtf8ReachTheirOwnFiles)
{
    MakeFilesByPython(dir, {{"lat\xC3\xA9.txt", "utf-8"}, {"lat\xE9.txt", "latin-1"}, {"only\xE8.txt", "only"}});
    auto* find = Make<CInstFindFiles>(TypeId::FindFiles);
    Text(find, 0, (dir + "\\*").c_str());
    Fire(Feed(find, 1));
    std::map<std::string, CString> listed;  // by the system's bytes
    for (const CString& n : *find->R2L_GetStringArray(NewRequestId(), 0))
        if (n != "." && n != "..")
            listed[DiskPath(n)] = n;
    ASSERT_EQ(listed.size(), 3u);
    ASSERT_EQ(listed.count("lat\xC3\xA9.txt"), 1u);
    ASSERT_EQ(listed.count("lat\xE9.txt"), 1u);
    ASSERT_EQ(listed.count("only\xE8.txt"), 1u);
    EXPECT_NE(listed["lat\xC3\xA9.txt"], listed["lat\xE9.txt"]);

    auto [load, loadPath, order, loadTrigger] = MakeTextLoad();
    auto [save, text, savePath, saved, saveTrigger] = MakeTextSave();
    const struct {
        const char* disk;
        const char* contents;
    } files[] = {{"lat\xC3\xA9.txt", "utf-8"}, {"lat\xE9.txt", "latin-1"}, {"only\xE8.txt", "only"}};
    for (const auto& f : files) {
        SCOPED_TRACE(HexOf(f.disk));
        // As a design joins them: the folder, "\" and the listed name.
        const CString path = CString(dir.c_str()) + "\\" + listed[f.disk];
        loadPath->m_stringAnswer = path;
        order->m_log.clear();
        Fire(loadTrigger);
        EXPECT_EQ(order->m_log, (std::vector<std::string>{"trigger 2", "trigger 0"}));
        EXPECT_EQ(std::string(load->R2L_GetString(NewRequestId(), 0, nullptr)), std::string(f.contents) + "\r\n");
        text->m_stringAnswer = CString("saved to ") + f.contents;
        savePath->m_stringAnswer = path;
        Fire(saveTrigger);
    }
    EXPECT_EQ(Fires(saved), 3);
    EXPECT_EQ(FilesByPython(dir), (std::map<std::string, std::string>{{"lat\xC3\xA9.txt", "saved to utf-8"},
                                                                      {"lat\xE9.txt", "saved to latin-1"},
                                                                      {"only\xE8.txt", "saved to only"}}));
}

// "Text Save" writes a text Windows-1252 holds whole as its bytes and any other in UTF-8, and
// "Text Load" gives back the text saved, whatever it holds; files other programs wrote are read
// as their letters: UTF-8 where the whole file is UTF-8 (and holds no letter Windows-1252 texts
// make by accident), Windows-1252 otherwise. The texts are
// named by the system (French and German names, whatever bytes follow one another). Python's
// codecs write the files of other programs and say what each saved file must hold.
TEST_F(FilesTest, TextSaveAndLoadKeepEveryTextAndReadOtherProgramsFilesAsTheirLetters)
{
    auto [load, loadPath, order, loadTrigger] = MakeTextLoad();
    auto [save, text, savePath, saved, saveTrigger] = MakeTextSave();
    const auto P = [](const char* utf8) { return Utf8ToAnsi(utf8); };
    auto loaded = [&, load = load, loadPath = loadPath, loadTrigger = loadTrigger](const CString& path) {
        loadPath->m_stringAnswer = path;
        Fire(loadTrigger);
        return load->R2L_GetString(NewRequestId(), 0, nullptr);
    };
    const CString folder = CString(dir.c_str()) + "\\";
    const struct {
        const char* name;  // UTF-8
        const char* text;  // UTF-8, one line
        const char* codec;
    } texts[] = {
        {"Stra\u00df\u2026-\u201eGru\u00df\u201c.txt", "\u00ab\u00a0caf\u00e9\u00a0\u00bb | \u201eGru\u00df\u201c | Fu\u00df\u00bb",
         "cp1252"},
        {"CAF\u00c9\u2026.txt", "CAF\u00c9\u2026", "cp1252"},  // its bytes, C9 85, are UTF-8 of no real text
        {"wei\u00df\u2026.txt", "wei\u00df\u2026", "cp1252"},
        {"\u00c3\u00a9.txt", "\u00c3\u00a9", "utf-8"},
        {"\u65e5\u8a18.txt", "\u65e5\u8a18 \u0141\u00f3d\u017a \U0001F3B9 caf\u00e9", "utf-8"},
    };
    std::map<std::string, std::string> expected;
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        text->m_stringAnswer = P(t.text) + "\r\n";
        savePath->m_stringAnswer = folder + P(t.name);
        Fire(saveTrigger);
        expected[t.name] = zvtest::RunPython("import sys\nsys.stdout.buffer.write((sys.argv[1] + '\\r\\n').encode(sys.argv[2]))\n",
                                             {t.text, t.codec});
        EXPECT_EQ(loaded(folder + P(t.name)), P(t.text) + "\r\n");
    }
    EXPECT_EQ(Fires(saved), int(std::size(texts)));
    EXPECT_EQ(FilesByPython(dir), expected);

    // Other programs' files, by name as the design spells them.
    MakeFilesByPython(dir, {{"Fu\xC3\x9F\xC2\xBB.txt", "reached"},
                            {"w.txt", "\xAB\xA0" "caf\xE9\xA0\xBB | \x84Gru\xDF\x93 | CAF\xC9\x85 | Fu\xDF\xBB | \xC3\xA9"},
                            {"u.txt", "\xE6\x97\xA5\xE6\x9C\xAC \xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x80\x9EGru\xC3\x9F\xE2\x80\x9C"},
                            {"bom.txt", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9"}});
    EXPECT_EQ(AnsiToUtf8(loaded(folder + "w.txt")),
              "\u00ab\u00a0caf\u00e9\u00a0\u00bb | \u201eGru\u00df\u201c | CAF\u00c9\u2026 | Fu\u00df\u00bb | \u00c3\u00a9\r\n");
    EXPECT_EQ(AnsiToUtf8(loaded(folder + "u.txt")), "\u65e5\u672c \u0141\u00f3d\u017a \u201eGru\u00df\u201c\r\n");
    EXPECT_EQ(AnsiToUtf8(loaded(folder + "bom.txt")), "\u00e9t\u00e9\r\n");
    // A design's "Fuß».txt" names the file of those letters, as a pattern does.
    EXPECT_EQ(loaded(folder + "Fu\xDF\xBB.txt"), "reached\r\n");
    auto* find = Make<CInstFindFiles>(TypeId::FindFiles);
    Text(find, 0, (dir + "\\Fu\xDF\xBB*").c_str());
    Fire(Feed(find, 1));
    EXPECT_EQ(*find->R2L_GetStringArray(NewRequestId(), 0), (std::vector<CString>{"Fu\xDF\xBB.txt"}));
}

// Files of other programs, written by Python's codecs, are read by "Text Load" as the letters
// they hold: a file of UTF-8 throughout that holds a letter beyond ASCII which no Windows-1252
// text makes by accident is UTF-8, whatever else it holds (Azerbaijani's ə, phonetic signs and
// Hausa's hooked letters of U+0240..U+02AF beside ı, ş, ç, é, ƙ or 日), even where that letter
// is Windows-1252's UTF-8 read as Windows-1252 ("Ã©", é); one whose only letters beyond ASCII
// are those a Windows-1252 text makes by accident (accented capitals and ß before a symbol, a
// quote or a no-break space) is Windows-1252, as a Windows program's file of such letters is,
// and so is a UTF-8 file of such letters alone; the byte order mark makes any file UTF-8.
TEST_F(FilesTest, TextLoadReadsUtf8WithALetterOfARealTextAsItsLetters)
{
    auto [load, path, order, trigger] = MakeTextLoad();
    const struct {
        const char* letters;  // as the file's program wrote them, UTF-8
        const char* codec;
        const char* read;  // what "Text Load" reads, UTF-8; null: the letters written
    } files[] = {
        {"Bak\u0131 \u015f\u0259h\u0259ri g\u00f6z\u0259ldir.", "utf-8", nullptr},
        {"/\u0283\u0259/ bonjour, \u00e7a va", "utf-8", nullptr},
        {"\u65e5\u672c /\u0283\u0259/ caf\u00e9", "utf-8", nullptr},
        {"\u0253a\u0199i \u0257an", "utf-8", nullptr},
        {"\u0259 \U0001F3B9", "utf-8", nullptr},
        {"Fu\u00df\u00bb CAF\u00c9\u2026 wei\u00df\u2026", "cp1252", nullptr},
        {"CAF\u00c9\u2026 \u00c9\u00a0! \u00dc\u20ac \u00c2\u2026 \u00ca\u2039", "cp1252", nullptr},
        {"\u00ab\u00a0caf\u00e9\u00a0\u00bb | \u201eGru\u00df\u201c | CAF\u00c9\u2026", "cp1252", nullptr},
        {"Fu\u00df\u00bb \u00c3\u00a9", "cp1252", "Fu\u07fb \u00e9"},
        {"/\u0283\u0259/ \u0253 \u07d2", "utf-8", "/\u00ca\u0192\u00c9\u2122/ \u00c9\u201c \u00df\u2019"},
        {"/\u0283\u0259/ \u0253 \u07d2", "utf-8-sig", nullptr},
    };
    std::vector<std::string> args;
    for (const auto& f : files)
        args.insert(args.end(), {f.letters, f.codec});
    std::istringstream written(zvtest::RunPython(
        "import sys\n"
        "for k in range(1, len(sys.argv), 2):\n"
        "    print(sys.argv[k].encode(sys.argv[k + 1]).hex())\n",
        args));
    for (const auto& f : files) {
        SCOPED_TRACE(std::string(f.letters) + " in " + f.codec);
        std::string hex;
        ASSERT_TRUE(written >> hex);
        const std::string file = dir + "/other.txt";
        WriteBytes(file, BytesOfHex(hex));
        path->m_stringAnswer = file.c_str();
        order->m_log.clear();
        Fire(trigger);
        EXPECT_EQ(order->m_log, (std::vector<std::string>{"trigger 2", "trigger 0"}));
        EXPECT_EQ(AnsiToUtf8(load->R2L_GetString(NewRequestId(), 0, nullptr)),
                  std::string(f.read ? f.read : f.letters) + "\r\n");
    }
}

// "Text Save" then "Text Load" give back every text, each beside Japanese, beside German
// Windows-1252 letters and beside ASCII alone: texts whose UTF-8 holds letters that "Text Load"
// takes for a Windows-1252 text's accident where a file holds no other letter beyond ASCII
// (Azerbaijani's ə, phonetic signs, Hausa's hooked letters, N'Ko, a pasted U+0085), a Japanese
// text cut by bytes inside its letters (continuation bytes and a stray 0x81, which comes back as
// the kept U+0081 it is shown as), a text that opens with a typed U+FEFF, and Windows-1252 texts
// whose bytes are the UTF-8 of an accident's letters, with and without the UTF-8 of a real
// letter. What each file holds, by Python's codecs: the text's Windows-1252 bytes where they
// read back as the text, else its UTF-8 where that reads back, else the byte order mark and its
// UTF-8 (the reading rule of String.h, "text files", in Python).
TEST_F(FilesTest, TextSaveThenTextLoadGiveBackEveryText)
{
    auto [load, loadPath, order, loadTrigger] = MakeTextLoad();
    auto [save, text, savePath, saved, saveTrigger] = MakeTextSave();
    // 81 E6 97 A5 | 81 E6 9C AC | 81 E8 AA 9E: bytes 2 to 8 are the ends of 日, 本 and a stray 0x81.
    const CString japanese = Utf8ToAnsi("\u65e5\u672c\u8a9e");
    const struct {
        const char* what;
        CString text;
        const char* letters;  // UTF-8
    } rows[] = {
        {"Azerbaijani", Utf8ToAnsi("Bak\u0131 \u015f\u0259h\u0259ri"), "Bak\u0131 \u015f\u0259h\u0259ri"},
        {"phonetic signs", Utf8ToAnsi("\u65e5\u672c /\u0283\u0259/ caf\u00e9"), "\u65e5\u672c /\u0283\u0259/ caf\u00e9"},
        {"a pasted U+0085", Utf8ToAnsi("line\u0085next"), "line\u0085next"},
        {"N'Ko", Utf8ToAnsi("\u07d2\u07de\u07cf"), "\u07d2\u07de\u07cf"},
        {"Hausa", Utf8ToAnsi("\u0253a\u0199i \u0257an"), "\u0253a\u0199i \u0257an"},
        {"Japanese cut by bytes", japanese.Mid(2, 7), "\u2014\u00a5\u672c\u0081"},
        {"a typed U+FEFF first", Utf8ToAnsi("\ufeffkick.wav"), "\ufeffkick.wav"},
        {"phonetic signs alone", Utf8ToAnsi("/\u0283\u0259/"), "/\u0283\u0259/"},
        {"Windows-1252 of an accident's letters", "Fu\xDF\xBB CAF\xC9\x85 wei\xDF\x85",
         "Fu\u00df\u00bb CAF\u00c9\u2026 wei\u00df\u2026"},
        {"Windows-1252 of an accident's and a real letter", "Fu\xDF\xBB \xC3\xA9", "Fu\u00df\u00bb \u00c3\u00a9"},
        {"\u0259 beside Windows-1252 of an accident's letters", Utf8ToAnsi("\u0259 CAF\u00c9\u2026"),
         "\u0259 CAF\u00c9\u2026"},
    };
    const struct {
        CString text;
        const char* letters;
    } besides[] = {
        {Utf8ToAnsi("\u65e5\u672c"), "\u65e5\u672c"}, {"\x84Gru\xDF\x93", "\u201eGru\u00df\u201c"}, {"kick", "kick"}};
    const std::string fileOf =
        "import sys\n" + std::string(zvtest::kPythonTextFileRule) +
        "for t in sys.argv[1:]:\n"
        "    try:\n"
        "        own = b''.join(bytes([ord(c)]) if c in '\\x81\\x8d\\x8f\\x90\\x9d' else c.encode('cp1252')\n"
        "                       for c in t)\n"
        "    except UnicodeEncodeError:\n"
        "        own = None\n"
        "    utf8 = t.encode('utf-8')\n"
        "    for file in (own, utf8, b'\\xef\\xbb\\xbf' + utf8):\n"
        "        if file is not None and letters(file) == t:\n"
        "            break\n"
        "    print(file.hex())\n";
    std::vector<std::string> texts;
    for (const auto& row : rows) {
        for (const auto& beside : besides)
            texts.push_back(std::string(row.letters) + " " + beside.letters + "\r\n");
    }
    std::istringstream files(zvtest::RunPython(fileOf, texts));
    int k = 0;
    for (const auto& row : rows) {
        for (const auto& beside : besides) {
            const CString typed = row.text + " " + beside.text + "\r\n";
            const std::string letters = std::string(row.letters) + " " + beside.letters + "\r\n";
            SCOPED_TRACE(std::string(row.what) + " beside " + beside.letters);
            const std::string file = dir + "/saved" + std::to_string(k++) + ".txt";
            text->m_stringAnswer = typed;
            savePath->m_stringAnswer = file.c_str();
            const int fired = Fires(saved);
            Fire(saveTrigger);
            EXPECT_EQ(Fires(saved), fired + 1);
            std::string expected;
            ASSERT_TRUE(files >> expected);
            EXPECT_EQ(HexOf(ReadBytes(file)), expected);
            loadPath->m_stringAnswer = file.c_str();
            Fire(loadTrigger);
            const CString back = load->R2L_GetString(NewRequestId(), 0, nullptr);
            EXPECT_TRUE(zvtest::LettersOfText(back) == zvtest::LettersOfText(typed)) << AnsiToUtf8(back);
            EXPECT_EQ(AnsiToUtf8(back), letters);
        }
    }
}

// A Find Files listing saved by "Text Save" and loaded back by "Text Load" names the same files:
// names of letters Windows-1252 lacks, French and German names, names that are no UTF-8 (kept
// bytes, which the file holds as the names' own bytes), UTF-8 names of which one holds a letter
// "Text Load" takes for a Windows-1252 text's accident where no other letter beyond ASCII is
// beside it (ə), and names of such letters alone. What another program reads: each name as the
// disk has it, after the byte order mark where the listing holds kept bytes or no letter beyond
// ASCII but such ones.
TEST_F(FilesTest, ASavedListingLoadedBackNamesTheSameFiles)
{
    using Files = std::vector<std::pair<std::string, std::string>>;  // names on disk, contents
    const struct {
        Files files;
        bool marked;
    } listings[] = {
        {{{"lat\xC3\xA9.txt", "utf-8"}, {"lat\xE9.txt", "latin-1"}, {"\xE6\x97\xA5\xE8\xA8\x98.txt", "cjk"},
          {"Fu\xC3\x9F\xC2\xBB.txt", "german"}},
         true},
        {{{"\xC5\x9F\xC9\x99h\xC9\x99r.txt", "azerbaijani"}, {"\xE6\x97\xA5\xE8\xA8\x98.txt", "cjk"},
          {"Stra\xC3\x9F" "e.txt", "german"}},
         false},
        {{{"\xCA\x83\xC9\x99.txt", "phonetic"}, {"kick.txt", "ascii"}}, true},
    };
    for (size_t k = 0; k < std::size(listings); ++k) {
        const Files& files = listings[k].files;
        SCOPED_TRACE(HexOf(files[0].first));
        const std::string folder = dir + "/" + std::to_string(k);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        MakeFilesByPython(folder, files);
        auto* find = Make<CInstFindFiles>(TypeId::FindFiles);
        Text(find, 0, (folder + "\\*.txt").c_str());
        Fire(Feed(find, 1));
        auto [save, text, savePath, saved, saveTrigger] = MakeTextSave();
        text->m_stringAnswer = find->R2L_GetString(NewRequestId(), 0, nullptr);
        savePath->m_stringAnswer = CString((folder + "/listing").c_str());
        Fire(saveTrigger);
        ASSERT_EQ(Fires(saved), 1);
        const std::string listing = FilesByPython(folder)["listing"];
        const size_t mark = listings[k].marked ? 3 : 0;
        ASSERT_EQ(listing.substr(0, mark), std::string("\xEF\xBB\xBF", mark));
        size_t names = mark;
        for (const auto& f : files) {
            EXPECT_NE(listing.find(f.first + "\r\n"), std::string::npos) << HexOf(f.first);
            names += f.first.size() + 2;
        }
        EXPECT_EQ(listing.size(), names);

        auto [load, loadPath, order, loadTrigger] = MakeTextLoad();
        loadPath->m_stringAnswer = CString((folder + "/listing").c_str());
        Fire(loadTrigger);
        const CString loaded = load->R2L_GetString(NewRequestId(), 0, nullptr);
        ASSERT_EQ(loaded, text->m_stringAnswer);
        std::set<std::string> reached;
        for (int from = 0, end; (end = loaded.Find("\r\n", from)) >= 0; from = end + 2) {
            loadPath->m_stringAnswer = CString(folder.c_str()) + "\\" + loaded.Mid(from, end - from);
            Fire(loadTrigger);
            reached.insert(load->R2L_GetString(NewRequestId(), 0, nullptr).c_str());
        }
        std::set<std::string> contents;
        for (const auto& f : files)
            contents.insert(f.second + "\r\n");
        EXPECT_EQ(reached, contents);
    }
}

TEST_F(FilesTest, FindFilesListsDotEntriesAndFiresAllThreeWhenNothingMatches)
{
    WriteBytes(dir + "/one", "");
    auto* find = Make<CInstFindFiles>(TypeId::FindFiles);
    CRecorder* filter = Text(find, 0, (dir + "/*").c_str());
    CRecorder* order = Probe();
    Connect(find, 0, order, kStringPin);
    Connect(find, 1, order, kFloatPin);
    Connect(find, 2, order, kBoolPin);
    CRecorder* trigger = Feed(find, 1);
    order->m_log.clear();
    Fire(trigger);
    std::vector<CString> names = *find->R2L_GetStringArray(NewRequestId(), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<CString>{".", "..", "one"}));
    filter->m_stringAnswer = CString((dir + "/*.nothing").c_str());
    order->m_log.clear();
    Fire(trigger);
    EXPECT_EQ(find->R2L_GetInt(NewRequestId(), 1), 0);
    EXPECT_EQ(find->R2L_GetString(NewRequestId(), 0, nullptr), "");
    EXPECT_EQ(order->m_log, (std::vector<std::string>{"trigger 2", "trigger 0", "trigger 3"}));
    // A folder that does not exist: nothing found, all three still fire.
    filter->m_stringAnswer = "/no/such/folder/*";
    order->m_log.clear();
    Fire(trigger);
    EXPECT_EQ(order->m_log.size(), 3u);
}

TEST_F(FilesTest, ShellExecuteRunsThePathAndArgumentsAndLeavesNothingBehind)
{
    auto* exec = Make<CInstShellExecute>(TypeId::ShellExecute);
    CRecorder* path = Text(exec, 0, "");
    CRecorder* args = Text(exec, 1, "");
    CRecorder* done = Watch(exec, 0);
    CRecorder* trigger = Feed(exec, 2);
    done->m_ids.clear();
    const std::string out = dir + "/out";
    const int descriptors = OpenDescriptors();

    // One space between path and arguments, also when they are empty: a path ending with a
    // backslash escapes it into the last argument.
    struct Case {
        std::string path, args, written;
    } cases[] = {
        {"printf '[%s]' a >'" + out + "'", "b c", "[a][b][c]"},
        {"printf '[%s]' >'" + out + "' a\\", "", "[a ]"},
        // The child writes 1 MB before it ends; the trigger returns only after it has.
        {"head -c 1048576 /dev/zero; echo ended >'" + out + "'", "", "ended\n"},
        {"printf %s >'" + out + "'", std::string(5000, 'y'), std::string(5000, 'y')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::remove(out.c_str());
        path->m_stringAnswer = c.path.c_str();
        args->m_stringAnswer = c.args.c_str();
        const int before = Fires(done);
        Fire(trigger);
        EXPECT_EQ(Fires(done), before + 1);
        EXPECT_EQ(ReadBytes(out), c.written);
    }
    // A program that cannot start: Done still fires.
    path->m_stringAnswer = "/no/such/program";
    args->m_stringAnswer = "";
    const int before = Fires(done);
    Fire(trigger);
    EXPECT_EQ(Fires(done), before + 1);
    // No child left to reap, no descriptor left open.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// The schematic window's undoable text change as the window keeps it: the new text goes to the
// component, undo gives the old one back.
class CUndoingWindow : public CWindowProbe {
public:
    bool ApplyTextChange(CInstCustom* c, const CString& oldText, const CString& newText) override
    {
        edits.push_back({c, oldText, newText});
        CStringArray texts;
        texts.Add(newText);
        c->SetTextFromArray(&texts);
        return true;
    }
    void Undo()
    {
        CStringArray texts;
        texts.Add(edits.back().oldText);
        edits.back().component->SetTextFromArray(&texts);
        edits.pop_back();
    }
    struct Edit {
        CInstCustom* component;
        CString oldText, newText;
    };
    std::vector<Edit> edits;
};

TEST_F(FilesTest, FileDialogAsksAsLinkedAndHandsTheChoiceToTheUndoableEdit)
{
    CUndoingWindow window;
    engine.m_pSchematicWnd = &window;
    std::vector<gui::SFileDialogRequest> asked;
    const char* answer = nullptr;
    gui::SetFileDialogHook([&](const gui::SFileDialogRequest& r, CString* path) {
        asked.push_back(r);
        if (!answer)
            return false;
        *path = answer;
        return true;
    });
    auto* dialog = Make<CInstFileDialog>(TypeId::FileDialog);
    CRecorder* out = Probe();
    Connect(dialog, 0, out, kStringPin);
    Connect(dialog, 1, out, kFloatPin);
    Connect(dialog, 2, out, kBoolPin);
    CRecorder* open = Feed(dialog, 0);
    EXPECT_TRUE(asked.empty());  // linking opens nothing

    // Unlinked type and title: an Open dialog with the default filter and title.
    answer = "/data/first.txt";
    Fire(open);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].filter, "All files (*.*)|*.*||");
    EXPECT_EQ(asked[0].title, "Choose File");
    EXPECT_EQ(asked[0].initialName, "filename");
    EXPECT_EQ(out->m_log, (std::vector<std::string>{"trigger 2", "trigger 0"}));
    EXPECT_EQ(dialog->R2L_GetString(NewRequestId(), 0, nullptr), "/data/first.txt");

    // Type linked to 0: a Save dialog; the title linked to an empty text stays empty.
    CRecorder* type = Feed(dialog, 2);
    type->m_floatAnswer = 0;
    CRecorder* title = Text(dialog, 3, "");
    CRecorder* filter = Text(dialog, 1, "Text|*.txt||");
    answer = "/data/second.txt";
    out->m_log.clear();
    asked.clear();
    Fire(open);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].open);
    EXPECT_EQ(asked[0].title, "");
    EXPECT_EQ(asked[0].filter, "Text|*.txt||");
    ASSERT_EQ(window.edits.size(), 2u);
    EXPECT_EQ(window.edits[1].oldText, "/data/first.txt");
    EXPECT_EQ(window.edits[1].newText, "/data/second.txt");

    // Undo: the old path back, output 0 fires.
    out->m_log.clear();
    window.Undo();
    EXPECT_EQ(dialog->R2L_GetString(NewRequestId(), 0, nullptr), "/data/first.txt");
    EXPECT_EQ(out->m_log, (std::vector<std::string>{"trigger 2"}));

    // Cancel: only output 2, the path kept.
    answer = nullptr;
    out->m_log.clear();
    type->m_floatAnswer = 1;
    title->m_stringAnswer = "Pick";
    asked.clear();
    Fire(open);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].title, "Pick");
    EXPECT_EQ(out->m_log, (std::vector<std::string>{"trigger 3"}));
    EXPECT_EQ(dialog->R2L_GetString(NewRequestId(), 0, nullptr), "/data/first.txt");
    (void)filter;
    gui::SetFileDialogHook(nullptr);
    engine.m_pSchematicWnd = nullptr;
}

TEST_F(FilesTest, MessageBoxTitleAndIcon)
{
    CMessageRecorder recorder;
    auto* box = Make<CInstMessageBox>(TypeId::MessageBox);
    CRecorder* msg = Text(box, 1, "Hello");
    CRecorder* icon = Feed(box, 3);
    CRecorder* open = Feed(box, 0);
    EXPECT_EQ(recorder.Count(), 0);  // linking opens nothing
    const UINT icons[] = {0, MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONHAND, 0};
    for (int k = 0; k <= 5; ++k) {
        icon->m_floatAnswer = float(k);
        Fire(open);
        const auto boxes = recorder.Boxes();
        ASSERT_EQ(int(boxes.size()), k + 1);
        EXPECT_EQ(boxes[k].text, "Hello");
        EXPECT_EQ(boxes[k].title, "Zarvotune");
        EXPECT_EQ(boxes[k].type & 0xF0, icons[k]) << k;
        EXPECT_EQ(boxes[k].type & 0x0F, UINT(MB_OK));
    }
    Text(box, 2, "");
    Fire(open);
    EXPECT_EQ(recorder.Boxes().back().title, "");
    (void)msg;
}

}  // namespace
