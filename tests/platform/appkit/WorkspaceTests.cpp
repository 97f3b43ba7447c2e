#include <gtest/gtest.h>

#include "platform/appkit/Application.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/SingleInstance.h"
#include "support/FreltTest.h"
#include "support/KitHarness.h"

using namespace platform;

namespace {

class WorkspaceTest : public FreltTest {
protected:
    std::shared_ptr<RecordingWorkspace> workspace = RecordingWorkspace::make();
};

TEST_F(WorkspaceTest, RunningApplicationsAreObservedWithAnInitialReport) {
    auto app = [](const char* path) {
        auto a = std::make_shared<RunningApplication>();
        a->bundleURL = URL::fileURL(path);
        return a;
    };
    auto editor = app("/apps/editor.desktop");
    auto browser = app("/apps/browser.desktop");
    workspace->applicationsDidLaunch({editor});

    std::vector<std::string> seen;
    auto observation = workspace->observeRunningApplications([&](const RunningApplicationsChange& c) {
        std::string line = c.initial ? "initial" : "change";
        for (const auto& a : c.added) line += " +" + a->bundleURL->lastPathComponent();
        for (const auto& a : c.removed) line += " -" + a->bundleURL->lastPathComponent();
        seen.push_back(line);
    });
    workspace->applicationsDidLaunch({browser, editor});  // editor already runs: not new
    workspace->applicationsDidTerminate({editor});
    workspace->applicationsDidTerminate({editor});  // gone already: no report
    observation.cancel();
    workspace->applicationsDidLaunch({editor});

    EXPECT_EQ(seen, (std::vector<std::string>{"initial +editor.desktop", "change +browser.desktop", "change -editor.desktop"}));
    EXPECT_EQ(workspace->runningApplications().size(), 2u);
}

TEST_F(WorkspaceTest, VolumeAndSleepNotificationsGoToTheWorkspaceCentre) {
    std::vector<std::string> seen;
    auto observe = [&](const std::string& name) {
        return workspace->notificationCenter().observe(name, nullptr, [&](const Notification& n) {
            auto it = n.userInfo.find(workspacenotification::devicePathKey);
            seen.push_back(n.name + " " + (it == n.userInfo.end() ? std::string("-") : it->second.description()));
        });
    };
    auto a = observe(workspacenotification::didMount);
    auto b = observe(workspacenotification::didUnmount);
    auto c = observe(workspacenotification::willSleep);
    int onDefaultCentre = 0;
    auto d = NotificationCenter::defaultCenter().observe("", nullptr, [&](const Notification&) { ++onDefaultCentre; });

    workspace->postDidMount("/media/usb");
    workspace->postDidUnmount("/media/usb");
    workspace->postWillSleep();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].find("NSWorkspaceDidMountNotification"), std::string::npos);
    EXPECT_NE(seen[0].find("/media/usb"), std::string::npos);
    EXPECT_EQ(onDefaultCentre, 0);
}

// A workspace one test installs must not serve the next; without one,
// nothing is ever launched for real.
TEST_F(WorkspaceTest, AnInstalledWorkspaceServesUntilTheResetBetweenTests) {
    Workspace::setShared(workspace);
    EXPECT_EQ(Workspace::shared(), workspace);
    singleinstance::resetAll();
    auto byDefault = Workspace::shared();
    EXPECT_NE(byDefault, workspace);
    EXPECT_NE(std::dynamic_pointer_cast<RecordingWorkspace>(byDefault), nullptr) << "the default launches nothing";
}

// --- status item

TEST_F(WorkspaceTest, StatusButtonSendsOnLeftDownAndRightUp) {
    auto item = StatusBar::systemStatusBar()->statusItemWithLength(statusitemlength::square);
    auto button = item->button();
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->window());
    std::vector<std::string> seen;
    button->setActionHandler([&](const std::shared_ptr<Control>&) {
        seen.push_back(std::to_string(static_cast<int>(Application::shared()->currentEvent()->type)));
    });
    button->sendActionOn(eventmask::leftMouseDown | eventmask::rightMouseUp);
    EXPECT_EQ(button->sendActionOnMask(), 18u);
    auto window = button->window();
    window->orderFront();
    const Point p = kit::centerInWindow(*button);
    kit::click(window, p);
    kit::rightClick(window, p);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(button->frame().size, (Size{22, 22}));

    StatusBar::systemStatusBar()->setAvailable(false);
    EXPECT_EQ(StatusBar::systemStatusBar()->statusItemWithLength(statusitemlength::square)->button(), nullptr);
}

