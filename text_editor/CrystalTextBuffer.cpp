#include "text_editor/CrystalTextBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Exceptions.h"

// ---- update contexts ----

void CInsertContext::AdjustPoint(CPoint& point) const
{
    if (point.y < m_ptStart.y)
        return;
    if (point.y > m_ptStart.y) {
        point.y += m_ptEnd.y - m_ptStart.y;
        return;
    }
    // On the start line only what lies after the insertion point moves with the new text.
    if (point.x > m_ptStart.x) {
        point.y += m_ptEnd.y - m_ptStart.y;
        point.x = m_ptEnd.x + point.x - m_ptStart.x;
    }
}

void CDeleteContext::AdjustPoint(CPoint& point) const
{
    if (point.y < m_ptStart.y)
        return;
    if (point.y > m_ptEnd.y) {
        point.y -= m_ptEnd.y - m_ptStart.y;
        return;
    }
    if (point.y == m_ptEnd.y && point.x >= m_ptEnd.x) {
        point.x = m_ptStart.x + point.x - m_ptEnd.x;
        point.y = m_ptStart.y;
        return;
    }
    if (point.y == m_ptStart.y) {
        if (point.x > m_ptStart.x)
            point.x = m_ptStart.x;
        return;
    }
    point = m_ptStart;
}

// ---- lines ----

namespace {

// A line's block: (length / 16 + 1) * 16 bytes, so a line always has room to grow a little.
int LineCapacityFor(int length)
{
    if (length > INT_MAX - 32)
        throw CMemoryException();  // the block size would not fit the record's 32-bit field
    return (length / 16 + 1) * 16;
}

}  // namespace

CCrystalTextBuffer::~CCrystalTextBuffer() = default;

CCrystalTextBuffer::SLineInfo CCrystalTextBuffer::MakeLine(const char* chars, int length)
{
    SLineInfo li;
    li.m_nMax = LineCapacityFor(length);
    li.m_pcLine.reset(new char[size_t(li.m_nMax)]);
    if (length > 0)
        std::memcpy(li.m_pcLine.get(), chars, size_t(length));
    li.m_nLength = length;
    return li;
}

void CCrystalTextBuffer::AppendToLine(SLineInfo& li, const char* chars, int length)
{
    if (length <= 0)
        return;
    if (length > INT_MAX - li.m_nLength)
        throw CMemoryException();
    int newLength = li.m_nLength + length;
    if (newLength > li.m_nMax) {
        int newMax = LineCapacityFor(newLength);
        std::unique_ptr<char[]> block(new char[size_t(newMax)]);
        if (li.m_nLength > 0)
            std::memcpy(block.get(), li.m_pcLine.get(), size_t(li.m_nLength));
        li.m_pcLine = std::move(block);
        li.m_nMax = newMax;
    }
    std::memcpy(li.m_pcLine.get() + li.m_nLength, chars, size_t(length));
    li.m_nLength = newLength;
}

void CCrystalTextBuffer::CheckLine(int line) const
{
    if (line < 0 || line >= int(m_lines.size()))
        throw CIndexException(line, int(m_lines.size()));
}

void CCrystalTextBuffer::CheckPosition(int line, int pos) const
{
    CheckLine(line);
    int length = m_lines[size_t(line)].m_nLength;
    if (pos < 0 || pos > length)
        throw CIndexException(pos, length + 1);
}

// Both ends inside the text and in order: every edit and copy is checked before it changes
// anything, so a bad range leaves the buffer as it was.
void CCrystalTextBuffer::CheckRange(int line1, int char1, int line2, int char2) const
{
    CheckPosition(line1, char1);
    CheckPosition(line2, char2);
    if (line2 < line1)
        throw CIndexException(line2, int(m_lines.size()));
    if (line2 == line1 && char2 < char1)
        throw CIndexException(char2, m_lines[size_t(line2)].m_nLength + 1);
}

int CCrystalTextBuffer::GetLineLength(int line) const
{
    CheckLine(line);
    return m_lines[size_t(line)].m_nLength;
}

int CCrystalTextBuffer::GetLineCapacity(int line) const
{
    CheckLine(line);
    return m_lines[size_t(line)].m_nMax;
}

const char* CCrystalTextBuffer::GetLineChars(int line) const
{
    CheckLine(line);
    return m_lines[size_t(line)].m_pcLine.get();
}

DWORD CCrystalTextBuffer::GetLineFlags(int line) const
{
    CheckLine(line);
    return m_lines[size_t(line)].m_dwFlags;
}

// ---- life cycle ----

