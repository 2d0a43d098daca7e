// Small records that components of several subsystems share: voice and note records of the
// MIDI components, the transition list of a state, the point-array value, the base of named
// string records and of front-panel shapes, and the comma-list splitter.
//
// None of them has behaviour beyond what is written here. Threads: each record is used by
// the thread of its owner; none has a lock.
#pragma once

#include <vector>

#include "platform/Archive.h"
#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

// What the voice-event protocol (L2R_VoiceOn) carries; receivers ask for the kind they know.
class CVoiceEvent : public CObject {};

// A voice event of "MidiToVoices": the note and the velocity scaled to 0..1.
class CControllerValue : public CVoiceEvent {
public:
    // velocity: MIDI velocity 0..127, stored times 1/127.
    CControllerValue(int note, int velocity) : m_note(short(note)), m_velocity(float(velocity) * 0.007874016f) {}

    short m_note;
    float m_velocity;
};

// A held note of "MidiToVoices".
class CControllerId : public CObject {
public:
    explicit CControllerId(int note) : m_note(short(note)) {}

    short m_note;
};

// A note-off that MIDI to Poly holds back while the sustain pedal is down.
class CSmallRecord : public CObject {
public:
    CSmallRecord(int note, int velocity, int channel)
        : m_status(128), m_note(short(note)), m_velocity(short(velocity)), m_channel(short(channel))
    {
    }

    short m_status;    // always 0x80, note off
    short m_note;
    short m_velocity;
    short m_channel;   // 1 to 16
};

// One state of the "State Machine": its number and its transitions in definition order.
class COwnedItemList : public CObject {
public:
    // One transition: on rule (event) number m_rule go to state m_target.
    struct CItem {
        int m_rule;
        int m_target;
    };

    explicit COwnedItemList(int number = 0) : m_number(number) {}

    void Add(int rule, int target) { m_items.push_back(CItem{rule, target}); }
    int GetCount() const { return int(m_items.size()); }
    // Valid until the next Add.
    const CItem* GetAt(int k) const { return k >= 0 && k < GetCount() ? &m_items[size_t(k)] : nullptr; }

    int m_number;

private:
    std::vector<CItem> m_items;
};

// The PointArray value: count cells of 8 bytes, each one point (x, y) as two floats; zeroed
// when allocated, owned by the component that answers it.
class CHeapCellArray {
public:
    CHeapCellArray() = default;
    ~CHeapCellArray() { Free(); }
    CHeapCellArray(const CHeapCellArray&) = delete;
    CHeapCellArray& operator=(const CHeapCellArray&) = delete;

    // Frees the previous block, then allocates count zeroed cells. A negative count or a
    // block that cannot be had leaves the array empty and answers false.
    bool Alloc(int count);
    // Releases the block; the array is empty afterwards.
    void Free();

    int GetCount() const { return m_count; }
    // Point k as x at [2k] and y at [2k + 1]; null while empty.
    float* GetCells() const { return m_pCells; }

private:
    float* m_pCells = nullptr;  // count x 8 bytes
    int m_count = 0;
};

// The Graph value: count 32-bit float values, owned by the component that answers it. Sources
// make it with AllocZeroed, so a graph from them holds at least one value; a source may remake
// it whenever it recomputes, so a reader never keeps the pointer across a trigger.
class CValueArray {
public:
    CValueArray() = default;
    ~CValueArray() { Free(); }
    CValueArray(const CValueArray&) = delete;
    CValueArray& operator=(const CValueArray&) = delete;

    // Frees the previous cells, then makes max(count, 1) zeroed cells. Answers false, leaving
    // the array empty, when they cannot be had.
    bool AllocZeroed(int count);
    // Frees the previous cells, then makes count cells (not cleared); a count below 1 or cells
    // that cannot be had leave the array empty and answer false.
    bool Alloc(int count);
    void Free();

    float* m_pCells = nullptr;
    int m_nCount = 0;
};

// Base of the named string record: answers "String" and ignores a new name.
class CNamedRecordBase : public CObject {
public:
    virtual void Serialize(CArchive& ar) { (void)ar; }
    virtual CString GetName() const { return "String"; }
    virtual void SetName(const CString& name) { (void)name; }
};

// Base of the front-panel shapes (the handles of the custom editors): colour, position,
// limits of dragging and size modes. A shape replaces the hit test with its own.
class CDrawPrimitive : public CObject {
public:
    CDrawPrimitive() = default;

    // px, py in pixels, view width and height in grid squares.
    virtual bool HitTest(float px, float py, float viewWidth, float viewHeight)
    {
        (void)px, (void)py, (void)viewWidth, (void)viewHeight;
        return false;
    }
    // While set, min x is refreshed from *live before each move; range x as given.
    virtual void SetLiveMinX(float* live, float range)
    {
        m_pLiveMinX = live;
        m_rangeX = range;
    }
    virtual void SetRangeX(float min, float range)
    {
        m_minX = min;
        m_rangeX = range;
    }
    virtual void SetRangeY(float min, float range)
    {
        m_minY = min;
        m_rangeY = range;
    }
    virtual void SetColour(DWORD argb) { m_colour = argb; }
    // x, y in pixels at zoom pixels per grid square; stored in grid squares. A zoom of 0
    // leaves the position as it is.
    void SetPositionFromPixels(float x, float y, float zoom)
    {
        if (zoom == 0.0f)
            return;
        m_x = x / zoom;
        m_y = y / zoom;
    }

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_minX = 0.0f;
    float m_rangeX = 1.0f;
    float m_minY = 0.0f;
    float m_rangeY = 1.0f;
    float* m_pLiveMinX = nullptr;
    float* m_pLiveMinY = nullptr;
    DWORD m_colour = 0x80FFFFFF;   // ARGB
    BYTE m_bRelativeWidth = 1;     // the width is a fraction of the view's width
    BYTE m_bRelativeHeight = 1;    // the height is a fraction of the view's height
};

// Cuts a list text into items: every ",\r\n" and then every "\r\n" counts as ","; then,
// while text is left, it is trimmed at both ends and the part before the first separator is
// appended (keeping blanks just before the separator), the rest going on after it; the last
// part is appended whole. So "a, b,\r\nc" gives a, b and c; "" gives nothing; "a,," gives a
// and one empty item; blanks alone give one empty item.
void SplitCommaList(CString text, CStringArray& items, char separator = ',');
