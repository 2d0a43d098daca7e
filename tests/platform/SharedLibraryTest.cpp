#include <gtest/gtest.h>

#include <cmath>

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
    library.Free();
    EXPECT_FALSE(library.IsLoaded());
}
