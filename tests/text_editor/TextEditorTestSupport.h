// Helpers of the text editor tests: the lines of a buffer as strings, a buffer made from lines,
// and a view that records what the buffer tells it.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "text_editor/CrystalTextBuffer.h"

namespace zvtest {

using TextLines = std::vector<std::string>;

inline TextLines BufferLines(const CCrystalTextBuffer& buffer)
{
    TextLines lines;
    for (int l = 0; l < buffer.GetLineCount(); ++l)
        lines.emplace_back(buffer.GetLineChars(l), size_t(buffer.GetLineLength(l)));
    return lines;
}

// Lines joined by "\r\n" (none of them may hold "\r").
inline std::string JoinLines(const TextLines& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

// Fills an initialised buffer with lines, one line record each, without an undo record;
// the modified flag is cleared again.
inline void FillBuffer(CCrystalTextBuffer& buffer, const TextLines& lines)
{
    buffer.LoadFromText(nullptr, JoinLines(lines).c_str());
    buffer.SetModified(false);
}

// One UpdateView call as a view heard it.
struct SHeardUpdate {
    CTextBufferView* source = nullptr;
    DWORD flags = 0;
    int line = 0;
    char context = '-';  // 'i' insert, 'd' delete, '-' none
    CPoint start, end;

    bool operator==(const SHeardUpdate& o) const
    {
        return source == o.source && flags == o.flags && line == o.line && context == o.context &&
               (context == '-' || (start == o.start && end == o.end));
    }
};

inline std::ostream& operator<<(std::ostream& os, const SHeardUpdate& u)
{
    os << "{flags 0x" << std::hex << u.flags << std::dec << ", line " << u.line << ", context " << u.context;
    if (u.context != '-')
        os << " (" << u.start.x << "," << u.start.y << ")-(" << u.end.x << "," << u.end.y << ")";
    return os << ", source " << u.source << "}";
}

inline SHeardUpdate Heard(DWORD flags, int line, char context = '-', CPoint start = CPoint(),
                          CPoint end = CPoint(), CTextBufferView* source = nullptr)
{
    SHeardUpdate u;
    u.source = source;
    u.flags = flags;
    u.line = line;
    u.context = context;
    u.start = start;
    u.end = end;
    return u;
}

// Records every update and edit hook; keeps points (as a view keeps its cursor and selection)
// that every context adjusts; optional actions run inside the calls.
class CRecordingView : public CTextBufferView {
public:
    void UpdateView(CTextBufferView* source, CUpdateContext* context, DWORD flags, int line) override
    {
        SHeardUpdate u;
        u.source = source;
        u.flags = flags;
        u.line = line;
        if (context) {
            u.context = dynamic_cast<CInsertContext*>(context) ? 'i'
                        : dynamic_cast<CDeleteContext*>(context) ? 'd'
                                                                 : '?';
            u.start = context->GetStart();
            u.end = context->GetEnd();
            for (CPoint& p : points)
                context->AdjustPoint(p);
        }
        updates.push_back(u);
        if (order)
            order->push_back(name);
        if (onUpdate)
            onUpdate();
    }

    void OnEditOperation(int action, const CString& text) override
    {
        hooks.emplace_back(action, text.str());
        if (onEdit)
            onEdit(action, text);
    }

    std::vector<SHeardUpdate> updates;
    std::vector<std::pair<int, std::string>> hooks;
    std::vector<CPoint> points;
    std::vector<std::string>* order = nullptr;  // shared by several views: who heard when
    std::string name;
    std::function<void()> onUpdate;
    std::function<void(int, const CString&)> onEdit;
};

}  // namespace zvtest
