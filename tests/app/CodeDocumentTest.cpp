// Code components inside a document: the compiled unit travels with the design, the links
// stored after the records find their connectors, and a damaged Code record refuses the
// document whole. The document-load fuzz target's seed "code" is such a document (regenerate
// it with ZV_WRITE_CODE_SEED=<path> when the document format changes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/EXEDoc.h"
#include "code/CodeUnit.h"
#include "components/stream/code/InstCode.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "platform/MessageBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace apptest;

namespace {

const char* const kFirstSource = "monoout y; movaps y,xmm0;";
// Two streamin declarations give two inputs: a at index 0 and b at index 1, the one linked and
// checked by label below.
const char* const kSecondSource = "streamin a; streamin b; streamout z; z = a + b;";

// The document, and the second component's record as it stands in it.
std::vector<BYTE> WriteCodeDocument(std::vector<BYTE>* secondRecord)
{
    CMemFile file;
    WriteDocument(file, "Code", [&](CSynth& engine, CInstModule* top) {
        auto* first = dynamic_cast<CInstCode*>(Place(engine, top, TypeId::Assembler, 4, 2));
        auto* second = dynamic_cast<CInstCode*>(Place(engine, top, TypeId::Code, 40, 2));
        // ASSERT_TRUE needs a function that returns void, which this lambda is and
        // WriteCodeDocument is not; a failure leaves the lambda alone.
        ASSERT_TRUE(first && second);
        first->SetSource(kFirstSource);
        second->SetSource(kSecondSource);
        CLink* link = new CLink(top);
        // Both ends use index 1 rather than 0, so a load that tied the link to the first
        // connectors would fail the test.
        link->SetStartConnector(first->GetOutput(1));
        link->SetEndConnector(second->GetInput(1));
        top->GetSchematic()->AddLink(link);
        // Stored here because the scratch engine and its components are gone once WriteDocument
        // returns, and after both sources are set, so the bytes match those in the document.
        if (secondRecord)
            *secondRecord = modeltest::Store([&](CArchive& ar) { second->SaveBinData(ar); });
    });
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

std::vector<CInstCode*> CodeComponents(CInstModule* top)
{
    // Keeps schematic order, which the test below relies on to tell the two components apart; a
    // null module gives an empty list.
    std::vector<CInstCode*> found;
    for (int k = 0; top && k < top->GetSchematic()->GetComponentCount(); ++k)
        if (auto* c = dynamic_cast<CInstCode*>(top->GetSchematic()->GetComponent(k)))
            found.push_back(c);
    return found;
}

class CodeDocumentTest : public apptest::DocumentLoadFixture {
protected:
    CodeDocumentTest() : DocumentLoadFixture("zv-code-document-test-no-server") {}
};

TEST_F(CodeDocumentTest, UnitsAndLinksTravelWithTheDocument)
{
    const std::vector<BYTE> written = WriteCodeDocument(nullptr);
    // Written before the seed is read, so a path naming the seed file itself makes the loop below
    // check the new bytes.
    if (const char* seed = std::getenv("ZV_WRITE_CODE_SEED"))
        zvtest::WriteAll(seed, written);
    const std::vector<BYTE> seed = zvtest::ReadAll(std::string(ZV_TEST_DATA) + "/fuzz/document_load/code");
    for (const std::vector<BYTE>* bytes : {&written, &seed}) {
        SCOPED_TRACE(bytes == &seed ? "the fuzz seed" : "a document written now");
        CMessageRecorder messages;
        // The fixture owns the document and the next Load replaces it, so the module and component
        // pointers hold for this pass only.
        CInstModule* top = Load(*bytes).GetTopModule();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(messages.Count(), 0);
        const std::vector<CInstCode*> codes = CodeComponents(top);
        ASSERT_EQ(codes.size(), 2u);
        CInstCode* first = codes[0];
        CInstCode* second = codes[1];
        EXPECT_TRUE(second->IsPrecompiled()) << "the stored unit runs as it is";
        ASSERT_NE(second->GetCodeUnit(), nullptr);
        EXPECT_EQ(second->GetCodeUnit()->GetInputCount(), 2);
        EXPECT_EQ(std::string(second->GetSource()), kSecondSource);
        ASSERT_EQ(second->GetInputCount(), 2);
        // Stops the test on any other count, because the next line takes link 0.
        ASSERT_EQ(second->GetInput(1)->GetLinkCount(), 1) << "the link found its connector";
        EXPECT_EQ(second->GetInput(1)->GetLink(0)->GetStart(), first->GetOutput(1));
        EXPECT_EQ(std::string(second->GetInput(1)->GetLabel()), "b");
    }
}

TEST_F(CodeDocumentTest, ADamagedCodeRecordRefusesTheDocument)
{
    std::vector<BYTE> record;
    const std::vector<BYTE> written = WriteCodeDocument(&record);
    ASSERT_FALSE(record.empty());
    // The record is found by its content, since its position depends on everything written before
    // it.
    auto at = std::search(written.begin(), written.end(), record.begin(), record.end());
    ASSERT_NE(at, written.end());
    std::vector<BYTE> damaged = written;
    // One byte changes and the length stays the same, so the refusal comes from the value and not
    // from a short stream.
    damaged[size_t(at - written.begin())] = 7;  // the unit byte: neither 0 nor 1
    CMessageRecorder messages;
    CEXEDoc& doc = Load(damaged);
    // Refusal shows as no top module at all, together with at least one message; the message text
    // is not checked.
    EXPECT_EQ(doc.GetTopModule(), nullptr);
    EXPECT_GE(messages.Count(), 1);
}

}  // namespace
