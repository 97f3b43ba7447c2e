// The main window's keys pressed as a person presses them, as Qt key events
// into the window on the offscreen platform: they pass the window's key
// monitor, the field editor and the responder chain as on a desktop. What
// each key does, by focus, and whether the window's monitor used it up; with
// the mouse wheel and the focus, what the list then shows.

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

#include <fstream>
#include <memory>
#include <optional>

#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "hotkeys/HotKeyManager.h"
#include "keys/KeyCombo.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/MainSearchField.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "mainwindow/MainWindowFocus.h"
#include "mainwindow/TableViewCellMainWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bookmark.h"
#include "platform/carbon/HotKeyService.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SecurityScopedURLManager.h"
#include "sources/access/SandboxFileAccessPersistDictionary.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "store/ProxyTags.h"
#include "support/AccessRestriction.h"
#include "support/Contrast.h"
#include "support/MainWindowSupport.h"
#include "support/SlowDisk.h"
#include "support/TestLocale.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

// Records, for every text drawn, its colour and the colour of the last fill
// painted under the text's middle: what the text stands on.
class TextOnFillContext : public platform::RecordingGraphicsContext {
public:
    struct Text {
        std::string text;
        std::optional<platform::Color> colour;
        std::optional<platform::Color> on;
    };
    std::vector<Text> texts;

    void setFillColor(const platform::Color& color) override {
        fill_ = color;
        RecordingGraphicsContext::setFillColor(color);
    }
    void fillPath(const platform::BezierPath& path) override {
        painted(path.bounds());
        RecordingGraphicsContext::fillPath(path);
    }
    void fillRect(const platform::Rect& rect, platform::CompositingOperation operation) override {
        painted(rect);
        RecordingGraphicsContext::fillRect(rect, operation);
    }
    void drawAttributedString(const platform::AttributedString& text, const platform::Rect& rect) override {
        const platform::Point middle = currentTransform().apply({rect.midX(), rect.midY()});
        std::optional<platform::Color> on;
        for (const auto& [area, colour] : fills_)
            if (area.contains(middle)) on = colour;
        const auto& runs = text.runs();
        texts.push_back({text.string(), runs.empty() ? std::nullopt : runs.front().attributes.foregroundColor, on});
        RecordingGraphicsContext::drawAttributedString(text, rect);
    }

private:
    // Translations only, as views are drawn.
    void painted(const platform::Rect& rect) {
        if (fill_) fills_.emplace_back(platform::Rect(currentTransform().apply(rect.origin), rect.size), *fill_);
    }
    std::optional<platform::Color> fill_;
    std::vector<std::pair<platform::Rect, platform::Color>> fills_;
};

class KeyboardInputTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        workspace = platform::RecordingWorkspace::make();
        platform::Workspace::setShared(workspace);
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        registerInterfaceResources();
        installShellRequests();
        setEntries({mainwindowsupport::link("Safari"), mainwindowsupport::link("Slack"),
                    mainwindowsupport::link("Terminal"), mainwindowsupport::link("Thunderbird")});
        showMainWindow();
    }
    static std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    static void setEntries(const std::vector<TableViewItem::Ptr>& entries) {
        store()->allData()->removeAll();
        for (const auto& entry : entries) store()->addToAllData(entry);
        store()->filterCurrentData()->resetFilter();
        store()->filterCurrentData()->applyFilter();
    }
    // "Entry 0" to "Entry <count - 1>": more than the window shows at once.
    static std::vector<TableViewItem::Ptr> numberedEntries(int count) {
        std::vector<TableViewItem::Ptr> entries;
        for (int i = 0; i < count; ++i) entries.push_back(mainwindowsupport::link("Entry " + std::to_string(i)));
        return entries;
    }
    static Strings shownNames() { return mainwindowsupport::shownNames(); }
    void showMainWindow() {
        window = mainwindowsupport::presentWholeList();
        settle();
    }
    std::shared_ptr<MainViewController> controller() { return FreltManager::shared()->viewControllerMain(); }
    std::shared_ptr<MainTableView> table() { return controller()->mainTableView.lock(); }
    std::string searchText() {
        auto field = controller()->searchField.lock();
        if (auto editor = field->currentEditor()) return editor->string();
        return field->cell()->stringValue();
    }
    bool shown() { return mainWindowIsVisible(FreltManager::shared()->mainWindowState()); }
    static FirstResponderKind focus() { return currentFirstResponderKind(); }

    // A key pressed in the main window: true when the window's key monitor
    // used it up, seen by a monitor of the test's own that runs after it.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        bool passedOn = false;
        auto after = platform::Application::shared()->addLocalMonitorForEventsMatchingMask(
            platform::eventmask::keyDown, [&](const platform::EventPtr& e) {
                passedOn = true;
                return e;
            });
        const auto target = platform::Application::shared()->keyWindow();
        if (!target) {
            ADD_FAILURE() << "no window has the keyboard";
            return false;
        }
        userinput::key(*target, key, modifiers);
        settle();
        return !passedOn;
    }
    void type(const QString& text) {
        userinput::type(*window, text);
        settle();
    }
    // Any letters, one key each, as a keyboard of their script sends them:
    // the key of the letter's capital, with the letter as its text.
    void typeLetters(const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) userinput::type(*window, QString(c));
            else userinput::key(*window, Qt::Key(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        }
        settle();
    }
    // What the entry cell of `row` underlines in the name it shows.
    std::string underlinedInRow(long row) {
        const auto rowView = table()->rowViewAtRow(row, false);
        const auto cell = rowView ? std::dynamic_pointer_cast<TableViewCellMainWindow>(rowView->viewAtColumn(0)) : nullptr;
        if (!cell || !cell->currentDisplaynameAttributedString) return "<no cell>";
        const auto& name = *cell->currentDisplaynameAttributedString;
        std::string result;
        for (const auto& run : name.runs())
            if (run.attributes.underlineStyle == int(platform::UnderlineStyle::Single))
                result += name.string().substr(run.range.location, run.range.length);
        return result;
    }
    // Each text typed into the search finds exactly its name, and the row
    // underlines what matched; Escape then brings back the whole list.
    struct TypedSearch {
        const char* typed;
        const char* found;
        const char* underlined;
    };
    void expectSearchesFind(const std::vector<TypedSearch>& searches) {
        const std::size_t all = shownNames().size();
        for (const auto& c : searches) {
            SCOPED_TRACE(c.typed);
            typeLetters(QString::fromUtf8(c.typed));
            EXPECT_EQ(searchText(), c.typed);
            EXPECT_EQ(shownNames(), Strings{c.found});
            EXPECT_EQ(underlinedInRow(0), c.underlined);
            EXPECT_TRUE(press(Qt::Key_Escape)) << "Escape clears the search";
            ASSERT_EQ(shownNames().size(), all);
        }
    }
    // The table focused by a click on a row.
    void clickRow(long row) {
        const auto t = table();
        const platform::Rect r = t->rectOfRow(row);
        userinput::click(*window, t->convertPointToWindow(platform::Point{r.midX(), r.midY()}));
        settle();
        ASSERT_EQ(focus(), FirstResponderKind::entryTable);
        ASSERT_EQ(t->selectedRow(), row);
    }
    // The sidebar focused by a click on its row.
    void clickSidebar(long row = 1) {
        const auto sidebar = controller()->sectionView.lock();
        const platform::Rect r = sidebar->rectOfRow(row);
        userinput::click(*window, sidebar->convertPointToWindow(platform::Point{r.midX(), r.midY()}));
        settle();
        ASSERT_EQ(focus(), FirstResponderKind::sidebar);
        store()->filterCurrentData()->resetFilter();
        store()->filterCurrentData()->applyFilter();
    }
    // What was handed to the desktop to open so far, without waiting.
    Strings openedSoFar() const {
        using Kind = platform::WorkspaceCall::Kind;
        Strings urls;
        for (const auto& call : workspace->calls())
            if (call.kind == Kind::openURLWithConfiguration || call.kind == Kind::openURLsWithApplication)
                for (const auto& url : call.urls) urls.push_back(url.absoluteString());
        return urls;
    }
    bool anythingOpened() const { return !openedSoFar().empty(); }
    bool returnWhileTheDiskHangs(testsupport::SlowDisk& disk);
    // Makes `file`, which the system's permissions refuse the program, lists
    // it beside a link, and types `typed` in the shown window.
    void showRefusedFile(const std::filesystem::path& file, const QString& typed);
    // Makes `file` ("Granted report.txt"), which only a grant opens (the
    // program may read nothing but the folder "elsewhere" until the guard
    // returned goes), and types "granted" to show it, with a link beside it.
    std::unique_ptr<testsupport::AccessRestriction> showDocumentOnlyAGrantOpens(const std::filesystem::path& file);
    Strings opened() {
        drain();
        Strings urls;
        for (const auto& call : workspace->calls())
            for (const auto& url : call.urls) urls.push_back(url.absoluteString());
        return urls;
    }

    std::shared_ptr<platform::RecordingWorkspace> workspace;
    std::shared_ptr<platform::Window> window;
};

TEST_F(KeyboardInputTest, EscapeClearsTheSearchThenClosesTheWindow) {
    type("sa");
    EXPECT_EQ(shownNames(), Strings{"Safari"});
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_TRUE(shown());
    EXPECT_EQ(searchText(), "");
    EXPECT_EQ(shownNames().size(), 4u);
    EXPECT_EQ(focus(), FirstResponderKind::searchField) << "typing goes on";
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(shown());
}

