// How "Text Load" reads a text file (platform/String.h, "text files"), written again in Python
// from the rule's words, for the tests that check the reader and "Text Save" against it. Put
// before a test's own script, it defines:
// - form(data): 'marked' for a file that opens with the byte order mark, 'utf-8' for one of
//   UTF-8 throughout that holds a letter beyond ASCII outside the ranges a Windows-1252 text
//   makes by accident (accidental(c): the C1 controls, U+0240..U+02AF, U+0700..U+07FF), else
//   'bytes';
// - letters(data): the file's letters by its form (after the mark, a byte that is no UTF-8 as
//   Python's surrogate escape; as bytes, Windows-1252's five undefined bytes as the C1 letters
//   of their values).
#pragma once

namespace zvtest {

inline constexpr char kPythonTextFileRule[] = R"(
def accidental(c):
    return 0x80 <= ord(c) <= 0x9f or 0x240 <= ord(c) <= 0x2af or 0x700 <= ord(c) <= 0x7ff
def form(data):
    if data.startswith(b'\xef\xbb\xbf'):
        return 'marked'
    try:
        t = data.decode('utf-8')
    except UnicodeDecodeError:
        return 'bytes'
    return 'utf-8' if any(c > '\x7f' and not accidental(c) for c in t) else 'bytes'
def letters(data):
    f = form(data)
    if f == 'marked':
        return data[3:].decode('utf-8', 'surrogateescape')
    if f == 'utf-8':
        return data.decode('utf-8')
    return ''.join(chr(b) if b in b'\x81\x8d\x8f\x90\x9d' else bytes([b]).decode('cp1252') for b in data)
)";

}  // namespace zvtest
