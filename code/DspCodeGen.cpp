#include "code/DspCodeGen.h"

#include <cstdarg>
#include <cstring>

#include "code/CodeUnit.h"
#include "code/Var.h"
#include "platform/Format.h"

namespace {

const char* const kCrLf = "\r\n";

// The SSE mnemonic of each two-operand operator, and the compare predicate of the
// comparisons (-1 for the others): 0 equal, 1 less, 2 less or equal, 4 not equal,
// 5 not less, 6 not less or equal. Each lane of a comparison is a mask of all ones or zeros.
const struct {
    const char* mnemonic;
    int predicate;
} kOperators[] = {
    {"addps", -1}, {"subps", -1}, {"mulps", -1}, {"divps", -1}, {"andps", -1}, {"orps", -1},
    {"cmpps", 0},  {"cmpps", 1},  {"cmpps", 2},  {"cmpps", 4},  {"cmpps", 5},  {"cmpps", 6},
};

const char* const kScratchBase[] = {"temp", "temp2", "arrayindex", "smzero", "arrayindex2"};

std::string Text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatToStd(format, args);
    va_end(args);
    return text;
}

// A name for a comment line: a name may hold a "//" comment and its line break, which in a
// comment would end the comment and leave the rest of the name as a statement.
CString OneLine(const CString& name)
{
    CString line = name;
    line.Replace('\r', ' ');
    line.Replace('\n', ' ');
    return line;
}

bool IsPowerOfTwoHop(int count)
{
    return count >= 2 && count <= 4096 && (count & (count - 1)) == 0;
}

}  // namespace

CDspCodeGen::CDspCodeGen(bool sse2) : m_sse2(sse2)
{
    for (bool& free : m_regFree)
        free = true;
    for (int s = 0; s < scratchCount; ++s) {
        m_bUse[s] = false;
        m_scratchNamed[s] = false;
    }
}

CString CDspCodeGen::ConstantName(float value)
{
    CString name = FormatString("F%.10f", double(value));
    name.Replace('.', 'P');
    name.Replace('-', 'M');
    name.Replace('+', 'A');
    return name;
}

bool CDspCodeGen::AssemblerReadsName(const CString& name)
{
    const std::string& text = name.str();
    if (text.find('_') != std::string::npos)
        return false;
    // The name without what the assembler's skipper passes over inside a name.
    std::string bare;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (text.compare(i, 2, "//") == 0) {
            size_t end = text.find_first_of("\r\n", i);
            i = end == std::string::npos ? text.size() : end;
        } else if (std::strchr(" \t\n\v\f\r", text[i]) != nullptr) {
            ++i;
        } else {
            bare += text[i++];
        }
    }
    return !(bare.size() == 4 && bare.compare(0, 3, "xmm") == 0 && bare[3] >= '0' && bare[3] <= '7');
}

// ----- emitting -----

void CDspCodeGen::Emit(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_sCode += FormatToStd(format, args);
    va_end(args);
    m_sCode += kCrLf;
}

void CDspCodeGen::EmitText(const std::string& lines)
{
    m_sCode += lines;
}

// ----- constants and declarations -----

bool CDspCodeGen::IsConstantName(const CString& name) const
{
    return m_constNameSet.count(name.str()) != 0;
}

void CDspCodeGen::DeclareScalar(const CString& name, float value)
{
    if (!m_constNameSet.insert(name.str()).second)
        return;
    m_asConstNames.push_back(name);
    m_asConstValues.push_back(FormatString("%.10f", double(value)));
}

void CDspCodeGen::RegisterConstant(float value)
{
    DeclareScalar(ConstantName(value), value);
}

bool CDspCodeGen::DeclareArray(const CString& name, int size)
{
    for (const CString& existing : m_asArrayNames) {
        if (existing == name)
            return false;
    }
    m_asArrayNames.push_back(name);
    m_arraySizes.push_back(size);
    // Every array gets its initialiser written out: the assembler gives an array declared
    // without one the initialiser of the array declared before it.
    if (m_nInitKind == 2)
        m_asArrayInits.push_back(FormatString("=rand(%.10f,%.10f)", double(m_fRandMin), double(m_fRandMax)));
    else
        m_asArrayInits.push_back(FormatString("=%.10f", m_nInitKind == 1 ? double(m_fInitValue) : 0.0));
    return true;
}

