/*
 * Drops resident pages of the loaded ELF objects whose bytes can be read again from their files.
 * Section headers on disk give the address ranges of an object's linking tables, pagesToRelease
 * narrows them to whole pages nothing else needs, and releaseUnchangedPages asks the kernel for
 * each page's state before giving it up. releaseLinkingTables lists the objects, works out their
 * pages without the linker's lock, then takes the lock again to release them. releaseCodeOf does
 * all its work under that lock and reads no files, since the program headers in memory tell it
 * enough.
 */
#include "platform/foundation/LinkingTables.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Memory.h"
#include "platform/foundation/ReadFile.h"

namespace platform::memory {

using linking::Range;

namespace {

// The section must be mapped at run time (SHF_ALLOC), or its address means nothing in this
// process, and must be neither writable nor executable.
bool isLinkingTable(const ElfW(Shdr) & section, std::string_view name) {
    if (!(section.sh_flags & SHF_ALLOC) || (section.sh_flags & (SHF_WRITE | SHF_EXECINSTR))) return false;
    switch (section.sh_type) {
        case SHT_DYNSYM:
        case SHT_GNU_HASH:
        case SHT_HASH:
        case SHT_GNU_versym:
        case SHT_GNU_verdef:
        case SHT_GNU_verneed:
        case SHT_RELA:
        case SHT_REL:
        case SHT_RELR:
            return true;
        case SHT_STRTAB:
            // All string tables share one type, so only the name tells the linker's apart. With an
            // unreadable name this table is passed over, while the other kinds still count.
            return name == ".dynstr";
        default:
            return false;
    }
}

// The linking tables of one loaded object, from the section headers of its
// file, as addresses in this process; none when the file cannot be read or
// is not the one mapped (its program headers differ from those in memory).
std::vector<Range> linkingTablesOf(const dl_phdr_info& object) {
    const bool program = !object.dlpi_name || !*object.dlpi_name;
    // The program's own file even when it was replaced on disk since.
    const char* path = program ? "/proc/self/exe" : object.dlpi_name;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<Range> tables;
    ElfW(Ehdr) header;
    constexpr unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    // The order matters: the header holds nothing until readAt succeeds. The equal segment count
    // bounds the comparison with dlpi_phdr below, the entry sizes let both tables be read as plain
    // arrays, and the last test keeps the index of the name section in range.
    if (readAt(fd, 0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ownClass && header.e_shentsize == sizeof(ElfW(Shdr)) &&
        header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phnum == object.dlpi_phnum && header.e_shnum > 0 &&
        header.e_shstrndx < header.e_shnum) {
        std::vector<ElfW(Phdr)> segments(header.e_phnum);
        std::vector<ElfW(Shdr)> sections(header.e_shnum);
        const std::size_t segmentBytes = segments.size() * sizeof(ElfW(Phdr));
        // The sections are read only once the file's program headers match those in memory byte
        // for byte; with another layout, its section addresses would point at unrelated parts of
        // the mapped object.
        bool read = readAt(fd, header.e_phoff, segments.data(), segmentBytes) &&
                    std::memcmp(segments.data(), object.dlpi_phdr, segmentBytes) == 0 &&
                    readAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(ElfW(Shdr)));
        std::string names;
        if (read) {
            const auto& strings = sections[header.e_shstrndx];
            names.resize(strings.sh_size);
            read = strings.sh_size < (std::size_t{1} << 20) &&
                   readAt(fd, strings.sh_offset, names.data(), names.size());
        }
        if (read)
            for (const auto& section : sections) {
                // An offset past the names gives an empty name. One inside them runs to the next
                // zero byte, at the latest the terminator that std::string keeps after its
                // contents.
                const std::string_view name = section.sh_name < names.size()
                                                  ? std::string_view(names.c_str() + section.sh_name)
                                                  : std::string_view();
                // The file holds link-time addresses, and dlpi_addr is the distance the object was
                // moved: moved by 0x7f0000000000, a section at 0x3c0 begins at 0x7f00000003c0.
                const std::uintptr_t begin = object.dlpi_addr + section.sh_addr;
                if (section.sh_size > 0 && isLinkingTable(section, name))
                    tables.push_back({begin, begin + section.sh_size});
            }
    }
    ::close(fd);
    return tables;
}

// Takes `cut` out of each range, leaving none, one or two pieces: 0x1000-0x5000 without
// 0x2000-0x3000 becomes 0x1000-0x2000 and 0x3000-0x5000. Ends are exclusive, so ranges that merely
// touch do not overlap.
std::vector<Range> without(const std::vector<Range>& ranges, const Range& cut) {
    std::vector<Range> left;
    for (const auto& range : ranges) {
        if (cut.end <= range.begin || cut.begin >= range.end) {
            left.push_back(range);
            continue;
        }
        if (cut.begin > range.begin) left.push_back({range.begin, cut.begin});
        if (cut.end < range.end) left.push_back({cut.end, range.end});
    }
    return left;
}

}  // namespace

// Joins neighbouring tables, clips them to the read-only segments, cuts out the kept parts and
// only then rounds to pages. `page` must be a power of two, as the rounding masks its low bits.
std::vector<Range> linking::pagesToRelease(std::uintptr_t base, std::span<const ElfW(Phdr)> segments,
                                          std::vector<Range> tables, std::uintptr_t page) {
    std::vector<Range> readOnly, kept;
    for (const auto& segment : segments) {
        const std::uintptr_t begin = base + segment.p_vaddr;
        const Range range{begin, begin + segment.p_memsz};
        switch (segment.p_type) {
            case PT_LOAD:
                // The ELF header lies at file offset 0, so the segment mapping that offset has it
                // in its first page.
                if (segment.p_offset == 0) kept.push_back({begin, begin + page});
                // Only p_filesz bytes come from the file; whatever memory follows them could not
                // be read back from it.
                if (!(segment.p_flags & (PF_W | PF_X))) readOnly.push_back({begin, begin + segment.p_filesz});
                break;
            case PT_PHDR:
            case PT_DYNAMIC:
            case PT_NOTE:
            case PT_INTERP:
            case PT_TLS:
            case PT_GNU_EH_FRAME:
            case PT_GNU_RELRO:
                kept.push_back(range);
                break;
            default:
                break;
        }
    }
    std::sort(tables.begin(), tables.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    // Joining saves the pages two tables share. With 4 KB pages, 0x300-0x1f00 and 0x1f20-0x3000
    // taken apart yield only 0x2000-0x3000, since neither fills the page at 0x1000; joined they
    // yield 0x1000-0x3000.
    std::vector<Range> merged;
    for (const auto& table : tables) {
        // Tables follow one another, apart only by their alignment.
        if (!merged.empty() && table.begin <= merged.back().end + 64)
            merged.back().end = std::max(merged.back().end, table.end);
        else
            merged.push_back(table);
    }
    std::vector<Range> pages;
    for (const auto& table : merged)
        for (const auto& segment : readOnly) {
            const Range inside{std::max(table.begin, segment.begin), std::min(table.end, segment.end)};
            if (inside.end <= inside.begin) continue;
            std::vector<Range> pieces{inside};
            // Each kept part is cut from what the earlier ones left. As rounding comes afterwards,
            // a page that shares even one byte with a kept part drops out whole.
            for (const auto& keep : kept) pieces = without(pieces, keep);
            for (const auto& piece : pieces) {
                // Rounds inward, the start up and the end down: 0x1234-0x4100 becomes
                // 0x2000-0x4000. A piece that fills no page ends up with its end at or before its
                // start.
                const std::uintptr_t begin = (piece.begin + page - 1) & ~(page - 1);
                const std::uintptr_t end = piece.end & ~(page - 1);
                if (end > begin) pages.push_back({begin, end});
            }
        }
    return pages;
}

std::size_t linking::releaseUnchangedPages(Range range, std::uintptr_t page) {
    range = {(range.begin + page - 1) & ~(page - 1), range.end & ~(page - 1)};
    // Rounding can put the end before the start (0x1100-0x1f00 gives 0x2000-0x1000), and the
    // unsigned subtraction below would then wrap to a huge count.
    if (range.end <= range.begin) return 0;
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return 0;
    // One word per page: bit 63 present, 62 swapped, 61 the file's own page
    // (or shared memory). A private copy is present and not the file's, or
    // swapped out.
    const std::size_t count = (range.end - range.begin) / page;
    std::vector<std::uint64_t> states(count);
    const bool read =
        readAt(pagemap, range.begin / page * sizeof(std::uint64_t), states.data(), count * sizeof(std::uint64_t));
    ::close(pagemap);
    if (!read) return 0;
    std::size_t released = 0;
    // MADV_DONTNEED makes the next access read the file again, so a private copy inside the run
    // would lose its changes. Empty runs, as between two kept pages in a row, are skipped, and
    // only successful calls are counted.
    const auto release = [&](std::uintptr_t begin, std::uintptr_t end) {
        if (end > begin && ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0)
            released += end - begin;
    };
    // Pages are released in runs between the private ones, to save calls: of five 4 KB pages with
    // the third private, the first two go in one call and the last two in another, 16384 bytes in
    // all.
    std::uintptr_t runBegin = range.begin;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t state = states[i];
        const bool present = state >> 63 & 1, swapped = state >> 62 & 1, filePage = state >> 61 & 1;
        // A page neither present nor swapped stays in the run and is counted too, so the result
        // measures address space given up, not the drop in resident memory.
        if (swapped || (present && !filePage)) {
            const std::uintptr_t at = range.begin + i * page;
            release(runBegin, at);
            runBegin = at + page;
        }
    }
    // The loop releases a run only on meeting a private page, so the one reaching the end of the
    // range is still open here.
    release(runBegin, range.begin + count * page);
    return released;
}

namespace {

// Looks for either mark of relocations in read-only segments, the older DT_TEXTREL entry or the
// DF_TEXTREL flag. It reads the dynamic section in memory up to DT_NULL, so the object must stay
// mapped meanwhile; both callers ask from inside dl_iterate_phdr.
bool writesItsText(const dl_phdr_info& object) {
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const auto& segment = object.dlpi_phdr[i];
        if (segment.p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + segment.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
                return true;
    }
    return false;
}

// A copy of what the linker says of an object, owning its name and headers so that it outlives the
// lock and even the object's unloading. `pages` is filled in later.
struct LoadedObject {
    std::string name;
    std::uintptr_t address = 0;
    std::vector<ElfW(Phdr)> segments;
    std::vector<Range> pages;

