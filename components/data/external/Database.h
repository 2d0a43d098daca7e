// The database components: a connection, a query that hands its record set down the schematic,
// a loop over the records, and a field of the current record as text.
//
//   "DataBase"     351  String (connect string), Trigger "Open" -> DataBase, Boolean (open)
//   "Query"        352  DataBase, String "SQL", Trigger "Open" -> RecordSet, Trigger "Done"
//   "Get Fields"   353  RecordSet, String "Name" -> RecordSet, String (the field's value)
//   "Message Box"  354  RecordSet -> RecordSet, once per record (the record-set loop)
//
// A DataBase link is pulled: the reader asks its first link for the connection. A RecordSet
// link is pushed: the Query sends its record set down its output and everything downstream
// reads and moves it inside that one call; nobody keeps the pointer.
//
// Failures: the driver's error text is shown as "Database error: " and the text. A failing
// Open leaves the component closed; a failing query, field read or step (bad SQL, an unknown
// field, a lost connection) ends that query's chain: the record set is closed, Done fires and
// the program goes on. A DataBase or Query deleted while its box runs (by what the run
// dispatched) sends nothing afterwards.
#pragma once

#include "components/shared/LifeToken.h"
#include "model/InstCustom.h"
#include "platform/Database.h"

class CInstDataBase : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Input 1: (re)opens the connection with the connect string of input 0 (an open one is
    // closed first); output 1 fires when the open state may have changed.
    void L2R_TriggerId(int callId, short i) override;
    bool R2L_GetBoolean(int callId, short i) override;
    // The connection while it is open; null while closed (a Query then does nothing).
    CDatabase* R2L_GetDataBase(int callId, short i) override;
    // Fires output 1, so that readers of the open state learn it.
    void Evaluate() override;

private:
    CDatabase m_database;
    bool m_open = false;
    CLifeToken m_life;  // asked after the error box
};

class CInstQuery : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Input 2: runs the SQL on the linked connection, read-only and forward only, sends the
    // record set down output 0, closes it and fires Done.
    void L2R_TriggerId(int callId, short i) override;

private:
    CLifeToken m_life;  // asked after the error box and the chain below, which may run boxes
};

class CInstGetFields : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Input 0, once per call id: reads the named field of the current record, fires output 1
    // and passes the record set on with the incoming id.
    void L2R_RecordSet(int callId, CRecordset* recordSet, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;

private:
    CString m_value;
};

class CInstRecordSetLoop : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Input 0, once per call id: sends the record set on once per record, from the current
    // one to the end, each with a new id.
    void L2R_RecordSet(int callId, CRecordset* recordSet, short i) override;
};
