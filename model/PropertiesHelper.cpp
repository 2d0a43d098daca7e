/*
 * Deletes the attached panel together with its helper, and finds a component's panel by asking
 * GetFlag first, then the helper, either of which may end in null.
 */
#include "model/PropertiesHelper.h"

#include "model/InstModule.h"

CPropertiesHelper::CPropertiesHelper(CInstCustom* owner, CInstModule* panel, short notifyValue)
    : m_pPanel(panel), m_pOwner(owner), m_notifyValue(notifyValue)
{
}

CPropertiesHelper::~CPropertiesHelper()
{
    delete m_pPanel;
}

CInstModule* GetPropertiesPanel(CInstCustom* component)
{
    if (!component || !component->GetFlag())
        return nullptr;
    CPropertiesHelper* helper = component->GetProperties();
    return helper ? helper->GetPanel() : nullptr;
}
