/*
 * Turns trigger traffic and chosen modes into text that can be read back as strings. A trigger
 * typically updates the kept text or mode and then sends, and R2L_GetString answers from what was
 * kept, so readers see the state left by the last event rather than a fresh evaluation. CInstDebug
 * also registers itself with the engine for as long as it lives, and CInstCrash writes a line to
 * stderr.
 */
#include "components/data/debug/DebugComponents.h"

#include <cstdio>

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"

// ===== "Debug String" =====

void CInstDebugString::L2R_TriggerId(int, short i)
{
    if (i != 1)
        return;
    CConnIn* in = GetInput(0);
    // The dump is a snapshot: later link changes don't show until the next trigger, and a missing
    // input replaces the old dump with empty text.
    m_dump = in ? in->DumpSourceTaps() : CString();
    SendFromOutput(this, 0, NewCallId());
}

CString CInstDebugString::R2L_GetString(int, short, CInstCustom*)
{
    return m_dump;
}

// ===== "Message Log" =====

void CInstMessageLog::R2L_Invalidate(int callId, short i)
{
    if (i != 0)
        return;
    // Call id 7 adds "R2L_Invalidate(7,0)". Output 0 stays silent, as output 1 is the one that
    // answers the log.
    m_log += FormatString("R2L_Invalidate(%d,%d)\r\n", callId, 0);
    SendFromOutput(this, 1, callId);
}

void CInstMessageLog::L2R_TriggerId(int callId, short i)
{
    if (i == 0) {
        // The line goes in before the sends, so a reader woken by them already finds it.
        m_log += FormatString("L2R_Trigger(%d,%d)\r\n", callId, 0);
        SendFromOutput(this, 0, callId);
        SendFromOutput(this, 1, callId);
    } else if (i == 1) {
        m_log = CString();
        SendFromOutput(this, 1, callId);
    }
}

CString CInstMessageLog::R2L_GetString(int, short i, CInstCustom*)
{
    return i == 1 ? m_log : CString();
}

// ===== "Debug" =====

CInstDebug::CInstDebug(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_pSynth(engine)
{
    if (m_pSynth)
        m_pSynth->AddDebugComponent(this);
}

CInstDebug::~CInstDebug()
{
    // The engine is told to drop this component before its memory goes, so the engine must still
    // exist here.
    if (m_pSynth)
        m_pSynth->RemoveDebugComponent(this);
}

void CInstDebug::L2R_TriggerId(int, short i)
{
    if (i == 0) {
        m_text = CString();
        SendFromOutput(this, 0, NewCallId());
        SendFromOutput(this, 1, NewCallId());
    } else if (i == 1) {
        m_mode = InputInt(this, 1, NewCallId());
        if (m_mode == 0)
            m_modeName = "None";
        else if (m_mode == 1)
            m_modeName = "Compile";
        SendFromOutput(this, 1, NewCallId());
    }
}

CString CInstDebug::R2L_GetString(int, short i, CInstCustom*)
{
    if (i == 0)
        return m_text;
    return i == 1 ? m_modeName : CString();
}

// ===== "Log Data" =====

void CInstLogData::L2R_TriggerId(int, short)
{
    m_text = CString();
    SendFromOutput(this, 0, NewCallId());
}

// ===== "Crash" =====

namespace {

// Ordered by mode number less one: mode 1 takes the first entry.
const char* const kCrashModes[] = {
    "Illegal Write",
    "Illegal Read",
    "Illegal read in C run time",
    "Illegal code read - jump to address zero",
    "Divide by zero",
};

}  // namespace

CString CInstCrash::FaultLine(int mode, const CString& modeText)
{
    // Modes 2 and 5 give an empty string, so nothing is written for them; mode 3 gives "Crash:
    // Illegal read in C run time".
    return mode == 1 || mode == 3 || mode == 4 ? "Crash: " + modeText + "\n" : CString();
}

void CInstCrash::L2R_TriggerId(int, short i)
{
    if (i == 0) {
        m_mode = InputInt(this, 0, NewCallId());
        // A mode outside 1 to 5 keeps the earlier text, but FaultLine goes by the number, so that
        // text is not written to stderr.
        if (m_mode >= 1 && m_mode <= 5)
            m_modeText = kCrashModes[m_mode - 1];
        SendFromOutput(this, 0, NewCallId());
    } else if (i == 1) {
        // The faults themselves are not carried out: a design that asks for one must not be
        // able to take the player down with it. The request is written where a developer
        // looks.
        const CString line = FaultLine(m_mode, m_modeText);
        if (!line.IsEmpty()) {
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
        }
    }
}

CString CInstCrash::R2L_GetString(int, short, CInstCustom*)
{
    return m_modeText;
}
