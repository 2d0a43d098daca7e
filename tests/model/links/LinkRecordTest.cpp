// The link record against an independent encoder: bend points, slots and connector indices,
// the stored list positions (version 62) and their absence (61), the old-module gate of
// version 1, unresolvable slots and indices, and records that cannot be written.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// Each argv: JSON list of link records, each {"bends": [[x, y], ...] or "skip": n, "ss", "oi",
// "es", "ii" and optionally "sp", "ep"}. Prints per argv the hex of its records one after
// another, on a line.
const char* kLinkEncoder = R"(
import json
for records in sys.argv[1:]:
    out = b''
    for r in json.loads(records):
        if 'skip' in r:
            out += struct.pack('<H', r['skip'])
        else:
            out += struct.pack('<B', len(r['bends']))
            for x, y in r['bends']:
                out += struct.pack('<BB', x, y)
        out += struct.pack('<hBhB', r['ss'], r['oi'], r['es'], r['ii'])
        if 'sp' in r:
            out += struct.pack('<BB', r['sp'], r['ep'])
    print(out.hex())
)";

// The encoder's bytes for every list in one run: the interpreter takes longer to start than a
// list takes to encode.
std::vector<std::vector<BYTE>> EncodeAll(const std::vector<std::string>& jsons)
{
    std::istringstream lines(zvtest::RunPython(std::string(PythonArchive()) + kLinkEncoder, jsons));
    std::vector<std::vector<BYTE>> encoded;
    std::string line;
    for (size_t i = 0; i < jsons.size(); ++i) {
        line.clear();
        std::getline(lines, line);
        encoded.push_back(FromHex(line));
    }
    return encoded;
}

std::vector<BYTE> Encode(const std::string& json)
{
    return EncodeAll({json})[0];
}

class LinkRecordTest : public ModuleFixture {
protected:
    // Reads consecutive link records as the schematic reader does: a link that ends without
    // both connectors is deleted. Answers the links kept.
    std::vector<CLink*> ReadLinks(const std::vector<BYTE>& bytes, int count, int version)
    {
        std::vector<CLink*> kept;
        left = Load(bytes, [&](CArchive& ar) {
            for (int k = 0; k < count; ++k) {
                CLink* link = new CLink(module);
                link->LoadBin(ar, version);
                if (link->GetStart() && link->GetEnd()) {
                    Schematic().AddLink(link);
                    kept.push_back(link);
                } else {
                    delete link;
                }
            }
        });
        return kept;
    }

    long long left = -1;
};

}  // namespace

TEST_F(LinkRecordTest, WritesWhatTheEncoderWrites)
{
    CRecorder* a = Add();
    CRecorder* b = Add();
    CRecorder* c = Add();
    Connect(a, 0, b, 0);
    Connect(a, 0, b, 1);
    CLink* link = Connect(a, 0, c, 1);
    Connect(b, 0, c, 1);
    c->GetInput(1)->MoveLink(1, 0);
    CLinkPoints* points = link->EnsurePoints();
    points->Append(1, 2);
    points->Append(250, 7);
    points->Append(0, 255);
    std::vector<BYTE> written = Store([&](CArchive& ar) { link->SaveBin(ar); });
    EXPECT_EQ(zvtest::Hex(written),
              zvtest::Hex(Encode(R"([{"bends": [[1, 2], [250, 7], [0, 255]], "ss": 0, "oi": 0, "es": 2,
                                     "ii": 1, "sp": 2, "ep": 1}])")));

    // Read back into the same schematic: the same ends, the same points.
    std::vector<CLink*> back = ReadLinks(written, 1, 80);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(back[0]->GetStart(), a->GetOutput(0));
    EXPECT_EQ(back[0]->GetEnd(), c->GetInput(1));
    ASSERT_NE(back[0]->GetPoints(), nullptr);
    ASSERT_EQ(back[0]->GetPoints()->GetCount(), 3);
    EXPECT_EQ(back[0]->GetPoints()->GetX(1), 250);
    EXPECT_EQ(back[0]->GetPoints()->GetY(2), 255);

    // No bend points: a zero count.
    CLink* plain = Connect(b, 0, a, 1);
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { plain->SaveBin(ar); })),
              zvtest::Hex(Encode(R"([{"bends": [], "ss": 1, "oi": 0, "es": 0, "ii": 1, "sp": 1, "ep": 0}])")));
}

