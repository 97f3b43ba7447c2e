#pragma once
// The tables the dynamic linker reads while it links the program and its
// libraries: every library's symbols, their hash, versions and strings, and
// its relocations. The libraries this program stands on are linked at load,
// every symbol at once, so the linker reads these tables whole at the start
// (several megabytes) and, once the start is over, only looks a symbol up
// again when a library is loaded or a symbol asked for by name. Their pages
// are the files' own, unchanged: unmapped (memory::releaseLinkingTables),
// they stay in the system's file cache, which may reuse them, and a later
// look-up maps them again from there.

#include <link.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::memory::linking {

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool operator==(const Range&) const = default;
};

// The whole pages of `tables` (addresses in this process) that lie in a
// read-only segment of the object loaded at `base` with these program
// headers, and in none of the parts others than the linker read: its first
// page (its headers, which the unwinder reads at every exception), dynamic
// section, notes, thread-local data or unwinding tables. Pages of writable
// or executable segments, which may hold the process's own changes, never.
std::vector<Range> pagesToRelease(std::uintptr_t base, std::span<const ElfW(Phdr)> segments, std::vector<Range> tables,
                                  std::uintptr_t pageSize);

// Unmaps the whole pages of `range` that hold their file's own bytes, or are
// not mapped: a page of which the process has a private copy (one it wrote
// to) is kept, and nothing is unmapped where the pages' state cannot be read.
// Returns the bytes unmapped.
std::size_t releaseUnchangedPages(Range range, std::uintptr_t pageSize);

}  // namespace platform::memory::linking
