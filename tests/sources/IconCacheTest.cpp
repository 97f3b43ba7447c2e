// Entry icons: the fixed images by rule, the cache of file objects, their
// thumbnails made through the generator (never from inside a request for an
// image), refreshed when files change, and the 300-second verification.

#include "sources/icons/IconCache.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "SourcesTestSupport.h"
#include "app/AppDelegate.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/ThemeIcons.h"
#include "platform/appkit/ThumbnailGenerator.h"
#include "platform/foundation/Paths.h"
#include "sources/access/SecurityScopedURLManager.h"
#include "sources/icons/IconImages.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "store/DataStorage.h"
#include "store/TagManager.h"
#include "support/ThreadAllocations.h"
#include "support/LookedAtEntry.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {
// The status calls made on this thread while one lives: every look at a
// file's date or existence goes through stat.
thread_local int* statCalls = nullptr;
struct StatCalls {
    StatCalls() { statCalls = &count; }
    ~StatCalls() { statCalls = nullptr; }
    int count = 0;
};
}  // namespace

extern "C" int stat(const char* __restrict path, struct stat* __restrict buffer) noexcept {
    using Stat = int (*)(const char*, struct stat*);
    static const auto next = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
    if (statCalls) ++*statCalls;
    return next(path, buffer);
}

namespace {

// Answers when told to, as the desktop's generator answers later.
class FakeThumbnails : public platform::ThumbnailGenerator {
public:
    void generateRepresentations(const platform::ThumbnailRequest& request, Handler handler) override {
        requests.push_back(request);
        handlers.push_back(std::move(handler));
    }
    void answer(std::shared_ptr<platform::Image> image, std::optional<std::string> error = std::nullopt) {
        auto handler = handlers.front();
        handlers.erase(handlers.begin());
        handler(std::move(image), platform::thumbnailrepresentation::lowQualityThumbnail, std::move(error));
    }
    std::vector<platform::ThumbnailRequest> requests;
    std::vector<Handler> handlers;
};

// Answers as the recording workspace does, notes on which threads icons
// were looked up, and can hold a look-up after it found its answer.
class IconLookupWorkspace : public platform::RecordingWorkspace {
public:
    static std::shared_ptr<IconLookupWorkspace> make() {
        return std::shared_ptr<IconLookupWorkspace>(new IconLookupWorkspace);
    }
    std::shared_ptr<platform::Image> iconForFile(const std::string& path) override {
        auto found = RecordingWorkspace::iconForFile(path);
        std::unique_lock lock(mutex_);
        threads_.push_back(std::this_thread::get_id());
        // Bounded, so that a look-up made on the main thread cannot hang the test.
        released_.wait_for(lock, std::chrono::seconds(10), [&] { return !holding_; });
        return found;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    std::vector<std::thread::id> threads_;
};

// A theme whose folders the test changes: a look for changes tells what the
// test set, once, as the index reads the folders again once.
class ChangingTheme : public platform::ThemeIconProvider {
public:
    std::shared_ptr<platform::Image> iconNamed(const std::vector<std::string>&, platform::Size, bool*) override {
        return nullptr;
    }
    std::shared_ptr<platform::Image> iconFromFile(const std::string&, platform::Size) override { return nullptr; }
    bool lookForChanges() override { return changed.exchange(false); }
    std::atomic<bool> changed{false};
};

class IconCacheTest : public SourcesTest {
protected:
    void SetUp() override {
        SourcesTest::SetUp();
        AppDelegate::shared()->config->setDebugLogging(true);  // the settings drive the log gate
        thumbnails = std::make_shared<FakeThumbnails>();
        platform::ThumbnailGenerator::setShared(thumbnails);
        workspace->genericIcon = drawn({64, 64});
        workspace->genericIcon->setName("desktop icon");
    }
    static std::shared_ptr<IconCache> cache() { return IconCache::shared(); }
    // An image with something to draw, as every real icon has.
    static std::shared_ptr<platform::Image> drawn(platform::Size size) {
        return platform::Image::imageWithSize(size, false, [](const platform::Rect&) { return true; });
    }
    static std::string nameOf(const std::shared_ptr<platform::Image>& image) { return image ? image->name() : "none"; }
    // A drawn icon that tells itself by its name.
    static std::shared_ptr<platform::Image> named(const std::string& name) {
        auto image = drawn({64, 64});
        image->setName(name);
        return image;
    }
    // The entry's icon once the worker pool has made it: the first request
    // gets a drawn stand-in.
    std::string madeIconOf(const TableViewItem::Ptr& entry, std::optional<bool> large = std::nullopt) {
        cache()->icon(entry, large);
        drain();
        return nameOf(cache()->icon(entry, large));
    }
    std::shared_ptr<platform::Image> picture() {
        auto image = drawn({100, 50});
        image->setName("thumbnail");
        return image;
    }

