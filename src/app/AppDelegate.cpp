#include "app/AppDelegate.h"

#include <utility>

#include "app/AutoLaunchManager.h"
#include "app/FreltManager.h"
#include "app/FreltWindowEnum.h"
#include "app/MenuManager.h"
#include "app/ServiceManager.h"
#include "app/ShellRequests.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/ExportImportManager.h"
#include "exchange/ExportVersionedBackup.h"
#include "exchange/ImportData.h"
#include "hotkeys/HotKeyManager.h"
#include "mainwindow/DraggingHelpers.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/KitBackend.h"
#include "platform/appkit/ModalPresenter.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/Workspace.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/window/ConfigTabViewController_Settings.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SecurityScopedURLManager.h"
#include "sources/discovery/OpenApplicationsManager.h"
#include "sources/icons/IconCache.h"
#include "sources/urls/URLManager.h"
#include "store/DataStorage.h"
#include "store/Logging.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"

namespace frelt {

namespace {

constexpr const char* activityReason = "Prevent App Nap to preserve responsiveness";

bool pathRefersToSnapshot(const std::string& lowerCasedPath) {
    return lowerCasedPath.find("/.timemachine") != std::string::npos ||
           lowerCasedPath.find("/com.apple.timemachine.localsnapshots") != std::string::npos;
}

// Answers every question no while a quit takes the text still being typed:
// nobody may be there to answer (the session ends), and a quit waits for
// no one. A change that asks first (a tag's new name) is left undone.
class DecliningPresenter final : public platform::ModalPresenter {
public:
    platform::AlertAnswer runAlert(platform::Alert&) override {
        return {platform::modalresponse::abort, std::nullopt};
    }
    platform::PanelAnswer runOpenPanel(platform::OpenPanel&) override { return {}; }
    platform::PanelAnswer runSavePanel(platform::SavePanel&) override { return {}; }
    std::shared_ptr<platform::MenuItem> popUpMenu(platform::Menu&, const std::shared_ptr<platform::MenuItem>&,
                                                  platform::Point, const std::shared_ptr<platform::View>&) override {
        return nullptr;
    }
    std::optional<platform::ModalResponse> runDialog(const std::shared_ptr<platform::Window>&) override {
        return platform::modalresponse::abort;
    }
};

}  // namespace

void setMenubarIcon(platform::StatusBarButton& button, const std::string& name, double size) {
    auto image = platform::Image::imageNamed(name);
    if (!image) image = platform::Image::imageNamed(AppDelegate::shared()->config->defaultMenubarIcon);
    // Height first, keeping the width, then the width, keeping the height.
    if (image) {
        image->setSize({image->size().width, size});
        image->setSize({size, image->size().height});
    }
    button.setImage(image);
    button.setNeedsDisplay(true);
}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return platform::singleInstance<AppDelegate>([] { return std::make_shared<AppDelegate>(Private{}); });
}

AppDelegate::AppDelegate(Private) : config(Configuration::shared()) {
    registerAction("statusBarButtonAction:",
                   [this](const std::shared_ptr<platform::Object>& sender) { statusBarButtonAction(sender); });
    registerAction("switchMainWindow", [this](const std::shared_ptr<platform::Object>&) { switchMainWindow(); });
    registerAction("showMainWindow", [this](const std::shared_ptr<platform::Object>&) { showMainWindow(); });
}

std::shared_ptr<platform::StatusItem> AppDelegate::statusBarItem() {
    if (!statusBarItem_) {
        platform::assertMainThread("AppDelegate::statusBarItem");
        statusBarItem_ = platform::StatusBar::systemStatusBar()->statusItemWithLength(platform::statusitemlength::variable);
    }
    return statusBarItem_;
}

