#include "components/data/text/StringComponents.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "code/CodeUnit.h"
#include "components/shared/PinAccess.h"
#include "model/links/ConnIn.h"
#include "model/links/Conversions.h"
#include "symbols/ConnType.h"

namespace {

// The first link's string array or code unit, asked with the call id; null without one.
std::vector<CString>* InputStringArray(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetStringArray(callId) : nullptr;
}

CCodeUnit* InputCode(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetCode(callId) : nullptr;
}

bool IsOneOf(const char* set, char ch)
{
    return ch != '\0' && std::strchr(set, ch) != nullptr;
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// A printf format taken apart around its one conversion: the literal text before and after it
// ("%%" already turned into "%") and the conversion rebuilt from its flags, width, precision
// and conversion character, without length modifiers (the value is always a plain int or
// double).
struct SNumberFormat {
    CString before;
    CString spec;
    CString after;
    bool hasConversion = false;
    bool floating = false;
};

// False for a format that cannot be used with exactly one int or double: a second conversion,
// a conversion of any other kind (strings, pointers, %n), a "*" width or precision, one above
// the limit, or a "%" that ends the format.
bool ParseNumberFormat(const std::string& f, SNumberFormat& out)
{
    size_t k = 0;
    CString* text = &out.before;
    while (k < f.size()) {
        const char ch = f[k++];
        if (ch != '%') {
            *text += ch;
            continue;
        }
        if (k < f.size() && f[k] == '%') {
            *text += '%';
            ++k;
            continue;
        }
        if (out.hasConversion)
            return false;
        std::string spec = "%";
        while (k < f.size() && IsOneOf("-+ #0", f[k]))
            spec += f[k++];
        for (int part = 0; part < 2; ++part) {  // the width, then the precision
            if (part == 1) {
                if (k >= f.size() || f[k] != '.')
                    break;
                spec += f[k++];
            }
            int value = 0;
            while (k < f.size() && IsDigit(f[k])) {
                value = value * 10 + (f[k] - '0');
                if (value > CInstFormatString::kMaxFormatField)
                    return false;  // a field this wide would allocate without bound
                spec += f[k++];
            }
        }
        std::string length;
        if (f.compare(k, 3, "I64") == 0 || f.compare(k, 3, "I32") == 0) {
            length = f.substr(k, 3);
            k += 3;
        } else {
            while (k < f.size() && IsOneOf("hlLqjztI", f[k]))
                length += f[k++];
        }
        if (k >= f.size())
            return false;
        const char conversion = f[k++];
        if (IsOneOf("diuoxXc", conversion)) {
            // h and hh narrow a promoted int, which reads nothing more.
            if (length == "h" || length == "hh")
                spec += length;
        } else if (IsOneOf("eEfFgG", conversion)) {
            out.floating = true;
        } else {
            return false;
        }
        spec += conversion;
        out.spec = CString(spec);
        out.hasConversion = true;
        text = &out.after;
    }
    return true;
}

// The format applied to one number: a floating conversion takes it as a double, an integer
// conversion truncated toward zero. False (result untouched) for a format ParseNumberFormat
// refuses.
bool FormatOneNumber(const CString& format, double number, CString& result)
{
    SNumberFormat parts;
    if (!ParseNumberFormat(format.str(), parts))
        return false;
    result = parts.before;
    if (parts.hasConversion) {
        if (parts.floating)
            result += FormatString(parts.spec, number);
        else
            result += FormatString(parts.spec, TruncateToInt(number));
    }
    result += parts.after;
    return true;
}

}  // namespace

// ----- the components computed on request -----

CString CInstStringArrayToString::R2L_GetString(int callId, short i, CInstCustom* context)
{
    CString joined;
    if (const std::vector<CString>* array = InputStringArray(this, 0, callId)) {
        for (const CString& entry : *array)
            joined += entry;
    }
    return joined;
}

std::vector<CString>* CInstStringToStringArray::R2L_GetStringArray(int callId, short i)
{
    const CString text = InputText(this, 0, callId);
    m_array.clear();
    for (char ch : text.str())
        m_array.push_back(CString(ch));
    return &m_array;
}

CString CInstStringReplace::R2L_GetString(int callId, short i, CInstCustom* context)
{
    CString text = InputText(this, 0, callId);
    const int pos = InputInt(this, 1, callId);
    const CString with = InputText(this, 2, callId);
    if (pos < 0 || pos >= text.GetLength())
        return text;
    const size_t count = std::min(size_t(text.GetLength() - pos), size_t(with.GetLength()));
    text.str().replace(size_t(pos), count, with.str(), 0, count);
    return text;
}

CString CInstStringSplit::R2L_GetString(int callId, short i, CInstCustom* context)
{
    const CString text = InputText(this, 0, callId);
    const int pos = InputInt(this, 1, callId);
    if (i == 0)
        return pos >= 1 ? text.Left(pos) : CString();
    return text.Mid(std::max(pos, 0));
}

int CInstStringFind::R2L_GetInt(int callId, short i)
{
    CString text = InputText(this, 0, callId);
    CString find = InputText(this, 1, callId);
    if (!InputBoolean(this, 2, callId)) {
        text.MakeUpper();
        find.MakeUpper();
    }
    return FindLetters(text, find);
}

int CInstStringLength::R2L_GetInt(int callId, short i)
{
    return InputText(this, 0, callId).GetLength();
}

CString CInstStringExtract::R2L_GetString(int callId, short i, CInstCustom* context)
{
    const CString text = InputText(this, 0, callId);
    const int pos = InputInt(this, 1, callId);
    const int count = InputInt(this, 2, callId);
    if (pos < 0 || pos >= text.GetLength())
        return CString();
    return text.Mid(pos, count);  // nothing for a negative count; stops at the end
}

int CInstStringToAscii::R2L_GetInt(int callId, short i)
{
    const CString text = InputText(this, 0, callId);
    return text.IsEmpty() ? 0 : int(BYTE(text.str()[0]));
}

CString CInstAsciiToString::R2L_GetString(int callId, short i, CInstCustom* context)
{
    const int code = InputInt(this, 0, callId);
    return code == 0 ? CString() : CString(char(code & 0xFF));
}

CString CInstStringAdd::R2L_GetString(int callId, short i, CInstCustom* context)
{
    return InputText(this, 0, callId) + InputText(this, 1, callId);
}

// ----- Format String -----

CString CInstFormatString::R2L_GetString(int callId, short i, CInstCustom* context)
{
    return m_result;
}

void CInstFormatString::L2R_TriggerId(int callId, short i)
{
    m_result.Empty();
    CString format = InputText(this, 1, callId);
    if (format.Find("%s") >= 0)
        return;
    CConnIn* value = GetInput(0);
    if (!value || value->GetLinkCount() == 0)
        return;
    if (!format.IsEmpty() && format[0] != '%')
        format = "%" + format;
    const float sum = value->GetFloat(callId);
    const double number = value->GetSourceType() == CT_FLOAT ? double(sum) : double(TruncateToInt(sum));
    if (!FormatOneNumber(format, number, m_result))
        return;
    SendFromOutput(this, 0, callId);
}

// ----- Sort String Array -----

std::vector<CString>* CInstSortStringArray::R2L_GetStringArray(int callId, short i)
{
    return &m_sorted;
}

CString CInstSortStringArray::R2L_GetString(int callId, short i, CInstCustom* context)
{
    CString lines;
    for (const CString& entry : m_sorted)
        lines += entry + "\r\n";
    return lines;
}

void CInstSortStringArray::L2R_TriggerId(int callId, short i)
{
    const std::vector<CString>* array = InputStringArray(this, 0, NewCallId());
    if (!array)
        return;
    // Sorted in a copy: the array read may be this component's own, through a feedback link.
    std::vector<CString> sorted(*array);
    std::sort(sorted.begin(), sorted.end());  // unsigned byte order, as the run time compares
    m_sorted.swap(sorted);
    SendFromOutput(this, 0, NewCallId());
}

// ----- String Get At -----

CString CInstStringGetAt::R2L_GetString(int callId, short i, CInstCustom* context)
{
    return m_result;
}

void CInstStringGetAt::L2R_TriggerId(int callId, short i)
{
    if (i != 2)
        return;
    m_result.Empty();
    const std::vector<CString>* array = InputStringArray(this, 0, NewCallId());
    const int index = InputInt(this, 1, NewCallId());
    if (array && index >= 0 && size_t(index) < array->size())
        m_result = (*array)[size_t(index)];
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

// ----- Code to Str'g -----

CString CInstCodeToString::R2L_GetString(int callId, short i, CInstCustom* context)
{
    const CCodeUnit* unit = InputCode(this, 0, callId);
    return unit ? unit->Dump() : CString("CInstEditML::R2L_GetString");
}

void CInstCodeToString::L2R_TriggerId(int callId, short i)
{
    SendFromOutput(this, 0, callId);
}
