#include "model/ModuleAutoLink.h"

namespace {

// Replacements of the built-in makers; GUI thread only.
AutoLinkMaker g_guiMaker = nullptr;
AutoLinkMaker g_propertiesMaker = nullptr;

}  // namespace

// The built-in makers build the concrete auto-link classes, which join here once the hidden
// Module GUI and the wireless components they are made of exist.
CModuleAutoLink* CreateGuiAutoLink(CInstModule* module, bool on)
{
    return g_guiMaker ? g_guiMaker(module, on) : nullptr;
}

CModuleAutoLink* CreatePropertiesAutoLink(CInstModule* module, bool on)
{
    return g_propertiesMaker ? g_propertiesMaker(module, on) : nullptr;
}

AutoLinkMaker SetGuiAutoLinkMaker(AutoLinkMaker maker)
{
    AutoLinkMaker previous = g_guiMaker;
    g_guiMaker = maker;
    return previous;
}

AutoLinkMaker SetPropertiesAutoLinkMaker(AutoLinkMaker maker)
{
    AutoLinkMaker previous = g_propertiesMaker;
    g_propertiesMaker = maker;
    return previous;
}
