#include "sources/open/OpenObject.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "platform/linux/DesktopEntry.h"
#include "sources/FileHelpers.h"
#include "sources/access/ProbeVolume.h"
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
    willLookAtDisk(path);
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

constexpr const char* folderNotOpened = "The folder could not be opened";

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
        bool reportedByDesktop = false;  // came back from a start, after the openings
    };
    // An opening of the batch that goes on once those asked for before it
    // have: ready when its disk's answers are in.
    struct Turn {
        std::function<void()> act;
        bool ready = false;
    };
    int pending = 0;  // openings whose completion has not come yet
    bool ended = false;
    bool takingTurns = false;  // an opening of the line is under way
    std::vector<Failure> failures;
    std::deque<std::shared_ptr<Turn>> turns;  // openings still waiting, in the order asked for

    // Once the batch has ended and every opening has reported back: one
    // alert for all that failed.
    void settleIfDone() {
        if (!ended || pending > 0) return;
        auto all = std::exchange(failures, {});
        // What was found while opening comes first, each in the order of the
        // entries, then what the desktop reported: the list reads the same
        // however long the disk took to answer.
        std::stable_partition(all.begin(), all.end(), [](const Failure& failure) { return !failure.reportedByDesktop; });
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

// A failure the desktop reported for a start.
void sayDesktopFailure(const std::shared_ptr<OpenObject::Batch>& batch, OpenObject::Batch::Failure failure) {
    failure.reportedByDesktop = true;
    sayFailure(batch, std::move(failure));
}

// What was handed to an application, as the alert counts it: a dropped link
// is no file.
std::string handedOverCount(const std::vector<platform::URL>& handed) {
    const auto files = static_cast<std::size_t>(
        std::count_if(handed.begin(), handed.end(), [](const platform::URL& u) { return u.isFileURL(); }));
    const auto links = handed.size() - files;
    const auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (!links) return counted(files, "file", "files");
    if (!files) return counted(links, "link", "links");
    return counted(files, "file", "files") + " and " + counted(links, "link", "links");
}

// An opening of a batch has reported back.
void completedInBatch(const std::shared_ptr<OpenObject::Batch>& batch) {
    if (!batch) return;
    --batch->pending;
    batch->settleIfDone();
}

// The batch (none outside one), counted as waiting for one more completion.
std::shared_ptr<OpenObject::Batch> joinBatch(const std::shared_ptr<OpenObject::Batch>& batch) {
    if (batch) ++batch->pending;
    return batch;
}

// A place in the batch's line for an opening asked for now.
std::shared_ptr<OpenObject::Batch::Turn> lineUp(const std::shared_ptr<OpenObject::Batch>& batch) {
    if (!batch) return nullptr;
    auto turn = std::make_shared<OpenObject::Batch::Turn>();
    batch->turns.push_back(turn);
    return turn;
}

// The opening of `turn` is ready: it goes on, with every ready one behind it,
// once all before it have.
void takeTurn(const std::shared_ptr<OpenObject::Batch>& batch, const std::shared_ptr<OpenObject::Batch::Turn>& turn,
              std::function<void()> act) {
    if (!batch || !turn) {
        act();
        return;
    }
    turn->act = std::move(act);
    turn->ready = true;
    // An opening can ask the user first (a link's question, the permission
    // panel), and the loop goes on while it asks: an opening behind it that
    // became ready meanwhile waits for it here, instead of opening beneath
    // the question or asking its own over it. The line goes on once the
    // opening under way is done.
    if (batch->takingTurns) return;
    batch->takingTurns = true;
    struct Done {
        OpenObject::Batch& batch;
        ~Done() { batch.takingTurns = false; }
    } done{*batch};
    while (!batch->turns.empty() && batch->turns.front()->ready) {
        const auto next = batch->turns.front();
        batch->turns.pop_front();
        next->act();
    }
}

// Runs an act in `turn` of the batch.
std::function<void(std::function<void()>)> inTurnOf(const std::shared_ptr<OpenObject::Batch>& batch,
                                                    const std::shared_ptr<OpenObject::Batch::Turn>& turn) {
    return [batch, turn](std::function<void()> act) { takeTurn(batch, turn, std::move(act)); };
}

}  // namespace

