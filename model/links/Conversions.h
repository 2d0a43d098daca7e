// The value conversions of the link protocol: how an output answers a request of another
// value type, and how an input folds several answers into one integer. Shared by the
// connectors, the module pins, wireless receivers and the properties helper.
//
// Threads: pure functions; any thread.
#pragma once

#include <vector>

#include "platform/String.h"

// Truncation toward zero that is defined for every double: values beyond the int range
// saturate and a NaN gives 0 (a plain cast is undefined there).
int TruncateToInt(double value);

// Float to Int as an output converts: 0.00001 is subtracted from a value below 0.0 and
// added to any other (in double precision), then the result is truncated toward zero;
// so 2.999995 gives 3, 2.99999 gives 2, -0.5 gives 0 and -2.999995 gives -3.
int FloatToInt(float value);

// String to Boolean: true when the text, upper-cased, is exactly "TRUE", "YES", "T", "Y" or
// "ON"; so "yes" is true while "on " and "1" are false.
bool StringToBoolean(const CString& text);

// Float to String: "%g" of the value widened to double, with the run time's texts.
CString FloatToString(float value);

// FloatArray to String: one "%f\r\n" line per element; null and empty give "".
CString FloatArrayToString(const std::vector<float>* values);
