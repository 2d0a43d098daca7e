// The window that shows a text of the editor family: the lines of a CCrystalTextBuffer in a
// fixed-pitch font, with a caret, a selection, scroll bars, copying to the clipboard, line tags
// and two status indicators. It never changes the text itself: the edit view derived from it
// adds editing, and the component editors derive from that.
//
// Positions are CPoint (byte index, line index), as in the buffer, and always lie between
// letters: a letter Windows-1252 lacks is kept in the text as its UTF-8 (TextLetters.h); the
// cursor moves over it, and a selection, a click and a drop take it, whole (the edit view's
// Backspace and Delete remove it whole). A screen column counts a tab as the columns up to the
// next multiple of the tab size, a letter East Asian wide (日, 🎹) as two, every other letter
// as one; the caret after a wide letter stands where its two cells end, so that columns stay
// whole cells for the caret, the mouse and the scroll bar.
// Client pixels: the text starts right of a 4-pixel margin; the letter at screen column c of
// line l lies at x = (c - first column) * character width + 4, y = (l - top line) * line
// height. A letter Windows-1252 lacks is drawn on its own, centred in its cells, in the glyph
// of whichever font has it.
//
// Painting goes one strip per line (the margin cell, then the line) through virtual steps a
// derived view may replace: the colours (GetColor, GetLineColors), the fonts (GetBold,
// GetItalic) and the drawing of a line's characters (DrawLine, which may draw runs through
// DrawLinePart). The window base keeps the picture off screen, so each strip is drawn straight
// into its place. Without a window the same view draws into any Graphics (DrawToDC) over a
// rectangle that its owner set as the substitute client area (the edit windows' preview).
//
// Without a buffer the view shows one empty line and every command that needs lines does
// nothing. Keys reach the commands through the bindings of TextViewKeys.h.
//
// Cursor movement (CrystalTextViewMove.cpp): every cursor command comes in a pair, the first
// collapsing the selection at the new place, the second extending it from the anchor. Moves
// up and down keep a remembered screen column; every other move sets it to the cursor's.
// Mouse selection: a press in the text places the cursor (Shift extends, Ctrl works in whole
// words), a press in the margin selects whole lines (Ctrl: the whole text), a double click
// selects a word; while the button is held the view has the capture and timer 1001 scrolls
// the text every 100 ms when the pointer is past an edge. A press inside the selection
// followed by a move drags the text out by drag and drop; followed by a release it places the
// cursor.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/window/Window.h"
#include "text_editor/CrystalTextBuffer.h"

namespace gdip {
class Font;
class Graphics;
}  // namespace gdip

// A font description as the system's windows give one. lfHeight > 0 is the height of a
// character cell (ascent and descent) in pixels, lfHeight < 0 the em height; weight 400 is
// regular and 700 bold. The view's fonts take the face, the height and the italic flag from it.
struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
const BYTE DEFAULT_CHARSET = 1;

// "No colour of its own" in GetLineColors.
const COLORREF CLR_NONE = 0xFFFFFFFF;

// The colour indices of GetColor.
enum : int {
    COLORINDEX_WHITESPACE = 0,  // right of the text and below the last line
    COLORINDEX_BKGND = 1,       // behind the text, and the margin
    COLORINDEX_NORMALTEXT = 2,
    COLORINDEX_SELMARGIN = 3,   // the margin's face
    COLORINDEX_SELBKGND = 4,
    COLORINDEX_SELTEXT = 5,
};

// What the drawing steps of one line strip share, as a device context carries it: the
// surface, and the background colour, text colour and font the next characters are drawn with.
class CTextDC {
public:
    explicit CTextDC(gdip::Graphics& graphics) : g(graphics) {}
    // Each answers the previous value.
    COLORREF SetBkColor(COLORREF colour);
    COLORREF SetTextColor(COLORREF colour);
    gdip::Font* SelectFont(gdip::Font* font);
    COLORREF GetBkColor() const { return m_bk; }
    COLORREF GetTextColor() const { return m_text; }
    gdip::Font* GetFont() const { return m_font; }
    // Fills the rectangle (pixels) with the colour; the background colour stays.
    void FillSolidRect(const CRect& rect, COLORREF colour);

