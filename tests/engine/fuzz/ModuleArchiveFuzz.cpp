// Fuzz target: the appended-archive reader and module streams on arbitrary bytes, as a
// damaged or hostile program file would hand them to the player at start-up.
// Each input is read (1) as a program file with an appended archive, every module entry
// found then opened as a module stream, (2) as a module stream itself, scrambled and not,
// and (3) stored as a document stream and loaded back, which must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "engine/ModuleArchive.h"
#include "engine/ModuleStream.h"

namespace {

// Reads a little of the document the way the start-up does: window size, then a string.
void ReadModuleStream(CFile* file, bool scrambled)
{
    CModuleStream::IsZip(file, scrambled);
    file->SeekToBegin();
    CModuleStream stream(file, true, scrambled);
    try {
        CArchive& ar = stream.GetArchive();
        int width, height;
        CString caption;
        ar >> width >> height >> caption;
    } catch (const CArchiveException&) {
        // a short or damaged document is refused, never read beyond
    }
    stream.Close();
}

void StoreAndLoadBack(const uint8_t* data, size_t size)
{
    CMemFile target;
    {
        CModuleStream stream(&target, false, true);
        stream.GetArchive().Write(data, UINT(size));
        stream.Close();
    }
    // A document stored plain whose first bytes happen to read as a scrambled "PK" cannot
    // be told from a container; every other document must come back unchanged.
    if (target.Size() == size && CModuleStream::IsZip(&target, true))
        return;
    target.SeekToBegin();
    CModuleStream stream(&target, true, true);
    CArchive& ar = stream.GetArchive();
    if (ar.BytesLeft() != (long long)size)
        __builtin_trap();
    std::vector<BYTE> back(size);
    ar.Read(back.data(), UINT(size));
    if (size && std::memcmp(back.data(), data, size) != 0)
        __builtin_trap();
    stream.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CMessageRecorder* quiet = new CMessageRecorder;  // "Invalid signature" and the like
    quiet->Clear();

    CMemFile file(data, UINT(size));
    CEXEArchive reader;
    reader.ExtractAll(&file);
    std::vector<CMemFile*> modules = reader.GetModuleFiles();
    for (CMemFile* module : modules) {
        ReadModuleStream(module, true);
        delete module;
    }
    reader.Reset();

    ReadModuleStream(&file, true);
    ReadModuleStream(&file, false);
    StoreAndLoadBack(data, size);
    return 0;
}
