#include "platform/foundation/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/LinkingTables.h"
#include "platform/foundation/ScratchAllocator.h"

// The code only the start and the quitting run lies between these two, in
// a build whose functions are laid out as cmake/hot-code.order lists them;
// in another they lie side by side, with nothing between them.
extern "C" [[gnu::noinline, gnu::used]] int frelt_code_of_the_start_begins() {
    asm volatile("");
    return 1;
}
extern "C" [[gnu::noinline, gnu::used]] int frelt_code_of_the_start_ends() {
    asm volatile("");
    return 2;
}

namespace platform::memory {

namespace {
// Blocks from this size on get pages of their own, given back when freed;
// free space at a heap's top beyond it (and beyond kTopPad) is given back
// at once.
constexpr int kMemoryThreshold = 256 * 1024;
// Free space a heap keeps at its top, pages and all, when it gives back
// the rest: a showing of the main window allocates some hundreds of
// kilobytes anew (its rows, text layouts, glyphs), which then land on pages
// the process holds instead of each page being asked of the system again
// after every hiding (a first touch of a page costs many times a later one).
constexpr int kTopPad = 512 * 1024;
// Heaps of all threads together, the main thread's among them. Each heap
// keeps what was freed in it for its own threads, so every further one
// holds memory apart that the others cannot use: left to itself the
// allocator gives most of a dozen threads one each (up to eight per
// processor), and after a showing a megabyte more stayed resident. With
// two, the worker decoding the entries at the start waited for the heap
// the main thread used meanwhile (that start took a sixth longer).
constexpr int kHeaps = 4;

// Set once the thresholds are ours: only then are they known to put back.
std::atomic<bool> configured{false};
// Large pieces of work under way that keep what they free.
std::atomic<int> keepingFreedMemory{0};

std::size_t releaseCodeOfTheStart() {
    const auto begin = reinterpret_cast<std::uintptr_t>(&frelt_code_of_the_start_begins);
    const auto end = reinterpret_cast<std::uintptr_t>(&frelt_code_of_the_start_ends);
    if (end <= begin) return 0;
    return linking::releaseUnchangedPages({begin, end}, static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)));
}

std::mutex idleCodeMutex;
std::vector<std::string> idleCode;

void releaseIdleCodeInBackground() {
    {
        std::lock_guard lock(idleCodeMutex);
        if (idleCode.empty()) return;
    }
    static std::atomic<bool> pending{false};
    if (pending.exchange(true)) return;
    dispatch::Queue::global()->async([] {
        pending = false;
        std::vector<std::string> names;
        {
            std::lock_guard lock(idleCodeMutex);
            names = idleCode;
        }
        const std::vector<std::string_view> libraries(names.begin(), names.end());
        releaseCodeOf(libraries);
        releaseCodeOfTheStart();
    });
}
}  // namespace

void configureAllocator() {
#if defined(__GLIBC__)
    // Setting either also stops the allocator from moving them itself.
    ::mallopt(M_MMAP_THRESHOLD, kMemoryThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kMemoryThreshold);
    ::mallopt(M_TOP_PAD, kTopPad);
    ::mallopt(M_ARENA_MAX, kHeaps);
    configured = true;
#endif
}

void takePages(void* start, std::size_t size) {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + size) / page * page;
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)size;
#endif
}

HeapAhead::HeapAhead(std::size_t bytes) {
#if defined(__GLIBC__)
    // Freed at the heap's top, the pieces below would be given back at once.
    if (configured && keepingFreedMemory++ == 0) ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    keeping_ = configured;
    // Below the size from which a block gets pages of its own, whether the
    // allocator was configured (kMemoryThreshold) or not (its default,
    // 128 KB), so that each piece comes from the thread's heap.
    constexpr std::size_t kPiece = 120 * 1024;
    std::vector<void*> pieces;
    pieces.reserve(bytes / kPiece + 1);
    for (std::size_t taken = 0; taken < bytes; taken += kPiece) {
        void* piece = std::malloc(kPiece);
        if (!piece) break;
        takePages(piece, kPiece);
        pieces.push_back(piece);
    }
    // Freed together, they make one free stretch for the work to allocate in.
    for (void* piece : pieces) std::free(piece);
#else
    (void)bytes;
#endif
}

HeapAhead::~HeapAhead() {
#if defined(__GLIBC__)
    if (keeping_ && --keepingFreedMemory == 0) ::mallopt(M_TRIM_THRESHOLD, kMemoryThreshold);
#endif
}

void returnFreedMemory() {
    scratch::letGoOfKeptBlock();
#if defined(__GLIBC__)
    // Also the free pages between blocks in use, in every arena, not only
    // the top of the main heap; that keeps its pad.
    ::malloc_trim(kTopPad);
#endif
    releaseIdleCodeInBackground();
}

void releaseCodeWhenIdle(std::vector<std::string> libraries) {
    {
        std::lock_guard lock(idleCodeMutex);
        idleCode = std::move(libraries);
    }
    releaseIdleCodeInBackground();
}

void returnFreedMemoryInBackground() {
    static std::atomic<bool> pending{false};
    if (pending.exchange(true)) return;
    dispatch::Queue::global()->async([] {
        // Cleared first: what is freed while it runs is for the next call.
        pending = false;
        returnFreedMemory();
    });
}

}  // namespace platform::memory