void AppDelegate::setBusyText(const std::string& text) {
    // Never makes the item: before the launch has made it there is no tray icon to point at.
    if (!statusBarItem_) return;
    busyText_ = text;
    // Also when a tray came meanwhile: the window said it until now.
    if (text.empty())
        if (const auto window = std::exchange(busyWindow_, nullptr)) window->close();
    // The tooltip of an icon no tray shows tells nobody.
    const auto button =
        platform::StatusBar::systemStatusBar()->isAvailable() ? statusBarItem_->button() : nullptr;
    if (button) {
        if (button->toolTip() == text) return;
        button->setToolTip(text);
        if (auto* native = statusBarItem_->nativeItem()) native->update();
        return;
    }
    // No tray icon: without a word the program would seem to have ignored
    // the command, and its window would not come for a hotkey meanwhile.
    if (text.empty()) return;
    if (const auto label = busyLabel_.lock(); label && busyWindow_) {
        label->setStringValue(text);
        return;
    }
    // Most work is done before a window could be seen: one that flashed up
    // and went would only puzzle.
    const std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    platform::dispatch::Queue::main()->after(busyWindowDelay, [weak] {
        const auto self = weak.lock();
        if (!self || self->busyText_.empty() || self->busyWindow_ || platform::Application::shared()->hasTerminated())
            return;
        auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 360, 56), platform::stylemask::titled);
        window->setTitle("Frelt is busy");
        window->setReleasedWhenClosed(false);
        auto label = platform::TextField::label(self->busyText_);
        label->setFrame(platform::Rect(20, 12, 320, 36));
        label->setMaximumNumberOfLines(2);
        window->contentView()->addSubview(label);
        self->busyLabel_ = label;
        window->center();
        window->makeKeyAndOrderFront();
        self->busyWindow_ = std::move(window);
    });
}

// --- launch and quit

void AppDelegate::applicationDidFinishLaunching(const platform::Notification&) {
    // What the store, the sources and the hotkeys ask of the windows goes to
    // the shell from here on.
    installShellRequests();
    const auto app = platform::Application::shared();
    // 1. The desktop's appearance applies.
    app->setAppearance(std::nullopt);
    // 2. The long-lived services, in this order.
    (void)SecurityScopedURLManager::shared();
    (void)SandboxFileAccess::shared();
    bookmarkStoreLoaded_ = true;
    (void)DataStorage::shared();
    (void)IconCache::shared();
    (void)TagManager::shared();
    (void)OpenApplicationsManager::shared();
    (void)URLManager::shared();
    // 3. A granted root folder is kept open for the whole run.
    beginRootFolderAccess();
    // 4. Settings, hotkeys' combinations, entries, tags and URL templates.
    config->loadConfig();
    // 5. The main window's controller, in the desktop's appearance.
    if (const auto controller = FreltManager::shared()->windowControllerMain())
        if (const auto window = controller->window()) window->setAppearance(std::nullopt);
    // 6.
    (void)HotKeyManager::shared();
    // 7. The tray item is made here, with its button, not earlier: whether
    // the desktop has a tray takes a question to the session bus, answered
    // while the settings load. A tray's service that has not answered by
    // now (a panel still starting at login, or hung) holds nothing: the
    // icon, or the line about the missing tray, comes with its answer.
    const auto statusBar = platform::StatusBar::systemStatusBar();
    (void)statusBarItem();
    trayAnswerWaits_.push_back(statusBar->whenAvailabilityKnown([this] { setUpStatusBarButton(); }));
    // A tray that comes after the start (a panel that starts after the
    // programs of the session) gets the icon then.
    observers_.push_back(platform::NotificationCenter::defaultCenter().observe(
        platform::statusbarnotification::didBecomeAvailable, nullptr, [this](const platform::Notification&) {
            logging::logObject(LogCategory::general)
                .write(LogLevel::Default, "A tray appeared: Frelt shows its icon there.");
            setUpStatusBarButton();
        }));
    // A tray that goes away (its panel crashed or lost its tray) leaves the
    // program as on a desktop without one until a tray comes back: the
    // hotkey and a second start show the window, and the window's own menu
    // offers what only the tray's menu had.
    observers_.push_back(platform::NotificationCenter::defaultCenter().observe(
        platform::statusbarnotification::didBecomeUnavailable, nullptr, [this](const platform::Notification&) {
            sayHowToReachTheWindowWithoutTray("The tray went away: Frelt runs without its tray icon until a tray "
                                              "comes back");
            FreltManager::shared()->trayWentAway();
        }));
    // An autostart entry written by an installation that has since moved
    // would start nothing at the next login.
    AutoLaunchManager::shared()->followMovedProgramInBackground();
    // 8. The welcome pages say how to reach the program, by the tray icon or
    // without one: they wait for the desktop's answer.
    if (!Configuration::launchedBefore())
        trayAnswerWaits_.push_back(statusBar->whenAvailabilityKnown(
            [] { FreltWindow::showWindow(false, FreltWindowEnum::firstRun); }));
    // 9. The "add to Frelt" service (the session bus hands its calls to the
    // services provider).
    serviceManager = std::make_shared<ServiceManager>("Could not find anything for parsing.");
    app->setServicesProvider(serviceManager);
    // 10.
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.observe(Notifications::menubarIconChanged, nullptr,
                                        [this](const platform::Notification& n) { menubarIconChangedWith(n); }));
    auto& workspace = platform::Workspace::shared()->notificationCenter();
    for (const auto* name : {&platform::workspacenotification::didMount, &platform::workspacenotification::didUnmount,
                             &platform::workspacenotification::didRenameVolume})
        observers_.push_back(
            workspace.observe(*name, nullptr, [this](const platform::Notification& n) { volumeChangeDetected(n); }));
    observers_.push_back(workspace.observe(platform::workspacenotification::willSleep, nullptr,
                                           [this](const platform::Notification& n) { willSleepDetected(n); }));
    // 11. The proxies start the application search.
    const auto store = DataStorage::shared();
    store->setEnableDataProxies(true);
    // 12. The first rebuild makes and drops as many blocks as the load did.
    store->rebuildData(RebuildDataReason::datastorageInitialize);
    Configuration::returnFreedMemory();
    // 13. Categories, tags, launch-all, entries, global.
    HotKeyManager::shared()->registerAllHotKeys();
    // 14.
    log(LogCategory::general, LogLevel::Default, "ProcessInfo - startActivity");
    activity = activityReason;
    // Once the program is up, so an alert keeps nothing from starting.
    const std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        if (const auto self = weak.lock()) self->tellOfStoredStateProblems();
    });
}