void CDspCodeGen::ConnectorDeclaration(const CString& text, int nameEnd, int semicolon, const CString& name)
{
    // Written with its ";" right after the name: the assembler would take white space or a
    // comment before the ";" into the connector's name, which would then differ from the
    // name the code uses.
    m_sDeclarations += text.Left(nameEnd).str();
    m_sDeclarations += ';';
    m_sDeclarations += text.Mid(semicolon + 1).str();
    m_scalarNames.insert(name.str());
}

void CDspCodeGen::ArrayDeclaratorName(const CString& name)
{
    m_arrayTableNames.insert(name.str());
    m_sDeclName = name;
}

void CDspCodeGen::ScalarDeclaratorName(const CString& name)
{
    m_scalarNames.insert(name.str());
    m_arrayTableNames.insert(name.str());
    m_sDeclName = name;
}

void CDspCodeGen::ScalarDeclaratorComplete()
{
    // A scalar of an array's name would come first in the text and take the array's place,
    // and the array's indices would then run past the scalar's one cell.
    for (const CString& array : m_asArrayNames) {
        if (array == m_sDeclName)
            return;
    }
    DeclareScalar(m_sDeclName, m_fNumber);
}

bool CDspCodeGen::ArraySizeFits() const
{
    return m_nArraySize <= CVarArray::kMaxElements;
}

void CDspCodeGen::ValueInitialiser()
{
    m_fInitValue = m_fNumber;
    m_nInitKind = 1;
}

void CDspCodeGen::ArrayDeclaratorComplete()
{
    // An array has at least one element, so that its clamped indices stay inside it.
    int size = m_nArraySize < 1 ? 1 : m_nArraySize;
    // An array of the name of a scalar or connector declared before would either be hidden
    // by the scalar or be given the connector's one cell: its name stays a scalar.
    if (m_scalarNames.count(m_sDeclName.str()) == 0) {
        CString bound = m_sDeclName + "max";
        bool boundFree = !IsConstantName(bound);
        DeclareScalar(bound, float(size - 1));
        if (DeclareArray(m_sDeclName, size) && boundFree)
            m_boundByArray.insert(m_sDeclName.str());
    }
    m_nInitKind = 0;
}

// ----- registers and the operand stack -----

int CDspCodeGen::FindFreeRegister(int keep)
{
    for (int k = 0; k < 8; ++k) {
        if (m_regFree[k])
            return k;
    }
    // Every register is taken. Those that no operand names any more hold values that
    // nothing reads again: they become free (keep is one an operation still holds).
    bool onStack[8] = {};
    for (const SOperand& operand : m_operands) {
        if (operand.reg >= 0)
            onStack[operand.reg] = true;
    }
    for (int k = 0; k < 8; ++k) {
        if (!onStack[k] && k != keep)
            m_regFree[k] = true;
    }
    for (int k = 0; k < 8; ++k) {
        if (m_regFree[k])
            return k;
    }
    throw SDspTooComplex{SDspTooComplex::registers};
}

void CDspCodeGen::FreeRegister(const SOperand& operand)
{
    if (operand.reg >= 0)
        m_regFree[operand.reg] = true;
}

CDspCodeGen::SOperand CDspCodeGen::RegisterOperand(int reg) const
{
    return SOperand{FormatString("xmm%d", reg), reg};
}

const CDspCodeGen::SOperand& CDspCodeGen::Top(int depth) const
{
    // The grammar never completes an operation with fewer operands than it takes; should
    // it ever, the statement is refused rather than read past the stack.
    if (int(m_operands.size()) <= depth)
        throw SDspTooComplex{SDspTooComplex::registers};
    return m_operands[m_operands.size() - 1 - size_t(depth)];
}

CDspCodeGen::SOperand CDspCodeGen::Pop()
{
    SOperand top = Top();
    m_operands.pop_back();
    return top;
}

