/*
 * Each getter reads its input at the moment of the call and keeps nothing, so an answer follows
 * whatever is linked then. A connector that is absent gives an empty string, or the effect type.
 */
#include "components/stream/plugins/InstVstPluginInfo.h"

#include "model/links/ConnIn.h"
#include "platform/String.h"

namespace {

enum { kTypeInput = 0, kNameInput, kVendorInput, kVersionInput, kFolderInput, kIdInput };

}  // namespace

bool CInstVstPluginInfo::HasTypeInput()
{
    CConnIn* in = GetInput(kTypeInput);
    return in && in->GetLinkCount() > 0;
}

bool CInstVstPluginInfo::IsEffectType()
{
    CConnIn* in = GetInput(kTypeInput);
    // Only 0 means effect: a linked 1 or 2 both answer false.
    return !in || in->GetInt(NewCallId()) == 0;
}

CString CInstVstPluginInfo::InputString(int k)
{
    CConnIn* in = GetInput(k);
    return in ? in->GetString(NewCallId()) : CString();
}

CString CInstVstPluginInfo::GetPluginName()
{
    return InputString(kNameInput);
}

CString CInstVstPluginInfo::GetVendorName()
{
    return InputString(kVendorInput);
}

CString CInstVstPluginInfo::GetVersionNumber()
{
    CConnIn* in = GetInput(kVersionInput);
    // The link test keeps "not provided" apart from a linked 0, which comes out as "0".
    if (!in || in->GetLinkCount() == 0)
        return CString();
    return FormatString("%d", in->GetInt(NewCallId()));
}

CString CInstVstPluginInfo::GetTargetFolder()
{
    return InputString(kFolderInput);
}

CString CInstVstPluginInfo::GetFourCharId()
{
    return InputString(kIdInput);
}
