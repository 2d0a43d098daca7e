/*
 * Gives connectors one shared set of value conversions whose results stay defined for a NaN, an
 * out-of-range number or a null array, which is why FloatToInt ends in TruncateToInt.
 */
#include "model/links/Conversions.h"

#include <climits>
#include <cmath>

int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return int(value);
}

int FloatToInt(float value)
{
    double v = value;
    // Done in double because floats near 1000 are about 0.00006 apart, so adding 0.00001 in float
    // would change nothing.
    v += v < 0.0 ? -0.00001 : 0.00001;
    return TruncateToInt(v);
}

bool StringToBoolean(const CString& text)
{
    CString upper = text;
    upper.MakeUpper();
    static const char* const kTrue[] = {"TRUE", "YES", "T", "Y", "ON"};
    for (const char* word : kTrue) {
        if (upper == word)
            return true;
    }
    return false;
}

CString FloatToString(float value)
{
    return FormatString("%g", double(value));
}

CString FloatArrayToString(const std::vector<float>* values)
{
    CString text;
    if (!values)
        return text;
    for (float v : *values)
        text += FormatString("%f\r\n", double(v));
    return text;
}
