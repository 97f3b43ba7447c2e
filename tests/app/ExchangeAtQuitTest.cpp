// A file the user chose in a save panel just before a quit (the tray's Quit,
// or the session's end as a signal): the quit writes it before the process
// ends, or says that it did not, naming it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/InterfaceResources.h"
#include "app/MenuManager.h"
#include "exchange/ExportData.h"
#include "exchange/ExportImportManager.h"
#include "exchange/ImportData.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/window/ConfigTabViewController_Settings.h"
#include "settings/window/ConfigViewControllerAdvanced.h"
#include "sources/access/SandboxFileAccess.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"
#include "store/TableViewItem.h"
#include "support/AccessRestriction.h"
#include "support/SlowDisk.h"

using namespace frelt;
namespace fs = std::filesystem;

namespace {

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExchangeAtQuitTest : public ShellTest {
public:
    void SetUp() override {
        ShellTest::SetUp();
        launchWithAnEntry();
    }
    void TearDown() override {
        confined.reset();
        ShellTest::TearDown();
    }
    void launchWithAnEntry() {
        registerInterfaceResources();
        platform::UserDefaults::standard()->set(DefaultsKeys::launchedBefore, platform::Value(true));
        app()->setDelegate(AppDelegate::shared());
        app()->finishLaunching();
        drain();
        DataStorage::shared()->addToAllData(TableViewItem::initForURL("https://example.org/kept", "Kept", "a comment"));
        drain();
    }
    // The program ended by the quit starts afresh.
    void restart() {
        drain();
        platform::singleinstance::resetAll();
        registerShellScenes();
        registerShellImages();
        (void)FreltManager::shared();
        launchWithAnEntry();
    }
    bool loggedQuitWithoutWriting() {
        for (const auto& m : logs().messages())
            if (m.rfind("Frelt quits without writing", 0) == 0) return true;
        return false;
    }

    // An earlier export in a folder that the program may write to only with
    // the user's permission, as a program the desktop confines: its path.
    fs::path anEarlierFileThatTakesPermission() {
        const auto file = root() / "elsewhere" / "all.frelt_ExportData";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "old";
        confined.emplace(std::vector<fs::path>{platform::Paths::documentsFolder(), platform::Paths::configFolder()});
        return file;
    }
    std::optional<testsupport::AccessRestriction> confined;

    static std::shared_ptr<MenuManager> menus() { return MenuManager::shared(); }
    fs::path chosen(const std::string& name) const { return home() / "Documents" / name; }

    // The tray's Export item, the save panel answered with `file`.
    void exportFromTheTray(const fs::path& file) {
        fs::create_directories(file.parent_path());
        platform::ModalScript::shared()->chooseInSavePanel(platform::URL::fileURL(file.string()));
        menus()->prepareStatusbarMenu();
        ASSERT_TRUE(menus()->statusbarMenu->performActionForItem(menus()->contextMenuExportMenuItem));
    }
    // The CSV button of the configuration window's toolbar.
    void exportTheListAsCSV(const fs::path& file) {
        fs::create_directories(file.parent_path());
        const auto window = FreltWindow::showWindow(false, FreltWindowEnum::config);
        ASSERT_TRUE(window && window->isVisible());
        const auto button = buttonTitled(window->contentView(), "CSV");
        ASSERT_TRUE(button);
        platform::ModalScript::shared()->chooseInSavePanel(platform::URL::fileURL(file.string()));
        button->performClick();
    }
    // The Advanced pane's Export Diagnostics button.
    void exportTheDiagnosticsReport(const fs::path& file) {
        fs::create_directories(file.parent_path());
        const auto window = FreltWindow::showWindow(false, FreltWindowEnum::settings);
        ASSERT_TRUE(window && window->isVisible());
        const auto tabs = std::dynamic_pointer_cast<ConfigTabViewController_Settings>(window->contentViewController());
        ASSERT_TRUE(tabs);
        for (std::size_t i = 0; i < tabs->tabViewItems().size(); ++i)
            if (tabs->tabViewItems()[i]->identifier() == "ConfigViewControllerAdvanced")
                tabs->setSelectedTabViewItemIndex(long(i));
        const auto button = buttonTitled(window->contentView(), "Export Diagnostics…");
        ASSERT_TRUE(button);
        platform::ModalScript::shared()->chooseInSavePanel(platform::URL::fileURL(file.string()));
        button->performClick();
    }
    static std::shared_ptr<platform::Button> buttonTitled(const std::shared_ptr<platform::View>& view,
                                                          const std::string& title) {
        if (!view) return nullptr;
        if (auto button = std::dynamic_pointer_cast<platform::Button>(view); button && button->title() == title)
            return button;
        for (const auto& subview : view->subviews())
            if (auto found = buttonTitled(subview, title)) return found;
        return nullptr;
    }

    // The tray's Quit.
    void quitFromTheTray() {
        menus()->prepareStatusbarMenu();
        ASSERT_TRUE(menus()->statusbarMenu->performActionForItem(menus()->contextMenuQuitAppMenuItem));
        ASSERT_TRUE(app()->hasTerminated());
    }
    // The tray's Quit, answering the one alert it shows: its message and
    // informative text.
    std::string quitFromTheTrayReadingItsAlert() {
        std::string told;
        platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
            told = alert.messageText() + " / " + alert.informativeText();
            return platform::AlertAnswer{};
        });
        quitFromTheTray();
        return told;
    }
    // The session's end: SIGTERM, as main's handler passes it on.
    void quitFromASignal() {
        AppDelegate::shared()->quitFromSignal();
        ASSERT_TRUE(app()->hasTerminated());
    }
};

