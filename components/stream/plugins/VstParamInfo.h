// CVstParamInfo: what a hosted VST plug-in says of one of its parameters, the answer of
// R2L_GetParamInfo (owned by the answering "VST plugin" component, valid until its next
// answer).
#pragma once

#include "platform/String.h"

class CVstParamInfo {
public:
    float m_value = 0.0f;
    CString m_name;
    CString m_label;
    CString m_display;
};
