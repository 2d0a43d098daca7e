// The Code component made through the factory: its three source modes, the connectors that
// follow the declarations (pools, placeholders, Poly or Mono from the links), a chain of an
// assembler and a DSP-code component run in the arena against numpy, event code for triggers
// and MIDI (also delivered from a worker thread), its geometry and drawing, and its record
// against an independent Python struct encoder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "code/CodeUnit.h"
#include "code/CpuFeatures.h"
#include "code/LanguageRunner.h"
#include "components/shared/CodeState.h"
#include "components/stream/code/InstCode.h"
#include "engine/AppSettings.h"
#include "engine/SoundProcess.h"
#include "gui_base/EditNotify.h"
#include "gui_base/SchematicWndFace.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "platform/File.h"
#include "platform/Threads.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/SettingsScope.h"
#include "tests/support/TestSupport.h"
#include "text_editor/ZVRichEdit.h"

using namespace codebuildtest;

namespace {

int CodeBytes(const CCodeUnit& unit)
{
    int bytes = 0;
    for (int stage = 0; stage < kCodeStageCount; ++stage)
        bytes += unit.GetStageSize(stage);
    return bytes;
}

struct SCodeLanes {
    float lane[4];
};

// A source whose four output lanes are what the test writes into its state block.
class CCodeLaneSource : public CInstDynBase2 {
public:
    CCodeLaneSource(CSynth* engine, CInstCustom* parent, const CSymbol* symbol)
        : CInstDynBase2(engine, parent, symbol, 0, 0)
    {
        m_codeText = FormatString("mov eax,%d;movaps xmm0,[eax];movaps out0,xmm0;", int(m_state.Address()));
        CompileCode();
    }
    CCodeState<SCodeLanes> m_state;
};

// Records the type requests that reach its output from downstream.
class CTypeProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<int> types;
    void R2L_SetInOutType(int, int type, short) override { types.push_back(type); }
};

// Records the edit notices the component sends the window.
struct CCodeNoticeFace : CSchematicWndFace {
    std::vector<std::pair<std::string, std::string>> seen;
    void OnEditNotify(UINT_PTR id, CEditNotify* n) override
    {
        if (id == kEditNotifyEditor)
            seen.push_back({std::string(n->oldText), std::string(n->newText)});
    }
};

const char* const kAsmSource = "streamin a; streamout y; movaps xmm0,a; mulps xmm0,xmm0; movaps y,xmm0;";
const char* const kDspSource = "streamin x; streamout z; z = x * 0.5 + 1.25;";
const char* const kEventSource =
    "floatin x; floatin pitch; floatout level; floatout out;\n"
    "x.trigger() { level = 0.75; out.trigger(); }\n"
    "pitch.midievent(status,channel,data1,data2) { level = 2; }\n";

class CodeComponentTest : public CodeBuildFixture {
protected:
    CodeComponentTest()
        : probeSymbol(modeltest::MakeSymbol(975, {}, {{CT_STREAM, 4, 1}, {CT_TRIGGER, 4, 3}})),
          laneSymbol(modeltest::MakeSymbol(976, {}, {{CT_MONO, 4, 1}}))
    {
        MarkGuiThread();  // this test's thread plays the GUI thread
    }

    CInstCode* Make(int typeId)
    {
        CInstCustom* c = Root()->CreateInst(&engine, Root(), typeId, 2, 3);
        EXPECT_NE(c, nullptr) << typeId;
        if (c)
            Root()->GetSchematic()->AddComponent(c);
        auto* code = dynamic_cast<CInstCode*>(c);
        EXPECT_NE(code, nullptr) << typeId;
        return code;
    }
    CTypeProbe* Probe() { return Add(new CTypeProbe(&engine, Root(), probeSymbol.get(), 0, 0)); }

    std::unique_ptr<CSymbol> probeSymbol;
    std::unique_ptr<CSymbol> laneSymbol;
};

}  // namespace