// One opening: its batch, and what it asked of the disk. Asking mode runs the
// steps on a worker only to ask; acting mode runs them again on the main
// thread from the answers, so that the same questions meet no disk there.
// A question the first run did not come to (the disk changed between) is
// asked when acting. Live mode asks and acts at once, for the steps called
// directly. A location the user chooses in the permission panel while acting
// is looked at off the main thread too: the acting run waits from then on
// (neither asks nor acts), and the opening runs again once the disk has
// answered.
struct OpenObject::Opening {
    enum class Mode { live, asking, acting, waiting };
    using HasAccessAnswer = SandboxFileAccess::HasAccessAnswer;

    // What the user chose in the permission panel, for the location examined.
    struct ChosenGrant {
        SandboxFileAccess::Examination examined;
        platform::URL chosen;
    };

    Mode mode = Mode::live;
    std::shared_ptr<Batch> batch;
    // The folder browser setting, read on the main thread when a folder is
    // met, and kept for the acting run.
    std::optional<std::string> folderBrowser;
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<SandboxFileAccess> sandbox;

    bool acts() const { return mode == Mode::live || mode == Mode::acting; }
    std::optional<ChosenGrant> grant;

    platform::URL resolved(const std::string& path) {
        return answer(resolvedURLs_, path, [&] { return resolvedFileURL(path); });
    }
    bool reachable(const platform::URL& url) {
        return answer(reachable_, url.absoluteString(), [&] { return isReachable(url); });
    }
    FileObjectKind kind(const platform::URL& url) {
        return answer(kinds_, url.absoluteString(), [&] { return fileObjectKind(url); });
    }
    bool application(const platform::URL& url) {
        return answer(applications_, url.absoluteString(), [&] { return isApplication(url); });
    }
    bool executable(const std::string& path) {
        return answer(executables_, path, [&] { return isExecutableFile(path); });
    }
    std::optional<platform::URL> defaultApplication(const platform::URL& url) {
        return answer(defaultApplications_, url.absoluteString(),
                      [&] { return workspace->URLForApplicationToOpenURL(url); });
    }
    std::optional<std::string> folderBrowserProgram(const std::string& setting) {
        return answer(browserPrograms_, setting, [&] { return frelt::folderBrowserProgram(setting); });
    }
    // The access to the URL. A worker asks nobody; what it found missing is
    // asked for on the main thread, where the user can grant it, from what
    // the worker found: the disk is not looked at there again.
    HasAccessAnswer access(const platform::URL& url) {
        const std::string key = url.absoluteString();
        if (mode == Mode::waiting) return {};
        if (mode == Mode::asking) {
            if (const auto found = accesses_.find(key); found != accesses_.end()) return found->second;
            const auto examined = examinations_.emplace(key, sandbox->examine(url, Permissions::readAccess())).first;
            return accesses_.emplace(key, sandbox->hasAccess(examined->second, false)).first->second;
        }
        if (mode == Mode::acting && accessFound(url)) return accesses_.at(key);
        if (const auto examined = examinations_.find(key); mode == Mode::acting && examined != examinations_.end()) {
            if (!SandboxFileAccess::needsPanel(examined->second)) return sandbox->hasAccess(examined->second);
            HasAccessAnswer refused;
            askForGrant(examined->second, [&](const SandboxFileAccess::Result& result) {
                refused = sandbox->answerFor(examined->second, result);
            });
            return refused;
        }
        return sandbox->hasAccess(url, Permissions::readAccess());
    }
    // Asks for the access with the user's help where needed, from what the
    // worker found when it looked.
    void requestAccess(const platform::URL& url, SandboxFileAccess::Completion completion) {
        if (mode == Mode::waiting) return;
        if (const auto examined = examinations_.find(url.absoluteString());
            mode == Mode::acting && examined != examinations_.end()) {
            if (SandboxFileAccess::needsPanel(examined->second)) askForGrant(examined->second, completion);
            else sandbox->requestAccess(examined->second, true, nullptr, true, std::move(completion));
            return;
        }
        sandbox->requestAccess(url, Permissions::readAccess(), true, nullptr, true, std::move(completion));
    }
    // The permission panel for what the asking run examined. Nothing chosen
    // is refused at once, through `refused`; a choice makes the run wait.
    void askForGrant(const SandboxFileAccess::Examination& examined, const SandboxFileAccess::Completion& refused) {
        const auto chosen = sandbox->choose(examined);
        if (!chosen) {
            if (refused) refused(sandbox->refuseChoice(examined.url, examined.info));
            return;
        }
        grant = ChosenGrant{examined, *chosen};
        mode = Mode::waiting;
    }
    bool accessFound(const platform::URL& url) const {
        const auto found = accesses_.find(url.absoluteString());
        return found != accesses_.end() && found->second.hasAccess;
    }
    // The access to the URL's grant that lasts until the desktop reports
    // back. Resolving the grant and beginning meet the grant's location,
    // which may lie on a disk that does not answer: the asking run begins it
    // on the worker and the acting run takes it over. One the acting run
    // does not come to ends with the opening.
    std::string beginAccess(const platform::URL& url, const HasAccessAnswer& access) {
        const auto& manager = begunAhead_->manager;
        const std::string key = url.absoluteString();
        switch (mode) {
            case Mode::live:
                return manager->beginAccess(access.bookmarkData, UsedSecurityScopedURLSource::open);
            case Mode::waiting:
                return {};
            case Mode::asking:
                if (!begunAhead_->identifiers.count(key))
                    begunAhead_->identifiers.emplace(
                        key, manager->beginAccess(access.bookmarkData, UsedSecurityScopedURLSource::open));
                return {};
            case Mode::acting:
                if (const auto found = begunAhead_->identifiers.find(key); found != begunAhead_->identifiers.end()) {
                    const std::string identifier = found->second;
                    begunAhead_->identifiers.erase(found);
                    return identifier;
                }
                return manager->beginAccess(access.bookmarkData, UsedSecurityScopedURLSource::open);
        }
        return {};
    }

private:
    struct BegunAhead {
        ~BegunAhead() {
            for (const auto& [key, identifier] : identifiers) manager->endAccess(identifier);
        }
        std::shared_ptr<SecurityScopedURLManager> manager = SecurityScopedURLManager::shared();
        std::map<std::string, std::string> identifiers;
    };
    std::shared_ptr<BegunAhead> begunAhead_ = std::make_shared<BegunAhead>();

