// CPresetManagerBase: the base of the "Preset Manager" component (type id 190, the stream
// components' CInstPresetManager): the part of it the component model needs: its registration
// as the Preset Manager of its module and of the engine, its program count, and the three
// operations the module calls (the parameter count the plug-in export writes, the linked
// manager of the preset search, the parameter table the document load has built). The
// component itself (its record, the preset protocol, the program names and the host
// parameter table) derives from this and overrides them.
//
// Threads: GUI thread (construction, registration, export, document load).
#pragma once

#include "model/InstCustom.h"

class CPresetManagerBase : public CInstCustom {
public:
    // Becomes its parent module's Preset Manager and joins the engine's list of managers.
    CPresetManagerBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Every module above that names it as its Preset Manager forgets it (the module's own, and
    // an enclosing one that the preset-list build stored it in); it leaves the engine's list.
    ~CPresetManagerBase() override;

    // Taken out of the schematic: the base, then the module and the engine forget it.
    void Disconnect() override;
    // Put back: the base, then it is the module's Preset Manager and listed again.
    void Reconnect() override;

    int GetProgramCount() const { return m_nPrograms; }
    // The number of host parameters the table would hold (0 here: no members are counted).
    virtual int CountParameters();
    // The parent module's Preset Manager when this one is reachable from it through output
    // links (null here).
    virtual CPresetManagerBase* GetLinkedManager();
    // Rebuilds the host parameter table (nothing here).
    virtual void BuildParameterTable();

protected:
    int m_nPrograms = 1;  // number of programs

private:
    CInstModule* ParentModule() const;
};
