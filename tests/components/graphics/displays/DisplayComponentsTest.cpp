// The displays made by the factory: what a graph turns into (numpy's FFT as the oracle of the
// spectra), what is drawn where (pixel probes at scales 4 and 8 on an off-screen image), the
// record against Python's struct, and the Poly Display's code against objdump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "code/GlueAssembler.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "platform/Threads.h"
#include "components/graphics/displays/DisplayComponents.h"
#include "model/SharedRecords.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {
namespace {

// Answers R2L_GetGraph with its values (null while empty) and fires output 0 on request.
class CDisplayGraphSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CValueArray m_graph;
    void Set(const std::vector<float>& values)
    {
        m_graph.Alloc(int(values.size()));
        for (size_t k = 0; k < values.size(); ++k)
            m_graph.m_pCells[k] = values[k];
    }
    CValueArray* R2L_GetGraph(int, short) override { return m_graph.m_nCount ? &m_graph : nullptr; }
};

// A float source for "Max".
class CDisplayFloatSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    float m_value = 0.0f;
    float R2L_GetFloat(int, short) override { return m_value; }
};

// Deterministic noise in -1 to 1 (a linear congruential generator), so numpy sees the same.
std::vector<float> Noise(int n, unsigned seed)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        seed = seed * 1664525u + 1013904223u;
        v[size_t(k)] = float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    }
    return v;
}

std::string FloatsHex(const std::vector<float>& v)
{
    std::vector<BYTE> bytes(v.size() * 4);
    std::memcpy(bytes.data(), v.data(), bytes.size());
    return zvtest::Hex(bytes);
}

std::vector<float> ParseFloats(const std::string& text)
{
    std::vector<float> out;
    std::istringstream in(text);
    float f;
    while (in >> f)
        out.push_back(f);
    return out;
}

class DisplayTest : public ViewChainFixture {
protected:
    DisplayTest()
        : graphSymbol(MakeSymbol(985, {}, {{CT_GRAPH, 4, 0}})), floatSymbol(MakeSymbol(986, {}, {{CT_FLOAT, 4, 0}}))
    {
    }
    CDisplayGraphSource* GraphInto(CInstCustom* target, const std::vector<float>& values)
    {
        auto* source = Place<CDisplayGraphSource>(sub, graphSymbol.get());
        source->Set(values);
        Wire(sub, source, 0, target, 0);
        return source;
    }
    void MaxInto(CInstCustom* target, float value)
    {
        auto* source = Place<CDisplayFloatSource>(sub, floatSymbol.get());
        source->m_value = value;
        Wire(sub, source, 0, target, 1);
    }
    // The display drawn at grid (0, 0) on a white image of its box's size at the scale.
    std::unique_ptr<gdip::Bitmap> Paint(CInstCustom* display, float scale, int width, int height)
    {
        auto image = std::make_unique<gdip::Bitmap>(width, height);
        gdip::Graphics g(image.get());
        g.Clear(gdip::Color(0xFFFFFFFF));
        display->Draw(&g, scale, nullptr, nullptr);
        return image;
    }
    static gdip::Color At(gdip::Bitmap* image, int x, int y)
    {
        gdip::Color c;
        image->GetPixel(x, y, &c);
        return c;
    }
    // The row of column x, between rows top and bottom, where the colour leans most toward
    // the curve's blue (blue minus red).
    static int BluestRow(gdip::Bitmap* image, int x, int top, int bottom)
    {
        int best = -1, bestLean = 0;
        for (int y = top; y <= bottom; ++y) {
            const gdip::Color c = At(image, x, y);
            const int lean = int(c.GetB()) - int(c.GetR());
            if (lean > bestLean)
                best = y, bestLean = lean;
        }
        return best;
    }

    std::unique_ptr<CSymbol> graphSymbol;
    std::unique_ptr<CSymbol> floatSymbol;
};

