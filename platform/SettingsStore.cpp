#include "platform/SettingsStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

// One value of a snapshot: its name and data as ranges of the snapshot's text.
struct Entry {
    size_t key;          // index into Snapshot::keys
    size_t order;        // position in the file: of equal names the last one counts
    size_t name, nameLength;
    size_t data, dataLength;
    DWORD type;
};

struct Key {
    SettingsRoot root;
    std::string folded;   // the normalised path, ASCII lower case, with a trailing "\"
};

// One settings file as read, with what tells whether the file has changed since. Values live
// in one text block and a sorted index: memory stays close to the file's size, and a look-up
// costs a binary search however large the file is. Immutable once published, except for the
// file-state fields, which are read and written under g_mutex only.
struct Snapshot {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    timespec readAt{};    // the clock when the read began
    uint64_t hash = 0;    // of the file's bytes
    std::vector<Key> keys;          // sorted by root and folded path
    std::vector<Entry> entries;     // sorted by key, folded name and order; one per name
    std::string text;
    std::vector<CString> refused;   // messages about values not taken
};

std::mutex g_mutex;
std::map<std::string, std::shared_ptr<Snapshot>> g_snapshots;

CString HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home ? CString(home) : CString("/tmp");
}

CString XdgFolder(const char* variable, const char* fallback)
{
    const char* v = std::getenv(variable);
    if (v && *v)
        return Utf8ToAnsi(v);
    return JoinPath(HomeFolder(), fallback);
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

int CompareFolded(const char* a, size_t aLength, const char* b, size_t bLength)
{
    const size_t n = std::min(aLength, bLength);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = (unsigned char)FoldCase(a[i]), y = (unsigned char)FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return aLength == bLength ? 0 : aLength < bLength ? -1 : 1;
}

// A hash of the file's bytes, eight at a time: tells a rewritten file from the one read.
uint64_t HashBytes(const std::string& bytes)
{
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes.size();
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 29;
    }
    for (; i < bytes.size(); ++i)
        h = (h ^ (unsigned char)bytes[i]) * 0x100000001B3ULL;
    return h ^ (h >> 32);
}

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

bool ParseHexBytes(std::string_view text, std::vector<BYTE>* out)
{
    int digits = 0;
    unsigned value = 0;
    auto hexValue = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\r') {
            if (digits > 0)
                out->push_back(BYTE(value));
            digits = 0;
            value = 0;
            continue;
        }
        if (!std::isxdigit((unsigned char)c) || ++digits > 2)
            return false;
        value = value * 16 + unsigned(hexValue(c));
    }
    if (digits > 0)
        out->push_back(BYTE(value));
    return true;
}

// A value line, parsed.
struct ParsedValue {
    std::string name;         // as in the file (UTF-8)
    DWORD type = REG_NONE;
    std::vector<BYTE> data;   // strings: 8-bit with a terminating NUL
    size_t valueChars = 0;    // length of the text after "="
    bool tooLong = false;     // refused for its length: data is empty
};

// Parses one "name"=data line; false for lines that are not values.
bool ParseValue(std::string_view line, ParsedValue* value)
{
    size_t i = 0;
    if (!ReadQuoted(line, i, &value->name, kMaxNameChars))
        return false;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '=')
        return false;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::string_view rest = line.substr(i);
    value->valueChars = rest.size();
    if (rest.size() > kMaxValueChars) {
        value->tooLong = true;
        return true;
    }
    auto setString = [value](const std::string& s, DWORD type) {
        CString ansi = Utf8ToAnsi(s);
        value->type = type;
        value->data.assign(ansi.c_str(), ansi.c_str() + ansi.GetLength() + 1);
    };
    if (!rest.empty() && rest[0] == '"') {
        size_t k = 0;
        std::string s;
        if (!ReadQuoted(rest, k, &s))
            return false;
        setString(s, REG_SZ);
        return true;
    }
    if (rest.substr(0, 7) == "expand:") {
        size_t k = 7;
        std::string s;
        if (!ReadQuoted(rest, k, &s))
            return false;
        setString(s, REG_EXPAND_SZ);
        return true;
    }
    if (rest.substr(0, 6) == "dword:") {
        std::string hex(rest.substr(6));
        while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' '))
            hex.pop_back();
        if (hex.empty() || hex.size() > 8)
            return false;
        char* end = nullptr;
        unsigned long v = std::strtoul(hex.c_str(), &end, 16);
        if (*end)
            return false;
        DWORD d = DWORD(v);
        value->type = REG_DWORD;
        value->data.assign(reinterpret_cast<BYTE*>(&d), reinterpret_cast<BYTE*>(&d) + 4);
        return true;
    }
    if (rest.substr(0, 4) == "hex:") {
        value->type = REG_BINARY;
        return ParseHexBytes(rest.substr(4), &value->data);
    }
    return false;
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