void AppDelegate::tellOfStoredStateProblems() {
    if (platform::Application::shared()->hasTerminated()) return;
    showAlertsKeptFromLastRun();
    const auto defaults = config->defaults;
    for (const auto& problem : defaults->readProblems()) {
        const std::string file = problem.file.string();
        std::string informative =
            (problem.reason.find(file) == std::string::npos ? file + ": " + problem.reason : problem.reason) + ".\n";
        if (problem.keptAs)
            informative += "Frelt started with empty settings and kept the unreadable file as " +
                           problem.keptAs->string() + ".";
        else
            informative += "It could not be moved aside either, so Frelt saves no settings over it in this run.";
        showAlert("The settings file could not be read", informative);
    }
    const std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    defaults->setSaveFailureHandler([weakSelf, pending = pendingSaveNews_](const std::filesystem::path& file,
                                                                              const std::string& error) {
        // Called by the saving thread, which may hold the settings' write
        // lock: the alert waits for the main thread, or for the quit.
        {
            std::lock_guard lock(pending->mutex);
            pending->failure.emplace(file, error);
        }
        platform::dispatch::Queue::main()->async([weakSelf] {
            if (const auto self = weakSelf.lock()) self->tellOfSaveFailure();
        });
    });
    defaults->setChangedElsewhereHandler([weakSelf, pending = pendingSaveNews_](
                                             const std::filesystem::path& file, const std::filesystem::path& keptAs,
                                             const std::vector<std::string>& toSetAgain) {
        {
            std::lock_guard lock(pending->mutex);
            pending->changedElsewhere = "Another program changed or replaced " + file.string() +
                                        " while Frelt ran. Frelt saved its own settings there and kept the other "
                                        "version as " + keptAs.string() + ".";
            pending->setAgain = pending->setAgain || !toSetAgain.empty();
        }
        platform::dispatch::Queue::main()->async([weakSelf] {
            if (const auto self = weakSelf.lock()) self->tellOfChangedElsewhere();
        });
    });
}

void AppDelegate::tellOfChangedElsewhere() {
    std::optional<std::string> informative;
    bool setAgain = false;
    {
        std::lock_guard lock(pendingSaveNews_->mutex);
        informative.swap(pendingSaveNews_->changedElsewhere);
        setAgain = std::exchange(pendingSaveNews_->setAgain, false);
    }
    if (!informative) return;
    // The other program's rewrite took the entries Frelt had left in the
    // file: they are written again from what Frelt holds, so that its
    // settings are saved in full; at quit before the process ends.
    if (setAgain) {
        config->saveConfig(false);
        if (terminating_) config->defaults->synchronize();
    }
    showAlert("The settings file was changed by another program", *informative);
}

