// The process keeps the "C" numeric and character-type locale, whatever the toolkit sets:
// numbers are read and printed with '.' and stored texts never depend on the user's locale.
#pragma once

void PinCLocale();