    std::shared_ptr<FakeThumbnails> thumbnails;
};

TEST_F(IconCacheTest, LinksTagsAndUnreachableEntriesGetTheirFixedImages) {
    const std::vector<std::pair<std::string, std::string>> links{
        {"HTTPS://example.org", "url_HTTPs"},          {"ftp://example.org", "url_Custom"},
        {"x-devonthink-item://1", "url_DevonThink"},   {"drafts5://open", "url_Drafts"},
        {"mailto:a@example.org", "url_Mail"},          {"x-none:thing", "url_Custom"},
    };
    for (const auto& [url, image] : links)
        EXPECT_EQ(nameOf(cache()->icon(TableViewItem::initForURL(url, "L", ""), false)), image) << url;

    auto work = iconTag::initWithNewName("Work", "");
    work->setColor(platform::Color::calibratedRGB(1, 0, 0));
    TagManager::shared()->allAvailableTags()->append(work);
    const auto tagged = cache()->icon(TableViewItem::initForTag("Work", "Work"));
    EXPECT_EQ(nameOf(tagged), "icon_tags");
    EXPECT_FALSE(tagged->isTemplate()) << "tinted in the tag's colour";
    const auto gone = cache()->icon(TableViewItem::initForTag("Gone", "Gone"));
    EXPECT_EQ(nameOf(gone), "icon_folder");
    EXPECT_TRUE(gone->isTemplate()) << "not tinted";

    EXPECT_EQ(nameOf(cache()->icon(TableViewItem::initForExternalNonSpotlightObject((root() / "nothing").string()))),
              "unkownObject");
}

TEST_F(IconCacheTest, NoNamedImageIsBlankWithoutATheme) {
    Strings names{"url_HTTPs", "url_Custom", "unkownObject"};
    for (const auto& n : TagManager::shared()->iconNames()) names.push_back(n);
    installNamedImages();
    for (const auto& name : names) {
        const auto image = platform::Image::imageNamed(name);
        ASSERT_TRUE(image) << name;
        EXPECT_FALSE(image->representations().empty()) << name;
        EXPECT_EQ(image->isTemplate(), name.rfind("icon_", 0) == 0) << name;
    }
    EXPECT_FALSE(platform::Image::imageNamed("no such image"));
}

TEST_F(IconCacheTest, AnImageFileShowsItsIconThenItsThumbnailMadeOutsideThePainting) {
    const auto png = makeFile("outside/photo.png", "not really a png, the fake generator does not care");
    restrictAccessTo({"elsewhere"});  // reading it needs the permission panel
    auto entry = TableViewItem::initForExternalNonSpotlightObject(png);

    const auto first = cache()->icon(entry);
    EXPECT_EQ(first->size(), (platform::Size{48, 48}));
    EXPECT_TRUE(script->presented().empty()) << "no panel from inside a request for an image";
    EXPECT_TRUE(thumbnails->requests.empty());

    script->chooseInOpenPanel({folderURL("outside")});
    drain();
    EXPECT_EQ(nameOf(cache()->icon(entry, false)), "desktop icon");
    EXPECT_EQ(cache()->icon(entry, false)->size(), (platform::Size{32, 32}));
    ASSERT_EQ(thumbnails->requests.size(), 1u) << "one object for both requests";
    EXPECT_EQ(thumbnails->requests[0].size, (platform::Size{48, 48}));
    EXPECT_EQ(thumbnails->requests[0].representationTypes, platform::thumbnailrepresentation::lowQualityThumbnail);
    EXPECT_EQ(SecurityScopedURLManager::shared()->usedSecurityScopedURLs()->count(), 1u) << "held while it is made";

    thumbnails->answer(picture());
    drain();
    const auto object = cache()->cachedObject(platform::URL::fileURL(png));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->source(), IconCacheObjectSource::thumbnail);
    EXPECT_EQ(object->objectLastModifiedWhenAddedToCache(), object->fileModificationDate());
    EXPECT_EQ(nameOf(cache()->icon(entry)), "thumbnail");
    EXPECT_EQ(cache()->icon(entry)->size(), (platform::Size{96, 48})) << "scaled to cover 48 by 48";
    EXPECT_TRUE(SecurityScopedURLManager::shared()->usedSecurityScopedURLs()->isEmpty());

