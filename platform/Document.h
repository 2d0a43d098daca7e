// CDocument: the framework's document base. It keeps the modified flag through which a
// document asks to be saved before it closes; the program's documents derive from it.
//
// Threads: GUI thread only.
#pragma once

#include "platform/Object.h"

class CDocument : public CObject {
public:
    virtual void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    bool IsModified() const { return m_modified; }

private:
    bool m_modified = false;
};