// Each mode compiles its text; output 0 answers the unit, the assembler text or the section
// dump, and nothing while there is no unit.
TEST_F(CodeComponentTest, ModesCompileAndOutputZeroAnswersByMode)
{
    struct Case {
        int typeId;
        int mode;
        const char* name;
        const char* source;
    } cases[] = {
        {TypeId::Assembler, 0, "Assembler", kAsmSource},
        {TypeId::Code, 2, "Code", kDspSource},
        {TypeId::CodeEditEvents, 3, "Events", kEventSource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstCode* code = Make(c.typeId);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->GetMode(), c.mode);
        EXPECT_EQ(std::string(code->GetName()), c.name);
        EXPECT_EQ(code->GetCodeUnit(), nullptr) << "no unit before the first compile";
        EXPECT_EQ(std::string(code->R2L_GetString(1, 0, nullptr)), "");
        EXPECT_EQ(code->R2L_GetCode(1, 0), nullptr);

        code->SetSource(c.source);
        CCodeUnit* unit = code->GetCodeUnit();
        ASSERT_NE(unit, nullptr);
        switch (c.mode) {
        case 0:
            EXPECT_EQ(code->R2L_GetCode(1, 0), unit);
            EXPECT_EQ(std::string(code->GetCodeText()), c.source);
            EXPECT_GT(CodeBytes(*unit), 0);
            break;
        case 2:
            EXPECT_EQ(code->GetCodeText(), RunEasyCode(c.source));
            EXPECT_EQ(code->R2L_GetString(1, 0, nullptr), code->GetCodeText());
            EXPECT_GT(CodeBytes(*unit), 0);
            break;
        case 3:
            EXPECT_EQ(unit->GetSectionCount(), 2);
            EXPECT_EQ(code->R2L_GetString(1, 0, nullptr), unit->DumpSections());
            EXPECT_NE(std::string(unit->DumpSections()).find("level = 0.75"), std::string::npos);
            break;
        }
        // Type 22's output 0 carries Code, 154's and 155's String.
        ASSERT_NE(code->GetOutput(0), nullptr);
        EXPECT_EQ(code->GetOutput(0)->GetTypeId(), c.mode == 0 ? int(CT_CODE) : int(CT_STRING));
    }
    // The editor-less type 69 is an assembler too.
    CInstCode* other = Make(TypeId::CodeGEdit);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetMode(), 0);
    other->SetSource(kAsmSource);
    EXPECT_EQ(other->R2L_GetCode(1, 0), other->GetCodeUnit());
    EXPECT_NE(other->GetCodeUnit(), nullptr);
}

// Declared connectors: positions, labels and types; a removed input that still has a link
// stays as a placeholder with it, unlinked ones go to the pool and come back front first.
TEST_F(CodeComponentTest, ConnectorsFollowTheDeclarations)
{
    CInstCode* code = Make(TypeId::Assembler);
    code->SetSource("monoin a; polyin b; monoin c; monoout y; polyout p;");
    ASSERT_EQ(code->GetInputCount(), 3);
    ASSERT_EQ(code->GetOutputCount(), 3);
    const char* inNames[] = {"a", "b", "c"};
    const int inTypes[] = {CT_MONO, CT_POLY, CT_MONO};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CConnIn* in = code->GetInput(i);
        EXPECT_EQ(in->GetOffsetX(), 0);
        EXPECT_EQ(in->GetOffsetY(), 2 * i + 3);
        EXPECT_EQ(std::string(in->GetLabel()), inNames[i]);
        EXPECT_EQ(in->GetTypeId(), inTypes[i]);
        EXPECT_EQ(in->GetIndex(), i);
    }
    for (int k = 1; k < 3; ++k) {
        CConnOut* out = code->GetOutput(k);
        EXPECT_EQ(out->GetOffsetX(), 22) << "trunc(20 + 2)";
        EXPECT_EQ(out->GetOffsetY(), 2 * k + 1);
        EXPECT_EQ(out->GetIndex(), k);
    }
    EXPECT_EQ(std::string(code->GetOutput(1)->GetLabel()), "y");
    EXPECT_EQ(code->GetOutput(2)->GetTypeId(), CT_POLY);

    CConnIn* a = code->GetInput(0);
    CConnIn* b = code->GetInput(1);
    CConnIn* c = code->GetInput(2);
    CInstCustom* source = Add(new CCodeLaneSource(&engine, Root(), laneSymbol.get()));
    CLink* link = Connect(source, 0, code, 1);

    // Only "a" stays declared: "c" goes to the pool, "b" keeps its link as a placeholder.
    code->SetSource("monoin a; monoout y;");
    ASSERT_EQ(code->GetInputCount(), 2);
    EXPECT_EQ(code->GetInput(0), a);
    EXPECT_EQ(code->GetInput(1), b);
    EXPECT_EQ(b->GetTypeId(), CInstCode::kPlaceholderType);
    EXPECT_EQ(b->GetLink(0), link);
    ASSERT_EQ(code->GetSpareInputCount(), 1);
    EXPECT_EQ(code->GetSpareInput(0), c);
    EXPECT_EQ(code->GetOutputCount(), 2);
    EXPECT_EQ(code->GetSpareOutputCount(), 1);

    // Once the link goes, the placeholder leaves for the front of the pool.
    link->Detach(false);
    delete link;
    code->SetSource("monoin a; monoout y;");
    ASSERT_EQ(code->GetInputCount(), 1);
    ASSERT_EQ(code->GetSpareInputCount(), 2);
    EXPECT_EQ(code->GetSpareInput(0), b);
    EXPECT_EQ(code->GetSpareInput(1), c);

    // Declared again: the same objects, front of the pool first.
    code->SetSource("monoin a; polyin b; monoin c; monoout y; polyout p;");
    ASSERT_EQ(code->GetInputCount(), 3);
    EXPECT_EQ(code->GetInput(1), b);
    EXPECT_EQ(code->GetInput(2), c);
    EXPECT_EQ(b->GetTypeId(), CT_POLY);
    EXPECT_EQ(c->GetIndex(), 2);
    EXPECT_EQ(code->GetSpareInputCount(), 0);
    EXPECT_EQ(code->GetSpareOutputCount(), 0);
}

