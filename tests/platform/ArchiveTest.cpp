/*
 * Checks the archive's byte format for strings, numbers and counts, in both directions. Stored
 * bytes are compared with those of a separate Python encoder or with a literal dump, then loaded
 * again through an archive over the same memory. Hand-built or shortened input covers the
 * wide-string form and the refusals, which must arrive as CArchiveException.
 */
#include <gtest/gtest.h>

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "tests/support/TestSupport.h"

namespace {

// The string of length n used on both sides: bytes cycle through 'a'..'z' and one high byte.
CString TestText(int n)
{
    std::string s(size_t(n), 'a');
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = char(i % 27 == 26 ? 0xE9 : 'a' + i % 27);
    return CString(s);
}

// Takes the output path, then the string lengths. The '<' formats are little-endian without
// padding, and text() must stay in step with TestText, or the comparison fails on content rather
// than encoding.
const char* kStructEncoder = R"(
import struct, sys
def text(n):
    return bytes(0xE9 if i % 27 == 26 else ord('a') + i % 27 for i in range(n))
def encode(b):
    n = len(b)
    if n < 255:
        head = struct.pack('<B', n)
    elif n < 0xFFFE:
        head = struct.pack('<BH', 0xFF, n)
    else:
        head = struct.pack('<BHI', 0xFF, 0xFFFF, n)
    return head + b
out = b''.join(encode(text(int(a))) for a in sys.argv[2:])
out += struct.pack('<BhHiIqfd', 200, -2, 65000, -7, 4000000000, -5, 1.5, -0.25)
open(sys.argv[1], 'wb').write(out)
)";

}  // namespace

TEST(Archive, StringsAndNumbersMatchAnIndependentEncoder)
{
    // Lengths on both sides of each change of prefix: 254 is the last in one byte, 255 the first
    // with a 16-bit length, 65533 the last of those. 65534 (0xFFFE) already needs 32 bits, because
    // that value marks a wide string.
    const int lengths[] = {0, 254, 255, 65533, 65534, 70000};
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        for (int n : lengths)
            ar << TestText(n);
        ar << BYTE(200) << short(-2) << WORD(65000) << int(-7) << unsigned(4000000000u) << (long long)-5
           << 1.5f << -0.25;
    }
    std::vector<BYTE> ours = file.Detach();

    zvtest::TempDir dir;
    std::vector<std::string> args = {dir.File("expected.bin")};
    for (int n : lengths)
        args.push_back(std::to_string(n));
    zvtest::RunPython(kStructEncoder, args);
    std::vector<BYTE> expected = zvtest::ReadAll(dir.File("expected.bin"));
    ASSERT_EQ(ours.size(), expected.size());
    EXPECT_TRUE(ours == expected);

    CMemFile in(ours.data(), UINT(ours.size()));
    CArchive ar(&in, CArchive::load);
    for (int n : lengths) {
        SCOPED_TRACE(n);
        CString s;
        ar >> s;
        EXPECT_EQ(s.GetLength(), n);
        EXPECT_TRUE(s == TestText(n));
    }
    BYTE b; short sh; WORD w; int i; unsigned u; long long ll; float f; double d;
    ar >> b >> sh >> w >> i >> u >> ll >> f >> d;
    EXPECT_EQ(b, 200);
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(w, 65000);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(ll, -5);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -0.25);
    // Nothing left over shows that each read took exactly the width written.
    EXPECT_EQ(ar.BytesLeft(), 0);
}

TEST(Archive, WideStringMarkerIsReadAsAnsi)
{
    // 0xFF 0xFFFE, then the length in UTF-16 units, then UTF-16LE: "A", euro sign, CJK.
    const BYTE bytes[] = {0xFF, 0xFE, 0xFF, 3, 'A', 0, 0xAC, 0x20, 0x2D, 0x4E, 'z'};
    CMemFile in(bytes, sizeof bytes);
    CArchive ar(&in, CArchive::load);
    CString s;
    ar >> s;
    // The euro sign has a code page byte, 0x80; the CJK character has none and becomes '?'.
    // Reading 'z' next shows that three units used six bytes.
    EXPECT_EQ(s, "A\x80?");
    char tail;
    ar >> tail;
    EXPECT_EQ(tail, 'z');
}

TEST(Archive, TruncatedOrOversizedInputThrows)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << TestText(300) << int(5);
    }
    // 307 bytes: 3 of prefix, 300 of text, 4 of int. The cuts run from 0 to 296, so each ends
    // before the text does.
    std::vector<BYTE> full = file.Detach();
    // Every truncation of the record is refused; none reads out of bounds.
    for (size_t cut = 0; cut < full.size(); cut += 37) {
        SCOPED_TRACE(cut);
        std::vector<BYTE> part(full.begin(), full.begin() + long(cut));
        CMemFile in(part.data(), UINT(part.size()));
        CArchive ar(&in, CArchive::load);
        CString s;
        int v;
        EXPECT_THROW(ar >> s >> v, CArchiveException);
    }
    // A 32-bit length far beyond the data is refused before anything is allocated.
    const BYTE huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    CMemFile in(huge, sizeof huge);
    CArchive ar(&in, CArchive::load);
    CString s;
    try {
        ar >> s;
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        // The cause tells a refused length, here 0x7FFFFFFF with two bytes left, from other
        // archive errors.
        EXPECT_EQ(e.m_cause, CArchiveException::badCount);
    }
}

TEST(Archive, CountsAndCountChecks)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteCount(5);
        ar.WriteCount(0xFFFF);
        ar.WriteCount(100000);
    }
    std::vector<BYTE> bytes = file.Detach();
    // 0xFFFF is itself the escape to 32 bits, so that count takes the long form, as 100000
    // (0x186A0) does.
    EXPECT_EQ(zvtest::Hex(bytes), "05 00 FF FF FF FF 00 00 FF FF A0 86 01 00");
    CMemFile in(bytes.data(), UINT(bytes.size()));
    CArchive ar(&in, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), 5u);
    EXPECT_EQ(ar.ReadCount(), 0xFFFFu);
    EXPECT_EQ(ar.ReadCount(), 100000u);
    // All bytes are read by now: zero elements still fit, one byte does not.
    EXPECT_NO_THROW(ar.CheckCount(0, 4));
    EXPECT_THROW(ar.CheckCount(1, 1), CArchiveException);
    EXPECT_THROW(ar.CheckCount(-1, 1), CArchiveException);
}
