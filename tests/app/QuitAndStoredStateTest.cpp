// A quit that comes from a signal at any moment, loading included; backups
// only of a store that was loaded; and what the user is told of stored state
// that could not be read or saved, at once or at the next launch.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ShellTestSupport.h"
#include "exchange/ExportVersionedBackup.h"
#include "platform/appkit/Alert.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "sources/access/SandboxFileAccessPersistDictionary.h"
#include "store/DataStorage.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"
#include "store/TableViewItem.h"
#include "support/FileDates.h"
#include "support/SmallDisk.h"

using namespace frelt;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
namespace Keys = DefaultsKeys;

namespace {

const std::string kGarbage = "not an archive, not a property list";

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class QuitAndStoredStateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Birth times cannot be set: backups are dated by their modification time.
        ExportVersionedBackup::setCreationDateReader(filedates::modificationDate);
    }
    void TearDown() override {
        ExportVersionedBackup::setCreationDateReader(nullptr);
        platform::atomicfile::setFaultInjector(nullptr);
        ShellTest::TearDown();
    }
    static std::shared_ptr<AppDelegate> delegate() { return AppDelegate::shared(); }
    static platform::UserDefaults& defaults() { return *platform::UserDefaults::standard(); }
    static fs::path settingsFile() { return platform::Paths::configFolder() / "org.frelt.Frelt.plist"; }
    static fs::path backupFolder() { return platform::Paths::documentsFolder() / "Backup"; }
    // The stored values, but for the alerts kept for the next launch.
    static platform::ValueDictionary domain() {
        auto values = defaults().persistentDomainForName(defaults().domainName()).value_or(platform::ValueDictionary{});
        values.erase(Keys::alertsKeptForNextLaunch);
        return values;
    }
    static Strings backups() {
        Strings out;
        std::error_code error;
        for (fs::directory_iterator it(backupFolder(), error), end; !error && it != end; it.increment(error))
            out.push_back(it->path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    void launch() {
        app()->setDelegate(delegate());
        app()->finishLaunching();
        drain();
    }
    // The program ends (the settings reach the disk) and starts afresh.
    void restart() {
        platform::singleinstance::resetAll();
        registerShellScenes();
        registerShellImages();
    }
    // A run that leaves entries and settings behind, ended by the menu's Quit.
    void runOnceWithEntries() {
        defaults().set(Keys::launchedBefore, platform::Value(true));
        launch();
        DataStorage::shared()->addToAllData(TableViewItem::initForURL("https://frelt.org", "Frelt", "kept"));
        delegate()->config->windowViewStyle = 1;
        app()->terminate();
        restart();
    }
    // The menu's Quit, answering the one alert it shows: its message and
    // informative text.
    std::pair<std::string, std::string> quitReadingItsAlert() {
        std::pair<std::string, std::string> shown;
        platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
            shown = {alert.messageText(), alert.informativeText()};
            return platform::AlertAnswer{};
        });
        app()->terminate();
        return shown;
    }
    // A launch, and enough entries saved for their archive to be left in the
    // file: the archive, or none when it was not left there.
    std::optional<platform::Data> launchWithEntriesLeftInTheFile() {
        defaults().set(Keys::launchedBefore, platform::Value(true));
        launch();
        for (int i = 0; i < 600; ++i)
            DataStorage::shared()->addToAllData(TableViewItem::initForURL(
                "https://example.org/page/" + std::to_string(i), "Page " + std::to_string(i), "a comment to keep"));
        drain();
        delegate()->config->saveConfig(false);
        if (!defaults().synchronize()) return std::nullopt;
        const auto entries = defaults().dataForKey(Keys::applicationData);
        if (!entries || entries->size() < platform::UserDefaults::inFileMinimumSize) return std::nullopt;
        return entries;
    }
    // Another program's settings, written over the file in place (an editor,
    // a sync tool that does not rename).
    static constexpr const char* theirSettings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>windowViewStyle</key><integer>1</integer></dict></plist>\n";
    static void rewriteTheSettingsFileInPlace() {
        std::ofstream inPlace(settingsFile(), std::ios::binary | std::ios::trunc);
        inPlace << theirSettings;
    }
    // Old backups, oldest last.
    void makeBackups(int count) {
        fs::create_directories(backupFolder());
        for (int i = 0; i < count; ++i) {
            const auto path = backupFolder() / ("old-" + std::to_string(10 + i) + ".frelt_ExportData");
            std::ofstream(path) << "backup";
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1 + i));
        }
    }
};

