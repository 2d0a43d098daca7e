// Text of the drawing model on pango: families, metrics, layout in a rectangle or at a
// point with the string format's rules, and the symbol font the model draws itself.
//
// Layout follows the reference model: lines break between words, and a word longer than a
// line breaks between characters with no hyphen added (unless a single character is wider
// than the line: the word then stays whole); lines are one line spacing of the
// font apart (ascent + descent + gap), the first baseline one ascent below the top; text is
// inset by a sixth of an em on both sides unless the format is typographic; metrics are not
// hinted, so text measures the same at any transform.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/graphics/CairoInternal.h"
#include "platform/graphics/FontInternal.h"

namespace gdip {

namespace {

// One pango context per thread (pango's default font map is per thread as well).
struct ThreadPango {
    PangoContext* context;
    ThreadPango()
    {
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // Advances as the font gives them, not rounded to whole pixels: text measures the
        // same at every size and transform.
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~ThreadPango() { g_object_unref(context); }
};

PangoContext* Context()
{
    thread_local ThreadPango pango;
    return pango.context;
}

void SetFontOptions(PangoContext* ctx, bool antialias)
{
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
}

// face: the family's name as the program holds it (InstalledFaces), given to pango in UTF-8.
PangoFontDescription* Describe(const CString& face, double emPixels, bool bold, bool italic)
{
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, AnsiToUtf8(face).c_str());
    pango_font_description_set_absolute_size(d, emPixels * PANGO_SCALE);
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

}  // namespace

const std::vector<CString>& InstalledFaces()
{
    static std::once_flag once;
    static std::vector<CString> faces;
    std::call_once(once, [] {
        PangoFontFamily** families = nullptr;
        int n = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &n);
        for (int i = 0; i < n; i++) {
            CString name(pango_font_family_get_name(families[i]));
            // fontconfig's generic aliases are not families of their own.
            if (name == "Sans" || name == "Serif" || name == "Monospace" || name == "System-ui")
                continue;
            faces.push_back(Utf8ToAnsi(name.str()));
        }
        g_free(families);
        std::sort(faces.begin(), faces.end());
        faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    });
    return faces;
}

FaceMetrics MetricsOfFace(const CString& face, bool bold)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, bool>, FaceMetrics> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto key = std::make_pair(face.str(), bold);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    const double em = 2048;
    PangoFontDescription* d = Describe(face, em, bold, false);
    PangoFontMetrics* m = pango_context_get_metrics(Context(), d, nullptr);
    FaceMetrics fm;
    double ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    double descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    double height = pango_font_metrics_get_height(m) / double(PANGO_SCALE);
    if (ascent > 0) {
        fm.ascent = ascent / em;
        fm.descent = descent / em;
        fm.lineSpacing = std::max(height, ascent + descent) / em;
    }
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    cache[key] = fm;
    return fm;
}

namespace {

// Where a text goes and what it shows, in the text's own frame: the world for horizontal
// text; for vertical text a frame turned a quarter clockwise about the layout
// rectangle's top-right corner (lines run downwards, the first at the right).
struct Placement {
    Status status = Ok;
    bool vertical = false;
    double frameOriginX = 0, frameOriginY = 0;  // world position of the frame's (0, 0)
    double boxX = 0, boxY = 0, boxW = 0, boxH = 0;  // layout box in the frame
    bool boundedW = false, boundedH = false;
    bool clip = false;
    double layoutX = 0, layoutY = 0;  // frame position of the layout's top-left
    double inkLeft = 0, textW = 0;  // widest line: offset from layoutX and width
    double lineH = 0;
    int lines = 0, shownLines = 0;
    int charsFitted = 0;
    double pad = 0;
    PangoLayout* layout = nullptr;  // owned; null for the symbol font
    std::string symbols;  // the symbol font's characters
    double em = 0;