    template <class T, class Look>
    T answer(std::map<std::string, T>& answers, const std::string& key, const Look& look) {
        if (mode == Mode::live) return look();
        if (const auto found = answers.find(key); found != answers.end()) return found->second;
        // Nothing acts on it any more.
        if (mode == Mode::waiting) return T{};
        return answers.emplace(key, look()).first->second;
    }

    std::map<std::string, platform::URL> resolvedURLs_;
    std::map<std::string, bool> reachable_, applications_, executables_;
    std::map<std::string, FileObjectKind> kinds_;
    std::map<std::string, std::optional<platform::URL>> defaultApplications_;
    std::map<std::string, std::optional<std::string>> browserPrograms_;
    std::map<std::string, HasAccessAnswer> accesses_;
    std::map<std::string, SandboxFileAccess::Examination> examinations_;
};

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

void OpenObject::beginBatch() {
    if (batchDepth_++ == 0) batch_ = std::make_shared<Batch>();
}

void OpenObject::endBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    const auto batch = std::exchange(batch_, nullptr);
    batch->ended = true;
    batch->settleIfDone();
}

void OpenObject::openLater(const std::shared_ptr<Batch>& batch, std::function<void(OpenObject&, Opening&)> steps,
                           std::function<void()> beforeAsking) {
    auto opening = std::make_shared<Opening>(atOnce());
    opening->mode = Opening::Mode::asking;
    opening->batch = joinBatch(batch);
    askThenAct(opening, inTurnOf(opening->batch, lineUp(opening->batch)), std::move(steps), std::move(beforeAsking));
}

