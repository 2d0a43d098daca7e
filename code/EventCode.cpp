// Event code: the statements of one section, interpreted for a code unit when a trigger or a
// MIDI message arrives.
#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"

// Until the event grammar joins this file, a run applies nothing, as a text whose first
// statement matches no form.
void RunEventCode(CString text, CCodeUnit* unit)
{
}
