// The properties panel of an owner component, read from its prefab "MODULE" resource.
//
// The panel is read while a command runs (the Properties toggle, a load that shows panels): a
// resource this program cannot read (it names components of a family the program lacks, or
// its record is damaged) gives no panel, as a missing one does, instead of an exception
// escaping the command. The reader has already said what it refused.
//
// Threads: GUI thread only.
#pragma once

#include "model/module/InstModule.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/Exceptions.h"

// Attaches the panel of the resource to the helper when it has none; nothing without a helper.
inline void AttachPrefabPanel(CPropertiesHelper* helper, int resourceId, CSynth* engine)
{
    if (!helper || helper->GetPanel())
        return;
    CInstModule* panel = nullptr;
    try {
        panel = CreateModuleFromResource(resourceId, engine);
    } catch (const CException&) {
        panel = nullptr;
    }
    if (panel)
        helper->AttachPanel(panel);
}