    // The result points into this object's name and segments, and is valid only while they live
    // unchanged.
    dl_phdr_info info() const {
        dl_phdr_info info{};
        info.dlpi_addr = address;
        info.dlpi_name = name.c_str();
        info.dlpi_phdr = segments.data();
        info.dlpi_phnum = static_cast<ElfW(Half)>(segments.size());
        return info;
    }
};

}  // namespace

// Returns the bytes given up over all objects; an object whose file yielded no tables keeps an
// empty `pages` and adds nothing.
std::size_t releaseLinkingTables() {
    // The objects are listed under the linker's lock, and their files read
    // after it is let go: loading a library on another thread waits for it.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<LoadedObject> objects;
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* list) -> int {
            // A library whose relocations wrote into its read-only parts has
            // private copies of those pages there: it is left as it is.
            if (writesItsText(*object)) return 0;
            static_cast<std::vector<LoadedObject>*>(list)->push_back(
                {object->dlpi_name ? object->dlpi_name : "", object->dlpi_addr,
                 std::vector<ElfW(Phdr)>(object->dlpi_phdr, object->dlpi_phdr + object->dlpi_phnum), {}});
            // Any value but zero would end the listing at this object.
            return 0;
        },
        &objects);
    for (auto& object : objects) {
        const auto info = object.info();
        if (auto tables = linkingTablesOf(info); !tables.empty())
            object.pages = linking::pagesToRelease(object.address, object.segments, std::move(tables), page);
    }
    // Under the lock again, and only for the objects still loaded where they
    // were: one unloaded since may have left its addresses to other memory.
    struct Releasing {
        // dl_iterate_phdr takes a plain function, so the callback can capture nothing and gets its
        // input and running total through this struct.
        const std::vector<LoadedObject>* objects;
        std::uintptr_t page;
        std::size_t released = 0;
    } releasing{&objects, page};
    ::dl_iterate_phdr(
        [](dl_phdr_info* loaded, std::size_t, void* state) -> int {
            auto& releasing = *static_cast<Releasing*>(state);
            const std::string_view name = loaded->dlpi_name ? loaded->dlpi_name : "";
            for (const auto& object : *releasing.objects) {
                // The segment counts are compared before the bytes, so memcmp never reads past the
                // shorter list.
                if (object.address != loaded->dlpi_addr || object.name != name ||
                    object.segments.size() != loaded->dlpi_phnum ||
                    std::memcmp(object.segments.data(), loaded->dlpi_phdr,
                                object.segments.size() * sizeof(ElfW(Phdr))) != 0)
                    continue;
                for (const auto& range : object.pages)
                    releasing.released += linking::releaseUnchangedPages(range, releasing.page);
                break;
            }
            return 0;
        },
        &releasing);
    return releasing.released;
}

