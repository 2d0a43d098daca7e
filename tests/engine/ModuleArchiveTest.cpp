/*
 * Checks an archive appended to a program file from both sides: CEXEArchive reads it back and
 * CModuleArchiveWriter makes it. The file is a template, then the entries' data, then a directory
 * that is read from the file's end, where the count and "QRVZ" stand. Inputs come from a Python
 * script, from the writer, or from CProgramBytes where the directory has to be wrong, and a second
 * Python script reads the writer's output. The fixture gives a test a temporary folder and a
 * recorder for the message boxes that Open shows. Memory files handed out by a reader belong to
 * the test, which deletes them through DeleteAll.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "engine/ModuleArchive.h"
#include "tests/support/TestSupport.h"

namespace {

// Takes the whole buffer whatever the file's position is, and passes the length, so that zero
// bytes within an entry do not end the string.
std::string Contents(const CMemFile* f)
{
    return std::string(reinterpret_cast<const char*>(f->Data()), f->Size());
}

std::vector<BYTE> Bytes(const std::string& s)
{
    return std::vector<BYTE>(s.begin(), s.end());
}

// Only the vector passed in is emptied. A reader that handed out the same pointers may still list
// them, so its GetModuleFiles must not be followed after this until another ExtractAll has run.
void DeleteAll(std::vector<CMemFile*>& files)
{
    for (CMemFile* f : files)
        delete f;
    files.clear();
}

// Program-file bytes put together field by field, for directories no writer would make.
struct CProgramBytes {
    // Grows strictly in call order, so the calls have to follow the file's layout: data, entries,
    // then End.
    std::string bytes;

    CProgramBytes& Raw(const std::string& s) { bytes += s; return *this; }
    CProgramBytes& Int(long long v)
    {
        // Low byte first, four bytes: 1000 is appended as E8 03 00 00 and -1 as FF FF FF FF. The
        // cast to unsigned makes the shift of a negative value plain bit moving, and values above
        // 32 bits lose their top.
        for (int i = 0; i < 4; ++i)
            bytes += char((unsigned long long)v >> (8 * i));
        return *this;
    }
    // One directory entry; the name length is stored as given.
    CProgramBytes& Entry(long long offset, long long size, const std::string& name, long long nameLength)
    {
        // A record takes 12 bytes plus the name. The length stands after the name because the
        // directory is walked backwards: a reader finds the length first and steps back over the
        // name. It is a separate argument so that it can disagree with the name.
        return Int(offset).Int(size).Raw(name).Int(nameLength);
    }
    // The count is written as given too, so it can claim more entries than were added.
    CProgramBytes& End(long long count) { return Int(count).Raw("QRVZ"); }
};

// Writes a program file the way an independent tool would: template, entries' data, then
// per entry offset, size, name and name length, the count and "QRVZ". Each entry's data is
// also written to <path>.<k>; prints "name offset size" per entry.
const char* kPythonProgramFile = R"(
import struct, sys
path = sys.argv[1]
template = bytes(range(256)) * 3 + b'\x7fELF'
entries = [(b'first.zve', b'A' * 50 + bytes(range(200))),
           (b'mod.vst', b'plug-in stream'),
           (b'mod.zve', bytes(range(255, -1, -1)) * 5)]
out = bytearray(template)
directory = b''
for k, (name, data) in enumerate(entries):
    directory += struct.pack('<ii', len(out), len(data)) + name + struct.pack('<i', len(name))
    print(name.decode(), len(out), len(data))
    open(path + '.' + str(k), 'wb').write(data)
    out += data
out += directory + struct.pack('<i', len(entries)) + b'QRVZ'
open(path, 'wb').write(out)
)";

// Reads an archive from the end of a file without our reader; prints per entry, in entry
// order, "name offset size data" with the data in hex as zvtest::Hex prints it.
const char* kPythonDirectoryReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[-4:] == b'QRVZ'
n, = struct.unpack('<i', data[-8:-4])
end = len(data) - 8
found = []
for k in range(n):
    length, = struct.unpack('<i', data[end - 4:end])
    name = data[end - 4 - length:end - 4]
    offset, size = struct.unpack('<ii', data[end - 12 - length:end - 4 - length])
    found.append((name.decode(), offset, size, data[offset:offset + size].hex(' ').upper()))
    end -= 12 + length
for name, offset, size, body in reversed(found):
    print(name, offset, size, body or '-')
)";

class ModuleArchive : public ::testing::Test {
protected:
    // A fresh folder per test, so equal file names in different tests do not meet.
    zvtest::TempDir m_dir;
    // Stands in the fixture so that it is there before a test's first call of Open; tests that run
    // several cases clear it in between.
    CMessageRecorder m_messages;

    CString Path(const char* name) const { return m_dir.File(name).c_str(); }
    CString WriteFile(const char* name, const std::string& bytes) const
    {
        zvtest::WriteAll(m_dir.File(name), Bytes(bytes));
        return Path(name);
    }
};

}  // namespace

// The template is 768 + 4 = 772 bytes, so the script prints first.zve 772 250, mod.vst 1022 14 and
// mod.zve 1036 1280, each offset being the one before plus its size.
TEST_F(ModuleArchive, ReadsAProgramFileMadeByAnIndependentTool)
{
    CString path = Path("app.exe");
    std::istringstream listing(zvtest::RunPython(kPythonProgramFile, {path.str()}));

    CEXEArchive reader;
    std::vector<CMemFile*> modules = reader.Open(path);
    EXPECT_EQ(m_messages.Count(), 0);
    // An assertion that stops the test, since the loop below asks for entries 0 to 2.
    ASSERT_EQ(reader.GetCount(), 3);
    for (int k = 0; k < 3; ++k) {
        std::string name;
        long long offset, size;
        listing >> name >> offset >> size;
        EXPECT_EQ(reader.GetEntry(k).m_strName, name.c_str());
        EXPECT_EQ(reader.GetEntry(k).m_nOffset, offset);
        EXPECT_EQ(reader.GetEntry(k).m_nSize, size);
    }
    // The last ".zve" entry comes first; "mod.vst" is not taken.
    ASSERT_EQ(modules.size(), 2u);
    // The script's file suffix is the entry's index: ".2" holds the data of mod.zve and ".0" that
    // of first.zve.
    EXPECT_EQ(Bytes(Contents(modules[0])), zvtest::ReadAll(path.str() + ".2"));
    EXPECT_EQ(Bytes(Contents(modules[1])), zvtest::ReadAll(path.str() + ".0"));
    // Ready to be read from its start, without a seek by the caller.
    EXPECT_EQ(modules[0]->GetPosition(), 0);

    // Opening the same path again answers the same files without reading the file.
    ASSERT_TRUE(DeleteFileAt(path));
    // The vectors hold pointers, so equality means the very same objects. One DeleteAll therefore
    // frees the results of both calls.
    EXPECT_EQ(reader.Open(path), modules);
    EXPECT_EQ(m_messages.Count(), 0);
    DeleteAll(modules);
}

// Runs each case through ReadDirectory for the code and through Open for the message, on one
// reader.
TEST_F(ModuleArchive, ResultCodesAndMessages)
{
    const char* const kNoArchive =
        "Invalid signature\nThis program holds no module: a program that plays one is a copy of the player with a "
        "module appended to it, as ./scripts/run-demo makes the demo program and as the README's \"A program with a "
        "module of one's own\" shows.";
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file at all
        int code;
        const char* message;  // shown by Open, or nullptr
    };
    const Case cases[] = {
        {"missing file", "", ARCHIVE_OPEN_FAILED, nullptr},
        // Nothing appended (the bare player): also how a program with a module is made.
        {"no trailer", "an application without archive", ARCHIVE_BAD_SIGNATURE, kNoArchive},
        {"shorter than the trailer", "QR", ARCHIVE_BAD_SIGNATURE, kNoArchive},
        {"count 0", CProgramBytes().Raw("template").End(0).bytes, ARCHIVE_NOTHING_TO_DO, "Nothing to do"},
        // Entries the player cannot use are named, with what a module's name is.
        {"plug-in entry only", CProgramBytes().Raw("T12345").Entry(1, 5, "mod.vst", 7).End(1).bytes, ARCHIVE_OK,
         "The program holds no module the player can use: the archive appended to it holds one entry, "
         "\"mod.vst\", and a module is an entry whose name ends in \".zve\"."},
        {"six entries of other names", [] {
             // Offset 1 and size 1 lie inside "T123456", so the directory itself is valid and only
             // the names rule the entries out: "mod.ZVE" by its case, "b.zve.bak" because ".zve"
             // is not at its end. The message names five entries and counts the rest, here 6 - 5 =
             // 1 more.
             CProgramBytes b;
             b.Raw("T123456");
             for (const char* name : {"a.txt", "mod.vst", "mod.ZVE", "b.zve.bak", "c", "d"})
                 b.Entry(1, 1, name, long(std::strlen(name)));
             return b.End(6).bytes;
         }(),
         ARCHIVE_OK,
         "The program holds no module the player can use: the archive appended to it holds 6 entries, "
         "\"a.txt\", \"mod.vst\", \"mod.ZVE\", \"b.zve.bak\", \"c\" and 1 more, and a module is an entry whose "
         "name ends in \".zve\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before both calls: the exact list expected below then also shows that
        // ReadDirectory puts up no box of its own.
        m_messages.Clear();
        CString path = c.bytes.empty() ? Path("missing") : WriteFile("case.exe", c.bytes);
        CEXEArchive reader;
        EXPECT_EQ(reader.ReadDirectory(path), c.code);
        std::vector<CMemFile*> modules = reader.Open(path);
        EXPECT_TRUE(modules.empty());
        std::vector<CString> texts = m_messages.Texts();
        if (c.message) {
            // Exactly one box. In the check that follows, the mask 0xF0 keeps the icon part of the
            // box type and drops the choice of buttons in the low four bits.
            EXPECT_EQ(texts, std::vector<CString>{c.message});
            // Each is an error, shown with the error icon.
            for (const CMessageRecorder::SBox& box : m_messages.Boxes())
                EXPECT_EQ(box.type & 0xF0, UINT(MB_ICONERROR)) << box.text.c_str();
        } else {
            // A file that cannot be opened is the silent case: the caller gets an empty list and
            // no box.
            EXPECT_TRUE(texts.empty());
        }
    }
}

// Each damaged directory is tried from memory, for the result code, and from disk through Open,
// for the message.
TEST_F(ModuleArchive, RefusesDirectoriesThatDoNotFitTheFile)
{
    const std::string data = "TEMPLATE12345";  // entry data at offset 8, 5 bytes
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case breaks one rule. A single entry named mod.zve takes 19 bytes and the trailer 8, so
    // "name length beyond the start" is a file of 27 bytes: 900 passes the limit of 999 but
    // reaches back before byte 0. With count 2 and one entry, nothing is left to step back over
    // after the first. Counts, lengths, offsets and sizes are signed, hence the negative cases,
    // and 0x7FFFFFFF is the largest value a field can hold.
    const Case cases[] = {
        {"count 257", CProgramBytes().Raw(data).Entry(8, 5, "mod.zve", 7).End(257).bytes},
        {"count -1", CProgramBytes().Raw(data).Entry(8, 5, "mod.zve", 7).End(-1).bytes},
        {"count 2^31-1", CProgramBytes().Raw(data).End(0x7FFFFFFF).bytes},
        {"more entries than the file holds", CProgramBytes().Entry(0, 0, "mod.zve", 7).End(2).bytes},
        {"trailer without count", "QRVZ"},
        {"name length 1000", CProgramBytes().Raw(data).Entry(8, 5, "mod.zve", 1000).End(1).bytes},
        {"name length -1", CProgramBytes().Raw(data).Entry(8, 5, "mod.zve", -1).End(1).bytes},
        {"name length beyond the start", CProgramBytes().Entry(0, 0, "mod.zve", 900).End(1).bytes},
        {"negative offset", CProgramBytes().Raw(data).Entry(-1, 5, "mod.zve", 7).End(1).bytes},
        {"negative size", CProgramBytes().Raw(data).Entry(8, -5, "mod.zve", 7).End(1).bytes},
        {"size beyond the end", CProgramBytes().Raw(data).Entry(8, 5000, "mod.zve", 7).End(1).bytes},
        {"size 2^31-1", CProgramBytes().Raw(data).Entry(0, 0x7FFFFFFF, "mod.zve", 7).End(1).bytes},
        {"offset beyond the end", CProgramBytes().Raw(data).Entry(100000, 1, "mod.zve", 7).End(1).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemFile file(reinterpret_cast<const BYTE*>(c.bytes.data()), UINT(c.bytes.size()));
        CEXEArchive reader;
        EXPECT_EQ(reader.ExtractAll(&file), ARCHIVE_BAD_DIRECTORY);
        // A refused directory leaves nothing behind, not even entries that were read before the
        // faulty one.
        EXPECT_EQ(reader.GetCount(), 0);
        EXPECT_TRUE(reader.GetModuleFiles().empty());

        m_messages.Clear();
        std::vector<CMemFile*> modules = reader.Open(WriteFile("damaged.exe", c.bytes));
        EXPECT_TRUE(modules.empty());
        // Just the short text: the longer one that explains how to append a module is for a file
        // with no "QRVZ" at its end.
        EXPECT_EQ(m_messages.Texts(), std::vector<CString>{"Invalid signature"});
    }

    // The limits themselves are accepted: 256 entries, a name of 999 bytes.
    CProgramBytes full;
    // All 256 entries point at the same five bytes, so entries may share data. Counting from 1000
    // keeps the names, e1000.zve to e1255.zve, at nine characters.
    full.Raw(data);
    for (int k = 0; k < kMaxArchiveEntries; ++k)
        full.Entry(8, 5, "e" + std::to_string(1000 + k) + ".zve", 9);
    full.End(kMaxArchiveEntries);
    CMemFile fullFile(reinterpret_cast<const BYTE*>(full.bytes.data()), UINT(full.bytes.size()));
    CEXEArchive reader;
    EXPECT_EQ(reader.ExtractAll(&fullFile), ARCHIVE_OK);
    EXPECT_EQ(reader.GetModuleFiles().size(), size_t(kMaxArchiveEntries));
    // Entry 0 is the first in the file, although the directory is read from its end.
    EXPECT_EQ(reader.GetEntry(0).m_strName, "e1000.zve");
    // A copy, because DeleteAll empties the vector it is given.
    std::vector<CMemFile*> modules = reader.GetModuleFiles();
    DeleteAll(modules);

    // 995 + 4 = 999 bytes, the longest name accepted.
    const std::string longName = std::string(995, 'n') + ".zve";
    std::string oneLong = CProgramBytes().Raw(data).Entry(8, 5, longName, 999).End(1).bytes;
    CMemFile longFile(reinterpret_cast<const BYTE*>(oneLong.data()), UINT(oneLong.size()));
    EXPECT_EQ(reader.ExtractAll(&longFile), ARCHIVE_OK);
    // One file and not 257: ExtractAll starts its list afresh, which also drops the pointers
    // deleted above.
    ASSERT_EQ(reader.GetModuleFiles().size(), 1u);
    EXPECT_EQ(Contents(reader.GetModuleFiles()[0]), "12345");
    modules = reader.GetModuleFiles();
    DeleteAll(modules);
}

// Writes archives of one and of three entries, then compares the file's size, its template part,
// the Python listing and our reader's modules with values worked out from the layout.
TEST_F(ModuleArchive, WriterOutputIsReadByAnIndependentToolAndByOurReader)
{
    // A pattern rather than zeros, so that a shifted or altered template shows.
    std::string templ(333, '\0');
    for (size_t i = 0; i < templ.size(); ++i)
        templ[i] = char(i * 7);
    CString templatePath = WriteFile("exe.dll", templ);

    struct Entry {
        const char* name;
        std::string data;
    };
    // The pattern's period of 251 divides neither 1000 nor 1024, so a chunk of such a size that
    // was skipped or repeated would break it.
    std::string big(2500, '\0');  // copied in several chunks
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i % 251);
    // The second layout mixes an entry in several chunks, an empty one that is no module, and a
    // single byte.
    const std::vector<std::vector<Entry>> layouts = {
        {{"mod.zve", std::string(100, 'M')}},
        {{"a.zve", big}, {"mod.vst", ""}, {"mod.zve", "Z"}},
    };
    for (const std::vector<Entry>& layout : layouts) {
        SCOPED_TRACE(layout.size());
        // Made at full size before the first AddEntry, so the addresses given to the writer stay
        // valid up to the export.
        std::vector<CMemFile> sources(layout.size());
        CModuleArchiveWriter writer;
        writer.Reset();
        for (size_t k = 0; k < layout.size(); ++k) {
            sources[k].Write(layout[k].data.data(), UINT(layout[k].data.size()));
            // Writing left the position at the end, and the writer copies from where the source
            // stands; without this the entry would come out empty.
            sources[k].SeekToBegin();
            EXPECT_EQ(writer.AddEntry(&sources[k], layout[k].name), 1);
        }
        // The design writes paths with "\" separators.
        CString target = CString(m_dir.Path().c_str()) + "\\out.exe";
        ASSERT_EQ(writer.ExportWithArchive(templatePath, target), ARCHIVE_OK);
        // The same file under its native path, as Python and ReadAll need it.
        CString nativeTarget = Path("out.exe");

        std::vector<BYTE> written = zvtest::ReadAll(nativeTarget.str());
        // The 8 bytes are the count and "QRVZ"; an entry adds its data, 12 bytes and its name. The
        // first layout gives 333 + 8 + 100 + 12 + 7 = 460, the second 2897.
        size_t expectedSize = templ.size() + 8;
        std::ostringstream expected;
        size_t offset = templ.size();
        for (const Entry& e : layout) {
            expectedSize += e.data.size() + 12 + std::strlen(e.name);
            expected << e.name << ' ' << offset << ' ' << e.data.size() << ' '
                     << (e.data.empty() ? "-" : zvtest::Hex(Bytes(e.data))) << '\n';
            // Data is packed without gaps, and an empty entry does not move the offset: in the
            // second layout mod.vst and mod.zve both stand at 2833.
            offset += e.data.size();
        }
        EXPECT_EQ(written.size(), expectedSize);
        EXPECT_EQ(std::string(written.begin(), written.begin() + long(templ.size())), templ);
        std::string listing = zvtest::RunPython(kPythonDirectoryReader, {nativeTarget.str()});
        EXPECT_EQ(listing, expected.str());

        CEXEArchive reader;
        std::vector<CMemFile*> modules = reader.Open(nativeTarget);
        std::vector<std::string> expectedModules;
        // Walked backwards because the reader puts the last module first: the second layout gives
        // "Z", then the big entry, and leaves mod.vst out.
        for (auto it = layout.rbegin(); it != layout.rend(); ++it) {
            if (CString(it->name).Right(4) == ".zve")
                expectedModules.push_back(it->data);
        }
        ASSERT_EQ(modules.size(), expectedModules.size());
        for (size_t k = 0; k < modules.size(); ++k)
            EXPECT_EQ(Contents(modules[k]), expectedModules[k]);
        DeleteAll(modules);
    }
    EXPECT_EQ(m_messages.Count(), 0);
}

TEST_F(ModuleArchive, WriterLimitsAndFailures)
{
    CMemFile source;
    source.Write("module", 6);
    CModuleArchiveWriter writer;
    EXPECT_EQ(writer.AddEntry(nullptr, "mod.zve"), 0);
    EXPECT_EQ(writer.AddEntry(&source, std::string(1000, 'n').c_str()), 0);
    // The longest name is accepted and takes the first of the 256 places, which is why the loop
    // below starts at 1.
    EXPECT_EQ(writer.AddEntry(&source, (std::string(995, 'n') + ".zve").c_str()), 1);
    for (int k = 1; k < kMaxArchiveEntries; ++k)
        ASSERT_EQ(writer.AddEntry(&source, "mod.zve"), 1);
    // The 257th entry is refused and the count stays as it was.
    EXPECT_EQ(writer.AddEntry(&source, "mod.zve"), 0);
    EXPECT_EQ(writer.GetCount(), kMaxArchiveEntries);

    // Nothing to do: the target is not touched.
    CString templatePath = WriteFile("exe.dll", "template");
    writer.Reset();
    EXPECT_EQ(writer.GetCount(), 0);
    EXPECT_EQ(writer.ExportWithArchive(templatePath, Path("none.exe")), ARCHIVE_NOTHING_TO_DO);
    EXPECT_FALSE(FileExists(Path("none.exe")));

    // The source still stands at its end from the write at the top. The entry added here serves
    // the exports and the WriteArchive call down to the end of the test.
    source.SeekToBegin();
    ASSERT_EQ(writer.AddEntry(&source, "mod.zve"), 1);
    // A template that is missing and a target folder that is missing give the same code, since
    // either way the copy of the template fails.
    EXPECT_EQ(writer.ExportWithArchive(Path("no-template.dll"), Path("t.exe")), ARCHIVE_COPY_FAILED);
    EXPECT_EQ(writer.ExportWithArchive(templatePath, Path("no/such/folder/t.exe")), ARCHIVE_COPY_FAILED);

    // A target whose bytes never reach the disk (a full one: the file may grow past the copied
    // template no more) is not reported as written.
    {
        // With an empty template the copy has no byte to write and succeeds, so the failure falls
        // on the archive's own bytes and gives the other code.
        CString emptyTemplate = WriteFile("empty.dll", "");
        source.SeekToBegin();
        // Set after the template is written, and confined to this block so that the limit does not
        // reach the steps after it.
        zvtest::FileSizeLimit noRoom(0);
        EXPECT_EQ(writer.ExportWithArchive(emptyTemplate, Path("full.exe")), ARCHIVE_TARGET_FAILED);
    }
    // Nor is one that is no regular file, which is not waited on (a FIFO waits for a reader).
    const CString fifo = Path("fifo.exe");
    ASSERT_EQ(mkfifo(fifo, 0600), 0);
    // Run in a bounded child because an export that waited on the FIFO would hang the whole test
    // program. The child returns 0 when the export gave ARCHIVE_COPY_FAILED and 1 for another
    // result.
    const int refused = zvtest::RunBoundedChild(
        [&] { return int(writer.ExportWithArchive(templatePath, fifo) != ARCHIVE_COPY_FAILED); }, size_t(64) << 20);
    EXPECT_EQ(refused, 0) << "1: not refused as a copy that failed, 142: waited past the bound";

    // A target that fails part-way is not reported as written.
    class CFullFile : public CMemFile {
    public:
        // A write that would pass 20 bytes is refused whole, so the length cannot exceed 20. The
        // archive needs 6 + 19 + 8 = 33 bytes: the data fits and the failure comes in what follows
        // it.
        void Write(const void* buffer, UINT count) override
        {
            if (GetLength() + count > 20)
                throw CFileException(ENOSPC, "full", "disk full");
            CMemFile::Write(buffer, count);
        }
    } full;
    source.SeekToBegin();
    // The exception has to be turned into false inside WriteArchive; one that escaped would fail
    // the test.
    EXPECT_FALSE(writer.WriteArchive(&full));
    EXPECT_LE(full.GetLength(), 20);
}

TEST_F(ModuleArchive, SourceNotAtItsStartIsCopiedAsFarAsItGoes)
{
    // The size is taken when the entry is added; a source read from the middle ends early.
    // The copy stops there and the directory records what was copied.
    std::string data(1500, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i % 253);
    CMemFile source;
    source.Write(data.data(), UINT(data.size()));
    // Leaves 1500 - 700 = 800 bytes to copy.
    source.Seek(700, CFile::begin);
    CModuleArchiveWriter writer;
    ASSERT_EQ(writer.AddEntry(&source, "mod.zve"), 1);
    CMemFile target;
    // Bytes already in the target play the template's part, so the entry's data starts at offset 3
    // and not at 0.
    target.Write("TPL", 3);
    ASSERT_TRUE(writer.WriteArchive(&target));
    // The writer's own entry is corrected from 1500 to 800 during the copy. With the old size the
    // directory would claim data reaching beyond what was copied.
    EXPECT_EQ(writer.GetEntry(0).m_nSize, 800);

    target.SeekToBegin();
    CEXEArchive reader;
    ASSERT_EQ(reader.ExtractAll(&target), ARCHIVE_OK);
    ASSERT_EQ(reader.GetModuleFiles().size(), 1u);
    EXPECT_EQ(Contents(reader.GetModuleFiles()[0]), data.substr(700));
    std::vector<CMemFile*> modules = reader.GetModuleFiles();
    DeleteAll(modules);
}
