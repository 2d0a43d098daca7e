// The Module record: CInstModule::SaveBin and LoadBin with the gates of the format versions,
// the auto-link switches the reader uses, and the prefab panel modules read from the
// program's "MODULE" resources.
//
// Record, as written (version 80): s16 type id 1; f32 zoom, f32 scroll x, f32 scroll y;
// caption; u8 x, u8 y; the schematic record; s32 width, s32 height; u8 has-link-id and, when
// set, s16 link id; u8 panel mode; u8 GUI auto-link on and its record when on; u8 properties
// auto-link on and its record when on; u8 module flags; and, while the properties panel is
// shown, u8 panel state left and up. Older versions: see LoadBin.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "model/module/InstModule.h"
#include "model/module/ModuleAutoLink.h"
#include "model/panels/ModulePanel.h"
#include "model/resources/ProgramResources.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "engine/Synth.h"
#include "symbols/SymbolLibrary.h"

namespace {

// A stored scroll origin (pixels): within the bound, or 0 when it is no finite number.
float StoredScrollOrigin(float origin)
{
    if (!std::isfinite(origin))
        return 0.0f;
    return std::max(-CInstModule::kMaxScrollOrigin, std::min(origin, CInstModule::kMaxScrollOrigin));
}

// Version gates of the record.
const int kRecordVersionOnly = 1;        // an s16 record version in place of zoom and origin
const int kLinkIdVersion = 3;            // link id
const int kOldViewFirstVersion = 12;     // old view rectangle, 12 to 54
const int kOldSizeVersion = 53;          // below: the size read is the shown GUI's
const int kPanelModeVersion = 54;        // panel mode
const int kNoOldViewVersion = 55;        // from here no old view rectangle
const int kGuiAutoLinkVersion = 57;      // GUI auto-link
const int kPropertiesVersion = 67;       // properties auto-link and module flags
const int kPanelStateVersion = 69;       // panel state bytes

// Panel modes of the record.
enum { kModeNone = 0, kModeProperties = 1, kModeFront = 2, kModePropertiesOverFront = 3 };

// View flags of the old view rectangle: all four set means no rectangle follows; with 0x10
// too, the shown GUI's view becomes its whole body (the borderless form).
const BYTE kAllViewFlags = 0x0F;
const BYTE kBorderlessViewFlag = 0x10;

// The resource header: s32 length of the data after the header, u16 format version.
const UINT kResourceHeaderBytes = 6;

}  // namespace

// ----- auto-link switches -----

void CInstModule::EnableGuiAutoLink()
{
    if (FindModuleGui())
        return;
    if (m_pGuiAutoLink)
        m_pGuiAutoLink->Enable(true);
    else
        m_pGuiAutoLink = CreateGuiAutoLink(this, true);
}

void CInstModule::EnablePropertiesAutoLink()
{
    if (FindPropertiesGui())
        return;
    if (m_pPropertiesAutoLink)
        m_pPropertiesAutoLink->Enable(true);
    else
        m_pPropertiesAutoLink = CreatePropertiesAutoLink(this, true);
}

bool CInstModule::IsGuiAutoLinkOn() const
{
    return m_pGuiAutoLink && m_pGuiAutoLink->IsOn();
}

bool CInstModule::IsPropertiesAutoLinkOn() const
{
    return m_pPropertiesAutoLink && m_pPropertiesAutoLink->IsOn();
}

CInstCustom* CInstModule::GetGuiAutoLinkGui() const
{
    return m_pGuiAutoLink ? m_pGuiAutoLink->GetHiddenGui() : nullptr;
}

CInstCustom* CInstModule::GetPropertiesAutoLinkGui() const
{
    return m_pPropertiesAutoLink ? m_pPropertiesAutoLink->GetHiddenGui() : nullptr;
}

// An auto-link record follows its "on" byte whether or not the module may use the auto-link:
// a module whose inside holds its own GUI of that kind keeps the auto-link off, but its
// record must still be read, or everything after it would be read out of step.
void CInstModule::LoadGuiAutoLink(CArchive& ar, int version)
{
    EnableGuiAutoLink();
    if (!m_pGuiAutoLink)
        m_pGuiAutoLink = CreateGuiAutoLink(this, false);
    if (!m_pGuiAutoLink)
        throw CArchiveException(CArchiveException::badClass, "module record holds a GUI auto-link that cannot be made");
    m_pGuiAutoLink->LoadBin(ar, version);
}

void CInstModule::LoadPropertiesAutoLink(CArchive& ar, int version)
{
    EnablePropertiesAutoLink();
    if (!m_pPropertiesAutoLink)
        m_pPropertiesAutoLink = CreatePropertiesAutoLink(this, false);
    if (!m_pPropertiesAutoLink)
        throw CArchiveException(CArchiveException::badClass,
                                "module record holds a properties auto-link that cannot be made");
    m_pPropertiesAutoLink->LoadBin(ar, version);
}

// ----- the record -----

void CInstModule::SaveBin(CArchive& ar)
{
    ar << short(TypeId::Module);
    ar << m_zoom << m_scrollX << m_scrollY;
    ar << m_caption << m_x << m_y;
    m_pSchematic->SaveBin(ar);
    ar << int(m_width) << int(m_height);
    ar << BYTE(m_linkId != 0 ? 1 : 0);
    if (m_linkId != 0)
        ar << m_linkId;

    BYTE mode = kModeNone;
    if (IsPropertiesShown())
        mode = m_pKeptModuleGui ? kModePropertiesOverFront : kModeProperties;
    else if (m_pShownGui)
        mode = kModeFront;
    ar << mode;

    const bool guiAutoLink = IsGuiAutoLinkOn();
    ar << BYTE(guiAutoLink ? 1 : 0);
    if (guiAutoLink)
        m_pGuiAutoLink->SaveBin(ar);
    const bool propertiesAutoLink = IsPropertiesAutoLinkOn();
    ar << BYTE(propertiesAutoLink ? 1 : 0);
    if (propertiesAutoLink)
        m_pPropertiesAutoLink->SaveBin(ar);

    ar << m_moduleFlags;
    if (IsPropertiesShown())
        ar << m_panelState[0] << m_panelState[1];
}

