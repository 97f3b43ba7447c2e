#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "TableViewItemTestSupport.h"
#include "app/AppDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SortDescriptor.h"
#include "sources/discovery/OpenApplicationsManager.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "support/LookedAtEntry.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

class CurrentDataFilterTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        alpha = add(testsupport::lookedAtApplication(makeApplication("apps/alpha.desktop", "Alpha"), "Alpha"));
        auto hidden = add(testsupport::lookedAtApplication(makeApplication("apps/hidden.desktop", "Hidden"), "Hidden"));
        hidden->setIsVisible(false);
        notes = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("notes.txt")));
        notes->setComment("Quarterly alpha figures");
        add(TableViewItem::initForExternalNonSpotlightObject(makeFolder("docs")));
        add(TableViewItem::initForURL("https://example.org", "Link", ""));
        add(TableViewItem::initForExternalNonSpotlightObject(makeFile("fav.txt")))->setIsFavorite(true);
        add(TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=S", "S", ""));
        running = add(testsupport::lookedAtApplication(makeApplication("apps/running.desktop", "Running"), "Running"));
        running->setTags({"Work"});
        add(TableViewItem::initForTag("Work", "Tag [Work]"));
        OpenApplicationsManager::shared()->setOpenApplications({running->path()});
        AppDelegate::shared()->config->setDebugLogging(true);
    }

    TableViewItem::Ptr add(const TableViewItem::Ptr& entry) {
        EXPECT_EQ(store()->addToAllData(entry), DataStorage::addResultAdded);
        return entry;
    }
    std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    DataStorageFilterCurrentData& filter() { return *store()->filterCurrentData(); }
    Strings shown() {
        return store()->currentData()->map([](const TableViewItem::Ptr& e) { return e->name(); });
    }

    TableViewItem::Ptr alpha, notes, running;
};

// Records the names of the current-data notifications.
class Posts {
public:
    Posts() {
        for (const char* name : {Notifications::currentDataChanged, Notifications::currentDataNotChangedWithLastRequest,
                                 Notifications::currentDataFilterRefreshed})
            observations_.push_back(platform::NotificationCenter::defaultCenter().observe(
                name, nullptr, [this](const platform::Notification& n) { names.push_back(n.name); }));
    }
    Strings names;

private:
    std::vector<platform::Subscription> observations_;
};

}  // namespace

