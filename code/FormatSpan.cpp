/*
 * Frees colour records but leaves the list object itself alive.
 */
#include "code/FormatSpan.h"

void DeleteFormatSpans(CPtrArray* spans)
{
    if (spans == nullptr)
        return;
    // The cast matters: deleting through a void pointer is undefined.
    for (void* span : *spans)
        delete static_cast<CFormatSpan*>(span);
    spans->RemoveAll();
}