void CInstModule::LoadBin(CArchive& ar, int version)
{
    if (version == kRecordVersionOnly) {
        ar >> m_recordVersion;
    } else {
        float zoom = 0.0f, scrollX = 0.0f, scrollY = 0.0f;
        ar >> zoom >> scrollX >> scrollY;
        // A zoom that is no finite number keeps the default; any other goes through the clamp
        // (up to what a window can show). An origin that is no finite number, or one far
        // beyond the schematic, would turn into pixel positions outside the int range.
        if (std::isfinite(zoom))
            SetZoom(zoom);
        m_scrollX = StoredScrollOrigin(scrollX);
        m_scrollY = StoredScrollOrigin(scrollY);
    }

    ar >> m_caption >> m_x >> m_y;
    // The inside registers its GUIs with this module as they are made.
    m_pSchematic->LoadBin(ar, version);

    int width = 0, height = 0;
    ar >> width >> height;
    width = StoredBodySize(width);
    height = StoredBodySize(height);
    m_width = width;
    m_height = height;
    if (version < kOldSizeVersion) {
        if (CModulePanel* panel = ShownPanel()) {
            // Old records stored the shown panel's size as the module's.
            panel->SetBodySize(width, height);
            m_width = kDefaultWidth;
            m_height = std::max(NeededHeight(), kDefaultHeight);
        }
    }

    if (version >= kLinkIdVersion) {
        BYTE hasLinkId = 0;
        ar >> hasLinkId;
        if (hasLinkId & 1)
            ar >> m_linkId;
    }

    if (version >= kOldViewFirstVersion && version < kNoOldViewVersion) {
        BYTE viewFlags = 0;
        ar >> viewFlags;
        CModulePanel* panel = ShownPanel();
        if ((viewFlags & kAllViewFlags) != kAllViewFlags) {
            float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
            ar >> x >> y >> w >> h;
            if (panel)
                panel->SetViewArea(x, y, w, h, true);
        } else if ((viewFlags & kBorderlessViewFlag) && panel) {
            panel->SetViewArea(-1.0f, 0.0f, float(panel->GetBodyWidth()), float(panel->GetBodyHeight()), true);
        }
    }

    BYTE mode = kModeFront;
    if (version >= kPanelModeVersion)
        ar >> mode;

    if (version >= kGuiAutoLinkVersion) {
        BYTE on = 0;
        ar >> on;
        if (on)
            LoadGuiAutoLink(ar, version);
    }
    if (version >= kPropertiesVersion) {
        BYTE on = 0;
        ar >> on;
        if (on)
            LoadPropertiesAutoLink(ar, version);
    }

    if (version >= kPanelModeVersion) {
        m_pKeptModuleGui = nullptr;
        switch (mode) {
        case kModeNone:
            m_pShownGui = nullptr;
            break;
        case kModeProperties:
            m_pShownGui = FindPropertiesGui();
            CreatePropertiesPanels();
            break;
        case kModePropertiesOverFront:
            m_pShownGui = FindPropertiesGui();
            m_pKeptModuleGui = FindModuleGui();
            CreatePropertiesPanels();
            break;
        default:  // 2, and every value no version writes
            m_pShownGui = FindModuleGui();
            m_pKeptModuleGui = m_pShownGui;
            break;
        }
    }

    if (version >= kPropertiesVersion)
        ar >> m_moduleFlags;
    if (version >= kPanelStateVersion && IsPropertiesShown())
        ar >> m_panelState[0] >> m_panelState[1];

    ArrangeConnectors();
    ResolveInputTypes();
    ResolveOutputTypes();
    // The resize of SetEditWidth(width + 2, height) in whole squares (a stored size near the
    // int range must neither overflow nor lose precision): the width stays (at least 2);
    // without a shown panel the height becomes what the connectors need.
    ResizeBody(BodyWidth(), m_pShownGui ? BodyHeight() : kDefaultHeight);
}

// ----- prefab panel modules -----

CInstModule* CreateModuleFromResource(int resourceId, CSynth* engine)
{
    const SProgramResource resource = FindProgramResource("MODULE", resourceId);
    if (!resource.data || resource.size < kResourceHeaderBytes)
        return nullptr;
    int length = 0;
    WORD version = 0;
    std::memcpy(&length, resource.data, 4);
    std::memcpy(&version, resource.data + 4, 2);
    // The header's length is checked against the resource: a wrong one must not make the
    // reader run past the resource's bytes.
    if (length < 0 || UINT(length) > resource.size - kResourceHeaderBytes)
        return nullptr;

    std::unique_ptr<CInstModule> module(new CInstModule(engine, nullptr, GetSymbol(TypeId::Module), 0, 0));
    // A read-only view of the resource's data: nothing is copied.
    CMemFile file(resource.data + kResourceHeaderBytes, UINT(length));
    CArchive ar(&file, CArchive::load);
    short typeId = 0;
    ar >> typeId;
    module->LoadBin(ar, version);
    module->SetLinkId(0);
    module->Evaluate();
    return module.release();
}
