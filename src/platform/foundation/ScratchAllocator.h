#pragma once
// Allocation for the large working lists of the archive writers, which live
// for one save. Fresh memory costs a page fault for every 4 KB the first
// time it is written, and a save of a large archive writes tens of megabytes
// of lists the C library hands out as fresh pages every time (a block above
// its threshold gets pages of its own, given back when freed; the heap's top
// is given back after a large free): those faults, not the work, made saving
// a hundred thousand entries take far more than ten times as long as ten
// thousand. A block from 2 MB on is mapped here on 2 MB boundaries and marked
// for huge pages, which the system then backs 2 MB at a time; one from the
// C library's threshold up gets a block that the next such list may take
// again (kMiddleBlock); smaller ones go to the ordinary allocator.
// ScratchArena does the same for the many small pieces of one save, which it
// hands out from a few growing blocks and frees all at once.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>

namespace platform {

namespace scratch {

inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

inline std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// `bytes` (at least kLargeBlock) on a 2 MB boundary, marked for huge pages.
inline void* mapLarge(std::size_t bytes) {
    const std::size_t size = mappedSize(bytes);
    // One huge page more than needed, so that an aligned start lies within;
    // what lies outside it is given back at once.
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin) ::munmap(mapped, aligned - begin);
    const std::uintptr_t end = begin + size + kHugePage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Only advice: without huge pages the block still works, page by page.
    (void)::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

inline void unmapLarge(void* block, std::size_t bytes) { ::munmap(block, mappedSize(bytes)); }

// From this size up to kLargeBlock a list gets pages of its own (as the C
// library would give it: see Memory.cpp), in a block of kLargeBlock
// bytes of which it touches what it needs. The last one freed is kept for
// the next such list, whose pages are then taken already: decoding a large
// archive checks it with one list and then decodes it with another of
// about the same size, and pages new to the process cost many times what
// pages it used before do. What is kept goes at returnFreedMemory.
inline constexpr std::size_t kMiddleBlock = std::size_t{256} << 10;
void* takeMiddle();
void giveBackMiddle(void* block);
// Lets go of the block kept for reuse, if any.
void letGoOfKeptBlock();

// Marks the whole huge pages inside a block that the C library allocated
// (not yet touched) for huge pages: for a result that must be an ordinary
// vector, such as the bytes of a finished archive.
inline void adviseHugePages(void* block, std::size_t bytes) {
    if (bytes < kLargeBlock) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (begin + bytes) & ~(kHugePage - 1);
    if (end > aligned) (void)::madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
}

// Makes `bytes` hold `size` zeroed bytes, a large size on huge pages: for a
// buffer that must be an ordinary vector, filled right after.
template <class Bytes>
void resizeOnHugePages(Bytes& bytes, std::size_t size) {
    bytes.reserve(size);
    adviseHugePages(bytes.data(), size);
    bytes.resize(size);
}

}  // namespace scratch

template <class T>
struct ScratchAllocator {
    using value_type = T;

    ScratchAllocator() = default;
    template <class U>
    ScratchAllocator(const ScratchAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < scratch::kMiddleBlock) return std::allocator<T>{}.allocate(n);
        if (bytes < scratch::kLargeBlock) return static_cast<T*>(scratch::takeMiddle());
        return static_cast<T*>(scratch::mapLarge(bytes));
    }

    void deallocate(T* block, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < scratch::kMiddleBlock) std::allocator<T>{}.deallocate(block, n);
        else if (bytes < scratch::kLargeBlock) scratch::giveBackMiddle(block);
        else scratch::unmapLarge(block, bytes);
    }

    friend bool operator==(const ScratchAllocator&, const ScratchAllocator&) { return true; }
};

namespace scratch {

// Where ScratchArena's blocks come from: large ones as ScratchAllocator
// makes them.
class BlockSource final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (bytes < kLargeBlock) return ::operator new(bytes, std::align_val_t(alignment));
        return mapLarge(bytes);
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        if (bytes < kLargeBlock) ::operator delete(block, std::align_val_t(alignment));
        else unmapLarge(block, bytes);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace scratch

// Memory for the small pieces of one piece of work, handed out in order
// from blocks that grow by half each time (the large ones on huge pages), given
// back all at once when the arena goes: nothing is freed piece by piece.
// Not thread-safe.
class ScratchArena final : public std::pmr::memory_resource {
public:
    ScratchArena() : blocks_(std::size_t{64} << 10, &source_) {}
    ScratchArena(const ScratchArena&) = delete;
    ScratchArena& operator=(const ScratchArena&) = delete;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override { return blocks_.allocate(bytes, alignment); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    scratch::BlockSource source_;
    std::pmr::monotonic_buffer_resource blocks_;
};

}  // namespace platform
