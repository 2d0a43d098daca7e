// DataBase -> Query -> record-set loop -> Get Fields on SQLite files made by Python's sqlite3,
// through unixODBC and the SQLite3 driver; Python's sqlite3 reads the same rows as the oracle.
#include <gtest/gtest.h>

#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "tests/components/data/external/ExternalTestSupport.h"

using namespace externaltest;

namespace {

class DatabaseTest : public ExternalFixture {
protected:
    // A database file with the table t(id, name) made by Python from the rows (None for NULL).
    std::string MakeDatabase(const std::string& rows)
    {
        const std::string file = dir + "/test.db";
        Shell(std::string(ZV_PYTHON) + " -c \"import sqlite3; c=sqlite3.connect('" + file +
            "'); c.execute('create table t(id integer, name text)'); c.executemany('insert into t "
            "values(?,?)', " + rows + "); c.commit()\"");
        return file;
    }

    // What Python's sqlite3 reads of the column, in Windows-1252, NULL empty.
    std::vector<std::string> PythonReads(const std::string& file, const std::string& sql)
    {
        const std::string out =
            Shell(std::string(ZV_PYTHON) + " -c \"import sqlite3,sys; [sys.stdout.buffer.write(('' if r[0] is None else str(r[0]))"
                ".encode('cp1252') + b'\\n') for r in sqlite3.connect('" + file + "').execute('" + sql + "')]\"");
        std::vector<std::string> values;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            values.push_back(line);
        return values;
    }

    // DataBase (connect string), Query (SQL), the loop and Get Fields (field name); the reader
    // notes the field at each firing of its String output.
    void Chain(const std::string& connect, const std::string& sql, const std::string& field)
    {
        db = Make<CInstDataBase>(TypeId::DataBase);
        connectText = Text(db, 0, connect);
        query = Make<CInstQuery>(TypeId::Query, 10, 3);
        Connect(db, 0, query, 0);
        sqlText = Text(query, 1, sql);
        loop = Make<CInstRecordSetLoop>(TypeId::RecordSetLoop, 20, 3);
        Connect(query, 0, loop, 0);
        get = Make<CInstGetFields>(TypeId::GetFields, 30, 3);
        Connect(loop, 0, get, 0);
        fieldText = Text(get, 1, field);
        reader = ReadStringAt(get, 1, get, 1);
        openState = Watch(db, 1);
        done = Watch(query, 1);
    }

    void Open()
    {
        if (!openTrigger)
            openTrigger = Feed(db, 1);
        Fire(openTrigger);
    }

    void RunQuery()
    {
        if (!queryTrigger)
            queryTrigger = Feed(query, 2);
        Fire(queryTrigger);
    }

    CRecorder* openTrigger = nullptr;
    CRecorder* queryTrigger = nullptr;
    CInstDataBase* db = nullptr;
    CInstQuery* query = nullptr;
    CInstRecordSetLoop* loop = nullptr;
    CInstGetFields* get = nullptr;
    CRecorder* connectText = nullptr;
    CRecorder* sqlText = nullptr;
    CRecorder* fieldText = nullptr;
    CRecorder* openState = nullptr;
    CRecorder* done = nullptr;
    CStringReader* reader = nullptr;
};

TEST_F(DatabaseTest, QueryLoopAndGetFieldsReadEveryRowInOrder)
{
    const std::string file = MakeDatabase("[(1,'alpha'),(2,None),(3,'caf\\u00e9')]");
    CMessageRecorder boxes;
    Chain("DRIVER=SQLite3;Database=" + file, "SELECT id, name FROM t ORDER BY id", "name");
    openState->m_ids.clear();
    Open();
    EXPECT_EQ(Fires(openState), 1);
    EXPECT_TRUE(db->R2L_GetBoolean(NewRequestId(), 1));
    EXPECT_FALSE(db->R2L_GetBoolean(NewRequestId(), 0));
    done->m_ids.clear();
    RunQuery();
    const std::vector<std::string> expected = PythonReads(file, "SELECT name FROM t ORDER BY id");
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[2], "caf\xE9");
    EXPECT_EQ(reader->values, expected);
    EXPECT_EQ(Fires(done), 1);
    EXPECT_EQ(boxes.Count(), 0);

