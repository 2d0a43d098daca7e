#include "platform/SettingsStore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

// The longest value text (what follows the "=") read from a file. Nothing the player reads
// needs more: the settings record's texts stop at 254 characters, file paths at 4096 bytes, and
// a note script of this size holds thousands of notes. A longer value is refused with a
// message and keeps its default; the limit also keeps a damaged or hostile file from costing
// memory beyond its size.
const size_t kMaxValueChars = 65536;
// The longest value name (the registry's own limit).
const size_t kMaxNameChars = 16383;
// A settings file larger than this is not read at all (with a message).
const long long kMaxFileBytes = 256LL << 20;

// One value of a snapshot: its name (ASCII case folded) and right after it its data, in the
// snapshot's text. 32 bits suffice: a file read is at most kMaxFileBytes long, a name at most
// kMaxNameChars.
struct Entry {
    uint32_t key;          // index into Snapshot::keys
    uint32_t name;         // offset of the name in the text; the data follows it
    uint32_t dataLength;
    uint16_t nameLength;
    uint8_t type;          // REG_SZ, REG_EXPAND_SZ, REG_BINARY or REG_DWORD
};

struct Key {
    SettingsRoot root;
    std::string folded;   // the normalised path, ASCII lower case, with a trailing "\"
};

// Something of a file that was not taken, as a message says it. A value line that is no
// setting names its key and value: what counts instead (another line, the other file, the
// default) is added once both files are read.
struct Refusal {
    CString text;
    bool namesValue = false;
    SettingsRoot root = 0;
    std::string foldedKey;     // as Key::folded
    std::string foldedName;    // as the entries keep names
    CString name;              // as written
    CString keyName;           // ROOT\path as written
};

// One settings file as read, with what tells whether the file has changed since. Values live
// in one text block and a sorted index: memory stays close to the file's size, and a look-up
// costs a binary search however large the file is. Immutable once published, except for the
// file-state fields, which are read and written under the store's mutex only.
struct Snapshot {
    bool exists = false;  // a regular file is at the path (its state below), read or not
    // Why the file at the path was not read (the refusal that says it names the file): it is
    // no regular file, or it does not open. Empty when it was read, or when nothing is there.
    CString unread;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    timespec readAt{};    // the clock when the read began
    uint64_t hash = 0;    // of the file's bytes
    std::vector<Key> keys;          // sorted by root and folded path
    std::vector<Entry> entries;     // sorted by key and name; one per name
    std::string text;
    std::vector<Refusal> refused;   // what of the file was not taken, in the file's order
};

// The store's state is made once and never destroyed: a thread may still read a setting while
// the program's static objects are destroyed at its exit (a wave table worker asks for the
// install folder), and would walk a map freed under it.
struct StoreState {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Snapshot>> snapshots;
    // Refusals kept while held (HoldRefusedSettings), to be shown together at the release.
    std::mutex refusalsMutex;
    bool refusalsHeld = false;
    std::vector<CString> heldRefusals;
    // What readers refused (ReportRefusedSettingOnce) since a settings file was last read with
    // other bytes. Under refusalsMutex, which is taken after mutex where both are held.
    std::set<std::string> readerRefusalsSaid;
};

// Made at its first use, so that a static object's constructor may read a setting too.
StoreState& State()
{
    static StoreState* state = new StoreState;
    return *state;
}

// This thread's open CSettingsReading scopes and what they gathered.
thread_local int t_readingDepth = 0;
thread_local std::vector<CString> t_reading;

// The folder an XDG variable names, else fallback in the home folder (/tmp without one), as the
// program holds paths the system gives (PathFromDisk).
CString XdgFolder(const char* variable, const char* fallback)
{
    const char* v = std::getenv(variable);
    if (v && *v)
        return PathFromDisk(v);
    const CString home = HomeFolder();
    return JoinPath(home.IsEmpty() ? CString("/tmp") : home, fallback);
}

const char* RootName(SettingsRoot root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return "";
    }
}

bool ParseRoot(const CString& name, SettingsRoot* root)
{
    const SettingsRoot all[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                                HKEY_CURRENT_CONFIG};
    for (SettingsRoot r : all)
        if (name.CompareNoCase(RootName(r)) == 0) {
            *root = r;
            return true;
        }
    if (name.CompareNoCase("HKCU") == 0) { *root = HKEY_CURRENT_USER; return true; }
    if (name.CompareNoCase("HKLM") == 0) { *root = HKEY_LOCAL_MACHINE; return true; }
    return false;
}

CString NormaliseKey(CString path)
{
    path.Replace('/', '\\');
    path.Trim();
    path.Trim('\\');
    return path;
}

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string Folded(const char* s, size_t length)
{
    std::string out(s, length);
    for (char& c : out)
        c = FoldCase(c);
    return out;
}