// The alert loading shows for a damaged entry archive, and a signal while it
// waits: nothing stored is replaced (no setting written with a value never
// read, no key combination removed, no list stored empty), no backup is made
// or pruned, and the alert is kept for the next launch.
TEST_F(QuitAndStoredStateTest, ASignalWhileLoadingWaitsInAnAlertReplacesNothingStored) {
    runOnceWithEntries();
    defaults().set(Keys::applicationData, platform::Value(platform::Data(kGarbage.begin(), kGarbage.end())));
    const auto stored = domain();
    ASSERT_TRUE(stored.count(Keys::urlTemplateData) && stored.count(Keys::windowViewStyle));
    makeBackups(21);
    const Strings backupsBefore = backups();

    bool quitInside = false;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "Error loading data");
        delegate()->quitFromSignal();
        quitInside = true;
        EXPECT_TRUE(app()->hasTerminated()) << "the program ends here, once the quit has saved";
        EXPECT_EQ(domain(), stored);
        EXPECT_EQ(backups(), backupsBefore);
        return platform::AlertAnswer{};
    });
    launch();
    ASSERT_TRUE(quitInside);
    EXPECT_TRUE(logs().contains("No versioned backup: the stored data was not loaded"));

    // The next launch tells what the user may not have read. (Here loading
    // went on after the quit; the program would have ended and shown the
    // load's alert again first.)
    restart();
    platform::ModalScript::shared()->answerAlert([](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "Error loading data") << "kept from the last run";
        return platform::AlertAnswer{};
    });
    launch();
    EXPECT_FALSE(defaults().objectForKey(Keys::alertsKeptForNextLaunch)) << "told once";
}

// The bookmark store is made, and read, early in the launch; its alert for a
// damaged file names the file and where it was kept, and a signal while it
// shows ends the run without asking for the store that is being made.
TEST_F(QuitAndStoredStateTest, ASignalWhileTheBookmarkStoreAlertShowsEndsCleanly) {
    runOnceWithEntries();
    const fs::path bookmarks = platform::Paths::documentsFolder() / "Bookmarks.dict";
    std::ofstream(bookmarks) << kGarbage;
    const auto stored = domain();
    bool quitInside = false;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "Error loading globalBookmarks from file -> Wrong Type");
        EXPECT_NE(alert.informativeText().find(bookmarks.string()), std::string::npos) << alert.informativeText();
        EXPECT_NE(alert.informativeText().find(SandboxFileAccessPersistDictionary::unreadableBookmarkFilePath()),
                  std::string::npos);
        delegate()->quitFromSignal();
        quitInside = true;
        EXPECT_TRUE(app()->hasTerminated());
        EXPECT_EQ(domain(), stored);
        return platform::AlertAnswer{};
    });
    launch();
    ASSERT_TRUE(quitInside);
    EXPECT_EQ(fileBytes(SandboxFileAccessPersistDictionary::unreadableBookmarkFilePath()), kGarbage);
}

// A quit from a signal answers no alert: with the documents folder where the
// bookmark store cannot be written, the quit ends without one, and the next
// launch shows it.
TEST_F(QuitAndStoredStateTest, ASignalQuitKeepsItsAlertsForTheNextLaunch) {
    runOnceWithEntries();
    launch();
    // Gone since the start, so the quit has the grants to write.
    fs::remove(SandboxFileAccessPersistDictionary::bookmarkFilePath());
    platform::atomicfile::setFaultInjector([](platform::atomicfile::Stage stage, const fs::path& target) {
        return stage == platform::atomicfile::Stage::CreateTemporary && target.filename() == "Bookmarks.dict" ? EROFS : 0;
    });
    delegate()->quitFromSignal();  // an unscripted alert would fail the test
    EXPECT_TRUE(app()->hasTerminated());
    EXPECT_TRUE(logs().contains("Alert kept for the next launch: Error saving globalBookmarks to file (cannot create "
                                "a temporary file for \"" +
                                SandboxFileAccessPersistDictionary::bookmarkFilePath() + "\": Read-only file system)"));
    platform::atomicfile::setFaultInjector(nullptr);

    restart();
    platform::ModalScript::shared()->answerAlert([](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "Error saving globalBookmarks to file");
        return platform::AlertAnswer{};
    });
    launch();
}

