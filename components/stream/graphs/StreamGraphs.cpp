/*
 * Records stream samples into arena blocks from generated assembler and copies them into
 * CValueArray graphs for readers. The constructors write the code text with the block addresses
 * embedded, so the running code and the C++ methods meet only in that shared block. The Mono to
 * Graph classes fill a ring whose position restarts at ringLength; one copies it out on a trigger,
 * the other on each graph read. Poly to Graph fills a one-shot record that a voice start clears,
 * and its completion is marked on the audio side and delivered later as a trigger on the GUI
 * thread.
 */
#include "components/stream/graphs/StreamGraphs.h"

#include <algorithm>
#include <cstring>

#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "symbols/ConnType.h"

namespace {

void Line(CString& text, const char* statement)
{
    text += statement;
    text += "\r\n";
}

void LineAddr(CString& text, const char* statement, DWORD address)
{
    text += FormatString(statement, int(address));
    text += "\r\n";
}

// How often the GUI thread collects completions that a real-time audio thread could only
// mark, in milliseconds.
constexpr UINT kCompletionPollMs = 25;

}  // namespace

// ----- Mono to Graph, both types -----

CInstMonoToGraphBase::CInstMonoToGraphBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                           BYTE y, int mask, int graphCount)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    // Allocated before the state check, so R2L_GetGraph has a zeroed graph to hand out even when
    // the arena block could not be made.
    m_graph.AllocZeroed(graphCount);
    SGraphRing* s = m_state.Get();
    if (!s)
        return;
    // The 2K class keeps this length for good, so its position runs 0 to 1023 and its mask of 2047
    // never changes it.
    s->ringLength = 1024;
    const DWORD pos = m_state.AddressOf(&s->writePos);
    m_programForms = true;
    CString& t = m_codeText;
    LineAddr(t, "mov eax,%d;", pos);
    Line(t, "mov eax,[eax];");
    // The mask bounds the index before it becomes a byte offset, so a store cannot leave the ring:
    // position 5 stays 5 and the shift by 2 gives byte 20.
    t += FormatString("and eax,%d;\r\n", mask);
    Line(t, "shl eax,2;");
    LineAddr(t, "add eax,%d;", m_state.AddressOf(s->ring));
    Line(t, "fld in0[0];");
    Line(t, "fstp [eax];");
    LineAddr(t, "mov eax,%d;", pos);
    Line(t, "inc [eax];");
    LineAddr(t, "mov eax,%d;", m_state.AddressOf(&s->ringLength));
    // EBX belongs to the surrounding routine; the pop stands after the end label so that both the
    // jump and the fall-through restore it.
    Line(t, "push ebx;");
    Line(t, "mov ebx,[eax];");
    LineAddr(t, "mov eax,%d;", pos);
    Line(t, "mov eax,[eax];");
    // The restart happens on equality alone. A position already beyond ringLength would keep
    // counting up, which is why whoever shortens the ring must also reset the position.
    Line(t, "cmp eax,ebx;");
    t += "jnz end;";
    LineAddr(t, "mov eax,%d;", pos);
    Line(t, "mov [eax],0;");
    t += "end:";
    Line(t, "pop ebx;");
    Line(t, "movaps xmm0,in0;");
    Line(t, "movaps out0,xmm0;");
    CompileCode();
}

// Puts the input back to mono whatever type was announced, since the code records lane 0 alone.
void CInstMonoToGraphBase::L2R_InOutTypeChanged(int, short)
{
    if (GetInputCount() > 0)
        GetInput(0)->R2L_SetInOutType(NewCallId(), CT_MONO);
}

