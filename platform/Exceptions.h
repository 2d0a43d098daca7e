// Exceptions that signal bad archives, file errors, memory exhaustion and index errors.
// Loaders catch CArchiveException to refuse a damaged document with a clean state.
#pragma once

#include <stdexcept>
#include <string>

class CException : public std::runtime_error {
public:
    explicit CException(const std::string& what) : std::runtime_error(what) {}
};

class CArchiveException : public CException {
public:
    enum Cause {
        none = 0,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
        badCount,  // a count read from a file exceeds what the bytes left can hold
    };
    CArchiveException(Cause cause, const std::string& what)
        : CException(what), m_cause(cause) {}
    Cause m_cause;
};

class CFileException : public CException {
public:
    CFileException(int osError, const std::string& fileName, const std::string& what)
        : CException(what), m_osError(osError), m_fileName(fileName) {}
    int m_osError;
    std::string m_fileName;
};

class CMemoryException : public CException {
public:
    CMemoryException() : CException("out of memory") {}
};

// An index outside a container's range: a defined error instead of undefined behaviour.
class CIndexException : public CException {
public:
    CIndexException(long long index, long long size)
        : CException("index " + std::to_string(index) + " out of range 0.." + std::to_string(size)),
          m_index(index), m_size(size) {}
    long long m_index;
    long long m_size;
};
