/*
 * Formats one event-code section as text under a header line.
 */
#include "code/CodeSection.h"

CString CCodeSection::Dump() const
{
    CString text;
    text.Format("\r\n***** %s.%s *****\r\n", m_firstName.c_str(), m_secondName.c_str());
    text += m_text;
    return text;
}
