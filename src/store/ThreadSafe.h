#pragma once
// One value that several threads read and replace. Every wrapper in the
// process is guarded by one shared concurrent queue: a read is a synchronous
// block on it and a write a barrier block, so a read issued after a write
// sees it. An entry with several wrapped fields costs no queue of its own.
//
// Writes from the thread that made the wrapper (its owner: the thread that
// decodes or creates the entry) run right there, under the barrier, as soon
// as the reads and writes before them are done: decoding thousands of entries
// must not hand every field to a worker thread and back. Writes from any
// other thread are queued as asynchronous barrier blocks and never wait.
//
// A queued write holds the wrapper only weakly: when the wrapper has gone by
// the time it runs, it is dropped.
//
// The limit callers respect: no wrapper is read, written or modified from a
// block that itself runs on the shared queue (that includes the change given
// to modify()), since a read there would wait for itself.

#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/dispatch/Dispatch.h"

namespace frelt {

// Owner of the queue that all ThreadSafe values share.
class DispatchQueueManager {
public:
    static constexpr const char* threadSafeQueueLabel = "ThreadSafe Dispatch Queue";

    // Made on first use, once; lives until the process ends.
    static const std::shared_ptr<platform::dispatch::Queue>& threadSafeQueue();
};

// Many reads as one: `reads` runs on the calling thread as a single read of
// the shared queue, after the writes issued before it, and looks at values
// through valueInRead(). Reading thousands of wrappers this way costs one
// turn on the queue instead of one each. `reads` keeps to the limit above
// and neither posts nor waits for another thread: writers wait for it.
template <class F>
void readThreadSafeValues(F&& reads) {
    DispatchQueueManager::threadSafeQueue()->sync([&] { std::forward<F>(reads)(); });
}

template <class T>
class ThreadSafe {
public:
    ThreadSafe() requires std::is_default_constructible_v<T> : ThreadSafe(T{}) {}
    explicit ThreadSafe(T initial) : value_(std::move(initial)), owner_(std::this_thread::get_id()) {}
    // Writes queued from other threads that have not run yet find the
    // wrapper gone and are dropped; one running now is waited for. Nothing
    // here waits for the queue.
    ~ThreadSafe() {
        if (!guard_) return;
        std::lock_guard lock(guard_->mutex);
        guard_->target = nullptr;
    }

    // A wrapper stands for one stored field of its owner: it is neither
    // copied nor moved (a moved-from wrapper would hold no value).
    ThreadSafe(const ThreadSafe&) = delete;
    ThreadSafe& operator=(const ThreadSafe&) = delete;

    // A copy of the value; waits only for writes issued before it.
    T get() const {
        return queue().syncValue([this] { return value_; });
    }

    // Replaces the value: at once on the owner's thread, later (without
    // waiting) on any other.
    void set(T value) {
        if (std::this_thread::get_id() == owner_) {
            queue().syncBarrier([&] { value_ = std::move(value); });
            return;
        }
        queue().asyncBarrier([guard = guard(), value = std::move(value)]() mutable {
            std::lock_guard lock(guard->mutex);
            if (guard->target) static_cast<ThreadSafe*>(guard->target)->value_ = std::move(value);
        });
    }

    // Changes the value in place as one exclusive step: no other read or
    // write of any wrapper runs in between, so concurrent changes never lose
    // one another. `change` runs on the calling thread, which waits for the
    // writes issued before it; if it throws, what it changed so far stays.
    template <class F>
    void modify(F&& change) {
        queue().syncBarrier([&] { std::forward<F>(change)(value_); });
    }

    const std::shared_ptr<platform::dispatch::Queue>& concurrentQueue() const {
        return DispatchQueueManager::threadSafeQueue();
    }

    // The value where it lies, for reads inside readThreadSafeValues() only.
    const T& valueInRead() const { return value_; }

private:
    // The queue is the process's one, which outlives every wrapper: it is
    // looked up, not held, which keeps an entry's three wrappers smaller.
    static platform::dispatch::Queue& queue() { return *DispatchQueueManager::threadSafeQueue(); }

    // What a write queued from another thread reaches the wrapper through:
    // made by the first such write (most wrappers never see one), so that
    // the value lies in the wrapper itself rather than in an allocation of
    // its own, which every entry would pay for three times over.
    struct Guard {
        std::mutex mutex;
        void* target = nullptr;  // the wrapper; null once it is gone
    };
    std::shared_ptr<Guard> guard() {
        // Two threads may queue their first writes at once. The destructor
        // reads guard_ without this lock: it runs after the last use of the
        // wrapper by any thread.
        static std::mutex made;
        std::lock_guard lock(made);
        if (!guard_) {
            guard_ = std::make_shared<Guard>();
            guard_->target = this;
        }
        return guard_;
    }

    T value_;
    std::thread::id owner_;
    std::shared_ptr<Guard> guard_;
};

}  // namespace frelt