TEST_F(LinkRecordTest, Version62RestoresTheStoredOrderAtBothEnds)
{
    CRecorder* s0 = Add("s0");
    Add("s1");
    CRecorder* sink = Add("sink");
    // Three links into sink input 0 and three out of s0 (to sink 0, sink 1, s1 0), with
    // stored positions that differ from the arrival order at both ends.
    const char* records = R"([
        {"bends": [], "ss": 0, "oi": 0, "es": 2, "ii": 0, "sp": 2, "ep": 2},
        {"bends": [], "ss": 1, "oi": 0, "es": 2, "ii": 0, "sp": 0, "ep": 0},
        {"bends": [[3, 4]], "ss": 0, "oi": 0, "es": 2, "ii": 1, "sp": 0, "ep": 0},
        {"bends": [], "ss": 0, "oi": 0, "es": 1, "ii": 0, "sp": 1, "ep": 0},
        {"bends": [], "ss": 1, "oi": 0, "es": 2, "ii": 0, "sp": 1, "ep": 1}])";
    std::vector<CLink*> l = ReadLinks(Encode(records), 5, 62);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(left, 0);
    CConnIn* in = sink->GetInput(0);
    ASSERT_EQ(in->GetLinkCount(), 3);
    EXPECT_EQ(in->GetLink(0), l[1]);
    EXPECT_EQ(in->GetLink(1), l[4]);
    EXPECT_EQ(in->GetLink(2), l[0]);
    CConnOut* out = s0->GetOutput(0);
    ASSERT_EQ(out->GetLinkCount(), 3);
    EXPECT_EQ(out->GetLink(0), l[2]);
    EXPECT_EQ(out->GetLink(1), l[3]);
    EXPECT_EQ(out->GetLink(2), l[0]);
}

TEST_F(LinkRecordTest, Version61ReadsNoPositions)
{
    Add("s0");
    Add("s1");
    CRecorder* sink = Add("sink");
    const char* records = R"([
        {"bends": [], "ss": 0, "oi": 0, "es": 2, "ii": 0},
        {"bends": [[9, 9]], "ss": 1, "oi": 0, "es": 2, "ii": 0},
        {"bends": [], "ss": 0, "oi": 0, "es": 2, "ii": 0}])";
    std::vector<CLink*> l = ReadLinks(Encode(records), 3, 61);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(left, 0);
    CConnIn* in = sink->GetInput(0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(in->GetLink(k), l[size_t(k)]);
        EXPECT_EQ(l[size_t(k)]->GetEndPos(), k);
    }
    EXPECT_EQ(l[2]->GetStartPos(), 1);
    EXPECT_EQ(l[1]->GetPoints()->GetX(0), 9);
}

TEST_F(LinkRecordTest, Version1UnderAnOldModuleSkipsSixteenBits)
{
    Add();
    CRecorder* b = Add();
    struct Case {
        int recordVersion;
        const char* json;
        int points;
    };
    const Case cases[] = {
        {2, R"([{"skip": 65535, "ss": 0, "oi": 0, "es": 1, "ii": 1}])", -1},
        {3, R"([{"bends": [[5, 6], [7, 8]], "ss": 0, "oi": 0, "es": 1, "ii": 1}])", 2},
        {80, R"([{"bends": [], "ss": 0, "oi": 0, "es": 1, "ii": 1}])", -1},
    };
    for (const Case& e : cases) {
        SCOPED_TRACE(e.recordVersion);
        module->SetRecordVersion(short(e.recordVersion));
        std::vector<CLink*> l = ReadLinks(Encode(e.json), 1, 1);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(l[0]->GetEnd(), b->GetInput(1));
        EXPECT_EQ(l[0]->GetPoints() ? l[0]->GetPoints()->GetCount() : -1, e.points);
    }
    // Version 2 reads bend points whatever the module's version.
    module->SetRecordVersion(1);
    std::vector<CLink*> l = ReadLinks(Encode(R"([{"bends": [[1, 1]], "ss": 0, "oi": 0, "es": 1, "ii": 0}])"), 1, 2);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]->GetPoints()->GetCount(), 1);
}