    gdip::Graphics& g;

private:
    COLORREF m_bk = 0xFFFFFF;
    COLORREF m_text = 0x000000;
    gdip::Font* m_font = nullptr;
};

class CCrystalTextView : public gui::Window, public CTextBufferView {
public:
    static constexpr int kMarginWidth = 4;     // pixels left of the text
    static constexpr UINT kDragTimer = 1001;   // runs while a mouse selection is dragged

    CCrystalTextView();
    ~CCrystalTextView() override;

    // ---- virtual operations a derived view may replace ----
    // Back to the first line and column, the cursor, anchor and selection at (0, 0), tab size
    // 4, metrics, caches, fonts, drag state and line-tag flag forgotten; the caret follows
    // when the window exists. The buffer, the base font description, the focus and the key
    // bindings stay.
    virtual void ResetView();
    // 1 without a buffer.
    virtual int GetLineCount();
    virtual int GetLineLength(int line);
    // Screen columns of the whole line (tabs expanded), cached per line.
    virtual int GetLineWidth(int line);
    // GetLineLength characters; null without a buffer.
    virtual const char* GetLineChars(int line);
    virtual DWORD GetLineFlags(int line);
    // The text from start to end (end exclusive), lines joined by "\r\n"; empty without a buffer.
    virtual void GetText(CPoint start, CPoint end, CString& text);
    // Whether the clipboard offers text.
    virtual bool CanPaste();
    // An empty text, or a clipboard that cannot be opened, answers false.
    virtual bool PutToClipboard(const CString& text);
    // False (text emptied) when the clipboard holds no text or cannot be opened.
    virtual bool GetFromClipboard(CString& text);
    // The selected text, for dragging it out of the view: false for an empty selection;
    // otherwise the selection is remembered as the text being dragged out.
    virtual bool CopyTextToGlobal(CString& text);
    // What a drag of text out of this view allows: 1 copy (the edit view adds move).
    virtual int GetDropEffects();
    // After text was dragged out and dropped with the effect: nothing in this class.
    virtual void OnTextDragged(int effect);
    // Offers the text to drag and drop with the effects and answers the one the drop chose
    // (gui::DoDragDropText; a derived view may run the drop another way).
    virtual DWORD DoDragDrop(const CString& text, DWORD effects);
    // A colour of the COLORINDEX_... table as a COLORREF.
    virtual COLORREF GetColor(int index);
    // A line's own background and text colours (CLR_NONE: none) and whether its background
    // covers the strip right of its text.
    virtual void GetLineColors(int line, COLORREF& background, COLORREF& text, bool& drawBlanks);
    virtual bool GetItalic(int colourIndex);
    virtual bool GetBold(int colourIndex);
    // One line strip (line -1: past the last line) without its margin cell.
    virtual void DrawSingleLine(CTextDC& dc, const CRect& rect, int line);
    // The margin cell of a strip.
    virtual void DrawMargin(CTextDC& dc, const CRect& rect, int line);
    // A line's characters from origin, clipped to clip; origin moves to the end of the text.
    virtual void DrawLine(CTextDC& dc, CPoint& origin, const CRect& clip, int line);
    // The buffer AttachToBuffer takes when given none: none in this class.
    virtual CCrystalTextBuffer* GetTextBuffer();
    // From the buffer after every change (CTextBufferView).
    void UpdateView(CTextBufferView* source, CUpdateContext* context, DWORD flags, int line) override;
    // The edit hook: empty in this class.
    void OnEditOperation(int action, const CString& text) override;
    // The whole client area (the substitute one without a window).
    virtual void OnDraw(gdip::Graphics& g);

