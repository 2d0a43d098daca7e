#include "platform/String.h"

#include <algorithm>
#include <cstring>

#include "platform/LetterConversions.h"

using letters::AsciiRun;
using letters::IsAscii;

namespace {

const unsigned char kNoBytes[1] = {};  // the piece after the last: none

// A text-mode reader's lines are made a piece of at most this many bytes at a time, in a buffer
// on the stack.
constexpr size_t kLinePiece = size_t(8) << 10;

}  // namespace

CFileTextReader::CFileTextReader(bool textLines) : m_textLines(textLines) {}

EFileForm CFileTextReader::SSight::Form() const
{
    if (marked)
        return EFileForm::MarkedUtf8;
    return utf8 && real ? EFileForm::Utf8 : EFileForm::Bytes;
}

bool CFileTextReader::SSight::Decided() const
{
    return marked || !utf8;
}

void CFileTextReader::Look(const char* bytes, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    m_seen += n;
    if (m_textLines && n > 0) {
        m_lineEnds += letters::CountBareLineFeeds(p, n, m_last);
        m_last = p[n - 1];
    }
    if (m_stand.started && m_stand.sight.Decided() && !m_stand.sight.marked)
        return;  // Windows-1252: the rest is its bytes whatever they are
    if (m_stand.started && m_stand.carried == 0 && IsAscii(p, n))
        m_size += n;  // whole letters of a byte each, which tell nothing
    else
        LookPiece(p, n, false);
}

size_t CFileTextReader::EndLook()
{
    LookPiece(kNoBytes, 0, true);
    m_first = m_stand.sight;
    m_looked = true;
    m_stand = SStand();  // the second pass reads the file from its start again
    m_last = 0;
    return (Form() == EFileForm::Bytes ? m_seen : m_size) + m_lineEnds;
}

EFileForm CFileTextReader::Form() const
{
    return m_first.Form();
}

void CFileTextReader::Append(std::string* text, const char* bytes, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const bool converts = Form() != EFileForm::Bytes;
    bool ascii = true;
    if (!m_textLines) {
        if (converts)
            AppendPiece(text, p, n, false);
        else
            text->append(bytes, n);
        ascii = !converts && IsAscii(p, n);
    } else {
        // "\r" added before a "\n" changes none of the letters around it: neither is ever part
        // of one.
        char ended[2 * kLinePiece + letters::kRunRoom];
        for (size_t i = 0; i < n; i += kLinePiece) {
            const size_t size = letters::PutLineEnds(ended, p + i, std::min(kLinePiece, n - i), &m_last, &ascii);
            if (converts)
                AppendPiece(text, reinterpret_cast<const unsigned char*>(ended), size, false);
            else
                text->append(ended, size);
        }
    }
    if (!converts)
        LookAgain(p, n, ascii);
}

bool CFileTextReader::EndAppend(std::string* text)
{
    if (Form() != EFileForm::Bytes)
        AppendPiece(text, kNoBytes, 0, true);
    else
        LookPiece(kNoBytes, 0, true);
    return m_stand.sight.Form() == Form();
}

void CFileTextReader::LookAgain(const unsigned char* p, size_t n, bool ascii)
{
    if (m_stand.started && m_stand.sight.Decided())
        return;
    if (ascii && m_stand.started && m_stand.carried == 0)
        return;  // whole letters of a byte each, which tell nothing
    LookPiece(p, n, false);
}

void CFileTextReader::LookPiece(const unsigned char* p, size_t n, bool last)
{
    SSight& sight = m_stand.sight;
    Walk(p, n, last, [this, &sight](const unsigned char* in, size_t i, size_t stop, size_t size) {
        if (!sight.utf8 && !sight.marked)
            return stop;  // Windows-1252: nothing more to learn
        // As the conversion makes it: a byte that is no UTF-8 kept after the mark.
        letters::SUtf8Sight look;
        look.real = sight.real;
        const size_t next = letters::LookAtUtf8(&look, in, i, stop, size, !sight.marked);
        sight.real = look.real;
        if (look.illFormed && !sight.marked) {
            sight.utf8 = false;
            return stop;
        }
        // The text's length is measured in the first pass only.
        if (!m_looked)
            m_size += look.size;
        return next;
    });
}

void CFileTextReader::AppendPiece(std::string* text, const unsigned char* p, size_t n, bool last)
{
    Walk(p, n, last, [this, text](const unsigned char* in, size_t i, size_t stop, size_t size) {
        letters::SUtf8Sight sight;
        sight.real = m_stand.sight.real;
        const size_t next = letters::AppendTextOfUtf8(*text, in, i, stop, size, &sight);
        m_stand.sight.real = sight.real;
        m_stand.sight.utf8 = m_stand.sight.utf8 && !sight.illFormed;
        return next;
    });
}

template <class Letters>
void CFileTextReader::Walk(const unsigned char* p, size_t n, bool last, const Letters& letters)
{
    SStand& at = m_stand;
    // The file's first three bytes tell whether it opens with the byte order mark. The second
    // pass drops the mark where the first found it, whatever bytes it is given, and notes whether
    // they are the mark.
    if (!at.started) {
        const size_t take = std::min(n, 3 - size_t(at.carried));
        if (take > 0)
            std::memcpy(at.carry + at.carried, p, take);
        at.carried = (unsigned char)(at.carried + take);
        p += take;
        n -= take;
        if (at.carried < 3 && !last)
            return;
        at.started = true;
        at.sight.marked = letters::StartsWithByteOrderMark(at.carry, at.carried);
        if (m_looked ? m_first.marked : at.sight.marked)
            at.carried = 0;
    }
    // A letter takes at most four bytes: one that starts three bytes or more before the end of
    // what is there is whole or no UTF-8 whatever follows; one closer to the end waits, carried,
    // for the next piece (or the file's end).
    size_t from = 0;
    if (at.carried > 0 || n < 3) {
        unsigned char joined[sizeof at.carry + 3];
        const size_t take = n < 3 ? n : 3;
        std::memcpy(joined, at.carry, at.carried);
        if (take > 0)
            std::memcpy(joined + at.carried, p, take);
        const size_t size = at.carried + take;
        // With three of the piece's bytes after them, the carried bytes' letters; with fewer
        // (a piece of one or two bytes), those far enough from the end, or all at the file's end.
        const size_t stop = n >= 3 ? at.carried : last ? size : size > 3 ? size - 3 : 0;
        const size_t next = letters(joined, 0, stop, size);
        if (n < 3) {
            Carry(joined, next, size, letters);
            return;
        }
        from = next - at.carried;
        at.carried = 0;
    }
    Carry(p, letters(p, from, last ? n : n - 3, n), n, letters);
}

template <class Letters>
void CFileTextReader::Carry(const unsigned char* p, size_t next, size_t n, const Letters& letters)
{
    // ASCII is whole letters whatever follows: only the bytes from one of 0x80 and up wait, so
    // that a pass stands between pieces after whole letters wherever it can.
    if (const size_t ascii = AsciiRun(p + next, n - next))
        next = letters(p, next, next + ascii, n);
    m_stand.carried = (unsigned char)(n - next);
    std::memmove(m_stand.carry, p + next, n - next);
}

void FileTextToAnsi(std::string* s)
{
    CFileTextReader reader;
    reader.Look(s->data(), s->size());
    const size_t size = reader.EndLook();
    if (reader.Form() == EFileForm::Bytes)
        return;  // ASCII, or Windows-1252 bytes as they are
    std::string text;
    ReserveText(text, size);
    reader.Append(&text, s->data(), s->size());
    reader.EndAppend(&text);
    s->swap(text);
}
