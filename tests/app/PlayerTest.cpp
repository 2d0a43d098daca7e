#include <gtest/gtest.h>

#include <string>

#include "platform/Archive.h"
#include "platform/File.h"
#include "engine/ModuleArchive.h"
#include "engine/ModuleStream.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs a program; answers its standard output and error together, and its exit code.
std::string RunProgram(const std::string& program, int* exitCode)
{
    return zvtest::RunCommand(zvtest::ShellQuote(program) + " 2>&1", exitCode);
}

}  // namespace

TEST(Player, FindsTheModuleAppendedToACopyOfItself)
{
    zvtest::TempDir dir;
    // A document stream as the export path writes it: window width and height first.
    CMemFile module;
    {
        CModuleStream stream(&module, false, true);
        CArchive& ar = stream.GetArchive();
        ar << int(640) << int(480);
        for (int i = 0; i < 200; ++i)
            ar << CString("Module record placeholder");
        stream.Close();
    }
    ASSERT_TRUE(CModuleStream::IsZip(&module, true));
    const long long moduleBytes = module.GetLength();
    module.SeekToBegin();

    CModuleArchiveWriter writer;
    writer.Reset();
    ASSERT_EQ(writer.AddEntry(&module, kModuleEntryName), 1);
    const std::string app = dir.File("app");
    ASSERT_EQ(writer.ExportWithArchive(ZV_PLAYER, app.c_str()), ARCHIVE_OK);

    int exitCode = 0;
    const std::string out = RunProgram(app, &exitCode);
    EXPECT_EQ(exitCode, 0) << out;
    EXPECT_NE(out.find("module found: " + std::to_string(moduleBytes) +
                       " bytes (zipped, document stream of 5208 bytes)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Invalid signature"), std::string::npos) << out;
}

TEST(Player, WithoutAModuleSaysInvalidSignature)
{
    int exitCode = 0;
    const std::string out = RunProgram(ZV_PLAYER, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(out.find("Invalid signature"), std::string::npos) << out;
    EXPECT_EQ(out.find("module found"), std::string::npos) << out;
}
