// A fixture for the components that compute a value from their inputs on request: made by the
// factory, fed by sources that answer set values and log each request in order.
#pragma once

#include <ios>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/support/TestSupport.h"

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

// A component of two inputs and the Python oracle of its answer: python is an expression
// over the Python values a (input 0) and b (input 1, when the component has it).
struct SPythonCase {
    int typeId;
    const char* name;
    const char* python;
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

    // Every case's component, made by the factory and fed by sources of the type (float or int
    // values), over every ordered pair of values, against Python. The prelude defines answer(x),
    // which turns the expression's value into what the output answers to an Int request.
    template <class T, size_t N, size_t M>
    void CheckAgainstPython(const SPythonCase (&cases)[N], const T (&values)[M], const std::string& prelude)
    {
        std::ostringstream script;
        script << prelude << "\nvalues = [";
        for (T v : values) {
            if constexpr (std::is_same_v<T, float>)
                script << "float.fromhex('" << std::hexfloat << double(v) << "'),";
            else
                script << v << ",";
        }
        script << "]\nfor a in values:\n    for b in values:\n";
        for (const SPythonCase& c : cases)
            script << "        print(answer(" << c.python << "))\n";
        std::istringstream expected(zvtest::RunPython(script.str()));

        const int type = std::is_same_v<T, float> ? CT_FLOAT : CT_INT;
        std::vector<CInstCustom*> components;
        std::vector<CValueSource*> in0, in1;
        for (const SPythonCase& c : cases) {
            CInstCustom* component = Make<CInstCustom>(c.typeId);
            ASSERT_NE(component, nullptr);
            EXPECT_EQ(std::string(component->GetName()), c.name);
            components.push_back(component);
            in0.push_back(Feed(component, 0, type));
            in1.push_back(component->GetInputCount() > 1 ? Feed(component, 1, type) : nullptr);
        }
        for (T a : values) {
            for (T b : values) {
                for (size_t k = 0; k < N; ++k) {
                    SCOPED_TRACE(testing::Message() << cases[k].name << " a=" << a << " b=" << b);
                    Set(in0[k], a);
                    if (in1[k])
                        Set(in1[k], b);
                    long long want = 0;
                    ASSERT_TRUE(expected >> want);
                    EXPECT_EQ(components[k]->GetOutput(0)->R2L_GetInt(NewRequestId()), want);
                }
            }
        }
    }

    std::vector<std::string> requestLog;

private:
    static void Set(CValueSource* s, float v) { s->m_float = v; }
    static void Set(CValueSource* s, int v) { s->m_int = v; }
};

}  // namespace datatest