TEST_F(LinkRecordTest, UnresolvableEndsAreDroppedWithTheSystemsMessages)
{
    CRecorder* a = Add("src");
    CRecorder* b = Add("dst");
    struct Case {
        int startSlot, outIndex, endSlot, inIndex;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {5, 0, 1, 0, {"CLink::LoadBin> pStart==NULL startArrayPosition=5"}},
        {-1, 0, 1, 0, {"CLink::LoadBin> pStart==NULL startArrayPosition=-1"}},
        {0, 0, -1, 0, {"CLink::LoadBin> pEnd==NULL startCaption=src endArrayPosition=-1"}},
        {0, 0, 32767, 0, {"CLink::LoadBin> pEnd==NULL startCaption=src endArrayPosition=32767"}},
        {-32768, 0, 2, 1,
         {"CLink::LoadBin> pStart==NULL startArrayPosition=-32768",
          "CLink::LoadBin> pEnd==NULL startCaption= endArrayPosition=2"}},
        {0, 0, 1, 2, {}},    // input index past the end component's inputs
        {0, 1, 1, 0, {}},    // output index past the start component's outputs
        {0, 255, 1, 255, {}},
    };
    std::vector<std::string> jsons;
    for (const Case& e : cases)
        jsons.push_back("[{\"bends\": [[1, 2]], \"ss\": " + std::to_string(e.startSlot) +
                        ", \"oi\": " + std::to_string(e.outIndex) + ", \"es\": " + std::to_string(e.endSlot) +
                        ", \"ii\": " + std::to_string(e.inIndex) + ", \"sp\": 0, \"ep\": 0}]");
    const std::vector<std::vector<BYTE>> encoded = EncodeAll(jsons);
    for (size_t i = 0; i < jsons.size(); ++i) {
        const Case& e = cases[i];
        SCOPED_TRACE(testing::Message() << e.startSlot << "/" << e.outIndex << " -> " << e.endSlot << "/"
                                        << e.inIndex);
        CMessageRecorder messages;
        std::vector<CLink*> l = ReadLinks(encoded[i], 1, 80);
        EXPECT_TRUE(l.empty());
        EXPECT_EQ(left, 0);
        std::vector<std::string> shown;
        for (const CString& t : messages.Texts())
            shown.push_back(t.str());
        EXPECT_EQ(shown, e.messages);
        EXPECT_EQ(a->GetOutput(0)->GetLinkCount(), 0);
        EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 0);
    }
    EXPECT_EQ(Schematic().GetLinkCount(), 0);
}

TEST_F(LinkRecordTest, RecordsAfterADroppedLinkStillRead)
{
    Add("a");
    CRecorder* b = Add("b");
    const char* records = R"([
        {"bends": [], "ss": 0, "oi": 0, "es": 1, "ii": 9, "sp": 0, "ep": 0},
        {"bends": [[2, 2]], "ss": 0, "oi": 0, "es": 1, "ii": 1, "sp": 0, "ep": 0}])";
    std::vector<CLink*> l = ReadLinks(Encode(records), 2, 80);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(l[0]->GetEnd(), b->GetInput(1));
}

TEST_F(LinkRecordTest, ARecordTheFormatCannotCarryIsRefusedBeforeAnyByte)
{
    CRecorder* a = Add();
    CLink* halfLink = new CLink(module);
    halfLink->SetStartConnector(a->GetOutput(0));
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        EXPECT_THROW(halfLink->SaveBin(ar), CArchiveException);
        ar.Close();
    }
    EXPECT_EQ(file.GetLength(), 0);
    halfLink->SetStartConnector(nullptr);
    delete halfLink;
}
