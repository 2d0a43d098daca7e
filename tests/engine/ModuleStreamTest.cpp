/*
 * Checks that a document comes back unchanged from CModuleStream, which packs it as the one entry
 * of a zip and can scramble the result by rotating each byte. Store and Load make the round trip
 * in memory. Python's zipfile and a second writing of the rotation stand on the other side, so a
 * mistake made alike in storing and loading still shows. The remaining tests cover streams that
 * stay plain, the recognition of a zip by its first two bytes, and damaged zips. A stream has to
 * be closed before its target's bytes are taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/File.h"
#include "engine/ModuleStream.h"
#include "tests/support/TestSupport.h"

namespace {

// The second argument of the stream picks the direction, false for storing; the third turns
// scrambling on.
std::vector<BYTE> Store(const std::vector<BYTE>& document, bool scrambled)
{
    CMemFile target;
    CModuleStream stream(&target, false, scrambled);
    stream.GetArchive().Write(document.data(), UINT(document.size()));
    stream.Close();
    return target.Detach();
}

std::vector<BYTE> Load(const std::vector<BYTE>& stored, bool scrambled)
{
    CMemFile source(stored.data(), UINT(stored.size()));
    CModuleStream stream(&source, true, scrambled);
    CArchive& ar = stream.GetArchive();
    // Asked before anything is read, the bytes left are the whole document's size. It is 0 when
    // nothing could be unpacked, and Load then returns an empty vector.
    std::vector<BYTE> document(size_t(ar.BytesLeft()));
    ar.Read(document.data(), UINT(document.size()));
    stream.Close();
    return document;
}

// The phrase has 39 characters, so 5000 bytes are 128 full turns and 8 bytes more: text that
// deflate shrinks well.
std::vector<BYTE> Repetitive(size_t size)
{
    const std::string phrase = "Mono Osc 440 Hz -> Filter -> ASIO Out; ";
    std::vector<BYTE> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = BYTE(phrase[i % phrase.size()]);
    return out;
}

// The independent reading of a stored module stream: unscramble by the key's rotation
// counts, open with zipfile, write the one entry's bytes; prints entries, name and method.
const char* kPythonUnpack = R"(
import io, sys, zipfile
KEY = [0x16 & 7, 0x37 & 7, 0x39 & 7, 0x44 & 7]
def ror(b, n):
    return ((b >> n) | (b << (8 - n))) & 0xFF
raw = open(sys.argv[1], 'rb').read()
plain = bytes(ror(b, KEY[i % 4]) for i, b in enumerate(raw))
z = zipfile.ZipFile(io.BytesIO(plain))
assert z.testzip() is None
infos = z.infolist()
print(len(infos), infos[0].filename, infos[0].compress_type)
open(sys.argv[2], 'wb').write(z.read(infos[0]))
)";

// Zip archives made by Python's zipfile, plain and scrambled, with the entry's bytes beside.
const char* kPythonZips = R"(
import io, random, sys, zipfile
KEY = [0x16 & 7, 0x37 & 7, 0x39 & 7, 0x44 & 7]
def rol(b, n):
    return ((b << n) | (b >> (8 - n))) & 0xFF
folder = sys.argv[1]
r = random.Random(7)
cases = {
    'small': (b'window 640 480 ' * 300, zipfile.ZIP_DEFLATED),
    'stored': (bytes(range(256)) * 40, zipfile.ZIP_STORED),
    'empty': (b'', zipfile.ZIP_DEFLATED),
    'onechunk': (bytes(1000000), zipfile.ZIP_DEFLATED),
    'large': (r.randbytes(1200000) + b'abc' * 500000, zipfile.ZIP_DEFLATED),
}
for name, (data, method) in cases.items():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', method) as z:
        z.writestr('any name.bin', data)
    packed = buf.getvalue()
    open(folder + '/' + name + '.data', 'wb').write(data)
    open(folder + '/' + name + '.zip', 'wb').write(packed)
    open(folder + '/' + name + '.szip', 'wb').write(bytes(rol(b, KEY[i % 4]) for i, b in enumerate(packed)))
    print(name)
)";

}  // namespace

TEST(ModuleStream, ScrambledStoreOpensWithPythonZipfile)
{
    zvtest::TempDir dir;
    const std::vector<BYTE> document = Repetitive(5000);
    const std::vector<BYTE> stored = Store(document, true);
    // Shows that the document was really compressed and not stored as it stands.
    ASSERT_LT(stored.size(), document.size());
    // The key's rotation counts are 6, 7, 1 and 4, so "PK", 50 4B, is stored as 14 A5.
    EXPECT_FALSE(stored[0] == 'P' && stored[1] == 'K');

    zvtest::WriteAll(dir.File("stored"), stored);
    // One entry, its fixed name, and 8, the zip format's number for deflate.
    EXPECT_EQ(zvtest::RunPython(kPythonUnpack, {dir.File("stored"), dir.File("entry")}), "1 schematic.pqm 8\n");
    EXPECT_EQ(zvtest::ReadAll(dir.File("entry")), document);
    EXPECT_EQ(Load(stored, true), document);

    // The same into a disk file that held more before: it holds exactly the container.
    zvtest::WriteAll(dir.File("target"), std::vector<BYTE>(100000, 0xEE));
    {
        CFile target;
        // This mode keeps the old 100000 bytes, so the stream itself has to cut the file down to
        // the container; otherwise a tail of EE would remain.
        ASSERT_TRUE(target.Open(dir.File("target").c_str(), CFile::modeReadWrite));
        CModuleStream stream(&target, false, true);
        stream.GetArchive().Write(document.data(), UINT(document.size()));
        stream.Close();
    }
    // Read after the block has closed the file. Equality with the first store also means that the
    // same document gives the same bytes each time, so nothing like the current time may enter the
    // container.
    EXPECT_EQ(zvtest::ReadAll(dir.File("target")), stored);
}

TEST(ModuleStream, EveryByteValueAtEveryKeyPositionComesBack)
{
    // Byte j is j / 4: each value meets each of the four key bytes once.
    std::vector<BYTE> document(1024);
    for (size_t j = 0; j < document.size(); ++j)
        document[j] = BYTE(j / 4);

    std::vector<BYTE> scrambled = document;
    CModuleStream::Scramble(scrambled.data(), scrambled.size());
    const std::string python = zvtest::RunPython(R"(
KEY = [0x16 & 7, 0x37 & 7, 0x39 & 7, 0x44 & 7]
data = bytes(j // 4 for j in range(1024))
print(' '.join('%02X' % (((b << KEY[i % 4]) | (b >> (8 - KEY[i % 4]))) & 0xFF) for i, b in enumerate(data)))
)");
    // Python's print ends its line, hence the added newline.
    EXPECT_EQ(zvtest::Hex(scrambled) + "\n", python);
    CModuleStream::Unscramble(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, document);

    // The same bytes through the whole path of zip and archive, with scrambling and without.
    for (bool scramble : {true, false}) {
        SCOPED_TRACE(scramble);
        EXPECT_EQ(Load(Store(document, scramble), scramble), document);
    }
}

// The entry is called "any name.bin", so loading must not depend on the name. The cases cover both
// methods, an entry of no bytes, one of exactly 1,000,000 bytes, which is one full chunk, and one
// of 2,700,000, which needs three.
TEST(ModuleStream, LoadsZipsMadeByPython)
{
    zvtest::TempDir dir;
    std::string names = zvtest::RunPython(kPythonZips, {dir.Path()});
    EXPECT_EQ(names, "small\nstored\nempty\nonechunk\nlarge\n");
    for (const char* name : {"small", "stored", "empty", "onechunk", "large"}) {
        SCOPED_TRACE(name);
        const std::string base = dir.File(name);
        const std::vector<BYTE> expected = zvtest::ReadAll(base + ".data");
        const std::vector<BYTE> plainZip = zvtest::ReadAll(base + ".zip");
        const std::vector<BYTE> scrambledZip = zvtest::ReadAll(base + ".szip");

        CMemFile plainFile(plainZip.data(), UINT(plainZip.size()));
        CMemFile scrambledFile(scrambledZip.data(), UINT(scrambledZip.size()));
        EXPECT_TRUE(CModuleStream::IsZip(&plainFile, false));
        EXPECT_TRUE(CModuleStream::IsZip(&scrambledFile, true));
        // The caller has to know whether a stream is scrambled: with the wrong flag the zip is not
        // recognised.
        EXPECT_FALSE(CModuleStream::IsZip(&scrambledFile, false));

        EXPECT_TRUE(Load(plainZip, false) == expected);
        EXPECT_TRUE(Load(scrambledZip, true) == expected);
    }
}

// Such bytes are left unscrambled even when scrambling is asked for. Loading finds no zip mark and
// hands them over as they are, and an empty document gives an empty file.
TEST(ModuleStream, StreamsTooSmallToZipAreStoredPlain)
{
    const std::vector<BYTE> abc = {'a', 'b', 'c'};
    for (bool scramble : {true, false}) {
        SCOPED_TRACE(scramble);
        const std::vector<BYTE> stored = Store(abc, scramble);
        EXPECT_EQ(stored, abc);
        CMemFile file(stored.data(), UINT(stored.size()));
        EXPECT_FALSE(CModuleStream::IsZip(&file, scramble));
        EXPECT_EQ(Load(stored, scramble), abc);
        EXPECT_TRUE(Store({}, scramble).empty());
    }
}

TEST(ModuleStream, IsZipLooksAtTheFirstTwoBytesAndRewinds)
{
    // A plain framework archive begins with the window width.
    CMemFile plainArchive;
    {
        // The block ends the archive's life, which flushes its buffer into the memory file before
        // the bytes are used below. The first integer, 640, is stored as 80 02 00 00.
        CArchive ar(&plainArchive, CArchive::store);
        ar << int(640) << int(480) << CString("caption");
    }
    // Gives 14 A5 06 40.
    const std::vector<BYTE> scrambledPK = [] {
        std::vector<BYTE> b = {'P', 'K', 3, 4};
        CModuleStream::Scramble(b.data(), b.size());
        return b;
    }();
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool scrambled;
        bool expected;
    };
    // The lone byte 0x14 is a scrambled 'P': one matching byte is not enough, both have to be
    // there.
    const Case cases[] = {
        {"plain archive", std::vector<BYTE>(plainArchive.Data(), plainArchive.Data() + plainArchive.Size()), true,
         false},
        {"plain archive, unscrambled test", std::vector<BYTE>(plainArchive.Data(), plainArchive.Data() + 8), false,
         false},
        {"empty file", {}, true, false},
        {"one byte", {0x14}, true, false},
        {"one byte P", {'P'}, false, false},
        {"PK", {'P', 'K'}, false, true},
        {"PK, scrambled test", {'P', 'K'}, true, false},
        {"scrambled PK", scrambledPK, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemFile file(c.bytes.data(), UINT(c.bytes.size()));
        // Starts away from the beginning, so the check has to seek to byte 0 before it looks as
        // well as afterwards.
        file.Seek(1, CFile::begin);
        EXPECT_EQ(CModuleStream::IsZip(&file, c.scrambled), c.expected);
        EXPECT_EQ(file.GetPosition(), 0);
    }
    EXPECT_FALSE(CModuleStream::IsZip(nullptr, true));
}

// The script finds the entry's data behind the 30 fixed bytes of the zip's local header, the name
// and the extra field. The changed byte, 2,400,000, lies in the third chunk, and as the entry is
// stored uncompressed the change touches that byte alone.
TEST(ModuleStream, DamagedZipKeepsOnlyTheChunksBeforeTheDamage)
{
    // A stored entry of 2,500,000 bytes with one byte changed near its end: the first two
    // chunks of 1,000,000 bytes come through, the last fails its checksum and is dropped.
    zvtest::TempDir dir;
    zvtest::RunPython(R"(
import io, sys, zipfile
data = bytes(i % 251 for i in range(2500000))
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_STORED) as z:
    z.writestr('schematic.pqm', data)
packed = bytearray(buf.getvalue())
info = zipfile.ZipFile(io.BytesIO(bytes(packed))).infolist()[0]
start = info.header_offset + 30 + len(info.filename) + len(info.extra)
packed[start + 2400000] ^= 0xFF
open(sys.argv[1], 'wb').write(packed)
cut = bytes(packed[:len(packed) // 2])
open(sys.argv[2], 'wb').write(cut)
)",
                      {dir.File("crc.zip"), dir.File("cut.zip")});
    const std::vector<BYTE> loaded = Load(zvtest::ReadAll(dir.File("crc.zip")), false);
    ASSERT_EQ(loaded.size(), 2000000u);
    // 21 samples instead of two million comparisons. The step moves the pattern on by 99991 % 251
    // = 93, so the samples meet different values.
    for (size_t i = 0; i < loaded.size(); i += 99991)
        ASSERT_EQ(loaded[i], BYTE(i % 251)) << i;

    // Cut in half, the archive has no directory: nothing is read.
    EXPECT_TRUE(Load(zvtest::ReadAll(dir.File("cut.zip")), false).empty());
    // "PK" followed by rubbish: nothing is read either.
    EXPECT_TRUE(Load({'P', 'K', 1, 2, 3, 4, 5, 6, 7, 8}, false).empty());
}
