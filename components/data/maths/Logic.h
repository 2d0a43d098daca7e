// The comparison and Boolean logic components: one Boolean on output 0, computed from inputs 0
// and 1 on every request; nothing is kept, and triggers are passed on as CInstTriggerPassOn
// says.
//
// Comparisons read input 0, then input 1, with the request's call id through the input readers
// (Float: the single-precision sum of the links; Int: that sum truncated toward zero; String:
// the texts of the links joined in link order; 0 or empty without links):
//
//   "Float Greater" 316, "Float Greater or Equal" 317, "Float Less" 208,
//   "Float Less or Equal To" 315, "Float Equals" 313 (exact)
//   "Int Greater" 311, "Int Greater or Equal" 312, "Int Less" 309, "Int Less or Equal To" 310,
//   "Int Equals" 95
//   "String Equals" 314: identical texts, case and all
//
// Float comparisons follow IEEE rules: every comparison with a NaN is false.
//
// Boolean logic reads the OR over each input's links (false without links):
//
//   "Boolean Or"  440  in0 OR in1; input 1 is asked only when input 0 is false
//   "Boolean And" 439  in0 AND in1; input 1 is asked only when input 0 is true
//   "Not"         256  NOT in0
//
// Requests of other types are converted by the output connector (1 or 0, "True" or "False").
//
// Threads: as CInstTriggerPassOn; requests run on the asking thread without a lock.
#pragma once

#include "components/data/InstTriggerPassOn.h"
#include "components/shared/InstOfKind.h"
#include "symbols/ConnType.h"

enum class ECompare : BYTE { Greater, GreaterOrEqual, Less, LessOrEqual, Equals };

class CInstCompare : public CInstTriggerPassOn {
public:
    // valueType: CT_FLOAT, CT_INT or CT_STRING; texts are compared for equality only.
    CInstCompare(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, int valueType,
                 ECompare relation);

    bool R2L_GetBoolean(int callId, short i) override;

private:
    int m_valueType;
    ECompare m_relation;
};

// The factory's classes.
using CInstFloatGreater = CInstOfKind<CInstCompare, CT_FLOAT, ECompare::Greater>;
using CInstFloatGreaterOrEqual = CInstOfKind<CInstCompare, CT_FLOAT, ECompare::GreaterOrEqual>;
using CInstFloatLess = CInstOfKind<CInstCompare, CT_FLOAT, ECompare::Less>;
using CInstFloatLessOrEqual = CInstOfKind<CInstCompare, CT_FLOAT, ECompare::LessOrEqual>;
using CInstFloatEquals = CInstOfKind<CInstCompare, CT_FLOAT, ECompare::Equals>;
using CInstIntGreater = CInstOfKind<CInstCompare, CT_INT, ECompare::Greater>;
using CInstIntGreaterOrEqual = CInstOfKind<CInstCompare, CT_INT, ECompare::GreaterOrEqual>;
using CInstIntLess = CInstOfKind<CInstCompare, CT_INT, ECompare::Less>;
using CInstIntLessOrEqual = CInstOfKind<CInstCompare, CT_INT, ECompare::LessOrEqual>;
using CInstIntEquals = CInstOfKind<CInstCompare, CT_INT, ECompare::Equals>;
using CInstStringEquals = CInstOfKind<CInstCompare, CT_STRING, ECompare::Equals>;

enum class EBooleanOp : BYTE { Or, And, Not };

class CInstBooleanLogic : public CInstTriggerPassOn {
public:
    CInstBooleanLogic(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EBooleanOp op);

    bool R2L_GetBoolean(int callId, short i) override;

private:
    EBooleanOp m_op;
};

// The factory's classes.
using CInstBooleanOr = CInstOfKind<CInstBooleanLogic, EBooleanOp::Or>;
using CInstBooleanAnd = CInstOfKind<CInstBooleanLogic, EBooleanOp::And>;
using CInstBooleanNot = CInstOfKind<CInstBooleanLogic, EBooleanOp::Not>;
