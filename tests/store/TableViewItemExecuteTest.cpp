/*
 * Checks what executing an entry does: which log line it writes, whether it posts
 * executeTableviewItem, and what it asks the workspace to open. Executing posts at once but leaves
 * the opening to the main queue, so the tests execute, look at the notification, call drain() and
 * then read the recorded workspace calls. ExecuteRecorder ties the two together by noting how many
 * calls the workspace had seen when the post arrived. Tag entries take another route, which ends
 * in the sidebar or in launching all entries of the tag. The last test covers showing an entry in
 * the file manager.
 */
#include "TableViewItemTestSupport.h"
#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "support/MainWindowSupport.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/ModalScript.h"
#include "platform/foundation/SingleInstance.h"
#include "support/SidebarSupport.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

// Records "executeTableviewItem" with what the workspace had been asked by then.
class ExecuteRecorder {
public:
    // The callback captures this, so the recorder must stay where it was made while the
    // observation lasts. The workspace pointer is stored first, because the callback reads it.
    explicit ExecuteRecorder(std::shared_ptr<platform::RecordingWorkspace> workspace) : workspace_(std::move(workspace)) {
        observation_ = platform::NotificationCenter::defaultCenter().observe(
            Notifications::executeTableviewItem, nullptr, [this](const platform::Notification& n) {
                ++posts;
                objectWasEmpty = !n.object.has_value();
                // Taken inside the callback, since the order of post and opening cannot be told
                // from the final counts. Zero here and one call after drain() means that the post
                // came first.
                workspaceCallsAtPost = workspace_->calls().size();
            });
    }
    int posts = 0;
    bool objectWasEmpty = false;
    std::size_t workspaceCallsAtPost = 0;

private:
    std::shared_ptr<platform::RecordingWorkspace> workspace_;
    // Declared last and so destroyed first: the observation goes before the workspace pointer its
    // callback uses.
    platform::Subscription observation_;
};

}  // namespace

TEST_F(EntryTest, WebLinkPostsBeforeTheOpeningIsQueued) {
    auto link = TableViewItem::initForURL("https://example.org/a", "Example", "");
    ExecuteRecorder executed(workspace);
    ChangeRecorder changes;
    link->executeWithArguments();
    EXPECT_EQ(executed.posts, 1);
    EXPECT_TRUE(executed.objectWasEmpty);
    EXPECT_TRUE(logs().contains("execute URL: https://example.org/a"));
    EXPECT_TRUE(workspace->calls().empty());  // the opening waits for the main queue
    // Runs the queued opening. Before this line the recorded calls are empty, after it there is
    // one.
    drain();
    EXPECT_EQ(executed.workspaceCallsAtPost, 0u);
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].kind, platform::WorkspaceCall::Kind::openURLWithConfiguration);
    EXPECT_EQ(workspace->calls()[0].urls.at(0).string(), "https://example.org/a");
    EXPECT_TRUE(changes.posts.empty());  // executing writes no field
}

// The log line names the path at the time of the call, the opening uses the path at the time the
// queue gets to it.
TEST_F(EntryTest, FileEntryOpensThePathCurrentWhenTheQueuedBlockRuns) {
    const auto first = makeFile("first.txt");
    const auto second = makeFile("second.txt");
    auto file = TableViewItem::initForExternalNonSpotlightObject(first);
    ExecuteRecorder executed(workspace);
    file->executeWithArguments();
    EXPECT_TRUE(logs().contains("execute: " + first));
    // Changed between queuing and running, so the URL that arrives at the workspace shows which of
    // the two moments counts.
    file->setPath(second);
    drain();
    EXPECT_EQ(executed.posts, 1);
    // The default application is asked for first; without one, the file opens itself.
    ASSERT_EQ(workspace->calls().size(), 2u);
    EXPECT_EQ(workspace->calls()[1].urls.at(0), platform::URL::fileURL(second));
    EXPECT_TRUE(logs().contains("open successful: [" + platform::URL::fileURL(second).absoluteString() + "]"));
}

