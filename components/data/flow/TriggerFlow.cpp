/*
 * Methods that receive a trigger, read their parameters by pulling values through the input
 * connectors, change a little state and send on synchronously from an output. A sender therefore
 * stays on the stack until its chain has finished, and that chain may pull values back from it or
 * trigger it again. For this reason the counters and the loop store a new value before they send
 * it. Loading and Evaluate restore state without firing anything.
 */
#include "components/data/flow/TriggerFlow.h"

#include <algorithm>
#include <climits>

#include "components/shared/PinAccess.h"
#include "engine/Workers.h"
#include "model/links/Link.h"
#include "platform/Archive.h"

// ----- Trigger Thread -----

CInstTriggerThread::~CInstTriggerThread()
{
    // A worker still sending would reach connectors that the base destructor deletes.
    m_workers.WakeAndWaitForWorkers();
}

void CInstTriggerThread::L2R_TriggerId(int, short)
{
    // The worker uses the bare component pointer, which stays valid because the destructor waits
    // for the workers before the connectors go.
    m_workers.Start([this] { TriggerThreadProc(this); });
}

void CInstTriggerThread::TriggerThreadProc(CInstTriggerThread* component)
{
    SendFromOutput(component, 0, component->NewCallId());
}

// ----- Sleep -----

CInstSleep::~CInstSleep()
{
    // A chain asleep in here wakes and leaves without touching this component.
    WorkerGateOf(GetTopLevel())->WakeAndWait(m_sleepers);
}

void CInstSleep::L2R_TriggerId(int callId, short i)
{
    if (i != 0)
        return;
    // Read once, before the wait, so a change of the time during a wait counts only from the next
    // trigger on.
    const int ms = InputInt(this, 1, NewCallId());
    // A negative time would be an endless wait to the system: it waits not at all.
    if (ms > 0) {
        // The local shared pointer keeps the gate alive for as long as this thread is inside it.
        // After a failed sleep no member may be used, since the component may be on its way out.
        std::shared_ptr<CWorkerGate> gate = WorkerGateOf(GetTopLevel());
        if (!gate->Sleep(ms, m_sleepers))
            return;  // the engine closes or this component goes: nothing more fires
    }
    SendFromOutput(this, 0, callId);
}

// ----- BSwitchTrig -----

void CInstBSwitchTrig::L2R_TriggerId(int callId, short i)
{
    if (i != 0 || callId == m_passedCallId)
        return;
    // Stored before the Boolean is read and before sending: a chain that loops back with the same
    // id stops here, and an id refused while the Boolean was false stays refused if it comes again
    // after the Boolean turns true.
    m_passedCallId = callId;
    if (InputBoolean(this, 1, NewCallId()))
        SendFromOutput(this, 0, callId);
}

// ----- Counter -----

void CInstCounter::LoadBinData(CArchive& ar, int version)
{
    if (version >= 75)
        ar >> m_count;
}

void CInstCounter::SaveBinData(CArchive& ar)
{
    ar << m_count;
}

void CInstCounter::L2R_TriggerId(int callId, short i)
{
    if (i == 0) {
        // Formed in 64 bits so that the sum cannot overflow: 2147483647 gives 2147483648 and
        // becomes 0, and a loaded -5 gives -4 and becomes 0 too.
        const long long next = (long long)m_count + 1;
        m_count = next < 0 || next > INT_MAX ? 0 : int(next);
    } else if (i == 1) {
        m_count = 0;
    }
    SendFromOutput(this, 0, callId);
}

// ----- Counter Advanced -----

namespace {
// The values are the pin indexes. InputLinksChanged tests kMaxIn to kStartIn as one range, so
// these four must stay adjacent.
enum : int { kStep = 0, kReset = 1, kMaxIn = 2, kMinIn = 3, kTypeIn = 4, kStartIn = 5 };
enum : int { kCountOut = 0, kReachedMaxOut = 1, kReachedMinOut = 2 };
}  // namespace

void CInstCounterAdvanced::LoadBinData(CArchive& ar, int)
{
    BYTE goingUp = 1;
    ar >> m_count >> goingUp;
    m_goingUp = goingUp != 0;
}

