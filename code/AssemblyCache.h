// Shared assemblies: one assembly of a code text serves every unit made from the same text.
//
// Most code-generating components write the same text in every instance of their class (a
// "Low Pass Filter" with coefficient inputs always writes the same statements), and a module
// holds many of them. Assembling is most of what making such a component costs, so a text is
// assembled once: the first unit asked for it is assembled and kept as the text's master, and
// every unit asked for afterwards is a copy of the master (CCodeUnit::Copy: the same bytes,
// variables, capacities and table requests a second assembly would give), which its owner
// then lays out and patches as its own. The master lives as long as some unit made from it
// does: each owner releases its entry when it deletes its unit, and the last release frees it.
//
// What an assembly depends on besides the text is part of the key: the forms the text may use
// (code/Assembler.h), the spare bytes of each stage, and the address of every wave table the
// text names (the code holds them). A text that names a table without an address yet is
// assembled on its own and not kept, so the assembler's request for the table is made as it
// would be without the cache.
//
// Threads: the GUI thread compiles (engine lock held during rebuilds); the entries are guarded
// by a lock of their own all the same, held across an assembly.
#pragma once

#include <memory>

#include "code/AsmEncoding.h"
#include "platform/String.h"

class CCodeUnit;
class CInstCustom;

class CSharedAssembly;

// A unit for owner made from text: a copy of the text's shared assembly, made first when the
// text has none. *entry is set to the entry the unit came from, or to null for a unit
// assembled on its own; the caller releases a non-null entry (ReleaseSharedAssembly) when it
// deletes the unit, once.
std::unique_ptr<CCodeUnit> UnitFromSharedAssembly(const CString& text, CInstCustom* owner, int spareBytes,
                                                  zvasm::EAsmForms forms, CSharedAssembly** entry);

// One user of the entry is done with it; the last frees the master. Null does nothing.
void ReleaseSharedAssembly(CSharedAssembly* entry);

// The texts that have a master now, and how many assemblies the cache has made in the
// process (tests and benchmarks read them).
int SharedAssemblyCount();
long long SharedAssembliesMade();
