// The shared bitmap store: bitmaps that components show, held once per document and counted
// by their users, so that several Bitmap components showing the same picture hold one copy
// and the document stream stores it once.
//
// Each engine holds one store; g_bitmapStore serves components without an engine and is
// emptied by the application's exit before the drawing model goes. A Bitmap component keeps
// its entry by pointer and writes the entry's position (IndexOf) into its record; the store
// itself is written before the design (Save) and read back before it (Load), so the
// positions stay valid: an entry nobody used at save time is written as an empty slot.
//
// Threads: GUI thread only; no lock.
#pragma once

#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"

class CArchive;
namespace gdip {
class Bitmap;
}

// One entry: a bitmap with its size, the file it came from and its use count.
class CZVBitmap : public CObject {
public:
    // Loads the file (LoadBitmap); an entry without bitmap when the file is missing.
    explicit CZVBitmap(const CString& path);
    // Takes the bitmap over (null allowed: an entry without bitmap); empty file name.
    explicit CZVBitmap(gdip::Bitmap* bitmap);
    ~CZVBitmap() override;
    CZVBitmap(const CZVBitmap&) = delete;
    CZVBitmap& operator=(const CZVBitmap&) = delete;

    // Decodes the file named by m_fileName into a new 32bpp premultiplied bitmap. A missing
    // file changes nothing; a file that does not decode leaves the entry without bitmap
    // after the message "CZVBitmap::LoadBitmap> m_pBitmap=NULL".
    void LoadBitmap();
    // Both entries have a bitmap and their pixels, flattened onto white, are the same.
    bool IsEqual(const CZVBitmap* other) const;

    // Size in pixels, taken when the bitmap was set (0 without bitmap).
    int m_width = 0;
    int m_height = 0;
    // The path the entry was loaded from; empty for entries made from a bitmap.
    CString m_fileName;
    // The image, owned; may be null.
    gdip::Bitmap* m_pBitmap = nullptr;
    // Number of users; 0 when created. Never below 0.
    int m_useCount = 0;
};

class CBitmapStore {
public:
    CBitmapStore() = default;
    // Deletes every entry.
    ~CBitmapStore();
    CBitmapStore(const CBitmapStore&) = delete;
    CBitmapStore& operator=(const CBitmapStore&) = delete;

    // The entry callers must use from now on, with one more use: an equal entry already in
    // the store (the given one is then deleted), else the given one, appended. Null for null.
    CZVBitmap* AddShared(CZVBitmap* entry);
    // AddShared of an entry loaded from the file; null (and no entry) when the file is missing.
    CZVBitmap* AddFromFile(const CString& path);
    // The entry at that position (0 = first) with one more use; null outside the store.
    CZVBitmap* GetAt(int index);
    // The entry's position; -1 when it is not in the store (a record then holds no entry).
    int IndexOf(const CZVBitmap* entry) const;
    // The first entry, in store order, equal to the given one; null when none.
    CZVBitmap* FindEqual(const CZVBitmap* entry) const;
    // One use fewer (an entry not in the store is ignored); true when the entry has no user
    // left. The entry stays in the store until PurgeUnused.
    bool Release(CZVBitmap* entry);
    // Deletes every entry without users and closes the gaps.
    void PurgeUnused();
    // Deletes every entry.
    void FreeAll();

    // The store record: int32 slot count, then per slot an int32 byte count and that many
    // PNG bytes; 0 bytes for an entry without bitmap or without users.
    void Save(CArchive& ar) const;
    // Appends the slots of a store record as entries without users (an empty slot or an image
    // that does not decode gives an entry without bitmap, so later slots keep their
    // positions). A count or byte count the remaining bytes cannot hold throws
    // CArchiveException(badCount) and leaves the store as it was.
    void Load(CArchive& ar);

    int GetSize() const { return m_entries.GetSize(); }

private:
    // Owned, in insertion order; an entry's position is its index.
    CArrayT<CZVBitmap*> m_entries;
};

// Pixel equality of two bitmaps of the same size, each flattened onto opaque white (so pixels
// of zero alpha compare equal whatever their colour). Two null bitmaps are equal.
bool BitmapsEqual(gdip::Bitmap* a, gdip::Bitmap* b);

// The store of components that have no engine.
extern CBitmapStore g_bitmapStore;
