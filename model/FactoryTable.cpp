// The factory table: every component type id 0 to 448, one row each, in id order (see
// FactoryTable.h for the columns and for how a class joins). The comment of a row names the
// folder its class lives in (model, runtime, or components/stream, components/graphics,
// components/data as stream, graphics, data) and the name of the id's symbol.
#include "model/FactoryTable.h"

#include "components/graphics/InstToParentMGUI.h"
#include "components/stream/InstVstPluginInfo.h"
#include "model/InstGuiObject.h"
#include "model/InstModule.h"
#include "model/InstToChildMguis.h"
#include "model/InstWireless.h"
#include "model/ModulePins.h"
#include "runtime/InstChannelIO.h"
#include "runtime/MidiInOut.h"
#include "symbols/ConnType.h"

namespace {

// The module pins: the module CreateInst was invoked on makes the pin and its outer connector
// of the row's connector type.
CInstCustom* MakeInputPin(const SFactoryArgs& a)
{
    return a.module ? a.module->AddInputPin(a.param, a.symbol, a.x, a.y) : nullptr;
}

CInstCustom* MakeOutputPin(const SFactoryArgs& a)
{
    return a.module ? a.module->AddOutputPin(a.param, a.symbol, a.x, a.y) : nullptr;
}

const SFactoryRow kFactoryTable[kFactoryRows] = {
    {0, nullptr, nullptr, 0},
    {1, "CInstModule", MakePlain<CInstModule>, 0},        // model, "Module"
    {2, "CInstAllIn", MakeInputPin, CT_STRING},           // model, "String", input pin
    {3, "CInstAllIn", MakeInputPin, CT_FLOAT},            // model, "Float", input pin
    {4, "CInstAllOut", MakeOutputPin, CT_STRING},         // model, "String", output pin
    {5, "CInstAllOut", MakeOutputPin, CT_FLOAT},          // model, "Float", output pin
    {6, "CInstXMidiIn", nullptr, 0},                      // runtime, "XMidi"
    {7, "CInstFloatToString", nullptr, 0},                // data, "String"
    {8, "CInstPolyToMono", nullptr, 0},                   // stream, "poly"
    {9, "CInstLeftOut", MakePlain<CInstLeftOut>, 0},      // runtime, "LeftOut"
    {10, "CInstRightOut", MakePlain<CInstRightOut>, 0},   // runtime, "RightOut"
    {11, "CInstFloat", nullptr, 0},                       // data, "Float", plain form
    {12, "CInstMonoTestOsc", nullptr, 0},                 // stream, "MonoTest"
    {13, "CInstMidiToPoly", nullptr, 0},                  // stream, "M to P"
    {14, nullptr, nullptr, 0},                            // "Test", makes nothing
    {15, "CInstStreamAdd", nullptr, 0},                   // stream, "Add"
    {16, "CInstModuleGui", MakeRegistered<CInstModuleGui>, 1},  // model, "MGUI", registers with its module
    {17, "CInstTriggerButton", nullptr, 0},               // graphics, "Trigger"
    {18, "CInstMessageBox", nullptr, 0},                  // data, "MsgBox"
    {19, "CInstFloatToPoly", nullptr, 0},                 // stream, "poly"
    {20, "CInstStreamMultiply", nullptr, 0},              // stream, "Mult"
    {21, "CInstPolyDisplay", nullptr, 0},                 // graphics, "Display"
    {22, "CInstCode", nullptr, 0},                        // stream, "Assembler", source mode
    {23, "CInstAllIn", MakeInputPin, CT_POLY},            // model, "Poly", input pin
    {24, "CInstAllOut", MakeOutputPin, CT_POLY},          // model, "Poly", output pin
    {25, "CInstEditML", nullptr, 0},                      // graphics, "EditML"
    {26, "CInstFFTDisplay", nullptr, 0},                  // graphics, "FFT"
    {27, "CInstSawtooth", nullptr, 0},                    // stream, "Sawtooth"
    {28, "CInstADSR", nullptr, 0},                        // stream, "ADSR"
    {29, "CInstInt", nullptr, 0},                         // data, "Int", plain form
    {30, "CInstDelayByOneSample", nullptr, 0},            // stream, "DelayS"
    {31, "CInstCodeToString", nullptr, 0},                // data, "C2S"
    {32, "CInstRamp", nullptr, 0},                        // stream, "Ramp"
    {33, "CInstSine", nullptr, 0},                        // stream, "Sine"
    {34, "CInstMidiChord", nullptr, 0},                   // stream, "Chord"
    {35, "CInstPitchToFreq", nullptr, 0},                 // stream, "PitchToFreq"
    {36, "CInstImpulse", nullptr, 0},                     // stream, "Impulse"
    {37, "CInstFloatToTrigger", nullptr, 0},              // data, "F2T"
    {38, "CInstPolyInvert", nullptr, 0},                  // stream, "1/x"
    {39, nullptr, nullptr, 0},                            // "tan", makes nothing
    {40, "CInstLowPassFilterCoeffs", nullptr, 0},         // stream, "2P2Z"
    {41, "CInstFilterCoefficients", nullptr, 0},          // stream, "Coefs"
    {42, "CInstPolySine", nullptr, 0},                    // stream, "sin"
    {43, "CInstPolyCosine", nullptr, 0},                  // stream, "cos"
    {44, "CInstPolyTangent", nullptr, 0},                 // stream, "tan"
    {45, "CInstRampLFO", nullptr, 0},                     // stream, "RampLFO"
    {46, "CInstSineLFO", nullptr, 0},                     // stream, "SineLFO"
    {47, "CInstLowPassFilter", nullptr, 0},               // stream, "LowPass"
    {48, "CInstFFTDisplayLogged", nullptr, 0},            // graphics, "FFTlog"
    {49, "CInstEnvelope", nullptr, 0},                    // graphics, "DispEnv"
    {50, "CInstADSRCtrl", nullptr, 0},                    // graphics, "ADSR"
    {51, "CInstWaveDisplay", nullptr, 0},                 // graphics, "DispWave"
    {52, "CInstLogData", nullptr, 0},                     // data, "Log"
    {53, "CInstFilledRoundRectangle", nullptr, 0},        // graphics, "FRRect"
    {54, "CInstFloatToArea", nullptr, 0},                 // graphics, "F2A"
    {55, "CInstMouseDrag", nullptr, 0},                   // graphics, "Drag"
    {56, "CInstFloatMult", nullptr, 0},                   // data, ""
    {57, "CInstFloatMin", nullptr, 0},                    // data, ""
    {58, "CInstFloatMax", nullptr, 0},                    // data, ""
    {59, "CInstFloatAdd", nullptr, 0},                    // data, ""
    {60, "CInstAllIn", MakeInputPin, CT_VIEW},            // model, "View", input pin
    {61, "CInstAllOut", MakeOutputPin, CT_VIEW},          // model, "View", output pin
    {62, "CInstLine", nullptr, 0},                        // graphics, "Line"
    {63, "CInstFloatSubtract", nullptr, 0},               // data, "Sub"
    {64, "CInstIntToColour", nullptr, 0},                 // graphics, "I2C"
    {65, "CInstMouseArea", nullptr, 0},                   // graphics, "MArea"
    {66, "CInstFloatDivide", nullptr, 0},                 // data, "Div"
    {67, "CInstTriggerBlocker", nullptr, 0},              // data, "TrigStop"
    {68, "CInstMessageLog", nullptr, 0},                  // data, "MsgLog"
    {69, "CInstCode", nullptr, 1},                        // stream, "CodeGEdit", source mode
    {70, "CInstGuiTest", nullptr, 0},                     // graphics, "GTest"
    {71, "CInstSlider", nullptr, 0},                      // graphics, "SliderH"
    {72, "CInstSawtoothNI", nullptr, 0},                  // stream, "SawNI"
    {73, "CInstAllIn", MakeInputPin, CT_MIDI},            // model, "MIDI", input pin
    {74, "CInstAllOut", MakeOutputPin, CT_MIDI},          // model, "MIDI", output pin
    {75, "CInstAllIn", MakeInputPin, CT_MONO},            // model, "Mono", input pin
    {76, "CInstAllOut", MakeOutputPin, CT_MONO},          // model, "Mono", output pin
    {77, "CInstDelay", nullptr, 0},                       // stream, "Delay"
    {78, "CInstStreamMultiply", nullptr, 0},              // stream, ""
    {79, "CInstLowPassFilter", nullptr, 0},               // stream, "LowPass"
    {80, "CInstAllIn", MakeInputPin, CT_COLOUR},          // model, "Colour", input pin
    {81, "CInstAllOut", MakeOutputPin, CT_COLOUR},        // model, "Colour", output pin
    {82, "CInstAllIn", MakeInputPin, CT_AREA},            // model, "Area", input pin
    {83, "CInstAllOut", MakeOutputPin, CT_AREA},          // model, "Area", output pin
    {84, "CInstTranslate", nullptr, 0},                   // graphics, "Translate"
    {85, "CInstStreamMax", nullptr, 0},                   // stream, "Max"
    {86, "CInstStreamMin", nullptr, 0},                   // stream, "Min"
    {87, "CInstFloatContainer", nullptr, 0},              // stream, "FltArray"
    {88, "CInstString", nullptr, 0},                      // data, "String", plain form
    {89, "CInstMouseLDown", nullptr, 0},                  // graphics, "LDown"
    {90, "CInstIntSampleAndHold", nullptr, 0},            // data, "TSwitch"
    {91, "CInstAllIn", MakeInputPin, CT_INT},             // model, "Int", input pin
    {92, "CInstAllOut", MakeOutputPin, CT_INT},           // model, "Int", output pin
    {93, "CInstIntSwitch", nullptr, 0},                   // data, "LSwitch"
    {94, "CInstStringSelect", nullptr, 0},                // data, "BSel"
    {95, "CInstIntEquals", nullptr, 0},                   // data, "CompInt"
    {96, "CInstDrawText", nullptr, 0},                    // graphics, "Text"
    {97, "CInstFloatSwitch", nullptr, 0},                 // data, "LSwitch"
    {98, "CInstRoundRectangle", nullptr, 0},              // graphics, "RRect"
    {99, "CInstFloatPower", nullptr, 0},                  // data, "Pow"
    {100, "CInstFloatSampleAndHold", nullptr, 0},         // data, "TSwitch"
    {101, "CInstFloatSelect", nullptr, 0},                // data, "BSel"
    {102, "CInstMouseDragA", nullptr, 0},                 // graphics, "DragAbs"
    {103, "CInstFileDialog", nullptr, 0},                 // data, "FileDlg"
    {104, "CInstStringSampleAndHold", nullptr, 0},        // data, "TSwitch"
    {105, "CInstBitmap", nullptr, 0},                     // graphics, "Bitmap"
    {106, "CInstBitmapDraw", nullptr, 0},                 // graphics, "Bitmap"
    {107, "CInstRotate", nullptr, 0},                     // graphics, "Rotate"
    {108, "CInstYDragAccumulate", nullptr, 0},            // graphics, "DragY"
    {109, "CInstArc", nullptr, 0},                        // graphics, "Arc"
    {110, "CInstXDragAccumulate", nullptr, 0},            // graphics, "DragX"
    {111, "CInstXYDragAccumulate", nullptr, 0},           // graphics, "DrgXY"
    {112, "CInstAllIn", MakeInputPin, CT_TRIGGER},        // model, "Trigger", input pin
    {113, "CInstAllOut", MakeOutputPin, CT_TRIGGER},      // model, "Trigger", output pin
    {114, "CInstAllIn", MakeInputPin, CT_BITMAP},         // model, "Bitmap", input pin
    {115, "CInstAllOut", MakeOutputPin, CT_BITMAP},       // model, "Bitmap", output pin
    {116, "CInstLoop", nullptr, 0},                       // graphics, "Loop"
    {117, "CInstString", nullptr, 1},                     // data, "StringVar", Var form
    {118, "CInstFloat", nullptr, 1},                      // data, "FloatVar", Var form
    {119, "CInstInt", nullptr, 1},                        // data, "IntVar", Var form
    {120, "CInstRef", nullptr, 0},                        // data, "Ref"
    {121, "CInstPointer", nullptr, 0},                    // data, "Pointer"
    {122, "CInstAllIn", MakeInputPin, CT_POINTER},        // model, "Pointer", input pin
    {123, "CInstAllOut", MakeOutputPin, CT_POINTER},      // model, "Pointer", output pin
    {124, "CInstChild", nullptr, 0},                      // data, "Child"
    {125, "CInstStringSwitch", nullptr, 0},               // data, "LSwitch"
    {126, "CInstSync", nullptr, 0},                       // data, "Sync"
    {127, "CInstAdd", nullptr, 0},                        // data, "Add"
    {128, "CInstStringAdd", nullptr, 0},                  // data, "Add"
    {129, "CInstAreaSampleAndHold", nullptr, 0},          // graphics, "TSwitch"
    {130, "CInstAreaToFloat", nullptr, 0},                // graphics, "A2F"
    {131, "CInstRedrawArea", nullptr, 0},                 // graphics, "RedrawA"
    {132, "CInstRedraw", nullptr, 0},                     // graphics, "Redraw"
    {133, "CInstAreaUnion", nullptr, 0},                  // graphics, ""
    {134, "CInstBusCreate", nullptr, 0},                  // data, "Bus"
    {135, "CInstAllIn", MakeInputPin, CT_BUS},            // model, "Bus", input pin
    {136, "CInstAllOut", MakeOutputPin, CT_BUS},          // model, "Bus", output pin
    {137, "CInstSelector", nullptr, 0},                   // data, "Select"
    {138, "CInstAllIn", MakeInputPin, CT_TEMPLATE},       // model, "In", input pin
    {139, "CInstAllOut", MakeOutputPin, CT_TEMPLATE},     // model, "Out", output pin
    {140, "CInstVstPlugin", nullptr, 0},                  // stream, "VST Plugin"
    {141, "CInstVstCanDo", nullptr, 0},                   // stream, "CanDo"
    {142, "CInstVstParameterInfo", nullptr, 0},           // stream, "VSTparam"
    {143, "CInstVstParameterChange", nullptr, 0},         // stream, "PChange"
    {144, "CInstMidiIn", MakePlain<CInstMidiIn>, 0},      // runtime, "MIDI In"
    {145, "CInstRunOnce", nullptr, 0},                    // stream, "Analyser"
    {146, "CInstGuiObject", MakePlain<CInstGuiObject>, 0},  // model, "GUI"
    {147, "CInstGraphSort", nullptr, 0},                  // stream, "sort"
    {148, "CInstGraphSum", nullptr, 0},                   // stream, "sum"
    {149, "CInstMultiplexer", nullptr, 0},                // data, "Multiplexer"
    {150, "CInstZVPlugin", nullptr, 0},                   // stream, "ZVPlugin"
    {151, "CInstFrameToPoly", nullptr, 0},                // stream, "frame"
    {152, "CInstFramesSine", nullptr, 0},                 // stream, "Sine"
    {153, "CInstPolyToFrame", nullptr, 0},                // stream, "frame"
    {154, "CInstCode", nullptr, 2},                       // stream, "Code", source mode
    {155, "CInstCode", nullptr, 3},                       // stream, "CodeEditEvents", source mode
    {156, "CInstWaveFilePlayer", nullptr, 0},             // stream, "WFile"
    {157, "CInstSawtoothHB", nullptr, 0},                 // stream, "Saw HB"
    {158, "CInstASIOSoundIn", nullptr, 0},                // runtime, "ASIO In"
    {159, "CInstMonoToGraph2K", nullptr, 0},              // stream, "MonoToGraph"
    {160, "CInstASIOSoundOut", nullptr, 0},               // runtime, "ASIO Out"
    {161, "CInstFramesTriangle", nullptr, 0},             // stream, "Triangle"
    {162, "CInstScale", nullptr, 0},                      // graphics, "Scale"
    {163, "CInstGraphLines", nullptr, 0},                 // graphics, "GraphLines"
    {164, "CInstMultiply", nullptr, 0},                   // data, "Mult"
    {165, "CInstTriangle", nullptr, 0},                   // stream, "Triangle"
    {166, "CInstMidiControlChange", nullptr, 0},          // stream, "Midi CC"
    {167, "CInstSettings", nullptr, 0},                   // data, "Settings"
    {168, "CInstGraphSection", nullptr, 0},               // stream, "Section"
    {169, "CInstDirectSoundOut", nullptr, 0},             // runtime, "DS Out"
    {170, "CInstTooltipHelp", nullptr, 0},                // graphics, "Help"
    {171, "CInstColourDialog", nullptr, 0},               // graphics, "ColourDlg"
    {172, "CInstBitmapArea", nullptr, 0},                 // graphics, "BmpArea"
    {173, "CInstModulus", nullptr, 0},                    // data, "Modulus"
    {174, "CInstDivide", nullptr, 0},                     // data, "Div"
    {175, "CInstARGBtoBmp", nullptr, 0},                  // graphics, "ARGBtoBitmap"
    {176, "CInstBmpToARGB", nullptr, 0},                  // graphics, "BmpToARGB"
    {177, "CInstPolyToGraph", nullptr, 0},                // stream, "PolyToGraph"
    {178, "CInstFFT", nullptr, 0},                        // stream, "FFT"
    {179, "CInstTimingInfo", nullptr, 0},                 // stream, "TimeInfo"
    {180, "CInstSamplePosition", nullptr, 0},             // stream, "SamplePos"
    {181, "CInstTicker", nullptr, 0},                     // data, "Tick25"
    {182, "CInstGraphCreate", nullptr, 0},                // stream, "Graph"
    {183, "CInstGraphToFloat", nullptr, 0},               // stream, "GtoF"
    {184, "CInstGraphToPoly", nullptr, 0},                // stream, "GtoP"
    {185, "CInstPolyToPolyInt", nullptr, 0},              // stream, "P2PI"
    {186, "CInstPolyIntToPoly", nullptr, 0},              // stream, "PI2P"
    {187, "CInstToChildMguis", MakePlain<CInstToChildMguis>, 0},  // model, "ToChild"
    {188, "CInstToParentMGUI", MakePlain<CInstToParentMGUI>, 0},  // graphics, "ToParent"
    {189, "CInstVstParameter", nullptr, 0},               // stream, "VSTParam"
    {190, "CInstPresetManager", nullptr, 0},              // stream, "Manager"
    {191, "CInstPresetSave", nullptr, 0},                 // stream, "PSave"
    {192, "CInstPresetSection", nullptr, 0},              // stream, "PSection"
    {193, "CInstEditControl", nullptr, 0},                // graphics, "Edit"
    {194, "CInstPopupListControl", nullptr, 0},           // graphics, "Popup"
    {195, "CInstNorm", nullptr, 0},                       // stream, "GNorm"
    {196, "CInstSawtoothDB", nullptr, 0},                 // stream, "Saw DB"
    {197, "CInstBoolToTrueTrigger", nullptr, 0},          // data, "BtoTu"
    {198, "CInstBoolToFalseTrigger", nullptr, 0},         // data, "BtoTd"
    {199, "CInstMidiEvent", nullptr, 0},                  // stream, "MidiEvent"
    {200, "CInstBusExtract", nullptr, 0},                 // stream, "Extract"
    {201, "CInstPolyToPoly", nullptr, 0},                 // stream, "P2P"
    {202, "CInstToChildPresets", nullptr, 0},             // stream, "ToChild"
    {203, "CInstToParentManager", nullptr, 0},            // stream, "ToParent"
    {204, "CInstCrash", nullptr, 0},                      // data, "Crash"
    {205, "CInstPack", nullptr, 0},                       // stream, "Pack"
    {206, "CInstUnpack", nullptr, 0},                     // stream, "Unpack"
    {207, "CInstVstInput", MakePlain<CInstVstInput>, 0},  // runtime, "VstIn"
    {208, "CInstFloatLess", nullptr, 0},                  // data, "Less"
    {209, "CInstMouseRDown", nullptr, 0},                 // graphics, "RDown"
    {210, "CInstKeyDown", nullptr, 0},                    // runtime, "KeyDown"
    {211, "CInstKeyUp", nullptr, 0},                      // runtime, "KeyUp"
    {212, "CInstNoteEqual", nullptr, 0},                  // stream, "NEqual"
    {213, "CInstMouseLUp", nullptr, 0},                   // graphics, "LUp"
    {214, "CInstPen", nullptr, 0},                        // graphics, "Pen"
    {215, "CInstFont", nullptr, 0},                       // graphics, "Font"
    {216, "CInstStringFormat", nullptr, 0},               // graphics, "SF"
    {217, "CInstADSRSamplingRate", nullptr, 0},           // stream, "ADSRsr"
    {218, "CInstFilledRectangle", nullptr, 0},            // graphics, "FRect"
    {219, "CInstRectangle", nullptr, 0},                  // graphics, "Rect"
    {220, "CInstFilledEllipse", nullptr, 0},              // graphics, "FEllipse"
    {221, "CInstEllipse", nullptr, 0},                    // graphics, "Ellipse"
    {222, "CInstMouseMove", nullptr, 0},                  // graphics, "Move"
    {223, "CInstColourToInt", nullptr, 0},                // graphics, "C2I"
    {224, "CInstSmooth", nullptr, 0},                     // graphics, "Smooth"
    {225, "CInstMouseOver", nullptr, 0},                  // graphics, "MOver"
    {226, "CInstBitmapSize", nullptr, 0},                 // graphics, "Size"
    {227, "CInstMonoToFloat", nullptr, 0},                // stream, "M2F"
    {228, "CInstMidiPitchBend", nullptr, 0},              // stream, "PBend"
    {229, "CInstGraphLog", nullptr, 0},                   // stream, "GLog"
    {230, "CInstGraphLinesCL", nullptr, 0},               // graphics, "GraphLinesCL"
    {231, "CInstTriggerDiv", nullptr, 0},                 // data, "Div"
    {232, "CInstGraphMax", nullptr, 0},                   // stream, "GMax"
    {233, "CInstMonoToGraph", nullptr, 0},                // stream, "MonoToGraph"
    {234, "CInstMidiAftertouch", nullptr, 0},             // stream, "ATouch"
    {235, "CInstMidiSplitter", nullptr, 0},               // stream, "Split"
    {236, "CInstText", nullptr, 0},                       // graphics, "MLEdit"
    {237, "CInstDropListControl", nullptr, 0},            // graphics, "DropList"
    {238, "CInstFloatStack", nullptr, 0},                 // data, "Stack"
    {239, "CInstMidiMono", nullptr, 0},                   // stream, "MMono"
    {240, "CInstLog10", nullptr, 0},                      // data, "log10"
    {241, "CInstPALines", nullptr, 0},                    // graphics, "PALines"
    {242, "CInstGraphToPointArray", nullptr, 0},          // stream, "G2PA"
    {243, "CInstCustomParser", nullptr, 0},               // data, "CParser"
    {244, "CInstRuleReal", nullptr, 0},                   // data, "RReal"
    {245, "CInstRuleInt", nullptr, 0},                    // data, "RInt"
    {246, "CInstRuleOr", nullptr, 0},                     // data, "ROr"
    {247, "CInstRuleString", nullptr, 0},                 // data, "RString"
    {248, "CInstRuleStar", nullptr, 0},                   // data, "RStar"
    {249, "CInstNewLine", nullptr, 0},                    // data, "NL"
    {250, "CInstRuleAction", nullptr, 0},                 // data, "RAction"
    {251, "CInstRuleAlnum", nullptr, 0},                  // data, "RAlnum"
    {252, "CInstRuleSequence", nullptr, 0},               // data, "RSeq"
    {253, "CInstIsKeyPressed", nullptr, 0},               // graphics, "Pressed"
    {254, "CInstRuleAlpha", nullptr, 0},                  // data, "RAlpha"
    {255, "CInstRulePlus", nullptr, 0},                   // data, "RPlus"
    {256, "CInstBooleanNot", nullptr, 0},                 // data, "Not"
    {257, "CInstCounterAdvanced", nullptr, 0},            // data, "CounterUD"
    {258, "CInstAfterLoad", nullptr, 0},                  // data, "AfterLoad"
    {259, "CInstBSwitchTrig", nullptr, 0},                // data, "BSwitchTrig"
    {260, "CInstDebug", nullptr, 0},                      // data, "Dbg"
    {261, "CInstSleep", nullptr, 0},                      // data, "Sleep"
    {262, "CInstTriggerThread", nullptr, 0},              // data, "TThread"
    {263, "CInstNoteEvent", nullptr, 0},                  // stream, "NEvent"
    {264, "CInstRuleOptional", nullptr, 0},               // data, "ROpt"
    {265, "CInstRuleRange", nullptr, 0},                  // data, "RRange"
    {266, "CInstIntTransition", nullptr, 0},              // data, "Trans"
    {267, "CInstNoteToInt", nullptr, 0},                  // stream, "N2I"
    {268, "CInstStateMachine", nullptr, 0},               // data, "State"
    {269, "CInstBitmapArray", nullptr, 0},                // graphics, "Array"
    {270, "CInstBitmapGetAt", nullptr, 0},                // graphics, "GetAt"
    {271, "CInstFindFiles", nullptr, 0},                  // data, "Find"
    {272, "CInstIntLoop", nullptr, 0},                    // data, "Loop"
    {273, "CInstStringGetAt", nullptr, 0},                // data, "GetAt"
    {274, "CInstBitmapSave", nullptr, 0},                 // graphics, "Save"
    {275, "CInstBitmapResize", nullptr, 0},               // graphics, "Resize"
    {276, "CInstBitmapLoad", nullptr, 0},                 // graphics, "Load"
    {277, "CInstSortStringArray", nullptr, 0},            // data, "Sort"
    {278, "CInstDrawOnBitmap", nullptr, 0},               // graphics, "Draw"
    {279, "CInstDebugString", nullptr, 0},                // data, "Debug"
    {280, "CInstBitmapCollection", nullptr, 0},           // graphics, "Array"
    {281, "CInstBitmapSampleAndHold", nullptr, 0},        // graphics, "S&H"
    {282, "CInstBitmapCreate", nullptr, 0},               // graphics, "Bitmap"
    {283, "CInstDbPitchToFrequency", nullptr, 0},         // data, "PitchToFreq"
    {284, "CInstClockCycles", nullptr, 0},                // stream, "Clock"
    {285, "CInstCustomDialog", nullptr, 0},               // graphics, "Dlg"
    {286, "CInstShellExecute", nullptr, 0},               // data, "Exec"
    {287, "CInstTextSave", nullptr, 0},                   // data, "Save"
    {288, "CInstTextLoad", nullptr, 0},                   // data, "Load"
    {289, "CInstIntMult", nullptr, 0},                    // data, ""
    {290, "CInstIntDivide", nullptr, 0},                  // data, ""
    {291, "CInstIntSubtract", nullptr, 0},                // data, ""
    {292, "CInstIntAdd", nullptr, 0},                     // data, ""
    {293, "CInstIntSelect", nullptr, 0},                  // data, "BSel"
    {294, "CInstStreamDivide", nullptr, 0},               // stream, ""
    {295, "CInstStreamSubtract", nullptr, 0},             // stream, ""
    {296, "CInstStreamDivide", nullptr, 0},               // stream, ""
    {297, "CInstStreamSubtract", nullptr, 0},             // stream, ""
    {298, "CInstStreamAdd", nullptr, 0},                  // stream, ""
    {299, "CInstIntMax", nullptr, 0},                     // data, ""
    {300, "CInstIntMin", nullptr, 0},                     // data, ""
    {301, "CInstIntModulus", nullptr, 0},                 // data, ""
    {302, "CInstIntAbs", nullptr, 0},                     // data, "Abs"
    {303, "CInstIntInverse", nullptr, 0},                 // data, "Inv"
    {304, "CInstFloatAbs", nullptr, 0},                   // data, "Abs"
    {305, "CInstFloatInverse", nullptr, 0},               // data, "Inv"
    {306, "CInstFloatInvert", nullptr, 0},                // data, "1/x"
    {307, "CInstStreamMin", nullptr, 0},                  // stream, ""
    {308, "CInstStreamMax", nullptr, 0},                  // stream, ""
    {309, "CInstIntLess", nullptr, 0},                    // data, ""
    {310, "CInstIntLessOrEqual", nullptr, 0},             // data, ""
    {311, "CInstIntGreater", nullptr, 0},                 // data, ""
    {312, "CInstIntGreaterOrEqual", nullptr, 0},          // data, ""
    {313, "CInstFloatEquals", nullptr, 0},                // data, ""
    {314, "CInstStringEquals", nullptr, 0},               // data, ""
    {315, "CInstFloatLessOrEqual", nullptr, 0},           // data, ""
    {316, "CInstFloatGreater", nullptr, 0},               // data, ""
    {317, "CInstFloatGreaterOrEqual", nullptr, 0},        // data, ""
    {318, "CInstStreamLess", nullptr, 0},                 // stream, ""
    {319, "CInstStreamLessOrEqual", nullptr, 0},          // stream, ""
    {320, "CInstStreamGreater", nullptr, 0},              // stream, ""
    {321, "CInstStreamGreaterOrEqual", nullptr, 0},       // stream, ""
    {322, "CInstStreamLess", nullptr, 0},                 // stream, ""
    {323, "CInstStreamLessOrEqual", nullptr, 0},          // stream, ""
    {324, "CInstStreamGreater", nullptr, 0},              // stream, ""
    {325, "CInstStreamGreaterOrEqual", nullptr, 0},       // stream, ""
    {326, "CInstCounter", nullptr, 0},                    // data, "Counter"
    {327, "CInstTimer", nullptr, 0},                      // data, "Timer"
    {328, "CInstSlide", nullptr, 0},                      // data, "Slide"
    {329, "CInstShowCursor", nullptr, 0},                 // graphics, "ShowCur"
    {330, "CInstMidiOut", MakePlain<CInstMidiOut>, 0},    // runtime, "MIDI Out"
    {331, "CInstXMidiOut", nullptr, 0},                   // stream, "XMidi"
    {332, "CInstMonoOut", MakePlain<CInstMonoOut>, 0},    // runtime, "XMono"
    {333, "CInstMouseRUp", nullptr, 0},                   // graphics, "RUp"
    {334, "CInstMouseLDblClick", nullptr, 0},             // graphics, "LDbl"
    {335, "CInstMouseRDblClick", nullptr, 0},             // graphics, "RDbl"
    {336, "CInstIntArray", nullptr, 0},                   // data, "Array"
    {337, "CInstIntGetAt", nullptr, 0},                   // data, "GetAt"
    {338, "CInstStringArray", nullptr, 0},                // data, "Array"
    {339, "CInstMidiBuffer", nullptr, 0},                 // stream, "Buffer"
    {340, "CInstWaveFile", nullptr, 0},                   // stream, "Wave"
    {341, "CInstMemToInteger", nullptr, 0},               // data, "ToInt"
    {342, "CInstWaveReadStereo", nullptr, 0},             // stream, "Read"
    {343, "CInstMonoCounter", nullptr, 0},                // stream, "Counter"
    {344, "CInstMemCreate", nullptr, 0},                  // data, "Mem"
    {345, "CInstWaveWriteStereo", nullptr, 0},            // stream, "Write"
    {346, "CInstMemGetAt", nullptr, 0},                   // data, "GetAt"
    {347, "CInstStereoBufferToFloatArrays", nullptr, 0},  // data, "Array"
    {348, "CInstFloatGetAt", nullptr, 0},                 // data, "GetAt"
    {349, "CInstWaveRead", nullptr, 0},                   // stream, "Read"
    {350, "CInstFloatArray", nullptr, 0},                 // data, "Array"
    {351, "CInstDataBase", nullptr, 0},                   // data, "DataBase"
    {352, "CInstQuery", nullptr, 0},                      // data, "Query"
    {353, "CInstGetFields", nullptr, 0},                  // data, "GetField"
    {354, "CInstRecordSetLoop", nullptr, 0},              // data, "Loop"
    {355, "CInstWaveWrite", nullptr, 0},                  // stream, "Write1"
    {356, "CInstBiquadFrequencyResponse", nullptr, 0},    // stream, "BiFreq"
    {357, "CInstBiquadPhaseResponse", nullptr, 0},        // stream, "BiPhase"
    {358, "CInstFloatArrayMult", nullptr, 0},             // data, "Mult"
    {359, "CInstFloatArrayAdd", nullptr, 0},              // data, "Add"
    {360, "CInstFloatArrayAddArray", nullptr, 0},         // data, "Add"
    {361, "CInstGetAt", nullptr, 0},                      // data, "GetAt"
    {362, "CInstMemToMemArray2", nullptr, 0},             // stream, "M2MA"
    {363, "CInstWaveArrayRead", nullptr, 0},              // stream, "Read"
    {364, "CInstWaveFileArray", nullptr, 0},              // stream, "Wave"
    {365, "CInstMidiToVoices", nullptr, 0},               // stream, "M to V"
    {366, "CInstVoicesToPoly", nullptr, 0},               // stream, "V to P"
    {367, "CInstMidiChannelFilter", nullptr, 0},          // stream, "Filter"
    {368, "CInstDownSample", nullptr, 0},                 // stream, "down"
    {369, "CInstStreamDelay", nullptr, 0},                // stream, "delay"
    {370, "CInstDrawCustom", nullptr, 0},                 // stream, "draw"
    {371, "CInstDHtmlDialog", nullptr, 0},                // graphics, "DHtml"
    {372, "CInstBitmapDrawMatrix", nullptr, 0},           // graphics, "BmpRC"
    {373, "CInstColourMatrix", nullptr, 0},               // graphics, "Matrix"
    {374, "CInstColourMatrixSet", nullptr, 0},            // graphics, "Set"
    {375, "CInstGetPixel", nullptr, 0},                   // graphics, "Pixel"
    {376, "CInstSetPixel", nullptr, 0},                   // graphics, "Pixel"
    {377, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {378, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {379, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {380, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {381, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {382, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {383, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {384, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {385, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {386, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {387, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {388, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {389, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {390, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {391, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {392, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {393, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {394, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {395, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {396, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {397, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {398, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {399, nullptr, nullptr, 0},                           // no symbol, makes nothing
    {400, "CInstModulePropertiesGui", MakePlain<CInstModulePropertiesGui>, 0},  // model, "Props"
    {401, "CInstWirelessOut", MakePlain<CInstWirelessOut>, 0},  // model, "Link"
    {402, "CInstWirelessIn", MakePlain<CInstWirelessIn>, 0},    // model, "Link"
    {403, "CInstColour", nullptr, 0},                     // graphics, "Colour"
    {404, "CInstColourSwitch", nullptr, 0},               // graphics, "LSwitch"
    {405, "CInstDeveloper", nullptr, 0},                  // model, "Developer"
    {406, "CInstBoolean", nullptr, 0},                    // data, "Boolean"
    {407, "CInstFormatString", nullptr, 0},               // data, "Format"
    {408, "CInstIndexSelector", nullptr, 0},              // data, "Index Selector"
    {409, "CInstVstParameterArray", nullptr, 0},          // stream, "VSTArray"
    {410, "CInstTrig", nullptr, 0},                       // data, "sin"
    {411, "CInstTrig", nullptr, 0},                       // data, "cos"
    {412, "CInstTrig", nullptr, 0},                       // data, "tan"
    {413, "CInstTrig", nullptr, 0},                       // data, "asin"
    {414, "CInstTrig", nullptr, 0},                       // data, "acos"
    {415, "CInstTrig", nullptr, 0},                       // data, "atan"
    {416, "CInstTrig", nullptr, 0},                       // data, "sinh"
    {417, "CInstTrig", nullptr, 0},                       // data, "cosh"
    {418, "CInstTrig", nullptr, 0},                       // data, "tanh"
    {419, "CInstWirelessOut", MakePlain<CInstWirelessOut>, 0},  // model, "Out", module mode
    {420, "CInstViewArea", nullptr, 0},                   // graphics, "Area"
    {421, "CInstViewSize", nullptr, 0},                   // graphics, "Size"
    {422, "CInstGridToPixelFloat", nullptr, 0},           // graphics, "Pixel"
    {423, "CInstGridToPixelArea", nullptr, 0},            // graphics, "Pixel"
    {424, "CInstPixelToGridFloat", nullptr, 0},           // graphics, "Grid"
    {425, "CInstPixelToGridArea", nullptr, 0},            // graphics, "Grid"
    {426, "CInstMouseCapture", nullptr, 0},               // graphics, "Capture"
    {427, "CInstVstPluginInfo", MakePlain<CInstVstPluginInfo>, 0},  // stream, "VST"
    {428, "CInstClip", nullptr, 0},                       // graphics, "Clip"
    {429, nullptr, nullptr, 0},                           // "LMouse", makes nothing
    {430, nullptr, nullptr, 0},                           // "RMouse", makes nothing
    {431, "CInstAsciiToString", nullptr, 0},              // data, "Ascii"
    {432, "CInstStringToAscii", nullptr, 0},              // data, "Ascii"
    {433, "CInstStringExtract", nullptr, 0},              // data, "Extract"
    {434, "CInstStringLength", nullptr, 0},               // data, "Len"
    {435, "CInstStringFind", nullptr, 0},                 // data, "Find"
    {436, "CInstStringSplit", nullptr, 0},                // data, "Split"
    {437, "CInstStringReplace", nullptr, 0},              // data, "Replace"
    {438, "CInstStringToStringArray", nullptr, 0},        // data, ""
    {439, "CInstBooleanAnd", nullptr, 0},                 // data, ""
    {440, "CInstBooleanOr", nullptr, 0},                  // data, ""
    {441, "CInstStringArrayToString", nullptr, 0},        // data, ""
    {442, "CInstMouseMoveBlocker", nullptr, 0},           // graphics, "block"
    {443, "CInstSystemFonts", nullptr, 0},                // graphics, "Fonts"
    {444, "CInstSelector", nullptr, 0},                   // data, "SSelect", made and saved as 137
    {445, "CInstWavetableFile", nullptr, 0},              // stream, "CWave"
    {446, "CInstLinearGradient", nullptr, 0},             // graphics, "LinGrad"
    {447, "CInstRadialGradient", nullptr, 0},             // graphics, "RadGrad"
    {448, "CInstMemToMemArray", nullptr, 0},              // stream, "Mipmap"
};

}  // namespace

const SFactoryRow* GetFactoryRow(int typeId)
{
    return typeId >= 0 && typeId < kFactoryRows ? &kFactoryTable[typeId] : nullptr;
}
