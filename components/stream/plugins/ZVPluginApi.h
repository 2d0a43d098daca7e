/* The Zarvotune plug-in library interface (Linux, x86-64): what a library in the program's
 * own plug-in format exports and what it gets from the host. Plain C: no C++ type crosses the
 * boundary.
 *
 * A library is a shared object in the "ZVPlugins" folder of the install folder. It exports
 *
 *     CZVPluginInterface* main(CZVPluginCallbacks* callbacks);
 *
 * (declared with ZV_PLUGIN_ENTRY below), which answers its interface object (null: the library refuses to load), and may export
 *
 *     void release(CZVPluginInterface* object);
 *
 * which the host calls when the component that loaded it goes (a library without it keeps
 * its objects). The callbacks record stays valid, at the address given, until then.
 *
 * The object's first word points to a table of ten operations, each taking the object first.
 * The host asks for the connectors once, after "main": the inputs in order, then the outputs.
 * Connector types are the program's type ids (22 Frame, 1 Poly, ...). Every output, whatever
 * its type, owns a frame cell of the data block (4112 bytes: four 32-bit lane pointers, then
 * four blocks of 256 floats, block k of lane k at cell + 16 + 1024 k); an input reads the
 * cell that feeds it (a frame cell, or a 16-byte stream cell of four lane floats, offset 0 the
 * data block's zero cell when unlinked).
 *
 * Every 256 samples of a sound process the host calls ProcessFrame(object, data block, 256,
 * lane) for each lane 0 to 3, in order, whose voice is active; the library writes output o at
 * data + GetOutputOffset(component, o) and reads input i at data + GetInputSource(component,
 * i). ProcessFrame, AllocateFrameData and InitFrameLane run on the audio thread or in the
 * build, under the engine's lock; Trigger runs on whichever thread sends the trigger.
 */
#ifndef ZV_PLUGIN_API_H
#define ZV_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handed to "main" by address. Both functions take the record's component first; an index
 * outside the component's outputs (inputs) answers 0. */
typedef struct CZVPluginCallbacks {
    /* Data-block offset of output index's frame cell; 0 while the component is not laid out. */
    int32_t (*GetOutputOffset)(void* component, int32_t index);
    /* Data-block offset of the cell that feeds input index; 0 without a link. */
    int32_t (*GetInputSource)(void* component, int32_t index);
    void* component;
} CZVPluginCallbacks;

typedef struct CZVPluginInterface CZVPluginInterface;

/* The ten operations, in this order. */
typedef struct CZVPluginOperations {
    int32_t (*GetNumInputs)(CZVPluginInterface* self);
    int32_t (*GetNumOutputs)(CZVPluginInterface* self);
    const char* (*GetInputName)(CZVPluginInterface* self, int32_t input);
    const char* (*GetOutputName)(CZVPluginInterface* self, int32_t output);
    int32_t (*GetInputType)(CZVPluginInterface* self, int32_t input);
    int32_t (*GetOutputType)(CZVPluginInterface* self, int32_t output);
    /* A trigger arrived on input (sign-extended from 16 bits). */
    void (*Trigger)(CZVPluginInterface* self, int32_t callId, int32_t input);
    /* Computes count (256) samples of one lane (0 to 3) of the data block. */
    void (*ProcessFrame)(CZVPluginInterface* self, void* dataBlock, int32_t count, int32_t lane);
    /* Reserves the library's own cells after the frame outputs: advances *cursor (bytes). */
    void (*AllocateFrameData)(CZVPluginInterface* self, int32_t* cursor);
    /* Starts one lane's own state in the data block. */
    void (*InitFrameLane)(CZVPluginInterface* self, void* dataBlock, int32_t lane);
} CZVPluginOperations;

struct CZVPluginInterface {
    const CZVPluginOperations* operations;
};

typedef CZVPluginInterface* (*ZVPluginMainFn)(CZVPluginCallbacks* callbacks);
typedef void (*ZVPluginReleaseFn)(CZVPluginInterface* object);

/* Declares a library's entry under the exported name "main" (a C function cannot be written
 * with that name and this signature): ZV_PLUGIN_ENTRY(my_main); then define my_main. */
#define ZV_PLUGIN_ENTRY(fn)                                                                    \
    __attribute__((visibility("default"))) CZVPluginInterface* fn(CZVPluginCallbacks* callbacks) \
        __asm__("main")

#ifdef __cplusplus
}
#endif

#endif /* ZV_PLUGIN_API_H */
