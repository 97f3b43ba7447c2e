// The list panes of the settings window and the link dialog worked by hand
// on the Qt backend: rows selected and edited by clicks and keys, the add
// and remove segments clicked, folders chosen in the file dialog, and the
// dialog's fields, menus and buttons.

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QToolTip>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "SettingsInputSupport.h"
#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/TextView.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/Paths.h"
#include "settings/ConfigCells.h"
#include "settings/panes/ConfigViewControllerAddModifyURL.h"
#include "settings/panes/ConfigViewControllerSandboxAccess.h"
#include "settings/panes/ConfigViewControllerSearchScope.h"
#include "settings/panes/ConfigViewControllerURLTemplates.h"
#include "settings/panes/PaneSupport.h"
#include "settings/window/ConfigTabViewController_Settings.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "sources/urls/URLManager.h"
#include "store/DataStorage.h"
#include "support/AccessRestriction.h"
#include "support/Contrast.h"
#include "support/SlowDisk.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

class PanesInputTest : public SettingsInputTest {
protected:
    void SetUp() override {
        SettingsInputTest::SetUp();
        // The panes show their help as they do for a user.
        CustomMarkdownTextView::setResourceFolder(std::filesystem::path(FRELT_SOURCE_DIR) / "resources");
    }
    void TearDown() override {
        CustomMarkdownTextView::setResourceFolder(std::nullopt);
        SettingsInputTest::TearDown();
    }
    // Opens each pane that has a help beside its list, in turn, and hands
    // the help to `check` with the pane's name.
    void forEachHelpBesideAList(
        const std::function<void(const std::string&, const std::shared_ptr<CustomMarkdownTextView>&)>& check) {
        const auto templates =
            openPane<ConfigViewControllerURLTemplates>(ConfigViewControllerURLTemplates::sceneIdentifier);
        ASSERT_TRUE(templates);
        check("URL Templates", templates->markdownTextview);
        const auto scope = openPane<ConfigViewControllerSearchScope>(ConfigViewControllerSearchScope::sceneIdentifier);
        ASSERT_TRUE(scope);
        check("Search Scope", scope->markDownTextView);
        const auto access =
            openPane<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier);
        ASSERT_TRUE(access);
        check("Granted Locations", access->markDownTextView);
    }
    // Opens the settings window and clicks the pane's tab.
    template <class Pane>
    std::shared_ptr<Pane> openPane(const std::string& scene) {
        window = show(FreltWindowEnum::settings);
        if (!window) return nullptr;
        tabs = std::dynamic_pointer_cast<ConfigTabViewController_Settings>(window->contentViewController());
        if (!tabs) return nullptr;
        for (std::size_t i = 0; i < tabs->tabViewItems().size(); ++i) {
            if (tabs->tabViewItems()[i]->identifier() != scene) continue;
            if (tabs->selectedTabViewItemIndex() != long(i)) clickSegment(tabs->tabBar.lock(), long(i));
            EXPECT_EQ(tabs->selectedTabViewItemIndex(), long(i));
            paneTab = long(i);
            return std::dynamic_pointer_cast<Pane>(tabs->tabViewItems()[i]->viewController());
        }
        ADD_FAILURE() << "no tab " << scene;
        return nullptr;
    }
    // Opens the pane while `disk` does not answer: the pane, once its rows
    // have looked at the disk.
    template <class Pane>
    std::shared_ptr<Pane> openPaneOnAHungDisk(const std::string& scene, const testsupport::SlowDisk& disk) {
        auto pane = openPane<Pane>(scene);
        EXPECT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the rows never looked at the disk";
        return pane;
    }
    // Runs until the search scope's default folders have come to the pane,
    // which looks at them on a worker as it shows.
    static void waitForDefaultFolders() {
        const auto came = std::make_shared<bool>(false);
        config().spotlightDefaultSearchScope([came](const Strings&) { *came = true; });
        EXPECT_TRUE(runUntil([&] { return *came; })) << "the default folders never came";
        settle();
    }
    // The search scope's pane once its default folders have come.
    std::shared_ptr<ConfigViewControllerSearchScope> openSearchScope() {
        auto pane = openPane<ConfigViewControllerSearchScope>(ConfigViewControllerSearchScope::sceneIdentifier);
        if (pane) waitForDefaultFolders();
        return pane;
    }
    // The search scope's pane opened, and the path of its first default
    // folder once it shows the folder's state; none when it never does.
    std::shared_ptr<platform::TextField> firstDefaultFoldersPath() {
        const auto pane = openSearchScope();
        const auto table = pane ? pane->tableViewSpotlightSearchScope.lock() : nullptr;
        if (!table || table->numberOfRows() == 0) return nullptr;
        const auto label = std::dynamic_pointer_cast<TableViewCellConfigSearchScope>(table->viewAtColumn(0, 0, true))
                               ->labelSearchScopePath.lock();
        const bool shown =
            runUntil([&] { return label->textColor() && *label->textColor() != panes::controlTextColor(); });
        return shown ? label : nullptr;
    }
    // Whether the window comes to show what a whole repaint of it draws:
    // not when a change was kept without being drawn.
    bool showsWhatItDraws() {
        QWidget* widget = widgetOf(*window);
        return runUntil([&] { return onScreen(widget) == repaintedWhole(widget); });
    }
    // `table` keeps the keyboard without a selected row: its ring shows.
    void expectRingOnListWithoutSelection(const std::shared_ptr<platform::TableView>& table) {
        EXPECT_EQ(table->selectedRow(), -1);
        EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
        const auto scroll = table->superview() ? table->superview()->superview() : nullptr;
        EXPECT_EQ(window->focusRingView(), scroll) << "the focused list without a selection shows no ring";
        EXPECT_TRUE(showsWhatItDraws()) << "the window shows the list as it no longer draws it";
    }
    // Leaves the pane for another tab by a click.
    void leavePane() {
        const long other = tabs->selectedTabViewItemIndex() == 0 ? 1 : 0;
        clickSegment(tabs->tabBar.lock(), other);
        ASSERT_EQ(tabs->selectedTabViewItemIndex(), other);
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ConfigTabViewController_Settings> tabs;
    // The tab of the pane openPane opened last.
    long paneTab = -1;
};

// --- URL templates

class URLTemplatesInputTest : public PanesInputTest {
protected:
    void SetUp() override {
        PanesInputTest::SetUp();
        URLManager::shared()->urlTemplates = {std::make_shared<urlTemplateData>("Maps", "https://maps.example.org"),
                                              std::make_shared<urlTemplateData>("Wiki", "https://wiki.example.org")};
        pane = openPane<ConfigViewControllerURLTemplates>(ConfigViewControllerURLTemplates::sceneIdentifier);
        ASSERT_TRUE(pane);
        table = pane->tableviewURLTemplates.lock();
        ASSERT_TRUE(table);
    }
    static Strings templates() {
        Strings out;
        for (const auto& t : URLManager::shared()->urlTemplates) out.push_back(t->title + " | " + t->value);
        return out;
    }
    std::shared_ptr<TableViewCellConfigURLTemplate> cell(long row) const {
        return std::dynamic_pointer_cast<TableViewCellConfigURLTemplate>(table->viewAtColumn(0, row, true));
    }

    std::shared_ptr<ConfigViewControllerURLTemplates> pane;
    std::shared_ptr<platform::TableView> table;
};

TEST_F(URLTemplatesInputTest, TemplatesAreAddedEditedAndEmptiedInTheirRowsByClicksAndKeys) {
    // A click selects the row, a second click on its title edits it; End
    // goes to the end of the text; Tab commits and edits the URL.
    const auto wiki = cell(1);
    ASSERT_TRUE(wiki);
    clickOn(wiki->textfieldTitle.lock());
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_FALSE(editorOf(wiki->textfieldTitle.lock())) << "the first click only selects";
    clickOn(wiki->textfieldTitle.lock());
    ASSERT_TRUE(editorOf(wiki->textfieldTitle.lock())) << "a click on the title of the selected row edits it";
    userinput::key(*window, Qt::Key_End);
    userinput::type(*window, " EN");
    EXPECT_EQ(URLManager::shared()->urlTemplates[1]->title, "Wiki") << "the edit is committed when it ends";
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(URLManager::shared()->urlTemplates[1]->title, "Wiki EN");
    ASSERT_TRUE(editorOf(wiki->textfieldURL.lock())) << "Tab goes on to the URL";
    userinput::key(*window, Qt::Key_End);
    userinput::type(*window, "/en");
    userinput::key(*window, Qt::Key_Return);
    settle();
    EXPECT_EQ(URLManager::shared()->urlTemplates[1]->value, "https://wiki.example.org/en");

    // "+" adds an empty row; a double click on it edits its title.
    clickSegment(pane->actionButtons.lock(), 0);
    ASSERT_EQ(table->numberOfRows(), 3);
    const auto added = cell(2);
    ASSERT_TRUE(added);
    userinput::doubleClick(*window, userinput::centreOf(*added->textfieldTitle.lock()));
    settle();
    ASSERT_TRUE(editorOf(added->textfieldTitle.lock())) << "a double click on a row edits it";
    userinput::type(*window, "Search");
    userinput::key(*window, Qt::Key_Tab);
    userinput::type(*window, "https://search.example.org/?q={query}");
    userinput::key(*window, Qt::Key_Return);
    settle();

    // The first template's URL emptied by hand: dropped when the pane is left.
    const auto maps = cell(0);
    clickOn(maps->textfieldURL.lock());
    EXPECT_EQ(table->selectedRow(), 0);
    clickOn(maps->textfieldURL.lock());
    ASSERT_TRUE(editorOf(maps->textfieldURL.lock()));
    userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
    userinput::key(*window, Qt::Key_Backspace);
    userinput::key(*window, Qt::Key_Return);
    settle();

    leavePane();
    EXPECT_EQ(templates(), (Strings{"Wiki EN | https://wiki.example.org/en",
                                    "Search | https://search.example.org/?q={query}"}));
}

