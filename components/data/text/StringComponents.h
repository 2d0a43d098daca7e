// The string components: small components that compute strings, positions and string arrays
// from their inputs. Lengths and positions count bytes (strings are 8-bit); positions start
// at 0. A string array is an ordered std::vector<CString> owned by the component answering
// R2L_GetStringArray, valid until that component changes it.
//
//   "Float to String" (7)          Float                       -> String (always empty)
//   "Code to Str'g" (31)           Code                        -> String, the unit's dump
//   "String Add" (128)             String, String              -> String, the two joined
//   "String Get At" (273)          StringArray, Int "Index",   -> String "String at specified
//                                  Trigger "Get"                  index", Trigger "Done"
//   "Sort String Array" (277)      StringArray                 -> StringArray, sorted
//   "Format String" (407)          String "Value",             -> String "Formatted String"
//                                  String "Format"
//   "ASCII to String" (431)        Int                         -> String of that one byte
//   "String to ASCII" (432)        String                      -> Int, first byte 0 to 255
//   "String Extract" (433)         String, Int "Pos",          -> String
//                                  Int "Count"
//   "String Length" (434)          String                      -> Int, bytes
//   "String Find" (435)            String, String "Find",      -> Int "Position or -1"
//                                  Boolean "Case"
//   "String Split" (436)           String, Int "Pos"           -> String "Left of Pos",
//                                                                 String "Right of Pos"
//   "String Replace" (437)         String, Int "Pos",          -> String
//                                  String "Str"
//   "String to String Array" (438) String                      -> StringArray, one per byte
//   "String Array to String" (441) StringArray                 -> String, entries joined
//
// Inputs read as the connectors fold their links: a String input joins them in link order, an
// Int input sums them truncated, a Boolean input ORs them, a StringArray or Code input answers
// its first link (null without links).
//
// Most compute on request with the request's call id and pass triggers on without computing;
// "Format String", "Sort String Array" and "String Get At" compute when a trigger arrives and
// keep the result. None saves anything beyond the common component record.
//
// Threads: the thread that sends the request or trigger (normally the GUI thread); no lock.
#pragma once

#include <vector>

#include "components/data/InstTriggerPassOn.h"

// The components computed on request: a trigger on any input goes on from every output, in
// output order, with its own call id, once per call id (a repeated id is dropped).
class CInstStringOnRequest : public CInstTriggerPassOn {
public:
    using CInstTriggerPassOn::CInstTriggerPassOn;
};

// "String Array to String": the entries of input 0's array joined with no separator; empty
// without an array.
class CInstStringArrayToString : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
};

// "String to String Array": one one-byte entry per byte of input 0, rebuilt at every request.
class CInstStringToStringArray : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    std::vector<CString>* R2L_GetStringArray(int callId, short i) override;

private:
    std::vector<CString> m_array;
};

// "String Replace": for 0 <= Pos < length(T), "Str" overwrites T from Pos, the result keeping
// the length of T (what would run past its end is dropped); otherwise T unchanged.
class CInstStringReplace : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
};

// "String Split": output 0 the first min(Pos, length) bytes (empty for Pos < 1), output 1 the
// rest from max(Pos, 0); the two joined always give the input.
class CInstStringSplit : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
};

// "String Find": the byte position of the first place where the text holds "Find" as whole
// letters (FindLetters: never inside a letter the text keeps in its own form, whose bytes read
// as other letters), -1 when it holds none or "Find" is empty. Without "Case" (or unlinked) both
// are upper-cased first, ASCII letters only.
class CInstStringFind : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    int R2L_GetInt(int callId, short i) override;
};

class CInstStringLength : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    int R2L_GetInt(int callId, short i) override;
};

// "String Extract": for 0 <= Pos < length, up to "Count" bytes from Pos (stopping at the end;
// a negative count gives nothing); otherwise empty.
class CInstStringExtract : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
};

// "String to ASCII": the first byte as 0 to 255; 0 for an empty string.
class CInstStringToAscii : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    int R2L_GetInt(int callId, short i) override;
};

// "ASCII to String": empty for code 0, else one byte, the code's low eight bits (so 256 gives
// a string holding one zero byte).
class CInstAsciiToString : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
};

class CInstStringAdd : public CInstStringOnRequest {
public:
    using CInstStringOnRequest::CInstStringOnRequest;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
};

// "Format String": printf formatting of one number, on a trigger at any input:
//  - the format is read; one that contains "%s" anywhere leaves the result empty and sends
//    nothing, as does an unlinked "Value" input;
//  - a format not starting with "%" gets one in front ("5.2f" is "%5.2f");
//  - the value is "Value" read as a Float (its links summed); formatted as a double when the
//    first link comes from a Float output, else truncated to a 32-bit integer;
//  - then the trigger goes on from output 0 with the caller's call id.
// Only a format with at most one conversion of d, i, u, o, x, X, c, e, E, f, F, g or G is used;
// the conversion takes the value in the form it needs (an integer conversion truncates a
// double, a floating one widens an integer), length modifiers are ignored, and widths and
// precisions go up to kMaxFormatField. Any other format (a second conversion, %p, %n, %5s, a "*"
// width, a lone "%") leaves the result empty and sends nothing: it would read a value that is
// not there, or write through one.
// Requests answer the stored result; it is empty until the first trigger.
class CInstFormatString : public CInstCustom {
public:
    // Widest field and longest precision a format may ask for, in characters.
    static constexpr int kMaxFormatField = 4096;

    using CInstCustom::CInstCustom;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    CString m_result;
};

// "Sort String Array", on a trigger at any input (repeated ids included): input 0's array is
// read with a new call id; without one nothing changes and nothing is sent; otherwise a copy
// sorted ascending by byte order (upper case before lower case) replaces the held array and a
// trigger goes on with a new call id. Requests answer the held array; a String reader gets its
// entries each followed by "\r\n".
class CInstSortStringArray : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    std::vector<CString>* R2L_GetStringArray(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    std::vector<CString> m_sorted;
};

// "String Get At", on a trigger at "Get" (input 2; the others are ignored): the array and then
// the index are read, each with a new call id; the result becomes the entry at the index when
// there is one, else empty; then output 0 and "Done" send, each with a new call id. Requests
// answer the held result.
class CInstStringGetAt : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    CString m_result;
};

// "Code to Str'g": the text dump of input 0's code unit (CCodeUnit::Dump), or the text
// "CInstEditML::R2L_GetString" without one. Every trigger goes on from output 0, repeats
// included.
class CInstCodeToString : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void L2R_TriggerId(int callId, short i) override;
};

// "Float to String": only a name. It never reads its input and passes no trigger; its String
// output answers the empty text, so readers of other types get 0.0, 0 or false through the
// output's conversions. No description.
class CInstFloatToString : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
};
