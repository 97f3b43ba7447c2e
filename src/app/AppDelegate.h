#pragma once
// The application's delegate: one per process, made on first use. It owns
// the tray item and the one live settings object, brings up every long-lived
// service in a fixed order when launching has finished, reacts to activation
// changes, files handed to the program, volume changes, sleep and a change of
// the tray icon, and saves everything when the program quits. Main thread
// only, but for `config`, which every thread reads.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/StatusItem.h"
#include "platform/foundation/Subscription.h"
#include "store/Configuration.h"

namespace platform {
class TextField;
}  // namespace platform

namespace frelt {

class ServiceManager;

// The tray image's edge length in points.
inline constexpr double statusBarIconSize = 18.0;

// Sets the button's image from the image named `name`, else the default tray
// image, at `size` points square; no image when neither exists.
void setMenubarIcon(platform::StatusBarButton& button, const std::string& name, double size);

class AppDelegate : public platform::Object, public platform::ApplicationDelegate {
    struct Private {};

public:
    // The delegate, made on first use.
    static std::shared_ptr<AppDelegate> shared();

    explicit AppDelegate(Private);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The program's item in the tray; made on the main thread on first use.
    // It has no button where the desktop has no tray.
    std::shared_ptr<platform::StatusItem> statusBarItem();
    // What the program is busy with while every window is closed for it (an
    // import), shown as the tray icon's tooltip; empty when nothing is.
    // Where the desktop shows no tray icon, a small window says it instead,
    // where the window the work was started from stood, once the work has
    // taken long enough to be noticed (busyWindowDelay).
    void setBusyText(const std::string& text);
    static constexpr std::chrono::milliseconds busyWindowDelay{400};
    // How long a quit waits for a change of the autostart entry asked just
    // before it (the box in the settings) to reach the disk.
    static constexpr std::chrono::seconds autostartWriteWait{3};
    // How long a quit waits for its backup once the settings are saved.
    static constexpr std::chrono::seconds backupAtQuitWait{30};
    // How long a quit waits for a file the user chose (an export, the CSV
    // list, the report) that a worker is still writing.
    static constexpr std::chrono::seconds fileWriteAtQuitWait{10};
    // The window that says it, while it shows.
    std::shared_ptr<platform::Window> busyWindow() const { return busyWindow_; }
    // The one live settings object, Configuration::shared().
    const std::shared_ptr<Configuration> config;
    // The activity begun at launch and ended at quit (the desktop keeps no
    // program from running, so it only marks the span).
    std::optional<std::string> activity;
    // The access to the root folder begun at launch; empty when none was.
    std::string securityScopedRootURLID;
    // From becoming active until resigning active.
    bool applicationIsActive = false;
    // The provider of the "add to Frelt" service, made at launch.
    std::shared_ptr<ServiceManager> serviceManager;

    void applicationDidFinishLaunching(const platform::Notification& notification) override;
    // Saves what this run has loaded: the settings and lists once loadConfig
    // has finished, the bookmark store once it was read; a versioned backup
    // only of a store that was loaded (Configuration::storeWasLoaded).
    void applicationWillTerminate(const platform::Notification& notification) override;
    // A quit asked for by a signal (logout, shutdown, an interrupt), which
    // may come inside any modal loop, loading included. Nobody answers alerts
    // any more: they are logged and kept for the next launch, one showing
    // now too. The quit then runs as any other and saves what was loaded;
    // `ended` runs once it has, to end the process, since a loop the program
    // does not own (a dialog's own question) would otherwise keep it
    // running. A signal during a quit already under way closes the alert
    // that holds it up. One that comes as a dialog has just been answered
    // (Save pressed as the session ends) lets the dialog's caller act on the
    // answer first: the file chosen is then among what the quit waits for.
    void quitFromSignal(std::function<void()> ended = nullptr);
    // The process ends without a quit: the toolkit ends it at once when the
    // X server goes away under it (a session that ends by stopping it). What
    // a quit saves is saved, alerts kept for the next launch rather than
    // shown; nothing happens after a quit, or off the main thread. Text
    // still being typed is taken too, unless the windows may no longer be
    // used (from a handler exit() runs, the toolkit's caches partly gone).
    enum class Windows { usable, partlyGone };
    void saveAtUnaskedExit(Windows windows = Windows::usable);
    // From the moment a quit (or the save at an unasked exit) begins: files
    // handed over from then on would go to a process about to end.
    bool isQuitting() const { return terminating_; }
    void applicationWillResignActive(const platform::Notification& notification) override;
    void applicationDidResignActive(const platform::Notification& notification) override;
    void applicationWillBecomeActive(const platform::Notification& notification) override;
    void applicationDidBecomeActive(const platform::Notification& notification) override;
    bool applicationOpenFile(platform::Application& app, const std::string& path) override;
    void applicationOpenFiles(platform::Application& app, const std::vector<std::string>& paths) override;
    // The program was started again without files (from the desktop's menu,
    // say): the main window shows. Without a tray and before a hotkey is
    // set, that is the way back to it.
    bool applicationShouldHandleReopen(platform::Application& app, bool hasVisibleWindows) override;