// The session ends (a signal quit) on a disk that filled up since the last
// save: the settings and the backup are too large for the little space left,
// and their alerts were kept in the very settings whose save failed, so the
// next launch said nothing of the changes lost. A small file beside the
// settings still takes them.
TEST_F(QuitAndStoredStateTest, ASignalQuitOnAFullDiskTellsAtTheNextLaunchWhatWasNotSaved) {
    runOnceWithEntries();
    launch();
    ASSERT_TRUE(defaults().synchronize());
    const auto settingsBefore = fileBytes(settingsFile());
    platform::atomicfile::setFaultInjector([](platform::atomicfile::Stage stage, const fs::path& target) {
        const bool large = target == settingsFile() || target.extension() == ".frelt_ExportData";
        return stage == platform::atomicfile::Stage::Write && large ? ENOSPC : 0;
    });
    delegate()->config->windowViewStyle = 2;
    delegate()->quitFromSignal();  // an unscripted alert would fail the test
    ASSERT_TRUE(app()->hasTerminated());
    ASSERT_EQ(fileBytes(settingsFile()), settingsBefore) << "the full disk took the settings' save";
    platform::atomicfile::setFaultInjector(nullptr);

    // The process ends with the disk still full: the store's last save on
    // the way out (here, with the reset, on a disk that takes it) leaves the
    // file as it was.
    restart();
    std::ofstream(settingsFile(), std::ios::binary | std::ios::trunc) << settingsBefore;
    Strings shown;
    for (int i = 0; i < 2; ++i)
        platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
            shown.push_back(alert.messageText() + "\n" + alert.informativeText());
            return platform::AlertAnswer{};
        });
    launch();
    ASSERT_EQ(shown.size(), 2u) << "the next launch did not tell what the full disk took";
    EXPECT_EQ(shown[0], "Changes to the settings could not be saved\nFrelt could not write the settings file " +
                            settingsFile().string() +
                            ": cannot write: No space left on device.\nThe file keeps the settings saved before. "
                            "The changes made since then are lost.");
    EXPECT_EQ(shown[1].rfind("Failed to save configuration to file!\nNo backup was made in " + backupFolder().string(), 0),
              0u)
        << shown[1];
    EXPECT_FALSE(fs::exists(settingsFile().parent_path() / "alertsKeptForNextLaunch.plist"))
        << "told once, not at every launch";

    // Told once: the launch after says nothing more.
    restart();
    launch();
}

