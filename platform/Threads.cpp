#include "platform/Threads.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>
#include <xmmintrin.h>
#include <pmmintrin.h>

CRecursiveLock::CRecursiveLock()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CRecursiveLock::~CRecursiveLock()
{
    pthread_mutex_destroy(&m_mutex);
}

void CRecursiveLock::Lock()
{
    pthread_mutex_lock(&m_mutex);
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool CRecursiveLock::TryLock()
{
    if (pthread_mutex_trylock(&m_mutex) != 0)
        return false;
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void CRecursiveLock::Unlock()
{
    if (--m_depth == 0)
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
}

bool CRecursiveLock::IsHeldByCurrentThread() const
{
    return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void CAutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_one();
}

void CAutoResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

bool CAutoResetEvent::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs < 0) {
        m_cv.wait(lock, [this] { return m_signalled; });
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; })) {
        return false;
    }
    m_signalled = false;
    return true;
}

void SleepMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long long HighResCounter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long long HighResFrequency()
{
    return 1000000000LL;
}

void GetUtcTime(CUtcTime* t)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    struct tm parts;
    gmtime_r(&seconds, &parts);
    t->wYear = WORD(parts.tm_year + 1900);
    t->wMonth = WORD(parts.tm_mon + 1);
    t->wDayOfWeek = WORD(parts.tm_wday);
    t->wDay = WORD(parts.tm_mday);
    t->wHour = WORD(parts.tm_hour);
    t->wMinute = WORD(parts.tm_min);
    t->wSecond = WORD(parts.tm_sec);
    t->wMilliseconds = WORD(ts.tv_nsec / 1000000);
}

namespace {

thread_local bool t_realtimeAudio = false;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

// Whether the process holds the capability to lock memory (CAP_IPC_LOCK, bit 14 of the
// effective set that /proc/self/status shows).
bool MayLockWithoutLimit()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    unsigned long long effective = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "CapEff: %llx", &effective) == 1) {
            found = true;
            break;
        }
    }
    std::fclose(status);
    return found && (effective & (1ULL << 14)) != 0;
}

std::atomic<bool> g_memoryLocked{false};

// A mapping of the process, [start, end).
struct SMapping {
    uintptr_t start;
    uintptr_t end;
};

// Whether the flags of a VmFlags line of /proc/self/smaps (two letters each, spaced) hold flag.
bool HasVmFlag(const char* flags, const char* flag)
{
    const size_t length = std::strlen(flag);
    for (const char* at = std::strstr(flags, flag); at; at = std::strstr(at + 1, flag))
        if (at[-1] == ' ' && (at[length] == ' ' || at[length] == '\n' || at[length] == '\0'))
            return true;
    return false;
}

// The mappings that hold the process's code and data now, as /proc/self/smaps lists them:
// readable ones for which the kernel reserved swap when they were made. Left out: address
// space kept for later, made with MAP_NORESERVE ("nr": the browser engine's 128 MiB pieces,
// the C library's heaps of other threads, the arena's range), mappings without access (guard
// pages, PROT_NONE reservations: an mlock there fails, and takes away their lock-on-touch, so
// that they would come in whole when given access), and the kernel's own pages mapped into
// the process ([vvar]: "io", "pf"), which have nothing to bring in. (Under strict overcommit,
// vm.overcommit_memory 2, the kernel reserves swap for every mapping and marks none "nr".)
std::vector<SMapping> HeldMappings()
{
    std::vector<SMapping> held;
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return held;
    char* line = nullptr;
    size_t capacity = 0;
    SMapping mapping{0, 0};
    bool readable = false;
    while (getline(&line, &capacity, smaps) > 0) {
        // A mapping's first line: "start-end perms offset device inode [path]"; its fields
        // follow, VmFlags last.
        unsigned long long start = 0, end = 0;
        char perms[5] = {};
        const char* dash = std::strchr(line, '-');
        if (dash && dash - line <= 16 && std::sscanf(line, "%llx-%llx %4s", &start, &end, perms) == 3) {
            mapping = SMapping{uintptr_t(start), uintptr_t(end)};
            readable = perms[0] == 'r';
            continue;
        }
        if (std::strncmp(line, "VmFlags:", 8) == 0 && readable && !HasVmFlag(line + 8, "nr") &&
            !HasVmFlag(line + 8, "io") && !HasVmFlag(line + 8, "pf"))
            held.push_back(mapping);
    }
    std::free(line);
    std::fclose(smaps);
    return held;
}

}  // namespace

