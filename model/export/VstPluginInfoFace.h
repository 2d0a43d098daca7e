// CVstPluginInfoFace: what the export of a module reads of its "VST Plugin Info" component
// (type id 427, the stream components' CInstVstPluginInfo): the identity to propose for the
// exported file. Each answer reads the component's input with a new call id; an empty answer
// means "not provided", and the export keeps its own proposal then.
//
// Threads: GUI thread (the export).
#pragma once

#include "platform/String.h"

class CVstPluginInfoFace {
public:
    // Input "Type" has a link.
    virtual bool HasTypeInput() = 0;
    // "Type" is 0 (an effect; 1 is an instrument).
    virtual bool IsEffectType() = 0;
    virtual CString GetPluginName() = 0;
    virtual CString GetVendorName() = 0;
    // The version number as "%d"; empty when its input has no link.
    virtual CString GetVersionNumber() = 0;
    virtual CString GetTargetFolder() = 0;
    // Four characters.
    virtual CString GetFourCharId() = 0;

protected:
    ~CVstPluginInfoFace() = default;
};
