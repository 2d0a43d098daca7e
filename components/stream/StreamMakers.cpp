// The makers of the stream components (see model/factory/FactoryTable.h).
//
// To add a component class:
//   - The row: its id's row in model/factory/FactoryTable.cpp names the class, this family and,
//     where the schematic editor limits it, its admission; model/factory/TypeIds.h names the id
//     after the class. Here it gets one ZV_MAKER line: the id's name, the class, its maker, the
//     name and the description its components show. The class writes no GetName or GetDescription
//     (it overrides them only where its name depends on its state).
//   - The pattern: a kind that differs from a family's others only in what it does with the
//     same connectors joins that family's class as one more enum value, table row and
//     CInstOfKind alias (components/shared/InstOfKind.h); anything else is a class of its own.
//   - The folder: its header and source pair goes in the sub-folder of what its components do:
//     oscillators/ (generators and wave-table oscillators), filters/, envelopes/, maths/
//     (lane-wise arithmetic and conversions between streams, pitches and values), timing/
//     (delays, rates and the host's timing), voices/ (voice sources and poly sections),
//     analysis/ (probes of running code), midi/ (components of MIDI messages), bus/ (bus
//     elements) or plugins/ (the VST host, its editor window and the plug-in components); a
//     kind the family lacks so far gets a sub-folder of its own with its first class (wave/,
//     graphs/, presets/, frames/, code/) and its line among the rooms of README's Layout,
//     which scripts/check-layout reads. Only the makers and what several rooms share stand at
//     the top (LaneCode: the fixed-text code base and the lane-wise helpers). A base that
//     another family's classes derive from too (as CInstDynBase2 is) belongs in
//     components/shared/: a family includes nothing of another.
//   - The test: in the same sub-folder of tests/components/stream/, listed in that folder's
//     CMakeLists.txt (zv_tests_stream); it makes the class through the factory by its
//     TypeId and checks what it computes against an outside oracle.
#include "components/stream/StreamMakers.h"

#include "components/stream/analysis/ClockCycles.h"
#include "components/stream/analysis/InstRunOnce.h"
#include "components/stream/bus/InstBusExtract.h"
#include "components/stream/bus/InstPolyToPoly.h"
#include "components/stream/code/InstCode.h"
#include "components/stream/envelopes/InstADSR.h"
#include "components/stream/filters/InstBiquadFilters.h"
#include "components/stream/frames/FrameComponents.h"
#include "components/stream/graphs/GraphComponents.h"
#include "components/stream/graphs/InstFFT.h"
#include "components/stream/graphs/StreamGraphs.h"
#include "components/stream/maths/InstPitchToFreq.h"
#include "components/stream/midi/InstMidiComponents.h"
#include "components/stream/maths/StreamMaths.h"
#include "components/stream/maths/StreamValues.h"
#include "components/stream/oscillators/InstGenerators.h"
#include "components/stream/oscillators/InstMonoTestOsc.h"
#include "components/stream/oscillators/InstWaveOscillators.h"
#include "components/stream/plugins/InstVstPlugin.h"
#include "components/stream/plugins/InstVstPluginInfo.h"
#include "components/stream/plugins/InstZVPlugin.h"
#include "components/stream/plugins/VstComponents.h"
#include "components/stream/presets/InstPresetManager.h"
#include "components/stream/presets/InstVstParameters.h"
#include "components/stream/presets/PresetLinks.h"
#include "components/stream/timing/DownSample.h"
#include "components/stream/timing/InstHostTiming.h"
#include "components/stream/timing/InstDelay.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "components/stream/voices/InstVoiceEvents.h"
#include "components/stream/wave/MemSplitters.h"
#include "components/stream/wave/WaveFileComponents.h"
#include "components/stream/wave/WaveMemComponents.h"
#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"

