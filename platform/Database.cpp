/*
 * Opens ODBC connections, runs SQL on them and hands the rows out as text. A connected CDatabase
 * holds an environment and a connection handle; CRecordset::Open allocates a statement on that
 * connection, runs the SQL, notes the column names and loads the first row through Fetch. MoveNext
 * calls Fetch again, and GetFieldValue reads only the copies Fetch stored, never the driver. The
 * database must therefore be open before a record set is opened on it.
 */
#include "platform/Database.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace {

// The driver's diagnostic records of a handle, "[state] message" each, one per line.
CString Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const char* fallback)
{
    std::string text;
    if (handle) {
        // ODBC numbers diagnostic records from 1; the first number without a record ends the loop.
        for (SQLSMALLINT record = 1;; ++record) {
            SQLCHAR state[8] = {0};
            SQLCHAR message[1024] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            const SQLRETURN rc =
                SQLGetDiagRec(type, handle, record, state, &native, message, SQLSMALLINT(sizeof message), &length);
            if (!SQL_SUCCEEDED(rc))
                break;
            if (!text.empty())
                text += "\n";
            text += "[" + std::string(reinterpret_cast<char*>(state)) + "] " +
                    std::string(reinterpret_cast<char*>(message));
        }
    }
    // Reached with a null handle as well as with a handle that has no records, so an exception
    // always gets some text.
    if (text.empty())
        text = fallback;
    return Utf8ToAnsi(text);
}

// Frees nothing: the handle stays with its owner, who closes it after the throw.
[[noreturn]] void Throw(SQLSMALLINT type, SQLHANDLE handle, const char* fallback)
{
    throw CDBException(Diagnostics(type, handle, fallback));
}

}  // namespace

CDatabase::~CDatabase()
{
    Close();
}

bool CDatabase::Open(const CString& dataSourceName, bool exclusive, bool readOnly, const CString& connect,
                     bool useCursorLib)
{
    (void)exclusive;
    (void)useCursorLib;
    Close();
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw CDBException("the ODBC driver manager cannot start");
    // The ODBC version has to be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        // The records belong to the handle, so their text is taken before the handle is freed.
        const CString error = Diagnostics(SQL_HANDLE_ENV, env, "no connection handle");
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw CDBException(error);
    }
    if (readOnly)
        SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    CString full = connect;
    if (!dataSourceName.IsEmpty())
        full = "DSN=" + dataSourceName + ";" + connect;
    // The string names the database's file: UTF-8 a path of the system's keeps goes as it is,
    // as DiskPath hands paths over.
    std::string utf8 = AnsiOrUtf8ToUtf8(full);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(utf8.data()), SQL_NTS, out,
                                          SQLSMALLINT(sizeof out), &outLength, SQL_DRIVER_NOPROMPT);
    // The members are still null here, so Close would not free these handles; they are freed by
    // hand, the connection before the environment it came from.
    if (!SQL_SUCCEEDED(rc)) {
        const CString error = Diagnostics(SQL_HANDLE_DBC, dbc, "the driver refused the connection");
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw CDBException(error);
    }
    // From here on Close owns both handles.
    m_environment = env;
    m_connection = dbc;
    return true;
}

void CDatabase::Close()
{
    // The driver manager wants this order: disconnect, free the connection, then free its
    // environment. Nulling each handle makes a second Close, or the destructor after it, do
    // nothing.
    if (m_connection) {
        SQLDisconnect(static_cast<SQLHDBC>(m_connection));
        SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(m_connection));
        m_connection = nullptr;
    }
    if (m_environment) {
        SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(m_environment));
        m_environment = nullptr;
    }
}

CRecordset::~CRecordset()
{
    Close();
}

