// CInstZVPlugin: "Zarvotune plugin" (type id 150), a frame component whose connectors and
// computation come from a library of the program's own plug-in format
// (components/stream/plugins/ZVPluginApi.h) in the "ZVPlugins" folder of the install folder.
//
// Empty, it shows "<browse>" in its panel; a left click there offers the folder's libraries
// (the application's plug-in chooser) and loads the one chosen. LoadPlugin opens the library,
// calls its "main" with the callbacks record and appends the inputs, then the outputs, that
// the interface reports (type and label each). Loaded, it ignores clicks and loads nothing
// else. Every 256 samples of a sound process ComputeFrame calls the library's ProcessFrame
// for each active lane, 0 to 3 in order; every output owns a frame cell (CInstFrameBase).
// Nothing of the library is stored: a saved component comes back empty.
//
// A library that cannot be opened, or whose "main" answers no object, gives "error loading
// %s" with the full path; one without "main" gives "error trying to find plugin's main".
// Either leaves the component empty. Loaded libraries stay loaded until the program ends
// (their code may still be referred to by objects they made); the interface object is handed
// to the library's "release", when it exports one, as the component goes.
//
// Threads: loading, clicks and drawing on the GUI thread; ComputeFrame and the layout calls
// under the engine lock (audio thread, build); Trigger on the thread that sends it.
#pragma once

#include <memory>

#include "components/shared/LifeToken.h"
#include "components/stream/frames/InstFrameBase.h"
#include "components/stream/plugins/ZVPluginApi.h"
#include "platform/String.h"

class CSharedLibrary;

static_assert(sizeof(CZVPluginCallbacks) == 3 * sizeof(void*), "three pointer-sized fields");

class CInstZVPlugin : public CInstFrameBase {
public:
    CInstZVPlugin(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstZVPlugin() override;

    // Loads fileName from the ZVPlugins folder (see above); answers whether it loaded. Does
    // nothing, answering false, when a library is loaded already.
    bool LoadPlugin(const CString& fileName);
    // The full path LoadPlugin opens for fileName.
    static CString PluginPath(const CString& fileName);
    // The ZVPlugins folder of the install folder.
    static CString PluginFolder();

    void ComputeFrame() override;
    void AllocateFrameData(int* cursor) override;
    void InitFrameLane(BYTE* data, int lane) override;
    void L2R_TriggerId(int callId, short i) override;

    bool HitEditArea(float x, float y) override;
    void OnMouse(CMouseMsg* msg) override;
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;

    // The callbacks record's functions.
    static int32_t GetOutputOffset(void* component, int32_t index);
    static int32_t GetInputSource(void* component, int32_t index);

    bool IsLoaded() const { return m_bLoaded; }
    CZVPluginInterface* GetInterface() const { return m_pInterface; }
    const CZVPluginCallbacks* GetCallbacks() const { return m_pCallbacks.get(); }
    float GetPanelWidth() const { return m_panelWidth; }
    float GetPanelHeight() const { return m_panelHeight; }

private:
    // Hands the interface object to the library's "release" (when it has one) and forgets it.
    void ReleaseInterface();

    CSharedLibrary* m_hModule = nullptr;  // kept loaded for the program's life (see above)
    float m_panelWidth = 6.0f;            // grid squares
    float m_panelHeight = 6.0f;
    CZVPluginInterface* m_pInterface = nullptr;
    std::unique_ptr<CZVPluginCallbacks> m_pCallbacks;
    bool m_bLoaded = false;
    CLifeToken m_life;  // asked after the chooser's run
};
