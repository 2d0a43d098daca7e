// CInstAllInBase and CInstAllOutBase: the bases of the module pins (the Module Input and Module
// Output components). Each ties a pin inside a module to the outer connector of that module it
// stands for, and takes that connector out of the module and puts it back when the pin itself
// is taken out of the module's schematic and put back (an undoable delete, building a module
// from a selection: CSchematic::RemoveComponent / InsertComponent).
//
// Invariant kept by CInstModule::ArrangeConnectors: the module's list of input pins and its
// input connector array have the same length and order, and the pin at position i has
// m_inIndex = i; the same for the output pins, the output connectors and m_outIndex. A pin
// the module has not numbered yet (or whose connector type has no prototype) has index -1.
//
// While a pin is out of its module it keeps the outer connector, with the outside links
// detached at their far end but still listed at the connector; the restore puts the connector
// back at the same index (appended when the index lies past the end) with the same links.
// A pin destroyed while it keeps a connector destroys it with it, and so do the connector's
// links. A pin destroyed while it is in its module takes its connector out of the module and
// destroys it (a record that failed to read, a clone that was refused), so that the module
// never lists a dead pin.
//
// The bases are compiled into the component model's library: the module pins derive from
// them and the module reaches them through its pin lists.
//
// Threads: GUI thread (editing and loading), like the module's connector arrays.
#pragma once

#include "model/InstCustom.h"

class CInstModule;

class CInstAllInBase : public CInstCustom {
public:
    // The CInstCustom constructor; no kept connector, index -1.
    CInstAllInBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Destroys a kept connector; a pin still listed by its module leaves it (see above).
    ~CInstAllInBase() override;

    // Plain store: the module numbers its pins.
    void SetInIndex(int index) override { m_inIndex = index; }
    int GetInIndex() const { return m_inIndex; }
    // DetachModuleInput: the pin's own links, then the outer connector and the pin leave the
    // module (an index past the module's inputs leaves the module alone).
    void Disconnect() override;
    // AttachModuleInput: the kept connector and the pin go back, then the links of both.
    void Reconnect() override;
    // The connector kept while the pin is out of its module; null otherwise.
    CConnIn* GetKeptConnector() const { return m_pSavedConn; }

protected:
    // The parent when it is a module, else null.
    CInstModule* ParentModule() const;

    CConnIn* m_pSavedConn = nullptr;  // owned while the pin is out of its module
    int m_inIndex = -1;               // the module's input connector this pin serves
};

class CInstAllOutBase : public CInstCustom {
public:
    CInstAllOutBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstAllOutBase() override;

    void SetOutIndex(int index) override { m_outIndex = index; }
    int GetOutIndex() const { return m_outIndex; }
    // DetachModuleOutput / AttachModuleOutput: the mirror over the module's outputs.
    void Disconnect() override;
    void Reconnect() override;
    CConnOut* GetKeptConnector() const { return m_pSavedConn; }

protected:
    CInstModule* ParentModule() const;

    CConnOut* m_pSavedConn = nullptr;  // owned while the pin is out of its module
    int m_outIndex = -1;               // the module's output connector this pin serves
};