    // Unchanged: nothing new; touched: a new thumbnail.
    cache()->icon(entry);
    drain();
    EXPECT_EQ(thumbnails->requests.size(), 1u);
    std::filesystem::last_write_time(png, std::filesystem::last_write_time(png) + std::chrono::seconds(10));
    cache()->icon(entry);
    drain();
    EXPECT_EQ(thumbnails->requests.size(), 2u);
    EXPECT_EQ(loggedAfter("Refresh: The file seems to be modified -> try to get a new thumbnail for: "), Strings{png});

    // A failure (a corrupt image) falls back to the desktop icon for good.
    thumbnails->answer(nullptr, "the image is corrupt");
    drain();
    EXPECT_EQ(object->source(), IconCacheObjectSource::defaultIcon);
    EXPECT_EQ(madeIconOf(entry), "desktop icon");
    EXPECT_EQ(loggedAfter("Error: Thumbnail creation failed with error: "),
              Strings{"the image is corrupt : " + platform::URL::fileURL(png).absoluteString()});
}

TEST_F(IconCacheTest, FileNamesThatAURLEncodesKeepTheirObjectAndThumbnail) {
    // The object keeps its URL as text and reads it back whenever it asks
    // the disk or the generator: every name must come back as it was made.
    for (const std::string name : {"plain.png", "with space.png", "100% sure.png", "what?.png", "#1 hit.png",
                                   "quote\"d 'n' <angled>.png", "caf\u00e9 \u5199\u771f.png", "semi;colon=+&$.png"}) {
        SCOPED_TRACE(name);
        const auto path = makeFile(name, "a picture");
        const auto url = platform::URL::fileURL(path);
        const auto entry = TableViewItem::initForExternalNonSpotlightObject(path);
        const auto requestsBefore = thumbnails->requests.size();
        EXPECT_EQ(madeIconOf(entry), "desktop icon");
        const auto object = cache()->cachedObject(url);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->fileURL(), url);
        EXPECT_EQ(object->fileURL().path(), path);
        ASSERT_EQ(thumbnails->requests.size(), requestsBefore + 1);
        EXPECT_EQ(thumbnails->requests.back().fileURL, url);
        thumbnails->answer(picture());
        drain();
        EXPECT_EQ(nameOf(cache()->icon(entry)), "thumbnail");
        EXPECT_EQ(cache()->cachedObject(url), object) << "one object per file";
    }
}

TEST_F(IconCacheTest, TextFilesAndFoldersKeepTheirDesktopIcon) {
    const auto text = makeFile("notes.txt");
    const auto folder = makeFolder("stuff");
    for (const auto& path : {text, folder})
        EXPECT_EQ(madeIconOf(TableViewItem::initForExternalNonSpotlightObject(path)), "desktop icon");
    drain();
    EXPECT_TRUE(thumbnails->requests.empty());
}

