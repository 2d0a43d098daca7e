// The audio driver host: the layer between the engine and one audio driver (platform/audio).
//
// One host per process, owned by one engine at a time (g_asioEngine). It lists our drivers,
// opens one, agrees channels, buffer size and sample rate with it, makes its double buffers,
// answers its callbacks, runs the host's audio thread, converts samples between the
// driver's format and 32-bit floats (engine/AsioSamples.h) and hands every block to the
// engine's entry (CSynth::ProcessAsio).
//
// A block's road: the driver's buffer switch either processes the half at once on the
// driver's thread (direct-process flag) or stores the half's index and wakes the host's audio
// thread through an auto-reset event (two switches before it wakes give one processed block,
// the later one). The buffer routine converts the inputs to floats, clears the output floats,
// calls the engine callback, converts the outputs back and tells the driver OutputReady.
//
// Channels: a start asks for n inputs and m outputs as masks of bits 0 to 30 (bit 31 is never
// used), so at most 31 channels of each direction open even though the driver's counts are
// clamped to 32: the engine's request of 2 inputs and 32 outputs opens at most 2 and 31.
//
// Buffer size: with a granularity above 0 and minimum below maximum, the current size stays
// when it is minimum + k * granularity and not above the maximum; otherwise (and for the
// first driver) the driver's preferred size is used.
//
// Threads: every operation below runs on the GUI thread, usually with the engine lock held
// (the engine's device switching); the callbacks run on the driver's thread, the buffer
// routine on that thread or on the host's audio thread. Stopping clears the running flag,
// then, with the engine lock released for the time (a block may be waiting for it), stops the
// driver, ends the audio thread and waits until no buffer routine runs; only then are the
// buffers and the driver freed, under the lock again.
#pragma once

#include <atomic>
#include <memory>

#include <cstdint>
#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/audio/AudioDriver.h"

class CSynth;

// The engine's block entry: one float buffer of `frames` samples per channel; the sample
// position is the host's running frame count (minus the buffer size for the first block
// after a start). Called on the driver's thread or the host's audio thread.
typedef int (*AsioProcessCallback)(float** inputs, float** outputs, int inputCount, int outputCount, int frames,
                                   int samplePosition);

// The engine that owns the host, or null. Written on the GUI thread, read by the audio
// thread's block entry (which may already run while the owner is being set).
extern std::atomic<CSynth*> g_asioEngine;

// ----- driver list -----

// Empties names, then appends the name of every driver, driver 0 first.
void AsioListDrivers(CStringArray& names);
// Replaces the driver list (the host is shut down first): tests and headless runs choose
// their drivers with this. The previous list's drivers are closed.
void AsioInstallDrivers(std::vector<audio::DriverEntry> drivers);
// A driver object of driver `index` as opening it would make it (with the settings it reads
// now), not initialised and the caller's own, or null for an unknown index: the Audio menu
// looks at what a driver would do before it chooses it.
std::unique_ptr<audio::Driver> AsioMakeDriver(int index);

// ----- engine start and stop -----

// Opens driver `driverIndex` with inputCount inputs and outputCount outputs and starts it;
// the engine callback becomes CSynth::ProcessAsio and the host counts as started. A driver
// that cannot be opened or started is given up and shown once in a message box (captioned
// with the driver's name: the driver's reason, or that it could not be opened); the host
// then stays without a driver and answers false, and a later start tries again. True when
// started, or when started already (nothing is done then). `window` is handed to the driver's
// Init (the engine gives none).
bool AsioStartEngine(int driverIndex, int inputCount, int outputCount, void* window);
// When started: stops and releases the driver; the host is back in the state without driver.
void AsioShutdown();
// Makes `engine` the owner (null: none), stopping the previous owner's output. An engine
// made the first owner switches to ASIO unless its ASIO components play already.
void AsioSelectEngine(CSynth* engine);
// When `engine` is the owner: shuts the host down; no owner.
void AsioReleaseEngine(CSynth* engine);
// Installs another engine callback (tests; command 0 without changing the window).
void AsioSetProcessCallback(AsioProcessCallback callback);

// ----- the open driver -----

// The driver's channel counts, clamped to 32; 0 without an open driver.
int AsioGetInputCount();
int AsioGetOutputCount();
// A channel's name from the driver; empty without an open driver or when the driver fails.
CString AsioGetInputName(int channel);
CString AsioGetOutputName(int channel);
// Opens the driver's settings (ours have none), then reads the sample rate again. Without a
// driver shows "No driver open" (caption "ASIO Panel").
void AsioControlPanel();
// The stored sample rate in Hz (0.0 until read from a driver; it keeps the last driver's
// value after the driver is closed) and buffer sizes in frames. Any thread.
double AsioGetSampleRate();
int AsioGetBufferSize();
// The frames of every block the running driver hands the engine, 0 without its buffers (GUI
// thread: it changes only there, while no block runs).
int AsioGetBlockFrames();
int AsioGetMinBufferSize();
int AsioGetMaxBufferSize();
int AsioGetBufferGranularity();
// The open driver object, or null: a headless run reaches the WAV-file driver through it.
audio::Driver* AsioGetOpenDriver();
// The index in the driver list of the driver the host started, or -1.
int AsioGetDriverIndex();

// base ^ exponent by repeated squaring in 32-bit arithmetic (overflow wraps); a negative
// exponent gives 1 / base ^ -exponent in integer division.
int IntPower(int base, int exponent);

// The host's functions by command code (a and b carry integers or pointers):
//  0 engine callback a, window b | 1 open, initialise and start driver a (-1 when it cannot
//  be opened) | 2 stop and release the driver | 3 running, position := -buffer size |
//  4 not running | 5 tear down: stop, end the audio thread, delete the driver list |
//  6 control panel | 7 number of drivers | 8 name of driver a into the 128-byte buffer b
//  ("Out Of Range" and -1 for an unknown index) | 9 a != 0: current buffer size := a;
//  a == 0: the current (b = 0), minimum (1), maximum (2) or granularity (3) size |
//  10 a != 0: sample rate := a (and to the driver, then read back); a == 0: the rate as a
//  float into b | 13 the driver's input and output counts into the ints at a and b (-1 and
//  zeros without a driver) | 14, 16 the name of output, input channel a into the 32-byte
//  buffer b | 15 input mask a, output mask b. Other codes do nothing and answer 0.
int AsioDriverCommand(int command, intptr_t a, intptr_t b);

// ----- the driver's callbacks (the driver's thread) -----

void AsioBufferSwitch(int halfIndex, bool directProcess);
audio::TimeInfo* AsioBufferSwitchTimeInfo(audio::TimeInfo* info, int halfIndex, bool directProcess);
// Passes the rate to CSynth::AllSampleRateChanged; the stored rate changes only when the host
// reads it from the driver.
void AsioSampleRateChanged(double sampleRate);
// Answers the driver's questions; a reset request makes the GUI thread reopen the driver (or,
// when it stopped for good and says why, as a driver whose device has gone or whose file
// refused the render does: stop the owner's audio, play the device that played before it
// again, and say why).
int AsioMessage(int selector, int value, void* message, double* opt);
