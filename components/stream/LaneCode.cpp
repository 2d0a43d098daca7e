/*
 * Builds assembler text for cells read or written one lane at a time, and hands fixed texts to the
 * compiler. The helpers return statement strings, not results: the work they describe is done when
 * the finished text runs inside a component. GatherLanes and SineTableLanes both load lane n into
 * the lowest word of xmm n and end with the same unpack sequence, so the register numbers in their
 * loops and in kUnpackLanes must stay in step. CInstFixedCode takes a complete text and compiles
 * it during construction, alone or through a shared class unit.
 */
#include "components/stream/LaneCode.h"

namespace {

// xmm0 to xmm3 hold lanes 0 to 3 in their lowest words: one register of the four.
const char* const kUnpackLanes = "unpcklps xmm0,xmm2;unpcklps xmm1,xmm3;unpcklps xmm0,xmm1;";

}  // namespace

// The argument is the operand's name as it stands in the text, so this function reads no sample
// data itself. The text it returns ends with a semicolon, so a caller can append further
// statements directly.
CString GatherLanes(const char* cell)
{
    // The loop count is fixed by the four registers that kUnpackLanes expects; lane 2, for
    // example, yields "movss xmm2,cell[2];" when the operand is named cell.
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString("movss xmm%d,%s[%d];", lane, cell, lane);
    // With lanes a, b, c, d the first unpack leaves a,c in the low half of xmm0, the second leaves
    // b,d in the low half of xmm1, and the third interleaves these to a,b,c,d. Swapping the
    // operand pairs would change the lane order.
    return text + kUnpackLanes;
}

// The store text is inserted as it stands, so it must end with its own semicolon and leave xmm0
// alone, which holds the old cell at that point. It may use xmm1, because that register is loaded
// only afterwards.
CString StoreLaneZeroWhole(const char* cell, const char* laneZeroStore)
{
    // The whole read comes before the 4-byte store so that it need not wait for it. The new lane 0
    // goes through xmm1 because movss between registers replaces just the lowest word, while movss
    // from memory into xmm0 would clear lanes 1 to 3. With old lanes 5,6,7,8 and a stored 9, the
    // cell ends as 9,6,7,8.
    return FormatString("movaps xmm0,%s;%smovss xmm1,%s[0];movss xmm0,xmm1;movaps %s,xmm0;", cell, laneZeroStore,
                        cell, cell);
}

// Both forms pass the indices through memory to reach EAX, since the table is addressed by an
// integer register. The caller's text must supply the names used here: sine in both forms, mask in
// the SSE2 form. The scratch cell must be 16-byte aligned, as movaps requires.
CString SineTableLanes(bool sse2, const char* scratch)
{
    // The four input lanes must be in scratch before the loop starts, because its first pass
    // already overwrites xmm0 with a table entry.
    CString text;
    // In the SSE2 form scratch receives finished, wrapped indices. In the other form it receives
    // the floats as they are, and the loop turns them into integers one at a time.
    if (sse2)
        text += FormatString("cvtps2dq xmm0,xmm0;pand xmm0,mask;movaps %s,xmm0;", scratch);
    else
        text += FormatString("movaps %s,xmm0;", scratch);
    // One lane is finished completely before the next, so EAX can serve all four in turn. For an
    // input of 65537.5 the tie rounds to 65538 and the wrap gives entry 2; for -1 the wrap gives
    // entry 65535.
    for (int lane = 0; lane < 4; ++lane) {
        // The integer replaces the float in the same lane of scratch, which is possible because
        // fld has already taken the value. It is stored before wrapping, so in this form scratch
        // keeps the unwrapped integers and the wrap happens in EAX only.
        if (!sse2)
            text += FormatString("fld %s[%d];fistp %s[%d];", scratch, lane, scratch, lane);
        // This load must follow the fistp of the same lane, otherwise EAX would take the bits of
        // the float as an index.
        text += FormatString("mov eax,%s[%d];", scratch, lane);
        if (!sse2)
            text += "and eax,65535;";
        // The factor 4 is the size of a float, so EAX counts table entries and not bytes. The wrap
        // to 0 to 65535 keeps the address within 65536 entries, which the table has to provide.
        text += FormatString("movss xmm%d,[eax*4+sine];", lane);
    }
    // The gathered entries stay in registers from the table to the result, so no 16-byte load has
    // to wait for four small stores.
    return text + kUnpackLanes;
}

// The text decides whether anything is compiled, and classUnit decides how. A null text leaves the
// component built by its base class but without code from here, even when classUnit is given.
CInstFixedCode::CInstFixedCode(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                               const char* text, CCodeUnit** classUnit)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    // Set before either compile call, because the texts may use forms that the language itself
    // does not have.
    m_programForms = true;
    // A caller can pass null when there is no text to compile yet; m_codeText is then left as the
    // base class set it.
    if (!text)
        return;
    // Stored before compiling, since neither compile call below is handed the text as an argument.
    m_codeText = text;
    // The pointer tested here is the address of the class's unit pointer, not the unit itself, so
    // a class can pass it while its unit is still null.
    if (classUnit)
        CompileCodeShared(classUnit);
    else
        CompileCode();
}
