// CInstDeveloper: the "Developer" component (type id 405). It has no behaviour of its own: a
// module that holds one counts as a developer module and answers false to the simple-mode
// test whatever else it holds (the Module checks for this component's type id).
#pragma once

#include "model/InstCustom.h"

class CInstDeveloper : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    // Its own: no family installs a maker for this id yet, so no makers row carries them.
    CString GetName() override { return "Developer"; }
    CString GetDescription() override { return "Place inside a module to make it only show in developer mode"; }
};
