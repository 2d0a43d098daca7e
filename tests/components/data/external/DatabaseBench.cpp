// The time of one Query of 10000 rows through the record-set loop into a Get Fields, on a
// SQLite file made by Python's sqlite3 and read through unixODBC: every row fetched, its field
// read as text and the String output fired.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "components/data/external/Database.h"
#include "components/data/values/InstEditBase.h"
#include "model/factory/TypeIds.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "tests/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// Measures how long a database query takes to push its rows through a chain of linked components.
// QueryChain writes a table with Python, wires the components together and opens the database, all
// before timing starts. The benchmark then triggers the query repeatedly and finally checks that
// the last row arrived.
constexpr int kRows = 10000;

struct QueryChain {
    CSynth engine;
    CInstModule module{&engine, nullptr, nullptr, 10, 10};
    std::vector<CInstCustom*> components;
    std::string file;

    // Keeps every component in creation order, which the destructor relies on.
    CInstCustom* Make(int typeId)
    {
        components.push_back(module.CreateInst(&engine, &module, typeId, 0, 0));
        return components.back();
    }
    CInstCustom* Text(const std::string& text)
    {
        auto* s = static_cast<CInstEditBase*>(Make(TypeId::String));
        CStringArray texts;
        texts.Add(text.c_str());
        s->SetTextFromArray(&texts);
        return s;
    }
    void Link(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        CLink* link = new CLink(&module);
        link->SetStartConnector(a->GetOutput(k));
        link->SetEndConnector(b->GetInput(m));
    }

    QueryChain()
    {
        char folder[] = "/tmp/zv-db-bench-XXXXXX";
        file = std::string(mkdtemp(folder)) + "/rows.db";
        // Ids run from 0 to kRows - 1 and names from "row 0" to "row 9999". The script sits in
        // double quotes for the shell, so its Python strings use single quotes.
        const std::string make = "python3 -c \"import sqlite3; c=sqlite3.connect('" + file +
                                 "'); c.execute('create table t(id integer, name text)'); c.executemany('insert "
                                 "into t values(?,?)', ((k, 'row %d' % k) for k in range(" +
                                 std::to_string(kRows) + "))); c.commit()\"";
        // On failure db stays null, which the benchmark tests before using the chain.
        if (std::system(make.c_str()) != 0)
            return;
        db = Make(TypeId::DataBase);
        Link(Text("DRIVER=SQLite3;Database=" + file), 0, db, 0);
        query = Make(TypeId::Query);
        Link(db, 0, query, 0);
        Link(Text("SELECT name FROM t ORDER BY id"), 0, query, 1);
        CInstCustom* loop = Make(TypeId::RecordSetLoop);
        Link(query, 0, loop, 0);
        get = Make(TypeId::GetFields);
        Link(loop, 0, get, 0);
        Link(Text("name"), 0, get, 1);
        db->L2R_TriggerId(module.NewCallId(), 1);
    }
    ~QueryChain()
    {
        // Deletes the newest first, so the query goes before the database it is linked to. The
        // module and engine outlive them all, as members are destroyed after this body.
        for (auto k = components.rbegin(); k != components.rend(); ++k)
            delete *k;
        unlink(file.c_str());
    }
    CInstCustom* db = nullptr;
    CInstCustom* query = nullptr;
    CInstCustom* get = nullptr;
};

void BM_QueryLoopGetFields10000Rows(benchmark::State& state)
{
    QueryChain chain;
    if (!chain.db || !chain.db->R2L_GetBoolean(0, 1)) {
        state.SkipWithError("the database does not open");
        return;
    }
    // Each pass needs a new call id, because the record-set loop runs once per id and would skip a
    // repeated one.
    for (auto _ : state)
        chain.query->L2R_TriggerId(chain.module.NewCallId(), 2);
    if (chain.get->R2L_GetString(0, 1, nullptr) != CString(("row " + std::to_string(kRows - 1)).c_str()))
        state.SkipWithError("the loop did not reach the last row");
    state.counters["rows"] = kRows;
    // The rate is rows times iterations over time, then inverted into seconds per row: 50
    // iterations in one second give 500000 rows per second, shown as 2 microseconds.
    state.counters["time per row"] = benchmark::Counter(
        double(kRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueryLoopGetFields10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
