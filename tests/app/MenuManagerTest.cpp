/*
 * Drives the shared MenuManager through its menus and checks the items they hold, when those are
 * enabled and what choosing one does, then hands files to ServiceManager and checks what reaches
 * the main window. The menu items are single objects that move between the status menu and the
 * main menu, so a test prepares the menu it wants before it reads titles or performs an action.
 * Enabled states are read from the items themselves, after a preparation has set them. The
 * managers, the application and the Shortcuts command are reached through shared instances, so a
 * test first sets up the state it depends on.
 */
#include "app/MenuManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ShellTestSupport.h"
#include "app/ServiceManager.h"
#include "exchange/ExportImportManager.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/ModalScript.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/StatusItem.h"
#include "sources/discovery/Shortcuts.h"

using namespace frelt;

namespace {

class MenuManagerTest : public ShellTest {
protected:
    static std::shared_ptr<MenuManager> menus() { return MenuManager::shared(); }
    // The titles of a menu, "-" for a separator.
    static std::vector<std::string> titles(const platform::Menu& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.items()) out.push_back(item->isSeparatorItem() ? "-" : item->title());
        return out;
    }
    // The enabled state of each item but the two "Add" ones, as a string of
    // 1 and 0 in the order Settings, Data, Tags, Export, Import, Versioned,
    // Refresh, Import Shortcuts.
    static std::string enabling() {
        // Reads the item objects and not a menu, so an item counts here even when the menu just
        // prepared leaves it out.
        const auto m = menus();
        std::string out;
        for (const auto& item : {m->contextMenuShowSettingsMenuItem, m->contextMenuShowDataMenuItem,
                                 m->contextMenuShowTagsMenuItem, m->contextMenuExportMenuItem, m->contextMenuImportMenuItem,
                                 m->contextMenuShowVersionedBackupMenuItem, m->contextMenuRebuildDataMenuItem,
                                 m->contextMenuImportShortcutsMenuItem})
            out += item->isEnabled() ? '1' : '0';
        // These six have no digit in the result: they are expected to be enabled in whatever
        // situation the caller has set up, and a disabled one fails the test from here, named by
        // its title.
        for (const auto& item : {m->contextMenuShowInfoMenuItem, m->contextMenuShowHotkeyOverviewMenuItem,
                                 m->contextMenuShowWebsiteMenuItem, m->contextMenuShowManualMenuItem,
                                 m->contextMenuShowVersionHistoryMenuItem, m->contextMenuQuitAppMenuItem})
            EXPECT_TRUE(item->isEnabled()) << item->title();
        return out;
    }
    // The temporary stream closes at the end of its statement, so the file is complete on disk
    // before its path is returned.
    std::string makeFile(const std::string& name) {
        const auto path = root() / name;
        std::ofstream(path) << "x";
        return path.string();
    }
    // Writes a script with nothing but its first line and makes it executable. The menu tests need
    // the tool only to be found, not to do anything.
    void installShortcutsTool() {
        const auto tool = root() / "shortcuts";
        std::ofstream(tool) << "#!/bin/sh\n";
        ::chmod(tool.c_str(), 0755);
        Shortcuts::shared()->shortcutCommand = tool.string();
    }
};

