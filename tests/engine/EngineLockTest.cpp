// The engine lock's checks: a function that needs the lock stops the program, naming itself,
// when its caller does not hold it (in the builds that check: the sanitizer builds), and runs
// when the calling thread holds it. A lock held by another thread does not count.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "platform/Collections.h"

namespace {

struct SCheckedCall {
    const char* function;  // as the report names it
    std::function<void(CSynth&)> call;
};

// One function of each kind the checks guard: a code build, a connector's code-build request
// and a sound-process lane of an engine.
const SCheckedCall kCheckedCalls[] = {
    {"CRoutineBuild::CRoutineBuild",
     [](CSynth&) {
         BYTE buffer[256];
         CStringArray names;
         CDWordArray offsets;
         CRoutineBuild build(buffer, sizeof buffer, &names, &offsets);
         build.Finish();
     }},
    {"CConnIn::R2L_Compile",
     [](CSynth&) {
         CConnIn input(nullptr, 0, 0);
         BYTE buffer[16] = {};
         int pos = 0;
         input.R2L_Compile(1, nullptr, 1, buffer, &pos);
     }},
    {"CSoundProcess::StartLane",
     [](CSynth& engine) {
         CSoundProcess process(&engine);
         process.StartLane(0);
     }},
};

class EngineLockCheckTest : public ::testing::Test {
protected:
    CSynth engine;
};

}  // namespace

TEST_F(EngineLockCheckTest, ACallWithoutTheLockStopsTheProgramNamingTheFunction)
{
    if (!EngineLockChecked())
        GTEST_SKIP() << "the engine lock is checked in the sanitizer builds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SCheckedCall& checked : kCheckedCalls) {
        SCOPED_TRACE(checked.function);
        ASSERT_FALSE(EngineLockHeld());
        EXPECT_DEATH(checked.call(engine),
                     std::string("Engine lock: [^\n]*") + checked.function + "\\([^\n]*\\) was called without it");
    }
}

TEST_F(EngineLockCheckTest, ACallWithTheLockRuns)
{
    for (const SCheckedCall& checked : kCheckedCalls) {
        SCOPED_TRACE(checked.function);
        CEngineLockGuard lock;
        checked.call(engine);
    }
}

// The lock the check asks for is the calling thread's own: a worker that calls a checked
// function while another thread holds the lock is stopped all the same.
TEST_F(EngineLockCheckTest, TheLockOfAnotherThreadDoesNotCount)
{
    if (!EngineLockChecked())
        GTEST_SKIP() << "the engine lock is checked in the sanitizer builds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CEngineLockGuard lock;
            std::thread worker([this] { kCheckedCalls[0].call(engine); });
            worker.join();
        },
        "Engine lock: [^\n]*CRoutineBuild::CRoutineBuild\\([^\n]*\\) was called without it");
}

// A sound process without an engine is no other thread's business: its lanes need no lock.
TEST_F(EngineLockCheckTest, AProcessWithoutAnEngineNeedsNoLock)
{
    ASSERT_FALSE(EngineLockHeld());
    CSoundProcess process(nullptr);
    process.StartLane(0);
    process.AddLaneItem(reinterpret_cast<float*>(process.GetData() + CSoundProcess::kFirstDataOffset), 0);
    process.ReleaseLane(0);
    process.Advance(64);
    EXPECT_EQ(process.m_laneHeld[0], 0);
}
