#pragma once
// Counts the heap blocks the calling thread takes while one of these lives,
// for tests that check a step takes no block for each of many entries. The
// count comes from the address sanitizer's allocation hook: in a build
// without it, available() is false and nothing is counted.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The runtime's own interface; the compiler does not ship its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

class ThreadAllocations {
public:
    static bool available() {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }

    ThreadAllocations() {
        installOnce();
        state().thread = pthread_self();
        state().taken.store(0);
        state().counting.store(true, std::memory_order_release);
    }
    ~ThreadAllocations() { state().counting.store(false, std::memory_order_release); }
    ThreadAllocations(const ThreadAllocations&) = delete;
    ThreadAllocations& operator=(const ThreadAllocations&) = delete;

    std::uint64_t taken() const { return state().taken.load(); }

private:
    struct State {
        std::atomic<bool> counting{false};
        pthread_t thread{};
        std::atomic<std::uint64_t> taken{0};
    };
    static State& state() {
        static State s;
        return s;
    }
    static void onMalloc(const volatile void*, std::size_t) {
        State& s = state();
        if (s.counting.load(std::memory_order_acquire) && pthread_equal(pthread_self(), s.thread))
            s.taken.fetch_add(1, std::memory_order_relaxed);
    }
    static void onFree(const volatile void*) {}
    static void installOnce() {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps a hook for the rest of the process.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        (void)installed;
#endif
    }
};
