// A message box's long text on a real X display, read from the box itself (its labels, one a
// line, in their own font): no line is wider than the box's aim, the lines hold the whole text
// in order, and they break where a reader of the text's language expects, for texts without
// spaces (Japanese, Chinese, a long path) as for French and German sentences.
#include <gtest/gtest.h>

#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/LetterKinds.h"
#include "platform/MessageBox.h"
#include "platform/window/App.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

namespace {

struct SNamedText {
    std::string name, utf8;
};

// The texts of tests/data/texts/long-messages.txt: a name, a tab and the text on each line.
std::vector<SNamedText> LongMessages()
{
    std::vector<SNamedText> texts;
    std::ifstream file(std::string(ZV_TEST_DATA) + "/texts/long-messages.txt");
    for (std::string line; std::getline(file, line);) {
        const size_t tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos)
            texts.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return texts;
}

// What a box shows, read while it is on the screen: each line of its text (UTF-8) with its
// width in pixels in its label's font, the box's width and the screen's.
struct SShownBox {
    std::vector<std::string> lines;
    std::vector<int> widths;
    int boxWidth = 0, screenWidth = 0;
};

SShownBox ShowAndRead(const CString& text, const wxString& caption)
{
    SShownBox shown;
    zvtest::WhenShown([] { return gui::App::IsMessageBoxShown(); },
                      [&shown, caption] {
                          for (wxWindow* window : wxTopLevelWindows) {
                              auto* top = dynamic_cast<wxTopLevelWindow*>(window);
                              if (!top || top->GetTitle() != caption)
                                  continue;
                              shown.boxWidth = top->GetSize().x;
                              for (wxWindow* child : top->GetChildren()) {
                                  if (auto* label = dynamic_cast<wxStaticText*>(child)) {
                                      const wxString line = label->GetLabelText();
                                      shown.lines.push_back(line.utf8_string());
                                      shown.widths.push_back(label->GetTextExtent(line).x);
                                  }
                              }
                          }
                          shown.screenWidth = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
                          gui::App::EndMessageBox(IDOK);
                      });
    EXPECT_EQ(ShowMessageBox(text, MB_OK, CString(caption.utf8_string())), IDOK);
    return shown;
}

// The first and the last letter of a UTF-8 text.
char32_t FirstLetter(const std::string& utf8)
{
    return LetterAt(Utf8ToAnsi(utf8), 0);
}

char32_t LastLetter(const std::string& utf8)
{
    const CString text = Utf8ToAnsi(utf8);
    char32_t last = 0;
    for (int i = 0; i < text.GetLength(); i += LetterSizeAt(text, i))
        last = LetterAt(text, i);
    return last;
}

}  // namespace

// Each text in a box: every line within the aim (the widest a line runs: 560 pixels, and no
// more than three fifths of the screen), and so the box within the screen; the lines are the
// text's letters in order, a break taking a space where it falls on one; no line opens with
// closing punctuation or ends with an opening bracket; and no line ends early (where a
// letter more would still have fitted).
TEST(MessageBoxWrap, LongTextsBreakWithinTheAimAndKeepEveryLetter)
{
    NEED_GUI();
    const std::vector<SNamedText> texts = LongMessages();
    ASSERT_EQ(texts.size(), 6u);
    const std::u32string closing = U"、。，：；！？）」』】》.,:;!?)»“";
    const std::u32string opening = U"「『（【《(«„";
    for (const SNamedText& t : texts) {
        SCOPED_TRACE(t.name);
        const SShownBox shown = ShowAndRead(Utf8ToAnsi(t.utf8), "Long " + wxString::FromUTF8(t.name));
        ASSERT_FALSE(shown.lines.empty());
        const int aim = std::min(560, shown.screenWidth * 3 / 5);
        EXPECT_LE(shown.boxWidth, shown.screenWidth);
        size_t at = 0;
        for (size_t k = 0; k < shown.lines.size(); ++k) {
            const std::string& line = shown.lines[k];
            SCOPED_TRACE("line " + std::to_string(k) + ": " + line);
            ASSERT_FALSE(line.empty());
            EXPECT_LE(shown.widths[k], aim);
            ASSERT_EQ(t.utf8.compare(at, line.size(), line), 0) << "the text goes on " << t.utf8.substr(at, 40);
            at += line.size();
            if (k > 0)
                EXPECT_EQ(closing.find(FirstLetter(line)), std::u32string::npos) << "a line opens with closing punctuation";
            if (k + 1 == shown.lines.size())
                continue;
            EXPECT_EQ(opening.find(LastLetter(line)), std::u32string::npos) << "a line ends with an opening bracket";
            // A line ends at a space; or where the next letter would not fit: between Japanese or
            // Chinese letters (a letter sooner for punctuation), inside a long word; or beside a
            // wide letter in a text of other letters (the path's 音楽, the emoji).
            const bool spaceless = t.name == "Japanese" || t.name == "Chinese";
            if (t.utf8.compare(at, 1, " ") == 0)
                ++at;
            else if (spaceless || (!IsWideLetter(LastLetter(line)) && !IsWideLetter(FirstLetter(t.utf8.substr(at)))))
                EXPECT_GT(shown.widths[k], aim * 3 / 4) << "a line ends early inside a word";
        }
        EXPECT_EQ(at, t.utf8.size()) << "letters lost after " << t.utf8.substr(0, at);
    }
}
