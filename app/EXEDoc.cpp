#include "app/EXEDoc.h"

#include <memory>

#include "components/stream/plugins/VstLoadReport.h"
#include "engine/AppSettings.h"
#include "engine/AsioDeviceFace.h"
#include "engine/AsioHost.h"
#include "engine/DirectSoundStream.h"
#include "engine/ModuleStream.h"
#include "model/lists/DeviceList.h"
#include "model/module/InstModule.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/window/Window.h"
#include "runtime/InstDirectSoundOut.h"
#include "runtime/MidiInOut.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"

const char* const CEXEDoc::kDefaultTitle = "Zarvotune Built Application";

namespace {

// Device popups of the menu bar, left to right.
const int kMidiInPopup = 0;
const int kMidiOutPopup = 1;
const int kAudioPopup = 2;

// The first component of the type among the module's own components (not inside
// sub-modules), as a device list.
CInstDeviceList* FindOwnDevice(CInstModule* module, int typeId)
{
    CSchematic* schematic = module ? module->GetSchematic() : nullptr;
    if (!schematic)
        return nullptr;
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        CInstCustom* c = schematic->GetComponent(k);
        if (c && c->GetTypeId() == typeId)
            return dynamic_cast<CInstDeviceList*>(c);
    }
    return nullptr;
}

// Rows of a device list as menu items with commands base + i, each with a place for the tick
// that marks the device in use.
void AppendRows(gui::Menu* popup, CInstDeviceList* list, UINT base)
{
    for (int row = 0; row < list->GetRowCount(); ++row)
        popup->AppendCheckItem(base + UINT(row), list->GetRowText(row));
}

// The component the engine holds for a menu row, checked when it has that row selected.
void CheckHeldRow(gui::CommandUI* ui, CInstDeviceList* holder, int row)
{
    ui->Enable(true);
    ui->SetCheck(holder && holder->IsSelected(row) ? 1 : 0);
}

}  // namespace

CEXEDoc::CEXEDoc()
{
    m_synth.m_pModifiedDocument = this;
}

CEXEDoc::~CEXEDoc()
{
    m_synth.m_pModifiedDocument = nullptr;
}

// ----- the load -----

bool CEXEDoc::OnNewDocument(CMemFile* moduleFile)
{
    if (!moduleFile)
        return true;
    moduleFile->SeekToBegin();
    if (CModuleStream::IsZip(moduleFile, true)) {
        CModuleStream stream(moduleFile, true, true);
        LoadDocument(stream.GetArchive());
        stream.Close();
    } else {
        CArchive ar(moduleFile, CArchive::load);
        LoadDocument(ar);
    }
    return true;
}

void CEXEDoc::LoadDocument(CArchive& ar)
{
    CInstModule* root = m_synth.m_pRootModule;
    if (!root)
        return;
    std::unique_ptr<CInstModule> top;
    const int freeze = m_synth.m_redrawFreeze;
    const BYTE suppressed = m_synth.m_compileSuppressed;
    const BYTE loaded = m_synth.m_loaded;
    // The VST plug-ins the records could not load, said together once the load is done.
    CVstLoadReport plugins;
    try {
        int width = 0, height = 0;
        float zoom = 0.0f;
        CString name, vendor;
        int marker = 0;
        BYTE flag = 0;
        short day = 0, month = 0, year = 0;
        ar >> width >> height >> zoom >> name >> vendor >> marker >> flag >> day >> month >> year;
        m_zoom = zoom;
        m_strName = name;
        m_strVendor = vendor;
        root->SetStoredZoom(m_zoom);
        ++m_synth.m_redrawFreeze;
        m_synth.m_compileSuppressed = 1;
        m_synth.m_loaded = 0;
        m_synth.m_bitmapStore.Load(ar);
        short typeId = 0;
        ar >> typeId;
        top.reset(new CInstModule(&m_synth, root, GetSymbol(TypeId::Module), 10, 10));
        top->LoadBin(ar, GetFileVersion());
    } catch (const CException& e) {
        // A damaged or truncated document: nothing of it stays, the player runs empty.
        m_synth.m_redrawFreeze = freeze;
        m_synth.m_compileSuppressed = suppressed;
        m_synth.m_loaded = loaded;
        top.reset();
        ShowMessageBox(CString("The module could not be loaded: ") + e.what(), MB_ICONERROR);
        return;
    }
    m_pTopModule = top.release();
    root->GetSchematic()->AddComponent(m_pTopModule);

    WireAndStart();
    m_synth.RelinkWireless();
    m_pTopModule->Evaluate();
    m_synth.m_loaded = 1;
    m_synth.m_bitmapStore.PurgeUnused();
    m_synth.RelinkWireless();
    m_pTopModule->BuildPresetList();
    m_synth.m_compileSuppressed = 0;
    m_synth.Compile(true);
    m_synth.FireAfterLoad();
    if (m_synth.m_redrawFreeze > 0)
        --m_synth.m_redrawFreeze;
    PlaceOnPanel(root->GetZoom());
    plugins.Say();
}

