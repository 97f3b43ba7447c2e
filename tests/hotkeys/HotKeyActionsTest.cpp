/*
 * Runs the hotkey actions directly, without a keyboard, and checks what each press does and when
 * it refuses. The tests put entries, tags and the sidebar in place, call an action with a hotkey
 * made for it, and read the outcome from the window's state, the sidebar's selection, the log and
 * a workspace that records what would be opened. The manager, store, sidebar and workspace are
 * shared objects, so the order of steps within a test matters. An action's opening of entries may
 * come later, which is why drain() runs before the recorded calls are read.
 */
#include "hotkeys/HotKeyActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HotkeyTestSupport.h"
#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "support/MainWindowSupport.h"
#include "hotkeys/HotKeyManager.h"
#include "mainwindow/MainViewController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "support/SidebarSupport.h"

using namespace frelt;
namespace mf = frelt::modifierflags;

namespace {

// Takes the place of the desktop for the actions: what they open ends up as calls in the workspace
// member.
class HotKeyActionsTest : public HotkeyTest {
protected:
    void SetUp() override {
        HotkeyTest::SetUp();
        workspace = platform::RecordingWorkspace::make();
        // Has to be in place before the first action, so that the opened addresses are recorded.
        platform::Workspace::setShared(workspace);
        mainwindowsupport::registerShell();
    }
    static bool windowShown() { return mainWindowIsVisible(window()->mainWindowState()); }

    // With no time given the hotkey is neither registered nor pressed, and goes to the action as
    // made. The path stays absent unless given, which is not the same as an empty one.
    static HotKey::Ptr hotKey(const KeyCombo::Ptr& keyCombo, std::optional<std::string> path = std::nullopt,
                              std::uint32_t time = 0) {
        auto made = HotKey::make("test", keyCombo, HotKey::ActionQueue::main, nullptr);
        made->hotkeyReferencedPath = std::move(path);
        // The time a press gives the hotkey it runs.
        if (time) {
            // The press can only be simulated on the headless service, so that has to be the
            // shared one here.
            auto service = std::dynamic_pointer_cast<platform::HeadlessHotKeyService>(platform::HotKeyService::shared());
            EXPECT_TRUE(made->registerHotKey());
            // The hotkey was made with no action, so this press runs none and only leaves its time
            // behind. The test then calls the action itself.
            service->press(QWERTYKeyCode(keyCombo->key()), static_cast<std::uint32_t>(keyCombo->modifiers()), time);
            // Given up at once, so that a test can make a second hotkey with the same keys, as the
            // one about the press time does.
            center()->unregisterHotKey(made);
        }
        return made;
    }
    static std::shared_ptr<FreltManager> window() { return FreltManager::shared(); }
    static std::shared_ptr<MainOutlineView> sidebar() {
        const auto controller = window()->viewControllerMain();
        controller->loadViewIfNeeded();  // the outlets come with the view
        return controller->sectionView.lock();
    }
    std::string makeFile(const std::string& name) {
        const auto path = root() / name;
        std::ofstream(path) << "x";
        return path.string();
    }
    // The main window shown and active, as the digit rule needs it, listing
    // `count` entries (set once shown: showing filters by the sidebar).
    static void showWindowWithEntries(std::size_t count) {
        mainwindowsupport::present(MainWindowState::window);
        std::vector<TableViewItem::Ptr> shown;
        // The entries count from 0 and the digits from 1, so the digit two stands for shown1.
        for (std::size_t i = 0; i < count; ++i)
            shown.push_back(TableViewItem::initForURL("https://shown" + std::to_string(i) + ".example", "", ""));
        DataStorage::shared()->setCurrentData(DataStorage::EntryArray::create(shown));
    }
    std::vector<std::string> openedURLs() const {
        // The addresses of all calls in one list, in the order of the calls; an address opened
        // twice appears twice.
        std::vector<std::string> urls;
        for (const auto& call : workspace->calls())
            for (const auto& url : call.urls) urls.push_back(url.string());
        return urls;
    }

