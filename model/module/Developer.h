// CInstDeveloper: the "Developer" component (type id 405). It has no pins, no fields and no
// behaviour of its own: a module that holds one counts as a developer module and answers false
// to the simple-mode test whatever else it holds (the Module checks for this component's type
// id). Its name and description come from its makers row (ModelMakers.cpp).
#pragma once

#include "model/InstCustom.h"

class CInstDeveloper : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
};
