// The application search end to end with real desktop entries in the test's
// own XDG folders: gathering, live changes through inotify, shadowing,
// entries that cannot be used, unreadable folders, and a busy store.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SourcesTestSupport.h"
#include "app/AppDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/linux/DesktopEntryCrawler.h"
#include "platform/linux/InotifyWatch.h"
#include "sources/FileHelpers.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"

using namespace frelt;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

class ApplicationSearchTest : public SourcesTest {
protected:
    void SetUp() override {
        SourcesTest::SetUp();
        AppDelegate::shared()->config->setDebugLogging(true);
        userApps = platform::Paths::dataHome() / "applications";
        systemApps = platform::Paths::dataDirs().front() / "applications";
        fs::create_directories(userApps);
        fs::create_directories(systemApps);
    }
    void TearDown() override {
        platform::DesktopEntryCrawler::setReadFaultInjector(nullptr);
        platform::InotifyWatch::setWatchFaultInjector(nullptr);
        setDiskLookHookForTesting(nullptr);
        SourcesTest::TearDown();
    }

    static std::string entryText(const std::string& name, const std::string& extra = "") {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/" + name + " %U\n" + extra;
    }
    std::string write(const fs::path& file, const std::string& contents) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
        return file.string();
    }

    std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    std::shared_ptr<SpotlightQueryFS> query() { return store()->proxySpotlightQueryFSAllApps()->spotlightQuery(); }

    void start() {
        store()->setEnableDataProxies(true);
        recordPublications();
        ASSERT_TRUE(runUntil([&] { return query()->state.value() == SpotlightQueryState::finishedGathering; }));
    }
    void recordPublications() {
        const auto record = [this](const char* kind) {
            return [this, kind](const std::shared_ptr<SpotlightQueryFS::FSResultArray>& list) {
                Strings names;
                for (const auto& r : *list->snapshot()) names.push_back(r.displayname.value_or("?"));
                std::sort(names.begin(), names.end());
                std::string text = std::string(kind) + ":";
                for (const auto& n : names) text += " " + n;
                published.push_back(text);
            };
        };
        subscriptions.push_back(query()->spotlightResultsUnchanged.subscribe(record("unchanged")));
        subscriptions.push_back(query()->spotlightResultsRemoved.subscribe(record("removed")));
        subscriptions.push_back(query()->spotlightResultsAdded.subscribe(record("added")));
        published.clear();
    }
    // What the next update publishes, once it has.
    Strings nextPublication() {
        published.clear();
        EXPECT_TRUE(runUntil([&] { return published.size() >= 3; })) << "no update within the interval";
        return published;
    }
    // The search's results for applications "App from" to "App to - 1", in
    // a folder that is there (the entries of a folder that went are kept, as
    // on a volume that is not mounted).
    std::shared_ptr<SpotlightQueryFS::FSResultArray> appResults(int from, int to) const {
        std::vector<SpotlightFSResult> list;
        for (int i = from; i < to; ++i)
            list.push_back({systemApps.string() + "/app" + std::to_string(i) + ".desktop", "App " + std::to_string(i),
                            std::nullopt});
        return SpotlightQueryFS::FSResultArray::create(std::move(list));
    }
    Strings entryNames() {
        Strings names;
        for (const auto& e : *store()->allData()->snapshot()) names.push_back(e->name());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path userApps, systemApps;
    Strings published;
    std::vector<platform::Subscription> subscriptions;
};

