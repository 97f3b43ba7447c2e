/*
 * Checks a single entry in memory: its initializers, its setters and the notifications they post,
 * the reachability cache, equality, key-value access and tag edits. Many tests are tables of
 * cases, where each case prepares an entry, then starts a ChangeRecorder, then makes one change
 * and compares the posts; the recorder must come after the preparation, or its posts would count
 * too. Time comes from a clock that advance() moves, so cache ages are exact. Setters compare by
 * meaning, for instance tags without regard to order, repeats or Unicode form, and the counts of
 * posts expected by the tag edits rest on that.
 */
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>

#include "TableViewItemTestSupport.h"
#include "keys/KeyCombo.h"
#include "platform/graphics/Color.h"
#include "sources/discovery/OpenApplicationsManager.h"
#include "store/RemovingDuplicates.h"

using namespace frelt;
namespace mf = frelt::modifierflags;

namespace {

// The setters are handed the result of separate calls, so an equal hotkey has to be recognised by
// its keys.
KeyCombo::Ptr commandK() { return KeyCombo::make(Key::k, mf::command); }
KeyCombo::Ptr commandJ() { return KeyCombo::make(Key::j, mf::command); }

using Strings = std::vector<std::string>;

}  // namespace

// The raw values are what archives and predicates hold, so each is tested in both directions, and
// the order and number of the cases as well. There is no folding of case: "URL" is not "url".
TEST(ListviewItemKinds, RawValuesAreExactAndCaseSensitive) {
    const Strings types{"folder", "file", "application", "url", "tag", "unknown"};
    const auto allTypes = listviewItemTypes.allCases();
    ASSERT_EQ(allTypes.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(rawValue(allTypes[i]), types[i]);
        EXPECT_EQ(listviewItemTypeFromRawValue(types[i]), allTypes[i]);
    }
    const Strings sources{"spotlight", "shortcuts", "tags", "other"};
    const auto allSources = listviewItemSources.allCases();
    ASSERT_EQ(allSources.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(rawValue(allSources[i]), sources[i]);
        EXPECT_EQ(listviewItemSourceFromRawValue(sources[i]), allSources[i]);
    }
    EXPECT_FALSE(listviewItemTypeFromRawValue("Folder"));
    EXPECT_FALSE(listviewItemTypeFromRawValue("URL"));
    EXPECT_FALSE(listviewItemSourceFromRawValue("Tags"));
    EXPECT_FALSE(listviewItemSourceFromRawValue(""));
}

// Unknown text is not refused and does not keep the old value: it turns the type to unknown and
// the source to other. Neither setter posts.
TEST_F(EntryTest, RawValueSettersFallBackToUnknownAndOther) {
    auto item = TableViewItem::initForSpotlightApp("/a.desktop", "A");
    ChangeRecorder changes;
    item->setItemTypeRawValue("Folder");
    EXPECT_EQ(item->itemType(), ListviewItemType::unknown);
    item->setItemTypeRawValue("file");
    EXPECT_EQ(item->itemType(), ListviewItemType::file);
    item->setItemSourceRawValue("");
    EXPECT_EQ(item->itemSource(), ListviewItemSource::other);
    item->setItemSourceRawValue("shortcuts");
    EXPECT_EQ(item->itemSourceRawValue(), "shortcuts");
    EXPECT_TRUE(changes.posts.empty());
}

TEST_F(EntryTest, InitializersSetTheirFieldsAndPostNothing) {
    // Exists before the entries are made, so it would see a post from any initializer.
    ChangeRecorder changes;
    auto app = TableViewItem::initForSpotlightApp("/Apps/Editor.desktop", "Éditeur");
    auto tag = TableViewItem::initForTag("Work|Mail", "Tag [Work|Mail]");
    auto link = TableViewItem::initForURL("https://Example.org", "Example", "a note");
    auto shortcut = TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=X", "X", "c");

    EXPECT_TRUE(changes.posts.empty());
    for (const auto& item : {app, tag, link, shortcut}) {
        EXPECT_TRUE(item->initialized());
        EXPECT_TRUE(item->tags().empty());
        EXPECT_FALSE(item->color());
        EXPECT_FALSE(item->hotkey());
        EXPECT_TRUE(item->isVisible());
        EXPECT_FALSE(item->isFavorite());
        EXPECT_FALSE(item->lastUsedDate());
        EXPECT_FALSE(item->isFoundBySpotlight() || item->isFoundByShortcutImport() || item->isFoundByTags());
        // Empty means that no reachability test has been made. These four initializers leave the
        // file system alone; the one for files and folders does not.
        EXPECT_FALSE(item->lastReachableCheck());
    }
    // The lower-casing covers letters beyond ASCII: "É" becomes "é".
    EXPECT_EQ(app->nameLowercased(), "éditeur");
    EXPECT_EQ(app->pathLowercased(), "/apps/editor.desktop");
    EXPECT_EQ(app->itemType(), ListviewItemType::application);
    EXPECT_EQ(app->itemSource(), ListviewItemSource::spotlight);
    EXPECT_EQ(tag->path(), "Work|Mail");
    EXPECT_EQ(tag->itemType(), ListviewItemType::tag);
    EXPECT_EQ(tag->itemSource(), ListviewItemSource::tags);
    EXPECT_EQ(link->comment(), "a note");
    EXPECT_EQ(link->pathLowercased(), "https://example.org");
    EXPECT_EQ(link->itemType(), ListviewItemType::url);
    EXPECT_EQ(link->itemSource(), ListviewItemSource::other);
    EXPECT_EQ(shortcut->itemType(), ListviewItemType::url);
    EXPECT_EQ(shortcut->itemSource(), ListviewItemSource::shortcuts);

    // The first notification comes from the first change after initializing.
    link->setComment("changed");
    EXPECT_EQ(changes.posts, Strings{"commentChanged https://Example.org"});
}

