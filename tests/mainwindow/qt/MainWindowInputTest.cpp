// The main window shown by the Qt backend (offscreen) and used with real
// input: keys nobody takes in its search field and in a hotkey recorder, a
// click from the search field into the sidebar, and a search typed before
// the window was hidden and shown again.

#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "hotkeys/RecordView.h"
#include "mainwindow/MainSearchField.h"
#include "mainwindow/MainSplitView.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "mainwindow/MainWindowFocus.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/sidebar/SourceListItem.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/TableRowView.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/qt/QtKitBackend.h"
#include "sources/discovery/OpenApplicationsManager.h"
#include "store/DataStorage.h"
#include "support/MainWindowSupport.h"
#include "support/TestLocale.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;

namespace {

struct Chord {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Keys that no text editor and no window of the program takes.
const std::vector<Chord> unclaimedChords = {
    {Qt::Key_F1, Qt::NoModifier},
    {Qt::Key_F5, Qt::ShiftModifier},
    {Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier},
    {Qt::Key_Pause, Qt::NoModifier},
    {Qt::Key_X, Qt::ControlModifier | Qt::AltModifier},
    {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier},
};

class MainWindowInputTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        platform::Workspace::setShared(platform::RecordingWorkspace::make());
        registerInterfaceResources();
        installShellRequests();
        // Before the main window's own monitors: it sees every key once.
        monitor = platform::Application::shared()->addLocalMonitorForEventsMatchingMask(
            platform::eventmask::keyDown, [this](const platform::EventPtr& e) -> platform::EventPtr {
                // A key seen again went round; swallowing it ends the loop.
                return counting && ++keysSeen > 1 ? nullptr : e;
            });
    }
    void TearDown() override {
        monitor.reset();
        QtKitTest::TearDown();
    }

    // Entries under two tags, so that the sidebar lists them.
    std::shared_ptr<platform::Window> showMainWindowWithTags() {
        const auto store = DataStorage::shared();
        const std::vector<std::string> tags = {"Work", "Home"};
        for (int i = 0; i < 6; ++i) {
            auto entry = mainwindowsupport::link("Entry " + std::to_string(i));
            entry->setTags({tags[std::size_t(i) % tags.size()]});
            store->addToAllData(entry);
        }
        store->rebuildData(RebuildDataReason::datastorageInitialize);
        mainwindowsupport::present(MainWindowState::window);
        auto window = FreltManager::shared()->windowControllerMain()->window();
        settle();
        return window;
    }

    std::shared_ptr<MainViewController> main() { return FreltManager::shared()->viewControllerMain(); }

    // The first sidebar row whose item answers yes; -1 when none does.
    static long sidebarRowWhere(MainOutlineView& sidebar, const std::function<bool(const SourceListItem&)>& wanted) {
        for (long row = 0; row < sidebar.numberOfRows(); ++row)
            if (const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar.itemAtRow(row)); item && wanted(*item))
                return row;
        return -1;
    }

    // A running application of the desktop entry at `path`.
    static std::shared_ptr<platform::RunningApplication> runningApplication(const std::string& path) {
        auto app = std::make_shared<platform::RunningApplication>();
        app->bundleURL = platform::URL::fileURL(path);
        app->activationPolicy = platform::ApplicationActivationPolicy::regular;
        return app;
    }
    // The applications "/apps/NAME.desktop" of `names` added to the entries,
    // Editor and Viewer running (`editor` receives Editor's), the window
    // shown and Active Applications chosen in its sidebar by a click.
    std::shared_ptr<platform::Window> showActiveApplications(const std::vector<std::string>& names,
                                                             std::shared_ptr<platform::RunningApplication>& editor) {
        const auto workspace = std::dynamic_pointer_cast<platform::RecordingWorkspace>(platform::Workspace::shared());
        EXPECT_TRUE(workspace);
        if (!workspace) return nullptr;
        OpenApplicationsManager::shared();
        const auto store = DataStorage::shared();
        for (const auto& name : names)
            store->addToAllData(TableViewItem::initForSpotlightApp("/apps/" + name + ".desktop", name));
        editor = runningApplication("/apps/Editor.desktop");
        workspace->applicationsDidLaunch({editor, runningApplication("/apps/Viewer.desktop")});
        auto window = showMainWindowWithTags();
        const auto sidebar = main()->sectionView.lock();
        const long activeRow = sidebarRowWhere(*sidebar, [](const SourceListItem& item) {
            return item.itemContentType() == SourceListItemContentType::openApplications;
        });
        EXPECT_GE(activeRow, 0) << "the sidebar offers Active Applications";
        if (activeRow < 0) return window;
        const platform::Rect row = sidebar->rectOfRow(activeRow);
        userinput::click(*window, sidebar->convertPointToWindow(platform::Point{row.midX(), row.midY()}));
        settle();
        return window;
    }

    // Sends one chord and answers how often the program saw its key.
    int timesSeen(platform::Window& window, const Chord& chord) {
        keysSeen = 0;
        counting = true;
        userinput::key(window, chord.key, chord.modifiers);
        counting = false;
        return keysSeen;
    }

    std::optional<platform::Subscription> monitor;
    bool counting = false;
    int keysSeen = 0;
};

