// The Mem splitters: one memory buffer of equal-sized waves (a Wavetable File's, typically)
// into a MemArray of single waves, for Wave Array Read.
//
// | component                 | id  | inputs                                   | outputs        |
// |---------------------------|-----|------------------------------------------|----------------|
// | "Mem to MemArray" (M2MA)  | 362 | 0 Mem, 1 Int size                        | 0 MemArray     |
// | "Mem to MemArray" (Mipmap)| 448 | 0 Mem, 1 Int size, 2 Float maxc, 3 Float | 0 MemArray,    |
// |                           |     |   mmpo, 4 Int stack, 5 Boolean temp      | 1 Int (0)      |
//
// M2MA's parts are views into the input's buffer. Mipmap's parts lie in a level block of its
// own (an arena block, read by generated code): mmpo levels per octave from the waves' base
// frequency at 44100 Hz up to 22050 Hz, each a low-passed copy of all waves (part
// level x W + w is wave w of level level). A rebuild announces the new parts with the trigger
// first and only then releases the old ones (their users are told) and frees the old block.
// Both follow the input buffer as its users (CMemUser). GUI thread only.
#pragma once

#include "components/shared/Mem.h"
#include "model/InstCustom.h"

class CInstMemSplitterBase : public CInstCustom, public CMemUser {
public:
    using CInstCustom::CInstCustom;
    ~CInstMemSplitterBase() override;

    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;
    std::vector<CMem*>* R2L_GetMemArray(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void Disconnect() override;
    void Reconnect() override;
    void MemReleased(CMem* mem) override;

    const CMemArray& GetParts() const { return m_parts; }

protected:
    // Builds the new parts into m_parts (m_previous holds the old ones); follows the input.
    virtual void Rebuild(int callId) = 0;
    // Releases the previous parts (and block).
    virtual void ReleasePrevious();
    // Moves the parts into the previous parts, leaves the input, and reads the new input.
    CMem* TakeInput(int callId);
    void ReleaseParts();

    CMemArray m_parts;
    CMemArray m_previous;
    CMem* m_input = nullptr;

private:
    void RebuildAndAnnounce(int callId);
};

class CInstMemToMemArray2 : public CInstMemSplitterBase {
public:
    using CInstMemSplitterBase::CInstMemSplitterBase;

protected:
    void Rebuild(int callId) override;
};

class CInstMemToMemArray : public CInstMemSplitterBase {
public:
    static constexpr int kMaxSize = 44100;
    using CInstMemSplitterBase::CInstMemSplitterBase;
    ~CInstMemToMemArray() override;

    int R2L_GetInt(int, short) override { return 0; }
    void InputLinksChanged(short i) override;

    const float* GetLevelBlock() const { return m_block; }
    int GetLevelCount() const { return m_levels; }

protected:
    void Rebuild(int callId) override;
    void ReleasePrevious() override;

private:
    float* m_block = nullptr;
    float* m_previousBlock = nullptr;
    int m_levels = 0;
};