// Leaving the pane by a click on another tab, or closing the window with
// Ctrl+W, while a row is still being edited keeps what was typed there.
TEST_F(URLTemplatesInputTest, WhatIsTypedInARowIsKeptWhenThePaneIsLeftWithoutReturn) {
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "Ctrl+W" : "another tab");
        pane = openPane<ConfigViewControllerURLTemplates>(ConfigViewControllerURLTemplates::sceneIdentifier);
        ASSERT_TRUE(pane);
        table = pane->tableviewURLTemplates.lock();
        URLManager::shared()->urlTemplates[1]->title = "Wiki";
        table->reloadData();
        settle();
        const auto wiki = cell(1);
        ASSERT_TRUE(wiki);
        clickOn(wiki->textfieldTitle.lock());
        clickOn(wiki->textfieldTitle.lock());
        ASSERT_TRUE(editorOf(wiki->textfieldTitle.lock()));
        userinput::key(*window, Qt::Key_End);
        userinput::type(*window, " EN");
        if (closeWindow) {
            userinput::key(*window, Qt::Key_W, Qt::ControlModifier);
            settle();
            ASSERT_FALSE(window->isVisible()) << "Ctrl+W did not close the window";
        } else {
            leavePane();
        }
        EXPECT_EQ(URLManager::shared()->urlTemplates[1]->title, "Wiki EN");
    }
}

TEST_F(URLTemplatesInputTest, ReturnAndF2EditTheSelectedRowFromTheKeyboard) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const std::vector<Case> cases{{"Return", Qt::Key_Return, Qt::NoModifier},
                                  {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
                                  {"F2", Qt::Key_F2, Qt::NoModifier}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row selected by the arrows in the list, which has the keyboard.
        userinput::click(*window, rowPoint(*table, 0, 2));
        settle();
        userinput::key(*window, Qt::Key_Down);
        settle();
        ASSERT_EQ(table->selectedRow(), 1);
        ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
        const auto wiki = cell(1);
        ASSERT_TRUE(wiki);
        userinput::key(*window, c.key, c.modifiers);
        settle();
        ASSERT_TRUE(editorOf(wiki->textfieldTitle.lock())) << "the key did not edit the row's title";
        userinput::key(*window, Qt::Key_End);
        userinput::type(*window, QString::number(++round));
        userinput::key(*window, Qt::Key_Return);
        settle();
        EXPECT_FALSE(editorOf(wiki->textfieldTitle.lock())) << "Return ends the edit";
        EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table))
            << "Return gives the keyboard back to the list";
    }
    EXPECT_EQ(URLManager::shared()->urlTemplates[1]->title, "Wiki123");
    EXPECT_EQ(URLManager::shared()->urlTemplates[0]->title, "Maps");
}

TEST_F(URLTemplatesInputTest, TheListReachedByTabWithoutASelectedRowShowsARingUntilARowIsSelected) {
    ASSERT_LT(table->selectedRow(), 0) << "the pane opens with no row selected";
    const auto scroll = table->superview() ? table->superview()->superview() : nullptr;
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::ScrollView>(scroll));
    const auto tableResponder = std::static_pointer_cast<platform::Responder>(table);
    for (int presses = 0; presses < 20 && window->firstResponder() != tableResponder; ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(window->firstResponder(), tableResponder) << "Tab never reached the list";
    EXPECT_EQ(window->focusRingView(), scroll) << "the focused list without a selection shows no ring";
    // As drawn: the ring's colour lies just outside the list's frame.
    QWidget* widget = widgetOf(*window);
    const QImage ringed = widget->grab().toImage();
    userinput::key(*window, Qt::Key_Down);
    settle();
    ASSERT_EQ(table->selectedRow(), 0);
    EXPECT_EQ(window->focusRingView(), nullptr) << "the selection shows the focus; the ring goes";
    const QImage selected = widget->grab().toImage();
    const platform::Point corner = scroll->convertPointToWindow(platform::Point{scroll->bounds().width() / 2, 0});
    const QPoint above(int(corner.x), int(corner.y) - 2);
    EXPECT_NE(ringed.pixelColor(above * ringed.devicePixelRatio()), selected.pixelColor(above * selected.devicePixelRatio()))
        << "no ring drawn above the list, or it stayed when the row was selected";
}

TEST_F(URLTemplatesInputTest, EscapeTakesBackWhatWasTypedInARowAndOnlyASecondEscapeClosesTheWindow) {
    const auto maps = cell(0);
    ASSERT_TRUE(maps);
    // The title, then the URL (which is read and coloured again as it is typed).
    for (const auto& field : {maps->textfieldTitle.lock(), maps->textfieldURL.lock()}) {
        ASSERT_TRUE(field);
        const std::string before = field->stringValue();
        userinput::doubleClick(*window, userinput::centreOf(*field));
        settle();
        ASSERT_TRUE(editorOf(field)) << before << ": a double click on a row edits it";
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::type(*window, "JUNK");
        settle();
        ASSERT_EQ(editorOf(field)->string(), "JUNK");
        userinput::key(*window, Qt::Key_Escape);
        settle();
        EXPECT_TRUE(window->isVisible()) << before << ": Escape while editing leaves the window open";
        EXPECT_FALSE(editorOf(field)) << before << ": Escape ends the edit";
        EXPECT_EQ(field->stringValue(), before) << "Escape shows the text from before the edit";
        EXPECT_EQ(window->firstResponder(), table) << before << ": the list keeps the keyboard";
        EXPECT_EQ(templates(), (Strings{"Maps | https://maps.example.org", "Wiki | https://wiki.example.org"}));
    }
    EXPECT_GT(maps->textfieldURL.lock()->attributedStringValue().runs().size(), 1u) << "the URL is in colour again";

    userinput::key(*window, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)))
        << "Escape with nothing being edited closes the window";
    EXPECT_EQ(templates(), (Strings{"Maps | https://maps.example.org", "Wiki | https://wiki.example.org"}));
}

