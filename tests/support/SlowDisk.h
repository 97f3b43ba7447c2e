#pragma once
// A folder on a disk that does not answer: every look at a path beneath it
// waits until the test releases the disk, as a hung network volume or a
// sleeping disk keeps a program waiting. Never for ever: after `patience` a
// look goes on by itself, so a program that waits where it should not is
// slow in the test, not stuck. Counts the looks made on the main thread,
// which is where nobody may wait for the disk.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "sources/FileHelpers.h"

namespace frelt::testsupport {

class SlowDisk {
public:
    // What of the folder does not answer: everything beneath it, or only the
    // folder itself (the root folder, beneath which everything lies).
    enum class Reach { beneath, itself };

    explicit SlowDisk(const std::filesystem::path& folder,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(2500),
                      Reach reach = Reach::beneath)
        : state_(std::make_shared<State>(folder.string(), patience, reach)) {
        // The hook holds the state: a look still under way when the test
        // ends finds it there.
        setDiskLookHookForTesting([state = state_](const std::string& path) { state->look(path); });
    }
    ~SlowDisk() {
        release();
        setDiskLookHookForTesting(nullptr);
    }
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    void release() {
        std::lock_guard lock(state_->m);
        state_->released = true;
        state_->answered.notify_all();
    }
    int looks() const {
        std::lock_guard lock(state_->m);
        return state_->looks;
    }
    int looksOnMainThread() const {
        std::lock_guard lock(state_->m);
        return state_->looksOnMainThread;
    }
    // Looks waiting for the disk now: none once the patience of each ran out.
    int waiting() const {
        std::lock_guard lock(state_->m);
        return state_->waiting;
    }

private:
    struct State {
        State(std::string folder, std::chrono::milliseconds patience, Reach reach)
            : folder(std::move(folder)), patience(patience), reach(reach) {}
        void look(const std::string& path) {
            if (reach == Reach::itself ? path != folder : path.rfind(folder, 0) != 0) return;
            std::unique_lock lock(m);
            ++looks;
            if (platform::dispatch::isMainThread()) ++looksOnMainThread;
            ++waiting;
            answered.wait_for(lock, patience, [this] { return released; });
            --waiting;
        }
        const std::string folder;
        const std::chrono::milliseconds patience;
        const Reach reach;
        std::mutex m;
        std::condition_variable answered;
        bool released = false;
        int looks = 0;
        int looksOnMainThread = 0;
        int waiting = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace frelt::testsupport
