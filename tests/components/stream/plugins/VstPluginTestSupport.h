// What the VST plug-in tests share: the stub library opened by the test itself (so that it
// stays loaded, and its control record with it, while the host loads and frees it), a
// listener that logs what reaches its inputs, and a fixture that makes "VST plugin"
// components in a compiled design with the stubs' folder as the "Plugins Folder".
#pragma once

#include <dlfcn.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "components/stream/plugins/InstVstPlugin.h"
#include "engine/AppSettings.h"
#include "model/factory/TypeIds.h"
#include "tests/components/stream/plugins/VstStubControl.h"
#include "tests/engine/CodeBuildTestSupport.h"

namespace vsttest {

inline const std::string& StubDir()
{
    static const std::string dir = ZV_VST_STUB_DIR;
    return dir;
}
inline const std::string kStubName = "libzv_vst_stub.so";
inline const std::string kStubNoMainName = "libzv_vst_stub_nomain.so";  // exports neither entry
inline const std::string kStubVstMainName = "libzv_vst_stub_vstmain.so";  // "VSTPluginMain" only
inline const std::string kStubBothName = "libzv_vst_stub_both.so";        // both entries
inline const std::string kEditorStubName = "libzv_vst_stub_editor.so";
inline std::string StubPath()
{
    return StubDir() + "/" + kStubName;
}

class CStub {
public:
    explicit CStub(const std::string& path = StubPath())
    {
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            return;
        auto proc = reinterpret_cast<StubControlProc>(dlsym(m_handle, "stub_control"));
        m_control = proc ? proc() : nullptr;
        if (m_control) {
            // A fresh record for each test.
            m_control->~SStubControl();
            new (m_control) SStubControl();
        }
    }
    ~CStub()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    CStub(const CStub&) = delete;
    CStub& operator=(const CStub&) = delete;

    SStubControl* operator->() const { return m_control; }
    SStubControl* Get() const { return m_control; }
    // The stub built with an editor (kEditorStubName) gives one of width x height pixels.
    void GiveEditor(int width, int height)
    {
        m_control->flags = vst2::effFlagsCanReplacing | vst2::effFlagsHasEditor;
        m_control->editorWidth = width;
        m_control->editorHeight = height;
    }
    std::vector<std::vector<long long>> Calls() const
    {
        std::lock_guard<std::mutex> guard(m_control->lock);
        std::vector<std::vector<long long>> calls;
        for (int k = 0; k < m_control->callCount.load(); ++k)
            calls.push_back({m_control->calls[k].opcode, m_control->calls[k].index, m_control->calls[k].value});
        return calls;
    }
    // The calls of one opcode.
    int CountOf(int opcode) const
    {
        int n = 0;
        for (const auto& c : Calls())
            n += c[0] == opcode;
        return n;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(m_control->lock);
        m_control->callCount = 0;
    }
    // The events the effect received, as "status data1 data2".
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> guard(m_control->lock);
        std::vector<std::string> events;
        for (int k = 0; k < m_control->eventCount.load(); ++k)
            events.push_back(std::to_string(m_control->events[k][0]) + " " + std::to_string(m_control->events[k][1]) +
                             " " + std::to_string(m_control->events[k][2]));
        return events;
    }

private:
    void* m_handle = nullptr;
    SStubControl* m_control = nullptr;
};

// Logs the MIDI messages and triggers that reach its inputs.
class CListener : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_MidiEvent(int, int status, int channel, int data1, int data2, short i) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_log.push_back("midi " + std::to_string(i) + ": " + std::to_string(status) + " " + std::to_string(channel) +
                        " " + std::to_string(data1) + " " + std::to_string(data2));
    }
    void L2R_TriggerId(int, short i) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_log.push_back("trigger " + std::to_string(i));
    }
    bool TriggerOnLink(short) override { return false; }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_log;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_log.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

class VstPluginFixture : public codebuildtest::CodeBuildFixture {
protected:
    VstPluginFixture()
        : listenerSymbol(modeltest::MakeSymbol(996, {{CT_MIDI, 0, 1}, {CT_TRIGGER, 0, 3}, {CT_TRIGGER, 0, 5}}, {})),
          constantSymbol(modeltest::MakeSymbol(997, {}, {{CT_MONO, 4, 1}}))
    {
        GetAppSettings().m_pluginsFolder = StubDir().c_str();
    }
    ~VstPluginFixture() override { GetAppSettings().m_pluginsFolder = m_folder; }

    CInstVstPlugin* MakePlugin(BYTE x = 10, BYTE y = 10)
    {
        CInstCustom* c = Root()->CreateInst(&engine, Root(), TypeId::VstPlugin, x, y);
        auto* plugin = dynamic_cast<CInstVstPlugin*>(c);
        if (plugin)
            Add(plugin);
        else
            delete c;
        return plugin;
    }
    template <class C>
    C* MakeTyped(int typeId)
    {
        CInstCustom* c = Root()->CreateInst(&engine, Root(), typeId, 2, 2);
        auto* typed = dynamic_cast<C*>(c);
        if (typed)
            Add(typed);
        else
            delete c;
        return typed;
    }
    CListener* AddListener() { return Add(new CListener(&engine, Root(), listenerSymbol.get(), 0, 0)); }
    // A Mono source of a constant value in every lane.
    codebuildtest::CCodeComponent* AddConstant(float value)
    {
        return AddCode("float c=" + std::to_string(value) + "; movaps xmm0,c; movaps out0,xmm0;", constantSymbol.get());
    }
    // Lane 0 of the cell of the component's output k in the output's data block.
    static float OutputCell(codebuildtest::CTestOutput* out, CInstCustom* c, int k)
    {
        const BYTE* data = out->GetSoundProcess()->GetData();
        float v;
        std::memcpy(&v, data + c->R2L_GetOffset(short(k)), 4);
        return v;
    }
    // One audio block as the engine runs it: the plug-in pass, then the samples, each
    // sample's value of the component's output k kept.
    std::vector<float> Block(codebuildtest::CTestOutput* out, CInstCustom* c, int k, int frames)
    {
        std::vector<float> values;
        engine.RunVstPluginPass(frames);
        CEngineLockGuard lock;
        for (int i = 0; i < frames; ++i) {
            out->RunSampleRoutine(i);
            values.push_back(OutputCell(out, c, k));
        }
        return values;
    }

    std::unique_ptr<CSymbol> listenerSymbol;
    std::unique_ptr<CSymbol> constantSymbol;
    CString m_folder = GetAppSettings().m_pluginsFolder;
};

}  // namespace vsttest