// The session ends (a signal, or the X server gone) on a disk with a block
// left: neither the settings nor the backup fit, and every alert that says
// so reaches the next launch, with one of the run that showed as the session
// ended. Each alert kept rewrote
// their small file, and a rewrite needs room for the new file beside the
// old one: the first alert took the block, and the others were only logged.
TEST_F(QuitAndStoredStateTest, OnADiskWithABlockLeftEveryAlertOfTheSessionsEndReachesTheNextLaunch) {
    const auto signal = [] { delegate()->quitFromSignal(); };
    // The X server goes away under the program, which ends without a quit.
    const auto displayGone = [] { delegate()->saveAtUnaskedExit(); };
    struct Case {
        const char* what;
        std::function<void()> end;
        std::optional<std::string> showing;  // an alert of the run showing as the session ends
    };
    const std::vector<Case> cases{
        {"a signal, no alert showing", signal, std::nullopt},
        {"a signal, an alert showing", signal, "Shown as the session ended"},
        {"the display gone, an alert showing", displayGone, "Shown as the display went"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SmallDisk settingsDisk(settingsFile().parent_path(), "1m");
        if (!settingsDisk.mounted()) GTEST_SKIP() << settingsDisk.problem();
        testsupport::SmallDisk backupDisk(backupFolder());
        ASSERT_TRUE(backupDisk.mounted()) << backupDisk.problem();
        defaults().set(Keys::launchedBefore, platform::Value(true));
        launch();
        // Settings larger than the block left.
        for (int i = 0; i < 40; ++i)
            DataStorage::shared()->addToAllData(TableViewItem::initForURL(
                "https://example.org/page/" + std::to_string(i), "Page " + std::to_string(i), "a comment to keep"));
        app()->terminate();
        ASSERT_GT(fs::file_size(settingsFile()), std::uintmax_t(testsupport::SmallDisk::blockSize));
        restart();

        launch();
        ASSERT_EQ(settingsDisk.fill(1), 1);
        ASSERT_EQ(backupDisk.fill(), 0);
        delegate()->config->windowViewStyle = 2;
        logs().clear();
        // An unscripted alert would fail the test.
        if (c.showing) {
            platform::ModalScript::shared()->answerAlert([&](platform::Alert&) {
                c.end();
                return platform::AlertAnswer{};
            });
            showAlert(*c.showing, "Error: Test");
        } else {
            c.end();
        }
        ASSERT_TRUE(delegate()->isQuitting());
        EXPECT_TRUE(loggedAfter("The alerts for the next launch are kept in the settings only: ").empty());

        // The process ends with the disk still full, the settings file as
        // it was; then the user makes room.
        restart();
        settingsDisk.clear();
        Strings told{"Changes to the settings could not be saved", "Failed to save configuration to file!"};
        if (c.showing) told.insert(told.begin(), *c.showing);
        Strings shown;
        for (std::size_t i = 0; i < told.size(); ++i)
            platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
                shown.push_back(alert.messageText().substr(0, alert.messageText().find('\n')));
                return platform::AlertAnswer{};
            });
        launch();
        EXPECT_EQ(shown, told) << "the next launch did not tell all that the full disk took";
        restart();
    }
}

// The notice that the desktop gives no global hotkeys is said at every
// launch. One showing when the session ended (a signal quit) is not kept as
// well: the next launch said it twice, one copy over the other.
TEST_F(QuitAndStoredStateTest, ANoticeSaidAtEveryLaunchIsNotKeptFromARunThatEndedWhileItShowed) {
    const std::string notice = "Global hotkeys work only while a Frelt window has the focus: the desktop runs Wayland.";
    const auto withoutGlobalHotkeys = [&] {
        auto service = std::make_shared<platform::HeadlessHotKeyService>();
        service->setUnavailable(notice);
        platform::HotKeyService::setShared(service);
    };
    runOnceWithEntries();
    withoutGlobalHotkeys();
    bool quitWhileShown = false;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), notice);
        delegate()->quitFromSignal();
        quitWhileShown = true;
        return platform::AlertAnswer{};
    });
    launch();
    ASSERT_TRUE(quitWhileShown);
    EXPECT_TRUE(app()->hasTerminated());

    restart();
    withoutGlobalHotkeys();
    std::vector<std::string> shown;
    // A second alert, unscripted, would fail the test.
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        shown.push_back(alert.messageText());
        return platform::AlertAnswer{};
    });
    launch();
    EXPECT_EQ(shown, Strings{notice});
}

// A quit that fails at every step keeps a few alerts, not a wall of them.
TEST_F(QuitAndStoredStateTest, TheAlertsKeptForTheNextLaunchAreFew) {
    keepAlertsForNextLaunch();
    for (int i = 0; i < 25; ++i) showAlert("Error " + std::to_string(i), "Error: Test");
    EXPECT_EQ(defaults().arrayForKey(Keys::alertsKeptForNextLaunch).size(), 10u);
    EXPECT_EQ(loggedAfter("Alert kept for the next launch: ").size(), 25u) << "the log has them all";
}

