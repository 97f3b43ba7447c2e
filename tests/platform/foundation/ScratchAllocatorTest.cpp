#include "platform/foundation/ScratchAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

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
        if (list.capacity() * sizeof(std::uint64_t) >= platform::scratch::kLargeBlock)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.data()) % platform::scratch::kHugePage, 0u);
    }
    list.clear();
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), 0u);
}