// A key path as the index keeps it: normalised, folded, with a trailing "\".
std::string FoldedKey(const CString& path)
{
    const CString normal = NormaliseKey(path);
    return Folded(normal.c_str(), size_t(normal.GetLength())) + "\\";
}

// A hash of the file's bytes, eight at a time, fed chunk by chunk (every chunk but the last a
// multiple of eight bytes long): tells a rewritten file from the one read.
class Hasher {
public:
    void Add(const char* bytes, size_t count)
    {
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t w;
            std::memcpy(&w, bytes + i, 8);
            m_hash = (m_hash ^ w) * 0xFF51AFD7ED558CCDULL;
            m_hash ^= m_hash >> 29;
        }
        for (; i < count; ++i)
            m_hash = (m_hash ^ (unsigned char)bytes[i]) * 0x100000001B3ULL;
        m_count += count;
    }
    uint64_t Value() const { return m_hash ^ (m_hash >> 32) ^ m_count; }

private:
    uint64_t m_hash = 0x9E3779B97F4A7C15ULL;
    uint64_t m_count = 0;
};

// Reads a quoted string with \\ and \" escapes starting at text[i] == '"'; i ends after it.
// False when it is not closed, or longer than limit.
bool ReadQuoted(std::string_view text, size_t& i, std::string* out, size_t limit = std::string::npos)
{
    if (i >= text.size() || text[i] != '"')
        return false;
    ++i;
    while (i < text.size()) {
        char c = text[i++];
        if (c == '"')
            return true;
        if (c == '\\' && i < text.size())
            c = text[i++];
        if (out->size() >= limit)
            return false;
        *out += c;
    }
    return false;
}

bool ParseHexBytes(std::string_view text, std::string* out)
{
    int digits = 0;
    unsigned value = 0;
    auto hexValue = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\r') {
            if (digits > 0)
                out->push_back(char(value));
            digits = 0;
            value = 0;
            continue;
        }
        if (!std::isxdigit((unsigned char)c) || ++digits > 2)
            return false;
        value = value * 16 + unsigned(hexValue(c));
    }
    if (digits > 0)
        out->push_back(char(value));
    return true;
}

// A value line, parsed. One object serves every line of a file: its buffers keep their room.
struct ParsedValue {
    std::string name;         // as in the file (UTF-8)
    DWORD type = REG_NONE;
    std::string data;         // strings: 8-bit with a terminating NUL
    size_t valueChars = 0;    // length of the text after "="
    bool tooLong = false;     // refused for its length: data is empty
};

bool IsAscii(const std::string& s)
{
    for (char c : s)
        if ((unsigned char)c >= 0x80)
            return false;
    return true;
}

// A UTF-8 text as the program's 8-bit characters.
void AppendAnsi(const std::string& utf8, std::string* out)
{
    if (IsAscii(utf8)) {
        out->append(utf8);
        return;
    }
    const CString ansi = Utf8ToAnsi(utf8);
    out->append(ansi.c_str(), size_t(ansi.GetLength()));
}

// Why a value line is no setting, in words a message quotes after the line.
const char* const kNameNotClosed = "its name has no closing quote, or is longer than 16383 characters";
const char* const kNoEquals = "no \"=\" follows its name";
const char* const kUnknownForm = "its value is none of \"TEXT\", dword:, hex: and expand:\"TEXT\"";
const char* const kTextNotClosed = "its text has no closing quote";
const char* const kBadDword = "a DWORD is written dword: and 1 to 8 hexadecimal digits";
const char* const kBadHex = "binary data is written hex: and two-digit hexadecimal bytes separated by commas";