// zoom: the root module's zoom as it took the document's, so that a damaged header's zoom (0,
// NaN, 1e30) places the panel where the view draws it, never at an origin beyond any pixel.
void CEXEDoc::PlaceOnPanel(float zoom)
{
    if (!m_pTopModule || !m_synth.m_pRootModule)
        return;
    const float x = (m_pTopModule->GetViewLeft() + float(m_pTopModule->GetGridX())) * zoom;
    const float y = (m_pTopModule->GetViewTop() + float(m_pTopModule->GetGridY())) * zoom;
    m_synth.m_pRootModule->SetScrollOrigin(x, y);
}

void CEXEDoc::SetZoom(float factor)
{
    if (!m_pTopModule)
        return;
    m_synth.m_pRootModule->SetStoredZoom(factor * m_zoom);
    PlaceOnPanel(m_synth.m_pRootModule->GetZoom());
}

// ----- device wiring -----

CInstDeviceList* CEXEDoc::MakeDevice(int typeId, int x, int y, bool select)
{
    CInstModule* root = m_synth.m_pRootModule;
    CInstCustom* made = root->CreateInst(&m_synth, root, typeId, x, y);
    CInstDeviceList* device = dynamic_cast<CInstDeviceList*>(made);
    if (!device) {
        delete made;
        return nullptr;
    }
    if (select && device->GetRowCount() > 0 && !device->SelectDevice(0) && typeId != TypeId::MidiIn &&
        typeId != TypeId::MidiOut)
        m_audioDeviceRefused = true;
    root->GetSchematic()->AddComponent(device);
    return device;
}

