// CGrowingConnectors: the growing list of connectors of a routing component (the Multiplexer's
// outputs, the Selector's and Bus Create's inputs) and the pool of those taken off its end.
//
// The list always ends in exactly one unlinked spare, typed Template: linking the spare grows
// the list by a new spare below it, and removing links takes the surplus unlinked connectors
// off the end again. A connector taken off the end is never deleted while its component lives:
// it goes into the pool, lowest index first, because undo and redo re-attach links to the very
// connector objects they were detached from; a re-attached link makes its pooled connector, and
// every one pooled before it, come back in their old order.
//
// Connector k of the list sits at grid offset (column, 2k + 3) from the component. Grid offsets
// and the connector indices of link records are one byte each, so the list never grows past
// kMaxCount connectors: the last one then sits at row 255 and has index 126.
//
// The list itself is the component's own connector array (CInstCustom owns what it holds); the
// pool is owned here. GUI thread only, like every link edit.
#pragma once

#include <utility>
#include <vector>

#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "symbols/ConnType.h"

template <class TConn>
class CGrowingConnectors {
public:
    // Connectors one list may hold (the spare included).
    static constexpr int kMaxCount = 127;

    // list: the owner's connector array; column: the connectors' grid column from the owner;
    // minCount: the connectors the list never falls below (the spare included).
    CGrowingConnectors(CInstCustom* owner, CArrayT<TConn*>& list, int column, int minCount)
        : m_pOwner(owner), m_list(list), m_column(column), m_minCount(minCount)
    {
    }
    // Deletes the pooled connectors with their links (the listed ones are the owner's).
    ~CGrowingConnectors()
    {
        for (TConn* c : m_pool)
            delete c;
    }
    CGrowingConnectors(const CGrowingConnectors&) = delete;
    CGrowingConnectors& operator=(const CGrowingConnectors&) = delete;

    int Count() const { return m_list.GetSize(); }
    TConn* Last() const { return Count() > 0 ? m_list[Count() - 1] : nullptr; }
    bool IsFull() const { return Count() >= kMaxCount; }
    static int RowOf(int k) { return 2 * k + 3; }

    int PoolSize() const { return int(m_pool.size()); }
    TConn* Pooled(int p) const { return p >= 0 && p < PoolSize() ? m_pool[size_t(p)] : nullptr; }

    // A new connector at the end, of the type, with the next index; null (nothing made) when
    // the list is full.
    TConn* Append(int type)
    {
        if (IsFull())
            return nullptr;
        const int k = Count();
        using Offset = decltype(std::declval<TConn&>().GetOffsetX());
        auto* c = new TConn(m_pOwner, Offset(m_column), Offset(RowOf(k)));
        c->SetType(type);
        c->SetIndex(BYTE(k));
        m_list.Add(c);
        return c;
    }

    // After a link change: brings back the pooled connectors that links were re-attached to
    // (with every one pooled before them), each of the given type, and makes sure a spare
    // follows the last linked connector: the first pooled one when there is one, else a new
    // one (also when restoring emptied the pool). The spare comes typed Template. Nothing
    // grows past kMaxCount.
    void Grow(int type)
    {
        int linked = -1;
        for (int p = 0; p < PoolSize(); ++p) {
            if (m_pool[size_t(p)]->GetLinkCount() > 0)
                linked = p;
        }
        for (int p = 0; p <= linked && !IsFull(); ++p)
            Restore(type);
        if (!Last() || Last()->GetLinkCount() == 0 || IsFull())
            return;
        Last()->SetType(type);
        if (!m_pool.empty())
            Restore(CT_TEMPLATE);
        else
            Append(CT_TEMPLATE);
    }

    // Takes the surplus unlinked connectors off the end into the front of the pool, so that the
    // pool holds them lowest index first; then the last one is the spare, typed Template.
    void Trim()
    {
        while (Count() > m_minCount && Last()->GetLinkCount() == 0 && m_list[Count() - 2]->GetLinkCount() == 0) {
            TConn* c = Last();
            m_list.RemoveAt(Count() - 1);
            m_pool.insert(m_pool.begin(), c);
        }
        TypeSpare();
    }

    // The last connector, when unlinked, is the spare and shows Template. A full list whose last
    // connector is linked has no spare: that one keeps its type, as its link needs it.
    void TypeSpare()
    {
        if (Last() && Last()->GetLinkCount() == 0)
            Last()->SetType(CT_TEMPLATE);
    }

private:
    // Moves the first pooled connector to the end of the list with the next index.
    void Restore(int type)
    {
        TConn* c = m_pool.front();
        m_pool.erase(m_pool.begin());
        c->SetType(type);
        c->SetIndex(BYTE(Count()));
        m_list.Add(c);
    }

    CInstCustom* m_pOwner;
    CArrayT<TConn*>& m_list;     // the owner's array; the owner owns what it holds
    std::vector<TConn*> m_pool;  // owned; taken off the end, lowest index first
    int m_column;
    int m_minCount;
};