TEST_F(ApplicationSearchTest, EntriesFollowTheDesktopEntriesAsTheyChange) {
    write(userApps / "alpha.desktop", entryText("Alpha"));
    write(systemApps / "beta.desktop", entryText("Beta"));
    write(systemApps / "gamma.desktop", entryText("Gamma", "NoDisplay=true\n"));
    write(systemApps / "kde/delta.desktop", entryText("Delta", "OnlyShowIn=NoSuchDesktop;\n"));
    start();
    EXPECT_EQ(entryNames(), (Strings{"Alpha", "Beta"}));
    for (const auto& folder : {userApps, systemApps, systemApps / "kde"}) {
        const auto watched = query()->metadataQuery->watchedFolders();
        EXPECT_NE(std::find(watched.begin(), watched.end(), folder.string()), watched.end())
            << "every folder crawled is watched: " << folder;
    }

    // Added, in a subfolder too: its desktop id is "kde-epsilon.desktop".
    write(systemApps / "kde/epsilon.desktop", entryText("Epsilon"));
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Alpha Beta", "removed:", "added: Epsilon"}));
    EXPECT_EQ(entryNames(), (Strings{"Alpha", "Beta", "Epsilon"}));

    // Changed: a new name is one removal and one addition; the entry keeps
    // its identity and takes the name.
    const auto beta = store()->entryWithPath((systemApps / "beta.desktop").string());
    write(systemApps / "beta.desktop", entryText("Beta Two"));
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Alpha Epsilon", "removed: Beta", "added: Beta Two"}));
    EXPECT_EQ(beta->name(), "Beta Two");
    EXPECT_EQ(entryNames(), (Strings{"Alpha", "Beta Two", "Epsilon"}));

    // Shadowed: the user's entry of the same id wins over the system's, and
    // only the winner is listed; the system's entry keeps its data in the
    // trash.
    beta->setComment("kept");
    write(userApps / "beta.desktop", entryText("Beta Mine"));
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Alpha Epsilon", "removed: Beta Two", "added: Beta Mine"}));
    EXPECT_EQ(entryNames(), (Strings{"Alpha", "Beta Mine", "Epsilon"}));
    EXPECT_FALSE(store()->entryWithPath((systemApps / "beta.desktop").string()));
    // Hidden by the user: the standard way to delete an entry; neither file
    // is listed although both are on disk.
    write(userApps / "beta.desktop", "[Desktop Entry]\nType=Application\nName=Beta Mine\nHidden=true\n");
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Alpha Epsilon", "removed: Beta Mine", "added:"}));
    EXPECT_EQ(entryNames(), (Strings{"Alpha", "Epsilon"}));
    // The user's override removed: the system's entry comes back with its data.
    fs::remove(userApps / "beta.desktop");
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Alpha Epsilon", "removed:", "added: Beta Two"}));
    EXPECT_EQ(store()->entryWithPath((systemApps / "beta.desktop").string()), beta);
    EXPECT_EQ(beta->comment(), "kept");

    // Removed from disk: the entry goes to the store's trash.
    fs::remove(userApps / "alpha.desktop");
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Beta Two Epsilon", "removed: Alpha", "added:"}));
    EXPECT_EQ(entryNames(), (Strings{"Beta Two", "Epsilon"}));
    EXPECT_EQ(store()->proxySpotlightQueryFSAllApps()->spotlightResultComplete(),
              (Strings{(systemApps / "beta.desktop").string(), (systemApps / "kde/epsilon.desktop").string()}));
}

// A desktop entry that is a link to a file kept elsewhere (a dotfiles
// folder, a package store), whose file is then edited there: nothing
// changes in the applications folder, and the entry kept its old name until
// something else changed there. The folder the link leads to is watched.
TEST_F(ApplicationSearchTest, ALinkedDesktopEntryFollowsTheFileItLeadsTo) {
    const auto dotfiles = root() / "dotfiles";
    const auto target = write(dotfiles / "yak.desktop", entryText("Yak"));
    write(userApps / "alpha.desktop", entryText("Alpha"));
    fs::create_symlink(target, userApps / "yak.desktop");
    start();
    EXPECT_EQ(entryNames(), (Strings{"Alpha", "Yak"}));

    // Written in place, and replaced by rename as editors save.
    write(dotfiles / "yak.desktop", entryText("Yak Two"));
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Alpha", "removed: Yak", "added: Yak Two"}));
    write(dotfiles / ".yak.desktop.swp", entryText("Yak Three"));
    fs::rename(dotfiles / ".yak.desktop.swp", dotfiles / "yak.desktop");
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Alpha", "removed: Yak Two", "added: Yak Three"}));
    EXPECT_EQ(entryNames(), (Strings{"Alpha", "Yak Three"}));
    // The file gone: the link leads nowhere, and the application goes.
    fs::remove(dotfiles / "yak.desktop");
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Alpha", "removed: Yak Three", "added:"}));
}

// Two desktop files whose names differ only in case are two applications:
// both are listed, and renaming one leaves the other where it is.
TEST_F(ApplicationSearchTest, ApplicationFilesWhoseNamesDifferOnlyInCaseAreTwoApplications) {
    write(userApps / "recf.desktop", entryText("Recorder"));
    write(userApps / "recF.desktop", entryText("Recorder Free"));
    start();
    EXPECT_EQ(entryNames(), (Strings{"Recorder", "Recorder Free"}));
    const auto other = store()->entryWithPath((userApps / "recF.desktop").string());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->name(), "Recorder Free");

    fs::rename(userApps / "recf.desktop", userApps / "recorder.desktop");
    nextPublication();
    EXPECT_TRUE(runUntil([&] { return store()->entryWithPath((userApps / "recorder.desktop").string()) != nullptr; }));
    EXPECT_EQ(entryNames(), (Strings{"Recorder", "Recorder Free"}));
    EXPECT_EQ(store()->entryWithPath((userApps / "recF.desktop").string()), other);
    EXPECT_FALSE(store()->entryWithPath((userApps / "recf.desktop").string()));
    EXPECT_EQ(store()->trashData().size(), 1u);
}

