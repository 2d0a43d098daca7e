// Zip archives in memory (zlib with minizip), as module streams keep their document stream:
// one deflated entry. minizip reaches the archive only through callbacks on memory, so no file
// is ever touched.
#pragma once

#include <vector>

#include "platform/File.h"
#include "platform/Types.h"

// Unzips entry 0 of the zip archive in data (its name is not compared) into out, chunk by chunk
// of a million bytes. The declared size only bounds the reading (nothing is allocated from it),
// and an entry of 2 GiB or more is not read. A chunk that fails to unzip ends the unzipping and
// is dropped, so out keeps the chunks before it; the last chunk is taken only when the entry
// ends there with the right checksum. A damaged archive thus leaves out empty or cut after its
// last good chunk.
void UnzipFirstEntry(const BYTE* data, size_t size, CMemFile* out);

// Zips data as the one deflated entry of that name, dated 1 January 1980 (equal data, equal
// bytes), into *zipped; false when the archive does not fit in capacity bytes. The archive is
// always completed and measured afterwards: minizip leaks its entry header when a write fails
// while it opens an entry.
bool ZipOneEntry(const char* entryName, const BYTE* data, size_t size, size_t capacity, std::vector<BYTE>* zipped);