    // ---- the buffer, the font, the cursor and the selection ----
    void AttachToBuffer(CCrystalTextBuffer* buffer = nullptr);
    void DetachFromBuffer();
    CCrystalTextBuffer* GetBuffer() const { return m_pTextBuffer; }
    void SetFont(const LOGFONT& font);
    const LOGFONT& GetFontDescription() const { return m_lfBaseFont; }
    // The ends as given (not ordered).
    void SetSelection(CPoint start, CPoint end);
    // The ends ordered (by line, then character).
    void GetSelection(CPoint& start, CPoint& end);
    bool IsSelection() const { return m_ptSelStart != m_ptSelEnd; }
    bool IsInsideSelection(CPoint position);
    void SetCursorPos(CPoint position);
    CPoint GetCursorPos() const { return m_ptCursorPos; }
    void SetAnchor(CPoint position) { m_ptAnchor = position; }
    CPoint GetAnchor() const { return m_ptAnchor; }
    int GetTopLine() const { return m_nTopLine; }
    int GetFirstColumn() const { return m_nOffsetChar; }
    int GetTabSize() const { return m_nTabSize; }
    bool IsLineTagged() const { return m_bBookmarkExist; }

    // ---- scrolling and the caret ----
    void EnsureVisible(CPoint position);
    void ScrollToLine(int line);
    void ScrollToChar(int column);
    void UpdateCaret();
    void ShowCursor();
    void HideCursor();

    // ---- coordinates and metrics ----
    CPoint ClientToText(CPoint point);
    CPoint TextToClient(CPoint position);
    // The text position a mouse pointer at point stands for: half a character width is added
    // first, so that a click lands on the nearest character boundary; past the first cell of a
    // letter two cells wide it lands after the letter.
    CPoint PointerToText(CPoint point);
    // The screen column of a character index, and the character index at a screen column
    // (for moves that keep a column: past the middle of a tab goes after it).
    int CalculateActualOffset(int line, int charIndex);
    int ApproxActualOffset(int line, int column);
    int GetLineHeight();
    int GetCharWidth();
    int GetScreenLines();
    int GetScreenChars();
    // The widest line's screen columns, cached.
    int GetMaxLineWidth();
    // Lines line1 to line2 (either order; line2 -1: to the bottom) are painted again.
    void InvalidateLines(int line1, int line2);

    // ---- drawing without a window ----
    // The rectangle that stands for the client area while the view has no window; only its
    // size counts for the screen lines and characters.
    void SetSubstituteClientRect(const CRect& rect);
    // Draws the lines from the top line into g over the rectangle, from its top left, clipped
    // to it.
    void DrawToDC(gdip::Graphics& g, int left, int top, int right, int bottom);

    // ---- window messages ----
    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint(gdip::Graphics& g, const CRect& update) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, int pos) override;
    void OnHScroll(UINT code, int pos) override;
    bool OnSetCursor(UINT hitTest, UINT mouseMessage) override;
    void OnSetFocus(gui::Window* oldFocus) override;
    void OnKillFocus(gui::Window* newFocus) override;
    void OnSysColorChange() override;
    bool PreTranslateMessage(UINT message, UINT key, UINT flags) override;
    bool OnCommand(UINT id) override;
    void OnUpdateCommandUI(gui::CommandUI& ui) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    void OnCaptureChanged(gui::Window* newOwner) override;

    // ---- cursor movement (the commands of TextEditorCommands.h) ----
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    void MoveWordLeft(bool extend);
    void MoveWordRight(bool extend);
    void MoveUp(bool extend);
    void MoveDown(bool extend);
    void MovePageUp(bool extend);
    void MovePageDown(bool extend);
    void MoveHome(bool extend);
    void MoveEnd(bool extend);
    void MoveCtrlHome(bool extend);
    void MoveCtrlEnd(bool extend);
    void ScrollUp();
    void ScrollDown();
    void SelectAll();
    // The start of the word at a position (left over word characters) and its end (right over
    // them); both stay on other characters.
    CPoint WordToLeft(CPoint position);
    CPoint WordToRight(CPoint position);
    // Whether a mouse selection drag runs (capture and timer 1001 held).
    bool IsDragSelecting() const { return m_bDragSelection; }
    // Whether text of this view is being dragged out (inside DoDragDrop).
    bool IsDraggingText() const { return m_bDraggingText; }