void CDspCodeGen::PushNumber(float value)
{
    m_fNumber = value;
    RegisterConstant(value);
    m_operands.push_back(SOperand{ConstantName(value), -1});
}

void CDspCodeGen::PushName(const CString& name)
{
    m_operands.push_back(SOperand{name, -1});
}

// ----- scratch variables -----

const CString& CDspCodeGen::Scratch(EScratch scratch)
{
    m_bUse[scratch] = true;
    if (!m_scratchNamed[scratch]) {
        // Names are chosen at the first statement that needs them, after every declaration:
        // a name the source declared itself gets letters added until it is free.
        CString name = kScratchBase[scratch];
        for (;;) {
            const std::string& s = name.str();
            bool taken = m_scalarNames.count(s) != 0 || m_arrayTableNames.count(s) != 0 ||
                         m_constNameSet.count(s) != 0;
            for (int other = 0; other < scratchCount; ++other)
                taken = taken || (other != scratch && m_scratchNamed[other] && m_scratchName[other] == name);
            if (!taken)
                break;
            name += "x";
        }
        m_scratchName[scratch] = name;
        m_scratchNamed[scratch] = true;
    }
    return m_scratchName[scratch];
}

// ----- statements -----

void CDspCodeGen::BeginStatement()
{
    m_operands.clear();
    for (bool& free : m_regFree)
        free = true;
    m_statementStart = m_sCode.size();
    m_assignIndexValid = false;
    m_assignIndexOverwritten = false;
}

void CDspCodeGen::ScalarAssignment()
{
    SOperand value = Top();
    Emit("//Assignment> sLeft=%s", OneLine(value.text).c_str());
    if (value.reg >= 0) {
        Emit("movaps %s,%s;", m_sAssignVar.c_str(), value.text.c_str());
    } else {
        int k = FindFreeRegister();
        Emit("movaps xmm%d,%s;", k, value.text.c_str());
        Emit("movaps %s,xmm%d;", m_sAssignVar.c_str(), k);
    }
    BeginStatement();
}

CString CDspCodeGen::IndexBound(const CString& array)
{
    for (size_t i = 0; i < m_asArrayNames.size(); ++i) {
        if (m_asArrayNames[i] != array)
            continue;
        CString bound = array + "max";
        // The array's own bound, unless the source declared a scalar of that name, which
        // statements could change: then the constant of the same value.
        if (m_boundByArray.count(array.str()) != 0 && m_scalarNames.count(bound.str()) == 0)
            return bound;
        RegisterConstant(float(m_arraySizes[i] - 1));
        return ConstantName(float(m_arraySizes[i] - 1));
    }
    // A scalar indexed as an array: its one cell.
    RegisterConstant(0.0f);
    return ConstantName(0.0f);
}

std::string CDspCodeGen::IndexConversion(const SOperand& value, const CString& array, int reg, bool forAssignment,
                                         const CString& indexVar)
{
    std::string saved;
    m_sCode.swap(saved);
    if (!m_sse2)
        Scratch(scratchTemp);
    if (forAssignment) {
        Emit("//ArrayIndex> sLeft=%s", OneLine(value.text).c_str());
        Emit("//ArrayIndex> m_sAssignVar=%s", OneLine(m_sAssignVar).c_str());
    } else {
        Emit("//ArrayIndexFrom> sLeft=%s", OneLine(value.text).c_str());
    }
    if (value.reg < 0)
        Emit("movaps xmm%d,%s;", reg, value.text.c_str());
    Emit("maxps xmm%d,%s;", reg, Scratch(scratchSmZero).c_str());
    Emit("minps xmm%d,%s;", reg, IndexBound(array).c_str());
    if (m_sse2) {
        Emit("cvtps2dq xmm%d,xmm%d;", reg, reg);
        Emit("movaps %s,xmm%d;", indexVar.c_str(), reg);
    } else {
        const char* temp = Scratch(scratchTemp).c_str();
        Emit("movaps %s,xmm%d;", temp, reg);
        for (int k = 0; k < 4; ++k) {
            Emit("fld %s[%d];", temp, k);
            Emit("fistp %s[%d];", indexVar.c_str(), k);
        }
    }
    m_sCode.swap(saved);
    return saved;
}

