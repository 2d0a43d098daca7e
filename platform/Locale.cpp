/*
 * Overwrites two process-wide locale categories, so a later setlocale can undo it.
 */
#include "platform/Locale.h"

#include <clocale>

void PinCLocale()
{
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C");
}
