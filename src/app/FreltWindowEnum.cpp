/*
 * Turns a window kind into a window on screen and back. A fixed table gives the storyboard and
 * scene names for a kind; the controller built from them is stamped with its kind and kept in a
 * shared registry. That stamp is what later lets an open window be recognised, so showWindow looks
 * first among the application's windows, then in the registry, and only then builds a new
 * controller. Closing a window ends its modal loop through the delegate callback, and closeWindow
 * then drops the registry entry.
 */
#include "app/FreltWindowEnum.h"

#include <algorithm>
#include <map>

#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "exchange/ExportImportManager.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Storyboard.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/SingleInstance.h"
#include "store/Logging.h"

namespace frelt {

namespace {

struct KindScenes {
    FreltWindowEnum kind;
    const char* storyboard;
    const char* windowController;
    const char* viewController;
};

// Each enumerator has one row here. A new kind needs a row, a larger array size and an entry in
// freltWindowKinds; without a row the three name getters log an error and answer an empty string.
constexpr std::array<KindScenes, 10> sceneTable{{
    {FreltWindowEnum::main, "Main", "MainWindowController", "MainViewController"},
    {FreltWindowEnum::config, "ConfigData", "ConfigWindowController", "ConfigViewController"},
    {FreltWindowEnum::settings, "ConfigSettings", "ConfigWindowControllerGeneral", "ConfigTabViewController_Settings"},
    {FreltWindowEnum::info, "DialogInfo", "ConfigWindowControllerInfo", "ConfigViewControllerInfo"},
    {FreltWindowEnum::firstRun, "DialogFirstRun", "FirstRunWindowController", "FirstRunViewController"},
    {FreltWindowEnum::tags, "ConfigTags", "ConfigWindowControllerTags", "ConfigViewControllerTags"},
    {FreltWindowEnum::versionHistory, "DialogVersionHistory", "VersionHistoryWindowController",
     "VersionHistoryViewController"},
    {FreltWindowEnum::addOrModifyURL, "DialogAddModifyURL", "ConfigWindowControllerAddModifyURL",
     "ConfigViewControllerAddModifyURL"},
    {FreltWindowEnum::versionedBackup, "DialogVersionedBackup", "ConfigWindowControllerVersionedBackup",
     "ConfigViewControllerVersionedBackup"},
    {FreltWindowEnum::hotkeyOverview, "DialogHotkeyOverview", "ConfigWindowControllerHotkeyOverview",
     "ConfigViewControllerHotkeyOverview"},
}};

// The pointer leads into the constant table, so it stays valid for the whole run. Null means that
// no row has this kind.
const KindScenes* scenesOf(FreltWindowEnum kind) {
    for (const auto& row : sceneTable)
        if (row.kind == kind) return &row;
    return nullptr;
}

// The controllers the window manager made, by kind; reset with the other
// single instances.
struct WindowControllerRegistry {
    // These are owning references: a controller outlives the closing of its window by the user and
    // stays here until its kind is removed, overwritten or the registry is reset.
    std::map<FreltWindowEnum, std::shared_ptr<defaultFreltWindowController>> controllers;