TEST_F(KeyboardInputTest, ArrowsMoveBetweenTheSearchFieldTheTableAndTheSidebar) {
    struct Step {
        const char* what;
        Qt::Key key;
        FirstResponderKind focusAfter;
        long rowAfter;
    };
    ASSERT_EQ(table()->selectedRow(), 0) << "the first row is selected as the window shows";
    const std::vector<Step> steps{
        {"down from the search field", Qt::Key_Down, FirstResponderKind::entryTable, 1},
        {"down in the table", Qt::Key_Down, FirstResponderKind::entryTable, 2},
        {"up in the table", Qt::Key_Up, FirstResponderKind::entryTable, 1},
        {"up again", Qt::Key_Up, FirstResponderKind::entryTable, 0},
        {"up on the first row", Qt::Key_Up, FirstResponderKind::searchField, 0},
        {"left in the empty search field", Qt::Key_Left, FirstResponderKind::sidebar, 0},
        {"right in the sidebar", Qt::Key_Right, FirstResponderKind::entryTable, 0},
        {"left in the table", Qt::Key_Left, FirstResponderKind::sidebar, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        press(step.key);
        EXPECT_EQ(focus(), step.focusAfter);
        EXPECT_EQ(table()->selectedRow(), step.rowAfter);
    }
}

// A hotkey with three modifiers showed as "Shift+Ctrl…" in a button of one
// width for every title. The button now takes the width its title needs,
// beside the name, also after the Return glyph left the row for another.
TEST_F(KeyboardInputTest, ARowShowsItsWholeHotkeyBesideTheName) {
    namespace mf = platform::modifierflags;
    auto withHotkey = [](const std::string& name, Key key, platform::ModifierFlags modifiers) {
        auto entry = mainwindowsupport::link(name);
        entry->setHotkey(KeyCombo::make(key, modifiers));
        return entry;
    };
    setEntries({withHotkey("Mail", Key::m, mf::command | mf::option | mf::shift | mf::control),
                withHotkey("Maps", Key::space, mf::command | mf::option | mf::shift),
                withHotkey("Music", Key::u, mf::command)});
    showMainWindow();
    type("m");
    ASSERT_EQ(shownNames(), (Strings{"Mail", "Maps", "Music"}));
    auto checkRows = [&](long selected) {
        for (long row = 0; row < table()->numberOfRows(); ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const auto rowView = table()->rowViewAtRow(row, false);
            const auto cell =
                rowView ? std::dynamic_pointer_cast<TableViewCellMainWindow>(rowView->viewAtColumn(0)) : nullptr;
            const auto entry = cell ? cell->item.lock() : nullptr;
            const auto button = cell ? cell->hotkey.lock() : nullptr;
            const auto name = cell ? cell->displayname.lock() : nullptr;
            ASSERT_TRUE(entry && button && name);
            ASSERT_FALSE(button->isHidden());
            EXPECT_EQ(button->title(), row == selected ? TableViewCellMainWindow::returnKeyGlyph
                                                       : entry->hotkey()->displayString());
            EXPECT_GE(button->frame().width(), button->intrinsicContentSize().width)
                << "\"" << button->title() << "\" is cut";
            EXPECT_LE(name->frame().maxX(), button->frame().minX()) << "the name runs under the button";
            EXPECT_LE(button->frame().maxX(), cell->bounds().width());
            EXPECT_GE(name->frame().width(), cell->bounds().width() / 4) << "the name keeps room";
        }
    };
    checkRows(0);
    press(Qt::Key_Down);
    ASSERT_EQ(table()->selectedRow(), 1);
    checkRows(1);
    press(Qt::Key_Down);
    checkRows(2);
}

// With the hotkeys' border on, the hotkey was drawn in the desktop's font,
// larger than the small rows' one it was measured in: it ran into the
// border at both ends and was cut in a narrower window. It is drawn in its
// own font, with room inside the border on either side.
TEST_F(KeyboardInputTest, ABorderedHotkeyFitsInsideItsBorderInSmallRows) {
    namespace mf = platform::modifierflags;
    const auto config = AppDelegate::shared()->config;
    config->useSmallModeInMainView = true;
    config->hotkeyBorder = true;
    auto mail = mainwindowsupport::link("Mail");
    mail->setHotkey(KeyCombo::make(Key::m, mf::command | mf::option | mf::shift | mf::control));
    setEntries({mainwindowsupport::link("Maps"), mail});
    showMainWindow();
    type("ma");
    ASSERT_EQ(shownNames(), (Strings{"Mail", "Maps"}));
    press(Qt::Key_Down);  // the Return glyph goes to "Maps", "Mail" shows its hotkey
    ASSERT_EQ(table()->selectedRow(), 1);
    const auto rowView = table()->rowViewAtRow(0, false);
    const auto cell = rowView ? std::dynamic_pointer_cast<TableViewCellMainWindow>(rowView->viewAtColumn(0)) : nullptr;
    const auto button = cell ? cell->hotkey.lock() : nullptr;
    ASSERT_TRUE(button && !button->isHidden() && button->isBordered());
    ASSERT_EQ(button->title(), mail->hotkey()->displayString());
    const QImage drawn = repaintedWhole(widgetOf(*window));
    const platform::EdgeInsets e = window->decorationInsets();
    const platform::Rect frame = button->convertRectToView(button->bounds(), nullptr);
    const int left = int(std::ceil(frame.minX() + e.left)), right = int(std::floor(frame.maxX() + e.left)) - 1;
    const int top = int(std::ceil(frame.minY() + e.top)), bottom = int(std::floor(frame.maxY() + e.top)) - 1;
    // The bezel's own colour, inside its border at the left, where no text is.
    const QColor bezel = drawn.pixelColor(left + 3, (top + bottom) / 2);
    int firstInk = -1, lastInk = -1;
    for (int x = left + 2; x <= right - 2; ++x)
        for (int y = top + 3; y <= bottom - 3; ++y)
            if (std::abs(drawn.pixelColor(x, y).lightness() - bezel.lightness()) >= 60) {
                if (firstInk < 0) firstInk = x;
                lastInk = x;
                break;
            }
    ASSERT_GE(firstInk, 0) << "no hotkey drawn";
    EXPECT_GE(firstInk - left, 6) << "the hotkey's first letter runs into the border";
    EXPECT_GE(right - lastInk, 6) << "the hotkey's last letter runs into the border";
}

TEST_F(KeyboardInputTest, UpFromAListASearchEmptiedLeadsBackToTheSearch) {
    type("zz");
    ASSERT_TRUE(shownNames().empty());
    press(Qt::Key_Down);
    ASSERT_EQ(focus(), FirstResponderKind::entryTable);
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(focus(), FirstResponderKind::searchField);
    EXPECT_EQ(searchText(), "zz") << "the search stays, to be mended";
}

TEST_F(KeyboardInputTest, CtrlAndADigitOpenOneOfTheFirstEntriesFromEveryFocus) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Qt::Key digit;
        Qt::KeyboardModifiers modifiers;
        Strings opened;
    };
    const std::vector<Case> cases{
        {"from the search field", [] {}, Qt::Key_1, Qt::ControlModifier, {"https://safari.example/"}},
        {"from the table", [&] { clickRow(3); }, Qt::Key_2, Qt::ControlModifier, {"https://slack.example/"}},
        {"from the sidebar", [&] { clickSidebar(); }, Qt::Key_4, Qt::ControlModifier, {"https://thunderbird.example/"}},
        {"one past the list", [] {}, Qt::Key_5, Qt::ControlModifier, {}},
        {"with Shift", [] {}, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, {}},
        {"while hotkeys are paused", [] { HotKeyManager::shared()->setHotkeysPaused(true); }, Qt::Key_1,
         Qt::ControlModifier, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showMainWindow();
        workspace->clearCalls();
        c.arrange();
        press(c.digit, c.modifiers);
        EXPECT_EQ(opened(), c.opened);
        HotKeyManager::shared()->setHotkeysPaused(false);
    }
}