// An application's desktop entry edited while the program runs (a new Icon=,
// or an update that replaced the entry): the application search's watch of
// the applications folders sees it, and the icon is looked up again. A text
// file that changes keeps the icon of its type without a new look-up.
TEST_F(IconCacheTest, AnEditedDesktopEntryShowsItsNewIcon) {
    const auto apps = platform::Paths::dataHome() / "applications";
    std::filesystem::create_directories(apps);
    const std::string entryFile = (apps / "editor.desktop").string();
    const auto entryText = [](const std::string& icon) {
        return "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\nIcon=" + icon + "\n";
    };
    std::ofstream(entryFile, std::ios::trunc) << entryText("/icons/old.png");
    const auto text = makeFile("notes.txt");
    workspace->icons[entryFile] = named("old icon");
    workspace->icons[text] = named("text icon");
    DataStorage::shared()->setEnableDataProxies(true);
    const auto query = DataStorage::shared()->proxySpotlightQueryFSAllApps()->spotlightQuery();
    ASSERT_TRUE(runUntil([&] { return query->state.value() == SpotlightQueryState::finishedGathering; }));

    const auto app = testsupport::lookedAtApplication(entryFile, "Editor");
    const auto notes = TableViewItem::initForExternalNonSpotlightObject(text);
    EXPECT_EQ(madeIconOf(app), "old icon");
    EXPECT_EQ(madeIconOf(notes), "text icon");
    EXPECT_EQ(madeIconOf(app), "old icon") << "asked again, unchanged";

    // Each a moment after the one before, as an editor, a package update or
    // a touch leaves the file.
    const auto later = [](const std::string& path) {
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    };
    const std::vector<std::pair<std::string, std::function<void()>>> edits{
        {"rewritten", [&] { std::ofstream(entryFile, std::ios::trunc) << entryText("/icons/new.png"); later(entryFile); }},
        {"replaced by rename",
         [&] {
             const auto fresh = (apps / ".editor.desktop.new").string();
             std::ofstream(fresh) << entryText("accessories-text-editor");
             std::filesystem::rename(fresh, entryFile);
         }},
        {"touched", [&] { later(entryFile); }},
    };
    std::ofstream(text) << "more";
    later(text);
    workspace->icons[text] = named("another text icon");
    PostCounter redraws(IconCacheObject::imageDidChangeNotification);
    for (const auto& [how, edit] : edits) {
        SCOPED_TRACE(how);
        workspace->icons[entryFile] = named("icon after " + how);
        workspace->clearCalls();
        const auto before = redraws.count;
        edit();
        EXPECT_TRUE(runUntil([&] { return redraws.count > before; })) << "shown rows are told";
        EXPECT_EQ(madeIconOf(app), "icon after " + how);
        EXPECT_EQ(nameOf(cache()->icon(app, false)), "icon after " + how) << "the small image too";
        EXPECT_EQ(nameOf(cache()->icon(notes)), "text icon");
        EXPECT_EQ(workspace->callDescriptions(), Strings{"iconForFile " + entryFile}) << "looked up once";
    }
}

// An application installed with its icon while the program runs: its
// desktop entry can be read before the theme's index knows the icon, and it
// is shown with the theme's stand-in. Once the theme's folders are seen to
// have changed, after the store's rebuild or while rows are drawn a while
// later, its icon is looked up again; files keep theirs.
TEST_F(IconCacheTest, AnIconInstalledAfterItsApplicationIsShownOnceTheThemeSawIt) {
    const auto theme = std::make_shared<ChangingTheme>();
    platform::themeicons::setProvider(theme);
    const auto file = makeApplication("apps/walrus.desktop", "Walrus");
    const auto app = testsupport::lookedAtApplication(file, "Walrus");
    const auto text = makeFile("notes.txt");
    const auto notes = TableViewItem::initForExternalNonSpotlightObject(text);
    DataStorage::shared()->addToAllData(app);
    DataStorage::shared()->addToAllData(notes);
    workspace->icons[file] = named("stand-in");
    workspace->icons[text] = named("text icon");
    EXPECT_EQ(madeIconOf(app), "stand-in");
    EXPECT_EQ(madeIconOf(notes), "text icon");

    const std::vector<std::pair<std::string, std::function<void()>>> triggers{
        {"a rebuild of the store", [] { DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize); }},
        {"rows drawn a while later",
         [&] {
             advance(IconCache::themeLookInterval + 1);
             cache()->icon(notes);
         }},
    };
    PostCounter redraws(IconCacheObject::imageDidChangeNotification);
    std::string shown = "stand-in";
    for (const auto& [when, trigger] : triggers) {
        SCOPED_TRACE(when);
        workspace->icons[file] = named("installed icon, " + when);
        trigger();
        drain();
        EXPECT_EQ(madeIconOf(app), shown) << "the theme's folders did not change";
        shown = "installed icon, " + when;

        theme->changed = true;
        workspace->clearCalls();
        const auto before = redraws.count;
        trigger();
        EXPECT_TRUE(runUntil([&] { return redraws.count > before; })) << "shown rows are told";
        EXPECT_EQ(madeIconOf(app), shown);
        EXPECT_EQ(nameOf(cache()->icon(notes)), "text icon");
        EXPECT_EQ(workspace->callDescriptions(), Strings{"iconForFile " + file}) << "only the application's";
    }
}