void AppDelegate::tellOfSaveFailure() {
    std::optional<std::pair<std::filesystem::path, std::string>> failure;
    {
        std::lock_guard lock(pendingSaveNews_->mutex);
        failure.swap(pendingSaveNews_->failure);
    }
    if (!failure) return;
    // At quit there is no later save to hope for.
    showAlert("Changes to the settings could not be saved",
              "Frelt could not write the settings file " + failure->first.string() + ": " + failure->second +
                  ".\nThe file keeps the settings saved before. " +
                  (terminating_ ? "The changes made since then are lost."
                                : "Changes made from now on are lost when Frelt quits, unless that folder can be "
                                  "written again."));
}

void AppDelegate::beginRootFolderAccess() {
    using platform::dispatch::Queue;
    const auto access = SandboxFileAccess::shared();
    const auto root = platform::URL::fileURL("/", true);
    if (!access->persistanceBookmarkStorage()->bookmarkData(root)) return;
    // The grant is looked at, and its access begun, on workers: a root on a
    // disk that does not answer would hold the start, and the tray icon and
    // the hotkey with it. The main thread only decides, and asks the user
    // where the grant no longer serves.
    const auto urls = SecurityScopedURLManager::shared();
    const std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    Queue::global()->async([access, urls, root, weak] {
        auto examined =
            std::make_shared<const SandboxFileAccess::Examination>(access->examine(root, Permissions::bookmark()));
        Queue::main()->async([access, urls, examined = std::move(examined), weak] {
            const auto self = weak.lock();
            if (!self || self->terminating_) return;
            access->requestAccessLettingWindowAnswer(*examined, [access, urls, examined, weak](
                                                                    const SandboxFileAccess::Result& result) {
                const auto answer = access->answerFor(*examined, result);
                if (!answer.hasAccess || !answer.bookmarkData) return;
                Queue::global()->async([urls, grant = answer.bookmarkData, weak] {
                    auto identifier = urls->beginAccess(grant, UsedSecurityScopedURLSource::applicationDelegate);
                    Queue::main()->async([urls, identifier = std::move(identifier), weak] {
                        // A quit that came first ended no access: this one is ended now.
                        const auto self = weak.lock();
                        if (!self || self->terminating_) return (void)urls->endAccess(identifier);
                        self->securityScopedRootURLID = identifier;
                    });
                });
            });
        });
    });
}