void OpenObject::askThenAct(const std::shared_ptr<Opening>& opening, Turn inTurn,
                            std::function<void(OpenObject&, Opening&)> steps, std::function<void()> beforeAsking) {
    platform::dispatch::Queue::global()->async(
        [weak = weak_from_this(), opening, steps = std::move(steps), beforeAsking = std::move(beforeAsking),
         inTurn = std::move(inTurn)] {
            if (beforeAsking) beforeAsking();
            if (const auto self = weak.lock()) steps(*self, *opening);
            platform::dispatch::Queue::main()->async([weak, opening, steps, inTurn] {
                // Quitting, the opener is gone: nothing opens any more.
                if (weak.expired()) return;
                opening->mode = Opening::Mode::acting;
                // Held weakly while it waits for its turn, as the batch holds it.
                inTurn([weak, opening, steps] {
                    if (const auto self = weak.lock()) {
                        steps(*self, *opening);
                        if (opening->grant) self->openAgainWithGrant(*opening, steps);
                    }
                    completedInBatch(opening->batch);
                });
            });
        });
}

void OpenObject::openAgainWithGrant(const Opening& waiting, const std::function<void(OpenObject&, Opening&)>& steps) {
    auto again = std::make_shared<Opening>(atOnce());
    again->mode = Opening::Mode::asking;
    again->batch = joinBatch(waiting.batch);
    // The openings of the batch behind this one wait for it as before.
    std::shared_ptr<Batch::Turn> turn;
    if (again->batch) {
        turn = std::make_shared<Batch::Turn>();
        again->batch->turns.push_front(turn);
    }
    auto inTurn = inTurnOf(again->batch, turn);
    const Opening::ChosenGrant grant = *waiting.grant;
    struct Kept {
        SandboxFileAccess::Choice choice;
        bool givesAccess = false;
    };
    const auto kept = std::make_shared<Kept>();
    // The grant kept and the location looked at again, on the worker, before
    // the opening asks anew: its answers then hold the grant.
    auto keep = [sandbox = again->sandbox, grant, kept] {
        kept->choice = sandbox->keepChoice(grant.examined.url, grant.chosen, true);
        kept->givesAccess = SandboxFileAccess::choiceGivesAccess(kept->choice, grant.examined.acceptable);
    };
    auto stepsWithGrant = [steps, grant, kept](OpenObject& self, Opening& opening) {
        if (kept->givesAccess) {
            steps(self, opening);
            return;
        }
        if (!opening.acts()) return;
        (void)opening.sandbox->answerFor(grant.examined,
                                         opening.sandbox->refuseChoice(grant.examined.url, kept->choice.info));
        logOpen(LogLevel::Error, "open failed: [%{public}@] - Access not possible", grant.examined.url.absoluteString());
    };
    askThenAct(again, std::move(inTurn), std::move(stepsWithGrant), std::move(keep));
}

void OpenObject::inTurn(std::function<void(OpenObject&, Opening&)> act) {
    if (!batch_ || batch_->turns.empty()) {
        auto opening = atOnce();
        act(*this, opening);
        return;
    }
    const auto batch = joinBatch(batch_);
    takeTurn(batch, lineUp(batch), [weak = weak_from_this(), batch, act = std::move(act)] {
        if (const auto self = weak.lock()) {
            auto opening = self->atOnce();
            opening.batch = batch;
            act(*self, opening);
        }
        completedInBatch(batch);
    });
}

bool OpenObject::reachableOrSaid(Opening& opening, const platform::URL& url, const std::string& shown) {
    if (opening.reachable(url)) return true;
    if (!opening.acts()) return false;
    logOpen(LogLevel::Error, "open failed: [%{public}@] - Unreachable", url.absoluteString());
    // Said in a sentence, and one line of the list when several fail.
    const std::string name = platform::text::onOneLine(shown.empty() ? url.path() : shown);
    sayFailure(opening.batch, {entryNotOpened, cannotBeReached(name), name});
    return false;
}