// Every quit after a launch whose settings file could not be read would back
// up the empty store and prune a good backup each time.
TEST_F(QuitAndStoredStateTest, OnlyAStoreThatWasLoadedIsBackedUp) {
    runOnceWithEntries();
    makeBackups(21);
    const Strings before = backups();
    std::ofstream(settingsFile()) << kGarbage;
    restart();
    platform::ModalScript::shared()->answerAlert([](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "The settings file could not be read");
        return platform::AlertAnswer{};
    });
    launch();
    DataStorage::shared()->addToAllData(TableViewItem::initForURL("https://example.org", "New", "after the loss"));
    app()->terminate();
    EXPECT_EQ(backups(), before);

    // A store that was loaded is backed up, and the oldest backup goes.
    restart();
    launch();
    app()->terminate();
    const Strings after = backups();
    EXPECT_EQ(after.size(), 21u);
    EXPECT_EQ(std::count(after.begin(), after.end(), "old-30.frelt_ExportData"), 0);
}

// The unreadable settings file is kept as it was, and the user is told
// once, in an alert that names where.
TEST_F(QuitAndStoredStateTest, AnUnreadableSettingsFileIsToldOnceNamingWhereItWasKept) {
    restart();
    fs::create_directories(settingsFile().parent_path());
    std::ofstream(settingsFile()) << kGarbage;
    std::string informative;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "The settings file could not be read");
        informative = alert.informativeText();
        return platform::AlertAnswer{};
    });
    launch();
    const auto problems = defaults().readProblems();
    ASSERT_EQ(problems.size(), 1u);
    ASSERT_TRUE(problems[0].keptAs);
    EXPECT_NE(informative.find(problems[0].keptAs->string()), std::string::npos) << informative;
    EXPECT_EQ(fileBytes(*problems[0].keptAs), kGarbage);

    app()->terminate();
    restart();
    launch();  // an unscripted alert would fail the test
}

// A save of the settings that fails (a full or read-only folder) is told
// once, naming the file; the saves retried afterwards are only logged.
TEST_F(QuitAndStoredStateTest, AFailedSettingsSaveIsToldOnceNamingTheFile) {
    defaults().set(Keys::launchedBefore, platform::Value(true));
    launch();
    platform::atomicfile::setFaultInjector([](platform::atomicfile::Stage stage, const fs::path&) {
        return stage == platform::atomicfile::Stage::Write ? ENOSPC : 0;
    });
    std::string informative;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "Changes to the settings could not be saved");
        informative = alert.informativeText();
        return platform::AlertAnswer{};
    });
    for (int i = 0; i < 3; ++i) {
        defaults().set("probe", platform::Value(i));
        EXPECT_FALSE(defaults().synchronize());
        drain();
    }
    // Said once: the file, why, and what it still holds.
    const auto named = informative.find(settingsFile().string());
    ASSERT_NE(named, std::string::npos) << informative;
    EXPECT_EQ(informative.find(settingsFile().string(), named + 1), std::string::npos) << "the file named twice";
    EXPECT_NE(informative.find("No space left on device"), std::string::npos) << informative;
    EXPECT_NE(informative.find("keeps the settings saved before"), std::string::npos) << informative;
    platform::atomicfile::setFaultInjector(nullptr);
}

// The disk fills after the last save, and the quit's own save of what was
// changed since fails: it is told before the program goes, saying the
// changes are lost. It was handed to the main queue, whose turn never came,
// and the changes went without a word.
TEST_F(QuitAndStoredStateTest, ASettingsSaveThatFailsAtQuitIsToldThere) {
    runOnceWithEntries();
    launch();
    ASSERT_TRUE(defaults().synchronize());
    platform::atomicfile::setFaultInjector([](platform::atomicfile::Stage stage, const fs::path& target) {
        return stage == platform::atomicfile::Stage::Write && target.extension() == ".plist" ? ENOSPC : 0;
    });
    delegate()->config->windowViewStyle = 2;
    const auto [message, informative] = quitReadingItsAlert();
    platform::atomicfile::setFaultInjector(nullptr);
    EXPECT_EQ(message, "Changes to the settings could not be saved");
    EXPECT_EQ(informative, "Frelt could not write the settings file " + settingsFile().string() +
                               ": cannot write: No space left on device.\nThe file keeps the settings saved before. "
                               "The changes made since then are lost.");
}

