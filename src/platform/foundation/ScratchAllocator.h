#pragma once
// An allocator for the large working lists of the archive writers, which live
// for one save. The C library hands out a block above 32 MB as fresh pages
// of its own, every time, and gives them back when the block is freed: each
// save of a large archive then takes a page fault for every 4 KB of its
// lists, a cost that sets in only above that size and made saving a hundred
// thousand entries take far more than ten times as long as ten thousand. A
// block that large is mapped here on 2 MB boundaries and marked for huge
// pages, which the system then backs 2 MB at a time; smaller ones go to the
// ordinary allocator, which reuses them from save to save.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace platform {

namespace scratch {

inline constexpr std::size_t kLargeBlock = std::size_t{32} << 20;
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
        if (bytes < scratch::kLargeBlock) return std::allocator<T>{}.allocate(n);
        return static_cast<T*>(scratch::mapLarge(bytes));
    }

    void deallocate(T* block, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < scratch::kLargeBlock) std::allocator<T>{}.deallocate(block, n);
        else scratch::unmapLarge(block, bytes);
    }

    friend bool operator==(const ScratchAllocator&, const ScratchAllocator&) { return true; }
};

}  // namespace platform
