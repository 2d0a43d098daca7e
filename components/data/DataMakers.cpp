// The makers of the data and logic components (see model/factory/FactoryTable.h).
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
//   - The folder: a header and source pair per class, or per family of small classes, in the
//     sub-folder (room) of this folder named by what they do: maths/ (Float, Int and
//     polymorphic maths, comparisons, Boolean logic), text/ (strings), arrays/ (arrays, memory
//     buffers, the Float Stack), flow/ (timers, trigger flow, switches, selects,
//     sample-and-hold), values/ (the editable data components, pointers and refs, list
//     selectors), debug/, routing/ (multiplexers, selectors, buses), parser/ (the parser
//     rules) or external/ (files, processes, databases; also the File Dialog and the Message
//     Box, which stay with the other components that reach outside the design, one family in
//     external/Files.h, rather than in the graphics family's dialogs/: they are data
//     components, and a family includes nothing of another). A kind that fits none starts a
//     room of its own, with its line among the rooms of README's Layout (scripts/check-layout
//     reads them); rooms include nothing of each other. Only the base of the value components
//     that compute on request (InstTriggerPassOn) and the makers stand at the top. What another
//     family needs too (pin access, CInstOfKind, the switch and sample-and-hold bases, the
//     edit box, the text forms) lives in components/shared/: a family includes nothing of
//     another.
//   - The test: in the same room under tests/components/data/, listed in its CMakeLists.txt;
//     a family of kinds runs as one table of cases (tests/components/data/maths/IntMathsTest.cpp).
#include "components/data/DataMakers.h"

#include "components/data/arrays/Arrays.h"
#include "components/data/arrays/MemoryBuffers.h"
#include "components/data/debug/DebugComponents.h"
#include "components/data/external/Database.h"
#include "components/data/external/Files.h"
#include "components/data/flow/Switches.h"
#include "components/data/flow/Timers.h"
#include "components/data/flow/TriggerFlow.h"
#include "components/data/maths/FloatMaths.h"
#include "components/data/maths/IntMaths.h"
#include "components/data/maths/Logic.h"
#include "components/data/maths/PolymorphicMaths.h"
#include "components/data/parser/CustomParser.h"
#include "components/data/parser/RuleComponents.h"
#include "components/data/parser/StateMachine.h"
#include "components/data/routing/BusCreate.h"
#include "components/data/routing/Multiplexer.h"
#include "components/data/routing/Selector.h"
#include "components/data/text/StringComponents.h"
#include "components/data/values/DataComponents.h"
#include "components/data/values/InstPointer.h"
#include "components/data/values/InstRef.h"
#include "components/data/values/ListSelectors.h"
#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"