// Parses one "name"=data line (of length characters, of which line may hold only the first
// kMaxLineKept). Answers null for a value (value->name set), else why the line is none; a line
// whose name was read keeps it in value->name, an empty name otherwise.
const char* ParseValue(std::string_view line, size_t length, ParsedValue* value)
{
    value->name.clear();
    value->data.clear();
    value->tooLong = false;
    size_t i = 0;
    if (!ReadQuoted(line, i, &value->name, kMaxNameChars)) {
        value->name.clear();
        return kNameNotClosed;
    }
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '=')
        return kNoEquals;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::string_view rest = line.substr(i);
    value->valueChars = length - i;
    if (value->valueChars > kMaxValueChars) {
        value->tooLong = true;
        return nullptr;
    }
    thread_local std::string quoted;
    auto readString = [&](size_t start, DWORD type) -> const char* {
        quoted.clear();
        size_t k = start;
        if (!ReadQuoted(rest, k, &quoted))
            return kTextNotClosed;
        value->type = type;
        // Kept as the file writes it: a query hands it out in 8 bits, or whole (file names).
        value->data += quoted;
        value->data += '\0';
        return nullptr;
    };
    if (!rest.empty() && rest[0] == '"')
        return readString(0, REG_SZ);
    if (rest.substr(0, 7) == "expand:")
        return readString(7, REG_EXPAND_SZ);
    if (rest.substr(0, 6) == "dword:") {
        std::string_view hex = rest.substr(6);
        while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' '))
            hex.remove_suffix(1);
        if (hex.empty() || hex.size() > 8)
            return kBadDword;
        DWORD d = 0;
        for (char c : hex) {
            if (!std::isxdigit((unsigned char)c))
                return kBadDword;
            d = d * 16 + DWORD(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        value->type = REG_DWORD;
        value->data.assign(reinterpret_cast<const char*>(&d), 4);
        return nullptr;
    }
    if (rest.substr(0, 4) == "hex:") {
        value->type = REG_BINARY;
        return ParseHexBytes(rest.substr(4), &value->data) ? nullptr : kBadHex;
    }
    return kUnknownForm;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// The longest part of a line kept: a value line within the limits fits (its name may be
// written with escapes, blanks around "=" aside); of a longer line the kept part names it.
const size_t kMaxLineKept = kMaxValueChars + 2 * kMaxNameChars + 64;

// The file's lines, read in chunks, each without its line end and trailing blanks; a line
// longer than kMaxLineKept keeps its first kMaxLineKept characters, and *length tells its
// full length. Memory stays at a chunk and a kept line whatever the file holds. Every byte
// read goes into the hash.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd), m_chunk(kChunkBytes) {}

    bool Next(std::string_view* line, size_t* length)
    {
        m_line.clear();
        size_t full = 0;
        bool any = false;
        for (;;) {
            if (m_begin == m_end && !Fill())
                break;
            any = true;
            const char* start = m_chunk.data() + m_begin;
            const void* end = std::memchr(start, '\n', m_end - m_begin);
            const size_t n = end ? size_t(static_cast<const char*>(end) - start) : m_end - m_begin;
            if (end && full == 0) {
                // The whole line lies in the chunk: it is handed out in place.
                m_begin += n + 1;
                *line = TrimRight(std::string_view(start, n));
                *length = line->size();
                return true;
            }
            m_line.append(start, std::min(n, kMaxLineKept - std::min(kMaxLineKept, m_line.size())));
            full += n;
            m_begin += n;
            if (end) {
                ++m_begin;
                break;
            }
        }
        if (!any)
            return false;
        *line = TrimRight(m_line);
        *length = full - (m_line.size() - line->size());
        return true;
    }

    uint64_t Hash() const { return m_hasher.Value(); }
    size_t BytesRead() const { return m_bytesRead; }

private:
    static constexpr size_t kChunkBytes = 1 << 16;

    // Reads the next chunk whole (all of it but the file's last): false at the end.
    bool Fill()
    {
        size_t got = 0;
        while (got < m_chunk.size()) {
            const ssize_t n = read(m_fd, m_chunk.data() + got, m_chunk.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        m_hasher.Add(m_chunk.data(), got);
        m_bytesRead += got;
        m_begin = 0;
        m_end = got;
        return got > 0;
    }

    int m_fd;
    std::vector<char> m_chunk;
    size_t m_begin = 0, m_end = 0;
    std::string m_line;   // a line that crosses chunks, as far as it is kept
    Hasher m_hasher;
    size_t m_bytesRead = 0;
};

// The most lines of one file a reading names as no settings; the rest are counted in one
// sentence, so that a file of another kind makes a box a person can read.
const int kMostLinesNamed = 20;

// A line of the file as a message quotes it: its first 80 bytes or so, whole characters.
CString QuotedLine(std::string_view line)
{
    const size_t kShown = 80;
    size_t cut = std::min(line.size(), kShown);
    while (cut < line.size() && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    CString shown = Utf8ToAnsi(std::string(line.substr(0, cut)));
    return cut < line.size() ? shown + "..." : shown;
}

// Whether the line is the first line of a registry export ("Windows Registry Editor Version
// 5.00", "REGEDIT4"), which says what the file is and sets nothing.
bool IsExportHeader(std::string_view line)
{
    auto startsNoCase = [line](std::string_view head) {
        if (line.size() < head.size())
            return false;
        for (size_t i = 0; i < head.size(); ++i)
            if (FoldCase(line[i]) != FoldCase(head[i]))
                return false;
        return true;
    };
    return startsNoCase("Windows Registry Editor Version") || startsNoCase("REGEDIT4");
}

// Builds a snapshot from the file's lines. Linear in the file's size: each line is looked at
// once, and a long hex value wrapped over lines is joined once (as far as it is kept). A line
// that is neither a key, a value, a comment nor the export's first line is no setting: it is
// named in a refusal (at most kMostLinesNamed of them, the rest counted) and skipped.
void Parse(LineReader& lines, const CString& path, Snapshot* snap)
{
    std::map<std::pair<SettingsRoot, std::string>, size_t> keyIndex;
    std::vector<std::pair<SettingsRoot, CString>> keyNames;   // as written, for messages
    std::vector<Entry> entries;
    std::string_view line;
    size_t length = 0;
    std::string joined;
    ParsedValue v;
    long current = -1;
    // Whether the lines up to the next key follow a key line that was refused (and said so).
    bool underRefusedKey = false;
    long lineNumber = 0;   // of the line read last
    int linesNamed = 0, linesNotNamed = 0;
    auto refuseLine = [&](long number, const char* what, std::string_view text, const char* why,
                          const char* consequence) -> Refusal* {
        if (linesNamed == kMostLinesNamed) {
            ++linesNotNamed;
            return nullptr;
        }
        ++linesNamed;
        Refusal r;
        r.text = FormatString("Line %ld of %s %s: %s (%s). %s", number, path.c_str(), what, QuotedLine(text).c_str(),
                              why, consequence);
        snap->refused.push_back(r);
        return &snap->refused.back();
    };
    // (A file that grows while it is read stops at the size limit.)
    while (lines.BytesRead() <= size_t(kMaxFileBytes) && lines.Next(&line, &length)) {
        const long number = ++lineNumber;
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            // A UTF-8 byte order mark, as some editors write one.
            line.remove_prefix(3);
            length -= 3;
        } else if (number == 1 && (line.substr(0, 2) == "\xFF\xFE" || line.substr(0, 2) == "\xFE\xFF")) {
            Refusal r;
            r.text = FormatString("The settings file %s is UTF-16 text, as Windows exports the registry: the player "
                                  "reads settings files in UTF-8 (or ASCII), so every setting it holds keeps its "
                                  "default.",
                                  path.c_str());
            snap->refused.push_back(r);
            return;
        }
        // A long hex value goes on over lines that end in "\", as registry exports wrap it.
        const std::string_view lead = TrimLeft(line);
        length -= line.size() - lead.size();
        if (!lead.empty() && lead[0] == '"' && lead.back() == '\\' && length == lead.size()) {
            joined.assign(lead.data(), lead.size() - 1);
            length = joined.size();
            std::string_view next;
            size_t nextLength = 0;
            bool more = true;
            while (more && lines.Next(&next, &nextLength)) {
                ++lineNumber;
                const std::string_view part = TrimLeft(next);
                nextLength -= next.size() - part.size();
                more = !part.empty() && part.back() == '\\' && nextLength == part.size();
                const size_t used = part.size() - (more ? 1 : 0);
                joined.append(part.data(), std::min(used, kMaxLineKept - std::min(kMaxLineKept, joined.size())));
                length += nextLength - (more ? 1 : 0);
            }
            line = joined;
        } else {
            line = lead;
        }
        if (line.empty() || line[0] == ';' || line[0] == '#' || (number == 1 && IsExportHeader(line)))
            continue;
        if (line[0] == '[') {
            current = -1;
            underRefusedKey = true;
            const char* const kLinesLost = "It is skipped, with the settings under it up to the next key line.";
            if (line.back() != ']') {
                refuseLine(number, "is no key", line, "a key line ends in \"]\"", kLinesLost);
                continue;
            }
            CString full = Utf8ToAnsi(std::string(line.substr(1, line.size() - 2)));
            int slash = full.Find('\\');
            CString rootName = slash < 0 ? full : full.Left(slash);
            SettingsRoot root;
            if (!ParseRoot(rootName, &root)) {
                refuseLine(number, "is no key", line,
                           "a key begins with HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS or "
                           "HKEY_CURRENT_CONFIG",
                           kLinesLost);
                continue;
            }
            underRefusedKey = false;
            const CString keyPath = slash < 0 ? CString() : full.Mid(slash + 1);
            auto made = keyIndex.emplace(std::make_pair(root, FoldedKey(keyPath)), keyIndex.size());
            if (made.second)
                keyNames.emplace_back(root, NormaliseKey(keyPath));
            current = long(made.first->second);
            continue;
        }
        if (line[0] != '"') {
            refuseLine(number, "is no setting", line, "a setting is written \"NAME\"=VALUE under a [KEY] line",
                       "It is skipped.");
            continue;
        }
        if (current < 0) {
            if (!underRefusedKey)
                refuseLine(number, "belongs to no key", line, "it comes before the first [KEY] line",
                           "It is skipped.");
            continue;
        }
        if (const char* why = ParseValue(line, length, &v)) {
            Refusal* r = refuseLine(number, "is no setting", line, why, "It is skipped");
            if (r && !v.name.empty()) {
                const auto& key = keyNames[size_t(current)];
                r->namesValue = true;
                r->root = key.first;
                r->foldedKey = FoldedKey(key.second);
                r->name = Utf8ToAnsi(v.name);
                r->foldedName = Folded(r->name.c_str(), size_t(r->name.GetLength()));
                r->keyName = CString(RootName(key.first)) + "\\" + key.second;
            } else if (r) {
                r->text += ".";
            }
            continue;
        }
        if (v.tooLong) {
            const auto& key = keyNames[size_t(current)];
            Refusal r;
            r.text = FormatString(
                "The setting \"%s\" under [%s\\%s] in %s is %zu characters long: the player reads settings of "
                "up to %zu characters (its longest are file paths and note scripts), so this one keeps its default.",
                LeftLetters(Utf8ToAnsi(v.name), 200).c_str(), RootName(key.first), key.second.c_str(), path.c_str(),
                v.valueChars, kMaxValueChars);
            snap->refused.push_back(r);
            continue;
        }
        Entry e;
        e.key = uint32_t(current);
        e.name = uint32_t(snap->text.size());
        AppendAnsi(v.name, &snap->text);
        for (size_t k = e.name; k < snap->text.size(); ++k)
            snap->text[k] = FoldCase(snap->text[k]);
        e.nameLength = uint16_t(snap->text.size() - e.name);
        e.dataLength = uint32_t(v.data.size());
        snap->text += v.data;
        e.type = uint8_t(v.type);
        entries.push_back(e);
    }
    if (linesNotNamed > 0) {
        Refusal r;
        r.text = FormatString("And %d more line%s of %s %s no setting either, and skipped.", linesNotNamed,
                              linesNotNamed == 1 ? "" : "s", path.c_str(), linesNotNamed == 1 ? "is" : "are");
        snap->refused.push_back(r);
    }

    // The keys in index order; entries renumbered to match.
    std::vector<uint32_t> renumber(keyIndex.size());
    snap->keys.reserve(keyIndex.size());
    for (const auto& k : keyIndex) {
        renumber[k.second] = uint32_t(snap->keys.size());
        snap->keys.push_back(Key{k.first.first, k.first.second});
    }
    for (Entry& e : entries)
        e.key = renumber[e.key];
    const std::string& text = snap->text;
    auto name = [&text](const Entry& e) { return std::string_view(text.data() + e.name, e.nameLength); };
    // Stable: of equal names the file's order stays, and the last line counts, as a registry
    // import overwrites.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : name(a) < name(b);
    });
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool last = i + 1 == entries.size() || entries[i + 1].key != entries[i].key ||
                          name(entries[i + 1]) != name(entries[i]);
        if (last)
            entries[kept++] = entries[i];
    }
    entries.resize(kept);
    entries.shrink_to_fit();
    snap->entries.swap(entries);
    snap->text.shrink_to_fit();
}

