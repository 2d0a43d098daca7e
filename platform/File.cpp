/*
 * Gives disk files and memory buffers the same read, write and seek operations. CFile works on a
 * stdio stream: OpenDisk turns the flags into an access mode and a stream mode, gets a descriptor
 * from OpenRegularFile and wraps it. CMemFile keeps its own position over either a vector it owns
 * or a caller's buffer, and a set m_attached is what makes it read-only. Failed writes, seeks and
 * resizes throw CFileException, while Read answers with a byte count.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

CFile::CFile(const char* path, UINT flags)
{
    CString why;
    if (!OpenDisk(path, flags, &why)) {
        // Saved first, because building the strings below may change errno.
        const int error = errno;
        const std::string name = path ? path : "";
        // "cannot open "x"" for a missing file, else what is wrong with it: ""x" is a folder,
        // not a regular file", ""x" cannot be read (Permission denied)".
        throw CFileException(error, name,
                             why.IsEmpty() ? FormatString("cannot open \"%s\"", name.c_str()).str()
                                           : FormatString("\"%s\" %s", name.c_str(), why.c_str()).str());
    }
}

CFile::~CFile()
{
    if (m_fp)
        std::fclose(m_fp);
}

bool CFile::Open(const char* path, UINT flags)
{
    CString why;
    return OpenDisk(path, flags, &why);
}

bool CFile::OpenDisk(const char* path, UINT flags, CString* why)
{
    // The file open before is closed even if the new one then fails to open.
    Close();
    if (!path)
        return false;
    // The stream's mode is the one fopen would take for these flags; the descriptor under it
    // is opened as a regular file only, never waiting (OpenRegularFile).
    const bool write = flags & (modeWrite | modeReadWrite);
    // Both values must agree, as fdopen needs a mode the descriptor's access allows. Emptying the
    // file is left to O_TRUNC, since fdopen does not truncate even with "wb".
    int access;
    const char* mode;
    if (flags & modeCreate) {
        // Keeps the contents of an existing file; writing starts at its beginning, not its end.
        if (flags & modeNoTruncate) {
            access = O_RDWR | O_CREAT;
            mode = "r+b";
        } else {
            access = ((flags & modeReadWrite) ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            mode = (flags & modeReadWrite) ? "w+b" : "wb";
        }
    } else {
        // Without modeCreate a missing file is not made, and modeWrite alone also allows reading.
        access = write ? O_RDWR : O_RDONLY;
        mode = write ? "r+b" : "rb";
    }
    struct stat st;
    const int fd = OpenRegularFile(DiskPath(path), access, &st, why);
    if (fd < 0)
        return false;
    m_fp = ::fdopen(fd, mode);
    if (!m_fp) {
        // A failed fdopen leaves the descriptor open, so it is closed here, with errno kept for
        // the constructor's exception.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    m_path = path;
    return true;
}

void CFile::Close()
{
    // fclose writes out what is still buffered but its result is not passed on; a caller who must
    // know that the bytes were written calls Flush first.
    if (m_fp) {
        std::fclose(m_fp);
        m_fp = nullptr;
    }
    m_path.Empty();
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (!m_fp || count == 0)
        return 0;
    return UINT(std::fread(buffer, 1, count, m_fp));
}

void CFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    if (!m_fp || std::fwrite(buffer, 1, count, m_fp) != count)
        throw CFileException(errno, m_path.str(), "write failed: " + m_path.str());
}

long long CFile::Seek(long long offset, SeekPosition from)
{
    if (!m_fp)
        throw CFileException(EBADF, "", "seek on a closed file");
    int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    if (fseeko(m_fp, off_t(offset), whence) != 0)
        throw CFileException(errno, m_path.str(), "seek failed: " + m_path.str());
    return (long long)ftello(m_fp);
}

long long CFile::GetPosition() const
{
    return m_fp ? (long long)ftello(m_fp) : 0;
}

long long CFile::GetLength() const
{
    if (!m_fp)
        return 0;
    // Measured by seeking to the end, which also counts bytes still in the stream's buffer; the
    // position is then put back.
    off_t here = ftello(m_fp);
    fseeko(m_fp, 0, SEEK_END);
    off_t length = ftello(m_fp);
    fseeko(m_fp, here, SEEK_SET);
    return (long long)length;
}

void CFile::SetLength(UINT length)
{
    // Flushed before the cut, or buffered bytes written later could extend the file again. The
    // position does not move.
    if (!m_fp || std::fflush(m_fp) != 0 || ::ftruncate(::fileno(m_fp), off_t(length)) != 0)
        throw CFileException(m_fp ? errno : EBADF, m_path.str(), "cannot set the length of " + m_path.str());
}

void CFile::Flush()
{
    if (m_fp && std::fflush(m_fp) != 0)
        throw CFileException(errno, m_path.str(), "write failed: " + m_path.str());
}

void CMemFile::Attach(const BYTE* data, UINT size)
{
    m_data.clear();
    m_attached = data;
    // Null data gives an empty file that can be written, not a view.
    m_attachedSize = data ? size : 0;
    m_pos = 0;
}

std::vector<BYTE> CMemFile::Detach()
{
    std::vector<BYTE> out;
    // A view's bytes are copied, as the buffer is the caller's; the file's own bytes are moved out
    // without a copy.
    if (m_attached)
        out.assign(m_attached, m_attached + m_attachedSize);
    else
        out.swap(m_data);
    m_attached = nullptr;
    m_attachedSize = 0;
    m_pos = 0;
    return out;
}

// Leaves an empty, writable file that still counts as open.
void CMemFile::Close()
{
    m_data.clear();
    m_attached = nullptr;
    m_attachedSize = 0;
    m_pos = 0;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    size_t size = Size();
    // Seek may have gone past the end; testing this first keeps size - m_pos from wrapping around.
    // At position 8 of 10 bytes, a read of 5 gives 2.
    if (m_pos >= size || count == 0)
        return 0;
    size_t n = std::min<size_t>(count, size - m_pos);
    std::memcpy(buffer, Data() + m_pos, n);
    m_pos += n;
    return UINT(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (m_attached)
        throw CFileException(EACCES, "", "write to a read-only memory file");
    if (count == 0)
        return;
    // A gap left by a seek past the end is filled with zeros: 4 bytes written at position 12 of a
    // 10-byte file make it 16 long, with bytes 10 and 11 zero.
    if (m_pos + count > m_data.size())
        m_data.resize(m_pos + count);
    std::memcpy(m_data.data() + m_pos, buffer, count);
    m_pos += count;
}

long long CMemFile::Seek(long long offset, SeekPosition from)
{
    long long base = from == begin ? 0 : (from == current ? (long long)m_pos : (long long)Size());
    long long target = base + offset;
    if (target < 0)
        throw CFileException(EINVAL, "", "seek before the start of a memory file");
    // A target past the end is accepted; the file grows only when something is written there.
    m_pos = size_t(target);
    return target;
}

void CMemFile::SetLength(UINT length)
{
    if (m_attached)
        throw CFileException(EACCES, "", "resize of a read-only memory file");
    m_data.resize(length);
    // After a cut the position moves back to the new end, so the next write leaves no gap.
    if (m_pos > length)
        m_pos = length;
}
