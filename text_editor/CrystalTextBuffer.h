// The text store of the editor family: a text as an array of line records, every insertion
// and deletion with and without an undo record, undo groups, undo and redo, and the updates
// every attached view hears so that it can repaint and move its cursor and selection.
//
// The views, the component editors and the edit windows read lines from a buffer and send
// every edit through it; the buffer knows nothing of windows, fonts or screen columns. Views
// attach through CTextBufferView, declared here.
//
// Positions are CPoint (character index, line index): x counts the bytes of the line, y the
// line. A letter Windows-1252 lacks is several bytes (its UTF-8, platform/String.h); the buffer
// keeps bytes and leaves it to the views to place positions between letters. A line holds no
// line-end characters; only "\r" ends a line when text is inserted ("\r\n" is one line end),
// and a bare "\n" stays inside the line as an ordinary character. Every text that leaves the buffer joins lines with "\r\n".
//
// Undo: every undoable edit appends one record (an insertion or a deletion with its text).
// Records are grouped, one group per user action; Undo and Redo apply whole groups. The array
// keeps at most kUndoLimit records: the oldest whole group goes when the limit is reached, and
// the record at index 0 always begins a group, so Undo never steps before the first record.
//
// Threads: GUI thread only; no locking.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

// Update flags the views receive with every change.
const DWORD UPDATE_HORZRANGE = 0x0001;   // the longest line may have changed
const DWORD UPDATE_VERTRANGE = 0x0002;   // lines were added or removed
const DWORD UPDATE_SINGLELINE = 0x0100;  // only the named line changed
const DWORD UPDATE_FLAGSONLY = 0x0200;   // with UPDATE_SINGLELINE: the line's attributes changed
const DWORD UPDATE_LINEFLAGS = UPDATE_SINGLELINE | UPDATE_FLAGSONLY;  // 0x0300
const DWORD UPDATE_RESET = 0x1000;       // the whole content was replaced

// Line attributes (the flags of a line record). Bits 0 to 9 are the ten numbered line tags;
// the three colour bits give the line a background in the view, and nothing sets them yet.
inline DWORD LF_NUMBERED_TAG(int n) { return DWORD(1) << n; }  // n from 0 to 9
const int kNumberedTagCount = 10;
const DWORD LF_LINE_GREEN = 0x00010000;
const DWORD LF_LINE_RED = 0x00020000;
const DWORD LF_TAG = 0x00080000;         // the plain line tag
const DWORD LF_LINE_OLIVE = 0x00100000;

// Action codes the edits pass with every undoable change; the edit hook and the undo
// descriptions see them again.
const int EDIT_ACTION_NONE = 0;
const int EDIT_ACTION_PASTE = 1;
const int EDIT_ACTION_DELSEL = 2;        // removing the selection before typing or pasting over it
const int EDIT_ACTION_CUT = 3;
const int EDIT_ACTION_TYPING = 4;        // a character, a line break, a tab
const int EDIT_ACTION_BACKSPACE = 5;
const int EDIT_ACTION_INDENT = 6;        // indent or unindent of selected lines
const int EDIT_ACTION_DRAGDROP = 7;
const int EDIT_ACTION_DELETE = 9;
const int EDIT_ACTION_AUTOINDENT = 10;

// Line-end modes, shown by the view's indicator; the buffers of this program are always DOS.
const int CRLF_STYLE_DOS = 0;
const int CRLF_STYLE_UNIX = 1;
const int CRLF_STYLE_MAC = 2;

// What changed, as a rule that moves any position of the old text to where it stands in the
// new one. Views adjust their cursor, selection, anchor and top line through it.
class CUpdateContext {
public:
    CUpdateContext(CPoint start, CPoint end) : m_ptStart(start), m_ptEnd(end) {}
    virtual ~CUpdateContext() = default;
    virtual void AdjustPoint(CPoint& point) const = 0;
    CPoint GetStart() const { return m_ptStart; }
    CPoint GetEnd() const { return m_ptEnd; }

protected:
    CPoint m_ptStart;
    CPoint m_ptEnd;
};

// Text was inserted at start; its last character ends just before end. A point exactly at the
// insertion point stays before the new text.
class CInsertContext : public CUpdateContext {
public:
    using CUpdateContext::CUpdateContext;
    void AdjustPoint(CPoint& point) const override;
};