    ~Placement()
    {
        if (layout)
            g_object_unref(layout);
    }
};

// Sets the frame's user space on cr (world matrix, turned for vertical text).
void SetFrameMatrix(Graphics::Impl& g, const Placement& p)
{
    g.SetWorldMatrix();
    if (p.vertical) {
        cairo_translate(g.cr, p.frameOriginX, p.frameOriginY);
        cairo_rotate(g.cr, M_PI / 2);
    }
}

// Whether a line of the laid-out text is wider than width pixels.
bool AnyLineWiderThan(PangoLayout* layout, double width)
{
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        PangoRectangle logical;
        pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(l->data), nullptr, &logical);
        if (logical.width > width * PANGO_SCALE + 1)
            return true;
    }
    return false;
}

bool Prepare(Graphics::Impl& g, const char* text, int length, const Font* font, const RectF& layout, bool atPoint,
             const StringFormat* format, Placement* p)
{
    if (!text || !font || !font->IsAvailable() || length < -1) {
        p->status = InvalidParameter;
        return false;
    }
    if (!std::isfinite(layout.X) || !std::isfinite(layout.Y) || !std::isfinite(layout.Width) ||
        !std::isfinite(layout.Height)) {
        p->status = InvalidParameter;
        return false;
    }
    // A given length may end inside a longer text that has no end mark of its own within reach.
    const size_t n = length < 0 ? std::strlen(text) : strnlen(text, size_t(length));
    const int flags = format ? format->GetFormatFlags() : 0;
    StringAlignment align = format ? format->GetAlignment() : StringAlignmentNear;
    const StringAlignment lineAlign = format ? format->GetLineAlignment() : StringAlignmentNear;
    const StringTrimming trimming = format ? format->GetTrimming() : StringTrimmingCharacter;
    const bool typographic = format && format->IsTypographic();
    const bool rtl = flags & StringFormatFlagsDirectionRightToLeft;
    if (rtl && align != StringAlignmentCenter)
        align = align == StringAlignmentNear ? StringAlignmentFar : StringAlignmentNear;

    const double em = font->EmPixels();
    p->em = em;
    p->pad = typographic ? 0 : em / 6;
    p->vertical = flags & StringFormatFlagsDirectionVertical;
    if (p->vertical) {
        p->frameOriginX = atPoint ? layout.X : double(layout.X) + layout.Width;
        p->frameOriginY = layout.Y;
        p->boxW = atPoint ? 0 : layout.Height;
        p->boxH = atPoint ? 0 : layout.Width;
    } else {
        p->boxX = layout.X;
        p->boxY = layout.Y;
        p->boxW = atPoint ? 0 : layout.Width;
        p->boxH = atPoint ? 0 : layout.Height;
    }
    p->boundedW = p->boxW > 0;
    p->boundedH = p->boxH > 0;
    p->clip = !(flags & StringFormatFlagsNoClip) && (p->boundedW || p->boundedH);
    const bool wrap = p->boundedW && !(flags & StringFormatFlagsNoWrap);
    const double innerW = std::max(1.0, p->boxW - 2 * p->pad);

    const FontFamily& family = font->Family();
    double blockW = 0;
    bool fixedWidth = false;  // the layout is as wide as the box and aligns its lines in it
    if (family.IsSymbolFont()) {
        for (size_t i = 0; i < n; i++) {
            if (text[i] != '\r' && text[i] != '\n')
                p->symbols += text[i];
        }
        p->lineH = em;
        p->lines = p->symbols.empty() ? 0 : 1;
        blockW = em * double(p->symbols.size());
        p->inkLeft = 0;
        p->textW = blockW;
    } else {
        PangoContext* ctx = Context();
        SetFrameMatrix(g, *p);
        pango_cairo_update_context(g.cr, ctx);
        SetFontOptions(ctx, g.TextAntialias());
        pango_context_set_base_dir(ctx, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
        PangoLayout* pl = pango_layout_new(ctx);
        p->layout = pl;
        const bool bold = (font->GetStyle() & FontStyleBold) || family.Heavy();
        PangoFontDescription* d = Describe(family.Face(), em, bold, font->GetStyle() & FontStyleItalic);
        pango_layout_set_font_description(pl, d);
        pango_font_description_free(d);
        std::string utf8 = AnsiToUtf8(CString(text, int(n)));
        pango_layout_set_auto_dir(pl, FALSE);
        pango_layout_set_text(pl, utf8.c_str(), int(utf8.size()));
        {
            PangoAttrList* attrs = pango_attr_list_new();
            // A word too long for its line breaks between two characters and nothing is
            // added there: the model never hyphenates.
            pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
            if (font->GetStyle() & FontStyleUnderline)
                pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (font->GetStyle() & FontStyleStrikeout)
                pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
            pango_layout_set_attributes(pl, attrs);
            pango_attr_list_unref(attrs);
        }
        pango_layout_set_line_spacing(pl, 1.0f);
        PangoAlignment pa = align == StringAlignmentCenter ? PANGO_ALIGN_CENTER
                            : align == StringAlignmentFar  ? PANGO_ALIGN_RIGHT
                                                           : PANGO_ALIGN_LEFT;
        pango_layout_set_alignment(pl, pa);
        if (wrap) {
            pango_layout_set_width(pl, int(innerW * PANGO_SCALE));
            pango_layout_set_wrap(pl, PANGO_WRAP_WORD_CHAR);
            // Breaking a word between characters helps only where a character fits the line:
            // where even one overflows it (a two-character operator in a small disc), words
            // stay whole, and a word too long for the line overflows it as one.
            if (AnyLineWiderThan(pl, innerW))
                pango_layout_set_wrap(pl, PANGO_WRAP_WORD);
            fixedWidth = true;
        } else if (p->boundedW && trimming >= StringTrimmingEllipsisCharacter) {
            pango_layout_set_width(pl, int(innerW * PANGO_SCALE));
            fixedWidth = true;
            pango_layout_set_ellipsize(pl, trimming == StringTrimmingEllipsisPath ? PANGO_ELLIPSIZE_MIDDLE
                                                                                  : PANGO_ELLIPSIZE_END);
        }
        FaceMetrics fm = MetricsOfFace(family.Face(), bold);
        p->lineH = em * fm.lineSpacing;
        p->lines = utf8.empty() ? 0 : pango_layout_get_line_count(pl);
        PangoRectangle logical;
        pango_layout_get_extents(pl, nullptr, &logical);
        p->inkLeft = logical.x / double(PANGO_SCALE);
        p->textW = logical.width / double(PANGO_SCALE);
        blockW = p->textW;
        pango_context_set_base_dir(ctx, PANGO_DIRECTION_LTR);
    }

    // Lines shown: all of them without a height; with one, those that begin inside it
    // (only whole ones with LineLimit).
    p->shownLines = p->lines;
    if (p->boundedH && p->lineH > 0) {
        int fit = (flags & StringFormatFlagsLineLimit) ? int(std::floor(p->boxH / p->lineH + 1e-6))
                                                        : int(std::ceil(p->boxH / p->lineH - 1e-6));
        p->shownLines = std::max(0, std::min(p->lines, fit));
    }
    if (p->layout) {
        // Letters (LetterCount): each is one character of the UTF-8 laid out.
        if (p->shownLines == p->lines) {
            p->charsFitted = int(g_utf8_strlen(pango_layout_get_text(p->layout), -1));
        } else if (p->shownLines > 0) {
            PangoLayoutLine* last = pango_layout_get_line_readonly(p->layout, p->shownLines - 1);
            const char* utf8 = pango_layout_get_text(p->layout);
            p->charsFitted = int(g_utf8_strlen(utf8, last->start_index + last->length));
        }
    } else {
        p->charsFitted = p->shownLines ? int(n) : 0;
    }
    const double blockH = p->lineH * ((flags & StringFormatFlagsLineLimit) ? p->shownLines : p->lines);

    // Horizontal place: a wrapped layout is as wide as the box and pango aligns the lines
    // in it; otherwise the block is placed by the alignment.
    if (fixedWidth) {
        p->layoutX = p->boxX + p->pad;
    } else if (p->boundedW) {
        p->layoutX = align == StringAlignmentCenter ? p->boxX + (p->boxW - blockW) / 2
                     : align == StringAlignmentFar  ? p->boxX + p->boxW - p->pad - blockW
                                                    : p->boxX + p->pad;
        p->layoutX -= p->inkLeft;
    } else {
        p->layoutX = align == StringAlignmentCenter ? p->boxX - blockW / 2
                     : align == StringAlignmentFar  ? p->boxX - p->pad - blockW
                                                    : p->boxX + p->pad;
        p->layoutX -= p->inkLeft;
    }
    if (p->boundedH) {
        p->layoutY = lineAlign == StringAlignmentCenter ? p->boxY + (p->boxH - blockH) / 2
                     : lineAlign == StringAlignmentFar  ? p->boxY + p->boxH - blockH
                                                        : p->boxY;
    } else {
        p->layoutY = lineAlign == StringAlignmentCenter ? p->boxY - blockH / 2
                     : lineAlign == StringAlignmentFar  ? p->boxY - blockH
                                                        : p->boxY;
    }
    return true;
}

// The glyphs of the symbol font, in a cell one em square at (x, y).
void AddSymbolGlyph(cairo_t* cr, char c, double x, double y, double em)
{
    auto tri = [&](double ax, double ay, double bx, double by, double cx, double cy) {
        cairo_move_to(cr, x + ax * em, y + ay * em);
        cairo_line_to(cr, x + bx * em, y + by * em);
        cairo_line_to(cr, x + cx * em, y + cy * em);
        cairo_close_path(cr);
    };
    auto rect = [&](double l, double t, double r, double b) {
        cairo_rectangle(cr, x + l * em, y + t * em, (r - l) * em, (b - t) * em);
    };
    switch (c) {
    case '3':  // left arrow
        tri(0.62, 0.27, 0.62, 0.73, 0.39, 0.5);
        break;
    case '4':  // right arrow
        tri(0.39, 0.27, 0.39, 0.73, 0.62, 0.5);
        break;
    case '5':  // up arrow
    case 't':
        tri(0.27, 0.62, 0.73, 0.62, 0.5, 0.39);
        break;
    case '6':  // down arrow
    case 'u':
        tri(0.27, 0.39, 0.73, 0.39, 0.5, 0.62);
        break;
    case '0':  // minimise
        rect(0.25, 0.66, 0.62, 0.75);
        break;
    case '1':  // maximise
        rect(0.2, 0.2, 0.8, 0.32);
        rect(0.2, 0.32, 0.28, 0.8);
        rect(0.72, 0.32, 0.8, 0.8);
        rect(0.28, 0.72, 0.72, 0.8);
        break;
    case 'r': {  // close
        const double t = 0.07;
        cairo_move_to(cr, x + (0.25 - t) * em, y + 0.25 * em);
        cairo_line_to(cr, x + 0.25 * em, y + (0.25 - t) * em);
        cairo_line_to(cr, x + (0.75 + t) * em, y + 0.75 * em);
        cairo_line_to(cr, x + 0.75 * em, y + (0.75 + t) * em);
        cairo_close_path(cr);
        cairo_move_to(cr, x + (0.75 + t) * em, y + 0.25 * em);
        cairo_line_to(cr, x + 0.75 * em, y + (0.25 - t) * em);
        cairo_line_to(cr, x + (0.25 - t) * em, y + 0.75 * em);
        cairo_line_to(cr, x + 0.25 * em, y + (0.75 + t) * em);
        cairo_close_path(cr);
        break;
    }
    case 'a':  // check mark
        cairo_move_to(cr, x + 0.2 * em, y + 0.5 * em);
        cairo_line_to(cr, x + 0.4 * em, y + 0.7 * em);
        cairo_line_to(cr, x + 0.8 * em, y + 0.3 * em);
        cairo_line_to(cr, x + 0.8 * em, y + 0.42 * em);
        cairo_line_to(cr, x + 0.4 * em, y + 0.82 * em);
        cairo_line_to(cr, x + 0.2 * em, y + 0.62 * em);
        cairo_close_path(cr);
        break;
    case 'h':  // bullet
    case 'n':
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + 0.5 * em, y + 0.5 * em, 0.17 * em, 0, 2 * M_PI);
        cairo_close_path(cr);
        break;
    default:
        break;
    }
}

}  // namespace