bool CCrystalTextBuffer::GetActionDescription(int action, CString& text) const
{
    text.Empty();
    return false;
}

void CCrystalTextBuffer::SetModified(bool modified)
{
    m_bModified = modified;
}

bool CCrystalTextBuffer::InitNew(int lineEndMode)
{
    if (lineEndMode < CRLF_STYLE_DOS || lineEndMode > CRLF_STYLE_MAC)
        throw CIndexException(lineEndMode, CRLF_STYLE_MAC + 1);
    // The line array must start empty: a caller that did not free the old text would
    // otherwise keep it, with undo records that no longer fit it.
    if (!m_lines.empty() || !m_undo.empty())
        FreeAll();
    m_lines.push_back(MakeLine(nullptr, 0));
    m_nCRLFMode = lineEndMode;
    m_bInit = true;
    m_bReadOnly = false;
    m_bModified = false;
    m_nUndoPosition = 0;
    m_nSyncPosition = 0;
    m_bUndoGroup = false;
    m_bUndoBeginGroup = false;
    m_bGroupRecorded = false;
    m_nUndoBufSize = kUndoLimit;
    UpdateViews(nullptr, nullptr, UPDATE_RESET, -1);
    return true;
}

void CCrystalTextBuffer::FreeAll()
{
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_undo.clear();
    m_nUndoPosition = 0;  // CanUndo and CanRedo must not point into the emptied array
    m_nSyncPosition = 0;
    m_bInit = false;
}

bool CCrystalTextBuffer::LoadFromText(CTextBufferView* view, const CString& text)
{
    FreeAll();
    InitNew(CRLF_STYLE_DOS);
    int endLine = 0, endChar = 0;
    return InternalInsertText(view, 0, 0, text, endLine, endChar);
}

// ---- reading ----

CString CCrystalTextBuffer::GetText() const
{
    CString text;
    if (m_lines.empty())
        return text;
    int last = int(m_lines.size()) - 1;
    GetTextRange(0, 0, last, m_lines.back().m_nLength, text);
    return text;
}

void CCrystalTextBuffer::GetTextRange(int line1, int char1, int line2, int char2, CString& text,
                                      const char* lineEnd) const
{
    CheckRange(line1, char1, line2, char2);
    if (!lineEnd)
        lineEnd = "\r\n";
    size_t endLength = std::strlen(lineEnd);
    std::string& out = text.str();
    out.clear();
    const SLineInfo& first = m_lines[size_t(line1)];
    if (line1 == line2) {
        out.assign(first.m_pcLine.get() + char1, size_t(char2 - char1));
        return;
    }
    size_t size = 0;
    for (int l = line1; l <= line2; ++l)
        size += size_t(m_lines[size_t(l)].m_nLength) + endLength;
    out.reserve(size);
    out.append(first.m_pcLine.get() + char1, size_t(first.m_nLength - char1));
    out.append(lineEnd, endLength);
    for (int l = line1 + 1; l < line2; ++l) {
        const SLineInfo& li = m_lines[size_t(l)];
        out.append(li.m_pcLine.get(), size_t(li.m_nLength));
        out.append(lineEnd, endLength);
    }
    out.append(m_lines[size_t(line2)].m_pcLine.get(), size_t(char2));
}

// ---- changes without undo ----

bool CCrystalTextBuffer::InternalInsertText(CTextBufferView* view, int line, int pos, const CString& text,
                                            int& endLine, int& endChar)
{
    CheckPosition(line, pos);
    if (m_bReadOnly)
        return false;

    // The pieces of the text: each "\r" ends one, and a "\n" right after it belongs to that
    // line end; any other "\n" is an ordinary character. The first piece goes onto the line,
    // every further one becomes a new line, all inserted at once after it.
    const char* chars = text.c_str();
    int length = text.GetLength();
    int firstEnd = -1;
    std::vector<std::pair<int, int>> pieces;  // (start, end) of each piece after the first
    for (int i = 0; i < length; ++i) {
        if (chars[i] != '\r')
            continue;
        if (firstEnd < 0)
            firstEnd = i;
        else
            pieces.back().second = i;
        int next = i + 1;
        if (next < length && chars[next] == '\n')
            ++next;
        pieces.emplace_back(next, length);
        i = next - 1;
    }
    if (firstEnd < 0)
        firstEnd = length;
    std::vector<SLineInfo> lines;
    lines.reserve(pieces.size());
    for (const auto& piece : pieces)
        lines.push_back(MakeLine(chars + piece.first, piece.second - piece.first));

    SLineInfo& li = m_lines[size_t(line)];
    std::string tail(li.m_pcLine.get() + pos, size_t(li.m_nLength - pos));
    li.m_nLength = pos;
    AppendToLine(li, chars, firstEnd);
    if (lines.empty()) {
        endLine = line;
        endChar = li.m_nLength;
        AppendToLine(li, tail.data(), int(tail.size()));
    } else {
        endLine = line + int(lines.size());
        endChar = lines.back().m_nLength;
        AppendToLine(lines.back(), tail.data(), int(tail.size()));
        m_lines.insert(m_lines.begin() + line + 1, std::make_move_iterator(lines.begin()),
                       std::make_move_iterator(lines.end()));
    }

    CInsertContext context(CPoint(pos, line), CPoint(endChar, endLine));
    UpdateViews(view, &context, lines.empty() ? UPDATE_SINGLELINE | UPDATE_HORZRANGE
                                              : UPDATE_HORZRANGE | UPDATE_VERTRANGE, line);
    if (!m_bModified)
        SetModified(true);
    return true;
}

