// The code generator behind the DSP code language: the compile state that the grammar's
// semantic actions (code/DspCode.cpp) drive while the source is parsed, and the assembler
// text it builds. No Spirit here.
//
// Values are 16-byte cells of four single floats, one per voice lane. An expression is
// evaluated with a stack of operands (a declared name, a literal constant or one of the SSE
// registers xmm0 to xmm7) and a register allocator that is reset at every statement; the
// operations emit SSE instructions, with x87 lanes through the scratch variable "temp" (and
// "temp2") where SSE has no equivalent. Every emitted line ends with CR LF.
//
// The result is, in order: the connector declarations as written, the scratch variables the
// code uses, the constants list (literals, float scalars and array bounds), the arrays and
// the statements' code.
//
// Threads: GUI thread; one compile at a time (DspCode.cpp serialises them).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/String.h"

// A statement the code cannot hold: it needs more values at once than the eight SSE registers
// hold, or more sine-table lookups than a code unit records table addresses. The generator
// throws it; the compile stops before that statement.
struct SDspTooComplex {
    enum EReason { registers, tableLookups };
    EReason reason;
};

class CDspCodeGen {
public:
    // sse2: index conversion by cvtps2dq (else x87 fistp per lane).
    explicit CDspCodeGen(bool sse2);

    // The name of a literal constant: "F" and the value printed "%.10f", with "." written
    // "P", "-" written "M" and "+" written "A" (2.0 gives F2P0000000000).
    static CString ConstantName(float value);
    // Whether the assembler reads a declared name as a variable of that name: not when it
    // holds "_" (no character of the assembler's names) or reads as an SSE register
    // ("xmm0" to "xmm7", also with white space or comments inside).
    static bool AssemblerReadsName(const CString& name);

    // ----- declarations -----
    // A connector declaration, its text from the keyword to the next token; name is the
    // connector's name (trimmed), nameEnd and semicolon are where the name ends and where
    // the ";" stands within text.
    void ConnectorDeclaration(const CString& text, int nameEnd, int semicolon, const CString& name);
    // A declarator's name entering the array table or the scalar table; it becomes the
    // declarator's name (white space at both ends removed).
    void ArrayDeclaratorName(const CString& name);
    void ScalarDeclaratorName(const CString& name);
    void SetNumber(float value) { m_fNumber = value; }
    void ScalarDeclaratorWithoutNumber() { m_fNumber = 0.0f; }
    void ScalarDeclaratorComplete();
    void SetArraySize(int size) { m_nArraySize = size; }
    // Whether the array size just read is one the assembler takes (an array declarator of
    // a larger size does not fit the grammar).
    bool ArraySizeFits() const;
    void ValueInitialiser();
    void RandMinimum() { m_fRandMin = m_fNumber; }
    void RandMaximum() { m_fRandMax = m_fNumber; }
    void RandInitialiser() { m_nInitKind = 2; }
    void ArrayDeclaratorComplete();

    // ----- statements -----
    // A new assignment begins: all registers free, the stack empty, and the point to which
    // a statement that turns out too complex is cut back.
    void BeginStatement();
    void SetAssignVar(const CString& name) { m_sAssignVar = name; }
    void ScalarAssignment();
    // The index of an element assignment is complete (the top of the stack).
    void IndexForAssignment();
    void ElementAssignment();

    // ----- operands and operations -----
    void PushNumber(float value);
    void PushName(const CString& name);
    enum EOperator { opAdd, opSub, opMul, opDiv, opAnd, opOr, opEq, opLt, opLe, opNe, opGe, opGt };
    void Operation(EOperator op);
    void Remainder();
    enum EFunction { fnLog10, fnRndint, fnInt, fnSin1, fnCos1, fnTan1, fnMax, fnMin };
    void Function(EFunction function);
    // The index of an element read of the array is complete (the top of the stack).
    void IndexForRead(const CString& array);
    void ElementRead(const CString& array);

    // ----- blocks -----
    void StageHead(int stage);
    void StageEnd();
    void HopHead(int count);
    void HopEnd();
    void LoopHead(int count);
    void LoopEnd();