namespace {

// The shown name and description belong to the row, not to the class, so one class can serve
// several ids. CInstStreamLess appears as "Poly Less" and as "Mono Less", and CInstStreamAdd
// serves StreamAdd and MonoAdd under one name. Names are therefore no key: "Mono to Graph" stands
// for two ids with different classes, and only the id tells them apart. The four CInstCode rows
// use MakeWithMode and the rest use MakePlain, so a new id for that class needs the same maker. An
// empty string marks a row without a description.
const SFactoryMaker kStreamMakers[] = {
    ZV_MAKER(TypeId::Assembler, CInstCode, MakeWithMode, "Assembler",
             "Allows you to create a component using x86 compatible assembly language.\nInputs and outputs can be "
             "created and code can be written to process input data and send it to the outputs\nWARNING: incorrect "
             "assembler code can cause the application to crash"),
    ZV_MAKER(TypeId::CodeGEdit, CInstCode, MakeWithMode, "Assembler",
             "Allows you to create a component using x86 compatible assembly language.\nInputs and outputs can be "
             "created and code can be written to process input data and send it to the outputs\nWARNING: incorrect "
             "assembler code can cause the application to crash"),
    ZV_MAKER(TypeId::Code, CInstCode, MakeWithMode, "Code",
             "Allows you to create a component using our high-level programming language\nInputs and outputs can be "
             "created and code can be written to process input data and send it to the outputs"),
    ZV_MAKER(TypeId::CodeEditEvents, CInstCode, MakeWithMode, "Events", ""),
    ZV_MAKER(TypeId::PolyToMono, CInstPolyToMono, MakePlain, "Poly to Mono",
             "Converts a collection of multi-channel signals into one single channel signal"),
    ZV_MAKER(TypeId::MonoTestOsc, CInstMonoTestOsc, MakePlain, "Mono Test", ""),
    ZV_MAKER(TypeId::MidiToPoly, CInstMidiToPoly, MakePlain, "MIDI to Poly",
             "Converts MIDI notes to multi-channel frequency and pitch data"),
    ZV_MAKER(TypeId::StreamAdd, CInstStreamAdd, MakePlain, "Stream Add", "Adds two signals together"),
    ZV_MAKER(TypeId::FloatToPoly, CInstFloatToPoly, MakePlain, "Float to Poly", ""),
    ZV_MAKER(TypeId::StreamMultiply, CInstStreamMultiply, MakePlain, "Stream Multiply",
             "Multiplies two signals together"),
    ZV_MAKER(TypeId::Sawtooth, CInstSawtooth, MakePlain, "Sawtooth",
             "Generates a bandlimited Sawtooth wave using a 256*2K sample wave table and linear interpolation"),
    ZV_MAKER(TypeId::ADSR, CInstADSR, MakePlain, "ADSR",
             "Attack, Decay, Sustain and Release. The classic envelope generator using linear segments"),
    ZV_MAKER(TypeId::DelayByOneSample, CInstDelayByOneSample, MakePlain, "Delay by One Sample",
             "Delays a signal by one single sample"),
    ZV_MAKER(TypeId::Ramp, CInstRamp, MakePlain, "Ramp", "Non-bandlimited ramp wave running between zero and one"),
    ZV_MAKER(TypeId::Sine, CInstSine, MakePlain, "Sine", "Basic Sine wave oscillator"),
    ZV_MAKER(TypeId::ZVPlugin, CInstZVPlugin, MakePlain, "Zarvotune plugin", ""),
    ZV_MAKER(TypeId::FrameToPoly, CInstFrameToPoly, MakePlain, "Frame to Poly converter", ""),
    ZV_MAKER(TypeId::FramesSine, CInstFramesSine, MakePlain, "Frames Sine", ""),
    ZV_MAKER(TypeId::PolyToFrame, CInstPolyToFrame, MakePlain, "Poly to Frame converter", ""),
    ZV_MAKER(TypeId::FramesTriangle, CInstFramesTriangle, MakePlain, "Frames Triangle", ""),
    ZV_MAKER(TypeId::PitchToFreq, CInstPitchToFreq, MakePlain, "Pitch to Freq", "Converts from pitch to frequency"),
    ZV_MAKER(TypeId::Impulse, CInstImpulse, MakePlain, "Impulse",
             "Generates an impulse signal. This has a value of one as the first sample and zero for all others"),
    ZV_MAKER(TypeId::PolyInvert, CInstPolyInvert, MakePlain, "Poly Invert", ""),
    ZV_MAKER(TypeId::LowPassFilterCoeffs, CInstLowPassFilterCoeffs, MakePlain, "Low Pass Filter",
             "A biquad IIR filter using 2 poles, 2 zeros and 12dB per octave. The coefficients for this filter are "
             "taken as inputs"),
    ZV_MAKER(TypeId::FilterCoefficients, CInstFilterCoefficients, MakePlain, "Filter Coefficients",
             "Calculates the coefficients used for a biquad IIR filter using 2 poles, 2 zeros and 12dB per octave"),
    ZV_MAKER(TypeId::PolySine, CInstPolySine, MakePlain, "Poly Sine", ""),
    ZV_MAKER(TypeId::PolyCosine, CInstPolyCosine, MakePlain, "Poly Cosine", ""),
    ZV_MAKER(TypeId::PolyTangent, CInstPolyTangent, MakePlain, "Poly Tangent", ""),
    ZV_MAKER(TypeId::RampLFO, CInstRampLFO, MakePlain, "Ramp LFO", ""),
    ZV_MAKER(TypeId::SineLFO, CInstSineLFO, MakePlain, "Sine LFO", "Low frequency Sine wave oscillator"),
    ZV_MAKER(TypeId::LowPassFilter, CInstLowPassFilter, MakePlain, "Low Pass Filter",
             "A biquad IIR filter using 2 poles, 2 zeros and 12dB per octave"),
    ZV_MAKER(TypeId::SawtoothNI, CInstSawtoothNI, MakePlain, "Sawtooth NI", ""),
    ZV_MAKER(TypeId::Delay, CInstDelay, MakePlain, "Delay", "Delays a mono signal by a specified number of samples"),
    ZV_MAKER(TypeId::MonoMultiply, CInstStreamMultiply, MakePlain, "Stream Multiply",
             "Multiplies two signals together"),
    ZV_MAKER(TypeId::LowPassFilterAlt, CInstLowPassFilter, MakePlain, "Low Pass Filter",
             "A biquad IIR filter using 2 poles, 2 zeros and 12dB per octave"),
    ZV_MAKER(TypeId::StreamMax, CInstStreamMax, MakePlain, "Stream Max", "Calculates the maximum of two signals"),
    ZV_MAKER(TypeId::StreamMin, CInstStreamMin, MakePlain, "Stream Min", "Calculates the minimum of two signals"),
    ZV_MAKER(TypeId::RunOnce, CInstRunOnce, MakePlain, "Signal Analyser",
             "Allows you to look at a portion of a signal. You specify a number of samples and then the Recalc "
             "trigger tells the component when to start the analysis.\nThe result is a graph of the samples and a "
             "graph of the number of cpu cycles used for each sample.\nThe code used to process the signal is also "
             "an output"),
    ZV_MAKER(TypeId::WaveFilePlayer, CInstWaveFilePlayer, MakePlain, "Wave File", ""),
    ZV_MAKER(TypeId::SawtoothHB, CInstSawtoothHB, MakePlain, "Sawtooth HB",
             "Same as the Sawtooth but only using harmonics up to half of the available bandwidth"),
    ZV_MAKER(TypeId::MonoToGraph2K, CInstMonoToGraph2K, MakePlain, "Mono to Graph",
             "Creates a graph from a mono signal. Use this to look at a signal on a display"),
    ZV_MAKER(TypeId::Triangle, CInstTriangle, MakePlain, "Triangle",
             "Generates a bandlimited Triangle wave using a 256*2K sample wave table and linear interpolation"),
    ZV_MAKER(TypeId::PolyToGraph, CInstPolyToGraph, MakePlain, "Poly to Graph",
             "Takes the first 2048 samples from a poly signal and creates a graph"),
    ZV_MAKER(TypeId::GraphToFloat, CInstGraphToFloat, MakePlain, "Graph to Float",
             "Extracts a float value at a particular index from a graph"),
    ZV_MAKER(TypeId::GraphCreate, CInstGraphCreate, MakePlain, "Graph Create",
             "Creates a graph from a set of values. A value is added by sending a trigger to the Set input, the "
             "parameters supplied at the Index and Value inputs are then used to update the graph"),
    ZV_MAKER(TypeId::GraphMax, CInstGraphMax, MakePlain, "Graph Max", "Outputs the max value of the graph and the index of it."),
    ZV_MAKER(TypeId::GraphLog, CInstGraphLog, MakePlain, "Log", "Converts the graph to log vertical scale"),
    ZV_MAKER(TypeId::Norm, CInstNorm, MakePlain, "Norm", "Normalises a graph so that the values are between -1 and 1"),
    ZV_MAKER(TypeId::GraphSection, CInstGraphSection, MakePlain, "Graph Section", "Extracts a particular section of a graph"),
    ZV_MAKER(TypeId::GraphSum, CInstGraphSum, MakePlain, "Graph Sum", "Outputs the sum of all values in a graph"),
    ZV_MAKER(TypeId::GraphSort, CInstGraphSort, MakePlain, "Graph Sort", "Sorts graph data in ascending numerical order"),
    ZV_MAKER(TypeId::GraphToPointArray, CInstGraphToPointArray, MakePlain, "Graph To Point Array",
             "Combines two graphs into an array of points."),
    ZV_MAKER(TypeId::FloatContainer, CInstFloatContainer, MakePlain, "Float Array",
             "Container that stores floating point data. After the number of floats in the container is set, individual "
             "elements can be set or retrieved by supplying the relevant index"),
    ZV_MAKER(TypeId::FFT, CInstFFT, MakePlain, "FFT", "Performs a Fast Fourier Transform on a graph"),
    ZV_MAKER(TypeId::MemToMemArray, CInstMemToMemArray, MakePlain, "Mem to MemArray",
             "Splits a Memory buffer into several memory buffers of an equal specified size"),
    ZV_MAKER(TypeId::MemToMemArray2, CInstMemToMemArray2, MakePlain, "Mem to MemArray",
             "Splits a Memory buffer into several memory buffers of an equal specified size"),
    ZV_MAKER(TypeId::BiquadFrequencyResponse, CInstBiquadFrequencyResponse, MakePlain, "Biquad Frequency Response",
             "Biquad Frequency Response"),
    ZV_MAKER(TypeId::BiquadPhaseResponse, CInstBiquadPhaseResponse, MakePlain, "Biquad Phase Response",
             "Biquad Phase Response"),
    ZV_MAKER(TypeId::GraphToPoly, CInstGraphToPoly, MakePlain, "Graph to Poly", ""),
    ZV_MAKER(TypeId::PolyToPolyInt, CInstPolyToPolyInt, MakePlain, "Poly to PolyInt", ""),
    ZV_MAKER(TypeId::PolyIntToPoly, CInstPolyIntToPoly, MakePlain, "PolyInt to Poly", ""),
    ZV_MAKER(TypeId::VstParameter, CInstVstParameter, MakePlain, "VST Parameter",
             "Defines a parameter that can be automated and/or used as part of a preset"),
    ZV_MAKER(TypeId::PresetManager, CInstPresetManager, MakePlain, "Preset Manager",
             "Drop this into a VST module to enable preset handling. You can set the number of presets and give "
             "each one a name.\nUse this component to control a set of Preset Parameter components"),
    ZV_MAKER(TypeId::PresetSave, CInstPresetSave, MakePlain, "Preset Save", ""),
    ZV_MAKER(TypeId::PresetSection, CInstPresetSection, MakePlain, "Preset Section", ""),
    ZV_MAKER(TypeId::SawtoothDB, CInstSawtoothDB, MakePlain, "Sawtooth DB",
             "Same as the Sawtooth but uses harmonics up to double the available bandwidth.\nThis is provided "
             "primarily for learning purposes."),
    ZV_MAKER(TypeId::ToChildPresets, CInstToChildPresets, MakePlain, "To Child Presets",
             "The Preset Manager component will automatically link to presets contained within child modules that "
             "are attached to a From Parent Manager component. The To Child Presets component is provided to allow "
             "you to control when those links are establised.\nThis is an advanced component and is not usually "
             "needed"),
    ZV_MAKER(TypeId::ToParentManager, CInstToParentManager, MakePlain, "To Parent Manager",
             "Attach this to the Preset input of a Preset Parameter component if you want to automatically link to "
             "the Preset Manager without having to create any links. This can be useful when you have many modules "
             "that make up your synth and you want to avoid cluttering your schematic by linking the Preset Manager "
             "to every module"),
    ZV_MAKER(TypeId::Pack, CInstPack, MakePlain, "Pack", ""),
    ZV_MAKER(TypeId::Unpack, CInstUnpack, MakePlain, "Unpack", ""),
    ZV_MAKER(TypeId::ADSRSamplingRate, CInstADSRSamplingRate, MakePlain, "ADSR (sampling rate)",
             "Attack, Decay, Sustain and Release. The classic envelope generator using linear segments\nThis "
             "component is the same as the ADSR but ut runs at sampling rate for greater accuracy. Use this if you "
             "want to use very short Attacks and require high precision"),
    ZV_MAKER(TypeId::MonoToFloat, CInstMonoToFloat, MakePlain, "Mono to Float", ""),
    ZV_MAKER(TypeId::MonoToGraph, CInstMonoToGraph, MakePlain, "Mono to Graph",
             "Creates a graph from a mono signal. Use this to look at a signal on a display"),
    ZV_MAKER(TypeId::ClockCycles, CInstClockCycles, MakePlain, "Clock Cycles",
             "Counts the number of clock cycles taken by a poly section of the schematic per voice"),
    ZV_MAKER(TypeId::StreamDivide, CInstStreamDivide, MakePlain, "Stream Divide", "Divides one signal by another"),
    ZV_MAKER(TypeId::StreamSubtract, CInstStreamSubtract, MakePlain, "Stream Subtract",
             "Subtracts one signal from another"),
    ZV_MAKER(TypeId::MonoDivide, CInstStreamDivide, MakePlain, "Stream Divide", "Divides one signal by another"),
    ZV_MAKER(TypeId::MonoSubtract, CInstStreamSubtract, MakePlain, "Stream Subtract",
             "Subtracts one signal from another"),
    ZV_MAKER(TypeId::MonoAdd, CInstStreamAdd, MakePlain, "Stream Add", "Adds two signals together"),
    ZV_MAKER(TypeId::MonoMin, CInstStreamMin, MakePlain, "Stream Min", "Calculates the minimum of two signals"),
    ZV_MAKER(TypeId::MonoMax, CInstStreamMax, MakePlain, "Stream Max", "Calculates the maximum of two signals"),
    ZV_MAKER(TypeId::PolyLess, CInstStreamLess, MakePlain, "Poly Less",
             "Calculates whether one signal is less than another in value"),
    ZV_MAKER(TypeId::PolyLessOrEqual, CInstStreamLessOrEqual, MakePlain, "Poly Less or Equal To",
             "Calculates one signal is less than or equal to another signal in value"),
    ZV_MAKER(TypeId::PolyGreater, CInstStreamGreater, MakePlain, "Poly Greater",
             "Calculates whether one signal is less than another in value"),
    ZV_MAKER(TypeId::PolyGreaterOrEqual, CInstStreamGreaterOrEqual, MakePlain, "Poly Greater or Equal To",
             "Calculates whether one signal is greater than or equal to another signal in value"),
    ZV_MAKER(TypeId::MonoLess, CInstStreamLess, MakePlain, "Mono Less",
             "Calculates whether one signal is less than another in value"),
    ZV_MAKER(TypeId::MonoLessOrEqual, CInstStreamLessOrEqual, MakePlain, "Mono Less or Equal To",
             "Calculates one signal is less than or equal to another signal in value"),
    ZV_MAKER(TypeId::MonoGreater, CInstStreamGreater, MakePlain, "Mono Greater",
             "Calculates whether one signal is less than another in value"),
    ZV_MAKER(TypeId::MonoGreaterOrEqual, CInstStreamGreaterOrEqual, MakePlain, "Mono Greater or Equal To",
             "Calculates whether one signal is greater than or equal to another signal in value"),
    ZV_MAKER(TypeId::WaveReadStereo, CInstWaveReadStereo, MakePlain, "Wave Read",
             "Reads two samples for left and right channels from a stereo wave file"),
    ZV_MAKER(TypeId::MonoCounter, CInstMonoCounter, MakePlain, "Mono Counter", "Counter running at sample rate"),
    ZV_MAKER(TypeId::WaveWriteStereo, CInstWaveWriteStereo, MakePlain, "Wave Write",
             "Writes a value to memory in a specified location"),
    ZV_MAKER(TypeId::WaveRead, CInstWaveRead, MakePlain, "Wave Read", "Reads one sample from a mono wave file"),
    ZV_MAKER(TypeId::WaveWrite, CInstWaveWrite, MakePlain, "Wave Write",
             "Writes a value to memory in a specified location"),
    ZV_MAKER(TypeId::WaveArrayRead, CInstWaveArrayRead, MakePlain, "Wave Array Read",
             "Reads a sample from an array of waves."),
    ZV_MAKER(TypeId::MidiToVoices, CInstMidiToVoices, MakePlain, "MidiToVoices",
             "Converts Midi note events to Voice events"),
    ZV_MAKER(TypeId::VoicesToPoly, CInstVoicesToPoly, MakePlain, "Voices to Poly",
             "Converts Voice events to poly data"),
    ZV_MAKER(TypeId::DownSample, CInstDownSample, MakePlain, "Down-sample",
             "Use when down-sampling from an oversampled section of the schematic"),
    ZV_MAKER(TypeId::StreamDelay, CInstStreamDelay, MakePlain, "Stream Delay", ""),
    ZV_MAKER(TypeId::DrawCustom, CInstDrawCustom, MakePlain, "Draw Custom", "Custom drawing specified by a string"),
    ZV_MAKER(TypeId::VstParameterArray, CInstVstParameterArray, MakePlain, "VST Parameter Array",
             "Defines an array of VST parameters that you can then automate and/or use to create presets"),
    ZV_MAKER(TypeId::VstPlugin, CInstVstPlugin, MakePlain, "VST plugin",
             "Hosts a VST plugin. Drag to a schematic then click to get a list of available plugins (plugin DLLs "
             "must be placed in a folder called VST inside your Zarvotune install folder"),
    ZV_MAKER(TypeId::VstCanDo, CInstVstCanDo, MakePlain, "VST CanDo",
             "Allows you to investigate the capabilities of a VST plugin"),
    ZV_MAKER(TypeId::VstParameterInfo, CInstVstParameterInfo, MakePlain, "VST Parameter",
             "Allows you to get information about a particular parameter used by a VST"),
    ZV_MAKER(TypeId::VstParameterChange, CInstVstParameterChange, MakePlain, "VST Parameter Change",
             "Shows the index of the parameter that was just changed when interacting with a VST plugin"),
    ZV_MAKER(TypeId::VstPluginInfo, CInstVstPluginInfo, MakePlain, "VST Plugin Info",
             "Provides default VST plugin information for a module. This is optional but is helpful if you want to "
             "use the same information every time you export a plugin. Any data not provided will use the global "
             "setting"),
    ZV_MAKER(TypeId::MidiChannelFilter, CInstMidiChannelFilter, MakePlain, "Filter",
             "Filters out all the Midi channels except the specified one with range 1 to 16"),
    ZV_MAKER(TypeId::XMidiOut, CInstXMidiOut, MakePlain, "XMIDI Out",
             "Sends midi messages to the host when running as a plugin"),
    ZV_MAKER(TypeId::NoteToInt, CInstNoteToInt, MakePlain, "Note to Int",
             "Converts a note name to the corresponding Midi note number."),
    ZV_MAKER(TypeId::NoteEvent, CInstNoteEvent, MakePlain, "Note Event",
             "Generates a full note with NoteOn and NoteOff Midi events"),
    ZV_MAKER(TypeId::MidiMono, CInstMidiMono, MakePlain, "Midi Mono", "Manages allocation of mono notes"),
    ZV_MAKER(TypeId::MidiSplitter, CInstMidiSplitter, MakePlain, "MIDI Splitter",
             "Splits midi messages into component parts comprising status byte, midi channel, first data byte "
             "and second data byte\nYou'll need to refer to a MIDI resource in order to interpret these values."),
    ZV_MAKER(TypeId::MidiAftertouch, CInstMidiAftertouch, MakePlain, "MIDI Aftertouch",
             "Allows you to extract Aftertouch messages from MIDI data"),
    ZV_MAKER(TypeId::MidiPitchBend, CInstMidiPitchBend, MakePlain, "MIDI Pitch Bend",
             "Allows you to extract pitch bend messages from MIDI data"),
    ZV_MAKER(TypeId::NoteEqual, CInstNoteEqual, MakePlain, "Note Equal",
             "Filters out all midi notes except the specified one."),
    ZV_MAKER(TypeId::MidiEvent, CInstMidiEvent, MakePlain, "Midi Event", "Generates a MIDI event"),
    ZV_MAKER(TypeId::MidiControlChange, CInstMidiControlChange, MakePlain, "MIDI Control Change",
             "Allows you to extract control change messages from MIDI data"),
    ZV_MAKER(TypeId::MidiChord, CInstMidiChord, MakePlain, "Midi Chord", ""),
    ZV_MAKER(TypeId::MidiBuffer, CInstMidiBuffer, MakePlain, "Midi Buffer",
             "Collects Midi events to be sent together when a flush trigger is received"),
    ZV_MAKER(TypeId::TimingInfo, CInstTimingInfo, MakePlain, "Timing Info",
             "Provides information relating to timing when your VST is used inside a host.\nThe BPM input is "
             "provided so that you can test your schematic with a particular tempo value"),
    ZV_MAKER(TypeId::SamplePosition, CInstSamplePosition, MakePlain, "Sample Position",
             "Outputs the current song's sample position when your VST is used within a host"),
    ZV_MAKER(TypeId::BusExtract, CInstBusExtract, MakePlain, "Bus Extract",
             "Allows you to extract data from a bus. A comma separated input string determines which channels you "
             "extract from the bus and in what order"),
    ZV_MAKER(TypeId::PolyToPoly, CInstPolyToPoly, MakePlain, "Poly To Poly", ""),
    ZV_MAKER(TypeId::WaveFile, CInstWaveFile, MakePlain, "Wave File", "Loads and stores a wave file"),
    ZV_MAKER(TypeId::WaveFileArray, CInstWaveFileArray, MakePlain, "Wave File Array", "Array of wave files"),
    ZV_MAKER(TypeId::WavetableFile, CInstWavetableFile, MakePlain, "Wavetable File", ""),
};

}  // namespace

// The table is local to its source file, so this call is the one way its rows reach the factory.
// Being an explicit call and not the work of a static constructor, it runs at a point that
// start-up chooses, and a new row needs no further registration here.
void InstallStreamMakers()
{
    // The array itself is passed, with no count beside it that would have to be kept in step when
    // a row is added or removed. It has static storage, so its rows stay valid for as long as the
    // program runs.
    InstallFactoryMakers(kStreamMakers);
}
