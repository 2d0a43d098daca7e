// The view a component is drawn in: the zoom (pixels per grid square) and scroll origin
// (pixels) of the module that holds it, where its in-place editors are placed.
//
// Threads: GUI thread only.
#pragma once

#include "model/module/InstModule.h"

// Zoom 1 and no scrolling when the component lies in no module.
inline void ParentModuleView(const CInstCustom* component, float& zoom, float& scrollX, float& scrollY)
{
    zoom = 1.0f;
    scrollX = scrollY = 0.0f;
    CInstCustom* parent = component->GetParent();
    if (parent && parent->IsModule()) {
        const auto* module = static_cast<const CInstModule*>(parent);
        zoom = module->GetZoom();
        module->GetScrollOrigin(scrollX, scrollY);
    }
}
