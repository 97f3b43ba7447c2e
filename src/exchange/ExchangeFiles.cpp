#include "exchange/ExchangeFiles.h"

#include <condition_variable>
#include <mutex>

#include "platform/appkit/SavePanel.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "sources/FileHelpers.h"
#include "sources/access/SandboxFileAccess.h"
#include "store/Logging.h"

namespace frelt {

std::optional<platform::URL> chooseFileToSave(const std::string& extension) {
    auto panel = platform::SavePanel::make();
    panel->setCanCreateDirectories(true);
    panel->setAllowedFileTypes({extension});
    if (panel->runModal() != platform::modalresponse::ok || panel->url().isEmpty()) return std::nullopt;
    return panel->url();
}

void writeWhenPermitted(const platform::URL& url, std::function<void()> write) {
    using platform::dispatch::Queue;
    const auto sandbox = SandboxFileAccess::shared();
    Queue::global()->async([sandbox, url, write = std::move(write)] {
        std::optional<SandboxFileAccess::Examination> examined;
        if (isReachable(url)) examined = sandbox->examine(url, Permissions::writeAccess());
        Queue::main()->async([sandbox, examined, write] {
            if (!examined) return write();
            sandbox->requestAccessLettingWindowAnswer(*examined, [write](const SandboxFileAccess::Result& result) {
                if (result.succeeded()) write();
            });
        });
    });
}

namespace {

struct WritesUnderWay {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

// Never destroyed: a worker may end its write as the process ends.
WritesUnderWay& writesUnderWay() {
    static auto* writes = new WritesUnderWay;
    return *writes;
}

}  // namespace

FileWriteUnderWay beginFileWrite() {
    auto& writes = writesUnderWay();
    {
        std::lock_guard lock(writes.mutex);
        ++writes.count;
    }
    return FileWriteUnderWay(static_cast<void*>(&writes), [](void* held) {
        auto& w = *static_cast<WritesUnderWay*>(held);
        {
            std::lock_guard lock(w.mutex);
            --w.count;
        }
        w.ended.notify_all();
    });
}

bool finishFileWritesUnderWay(std::chrono::milliseconds timeout) {
    platform::assertMainThread("finishFileWritesUnderWay");
    auto& writes = writesUnderWay();
    std::unique_lock lock(writes.mutex);
    return writes.ended.wait_for(lock, timeout, [&] { return writes.count == 0; });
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
