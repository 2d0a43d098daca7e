// Database connections and read-only record sets over ODBC (the system's driver manager, its
// drivers and data sources). Texts cross as UTF-8 on the driver's side and Windows-1252 here.
// Every failure the driver reports throws CDBException with the driver's own text.
#pragma once

#include <vector>

#include "platform/Exceptions.h"
#include "platform/String.h"

class CDBException : public CException {
public:
    explicit CDBException(const CString& error) : CException(error.str()), m_strError(error) {}
    CString m_strError;  // the driver's text: "[state] message", one line per record
};

// One connection. Closed at construction; the destructor closes an open one.
class CDatabase {
public:
    CDatabase() = default;
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Connects with the connect string ("DRIVER=SQLite3;Database=/path/file.db") without
    // asking the user anything. The data source name, exclusive, read-only and cursor-library
    // flags of the framework's form are accepted for its callers; a non-empty name is used
    // as "DSN=name;" before the connect string. Throws CDBException when the driver refuses;
    // the object then stays closed. Opening an open connection closes it first.
    bool Open(const CString& dataSourceName, bool exclusive, bool readOnly, const CString& connect,
              bool useCursorLib);
    void Close();
    bool IsOpen() const { return m_connection != nullptr; }

private:
    friend class CRecordset;
    void* m_environment = nullptr;  // SQLHENV
    void* m_connection = nullptr;   // SQLHDBC, null while closed
};

// The rows of one statement, read forward only. Valid while its database stays open.
class CRecordset {
public:
    enum OpenType { dynaset = 0, snapshot = 1, forwardOnly = 2, dynamic = 3 };
    enum OpenOptions { none = 0, readOnly = 4 };

    explicit CRecordset(CDatabase* database) : m_database(database) {}
    ~CRecordset();
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    // Runs the SQL and moves to the first row (at the end when there is none). Throws
    // CDBException when the database is not open or the driver refuses the statement.
    bool Open(UINT openType, const CString& sql, DWORD options);
    void Close();
    bool IsOpen() const { return m_statement != nullptr; }
    bool IsEOF() const { return m_eof; }
    // The next row; at the end IsEOF answers true. Throws CDBException on a driver error.
    void MoveNext();
    // The current row's value of the named column (names compare case-insensitively), as
    // text; NULL reads empty. Throws CDBException for a name the result lacks, or with no
    // current row.
    void GetFieldValue(const CString& name, CString& value) const;

private:
    void Fetch();

    CDatabase* m_database;
    void* m_statement = nullptr;  // SQLHSTMT
    bool m_eof = true;
    std::vector<CString> m_names;
    std::vector<CString> m_values;
};