    std::shared_ptr<platform::RecordingWorkspace> workspace;
};

// One call for each kind of action, every one with something it could act on, so that the pause is
// what stops them.
TEST_F(HotKeyActionsTest, PausedHotkeysOnlyLog) {
    HotKeyManager::shared()->setHotkeysPaused(true);
    addEntry("https://mail.example");
    addVisibleTag("Work", nullptr);
    globalHotkeyAction(*hotKey(combo(Key::g)));
    entryHotkeyAction(*hotKey(combo(Key::m), "https://mail.example"));
    showTagHotkeyAction(*hotKey(combo(Key::w), "Work"));
    launchAllTagHotkeyAction(*hotKey(combo(Key::l), "Work"));
    showCategoryHotkeyAction(SourceListItemContentType::openApplications, *hotKey(combo(Key::o)));
    drain();
    // One line for each of the five calls above.
    EXPECT_EQ(loggedAfter("Want to execute hotkey but hotkeys are currently paused").size(), 5u);
    EXPECT_FALSE(windowShown());
    EXPECT_TRUE(workspace->calls().empty());
    // The entry was given no tag, so a launch for this tag would open nothing and the recorded
    // calls could not show it. The log line does.
    EXPECT_FALSE(logs().contains("launchAllEntriesOfTag: Work"));
}

TEST_F(HotKeyActionsTest, TheMainWindowsDigitsComeBeforeEveryHotkeyButTheGlobalOne) {
    addEntry("https://mail.example");
    showWindowWithEntries(3);
    // The hotkey refers to the mail entry, but the window is in front and takes the digit for its
    // own list. So the second shown entry opens and the mail entry does not.
    entryHotkeyAction(*hotKey(combo(Key::two), "https://mail.example"));
    drain();
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"https://shown1.example"}));
    EXPECT_TRUE(logs().contains("Want to execute hotkey but the hotkey is handled by the MainWindow"));
    // Opening the entry hid the window.
    EXPECT_FALSE(windowShown());

    // The global hotkey with a digit still switches the window.
    globalHotkeyAction(*hotKey(combo(Key::two)));
    EXPECT_TRUE(windowShown());
    globalHotkeyAction(*hotKey(combo(Key::two)));
    EXPECT_FALSE(windowShown());
}

TEST_F(HotKeyActionsTest, TheGlobalHotkeySwitchesTheWindowWithThePressTime) {
    std::vector<std::uint32_t> shownFor;
    // Notes the time passed along each time the window is shown.
    FreltManager::setWindowShownHook([&](platform::Window&, std::uint32_t time) { shownFor.push_back(time); });
    globalHotkeyAction(*hotKey(combo(Key::g), std::nullopt, 4242));
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(platform::Application::shared()->isActive());
    EXPECT_TRUE(logs().contains("Global Hotkey executed"));
    EXPECT_TRUE(logs().contains("switchMainWindow in AppDelegate executed"));
    globalHotkeyAction(*hotKey(combo(Key::g), std::nullopt, 4300));
    EXPECT_FALSE(windowShown());
    // Shown next for something else (a tray click, files handed over), the
    // window gets no hotkey press's time: that press is not what showed it.
    window()->mainWindowShow();
    EXPECT_TRUE(windowShown());
    // Two values for three steps: the press at 4300 hid the window and adds nothing, and its time
    // is not kept for the next showing, which gets 0.
    EXPECT_EQ(shownFor, (std::vector<std::uint32_t>{4242u, 0u}));
}

TEST_F(HotKeyActionsTest, AnEntryHotkeyOpensItsEntryFoundIgnoringCase) {
    addEntry("https://Mail.example/Inbox");
    entryHotkeyAction(*hotKey(combo(Key::m), "https://mail.example/inbox"));
    drain();
    // The address opened is spelled as in the entry, while the log line below has the hotkey's own
    // spelling. This tells that the entry was looked up and not the hotkey's path opened.
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"https://Mail.example/Inbox"}));
    EXPECT_TRUE(logs().contains("Entry Hotkey executed for: https://mail.example/inbox"));

    workspace->clearCalls();
    entryHotkeyAction(*hotKey(combo(Key::m), "https://gone.example"));
    // An empty path counts as a path that matches no entry, so it shares its log line with the
    // unknown address, two in all. Only the hotkey without a path gets the other message.
    entryHotkeyAction(*hotKey(combo(Key::m), ""));
    entryHotkeyAction(*hotKey(combo(Key::m)));
    drain();
    EXPECT_TRUE(workspace->calls().empty());
    EXPECT_EQ(loggedAfter("Want to execute hotkey but the entry referenced by the hotkey is invalid").size(), 2u);
    EXPECT_TRUE(logs().contains("Want to execute hotkey but the hotkey has no ReferencePath!"));
}

