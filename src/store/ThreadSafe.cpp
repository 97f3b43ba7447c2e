#include "store/ThreadSafe.h"

#include <unordered_map>

namespace frelt {

namespace {
thread_local std::uint64_t turns = 0;
}  // namespace

const std::shared_ptr<platform::dispatch::Queue>& DispatchQueueManager::threadSafeQueue() {
    ++turns;
    // Never destroyed: background work may still touch a value while the
    // process exits.
    static const auto* queue =
        new std::shared_ptr<platform::dispatch::Queue>(platform::dispatch::Queue::makeConcurrent(threadSafeQueueLabel));
    return *queue;
}

namespace threadsafe {

std::uint64_t turnsOnThisThread() { return turns; }

namespace {
struct Guards {
    std::mutex mutex;
    std::unordered_map<const void*, std::shared_ptr<Guard>> byWrapper;
};
// Never destroyed, as the queue: a wrapper may go while the process exits.
Guards& guards() {
    static auto* all = new Guards;
    return *all;
}
}  // namespace

std::shared_ptr<Guard> guardFor(const void* wrapper) {
    auto& all = guards();
    std::lock_guard lock(all.mutex);
    auto& guard = all.byWrapper[wrapper];
    if (!guard) {
        guard = std::make_shared<Guard>();
        guard->target = const_cast<void*>(wrapper);
    }
    return guard;
}

void releaseGuard(const void* wrapper) {
    std::shared_ptr<Guard> guard;
    {
        auto& all = guards();
        std::lock_guard lock(all.mutex);
        const auto it = all.byWrapper.find(wrapper);
        if (it == all.byWrapper.end()) return;
        guard = std::move(it->second);
        all.byWrapper.erase(it);
    }
    std::lock_guard lock(guard->mutex);
    guard->target = nullptr;
}

}  // namespace threadsafe

}  // namespace frelt
