// CNamedString: one string kept as an item, the copy of a Var component's value that a "Ref"
// component holds in its item list (components/data/values/InstRef.h). Made by the Var component
// that collects it, owned and deleted by the item list's owner; the Var component reads and
// replaces the text later through the Ref.
//
// Threads: GUI thread only.
#pragma once

#include "platform/String.h"

class CNamedString {
public:
    explicit CNamedString(const CString& name) : m_name(name) {}

    // A copy of the text.
    CString GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }

private:
    CString m_name;
};
