// Paths and files on disk. The design writes paths with "\" separators ("\saw2KtableZV.dat");
// NativePath turns them into "/" paths, so "<folder>" + "\name" reaches <folder>/name.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"

CString NativePath(const CString& path);
// Joins with one "/" between the parts; "\" in either part counts as a separator.
CString JoinPath(const CString& folder, const CString& name);

bool FileExists(const CString& path);       // a file or folder is there
bool IsDirectory(const CString& path);
// Creates the folder and every missing parent; answers whether the folder already existed.
bool MakeFolderPath(const CString& path);
// Copies over an existing target without asking; false on any failure.
bool CopyFileOver(const CString& from, const CString& to);
bool DeleteFileAt(const CString& path);
// The program file itself (/proc/self/exe).
CString GetProgramPath();
// The user's home folder ($HOME, in the program's characters); empty when none is set.
CString HomeFolder();
// A new folder of its own under /tmp ("/tmp/" + prefix + six random characters), which only
// its owner may enter; empty when none could be made. The caller removes it.
CString MakeScratchFolder(const char* prefix);
// Lets everybody run the file (and read it; its owner writes it): mode 0755.
bool MakeExecutable(const CString& path);
// Entries of a folder matching a wildcard pattern ("*.wav"); names only.
bool ListFolder(const CString& folder, const CString& pattern, CStringArray* names);

// ----- files named by the design -----
//
// A design names files in its own character set (Windows-1252) with "\" or "/" separators;
// on disk they are UTF-8 with "/". DiskPath turns the one into the other; names read from the
// disk come back through Utf8ToAnsi ('?' for a character Windows-1252 lacks).
std::string DiskPath(const CString& path);
// The same for a path that is UTF-8 already (a setting read whole, SettingsQueryValueUtf8):
// every character kept, "\" separators turned into "/" as DiskPath turns them.
std::string DiskPathOfUtf8(std::string path);
// The system's words for an error number (errno), as a message gives the reason a file could
// not be opened or written ("No such file or directory", "No space left on device"): in
// English, as the program's own messages are, whatever the user's language.
CString SystemErrorText(int error);

// ----- regular files, opened without waiting -----
//
// A file's contents are read from a regular file only: a folder holds none, and a FIFO or a
// device (a terminal, /dev/zero) would keep its reader waiting, or feed it without end. What is
// at the path is looked at before anything is opened (an open of a FIFO waits for a writer),
// and what opened is looked at again (the path may have changed in between); no open waits.
// Paths are handed to the system as they are (a design's file names go through DiskPath).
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

// Reads a text file line by line as a text-mode reader does: a "\r" just before a line end
// is dropped, and every line, the last one too, is appended to *text followed by "\r\n".
// False (and *text unchanged) when the path is not a regular file that opens (missing, a
// folder, a FIFO, a device, no permission) or holds more than a text can (about 1 GiB).
// The file's bytes are read straight into *text and their line ends added in place: *text
// ends up holding the text and at most a sixteenth of it more as unused room.
bool ReadTextLines(const CString& path, CString* text);

// Whether a name matches a wildcard pattern under the rules of the design's file searches:
// case-insensitive (ASCII letters and those of Windows-1252), "*" any run of characters, "?"
// one character, every other character itself ("[" too); a name without a dot also matches a
// pattern that needs one at its end ("*.*", "name.*").
bool MatchesFilePattern(const CString& name, const CString& pattern);

// The entries of a folder matching the pattern's last part, "<folder>\<pattern>" or
// "<folder>/<pattern>" (a pattern without a folder searches the current folder), in the order
// the file system gives them; folders match too, and "." and ".." when the pattern matches
// them. Names only. False when the folder cannot be read.
bool FindMatchingFiles(const CString& pattern, CStringArray* names);