// A template that could not be used is kept as typed, and the line beside
// the list says what is wrong with it, there and then, until it is mended.
TEST_F(URLTemplatesInputTest, ATemplateThatCannotBeUsedIsKeptAsTypedAndTheLineBesideTheListSaysWhy) {
    const auto problem = pane->problemLabel.lock();
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->isHiddenOrHasHiddenAncestor()) << "nothing is wrong with the templates it opens with";
    // Double click, Ctrl+A, type, Return: the row's title or URL replaced.
    auto retype = [&](long row, bool url, const QString& text) {
        const auto at = cell(row);
        ASSERT_TRUE(at);
        const auto field = url ? at->textfieldURL.lock() : at->textfieldTitle.lock();
        userinput::doubleClick(*window, userinput::centreOf(*field));
        settle();
        ASSERT_TRUE(editorOf(field)) << "a double click on a row edits it";
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) userinput::key(*window, Qt::Key_Backspace);
        else userinput::type(*window, text);
        userinput::key(*window, Qt::Key_Return);
        settle();
    };
    const struct {
        bool url;
        const char* typed;
        const char* said;
    } cases[] = {
        {true, "https://wiki.example.org/?q=%%userInptu:Word%%",
         "'Wiki' (row 2): %%userInptu:Word%% is no placeholder. Use %%userInput%%, %%userInput:Question%% (a question of "
         "letters, digits and spaces) or %%selectedFileObjects%%."},
        {true, "https://wiki.example.org/?q=%%userInput:What?%%", "'Wiki' (row 2): %%userInput:What?%% is no placeholder."},
        {true, "wiki.example.org/?q=%%userInput%%",
         "'Wiki' (row 2): The URL cannot be evaluated. Please correct the URL."},
        {true, "https://wiki.example.org/?q={query}",
         "'Wiki' (row 2): The URL cannot be evaluated. Please correct the URL."},
        {true, "  HTTPS://maps.example.org ", "'Wiki' (row 2): 'Maps' (row 1) has the same URL."},
        {false, "maps", "'maps' (row 2): 'Maps' (row 1) has the same title."},
        {false, "", "Row 2: Please enter a title."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        retype(1, false, "Wiki");
        retype(1, true, "https://wiki.example.org");
        ASSERT_TRUE(problem->isHiddenOrHasHiddenAncestor()) << problem->stringValue();
        retype(1, c.url, QString::fromUtf8(c.typed));
        const auto& wiki = *URLManager::shared()->urlTemplates[1];
        EXPECT_EQ(c.url ? wiki.value : wiki.title, c.typed) << "what was typed is kept";
        EXPECT_FALSE(problem->isHiddenOrHasHiddenAncestor()) << "nothing said";
        EXPECT_EQ(problem->stringValue().substr(0, std::strlen(c.said)), c.said);
    }

    // Kept when the pane is left and said again when it is back.
    retype(1, false, "Wiki");
    retype(1, true, "https://wiki.example.org/?q=%%userinput%%");
    leavePane();
    ASSERT_TRUE(openPane<ConfigViewControllerURLTemplates>(ConfigViewControllerURLTemplates::sceneIdentifier));
    EXPECT_EQ(templates(), (Strings{"Maps | https://maps.example.org", "Wiki | https://wiki.example.org/?q=%%userinput%%"}));
    EXPECT_FALSE(problem->isHiddenOrHasHiddenAncestor());
    const std::string said = "'Wiki' (row 2): %%userinput%% is no placeholder.";
    EXPECT_EQ(problem->stringValue().substr(0, said.size()), said);
    // Mended, the line goes.
    retype(1, true, "https://wiki.example.org/?q=%%userInput%%");
    EXPECT_TRUE(problem->isHiddenOrHasHiddenAncestor()) << problem->stringValue();

    // Of two alike, the one added later is named; a template that cannot be
    // used is named before any duplicate.
    clickSegment(pane->actionButtons.lock(), 0);
    retype(2, false, "Maps");
    retype(2, true, "https://maps.example.org/other");
    EXPECT_EQ(problem->stringValue(), "'Maps' (row 3): 'Maps' (row 1) has the same title.");
    retype(0, true, "https://maps.example.org/%%selectedFiles%%");
    retype(1, false, "Wiki");
    const std::string first = "'Maps' (row 1): %%selectedFiles%% is no placeholder.";
    EXPECT_EQ(problem->stringValue().substr(0, first.size()), first);

    // Removed, bad templates take their line with them.
    for (const long row : {2, 0}) {
        userinput::click(*window, rowPoint(*table, row, 2));
        settle();
        clickSegment(pane->actionButtons.lock(), 1);
    }
    EXPECT_EQ(templates(), Strings{"Wiki | https://wiki.example.org/?q=%%userInput%%"});
    EXPECT_TRUE(problem->isHiddenOrHasHiddenAncestor()) << problem->stringValue();
}

TEST_F(URLTemplatesInputTest, MinusRemovesTheRowSelectedByAClickAndNothingWithoutOne) {
    const auto segments = pane->actionButtons.lock();
    ASSERT_LT(table->selectedRow(), 0) << "the pane opens with no row selected";
    clickSegment(segments, 1);
    EXPECT_EQ(table->numberOfRows(), 2) << "without a selected row \u2212 removes nothing";

    userinput::click(*window, rowPoint(*table, 1, 2));
    settle();
    ASSERT_EQ(table->selectedRow(), 1);
    EXPECT_TRUE(segments->isEnabledForSegment(1));
    clickSegment(segments, 1);
    EXPECT_EQ(table->numberOfRows(), 1);
    leavePane();
    EXPECT_EQ(templates(), Strings{"Maps | https://maps.example.org"});
}

// From the keyboard alone: the first letters of a title choose its row and
// Delete removes it, as \u2212 does.
TEST_F(URLTemplatesInputTest, TypingATitleChoosesItsRowAndDeleteRemovesIt) {
    userinput::click(*window, rowPoint(*table, 0, 2));
    settle();
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
    userinput::type(*window, "wi");
    settle();
    EXPECT_EQ(table->selectedRow(), 1);
    userinput::key(*window, Qt::Key_Delete);
    settle();
    EXPECT_EQ(table->numberOfRows(), 1);
    leavePane();
    EXPECT_EQ(templates(), Strings{"Maps | https://maps.example.org"});
}

// + or \u2212 clicked while a row's title is still being typed: what was
// typed is kept, and the list keeps the keyboard, so the arrows, Delete,
// Return and F2 go on working. The edited row's field left the window with
// the reload, and the keyboard went nowhere: no view showed the focus and
// keys did nothing until the next click.
TEST_F(URLTemplatesInputTest, PlusOrMinusClickedWhileARowIsEditedLeavesTheKeyboardWithTheList) {
    struct Case {
        const char* name;
        long segment;
        Strings afterClick;   // the templates once the segment was clicked
        Strings afterDelete;  // and once Delete removed the selected row
    };
    const std::vector<Case> cases{
        {"+", 0,
         {"MapsX | https://maps.example.org", "Wiki | https://wiki.example.org", " | "},
         {"Wiki | https://wiki.example.org", " | "}},
        {"\u2212", 1, {"Wiki | https://wiki.example.org"}, {}},
    };
    const auto segments = pane->actionButtons.lock();
    ASSERT_TRUE(segments);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLManager::shared()->urlTemplates = {std::make_shared<urlTemplateData>("Maps", "https://maps.example.org"),
                                              std::make_shared<urlTemplateData>("Wiki", "https://wiki.example.org")};
        table->reloadData();
        settle();
        userinput::click(*window, rowPoint(*table, 0, 2));
        settle();
        ASSERT_EQ(table->selectedRow(), 0);
        userinput::key(*window, Qt::Key_F2);
        settle();
        const auto maps = cell(0);
        ASSERT_TRUE(maps && editorOf(maps->textfieldTitle.lock())) << "F2 did not edit the row's title";
        userinput::key(*window, Qt::Key_End);
        userinput::type(*window, "X");
        settle();

        clickSegment(segments, c.segment);
        EXPECT_EQ(templates(), c.afterClick);
        EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table))
            << "the list lost the keyboard";
        EXPECT_EQ(table->selectedRow(), 0);
        userinput::key(*window, Qt::Key_Delete);
        settle();
        EXPECT_EQ(templates(), c.afterDelete) << "Delete did not reach the list";
    }
}

TEST_F(URLTemplatesInputTest, PlusAndMinusAreReachedByTabAndPressedByKeys) {
    const auto segments = pane->actionButtons.lock();
    ASSERT_TRUE(segments);
    userinput::click(*window, rowPoint(*table, 1, 2));
    settle();
    ASSERT_EQ(table->selectedRow(), 1);
    bool reached = false;
    for (int presses = 0; presses < 20 && !reached; ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
        reached = window->firstResponder() == std::static_pointer_cast<platform::Responder>(segments);
    }
    ASSERT_TRUE(reached) << "Tab never reached + and \u2212";
    EXPECT_EQ(window->focusRingView(), segments) << "the focused segments show no ring";
    EXPECT_LT(segments->focusRingMaskBounds().width(), segments->bounds().width()) << "the ring is not around +";

    userinput::key(*window, Qt::Key_Right);
    settle();
    EXPECT_EQ(table->numberOfRows(), 2) << "an arrow only moves the focus";
    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_EQ(templates(), Strings{"Maps | https://maps.example.org"}) << "Space on \u2212 removes the selected row";

    userinput::key(*window, Qt::Key_Left);
    userinput::key(*window, Qt::Key_Return);
    settle();
    EXPECT_EQ(table->numberOfRows(), 2) << "Return on + adds a row";
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(segments));
}

// --- search scope and granted locations: folders chosen in the file dialog

TEST_F(PanesInputTest, TheSearchScopeGetsAFolderChosenInTheFileDialogAndLosesTheRowSelectedByAClick) {
    std::filesystem::create_directories(platform::Paths::dataHome() / "applications");
    const auto folder = root() / "docs";
    std::filesystem::create_directories(folder);
    config().customSpotlightSearchScope = {};
    const auto pane = openPane<ConfigViewControllerSearchScope>(ConfigViewControllerSearchScope::sceneIdentifier);
    ASSERT_TRUE(pane);
    waitForDefaultFolders();
    const auto table = pane->tableViewSpotlightSearchScope.lock();
    const long defaults = table->numberOfRows();

    const auto answer = userinput::answerFileDialog(QString::fromStdString(folder.string()));
    clickSegment(pane->actionButtons.lock(), 0);
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no file dialog showed";
    ASSERT_TRUE(runUntil([&] { return config().customSpotlightSearchScope == Strings{folder.string()}; }));
    ASSERT_EQ(table->numberOfRows(), defaults + 1);

    userinput::click(*window, rowPoint(*table, defaults, 40));
    settle();
    ASSERT_EQ(table->selectedRow(), defaults) << "a click on the folder's path selects its row";
    clickSegment(pane->actionButtons.lock(), 1);
    EXPECT_TRUE(config().customSpotlightSearchScope.empty());
    EXPECT_EQ(table->numberOfRows(), defaults);
}