void CDspCodeGen::IndexForAssignment()
{
    SOperand value = Pop();
    int reg = value.reg >= 0 ? value.reg : 0;
    m_assignIndexBegin = m_sCode.size();
    EmitText(IndexConversion(value, m_sAssignVar, reg, true, Scratch(scratchArrayIndex)));
    m_assignIndexEnd = m_sCode.size();
    m_assignIndexValue = value;
    m_assignIndexReg = reg;
    m_assignIndexValid = true;
    m_assignIndexOverwritten = false;
}

void CDspCodeGen::ElementAssignment()
{
    SOperand value = Top();
    CString indexVar = Scratch(scratchArrayIndex);
    if (m_assignIndexValid && m_assignIndexOverwritten) {
        // An element read in the value converted its own index into the same variable: the
        // target's index is converted into a second one instead.
        indexVar = Scratch(scratchArrayIndex2);
        std::string conversion = IndexConversion(m_assignIndexValue, m_sAssignVar, m_assignIndexReg, true, indexVar);
        m_sCode = m_sCode.substr(0, m_assignIndexBegin) + conversion + m_sCode.substr(m_assignIndexEnd);
    }
    const char* temp = Scratch(scratchTemp).c_str();
    const char* index = indexVar.c_str();
    const char* array = m_sAssignVar.c_str();
    Emit("//AssignmentArray> sLeft=%s", OneLine(value.text).c_str());
    if (value.reg >= 0)
        Emit("movaps %s,%s;", temp, value.text.c_str());
    Emit("push eax;");
    for (int k = 0; k < 4; ++k) {
        Emit("mov eax,%s[%d];", index, k);
        Emit("shl eax,4;");
        if (k > 0)
            Emit("add eax,%d;", 4 * k);
        if (value.reg >= 0)
            Emit("fld %s[%d];", temp, k);
        else
            Emit("fld %s[%d];", value.text.c_str(), k);
        Emit("fstp %s[eax];", array);
    }
    Emit("pop eax;");
    BeginStatement();
}

void CDspCodeGen::IndexForRead(const CString& array)
{
    SOperand value = Top();
    int reg = value.reg >= 0 ? value.reg : FindFreeRegister();
    EmitText(IndexConversion(value, array, reg, false, Scratch(scratchArrayIndex)));
    m_operands.pop_back();
    if (m_assignIndexValid)
        m_assignIndexOverwritten = true;
}

void CDspCodeGen::ElementRead(const CString& array)
{
    const char* temp = Scratch(scratchTemp).c_str();
    const char* index = Scratch(scratchArrayIndex).c_str();
    Emit("push eax;");
    for (int k = 0; k < 4; ++k) {
        Emit("mov eax,%s[%d];", index, k);
        Emit("shl eax,4;");
        if (k > 0)
            Emit("add eax,%d;", 4 * k);
        Emit("fld %s[eax];", array.c_str());
        Emit("fstp %s[%d];", temp, k);
    }
    int r = FindFreeRegister();
    TakeRegister(r);
    Emit("movaps xmm%d,%s;", r, temp);
    Emit("pop eax;");
    m_operands.push_back(RegisterOperand(r));
}

// ----- operations -----

void CDspCodeGen::Operation(EOperator op)
{
    SOperand right = Top(0);
    SOperand left = Top(1);
    const char* mnemonic = kOperators[op].mnemonic;
    int predicate = kOperators[op].predicate;
    if (left.reg >= 0 && right.reg >= 0) {
        if (predicate < 0)
            Emit("%s %s,%s;", mnemonic, left.text.c_str(), right.text.c_str());
        else
            Emit("%s %s,%s,%d;", mnemonic, left.text.c_str(), right.text.c_str(), predicate);
        FreeRegister(right);
        m_operands.pop_back();
        return;
    }
    // A register operand of the two is not freed: it stays taken to the statement's end.
    int k = FindFreeRegister();
    Emit("movaps xmm%d,%s;", k, left.text.c_str());
    if (predicate < 0)
        Emit("%s xmm%d,%s;", mnemonic, k, right.text.c_str());
    else
        Emit("%s xmm%d,%s,%d;", mnemonic, k, right.text.c_str(), predicate);
    TakeRegister(k);
    m_operands.pop_back();
    m_operands.back() = RegisterOperand(k);
}