TEST_F(ApplicationSearchTest, EntriesNotMeantForThisDesktopAreNotListed) {
    setenv("XDG_CURRENT_DESKTOP", "Frelt:Test", 1);
    const std::shared_ptr<void> restore(nullptr, [](void*) { unsetenv("XDG_CURRENT_DESKTOP"); });
    const std::vector<std::pair<std::string, std::string>> entries{
        {"shown", entryText("Shown", "OnlyShowIn=Test;\n")},
        {"elsewhere", entryText("Elsewhere", "OnlyShowIn=Other;\n")},
        {"notHere", entryText("NotHere", "NotShowIn=Frelt;\n")},
        {"noDisplay", entryText("NoDisplay", "NoDisplay=true\n")},
        {"tryPresent", entryText("TryPresent", "TryExec=sh\n")},
        {"tryMissing", entryText("TryMissing", "TryExec=/no/such/program\n")},
    };
    for (const auto& [file, text] : entries) write(systemApps / (file + ".desktop"), text);
    start();
    EXPECT_EQ(entryNames(), (Strings{"Shown", "TryPresent"}));
}

// The user hides a system application with a short copy of its file in
// their own folder, as menu editors and how-tos write it: the copy says only
// that it is hidden, without a command or a name. It hides the system's
// entry and is no fault worth a log line.
TEST_F(ApplicationSearchTest, AShortUserCopyThatHidesAnApplicationHidesIt) {
    const std::vector<std::pair<std::string, std::string>> copies{
        {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\n"},
        {"noDisplay", "[Desktop Entry]\nType=Application\nNoDisplay=true\n"},
        {"noDisplayNamed", "[Desktop Entry]\nType=Application\nName=Named\nNoDisplay=true\n"},
        {"noDisplayUntyped", "[Desktop Entry]\nNoDisplay=true\n"},
    };
    for (const auto& [file, text] : copies) {
        write(systemApps / (file + ".desktop"), entryText("System " + file));
        write(userApps / (file + ".desktop"), text);
    }
    write(systemApps / "kept.desktop", entryText("Kept"));
    start();
    EXPECT_EQ(entryNames(), Strings{"Kept"});
    for (const auto& message : logs().messages())
        EXPECT_EQ(message.find("Skipped desktop entry " + userApps.string()), std::string::npos) << message;
}

TEST_F(ApplicationSearchTest, AnApplicationsFolderThatAppearsLaterIsSearched) {
    // A fresh account: no applications folder of its own yet.
    fs::remove_all(userApps);
    write(systemApps / "beta.desktop", entryText("Beta"));
    start();
    EXPECT_EQ(entryNames(), Strings{"Beta"});

    write(userApps / "beta.desktop", entryText("Beta Mine"));
    write(userApps / "fresh.desktop", entryText("Fresh"));
    // The folder's first update may come before the files are written: wait
    // until both are seen.
    EXPECT_TRUE(runUntil([&] { return entryNames() == Strings{"Beta Mine", "Fresh"}; }))
        << "the new folder was not searched";
    EXPECT_TRUE(query()->metadataQuery->watchedFolders().size() >= 2u);
}

TEST_F(ApplicationSearchTest, AFirstSandboxedPackageInstalledWhileRunningIsFound) {
    // No sandboxed package yet: the user's export folder does not exist.
    auto layout = platform::Paths::current();
    const fs::path exports = layout.dataHome / "flatpak/exports/share";
    layout.exportDirs = {exports};
    platform::Paths::setLayout(layout);
    ASSERT_FALSE(fs::exists(layout.dataHome / "flatpak"));
    write(systemApps / "beta.desktop", entryText("Beta"));
    start();
    EXPECT_EQ(entryNames(), Strings{"Beta"});

    write(exports / "applications/org.example.Sandboxed.desktop", entryText("Sandboxed"));
    EXPECT_TRUE(runUntil([&] { return entryNames() == Strings{"Beta", "Sandboxed"}; }))
        << "the new export folder was not searched";
}

// A folder taken away and made again before the search looked (an
// uninstaller and an installer in one go, a folder moved aside and replaced)
// is a new folder to the kernel: what is installed into it later is found.
TEST_F(ApplicationSearchTest, AFolderReplacedBetweenTwoLooksIsStillFollowed) {
    write(systemApps / "kde/delta.desktop", entryText("Delta"));
    write(userApps / "alpha.desktop", entryText("Alpha"));
    start();
    EXPECT_EQ(entryNames(), (Strings{"Alpha", "Delta"}));

    struct Case {
        const char* what;
        fs::path folder;
        bool movedAside;
        std::string installedWith, installedAfter;
        Strings listedWith, listedAfter;
    };
    const std::vector<Case> cases{
        {"a subfolder removed and made again", systemApps / "kde", false, "Epsilon", "Zeta", {"Alpha", "Epsilon"},
         {"Alpha", "Epsilon", "Zeta"}},
        {"a subfolder moved aside and made again", systemApps / "kde", true, "Eta", "Theta", {"Alpha", "Eta"},
         {"Alpha", "Eta", "Theta"}},
        {"the user's applications folder removed and made again", userApps, false, "Iota", "Kappa",
         {"Eta", "Iota", "Theta"}, {"Eta", "Iota", "Kappa", "Theta"}},
    };
    for (const auto& c : cases) {
        // Taken away and made again before the loop runs: one batch of changes.
        if (c.movedAside) fs::rename(c.folder, systemApps.parent_path() / "kde-aside");
        else fs::remove_all(c.folder);
        write(c.folder / (c.installedWith + ".desktop"), entryText(c.installedWith));
        EXPECT_TRUE(runUntil([&] { return entryNames() == c.listedWith; })) << c.what;

        write(c.folder / (c.installedAfter + ".desktop"), entryText(c.installedAfter));
        EXPECT_TRUE(runUntil([&] { return entryNames() == c.listedAfter; }))
            << c.what << ": what was installed into it later is not found";
    }
}

TEST_F(ApplicationSearchTest, EntriesThatCannotBeUsedAreSkippedWithALogLine) {
    write(systemApps / "good.desktop", entryText("Good"));
    start();
    const std::string huge = entryText("Huge") + "Comment=" + std::string(platform::desktopentry::maxFileSize, 'x') + "\n";
    struct Case {
        const char* file;
        std::string contents;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"noexec.desktop", "[Desktop Entry]\nType=Application\nName=NoExec\n", "an application without Exec"},
        {"quote.desktop", "[Desktop Entry]\nType=Application\nName=Quote\nExec=\"/usr/bin/q %U\n",
         "unterminated quote in Exec"},
        {"code.desktop", "[Desktop Entry]\nType=Application\nName=Code\nExec=/usr/bin/c %z\n",
         "unknown field code %z in Exec"},
        {"latin1.desktop", "[Desktop Entry]\nType=Application\nName=Caf\xe9\nExec=/usr/bin/cafe\n", "not valid UTF-8"},
        {"huge.desktop", huge, "larger than 1048576 bytes"},
    };
    for (const auto& c : cases) write(systemApps / c.file, c.contents);
    // A folder that cannot be read (root reads every folder: the failure is injected).
    platform::DesktopEntryCrawler::setReadFaultInjector(
        [locked = (systemApps / "locked").string()](const std::string& path) { return path == locked; });
    write(systemApps / "locked/hidden.desktop", entryText("Locked"));
    // A change that is seen for sure, after the others.
    write(systemApps / "zeta.desktop", entryText("Zeta"));
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Good", "removed:", "added: Zeta"}));
    for (const auto& c : cases)
        EXPECT_TRUE(logs().contains("Skipped desktop entry " + (systemApps / c.file).string() + ": " + c.reason))
            << c.file;
    EXPECT_TRUE(logs().contains("Skipped folder " + (systemApps / "locked").string() + ": it cannot be read"));
    EXPECT_EQ(entryNames(), (Strings{"Good", "Zeta"}));

    // A broken entry shadows nothing: the system's own entry stays found.
    write(userApps / "good.desktop", "[Desktop Entry]\nType=Application\nName=Mine\n");
    published.clear();
    advance(3);
    drain();
    EXPECT_TRUE(published.empty()) << "nothing changed";
    EXPECT_TRUE(logs().contains("Skipped desktop entry " + (userApps / "good.desktop").string() +
                                ": an application without Exec"));
}