// A link put back (an undone removal) on a connector resting in the pool brings it back, with
// those before it in the pool, as a placeholder holding the link.
TEST_F(CodeComponentTest, ALinkBackOnAPooledConnectorBringsItBack)
{
    CInstCode* code = Make(TypeId::Assembler);
    code->SetSource("monoin a; monoin b; monoout y;");
    CConnIn* b = code->GetInput(1);
    CInstCustom* source = Add(new CCodeLaneSource(&engine, Root(), laneSymbol.get()));
    CLink* link = Connect(source, 0, code, 1);
    link->Detach(true);
    code->SetSource("monoin a; monoout y;");
    ASSERT_EQ(code->GetInputCount(), 1);
    ASSERT_EQ(code->GetSpareInput(0), b);

    ASSERT_TRUE(link->Reattach());
    ASSERT_EQ(code->GetInputCount(), 2);
    EXPECT_EQ(code->GetInput(1), b);
    EXPECT_EQ(b->GetTypeId(), CInstCode::kPlaceholderType);
    EXPECT_EQ(b->GetLink(0), link);
    EXPECT_EQ(code->GetSpareInputCount(), 0);
}

// A Poly request at a declared Stream output makes every declared Stream connector Poly and
// goes upstream; the links' loss brings Stream back.
TEST_F(CodeComponentTest, DeclaredStreamConnectorsFollowThePolyOrMonoOfTheLinks)
{
    CInstCode* code = Make(TypeId::Assembler);
    CTypeProbe* upstream = Probe();
    CTypeProbe* fixed = Probe();
    code->SetSource("streamin s; monoin m; streamout o; monoout n;");
    Connect(upstream, 0, code, 0);
    Connect(fixed, 0, code, 1);
    EXPECT_EQ(code->GetInput(0)->GetTypeId(), CT_STREAM);
    upstream->types.clear();
    fixed->types.clear();

    EXPECT_TRUE(code->IsOutputStream(1));
    EXPECT_FALSE(code->IsOutputStream(2));
    EXPECT_FALSE(code->IsOutputStream(0));
    const int id = engine.NewCallId();
    code->R2L_SetInOutType(id, CT_POLY, 1);
    EXPECT_EQ(code->GetStreamType(), CT_POLY);
    EXPECT_EQ(code->GetInput(0)->GetTypeId(), CT_POLY);
    EXPECT_EQ(code->GetOutput(1)->GetTypeId(), CT_POLY);
    EXPECT_EQ(code->GetInput(1)->GetTypeId(), CT_MONO) << "declared Mono stays";
    EXPECT_EQ(code->GetOutput(2)->GetTypeId(), CT_MONO);
    EXPECT_EQ(upstream->types, std::vector<int>({CT_POLY}));
    EXPECT_TRUE(fixed->types.empty());
    // The same call id again changes nothing.
    code->R2L_SetInOutType(id, CT_MONO, 1);
    EXPECT_EQ(code->GetStreamType(), CT_POLY);

    // A request at a declared Mono output is not a Stream matter.
    code->R2L_SetInOutType(engine.NewCallId(), CT_MONO, 2);
    EXPECT_EQ(code->GetStreamType(), CT_POLY);

    // A recompile keeps the type the links decided.
    code->SetSource("streamin s; monoin m; streamout o; monoout n; ");
    EXPECT_EQ(code->GetInput(0)->GetTypeId(), CT_POLY);
    // The output's links changed: back to Stream, told upstream.
    upstream->types.clear();
    code->OutputLinksChanged(1);
    EXPECT_EQ(code->GetStreamType(), CT_STREAM);
    EXPECT_EQ(code->GetInput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(upstream->types, std::vector<int>({CT_STREAM}));
}

// Evaluate asks the source of every declared input of a fixed type for that type; declared
// Stream inputs follow the links instead.
TEST_F(CodeComponentTest, EvaluateRetypesEveryFixedInput)
{
    CInstCode* code = Make(TypeId::Assembler);
    code->SetSource("monoin a; streamin s; polyin p; monoout y;");
    std::vector<CTypeProbe*> probes;
    for (int i = 0; i < 3; ++i) {
        probes.push_back(Probe());
        Connect(probes.back(), 0, code, i);
    }
    for (CTypeProbe* probe : probes)
        probe->types.clear();
    code->Evaluate();
    EXPECT_EQ(probes[0]->types, std::vector<int>({CT_MONO}));
    EXPECT_TRUE(probes[1]->types.empty());
    EXPECT_EQ(probes[2]->types, std::vector<int>({CT_POLY}));
}

// An assembler-mode and a DSP-code component in a chain, compiled by the output device's
// routine build and run in the arena, against numpy float32; their declared names read the
// cells of their sources.
TEST_F(CodeComponentTest, AChainOfAssemblerAndDspCodeMatchesNumpy)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    auto* source = Add(new CCodeLaneSource(&engine, Root(), laneSymbol.get()));
    CInstCode* square = Make(TypeId::Assembler);
    CInstCode* scale = Make(TypeId::Code);
    square->SetSource(kAsmSource);
    scale->SetSource(kDspSource);
    CTestOutput* output = AddOutput(1);
    Connect(source, 0, square, 0);
    Connect(square, 1, scale, 0);
    Connect(scale, 1, output, 0);
    FullCompile(output);
    ASSERT_GT(output->GetSampleCodeLength(), 0);

    // The declared names read their sources' cells.
    EXPECT_EQ(square->GetCodeUnit()->FindVar("a")->GetDataOffset(), source->R2L_GetOffset(0));
    EXPECT_EQ(scale->GetCodeUnit()->FindVar("x")->GetDataOffset(), square->R2L_GetOffset(1));
    EXPECT_EQ(square->GetCodeUnit()->FindVar("y")->GetDataOffset(), square->R2L_GetOffset(1));
    EXPECT_EQ(square->R2L_GetOffset(0), 0) << "output 0 has no cell";

    std::vector<float> inputs;
    std::vector<float> got;
    const BYTE* data = output->GetSoundProcess()->GetData();
    for (int frame = 0; frame < 256; ++frame) {
        for (int lane = 0; lane < 4; ++lane) {
            const float v = float(frame - 128) * 0.037f + float(lane) * 0.25f;
            source->m_state->lane[lane] = v;
            inputs.push_back(v);
        }
        output->RunSampleRoutine(frame);
        const float* z = reinterpret_cast<const float*>(data + scale->R2L_GetOffset(1));
        got.insert(got.end(), z, z + 4);
    }
    std::vector<std::string> args;
    for (float v : inputs) {
        DWORD bits;
        std::memcpy(&bits, &v, 4);
        args.push_back(FormatString("%08x", bits).str());
    }
    std::istringstream reference(zvtest::RunPython(R"(
import sys
import numpy as np
x = np.array([int(w, 16) for w in sys.argv[1:]], dtype=np.uint32).view(np.float32)
y = x * x
z = y * np.float32(0.5) + np.float32(1.25)
for v in z.astype(np.float32).view(np.uint32):
    print('%08x' % v)
)",
                                                   args));
    std::string hex;
    size_t k = 0;
    while (reference >> hex) {
        ASSERT_LT(k, got.size());
        DWORD bits;
        std::memcpy(&bits, &got[k], 4);
        EXPECT_EQ(bits, DWORD(std::stoul(hex, nullptr, 16))) << "sample " << k << " input " << inputs[k];
        ++k;
    }
    EXPECT_EQ(k, got.size());
}

