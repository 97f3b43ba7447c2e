#include "platform/foundation/ScratchAllocator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/foundation/Memory.h"

using platform::ScratchAllocator;

// A list that grows past the size mapped on its own keeps what it held at
// every step, small ones included, and the large blocks start on a huge-page
// boundary.
TEST(ScratchAllocatorTest, ListsKeepTheirContentAcrossTheLargeBlockSize) {
    std::vector<std::uint64_t, ScratchAllocator<std::uint64_t>> list;
    constexpr std::size_t kLarge = platform::scratch::kLargeBlock / sizeof(std::uint64_t);
    for (const std::size_t size : {std::size_t{10}, kLarge - 1, kLarge + 1, 2 * kLarge + 12345}) {
        const std::size_t before = list.size();
        list.resize(size);
        std::iota(list.begin() + static_cast<std::ptrdiff_t>(before), list.end(), before);
        for (std::size_t i = 0; i < list.size(); i += 4099) ASSERT_EQ(list[i], i) << "at " << size;
        ASSERT_EQ(list.back(), size - 1);
        if (list.capacity() * sizeof(std::uint64_t) >= platform::scratch::kLargeBlock) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.data()) % platform::scratch::kHugePage, 0u);
        }
    }
    list.clear();
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), 0u);
}

// Pieces of every size and alignment, far more of them than the first blocks
// hold (so that later blocks come on huge pages): none overlaps another, each
// is aligned as asked, and each keeps what was written into it.
TEST(ScratchAllocatorTest, AnArenaKeepsEveryPieceItHandedOut) {
    platform::ScratchArena arena;
    struct Piece {
        std::uint8_t* at;
        std::size_t size;
    };
    std::vector<Piece> pieces;
    std::size_t total = 0;
    for (std::size_t i = 0; total < 3 * platform::scratch::kLargeBlock; ++i) {
        const std::size_t size = i % 7 == 0 ? 70000 : 1 + (i * 37) % 300;
        const std::size_t alignment = std::size_t{1} << (i % 4);
        auto* at = static_cast<std::uint8_t*>(arena.allocate(size, alignment));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignment, 0u);
        std::fill(at, at + size, static_cast<std::uint8_t>(i));
        pieces.push_back({at, size});
        total += size;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        const auto expected = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(std::all_of(piece.at, piece.at + piece.size, [&](std::uint8_t b) { return b == expected; }))
            << "piece " << i;
    }
}

// A list between the C library's own threshold and the large block size
// takes the pages the last such list let go of (what decoding a large
// archive relies on), and they go back to the system with the rest of the
// freed memory.
TEST(ScratchAllocatorTest, AMiddleSizedListReusesTheLastOnesPagesUntilFreedMemoryIsReturned) {
    platform::memory::returnFreedMemory();
    using List = std::vector<std::uint32_t, ScratchAllocator<std::uint32_t>>;
    const std::size_t count = platform::scratch::kLargeBlock / sizeof(std::uint32_t) / 2;
    const std::uint32_t* firstPages = nullptr;
    auto mapped = [](const void* at) {
        unsigned char resident = 0;
        return ::mincore(const_cast<void*>(at), 4096, &resident) == 0;
    };
    {
        List first(count, 7);
        firstPages = first.data();
    }
    EXPECT_TRUE(mapped(firstPages)) << "the freed list's pages were not kept";
    List second(count + count / 2, 0);  // larger, still below a large block
    EXPECT_EQ(second.data(), firstPages) << "the pages of the list before were not taken again";
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](std::uint32_t v) { return v == 0; }));
    const auto* secondPages = second.data();
    second = List();

    EXPECT_TRUE(mapped(secondPages));
    platform::memory::returnFreedMemory();
    EXPECT_FALSE(mapped(secondPages)) << "the kept pages are still mapped after freed memory was returned";
}