// A backend asks whether there is a tray without waiting for the answer
// (a tray's service that is slow or hung would hold the program). Where the
// answer is in when the first item is made, the item is made with it and
// whoever waits for it runs at once; otherwise the items made meanwhile
// have no button, and when the answer comes they get their buttons (where
// there is a tray) before those waiting run, once. A wait that ended first
// is not run.
TEST_F(WorkspaceTest, AnOpenTrayQuestionHoldsNothingAndItsAnswerReachesTheItemsAndThoseWaiting) {
    struct Case {
        const char* name;
        bool inAtOnce;
        bool present;
    };
    for (const Case& c : {Case{"answered by the first item, a tray", true, true},
                          Case{"answered by the first item, none", true, false},
                          Case{"answered later, a tray", false, true},
                          Case{"answered later, none", false, false}}) {
        SCOPED_TRACE(c.name);
        singleinstance::resetAll();
        const auto bar = StatusBar::systemStatusBar();
        auto answer = std::make_shared<std::optional<bool>>();
        if (c.inAtOnce) *answer = c.present;
        auto consulted = std::make_shared<int>(0);
        bar->setAvailabilityAsked([answer, consulted] {
            ++*consulted;
            return *answer;
        });
        EXPECT_FALSE(bar->isAvailable());
        EXPECT_EQ(*consulted, 0);

        const auto item = bar->statusItemWithLength(statusitemlength::square);
        EXPECT_EQ(*consulted, 1);
        EXPECT_EQ(item->button() != nullptr, c.inAtOnce && c.present);
        int ran = 0;
        bool buttonWhenRun = false;
        auto waiting = bar->whenAvailabilityKnown([&] {
            ++ran;
            buttonWhenRun = item->button() && item->button()->window();
        });
        int droppedRan = 0;
        auto dropped = bar->whenAvailabilityKnown([&] { ++droppedRan; });
        EXPECT_EQ(ran, c.inAtOnce ? 1 : 0);
        if (!c.inAtOnce) {
            dropped.cancel();
            EXPECT_FALSE(bar->isAvailabilityKnown());
            EXPECT_FALSE(bar->isAvailable());
            EXPECT_EQ(ran, 0);
            *answer = c.present;
            bar->availabilityAnswerCame();
            EXPECT_EQ(droppedRan, 0) << "a wait that ended ran";
        }
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(buttonWhenRun, c.present);
        EXPECT_TRUE(bar->isAvailabilityKnown());
        EXPECT_EQ(bar->isAvailable(), c.present);

        // Answered: not consulted again, and nothing runs twice.
        const int consultedThen = *consulted;
        bar->availabilityAnswerCame();
        EXPECT_EQ(bar->statusItemWithLength(statusitemlength::square)->button() != nullptr, c.present);
        EXPECT_EQ(*consulted, consultedThen);
        EXPECT_EQ(ran, 1);
    }
}

// A plain answer given while the question is open settles it: the items
// made meanwhile get their buttons and those waiting run; the backend's
// answer is no longer asked for.
TEST_F(WorkspaceTest, APlainAnswerSettlesAnOpenTrayQuestion) {
    const auto bar = StatusBar::systemStatusBar();
    auto consulted = std::make_shared<int>(0);
    bar->setAvailabilityAsked([consulted]() -> std::optional<bool> {
        ++*consulted;
        return std::nullopt;
    });
    const auto item = bar->statusItemWithLength(statusitemlength::square);
    EXPECT_EQ(item->button(), nullptr);
    int ran = 0;
    auto waiting = bar->whenAvailabilityKnown([&] { ++ran; });
    EXPECT_EQ(ran, 0);

    bar->setAvailable(true);
    EXPECT_EQ(ran, 1);
    EXPECT_NE(item->button(), nullptr);
    const int consultedThen = *consulted;
    EXPECT_NE(bar->statusItemWithLength(statusitemlength::square)->button(), nullptr);
    bar->availabilityAnswerCame();
    EXPECT_EQ(*consulted, consultedThen);
    EXPECT_EQ(ran, 1);
}

}  // namespace