protected:
    // Characters [offset, offset + count) of a line at origin in the dc's colours and font,
    // the selected part (while focused) in the selection colours; origin moves past them.
    void DrawLinePart(CTextDC& dc, CPoint& origin, const CRect& clip, int line, int offset, int count);
    // The font of the base description in the requested style, made on first use, fitted to
    // the character width.
    gdip::Font* GetFont(bool italic = false, bool bold = false);
    std::unique_ptr<gdip::Font> MakeFont(bool italic, bool bold, double emScale) const;
    CRect GetViewRect() const;
    // Orders the selection ends into m_ptDrawSelStart, m_ptDrawSelEnd.
    void PrepareSelBounds();
    void RecalcVertScrollBar(bool positionOnly = false);
    void RecalcHorzScrollBar(bool positionOnly = false);
    // Ends a mouse selection drag: capture released, timer stopped, drag flags cleared.
    void EndDragSelection();
    // Begins a mouse selection drag: capture, timer 1001, the modes.
    void BeginDragSelection(bool wordMode, bool lineMode);
    // The selection of a running drag with the pointer at point (client pixels).
    void DragSelectionTo(CPoint point);
    // The common end of a cursor move: the remembered column (unless keepColumn), the cursor
    // made visible, the anchor (unless extend) and the selection from the anchor to the cursor.
    void FinishMove(bool extend, bool keepColumn = false);
    // The cursor commands and select all; false for another id.
    bool OnMoveCommand(UINT id);
    // A character of a line (0 past its ends).
    char CharAt(int line, int index);
    // Letters of a line, positions being letter boundaries: where the letter at index ends
    // (the line's end at most), where the letter before index starts, and the start of the
    // letter that holds position (itself at a boundary).
    int LetterEnd(int line, int index);
    int LetterBefore(int line, int index);
    CPoint LetterStart(CPoint position);

    // Line tags.
    void ToggleNumberedTag(int n);
    void GoToNumberedTag(int n);
    void ClearNumberedTags();
    void ToggleLineTag();
    void GoToLineTag(bool next);
    void ClearLineTags();
    void GoToLine(int line);
    void Copy();

    CCrystalTextBuffer* m_pTextBuffer = nullptr;
    int m_nTopLine = 0;
    int m_nOffsetChar = 0;  // the first screen column shown
    CPoint m_ptCursorPos;
    CPoint m_ptAnchor;
    CPoint m_ptSelStart, m_ptSelEnd;          // as set, not ordered
    CPoint m_ptDrawSelStart, m_ptDrawSelEnd;  // ordered, by PrepareSelBounds
    int m_nIdealCharPos = -1;  // the screen column vertical moves keep; -1: the cursor's
    int m_nTabSize = 4;
    int m_nLineHeight = -1, m_nCharWidth = -1;
    double m_emFit = 1;  // scales the drawing fonts' em so that they advance one character width
    int m_nScreenLines = -1, m_nScreenChars = -1;
    int m_nMaxLineLength = -1;
    std::vector<int> m_lineWidths;  // per line, -1: not computed
    LOGFONT m_lfBaseFont;
    std::unique_ptr<gdip::Font> m_fonts[4];  // regular, italic, bold, bold italic
    bool m_bFocused = false;
    bool m_bCursorHidden = false;
    // A horizontal scroll bar update held back (by the edit view while it indents many lines).
    bool m_bHorzScrollBarLocked = false;

    // Mouse selection (driven by the cursor and mouse handlers).
    bool m_bDragSelection = false;
    bool m_bWordSelection = false;
    bool m_bLineSelection = false;
    UINT_PTR m_nDragSelTimer = 0;
    bool m_bPreparingToDrag = false;
    bool m_bDraggingText = false;
    CPoint m_ptDraggedTextBegin, m_ptDraggedTextEnd;
    CPoint m_ptLastPointer;  // where the drag's pointer was last seen (client pixels)

    bool m_bBookmarkExist = false;  // some line has the plain line tag
    bool m_bKeyBindings = false;    // keys are translated into commands (from creation on)
    CRect m_rcSubstituteClient;
};