TEST_F(MenuManagerTest, TheTwoMenusShareTheirItems) {
    // A path that does not exist keeps the Shortcuts import out of the menu, whatever is installed
    // on the machine running the test.
    Shortcuts::shared()->shortcutCommand = (root() / "no-such-tool").string();
    menus()->prepareStatusbarMenu();
    const std::vector<std::string> statusMenu = {
        "About Frelt...", "-", "Preferences...", "-", "Modify Data...", "Tags...", "Refresh Data", "-",
        "Save configuration (versioned)...", "Export configuration", "Import configuration", "-",
        "Overview of keyboard shortcuts", "Online help", "Website of Frelt", "What's new?", "-", "Quit"};
    EXPECT_EQ(titles(*menus()->statusbarMenu), statusMenu);
    // A menu that enables its items automatically, as AppKit's do by default, would override the
    // states MenuManager sets by hand.
    EXPECT_FALSE(menus()->statusbarMenu->autoenablesItems());

    menus()->prepareMainMenu();
    EXPECT_TRUE(menus()->statusbarMenu->items().empty()) << "the main menu took the items";
    EXPECT_EQ(titles(*menus()->mainMenu),
              (std::vector<std::string>{"About Frelt...", "-", "Preferences...", "-", "Add File or Folder", "Add URL", "-",
                                        "Modify Data...", "Tags...", "-", "Overview of keyboard shortcuts", "Online help",
                                        "Website of Frelt", "What's new?", "-", "Quit"}));

    // With the shortcuts tool installed the status menu offers its import.
    installShortcutsTool();
    menus()->prepareStatusbarMenu();
    EXPECT_TRUE(menus()->mainMenu->items().empty());
    auto withImport = statusMenu;
    // Index 7 is the separator after "Refresh Data" (index 6), so the new title lands between the
    // two, at the end of that group.
    withImport.insert(withImport.begin() + 7, "Import Shortcuts from the Shortcuts-App");
    EXPECT_EQ(titles(*menus()->statusbarMenu), withImport);
    // Prepared again, it keeps its items.
    const auto first = menus()->statusbarMenu->itemAtIndex(0);
    menus()->prepareStatusbarMenu();
    // Compares the item pointers, not the titles: a second preparation must not replace the
    // objects.
    EXPECT_EQ(menus()->statusbarMenu->itemAtIndex(0), first);
}

TEST_F(MenuManagerTest, ItemsAreEnabledByTheWindowsAndTheExchangeState) {
    // Lets the tags window really open in the third case. A kind that is not registered only logs
    // a failure, as the settings do in a later test.
    registerKind(FreltWindowEnum::tags);
    AppDelegate::shared()->config->windowViewStyle = 1;
    struct Case {
        const char* situation;
        std::function<void()> arrange;
        bool exporting;
        // One digit for each item in the order enabling() gives: "11100000" leaves Settings, Data
        // and Tags enabled and disables Export, Import, Versioned, Refresh and Import Shortcuts.
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"free, main window hidden", [] {}, false, "11111111"},
        {"main window shown", [] { manager()->mainWindowShow(); }, false, "11100000"},
        {"tags window open", [] { FreltWindow::showWindow(false, FreltWindowEnum::tags); }, false, "00000000"},
        {"export running", [] {}, true, "00000000"},
    };
    installShortcutsTool();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        c.arrange();
        // The exchange state counts as running while this object lives, so it is made before the
        // menu is prepared and the states are read.
        std::optional<ExportImportManager::Running> running;
        if (c.exporting) running.emplace(ExportImportManagerState::exportRunning, false);
        menus()->prepareMainMenu();
        EXPECT_EQ(enabling(), c.expected);
        running.reset();
        // Both windows are closed whichever the case opened, so the next case, and the modal check
        // after the loop, start with neither showing.
        FreltWindow::closeWindow(FreltWindowEnum::tags);
        manager()->closeMainWindow();
    }
    // A modal session (an alert) holds the same items back.
    app()->runModalSession([&] {
        menus()->prepareStatusbarMenu();
        EXPECT_EQ(enabling(), "00000000");
        // Ends the session from inside its own block, after the states have been read.
        app()->stopModal();
    });
    // The adding items keep their own state.
    EXPECT_TRUE(menus()->contextMenuAddFileOrFolderMenuItem->isEnabled());
    EXPECT_TRUE(menus()->contextMenuAddURLMenuItem->isEnabled());
}