// Ctrl shows the quick-launch numbers while it is held, and only then. A
// search pasted with Ctrl+V that found nothing, then emptied, brought the
// rows back with the numbers 2 to 4 though no key was held: the rows were
// made again from ones last told of Ctrl while it was down, and no row was
// there to hear it let go.
TEST_F(KeyboardInputTest, RowsMadeAfterCtrlWasLetGoShowNoQuickLaunchNumbers) {
    const auto titles = [&] {
        Strings shown;
        for (long row = 0; row < table()->numberOfRows(); ++row) {
            const auto rowView = table()->rowViewAtRow(row, false);
            const auto cell =
                rowView ? std::dynamic_pointer_cast<TableViewCellMainWindow>(rowView->viewAtColumn(0)) : nullptr;
            const auto button = cell ? cell->hotkey.lock() : nullptr;
            shown.push_back(!button ? "<no cell>" : button->isHidden() ? "" : button->title());
        }
        return shown;
    };
    const std::string returnGlyph = titles().at(0);
    ASSERT_FALSE(returnGlyph.empty()) << "the focused selection shows the Return key";
    ASSERT_EQ(titles(), (Strings{returnGlyph, "", "", ""}));

    struct Case {
        const char* what;
        std::function<void()> emptyTheSearch;
    };
    const std::vector<Case> cases{
        {"Backspace", [&] {
             press(Qt::Key_Backspace);
             press(Qt::Key_Backspace);
         }},
        {"Ctrl+A and Backspace", [&] {
             press(Qt::Key_A, Qt::ControlModifier);
             press(Qt::Key_Backspace);
         }},
        {"Escape", [&] { press(Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
        press(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(searchText(), "zz");
        ASSERT_TRUE(shownNames().empty());
        c.emptyTheSearch();
        ASSERT_EQ(shownNames().size(), 4u);
        EXPECT_EQ(titles(), (Strings{returnGlyph, "", "", ""}));
    }
}

// Applications installed while a search shows (a folder of desktop files
// being filled) join the search when they match it, and the search goes on.
// The list went back to every entry while the field still read what was
// typed, and Return opened the first entry of that list, one the search did
// not find.
TEST_F(KeyboardInputTest, EntriesAddedWhileASearchShowsJoinIt) {
    struct Case {
        const char* what;
        std::function<void()> focus;
        FirstResponderKind focused;
    };
    const std::vector<Case> cases{
        {"typing in the search field", [] {}, FirstResponderKind::searchField},
        {"in the list", [&] { press(Qt::Key_Down); }, FirstResponderKind::entryTable},
    };
    // "Teal" sorts before "Terminal", and both after "Safari", the first
    // entry of the whole list.
    Strings found{"Terminal"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showMainWindow();
        type("te");
        ASSERT_EQ(shownNames(), found);
        c.focus();
        ASSERT_EQ(focus(), c.focused);
        const std::string added = std::to_string(found.size());
        found.insert(found.end() - 1, "Teal " + added);
        store()->addToAllData(mainwindowsupport::link("Teal " + added));
        store()->addToAllData(mainwindowsupport::link("Zoom " + added));
        store()->rebuildData(RebuildDataReason::addingFilesystemObjectsToDatabaseFinished);
        settle();
        EXPECT_EQ(searchText(), "te");
        EXPECT_EQ(shownNames(), found);
        // The selection stays on the entry it was on.
        EXPECT_EQ(table()->selectedRow(), long(found.size()) - 1);
        workspace->clearCalls();
        press(Qt::Key_Return);
        EXPECT_EQ(opened(), Strings{"https://terminal.example/"});
    }
}

// The entry chosen with the arrows stays chosen when the list is made again
// for what it already shows (an application installed meanwhile): Return
// opens it. The selection went back to the first row, so Return opened
// another entry. What is typed, or another category, starts at the first
// row as before.
TEST_F(KeyboardInputTest, AnEntryChosenWithTheArrowsStaysChosenWhenEntriesAreAdded) {
    struct Case {
        const char* what;
        QString typed;
        Strings before;
        std::string chosen;
    };
    const std::vector<Case> cases{
        {"the whole list", "", {"Safari", "Slack", "Terminal", "Thunderbird"}, "Terminal"},
        {"a search", "t", {"Terminal", "Thunderbird"}, "Thunderbird"},
    };
    int added = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setEntries({mainwindowsupport::link("Safari"), mainwindowsupport::link("Slack"),
                    mainwindowsupport::link("Terminal"), mainwindowsupport::link("Thunderbird")});
        showMainWindow();
        type(c.typed);
        ASSERT_EQ(shownNames(), c.before);
        const long row = long(std::find(c.before.begin(), c.before.end(), c.chosen) - c.before.begin());
        press(Qt::Key_Down);
        for (long r = table()->selectedRow(); r < row; ++r) press(Qt::Key_Down);
        ASSERT_EQ(table()->selectedRow(), row);

        // Sorts first, so the chosen entry moves down a row.
        const std::string name = "Ant " + std::to_string(++added);
        store()->addToAllData(mainwindowsupport::link(name));
        store()->rebuildData(RebuildDataReason::addingFilesystemObjectsToDatabaseFinished);
        settle();
        ASSERT_EQ(shownNames().size(), c.before.size() + 1);
        ASSERT_EQ(shownNames().front(), name);
        EXPECT_EQ(table()->selectedRow(), row + 1);
        workspace->clearCalls();
        press(Qt::Key_Return);
        EXPECT_EQ(opened(), Strings{"https://" + QString::fromStdString(c.chosen).toLower().toStdString() + ".example/"});
    }

    // A new search starts at its first row.
    showMainWindow();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_GT(table()->selectedRow(), 0);
    type("s");
    EXPECT_EQ(table()->selectedRow(), 0);
}

TEST_F(KeyboardInputTest, CtrlFAndTypingGoToTheSearchField) {
    clickRow(2);
    EXPECT_TRUE(press(Qt::Key_F, Qt::ControlModifier));
    EXPECT_EQ(focus(), FirstResponderKind::searchField);

    type("t");
    clickRow(0);
    type("T");
    EXPECT_EQ(focus(), FirstResponderKind::searchField);
    EXPECT_EQ(searchText(), "T") << "the old text goes, the key arrives";
    EXPECT_EQ(shownNames(), (Strings{"Terminal", "Thunderbird"}));

    clickRow(0);
    EXPECT_FALSE(press(Qt::Key_Space)) << "Space is not a search key";
    EXPECT_EQ(focus(), FirstResponderKind::entryTable);

    clickSidebar();
    type("s");
    EXPECT_EQ(focus(), FirstResponderKind::searchField);
    EXPECT_EQ(searchText(), "s");
}

// A name copied from a spreadsheet's cell comes with a tab and a line
// break: pasted into the search, it finds the entry. The tab stayed in the
// search, a gap in the field that matched nothing.
TEST_F(KeyboardInputTest, ANamePastedWithATabFindsTheEntry) {
    ASSERT_EQ(focus(), FirstResponderKind::searchField);
    QGuiApplication::clipboard()->setText(QStringLiteral("Slack\t\n"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(searchText(), "Slack");
    EXPECT_EQ(shownNames(), (Strings{"Slack"}));
}

// The tray went away while the popover showed: the window that takes its
// place goes on with what was typed there, the selection too. It came up
// empty, the typing lost.
TEST_F(KeyboardInputTest, WhatWasTypedInThePopoverGoesOnInTheWindowWhenTheTrayGoes) {
    const auto bar = platform::StatusBar::systemStatusBar();
    bar->trayBecameAvailable();
    ASSERT_TRUE(AppDelegate::shared()->statusBarItem()->button());
    mainwindowsupport::present(MainWindowState::popover);
    ASSERT_EQ(FreltManager::shared()->mainWindowState(), MainWindowState::popover);
    const auto inPopover = platform::Application::shared()->keyWindow();
    ASSERT_TRUE(inPopover);
    userinput::type(*inPopover, QStringLiteral("Slxck"));
    userinput::key(*inPopover, Qt::Key_Left);
    userinput::key(*inPopover, Qt::Key_Left);
    userinput::key(*inPopover, Qt::Key_Left, Qt::ShiftModifier);
    settle();
    ASSERT_EQ(searchText(), "Slxck");
    ASSERT_TRUE(shownNames().empty());

    // What the program does when the desktop says the tray has gone.
    bar->trayWentAway();
    FreltManager::shared()->trayWentAway();
    settle();
    ASSERT_EQ(FreltManager::shared()->mainWindowState(), MainWindowState::window);
    EXPECT_EQ(focus(), FirstResponderKind::searchField);
    EXPECT_EQ(searchText(), "Slxck");
    EXPECT_TRUE(shownNames().empty()) << "the list shows what the field says";
    // The x is still selected: typed over, the name is whole.
    const auto inWindow = platform::Application::shared()->keyWindow();
    ASSERT_TRUE(inWindow);
    userinput::type(*inWindow, QStringLiteral("a"));
    settle();
    EXPECT_EQ(searchText(), "Slack");
    EXPECT_EQ(shownNames(), Strings{"Slack"});
}

// A letter of any script typed in the list starts a search as a Latin
// one does; only the Latin letters and a few German ones did, and a Greek
// or accented letter left the list showing the old search.
TEST_F(KeyboardInputTest, ALetterOfAnyScriptTypedInTheListStartsASearch) {
    // Links of their own: names in other scripts give no host of their own.
    int made = 0;
    const auto link = [&](const std::string& name) {
        return TableViewItem::initForURL("https://entry-" + std::to_string(made++) + ".example/", name, "");
    };
    setEntries({link("\u0394\u03b5\u03bb\u03c6\u03bf\u03af"), link("\u00c9diteur"), link("\u0416\u0443\u0440\u043d\u0430\u043b"),
                link("\u6771\u4eac"), link("Safari")});
    struct Case {
        const char* typed;
        const char* found;
    };
    const Case cases[] = {
        {"\u03b4", "\u0394\u03b5\u03bb\u03c6\u03bf\u03af"},  // Greek
        {"\u00e9", "\u00c9diteur"},               // a key of its own on a French keyboard
        {"\u0436", "\u0416\u0443\u0440\u043d\u0430\u043b"},  // Cyrillic
        {"\u6771", "\u6771\u4eac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type("sa");
        ASSERT_EQ(shownNames(), Strings{"Safari"});
        clickRow(0);
        typeLetters(QString::fromUtf8(c.typed));
        EXPECT_EQ(focus(), FirstResponderKind::searchField);
        EXPECT_EQ(searchText(), c.typed) << "the old text goes, the key arrives";
        EXPECT_EQ(shownNames(), Strings{c.found});
        press(Qt::Key_Escape);
    }
}

// A letter made of a dead key and the key after it (an accent on a German
// or French keyboard) starts a search with the composed letter: the list
// took no input method, so the accent was lost and a circumflex and an o
// searched for "o".
TEST_F(KeyboardInputTest, ALetterComposedFromADeadKeyInTheListStartsASearch) {
    int made = 0;
    const auto link = [&](const std::string& name) {
        return TableViewItem::initForURL("https://entry-" + std::to_string(made++) + ".example/", name, "");
    };
    setEntries({link("\u00c9diteur"), link("H\u00f4tel"), link("Hotel"), link("Safari")});
    struct Case {
        Qt::Key dead, key;
        const char* typed;
        Strings found;
    };
    const Case cases[] = {
        {Qt::Key_Dead_Acute, Qt::Key_E, "\u00e9", {"\u00c9diteur"}},
        {Qt::Key_Dead_Circumflex, Qt::Key_O, "\u00f4", {"H\u00f4tel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type("sa");
        ASSERT_EQ(shownNames(), Strings{"Safari"});
        clickRow(0);
        ASSERT_EQ(focus(), FirstResponderKind::entryTable);
        userinput::key(*window, c.dead, Qt::NoModifier, QString());
        settle();
        EXPECT_EQ(focus(), FirstResponderKind::entryTable) << "a dead key alone types nothing";
        ASSERT_TRUE(userinput::composed(*window, c.dead, c.key, QString::fromUtf8(c.typed)))
            << "the list takes the input method";
        settle();
        EXPECT_EQ(focus(), FirstResponderKind::searchField);
        EXPECT_EQ(searchText(), c.typed);
        EXPECT_EQ(shownNames(), c.found);
        press(Qt::Key_Escape);
    }
}

// Japanese composed through an input method while the list has the
// keyboard: the composition begins in the list and goes on in the search
// field, where it shows (the field editor's marked text, underlined by the
// line edit) without being typed yet; committed, it is the search, once. It
// showed nowhere until committed. A composition that starts no search (a
// comma, 、) stays in the list, with the input method's cursor on the
// selected row, where its text goes.
TEST_F(KeyboardInputTest, TextComposedInTheListIsComposedInTheSearchField) {
    setEntries({mainwindowsupport::link("にほんごノート"),
                mainwindowsupport::link("Safari"), mainwindowsupport::link("Slack")});
    const auto field = controller()->searchField.lock();
    const auto marked = [&] {
        const auto editor = field->currentEditor();
        return editor ? editor->markedText() : std::string("<not edited>");
    };
    // What the input method hands the window's focus: `preedit` still
    // composed, `commit` done.
    const auto compose = [](const char* preedit, const char* commit = "") {
        QInputMethodEvent event(QString::fromUtf8(preedit), {});
        event.setCommitString(QString::fromUtf8(commit));
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
        settle();
    };

    clickRow(1);
    compose("に");  // に
    EXPECT_EQ(focus(), FirstResponderKind::searchField);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(QGuiApplication::focusObject())) << "the line edit composes on";
    EXPECT_EQ(marked(), "に");
    EXPECT_EQ(searchText(), "") << "composed is not typed yet";
    EXPECT_EQ(shownNames().size(), 3u);
    compose("にほん");  // にほん
    EXPECT_EQ(marked(), "にほん");
    compose("", "にほん");
    EXPECT_EQ(searchText(), "にほん");
    EXPECT_EQ(marked(), "");
    EXPECT_EQ(shownNames(), Strings{"にほんごノート"});
    EXPECT_TRUE(press(Qt::Key_Escape));

    clickRow(2);
    compose("、");  // 、
    EXPECT_EQ(focus(), FirstResponderKind::entryTable) << "a comma starts no search";
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &query);
    const QRectF cursor = query.value(Qt::ImCursorRectangle).toRectF();
    const platform::Rect row = table()->rectOfRow(2);
    const platform::Point top = table()->convertPointToWindow(row.origin);
    EXPECT_EQ(cursor.top(), top.y) << "the input method's candidates stand at the selected row";
    EXPECT_EQ(cursor.height(), row.height());
    compose("", "、");
    EXPECT_EQ(focus(), FirstResponderKind::entryTable);
    EXPECT_EQ(searchText(), "");
}

TEST_F(KeyboardInputTest, ReturnOpensTheSelectedEntryAndHidesTheWindow) {
    type("s");
    ASSERT_EQ(table()->selectedRow(), 0);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(opened(), Strings{"https://safari.example/"});
    EXPECT_FALSE(shown()) << "opening an entry hides the window";

    showMainWindow();
    workspace->clearCalls();
    clickRow(2);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(opened(), Strings{"https://terminal.example/"});
}

// The number pad's Enter is a Return wherever the focus is: it opens the
// entry a search found, or the one chosen in the list; with nothing found
// the search field keeps the keyboard and its text.
TEST_F(KeyboardInputTest, TheNumberPadsEnterOpensAsReturnDoes) {
    type("sl");
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier)) << "from the search field";
    EXPECT_EQ(opened(), Strings{"https://slack.example/"});
    EXPECT_FALSE(shown());

    showMainWindow();
    workspace->clearCalls();
    clickRow(2);
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier)) << "from the list";
    EXPECT_EQ(opened(), Strings{"https://terminal.example/"});
    EXPECT_FALSE(shown());

    showMainWindow();
    workspace->clearCalls();
    type("zz");
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(focus(), FirstResponderKind::searchField);
    EXPECT_EQ(searchText(), "zz");
}

// Return on a tag's entry opens all of its entries (as the settings have it
// here): files that were removed meanwhile are said in one alert, named in a
// short list, not in one alert each.
TEST_F(KeyboardInputTest, ReturnOnATagWhoseFilesAreGoneSaysThemInOneAlert) {
    AppDelegate::shared()->config->selectingTagsInMainWindowLaunchAll = true;
    struct Case {
        int files;
        QString alert;
    };
    const QString gone = QString::fromStdString((root() / "gone").string());
    const std::vector<Case> cases{
        {1, "The entry could not be opened\n" + gone +
                "/file0.txt cannot be reached: it was moved or removed, or it is on a volume that is not mounted."},
        {7, "The entries could not be opened\n7 entries cannot be reached: they were moved or removed, or they are "
            "on a volume that is not mounted.\n\n" +
                gone + "/file0.txt\n" + gone + "/file1.txt\n" + gone + "/file2.txt\n" + gone + "/file3.txt\n" + gone +
                "/file4.txt\nand 2 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        std::filesystem::create_directories(root() / "gone");
        std::vector<TableViewItem::Ptr> entries{TableViewItem::initForTag("Work", "Work"),
                                                mainwindowsupport::link("Kept")};
        entries.back()->setTags({"Work"});
        for (int i = 0; i < c.files; ++i) {
            const auto file = root() / "gone" / ("file" + std::to_string(i) + ".txt");
            std::ofstream(file) << "x";
            entries.push_back(TableViewItem::initForExternalNonSpotlightObject(file.string()));
            entries.back()->setTags({"Work"});
        }
        setEntries(entries);
        showMainWindow();
        workspace->clearCalls();
        type("Work");
        ASSERT_EQ(shownNames().front(), "Work");
        // Removed a moment before the tag is opened: the list still has them.
        std::filesystem::remove_all(root() / "gone");
        QStringList shown;
        const auto answer = userinput::pressInMessageBoxes(QStringList(c.files, "OK"), &shown);
        press(Qt::Key_Return);
        ASSERT_TRUE(runUntil([&] { return !shown.empty(); }));
        runUntil([] { return false; }, std::chrono::milliseconds(300));  // a second alert would come meanwhile
        EXPECT_EQ(shown, QStringList{c.alert});
        EXPECT_EQ(opened(), Strings{"https://kept.example/"}) << "what is there opens all the same";
    }
}

// Return on a tag whose applications fail to start (their programs were
// uninstalled): the failures come back from the desktop one by one, after
// the openings, and are said in one alert with what could not be reached.
TEST_F(KeyboardInputTest, ReturnOnATagWhoseApplicationsFailSaysThemInOneAlert) {
    AppDelegate::shared()->config->selectingTagsInMainWindowLaunchAll = true;
    std::filesystem::create_directories(root() / "apps");
    std::vector<TableViewItem::Ptr> entries{TableViewItem::initForTag("Work", "Work"), mainwindowsupport::link("Kept")};
    entries.back()->setTags({"Work"});
    Strings failures;
    for (int i = 0; i < 5; ++i) {
        const auto file = root() / "apps" / ("app" + std::to_string(i) + ".desktop");
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=App " << i << "\nExec=/gone/app" << i << "\n";
        const std::string why = "\u201cApp " + std::to_string(i) + "\u201d cannot be started: its program is not installed.";
        workspace->openErrors[platform::URL::fileURL(std::filesystem::canonical(file).string()).string()] = why;
        failures.push_back(why);
        entries.push_back(TableViewItem::initForExternalNonSpotlightObject(file.string()));
        entries.back()->setTags({"Work"});
    }
    const auto gone = root() / "gone.txt";
    std::ofstream(gone) << "x";
    entries.push_back(TableViewItem::initForExternalNonSpotlightObject(gone.string()));
    entries.back()->setTags({"Work"});
    setEntries(entries);
    showMainWindow();
    workspace->clearCalls();
    type("Work");
    ASSERT_EQ(shownNames().front(), "Work");
    std::filesystem::remove(gone);
    QStringList shown;
    const auto answer = userinput::pressInMessageBoxes(QStringList(6, "OK"), &shown);
    press(Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !shown.empty(); }));
    runUntil([] { return false; }, std::chrono::milliseconds(300));  // a second alert would come meanwhile
    const QString unreachable = QString::fromStdString(gone.string()) +
                                " cannot be reached: it was moved or removed, or it is on a volume that is not mounted.";
    QString expected = "The entries could not be opened\n6 entries could not be opened.\n\n" + unreachable;
    for (int i = 0; i < 4; ++i) expected += "\n" + QString::fromStdString(failures[i]);
    EXPECT_EQ(shown, QStringList{expected + "\nand 1 more"});
    EXPECT_EQ(opened().size(), 6u) << "the link and the applications were all opened";
}

// A folder opens in the folder browser of the settings, named there as a
// path or as a command is typed in a shell; one that names no program is
// said, and the folder opens in the desktop's file manager.
TEST_F(KeyboardInputTest, ReturnOnAFolderOpensItInTheFolderBrowserFoundAsAShellFindsIt) {
    const auto bin = home() / "bin";
    std::filesystem::create_directories(bin);
    const auto browser = bin / "frelt-browser";
    std::ofstream(browser) << "#!/bin/sh\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    const auto folder = root() / "Projects";
    std::filesystem::create_directories(folder);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", ("/nowhere:" + bin.string() + ":" + savedPath).c_str(), 1);
    setEntries({TableViewItem::initForExternalNonSpotlightObject(folder.string())});
    struct Case {
        std::string setting;
        bool found;
    };
    const std::vector<Case> cases{{browser.string(), true},
                                  {"frelt-browser", true},
                                  {" frelt-browser ", true},
                                  {"~/bin/frelt-browser", true},
                                  {"frelt-no-such-browser", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        AppDelegate::shared()->config->alternateFolderBrowser = c.setting;
        showMainWindow();
        workspace->clearCalls();
        type("Projects");
        ASSERT_EQ(shownNames(), Strings{"Projects"});
        QStringList shown;
        const auto answer = userinput::pressInMessageBoxes(QStringList(c.found ? 0 : 1, "OK"), &shown);
        press(Qt::Key_Return);
        ASSERT_TRUE(runUntil([&] { return !workspace->calls().empty() && (c.found || !shown.empty()); }));
        drain();
        const Strings calls = workspace->callDescriptions();
        const std::string canonical = std::filesystem::canonical(folder).string();
        if (c.found) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls.front().rfind("openURLs [file://" + canonical, 0), 0u) << calls.front();
            EXPECT_NE(calls.front().find("] with file://" + browser.string()), std::string::npos) << calls.front();
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        EXPECT_EQ(calls, Strings{"selectFile  in " + canonical});
        EXPECT_EQ(shown, QStringList{QString::fromStdString(
                             "The folder browser was not found\n\u201cfrelt-no-such-browser\u201d, the folder browser "
                             "set in the settings, is no program that can be started, so " +
                             canonical + " opens in the desktop's file manager.")});
    }
    setenv("PATH", savedPath.c_str(), 1);
}

// Return with nothing to open: the search field keeps the keyboard, and
// what is typed next still searches.
TEST_F(KeyboardInputTest, ReturnWithNoMatchLeavesTheSearchWorking) {
    type("zz");
    ASSERT_TRUE(shownNames().empty());
    press(Qt::Key_Return);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(focus(), FirstResponderKind::searchField);
    EXPECT_EQ(searchText(), "zz");
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    EXPECT_EQ(searchText(), "");
    EXPECT_EQ(shownNames().size(), 4u) << "the cleared search shows every entry again";
    type("sl");
    EXPECT_EQ(shownNames(), Strings{"Slack"});
}

// A letter typed in the table starts a search; with Ctrl it is a command,
// which leaves the search as it is.
TEST_F(KeyboardInputTest, ACtrlChordInTheTableLeavesTheSearchAsItIs) {
    type("t");
    clickRow(1);
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(focus(), FirstResponderKind::entryTable);
    EXPECT_EQ(searchText(), "t");
    EXPECT_EQ(shownNames(), (Strings{"Terminal", "Thunderbird"}));
}

// Letters typed as keyboards of other languages send them find the names
// that hold them in any case, and the row underlines them. The dotted
// capital İ and the dotless ı of Turkish are the same letter as i and I to
// the search: "istanbul" found no "İstanbul", nor "KISA" "Kısa".
TEST_F(KeyboardInputTest, TypedLettersFindNamesInAnyCaseAndTheRowUnderlinesThem) {
    using mainwindowsupport::link;
    setEntries({link("\u0130stanbul Rehberi"), link("K\u0131sa Notlar"), link("IZMIR Harita"), link("Stra\u00dfenkarte"),
                link("Cafe\u0301 Noir"), link("\u039f\u0394\u03a5\u03a3\u03a3\u0395\u03a5\u03a3 Reader"),
                link("Firefox")});
    expectSearchesFind({
        {"istanbul", "\u0130stanbul Rehberi", "\u0130stanbul"},
        {"\u0130ST", "\u0130stanbul Rehberi", "\u0130st"},
        {"KISA", "K\u0131sa Notlar", "K\u0131sa"},
        {"k\u0131sa", "K\u0131sa Notlar", "K\u0131sa"},
        {"\u0131zm\u0131r", "IZMIR Harita", "IZMIR"},
        {"strasse", "Stra\u00dfenkarte", "Stra\u00dfe"},
        {"caf\u00e9", "Cafe\u0301 Noir", "Cafe\u0301"},
        {"\u03bf\u03b4\u03c5\u03c3\u03c3\u03b5\u03c5\u03c2", "\u039f\u0394\u03a5\u03a3\u03a3\u0395\u03a5\u03a3 Reader",
         "\u039f\u0394\u03a5\u03a3\u03a3\u0395\u03a5\u03a3"},
    });
}

// A name is found by what it shows: characters that show nothing (a soft
// hyphen, a zero-width space or joiner, a direction mark, a variation
// selector) do not stand between the letters typed, and the row underlines
// the letters with them. "dampfschiff" found no "Donau-dampf-schiff" whose
// breaks were soft hyphens. A tab, a line break or a no-break space shows
// as a blank, and the space typed for it finds the name.
TEST_F(KeyboardInputTest, CharactersThatShowNothingDoNotHideANameFromTheSearch) {
    using mainwindowsupport::link;
    setEntries({link("Donau\u00addampf\u00adschiff"), link("Zero\u200bWidth\u200cJoiner"),
                link("\u05d3\u05d5\u05d0\u05e8\u200f \u05e2\u05d1\u05e8\u05d9 2024"), link("\u2764\ufe0f Love Letters"),
                link("Firefox"), link("Tab\tSeparated"), link("Two\nLines"), link("Dr.\u00a0Caf\u00e9")});
    expectSearchesFind({
        {"tab sep", "Tab\tSeparated", "Tab\tSep"},
        {"two lines", "Two\nLines", "Two\nLines"},
        {"dr. caf", "Dr.\u00a0Caf\u00e9", "Dr.\u00a0Caf"},
        {"dampfschiff", "Donau\u00addampf\u00adschiff", "dampf\u00adschiff"},
        {"zerowidth", "Zero\u200bWidth\u200cJoiner", "Zero\u200bWidth\u200c"},  // the joiner goes with its letter
        {"widthjoiner", "Zero\u200bWidth\u200cJoiner", "Width\u200cJoiner"},
        {"\u05d3\u05d5\u05d0\u05e8 \u05e2", "\u05d3\u05d5\u05d0\u05e8\u200f \u05e2\u05d1\u05e8\u05d9 2024",
         "\u05d3\u05d5\u05d0\u05e8\u200f \u05e2"},
        {"\u2764 l", "\u2764\ufe0f Love Letters", "\u2764\ufe0f L"},
    });
}

// Emoji come from the input method's picker, committed whole. A flag is two
// regional indicators, and two flags side by side hold a third across their
// halves: the flag of Sudan stands between those of the United States and
// Germany. What the search finds begins where a character the row shows
// begins, so neither that flag nor a skin tone picked alone finds a row
// that does not show it.
TEST_F(KeyboardInputTest, AnEmojiPickedFindsOnlyTheRowsThatShowIt) {
    using mainwindowsupport::link;
    setEntries({link("\U0001F1FA\U0001F1F8\U0001F1E9\U0001F1EA Phrasebook"), link("\U0001F1F8\U0001F1E9 Khartoum Guide"),
                link("\U0001F44D\U0001F3FD Reviews"), link("Firefox")});
    const auto commit = [](const char* text) {
        QInputMethodEvent event;
        event.setCommitString(QString::fromUtf8(text));
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
        settle();
    };
    const struct {
        const char* picked;
        Strings found;
    } cases[] = {
        {"\U0001F1F8\U0001F1E9", {"\U0001F1F8\U0001F1E9 Khartoum Guide"}},
        {"\U0001F1E9\U0001F1EA", {"\U0001F1FA\U0001F1F8\U0001F1E9\U0001F1EA Phrasebook"}},
        {"\U0001F1FA\U0001F1F8\U0001F1E9\U0001F1EA", {"\U0001F1FA\U0001F1F8\U0001F1E9\U0001F1EA Phrasebook"}},
        {"\U0001F3FD", {}},                                // a skin tone alone is no emoji the row shows
        {"\U0001F44D", {"\U0001F44D\U0001F3FD Reviews"}},  // the emoji, in any tone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        ASSERT_EQ(focus(), FirstResponderKind::searchField);
        commit(c.picked);
        EXPECT_EQ(searchText(), c.picked);
        EXPECT_EQ(shownNames(), c.found);
        EXPECT_TRUE(press(Qt::Key_Escape)) << "Escape clears the search";
        ASSERT_EQ(shownNames().size(), 4u);
    }
}

// A tag's row names a right-to-left tag in the tag's own direction, set
// apart from the "Tag [...]" around it, as the line below does: the words of
// "דוח abc" read right to left, so "abc" stands left of the Hebrew word, just
// after the bracket, and each search underlines the word it found where that
// word is drawn. Set in the sentence's direction, the name read left to
// right, its words the other way round from the line below.
TEST_F(KeyboardInputTest, ATagRowShowsARightToLeftTagNameInItsOwnDirectionAndUnderlinesTheWordFound) {
    const std::string tag = "\u05d3\u05d5\u05d7 abc";
    setEntries({TableViewItem::initForTag(tag, ProxyTags::entryName(tag)), mainwindowsupport::link("Firefox")});
    showMainWindow();
    // The name line of the first row as the screen shows it, for a search.
    const auto pictured = [&](const char* typed, const char* underlined) {
        typeLetters(QString::fromUtf8(typed));
        EXPECT_EQ(shownNames().size(), 1u);
        EXPECT_EQ(underlinedInRow(0), underlined);
        const auto rowView = table()->rowViewAtRow(0, false);
        const auto cell = rowView ? std::dynamic_pointer_cast<TableViewCellMainWindow>(rowView->viewAtColumn(0)) : nullptr;
        const auto name = cell ? cell->displayname.lock() : nullptr;
        QImage picture;
        if (name) {
            const platform::Rect r = name->convertRectToView(name->bounds(), nullptr);
            picture = onScreen(widgetOf(*window)).copy(QRectF(r.minX(), r.minY(), r.width(), r.height()).toAlignedRect());
        }
        EXPECT_TRUE(press(Qt::Key_Escape)) << "Escape clears the search";
        return picture;
    };
    const QImage latin = pictured("abc", "abc");
    const QImage hebrew = pictured("\u05d3\u05d5\u05d7", "\u05d3\u05d5\u05d7");
    ASSERT_FALSE(latin.isNull() || hebrew.isNull()) << "no name line in the first row";
    ASSERT_EQ(latin.size(), hebrew.size());
    // Where the two pictures differ, the underline is in the one whose point
    // stands further from the line's background.
    const QColor background = latin.pixelColor(0, 0);
    const auto distance = [&](const QColor& c) {
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
               std::abs(c.blue() - background.blue());
    };
    double latinX = 0, hebrewX = 0;
    int latinPoints = 0, hebrewPoints = 0;
    for (int y = 0; y < latin.height(); ++y)
        for (int x = 0; x < latin.width(); ++x) {
            const QColor a = latin.pixelColor(x, y), b = hebrew.pixelColor(x, y);
            if (distance(a) > distance(b) + 60) latinX += x, ++latinPoints;
            if (distance(b) > distance(a) + 60) hebrewX += x, ++hebrewPoints;
        }
    ASSERT_GT(latinPoints, 5) << "no underline drawn under \"abc\"";
    ASSERT_GT(hebrewPoints, 5) << "no underline drawn under the Hebrew word";
    EXPECT_LT(latinX / latinPoints, hebrewX / hebrewPoints)
        << "\"abc\" stands right of the Hebrew word: the name reads left to right";
}

// The same in a Turkish session, where the C library lower-cases I to the
// dotless ı and upper-cases i to İ, and so leaves both as they are when
// asked for one byte: names of plain letters are still found and underlined
// in any case ("image" underlined nothing in "IMAGE Viewer").
TEST_F(KeyboardInputTest, InATurkishSessionPlainLettersFindAndUnderlineNamesInAnyCase) {
    const TestLocale turkish("tr_TR.UTF-8");
    if (!turkish.active()) GTEST_SKIP() << turkish.whyNot();
    using mainwindowsupport::link;
    setEntries({link("IMAGE Viewer"), link("Firefox"), link("Mail Client")});
    expectSearchesFind({
        {"image", "IMAGE Viewer", "IMAGE"},
        {"FIRE", "Firefox", "Fire"},
        {"aIL", "Mail Client", "ail"},
    });
}

// Scrolled down with the wheel, then a search typed: the list shrinks under
// a view that stood past its new end, and what the search found is in view,
// from its first entry, which is selected and which Return opens. In a
// result longer than the window the view kept its place and showed rows
// further down, the selected one above them out of sight.
TEST_F(KeyboardInputTest, ASearchTypedWhileTheListIsScrolledDownShowsWhatItFound) {
    setEntries(numberedEntries(200));
    const auto list = std::dynamic_pointer_cast<platform::ClipView>(table()->superview());
    ASSERT_TRUE(list);
    for (const char* search : {"Entry 1", "Entry 22", "2"}) {
        SCOPED_TRACE(search);
        userinput::wheel(*window, userinput::centreOf(*list), 100);
        settle();
        ASSERT_GT(list->bounds().minY(), table()->rectOfRow(3).maxY()) << "the wheel scrolls the list";
        type(QString::fromLatin1(search));
        ASSERT_GE(table()->numberOfRows(), 1);
        ASSERT_LT(table()->numberOfRows(), 200);
        EXPECT_LE(list->bounds().maxY(), table()->frame().height()) << "the view stands past the end of the list";
        ASSERT_EQ(table()->selectedRow(), 0);
        EXPECT_TRUE(table()->visibleRect().contains(table()->rectOfRow(0))) << "the selected entry is out of view";
        EXPECT_TRUE(press(Qt::Key_Escape)) << "Escape clears the search";
    }
}

// Selected, then the focus moved away by a click into the sidebar or by
// Left: the row shows the selection without the focus, and its name must
// read on it as it did on the focused selection.
TEST_F(KeyboardInputTest, TheSelectedRowsNameReadsOnTheSelectionWithAndWithoutTheFocus) {
    // The contrast of the selected row's name against what it is drawn on,
    // as the row draws itself.
    auto nameContrast = [&]() -> double {
        const long row = table()->selectedRow();
        const auto rowView = table()->rowViewAtRow(row, false);
        const auto cell = rowView ? std::dynamic_pointer_cast<TableViewCellMainWindow>(rowView->viewAtColumn(0)) : nullptr;
        const auto entry = cell ? cell->item.lock() : nullptr;
        if (!entry) {
            ADD_FAILURE() << "no entry shown in the selected row " << row;
            return 0;
        }
        TextOnFillContext context;
        platform::drawViewHierarchy(*rowView, context);
        for (const auto& text : context.texts)
            if (text.text == entry->name() && text.colour && text.on)
                return contrast::ratio(*text.colour, *text.on, rowView->effectiveAppearance());
        ADD_FAILURE() << "the name \"" << entry->name() << "\" is not drawn on a fill";
        return 0;
    };
    // What the desktop's own focused selection gives its text (a little over
    // 3:1 with the test palette); white on the pale selection gave 1.4:1.
    const double readable = 3;
    struct Case {
        const char* what;
        std::function<void()> moveFocus;
        FirstResponderKind focusAfter;
    };
    const std::vector<Case> cases{
        {"a click into the sidebar", [&] { clickSidebar(); }, FirstResponderKind::sidebar},
        {"Left from the table", [&] { press(Qt::Key_Left); }, FirstResponderKind::sidebar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showMainWindow();
        clickRow(1);
        EXPECT_GE(nameContrast(), readable) << "on the focused selection";
        c.moveFocus();
        ASSERT_EQ(focus(), c.focusAfter);
        ASSERT_GE(table()->selectedRow(), 0);
        EXPECT_GE(nameContrast(), readable) << "on the selection without the focus";
    }
}

// An entry far down the whole list, found by a search and opened with
// Return, is still the selected one when the window shows again with the
// whole list: it is in view, so Return opens what the person sees.
TEST_F(KeyboardInputTest, AfterAShowingTheRowReturnOpensIsInView) {
    setEntries(numberedEntries(50));
    type("Entry 45");
    ASSERT_EQ(shownNames(), Strings{"Entry 45"});
    EXPECT_TRUE(press(Qt::Key_Return));
    ASSERT_FALSE(shown());
    ASSERT_EQ(opened(), Strings{"https://entry-45.example/"});
    workspace->clearCalls();

    // Shown again as the hotkey or the tray shows it.
    mainwindowsupport::present(MainWindowState::window);
    window = FreltManager::shared()->windowControllerMain()->window();
    settle();
    ASSERT_EQ(shownNames().size(), 50u) << "the search is gone";
    const long row = table()->selectedRow();
    ASSERT_GE(row, 0);
    const platform::Rect selected = table()->rectOfRow(row);
    ASSERT_GE(selected.minY(), table()->superview()->bounds().height()) << "the entry lies below the first rows";
    EXPECT_TRUE(table()->visibleRect().contains(selected)) << "the selected row " << row << " is out of view";
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(opened(), Strings{"https://entry-45.example/"});
}

// A document moved away or removed while the list shows it: Return or a
// double click on it says that it cannot be reached, instead of closing
// the window on nothing. A line break in its name shows as a space in the
// sentence, which it cut in two.
TEST_F(KeyboardInputTest, OpeningADocumentThatIsGoneSaysSo) {
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const std::vector<Case> ways{
        {"Return", [&] { press(Qt::Key_Return); }},
        {"a double click", [&] {
             const platform::Rect r = table()->rectOfRow(0);
             userinput::doubleClick(*window, table()->convertPointToWindow(platform::Point{r.midX(), r.midY()}));
             settle();
         }},
    };
    std::vector<std::pair<Case, const char*>> cases;
    for (const auto& way : ways)
        for (const char* name : {"Quarterly report.txt", "Quarterly\nreport.txt"}) cases.emplace_back(way, name);
    for (const auto& [c, name] : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + name);
        const auto file = root() / "docs" / name;
        const auto sayAs = root() / "docs" / "Quarterly report.txt";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "figures";
        setEntries({TableViewItem::initForExternalNonSpotlightObject(file.string()), mainwindowsupport::link("Safari")});
        showMainWindow();
        type("quarterly");
        ASSERT_EQ(shownNames(), Strings{name});
        workspace->clearCalls();
        std::filesystem::rename(file, root() / "docs" / "moved.txt");

        QString said;
        const auto alert = userinput::pressInMessageBox("OK", &said);
        c.open();
        EXPECT_TRUE(runUntil([&] { return alert->done(); }, std::chrono::seconds(3))) << "nothing was said";
        EXPECT_TRUE(said.contains(QString::fromStdString(sayAs.string() + " cannot be reached"))) << said.toStdString();
        using Kind = platform::WorkspaceCall::Kind;
        for (const auto& call : workspace->calls())
            EXPECT_TRUE(call.kind == Kind::iconForFile || call.kind == Kind::URLForApplicationToOpenURL)
                << "handed to the desktop: " << call.description();
        std::filesystem::remove(root() / "docs" / "moved.txt");
    }
}

// A document on a disk that does not answer (a hung network volume, a disk
// waking up): Return hides the window as ever, and the window brought back
// meanwhile answers the keys at once; the document opens once the disk
// answers. The looks at the disk held the window for as long as they took.
TEST_F(KeyboardInputTest, ReturnOnADocumentOfASlowDiskLeavesTheWindowAnswering) {
    const auto file = root() / "slow" / "Report.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "figures";
    setEntries({TableViewItem::initForExternalNonSpotlightObject(file.string()), mainwindowsupport::link("Safari"),
                mainwindowsupport::link("Slack")});
    showMainWindow();
    type("report");
    ASSERT_EQ(shownNames(), Strings{"Report.txt"});
    workspace->clearCalls();
    testsupport::SlowDisk disk(root() / "slow");
    const auto openedNow = [&] { return anythingOpened(); };

    press(Qt::Key_Return);
    EXPECT_FALSE(shown()) << "opening an entry hides the window";
    ASSERT_TRUE(runUntil([&] { return disk.looks() > 0; })) << "the opening never looked at the disk";
    showMainWindow();
    type("sl");
    EXPECT_EQ(shownNames(), Strings{"Slack"});
    EXPECT_FALSE(openedNow()) << "the window answered only once the disk had";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

    disk.release();
    EXPECT_TRUE(runUntil(openedNow)) << "the document never opened";
    drain();
    EXPECT_EQ(openedSoFar(), Strings{platform::URL::fileURL(std::filesystem::canonical(file).string()).absoluteString()});
}

// Applications never looked at (the search found them, then lost them: their
// folder did not answer) on a disk that does not answer. Showing the window
// and typing each took the entry's first test on the window's thread, which
// waited for the disk. They are left out until a worker's test finds them.
TEST_F(KeyboardInputTest, AnEntryNeverLookedAtOnAHungDiskHoldsNeitherTheWindowNorAKey) {
    const auto application = [&](const std::string& name) {
        const auto file = root() / "slow" / (name + ".desktop");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true\n";
        return TableViewItem::initForSpotlightApp(file.string(), name);
    };
    testsupport::SlowDisk disk(root() / "slow", std::chrono::seconds(30));
    setEntries({application("Stalled"), mainwindowsupport::link("Safari"), mainwindowsupport::link("Slack")});
    showMainWindow();
    EXPECT_TRUE(shown());
    EXPECT_EQ(shownNames(), (Strings{"Safari", "Slack"}));
    store()->addToAllData(application("Stuck"));
    type("st");
    EXPECT_EQ(searchText(), "st");
    EXPECT_EQ(shownNames(), Strings{}) << "shown before their disk answered";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
    EXPECT_TRUE(runUntil([&] { return disk.waiting() == 2; })) << "not both looked at";

    disk.release();
    EXPECT_TRUE(runUntil([&] { return shownNames() == Strings{"Stalled", "Stuck"}; }))
        << "shown: " << testing::PrintToString(shownNames());
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// Return on a tag opens its entries in their order also when the first
// waits for a slow disk and the next needs none.
TEST_F(KeyboardInputTest, ATagsEntriesOpenInTheirOrderWhenOneWaitsForTheDisk) {
    AppDelegate::shared()->config->selectingTagsInMainWindowLaunchAll = true;
    const auto file = root() / "slow" / "Report.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "figures";
    std::vector<TableViewItem::Ptr> entries{TableViewItem::initForTag("Work", "Work"),
                                            TableViewItem::initForExternalNonSpotlightObject(file.string()),
                                            mainwindowsupport::link("Kept")};
    entries[1]->setTags({"Work"});
    entries[2]->setTags({"Work"});
    setEntries(entries);
    showMainWindow();
    type("Work");
    ASSERT_EQ(shownNames().front(), "Work");
    workspace->clearCalls();
    testsupport::SlowDisk disk(root() / "slow");
    press(Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return disk.looks() > 0; }));
    runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(anythingOpened()) << "the link went ahead of the document before it";
    disk.release();
    EXPECT_TRUE(runUntil([&] { return openedSoFar().size() == 2; }));
    EXPECT_EQ(openedSoFar(), (Strings{platform::URL::fileURL(std::filesystem::canonical(file).string()).absoluteString(),
                                 "https://kept.example/"}));
}

