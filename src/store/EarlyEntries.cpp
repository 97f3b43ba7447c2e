#include "store/EarlyEntries.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"
#include "store/TableViewItem.h"

namespace frelt::earlyEntries {

namespace {

struct Decode {
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    // Set by the worker once done.
    std::weak_ptr<const platform::UserDefaults> store;
    platform::UserDefaults::SharedData bytes;
    std::optional<platform::UnarchiveResult> result;
};

std::mutex& pendingMutex() {
    static auto* m = new std::mutex;
    return *m;
}
// Kept beyond the end of the process's statics: entries left untaken are
// never let go during exit.
std::shared_ptr<Decode>& pending() {
    static auto* p = new std::shared_ptr<Decode>;
    return *p;
}
// Taken by the main thread alone.
std::function<void()>& waitingWork() {
    static auto* w = new std::function<void()>;
    return *w;
}

void run(Decode& decode, const std::shared_ptr<platform::UserDefaults>& defaults) {
    if (!defaults) return;
    // Decoding writes lines only while debug logging is on; those must come
    // from loading, in their place, so a user who logs decodes there.
    if (logging::isDebugLoggingEnabled() || defaults->boolForKey(DefaultsKeys::debugLogging)) return;
    // Shared with the store, which holds the bytes it read a moment ago.
    auto bytes = defaults->sharedDataForKey(DefaultsKeys::applicationData);
    if (!bytes) return;
    // The looks at the entries' files are taken here too, as loading takes them.
    EntryFileChecks fileChecks;
    auto result = platform::KeyedUnarchiver::unarchiveTopLevelObject(bytes.bytes);
    fileChecks.finish();
    if (logging::isDebugLoggingEnabled()) return;
    decode.store = defaults;
    decode.bytes = std::move(bytes);
    decode.result = std::move(result);
}

}  // namespace

std::function<void(const std::shared_ptr<platform::UserDefaults>&)> prepare() {
    auto decode = std::make_shared<Decode>();
    {
        std::lock_guard lock(pendingMutex());
        pending() = decode;
    }
    // Done when run, or when let go unrun: loading never waits for work
    // that will not come.
    struct Job {
        std::shared_ptr<Decode> decode;
        void finish(const std::shared_ptr<platform::UserDefaults>* defaults) {
            {
                std::lock_guard lock(decode->mutex);
                if (decode->done) return;
                if (defaults) run(*decode, *defaults);
                decode->done = true;
            }
            decode->doneChanged.notify_all();
        }
        ~Job() { finish(nullptr); }
    };
    auto job = std::make_shared<Job>();
    job->decode = std::move(decode);
    return [job](const std::shared_ptr<platform::UserDefaults>& defaults) { job->finish(&defaults); };
}

void start(std::shared_ptr<platform::UserDefaults> defaults) {
    platform::dispatch::Queue::global()->async(
        [work = prepare(), defaults = std::move(defaults)]() mutable {
            work(defaults);
            work = nullptr;
        });
}

std::optional<platform::UnarchiveResult> take(const platform::UserDefaults& defaults) {
    std::shared_ptr<Decode> decode;
    {
        std::lock_guard lock(pendingMutex());
        decode = std::exchange(pending(), nullptr);
    }
    if (!decode) return std::nullopt;
    // The worker holds the lock while it decodes.
    std::unique_lock lock(decode->mutex, std::try_to_lock);
    if (!lock.owns_lock() || !decode->done) {
        if (auto work = std::exchange(waitingWork(), nullptr)) {
            if (lock.owns_lock()) lock.unlock();
            work();
        }
        if (!lock.owns_lock()) lock.lock();
    }
    decode->doneChanged.wait(lock, [&] { return decode->done; });
    // The archive's bytes are let go as this returns, whatever the answer.
    const platform::UserDefaults::SharedData bytes = std::move(decode->bytes);
    decode->bytes = {};
    if (!decode->result || decode->store.lock().get() != &defaults) return std::nullopt;
    // A damaged archive is met by loading itself: its message, its copy aside.
    if (!*decode->result) return std::nullopt;
    if (logging::isDebugLoggingEnabled()) return std::nullopt;
    if (!bytes || !defaults.dataForKeyEquals(DefaultsKeys::applicationData, bytes.bytes)) return std::nullopt;
    return std::move(decode->result);
}

void whileWaiting(std::function<void()> work) { waitingWork() = std::move(work); }

}  // namespace frelt::earlyEntries