// Whatever stage of the save fails, the reason reads as a whole sentence
// once the file, named before it, is left out of it: "cannot create the
// folder of: Not a directory" broke off where the file had stood.
TEST_F(QuitAndStoredStateTest, ASettingsSaveFailureReadsWholeWithoutTheFileNamedTwice) {
    using platform::atomicfile::Stage;
    const struct {
        Stage stage;
        int code;
        const char* reason;
    } cases[] = {
        {Stage::CreateTemporary, EACCES, "cannot create a temporary file for it: Permission denied"},
        {Stage::Sync, EIO, "cannot flush: Input/output error (the disk may have been removed, or it is failing)"},
        {Stage::Rename, EROFS, "cannot replace: Read-only file system"},
    };
    runOnceWithEntries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        launch();
        ASSERT_TRUE(defaults().synchronize());
        platform::atomicfile::setFaultInjector([&c](Stage stage, const fs::path& target) {
            return stage == c.stage && target.extension() == ".plist" ? c.code : 0;
        });
        delegate()->config->windowViewStyle = delegate()->config->windowViewStyle == 1 ? 0 : 1;
        const auto informative = quitReadingItsAlert().second;
        platform::atomicfile::setFaultInjector(nullptr);
        EXPECT_EQ(informative, "Frelt could not write the settings file " + settingsFile().string() + ": " + c.reason +
                                   ".\nThe file keeps the settings saved before. The changes made since then are lost.");
        restart();
    }
    // The folder cannot be made: a file stands where it must be.
    launch();
    ASSERT_TRUE(defaults().synchronize());
    fs::remove_all(settingsFile().parent_path());
    std::ofstream(settingsFile().parent_path()) << "a file";
    delegate()->config->windowViewStyle = delegate()->config->windowViewStyle == 1 ? 0 : 1;
    const auto informative = quitReadingItsAlert().second;
    EXPECT_NE(informative.find(settingsFile().string() + ": cannot create the folder of it: "), std::string::npos)
        << informative;
}

// A backup that cannot be written at quit says that it is the backup that
// failed, where, why, and that the data and the earlier backups are as they
// were: the bare "Failed to save configuration to file!" left the user
// fearing for the settings at the moment they were saved. The backup's own
// file name, a number of the program's, is no help and is not shown.
TEST_F(QuitAndStoredStateTest, ABackupThatFailsAtQuitSaysItIsTheBackupAndWhatIsKept) {
    runOnceWithEntries();
    launch();
    makeBackups(2);
    const Strings before = backups();
    platform::atomicfile::setFaultInjector([](platform::atomicfile::Stage stage, const fs::path& target) {
        return stage == platform::atomicfile::Stage::Write && target.extension() == ".frelt_ExportData" ? ENOSPC : 0;
    });
    // Something new to back up: a backup the newest one holds is not written.
    delegate()->config->windowViewStyle = 2;
    const auto [message, informative] = quitReadingItsAlert();
    platform::atomicfile::setFaultInjector(nullptr);
    EXPECT_EQ(message, "Failed to save configuration to file!\nNo backup was made in " + backupFolder().string() +
                           ": cannot write: No space left on device.\nThe entries and settings are not affected, "
                           "and the earlier backups are kept.");
    EXPECT_EQ(informative, "Error: Configuration");
    EXPECT_EQ(backups(), before);
}

// The backup folder's disk has filled up since the last backup: a quit that
// changed nothing says nothing (the newest backup holds all there is), and
// adds no backup; one after a change says that no backup was made. Every
// quit said so, as the new backup was written before it was compared with
// the newest.
TEST_F(QuitAndStoredStateTest, OnAFullDiskOnlyAQuitWithSomethingNewSaysNoBackupWasMade) {
    testsupport::SmallDisk disk(backupFolder());
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    runOnceWithEntries();
    ASSERT_EQ(backups().size(), 1u);
    ASSERT_EQ(disk.fill(), 0);
    const Strings before = backups();

    for (int quit = 0; quit < 2; ++quit) {
        SCOPED_TRACE("quit " + std::to_string(quit));
        launch();
        app()->terminate();  // an unscripted alert would fail the test
        restart();
        EXPECT_EQ(backups(), before);
    }

    launch();
    delegate()->config->windowViewStyle = 2;
    const auto [message, informative] = quitReadingItsAlert();
    EXPECT_EQ(message, "Failed to save configuration to file!\nNo backup was made in " + backupFolder().string() +
                           ": cannot write: No space left on device.\nThe entries and settings are not affected, "
                           "and the earlier backups are kept.");
    EXPECT_EQ(backups(), before);
}