// Return on the entry shown while `disk` does not answer:
// the window hides, and brought back meanwhile it takes keys at once. True
// once the disk was asked.
void KeyboardInputTest::showRefusedFile(const std::filesystem::path& file, const QString& typed) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "figures";
    platform::fileaccess::setSimulatedPermissionDenial({std::filesystem::canonical(file)});
    setEntries({TableViewItem::initForExternalNonSpotlightObject(file.string()), mainwindowsupport::link("Slack")});
    showMainWindow();
    type(typed);
}

bool KeyboardInputTest::returnWhileTheDiskHangs(testsupport::SlowDisk& disk) {
    press(Qt::Key_Return);
    EXPECT_FALSE(shown()) << "opening an entry hides the window";
    if (!runUntil([&] { return disk.looks() > 0; })) return false;
    showMainWindow();
    type("sla");
    EXPECT_EQ(shownNames(), Strings{"Slack"});
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
    return true;
}

// A folder browser set as a program on a disk that does not answer: the
// program is looked for off the window's thread, and the folder opens in it
// once the disk answers. The window waited for the look through the folders.
std::unique_ptr<testsupport::AccessRestriction> KeyboardInputTest::showDocumentOnlyAGrantOpens(
    const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "figures";
    std::filesystem::create_directories(root() / "elsewhere");
    auto restriction = std::make_unique<testsupport::AccessRestriction>(std::vector{root() / "elsewhere"});
    setEntries({TableViewItem::initForExternalNonSpotlightObject(file.string()), mainwindowsupport::link("Slack")});
    showMainWindow();
    type("granted");
    workspace->clearCalls();
    return restriction;
}

