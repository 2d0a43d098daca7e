// Arrays with the semantics the design's code relies on: Add returns the new index,
// InsertAt past the end grows the array with default (null) elements, SetAtGrow grows,
// RemoveAt shifts down. Pointer arrays never own their elements.
// An index outside the array throws CIndexException: a defined error, never a wild access.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

template <class T>
class CArrayT {
public:
    CArrayT() = default;

    int GetSize() const { return int(m_v.size()); }
    int GetCount() const { return int(m_v.size()); }
    int GetUpperBound() const { return int(m_v.size()) - 1; }
    bool IsEmpty() const { return m_v.empty(); }

    // growBy is accepted for the callers' sake; growth is the vector's.
    void SetSize(int newSize, int growBy = -1)
    {
        (void)growBy;
        if (newSize < 0)
            throw CIndexException(newSize, GetSize());
        m_v.resize(size_t(newSize), T());
    }
    void RemoveAll() { m_v.clear(); }
    void FreeExtra() { m_v.shrink_to_fit(); }

    const T& GetAt(int i) const { Check(i); return m_v[size_t(i)]; }
    T& ElementAt(int i) { Check(i); return m_v[size_t(i)]; }
    void SetAt(int i, const T& v) { Check(i); m_v[size_t(i)] = v; }
    const T& operator[](int i) const { return GetAt(i); }
    T& operator[](int i) { return ElementAt(i); }

    T* GetData() { return m_v.empty() ? nullptr : m_v.data(); }
    const T* GetData() const { return m_v.empty() ? nullptr : m_v.data(); }

    void SetAtGrow(int i, const T& v)
    {
        if (i < 0)
            throw CIndexException(i, GetSize());
        if (size_t(i) >= m_v.size())
            m_v.resize(size_t(i) + 1, T());
        m_v[size_t(i)] = v;
    }

    int Add(const T& v)
    {
        m_v.push_back(v);
        return int(m_v.size()) - 1;
    }

    int Append(const CArrayT& other)
    {
        int first = GetSize();
        m_v.insert(m_v.end(), other.m_v.begin(), other.m_v.end());
        return first;
    }

    void Copy(const CArrayT& other) { m_v = other.m_v; }

    // Inserting at or past the end grows the array first (the gap holds default elements).
    void InsertAt(int i, const T& v, int count = 1)
    {
        if (i < 0 || count < 0)
            throw CIndexException(i, GetSize());
        if (size_t(i) >= m_v.size()) {
            m_v.resize(size_t(i), T());
            m_v.insert(m_v.end(), size_t(count), v);
        } else {
            m_v.insert(m_v.begin() + i, size_t(count), v);
        }
    }

    void InsertAt(int start, const CArrayT& other)
    {
        if (start < 0)
            throw CIndexException(start, GetSize());
        if (size_t(start) > m_v.size())
            m_v.resize(size_t(start), T());
        m_v.insert(m_v.begin() + start, other.m_v.begin(), other.m_v.end());
    }

    void RemoveAt(int i, int count = 1)
    {
        if (i < 0 || count < 0 || size_t(i) + size_t(count) > m_v.size())
            throw CIndexException(i, GetSize());
        m_v.erase(m_v.begin() + i, m_v.begin() + i + count);
    }

    // Index of the first element equal to v, or -1.
    int Find(const T& v) const
    {
        auto it = std::find(m_v.begin(), m_v.end(), v);
        return it == m_v.end() ? -1 : int(it - m_v.begin());
    }

    typename std::vector<T>::iterator begin() { return m_v.begin(); }
    typename std::vector<T>::iterator end() { return m_v.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_v.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_v.end(); }

    std::vector<T>& Vector() { return m_v; }
    const std::vector<T>& Vector() const { return m_v; }

private:
    void Check(int i) const
    {
        if (i < 0 || size_t(i) >= m_v.size())
            throw CIndexException(i, GetSize());
    }

    std::vector<T> m_v;
};

typedef CArrayT<void*> CPtrArray;
typedef CArrayT<CObject*> CObArray;
typedef CArrayT<CString> CStringArray;
typedef CArrayT<DWORD> CDWordArray;
typedef CArrayT<WORD> CWordArray;
typedef CArrayT<BYTE> CByteArray;
typedef CArrayT<UINT> CUIntArray;
