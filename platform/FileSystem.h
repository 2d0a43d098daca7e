// Paths and files on disk. The design writes paths with "\" separators ("\saw2KtableZV.dat");
// NativePath turns them into "/" paths, so "<folder>" + "\name" reaches <folder>/name.
//
// ----- paths between the program and the system -----
//
// The program's texts are 8-bit (Windows-1252, as designs store them); the system names files
// in UTF-8. A path crosses between the two inside the platform function that makes the system
// call, and nowhere else: the functions below, CFile, Bitmap and Image, CSharedLibrary, the
// settings store and the file choosers take the program's paths and hand the system DiskPath
// of them (a command line for the shell, and a database's connect string, cross by the same
// rule with their "\" kept: AnsiOrUtf8ToUtf8); what the system names (the program file, the
// home and XDG folders, the names in a folder, a chooser's answer) reaches the program through
// PathFromDisk. Callers pass paths as the program holds them and never convert one. (The WAV
// File driver reads its files' paths from its settings whole and keeps DiskPath of them, which
// its WAV files open as they are.)
//
// Windows-1252 lacks most of the world's letters (a Japanese desktop downloads into
// ~/ダウンロード), and not every name on disk is UTF-8 (an old archive's Latin-1 "caf\xE9"), so
// a path from the system comes in by the text rule of platform/String.h: each letter Windows-1252
// has becomes its byte, any other letter is kept, and a byte that is no UTF-8 becomes a kept
// byte. DiskPath gives the system's bytes back from it, whatever they were: a path from the
// system reaches the same file again (a kept folder joined with a design's name too), and a
// design's "C:\Música\kick.wav" is /.../Música/kick.wav on disk, as is its "Straß…-„Gruß“.txt"
// the file of those letters, whatever bytes follow one another. "\" is a separator in the
// program's paths, so a name on disk holding one is not reached.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/Collections.h"
#include "platform/String.h"

// A path of the program's as the system takes it: UTF-8 (AnsiOrUtf8ToUtf8) with "/"; a kept
// byte goes out as the bare byte it stands for.
std::string DiskPath(const CString& path);
// A path (or a name) the system gave, as the program holds it (SystemToAnsi): DiskPath gives
// its bytes back.
CString PathFromDisk(const std::string& diskPath);

CString NativePath(const CString& path);
// Joins with one "/" between the parts; "\" in either part counts as a separator.
CString JoinPath(const CString& folder, const CString& name);

bool FileExists(const CString& path);       // a file or folder is there
bool IsDirectory(const CString& path);
// Creates the folder and every missing parent; answers whether the folder already existed.
bool MakeFolderPath(const CString& path);
// Copies a regular file over an existing target (a regular file, or none) without asking;
// false on any failure, and at once for a FIFO, a folder or a device at either path, and for a
// target that is the source itself (the same path, or a symbolic or hard link to it), which is
// left whole.
bool CopyFileOver(const CString& from, const CString& to);
// Renames the file, replacing what the target names; false on failure.
bool MoveFileOver(const CString& from, const CString& to);
bool DeleteFileAt(const CString& path);
// The program file's path (where /proc/self/exe links to), as the program holds paths.
CString GetProgramPath();
// A path that opens the program's own file whatever its path holds ("\", which the program's
// paths take for a separator, or more than a link's read gives) and wherever the file has been
// moved since the program started: /proc/self/exe itself.
CString OwnProgramFile();
// The user's home folder ($HOME); empty when none is set.
CString HomeFolder();
// A new folder of its own under /tmp ("/tmp/" + prefix + six random characters), which only
// its owner may enter; empty when none could be made. The caller removes it.
CString MakeScratchFolder(const char* prefix);
// Lets everybody run the file (and read it; its owner writes it): mode 0755.
bool MakeExecutable(const CString& path);
// Entries of a folder matching a wildcard pattern ("*.so") as MatchesFilePattern matches it,
// "." and ".." left out; names only.
bool ListFolder(const CString& folder, const CString& pattern, CStringArray* names);

// The system's words for an error number (errno), as a message gives the reason a file could
// not be opened or written ("No such file or directory", "No space left on device"): in
// English, as the program's own messages are, whatever the user's language.
CString SystemErrorText(int error);

