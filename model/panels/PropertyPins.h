// CInstPropertyIn and CInstPropertyOut: the module pins of a properties panel.
//
// A properties helper (PropertiesHelper.h) replaces the module input and output pins of the
// panel module it attaches by these. They behave as the pins they replace, except that they
// talk to the component that owns the panel instead of to the panel's outer connectors:
//   - a property input pin answers the value requests Float, Int, Boolean and Colour from the
//     owner's output at the helper's owner output index (whatever its own index), and String
//     by its index: 1 the owner's caption, 2 an empty string, any other the owner's string for
//     that index (0: the owner output's text);
//   - a trigger reaching a property output pin makes the owner run OnPropertiesChanged with
//     the call id and the helper's notify value, and goes no further.
// Only the helper makes them (MakePropertyIn / MakePropertyOut); the helper outlives them, as
// it owns the panel that holds them.
//
// Threads: as the module pins; the owner's answers run on the asking thread.
#pragma once

#include "model/module/ModulePins.h"

class CPropertiesHelper;

class CInstPropertyIn : public CInstAllIn {
public:
    CInstPropertyIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                    CPropertiesHelper* properties);

    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    DWORD* R2L_GetColor(int callId, short i) override;
    bool R2L_GetBoolean(int callId, short i) override;
    bool IsPropertyPin() override { return true; }

    CPropertiesHelper* GetPropertiesHelper() override { return m_pProperties; }

private:
    CPropertiesHelper* m_pProperties;  // not owned
};

class CInstPropertyOut : public CInstAllOut {
public:
    CInstPropertyOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                     CPropertiesHelper* properties);

    void L2R_TriggerId(int callId, short i) override;
    bool IsPropertyPin() override { return true; }

    CPropertiesHelper* GetPropertiesHelper() override { return m_pProperties; }

private:
    CPropertiesHelper* m_pProperties;  // not owned
};
