#include "tests/support/TextLines.h"

namespace zvtest {

namespace {

const char* const kAsciiPhrases[] = {
    "the signal path", "compiles to machine code", "and plays it", "at 44100 Hz,",
    "every voice", "of the module", "is mixed down;", "(128 samples a block)",
    "the schematic holds", "components and links", "- see the manual", "with 64 voices",
    "the filter's cutoff", "follows the envelope.", "Press OK to go on", "or Cancel [Esc]",
};

const char* const kJapanesePhrases[] = {
    "東京の朝は静かに始まる。", "「おはようございます」と彼女は言った。", "音楽を聴きながら、日記を書く…",
    "第3章：新しい始まり！", "ダウンロードしたファイルを開いてください。", "明日の天気は晴れ、気温は25度です。",
    "このモジュールは信号を処理しますか？", "波形・周波数・位相", "――静寂の中で、", "鍵盤を押すと音が鳴る。",
    "設定を保存しました。", "京都—大阪間", "「了解です」", "新しい音色を作ろう！",
};

const char* const kFrenchPhrases[] = {
    "« Ça va ? » demanda l’élève,", "où est la bibliothèque ?", "Le cœur de l’été", "à Noël,",
    "les œuvres complètes…", "déjà vu — encore", "Où êtes-vous allés ?", "près du café",
};

const char* const kGermanPhrases[] = {
    "„Grüße aus München“,", "sagte der Bäcker.", "Die Straße war naß", "und das Wetter schön.",
    "Fußgänger überqueren", "größer als gestern…", "Schöne Grüße,", "für Österreich",
};

template <size_t N>
const char* Pick(const char* const (&phrases)[N], unsigned r)
{
    return phrases[r % N];
}

}  // namespace

TextLines::TextLines(LinesOf kind, unsigned seed) : m_kind(kind), m_seed(seed)
{
    MakeLine();
}

void TextLines::MakeLine()
{
    m_next.clear();
    m_seed = m_seed * 1103515245u + 12345u;
    const int phrases = 2 + int((m_seed >> 16) % 5);
    // A mixed text goes French, German, Japanese line by line.
    const int language = m_kind == LinesOf::Mixed ? m_line % 3 : 0;
    for (int k = 0; k < phrases; ++k) {
        m_seed = m_seed * 1103515245u + 12345u;
        const unsigned r = m_seed >> 16;
        const char* phrase = nullptr;
        if (m_kind == LinesOf::Ascii)
            phrase = Pick(kAsciiPhrases, r);
        else if (m_kind == LinesOf::Japanese || language == 2)
            phrase = Pick(kJapanesePhrases, r);
        else if (language == 0)
            phrase = Pick(kFrenchPhrases, r);
        else
            phrase = Pick(kGermanPhrases, r);
        // Japanese runs on without blanks between its phrases.
        if (k > 0 && m_kind != LinesOf::Japanese && language != 2)
            m_next += ' ';
        m_next += phrase;
    }
    m_next += '\n';
    ++m_line;
}

void TextLines::AppendUpTo(std::string* s, size_t size)
{
    while (s->size() + m_next.size() <= size) {
        s->append(m_next);
        MakeLine();
    }
}

std::string LinesUpTo(LinesOf kind, size_t size)
{
    std::string s;
    s.reserve(size);
    TextLines(kind).AppendUpTo(&s, size);
    return s;
}

}  // namespace zvtest