timespec Now()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

long long Nanoseconds(const timespec& t)
{
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Reads and parses the file; a missing file gives an empty snapshot. Only a regular file is
// opened (never a FIFO, whose open would wait for a writer that may never come: the player
// would hang before any window); anything else at the path is refused with a message that
// names it, and gives an empty snapshot too.
std::shared_ptr<Snapshot> ReadSnapshot(const CString& path)
{
    auto snap = std::make_shared<Snapshot>();
    snap->readAt = Now();
    struct stat st {};
    const int fd = OpenRegularFile(DiskPath(path), &st, &snap->unread);
    snap->exists = S_ISREG(st.st_mode);
    snap->device = st.st_dev;
    snap->inode = st.st_ino;
    snap->size = st.st_size;
    snap->modified = st.st_mtim;
    snap->changed = st.st_ctim;
    if (fd < 0) {
        if (!snap->unread.IsEmpty()) {
            Refusal r;
            r.text = FormatString("The settings file %s %s, so the player reads no settings from it.", path.c_str(),
                                  snap->unread.c_str());
            snap->refused.push_back(r);
        }
        return snap;
    }
    if (st.st_size > kMaxFileBytes) {
        close(fd);
        Refusal r;
        r.text = FormatString("The settings file %s is %lld bytes long: files over %lld bytes are not read, so every "
                              "setting it holds keeps its default.",
                              path.c_str(), (long long)st.st_size, kMaxFileBytes);
        snap->refused.push_back(r);
        return snap;
    }
    LineReader lines(fd);
    // Room for every name and value at once: they take no more than the file's bytes, and the
    // text is never copied as it grows (pages not written are never touched).
    snap->text.reserve(size_t(st.st_size));
    Parse(lines, path, snap.get());
    snap->hash = lines.Hash();
    close(fd);
    return snap;
}

// Whether the file may have changed since the snapshot without its state showing it: a write
// stamps the file with the clock's coarse time, which lags the real one by up to a tick, and
// some filesystems keep whole seconds only. A file stamped that close to (or after) the read
// is read again, and kept as it was when its bytes are the same.
bool Racy(const Snapshot& snap)
{
    timespec tick{};
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    const bool wholeSeconds = snap.modified.tv_nsec == 0 && snap.changed.tv_nsec == 0;
    const long long margin = wholeSeconds ? 2000000000LL : 2 * Nanoseconds(tick) + 1000000;
    const long long readAt = Nanoseconds(snap.readAt);
    return Nanoseconds(snap.modified) >= readAt - margin || Nanoseconds(snap.changed) >= readAt - margin;
}

// The snapshot of the file as it is now (read again only when the file has changed, or may
// have); *fresh tells whether it was read now, with other bytes than before (its refusals are
// then to be said).
std::shared_ptr<const Snapshot> CurrentSnapshot(const CString& path, bool* fresh)
{
    *fresh = false;
    StoreState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::shared_ptr<Snapshot>& slot = state.snapshots[path.c_str()];
    struct stat st {};
    CString notRegular;
    const bool exists = LookAtRegularFile(DiskPath(path), &st, &notRegular);
    if (slot && slot->exists == exists &&
        (exists ? slot->device == st.st_dev && slot->inode == st.st_ino && slot->size == st.st_size &&
                      Nanoseconds(slot->modified) == Nanoseconds(st.st_mtim) &&
                      Nanoseconds(slot->changed) == Nanoseconds(st.st_ctim) && !Racy(*slot)
                : slot->unread == notRegular))
        return slot;
    std::shared_ptr<Snapshot> read = ReadSnapshot(path);
    if (slot && slot->exists == read->exists && slot->unread == read->unread && slot->size == read->size &&
        slot->hash == read->hash) {
        // The same bytes: the snapshot stands (and its messages were shown), with the new state.
        slot->device = read->device;
        slot->inode = read->inode;
        slot->modified = read->modified;
        slot->changed = read->changed;
        slot->readAt = read->readAt;
        return slot;
    }
    slot = read;
    *fresh = true;
    {
        // A reading of other bytes: what the readers refused of the settings may be said again.
        std::lock_guard<std::mutex> refusals(state.refusalsMutex);
        state.readerRefusalsSaid.clear();
    }
    return slot;
}

// The first key of the snapshot at or after (root, folded path) in the keys' order.
std::vector<Key>::const_iterator LowerBoundKey(const Snapshot& snap, SettingsRoot root, const std::string& folded)
{
    return std::lower_bound(snap.keys.begin(), snap.keys.end(), folded, [root](const Key& k, const std::string& f) {
        return k.root != root ? k.root < root : k.folded < f;
    });
}

// The value of the snapshot under root, the folded key path (with its trailing "\") and the
// folded name, or null.
const Entry* FindEntry(const Snapshot& snap, SettingsRoot root, const std::string& foldedKey,
                       const std::string& foldedName)
{
    auto found = LowerBoundKey(snap, root, foldedKey);
    if (found == snap.keys.end() || found->root != root || found->folded != foldedKey)
        return nullptr;
    const uint32_t key = uint32_t(found - snap.keys.begin());
    const std::string& text = snap.text;
    auto nameOf = [&text](const Entry& e) { return std::string_view(text.data() + e.name, e.nameLength); };
    auto it = std::lower_bound(snap.entries.begin(), snap.entries.end(), key, [&](const Entry& e, uint32_t k) {
        return e.key != k ? e.key < k : nameOf(e) < foldedName;
    });
    return it != snap.entries.end() && it->key == key && nameOf(*it) == foldedName ? &*it : nullptr;
}

const char* const kMachineFile = "/etc/zarvotune/settings.reg";

// The message of a refusal of file k of all (0 the user's, 1 the machine's): a value line that
// is no setting ends with what counts in its place.
CString RefusalText(const Refusal& r, const std::vector<std::shared_ptr<const Snapshot>>& all, size_t k)
{
    if (!r.namesValue)
        return r.text;
    const CString setting = FormatString("\"%s\" under [%s]", r.name.c_str(), r.keyName.c_str());
    if (FindEntry(*all[k], r.root, r.foldedKey, r.foldedName))
        return r.text + ", and another line of the file sets " + setting + ", which counts.";
    if (k == 0 && FindEntry(*all[1], r.root, r.foldedKey, r.foldedName))
        return r.text + ", and " + setting + " comes from " + kMachineFile + ".";
    if (k == 1 && FindEntry(*all[0], r.root, r.foldedKey, r.foldedName))
        return r.text + ", and " + setting + " comes from " + SettingsUserFile() + ", which wins anyway.";
    return r.text + ", and " + setting + " keeps its default.";
}

// The user's file, then the machine's: the first that has a value wins. Snapshots of files no
// longer named (another XDG_CONFIG_HOME) are let go. The refusals of a file read now are said.
std::vector<std::shared_ptr<const Snapshot>> LoadAll()
{
    const CString user = SettingsUserFile();
    {
        StoreState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (auto it = state.snapshots.begin(); it != state.snapshots.end();)
            it = it->first == user.c_str() || it->first == kMachineFile ? std::next(it) : state.snapshots.erase(it);
    }
    bool fresh[2];
    std::vector<std::shared_ptr<const Snapshot>> all{CurrentSnapshot(user, &fresh[0]),
                                                     CurrentSnapshot(kMachineFile, &fresh[1])};
    std::vector<CString> messages;
    for (size_t k = 0; k < all.size(); ++k) {
        if (!fresh[k])
            continue;
        for (const Refusal& r : all[k]->refused)
            messages.push_back(RefusalText(r, all, k));
    }
    // Shown outside the lock: a modal box runs the GUI's loop, which may read settings.
    ReportRefusedSettings(messages);
    return all;
}

const char* kInstallKey = "Software\\Pelliqor\\zarvotune_0_9_5";

}  // namespace