TEST_F(CurrentDataFilterTest, EachSidebarCategoryShowsItsEntries) {
    struct Case {
        SidebarCategory category;
        Strings expected;
    };
    const std::vector<Case> cases{
        {SidebarCategory::allApplications, {"Alpha", "Running"}},
        {SidebarCategory::allFolders, {"docs"}},
        {SidebarCategory::allFiles, {"fav.txt", "notes.txt"}},
        {SidebarCategory::favorites, {"fav.txt"}},
        {SidebarCategory::urls, {"Link"}},  // the shortcut is no hand-made link
        // Nothing was used yet: all of them, in the order of the store.
        {SidebarCategory::lastUsedApplications,
         {"Alpha", "notes.txt", "docs", "Link", "fav.txt", "S", "Running", "Tag [Work]"}},
        {SidebarCategory::openApplications, {"Running"}},
        {SidebarCategory::shortcuts, {"S"}},
        {SidebarCategory::other, {"Alpha", "docs", "fav.txt", "Link", "notes.txt", "Running", "S", "Tag [Work]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.category));
        Posts posts;
        filter().selectCategory(c.category);
        EXPECT_EQ(shown(), c.expected);
        ASSERT_EQ(posts.names.size(), 2u);
        EXPECT_EQ(posts.names[1], Notifications::currentDataFilterRefreshed);
        EXPECT_EQ(store()->state(), DatastorageState::idle);
    }
}

TEST_F(CurrentDataFilterTest, ApplyFilterLogsItsSettings) {
    logs().clear();
    filter().selectCategory(SidebarCategory::lastUsedApplications);
    EXPECT_TRUE(logs().contains("Filter-maxResults: Optional(15)"));
    EXPECT_TRUE(logs().contains("Filter-SortBy: Last Used Date"));
    EXPECT_TRUE(logs().contains("Filter-SearchString: "));
    logs().clear();
    filter().setTagFilter("Work");
    EXPECT_TRUE(logs().contains("Filter-maxResults: nil"));
    EXPECT_TRUE(logs().contains("Filter-SearchString: Work"));
    EXPECT_EQ(shown(), Strings{"Running"});
}

TEST_F(CurrentDataFilterTest, TagFilterIgnoresCaseAndAnEmptyNameResets) {
    filter().setTagFilter("WORK");
    EXPECT_EQ(shown(), Strings{"Running"});
    filter().setTagFilter("");
    const Strings afterEmptyTag = shown();
    filter().resetFilter();
    filter().applyFilter();
    EXPECT_EQ(shown(), afterEmptyTag);
    EXPECT_EQ(filter().searchString, "");
}

TEST_F(CurrentDataFilterTest, LastUsedCategoryIsNewestFirstAndLimited) {
    for (int i = 0; i < 16; ++i) {
        auto e = add(TableViewItem::initForURL("https://example.org/" + std::to_string(i), "u" + std::to_string(i), ""));
        e->setLastUsedDate(platform::Date{1000.0 + i});
    }
    filter().selectCategory(SidebarCategory::lastUsedApplications);
    const Strings list = shown();
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list.front(), "u15");
    EXPECT_EQ(list.back(), "u1");

    // A limit of 0 or less does not limit.
    for (std::int64_t limit : {0, -3}) {
        filter().maxResults = limit;
        filter().applyFilter();
        EXPECT_EQ(shown().size(), 24u);
        EXPECT_EQ(shown()[16], "Alpha");  // undated entries last, in store order
    }
}

TEST_F(CurrentDataFilterTest, TypedSearchFollowsTheSettings) {
    struct Case {
        const char* text;
        bool comments;
        bool tags;
        Strings expected;
    };
    const std::vector<Case> cases{
        {"ALPHA", false, false, {"Alpha"}},
        {"alpha", true, false, {"Alpha", "notes.txt"}},      // by comment too
        {"Tag", false, false, {}},                           // tag entries left out
        {"Tag", false, true, {"Tag [Work]"}},                // listed by their name
        {"work", true, true, {"Tag [Work]"}},                // an entry's own tags are not searched
        {"hidden", false, false, {}},                        // only visible entries
        {"n", false, false, {"Link", "notes.txt", "Running"}},  // sorted by lower-cased name
        {" n", false, false, {}},                            // taken as typed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AppDelegate::shared()->config->searchForComments = c.comments;
        AppDelegate::shared()->config->searchForTags = c.tags;
        filter().selectCategory(SidebarCategory::favorites);
        Posts posts;
        filter().setSearchString(c.text);
        EXPECT_EQ(shown(), c.expected);
        EXPECT_EQ(filter().searchStringFromSearchField, c.text);
        ASSERT_EQ(posts.names.size(), 1u);  // never "currentDataFilterRefreshed"
        EXPECT_NE(posts.names[0], Notifications::currentDataFilterRefreshed);
    }
    // Emptying the field brings the category back.
    filter().setSearchString("");
    EXPECT_EQ(shown(), Strings{"fav.txt"});
    EXPECT_EQ(filter().searchStringFromSearchField, "");
}

TEST_F(CurrentDataFilterTest, EqualNamesKeepTheirStoreOrder) {
    auto first = add(TableViewItem::initForURL("https://a.example", "same", ""));
    auto second = add(TableViewItem::initForURL("https://b.example", "SAME", ""));
    filter().setSearchString("same");
    EXPECT_EQ(store()->currentData()->toVector(), (std::vector<TableViewItem::Ptr>{first, second}));
}

// The filters run each predicate's test on the entry's own fields; that test
// must give what the predicate as written gives, for every kind of entry.
TEST_F(CurrentDataFilterTest, EachCategoryTestAgreesWithItsPredicate) {
    auto gone = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("gone.txt")));
    gone->setIsFavorite(true);
    std::filesystem::remove(gone->path());
    advance(TableViewItem::reachableCacheSeconds + 1);
    auto hiddenFavorite = add(testsupport::lookedAtApplication(makeApplication("apps/hf.desktop", "HF"), "HF"));
    hiddenFavorite->setIsFavorite(true);
    hiddenFavorite->setIsVisible(false);
    add(TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=H", "H", ""))->setItemSource(
        ListviewItemSource::spotlight);

    std::vector<EntryPredicate> predicates;
    for (auto category : {SidebarCategory::allApplications, SidebarCategory::allFolders, SidebarCategory::allFiles,
                          SidebarCategory::favorites, SidebarCategory::urls, SidebarCategory::lastUsedApplications,
                          SidebarCategory::openApplications, SidebarCategory::shortcuts, SidebarCategory::other})
        predicates.push_back(DataStorageFilterCurrentData::categoryPredicate(category));
    for (const char* tag : {"Work", "wORK", "Nothing"}) {
        filter().setTagFilter(tag);
        predicates.push_back(filter().searchPredicate);
    }
    for (const auto& predicate : predicates) {
        SCOPED_TRACE(predicate.predicateFormat());
        for (const auto& entry : store()->allData()->toVector()) {
            EXPECT_EQ(predicate.evaluate(*entry), predicate.predicate().evaluate(*entry)) << entry->name();
        }
    }
}