void AppDelegate::saveStoredState(Windows windows) {
    // A disk too full for the settings and the backup may have a block left
    // for the alerts that say so, but not one for each.
    const KeptAlertsWrittenTogether keptTogether;
    // Text still being typed (an entry's comment in its popup when the
    // session ends, or when the X server goes away under it) is the user's
    // change too: its field ends editing, and hands it over, before the save.
    if (windows == Windows::usable) {
        const auto presenter = platform::ModalPresenter::current();
        platform::ModalPresenter::setCurrent(std::make_shared<DecliningPresenter>());
        for (const auto& window : platform::Application::shared()->windows())
            if (window->isVisible()) window->makeFirstResponder(nullptr);
        platform::ModalPresenter::setCurrent(presenter);
    }
    // The settings window's panes write back as they go; a quit, or the X
    // server going away, closes no window: the one on show writes back now.
    for (const auto& window : platform::Application::shared()->windows())
        if (const auto settings =
                std::dynamic_pointer_cast<ConfigTabViewController_Settings>(window->contentViewController()))
            if (window->isVisible()) settings->storeShownPane();
    // The backup is archived on a worker while the settings are saved here:
    // at many entries each takes as long as the other, and the quit waited
    // for both in turn. Only of a store that was loaded: the sequence
    // itself refuses otherwise.
    const auto finishBackup =
        ExportImportManager::shared()->exportVersionedBackup->beginBackupSequenceAtQuit(backupAtQuitWait);
    config->saveConfig(true);
    // Written now rather than as the process ends, so that a save that fails
    // (the disk full since the last one) is told while the user can still
    // act, not lost without a word with the changes it held.
    config->defaults->synchronize();
    tellOfChangedElsewhere();
    tellOfSaveFailure();
    if (bookmarkStoreLoaded_) SandboxFileAccess::shared()->persistanceBookmarkStorage()->saveBookmarks();
    finishBackup();
    // A quit neither waits for an import whose file is still being read (a
    // large file, a slow disk) nor replaces all the data as the process
    // ends: the user, who confirmed the import, learns that it did not
    // happen, rather than finding the old data at the next start.
    if (const auto& file = ExportImportManager::shared()->importData->importUnderWay()) {
        logging::logObject(LogCategory::general).write(LogLevel::Error, "Frelt quits before importing " + *file);
        showAlert("The import was not finished",
                  "Frelt quit while it was still reading " + platform::text::onOneLine(*file) +
                      ". Nothing was imported: the entries and settings are as they were. Import the file again "
                      "after Frelt starts.");
    }
    // An export whose file was chosen just before the quit is written in
    // full, not dropped or cut off as the process ends; one that cannot be
    // is said, as the user believes it written.
    const auto notWritten = finishFileWritesUnderWay(fileWriteAtQuitWait);
    for (const auto& file : notWritten)
        logging::logObject(LogCategory::general).write(LogLevel::Error, "Frelt quits without writing " + file);
    if (!notWritten.empty())
        showAlert(notWritten.size() == 1 ? "A file was not written" : "Files were not written",
                  "Frelt quit before it could write " + platform::text::onOneLine(joined(notWritten, ", ")) +
                      ". Save " +
                      (notWritten.size() == 1 ? "it" : "them") + " again after Frelt starts.");
    // A click on the start-at-login box just before the quit is written on
    // the entry's own queue, likely done by now: the process must not end
    // in the middle of it, nor before it began.
    if (!AutoLaunchManager::shared()->finishQueuedRequests(autostartWriteWait))
        logging::logObject(LogCategory::general)
            .write(LogLevel::Error, "The autostart entry did not answer within " +
                                        std::to_string(autostartWriteWait.count()) +
                                        " seconds: Frelt quits without knowing whether it starts at the next login.");
}

void AppDelegate::applicationWillTerminate(const platform::Notification&) {
    terminating_ = true;
    saveStoredState(Windows::usable);
    if (activity) {
        log(LogCategory::general, LogLevel::Default, "ProcessInfo - stopActivity");
        activity.reset();
    }
    SecurityScopedURLManager::shared()->endAccess(securityScopedRootURLID);
}

namespace {

// Turns of the main queue a signal's quit waits for an answered dialog's
// caller: its loop returns at the next turn, so this is only a bound.
constexpr int quitDeferralsForAnAnsweredDialog = 100;

}  // namespace

void AppDelegate::quitFromSignal(std::function<void()> ended) {
    logging::logObject(LogCategory::general).write(LogLevel::Default, "Quit asked for by a signal");
    quitFromSignalAfter(std::move(ended), 0);
}

void AppDelegate::quitFromSignalAfter(std::function<void()> ended, int deferrals) {
    const auto app = platform::Application::shared();
    if (!terminating_ && !app->hasTerminated() && app->isModalSessionEnding() &&
        deferrals < quitDeferralsForAnAnsweredDialog) {
        // Quitting now would abandon what the answer was for: the export to
        // the file just chosen would never begin, and so never be waited for.
        platform::dispatch::Queue::main()->async([ended = std::move(ended), deferrals]() mutable {
            AppDelegate::shared()->quitFromSignalAfter(std::move(ended), deferrals + 1);
        });
        return;
    }
    {
        // Those showing now go to their file with those of the quit, in one
        // write (see saveStoredState), before the process ends.
        const KeptAlertsWrittenTogether keptTogether;
        keepAlertsForNextLaunch();
        if (terminating_) {
            // The quit under way waits in an alert of its own: it was kept above.
            app->abortModal();
        } else {
            app->terminate();
        }
    }
    if (ended && app->hasTerminated()) ended();
}

void AppDelegate::saveAtUnaskedExit(Windows windows) {
    if (terminating_ || platform::Application::shared()->hasTerminated() || !platform::dispatch::isMainThread()) return;
    terminating_ = true;
    logging::logObject(LogCategory::general).write(LogLevel::Default, "Ending without a quit: saving first");
    {
        // No window can show any more. Those showing now go to their file
        // with those of the save, in one write.
        const KeptAlertsWrittenTogether keptTogether;
        keepAlertsForNextLaunch();
        saveStoredState(windows);
    }
    platform::UserDefaults::flushStandard();
}