// Event mode: a trigger on "x" runs (x, trigger), MIDI on "pitch" runs (pitch, midievent) with
// its four values; float requests answer the named value of the output's label, else 0.
TEST_F(CodeComponentTest, EventCodeRunsForTriggersAndMidi)
{
    CInstCode* events = Make(TypeId::CodeEditEvents);
    events->SetSource(kEventSource);
    ASSERT_EQ(events->GetInputCount(), 2);
    ASSERT_EQ(events->GetOutputCount(), 3);
    EXPECT_EQ(events->R2L_GetFloat(1, 1), 0.0f);

    events->L2R_TriggerId(engine.NewCallId(), 0);
    EXPECT_EQ(events->R2L_GetFloat(1, 1), 0.75f) << "level";
    EXPECT_EQ(events->R2L_GetFloat(1, 2), 0.0f) << "no value named out";
    EXPECT_EQ(events->R2L_GetFloat(1, 0), 0.0f);

    events->L2R_MidiEvent(engine.NewCallId(), 0x90, 3, 60, 101, 1);
    EXPECT_EQ(events->R2L_GetFloat(1, 1), 2.0f);
    CCodeUnit* unit = events->GetCodeUnit();
    EXPECT_EQ(unit->GetMidiStatus(), 0x90);
    EXPECT_EQ(unit->GetMidiChannel(), 3);
    EXPECT_EQ(unit->GetMidiData1(), 60);
    EXPECT_EQ(unit->GetMidiData2(), 101);

    // Other modes run no event code.
    CInstCode* asmCode = Make(TypeId::Assembler);
    asmCode->SetSource("monoin x; monoout level;");
    ASSERT_EQ(asmCode->GetInputCount(), 1);
    asmCode->L2R_TriggerId(engine.NewCallId(), 0);
    EXPECT_EQ(asmCode->R2L_GetFloat(1, 1), 0.0f);
}