// A keystroke scans the names folded once at the last change of the list;
// what it shows must be what filtering by the search predicate and sorting
// by name gives, whatever the text and the settings.
TEST_F(CurrentDataFilterTest, TypedSearchShowsWhatItsPredicateSelectsSortedByName) {
    for (const char* name : {"Zeta report", "alpha REPORT", "Stra\u00dfe", "cafe\u0301 noir", "Caf\u00e9", "report",
                             "\u00c4rger", "e\u0301"})
        add(TableViewItem::initForURL(std::string("https://x.example/") + name, name, ""));
    add(TableViewItem::initForURL("https://x.example/commented", "Plain", "quarterly REPORT, caf\u00e9"));
    add(TableViewItem::initForTag("Report", "Tag [Report]"));
    auto hidden = add(testsupport::lookedAtApplication(makeApplication("apps/hr.desktop", "Hidden report"),
                                                         "Hidden report"));
    hidden->setIsVisible(false);
    auto gone = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("gone report.txt")));
    std::filesystem::remove(gone->path());
    advance(TableViewItem::reachableCacheSeconds + 1);

    const auto config = AppDelegate::shared()->config;
    for (const char* text : {"report", "STRASSE", "caf\u00e9", "cafe", "e", "E\u0301", "tag [", "\u00e4r", "zzz", "r"}) {
        for (const bool comments : {false, true}) {
            for (const bool tags : {false, true}) {
                SCOPED_TRACE(std::string(text) + (comments ? " +comments" : "") + (tags ? " +tags" : ""));
                config->searchForComments = comments;
                config->searchForTags = tags;
                filter().setSearchString(text);
                drain();  // the answers found stale by the keystroke, tested again

                auto expected = DataStorageFilterCurrentData::typedSearchPredicate(text, comments, tags)
                                    .filtered(store()->allData()->toVector());
                platform::sortStable(expected, {platform::SortDescriptor("nameLowercased", true)});
                Strings names;
                for (const auto& e : expected) names.push_back(e->name());
                EXPECT_EQ(shown(), names);
            }
        }
    }
}

// A keystroke answers reachability from what the entries remember, however
// old: it never waits for the disk. Answers older than the cache holds are
// tested again off the main thread, and the list follows when they arrive.
TEST_F(CurrentDataFilterTest, AKeystrokeNeverWaitsForTheDiskAndTheListFollowsItLater) {
    auto gone = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("gone report.txt")));
    auto back = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("back report.txt")));
    std::filesystem::remove(back->path());
    advance(TableViewItem::reachableCacheSeconds + 1);
    EXPECT_FALSE(back->isReachable());  // tested: remembered as gone
    std::ofstream(back->path()) << "back again";
    std::filesystem::remove(gone->path());
    advance(TableViewItem::reachableCacheSeconds + 1);  // both answers stale now
    const auto goneTested = gone->lastReachableCheckDateTime();
    const auto backTested = back->lastReachableCheckDateTime();

    Posts posts;
    filter().setSearchString("report");
    EXPECT_EQ(shown(), Strings{"gone report.txt"}) << "the keystroke looked at the disk";
    EXPECT_EQ(gone->lastReachableCheckDateTime(), goneTested);
    EXPECT_EQ(back->lastReachableCheckDateTime(), backTested);

    drain();
    EXPECT_EQ(shown(), Strings{"back report.txt"});
    EXPECT_EQ(posts.names, (Strings{Notifications::currentDataChanged, Notifications::currentDataChanged}));
    EXPECT_EQ(gone->lastReachableCheck(), false);
    EXPECT_EQ(back->lastReachableCheck(), true);

    // Fresh answers: the next keys ask for no test and change nothing more.
    posts.names.clear();
    filter().setSearchString("repor");
    filter().setSearchString("report");
    drain();
    EXPECT_EQ(shown(), Strings{"back report.txt"});
    EXPECT_EQ(posts.names.size(), 2u);

    // Answers that arrive after the field was emptied run the category the
    // emptying brought back again, not the search.
    std::filesystem::remove(back->path());
    advance(TableViewItem::reachableCacheSeconds + 1);
    filter().setSearchString("report");
    filter().setSearchString("");
    Strings category = shown();
    EXPECT_NE(std::find(category.begin(), category.end(), "back report.txt"), category.end());
    drain();
    category.erase(std::find(category.begin(), category.end(), "back report.txt"));
    EXPECT_EQ(shown(), category);
    EXPECT_EQ(filter().searchStringFromSearchField, "");
}