bool CCrystalTextBuffer::InternalDeleteText(CTextBufferView* view, int line1, int char1, int line2, int char2)
{
    CheckRange(line1, char1, line2, char2);
    if (m_bReadOnly)
        return false;

    DWORD flags;
    SLineInfo& li = m_lines[size_t(line1)];
    if (line1 == line2) {
        std::memmove(li.m_pcLine.get() + char1, li.m_pcLine.get() + char2, size_t(li.m_nLength - char2));
        li.m_nLength -= char2 - char1;
        flags = UPDATE_SINGLELINE | UPDATE_HORZRANGE;
    } else {
        const SLineInfo& last = m_lines[size_t(line2)];
        std::string tail(last.m_pcLine.get() + char2, size_t(last.m_nLength - char2));
        li.m_nLength = char1;
        AppendToLine(li, tail.data(), int(tail.size()));
        m_lines.erase(m_lines.begin() + line1 + 1, m_lines.begin() + line2 + 1);
        flags = UPDATE_HORZRANGE | UPDATE_VERTRANGE;
    }

    CDeleteContext context(CPoint(char1, line1), CPoint(char2, line2));
    UpdateViews(view, &context, flags, line1);
    if (!m_bModified)
        SetModified(true);
    return true;
}

// ---- undoable changes ----

bool CCrystalTextBuffer::InsertText(CTextBufferView* view, int line, int pos, const CString& text, int& endLine,
                                    int& endChar, int action)
{
    if (!InternalInsertText(view, line, pos, text, endLine, endChar))
        return false;
    RecordEdit(view, true, CPoint(pos, line), CPoint(endChar, endLine), text, action);
    return true;
}

bool CCrystalTextBuffer::DeleteText(CTextBufferView* view, int line1, int char1, int line2, int char2, int action)
{
    CString text;
    GetTextRange(line1, char1, line2, char2, text);
    if (!InternalDeleteText(view, line1, char1, line2, char2))
        return false;
    RecordEdit(view, false, CPoint(char1, line1), CPoint(char2, line2), text, action);
    return true;
}

// An edit outside a group the caller opened is an undo group of its own.
void CCrystalTextBuffer::RecordEdit(CTextBufferView* view, bool insert, CPoint start, CPoint end, const CString& text,
                                    int action)
{
    const bool ownGroup = !m_bUndoGroup;
    if (ownGroup)
        BeginUndoGroup();
    AddUndoRecord(insert, start, end, text, action);
    if (ownGroup)
        EndUndoGroup(view);
}

void CCrystalTextBuffer::AddUndoRecord(bool insert, CPoint start, CPoint end, const CString& text, int action)
{
    // A new edit drops what could have been redone.
    if (m_nUndoPosition < int(m_undo.size())) {
        m_undo.erase(m_undo.begin() + m_nUndoPosition, m_undo.end());
        if (m_nSyncPosition > m_nUndoPosition)
            m_nSyncPosition = -1;
    }
    // At the limit the oldest group goes whole, so what is left starts with a group. A group
    // larger than the limit removes itself while it is being filled and leaves the array
    // empty: the record that comes next begins a group of its own, so that index 0 always
    // begins a group and undoing the edit reverts what the limit kept of it.
    if (int(m_undo.size()) >= m_nUndoBufSize && !m_undo.empty()) {
        size_t count = 1;
        while (count < m_undo.size() && !(m_undo[count].m_dwFlags & UNDO_BEGINGROUP))
            ++count;
        m_undo.erase(m_undo.begin(), m_undo.begin() + long(count));
        // When the loaded text lay before the removed records, no undo reaches it any more.
        m_nSyncPosition = m_nSyncPosition >= int(count) ? m_nSyncPosition - int(count) : -1;
    }

    SUndoRecord record;
    record.m_dwFlags = insert ? UNDO_INSERT : 0;
    if (m_bUndoBeginGroup || m_undo.empty()) {
        record.m_dwFlags |= UNDO_BEGINGROUP;
        m_bUndoBeginGroup = false;
    }
    record.m_ptStart = start;
    record.m_ptEnd = end;
    record.m_nAction = action;
    record.m_text = text;
    m_undo.push_back(std::move(record));
    m_nUndoPosition = int(m_undo.size());
    m_bGroupRecorded = true;
}