    // Field names compare case-insensitively; a number reads as its text.
    reader->values.clear();
    fieldText->m_stringAnswer = "ID";
    RunQuery();
    EXPECT_EQ(reader->values, PythonReads(file, "SELECT id FROM t ORDER BY id"));

    // No rows: nothing is sent, Done still fires.
    reader->values.clear();
    sqlText->m_stringAnswer = "SELECT id, name FROM t WHERE id > 100";
    RunQuery();
    EXPECT_TRUE(reader->values.empty());
    EXPECT_EQ(Fires(done), 3);
}

TEST_F(DatabaseTest, TheLoopRunsOncePerCallId)
{
    const std::string file = MakeDatabase("[(1,'a'),(2,'b')]");
    Chain("DRIVER=SQLite3;Database=" + file, "SELECT name FROM t ORDER BY id", "name");
    Open();
    CDatabase* connection = db->R2L_GetDataBase(NewRequestId(), 0);
    ASSERT_NE(connection, nullptr);
    CRecordset records(connection);
    records.Open(CRecordset::forwardOnly, "SELECT name FROM t ORDER BY id", CRecordset::readOnly);
    const int id = NewRequestId();
    loop->L2R_RecordSet(id, &records, 0);
    EXPECT_EQ(reader->values, (std::vector<std::string>{"a", "b"}));
    records.Open(CRecordset::forwardOnly, "SELECT name FROM t ORDER BY id", CRecordset::readOnly);
    loop->L2R_RecordSet(id, &records, 0);
    EXPECT_EQ(reader->values.size(), 2u);
    loop->L2R_RecordSet(NewRequestId(), &records, 0);
    EXPECT_EQ(reader->values.size(), 4u);
}

// Every failure shows "Database error: " and the driver's text once, and the program goes on.
TEST_F(DatabaseTest, FailuresShowTheDriversTextAndEndOnlyThatChain)
{
    const std::string file = MakeDatabase("[(1,'a'),(2,'b')]");
    CMessageRecorder boxes;
    // A rejected connect string: one message, output 1 silent and false.
    Chain("DRIVER=NoSuchDriver;Database=" + file, "SELECT name FROM t", "name");
    openState->m_ids.clear();
    Open();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(std::string(boxes.Texts()[0]).rfind("Database error: ", 0), 0u) << boxes.Texts()[0];
    EXPECT_GT(boxes.Texts()[0].GetLength(), 20);
    EXPECT_EQ(Fires(openState), 0);
    EXPECT_FALSE(db->R2L_GetBoolean(NewRequestId(), 1));
    // A Query on a DataBase that is not open does nothing.
    done->m_ids.clear();
    RunQuery();
    EXPECT_EQ(Fires(done), 0);
    EXPECT_TRUE(reader->values.empty());

    // Open, then a second Open: closed first, open again.
    connectText->m_stringAnswer = CString(("DRIVER=SQLite3;Database=" + file).c_str());
    Open();
    Open();
    EXPECT_TRUE(db->R2L_GetBoolean(NewRequestId(), 1));
    EXPECT_EQ(Fires(openState), 2);
    boxes.Clear();

    struct Case {
        const char* sql;
        const char* field;
        size_t valuesBefore;  // fields read before the failure
    } cases[] = {
        {"SELEKT name FROM t", "name", 0},
        {"SELECT name FROM no_such_table", "name", 0},
        {"SELECT name FROM t ORDER BY id", "no_such_field", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        boxes.Clear();
        reader->values.clear();
        done->m_ids.clear();
        sqlText->m_stringAnswer = c.sql;
        fieldText->m_stringAnswer = c.field;
        EXPECT_NO_THROW(RunQuery());
        EXPECT_EQ(reader->values.size(), c.valuesBefore);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(std::string(boxes.Texts()[0]).rfind("Database error: ", 0), 0u);
        EXPECT_EQ(Fires(done), 1);
    }

    // A second Open that fails: the component is closed and output 1 tells so.
    boxes.Clear();
    const int fired = Fires(openState);
    connectText->m_stringAnswer = "DRIVER=NoSuchDriver";
    Open();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(Fires(openState), fired + 1);
    EXPECT_FALSE(db->R2L_GetBoolean(NewRequestId(), 1));
    EXPECT_EQ(db->R2L_GetDataBase(NewRequestId(), 0), nullptr);
}

}  // namespace