TEST_F(HotKeyActionsTest, ATagHotkeyShowsTheWindowAndSelectsTheTag) {
    addVisibleTag("Work", nullptr);
    // Built after the tag was added, so that the tag has a row that can be selected.
    sidebarsupport::buildMainSidebar();
    std::vector<std::uint32_t> shownFor;
    FreltManager::setWindowShownHook([&](platform::Window&, std::uint32_t time) { shownFor.push_back(time); });
    showTagHotkeyAction(*hotKey(combo(Key::w), "Work", 77));
    EXPECT_TRUE(windowShown());
    EXPECT_EQ(shownFor, std::vector<std::uint32_t>{77u});
    EXPECT_EQ(window()->showRequestUserTime(), 0u) << "the press showed this window, not the next";
    EXPECT_EQ(sidebar()->selectedTagName(), "Work");
    EXPECT_TRUE(logs().contains("Tag Hotkey executed for: Work"));

    // A tag renamed or hidden since: nothing happens but the log line.
    showTagHotkeyAction(*hotKey(combo(Key::w), "Old name"));
    // The action looks for a tag by its present name, so a hotkey that still holds an old one
    // finds nothing.
    EXPECT_TRUE(logs().contains("Want to execute hotkey but got no valid TagIndex!"));
    showTagHotkeyAction(*hotKey(combo(Key::w)));
    EXPECT_TRUE(logs().contains("Want to execute hotkey but the hotkey has no ReferencePath!"));
}

// The modal session keeps the window from being shown. The action must then leave the selection
// alone too, or the user would later find a tag selected without having asked for it.
TEST_F(HotKeyActionsTest, ATagHotkeyWhileTheWindowCannotBeShownSelectsNothing) {
    addVisibleTag("Work", nullptr);
    sidebarsupport::buildMainSidebar();
    const auto app = platform::Application::shared();
    app->runModalSession([&] {
        showTagHotkeyAction(*hotKey(combo(Key::w), "Work"));
        // Called from inside the session, which is what lets runModalSession return.
        app->stopModal();
    });
    EXPECT_FALSE(windowShown());
    EXPECT_NE(sidebar()->selectedTagName(), "Work");
}

// While an alert or dialog of ours waits for its answer, every hotkey brings
// it forward and does nothing else, with the main window shown beneath it:
// an entry's hotkey opened its entry there (a failure to open stacked one
// more alert), the global hotkey closed the window beneath the alert, and a
// digit of that window opened the window's entry.
TEST_F(HotKeyActionsTest, UnderAnAlertOfOursEveryHotkeyOnlyBringsTheAlertForward) {
    // Switched on so that the category hotkey below is not refused because of the setting: the
    // alert has to be the reason.
    AppDelegate::shared()->config->setSidebarCategoriesShowActiveApplications(true);
    addEntry("https://mail.example");
    addVisibleTag("Work", nullptr);
    sidebarsupport::buildMainSidebar();
    showWindowWithEntries(3);
    const auto app = platform::Application::shared();
    app->runModalSession([&] {
        globalHotkeyAction(*hotKey(combo(Key::g)));
        entryHotkeyAction(*hotKey(combo(Key::m), "https://mail.example"));
        // The window beneath lists three entries and would otherwise take this digit, so this call
        // covers a road of its own.
        entryHotkeyAction(*hotKey(combo(Key::two), "https://mail.example"));
        showTagHotkeyAction(*hotKey(combo(Key::w), "Work"));
        launchAllTagHotkeyAction(*hotKey(combo(Key::l), "Work"));
        showCategoryHotkeyAction(SourceListItemContentType::openApplications, *hotKey(combo(Key::o)));
        // Anything an action had put off must run while the alert is still up, not only after it.
        drain();
        app->stopModal();
    });
    drain();
    // One line for each of the six calls, the global hotkey included.
    EXPECT_EQ(loggedAfter("Want to execute hotkey but there's currently a modal Window open").size(), 6u);
    EXPECT_TRUE(windowShown()) << "the window beneath the alert closed";
    EXPECT_TRUE(workspace->calls().empty()) << "an entry opened beneath the alert";
    EXPECT_FALSE(logs().contains("launchAllEntriesOfTag: Work"));
    EXPECT_NE(sidebar()->selectedTagName(), "Work");
}

