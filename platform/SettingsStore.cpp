#include "platform/SettingsStore.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/FileSystem.h"

namespace {

struct Value {
    CString name;
    DWORD type;
    std::vector<BYTE> data;
};

struct Key {
    SettingsRoot root;
    CString path;
    std::vector<Value> values;
};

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

// Reads a quoted string with \\ and \" escapes starting at text[i] == '"'; i ends after it.
bool ReadQuoted(const std::string& text, size_t& i, std::string* out)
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
        *out += c;
    }
    return false;
}

bool ParseHexBytes(const std::string& text, std::vector<BYTE>* out)
{
    std::string digits;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\r') {
            if (!digits.empty()) {
                if (digits.size() > 2)
                    return false;
                out->push_back(BYTE(std::strtoul(digits.c_str(), nullptr, 16)));
                digits.clear();
            }
            continue;
        }
        if (!std::isxdigit((unsigned char)c))
            return false;
        digits += c;
    }
    if (!digits.empty()) {
        if (digits.size() > 2)
            return false;
        out->push_back(BYTE(std::strtoul(digits.c_str(), nullptr, 16)));
    }
    return true;
}

// Parses one "name"=data line; false for lines that are not values.
bool ParseValue(const std::string& line, Value* value)
{
    size_t i = 0;
    std::string name;
    if (!ReadQuoted(line, i, &name))
        return false;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '=')
        return false;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    std::string rest = line.substr(i);
    value->name = Utf8ToAnsi(name);
    value->data.clear();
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
    if (rest.compare(0, 7, "expand:") == 0) {
        size_t k = 7;
        std::string s;
        if (!ReadQuoted(rest, k, &s))
            return false;
        setString(s, REG_EXPAND_SZ);
        return true;
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        std::string hex = rest.substr(6);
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
    if (rest.compare(0, 4, "hex:") == 0) {
        value->type = REG_BINARY;
        return ParseHexBytes(rest.substr(4), &value->data);
    }
    return false;
}

void ReadFile(const CString& path, std::vector<Key>* keys)
{
    std::ifstream in(NativePath(path).c_str(), std::ios::binary);
    if (!in)
        return;
    std::string line;
    Key* current = nullptr;
    auto trimRight = [](std::string& s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
            s.pop_back();
    };
    while (std::getline(in, line)) {
        trimRight(line);
        // A long hex value goes on over lines that end in "\", as registry exports wrap it.
        const size_t lead = line.find_first_not_of(" \t");
        const bool isValue = lead != std::string::npos && line[lead] == '"';
        std::string next;
        while (isValue && line.back() == '\\' && std::getline(in, next)) {
            line.pop_back();
            trimRight(next);
            size_t first = next.find_first_not_of(" \t");
            if (first != std::string::npos)
                line += next.substr(first);
        }
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';' || line[start] == '#') {
            continue;
        }
        line.erase(0, start);
        if (line[0] == '[') {
            current = nullptr;
            if (line.back() != ']')
                continue;
            CString full = Utf8ToAnsi(line.substr(1, line.size() - 2));
            int slash = full.Find('\\');
            CString rootName = slash < 0 ? full : full.Left(slash);
            SettingsRoot root;
            if (!ParseRoot(rootName, &root))
                continue;
            keys->push_back(Key{root, NormaliseKey(slash < 0 ? CString() : full.Mid(slash + 1)), {}});
            current = &keys->back();
            continue;
        }
        Value v;
        if (current && ParseValue(line, &v)) {
            for (Value& existing : current->values)
                if (existing.name.CompareNoCase(v.name) == 0) {
                    existing = v;
                    goto next;
                }
            current->values.push_back(v);
        }
    next:;
    }
}

std::vector<Key> LoadAll()
{
    std::vector<Key> keys;
    ReadFile(SettingsUserFile(), &keys);
    ReadFile("/etc/zarvotune/settings.reg", &keys);  // after the user's: the first match wins
    return keys;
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
    std::vector<Key> keys = LoadAll();
    CString wanted = NormaliseKey(keyPath) + "\\";
    for (const Key& k : keys) {
        if (k.root != root)
            continue;
        // A key exists when it or one of its sub-keys is listed.
        CString have = k.path + "\\";
        if (have.GetLength() >= wanted.GetLength() && have.Left(wanted.GetLength()).CompareNoCase(wanted) == 0)
            return true;
    }
    return false;
}

bool SettingsQueryValue(SettingsRoot root, const CString& keyPath, const CString& name,
                        DWORD* type, std::vector<BYTE>* data)
{
    std::vector<Key> keys = LoadAll();
    for (const Key& k : keys) {
        if (k.root != root || k.path.CompareNoCase(NormaliseKey(keyPath)) != 0)
            continue;
        for (const Value& v : k.values)
            if (v.name.CompareNoCase(name) == 0) {
                *type = v.type;
                *data = v.data;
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
