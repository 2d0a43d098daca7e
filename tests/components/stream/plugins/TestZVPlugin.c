/* A plug-in library of the program's own format, built by the tests in three forms (the
 * macro ZV_TEST_FORM): 0 the working library, 1 a library whose "main" answers no object,
 * 2 a library without "main".
 *
 * The working one reports inputs "L" and "R" (Frame) and one Frame output "Out"; it writes
 * out[i] = L[i] + R[i] for each lane it is asked for, records every call it gets in a log
 * the test reads through zv_test_log, and answers the host's callbacks through
 * zv_test_output_offset and zv_test_input_source. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "components/stream/plugins/ZVPluginApi.h"

#define EXPORT __attribute__((visibility("default")))

/* One record per call: kind (0 ProcessFrame, 1 Trigger, 2 AllocateFrameData, 3 InitFrameLane,
 * 4 release), then up to three arguments. */
typedef struct {
    int32_t kind, a, b, c;
} LogEntry;

static LogEntry s_log[4096];
static int s_logCount;
static CZVPluginCallbacks* s_callbacks;

static void Log(int32_t kind, int32_t a, int32_t b, int32_t c)
{
    if (s_logCount < (int)(sizeof s_log / sizeof s_log[0])) {
        LogEntry e = {kind, a, b, c};
        s_log[s_logCount++] = e;
    }
}

EXPORT int zv_test_log(const int32_t** entries)
{
    *entries = (const int32_t*)s_log;
    return s_logCount;
}

EXPORT void zv_test_clear_log(void) { s_logCount = 0; }

EXPORT int32_t zv_test_output_offset(int32_t index)
{
    return s_callbacks->GetOutputOffset(s_callbacks->component, index);
}

EXPORT int32_t zv_test_input_source(int32_t index)
{
    return s_callbacks->GetInputSource(s_callbacks->component, index);
}

EXPORT const CZVPluginCallbacks* zv_test_callbacks(void) { return s_callbacks; }

static int32_t NumInputs(CZVPluginInterface* self) { (void)self; return 2; }
static int32_t NumOutputs(CZVPluginInterface* self) { (void)self; return 1; }
static const char* InputName(CZVPluginInterface* self, int32_t i) { (void)self; return i == 0 ? "L" : "R"; }
static const char* OutputName(CZVPluginInterface* self, int32_t i) { (void)self; (void)i; return "Out"; }
static int32_t InputType(CZVPluginInterface* self, int32_t i) { (void)self; (void)i; return 22; }
static int32_t OutputType(CZVPluginInterface* self, int32_t i) { (void)self; (void)i; return 22; }

static void Trigger(CZVPluginInterface* self, int32_t callId, int32_t input)
{
    (void)self;
    Log(1, callId, input, 0);
}

/* Block k of the frame cell at offset. */
static float* Block(void* data, int32_t offset, int32_t lane)
{
    return (float*)((char*)data + offset + 16 + 1024 * lane);
}

static void ProcessFrame(CZVPluginInterface* self, void* data, int32_t count, int32_t lane)
{
    (void)self;
    Log(0, count, lane, 0);
    const int32_t out = s_callbacks->GetOutputOffset(s_callbacks->component, 0);
    const int32_t l = s_callbacks->GetInputSource(s_callbacks->component, 0);
    const int32_t r = s_callbacks->GetInputSource(s_callbacks->component, 1);
    if (out == 0 || l == 0 || r == 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        Block(data, out, lane)[i] = Block(data, l, lane)[i] + Block(data, r, lane)[i];
}

static void AllocateFrameData(CZVPluginInterface* self, int32_t* cursor)
{
    (void)self;
    Log(2, *cursor, 0, 0);
    *cursor += 16;
}

static void InitFrameLane(CZVPluginInterface* self, void* data, int32_t lane)
{
    (void)self;
    (void)data;
    Log(3, lane, 0, 0);
}

static const CZVPluginOperations s_operations = {
    NumInputs, NumOutputs, InputName, OutputName, InputType,
    OutputType, Trigger, ProcessFrame, AllocateFrameData, InitFrameLane,
};

#if ZV_TEST_FORM == 0
ZV_PLUGIN_ENTRY(TestMain);
CZVPluginInterface* TestMain(CZVPluginCallbacks* callbacks)
{
    CZVPluginInterface* object = (CZVPluginInterface*)malloc(sizeof *object);
    object->operations = &s_operations;
    s_callbacks = callbacks;
    return object;
}

EXPORT void release(CZVPluginInterface* object)
{
    Log(4, 0, 0, 0);
    free(object);
}
#elif ZV_TEST_FORM == 1
ZV_PLUGIN_ENTRY(TestMain);
CZVPluginInterface* TestMain(CZVPluginCallbacks* callbacks)
{
    (void)callbacks;
    (void)s_operations;
    return NULL;
}
#else
EXPORT CZVPluginInterface* not_main(CZVPluginCallbacks* callbacks)
{
    (void)callbacks;
    (void)s_operations;
    return NULL;
}
#endif
