/*
 * Makes repeatable text in several languages and turns UTF-8 into Windows-1252 bytes. A TextLines
 * keeps one finished line waiting in m_next: the constructor makes the first, and AppendUpTo
 * copies it out and makes its successor while the next one fits. The seed and the line number
 * carry over between calls, so a text built in several steps runs on as one sequence.
 */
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

// Each letter here and in the German table has a Windows-1252 byte, as the European kind promises;
// a letter outside that set would come out of Windows1252Of as '?'.
const char* const kFrenchPhrases[] = {
    "« Ça va ? » demanda l’élève,", "où est la bibliothèque ?", "Le cœur de l’été", "à Noël,",
    "les œuvres complètes…", "déjà vu — encore", "Où êtes-vous allés ?", "près du café",
};

const char* const kGermanPhrases[] = {
    "„Grüße aus München“,", "sagte der Bäcker.", "Die Straße war naß", "und das Wetter schön.",
    "Fußgänger überqueren", "größer als gestern…", "Schöne Grüße,", "für Österreich",
};

const char* const kAzerbaijaniPhrases[] = {
    "Bakı şəhəri gözəldir.", "Azərbaycan Respublikasının paytaxtı", "İçərişəhərdə gəzirik,",
    "çay içməyi çox sevirik.", "Xəzər dənizinin sahilində", "musiqi məktəbində dərs deyir",
    "göy qurşağı, ağ buludlar", "Sabah hava necə olacaq?", "Şuşa, Gəncə və Lənkəran",
    "Muğam ifaçıları səhnəyə çıxdı.", "Yeni il bayramınız mübarək!", "2024-cü ildə",
};

// Thaana letters (U+0780..U+07B1) but U+0781, whose UTF-8 ends in 0x81: read as Windows-1252,
// that byte would open a kept form with the letter after it, and the text would not stay bytes.
const char* const kDhivehiPhrases[] = {
    "ދިވެހިރާއްޖެ", "މާލޭގައި ތިބި މީހުން.", "ކަނޑު ރީތި.", "މިއަދު ހޫނު ދުވަހެކެވެ.",
    "ދިވެހި ބަސް", "ލަވަ ކިޔުން", "ބޮޑު މަސް", "ތިން ދުވަސް",
};

// Phonetic signs of U+0250..U+02AF only.
const char* const kPhoneticPhrases[] = {
    "sure /ʃʊɹ/", "about /əbaʊt/", "measure /mɛʒɚ/", "bird /bɝd/", "cot /kɑt/", "caught /kɔt/",
    "bit /bɪt/", "good /ɡʊd/", "red /ɹɛd/", "vision /vɪʒən/", "butter /bʌɾɚ/", "ship /ʃɪp/",
};

template <size_t N>
const char* Pick(const char* const (&phrases)[N], unsigned r)
{
    // Adding or removing a phrase changes the modulus, and with it the picks in every text that
    // uses the table.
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
    // One step of a linear congruential generator; the unsigned product is meant to wrap. A line
    // takes one step for its length and one for each phrase, so an extra draw would shift all that
    // follows.
    m_seed = m_seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, hence the shift. A shifted value of
    // 7 gives 2 + 7 % 5 = 4 phrases.
    const int phrases = 2 + int((m_seed >> 16) % 5);
    // A mixed text goes French, German, Japanese line by line; a European one French, German; an
    // accidental one Dhivehi, phonetic.
    const int language = m_kind == LinesOf::Mixed ? m_line % 3 : m_kind == LinesOf::European ? m_line % 2 : 0;
    const bool japanese = m_kind == LinesOf::Japanese || language == 2;
    for (int k = 0; k < phrases; ++k) {
        m_seed = m_seed * 1103515245u + 12345u;
        const unsigned r = m_seed >> 16;
        const char* phrase = nullptr;
        if (m_kind == LinesOf::Ascii)
            phrase = Pick(kAsciiPhrases, r);
        else if (m_kind == LinesOf::Azerbaijani)
            phrase = Pick(kAzerbaijaniPhrases, r);
        else if (m_kind == LinesOf::Accidental)
            phrase = m_line % 2 == 0 ? Pick(kDhivehiPhrases, r) : Pick(kPhoneticPhrases, r);
        else if (japanese)
            phrase = Pick(kJapanesePhrases, r);
        else if (language == 0)
            phrase = Pick(kFrenchPhrases, r);
        else
            phrase = Pick(kGermanPhrases, r);
        // Japanese runs on without blanks between its phrases.
        if (k > 0 && !japanese)
            m_next += ' ';
        m_next += phrase;
    }
    m_next += '\n';
    ++m_line;
}

void TextLines::AppendUpTo(std::string* s, size_t size)
{
    // Bytes already in *s count towards the size, so a string that has reached it is left alone.
    // The loop ends because a line holds at least its newline.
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

std::string Windows1252Of(const std::string& utf8)
{
    // The letters of the bytes 0x80 to 0x9F; the undefined bytes' C1 controls are no letters here.
    static const char16_t high[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = (unsigned char)utf8[i];
        // The lead byte tells the length, and 0x7F >> n keeps its payload bits. For é, bytes C3
        // A9: n is 2, C3 & 1F is 3, and 3 << 6 | 29 gives E9. The text has to be well-formed
        // UTF-8, since continuation bytes are masked without a check.
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t u = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            u = (u << 6) | ((unsigned char)utf8[i + k] & 0x3F);
        i += n;
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = char(u);
        } else {
            // U+2026 stands at index 5 and becomes 0x85. The zero entries match nothing, as a u of
            // 0 took the branch above; a letter not found stays '?'.
            for (int k = 0; k < 32; ++k)
                if (high[k] == u)
                    byte = char(0x80 + k);
        }
        bytes += byte;
    }
    return bytes;
}

}  // namespace zvtest
