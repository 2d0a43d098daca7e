// CPresetWriter: the text writer that "Preset Save" hands to L2R_SavePresets. Sections and
// members write their lines through it, one program (GetSaveProgram) of every member reached,
// indented two spaces per level of depth; the file has no header and no version line.
//
// Threads: GUI thread only.
#pragma once

#include "platform/File.h"
#include "platform/String.h"

class CPresetWriter {
public:
    CPresetWriter() = default;
    virtual ~CPresetWriter() = default;
    CPresetWriter(const CPresetWriter&) = delete;
    CPresetWriter& operator=(const CPresetWriter&) = delete;

    void IncreaseDepth() { ++m_depth; }
    void DecreaseDepth() { --m_depth; }
    // The text prefixed with two spaces per level of depth, its bytes written as they are
    // (no terminator, no conversion). Nothing outside a save. A write that fails (disk full)
    // throws CFileException; the save reports it.
    void WriteLine(const CString& text);

    int GetDepth() const { return m_depth; }
    // The program whose values are written.
    int GetSaveProgram() const { return m_saveProgram; }

protected:
    CFile* m_pFile = nullptr;  // the open file during a save, else null (not owned)
    int m_depth = 0;
    int m_saveProgram = 0;
};
