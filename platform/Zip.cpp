#include "platform/Zip.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Unzipping delivers the entry in chunks of this many bytes.
const unsigned kUnzipChunkBytes = 1000000;

// minizip reaches its archive only through these callbacks; the "file name" handed to its
// open function is the memory object itself, so no file is ever touched.

// A read-only zip archive in memory.
struct CZipSource {
    const BYTE* data;
    size_t size;
    size_t pos;
};

// A zip archive being written into memory.
struct CZipSink {
    std::vector<BYTE> data;
    size_t pos;
};

voidpf ZCALLBACK OpenMemory(voidpf, const void* object, int)
{
    return const_cast<void*>(object);
}

int ZCALLBACK CloseMemory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK MemoryError(voidpf, voidpf)
{
    return 0;
}

// The new position for a seek within [0, limit], or false when it leaves that range.
bool SeekTarget(size_t pos, size_t size, size_t limit, ZPOS64_T offset, int origin, size_t* target)
{
    size_t base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = size; break;
    default: return false;
    }
    if (base > limit || offset > ZPOS64_T(limit - base))
        return false;
    *target = base + size_t(offset);
    return true;
}

uLong ZCALLBACK SourceRead(voidpf, voidpf stream, void* buffer, uLong count)
{
    CZipSource* s = static_cast<CZipSource*>(stream);
    const size_t n = std::min<size_t>(count, s->size - s->pos);
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return uLong(n);
}

uLong ZCALLBACK SourceWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK SourceTell(voidpf, voidpf stream)
{
    return static_cast<CZipSource*>(stream)->pos;
}

long ZCALLBACK SourceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    CZipSource* s = static_cast<CZipSource*>(stream);
    return SeekTarget(s->pos, s->size, s->size, offset, origin, &s->pos) ? 0 : -1;
}

uLong ZCALLBACK SinkRead(voidpf, voidpf, void*, uLong)
{
    return 0;
}

uLong ZCALLBACK SinkWrite(voidpf, voidpf stream, const void* buffer, uLong count)
{
    CZipSink* s = static_cast<CZipSink*>(stream);
    if (s->pos + count > s->data.size())
        s->data.resize(s->pos + count);
    std::memcpy(s->data.data() + s->pos, buffer, count);
    s->pos += count;
    return count;
}

ZPOS64_T ZCALLBACK SinkTell(voidpf, voidpf stream)
{
    return static_cast<CZipSink*>(stream)->pos;
}

long ZCALLBACK SinkSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    // minizip seeks back to complete the local header; never beyond what was written.
    CZipSink* s = static_cast<CZipSink*>(stream);
    return SeekTarget(s->pos, s->data.size(), s->data.size(), offset, origin, &s->pos) ? 0 : -1;
}

zlib_filefunc64_def SourceFunctions()
{
    zlib_filefunc64_def f = {};
    f.zopen64_file = OpenMemory;
    f.zread_file = SourceRead;
    f.zwrite_file = SourceWrite;
    f.ztell64_file = SourceTell;
    f.zseek64_file = SourceSeek;
    f.zclose_file = CloseMemory;
    f.zerror_file = MemoryError;
    return f;
}

zlib_filefunc64_def SinkFunctions()
{
    zlib_filefunc64_def f = {};
    f.zopen64_file = OpenMemory;
    f.zread_file = SinkRead;
    f.zwrite_file = SinkWrite;
    f.ztell64_file = SinkTell;
    f.zseek64_file = SinkSeek;
    f.zclose_file = CloseMemory;
    f.zerror_file = MemoryError;
    return f;
}

// Appends the uncompressed bytes of the open current entry to out, chunk by chunk. A chunk
// that fails to unzip ends the loop and is dropped, so out keeps only the chunks before it;
// the last chunk is taken only when the entry ends there with the right checksum.
// Answers whether the entry is still open.
bool UnzipCurrentEntry(unzFile zip, ZPOS64_T declaredSize, CMemFile* out)
{
    std::vector<BYTE> chunk(size_t(std::min<ZPOS64_T>(kUnzipChunkBytes, declaredSize)));
    ZPOS64_T total = 0;
    while (total < declaredSize) {
        const unsigned want = unsigned(std::min<ZPOS64_T>(kUnzipChunkBytes, declaredSize - total));
        if (unzReadCurrentFile(zip, chunk.data(), want) != int(want))
            return true;
        if (total + want == declaredSize) {
            const bool intact = unzCloseCurrentFile(zip) == UNZ_OK;
            if (intact)
                out->Write(chunk.data(), want);
            return false;
        }
        out->Write(chunk.data(), want);
        total += want;
    }
    return true;
}

}  // namespace

void UnzipFirstEntry(const BYTE* data, size_t size, CMemFile* out)
{
    CZipSource source = {data, size, 0};
    zlib_filefunc64_def functions = SourceFunctions();
    unzFile zip = unzOpen2_64(&source, &functions);
    if (!zip)
        return;
    unz_file_info64 info;
    // The declared size only bounds the reading; nothing is allocated from it. A document
    // stream of 2 GiB or more cannot be a module of this program.
    if (unzGoToFirstFile(zip) == UNZ_OK &&
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size <= ZPOS64_T(INT_MAX) && unzOpenCurrentFile(zip) == UNZ_OK) {
        if (UnzipCurrentEntry(zip, info.uncompressed_size, out))
            unzCloseCurrentFile(zip);
    }
    unzClose(zip);
}

bool ZipOneEntry(const char* entryName, const BYTE* data, size_t size, size_t capacity, std::vector<BYTE>* zipped)
{
    CZipSink sink;
    sink.pos = 0;
    zlib_filefunc64_def functions = SinkFunctions();
    zipFile zip = zipOpen2_64(&sink, APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip)
        return false;
    zip_fileinfo info = {};
    info.tmz_date.tm_mday = 1;  // a fixed date (1 January 1980): equal documents, equal bytes
    info.tmz_date.tm_year = 1980;
    bool ok = zipOpenNewFileInZip(zip, entryName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION) == ZIP_OK;
    if (ok) {
        ok = size == 0 || zipWriteInFileInZip(zip, data, unsigned(size)) == ZIP_OK;
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok && sink.data.size() <= capacity;
    if (ok)
        zipped->swap(sink.data);
    return ok;
}