// --- activation

void AppDelegate::applicationWillResignActive(const platform::Notification&) {
    platform::NotificationCenter::defaultCenter().post("applicationWillResignActive");
}

void AppDelegate::applicationDidResignActive(const platform::Notification&) {
    platform::NotificationCenter::defaultCenter().post("applicationDidResignActive");
    const bool wasActive = applicationIsActive;
    applicationIsActive = false;
    if (wasActive) FreltManager::shared()->applicationLostFocus();
}

void AppDelegate::applicationWillBecomeActive(const platform::Notification&) {
    platform::NotificationCenter::defaultCenter().post("applicationWillBecomeActive");
}

void AppDelegate::applicationDidBecomeActive(const platform::Notification&) {
    platform::NotificationCenter::defaultCenter().post("applicationDidBecomeActive");
    applicationIsActive = true;
}

// --- files handed over

bool AppDelegate::applicationOpenFile(platform::Application&, const std::string& path) {
    return passFileToMainWindow(path);
}

void AppDelegate::applicationOpenFiles(platform::Application&, const std::vector<std::string>& paths) {
    passFilesToMainWindow(paths);
}

bool AppDelegate::applicationShouldHandleReopen(platform::Application&, bool) {
    showMainWindow();
    return true;
}

// --- observers

void AppDelegate::menubarIconChangedWith(const platform::Notification&) {
    log(LogCategory::general, LogLevel::Default, "Observer menubarIconChanged was called");
    if (const auto button = statusBarItem()->button()) setMenubarIcon(*button, config->menubarIcon, statusBarIconSize);
}

void AppDelegate::volumeChangeDetected(const platform::Notification& notification) {
    const auto it = notification.userInfo.find(platform::workspacenotification::devicePathKey);
    if (it == notification.userInfo.end()) return;
    const auto* devicePath = it->second.asString();
    if (!devicePath || devicePath->empty()) return;
    const std::string lowered = platform::text::lowercased(*devicePath);
    if (pathRefersToSnapshot(lowered)) return;
    // What was known of the entries there a moment ago no longer holds: the
    // rebuild must test them again (on the worker pool), not list the files
    // of a volume just pulled out, nor hide those of one just plugged in,
    // because the disk was looked at a few seconds before.
    bool found = false;
    DataStorage::shared()->allData()->forEach([&](const TableViewItem::Ptr& entry) {
        if (platform::text::lowercased(entry->path()).rfind(lowered, 0) != 0) return;
        found = true;
        entry->reachabilityMayHaveChanged();
    });
    if (!found) {
        log(LogCategory::general, LogLevel::Default,
            "Observer volumeChangeDetected for %{public}@ was triggered but no entries in AllData refer to this "
            "volume. No need to update the database!",
            *devicePath);
        return;
    }
    log(LogCategory::general, LogLevel::Default,
        "Observer volumeChangeDetected for %{public}@ was triggered and entries in AllData refer to this volume. We "
        "now update the database.",
        *devicePath);
    DataStorage::shared()->rebuildData(RebuildDataReason::volumechangeDetected);
}

void AppDelegate::willSleepDetected(const platform::Notification&) {
    log(LogCategory::general, LogLevel::Default, "Observer willSleepDetected was called");
    FreltManager::shared()->closeAllWindows();
}

// --- the tray button

void AppDelegate::setUpStatusBarButton() {
    const auto button = statusBarItem()->button();
    if (!button) {
        sayHowToReachTheWindowWithoutTray("No tray on this desktop: Frelt runs without its tray icon");
        return;
    }
    trayLineWait_ = {};
    log(LogCategory::general, LogLevel::Default, "Initializing StatusBarButton");
    setMenubarIcon(*button, config->menubarIcon, statusBarIconSize);
    button->setAction("statusBarButtonAction:");
    button->sendActionOn(platform::eventmask::leftMouseDown | platform::eventmask::rightMouseUp);
    button->setTarget(shared_from_this());
    button->registerForDraggedTypes({platform::pasteboardtype::fileURL, platform::pasteboardtype::URL});
    const std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    button->setDraggingEnteredHandler([weak](const std::shared_ptr<platform::DraggingInfo>& info) {
        const auto self = weak.lock();
        return self ? self->statusBarButtonDraggingEntered(info) : platform::dragoperation::none;
    });
    button->setPerformDragOperationHandler([weak](const std::shared_ptr<platform::DraggingInfo>& info) {
        const auto self = weak.lock();
        return self && self->statusBarButtonPerformDragOperation(info);
    });
}

