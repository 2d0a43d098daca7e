/*
 * Feeds engine timing into a schematic by two routes. CInstTimingInfo stores the sample rate and
 * tempo as plain floats and fires an output when SetTimingValues changes one, while
 * CInstSamplePosition generates code that subtracts a latched start from a position cell. Both
 * join the engine's sample-rate listeners on construction and on reconnect, and leave on
 * disconnect and destruction. For the position component that notice is a cue to find the cell
 * again, since the main sound process that holds it may have changed.
 */
#include "components/stream/timing/InstHostTiming.h"

#include "components/shared/PinAccess.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/Arena.h"

// ----- Timing Info -----

CInstTimingInfo::CInstTimingInfo(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_engine(engine)
{
    if (m_engine) {
        m_sampleRate = float(GetSampleRate());
        m_engine->AddSampleRateListener(this);
    }
}

CInstTimingInfo::~CInstTimingInfo()
{
    if (m_engine)
        m_engine->RemoveSampleRateListener(this);
}

void CInstTimingInfo::L2R_TriggerId(int callId, short i)
{
    if (i == 0)
        m_tempo = InputFloat(this, 0, callId);
}

float CInstTimingInfo::R2L_GetFloat(int callId, short i)
{
    switch (i) {
    case 0: return m_sampleRate;
    case 1: return m_tempo;
    default: return 0.0f;
    }
}

void CInstTimingInfo::SampleRateChanged()
{
    if (m_engine)
        SetTimingValues(float(GetSampleRate()), -1.0f);
}

void CInstTimingInfo::SetTimingValues(float sampleRate, float tempo)
{
    // A value of -1 means "leave this one alone". With 44100 stored, a call with (48000, -1)
    // stores 48000 and fires output 0; the same call again fires nothing. The store comes before
    // the send, so a receiver that reads back through R2L_GetFloat gets the new value.
    if (sampleRate != -1.0f && sampleRate != m_sampleRate) {
        m_sampleRate = sampleRate;
        SendFromOutput(this, 0, NewCallId());
    }
    if (tempo != -1.0f && tempo != m_tempo) {
        m_tempo = tempo;
        SendFromOutput(this, 1, NewCallId());
    }
}

void CInstTimingInfo::Disconnect()
{
    if (m_engine)
        m_engine->RemoveSampleRateListener(this);
    CInstCustom::Disconnect();
}

void CInstTimingInfo::Reconnect()
{
    CInstCustom::Reconnect();
    if (m_engine) {
        m_engine->AddSampleRateListener(this);
        // Catches up with a rate change that happened while the component was off the listener
        // list.
        SampleRateChanged();
    }
}

// ----- Sample Position -----

const float* CInstSamplePosition::ZeroCell()
{
    // One 16-byte arena cell for the process's life; the arena clears it.
    static const float* cell = [] {
        // The static is initialised once, so a failed allocation leaves the null pointer in place
        // for later calls too.
        auto* block = static_cast<float*>(ArenaAllocData(16));
        if (block) {
            for (int k = 0; k < 4; ++k)
                block[k] = 0.0f;
        }
        return block;
    }();
    return cell;
}

CInstSamplePosition::CInstSamplePosition(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                         BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y), m_engine(engine)
{
    // The state gets the zero cell's address first, before the generated code that follows it is
    // built.
    PointAt(ZeroCell());
    if (!m_engine || !m_state.Get())
        return;
    m_engine->AddSamplePosition(this);
    m_engine->AddSampleRateListener(this);
    UpdatePositionCell();
    // The first load goes through two steps: the state field gives the cell's address, then the
    // cell gives the position. The addresses of both state fields are constants in the code, so
    // the fields may change but the state block must stay where it is. Position 1000 with start
    // 400 puts 600 in all four lanes; the last store also pops the x87 stack.
    m_codeText = FormatString("mov eax,%d;mov eax,[eax];fld [eax];mov eax,%d;fld [eax];fsub;", int(m_state.AddressOf(&m_state->cell)),
                              int(m_state.AddressOf(&m_state->start)));
    m_codeText += "fst out0[0];fst out0[1];fst out0[2];fstp out0[3];";
    CompileCode();
}

CInstSamplePosition::~CInstSamplePosition()
{
    if (m_engine) {
        m_engine->RemoveSamplePosition(this);
        m_engine->RemoveSampleRateListener(this);
    }
}

void CInstSamplePosition::PointAt(const float* cell)
{
    if (!m_state.Get())
        return;
    CEngineLockGuard lock;
    m_state->cell = Addr32(cell);
}

const float* CInstSamplePosition::GetPositionCell() const
{
    return m_state.Get() ? static_cast<const float*>(FromAddr32(m_state->cell)) : nullptr;
}

void CInstSamplePosition::UpdatePositionCell()
{
    CSoundProcess* main = m_engine ? m_engine->GetMainSoundProcess() : nullptr;
    BYTE* data = main ? main->GetData() : nullptr;
    PointAt(data ? reinterpret_cast<const float*>(data + CSoundProcess::kSamplePositionOffset) : ZeroCell());
}

void CInstSamplePosition::L2R_TriggerId(int callId, short i)
{
    if (m_engine && m_state.Get()) {
        CEngineLockGuard lock;
        m_state->start = float(m_engine->m_sampleCounter.load());
    }
}

int CInstSamplePosition::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i)
{
    // Every build may follow a change of the main sound process.
    if (m_engine)
        UpdatePositionCell();
    return CInstDynBase2::R2L_Compile(callId, dataBlock, stage, buffer, pos, i);
}

void CInstSamplePosition::SampleRateChanged()
{
    // The device components tell the listeners when they start, stop, connect or disconnect:
    // the main sound process may be another one now.
    if (m_engine)
        UpdatePositionCell();
}

void CInstSamplePosition::Disconnect()
{
    if (m_engine) {
        m_engine->RemoveSamplePosition(this);
        m_engine->RemoveSampleRateListener(this);
        // Once off the listener list the component no longer hears of a change of main process, so
        // the pointer must not stay in that process's data block.
        PointAt(ZeroCell());
    }
    CInstDynBase2::Disconnect();
}

void CInstSamplePosition::Reconnect()
{
    CInstDynBase2::Reconnect();
    if (m_engine) {
        m_engine->AddSamplePosition(this);
        m_engine->AddSampleRateListener(this);
        UpdatePositionCell();
    }
}
