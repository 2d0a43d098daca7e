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
// Entries of a folder matching a wildcard pattern ("*.wav"); names only.
bool ListFolder(const CString& folder, const CString& pattern, CStringArray* names);
