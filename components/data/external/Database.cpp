#include "components/data/external/Database.h"

#include <memory>

#include "components/shared/PinAccess.h"
#include "platform/MessageBox.h"

namespace {

void ShowDatabaseError(const CDBException& e)
{
    ShowMessageBox("Database error: " + e.m_strError, MB_OK);
}

}  // namespace

// ----- DataBase -----

void CInstDataBase::L2R_TriggerId(int callId, short i)
{
    (void)callId;
    if (i != 1)
        return;
    const CString connect = InputText(this, 0, NewCallId());
    // A second Open starts from a closed connection: reopening an open handle is not allowed.
    const bool wasOpen = m_open;
    m_database.Close();
    m_open = false;
    try {
        m_database.Open(CString(), false, false, connect, true);
        m_open = true;
    } catch (const CDBException& e) {
        const CLifeToken::CWatch alive = m_life.Watch();
        ShowDatabaseError(e);
        if (!alive || !wasOpen)
            return;  // deleted during the box, or closed before and after: nothing to tell
    }
    SendFromOutput(this, 1, NewCallId());
}

bool CInstDataBase::R2L_GetBoolean(int callId, short i)
{
    (void)callId;
    return i == 1 && m_open;
}

CDatabase* CInstDataBase::R2L_GetDataBase(int callId, short i)
{
    (void)callId;
    (void)i;
    return m_open ? &m_database : nullptr;
}

void CInstDataBase::Evaluate()
{
    SendFromOutput(this, 1, NewCallId());
}

// ----- Query -----

void CInstQuery::L2R_TriggerId(int callId, short i)
{
    (void)callId;
    if (i != 2)
        return;
    CConnIn* in = GetInput(0);
    CDatabase* database = in ? in->R2L_GetDataBase(NewCallId()) : nullptr;
    const CString sql = InputText(this, 1, NewCallId());
    if (!database || !database->IsOpen())
        return;
    const CLifeToken::CWatch alive = m_life.Watch();
    {
        CRecordset records(database);
        try {
            records.Open(CRecordset::forwardOnly, sql, CRecordset::readOnly);
            if (CConnOut* out = GetOutput(0))
                out->L2R_RecordSet(NewCallId(), &records);
        } catch (const CDBException& e) {
            // Bad SQL, an unknown field or a lost connection anywhere down the chain: the
            // chain ends here, the record set is closed, and the program goes on.
            records.Close();
            ShowDatabaseError(e);
        }
        records.Close();
    }
    if (!alive)
        return;
    SendFromOutput(this, 1, NewCallId());
}

// ----- Get Fields -----

void CInstGetFields::L2R_RecordSet(int callId, CRecordset* recordSet, short i)
{
    if (i != 0 || !recordSet || callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    const CString name = InputText(this, 1, NewCallId());
    CString value;
    recordSet->GetFieldValue(name, value);
    m_value = value;
    SendFromOutput(this, 1, NewCallId());
    if (CConnOut* out = GetOutput(0))
        out->L2R_RecordSet(callId, recordSet);
}

CString CInstGetFields::R2L_GetString(int callId, short i, CInstCustom* context)
{
    (void)callId;
    (void)i;
    (void)context;
    return m_value;
}

// ----- the record-set loop -----

void CInstRecordSetLoop::L2R_RecordSet(int callId, CRecordset* recordSet, short i)
{
    if (i != 0 || !recordSet || callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    while (!recordSet->IsEOF()) {
        if (CConnOut* out = GetOutput(0))
            out->L2R_RecordSet(NewCallId(), recordSet);
        recordSet->MoveNext();
    }
}
