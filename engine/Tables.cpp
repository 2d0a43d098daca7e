#include "engine/Tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "code/CodeUnit.h"
#include "platform/Arena.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"
#include "engine/AppSettings.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"

double g_noteTable[128];

namespace {

const size_t kSineTableBytes = size_t(kSineTablePoints) * sizeof(float);  // 262144

std::once_flag s_tablesBuilt;
std::atomic<bool> s_sawRequested{false};
std::atomic<bool> s_triRequested{false};

// The running wave-table workers. Never destroyed: a worker may still be running when the
// static destructors start.
struct WorkerCount {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

WorkerCount& Workers()
{
    static WorkerCount* workers = new WorkerCount;
    return *workers;
}

void BuildTables()
{
    // Runs once, inside call_once, which also publishes the tables to every later caller.
    // It takes no engine lock (the arena is thread-safe): a thread holding the lock may wait
    // here for another thread's build, which must then not wait for the lock in turn.
    if (!g_sineTable)
        g_sineTable = static_cast<float*>(ArenaAllocData(kSineTableBytes));
    if (!g_cosineTable)
        g_cosineTable = static_cast<float*>(ArenaAllocData(kSineTableBytes));

    // Each product is rounded to a double when stored, so the entries carry the rounding of
    // the repeated multiplication (note 57 is not exactly 220.0).
    const double r = std::pow(2.0, 0.08333333333333333);
    g_noteTable[69] = 440.0;
    for (int n = 70; n < 128; ++n)
        g_noteTable[n] = g_noteTable[n - 1] * r;
    const double d = 1.0 / r;
    for (int n = 68; n >= 0; --n)
        g_noteTable[n] = g_noteTable[n + 1] * d;

    for (int i = 0; i < kSineTablePoints; ++i) {
        const double angle = i * 9.587379924285257e-05;  // 2 pi / 65536
        if (g_sineTable)
            g_sineTable[i] = float(std::sin(angle));
        if (g_cosineTable)
            g_cosineTable[i] = float(std::cos(angle));
    }
}

// Adds the harmonic a x source[(32 x k x j) mod 65536] to tables first to 255.
void AddHarmonic(float* block, const float* source, int k, double a, int first, std::vector<double>& row)
{
    for (int j = 0; j < kWaveTablePoints; ++j)
        row[size_t(j)] = a * double(source[(32 * k * j) & (kSineTablePoints - 1)]);
    for (int t = first; t < kWaveTableCount; ++t) {
        float* table = block + size_t(t) * kWaveTablePoints;
        for (int j = 0; j < kWaveTablePoints; ++j)
            table[j] = float(double(table[j]) + row[size_t(j)]);
    }
}

// Reads up to kWaveTableSetBytes bytes of the file into block; false when it cannot be opened.
bool ReadSetFile(const CString& path, float* block)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary))
        return false;
    file.Read(block, UINT(kWaveTableSetBytes));  // a shorter file fills only the front
    return true;
}

// Writes the set beside the file and renames it into place; a failure leaves no file.
void WriteSetFile(const CString& path, const float* block)
{
    // Unique per process and call, so two players starting at once never share one.
    const CString temporary = FormatString("%s.%lld.part", path.c_str(), HighResCounter());
    bool written = false;
    try {
        CFile file;
        if (file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
            file.Write(block, UINT(kWaveTableSetBytes));
            file.Flush();
            file.Close();
            written = true;
        }
    } catch (const CFileException&) {
        written = false;
    }
    if (!written || !MoveFileOver(temporary, path))
        DeleteFileAt(temporary);
}

// The requester hands the worker its block: reading g_sawTable or g_triTable here would race
// with the other set's requester writing its pointer (a choice between the two globals is
// compiled as two loads, and ThreadSanitizer reports the one of the other set).
void RunWorker(EWaveTableSet set, float* block)
{
    CSynth::InitTables();
    if (block)
        LoadWaveTableSet(set, WaveTableFilePath(set), block);
    WorkerCount& workers = Workers();
    std::lock_guard<std::mutex> lock(workers.mutex);
    --workers.running;
    workers.ended.notify_all();
}