// Deliveries from a worker go to the GUI thread, which meanwhile colours and splits text: the
// event language's parser state is never used by two threads at once.
TEST_F(CodeComponentTest, DeliveriesFromAWorkerRunOnTheGuiThread)
{
    CInstCode* events = Make(TypeId::CodeEditEvents);
    events->SetSource(kEventSource);
    const int kDeliveries = 200;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int k = 0; k < kDeliveries; ++k) {
            events->L2R_TriggerId(k + 1, 0);
            events->L2R_MidiEvent(k + 1, 0x90, 1, k % 128, 64, 1);
        }
        done = true;
    });
    int ran = 0;
    int colourings = 0;
    while (!done.load() || ran < 2 * kDeliveries) {
        ran += RunPostedWork();
        ComputeLineSpans(kEventSource, 3);
        CCodeUnit scratch(nullptr, 0, 0, 0, 0);
        scratch.SetSourceText(kEventSource);
        RunCodeSplitter(&scratch);
        ++colourings;
        if (done.load() && ran >= 2 * kDeliveries)
            break;
    }
    worker.join();
    ran += RunPostedWork();
    EXPECT_EQ(ran, 2 * kDeliveries);
    EXPECT_GT(colourings, 0);
    EXPECT_EQ(events->R2L_GetFloat(1, 1), 2.0f) << "the last delivery was MIDI";
    EXPECT_EQ(events->GetCodeUnit()->GetMidiData1(), (kDeliveries - 1) % 128);
}

