#pragma once
// The one door to files and folders outside the program's own: it examines a
// location (what the process may do there, and which stored grant covers it),
// decides whether that meets what the caller accepts, asks the user in the
// permission panel when it does not, keeps the grant the user gives, renews a
// grant whose location was replaced, and runs the caller's work while a grant
// is in use.
//
// The desktop has no sandbox: the process's own rights are the POSIX access
// test, and a grant is our own bookmark (platform/foundation/Bookmark.h).
//
// Threads: the panel runs only on the main thread. A request from another
// thread that would need it fails at once with needToAskPermission, so no
// caller ever waits for an answer that cannot come. Without a window the
// completion always runs before requestAccess returns; with one (a sheet) it
// runs later on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "sources/access/AccessInfo.h"
#include "sources/access/SandboxFileAccessOpenSavePanelDelegate.h"
#include "sources/access/SandboxFileAccessPersistDictionary.h"

namespace platform {
class OpenPanel;
class Window;
}  // namespace platform

namespace frelt {

class SandboxFileAccess : public std::enable_shared_from_this<SandboxFileAccess> {
    struct Private {};

public:
    enum class Fail {
        // Not allowed, and the user may not (or cannot now) be asked.
        needToAskPermission,
        // The user closed the panel without a choice, or the choice gave no access.
        userDidntGrantPermission,
        // Only a grant gives access, and the system refused to begin using it.
        unexpectedlyUnableToAccessBookmark,
    };

    // Success with the location's AccessInfo, or a failure carrying the
    // AccessInfo as it was examined when the failure arose.
    struct Result {
        AccessInfo info;
        std::optional<Fail> failure;
        bool succeeded() const { return !failure; }
    };
    using Completion = std::function<void(const Result&)>;

    struct HasAccessAnswer {
        bool hasAccess = false;
        bool viaBookmark = false;
        // The covering grant's data, for a longer access through the
        // security-scoped URL manager.
        std::optional<platform::Data> bookmarkData;
    };

    // Made on first use; making it loads the bookmark store.
    static std::shared_ptr<SandboxFileAccess> shared();
    explicit SandboxFileAccess(Private);
    // Saves the bookmark store.
    ~SandboxFileAccess();
    SandboxFileAccess(const SandboxFileAccess&) = delete;
    SandboxFileAccess& operator=(const SandboxFileAccess&) = delete;

    // The permission panel's texts: "Allow Access", none (each panel builds
    // its message from the location), "Allow".
    std::string title;
    std::optional<std::string> message;
    std::string prompt;

    const std::shared_ptr<platform::dispatch::Queue>& dialogQueue() const { return dialogQueue_; }
    const std::shared_ptr<SandboxFileAccessProtocol>& persistanceBookmarkStorage() const {
        return persistanceBookmarkStorage_;
    }

    // What a look at a location found, all a request decides by: made on
    // any thread (it meets the disk), so that the main thread can answer or
    // ask the user from it without looking at the disk again.
    struct Examination {
        platform::URL url;
        Permissions acceptable;
        AccessInfo info;
        // There, but its permissions refuse us.
        bool refusedBySystem = false;
        // Where the permission panel asks, when it must.
        std::optional<platform::URL> lookup;
        // Where that panel starts (existingAncestor of the lookup): found
        // with the rest, so that the main thread, which shows the panel,
        // does not walk up the path on a disk that may not answer.
        std::optional<platform::URL> panelStart;
    };

