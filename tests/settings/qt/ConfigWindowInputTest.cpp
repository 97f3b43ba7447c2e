// The configuration window worked by hand on the Qt backend: the search
// field and its magnifier menu, the filter pop-ups, rows selected by clicks
// on their labels, every control of an entry's row, the selection inspector
// and the toolbar's buttons.

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "SettingsInputSupport.h"
#include "app/AppDelegate.h"
#include "drawing/DrawnViews.h"
#include "drawing/controls/ColorPopup.h"
#include "exchange/ExportData.h"
#include "exchange/ExportImportManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/Text.h"
#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/CustomTextField.h"
#include "drawing/controls/CustomTokenField.h"
#include "hotkeys/RecordView.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/TextView.h"
#include "app/InterfaceResources.h"
#include "settings/ConfigCells.h"
#include "settings/config/ConfigSearchField.h"
#include "settings/config/ConfigViewControllerContent.h"
#include "settings/config/ConfigViewControllerSidebar.h"
#include "settings/config/ConfigWindowController.h"
#include "settings/dialogs/TagsDialog.h"
#include "settings/panes/ConfigViewControllerAddModifyURL.h"
#include "sources/access/SandboxFileAccess.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterConfigData.h"
#include "store/StoreConstants.h"
#include "platform/foundation/KeyedArchive.h"
#include "support/AccessRestriction.h"
#include "support/BusyWorkers.h"
#include "support/MainWindowSupport.h"
#include "support/PostCounter.h"
#include "support/SidebarSupport.h"
#include "support/SlowDisk.h"
#include "support/ThreadAllocations.h"

using namespace frelt;
using Strings = std::vector<std::string>;
namespace mf = frelt::modifierflags;

namespace {

class ConfigWindowInputTest : public SettingsInputTest {
protected:
    void SetUp() override {
        SettingsInputTest::SetUp();
        // A desktop's screen, where the window opens at its full size (the
        // offscreen platform's own is 800 by 600, where it is made narrower).
        platform::Screen::setScreens({{platform::Rect(0, 0, 1920, 1080), platform::Rect(0, 0, 1920, 1080), "desktop", 1}});
    }
    void TearDown() override {
        if (FreltWindow::registeredWindowController(FreltWindowEnum::config))
            FreltWindow::closeWindow(FreltWindowEnum::config);
        SettingsInputTest::TearDown();
    }
    static std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    static std::shared_ptr<DataStorageFilterConfigData> filter() { return store()->filterConfigData(); }
    static TableViewItem::Ptr link(const std::string& name, const std::string& comment = "") {
        return mainwindowsupport::link(name, comment);
    }
    TableViewItem::Ptr app(const std::string& name) {
        const auto path = home() / "apps" / (name + ".desktop");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\n";
        return TableViewItem::initForSpotlightApp(path.string(), name);
    }
    static void setEntries(const std::vector<TableViewItem::Ptr>& entries) {
        store()->allData()->removeAll();
        for (const auto& entry : entries) store()->addToAllData(entry);
    }
    static Strings listedNames() {
        Strings names;
        if (const auto list = store()->currentDataConfig())
            for (const auto& entry : *list->snapshot()) names.push_back(entry->name());
        return names;
    }
    static long rowOf(const std::string& name) {
        const auto names = listedNames();
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : long(it - names.begin());
    }

    void openWindow() {
        show(FreltWindowEnum::config);
        controller = std::dynamic_pointer_cast<ConfigWindowController>(
            FreltWindow::registeredWindowController(FreltWindowEnum::config));
        ASSERT_TRUE(controller);
        window = controller->window();
        ASSERT_TRUE(window && runUntil([&] { return window->isVisible(); }, std::chrono::seconds(2)))
            << "the configuration window did not show";
        split = std::dynamic_pointer_cast<ConfigSplitViewController>(controller->contentViewController());
        ASSERT_TRUE(split);
        content = split->contentController();
        ASSERT_TRUE(content);
        table = content->dataTableView.lock();
        for (const auto& item : split->splitViewItems())
            if (auto s = std::dynamic_pointer_cast<ConfigViewControllerSidebar>(item->viewController())) inspector = s;
        ASSERT_TRUE(table && inspector);
    }
    // Lets go of the closed window, as the program holds on to nothing of it.
    void forgetWindow() {
        window.reset();
        controller.reset();
        split.reset();
        content.reset();
        table.reset();
        inspector.reset();
    }
    template <class Cell>
    std::shared_ptr<Cell> cellAt(const char* column, long row) {
        return std::dynamic_pointer_cast<Cell>(table->viewAtColumn(table->columnWithIdentifier(column), row, true));
    }
    // A click on the middle of a column's header.
    void clickHeader(const std::string& column) {
        const auto header = table->headerView();
        const platform::Rect r = table->rectOfColumn(table->columnWithIdentifier(column));
        userinput::click(*window, header->convertPointToWindow({r.midX(), header->bounds().midY()}));
        settle();
    }
    std::shared_ptr<platform::Button> toolbarButton(const std::string& title) {
        for (const auto& v : split->toolbarView->subviews())
            if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == title) return b;
        ADD_FAILURE() << "no toolbar button " << title;
        return nullptr;
    }
    std::shared_ptr<ConfigSearchField> field() { return controller->searchField.lock(); }
    // The entries the settings file holds, decoded (none when it holds no
    // readable list).
    std::vector<TableViewItem::Ptr> storedEntries() {
        std::vector<TableViewItem::Ptr> entries;
        const auto stored = config().defaults->dataForKey(DefaultsKeys::applicationData);
        if (!stored) return entries;
        const auto decoded = platform::KeyedUnarchiver::unarchiveTopLevelObject(*stored);
        if (!decoded || !decoded.object.asArray()) return entries;
        for (const auto& object : *decoded.object.asArray()) entries.push_back(object.as<TableViewItem>());
        return entries;
    }
    // A click on the search field's magnifier and on the menu's item.
    void chooseSearchFor(const QString& title) {
        const auto answer = userinput::chooseInMenu(title);
        const auto f = field();
        userinput::click(*window, f->convertPointToWindow({8, f->bounds().height() / 2}));
        settle();
        EXPECT_TRUE(answer->done()) << "a click on the magnifier showed no menu";
    }
    // Clicks the row's name: selects it (with the modifiers: adds to it).
    void clickRow(const std::string& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const auto cell = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf(name));
        ASSERT_TRUE(cell);
        userinput::click(*window, userinput::centreOf(*cell->displayname.lock()), modifiers);
        settle();
    }

    // The window opened on `entries`, the first clicked and all of them
    // chosen with Ctrl+A.
    void chooseAllOf(const std::vector<TableViewItem::Ptr>& entries) {
        setEntries(entries);
        openWindow();
        clickRow(entries.front()->name());
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        settle();
        ASSERT_EQ(inspector->currentIndexSet(), std::optional(platform::IndexSet::withRange(0, long(entries.size()))));
    }

    // A click on the comment field of the entry's row, the text typed and
    // Return.
    void typeRowComment(const std::string& name, const QString& text) {
        const auto comment = cellAt<TableViewCellConfigComment>("column_Comment", rowOf(name))->commentField.lock();
        clickOn(comment);
        ASSERT_TRUE(comment->currentEditor());
        userinput::type(*window, text);
        userinput::key(*window, Qt::Key_Return);
        settle();
    }
    // The window opened on one link with `tags`, its row clicked, then its
    // tags field: the field, being edited.
    std::shared_ptr<platform::TokenField> editRowTags(const TableViewItem::Ptr& mine, const Strings& tags) {
        mine->setTags(tags);
        setEntries({mine});
        openWindow();
        clickRow(mine->name());
        const auto tokens = cellAt<TableViewCellConfigTags>("column_Tags", rowOf(mine->name()))->tokenField.lock();
        clickOn(tokens);
        EXPECT_TRUE(tokens->currentEditor());
        return tokens;
    }
    // A click on the toolbar's Tags button, and Escape in the Tags dialog
    // once it has the keyboard; where the dialog stood, none when no Tags
    // dialog came.
    std::optional<platform::Rect> openAndCloseTagsDialog() {
        std::optional<platform::Rect> sawTags;
        auto closer = platform::Timer::make(std::chrono::milliseconds(50), true, [&](platform::Timer& timer) {
            const auto key = platform::Application::shared()->keyWindow();
            if (!key || !std::dynamic_pointer_cast<ConfigViewControllerTags>(key->contentViewController())) return;
            sawTags = key->frame();
            timer.invalidate();
            settle();
            userinput::key(*key, Qt::Key_Escape);
        });
        platform::RunLoop::main().addTimer(closer, platform::RunLoopMode::common);
        clickOn(toolbarButton("Tags"));
        runUntil([&] { return sawTags.has_value(); }, std::chrono::seconds(3));
        closer->invalidate();
        settle();
        return sawTags;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ConfigWindowController> controller;
    std::shared_ptr<ConfigSplitViewController> split;
    std::shared_ptr<ConfigViewControllerContent> content;
    std::shared_ptr<ConfigTableView> table;
    std::shared_ptr<ConfigViewControllerSidebar> inspector;
};

TEST_F(ConfigWindowInputTest, TheSearchFieldFiltersWhatIsTypedByTheFieldChosenFromItsMagnifierMenu) {
    auto tagged = link("Alpha", "fast");
    tagged->setTags({"work"});
    setEntries({tagged, link("Fast Beta")});
    openWindow();
    clickOn(field());
    ASSERT_TRUE(field()->currentEditor()) << "a click into the search field edits it";
    userinput::type(*window, "fast");
    settle();
    EXPECT_EQ(filter()->configTableViewSearchString(), "fast");
    EXPECT_EQ(listedNames(), Strings{"Fast Beta"}) << "by name first";

    chooseSearchFor("Comment");
    EXPECT_EQ(field()->placeholderString(), "Comment");
    EXPECT_EQ(filter()->configTableViewFilterSearchFor(), ConfigEnumFilterSearchFor::comment);
    EXPECT_EQ(listedNames(), Strings{"Alpha"});
    EXPECT_EQ(field()->stringValue(), "fast") << "the typed text stays";

    chooseSearchFor("Tag");
    userinput::click(*field());
    userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
    userinput::type(*window, "wo");
    settle();
    EXPECT_EQ(filter()->configTableViewFilterSearchFor(), ConfigEnumFilterSearchFor::tag);
    EXPECT_EQ(listedNames(), Strings{"Alpha"});

    chooseSearchFor("Path");
    EXPECT_EQ(filter()->configTableViewFilterSearchFor(), ConfigEnumFilterSearchFor::path);
    chooseSearchFor("Name");
    EXPECT_EQ(filter()->configTableViewFilterSearchFor(), ConfigEnumFilterSearchFor::name);

    // Escape empties the field and lists everything again.
    userinput::click(*field());
    userinput::key(*window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(field()->stringValue(), "");
    EXPECT_EQ(filter()->configTableViewSearchString(), "");
    EXPECT_EQ(listedNames().size(), 2u);
}

// Escape in the search field takes back the search, and once the field is
// empty it is the window's, which closes, as from the list and from the
// fields beside it: the window opens with the keyboard in the search field,
// where Escape did nothing at all.
TEST_F(ConfigWindowInputTest, EscapeInTheEmptySearchFieldClosesTheWindow) {
    struct Case {
        const char* name;
        QString typed;
    };
    for (const Case& c : {Case{"just opened", ""}, Case{"after a search", "alp"}}) {
        SCOPED_TRACE(c.name);
        setEntries({link("Alpha"), link("Beta")});
        openWindow();
        ASSERT_TRUE(field()->currentEditor()) << "the window opens with the keyboard elsewhere";
        if (!c.typed.isEmpty()) {
            userinput::type(*window, c.typed);
            settle();
            ASSERT_EQ(listedNames(), Strings{"Alpha"});
            userinput::key(*window, Qt::Key_Escape);
            settle();
            EXPECT_TRUE(window->isVisible()) << "the Escape that emptied the field closed the window";
            EXPECT_EQ(field()->stringValue(), "");
            EXPECT_EQ(listedNames().size(), 2u);
        }
        userinput::key(*window, Qt::Key_Escape);
        EXPECT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)))
            << "Escape in the empty search field left the window open";
        forgetWindow();
        settle();
    }
}

// The placeholder is the one sign of what the search field searches. It
// showed only while the field did not have the keyboard, and the field has
// it from the window's opening on and keeps it while its menu is used: a
// field searching tags looked like one searching names, and choosing from
// the menu changed nothing to be seen.
TEST_F(ConfigWindowInputTest, TheEmptySearchFieldNamesWhatItSearchesWhileItHasTheKeyboard) {
    setEntries({link("Alpha"), link("Beta")});
    openWindow();
    clickOn(field());
    ASSERT_TRUE(field()->currentEditor());
    // The field's text area, right of the magnifier, as it is on screen.
    const auto textArea = [&] {
        const auto f = field();
        const platform::Point corner = f->convertPointToWindow({0, 0});
        const QRect text(int(corner.x + 24), int(corner.y + 4), int(f->bounds().width() / 2 - 24),
                         int(f->bounds().height() - 8));
        return onScreen(widgetOf(*window)).copy(text);
    };
    const auto ink = [](const QImage& area) {
        return pointsStandingOutFrom(area, area.rect(), area.pixelColor(area.width() - 1, area.height() / 2));
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* placeholder;
    };
    const std::vector<Step> steps{
        {"as the window opens", [] {}, "Name"},
        {"Tag chosen from the menu", [&] { chooseSearchFor("Tag"); }, "Tag"},
        {"a letter typed and taken back",
         [&] {
             userinput::type(*window, "x");
             userinput::key(*window, Qt::Key_Backspace);
         },
         "Tag"},
        {"Comment chosen from the menu", [&] { chooseSearchFor("Comment"); }, "Comment"},
    };
    QImage before;
    std::string placeholderBefore;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        ASSERT_TRUE(field()->currentEditor()) << "the field kept the keyboard";
        ASSERT_EQ(field()->stringValue(), "");
        EXPECT_EQ(field()->placeholderString(), step.placeholder);
        const QImage shown = textArea();
        // More than the caret's line: a word.
        EXPECT_GT(ink(shown), 60) << "the empty field shows nothing of what it searches";
        if (!placeholderBefore.empty() && placeholderBefore != step.placeholder)
            EXPECT_NE(shown, before) << "the field looks as it did with " << placeholderBefore;
        before = shown;
        placeholderBefore = step.placeholder;
    }
}

// The text typed last time still narrows the list when the window opens
// again; the field shows it, so the user sees why entries are missing.
TEST_F(ConfigWindowInputTest, TheSearchFieldShowsTheTextThatStillNarrowsTheListWhenTheWindowOpensAgain) {
    setEntries({link("Alpha"), link("Beta")});
    openWindow();
    clickOn(field());
    userinput::type(*window, "bet");
    settle();
    ASSERT_EQ(listedNames(), Strings{"Beta"});
    clickRow("Beta");
    userinput::key(*window, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)))
        << "Escape in the list did not close the window";
    // Nothing of the closed window is held on to, as in the program.
    forgetWindow();
    settle();

    openWindow();
    EXPECT_EQ(listedNames(), Strings{"Beta"});
    EXPECT_EQ(field()->stringValue(), "bet");
    // Emptied by hand, the list is whole again.
    clickOn(field());
    userinput::key(*window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(listedNames().size(), 2u);
}

TEST_F(ConfigWindowInputTest, TheFilterPopUpsAreChosenFromByClicks) {
    setEntries({app("Atlas"), link("Bookmarks")});
    openWindow();
    choose(controller->filterPopupButton.lock(), "URLs");
    EXPECT_EQ(filter()->configTableViewFilterType(), ConfigEnumFilterType::urls);
    EXPECT_EQ(listedNames(), Strings{"Bookmarks"});
    choose(controller->filterPopupButton.lock(), "All types");
    choose(controller->activePopupButton.lock(), "Inactive only");
    EXPECT_TRUE(listedNames().empty());
    choose(controller->activePopupButton.lock(), "All entries");
    EXPECT_EQ(listedNames().size(), 2u);
}

TEST_F(ConfigWindowInputTest, ClicksOnNamesSelectRowsAndTheInspectorEditsTheSelectedEntries) {
    const auto a = link("Alpha"), b = link("Beta"), c = link("Gamma");
    setEntries({a, b, c});
    openWindow();
    clickRow("Alpha");
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Alpha")});
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
    clickRow("Beta", Qt::ControlModifier);
    EXPECT_EQ(table->numberOfSelectedRows(), 2) << "Ctrl+click adds a row";

    // Tags typed into the inspector go to both.
    clickOn(inspector->modifyToken.lock());
    ASSERT_TRUE(inspector->modifyToken.lock()->currentEditor());
    userinput::type(*window, "team");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(a->tags(), Strings{"team"});
    EXPECT_EQ(b->tags(), Strings{"team"});
    EXPECT_TRUE(c->tags().empty());

    // The comment too.
    clickOn(inspector->modifyComment.lock());
    ASSERT_TRUE(inspector->modifyComment.lock()->currentEditor());
    userinput::type(*window, "shared");
    userinput::key(*window, Qt::Key_Return);
    settle();
    EXPECT_EQ(a->comment(), "shared");
    EXPECT_EQ(b->comment(), "shared");

    // A colour circle, the slider dragged, the clear button.
    clickOn(inspector->colorCircles[0].lock());
    EXPECT_EQ(a->color(), inspector->colorCircles[0].lock()->color());
    EXPECT_EQ(b->color(), inspector->colorCircles[0].lock()->color());
    const auto slider = inspector->colorSlider.lock();
    const platform::Rect s = slider->bounds();
    userinput::drag(*window, slider->convertPointToWindow({s.minX() + 2, s.midY()}),
                    slider->convertPointToWindow({s.maxX() - 2, s.midY()}));
    settle();
    EXPECT_GT(slider->doubleValue(), 0.9);
    EXPECT_EQ(a->color(), slider->currentColor()) << "the dragged slider colours the selection";
    for (const auto& v : inspector->view()->subviews())
        if (auto clear = std::dynamic_pointer_cast<DrawnButtonDelete>(v)) clickOn(clear);
    EXPECT_FALSE(a->color());
    EXPECT_FALSE(b->color());
}

// A drag down the names chooses the entries it passes, for the inspector
// to edit together; it chose only the entry pressed.
TEST_F(ConfigWindowInputTest, ADragDownTheNamesChoosesTheEntriesForTheInspector) {
    const auto a = link("Alpha"), b = link("Beta"), c = link("Gamma"), d = link("Delta");
    setEntries({a, b, c, d});
    openWindow();
    const auto nameOf = [&](const std::string& name) {
        return userinput::centreOf(*cellAt<TableViewCellConfigEntry>("column_Entry", rowOf(name))->displayname.lock());
    };
    userinput::drag(*window, nameOf("Alpha"), nameOf("Delta"));
    settle();
    const auto chosen = platform::IndexSet{rowOf("Alpha"), rowOf("Beta"), rowOf("Delta")};
    ASSERT_EQ(rowOf("Gamma"), 3) << "the rows are sorted by name";
    EXPECT_EQ(table->selectedRowIndexes(), chosen);
    EXPECT_EQ(inspector->currentIndexSet(), std::optional(chosen));
    clickOn(inspector->modifyComment.lock());
    userinput::type(*window, "shared");
    userinput::key(*window, Qt::Key_Return);
    settle();
    EXPECT_EQ(a->comment(), "shared");
    EXPECT_EQ(d->comment(), "shared");
    EXPECT_EQ(c->comment(), "") << "a row past the drag was chosen";
}

// A colour clicked for every entry of a large selection changes each entry,
// and each change puts off the save that is due. The one timer pending is
// moved on: making, scheduling and dropping a timer for every entry held the
// window for a third of a second with a hundred thousand entries.
TEST_F(ConfigWindowInputTest, AColourForManyEntriesMovesOnTheOneSaveDue) {
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < 300; ++i) entries.push_back(link("Entry " + std::to_string(100 + i)));
    ASSERT_NO_FATAL_FAILURE(chooseAllOf(entries));
    // A comment typed into one entry earlier left its save pending.
    entries[7]->setComment("earlier");
    const auto pending = config().saveConfigTimer();
    ASSERT_TRUE(pending && pending->isValid());
    const auto dueBefore = pending->fireDate();

    const auto circle = inspector->colorCircles[2].lock();
    clickOn(circle);
    for (const auto& entry : entries) ASSERT_EQ(entry->color(), circle->color()) << entry->name();
    EXPECT_EQ(config().saveConfigTimer(), pending) << "a timer was made for the colour's changes";
    EXPECT_TRUE(pending->isValid());
    EXPECT_GE(pending->fireDate(), dueBefore);
    EXPECT_EQ(config().saveConfigTimerReason, "TableViewItem: Color changed");
}

// A colour clicked for every entry of a large selection shows in the rows in
// sight, and the rows to show it are found once for all the changes: a look
// through the shown rows for each changed entry, every row's path read in a
// turn of its own on the queue that guards it, held the window for half a
// second with a hundred thousand entries.
TEST_F(ConfigWindowInputTest, AColourForManyEntriesReloadsTheRowsInSightOnce) {
    constexpr int count = 300;
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < count; ++i) entries.push_back(link("Entry " + std::to_string(100 + i)));
    ASSERT_NO_FATAL_FAILURE(chooseAllOf(entries));
    long inSight = 0;
    table->enumerateAvailableRowViews([&](const std::shared_ptr<platform::TableRowView>&, long) { ++inSight; });
    ASSERT_GT(inSight, 5) << "too few rows in sight to tell one walk from one per entry";

    const auto circle = inspector->colorCircles[3].lock();
    const auto shows = [&](const std::string& name) {
        const auto cell = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf(name));
        const auto box = cell ? cell->colorIndicator.lock() : nullptr;
        return box && box->fillColor() == circle->color();
    };
    const auto turnsBefore = threadsafe::turnsOnThisThread();
    clickOn(circle);
    runUntil([&] { return shows("Entry 100"); }, std::chrono::seconds(2));
    const auto turns = threadsafe::turnsOnThisThread() - turnsBefore;
    // One turn for each change said, and a few for each row in sight.
    EXPECT_LT(turns, std::uint64_t(count + 10 * inSight)) << "the shown rows were looked through for every entry";
    for (const auto& entry : entries) ASSERT_EQ(entry->color(), circle->color()) << entry->name();
    for (const std::string name : {"Entry 100", "Entry 101", "Entry 105"})
        EXPECT_TRUE(shows(name)) << name << "'s row kept its old colour";
}

// A colour clicked for every entry of a large selection says each entry's
// change, and every observer hears it as before; but the observers' list is
// not copied for each change said: with a hundred thousand entries those
// copies were a third of the time the click held the window.
TEST_F(ConfigWindowInputTest, AColourForManyEntriesDoesNotCopyTheObserversForEachChange) {
    constexpr int count = 300;
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < count; ++i) entries.push_back(link("Entry " + std::to_string(100 + i)));
    ASSERT_NO_FATAL_FAILURE(chooseAllOf(entries));
    PostCounter changes(Notifications::tableViewItemChanged);

    const auto copiesBefore = platform::detail::observerSnapshotsMade();
    clickOn(inspector->colorCircles[4].lock());
    const auto copies = platform::detail::observerSnapshotsMade() - copiesBefore;
    EXPECT_GE(changes.count, count) << "a change was not said";
    EXPECT_LT(copies, std::uint64_t{count / 10}) << "the observers were copied for each change said";
    for (const auto& entry : entries)
        ASSERT_EQ(entry->color(), inspector->colorCircles[4].lock()->color()) << entry->name();
}