// Deliveries posted from a worker for an "Events" component deleted before they run touch it
// no more (AddressSanitizer watches its memory); those of one that still exists run.
TEST_F(CodeComponentTest, DeliveriesPostedForADeletedComponentDoNothing)
{
    CInstCode* kept = Make(TypeId::CodeEditEvents);
    kept->SetSource(kEventSource);
    auto* gone = dynamic_cast<CInstCode*>(Root()->CreateInst(&engine, Root(), TypeId::CodeEditEvents, 2, 3));
    ASSERT_NE(gone, nullptr);
    gone->SetSource(kEventSource);
    std::thread worker([&] {
        for (CInstCode* events : {gone, kept}) {
            events->L2R_TriggerId(1, 0);
            events->L2R_MidiEvent(2, 0x90, 1, 60, 64, 1);
        }
    });
    worker.join();
    delete gone;
    EXPECT_EQ(RunPostedWork(), 4);
    EXPECT_EQ(kept->R2L_GetFloat(1, 1), 2.0f) << "the last delivery was MIDI";
    EXPECT_EQ(kept->GetCodeUnit()->GetMidiData1(), 60);
}

// Geometry at two zooms, the edit area, the edit window's rectangle and the drawing.
TEST_F(CodeComponentTest, GeometryAndDrawing)
{
    CInstCode* code = Make(TypeId::Code);  // at (2, 3)
    code->SetSource("streamin x; streamout z; z = x;");
    code->SetEditWidth(3.0f, 2.0f);
    EXPECT_EQ(code->GetEditWidth(), 1.0f);
    EXPECT_EQ(code->GetEditHeight(), 1.0f);
    code->SetEditWidth(10.5f, 8.25f);
    EXPECT_EQ(code->GetOutput(1)->GetOffsetX(), 8) << "trunc(6.5 + 2)";
    EXPECT_EQ(code->GetOutput(0)->GetOffsetX(), 8);
    for (float zoom : {8.0f, 13.0f}) {
        SCOPED_TRACE(zoom);
        int x = -1, y = -1, w = -1, h = -1;
        code->GetRect(x, y, w, h, zoom);
        EXPECT_EQ(x, int(1.0f * zoom));
        EXPECT_EQ(y, int(2.0f * zoom));
        EXPECT_EQ(w, int(10.5f * zoom));
        EXPECT_EQ(h, int(8.25f * zoom));
        const CRect r = code->EditorRect(zoom, 5.0f, 7.0f);
        const int left = int(3.0f * zoom - 5.0f + 1.5f), top = int(3.0f * zoom - 7.0f + 1.5f);
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.top, top);
        EXPECT_EQ(r.right, int(float(left) + zoom * 6.5f + 0.5f - 1.0f));
        EXPECT_EQ(r.bottom, int(float(top) + zoom * 6.25f + 0.5f - 1.0f));
    }
    EXPECT_TRUE(code->HitEditArea(1.0f, 0.0f));
    EXPECT_TRUE(code->HitEditArea(7.49f, 6.24f));
    EXPECT_FALSE(code->HitEditArea(0.99f, 1.0f));
    EXPECT_FALSE(code->HitEditArea(7.5f, 1.0f));
    EXPECT_FALSE(code->HitEditArea(2.0f, 6.25f));
    EXPECT_FALSE(code->HitEditArea(2.0f, -0.01f));
    // A damaged width keeps the outputs' one-byte column from wrapping.
    code->SetEditWidth(1e9f, 4.0f);
    EXPECT_EQ(code->GetEditWidth(), 250.0f);
    EXPECT_EQ(code->GetOutput(1)->GetOffsetX(), 252);

    // Drawn at zoom 8: the body in the mode's colour, the white text area.
    code->SetEditWidth(10.0f, 8.0f);  // text area 6 x 6
    for (int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        CInstCode* c = Make(mode == 0 ? TypeId::Assembler : mode == 2 ? TypeId::Code : TypeId::CodeEditEvents);
        c->SetEditWidth(10.0f, 8.0f);
        gdip::Bitmap image(200, 200);
        gdip::Graphics graphics(&image);
        c->Draw(&graphics, 8.0f, nullptr, nullptr);
        auto pixel = [&](float gx, float gy) {
            gdip::Color colour;
            image.GetPixel(int(gx * 8.0f), int(gy * 8.0f), &colour);
            return colour.GetValue();
        };
        // The component stands at (2, 3): the body spans x 2..10, the text area x 3..9, y 3..9.
        EXPECT_EQ(pixel(2.5f, 5.0f), CInstCode::ModeColour(mode)) << "body left of the text";
        EXPECT_EQ(pixel(9.5f, 7.0f), CInstCode::ModeColour(mode)) << "body right of the text";
        EXPECT_EQ(pixel(6.0f, 6.0f), 0xFFFFFFFFu) << "text area";
        EXPECT_EQ(pixel(6.0f, 9.2f), CInstCode::ModeColour(mode)) << "body below the text";
    }
    // Dragged to (10, 5): drawn there as at its own position.
    gdip::Bitmap dragged(200, 200);
    gdip::Graphics draggedGraphics(&dragged);
    code->DrawSnapped(&draggedGraphics, 80, 40, 8.0f);
    auto at = [&](float gx, float gy) {
        gdip::Color colour;
        dragged.GetPixel(int(gx * 8.0f), int(gy * 8.0f), &colour);
        return colour.GetValue();
    };
    EXPECT_EQ(at(10.5f, 7.0f), CInstCode::ModeColour(2));
    EXPECT_EQ(at(14.0f, 8.0f), 0xFFFFFFFFu);
    EXPECT_EQ(at(14.0f, 11.2f), CInstCode::ModeColour(2));
}