TEST_F(MainWindowInputTest, KeysNobodyTakesInTheSearchFieldReachTheProgramOnceAndLeaveTheFocusThere) {
    const auto window = showMainWindowWithTags();
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField) << "the window opens ready for typing";
    for (const Chord& chord : unclaimedChords) {
        EXPECT_EQ(timesSeen(*window, chord), 1) << QKeySequence(chord.key | chord.modifiers).toString().toStdString();
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField);
}

TEST_F(MainWindowInputTest, KeysInAHotkeyRecorderReachItOnce) {
    auto window = std::make_shared<platform::Window>(platform::Rect(60, 60, 300, 100), platform::stylemask::titled);
    auto recorder = RecordView::make(platform::Rect(20, 30, 220, 28));
    window->contentView()->addSubview(recorder);
    window->makeKeyAndOrderFront();
    platform::Application::shared()->activate();
    settle();
    for (const Chord& chord : unclaimedChords) {
        userinput::click(*recorder);
        ASSERT_TRUE(recorder->isRecording);
        EXPECT_EQ(timesSeen(*window, chord), 1) << QKeySequence(chord.key | chord.modifiers).toString().toStdString();
    }
}

// The search field and the entries lie within the window and keep room to
// be used; the sidebar and the entry side touch.
void expectEntrySideUsable(platform::Window& window, MainViewController& main, const std::string& when) {
    const double width = window.contentView()->bounds().width();
    EXPECT_EQ(width, window.frame().width()) << when;
    const auto search = main.searchField.lock();
    const auto entries = main.rightScrollView.lock();
    const auto menu = main.viewMenu.lock();
    const auto split = main.mainSplitView.lock();
    ASSERT_TRUE(search && entries && menu && split);
    for (const auto& [name, view] : std::vector<std::pair<std::string, std::shared_ptr<platform::View>>>{
             {"the search field", search}, {"the entries", entries}, {"the menu button", menu}}) {
        const platform::Rect inWindow = view->convertRectToView(view->bounds(), nullptr);
        EXPECT_GE(inWindow.minX(), 0) << name << " within the window, " << when;
        EXPECT_LE(inWindow.maxX(), width + 0.5) << name << " within the window, " << when;
        EXPECT_GE(inWindow.width(), name == "the menu button" ? 20 : 200) << name << ", room to be used, " << when;
    }
    const platform::Rect searchInWindow = search->convertRectToView(search->bounds(), nullptr);
    const platform::Rect menuInWindow = menu->convertRectToView(menu->bounds(), nullptr);
    EXPECT_LE(searchInWindow.maxX(), menuInWindow.minX()) << "the search field ends before the menu button, " << when;
    const auto panes = split->subviews();
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_EQ(panes[0]->frame().maxX(), panes[1]->frame().minX()) << when;
    EXPECT_EQ(panes[1]->frame().maxX(), split->bounds().width()) << when;
}

