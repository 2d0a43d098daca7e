// A fixture for the components that compute a value from their inputs on request: made by the
// factory, fed by sources that answer set values and log each request in order.
#pragma once

#include <string>
#include <vector>

#include "tests/components/data/EditableDataTestSupport.h"

namespace datatest {

// Answers the values the test sets on its outputs 0 Float, 1 Int, 2 String and 3 Boolean, and
// logs its name for every request into the fixture's shared log.
class CValueSource : public CInstCustom {
public:
    CValueSource(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, std::vector<std::string>* log,
                 std::string name)
        : CInstCustom(engine, parent, symbol, 0, 0), m_log(log), m_name(std::move(name))
    {
    }
    float R2L_GetFloat(int, short) override
    {
        Note();
        return m_float;
    }
    int R2L_GetInt(int, short) override
    {
        Note();
        return m_int;
    }
    CString R2L_GetString(int, short, CInstCustom*) override
    {
        Note();
        return m_text;
    }
    bool R2L_GetBoolean(int, short) override
    {
        Note();
        return m_bool;
    }

    float m_float = 0.0f;
    int m_int = 0;
    CString m_text;
    bool m_bool = false;
    int m_requests = 0;

private:
    void Note()
    {
        ++m_requests;
        m_log->push_back(m_name);
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

class ValueOpFixture : public DataFixture {
protected:
    // A source linked from its output of the value type (CT_FLOAT, CT_INT, CT_STRING or
    // CT_BOOLEAN) to input k of c.
    CValueSource* Feed(CInstCustom* c, int k, int type, const std::string& name = "")
    {
        auto* s = new CValueSource(&engine, module, anySymbol.get(), &requestLog, name);
        Schematic().AddComponent(s);
        const int pin = type == CT_FLOAT ? 0 : type == CT_INT ? 1 : type == CT_STRING ? 2 : 3;
        Connect(s, pin, c, k);
        return s;
    }

    std::vector<std::string> requestLog;
};

}  // namespace datatest
