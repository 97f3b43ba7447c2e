/*
 * Drives the main view controller through simulated keys, clicks and store changes in a headless
 * window, and checks what the table, focus, sidebar and workspace do in answer. Entries go into
 * the store with setEntries, showMainWindow presents them, and the recording workspace keeps a
 * list of what a click would have opened. The store, the configuration and the controller are
 * shared objects, so a test that looks for new calls, posts or log lines first clears the old
 * ones. Several settings are taken over when the window is shown, which is why tests change them
 * before a showing or hide and show again.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "MainWindowTestSupport.h"
#include "drawing/DrawnViews.h"
#include "support/SidebarSupport.h"
#include "platform/appkit/Popover.h"
#include "store/StoreConstants.h"
#include "support/LookedAtEntry.h"

using namespace frelt;
using platform::modifierflags::option;
using platform::modifierflags::shift;

namespace {

// Adds a record of the modifier key broadcasts to the main window fixture, so that a test can
// compare them in order as plain words.
class MainViewControllerTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        flagsObservation_ = platform::NotificationCenter::defaultCenter().observe(
            Notifications::modifierFlagsChanged, nullptr, [this](const platform::Notification& n) {
                // The notification carries the whole state of the keys, not the one that changed,
                // so Option followed by Shift is recorded as "option" and then "option shift".
                const auto* f = n.objectAs<CurrentModifierFlags>();
                std::string text;
                if (f->optionKey) text += "option ";
                if (f->commandKey) text += "command ";
                if (f->controlKey) text += "control ";
                if (f->shiftKey) text += "shift ";
                // Each word brings a trailing space, which is cut off here; with no key held the
                // text is empty and "none" stands for it, so a release is recorded too.
                flagPosts.push_back(text.empty() ? "none" : text.substr(0, text.size() - 1));
            });
    }
    std::vector<std::string> flagPosts;
    // Declared after flagPosts and therefore destroyed before it, so the subscription goes before
    // the vector its callback writes to.
    platform::Subscription flagsObservation_;
};

// The checks before and after showMainWindow belong together: the controller exists and can be
// asked for its state before its view has ever appeared.
TEST_F(MainViewControllerTest, TheFirstShowingBuildsReloadsAndFocusesTheSearchField) {
    setEntries({link("Alpha"), link("Beta")});
    const auto vc = controller();
    EXPECT_NE(vc->currentState(), defaultFreltMainViewControllerState::viewDidAppear);
    showMainWindow();
    EXPECT_TRUE(vc->isVisible());
    EXPECT_EQ(table()->numberOfRows(), 2);
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField);
    EXPECT_TRUE(searchField()->isEditing());
    EXPECT_EQ(window->initialFirstResponder(), searchField());
    // Search field, list, menu button, sidebar, and round again.
    EXPECT_EQ(searchField()->nextKeyView(), table());
    // The controller holds its views weakly, so each one is locked before it is compared.
    EXPECT_EQ(table()->nextKeyView(), vc->viewMenu.lock());
    EXPECT_EQ(vc->viewMenu.lock()->nextKeyView(), vc->sectionView.lock());
    EXPECT_EQ(vc->sectionView.lock()->nextKeyView(), searchField());

    hideMainWindow();
    EXPECT_FALSE(vc->isVisible());
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::other);
}

// The controller answers from the store's current list at the moment it is asked, while the table
// keeps the row count of its last reload. The two can differ for a while, and a request for a row
// that is gone must give null instead of reading past the end of the list.
TEST_F(MainViewControllerTest, RowsComeFromTheCurrentListAndItsChangesWinOverStaleRequests) {
    setEntries({link("Alpha"), link("Beta")});
    showMainWindow();
    const auto vc = controller();
    auto& t = *table();
    EXPECT_EQ(vc->numberOfRowsInTableView(t), 2);
    EXPECT_EQ(vc->heightOfRow(t, 0), 64.0);
    // Row 1 starts where row 0 ends, so with a height of 64 its top is at 1 * 64 = 64.
    EXPECT_EQ(t.rectOfRow(1).minY(), 64.0) << "one height for every row";
    // The list shrank before the table heard of it: no view for the old row.
    setEntries({});
    EXPECT_EQ(vc->numberOfRowsInTableView(t), 0);
    EXPECT_EQ(vc->viewForTableColumn(t, nullptr, 1), nullptr);
    EXPECT_EQ(vc->rowViewForRow(t, 1), nullptr);
    // Small rows when the setting asks for them, from the next showing on.
    hideMainWindow();
    // Changed while the window is hidden, because the row size is taken over at a showing; both
    // the height and the kind of cell must follow it.
    config()->useSmallModeInMainView = true;
    setEntries({link("Alpha")});
    showMainWindow();
    EXPECT_EQ(vc->heightOfRow(t, 0), 50.0);
    EXPECT_EQ(vc->heightOfEveryRow(t), 50.0);
    EXPECT_EQ(cell(0)->identifier(), TableViewCellMainWindow::identifierSmall);
}

// A broadcast needs the main window to be key, and hiding it must not leave listeners believing
// that a key is still held.
TEST_F(MainViewControllerTest, ModifierKeysAreBroadcastOnlyWhileTheMainWindowIsKey) {
    showMainWindow();
    ASSERT_TRUE(flagPosts.empty());
    kit::changeFlags(shift);
    kit::changeFlags(0);
    EXPECT_EQ(flagPosts, (std::vector<std::string>{"shift", "none"}));

    // Another window of the program is key: its keys are its own.
    auto other = std::make_shared<platform::Window>(platform::Rect(0, 0, 200, 100));
    kit::makeKey(other);
    kit::changeFlags(shift);
    EXPECT_EQ(flagPosts.size(), 2u);
    // Shift is released while the other window is still key, so the next part starts with no key
    // held and nothing is added to the posts.
    kit::changeFlags(0);

    // Hiding while Option is held lets it go once; a later reset says nothing.
    showMainWindow();
    flagPosts.clear();
    // Two keys change in one call and are reported one after the other, Option first.
    kit::changeFlags(option | shift);
    EXPECT_EQ(flagPosts, (std::vector<std::string>{"option", "option shift"})) << "one post per changed key";
    flagPosts.clear();
    hideMainWindow();
    // The keys are let go in the same order: without Option "shift" is left, then "none". The
    // count stays at these two after the focus is lost, since no key is held any more.
    EXPECT_EQ(flagPosts, (std::vector<std::string>{"shift", "none"}));
    FreltManager::shared()->applicationLostFocus();
    EXPECT_EQ(flagPosts.size(), 2u);
}

// With clickType 0 an entry opens on a double click, with 1 on a single click. In both cases a
// single click selects the row, so selection alone says nothing about opening.
TEST_F(MainViewControllerTest, TheClickTypeChoosesSingleOrDoubleClicks) {
    for (int clickType : {0, 1}) {
        SCOPED_TRACE(clickType);
        config()->clickType = clickType;
        setEntries({link("Alpha"), link("Beta")});
        showMainWindow();
        workspace->clearCalls();
        kit::clickView(cell(1));
        drain();
        EXPECT_EQ(table()->selectedRow(), 1);
        EXPECT_EQ(workspace->calls().size(), clickType == 0 ? 0u : 1u) << "a single click";
        if (clickType == 0) {
            // The window is shown afresh so that the double click starts from the same state as
            // the single click before it.
            showMainWindow();
            kit::clickView(cell(1), 0, 2);
            drain();
            EXPECT_EQ(workspace->calls().size(), 1u) << "a double click";
        }
        // Below the last row nothing opens, though a row is selected.
        showMainWindow();
        workspace->clearCalls();
        // The point lies 30 points under the last row: with rows of 64 points, row 1 ends at 128
        // and the click lands at 158 in the table's coordinates.
        const auto below = table()->convertPointToWindow({10, table()->rectOfRow(1).maxY() + 30});
        // The click count is the one that would open an entry under this setting, so the position
        // is the only reason left for nothing to open.
        kit::click(window, below, 0, clickType == 0 ? 2 : 1);
        drain();
        EXPECT_TRUE(workspace->calls().empty());
        hideMainWindow();
    }
}

// A request for the sidebar is refused while both of its headers are collapsed, and the focus then
// stays where it was.
TEST_F(MainViewControllerTest, FocusMovesOnRequestButNotIntoACollapsedSidebar) {
    config()->setDebugLogging(true);
    sidebarsupport::addVisibleTags({"Work"});  // a header without rows never reads as open
    showMainWindow();
    const auto vc = controller();
    vc->setFocus(FirstResponderKind::entryTable);
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::entryTable);
    vc->setFocus(FirstResponderKind::sidebar);
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);

    auto outline = vc->sectionView.lock();
    collapseSidebarHeaders();
    // Focus is moved to the table first, so that a refusal can be told from a sidebar that simply
    // kept the focus. The log is cleared next because the earlier request for the sidebar was
    // granted.
    vc->setFocus(FirstResponderKind::entryTable);
    logs().clear();
    vc->setFocus(FirstResponderKind::sidebar);
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::entryTable);
    EXPECT_FALSE(logs().contains("setFocus to sectionView"));

    // The headers' state goes to the settings when the window goes, and
    // comes back from them.
    hideMainWindow();
    EXPECT_TRUE(config()->sidebarCategoriesCollapsed);
    EXPECT_TRUE(config()->sidebarTagsCollapsed);
    // Only the tags setting is turned back while the window is hidden; if the headers were not set
    // again from the settings at a showing, the tags would stay collapsed.
    config()->sidebarTagsCollapsed = false;
    showMainWindow();
    EXPECT_FALSE(outline->isHeaderCollapsed(SourceListItemContentType::headerTags));
}

// The sidebar's headers come up as the settings say at the first showing,
// whichever comes first, the tags or the sidebar's first build.
TEST_F(MainViewControllerTest, HeadersClosedWhenTheWindowLastWentAreClosedAtTheFirstShowing) {
    config()->sidebarTagsCollapsed = true;
    config()->sidebarCategoriesCollapsed = true;
    // The tagged entry gives the tags header a row. A header without rows never reads as open, so
    // without the tag the check on it would pass whatever the settings said.
    const auto tagged = link("Alpha");
    tagged->setTags({"Work"});
    setEntries({tagged});
    showMainWindow();
    drain();
    const auto outline = controller()->sectionView.lock();
    EXPECT_TRUE(outline->isHeaderCollapsed(SourceListItemContentType::headerTags));
    EXPECT_TRUE(outline->isHeaderCollapsed(SourceListItemContentType::headerCategories));
    // Hiding writes the headers' state back to the settings, so a sidebar that had opened a header
    // on its own would show up here as a changed setting.
    hideMainWindow();
    EXPECT_TRUE(config()->sidebarTagsCollapsed);
    EXPECT_TRUE(config()->sidebarCategoriesCollapsed);
}

// The label that announces handed-in files is seen whole: it overlaps
// neither the search field above it nor the entries below it, and the
// entries take its place back when it goes.
TEST_F(MainViewControllerTest, TheHandedInFilesLabelHasAStripOfItsOwnWhileItShows) {
    setEntries({link("Alpha")});
    showMainWindow();
    const auto vc = controller();
    const auto label = vc->lblServiceManager.lock();
    const auto search = vc->searchField.lock();
    const auto table = vc->mainTableView.lock();
    // The view two levels above the table is measured, as the area that holds the entries; the
    // label has to take its room from this area.
    const auto entries = table->superview()->superview();
    // A frame is given in the coordinates of the superview, so the origin is converted through
    // that view, not through the view itself. The results can then be compared although the views
    // have different parents.
    auto inWindow = [](const platform::View& v) {
        const auto superview = v.superview();
        const platform::Point o = superview ? superview->convertPointToWindow(v.frame().origin) : v.frame().origin;
        return platform::Rect(o, v.frame().size);
    };
    const platform::Rect before = inWindow(*entries);
    vc->setServiceManagerValues({"/tmp/a.pdf"});
    const platform::Rect text = inWindow(*label), field = inWindow(*search), list = inWindow(*entries);
    EXPECT_GE(text.height(), 16.0) << "room for a line of text";
    EXPECT_GE(text.minY(), field.maxY()) << "below the search field";
    EXPECT_LE(text.maxY(), list.minY()) << "above the entries";
    // Y grows downwards here, so an equal maxY means that the area gave up height at its top and
    // was not pushed down as a whole.
    EXPECT_EQ(list.maxY(), before.maxY()) << "the entries still reach the bottom";
    // Both shown in the same window content: nothing in front of the label.
    EXPECT_EQ(vc->view()->window()->contentView()->hitTest({text.midX(), text.midY()}), label);

    vc->setServiceManagerValues({});
    EXPECT_TRUE(label->isHidden());
    // The whole rectangle is compared, so a strip left over after the label is hidden would be
    // noticed.
    EXPECT_EQ(inWindow(*entries), before);
}

TEST_F(MainViewControllerTest, HandedInFilesAreAnnouncedAndGoToTheOpenedEntry) {
    const auto desktop = (home() / "viewer.desktop").string();
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // written and closed before the application entry is made from it.
    std::ofstream(desktop) << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\n";
    auto app = testsupport::lookedAtApplication(desktop, "Viewer");
    setEntries({app});
    showMainWindow();
    const auto vc = controller();
    const auto label = vc->lblServiceManager.lock();
    EXPECT_TRUE(label->isHidden());

    vc->setServiceManagerValues({"/tmp/a.pdf"});
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->stringValue(), "Send Object to:");
    EXPECT_EQ(label->toolTip(), "/tmp/a.pdf");

    std::vector<std::string> many;
    // One path more than the tool tip lists. 25 paths take 24 line breaks and the closing "\n..."
    // adds the 25th, so f26 is missing from the tip while the label still counts all 26.
    for (int i = 1; i <= 26; ++i) many.push_back("/tmp/f" + std::to_string(i));
    vc->setServiceManagerValues(many);
    EXPECT_EQ(label->stringValue(), "Send 26 Objects to:");
    const std::string tip = label->toolTip();
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 25);
    EXPECT_EQ(tip.substr(tip.size() - 4), "\n...");
    EXPECT_EQ(tip.find("/tmp/f26"), std::string::npos);

    // Two paths: the click opens the application with both; the label stays.
    const auto a = (home() / "a.pdf").string(), b = (home() / "b.pdf").string();
    std::ofstream(a) << "%PDF";
    std::ofstream(b) << "%PDF";
    vc->setServiceManagerValues({a, b});
    config()->clickType = 1;
    // The click type is changed while the window is up, so the controller has to read the settings
    // again before the click.
    vc->getValuesFromConfiguration();
    kit::clickView(cell(0));
    drain();
    const auto opened = workspace->callDescriptions();
    // The recorded call must name both files, in the order they were handed in, together with the
    // application's own desktop file.
    EXPECT_NE(std::find(opened.begin(), opened.end(),
                        "openURLs [" + platform::URL::fileURL(a).absoluteString() + ", " +
                            platform::URL::fileURL(b).absoluteString() + "] with " +
                            platform::URL::fileURL(desktop).absoluteString()),
              opened.end())
        << ::testing::PrintToString(opened);
    EXPECT_EQ(vc->serviceManagerValues().size(), 2u);

    // The next showing starts without them.
    showMainWindow();
    EXPECT_TRUE(vc->serviceManagerValues().empty());
    EXPECT_TRUE(label->isHidden());
}

// While hidden, the controller drops the refresh and the table keeps its old rows; the next
// showing brings it up to date.
TEST_F(MainViewControllerTest, StoreNotificationsRefreshOnlyWhileShown) {
    config()->setDebugLogging(true);
    auto alpha = link("Alpha");
    auto beta = link("Beta");
    setEntries({alpha, beta});
    showMainWindow();
    hideMainWindow();
    logs().clear();
    store()->filterCurrentData()->applyFilter();
    setEntries({alpha});
    EXPECT_TRUE(logs().contains("Observer currentDataHadChanged was called. View was invisible. Refresh discarded"));
    // The store lists one entry by now, so two rows prove that the table was not reloaded.
    EXPECT_EQ(table()->numberOfRows(), 2) << "nothing changed while hidden";

    setEntries({alpha, beta});
    showMainWindow();
    // A change of a shown entry reloads its row; a tag change nothing here.
    logs().clear();
    // The colour and the comment are set separately and each reloads the row once, which accounts
    // for the two reasons in the log below.
    beta->setColor(platform::Color::sRGB(0.2, 0.4, 0.9));
    beta->setComment("Second line");
    EXPECT_EQ(rowView(1)->backgroundView()->color(), beta->color());
    EXPECT_EQ(cell(1)->path.lock()->cell()->stringValue(), "Second line");
    EXPECT_EQ(loggedAfter("  - NotifyReason: ").size(), 2u);
    logs().clear();
    beta->setTags({"Work"});
    EXPECT_FALSE(logs().contains("Observer tableViewItemChanged was called"));
}

}  // namespace
