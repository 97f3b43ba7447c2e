#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "ShellTestSupport.h"
#include "app/AutoLaunchManager.h"
#include "app/FirstRunViewController.h"
#include "app/MenuManager.h"
#include "app/ServiceManager.h"
#include "platform/foundation/SingleInstance.h"
#include "hotkeys/HotKeyCenter.h"
#include "hotkeys/HotKeyManager.h"
#include "keys/Key.h"
#include "keys/KeyCombo.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/foundation/Paths.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Workspace.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/LoginItem.h"
#include "platform/foundation/UserDefaults.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SecurityScopedURLManager.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "sources/discovery/SpotlightQueryFS.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"
#include "support/KitHarness.h"
#include "support/SlowDisk.h"

using namespace frelt;
namespace fs = std::filesystem;

namespace {

class LaunchTest : public ShellTest {
protected:
    static std::shared_ptr<AppDelegate> delegate() { return AppDelegate::shared(); }
    void launch() {
        // The settings on disk turn the log on from the moment they are read.
        platform::UserDefaults::standard()->set("debugLogging", platform::Value(true));
        app()->setDelegate(delegate());
        app()->finishLaunching();
        drain();
    }
    std::string makeFile(const std::string& name) {
        const auto path = root() / name;
        std::ofstream(path) << "x";
        return path.string();
    }
    // The position of the first log line that begins with `prefix`; -1 when none.
    long firstLogged(const std::string& prefix) {
        const auto messages = logs().messages();
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
        return -1;
    }
    std::shared_ptr<platform::StatusBarButton> button() { return delegate()->statusBarItem()->button(); }
    // A click on the tray button as the desktop reports it.
    void clickButton(platform::EventType type, platform::ModifierFlags flags = 0) {
        auto event = platform::Event::mouseEvent(type, {5, 5}, flags, button()->window(), 1);
        app()->sendEvent(event);
    }
};

TEST_F(LaunchTest, LaunchingBringsUpTheServicesInOrder) {
    launch();
    // Services (the bookmark store loads), the root folder's grant, the
    // settings and entries, the main window, the tray button, the first-run
    // window, the first rebuild, the hotkeys by kind, the activity.
    const std::vector<std::string> steps = {
        "Loading bookmarks",
        "Searching Bookmark-Data for [file:///]",
        "loadAllDataArray",
        "loadTagDataArray",
        "loadURLTemplateDataArray",
        "instantiateWindowController: main",
        "Initializing StatusBarButton",
        "instantiateWindowController: firstRun",
        "-> RebuildData - Request initiated: Datastorage initialize",
        "# Register Hotkeys for KeyType: categoryKey",
        "# Register Hotkeys for KeyType: tagKey",
        "# Register Hotkeys for KeyType: tagKeyLaunchAll",
        "# Register Hotkeys for KeyType: userDefinedKey",
        "# Register Hotkeys for KeyType: globalHotKey",
        "ProcessInfo - startActivity",
    };
    long previous = -1;
    for (const auto& step : steps) {
        const long at = firstLogged(step);
        EXPECT_GT(at, previous) << step;
        previous = std::max(previous, at);
    }
    EXPECT_TRUE(delegate()->activity.has_value());
    EXPECT_EQ(app()->servicesProvider(), std::static_pointer_cast<platform::Object>(delegate()->serviceManager));
    EXPECT_TRUE(DataStorage::shared()->enableDataProxies());
    // The tray button: image, action on left down and right up, drops of file URLs and URLs.
    ASSERT_TRUE(button());
    EXPECT_EQ(button()->image(), platform::Image::imageNamed("statusbar-1"));
    EXPECT_EQ(button()->sendActionOnMask(), platform::eventmask::leftMouseDown | platform::eventmask::rightMouseUp);
    EXPECT_EQ(button()->registeredDraggedTypes(),
              (std::vector<std::string>{platform::pasteboardtype::fileURL, platform::pasteboardtype::URL}));
    // The first launch greets the user.
    EXPECT_EQ(manager()->openWindowTypes(), std::vector<FreltWindowEnum>{FreltWindowEnum::firstRun});
}

// The autostart entry names a program that has moved, on a home that does
// not answer: the launch goes on without waiting for the entry, and the
// entry names this program once the disk has answered. The launch waited
// for the disk before the first window and the tray icon came.
TEST_F(LaunchTest, AnAutostartEntryOnAHomeThatDoesNotAnswerDoesNotHoldTheLaunch) {
    const auto entry = platform::LoginItem::autostartFile(AutoLaunchManager::launcherIdentifier);
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Frelt\nExec=" << (root() / "moved" / "frelt").string()
                         << "\n";
    testsupport::SlowDisk disk(platform::LoginItem::autostartFolder());
    platform::UserDefaults::standard()->set("debugLogging", platform::Value(true));
    app()->setDelegate(delegate());
    app()->finishLaunching();
    EXPECT_TRUE(delegate()->statusBarItem()) << "the launch did not finish";
    EXPECT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the entry was never looked at";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the launch waited for the disk";
    disk.release();
    drain();
    EXPECT_EQ(platform::LoginItem::execProgram(AutoLaunchManager::launcherIdentifier),
              platform::LoginItem::currentExecutablePath());
}

TEST_F(LaunchTest, ALaterLaunchShowsNoFirstRunDialog) {
    platform::UserDefaults::standard()->set(DefaultsKeys::launchedBefore, platform::Value(true));
    platform::singleinstance::resetAll();
    registerShellScenes();
    registerShellImages();
    launch();
    EXPECT_TRUE(manager()->openWindowTypes().empty());
    EXPECT_FALSE(logs().contains("instantiateWindowController: firstRun"));
}

// Right after the start the application search's first result comes in and
// the store is rebuilt for it, which takes tens of milliseconds with many
// entries. A press of the hotkey that comes while that result is applied
// shows the window first; the rebuild follows and the window lists what the
// search found.
TEST_F(LaunchTest, AHotkeyPressedAsTheFirstSearchResultArrivesIsNotQueuedBehindTheRebuild) {
    platform::UserDefaults::standard()->set(DefaultsKeys::launchedBefore, platform::Value(true));
    const auto applications = fs::path(platform::Paths::dataHome()) / "applications";
    fs::create_directories(applications);
    std::ofstream(applications / "zeta.desktop") << "[Desktop Entry]\nType=Application\nName=Zeta\nExec=/usr/bin/zeta\n";
    const auto service = std::dynamic_pointer_cast<platform::HeadlessHotKeyService>(platform::HotKeyService::shared());
    ASSERT_TRUE(service);
    const auto combo = KeyCombo::make(Key::space, platform::modifierflags::option);

    // Launched as launch() does, with the hotkey set before the search's
    // result can come in.
    platform::UserDefaults::standard()->set("debugLogging", platform::Value(true));
    app()->setDelegate(delegate());
    app()->finishLaunching();
    delegate()->config->globalKeyCombo = combo;
    HotKeyManager::shared()->registerHotKeys(HotKeyType::globalHotKey);

    // The press comes in the turn of the main queue that applies the
    // result: its first list (of the applications that stayed) is out, the
    // new ones are applied next.
    bool pressed = false;
    bool subscribed = false;  // the value it is handed at once is no result
    const auto query = DataStorage::shared()->proxySpotlightQueryFSAllApps()->spotlightQuery();
    ASSERT_TRUE(query);
    const auto press = query->spotlightResultsUnchanged.subscribe([&](const auto&) {
        if (!subscribed || std::exchange(pressed, true)) return;
        EXPECT_TRUE(service->press(QWERTYKeyCode(combo->key()), std::uint32_t(combo->modifiers())))
            << "the global hotkey is not registered";
    });
    std::vector<bool> shownAtRebuild;
    const auto rebuilt = platform::NotificationCenter::defaultCenter().observe(
        Notifications::dataStorageRebuildIsFinished, nullptr, [&](const platform::Notification&) {
            if (pressed) shownAtRebuild.push_back(mainShown());
        });
    subscribed = true;
    drain();
    ASSERT_TRUE(pressed) << "the search never finished";
    ASSERT_FALSE(shownAtRebuild.empty()) << "the search's result rebuilt nothing";
    EXPECT_TRUE(shownAtRebuild.front()) << "the press waited for the rebuild";
    EXPECT_TRUE(mainShown());
    const auto names = [] {
        std::vector<std::string> shown;
        for (const auto& entry : *DataStorage::shared()->currentData()->snapshot()) shown.push_back(entry->name());
        return shown;
    }();
    EXPECT_NE(std::find(names.begin(), names.end(), "Zeta"), names.end()) << ::testing::PrintToString(names);
}

TEST_F(LaunchTest, QuittingSavesThenBacksUpThenEndsTheActivityAndTheRootAccess) {
    launch();
    ASSERT_EQ(DataStorage::shared()->addToAllData(TableViewItem::initForURL("https://frelt.org", "Frelt", "")), 0);
    logs().clear();
    app()->terminate();
    drain();
    const long save = firstLogged("saveConfig");
    const long stop = firstLogged("ProcessInfo - stopActivity");
    EXPECT_GE(save, 0);
    EXPECT_GT(stop, save);
    EXPECT_FALSE(delegate()->activity.has_value());
    // One backup was written, and the empty root access identifier was ended.
    EXPECT_EQ(delegate()->securityScopedRootURLID, "");
    const auto backups = fs::path(platform::Paths::documentsFolder()) / "Backup";
    ASSERT_TRUE(fs::exists(backups));
    EXPECT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 1);
}

