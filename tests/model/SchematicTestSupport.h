// Stand-in component classes for the factory and schematic tests, plugged into real type ids
// (so they get the catalog's symbols and connectors), and a module fixture that loads and
// saves schematic records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"

namespace modeltest {

// A component with one int of own data that counts its live instances and answers the
// schematic's walks with values the test sets.
class CProbe : public CInstCustom {
public:
    CProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstCustom(engine, parent, symbol, x, y), m_engine(engine)
    {
        ++s_alive;
    }
    ~CProbe() override { --s_alive; }

    static int s_alive;

    CSynth* m_engine;
    int m_own = 0;
    bool m_tabStop = true;
    int m_controlId = -1;
    bool m_toParentManager = false;
    std::vector<std::string>* m_log = nullptr;  // broadcasts received, when set

    void SaveBinData(CArchive& ar) override { ar << m_own; }
    void LoadBinData(CArchive& ar, int) override { ar >> m_own; }
    bool IsTabStop() override { return m_tabStop; }
    bool OwnsControl(int id) override { return id == m_controlId; }
    bool IsToParentManager() override { return m_toParentManager; }
    void BeforeChange() override { Log("before"); }
    void AfterChange() override { Log("after"); }
    void CreateControls(CSchematicWndFace*, float zoom, float, float) override { Log("create " + std::to_string(int(zoom))); }
    void DestroyControls() override { Log("destroy"); }

private:
    void Log(const std::string& what)
    {
        if (m_log)
            m_log->push_back(what + " " + GetCaption().c_str());
    }
};
inline int CProbe::s_alive = 0;

// Plugs a maker into one type id for the life of the object.
class CMakerOverride {
public:
    CMakerOverride(int typeId, FactoryMaker maker) : m_typeId(typeId), m_previous(SetFactoryMaker(typeId, maker)) {}
    ~CMakerOverride() { SetFactoryMaker(m_typeId, m_previous); }
    CMakerOverride(const CMakerOverride&) = delete;
    CMakerOverride& operator=(const CMakerOverride&) = delete;

private:
    int m_typeId;
    FactoryMaker m_previous;
};

// A module whose factory makes probes for the two-input, one-output Float operators
// TypeId::FloatAdd, TypeId::FloatSubtract and TypeId::FloatMult.
class SchematicFixture : public ModuleFixture {
protected:
    SchematicFixture()
        : m_add(TypeId::FloatAdd, MakePlain<CProbe>),
          m_sub(TypeId::FloatSubtract, MakePlain<CProbe>),
          m_mult(TypeId::FloatMult, MakePlain<CProbe>)
    {
    }
    ~SchematicFixture() override
    {
        delete module;
        module = nullptr;
        EXPECT_EQ(CProbe::s_alive, 0) << "a probe outlived its schematic";
    }

    // A probe made by the module's factory and appended to its schematic.
    CProbe* AddProbe(int typeId, int x, int y, const char* caption = "", int own = 0)
    {
        CProbe* p = static_cast<CProbe*>(module->CreateInst(&engine, module, typeId, x, y));
        p->SetCaption(caption);
        p->m_own = own;
        EXPECT_TRUE(Schematic().AddComponent(p));
        return p;
    }

    std::vector<BYTE> SaveSchematic() { return Store([&](CArchive& ar) { Schematic().SaveBin(ar); }); }
    // Answers the bytes left unread.
    long long LoadSchematic(const std::vector<BYTE>& bytes, int version)
    {
        return Load(bytes, [&](CArchive& ar) { Schematic().LoadBin(ar, version); });
    }

    CProbe* Probe(int slot) { return static_cast<CProbe*>(Schematic().GetComponent(slot)); }

private:
    CMakerOverride m_add;
    CMakerOverride m_sub;
    CMakerOverride m_mult;
};

}  // namespace modeltest
