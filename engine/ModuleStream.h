// A module stream: the container a document stream travels in. Stored, it is a zip archive
// with one deflated entry "schematic.pqm" holding the document stream, optionally scrambled
// byte by byte with the stream key; a document stream that does not fit a zip archive of
// its own size is stored plain. CModuleStream hides the container: the caller reads or
// writes the document through an ordinary CArchive on a memory file, which is unpacked
// whole when loading starts and packed whole when storing is closed.
//
// Loading:  if (CModuleStream::IsZip(file, true)) { CModuleStream s(file, true, true);
//           ... s.GetArchive() >> ...; s.Close(); }  else read a plain CArchive on file.
// Storing:  CModuleStream s(&memFile, false, true); s.GetArchive() << ...; s.Close();
//
// GUI thread (start-up, document load, export); the zip work holds no lock.
#pragma once

#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Types.h"

class CModuleStream {
public:
    // loading: file is the source, positioned at its start; its bytes are unscrambled (when
    // scrambled) and unzipped at once. A source that is not a zip archive is taken as a plain
    // stream, as the application reads it. storing: file is the target, written by Close.
    // The file is not owned and must outlive the stream. Callers pass scrambled = true.
    CModuleStream(CFile* file, bool bLoading, bool bScrambled);
    CModuleStream(const CModuleStream&) = delete;
    CModuleStream& operator=(const CModuleStream&) = delete;

    // Whether the file holds a (scrambled) zip archive, judged by its first two bytes; false
    // for a null file and for a file shorter than two bytes. Leaves the file at its start.
    static bool IsZip(CFile* file, bool bScrambled);

    // The archive the document is read from or written to: load mode when loading.
    CArchive& GetArchive() { return m_archive; }

    // Storing: packs the document stream into the target (zip, then scramble; the plain
    // stream when the zip would be larger than it), leaving the target's position at its end;
    // a target file error throws CFileException. Both modes then release the memory file.
    // Call once, after the last read or write; later calls do nothing.
    void Close();

    // The byte scrambling of stored module streams: byte i is rotated left (Scramble) or
    // right (Unscramble) within its 8 bits by key byte i mod 4.
    static void Scramble(BYTE* data, size_t size);
    static void Unscramble(BYTE* data, size_t size);

private:
    void Unpack();
    void Pack();

    bool m_bLoading;
    bool m_bScrambled;
    CMemFile m_memFile;  // the document stream in plain form
    CFile* m_pFile;      // loading: the source; storing: the target (not owned)
    CArchive m_archive;  // on m_memFile
    bool m_bClosed;
};