    void menubarIconChangedWith(const platform::Notification& notification);
    void volumeChangeDetected(const platform::Notification& notification);
    void willSleepDetected(const platform::Notification& notification);
    // The tray button's action: a primary click toggles the main window, a
    // secondary click (or a click with Control) shows the status menu.
    void statusBarButtonAction(const std::shared_ptr<platform::Object>& sender);
    void switchMainWindow();
    void showMainWindow();

    // The tray button's drag destination.
    platform::DragOperation statusBarButtonDraggingEntered(const std::shared_ptr<platform::DraggingInfo>& info);
    bool statusBarButtonPerformDragOperation(const std::shared_ptr<platform::DraggingInfo>& info);

private:
    // The settings and lists, the bookmark store, the versioned backup and
    // the autostart entry's change under way.
    void saveStoredState(Windows windows);
    void setUpStatusBarButton();
    // Logs `situation` (the program has no tray icon) with how the user
    // reaches the main window without one, once the hotkey service knows
    // whether its hotkeys work outside Frelt's windows.
    void sayHowToReachTheWindowWithoutTray(std::string situation);
    void beginRootFolderAccess();
    // What the user must hear of the start: alerts the last run kept, a
    // settings file that could not be read; and, from now on, the first
    // save of the settings that fails.
    void tellOfStoredStateProblems();
    // Shows the alert of a failed settings save that is still to be shown.
    void tellOfSaveFailure();
    // Shows the alert of a settings file another program changed, that is
    // still to be shown, once Frelt's own settings are written in full.
    void tellOfChangedElsewhere();
    // quitFromSignal, after `deferrals` turns waiting for an answered dialog.
    void quitFromSignalAfter(std::function<void()> ended, int deferrals);

    // The bookmark store was made and read (a quit during its load must not
    // ask for it: it is still being made).
    bool bookmarkStoreLoaded_ = false;
    bool terminating_ = false;
    // What a save tells from the saving thread, until it is shown: the main
    // queue's turn never comes once the quit has saved.
    struct PendingSaveNews {
        std::mutex mutex;
        // The failed save's file and reason.
        std::optional<std::pair<std::filesystem::path, std::string>> failure;
        // The text of the alert of a file another program changed, and
        // whether Frelt's values that went with it are to be set again.
        std::optional<std::string> changedElsewhere;
        bool setAgain = false;
    };
    const std::shared_ptr<PendingSaveNews> pendingSaveNews_ = std::make_shared<PendingSaveNews>();

    std::shared_ptr<platform::StatusItem> statusBarItem_;
    std::vector<platform::Subscription> observers_;
    // The desktop's answer whether it has a tray, awaited by the tray icon
    // and the welcome pages.
    std::vector<platform::Subscription> trayAnswerWaits_;
    // The hotkey service's answer awaited by the line about the missing
    // tray.
    platform::Subscription trayLineWait_;
    std::string busyText_;
    std::shared_ptr<platform::Window> busyWindow_;
    std::weak_ptr<platform::TextField> busyLabel_;
};

}  // namespace frelt
