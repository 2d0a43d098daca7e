// CInstVstPluginInfo: the "VST Plugin Info" component (type id 427). It has only inputs and
// holds the identity that an export of its module writes into the exported file; the export
// finds it in the module and reads it through the getters below, each of which reads its
// input with a new call id. An empty answer means "not provided": the export keeps its own
// proposal then.
//
// Inputs: 0 Int "Type" (0 effect, 1 instrument), 1 String "Name", 2 String "Vendor",
// 3 Int version number, 4 String "Folder", 5 String "ID" (four characters). No own data.
//
// Threads: GUI thread (the export).
#pragma once

#include "model/InstCustom.h"
#include "model/export/VstPluginInfoFace.h"

class CInstVstPluginInfo : public CInstCustom, public CVstPluginInfoFace {
public:
    using CInstCustom::CInstCustom;

    // Input 0 has a link.
    bool HasTypeInput() override;
    // The Int of input 0 is 0.
    bool IsEffectType() override;
    CString GetPluginName() override;
    CString GetVendorName() override;
    // The Int of input 3 as "%d"; empty when input 3 has no link.
    CString GetVersionNumber() override;
    CString GetTargetFolder() override;
    CString GetFourCharId() override;

private:
    CString InputString(int k);
};