    // ----- the end of a compile -----
    // Reading stopped inside the current statement because it is too complex: its code goes.
    void DropStatement();
    // Reading has ended: a hop or loop block whose "}" was not read is dropped with its
    // statements (a hop would jump to a label that is never written; a loop's statements
    // would run once without it and the code before it would be lost).
    void DropOpenBlocks();
    // Reading stopped at a statement that is too complex: a comment at the end of the code
    // says so to whoever reads the assembler text.
    void NoteTooComplex(SDspTooComplex::EReason reason);
    CString Result() const;

private:
    struct SOperand {
        CString text;
        int reg;  // 0 to 7 for a register, else -1
    };
    enum EScratch { scratchTemp, scratchTemp2, scratchArrayIndex, scratchSmZero, scratchArrayIndex2, scratchCount };

    void Emit(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EmitText(const std::string& line);

    void RegisterConstant(float value);
    void DeclareScalar(const CString& name, float value);
    // False when the name is in the list already.
    bool DeclareArray(const CString& name, int size);
    bool IsConstantName(const CString& name) const;

    int FindFreeRegister(int keep = -1);
    void TakeRegister(int reg) { m_regFree[reg] = false; }
    void FreeRegister(const SOperand& operand);
    SOperand RegisterOperand(int reg) const;
    SOperand Pop();
    const SOperand& Top(int depth = 0) const;

    // A scratch variable's name: its usual name unless the source declared that name, in
    // which case one it did not declare.
    const CString& Scratch(EScratch scratch);
    // The constant that clamps the indices of an array from above.
    CString IndexBound(const CString& array);
    std::string IndexConversion(const SOperand& value, const CString& array, int reg, bool forAssignment,
                                const CString& indexVar);
    void SineLookups();
    void TrigInto(int reg, const SOperand& value, bool quarterTurn);
    void LanesThroughTemp(const SOperand& value, const char* const* laneLines, int lineCount);

    bool m_sse2;
    int m_tableLookups = 0;  // lanes looked up in the sine table, each one table address
    std::string m_sCode;
    std::string m_sDeclarations;
    std::vector<SOperand> m_operands;  // back() is the top
    bool m_regFree[8];
    bool m_bUse[scratchCount];
    CString m_scratchName[scratchCount];
    bool m_scratchNamed[scratchCount];

    std::vector<CString> m_asConstNames;
    std::vector<CString> m_asConstValues;
    std::set<std::string> m_constNameSet;
    std::vector<CString> m_asArrayNames;
    std::vector<int> m_arraySizes;
    std::vector<CString> m_asArrayInits;
    std::set<std::string> m_boundByArray;  // arrays whose "<name>max" constant they declared

    // Names of the source's name tables and its connectors.
    std::set<std::string> m_scalarNames;
    std::set<std::string> m_arrayTableNames;

    float m_fNumber = 0.0f;
    CString m_sDeclName;
    CString m_sAssignVar;
    int m_nArraySize = 0;
    int m_nInitKind = 0;
    float m_fInitValue = 0.0f;
    float m_fRandMin = 0.0f;
    float m_fRandMax = 1.0f;

    // The current assignment: where its code starts; for an element assignment, where the
    // conversion of its index stands and what it converted, and whether an element read in
    // its value has overwritten the index variable since.
    size_t m_statementStart = 0;
    bool m_assignIndexValid = false;
    size_t m_assignIndexBegin = 0;
    size_t m_assignIndexEnd = 0;
    SOperand m_assignIndexValue;
    int m_assignIndexReg = 0;
    bool m_assignIndexOverwritten = false;

    int m_nStage = 1;
    int m_nHopCount = 0;
    int m_nHopLabel = 0;
    CString m_sHopLabel;
    bool m_hopOpen = false;
    size_t m_hopStart = 0;
    int m_nLoopCount = 0;
    int m_nLoopLabel = 0;
    int m_loopOwnLabel = 0;
    bool m_loopOpen = false;
    std::string m_sCodeBeforeLoop;
    std::string m_sLoopHead;
};