CString SettingsUserFile()
{
    return JoinPath(XdgFolder("XDG_CONFIG_HOME", ".config"), "zarvotune/settings.reg");
}

void UseSettingsFolder(const CString& folder)
{
    const std::string disk = DiskPath(folder);
    setenv("XDG_CONFIG_HOME", disk.c_str(), 1);
    setenv("XDG_DATA_HOME", disk.c_str(), 1);
}

bool SettingsKeyExists(SettingsRoot root, const CString& keyPath)
{
    if (root == HKEY_LOCAL_MACHINE && NormaliseKey(keyPath).CompareNoCase(kInstallKey) == 0)
        return true;
    if (NormaliseKey(keyPath).IsEmpty())
        return true;
    const std::string wanted = FoldedKey(keyPath);
    for (const auto& snap : LoadAll()) {
        // A key exists when it or one of its sub-keys is listed: the first key at or after
        // the wanted path begins with it.
        auto it = LowerBoundKey(*snap, root, wanted);
        if (it != snap->keys.end() && it->root == root && it->folded.compare(0, wanted.size(), wanted) == 0)
            return true;
    }
    return false;
}

namespace {

// A value as the snapshots hold it (a string in UTF-8, as its file writes it), or the install
// folder's default (in 8 bits: *utf8 false).
bool QueryStored(SettingsRoot root, const CString& keyPath, const CString& name, DWORD* type,
                 std::vector<BYTE>* data, CString* file, bool* utf8)
{
    const std::string folded = FoldedKey(keyPath);
    const std::string wanted = Folded(name.c_str(), size_t(name.GetLength()));
    const std::vector<std::shared_ptr<const Snapshot>> all = LoadAll();
    for (size_t k = 0; k < all.size(); ++k) {
        if (const Entry* e = FindEntry(*all[k], root, folded, wanted)) {
            *type = e->type;
            const char* bytes = all[k]->text.data() + e->name + e->nameLength;
            data->assign(bytes, bytes + e->dataLength);
            if (file)
                *file = k == 0 ? SettingsUserFile() : CString(kMachineFile);
            *utf8 = true;
            return true;
        }
    }
    if (root == HKEY_LOCAL_MACHINE && NormaliseKey(keyPath).CompareNoCase(kInstallKey) == 0 &&
        name.CompareNoCase("Install Folder") == 0) {
        CString folder = JoinPath(XdgFolder("XDG_DATA_HOME", ".local/share"), "zarvotune");
        MakeFolderPath(folder);
        *type = REG_SZ;
        data->assign(folder.c_str(), folder.c_str() + folder.GetLength() + 1);
        if (file)
            file->Empty();
        *utf8 = false;
        return true;
    }
    return false;
}

bool IsText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// A string value's bytes (with their NUL) from UTF-8 into 8 bits (fromUtf8) or back (as
// DiskPath does: the one 8-bit value that goes back is the install folder's default, a path
// that may hold the system's own UTF-8); other values as they are.
void ConvertText(DWORD type, std::vector<BYTE>* data, bool fromUtf8)
{
    if (!IsText(type) || data->empty())
        return;
    const std::string text(data->begin(), data->end() - 1);
    if (IsAscii(text))
        return;
    const std::string converted =
        fromUtf8 ? std::string(Utf8ToAnsi(text).c_str()) : AnsiOrUtf8ToUtf8(CString(text.c_str()));
    data->assign(converted.c_str(), converted.c_str() + converted.size() + 1);
}

}  // namespace