Status DrawText(Graphics::Impl& g, const char* text, int length, const Font* font, const RectF& layout,
                bool atPoint, const StringFormat* format, const Brush* brush)
{
    if (!brush)
        return InvalidParameter;
    Placement p;
    if (!Prepare(g, text, length, font, layout, atPoint, format, &p))
        return p.status;
    if (p.lines == 0 || p.shownLines == 0)
        return Ok;
    const double* e = g.world.Elements();
    if (!std::isfinite(e[0] * e[3] - e[1] * e[2]) || e[0] * e[3] - e[1] * e[2] == 0)
        return Ok;
    cairo_pattern_t* source = CreateBrushPattern(brush, false);
    if (!source)
        return InvalidParameter;
    const bool solid = brush->GetType() == BrushTypeSolidColor;
    const bool lineLimit = format && (format->GetFormatFlags() & StringFormatFlagsLineLimit);
    cairo_t* cr = g.cr;
    g.Draw([&] {
        cairo_save(cr);
        SetFrameMatrix(g, p);
        if (p.clip) {
            const double big = 1e7;
            double l = p.boundedW ? p.boxX : -big, r = p.boundedW ? p.boxX + p.boxW : big;
            double t = p.boundedH ? p.boxY : -big, b = p.boundedH ? p.boxY + p.boxH : big;
            cairo_new_path(cr);
            cairo_rectangle(cr, l, t, r - l, b - t);
            cairo_clip(cr);
        }
        if (lineLimit && p.shownLines < p.lines) {
            cairo_new_path(cr);
            cairo_rectangle(cr, -1e7, p.layoutY, 2e7, p.shownLines * p.lineH);
            cairo_clip(cr);
        }
        cairo_set_source(cr, source);
        cairo_set_antialias(cr, g.TextAntialias() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_new_path(cr);
        if (p.layout) {
            cairo_move_to(cr, p.layoutX, p.layoutY);
            if (solid) {
                pango_cairo_show_layout(cr, p.layout);
            } else {
                pango_cairo_layout_path(cr, p.layout);
                cairo_fill(cr);
            }
        } else {
            for (size_t i = 0; i < p.symbols.size(); i++)
                AddSymbolGlyph(cr, p.symbols[i], p.layoutX + p.em * double(i), p.layoutY, p.em);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    });
    cairo_pattern_destroy(source);
    return Ok;
}

Status MeasureText(Graphics::Impl& g, const char* text, int length, const Font* font, const RectF& layout,
                   bool atPoint, const StringFormat* format, RectF* box, int* codepointsFitted, int* linesFilled)
{
    if (!box)
        return InvalidParameter;
    Placement p;
    if (!Prepare(g, text, length, font, layout, atPoint, format, &p))
        return p.status;
    int shown = p.boundedH ? p.shownLines : p.lines;
    double x, w;
    if (p.lines == 0) {
        x = p.layoutX + p.inkLeft;
        w = 0;
    } else {
        x = p.layoutX + p.inkLeft - p.pad;
        w = p.textW + 2 * p.pad;
    }
    double y = p.layoutY, h = p.lineH * shown;
    // The box does not reach outside a bounded layout box.
    if (p.boundedW) {
        double l = std::max(x, p.boxX), r = std::min(x + w, p.boxX + p.boxW);
        x = l;
        w = std::max(0.0, r - l);
    }
    if (p.boundedH) {
        double t = std::max(y, p.boxY), b = std::min(y + h, p.boxY + p.boxH);
        y = t;
        h = std::max(0.0, b - t);
    }
    if (p.vertical)
        *box = RectF(REAL(p.frameOriginX - y - h), REAL(p.frameOriginY + x), REAL(h), REAL(w));
    else
        *box = RectF(REAL(x), REAL(y), REAL(w), REAL(h));
    if (codepointsFitted)
        *codepointsFitted = p.charsFitted;
    if (linesFilled)
        *linesFilled = shown;
    return Ok;
}

}  // namespace gdip
