#include "platform/foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// The readable and writable stretch of this process's memory that holds
// `at`, in bytes; 0 when none does.
[[maybe_unused]] std::size_t writableMappingAround(const void* at) {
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

[[maybe_unused]] bool heapsMayShrinkTheirRoom() {
    // With strict overcommit the C library gives a heap's room back as it
    // shrinks: nothing is kept to grow into.
    std::ifstream mode("/proc/sys/vm/overcommit_memory");
    int value = 0;
    return (mode >> value) && value == 2;
}

long minorFaultsOfThisThread() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Whether the system maps a stretch's pages when asked to (MADV_POPULATE_WRITE).
bool systemMapsPagesOnRequest() {
    constexpr int populateWrite = 23;
    const std::size_t size = 4096;
    void* page = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return false;
    const bool maps = ::madvise(page, size, populateWrite) == 0;
    ::munmap(page, size);
    return maps;
}

// A byte of every page, written as they are, without a sanitizer's checks,
// which look at pages of their own.
__attribute__((no_sanitize("address", "thread"))) void writeEveryPage(char* start, std::size_t size) {
    for (std::size_t at = 0; at < size; at += 4096) static_cast<volatile char*>(start)[at] = 7;
}

}  // namespace

// A worker that readies its heap for a large piece of work then allocates
// it without asking the system for more room or for pages: the room is
// there at once, and so are its pages. Nothing of the readying stays
// allocated.
TEST(MemoryTest, AWorkersHeapReadiedAheadHasTheRoomAndThePagesAndKeepsNothingAllocated) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the heap's growth is the C library's (glibc) own";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's, whose heap this is about";
#else
    if (heapsMayShrinkTheirRoom()) GTEST_SKIP() << "strict overcommit: the C library keeps no room to grow into";
    if (!systemMapsPagesOnRequest()) GTEST_SKIP() << "the system maps no pages ahead on request (Linux 5.14 does)";
    // As the program starts: the thresholds are the program's own.
    platform::memory::configureAllocator();
    constexpr std::size_t kAhead = std::size_t{8} << 20;
    constexpr std::size_t kWork = std::size_t{6} << 20, kBlock = 200;
    std::size_t roomAfter = 0, inUseBefore = 0, inUseAfter = 0;
    long faults = 0;
    std::thread([&] {
        // The worker's first allocation gives it a heap (one of its own, or
        // one an ended thread used, which may have room already).
        void* first = std::malloc(64);
        std::vector<char*> blocks;
        blocks.reserve(kWork / kBlock);
        inUseBefore = mallinfo2().uordblks;
        {
            const platform::memory::HeapAhead ahead(kAhead);
            inUseAfter = mallinfo2().uordblks;
            roomAfter = writableMappingAround(first);
            // The work: many small pieces, each written.
            const long before = minorFaultsOfThisThread();
            for (std::size_t i = 0; i < kWork / kBlock; ++i) {
                blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
                std::memset(blocks.back(), 1, kBlock);
            }
            faults = minorFaultsOfThisThread() - before;
            for (char* block : blocks) std::free(block);
        }
        std::free(first);
    }).join();
    EXPECT_GE(roomAfter, kAhead) << "the heap did not grow ahead";
    EXPECT_LT(inUseAfter, inUseBefore + 64 * 1024) << "the readying left memory allocated";
    EXPECT_LT(faults, 100) << "the work's " << kWork / 4096 << " pages were taken one by one as it wrote them";
#endif
}

// Memory shared with another process (a window's picture shared with the
// X server) and memory of the process's own: after the request, writing
// all of it takes no page from the system one by one.
TEST(MemoryTest, PagesTakenAheadAreWrittenWithoutFaults) {
    if (!systemMapsPagesOnRequest()) GTEST_SKIP() << "the system maps no pages ahead on request (Linux 5.14 does)";
    constexpr std::size_t kSize = std::size_t{2} << 20;
    for (const int flags : {MAP_SHARED | MAP_ANONYMOUS, MAP_PRIVATE | MAP_ANONYMOUS}) {
        SCOPED_TRACE(flags & MAP_SHARED ? "shared" : "private");
        void* stretch = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, flags, -1, 0);
        ASSERT_NE(stretch, MAP_FAILED);
        // Not aligned to a page at either end: the whole pages within are taken.
        platform::memory::takePages(static_cast<char*>(stretch) + 100, kSize - 200);
        const long before = minorFaultsOfThisThread();
        writeEveryPage(static_cast<char*>(stretch) + 4096, kSize - 2 * 4096);
        EXPECT_LT(minorFaultsOfThisThread() - before, 8) << "of " << kSize / 4096 << " pages";
        ::munmap(stretch, kSize);
    }
}
