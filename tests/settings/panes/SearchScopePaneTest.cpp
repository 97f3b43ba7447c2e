// The search scope pane: the default folders first and fixed, the own
// folders after them with their access state, adding and removing own
// folders, and the access test of a closed folder.

#include "settings/panes/ConfigViewControllerSearchScope.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "PaneTestSupport.h"
#include "app/AppDelegate.h"
#include "platform/appkit/Image.h"
#include "platform/foundation/Paths.h"
#include "settings/panes/PaneSupport.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SandboxFileAccessPersistDictionary.h"
#include "store/Configuration.h"
#include "store/StoreConstants.h"

using namespace frelt;
using ScopePane = ConfigViewControllerSearchScope;
using Strings = std::vector<std::string>;

namespace {

// Runs the pane against the application's shared configuration, with the default folders asked for
// once in the set-up and kept as the head of every expected list. Own folders are put into the
// configuration directly or chosen through a scripted open panel, and the tests then compare the
// configuration, the posted change notifications, the stored bookmarks and the look of the cells.
// Own rows start at the index equal to the number of defaults. Folder states are worked out
// asynchronously, so work is drained before a cell's colour or lock is checked.
class SearchScopePaneTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        std::filesystem::create_directories(platform::Paths::dataHome() / "applications");
        // The folders come through a callback, so they are read only after the drain. An empty
        // list would stop the set-up, since tests use the first default folder and expect row 0 to
        // be a default.
        config()->spotlightDefaultSearchScope([&](const Strings& folders) { defaults = folders; });
        drain();
        ASSERT_FALSE(defaults.empty());
        controller = pane<ScopePane>(ScopePane::sceneIdentifier);
        ASSERT_TRUE(controller) << "the pane's scene is registered under its identifier";
    }
    static std::shared_ptr<Configuration> config() { return AppDelegate::shared()->config; }
    std::shared_ptr<platform::TableView> table() const { return controller->tableViewSpotlightSearchScope.lock(); }
    // Does not drain by itself, so a caller waits first where the change arrives later. It also
    // checks that the table has as many rows as the pane has entries.
    Strings rows() const {
        Strings out;
        for (const auto& e : controller->searchScopesForConfig) out.push_back(e->path);
        EXPECT_EQ(table()->numberOfRows(), static_cast<long>(out.size()));
        return out;
    }
    // With defaults A and B and the own folder C the result is A, B, C; own folders keep the order
    // given.
    Strings withDefaults(const Strings& own) const {
        Strings all = defaults;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    }
    std::shared_ptr<TableViewCellConfigSearchScope> cell(long row) const {
        return std::dynamic_pointer_cast<TableViewCellConfigSearchScope>(table()->viewAtColumn(0, row, true));
    }
    // The row's path colour, and whether its lock button shows.
    static std::pair<platform::Color, bool> state(const std::shared_ptr<TableViewCellConfigSearchScope>& row) {
        // The pair tells the red cases apart: red with a lock is a folder that exists but is
        // closed, red without one is a folder that is not there.
        return {*row->labelSearchScopePath.lock()->textColor(), !row->btnAccessLocked.lock()->isHidden()};
    }
    // Queues the panel's answer, presses the add segment that opens the panel, then waits for the
    // work that follows.
    void addChoosing(const platform::URL& url) {
        script->chooseInOpenPanel({url});
        press(controller->actionButtons, 0);
        drain();
    }
    std::string path(const std::string& name) const { return (root() / name).string(); }

    Strings defaults;
    std::shared_ptr<ScopePane> controller;
};

TEST_F(SearchScopePaneTest, DefaultFoldersLeadAndAreFixedOwnFoldersShowTheirState) {
    makeFolder("own");
    // Only own is made on disk; gone is listed without existing and so must turn red.
    config()->customSpotlightSearchScope = {path("own"), path("gone")};
    show(controller);
    // The rows' folders are looked at on a worker.
    drain();
    ASSERT_EQ(rows(), withDefaults({path("own"), path("gone")}));

    // With two default folders, for example, own is row 2 and gone is row 3.
    const long first = static_cast<long>(defaults.size());
    EXPECT_EQ(state(cell(0)), std::make_pair(panes::darkGrayColor(), false));
    EXPECT_FALSE(controller->shouldSelectRow(*table(), 0)) << "a default folder cannot be selected";
    EXPECT_EQ(state(cell(first)), std::make_pair(panes::controlTextColor(), false));
    EXPECT_EQ(state(cell(first + 1)), std::make_pair(panes::redColor(), false));
    EXPECT_EQ(cell(first + 1)->imageViewSearchscopePath.lock()->image(), platform::Image::imageNamed("status_unknown"));

    EXPECT_FALSE(controller->actionButtons.lock()->isEnabledForSegment(1));
    table()->selectRowIndexes(platform::IndexSet{first}, false);
    EXPECT_TRUE(controller->actionButtons.lock()->isEnabledForSegment(1));
    // Counting starts here, after the list was set up, so the one post expected comes from the
    // removal.
    PostCounter posts(Notifications::customSpotlightSearchScopeChanged);
    press(controller->actionButtons, 1);
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(config()->customSpotlightSearchScope, Strings{path("gone")});
    EXPECT_EQ(rows(), withDefaults({path("gone")})) << "the change notification shows the list again";

    // After own was removed, gone moved up into its place, so the same index now selects the last
    // own folder.
    table()->selectRowIndexes(platform::IndexSet{first}, false);
    press(controller->actionButtons, 1);
    EXPECT_EQ(rows(), defaults) << "removing the only own folder leaves the default rows";
}