// A closed folder of the search scope on a disk that does not answer (a
// network volume): the settings window takes clicks while the folder is
// looked at, for its row and for the access test of its lock; the permission
// panel asks once the disk has answered, the folder chosen there is looked
// at off the window's thread too, and the row then shows it open. The row's
// state and the access test looked at the disk on the window's thread, where
// the hung disk held the window.
TEST_F(PanesInputTest, TheLockOfAFolderOnASlowDiskLeavesTheSettingsWindowAnswering) {
    config().setDebugLogging(true);
    const auto slow = root() / "slow";
    const auto folder = slow / "apps";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(root() / "elsewhere");
    const testsupport::AccessRestriction restriction({root() / "elsewhere"});
    config().customSpotlightSearchScope = {folder.string()};
    std::shared_ptr<ConfigViewControllerSearchScope> pane;
    const auto lockOfTheFolder = [&] {
        const auto table = pane->tableViewSpotlightSearchScope.lock();
        const auto cell = std::dynamic_pointer_cast<TableViewCellConfigSearchScope>(
            table->viewAtColumn(0, table->numberOfRows() - 1, true));
        return cell ? cell->btnAccessLocked.lock() : nullptr;
    };
    const std::string tested = "Access-Test for " + platform::URL::fileURL(folder.string(), true).absoluteString();
    std::shared_ptr<platform::Button> lock;
    {
        SCOPED_TRACE("the rows' folders looked at");
        testsupport::SlowDisk disk(slow);
        pane = openPaneOnAHungDisk<ConfigViewControllerSearchScope>(ConfigViewControllerSearchScope::sceneIdentifier, disk);
        ASSERT_TRUE(pane);
        lock = lockOfTheFolder();
        ASSERT_TRUE(lock);
        EXPECT_TRUE(lock->isHidden()) << "the pane showed only once the disk had answered";
        leavePane();
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
        disk.release();
        drain();
        EXPECT_FALSE(lock->isHidden()) << "the closed folder shows no lock";
    }
    clickSegment(tabs->tabBar.lock(), paneTab);
    drain();
    lock = lockOfTheFolder();
    ASSERT_TRUE(lock && !lock->isHidden()) << "the closed folder shows no lock";

    {
        SCOPED_TRACE("the folder looked at");
        testsupport::SlowDisk disk(slow);
        const auto refused = userinput::answerFileDialog("");
        clickOn(lock);
        ASSERT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the folder was never looked at";
        leavePane();
        EXPECT_FALSE(refused->done()) << "the window answered only once the disk had";
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
        disk.release();
        EXPECT_TRUE(runUntil([&] { return refused->done(); })) << "the permission panel never showed";
        drain();
        EXPECT_TRUE(logs().contains(tested + " -> Access denied"));
    }

    SCOPED_TRACE("the folder chosen in the permission panel looked at");
    clickSegment(tabs->tabBar.lock(), paneTab);
    drain();
    lock = lockOfTheFolder();
    ASSERT_TRUE(lock && !lock->isHidden());
    std::optional<testsupport::SlowDisk> disk;
    const auto granted = userinput::answerFileDialog(QString::fromStdString(folder.string()), [&] { disk.emplace(slow); });
    clickOn(lock);
    ASSERT_TRUE(runUntil([&] { return granted->done(); })) << "the permission panel never showed";
    ASSERT_TRUE(eventually([&] { return disk->looks() > 0; })) << "the folder chosen was never looked at";
    leavePane();
    EXPECT_FALSE(lock->isHidden()) << "the window answered only once the disk had";
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";
    disk->release();
    EXPECT_TRUE(runUntil([&] { return lock->isHidden(); })) << "the row never showed the folder open";
    EXPECT_TRUE(logs().contains(tested + " -> Access possible"));
    EXPECT_EQ(disk->looksOnMainThread(), 0);
}

// A data folder on a disk that does not answer (a network volume): a click
// on the search scope's tab leaves the settings window answering clicks and
// keys. The own folders show at once, the default folders that answer a
// moment later, and the silent one the next time the tab shows once it has
// answered, with the own folder selected meanwhile still selected. The
// default folders were looked at on the window's thread as the tab showed,
// where the hung disk held the window and the whole program.
TEST_F(PanesInputTest, ADataFolderThatDoesNotAnswerLeavesTheSearchScopeTabAnswering) {
    const auto user = platform::Paths::dataHome() / "applications";
    const auto hung = root() / "network/share";
    const auto own = root() / "own";
    const auto other = root() / "other";
    for (const auto& folder : {user, hung / "applications", own, other}) std::filesystem::create_directories(folder);
    auto layout = platform::Paths::current();
    layout.dataDirs = {hung};
    platform::Paths::setLayout(layout);
    config().customSpotlightSearchScope = {own.string(), other.string()};
    std::shared_ptr<ConfigViewControllerSearchScope> pane;
    std::shared_ptr<platform::TableView> table;
    // The paths the rows show.
    const auto shown = [&] {
        Strings out;
        for (long row = 0; row < table->numberOfRows(); ++row) {
            const auto cell =
                std::dynamic_pointer_cast<TableViewCellConfigSearchScope>(table->viewAtColumn(0, row, true));
            out.push_back(cell ? cell->labelSearchScopePath.lock()->stringValue() : "");
        }
        return out;
    };

    std::optional<testsupport::SlowDisk> disk;
    disk.emplace(root() / "network", std::chrono::seconds(30));
    pane = openPaneOnAHungDisk<ConfigViewControllerSearchScope>(ConfigViewControllerSearchScope::sceneIdentifier, *disk);
    ASSERT_TRUE(pane);
    table = pane->tableViewSpotlightSearchScope.lock();
    EXPECT_TRUE(runUntil([&] { return shown() == Strings{user.string(), own.string(), other.string()}; }))
        << "the folders waited for the disk";
    EXPECT_GT(disk->waiting(), 0) << "the disk answered before the tab showed";
    userinput::click(*window, rowPoint(*table, 2, 40));
    settle();
    EXPECT_EQ(table->selectedRow(), 2) << "a click on a row did not reach the window";
    userinput::key(*window, Qt::Key_Up);
    settle();
    EXPECT_EQ(table->selectedRow(), 1) << "a key did not reach the window";
    leavePane();
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";

    disk->release();
    ASSERT_TRUE(eventually([&] { return disk->waiting() == 0; }));
    disk.reset();
    clickSegment(tabs->tabBar.lock(), paneTab);
    EXPECT_TRUE(runUntil([&] {
        return shown() == Strings{user.string(), (hung / "applications").string(), own.string(), other.string()};
    })) << "the folder never showed once it answered";
    EXPECT_EQ(table->selectedRow(), 2) << "the own folder selected lost its selection as the default folders came";
    clickSegment(pane->actionButtons.lock(), 1);
    EXPECT_EQ(config().customSpotlightSearchScope, Strings{other.string()});
}

TEST_F(PanesInputTest, AGrantedLocationIsAddedInTheFileDialogAndWithdrawnByClicks) {
    const auto folder = root() / "granted";
    std::filesystem::create_directories(folder);
    const auto pane = openPane<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier);
    ASSERT_TRUE(pane);
    const auto table = pane->tableViewSandboxAccess.lock();
    const auto url = platform::URL::fileURL(folder.string(), true);
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();

    const auto answer = userinput::answerFileDialog(QString::fromStdString(folder.string()));
    clickSegment(pane->actionButtons.lock(), 0);
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no file dialog showed";
    ASSERT_TRUE(runUntil([&] { return storage->bookmarkData(url).has_value() && table->numberOfRows() == 1; }));

    userinput::click(*window, rowPoint(*table, 0, 60));
    settle();
    ASSERT_EQ(table->selectedRow(), 0);
    clickSegment(pane->actionButtons.lock(), 1);
    EXPECT_TRUE(runUntil([&] { return !storage->bookmarkData(url).has_value(); }));
    EXPECT_TRUE(runUntil([&] { return table->numberOfRows() == 0; }));
}

// The selected granted location stays selected when the list is made again,
// whatever came or went above it, and the minus withdraws it and nothing
// else. The selection stayed on the row's place: a grant kept elsewhere
// meanwhile (a file dropped on the main window) put another location there,
// and a double click on the minus withdrew the row below the selected one
// as well.
TEST_F(PanesInputTest, TheMinusWithdrawsTheLocationSelectedAndNoOther) {
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    const auto urlOf = [&](const char* name) { return platform::URL::fileURL((root() / name).string(), true); };
    for (const char* name : {"a", "b", "c"}) std::filesystem::create_directories(root() / name);
    const auto grant = [&](const char* name) { storage->setBookmark(platform::bookmark::create(urlOf(name)), urlOf(name)); };
    const auto granted = [&] {
        Strings out;
        for (const char* name : {"a", "b", "c"})
            storage->forEachBookmark([&](const platform::URL& url, const platform::Data&) {
                if (url == urlOf(name)) out.push_back(name);
            });
        return out;
    };
    struct Case {
        const char* name;
        Strings before;
        const char* selected;
        std::function<void()> meanwhile;  // after the selection, before the minus
        int clicks;
        Strings after;
    };
    const std::vector<Case> cases{
        {"a grant kept elsewhere sorts above it", {"b", "c"}, "c", [&] { grant("a"); }, 1, {"a", "b"}},
        {"a grant withdrawn elsewhere above it", {"a", "b", "c"}, "c",
         [&] { storage->clearBookmark(urlOf("a")); }, 1, {"b"}},
        {"a double click on the minus", {"a", "b", "c"}, "b", nullptr, 2, {"a", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"a", "b", "c"}) storage->clearBookmark(urlOf(name));
        for (const auto& name : c.before) grant(name.c_str());
        const auto pane = openPane<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier);
        ASSERT_TRUE(pane);
        const auto table = pane->tableViewSandboxAccess.lock();
        ASSERT_TRUE(runUntil([&] { return table->numberOfRows() == long(c.before.size()); }));
        const long row = long(std::find(c.before.begin(), c.before.end(), c.selected) - c.before.begin());
        userinput::click(*window, rowPoint(*table, row, 60));
        settle();
        ASSERT_EQ(table->selectedRow(), row);
        if (c.meanwhile) {
            c.meanwhile();
            drain();
            settle();
        }
        for (int i = 0; i < c.clicks; ++i) {
            clickSegment(pane->actionButtons.lock(), 1);
            drain();
            settle();
        }
        EXPECT_EQ(granted(), c.after);
        EXPECT_EQ(table->numberOfRows(), long(c.after.size()));
    }
}