// A date may be any double, so no number can serve as the mark for "no date". Zero, negative zero
// and infinity must come back as dates, and only nullopt clears.
TEST_F(EntryTest, ALastUsedDateComesBackAsSetFromAnyThreadAndCanBeCleared) {
    auto app = TableViewItem::initForSpotlightApp("/Apps/Editor.desktop", "Editor");
    for (const double seconds : {0.0, -0.0, -1.5e9, 1.25, 7.9e8, 1e300, std::numeric_limits<double>::infinity()}) {
        app->setLastUsedDate(platform::Date{seconds});
        ASSERT_TRUE(app->lastUsedDate()) << seconds;
        // Compared bit by bit, because == would take -0.0 for 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(app->lastUsedDate()->secondsSinceReferenceDate),
                  std::bit_cast<std::uint64_t>(seconds));
    }
    // The application search sets dates from its worker.
    std::thread([&] { app->setLastUsedDate(platform::Date{99}); }).join();
    EXPECT_EQ(app->lastUsedDate(), platform::Date{99});
    std::thread([&] { app->setLastUsedDate(std::nullopt); }).join();
    EXPECT_FALSE(app->lastUsedDate());
    // The key is known, so the access yields a value, and that value is null. An unknown key
    // yields no value at all.
    EXPECT_TRUE(app->valueForKey("lastUsedDate")->isNull());
}

// An application takes its display name, "Editor" and not "ed.desktop". Files and folders take
// their name on disk, with extension and case.
TEST_F(EntryTest, FileSystemInitializerTakesKindAndNameFromTheFileSystem) {
    const auto app = TableViewItem::initForExternalNonSpotlightObject(makeApplication("apps/ed.desktop", "Editor"));
    EXPECT_EQ(app->itemType(), ListviewItemType::application);
    EXPECT_EQ(app->name(), "Editor");
    EXPECT_EQ(app->nameLowercased(), "editor");

    const auto folder = TableViewItem::initForExternalNonSpotlightObject(makeFolder("Projects"));
    EXPECT_EQ(folder->itemType(), ListviewItemType::folder);
    EXPECT_EQ(folder->name(), "Projects");

    const auto file = TableViewItem::initForExternalNonSpotlightObject(makeFile("Notes.TXT"));
    EXPECT_EQ(file->itemType(), ListviewItemType::file);
    EXPECT_EQ(file->name(), "Notes.TXT");
    EXPECT_EQ(file->nameLowercased(), "notes.txt");

    // With nothing at the path the kind stays unknown, but the name can still be taken from the
    // last part of the path.
    const auto missing = TableViewItem::initForExternalNonSpotlightObject((root() / "gone" / "Report.pdf").string());
    EXPECT_EQ(missing->itemType(), ListviewItemType::unknown);
    EXPECT_EQ(missing->name(), "Report.pdf");
    for (const auto& item : {app, folder, file, missing}) EXPECT_EQ(item->itemSource(), ListviewItemSource::other);
}

// One row of the setter table. make runs before the recorder exists and act after it, so
// expectedReasons lists the posts of act alone, in their order.
struct SetterCase {
    const char* what;
    std::function<TableViewItem::Ptr()> make;
    std::function<void(TableViewItem&)> act;
    Strings expectedReasons;
};

