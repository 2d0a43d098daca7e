/*
 * Checks the two numberings of connector types, the id and the index into the name table, and the
 * lookups between them and the names. Poly fills indexes 5 and 6, so the numberings part after id
 * 5 and have to be converted at each crossing.
 */
#include <gtest/gtest.h>

#include "symbols/ConnType.h"

TEST(ConnType, IdAndIndexConversions)
{
    struct Case { int id; int index; };
    // Ids up to 5 are their own index; from 6 on the index is one higher (Poly stands twice).
    const Case cases[] = {{0, 0}, {1, 1}, {5, 5}, {6, 7}, {20, 21}, {43, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ConnTypeIdToIndex(c.id), c.index);
        EXPECT_EQ(ConnTypeIndexToId(c.index), c.id);
    }
    EXPECT_EQ(ConnTypeIndexToId(6), 5);  // the Poly of outputs is still type Poly
}

// A name that is not found gives 0, and a wrong case or a trailing blank is enough for that. Poly
// gives 5, not its second entry at 6.
TEST(ConnType, FindNameIsExactAndTakesTheFirstEntry)
{
    struct Case { const char* name; int index; };
    const Case cases[] = {
        {"Poly", 5}, {"poly", 0}, {"Nothing", 0}, {"", 0}, {"String", 1}, {"Mono", 7},
        {"Stream", 40}, {"ColourMatrix", 44}, {"Stream ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindConnectorTypeName(c.name), c.index);
    }
    EXPECT_EQ(FindConnectorTypeName(nullptr), 0);
}

TEST(ConnType, NamesByIndex)
{
    EXPECT_EQ(GetConnectorTypeName(0), "");
    EXPECT_EQ(GetConnectorTypeName(5), "Poly");
    EXPECT_EQ(GetConnectorTypeName(6), "Poly");
    EXPECT_EQ(GetConnectorTypeName(ConnTypeIdToIndex(CT_TEMPLATE)), "Template");
    EXPECT_EQ(GetConnectorTypeName(ConnTypeIdToIndex(CT_STREAM)), "Stream");
    EXPECT_EQ(GetConnectorTypeName(ConnTypeIdToIndex(CT_COLOURMATRIX)), "ColourMatrix");
    // An index from outside (a stored design, a chooser) never reads past the table.
    EXPECT_EQ(GetConnectorTypeName(45), "");
    EXPECT_EQ(GetConnectorTypeName(-1), "");
    EXPECT_EQ(GetConnectorTypeName(1000), "");
}

// Goes from id to index to name and back. A name shared by two ids would fail here, as the search
// returns the first entry. Id 0 is left out because its name is empty.
TEST(ConnType, EveryTypeNameLeadsBackToItsId)
{
    for (int id = 1; id <= kLastConnType; ++id) {
        SCOPED_TRACE(id);
        CString name = GetConnectorTypeName(ConnTypeIdToIndex(id));
        EXPECT_FALSE(name.IsEmpty());
        EXPECT_EQ(ConnTypeIndexToId(FindConnectorTypeName(name)), id);
    }
}

TEST(ConnType, OnlyTheTableIdsAreDefined)
{
    EXPECT_FALSE(IsDefinedConnType(CT_NONE));
    EXPECT_TRUE(IsDefinedConnType(CT_STRING));
    EXPECT_TRUE(IsDefinedConnType(CT_COLOURMATRIX));
    // 44 is the first id past ColourMatrix, the last name in the table.
    for (int id : {-1, 44, 99, 100, 143, 200, 244, 300, 65535})
        EXPECT_FALSE(IsDefinedConnType(id)) << id;
}