// A desktop without a tray never shows the status menu: the main window's
// menu offers what only it had, enabled while the main window shows, and a
// choice there closes the main window first.
TEST_F(MenuManagerTest, WithoutATrayTheMainMenuOffersTheBackupsAndTheExchange) {
    platform::StatusBar::systemStatusBar()->setAvailable(false);
    // The status bar is shared with other tests. A destructor puts the tray back even when a
    // failed ASSERT leaves the test early.
    struct TrayBack {
        ~TrayBack() { platform::StatusBar::systemStatusBar()->setAvailable(true); }
    } trayBack;
    Shortcuts::shared()->shortcutCommand = (root() / "no-such-tool").string();
    AppDelegate::shared()->config->windowViewStyle = 1;
    registerKind(FreltWindowEnum::versionedBackup);
    manager()->mainWindowShow();
    menus()->prepareMainMenu();
    EXPECT_EQ(titles(*menus()->mainMenu),
              (std::vector<std::string>{"About Frelt...", "-", "Preferences...", "-", "Add File or Folder", "Add URL", "-",
                                        "Modify Data...", "Tags...", "Refresh Data", "-",
                                        "Save configuration (versioned)...", "Export configuration",
                                        "Import configuration", "-", "Overview of keyboard shortcuts", "Online help",
                                        "Website of Frelt", "What's new?", "-", "Quit"}));
    // With a tray and the main window shown, the same string was "11100000". The last digit is the
    // Shortcuts import, which this menu does not list but whose item is still read.
    EXPECT_EQ(enabling(), "11111111");
    // Makes sure the window is still open, so that finding it closed below is the work of the
    // chosen item.
    ASSERT_TRUE(mainShown());
    ASSERT_TRUE(menus()->mainMenu->performActionForItem(menus()->contextMenuShowVersionedBackupMenuItem));
    EXPECT_FALSE(mainShown());
    EXPECT_EQ(manager()->openWindowTypes(), std::vector<FreltWindowEnum>{FreltWindowEnum::versionedBackup});
}

TEST_F(MenuManagerTest, QuitClosesTheWindowsThenTerminates) {
    AppDelegate::shared()->config->windowViewStyle = 1;
    registerKind(FreltWindowEnum::info);
    manager()->mainWindowShow();
    const auto info = FreltWindow::showWindow(false, FreltWindowEnum::info);
    // Set inside the willTerminate handler, because looking at the windows after the quit would
    // not show which came first. It starts false, so a notification that never comes fails the
    // test too.
    bool windowsClosedFirst = false;
    auto sub = platform::NotificationCenter::defaultCenter().observe(
        platform::applicationnotification::willTerminate, nullptr,
        [&](const platform::Notification&) { windowsClosedFirst = !mainShown() && !info->isVisible(); });
    // The items sit in one menu at a time, so the status menu must take Quit before it can perform
    // it.
    menus()->prepareStatusbarMenu();
    ASSERT_TRUE(menus()->statusbarMenu->performActionForItem(menus()->contextMenuQuitAppMenuItem));
    EXPECT_TRUE(app()->hasTerminated());
    EXPECT_TRUE(windowsClosedFirst);
}

TEST_F(MenuManagerTest, WindowItemsOpenTheirKindsAndTheWebItemsTheirPages) {
    // Stands in for the shared workspace and records the URLs to be opened, so no browser starts.
    auto workspace = platform::RecordingWorkspace::make();
    platform::Workspace::setShared(workspace);
    registerKind(FreltWindowEnum::hotkeyOverview);
    menus()->prepareStatusbarMenu();
    menus()->statusbarMenu->performActionForItem(menus()->contextMenuShowHotkeyOverviewMenuItem);
    EXPECT_EQ(manager()->openWindowTypes(), std::vector<FreltWindowEnum>{FreltWindowEnum::hotkeyOverview});
    // The settings are not built: nothing opens, the failure is logged.
    menus()->statusbarMenu->performActionForItem(menus()->contextMenuShowSettingsMenuItem);
    // The hotkey overview opened above is gone as well: the choice closes the open windows before
    // it tries to make the new one.
    EXPECT_TRUE(manager()->openWindowTypes().empty()) << "all windows closed first";
    EXPECT_TRUE(logs().contains("instantiateWindowController failed: settings"));

    menus()->statusbarMenu->performActionForItem(menus()->contextMenuShowWebsiteMenuItem);
    menus()->statusbarMenu->performActionForItem(menus()->contextMenuShowManualMenuItem);
    ASSERT_EQ(workspace->calls().size(), 2u);
    EXPECT_EQ(workspace->calls()[0].urls.at(0).string(), "https://frelt.org");
    EXPECT_EQ(workspace->calls()[1].urls.at(0).string(), "https://frelt.org/help");
    openWebPage("not a url at all \x01");
    // Still the two calls from before: text that is no URL never reaches the workspace.
    EXPECT_EQ(workspace->calls().size(), 2u);
    // No browser set: the user is told which page could not be shown.
    workspace->openError = "no application handles the scheme https";
    std::vector<std::string> alerts;
    for (int i = 0; i < 2; ++i)
        platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
            // Keeps the message and the first line of the informative text. Without a line break
            // find returns npos, and substr then takes the whole text.
            alerts.push_back(alert.messageText() + " " + alert.informativeText().substr(0, alert.informativeText().find('\n')));
            return platform::AlertAnswer{};
        });
    menus()->statusbarMenu->performActionForItem(menus()->contextMenuShowWebsiteMenuItem);
    menus()->statusbarMenu->performActionForItem(menus()->contextMenuShowManualMenuItem);
    // Lets queued work run before the alerts are compared.
    drain();
    EXPECT_EQ(alerts, (std::vector<std::string>{"The page could not be opened https://frelt.org",
                                                "The page could not be opened https://frelt.org/help"}));

    // Adding needs the main window shown.
    menus()->prepareMainMenu();
    menus()->mainMenu->performActionForItem(menus()->contextMenuAddURLMenuItem);
    // This kind is not registered, so an attempt to open it would have logged this line, as the
    // settings did. Its absence shows that nothing was tried while the main window was hidden.
    EXPECT_FALSE(logs().contains("instantiateWindowController failed: addOrModifyURL"));
}

