#pragma once
// Every worker the pool may start (64), busy until released: work handed
// to the pool waits meanwhile, as it does behind a long import. Released at
// the latest after five seconds, so that a program that waits for the pool
// where it should not is slow here rather than stuck; whether the workers
// gave up waiting tells.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dispatch/Dispatch.h"

namespace frelt::testsupport {

class BusyWorkers {
public:
    BusyWorkers() {
        for (int i = 0; i < 64; ++i)
            platform::dispatch::Queue::global()->async([state = state_] {
                std::unique_lock lock(state->m);
                ++state->holding;
                state->changed.notify_all();
                if (!state->changed.wait_for(lock, std::chrono::seconds(5), [&] { return state->released; }))
                    state->gaveUp = true;
            });
        std::unique_lock lock(state_->m);
        state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->holding == 64; });
    }
    ~BusyWorkers() { release(); }
    BusyWorkers(const BusyWorkers&) = delete;
    BusyWorkers& operator=(const BusyWorkers&) = delete;

    bool allHeld() const {
        std::lock_guard lock(state_->m);
        return state_->holding == 64;
    }
    // Lets them go; answers whether they had to give up waiting first.
    bool release() {
        std::lock_guard lock(state_->m);
        state_->released = true;
        state_->changed.notify_all();
        return state_->gaveUp;
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable changed;
        int holding = 0;
        bool released = false;
        bool gaveUp = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace frelt::testsupport
