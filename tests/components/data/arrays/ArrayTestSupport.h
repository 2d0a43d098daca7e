// The array and memory-buffer components made by the factory and fed through real links from
// a source whose answers the test sets, with a sink that logs the triggers of every output.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "components/shared/Mem.h"
#include "tests/components/data/EditableDataTestSupport.h"

namespace datatest {

// Peak resident memory of the process so far, in KiB.
inline long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A record loaded from an unchecked count would raise the peak by its allocation: a rise far
// below this shows that a damaged count allocated nothing large.
constexpr long kLargeAllocationKiB = 64 * 1024;

// Outputs of the value source (CArrayValueSource), one per value type it answers.
enum : int {
    kSrcFloat = 0,
    kSrcInt,
    kSrcString,
    kSrcFloatArray,
    kSrcIntArray,
    kSrcStringArray,
    kSrcMem,
    kSrcMemArray,
    kSrcTrigger,
    kSrcOutputs
};

// Answers what the test sets on each output, null for an unset array or buffer, and counts
// the requests it gets.
class CArrayValueSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    float R2L_GetFloat(int, short) override { ++requests; return floatValue; }
    int R2L_GetInt(int, short) override { ++requests; return intValue; }
    CString R2L_GetString(int, short, CInstCustom*) override { ++requests; return text; }
    std::vector<float>* R2L_GetFloatArray(int, short) override { ++requests; return floats; }
    std::vector<int>* R2L_GetIntArray(int, short) override { ++requests; return ints; }
    std::vector<CString>* R2L_GetStringArray(int, short) override { ++requests; return strings; }
    CMem* R2L_GetMem(int, short) override { ++requests; return mem; }
    CMemArray* R2L_GetMemArray(int, short) override { ++requests; return mems; }
    bool TriggerOnLink(short) override { return false; }

    float floatValue = 0.0f;
    int intValue = 0;
    CString text;
    std::vector<float>* floats = nullptr;
    std::vector<int>* ints = nullptr;
    std::vector<CString>* strings = nullptr;
    CMem* mem = nullptr;
    CMemArray* mems = nullptr;
    int requests = 0;
};

class ArrayFixture : public DataFixture {
protected:
    ArrayFixture()
        : sourceSymbol(MakeSymbol(964, {},
                                  {{CT_FLOAT, 6, 1},
                                   {CT_INT, 6, 3},
                                   {CT_STRING, 6, 5},
                                   {CT_FLOATARRAY, 6, 7},
                                   {CT_INTARRAY, 6, 9},
                                   {CT_STRINGARRAY, 6, 11},
                                   {CT_MEM, 6, 13},
                                   {CT_MEMARRAY, 6, 15},
                                   {CT_TRIGGER, 6, 17}})),
          sinkSymbol(MakeSymbol(965,
                                {{CT_TRIGGER, 0, 1},
                                 {CT_TRIGGER, 0, 3},
                                 {CT_TRIGGER, 0, 5},
                                 {CT_TRIGGER, 0, 7},
                                 {CT_TRIGGER, 0, 9},
                                 {CT_TRIGGER, 0, 11}},
                                {}))
    {
    }

    CArrayValueSource* ValueSource()
    {
        auto* s = new CArrayValueSource(&engine, module, sourceSymbol.get(), 0, 0);
        Schematic().AddComponent(s);
        return s;
    }

    // A source's output linked into input k of c.
    CArrayValueSource* Feed(CInstCustom* c, int k, int output)
    {
        CArrayValueSource* s = ValueSource();
        Connect(s, output, c, k);
        return s;
    }

    // A recorder logging the triggers of every output of c: output k reaches its input k, so
    // its log reads "trigger k" per trigger, with the call ids in m_ids.
    CRecorder* SinkAll(CInstCustom* c)
    {
        auto* sink = new CRecorder(&engine, module, sinkSymbol.get(), 0, 0);
        Schematic().AddComponent(sink);
        for (int k = 0; k < c->GetOutputCount(); ++k)
            Connect(c, k, sink, k);
        return sink;
    }

    static void ClearLog(CRecorder* sink)
    {
        sink->m_log.clear();
        sink->m_ids.clear();
    }

    // The outputs whose triggers the sink saw, in order ("0 1 2"), and their call ids; the
    // other notifications it logs (type and relink waves) are left out.
    static std::string Outputs(const CRecorder* sink)
    {
        std::string seen;
        for (const std::string& entry : sink->m_log) {
            if (entry.rfind("trigger ", 0) == 0)
                seen += (seen.empty() ? "" : " ") + entry.substr(8);
        }
        return seen;
    }
    static std::vector<int> TriggerIds(const CRecorder* sink)
    {
        std::vector<int> ids;
        for (size_t k = 0; k < sink->m_log.size(); ++k) {
            if (sink->m_log[k].rfind("trigger ", 0) == 0)
                ids.push_back(sink->m_ids[k]);
        }
        return ids;
    }

    // Whether the ids are all different from each other and from the trigger's id.
    static bool FreshIds(const std::vector<int>& ids, int triggerId)
    {
        for (size_t a = 0; a < ids.size(); ++a) {
            if (ids[a] == triggerId)
                return false;
            for (size_t b = a + 1; b < ids.size(); ++b) {
                if (ids[a] == ids[b])
                    return false;
            }
        }
        return true;
    }

    std::unique_ptr<CSymbol> sourceSymbol;
    std::unique_ptr<CSymbol> sinkSymbol;
};

}  // namespace datatest