// A row is drawn again on every scroll and every keystroke's new list: its
// icon comes from memory then, whatever kind of entry it shows.
TEST_F(IconCacheTest, DrawingARowAgainAsksTheDiskNothing) {
    const std::vector<TableViewItem::Ptr> rows{
        testsupport::lookedAtApplication(makeApplication("apps/editor.desktop", "Editor"), "Editor"),
        TableViewItem::initForExternalNonSpotlightObject(makeFile("notes.txt")),
        TableViewItem::initForExternalNonSpotlightObject(makeFolder("stuff")),
        TableViewItem::initForExternalNonSpotlightObject(makeFile("photo.png", "a picture")),
    };
    for (const auto& row : rows) cache()->icon(row);
    drain();
    ASSERT_EQ(thumbnails->requests.size(), 1u);
    thumbnails->answer(picture());
    drain();
    ASSERT_EQ(nameOf(cache()->icon(rows.back())), "thumbnail");
    drain();

    StatCalls calls;
    for (const auto& row : rows) {
        cache()->icon(row);
        cache()->icon(row, false);
    }
    EXPECT_EQ(calls.count, 0);
    // Later than the reachability answers hold: they are tested elsewhere.
    advance(10);
    for (const auto& row : rows) cache()->icon(row);
    EXPECT_EQ(calls.count, 0);
}

// The first drawing of a row never waits for the disk (a slow or hung
// mount would hold the window): the file's date and its desktop icon (read
// from its desktop entry, its first bytes and the theme's pictures) are found
// on the worker pool, a drawn icon of the entry's kind stands in meanwhile,
// and the row is told when its own is there.
TEST_F(IconCacheTest, AFirstDrawingLeavesTheDiskToTheWorkerPool) {
    const auto lookups = IconLookupWorkspace::make();
    lookups->genericIcon = workspace->genericIcon;
    platform::Workspace::setShared(lookups);
    const std::vector<TableViewItem::Ptr> rows{
        testsupport::lookedAtApplication(makeApplication("apps/editor.desktop", "Editor"), "Editor"),
        TableViewItem::initForExternalNonSpotlightObject(makeFile("notes.txt")),
        TableViewItem::initForExternalNonSpotlightObject(makeFolder("stuff")),
    };
    // Tested as the store's checks test every entry, off the main thread.
    for (const auto& row : rows) row->isReachable();
    drain();
    PostCounter told(IconCacheObject::imageDidChangeNotification);
    std::vector<std::shared_ptr<platform::Image>> standIns;
    {
        StatCalls calls;
        for (const auto& row : rows) {
            standIns.push_back(cache()->icon(row));
            ASSERT_TRUE(standIns.back());
            EXPECT_EQ(standIns.back()->size(), (platform::Size{48, 48}));
            EXPECT_NE(nameOf(standIns.back()), "desktop icon");
            EXPECT_EQ(cache()->icon(row, false)->size(), (platform::Size{32, 32}));
        }
        EXPECT_EQ(calls.count, 0) << "the disk was asked on the main thread";
    }
    EXPECT_NE(standIns[0], standIns[2]) << "an application and a folder look alike";
    drain();
    EXPECT_EQ(told.count, 3) << "each row is told once";
    for (const auto& row : rows) EXPECT_EQ(nameOf(cache()->icon(row)), "desktop icon");
    const auto threads = lookups->threads();
    EXPECT_EQ(threads.size(), 3u) << "each file looked up once for both sizes";
    for (const auto& thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
}

// A file the desktop has no icon for keeps its stand-in, and is not looked
// up again each time its row is told and drawn anew.
TEST_F(IconCacheTest, AFileWithoutADesktopIconKeepsItsStandInAndIsLookedUpOnce) {
    workspace->genericIcon = nullptr;
    const auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFile("notes.txt"));
    entry->isReachable();
    drain();
    workspace->clearCalls();
    const auto standIn = cache()->icon(entry);
    ASSERT_TRUE(standIn);
    for (int i = 0; i < 3; ++i) {
        drain();
        EXPECT_EQ(cache()->icon(entry), standIn);
    }
    EXPECT_EQ(workspace->callDescriptions(), Strings{"iconForFile " + entry->path()});
}

