// A design for the wireless tests: an engine whose root module holds modules made by the
// factory, with wireless transmitters and receivers made by the factory from the catalog's
// ids, helpers that link and relink them, and an auto-link stand-in whose hidden wireless
// components the scope walk offers and relinks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/factory/TypeIds.h"
#include "model/module/ModuleAutoLink.h"
#include "model/panels/PropertiesHelper.h"
#include "model/wireless/InstWireless.h"
#include "tests/model/ProtocolTestSupport.h"

namespace modeltest {

// A GUI auto-link of a module with the hidden View receiver and transmitter it pairs (no
// GUI and no links: the wireless walks need only the two components).
class CWirelessAutoLink : public CModuleAutoLink {
public:
    CWirelessAutoLink(CInstModule* module, bool on)
    {
        CSynth* engine = module->GetTopLevel();
        m_receiver.reset(new CInstWirelessIn(engine, module, GetSymbol(TypeId::WirelessIn), 0, 0));
        m_transmitter.reset(new CInstWirelessOut(engine, module, GetSymbol(TypeId::WirelessOut), 0, 0));
        m_receiver->SetOutputType(0, CT_VIEW);
        m_transmitter->SetInputType(0, CT_VIEW);
        m_on = on ? 1 : 0;
        if (!on)
            m_transmitter->Unregister();
    }
    void Enable(bool on) override
    {
        if (on == IsOn())
            return;
        m_on = on ? 1 : 0;
        if (on)
            m_transmitter->Register();
        else
            m_transmitter->Unregister();
    }
    void DisableIfOn() override { Enable(false); }
    void LoadBin(CArchive&, int) override {}
    void SaveBin(CArchive&) override {}
    CInstCustom* GetHiddenGui() const override { return nullptr; }
    CInstWirelessIn* GetHiddenReceiver() const override { return m_receiver.get(); }
    CInstWirelessOut* GetHiddenTransmitter() const override { return m_transmitter.get(); }

    static CModuleAutoLink* Make(CInstModule* module, bool on) { return new CWirelessAutoLink(module, on); }

private:
    std::unique_ptr<CInstWirelessIn> m_receiver;
    std::unique_ptr<CInstWirelessOut> m_transmitter;
};

// The GUI auto-link maker replaced for the life of the object.
class CWirelessAutoLinkMaker {
public:
    CWirelessAutoLinkMaker() : m_previous(SetGuiAutoLinkMaker(CWirelessAutoLink::Make)) {}
    ~CWirelessAutoLinkMaker() { SetGuiAutoLinkMaker(m_previous); }
    CWirelessAutoLinkMaker(const CWirelessAutoLinkMaker&) = delete;
    CWirelessAutoLinkMaker& operator=(const CWirelessAutoLinkMaker&) = delete;

private:
    AutoLinkMaker m_previous;
};

// A component whose properties panel is a module given to it (owned through its helper).
class CPanelComponent : public CRecorder {
public:
    using CRecorder::CRecorder;
    ~CPanelComponent() override { delete m_helper; }
    bool GetFlag() override { return m_helper != nullptr; }
    CPropertiesHelper* GetProperties() override { return m_helper; }
    CPropertiesHelper* m_helper = nullptr;
};

class WirelessFixture : public ::testing::Test {
protected:
    WirelessFixture()
        : floatSourceSymbol(MakeSymbol(960, {}, {{CT_FLOAT, 4, 0}})),
          valueSinkSymbol(MakeSymbol(961, {{CT_FLOAT, 0, 0}}, {})),
          streamSourceSymbol(MakeSymbol(962, {}, {{CT_MONO, 4, 0}, {CT_BUS, 4, 1}})),
          viewSinkSymbol(MakeSymbol(963, {{CT_VIEW, 0, 0}}, {{CT_VIEW, 4, 0}}))
    {
    }

    CInstModule* Root() { return engine.m_pRootModule; }

    // A sub-module made by the factory inside parent (the root by default).
    CInstModule* AddModule(CInstModule* parent = nullptr)
    {
        parent = parent ? parent : Root();
        auto* module = static_cast<CInstModule*>(parent->CreateInst(&engine, parent, TypeId::Module, 0, 0));
        parent->GetSchematic()->AddComponent(module);
        return module;
    }
    // A transmitter of the id (401 or 419) in the module, with the label, typed when a type
    // other than Template is given.
    CInstWirelessOut* AddOut(CInstModule* module, const char* label, int type = CT_FLOAT,
                             int typeId = TypeId::WirelessOut)
    {
        auto* t = static_cast<CInstWirelessOut*>(module->CreateInst(&engine, module, typeId, 0, 0));
        t->SetCaption(label);
        if (type != CT_TEMPLATE)
            t->SetInputType(0, type);
        module->GetSchematic()->AddComponent(t);
        return t;
    }
    CInstWirelessIn* AddIn(CInstModule* module, const char* label, int type = CT_FLOAT)
    {
        auto* r = static_cast<CInstWirelessIn*>(module->CreateInst(&engine, module, TypeId::WirelessIn, 0, 0));
        r->SetCaption(label);
        if (type != CT_TEMPLATE)
            r->SetOutputType(0, type);
        module->GetSchematic()->AddComponent(r);
        return r;
    }
    // A component of class C with the symbol in the module's schematic.
    template <class C>
    C* Place(CInstModule* module, const CSymbol* symbol)
    {
        C* c = new C(&engine, module, symbol, 0, 0);
        module->GetSchematic()->AddComponent(c);
        return c;
    }
    // Output k of a to input m of b in the module, without telling anybody.
    static CLink* Wire(CInstModule* module, CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = new CLink(module);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(m));
        module->GetSchematic()->AddLink(link);
        return link;
    }
    // A Float source with the value feeding a new transmitter with the label in the module.
    CInstWirelessOut* FloatTransmitter(CInstModule* module, const char* label, float value)
    {
        CInstWirelessOut* t = AddOut(module, label, CT_FLOAT);
        auto* source = Place<CValueSource>(module, floatSourceSymbol.get());
        source->m_float = value;
        source->m_int = int(value);
        source->m_string = FormatString("%g", double(value));
        source->m_bool = value != 0.0f;
        Wire(module, source, 0, t, 0);
        return t;
    }

    std::vector<CInstWirelessIn*> Receivers(CInstWirelessOut* t) { return t->GetReceivers(); }
    std::vector<CInstWirelessOut*> Transmitters(CInstWirelessIn* r) { return r->GetTransmitters(); }

    // The symbols outlive the engine, which deletes the design.
    std::unique_ptr<CSymbol> floatSourceSymbol;
    std::unique_ptr<CSymbol> valueSinkSymbol;
    std::unique_ptr<CSymbol> streamSourceSymbol;
    std::unique_ptr<CSymbol> viewSinkSymbol;
    CSynth engine;
};

}  // namespace modeltest