// A desktop file installed with a mode that lets nobody read it, which the
// user then corrects with chmod: only its permissions change, not its
// contents or its date, and the application is listed from then on.
TEST_F(ApplicationSearchTest, AnApplicationFileMadeReadableIsListed) {
    write(systemApps / "good.desktop", entryText("Good"));
    const auto locked = write(systemApps / "locked.desktop", entryText("Locked"));
    fs::permissions(locked, fs::perms::none);
    // Root reads every file: the failure is injected while the mode forbids it.
    platform::DesktopEntryCrawler::setReadFaultInjector([locked](const std::string& path) {
        return path == locked && (fs::status(path).permissions() & fs::perms::owner_read) == fs::perms::none;
    });
    start();
    EXPECT_EQ(entryNames(), Strings{"Good"});
    EXPECT_TRUE(logs().contains("Skipped desktop entry " + locked + ": it cannot be read"));

    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    EXPECT_TRUE(runUntil([&] { return entryNames() == Strings{"Good", "Locked"}; }))
        << "the file made readable is still left out";
}

// A folder whose watch the kernel refuses (the user's inotify watches all
// taken by other programs) is tried again with the next change, not every
// second while nothing changes, each time with a log line.
TEST_F(ApplicationSearchTest, AFolderThatCannotBeWatchedIsNotSearchedOverAndOver) {
    write(systemApps / "good.desktop", entryText("Good"));
    write(systemApps / "kde/delta.desktop", entryText("Delta"));
    const std::string refused = (systemApps / "kde").string();
    platform::InotifyWatch::setWatchFaultInjector([refused](const std::string& folder) {
        return folder == refused ? ENOSPC : 0;
    });
    start();
    const auto refusals = [&] {
        const auto all = logs().messages();
        return std::count_if(all.begin(), all.end(), [&](const std::string& message) {
            return message.rfind("Changes in " + refused + " are not followed", 0) == 0;
        });
    };
    // A change in a watched folder is followed, and the refused one tried again.
    write(systemApps / "zeta.desktop", entryText("Zeta"));
    EXPECT_TRUE(runUntil([&] { return entryNames() == Strings{"Delta", "Good", "Zeta"}; }));
    EXPECT_EQ(refusals(), 2);
    advance(10);
    drain();
    EXPECT_EQ(refusals(), 2) << "the folders were searched again and again without a change";

    // Once the kernel has watches to give, the folder is watched with the next change.
    platform::InotifyWatch::setWatchFaultInjector(nullptr);
    write(systemApps / "eta.desktop", entryText("Eta"));
    EXPECT_TRUE(runUntil([&] { return entryNames() == Strings{"Delta", "Eta", "Good", "Zeta"}; }));
    write(systemApps / "kde/epsilon.desktop", entryText("Epsilon"));
    EXPECT_TRUE(runUntil([&] { return entryNames() == Strings{"Delta", "Epsilon", "Eta", "Good", "Zeta"}; }))
        << "the folder is not watched once the kernel can";
}

