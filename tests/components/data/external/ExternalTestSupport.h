// The file, process, dialog and database components made by the factory, with a scratch
// folder on disk and readers that note a component's String each time a trigger reaches them.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/data/external/Database.h"
#include "components/data/external/Files.h"
#include "tests/components/data/FlowTestSupport.h"

namespace externaltest {

using namespace flowtest;

// Reads a String of the watched component each time a trigger reaches it.
class CStringReader : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int callId, short) override
    {
        values.push_back(std::string(watched->R2L_GetString(callId, short(pin), nullptr)));
    }
    CInstCustom* watched = nullptr;
    int pin = 0;
    std::vector<std::string> values;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The standard output of a shell command.
inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, got);
        pclose(p);
    }
    return out;
}

class ExternalFixture : public FlowFixture {
protected:
    ExternalFixture()
    {
        char pattern[] = "/tmp/zv-external-XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~ExternalFixture() override { Shell("rm -rf '" + dir + "'"); }

    // A reader of c's String pin at each trigger from output k of from.
    CStringReader* ReadStringAt(CInstCustom* from, int k, CInstCustom* c, int pin = 0)
    {
        auto* r = new CStringReader(&engine, module, anySymbol.get(), 0, 0);
        r->watched = c;
        r->pin = pin;
        Schematic().AddComponent(r);
        Connect(from, k, r, 0);
        return r;
    }

    // A probe answering the text into input m of c.
    CRecorder* Text(CInstCustom* c, int m, const std::string& text)
    {
        CRecorder* p = Feed(c, m, kStringPin);
        p->m_stringAnswer = text.c_str();
        return p;
    }

    std::string dir;
};

}  // namespace externaltest
