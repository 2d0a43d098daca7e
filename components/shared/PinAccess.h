// Reading a component's inputs and sending from its outputs by index, for the value
// components of every family. A connector the component lacks (a symbol without that pin)
// reads as unlinked and sends nothing, so a damaged or foreign symbol never crashes a pass.
#pragma once

#include "model/InstCustom.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/graphics/GdipTypes.h"

// The first link's Area or Colour, asked with the call id; null without one.
inline gdip::RectF* InputArea(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetArea(callId) : nullptr;
}

inline DWORD* InputColour(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetColor(callId) : nullptr;
}

// The first link's Pen, asked with the call id and scale (pixels per grid square); null
// without one.
inline gdip::Pen* InputPen(CInstCustom* owner, int k, int callId, float scale)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetPen(callId, scale) : nullptr;
}

// The concatenated text of the links; empty without links.
inline CString InputText(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->GetString(callId) : CString();
}

// The OR of the links; false without links.
inline bool InputBoolean(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in && in->GetBoolean(callId);
}

// The sum of the links (truncated toward zero for Int); 0 without links.
inline float InputFloat(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->GetFloat(callId) : 0.0f;
}

inline int InputInt(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->GetInt(callId) : 0;
}

// Input k read into a kept value of its type (for components written once for several value
// types): a Float, Int or String always (0 or empty without links); a Colour (an ARGB DWORD)
// or an Area only when the input answers one, so the value kept before stays when it answers
// none.
inline void ReadInput(CInstCustom* owner, int k, int callId, float& value)
{
    value = InputFloat(owner, k, callId);
}

inline void ReadInput(CInstCustom* owner, int k, int callId, int& value)
{
    value = InputInt(owner, k, callId);
}

inline void ReadInput(CInstCustom* owner, int k, int callId, CString& value)
{
    value = InputText(owner, k, callId);
}

inline void ReadInput(CInstCustom* owner, int k, int callId, DWORD& colour)
{
    if (const DWORD* answered = InputColour(owner, k, callId))
        colour = *answered;
}

inline void ReadInput(CInstCustom* owner, int k, int callId, gdip::RectF& area)
{
    if (const gdip::RectF* answered = InputArea(owner, k, callId))
        area = *answered;
}

// A trigger from output k with the given call id.
inline void SendFromOutput(CInstCustom* owner, int k, int callId)
{
    if (CConnOut* out = owner->GetOutput(k))
        out->SendTrigger(callId);
}