    bool canAccess(const platform::URL& url, Permissions acceptable);
    AccessInfo accessInfo(const platform::URL& url);
    Examination examine(const platform::URL& url, Permissions acceptable);
    void requestAccess(const platform::URL& url, Permissions acceptable, bool askIfNecessary,
                       const std::shared_ptr<platform::Window>& window, bool persistPermission, Completion completion);
    void requestAccess(const Examination& examined, bool askIfNecessary, const std::shared_ptr<platform::Window>& window,
                       bool persistPermission, Completion completion);
    // Runs the completion once with access secured: inside a begun access
    // when only the grant gives access. Answers what it handed the completion.
    Result secureAccess(const AccessInfo& info, const Completion& completion);
    // requestAccess for a caller on the main thread whose window must go on
    // answering while the disk is asked (a network volume may hang), the
    // panel allowed and the grant kept: what meets the disk after the
    // examination (keeping the grant chosen in the panel, looking at the
    // location again, beginning a grant's access) runs on a worker, and the
    // completion runs on the main thread once the disk has answered, inside
    // the begun access. Where nothing more meets the disk (the location is
    // open to us, refused by the system, or nothing was chosen) it runs at
    // once, as requestAccess's.
    void requestAccessLettingWindowAnswer(const Examination& examined, Completion completion);
    // requestAccess asking nobody, for a caller on the main thread whose main
    // queue may not run again (a quit, which waits for its files for a while
    // only): where only a grant gives access, its access is begun on a
    // worker (the disk may not answer), and `toMainThread` hands the
    // completion, to be run there inside the begun access, to the caller's
    // own wait. Otherwise the completion runs at once, as requestAccess's.
    using MainThreadStep = std::function<void(std::function<void()> step)>;
    void requestAccessAskingNobody(const Examination& examined, Completion completion, MainThreadStep toMainThread);
    // Whether requestAccess, for the examination, would meet the disk again
    // before its completion: the panel asks, or only a grant gives access.
    static bool meetsDiskAgain(const Examination& examined);
    // Makes and stores a grant for the location; none when none can be made.
    std::optional<platform::Data> persistPermission(const platform::URL& url);
    // The covering grant, resolved; a stale one is renewed.
    std::pair<std::optional<platform::URL>, std::optional<platform::Data>> allowedURLAndBookmarkData(
        const platform::URL& url);
    // The nearest file or folder that exists on the URL's path; "/" at last.
    // A folder's URL ends with "/". Meets the disk.
    platform::URL existingAncestor(const platform::URL& url);
    // The panel for the URL, starting in `start` (an existingAncestor found
    // earlier), or in the one looked for now.
    std::pair<std::shared_ptr<platform::OpenPanel>, std::shared_ptr<SandboxFileAccessOpenSavePanelDelegate>>
    makeOpenPanel(const platform::URL& url, const std::optional<platform::URL>& start = std::nullopt);
    // Shows the panel and hands the chosen location, or none, to the completion.
    void askPermission(const platform::URL& url, const std::shared_ptr<platform::Window>& window,
                       std::function<void(const std::optional<platform::URL>&)> completion,
                       const std::optional<platform::URL>& start = std::nullopt);

    // The synchronous question, keeping the grant; allowing the panel unless
    // `askIfNecessary` is false (a look ahead that asks nobody).
    HasAccessAnswer hasAccess(const platform::URL& url, Permissions acceptable, bool askIfNecessary = true);
    HasAccessAnswer hasAccess(const Examination& examined, bool askIfNecessary = true);
    // What hasAccess answers for the result of a request (and logs).
    HasAccessAnswer answerFor(const Examination& examined, const Result& result);

    // The permission panel in steps, for a caller on the main thread whose
    // window must go on answering while the disk is asked (a network volume
    // may hang): `choose` shows the panel, `keepChoice` (any thread, it meets
    // the disk) keeps the grant and examines the location again, and
    // `choiceGivesAccess`, `acceptChoice` and `refuseChoice` decide on the
    // main thread.
    struct Choice {
        bool grantKept = true;
        // The requested location, examined once the grant was kept.
        AccessInfo info;
    };
    // Whether requestAccess would show the permission panel for the examination.
    static bool needsPanel(const Examination& examined);
    // Shows the panel (modal) where the examination says; the location
    // chosen, none when the user chose nothing.
    std::optional<platform::URL> choose(const Examination& examined);
    Choice keepChoice(const platform::URL& requested, const platform::URL& chosen, bool persistPermission);
    static bool choiceGivesAccess(const Choice& choice, Permissions acceptable);
    // The result for the requested location, logged: refused with what was
    // found, or granted (access to it not yet begun).
    Result refuseChoice(const platform::URL& requested, const AccessInfo& info);
    Result acceptChoice(const platform::URL& requested, const AccessInfo& info);

    // "<name> needs to access '<last component>' to continue. Click Allow to continue."
    std::string defaultMessage(const platform::URL& url) const;
    // The display name, else the name, of an information dictionary; "This App" without either.
    static std::string applicationName(const platform::ValueDictionary& information);
    // The program's own information dictionary: its name, version and build.
    static const platform::ValueDictionary& programInformation();

    // The URL a location is looked up under: standardized, links resolved, a
    // folder's ending with "/".
    static platform::URL lookupURL(const platform::URL& url);

private:
    // A result's access begun where only the grant gives it (on any thread:
    // it meets the disk), with the location whose access is to be ended
    // once the completion has run.
    struct BegunAccess {
        Result result;
        std::optional<platform::URL> begun;
    };
    BegunAccess beginAccess(Result result);
    void handlePanelResult(const platform::URL& requested, const Completion& completion, const AccessInfo& info,
                           bool persistPermission, Permissions acceptable, const std::optional<platform::URL>& chosen);

    std::shared_ptr<platform::dispatch::Queue> dialogQueue_;
    std::shared_ptr<SandboxFileAccessProtocol> persistanceBookmarkStorage_;
};

}  // namespace frelt
