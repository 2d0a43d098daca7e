#include "components/data/InstTriggerPassOn.h"

#include "components/graphics/PinAccess.h"

void CInstTriggerPassOn::L2R_TriggerId(int callId, short)
{
    if (callId == m_lastTriggerId)
        return;
    m_lastTriggerId = callId;
    SendFromOutput(this, 0, callId);
}
