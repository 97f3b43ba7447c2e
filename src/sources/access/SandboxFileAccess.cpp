/*
 * Decides whether a location may be used, by the process's own rights or by a stored bookmark
 * grant, and asks the user through an open panel when neither suffices. `examine` gathers the disk
 * findings into an Examination, which the request methods then act on. A request ends in a Result
 * passed to the completion, and a grant that had to be started stays started only while that
 * completion runs. The two variants at the end of the request path move the remaining disk work to
 * a worker. All of them share one bookmark store, loaded on construction and saved on destruction.
 */
#include "sources/access/SandboxFileAccess.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "sources/FileHelpers.h"
#include "store/LocalizedStrings.h"
#include "store/Logging.h"
#include "store/ShowAlert.h"

namespace frelt {

namespace {

namespace fs = std::filesystem;

template <class... Args>
void logAccess(LogLevel level, std::string_view format, const Args&... args) {
    log(LogCategory::sandboxFileAccess, level, format, args...);
}

const char* text(bool value) { return value ? "true" : "false"; }

// Only a request that accepts writing and not mere reading asks to write:
// the launch's question for the root folder's grant accepts neither, and
// "/", which no user may write, is to be read.
bool asksToWrite(Permissions acceptable) {
    // For example, writeAccess() is 5 (grant or read/write), so it asks to write; readAccess() is
    // 3 and lacks flag 4, so it does not; a set of 7 holds flag 2 as well and counts as reading.
    return acceptable.contains(Permissions::readWrite()) && !acceptable.contains(Permissions::readOnly());
}

bool isFolder(const std::string& path) {
    std::error_code error;
    // The error-code overload turns a missing or unreadable path into false instead of an
    // exception.
    return fs::is_directory(path, error);
}

}  // namespace

std::shared_ptr<SandboxFileAccess> SandboxFileAccess::shared() {
    // The instance has to be owned by a shared_ptr, because the asynchronous paths below call
    // shared_from_this.
    return platform::singleInstance<SandboxFileAccess>([] { return std::make_shared<SandboxFileAccess>(Private{}); });
}

SandboxFileAccess::SandboxFileAccess(Private)
    : title(localization::localizedByEnglishKey("Allow Access")),
      prompt(L10n::SandboxDlg_Prompt.value()),
      dialogQueue_(platform::dispatch::Queue::makeSerial("SandboxFileAccessDialogQueue")),
      persistanceBookmarkStorage_(SandboxFileAccessPersistDictionary::make()) {
    persistanceBookmarkStorage_->loadBookmarks();
}

// Neither the renewal of a stale grant nor persistPermission calls saveBookmarks itself; this call
// covers what they put in the store.
SandboxFileAccess::~SandboxFileAccess() { persistanceBookmarkStorage_->saveBookmarks(); }

platform::URL SandboxFileAccess::lookupURL(const platform::URL& url) {
    const std::string path = url.standardized().path();
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists and appends the rest as
    // it is, so a file on an unmounted volume still gets a usable key. If it fails, the
    // standardized path serves instead.
    const fs::path resolved = fs::weakly_canonical(path, error);
    const std::string lookup = error || resolved.empty() ? path : resolved.string();
    // A URL already marked as a folder keeps that mark even when the folder is missing and cannot
    // be examined.
    return platform::URL::fileURL(lookup, url.hasDirectoryPath() || isFolder(lookup));
}

// Only looks: no panel is shown and no grant is started. A resolvable grant is enough if
// `acceptable` includes the bookmark flag.
bool SandboxFileAccess::canAccess(const platform::URL& url, Permissions acceptable) {
    return accessInfo(url).permissions.allows(acceptable);
}

// Combines two independent sources: the stored grant and the process's rights. A readable and
// writable file without a grant yields 2 + 4 = 6, with a grant 7. The call can change the store,
// since a stale grant is renewed on the way.
AccessInfo SandboxFileAccess::accessInfo(const platform::URL& url) {
    AccessInfo info;
    auto [grantURL, grantData] = allowedURLAndBookmarkData(url);
    // Tests the URL, not the data: a grant that exists but does not resolve must not count as
    // permission.
    if (grantURL) info.permissions.insert(Permissions::bookmark());
    if (isReachable(url) && platform::fileaccess::isReadable(url.path()))
        info.permissions.insert(Permissions::readOnly());
    if (isReachable(url) && platform::fileaccess::isReadWritable(url.path()))
        info.permissions.insert(Permissions::readWrite());
    info.securityScopedURL = std::move(grantURL);
    info.bookmarkData = std::move(grantData);
    const auto& found = info.permissions;
    logAccess(LogLevel::Default, "AccessInfo: %{public}@",
              std::string("[Read: ") + text(found.contains(Permissions::readOnly())) +
                  "] [Read/Write: " + text(found.contains(Permissions::readWrite())) +
                  "] [Bookmark: " + text(found.contains(Permissions::bookmark())) + "]" + " : " + url.absoluteString());
    return info;
}

// Answers nothing when no grant covers the location, the data alone when the grant does not
// resolve, and both when it does. A stale grant that still resolves is replaced before it is
// returned.
std::pair<std::optional<platform::URL>, std::optional<platform::Data>> SandboxFileAccess::allowedURLAndBookmarkData(
    const platform::URL& url) {
    const auto& store = persistanceBookmarkStorage_;
    const auto data = store->bookmarkData(lookupURL(url));
    if (!data) return {std::nullopt, std::nullopt};
    const auto resolved = platform::bookmark::resolve(*data);
    if (!resolved) return {std::nullopt, data};
    if (!resolved->isStale) return {resolved->url, data};

    logAccess(LogLevel::Error, "allowedURLAndBookmarkData -> BookmarkData is Stale, try to recreate it ...");
    // The stale grant may be stored under an enclosing folder (or "/"), not
    // under the looked-up location: remove it where it is, and never a
    // location's own grant that merely lies beneath it.
    std::vector<platform::URL> staleKeys;
    // Keys are gathered here and cleared afterwards, so the store is not changed during the walk.
    // Matching on the data finds each key that holds this same grant.
    store->forEachBookmark([&](const platform::URL& key, const platform::Data& stored) {
        if (stored == *data) staleKeys.push_back(key);
    });
    for (const auto& key : staleKeys) store->clearBookmark(key);
    auto renewed = platform::bookmark::create(resolved->url);
    if (!renewed) {
        logAccess(LogLevel::Error, "allowedURLAndBookmarkData -> Unable to recreate stale BookmarkData!");
        // The old entries are already cleared, so the caller sees the same answer as for a
        // location that never had a grant.
        return {std::nullopt, std::nullopt};
    }
    // Stored under the location the grant resolved to, which can differ from the key the old data
    // stood under.
    store->setBookmark(renewed, resolved->url);
    return {resolved->url, renewed};
}

// Takes the disk looks a later request needs, so the Examination can be made on one thread and
// acted on in another. It is a snapshot: rights or grants changed afterwards are not seen by
// needsPanel or requestAccess.
SandboxFileAccess::Examination SandboxFileAccess::examine(const platform::URL& url, Permissions acceptable) {
    Examination examined{url, acceptable, accessInfo(url)};
    const bool writing = asksToWrite(acceptable);
    // An empty set asks for nothing, so it cannot be refused.
    examined.refusedBySystem = !acceptable.isEmpty() && platform::fileaccess::isRefusedBySystem(url.path(), writing);
    if (!examined.refusedBySystem && !examined.info.permissions.allows(acceptable)) {
        // Worked out only when a panel may follow. This condition is the same as needsPanel's, and
        // the two must stay in step.
        examined.lookup = lookupURL(url);
        examined.panelStart = existingAncestor(*examined.lookup);
    }
    return examined;
}

void SandboxFileAccess::requestAccess(const platform::URL& url, Permissions acceptable, bool askIfNecessary,
                                      const std::shared_ptr<platform::Window>& window, bool persistPermission,
                                      Completion completion) {
    requestAccess(examine(url, acceptable), askIfNecessary, window, persistPermission, std::move(completion));
}

// Tests in a fixed order: refused by the system, not acceptable, acceptable. The completion runs
// before this returns, except when a panel is shown as a sheet on `window`; then it runs once the
// user has answered.
void SandboxFileAccess::requestAccess(const Examination& examined, bool askIfNecessary,
                                      const std::shared_ptr<platform::Window>& window, bool persistPermission,
                                      Completion completion) {
    const platform::URL& url = examined.url;
    const Permissions acceptable = examined.acceptable;
    const AccessInfo& info = examined.info;
    // A file that is there but that the system refuses us by its permissions
    // stays refused whatever the user chooses in the panel: say so plainly,
    // store no grant. Grants help where the location is missing (a volume
    // not mounted, a file moved).
    const bool writing = asksToWrite(acceptable);
    // Must come before the `allows` test: with acceptable 3, a covering grant (flag 1) would pass
    // that test even though the system refuses the file.
    if (examined.refusedBySystem) {
        const std::string path = url.path();
        // Logged whether or not debug logging is on: it is why an opening failed.
        logging::logObject(LogCategory::sandboxFileAccess).write(LogLevel::Error, "Access refused by the system's permissions: " + path);
        if (askIfNecessary && platform::dispatch::isMainThread()) {
            const std::string name = std::filesystem::path(path).filename().string();
            // "/" has no file name, so the whole path is shown in its place.
            showAlert("\u201c" + platform::text::isolated(name.empty() ? path : name) + "\u201d cannot be " +
                          (writing ? "written" : "read"),
                      "The system does not allow Frelt to " + std::string(writing ? "write " : "read ") +
                          platform::text::isolated(path) +
                          ": its permissions refuse it. Choosing it in a file dialog cannot change that; its owner can "
                          "change its permissions.");
        }
        // Reported with the same failure as a panel the user declined; only the log and the alert
        // tell the two apart.
        if (completion) completion(Result{info, Fail::userDidntGrantPermission});
        return;
    }
    if (!info.permissions.allows(acceptable)) {
        if (askIfNecessary && platform::dispatch::isMainThread()) {
            // The callback holds a shared pointer to this object and copies of its arguments,
            // because a sheet outlives this call and the caller's references. The completion is
            // left to handlePanelResult.
            askPermission(examined.lookup ? *examined.lookup : lookupURL(url), window,
                          [self = shared_from_this(), url, completion, info, persistPermission,
                           acceptable](const std::optional<platform::URL>& chosen) {
                              self->handlePanelResult(url, completion, info, persistPermission, acceptable, chosen);
                          },
                          examined.panelStart);
            return;
        }
        if (askIfNecessary) {
            logAccess(LogLevel::Error,
                      "Access not possible and the permission panel cannot be shown off the main thread for %{public}@",
                      url.absoluteString());
        } else {
            logAccess(LogLevel::Error, "Access not possible and we do not want to ask for permission for %{public}@",
                      url.absoluteString());
        }
        // Tells the caller that nobody was asked, as opposed to userDidntGrantPermission, where
        // asking was refused or useless.
        if (completion) completion(Result{info, Fail::needToAskPermission});
        return;
    }
    logAccess(LogLevel::Default, "Access possible to %{public}@", url.absoluteString());
    secureAccess(info, completion);
}

// Ends the panel route: a cancelled panel or an insufficient choice is refused, while a sufficient
// one goes through secureAccess like a location that needed no panel.
void SandboxFileAccess::handlePanelResult(const platform::URL& requested, const Completion& completion,
                                          const AccessInfo& info, bool persistPermission, Permissions acceptable,
                                          const std::optional<platform::URL>& chosen) {
    if (!chosen) {
        // Nothing was chosen, so the earlier findings still stand and are passed on without
        // another look.
        if (completion) completion(refuseChoice(requested, info));
        return;
    }
    const Choice choice = keepChoice(requested, *chosen, persistPermission);
    if (!choiceGivesAccess(choice, acceptable)) {
        if (completion) completion(refuseChoice(requested, choice.info));
        return;
    }
    secureAccess(acceptChoice(requested, choice.info).info, completion);
}

// Stores a grant for what the user chose, then examines what the caller requested. Without
// `persistPermission` nothing is stored, and only plain rights or an earlier grant can count.
SandboxFileAccess::Choice SandboxFileAccess::keepChoice(const platform::URL& requested, const platform::URL& chosen,
                                                        bool persistPermission) {
    Choice choice;
    if (persistPermission) {
        // Stored under the form the walk up finds: a folder's URL ends with "/".
        const platform::URL key =
            platform::URL::fileURL(chosen.path(), chosen.hasDirectoryPath() || isFolder(chosen.path()));
        std::string error;
        if (auto data = platform::bookmark::create(key, &error)) {
            persistanceBookmarkStorage_->setBookmark(data, key);
        } else {
            // Makes choiceGivesAccess refuse the choice, whatever the examination below finds.
            choice.grantKept = false;
            logAccess(LogLevel::Error, "! Unable to keep the permission: %{public}@", error);
        }
        // Saved at once, so a grant the user has just given does not depend on the destructor
        // running.
        persistanceBookmarkStorage_->saveBookmarks();
    }
    // Examines the requested location, not the chosen one. If "/home/a/music" was chosen for
    // "/home/a/docs/x.txt", the new grant does not cover the file and the flag for it stays unset.
    choice.info = accessInfo(requested);
    return choice;
}

bool SandboxFileAccess::choiceGivesAccess(const Choice& choice, Permissions acceptable) {
    // The choice must actually give what the caller accepts: a grant that
    // could not be kept, or a folder that does not cover the location, is no
    // permission.
    return choice.grantKept && choice.info.permissions.allows(acceptable);
}

SandboxFileAccess::Result SandboxFileAccess::refuseChoice(const platform::URL& requested, const AccessInfo& info) {
    logAccess(LogLevel::Default, "Access not possible and user did not grant permission for %{public}@",
              requested.absoluteString());
    return Result{info, Fail::userDidntGrantPermission};
}

// Success here means only that the permission suffices; beginAccess can still turn it into a
// failure when the grant does not start.
SandboxFileAccess::Result SandboxFileAccess::acceptChoice(const platform::URL& requested, const AccessInfo& info) {
    logAccess(LogLevel::Default, "Access possible to %{public}@", requested.absoluteString());
    return Result{info, std::nullopt};
}

bool SandboxFileAccess::needsPanel(const Examination& examined) {
    return !examined.refusedBySystem && !examined.info.permissions.allows(examined.acceptable);
}

// Relies on the null window: the panel then runs modally and the callback fires before
// askPermission returns, so capturing the local by reference is valid. Off the main thread the
// answer is none.
std::optional<platform::URL> SandboxFileAccess::choose(const Examination& examined) {
    std::optional<platform::URL> chosen;
    askPermission(examined.lookup ? *examined.lookup : lookupURL(examined.url), nullptr,
                  [&chosen](const std::optional<platform::URL>& choice) { chosen = choice; }, examined.panelStart);
    return chosen;
}

namespace {

// True when neither plain flag was found but a grant resolved; only then does access have to be
// started and later stopped.
bool onlyTheGrantGivesAccess(const AccessInfo& info) {
    const auto& found = info.permissions;
    const bool plain = found.contains(Permissions::readOnly()) || found.contains(Permissions::readWrite());
    return !plain && info.securityScopedURL;
}

}  // namespace

// Starts the grant if it is needed. A URL in the second member means access was started, and the
// caller must stop it once the completion has run. A failed result passes through untouched.
SandboxFileAccess::BegunAccess SandboxFileAccess::beginAccess(Result result) {
    if (!result.succeeded()) return {std::move(result), std::nullopt};
    if (!onlyTheGrantGivesAccess(result.info)) {
        logAccess(LogLevel::Default, "secureAccess -> Access allowed without SecurityScopedBookmark");
        return {std::move(result), std::nullopt};
    }
    // A copy, because `result` is moved into the return value before this URL is.
    const platform::URL url = *result.info.securityScopedURL;
    if (!platform::bookmark::startAccessing(url)) {
        logAccess(LogLevel::Fault, "secureAccess -> Unexpectedly failed to startAccessingSecurityScopedResource");
        result.failure = Fail::unexpectedlyUnableToAccessBookmark;
        return {std::move(result), std::nullopt};
    }
    logAccess(LogLevel::Default, "secureAccess -> Access allowed with SecurityScopedBookmark: %{public}@",
              url.absoluteString());
    return {std::move(result), url};
}

// Wraps the completion between starting and stopping the grant. Work that relies on the grant has
// to finish inside the completion: by the time the result is returned, access has ended.
SandboxFileAccess::Result SandboxFileAccess::secureAccess(const AccessInfo& info, const Completion& completion) {
    const BegunAccess access = beginAccess(Result{info, std::nullopt});
    if (completion) completion(access.result);
    if (access.begun) platform::bookmark::stopAccessing(*access.begun);
    return access.result;
}

// Tells whether acting on the examination needs more disk work: keeping and re-examining a panel
// choice, or starting a grant.
bool SandboxFileAccess::meetsDiskAgain(const Examination& examined) {
    // Needed although needsPanel already excludes refusals: a refused file under a covering grant
    // would otherwise count as one whose grant must be started.
    if (examined.refusedBySystem) return false;
    return needsPanel(examined) || onlyTheGrantGivesAccess(examined.info);
}

// Never shows a panel or an alert. What needs no further disk work, and what would need a panel,
// is answered immediately on the calling thread; a location open only through its grant has that
// grant started on a worker.
void SandboxFileAccess::requestAccessAskingNobody(const Examination& examined, Completion completion,
                                                  MainThreadStep toMainThread) {
    // Asking is switched off, so a location that needs a panel fails at once with
    // needToAskPermission.
    if (!meetsDiskAgain(examined) || needsPanel(examined))
        return requestAccess(examined, false, nullptr, true, std::move(completion));
    logAccess(LogLevel::Default, "Access possible to %{public}@", examined.url.absoluteString());
    platform::dispatch::Queue::global()->async([self = shared_from_this(), info = examined.info,
                                                completion = std::move(completion),
                                                toMainThread = std::move(toMainThread)] {
        auto access = std::make_shared<BegunAccess>(self->beginAccess(Result{info, std::nullopt}));
        // `toMainThread` must run the step it is given, because both the completion and the end of
        // the access are in it. The shared pointer carries the begun access from the worker to
        // that step.
        toMainThread([access, completion] {
            if (completion) completion(access->result);
            if (access->begun) platform::bookmark::stopAccessing(*access->begun);
        });
    });
}

// Call on the main thread: the panel is shown from here, and elsewhere it would count as
// cancelled. Only the user's choice is awaited here; storing the grant, examining again and
// starting access are done on a worker.
void SandboxFileAccess::requestAccessLettingWindowAnswer(const Examination& examined, Completion completion) {
    // No panel can come up on this branch; asking stays on so that a refusal by the system is
    // still shown as an alert.
    if (!meetsDiskAgain(examined)) return requestAccess(examined, true, nullptr, true, std::move(completion));
    using platform::dispatch::Queue;
    // Decided on a worker, its access begun there; handed to the completion
    // on the main thread, and the access ended after it.
    const auto settleOnWorker = [self = shared_from_this(), completion](std::function<Result()> decide) {
        // `decide` runs on the worker because it may touch the disk. A refused result passes
        // through beginAccess unchanged and reaches the completion by the same path.
        Queue::global()->async([self, decide = std::move(decide), completion] {
            auto access = std::make_shared<BegunAccess>(self->beginAccess(decide()));
            Queue::main()->async([access, completion] {
                if (completion) completion(access->result);
                if (access->begun) platform::bookmark::stopAccessing(*access->begun);
            });
        });
    };
    const platform::URL& url = examined.url;
    if (!needsPanel(examined)) {
        logAccess(LogLevel::Default, "Access possible to %{public}@", url.absoluteString());
        // The decision is already known here; only starting the grant is left for the worker.
        return settleOnWorker([info = examined.info] { return Result{info, std::nullopt}; });
    }
    const auto chosen = choose(examined);
    if (!chosen) {
        // A cancelled panel needs no disk, so the completion runs directly, before this method
        // returns.
        if (completion) completion(refuseChoice(url, examined.info));
        return;
    }
    // Captures the examination and the choice by value, since the caller's reference may be gone
    // when the worker gets to them.
    settleOnWorker([self = shared_from_this(), examined, chosen = *chosen] {
        const Choice choice = self->keepChoice(examined.url, chosen, true);
        if (!choiceGivesAccess(choice, examined.acceptable)) return self->refuseChoice(examined.url, choice.info);
        return self->acceptChoice(examined.url, choice.info);
    });
}

// Creates a grant without asking anyone. If none can be created the store is left as it was and
// the answer is none.
std::optional<platform::Data> SandboxFileAccess::persistPermission(const platform::URL& url) {
    auto data = platform::bookmark::create(url);
    if (data) persistanceBookmarkStorage_->setBookmark(data, url);
    return data;
}

// Walks up until something exists. With only "/media" present, "/media/usb/a.txt" goes to
// "/media/usb", then to "/media", which is returned as a folder. An existing file is returned
// itself.
platform::URL SandboxFileAccess::existingAncestor(const platform::URL& url) {
    std::string path = url.path();
    if (path.size() < 2) return platform::URL::fileURL(path.empty() ? "/" : path, true);
    for (;;) {
        if (isFileReachable(path)) break;
        path = fs::path(path).parent_path().string();
        // Stops at "/" without looking at it; its parent is "/" again, so the walk would not end
        // there.
        if (path.size() < 2) break;
    }
    // A relative path runs out of parents and becomes empty; the panel then starts at the root.
    if (path.empty()) path = "/";
    return platform::URL::fileURL(path, isFolder(path));
}

// Returns the delegate beside the panel because the caller has to keep it alive for as long as the
// panel is in use.
std::pair<std::shared_ptr<platform::OpenPanel>, std::shared_ptr<SandboxFileAccessOpenSavePanelDelegate>>
SandboxFileAccess::makeOpenPanel(const platform::URL& url, const std::optional<platform::URL>& start) {
    auto delegate = std::make_shared<SandboxFileAccessOpenSavePanelDelegate>(url);
    // A start found by `examine` saves the walk up the disk on the thread that shows the panel.
    const platform::URL startURL = start ? *start : existingAncestor(url);
    const bool startIsFolder = startURL.hasDirectoryPath();
    auto panel = platform::OpenPanel::make();
    panel->setMessage(message ? *message : defaultMessage(url));
    panel->setCanCreateDirectories(false);
    // Files can be chosen only when the start is a file, that is, when the location itself exists.
    // For a missing file the panel starts in a folder and offers folders only.
    panel->setCanChooseFiles(!startIsFolder);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setPrompt(prompt);
    panel->setTitle(title);
    panel->setShowsHiddenFiles(false);
    panel->setDirectoryURL(startURL);
    panel->setDelegate(delegate);
    return {panel, delegate};
}

// Reports one URL or none. Without a window it blocks until the user answers and calls the
// completion before returning; with one it returns at once and the completion follows later.
void SandboxFileAccess::askPermission(const platform::URL& url, const std::shared_ptr<platform::Window>& window,
                                      std::function<void(const std::optional<platform::URL>&)> completion,
                                      const std::optional<platform::URL>& start) {
    // The panel needs the main thread; elsewhere nobody can choose, which is
    // said at once rather than never.
    if (!platform::dispatch::isMainThread()) {
        if (completion) completion(std::nullopt);
        return;
    }
    auto [panel, delegate] = makeOpenPanel(url, start);
    platform::Application::shared()->activate(true);
    if (!window) {
        // An OK without a URL counts as cancelled. The local `delegate` lives through runModal, so
        // nothing else has to hold it here.
        const bool chosen = panel->runModal() == platform::modalresponse::ok && !panel->url().isEmpty();
        if (completion) completion(chosen ? std::optional<platform::URL>(panel->url()) : std::nullopt);
        return;
    }
    // The panel holds its delegate weakly: the completion keeps it alive.
    panel->beginSheetModal(window, [panel = panel, delegate = delegate,
                                    completion = std::move(completion)](platform::ModalResponse response) {
        const bool chosen = response == platform::modalresponse::ok && !panel->url().isEmpty();
        if (completion) completion(chosen ? std::optional<platform::URL>(panel->url()) : std::nullopt);
    });
}

SandboxFileAccess::HasAccessAnswer SandboxFileAccess::hasAccess(const platform::URL& url, Permissions acceptable,
                                                                bool askIfNecessary) {
    return hasAccess(examine(url, acceptable), askIfNecessary);
}

// Turns the request into a direct answer. A grant started for it has been stopped again by the
// time this returns, so the answer tells what is possible and leaves no access open.
SandboxFileAccess::HasAccessAnswer SandboxFileAccess::hasAccess(const Examination& examined, bool askIfNecessary) {
    HasAccessAnswer answer;
    // Without a window the completion runs before requestAccess returns.
    requestAccess(examined, askIfNecessary, nullptr, true,
                  [&](const Result& result) { answer = answerFor(examined, result); });
    return answer;
}

// Reports the first flag that was both found and accepted, plain rights before the grant. With
// acceptable 5 and found 6, reading is skipped because 5 lacks flag 2, and read/write matches.
// With an empty set no branch matches: access is granted without bookmark data.
SandboxFileAccess::HasAccessAnswer SandboxFileAccess::answerFor(const Examination& examined, const Result& result) {
    const platform::URL& url = examined.url;
    const Permissions acceptable = examined.acceptable;
    HasAccessAnswer answer;
    if (!result.succeeded()) {
        logAccess(LogLevel::Error, "hasAccess: We need access but something got wrong: %{public}@",
                  url.absoluteString());
        return answer;
    }
    const AccessInfo& info = result.info;
    const Permissions found = info.permissions;
    // Data whose grant did not resolve is not handed out.
    const bool grantComplete = info.securityScopedURL && info.bookmarkData;
    const auto both = [&](Permissions flag) { return found.contains(flag) && acceptable.contains(flag); };
    answer.hasAccess = true;
    if (both(Permissions::readOnly())) {
        answer.bookmarkData = grantComplete ? info.bookmarkData : std::nullopt;
        logAccess(LogLevel::Default, "hasAccess: We have readonly-Access without Bookmark to: %{public}@",
                  url.absoluteString());
    } else if (both(Permissions::readWrite())) {
        answer.bookmarkData = grantComplete ? info.bookmarkData : std::nullopt;
        logAccess(LogLevel::Default, "hasAccess: We have read/write-Access without Bookmark to: %{public}@",
                  url.absoluteString());
    } else if (both(Permissions::bookmark())) {
        // Reached only when no accepted plain right was found, so access depends on the grant.
        answer.viaBookmark = true;
        if (grantComplete) {
            answer.bookmarkData = info.bookmarkData;
            logAccess(LogLevel::Default, "hasAccess: We have access with Bookmark to: %{public}@", url.absoluteString());
        } else {
            logAccess(LogLevel::Error, "hasAccess: We need Bookmark-Access but something got wrong: %{public}@",
                      url.absoluteString());
        }
    }
    return answer;
}

// Prefers the display name; a missing key or a value that is not text moves on to the next one.
// With programInformation the answer is "Frelt".
std::string SandboxFileAccess::applicationName(const platform::ValueDictionary& information) {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        auto it = information.find(key);
        if (it != information.end() && it->second.asString()) return *it->second.asString();
    }
    return "This App";
}

// The version and build come from the build (CMakeLists.txt).
#ifndef FRELT_VERSION
#define FRELT_VERSION ""
#endif
#ifndef FRELT_BUILD
// Lets the file compile when the build defines no number; the entry is then an empty text.
#define FRELT_BUILD ""
#endif

const platform::ValueDictionary& SandboxFileAccess::programInformation() {
    // Built on first use and kept until exit, so callers may hold the reference.
    static const platform::ValueDictionary information{
        {"CFBundleName", platform::Value("Frelt")},
        {"CFBundleShortVersionString", platform::Value(FRELT_VERSION)},
        {"CFBundleVersion", platform::Value(FRELT_BUILD)},
    };
    return information;
}

// Used when no `message` is set. For "/home/a/x.txt" it begins "Frelt needs to access 'x.txt'":
// just the last component appears, not the folder.
std::string SandboxFileAccess::defaultMessage(const platform::URL& url) const {
    return applicationName(programInformation()) + " needs to access '" + url.lastPathComponent() +
           "' to continue. Click Allow to continue.";
}

}  // namespace frelt