bool SettingsQueryValue(SettingsRoot root, const CString& keyPath, const CString& name,
                        DWORD* type, std::vector<BYTE>* data, CString* file)
{
    bool utf8 = false;
    if (!QueryStored(root, keyPath, name, type, data, file, &utf8))
        return false;
    if (utf8)
        ConvertText(*type, data, true);
    return true;
}

bool SettingsQueryValueUtf8(SettingsRoot root, const CString& keyPath, const CString& name,
                            DWORD* type, std::vector<BYTE>* data, CString* file)
{
    bool utf8 = false;
    if (!QueryStored(root, keyPath, name, type, data, file, &utf8))
        return false;
    if (!utf8)
        ConvertText(*type, data, false);
    return true;
}

std::string SettingText(const std::vector<BYTE>& data)
{
    size_t length = 0;
    while (length < data.size() && data[length] != 0)
        length++;
    return std::string(reinterpret_cast<const char*>(data.data()), length);
}

bool SettingsCreateKey(SettingsRoot root, const CString& keyPath)
{
    if (SettingsKeyExists(root, keyPath))
        return true;
    CString file = SettingsUserFile();
    CString folder = file.Left(file.ReverseFind('/'));
    MakeFolderPath(folder);
    // Appended to only when it is a regular file or missing: the open of a FIFO would wait.
    struct stat st {};
    CString why;
    const int fd = OpenRegularFile(DiskPath(file), O_WRONLY | O_CREAT | O_APPEND, &st, &why);
    if (fd < 0)
        return false;
    const std::string text =
        "\n" + AnsiToUtf8(CString("[") + RootName(root) + "\\" + NormaliseKey(keyPath) + "]") + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && ok;
}