void AppDelegate::sayHowToReachTheWindowWithoutTray(std::string situation) {
    const auto service = platform::HotKeyService::shared();
    if (!service->limitationKnown()) {
        // Under Wayland the hotkey service learns only a moment after the
        // start whether the desktop gives Frelt hotkeys that work in every
        // window; until then the line could promise a hotkey that works
        // only in Frelt's own.
        trayLineWait_ = service->observeLimitation([this, situation] {
            if (!platform::HotKeyService::shared()->limitationKnown()) return;
            const std::string said = situation;
            trayLineWait_ = {};
            sayHowToReachTheWindowWithoutTray(said);
        });
        return;
    }
    trayLineWait_ = {};
    // Said whatever the log setting: a user without a tray icon should know
    // why and how to reach the program. Where the hotkeys work only in
    // Frelt's windows (the service's own line says why), the ways left are
    // a second start and the desktop's own key for it.
    logging::logObject(LogCategory::general)
        .write(LogLevel::Default,
               situation + (service->limitation() ? "; starting frelt again, or a key bound to frelt --toggle in the "
                                                    "desktop's keyboard settings, shows the main window."
                                                  : "; its global hotkey, or starting frelt again, shows the main "
                                                    "window."));
}

void AppDelegate::statusBarButtonAction(const std::shared_ptr<platform::Object>&) {
    log(LogCategory::general, LogLevel::Default, "statusBarButtonAction detected");
    const auto button = statusBarItem()->button();
    if (!button) {
        log(LogCategory::general, LogLevel::Error, "statusBarButtonAction - The StatusBarItem has no Button assigned!");
        return;
    }
    const auto event = platform::Application::shared()->currentEvent();
    if (!event) {
        log(LogCategory::general, LogLevel::Error, "statusBarButtonAction - No Event assigned!");
        return;
    }
    // A click with Control held is a secondary click and nothing else: the
    // menu shows, and the click does not also toggle the window after it.
    if (event->type == platform::EventType::rightMouseUp || (event->modifierFlags & platform::modifierflags::control)) {
        log(LogCategory::general, LogLevel::Default, "statusBarButtonAction -> right click");
        FreltWindow::closeWindow(FreltWindowEnum::main);
        const auto menus = MenuManager::shared();
        menus->prepareStatusbarMenu();
        // Just below the button (half its height under it).
        const platform::Rect frame = button->frame();
        menus->statusbarMenu->popUp(nullptr, {frame.minX(), frame.maxY() + frame.height() / 2}, button->superview());
        return;
    }
    if (event->type == platform::EventType::leftMouseDown) {
        log(LogCategory::general, LogLevel::Default, "statusBarButtonAction -> left click");
        switchMainWindow();
    }
}

void AppDelegate::switchMainWindow() {
    log(LogCategory::general, LogLevel::Default, "switchMainWindow in AppDelegate executed");
    FreltManager::shared()->switchMainWindow();
}

void AppDelegate::showMainWindow() {
    log(LogCategory::general, LogLevel::Default, "showMainWindow in AppDelegate executed");
    FreltManager::shared()->mainWindowShow();
}

platform::DragOperation AppDelegate::statusBarButtonDraggingEntered(const std::shared_ptr<platform::DraggingInfo>&) {
    showMainWindow();
    return platform::dragoperation::every;
}

bool AppDelegate::statusBarButtonPerformDragOperation(const std::shared_ptr<platform::DraggingInfo>& info) {
    const auto pasteboard = info->draggingPasteboard();
    if (!pasteboard || !pasteboard->pasteboardItems()) return false;
    const auto button = statusBarItem()->button();
    if (!button || !acceptsAllDraggedItems(*button, *info)) return false;
    std::vector<std::string> paths;
    for (const auto& item : pasteboard->items()) {
        const auto string = item->stringForType(platform::pasteboardtype::fileURL);
        if (!string) continue;
        if (const auto url = platform::URL::fromString(*string)) paths.push_back(url->path());
    }
    if (paths.empty()) return false;
    return passFilesToMainWindow(paths);
}

}  // namespace frelt
