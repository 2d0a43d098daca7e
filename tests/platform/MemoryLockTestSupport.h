// The process's memory lock (LockProcessMemory) tried in a child process, and what
// /proc/self/smaps says of the mappings meanwhile: which pages are in memory and which locked.
#pragma once

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Threads.h"
#include "tests/support/Sanitizers.h"

namespace locktest {

#if defined(ZV_SANITIZE_ADDRESS) || defined(ZV_SANITIZE_THREAD)
const bool kSanitized = true;  // the sanitizers' shadow memory is never locked
#else
const bool kSanitized = false;
#endif

// One mapping of this process as /proc/self/smaps lists it; sizes in kB.
struct SMapping {
    uintptr_t start = 0, end = 0;
    std::string perms;
    std::string path;  // empty for anonymous memory
    long sizeKb = 0;
    long rssKb = 0;     // in memory (mapped into this process)
    long lockedKb = 0;  // in memory and locked
    std::string flags;  // VmFlags: two letters each, spaced
    bool Flag(const char* flag) const { return (" " + flags + " ").find(std::string(" ") + flag + " ") != std::string::npos; }
};

inline std::vector<SMapping> Mappings()
{
    std::vector<SMapping> mappings;
    std::ifstream in("/proc/self/smaps");
    for (std::string line; std::getline(in, line);) {
        unsigned long long start = 0, end = 0;
        char perms[5] = {};
        int pathAt = 0;
        if (line.find('-') < 17 &&
            std::sscanf(line.c_str(), "%llx-%llx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) == 3) {
            SMapping m;
            m.start = uintptr_t(start);
            m.end = uintptr_t(end);
            m.perms = perms;
            m.path = pathAt > 0 ? line.substr(size_t(pathAt)) : std::string();
            mappings.push_back(m);
            continue;
        }
        if (mappings.empty())
            continue;
        SMapping& m = mappings.back();
        if (line.rfind("Size:", 0) == 0)
            m.sizeKb = std::atol(line.c_str() + 5);
        else if (line.rfind("Rss:", 0) == 0)
            m.rssKb = std::atol(line.c_str() + 4);
        else if (line.rfind("Locked:", 0) == 0)
            m.lockedKb = std::atol(line.c_str() + 7);
        else if (line.rfind("VmFlags:", 0) == 0)
            m.flags = line.substr(8);
    }
    return mappings;
}

// The mapping holding address (a mapping of no size when there is none).
inline SMapping MappingOf(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (const SMapping& m : Mappings())
        if (m.start <= at && at < m.end)
            return m;
    return SMapping();
}

// Locked kilobytes of this process (VmLck in /proc/self/status: the size of its locked
// mappings, whether their pages are in memory or not).
inline long LockedKilobytes()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmLck:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Whether this process may lock memory without a limit: an unlimited RLIMIT_MEMLOCK or the
// capability CAP_IPC_LOCK (bit 14 of the effective set).
inline bool MayLockWithoutLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_MEMLOCK, &limit);
    std::ifstream status("/proc/self/status");
    unsigned long long effective = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0)
            effective = std::stoull(line.substr(7), nullptr, 16);
    }
    return limit.rlim_cur == RLIM_INFINITY || (effective & (1ULL << 14)) != 0;
}

// A check made in the child, on its standard error: a line "wrong: ..." fails the test
// (LockInAChild), which then shows every line the child wrote.
inline void Check(bool right, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", right ? "right" : "wrong", what.c_str());
}

// How a child's lock came out.
enum Outcome {
    kLocked = 0,          // locked; afterLock ran
    kNotLocked = 1,       // LockProcessMemory answered false but locked memory
    kNotTried = 2,        // not locked, as it must not be (no right to lock without a limit, a sanitizer)
    kWronglyRefused = 3,  // not locked although the process may and the system would
    kSystemRefused = 4,   // the system refuses the lock to a process that may ask for it
    kNoCount = 5,         // the system does not count locked memory
};

// Runs beforeLock, then LockProcessMemory, then (once it has locked) afterLock, in a child
// process (the lock would stay with this one); answers how the lock came out. afterLock's
// checks (Check) fail the test where they find something wrong. A system that refuses the lock
// although the process may ask for it (too little memory, a sandbox without locking) is the
// system's answer, not ours: the call then reports false, which the child checks by asking
// the system itself.
inline int LockInAChild(const std::function<void()>& beforeLock, const std::function<void()>& afterLock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool mayLock = MayLockWithoutLimit();
    int code = -1;
    EXPECT_EXIT(
        {
            beforeLock();
            const long before = LockedKilobytes();
            const bool locked = LockProcessMemory();
            const long after = LockedKilobytes();
            if (before < 0)
                std::_Exit(kNoCount);
            if (!locked) {
                if (before != after)
                    std::_Exit(kNotLocked);
                if (!mayLock || kSanitized)
                    std::_Exit(kNotTried);
                std::_Exit(mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0 ? kWronglyRefused : kSystemRefused);
            }
            Check(after > 0 && ProcessMemoryLocked(), "the process's memory is locked (VmLck " +
                                                          std::to_string(after) + " kB)");
            afterLock();
            std::_Exit(kLocked);
        },
        [&](int exitStatus) {
            code = WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : -1;
            return true;
        },
        testing::Not(testing::HasSubstr("wrong:")));
    return code;
}

}  // namespace locktest
