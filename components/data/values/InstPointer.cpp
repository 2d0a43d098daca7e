/*
 * Resolves component references afresh on each request and stores nothing, so a child lookup
 * follows the captions and schematic as they are at that moment.
 */
#include "components/data/values/InstPointer.h"

#include "model/Schematic.h"
#include "model/links/ConnIn.h"
#include "model/module/InstModule.h"

// ----- Pointer -----

CInstCustom* CInstPointer::R2L_GetInstCustom(int callId, short i)
{
    return m_pParent;
}

// ----- Child -----

CInstCustom* CInstChild::R2L_GetInstCustom(int callId, short i)
{
    CConnIn* module = GetInput(0);
    CConnIn* name = GetInput(1);
    if (!module || !name)
        return nullptr;
    // Both inputs are pulled with new ids of their own; the caller's callId plays no part.
    CInstCustom* referenced = module->R2L_GetInstCustom(NewCallId());
    if (!referenced)
        return nullptr;
    const CString caption = name->GetString(NewCallId());
    // Only a Module has a schematic to look in.
    if (!referenced->IsModule())
        return nullptr;
    // The cast relies on the IsModule test above, so that test must stay first.
    CSchematic* schematic = static_cast<CInstModule*>(referenced)->GetSchematic();
    if (!schematic)
        return nullptr;
    // Searches this schematic's own components only, without descending into nested modules; an
    // empty name is not refused and matches a module with an empty caption.
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        CInstCustom* c = schematic->GetComponent(k);
        if (c && c->IsModule() && c->GetCaption() == caption)
            return c;
    }
    return nullptr;
}
