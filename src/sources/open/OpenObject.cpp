#include "sources/open/OpenObject.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/foundation/Paths.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "platform/linux/DesktopEntry.h"
#include "sources/FileHelpers.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SecurityScopedURLManager.h"
#include "sources/urls/URLRegExParser.h"
#include "store/Configuration.h"
#include "store/LocalizedStrings.h"
#include "store/Logging.h"
#include "store/ShowAlert.h"

namespace frelt {
namespace {

template <class... Args>
void logOpen(LogLevel level, std::string_view format, const Args&... args) {
    log(LogCategory::open, level, format, args...);
}

// The file URL of a path, standardized, with symbolic links resolved; the
// path itself when that is not possible.
platform::URL resolvedFileURL(const std::string& path) {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    return platform::URL::fileURL(error ? path : canonical.string());
}

// The access answer's failure, logged; false when the opening must stop.
bool accessUsable(const SandboxFileAccess::HasAccessAnswer& access, const platform::URL& url) {
    if (!access.hasAccess) {
        logOpen(LogLevel::Error, "open failed: [%{public}@] - Access not possible", url.absoluteString());
        return false;
    }
    if (access.viaBookmark && !access.bookmarkData) {
        logOpen(LogLevel::Error, "open failed: [%{public}@] - Access not possible (Bookmark needed but unavailable)",
                url.absoluteString());
        return false;
    }
    return true;
}

// What the user reads when the desktop could not start an application: the
// desktop's reason names the entry and what is wrong with it.
constexpr const char* applicationNotStarted = "The application could not be started";
// A link or a document the desktop has no application for: nothing else on
// this desktop tells the user, so the reason is shown with what was opened.
constexpr const char* linkNotOpened = "The link could not be opened";
constexpr const char* documentNotOpened = "The document could not be opened";

// A file that was moved or removed, or whose volume is not mounted: the
// user chose it and waits for it, so the reason is said, not only logged.
constexpr const char* entryNotOpened = "The entry could not be opened";

constexpr const char* entriesNotOpened = "The entries could not be opened";

constexpr const char* folderBrowserNotFound = "The folder browser was not found";

// The program the folder browser setting names, found as a shell finds a
// command: a path (also from home, "~/..."), a desktop entry, or a bare
// name looked up in PATH, as "thunar" is typed into the settings.
std::optional<std::string> folderBrowserProgram(const std::string& setting) {
    const std::string name = platform::text::trimmingWhitespace(setting);
    if (name.empty()) return std::nullopt;
    std::string path = name;
    if (name.rfind("~/", 0) == 0) path = (platform::Paths::home() / name.substr(2)).string();
    if (path.find('/') == std::string::npos) return platform::desktopentry::findProgram(path);
    if (isExecutableFile(path)) return path;
    return std::nullopt;
}

std::string cannotBeReached(const std::string& name) {
    return name + " cannot be reached: it was moved or removed, or it is on a volume that is not mounted.";
}

}  // namespace

// What a batch gathered: each failure as its own alert would have said it.
struct OpenObject::Batch {
    struct Failure {
        Failure(std::string message, std::string text, std::string unreachableName = {})
            : message(std::move(message)), text(std::move(text)), unreachable(!unreachableName.empty()),
              name(std::move(unreachableName)) {}
        std::string message, text;
        bool unreachable;
        std::string name;  // of an unreachable entry
    };
    int pending = 0;  // openings whose completion has not come yet
    bool ended = false;
    std::vector<Failure> failures;

    // Once the batch has ended and every opening has reported back: one
    // alert for all that failed.
    void settleIfDone() {
        if (!ended || pending > 0) return;
        const auto all = std::exchange(failures, {});
        if (all.empty()) return;
        if (all.size() == 1) {
            showAlert(all.front().message, all.front().text);
            return;
        }
        const bool allUnreachable =
            std::all_of(all.begin(), all.end(), [](const Failure& failure) { return failure.unreachable; });
        std::string text = allUnreachable ? std::to_string(all.size()) +
                                                " entries cannot be reached: they were moved or removed, or they are "
                                                "on a volume that is not mounted.\n"
                                          : std::to_string(all.size()) + " entries could not be opened.\n";
        for (std::size_t i = 0; i < all.size() && i < listedFailures; ++i)
            text += "\n" + (allUnreachable ? all[i].name : all[i].text);
        if (all.size() > listedFailures) text += "\nand " + std::to_string(all.size() - listedFailures) + " more";
        showAlert(entriesNotOpened, text);
    }
};

namespace {

// Says a failure: at once, or with the rest of its batch.
void sayFailure(const std::shared_ptr<OpenObject::Batch>& batch, OpenObject::Batch::Failure failure) {
    if (!batch) {
        showAlert(failure.message, failure.text);
        return;
    }
    batch->failures.push_back(std::move(failure));
}

// An opening of a batch has reported back.
void completedInBatch(const std::shared_ptr<OpenObject::Batch>& batch) {
    if (!batch) return;
    --batch->pending;
    batch->settleIfDone();
}

}  // namespace

bool OpenObject::reachableOrSaid(const platform::URL& url, const std::string& shown) {
    if (isReachable(url)) return true;
    logOpen(LogLevel::Error, "open failed: [%{public}@] - Unreachable", url.absoluteString());
    const std::string name = shown.empty() ? url.path() : shown;
    sayFailure(batch_, {entryNotOpened, cannotBeReached(name), name});
    return false;
}

std::shared_ptr<OpenObject::Batch> OpenObject::joinBatch() {
    if (batch_) ++batch_->pending;
    return batch_;
}

void OpenObject::beginBatch() {
    if (batchDepth_++ == 0) batch_ = std::make_shared<Batch>();
}

void OpenObject::endBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    const auto batch = std::exchange(batch_, nullptr);
    batch->ended = true;
    batch->settleIfDone();
}

