/*
 * Answers workspace requests from values a test has set, and keeps a log of them. A request is
 * stored through record() before its answer is worked out, so even one answered with failure shows
 * up in calls(). The two openings that take a completion return nothing and leave the outcome to
 * complete(). The mutex guards the call list alone; the answer fields are read without it, so set
 * them before other threads call in.
 */
#include "platform/appkit/RecordingWorkspace.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DiskLook.h"

namespace platform {

std::string WorkspaceCall::description() const {
    auto list = [](const std::vector<URL>& urls) {
        std::string s = "[";
        for (std::size_t i = 0; i < urls.size(); ++i) s += (i ? ", " : "") + urls[i].string();
        return s + "]";
    };
    // The opening kinds test for an empty list because front() needs an element; a call built
    // without URLs gives just the prefix.
    switch (kind) {
    case Kind::openURL: return "openURL " + (urls.empty() ? std::string() : urls.front().string());
    case Kind::openURLWithConfiguration:
        return "openURL " + (urls.empty() ? std::string() : urls.front().string()) + " with configuration";
    case Kind::openURLsWithApplication: return "openURLs " + list(urls) + " with " + applicationURL.string();
    case Kind::URLForApplicationToOpenURL:
        return "URLForApplicationToOpenURL " + (urls.empty() ? std::string() : urls.front().string());
    case Kind::selectFile: return "selectFile " + file + " in " + rootPath;
    case Kind::iconForFile: return "iconForFile " + file;
    }
    return {};
}

std::shared_ptr<RecordingWorkspace> RecordingWorkspace::make() {
    // The constructor is protected, so std::make_shared could not reach it; a member can.
    return std::shared_ptr<RecordingWorkspace>(new RecordingWorkspace);
}

void RecordingWorkspace::record(WorkspaceCall call) {
    std::lock_guard lock(callsMutex_);
    calls_.push_back(std::move(call));
}

void RecordingWorkspace::complete(const URL& url, OpenCompletion completion) {
    if (!completion) return;
    auto error = openError;
    if (const auto it = openErrors.find(url.string()); it != openErrors.end()) error = it->second;
    // Application and error are captured by value now, so changing the fields later does not alter
    // a completion already queued, nor does the block need this object alive.
    dispatch::Queue::main()->async(
        [completion = std::move(completion), app = openedApplication, error] { completion(app, error); });
}

bool RecordingWorkspace::openURL(const URL& url) {
    record({WorkspaceCall::Kind::openURL, {url}, {}, std::nullopt, {}, {}});
    return openSucceeds;
}

void RecordingWorkspace::openURL(const URL& url, const WorkspaceOpenConfiguration& configuration,
                                 OpenCompletion completion) {
    record({WorkspaceCall::Kind::openURLWithConfiguration, {url}, {}, configuration, {}, {}});
    complete(url, std::move(completion));
}

void RecordingWorkspace::openURLs(const std::vector<URL>& urls, const URL& applicationURL,
                                  const WorkspaceOpenConfiguration& configuration, OpenCompletion completion) {
    record({WorkspaceCall::Kind::openURLsWithApplication, urls, applicationURL, configuration, {}, {}});
    // One completion for the whole batch, however many URLs; errors are looked up under the
    // application's URL.
    complete(applicationURL, std::move(completion));
}

std::optional<URL> RecordingWorkspace::URLForApplicationToOpenURL(const URL& url) {
    record({WorkspaceCall::Kind::URLForApplicationToOpenURL, {url}, {}, std::nullopt, {}, {}});
    if (auto it = defaultApplications.find(url.string()); it != defaultApplications.end()) return it->second;
    const std::string extension = url.pathExtension();
    // A URL without an extension skips the second table and ends with no application.
    if (!extension.empty()) {
        if (auto it = defaultApplicationsByExtension.find(extension); it != defaultApplicationsByExtension.end())
            return it->second;
    }
    return std::nullopt;
}

bool RecordingWorkspace::selectFile(const std::string& file, const std::string& rootPath) {
    record({WorkspaceCall::Kind::selectFile, {}, {}, std::nullopt, file, rootPath});
    return selectFileSucceeds;
}

std::shared_ptr<Image> RecordingWorkspace::iconForFile(const std::string& path) {
    // The desktop reads the file for its icon.
    disklook::willLook(path);
    record({WorkspaceCall::Kind::iconForFile, {}, {}, std::nullopt, path, {}});
    // An entry holding null is returned as null; genericIcon serves only paths without an entry.
    if (auto it = icons.find(path); it != icons.end()) return it->second;
    return genericIcon;
}

std::vector<WorkspaceCall> RecordingWorkspace::calls() const {
    std::lock_guard lock(callsMutex_);
    return calls_;
}

std::vector<std::string> RecordingWorkspace::callDescriptions() const {
    std::vector<std::string> out;
    // Works on the copy calls() returns, so the lock is not held while the texts are built.
    for (const auto& c : calls()) out.push_back(c.description());
    return out;
}

void RecordingWorkspace::clearCalls() {
    std::lock_guard lock(callsMutex_);
    calls_.clear();
}

}  // namespace platform
