// Return on an entry of the main window, opened through GIO for real, while
// what the desktop reads to open it (an application's desktop entry, a
// document's content type) lies on a disk that does not answer. ctest gives
// this program its own XDG folders (GIO reads them once per process), so
// nothing of the machine's own is ever started.

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/RunLoop.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/linux/GioWorkspace.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "support/MainWindowSupport.h"
#include "support/SlowDisk.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

fs::path testRoot() {
    const char* root = std::getenv("FRELT_GIO_TEST_ROOT");
    return root ? fs::path(root) : fs::path();
}

class OpeningThroughGioInputTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        if (testRoot().empty()) GTEST_SKIP() << "run through ctest, which gives this program its own XDG folders";
        calls_ = testRoot() / "calls";
        fs::remove(calls_);
        fs::remove_all(testRoot() / "slow");
        // Started, it notes that it ran.
        recorder_ = testRoot() / "bin/record.sh";
        fs::create_directories(recorder_.parent_path());
        std::ofstream(recorder_) << "#!/bin/sh\necho started >> '" << calls_.string() << "'\n";
        fs::permissions(recorder_, fs::perms::owner_all);
        platform::Workspace::setShared(platform::GioWorkspace::make());
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        registerInterfaceResources();
        installShellRequests();
    }
    static std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    void showMainWindow(const std::vector<TableViewItem::Ptr>& entries) {
        store()->allData()->removeAll();
        for (const auto& entry : entries) store()->addToAllData(entry);
        showMainWindow();
    }
    void showMainWindow() {
        window = mainwindowsupport::presentWholeList();
        settle();
    }
    static Strings shownNames() { return mainwindowsupport::shownNames(); }
    bool shown() { return mainWindowIsVisible(FreltManager::shared()->mainWindowState()); }
    void type(const QString& text) {
        userinput::type(*window, text);
        settle();
    }
    void pressReturn() {
        userinput::key(*platform::Application::shared()->keyWindow(), Qt::Key_Return);
        settle();
    }
    std::string applicationEntry() const {
        return "[Desktop Entry]\nType=Application\nName=Notes\nExec=\"" + recorder_.string() + "\"\n";
    }
    bool started() const { return fs::exists(calls_); }

    fs::path calls_, recorder_;
    std::shared_ptr<platform::Window> window;
};