// The file's lines, one at a time, each without its line end and trailing blanks.
class LineReader {
public:
    explicit LineReader(const std::string& text) : m_text(text) {}
    bool Next(std::string_view* line)
    {
        if (m_position >= m_text.size())
            return false;
        const char* start = m_text.data() + m_position;
        const void* end = std::memchr(start, '\n', m_text.size() - m_position);
        const size_t length = end ? size_t(static_cast<const char*>(end) - start) : m_text.size() - m_position;
        *line = TrimRight(std::string_view(start, length));
        m_position += length + 1;
        return true;
    }

private:
    const std::string& m_text;
    size_t m_position = 0;
};

// Builds a snapshot from the file's bytes. Linear in the file's size: each line is looked at
// once, and a long hex value wrapped over lines is joined once.
void Parse(const std::string& bytes, const CString& path, Snapshot* snap)
{
    std::map<std::pair<SettingsRoot, std::string>, size_t> keyIndex;
    std::vector<std::pair<SettingsRoot, CString>> keyNames;   // as written, for messages
    std::vector<Entry> entries;
    LineReader lines(bytes);
    std::string_view line;
    std::string joined;
    long current = -1;
    size_t order = 0;
    while (lines.Next(&line)) {
        // A long hex value goes on over lines that end in "\", as registry exports wrap it.
        const std::string_view lead = TrimLeft(line);
        if (!lead.empty() && lead[0] == '"' && lead.back() == '\\') {
            joined.assign(lead.data(), lead.size() - 1);
            std::string_view next;
            bool more = true;
            while (more && lines.Next(&next)) {
                next = TrimLeft(next);
                more = !next.empty() && next.back() == '\\';
                joined.append(next.data(), next.size() - (more ? 1 : 0));
            }
            line = joined;
        } else {
            line = lead;
        }
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            current = -1;
            if (line.back() != ']')
                continue;
            CString full = Utf8ToAnsi(std::string(line.substr(1, line.size() - 2)));
            int slash = full.Find('\\');
            CString rootName = slash < 0 ? full : full.Left(slash);
            SettingsRoot root;
            if (!ParseRoot(rootName, &root))
                continue;
            const CString keyPath = slash < 0 ? CString() : full.Mid(slash + 1);
            auto made = keyIndex.emplace(std::make_pair(root, FoldedKey(keyPath)), keyIndex.size());
            if (made.second)
                keyNames.emplace_back(root, NormaliseKey(keyPath));
            current = long(made.first->second);
            continue;
        }
        ParsedValue v;
        if (current < 0 || !ParseValue(line, &v))
            continue;
        const CString name = Utf8ToAnsi(v.name);
        if (v.tooLong) {
            const auto& key = keyNames[size_t(current)];
            snap->refused.push_back(FormatString(
                "The setting \"%s\" under [%s\\%s] in %s is %zu characters long: the player reads settings of "
                "up to %zu characters (its longest are file paths and note scripts), so this one keeps its default.",
                name.Left(200).c_str(), RootName(key.first), key.second.c_str(), path.c_str(), v.valueChars,
                kMaxValueChars));
            continue;
        }
        Entry e;
        e.key = size_t(current);
        e.order = order++;
        e.name = snap->text.size();
        e.nameLength = size_t(name.GetLength());
        snap->text.append(name.c_str(), e.nameLength);
        e.data = snap->text.size();
        e.dataLength = v.data.size();
        snap->text.append(reinterpret_cast<const char*>(v.data.data()), v.data.size());
        e.type = v.type;
        entries.push_back(e);
    }

    // The keys in index order; entries renumbered to match.
    std::vector<size_t> renumber(keyIndex.size());
    snap->keys.reserve(keyIndex.size());
    for (const auto& k : keyIndex) {
        renumber[k.second] = snap->keys.size();
        snap->keys.push_back(Key{k.first.first, k.first.second});
    }
    const std::string& text = snap->text;
    for (Entry& e : entries)
        e.key = renumber[e.key];
    std::sort(entries.begin(), entries.end(), [&text](const Entry& a, const Entry& b) {
        if (a.key != b.key)
            return a.key < b.key;
        const int c = CompareFolded(text.data() + a.name, a.nameLength, text.data() + b.name, b.nameLength);
        return c != 0 ? c < 0 : a.order < b.order;
    });
    // Of one name in one key the last line counts, as a registry import overwrites.
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool last = i + 1 == entries.size() || entries[i + 1].key != entries[i].key ||
                          CompareFolded(text.data() + entries[i].name, entries[i].nameLength,
                                        text.data() + entries[i + 1].name, entries[i + 1].nameLength) != 0;
        if (last)
            snap->entries.push_back(entries[i]);
    }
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