// A grant of the root folder, kept from the permission panel, is taken up
// at every launch: "/" is to be read, and no user may write it.
TEST_F(LaunchTest, AGrantOfTheReadOnlyRootFolderIsTakenUpAtLaunchWithoutAWord) {
    const auto rootFolder = platform::URL::fileURL("/", true);
    const auto grant = platform::bookmark::create(rootFolder);
    ASSERT_TRUE(grant);
    SandboxFileAccess::shared()->persistanceBookmarkStorage()->setBookmark(grant, rootFolder);
    platform::fileaccess::setSimulatedPermissionDenial({"/"}, true);
    // An alert nobody scripted fails the test.
    launch();
    platform::fileaccess::setSimulatedPermissionDenial({});
    EXPECT_NE(delegate()->securityScopedRootURLID, "") << "the root folder's grant was not taken up";
}

TEST_F(LaunchTest, OnlyATransitionFromActiveToInactiveCountsAsLosingFocus) {
    launch();
    PostCounter resigned("applicationDidResignActive");
    app()->activate();
    EXPECT_TRUE(delegate()->applicationIsActive);
    logs().clear();
    delegate()->applicationDidResignActive({});
    delegate()->applicationDidResignActive({});
    EXPECT_EQ(resigned.count, 2);
    std::size_t focusLosses = 0;
    for (const auto& m : logs().messages())
        if (m.rfind("applicationLostFocus", 0) == 0) ++focusLosses;
    EXPECT_EQ(focusLosses, 1u);
}

