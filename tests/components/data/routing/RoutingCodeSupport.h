// The code tests of the routing components: a fixture that places a routing component, links
// as the schematic editor links and drives its index, and a render through the WAV File driver
// while the test changes the routing.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/AsioHost.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "platform/audio/WavFileDriver.h"
#include "tests/engine/CodeBuildTestSupport.h"

namespace routingtest {

class RoutingCodeFixture : public codebuildtest::CodeBuildFixture {
protected:
    RoutingCodeFixture()
        : indexSymbol(modeltest::MakeSymbol(965, {}, {{CT_FLOAT, 4, 1}})),
          spySymbol(modeltest::MakeSymbol(966, {{CT_MONO, 0, 1}}, {}))
    {
    }

    template <class T>
    T* Place(int typeId)
    {
        CInstCustom* c = Root()->CreateInst(&engine, Root(), typeId, 40, 10);
        Root()->GetSchematic()->AddComponent(c);
        return dynamic_cast<T*>(c);
    }
    // Linked as the schematic editor links: the output and the input for a new link, both
    // ends told.
    CLink* Wire(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CConnOut* out = a->GetOutputForNewLink(k);
        CConnIn* in = b->GetInputForNewLink(m);
        CLink* link = new CLink(Root());
        link->SetStartConnector(out);
        link->SetEndConnector(in);
        Root()->GetSchematic()->AddLink(link);
        in->NotifyLinksChanged();
        out->NotifyLinksChanged();
        in->NotifyLinksChanged();
        return link;
    }
    // A float source on the routing component's index input (input 0).
    modeltest::CRecorder* Index(CInstCustom* routing, float value)
    {
        auto* index = Add(new modeltest::CRecorder(&engine, Root(), indexSymbol.get(), 0, 0));
        index->m_floatAnswer = value;
        Connect(index, 0, routing, 0);
        return index;
    }
    // Sets the index and sends the trigger a changed value sends.
    void Select(modeltest::CRecorder* index, float value)
    {
        index->m_floatAnswer = value;
        index->GetOutput(0)->SendTrigger(engine.NewCallId());
    }

    std::unique_ptr<CSymbol> indexSymbol;
    std::unique_ptr<CSymbol> spySymbol;
};

inline codebuildtest::CTestOutput*& RenderedOutput()
{
    static codebuildtest::CTestOutput* output = nullptr;
    return output;
}

// The engine's block entry of a render: the output's frame loop (engine lock held for the
// block), its channel blocks copied to the driver's buffers.
inline int RenderOutputBlock(float**, float** outputs, int, int outputCount, int frames, int)
{
    codebuildtest::CTestOutput* output = RenderedOutput();
    output->RunFrames(frames);
    for (int c = 0; c < outputCount && c < 2; ++c)
        std::memcpy(outputs[c], output->GetChannelBlock(c), sizeof(float) * size_t(frames));
    return 0;
}

// Renders `output` (two float channels, blocks of 64 frames) into the wave file `path`, block
// after block on a thread of its own, while this thread calls change(k) for k = 1..changes:
// each change lets four more blocks render and waits for two of them, so the relinks and the
// blocks overlap without depending on how fast either is. Checks that every rendered block
// was written whole; returns the number of blocks.
inline int RenderWhileChanging(codebuildtest::CTestOutput* output, const std::string& path, int changes,
                               const std::function<void(int)>& change)
{
    audio::WavFileConfig config;
    config.outputPath = path.c_str();
    config.bufferSize = 64;
    config.inputs = 0;
    config.outputs = 2;
    config.sampleType = audio::kFloat32LSB;
    AsioInstallDrivers({audio::DriverEntry{"WAV File", [config] {
                            return std::unique_ptr<audio::Driver>(new audio::WavFileDriver(config));
                        }}});
    RenderedOutput() = output;
    AsioStartEngine(0, 0, 2, nullptr);
    AsioSetProcessCallback(&RenderOutputBlock);
    auto* driver = dynamic_cast<audio::WavFileDriver*>(AsioGetOpenDriver());
    EXPECT_NE(driver, nullptr);
    std::atomic<int> rendered{0};
    if (driver) {
        std::atomic<int> allowed{4};
        std::atomic<bool> stop{false};
        std::thread renderer([&] {
            while (!stop.load()) {
                if (rendered.load() < allowed.load()) {
                    driver->Render(1);
                    rendered.fetch_add(1);
                } else {
                    std::this_thread::yield();
                }
            }
        });
        for (int k = 1; k <= changes; ++k) {
            change(k);
            allowed.fetch_add(4);
            while (rendered.load() < allowed.load() - 2)
                std::this_thread::yield();
        }
        while (rendered.load() < allowed.load())
            std::this_thread::yield();
        stop = true;
        renderer.join();
        EXPECT_EQ(driver->FramesWritten(), 64LL * rendered.load());
    }
    AsioShutdown();
    AsioInstallDrivers({});
    RenderedOutput() = nullptr;
    return rendered.load();
}

}  // namespace routingtest