TEST_F(SearchScopePaneTest, AddingAFolderStoresAGrantAndSkipsFoldersAlreadyListed) {
    makeFolder("docs");
    makeFolder("listed");
    config()->customSpotlightSearchScope = {path("listed")};
    show(controller);

    PostCounter posts(Notifications::customSpotlightSearchScopeChanged);
    // Three attempts that must change nothing: a default folder, an own folder already listed, and
    // a cancelled panel. The count of posts stays at zero through all of them.
    addChoosing(platform::URL::fileURL(defaults.front(), true));
    addChoosing(folderURL("listed"));
    script->cancelOpenPanel();
    press(controller->actionButtons, 0);
    drain();
    EXPECT_EQ(posts.count, 0);
    EXPECT_EQ(config()->customSpotlightSearchScope, Strings{path("listed")});

    addChoosing(folderURL("docs"));
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(config()->customSpotlightSearchScope, (Strings{path("listed"), path("docs")}));
    // Choosing an existing folder also stores a bookmark for it, beside the entry in the search
    // scope.
    EXPECT_TRUE(SandboxFileAccess::shared()->persistanceBookmarkStorage()->bookmarkData(folderURL("docs")));
    EXPECT_EQ(rows(), withDefaults({path("listed"), path("docs")}));
    // The new folder is the second own one, hence one past the first own row.
    EXPECT_EQ(state(cell(static_cast<long>(defaults.size()) + 1)), std::make_pair(panes::controlTextColor(), false));

    // A folder that is not there is added as it is, without a grant.
    addChoosing(folderURL("missing"));
    EXPECT_EQ(config()->customSpotlightSearchScope.back(), path("missing"));
    EXPECT_FALSE(SandboxFileAccess::shared()->persistanceBookmarkStorage()->bookmarkData(folderURL("missing")));
}

TEST_F(SearchScopePaneTest, AChangeWhileTheSettingsAreClosedWaitsForTheNextAppearance) {
    const auto window = show(controller);
    window->close();
    // The assignment is followed by an explicit post, as a change from outside the pane would be.
    // The closed pane keeps showing the defaults until its window comes back on screen.
    config()->customSpotlightSearchScope = {path("imported")};
    platform::NotificationCenter::defaultCenter().post(Notifications::customSpotlightSearchScopeChanged);
    EXPECT_EQ(rows(), defaults);
    window->makeKeyAndOrderFront();
    EXPECT_EQ(rows(), withDefaults({path("imported")}));
}

TEST_F(SearchScopePaneTest, TheLockOfAClosedFolderAsksForAccess) {
    // Switched on before the access tests run, because their results are looked for in the log
    // below.
    config()->setDebugLogging(true);
    makeFolder("closed");
    // The folder exists but is not among those access is allowed to, which gives the red row with
    // a lock rather than the plain red of a missing folder.
    restrictAccessTo({"elsewhere"});
    config()->customSpotlightSearchScope = {path("closed")};
    show(controller);
    drain();
    const long row = static_cast<long>(defaults.size());
    auto closed = cell(row);
    ASSERT_EQ(state(closed), std::make_pair(panes::redColor(), true));

    // Refused: still closed.
    script->cancelOpenPanel();
    closed->btnAccessLocked.lock()->performClick(nullptr);
    drain();
    EXPECT_EQ(state(closed), std::make_pair(panes::redColor(), true));
    EXPECT_TRUE(logs().contains("Access-Test for " + folderURL("closed").absoluteString() + " -> Access denied"));

    // Granted in the permission panel: open, the lock goes.
    script->chooseInOpenPanel({folderURL("closed")});
    // The same cell object is clicked again and checked afterwards, so the row has to update in
    // place once access is granted.
    closed->btnAccessLocked.lock()->performClick(nullptr);
    drain();
    EXPECT_EQ(state(closed), std::make_pair(panes::controlTextColor(), false));
    EXPECT_TRUE(logs().contains("Access-Test for " + folderURL("closed").absoluteString() + " -> Access possible"));
}

}  // namespace
