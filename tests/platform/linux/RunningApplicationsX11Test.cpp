// The running applications of a real X server: Xvfb with openbox, which keeps
// the client list, and a test window whose WM_CLASS matches a test desktop
// entry. Skipped, with the reason, where Xvfb or openbox is missing.

#include "platform/linux/RunningApplicationsX11.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/appkit/RecordingWorkspace.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/linux/DesktopEntryCrawler.h"
#include "platform/linux/X11WindowActivation.h"
#include "support/FreltTest.h"
#include "support/x11/PrivateXServer.h"

using namespace platform;

namespace {

class RunningApplicationsX11Test : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        if (const auto why = testx11::PrivateXServer::whyMissing(); !why.empty()) GTEST_SKIP() << why;
        server = std::make_unique<testx11::PrivateXServer>();
        const auto failed = server->start();
        ASSERT_EQ(failed, "");
        display = server->display;
        connection = server->connection;
    }
    void TearDown() override {
        server.reset();
        FreltTest::TearDown();
    }

    xcb_atom_t atom(const char* name) { return server->atom(name); }
    xcb_window_t openWindow(const std::string& instance, const std::string& wmClass) {
        const auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t w = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const std::string classes = instance + '\0' + wmClass + '\0';
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            classes.size(), classes.data());
        xcb_map_window(connection, w);
        xcb_flush(connection);
        // While it starts, the window manager may drop a map request it was
        // handed: ask again until the window is on its client list.
        auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(eventually([&] {
            if (server->onClientList(w)) return true;
            if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(100)) {
                xcb_map_window(connection, w);
                xcb_flush(connection);
                asked = std::chrono::steady_clock::now();
            }
            return false;
        })) << "openbox did not manage the window";
        return w;
    }
    // Runs the loop (X events arrive through it) until the condition holds;
    // a change of the client list is looked at a moment after it comes.
    bool runUntil(const std::function<bool()>& condition) {
        return eventually([&] {
            drain();
            advance(0.1);
            drain();
            return condition();
        });
    }
    bool runs(const std::shared_ptr<RecordingWorkspace>& workspace, const std::string& path) {
        for (const auto& app : workspace->runningApplications())
            if (app->bundleURL && app->bundleURL->path() == path) return true;
        return false;
    }

    // Writes the desktop entry `file` with `fields` into the applications
    // folder; its path.
    std::string writeEntry(const std::string& file, const std::string& fields) {
        std::filesystem::create_directories(applicationsFolder());
        const std::string path = (applicationsFolder() / file).string();
        std::ofstream(path) << "[Desktop Entry]\nType=Application\n" << fields;
        return path;
    }
    static std::filesystem::path applicationsFolder() { return Paths::dataHome() / "applications"; }
    // Matched by its StartupWMClass, FreltProbe.
    std::string writeProbe() {
        return writeEntry("org.frelt.Probe.desktop", "Name=Probe\nExec=probe\nStartupWMClass=FreltProbe\n");
    }
    // Matched by its desktop id against WM_CLASS.
    std::string writeSketchpad() { return writeEntry("sketchpad.desktop", "Name=Sketchpad\nExec=sketchpad\n"); }

    std::unique_ptr<testx11::PrivateXServer> server;
    std::string display;
    xcb_connection_t* connection = nullptr;
};

TEST_F(RunningApplicationsX11Test, AWindowOfADesktopEntryRunsUntilItCloses) {
    const std::string entry = writeProbe();
    // A second entry matched by its desktop id against WM_CLASS.
    const std::string byId = writeSketchpad();

    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, display, {applicationsFolder().string()});
    ASSERT_TRUE(watcher->isConnected());

    const auto probe = openWindow("probe", "FreltProbe");
    const auto sketch = openWindow("sketchpad", "Sketchpad");
    const auto stranger = openWindow("stranger", "Stranger");
    EXPECT_TRUE(runUntil([&] { return runs(workspace, entry) && runs(workspace, byId); }));
    EXPECT_EQ(workspace->runningApplications().size(), 2u) << "a window of no desktop entry is not an application";

    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    // The changed client list is asked about a moment later, not while the
    // server is still busy with the change.
    EXPECT_FALSE(eventually(
        [&] {
            drain();
            return !runs(workspace, entry);
        },
        std::chrono::milliseconds(300)));
    EXPECT_TRUE(runUntil([&] { return !runs(workspace, entry); }));
    EXPECT_TRUE(runs(workspace, byId));
    (void)sketch;
    (void)stranger;
}

