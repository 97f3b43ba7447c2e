// The store of granted locations: the walk up a path, the change
// announcements, and the bookmark file with its bad cases.

#include "sources/access/SandboxFileAccessPersistDictionary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "SourcesTestSupport.h"
#include "platform/appkit/Alert.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "store/StoreConstants.h"
#include "support/SlowDisk.h"

using namespace frelt;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Checks the store of grants in memory and in its file, including files that cannot be used. The
// helpers write and read that file without going through the store, so saving and loading are each
// judged on their own. Changes to the map show at once, but their announcements are queued, so
// tests drain before they count them. Alerts are scripted before the load or save that raises
// them.
class BookmarkStoreTest : public SourcesTest {
protected:
    // The injector is shared by the whole process and may refer to a local variable of the test
    // that set it. It has to go before anything else writes a file.
    void TearDown() override {
        platform::atomicfile::setFaultInjector(nullptr);
        SourcesTest::TearDown();
    }

    // A failed grant is reported and gives empty data, so the test goes on to its own checks.
    static platform::Data grant(const platform::URL& url) {
        auto data = platform::bookmark::create(url);
        EXPECT_TRUE(data) << url.string();
        return data.value_or(platform::Data{});
    }
    static std::string file() { return SandboxFileAccessPersistDictionary::bookmarkFilePath(); }
    // A missing file reads as empty data.
    static platform::Data fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return platform::Data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Puts any bytes at the file's place, also ones that a save would not produce. The folder is
    // made first, as no save may have run yet.
    static void writeFile(const platform::Data& bytes) {
        fs::create_directories(fs::path(file()).parent_path());
        std::ofstream(file(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    // The same form that pairsInFile reads: a dictionary with URLs as keys and data as values.
    static platform::Data archiveOf(const std::vector<std::pair<platform::URL, platform::Data>>& pairs) {
        platform::ArchiveDictionary dict;
        for (const auto& [url, data] : pairs) dict.emplace_back(url, data);
        return *platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::move(dict)));
    }
    // The stored pairs, by URL text.
    static std::map<std::string, platform::Data> pairsOf(SandboxFileAccessPersistDictionary& store) {
        std::map<std::string, platform::Data> out;
        store.forEachBookmark([&](const platform::URL& url, const platform::Data& data) { out[url.string()] = data; });
        return out;
    }
    // Pairs with another kind of key or value are skipped, and an archive that holds no dictionary
    // gives an empty map. Only an archive that cannot be read fails the test here.
    static std::map<std::string, platform::Data> pairsInFile() {
        const auto result = platform::KeyedUnarchiver::unarchiveTopLevelObject(fileBytes(file()));
        EXPECT_TRUE(result) << result.error;
        std::map<std::string, platform::Data> out;
        if (const auto* dict = result.object.asDictionary())
            for (const auto& [k, v] : *dict)
                if (k.asURL() && v.asData()) out[k.asURL()->string()] = *v.asData();
        return out;
    }
    // Only a part of the longer text is compared, usually the path. Both strings are copied into
    // the answer, which runs after this helper has returned.
    void expectAlert(const std::string& message, const std::string& informativePart) {
        script->answerAlert([message, informativePart](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), message);
            EXPECT_NE(alert.informativeText().find(informativePart), std::string::npos) << alert.informativeText();
            return platform::AlertAnswer{};
        });
    }
};

TEST_F(BookmarkStoreTest, AFirstRunLoadsNothingAndSaysNothing) {
    PostCounter changes(Notifications::globalBookmarksChanged);
    auto store = SandboxFileAccessPersistDictionary::make();
    store->loadBookmarks();
    // The announcement is queued; before this the count would still be 0.
    drain();
    EXPECT_TRUE(pairsOf(*store).empty());
    EXPECT_EQ(changes.count, 1) << "the clear at the beginning of the load";
    EXPECT_EQ(file(), (platform::Paths::documentsFolder() / "Bookmarks.dict").string());
}