// Return on an entry whose desktop entry or content type the disk is slow
// to give: the window hides as ever, and brought back meanwhile it answers
// the keys at once; the entry opens (or what keeps it from opening is said)
// once the disk answers. The desktop read them on the window's thread,
// which held the window until then.
TEST_F(OpeningThroughGioInputTest, ReturnOnAnEntryTheDesktopReadsFromASlowDiskLeavesTheWindowAnswering) {
    const auto slow = testRoot() / "slow";
    struct Case {
        const char* what;
        fs::path entry;
        std::string contents;
        // What came of the opening, once the disk answered.
        std::function<bool(const QString& said)> outcome;
    };
    const std::vector<Case> cases{
        {"an application", slow / "notes.desktop",
         "[Desktop Entry]\nType=Application\nName=Notes\nExec=\"" + recorder_.string() + "\"\n",
         [&](const QString& said) { return said.isEmpty() && started(); }},
        {"a document no application opens", slow / "notes.frelt-unknown", std::string(64, '\x01'),
         [&](const QString& said) { return said.startsWith("The document could not be opened\n") && !started(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.entry.parent_path());
        std::ofstream(c.entry, std::ios::binary) << c.contents;
        showMainWindow({TableViewItem::initForExternalNonSpotlightObject(c.entry.string()),
                        mainwindowsupport::link("Safari"), mainwindowsupport::link("Slack")});
        type("notes");
        ASSERT_EQ(shownNames().size(), 1u);
        testsupport::SlowDisk disk(slow);
        QString said;
        const auto alert = userinput::pressInMessageBox("OK", &said);

        pressReturn();
        EXPECT_FALSE(shown()) << "opening an entry hides the window";
        ASSERT_TRUE(runUntil([&] { return disk.looks() > 0; })) << "the opening never looked at the disk";
        showMainWindow();
        type("sl");
        EXPECT_EQ(shownNames(), Strings{"Slack"});
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

        disk.release();
        EXPECT_TRUE(runUntil([&] { return c.outcome(said); })) << "nothing came of the opening: " << said.toStdString();
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the desktop read the disk on the window's thread";
        fs::remove(calls_);
        fs::remove(c.entry);
    }
}

// Return on a folder where the desktop has no file manager on the session
// bus (a bare window manager), and either no application opens folders, or
// the one that does runs in a terminal and there is no terminal emulator:
// the folder cannot be shown, and an alert says so and why. Nothing was
// said, and the person was left waiting for a window that never came.
TEST_F(OpeningThroughGioInputTest, ReturnOnAFolderNothingCanShowSaysSo) {
    const auto folder = testRoot() / "Quarterly Reports";
    fs::create_directories(folder);
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const auto restore = [](const char* name, const std::string& value) {
        if (value.empty()) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    };
    // No session bus, so no file manager on it; no terminal emulator on PATH.
    const std::string savedBus = saved("DBUS_SESSION_BUS_ADDRESS"), savedPath = saved("PATH");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/frelt-no-session-bus", 1);
    const auto noTerminal = testRoot() / "no-terminal";
    fs::create_directories(noTerminal);
    const auto browser = testRoot() / "home/.local/share/applications/frelt-console-browser.desktop";
    struct Case {
        const char* what;
        std::string browserEntry;  // the application for folders; none when empty
        const char* why;
    };
    const std::vector<Case> cases{
        {"no application for folders", "", "no file manager"},
        {"one that runs in a terminal, with none there",
         "[Desktop Entry]\nType=Application\nName=Console Browser\nExec=" + recorder_.string() +
             " %f\nTerminal=true\nMimeType=inode/directory;\n",
         "\u201cConsole Browser\u201d cannot be started: it runs in a terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.browserEntry.empty()) {
            fs::create_directories(browser.parent_path());
            fs::create_directories(testRoot() / "home/.config");
            std::ofstream(browser) << c.browserEntry;
            std::ofstream(testRoot() / "home/.config/mimeapps.list")
                << "[Default Applications]\ninode/directory=frelt-console-browser.desktop\n";
            // GIO takes in the new entry once its watch on the folder has spoken.
            ASSERT_TRUE(runUntil([] {
                GAppInfo* found = g_app_info_get_default_for_type("inode/directory", false);
                if (found) g_object_unref(found);
                return found != nullptr;
            })) << "GIO never saw the application for folders";
        }
        showMainWindow(
            {TableViewItem::initForExternalNonSpotlightObject(folder.string()), mainwindowsupport::link("Safari")});
        type("quarterly");
        ASSERT_EQ(shownNames(), Strings{"Quarterly Reports"});
        QString said;
        const auto alert = userinput::pressInMessageBox("OK", &said);

        setenv("PATH", noTerminal.c_str(), 1);
        pressReturn();
        EXPECT_TRUE(runUntil([&] { return !said.isEmpty(); })) << "nothing was said";
        restore("PATH", savedPath);
        EXPECT_TRUE(said.startsWith("The folder could not be opened\n")) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromStdString(folder.string()))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromStdString(c.why))) << said.toStdString();
        EXPECT_FALSE(started());
    }
    fs::remove(browser);
    fs::remove(testRoot() / "home/.config/mimeapps.list");
    restore("DBUS_SESSION_BUS_ADDRESS", savedBus);
}