// Closing the window saves, and the save copies what every entry stores on
// the main thread. Each entry's path and tags were read in a turn each on
// the queue that guards them, three turns for every entry: with a hundred
// thousand entries the close held the window for a third of a second. All
// of them are now read in one turn.
TEST_F(ConfigWindowInputTest, ClosingTheWindowCopiesTheEntriesToSaveInOneTurn) {
    config().loadConfig();
    constexpr int count = 400;
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(link("Entry " + std::to_string(1000 + i)));
        entries.back()->setTags({i % 2 ? "odd" : "even"});
    }
    setEntries(entries);
    openWindow();
    clickRow("Entry 1000");
    settle();
    const auto turnsBefore = threadsafe::turnsOnThisThread();
    userinput::key(*window, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)))
        << "Escape in the list did not close the window";
    const auto turns = threadsafe::turnsOnThisThread() - turnsBefore;
    EXPECT_LT(turns, std::uint64_t{count}) << "the close went to the guarding queue for every entry";
    forgetWindow();
    drain();
    // What was copied is what is stored.
    const auto stored = storedEntries();
    ASSERT_EQ(stored.size(), std::size_t{count});
    ASSERT_TRUE(stored.back());
    EXPECT_EQ(stored.back()->tags(), Strings{"odd"});
}

// Closing the window after a colour was given to every entry chosen with
// Ctrl+A takes no heap block for each entry on the main thread. The copies
// to save took one each, and the emptied list was searched for every chosen
// entry through a set of them made for it: with a hundred thousand entries
// those blocks were most of the time the close held the window. (Names and
// links short enough to need no block of their own.)
TEST_F(ConfigWindowInputTest, ClosingTheWindowTakesNoHeapBlockForEachEntry) {
    if (!ThreadAllocations::available()) GTEST_SKIP() << "heap blocks are counted in sanitizer builds only";
    config().loadConfig();
    // Enough entries to stand out of the few hundred blocks the rows in
    // sight take as they go.
    constexpr int count = 4000;
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(TableViewItem::initForURL("a:" + std::to_string(i), "e" + std::to_string(10000 + i), ""));
    ASSERT_NO_FATAL_FAILURE(chooseAllOf(entries));
    const auto circle = inspector->colorCircles[5].lock();
    clickOn(circle);
    ASSERT_EQ(entries.back()->color(), circle->color());

    std::uint64_t taken = 0;
    {
        const ThreadAllocations counted;
        userinput::key(*window, Qt::Key_Escape);
        if (window->isVisible()) userinput::key(*window, Qt::Key_Escape);
        ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
        taken = counted.taken();
    }
    EXPECT_LT(taken, std::uint64_t{count / 2}) << "the close took a heap block for each entry";
    forgetWindow();
    drain();
    // All of them were stored, with their colour.
    const auto stored = storedEntries();
    ASSERT_EQ(stored.size(), std::size_t{count});
    ASSERT_TRUE(stored.front() && stored.back());
    EXPECT_EQ(stored.front()->color(), circle->color());
    EXPECT_EQ(stored.back()->color(), circle->color());
}

// Closing the window rebuilds the main window's list and this one's: when
// neither changed, each is handed on as it was instead of as a copy of
// every entry in it. The copies, and the release of the lists they
// replaced, were most of what the rebuild held the window for with a
// hundred thousand entries.
TEST_F(ConfigWindowInputTest, ClosingTheWindowWithoutAnEditCopiesNeitherList) {
    config().loadConfig();
    setEntries({link("Alpha"), link("Beta"), link("Gamma")});
    openWindow();
    const auto shown = store()->currentData()->snapshot();
    const auto listed = store()->currentDataConfig()->snapshot();
    ASSERT_EQ(listed->size(), 3u);
    // The close empties this window's list afterwards: it is read as the
    // rebuild announces it.
    std::vector<DataStorage::EntryArray::Snapshot> rebuilt;
    const auto observation = platform::NotificationCenter::defaultCenter().observe(
        Notifications::currentDataConfigNotChangedWithLastRequest, nullptr,
        [&](const platform::Notification&) { rebuilt.push_back(store()->currentDataConfig()->snapshot()); });
    clickRow("Beta");
    userinput::key(*window, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    forgetWindow();
    EXPECT_EQ(store()->currentData()->snapshot().get(), shown.get()) << "the main window's list was copied";
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt.front().get(), listed.get()) << "this window's list was copied";
}

// A rebuild looks at the entries' names only when they or their order
// changed. Closing the window without an edit composed a copy of every name
// not in ASCII, a heap block or more each: with a hundred thousand entries
// a tenth of what the rebuild held the window for.
TEST_F(ConfigWindowInputTest, ClosingTheWindowWithoutAnEditLooksAtNoName) {
    if (!ThreadAllocations::available()) GTEST_SKIP() << "heap blocks are counted in sanitizer builds only";
    config().loadConfig();
    constexpr int count = 1000;
    std::vector<TableViewItem::Ptr> entries;
    // Names long enough that a composed copy needs a block of its own.
    for (int i = 0; i < count; ++i)
        entries.push_back(
            TableViewItem::initForURL("a:" + std::to_string(i), "Überweisungsvorlage " + std::to_string(10000 + i), ""));
    setEntries(entries);
    openWindow();
    clickRow(entries.front()->name());
    // Counted up to the end of the rebuild the close starts with; the save
    // after it has blocks of its own.
    std::optional<std::uint64_t> byTheRebuild;
    std::optional<ThreadAllocations> counted;
    const auto observation = platform::NotificationCenter::defaultCenter().observe(
        Notifications::dataStorageRebuildIsFinished, nullptr, [&](const platform::Notification&) {
            if (counted && !byTheRebuild) byTheRebuild = counted->taken();
        });
    counted.emplace();
    userinput::key(*window, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    counted.reset();
    forgetWindow();
    ASSERT_TRUE(byTheRebuild) << "closing the window rebuilt nothing";
    EXPECT_LT(*byTheRebuild, std::uint64_t{count / 2}) << "the rebuild took heap blocks for the entries' names";
}

// Closing the window without an edit leaves the stored entries alone: they
// are what archiving the entries again would give. The close copied every
// entry worth keeping on the main thread all the same, only for the archive
// made of the copies to come out byte for byte as stored: with ten thousand
// entries a tenth of a second each time the window closed.
TEST_F(ConfigWindowInputTest, ClosingTheWindowWithoutAnEditCopiesNoEntryToSave) {
    if (!ThreadAllocations::available()) GTEST_SKIP() << "heap blocks are counted in sanitizer builds only";
    constexpr int count = 3000;
    const auto names = storeAndLoadLinks(count);
    // The first close after the start may store the entries once: the
    // list has gained the entries of their tags since it was read.
    openWindow();
    clickRow(names.front());
    userinput::key(*window, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    forgetWindow();
    drain();

    openWindow();
    clickRow(names.front());
    std::uint64_t taken = 0;
    {
        const ThreadAllocations counted;
        userinput::key(*window, Qt::Key_Escape);
        ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)))
            << "Escape in the list did not close the window";
        taken = counted.taken();
    }
    EXPECT_LT(taken, std::uint64_t{count / 2}) << "the close copied the entries to save them";
    forgetWindow();
    drain();
    EXPECT_EQ(storedEntryCount(), std::size_t{count});

    // An edit the next time the window is open is saved by its close.
    openWindow();
    clickRow(names.front());
    typeRowComment(names.front(), "for the meeting");
    userinput::key(*window, Qt::Key_Escape);
    if (window->isVisible()) userinput::key(*window, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    forgetWindow();
    drain();
    const auto stored = storedEntries();
    ASSERT_EQ(stored.size(), std::size_t{count});
    ASSERT_TRUE(stored.front());
    EXPECT_EQ(stored.front()->name(), names.front());
    EXPECT_EQ(stored.front()->comment(), "for the meeting") << "the close after the edit did not store it";
}

// A comment typed into a row arms the timed save; closing the window saves
// it, and with it all the timed save would have stored: two minutes later
// that one copied and archived every entry once more for nothing, a fifth of
// a second on the main thread with a hundred thousand entries.
TEST_F(ConfigWindowInputTest, ClosingTheWindowSavesWhatTheTimedSaveWouldHave) {
    config().loadConfig();
    const auto noted = link("Noted");
    setEntries({link("Alpha"), noted});
    openWindow();
    clickRow("Noted");
    typeRowComment("Noted", "for the meeting");
    ASSERT_EQ(noted->comment(), "for the meeting");
    const auto pending = config().saveConfigTimer();
    ASSERT_TRUE(pending && pending->isValid()) << "the comment armed no timed save";
    userinput::key(*window, Qt::Key_Escape);
    if (window->isVisible()) userinput::key(*window, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    forgetWindow();
    drain();
    EXPECT_FALSE(config().saveConfigTimer()->isValid()) << "a timed save is still due after the close saved";
    const auto stored = config().defaults->dataForKey(DefaultsKeys::applicationData);
    ASSERT_TRUE(stored);
    const auto decoded = platform::KeyedUnarchiver::unarchiveTopLevelObject(*stored);
    ASSERT_TRUE(decoded && decoded.object.asArray());
    std::vector<std::string> comments;
    for (const auto& object : *decoded.object.asArray())
        if (const auto entry = object.as<TableViewItem>()) comments.push_back(entry->comment());
    EXPECT_NE(std::find(comments.begin(), comments.end(), "for the meeting"), comments.end())
        << "the close did not store the comment";
    // The next change is saved in its time again.
    noted->setColor(platform::Color::sRGB(0.2, 0.4, 0.6, 1.0));
    EXPECT_TRUE(config().saveConfigTimer()->isValid());
}

// Closing the window by its title bar while a comment or tags are still
// being typed keeps what was typed, in the save the close makes: the edit
// ended only once the window had gone, after that save, so the settings
// file went without it until a timed save two minutes later (and for good
// if the program was ended before).
TEST_F(ConfigWindowInputTest, ClosingTheWindowMidEditSavesWhatWasTyped) {
    struct Case {
        const char* where;
        std::function<std::shared_ptr<platform::Control>()> field;
        std::function<bool(const TableViewItem&)> typed;
    };
    const std::vector<Case> cases = {
        {"a row's comment",
         [this]() -> std::shared_ptr<platform::Control> {
             return cellAt<TableViewCellConfigComment>("column_Comment", rowOf("Noted"))->commentField.lock();
         },
         [](const TableViewItem& e) { return e.comment() == "typed"; }},
        {"a row's tags",
         [this]() -> std::shared_ptr<platform::Control> {
             return cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Noted"))->tokenField.lock();
         },
         [](const TableViewItem& e) { return e.tags() == Strings{"typed"}; }},
        {"the inspector's comment",
         [this]() -> std::shared_ptr<platform::Control> {
             return inspector->modifyComment.lock();
         },
         [](const TableViewItem& e) { return e.comment() == "typed"; }},
        {"the inspector's tags",
         [this]() -> std::shared_ptr<platform::Control> {
             return inspector->modifyToken.lock();
         },
         [](const TableViewItem& e) { return e.tags() == Strings{"typed"}; }},
    };
    config().loadConfig();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto noted = link("Noted");
        setEntries({link("Alpha"), noted});
        openWindow();
        clickRow("Noted");
        const auto field = c.field();
        ASSERT_TRUE(field);
        clickOn(field);
        ASSERT_TRUE(field->currentEditor());
        userinput::type(*window, "typed");
        settle();
        widgetOf(*window)->close();
        ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)))
            << "the title bar's close did not close the window";
        forgetWindow();
        drain();
        EXPECT_TRUE(c.typed(*noted)) << "the typing was lost";
        const auto stored = storedEntries();
        const auto it = std::find_if(stored.begin(), stored.end(),
                                     [](const TableViewItem::Ptr& e) { return e && e->name() == "Noted"; });
        ASSERT_NE(it, stored.end());
        EXPECT_TRUE(c.typed(**it)) << "the close saved the entry without what was typed";
    }
}

