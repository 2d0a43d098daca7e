// A long random run of edits, groups, merged typing, undos and redos against a reference
// kept here: the text as one string whose lines are separated by "\r" (no line holds one), a
// stack of whole texts per undo group, and the record limit counted per group. After every
// step the buffer must hold the reference's lines, undo and redo as it does, and say modified
// when it does. A view's points are checked through each edit: every point outside what an
// edit touched must still stand before the same character.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/text_editor/TextEditorTestSupport.h"
#include "text_editor/CrystalTextBuffer.h"

using zvtest::BufferLines;
using zvtest::TextLines;

namespace {

class CReferenceText {
public:
    // The text, lines separated by "\r".
    std::string text;

    TextLines Lines() const
    {
        TextLines lines(1);
        for (char ch : text) {
            if (ch == '\r')
                lines.emplace_back();
            else
                lines.back() += ch;
        }
        return lines;
    }

    size_t Offset(CPoint p) const
    {
        size_t offset = 0;
        for (int line = 0; line < p.y; ++line)
            offset = text.find('\r', offset) + 1;
        return offset + size_t(p.x);
    }

    CPoint PointAt(size_t offset) const
    {
        CPoint p(0, 0);
        for (size_t i = 0; i < offset; ++i) {
            if (text[i] == '\r') {
                ++p.y;
                p.x = 0;
            } else {
                ++p.x;
            }
        }
        return p;
    }

    // The character a point stands before ('\0' at the end of the text).
    char CharAt(CPoint p) const
    {
        size_t offset = Offset(p);
        return offset < text.size() ? text[offset] : '\0';
    }

    // Every "\r\n" of an inserted text is one line end.
    CPoint Insert(CPoint at, const std::string& inserted)
    {
        std::string piece;
        for (size_t i = 0; i < inserted.size(); ++i) {
            piece += inserted[i];
            if (inserted[i] == '\r' && i + 1 < inserted.size() && inserted[i + 1] == '\n')
                ++i;
        }
        Record();
        size_t offset = Offset(at);
        text.insert(offset, piece);
        return PointAt(offset + piece.size());
    }

    // Answers the removed text with "\r\n" line ends.
    std::string Delete(CPoint from, CPoint to)
    {
        Record();
        size_t a = Offset(from), b = Offset(to);
        std::string removed;
        for (size_t i = a; i < b; ++i)
            removed += text[i] == '\r' ? std::string("\r\n") : std::string(1, text[i]);
        text.erase(a, b - a);
        return removed;
    }

    void Begin(bool merge)
    {
        m_merge = merge;
        m_firstRecord = true;
    }

    bool Undo()
    {
        if (m_undo.empty())
            return false;
        Group g = m_undo.back();
        m_undo.pop_back();
        g.after = text;
        text = g.before;
        m_redo.push_back(g);
        m_modified = !(m_savedReachable && m_undo.empty());
        return true;
    }

    bool Redo()
    {
        if (m_redo.empty())
            return false;
        Group g = m_redo.back();
        m_redo.pop_back();
        text = g.after;
        m_undo.push_back(g);
        m_modified = !(m_savedReachable && m_undo.empty());
        return true;
    }

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    bool Modified() const { return m_modified; }

private:
    struct Group {
        std::string before, after;
        int records = 0;
    };

    // One undo record of the action under way, before its change is made.
    void Record()
    {
        m_redo.clear();
        int records = 0;
        for (const Group& g : m_undo)
            records += g.records;
        if (records >= CCrystalTextBuffer::kUndoLimit) {
            m_undo.erase(m_undo.begin());  // the oldest group, whole
            m_savedReachable = false;
        }
        bool join = (m_firstRecord ? m_merge : true) && !m_undo.empty();
        m_firstRecord = false;
        if (join) {
            ++m_undo.back().records;
        } else {
            Group g;
            g.before = text;
            g.records = 1;
            m_undo.push_back(g);
        }
        m_modified = true;
    }

    std::vector<Group> m_undo, m_redo;
    bool m_merge = false;
    bool m_firstRecord = true;
    bool m_savedReachable = true;  // the loaded text is at undo depth 0
    bool m_modified = false;
};

class CModelRun {
public:
    explicit CModelRun(unsigned seed) : m_random(seed)
    {
        m_buffer.InitNew();
        m_buffer.AddView(&m_view);
    }
    ~CModelRun() { m_buffer.RemoveView(&m_view); }

    void Step(int step)
    {
        int what = Pick(100);
        if (what < 30) {
            Action(false, [&] { Insert(); });
        } else if (what < 48) {
            Action(false, [&] { Delete(); });
        } else if (what < 62) {
            int edits = 1 + Pick(4);
            Action(Pick(2) == 1, [&] {
                for (int e = 0; e < edits; ++e) {
                    if (Pick(3) == 0)
                        Delete();
                    else
                        Insert();
                }
            });
        } else if (what < 68) {
            // A typed run: merged single characters at the cursor, a blank starting a step.
            CPoint at = RandomPoint();
            for (int n = Pick(6); n >= 0; --n) {
                char ch = "ab c\r"[Pick(5)];
                Action(ch != ' ', [&] { at = Insert(at, std::string(1, ch)); });
            }
        } else if (what < 86) {
            CPoint cursor(-1, -1);
            ASSERT_EQ(m_buffer.Undo(cursor), m_reference.Undo());
        } else {
            CPoint cursor(-1, -1);
            ASSERT_EQ(m_buffer.Redo(cursor), m_reference.Redo());
        }
        if (step == m_bigGroupStep) {
            // Tab over many lines in one group: larger than the record limit.
            Action(false, [&] {
                for (int n = 0; n < CCrystalTextBuffer::kUndoLimit + 80; ++n)
                    Insert(CPoint(0, Pick(m_buffer.GetLineCount())), "\t");
            });
        }
        Compare();
    }