// An application's desktop entry changed while its icon was being looked up:
// what the look-up found may be the old icon, and is not kept.
TEST_F(IconCacheTest, AnIconFoundBeforeItsFileChangedIsNotKept) {
    const auto lookups = IconLookupWorkspace::make();
    platform::Workspace::setShared(lookups);
    const auto file = makeApplication("apps/editor.desktop", "Editor");
    const auto app = testsupport::lookedAtApplication(file, "Editor");
    lookups->icons[file] = named("old icon");
    drain();
    lookups->hold();
    cache()->icon(app);
    ASSERT_TRUE(eventually([&] { return lookups->threads().size() == 1; })) << "the look-up never began";
    // A showing prepared meanwhile waits through the second look-up.
    std::vector<std::string> prepared;
    cache()->prepare(app, true, [&](std::shared_ptr<platform::Image> image) { prepared.push_back(nameOf(image)); });
    lookups->icons[file] = named("new icon");
    cache()->cachedObject(platform::URL::fileURL(file))->fileDidChange();
    lookups->release();
    EXPECT_EQ(madeIconOf(app), "new icon");
    EXPECT_EQ(prepared, Strings{"new icon"});
}

// A file removed while its row shows: the row, drawn again later, is told
// once its file has been tested elsewhere, and then shows it cannot be reached.
TEST_F(IconCacheTest, ARowWhoseFileWentShowsItOnceTestedElsewhere) {
    const auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFile("notes.txt"));
    EXPECT_EQ(madeIconOf(entry), "desktop icon");
    std::filesystem::remove(entry->path());
    PostCounter redraws(IconCacheObject::imageDidChangeNotification);
    advance(10);
    EXPECT_EQ(nameOf(cache()->icon(entry)), "desktop icon") << "the answer it had, without waiting";
    drain();
    EXPECT_EQ(redraws.count, 1);
    EXPECT_EQ(nameOf(cache()->icon(entry)), "unkownObject");
}

TEST_F(IconCacheTest, VerificationRunsAtMostEveryFiveMinutesAfterARebuild) {
    const auto store = DataStorage::shared();
    store->addToAllData(TableViewItem::initForExternalNonSpotlightObject(makeFile("a.txt")));
    store->addToAllData(TableViewItem::initForExternalNonSpotlightObject(makeFile("b.txt")));
    cache();
    const std::string started = "Start building/verifying the icon-cache";
    store->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    EXPECT_TRUE(cache()->cachedObject(platform::URL::fileURL((root() / "a.txt").string())));
    advance(200);
    store->rebuildData(RebuildDataReason::datastorageInitialize);
    advance(101);
    store->rebuildData(RebuildDataReason::datastorageInitialize);
    EXPECT_EQ(loggedAfter(started).size(), 2u);
    EXPECT_EQ(loggedAfter("dataStorageRebuildIsFinished but we don't verify the cache because the last verify was "
                          "less than ")
                  .size(),
              1u);
}

TEST_F(IconCacheTest, TheCheckForgetsTheIconsOfFilesNoEntryNamesAnyMore) {
    // Left running for weeks while files come and go in the search scope,
    // the program may hold icons for what it lists, not for all it listed.
    const auto store = DataStorage::shared();
    cache();
    std::vector<TableViewItem::Ptr> staying;
    for (int i = 0; i < 40; ++i) {
        staying.push_back(TableViewItem::initForExternalNonSpotlightObject(makeFile("stays" + std::to_string(i) + ".txt")));
        store->addToAllData(staying.back());
    }
    const auto check = [&] {
        advance(IconCache::verificationInterval + 1);
        store->rebuildData(RebuildDataReason::datastorageInitialize);
        drain();
    };
    check();
    std::vector<std::string> gone;
    for (int round = 0; round < 10; ++round) {
        std::vector<std::string> paths;
        for (int i = 0; i < 30; ++i) {
            paths.push_back(makeFile("r" + std::to_string(round) + "-" + std::to_string(i) + ".txt"));
            const auto entry = TableViewItem::initForExternalNonSpotlightObject(paths.back());
            store->addToAllData(entry);
            ASSERT_EQ(madeIconOf(entry), "desktop icon");
        }
        for (const auto& entry : staying) ASSERT_EQ(madeIconOf(entry), "desktop icon");
        check();
        store->removeFromAllData(paths, false);
        for (const auto& path : paths) std::filesystem::remove(path);
        gone.insert(gone.end(), paths.begin(), paths.end());
        check();
    }
    std::size_t held = 0;
    for (const auto& path : gone) held += cache()->cachedObject(platform::URL::fileURL(path)) ? 1 : 0;
    EXPECT_EQ(held, 0u) << "icons kept of " << gone.size() << " files gone from the list";
    for (const auto& entry : staying)
        EXPECT_TRUE(cache()->cachedObject(platform::URL::fileURL(entry->path()))) << entry->path();

    // A listed file that went is forgotten too, and shows its icon again
    // when it comes back.
    const auto path = staying.front()->path();
    std::filesystem::remove(path);
    check();
    EXPECT_FALSE(cache()->cachedObject(platform::URL::fileURL(path)));
    std::ofstream(path) << "back";
    advance(TableViewItem::reachableCacheSeconds + 1);
    madeIconOf(staying.front());  // its reachability is tested again on a worker first
    EXPECT_EQ(madeIconOf(staying.front()), "desktop icon");
}