// The minus under a list looks pressable only while a row is selected for
// it to remove: drawn alike either way, it seemed to work and did nothing.
TEST_F(PanesInputTest, MinusLooksDisabledUntilARowIsSelected) {
    const auto folder = root() / "granted";
    std::filesystem::create_directories(folder);
    const auto pane = openPane<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier);
    ASSERT_TRUE(pane);
    const auto table = pane->tableViewSandboxAccess.lock();
    const auto buttons = pane->actionButtons.lock();
    const auto answer = userinput::answerFileDialog(QString::fromStdString(folder.string()));
    clickSegment(buttons, 0);
    ASSERT_TRUE(runUntil([&] { return answer->done() && table->numberOfRows() == 1; }));
    ASSERT_EQ(table->selectedRow(), -1);
    ASSERT_FALSE(buttons->isEnabledForSegment(1));

    // Each segment's picture as the window shows it.
    QWidget* widget = widgetOf(*window);
    const auto segments = [&] {
        settle();
        const QImage shown = onScreen(widget);
        const platform::Rect r = buttons->convertRectToView(buttons->bounds(), nullptr);
        const double scale = shown.devicePixelRatio();
        const auto part = [&](double from, double to) {
            return shown.copy(QRectF(from * scale, r.minY() * scale, (to - from) * scale, r.height() * scale).toRect());
        };
        return std::pair{part(r.minX(), r.midX()), part(r.midX(), r.maxX())};
    };
    const auto [plusBefore, minusBefore] = segments();
    userinput::click(*window, rowPoint(*table, 0, 60));
    settle();
    ASSERT_EQ(table->selectedRow(), 0);
    ASSERT_TRUE(buttons->isEnabledForSegment(1));
    const auto [plusAfter, minusAfter] = segments();
    EXPECT_EQ(plusBefore, plusAfter) << "the plus changed with the selection";
    EXPECT_NE(minusBefore, minusAfter) << "the minus looks the same with and without a row to remove";
}

// One folder chosen in the search scope's dialog of folders, then granted
// in the granted locations' dialog (by its button for the folder shown), is
// one granted location. The dialog of folders handed the folder back
// without the slash the other's button gives it, and the two were kept as
// two grants, listed twice.
TEST_F(PanesInputTest, AFolderAddedToTheSearchScopeAndGrantedAgainIsOneGrantedLocation) {
    const auto folder = root() / "tools folder";
    std::filesystem::create_directories(folder);
    config().customSpotlightSearchScope = {};
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    const auto grants = [&] {
        Strings out;
        storage->forEachBookmark([&](const platform::URL& url, const platform::Data&) { out.push_back(url.absoluteString()); });
        return out;
    };
    const auto scope = openPane<ConfigViewControllerSearchScope>(ConfigViewControllerSearchScope::sceneIdentifier);
    ASSERT_TRUE(scope);
    auto answer = userinput::answerFileDialog(QString::fromStdString(folder.string()));
    clickSegment(scope->actionButtons.lock(), 0);
    ASSERT_TRUE(runUntil([&] { return answer->done(); })) << "no file dialog showed";
    ASSERT_TRUE(runUntil([&] { return config().customSpotlightSearchScope == Strings{folder.string()}; }));
    ASSERT_TRUE(runUntil([&] { return grants().size() == 1; })) << "the folder added was not granted";

    const auto pane = openPane<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier);
    ASSERT_TRUE(pane);
    const auto table = pane->tableViewSandboxAccess.lock();
    ASSERT_EQ(table->numberOfRows(), 1);
    const std::string granted = grants().front();
    answer = userinput::answerFileDialog(QString::fromStdString(folder.string()));
    clickSegment(pane->actionButtons.lock(), 0);
    ASSERT_TRUE(runUntil([&] { return answer->done(); })) << "no file dialog showed";
    drain();
    settle();
    EXPECT_EQ(grants(), Strings{granted}) << "the folder was granted twice";
    EXPECT_EQ(table->numberOfRows(), 1);
    EXPECT_EQ(platform::URL::fileURL(folder.string(), true).absoluteString(), granted);
}

// Granted locations on a disk that does not answer (a network volume): a
// click on the pane's tab, and a folder chosen in the file dialog to grant
// it, leave the settings window answering clicks; the row shows its location
// gone, and the new grant is kept, once the disk has answered.
// Each looked at the disk on the window's thread, where the hung disk held
// the window.
TEST_F(PanesInputTest, GrantedLocationsOnASlowDiskLeaveTheSettingsWindowAnswering) {
    const auto slow = root() / "slow";
    const auto gone = slow / "gone";
    const auto added = slow / "added";
    for (const auto& folder : {gone, added}) std::filesystem::create_directories(folder);
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    const auto goneURL = platform::URL::fileURL(gone.string(), true);
    storage->setBookmark(platform::bookmark::create(goneURL), goneURL);
    std::filesystem::remove(gone);
    std::shared_ptr<ConfigViewControllerSandboxAccess> pane;
    {
        SCOPED_TRACE("the rows' locations looked at");
        testsupport::SlowDisk disk(slow);
        pane = openPaneOnAHungDisk<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier,
                                                                      disk);
        ASSERT_TRUE(pane);
        const auto table = pane->tableViewSandboxAccess.lock();
        ASSERT_EQ(table->numberOfRows(), 1);
        const auto cell = std::dynamic_pointer_cast<TableViewCellConfigSandboxAccess>(table->viewAtColumn(0, 0, true));
        ASSERT_TRUE(cell);
        const auto image = cell->imageViewSandboxPath.lock();
        EXPECT_FALSE(image->image()) << "the pane showed only once the disk had answered";
        leavePane();
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
        disk.release();
        EXPECT_TRUE(runUntil([&] { return image->image() == platform::Image::imageNamed(panes::statusUnknownImage); }))
            << "the row never showed the location gone";
        EXPECT_EQ(cell->labelSandboxPath.lock()->textColor(), panes::redColor());
    }

    SCOPED_TRACE("a location granted in the file dialog");
    clickSegment(tabs->tabBar.lock(), paneTab);
    drain();
    std::optional<testsupport::SlowDisk> disk;
    const auto answer = userinput::answerFileDialog(QString::fromStdString(added.string()), [&] { disk.emplace(slow); });
    clickSegment(pane->actionButtons.lock(), 0);
    ASSERT_TRUE(runUntil([&] { return answer->done(); })) << "no file dialog showed";
    ASSERT_TRUE(eventually([&] { return disk->looks() > 0; })) << "the location chosen was never looked at";
    leavePane();
    const auto addedURL = platform::URL::fileURL(added.string(), true);
    EXPECT_FALSE(storage->bookmarkData(addedURL)) << "the window answered only once the disk had";
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";
    disk->release();
    EXPECT_TRUE(runUntil([&] { return storage->bookmarkData(addedURL).has_value(); })) << "the grant was never kept";
    EXPECT_EQ(disk->looksOnMainThread(), 0);
}

