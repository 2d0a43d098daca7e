// One section of event code: the statements to run when a trigger or a MIDI message arrives
// at one input of an event-mode Code component. The section splitter makes them from the
// component's text; the code unit owns them in text order and finds them by the two names.
#pragma once

#include "platform/Object.h"
#include "platform/String.h"

class CCodeSection : public CObject {
public:
    // first name: the input's name as written before the "." of the section header;
    // second name: "trigger" or "midievent"; text: the block's statements.
    CCodeSection(const CString& firstName, const CString& secondName, const CString& text)
        : m_firstName(firstName), m_secondName(secondName), m_text(text) {}

    const CString& GetFirstName() const { return m_firstName; }
    const CString& GetSecondName() const { return m_secondName; }
    const CString& GetText() const { return m_text; }

    // A line break, "***** first.second *****", a line break, then the text.
    CString Dump() const;

private:
    CString m_firstName;
    CString m_secondName;
    CString m_text;
};