// Where the divider between the sidebar and the entry side is, in the
// window, half-way down.
platform::Point dividerInWindow(MainViewController& main) {
    const auto split = main.mainSplitView.lock();
    if (!split) return {};
    return split->convertPointToWindow(platform::Point{split->positionOfDivider(0), split->bounds().midY()});
}

// A main window dragged narrower than the sidebar and the entry side at
// their least had the search field and the entries beyond its right edge,
// where nobody could see or reach them. So had one narrowed in one step
// (the window manager setting a size at once, a window maximised and back)
// below the width of a sidebar dragged wide: the entry side went to no
// width on the way and what it holds never came back. The window manager
// sizes a window within the least size the window asks for, as Qt's
// resize does.
struct NarrowedWindow {
    const char* name;
    int sidebarDraggedTo;  // where the divider is dragged first; 0: the sidebar as it comes
    QSize narrowed;
};
void PrintTo(const NarrowedWindow& c, std::ostream* os) { *os << c.name; }

class MainWindowNarrowedTest : public MainWindowInputTest, public ::testing::WithParamInterface<NarrowedWindow> {};

TEST_P(MainWindowNarrowedTest, KeepsItsSearchFieldAndEntriesInside) {
    const NarrowedWindow& c = GetParam();
    const auto window = showMainWindowWithTags();
    ASSERT_TRUE(window && window->isVisible());
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    const auto split = main()->mainSplitView.lock();
    ASSERT_TRUE(split);

    if (c.sidebarDraggedTo > 0) {
        widget->resize(1200, 500);
        settle();
        const platform::Point from = dividerInWindow(*main());
        userinput::drag(*window, from, platform::Point{double(c.sidebarDraggedTo), from.y});
        settle();
        ASSERT_EQ(split->positionOfDivider(0), c.sidebarDraggedTo) << "the divider follows the pointer";
    }
    widget->resize(c.narrowed);
    settle();
    expectEntrySideUsable(*window, *main(), "after narrowing");

    widget->resize(1000, 500);
    settle();
    expectEntrySideUsable(*window, *main(), "wide again");
}

INSTANTIATE_TEST_SUITE_P(
    MainWindowInputTest, MainWindowNarrowedTest,
    ::testing::Values(NarrowedWindow{"SidebarAsItComes", 0, {300, 250}},
                      NarrowedWindow{"SidebarDraggedWide", 800, {600, 400}},
                      NarrowedWindow{"SidebarDraggedWideWindowAtItsLeast", 800, {300, 250}}),
    [](const ::testing::TestParamInfo<NarrowedWindow>& info) { return std::string(info.param.name); });

// The divider's place as the settings file may hold it after damage or a
// hand edit. One that was no number laid both sides of the window on top of
// each other at no width, and the search field came back wider than its
// side, under the menu button, until the program ended.
struct StoredDivider {
    const char* name;
    platform::Value position;
};
void PrintTo(const StoredDivider& c, std::ostream* os) { *os << c.name; }

class MainWindowStoredDividerTest : public MainWindowInputTest,
                                    public ::testing::WithParamInterface<StoredDivider> {};

TEST_P(MainWindowStoredDividerTest, TheWindowComesUpWholeAndItsDividerMoves) {
    platform::UserDefaults::standard()->set("NSSplitView Subview Frames mainSplitview",
                                            platform::Value(platform::ValueArray{GetParam().position}));
    const auto window = showMainWindowWithTags();
    ASSERT_TRUE(window && window->isVisible());
    expectEntrySideUsable(*window, *main(), "as the window comes up");

    const platform::Point from = dividerInWindow(*main());
    userinput::drag(*window, from, platform::Point{260, from.y});
    settle();
    EXPECT_EQ(dividerInWindow(*main()).x, 260) << "the divider follows the pointer";
    expectEntrySideUsable(*window, *main(), "after the divider moved");
}

