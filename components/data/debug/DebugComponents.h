// Debugging aids: small components for looking inside a running design.
//
//   "Debug String" (279)  in 0 String, 1 Trigger; out 0 String
//                         input 1 takes the value-tap record of the output feeding input 0
//                         ("**** Output ****", the cell count, one line per cell) and fires
//   "Message Log" (68)    in 0 View, 1 Trigger "Clear"; out 0 View, 1 String
//                         sits in a View link: logs the triggers that pass down it and the
//                         invalidate requests that come back up (which it does not pass on)
//   "Debug" (260)         in 0 Trigger "clear", 1 Int "type"; out 0 String, 1 String "type name"
//                         keeps a text and a mode; listed with the engine while it lives
//   "Log Data" (52)       in 0 String "Filter", 1 Trigger "Clear"; out 0 String
//                         any trigger empties its text and fires
//   "Crash" (204)         in 0 Int "Type", 1 Trigger "Crash"; out 0 String "type"
//                         names a kind of fault; "Crash" never faults: for the faults that
//                         would write, read or jump through address zero it writes
//                         "Crash: " and the mode's text to the standard error stream
//
// None of them drops a repeated call id, and none saves anything. They run on the thread that
// delivers the request or trigger; the texts they keep are read and written there.
#pragma once

#include "model/InstCustom.h"
#include "platform/String.h"

class CInstDebugString : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;

private:
    CString m_dump;
};

class CInstMessageLog : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    void R2L_Invalidate(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;

private:
    CString m_log;
};

class CInstDebug : public CInstCustom {
public:
    CInstDebug(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstDebug() override;
    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    int GetMode() const { return m_mode; }

private:
    CSynth* m_pSynth;  // the engine whose Debug list holds the component; may be null
    int m_mode = 0;
    CString m_modeName = "None";
    CString m_text;
};

class CInstLogData : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;

private:
    CString m_text;
};

class CInstCrash : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    int GetMode() const { return m_mode; }

    // The line "Crash" writes for a mode that names a fault through address zero (1, 3, 4);
    // empty for the others, which do nothing.
    static CString FaultLine(int mode, const CString& modeText);

private:
    int m_mode = 0;
    CString m_modeText;
};