void CEXEDoc::WireAndStart()
{
    m_pDirectSoundOut = m_synth.m_pDirectSoundOut;
    m_pAsioOut = dynamic_cast<CInstDeviceList*>(m_synth.m_pAsioOut);
    m_pAsioIn = dynamic_cast<CInstDeviceList*>(m_synth.m_pAsioIn);
    m_pMidiIn = FindOwnDevice(m_pTopModule, TypeId::MidiIn);
    m_pMidiOut = FindOwnDevice(m_pTopModule, TypeId::MidiOut);
    if (m_pDirectSoundOut || m_pAsioOut || m_pAsioIn || m_pMidiIn || m_pMidiOut)
        return;

    CStringArray devices, drivers;
    CDXLMain::ListDevices(devices);
    AsioListDrivers(drivers);
    const bool directSound = devices.GetSize() > 0;
    const bool asio = drivers.GetSize() > 0;
    // With both outputs wired, the device selected last is the one that plays. Our driver
    // list plays when the settings chose its first driver, and when the automatic choice put
    // first a driver that plays something (JACK, listed first when a server answers); a first
    // driver that would play nothing (the WAV-file driver listed first because no JACK server
    // answers, which renders nothing on a desktop) leaves the playing to the DirectSound
    // device, as a desktop without JACK expects, and is not even opened then (it would only be
    // closed again, and an output file it opened would be emptied). When the driver list plays,
    // the DirectSound device is wired with no row selected: opening its stream first would
    // only be closed again, and a JACK server at another rate than the stream's refuses it
    // with an error box at every start. The Audio menu still selects either. A run that
    // renders by itself (unattended) wants its driver whenever it is listed first: its render
    // would otherwise never start.
    const int outputDevice = GetAppSettings().m_outputDevice;
    const bool driverPlays = asio && (outputDevice == audio::kOutputJack || outputDevice == audio::kOutputWavFile ||
                                      IsUnattended() || WhyDriverPlaysNothing(0).IsEmpty());
    const bool openDriver = driverPlays || !directSound;

    CInstModule* root = m_synth.m_pRootModule;
    CInstModule* top = m_pTopModule;
    for (int i = 0; i < top->GetInputCount(); ++i) {
        if (top->IsInputStream(short(i)))
            top->SetInputType(short(i), CT_MONO);
        const int type = top->GetInput(i)->GetTypeId();
        if (type == CT_MONO && asio) {
            if (!m_pAsioIn) {
                m_pAsioIn = MakeDevice(TypeId::ASIOSoundIn, 2, 2, openDriver);
                AsioSelectEngine(&m_synth);
            }
            if (m_pAsioIn)
                root->AddLink(m_pAsioIn, top, 0, i);
        } else if (type == CT_MIDI) {
            if (!m_pMidiIn)
                m_pMidiIn = MakeDevice(TypeId::MidiIn, 2, 12);
            if (m_pMidiIn)
                root->AddLink(m_pMidiIn, top, 0, i);
        }
    }
    int mono = 0;
    for (int j = 0; j < top->GetOutputCount(); ++j) {
        if (top->IsOutputStream(short(j)))
            top->SetOutputType(short(j), CT_MONO);
        const int type = top->GetOutput(j)->GetTypeId();
        if (type == CT_MONO) {
            auto wireAsio = [&] {
                if (!m_pAsioOut) {
                    // A driver the ASIO In could not open (the user has been told) is not
                    // tried, and reported, a second time.
                    const bool inFailed = m_pAsioIn && m_pAsioIn->GetSelected() < 0;
                    m_pAsioOut = MakeDevice(TypeId::ASIOSoundOut, 100, 2, openDriver && !inFailed);
                    AsioSelectEngine(&m_synth);
                }
                if (m_pAsioOut)
                    root->AddLink(top, m_pAsioOut, j, mono);
            };
            auto wireDirectSound = [&] {
                if (!m_pDirectSoundOut) {
                    m_pDirectSoundOut = MakeDevice(TypeId::DirectSoundOut, 100, 12, !driverPlays);
                    CDXLMain::SetEngine(&m_synth);
                }
                if (m_pDirectSoundOut)
                    root->AddLink(top, m_pDirectSoundOut, j, mono);
            };
            if (asio && directSound && driverPlays) {
                wireDirectSound();
                wireAsio();
            } else {
                if (asio)
                    wireAsio();
                if (directSound)
                    wireDirectSound();
            }
            ++mono;
        } else if (type == CT_MIDI) {
            if (!m_pMidiOut)
                m_pMidiOut = MakeDevice(TypeId::MidiOut, 100, 22);
            if (m_pMidiOut)
                root->AddLink(top, m_pMidiOut, j, 0);
        }
    }
}

// ----- menus -----

void CEXEDoc::BuildAudioMenu(gui::Menu* bar)
{
    gui::Menu* popup = bar ? bar->GetSubMenu(kAudioPopup) : nullptr;
    if (!popup)
        return;
    bool directSoundItems = false;
    if (m_pDirectSoundOut) {
        popup->DeleteItem(0);
        AppendRows(popup, m_pDirectSoundOut, kDirectSoundCommand);
        directSoundItems = m_pDirectSoundOut->GetRowCount() > 0;
    }
    CInstDeviceList* asio = m_pAsioIn ? m_pAsioIn : m_pAsioOut;
    bool asioItems = false;
    if (asio) {
        if (!directSoundItems)
            popup->DeleteItem(0);
        if (asio->GetRowCount() > 0 && directSoundItems)
            popup->AppendSeparator();
        AppendRows(popup, asio, kAsioCommand);
        asioItems = asio->GetRowCount() > 0;
    }
    if (!directSoundItems && !asioItems)
        bar->DeleteItem(kAudioPopup);
}