INSTANTIATE_TEST_SUITE_P(
    MainWindowInputTest, MainWindowStoredDividerTest,
    ::testing::Values(StoredDivider{"NotANumber", std::numeric_limits<double>::quiet_NaN()},
                      StoredDivider{"Infinite", std::numeric_limits<double>::infinity()},
                      StoredDivider{"InfinitelyFarLeft", -std::numeric_limits<double>::infinity()},
                      StoredDivider{"FarBeyondTheScreen", 1e300}, StoredDivider{"Negative", -500.0},
                      StoredDivider{"Text", "wide"}),
    [](const ::testing::TestParamInfo<StoredDivider>& info) { return std::string(info.param.name); });

// With selection on hover, the pointer resting on the divider, there to
// take it and widen the sidebar, chose the sidebar row beside it, and the
// list changed under the person's hand. On the row itself it still does.
TEST_F(MainWindowInputTest, WithSelectionOnHoverRestingOnTheDividerChoosesNoRow) {
    AppDelegate::shared()->config->selectTagsAndCategoriesOnHover = true;
    const auto window = showMainWindowWithTags();
    ASSERT_TRUE(window && window->isVisible());
    const auto sidebar = main()->sectionView.lock();
    const auto split = main()->mainSplitView.lock();
    ASSERT_TRUE(sidebar && split);
    const auto selectedName = [&] {
        const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(sidebar->selectedRow()));
        return item ? item->name() : std::string("<none>");
    };
    const std::string before = selectedName();
    const long work = sidebarRowWhere(*sidebar, [](const SourceListItem& item) { return item.name() == "Work"; });
    ASSERT_GE(work, 0);
    const platform::Rect row = sidebar->rectOfRow(work);
    const platform::Point onRow = sidebar->convertPointToWindow(platform::Point{row.midX(), row.midY()});
    const double y = onRow.y;
    const platform::Point onDivider{dividerInWindow(*main()).x - 1, y};
    ASSERT_GE(split->dividerAtPoint(split->convertPointFromWindow(onDivider)), 0) << "the point lies on the divider";
    const auto rest = [] { runUntil([] { return false; }, std::chrono::milliseconds(700)); };

    userinput::moveTo(*window, platform::Point{onDivider.x + 150, y});
    userinput::moveTo(*window, platform::Point{onDivider.x + 1, y});
    userinput::moveTo(*window, onDivider);
    rest();
    EXPECT_EQ(selectedName(), before) << "resting on the divider";

    userinput::drag(*window, onDivider, platform::Point{onDivider.x + 80, y});
    settle();
    EXPECT_EQ(dividerInWindow(*main()).x, onDivider.x + 1 + 80) << "the divider follows the pointer";
    rest();
    EXPECT_EQ(selectedName(), before) << "after the divider moved";

    userinput::moveTo(*window, onRow);
    rest();
    EXPECT_EQ(selectedName(), "Work") << "resting on the row";
}

// A main window the person maximised (a double click on its title bar)
// came up filling the screen at every later showing: the window manager
// kept it maximised and paid no heed to the size the showing gives it. It
// now comes up at that size, and may be maximised again.
TEST_F(MainWindowInputTest, AMainWindowMaximisedBeforeItsHidingComesUpAtItsOwnSizeAgain) {
    auto window = showMainWindowWithTags();
    ASSERT_TRUE(window && window->isVisible());
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    const platform::Rect shown = window->frame();
    const QRect placed = widget->geometry();

    for (const Qt::WindowState filling : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        // What the window manager does at the person's request.
        widget->setWindowState(filling);
        settle();
        ASSERT_NE(widget->geometry(), placed) << "the window fills the screen";

        FreltManager::shared()->switchMainWindow();
        settle();
        ASSERT_FALSE(window->isVisible());
        FreltManager::shared()->switchMainWindow();
        settle();
        ASSERT_TRUE(window->isVisible());

        // What Qt tells the window manager when it maps the window.
        ASSERT_NE(widget->windowHandle(), nullptr);
        EXPECT_FALSE(widget->windowHandle()->windowStates() & filling) << filling;
        EXPECT_FALSE(widget->windowState() & filling) << filling;
        EXPECT_EQ(widget->geometry(), placed) << filling;
        EXPECT_EQ(window->frame(), shown) << filling;
        EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField) << filling;
    }
}

