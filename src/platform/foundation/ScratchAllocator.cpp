/*
 * Keeps at most one freed middle block in a single slot guarded by a mutex, so that a block taken
 * after one was given back needs no new mapping.
 */
#include "platform/foundation/ScratchAllocator.h"

#include <mutex>
#include <new>
#include <utility>

namespace platform::scratch {

namespace {

std::mutex keptLock;
void* kept = nullptr;  // a middle block freed last, its pages taken

}  // namespace

void* takeMiddle() {
    {
        std::lock_guard<std::mutex> lock(keptLock);
        // Emptying the slot under the lock gives the block to one caller only. It still holds the
        // bytes its last user wrote.
        if (void* block = std::exchange(kept, nullptr)) return block;
    }
    void* block = ::mmap(nullptr, kLargeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void giveBackMiddle(void* block) {
    std::lock_guard<std::mutex> lock(keptLock);
    if (kept) ::munmap(kept, kLargeBlock);
    kept = block;
}

void letGoOfKeptBlock() {
    void* block = nullptr;
    {
        std::lock_guard<std::mutex> lock(keptLock);
        block = std::exchange(kept, nullptr);
    }
    if (block) ::munmap(block, kLargeBlock);
}

}  // namespace platform::scratch
