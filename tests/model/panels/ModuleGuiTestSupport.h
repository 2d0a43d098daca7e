// A design for the module GUI tests: an engine whose root holds modules made by the factory,
// the GUI components made by the factory from the catalog's ids, and a View-chain probe that
// paints its area, logs what reaches it and answers hit tests and cursor queries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/panels/InstGuiObject.h"
#include "model/panels/InstToChildMguis.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "gui_base/MouseMsg.h"
#include "tests/model/wireless/WirelessTestSupport.h"

namespace modeltest {

// A View-chain component (View input 0, View output 0): paints its area (grid squares, in
// the chain's frame) in its colour, and logs draws, mouse messages, hit tests and cursor
// queries with the coordinates that reached it.
class CViewProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    gdip::RectF m_area{-100.0f, -100.0f, 200.0f, 200.0f};
    gdip::Color m_colour{255, 255, 0, 0};
    bool m_take = true;
    bool m_hit = true;
    int m_cursor = 5;
    std::vector<int> m_drawIds;
    std::vector<gdip::RectF> m_clips;
    std::vector<std::string> m_log;

    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short,
                  CInstCustom*, gdip::RectF* clip) override
    {
        m_drawIds.push_back(callId);
        m_clips.push_back(clip ? *clip : gdip::RectF());
        gdip::SolidBrush brush(m_colour);
        graphics->FillRectangle(&brush, m_area.X * scale - offsetX, m_area.Y * scale - offsetY,
                                m_area.Width * scale, m_area.Height * scale);
    }
    void L2R_MouseEvent(int, CMouseMsg* msg, short) override
    {
        m_log.push_back("mouse " + std::to_string(msg->m_kind) + " " + Num(msg->m_x) + " " + Num(msg->m_y));
        if (m_take)
            msg->m_bHandled = 1;
    }
    bool L2R_HitTest(int, int, float x, float y, short) override
    {
        m_log.push_back("hit " + Num(x) + " " + Num(y));
        return m_hit;
    }
    int L2R_GetMouseCursor(int, short, float x, float y) override
    {
        m_log.push_back("cursor " + Num(x) + " " + Num(y));
        return m_cursor;
    }
    void L2R_GetGuiInsts(int, CPtrArray* list, short) override { list->Add(this); }

    static std::string Num(float v) { return FormatString("%g", double(v)).str(); }
};

class ModuleGuiFixture : public WirelessFixture {
protected:
    ModuleGuiFixture() : probeSymbol(MakeSymbol(970, {{CT_VIEW, 0, 0}}, {{CT_VIEW, 4, 0}})) {}

    // A component of the catalog's type made by the factory inside the module.
    template <class C>
    C* Make(CInstModule* module, int typeId)
    {
        auto* c = static_cast<C*>(module->CreateInst(&engine, module, typeId, 0, 0));
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    CInstModuleGui* AddGui(CInstModule* module) { return Make<CInstModuleGui>(module, TypeId::ModuleGui); }
    CInstModulePropertiesGui* AddPropertiesGui(CInstModule* module)
    {
        return Make<CInstModulePropertiesGui>(module, TypeId::ModulePropertiesGui);
    }
    CViewProbe* AddProbe(CInstModule* module, CInstCustom* from)
    {
        auto* probe = Place<CViewProbe>(module, probeSymbol.get());
        Wire(module, from, 0, probe, 0);
        return probe;
    }
    // A module whose GUI has a body of 10 by 8 with a view of 4 by 3 at (1, 1), the panel at
    // (2, 1), and a probe after the GUI.
    struct SPanelModule {
        CInstModule* sub;
        CInstModuleGui* gui;
        CViewProbe* probe;
    };
    SPanelModule AddPanelModule()
    {
        SPanelModule m;
        m.sub = AddModule();
        m.gui = AddGui(m.sub);
        m.probe = AddProbe(m.sub, m.gui);
        m.gui->SetBodySizeValue(10, 8);
        m.gui->CInstGuiObject::SetViewArea(1, 1, 4, 3, false);
        m.gui->SetPanelPosition(2, 1);
        return m;
    }
    // A View Wireless Output in the module fed by its GUI, and n sub-modules of it each showing
    // a panel object of class C through a View Wireless Input of the same label, paired in
    // that order; answers the transmitter.
    template <class C>
    CInstWirelessOut* AddPanelReceivers(CInstModule* module, CInstModuleGui* gui, int n, CInstWirelessIn** receivers,
                                        C** shown)
    {
        CInstWirelessOut* transmitter = AddOut(module, "panel", CT_VIEW);
        Wire(module, gui, 0, transmitter, 0);
        for (int k = 0; k < n; ++k) {
            CInstModule* inner = AddModule(module);
            receivers[k] = AddIn(inner, "panel", CT_VIEW);
            shown[k] = Place<C>(inner, probeSymbol.get());
            Wire(inner, receivers[k], 0, shown[k], 0);
        }
        engine.RelinkWireless();
        return transmitter;
    }
    // The colour of one pixel of an image.
    static gdip::Color Pixel(gdip::Bitmap& image, int x, int y)
    {
        gdip::Color colour;
        image.GetPixel(x, y, &colour);
        return colour;
    }
    static CMouseMsg Mouse(int kind, float x, float y)
    {
        CMouseMsg msg;
        msg.m_kind = kind;
        msg.m_x = x;
        msg.m_y = y;
        return msg;
    }

    std::unique_ptr<CSymbol> probeSymbol;
};

}  // namespace modeltest
