// Every type id of the factory table in a document of its own, loaded as the player loads it
// with every family's makers installed: an id whose row names a class is made and its document
// loads holding it; an id whose row names none is refused by the factory, and a document that
// holds one is refused whole ("Schematic Load: Type not found"). A "Developer" component
// travels with its module and keeps the module out of simple mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/EXEDoc.h"
#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "tests/app/AppTestSupport.h"

using namespace apptest;

namespace {

// The document of a top module holding one component of the id, as the export writes it.
std::vector<BYTE> WriteOneComponentDocument(int typeId, bool* made)
{
    CMemFile file;
    WriteDocument(file, "Ids", [&](CSynth& engine, CInstModule* top) {
        *made = Place(engine, top, typeId, 20, 20) != nullptr;
    });
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

class TypeIdDocumentTest : public DocumentLoadFixture {
protected:
    TypeIdDocumentTest() : DocumentLoadFixture("zv-type-id-document-test-no-server") {}
};

TEST_F(TypeIdDocumentTest, EveryIdOfTheTableLoadsOrIsRefusedByItsOwnRow)
{
    // The refused ids' documents: a Boolean's document with its type id replaced (the top
    // schematic's count, 1, then the slot's type id).
    bool made = false;
    const std::vector<BYTE> boolean = WriteOneComponentDocument(TypeId::Boolean, &made);
    ASSERT_TRUE(made);
    const BYTE slot[] = {1, BYTE(TypeId::Boolean & 0xFF), BYTE(TypeId::Boolean >> 8)};
    const auto at = std::search(boolean.begin(), boolean.end(), std::begin(slot), std::end(slot));
    ASSERT_NE(at, boolean.end());
    ASSERT_EQ(std::search(at + 1, boolean.end(), std::begin(slot), std::end(slot)), boolean.end());
    const size_t idAt = size_t(at - boolean.begin()) + 1;

    int loaded = 0, refused = 0;
    for (int id = 1; id < kFactoryRows; ++id) {
        SCOPED_TRACE(id);
        const SFactoryRow* row = GetFactoryRow(id);
        ASSERT_NE(row, nullptr);
        CMessageRecorder messages;
        if (!row->className) {
            std::vector<BYTE> bytes = boolean;
            bytes[idAt] = BYTE(id & 0xFF);
            bytes[idAt + 1] = BYTE(id >> 8);
            EXPECT_EQ(Load(bytes).GetTopModule(), nullptr);
            const std::vector<CString> texts = messages.Texts();
            EXPECT_NE(std::find(texts.begin(), texts.end(), CString("Schematic Load: Type not found")), texts.end());
            ++refused;
            continue;
        }
        const std::vector<BYTE> bytes = WriteOneComponentDocument(id, &made);
        EXPECT_TRUE(made) << row->className << " has no maker";
        if (!made)
            continue;
        CInstModule* top = Load(bytes).GetTopModule();
        ASSERT_NE(top, nullptr) << row->className;
        ASSERT_EQ(top->GetSchematic()->GetComponentCount(), 1) << row->className;
        EXPECT_EQ(top->GetSchematic()->GetComponent(0)->GetTypeId(), id == TypeId::SelectorAlias ? TypeId::Selector : id);
        ++loaded;
    }
    EXPECT_EQ(loaded, 421);
    EXPECT_EQ(refused, 27);
}

TEST_F(TypeIdDocumentTest, ADeveloperComponentLoadsAndKeepsItsModuleOutOfSimpleMode)
{
    CMemFile file;
    WriteDocument(file, "Developer", [](CSynth& engine, CInstModule* top) {
        CInstModule* inner = static_cast<CInstModule*>(Place(engine, top, TypeId::Module, 4, 4));
        ASSERT_NE(inner, nullptr);
        ASSERT_NE(Place(engine, inner, TypeId::Developer, 2, 2), nullptr);
        Place(engine, top, TypeId::Module, 20, 4);
    });
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    CMessageRecorder messages;
    CInstModule* top = Load(bytes).GetTopModule();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(messages.Count(), 0);
    ASSERT_EQ(top->GetSchematic()->GetComponentCount(), 2);
    auto* withDeveloper = dynamic_cast<CInstModule*>(top->GetSchematic()->GetComponent(0));
    auto* plain = dynamic_cast<CInstModule*>(top->GetSchematic()->GetComponent(1));
    ASSERT_TRUE(withDeveloper && plain);
    ASSERT_NE(withDeveloper->FindComponentByType(TypeId::Developer), nullptr);
    EXPECT_EQ(withDeveloper->FindComponentByType(TypeId::Developer)->GetName(), "Developer");
    EXPECT_FALSE(withDeveloper->IsInCategory());
    EXPECT_TRUE(plain->IsInCategory());
}

}  // namespace