void OpenObject::openURLString(const std::string& urlString, const Objects& objects) {
    inTurn([urlString, objects](OpenObject& self, Opening& opening) { self.openURLString(opening, urlString, objects); });
}

void OpenObject::openURLString(Opening& opening, const std::string& urlString, const Objects& objects) {
    logOpen(LogLevel::Default, "Open URL: %{public}@", urlString);
    if (urlString.empty()) return;
    auto parsed = ParsedURL::make(urlString, objects);
    if (!parsed) {
        sayFailure(opening.batch, {L10n::openURLError.value(), urlString});
        return;
    }
    // None when the user cancelled a question: then nothing opens, silently.
    const auto resolved = parsed->urlRegExParser->resolvePlaceholders("\n");
    if (!resolved) return;
    // Typed or pasted as a browser shows it: the non-ASCII is encoded here
    // (what the placeholders put in is encoded already).
    const auto url = platform::URL::fromUserString(*resolved);
    if (!url) {
        sayFailure(opening.batch, {L10n::openURLError.value(), *resolved});
        return;
    }
    logOpen(LogLevel::Default, "Parsed URL: %{public}@", *resolved);
    if (url->isFileURL()) {
        // A file link looks at the disk as a file entry does.
        openLater(opening.batch, [file = *url](OpenObject& self, Opening& later) {
            self.openFileURL(later, file, std::nullopt);
        });
        return;
    }
    workspace->openURL(*url, openConfiguration(),
                       [link = *resolved, batch = joinBatch(opening.batch)](
                           std::shared_ptr<platform::RunningApplication>, std::optional<std::string> error) {
                           if (error) {
                               logOpen(LogLevel::Error, "open failed: %{public}@", *error);
                               sayDesktopFailure(batch, {linkNotOpened, link + ": " + *error});
                           }
                           completedInBatch(batch);
                       });
}

void OpenObject::openPath(const std::string& path, const Objects& objects) {
    if (path.empty()) return;
    openLater(
        batch_, [path, objects](OpenObject& self, Opening& opening) { self.openPath(opening, path, objects); },
        // A sleeping or automounted volume is woken before anything is asked of it.
        [path] { probeVolumeOfFile(platform::URL::fileURL(path)); });
}

void OpenObject::openPath(Opening& opening, const std::string& path, const Objects& objects) {
    const platform::URL url = opening.resolved(path);
    if (!reachableOrSaid(opening, url, path)) return;
    // The kind of a link is the link's own; the opening uses its target.
    switch (opening.kind(platform::URL::fileURL(path))) {
    case FileObjectKind::file:
    case FileObjectKind::application:
    case FileObjectKind::other: openFileOrApplication(opening, url, objects); break;
    case FileObjectKind::folder: openFolder(opening, url); break;
    case FileObjectKind::unreachable: break;
    }
}

// The steps called directly ask the disk and act at once.
OpenObject::Opening OpenObject::atOnce() {
    Opening opening;
    opening.batch = batch_;
    opening.workspace = workspace;
    opening.sandbox = SandboxFileAccess::shared();
    return opening;
}

void OpenObject::openFileOrApplication(const platform::URL& url, const Objects& objects) {
    auto opening = atOnce();
    openFileOrApplication(opening, url, objects);
}

void OpenObject::openFolder(const platform::URL& folder) {
    auto opening = atOnce();
    openFolder(opening, folder);
}

void OpenObject::revealInFileViewer(const platform::URL& folder) {
    auto opening = atOnce();
    revealInFileViewer(opening, folder);
}

void OpenObject::openFileURL(const platform::URL& url, const Objects& objects) {
    auto opening = atOnce();
    openFileURL(opening, url, objects);
}

void OpenObject::openFilesWithApplication(const platform::URL& document, const platform::URL& application) {
    auto opening = atOnce();
    openFilesWithApplication(opening, document, application);
}