TEST_F(BookmarkStoreTest, TheLookupWalksUpThePathAndARootGrantWinsOverAll) {
    makeFile("home/someone/Projects/a.txt");
    const auto folder = folderURL("home/someone");
    auto store = SandboxFileAccessPersistDictionary::make();
    const auto folderGrant = grant(folder);
    store->setBookmark(folderGrant, folder);

    // Neither the file nor Projects has a grant, so the walk goes up to the folder "someone" and
    // returns its data unchanged.
    EXPECT_EQ(store->bookmarkData(fileURL("home/someone/Projects/a.txt")), folderGrant);
    EXPECT_EQ(store->bookmarkData(folder), folderGrant);
    EXPECT_FALSE(store->bookmarkData(fileURL("home/someone")))
        << "keys are taken as they are: the folder's key ends with \"/\"";
    EXPECT_FALSE(store->bookmarkData(platform::URL::fileURL("/Library/x")));
    // The root is where each walk ends, so asking for it directly must end in "not found" as well.
    EXPECT_FALSE(store->bookmarkData(platform::URL::fileURL("/")));
    EXPECT_EQ(loggedAfter("Searching Bookmark-Data for [").back(), "file:///] - No Bookmark found!");
    EXPECT_FALSE(store->hasRootBookmark());

    const auto rootGrant = grant(platform::URL::fileURL("/"));
    store->setBookmark(rootGrant, platform::URL::fileURL("/"));
    EXPECT_TRUE(store->hasRootBookmark());
    // The first URL has a nearer grant on "someone", yet the root's is returned; the second had
    // none before.
    for (const auto& url : {fileURL("home/someone/Projects/a.txt"), platform::URL::fileURL("/Library/x")}) {
        EXPECT_EQ(store->bookmarkData(url), rootGrant);
        EXPECT_EQ(loggedAfter("Searching Bookmark-Data for [").back(), url.string() + "] - found Root-Bookmark!");
    }
}

TEST_F(BookmarkStoreTest, EveryChangeIsAnnouncedOnTheMainThread) {
    makeFile("a.txt");
    auto store = SandboxFileAccessPersistDictionary::make();
    PostCounter changes(Notifications::globalBookmarksChanged);
    const auto url = fileURL("a.txt");

    store->setBookmark(grant(url), url);
    // After this the store is empty, so the next two calls change nothing and are announced all
    // the same: four calls, four announcements.
    store->setBookmark(std::nullopt, url);  // no data removes
    store->clearBookmark(fileURL("never-stored"));
    store->removeAllBookmarks();
    // Checked before the drain: the map is already up to date while the announcements still wait.
    EXPECT_TRUE(pairsOf(*store).empty());
    drain();
    EXPECT_EQ(changes.count, 4);
    EXPECT_EQ(loggedAfter("Bookmarks changed").size(), 4u);
}

TEST_F(BookmarkStoreTest, ValidityOfAStoredGrant) {
    const auto path = makeFile("v.txt");
    auto store = SandboxFileAccessPersistDictionary::make();
    // No URL at all is invalid, whereas a URL that has no grant counts as valid, since there is
    // nothing to reject.
    EXPECT_FALSE(store->isBookmarkValid(std::nullopt));
    EXPECT_TRUE(store->isBookmarkValid(fileURL("v.txt"))) << "nothing stored";
    store->setBookmark(grant(fileURL("v.txt")), fileURL("v.txt"));
    EXPECT_TRUE(store->isBookmarkValid(fileURL("v.txt")));

    makeFile("v2.txt");
    // A rename puts a different file under the same path. Writing into v.txt would have kept the
    // same file, and the grant with it.
    fs::rename(root() / "v2.txt", path);  // replaced
    EXPECT_FALSE(store->isBookmarkValid(fileURL("v.txt")));
    store->removeInvalidBookmarks();
    EXPECT_TRUE(pairsOf(*store).empty());
}