// The end of an edit reaches the window as one notice with the old and new text; a text set
// by the edit action replaces the source and compiles.
TEST_F(CodeComponentTest, EditNoticeAndTextFromTheEditAction)
{
    CCodeNoticeFace face;
    engine.m_pSchematicWnd = &face;
    CInstCode* code = Make(TypeId::Code);
    code->NotifyEditor("old", "new", true, false);
    ASSERT_EQ(face.seen.size(), 1u);
    EXPECT_EQ(face.seen[0].first, "old");
    EXPECT_EQ(face.seen[0].second, "new");
    CStringArray texts;
    texts.Add(kDspSource);
    code->SetTextFromArray(&texts);
    EXPECT_EQ(std::string(code->GetSource()), kDspSource);
    EXPECT_EQ(std::string(code->GetEditor().GetText()), kDspSource);
    EXPECT_EQ(code->GetInputCount(), 1);
    engine.m_pSchematicWnd = nullptr;

    // The editor's text changes: the source follows and compiles.
    code->GetEditor().SetText("streamin x; streamin w; streamout z; z = x * w;");
    code->UpdateSource();
    EXPECT_EQ(code->GetInputCount(), 2);
    EXPECT_EQ(code->GetCodeText(), RunEasyCode(code->GetSource()));
}

namespace {

// Counts the rebuilds that reach the components of the module shown (a rebuild's re-evaluation
// tells each of them AfterCompile).
class CRebuildCounter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    int rebuilds = 0;
    void AfterCompile() override { ++rebuilds; }
};

}  // namespace

// "Compile as you type": every edit of the editor's text (the editor tells its owner after each
// one) rebuilds the design once with the setting on, and not at all with it off; the source
// compiles either way.
TEST_F(CodeComponentTest, CompileAsYouTypeRebuildsOncePerEdit)
{
    modeltest::CSettingsScope settings;
    engine.m_pCurrentModule = Root();
    auto* counter = Add(new CRebuildCounter(&engine, Root(), laneSymbol.get(), 0, 0));
    CInstCode* code = Make(TypeId::Code);
    ASSERT_NE(code, nullptr);
    code->SetSource("streamin x; streamout z; z = x;");
    const char* const edits[] = {"streamin x; streamout z; z = x * 2;",
                                 "streamin x; streamin y; streamout z; z = x * y;", "streamin x; streamout z; z = x;"};
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        GetAppSettings().m_compileAsYouType = on;
        counter->rebuilds = 0;
        for (const char* text : edits) {
            code->GetEditor().SetText(text);
            code->OnEditorUpdate(text);
            EXPECT_EQ(std::string(code->GetSource()), text);
            EXPECT_EQ(code->GetCodeText(), RunEasyCode(code->GetSource()));
        }
        EXPECT_EQ(counter->rebuilds, on ? 3 : 0);
    }
    engine.m_pCurrentModule = nullptr;
}