// A window that matches no entry (our own main window, each time it shows)
// has the entries looked at again, for an application installed since: the
// new one is found, and the entries that did not change are not read again.
TEST_F(RunningApplicationsX11Test, ANewIndexFindsANewEntryAndReadsNoUnchangedOne) {
    const auto apps = Paths::dataHome() / "applications";
    std::filesystem::create_directories(apps);
    const std::string probe = (apps / "org.frelt.Probe.desktop").string();
    std::ofstream(probe) << "[Desktop Entry]\nType=Application\nName=Probe\nExec=probe\nStartupWMClass=FreltProbe\n";
    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, display, {apps.string()});
    ASSERT_TRUE(watcher->isConnected());
    openWindow("probe", "FreltProbe");
    ASSERT_TRUE(runUntil([&] { return runs(workspace, probe); }));

    // Reading the unchanged entry again would now fail, and lose it.
    DesktopEntryCrawler::setReadFaultInjector([probe](const std::string& path) { return path == probe; });
    const std::string late = (apps / "org.frelt.Late.desktop").string();
    std::ofstream(late) << "[Desktop Entry]\nType=Application\nName=Late\nExec=late\nStartupWMClass=FreltLate\n";
    advance(11);
    openWindow("late", "FreltLate");
    EXPECT_TRUE(runUntil([&] { return runs(workspace, late); }));
    EXPECT_TRUE(runs(workspace, probe));
    EXPECT_FALSE(logs().contains("Skipped desktop entry " + probe + ": it cannot be read"));
    DesktopEntryCrawler::setReadFaultInjector(nullptr);
}

// The index reads the folders the application search reads: the files it
// cannot use are said in the log by the search, once, not by both.
TEST_F(RunningApplicationsX11Test, TheIndexLeavesTheFilesItSkipsToTheSearchsLog) {
    const auto apps = Paths::dataHome() / "applications";
    std::filesystem::create_directories(apps);
    const std::string probe = (apps / "org.frelt.Probe.desktop").string();
    std::ofstream(probe) << "[Desktop Entry]\nType=Application\nName=Probe\nExec=probe\nStartupWMClass=FreltProbe\n";
    std::ofstream(apps / "broken.desktop") << "[Desktop Entry]\nType=Application\nName=Broken\n";
    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, display, {apps.string()});
    ASSERT_TRUE(watcher->isConnected());
    openWindow("probe", "FreltProbe");
    ASSERT_TRUE(runUntil([&] { return runs(workspace, probe); }));
    for (const auto& message : logs().messages())
        EXPECT_EQ(message.rfind("Skipped desktop entry", 0), std::string::npos) << message;
}

TEST_F(RunningApplicationsX11Test, AProgramWeStartedIsKnownByItsStartupIdOrItsProcess) {
    const auto apps = Paths::dataHome() / "applications";
    std::filesystem::create_directories(apps);
    // Neither the window class nor the program names these entries.
    const std::string quiet = (apps / "org.example.Quiet.desktop").string();
    std::ofstream(quiet) << "[Desktop Entry]\nType=Application\nName=Quiet\nExec=/opt/quiet/run\n";
    const std::string forked = (apps / "org.example.Forked.desktop").string();
    std::ofstream(forked) << "[Desktop Entry]\nType=Application\nName=Forked\nExec=/opt/forked/launcher\n";

    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, display, {apps.string()});
    ASSERT_TRUE(watcher->isConnected());
    // No _NET_WM_PID, a class of its own, the startup id we handed it.
    const auto window = openWindow("qt-main", "QtMainWindow");
    const std::string id = "frelt-1-7-org.example.Quiet.desktop_TIME5";
    const xcb_atom_t startupId = atom("_NET_STARTUP_ID"), utf8 = atom("UTF8_STRING");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, startupId, utf8, 8, id.size(), id.data());
    // A window of this very process, started (as far as the watcher knows)
    // by our parent: a descendant of the process we launched.
    const auto child = openWindow("worker", "Worker");
    const auto ours = static_cast<std::uint32_t>(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, child, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &ours);
    xcb_flush(connection);
    drain();
    EXPECT_TRUE(workspace->runningApplications().empty()) << "nothing known of them yet";

    watcher->noteLaunch(id, 0, quiet);
    watcher->noteLaunch("", getppid(), forked);
    EXPECT_TRUE(runUntil([&] { return runs(workspace, quiet) && runs(workspace, forked); }));
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    EXPECT_TRUE(runUntil([&] { return !runs(workspace, quiet); }));
}

