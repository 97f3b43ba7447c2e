// Text typed into an entry's popup and not yet confirmed when the program
// ends, on the Qt backend (offscreen): whichever way the end comes, the
// comment being typed is the user's change and reaches the settings file.

#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "drawing/controls/CustomTextField.h"
#include "mainwindow/TableViewPopup.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/qt/QtDesktop.h"
#include "platform/carbon/HotKeyService.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "support/MainWindowSupport.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;

namespace {

std::string settingsFileBytes() {
    std::ifstream in(platform::Paths::configFolder() / "org.frelt.Frelt.plist", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WayToEnd {
    const char* name;
    std::function<void(AppDelegate&)> end;
};

class EndWhileTypingTest : public QtKitTest, public ::testing::WithParamInterface<WayToEnd> {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        platform::Workspace::setShared(platform::RecordingWorkspace::make());
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        registerInterfaceResources();
        installShellRequests();
    }
};

TEST_P(EndWhileTypingTest, TheCommentBeingTypedInAnEntrysPopupIsSaved) {
    const auto delegate = AppDelegate::shared();
    platform::Application::shared()->setDelegate(delegate);
    // The stored lists were read, as at every start: only then are they written.
    delegate->config->loadConfig();
    const auto entry = mainwindowsupport::link("Alpha");
    const auto store = DataStorage::shared();
    store->addToAllData(entry);
    store->rebuildData(RebuildDataReason::datastorageInitialize);
    mainwindowsupport::present(MainWindowState::window);
    const auto window = FreltManager::shared()->windowControllerMain()->window();
    ASSERT_TRUE(window && window->isKeyWindow());
    store->filterCurrentData()->resetFilter();
    store->filterCurrentData()->applyFilter();
    settle();

    // A right click on the row opens its popup; a click in its comment, and
    // typing, neither Return nor Tab.
    const auto table = FreltManager::shared()->viewControllerMain()->mainTableView.lock();
    const platform::Rect row = table->rectOfRow(0);
    userinput::rightClick(*window, table->convertPointToWindow({row.midX(), row.midY()}));
    settle();
    const auto popup = table->popupMenu->tableViewPopupViewController();
    ASSERT_EQ(popup->item, entry);
    const auto comment = popup->comment.lock();
    userinput::click(*comment);
    settle();
    ASSERT_TRUE(comment->currentEditor()) << "the comment took no keyboard";
    userinput::type(*popup->view()->window(), "typed as the session ended");
    settle();
    ASSERT_EQ(entry->comment(), "") << "the comment was handed over before the end";

    GetParam().end(*delegate);

    EXPECT_EQ(entry->comment(), "typed as the session ended");
    EXPECT_NE(settingsFileBytes().find("typed as the session ended"), std::string::npos)
        << "the settings file lacks the comment";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndWhileTypingTest,
    ::testing::Values(
        // Quit in the tray's menu, or a signal (logout, a closed terminal).
        WayToEnd{"Quit", [](AppDelegate&) { platform::Application::shared()->terminate(); }},
        // The X server goes away: the toolkit says so and ends the process
        // with exit() right after, which leaves no later moment to save in.
        WayToEnd{"XServerGone",
                 [](AppDelegate& delegate) {
                     platform::qt::onDisplayConnectionLost([&delegate] { delegate.saveAtUnaskedExit(); });
                     qWarning("The X11 connection broke (error %d). Did the X11 server die?", 1);
                     platform::qt::onDisplayConnectionLost(nullptr);
                 }}),
    [](const ::testing::TestParamInfo<WayToEnd>& info) { return std::string(info.param.name); });

}  // namespace