// Emptying the field after a pause (or choosing a category) filters the
// whole store: it takes the entries' remembered answers too, and the list
// follows the fresh ones when they arrive.
TEST_F(CurrentDataFilterTest, TheCategoryAfterAPauseNeverWaitsForTheDiskAndFollowsItLater) {
    auto kept = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("kept notes.txt")));
    auto gone = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("gone notes.txt")));
    std::filesystem::remove(gone->path());
    advance(TableViewItem::reachableCacheSeconds + 1);
    EXPECT_TRUE(kept->isReachable());  // tested now, outside a filter
    EXPECT_FALSE(gone->isReachable());
    filter().applyFilter();
    const Strings before = shown();
    const auto has = [](const Strings& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has(before, "kept notes.txt"));
    EXPECT_FALSE(has(before, "gone notes.txt"));

    advance(TableViewItem::reachableCacheSeconds + 1);
    std::ofstream(gone->path()) << "back";
    std::filesystem::remove(kept->path());
    const auto keptTested = kept->lastReachableCheckDateTime();
    const auto goneTested = gone->lastReachableCheckDateTime();

    int changes = 0;
    const auto observation = platform::NotificationCenter::defaultCenter().observe(
        Notifications::currentDataChanged, nullptr, [&](const platform::Notification&) { ++changes; });
    filter().applyFilter();
    EXPECT_EQ(shown(), before) << "the filter looked at the disk";
    EXPECT_EQ(kept->lastReachableCheckDateTime(), keptTested);
    EXPECT_EQ(gone->lastReachableCheckDateTime(), goneTested);

    drain();
    const Strings after = shown();
    EXPECT_FALSE(has(after, "kept notes.txt"));
    EXPECT_TRUE(has(after, "gone notes.txt"));
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(kept->lastReachableCheck(), false);
    EXPECT_EQ(gone->lastReachableCheck(), true);
    EXPECT_EQ(changes, 1) << "the list changes once, when the fresh answers came";
}

TEST_F(CurrentDataFilterTest, ASearchSeesEntriesAddedChangedAndRemovedSinceTheLastOne) {
    const auto config = AppDelegate::shared()->config;
    config->searchForComments = true;
    filter().setSearchString("fresh");
    EXPECT_TRUE(shown().empty());

    auto entry = add(TableViewItem::initForURL("https://fresh.example", "Fresh one", ""));
    filter().setSearchString("fresh");
    EXPECT_EQ(shown(), Strings{"Fresh one"});

    entry->setName("Renamed");
    filter().setSearchString("fresh");
    EXPECT_TRUE(shown().empty());
    filter().setSearchString("renamed");
    EXPECT_EQ(shown(), Strings{"Renamed"});

    entry->setComment("freshly commented");
    filter().setSearchString("freshly");
    EXPECT_EQ(shown(), Strings{"Renamed"});

    store()->moveToTrash(entry->path());
    filter().setSearchString("renamed");
    EXPECT_TRUE(shown().empty());
}