// The search field's end of editing hands the focus to the entry table; a
// click into the sidebar asks for it at the same moment. The sidebar gets
// it, and the table, told it lost it, draws no focused row.
TEST_F(MainWindowInputTest, AClickFromTheSearchFieldIntoTheSidebarFocusesTheSidebarAlone) {
    const auto window = showMainWindowWithTags();
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField);
    userinput::type(*window, "e");

    const auto sidebar = main()->sectionView.lock();
    const auto table = main()->mainTableView.lock();
    ASSERT_TRUE(sidebar && table);
    ASSERT_GT(sidebar->numberOfRows(), 1);
    const platform::Rect row = sidebar->rectOfRow(1);
    userinput::click(*window, sidebar->convertPointToWindow(platform::Point{row.midX(), row.midY()}));
    settle();

    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(sidebar));
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
    int emphasisedTableRows = 0;
    table->enumerateAvailableRowViews([&](const std::shared_ptr<platform::TableRowView>& rowView, long) {
        if (rowView->isEmphasized()) ++emphasisedTableRows;
    });
    EXPECT_EQ(emphasisedTableRows, 0) << "the table draws a row as focused";
}

// In a Turkish session a click on a tag in the sidebar lists the entries
// that carry it. The list's filter once read its own words by the C
// library's case rules, which in Turkish make "contains" no word it knew,
// and the list stayed empty.
TEST_F(MainWindowInputTest, InATurkishSessionAClickOnATagListsTheEntriesThatCarryIt) {
    const TestLocale turkish("tr_TR.UTF-8");
    if (!turkish.active()) GTEST_SKIP() << turkish.whyNot();
    const auto window = showMainWindowWithTags();
    ASSERT_TRUE(window && window->isVisible());
    const auto sidebar = main()->sectionView.lock();
    const auto table = main()->mainTableView.lock();
    ASSERT_TRUE(sidebar && table);
    const long workRow = sidebarRowWhere(*sidebar, [](const SourceListItem& item) { return item.name() == "Work"; });
    ASSERT_GE(workRow, 0) << "the sidebar lists the tag";

    const platform::Rect row = sidebar->rectOfRow(workRow);
    userinput::click(*window, sidebar->convertPointToWindow(platform::Point{row.midX(), row.midY()}));
    settle();

    ASSERT_EQ(sidebar->selectedTagName(), std::optional<std::string>("Work"));
    EXPECT_EQ(mainwindowsupport::shownNames(), (std::vector<std::string>{"Entry 0", "Entry 2", "Entry 4"}));
}

}  // namespace