TEST_F(EntryTest, ApplicationEntryHandsTheArgumentsToTheApplication) {
    const auto app = makeApplication("apps/viewer.desktop", "Viewer");
    const auto doc = makeFile("doc.txt");
    auto entry = TableViewItem::initForExternalNonSpotlightObject(app);
    entry->executeWithArguments(Strings{"file://" + doc});
    drain();
    ASSERT_EQ(workspace->calls().size(), 1u);
    const auto call = workspace->calls()[0];
    EXPECT_EQ(call.kind, platform::WorkspaceCall::Kind::openURLsWithApplication);
    EXPECT_EQ(call.applicationURL, platform::URL::fileURL(app));
    ASSERT_EQ(call.urls.size(), 1u);
    EXPECT_EQ(call.urls[0], platform::URL::fileURL(doc));
}

// Neither text has a scheme, so the entry logs "execute: " like a file, not "execute URL: ". The
// post is still made, but the workspace is asked for nothing.
TEST_F(EntryTest, LinksWithoutASchemeOrPathAreTreatedAsFilePaths) {
    for (const std::string path : {"example.org", ""}) {
        SCOPED_TRACE(path);
        logs().clear();
        auto link = TableViewItem::initForURL(path, "Host", "");
        ExecuteRecorder executed(workspace);
        // No such file here: that is said, in the entry's own words.
        if (!path.empty())
            platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
                // rfind with position 0 matches only at the very start, so this tests that the
                // text begins with the entry's path.
                EXPECT_EQ(alert.informativeText().rfind(path + " cannot be reached", 0), 0u) << alert.informativeText();
                return platform::AlertAnswer{};
            });
        link->executeWithArguments();
        drain();
        EXPECT_EQ(executed.posts, 1);
        EXPECT_TRUE(logs().contains("execute: " + path));
        EXPECT_TRUE(workspace->calls().empty());
    }
}

