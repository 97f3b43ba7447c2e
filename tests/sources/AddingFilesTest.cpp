// Adding files and folders by hand: one entry per path (case ignored), the
// tag it is added under, the access test, a busy store, and the open panel as
// a sheet (keeping a grant) or run modally.

#include "sources/discovery/DatastorageHandlerFilesystemObjects.h"

#include <gtest/gtest.h>

#include "SourcesTestSupport.h"
#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/ShellRequests.h"
#include "support/MainWindowSupport.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/appkit/ViewController.h"
#include "platform/appkit/Window.h"
#include "sources/access/SandboxFileAccess.h"
#include "store/DataStorage.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

// Fixture for adding single files and folders through the store's file system handler. The handler
// and the store are shared objects, fetched again at each call, so a test sees the state that its
// own earlier steps left there.
class AddingFilesTest : public SourcesTest {
protected:
    void SetUp() override {
        SourcesTest::SetUp();
        frelt::installShellRequests();
        // The tests read the outcome of the access test from log lines, so debug logging is turned
        // on before any of them adds something.
        AppDelegate::shared()->config->setDebugLogging(true);
    }
    static std::shared_ptr<DatastorageHandlerFilesystemObjects> handler() {
        return DataStorage::shared()->filesystemHandler();
    }
    static std::size_t entries() { return DataStorage::shared()->allData()->count(); }
};

TEST_F(AddingFilesTest, OneEntryPerPathWithTheTagItIsAddedUnder) {
    const auto mail = makeFile("Apps/Mail.desktop", "[Desktop Entry]\nType=Application\nName=Mail\nExec=mail\n");
    EXPECT_EQ(handler()->addFilesystemObjectToDatabase(mail, std::string("")), DataStorage::addResultAdded);
    EXPECT_TRUE(DataStorage::shared()->entryWithPath(mail)->tags().empty()) << "an empty tag is no tag";
    // Duplicate does not mean that nothing happened: the count stays at 1, but the entry already
    // there takes the tag of this second call.
    EXPECT_EQ(handler()->addFilesystemObjectToDatabase(mail, std::string("Mail")), DataStorage::addResultDuplicate);
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(DataStorage::shared()->entryWithPath(mail)->tags(), Strings{"Mail"});
    // A file whose name differs only in case is another file.
    const auto lower = makeFile("Apps/mail.desktop", "[Desktop Entry]\nType=Application\nName=mail\nExec=mail\n");
    EXPECT_EQ(handler()->addFilesystemObjectToDatabase(lower, std::string("Other")), DataStorage::addResultAdded);
    EXPECT_EQ(entries(), 2u);
    // The tag Other went to the new entry alone.
    EXPECT_EQ(DataStorage::shared()->entryWithPath(mail)->tags(), Strings{"Mail"});

    const auto doc = makeFile("doc.txt");
    EXPECT_EQ(handler()->addFilesystemObjectToDatabase(doc, std::string("Work")), DataStorage::addResultAdded);
    EXPECT_EQ(DataStorage::shared()->entryWithPath(doc)->tags(), Strings{"Work"});
    // Earlier additions can have logged lines of this kind too, so back() takes the latest, which
    // is the one for doc.txt.
    EXPECT_EQ(loggedAfter("Access-Test for ").back(), platform::URL::fileURL(doc).absoluteString() + " -> Access possible");
}

TEST_F(AddingFilesTest, ABusyStoreOrADeclinedAccessAddsNothing) {
    const auto doc = makeFile("closed/doc.txt");
    DataStorage::shared()->setState(DatastorageState::rebuildData);
    EXPECT_EQ(handler()->addFilesystemObjectToDatabase(doc), DataStorage::addResultNotIdle);
    EXPECT_TRUE(logs().contains(
        "! addFilesystemObjectToDatabase - Want to add entry to Database, but Database was not idle! Entry: " + doc));
    // Idle again, or the next call would end with addResultNotIdle and never reach the access
    // test.
    DataStorage::shared()->setState(DatastorageState::idle);

    // The file lies in the folder closed, outside the one place left open, so adding it has to ask
    // for permission.
    restrictAccessTo({"elsewhere"});
    // Queued beforehand, because the panel opens and is answered inside the call that follows.
    script->cancelOpenPanel();  // the permission panel, in the middle of adding
    EXPECT_EQ(handler()->addFilesystemObjectToDatabase(doc), DataStorage::addResultInvalid);
    EXPECT_EQ(loggedAfter("Access-Test for ").back(), platform::URL::fileURL(doc).absoluteString() + " -> Access denied");
    EXPECT_EQ(entries(), 0u);
}