void CCrystalTextBuffer::BeginUndoGroup(bool merge)
{
    m_bUndoGroup = true;
    m_bUndoBeginGroup = m_nUndoPosition == 0 || !merge;
    m_bGroupRecorded = false;
}

void CCrystalTextBuffer::EndUndoGroup(CTextBufferView* view)
{
    // The hook hears only a group that recorded an edit: a group that changed nothing (a
    // paste of an empty clipboard) must not replay the hook of an earlier edit, such as the
    // indentation after a line break.
    if (view && m_nUndoPosition > 0 && m_bGroupRecorded) {
        m_bUndoBeginGroup = true;  // what the hook edits is an undo step of its own
        const SUndoRecord& last = m_undo[size_t(m_nUndoPosition - 1)];
        int action = last.m_nAction;
        CString text = last.m_text;
        view->OnEditOperation(action, text);
    }
    m_bUndoGroup = false;
    m_bGroupRecorded = false;
}

bool CCrystalTextBuffer::ApplyRecord(const SUndoRecord& record, bool forward, CPoint& cursor)
{
    int endLine = 0, endChar = 0;
    bool insert = (record.m_dwFlags & UNDO_INSERT) != 0;
    bool ok;
    if (insert == forward) {
        ok = InternalInsertText(nullptr, record.m_ptStart.y, record.m_ptStart.x, record.m_text, endLine, endChar);
        cursor = record.m_ptEnd;
    } else {
        ok = InternalDeleteText(nullptr, record.m_ptStart.y, record.m_ptStart.x, record.m_ptEnd.y,
                                record.m_ptEnd.x);
        cursor = record.m_ptStart;
    }
    return ok;
}

bool CCrystalTextBuffer::Undo(CPoint& cursor)
{
    if (!CanUndo() || m_bReadOnly)
        return false;
    for (;;) {
        // A copy: the views hear every step and must not be able to pull the record away.
        SUndoRecord record = m_undo[size_t(m_nUndoPosition - 1)];
        ApplyRecord(record, false, cursor);
        --m_nUndoPosition;
        if ((record.m_dwFlags & UNDO_BEGINGROUP) || m_nUndoPosition == 0)
            break;
    }
    SetModified(m_nUndoPosition != m_nSyncPosition);
    return true;
}

bool CCrystalTextBuffer::Redo(CPoint& cursor)
{
    if (!CanRedo() || m_bReadOnly)
        return false;
    do {
        SUndoRecord record = m_undo[size_t(m_nUndoPosition)];
        ApplyRecord(record, true, cursor);
        ++m_nUndoPosition;
    } while (m_nUndoPosition < int(m_undo.size()) &&
             !(m_undo[size_t(m_nUndoPosition)].m_dwFlags & UNDO_BEGINGROUP));
    SetModified(m_nUndoPosition != m_nSyncPosition);
    return true;
}

int CCrystalTextBuffer::GetUndoDescription(CString& text, int position) const
{
    text.Empty();
    if (position == 0)
        position = m_nUndoPosition;
    if (position <= 0 || position > int(m_undo.size()))
        return -1;
    int index = position - 1;
    while (index > 0 && !(m_undo[size_t(index)].m_dwFlags & UNDO_BEGINGROUP))
        --index;
    if (!GetActionDescription(m_undo[size_t(index)].m_nAction, text))
        text.Empty();
    return index;
}

int CCrystalTextBuffer::GetRedoDescription(CString& text, int position) const
{
    text.Empty();
    if (position == 0)
        position = m_nUndoPosition;
    if (position < 0 || position >= int(m_undo.size()))
        return -1;
    if (!GetActionDescription(m_undo[size_t(position)].m_nAction, text))
        text.Empty();
    return position;
}