// Two desktop entries start one program with other arguments and name the
// same window class. A window we started from the one found second runs
// that entry, not the first; a window of the class that no launch of ours
// explains still runs the first, as before.
TEST_F(RunningApplicationsX11Test, AWindowOfAClassTwoEntriesShareRunsTheEntryWeStartedItFrom) {
    const std::string plain = writeEntry("a-gadget.desktop", "Name=Gadget\nExec=gadget\nStartupWMClass=Gadget\n");
    const std::string second = writeEntry("b-gadget-profile.desktop",
                                          "Name=Gadget Profile\nExec=gadget --profile two\nStartupWMClass=Gadget\n");

    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, display, {applicationsFolder().string()});
    ASSERT_TRUE(watcher->isConnected());
    const std::string id = "frelt-2-9-b-gadget-profile.desktop_TIME7";
    watcher->noteLaunch(id, 0, second);
    const auto ours = openWindow("gadget", "Gadget");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, ours, atom("_NET_STARTUP_ID"), atom("UTF8_STRING"), 8,
                        id.size(), id.data());
    xcb_flush(connection);
    EXPECT_TRUE(runUntil([&] { return runs(workspace, second); }));
    EXPECT_FALSE(runs(workspace, plain)) << "the window was taken for the entry found first";
    EXPECT_TRUE(watcher->activate(second)) << "its window is the one to bring forward";
    EXPECT_FALSE(watcher->activate(plain)) << "the other entry shows no window, and is started instead";

    openWindow("gadget", "Gadget");
    EXPECT_TRUE(runUntil([&] { return runs(workspace, plain); }));
    EXPECT_TRUE(runs(workspace, second));
}

// A program that names its window's class only once the window shows runs
// from then on, without waiting for another window to open or close.
TEST_F(RunningApplicationsX11Test, AWindowWhoseClassIsNamedLateRunsOnceItIsNamed) {
    const std::string entry = writeProbe();
    const std::string byId = writeSketchpad();
    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, display, {applicationsFolder().string()});
    ASSERT_TRUE(watcher->isConnected());

    const auto late = openWindow("", "");
    // The look that finds a window opened after it finds the first one still
    // without a class.
    openWindow("sketchpad", "Sketchpad");
    ASSERT_TRUE(runUntil([&] { return runs(workspace, byId); }));
    EXPECT_FALSE(runs(workspace, entry));
    const std::string classes = std::string("probe") + '\0' + "FreltProbe" + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, late, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        classes.size(), classes.data());
    xcb_flush(connection);
    EXPECT_TRUE(runUntil([&] { return runs(workspace, entry); }));
}