void CDspCodeGen::Remainder()
{
    SOperand right = Top(0);
    SOperand left = Top(1);
    const char* temp = Scratch(scratchTemp).c_str();
    const char* temp2 = Scratch(scratchTemp2).c_str();
    // The operands reach temp and temp2 through a free register, which then takes the
    // result: a register that holds a value the statement still needs is never overwritten.
    int r = FindFreeRegister();
    Emit("movaps xmm%d,%s;", r, left.text.c_str());
    Emit("movaps %s,xmm%d;", temp, r);
    Emit("movaps xmm%d,%s;", r, right.text.c_str());
    Emit("movaps %s,xmm%d;", temp2, r);
    // Per lane the x87 partial remainder (FPREM): the remainder of the truncating division,
    // with the sign of the dividend, exact while the quotient stays below 2^64.
    for (int k = 0; k < 4; ++k) {
        Emit("fld %s[%d];", temp2, k);
        Emit("fld %s[%d];", temp, k);
        Emit("fprem;");
        Emit("fstp %s[%d];", temp, k);
        Emit("fstp st(0);");
    }
    Emit("movaps xmm%d,%s;", r, temp);
    m_operands.pop_back();
    m_operands.back() = RegisterOperand(r);
    TakeRegister(r);
}

// Replaces temp lane by lane by the sine table entry at the lane's value (a phase in table
// steps) rounded to the nearest integer and wrapped to 0..65535.
void CDspCodeGen::SineLookups()
{
    // Each lane writes the table's address into the code, and a unit records at most
    // kMaxWaveTableRequests of them: the assembler would stop at the next.
    if (m_tableLookups + 4 > kMaxWaveTableRequests)
        throw SDspTooComplex{SDspTooComplex::tableLookups};
    m_tableLookups += 4;
    const char* temp = Scratch(scratchTemp).c_str();
    for (int k = 0; k < 4; ++k) {
        Emit("fld %s[%d];", temp, k);
        Emit("fistp %s[%d];", temp, k);
        Emit("mov eax,%s[%d];", temp, k);
        Emit("and eax,65535;");
        Emit("shl eax,2;");
        Emit("add eax,sine;");
        Emit("fld [eax];");
        Emit("fstp %s[%d];", temp, k);
    }
}

// The value in periods scaled to table steps in the register (a quarter period on for the
// cosine), through temp, looked up.
void CDspCodeGen::TrigInto(int reg, const SOperand& value, bool quarterTurn)
{
    Emit("movaps xmm%d,%s;", reg, value.text.c_str());
    Emit("mulps xmm%d,%s;", reg, ConstantName(65536.0f).c_str());
    if (quarterTurn)
        Emit("addps xmm%d,%s;", reg, ConstantName(16384.0f).c_str());
    Emit("movaps %s,xmm%d;", Scratch(scratchTemp).c_str(), reg);
    SineLookups();
}

// The value's lanes through temp, each lane by the lines given (with "%s" for temp and "%d"
// for the lane), the result on top of the stack.
void CDspCodeGen::LanesThroughTemp(const SOperand& value, const char* const* laneLines, int lineCount)
{
    const char* temp = Scratch(scratchTemp).c_str();
    int r = -1;
    if (value.reg >= 0) {
        Emit("movaps %s,%s;", temp, value.text.c_str());
    } else {
        r = FindFreeRegister();
        Emit("movaps xmm%d,%s;", r, value.text.c_str());
        Emit("movaps %s,xmm%d;", temp, r);
    }
    for (int k = 0; k < 4; ++k) {
        for (int line = 0; line < lineCount; ++line) {
            std::string text = Text(laneLines[line], temp, k);
            m_sCode += text;
            m_sCode += kCrLf;
        }
    }
    if (value.reg >= 0) {
        Emit("movaps %s,%s;", value.text.c_str(), temp);
    } else {
        Emit("movaps xmm%d,%s;", r, temp);
        TakeRegister(r);
        m_operands.back() = RegisterOperand(r);
    }
}

