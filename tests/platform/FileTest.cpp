#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"

TEST(File, DiskAndMemoryFiles)
{
    zvtest::TempDir dir;
    CString path = dir.File("a.bin").c_str();
    {
        CFile f;
        ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite));
        f.Write("hello world", 11);
    }
    CFile f(path, CFile::modeRead);
    EXPECT_EQ(f.GetLength(), 11);
    EXPECT_EQ(f.Seek(-5, CFile::end), 6);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_THROW(CFile(dir.File("missing").c_str(), CFile::modeRead), CFileException);

    CMemFile m;
    m.Write("abc", 3);
    m.Seek(1, CFile::begin);
    m.Write("XYZ", 3);
    EXPECT_EQ(m.GetLength(), 4);
    std::vector<BYTE> bytes = m.Detach();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "aXYZ");

    const BYTE fixed[] = {1, 2, 3};
    CMemFile ro(fixed, 3);
    EXPECT_THROW(ro.Write("x", 1), CFileException);
    BYTE two[2];
    ro.Seek(2, CFile::begin);
    EXPECT_EQ(ro.Read(two, 2), 1u);
}

TEST(File, PathsFoldersAndCopies)
{
    zvtest::TempDir dir;
    EXPECT_EQ(JoinPath("/opt/zv/", "\\saw2KtableZV.dat"), "/opt/zv/saw2KtableZV.dat");
    EXPECT_EQ(NativePath("a\\b\\c"), "a/b/c");
    CString deep = CString(dir.Path().c_str()) + "\\one\\two\\three";
    EXPECT_FALSE(MakeFolderPath(deep));
    EXPECT_TRUE(IsDirectory(deep));
    EXPECT_TRUE(MakeFolderPath(deep));

    CString from = dir.File("from").c_str();
    zvtest::WriteAll(from.str(), {1, 2, 3});
    CString to = dir.File("to").c_str();
    zvtest::WriteAll(to.str(), {9, 9, 9, 9, 9});
    EXPECT_TRUE(CopyFileOver(from, to));
    EXPECT_EQ(zvtest::ReadAll(to.str()), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_FALSE(CopyFileOver(dir.File("nothing").c_str(), to));
    EXPECT_FALSE(CopyFileOver(from, dir.File("no/such/folder/x").c_str()));
    EXPECT_TRUE(FileExists(GetProgramPath()));
}

// A copy whose target is its source (the same path, spelt otherwise, a symbolic link, a link
// to a link, a link to its folder, a hard link; or a source named through a link) would empty
// the file before reading it: it is refused, and the file keeps every byte.
TEST(File, ACopyOntoTheFileItselfIsRefusedAndLeavesItWhole)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("song.zvm");
    const std::vector<BYTE> bytes{'k', 'e', 'p', 't', 0, 0xFF};
    zvtest::WriteAll(file, bytes);
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(file.c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink("link", dir.File("link-to-link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.Path().c_str(), dir.File("sub/folder").c_str()), 0);
    ASSERT_EQ(::link(file.c_str(), dir.File("hard").c_str()), 0);
    struct Case {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"the same path", file, file},
        {"the same path spelt otherwise", file, dir.File("sub/../song.zvm")},
        {"a symbolic link to it", file, dir.File("link")},
        {"a link to a link to it", file, dir.File("link-to-link")},
        {"the file through a link to its folder", file, dir.File("sub/folder/song.zvm")},
        {"a hard link to it", file, dir.File("hard")},
        {"the source named through a link", dir.File("link"), file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(CopyFileOver(c.from.c_str(), c.to.c_str()));
        EXPECT_EQ(zvtest::ReadAll(file), bytes);
    }
    // Another file of the same bytes is no copy onto itself.
    zvtest::WriteAll(dir.File("twin.zvm"), bytes);
    EXPECT_TRUE(CopyFileOver(dir.File("link").c_str(), dir.File("twin.zvm").c_str()));
    EXPECT_EQ(zvtest::ReadAll(dir.File("twin.zvm")), bytes);
}

TEST(File, SetLengthAndFailedFlush)
{
    zvtest::TempDir dir;
    CString path = dir.File("len.bin").c_str();
    {
        CFile f(path, CFile::modeCreate | CFile::modeReadWrite);
        f.Write("0123456789", 10);
        f.SetLength(4);
        EXPECT_EQ(f.GetLength(), 4);
    }
    EXPECT_EQ(zvtest::ReadAll(path.str()), (std::vector<BYTE>{'0', '1', '2', '3'}));

    // Bytes that never reach the disk are an error, not a silent success.
    CFile full;
    ASSERT_TRUE(full.Open(dir.File("full.bin").c_str(), CFile::modeCreate | CFile::modeWrite));
    zvtest::FileSizeLimit noRoom(0);
    full.Write("abc", 3);
    EXPECT_THROW(full.Flush(), CFileException);
}

// A path crosses between the program's 8 bits and the system's UTF-8 in both directions: a
// design's Windows-1252 letters become UTF-8 whatever bytes follow one another, and what the
// system names comes in letter by letter, Windows-1252 letters as their bytes, others kept, and
// bytes that are no UTF-8 as kept bytes: every name goes out again as the system gave it.
TEST(File, PathsCrossBetweenTheProgramAndTheSystem)
{
    const struct {
        const char* what;
        const char* program;  // the path as the program holds it
        const char* disk;     // DiskPath of it
    } out[] = {
        {"ASCII, separators turned", "C:\\zv\\kick.wav", "C:/zv/kick.wav"},
        {"\u00e9", "/home/jos\xE9/kick.wav", "/home/jos\xC3\xA9/kick.wav"},
        {"\u20ac", "C:\\M\xFAsica\\\x80.wav", "C:/M\xC3\xBAsica/\xE2\x82\xAC.wav"},
        {"\u00df", "/tmp/Stra\xDF" "e", "/tmp/Stra\xC3\x9F" "e"},
        {"a kept CJK folder", "/home/u/\x81\xE3\x83\x80\x81\xE3\x82\xA6", "/home/u/\xE3\x83\x80\xE3\x82\xA6"},
        {"a kept CJK folder joined with a design's \u00e9 name", "/home/\x81\xE3\x83\x80\\caf\xE9.wav",
         "/home/\xE3\x83\x80/caf\xC3\xA9.wav"},
        // Windows-1252 letters whose bytes would be UTF-8 are their own letters.
        {"\u00c3\u00a9", "/tmp/\xC3\xA9", "/tmp/\xC3\x83\xC2\xA9"},
        {"Stra\u00df\u2026-\u201eGru\u00df\u201c", "Stra\xDF\x85-\x84Gru\xDF\x93.txt",
         "Stra\xC3\x9F\xE2\x80\xA6-\xE2\x80\x9EGru\xC3\x9F\xE2\x80\x9C.txt"},
        {"Fu\u00df\u00bb", "Fu\xDF\xBB.txt", "Fu\xC3\x9F\xC2\xBB.txt"},
        {"an accented capital before a letter", "/tmp/\xC9t\xE9", "/tmp/\xC3\x89t\xC3\xA9"},
    };
    for (const auto& c : out) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DiskPath(c.program), std::string(c.disk));
        // Back from the system it is the same path.
        EXPECT_EQ(PathFromDisk(DiskPath(c.program)), NativePath(c.program));
    }

    const struct {
        const char* what;
        const char* disk;     // as the system names it
        const char* program;  // PathFromDisk of it
    } in[] = {
        {"ASCII", "/tmp/zv/kick.wav", "/tmp/zv/kick.wav"},
        {"\u00e9", "/home/jos\xC3\xA9", "/home/jos\xE9"},
        {"\u20ac", "/tmp/\xE2\x82\xAC", "/tmp/\x80"},
        {"\u00df", "/tmp/Stra\xC3\x9F" "e", "/tmp/Stra\xDF" "e"},
        {"a CJK letter: kept", "/home/u/\xE3\x83\x80\xE3\x82\xA6", "/home/u/\x81\xE3\x83\x80\x81\xE3\x82\xA6"},
        {"\u00e9 and a CJK letter", "/home/jos\xC3\xA9/\xE9\x9F\xB3", "/home/jos\xE9/\x81\xE9\x9F\xB3"},
        {"\u00c3\u00a9 on disk", "/tmp/\xC3\x83\xC2\xA9", "/tmp/\xC3\xA9"},
        {"a four-byte letter: kept", "/tmp/\xF0\x9F\x8E\xB9", "/tmp/\x81\xF0\x9F\x8E\xB9"},
        // A name that is no UTF-8 (Latin-1): its byte is kept, and goes out as it came.
        {"no UTF-8", "/tmp/caf\xE9", "/tmp/caf\x81\xED\xB3\xA9"},
    };
    for (const auto& c : in) {
        SCOPED_TRACE(c.what);
        const CString program = PathFromDisk(c.disk);
        EXPECT_EQ(std::string(program.c_str()), std::string(c.program));
        EXPECT_EQ(DiskPath(program), c.disk);
    }
}

// Files and folders named with letters outside ASCII are the files on disk, for every function
// that takes a path or gives one: the folders here are made and looked at by the system's own
// calls, and the program names them in its own characters (a kept CJK name in UTF-8).
TEST(File, FilesNamedWithLettersOutsideAsciiAreTheFilesOnDisk)
{
    zvtest::TempDir dir;
    const char* const home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    for (const auto& c : zvtest::kNamesOutsideAscii) {
        SCOPED_TRACE(c.what);
        const std::string disk = dir.File(c.disk);
        ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
        // A file the system names with a CJK letter, in the folder.
        zvtest::WriteAll(disk + "/\xE9\x9F\xB3.wav", {7, 7});
        const CString folder = CString(dir.Path().c_str()) + "\\" + c.program;
        EXPECT_TRUE(FileExists(folder));
        EXPECT_TRUE(IsDirectory(folder));

        EXPECT_FALSE(MakeFolderPath(folder + "\\sub\\caf\xE9"));
        struct stat st;
        EXPECT_EQ(::stat((disk + "/sub/caf\xC3\xA9").c_str(), &st), 0);
        EXPECT_TRUE(MakeFolderPath(folder + "\\sub\\caf\xE9"));

        const CString file = folder + "\\n\xE9.txt";
        {
            CFile f;
            ASSERT_TRUE(f.Open(file, CFile::modeCreate | CFile::modeWrite));
            f.Write("abc", 3);
        }
        EXPECT_EQ(zvtest::ReadAll(disk + "/n\xC3\xA9.txt"), (std::vector<BYTE>{'a', 'b', 'c'}));
        EXPECT_TRUE(CopyFileOver(file, folder + "\\copy \x80"));
        EXPECT_TRUE(MoveFileOver(folder + "\\copy \x80", folder + "\\moved \xDF"));
        EXPECT_EQ(zvtest::ReadAll(disk + "/moved \xC3\x9F"), (std::vector<BYTE>{'a', 'b', 'c'}));
        EXPECT_TRUE(MakeExecutable(file));
        EXPECT_EQ(::stat((disk + "/n\xC3\xA9.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);

        // Names come back as the program names them, and name the files again.
        CStringArray listed;
        ASSERT_TRUE(ListFolder(folder, "*", &listed));
        std::set<std::string> names;
        for (int k = 0; k < listed.GetSize(); ++k)
            names.insert(listed[k].c_str());
        EXPECT_EQ(names, (std::set<std::string>{"n\xE9.txt", "moved \xDF", "sub", "\x81\xE9\x9F\xB3.wav"}));
        CStringArray found;
        ASSERT_TRUE(FindMatchingFiles(folder + "\\*.wav", &found));
        ASSERT_EQ(found.GetSize(), 1);
        CFile cjk;
        ASSERT_TRUE(cjk.Open(JoinPath(folder, found[0]), CFile::modeRead));
        EXPECT_EQ(cjk.GetLength(), 2);
        cjk.Close();
        EXPECT_TRUE(DeleteFileAt(folder + "\\moved \xDF"));
        EXPECT_NE(::stat((disk + "/moved \xC3\x9F").c_str(), &st), 0);

        // The home folder as the system names it.
        ASSERT_EQ(setenv("HOME", disk.c_str(), 1), 0);
        EXPECT_EQ(std::string(HomeFolder().c_str()), dir.Path() + "/" + c.program);
        EXPECT_EQ(DiskPath(HomeFolder()), disk);
    }
    setenv("HOME", savedHome.c_str(), 1);
}

// A folder's listing (the plug-in chooser's "*.so") matches as Find Files does, letter by
// letter: "?" is one letter however many bytes it takes (a CJK letter, a Latin-1 byte of a name
// that is no UTF-8), Windows-1252 letters fold, a kept byte is no é, "[" is itself, and a name
// without a dot matches "*.*". The names are the system's bytes.
TEST(File, AFolderIsListedLetterByLetter)
{
    zvtest::TempDir dir;
    const char* const files[] = {"a.SO", "\xE9\x9F\xB3.so", "caf\xC3\xA9.so", "caf\xE9.so", "ab.so", "[x].so", "x.so",
                                 "noext"};
    for (const char* f : files)
        zvtest::WriteAll(dir.File(f), {});
    const struct {
        const char* pattern;
        std::set<std::string> listed;  // in the system's bytes
    } cases[] = {
        {"?.so", {"a.SO", "\xE9\x9F\xB3.so", "x.so"}},
        {"CAF?.SO", {"caf\xC3\xA9.so", "caf\xE9.so"}},
        {"*\xC9*", {"caf\xC3\xA9.so"}},
        {"[x].so", {"[x].so"}},
        {"*.*", {files, files + 8}},
        {"", {files, files + 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        CStringArray names;
        ASSERT_TRUE(ListFolder(dir.Path().c_str(), c.pattern, &names));
        std::set<std::string> listed;
        for (int k = 0; k < names.GetSize(); ++k)
            listed.insert(DiskPath(names[k]));
        EXPECT_EQ(listed, c.listed);
    }
}

// Only a regular file opens, for reading or writing, or a missing one that a create makes: a
// FIFO, a folder or a device is refused at once, saying what it is. Each open runs in a child
// bounded in time: an open that waits for a FIFO's other end fails here instead of hanging.
TEST(File, OnlyRegularFilesOpenAndNoOpenWaits)
{
    zvtest::TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string regular = dir.File("regular");
    zvtest::WriteAll(regular, {1, 2, 3});
    const UINT read = CFile::modeRead;
    const UINT write = CFile::modeCreate | CFile::modeWrite;
    const UINT update = CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite;
    const struct {
        const char* what;
        std::string path;
        UINT flags;
        std::string why;  // the text of the constructor's exception; empty: it opens
    } cases[] = {
        {"a FIFO read", fifo, read, "\"" + fifo + "\" is a FIFO (a named pipe), not a regular file"},
        {"a FIFO written", fifo, write, "\"" + fifo + "\" is a FIFO (a named pipe), not a regular file"},
        {"a FIFO updated", fifo, update, "\"" + fifo + "\" is a FIFO (a named pipe), not a regular file"},
        {"a folder read", dir.Path(), read, "\"" + dir.Path() + "\" is a folder, not a regular file"},
        {"a folder written", dir.Path(), write, "\"" + dir.Path() + "\" is a folder, not a regular file"},
        {"/dev/zero read", "/dev/zero", read, "\"/dev/zero\" is a device, not a regular file"},
        {"/dev/full written", "/dev/full", write, "\"/dev/full\" is a device, not a regular file"},
        {"missing, read", dir.File("missing"), read, "cannot open \"" + dir.File("missing") + "\""},
        {"missing folder, written", dir.File("no/such"), write,
         "\"" + dir.File("no/such") + "\" cannot be written (No such file or directory)"},
        {"a regular file read", regular, read, ""},
        {"a regular file updated", regular, update, ""},
        {"missing, created", dir.File("made"), write, ""},
    };
    enum { kAsExpected, kOpened, kRefused, kWrongWords };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = zvtest::RunBoundedChild(
            [&] {
                CFile f;
                if (f.Open(c.path.c_str(), c.flags) != c.why.empty())
                    return int(c.why.empty() ? kRefused : kOpened);
                try {
                    CFile thrown(c.path.c_str(), c.flags);
                } catch (const CFileException& e) {
                    return int(e.what() == c.why ? kAsExpected : kWrongWords);
                }
                return int(c.why.empty() ? kAsExpected : kOpened);
            },
            size_t(64) << 20);
        EXPECT_EQ(result, kAsExpected) << "1: opened, 2: refused, 3: other words, 142: waited past the bound";
    }
    // A copy neither reads from a FIFO nor writes into one.
    const int copied = zvtest::RunBoundedChild(
        [&] { return int(CopyFileOver(fifo.c_str(), dir.File("copy").c_str())) * 2 +
                     int(CopyFileOver(regular.c_str(), fifo.c_str())); },
        size_t(64) << 20);
    EXPECT_EQ(copied, 0) << "2: copied from the FIFO, 1: copied into it, 142: waited past the bound";
}