// ----- regular files, opened without waiting -----
//
// A file is read and written as a file only when it is a regular file (or, for a write that
// creates, nothing is there yet): a folder holds no bytes, and a FIFO or a device (a terminal,
// /dev/zero) would keep its reader or writer waiting, or feed it without end. What is at the
// path is looked at before anything is opened (an open of a FIFO waits for the other end), and
// what opened is looked at again (the path may have changed in between); no open waits.
// These take paths in the system's form (DiskPath).
struct stat;
// Whether the path (through symbolic links) is a regular file; *st gets its status. Otherwise
// *why says what is there instead, in words that follow the path in a message ("is a FIFO (a
// named pipe), not a regular file", "is a folder, not a regular file", "is a loop of symbolic
// links", "cannot be read (Permission denied)"), and is empty when nothing is there: a missing
// file is no fault.
bool LookAtRegularFile(const std::string& diskPath, struct stat* st, CString* why);
// Opens the path for reading when it is a regular file: answers the descriptor (the caller
// closes it), *st the open file's status. Otherwise -1, with *why as LookAtRegularFile says it
// (a regular file that does not open: "cannot be read (REASON)"), and *st the path's status
// when it has one (S_ISREG for a regular file that does not open), zero when not.
int OpenRegularFile(const std::string& diskPath, struct stat* st, CString* why);
// The same with open(2)'s flags (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR, ...). With
// O_CREAT a missing file is made, and a path where none can be made says so ("cannot be
// written (No such file or directory)"); a reason of an open for writing says "cannot be
// written". On failure errno is the system's error number when the system refused the path,
// and 0 when something other than a regular file is there. The descriptor is close-on-exec.
int OpenRegularFile(const std::string& diskPath, int flags, struct stat* st, CString* why);

// The most bytes a text file may hold: every byte may become two ("\n" -> "\r\n") and the text
// gains a final line end, and a text's length is an int. 1 GiB less two bytes.
constexpr size_t kMaxTextFileBytes = (size_t(INT_MAX) - 2) / 2;

// Reads a text file line by line as a text-mode reader does: a "\r" just before a line end
// is dropped, and every line, the last one too, is appended to *text followed by "\r\n". The
// file's letters are read as CFileTextReader decides for the file as a whole (String.h, "text
// files"): UTF-8 after the byte order mark, or where the file is UTF-8 throughout and holds a
// letter beyond ASCII that a Windows-1252 text does not make by accident; else Windows-1252, its
// bytes as they are.
// False (and *text unchanged) when the path is not a regular file that opens (missing, a
// folder, a FIFO, a device, no permission) or holds more than kMaxTextFileBytes, or when the
// text it makes would be longer than a text can be. A file whose size the system gives as
// larger is refused before any of it is read; one that gives no size (those of /proc) is read
// up to that limit.
// The file is read twice, a piece at a time: once to decide its letters and measure the text,
// once to make the text, with its line ends, at its size at once; nothing but the text and a
// piece of the file is held on the way, and *text holds no unused room for it. The second read
// tells whether the bytes it converts have the form the first found, and the text stands only
// where they do and the file's size and times stayed as they were while they were read: it is
// then what those very bytes make, one version of the file, whatever another program writes
// before or during the reads; else the file is read twice again. A file that is still changing
// after four reads (a log being written) is read once more, whole, into memory, in as few reads
// of the system as it takes, and its text made of that copy (of a file rewritten without pause,
// faster than the system copies it out, that copy may still hold bytes of two versions).
bool ReadTextLines(const CString& path, CString* text);
// For tests: while set, ReadTextLines calls the hook on its own thread before each piece it
// reads of a file after its first read of it, with the file's path as the system takes it, the
// number of the read (2 for the second) and the offset of the piece: another program's writes
// there fall between two reads (offset 0: before the read looks at the file's status) or
// inside one. Null: none.
typedef std::function<void(const std::string& diskPath, int read, size_t offset)> TextReadHook;
void SetTextReadHook(TextReadHook hook);
// Writes a text into a file created or emptied, as a text file holds it ("Text Save";
// PutFileText, String.h): its Windows-1252 bytes as they are, or UTF-8 a piece at a time, never
// the whole text converted at once. False when the path is not a regular file that opens for
// writing (or none that can be made there), or when a write fails (a full disk); the file then
// holds what was written before.
bool WriteTextFile(const CString& path, const CString& text);

// Whether a name matches a wildcard pattern under the rules of the design's file searches,
// letter by letter (String.h: a kept sequence or a kept byte is one letter, so "?" matches
// "音" and "*é*" matches only names with an é): case-insensitive for the letters of
// Windows-1252 (ASCII, the accented capitals, Š, Œ, Ž and Ÿ), every other letter matching only
// itself; "*" any run of letters, "?" one letter, every other letter itself ("[" too); a name
// without a dot also matches a pattern that needs one at its end ("*.*", "name.*").
bool MatchesFilePattern(const CString& name, const CString& pattern);

// The entries of a folder matching the pattern's last part, "<folder>\<pattern>" or
// "<folder>/<pattern>" (a pattern without a folder searches the current folder), in the order
// the file system gives them; folders match too, and "." and ".." when the pattern matches
// them. Names only. False when the folder cannot be read.
bool FindMatchingFiles(const CString& pattern, CStringArray* names);