TEST_F(BookmarkStoreTest, GrantsSurviveASaveAndLoadAndWorthlessOnesAreLeftOut) {
    makeFile("kept/file.txt");
    const auto replaced = makeFile("replaced.txt");
    const auto gone = makeFile("gone.txt");
    auto store = SandboxFileAccessPersistDictionary::make();
    // A folder and a file inside it: both grants are kept, although the folder's would cover the
    // file.
    const std::map<std::string, platform::Data> kept = {
        {folderURL("kept").string(), grant(folderURL("kept"))},
        {fileURL("kept/file.txt").string(), grant(fileURL("kept/file.txt"))},
    };
    for (const auto& [url, data] : kept) store->setBookmark(data, *platform::URL::fromString(url));
    store->setBookmark(grant(fileURL("replaced.txt")), fileURL("replaced.txt"));
    store->setBookmark(grant(fileURL("gone.txt")), fileURL("gone.txt"));
    makeFile("new.txt");
    // One grant now points to a replaced file and the other to none, so two of the four are
    // worthless at the save.
    fs::rename(root() / "new.txt", replaced);
    fs::remove(gone);

    store->saveBookmarks();
    EXPECT_EQ(pairsInFile(), kept);
    EXPECT_EQ(pairsOf(*store).size(), 4u) << "the map itself is not changed by a save";
    // Delivers the announcements of the four grants set above, so that the counter made next does
    // not see them.
    drain();

    PostCounter changes(Notifications::globalBookmarksChanged);
    auto loaded = SandboxFileAccessPersistDictionary::make();
    loaded->loadBookmarks();
    drain();
    EXPECT_EQ(pairsOf(*loaded), kept);
    // 1 for the clear and 2 for the grants that were saved.
    EXPECT_EQ(changes.count, 3) << "the clear and one per grant";
    // The worthless grants were dropped without telling the user.
    EXPECT_TRUE(script->presented().empty());
}

// Each quit saves the grants: one that changed nothing since the start
// leaves the file alone, and a change, or a file that went away, is written.
TEST_F(BookmarkStoreTest, ASaveWritesTheFileOnlyWhenItsGrantsDiffer) {
    makeFile("a.txt");
    makeFile("b.txt");
    int writes = 0;
    // Returning 0 injects no fault; the injector serves only as a counter. Creating the temporary
    // file happens once for each write, and the name keeps other files out of the count.
    platform::atomicfile::setFaultInjector([&writes](platform::atomicfile::Stage stage, const fs::path& target) {
        if (stage == platform::atomicfile::Stage::CreateTemporary && target.filename() == "Bookmarks.dict") ++writes;
        return 0;
    });
    auto store = SandboxFileAccessPersistDictionary::make();
    store->setBookmark(grant(fileURL("a.txt")), fileURL("a.txt"));
    store->saveBookmarks();
    ASSERT_EQ(writes, 1);

    // A new store stands for the next start of the program. It has written nothing itself, so it
    // must know from the load what the file holds.
    auto next = SandboxFileAccessPersistDictionary::make();
    next->loadBookmarks();
    next->saveBookmarks();
    next->saveBookmarks();
    EXPECT_EQ(writes, 1) << "the file holds these grants already";

    next->setBookmark(grant(fileURL("b.txt")), fileURL("b.txt"));
    next->saveBookmarks();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(pairsInFile().size(), 2u);

    // The grants are the same as at the last save, so comparing them with remembered ones would
    // not be enough: the file itself has to be there.
    fs::remove(file());
    next->saveBookmarks();
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(pairsInFile().size(), 2u);
}

// A save (every quit makes one) looks at each grant away from its caller's
// thread: a grant on a disk that does not answer is kept as it is, not
// waited for, and the others are judged as ever.
TEST_F(BookmarkStoreTest, AGrantOnADiskThatDoesNotAnswerIsKeptWithoutWaitingForIt) {
    makeFile("slow/file.txt");
    makeFile("quick.txt");
    const auto gone = makeFile("gone.txt");
    auto store = SandboxFileAccessPersistDictionary::make();
    store->setBookmark(grant(folderURL("slow")), folderURL("slow"));
    store->setBookmark(grant(fileURL("quick.txt")), fileURL("quick.txt"));
    store->setBookmark(grant(fileURL("gone.txt")), fileURL("gone.txt"));
    fs::remove(gone);

    // Set up only after the grants are made, because making one looks at the disk too.
    testsupport::SlowDisk slow(root() / "slow", std::chrono::seconds(20));
    store->saveBookmarks();
    EXPECT_EQ(slow.looksOnMainThread(), 0) << "the save waited for the disk";
    const auto saved = pairsInFile();
    // Not judged means kept, while gone.txt, which could be judged, is dropped in the same save.
    EXPECT_EQ(saved.count(folderURL("slow").string()), 1u) << "the grant that could not be judged was dropped";
    EXPECT_EQ(saved.count(fileURL("quick.txt").string()), 1u);
    EXPECT_EQ(saved.count(fileURL("gone.txt").string()), 0u);
}

