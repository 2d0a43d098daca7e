// The companions of the "VST plugin" component, each linked by its input 0 (Template) to a
// plug-in component's output:
//   "VST CanDo" (141): asks the plug-in whether it can do what the String of input 1 names;
//     output 1 (Boolean) answers. Evaluate fires output 1; a trigger on any input fires it
//     only when the answer changed.
//   "VST Parameter" (142): a trigger on input 1 ("Index", Int) reads that parameter's value,
//     name, display text and label from the plug-in into outputs 0 (Float) to 3 (String) and
//     fires all four; L2R_SetVstParameter for that index updates the value and fires output 0.
//   "VST Parameter Change" (143): L2R_SetVstParameter with an index other than the last one
//     stores it and fires output 0 (Int), which answers it.
//
// Threads: GUI thread, or a thread that sends triggers while holding the graph guard.
#pragma once

#include "model/InstCustom.h"
#include "platform/String.h"

class CInstVstCanDo : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void Evaluate() override;
    void L2R_TriggerId(int callId, short i) override;
    bool R2L_GetBoolean(int callId, short i) override;

    bool GetAnswer() const { return m_answer; }

private:
    bool Ask();

    bool m_answer = false;
};

class CInstVstParameterInfo : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void L2R_TriggerId(int callId, short i) override;
    void L2R_SetVstParameter(int callId, int index, float value, short i) override;
    float R2L_GetFloat(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;

private:
    float m_value = 0.0f;
    CString m_name;
    CString m_label;
    CString m_display;
};

class CInstVstParameterChange : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void L2R_SetVstParameter(int callId, int index, float value, short i) override;
    int R2L_GetInt(int callId, short i) override;

private:
    int m_index = -1;  // no change seen yet
};