void CInstCounterAdvanced::SaveBinData(CArchive& ar)
{
    ar << m_count << BYTE(m_goingUp ? 1 : 0);
}

int CInstCounterAdvanced::ClampToRange(int value) const
{
    // The order decides when Min lies above Max: with Min 5 and Max 3, a value of 4 is raised to 5
    // and then cut to 3.
    return std::min(std::max(value, m_min), m_max);
}

bool CInstCounterAdvanced::StepUp()
{
    const int previous = m_count;
    // Formed wide: a count loaded at the largest int must not wrap round.
    m_count = int(std::min<long long>((long long)m_count + 1, m_max));
    const bool atMax = m_count == m_max;
    // Fires on arrival only: with Max 3, the step from 2 to 3 fires, while a further step at 3
    // leaves the count there and stays silent. The count is already stored, so the chain reads 3.
    if (atMax && previous != m_max)
        SendFromOutput(this, kReachedMaxOut, NewCallId());
    return atMax;
}

bool CInstCounterAdvanced::StepDown()
{
    const int previous = m_count;
    m_count = int(std::max<long long>((long long)m_count - 1, m_min));
    const bool atMin = m_count == m_min;
    if (atMin && previous != m_min)
        SendFromOutput(this, kReachedMinOut, NewCallId());
    return atMin;
}

void CInstCounterAdvanced::L2R_TriggerId(int callId, short i)
{
    switch (i) {
    case kStep:
        if (m_direction == kUp) {
            StepUp();
        } else if (m_direction == kDown) {
            StepDown();
        } else if (m_direction == kUpDown) {
            if (m_goingUp) {
                // The turn happens on the step that reaches the bound, so no step is spent
                // standing there: with Min 0 and Max 2 the count runs 0, 1, 2, 1, 0, 1.
                if (StepUp())
                    m_goingUp = false;
            } else if (StepDown()) {
                m_goingUp = true;
            }
        }
        // Min wins here, unlike ClampToRange.
        m_count = std::max(std::min(m_count, m_max), m_min);
        SendFromOutput(this, kCountOut, callId);
        break;
    case kReset: {
        const int previous = m_count;
        m_count = m_start;
        if (m_count != previous) {
            // Min is tested first, so when both bounds equal the start value only "Reached Min"
            // fires. A reset that leaves the count unchanged fires neither, but output 0 still
            // sends.
            if (m_start == m_min)
                SendFromOutput(this, kReachedMinOut, NewCallId());
            else if (m_start == m_max)
                SendFromOutput(this, kReachedMaxOut, NewCallId());
        }
        if (m_direction == kUpDown)
            m_goingUp = true;
        SendFromOutput(this, kCountOut, callId);
        break;
    }
    case kMaxIn:
    case kMinIn: {
        if (i == kMaxIn)
            m_max = ReadMax();
        else
            m_min = InputInt(this, kMinIn, NewCallId());
        m_count = ClampToRange(m_count);
        m_start = ClampToRange(m_start);
        SendFromOutput(this, kCountOut, callId);
        break;
    }
    case kTypeIn:
        m_direction = InputInt(this, kTypeIn, NewCallId());
        break;
    case kStartIn:
        m_start = ClampToRange(InputInt(this, kStartIn, NewCallId()));
        break;
    default:
        break;
    }
}

void CInstCounterAdvanced::InputLinksChanged(short i)
{
    // Through the trigger path a changed Max or Min also clamps the count and fires output 0,
    // while Type and Start are only stored.
    if (i >= kMaxIn && i <= kStartIn)
        L2R_TriggerId(NewCallId(), i);
}

int CInstCounterAdvanced::ReadMax()
{
    CConnIn* in = GetInput(kMaxIn);
    return in && in->GetLinkCount() > 0 ? in->GetInt(NewCallId()) : kUnlinkedMax;
}

void CInstCounterAdvanced::Evaluate()
{
    m_max = ReadMax();
    m_min = InputInt(this, kMinIn, NewCallId());
    m_direction = InputInt(this, kTypeIn, NewCallId());
    // Read last, because the clamp needs the new Max and Min.
    m_start = ClampToRange(InputInt(this, kStartIn, NewCallId()));
}

// ----- Int Loop -----