// The application search appends a few entries at a time to a long list;
// the filter puts them into its sorted list instead of sorting it again.
// What it ends with must be what a sort from scratch gives: equal names in
// the store's order, letter case and Unicode forms as the sort treats them,
// and the folded names and comments that searches scan.
TEST_F(CurrentDataFilterTest, EntriesAppendedSinceTheSortLandWhereASortFromScratchPutsThem) {
    const auto config = AppDelegate::shared()->config;
    config->searchForComments = true;
    for (int i = 0; i < 40; ++i)
        add(TableViewItem::initForURL("https://example.org/" + std::to_string(i), "Entry " + std::to_string(i % 7), ""));
    // The sorted list, with its comments, made before the appends.
    filter().setSearchString("alpha");
    const std::vector<std::pair<std::string, std::string>> appended{
        {"Alpha", "first of a name held already"},
        {"Alpha", "second, after the first"},
        {"alpha", "differs in case only"},
        {"\u00c9clair", "composed"},
        {"E\u0301clair", "decomposed"},
        {"", "no name"},
        {"Zulu", "last"},
        {"Entry 3", "among equal ones"},
        {"0 first", "before all"},
    };
    std::vector<TableViewItem::Ptr> fresh;
    for (std::size_t i = 0; i < appended.size(); ++i) {
        fresh.push_back(TableViewItem::initForURL("https://fresh.example/" + std::to_string(i), appended[i].first,
                                                  appended[i].second));
    }
    store()->addToAllData(fresh);
    // One more, on its own, after the first ones were taken in.
    filter().setSearchString("alpha");
    add(TableViewItem::initForURL("https://fresh.example/late", "Alpha", "late alpha"));

    const auto searches = [&] {
        std::vector<Strings> out;
        for (const char* text : {"alpha", "clair", "first", "entry 3", "e"}) {
            filter().setSearchString(text);
            out.push_back(store()->currentData()->map([](const TableViewItem::Ptr& e) { return e->path(); }));
        }
        return out;
    };
    const std::vector<TableViewItem::Ptr> merged = filter().entriesByName();
    const auto mergedSearches = searches();

    // A name set and set back: the texts changed, the next look sorts anew.
    alpha->setName("Changed");
    alpha->setName("Alpha");
    EXPECT_EQ(filter().entriesByName(), merged);
    EXPECT_EQ(searches(), mergedSearches);
    EXPECT_EQ(mergedSearches.front().size(), 6u) << "four appended, the first Alpha, the notes by their comment";
}

// A tag renamed or removed swaps or drops the entry that stands for it, and
// an entry may go while others come: the filter takes those changes into
// its sorted list instead of sorting it again. What it ends with must be
// what a sort from scratch gives, entries, order and the texts searches scan.
TEST_F(CurrentDataFilterTest, EntriesRemovedSinceTheSortLeaveWhatASortFromScratchLeaves) {
    const auto config = AppDelegate::shared()->config;
    config->searchForComments = true;
    config->searchForTags = true;
    struct Case {
        const char* change;
        std::function<void(std::vector<TableViewItem::Ptr>& extra)> make;
    };
    const auto removeNamed = [this](const std::string& name) {
        store()->allData()->removeAllWhere([name](const TableViewItem::Ptr& e) { return e && e->name() == name; });
    };
    const std::vector<Case> cases{
        {"a tag's entry swapped",
         [&](auto&) {
             removeNamed("Tag [Work]");
             add(TableViewItem::initForTag("Job", "Tag [Job]"));
         }},
        {"a tag's entry dropped", [&](auto&) { removeNamed("Tag [Work]"); }},
        {"the first and the last gone, equal names among those left",
         [&](auto& extra) {
             store()->allData()->removeAllWhere(
                 [&](const TableViewItem::Ptr& e) { return e == extra.front() || e == extra.back(); });
         }},
        {"one of equal names gone, another of that name added",
         [&](auto& extra) {
             store()->allData()->remove(extra[3]);
             add(TableViewItem::initForURL("https://example.org/again", extra[3]->name(), "again alpha"));
         }},
        {"one gone and put back at the end",
         [&](auto& extra) {
             const auto moved = extra[5];
             store()->allData()->remove(moved);
             ASSERT_EQ(store()->addToAllData(moved), DataStorage::addResultAdded);
         }},
    };
    const auto searches = [&] {
        std::vector<Strings> out;
        for (const char* text : {"alpha", "entry 3", "tag", "e"}) {
            filter().setSearchString(text);
            out.push_back(store()->currentData()->map([](const TableViewItem::Ptr& e) { return e->path(); }));
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        std::vector<TableViewItem::Ptr> extra;
        for (int i = 0; i < 40; ++i)
            extra.push_back(add(TableViewItem::initForURL("https://example.org/" + std::to_string(i),
                                                          "Entry " + std::to_string(i % 7), "alpha " + std::to_string(i))));
        // The sorted list, with its comments, made before the change.
        filter().setSearchString("alpha");
        c.make(extra);
        const std::vector<TableViewItem::Ptr> takenIn = filter().entriesByName();
        const auto takenInSearches = searches();

        // A name set and set back: the texts changed, the next look sorts anew.
        alpha->setName("Changed");
        alpha->setName("Alpha");
        EXPECT_EQ(filter().entriesByName(), takenIn);
        EXPECT_EQ(searches(), takenInSearches);

        for (const auto& entry : extra) store()->allData()->remove(entry);
        removeNamed("Entry 3");
        removeNamed("Tag [Job]");
        if (!store()->entryWithPath("Work")) add(TableViewItem::initForTag("Work", "Tag [Work]"));
    }
}