// A shortcut URL gets an input parameter only if there are arguments and it names none itself. The
// name is matched without regard to case: the URL with "INPUT=clipboard" stays as it is. An empty
// argument list counts like no arguments.
TEST_F(EntryTest, ShortcutInputComesFromTheArgumentsUnlessTheURLNamesIt) {
    struct Case {
        std::string url;
        TableViewItem::Arguments arguments;
        std::string opened;
    };
    const std::string plain = "shortcuts://run-shortcut?name=Resize";
    const std::string withInput = "shortcuts://run-shortcut?name=Resize&INPUT=clipboard";
    const std::vector<Case> cases{
        {plain, Strings{"file:///a", "file:///b"}, plain + "&input=%%selectedFileObjects%%"},
        {plain, std::nullopt, plain},
        {plain, Strings{}, plain},
        {withInput, Strings{"file:///a"}, withInput},
        {withInput, std::nullopt, withInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        logs().clear();
        // All cases share one workspace, and each expects exactly one call.
        workspace->clearCalls();
        auto shortcut = TableViewItem::initForShortcutsURL(c.url, "Resize", "");
        ExecuteRecorder executed(workspace);
        shortcut->executeWithArguments(c.arguments);
        EXPECT_EQ(executed.posts, 1);
        EXPECT_TRUE(logs().contains("execute Shortcut-URL: " + c.url));
        drain();
        EXPECT_TRUE(logs().contains("Open URL: " + c.opened));
        // The opener fills the placeholder with the handed-in files.
        ASSERT_EQ(workspace->calls().size(), 1u);
        // The log shows the URL with its placeholder, the workspace receives it filled in. For a
        // case with "%%" the sent text is therefore checked for its beginning, "&input=file", and
        // for having no placeholder left.
        const std::string sent = workspace->calls()[0].urls.at(0).string();
        if (c.opened.find("%%") == std::string::npos) {
            EXPECT_EQ(sent, c.opened);
        } else {
            EXPECT_EQ(sent.find("%%"), std::string::npos);
            EXPECT_NE(sent.find("&input=file"), std::string::npos) << sent;
        }
    }
}

// A shortcut entry with a web address is not opened as an ordinary link instead: there is no post,
// no call and no link message in the log.
TEST_F(EntryTest, ShortcutOfAnotherSchemeDoesNothing) {
    auto shortcut = TableViewItem::initForShortcutsURL("https://example.org", "Web", "");
    ExecuteRecorder executed(workspace);
    shortcut->executeWithArguments(Strings{"x"});
    drain();
    EXPECT_EQ(executed.posts, 0);
    EXPECT_TRUE(workspace->calls().empty());
    EXPECT_FALSE(logs().contains("execute URL: https://example.org"));
}

// The option key reverses the setting: launching all happens when exactly one of the two is on.
// With both on the tag is selected, as with both off. Selecting needs a window or popover on
// screen, so a plain click while hidden does neither; launching all works while hidden too.
TEST_F(EntryTest, TagEntrySelectsItsTagOrLaunchesAll) {
    struct Case {
        const char* what;
        bool setting;
        bool optionHeld;
        MainWindowState windowState;
        bool expectSelected;
        bool expectLaunchAll;
    };
    const std::vector<Case> cases{
        {"plain click in the shown window", false, false, MainWindowState::window, true, false},
        {"attached popover", false, false, MainWindowState::popover, true, false},
        {"window not shown", false, false, MainWindowState::notVisible, false, false},
        {"option held", false, true, MainWindowState::window, false, true},
        {"setting on", true, false, MainWindowState::window, false, true},
        {"setting on, option held", true, true, MainWindowState::window, true, false},
        {"launch all while hidden", true, false, MainWindowState::notVisible, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logs().clear();
        const auto config = AppDelegate::shared()->config;
        config->setDebugLogging(true);
        config->selectingTagsInMainWindowLaunchAll = c.setting;
        auto manager = FreltManager::shared();
        mainwindowsupport::present(c.windowState);
        auto viewController = manager->viewControllerMain();
        viewController->setModifierFlagsContainOptionKey(c.optionHeld);
        // The tag has to be in the sidebar before it is built, or there is no row to select. The
        // second tag makes a wrong selection visible.
        sidebarsupport::addVisibleTags({"Other", "Work|Mail"});
        const auto outline = sidebarsupport::buildMainSidebar();
        ASSERT_TRUE(outline);

        auto tag = TableViewItem::initForTag("Work|Mail", "Tag [Work|Mail]");
        ExecuteRecorder executed(workspace);
        tag->executeWithArguments();
        drain();
        // Unlike links and files, a tag entry posts no executeTableviewItem and opens nothing
        // itself.
        EXPECT_EQ(executed.posts, 0);
        EXPECT_TRUE(workspace->calls().empty());
        EXPECT_EQ(outline->selectedTagName() == std::optional<std::string>("Work|Mail"), c.expectSelected);
        const auto& filtered = viewController->sectionViewSelectedItem;
        EXPECT_EQ(filtered && filtered->tag() == "Work|Mail", c.expectSelected) << "the entry table follows";
        EXPECT_EQ(logs().contains("launchAllEntriesOfTag: Work|Mail"), c.expectLaunchAll);
        // Clears the shared objects so that the selection and settings of this case do not reach
        // the next. The test's workspace and its shell requests then have to be put back.
        platform::singleinstance::resetAll();
        platform::Workspace::setShared(workspace);
        installShellRequests();
    }
}

TEST_F(EntryTest, ExecutingLeavesTheReachabilityCacheAlone) {
    auto file = TableViewItem::initForExternalNonSpotlightObject(makeFile("c.txt"));
    const auto checked = file->lastReachableCheckDateTime();
    // Moves the clock so that a new file test would leave a different time stamp. Executing must
    // also leave the last-used date unset.
    advance(1);
    file->executeWithArguments();
    drain();
    EXPECT_EQ(file->lastReachableCheckDateTime(), checked);
    EXPECT_FALSE(file->lastUsedDate());
}

TEST_F(EntryTest, ShowInFinderAsksTheWorkspaceOnlyForReachableEntries) {
    const auto path = makeFile("shown.txt");
    auto file = TableViewItem::initForExternalNonSpotlightObject(path);
    EXPECT_TRUE(file->showInFinder());
    ASSERT_EQ(workspace->callDescriptions().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].file, path);
    EXPECT_EQ(workspace->calls()[0].rootPath, "");

    // Deleted after its look-ups: the cached answer still says reachable.
    EXPECT_TRUE(file->isReachable());
    std::filesystem::remove(path);
    // Two seconds are within the five for which a reachability answer holds, so the deleted file
    // is still shown.
    advance(2);
    EXPECT_TRUE(file->showInFinder());

    // Nothing was ever at this path, so the first look already says unreachable, and the workspace
    // must not be asked.
    auto missing = TableViewItem::initForExternalNonSpotlightObject((root() / "missing").string());
    workspace->clearCalls();
    EXPECT_FALSE(missing->showInFinder());
    EXPECT_TRUE(workspace->calls().empty());
}
