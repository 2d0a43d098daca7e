// CInstModule: the "Module" component (type id 1), the node of the design tree. It owns one
// schematic that holds the components and links inside it, and answers GetTopLevel with the
// engine it was made with, so every component below it reaches the same engine.
//
// This is the part of the module that components, links and the factory rely on: its engine,
// its schematic, the format version its links were stored with and its flags.
//
// Threads: GUI thread, like every component.
#pragma once

#include "model/InstCustom.h"

class CInstPresetManager;
class CSchematic;

class CInstModule : public CInstCustom {
public:
    // Module flag bits.
    enum : BYTE {
        kFlagPanelPinned = 1,       // properties panel pinned open
        kFlagExcludeFromExport = 2, // left out of exports
    };

    CInstModule(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Deletes the schematic and with it every component and link inside.
    ~CInstModule() override;

    CSynth* GetTopLevel() override { return m_pSynth; }
    bool IsModule() override { return true; }
    bool IsResizable() override { return true; }
    CString GetName() override;
    CString GetDescription() override;

    CSchematic* GetSchematic() const { return m_pSchematic; }

    // The factory: a new component of the type id at grid (x, y), made with the engine and
    // parent given (callers pass this module and its engine); null for an id that makes no
    // component. The caller adds it to the schematic.
    CInstCustom* CreateInst(CSynth* engine, CInstModule* parent, int typeId, int x, int y);

    // Format version the links inside were stored with: the current version at construction,
    // the stored value for records of version 1.
    short GetRecordVersion() const { return m_recordVersion; }
    void SetRecordVersion(short version) { m_recordVersion = version; }
    BYTE GetModuleFlags() const { return m_moduleFlags; }
    void SetModuleFlags(BYTE flags) { m_moduleFlags = flags; }
    bool IsExcludedFromExport() const { return (m_moduleFlags & kFlagExcludeFromExport) != 0; }

    // The Preset Manager field: the manager serving this module, set by a Preset Manager made
    // inside it (or stored by the preset-list build); null when the module keeps none. The
    // schematic's preset walks descend only into sub-modules that keep none.
    CInstPresetManager* GetOwnPresetManager() const { return m_pPresetManager; }
    void SetPresetManager(CInstPresetManager* manager) { m_pPresetManager = manager; }

private:
    CSynth* m_pSynth;          // the engine of the tree; not owned
    CSchematic* m_pSchematic;  // owned; made by the constructor
    short m_recordVersion;
    BYTE m_moduleFlags = 0;
    CInstPresetManager* m_pPresetManager = nullptr;  // not owned (the schematic owns it)
};