TEST_F(LaunchTest, AVolumeChangeRebuildsOnlyForEntriesOnIt) {
    launch();
    const auto store = DataStorage::shared();
    const auto volume = root() / "media" / "Stick";
    fs::create_directories(volume);
    const std::string file = (volume / "notes.txt").string();
    std::ofstream(file) << "x";
    ASSERT_EQ(store->addToAllData(TableViewItem::initForExternalNonSpotlightObject(file)), 0);
    const auto rebuilds = [&] {
        std::size_t n = 0;
        for (const auto& m : logs().messages())
            if (m == "-> RebuildData - Request initiated: Volumechange detected") ++n;
        return n;
    };
    const auto workspace = platform::Workspace::shared();

    logs().clear();
    workspace->postDidMount((root() / "media" / "Other").string());
    EXPECT_EQ(rebuilds(), 0u);
    EXPECT_TRUE(logs().contains("Observer volumeChangeDetected for " + (root() / "media" / "Other").string() +
                                " was triggered but no entries in AllData refer to this volume. No need to update "
                                "the database!"));
    // The mount point in other letter cases still matches; a snapshot path never does.
    std::string upper = volume.string();
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    workspace->postDidUnmount(upper);
    EXPECT_EQ(rebuilds(), 1u);
    workspace->postDidRenameVolume(volume.string() + "/.TimeMachine");
    workspace->postDidMount("");
    workspace->notificationCenter().post(platform::workspacenotification::didMount);
    EXPECT_EQ(rebuilds(), 1u);
}

TEST_F(LaunchTest, FilesOpenedWithTheProgramWaitInTheMainWindow) {
    launch();
    const auto a = makeFile("a.txt");
    const auto b = makeFile("b.txt");
    EXPECT_FALSE(delegate()->applicationOpenFile(*app(), (root() / "missing").string()));
    EXPECT_TRUE(mainShown());
    EXPECT_TRUE(manager()->viewControllerMain()->serviceManagerValues().empty());

    app()->openFiles({a, "", (root() / "gone").string(), b, a});
    EXPECT_EQ(manager()->viewControllerMain()->serviceManagerValues(), (std::vector<std::string>{a, b, a}));
    EXPECT_TRUE(delegate()->applicationOpenFile(*app(), b));
    EXPECT_EQ(manager()->viewControllerMain()->serviceManagerValues(), std::vector<std::string>{b});
}

