// The Code component's record against an independent Python struct encoder: each version gate
// (7, 24, 25, 26, 71, 73) read as it stands, a save at the current version read back to equal
// bytes, and short or damaged records refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "code/CpuFeatures.h"
#include "code/LanguageRunner.h"
#include "components/stream/code/InstCode.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;

namespace {

// The record as the format describes it, from its fields: argv holds version, source, unit
// bytes (hex, "-" for none), width, height, input count, output count, assembler text, SSE2
// byte, and "u8" for the unit byte of value 2 (a damaged record).
const char* const kEncoder = R"(
import struct, sys
version, source, unit, width, height, nin, nout, codetext, sse2 = sys.argv[1:10]
version = int(version)
def string(s):
    b = s.encode('latin-1')
    if len(b) < 0xFF:
        return struct.pack('<B', len(b)) + b
    return struct.pack('<BH', 0xFF, len(b)) + b
out = b''
if version >= 25:
    if unit == '-':
        out += struct.pack('<B', 0)
    else:
        out += struct.pack('<B', 1) + bytes.fromhex(unit)
out += string(source)
if version >= 7:
    out += struct.pack('<ffBB', float(width), float(height), int(nin), int(nout))
if version >= 71:
    out += string(codetext)
if version >= 73:
    out += struct.pack('<B', int(sse2))
print(out.hex())
)";

// A unit record of the older layouts (before the variables' kind bytes and the init stage):
// declarations, no variables, stages 1 to 3, and from version 26 the wave-table count.
const char* const kOldUnitEncoder = R"(
import struct, sys
version = int(sys.argv[1])
def string(s):
    b = s.encode('latin-1')
    return struct.pack('<B', len(b)) + b
out = struct.pack('<B', 1) + struct.pack('<B', 6) + string('a')    # monoin a
out += struct.pack('<B', 1) + struct.pack('<B', 6) + string('y')   # monoout y
out += struct.pack('<h', 0)
for code in (b'', b'\x90\x90\x90', b''):
    out += struct.pack('<i', len(code)) + code
if version >= 26:
    out += struct.pack('<B', 0)
print(out.hex())
)";

struct SFields {
    int version;
    std::string source;
    std::string unitHex;  // "-" for none
    float width = 20.0f;
    float height = 18.0f;
    int inputs = 0;
    int outputs = 0;
    std::string codeText = "";
    int sse2 = 1;
};

std::vector<BYTE> Encode(const SFields& f)
{
    return modeltest::FromHex(zvtest::RunPython(
        kEncoder, {std::to_string(f.version), f.source, f.unitHex, FormatString("%.9g", f.width).str(),
                   FormatString("%.9g", f.height).str(), std::to_string(f.inputs), std::to_string(f.outputs),
                   f.codeText, std::to_string(f.sse2)}));
}

class CodeRecordTest : public CodeBuildFixture {
protected:
    ~CodeRecordTest() override { g_hasSse2 = m_sse2; }

    CInstCode* Make(int typeId)
    {
        CInstCustom* c = Root()->CreateInst(&engine, Root(), typeId, 2, 3);
        EXPECT_NE(c, nullptr);
        if (c)
            Root()->GetSchematic()->AddComponent(c);
        return dynamic_cast<CInstCode*>(c);
    }
    // A new component of the type loads the bytes; answers it (bytes left must be 0).
    CInstCode* LoadNew(int typeId, const std::vector<BYTE>& bytes, int version)
    {
        CInstCode* code = Make(typeId);
        const long long left = modeltest::Load(bytes, [&](CArchive& ar) { code->LoadBinData(ar, version); });
        EXPECT_EQ(left, 0);
        return code;
    }
    static std::vector<BYTE> Save(CInstCode* code)
    {
        return modeltest::Store([&](CArchive& ar) { code->SaveBinData(ar); });
    }
    static std::string UnitHex(const CCodeUnit& unit)
    {
        return zvtest::Hex(modeltest::Store([&](CArchive& ar) { unit.Save(ar); }));
    }

    BYTE m_sse2 = g_hasSse2;
};

const char* const kSource = "monoin a; monoin b; monoout y; movaps xmm0,a; addps xmm0,b; movaps y,xmm0;";

}  // namespace