void OpenObject::openFileOrApplication(Opening& opening, const platform::URL& url, const Objects& objects) {
    if (opening.application(url)) {
        openFileURL(opening, url, objects && !objects->empty() ? objects : std::nullopt);
        return;
    }
    // The objects reach only an application; a document drops them.
    const auto application = opening.defaultApplication(url);
    if (!application || platform::text::lowercased(application->path()) == platform::text::lowercased(url.path())) {
        openFileURL(opening, url, std::nullopt);
        return;
    }
    if (opening.executable(application->path())) openFilesWithApplication(opening, url, *application);
    else openFileURL(opening, url, std::nullopt);
}

void OpenObject::openFolder(Opening& opening, const platform::URL& folder) {
    if (!reachableOrSaid(opening, folder)) return;
    if (!opening.folderBrowser) {
        // Settings are the main thread's: a worker reads this one there (a
        // moment's wait), so that it can look for the browser program itself,
        // through PATH and home, which meets the disk.
        const auto read = [&opening] { opening.folderBrowser = Configuration::shared()->alternateFolderBrowser; };
        if (platform::dispatch::isMainThread()) read();
        else platform::dispatch::Queue::main()->sync(read);
    }
    const std::string& browser = *opening.folderBrowser;
    if (browser.empty()) {
        revealInFileViewer(opening, folder);
        return;
    }
    if (const auto program = opening.folderBrowserProgram(browser)) {
        openFilesWithApplication(opening, folder, platform::URL::fileURL(*program));
        return;
    }
    // The user chose a browser and would otherwise wonder why another one
    // comes up: the folder still opens, and the setting to mend is named.
    if (opening.acts()) {
        logOpen(LogLevel::Error, "open failed: [%{public}@] - Folder browser not found", browser);
        sayFailure(opening.batch, {folderBrowserNotFound, "\u201c" + browser + "\u201d, the folder browser set in the settings, is no "
                                                              "program that can be started, so " + folder.path() +
                                                              " opens in the desktop's file manager."});
    }
    revealInFileViewer(opening, folder);
}

void OpenObject::revealInFileViewer(Opening& opening, const platform::URL& folder) {
    if (!opening.reachable(folder)) {
        if (opening.acts())
            logOpen(LogLevel::Error, "! opening the URL failed (not reachable): %{public}@", folder.absoluteString());
        return;
    }
    if (!opening.acts()) {
        (void)opening.access(folder);
        return;
    }
    // The desktop may have no way to show a folder (no file manager, no
    // application for folders): the person waits for a window, so that is
    // said, as a document nothing opens is.
    const auto show = [workspace = workspace, folder, batch = opening.batch] {
        workspace->selectFile("", folder.path(), [folder, batch = joinBatch(batch)](std::optional<std::string> error) {
            if (error) {
                logOpen(LogLevel::Error, "open failed: %{public}@", "[" + folder.absoluteString() + "] - " + *error);
                sayDesktopFailure(batch, {folderNotOpened, platform::text::onOneLine(folder.path()) + ": " + *error});
            }
            completedInBatch(batch);
        });
    };
    // Found on the way here: nothing is left to ask.
    if (opening.mode == Opening::Mode::acting && opening.accessFound(folder)) {
        show();
        return;
    }
    opening.requestAccess(folder, [show](const SandboxFileAccess::Result& result) {
        // A refusal is reported by the access request itself.
        if (result.succeeded()) show();
    });
}