// Return on a document no application opens, whose name is one long run
// without a place to break a line: the alert grew to the name's length and
// cut it off at the screen's edge, with the reason after it. It wraps the
// name now and shows all of it.
TEST_F(OpeningThroughGioInputTest, AnAlertShowsALongNameWhole) {
    const std::string name = "Scan_2026_Q4_final_revised_with_comments_from_the_whole_team_and_the_board_and_the_"
                             "auditors_and_everyone_else_involved.frelt-unknown";
    const auto document = testRoot() / name;
    std::ofstream(document, std::ios::binary) << std::string(64, '\x01');
    showMainWindow({TableViewItem::initForExternalNonSpotlightObject(document.string()), mainwindowsupport::link("Safari")});
    type("scan");
    ASSERT_EQ(shownNames().size(), 1u);

    struct Seen {
        bool done = false;
        int longestRun = 0, labelWidth = 0;
        QRect box, screen;
        QString text;
    };
    Seen seen;
    auto watch = platform::Timer::make(std::chrono::milliseconds(20), true, [&](platform::Timer& timer) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
        if (!label) return;
        seen.longestRun = label->minimumSizeHint().width();
        seen.labelWidth = label->contentsRect().width();
        seen.box = box->frameGeometry();
        seen.screen = box->screen()->geometry();
        seen.text = QString(box->text() + "\n" + box->informativeText()).remove(QChar(0x200B));
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        seen.done = true;
        timer.invalidate();
    });
    platform::RunLoop::main().addTimer(watch, platform::RunLoopMode::common);
    pressReturn();
    ASSERT_TRUE(runUntil([&] { return seen.done; })) << "no alert came";
    watch->invalidate();
    EXPECT_LE(seen.longestRun, seen.labelWidth) << "the name runs past the alert's text";
    EXPECT_TRUE(seen.screen.contains(seen.box)) << "the alert is wider than the screen";
    EXPECT_TRUE(seen.text.contains(QString::fromStdString(document.string() + ": "))) << seen.text.toStdString();
    fs::remove(document);
}

// Files dropped onto an application whose desktop entry names no command
// (Exec= left empty): the desktop took the first file dropped for the
// program and ran it, and when it could not run, nothing was said. The
// application cannot start now, an alert names its entry, and nothing
// dropped runs. Return on it says the same.
TEST_F(OpeningThroughGioInputTest, AFileDroppedOntoAnApplicationWithoutACommandNeverRuns) {
    const auto entryFile = testRoot() / "commandless/scratchpad.desktop";
    fs::create_directories(entryFile.parent_path());
    std::ofstream(entryFile) << "[Desktop Entry]\nType=Application\nName=Scratchpad\nExec=\n";
    // A script of the user's, as harmless here as the recorder.
    const auto script = testRoot() / "dropped/tidy up.sh";
    fs::create_directories(script.parent_path());
    std::ofstream(script) << "#!/bin/sh\necho started >> '" << calls_.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const auto notes = testRoot() / "dropped/notes.txt";
    std::ofstream(notes) << "notes\n";

    const auto entry = TableViewItem::initForExternalNonSpotlightObject(entryFile.string());
    ASSERT_EQ(entry->itemType(), ListviewItemType::application);
    struct Case {
        const char* what;
        std::vector<std::string> dropped;  // none: Return on the entry
    };
    for (const auto& c : {Case{"a script dropped", {script.string()}},
                          Case{"a script and a text dropped", {script.string(), notes.string()}},
                          Case{"Return", {}}}) {
        SCOPED_TRACE(c.what);
        showMainWindow({entry, mainwindowsupport::link("Safari")});
        type("scratch");
        ASSERT_EQ(shownNames().size(), 1u);
        QString said;
        const auto alert = userinput::pressInMessageBox("OK", &said);
        if (c.dropped.empty()) {
            pressReturn();
        } else {
            const auto table = FreltManager::shared()->viewControllerMain()->mainTableView.lock();
            ASSERT_TRUE(table);
            const platform::Rect row = table->rectOfRow(0);
            ASSERT_TRUE(runUntil([&] { return entry->acceptsDrop(); })) << "the entry takes no drop";
            ASSERT_TRUE(userinput::dropFiles(*window, table->convertPointToWindow({row.midX(), row.midY()}), c.dropped));
        }
        EXPECT_TRUE(runUntil([&] { return !said.isEmpty(); })) << "nothing was said";
        EXPECT_TRUE(said.contains(QString::fromStdString(entryFile.string()))) << said.toStdString();
        // Anything the desktop started has had its time by the alert's: it
        // comes once the start has been made.
        EXPECT_FALSE(started()) << "the dropped script ran as the program";
        fs::remove(calls_);
    }
}

}  // namespace