// A folder of the search scope, and a granted location, on a disk that does
// not answer: a click on the pane's tab leaves the settings window answering,
// and the row shows the folder's own icon once the disk has answered. The
// icon was looked up on the window's thread as the answer came, where the
// hung disk held the window.
TEST_F(PanesInputTest, FolderIconsOnASlowDiskLeaveTheSettingsWindowAnswering) {
    const auto slow = root() / "slow";
    const auto folder = slow / "projects";
    std::filesystem::create_directories(folder);
    const auto icon = std::make_shared<platform::Image>(platform::Size{32, 32});
    for (const auto& path : {folder.string(), folder.string() + "/"}) workspace->icons[path] = icon;
    config().customSpotlightSearchScope = {folder.string()};
    const auto url = platform::URL::fileURL(folder.string(), true);
    SandboxFileAccess::shared()->persistanceBookmarkStorage()->setBookmark(platform::bookmark::create(url), url);

    struct Case {
        const char* pane;
        std::function<std::shared_ptr<platform::ImageView>(const testsupport::SlowDisk&)> open;
    };
    const std::vector<Case> cases = {
        {"search scope",
         [&](const testsupport::SlowDisk& disk) -> std::shared_ptr<platform::ImageView> {
             const auto pane = openPaneOnAHungDisk<ConfigViewControllerSearchScope>(
                 ConfigViewControllerSearchScope::sceneIdentifier, disk);
             if (!pane) return nullptr;
             const auto table = pane->tableViewSpotlightSearchScope.lock();
             const auto cell = std::dynamic_pointer_cast<TableViewCellConfigSearchScope>(
                 table->viewAtColumn(0, table->numberOfRows() - 1, true));
             return cell ? cell->imageViewSearchscopePath.lock() : nullptr;
         }},
        {"granted locations",
         [&](const testsupport::SlowDisk& disk) -> std::shared_ptr<platform::ImageView> {
             const auto pane = openPaneOnAHungDisk<ConfigViewControllerSandboxAccess>(
                 ConfigViewControllerSandboxAccess::sceneIdentifier, disk);
             if (!pane) return nullptr;
             const auto cell = std::dynamic_pointer_cast<TableViewCellConfigSandboxAccess>(
                 pane->tableViewSandboxAccess.lock()->viewAtColumn(0, 0, true));
             return cell ? cell->imageViewSandboxPath.lock() : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        testsupport::SlowDisk disk(slow);
        const auto image = c.open(disk);
        ASSERT_TRUE(image) << "the row shows no icon";
        EXPECT_NE(image->image(), icon) << "the pane showed only once the disk had answered";
        leavePane();
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
        disk.release();
        EXPECT_TRUE(runUntil([&] { return image->image() == icon; })) << "the row never showed the folder's icon";
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the icon was looked up on the window's thread";
    }
}

// Delete in a list with a \u2212 beneath does what \u2212 does with the
// selected row.
// The rows of both folder lists learn their colour once their folder has
// been looked at, after they were first drawn: what the window shows is
// what it draws, a default folder greyed out, a folder or grant that is
// gone in red. The new colour was kept but never drawn: the rows went on
// showing the colour of their first picture, or of the row that had used
// the cell before.
TEST_F(PanesInputTest, FolderRowsShowTheColourTheirStateGivesThemOnceLookedAt) {
    std::filesystem::create_directories(platform::Paths::dataHome() / "applications");
    const auto own = root() / "own";
    const auto gone = root() / "gone";
    std::filesystem::create_directories(own);
    config().customSpotlightSearchScope = {gone.string(), own.string()};
    const auto grantedGone = platform::URL::fileURL(gone.string(), true);
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    std::filesystem::create_directories(gone);
    storage->setBookmark(platform::bookmark::create(grantedGone), grantedGone);
    std::filesystem::remove(gone);

    const auto expectDrawnAsShown = [&](const std::shared_ptr<platform::TableView>& table,
                                        const std::vector<platform::Color>& colours,
                                        const std::function<std::shared_ptr<platform::TextField>(long)>& label) {
        ASSERT_EQ(table->numberOfRows(), long(colours.size()));
        ASSERT_TRUE(runUntil([&] {
            for (long row = 0; row < long(colours.size()); ++row)
                if (label(row)->textColor() != colours[std::size_t(row)]) return false;
            return true;
        })) << "the rows never took the colours of their state";
        EXPECT_TRUE(showsWhatItDraws()) << "the window shows rows in colours it no longer draws";
    };

    {
        SCOPED_TRACE("search scope");
        const auto pane = openSearchScope();
        ASSERT_TRUE(pane);
        const auto table = pane->tableViewSpotlightSearchScope.lock();
        std::vector<platform::Color> colours(std::size_t(table->numberOfRows()) - 2, panes::darkGrayColor());
        colours.push_back(panes::redColor());
        colours.push_back(panes::controlTextColor());
        expectDrawnAsShown(table, colours, [&](long row) {
            return std::dynamic_pointer_cast<TableViewCellConfigSearchScope>(table->viewAtColumn(0, row, true))
                ->labelSearchScopePath.lock();
        });
    }
    SCOPED_TRACE("granted locations");
    const auto pane = openPane<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier);
    ASSERT_TRUE(pane);
    const auto table = pane->tableViewSandboxAccess.lock();
    expectDrawnAsShown(table, {panes::redColor()}, [&](long row) {
        return std::dynamic_pointer_cast<TableViewCellConfigSandboxAccess>(table->viewAtColumn(0, row, true))
            ->labelSandboxPath.lock();
    });
}

// A folder whose path is too long for its row of either folder list shows
// it in full while the pointer rests on it: the row cut it short and the
// window does not grow, so its end, the folder itself, could be read
// nowhere, and two such folders looked alike. A path that fits has no tip.
// Both lists give a path the row's width.
TEST_F(PanesInputTest, ThePointerRestingOnAPathCutShortShowsItInFull) {
    std::filesystem::create_directories(platform::Paths::dataHome() / "applications");
    const std::string fits = "/tmp";
    const auto cut = root() / "a folder whose name is far too long for its row in the list" / "applications";
    std::filesystem::create_directories(cut);
    config().customSpotlightSearchScope = {fits, cut.string()};
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    for (const auto& path : {fits, cut.string()}) {
        const auto url = platform::URL::fileURL(path, true);
        storage->setBookmark(platform::bookmark::create(url), url);
    }
    const auto restOn = [&](const std::shared_ptr<platform::TextField>& label) {
        userinput::moveTo(*window, {2, 2});
        runUntil([] { return !QToolTip::isVisible(); }, std::chrono::seconds(2));
        userinput::moveTo(*window, userinput::centreOf(*label));
        runUntil([] { return QToolTip::isVisible(); }, std::chrono::milliseconds(1500));
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string("(no tip)");
    };
    // Each list's path label of a row, by the list's own cells.
    using LabelOfRow = std::function<std::shared_ptr<platform::TextField>(long)>;
    std::vector<double> reaches;  // how far each list's long path goes
    const auto expectTips = [&](const std::shared_ptr<platform::TableView>& table, const LabelOfRow& labelOfRow) {
        const auto labelOf = [&](const std::string& path) -> std::shared_ptr<platform::TextField> {
            for (long row = 0; row < table->numberOfRows(); ++row)
                if (const auto label = labelOfRow(row); label && label->stringValue() == path) return label;
            return nullptr;
        };
        const auto long_ = labelOf(cut.string());
        const auto short_ = labelOf(fits);
        ASSERT_TRUE(long_ && short_) << "a folder is not listed";
        EXPECT_EQ(restOn(long_), cut.string());
        EXPECT_EQ(restOn(short_), "(no tip)");
        reaches.push_back(long_->frame().maxX());
    };
    {
        SCOPED_TRACE("search scope");
        const auto pane = openSearchScope();
        ASSERT_TRUE(pane);
        const auto table = pane->tableViewSpotlightSearchScope.lock();
        expectTips(table, [&](long row) -> std::shared_ptr<platform::TextField> {
            const auto cell =
                std::dynamic_pointer_cast<TableViewCellConfigSearchScope>(table->viewAtColumn(0, row, true));
            return cell ? cell->labelSearchScopePath.lock() : nullptr;
        });
    }
    SCOPED_TRACE("granted locations");
    const auto pane = openPane<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier);
    ASSERT_TRUE(pane);
    const auto table = pane->tableViewSandboxAccess.lock();
    expectTips(table, [&](long row) -> std::shared_ptr<platform::TextField> {
        const auto cell =
            std::dynamic_pointer_cast<TableViewCellConfigSandboxAccess>(table->viewAtColumn(0, row, true));
        return cell ? cell->labelSandboxPath.lock() : nullptr;
    });
    // With no "Allow…" button beside it, a search scope path has the room a
    // granted location's has: it was cut where the hidden button begins.
    ASSERT_EQ(reaches.size(), 2u);
    EXPECT_EQ(reaches[0], reaches[1]) << "the search scope's path stops short of the row's end";
}

// The folders the desktop gives are greyed out, and stay readable: on a dark
// palette their dark grey stood hardly apart from the list behind it.
TEST_F(PanesInputTest, TheDefaultFoldersGreyReadsOnALightAndADarkList) {
    std::filesystem::create_directories(platform::Paths::dataHome() / "applications");
    for (const auto& look : {platform::appearance::aqua, platform::appearance::darkAqua}) {
        SCOPED_TRACE(look);
        platform::Application::shared()->setAppearance(look);
        const auto label = firstDefaultFoldersPath();
        ASSERT_TRUE(label);
        const auto list = platform::Color::named("System", "controlBackgroundColor", platform::Color::white());
        EXPECT_GE(contrast::ratio(*label->textColor(), list, look), 4.5);
        EXPECT_LE(contrast::ratio(*label->textColor(), list, look),
                  contrast::ratio(panes::controlTextColor(), list, look) * 0.75)
            << "not greyed out";
        window->close();
        settle();
    }
    platform::Application::shared()->setAppearance(std::nullopt);
}