    void SetBigGroupStep(int step) { m_bigGroupStep = step; }

private:
    int Pick(int n) { return int(m_random() % unsigned(n)); }

    CPoint RandomPoint()
    {
        int line = Pick(m_buffer.GetLineCount());
        return CPoint(Pick(m_buffer.GetLineLength(line) + 1), line);
    }

    std::string RandomText()
    {
        static const char* const tokens[] = {"a", "b", "c", " ", "\r", "\n", "\r\n", "xyz", "\r\r\n", "\n\r"};
        std::string text;
        for (int n = Pick(5); n > 0; --n)
            text += tokens[Pick(10)];
        return text;
    }

    template <class F>
    void Action(bool merge, F edits)
    {
        m_buffer.BeginUndoGroup(merge);
        m_reference.Begin(merge);
        edits();
        m_buffer.EndUndoGroup(&m_view);
    }

    void Insert() { Insert(RandomPoint(), RandomText()); }

    CPoint Insert(CPoint at, const std::string& text)
    {
        Probe();
        int endLine = -1, endChar = -1;
        EXPECT_TRUE(m_buffer.InsertText(&m_view, at.y, at.x, text.c_str(), endLine, endChar, EDIT_ACTION_TYPING));
        CPoint end = m_reference.Insert(at, text);
        EXPECT_EQ(CPoint(endChar, endLine), end);
        CheckProbes(at, at);
        return end;
    }

    void Delete()
    {
        CPoint a = RandomPoint(), b = RandomPoint();
        if (b.y < a.y || (b.y == a.y && b.x < a.x))
            std::swap(a, b);
        Probe();
        ASSERT_TRUE(m_buffer.DeleteText(&m_view, a.y, a.x, b.y, b.x, EDIT_ACTION_DELETE));
        std::string removed = m_reference.Delete(a, b);
        EXPECT_EQ(m_buffer.GetUndoRecord(m_buffer.GetUndoRecordCount() - 1).m_text.str(), removed);
        CheckProbes(a, b);
    }

    // Points the view keeps, and the characters they stand before.
    void Probe()
    {
        m_view.points.clear();
        m_probeChars.clear();
        m_probeOld.clear();
        for (int i = 0; i < 6; ++i) {
            CPoint p = RandomPoint();
            m_view.points.push_back(p);
            m_probeOld.push_back(p);
            m_probeChars.push_back(m_reference.CharAt(p));
        }
    }

    static bool Before(CPoint a, CPoint b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

    // After an edit that touched [from, to): points before from or at or after to still stand
    // before their character; points at an insertion point or inside a deleted range go to
    // its start.
    void CheckProbes(CPoint from, CPoint to)
    {
        TextLines lines = m_reference.Lines();
        for (size_t i = 0; i < m_view.points.size(); ++i) {
            CPoint old = m_probeOld[i], now = m_view.points[i];
            ASSERT_TRUE(now.y >= 0 && now.y < int(lines.size()) && now.x >= 0 &&
                        now.x <= int(lines[size_t(now.y)].size()))
                << "point moved outside the text";
            bool touched = from == to ? old == from : !Before(old, from) && Before(old, to);
            if (touched)
                EXPECT_EQ(now, from);
            else
                EXPECT_EQ(m_reference.CharAt(now), m_probeChars[i])
                    << "(" << old.x << "," << old.y << ") went to (" << now.x << "," << now.y << ")";
        }
    }

    void Compare()
    {
        TextLines lines = m_reference.Lines();
        ASSERT_EQ(BufferLines(m_buffer), lines);
        std::string crlf;
        for (char ch : m_reference.text)
            crlf += ch == '\r' ? std::string("\r\n") : std::string(1, ch);
        ASSERT_EQ(m_buffer.GetText().str(), crlf);
        ASSERT_EQ(m_buffer.CanUndo(), m_reference.CanUndo());
        ASSERT_EQ(m_buffer.CanRedo(), m_reference.CanRedo());
        ASSERT_EQ(m_buffer.IsModified(), m_reference.Modified());
        ASSERT_LE(m_buffer.GetUndoRecordCount(), CCrystalTextBuffer::kUndoLimit);
        if (m_buffer.GetUndoRecordCount() > 0) {
            ASSERT_TRUE(m_buffer.GetUndoRecord(0).m_dwFlags & CCrystalTextBuffer::UNDO_BEGINGROUP);
        }
    }

    std::mt19937 m_random;
    CCrystalTextBuffer m_buffer;
    zvtest::CRecordingView m_view;
    CReferenceText m_reference;
    std::vector<CPoint> m_probeOld;
    std::vector<char> m_probeChars;
    int m_bigGroupStep = -1;
};

}  // namespace

TEST(TextBufferModel, RandomEditsUndosAndRedosMatchTheReference)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        CModelRun run(seed);
        run.SetBigGroupStep(int(seed) * 500);
        for (int step = 0; step < 3000; ++step) {
            run.Step(step);
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) {
                ADD_FAILURE() << "first difference at step " << step;
                return;
            }
        }
    }
}