// Versions before 25 carry no unit: the text is compiled; from 7 on the geometry and the
// placeholder counts follow, and the placeholders beyond the declarations stay for the links.
TEST_F(CodeRecordTest, VersionsBeforeTheUnitCompileTheirText)
{
    for (int version : {7, 24}) {
        SCOPED_TRACE(version);
        SFields f{version, kSource, "-"};
        f.width = 12.5f;
        f.height = 6.0f;
        f.inputs = 3;
        f.outputs = 2;
        CInstCode* code = LoadNew(TypeId::Assembler, Encode(f), version);
        ASSERT_NE(code->GetCodeUnit(), nullptr);
        EXPECT_FALSE(code->IsPrecompiled());
        EXPECT_EQ(std::string(code->GetSource()), kSource);
        EXPECT_EQ(std::string(code->GetCodeText()), kSource);
        EXPECT_EQ(code->GetEditWidth(), 12.5f);
        EXPECT_EQ(code->GetEditHeight(), 6.0f);
        ASSERT_EQ(code->GetInputCount(), 3);
        EXPECT_EQ(std::string(code->GetInput(1)->GetLabel()), "b");
        EXPECT_EQ(code->GetInput(1)->GetTypeId(), CT_MONO);
        EXPECT_EQ(code->GetInput(2)->GetTypeId(), CInstCode::kPlaceholderType);
        ASSERT_EQ(code->GetOutputCount(), 3);
        EXPECT_EQ(std::string(code->GetOutput(1)->GetLabel()), "y");
        EXPECT_EQ(code->GetOutput(2)->GetTypeId(), CInstCode::kPlaceholderType);
        EXPECT_EQ(code->GetOutput(2)->GetOffsetX(), 14) << "trunc(12.5 + 2)";
        EXPECT_EQ(std::string(code->GetEditor().GetText()), kSource);

        // A link stored after the record finds its placeholder.
        auto* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "movaps out0,xmm0;"));
        CLink* link = Connect(source, 0, code, 2);
        EXPECT_EQ(code->GetInput(2)->GetLink(0), link);
        // The next source change leaves the linked placeholder and nothing beyond it.
        code->SetSource(kSource);
        EXPECT_EQ(code->GetInputCount(), 3);
        EXPECT_EQ(code->GetOutputCount(), 2);
    }
    // Version 6 has no geometry: the record ends after the text.
    SFields old{6, kSource, "-"};
    CInstCode* code = LoadNew(TypeId::Assembler, Encode(old), 6);
    EXPECT_EQ(code->GetEditWidth(), 20.0f);
    EXPECT_EQ(code->GetInputCount(), 0) << "no counts: no connectors until the source changes";
}

// A unit stored at version 25 is compiled again from its text; from 26 on it runs as stored.
TEST_F(CodeRecordTest, AUnitOfVersion25IsCompiledAgainOne26IsUsed)
{
    for (int version : {25, 26}) {
        SCOPED_TRACE(version);
        SFields f{version, kSource, zvtest::RunPython(kOldUnitEncoder, {std::to_string(version)})};
        f.unitHex.erase(f.unitHex.find_last_not_of("\r\n") + 1);
        f.inputs = 2;
        f.outputs = 1;
        CInstCode* code = LoadNew(TypeId::Assembler, Encode(f), version);
        CCodeUnit* unit = code->GetCodeUnit();
        ASSERT_NE(unit, nullptr);
        const std::vector<BYTE> stored = {0x90, 0x90, 0x90};
        const std::vector<BYTE> stage(unit->GetStageCode(stage2), unit->GetStageCode(stage2) + unit->GetStageSize(stage2));
        if (version == 25) {
            EXPECT_FALSE(code->IsPrecompiled());
            EXPECT_NE(stage, stored);
            EXPECT_EQ(unit->GetInputCount(), 2) << "declarations of the text";
        } else {
            EXPECT_TRUE(code->IsPrecompiled());
            EXPECT_EQ(stage, stored);
            EXPECT_EQ(unit->GetInputCount(), 1) << "declarations of the stored unit";
            // Evaluate keeps the stored unit.
            code->Evaluate();
            EXPECT_EQ(code->GetCodeUnit(), unit);
        }
    }
}

