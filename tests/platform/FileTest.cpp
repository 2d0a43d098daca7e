#include <gtest/gtest.h>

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
    if (!full.Open("/dev/full", CFile::modeWrite))
        GTEST_SKIP() << "no /dev/full";
    full.Write("abc", 3);
    EXPECT_THROW(full.Flush(), CFileException);
}
