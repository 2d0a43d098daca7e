/*
 * Passes a trigger on, storing its id first so that a loop leading back here ends at the repeat
 * test.
 */
#include "components/data/InstTriggerPassOn.h"

#include "components/shared/PinAccess.h"

void CInstTriggerPassOn::L2R_TriggerId(int callId, short)
{
    if (callId == m_lastTriggerId)
        return;
    m_lastTriggerId = callId;
    OnTrigger(callId);
    for (int k = 0; k < GetOutputCount(); ++k)
        SendFromOutput(this, k, callId);
}