TEST_F(BookmarkStoreTest, AtLoadStaleGrantsAreDroppedButThoseOfAnAbsentVolumeKept) {
    const auto stalePath = makeFile("stale.txt");
    const auto staleGrant = grant(fileURL("stale.txt"));
    makeFile("fresh.txt");
    fs::rename(root() / "fresh.txt", stalePath);
    // A grant on a disk that is not plugged in: its mount point is an empty folder.
    makeFolder("media/stick");
    // The record is written by hand, since no grant can be made for a folder that is not there.
    // Its last field names the mount point, which exists, while "docs" below it does not.
    platform::BookmarkRecord away{(root() / "media/stick/docs").string(), 1, 2, (root() / "media/stick").string()};
    const auto awayURL = folderURL("media/stick/docs");
    // Written straight into the file, so that the load is the first to judge either grant.
    writeFile(archiveOf({{fileURL("stale.txt"), staleGrant}, {awayURL, away.encoded()}}));

    auto store = SandboxFileAccessPersistDictionary::make();
    store->loadBookmarks();
    // The kept grant must come back byte for byte, or it would be of no use once the disk is
    // plugged in.
    EXPECT_EQ(pairsOf(*store), (std::map<std::string, platform::Data>{{awayURL.string(), away.encoded()}}));
    EXPECT_EQ(loggedAfter("! Bookmark-Data is invalid an will be removed: "), Strings{fileURL("stale.txt").string()});

    store->saveBookmarks();
    // The save judges the grants again and must come to the same result, or the absent disk's
    // grant would be lost at the first quit.
    EXPECT_EQ(pairsInFile(), (std::map<std::string, platform::Data>{{awayURL.string(), away.encoded()}}));
}

TEST_F(BookmarkStoreTest, ABookmarkFileThatIsNoArchiveIsKeptAsideAndTheProgramGoesOn) {
    const platform::Data garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    writeFile(garbage);
    const std::string aside = SandboxFileAccessPersistDictionary::unreadableBookmarkFilePath();
    // The alert has to name the place where the old file was put.
    expectAlert("Error loading globalBookmarks from file -> Wrong Type", aside);

    auto store = SandboxFileAccessPersistDictionary::make();
    store->loadBookmarks();
    EXPECT_TRUE(pairsOf(*store).empty());
    EXPECT_EQ(fileBytes(aside), garbage);

    makeFile("later.txt");
    store->setBookmark(grant(fileURL("later.txt")), fileURL("later.txt"));
    // The unreadable file was moved away, so this save writes a new one at the usual place.
    store->saveBookmarks();
    EXPECT_EQ(pairsInFile().size(), 1u);
    EXPECT_EQ(fileBytes(aside), garbage) << "the next save leaves the old file alone";
}

TEST_F(BookmarkStoreTest, OtherUnusableFiles) {
    // An archive of a list: readable, but no grants; nothing is said.
    writeFile(*platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::vector<std::string>{"a"})));
    auto store = SandboxFileAccessPersistDictionary::make();
    store->loadBookmarks();
    EXPECT_TRUE(pairsOf(*store).empty());
    EXPECT_TRUE(script->presented().empty());

    // A file that cannot be read at all.
    fs::remove(file());
    // A folder at the file's place opens no archive, and this time the user is told.
    fs::create_directories(file());
    expectAlert("Error loading globalBookmarks from file", "Error: SandboxFileAccessPersistDictionary");
    store->loadBookmarks();
    EXPECT_TRUE(pairsOf(*store).empty());
}

