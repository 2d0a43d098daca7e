// Components of the link-protocol tests: a value source that answers every value request
// with what the test sets, and a stream source that takes data cells and logs the code-build
// requests that reach it.
#pragma once

#include <string>
#include <vector>

#include "engine/CompileInstList.h"
#include "model/links/ValueTap.h"
#include "engine/SoundProcess.h"
#include "tests/model/ModelTestSupport.h"

namespace modeltest {

// Answers the value requests of every output with the test's values and counts them.
class CValueSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    float m_float = 0.0f;
    int m_int = 0;
    bool m_bool = false;
    CString m_string;
    std::vector<float>* m_pFloatArray = nullptr;
    CCodeUnit* m_pCode = nullptr;
    int m_requests = 0;          // value requests of any kind that reached the owner
    CInstCustom* m_lastContext = nullptr;

    float R2L_GetFloat(int, short) override { ++m_requests; return m_float; }
    int R2L_GetInt(int, short) override { ++m_requests; return m_int; }
    bool R2L_GetBoolean(int, short) override { ++m_requests; return m_bool; }
    CString R2L_GetString(int, short, CInstCustom* context) override
    {
        ++m_requests;
        m_lastContext = context;
        return m_string;
    }
    std::vector<float>* R2L_GetFloatArray(int, short) override { ++m_requests; return m_pFloatArray; }
    CCodeUnit* R2L_GetCode(int, short) override { ++m_requests; return m_pCode; }
};

// A code-generating source: one 16-byte cell per allocation pass (and per bus element),
// logging what the code build asks of it.
class CStreamSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    int m_offset = 0;
    int m_allocId = -1;
    std::vector<std::string> m_log;

    void R2L_AllocateOffsets(int callId, int* cursor, short) override
    {
        if (callId == m_allocId)
            return;
        m_allocId = callId;
        m_offset = *cursor;
        *cursor += 16;
        m_log.push_back("alloc");
    }
    int R2L_GetOffset(short) override { return m_offset; }
    int R2L_Compile(int callId, BYTE*, int stage, BYTE*, int*, short) override
    {
        m_log.push_back("compile " + std::to_string(callId) + " " + std::to_string(stage));
        return 0;
    }
    void R2L_InitData(int callId, CCompileInstList*, short) override { m_log.push_back("initdata " + std::to_string(callId)); }
    void R2L_InitLane(int callId, CSoundProcess*, int lane, short) override
    {
        m_log.push_back("lane " + std::to_string(callId) + " " + std::to_string(lane));
    }
    int R2L_GetCodeSize(int, int stage, short) override { return stage == 1 ? 10 : 0; }

    // Bus forms: one cell per element name.
    std::vector<std::string> m_busNames;
    std::vector<int> m_busOffsets;
    void R2L_BusAllocateOffsets(CString name, int, int* cursor, short) override
    {
        m_busNames.push_back(name.str());
        m_busOffsets.push_back(*cursor);
        *cursor += 16;
    }
    int R2L_BusGetOffset(CString name, short) override
    {
        for (size_t k = 0; k < m_busNames.size(); ++k) {
            if (m_busNames[k] == name.str())
                return m_busOffsets[k];
        }
        return 0;
    }
    int R2L_BusCompile(CString name, int callId, BYTE*, int stage, BYTE*, int*, short) override
    {
        m_log.push_back("buscompile " + name.str() + " " + std::to_string(callId) + " " + std::to_string(stage));
        return 0;
    }
    void R2L_BusInitLane(CString name, int callId, CSoundProcess*, int lane, short) override
    {
        m_log.push_back("buslane " + name.str() + " " + std::to_string(callId) + " " + std::to_string(lane));
    }
    void R2L_InitSound(CString name, int callId, CCompileInstList*, short) override
    {
        m_log.push_back("initsound " + name.str() + " " + std::to_string(callId));
    }
};

// A sound process that, as the engine's Delete does, has every output it registered remove
// its value-tap cells before the block goes.
class CTapProcess : public CSoundProcess {
public:
    explicit CTapProcess(CSynth* engine, int dataSize = 120000) : CSoundProcess(engine, dataSize) {}
    ~CTapProcess() override
    {
        for (int k = 0; k < m_outputs.GetSize(); ++k)
            static_cast<CConnOut*>(m_outputs[k])->RemoveValueTaps(this);
        m_outputs.RemoveAll();
    }
};

}  // namespace modeltest