void OpenObject::openFileURL(Opening& opening, const platform::URL& url, const Objects& objects) {
    if (!reachableOrSaid(opening, url)) return;
    const auto access = opening.access(url);
    const bool application = opening.application(url);
    // Objects that are gone are left out; the application opens all the same.
    std::vector<platform::URL> files;
    if (objects) {
        for (const auto& object : *objects) {
            // A path, or the text of a file URL as a drop may hand it over.
            auto file = platform::URL::fromString(object);
            // A link dropped onto an application goes to it as a link: the
            // desktop hands it over, or says the application takes only
            // files. Made a path, it was left out as gone, unsaid.
            if (application && file && !file->scheme().empty() && !file->isFileURL()) {
                files.push_back(*file);
                continue;
            }
            if (!file || !file->isFileURL()) file = platform::URL::fileURL(object);
            if (opening.reachable(*file)) files.push_back(*file);
        }
    }
    if (!opening.acts()) {
        if (access.hasAccess) (void)opening.beginAccess(url, access);
        return;
    }
    if (!accessUsable(access, url)) return;
    // Held until the desktop reports the end of the opening.
    const std::string accessID = opening.beginAccess(url, access);
    // One alert for a start that failed: the files' own when files were handed over.
    auto completion = [name = url.absoluteString(), path = url.path(), accessID, application,
                       batch = joinBatch(opening.batch)](std::optional<std::string> error, bool filesAlerted) {
        if (error) logOpen(LogLevel::Error, "open failed: %{public}@", "[" + name + "] - " + *error);
        else logOpen(LogLevel::Default, "open successful: [%{public}@]", name);
        SecurityScopedURLManager::shared()->endAccess(accessID);
        if (error && !filesAlerted) {
            if (application) sayDesktopFailure(batch, {applicationNotStarted, *error});
            else sayDesktopFailure(batch, {documentNotOpened, platform::text::onOneLine(path) + ": " + *error});
        }
        completedInBatch(batch);
    };
    if (objects && !objects->empty()) {
        // The user handed these files over and waits for them to open: a
        // start that fails (too many files for one command line, say) is
        // said, not only logged.
        workspace->openURLs(files, url, openConfiguration(),
                            [completion, name = url.path(), count = handedOverCount(files), batch = opening.batch](
                                std::shared_ptr<platform::RunningApplication>, std::optional<std::string> error) {
                                // Said before the opening counts as reported back.
                                if (error)
                                    sayDesktopFailure(batch, {L10n::openWithFilesError.value(),
                                                              name + ": " + *error + " (" + count + ")"});
                                completion(error, true);
                            });
        return;
    }
    workspace->openURL(url, openConfiguration(),
                       [completion](std::shared_ptr<platform::RunningApplication>, std::optional<std::string> error) {
                           completion(error, false);
                       });
}

void OpenObject::openFilesWithApplication(Opening& opening, const platform::URL& document,
                                          const platform::URL& application) {
    if (!reachableOrSaid(opening, document) || !reachableOrSaid(opening, application)) return;
    // Both are asked before either answer is looked at.
    const auto documentAccess = opening.access(document);
    const auto applicationAccess = opening.access(application);
    if (!opening.acts()) {
        if (documentAccess.hasAccess && applicationAccess.hasAccess) {
            (void)opening.beginAccess(document, documentAccess);
            (void)opening.beginAccess(application, applicationAccess);
        }
        return;
    }
    if (!accessUsable(documentAccess, document) || !accessUsable(applicationAccess, application)) return;
    const std::string documentID = opening.beginAccess(document, documentAccess);
    const std::string applicationID = opening.beginAccess(application, applicationAccess);
    workspace->openURLs(
        {document}, application, openConfiguration(),
        [documentName = document.absoluteString(), applicationName = application.absoluteString(), documentID,
         applicationID, batch = joinBatch(opening.batch)](std::shared_ptr<platform::RunningApplication>,
                                                          std::optional<std::string> error) {
            if (error)
                logOpen(LogLevel::Error, "open failed: %{public}@", "[" + documentName + "] - " + *error);
            else
                logOpen(LogLevel::Default, "open successful: %{public}@",
                        "[" + documentName + "] with [" + applicationName + "]");
            SecurityScopedURLManager::shared()->endAccess(documentID);
            SecurityScopedURLManager::shared()->endAccess(applicationID);
            if (error) sayDesktopFailure(batch, {applicationNotStarted, *error});
            completedInBatch(batch);
        });
}

}  // namespace frelt
