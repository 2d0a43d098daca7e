// The value requests a routing component (Multiplexer, Selector) answers from the one data input
// it routes: the plain forms and the bus forms, each passed to the input connector's operation of
// the same kind with the same arguments but the connector index, and its answer returned.
// X(answer type, operation, parameters, input connector's operation, its arguments). The
// parameters name the index of the output asked, k, and the call id, callId.
#pragma once

#include <type_traits>

// The answer of a request that goes on nowhere: 0, 0.0, false, null or the empty text.
template <class Answer>
Answer RoutedNeutral()
{
    if constexpr (!std::is_void_v<Answer>)
        return Answer{};
}

#define ZV_ROUTED_VALUE_REQUESTS(X)                                                                            \
    X(float, R2L_GetFloat, (int callId, short k), GetFloat, (callId))                                          \
    X(int, R2L_GetInt, (int callId, short k), GetInt, (callId))                                                \
    X(bool, R2L_GetBoolean, (int callId, short k), GetBoolean, (callId))                                       \
    X(CString, R2L_GetString, (int callId, short k, CInstCustom* context), GetString, (callId, context))       \
    X(std::vector<float>*, R2L_GetFloatArray, (int callId, short k), R2L_GetFloatArray, (callId))              \
    X(gdip::RectF*, R2L_GetArea, (int callId, short k), R2L_GetArea, (callId))                                 \
    X(DWORD*, R2L_GetColor, (int callId, short k), R2L_GetColor, (callId))                                     \
    X(gdip::Pen*, R2L_GetPen, (int callId, float scale, short k), R2L_GetPen, (callId, scale))                 \
    X(CHeapCellArray*, R2L_GetPointArray, (int callId, short k), R2L_GetPointArray, (callId))                  \
    X(gdip::Font*, R2L_GetFont, (int callId, float scale, short k), R2L_GetFont, (callId, scale))              \
    X(CZVBitmap*, R2L_GetZVBitmap, (int callId, short k), R2L_GetZVBitmap, (callId))                           \
    X(gdip::StringFormat*, R2L_GetStringFormat, (int callId, short k), R2L_GetStringFormat, (callId))          \
    X(CValueArray*, R2L_GetGraph, (int callId, short k), R2L_GetGraph, (callId))                               \
    X(std::vector<gdip::Bitmap*>*, R2L_GetBitmapArray, (int callId, short k), R2L_GetBitmapArray, (callId))    \
    X(gdip::Bitmap*, R2L_GetBitmap, (int callId, short k), R2L_GetBitmap, (callId))                            \
    X(std::vector<CString>*, R2L_GetStringArray, (int callId, short k), R2L_GetStringArray, (callId))          \
    X(std::vector<int>*, R2L_GetIntArray, (int callId, short k), R2L_GetIntArray, (callId))                    \
    X(CMem*, R2L_GetMem, (int callId, short k), R2L_GetMem, (callId))                                          \
    X(std::vector<CMem*>*, R2L_GetMemArray, (int callId, short k), R2L_GetMemArray, (callId))                  \
    X(float*, R2L_GetColourMatrix, (int callId, short k), R2L_GetColourMatrix, (callId))                       \
    X(gdip::RectF*, R2L_GetViewArea, (int callId, short k), R2L_GetViewArea, (callId))                         \
    X(bool, R2L_GetWndArea, (int callId, float* x, float* y, float* width, float* height, short k),            \
      R2L_GetWndArea, (callId, x, y, width, height))                                                           \
    X(float, R2L_BusGetFloat, (CString name, int callId, short k), R2L_BusGetFloat, (name, callId))            \
    X(int, R2L_BusGetInt, (CString name, int callId, short k), R2L_BusGetInt, (name, callId))                  \
    X(CString, R2L_BusGetString, (CString name, int callId, short k), R2L_BusGetString, (name, callId))        \
    X(gdip::RectF*, R2L_BusGetArea, (CString name, int callId, short k), R2L_BusGetArea, (name, callId))       \
    X(DWORD*, R2L_BusGetColor, (CString name, int callId, short k), R2L_BusGetColor, (name, callId))           \
    X(gdip::Pen*, R2L_BusGetPen, (CString name, int callId, float scale, short k), R2L_BusGetPen,              \
      (name, callId, scale))                                                                                   \
    X(std::vector<float>*, R2L_BusGetFloatArray, (CString name, int callId, short k), R2L_BusGetFloatArray,    \
      (name, callId))                                                                                          \
    X(std::vector<CString>*, R2L_BusGetStringArray, (CString name, int callId, short k),                       \
      R2L_BusGetStringArray, (name, callId))                                                                   \
    X(float*, R2L_BusGetColourMatrix, (CString name, int callId, short k), R2L_BusGetColourMatrix,             \
      (name, callId))