TEST_F(LaunchTest, APrimaryClickTogglesAndASecondaryClickShowsTheMenu) {
    launch();
    FreltWindow::closeWindow(FreltWindowEnum::firstRun);
    auto script = platform::ModalScript::shared();

    clickButton(platform::EventType::leftMouseDown);
    EXPECT_EQ(state(), MainWindowState::popover);
    clickButton(platform::EventType::leftMouseDown);
    EXPECT_FALSE(mainShown());

    // The right button: the window closes, the menu shows.
    clickButton(platform::EventType::leftMouseDown);
    ASSERT_TRUE(mainShown());
    script->answerMenu([&](platform::Menu& menu) -> std::shared_ptr<platform::MenuItem> {
        EXPECT_EQ(&menu, MenuManager::shared()->statusbarMenu.get());
        EXPECT_FALSE(mainShown()) << "closed before the menu shows";
        return nullptr;
    });
    clickButton(platform::EventType::rightMouseUp);
    EXPECT_FALSE(mainShown());
    EXPECT_TRUE(logs().contains("statusBarButtonAction -> right click"));

    // Control with the primary button is a secondary click and nothing more.
    script->dismissMenu();
    logs().clear();
    clickButton(platform::EventType::leftMouseDown, platform::modifierflags::control);
    EXPECT_FALSE(mainShown());
    EXPECT_FALSE(logs().contains("statusBarButtonAction -> left click"));
    EXPECT_TRUE(script->verifyAllAnswersUsed());
}

TEST_F(LaunchTest, TheTrayIconFollowsTheSettingAtEighteenPoints) {
    launch();
    delegate()->config->menubarIcon = "statusbar-3";
    platform::NotificationCenter::defaultCenter().post(Notifications::menubarIconChanged);
    ASSERT_TRUE(button()->image());
    EXPECT_EQ(button()->image()->name(), "statusbar-3");
    EXPECT_EQ(button()->image()->size(), (platform::Size{18, 18}));
    EXPECT_FALSE(button()->image()->isTemplate());
    // An unknown name falls back to the default image; none at all leaves the button empty.
    delegate()->config->menubarIcon = "statusbar-9";
    platform::NotificationCenter::defaultCenter().post(Notifications::menubarIconChanged);
    EXPECT_EQ(button()->image()->name(), "statusbar-1");
    platform::ImageRegistry::shared()->removeAll();
    platform::NotificationCenter::defaultCenter().post(Notifications::menubarIconChanged);
    EXPECT_EQ(button()->image(), nullptr);
}

TEST_F(LaunchTest, FilesDroppedOnTheTrayIconWaitInTheMainWindowInDropOrder) {
    launch();
    FreltWindow::closeWindow(FreltWindowEnum::firstRun);
    const auto a = makeFile("a.txt");
    const auto b = makeFile("b.txt");
    auto pasteboard = platform::Pasteboard::withUniqueName();
    pasteboard->writeObjects({platform::pasteboardWriterForURL(platform::URL::fileURL(b)),
                              platform::pasteboardWriterForURL(platform::URL::fileURL(a))});
    auto drag = std::make_shared<platform::DraggingInfo>(pasteboard, platform::dragoperation::copy);
    EXPECT_EQ(button()->draggingEntered(drag), platform::dragoperation::every);
    EXPECT_TRUE(mainShown()) << "the window comes up as the drag enters";
    EXPECT_TRUE(button()->performDragOperation(drag));
    EXPECT_EQ(manager()->viewControllerMain()->serviceManagerValues(), (std::vector<std::string>{b, a}));

    // A web link is no file: refused, nothing pending.
    auto links = platform::Pasteboard::withUniqueName();
    links->writeObjects({platform::pasteboardWriterForURL(*platform::URL::fromString("https://frelt.org"))});
    auto linkDrag = std::make_shared<platform::DraggingInfo>(links, platform::dragoperation::copy);
    button()->draggingEntered(linkDrag);
    manager()->viewControllerMain()->setServiceManagerValues({});
    EXPECT_FALSE(button()->performDragOperation(linkDrag));
    EXPECT_TRUE(manager()->viewControllerMain()->serviceManagerValues().empty());
}