// The command and the quit come one right after the other, with nothing in
// between that would let the main queue run: the file is there, whole, once
// the quit returns, as the process ends right after it.
TEST_F(ExchangeAtQuitTest, AFileChosenJustBeforeAQuitIsWrittenBeforeTheProcessEnds) {
    struct Case {
        const char* what;
        void (ExchangeAtQuitTest::*command)(const fs::path&);
        const char* file;
        const char* beginsWith;
    };
    const std::vector<Case> commands{
        {"the export", &ExchangeAtQuitTest::exportFromTheTray, "all.frelt_ExportData", "bplist00"},
        {"the CSV list", &ExchangeAtQuitTest::exportTheListAsCSV, "list.csv",
         "Name,Path,Tags,Hotkey,Comment\n\"Kept\""},
        {"the diagnostics report", &ExchangeAtQuitTest::exportTheDiagnosticsReport, "report.txt", "AppName: Frelt\n"},
    };
    const std::vector<std::pair<const char*, void (ExchangeAtQuitTest::*)()>> quits{
        {"the tray's Quit", &ExchangeAtQuitTest::quitFromTheTray},
        {"a signal", &ExchangeAtQuitTest::quitFromASignal},
    };
    for (const auto& c : commands)
        for (const auto& [how, quit] : quits) {
            SCOPED_TRACE(std::string(c.what) + ", then " + how);
            const auto file = chosen(std::string(how[0] == 'a' ? "signal-" : "tray-") + c.file);
            (this->*c.command)(file);
            logs().clear();
            (this->*quit)();
            EXPECT_EQ(fileText(file).rfind(c.beginsWith, 0), 0u) << fileText(file).substr(0, 80);
            EXPECT_FALSE(loggedQuitWithoutWriting());
            restart();
        }
}

// Over a file the program may not write without the user's permission, a
// quit asks nobody: the file stays as it was, and the user is told, as they
// believe it exported.
TEST_F(ExchangeAtQuitTest, AFileTheQuitMayNotWriteOverIsLeftAsItWasAndSaid) {
    const auto file = anEarlierFileThatTakesPermission();
    exportFromTheTray(file);
    const auto told = quitFromTheTrayReadingItsAlert();
    EXPECT_EQ(told, "A file was not written / Frelt quit before it could write " + file.string() +
                        " (writing over it needs a permission that a quit does not ask for). Save it again after "
                        "Frelt starts.");
    EXPECT_EQ(fileText(file), "old");
}

// Over a file that only a stored grant lets the program write, the quit
// writes it, beginning the grant's access away from its own thread: a disk
// that does not answer there would otherwise hold the quit beyond its wait
// for the file.
TEST_F(ExchangeAtQuitTest, AFileOnlyAGrantLetsTheQuitWriteIsWrittenWithoutWaitingForTheDiskOnItsThread) {
    const auto file = anEarlierFileThatTakesPermission();
    ASSERT_TRUE(SandboxFileAccess::shared()->persistPermission(
        platform::URL::fileURL(file.parent_path().string(), true)));
    testsupport::SlowDisk slow(file.parent_path(), std::chrono::milliseconds(300));
    exportFromTheTray(file);
    quitFromTheTray();
    EXPECT_EQ(fileText(file).rfind("bplist00", 0), 0u) << fileText(file).substr(0, 80);
    EXPECT_FALSE(loggedQuitWithoutWriting());
    EXPECT_EQ(slow.looksOnMainThread(), 0) << "the quit waited for the disk on its own thread";
}