// Tab from a row's tags, or Shift-Tab from its comment, after a change
// goes on through the row's star and recorder to its other field, and what
// is typed next goes there. The change reloaded the row a moment later, and
// the view the keyboard had just reached went with its old cell: nothing in
// the window took the keys typed after it.
TEST_F(ConfigWindowInputTest, TabFromAChangedFieldOfARowKeepsTheKeyboardInTheRow) {
    struct Case {
        bool fromTags;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{true, Qt::NoModifier}, Case{false, Qt::ShiftModifier}}) {
        SCOPED_TRACE(c.fromTags ? "Tab from the tags" : "Shift-Tab from the comment");
        const auto noted = link("Noted");
        setEntries({link("Alpha"), noted, link("Gamma")});
        openWindow();
        clickRow("Alpha");
        const auto tags = cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Noted"))->tokenField.lock();
        const auto comment = cellAt<TableViewCellConfigComment>("column_Comment", rowOf("Noted"))->commentField.lock();
        const std::shared_ptr<platform::Control> from = c.fromTags ? std::shared_ptr<platform::Control>(tags) : comment;
        clickOn(from);
        ASSERT_TRUE(from->currentEditor());
        userinput::type(*window, "first");
        userinput::key(*window, Qt::Key_Tab, c.modifiers);
        // The row takes the change in the turn after.
        drain();
        settle();
        const auto rowView = table->rowViewAtRow(rowOf("Noted"), false);
        const auto reached = keyboardView(*window);
        ASSERT_TRUE(rowView && reached && reached->isDescendantOf(*rowView)) << "the keyboard left the row";
        EXPECT_TRUE(c.fromTags ? bool(std::dynamic_pointer_cast<DrawnCheckBoxFavorite>(reached))
                               : bool(std::dynamic_pointer_cast<RecordView>(reached)));
        // On past the star and the recorder.
        for (int press = 0; press < 2; ++press) {
            userinput::key(*window, Qt::Key_Tab, c.modifiers);
            settle();
        }
        userinput::type(*window, "second");
        userinput::key(*window, Qt::Key_Return);
        drain();
        settle();
        EXPECT_EQ(noted->tags(), c.fromTags ? Strings{"first"} : Strings{"second"});
        EXPECT_EQ(noted->comment(), c.fromTags ? "second" : "first");
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// The star clicked while the row's comment or tags are being typed marks
// the entry, and the typing goes on where it was, with what was typed so
// far: the mark refreshed the row, whose cells were replaced, and the
// keyboard went with the field.
TEST_F(ConfigWindowInputTest, TheStarClickedWhileARowIsTypedInKeepsTheTyping) {
    for (const bool inTags : {false, true}) {
        SCOPED_TRACE(inTags ? "the tags" : "the comment");
        const auto noted = link("Noted");
        setEntries({link("Alpha"), noted, link("Gamma")});
        openWindow();
        clickRow("Alpha");
        const auto tagsCell = cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Noted"));
        const std::shared_ptr<platform::Control> field =
            inTags ? std::shared_ptr<platform::Control>(tagsCell->tokenField.lock())
                   : cellAt<TableViewCellConfigComment>("column_Comment", rowOf("Noted"))->commentField.lock();
        clickOn(field);
        ASSERT_TRUE(field->currentEditor());
        userinput::type(*window, "typed");
        clickOn(tagsCell->checkboxFavorite.lock());
        // The row takes the change in the turn after.
        drain();
        settle();
        EXPECT_TRUE(noted->isFavorite());
        userinput::type(*window, "more");
        userinput::key(*window, Qt::Key_Return);
        drain();
        settle();
        if (inTags) EXPECT_EQ(noted->tags(), Strings{"typedmore"});
        else EXPECT_EQ(noted->comment(), "typedmore");
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// Applications installed or removed while a row's comment or tags are being
// typed (a package update, files synchronised into the applications folder)
// change the list and the entry's row moves: the typing goes on in the
// entry's field where its row went, with what was typed so far. The reload
// took the field out of the window, and the keys typed after it went nowhere.
TEST_F(ConfigWindowInputTest, TypingInARowGoesOnWhenApplicationsComeAndGoMeanwhile) {
    struct Case {
        const char* change;
        bool removesAbove;  // an application above the row goes; else one comes
        const char* first;  // typed before the change, "way" after it
    };
    for (const Case& c : {Case{"an application above removed", true, "half"}, Case{"an application added above", false, "mid"}}) {
        for (const bool inTags : {false, true}) {
            SCOPED_TRACE(std::string(c.change) + (inTags ? ", the tags" : ", the comment"));
            const auto atlas = app("Atlas");
            const auto noted = link("Noted");
            noted->setComment("was");
            if (inTags) noted->setTags({"old"});
            setEntries(c.removesAbove ? std::vector<TableViewItem::Ptr>{atlas, link("Beta"), noted, link("Zulu")}
                                      : std::vector<TableViewItem::Ptr>{link("Beta"), noted, link("Zulu")});
            openWindow();
            clickRow("Noted");
            const long rowBefore = rowOf("Noted");
            const std::shared_ptr<platform::Control> field =
                inTags ? std::shared_ptr<platform::Control>(
                             cellAt<TableViewCellConfigTags>("column_Tags", rowBefore)->tokenField.lock())
                       : cellAt<TableViewCellConfigComment>("column_Comment", rowBefore)->commentField.lock();
            clickOn(field);
            ASSERT_TRUE(field->currentEditor());
            // In the tags, a tag is made of what was typed before the
            // change too: it was only in the field, not yet in the entry.
            if (!inTags) userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
            else userinput::type(*window, "new,");
            userinput::type(*window, c.first);
            // What the search does when the applications folder changed.
            if (c.removesAbove) store()->removeFromAllData({atlas->path()}, false);
            else store()->addToAllData(app("Aardvark"));
            store()->rebuildData(RebuildDataReason::spotlightDatabaseUpdated);
            drain();
            settle();
            ASSERT_NE(rowOf("Noted"), rowBefore) << "the row did not move";
            userinput::type(*window, "way");
            userinput::key(*window, Qt::Key_Return);
            drain();
            settle();
            const std::string typed = std::string(c.first) + "way";
            if (inTags) EXPECT_EQ(noted->tags(), (Strings{"old", "new", typed}));
            else EXPECT_EQ(noted->comment(), typed);
            EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Noted")});
            for (const auto& name : {"Beta", "Zulu"}) {
                const auto row = rowOf(name);
                ASSERT_GE(row, 0);
                const auto entry = (*store()->currentDataConfig())[std::size_t(row)].value_or(nullptr);
                ASSERT_TRUE(entry);
                EXPECT_EQ(entry->comment(), "") << name << " took typing meant for another row";
                EXPECT_TRUE(entry->tags().empty()) << name << " took typing meant for another row";
            }
            FreltWindow::closeWindow(FreltWindowEnum::config);
            settle();
            forgetWindow();
        }
    }
}

// A letter typed into the inspector's comment and taken back with
// Backspace changes no entry: over entries whose comments differ, or more of
// them than the field compares, it shows no comment, and leaving it wrote
// that empty text into every one of them. A comment they share and the user
// empties is still taken from all of them.
TEST_F(ConfigWindowInputTest, ACommentTypedAndTakenBackInTheInspectorChangesNoEntry) {
    struct Case {
        const char* what;
        Strings comments;
        bool erase;  // the shown comment erased, not a letter taken back
        Strings after;
    };
    const Strings many(25, "kept");
    const std::vector<Case> cases = {
        {"differing comments", {"one", "two", ""}, false, {"one", "two", ""}},
        {"more than compared", many, false, many},
        {"a shared comment emptied", {"same", "same"}, true, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TableViewItem::Ptr> entries;
        for (std::size_t i = 0; i < c.comments.size(); ++i)
            entries.push_back(link("Entry " + std::to_string(100 + i), c.comments[i]));
        ASSERT_NO_FATAL_FAILURE(chooseAllOf(entries));
        const auto comment = inspector->modifyComment.lock();
        clickOn(comment);
        ASSERT_TRUE(comment->currentEditor());
        if (c.erase) {
            userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
            userinput::key(*window, Qt::Key_Backspace);
        } else {
            userinput::type(*window, "x");
            userinput::key(*window, Qt::Key_Backspace);
        }
        userinput::key(*window, Qt::Key_Tab);
        settle();
        ASSERT_FALSE(comment->currentEditor());
        Strings after;
        for (const auto& entry : entries) after.push_back(entry->comment());
        EXPECT_EQ(after, c.after);
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// A column's header clicked while the inspector's comment or tags are
// being typed sorts the rows, and the typing goes on in the field and ends
// in the entries chosen: the chosen entries came to other rows, and the
// inspector showed them afresh, throwing away what was typed.
TEST_F(ConfigWindowInputTest, SortingWhileTheInspectorIsTypedInKeepsTheTyping) {
    for (const bool tags : {false, true}) {
        SCOPED_TRACE(tags ? "the tags" : "the comment");
        const auto b = link("Beta", "zz"), d = link("Delta", "aa");
        setEntries({link("Alpha", "mm"), b, link("Gamma", "bb"), d});
        openWindow();
        clickRow("Beta");
        clickRow("Delta", Qt::ControlModifier);
        const std::shared_ptr<platform::Control> field =
            tags ? std::shared_ptr<platform::Control>(inspector->modifyToken.lock()) : inspector->modifyComment.lock();
        clickOn(field);
        ASSERT_TRUE(field->currentEditor());
        userinput::type(*window, "typed");
        clickHeader("column_Comment");
        ASSERT_EQ(listedNames().front(), "Delta") << "the header click did not sort by comment";
        ASSERT_EQ(table->selectedRowIndexes(), (platform::IndexSet{rowOf("Beta"), rowOf("Delta")}));
        EXPECT_TRUE(field->currentEditor()) << "the field no longer takes the typing";
        userinput::type(*window, "more");
        userinput::key(*window, Qt::Key_Tab);
        settle();
        for (const auto& entry : {b, d}) {
            if (tags) EXPECT_EQ(entry->tags(), Strings{"typedmore"}) << entry->name();
            else EXPECT_EQ(entry->comment(), "typedmore") << entry->name();
        }
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// The list changed under the entries chosen while the inspector's comment
// or tags are being typed: the chosen entries left it (another type chosen,
// a search typed, a link added by the link dialog, which shows the links,
// their rows' remove buttons), and the rows they held came to hold other
// entries. Leaving the field wrote the typing into those entries, never
// chosen; it goes to the entries chosen when it began, or nowhere once they
// are gone, and the inspector then shows the rows chosen now.
TEST_F(ConfigWindowInputTest, TypingInTheInspectorGoesToTheEntriesChosenWhenTheListChangesUnderThem) {
    struct Case {
        const char* how;
        Strings chosen;
        std::function<void()> change;
        bool removed;  // the chosen entries are gone
    };
    const Strings links{"Alpha", "Beta"}, apps{"Gamma", "Kappa"};
    const std::vector<Case> cases = {
        {"the type pop-up", links, [this] { choose(controller->filterPopupButton.lock(), "Applications"); }, false},
        {"the search field", links,
         [this] {
             clickOn(field());
             userinput::type(*window, "kappa");
             settle();
         },
         false},
        {"the link dialog", apps,
         [this] {
             clickOn(toolbarButton("Add Link"));
             ASSERT_EQ(split->presentedViewControllers().size(), 1u);
             const auto dialog =
                 std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(split->presentedViewControllers().front());
             ASSERT_TRUE(dialog);
             const auto sheet = dialog->view()->window();
             clickOn(dialog->textFieldSiteTitle.lock());
             userinput::type(*sheet, "Zeta");
             clickOn(dialog->textFieldSiteURL.lock());
             userinput::type(*sheet, "https://zeta.example/");
             for (const auto& v : dialog->view()->subviews())
                 if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == "OK") clickOn(b);
             ASSERT_TRUE(runUntil([&] { return split->presentedViewControllers().empty(); }, std::chrono::seconds(2)))
                 << "OK left the link dialog open";
         },
         false},
        {"the rows' remove buttons", links,
         [this] {
             for (const char* name : {"Alpha", "Beta"}) {
                 clickOn(cellAt<TableViewCellConfigEntry>("column_Entry", rowOf(name))->removeButton.lock());
                 settle();
             }
         },
         true},
    };
    config().loadConfig();
    for (const auto& c : cases) {
        for (const bool tags : {false, true}) {
            SCOPED_TRACE(std::string(c.how) + (tags ? ", the tags" : ", the comment"));
            std::map<std::string, TableViewItem::Ptr> byName;
            for (const auto& name : links) byName[name] = link(name);
            for (const auto& name : apps) byName[name] = app(name);
            for (auto& [name, entry] : byName) {
                entry->setComment(name + " note");
                entry->setTags({name});
            }
            setEntries({byName["Alpha"], byName["Beta"], byName["Gamma"], byName["Kappa"]});
            filter()->setConfigTableViewSearchString("");
            filter()->setConfigTableViewFilterType(ConfigEnumFilterType::all);
            openWindow();
            ASSERT_EQ(listedNames(), (Strings{"Alpha", "Beta", "Gamma", "Kappa"}));
            clickRow(c.chosen[0]);
            clickRow(c.chosen[1], Qt::ControlModifier);
            const auto token = inspector->modifyToken.lock();
            const auto comment = inspector->modifyComment.lock();
            const std::shared_ptr<platform::Control> typedIn =
                tags ? std::shared_ptr<platform::Control>(token) : comment;
            clickOn(typedIn);
            ASSERT_TRUE(typedIn->currentEditor());
            userinput::type(*window, "typed");
            ASSERT_NO_FATAL_FAILURE(c.change());
            const auto listed = listedNames();
            ASSERT_TRUE(std::none_of(c.chosen.begin(), c.chosen.end(), [&](const std::string& name) {
                return std::find(listed.begin(), listed.end(), name) != listed.end();
            })) << "the chosen entries did not leave the list";
            ASSERT_FALSE(table->selectedRowIndexes().empty());
            if (!typedIn->currentEditor()) clickOn(typedIn);  // the change took the keyboard
            userinput::key(*window, Qt::Key_Tab);
            settle();
            // What an entry holds: the typing only where it was chosen.
            const auto expectTypingOnlyIfChosen = [&](const TableViewItem& entry, const char* where) {
                const std::string name = entry.name();
                const bool chosen = std::find(c.chosen.begin(), c.chosen.end(), name) != c.chosen.end();
                const bool typedHere = chosen && !c.removed;
                EXPECT_EQ(entry.comment(), typedHere && !tags ? "typed" : name + " note") << name << where;
                EXPECT_EQ(entry.tags(), typedHere && tags ? (Strings{name, "typed"}) : Strings{name}) << name << where;
            };
            for (const auto& [name, entry] : byName) expectTypingOnlyIfChosen(*entry, "");
            // The inspector shows what the rows chosen now share.
            std::optional<std::string> sharedComment;
            std::optional<Strings> sharedTags;
            const auto shownNow = store()->currentDataConfig()->snapshot();
            for (const long row : table->selectedRowIndexes()) {
                const auto& e = (*shownNow)[std::size_t(row)];
                sharedComment = !sharedComment || *sharedComment == e->comment() ? e->comment() : "";
                sharedTags = !sharedTags || *sharedTags == e->tags() ? e->tags() : Strings{};
            }
            EXPECT_TRUE(runUntil([&] { return comment->stringValue() == *sharedComment && token->tokens() == *sharedTags; },
                                 std::chrono::seconds(2)))
                << "the inspector shows \"" << comment->stringValue() << "\" and " << ::testing::PrintToString(token->tokens())
                << ", not \"" << *sharedComment << "\" and " << ::testing::PrintToString(*sharedTags);
            FreltWindow::closeWindow(FreltWindowEnum::config);
            settle();
            forgetWindow();
            drain();
            std::size_t saved = 0;
            for (const auto& stored : storedEntries()) {
                if (!stored || !byName.count(stored->name())) continue;
                ++saved;
                expectTypingOnlyIfChosen(*stored, ", as saved");
            }
            EXPECT_EQ(saved, c.removed ? 2u : 4u);
        }
    }
}

// Entries chosen from the keyboard: Shift with the arrows grows the
// selection row by row and Ctrl+A takes every entry; the inspector follows.
TEST_F(ConfigWindowInputTest, ShiftWithTheArrowsAndCtrlAChooseSeveralEntries) {
    setEntries({link("Alpha"), link("Beta"), link("Delta"), link("Gamma")});
    openWindow();
    ASSERT_EQ(listedNames(), (Strings{"Alpha", "Beta", "Delta", "Gamma"}));
    clickRow("Alpha");
    userinput::key(*window, Qt::Key_Down, Qt::ShiftModifier);
    userinput::key(*window, Qt::Key_Down, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet::withRange(0, 3));
    EXPECT_EQ(inspector->currentIndexSet(), std::optional(platform::IndexSet::withRange(0, 3)));
    userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
    settle();
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet::withRange(0, 4));
    EXPECT_EQ(inspector->currentIndexSet(), std::optional(platform::IndexSet::withRange(0, 4)));
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
}

// The first letters of a name typed in the list choose its entry, also one
// whose row has not been shown yet.
TEST_F(ConfigWindowInputTest, TypingTheFirstLettersOfANameChoosesItsEntry) {
    std::vector<TableViewItem::Ptr> entries{link("Alpha"), link("Zulu")};
    for (int i = 0; i < 60; ++i) entries.push_back(link("Entry " + std::to_string(100 + i)));
    setEntries(entries);
    openWindow();
    clickRow("Alpha");
    userinput::type(*window, "zu");
    settle();
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Zulu")});
    EXPECT_TRUE(table->visibleRect().contains(table->rectOfRow(rowOf("Zulu")))) << "scrolled into sight";
    EXPECT_EQ(inspector->currentIndexSet(), std::optional(platform::IndexSet{rowOf("Zulu")}));
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
}

// Entries whose tags differ show none in the inspector: what the user does
// there must not cost them the tags they were not shown.
TEST_F(ConfigWindowInputTest, TheInspectorKeepsTheTagsItDidNotShowForEntriesWhoseTagsDiffer) {
    const auto a = link("Alpha"), b = link("Beta"), c = link("Gamma");
    a->setTags({"work", "home"});
    b->setTags({"work"});
    c->setTags({"other"});
    setEntries({a, b, c});
    openWindow();
    clickRow("Alpha");
    clickRow("Beta", Qt::ControlModifier);
    const auto tokens = inspector->modifyToken.lock();
    ASSERT_TRUE(tokens->tokens().empty()) << "the selected entries share no tag list";

    // Passing through the tag field on the way to the comment.
    clickOn(tokens);
    ASSERT_TRUE(tokens->currentEditor());
    clickOn(inspector->modifyComment.lock());
    userinput::type(*window, "both");
    userinput::key(*window, Qt::Key_Return);
    settle();
    EXPECT_EQ(a->comment(), "both");
    EXPECT_EQ(a->tags(), (Strings{"work", "home"}));
    EXPECT_EQ(b->tags(), Strings{"work"});

    // A tag typed there is added to what each entry holds.
    clickOn(tokens);
    userinput::type(*window, "team");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(a->tags(), (Strings{"work", "home", "team"}));
    EXPECT_EQ(b->tags(), (Strings{"work", "team"}));
    EXPECT_EQ(c->tags(), Strings{"other"});
}

// Return gives the inspector's tags to the entries and leaves the field the
// keyboard; what is typed next is a second edit, measured against what the
// field shows after the first. Measured against the tags of before the first,
// taking a tag out again was lost, or left the entry only the tag just added.
TEST_F(ConfigWindowInputTest, ASecondEditOfTheInspectorsTagsAfterReturnReachesTheEntries) {
    struct Case {
        std::vector<Strings> tags;  // of the entries selected together
        int backspaces;             // in the second edit
        std::vector<Strings> after;
    };
    const Case cases[] = {
        {{{"home"}}, 2, {{}}},
        {{{"home"}}, 1, {{"home"}}},
        {{{"work", "home"}, {"work"}}, 1, {{"work", "home"}, {"work"}}},
    };
    for (const auto& c : cases) {
        // A name of its own: one made before would be offered as a completion,
        // which Return takes instead of ending the edit.
        const std::string added = "extra" + std::to_string(&c - cases);
        std::vector<TableViewItem::Ptr> entries;
        for (std::size_t i = 0; i < c.tags.size(); ++i) {
            entries.push_back(link("Entry " + std::to_string(i)));
            entries.back()->setTags(c.tags[i]);
        }
        setEntries(entries);
        openWindow();
        for (std::size_t i = 0; i < entries.size(); ++i)
            clickRow(entries[i]->name(), i ? Qt::ControlModifier : Qt::NoModifier);
        const auto tokens = inspector->modifyToken.lock();
        clickOn(tokens);
        userinput::type(*window, QString::fromStdString(added));
        userinput::key(*window, Qt::Key_Return);
        settle();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto with = c.tags[i];
            with.push_back(added);
            EXPECT_EQ(entries[i]->tags(), with) << "the first edit, entry " << i;
        }
        ASSERT_TRUE(tokens->currentEditor()) << "Return took the keyboard from the field";

        for (int i = 0; i < c.backspaces; ++i) userinput::key(*window, Qt::Key_Backspace);
        userinput::key(*window, Qt::Key_Return);
        settle();
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i]->tags(), c.after[i]) << c.backspaces << " tokens taken out, entry " << i;
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// Tags typed in the inspector for many entries at once are given to them on
// the main thread without waiting for a worker. The entries are made on a
// thread of their own, as the start decodes them on a worker: each one's
// tags went to the worker pool and back, and with the pool busy (or a
// hundred thousand entries) the window took no key until every one was back.
TEST_F(ConfigWindowInputTest, TagsTypedForManyEntriesDoNotWaitForTheWorkers) {
    std::vector<TableViewItem::Ptr> entries;
    std::thread([&] {
        for (int i = 0; i < 40; ++i) {
            entries.push_back(link("Entry " + std::to_string(100 + i)));
            entries.back()->setTags({i % 2 ? "odd" : "even"});
        }
    }).join();
    ASSERT_NO_FATAL_FAILURE(chooseAllOf(entries));
    clickOn(inspector->modifyToken.lock());
    userinput::type(*window, "team");

    testsupport::BusyWorkers busy;
    ASSERT_TRUE(busy.allHeld());
    userinput::key(*window, Qt::Key_Tab);
    const bool waited = busy.release();
    settle();
    EXPECT_FALSE(waited) << "the window waited for the worker pool while the tags were given";
    for (const auto& entry : entries) {
        const bool odd = (entry->name().back() - '0') % 2;
        EXPECT_EQ(entry->tags(), (Strings{odd ? "odd" : "even", "team"})) << entry->name();
    }
}

// The Tags dialog is opened with entries chosen for the inspector; closed,
// it hands back all of them, not only the row clicked last.
TEST_F(ConfigWindowInputTest, EntriesSelectedTogetherStaySelectedWhenTheTagsDialogCloses) {
    const auto a = link("Alpha"), b = link("Beta"), c = link("Gamma");
    setEntries({a, b, c});
    openWindow();
    clickRow("Alpha");
    clickRow("Gamma", Qt::ControlModifier);
    const platform::IndexSet both{rowOf("Alpha"), rowOf("Gamma")};
    ASSERT_EQ(table->selectedRowIndexes(), both);
    ASSERT_TRUE(openAndCloseTagsDialog()) << "the Tags button opened no Tags dialog";
    EXPECT_EQ(table->selectedRowIndexes(), both);
    EXPECT_EQ(inspector->currentIndexSet(), std::optional(both));

    // What is typed into the inspector then goes to both.
    clickOn(inspector->modifyToken.lock());
    userinput::type(*window, "pair");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(a->tags(), Strings{"pair"});
    EXPECT_TRUE(b->tags().empty());
    EXPECT_EQ(c->tags(), Strings{"pair"});
}

// Tags and a comment edited in the selected entry's row show in the
// inspector at once, not only when the selection changes.
TEST_F(ConfigWindowInputTest, TheInspectorShowsWhatTheSelectedEntrysRowChanged) {
    const auto a = link("Alpha");
    a->setTags({"work"});
    setEntries({a, link("Beta")});
    openWindow();
    clickRow("Alpha");
    ASSERT_EQ(inspector->modifyToken.lock()->tokens(), Strings{"work"});

    const auto tokens = cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Alpha"))->tokenField.lock();
    clickOn(tokens);
    ASSERT_TRUE(tokens->currentEditor());
    userinput::type(*window, "home");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    ASSERT_EQ(a->tags(), (Strings{"work", "home"}));
    EXPECT_EQ(inspector->modifyToken.lock()->tokens(), (Strings{"work", "home"}));

    typeRowComment("Alpha", "note");
    ASSERT_EQ(a->comment(), "note");
    EXPECT_EQ(inspector->modifyComment.lock()->stringValue(), "note");
}

// With more entries chosen than the inspector compares, its fields show
// nothing but what the user gave all of them last. A row then edited kept
// that on show, as if every chosen entry still held it.
TEST_F(ConfigWindowInputTest, WhatTheInspectorGaveManyEntriesGoesFromItOnceARowDiffers) {
    for (const bool tags : {true, false}) {
        SCOPED_TRACE(tags ? "tags" : "comment");
        std::vector<TableViewItem::Ptr> entries;
        for (int i = 0; i < 30; ++i) entries.push_back(link("Entry " + std::to_string(100 + i)));
        ASSERT_NO_FATAL_FAILURE(chooseAllOf(entries));
        const auto tokens = inspector->modifyToken.lock();
        const auto comment = inspector->modifyComment.lock();
        clickOn(tags ? std::shared_ptr<platform::Control>(tokens) : std::shared_ptr<platform::Control>(comment));
        userinput::type(*window, "shared");
        userinput::key(*window, Qt::Key_Tab);
        settle();
        ASSERT_EQ(tags ? entries[3]->tags() : Strings{entries[3]->comment()}, Strings{"shared"});
        ASSERT_EQ(tags ? tokens->tokens() : Strings{comment->stringValue()}, Strings{"shared"});

        if (tags) {
            const auto row = cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Entry 103"))->tokenField.lock();
            // The rows in sight take the inspector's change a moment later.
            ASSERT_TRUE(runUntil([&] { return row->tokens() == Strings{"shared"}; }, std::chrono::seconds(3)));
            clickOn(row);
            ASSERT_TRUE(row->currentEditor());
            userinput::type(*window, "solo");
            userinput::key(*window, Qt::Key_Tab);
            settle();
            ASSERT_EQ(entries[3]->tags(), (Strings{"shared", "solo"}));
            EXPECT_TRUE(tokens->tokens().empty()) << "the inspector shows tags the chosen entries do not share";
        } else {
            typeRowComment("Entry 103", " too");
            ASSERT_NE(entries[3]->comment(), "shared");
            EXPECT_EQ(comment->stringValue(), "") << "the inspector shows a comment the chosen entries do not share";
        }
        EXPECT_EQ(table->numberOfSelectedRows(), 30);
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// A change of the list that leaves the selected row standing over another
// entry (a filter chosen, a link added that switches the filter) kept the
// inspector on the entry that row held before: it showed that one's tags and
// comment, and a comment added to there was written, with the other entry's
// text, into the entry now selected.
TEST_F(ConfigWindowInputTest, TheInspectorShowsTheEntryThatTheSelectedRowHoldsAfterTheListChanged) {
    const auto atlas = app("Atlas");
    atlas->setTags({"apps"});
    atlas->setComment("app note");
    const auto bookmarks = link("Bookmarks", "keep");
    bookmarks->setTags({"web"});
    setEntries({atlas, bookmarks});
    openWindow();
    clickRow("Atlas");
    ASSERT_EQ(inspector->modifyComment.lock()->stringValue(), "app note");

    choose(controller->filterPopupButton.lock(), "URLs");
    ASSERT_EQ(listedNames(), Strings{"Bookmarks"});
    ASSERT_EQ(table->selectedRowIndexes(), platform::IndexSet::withIndex(0));
    EXPECT_EQ(inspector->modifyToken.lock()->tokens(), Strings{"web"});
    EXPECT_EQ(inspector->modifyComment.lock()->stringValue(), "keep");

    const auto comment = inspector->modifyComment.lock();
    clickOn(comment);
    ASSERT_TRUE(comment->currentEditor());
    userinput::key(*window, Qt::Key_End);
    userinput::type(*window, " this");
    userinput::key(*window, Qt::Key_Return);
    settle();
    EXPECT_EQ(bookmarks->comment(), "keep this");
    EXPECT_EQ(atlas->comment(), "app note");
}

// The inspector's comment field shows nothing for entries whose comments
// differ; passing through it (a click into it, then Tab, or a click on a
// row) wrote that nothing into every selected entry, and their comments
// were gone.
TEST_F(ConfigWindowInputTest, PassingThroughTheInspectorsCommentFieldKeepsTheSelectedComments) {
    const auto a = link("Alpha", "first"), b = link("Beta", "second");
    setEntries({a, b});
    openWindow();
    clickRow("Alpha");
    clickRow("Beta", Qt::ControlModifier);
    ASSERT_EQ(table->numberOfSelectedRows(), 2);
    const auto comment = inspector->modifyComment.lock();
    ASSERT_EQ(comment->stringValue(), "");
    for (const char* leaving : {"by Tab", "by a click on a row"}) {
        SCOPED_TRACE(leaving);
        clickOn(comment);
        ASSERT_TRUE(comment->currentEditor());
        if (std::string(leaving) == "by Tab") {
            userinput::key(*window, Qt::Key_Tab);
            settle();
        } else {
            clickRow("Alpha", Qt::ControlModifier);
        }
        EXPECT_FALSE(comment->currentEditor());
        EXPECT_EQ(a->comment(), "first");
        EXPECT_EQ(b->comment(), "second");
    }
}

// Escape while typing in the inspector closed the whole window and threw
// the typing away with it. It takes back what was typed, and the window
// stays until a second Escape.
TEST_F(ConfigWindowInputTest, EscapeInAnInspectorFieldTakesBackTheTypingAndASecondOneClosesTheWindow) {
    struct Case {
        const char* field;
        bool tokens;
    };
    for (const Case& c : {Case{"tags", true}, Case{"comment", false}}) {
        SCOPED_TRACE(c.field);
        const auto a = link("Alpha", "kept"), b = link("Beta");
        a->setTags({"work"});
        setEntries({a, b});
        openWindow();
        clickRow("Alpha");
        const std::shared_ptr<platform::Control> field =
            c.tokens ? std::shared_ptr<platform::Control>(inspector->modifyToken.lock())
                     : std::shared_ptr<platform::Control>(inspector->modifyComment.lock());
        clickOn(field);
        ASSERT_TRUE(field->currentEditor());
        userinput::type(*window, "typo");
        userinput::key(*window, Qt::Key_Escape);
        settle();
        EXPECT_TRUE(window->isVisible()) << "the first Escape closed the window";
        EXPECT_FALSE(field->currentEditor());
        EXPECT_EQ(inspector->modifyToken.lock()->tokens(), Strings{"work"});
        EXPECT_EQ(inspector->modifyComment.lock()->stringValue(), "kept");
        EXPECT_EQ(a->tags(), Strings{"work"});
        EXPECT_EQ(a->comment(), "kept");

        userinput::key(*window, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(window->isVisible()) << "the second Escape left the window open";
        EXPECT_EQ(a->tags(), Strings{"work"});
        EXPECT_EQ(a->comment(), "kept");
        forgetWindow();
    }
}

// Escape in an inspector field leaves the keyboard with the window, and
// Tab and Shift-Tab went on from the window's first control, the toolbar's
// Add Link, far from where the user was. They go on from the field.
TEST_F(ConfigWindowInputTest, AfterEscapeInAnInspectorFieldTabGoesOnFromThatField) {
    struct Case {
        const char* field;
        Qt::KeyboardModifiers modifiers;
        const char* reached;
    };
    for (const Case& c : {Case{"tags", Qt::NoModifier, "comment"}, Case{"tags", Qt::ShiftModifier, "row's comment"},
                          Case{"comment", Qt::NoModifier, "first swatch"}, Case{"comment", Qt::ShiftModifier, "tags"}}) {
        SCOPED_TRACE(std::string(c.field) + (c.modifiers ? " Shift-Tab" : " Tab"));
        setEntries({link("Alpha", "kept"), link("Beta")});
        openWindow();
        clickRow("Alpha");
        const auto tags = inspector->modifyToken.lock();
        const auto comment = inspector->modifyComment.lock();
        const std::shared_ptr<platform::Control> field =
            std::string(c.field) == "tags" ? std::shared_ptr<platform::Control>(tags) : comment;
        clickOn(field);
        ASSERT_TRUE(field->currentEditor());
        userinput::type(*window, "typo");
        userinput::key(*window, Qt::Key_Escape);
        settle();
        ASSERT_TRUE(window->isVisible());
        ASSERT_FALSE(field->currentEditor());

        userinput::key(*window, Qt::Key_Tab, c.modifiers);
        settle();
        const std::string reached = c.reached;
        if (reached == "comment") EXPECT_TRUE(comment->currentEditor());
        else if (reached == "tags") EXPECT_TRUE(tags->currentEditor());
        else if (reached == "row's comment")
            EXPECT_TRUE(cellAt<TableViewCellConfigComment>("column_Comment", rowOf("Alpha"))->commentField.lock()->currentEditor());
        else
            EXPECT_EQ(window->firstResponder(),
                      std::static_pointer_cast<platform::Responder>(inspector->colorCircles[0].lock()));
        EXPECT_FALSE(toolbarButton("Add Link") &&
                     window->firstResponder() == std::static_pointer_cast<platform::Responder>(toolbarButton("Add Link")));
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// The colour swatches are a grid of six in a row, in the inspector and in a
// row's colour popup: the arrows go from swatch to swatch, Space or Return
// takes the one reached, and the grid's edge holds the focus.
TEST_F(ConfigWindowInputTest, TheArrowsMoveThroughTheColourSwatchesAndSpaceTakesOne) {
    const auto a = link("Alpha");
    setEntries({a, link("Beta")});
    openWindow();
    clickRow("Alpha");
    auto focused = [&](const std::array<std::weak_ptr<DrawnColorCircle>, 18>& circles) {
        for (std::size_t i = 0; i < circles.size(); ++i)
            if (window->firstResponder() == std::static_pointer_cast<platform::Responder>(circles[i].lock())) return long(i);
        return -1L;
    };

    // The inspector: Tab from the comment field reaches the first swatch.
    clickOn(inspector->modifyComment.lock());
    userinput::key(*window, Qt::Key_Tab);
    settle();
    ASSERT_EQ(focused(inspector->colorCircles), 0);
    userinput::key(*window, Qt::Key_Left);
    userinput::key(*window, Qt::Key_Up);
    settle();
    EXPECT_EQ(focused(inspector->colorCircles), 0) << "the grid's edge";
    for (const auto key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left}) {
        userinput::key(*window, key);
        settle();
    }
    EXPECT_EQ(focused(inspector->colorCircles), 13);
    EXPECT_FALSE(a->color()) << "moving chooses nothing";
    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_EQ(a->color(), inspector->colorCircles[13].lock()->color());

    // The popup of a row's colour button.
    clickOn(cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Alpha"))->colorButton.lock());
    const auto colours = ColorPopupManager::shared();
    ASSERT_TRUE(runUntil([&] { return colours->colorPopover->isShown(); }, std::chrono::seconds(2)));
    const auto popup = colours->popupViewController();
    const auto first = popup->colorCircles[0].lock();
    const auto popupWindow = first->window();
    ASSERT_TRUE(popupWindow);
    userinput::key(*popupWindow, Qt::Key_Tab);
    settle();
    // Tab lands on the entry's colour, chosen above.
    ASSERT_EQ(popupWindow->firstResponder(), std::static_pointer_cast<platform::Responder>(popup->colorCircles[13].lock()));
    for (const auto key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Return}) {
        userinput::key(*popupWindow, key);
        settle();
    }
    EXPECT_EQ(a->color(), popup->colorCircles[8].lock()->color());
    EXPECT_FALSE(colours->colorPopover->isShown()) << "a chosen colour closes the popup";
    if (colours->colorPopover->isShown()) colours->colorPopover->close();
    settle();
}

// The inspector's colour swatches answer the keyboard as a group of choices
// does: Tab from the comment field, and Shift-Tab from the slider below,
// come to the swatch of the colour the chosen entries have, where they came
// to the first (or the last) swatch whatever the colour. Chosen entries of
// different colours, or of none, have no such swatch; within the grid Tab
// still goes swatch by swatch.
TEST_F(ConfigWindowInputTest, TabComesToTheSwatchOfTheChosenEntriesColour) {
    const auto& colours = presetColors();
    struct Case {
        const char* name;
        std::optional<std::size_t> alpha, beta;  // the entries' colours, as swatches
        bool both;                               // Beta chosen with Alpha
        long forward, backward;                  // the swatch Tab and Shift-Tab come to
    };
    for (const Case& c : {Case{"one entry", 13, std::nullopt, false, 13, 13},
                          Case{"two of one colour", 4, 4, true, 4, 4},
                          Case{"two of two colours", 4, 13, true, 0, 17},
                          Case{"no colour", std::nullopt, std::nullopt, false, 0, 17}}) {
        SCOPED_TRACE(c.name);
        const auto a = link("Alpha"), b = link("Beta");
        if (c.alpha) a->setColor(colours[*c.alpha]);
        if (c.beta) b->setColor(colours[*c.beta]);
        setEntries({a, b});
        openWindow();
        clickRow("Alpha");
        if (c.both) clickRow("Beta", Qt::ControlModifier);
        const auto swatch = [&](long i) {
            return std::static_pointer_cast<platform::View>(inspector->colorCircles[std::size_t(i)].lock());
        };
        const auto slider = std::static_pointer_cast<platform::View>(inspector->colorSlider.lock());

        clickOn(inspector->modifyComment.lock());
        userinput::key(*window, Qt::Key_Tab);
        settle();
        EXPECT_EQ(keyboardView(*window), swatch(c.forward)) << "Tab from the comment";
        if (c.forward < 17) {
            userinput::key(*window, Qt::Key_Tab);
            settle();
            EXPECT_EQ(keyboardView(*window), swatch(c.forward + 1)) << "Tab within the grid";
        }
        for (int presses = 0; presses < 18 && keyboardView(*window) != slider; ++presses) {
            userinput::key(*window, Qt::Key_Tab);
            settle();
        }
        ASSERT_EQ(keyboardView(*window), slider);
        userinput::key(*window, Qt::Key_Tab, Qt::ShiftModifier);
        settle();
        EXPECT_EQ(keyboardView(*window), swatch(c.backward)) << "Shift-Tab from the slider";
        EXPECT_EQ(a->color(), c.alpha ? std::optional(colours[*c.alpha]) : std::nullopt) << "moving chose a colour";
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

TEST_F(ConfigWindowInputTest, TheInspectorsShowAndHideButtonsAreClicked) {
    const auto found = app("Atlas");
    setEntries({found, link("Mine")});
    openWindow();
    clickRow("Atlas");
    auto button = [&](const std::string& title) {
        for (const auto& v : inspector->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == title) return b;
        ADD_FAILURE() << "no button " << title;
        return std::shared_ptr<platform::Button>();
    };
    clickOn(button("Hide"));
    EXPECT_FALSE(found->isVisible());
    clickOn(button("Show"));
    EXPECT_TRUE(found->isVisible());
}

TEST_F(ConfigWindowInputTest, EveryControlOfAnEntrysRowWorksByHand) {
    const auto found = app("Atlas");
    const auto mine = link("Mine");
    setEntries({found, mine});
    openWindow();

    // The visibility check box of a found entry.
    clickOn(cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Atlas"))->visibleCheckbox.lock());
    EXPECT_FALSE(found->isVisible());

    // The star.
    clickOn(cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Mine"))->checkboxFavorite.lock());
    EXPECT_TRUE(mine->isFavorite());

    // The tags: clicked into, typed, Tab ends the edit.
    clickRow("Mine");
    const auto tokens = cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Mine"))->tokenField.lock();
    clickOn(tokens);
    ASSERT_TRUE(tokens->currentEditor()) << "a click on the tags of the selected row edits them";
    userinput::type(*window, "home");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(mine->tags(), Strings{"home"});

    // The hotkey recorder.
    const auto recorder = cellAt<TableViewCellConfigHotkey>("column_Hotkey", rowOf("Mine"))->hotkey.lock();
    clickOn(recorder);
    ASSERT_TRUE(recorder->isRecording);
    userinput::key(*window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_TRUE(same(mine->hotkey(), combo(Key::j, mf::command | mf::option)));

    // The comment of the selected row.
    clickRow("Mine");
    typeRowComment("Mine", "later");
    EXPECT_EQ(mine->comment(), "later");

    // The colour button opens the colour popup; a circle in it colours the
    // entry.
    clickOn(cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Mine"))->colorButton.lock());
    const auto colours = ColorPopupManager::shared();
    ASSERT_TRUE(runUntil([&] { return colours->colorPopover->isShown(); }, std::chrono::seconds(2)))
        << "the colour button showed no colour popup";
    const auto circle = colours->popupViewController()->colorCircles[3].lock();
    clickOn(circle);
    EXPECT_EQ(mine->color(), circle->color());
    if (colours->colorPopover->isShown()) colours->colorPopover->close();
    settle();

    // A double click on a link the user made edits it in the link dialog.
    userinput::doubleClick(*window, userinput::centreOf(
        *cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Mine"))->displayname.lock()));
    settle();
    EXPECT_EQ(content->presentedViewControllers().size(), 1u) << "the double click did not open the link";
    if (!content->presentedViewControllers().empty()) content->dismissViewController(content->presentedViewControllers()[0]);

    // The remove button of a link the user made.
    clickOn(cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Mine"))->removeButton.lock());
    EXPECT_EQ(listedNames(), Strings{"Atlas"});
}

// An entry's hotkey, star, colour, visibility and remove button are set
// only in its row. Without a mouse none of them could be reached: Tab went
// from the list straight to the inspector. Tab now goes from the list into
// the selected row, through each of its controls in the order the columns
// show them, and on to the inspector; Shift-Tab goes back through them to
// the list.
TEST_F(ConfigWindowInputTest, TabGoesThroughTheControlsOfTheSelectedRow) {
    setEntries({app("Atlas"), link("Mine")});
    openWindow();
    for (const std::string name : {"Atlas", "Mine"}) {
        SCOPED_TRACE(name);
        clickRow(name);
        ASSERT_EQ(keyboardView(*window), std::static_pointer_cast<platform::View>(table));
        const long row = rowOf(name);
        const auto entry = cellAt<TableViewCellConfigEntry>("column_Entry", row);
        const auto tags = cellAt<TableViewCellConfigTags>("column_Tags", row);
        // A found application is hidden by its box, a link the user made is
        // removed by its button: the row shows one of the two.
        const std::shared_ptr<platform::View> first =
            name == "Atlas" ? std::shared_ptr<platform::View>(entry->visibleCheckbox.lock()) : entry->removeButton.lock();
        const std::vector<std::shared_ptr<platform::View>> order{
            table,
            first,
            entry->colorButton.lock(),
            tags->tokenField.lock(),
            tags->checkboxFavorite.lock(),
            cellAt<TableViewCellConfigHotkey>("column_Hotkey", row)->hotkey.lock(),
            cellAt<TableViewCellConfigComment>("column_Comment", row)->commentField.lock(),
            inspector->modifyToken.lock()};
        for (const auto& view : order) ASSERT_TRUE(view);
        expectTabOrder(*window, order);
        // Shift-Tab retraces Tab: from the inspector back through the row's
        // controls to the list. It went from the inspector to the list,
        // past the row it had just come through.
        expectTabOrder(*window, std::vector<std::shared_ptr<platform::View>>(order.rbegin(), order.rend()), true);
        // Into the row again, and back out of it control by control.
        expectTabOrder(*window, std::vector<std::shared_ptr<platform::View>>(order.begin(), order.end() - 1));
        expectTabOrder(*window, std::vector<std::shared_ptr<platform::View>>(order.rbegin() + 1, order.rend()), true);
    }
}

// Reached by Tab, each control of a row works by its keys: Space flips the
// visibility box and the star, the recorder records, Space opens the
// colour popup with the keyboard on its circles (the arrows move, Space
// takes one, Escape closes it), and Space on the remove button removes the
// entry. The popup took no keys at all until a Tab, and nothing else of the
// row could be reached.
TEST_F(ConfigWindowInputTest, TheControlsOfTheSelectedRowWorkByTheirKeys) {
    const auto found = app("Atlas");
    const auto mine = link("Mine");
    const auto other = link("Other");
    setEntries({found, mine, other});
    openWindow();
    auto tabTo = [&](const std::shared_ptr<platform::View>& view) {
        for (int presses = 0; presses < 12 && keyboardView(*window) != view; ++presses) {
            userinput::key(*window, Qt::Key_Tab);
            settle();
        }
        return keyboardView(*window) == view;
    };

    clickRow("Atlas");
    ASSERT_TRUE(tabTo(cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Atlas"))->visibleCheckbox.lock()));
    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_FALSE(found->isVisible()) << "Space on the visibility box";

    clickRow("Mine");
    ASSERT_TRUE(tabTo(cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Mine"))->checkboxFavorite.lock()));
    userinput::key(*window, Qt::Key_Space);
    drain();
    settle();
    EXPECT_TRUE(mine->isFavorite()) << "Space on the star";
    EXPECT_FALSE(other->isFavorite());
    const auto recorder = cellAt<TableViewCellConfigHotkey>("column_Hotkey", rowOf("Mine"))->hotkey.lock();
    ASSERT_TRUE(tabTo(recorder)) << "the star kept the keyboard in the row";
    // The recorder records once it has the keyboard; after Escape, Space
    // starts it again.
    userinput::key(*window, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(recorder->isRecording);
    ASSERT_EQ(keyboardView(*window), recorder);
    userinput::key(*window, Qt::Key_Space);
    settle();
    ASSERT_TRUE(recorder->isRecording) << "Space on the recorder";
    userinput::key(*window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_TRUE(same(mine->hotkey(), combo(Key::j, mf::command | mf::option)));
    EXPECT_EQ(other->hotkey(), nullptr);

    // The colour: chosen by the arrows and Space, then the popup opened
    // again and put away by Escape.
    clickRow("Mine");
    const auto colorButton = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Mine"))->colorButton.lock();
    ASSERT_TRUE(tabTo(colorButton));
    const auto colours = ColorPopupManager::shared();
    const auto popup = colours->popupViewController();
    userinput::key(*window, Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return colours->colorPopover->isShown(); }, std::chrono::seconds(2)))
        << "Space on the colour button showed no popup";
    const auto popupWindow = popup->colorCircles[0].lock()->window();
    ASSERT_TRUE(popupWindow);
    EXPECT_EQ(popupWindow->firstResponder(), std::static_pointer_cast<platform::Responder>(popup->colorCircles[0].lock()))
        << "the popup opened by a key left the keyboard off its circles";
    for (const auto key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Space}) {
        userinput::key(*popupWindow, key);
        settle();
    }
    EXPECT_EQ(mine->color(), popup->colorCircles[7].lock()->color());
    EXPECT_FALSE(colours->colorPopover->isShown()) << "a chosen colour closes the popup";
    EXPECT_EQ(keyboardView(*window), colorButton) << "the keyboard did not come back to the colour button";
    userinput::key(*window, Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return colours->colorPopover->isShown(); }, std::chrono::seconds(2)));
    userinput::key(*popup->colorCircles[0].lock()->window(), Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return !colours->colorPopover->isShown(); }, std::chrono::seconds(2)))
        << "Escape left the popup open";
    EXPECT_EQ(mine->color(), popup->colorCircles[7].lock()->color());

    clickRow("Mine");
    ASSERT_TRUE(tabTo(cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Mine"))->removeButton.lock()));
    userinput::key(*window, Qt::Key_Space);
    drain();
    settle();
    EXPECT_EQ(listedNames(), (Strings{"Atlas", "Other"})) << "Space on the remove button";
}

// The colour popup gives the keyboard to the circle of the entry's colour:
// opened by Space it came to the first circle whatever the colour, and so
// did the first Tab after a click opened it. An entry without a colour
// starts on the first circle.
TEST_F(ConfigWindowInputTest, TheColourPopupGivesTheKeyboardToTheEntrysColour) {
    const auto colours = ColorPopupManager::shared();
    const auto popup = colours->popupViewController();
    ASSERT_TRUE(popup && popup->view());
    const auto circle = [&](std::size_t i) { return popup->colorCircles[i].lock(); };
    ASSERT_TRUE(circle(7) && circle(7)->color());
    struct Case {
        const char* name;
        bool coloured;
        bool byKeyboard;
    };
    for (const Case& c : {Case{"Space, coloured", true, true}, Case{"a click and Tab, coloured", true, false},
                          Case{"Space, no colour", false, true}, Case{"a click and Tab, no colour", false, false}}) {
        SCOPED_TRACE(c.name);
        const auto mine = link("Mine");
        if (c.coloured) mine->setColor(circle(7)->color());
        setEntries({mine});
        openWindow();
        clickRow("Mine");
        const auto colorButton = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Mine"))->colorButton.lock();
        if (c.byKeyboard) {
            for (int presses = 0; presses < 4 && keyboardView(*window) != colorButton; ++presses) {
                userinput::key(*window, Qt::Key_Tab);
                settle();
            }
            ASSERT_EQ(keyboardView(*window), colorButton);
            userinput::key(*window, Qt::Key_Space);
        } else {
            userinput::click(*colorButton);
        }
        ASSERT_TRUE(runUntil([&] { return colours->colorPopover->isShown(); }, std::chrono::seconds(2)))
            << "no colour popup";
        const auto popupWindow = circle(0)->window();
        ASSERT_TRUE(popupWindow);
        if (!c.byKeyboard) {
            userinput::key(*popupWindow, Qt::Key_Tab);
            settle();
        }
        EXPECT_EQ(keyboardView(*popupWindow), std::static_pointer_cast<platform::View>(circle(c.coloured ? 7 : 0)));
        // The arrows go on from there, and Space takes the colour reached.
        userinput::key(*popupWindow, Qt::Key_Right);
        userinput::key(*popupWindow, Qt::Key_Space);
        ASSERT_TRUE(runUntil([&] { return !colours->colorPopover->isShown(); }, std::chrono::seconds(2)));
        EXPECT_EQ(mine->color(), circle(c.coloured ? 8 : 1)->color());
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// The colour popup's hue slider, reached by Tab, moves by the keys and gives
// the entry each colour it reaches, the popup staying for the next key;
// Escape then puts the popup away with the colour kept. The first arrow
// closed the popup a hundredth of the circle away from where the knob
// stood, so only the hues next to its ends could be chosen by keys.
TEST_F(ConfigWindowInputTest, TheColourPopupsSliderMovesByKeysWithThePopupStaying) {
    const auto colours = ColorPopupManager::shared();
    const auto popup = colours->popupViewController();
    ASSERT_TRUE(popup && popup->view());
    const auto slider = popup->colorSlider.lock();
    ASSERT_TRUE(slider);
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        double value;
    };
    for (const Case& c : {Case{"three steps right", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 0.03},
                          Case{"a page up and a step back", {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Down}, 0.19},
                          Case{"to the end and back a page", {Qt::Key_End, Qt::Key_PageDown}, 0.9},
                          Case{"to the end", {Qt::Key_Up, Qt::Key_End}, 1.0}}) {
        SCOPED_TRACE(c.name);
        // The knob stays where the last showing left it; each case starts at
        // the left end.
        slider->setDoubleValue(0);
        const auto mine = link("Mine");
        setEntries({mine});
        openWindow();
        clickRow("Mine");
        const auto colorButton = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Mine"))->colorButton.lock();
        userinput::click(*colorButton);
        ASSERT_TRUE(runUntil([&] { return colours->colorPopover->isShown(); }, std::chrono::seconds(2)))
            << "no colour popup";
        const auto popupWindow = slider->window();
        ASSERT_TRUE(popupWindow);
        for (int presses = 0; presses < 25 && keyboardView(*popupWindow) != slider; ++presses) {
            userinput::key(*popupWindow, Qt::Key_Tab);
            settle();
        }
        ASSERT_EQ(keyboardView(*popupWindow), std::static_pointer_cast<platform::View>(slider))
            << "Tab did not reach the slider";
        for (const auto key : c.keys) {
            userinput::key(*popupWindow, key);
            settle();
            ASSERT_TRUE(colours->colorPopover->isShown()) << "a key on the slider closed the popup";
            ASSERT_TRUE(mine->color()) << "a key on the slider left the entry without a colour";
            EXPECT_EQ(*mine->color(), slider->currentColor()) << "the entry is not coloured as the knob";
        }
        EXPECT_NEAR(slider->doubleValue(), c.value, 1e-9);
        const platform::Color reached = slider->currentColor();
        userinput::key(*popupWindow, Qt::Key_Escape);
        EXPECT_TRUE(runUntil([&] { return !colours->colorPopover->isShown(); }, std::chrono::seconds(2)))
            << "Escape left the popup open";
        EXPECT_EQ(mine->color(), reached) << "Escape took back the colour the keys gave";
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// A row's recorder reached by Tab records, and every key it cannot take
// stays with it (a beep says so) until a chord comes: Return went on to the
// table, which started editing the row's tags and took the keyboard from
// the recorder; Space ticked the row's visibility box, the arrows moved the
// selection and a letter jumped to another row.
TEST_F(ConfigWindowInputTest, KeysARecordingRowRecorderCannotTakeStayWithIt) {
    struct Case {
        const char* name;
        Qt::Key key;
        // The chord recorded after it (one of each case's own: the last
        // case's hotkey is still held).
        Qt::Key chord;
        Key recorded;
    };
    for (const Case& c : {Case{"Return", Qt::Key_Return, Qt::Key_1, Key::one},
                          Case{"Enter", Qt::Key_Enter, Qt::Key_2, Key::two},
                          Case{"Space", Qt::Key_Space, Qt::Key_3, Key::three},
                          Case{"Down", Qt::Key_Down, Qt::Key_4, Key::four},
                          Case{"End", Qt::Key_End, Qt::Key_5, Key::five},
                          Case{"a letter", Qt::Key_Z, Qt::Key_6, Key::six}}) {
        SCOPED_TRACE(c.name);
        const auto atlas = app("Atlas");
        setEntries({atlas, app("Zeta"), link("Other")});
        openWindow();
        clickRow("Atlas");
        const auto recorder = cellAt<TableViewCellConfigHotkey>("column_Hotkey", rowOf("Atlas"))->hotkey.lock();
        for (int presses = 0; presses < 8 && keyboardView(*window) != recorder; ++presses) {
            userinput::key(*window, Qt::Key_Tab);
            settle();
        }
        ASSERT_EQ(keyboardView(*window), recorder) << "Tab never reached the row's recorder";
        ASSERT_TRUE(recorder->isRecording);

        const std::size_t beeps = platform::beepCount();
        userinput::key(*window, c.key);
        drain();
        settle();
        EXPECT_EQ(keyboardView(*window), recorder) << "the key took the keyboard from the recorder";
        EXPECT_TRUE(recorder->isRecording);
        EXPECT_EQ(table->selectedRow(), rowOf("Atlas")) << "the key moved the table's selection";
        EXPECT_TRUE(atlas->isVisible()) << "the key ticked the row's visibility box";
        EXPECT_EQ(platform::beepCount(), beeps + 1) << "the key was refused without a sound";

        userinput::key(*window, c.chord, Qt::ControlModifier | Qt::AltModifier);
        settle();
        EXPECT_TRUE(same(atlas->hotkey(), combo(c.recorded, mf::command | mf::option))) << "the chord after it";
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}

// The comment and the tags of a row look like the fields they are: one
// click on them in a row not yet selected selected the row only, and what
// the user typed next was lost. It now edits them at once and selects their
// row; a click with Ctrl still only adds the row to the chosen ones.
TEST_F(ConfigWindowInputTest, OneClickOnTheCommentOrTagsOfAnotherRowEditsThem) {
    struct Case {
        const char* field;
        Qt::KeyboardModifiers modifiers;
        bool edits;
    };
    for (const Case& c : {Case{"comment", Qt::NoModifier, true}, Case{"tags", Qt::NoModifier, true},
                          Case{"comment", Qt::ControlModifier, false}, Case{"tags", Qt::ControlModifier, false}}) {
        SCOPED_TRACE(std::string(c.field) + (c.modifiers ? " with Ctrl" : ""));
        const auto alpha = link("Alpha", "first"), beta = link("Beta");
        setEntries({alpha, beta});
        openWindow();
        clickRow("Alpha");
        std::shared_ptr<platform::Control> field;
        if (std::string(c.field) == "comment")
            field = cellAt<TableViewCellConfigComment>("column_Comment", rowOf("Beta"))->commentField.lock();
        else
            field = cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Beta"))->tokenField.lock();
        ASSERT_TRUE(field);
        userinput::click(*field->window(), userinput::centreOf(*field), c.modifiers);
        settle();
        if (!c.edits) {
            EXPECT_FALSE(field->currentEditor());
            EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet::withRange(0, 2));
            window->close();
            settle();
            forgetWindow();
            continue;
        }
        ASSERT_TRUE(field->currentEditor()) << "the click did not edit the field";
        EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet::withIndex(rowOf("Beta")));
        userinput::type(*window, "later");
        userinput::key(*window, Qt::Key_Tab);
        settle();
        if (std::string(c.field) == "comment") EXPECT_EQ(beta->comment(), "later");
        else EXPECT_EQ(beta->tags(), Strings{"later"});
        EXPECT_EQ(alpha->comment(), "first");
        EXPECT_TRUE(alpha->tags().empty());
        window->close();
        settle();
        forgetWindow();
    }
}

// A row's tags field being typed in while its entry changes elsewhere (the
// inspector, the main window's popup, a refresh of the row): what the user
// typed reaches the entry, and so do the tags it got meanwhile.
TEST_F(ConfigWindowInputTest, TagsTypedInARowKeepTheTagsItsEntryGotMeanwhile) {
    const auto mine = link("Mine");
    if (!editRowTags(mine, {"one", "two"})->currentEditor()) return;
    userinput::type(*window, "new");
    // Elsewhere, the entry loses a tag and gains one.
    mine->setTags({"two", "other"});
    settle();
    userinput::type(*window, "er");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(mine->tags(), (Strings{"two", "other", "newer"}));
}

// Tags pasted a line each, or as cells copied from a table, are tags of
// their own, as those separated by commas are: the lines were joined by
// spaces into one tag ("delta epsilon").
TEST_F(ConfigWindowInputTest, TagsPastedOnLinesOfTheirOwnBecomeATagEach) {
    const auto mine = link("Mine");
    if (!editRowTags(mine, {"one"})->currentEditor()) return;
    platform::Pasteboard::general()->clearContents();
    platform::Pasteboard::general()->setString("beta, gamma,delta\nepsilon\r\nzeta\teta\n",
                                               platform::pasteboardtype::string);
    userinput::key(*window, Qt::Key_V, Qt::ControlModifier);
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(mine->tags(), (Strings{"one", "beta", "gamma", "delta", "epsilon", "zeta", "eta"}));
}

// Any of a row's tags is taken out by a click on it and Backspace or
// Delete: only the last could be, by Backspace, and one before it only with
// all that followed. Typing after such a click adds a tag and takes none.
TEST_F(ConfigWindowInputTest, AClickOnATagAndBackspaceOrDeleteTakeOutThatTag) {
    const auto mine = link("Mine");
    // Short, so that all of them show while the field is edited.
    const auto tokens = editRowTags(mine, {"a", "b", "c"});
    if (!tokens->currentEditor()) return;
    // Inside the first tag, whichever it is.
    const auto firstTag = [&] { return tokens->convertPointToWindow(platform::Point(10, tokens->bounds().height() / 2)); };
    userinput::click(*window, firstTag());
    settle();
    EXPECT_EQ(tokens->selectedToken(), std::optional<std::size_t>(0));
    userinput::key(*window, Qt::Key_Backspace);
    EXPECT_EQ(tokens->tokens(), (Strings{"b", "c"}));
    userinput::click(*window, firstTag());
    userinput::key(*window, Qt::Key_Delete);
    EXPECT_EQ(tokens->tokens(), (Strings{"c"}));
    userinput::click(*window, firstTag());
    userinput::type(*window, "d");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(mine->tags(), (Strings{"c", "d"}));
}

// A tag clicked in a row's tags field is what Ctrl+C copies and Ctrl+X cuts,
// as its text: the keys did nothing while the tag stood out selected, and
// what was pasted after them was whatever the clipboard held before. Text
// being typed is still what they take when it is selected.
TEST_F(ConfigWindowInputTest, CtrlCAndCtrlXCopyAndCutTheClickedTag) {
    config().loadConfig();
    const auto mine = link("Mine");
    const auto tokens = editRowTags(mine, {"a", "b", "c"});
    if (!tokens->currentEditor()) return;
    const auto board = platform::Pasteboard::general();
    const auto clipboard = [&] { return board->stringForType(platform::pasteboardtype::string).value_or("<none>"); };
    board->clearContents();
    board->setString("before", platform::pasteboardtype::string);
    // Inside the tag at `x`, whichever it is.
    const auto tagAt = [&](double x) { return tokens->convertPointToWindow(platform::Point(x, tokens->bounds().height() / 2)); };

    userinput::click(*window, tagAt(10));
    settle();
    ASSERT_EQ(tokens->selectedToken(), std::optional<std::size_t>(0));
    userinput::key(*window, Qt::Key_C, Qt::ControlModifier);
    settle();
    EXPECT_EQ(clipboard(), "a");
    EXPECT_EQ(tokens->tokens(), (Strings{"a", "b", "c"})) << "Ctrl+C took the tag out";
    EXPECT_EQ(tokens->selectedToken(), std::optional<std::size_t>(0)) << "Ctrl+C let go of the tag";

    userinput::key(*window, Qt::Key_Right);
    settle();
    ASSERT_EQ(tokens->selectedToken(), std::optional<std::size_t>(1));
    userinput::key(*window, Qt::Key_X, Qt::ControlModifier);
    settle();
    EXPECT_EQ(clipboard(), "b");
    EXPECT_EQ(tokens->tokens(), (Strings{"a", "c"}));

    // Typed text selected by Ctrl+A is what the keys copy, not a tag.
    userinput::type(*window, "xy");
    userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
    userinput::key(*window, Qt::Key_C, Qt::ControlModifier);
    settle();
    EXPECT_EQ(clipboard(), "xy");

    // The entry, and the settings file once the window closes, keep what
    // the field shows.
    userinput::key(*window, Qt::Key_Backspace);
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(mine->tags(), (Strings{"a", "c"}));
    window->close();
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    forgetWindow();
    drain();
    const auto stored = storedEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->tags(), (Strings{"a", "c"}));
}

// The tags that hold what is typed are offered under a row's tags field:
// Down picks one and Return takes it, as in any field that completes, also
// after a click on one of the field's tags. Such a click left the keyboard
// with the window rather than the field's editor, so Down did not reach the
// list, and Return took the typed text.
TEST_F(ConfigWindowInputTest, ARowsTagCompletionIsPickedByDownAndTakenByReturn) {
    sidebarsupport::addVisibleTags({"Travel"});
    const auto mine = link("Mine");
    const auto tokens = editRowTags(mine, {"one"});
    if (!tokens->currentEditor()) return;
    userinput::click(*window, tokens->convertPointToWindow(platform::Point(10, tokens->bounds().height() / 2)));
    settle();
    ASSERT_TRUE(tokens->selectedToken());
    userinput::type(*window, "ra");
    int picked = -2;
    EXPECT_EQ(userinput::shownList(&picked), (Strings{"Travel"}));
    EXPECT_EQ(picked, -1) << "none begins with the typed text";
    userinput::key(*window, Qt::Key_Down);
    userinput::shownList(&picked);
    EXPECT_EQ(picked, 0);
    userinput::key(*window, Qt::Key_Return);
    EXPECT_EQ(tokens->tokens(), (Strings{"one", "Travel"}));
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(mine->tags(), (Strings{"one", "Travel"}));
}

// The tags offered for what is typed are found as the searches find names,
// whatever the script: a Turkish "iş" offered no "İş" (its lower case holds
// the dot as a mark of its own), "straße" no "STRASSE", and a letter typed
// with its accent no tag stored with the accent apart.
TEST_F(ConfigWindowInputTest, TheTagsOfferedForWhatIsTypedAreFoundInEveryScript) {
    sidebarsupport::addVisibleTags({"B\u00fcro|\u0130\u015f", "STRASSE", "Gru\u0308n", "Travel"});
    struct Case {
        const char* typed;
        Strings offered;
    };
    const Case cases[] = {
        {"i\u015f", {"B\u00fcro|\u0130\u015f"}},
        {"stra\u00dfe", {"STRASSE"}},
        {"gr\u00fc", {"Gru\u0308n"}},
        {"ra", {"STRASSE", "Travel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto mine = link("Mine");
        const auto tokens = editRowTags(mine, {});
        if (!tokens->currentEditor()) return;
        for (const QChar letter : QString::fromUtf8(c.typed))
            userinput::key(*window, Qt::Key(letter.toUpper().unicode()), Qt::NoModifier, QString(letter));
        settle();
        EXPECT_EQ(userinput::shownList(), c.offered);
        userinput::key(*window, Qt::Key_Escape);
        settle();
    }
}

// A click elsewhere in the window puts the offered tags away, also when the
// field goes on being edited (a click on the row's star): the list stayed
// over the window, and the next Tab took its first tag instead of ending
// the edit with what was typed.
TEST_F(ConfigWindowInputTest, AClickElsewherePutsTheOfferedTagsAway) {
    sidebarsupport::addVisibleTags({"Travel"});
    const auto mine = link("Mine");
    const auto tokens = editRowTags(mine, {"one"});
    if (!tokens->currentEditor()) return;
    userinput::type(*window, "Tr");
    int picked = -2;
    ASSERT_EQ(userinput::shownList(&picked), (Strings{"Travel"}));
    ASSERT_EQ(picked, 0) << "the tag that begins with the typed text is offered first";
    clickOn(cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Mine"))->checkboxFavorite.lock());
    EXPECT_TRUE(userinput::shownList().empty()) << "the offered tags stayed after the click";
    if (!tokens->currentEditor()) clickOn(tokens);
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(mine->tags(), (Strings{"one", "Tr"}));
    EXPECT_TRUE(mine->isFavorite());
}

// Space toggles the check box of the cell the keyboard is in, as the
// desktop's other tables do: the row's first (a found entry's visibility),
// or the star once one was clicked; the arrows keep to that column. Space
// did nothing, also right after a click on the check box.
TEST_F(ConfigWindowInputTest, SpaceTogglesTheCheckBoxOfTheCellTheKeyboardIsIn) {
    const auto atlas = app("Atlas");
    const auto mine = link("Mine");
    setEntries({atlas, mine});
    openWindow();
    ASSERT_EQ(listedNames(), (Strings{"Atlas", "Mine"}));
    const auto visible = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Atlas"))->visibleCheckbox.lock();
    clickRow("Atlas");
    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_FALSE(atlas->isVisible());
    EXPECT_EQ(visible->state(), platform::ControlStateValue::off);
    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_TRUE(atlas->isVisible());
    EXPECT_EQ(visible->state(), platform::ControlStateValue::on);

    clickOn(cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Atlas"))->checkboxFavorite.lock());
    ASSERT_TRUE(atlas->isFavorite());
    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_FALSE(atlas->isFavorite()) << "Space after a click on the star toggles the star";
    EXPECT_TRUE(atlas->isVisible());
    userinput::key(*window, Qt::Key_Down);
    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_TRUE(mine->isFavorite()) << "the next row's star";
    EXPECT_FALSE(atlas->isFavorite());
    EXPECT_TRUE(cellAt<TableViewCellConfigTags>("column_Tags", rowOf("Mine"))->checkboxFavorite.lock()->isChecked);
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
}

// A row's tags that do not fit in its column are counted in a sign, and the
// pointer resting on them shows them all: the tags past the field's end were
// out of sight, and nothing said there were any. Tags that all show have no
// tip.
TEST_F(ConfigWindowInputTest, ThePointerRestingOnTagsThatDoNotAllFitShowsThemAll) {
    auto many = link("Many");
    many->setTags({"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"});
    auto one = link("One");
    one->setTags({"Alpha"});
    setEntries({many, one});
    openWindow();
    auto restOn = [&](const std::string& name) {
        const auto tokens = cellAt<TableViewCellConfigTags>("column_Tags", rowOf(name))->tokenField.lock();
        userinput::moveTo(*window, {2, 2});
        runUntil([] { return !QToolTip::isVisible(); }, std::chrono::seconds(2));
        userinput::moveTo(*window, userinput::centreOf(*tokens));
        runUntil([] { return QToolTip::isVisible(); }, std::chrono::milliseconds(1500));
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string("(no tip)");
    };
    EXPECT_EQ(restOn("Many"), "Alpha, Beta, Gamma, Delta, Epsilon, Zeta");
    EXPECT_EQ(restOn("One"), "(no tip)");
}

// Tags behind a field's "+N" sign are reached while it is edited, by Left
// with nothing typed or by clicks on the sign, each going one tag further
// back, and the one reached is taken out by Backspace: they could be neither
// clicked nor reached by keys, so only the last tags could be taken out.
TEST_F(ConfigWindowInputTest, TagsBehindTheSignAreReachedAndTakenOut) {
    struct Case {
        const char* how;
        std::function<void(platform::TokenField&)> stepBack;
    };
    const std::vector<Case> cases = {
        {"Left", [this](platform::TokenField&) { userinput::key(*window, Qt::Key_Left); }},
        {"a click on the sign",
         [this](platform::TokenField& field) {
             const platform::Rect b = field.bounds();
             userinput::click(*window, field.convertPointToWindow(platform::Point{b.minX() + 10, b.midY()}));
         }},
    };
    const Strings tags{"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const auto many = link("Many");
        const auto tokens = editRowTags(many, tags);
        ASSERT_TRUE(tokens);
        // Step back until the first tag is selected.
        for (int presses = 0; presses < 10 && tokens->selectedToken() != std::optional<std::size_t>(0); ++presses) {
            c.stepBack(*tokens);
            settle();
        }
        ASSERT_EQ(tokens->selectedToken(), std::optional<std::size_t>(0)) << "the first tag cannot be reached";
        ASSERT_TRUE(tokens->currentEditor()) << "the field is no longer edited";
        userinput::key(*window, Qt::Key_Backspace);
        settle();
        userinput::key(*window, Qt::Key_Tab);
        settle();
        EXPECT_EQ(many->tags(), Strings(tags.begin() + 1, tags.end()));
        widgetOf(*window)->close();
        ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
        forgetWindow();
    }
}

// Typing in a row's tags that do not all fit begins right after the tags the
// edited field shows, from the click that starts the edit: the typing was
// placed after the tags the field had shown before the click, further right,
// leaving a gap and less room, until a tag was added or taken out.
TEST_F(ConfigWindowInputTest, TypingInTagsThatDoNotAllFitBeginsRightAfterTheShownTags) {
    const auto many = link("Many");
    const Strings tags{"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"};
    const auto tokens = editRowTags(many, tags);
    if (!tokens->currentEditor()) return;
    const auto typing = [&]() -> QRect {
        for (auto* line : widgetOf(*window)->findChildren<QLineEdit*>())
            if (line->isVisible()) return line->geometry();
        return {};
    };
    userinput::type(*window, "x");
    settle();
    const QRect fromTheClick = typing();
    ASSERT_FALSE(fromTheClick.isEmpty()) << "nothing shows the typing";
    // A tag added and taken out again: the field shows what it showed.
    userinput::type(*window, ",");
    userinput::key(*window, Qt::Key_Backspace);
    settle();
    ASSERT_EQ(tokens->tokens(), tags);
    EXPECT_EQ(typing().left(), fromTheClick.left()) << "where the typing begins";
    EXPECT_EQ(typing().width(), fromTheClick.width()) << "the room for typing";
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(many->tags(), tags);
}

// A row's one tag too long for its field fills the field, edited or not:
// room was kept for a "+N" sign that has nothing to count, so the tag began
// further in while edited, and ended short of the field's end otherwise.
TEST_F(ConfigWindowInputTest, ALoneTagTooLongForItsFieldFillsIt) {
    const auto mine = link("Mine");
    const auto tokens = editRowTags(mine, {"Work|Projects|Frelt|Design reviews and the planning of them"});
    if (!tokens->currentEditor()) return;
    // How far into the field, from its left and from its right, the tag's
    // chip reaches on the line through the field's middle: its bluish
    // points, inside the bezel (whose focus ring is blue too).
    const auto chipSpan = [&]() -> std::pair<int, int> {
        settle();
        const QImage drawn = onScreen(widgetOf(*window));
        const platform::Point left = tokens->convertPointToWindow({0, tokens->bounds().midY()});
        const int width = int(tokens->bounds().width());
        int first = -1, last = -1;
        for (int x = 2; x < width - 2; ++x) {
            const QColor c = drawn.pixelColor(int(left.x) + x, int(left.y));
            if (c.blue() - c.red() < 30) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, width - 1 - last};
    };
    const int editedIn = chipSpan().first;
    EXPECT_GE(editedIn, 0) << "no tag drawn while edited";
    EXPECT_LE(editedIn, 8) << "the tag begins this far into the edited field";
    userinput::key(*window, Qt::Key_Tab);
    ASSERT_FALSE(tokens->currentEditor());
    const auto [shownIn, shownShort] = chipSpan();
    EXPECT_GE(shownIn, 0) << "no tag drawn";
    EXPECT_LE(shownIn, 8) << "the tag begins this far into the field";
    EXPECT_LE(shownShort, 8) << "the tag ends this far before the field's end";
}

// The list's scroller lies over the right edge of its last column: a
// comment typed there ends before the scroller, not under it.
TEST_F(ConfigWindowInputTest, ACommentInTheLastColumnStaysClearOfTheScroller) {
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < 40; ++i) entries.push_back(link("Entry " + std::to_string(100 + i)));
    setEntries(entries);
    openWindow();
    const auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(table->superview()->superview());
    ASSERT_TRUE(scroll);
    ASSERT_GT(table->frame().height(), scroll->bounds().height()) << "the list is not long enough to scroll";
    // A row near the bottom of the view, away from the scroller's knob at the top.
    const platform::Rect visible = scroll->documentVisibleRect();
    const long row = table->rowAtPoint({1, visible.maxY() - 60});
    ASSERT_GE(row, 0);
    const std::string name = listedNames()[std::size_t(row)];
    clickRow(name);
    const auto comment = cellAt<TableViewCellConfigComment>("column_Comment", row)->commentField.lock();
    clickOn(comment);
    ASSERT_TRUE(comment->currentEditor());
    userinput::type(*window, "a comment of many words that runs on past the end of its field");
    userinput::key(*window, Qt::Key_Return);
    settle();
    ASSERT_FALSE(comment->currentEditor());

    // The scroller's band beside that field shows the row and nothing of the field.
    const QImage drawn = onScreen(widgetOf(*window));
    const platform::Point top = comment->convertPointToWindow({0, 0});
    const double bandStart = scroll->convertPointToWindow({scroll->bounds().maxX(), 0}).x -
                             platform::ScrollView::scrollerThickness;
    const QColor background = drawn.pixelColor(int(top.x) - 2, int(top.y + comment->bounds().height() / 2));
    const QRect band(int(bandStart), int(top.y), int(platform::ScrollView::scrollerThickness),
                     int(comment->bounds().height()));
    EXPECT_EQ(pointsStandingOutFrom(drawn, band, background), 0) << "the comment's field reaches under the scroller";
}

TEST_F(ConfigWindowInputTest, TheToolbarsButtonsOpenTheirDialogsAndPanels) {
    setEntries({link("Bookmarks")});
    openWindow();

    // Add Link: the link dialog, empty.
    clickOn(toolbarButton("Add Link"));
    ASSERT_EQ(split->presentedViewControllers().size(), 1u);
    const auto dialog =
        std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(split->presentedViewControllers().front());
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->referenceTableViewItem);
    split->dismissViewController(dialog);
    settle();

    // Add File: a file chosen in the file dialog becomes an entry.
    const auto file = root() / "notes.txt";
    std::ofstream(file) << "x";
    {
        const auto answer = userinput::answerFileDialog(QString::fromStdString(file.string()));
        clickOn(toolbarButton("Add File"));
        EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "Add File showed no file dialog";
    }
    EXPECT_TRUE(runUntil([&] { return rowOf("notes.txt") >= 0 || listedNames().size() == 2; }));

    // Pane: hides and shows the inspector.
    const auto pane = inspector->view();
    clickOn(toolbarButton("Pane"));
    EXPECT_TRUE(pane->isHidden());
    clickOn(toolbarButton("Pane"));
    EXPECT_FALSE(pane->isHidden());

    // Tags: the Tags dialog, closed again by Escape.
    EXPECT_TRUE(openAndCloseTagsDialog()) << "the Tags button opened no Tags dialog";
}


// Files dragged from the file manager onto the table become entries; one
// that no longer exists is left out.
TEST_F(ConfigWindowInputTest, FilesDroppedOnTheTableBecomeEntries) {
    setEntries({link("Bookmarks")});
    openWindow();
    const platform::Rect r = table->rectOfRow(0);
    const platform::Point at = table->convertPointToWindow({r.midX(), r.midY()});
    const auto file = root() / "dropped.txt";
    std::ofstream(file) << "x";
    EXPECT_TRUE(userinput::dropFiles(*window, at, {file.string(), (root() / "gone.txt").string()}))
        << "the table refused the drop";
    drain();
    EXPECT_TRUE(runUntil([&] { return rowOf("dropped.txt") >= 0; }, std::chrono::seconds(2)))
        << "the dropped file is not listed";
    EXPECT_LT(rowOf("gone.txt"), 0);
    EXPECT_EQ(listedNames().size(), 2u);
}

// A file on a disk that does not answer (a network volume, a disk still
// asleep), dropped onto the table or chosen in the Add File panel: the
// window takes the next click at once, and the file is listed once the disk
// answers. It was looked at on the window's thread, where the hung disk held
// the window.
TEST_F(ConfigWindowInputTest, AFileAddedFromASlowDiskLeavesTheWindowAnswering) {
    setEntries({link("Alpha", "zz"), link("Beta", "aa")});
    openWindow();
    struct Case {
        const char* how;
        const char* name;
        bool dropped;
    };
    for (const auto& c : std::vector<Case>{{"dropped", "dropped report.txt", true},
                                           {"chosen in the panel", "chosen report.txt", false}}) {
        SCOPED_TRACE(c.how);
        const auto slow = root() / "slow" / c.name;
        std::filesystem::create_directories(slow);
        const auto file = slow / c.name;
        std::ofstream(file) << "x";
        std::optional<testsupport::SlowDisk> disk;
        if (c.dropped) {
            disk.emplace(slow);
            const platform::Rect r = table->rectOfRow(0);
            EXPECT_TRUE(userinput::dropFiles(*window, table->convertPointToWindow({r.midX(), r.midY()}), {file.string()}))
                << "the table refused the drop";
        } else {
            const auto answer =
                userinput::answerFileDialog(QString::fromStdString(file.string()), [&] { disk.emplace(slow); });
            clickOn(toolbarButton("Add File"));
            ASSERT_TRUE(runUntil([&] { return answer->done(); })) << "Add File showed no file dialog";
        }
        ASSERT_TRUE(eventually([&] { return disk && disk->looks() > 0; })) << "the file was never looked at";
        const auto sortingBefore = filter()->configTableViewSortingBy();
        clickHeader(sortingBefore == ConfigEnumSortingBy::comment ? "column_Entry" : "column_Comment");
        EXPECT_NE(filter()->configTableViewSortingBy(), sortingBefore) << "the click on the header did nothing";
        EXPECT_LT(rowOf(c.name), 0) << "the window answered only once the disk had";
        EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";

        disk->release();
        EXPECT_TRUE(runUntil([&] { return rowOf(c.name) >= 0; })) << "the file never became an entry";
        EXPECT_EQ(disk->looksOnMainThread(), 0);
    }
}

TEST_F(ConfigWindowInputTest, AClickOnAColumnHeaderSortsAndASecondFlipsTheOrder) {
    setEntries({link("Alpha", "zz"), link("Beta", "aa"), link("Gamma", "mm")});
    openWindow();
    const auto header = table->headerView();
    ASSERT_TRUE(header && header->window());
    const platform::Rect column = table->rectOfColumn(table->columnWithIdentifier("column_Comment"));
    const platform::Point at = header->convertPointToWindow({column.midX(), header->bounds().midY()});
    userinput::click(*window, at);
    settle();
    EXPECT_EQ(filter()->configTableViewSortingBy(), ConfigEnumSortingBy::comment);
    EXPECT_EQ(filter()->configTableViewSortingOrder(), ConfigEnumSortingOrder::ascending);
    EXPECT_EQ(listedNames(), (Strings{"Beta", "Gamma", "Alpha"}));
    // Far enough apart in time not to be a double click.
    runUntil([] { return false; }, std::chrono::milliseconds(600));
    userinput::click(*window, at);
    settle();
    EXPECT_EQ(filter()->configTableViewSortingOrder(), ConfigEnumSortingOrder::descending);
    EXPECT_EQ(listedNames(), (Strings{"Alpha", "Gamma", "Beta"}));
}

// Sorting moves the selected entries; the selection, and the inspector that
// edits it, go with them.
TEST_F(ConfigWindowInputTest, TheSelectedEntriesStaySelectedWhenAHeaderClickSortsThem) {
    setEntries({link("Alpha", "zz"), link("Beta", "aa"), link("Gamma", "mm")});
    openWindow();
    clickRow("Alpha");
    clickRow("Beta", Qt::ControlModifier);
    clickHeader("column_Comment");
    ASSERT_EQ(listedNames(), (Strings{"Beta", "Gamma", "Alpha"}));
    const platform::IndexSet moved{rowOf("Alpha"), rowOf("Beta")};
    EXPECT_EQ(table->selectedRowIndexes(), moved);
    EXPECT_EQ(inspector->currentIndexSet(), std::optional<platform::IndexSet>(moved));
}

// The sort may take the selected entry far down a long list: it is scrolled
// into sight there.
TEST_F(ConfigWindowInputTest, AnEntrySortedFarDownStaysInSight) {
    std::vector<TableViewItem::Ptr> entries{link("Alpha", "zz")};
    for (int i = 0; i < 60; ++i) entries.push_back(link("Entry " + std::to_string(100 + i), "c" + std::to_string(100 + i)));
    setEntries(entries);
    openWindow();
    clickRow("Alpha");
    clickHeader("column_Comment");
    ASSERT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Alpha")});
    ASSERT_EQ(rowOf("Alpha"), 60);
    EXPECT_TRUE(table->visibleRect().contains(table->rectOfRow(60)))
        << "row 60 at " << table->rectOfRow(60).minY() << ", shown from " << table->visibleRect().minY() << " to "
        << table->visibleRect().maxY();
}

// A comment typed into the last row of a list sorted by comment takes that
// entry to the top once the list is made again (here when the Tags dialog
// closes): the selection follows it there, and so does the view, or the
// selected row was nowhere to be seen. A reload that leaves the selected row
// where it was leaves the view where the wheel put it.
TEST_F(ConfigWindowInputTest, TheSelectedEntryMovedByAReloadStaysInSight) {
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < 60; ++i) entries.push_back(link("Entry " + std::to_string(100 + i), "c" + std::to_string(100 + i)));
    setEntries(entries);
    openWindow();
    clickHeader("column_Comment");
    clickRow("Entry 100");
    userinput::key(*window, Qt::Key_End);
    settle();
    ASSERT_EQ(table->selectedRowIndexes(), platform::IndexSet{59});
    const auto moved = (*store()->currentDataConfig())[59].value_or(nullptr);
    ASSERT_TRUE(moved);
    const auto comment = cellAt<TableViewCellConfigComment>("column_Comment", 59)->commentField.lock();
    clickOn(comment);
    ASSERT_TRUE(comment->currentEditor());
    userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
    userinput::type(*window, "aardvark");
    userinput::key(*window, Qt::Key_Return);
    settle();
    ASSERT_EQ(moved->comment(), "aardvark");
    ASSERT_TRUE(openAndCloseTagsDialog()) << "the Tags button opened no Tags dialog";
    ASSERT_EQ(rowOf(moved->name()), 0) << "the list was not sorted again";
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{0});
    EXPECT_TRUE(table->visibleRect().contains(table->rectOfRow(0)))
        << "row 0 at " << table->rectOfRow(0).minY() << ", shown from " << table->visibleRect().minY() << " to "
        << table->visibleRect().maxY();

    // Scrolled away from the selected row by the wheel, the view stays.
    userinput::wheel(*window, userinput::centreOf(*table->superview()), 10);
    settle();
    const double shownFrom = table->visibleRect().minY();
    ASSERT_GT(shownFrom, table->rectOfRow(0).maxY()) << "the wheel did not scroll the list";
    ASSERT_TRUE(openAndCloseTagsDialog()) << "the Tags button opened no Tags dialog";
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{0});
    EXPECT_EQ(table->visibleRect().minY(), shownFrom);
}

// A header clicked while a comment is being typed sorts by the typed text.
TEST_F(ConfigWindowInputTest, AHeaderClickStoresTheTextBeingTypedBeforeSorting) {
    const auto beta = link("Beta", "aa");
    setEntries({link("Alpha", "mm"), beta, link("Gamma", "zz")});
    openWindow();
    clickRow("Beta");
    const auto comment = cellAt<TableViewCellConfigComment>("column_Comment", rowOf("Beta"))->commentField.lock();
    clickOn(comment);
    ASSERT_TRUE(comment->currentEditor());
    userinput::type(*window, "zzz");
    clickHeader("column_Comment");
    EXPECT_EQ(beta->comment(), "zzz");
    EXPECT_EQ(listedNames(), (Strings{"Alpha", "Gamma", "Beta"}));
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Beta")});
}

// A click on a header shows at once the sort arrow in it, and the header
// keeps its title beside the arrow.
TEST_F(ConfigWindowInputTest, TheSortedColumnsHeaderShowsItsArrowAndKeepsItsTitle) {
    setEntries({link("Alpha", "zz"), link("Beta", "aa")});
    openWindow();
    const auto header = table->headerView();
    const platform::Rect column = table->rectOfColumn(table->columnWithIdentifier("column_Comment"));
    const platform::Point corner = header->convertPointToWindow({column.minX(), 0});
    const int top = int(corner.y) + 2, bottom = int(corner.y + header->bounds().height()) - 2;
    const int left = int(corner.x) + 2, middle = int(corner.x + column.width() / 2);
    const int right = int(corner.x + column.width()) - 2;
    // The title's ink: the dark pixels of the left half of the section.
    const auto titleInk = [&](const QImage& shown) {
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < middle; ++x)
                if (qGray(shown.pixel(x, y)) < 110) ++ink;
        return ink;
    };
    const QImage before = onScreen(widgetOf(*window));
    const int unsorted = titleInk(before);
    ASSERT_GT(unsorted, 20) << "the header shows no title to compare with";
    clickHeader("column_Comment");
    ASSERT_EQ(filter()->configTableViewSortingBy(), ConfigEnumSortingBy::comment);
    const QImage after = onScreen(widgetOf(*window));
    int changed = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = middle; x < right; ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) ++changed;
    EXPECT_GT(changed, 10) << "the header was not painted again: no sort arrow";
    EXPECT_GT(titleInk(repaintedWhole(widgetOf(*window))), unsorted * 3 / 4) << "the sorted column's title is gone";
}

// The line between two column headers is dragged: the column on its left
// widens, its cells with it, and the list is not sorted by the press. The
// headers, wider now than the table's view, stay inside their own view.
TEST_F(ConfigWindowInputTest, DraggingTheLineBetweenTwoHeadersResizesTheColumn) {
    setEntries({link("Alpha", "zz"), link("Beta", "aa")});
    openWindow();
    const auto header = table->headerView();
    const long entryColumn = table->columnWithIdentifier("column_Entry");
    const long tagsColumn = table->columnWithIdentifier("column_Tags");
    const double entryWidth = table->rectOfColumn(entryColumn).width();
    const auto sortingBefore = filter()->configTableViewSortingBy();
    const auto orderBefore = listedNames();
    const QImage before = onScreen(widgetOf(*window));
    const platform::Rect headerInWindow(header->convertPointToWindow({0, 0}), header->bounds().size);

    const double line = table->rectOfColumn(entryColumn).maxX();
    userinput::drag(*window, header->convertPointToWindow({line - 1, header->bounds().midY()}),
                    header->convertPointToWindow({line + 119, header->bounds().midY()}));
    settle();
    EXPECT_NEAR(table->rectOfColumn(entryColumn).width(), entryWidth + 120, 2);
    EXPECT_NEAR(table->rectOfColumn(tagsColumn).minX(), line + 120, 2);
    const auto tags = cellAt<TableViewCellConfigTags>("column_Tags", 0);
    ASSERT_TRUE(tags);
    EXPECT_NEAR(tags->frame().minX(), line + 120, 2) << "the tags cells stayed where they were";
    EXPECT_EQ(filter()->configTableViewSortingBy(), sortingBefore) << "the drag sorted the list";
    EXPECT_EQ(listedNames(), orderBefore);

    // Right of the headers' view (the inspector's side) nothing changed.
    const QImage after = onScreen(widgetOf(*window));
    int changed = 0;
    for (int y = int(headerInWindow.minY()); y < int(headerInWindow.maxY()); ++y)
        for (int x = int(headerInWindow.maxX()) + 1; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) ++changed;
    EXPECT_EQ(changed, 0) << "the headers were painted past their view";
}

// The pointer over the line between two headers takes the resize shape, so
// that the user sees where to grab it; over a header's title, and past the
// last column (it has no line to drag), it is the arrow again.
TEST_F(ConfigWindowInputTest, ThePointerShowsWhereTheLineBetweenTwoHeadersCanBeDragged) {
    setEntries({link("Alpha")});
    openWindow();
    const auto header = table->headerView();
    QWidget* widget = widgetOf(*window);
    ASSERT_TRUE(header && widget);
    const double y = header->bounds().midY();
    const platform::Rect entry = table->rectOfColumn(table->columnWithIdentifier("column_Entry"));
    long last = -1;
    for (long c = 0; c < table->numberOfColumns(); ++c)
        if (!table->tableColumns()[std::size_t(c)]->isHidden()) last = c;
    ASSERT_GT(last, 0);
    const double lastLine = table->rectOfColumn(last).maxX();
    const std::vector<std::tuple<std::string, double, Qt::CursorShape>> places{
        {"on the line right of the entry column", entry.maxX(), Qt::SplitHCursor},
        {"just left of that line", entry.maxX() - 2, Qt::SplitHCursor},
        {"over the entry column's title", entry.midX(), Qt::ArrowCursor},
        {"just right of that line", entry.maxX() + 3, Qt::SplitHCursor},
        {"on the last column's right end", lastLine - 1, Qt::ArrowCursor},
    };
    for (const auto& [where, x, shape] : places) {
        userinput::moveTo(*window, header->convertPointToWindow({x, y}));
        settle();
        EXPECT_EQ(widget->cursor().shape(), shape) << where;
    }
}

// Made narrower than its columns, the window scrolls them sideways: by the
// scroller along the bottom (its knob dragged, its track clicked) and by
// Shift with the wheel, with the headers moving along so that a click on
// one still sorts by the column under it. The last row ends above that
// scroller. The Hotkey and Comment columns were cut off, out of reach.
TEST_F(ConfigWindowInputTest, AWindowNarrowerThanItsColumnsScrollsThemSidewaysWithTheirHeaders) {
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < 30; ++i)
        entries.push_back(link("Entry " + std::to_string(100 + i), "note " + std::to_string(129 - i)));
    setEntries(entries);
    openWindow();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    const auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(table->superview()->superview());
    const auto header = table->headerView();
    ASSERT_TRUE(scroll && header);
    auto rowsCentre = [&] { return scroll->convertPointToWindow({scroll->bounds().midX(), scroll->bounds().midY()}); };

    // Wide enough for every column, Shift and the wheel scroll down as ever.
    ASSERT_LE(table->frame().width(), scroll->documentVisibleRect().width() + 0.5);
    userinput::wheel(*window, rowsCentre(), 1, Qt::ShiftModifier);
    settle();
    EXPECT_GT(scroll->documentVisibleRect().minY(), 0) << "with no room sideways the wheel did nothing";
    scroll->scrollToTop();

    widget->resize(600, 450);
    settle();
    const long commentColumn = table->columnWithIdentifier("column_Comment");
    ASSERT_GT(table->rectOfColumn(commentColumn).maxX(), scroll->documentVisibleRect().maxX())
        << "the columns fit the window";

    const QImage before = onScreen(widget);
    userinput::wheel(*window, rowsCentre(), 1, Qt::ShiftModifier);
    settle();
    const double moved = scroll->documentVisibleRect().minX();
    EXPECT_GT(moved, 0) << "Shift and the wheel did not scroll sideways";
    EXPECT_EQ(scroll->documentVisibleRect().minY(), 0) << "Shift and the wheel scrolled down";
    // The headers, drawn again, moved left as far as the rows did.
    const QImage after = onScreen(widget);
    const platform::Point headerAt = header->convertPointToWindow({0, 0});
    const int shift = int(std::lround(moved));
    int compared = 0, differing = 0;
    for (int y = int(headerAt.y) + 2; y < int(headerAt.y + header->bounds().height()) - 2; ++y)
        for (int x = int(headerAt.x); x + shift < int(headerAt.x + header->bounds().width()) - 40; ++x) {
            ++compared;
            if (after.pixel(x, y) != before.pixel(x + shift, y)) ++differing;
        }
    EXPECT_LT(differing, compared / 50) << "the headers stayed where they were while the rows moved";

    // The knob, dragged from the track's start to its end, shows the last column whole.
    userinput::wheel(*window, rowsCentre(), -5, Qt::ShiftModifier);
    settle();
    ASSERT_EQ(scroll->documentVisibleRect().minX(), 0);
    const double bandY = scroll->bounds().maxY() - platform::ScrollView::scrollerThickness / 2;
    userinput::drag(*window, scroll->convertPointToWindow({8, bandY}),
                    scroll->convertPointToWindow({scroll->bounds().maxX() - 1, bandY}));
    settle();
    EXPECT_NEAR(scroll->documentVisibleRect().maxX(), table->frame().width(), 0.5)
        << "the knob dragged to the end left the last column cut off";
    EXPECT_TRUE(table->selectedRowIndexes().empty()) << "the press on the scroller selected a row";

    // A click on the Comment header where it shows now sorts by comment.
    const platform::Rect comment = table->rectOfColumn(commentColumn);
    userinput::click(*window, {table->convertPointToWindow({comment.midX(), 0}).x,
                               header->convertPointToWindow({0, header->bounds().midY()}).y});
    settle();
    EXPECT_EQ(filter()->configTableViewSortingBy(), ConfigEnumSortingBy::comment);
    EXPECT_EQ(listedNames().front(), "Entry 129");

    // A click in the track left of the knob pages back.
    const double end = scroll->documentVisibleRect().minX();
    userinput::click(*window, scroll->convertPointToWindow({4, bandY}));
    settle();
    EXPECT_LT(scroll->documentVisibleRect().minX(), end) << "a click beside the knob did not page";

    // Scrolled to the bottom by the wheel, or by End in the rows, the last
    // row lies whole above the scroller.
    const platform::Rect last = table->rectOfRow(table->numberOfRows() - 1);
    const double scrollerTop =
        scroll->convertPointToWindow({0, scroll->bounds().maxY() - platform::ScrollView::scrollerThickness}).y;
    userinput::wheel(*window, rowsCentre(), 50);
    settle();
    EXPECT_LE(table->convertPointToWindow({0, last.maxY()}).y, scrollerTop + 0.5)
        << "the wheel left the last row under the scroller";
    scroll->scrollToTop();
    clickRow("Entry 129");
    userinput::key(*window, Qt::Key_End);
    settle();
    ASSERT_EQ(table->selectedRow(), table->numberOfRows() - 1);
    EXPECT_LE(table->convertPointToWindow({0, last.maxY()}).y, scrollerTop + 0.5)
        << "End left the last row under the scroller";
}

// In a window narrower than its columns, the keyboard going to a field of a
// column out of sight (Return into the selected row, Tab on from there)
// scrolls that column into sight: the user typed into a field they could
// not see.
TEST_F(ConfigWindowInputTest, AFieldTheKeyboardGoesToInAColumnOutOfSightIsScrolledIntoSight) {
    setEntries({link("Alpha", "first"), link("Beta", "second")});
    openWindow();
    widgetOf(*window)->resize(600, 450);
    settle();
    const auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(table->superview()->superview());
    ASSERT_TRUE(scroll);
    auto inSight = [&](const std::shared_ptr<platform::View>& field) {
        const platform::Rect r = field->convertRectToView(field->bounds(), table);
        const platform::Rect visible = scroll->documentVisibleRect();
        return r.minX() >= visible.minX() - 0.5 && r.maxX() <= visible.maxX() + 0.5;
    };
    const long row = rowOf("Beta");
    const auto tags = cellAt<TableViewCellConfigTags>("column_Tags", row)->tokenField.lock();
    ASSERT_TRUE(tags);
    ASSERT_FALSE(inSight(tags)) << "the window shows the tags column";
    clickRow("Beta");
    userinput::key(*window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(tags->currentEditor()) << "Return did not edit the row";
    EXPECT_TRUE(inSight(tags)) << "the tags being typed lie out of sight";
    // Tab on through the star and the recorder to the comment, each
    // scrolled into sight as it takes the keyboard.
    const auto star = cellAt<TableViewCellConfigTags>("column_Tags", row)->checkboxFavorite.lock();
    const auto recorder = cellAt<TableViewCellConfigHotkey>("column_Hotkey", row)->hotkey.lock();
    const auto comment = cellAt<TableViewCellConfigComment>("column_Comment", row)->commentField.lock();
    ASSERT_TRUE(star && recorder && comment);
    for (const auto& next : std::vector<std::shared_ptr<platform::View>>{star, recorder, comment}) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
        ASSERT_EQ(keyboardView(*window), next);
        EXPECT_TRUE(inSight(next)) << "the control with the keyboard lies out of sight";
    }
    ASSERT_TRUE(comment->currentEditor()) << "Tab did not go on to the comment";
    // Shift+Tab back into the tags, and scrolled back to them.
    for (int press = 0; press < 3; ++press) {
        userinput::key(*window, Qt::Key_Backtab, Qt::ShiftModifier);
        settle();
    }
    ASSERT_TRUE(tags->currentEditor());
    EXPECT_TRUE(inSight(tags));
}

// The window dragged as small as it lets itself be keeps its toolbar inside
// it, with room to type a search: made narrow, the Pane button lay over Add
// File and the search field was gone.
TEST_F(ConfigWindowInputTest, AWindowDraggedSmallKeepsItsToolbarInside) {
    setEntries({link("Alpha")});
    openWindow();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    // As the window manager does when the user drags a corner.
    widget->resize(200, 150);
    settle();
    const double width = window->contentView()->bounds().width();
    std::vector<platform::Rect> controls;
    for (const auto& view : split->toolbarView->subviews()) {
        const platform::Rect r = view->convertRectToView(view->bounds(), nullptr);
        EXPECT_LE(r.maxX(), width + 0.5) << "a toolbar control lies right of the window";
        for (const auto& other : controls)
            EXPECT_FALSE(r.intersects(other)) << "two toolbar controls overlap";
        controls.push_back(r);
    }
    EXPECT_GE(field()->bounds().width(), 100) << "no room to type a search";
}

// On a small or scaled screen (1280 by 1024 at a scale of 1.5, 800 by 600,
// 1366 by 768 at 1.25) the window opens wholly on it, and every control of
// its toolbar and inspector is there to click: the window kept its size of
// 1200 by 640, and the inspector lay right of the screen's edge.
TEST_F(ConfigWindowInputTest, OnASmallScreenTheWindowOpensWhollyOnItWithEveryControlInReach) {
    struct Case {
        const char* name;
        platform::Rect screen;
    };
    for (const Case& c : {Case{"1280 by 1024 at 1.5", platform::Rect(0, 0, 853, 683)},
                          Case{"800 by 600", platform::Rect(0, 0, 800, 600)},
                          Case{"1366 by 768 at 1.25", platform::Rect(0, 0, 1093, 614)}}) {
        SCOPED_TRACE(c.name);
        platform::Screen::setScreens({{c.screen, c.screen, "small", 1}});
        const auto found = app("Atlas");
        setEntries({found, link("Mine")});
        openWindow();
        if (HasFatalFailure()) return;
        const platform::Rect frame = window->frame();
        EXPECT_TRUE(c.screen.contains(frame.origin) && frame.maxX() <= c.screen.maxX() &&
                    frame.maxY() <= c.screen.maxY())
            << "the window lies at " << frame.minX() << ", " << frame.minY() << " by " << frame.width() << " x "
            << frame.height();
        // Every control, where the screen shows it.
        const platform::Rect inside = window->contentView()->bounds();
        auto inReach = [&](const std::shared_ptr<platform::View>& view) {
            const platform::Rect r = view->convertRectToView(view->bounds(), nullptr);
            EXPECT_TRUE(inside.contains(r.origin) && r.maxX() <= inside.maxX() + 0.5 &&
                        r.maxY() <= inside.maxY() + 0.5)
                << "a control lies outside the window at " << r.minX() << ", " << r.minY();
        };
        for (const auto& view : split->toolbarView->subviews()) inReach(view);
        for (const auto& view : inspector->view()->subviews()) inReach(view);
        EXPECT_GE(field()->bounds().width(), 100) << "no room to type a search";
        // And clicked there: the inspector's Hide button hides the entry, a
        // search typed narrows the list.
        clickRow("Atlas");
        std::shared_ptr<platform::Button> hide;
        for (const auto& v : inspector->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == "Hide") hide = b;
        ASSERT_TRUE(hide);
        clickOn(hide);
        EXPECT_FALSE(found->isVisible()) << "the Hide button was not reached";
        clickOn(field());
        userinput::type(*window, "Mine");
        settle();
        EXPECT_TRUE(runUntil([&] { return listedNames() == Strings{"Mine"}; })) << "the search was not reached";
        FreltWindow::closeWindow(FreltWindowEnum::config);
        forgetWindow();
        settle();
        filter()->setConfigTableViewSearchString("");
    }
}

// A screen of 1024 by 600 at 1.5 (683 by 400 points, a panel taking 24):
// lower than the least height the window kept (450), so it stood past the
// screen's bottom edge with the inspector's lower controls out of reach.
// Now it fits, and the inspector scrolls inside it: each control of the
// toolbar and the inspector that Tab gives the keyboard to lies in sight,
// and the wheel over the inspector shows its lowest and its highest ones.
// On a screen high enough the inspector does not scroll.
TEST_F(ConfigWindowInputTest, OnALowScaledScreenEveryControlIsReachedByTabAndTheWheel) {
    const platform::Rect screen(0, 0, 683, 400), desk(0, 0, 683, 376);
    platform::Screen::setScreens({{screen, desk, "small", 1.5}});
    const auto atlas = app("Atlas");
    setEntries({atlas, link("Mine")});
    openWindow();
    if (HasFatalFailure()) return;
    auto inWindow = [](const platform::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
    const auto within = &QtKitTest::liesWithin;
    const auto describe = &QtKitTest::describeRect;
    const platform::Rect frame = window->frame();
    ASSERT_TRUE(within(frame, desk)) << "the window lies at " << describe(frame);
    clickRow("Atlas");
    const auto root = inspector->view();
    const auto comment = inspector->modifyComment.lock();
    ASSERT_TRUE(comment);
    // The scroll view the inspector's controls are in; none while they
    // stand in the inspector itself.
    auto controlsScroll = [&]() -> std::shared_ptr<platform::ScrollView> {
        for (auto up = comment->superview(); up && up != root; up = up->superview())
            if (auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(up)) return scroll;
        return nullptr;
    };
    const auto scroll = controlsScroll();
    ASSERT_TRUE(scroll) << "the inspector, " << root->bounds().height() << " high, does not scroll";
    const platform::Rect inside = window->contentView()->bounds();
    // Where the inspector's controls are seen: the scroll view, within the window.
    auto sight = [&] { return inWindow(*scroll).intersection(inside); };
    std::vector<std::shared_ptr<platform::View>> controls;
    for (const auto& view : scroll->documentView()->subviews())
        if (view->acceptsFirstResponder()) controls.push_back(view);
    ASSERT_FALSE(controls.empty());

    // Round the window by Tab: each control of the toolbar and the
    // inspector, as it takes the keyboard, lies wholly in sight.
    std::set<platform::View*> reached;
    for (int presses = 0; presses < 120; ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
        const auto view = keyboardView(*window);
        if (!view) continue;
        if (view->isDescendantOf(*split->toolbarView)) {
            EXPECT_TRUE(within(inWindow(*view), inside)) << "a toolbar control lies at " << describe(inWindow(*view));
        } else if (view->isDescendantOf(*root)) {
            reached.insert(view.get());
            EXPECT_TRUE(within(inWindow(*view), sight()))
                << "the control with the keyboard lies at " << describe(inWindow(*view)) << ", the inspector is seen at "
                << describe(sight());
        }
    }
    // Each control by Tab, but the circles, which Tab enters at the
    // selection's colour and crosses by the arrows.
    for (const auto& control : controls)
        if (!std::dynamic_pointer_cast<DrawnColorCircle>(control))
            EXPECT_TRUE(reached.count(control.get())) << "Tab never reached the control at " << describe(inWindow(*control));

    // The wheel over the inspector, down and up: its lowest and highest
    // controls come into sight.
    std::shared_ptr<platform::View> lowest = controls.front(), highest = controls.front();
    for (const auto& control : controls) {
        if (control->frame().maxY() > lowest->frame().maxY()) lowest = control;
        if (control->frame().minY() < highest->frame().minY()) highest = control;
    }
    const platform::Point middle{sight().midX(), sight().midY()};
    userinput::wheel(*window, middle, -40);
    settle();
    ASSERT_TRUE(within(inWindow(*highest), sight())) << "the wheel up left the highest control out of sight";
    ASSERT_FALSE(within(inWindow(*lowest), sight())) << "the inspector shows all its controls at once";
    userinput::wheel(*window, middle, 40);
    settle();
    EXPECT_TRUE(within(inWindow(*lowest), sight())) << "the wheel down left the lowest control out of sight";
    // Clicked there, it works: the Hide button hides the chosen entry.
    std::shared_ptr<platform::Button> hide;
    for (const auto& control : controls)
        if (auto b = std::dynamic_pointer_cast<platform::Button>(control); b && b->title() == "Hide") hide = b;
    ASSERT_TRUE(hide);
    EXPECT_TRUE(within(inWindow(*hide), sight())) << "the wheel down left the Hide button out of sight";
    clickOn(hide);
    EXPECT_FALSE(atlas->isVisible()) << "the Hide button was not reached";
    userinput::wheel(*window, middle, -40);
    settle();
    EXPECT_TRUE(within(inWindow(*highest), sight())) << "the wheel up left the highest control out of sight";

    // Made as high as the controls, the inspector holds them itself again,
    // with the keyboard where it was.
    clickOn(comment);
    ASSERT_TRUE(comment->currentEditor());
    platform::Screen::setScreens({{platform::Rect(0, 0, 1920, 1080), platform::Rect(0, 0, 1920, 1080), "desktop", 1}});
    widgetOf(*window)->resize(1000, 640);
    settle();
    EXPECT_FALSE(controlsScroll()) << "the inspector scrolls in a window high enough for it";
    EXPECT_EQ(comment->superview(), root);
    EXPECT_TRUE(comment->currentEditor()) << "the comment field lost the keyboard";
}

// With two monitors side by side, the Tags dialog opens on the monitor of
// the window it was asked for in, which holds most of that window, even
// where the click on its Tags button lay across the seam on the other one:
// it opened on the pointer's monitor, away from the window.
TEST_F(ConfigWindowInputTest, TheTagsDialogOpensOnTheMonitorOfTheWindowItIsAskedForIn) {
    const platform::Rect left(0, 0, 1280, 1024), right(1280, 0, 1920, 1080);
    platform::Screen::setScreens({{left, left, "left", 1}, {right, right, "right", 1}});
    setEntries({link("Alpha")});
    openWindow();
    if (HasFatalFailure()) return;
    const auto tags = toolbarButton("Tags");
    ASSERT_TRUE(tags);
    const platform::Point button = tags->convertPointToWindow({tags->bounds().midX(), tags->bounds().midY()});
    ASSERT_LT(button.x, window->frame().width() / 2 - 40) << "the Tags button lies in the window's right half";
    // The button 20 points left of the seam, most of the window right of it.
    window->setFrameOrigin({left.maxX() - button.x - 20, 100});
    settle();
    ASSERT_GT(window->frame().maxX() - left.maxX(), left.maxX() - window->frame().minX());

    const auto dialog = openAndCloseTagsDialog();
    ASSERT_TRUE(dialog) << "the Tags button opened no Tags dialog";
    EXPECT_TRUE(right.contains(dialog->origin) && dialog->maxX() <= right.maxX() && dialog->maxY() <= right.maxY())
        << "the dialog lies at " << dialog->minX() << ", " << dialog->minY();
}

// Export, CSV and Import close every window first (the data must hold
// still); each is clicked in a window opened for it.
class ConfigExchangeInputTest : public ConfigWindowInputTest {
protected:
    bool writtenStartingWith(const std::string& stem) {
        for (const auto& f : std::filesystem::directory_iterator(root()))
            if (f.path().filename().string().rfind(stem, 0) == 0) return true;
        return false;
    }
    void saveBy(const std::string& title, const std::string& stem) {
        setEntries({link("Bookmarks")});
        openWindow();
        const auto answer = userinput::answerFileDialog(QString::fromStdString((root() / stem).string()));
        clickOn(toolbarButton(title));
        EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog";
        EXPECT_TRUE(runUntil([&] { return writtenStartingWith(stem); })) << "nothing written";
    }
    // The file `name` chosen after a click on `title`, on a disk where its
    // write takes a second; the program quits while it is written.
    void quitWhileWriting(const std::string& title, const std::string& name) {
        platform::Application::shared()->setDelegate(AppDelegate::shared());
        setEntries({link("Bookmarks")});
        openWindow();
        struct Disk {
            std::atomic<bool> writing{false};
            std::promise<void> never;
            std::shared_future<void> answered = never.get_future().share();
        };
        const auto disk = std::make_shared<Disk>();
        const auto target = root() / name;
        platform::atomicfile::setFaultInjector(
            [disk, target](platform::atomicfile::Stage stage, const std::filesystem::path& path) {
                if (stage != platform::atomicfile::Stage::Write || path != target) return 0;
                disk->writing = true;
                disk->answered.wait_for(std::chrono::seconds(1));
                return 0;
            });
        const auto answer = userinput::answerFileDialog(QString::fromStdString(target.string()));
        clickOn(toolbarButton(title));
        EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog";
        ASSERT_TRUE(runUntil([&] { return disk->writing.load(); })) << "the file was not being written";

        platform::Application::shared()->terminate();

        EXPECT_TRUE(std::filesystem::exists(target)) << "the quit ended the write";
        for (const auto& f : std::filesystem::directory_iterator(root()))
            EXPECT_EQ(f.path().filename().string().find(".tmp-"), std::string::npos)
                << "left behind: " << f.path().filename();
    }
};

TEST_F(ConfigExchangeInputTest, ExportWritesTheFileNamedInTheSaveDialog) { saveBy("Export", "all"); }

TEST_F(ConfigExchangeInputTest, CSVWritesTheFileNamedInTheSaveDialog) { saveBy("CSV", "list"); }

// The CSV list opened in a spreadsheet: a cell whose text begins with = + -
// or @ is run there as a formula, quoted in the file or not. A name "=1+1"
// showed 2, a name or link made to call another program ran it. Such a text
// comes with an apostrophe first, the rest as it is; every other text is
// unchanged, and each entry stays one row of five columns as Python's csv
// module (a spreadsheet's reading of the format) reads the file.
TEST_F(ConfigExchangeInputTest, TheCSVListHoldsNoCellASpreadsheetRunsAsAFormula) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "needs python3 to read the list (scripts/install-deps)";
    struct Case {
        const char* text;      // the entry's name, comment and tag
        const char* expected;  // each of those as the list holds it
    };
    const Case cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"https://x.example\";\"go\")", "'=HYPERLINK(\"https://x.example\";\"go\")"},
        {"+49 30 1234", "'+49 30 1234"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\t=1+1", "'\t=1+1"},
        {"a=b, \"c\"; d", "a=b, \"c\"; d"},
        {"'quoted'", "'quoted'"},
    };
    std::vector<TableViewItem::Ptr> entries;
    std::map<std::string, const Case*> byPath;
    for (const auto& c : cases) {
        const std::string path = "https://e" + std::to_string(byPath.size()) + ".example/";
        auto entry = TableViewItem::initForURL(path, c.text, c.text);
        entry->setTags({c.text});
        entries.push_back(entry);
        byPath[path] = &c;
    }
    setEntries(entries);
    openWindow();
    const auto target = root() / "list.csv";
    const auto answer = userinput::answerFileDialog(QString::fromStdString(target.string()));
    clickOn(toolbarButton("CSV"));
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog";
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(target); })) << "nothing written";
    drain();

    // Each field hex-encoded, a row to a line: nothing of a field can pass
    // for the reader's own output.
    const auto read = platform::Process::run("/usr/bin/python3", {"-c", R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        print(' '.join(field.encode('utf-8').hex() for field in row))
)", target.string()});
    ASSERT_TRUE(read && read->terminationStatus == 0) << "python could not read the list";
    std::vector<Strings> rows;
    const QString output = QString::fromLatin1(reinterpret_cast<const char*>(read->standardOutput.data()),
                                               qsizetype(read->standardOutput.size()));
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        Strings row;
        for (const QString& field : line.split(' '))
            row.push_back(QByteArray::fromHex(field.toLatin1()).toStdString());
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    EXPECT_EQ(rows.front(), (Strings{"Name", "Path", "Tags", "Hotkey", "Comment"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 5u) << "row " << i;
        const auto found = byPath.find(rows[i][1]);
        ASSERT_NE(found, byPath.end()) << rows[i][1];
        const Case& c = *found->second;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rows[i][0], c.expected);
        EXPECT_EQ(rows[i][2], c.expected);
        EXPECT_EQ(rows[i][3], "");
        EXPECT_EQ(rows[i][4], c.expected);
        byPath.erase(found);
    }
}

// A quit (a logout, the tray's Quit) that comes while the file named in the
// save dialog is still being written lets it be written in full: ending the
// process there lost the file the user had asked for, without a word, and
// left its temporary file behind.
TEST_F(ConfigExchangeInputTest, AQuitWhileAnExportIsWrittenWaitsForIt) {
    quitWhileWriting("Export", "all.frelt_ExportData");
}

TEST_F(ConfigExchangeInputTest, AQuitWhileTheCSVListIsWrittenWaitsForIt) { quitWhileWriting("CSV", "list.csv"); }

// The session ends (SIGTERM at logout) in the very turn the save dialog is
// answered, before the dialog has handed its answer back: the quit let the
// process end there, and the export the user had just asked for was never
// begun, without a word. Where the program would end the process, the file
// is now there, whole.
TEST_F(ConfigExchangeInputTest, ASessionEndingAsTheSaveDialogIsAnsweredStillGetsTheFileWritten) {
    const auto app = platform::Application::shared();
    app->setDelegate(AppDelegate::shared());
    setEntries({link("Bookmarks")});
    openWindow();
    const auto target = root() / "all.frelt_ExportData";
    bool ended = false;
    bool writtenWhenEnded = false;
    const auto signalled = [&] {
        AppDelegate::shared()->quitFromSignal([&] {
            ended = true;
            writtenWhenEnded = std::filesystem::exists(target);
        });
    };
    const auto answer = userinput::answerFileDialog(QString::fromStdString(target.string()), [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                QObject::connect(dialog, &QDialog::finished, dialog, signalled);
    });
    clickOn(toolbarButton("Export"));
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog";
    ASSERT_TRUE(runUntil([&] { return ended; })) << "the signal did not end the program";
    EXPECT_TRUE(writtenWhenEnded) << "the process would end before the export was written";
    EXPECT_TRUE(app->hasTerminated());
}

// An export onto a full disk says why nothing was saved: the bare "Failed to
// save configuration to file!" left the user guessing between the disk, the
// folder's permissions and the program. So does one to a name a stick
// formatted for another system refuses, and one to a stick pulled out
// meanwhile, which said no more than "Invalid argument" and "Input/output
// error".
TEST_F(ConfigExchangeInputTest, AnExportThatCannotBeWrittenSaysWhy) {
    using platform::atomicfile::Stage;
    const struct {
        const char* name;
        Stage stage;
        int code;
        const char* said;  // after the file's name
    } cases[] = {
        {"all", Stage::Write, ENOSPC, "\": No space left on device\nError: Configuration"},
        {"on:stick", Stage::CreateTemporary, EINVAL,
         "\": the disk does not allow this name (some disks refuse characters such as : ? \" * < > |)\nError: Configuration"},
        {"pulled", Stage::Write, EIO,
         "\": Input/output error (the disk may have been removed, or it is failing)\nError: Configuration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEntries({link("Bookmarks")});
        openWindow();
        platform::atomicfile::setFaultInjector([&c](Stage stage, const std::filesystem::path& path) {
            return stage == c.stage && path.extension() == ".frelt_ExportData" ? c.code : 0;
        });
        const auto answer = userinput::answerFileDialog(QString::fromStdString((root() / c.name).string()));
        QString shown;
        const auto failure = userinput::pressInMessageBox("OK", &shown);
        clickOn(toolbarButton("Export"));
        EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog";
        EXPECT_TRUE(runUntil([&] { return failure->done(); })) << "the failure was not shown";
        platform::atomicfile::setFaultInjector(nullptr);
        const std::string text = shown.toStdString();
        EXPECT_EQ(text.rfind("Failed to save configuration to file!\nCannot ", 0), 0u) << text;
        EXPECT_NE(text.find(std::string(c.name) + ".frelt_ExportData" + c.said), std::string::npos) << text;
        EXPECT_FALSE(writtenStartingWith(c.name));
        FreltWindow::closeWindow(FreltWindowEnum::config);
        forgetWindow();
        settle();
    }
}

// Export leaves the program answering while the file is archived and
// written: a hundred thousand entries held the window for three seconds, in
// which it took no click and no key.
TEST_F(ConfigExchangeInputTest, TheWindowAnswersWhileAnExportIsWritten) {
    setEntries({link("Bookmarks"), link("Mail")});
    openWindow();
    // The entries' archive takes its time: here until a row of the window
    // opened again has taken a click.
    SlowEntriesArchive archive;
    const auto answer = userinput::answerFileDialog(QString::fromStdString((root() / "all").string()));
    clickOn(toolbarButton("Export"));
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog";
    forgetWindow();
    openWindow();
    clickRow("Mail");
    const auto selected = table->selectedRowIndexes();
    archive.release();
    EXPECT_TRUE(runUntil([&] { return writtenStartingWith("all"); })) << "nothing written";
    drain();
    EXPECT_FALSE(archive.heldTheWindow()) << "the window waited while the export was archived and written";
    EXPECT_TRUE(archive.waitedForRelease());
    EXPECT_EQ(selected, platform::IndexSet{rowOf("Mail")}) << "a click while the file was written selected nothing";
    EXPECT_EQ(ExportImportManager::shared()->state(), ExportImportManagerState::idle);
}

// A file named in the save dialog inside a folder that is not there (gone
// since the dialog listed it, or a slip in typing its name) is not written:
// the folder was made anew, the file put where nobody looks, and nothing
// said. The user is told which file could not be written and why.
TEST_F(ConfigExchangeInputTest, AFileNamedInAFolderThatIsNotThereIsRefusedSayingWhy) {
    struct Case {
        const char* button;
        const char* stem;
        const char* saidFirst;
    };
    // The reason begins a sentence on a line of its own, and goes on one
    // after a colon.
    for (const Case& c : {Case{"Export", "all", "Failed to save configuration to file!\nThere"},
                          Case{"CSV", "list", "Error on writing strings to file: there"}}) {
        SCOPED_TRACE(c.button);
        setEntries({link("Bookmarks")});
        openWindow();
        const auto gone = root() / "gone";
        const auto answer = userinput::answerFileDialog(QString::fromStdString((gone / c.stem).string()));
        QString shown;
        const auto failure = userinput::pressInMessageBox("OK", &shown);
        clickOn(toolbarButton(c.button));
        EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog";
        EXPECT_TRUE(runUntil([&] { return failure->done(); })) << "the failure was not shown";
        const std::string text = shown.toStdString();
        EXPECT_EQ(text.rfind(std::string(c.saidFirst) + " is no folder to hold \"" + gone.string() + "/" + c.stem, 0),
                  0u)
            << text;
        EXPECT_NE(text.find("\": No such file or directory"), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(gone)) << "the missing folder was made";
        FreltWindow::closeWindow(FreltWindowEnum::config);
        forgetWindow();
        settle();
    }
}

TEST_F(ConfigExchangeInputTest, ImportAsksForAFileInTheFileDialog) {
    setEntries({link("Bookmarks")});
    openWindow();
    const auto answer = userinput::answerFileDialog("");
    clickOn(toolbarButton("Import"));
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "Import showed no file dialog";
}

// A file that cannot be read says why: the bare "could not be read" gave no
// hint that the file chosen was far too large to be an export file.
TEST_F(ConfigExchangeInputTest, AnImportThatCannotBeReadSaysWhyAndChangesNothing) {
    setEntries({link("Bookmarks")});
    openWindow();
    const auto file = root() / "huge.frelt_ExportData";
    std::ofstream(file).put('x');
    std::filesystem::resize_file(file, 100u << 20);  // sparse: the size is real, the disk is not used
    const auto answer = userinput::answerFileDialog(QString::fromStdString(file.string()));
    QStringList shown;
    const auto boxes = userinput::pressInMessageBoxes({"OK", "OK"}, &shown);
    clickOn(toolbarButton("Import"));
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "Import showed no file dialog";
    EXPECT_TRUE(runUntil([&] { return boxes->done(); })) << "no question, or no failure shown";
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].toStdString(), "The file to import could not be read.\n" + file.string() +
                                          " is 104857600 bytes, too large for an export file\nError: Import");
    drain();
    Strings names;
    for (const auto& entry : store()->allData()->toVector()) names.push_back(entry->name());
    EXPECT_EQ(names, Strings{"Bookmarks"});
}

// A file whose name holds a line break (a name pasted with one, a file
// another program named) is named on one line in the alert that says it
// could not be read or written: the break began a new line of the alert in
// the middle of the name, which then read as two files, or as a file and a
// reason.
TEST_F(ConfigExchangeInputTest, AFileNameWithALineBreakStaysOnOneLineInTheFailureAlert) {
    struct Case {
        const char* button;
        const char* name;
        QStringList answers;  // Import asks first
        const char* saidFirst;
    };
    for (const Case& c : {Case{"Import", "huge\nfile.frelt_ExportData", {"OK", "OK"},
                               "The file to import could not be read.\n"},
                          Case{"Export", "all\nof it.frelt_ExportData", {"OK"},
                               "Failed to save configuration to file!\nCannot write \""},
                          Case{"CSV", "the\nlist.csv", {"OK"}, "Error on writing strings to file: cannot write \""}}) {
        SCOPED_TRACE(c.button);
        setEntries({link("Bookmarks")});
        openWindow();
        const auto file = root() / c.name;
        if (c.answers.size() == 2) {
            std::ofstream(file).put('x');
            std::filesystem::resize_file(file, 100u << 20);  // too large to be an export file
        }
        platform::atomicfile::setFaultInjector([file](platform::atomicfile::Stage stage, const std::filesystem::path& path) {
            return stage == platform::atomicfile::Stage::Write && path == file ? ENOSPC : 0;
        });
        const auto answer = userinput::answerFileDialog(QString::fromStdString(file.string()));
        QStringList shown;
        const auto boxes = userinput::pressInMessageBoxes(c.answers, &shown);
        clickOn(toolbarButton(c.button));
        EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no file dialog";
        EXPECT_TRUE(runUntil([&] { return boxes->done(); })) << "the failure was not shown";
        platform::atomicfile::setFaultInjector(nullptr);
        ASSERT_EQ(shown.size(), c.answers.size());
        const std::string text = shown.back().toStdString();
        EXPECT_EQ(text.rfind(c.saidFirst + platform::text::onOneLine(file.string()), 0), 0u) << text;
        FreltWindow::closeWindow(FreltWindowEnum::config);
        forgetWindow();
        settle();
    }
}

// A file made by another writer that holds its lists (and their texts) in
// place under their keys, rather than referring to them as ours does: chosen
// in the dialog and confirmed, it brings its entries. They were read as
// missing, and the import replaced the list with nothing.
TEST_F(ConfigExchangeInputTest, ImportBringsTheEntriesOfAFileThatHoldsItsListsInPlace) {
    setEntries({link("Bookmarks")});
    openWindow();
    const auto file = std::filesystem::path(FRELT_SOURCE_DIR) / "tests/exchange/data/plistlib-inline.frelt_ExportData";
    const auto answer = userinput::answerFileDialog(QString::fromStdString(file.string()));
    // The question, and the failure should one come.
    QStringList shown;
    const auto boxes = userinput::pressInMessageBoxes({"OK", "OK"}, &shown);
    clickOn(toolbarButton("Import"));
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "Import showed no file dialog";
    EXPECT_TRUE(runUntil([&] { return !shown.isEmpty(); })) << "the import was not confirmed";
    drain();
    EXPECT_EQ(shown.size(), 1) << "the file was refused: " << shown.last().toStdString();
    Strings names;
    for (const auto& entry : store()->allData()->toVector()) names.push_back(entry->name());
    EXPECT_EQ(names, (Strings{"Python docs", "Music"}));
}

// A file chosen in the file dialog of Export, CSV or Import on a disk that
// does not answer (a network volume, a disk still asleep): the window opened
// again meanwhile takes a click at once, and the file is written, or the
// import asks whether to go on, once the disk has answered. The file was
// looked at (and the list written) on the window's thread, where the hung
// disk held the window.
TEST_F(ConfigExchangeInputTest, AFileChosenOnASlowDiskLeavesTheWindowAnswering) {
    const auto slow = root() / "slow";
    std::filesystem::create_directories(slow);
    const auto importFile = slow / "saved.frelt_ExportData";
    setEntries({link("Bookmarks"), link("Mail")});
    ASSERT_TRUE(ExportImportManager::shared()->exportData->exportAll(platform::URL::fileURL(importFile.string()), false));
    struct Case {
        const char* button;
        std::filesystem::path chosen;
        bool importing;
    };
    for (const auto& c : std::vector<Case>{{"Export", slow / "all.frelt_ExportData", false},
                                           {"CSV", slow / "list.csv", false},
                                           {"Import", importFile, true}}) {
        SCOPED_TRACE(c.button);
        setEntries({link("Bookmarks"), link("Mail")});
        openWindow();
        std::optional<testsupport::SlowDisk> disk;
        const auto answer =
            userinput::answerFileDialog(QString::fromStdString(c.chosen.string()), [&] { disk.emplace(slow); });
        const auto question = c.importing ? userinput::pressInMessageBox("Cancel") : nullptr;
        clickOn(toolbarButton(c.button));
        ASSERT_TRUE(runUntil([&] { return answer->done(); })) << "no file dialog";
        ASSERT_TRUE(eventually([&] { return disk && disk->looks() > 0; })) << "the file was never looked at";
        forgetWindow();
        openWindow();
        clickRow("Mail");
        EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Mail")}) << "the click selected nothing";
        if (c.importing) EXPECT_FALSE(question->done()) << "the window answered only once the disk had";
        else EXPECT_FALSE(std::filesystem::exists(c.chosen)) << "the window answered only once the disk had";
        EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";

        disk->release();
        if (c.importing) EXPECT_TRUE(runUntil([&] { return question->done(); })) << "the import never asked";
        else EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(c.chosen); })) << "nothing written";
        drain();
        EXPECT_EQ(disk->looksOnMainThread(), 0);
        EXPECT_EQ(ExportImportManager::shared()->state(), ExportImportManagerState::idle);
        disk.reset();
        forgetWindow();
    }
}

// An export over a file that only a grant lets us write, on a disk that
// stops answering as its folder is chosen in the permission panel: the
// window opened again meanwhile takes a click at once, and the file is
// written once the disk has answered. The grant was kept and the file looked
// at again on the window's thread, where the hung disk held the window.
TEST_F(ConfigExchangeInputTest, AFolderGrantedForAnExportOnASlowDiskLeavesTheWindowAnswering) {
    const auto slow = root() / "slow";
    std::filesystem::create_directories(slow);
    const auto saved = slow / "saved.frelt_ExportData";
    std::ofstream(saved) << "an older export";
    const auto savedBytes = std::filesystem::file_size(saved);
    std::filesystem::create_directories(root() / "elsewhere");
    const testsupport::AccessRestriction restriction({root() / "elsewhere"});
    setEntries({link("Bookmarks"), link("Mail")});
    openWindow();
    // The save dialog asks whether to replace the file inside the answer
    // given to it: Yes is clicked from Qt's own loop.
    bool replaced = false;
    const auto replaceWhenAsked = [&replaced] {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &replaced] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->button(QMessageBox::Yes)) {
                    replaced = true;
                    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                    poll->deleteLater();
                }
        });
        poll->start(20);
    };
    const auto chosen = userinput::answerFileDialog(QString::fromStdString(saved.string()), replaceWhenAsked);
    std::optional<testsupport::SlowDisk> disk;
    const auto panel =
        userinput::answerFileDialog(QString::fromStdString(slow.string()), [&] { disk.emplace(slow); }, "Allow Access");
    clickOn(toolbarButton("Export"));
    ASSERT_TRUE(runUntil([&] { return chosen->done() && replaced; })) << "no save dialog, or no question";
    ASSERT_TRUE(runUntil([&] { return panel->done(); })) << "the permission panel never showed";
    ASSERT_TRUE(eventually([&] { return disk->looks() > 0; })) << "the folder chosen was never looked at";
    forgetWindow();
    openWindow();
    clickRow("Mail");
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Mail")}) << "the click selected nothing";
    EXPECT_EQ(std::filesystem::file_size(saved), savedBytes) << "the window answered only once the disk had";
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";

    disk->release();
    EXPECT_TRUE(runUntil([&] { return std::filesystem::file_size(saved) != savedBytes; })) << "nothing written";
    drain();
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the grant's access was begun on the window's thread";
    EXPECT_TRUE(SandboxFileAccess::shared()->persistanceBookmarkStorage()->bookmarkData(platform::URL::fileURL(saved.string())))
        << "the grant was not kept";
}

// A pipe that an import reads its file from, as a slow disk or a large
// file would make it wait: filled with `bytes` only once `release` is
// called (or after a few seconds), so that the test sees the import under
// way. Never waits for ever.
class SlowImportFile {
public:
    SlowImportFile(std::filesystem::path path, std::string bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            ADD_FAILURE() << "no pipe " << path_;
            return;
        }
        writer_ = std::thread([this] {
            // Opened once the program opens it to read.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            int fd = -1;
            while ((fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, 0);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!released_ && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (std::size_t at = 0; at < bytes_.size();) {
                const auto n = ::write(fd, bytes_.data() + at, bytes_.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
            written_ = true;
        });
    }
    ~SlowImportFile() { join(); }
    const std::filesystem::path& path() const { return path_; }
    void release() { released_ = true; }
    bool written() const { return written_; }
    void join() {
        if (writer_.joinable()) writer_.join();
    }

private:
    std::filesystem::path path_;
    std::string bytes_;
    std::atomic<bool> released_{false}, written_{false};
    std::thread writer_;
};

class ConfigSlowImportInputTest : public ConfigExchangeInputTest {
protected:
    // The bytes of an export of `entries`; the store holds
    // "Bookmarks" alone afterwards.
    std::string exportOf(const std::vector<TableViewItem::Ptr>& entries) {
        setEntries(entries);
        const auto exported = platform::URL::fileURL((root() / "exported.frelt_ExportData").string());
        EXPECT_TRUE(ExportImportManager::shared()->exportData->exportAll(exported, false));
        std::ifstream in(exported.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty());
        setEntries({link("Bookmarks")});
        drain();
        return bytes;
    }
    // Clicks Import in the data window, chooses `file` and confirms; the
    // failure, should one come, is answered too and lands in `shown`.
    void importByHand(const std::filesystem::path& file, QStringList& shown) {
        openWindow();
        const auto answer = userinput::answerFileDialog(QString::fromStdString(file.string()));
        boxes_ = userinput::pressInMessageBoxes({"OK", "OK"}, &shown);
        clickOn(toolbarButton("Import"));
        EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "Import showed no file dialog";
        EXPECT_TRUE(runUntil([&] { return !shown.isEmpty(); })) << "the import was not confirmed";
    }
    // Lets the file through and waits for the import to end with `names`
    // as the entries, the question its only alert.
    void releaseAndExpectEntries(SlowImportFile& file, const QStringList& shown, const Strings& names) {
        file.release();
        EXPECT_TRUE(runUntil([&] { return ExportImportManager::shared()->isIdle(); }, std::chrono::seconds(10)))
            << "the import never ended";
        file.join();
        drain();
        EXPECT_EQ(shown.size(), 1) << "the file was refused: " << shown.last().toStdString();
        EXPECT_EQ(storedNames(), names);
    }
    Strings storedNames() {
        Strings names;
        for (const auto& entry : store()->allData()->toVector()) names.push_back(entry->name());
        return names;
    }

    // Imports an export by hand and checks that the busy window says so
    // until the import has ended.
    void expectBusyWindowThroughAnImport() {
        SlowImportFile file(root() / "slow.frelt_ExportData", exportOf({link("Alpha"), link("Beta")}));
        QStringList shown;
        importByHand(file.path(), shown);
        EXPECT_TRUE(runUntil(busyOnScreen, std::chrono::seconds(5))) << "nothing says that an import runs";
        const auto busy = AppDelegate::shared()->busyWindow();
        ASSERT_TRUE(busy);
        const auto label = std::dynamic_pointer_cast<platform::TextField>(busy->contentView()->subviews().front());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->stringValue(), "Importing slow.frelt_ExportData…");
        EXPECT_FALSE(file.written());
        releaseAndExpectEntries(file, shown, {"Alpha", "Beta"});
        EXPECT_FALSE(busyOnScreen()) << "the window stays after the import";
    }

public:
    // The small window that says what the program is busy with, on screen.
    static bool busyOnScreen() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == "Frelt is busy") return true;
        return false;
    }

private:
    std::shared_ptr<userinput::ModalAnswer> boxes_;
};

// For each message box that comes up, whether the busy window was on screen
// beside it at that moment.
class BusyBesideBoxes : public QObject {
public:
    BusyBesideBoxes() { qApp->installEventFilter(this); }
    ~BusyBesideBoxes() override { qApp->removeEventFilter(this); }
    std::vector<bool> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            seen.push_back(ConfigSlowImportInputTest::busyOnScreen());
        return false;
    }
};

// An import reads and checks its file on a worker: the program goes on
// taking input meanwhile, and the entries of the file arrive after it. The
// file comes through a pipe that is filled only once the program was seen
// to answer. The import ran on the main thread, which took no input at all
// for the seconds that tens of thousands of entries take to read.
TEST_F(ConfigSlowImportInputTest, AnImportReadsItsFileWhileTheProgramGoesOnAnswering) {
    SlowImportFile file(root() / "slow.frelt_ExportData", exportOf({link("Alpha"), link("Beta")}));
    // A desktop with a tray, where the program's icon sits.
    platform::StatusBar::systemStatusBar()->setAvailable(true);
    const auto tray = AppDelegate::shared()->statusBarItem()->button();
    ASSERT_TRUE(tray);
    QStringList shown;
    importByHand(file.path(), shown);

    // The About window may open during an import; a key typed into it
    // reaches the program while the file is still on its way.
    const auto about = show(FreltWindowEnum::info);
    ASSERT_TRUE(about);
    int keysTaken = 0;
    auto monitor = platform::Application::shared()->addLocalMonitorForEventsMatchingMask(
        platform::eventmask::keyDown, [&](const platform::EventPtr& e) {
            ++keysTaken;
            return e;
        });
    userinput::key(*about, Qt::Key_Down);
    EXPECT_TRUE(runUntil([&] { return keysTaken > 0; })) << "the key was not taken";
    EXPECT_FALSE(file.written()) << "the program took input only once the whole file was read";
    // Every window was closed for the import; the tray icon says why.
    EXPECT_EQ(tray->toolTip(), "Importing slow.frelt_ExportData…");
    EXPECT_FALSE(AppDelegate::shared()->busyWindow()) << "the tray says it already";
    monitor.cancel();
    releaseAndExpectEntries(file, shown, {"Alpha", "Beta"});
    EXPECT_EQ(tray->toolTip(), "");
}

// Where the desktop has no tray (many GNOME sessions) there is no icon to
// carry that word: every window closed, the program seemed to have dropped
// the import, and its window would not come for the hotkey meanwhile. A
// small window says what it does until it is done.
TEST_F(ConfigSlowImportInputTest, WithoutATrayAWindowSaysThatAnImportRuns) {
    platform::StatusBar::systemStatusBar()->setAvailable(false);
    ASSERT_FALSE(AppDelegate::shared()->statusBarItem()->button());
    expectBusyWindowThroughAnImport();
}

// So too where the tray went away while the program ran (its panel
// crashed): the word went to the tooltip of an icon nobody saw.
TEST_F(ConfigSlowImportInputTest, AfterTheTrayWentAwayAWindowSaysThatAnImportRuns) {
    const auto bar = platform::StatusBar::systemStatusBar();
    bar->setAvailable(true);
    ASSERT_TRUE(AppDelegate::shared()->statusBarItem()->button());
    bar->trayWentAway();
    expectBusyWindowThroughAnImport();
}

// A file that turns out to be no export fails the import, and an alert says
// so: the window that said the import ran stood beside it, still saying so,
// until the alert was dismissed.
TEST_F(ConfigSlowImportInputTest, WithoutATrayTheBusyWindowIsGoneWhenTheImportFails) {
    setEntries({link("Bookmarks")});
    SlowImportFile file(root() / "broken.frelt_ExportData", "no export, only words");
    platform::StatusBar::systemStatusBar()->setAvailable(false);
    ASSERT_FALSE(AppDelegate::shared()->statusBarItem()->button());
    QStringList shown;
    importByHand(file.path(), shown);
    ASSERT_TRUE(runUntil(busyOnScreen, std::chrono::seconds(5))) << "nothing says that an import runs";

    BusyBesideBoxes boxes;
    file.release();
    EXPECT_TRUE(runUntil([&] { return shown.size() == 2; }, std::chrono::seconds(10)))
        << "no alert said that the import failed";
    EXPECT_TRUE(runUntil([] { return ExportImportManager::shared()->isIdle(); }, std::chrono::seconds(10)));
    file.join();
    drain();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_FALSE(boxes.seen.front()) << "the busy window stood beside the alert: " << shown.last().toStdString();
    EXPECT_TRUE(shown.last().contains("no exported configuration")) << shown.last().toStdString();
    EXPECT_FALSE(busyOnScreen());
    EXPECT_EQ(storedNames(), Strings{"Bookmarks"});
}

// An export closes every window, and none opens until its file is written:
// seconds at a hundred thousand entries, in which the hotkey and the tray's
// commands did nothing and nothing said why. The tray icon says what runs,
// or a small window where there is no tray, as for an import, until the file
// is written.
TEST_F(ConfigSlowImportInputTest, AnExportSaysThatItRunsUntilItsFileIsWritten) {
    struct Case {
        const char* button;
        const char* file;
        bool tray;
    };
    for (const Case& c : {Case{"Export", "all.frelt_ExportData", true}, Case{"Export", "all.frelt_ExportData", false},
                          Case{"CSV", "list.csv", true}, Case{"CSV", "list.csv", false}}) {
        SCOPED_TRACE(std::string(c.button) + (c.tray ? " with a tray" : " without a tray"));
        platform::StatusBar::systemStatusBar()->setAvailable(c.tray);
        const auto tray = AppDelegate::shared()->statusBarItem()->button();
        if (c.tray) {
            ASSERT_TRUE(tray);
        }
        setEntries({link("Bookmarks")});
        openWindow();
        // The file's bytes wait on their worker until the word was seen.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        const std::filesystem::path target = root() / c.file;
        platform::atomicfile::setFaultInjector(
            [released, target](platform::atomicfile::Stage stage, const std::filesystem::path& path) {
                if (stage == platform::atomicfile::Stage::Write && path == target)
                    released.wait_for(std::chrono::seconds(10));
                return 0;
            });
        const auto answer = userinput::answerFileDialog(QString::fromStdString(target.string()));
        clickOn(toolbarButton(c.button));
        EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog";

        const std::string said = std::string("Exporting ") + c.file + "…";
        if (c.tray) {
            EXPECT_TRUE(runUntil([&] { return tray->toolTip() == said; })) << "the tray says " << tray->toolTip();
        } else {
            EXPECT_TRUE(runUntil(busyOnScreen, std::chrono::seconds(5))) << "nothing says that an export runs";
            const auto busy = AppDelegate::shared()->busyWindow();
            const auto label = busy ? std::dynamic_pointer_cast<platform::TextField>(busy->contentView()->subviews().front())
                                    : nullptr;
            EXPECT_TRUE(label && label->stringValue() == said);
        }
        EXPECT_FALSE(std::filesystem::exists(target));

        release.set_value();
        EXPECT_TRUE(runUntil([] { return ExportImportManager::shared()->isIdle(); }, std::chrono::seconds(10)))
            << "the export never ended";
        drain();
        platform::atomicfile::setFaultInjector(nullptr);
        EXPECT_TRUE(std::filesystem::exists(target)) << "nothing written";
        if (c.tray) {
            EXPECT_EQ(tray->toolTip(), "");
        }
        EXPECT_FALSE(busyOnScreen()) << "the word stays after the export";
        std::filesystem::remove(target);  // the next case's dialog would ask to replace it
        forgetWindow();
        settle();
    }
}

}  // namespace

namespace {

// Files whose names hold a line break: their rows show the whole name and
// path, the break as a space, just as the row of the file named with a
// space shows them. Everything after the break was hidden below the line.
TEST_F(ConfigWindowInputTest, ANameWithALineBreakShowsWholeOnItsRow) {
    const auto folder = root() / "breaks";
    std::filesystem::create_directories(folder);
    const Strings names = {"two\nlines.txt", "two lines.txt"};
    std::vector<TableViewItem::Ptr> entries{link("Bookmarks")};
    for (const auto& name : names) {
        std::ofstream(folder / name) << "x";
        entries.push_back(TableViewItem::initForExternalNonSpotlightObject((folder / name).string()));
    }
    setEntries(entries);
    openWindow();
    ASSERT_GE(rowOf(names[0]), 0);
    ASSERT_GE(rowOf(names[1]), 0);
    // The selection on another row.
    const platform::Rect other = table->rectOfRow(rowOf("Bookmarks"));
    userinput::click(*window, table->convertPointToWindow({other.midX(), other.midY()}));
    settle();

    const QImage picture = repaintedWhole(widgetOf(*window));
    const auto fieldPicture = [&](long row, bool pathLine) {
        const auto cell = std::dynamic_pointer_cast<TableViewCellConfigEntry>(table->viewAtColumn(0, row, false));
        const auto field = cell ? (pathLine ? cell->path : cell->displayname).lock() : nullptr;
        if (!field) return QImage();
        const platform::Rect r = field->convertRectToView(field->bounds(), nullptr);
        return picture.copy(QRect(int(r.minX()), int(r.minY()), int(r.width()), int(r.height())));
    };
    for (const bool pathLine : {false, true}) {
        SCOPED_TRACE(pathLine ? "the path" : "the name");
        const QImage broken = fieldPicture(rowOf(names[0]), pathLine);
        ASSERT_FALSE(broken.isNull());
        EXPECT_EQ(broken, fieldPicture(rowOf(names[1]), pathLine));
    }
}

}  // namespace

// Typing in the search narrows the list under the chosen entry: the entry
// stays chosen in its new row, and the inspector keeps writing to it.
TEST_F(ConfigWindowInputTest, NarrowingTheSearchKeepsTheChosenEntryChosen) {
    const auto cherry = link("Cherry");
    setEntries({link("Apple"), link("Berry"), cherry});
    openWindow();
    clickRow("Cherry");
    ASSERT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Cherry")});
    clickOn(field());
    for (const char* letter : {"r", "r", "y"}) {
        userinput::type(*window, letter);
        settle();
        SCOPED_TRACE(field()->stringValue());
        EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Cherry")});
    }
    userinput::key(*window, Qt::Key_Escape);
    settle();
    ASSERT_EQ(listedNames().size(), 3u);
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet{rowOf("Cherry")});
}

// Several entries chosen with Shift, then the list made again (a header
// click sorting it, a search narrowing it): Shift with an arrow or a click
// goes on from where the user began the range and the row last reached, now
// in their new rows. The reload made the last selected row both, so a
// Shift+Up did nothing or took the range from the wrong end.
TEST_F(ConfigWindowInputTest, ShiftGoesOnFromTheSameEndsOfTheRangeAfterTheListIsMadeAgain) {
    struct Case {
        const char* how;
        std::function<void()> remake;
        std::string begun, reached;  // where Shift+click began and went to
        std::function<void()> extend;
        Strings chosen;  // the entries chosen after the extension
    };
    const std::vector<Case> cases = {
        {"a second header click sorts the names backwards",
         [this] {
             clickHeader("column_Entry");
             clickHeader("column_Entry");
             ASSERT_EQ(listedNames(), (Strings{"Zulu", "Gamma", "Delta", "Beta", "Alpha"}));
         },
         "Alpha", "Beta",
         [this] {
             userinput::key(*window, Qt::Key_Up, Qt::ShiftModifier);
             settle();
         },
         {"Alpha", "Beta", "Delta"}},
        {"a search narrows the list",
         [this] {
             clickOn(field());
             userinput::type(*window, "e");
             settle();
         },
         "Beta", "Delta", [this] { clickRow("Beta", Qt::ShiftModifier); }, {"Beta"}},
        {"a search narrows the list, then Shift+Down",
         [this] {
             clickOn(field());
             userinput::type(*window, "e");
             // Tab goes on past the sidebar's button to the list.
             for (int i = 0; i < 2; ++i) userinput::key(*window, Qt::Key_Tab);
             settle();
             ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
         },
         "Delta", "Beta",
         [this] {
             userinput::key(*window, Qt::Key_Down, Qt::ShiftModifier);
             settle();
         },
         {"Delta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        filter()->setConfigTableViewSearchString("");
        filter()->setConfigTableViewSortingBy(ConfigEnumSortingBy::name);
        filter()->setConfigTableViewSortingOrder(ConfigEnumSortingOrder::ascending);
        setEntries({link("Alpha"), link("Beta"), link("Delta"), link("Gamma"), link("Zulu")});
        openWindow();
        ASSERT_EQ(listedNames(), (Strings{"Alpha", "Beta", "Delta", "Gamma", "Zulu"}));
        clickRow(c.begun);
        clickRow(c.reached, Qt::ShiftModifier);
        ASSERT_NO_FATAL_FAILURE(c.remake());
        c.extend();
        Strings chosen;
        const auto shown = store()->currentDataConfig()->snapshot();
        for (const long row : table->selectedRowIndexes()) chosen.push_back((*shown)[std::size_t(row)]->name());
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(chosen, c.chosen);
        FreltWindow::closeWindow(FreltWindowEnum::config);
        settle();
        forgetWindow();
    }
}