TEST_F(KeyboardInputTest, AFolderBrowserOnASlowDiskLeavesTheWindowAnswering) {
    const auto browser = root() / "slow" / "bin" / "frelt-browser";
    std::filesystem::create_directories(browser.parent_path());
    std::ofstream(browser) << "#!/bin/sh\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    const auto folder = root() / "Slow";
    std::filesystem::create_directories(folder);
    AppDelegate::shared()->config->alternateFolderBrowser = browser.string();
    setEntries({TableViewItem::initForExternalNonSpotlightObject(folder.string()), mainwindowsupport::link("Slack")});
    showMainWindow();
    type("slow");
    ASSERT_EQ(shownNames(), Strings{"Slow"});
    workspace->clearCalls();
    testsupport::SlowDisk disk(root() / "slow");

    ASSERT_TRUE(returnWhileTheDiskHangs(disk)) << "the opening never looked for the browser";
    EXPECT_FALSE(anythingOpened()) << "the window answered only once the disk had";
    disk.release();
    EXPECT_TRUE(runUntil([&] { return anythingOpened(); })) << "the folder never opened";
    drain();
    const Strings calls = workspace->callDescriptions();
    ASSERT_EQ(calls.size(), 1u) << "one opening, in the browser";
    EXPECT_EQ(calls.front().rfind("openURLs [file://" + std::filesystem::canonical(folder).string(), 0), 0u) << calls.front();
    EXPECT_NE(calls.front().find("] with file://" + browser.string()), std::string::npos) << calls.front();
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// A document the system's permissions refuse, on a disk that does not
// answer: once the disk has, the alert says why it cannot be opened, from
// what was found off the window's thread. The permissions were looked at
// again on the window's thread before the alert.
TEST_F(KeyboardInputTest, ADocumentRefusedByItsPermissionsIsSaidWithoutAnotherLookAtTheDisk) {
    showRefusedFile(root() / "slow" / "Slow report.txt", "slow");
    ASSERT_EQ(shownNames(), Strings{"Slow report.txt"});
    workspace->clearCalls();
    testsupport::SlowDisk disk(root() / "slow");

    QString said;
    const auto alert = userinput::pressInMessageBox("OK", &said);
    ASSERT_TRUE(returnWhileTheDiskHangs(disk)) << "the opening never looked at the disk";
    disk.release();
    EXPECT_TRUE(runUntil([&] { return alert->done(); })) << "nothing was said";
    drain();
    EXPECT_TRUE(said.startsWith("\u201cSlow report.txt\u201d cannot be read")) << said.toStdString();
    EXPECT_FALSE(anythingOpened());
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the permissions were looked at again on the window's thread";
    platform::fileaccess::setSimulatedPermissionDenial({});
}

// The alert about a document whose name begins in Hebrew: the English
// sentence still reads left to right, "cannot be read" after the quoted
// name, and the name in its own order, its number at its left as the name
// reads right to left. The name's first letter used to turn the whole
// sentence right to left.
TEST_F(KeyboardInputTest, AnAlertQuotingAHebrewNameKeepsItsSentenceInOrder) {
    const std::string name = "\u05D3\u05D5\u05D7 2024.txt";
    showRefusedFile(root() / "slow" / name, "2024");
    ASSERT_EQ(shownNames(), Strings{name});
    testsupport::SlowDisk disk(root() / "slow");

    QString said;
    const auto alert = userinput::pressInMessageBox("OK", &said);
    ASSERT_TRUE(returnWhileTheDiskHangs(disk));
    disk.release();
    EXPECT_TRUE(runUntil([&] { return alert->done(); })) << "nothing was said";
    drain();
    platform::fileaccess::setSimulatedPermissionDenial({});
    const QString title = said.section(QLatin1Char('\n'), 0, 0);
    const QString hebrew = QString::fromUtf8("\u05D3\u05D5\u05D7");
    ASSERT_TRUE(title.contains(hebrew) && title.contains(QStringLiteral("cannot be read"))) << said.toStdString();
    EXPECT_LT(visualX(title, hebrew), visualX(title, QStringLiteral("cannot")))
        << "the sentence turned around the name: " << said.toStdString();
    EXPECT_LT(visualX(title, QStringLiteral("2024")), visualX(title, hebrew))
        << "the name's number left its place: " << said.toStdString();
}

// A document that only a grant opens, on a disk that does not answer: the
// permission panel asks for it once the disk has answered. Where the panel
// starts (the nearest folder that is there) was looked for on the window's
// thread as the panel was made, where a hung disk held the window.
TEST_F(KeyboardInputTest, ThePermissionPanelForADocumentOfASlowDiskIsMadeWithoutALookAtTheDisk) {
    const auto file = root() / "slow" / "Granted report.txt";
    const auto restriction = showDocumentOnlyAGrantOpens(file);
    ASSERT_EQ(shownNames(), Strings{"Granted report.txt"});
    testsupport::SlowDisk disk(root() / "slow");

    const auto panel = userinput::answerFileDialog("");
    ASSERT_TRUE(returnWhileTheDiskHangs(disk)) << "the opening never looked at the disk";
    disk.release();
    EXPECT_TRUE(runUntil([&] { return panel->done(); })) << "the permission panel never showed";
    drain();
    EXPECT_FALSE(anythingOpened()) << "opened without the grant";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the panel's start was looked for on the window's thread";
}

// A document that only a grant opens, on a disk that stops answering as its
// folder is chosen in the permission panel: the window brought back
// meanwhile answers the keys at once, and the document opens with the grant
// once the disk answers. What the chosen folder gives was looked at on the
// window's thread, where the hung disk held the window.
TEST_F(KeyboardInputTest, AFolderGrantedInThePermissionPanelOnASlowDiskLeavesTheWindowAnswering) {
    const auto folder = root() / "slow";
    const auto file = folder / "Granted report.txt";
    const auto restriction = showDocumentOnlyAGrantOpens(file);
    ASSERT_EQ(shownNames(), Strings{"Granted report.txt"});

    std::optional<testsupport::SlowDisk> disk;
    const auto panel = userinput::answerFileDialog(QString::fromStdString(folder.string()), [&] { disk.emplace(folder); });
    press(Qt::Key_Return);
    EXPECT_FALSE(shown()) << "opening an entry hides the window";
    ASSERT_TRUE(runUntil([&] { return panel->done(); })) << "the permission panel never showed";
    ASSERT_TRUE(eventually([&] { return disk->looks() > 0; })) << "the folder chosen was never looked at";
    showMainWindow();
    type("sl");
    EXPECT_EQ(shownNames(), Strings{"Slack"});
    EXPECT_FALSE(anythingOpened()) << "the window answered only once the disk had";
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";

    disk->release();
    EXPECT_TRUE(runUntil([&] { return anythingOpened(); })) << "the document never opened with the grant";
    drain();
    EXPECT_EQ(openedSoFar(), Strings{platform::URL::fileURL(std::filesystem::canonical(file).string()).absoluteString()});
    EXPECT_TRUE(SandboxFileAccess::shared()->persistanceBookmarkStorage()->bookmarkData(platform::URL::fileURL(file.string())))
        << "the grant was not kept";
    EXPECT_EQ(disk->looksOnMainThread(), 0);
}

// A document that only the grant of its folder opens, on a disk that does
// not answer: the window brought back meanwhile answers the keys at once,
// and the document opens once the disk answers, its grant in use until the
// desktop reports back. The grant was resolved and its access begun on the
// window's thread, where the hung disk held the window.
TEST_F(KeyboardInputTest, ADocumentAGrantOpensOnASlowDiskLeavesTheWindowAnswering) {
    const auto folder = root() / "slow";
    const auto file = folder / "Granted report.txt";
    const auto restriction = showDocumentOnlyAGrantOpens(file);
    ASSERT_TRUE(SandboxFileAccess::shared()->persistPermission(platform::URL::fileURL(folder.string(), true)));
    ASSERT_EQ(shownNames(), Strings{"Granted report.txt"});
    const auto accesses = SecurityScopedURLManager::shared()->usedSecurityScopedURLs();
    const std::size_t accessesBefore = accesses->count();

    testsupport::SlowDisk disk(folder);
    ASSERT_TRUE(returnWhileTheDiskHangs(disk)) << "the opening never looked at the disk";
    EXPECT_FALSE(anythingOpened()) << "the window answered only once the disk had";
    disk.release();
    EXPECT_TRUE(runUntil([&] { return anythingOpened(); })) << "the document never opened with the grant";
    drain();
    EXPECT_EQ(openedSoFar(), Strings{platform::URL::fileURL(std::filesystem::canonical(file).string()).absoluteString()});
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the grant was resolved on the window's thread";
    EXPECT_TRUE(runUntil([&] { return accesses->count() == accessesBefore; }))
        << "the grant's access was not ended once the desktop reported back";
}

TEST_F(KeyboardInputTest, TheSidebarsKeys) {
    clickSidebar();
    EXPECT_TRUE(press(Qt::Key_F, Qt::ControlModifier));
    EXPECT_EQ(focus(), FirstResponderKind::searchField);
    clickSidebar();
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(shown());
}

// Home and End go to the first and last entry, Page Up and Page Down a
// screenful up or down, the entry they reach in view: in a long list these
// keys did nothing.
TEST_F(KeyboardInputTest, HomeEndAndThePageKeysMoveThroughALongList) {
    setEntries(numberedEntries(60));
    settle();
    clickRow(0);
    const auto t = table();
    const long last = t->numberOfRows() - 1;
    const auto inView = [&](long row) { return t->visibleRect().contains(t->rectOfRow(row)); };
    struct Step {
        const char* name;
        Qt::Key key;
        std::function<bool(long before, long after)> moved;
    };
    const std::vector<Step> steps{
        {"End", Qt::Key_End, [&](long, long after) { return after == last; }},
        {"Page Up", Qt::Key_PageUp, [](long before, long after) { return after < before - 2 && after > 0; }},
        {"Home", Qt::Key_Home, [](long, long after) { return after == 0; }},
        {"Page Down", Qt::Key_PageDown, [](long before, long after) { return after > before + 2; }},
        {"Page Down again", Qt::Key_PageDown, [](long before, long after) { return after > before + 2; }},
        {"Home again", Qt::Key_Home, [](long, long after) { return after == 0; }},
        {"Page Up at the top", Qt::Key_PageUp, [](long, long after) { return after == 0; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const long before = t->selectedRow();
        press(step.key);
        const long after = t->selectedRow();
        EXPECT_TRUE(step.moved(before, after)) << "from row " << before << " to row " << after;
        EXPECT_TRUE(inView(after)) << "the entry reached is out of view";
        EXPECT_EQ(focus(), FirstResponderKind::entryTable);
    }
    // From the search field Page Down goes a screenful into the list, as
    // Down goes a row.
    press(Qt::Key_Up);
    ASSERT_EQ(focus(), FirstResponderKind::searchField) << "Up on the first row goes back to the search field";
    press(Qt::Key_PageDown);
    EXPECT_EQ(focus(), FirstResponderKind::entryTable);
    EXPECT_GT(t->selectedRow(), 2);
    EXPECT_TRUE(inView(t->selectedRow())) << "the entry reached is out of view";
    // The sidebar's rows too, past its section headers.
    clickSidebar();
    const auto sidebar = controller()->sectionView.lock();
    press(Qt::Key_End);
    const long end = sidebar->selectedRow();
    EXPECT_GT(end, 1);
    press(Qt::Key_Down);
    EXPECT_EQ(sidebar->selectedRow(), end) << "End stopped short of the last row";
    press(Qt::Key_Home);
    EXPECT_EQ(sidebar->selectedRow(), 1) << "Home stops at the first row that can be selected, under its header";
    EXPECT_EQ(focus(), FirstResponderKind::sidebar);
}

}  // namespace

// A fast typist's keys arrive back to back, none of them waiting for what
// the one before set off: each lands where the keys before it put the
// keyboard, the list is the search for all of them, and Return, Down or
// Ctrl and a digit act on that list, not on one of an earlier prefix.
TEST_F(KeyboardInputTest, KeysTypedBackToBackActOnEverythingTypedBeforeThem) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> keys;
        // What the window then shows, when nothing was opened.
        std::string inField;
        Strings listed;
        Strings opened;
    };
    auto fast = [&](const QString& text) { userinput::type(*window, text); };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const auto target = platform::Application::shared()->keyWindow();
        userinput::key(target ? *target : *window, k, modifiers);
    };
    const std::vector<Case> cases{
        {"letters then Return", [] {}, [&] { fast("thu"); key(Qt::Key_Return); }, "", {},
         {"https://thunderbird.example/"}},
        {"typed, taken back and typed on", [] {},
         [&] {
             fast("sx");
             key(Qt::Key_Backspace);
             key(Qt::Key_Backspace);
             fast("te");
         },
         "te", {"Terminal"}, {}},
        {"from the list, every letter joins the search", [&] { clickRow(2); }, [&] { fast("thu"); }, "thu",
         {"Thunderbird"}, {}},
        {"from the list, letters then Return", [&] { clickRow(0); }, [&] { fast("sla"); key(Qt::Key_Return); }, "",
         {}, {"https://slack.example/"}},
        {"letters then Down and Return", [] {},
         [&] {
             fast("t");
             key(Qt::Key_Down);
             key(Qt::Key_Down);
             key(Qt::Key_Return);
         },
         "", {}, {"https://thunderbird.example/"}},
        {"letters then Ctrl+1", [] {}, [&] { fast("sla"); key(Qt::Key_1, Qt::ControlModifier); }, "", {},
         {"https://slack.example/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showMainWindow();
        workspace->clearCalls();
        c.arrange();
        c.keys();
        settle();
        EXPECT_EQ(opened(), c.opened);
        if (c.opened.empty()) {
            EXPECT_EQ(searchText(), c.inField);
            EXPECT_EQ(shownNames(), c.listed);
            EXPECT_EQ(focus(), FirstResponderKind::searchField);
        }
    }
}

// The keys typed right after the window was asked for, before anything
// queued for its showing has run, are the search, and Return opens its
// find.
TEST_F(KeyboardInputTest, KeysTypedAsTheWindowOpensAreTheSearch) {
    FreltManager::shared()->closeMainWindow();
    settle();
    ASSERT_FALSE(shown());
    workspace->clearCalls();
    FreltManager::shared()->mainWindowShow();
    const auto target = FreltManager::shared()->windowControllerMain()->window();
    ASSERT_TRUE(target);
    userinput::type(*target, "thu");
    userinput::key(*target, Qt::Key_Return);
    settle();
    EXPECT_EQ(opened(), Strings{"https://thunderbird.example/"});
    EXPECT_FALSE(shown());
}

// A picture or PDF the system's permissions refuse us: its row shows with
// the file's icon, and nothing is said until the user opens it. Its
// thumbnail, asked for as the row showed, brought up the alert that opening
// it brings, so a PDF opened once was said to be unreadable twice, and one
// only listed once.
TEST_F(KeyboardInputTest, ADocumentTheSystemRefusesIsSaidUnreadableOnceItIsOpenedAndOnlyThen) {
    for (const std::string name : {"report.pdf", "report.png"}) {
        SCOPED_TRACE(name);
        showRefusedFile(root() / "refused" / name, "report");
        ASSERT_EQ(shownNames(), Strings{name});
        QStringList said;
        const auto alerts = userinput::pressInMessageBoxes({"OK", "OK"}, &said);
        // Time for the thumbnail's look on a worker and its answer.
        EXPECT_FALSE(runUntil([&] { return !said.isEmpty(); }, std::chrono::milliseconds(1500)))
            << "listing it said: " << said.join(QStringLiteral(" / ")).toStdString();
        said.clear();
        press(Qt::Key_Return);
        EXPECT_TRUE(runUntil([&] { return !said.isEmpty(); })) << "opening it said nothing";
        drain();
        settle();
        EXPECT_EQ(said.size(), 1) << said.join(QStringLiteral(" / ")).toStdString();
        if (!said.isEmpty()) EXPECT_TRUE(said.front().contains(QStringLiteral("cannot be read")));
        platform::fileaccess::setSimulatedPermissionDenial({});
    }
}