void CInstIntLoop::L2R_TriggerId(int callId, short i)
{
    if (i != 2)
        return;
    if (m_busy) {
        // Came back through the chain: the link that brought this id closes the loop.
        if (CConnIn* start = GetInput(2)) {
            // The call does not tell which link delivered it, so the link is recognised by the
            // last id it carried.
            for (int k = 0; k < start->GetLinkCount(); ++k) {
                CLink* link = start->GetLink(k);
                if (link->GetLastTriggerId() == callId)
                    link->SetFeedback(true);
            }
        }
        return;
    }
    m_busy = true;
    const int n = InputInt(this, 0, NewCallId());
    const int first = InputInt(this, 1, NewCallId());
    // Wide, so First + N cannot overflow: First 2147483646 with N 5 sends two values and ends at
    // the largest int. N of 0 or less makes no pass, yet "Finished" still fires.
    const long long end = (long long)first + n;
    // The values stay ints: a loop that would pass the largest int ends there.
    for (long long value = first, passes = 0; value < end && value <= INT_MAX && passes < kMaxPasses;
         ++value, ++passes) {
        m_value = int(value);
        SendFromOutput(this, 0, NewCallId());
        SendFromOutput(this, 1, NewCallId());
    }
    SendFromOutput(this, 2, NewCallId());
    // Cleared only after "Finished" has been sent, so a chain from "Finished" back to "Start"
    // counts as feedback and does not begin another loop.
    m_busy = false;
}

// ----- Trigger Div -----

void CInstTriggerDiv::L2R_TriggerId(int callId, short i)
{
    if (i == 0) {
        ++m_count;
        // With a divisor of 3 the first two triggers are swallowed and the third passes; with 0 or
        // a negative divisor the first count of 1 is already enough.
        if (m_count >= m_divisor) {
            SendFromOutput(this, 0, callId);
            m_count = 0;
        }
    } else if (i == 1) {
        Evaluate();
    }
}

void CInstTriggerDiv::Evaluate()
{
    m_divisor = InputInt(this, 1, NewCallId());
    m_count = 0;
}

// ----- Bool to True / False Trigger -----

CInstBoolEdgeTrigger::CInstBoolEdgeTrigger(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                           BYTE y, bool firesOn)
    : CInstCustom(engine, parent, symbol, x, y), m_firesOn(firesOn)
{
}

void CInstBoolEdgeTrigger::LoadBinData(CArchive& ar, int version)
{
    if (version < 40)
        return;
    BYTE previous = 0;
    ar >> previous;
    m_previous = previous != 0;
}

void CInstBoolEdgeTrigger::SaveBinData(CArchive& ar)
{
    ar << BYTE(m_previous ? 1 : 0);
}

void CInstBoolEdgeTrigger::L2R_TriggerId(int callId, short)
{
    const bool value = InputBoolean(this, 0, callId);
    // With m_firesOn true, the values false, true, true, false, true fire at the second and the
    // last.
    if (value == m_firesOn && m_previous != m_firesOn)
        SendFromOutput(this, 0, callId);
    m_previous = value;
}

// ----- Float to Trigger -----

void CInstFloatToTrigger::L2R_TriggerId(int callId, short)
{
    SendFromOutput(this, 0, callId);
}

// ----- Int Transition -----

void CInstIntTransition::L2R_TriggerId(int callId, short i)
{
    if (i != 0)
        return;
    const int from = InputInt(this, 1, NewCallId());
    const int to = InputInt(this, 2, NewCallId());
    // The value is pulled afresh on every trigger and remembered whether or not it matched. With
    // From 1 and To 2, the values 1, 2 fire, but 1, 3, 2 do not.
    const int value = InputInt(this, 0, NewCallId());
    if (m_previous == from && value == to)
        SendFromOutput(this, 0, callId);
    m_previous = value;
}

void CInstIntTransition::Evaluate()
{
    // Gives the first trigger a real value to compare with, in place of the initial -1.
    m_previous = InputInt(this, 0, NewCallId());
}

// ----- Trigger Blocker -----

float CInstTriggerBlocker::R2L_GetFloat(int callId, short)
{
    // Nothing is stored, so every request goes through to the input.
    return InputFloat(this, 0, callId);
}
