#include "platform/foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The readable and writable stretch of this process's memory that holds
// `at`, in bytes; 0 when none does.
std::size_t writableMappingAround(const void* at) {
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        const auto dash = range.find('-');
        const std::uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (address >= begin && address < end) return permissions.rfind("rw", 0) == 0 ? end - begin : 0;
    }
    return 0;
}

bool heapsMayShrinkTheirRoom() {
    // With strict overcommit the C library gives a heap's room back as it
    // shrinks: nothing is kept to grow into.
    std::ifstream mode("/proc/sys/vm/overcommit_memory");
    int value = 0;
    return (mode >> value) && value == 2;
}

}  // namespace

// A worker that readies its heap for a large piece of work then allocates
// it without the heap asking the system for more at every page: the room
// is there at once. Nothing of the readying stays allocated.
TEST(MemoryTest, AWorkersHeapGrownAheadHasTheRoomAndKeepsNothingAllocated) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the heap's growth is the C library's (glibc) own";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's, whose heap this is about";
#else
    if (heapsMayShrinkTheirRoom()) GTEST_SKIP() << "strict overcommit: the C library keeps no room to grow into";
    constexpr std::size_t kAhead = std::size_t{8} << 20;
    std::size_t roomAfter = 0, inUseBefore = 0, inUseAfter = 0;
    std::thread([&] {
        // The worker's first allocation gives it a heap (one of its own, or
        // one an ended thread used, which may have room already).
        void* first = std::malloc(64);
        inUseBefore = mallinfo2().uordblks;
        platform::memory::growHeapAhead(kAhead);
        inUseAfter = mallinfo2().uordblks;
        roomAfter = writableMappingAround(first);
        std::free(first);
    }).join();
    EXPECT_GE(roomAfter, kAhead) << "the heap did not grow ahead";
    EXPECT_LT(inUseAfter, inUseBefore + 64 * 1024) << "the readying left memory allocated";
#endif
}