std::shared_ptr<OpenObject> OpenObject::shared() {
    return platform::singleInstance<OpenObject>([] { return std::make_shared<OpenObject>(Private{}); });
}

OpenObject::OpenObject(Private) : workspace(platform::Workspace::shared()) {}

platform::WorkspaceOpenConfiguration OpenObject::openConfiguration() {
    platform::WorkspaceOpenConfiguration configuration;
    configuration.createsNewApplicationInstance = false;
    configuration.activates = true;
    configuration.forPrinting = false;
    configuration.promptsUserIfNeeded = true;
    return configuration;
}

void OpenObject::openURLString(const std::string& urlString, const Objects& objects) {
    logOpen(LogLevel::Default, "Open URL: %{public}@", urlString);
    if (urlString.empty()) return;
    auto parsed = ParsedURL::make(urlString, objects);
    if (!parsed) {
        sayFailure(batch_, {L10n::openURLError.value(), urlString});
        return;
    }
    // None when the user cancelled a question: then nothing opens, silently.
    const auto resolved = parsed->urlRegExParser->resolvePlaceholders("\n");
    if (!resolved) return;
    // Typed or pasted as a browser shows it: the non-ASCII is encoded here
    // (what the placeholders put in is encoded already).
    const auto url = platform::URL::fromUserString(*resolved);
    if (!url) {
        sayFailure(batch_, {L10n::openURLError.value(), *resolved});
        return;
    }
    logOpen(LogLevel::Default, "Parsed URL: %{public}@", *resolved);
    if (url->isFileURL()) {
        openFileURL(*url);
        return;
    }
    workspace->openURL(*url, openConfiguration(),
                       [link = *resolved, batch = joinBatch()](std::shared_ptr<platform::RunningApplication>,
                                                               std::optional<std::string> error) {
                           if (error) {
                               logOpen(LogLevel::Error, "open failed: %{public}@", *error);
                               sayFailure(batch, {linkNotOpened, link + ": " + *error});
                           }
                           completedInBatch(batch);
                       });
}

void OpenObject::openPath(const std::string& path, const Objects& objects) {
    if (path.empty()) return;
    const platform::URL url = resolvedFileURL(path);
    if (!reachableOrSaid(url, path)) return;
    // The kind of a link is the link's own; the opening uses its target.
    switch (fileObjectKind(platform::URL::fileURL(path))) {
    case FileObjectKind::file:
    case FileObjectKind::application:
    case FileObjectKind::other: openFileOrApplication(url, objects); break;
    case FileObjectKind::folder: openFolder(url); break;
    case FileObjectKind::unreachable: break;
    }
}

void OpenObject::openFileOrApplication(const platform::URL& url, const Objects& objects) {
    if (isApplication(url)) {
        openFileURL(url, objects && !objects->empty() ? objects : std::nullopt);
        return;
    }
    // The objects reach only an application; a document drops them.
    const auto application = workspace->URLForApplicationToOpenURL(url);
    if (!application || platform::text::lowercased(application->path()) == platform::text::lowercased(url.path())) {
        openFileURL(url);
        return;
    }
    if (isExecutableFile(application->path())) openFilesWithApplication(url, *application);
    else openFileURL(url);
}

void OpenObject::openFolder(const platform::URL& folder) {
    if (!reachableOrSaid(folder)) return;
    const std::string browser = Configuration::shared()->alternateFolderBrowser;
    if (browser.empty()) {
        revealInFileViewer(folder);
        return;
    }
    if (const auto program = folderBrowserProgram(browser)) {
        openFilesWithApplication(folder, platform::URL::fileURL(*program));
        return;
    }
    // The user chose a browser and would otherwise wonder why another one
    // comes up: the folder still opens, and the setting to mend is named.
    logOpen(LogLevel::Error, "open failed: [%{public}@] - Folder browser not found", browser);
    sayFailure(batch_, {folderBrowserNotFound, "\u201c" + browser + "\u201d, the folder browser set in the settings, is no "
                                                   "program that can be started, so " + folder.path() +
                                                   " opens in the desktop's file manager."});
    revealInFileViewer(folder);
}