void MarkRealtimeAudioThread()
{
    t_realtimeAudio = true;
}

bool IsRealtimeAudioThread()
{
    return t_realtimeAudio;
}

__attribute__((noinline)) void PrefaultStack(size_t bytes)
{
    // Never more than a quarter of the thread's stack, whoever made the thread.
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        size_t stackBytes = 0;
        if (pthread_attr_getstacksize(&attributes, &stackBytes) == 0 && bytes > stackBytes / 4)
            bytes = stackBytes / 4;
        pthread_attr_destroy(&attributes);
    }
    // A variable-length array below this frame, written page by page; volatile, so the
    // writes are not left out.
    const size_t page = 4096;
    volatile unsigned char* area = static_cast<volatile unsigned char*>(__builtin_alloca(bytes));
    for (size_t at = 0; at < bytes; at += page)
        area[at] = 0;
}

bool LockProcessMemory()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (g_memoryLocked.load() || kSanitized)
        return g_memoryLocked.load();
    rlimit limit{};
    const bool unlimited = getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
    if (!unlimited && !MayLockWithoutLimit())
        return false;
    // MCL_ONFAULT: the lock itself brings nothing in, now or in any later mapping; every page
    // in memory now, and every page touched later, stays. (A kernel before 4.4 refuses it:
    // then nothing is locked, rather than every reservation made memory.)
    if (mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) != 0)
        return false;
    // Set before the mappings are read: a library loaded meanwhile brings itself in.
    g_memoryLocked.store(true);
    for (const SMapping& mapping : HeldMappings())
        BringIntoLockedMemory(reinterpret_cast<const void*>(mapping.start), mapping.end - mapping.start);
    return true;
}

bool ProcessMemoryLocked()
{
    return g_memoryLocked.load();
}

void BringIntoLockedMemory(const void* start, size_t bytes)
{
    if (!g_memoryLocked.load() || bytes == 0)
        return;
    const uintptr_t page = 4096;
    const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes + page - 1) & ~(page - 1);
    // mlock without MCL_ONFAULT's flag brings every page of the range in and keeps it. A
    // range the kernel refuses (unmapped meanwhile, or past a file's end) stays as it was.
    mlock(reinterpret_cast<const void*>(first), end - first);
}

void SetAudioThreadFpMode()
{
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    unsigned short cw = 0x027F;  // all exceptions masked, 53-bit precision, round to nearest
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

namespace {

std::atomic<std::thread::id> g_guiThread{};

// The posting state is made once and never destroyed: a worker thread may still post while the
// program's static objects are destroyed at exit; its work is then kept and never run.
struct SPostState {
    std::mutex mutex;
    std::deque<std::function<void()>> posted;
    std::function<void(std::function<void()>)> dispatcher;
};

SPostState& PostState()
{
    static SPostState* state = new SPostState;
    return *state;
}

CRecursiveLock& GraphGuard()
{
    static CRecursiveLock lock;
    return lock;
}

}  // namespace

void GraphLock()
{
    GraphGuard().Lock();
}

void GraphUnlock()
{
    GraphGuard().Unlock();
}

bool GraphLockHeld()
{
    return GraphGuard().IsHeldByCurrentThread();
}

void MarkGuiThread()
{
    g_guiThread.store(std::this_thread::get_id());
}

bool IsGuiThread()
{
    return g_guiThread.load() == std::this_thread::get_id();
}

void PostToGui(std::function<void()> work)
{
    SPostState& state = PostState();
    std::function<void(std::function<void()>)> dispatcher;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.dispatcher) {
            state.posted.push_back(std::move(work));
            return;
        }
        dispatcher = state.dispatcher;
    }
    dispatcher(std::move(work));
}

void SetGuiDispatcher(std::function<void(std::function<void()>)> dispatcher)
{
    SPostState& state = PostState();
    std::deque<std::function<void()>> pending;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.dispatcher = std::move(dispatcher);
        if (state.dispatcher)
            pending.swap(state.posted);
    }
    for (auto& work : pending)
        PostToGui(std::move(work));
}

int RunPostedWork()
{
    SPostState& state = PostState();
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        work.swap(state.posted);
    }
    // Posted work runs as the GUI thread's dispatched work does: holding the graph guard.
    CGraphLockGuard guard;
    for (auto& w : work)
        w();
    return int(work.size());
}