TEST_F(LaunchTest, WithoutATrayTheHotkeyAndTheWindowStillWork) {
    platform::StatusBar::systemStatusBar()->setAvailable(false);
    launch();
    EXPECT_EQ(button(), nullptr);
    EXPECT_EQ(countLogged("No tray on this desktop: Frelt runs without its tray icon; its global hotkey, or "
                          "starting frelt again, shows the main window."),
              1u);
    FreltWindow::closeWindow(FreltWindowEnum::firstRun);
    // Popover mode without a button shows a window.
    delegate()->switchMainWindow();
    EXPECT_EQ(state(), MainWindowState::window);
    // Started again without files, the program shows its window (and leaves
    // it shown when it is).
    manager()->closeMainWindow();
    app()->reopen();
    EXPECT_EQ(state(), MainWindowState::window);
    app()->reopen();
    EXPECT_EQ(state(), MainWindowState::window);
    delegate()->statusBarButtonAction(nullptr);
    EXPECT_TRUE(logs().contains("statusBarButtonAction - The StatusBarItem has no Button assigned!"));
}

// The texts of the labels in the windows on show.
std::string textsOnShow() {
    std::string texts;
    std::function<void(const std::shared_ptr<platform::View>&)> walk = [&](const std::shared_ptr<platform::View>& view) {
        if (const auto field = std::dynamic_pointer_cast<platform::TextField>(view)) texts += field->stringValue() + "\n";
        for (const auto& sub : view->subviews()) walk(sub);
    };
    for (const auto& window : platform::Application::shared()->windows())
        if (window->isVisible() && window->contentView()) walk(window->contentView());
    return texts;
}

// A tray's service that has not answered as the program starts (a panel
// still starting at login on a loaded machine, or hung) holds nothing: the
// launch finishes, and the hotkey shows the window meanwhile. The tray icon,
// or the line about the missing tray, and the welcome pages, which say how
// to reach the program, come with the answer.
class TrayAnswerTest : public LaunchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TrayAnswerTest, TheLaunchDoesNotWaitForTheTraysAnswer) {
    const bool present = GetParam();
    const auto bar = platform::StatusBar::systemStatusBar();
    auto answer = std::make_shared<std::optional<bool>>();
    bar->setAvailabilityAsked([answer] { return *answer; });
    launch();
    EXPECT_TRUE(delegate()->activity.has_value()) << "the launch did not finish";
    EXPECT_EQ(button(), nullptr);
    EXPECT_EQ(firstLogged("Initializing StatusBarButton"), -1);
    EXPECT_EQ(firstLogged("No tray on this desktop"), -1) << "said before the desktop answered";
    EXPECT_TRUE(manager()->openWindowTypes().empty()) << "the welcome pages came before the answer";
    delegate()->switchMainWindow();
    EXPECT_EQ(state(), MainWindowState::window);
    manager()->closeMainWindow();

    *answer = present;
    bar->availabilityAnswerCame();
    drain();
    if (present) {
        ASSERT_TRUE(button());
        EXPECT_EQ(button()->image(), platform::Image::imageNamed("statusbar-1"));
        EXPECT_EQ(button()->sendActionOnMask(),
                  platform::eventmask::leftMouseDown | platform::eventmask::rightMouseUp);
        EXPECT_EQ(countLogged("Initializing StatusBarButton"), 1u);
        EXPECT_EQ(firstLogged("No tray on this desktop"), -1);
    } else {
        EXPECT_EQ(button(), nullptr);
        EXPECT_EQ(countLogged("No tray on this desktop: Frelt runs without its tray icon; its global hotkey, or "
                              "starting frelt again, shows the main window."),
                  1u);
    }
    EXPECT_EQ(manager()->openWindowTypes(), std::vector<FreltWindowEnum>{FreltWindowEnum::firstRun});
    const std::string welcome = textsOnShow();
    EXPECT_EQ(welcome.find("Click its icon") != std::string::npos, present) << welcome;
    EXPECT_EQ(welcome.find("start frelt again") != std::string::npos, !present) << welcome;
}

INSTANTIATE_TEST_SUITE_P(LaunchTest, TrayAnswerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ATray" : "NoTray");
                         });

// A hotkey service that learns what the desktop gives it a moment after the
// start, as the desktop portal's does under Wayland.
class LateLearningHotKeyService : public platform::HeadlessHotKeyService {
public:
    bool limitationKnown() const override { return known_; }
    std::optional<std::string> limitation() const override { return limitation_; }
    void learn(std::optional<std::string> limitation) {
        known_ = true;
        limitation_ = std::move(limitation);
        limitationChanged();
    }

private:
    bool known_ = false;
    std::optional<std::string> limitation_;
};

struct TrayLineCase {
    const char* name;
    // The tray is there at the start and goes away later.
    bool trayGoesAway;
    std::optional<std::string> limitation;
    std::string line;
};

