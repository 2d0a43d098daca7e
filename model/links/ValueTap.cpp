#include "model/links/ValueTap.h"

#include <algorithm>

#include "platform/Arena.h"

CValueTap::~CValueTap()
{
    for (CValueTapCell* cell : TakeAllCells())
        delete cell;
}

bool CValueTap::AddCell(CValueTapCell* cell)
{
    {
        CListGuard guard(m_lock);
        // A lane started again, or initialised through two inputs in one build, keeps one
        // cell: a repeated cell would be stored once more by every trigger, without bound.
        auto same = [cell](const CValueTapCell* c) {
            return c->m_pCell == cell->m_pCell && c->m_pProcess == cell->m_pProcess;
        };
        if (std::find_if(m_cells.begin(), m_cells.end(), same) == m_cells.end()) {
            m_cells.push_back(cell);
            return true;
        }
    }
    delete cell;
    return false;
}

void CValueTap::DeleteCellsOf(const CSoundProcess* process)
{
    // Compacted in place, under the list lock for one pass.
    CListGuard guard(m_lock);
    size_t kept = 0;
    for (CValueTapCell* cell : m_cells) {
        if (cell->m_pProcess == process)
            delete cell;
        else
            m_cells[kept++] = cell;
    }
    m_cells.resize(kept);
}

std::vector<CValueTapCell*> CValueTap::TakeAllCells()
{
    std::vector<CValueTapCell*> taken;
    CListGuard guard(m_lock);
    taken.swap(m_cells);
    return taken;
}

int CValueTap::GetCellCount() const
{
    CListGuard guard(m_lock);
    return int(m_cells.size());
}

std::vector<CValueTapCell*> CValueTap::GetCells() const
{
    CListGuard guard(m_lock);
    return m_cells;
}

void CValueTap::StoreAll(float value)
{
    CListGuard guard(m_lock);
    for (CValueTapCell* cell : m_cells)
        __atomic_store(cell->m_pCell, &value, __ATOMIC_RELAXED);
}

CString CValueTap::Dump() const
{
    // Addresses and values are read under the lock (a cell may go at any moment); the text
    // is made afterwards.
    std::vector<std::pair<DWORD, float>> cells;
    {
        CListGuard guard(m_lock);
        cells.reserve(m_cells.size());
        for (const CValueTapCell* cell : m_cells) {
            float value = 0.0f;
            __atomic_load(cell->m_pCell, &value, __ATOMIC_RELAXED);
            cells.emplace_back(Addr32(cell->m_pCell), value);
        }
    }
    CString text = FormatString("**** Output ****\r\nn=%d\r\n", int(cells.size()));
    for (const auto& cell : cells)
        text += FormatString("*(%d)=%f\r\n", int(cell.first), double(cell.second));
    return text;
}
