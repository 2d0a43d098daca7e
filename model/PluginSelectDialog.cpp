/*
 * Makes plug-in selection dialogs through one replaceable maker; while none is set callers get
 * null and must test for it.
 */
#include "model/PluginSelectDialog.h"

namespace {

PluginSelectDialogMaker g_maker = nullptr;  // GUI thread only

}  // namespace

std::unique_ptr<CPluginSelectDialog> MakePluginSelectDialog()
{
    return g_maker ? g_maker() : nullptr;
}

PluginSelectDialogMaker SetPluginSelectDialogMaker(PluginSelectDialogMaker maker)
{
    PluginSelectDialogMaker previous = g_maker;
    g_maker = maker;
    return previous;
}
