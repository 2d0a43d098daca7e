// CInstToChildMguis: the "To Child MGUIs" component (type 187). Placed inside a module, it
// passes the View chain reaching its input 0 on to the panels of the sub-modules whose Module
// GUI is fed by a "To Parent MGUI" component: drawing and GUI collection go to every such
// panel in collection order, a hit test until one panel answers true, a mouse message from
// the last panel to the first (the last drawn gets it first).
//
// The panels are collected on first use (CInstModule::CollectToParentMguis) and forgotten by
// ClearCollection, which the module calls after every compile, and by Disconnect; a "To
// Parent MGUI" that goes away empties the collections of the modules above it, so nothing
// collected is ever used after it is gone.
//
// Threads: GUI thread only.
#pragma once

#include "model/InstCustom.h"

class CInstToChildMguis : public CInstCustom {
public:
    // Becomes its module's "To Child MGUIs".
    CInstToChildMguis(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Clears the module's pointer when it names this component.
    ~CInstToChildMguis() override;

    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    void L2R_GetGuiInsts(int callId, CPtrArray* list, short i) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    // The base's; the module forgets this component and the collection is emptied.
    void Disconnect() override;
    // The base's; the component is its module's "To Child MGUIs" again.
    void Reconnect() override;
    // The module's call after a compile: the collection is emptied.
    void AfterCompile() override { ClearCollection(); }

    void ClearCollection() { m_toParentMguis.RemoveAll(); }
    // How many are collected now (nothing is collected by asking).
    int GetCollectedCount() const { return m_toParentMguis.GetSize(); }
    // The collected "To Parent MGUI" components (collected first when empty).
    const CArrayT<CInstCustom*>& GetToParentMguis();

private:
    CInstModule* Module() const;
    // Output 0 of every collected component, in collection order.
    std::vector<CConnOut*> Outputs();

    CArrayT<CInstCustom*> m_toParentMguis;  // not owned
};

// For a "To Parent MGUI" (or anything collected by "To Child MGUIs") that goes away: the
// collections of every module above the component are emptied.
void ForgetToParentMgui(CInstCustom* component);