// An application with two windows: the one the user turned to last comes
// forward when it is opened again, not the one it opened last.
TEST_F(RunningApplicationsX11Test, TheWindowBroughtForwardIsTheOneTheUserTurnedToLast) {
    const std::string entry = writeProbe();
    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, display, {applicationsFolder().string()});
    ASSERT_TRUE(watcher->isConnected());

    const auto used = openWindow("probe", "FreltProbe");
    const auto opened = openWindow("probe", "FreltProbe");
    const auto other = openWindow("stranger", "Stranger");
    ASSERT_TRUE(runUntil([&] { return runs(workspace, entry); }));
    const auto inFront = [&] {
        auto* r = xcb_get_property_reply(connection,
                                         xcb_get_property(connection, 0, server->root(),
                                                          atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024),
                                         nullptr);
        xcb_window_t top = XCB_WINDOW_NONE;
        if (r) {
            const auto* ws = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                if (ws[i] == used || ws[i] == opened || ws[i] == other) top = ws[i];
            std::free(r);
        }
        return top;
    };
    // As a click on each would: the first window, then another program's.
    for (const auto window : {used, other}) {
        x11::askWindowManager(connection, server->root(), window, atom("_NET_ACTIVE_WINDOW"),
                              {2, XCB_CURRENT_TIME, 0, 0, 0});
        xcb_flush(connection);
        ASSERT_TRUE(runUntil([&] { return inFront() == window; }));
    }
    // The change of order reaches the watcher a moment later.
    for (int i = 0; i < 3; ++i) runUntil([] { return true; });

    ASSERT_TRUE(watcher->activate(entry));
    EXPECT_TRUE(runUntil([&] { return inFront() == used; })) << "the window opened last came forward";
}

// A program that names neither its process (_NET_WM_PID) nor its desktop
// entry (a class of its own), started by a shell we launched: the X server
// tells which process showed the window, and that process descends from ours.
TEST_F(RunningApplicationsX11Test, AProgramWeStartedThatNamesNothingIsKnownByTheProcessBehindItsWindow) {
    const auto apps = Paths::dataHome() / "applications";
    std::filesystem::create_directories(apps);
    const std::string stray = (apps / "org.example.Stray.desktop").string();
    std::ofstream(stray) << "[Desktop Entry]\nType=Application\nName=Stray\nExec=/opt/stray/start\n";

    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, display, {apps.string()});
    ASSERT_TRUE(watcher->isConnected());
    // The shell stays as the window's parent ("; true" keeps it from
    // replacing itself with the program).
    const pid_t shell = testx11::spawn({"/bin/sh", "-c", "\"$0\" stray-main StrayWindow; true", FRELT_STRAY_WINDOW},
                                       {"DISPLAY=" + display});
    ASSERT_GT(shell, 0);
    const auto strayWindows = [&] {
        std::size_t n = 0;
        for (const auto w : server->clientList()) {
            auto* r = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            if (r && std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                 static_cast<std::size_t>(xcb_get_property_value_length(r)))
                             .rfind("stray-main", 0) == 0)
                ++n;
            std::free(r);
        }
        return n;
    };
    EXPECT_TRUE(runUntil([&] { return strayWindows() == 1; })) << "the program's window did not appear";
    EXPECT_TRUE(workspace->runningApplications().empty()) << "nothing known of it yet";

    watcher->noteLaunch("", shell, stray);
    EXPECT_TRUE(runUntil([&] { return runs(workspace, stray); }));
    ASSERT_EQ(workspace->runningApplications().size(), 1u);
    const auto program = static_cast<pid_t>(workspace->runningApplications().front()->processIdentifier);
    EXPECT_GT(program, 0);
    EXPECT_NE(program, shell) << "the application is the program's process, not the shell's";

    // It quits: the application is gone.
    if (program > 0 && program != shell) kill(program, SIGTERM);
    testx11::stop(shell);
    EXPECT_TRUE(runUntil([&] { return !runs(workspace, stray); }));
}

TEST(RunningApplicationsWithoutDisplayTest, TheListStaysEmptyAndTheLogSaysWhy) {
    auto logs = std::make_shared<CapturingLogSink>();
    setLogSink(logs);
    const auto workspace = RecordingWorkspace::make();
    const auto watcher = RunningApplicationsX11::make(workspace, std::string(""), {});
    EXPECT_FALSE(watcher->isConnected());
    EXPECT_TRUE(workspace->runningApplications().empty());
    EXPECT_EQ(logs->messages(),
              std::vector<std::string>{
                  "Running applications are not followed: there is no X11 display (DISPLAY is not set)"});
    setLogSink(nullptr);
}

}  // namespace
