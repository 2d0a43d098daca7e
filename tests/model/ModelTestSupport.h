// Small symbols, a recording component and a module fixture shared by the model tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/InstCustom.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/Schematic.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/String.h"
#include "engine/Synth.h"
#include "symbols/Symbol.h"
#include "symbols/SymbolLibrary.h"

namespace modeltest {

// A symbol of the test's own making: pins are (type, x, y) in grid squares.
struct PinDef {
    int type;
    float x;
    float y;
    const char* label = "";
};

inline std::unique_ptr<CSymbol> MakeSymbol(int id, const std::vector<PinDef>& inputs,
                                           const std::vector<PinDef>& outputs,
                                           const std::vector<const char*>& tags = {})
{
    auto symbol = std::make_unique<CSymbol>(&SymbolLibrary());
    symbol->SetId(id);
    symbol->SetBounds(-1, 0, 6, 4);
    for (const PinDef& p : inputs)
        symbol->AddInput(p.type, p.x, p.y, p.label);
    for (const PinDef& p : outputs)
        symbol->AddOutput(p.type, p.x, p.y, p.label);
    for (const char* t : tags)
        symbol->AddTag(t);
    return symbol;
}

// A component that records what reaches it and answers with values the test sets.
class CRecorder : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    // Own data written after the common record: one int.
    int m_own = 0;
    float m_floatAnswer = 0.0f;
    bool m_boolAnswer = false;
    CString m_stringAnswer;
    bool m_triggerOnLink = true;
    int m_floatRequests = 0;
    int m_boolRequests = 0;
    int m_stringRequests = 0;
    int m_evaluateFreeze = -1;  // the engine's redraw freeze seen inside Evaluate
    std::vector<std::string> m_log;
    std::vector<int> m_ids;  // call ids of the logged notifications, in order

    void SaveBinData(CArchive& ar) override { ar << m_own; }
    void LoadBinData(CArchive& ar, int) override { ar >> m_own; }
    float R2L_GetFloat(int, short) override { ++m_floatRequests; return m_floatAnswer; }
    bool R2L_GetBoolean(int, short) override { ++m_boolRequests; return m_boolAnswer; }
    CString R2L_GetString(int, short, CInstCustom*) override { ++m_stringRequests; return m_stringAnswer; }
    bool TriggerOnLink(short) override { return m_triggerOnLink; }
    void L2R_TriggerId(int id, short i) override { Log("trigger", id, i); }
    void L2R_MouseEvent(int id, CMouseMsg*, short i) override { Log("mouse", id, i); }
    void R2L_SetCapture(int id, CLink*, short i) override { Log("capture", id, i); }
    void R2L_ReleaseCapture(int id, short i) override { Log("release", id, i); }
    void InputLinksChanged(short i) override { Log("inputs", -1, i); }
    void OutputLinksChanged(short i) override
    {
        Log("outputs", -1, i);
        CInstCustom::OutputLinksChanged(i);
    }
    void L2R_InOutTypeChanged(int id, short i) override
    {
        Log("typechanged", id, i);
        CInstCustom::L2R_InOutTypeChanged(id, i);
    }
    void L2R_RelinkInLinksChanged(int id, short i) override
    {
        Log("relink", id, i);
        CInstCustom::L2R_RelinkInLinksChanged(id, i);
    }
    void Evaluate() override
    {
        CSynth* engine = GetTopLevel();
        m_evaluateFreeze = engine ? engine->m_redrawFreeze : -1;
    }

private:
    void Log(const char* what, int id, short i)
    {
        m_log.push_back(std::string(what) + " " + std::to_string(i));
        m_ids.push_back(id);
    }
};

// A component of the factory's type id, appended to the module's schematic.
inline CInstCustom* MakeInModule(CSynth* engine, CInstModule* module, int typeId)
{
    CInstCustom* c = module->CreateInst(engine, module, typeId, 0, 0);
    module->GetSchematic()->AddComponent(c);
    return c;
}

// A link from output k of a to input m of b, listed in the module's schematic.
inline CLink* LinkInModule(CInstModule* module, CInstCustom* a, int k, CInstCustom* b, int m)
{
    CLink* link = new CLink(module);
    link->SetStartConnector(a->GetOutput(k));
    link->SetEndConnector(b->GetInput(m));
    module->GetSchematic()->AddLink(link);
    return link;
}

// An engine, a top module holding components in its schematic, and helpers to link them.
class ModuleFixture : public ::testing::Test {
protected:
    ModuleFixture()
        : floatSymbol(MakeSymbol(900, {{CT_FLOAT, 0, 1}, {CT_FLOAT, 0, 3}}, {{CT_FLOAT, 4, 2}})),
          module(new CInstModule(&engine, nullptr, nullptr, 10, 10))
    {
    }
    ~ModuleFixture() override { delete module; }

    CSchematic& Schematic() { return *module->GetSchematic(); }

    // A component with two Float inputs and one Float output, appended to the schematic.
    CRecorder* Add(const char* caption = "")
    {
        CRecorder* c = new CRecorder(&engine, module, floatSymbol.get(), 0, 0);
        c->SetCaption(caption);
        Schematic().AddComponent(c);
        return c;
    }

    // A link from output k of a to input m of b, listed in the schematic.
    CLink* Connect(CInstCustom* a, int k, CInstCustom* b, int m) { return LinkInModule(module, a, k, b, m); }

    CSynth engine;
    std::unique_ptr<CSymbol> floatSymbol;
    CInstModule* module;
};

// Bytes of an archive written by fn.
template <class Fn>
std::vector<BYTE> Store(Fn fn)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        fn(ar);
        ar.Close();
    }
    return file.Detach();
}

// Reads bytes with fn; answers the bytes left unread.
template <class Fn>
long long Load(const std::vector<BYTE>& bytes, Fn fn)
{
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    fn(ar);
    return ar.BytesLeft();
}

// Hex text (as the Python encoders print it) to bytes.
inline std::vector<BYTE> FromHex(const std::string& text)
{
    std::vector<BYTE> out;
    std::string digits;
    for (char ch : text) {
        if (isxdigit(static_cast<unsigned char>(ch)))
            digits += ch;
    }
    for (size_t k = 0; k + 1 < digits.size(); k += 2)
        out.push_back(BYTE(std::stoi(digits.substr(k, 2), nullptr, 16)));
    return out;
}

// One record per line of hex text (as the Python encoders print them); with skipEmpty, empty
// lines give no record.
inline std::vector<std::vector<BYTE>> FromHexLines(const std::string& text, bool skipEmpty = false)
{
    std::vector<std::vector<BYTE>> records;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start || !skipEmpty)
            records.push_back(FromHex(text.substr(start, end - start)));
        start = end + 1;
    }
    return records;
}

// The framework's archive encoding, written independently in Python: integers little-endian
// with struct, strings with the three length-prefix forms.
inline const char* PythonArchive()
{
    return R"(
import struct, sys
def cstr(b):
    n = len(b)
    if n < 255:
        head = struct.pack('<B', n)
    elif n < 0xFFFE:
        head = struct.pack('<BH', 0xFF, n)
    else:
        head = struct.pack('<BHI', 0xFF, 0xFFFF, n)
    return head + b
def caption(n):
    return bytes((65 + k % 26) for k in range(n))
)";
}

}  // namespace modeltest