// The backup folder on a disk slow to answer (a network volume): the quit
// looks at it, the backups in it and the new one's place only on workers,
// within its wait for the backup, and the backup is made once the disk
// answers. The quit looked at it on its own thread, where a disk that did
// not answer held it, and the window, beyond any wait.
TEST_F(ExchangeAtQuitTest, TheBackupAtQuitWaitsForItsFoldersDiskOnlyAwayFromTheQuitsThread) {
    const auto folder = platform::Paths::documentsFolder() / "Backup";
    testsupport::SlowDisk slow(folder, std::chrono::milliseconds(500));
    quitFromTheTray();
    EXPECT_GT(slow.looks(), 0) << "the backup folder was never looked at";
    EXPECT_EQ(slow.looksOnMainThread(), 0) << "the quit waited for the backup folder's disk on its own thread";
    std::size_t made = 0;
    for (const auto& file : fs::directory_iterator(folder)) made += file.path().extension() == ".frelt_ExportData";
    EXPECT_EQ(made, 1u) << "no backup once the disk answered";
}

// The user who has the permission panel before them when the session ends
// gave no permission: the quit does not wait for an answer that will not
// come, and the alert that says so waits for the next launch.
TEST_F(ExchangeAtQuitTest, ASignalWhileThePermissionPanelAsksEndsAtOnceAndSaysSo) {
    const auto file = anEarlierFileThatTakesPermission();
    exportFromTheTray(file);
    bool asked = false;
    platform::ModalScript::shared()->answerOpenPanel([&](platform::OpenPanel&) {
        asked = true;
        quitFromASignal();
        return platform::PanelAnswer{};
    });
    drain();
    ASSERT_TRUE(asked) << "the permission panel did not come";
    EXPECT_TRUE(logs().contains("Frelt quits without writing " + file.string() +
                                " (the permission to write it had not been given yet)"));
    EXPECT_EQ(fileText(file), "old");
    const auto kept = platform::UserDefaults::standard()->arrayForKey(DefaultsKeys::alertsKeptForNextLaunch);
    EXPECT_EQ(kept.size(), 1u) << "the alert waits for the next launch";
}

// An import still reading its file when the quit comes is not finished (the
// data would be replaced as the process ends): the user, who confirmed it,
// is told that it did not happen.
TEST_F(ExchangeAtQuitTest, AnImportStillReadingItsFileAtTheQuitIsSaidToBeUnfinished) {
    const auto file = root() / "elsewhere" / "other.frelt_ExportData";
    fs::create_directories(file.parent_path());
    DataStorage::shared()->addToAllData(TableViewItem::initForURL("https://example.org/other", "Other", ""));
    ASSERT_TRUE(ExportImportManager::shared()->exportData->exportAll(platform::URL::fileURL(file.string()), false));

    // The file is read from a disk that holds it back once the user has
    // confirmed the import.
    std::unique_ptr<testsupport::SlowDisk> slow;
    platform::ModalScript::shared()->chooseInOpenPanel({platform::URL::fileURL(file.string())});
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText().rfind("Importing", 0), 0u) << alert.messageText();
        slow = std::make_unique<testsupport::SlowDisk>(file.parent_path(), std::chrono::seconds(20));
        return platform::AlertAnswer{platform::Alert::responseForButton(1), std::nullopt};
    });
    menus()->prepareStatusbarMenu();
    ASSERT_TRUE(menus()->statusbarMenu->performActionForItem(menus()->contextMenuImportMenuItem));
    ASSERT_TRUE(eventually([&] {
        platform::RunLoop::main().runUntilIdle();
        return ExportImportManager::shared()->importData->importUnderWay().has_value();
    })) << "the import did not begin";

    const auto told = quitFromTheTrayReadingItsAlert();
    EXPECT_EQ(told, "The import was not finished / Frelt quit while it was still reading " + file.string() +
                        ". Nothing was imported: the entries and settings are as they were. Import the file again "
                        "after Frelt starts.");
    EXPECT_TRUE(logs().contains("Frelt quits before importing " + file.string()));
    slow.reset();
}

}  // namespace
