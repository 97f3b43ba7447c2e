#pragma once
// The running applications from the X server: the windows of the window
// manager's client list (_NET_CLIENT_LIST) that are normal windows and do not
// skip the taskbar, each matched to a desktop entry by its StartupWMClass
// (of several entries that share it, the one a launch of ours started),
// then by the desktop id against WM_CLASS, then by what a launch of ours
// knows: the startup id it handed the program (_NET_STARTUP_ID of the
// window) and the process it started, whose descendants and the members of
// whose session count as it; last by the program the process runs
// (/proc/PID/exe) against the entry's Exec. A
// window's process is its _NET_WM_PID or, where the program sets none, the
// one the X server knows connected it (X-Resource). One running application
// per process and desktop entry (per window when the process is unknown); an
// application with two processes is two instances of one desktop entry.
//
// It keeps its own X connection as a source of the main run loop and follows
// the root window's property changes (the client list and its stacking
// order) and the class of each listed window; launches and terminations are
// reported to the workspace there, and every launch seen after the first
// look is kept in the record of used applications (ApplicationUsage).
// Without an X display the list stays empty and the log says why, once.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/Workspace.h"
#include "platform/foundation/Subscription.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopEntryCrawler.h"

struct xcb_connection_t;

namespace platform {

class RunningApplicationsX11 : public std::enable_shared_from_this<RunningApplicationsX11> {
    struct Private {};

public:
    // Follows `displayName` (none: $DISPLAY) for `workspace`, matching windows
    // to the desktop entries of `applicationFolders`.
    static std::shared_ptr<RunningApplicationsX11> make(std::weak_ptr<Workspace> workspace,
                                                        std::optional<std::string> displayName,
                                                        std::vector<std::string> applicationFolders);
    // The program's one watcher, for the shared workspace, over the
    // applications folders; kept until the single instances are reset.
    static void install(const std::shared_ptr<Workspace>& workspace);

    explicit RunningApplicationsX11(Private);
    ~RunningApplicationsX11();

    bool isConnected() const { return connection_ != nullptr; }

    // The program started the desktop entry at `path` as process `pid`
    // (0: unknown), handing it `startupId` (empty: none). Windows that name
    // nothing better are matched by these. Told to the installed watcher by
    // noteLaunchOfInstalled.
    void noteLaunch(const std::string& startupId, std::int64_t pid, const std::string& path);
    static void noteLaunchOfInstalled(const std::string& startupId, std::int64_t pid, const std::string& path);

    // Asks the window manager to bring forward the window of the running
    // desktop entry at `path` that was in front last (of a window manager
    // that keeps no stacking order, the one shown last); false when it
    // shows none.
    bool activate(const std::string& path);
    static bool activateInstalled(const std::string& path);

    // Whether the program started the desktop entry at `path` a moment ago
    // (kStartingTime) and that start is still on its way: its process runs
    // and no window of the entry shows yet. A start that ended or failed,
    // or one long ago, is not.
    static constexpr double kStartingTime = 15.0;
    bool isStarting(const std::string& path) const;
    static bool isStartingInstalled(const std::string& path);

private:
    struct Atoms;
    struct Index {
        // StartupWMClass -> paths, in the order found: several desktop
        // entries may start one program with other arguments.
        std::map<std::string, std::vector<std::string>> byWMClass;
        std::map<std::string, std::string> byId;         // lower-cased id without ".desktop" -> path
        std::map<std::string, std::string> byProgram;    // resolved program -> path
    };

    bool connect(const std::optional<std::string>& displayName);
    void readEvents();
    void refresh();
    // A refresh a moment later; changes until then join it.
    void refreshSoon();
    void requestIndex();
    // The desktop entries a window's names claim: those whose StartupWMClass
    // is its class or instance, else the one whose id is.
    std::vector<std::string> matchName(const std::string& instance, const std::string& wmClass) const;
    std::string matchProgram(std::int64_t pid) const;
    std::string matchLaunch(const std::string& startupId, std::int64_t pid) const;
    void disconnect(const std::string& why);

    std::weak_ptr<Workspace> workspace_;
    std::vector<std::string> folders_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    // The server answers which process a client is (X-Resource 1.2).
    bool hasClientIds_ = false;
    std::unique_ptr<Atoms> atoms_;
    Subscription source_;
    std::shared_ptr<const Index> index_;
    // Kept from one index to the next, so that a new one reads only the
    // desktop entries that changed: a window that matches nothing (our own
    // main window among them) asks for one at most every few seconds.
    // Used by one worker at a time (indexPending_).
    std::shared_ptr<DesktopEntryCrawler> crawler_;
    bool indexPending_ = false;
    bool refreshPending_ = false;
    // Windows were opened or closed since the last look, not only restacked.
    bool clientListChanged_ = true;
    // The client list has been looked at once: later launches are new.
    bool lookedBefore_ = false;
    double indexMadeAt_ = 0;
    // The process (or, where it is unknown, the window as a negative
    // number) and the desktop entry's path.
    using RunningKey = std::pair<std::int64_t, std::string>;
    std::map<RunningKey, std::shared_ptr<RunningApplication>> running_;
    // The window of each running desktop entry that is highest in the
    // stacking order, or was mapped last where there is none.
    std::map<std::string, std::uint32_t> lastWindowOf_;
    // The listed windows whose property changes we are told of.
    std::set<std::uint32_t> watchedWindows_;
    struct Launch {
        std::string startupId;
        std::int64_t pid = 0;
        std::string path;
        double at = 0;  // seconds of the dispatch clock
    };
    std::vector<Launch> launches_;  // the latest few
};

}  // namespace platform