void CEXEDoc::BuildMidiOutMenu(gui::Menu* bar)
{
    gui::Menu* popup = bar ? bar->GetSubMenu(kMidiOutPopup) : nullptr;
    if (!popup)
        return;
    popup->DeleteItem(0);
    if (m_pMidiOut && m_pMidiOut->GetRowCount() > 0)
        AppendRows(popup, m_pMidiOut, kMidiOutCommand);
    else
        bar->DeleteItem(kMidiOutPopup);
}

void CEXEDoc::BuildMidiInMenu(gui::Menu* bar)
{
    gui::Menu* popup = bar ? bar->GetSubMenu(kMidiInPopup) : nullptr;
    if (!popup)
        return;
    popup->DeleteItem(0);
    if (m_pMidiIn && m_pMidiIn->GetRowCount() > 0)
        AppendRows(popup, m_pMidiIn, kMidiInCommand);
    else
        bar->DeleteItem(kMidiInPopup);
}

bool CEXEDoc::OnCmdMsg(UINT id, gui::CommandUI* ui)
{
    if (id >= kDirectSoundCommand && id < kMidiInCommand) {
        const bool asio = id >= kAsioCommand;
        const int index = int(id - (asio ? kAsioCommand : kDirectSoundCommand));
        if (ui)
            UpdateAudioItem(asio, index, ui);
        else
            SelectAudioItem(asio, index);
        return true;
    }
    if (id >= kMidiInCommand && id < kMidiOutCommand) {
        const int index = int(id - kMidiInCommand);
        if (ui)
            UpdateMidiInItem(index, ui);
        else if (m_pMidiIn)
            m_pMidiIn->ToggleRow(index);
        return true;
    }
    if (id >= kMidiOutCommand && id < kLastDeviceCommand) {
        const int index = int(id - kMidiOutCommand);
        if (ui)
            UpdateMidiOutItem(index, ui);
        else if (m_pMidiOut)
            m_pMidiOut->ToggleRow(index);
        return true;
    }
    return false;
}

bool CEXEDoc::SelectAudioItem(bool asio, int index)
{
    CInstDeviceList* list = asio ? (m_pAsioIn ? m_pAsioIn : m_pAsioOut) : m_pDirectSoundOut;
    if (asio && list && !list->IsSelected(index) && !IsUnattended()) {
        const audio::PlaysNothing nothing = WhyDriverPlaysNothing(index);
        if (!nothing.IsEmpty()) {
            // As a device that cannot be opened: said, captioned with the driver's name, and
            // what plays plays on, ticked.
            ShowMessageBox(nothing.why + "\n\n" + nothing.remedy +
                               "\n\nSo it was not chosen, and the device that plays goes on: choose it again once "
                               "that is set.",
                           MB_OK | MB_ICONERROR, list->GetRowText(index));
            return true;
        }
    }
    if (list)
        list->ToggleRow(index);
    if (asio && g_audioDevice == AUDIO_ASIO)
        LinkAsioPins();
    return list != nullptr;
}

audio::PlaysNothing CEXEDoc::WhyDriverPlaysNothing(int index) const
{
    // The driver as choosing it would make it, with the settings it reads now.
    const std::unique_ptr<audio::Driver> driver = AsioMakeDriver(index);
    return driver ? driver->WhyItPlaysNothing() : audio::PlaysNothing();
}