// The desktop switching between light and dark while the pane is open: the
// default folders kept the grey chosen for the palette that was, dark grey
// on the dark list, where it could hardly be read.
TEST_F(PanesInputTest, TheDefaultFoldersGreyFollowsTheDesktopSwitchingBetweenLightAndDark) {
    std::filesystem::create_directories(platform::Paths::dataHome() / "applications");
    const RestoresPalette restore;
    const QPalette dark = darkSchemeOver(restore.palette);
    struct Case {
        const char* name;
        QPalette before, after;
        double grey;  // the grey wanted after the switch
    };
    for (const Case& c : {Case{"light to dark", restore.palette, dark, 2.0 / 3.0},
                          Case{"dark to light", dark, restore.palette, 1.0 / 3.0}}) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.before);
        const auto label = firstDefaultFoldersPath();
        ASSERT_TRUE(label);
        QApplication::setPalette(c.after);
        settle();

        EXPECT_NEAR(inkLightness(widgetOf(*window)->grab().toImage(), *label), int(c.grey * 255), 12) << "the path is drawn in the grey of the palette now";
        window->close();
        settle();
    }
}

// Delete removes the selected row of either folder list. When that was the
// last row the list can select, the list keeps the keyboard and, with no
// row selected, shows its ring, on the screen as in a whole repaint: the
// rows went away with the selection without the ring being drawn, and the
// window showed no focus anywhere.
TEST_F(PanesInputTest, DeleteInTheFolderListsRemovesTheSelectedRowAsMinusDoes) {
    const auto folder = root() / "docs";
    std::filesystem::create_directories(folder);
    const auto url = platform::URL::fileURL(folder.string(), true);
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    storage->setBookmark(platform::bookmark::create(url), url);
    config().customSpotlightSearchScope = {folder.string()};

    const auto scope = openPane<ConfigViewControllerSearchScope>(ConfigViewControllerSearchScope::sceneIdentifier);
    ASSERT_TRUE(scope);
    waitForDefaultFolders();
    const auto folders = scope->tableViewSpotlightSearchScope.lock();
    const long own = folders->numberOfRows() - 1;
    userinput::click(*window, rowPoint(*folders, own, 40));
    settle();
    ASSERT_EQ(folders->selectedRow(), own);
    userinput::key(*window, Qt::Key_Delete);
    settle();
    EXPECT_TRUE(config().customSpotlightSearchScope.empty());
    EXPECT_EQ(folders->numberOfRows(), own);
    expectRingOnListWithoutSelection(folders);

    const auto access =
        openPane<ConfigViewControllerSandboxAccess>(ConfigViewControllerSandboxAccess::sceneIdentifier);
    ASSERT_TRUE(access);
    const auto granted = access->tableViewSandboxAccess.lock();
    ASSERT_TRUE(runUntil([&] { return granted->numberOfRows() == 1; }));
    userinput::click(*window, rowPoint(*granted, 0, 60));
    settle();
    ASSERT_EQ(granted->selectedRow(), 0);
    userinput::key(*window, Qt::Key_Delete);
    settle();
    EXPECT_TRUE(runUntil([&] { return !storage->bookmarkData(url).has_value(); }));
    EXPECT_TRUE(runUntil([&] { return granted->numberOfRows() == 0; }));
    expectRingOnListWithoutSelection(granted);
}

// --- the help beside each list

// The help is a rendered document: a click on it, which gives it the
// keyboard to select and copy from, leaves it as it was drawn.
TEST_F(PanesInputTest, AClickOnTheHelpBesideAListLeavesItAsItWasDrawn) {
    const auto clickOnHelp = [&](const std::string& scene, const std::shared_ptr<CustomMarkdownTextView>& help) {
        ASSERT_TRUE(help && help->renderedText()) << scene;
        const auto scroll = help->superview() ? help->superview()->superview() : nullptr;
        ASSERT_TRUE(scroll) << scene;
        QWidget* widget = widgetOf(*window);
        // The help and where a ring round it would be drawn: the focus the
        // window opened with leaves its tab bar for the help.
        const platform::Point at = scroll->convertPointToWindow({0, 0});
        const QRect area = QRect(int(at.x), int(at.y), int(scroll->frame().width()), int(scroll->frame().height()))
                               .adjusted(-4, -4, 4, 4);
        const QImage before = widget->grab(area).toImage();
        userinput::click(*window, userinput::centreOf(*scroll));
        settle();
        EXPECT_EQ(window->firstResponder(), help) << scene;
        EXPECT_TRUE(widget->grab(area).toImage() == before) << scene << ": the click changed how the help looks";
    };
    forEachHelpBesideAList(clickOnHelp);
}

TEST_F(PanesInputTest, TabAndShiftTabLeaveTheHelpBesideAList) {
    const auto check = [&](const std::string& scene, const std::shared_ptr<CustomMarkdownTextView>& help) {
        ASSERT_TRUE(help) << scene;
        const auto helpResponder = std::static_pointer_cast<platform::Responder>(help);
        for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
            SCOPED_TRACE(scene + (modifiers == Qt::ShiftModifier ? ": Shift+Tab" : ": Tab"));
            // The help gets the keyboard from Tab, as the desktop's texts do.
            bool reached = false;
            for (int presses = 0; presses < 20 && !reached; ++presses) {
                userinput::key(*window, Qt::Key_Tab);
                settle();
                reached = window->firstResponder() == helpResponder;
            }
            ASSERT_TRUE(reached) << "Tab never reached the help";
            userinput::key(*window, Qt::Key_Tab, modifiers);
            settle();
            EXPECT_NE(window->firstResponder(), helpResponder) << "the help kept the keyboard";
            EXPECT_TRUE(std::dynamic_pointer_cast<platform::View>(window->firstResponder()))
                << "the keyboard went to no control";
        }
    };
    forEachHelpBesideAList(check);
}

// --- the link dialog

class LinkDialogInputTest : public SettingsInputTest {
protected:
    // The link dialog, opened as the URL handler opens it for `url`.
    std::shared_ptr<ConfigViewControllerAddModifyURL> openDialog(const std::string& url) {
        DataStorage::shared()->URLHandler()->showAddURLDialog(url, nullptr);
        settle();
        for (const auto& w : platform::Application::shared()->windows())
            if (w->isVisible())
                if (auto d = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(w->contentViewController()))
                    return d;
        return nullptr;
    }
    static std::shared_ptr<platform::Button> button(ConfigViewControllerAddModifyURL& dialog,
                                                    const std::string& title) {
        for (const auto& v : dialog.view()->subviews())
            if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == title) return b;
        ADD_FAILURE() << "no button " << title;
        return nullptr;
    }
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (const auto& e : DataStorage::shared()->allData()->toVector())
            out.push_back(e->name() + " | " + e->path() + " | " + e->comment());
        return out;
    }
};

TEST_F(LinkDialogInputTest, ALinkIsTypedMadeFromATemplateAndAPlaceholderTriedAndSavedWithTheMouseAndKeys) {
    URLManager::shared()->urlTemplates = {std::make_shared<urlTemplateData>("Search", "https://search.example.org/?q=")};
    const auto dialog = openDialog("");
    ASSERT_TRUE(dialog);
    const auto window = dialog->view()->window();
    ASSERT_TRUE(window && window->isKeyWindow());

    // The title first, then Tab to the URL.
    clickOn(dialog->textFieldSiteTitle.lock());
    ASSERT_TRUE(editorOf(dialog->textFieldSiteTitle.lock()));
    userinput::type(*window, "Lookup");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    ASSERT_TRUE(editorOf(dialog->textFieldSiteURL.lock())) << "Tab goes from the title to the URL";
    userinput::type(*window, "https://x.org/");

    // "Use Template" replaces the whole URL with the chosen template.
    {
        const auto answer = userinput::chooseInMenu("Search");
        clickOn(button(*dialog, "Use Template"));
        EXPECT_TRUE(answer->done()) << "no template menu showed";
    }
    EXPECT_EQ(dialog->textFieldSiteURL.lock()->stringValue(), "https://search.example.org/?q=");
    EXPECT_EQ(dialog->urlTextStats.lock()->stringValue(), "30 (max.: 3072)") << "the count follows the template";

    // "Insert Placeholder" puts the chosen one where the caret is.
    clickOn(dialog->textFieldSiteURL.lock());
    userinput::key(*window, Qt::Key_End);
    ASSERT_TRUE(dialog->urlInsertPlaceholder.lock()->isEnabled()) << "offered while the URL is edited";
    {
        const auto answer = userinput::chooseInMenu("SelectFileObjects-Placeholder");
        clickOn(dialog->urlInsertPlaceholder.lock());
        EXPECT_TRUE(answer->done()) << "no placeholder menu showed";
    }
    EXPECT_EQ(dialog->textFieldSiteURL.lock()->stringValue(), "https://search.example.org/?q=%%selectedFileObjects%%");
    EXPECT_EQ(dialog->urlTextStats.lock()->stringValue(), "53 (max.: 3072)") << "the count follows the placeholder";

    // The comment, then "Try URL" opens it without saving.
    clickOn(dialog->textFieldSiteComment.lock());
    ASSERT_TRUE(editorOf(dialog->textFieldSiteComment.lock()));
    userinput::type(*window, "files");
    ASSERT_TRUE(dialog->urlTest.lock()->isEnabled());
    workspace->clearCalls();
    clickOn(dialog->urlTest.lock());
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); })) << "Try URL opened nothing";
    EXPECT_TRUE(entries().empty());

    // OK saves and closes.
    clickOn(button(*dialog, "OK"));
    EXPECT_EQ(entries(), Strings{"Lookup | https://search.example.org/?q=%%selectedFileObjects%% | files"});
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LinkDialogInputTest, TabReachesTheDialogsButtonsAndSpaceChoosesATemplate) {
    URLManager::shared()->urlTemplates = {std::make_shared<urlTemplateData>("Search", "https://search.example.org/?q=")};
    const auto dialog = openDialog("https://x.org/");
    ASSERT_TRUE(dialog);
    const auto window = dialog->view()->window();
    ASSERT_TRUE(window && window->isKeyWindow());
    // What has the keyboard: a field (through its editor) or a button.
    const auto focused = [&]() -> std::string {
        auto responder = window->firstResponder();
        if (const auto editor = std::dynamic_pointer_cast<platform::TextView>(responder); editor && editor->isFieldEditor())
            responder = std::dynamic_pointer_cast<platform::Responder>(editor->delegate());
        if (responder == dialog->textFieldSiteTitle.lock()) return "Title";
        if (responder == dialog->textFieldSiteURL.lock()) return "URL";
        if (responder == dialog->textFieldSiteComment.lock()) return "Comment";
        if (const auto b = std::dynamic_pointer_cast<platform::Button>(responder)) return b->title();
        return "?";
    };
    clickOn(dialog->textFieldSiteTitle.lock());
    ASSERT_EQ(focused(), "Title");
    // Insert Placeholder is reached once the URL has been edited.
    const Strings forward{"URL", "Insert Placeholder", "Use Template", "Try URL", "Comment", "Cancel", "OK", "Title"};
    Strings stops;
    for (std::size_t i = 0; i < forward.size(); ++i) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
        stops.push_back(focused());
    }
    EXPECT_EQ(stops, forward);
    stops.clear();
    for (std::size_t i = 0; i < forward.size(); ++i) {
        userinput::key(*window, Qt::Key_Tab, Qt::ShiftModifier);
        settle();
        stops.push_back(focused());
    }
    EXPECT_EQ(stops,
              (Strings{"OK", "Cancel", "Comment", "Try URL", "Use Template", "Insert Placeholder", "URL", "Title"}));

    // Use Template reached by the keyboard opens its menu from Space.
    for (int presses = 0; presses < 10 && focused() != "Use Template"; ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(focused(), "Use Template");
    const auto answer = userinput::chooseInMenu("Search");
    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_TRUE(answer->done()) << "no template menu showed";
    EXPECT_EQ(dialog->textFieldSiteURL.lock()->stringValue(), "https://search.example.org/?q=");
    EXPECT_TRUE(window->isVisible());
}

