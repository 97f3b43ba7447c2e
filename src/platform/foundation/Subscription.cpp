/*
 * Records which threads are inside a handler, so that close can refuse new entries and then wait
 * out the calls on other threads. A separate atomic counter tallies observer snapshots.
 */
#include "platform/foundation/Subscription.h"

#include <algorithm>
#include <atomic>

namespace platform::detail {

namespace {
std::atomic<std::uint64_t> snapshotsMade{0};
}

void countObserverSnapshot() { snapshotsMade.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t observerSnapshotsMade() { return snapshotsMade.load(std::memory_order_relaxed); }

bool HandlerGate::enter() {
    std::lock_guard lock(m_);
    if (closed_) return false;
    inside_.push_back(std::this_thread::get_id());
    return true;
}

void HandlerGate::leave() {
    std::lock_guard lock(m_);
    // Removes one occurrence only: a handler entered again on the same thread has its id listed
    // once per call.
    inside_.erase(std::find(inside_.begin(), inside_.end(), std::this_thread::get_id()));
    idle_.notify_all();
}

void HandlerGate::close() {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(m_);
    closed_ = true;
    // A handler that ends its own subscription must not wait for itself.
    idle_.wait(lock, [&] { return std::all_of(inside_.begin(), inside_.end(), [&](auto t) { return t == me; }); });
}

}  // namespace platform::detail
