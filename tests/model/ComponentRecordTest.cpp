// The common component record against an independent encoder: every length-prefix form of the
// caption, with and without a symbol, read back from the encoder's bytes.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// Prints the hex of one record: [s16 type id], u8 x, u8 y, caption, i32 own data.
const char* kRecordEncoder = R"(
typeid, x, y, n, own = (int(a) for a in sys.argv[1:6])
head = struct.pack('<h', typeid) if typeid >= 0 else b''
record = head + struct.pack('<BB', x, y) + cstr(caption(n)) + struct.pack('<i', own)
print(record.hex())
)";

std::vector<BYTE> Encode(int typeId, int x, int y, int captionLength, int own)
{
    std::string out = zvtest::RunPython(std::string(PythonArchive()) + kRecordEncoder,
                                        {std::to_string(typeId), std::to_string(x), std::to_string(y),
                                         std::to_string(captionLength), std::to_string(own)});
    return FromHex(out);
}

CString Caption(int n)
{
    std::string s;
    for (int k = 0; k < n; ++k)
        s += char('A' + k % 26);
    return CString(s);
}

}  // namespace

TEST(ComponentRecordTest, RoundTripsAgainstTheIndependentEncoder)
{
    auto symbol = MakeSymbol(321, {{CT_FLOAT, 0, 1}}, {{CT_FLOAT, 4, 1}});
    for (int n : {0, 254, 255, 70000}) {
        SCOPED_TRACE(n);
        CRecorder c(nullptr, nullptr, symbol.get(), 17, 250);
        c.SetCaption(Caption(n));
        c.m_own = -123456;
        std::vector<BYTE> expected = Encode(321, 17, 250, n, -123456);
        std::vector<BYTE> written = Store([&](CArchive& ar) { c.SaveBin(ar); });
        EXPECT_EQ(zvtest::Hex(written), zvtest::Hex(expected));

        // The schematic reader takes the type id; LoadBin reads the rest.
        CRecorder back(nullptr, nullptr, symbol.get(), 0, 0);
        long long left = Load(expected, [&](CArchive& ar) {
            short typeId = 0;
            ar >> typeId;
            EXPECT_EQ(typeId, 321);
            back.LoadBin(ar, 80);
        });
        EXPECT_EQ(left, 0);
        EXPECT_EQ(back.GetGridX(), 17);
        EXPECT_EQ(back.GetGridY(), 250);
        EXPECT_EQ(back.GetCaption(), Caption(n));
        EXPECT_EQ(back.m_own, -123456);
    }
}

TEST(ComponentRecordTest, WithoutSymbolNoTypeIdIsWritten)
{
    CRecorder c(nullptr, nullptr, nullptr, 1, 2);
    c.SetCaption(Caption(3));
    c.m_own = 9;
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { c.SaveBin(ar); })), zvtest::Hex(Encode(-1, 1, 2, 3, 9)));
}

TEST(ComponentRecordTest, ARecordCutShortRaisesTheArchiveError)
{
    std::vector<BYTE> bytes = Encode(321, 1, 2, 300, 5);
    bytes.resize(bytes.size() - 10);
    CRecorder back(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_THROW(Load(bytes, [&](CArchive& ar) {
                     short typeId;
                     ar >> typeId;
                     back.LoadBin(ar, 80);
                 }),
                 CArchiveException);
}