TEST_F(LinkDialogInputTest, APlaceholderChosenFromTheKeyboardGoesWhereTheCaretWasInTheURL) {
    const auto dialog = openDialog("https://x.org/?q=&lang=en");
    ASSERT_TRUE(dialog);
    const auto window = dialog->view()->window();
    ASSERT_TRUE(window && window->isKeyWindow());
    const auto url = dialog->textFieldSiteURL.lock();
    const auto insert = dialog->urlInsertPlaceholder.lock();

    // Tab to the URL, the caret before "&lang=en", and on to the button.
    for (int presses = 0; presses < 10 && !editorOf(url); ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
    }
    ASSERT_TRUE(editorOf(url));
    userinput::key(*window, Qt::Key_End);
    for (int i = 0; i < 8; ++i) userinput::key(*window, Qt::Key_Left);
    userinput::key(*window, Qt::Key_Tab);
    settle();
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(insert))
        << "Tab from the URL passes Insert Placeholder by";

    const auto answer = userinput::chooseInMenu("SelectFileObjects-Placeholder");
    userinput::key(*window, Qt::Key_Space);
    settle();
    ASSERT_TRUE(answer->done()) << "Space showed no placeholder menu";
    EXPECT_EQ(url->stringValue(), "https://x.org/?q=%%selectedFileObjects%%&lang=en");
    EXPECT_EQ(dialog->urlTextStats.lock()->stringValue(), "48 (max.: 3072)");
    ASSERT_TRUE(editorOf(url)) << "the URL has the keyboard again";
    userinput::type(*window, "+");
    settle();
    EXPECT_EQ(url->stringValue(), "https://x.org/?q=%%selectedFileObjects%%+&lang=en")
        << "typing goes on after the placeholder";
}

// Text selected in the URL with Shift and the arrows gives way to the
// placeholder chosen next, by a click on Insert Placeholder or from the
// keyboard; the placeholder went in before the selection, which stayed.
TEST_F(LinkDialogInputTest, APlaceholderReplacesTheTextSelectedInTheURL) {
    for (const bool byKeyboard : {false, true}) {
        SCOPED_TRACE(byKeyboard ? "Tab and Space" : "a click");
        const auto dialog = openDialog("https://x.org/?q=XYZ&lang=en");
        ASSERT_TRUE(dialog);
        const auto window = dialog->view()->window();
        ASSERT_TRUE(window && window->isKeyWindow());
        const auto url = dialog->textFieldSiteURL.lock();
        const auto insert = dialog->urlInsertPlaceholder.lock();

        clickOn(url);
        ASSERT_TRUE(editorOf(url));
        userinput::key(*window, Qt::Key_End);
        for (int i = 0; i < 8; ++i) userinput::key(*window, Qt::Key_Left);
        for (int i = 0; i < 3; ++i) userinput::key(*window, Qt::Key_Left, Qt::ShiftModifier);  // "XYZ"
        settle();

        const auto answer = userinput::chooseInMenu("SelectFileObjects-Placeholder");
        if (byKeyboard) {
            userinput::key(*window, Qt::Key_Tab);
            settle();
            ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(insert));
            userinput::key(*window, Qt::Key_Space);
        } else {
            clickOn(insert);
        }
        settle();
        ASSERT_TRUE(answer->done()) << "no placeholder menu showed";
        EXPECT_EQ(url->stringValue(), "https://x.org/?q=%%selectedFileObjects%%&lang=en");
        ASSERT_TRUE(editorOf(url)) << "the URL has the keyboard again";
        userinput::type(*window, "+");
        settle();
        EXPECT_EQ(url->stringValue(), "https://x.org/?q=%%selectedFileObjects%%+&lang=en")
            << "typing goes on after the placeholder";
        clickOn(button(*dialog, "Cancel"));
        settle();
    }
}

TEST_F(LinkDialogInputTest, CancelAndEscapeCloseWithoutSavingAndReturnSaves) {
    struct Case {
        const char* how;
        std::function<void(platform::Window&, ConfigViewControllerAddModifyURL&)> close;
        bool saved;
    };
    const std::vector<Case> cases{
        {"Cancel clicked", [](platform::Window&, ConfigViewControllerAddModifyURL& d) { clickOn(button(d, "Cancel")); },
         false},
        {"Escape", [](platform::Window& w, ConfigViewControllerAddModifyURL&) { userinput::key(w, Qt::Key_Escape); },
         false},
        {"Return", [](platform::Window& w, ConfigViewControllerAddModifyURL&) { userinput::key(w, Qt::Key_Return); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        DataStorage::shared()->allData()->removeAll();
        const auto dialog = openDialog("https://kept.example.org/");
        ASSERT_TRUE(dialog);
        const auto window = dialog->view()->window();
        clickOn(dialog->textFieldSiteComment.lock());
        userinput::type(*window, "note");
        c.close(*window, *dialog);
        settle();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(entries().size(), c.saved ? 1u : 0u);
    }
}

// A full field keeps the caret where the user types: each character typed
// at its start pushes the last one out and the next goes after it. The caret
// went to the end after the first, so the rest went there and were cut away.
TEST_F(LinkDialogInputTest, TypingIntoAFullFieldGoesOnWhereTheCaretIs) {
    const std::string url = "https://example.org/?q=" + std::string(3072 - 23, 'a');
    const auto dialog = openDialog(url);
    ASSERT_TRUE(dialog);
    const auto window = dialog->view()->window();
    ASSERT_TRUE(window);
    struct Case {
        const char* name;
        std::shared_ptr<CustomTextField> field;
        std::string full;  // typed in first, when not shown already
        std::size_t limit;
    };
    const Case cases[] = {
        {"URL", dialog->textFieldSiteURL.lock(), "", 3072},
        {"Title", dialog->textFieldSiteTitle.lock(), std::string(100, 't'), 100},
        {"Comment", dialog->textFieldSiteComment.lock(), std::string(100, 'c'), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.field);
        clickOn(c.field);
        ASSERT_TRUE(editorOf(c.field));
        if (!c.full.empty()) userinput::type(*window, QString::fromStdString(c.full));
        const std::string before = c.field->stringValue();
        ASSERT_EQ(before.size(), c.limit);
        userinput::key(*window, Qt::Key_Home);
        userinput::type(*window, "XYZ");
        settle();
        EXPECT_EQ(c.field->stringValue(), ("XYZ" + before).substr(0, c.limit));
        const auto editor = editorOf(c.field);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->selectedRange().location, 3u) << "the caret left the typing";
    }
}

}  // namespace