// The sample counts and point counts a graph gives, and a graph too short to change anything.
TEST_F(DisplayTest, FftSizesFollowTheLargestPowerOfTwo)
{
    const struct {
        int values;
        int points;
    } cases[] = {{1000, 256}, {10000, 2048}, {4096, 2048}, {2, 1}, {1, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        auto* fft = MakeId<CInstFFTDisplay>(TypeId::FFTDisplay);
        GraphInto(fft, Noise(c.values, 7));
        const std::vector<float> before = fft->GetPoints();
        fft->L2R_TriggerId(engine.NewCallId(), 0);
        EXPECT_EQ(int(fft->GetPoints().size()), c.points);
        if (c.values == 1) {
            EXPECT_EQ(fft->GetPoints(), before);  // one value: nothing changes
        }
    }
}

// The plotted points and the peak bin against numpy: the display's own steps (the plain one
// maps its input onto its range first) in float32, numpy's double FFT, decibels normalised by
// their own range (which cancels any fixed scaling of the transform).
TEST_F(DisplayTest, SpectrumMatchesNumpy)
{
    // argv holds jobs of three (values, normalise, input as hex); one run answers them all, as
    // numpy takes longer to load than a transform takes.
    const std::string script = R"(
import sys, struct, numpy as np
for j in range(1, len(sys.argv), 3):
    n, normalise = int(sys.argv[j]), sys.argv[j + 1] == '1'
    x = np.frombuffer(bytes.fromhex(sys.argv[j + 2]), dtype='<f4')
    m = 1
    while m * 2 <= n and m < 4096: m *= 2
    x = x[:m].astype(np.float32)
    if normalise:
        lo, hi = np.float32(x.min()), np.float32(x.max())
        x = (lo + (x - lo) / (hi - lo)).astype(np.float32)
    mag = np.abs(np.fft.fft(x.astype(np.float64))).astype(np.float32)[:m // 2]
    db = (np.float32(20) * np.log10(mag)).astype(np.float32)
    p = (db - db.min()) / (db.max() - db.min())
    print(int(np.argmax(db)))
    print(' '.join(repr(float(v)) for v in p))
)";
    const struct {
        int typeId;
        int values;
    } cases[] = {{TypeId::FFTDisplay, 1000}, {TypeId::FFTDisplay, 5000}, {TypeId::FFTDisplayLogged, 700}};
    std::vector<std::string> args;
    for (const auto& c : cases) {
        args.insert(args.end(), {std::to_string(c.values), c.typeId == TypeId::FFTDisplay ? "1" : "0",
                                 FloatsHex(Noise(c.values, 11 + c.values))});
    }
    std::istringstream model(zvtest::RunPython(script, args));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        auto* fft = MakeId<CInstFFTDisplay>(c.typeId);
        const std::vector<float> input = Noise(c.values, 11 + c.values);
        GraphInto(fft, input);
        fft->L2R_TriggerId(engine.NewCallId(), 0);
        std::string peakLine, pointsLine;
        std::getline(model, peakLine);
        std::getline(model, pointsLine);
        const int peak = std::stoi(peakLine);
        const std::vector<float> expected = ParseFloats(pointsLine);
        const std::vector<float> got = fft->GetPoints();
        ASSERT_EQ(got.size(), expected.size());
        // Float32 decibels of one input agree to a few units in the last place; over a range
        // of about 100 dB that stays far below 1e-4 of it.
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_NEAR(got[k], expected[k], 1e-4) << "bin " << k;
        EXPECT_EQ(got[size_t(peak)], 1.0f);
        if (c.typeId == TypeId::FFTDisplayLogged) {
            auto* logged = static_cast<CInstFFTDisplayLogged*>(fft);
            EXPECT_FLOAT_EQ(logged->GetPeakHz(), float(peak) / float(got.size()) * 22050.0f);
        }
    }
}