// A backup folder that cannot be made (a file stands in its place) is told
// at quit as a backup that cannot be written is: it was passed over with a
// log line only, so every quit went without its backup unseen.
TEST_F(QuitAndStoredStateTest, ABackupFolderThatCannotBeMadeIsToldAtQuit) {
    fs::create_directories(backupFolder().parent_path());
    std::ofstream(backupFolder()) << "a file where the folder belongs";
    defaults().set(Keys::launchedBefore, platform::Value(true));
    launch();
    DataStorage::shared()->addToAllData(TableViewItem::initForURL("https://frelt.org", "Frelt", "kept"));
    const auto [message, informative] = quitReadingItsAlert();
    EXPECT_EQ(message, "Failed to save configuration to file!\nNo backup was made: the backup folder " +
                           backupFolder().string() +
                           " cannot be made.\nThe entries and settings are not affected, and the earlier backups "
                           "are kept.");
    EXPECT_EQ(informative, "Error: Configuration");
    EXPECT_EQ(fileBytes(backupFolder()), "a file where the folder belongs");
}

// Another program rewrites the settings file in place (an editor, a sync
// tool that does not rename), where the entries' archive lay: the next save
// keeps that version aside and says so, once, and the program's own
// settings, its entries among them, are saved in its place. The save used to
// fail first with "could not be read back", a hint at a fault of the disk.
TEST_F(QuitAndStoredStateTest, ASettingsFileRewrittenInPlaceIsKeptAsideAndTheEntriesSavedAgain) {
    const auto entries = launchWithEntriesLeftInTheFile();
    ASSERT_TRUE(entries);
    rewriteTheSettingsFileInPlace();

    std::vector<std::pair<std::string, std::string>> told;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        told.emplace_back(alert.messageText(), alert.informativeText());
        return platform::AlertAnswer{};
    });
    // A setting changes; its save finds the file changed.
    defaults().set("probe", platform::Value(1));
    defaults().synchronize();
    drain();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "The settings file was changed by another program");
    fs::path kept;
    for (const auto& f : fs::directory_iterator(settingsFile().parent_path()))
        if (f.path().filename().string().find(".changed-elsewhere-") != std::string::npos) kept = f.path();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(fileBytes(kept), theirSettings) << "kept as the other program left it";
    EXPECT_NE(told[0].second.find(kept.string()), std::string::npos) << told[0].second;

    // The program's own settings are saved again in full.
    EXPECT_TRUE(defaults().synchronize());
    const auto saved = platform::UserDefaults::make(platform::Paths::configFolder());
    EXPECT_EQ(saved->dataForKey(Keys::applicationData), entries);
    EXPECT_EQ(saved->integerForKey("probe"), 1);
}

// The same rewrite just before a quit: the quit's save finds it, keeps that
// version aside and says so there, and saves the program's own settings, the
// entries that lay in the file among them, before the process ends. Its alert
// waited for a turn of the main queue that never came, and the entries'
// saving again with it.
TEST_F(QuitAndStoredStateTest, ASettingsFileRewrittenInPlaceJustBeforeAQuitIsToldThereAndEverythingSaved) {
    const auto entries = launchWithEntriesLeftInTheFile();
    ASSERT_TRUE(entries);
    rewriteTheSettingsFileInPlace();
    delegate()->config->windowViewStyle = 2;
    const auto [message, informative] = quitReadingItsAlert();
    EXPECT_EQ(message, "The settings file was changed by another program");
    const auto saved = platform::UserDefaults::make(platform::Paths::configFolder());
    EXPECT_EQ(saved->dataForKey(Keys::applicationData), entries);
    EXPECT_EQ(saved->integerForKey(Keys::windowViewStyle), 2);
}

}  // namespace
