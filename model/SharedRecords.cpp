/*
 * Both arrays release their old block before requesting a new one, so a failed allocation leaves
 * them empty; the splitter consumes its own copy of the text.
 */
#include "model/SharedRecords.h"

#include <cstdlib>

bool CHeapCellArray::Alloc(int count)
{
    Free();
    if (count < 0)
        return false;
    // calloc refuses, instead of throwing, a block that cannot be had.
    m_pCells = static_cast<float*>(std::calloc(size_t(count) + (count == 0 ? 1 : 0), 8));
    // A count of 0 still requested one cell, so null here can only mean failure.
    if (!m_pCells)
        return false;
    m_count = count;
    return true;
}

void CHeapCellArray::Free()
{
    std::free(m_pCells);
    m_pCells = nullptr;
    m_count = 0;
}

bool CValueArray::AllocZeroed(int count)
{
    Free();
    const size_t n = size_t(count < 1 ? 1 : count);
    m_pCells = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (!m_pCells)
        return false;
    // Stores the raised count: AllocZeroed(0) ends with m_nCount 1.
    m_nCount = int(n);
    return true;
}

bool CValueArray::Alloc(int count)
{
    Free();
    if (count < 1)
        return false;
    m_pCells = static_cast<float*>(std::malloc(size_t(count) * sizeof(float)));
    if (!m_pCells)
        return false;
    m_nCount = count;
    return true;
}

void CValueArray::Free()
{
    std::free(m_pCells);
    m_pCells = nullptr;
    m_nCount = 0;
}

void SplitCommaList(CString text, CStringArray& items, char separator)
{
    // Must run before the plain line-break replacement, or "a,\r\nb" would become "a,,b" and gain
    // an empty item.
    text.Replace(",\r\n", ",");
    text.Replace("\r\n", ",");
    while (!text.IsEmpty()) {
        text.Trim();
        int p = text.Find(separator);
        if (p < 0) {
            items.Add(text);
            return;
        }
        items.Add(text.Left(p));
        // For "a," nothing remains, so the loop ends without a trailing empty item.
        text = text.Mid(p + 1);
    }
}