// Allocates the set's block and starts its worker, once per process.
void RequestSet(EWaveTableSet set)
{
    std::atomic<bool>& requested = set == kSawTableSet ? s_sawRequested : s_triRequested;
    if (requested.exchange(true))
        return;
    // Built here rather than in the worker, so the worker never waits for anything the
    // requesting thread may hold.
    CSynth::InitTables();
    float* block = nullptr;
    {
        CEngineLockGuard lock;  // requesters write the pointers under it
        float*& table = set == kSawTableSet ? g_sawTable : g_triTable;
        // Zeroed: the set reads as silence until the worker has filled it.
        if (!table)
            table = static_cast<float*>(ArenaAllocData(kWaveTableSetBytes));
        block = table;
    }
    if (!block)
        return;  // exhausted arena: the set has no address, code that asks for it stops there
    WorkerCount& workers = Workers();
    {
        std::lock_guard<std::mutex> lock(workers.mutex);
        ++workers.running;
    }
    std::thread(set == kSawTableSet ? LoadSawTable : LoadTriTable, block).detach();
}

}  // namespace

// ----- computing, reading and writing a set -----

void ComputeWaveTableSet(EWaveTableSet set, float* block)
{
    std::fill(block, block + kWaveTableSetFloats, 0.0f);
    std::vector<double> row(kWaveTablePoints);
    if (set == kSawTableSet) {
        for (int k = 1; k < kWaveTableCount; ++k)
            AddHarmonic(block, g_sineTable, k, 1.0 / k, k, row);
    } else {
        for (int k = 1; k < 2 * kWaveTableCount - 1; k += 2)
            AddHarmonic(block, g_cosineTable, k, 1.0 / (k * k), (k + 1) / 2, row);
    }
    // One factor for the whole set: its largest value becomes 1.0.
    float largest = -1000.0f;
    for (int i = 0; i < kWaveTableSetFloats; ++i)
        largest = std::max(largest, block[i]);
    const double factor = 1.0 / double(largest);
    for (int i = 0; i < kWaveTableSetFloats; ++i)
        block[i] = float(double(block[i]) * factor);
}

CString WaveTableFilePath(EWaveTableSet set)
{
    return GetInstallFolder() + (set == kSawTableSet ? "\\saw2KtableZV.dat" : "\\tri2KtableZV.dat");
}

void LoadWaveTableSet(EWaveTableSet set, const CString& path, float* block)
{
    if (FileExists(path)) {
        ReadSetFile(path, block);
        return;
    }
    ComputeWaveTableSet(set, block);
    WriteSetFile(path, block);
}

UINT LoadSawTable(void* block)
{
    RunWorker(kSawTableSet, static_cast<float*>(block));
    return 0;
}

UINT LoadTriTable(void* block)
{
    RunWorker(kTriTableSet, static_cast<float*>(block));
    return 0;
}

void WaitForWaveTables()
{
    WorkerCount& workers = Workers();
    std::unique_lock<std::mutex> lock(workers.mutex);
    workers.ended.wait(lock, [&] { return workers.running == 0; });
}

// ----- the engine's table operations -----

void CSynth::InitTables()
{
    std::call_once(s_tablesBuilt, BuildTables);
}

void CSynth::RequestSawTable()
{
    RequestSet(kSawTableSet);
}

void CSynth::RequestTriTable()
{
    RequestSet(kTriTableSet);
}

void CSynth::RequestTable(int kind)
{
    switch (kind) {
    case kWaveTableSine: InitTables(); break;
    case kWaveTableSaw: RequestSawTable(); break;
    case kWaveTableTri: RequestTriTable(); break;
    default: break;
    }
}

void CSynth::FreeTables()
{
    // A worker still filling its block would write into freed memory.
    WaitForWaveTables();
    CEngineLockGuard lock;
    for (float** table : {&g_sawTable, &g_triTable, &g_sineTable, &g_cosineTable}) {
        ArenaFree(*table);
        *table = nullptr;
    }
}
