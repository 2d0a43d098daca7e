/*
 * Creates plug-in choosers through one installed function pointer; the setter hands back the
 * previous maker, so a caller can restore it later.
 */
#include "model/faces/PluginSelectDialog.h"

namespace {

PluginSelectDialogMaker g_pluginSelectMaker = nullptr;  // GUI thread only

}  // namespace

std::unique_ptr<CPluginSelectDialog> MakePluginSelectDialog()
{
    return g_pluginSelectMaker ? g_pluginSelectMaker() : nullptr;
}

PluginSelectDialogMaker SetPluginSelectDialogMaker(PluginSelectDialogMaker maker)
{
    PluginSelectDialogMaker previous = g_pluginSelectMaker;
    g_pluginSelectMaker = maker;
    return previous;
}