const CCrystalTextBuffer::SUndoRecord& CCrystalTextBuffer::GetUndoRecord(int index) const
{
    if (index < 0 || index >= int(m_undo.size()))
        throw CIndexException(index, int(m_undo.size()));
    return m_undo[size_t(index)];
}

// ---- views ----

void CCrystalTextBuffer::AddView(CTextBufferView* view)
{
    if (!view)
        return;
    for (CTextBufferView* v : m_views) {
        if (v == view)
            return;
    }
    m_views.push_back(view);
}

void CCrystalTextBuffer::RemoveView(CTextBufferView* view)
{
    for (size_t i = 0; i < m_views.size(); ++i) {
        if (m_views[i] != view)
            continue;
        // While the views are being told of a change, the entry is only emptied: the
        // notification walks the list by index.
        if (m_nViewNotifyDepth > 0) {
            m_views[i] = nullptr;
            m_bViewsRemoved = true;
        } else {
            m_views.erase(m_views.begin() + long(i));
        }
        return;
    }
}

void CCrystalTextBuffer::UpdateViews(CTextBufferView* source, CUpdateContext* context, DWORD flags, int line)
{
    struct SDepth {
        CCrystalTextBuffer* buffer;
        ~SDepth()
        {
            if (--buffer->m_nViewNotifyDepth == 0 && buffer->m_bViewsRemoved) {
                auto& views = buffer->m_views;
                views.erase(std::remove(views.begin(), views.end(), nullptr), views.end());
                buffer->m_bViewsRemoved = false;
            }
        }
    } depth{this};
    ++m_nViewNotifyDepth;
    // A view added while the others are being told hears the next change, not this one.
    size_t count = m_views.size();
    for (size_t i = 0; i < count; ++i) {
        if (CTextBufferView* view = m_views[i])
            view->UpdateView(source, context, flags, line);
    }
}

// ---- line flags ----

int CCrystalTextBuffer::SetLineFlag(int line, DWORD flag, bool set, bool removeFromOtherLine)
{
    if (flag == 0 || (flag & (flag - 1)) != 0)
        return -1;
    if (line == -1) {
        line = GetLineWithFlag(flag);
        if (line == -1)
            return -1;
        removeFromOtherLine = false;
    }
    CheckLine(line);
    DWORD oldFlags = m_lines[size_t(line)].m_dwFlags;
    DWORD newFlags = set ? oldFlags | flag : oldFlags & ~flag;
    if (newFlags == oldFlags)
        return line;
    if (removeFromOtherLine && set) {
        int other = GetLineWithFlag(flag);
        if (other >= 0) {
            m_lines[size_t(other)].m_dwFlags &= ~flag;
            UpdateViews(nullptr, nullptr, UPDATE_LINEFLAGS, other);
        }
    }
    m_lines[size_t(line)].m_dwFlags = newFlags;
    UpdateViews(nullptr, nullptr, UPDATE_LINEFLAGS, line);
    return line;
}

int CCrystalTextBuffer::GetLineWithFlag(DWORD flag) const
{
    if (flag == 0 || (flag & (flag - 1)) != 0)
        return -1;
    return FindLineWithFlag(flag);
}

int CCrystalTextBuffer::FindLineWithFlag(DWORD flags) const
{
    for (size_t l = 0; l < m_lines.size(); ++l) {
        if (m_lines[l].m_dwFlags & flags)
            return int(l);
    }
    return -1;
}

int CCrystalTextBuffer::GetNextTaggedLine(int line) const
{
    CheckLine(line);
    int count = int(m_lines.size());
    int from = (m_lines[size_t(line)].m_dwFlags & LF_TAG) ? line + 1 : line;
    for (int l = from; l < count; ++l) {
        if (m_lines[size_t(l)].m_dwFlags & LF_TAG)
            return l;
    }
    for (int l = 0; l < from && l < count; ++l) {
        if (m_lines[size_t(l)].m_dwFlags & LF_TAG)
            return l;
    }
    return -1;
}

int CCrystalTextBuffer::GetPrevTaggedLine(int line) const
{
    CheckLine(line);
    int count = int(m_lines.size());
    int from = (m_lines[size_t(line)].m_dwFlags & LF_TAG) ? line - 1 : line;
    for (int l = from; l >= 0; --l) {
        if (m_lines[size_t(l)].m_dwFlags & LF_TAG)
            return l;
    }
    for (int l = count - 1; l > from; --l) {
        if (m_lines[size_t(l)].m_dwFlags & LF_TAG)
            return l;
    }
    return -1;
}
