/*
 * Pins down how the pointer, DWORD and string arrays grow, shrink, search and copy, and that bad
 * indexes throw CIndexException.
 */
#include <gtest/gtest.h>

#include "platform/Collections.h"

TEST(Collections, FrameworkSemantics)
{
    CPtrArray a;
    int x = 1, y = 2;
    EXPECT_EQ(a.Add(&x), 0);
    EXPECT_EQ(a.Add(&y), 1);
    a.InsertAt(4, &x);  // past the end: grows with nulls
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[2], nullptr);
    EXPECT_EQ(a[3], nullptr);
    EXPECT_EQ(a[4], &x);
    a.RemoveAt(0, 2);
    EXPECT_EQ(a.GetSize(), 3);
    a.SetAtGrow(6, &y);
    EXPECT_EQ(a.GetSize(), 7);
    EXPECT_EQ(a.GetUpperBound(), 6);
    // The earlier &y, at index 1, went with RemoveAt(0, 2), so only the one just set can match.
    EXPECT_EQ(a.Find(&y), 6);
    a.SetSize(2);
    EXPECT_EQ(a.GetSize(), 2);
    a.InsertAt(0, &y, 2);
    EXPECT_EQ(a[0], &y);
    EXPECT_EQ(a[1], &y);
}

TEST(Collections, IndexErrorsAreDefined)
{
    CDWordArray a;
    a.Add(7);
    EXPECT_THROW(a.GetAt(1), CIndexException);
    EXPECT_THROW(a.GetAt(-1), CIndexException);
    EXPECT_THROW(a.SetAt(5, 1), CIndexException);
    // Index 0 is valid, but a count of 2 runs past the single element held.
    EXPECT_THROW(a.RemoveAt(0, 2), CIndexException);
    EXPECT_THROW(a.InsertAt(-1, 3), CIndexException);
    EXPECT_EQ(a[0], 7u);

    CStringArray s;
    s.Add("a");
    CStringArray t;
    t.Copy(s);
    t.Append(s);
    EXPECT_EQ(t.GetSize(), 2);
    EXPECT_EQ(t[1], "a");
}
