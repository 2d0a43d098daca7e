// A design with programs through the document load: the Preset Manager announces its count to
// its members and numbers their host parameters; a record whose program, name or parameter
// count exceeds the bytes that follow refuses the document with a message and leaves it empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "components/stream/presets/InstPresetManager.h"
#include "components/stream/presets/InstVstParameters.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "tests/app/AppTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace apptest;

namespace {

// No audio device is needed: the DirectSound stream's library must find no JACK server.
struct SNoJackForThePresetDocument {
    SNoJackForThePresetDocument() { setenv("JACK_DEFAULT_SERVER", "zv-preset-document-no-server", 1); }
} const s_noJackForPresets;

// Values that mark the records in the stream: the first program name of the manager, the
// first program value of the parameter and of the array.
const char kNameMark[] = "Zq-mark";
const float kParamMark = 1234.5f;
const float kArrayMark = 4321.5f;

// A top module with a Preset Manager of 3 programs feeding a "VST Parameter", a "VST
// Parameter Array" of 4 and another "VST Parameter".
void WritePresetDocument(CMemFile& file)
{
    WriteDocument(file, "Presets", [](CSynth& engine, CInstModule* top) {
        CInstCustom* manager = Place(engine, top, TypeId::PresetManager, 2, 2);
        CInstCustom* first = Place(engine, top, TypeId::VstParameter, 12, 2);
        CInstCustom* array = Place(engine, top, TypeId::VstParameterArray, 12, 8);
        CInstCustom* last = Place(engine, top, TypeId::VstParameter, 12, 14);
        modeltest::Load(modeltest::Store([](CArchive& ar) {
                            ar << 1 << CString(kNameMark) << BYTE(0) << 3;
                        }),
                        [&](CArchive& ar) { manager->LoadBinData(ar, GetFileVersion()); });
        modeltest::Load(modeltest::Store([](CArchive& ar) { ar << 1 << kParamMark << BYTE(0) << kParamMark; }),
                        [&](CArchive& ar) { first->LoadBinData(ar, GetFileVersion()); });
        modeltest::Load(modeltest::Store([](CArchive& ar) {
                            ar << 1 << 4 << kArrayMark << 0.0f << 0.0f << 0.0f << BYTE(0);
                            ar << kArrayMark << 0.0f << 0.0f << 0.0f;
                        }),
                        [&](CArchive& ar) { array->LoadBinData(ar, GetFileVersion()); });
        for (CInstCustom* member : {first, array, last})
            top->AddLink(manager, member, 0, 0);
    });
}

std::vector<BYTE> PresetBytes(CMemFile& file)
{
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// The offset of the first occurrence of the bytes of `mark`.
size_t FindMark(const std::vector<BYTE>& bytes, const void* mark, size_t size)
{
    const BYTE* m = static_cast<const BYTE*>(mark);
    auto at = std::search(bytes.begin(), bytes.end(), m, m + size);
    EXPECT_NE(at, bytes.end());
    return size_t(at - bytes.begin());
}

void PutCount(std::vector<BYTE>& bytes, size_t offset, int value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

template <class T>
T* FindPresetComponent(CInstModule* module, int typeId, int nth = 0)
{
    CSchematic* schematic = module->GetSchematic();
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        CInstCustom* c = schematic->GetComponent(k);
        if (c && c->GetTypeId() == typeId && nth-- == 0)
            return dynamic_cast<T*>(c);
    }
    return nullptr;
}

class PresetDocumentTest : public ::testing::Test {
protected:
    PresetDocumentTest() { g_audioDevice = AUDIO_NONE; }
    ~PresetDocumentTest() override
    {
        document.reset();
        EngineLock();
        AsioShutdown();
        EngineUnlock();
        AsioInstallDrivers({});
        g_audioDevice = AUDIO_NONE;
    }
    CEXEDoc& LoadBytes(const std::vector<BYTE>& bytes)
    {
        CMemFile file;
        file.Write(bytes.data(), UINT(bytes.size()));
        file.SeekToBegin();
        document.reset(new CEXEDoc);
        CArchive ar(&file, CArchive::load);
        document->LoadDocument(ar);
        return *document;
    }
    std::unique_ptr<CEXEDoc> document;
};

}  // namespace

TEST_F(PresetDocumentTest, TheLoadAnnouncesTheProgramsAndNumbersTheHostParameters)
{
    AsioInstallDrivers({});
    CMemFile file;
    WritePresetDocument(file);
    CMessageRecorder messages;
    CEXEDoc& doc = LoadBytes(PresetBytes(file));
    ASSERT_NE(doc.GetTopModule(), nullptr);
    auto* manager = FindPresetComponent<CInstPresetManager>(doc.GetTopModule(), TypeId::PresetManager);
    auto* first = FindPresetComponent<CInstVstParameter>(doc.GetTopModule(), TypeId::VstParameter);
    auto* last = FindPresetComponent<CInstVstParameter>(doc.GetTopModule(), TypeId::VstParameter, 1);
    auto* array = FindPresetComponent<CInstVstParameterArray>(doc.GetTopModule(), TypeId::VstParameterArray);
    ASSERT_TRUE(manager && first && last && array);
    EXPECT_EQ(manager->GetProgramCount(), 3);
    EXPECT_EQ(manager->GetProgramNames()[0], kNameMark);
    EXPECT_EQ(first->GetProgramCount(), 3);
    EXPECT_EQ(first->GetProgramValue(0), kParamMark);
    EXPECT_EQ(array->GetProgramCount(), 3);
    EXPECT_EQ(array->GetParameterCount(), 4);
    EXPECT_EQ(manager->GetParamTable(),
              (std::vector<CInstVstParamBase*>{first, array, array, array, array, last}));
    EXPECT_EQ(last->GetFirstParamIndex(), 5);
}

TEST_F(PresetDocumentTest, ACountPastTheBytesLeftRefusesTheDocument)
{
    AsioInstallDrivers({});
    CMemFile file;
    WritePresetDocument(file);
    const std::vector<BYTE> intact = PresetBytes(file);
    // Where each count stands: the manager's name count before its first name (a length
    // byte, then the text), the parameter's program count before its first value, the
    // array's program and parameter counts before its first value.
    const size_t name = FindMark(intact, kNameMark, std::strlen(kNameMark)) - 1 - 4;
    const size_t param = FindMark(intact, &kParamMark, 4) - 4;
    const size_t array = FindMark(intact, &kArrayMark, 4) - 8;
    struct Case {
        size_t offset;
        int value;
    };
    const Case cases[] = {{name, 0x7fffffff}, {name, -2},   {param, 0x10000000},
                          {param, -1},        {array, 2000000}, {array + 4, 0x20000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.value);
        std::vector<BYTE> bytes = intact;
        PutCount(bytes, c.offset, c.value);
        CMessageRecorder messages;
        CEXEDoc& doc = LoadBytes(bytes);
        EXPECT_GE(messages.Count(), 1);
        EXPECT_EQ(doc.GetTopModule(), nullptr);
        EXPECT_EQ(doc.GetEngine().m_pRootModule->GetSchematic()->GetComponentCount(), 0);
        EXPECT_EQ(doc.GetEngine().m_presetManagers.GetSize(), 0);
    }
}
