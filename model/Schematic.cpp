#include "model/Schematic.h"

#include "model/InstCustom.h"
#include "model/InstModule.h"
#include "model/Link.h"

CSchematic::CSchematic(CInstModule* owner) : m_pOwner(owner) {}

CSchematic::~CSchematic()
{
    // The count is read again at every step: deleting a component deletes links, and links
    // leave the links array themselves.
    for (int k = 0; k < m_components.GetSize(); ++k) {
        CInstCustom* component = m_components[k];
        m_components[k] = nullptr;
        delete component;
    }
    m_components.RemoveAll();
    while (m_links.GetSize() > 0) {
        CLink* link = m_links[m_links.GetSize() - 1];
        m_links.RemoveAt(m_links.GetSize() - 1);
        delete link;
    }
}

CInstCustom* CSchematic::GetComponent(int slot) const
{
    return slot >= 0 && slot < m_components.GetSize() ? m_components[slot] : nullptr;
}

bool CSchematic::AddComponent(CInstCustom* component)
{
    if (!component || m_components.GetSize() >= kMaxSchematicComponents)
        return false;
    component->SetSchematicIndex(short(m_components.GetSize()));
    m_components.Add(component);
    return true;
}

void CSchematic::RemoveComponent(CInstCustom* component)
{
    int k = m_components.Find(component);
    if (k >= 0)
        m_components.RemoveAt(k);
    if (component)
        component->Disconnect();
    Renumber();
}

void CSchematic::InsertComponent(CInstCustom* component)
{
    if (!component)
        return;
    int k = component->GetSchematicIndex();
    if (k < 0 || k > m_components.GetSize())
        k = m_components.GetSize();
    m_components.InsertAt(k, component);
    component->Reconnect();
    Renumber();
}

void CSchematic::AddLink(CLink* link)
{
    m_links.Add(link);
}

void CSchematic::RemoveLink(CLink* link)
{
    int k = m_links.Find(link);
    if (k >= 0)
        m_links.RemoveAt(k);
}

void CSchematic::Renumber()
{
    for (int k = 0; k < m_components.GetSize(); ++k) {
        if (m_components[k])
            m_components[k]->SetSchematicIndex(short(k));
    }
}