// A folder in the search on a slow disk that answers every look, with
// hundreds of files in it: its applications are listed and follow changes.
// A look at a file that is no desktop entry, or at one read before, counted
// for nothing: the folder, taken for one on a disk that does not answer, was
// left out, then listed again and again without end, its applications never
// shown. Both kinds of files are here, in a folder each.
TEST_F(ApplicationSearchTest, AFolderOfManyFilesOnASlowDiskIsSearched) {
    const auto notes = systemApps / "notes";
    const auto games = systemApps / "games";
    write(notes / "busy.desktop", entryText("Busy"));
    for (int i = 0; i < 300; ++i) write(notes / ("note" + std::to_string(i) + ".txt"), "a note");
    for (int i = 0; i < 300; ++i) write(games / ("game" + std::to_string(i) + ".desktop"), entryText("Game"));
    write(userApps / "alpha.desktop", entryText("Alpha"));
    // Every look beneath the folder takes the disk a moment; together they
    // take longer than a disk that does not answer is waited for.
    const std::string slow = systemApps.string();
    setDiskLookHookForTesting([slow](const std::string& path) {
        if (path.rfind(slow + "/", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    const auto listed = [&](const std::string& name) {
        const auto names = entryNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    start();
    EXPECT_TRUE(listed("Busy")) << "the applications beside many plain files are not listed";
    EXPECT_TRUE(listed("Game"));

    // Looked at again for a change, the games already read are not read again.
    write(systemApps / "zeta.desktop", entryText("Zeta"));
    EXPECT_TRUE(runUntil([&] { return listed("Zeta"); })) << "a change beside many files read before is not followed";
}

// A file written on and on beside the applications (a download, a log)
// had them searched again and again: each write was a change of the
// folder, and every second the scopes were walked and their entries looked
// at, a core kept busy for as long as the file grew. Its writes, and its
// dates set, are no change; a desktop entry's writes, and a file that comes
// or goes, still are.
TEST_F(ApplicationSearchTest, AFileWrittenBesideTheApplicationsMakesNoSearch) {
    write(userApps / "alpha.desktop", entryText("Alpha"));
    const auto download = userApps / "film.mkv.part";
    write(download, "");
    start();
    // Every search looks at the folder once as it walks it.
    const auto searches = std::make_shared<std::atomic<int>>(0);
    setDiskLookHookForTesting([searches, folder = userApps.string()](const std::string& path) {
        if (path == folder) ++*searches;
    });
    for (int i = 0; i < 5; ++i) {
        std::ofstream(download, std::ios::app) << "another piece";
        fs::last_write_time(download, fs::file_time_type::clock::now());
        drain();
        advance(1.5);
    }
    drain();
    EXPECT_EQ(searches->load(), 0) << "the folder was searched for a file written beside the applications";

    write(userApps / "alpha.desktop", entryText("Alpha Two"));
    EXPECT_EQ(nextPublication(), (Strings{"unchanged:", "removed: Alpha", "added: Alpha Two"}));
    fs::remove(download);
    const int before = searches->load();
    EXPECT_TRUE(runUntil([&] { return searches->load() > before; })) << "a file that went is no change";
}

// Application files whose paths are not UTF-8 (a Latin-1 "é" byte in the
// file's name, or in a folder's, as old packages leave them): left out of
// the list, each said once in the log with its path escaped. They were
// listed, and what the user gave one (a favourite mark, a hotkey) was saved
// under a path the settings file keeps as text, another file's or none, so
// it was lost at the next start. The same names in UTF-8 stay listed.
TEST_F(ApplicationSearchTest, ApplicationFilesWhoseNamesAreNotUtf8AreLeftOutAndLoggedOnce) {
    const std::string latin1 = userApps / "caf\xe9.desktop";
    const std::string inFolder = userApps / "m\xfcsli/granola.desktop";
    write(latin1, entryText("Latin"));
    write(inFolder, entryText("Granola"));
    write(userApps / "caf\xc3\xa9.desktop", entryText("Cafe"));
    start();
    EXPECT_EQ(entryNames(), (Strings{"Cafe"}));
    const auto loggedTimes = [&](const std::string& path) {
        const std::string line = "Skipped desktop entry " + platform::text::asciiEscaped(path) +
                                 ": its name is not valid UTF-8";
        const auto all = logs().messages();
        return std::count(all.begin(), all.end(), line);
    };
    EXPECT_EQ(loggedTimes(latin1), 1);
    EXPECT_EQ(loggedTimes(inFolder), 1);

    // Another look at the folders, for a change beside them, says them no more.
    write(userApps / "zeta.desktop", entryText("Zeta"));
    EXPECT_EQ(nextPublication(), (Strings{"unchanged: Cafe", "removed:", "added: Zeta"}));
    EXPECT_EQ(loggedTimes(latin1), 1);
    EXPECT_EQ(loggedTimes(inFolder), 1);
}

TEST_F(ApplicationSearchTest, ChangesThatArriveWhileTheStoreIsBusyAreAppliedAfterItsRebuild) {
    write(systemApps / "one.desktop", entryText("One"));
    start();
    store()->setState(DatastorageState::rebuildData);
    write(systemApps / "two.desktop", entryText("Two"));
    fs::remove(systemApps / "one.desktop");
    EXPECT_EQ(nextPublication(), (Strings{"unchanged:", "removed: One", "added: Two"}));
    EXPECT_TRUE(logs().contains("Unable to add items - Database was not idle!"));
    EXPECT_TRUE(logs().contains("Unable to remove items - Database was not idle!"));
    EXPECT_EQ(entryNames(), Strings{"One"}) << "nothing applied while busy";
    EXPECT_EQ(store()->proxySpotlightQueryFSAllApps()->pendingResultCount(), 2u);

    store()->setState(DatastorageState::idle);
    store()->rebuildData(RebuildDataReason::datastorageInitialize);
    // The kept lists are applied in turns of a few milliseconds each; on a
    // slow machine the last ones take a later turn of the main queue.
    drain();
    EXPECT_EQ(entryNames(), Strings{"Two"}) << "kept, not dropped";
    EXPECT_EQ(store()->proxySpotlightQueryFSAllApps()->pendingResultCount(), 0u);
}

TEST_F(ApplicationSearchTest, LongListsAreAppliedWholeAndInTheOrderTheyCame) {
    start();
    // Thousands installed at once, then all but one removed and one back,
    // before the first list can have been applied in one turn.
    query()->spotlightResultsAdded = appResults(0, 3000);
    query()->spotlightResultsRemoved = appResults(0, 2999);
    query()->spotlightResultsAdded = appResults(5, 6);
    const auto proxy = store()->proxySpotlightQueryFSAllApps();
    EXPECT_TRUE(runUntil([&] { return proxy->unappliedListCount() == 0; }));
    EXPECT_EQ(entryNames(), (Strings{"App 2999", "App 5"}));
    // 2,998 went to the trash; of those, untouched, the latest are kept.
    EXPECT_EQ(store()->trashData().size(), DataStorage::trashPlainEntriesLimit);
}

// A session where applications come and go, and change (each change reports
// the application again), with no complete list between: what the search
// holds of the entries it found stays in proportion to those that are
// there. It kept a reference for every application ever found and every
// time it was found, and each kept its entry's memory.
TEST_F(ApplicationSearchTest, ApplicationsThatComeAndGoAreNotHeldOnto) {
    start();
    const auto proxy = store()->proxySpotlightQueryFSAllApps();
    query()->spotlightResultsAdded = appResults(0, 50);
    for (int round = 1; round <= 40; ++round) {
        // Fifty new ones come and go; the fifty that stay are reported again.
        query()->spotlightResultsAdded = appResults(round * 100, round * 100 + 50);
        query()->spotlightResultsAdded = appResults(0, 50);
        query()->spotlightResultsRemoved = appResults(round * 100, round * 100 + 50);
        ASSERT_TRUE(runUntil([&] { return proxy->unappliedListCount() == 0; }));
    }
    EXPECT_EQ(entryNames().size(), 50u);
    // The latest that went wait in the trash, to come back as they were.
    const std::size_t live = 50 + store()->trashData().size();
    EXPECT_LE(proxy->markedEntryCount(), 2 * live + 256) << "every application ever found is held";
}


// At every start the search reports each application again. Where the store
// holds them as they are, nothing is rebuilt and the windows hear nothing;
// a result that does change something lands and is announced as before.
TEST_F(ApplicationSearchTest, AResultThatChangesNothingLeavesTheStoreAndItsListsAlone) {
    write(systemApps / "one.desktop", entryText("One"));
    write(systemApps / "two.desktop", entryText("Two"));
    write(systemApps / "three.desktop", entryText("Three"));
    start();
    ASSERT_TRUE(runUntil([&] { return !store()->firstDataCollection(); }));
    const auto proxy = store()->proxySpotlightQueryFSAllApps();
    const auto path = [&](const char* file) { return (systemApps / file).string(); };
    const auto one = store()->entryWithPath(path("one.desktop"));
    const auto two = store()->entryWithPath(path("two.desktop"));
    const auto three = store()->entryWithPath(path("three.desktop"));
    ASSERT_TRUE(one && two && three);

    Strings posts;
    std::vector<platform::Subscription> observations;
    for (const char* name : {Notifications::currentDataChanged, Notifications::currentDataNotChangedWithLastRequest,
                             Notifications::currentDataConfigChanged,
                             Notifications::currentDataConfigNotChangedWithLastRequest,
                             Notifications::dataStorageRebuildIsFinished})
        observations.push_back(platform::NotificationCenter::defaultCenter().observe(
            name, nullptr, [&](const platform::Notification& n) { posts.push_back(n.name); }));
    const auto deliver = [&](const std::vector<SpotlightFSResult>& complete,
                             const std::vector<SpotlightFSResult>& removed,
                             const std::vector<SpotlightFSResult>& added) {
        query()->spotlightResultsComplete = SpotlightQueryFS::FSResultArray::create(complete);
        query()->spotlightResultsRemoved = SpotlightQueryFS::FSResultArray::create(removed);
        query()->spotlightResultsAdded = SpotlightQueryFS::FSResultArray::create(added);
        EXPECT_TRUE(runUntil([&] { return proxy->unappliedListCount() == 0; }));
        // Past the debounced rebuild, had one been asked for.
        advance(DataStorage::rebuildDataTimerInterval + 1);
        drain();
    };
    const auto result = [&](const char* file, const char* name) {
        return SpotlightFSResult{path(file), std::string(name), std::nullopt};
    };

    const auto shown = store()->currentData();
    const auto shownInSettings = store()->currentDataConfig();
    const auto all = store()->allData()->toVector();
    const std::uint64_t texts = TableViewItem::searchTextGeneration();
    const std::vector<SpotlightFSResult> same{result("one.desktop", "One"), result("two.desktop", "Two"),
                                              result("three.desktop", "Three")};
    deliver(same, {}, same);
    EXPECT_EQ(posts, Strings{});
    EXPECT_EQ(store()->currentData(), shown) << "the very list, not an equal one";
    EXPECT_EQ(store()->currentDataConfig(), shownInSettings);
    EXPECT_EQ(store()->allData()->toVector(), all);
    EXPECT_EQ(TableViewItem::searchTextGeneration(), texts) << "the sorted names stay good";
    EXPECT_TRUE(logs().contains("Spotlight-Results processed - No new Items found"));
    for (const auto& entry : {one, two, three}) EXPECT_TRUE(entry->isFoundBySpotlight());

    // A complete list that no longer finds Three takes the mark from it
    // alone; what that changes is rebuilt with the list that follows.
    deliver({result("one.desktop", "One"), result("two.desktop", "Two")}, {}, {});
    EXPECT_FALSE(three->isFoundBySpotlight());
    EXPECT_TRUE(one->isFoundBySpotlight() && two->isFoundBySpotlight());
    EXPECT_EQ(posts, Strings{});

    // Renamed, moved to another file, gone, and new: each lands, and the
    // store is rebuilt and tells the windows.
    deliver({result("one.desktop", "One Renamed"), result("moved.desktop", "Two"), result("four.desktop", "Four")},
            {result("one.desktop", "One"), result("two.desktop", "Two")},
            {result("one.desktop", "One Renamed"), result("moved.desktop", "Two"), result("four.desktop", "Four")});
    EXPECT_EQ(one->name(), "One Renamed");
    EXPECT_EQ(store()->entryWithPath(path("one.desktop")), one) << "the same entry, back from the trash";
    EXPECT_FALSE(store()->entryWithPath(path("two.desktop")));
    EXPECT_EQ(store()->entryWithPath(path("moved.desktop"))->name(), "Two");
    EXPECT_EQ(store()->entryWithPath(path("four.desktop"))->name(), "Four");
    EXPECT_EQ(entryNames(), (Strings{"Four", "One Renamed", "Three", "Two"}));
    EXPECT_NE(std::find(posts.begin(), posts.end(), std::string(Notifications::dataStorageRebuildIsFinished)),
              posts.end());
    EXPECT_NE(std::find(posts.begin(), posts.end(), std::string(Notifications::currentDataChanged)), posts.end());
    Strings listed = store()->currentData()->map([](const TableViewItem::Ptr& e) { return e->name(); });
    EXPECT_EQ(listed, (Strings{"Four", "One Renamed", "Three", "Two"}));
}

// An application already running when Frelt started counts as started
// then; the search's results, which come later with the date of its last
// recorded start, do not set it back. A later recorded start is taken.
TEST_F(ApplicationSearchTest, ASearchResultNeverSetsAStartSeenSinceBack) {
    write(systemApps / "one.desktop", entryText("One"));
    start();
    ASSERT_TRUE(runUntil([&] { return !store()->firstDataCollection(); }));
    const std::string path = (systemApps / "one.desktop").string();
    const auto one = store()->entryWithPath(path);
    ASSERT_TRUE(one);
    const auto proxy = store()->proxySpotlightQueryFSAllApps();
    const auto deliver = [&](std::optional<platform::Date> recorded) {
        const std::vector<SpotlightFSResult> list{SpotlightFSResult{path, std::string("One"), recorded}};
        query()->spotlightResultsComplete = SpotlightQueryFS::FSResultArray::create(list);
        query()->spotlightResultsRemoved = SpotlightQueryFS::FSResultArray::create(std::vector<SpotlightFSResult>{});
        query()->spotlightResultsAdded = SpotlightQueryFS::FSResultArray::create(list);
        EXPECT_TRUE(runUntil([&] { return proxy->unappliedListCount() == 0; }));
        drain();
    };
    const platform::Date seen = platform::Date::fromUnixTime(1'800'000'000);
    one->setLastUsedDate(seen);
    struct Case {
        const char* what;
        std::optional<platform::Date> recorded;
        platform::Date kept;
    };
    for (const Case& c : std::vector<Case>{
             {"an older recorded start", platform::Date::fromUnixTime(1'700'000'000), seen},
             {"no recorded start", std::nullopt, seen},
             {"a later recorded start", platform::Date::fromUnixTime(1'800'000'100),
              platform::Date::fromUnixTime(1'800'000'100)},
         }) {
        SCOPED_TRACE(c.what);
        deliver(c.recorded);
        ASSERT_TRUE(one->lastUsedDate());
        EXPECT_EQ(one->lastUsedDate()->unixTime(), c.kept.unixTime());
    }
}

}  // namespace