void CDspCodeGen::Function(EFunction function)
{
    switch (function) {
    case fnSin1:
    case fnCos1: {
        RegisterConstant(65536.0f);
        RegisterConstant(16384.0f);
        SOperand value = Top();
        int r = FindFreeRegister();
        TakeRegister(r);
        TrigInto(r, value, function == fnCos1);
        const char* temp = Scratch(scratchTemp).c_str();
        if (value.reg >= 0) {
            Emit("movaps %s,%s;", value.text.c_str(), temp);
        } else {
            Emit("movaps xmm%d,%s;", r, temp);
            m_operands.back() = RegisterOperand(r);
        }
        break;
    }
    case fnTan1: {
        RegisterConstant(65536.0f);
        RegisterConstant(16384.0f);
        SOperand value = Top();
        const char* temp = Scratch(scratchTemp).c_str();
        int r = FindFreeRegister();
        TakeRegister(r);
        TrigInto(r, value, true);
        Emit("movaps xmm%d,%s;", r, temp);
        int s = FindFreeRegister(r);
        TrigInto(s, value, false);
        if (value.reg >= 0) {
            Emit("movaps %s,%s;", value.text.c_str(), temp);
            Emit("divps xmm%d,xmm%d;", value.reg, r);
        } else {
            Emit("movaps xmm%d,%s;", s, temp);
            Emit("divps xmm%d,xmm%d;", s, r);
            TakeRegister(s);
            m_operands.back() = RegisterOperand(s);
        }
        m_regFree[r] = true;
        break;
    }
    case fnLog10: {
        // log10(2) times log2 of the lane.
        static const char* const kLines[] = {"fldlg2;", "fld %s[%d];", "fyl2x;", "fstp %s[%d];"};
        LanesThroughTemp(Top(), kLines, 4);
        break;
    }
    case fnRndint: {
        // Rounded by the x87 rounding mode: to the nearest, ties to even.
        static const char* const kLines[] = {"fld %s[%d];", "frndint;", "fstp %s[%d];"};
        LanesThroughTemp(Top(), kLines, 3);
        break;
    }
    case fnInt: {
        // Every lane through a 32-bit integer (rounded to the nearest): each lane is a voice,
        // so all four are converted, not lane 0 alone.
        SOperand value = Top();
        const char* temp = Scratch(scratchTemp).c_str();
        int r = FindFreeRegister();
        Emit("movaps xmm%d,%s;", r, value.text.c_str());
        Emit("movaps %s,xmm%d;", temp, r);
        for (int k = 0; k < 4; ++k) {
            Emit("fld %s[%d];", temp, k);
            Emit("fistp %s[%d];", temp, k);
            Emit("fild %s[%d];", temp, k);
            Emit("fstp %s[%d];", temp, k);
        }
        Emit("movaps xmm%d,%s;", r, temp);
        TakeRegister(r);
        m_operands.back() = RegisterOperand(r);
        break;
    }
    case fnMax:
    case fnMin: {
        const char* mnemonic = function == fnMax ? "maxps" : "minps";
        SOperand right = Top(0);
        SOperand left = Top(1);
        int r = FindFreeRegister();
        Emit("movaps xmm%d,%s;", r, right.text.c_str());
        Emit("%s xmm%d,%s;", mnemonic, r, right.text.c_str());
        m_operands.pop_back();
        FreeRegister(right);
        Emit("%s xmm%d,%s;", mnemonic, r, left.text.c_str());
        FreeRegister(left);
        m_operands.back() = RegisterOperand(r);
        TakeRegister(r);
        break;
    }
    }
}

// ----- blocks -----

void CDspCodeGen::StageHead(int stage)
{
    m_nStage = stage;
    Emit("stage%d;", m_nStage);
}

void CDspCodeGen::StageEnd()
{
    Emit("stage1;");
}