// Reads and parses the file; a missing file gives an empty snapshot.
std::shared_ptr<Snapshot> ReadSnapshot(const CString& path)
{
    auto snap = std::make_shared<Snapshot>();
    snap->readAt = Now();
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        return snap;
    }
    snap->exists = true;
    snap->device = st.st_dev;
    snap->inode = st.st_ino;
    snap->size = st.st_size;
    snap->modified = st.st_mtim;
    snap->changed = st.st_ctim;
    if (st.st_size > kMaxFileBytes) {
        close(fd);
        snap->refused.push_back(FormatString("The settings file %s is %lld bytes long: files over %lld bytes are "
                                             "not read, so every setting it holds keeps its default.",
                                             path.c_str(), (long long)st.st_size, kMaxFileBytes));
        return snap;
    }
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    bytes.resize(got);
    snap->hash = HashBytes(bytes);
    Parse(bytes, path, snap.get());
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
// have); messages about values the new snapshot refuses are added to *messages.
std::shared_ptr<const Snapshot> CurrentSnapshot(const CString& path, std::vector<CString>* messages)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Snapshot>& slot = g_snapshots[path.c_str()];
    struct stat st {};
    const bool exists = stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (slot && slot->exists == exists &&
        (!exists || (slot->device == st.st_dev && slot->inode == st.st_ino && slot->size == st.st_size &&
                     Nanoseconds(slot->modified) == Nanoseconds(st.st_mtim) &&
                     Nanoseconds(slot->changed) == Nanoseconds(st.st_ctim) && !Racy(*slot))))
        return slot;
    std::shared_ptr<Snapshot> fresh = ReadSnapshot(path);
    if (slot && slot->exists == fresh->exists && slot->size == fresh->size && slot->hash == fresh->hash) {
        // The same bytes: the snapshot stands (and its messages were shown), with the new state.
        slot->device = fresh->device;
        slot->inode = fresh->inode;
        slot->modified = fresh->modified;
        slot->changed = fresh->changed;
        slot->readAt = fresh->readAt;
        return slot;
    }
    messages->insert(messages->end(), fresh->refused.begin(), fresh->refused.end());
    slot = fresh;
    return slot;
}

const char* const kMachineFile = "/etc/zarvotune/settings.reg";

