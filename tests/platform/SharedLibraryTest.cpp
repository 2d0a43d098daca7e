#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/SharedLibrary.h"

TEST(SharedLibrary, LoadsFindsSymbolsAndSaysWhyWhenItCannot)
{
    CSharedLibrary library;
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.GetProc("cos"), nullptr);
    EXPECT_FALSE(library.GetError().IsEmpty());

    ASSERT_TRUE(library.Load("libm.so.6")) << library.GetError();
    auto cosine = reinterpret_cast<double (*)(double)>(library.GetProc("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.5), std::cos(0.5));
    EXPECT_EQ(library.GetProc("no_such_symbol_here"), nullptr);
    EXPECT_NE(library.GetError().Find("no_such_symbol_here"), -1) << library.GetError();

    // A failed load leaves nothing loaded and names the file.
    EXPECT_FALSE(library.Load("/nonexistent/folder/plugin.so"));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(library.GetError().Find("/nonexistent/folder/plugin.so"), -1) << library.GetError();
    // A path the system gave that is no UTF-8 (a Latin-1 folder) is named as the system gave it,
    // not with a "?" in place of its byte.
    const CString latin1 = PathFromDisk("/nonexistent/caf\xE9/plugin.so");
    EXPECT_FALSE(library.Load(latin1));
    EXPECT_NE(library.GetError().Find(latin1), -1) << library.GetError();
    library.Free();
    EXPECT_FALSE(library.IsLoaded());
}

namespace {

// A small library of the C library's package that nothing of the test program links, so that
// it is mapped only while loaded here.
const char kKeptLibrary[] = "libBrokenLocale.so.1";

bool IsMapped(const char* name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

}  // namespace

// A kept library stays loaded through the program's exit: a handler registered before it was
// kept runs after every static made since has been destroyed, and finds it still mapped.
TEST(SharedLibraryDeathTest, AKeptLibraryStaysLoadedThroughTheExit)
{
    // A fresh process, in which nothing was kept before the handler.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (IsMapped(kKeptLibrary))
                _exit(2);
            std::atexit([] { _exit(IsMapped(kKeptLibrary) ? 0 : 3); });
            auto library = std::make_unique<CSharedLibrary>();
            if (!library->Load(kKeptLibrary))
                _exit(4);
            CSharedLibrary* kept = KeepLoadedForLife(std::move(library));
            if (!kept || !kept->GetProc("__ctype_get_mb_cur_max"))
                _exit(5);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SharedLibrary, KeepsNothingThatIsNotLoaded)
{
    EXPECT_EQ(KeepLoadedForLife(nullptr), nullptr);
    auto library = std::make_unique<CSharedLibrary>();
    EXPECT_FALSE(library->Load("/nonexistent/folder/plugin.so"));
    EXPECT_EQ(KeepLoadedForLife(std::move(library)), nullptr);
}