TEST_F(AddingFilesTest, TheModalPanelClosesTheMainWindowAndKeepsNoGrant) {
    const auto folder = makeFolder("projects");
    // The main window is put up first, so that the check inside the panel's answer can tell that
    // it was closed.
    mainwindowsupport::present(MainWindowState::window);
    PostCounter posted(Notifications::datastorageFilesystemObjectAddedOrModified);
    // The answer runs when the panel opens, so its checks see the application at that moment,
    // before the folder is handed back.
    script->answerOpenPanel([&](platform::OpenPanel& panel) {
        EXPECT_FALSE(mainWindowIsVisible(FreltManager::shared()->mainWindowState())) << "closed first";
        EXPECT_EQ(panel.message(), "Select a file or folder to add it to the list");
        EXPECT_TRUE(panel.canChooseDirectories());
        EXPECT_FALSE(panel.allowsMultipleSelection());
        return platform::PanelAnswer{platform::modalresponse::ok, {platform::URL::fileURL(folder, true)}};
    });
    // Without a view controller there is no window to carry a sheet, and the panel runs modally.
    handler()->addFilesystemObjectsWithOpenPanel(nullptr, std::string("Code"));
    // Lets queued work finish before the entry and the notification are checked.
    drain();
    EXPECT_TRUE(DataStorage::shared()->entryWithPath(folder));
    EXPECT_EQ(posted.count, 1);
    EXPECT_FALSE(SandboxFileAccess::shared()->persistanceBookmarkStorage()->bookmarkData(platform::URL::fileURL(folder, true)));

    script->cancelOpenPanel();
    handler()->addFilesystemObjectsWithOpenPanel(nullptr, std::nullopt);
    EXPECT_EQ(posted.count, 1) << "a cancelled panel adds, rebuilds and posts nothing";
}

TEST_F(AddingFilesTest, TheSheetKeepsAGrantUnlessOneCoversTheChoice) {
    auto controller = std::make_shared<platform::ViewController>();
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 400, 300));
    // The handler is given only the controller, and this is what ties it to a window that can
    // carry the sheet.
    window->setContentViewController(controller);
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    const auto first = platform::URL::fileURL(makeFolder("a"), true);
    script->chooseInOpenPanel({first});
    handler()->addFilesystemObjectsWithOpenPanel(controller, std::nullopt);
    drain();
    EXPECT_TRUE(storage->bookmarkData(first));
    EXPECT_TRUE(DataStorage::shared()->entryWithPath(first.path()));

    // A folder inside a granted one is covered already.
    const auto inner = platform::URL::fileURL(makeFolder("a/inner"), true);
    // Grants are counted before and after, so the check holds however many the storage has
    // already: only a difference would mean that the inner folder got its own.
    std::size_t grants = 0;
    storage->forEachBookmark([&](const platform::URL&, const platform::Data&) { ++grants; });
    script->chooseInOpenPanel({inner});
    handler()->addFilesystemObjectsWithOpenPanel(controller, std::nullopt);
    drain();
    std::size_t after = 0;
    storage->forEachBookmark([&](const platform::URL&, const platform::Data&) { ++after; });
    EXPECT_EQ(after, grants);
    // Being covered spares the folder a grant of its own, not its entry in the store.
    EXPECT_TRUE(DataStorage::shared()->entryWithPath(inner.path()));
}

}  // namespace