CInstMonoToGraph::CInstMonoToGraph(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMonoToGraphBase(engine, parent, symbol, x, y, kRingSize - 1, 1024)
{
    if (CSynth* top = GetTopLevel())
        top->AddMonoToGraph(this);
}

CInstMonoToGraph::~CInstMonoToGraph()
{
    if (CSynth* top = GetTopLevel())
        top->RemoveMonoToGraph(this);
}

void CInstMonoToGraph::Disconnect()
{
    // Leaves the engine's list before the base class unlinks; Reconnect does the same two steps in
    // reverse. The destructor removes again, so one object can be removed twice.
    if (CSynth* top = GetTopLevel())
        top->RemoveMonoToGraph(this);
    CInstMonoToGraphBase::Disconnect();
}

void CInstMonoToGraph::Reconnect()
{
    CInstMonoToGraphBase::Reconnect();
    if (CSynth* top = GetTopLevel())
        top->AddMonoToGraph(this);
}

void CInstMonoToGraph::NewLength(int callId)
{
    const int asked = GetInputCount() > 1 ? GetInput(1)->GetInt(callId) : 1;
    // An asked length of 0 or -5 becomes 1 and 20000 becomes 16384; without an input 1 the length
    // is 1.
    const int n = std::clamp(asked, 1, kRingSize);
    // The running code never touches the graph, so it is replaced outside the lock; the lock below
    // covers just the two ring fields.
    m_graph.AllocZeroed(n);
    if (SGraphRing* s = m_state.Get()) {
        CEngineLockGuard lock;
        // Reset together with the length: going from 1024 to 100 with the position at 500 would
        // otherwise miss the equality test. The ring's samples are not cleared, so a copy made
        // before n new samples have passed still holds older ones.
        s->writePos = 0;
        s->ringLength = n;
    }
}

void CInstMonoToGraph::L2R_TriggerId(int callId, short i)
{
    if (i == 1) {
        NewLength(callId);
    } else if (i == 2) {
        // The ring in storage order, not from the write position.
        if (const SGraphRing* s = m_state.Get()) {
            // Takes the smallest of ring length, graph size and ring capacity, so the copy stays
            // inside both buffers whichever of them is shorter.
            const int n = std::min({s->ringLength, m_graph.m_nCount, kRingSize});
            if (m_graph.m_pCells && n > 0)
                std::memcpy(m_graph.m_pCells, s->ring, size_t(n) * 4);
        }
        // Sent even when nothing was copied.
        if (GetOutputCount() > 0)
            GetOutput(0)->SendTrigger(callId);
    }
}

void CInstMonoToGraph::Evaluate()
{
    if (GetInputCount() > 0)
        GetInput(0)->R2L_SetInOutType(NewCallId(), CT_MONO);
    // Evaluating therefore also empties the graph and restarts the recording.
    NewLength(NewCallId());
}

CValueArray* CInstMonoToGraph::R2L_GetGraph(int, short)
{
    // The component keeps ownership, and the values are those of the last copy trigger; reading
    // does not refresh them.
    return &m_graph;
}

CInstMonoToGraph2K::CInstMonoToGraph2K(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMonoToGraphBase(engine, parent, symbol, x, y, 2047, 512)
{
}

void CInstMonoToGraph2K::Evaluate()
{
    if (GetTopLevel() && GetInputCount() > 0)
        GetInput(0)->R2L_SetInOutType(NewCallId(), CT_MONO);
}

CValueArray* CInstMonoToGraph2K::R2L_GetGraph(int, short)
{
    // Refreshes on each read, in storage order. With the write position at 200, entries 0 to 199
    // are from the current pass and 200 to 511 from the one before.
    if (const SGraphRing* s = m_state.Get())
        if (m_graph.m_pCells)
            std::memcpy(m_graph.m_pCells, s->ring, size_t(std::min(m_graph.m_nCount, 512)) * 4);
    return &m_graph;
}

// ----- Poly to Graph -----

CInstPolyToGraph::CInstPolyToGraph(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y), m_notice([this] { DeliverCompletion(); })
{
    m_graph.AllocZeroed(kCaptureLength);
    SPolyCapture* s = m_state.Get();
    if (!s || !m_complete.Bind<CInstPolyToGraph, &CInstPolyToGraph::CaptureComplete>(this))
        return;  // the arena is exhausted: no code
    const DWORD pos = m_state.AddressOf(&s->position);
    m_programForms = true;
    CString& t = m_codeText;
    Line(t, "movaps xmm0,in0;");
    Line(t, "movaps out0,xmm0;");
    LineAddr(t, "mov eax,%d;", pos);
    Line(t, "mov eax,[eax];");
    Line(t, "shl eax,4;");
    // The records start the block, so its address plus position times 16 is the frame's record:
    // position 3 gives byte 48, four lanes of four bytes.
    LineAddr(t, "add eax,%d;", m_state.Address());
    for (int lane = 0; lane < 4; ++lane) {
        if (lane > 0)
            Line(t, "add eax,4;");
        t += FormatString("fld in0[%d];\r\nfstp [eax];\r\n", lane);
    }
    LineAddr(t, "mov eax,%d;", pos);
    Line(t, "mov eax,[eax];");
    // Tested before the increment: once the position is 2047 the code jumps to the end, so the
    // completion call below runs once per capture, on the step from 2046 to 2047.
    t += FormatString("cmp eax,%d;\r\n", kCaptureLength - 1);
    t += "jz end;";
    LineAddr(t, "mov eax,%d;", pos);
    Line(t, "inc [eax];");
    Line(t, "mov eax,[eax];");
    t += FormatString("cmp eax,%d;\r\n", kCaptureLength - 1);
    t += "jnz donttrigger;";
    // The completion call: the object in ECX, the routine's registers kept by the thunk.
    t += m_complete.Text();
    t += "\r\n";
    t += "donttrigger:";
    t += "end:";
    CompileCode();
    // Completions marked on a real-time audio thread, which may not post, are collected here.
    m_notice.StartPolling(kCompletionPollMs);
}

CInstPolyToGraph::~CInstPolyToGraph()
{
    // The notice's callback captures this object, so it must stop before the members it uses are
    // destroyed.
    m_notice.Stop();
}

DWORD CInstPolyToGraph::CaptureComplete()
{
    // Posted even on the GUI thread: the trigger never leaves from inside the routine, under
    // the engine lock.
    m_notice.Mark();
    // The wake-up follows the mark because DeliverCompletion sends nothing when it finds no mark.
    m_notice.Wake();
    return 0;
}

bool CInstPolyToGraph::DeliverCompletion()
{
    if (!m_notice.TakeMark())
        return false;
    if (GetOutputCount() > 1)
        GetOutput(1)->SendTrigger(NewCallId());
    return true;
}

void CInstPolyToGraph::Evaluate()
{
    if (GetTopLevel() && GetInputCount() > 0)
        GetInput(0)->R2L_SetInOutType(NewCallId(), CT_POLY);
}

void CInstPolyToGraph::L2R_InOutTypeChanged(int, short)
{
    if (GetInputCount() > 0)
        GetInput(0)->R2L_SetInOutType(NewCallId(), CT_POLY);
}

CValueArray* CInstPolyToGraph::R2L_GetGraph(int, short)
{
    const SPolyCapture* s = m_state.Get();
    // Lane 0 is every fourth float of the record, so the values are picked one by one instead of
    // copied as a block.
    if (s && m_graph.m_pCells)
        for (int k = 0; k < std::min(m_graph.m_nCount, kCaptureLength); ++k)
            m_graph.m_pCells[k] = s->record[k][0];
    return &m_graph;
}

void CInstPolyToGraph::R2L_InitData(int callId, CCompileInstList* record, short i)
{
    // Once m_initDataPass holds this pass's id, a second arrival by another link returns here and
    // the component is not added to the list twice.
    if (callId == m_initDataPass)
        return;
    CInstDynBase2::R2L_InitData(callId, record, i);
    if (record)
        record->Add(this);
}

void CInstPolyToGraph::OnLaneStart(int, CSoundProcess*, int lane)
{
    // Audio or GUI thread, engine lock held: a voice starts; the capture begins again.
    if (SPolyCapture* s = m_state.Get()) {
        // A start on any lane clears all four, even in mid-capture: at position 900 the 900 frames
        // are dropped and the count to completion begins anew. Frames not yet reached read as 0.
        std::memset(s->record, 0, sizeof s->record);
        s->position = 0;
    }
    m_lastLane = lane;
}
