#include "exchange/ExchangeFiles.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/appkit/SavePanel.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "sources/FileHelpers.h"
#include "sources/access/SandboxFileAccess.h"
#include "store/Logging.h"

namespace frelt {

namespace {

// A step of a write for the main thread, taken once: by the main queue, or
// by a quit's wait.
struct WriteStep {
    std::function<void(bool atQuit)> run;
};

struct WritesUnderWay {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<const FileWrite*> writes;
    std::deque<std::shared_ptr<WriteStep>> steps;
    // Writes that a quit's wait ended before they began, each with why.
    std::vector<std::string> endedAtQuit;
};

// Never destroyed: a worker may end its write as the process ends.
WritesUnderWay& writesUnderWay() {
    static auto* writes = new WritesUnderWay;
    return *writes;
}

}  // namespace

class FileWrite {
public:
    explicit FileWrite(std::string path) : path(std::move(path)) {}
    const std::string path;
    // Waiting for the user's answer in the permission panel, or for what
    // that answer set going: a quit does not wait for the user, who may not
    // be there. Guarded by the mutex of the writes under way.
    bool awaitingPermission = false;
};

namespace {

void setAwaitingPermission(FileWrite& write, bool awaiting) {
    auto& writes = writesUnderWay();
    {
        std::lock_guard lock(writes.mutex);
        write.awaitingPermission = awaiting;
    }
    writes.changed.notify_all();
}

// Over an existing file at quit: written where access is granted as it
// stands; the permission panel is not shown, since a quit waits for no one.
// The access a stored grant gives is begun on a worker, as a disk that does
// not answer would hold the quit there beyond its wait for the files; the
// write then comes to the quit's wait as a step of its own.
void writeAtQuitWhenPermitted(SandboxFileAccess& sandbox, const SandboxFileAccess::Examination& examined,
                              const FileWriteUnderWay& writing, const std::function<void(FileWriteUnderWay)>& write) {
    sandbox.requestAccessAskingNobody(
        examined,
        [writing, write](const SandboxFileAccess::Result& result) {
            if (result.succeeded()) return write(writing);
            auto& writes = writesUnderWay();
            std::lock_guard lock(writes.mutex);
            writes.endedAtQuit.push_back(writing->path +
                                         " (writing over it needs a permission that a quit does not ask for)");
        },
        [](std::function<void()> step) { continueFileWrite([step = std::move(step)](bool) { step(); }); });
}

}  // namespace

FileWriteUnderWay beginFileWrite(const std::string& path) {
    auto* write = new FileWrite(path);
    auto& writes = writesUnderWay();
    {
        std::lock_guard lock(writes.mutex);
        writes.writes.push_back(write);
    }
    return FileWriteUnderWay(write, [](FileWrite* ended) {
        auto& w = writesUnderWay();
        {
            std::lock_guard lock(w.mutex);
            w.writes.erase(std::find(w.writes.begin(), w.writes.end(), ended));
        }
        w.changed.notify_all();
        delete ended;
    });
}

std::optional<ChosenFile> chooseFileToSave(const std::string& extension) {
    auto panel = platform::SavePanel::make();
    panel->setCanCreateDirectories(true);
    panel->setAllowedFileTypes({extension});
    if (panel->runModal() != platform::modalresponse::ok || panel->url().isEmpty()) return std::nullopt;
    // Under way from here: a quit that comes before the file is looked at
    // or written (the tray's Quit, the session's end) must still see it.
    return ChosenFile{panel->url(), beginFileWrite(panel->url().path())};
}

void writeWhenPermitted(ChosenFile file, std::function<void(FileWriteUnderWay)> write) {
    using platform::dispatch::Queue;
    const auto sandbox = SandboxFileAccess::shared();
    Queue::global()->async(
        [sandbox, url = std::move(file.url), writing = std::move(file.writing), write = std::move(write)]() mutable {
            std::optional<SandboxFileAccess::Examination> examined;
            if (isReachable(url)) examined = sandbox->examine(url, Permissions::writeAccess());
            continueFileWrite([sandbox, examined = std::move(examined), writing = std::move(writing),
                               write = std::move(write)](bool atQuit) {
                if (!examined) return write(writing);
                if (atQuit) return writeAtQuitWhenPermitted(*sandbox, *examined, writing, write);
                setAwaitingPermission(*writing, true);
                sandbox->requestAccessLettingWindowAnswer(
                    *examined, [writing, write](const SandboxFileAccess::Result& result) {
                        setAwaitingPermission(*writing, false);
                        if (result.succeeded()) write(writing);
                    });
            });
        });
}

void continueFileWrite(std::function<void(bool atQuit)> step) {
    auto& writes = writesUnderWay();
    auto pending = std::make_shared<WriteStep>(WriteStep{std::move(step)});
    {
        std::lock_guard lock(writes.mutex);
        writes.steps.push_back(pending);
    }
    writes.changed.notify_all();
    platform::dispatch::Queue::main()->async([pending] {
        auto& w = writesUnderWay();
        std::function<void(bool)> run;
        {
            std::lock_guard lock(w.mutex);
            const auto it = std::find(w.steps.begin(), w.steps.end(), pending);
            // A quit's wait took it first.
            if (it == w.steps.end()) return;
            w.steps.erase(it);
            run.swap(pending->run);
        }
        run(false);
    });
}

std::vector<std::string> finishFileWritesUnderWay(std::chrono::milliseconds timeout) {
    platform::assertMainThread("finishFileWritesUnderWay");
    auto& writes = writesUnderWay();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(writes.mutex);
    const auto awaited = [&] {
        return std::any_of(writes.writes.begin(), writes.writes.end(),
                           [](const FileWrite* w) { return !w->awaitingPermission; });
    };
    for (;;) {
        writes.changed.wait_until(lock, deadline, [&] { return !writes.steps.empty() || !awaited(); });
        if (writes.steps.empty() || std::chrono::steady_clock::now() >= deadline) break;
        std::function<void(bool)> run;
        run.swap(writes.steps.front()->run);
        writes.steps.pop_front();
        lock.unlock();
        run(true);
        // What the step held (the write under way among it) ends here, not
        // under the lock its end takes.
        run = nullptr;
        lock.lock();
    }
    auto notWritten = std::exchange(writes.endedAtQuit, {});
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    for (const auto* write : writes.writes)
        notWritten.push_back(write->path + (write->awaitingPermission
                                                ? " (the permission to write it had not been given yet)"
                                                : " (the disk did not answer within " + std::to_string(seconds) +
                                                      (seconds == 1 ? " second)" : " seconds)")));
    return notWritten;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

void logExchange(const std::string& message) {
    log(LogCategory::importExport, LogLevel::Default, "%{public}@", message);
}

void logExchangeError(const std::string& message) {
    log(LogCategory::importExport, LogLevel::Error, "%{public}@", message);
}

}  // namespace frelt