// The assembler text from version 71; the SSE2 byte from 73: a DSP-code component saved with
// SSE2 and loaded without it makes its text again and compiles at the next Evaluate.
TEST_F(CodeRecordTest, AssemblerTextAndTheSse2Byte)
{
    // The stored unit is another text's, so that a compile of the source shows.
    CInstCode* other = Make(TypeId::Code);
    other->SetSource("monoin x; monoout z; z = x * 3;");
    CInstCode* fresh = Make(TypeId::Code);
    fresh->SetSource("monoin x; monoout z; z = x + 1;");
    auto stage = [](CInstCode* c) {
        const CCodeUnit* u = c->GetCodeUnit();
        std::vector<BYTE> bytes;
        for (int s = 0; s < kCodeStageCount; ++s)
            bytes.insert(bytes.end(), u->GetStageCode(s), u->GetStageCode(s) + u->GetStageSize(s));
        return bytes;
    };
    ASSERT_NE(stage(other), stage(fresh));
    EXPECT_FALSE(fresh->IsPrecompiled());

    SFields f71{71, "monoin x; monoout z; z = x + 1;", UnitHex(*other->GetCodeUnit())};
    f71.inputs = 1;
    f71.outputs = 1;
    f71.codeText = "stored text";
    CInstCode* code = LoadNew(TypeId::Code, Encode(f71), 71);
    EXPECT_EQ(std::string(code->GetCodeText()), "stored text");
    EXPECT_TRUE(code->IsPrecompiled());
    EXPECT_EQ(stage(code), stage(other));

    for (int savedSse2 : {0, 1}) {
        for (BYTE here : {BYTE(0), BYTE(1)}) {
            SCOPED_TRACE(FormatString("saved %d here %d", savedSse2, int(here)).str());
            SFields f = f71;
            f.version = 73;
            f.sse2 = savedSse2;
            g_hasSse2 = here;
            CInstCode* c = LoadNew(TypeId::Code, Encode(f), 73);
            const bool regenerate = savedSse2 == 1 && here == 0;
            EXPECT_EQ(c->IsPrecompiled(), !regenerate);
            EXPECT_EQ(std::string(c->GetCodeText()),
                      regenerate ? std::string(RunEasyCode(f.source)) : std::string("stored text"));
            EXPECT_EQ(stage(c), stage(other)) << "nothing compiled before Evaluate";
            c->Evaluate();
            // (The text made without SSE2 may use the x87 forms: only the change is certain.)
            if (regenerate)
                EXPECT_NE(stage(c), stage(other)) << "compiled at the next Evaluate";
            else
                EXPECT_EQ(stage(c), stage(other));
        }
    }
    g_hasSse2 = m_sse2;
    // The assembler mode never regenerates: its text is the source.
    SFields a{73, kSource, "-"};
    a.sse2 = 1;
    g_hasSse2 = 0;
    CInstCode* asmCode = LoadNew(TypeId::Assembler, Encode(a), 73);
    EXPECT_EQ(std::string(asmCode->GetCodeText()), "");
    g_hasSse2 = m_sse2;
}

// A save at the current version reads back to equal bytes; every shortened record and a unit
// byte other than 0 or 1 is refused.
TEST_F(CodeRecordTest, SavedRecordReadsBackToEqualBytesAndDamageIsRefused)
{
    CInstCode* made = Make(TypeId::Code);
    made->SetSource("streamin x; streamin w; streamout z; z = x * w;");
    made->SetEditWidth(15.0f, 9.5f);
    const std::vector<BYTE> saved = Save(made);

    SFields f{80, "streamin x; streamin w; streamout z; z = x * w;", UnitHex(*made->GetCodeUnit())};
    f.width = 11.0f;
    f.height = 7.5f;
    f.inputs = 2;
    f.outputs = 1;
    f.codeText = std::string(made->GetCodeText());
    f.sse2 = g_hasSse2;
    EXPECT_EQ(saved, Encode(f)) << "the encoder and the component agree";

    CInstCode* loaded = LoadNew(TypeId::Code, saved, 80);
    EXPECT_EQ(Save(loaded), saved);
    EXPECT_EQ(loaded->GetInputCount(), 2);

    for (size_t cut = 0; cut < saved.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<BYTE> shortRecord(saved.begin(), saved.begin() + long(cut));
        // (Not placed: a schematic holds fewer components than the record has bytes.)
        std::unique_ptr<CInstCustom> c(Root()->CreateInst(&engine, Root(), TypeId::Code, 2, 3));
        ASSERT_NE(c, nullptr);
        EXPECT_THROW(modeltest::Load(shortRecord, [&](CArchive& ar) { c->LoadBinData(ar, 80); }),
                     CArchiveException);
    }
    std::vector<BYTE> damaged = saved;
    damaged[0] = 2;
    CInstCode* c = Make(TypeId::Code);
    EXPECT_THROW(modeltest::Load(damaged, [&](CArchive& ar) { c->LoadBinData(ar, 80); }), CArchiveException);
}
