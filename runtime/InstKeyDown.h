// Key Down (type id 210) and Key Up (type id 211): the keys pressed or released while the
// schematic window has the keyboard focus, as schematic events.
//
// Connectors: input 0 Boolean (enable); outputs 0 "Char" (Int, the virtual-key code),
// 1 "RepCnt" (Int, the repeat count of the key message) and 2 "Flags" (Int, the message's
// flags), all three as the window received them.
//
// A component is in its engine list (Key Down or Key Up) while its input last read true: it
// reads the input at its evaluation and at every trigger on the input, and starts disabled.
// The engine hands every key message to the listed components first, repeats included, before
// it plays the key as a note (CSynth::OnKeyDown / OnKeyUp); each then fires its three outputs
// in order with one call id. Disconnect and Reconnect are the base operations: a component
// removed for undo stays listed, and its triggers, with no links, reach nobody.
//
// Threads: GUI thread; the engine lists are read and written there without the lock.
#pragma once

#include "model/InstCustom.h"

class CInstKeyDown : public CInstCustom {
public:
    CInstKeyDown(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Leaves the engine list.
    ~CInstKeyDown() override;

    // Both read input 0 with a new call id, store it as enabled and join (true) or leave
    // (false) the engine list. Nothing without an engine.
    void Evaluate() override;
    void L2R_TriggerId(int callId, short i) override;
    // Output 0 the key code, 1 the repeat count, 2 the flags of the last key; else 0.
    int R2L_GetInt(int callId, short i) override;

    // One key message from the engine: stores it, then, with an engine, fires "Char",
    // "RepCnt" and "Flags" in that order with one new call id.
    void OnKey(int key, int repeatCount, int flags);

    bool IsEnabled() const { return m_enabled != 0; }

protected:
    // keyUp: the component serves the engine's Key Up list.
    CInstKeyDown(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool keyUp);

private:
    void ReadEnable();
    void JoinList(bool join);

    CSynth* m_pSynth;  // the engine the component was made in, or null; not owned
    bool m_keyUp;
    BYTE m_enabled = 0;
    int m_key = 0;
    int m_repeatCount = 0;
    int m_flags = 0;
};

class CInstKeyUp : public CInstKeyDown {
public:
    CInstKeyUp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};