void ReportRefusedSettings(const std::vector<CString>& messages)
{
    if (messages.empty())
        return;
    if (t_readingDepth > 0) {
        t_reading.insert(t_reading.end(), messages.begin(), messages.end());
        return;
    }
    {
        StoreState& state = State();
        std::lock_guard<std::mutex> lock(state.refusalsMutex);
        if (state.refusalsHeld) {
            state.heldRefusals.insert(state.heldRefusals.end(), messages.begin(), messages.end());
            return;
        }
    }
    CString text;
    for (const CString& m : messages)
        text += (text.IsEmpty() ? CString() : CString("\n\n")) + m;
    ShowMessageBox(text, MB_ICONEXCLAMATION, "Settings");
}

CSettingsReading::CSettingsReading()
{
    ++t_readingDepth;
}

CSettingsReading::~CSettingsReading()
{
    if (--t_readingDepth > 0)
        return;
    std::vector<CString> gathered;
    gathered.swap(t_reading);
    ReportRefusedSettings(gathered);
}

CString SettingPlace(SettingsRoot root, const CString& keyPath, const CString& name, const CString& file)
{
    return FormatString("The setting \"%s\" under [%s\\%s] in %s", name.c_str(), RootName(root),
                        NormaliseKey(keyPath).c_str(), file.c_str());
}

const char* SettingTypeWords(DWORD type)
{
    switch (type) {
    case REG_SZ: return "a text";
    case REG_EXPAND_SZ: return "a text with references (expand:)";
    case REG_DWORD: return "a DWORD";
    default: return "binary data (hex:)";
    }
}

void ReportRefusedSettingOnce(const CString& message)
{
    {
        StoreState& state = State();
        std::lock_guard<std::mutex> lock(state.refusalsMutex);
        if (!state.readerRefusalsSaid.insert(message.c_str()).second)
            return;
    }
    ReportRefusedSettings({message});
}

void HoldRefusedSettings()
{
    StoreState& state = State();
    std::lock_guard<std::mutex> lock(state.refusalsMutex);
    state.refusalsHeld = true;
}

void ReleaseRefusedSettings()
{
    std::vector<CString> held;
    {
        StoreState& state = State();
        std::lock_guard<std::mutex> lock(state.refusalsMutex);
        if (!state.refusalsHeld)
            return;
        state.refusalsHeld = false;
        held.swap(state.heldRefusals);
    }
    ReportRefusedSettings(held);
}
