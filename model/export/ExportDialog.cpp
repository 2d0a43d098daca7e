/*
 * Makes export dialogs through one replaceable function pointer, so exporting code need not name a
 * concrete dialog class.
 */
#include "model/export/ExportDialog.h"

namespace {

ExportDialogMaker g_maker = nullptr;  // GUI thread only

}  // namespace

std::unique_ptr<CExportDialog> MakeExportDialog(CExportDialog::EKind kind)
{
    return g_maker ? g_maker(kind) : nullptr;
}

ExportDialogMaker SetExportDialogMaker(ExportDialogMaker maker)
{
    ExportDialogMaker previous = g_maker;
    g_maker = maker;
    return previous;
}