TEST_F(HotKeyActionsTest, TheLaunchAllHotkeyLaunchesWithoutShowingTheWindow) {
    addVisibleTag("Work", nullptr);
    // No entry is given this tag, so the log line is what shows that the launch was started.
    launchAllTagHotkeyAction(*hotKey(combo(Key::l), "Work"));
    EXPECT_TRUE(logs().contains("LaunchAll Hotkey executed for: Work"));
    EXPECT_TRUE(logs().contains("launchAllEntriesOfTag: Work"));
    EXPECT_FALSE(windowShown());
    // A tag that does not exist ends before the launch.
    launchAllTagHotkeyAction(*hotKey(combo(Key::l), "Else"));
    EXPECT_FALSE(logs().contains("launchAllEntriesOfTag: Else"));
}

TEST_F(HotKeyActionsTest, CategoryHotkeysNeedEntriesAndTheirSwitch) {
    const auto config = AppDelegate::shared()->config;
    sidebarsupport::buildMainSidebar();
    // The category the hotkey selects, or none when it refuses (the
    // selection stays as it was).
    auto pressed = [&](SourceListItemContentType category) {
        window()->closeMainWindow();
        const auto before = sidebar()->selectedItemContentType();
        // The same keys serve every category, since the action is told the category separately.
        // They must not be a digit, which a shown window could take for itself.
        showCategoryHotkeyAction(category, *hotKey(combo(Key::c)));
        const auto after = sidebar()->selectedItemContentType();
        return after == before ? std::nullopt : after;
    };
    struct Case {
        SourceListItemContentType category;
        // Null for the two categories that work without entries and so have no refusal to log.
        const char* logged;
        bool selected;
    };
    // An empty store: the categories that need entries refuse.
    const std::vector<Case> empty = {
        {SourceListItemContentType::allFolders, "Want to execute hotkey to show all folders but allData contains no folders!", false},
        {SourceListItemContentType::allFiles, "Want to execute hotkey to show all files but allData contains no files!", false},
        {SourceListItemContentType::allFavorites, "Want to execute hotkey to show favorites but allData contains no favorites!", false},
        {SourceListItemContentType::allURLs, "Want to execute hotkey to show all urls but allData contains no urls!", false},
        {SourceListItemContentType::shortcuts, "Want to execute hotkey to show shortcuts but allData contains no shortcuts!", false},
        {SourceListItemContentType::lastUsedApplications, nullptr, true},
        {SourceListItemContentType::openApplications, nullptr, true},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(rawValue(c.category));
        const auto selected = pressed(c.category);
        if (c.logged) {
            EXPECT_TRUE(logs().contains(c.logged));
        }
        EXPECT_EQ(selected, c.selected ? std::optional(c.category) : std::nullopt);
    }

    const auto folder = root() / "folder";
    std::filesystem::create_directories(folder);
    // This one entry serves two categories, the favourites and the addresses.
    addEntry("https://link.example")->setIsFavorite(true);
    EXPECT_EQ(DataStorage::shared()->addToAllData(TableViewItem::initForExternalNonSpotlightObject(makeFile("f.txt"))), 0);
    EXPECT_EQ(DataStorage::shared()->addToAllData(TableViewItem::initForExternalNonSpotlightObject(folder.string())), 0);
    EXPECT_EQ(DataStorage::shared()->addToAllData(TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=A", "A", "")), 0);
    // The sidebar was built while the store was empty, so it is brought up to date before the
    // categories are asked for.
    sidebar()->updateContent(true);
    // Shortcuts come last on purpose: the check at the end expects that selection to be still
    // there.
    for (const auto category : {SourceListItemContentType::allFiles, SourceListItemContentType::allFolders,
                                SourceListItemContentType::allFavorites, SourceListItemContentType::allURLs,
                                SourceListItemContentType::shortcuts}) {
        SCOPED_TRACE(rawValue(category));
        EXPECT_EQ(pressed(category), category);
    }

    // Switched off in the settings since it was registered.
    config->setSidebarCategoriesShowActiveApplications(false);
    EXPECT_EQ(pressed(SourceListItemContentType::openApplications), std::nullopt);
    // The window was closed at the start of the press, so a refusal that still brought it up would
    // show here.
    EXPECT_FALSE(windowShown());
    EXPECT_EQ(sidebar()->selectedItemContentType(), SourceListItemContentType::shortcuts);
    EXPECT_TRUE(logs().contains(
        "Want to execute hotkey to show active applications but the sidebars category is disabled in the settings!"));
}

}  // namespace