    static std::shared_ptr<WindowControllerRegistry> shared() {
        return platform::singleInstance<WindowControllerRegistry>(
            [] { return std::make_shared<WindowControllerRegistry>(); });
    }
};

// `format` must hold exactly one object placeholder, which is filled with the kind's raw value,
// such as "config".
void logManager(LogLevel level, std::string_view format, FreltWindowEnum kind) {
    log(LogCategory::freltManager, level, format, rawValue(kind));
}

// The window the kind has open, visible or ordered out.
std::shared_ptr<platform::Window> openWindowOfKind(FreltWindowEnum kind) {
    // A window without a kind yields an empty optional, which never equals `kind`, so foreign
    // windows are passed over. The first match wins.
    for (const auto& window : platform::Application::shared()->windows())
        if (FreltWindow::kindOfWindow(*window) == kind) return window;
    return nullptr;
}

}  // namespace

// --- defaultFreltWindowController

defaultFreltWindowController::defaultFreltWindowController(std::shared_ptr<platform::Window> window)
    : platform::WindowController(std::move(window)) {
    // The lambda holds a plain `this`, so registering the action does not keep the controller
    // alive.
    registerAction("cancel:", [this](const std::shared_ptr<platform::Object>& sender) { cancel(sender); });
}

void defaultFreltWindowController::connectWindow() {
    // shared_from_this needs an owning shared_ptr, so this cannot run from the constructor;
    // withWindow therefore calls it after make_shared.
    if (auto w = window()) w->setDelegate(std::dynamic_pointer_cast<platform::WindowDelegate>(shared_from_this()));
}

// An override that leaves out this call leaves the window without its delegate, and closing it
// would then no longer reach stopModalIfNeeded.
void defaultFreltWindowController::windowDidLoad() { connectWindow(); }

void defaultFreltWindowController::windowWillClose(const platform::Notification&) { stopModalIfNeeded(); }

void defaultFreltWindowController::cancel(const std::shared_ptr<platform::Object>&) { close(); }

void defaultFreltWindowController::stopModalIfNeeded() {
    const auto w = window();
    // stopModal names no window, so both tests matter: without them, closing an ordinary or hidden
    // window could end the loop that runs for another one.
    if (w && w->isModalPanel() && w->isVisible()) platform::Application::shared()->stopModal();
}

// --- FreltWindow

const std::array<FreltWindowEnum, 5>& FreltWindow::modalKinds() { return FreltManager::modalFreltWindowTypes; }

// Like its two siblings below, it does not treat an unknown kind as fatal; the callers notice the
// failure when no scene can be instantiated and they get null.
std::string FreltWindow::getStoryBoardAsString(FreltWindowEnum kind) {
    if (const auto* row = scenesOf(kind)) return row->storyboard;
    logManager(LogLevel::Error, "getStoryBoardAsString failed: %{public}@", kind);
    return {};
}

std::string FreltWindow::getWindowControllerIdentifier(FreltWindowEnum kind) {
    if (const auto* row = scenesOf(kind)) return row->windowController;
    logManager(LogLevel::Error, "getWindowControllerIdentifier failed: %{public}@", kind);
    return {};
}

std::string FreltWindow::getViewControllerIdentifier(FreltWindowEnum kind) {
    if (const auto* row = scenesOf(kind)) return row->viewController;
    logManager(LogLevel::Error, "getViewControllerIdentifier failed: %{public}@", kind);
    return {};
}

std::shared_ptr<defaultFreltWindowController> FreltWindow::registeredWindowController(FreltWindowEnum kind) {
    const auto& controllers = WindowControllerRegistry::shared()->controllers;
    // Uses find rather than the index operator, which would insert a null controller for each kind
    // merely asked about.
    const auto it = controllers.find(kind);
    return it == controllers.end() ? nullptr : it->second;
}

std::optional<FreltWindowEnum> FreltWindow::kindOfWindow(const platform::Window& window) {
    // The cast gives null both for a window without a controller and for one whose controller is
    // of another family. A controller of the right family whose kind was never set also answers
    // none.
    const auto protocol = std::dynamic_pointer_cast<defaultFreltWindowProtocol>(window.windowController());
    return protocol ? protocol->windowControllerType() : std::nullopt;
}

std::shared_ptr<defaultFreltWindowController> FreltWindow::instantiateWindowController(FreltWindowEnum kind) {
    platform::assertMainThread("FreltWindow::instantiateWindowController");
    // `main` skips the reuse, so each call for it builds a new controller, which replaces the
    // earlier one in the registry.
    if (kind != FreltWindowEnum::main) {
        if (auto registered = registeredWindowController(kind)) {
            logManager(LogLevel::Default, "instantiateWindowController: %{public}@ - WindowController was already initialized!",
                       kind);
            return registered;
        }
    }
    const auto controller =
        instantiateScene<defaultFreltWindowController>(getStoryBoardAsString(kind), getWindowControllerIdentifier(kind));
    // On failure the registry is left as it was, so a later call tries the storyboard again.
    if (!controller) {
        logManager(LogLevel::Error, "instantiateWindowController failed: %{public}@", kind);
        return nullptr;
    }
    logManager(LogLevel::Default, "instantiateWindowController: %{public}@", kind);
    // Without the kind set here, openWindowOfKind could not find this controller's window, and
    // showWindow would not recognise it as already open.
    controller->setWindowControllerType(kind);
    WindowControllerRegistry::shared()->controllers[kind] = controller;
    return controller;
}

std::shared_ptr<platform::ViewController> FreltWindow::getViewController(FreltWindowEnum kind) {
    platform::assertMainThread("FreltWindow::getViewController");
    if (kind == FreltWindowEnum::main) return FreltManager::shared()->viewControllerMain();
    auto controller =
        instantiateScene<platform::ViewController>(getStoryBoardAsString(kind), getViewControllerIdentifier(kind));
    // The failure is only logged; the caller gets null and has to check for it.
    if (!controller) logManager(LogLevel::Error, "getViewController failed: %{public}@", kind);
    return controller;
}

std::shared_ptr<platform::Window> FreltWindow::showWindow(bool modal, FreltWindowEnum kind) {
    platform::assertMainThread("FreltWindow::showWindow");
    const auto app = platform::Application::shared();
    if (kind == FreltWindowEnum::main) {
        // The null answered for `main` is no sign of failure. For other kinds it means that no
        // controller could be made or that it has no window.
        FreltManager::shared()->mainWindowShow();
        return nullptr;
    }
    if (auto open = openWindowOfKind(kind)) {
        if (modal) {
            // Blocks until the modal loop ends, so the window returned afterwards may already be
            // closed.
            app->runModalForWindow(open);
        } else {
            // A window that was ordered out is still in the application's list; it is brought back
            // through its own controller instead of being built a second time.
            if (!open->isVisible()) {
                if (auto controller = open->windowController()) controller->showWindow(nullptr);
            }
            app->activateIgnoringOtherApps(true);
        }
        return open;
    }
    // Reached when no open window matches, though a controller may still be registered from an
    // earlier showing. Asking the registry first avoids the "already initialized" log entry that
    // instantiateWindowController would write.
    auto controller = registeredWindowController(kind);
    if (!controller) controller = instantiateWindowController(kind);
    if (!controller) return nullptr;
    // A registered controller may have had its kind changed or cleared since it was made, so it is
    // set again before the window shows.
    controller->setWindowControllerType(kind);
    const auto window = controller->window();
    // The program's windows open with the keyboard in their first field or
    // control, where the first key a user presses is meant to go.
    if (window) window->setChoosesKeyViewWhenShown(true);
    // A modal request for a controller without a window falls through to the ordinary path below.
    if (modal && window) {
        app->runModalForWindow(window);
        return window;
    }
    controller->showWindow(nullptr);
    app->activateIgnoringOtherApps(true);
    return controller->window();
}

void FreltWindow::closeWindow(FreltWindowEnum kind) {
    platform::assertMainThread("FreltWindow::closeWindow");
    if (kind == FreltWindowEnum::main) {
        FreltManager::shared()->closeMainWindow();
        return;
    }
    // Only registered controllers are considered. The local pointer also keeps the controller
    // alive while its window closes and its registry entry is erased.
    const auto controller = registeredWindowController(kind);
    if (!controller) return;
    if (const auto window = controller->window()) {
        logManager(LogLevel::Default, "closeWindow: %{public}@", kind);
        // Closing comes before the removal, so the delegate callback that ends a modal loop still
        // finds its controller in the registry.
        window->close();
    }
    removeWindowController(kind);
}

void FreltWindow::removeWindowController(FreltWindowEnum kind) {
    // The main controller is never erased here; its entry changes only when a new one is
    // instantiated over it.
    if (kind == FreltWindowEnum::main) return;
    logManager(LogLevel::Default, "removeWindowController: %{public}@", kind);
    WindowControllerRegistry::shared()->controllers.erase(kind);
}

bool FreltWindow::canOpenWindow(FreltWindowEnum kind) {
    platform::assertMainThread("FreltWindow::canOpenWindow");
    // The kinds left out, namely info, firstRun, versionHistory and hotkeyOverview, may open at
    // any time, even over a modal window or during an export.
    constexpr std::array<FreltWindowEnum, 6> checked = {FreltWindowEnum::main, FreltWindowEnum::config,
                                                        FreltWindowEnum::settings, FreltWindowEnum::tags,
                                                        FreltWindowEnum::addOrModifyURL,
                                                        FreltWindowEnum::versionedBackup};
    if (std::find(checked.begin(), checked.end(), kind) == checked.end()) return true;

    // All three conditions are gathered before any answer is given, so each one that blocks gets
    // its own log entry. With a modal panel open and an import running, two errors are logged and
    // the answer is false.
    const auto manager = FreltManager::shared();
    const bool modalPanelShows = manager->isModalPanelVisible();
    bool modalKindShows = false;
    // The kind asked about is not exempt: if it is itself a modal kind and already open, the
    // answer is false.
    for (const auto open : manager->openWindowTypes())
        if (std::find(modalKinds().begin(), modalKinds().end(), open) != modalKinds().end()) modalKindShows = true;
    const bool exchangeRuns = !ExportImportManager::shared()->isIdle();

    const auto app = platform::Application::shared();
    if (modalPanelShows) {
        // Brings the program forward so that the user can see the window that blocks the new one.
        // A running export or import does not do this.
        app->activateIgnoringOtherApps(true);
        log(LogCategory::freltManager, LogLevel::Error, "Tried to open Window, but there's currently a modal Window open");
    }
    if (modalKindShows) {
        app->activateIgnoringOtherApps(true);
        log(LogCategory::freltManager, LogLevel::Error, "Tried to open Window, but there's currently another Window open");
    }
    if (exchangeRuns) {
        log(LogCategory::freltManager, LogLevel::Error,
            "Tried to open Window, but there's currently an export or import running");
    }
    return !modalPanelShows && !modalKindShows && !exchangeRuns;
}

}  // namespace frelt