TEST_F(MenuManagerTest, TheServiceHandsExistingFilesToTheMainWindowInOrder) {
    const auto a = makeFile("a.txt");
    const auto b = makeFile("b.txt");
    const auto gone = makeFile("gone.txt");
    // The path is still handed over below, and must be dropped without holding back the files
    // after it.
    std::filesystem::remove(gone);
    // Not UTF-8: no entry keeps it, and it goes on as the bytes it is.
    const auto notText = makeFile("caf\xe9.txt");
    ServiceManager service("Could not find anything for parsing.");
    auto pasteboard = platform::Pasteboard::withUniqueName();
    // The order b, gone, notText, a is neither alphabetical nor the order of creation, so a
    // service that sorted the paths would fail the comparison below.
    pasteboard->setPropertyList(platform::Value(platform::ValueArray{platform::Value(b), platform::Value(gone),
                                                                     platform::Value(notText), platform::Value(a)}),
                                platform::pasteboardtype::filenames);
    service.serviceAddFile(*pasteboard, "");
    EXPECT_TRUE(mainShown());
    EXPECT_EQ(manager()->viewControllerMain()->serviceManagerValues(), (std::vector<std::string>{b, notText, a}));

    // Text only: nothing happens.
    manager()->closeMainWindow();
    // The main window was closed just before, so finding it hidden shows that this pasteboard did
    // not open it. The values must stay those of the first call.
    auto text = platform::Pasteboard::withUniqueName();
    text->setString("hello", platform::pasteboardtype::string);
    service.serviceAddFile(*text, "");
    EXPECT_FALSE(mainShown());
    EXPECT_EQ(manager()->viewControllerMain()->serviceManagerValues(), (std::vector<std::string>{b, notText, a}));

    // The session bus reaches it as the provider's "serviceAddFile" message.
    auto provider = std::make_shared<ServiceManager>("");
    // Sends the earlier pasteboard by message name. The window is hidden at this point, so its
    // showing again proves that the message arrived.
    EXPECT_TRUE(provider->performAction(ServiceManager::serviceAddFileMessage, pasteboard));
    EXPECT_TRUE(mainShown());
}

TEST_F(MenuManagerTest, FilesHandedOverOnTheBusGoToTheServicesProvider) {
    const auto a = makeFile("a.txt");
    const auto b = makeFile("b.txt");
    // Must come before a provider is set: the result tells the caller whether anyone took the
    // files.
    EXPECT_FALSE(performServiceAddFile({a})) << "no provider yet: nobody takes them";
    EXPECT_FALSE(mainShown());

    platform::Application::shared()->setServicesProvider(std::make_shared<ServiceManager>(""));
    // Passed as b, a, against the order of their names, so the check below also covers the order.
    EXPECT_TRUE(performServiceAddFile({b, a}));
    EXPECT_TRUE(mainShown());
    EXPECT_EQ(manager()->viewControllerMain()->serviceManagerValues(), (std::vector<std::string>{b, a}));
}

}  // namespace
