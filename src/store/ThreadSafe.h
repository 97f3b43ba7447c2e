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
// A wrapper costs one word beside its value: entries hold wrapped fields, and
// a list holds tens of thousands of entries.
//
// The limit callers respect: no wrapper is read, written or modified from a
// block that itself runs on the shared queue (that includes the change given
// to modify()), since a read there would wait for itself.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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

namespace threadsafe {
// What identifies a thread to the wrappers it made: the address of a byte of
// its own, even, so that a wrapper keeps its owner and a flag in one word.
// Once a thread ends another may get the same address; its writes then also
// run in place, which is as correct as queueing them.
inline std::uintptr_t currentThreadToken() {
    alignas(2) static thread_local char token;
    return reinterpret_cast<std::uintptr_t>(&token);
}

// What a write queued from another thread reaches a wrapper through: `target`
// is the wrapper, null once it is gone.
struct Guard {
    std::mutex mutex;
    void* target = nullptr;
};

// The guards of the wrappers that have one, by wrapper. Most wrappers never
// see a write from another thread, so the guard is not kept in each of them:
// every entry has two wrappers, and tens of thousands of entries are common.
// Queueing a write from another thread already takes a process-wide lock; the
// look-up happens under it.
std::shared_ptr<Guard> guardFor(const void* wrapper);
// Lets the guard go with its wrapper: a write queued for the wrapper that
// has not run yet finds no target and is dropped.
void releaseGuard(const void* wrapper);
// How many times the calling thread has gone to the shared queue (a read, a
// write, a turn of many reads): what a walk over many entries costs the main
// thread in turns, which tests bound.
std::uint64_t turnsOnThisThread();
}  // namespace threadsafe

template <class T>
class ThreadSafe {
public:
    ThreadSafe() requires std::is_default_constructible_v<T> : ThreadSafe(T{}) {}
    explicit ThreadSafe(T initial) : value_(std::move(initial)), link_(threadsafe::currentThreadToken()) {}
    // Writes queued from other threads that have not run yet find the
    // wrapper gone and are dropped; one running now is waited for. Nothing
    // here waits for the queue. The flag is read without a lock: the
    // destructor runs after the last use of the wrapper by any thread.
    ~ThreadSafe() {
        if (link_.load(std::memory_order_acquire) & hasGuard) threadsafe::releaseGuard(this);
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
        if (threadsafe::currentThreadToken() == (link_.load(std::memory_order_relaxed) & ~hasGuard)) {
            queue().syncBarrier([&] { value_ = std::move(value); });
            return;
        }
        link_.fetch_or(hasGuard, std::memory_order_acq_rel);
        queue().asyncBarrier([guard = threadsafe::guardFor(this), value = std::move(value)]() mutable {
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
    // looked up, not held, which keeps every entry's wrappers smaller.
    static platform::dispatch::Queue& queue() { return *DispatchQueueManager::threadSafeQueue(); }

    // The owner's token (the thread that made the wrapper), and in its lowest
    // bit whether a guard was made for it.
    static constexpr std::uintptr_t hasGuard = 1;

    T value_;
    std::atomic<std::uintptr_t> link_;
};

}  // namespace frelt
