#include "platform/foundation/DiskLook.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace platform::disklook {
namespace {

struct State {
    std::atomic<bool> hooked{false};
    std::mutex m;
    Hook hook;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void setHookForTesting(Hook hook) {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.hook = std::move(hook);
    s.hooked = static_cast<bool>(s.hook);
}

void willLook(const std::string& path) {
    auto& s = state();
    if (!s.hooked) return;
    Hook hook;
    {
        std::lock_guard lock(s.m);
        hook = s.hook;
    }
    // Called outside the lock: the hook may wait, and other threads look too.
    if (hook) hook(path);
}

}  // namespace platform::disklook