// The text from start to end (end exclusive) was removed. A point inside the range goes to its
// start; a point after the range on its last line joins the start line.
class CDeleteContext : public CUpdateContext {
public:
    using CUpdateContext::CUpdateContext;
    void AdjustPoint(CPoint& point) const override;
};

// What a buffer sees of the views attached to it.
class CTextBufferView {
public:
    virtual ~CTextBufferView() = default;
    // After every change: source is the view that made it (none for undo, redo and the
    // buffer's own resets), context says how positions move (none when no text moved), flags
    // are UPDATE_..., line the first line concerned (-1 for the whole text).
    virtual void UpdateView(CTextBufferView* source, CUpdateContext* context, DWORD flags, int line) = 0;
    // The edit hook: called by EndUndoGroup on the view that ended a group which recorded an
    // edit, with the action and text of its last record. Edits made here form a group of
    // their own.
    virtual void OnEditOperation(int action, const CString& text) {}
};

class CCrystalTextBuffer : public CObject {
public:
    // Records kept for undo; reaching it removes the oldest whole group.
    static constexpr int kUndoLimit = 1024;

    // Bits of an undo record's flags.
    static constexpr DWORD UNDO_INSERT = 0x0001;      // an insertion, else a deletion
    static constexpr DWORD UNDO_BEGINGROUP = 0x0100;  // the first record of an undo group

    // One undoable change: where it began and ended, the action that made it and its text.
    struct SUndoRecord {
        DWORD m_dwFlags = 0;
        CPoint m_ptStart;
        CPoint m_ptEnd;
        int m_nAction = EDIT_ACTION_NONE;
        CString m_text;
    };

    CCrystalTextBuffer() = default;
    ~CCrystalTextBuffer() override;
    CCrystalTextBuffer(const CCrystalTextBuffer&) = delete;
    CCrystalTextBuffer& operator=(const CCrystalTextBuffer&) = delete;

    // The description of an action for the Undo and Redo menu items. The program defines no
    // such texts: false for every action, with the text emptied.
    virtual bool GetActionDescription(int action, CString& text) const;
    // Stores the modified flag, nothing else.
    virtual void SetModified(bool modified = true);

    // One empty line, undo cleared, not modified, not read-only; the views hear UPDATE_RESET
    // with line -1. A buffer that still holds text is freed first. The line-end mode is one of
    // CRLF_STYLE_...; another throws CIndexException.
    bool InitNew(int lineEndMode = CRLF_STYLE_DOS);
    // Frees every line and undo record; the views stay attached.
    void FreeAll();
    bool IsInitialised() const { return m_bInit; }
    // Replaces the content with text: no undo record, and the buffer counts as modified.
    bool LoadFromText(CTextBufferView* view, const CString& text);

    // The whole text, lines joined by "\r\n"; one empty line gives the empty text.
    CString GetText() const;
    // The text from (char1, line1) to (char2, line2), end exclusive, lines joined by lineEnd
    // ("\r\n" when none is given).
    void GetTextRange(int line1, int char1, int line2, int char2, CString& text,
                      const char* lineEnd = nullptr) const;

    // Undoable edits: false (and nothing recorded) when the buffer is read-only. Outside an
    // open group each call is a group of its own, ended with the view's edit hook.
    bool InsertText(CTextBufferView* view, int line, int pos, const CString& text, int& endLine,
                    int& endChar, int action = EDIT_ACTION_NONE);
    bool DeleteText(CTextBufferView* view, int line1, int char1, int line2, int char2,
                    int action = EDIT_ACTION_NONE);
    // The same changes without an undo record: loading, undo and redo.
    bool InternalInsertText(CTextBufferView* view, int line, int pos, const CString& text, int& endLine,
                            int& endChar);
    bool InternalDeleteText(CTextBufferView* view, int line1, int char1, int line2, int char2);

    // The records of one user action lie between these two. With merge, they join the group
    // before them (a run of typed characters undoes as one step). EndUndoGroup calls the
    // view's edit hook when the group recorded an edit.
    void BeginUndoGroup(bool merge = false);
    void EndUndoGroup(CTextBufferView* view);