void PrintTo(const TrayLineCase& c, std::ostream* os) { *os << c.name; }

class WithoutATrayTest : public LaunchTest, public ::testing::WithParamInterface<TrayLineCase> {};

// Without a tray the log says how to reach the window, naming the global
// hotkey only where it works in every window. Under Wayland the hotkey
// service knows that only a moment after the tray was looked for: the line
// promised the hotkey where it worked only inside Frelt's windows.
TEST_P(WithoutATrayTest, TheLogNamesTheHotkeyOnlyWhereItWorksInEveryWindow) {
    const auto& c = GetParam();
    const auto service = std::make_shared<LateLearningHotKeyService>();
    platform::HotKeyService::setShared(service);
    platform::StatusBar::systemStatusBar()->setAvailable(c.trayGoesAway);
    launch();
    if (c.trayGoesAway) {
        ASSERT_NE(button(), nullptr);
        platform::StatusBar::systemStatusBar()->trayWentAway();
        drain();
    }
    const std::string situation = c.line.substr(0, c.line.find(';'));
    EXPECT_EQ(firstLogged(situation), -1) << "said before the hotkey service knew";

    if (c.limitation)
        platform::ModalScript::shared()->answerAlert(platform::modalresponse::alertFirstButton);
    service->learn(c.limitation);
    drain();
    EXPECT_EQ(countLogged(c.line), 1u);
    const auto messages = logs().messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.rfind(situation, 0) == 0; }),
              1)
        << "said once";
}

INSTANTIATE_TEST_SUITE_P(
    LaunchTest, WithoutATrayTest,
    ::testing::Values(
        TrayLineCase{"NoTrayHotkeysEverywhere", false, std::nullopt,
                     "No tray on this desktop: Frelt runs without its tray icon; its global hotkey, or starting frelt "
                     "again, shows the main window."},
        TrayLineCase{"NoTrayHotkeysInFreltsWindows", false,
                     "Global hotkeys work only while a Frelt window has the focus: the desktop runs Wayland.",
                     "No tray on this desktop: Frelt runs without its tray icon; starting frelt again, or a key bound "
                     "to frelt --toggle in the desktop's keyboard settings, shows the main window."},
        TrayLineCase{"TrayGoneHotkeysEverywhere", true, std::nullopt,
                     "The tray went away: Frelt runs without its tray icon until a tray comes back; its global "
                     "hotkey, or starting frelt again, shows the main window."},
        TrayLineCase{"TrayGoneHotkeysInFreltsWindows", true,
                     "Global hotkeys work only while a Frelt window has the focus: the desktop runs Wayland.",
                     "The tray went away: Frelt runs without its tray icon until a tray comes back; starting frelt "
                     "again, or a key bound to frelt --toggle in the desktop's keyboard settings, shows the main "
                     "window."}),
    [](const ::testing::TestParamInfo<TrayLineCase>& info) { return std::string(info.param.name); });

// The welcome pages tell how to reach the program and its menu: by the tray
// icon where there is one, else by starting it again and the window's menu.
TEST_F(LaunchTest, TheWelcomePagesSayHowToReachTheProgramWithAndWithoutATray) {
    const auto pageTexts = [] {
        std::string texts;
        const auto storyboard = platform::Storyboard::storyboardWithName(FirstRunViewController::storyboardName);
        for (const char* page : {"FirstRunSheet1", "FirstRunSheet2"}) {
            const auto controller = storyboard->instantiateControllerWithIdentifier<platform::ViewController>(page);
            for (const auto& view : controller->view()->subviews())
                if (const auto field = std::dynamic_pointer_cast<platform::TextField>(view))
                    texts += field->stringValue() + "\n";
        }
        return texts;
    };
    platform::StatusBar::systemStatusBar()->setAvailable(true);
    const auto withTray = pageTexts();
    EXPECT_NE(withTray.find("Click its icon"), std::string::npos) << withTray;
    EXPECT_NE(withTray.find("Right-click the tray icon for the menu."), std::string::npos) << withTray;

    platform::StatusBar::systemStatusBar()->setAvailable(false);
    const auto without = pageTexts();
    EXPECT_EQ(without.find("tray icon"), std::string::npos) << without;
    EXPECT_EQ(without.find("Click its icon"), std::string::npos) << without;
    EXPECT_NE(without.find("start frelt again"), std::string::npos) << without;
    EXPECT_NE(without.find("The menu is at the top right of the window."), std::string::npos) << without;
}

}  // namespace
