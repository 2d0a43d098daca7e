// CEXEDoc: the player's one document. It owns the engine, reads the document stream of the
// appended module into it (header, bitmap store, top Module), adds the audio and MIDI device
// components the exported module needs and links them to the top module's pins, starts the
// compiled signal path, and serves the device menus of the main window.
//
// Document stream: int32 window width and height (read at start-up, skipped here), float32
// zoom, the name and vendor strings, int32, byte, three int16 (the export's date), the bitmap
// store, int16 type id (1), the top Module record, all read with the current format version.
//
// Device wiring (a design that brings an audio device component anywhere, or a MIDI In or MIDI
// Out among the top module's own components, is not wired): Stream pins of the top module
// become Mono; every Mono input is fed from output 0 of one ASIO In (2, 2); every Midi input
// from one MIDI In (2, 12); the m-th Mono output goes to input m of one ASIO Out (100, 2) and of
// one Direct Sound Out (100, 12); every Midi output to input 0 of one MIDI Out (100, 22). Each
// device component is made with row 0 selected, which opens its device; of the two outputs the
// one made last plays: the ASIO Out when the settings chose its first driver, when that driver
// plays something (JACK, listed first when a server answers: it does not say why it would play
// nothing), or in a run that renders by itself; else the Direct Sound Out, and the driver is
// not opened while a sound card is there to play. A device that cannot be opened is shown in
// a message box once (an ASIO Out does not try the driver its ASIO In could not open) and left
// without a selected row; the ASIO components then have no channels to link, and the Mono pins
// are linked when a driver chosen in the Audio menu opens.
//
// Device menu commands: 33000 + i DirectSound device i, 33100 + i ASIO driver i, 33200 + i row
// i of the MIDI In (0 the PC keyboard), 33300 + i row i of the MIDI Out.
//
// Threads: GUI thread only.
#pragma once

#include "engine/Synth.h"
#include "platform/Document.h"
#include "platform/String.h"
#include "platform/audio/AudioDriver.h"

class CArchive;
class CInstDeviceList;
class CInstModule;
class CMemFile;
namespace gui {
class Menu;
struct CommandUI;
}

class CEXEDoc : public CDocument {
public:
    // Title of an application exported without a name.
    static const char* const kDefaultTitle;
    enum : UINT {
        kDirectSoundCommand = 33000,
        kAsioCommand = 33100,
        kMidiInCommand = 33200,
        kMidiOutCommand = 33300,
        kLastDeviceCommand = 33400,
    };

    CEXEDoc();
    ~CEXEDoc();
    CEXEDoc(const CEXEDoc&) = delete;
    CEXEDoc& operator=(const CEXEDoc&) = delete;

    // Loads the module file (zipped and scrambled, or a plain archive) when there is one;
    // without one the document stays empty. True.
    bool OnNewDocument(CMemFile* moduleFile);
    // Reads the document stream and starts the module. A stream that ends early or is
    // damaged is reported; the document is then left empty (nothing of it half-built), with
    // the engine's redraws, compiling and loaded flag as they were.
    void LoadDocument(CArchive& ar);
    // Adds and links the device components (see above).
    void WireAndStart();

    // Device popups of the main window's menu bar: popup 0 "MIDI &In", 1 "MIDI &Out", 2
    // "&Audio", each holding one placeholder item. Built in the order Audio, MIDI Out, MIDI In
    // (a popup left empty is removed, right to left, so each position stays valid).
    void BuildAudioMenu(gui::Menu* bar);
    void BuildMidiOutMenu(gui::Menu* bar);
    void BuildMidiInMenu(gui::Menu* bar);
    // The device menu commands: ui null runs the command, else fills the update (enabled, and
    // checked when the row is selected). False for commands that are not device commands.
    bool OnCmdMsg(UINT id, gui::CommandUI* ui);

    // Why the start-up left nothing to hear, with how to get an audio device, when it chose
    // the devices itself ("Output Device" automatic), found neither a JACK server nor a sound
    // card, and reported no device that failed: nothing plays, or only a driver that plays
    // nothing (the WAV-file driver without an output file), with its own words why. Empty
    // otherwise (also for a module without audio outputs). For a desktop start only: an
    // unattended render plays through the WAV-file driver by design.
    CString NoAudioDeviceText() const;

    // The title: the stored name, or kDefaultTitle when it is empty.
    CString GetTitle() const;
    // No top module, or a top module without a Module GUI.
    bool HasNoPanel() const;
    // Root module zoom := factor x the exported zoom, and the scroll origin on the panel.
    void SetZoom(float factor);

    CSynth& GetEngine() { return m_synth; }
    CInstModule* GetTopModule() const { return m_pTopModule; }
    float GetExportZoom() const { return m_zoom; }
    CInstDeviceList* GetDirectSoundOut() const { return m_pDirectSoundOut; }
    CInstDeviceList* GetAsioOut() const { return m_pAsioOut; }
    CInstDeviceList* GetAsioIn() const { return m_pAsioIn; }
    CInstDeviceList* GetMidiOut() const { return m_pMidiOut; }
    CInstDeviceList* GetMidiIn() const { return m_pMidiIn; }

private:
    // A device component of the type in the root module at (x, y), with row 0 selected (and
    // so started) unless told otherwise.
    CInstDeviceList* MakeDevice(int typeId, int x, int y, bool select = true);
    // The root module's scroll origin on the top module's panel at the given zoom.
    void PlaceOnPanel(float zoom);
    // Toggles row `index` of the ASIO components (asio) or of the Direct Sound Out. A driver
    // chosen on a desktop that says it would play nothing (the WAV File driver without an
    // output file or a "Render Frames" count) is refused as a device that cannot be opened: a
    // box captioned with its name says why and names the setting; what plays goes on.
    bool SelectAudioItem(bool asio, int index);
    // Why driver `index` of the list, made now with the settings it reads, would play nothing
    // on a desktop (audio::Driver::WhyItPlaysNothing); empty when it plays.
    audio::PlaysNothing WhyDriverPlaysNothing(int index) const;
    // Links the top module's Mono pins that have no link yet to the ASIO components' channels
    // (inputs from the ASIO In's first, the m-th Mono output to the ASIO Out's m-th) and
    // compiles when it linked any: a driver that could not be opened at the start-up gave
    // the components no channels to link then.
    void LinkAsioPins();
    void UpdateAudioItem(bool asio, int index, gui::CommandUI* ui);
    void UpdateMidiInItem(int index, gui::CommandUI* ui);
    void UpdateMidiOutItem(int index, gui::CommandUI* ui);

    CSynth m_synth;
    CInstModule* m_pTopModule = nullptr;  // owned by the root module's schematic
    float m_zoom = 0.0f;
    CString m_strName;
    CString m_strVendor;
    CInstDeviceList* m_pDirectSoundOut = nullptr;  // not owned (the root module's schematic)
    CInstDeviceList* m_pAsioOut = nullptr;
    CInstDeviceList* m_pAsioIn = nullptr;
    CInstDeviceList* m_pMidiOut = nullptr;
    CInstDeviceList* m_pMidiIn = nullptr;
    // An audio device chosen by the wiring could not be opened (the user has been told why).
    bool m_audioDeviceRefused = false;
};