// A pure tone puts the highlighted peak guide at its bin; guide labels in Hz and kHz.
TEST_F(DisplayTest, LoggedPeakGuideStandsAtTheTonesBin)
{
    EXPECT_EQ(std::string(CInstFFTDisplayLogged::FrequencyLabel(1760.0f, false)), "1.8K");
    EXPECT_EQ(std::string(CInstFFTDisplayLogged::FrequencyLabel(1000.0f, false)), "1.0K");
    EXPECT_EQ(std::string(CInstFFTDisplayLogged::FrequencyLabel(880.0f, false)), "880");
    EXPECT_EQ(std::string(CInstFFTDisplayLogged::FrequencyLabel(5512.5f, true)), "5512.500");

    // (At 4 pixels a square the label is 4 pixels high, mostly text: probed from 8 up.)
    for (float scale : {8.0f, 16.0f}) {
        SCOPED_TRACE(scale);
        auto* fft = MakeId<CInstFFTDisplayLogged>(TypeId::FFTDisplayLogged);
        std::vector<float> tone(512);
        for (int i = 0; i < 512; ++i)
            tone[size_t(i)] = float(std::sin(2.0 * M_PI * 64.0 * i / 512.0));
        GraphInto(fft, tone);
        fft->L2R_TriggerId(engine.NewCallId(), 0);
        ASSERT_FLOAT_EQ(fft->GetPeakHz(), 64.0f / 256.0f * 22050.0f);
        auto image = Paint(fft, scale, int(40 * scale), int(20 * scale));
        // Fraction on the ten-octave axis: log2(5512.5 / 22050) / 10 + 1 = 0.8. The curve's
        // peak covers the guide line itself; its highlighted (pink) label box hangs centred
        // below the guide band, whose foot is at 18 squares.
        const float guideX = 5 * scale + 31 * scale * 0.8f;
        const int row = int(18 * scale + 0.1f * scale) + 1;
        int left = -1, right = -1;
        for (int x = 0; x < int(40 * scale); ++x) {
            const gdip::Color c = At(image.get(), x, row);
            if (c.GetR() > 200 && c.GetG() > 100 && c.GetG() < 160 && c.GetB() > 100 && c.GetB() < 160) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        ASSERT_GE(left, 0);
        EXPECT_NEAR((left + right) / 2.0, guideX, 1.5);
        EXPECT_NEAR(right - left + 1, 4 * scale, 2.0);  // the box is four label sizes wide
    }
}

// "Max" 2 puts a value of 1 a quarter of the plot height above the middle line; the box, the
// lines and the curve stand where the geometry says at scales 4 and 8.
TEST_F(DisplayTest, WaveDisplayGeometryAtTwoScales)
{
    for (float s : {4.0f, 8.0f}) {
        SCOPED_TRACE(s);
        auto* wave = MakeId<CInstWaveDisplay>(TypeId::WaveDisplay);
        GraphInto(wave, std::vector<float>(64, 1.0f));
        MaxInto(wave, 2.0f);
        wave->L2R_TriggerId(engine.NewCallId(), 0);
        for (float p : wave->GetPoints())
            ASSERT_EQ(p, 0.5f);
        auto image = Paint(wave, s, int(42 * s), int(22 * s));
        // Box: black inside (left of the plot area), white right of it and below it.
        EXPECT_EQ(At(image.get(), int(3 * s), int(3 * s)).GetValue(), 0xFF000000u);
        EXPECT_EQ(At(image.get(), int(39 * s), int(10 * s)).GetValue(), 0xFFFFFFFFu);
        EXPECT_EQ(At(image.get(), int(10 * s), int(21 * s)).GetValue(), 0xFFFFFFFFu);
        // The plot area: top y0 = s, height 18 s; the middle line at 10 s is grey.
        const int middle = int(10 * s);
        bool grey = false;
        for (int y = middle - 1; y <= middle; ++y) {
            const gdip::Color c = At(image.get(), int(20 * s) + 1, y);
            grey = grey || (c.GetR() == c.GetB() && c.GetR() > 0x10);
        }
        EXPECT_TRUE(grey);
        // The curve: 0.5 of half the height above the middle line = 10 s - 4.5 s.
        const int row = BluestRow(image.get(), int(20 * s) + 1, int(s), int(19 * s));
        EXPECT_NEAR(row, 5.5 * s, 1.0);
    }
}

// A graph with no range, or a "Max" of 0, plots a flat line with finite coordinates.
TEST_F(DisplayTest, NoRangePlotsAFlatLine)
{
    const struct {
        const char* name;
        std::vector<float> values;
        bool withMax;
        float max;
    } cases[] = {{"all 0", std::vector<float>(100, 0.0f), false, 0},
                 {"Max 0", std::vector<float>(100, 0.7f), true, 0.0f},
                 {"constant", std::vector<float>(100, 0.25f), false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* wave = MakeId<CInstWaveDisplay>(TypeId::WaveDisplay);
        GraphInto(wave, c.values);
        if (c.withMax)
            MaxInto(wave, c.max);
        wave->L2R_TriggerId(engine.NewCallId(), 0);
        for (float p : wave->GetPoints())
            ASSERT_TRUE(std::isfinite(p));
        auto* fft = MakeId<CInstFFTDisplay>(TypeId::FFTDisplay);
        GraphInto(fft, c.values);
        fft->L2R_TriggerId(engine.NewCallId(), 0);
        for (float p : fft->GetPoints())
            ASSERT_EQ(p, 0.0f);
        // Drawing them paints the flat line and never hands the drawing layer a non-finite
        // point (which would leave the image untouched or abort the draw).
        auto image = Paint(fft, 4.0f, 180, 90);
        EXPECT_GT(BluestRow(image.get(), 80, 4, 76), 70);
    }
    // The constant graph plots the bottom line of the spectrum; "constant" Wave is 1 (0.25 / 0.25).
}

// Resized to 60 x 30 and saved: the floats 60.0 and 30.0; loaded, the construction signal.
TEST_F(DisplayTest, RecordKeepsTheSize)
{
    auto* wave = MakeId<CInstWaveDisplay>(TypeId::WaveDisplay);
    GraphInto(wave, std::vector<float>(10, 0.5f));
    wave->L2R_TriggerId(engine.NewCallId(), 0);
    wave->SetEditWidth(60.0f, 30.0f);
    const std::vector<BYTE> record = modeltest::Store([&](CArchive& ar) { wave->SaveBinData(ar); });
    EXPECT_EQ(zvtest::RunPython("import sys, struct\nprint(struct.unpack('<ff', bytes.fromhex(sys.argv[1])))",
                                {zvtest::Hex(record)}),
              "(60.0, 30.0)\n");
    auto* loaded = MakeId<CInstWaveDisplay>(TypeId::WaveDisplay);
    EXPECT_EQ(modeltest::Load(record, [&](CArchive& ar) { loaded->LoadBinData(ar, 1); }), 0);
    EXPECT_EQ(loaded->GetWidth(), 60.0f);
    EXPECT_EQ(loaded->GetHeight(), 30.0f);
    const std::vector<float> points = loaded->GetPoints();
    ASSERT_EQ(points.size(), 512u);
    for (int i = 0; i < 512; i += 37)
        EXPECT_FLOAT_EQ(points[size_t(i)], std::sin(float(i) / 512.0f * 12.56636f));
    int x = 0, y = 0, w = 0, h = 0;
    loaded->GetRect(x, y, w, h, 4.0f);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 120);
}

// A stored size saves back as it came, whatever it is: a narrow box, one too small to draw, a
// damaged record (a NaN, a huge size). Only the drawing and the rectangle keep to what can be
// drawn (at least 9 x 4, at most 250): the outline's right edge at (drawn width - 2) squares.
TEST_F(DisplayTest, StoredSizeSavesBackAsItCameAndOnlyTheDrawingIsKeptSane)
{
    const float s = 4.0f;
    const struct {
        const char* name;
        float width, height;
        float drawnWidth, drawnHeight;
    } cases[] = {
        {"narrow", 9.0f, 4.0f, 9.0f, 4.0f},
        {"too small to draw", 3.0f, 1.0f, 9.0f, 4.0f},
        {"damaged", std::nanf(""), 1.0e30f, 9.0f, 250.0f},
        {"negative", -20.0f, 30.0f, 9.0f, 30.0f},
        {"wide", 60.0f, 30.0f, 60.0f, 30.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> record = modeltest::Store([&](CArchive& ar) { ar << c.width << c.height; });
        auto* wave = MakeId<CInstWaveDisplay>(TypeId::WaveDisplay);
        EXPECT_EQ(modeltest::Load(record, [&](CArchive& ar) { wave->LoadBinData(ar, 1); }), 0);
        EXPECT_EQ(zvtest::Hex(modeltest::Store([&](CArchive& ar) { wave->SaveBinData(ar); })), zvtest::Hex(record));

        int x = 0, y = 0, w = 0, h = 0;
        wave->GetRect(x, y, w, h, s);
        EXPECT_EQ(w, int(c.drawnWidth * s));
        EXPECT_EQ(h, int(c.drawnHeight * s));
        auto image = Paint(wave, s, int(c.drawnWidth * s) + 20, int(c.drawnHeight * s) + 4);
        const int edge = int((c.drawnWidth - 2.0f) * s), middle = int(c.drawnHeight * s / 2.0f);
        EXPECT_EQ(At(image.get(), edge - 2, middle).GetValue(), 0xFF000000u) << "inside the box";
        EXPECT_EQ(At(image.get(), edge + 2, middle).GetValue(), 0xFFFFFFFFu) << "right of the box";
        EXPECT_EQ(At(image.get(), edge - 2, int(c.drawnHeight * s) + 2).GetValue(), 0xFFFFFFFFu) << "below the box";
    }
}

// "Envelope" draws the first quarter of the values over 80 squares, nothing for 7 values.
TEST_F(DisplayTest, EnvelopeDrawsTheFirstQuarter)
{
    const float s = 4.0f;
    auto* bare = MakeId<CInstEnvelope>(TypeId::Envelope);
    auto reference = Paint(bare, s, 90 * int(s), 10 * int(s));
    auto* seven = MakeId<CInstEnvelope>(TypeId::Envelope);
    GraphInto(seven, std::vector<float>(7, 0.5f));
    seven->L2R_TriggerId(engine.NewCallId(), 0);
    EXPECT_EQ(seven->GetCount(), 7);
    auto image = Paint(seven, s, 90 * int(s), 10 * int(s));
    int differing = 0;
    for (int y = 0; y < 10 * int(s); ++y)
        for (int x = 0; x < 90 * int(s); ++x)
            differing += At(reference.get(), x, y).GetValue() != At(image.get(), x, y).GetValue();
    EXPECT_EQ(differing, 0);

    // 40 values: q = 10 points from x = s to (9/10 x 80 + 1) s; the first half at 0.5 (y =
    // 4 s - 1.5 s), the rest at -0.5 (y = 4 s + 1.5 s). Values past the first quarter unused.
    auto* env = MakeId<CInstEnvelope>(TypeId::Envelope);
    std::vector<float> values(40, 1.0f);
    for (int i = 0; i < 10; ++i)
        values[size_t(i)] = i < 5 ? 0.5f : -0.5f;
    GraphInto(env, values);
    env->L2R_TriggerId(engine.NewCallId(), 0);
    image = Paint(env, s, 90 * int(s), 10 * int(s));
    auto yellow = [&](int x, int y) {
        const gdip::Color c = At(image.get(), x, y);
        return c.GetB() + 0x30 < c.GetR() && c.GetB() + 0x30 < c.GetG();
    };
    EXPECT_TRUE(yellow(int((1.0f / 10 * 80 + 1) * s), int(2.5f * s)));
    EXPECT_TRUE(yellow(int((7.0f / 10 * 80 + 1) * s), int(5.5f * s)));
    EXPECT_FALSE(yellow(int((7.0f / 10 * 80 + 1) * s), int(2.5f * s)));
    EXPECT_FALSE(yellow(int(80 * s), int(5.5f * s)));  // past the last point
}

// The code text assembled by the glue assembler reads, through objdump, as the recording
// sequence with the buffer's and the counter's addresses, "jg" skipping exactly the counter's
// block.
TEST_F(DisplayTest, PolyDisplayCodeDisassembles)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "objdump is not installed";
    auto* poly = MakeId<CInstPolyDisplay>(TypeId::PolyDisplay);
    const SPolyDisplayState* state = poly->GetState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(Addr32(state->cells) % 16, 0u);
    CStringArray names;
    CDWordArray offsets;
    names.Add("in0");
    offsets.Add(0x40);
    names.Add("out0");
    offsets.Add(0x50);
    std::vector<BYTE> code(512);
    int length = 0;
    RunAssembler(poly->GetCodeText(), &names, &offsets, code.data(), &length, int(code.size()));
    code.resize(size_t(length));
    const std::vector<std::string> lines = zvtest::ObjdumpIntel(code);
    const unsigned cells = Addr32(state->cells), counter = Addr32(&state->counter);
    auto hex = [](unsigned v) { return FormatString("0x%x", v).str(); };
    // Lines read "offset: instruction".
    auto text = [](const std::string& line) { return line.substr(line.find(": ") + 2); };
    auto offset = [](const std::string& line) { return line.substr(0, line.find(':')); };
    const std::vector<std::string> expected = {
        "movaps xmm0,XMMWORD PTR [ebp+0x40]",
        "push ebp",
        "mov ebp," + hex(cells),
        "mov eax," + hex(counter),
        "mov eax,DWORD PTR [eax]",
        "movaps XMMWORD PTR [ebp+eax*4+0x0],xmm0",
        "mov eax," + hex(counter),
        "mov eax,DWORD PTR [eax]",
        "cmp eax,0x7ff",
        "jg POP",
        "mov eax," + hex(counter),
        "inc DWORD PTR [eax]",
        "inc DWORD PTR [eax]",
        "inc DWORD PTR [eax]",
        "inc DWORD PTR [eax]",
        "pop ebp",
        "movaps XMMWORD PTR [ebp+0x50],xmm0",
    };
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (size_t k = 0; k < lines.size(); ++k) {
        if (expected[k] == "jg POP")  // its target: the offset of "pop ebp", past the counter's block
            EXPECT_EQ(text(lines[k]), "jg 0x" + offset(lines[15]));
        else
            EXPECT_EQ(text(lines[k]), expected[k]);
    }
    // The skip: the counter's block (mov eax,imm32 and four inc) is 5 + 4 x 2 bytes.
    EXPECT_EQ(poly->GetSkipLength(), 13);
}

}  // namespace
}  // namespace graphicstest