bool CRecordset::Open(UINT openType, const CString& sql, DWORD options)
{
    (void)openType;
    (void)options;
    Close();
    if (!m_database || !m_database->IsOpen())
        throw CDBException("the database is not open");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLHDBC dbc = static_cast<SQLHDBC>(m_database->m_connection);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        Throw(SQL_HANDLE_DBC, dbc, "no statement handle");
    // Stored at once, so that Close frees the statement whichever later step fails.
    m_statement = stmt;
    // Forward only and read-only, whatever the caller asked: nothing here writes or scrolls.
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    std::string utf8 = AnsiToUtf8(sql);
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(utf8.data()), SQL_NTS);
    // SQL_NO_DATA is no failure: an UPDATE or DELETE that touches no row answers it.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        const CString error = Diagnostics(SQL_HANDLE_STMT, stmt, "the statement failed");
        Close();
        throw CDBException(error);
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    m_names.clear();
    // ODBC counts columns from 1 and m_names from 0: column 1 is m_names[0].
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
        SQLCHAR name[512] = {0};
        SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt, c, name, SQLSMALLINT(sizeof name), &length, &type, &size, &digits, &nullable);
        m_names.push_back(Utf8ToAnsi(reinterpret_cast<char*>(name)));
    }
    // A statement without a result set has no columns; it starts at the end, and no fetch is tried
    // on it.
    m_eof = columns == 0;
    if (!m_eof) {
        // If the first row cannot be read, the record set is left closed, not open without a row.
        try {
            Fetch();
        } catch (...) {
            Close();
            throw;
        }
    }
    return true;
}

void CRecordset::Close()
{
    if (m_statement) {
        SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_statement));
        m_statement = nullptr;
    }
    m_eof = true;
    m_names.clear();
    m_values.clear();
}

void CRecordset::MoveNext()
{
    // At the end, or when closed, this does nothing, so an extra call is harmless.
    if (!m_statement || m_eof)
        return;
    Fetch();
}

// The next row, every column read at once as text (a driver may let each column be read only
// once and in order; the components read fields in any order and repeatedly).
void CRecordset::Fetch()
{
    SQLHSTMT stmt = static_cast<SQLHSTMT>(m_statement);
    // Cleared before the fetch, so no value of the previous row survives the end or an error.
    m_values.clear();
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) {
        m_eof = true;
        return;
    }
    if (!SQL_SUCCEEDED(rc))
        Throw(SQL_HANDLE_STMT, stmt, "the next row cannot be read");
    for (size_t c = 0; c < m_names.size(); ++c) {
        std::string value;
        char chunk[4096];
        // Each SQLGetData call continues the same column where the last one stopped, until the
        // value is complete. A NULL leaves the text empty.
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN got =
                SQLGetData(stmt, SQLUSMALLINT(c + 1), SQL_C_CHAR, chunk, SQLLEN(sizeof chunk), &indicator);
            if (got == SQL_NO_DATA || indicator == SQL_NULL_DATA)
                break;
            if (!SQL_SUCCEEDED(got))
                Throw(SQL_HANDLE_STMT, stmt, "a field cannot be read");
            // The buffer holds 4095 bytes and a closing zero. A value of 5000 bytes comes first as
            // 4095 with indicator 5000, then as 905 with indicator 905, which ends the loop below.
            // SQL_NO_TOTAL means that the driver cannot tell how much is left.
            if (got == SQL_SUCCESS_WITH_INFO &&
                (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof chunk))) {
                value.append(chunk, sizeof chunk - 1);  // truncated: the rest follows
                continue;
            }
            value.append(chunk, size_t(indicator));
            break;
        }
        // Converted only when whole, since a chunk may end in the middle of a UTF-8 character.
        m_values.push_back(Utf8ToAnsi(value));
    }
}

void CRecordset::GetFieldValue(const CString& name, CString& value) const
{
    if (!m_statement || m_eof)
        throw CDBException("no current record");
    for (size_t c = 0; c < m_names.size(); ++c) {
        // The first of several columns with the same name wins. The size check matters after a
        // Fetch that threw partway through a row, when there are fewer values than names.
        if (m_names[c].CompareNoCase(name) == 0 && c < m_values.size()) {
            value = m_values[c];
            return;
        }
    }
    throw CDBException("no field named \"" + name + "\" in the record set");
}