// Names are matched as prefixes of the file name without its folder, so "libfoo" also covers
// "libfoo.so.1". The program itself is listed with an empty name and is passed over.
std::size_t releaseCodeOf(std::span<const std::string_view> libraries) {
    struct Releasing {
        std::span<const std::string_view> libraries;
        std::uintptr_t page;
        std::size_t released = 0;
    } releasing{libraries, static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))};
    // Under the linker's lock: the library stays where it is meanwhile.
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* state) -> int {
            auto& releasing = *static_cast<Releasing*>(state);
            const std::string_view path = object->dlpi_name ? object->dlpi_name : "";
            // Without a slash, rfind returns npos, and adding one wraps to 0: the whole path is
            // the file name.
            const std::string_view file = path.substr(path.rfind('/') + 1);
            if (file.empty() || writesItsText(*object) ||
                std::none_of(releasing.libraries.begin(), releasing.libraries.end(),
                             [&](std::string_view library) { return file.starts_with(library); }))
                return 0;
            const std::span<const ElfW(Phdr)> segments(object->dlpi_phdr, object->dlpi_phnum);
            std::vector<Range> readOnly;
            for (const auto& segment : segments) {
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W)) continue;
                const std::uintptr_t begin = object->dlpi_addr + segment.p_vaddr;
                const Range range{begin, begin + segment.p_filesz};
                // Code goes at once and whole, as pagesToRelease would leave executable segments
                // out; the next call into it maps the pages again from the file.
                if (segment.p_flags & PF_X)
                    releasing.released += linking::releaseUnchangedPages(range, releasing.page);
                else
                    readOnly.push_back(range);
            }
            // Of its read-only data, what others than its own code read (its
            // headers, dynamic section, unwinding tables) stays.
            for (const auto& range :
                 linking::pagesToRelease(object->dlpi_addr, segments, std::move(readOnly), releasing.page))
                releasing.released += linking::releaseUnchangedPages(range, releasing.page);
            return 0;
        },
        &releasing);
    return releasing.released;
}

}  // namespace platform::memory