void OpenObject::revealInFileViewer(const platform::URL& folder) {
    if (!isReachable(folder)) {
        logOpen(LogLevel::Error, "! opening the URL failed (not reachable): %{public}@", folder.absoluteString());
        return;
    }
    SandboxFileAccess::shared()->requestAccess(
        folder, Permissions::readAccess(), true, nullptr, true,
        [workspace = workspace, folder](const SandboxFileAccess::Result& result) {
            // A refusal is reported by the access request itself.
            if (result.succeeded()) workspace->selectFile("", folder.path());
        });
}

void OpenObject::openFileURL(const platform::URL& url, const Objects& objects) {
    if (!reachableOrSaid(url)) return;
    const auto access = SandboxFileAccess::shared()->hasAccess(url, Permissions::readAccess());
    if (!accessUsable(access, url)) return;
    // Held until the desktop reports the end of the opening.
    const std::string accessID =
        SecurityScopedURLManager::shared()->beginAccess(access.bookmarkData, UsedSecurityScopedURLSource::open);
    // One alert for a start that failed: the files' own when files were handed over.
    auto completion = [name = url.absoluteString(), path = url.path(), accessID, application = isApplication(url),
                       batch = joinBatch()](std::optional<std::string> error, bool filesAlerted) {
        if (error) logOpen(LogLevel::Error, "open failed: %{public}@", "[" + name + "] - " + *error);
        else logOpen(LogLevel::Default, "open successful: [%{public}@]", name);
        SecurityScopedURLManager::shared()->endAccess(accessID);
        if (error && !filesAlerted) {
            if (application) sayFailure(batch, {applicationNotStarted, *error});
            else sayFailure(batch, {documentNotOpened, path + ": " + *error});
        }
        completedInBatch(batch);
    };
    if (objects && !objects->empty()) {
        // Objects that are gone are left out; the application opens all the same.
        std::vector<platform::URL> files;
        for (const auto& object : *objects) {
            // A path, or the text of a file URL as a drop may hand it over.
            auto file = platform::URL::fromString(object);
            if (!file || !file->isFileURL()) file = platform::URL::fileURL(object);
            if (isReachable(*file)) files.push_back(*file);
        }
        // The user handed these files over and waits for them to open: a
        // start that fails (too many files for one command line, say) is
        // said, not only logged.
        workspace->openURLs(files, url, openConfiguration(),
                            [completion, name = url.path(), count = files.size(), batch = batch_](
                                std::shared_ptr<platform::RunningApplication>, std::optional<std::string> error) {
                                // Said before the opening counts as reported back.
                                if (error)
                                    sayFailure(batch, {L10n::openWithFilesError.value(),
                                                       name + ": " + *error + " (" + std::to_string(count) +
                                                           (count == 1 ? " file)" : " files)")});
                                completion(error, true);
                            });
        return;
    }
    workspace->openURL(url, openConfiguration(),
                       [completion](std::shared_ptr<platform::RunningApplication>, std::optional<std::string> error) {
                           completion(error, false);
                       });
}

void OpenObject::openFilesWithApplication(const platform::URL& document, const platform::URL& application) {
    if (!reachableOrSaid(document) || !reachableOrSaid(application)) return;
    const auto sandbox = SandboxFileAccess::shared();
    // Both are asked before either answer is looked at.
    const auto documentAccess = sandbox->hasAccess(document, Permissions::readAccess());
    const auto applicationAccess = sandbox->hasAccess(application, Permissions::readAccess());
    if (!accessUsable(documentAccess, document) || !accessUsable(applicationAccess, application)) return;
    const auto manager = SecurityScopedURLManager::shared();
    const std::string documentID = manager->beginAccess(documentAccess.bookmarkData, UsedSecurityScopedURLSource::open);
    const std::string applicationID =
        manager->beginAccess(applicationAccess.bookmarkData, UsedSecurityScopedURLSource::open);
    workspace->openURLs(
        {document}, application, openConfiguration(),
        [documentName = document.absoluteString(), applicationName = application.absoluteString(), documentID,
         applicationID, batch = joinBatch()](std::shared_ptr<platform::RunningApplication>,
                                             std::optional<std::string> error) {
            if (error)
                logOpen(LogLevel::Error, "open failed: %{public}@", "[" + documentName + "] - " + *error);
            else
                logOpen(LogLevel::Default, "open successful: %{public}@",
                        "[" + documentName + "] with [" + applicationName + "]");
            SecurityScopedURLManager::shared()->endAccess(documentID);
            SecurityScopedURLManager::shared()->endAccess(applicationID);
            if (error) sayFailure(batch, {applicationNotStarted, *error});
            completedInBatch(batch);
        });
}

}  // namespace frelt
