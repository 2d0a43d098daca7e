// CSynth: the engine, one per document, and the format version of stored records.
//
// Every component below a top module reaches its engine through CInstCustom::GetTopLevel.
// The engine keeps the call-id counter of the link protocol, the counters and flags through
// which components and the window coordinate evaluation and redraws, the registries through
// which components of particular kinds are found, and the slots of the single-per-engine
// device components.
//
// This is the part of the engine that the component model relies on. The engine's
// construction of its root module and own sound process, its routine buffers, the remaining
// registries, the audio-device switching, code builds, redraw requests and wireless relinking
// belong to the engine's own code and are added there.
//
// Threads: the call-id counter and the fan-out depth are taken and changed by the GUI
// thread, the MIDI input callback and worker threads ("Trigger Thread") without the engine
// lock, so both are atomic. The closing flag is written once by the destructor and read by
// every thread that sends triggers. Every other member is read and written on the GUI thread.
#pragma once

#include <atomic>

#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

class CInstCustom;
class CInstModule;
class CInstWirelessOut;
class CSchematicWnd;

// The format version in which every document, module, schematic, component and link record
// is written, and which readers are handed when they read a stream of this program.
short GetFileVersion();

class CSynth : public CObject {
public:
    CSynth();
    // Sets the closing flag first, so that no trigger sent while the design goes down stores
    // new values into cells that running code reads.
    ~CSynth() override;
    CSynth(const CSynth&) = delete;
    CSynth& operator=(const CSynth&) = delete;

    // A fresh call id: the counter's value, then the counter advances (one atomic step, so
    // ids taken on different threads never repeat).
    int NewCallId() { return m_callId.fetch_add(1); }

    // Tracked components: components that a Module must tell to unregister when it is taken
    // out of its schematic. Add appends (duplicates allowed); Remove removes every occurrence.
    // Both answer false and do nothing for a null pointer.
    bool AddTrackedComponent(CInstCustom* component);
    bool RemoveTrackedComponent(CInstCustom* component);

    // Call-id counter: 0 at start; taken by CInstCustom::NewCallId and by the engine's own
    // triggers and code builds (which use the current value as the pass id).
    std::atomic<int> m_callId{0};
    // Fan-out depth: raised by an output connector while it delivers one trigger to more than
    // one link, lowered afterwards; CInstCustom::IsRunning is true while it is above 0.
    std::atomic<int> m_fanOutDepth{0};
    // Redraw freeze: while above 0 redraw requests are dropped; raised around batch
    // evaluations (CInstCustom::Reevaluate, module cloning, document load).
    int m_redrawFreeze = 0;
    // Closing: set by the destructor; output connectors then store nothing into value cells.
    std::atomic<bool> m_closing{false};
    // Loaded: cleared while a document is read and wired, set again once the top module has
    // been evaluated; GUI components send view-area notifications only while it is set.
    BYTE m_loaded = 1;

    // The design's root module (root of link-id searches), the module the window shows and
    // the module that last handled a mouse-down or double-click message.
    CInstModule* m_pRootModule = nullptr;
    CInstModule* m_pCurrentModule = nullptr;
    CInstModule* m_pModuleUnderMouse = nullptr;
    // The schematic window; null when there is none.
    CSchematicWnd* m_pSchematicWnd = nullptr;
    // The Ref component through which the current module was entered, and its base index.
    CInstCustom* m_pEnteredRef = nullptr;
    int m_refBaseIndex = -1;
    // The component that holds the mouse during a drag.
    CInstCustom* m_pMouseCapture = nullptr;

    // Export state: 1 while a module writes itself into an export stream; the module last
    // written by the plug-in export (cleared by that module's destructor) and its name.
    BYTE m_exporting = 0;
    CInstModule* m_pLastExportedModule = nullptr;
    CString m_lastExportName;
    // While set a module draws only its panel.
    BYTE m_previewDrawing = 0;
    // While set cached panel bitmaps are neither re-rendered nor released.
    BYTE m_panelHold = 0;

    // Wireless transmitters in the order they registered (they add and remove themselves),
    // and the tracked components above. Not owned.
    CArrayT<CInstWirelessOut*> m_wirelessOuts;
    CArrayT<CInstCustom*> m_trackedComponents;

    // Single-per-engine components: null until the constructor of that component fills its slot.
    CInstCustom* m_pXMidiIn = nullptr;
    CInstCustom* m_pXLeftOut = nullptr;
    CInstCustom* m_pXRightOut = nullptr;
};