void CDspCodeGen::HopHead(int count)
{
    m_nHopCount = count;
    if (count <= 1)
        return;
    // Every hop block jumps to a label of its own: the first is "end", the next "end1" and
    // so on. With one name for all, a jump could reach another block's label and run code
    // again without end.
    m_sHopLabel = m_nHopLabel == 0 ? CString("end") : FormatString("end%d", m_nHopLabel);
    ++m_nHopLabel;
    m_hopStart = m_sCode.size();
    m_hopOpen = true;
    Emit("mov eax,ecx;");
    if (IsPowerOfTwoHop(count))
        Emit("and eax,%d;", count);
    Emit("cmp eax,0;");
    Emit("jnz %s;", m_sHopLabel.c_str());
}

void CDspCodeGen::HopEnd()
{
    if (m_nHopCount <= 1)
        return;
    Emit("%s:", m_sHopLabel.c_str());
    m_hopOpen = false;
}

void CDspCodeGen::LoopHead(int count)
{
    m_nLoopCount = count;
    if (count <= 1)
        return;
    m_sCodeBeforeLoop.swap(m_sCode);
    m_sCode.clear();
    m_loopOwnLabel = m_nLoopLabel++;
    m_sLoopHead = Text("push eax;\r\nmov eax,%d;\r\nstart%d:\r\npush eax;\r\n", count, m_loopOwnLabel);
    m_loopOpen = true;
}

void CDspCodeGen::LoopEnd()
{
    if (m_nLoopCount <= 1)
        return;
    std::string body;
    body.swap(m_sCode);
    m_sCode.swap(m_sCodeBeforeLoop);
    m_sCode += m_sLoopHead;
    m_sCode += body;
    Emit("pop eax;");
    Emit("add eax,-1;");
    Emit("cmp eax,0;");
    Emit("jnz start%d;", m_loopOwnLabel);
    Emit("pop eax;");
    m_loopOpen = false;
}

// ----- the end of a compile -----

void CDspCodeGen::DropStatement()
{
    if (m_statementStart < m_sCode.size())
        m_sCode.resize(m_statementStart);
    m_operands.clear();
}

void CDspCodeGen::DropOpenBlocks()
{
    if (m_loopOpen) {
        m_sCode.swap(m_sCodeBeforeLoop);
        m_sCodeBeforeLoop.clear();
        m_loopOpen = false;
    }
    if (m_hopOpen) {
        m_sCode.resize(m_hopStart);
        m_hopOpen = false;
    }
}

void CDspCodeGen::NoteTooComplex(SDspTooComplex::EReason reason)
{
    if (reason == SDspTooComplex::registers)
        Emit("//Too complex: a statement needs more than eight registers at once; it and what follows are not "
             "compiled");
    else
        Emit("//Too complex: more than %d sine-table lookups; the statement that exceeds them and what follows are not "
             "compiled",
             kMaxWaveTableRequests / 4);
}

CString CDspCodeGen::Result() const
{
    std::string out = m_sDeclarations;
    // A "//" comment after the last declaration, at the very end of the source, would
    // otherwise run on into the first line below.
    size_t lineStart = out.find_last_of("\r\n");
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    if (out.find("//", lineStart) != std::string::npos)
        out += kCrLf;
    static const char* const kScratchForm[] = {"float %s=0.0;", "float %s=0.0;", "int %s=0;", "float %s=0;",
                                               "int %s=0;"};
    for (int s = 0; s < scratchCount; ++s) {
        if (m_bUse[s])
            out += Text(kScratchForm[s], m_scratchName[s].c_str()) + kCrLf;
    }
    for (size_t i = 0; i < m_asConstNames.size(); ++i)
        out += "float " + m_asConstNames[i].str() + "=" + m_asConstValues[i].str() + ";" + kCrLf;
    for (size_t i = 0; i < m_asArrayNames.size(); ++i) {
        out += "float " + m_asArrayNames[i].str() + "[" + std::to_string(m_arraySizes[i]) + "]" +
               m_asArrayInits[i].str() + ";" + kCrLf;
    }
    out += m_sCode;
    return CString(std::move(out));
}
