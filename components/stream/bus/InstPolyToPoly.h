// "Poly To Poly" (201): a symbol with a Poly output and nothing behind it; every request gets
// the base's neutral answer.
#pragma once

#include "model/InstCustom.h"

class CInstPolyToPoly : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
};