// Active Applications chosen in the sidebar by a click, then the window
// hidden by the hotkey while one application ends and another starts: shown
// again, the list names the applications running now (it once still showed
// the one that had ended, and not the new one, until another category was
// chosen, since the window drops the news while it is hidden).
TEST_F(MainWindowInputTest, ActiveApplicationsShownAgainListWhatRunsNowAfterChangesWhileHidden) {
    const auto workspace = std::dynamic_pointer_cast<platform::RecordingWorkspace>(platform::Workspace::shared());
    ASSERT_TRUE(workspace);
    std::shared_ptr<platform::RunningApplication> editor;
    auto window = showActiveApplications({"Editor", "Player", "Viewer"}, editor);
    ASSERT_TRUE(window);
    const auto sidebar = main()->sectionView.lock();
    const auto table = main()->mainTableView.lock();
    ASSERT_TRUE(sidebar && table);
    ASSERT_EQ(mainwindowsupport::shownNames(), (std::vector<std::string>{"Editor", "Viewer"}));

    // While the window is shown the list follows at once.
    workspace->applicationsDidTerminate({editor});
    settle();
    ASSERT_EQ(mainwindowsupport::shownNames(), std::vector<std::string>{"Viewer"});
    workspace->applicationsDidLaunch({editor});
    settle();
    ASSERT_EQ(mainwindowsupport::shownNames(), (std::vector<std::string>{"Editor", "Viewer"}));

    struct Case {
        const char* what;
        std::function<void()> whileHidden;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"one ends", [&] { workspace->applicationsDidTerminate({editor}); }, {"Viewer"}},
        {"one starts", [&] { workspace->applicationsDidLaunch({runningApplication("/apps/Player.desktop")}); },
         {"Player", "Viewer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreltManager::shared()->switchMainWindow();
        settle();
        ASSERT_FALSE(window->isVisible());
        c.whileHidden();
        settle();
        FreltManager::shared()->switchMainWindow();
        settle();
        window = FreltManager::shared()->windowControllerMain()->window();
        ASSERT_TRUE(window && window->isVisible());
        ASSERT_EQ(sidebar->selectedItemContentType(), SourceListItemContentType::openApplications);
        EXPECT_EQ(mainwindowsupport::shownNames(), c.expected);
        EXPECT_EQ(table->numberOfRows(), static_cast<long>(c.expected.size()));
    }
}

// A search typed while Active Applications is chosen goes on when an
// application starts or ends meanwhile. The list went back to the running
// applications while the field still read what was typed.
TEST_F(MainWindowInputTest, ASearchTypedOverActiveApplicationsStaysWhenOneStartsOrEnds) {
    const auto workspace = std::dynamic_pointer_cast<platform::RecordingWorkspace>(platform::Workspace::shared());
    ASSERT_TRUE(workspace);
    std::shared_ptr<platform::RunningApplication> editor;
    auto window = showActiveApplications({"Editor", "Viewer"}, editor);
    ASSERT_TRUE(window);
    ASSERT_EQ(mainwindowsupport::shownNames(), (std::vector<std::string>{"Editor", "Viewer"}));

    userinput::type(*window, QStringLiteral("entry 3"));
    settle();
    ASSERT_EQ(mainwindowsupport::shownNames(), std::vector<std::string>{"Entry 3"});
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"one ends", [&] { workspace->applicationsDidTerminate({editor}); }},
        {"one starts", [&] { workspace->applicationsDidLaunch({editor}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        settle();
        EXPECT_EQ(mainwindowsupport::shownNames(), std::vector<std::string>{"Entry 3"});
        const auto field = main()->searchField.lock();
        const auto editing = field ? field->currentEditor() : nullptr;
        EXPECT_EQ(editing ? editing->string() : std::string("<not edited>"), "entry 3");
    }
}

// Typed into the search field, then the window hidden and shown again as the
// hotkey does: the field shows nothing and the table lists every entry again
// (the field once showed the old text, selected, over the whole list).
TEST_F(MainWindowInputTest, ASearchTypedBeforeAHidingIsGoneWhenTheWindowShowsAgain) {
    auto window = showMainWindowWithTags();
    ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField);
    const auto table = main()->mainTableView.lock();
    ASSERT_TRUE(table);
    const long all = table->numberOfRows();
    userinput::type(*window, QStringLiteral("Entry 1"));
    settle();
    ASSERT_EQ(table->numberOfRows(), 1) << "the search filters the table";

    FreltManager::shared()->switchMainWindow();
    settle();
    ASSERT_FALSE(window->isVisible());
    FreltManager::shared()->switchMainWindow();
    settle();
    window = FreltManager::shared()->windowControllerMain()->window();
    ASSERT_TRUE(window && window->isVisible());

    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField);
    const auto* lineEdit = platform::qt::QtKitBackend::widgetOf(*window)->findChild<QLineEdit*>();
    ASSERT_TRUE(lineEdit);
    EXPECT_TRUE(lineEdit->isVisible());
    EXPECT_EQ(lineEdit->text().toStdString(), "");
    EXPECT_EQ(main()->searchField.lock()->stringValue(), "");
    EXPECT_EQ(table->numberOfRows(), all);

    // Typing starts a new search from the empty field.
    userinput::type(*window, QStringLiteral("Entry 2"));
    settle();
    EXPECT_EQ(lineEdit->text().toStdString(), "Entry 2");
    EXPECT_EQ(table->numberOfRows(), 1);
}