// The user's file, then the machine's: the first that has a value wins. Snapshots of files no
// longer named (another XDG_CONFIG_HOME) are let go.
std::vector<std::shared_ptr<const Snapshot>> LoadAll()
{
    const CString user = SettingsUserFile();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = g_snapshots.begin(); it != g_snapshots.end();)
            it = it->first == user.c_str() || it->first == kMachineFile ? std::next(it) : g_snapshots.erase(it);
    }
    std::vector<CString> messages;
    std::vector<std::shared_ptr<const Snapshot>> all{CurrentSnapshot(user, &messages),
                                                     CurrentSnapshot(kMachineFile, &messages)};
    // Shown outside the lock: a modal box runs the GUI's loop, which may read settings.
    for (const CString& m : messages)
        ShowMessageBox(m, MB_ICONEXCLAMATION, "Settings");
    return all;
}

const Key* FindKey(const Snapshot& snap, SettingsRoot root, const std::string& folded, size_t* index)
{
    auto it = std::lower_bound(snap.keys.begin(), snap.keys.end(), std::make_pair(root, std::cref(folded)),
                               [](const Key& k, const std::pair<SettingsRoot, std::reference_wrapper<const std::string>>& w) {
                                   return k.root != w.first ? k.root < w.first : k.folded < w.second.get();
                               });
    if (it == snap.keys.end() || it->root != root || it->folded != folded)
        return nullptr;
    *index = size_t(it - snap.keys.begin());
    return &*it;
}

const char* kInstallKey = "Software\\Pelliqor\\zarvotune_0_9_5";

}  // namespace

CString SettingsUserFile()
{
    return JoinPath(XdgFolder("XDG_CONFIG_HOME", ".config"), "zarvotune/settings.reg");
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
        auto it = std::lower_bound(snap->keys.begin(), snap->keys.end(), std::make_pair(root, std::cref(wanted)),
                                   [](const Key& k, const std::pair<SettingsRoot, std::reference_wrapper<const std::string>>& w) {
                                       return k.root != w.first ? k.root < w.first : k.folded < w.second.get();
                                   });
        if (it != snap->keys.end() && it->root == root && it->folded.compare(0, wanted.size(), wanted) == 0)
            return true;
    }
    return false;
}

bool SettingsQueryValue(SettingsRoot root, const CString& keyPath, const CString& name,
                        DWORD* type, std::vector<BYTE>* data)
{
    const std::string folded = FoldedKey(keyPath);
    for (const auto& snap : LoadAll()) {
        size_t key = 0;
        if (!FindKey(*snap, root, folded, &key))
            continue;
        const std::string& text = snap->text;
        auto it = std::lower_bound(snap->entries.begin(), snap->entries.end(), key, [&](const Entry& e, size_t k) {
            if (e.key != k)
                return e.key < k;
            return CompareFolded(text.data() + e.name, e.nameLength, name.c_str(), size_t(name.GetLength())) < 0;
        });
        if (it != snap->entries.end() && it->key == key &&
            CompareFolded(text.data() + it->name, it->nameLength, name.c_str(), size_t(name.GetLength())) == 0) {
            *type = it->type;
            data->assign(text.data() + it->data, text.data() + it->data + it->dataLength);
            return true;
        }
    }
    if (root == HKEY_LOCAL_MACHINE && NormaliseKey(keyPath).CompareNoCase(kInstallKey) == 0 &&
        name.CompareNoCase("Install Folder") == 0) {
        CString folder = JoinPath(XdgFolder("XDG_DATA_HOME", ".local/share"), "zarvotune");
        MakeFolderPath(folder);
        *type = REG_SZ;
        data->assign(folder.c_str(), folder.c_str() + folder.GetLength() + 1);
        return true;
    }
    return false;
}

bool SettingsCreateKey(SettingsRoot root, const CString& keyPath)
{
    if (SettingsKeyExists(root, keyPath))
        return true;
    CString file = SettingsUserFile();
    CString folder = file.Left(file.ReverseFind('/'));
    MakeFolderPath(folder);
    FILE* f = std::fopen(file, "ab");
    if (!f)
        return false;
    std::string header = AnsiToUtf8(CString("[") + RootName(root) + "\\" + NormaliseKey(keyPath) + "]");
    bool ok = std::fprintf(f, "\n%s\n", header.c_str()) > 0;
    return std::fclose(f) == 0 && ok;
}