TEST_F(IconCacheTest, VerifiedObjectsMakeTheirImagesOnlyWhenAskedFor) {
    // The launch verifies thousands of entries that no window has shown yet.
    const auto store = DataStorage::shared();
    const auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFile("a.txt"));
    store->addToAllData(entry);
    cache();
    store->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    const auto object = cache()->cachedObject(platform::URL::fileURL(entry->path()));
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->defaultImage());
    EXPECT_FALSE(object->smallImage());

    EXPECT_EQ(madeIconOf(entry, false), "desktop icon");
    EXPECT_EQ(cache()->icon(entry, false)->size(), (platform::Size{32, 32}));
    EXPECT_EQ(nameOf(object->defaultImage()), "desktop icon");
    EXPECT_EQ(object->defaultImage()->size(), (platform::Size{48, 48}));
    EXPECT_EQ(object->source(), IconCacheObjectSource::defaultIcon);
}

TEST_F(IconCacheTest, StartingTheVerificationListsNoEntryOnTheMainThread) {
    if (!ThreadAllocations::available()) GTEST_SKIP() << "heap blocks are counted in sanitizer builds only";
    // The check starts at the end of a rebuild, on the main thread, while
    // the user may be typing: a list of every entry made there grows with
    // the collection, a block at each doubling.
    const auto store = DataStorage::shared();
    cache();
    const auto blocksToStart = [&] {
        advance(IconCache::verificationInterval + 1);
        std::uint64_t taken = 0;
        {
            const ThreadAllocations counted;
            cache()->dataStorageRebuildIsFinished();
            taken = counted.taken();
        }
        drain();
        return taken;
    };
    std::vector<std::string> files;
    const auto addFiles = [&](std::size_t count) {
        while (files.size() < count) {
            files.push_back(makeFile("f" + std::to_string(files.size()) + ".txt"));
            store->addToAllData(TableViewItem::initForExternalNonSpotlightObject(files.back()));
        }
    };
    addFiles(1);
    // Once before counting: the pool may start a worker for the first one.
    blocksToStart();
    const std::uint64_t withOne = blocksToStart();
    addFiles(1000);
    // A list made here would take ten more.
    EXPECT_LE(blocksToStart(), withOne + 2) << "the start of the check took blocks for the entries";
    // The check itself still reaches every entry.
    for (const auto& file : files) ASSERT_TRUE(cache()->cachedObject(platform::URL::fileURL(file))) << file;
}

TEST_F(IconCacheTest, WhatIsQueuedDuringTheVerificationWaitsForOneBatchAndNoDiskCheck) {
    // More entries than a batch, so the verification takes several turns.
    const auto store = DataStorage::shared();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < IconCache::verifyBatchSize + 3; ++i) {
        files.push_back(makeFile("f" + std::to_string(i) + ".txt"));
        store->addToAllData(TableViewItem::initForExternalNonSpotlightObject(files.back()));
    }
    cache();
    store->rebuildData(RebuildDataReason::datastorageInitialize);
    // Say a hotkey is pressed now: its action goes on the main queue.
    bool actionRan = false;
    platform::dispatch::Queue::main()->async([&] { actionRan = true; });
    platform::dispatch::mainqueue::drain();
    EXPECT_TRUE(actionRan);
    drain();
    for (const auto& file : files) EXPECT_TRUE(cache()->cachedObject(platform::URL::fileURL(file))) << file;
}

}  // namespace