// A setter posts when the value differs in meaning, and stays silent when it is set to what it
// already is. The small factories below give the starting states.
TEST_F(EntryTest, SettersPostExactlyOnRealChanges) {
    const auto spotlight = [] { return TableViewItem::initForSpotlightApp("/a.desktop", "Name"); };
    const auto withTags = [] {
        auto item = TableViewItem::initForSpotlightApp("/a.desktop", "Name");
        item->setTags({"a", "b"});
        return item;
    };
    const auto withColor = [] {
        auto item = TableViewItem::initForSpotlightApp("/a.desktop", "Name");
        item->setColor(platform::Color::calibratedRGB(1, 0, 0));
        return item;
    };
    const auto withHotkey = [] {
        auto item = TableViewItem::initForSpotlightApp("/a.desktop", "Name");
        item->setHotkey(commandK());
        return item;
    };
    // The order matters: hiding drops a hotkey, so it has to be set after the hiding for the entry
    // to have both.
    const auto hiddenWithHotkey = [] {
        auto item = TableViewItem::initForSpotlightApp("/a.desktop", "Name");
        item->setIsVisible(false);
        item->setHotkey(commandK());  // accepted on a hidden entry
        return item;
    };
    // A link is added by the user and cannot be hidden. The attempt must then post nothing and
    // leave the hotkey alone, so even the drop of the hotkey must not happen.
    const auto userAddedWithHotkey = [] {
        auto item = TableViewItem::initForURL("https://x.org", "Name", "");
        item->setHotkey(commandK());
        return item;
    };

    // Tags count as a set: with "a" and "b" in place, "b, a" and "a, b, a" are no change, while
    // one name more or less is. Hiding an entry that has a hotkey posts twice, first for the
    // visibility and then for the dropped hotkey. Showing it again posts once, since the hotkey
    // stays.
    const std::vector<SetterCase> cases{
        {"same name", spotlight, [](auto& i) { i.setName("Name"); }, {}},
        {"other name", spotlight, [](auto& i) { i.setName("Other"); }, {"nameChanged"}},
        {"name differing in case", spotlight, [](auto& i) { i.setName("name"); }, {"nameChanged"}},
        {"same path", spotlight, [](auto& i) { i.setPath("/a.desktop"); }, {}},
        {"other path", spotlight, [](auto& i) { i.setPath("/b.desktop"); }, {"pathChanged"}},
        {"lower-cased fields directly", spotlight,
         [](auto& i) { i.setNameLowercased("X"); i.setPathLowercased("Y"); }, {}},
        {"tags reordered", withTags, [](auto& i) { i.setTags({"b", "a"}); }, {}},
        {"tags with a repeat", withTags, [](auto& i) { i.setTags({"a", "b", "a"}); }, {}},
        {"tag added", withTags, [](auto& i) { i.setTags({"a", "b", "c"}); }, {"tagChanged"}},
        {"tag removed", withTags, [](auto& i) { i.setTags({"a"}); }, {"tagChanged"}},
        {"same comment", spotlight, [](auto& i) { i.setComment(""); }, {}},
        {"new comment", spotlight, [](auto& i) { i.setComment("c"); }, {"commentChanged"}},
        {"no colour to no colour", spotlight, [](auto& i) { i.setColor(std::nullopt); }, {}},
        {"first colour", spotlight, [](auto& i) { i.setColor(platform::Color::calibratedRGB(1, 0, 0)); }, {"colorChanged"}},
        {"equal colour", withColor, [](auto& i) { i.setColor(platform::Color::calibratedRGB(1, 0, 0)); }, {}},
        {"other colour", withColor, [](auto& i) { i.setColor(platform::Color::calibratedRGB(0, 1, 0)); }, {"colorChanged"}},
        {"colour removed", withColor, [](auto& i) { i.setColor(std::nullopt); }, {"colorChanged"}},
        {"no hotkey to none", spotlight, [](auto& i) { i.setHotkey(nullptr); }, {}},
        {"first hotkey", spotlight, [](auto& i) { i.setHotkey(commandK()); }, {"hotkeyChanged"}},
        {"equal hotkey, other object", withHotkey, [](auto& i) { i.setHotkey(commandK()); }, {}},
        {"other hotkey", withHotkey, [](auto& i) { i.setHotkey(commandJ()); }, {"hotkeyChanged"}},
        {"hotkey removed", withHotkey, [](auto& i) { i.setHotkey(nullptr); }, {"hotkeyChanged"}},
        {"favourite unchanged", spotlight, [](auto& i) { i.setIsFavorite(false); }, {}},
        {"favourite set", spotlight, [](auto& i) { i.setIsFavorite(true); }, {"favoriteChanged"}},
        {"visible unchanged", spotlight, [](auto& i) { i.setIsVisible(true); }, {}},
        {"hidden without hotkey", spotlight, [](auto& i) { i.setIsVisible(false); }, {"visibilityChanged"}},
        {"hidden with hotkey", withHotkey, [](auto& i) { i.setIsVisible(false); }, {"visibilityChanged", "hotkeyChanged"}},
        {"shown again keeps hotkey", hiddenWithHotkey, [](auto& i) { i.setIsVisible(true); }, {"visibilityChanged"}},
        {"user-added entry cannot be hidden", userAddedWithHotkey, [](auto& i) { i.setIsVisible(false); }, {}},
        {"raw values and found-by flags", spotlight,
         [](auto& i) {
             // None of these three posts a change, although all of them write a field.
             i.setItemTypeRawValue("file");
             i.setIsFoundBySpotlight(true);
             i.setLastUsedDate(platform::Date{5});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = c.make();
        ChangeRecorder changes;
        c.act(*item);
        EXPECT_EQ(changes.reasons(), c.expectedReasons);
    }
}

// The lower-cased copy is refreshed even when the name itself is the same, and that repair is no
// reason to post. So the only post comes from the path, and it already carries the new one.
TEST_F(EntryTest, SettersKeepLowercasedCopiesAndPayloadCarriesTheNewPath) {
    auto item = TableViewItem::initForSpotlightApp("/a.desktop", "Name");
    item->setNameLowercased("stale");
    ChangeRecorder changes;
    item->setName("Name");
    EXPECT_EQ(item->nameLowercased(), "name");
    // A path with a letter beyond ASCII, so its lower-cased copy tests the same rule as the names.
    item->setPath("/Apps/ÜBER.desktop");
    EXPECT_EQ(item->pathLowercased(), "/apps/über.desktop");
    EXPECT_EQ(changes.posts, Strings{"pathChanged /Apps/ÜBER.desktop"});
}

// An application from the search can be hidden and loses its hotkey with it, so no invisible entry
// keeps answering to a key it had before. A link ignores the request and stays visible.
TEST_F(EntryTest, HidingDropsTheHotkeyAndUserAddedEntriesStayVisible) {
    auto app = TableViewItem::initForSpotlightApp("/a.desktop", "A");
    app->setHotkey(commandK());
    app->setIsVisible(false);
    EXPECT_FALSE(app->isVisible());
    EXPECT_FALSE(app->hotkey());

    auto link = TableViewItem::initForURL("https://x.org", "X", "");
    link->setIsVisible(false);
    EXPECT_TRUE(link->isVisible());
    // In both entries the two answers are opposites: what the user made cannot be hidden, what the
    // search found can.
    EXPECT_TRUE(link->isManuallyCreated());
    EXPECT_FALSE(link->couldBeHidden());
    EXPECT_FALSE(app->isManuallyCreated());
    EXPECT_TRUE(app->couldBeHidden());
}

TEST_F(EntryTest, ItemChangedPostsWithReasonAndLogsItsText) {
    auto item = TableViewItem::initForURL("https://x.org", "X", "");
    ChangeRecorder changes;
    // Called directly, this posts without asking whether anything changed; the comparison is made
    // by the setters.
    item->itemChanged(TableViewItemChangeReason::colorChanged);
    EXPECT_EQ(changes.posts, Strings{"colorChanged https://x.org"});
    EXPECT_TRUE(logs().contains("itemChanged - will post notification: colorChanged [X]"));
}

// An entry from the search is found again by the next search, so it is saved only when the user
// has added something to it. Tag entries are not saved, whatever was changed on them. Links and
// shortcuts are saved as they are.
TEST_F(EntryTest, ShouldSavedToConfig) {
    const auto spotlight = [] { return TableViewItem::initForSpotlightApp("/a.desktop", "A"); };
    EXPECT_FALSE(spotlight()->shouldSavedToConfig());
    const std::vector<std::pair<const char*, std::function<void(TableViewItem&)>>> userChanges{
        {"comment", [](auto& i) { i.setComment("c"); }},
        {"tag", [](auto& i) { i.setTags({"t"}); }},
        {"colour", [](auto& i) { i.setColor(platform::Color::white()); }},
        {"hotkey", [](auto& i) { i.setHotkey(commandK()); }},
        {"favourite", [](auto& i) { i.setIsFavorite(true); }},
        {"hidden", [](auto& i) { i.setIsVisible(false); }},
    };
    for (const auto& [what, change] : userChanges) {
        SCOPED_TRACE(what);
        // A fresh entry for each change, so that one change alone has to be enough.
        auto item = spotlight();
        change(*item);
        EXPECT_TRUE(item->shouldSavedToConfig());
        auto tag = TableViewItem::initForTag("t", "Tag [t]");
        change(*tag);
        EXPECT_FALSE(tag->shouldSavedToConfig());
    }
    // A new name or a last-used date is not something the user added, so neither makes the entry
    // worth saving.
    auto renamed = spotlight();
    renamed->setName("Other");
    renamed->setLastUsedDate(platform::Date{1});
    EXPECT_FALSE(renamed->shouldSavedToConfig());
    EXPECT_TRUE(TableViewItem::initForURL("https://x.org", "X", "")->shouldSavedToConfig());
    EXPECT_TRUE(TableViewItem::initForShortcutsURL("shortcuts://x", "X", "")->shouldSavedToConfig());

    // The comment and the user-made source would each speak for saving. The unknown type outweighs
    // both and is logged with the path.
    auto unknown = TableViewItem::initForURL("https://x.org", "X", "c");
    unknown->setItemTypeRawValue("nonsense");
    EXPECT_FALSE(unknown->shouldSavedToConfig());
    EXPECT_TRUE(logs().contains("UNKOWN ITEMTYPE DETECTED: https://x.org"));
}

// A physical entry is one of the file system by its kind. The link points to an existing file, yet
// it counts as a link: it has no modification date, but it does accept a drop.
TEST_F(EntryTest, PhysicalEntriesDropsAndModificationDates) {
    const auto file = TableViewItem::initForExternalNonSpotlightObject(makeFile("f.txt"));
    const auto folder = TableViewItem::initForExternalNonSpotlightObject(makeFolder("d"));
    const auto fileURLLink = TableViewItem::initForURL("file://" + makeFile("g.txt"), "G", "");
    const auto tag = TableViewItem::initForTag("t", "T");
    EXPECT_TRUE(file->isPhysicalEntry());
    EXPECT_TRUE(folder->isPhysicalEntry());
    EXPECT_FALSE(fileURLLink->isPhysicalEntry());
    EXPECT_FALSE(tag->isPhysicalEntry());

    // Files and links accept a drop; folders and tags do not.
    EXPECT_TRUE(file->acceptsDrop());
    EXPECT_FALSE(folder->acceptsDrop());
    EXPECT_TRUE(fileURLLink->acceptsDrop());
    EXPECT_FALSE(tag->acceptsDrop());

    EXPECT_TRUE(file->lastModifiedDate());
    EXPECT_FALSE(fileURLLink->lastModifiedDate());
    // The date is read from the disk when asked for, so it is gone as soon as the file is.
    std::filesystem::remove(file->path());
    EXPECT_FALSE(file->lastModifiedDate());
}

// Apart from one entry, all are given a path that does not exist, so a true answer can only come
// from a rule, not from the disk. The link has no file behind its text either.
TEST_F(EntryTest, ReachabilityRulesNeedNoFileTestExceptForFileSystemEntries) {
    const auto gone = (root() / "gone").string();
    auto link = TableViewItem::initForURL("no-such-thing", "L", "");
    auto shortcut = TableViewItem::initForShortcutsURL(gone, "S", "");
    auto tagEntry = TableViewItem::initForTag(gone, "T");
    auto spotlightApp = TableViewItem::initForSpotlightApp(gone, "A");
    EXPECT_TRUE(link->isReachable());
    EXPECT_TRUE(shortcut->isReachable());
    EXPECT_TRUE(tagEntry->isReachable());
    // A tag entry notes its answer as a check, a link answers without noting anything.
    EXPECT_EQ(tagEntry->lastReachableCheck(), true);
    EXPECT_FALSE(link->lastReachableCheck());

    // From the application search: reachable while the current results hold it.
    spotlightApp->setIsFoundBySpotlight(true);
    EXPECT_TRUE(spotlightApp->isReachable());
    EXPECT_FALSE(spotlightApp->lastReachableCheck());
    // Without the flag the disk is asked. The file is not there, and this time the answer is kept.
    spotlightApp->setIsFoundBySpotlight(false);
    EXPECT_FALSE(spotlightApp->isReachable());
    EXPECT_EQ(spotlightApp->lastReachableCheck(), false);

    // isFoundByShortcutImport plays no part.
    auto missingFile = TableViewItem::initForExternalNonSpotlightObject(gone);
    missingFile->setIsFoundByShortcutImport(true);
    EXPECT_FALSE(missingFile->isReachable());
}

// The answer holds for five seconds from the test that found it; look-ups in
// between do not stretch that, or an entry looked at every few seconds (each
// keystroke of a search) would never be tested again and a deleted file would
// stay listed.
TEST_F(EntryTest, ReachabilityCacheHoldsFiveSecondsFromTheLastRealTest) {
    const auto path = makeFile("cached.txt");
    auto item = TableViewItem::initForExternalNonSpotlightObject(path);
    // Making the entry looked at the file once: that look is the first test.
    EXPECT_EQ(item->lastReachableCheck(), true);
    // Exact equality is possible because the clock stands still until advance() moves it.
    EXPECT_EQ(item->lastReachableCheckDateTime(), platform::dispatch::clock::now());

    // Deleted at second 0. The looks at 3 and 5 still say reachable, as the limit includes 5.0; at
    // 5.5 the file is tested again and found missing.
    std::filesystem::remove(path);
    advance(3.0);
    EXPECT_TRUE(item->isReachable());  // from the cache
    advance(2.0);
    EXPECT_TRUE(item->isReachable());  // 5.0 itself still counts
    advance(0.5);
    EXPECT_FALSE(item->isReachable()) << "look-ups within the five seconds kept the stale answer alive";

    // The stream is a temporary, so it is closed at the end of this statement and the file is back
    // before the next look. The new test was at 5.5. At 9.5 the answer is four seconds old and
    // still false; at 13.5 it is eight seconds old and tested again. Had the look at 9.5 renewed
    // it, it would be only four seconds old and still false.
    std::ofstream(path) << "back";
    advance(4.0);
    EXPECT_FALSE(item->isReachable());
    advance(4.0);
    EXPECT_TRUE(item->isReachable()) << "eight seconds after the last test, with a look-up in between";
}

// Follows the time stamp instead of the answer. The first look tests and stamps, the look one
// second later changes neither, and the look at six seconds tests and stamps anew.
TEST_F(EntryTest, ReachabilityCacheFollowsTheDispatchClockNotTheWallClock) {
    const auto path = makeFile("mono.txt");
    auto item = TableViewItem::initForSpotlightApp(path, "Mono");  // no file test on making
    EXPECT_FALSE(item->lastReachableCheck());
    EXPECT_TRUE(item->isReachable());
    // Kept as a copy, to compare with after the look that must not renew it.
    const auto stamped = item->lastReachableCheckDateTime();
    ASSERT_TRUE(stamped);
    EXPECT_EQ(*stamped, platform::dispatch::clock::now());
    std::filesystem::remove(path);
    advance(1);
    EXPECT_TRUE(item->isReachable());
    EXPECT_EQ(item->lastReachableCheckDateTime(), stamped) << "a look-up from the cache is no test";
    advance(5);
    EXPECT_FALSE(item->isReachable());
    EXPECT_EQ(item->lastReachableCheckDateTime(), platform::dispatch::clock::now());
}

// Paths are compared with their case, so "editor.desktop" is not the open "Editor.desktop".
TEST_F(EntryTest, IsLaunchedMatchesApplicationPathsExactly) {
    OpenApplicationsManager::shared()->setOpenApplications({"/apps/Editor.desktop"});
    EXPECT_TRUE(TableViewItem::initForSpotlightApp("/apps/Editor.desktop", "E")->isLaunched());
    EXPECT_FALSE(TableViewItem::initForSpotlightApp("/apps/editor.desktop", "E")->isLaunched());
    // Same path as the open application, but of the folder kind: the path alone does not make an
    // entry launched.
    auto folder = TableViewItem::initForURL("/apps/Editor.desktop", "E", "");
    folder->setItemType(ListviewItemType::folder);
    EXPECT_FALSE(folder->isLaunched());
}

// Here the list of open applications is not set by hand. It has to follow what the workspace
// reports, both when an application starts and when it ends.
TEST_F(EntryTest, OpenApplicationsFollowTheWorkspace) {
    auto app = std::make_shared<platform::RunningApplication>();
    app->bundleURL = platform::URL::fileURL("/apps/Run.desktop");
    // Fetched before the launch is reported, so the manager exists by the time there is something
    // to hear.
    auto manager = OpenApplicationsManager::shared();
    workspace->applicationsDidLaunch({app});
    EXPECT_TRUE(TableViewItem::initForSpotlightApp("/apps/Run.desktop", "R")->isApplicationRunning());
    workspace->applicationsDidTerminate({app});
    EXPECT_FALSE(manager->containsApplication("/apps/Run.desktop"));
}

// Two entries are equal when the user would see no difference. Type, last-used date, found-by
// flags and the order or repeats of tags do not count.
TEST_F(EntryTest, EqualityComparesUserVisibleFields) {
    const auto make = [] {
        auto item = TableViewItem::initForSpotlightApp("/a.desktop", "A");
        item->setTags({"x", "y"});
        item->setHotkey(commandK());
        item->setColor(platform::Color::calibratedRGB(1, 0, 0));
        return item;
    };
    auto base = make();
    EXPECT_FALSE(base->isEqual(nullptr));
    {
        auto same = make();
        same->setTags({"y", "x", "y"});
        same->setItemType(ListviewItemType::file);
        same->setLastUsedDate(platform::Date{3});
        same->setIsFoundBySpotlight(true);
        EXPECT_TRUE(base->isEqual(same));
    }
    // Each change must leave exactly one difference. Hiding would also drop the hotkey, so the
    // visibility case sets it again; otherwise the missing hotkey would already make the entries
    // unequal.
    const std::vector<std::pair<const char*, std::function<void(TableViewItem&)>>> differences{
        {"path", [](auto& i) { i.setPath("/b.desktop"); }},
        {"name", [](auto& i) { i.setName("B"); }},
        {"hotkey", [](auto& i) { i.setHotkey(nullptr); }},
        {"comment", [](auto& i) { i.setComment("c"); }},
        {"colour", [](auto& i) { i.setColor(std::nullopt); }},
        {"tags", [](auto& i) { i.setTags({"x"}); }},
        {"visibility", [](auto& i) { i.setIsVisible(false); i.setHotkey(commandK()); }},
        {"favourite", [](auto& i) { i.setIsFavorite(true); }},
        {"source", [](auto& i) { i.setItemSource(ListviewItemSource::shortcuts); }},
    };
    for (const auto& [what, change] : differences) {
        SCOPED_TRACE(what);
        auto other = make();
        change(*other);
        EXPECT_FALSE(base->isEqual(other));
    }
}

// The names used here are the keys that predicates can ask for, so they have to stay as they are,
// including spellings that follow no pattern.
TEST_F(EntryTest, KeyValueAccessServesThePredicates) {
    auto item = TableViewItem::initForSpotlightApp("/Apps/Ed.desktop", "Ed");
    item->setTags({"Work"});
    item->setHotkey(commandK());
    item->setLastUsedDate(platform::Date{7});
    EXPECT_EQ(item->valueForKey("name"), platform::Value("Ed"));
    EXPECT_EQ(item->valueForKey("nameLowercased"), platform::Value("ed"));
    EXPECT_EQ(item->valueForKey("pathLowercased"), platform::Value("/apps/ed.desktop"));
    EXPECT_EQ(item->valueForKey("tags"), platform::Value(Strings{"Work"}));
    EXPECT_EQ(item->valueForKey("itemTypeRawValue"), platform::Value("application"));
    EXPECT_EQ(item->valueForKey("itemSourceRawValue"), platform::Value("spotlight"));
    EXPECT_EQ(item->valueForKey("isVisible"), platform::Value(true));
    EXPECT_EQ(item->valueForKey("isFavorite"), platform::Value(false));
    EXPECT_EQ(item->valueForKey("isManuallyCreated"), platform::Value(false));
    // True because of the tag and the hotkey set above; a plain application from the search would
    // give false.
    EXPECT_EQ(item->valueForKey("shouldSavedToConfig"), platform::Value(true));
    EXPECT_EQ(item->valueForKey("lastUsedDate"), platform::Value(platform::Date{7}));
    // No colour is a known key with a null value, unlike the two unknown keys at the end, which
    // give no value.
    EXPECT_EQ(item->valueForKey("color"), platform::Value());
    EXPECT_TRUE(item->valueForKey("hotkey")->isDictionary());
    EXPECT_TRUE(item->valueForKey("hotkeyKeyEquivalent")->isString());
    // The entry is not marked as found by the search, and there is no file at its path.
    EXPECT_EQ(item->valueForKey("isReachable"), platform::Value(false));
    EXPECT_EQ(item->valueForKey("isLaunched"), platform::Value(false));
    // The type can be asked for only by its raw value; the enum itself is not offered as a key.
    EXPECT_FALSE(item->valueForKey("itemType"));
    EXPECT_FALSE(item->valueForKey("noSuchKey"));
}

// --- Tag edits -------------------------------------------------------------------

// One text typed composed ("é") and decomposed ("e" + combining acute).
const std::string cafeComposed = "caf\u00e9";
const std::string cafeDecomposed = "cafe\u0301";

// Only a whole name matches, so "a" leaves "a|x" alone. Repeats are removed after the renaming,
// and the first place is kept. An empty old name and a rename to the same name in either Unicode
// form do nothing.
TEST_F(EntryTest, RenameTagReplacesWholeNamesAndRemovesRepeats) {
    struct Case {
        Strings tags;
        std::string from, to;
        Strings expected;
        std::size_t posts;
    };
    // The counts fit replacing one match at a time. With "work, old, mail, old" the first step
    // brings in "new" and the second removes the last "old", which makes two changes. Dropping the
    // second "new" afterwards leaves the same set of names and posts nothing.
    const std::vector<Case> cases{
        {{"work", "old", "mail", "old"}, "old", "new", {"work", "new", "mail"}, 2},
        {{"a|x", "c"}, "a", "b", {"a|x", "c"}, 0},
        {{"a"}, "a", "A", {"A"}, 1},
        {{"a"}, "a", "a", {"a"}, 0},
        {{"a", "b"}, "a", "b", {"b"}, 1},  // a merge: the old name goes
        {{"a"}, "", "b", {"a"}, 0},
        {{}, "a", "b", {}, 0},
        // Names match as the registry matches them: either form is the name.
        {{"x", cafeDecomposed}, cafeComposed, "coffee", {"x", "coffee"}, 1},
        {{"a", cafeDecomposed}, "a", cafeComposed, {cafeComposed}, 1},  // holds the new name already
        {{cafeComposed}, cafeComposed, cafeDecomposed, {cafeComposed}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        auto item = TableViewItem::initForURL("https://x.org", "X", "");
        // Set before the recorder is made, so the count holds the posts of the rename alone.
        item->setTags(c.tags);
        ChangeRecorder changes;
        logs().clear();
        item->renameTag(c.from, c.to);
        EXPECT_EQ(item->tags(), c.expected);
        EXPECT_EQ(changes.posts.size(), c.posts);
        EXPECT_EQ(logs().contains("-> Tag " + c.from + " found and renamed"), c.posts > 0);
    }
}

// Deleting empties the list and puts the remaining names back one by one, and each step posts if
// it changes the set of names.
TEST_F(EntryTest, DeleteTagPostsForEmptyingAndEachNameRestored) {
    struct Case {
        Strings tags;
        std::string name;
        Strings expected;
        std::size_t posts;
    };
    // For "b, a, c, b" without "a", emptying posts once, "b" and "c" once each, and the second "b"
    // adds no new name: three in all. The repeated "b" still stays in the list. If the name is not
    // found, the list is not touched and nothing is posted.
    const std::vector<Case> cases{
        {{"a"}, "a", {}, 1},
        {{"b", "a", "c", "b"}, "a", {"b", "c", "b"}, 3},
        {{"b", "c"}, "a", {"b", "c"}, 0},
        {{"a", "a", "b"}, "a", {"b"}, 2},
        {{cafeDecomposed, "b", cafeComposed}, cafeComposed, {"b"}, 2},
    };
    for (const auto& c : cases) {
        auto item = TableViewItem::initForURL("https://x.org", "X", "");
        item->setTags(c.tags);
        ChangeRecorder changes;
        logs().clear();
        item->deleteTag(c.name);
        EXPECT_EQ(item->tags(), c.expected);
        EXPECT_EQ(changes.posts.size(), c.posts);
        EXPECT_EQ(logs().contains("Modify Tags for entry: X"), c.posts > 0);
    }
}

// The two Unicode forms of one word count as repeats, and the form that came first is the one
// kept.
TEST(RemovingDuplicates, KeepsFirstOccurrencesInOrder) {
    EXPECT_EQ(removingDuplicates(Strings{"x", "y", "x", "z", "y"}), (Strings{"x", "y", "z"}));
    EXPECT_EQ(removingDuplicates(Strings{}), Strings{});
    EXPECT_EQ(removingDuplicates(Strings{cafeDecomposed, "x", cafeComposed}), (Strings{cafeDecomposed, "x"}));
}

// Equal in meaning, so there is no post, yet the new form replaces the old one in the entry.
TEST_F(EntryTest, ATagListInTheOtherUnicodeFormIsNoChange) {
    auto item = TableViewItem::initForURL("https://x.org", "X", "");
    item->setTags({cafeComposed});
    ChangeRecorder changes;
    item->setTags({cafeDecomposed});
    EXPECT_TRUE(changes.posts.empty());
    EXPECT_EQ(item->tags(), Strings{cafeDecomposed}) << "the text is stored as given";
}

// The sorted and folded lists built from the names and comments are kept
// while the search-text generation stands: setting a text to what it is
// must keep them, any real change must not.
TEST_F(EntryTest, TheSearchTextGenerationMovesOnlyWhenATextChanges) {
    struct Case {
        const char* what;
        std::function<void(TableViewItem&)> act;
        bool moves;
    };
    // The generation also covers the lower-cased name, since searches use it. In the last case the
    // name stays the same, but setting it repairs the stale copy, and the generation has to move
    // for that.
    const std::vector<Case> cases{
        {"same name", [](auto& i) { i.setName("Name"); }, false},
        {"same comment", [](auto& i) { i.setComment(""); }, false},
        {"same lower-cased name", [](auto& i) { i.setNameLowercased("name"); }, false},
        {"other name", [](auto& i) { i.setName("Other"); }, true},
        {"name differing in case", [](auto& i) { i.setName("NAME"); }, true},
        {"new comment", [](auto& i) { i.setComment("c"); }, true},
        {"other lower-cased name", [](auto& i) { i.setNameLowercased("x"); }, true},
        {"same name over a stale lower-cased one",
         [](auto& i) {
             i.setNameLowercased("stale");
             i.setName("Name");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = TableViewItem::initForSpotlightApp("/a.desktop", "Name");
        // The generation is shared by all entries, so it is read after this one has been made;
        // whatever the making does to it must not count as the change.
        const std::uint64_t before = TableViewItem::searchTextGeneration();
        c.act(*item);
        EXPECT_EQ(TableViewItem::searchTextGeneration() != before, c.moves);
    }
}