namespace graphicstest {
namespace {

// A Poly Display that goes takes itself off the lists of the processes that would tell it
// of their end; the one that stays is told and publishes its recording.
TEST_F(DisplayTest, PolyDisplayLeavesTheProcessListsWhenItGoes)
{
    auto* kept = MakeId<CInstPolyDisplay>(TypeId::PolyDisplay);
    auto* gone = MakeId<CInstPolyDisplay>(TypeId::PolyDisplay);
    auto* process = new CSoundProcess(&engine, 4096);
    {
        CEngineLockGuard lock;
        kept->R2L_InitLane(engine.NewCallId(), process, 0, 0);
        gone->R2L_InitLane(engine.NewCallId(), process, 0, 0);
    }
    EXPECT_EQ(process->m_listeners.GetSize(), 2);
    sub->GetSchematic()->RemoveComponent(gone);
    delete gone;
    EXPECT_EQ(process->m_listeners.GetSize(), 1);
    EXPECT_EQ(kept->R2L_GetGraph(engine.NewCallId(), 1), nullptr);
    process->Delete(nullptr);
    RunPostedWork();
    const CValueArray* graph = kept->R2L_GetGraph(engine.NewCallId(), 1);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->m_nCount, 2048);
}

}  // namespace
}  // namespace graphicstest
