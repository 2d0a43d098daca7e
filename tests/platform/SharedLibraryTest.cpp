#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/SharedLibrary.h"
#include "tests/platform/MemoryLockTestSupport.h"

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

// In a process that has locked its memory for a real-time driver, a library loaded later whose
// code runs on the audio thread (a plug-in) is brought into memory at its load, with the
// libraries it brings; one whose code runs elsewhere (the web view module) comes in only as it
// is used. libodbc (which brings libltdl) and libsqlite3 are of the ODBC driver's packages,
// which nothing of the test program links.
TEST(SharedLibraryDeathTest, ALibraryLoadedAfterTheMemoryLockIsBroughtInWhenItRunsOnTheAudioThread)
{
    const char* const kAudio = "libodbc.so.2";
    const char* const kBrought = "libltdl.so.7";
    const char* const kOther = "libsqlite3.so.0";
    for (const char* name : {kAudio, kBrought, kOther})
        if (IsMapped(name))
            GTEST_SKIP() << name << " is loaded already";
    const int code = locktest::LockInAChild([] {}, [&] {
        CSharedLibrary audio, other;
        locktest::Check(audio.Load(kAudio), std::string(kAudio) + " loads: " + audio.GetError().c_str());
        locktest::Check(other.Load(kOther, CSharedLibrary::Runs::OffTheAudioThread),
                        std::string(kOther) + " loads: " + other.GetError().c_str());
        // Every mapping of each library: in memory whole (and locked), or, for the library
        // that never runs on the audio thread, its code not.
        int seen[3] = {};
        for (const locktest::SMapping& m : locktest::Mappings()) {
            for (int k = 0; k < 3; ++k) {
                const char* name = k == 0 ? kAudio : k == 1 ? kBrought : kOther;
                if (m.path.find(name) == std::string::npos || m.perms[0] != 'r')
                    continue;
                ++seen[k];
                const std::string said = std::string(name) + " " + m.perms + ": " + std::to_string(m.rssKb) +
                                         " kB of " + std::to_string(m.sizeKb) + " in memory, flags" + m.flags;
                if (k < 2)
                    locktest::Check(m.rssKb == m.sizeKb && m.Flag("lo"), said);
                else if (m.perms[2] == 'x')
                    locktest::Check(m.rssKb < m.sizeKb, said);
            }
        }
        for (int k = 0; k < 3; ++k)
            locktest::Check(seen[k] > 0, "mappings of library " + std::to_string(k) + " seen");
    });
    if (code == locktest::kNotTried)
        GTEST_SKIP() << "this process may not lock memory without a limit, or a sanitizer's build never locks it";
    if (code == locktest::kNoCount || code == locktest::kSystemRefused)
        GTEST_SKIP() << "this system does not lock memory for a process that may ask for it";
    EXPECT_EQ(code, locktest::kLocked);
}