// Whatever stands at the file's place that cannot be read (a folder, a pipe
// that would hang the start, a file far beyond any real store) is kept aside
// as it is, under a name of its own, and the alert names both.
TEST_F(BookmarkStoreTest, AnythingUnreadableAtTheFilesPlaceIsKeptAsideAndNamed) {
    // make puts the obstacle at the given path, and keptAsItWas looks for the same thing at the
    // path it was moved to.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::function<bool(const std::string&)> keptAsItWas;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directories(p + "/inside"); },
         [](const std::string& p) { return fs::is_directory(p + "/inside"); }},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const std::string& p) { return fs::is_fifo(p); }},
        {"a gigabyte",
         [](const std::string& p) {
             // The file begins as a binary property list does, so its first bytes do not give it
             // away; its size has to.
             std::ofstream(p) << "bplist00";
             fs::resize_file(p, std::uintmax_t{1} << 30);  // sparse: nothing written
         },
         [](const std::string& p) { return fs::file_size(p) == std::uintmax_t{1} << 30; }},
    };
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case runs before any save, so the folder may not exist yet.
        fs::create_directories(fs::path(file()).parent_path());
        c.make(file());
        std::string informative;
        script->answerAlert([&](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), "Error loading globalBookmarks from file");
            informative = alert.informativeText();
            return platform::AlertAnswer{};
        });
        auto store = SandboxFileAccessPersistDictionary::make();
        store->loadBookmarks();
        EXPECT_TRUE(pairsOf(*store).empty());
        EXPECT_NE(informative.find(file()), std::string::npos) << informative;
        const std::string marker = "kept as ";
        ASSERT_NE(informative.find(marker), std::string::npos) << informative;
        // The path is the last thing in the alert's text, so all that follows the marker is taken.
        // A sentence added after it would break this.
        const std::string aside = informative.substr(informative.find(marker) + marker.size());
        EXPECT_TRUE(c.keptAsItWas(aside)) << aside;
        kept.push_back(aside);

        // Shows that the place is free again: a folder or pipe left there would make the check for
        // a regular file fail.
        store->saveBookmarks();
        EXPECT_TRUE(fs::is_regular_file(file())) << "saving works again";
        EXPECT_TRUE(c.keptAsItWas(aside)) << "and leaves the kept one alone";
        // Clears the place for the next obstacle, as mkfifo fails where a file exists. The kept
        // ones stay, so each case needs a new name.
        fs::remove(file());
    }
    // The first gets the plain name, and the later ones count on from 2, so no kept file is
    // overwritten.
    EXPECT_EQ(kept, (Strings{SandboxFileAccessPersistDictionary::unreadableBookmarkFilePath(),
                             SandboxFileAccessPersistDictionary::unreadableBookmarkFilePath() + "-2",
                             SandboxFileAccessPersistDictionary::unreadableBookmarkFilePath() + "-3"}));
}

TEST_F(BookmarkStoreTest, AnEmptyStoreSavesAnEmptyDictionaryAndAFailedWriteNamesTheFile) {
    auto store = SandboxFileAccessPersistDictionary::make();
    // Nothing was loaded or set, and yet a file is written: with no file there, even an empty
    // store differs from what is on disk.
    store->saveBookmarks();
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_TRUE(pairsInFile().empty());
    const auto before = fileBytes(file());

    makeFile("w.txt");
    store->setBookmark(grant(fileURL("w.txt")), fileURL("w.txt"));
    // Fails the write itself as a full disk would and lets the other stages pass.
    platform::atomicfile::setFaultInjector([](platform::atomicfile::Stage stage, const fs::path&) {
        return stage == platform::atomicfile::Stage::Write ? ENOSPC : 0;
    });
    expectAlert("Error saving globalBookmarks to file", file());
    store->saveBookmarks();
    // The new content goes to a temporary file first, so a failure there leaves the empty
    // dictionary from the first save as it was.
    EXPECT_EQ(fileBytes(file()), before) << "the previous file is untouched";
}

}  // namespace