    // Undo reverts the group before the undo position, Redo applies the group after it; the
    // cursor gets the position where the last applied record leaves it. False (and nothing
    // changes) when there is nothing to undo or redo or the buffer is read-only.
    bool Undo(CPoint& cursor);
    bool Redo(CPoint& cursor);
    bool CanUndo() const { return m_nUndoPosition > 0; }
    bool CanRedo() const { return m_nUndoPosition < int(m_undo.size()); }
    // The index of the record that begins the group Undo (Redo) would apply from position
    // (0: the current undo position), with its action's description; -1 when there is none.
    int GetUndoDescription(CString& text, int position = 0) const;
    int GetRedoDescription(CString& text, int position = 0) const;
    int GetUndoRecordCount() const { return int(m_undo.size()); }
    int GetUndoPosition() const { return m_nUndoPosition; }
    const SUndoRecord& GetUndoRecord(int index) const;

    // Views are told of every change in the order they were added; a view added twice is
    // kept once, and a view removed during a notification hears nothing more of it.
    void AddView(CTextBufferView* view);
    void RemoveView(CTextBufferView* view);
    void UpdateViews(CTextBufferView* source, CUpdateContext* context, DWORD flags, int line = -1);

    // A line index outside the array throws CIndexException.
    int GetLineCount() const { return int(m_lines.size()); }
    int GetLineLength(int line) const;
    int GetLineCapacity(int line) const;  // bytes allocated for the line's characters
    const char* GetLineChars(int line) const;  // GetLineLength characters, not terminated
    DWORD GetLineFlags(int line) const;
    int GetLineEndMode() const { return m_nCRLFMode; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool readOnly = true) { m_bReadOnly = readOnly; }
    bool IsModified() const { return m_bModified; }

    // Sets or clears one flag bit of a line (views hear UPDATE_LINEFLAGS for each line that
    // changes). Line -1 stands for the line that has the flag. With removeFromOtherLine, a
    // set moves the flag: the first other line that has it loses it. Returns the line, or -1
    // when flag is not a single bit or line is -1 and no line has the flag.
    int SetLineFlag(int line, DWORD flag, bool set, bool removeFromOtherLine = true);
    // The first line with the single bit flag (-1 for none or for a flag of several bits).
    int GetLineWithFlag(DWORD flag) const;
    // The first line with any of the bits, or -1.
    int FindLineWithFlag(DWORD flags) const;
    // The next (previous) line with LF_TAG after (before) line when line has it, else from
    // line on, wrapping once round the text; -1 when no line has it.
    int GetNextTaggedLine(int line) const;
    int GetPrevTaggedLine(int line) const;

private:
    // One line: its characters (not terminated) in a block of m_nMax bytes.
    struct SLineInfo {
        std::unique_ptr<char[]> m_pcLine;
        int m_nLength = 0;
        int m_nMax = 0;
        DWORD m_dwFlags = 0;
    };

    static SLineInfo MakeLine(const char* chars, int length);
    static void AppendToLine(SLineInfo& li, const char* chars, int length);
    void CheckLine(int line) const;
    void CheckPosition(int line, int pos) const;
    void CheckRange(int line1, int char1, int line2, int char2) const;
    void RecordEdit(CTextBufferView* view, bool insert, CPoint start, CPoint end, const CString& text, int action);
    void AddUndoRecord(bool insert, CPoint start, CPoint end, const CString& text, int action);
    bool ApplyRecord(const SUndoRecord& record, bool forward, CPoint& cursor);

    std::vector<SLineInfo> m_lines;
    std::deque<SUndoRecord> m_undo;
    std::vector<CTextBufferView*> m_views;  // entries removed mid-notification are nulled
    int m_nViewNotifyDepth = 0;
    bool m_bViewsRemoved = false;

    bool m_bInit = false;
    bool m_bReadOnly = false;
    bool m_bModified = false;
    int m_nCRLFMode = CRLF_STYLE_DOS;
    int m_nUndoBufSize = kUndoLimit;
    int m_nUndoPosition = 0;  // records before it are applied
    // The undo position at which the text is the loaded one; -1 once that state has left the
    // undo array (evicted by the limit), so the text then stays modified.
    int m_nSyncPosition = 0;
    bool m_bUndoGroup = false;       // a group is being filled
    bool m_bUndoBeginGroup = false;  // the next record begins a group
    bool m_bGroupRecorded = false;   // the open group has appended a record
};