void CEXEDoc::LinkAsioPins()
{
    CInstModule* top = m_pTopModule;
    CInstModule* root = m_synth.m_pRootModule;
    if (!top || !root)
        return;
    bool linked = false;
    for (int i = 0; m_pAsioIn && i < top->GetInputCount(); ++i) {
        CConnIn* pin = top->GetInput(i);
        if (pin && pin->GetTypeId() == CT_MONO && pin->GetLinkCount() == 0 && m_pAsioIn->GetOutput(0)) {
            root->AddLink(m_pAsioIn, top, 0, i);
            linked = true;
        }
    }
    int mono = 0;
    for (int j = 0; m_pAsioOut && j < top->GetOutputCount(); ++j) {
        if (top->GetOutput(j)->GetTypeId() != CT_MONO)
            continue;
        CConnIn* channel = m_pAsioOut->GetInput(mono++);
        if (channel && channel->GetLinkCount() == 0) {
            root->AddLink(top, m_pAsioOut, j, mono - 1);
            linked = true;
        }
    }
    if (linked)
        m_synth.Compile(true);
}

void CEXEDoc::UpdateAudioItem(bool asio, int index, gui::CommandUI* ui)
{
    CInstDeviceList* list = asio ? (m_pAsioIn ? m_pAsioIn : m_pAsioOut) : m_pDirectSoundOut;
    ui->Enable(true);
    ui->SetCheck(list && list->GetSelected() == index ? 1 : 0);
}

void CEXEDoc::UpdateMidiInItem(int index, gui::CommandUI* ui)
{
    CInstDeviceList* holder = nullptr;
    if (index == 0)
        holder = m_synth.m_pPcKeyboardMidiIn;
    else if (index > 0 && index - 1 < CSynth::kMidiDeviceSlots)
        holder = m_synth.m_pMidiInByDevice[index - 1];
    CheckHeldRow(ui, holder, index);
}

void CEXEDoc::UpdateMidiOutItem(int index, gui::CommandUI* ui)
{
    CInstDeviceList* holder = index >= 0 && index < CSynth::kMidiDeviceSlots
                                  ? m_synth.m_pMidiOutByDevice[index]
                                  : nullptr;
    CheckHeldRow(ui, holder, index);
}

// ----- a start without audio -----

CString CEXEDoc::NoAudioDeviceText() const
{
    // (An "Output Device" of no known value chooses as the automatic one does.)
    const int outputDevice = GetAppSettings().m_outputDevice;
    if ((!m_pAsioOut && !m_pDirectSoundOut) || m_audioDeviceRefused || outputDevice == audio::kOutputJack ||
        outputDevice == audio::kOutputWavFile)
        return CString();
    // The automatic choice lists first a driver that plays (JACK) when a server answers; the
    // driver ticked in their place may play nothing, and says why.
    const bool noCard = !m_pDirectSoundOut || m_pDirectSoundOut->GetRowCount() == 0;
    const audio::Driver* driver = g_audioDevice == AUDIO_ASIO ? AsioGetOpenDriver() : nullptr;
    const audio::PlaysNothing nothing = driver ? driver->WhyItPlaysNothing() : audio::PlaysNothing();
    if (!noCard || !(g_audioDevice == AUDIO_NONE || !nothing.IsEmpty()))
        return CString();
    // (What would make that driver play is no way to hear the module: it is not said here.)
    return CString("No audio device could be opened: no JACK server is running and no sound card was found, so "
                   "the player plays nothing.\n\n") +
           (nothing.IsEmpty() ? CString() : nothing.why + " It is ticked in the Audio menu in their place.\n\n") +
           "To hear it, start a JACK server (for example \"jackd -d alsa\", or with QjackCtl), then choose JACK in the "
           "Audio menu. A sound card the system has is listed in the Audio menu too.";
}

// ----- title and panel -----

CString CEXEDoc::GetTitle() const
{
    return m_strName.IsEmpty() ? CString(kDefaultTitle) : m_strName;
}

bool CEXEDoc::HasNoPanel() const
{
    return !m_pTopModule || !m_pTopModule->FindModuleGui();
}