namespace {

// Ties type ids of the data and logic components to a class, a maker function, a shown name and a
// description, and hands the whole table to the component factory in one call. Control enters
// through InstallDataMakers; the table has internal linkage, so no other source file can name it.
// Several ids may share one class: String and StringVar both name CInstString, and the Float and
// Int pairs work alike. Those six rows use MakeVarForm and the others MakePlain, so a changed
// class or text in one row of a pair must be repeated in its partner. Long descriptions are
// adjacent literals joined without a separator, so each piece needs its own trailing space.
const SFactoryMaker kDataMakers[] = {
    ZV_MAKER(TypeId::FloatToString, CInstFloatToString, MakePlain, "Float to String", ""),
    ZV_MAKER(TypeId::Float, CInstFloat, MakeVarForm, "Float", "Floating point data component"),
    ZV_MAKER(TypeId::Settings, CInstSettings, MakePlain, "Settings",
             "Gives you access to a range of system parameters and settings"),
    ZV_MAKER(TypeId::IndexSelector, CInstIndexSelector, MakePlain, "Index Selector",
             "Allows you to create a list of options for selecting an index. The index can then be used to drive "
             "switching elements or other parts of your schematic\nThis component is property enabled and, when "
             "enabled, will appear on a property panel as a drop-list"),
    ZV_MAKER(TypeId::Int, CInstInt, MakeVarForm, "Int", "Integer data component"),
    ZV_MAKER(TypeId::CodeToString, CInstCodeToString, MakePlain, "Code to Str'g", ""),
    ZV_MAKER(TypeId::FloatToTrigger, CInstFloatToTrigger, MakePlain, "Float to Trigger", ""),
    ZV_MAKER(TypeId::FloatMult, CInstFloatMult, MakePlain, "Float Mult", "Multiplies two floats together"),
    ZV_MAKER(TypeId::FloatMin, CInstFloatMin, MakePlain, "Float Min", "Outputs the smaller of two floats"),
    ZV_MAKER(TypeId::FloatMax, CInstFloatMax, MakePlain, "Float Max", "Outputs the larger of two floats"),
    ZV_MAKER(TypeId::FloatAdd, CInstFloatAdd, MakePlain, "Float Add", "Adds two floats together"),
    ZV_MAKER(TypeId::FloatSubtract, CInstFloatSubtract, MakePlain, "Float Subtract",
             "Subtracts the second float from the first"),
    ZV_MAKER(TypeId::FloatDivide, CInstFloatDivide, MakePlain, "Float Divide",
             "Divides the numerator by the denominator"),
    ZV_MAKER(TypeId::TriggerBlocker, CInstTriggerBlocker, MakePlain, "Trigger Blocker", ""),
    ZV_MAKER(TypeId::String, CInstString, MakeVarForm, "String", "Text string data component"),
    ZV_MAKER(TypeId::IntSampleAndHold, CInstIntSampleAndHold, MakePlain, "Int Sample and Hold",
             "When a trigger is receievd, this component takes a sample from the first input and holds it until the "
             "next trigger is received"),
    ZV_MAKER(TypeId::IntSwitch, CInstIntSwitch, MakePlain, "Int Switch",
             "Outputs data from the input which most recently changed"),
    ZV_MAKER(TypeId::StringSelect, CInstStringSelect, MakePlain, "String Select",
             "Selects data from one of the first two inputs based on the value of the boolean input.\nUse this to "
             "flick between two values based on whether a particular condition is true or false"),
    ZV_MAKER(TypeId::IntEquals, CInstIntEquals, MakePlain, "Int Equals", "Determines whether two ints are same"),
    ZV_MAKER(TypeId::FloatSwitch, CInstFloatSwitch, MakePlain, "Float Switch",
             "Outputs data from the input which most recently changed"),
    ZV_MAKER(TypeId::FloatPower, CInstFloatPower, MakePlain, "Float Power", "Calculates x to the power y"),
    ZV_MAKER(TypeId::FloatSampleAndHold, CInstFloatSampleAndHold, MakePlain, "Float Sample and Hold",
             "When a trigger is receievd, this component takes a sample from the first input and holds it until the "
             "next trigger is received"),
    ZV_MAKER(TypeId::FloatSelect, CInstFloatSelect, MakePlain, "Float Select",
             "Selects data from one of the first two inputs based on the value of the boolean input.\nUse this to "
             "flick between two values based on whether a particular condition is true or false"),
    ZV_MAKER(TypeId::StringSampleAndHold, CInstStringSampleAndHold, MakePlain, "String Sample and Hold",
             "When a trigger is receievd, this component takes a sample from the first input and holds it until the "
             "next trigger is received"),
    ZV_MAKER(TypeId::StringVar, CInstString, MakeVarForm, "String", "Text string data component"),
    ZV_MAKER(TypeId::FloatVar, CInstFloat, MakeVarForm, "Float", "Floating point data component"),
    ZV_MAKER(TypeId::IntVar, CInstInt, MakeVarForm, "Int", "Integer data component"),
    ZV_MAKER(TypeId::Ref, CInstRef, MakePlain, "", ""),
    ZV_MAKER(TypeId::Pointer, CInstPointer, MakePlain, "", ""),
    ZV_MAKER(TypeId::Child, CInstChild, MakePlain, "", ""),
    ZV_MAKER(TypeId::StringSwitch, CInstStringSwitch, MakePlain, "String Switch",
             "Outputs data from the input which most recently changed"),
    ZV_MAKER(TypeId::Sync, CInstSync, MakePlain, "Sync", ""),
    ZV_MAKER(TypeId::Add, CInstAdd, MakePlain, "Add", "General adder component"),
    ZV_MAKER(TypeId::StringAdd, CInstStringAdd, MakePlain, "String Add", ""),
    ZV_MAKER(TypeId::BusCreate, CInstBusCreate, MakePlain, "Bus Create",
             "Allows you to combine several channels of data into just one. This can greatly simplify a schematic as "
             "data can be passed in just a single bus link.\nThe channels are defined by a comma separated string "
             "which provides a name for each channel. You can extract data from a bus using the Bus Extract "
             "component"),
    ZV_MAKER(TypeId::Selector, CInstSelector, MakePlain, "Selector",
             "Selects the value at a particular input. To add another input, simply link to the bottom connector. "
             "You can add as many inputs as you like."),
    ZV_MAKER(TypeId::Multiplexer, CInstMultiplexer, MakePlain, "Multiplexer",
             "Connects the input to a selected output. To add another output, simply link to the bottom "
             "connector. You can add as many outputs as you like."),
    ZV_MAKER(TypeId::Multiply, CInstMultiply, MakePlain, "Multiply",
             "General multiplier that can be used with any combination of connectors. At the moment however, you "
             "can only use this to multiply a float array by a float to get another float array"),
    ZV_MAKER(TypeId::Modulus, CInstModulus, MakePlain, "Modulus", "General modulus component"),
    ZV_MAKER(TypeId::Divide, CInstDivide, MakePlain, "Divide", "General division component"),
    ZV_MAKER(TypeId::Ticker, CInstTicker, MakePlain, "Ticker 25", "Sends a trigger 25 times a second"),
    ZV_MAKER(TypeId::BoolToTrueTrigger, CInstBoolToTrueTrigger, MakePlain, "Bool to True Trigger", ""),
    ZV_MAKER(TypeId::BoolToFalseTrigger, CInstBoolToFalseTrigger, MakePlain, "Bool to False Trigger", ""),
    ZV_MAKER(TypeId::FloatLess, CInstFloatLess, MakePlain, "Float Less",
             "True when first float is less than the second."),
    ZV_MAKER(TypeId::TriggerDiv, CInstTriggerDiv, MakePlain, "Trigger Div", ""),
    ZV_MAKER(TypeId::Log10, CInstLog10, MakePlain, "Log10", "Calculates the base 10 logarithm of a float"),
    ZV_MAKER(TypeId::CustomParser, CInstCustomParser, MakePlain, "Custom Parser", ""),
    ZV_MAKER(TypeId::RuleReal, CInstRuleReal, MakePlain, "Rule Real", ""),
    ZV_MAKER(TypeId::RuleInt, CInstRuleInt, MakePlain, "Rule Integer", ""),
    ZV_MAKER(TypeId::RuleOr, CInstRuleOr, MakePlain, "Rule Or", ""),
    ZV_MAKER(TypeId::RuleString, CInstRuleString, MakePlain, "Rule String", ""),
    ZV_MAKER(TypeId::RuleStar, CInstRuleStar, MakePlain, "Rule Star", ""),
    ZV_MAKER(TypeId::NewLine, CInstNewLine, MakePlain, "New Line", ""),
    ZV_MAKER(TypeId::RuleAction, CInstRuleAction, MakePlain, "Rule Action", ""),
    ZV_MAKER(TypeId::RuleAlnum, CInstRuleAlnum, MakePlain, "Rule Alnum", ""),
    ZV_MAKER(TypeId::RuleSequence, CInstRuleSequence, MakePlain, "Rule Sequence", ""),
    ZV_MAKER(TypeId::RuleAlpha, CInstRuleAlpha, MakePlain, "Rule Alpha", ""),
    ZV_MAKER(TypeId::RulePlus, CInstRulePlus, MakePlain, "Rule Plus", ""),
    ZV_MAKER(TypeId::BooleanNot, CInstBooleanNot, MakePlain, "Not", "Boolean Not"),
    ZV_MAKER(TypeId::CounterAdvanced, CInstCounterAdvanced, MakePlain, "Counter Advanced", ""),
    ZV_MAKER(TypeId::AfterLoad, CInstAfterLoad, MakePlain, "After Load",
             "Sends a trigger once after the document has been loaded"),
    ZV_MAKER(TypeId::BSwitchTrig, CInstBSwitchTrig, MakePlain, "BSwitchTrig", ""),
    ZV_MAKER(TypeId::Sleep, CInstSleep, MakePlain, "Sleep", ""),
    ZV_MAKER(TypeId::TriggerThread, CInstTriggerThread, MakePlain, "Trigger Thread", ""),
    ZV_MAKER(TypeId::RuleOptional, CInstRuleOptional, MakePlain, "Optional Rule", ""),
    ZV_MAKER(TypeId::RuleRange, CInstRuleRange, MakePlain, "Rule Range", ""),
    ZV_MAKER(TypeId::IntTransition, CInstIntTransition, MakePlain, "Int Transition", ""),
    ZV_MAKER(TypeId::StateMachine, CInstStateMachine, MakePlain, "State Machine", ""),
    ZV_MAKER(TypeId::IntLoop, CInstIntLoop, MakePlain, "Int Loop", ""),
    ZV_MAKER(TypeId::StringGetAt, CInstStringGetAt, MakePlain, "String Get At", ""),
    ZV_MAKER(TypeId::SortStringArray, CInstSortStringArray, MakePlain, "Sort String Array", ""),
    ZV_MAKER(TypeId::DbPitchToFrequency, CInstDbPitchToFrequency, MakePlain, "Pitch to Frequency",
             "Converts from pitch to frequency."),
    ZV_MAKER(TypeId::IntMult, CInstIntMult, MakePlain, "Int Mult", "Multiplies one integer by another"),
    ZV_MAKER(TypeId::IntDivide, CInstIntDivide, MakePlain, "Int Divide", "Divides one integer by another"),
    ZV_MAKER(TypeId::IntSubtract, CInstIntSubtract, MakePlain, "Int Subtract", "Subtracts one integer from another"),
    ZV_MAKER(TypeId::IntAdd, CInstIntAdd, MakePlain, "Int Add", "Adds two integers together"),
    ZV_MAKER(TypeId::IntSelect, CInstIntSelect, MakePlain, "Int Select",
             "Selects data from one of the first two inputs based on the value of the boolean input.\nUse this to "
             "flick between two values based on whether a particular condition is true or false"),
    ZV_MAKER(TypeId::IntMax, CInstIntMax, MakePlain, "Int Max", "Calculates the largest of two ints"),
    ZV_MAKER(TypeId::IntMin, CInstIntMin, MakePlain, "Int Min", "Calculates the smallest of two ints"),
    ZV_MAKER(TypeId::IntModulus, CInstIntModulus, MakePlain, "Int Modulus",
             "Calculates the remainder of one integer divided by another"),
    ZV_MAKER(TypeId::IntAbs, CInstIntAbs, MakePlain, "Int Abs", "Calculates the absolute value"),
    ZV_MAKER(TypeId::IntInverse, CInstIntInverse, MakePlain, "Int Inverse", "Calculates the inverse sign of an int"),
    ZV_MAKER(TypeId::FloatAbs, CInstFloatAbs, MakePlain, "Float Abs", "Calculates the absolute value"),
    ZV_MAKER(TypeId::FloatInverse, CInstFloatInverse, MakePlain, "Float Inverse",
             "Calculates the inverse sign of a float"),
    ZV_MAKER(TypeId::FloatInvert, CInstFloatInvert, MakePlain, "Float Invert",
             "Inverts a float by calculating 1 divided by that float"),
    ZV_MAKER(TypeId::IntLess, CInstIntLess, MakePlain, "Int Less", "True when first int is less than the second."),
    ZV_MAKER(TypeId::IntLessOrEqual, CInstIntLessOrEqual, MakePlain, "Int Less or Equal To",
             "True when first int is less than or equal to the second."),
    ZV_MAKER(TypeId::IntGreater, CInstIntGreater, MakePlain, "Int Greater",
             "True when first int is greater than the second."),
    ZV_MAKER(TypeId::IntGreaterOrEqual, CInstIntGreaterOrEqual, MakePlain, "Int Greater or Equal",
             "True when first int is greater than or equal to the second."),
    ZV_MAKER(TypeId::FloatEquals, CInstFloatEquals, MakePlain, "Float Equals",
             "Determines whether two floats are same"),
    ZV_MAKER(TypeId::StringEquals, CInstStringEquals, MakePlain, "String Equals",
             "Determines whether two strings are same"),
    ZV_MAKER(TypeId::FloatLessOrEqual, CInstFloatLessOrEqual, MakePlain, "Float Less or Equal To",
             "True when first float is less than or equal to the second."),
    ZV_MAKER(TypeId::FloatGreater, CInstFloatGreater, MakePlain, "Float Greater",
             "True when first float is greater than the second."),
    ZV_MAKER(TypeId::FloatGreaterOrEqual, CInstFloatGreaterOrEqual, MakePlain, "Float Greater or Equal",
             "True when first float is greater than or equal to the second."),
    ZV_MAKER(TypeId::Counter, CInstCounter, MakePlain, "Counter", ""),
    ZV_MAKER(TypeId::Timer, CInstTimer, MakePlain, "Timer",
             "Sends a trigger each time the duration has elapsed, from Start until Stop.\nWarning: a very short "
             "duration with costly work downstream (redraws) can hang the system"),
    ZV_MAKER(TypeId::Slide, CInstSlide, MakePlain, "Slide",
             "Moves the output towards the target by one step each time the rate has elapsed.\nAccurate only for "
             "rates of about 10 ms or more"),
    ZV_MAKER(TypeId::Boolean, CInstBoolean, MakePlain, "Boolean",
             "Boolean data component taking values that are either True or False. Just click to switch between values"),
    ZV_MAKER(TypeId::FormatString, CInstFormatString, MakePlain, "Format String", ""),
    ZV_MAKER(TypeId::Sin, CInstSin, MakePlain, "Sin", "Sine trigonometric function"),
    ZV_MAKER(TypeId::Cos, CInstCos, MakePlain, "Cos", "Cosine trigonometric function"),
    ZV_MAKER(TypeId::Tan, CInstTan, MakePlain, "Tan", "Tangent trigonometric function"),
    ZV_MAKER(TypeId::SinInverse, CInstSinInverse, MakePlain, "Sin Inverse", "Inverse sine trigonometric function"),
    ZV_MAKER(TypeId::CosInverse, CInstCosInverse, MakePlain, "Cos Inverse", "Inverse cosine trigonometric function"),
    ZV_MAKER(TypeId::TanInverse, CInstTanInverse, MakePlain, "Tan Inverse", "Inverse tangent trigonometric function"),
    ZV_MAKER(TypeId::Sinh, CInstSinh, MakePlain, "Sinh", "Hyperbolic sine function"),
    ZV_MAKER(TypeId::Cosh, CInstCosh, MakePlain, "Cosh", "Hyperbolic cosine function"),
    ZV_MAKER(TypeId::Tanh, CInstTanh, MakePlain, "Tanh", "Hyperbolic tangent function"),
    ZV_MAKER(TypeId::AsciiToString, CInstAsciiToString, MakePlain, "ASCII to String", ""),
    ZV_MAKER(TypeId::StringToAscii, CInstStringToAscii, MakePlain, "String to ASCII", ""),
    ZV_MAKER(TypeId::StringExtract, CInstStringExtract, MakePlain, "String Extract", ""),
    ZV_MAKER(TypeId::StringLength, CInstStringLength, MakePlain, "String Length", ""),
    ZV_MAKER(TypeId::StringFind, CInstStringFind, MakePlain, "String Find", ""),
    ZV_MAKER(TypeId::StringSplit, CInstStringSplit, MakePlain, "String Split", ""),
    ZV_MAKER(TypeId::StringReplace, CInstStringReplace, MakePlain, "String Replace", ""),
    ZV_MAKER(TypeId::StringToStringArray, CInstStringToStringArray, MakePlain, "String to String Array", ""),
    ZV_MAKER(TypeId::BooleanAnd, CInstBooleanAnd, MakePlain, "Boolean And",
             "Calculates the logical AND of two boolean values"),
    ZV_MAKER(TypeId::BooleanOr, CInstBooleanOr, MakePlain, "Boolean Or",
             "Calculates the logical OR of two boolean values"),
    ZV_MAKER(TypeId::StringArrayToString, CInstStringArrayToString, MakePlain, "String Array to String", ""),
    ZV_MAKER(TypeId::FloatStack, CInstFloatStack, MakePlain, "Float Stack", ""),
    ZV_MAKER(TypeId::IntArray, CInstIntArray, MakePlain, "Int Array", ""),
    ZV_MAKER(TypeId::IntGetAt, CInstIntGetAt, MakePlain, "Int Get At", ""),
    ZV_MAKER(TypeId::StringArray, CInstStringArray, MakePlain, "String Array", ""),
    ZV_MAKER(TypeId::FloatGetAt, CInstFloatGetAt, MakePlain, "Float Get At", ""),
    ZV_MAKER(TypeId::FloatArray, CInstFloatArray, MakePlain, "Float Array", ""),
    ZV_MAKER(TypeId::FloatArrayMult, CInstFloatArrayMult, MakePlain, "Float Array Mult", ""),
    ZV_MAKER(TypeId::FloatArrayAdd, CInstFloatArrayAdd, MakePlain, "Float Array Add", ""),
    ZV_MAKER(TypeId::FloatArrayAddArray, CInstFloatArrayAddArray, MakePlain, "Float Array Add Array", ""),
    ZV_MAKER(TypeId::StereoBufferToFloatArrays, CInstStereoBufferToFloatArrays, MakePlain,
             "Stereo Buffer to Float Arrays", ""),
    ZV_MAKER(TypeId::MemCreate, CInstMemCreate, MakePlain, "Mem Create", ""),
    ZV_MAKER(TypeId::GetAt, CInstGetAt, MakePlain, "GetAt", ""),
    ZV_MAKER(TypeId::MemGetAt, CInstMemGetAt, MakePlain, "Mem Get At", ""),
    ZV_MAKER(TypeId::MemToInteger, CInstMemToInteger, MakePlain, "Mem to Integer", ""),
    // Made as 137 by the factory; its row names the class all the same.
    ZV_MAKER(TypeId::SelectorAlias, CInstSelector, MakePlain, "Selector",
             "Selects the value at a particular input. To add another input, simply link to the bottom connector. "
             "You can add as many inputs as you like."),
    ZV_MAKER(TypeId::MessageBox, CInstMessageBox, MakePlain, "Message Box", ""),
    ZV_MAKER(TypeId::FileDialog, CInstFileDialog, MakePlain, "File Dialog", ""),
    ZV_MAKER(TypeId::FindFiles, CInstFindFiles, MakePlain, "Find Files", ""),
    ZV_MAKER(TypeId::ShellExecute, CInstShellExecute, MakePlain, "Shell Execute", ""),
    ZV_MAKER(TypeId::TextSave, CInstTextSave, MakePlain, "Text Save", ""),
    ZV_MAKER(TypeId::TextLoad, CInstTextLoad, MakePlain, "Text Load", ""),
    ZV_MAKER(TypeId::DataBase, CInstDataBase, MakePlain, "DataBase", "Opens a connection to a database"),
    ZV_MAKER(TypeId::Query, CInstQuery, MakePlain, "Query", "Performs a query on a database"),
    ZV_MAKER(TypeId::GetFields, CInstGetFields, MakePlain, "Get Fields", ""),
    ZV_MAKER(TypeId::RecordSetLoop, CInstRecordSetLoop, MakePlain, "Message Box",
             "Loops through all the records in the record set"),
    ZV_MAKER(TypeId::DebugString, CInstDebugString, MakePlain, "Debug String",
             "Used to look at a component's debug information."),
    ZV_MAKER(TypeId::MessageLog, CInstMessageLog, MakePlain, "Message Log", ""),
    ZV_MAKER(TypeId::Debug, CInstDebug, MakePlain, "Debug", "For internal debugging use."),
    ZV_MAKER(TypeId::LogData, CInstLogData, MakePlain, "Log Data", ""),
    ZV_MAKER(TypeId::Crash, CInstCrash, MakePlain, "Crash", ""),
};

}  // namespace

// Registration happens by this explicit call and not through a static object's constructor, so
// until it runs the rows above are plain data that nothing in this source file has passed on. It
// takes no arguments and returns nothing, so a caller learns nothing here about how the
// installation went. A new row in the table needs no change in this function.
void InstallDataMakers()
{
    // The array is passed by name with no separate count, so there is no number to keep in step
    // when rows are added or removed. The table is const and has static storage duration, so its
    // rows stay in place after this function returns; a table local to the function without static
    // would be gone by then.
    InstallFactoryMakers(kDataMakers);
}
