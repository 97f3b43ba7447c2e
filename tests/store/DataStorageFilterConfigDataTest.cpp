/*
 * Checks how a DataStorageFilterConfigData selects and sorts entries. Entries are built from short
 * specs and, in most tests, appended to the shared store's allData. applyFilter() then leaves its
 * result in the store's currentDataConfig, which shown() reads back as names. Other tests skip the
 * store and hand a vector to filteredAndSorted(), or compare sort keys and predicates directly.
 * The filter objects are local to each test, but the store and the debug logging switch are shared
 * state, so the order of filling, setting and applying matters.
 */
#include <string>
#include <vector>

#include "keys/KeyCombo.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterConfigData.h"
#include "store/DataStorageFilterCurrentData.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"
#include "store/TableViewItem.h"
#include "support/FreltTest.h"

using namespace frelt;
namespace mf = frelt::modifierflags;

namespace {

using Names = std::vector<std::string>;

// Filled by position in the tests' brace lists, so the order of the fields is part of how it is
// used. A new field belongs at the end, with a default, or the existing lists shift.
struct EntrySpec {
    ListviewItemType type;
    std::string name;
    std::string path;
    std::string comment;
    std::vector<std::string> tags;
    // Trailing defaults let most specs stop after the tags; a spec that needs a hotkey has to
    // spell out the visibility first.
    bool visible = true;
    KeyCombo::Ptr hotkey = nullptr;
};

// Makes an application entry first and then overrides its type, so one path serves specs of every
// kind. An empty path becomes "/apps/" plus the name: the spec named "b" gets "/apps/b". Specs
// with equal names therefore need paths of their own if they are to differ by path.
TableViewItem::Ptr makeEntry(const EntrySpec& spec) {
    auto entry = TableViewItem::initForSpotlightApp(spec.path.empty() ? "/apps/" + spec.name : spec.path, spec.name);
    entry->setItemType(spec.type);
    entry->setComment(spec.comment);
    entry->setTags(spec.tags);
    entry->setHotkey(spec.hotkey);
    entry->setIsVisible(spec.visible);
    return entry;
}

// Keeps order and duplicates, so comparing the result checks the sorting as well as the selection.
// The entries must not be null.
Names namesOf(const std::vector<TableViewItem::Ptr>& entries) {
    Names names;
    for (const auto& e : entries) names.push_back(e->name());
    return names;
}

class ConfigFilterTest : public FreltTest {
protected:
    // The logging switch outlives a test, and a failed ASSERT leaves the test body early, so it is
    // put back here and not at the end of the test that sets it.
    void TearDown() override {
        logging::setDebugLoggingEnabled(false);
        FreltTest::TearDown();
    }

    // Puts the entries in the store's allData and returns the store.
    std::shared_ptr<DataStorage> storeWith(const std::vector<EntrySpec>& specs) {
        // Appends straight to the list, without the duplicate check of addToAllData, and clears
        // nothing: a second call in one test would add to the first one's entries.
        auto store = DataStorage::shared();
        for (const auto& spec : specs) store->allData()->append(makeEntry(spec));
        return store;
    }

    // A store without a list yet reads as no names, so an empty expectation does not tell a
    // missing list from an empty one.
    static Names shown(const std::shared_ptr<DataStorage>& store) {
        const auto list = store->currentDataConfig();
        return list ? namesOf(list->toVector()) : Names{};
    }
};

// A mixed store: every kind, one hidden entry and a tag entry whose name
// and path would match several searches.
std::vector<EntrySpec> mixedEntries() {
    // Gamma stands before Delta Site, so a list in name order proves that sorting took place. The
    // false after the tags hides "beta notes.txt". "work" occurs in tags, in a comment and in the
    // tag entry, which lets a search show which field it looked at.
    return {
        {ListviewItemType::application, "Alpha Editor", "/opt/Alpha.desktop", "Writes text", {"Work", "Office|Docs"}},
        {ListviewItemType::file, "beta notes.txt", "/home/u/Docs/Beta Notes.TXT", "", {"Private"}, false},
        {ListviewItemType::folder, "Gamma", "/home/u/Gamma", "project WORK", {}},
        {ListviewItemType::url, "Delta Site", "https://Example.org/Delta", "bookmark", {"work|web"}},
        {ListviewItemType::tag, "Tag [Work]", "Work", "Work Docs example.org", {"Work"}},
    };
}

TEST_F(ConfigFilterTest, InitialFieldsListEveryNonTagEntryByName) {
    DataStorageFilterConfigData filter;
    EXPECT_EQ(filter.configTableViewFilterActive(), ConfigEnumFilterActive::all);
    EXPECT_EQ(filter.configTableViewFilterType(), ConfigEnumFilterType::all);
    EXPECT_EQ(filter.configTableViewFilterSearchFor(), ConfigEnumFilterSearchFor::name);
    EXPECT_EQ(filter.configTableViewSearchString(), "");
    EXPECT_EQ(filter.configTableViewSortingBy(), ConfigEnumSortingBy::name);
    EXPECT_EQ(filter.configTableViewSortingOrder(), ConfigEnumSortingOrder::ascending);

    auto store = storeWith(mixedEntries());
    filter.applyFilter();
    // The hidden entry is listed because the initial setting is all, and it sorts between "Alpha
    // Editor" and "Delta Site" because letter case does not count.
    EXPECT_EQ(shown(store), (Names{"Alpha Editor", "beta notes.txt", "Delta Site", "Gamma"}));
    EXPECT_EQ(store->state(), DatastorageState::idle);
}

// Runs one filter object through a table of settings, each against the same five entries, with the
// sorting left at name ascending.
TEST_F(ConfigFilterTest, FilterFieldsSelectEntries) {
    using A = ConfigEnumFilterActive;
    using T = ConfigEnumFilterType;
    using S = ConfigEnumFilterSearchFor;
    struct Case {
        A active;
        T type;
        S searchFor;
        std::string search;
        Names expected;
    };
    // An entry must pass all the settings together. With inactiveOnly and a tag search for "work",
    // the one hidden entry is tagged "Private", and the two entries with a matching tag are
    // visible, so nothing is left.
    const std::vector<Case> cases = {
        {A::activeOnly, T::all, S::name, "", {"Alpha Editor", "Delta Site", "Gamma"}},
        {A::inactiveOnly, T::all, S::name, "", {"beta notes.txt"}},
        {A::all, T::applications, S::name, "", {"Alpha Editor"}},
        {A::all, T::files, S::name, "", {"beta notes.txt"}},
        {A::all, T::folders, S::name, "", {"Gamma"}},
        {A::all, T::urls, S::name, "", {"Delta Site"}},
        // The tag entry's name matches, but tag entries are never listed.
        {A::all, T::all, S::name, "TAG [", {}},
        {A::all, T::all, S::name, "ET", {"beta notes.txt"}},
        // Any tag containing the text, ignoring case; comments and paths do not count.
        {A::all, T::all, S::tag, "work", {"Alpha Editor", "Delta Site"}},
        {A::all, T::all, S::tag, "DOCS", {"Alpha Editor"}},
        {A::all, T::all, S::comment, "work", {"Gamma"}},
        {A::all, T::all, S::path, "example.ORG", {"Delta Site"}},
        {A::all, T::all, S::path, "docs/beta", {"beta notes.txt"}},
        {A::activeOnly, T::urls, S::tag, "web", {"Delta Site"}},
        {A::inactiveOnly, T::all, S::tag, "work", {}},
    };
    auto store = storeWith(mixedEntries());
    DataStorageFilterConfigData filter;
    // The filter keeps its settings from case to case, so each case sets all four fields. A setter
    // that changes something filters at once, with the later fields still those of the previous
    // case; the applyFilter() after them makes the list belong to the complete case.
    for (const Case& c : cases) {
        filter.setConfigTableViewFilterActive(c.active);
        filter.setConfigTableViewFilterType(c.type);
        filter.setConfigTableViewFilterSearchFor(c.searchFor);
        filter.setConfigTableViewSearchString(c.search);
        filter.applyFilter();
        EXPECT_EQ(shown(store), c.expected) << "search \"" << c.search << "\" mode "
                                            << static_cast<int>(c.searchFor) << " active "
                                            << static_cast<int>(c.active) << " type " << static_cast<int>(c.type);
    }
}

TEST_F(ConfigFilterTest, PredicateIsLoggedAndExcludesTagEntries) {
    logging::setDebugLoggingEnabled(true);
    DataStorageFilterConfigData filter;
    // No entries are needed: the predicate is logged even for an empty input, and this one call
    // must log exactly one line.
    filter.filteredAndSorted({});
    // An ASSERT, because front() on an empty list of messages would be undefined.
    ASSERT_EQ(logs().messages().size(), 1u);
    const std::string line = logs().messages().front();
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(line.rfind("Filter-Predicate: ", 0), 0u) << line;
    EXPECT_NE(line.find("NOT"), std::string::npos) << line;
    EXPECT_NE(line.find("tag"), std::string::npos) << line;
    EXPECT_EQ(logs().records().front().category, "dataStorageConfigDataFilter");
    EXPECT_EQ(logs().records().front().level, platform::LogLevel::Info);
}

// Five entries whose keys cover every column's missing value.
std::vector<TableViewItem::Ptr> sortEntries() {
    // The order b, A, c, d, e matters: entries with equal keys are expected to come out in it. A
    // and e have neither tag nor hotkey, and c joins them in both columns.
    return {
        makeEntry({ListviewItemType::application, "b", "", "apple", {"x", "a"}, true, KeyCombo::make(Key::k, mf::command)}),
        makeEntry({ListviewItemType::application, "A", "", "", {}, true, nullptr}),
        // An empty first tag and a doubled-modifier hotkey (no key text) count as missing.
        makeEntry({ListviewItemType::application, "c", "", "\u00e4rger", {"", "b"}, true, KeyCombo::makeDoubled(mf::command)}),
        makeEntry({ListviewItemType::application, "d", "", "9 lives", {"B"}, true, KeyCombo::make(Key::j, mf::command)}),
        makeEntry({ListviewItemType::application, "e", "", "zebra", {}, true, nullptr}),
    };
}

TEST_F(ConfigFilterTest, SortsByEachColumnWithMissingValuesAsPlaceholder) {
    using B = ConfigEnumSortingBy;
    using O = ConfigEnumSortingOrder;
    struct Case {
        B by;
        O order;
        Names expected;
    };
    // By comment, "zebra" comes before the placeholder because 'e' is less than the placeholder's
    // second 'z'. By tags the keys are "x" for b and "b" for d, while A, c and e share the
    // placeholder. Descending puts that group first but still as A, c, e, so a descending list is
    // not the ascending one reversed.
    const std::vector<Case> cases = {
        {B::name, O::ascending, {"A", "b", "c", "d", "e"}},
        {B::name, O::descending, {"e", "d", "c", "b", "A"}},
        // Digits and a..y before the placeholder, "ä" after it.
        {B::comment, O::ascending, {"d", "b", "e", "A", "c"}},
        {B::comment, O::descending, {"c", "A", "e", "b", "d"}},
        // Only the first tag counts; equal keys keep the entries' order either way.
        {B::tags, O::ascending, {"d", "b", "A", "c", "e"}},
        {B::tags, O::descending, {"A", "c", "e", "b", "d"}},
        {B::hotkey, O::ascending, {"d", "b", "A", "c", "e"}},
        {B::hotkey, O::descending, {"A", "c", "e", "b", "d"}},
    };
    const auto entries = sortEntries();
    DataStorageFilterConfigData filter;
    for (const Case& c : cases) {
        filter.setConfigTableViewSortingBy(c.by);
        filter.setConfigTableViewSortingOrder(c.order);
        EXPECT_EQ(namesOf(filter.filteredAndSorted(entries)), c.expected)
            << "column " << static_cast<int>(c.by) << " order " << static_cast<int>(c.order);
    }
}

TEST_F(ConfigFilterTest, SortKeysAreLowerCasedComposedOrThePlaceholder) {
    // The expected orders depend on this exact text: a real value that sorts above 27 times 'z'
    // lands behind the entries that have none.
    EXPECT_EQ(std::string(DataStorageFilterConfigData::missingSortKey), std::string(27, 'z'));
    const auto entries = sortEntries();
    EXPECT_EQ(DataStorageFilterConfigData::sortKey(*entries[0], ConfigEnumSortingBy::hotkey), "k");
    EXPECT_EQ(DataStorageFilterConfigData::sortKey(*entries[2], ConfigEnumSortingBy::hotkey), std::string(27, 'z'));
    // The tag is "B", so the key shows the lower-casing.
    EXPECT_EQ(DataStorageFilterConfigData::sortKey(*entries[3], ConfigEnumSortingBy::tags), "b");

    // A decomposed and a precomposed name share one key.
    auto decomposed = makeEntry({ListviewItemType::file, "E\u0301mile", "", "", {}});
    auto precomposed = makeEntry({ListviewItemType::file, "\u00c9MILE", "", "", {}});
    // The first name needs both composing and lower-casing, the second just lower-casing. Were
    // either step left out, the two would sort apart.
    EXPECT_EQ(DataStorageFilterConfigData::sortKey(*decomposed, ConfigEnumSortingBy::name),
              DataStorageFilterConfigData::sortKey(*precomposed, ConfigEnumSortingBy::name));

    // A comment that is longer than the placeholder sorts after entries without one.
    DataStorageFilterConfigData filter;
    filter.setConfigTableViewSortingBy(ConfigEnumSortingBy::comment);
    // 28 letters against the placeholder's 27: the shorter text is a prefix of the longer and
    // sorts first. The long one is passed in first, so the expected order cannot come from ties
    // keeping their input order.
    auto longZ = makeEntry({ListviewItemType::file, "long", "", std::string(28, 'z'), {}});
    auto none = makeEntry({ListviewItemType::file, "none", "", "", {}});
    EXPECT_EQ(namesOf(filter.filteredAndSorted({longZ, none})), (Names{"none", "long"}));
}

TEST_F(ConfigFilterTest, OnlyRealChangesOfFilterFieldsReapply) {
    auto store = storeWith(mixedEntries());
    DataStorageFilterConfigData filter;
    // Gives the store a first list before anything is counted, as the observers are registered
    // afterwards.
    filter.applyFilter();
    // Declared before the subscriptions whose callbacks refer to it, so it is destroyed after
    // them.
    int runs = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both outcomes are counted, since a run that leaves the list as it was is still a run.
    // Switching the search field to path with an empty search text is one such case further down.
    auto changed = center.observe(Notifications::currentDataConfigChanged, nullptr, [&](auto&) { ++runs; });
    auto same = center.observe(Notifications::currentDataConfigNotChangedWithLastRequest, nullptr, [&](auto&) { ++runs; });

    // These four repeat the initial values, so none of them may start a run.
    filter.setConfigTableViewFilterActive(ConfigEnumFilterActive::all);
    filter.setConfigTableViewFilterType(ConfigEnumFilterType::all);
    filter.setConfigTableViewFilterSearchFor(ConfigEnumFilterSearchFor::name);
    filter.setConfigTableViewSearchString("");
    EXPECT_EQ(runs, 0);

    filter.setConfigTableViewSearchString("e\u0301");
    EXPECT_EQ(runs, 1);
    // The comparison is by canonical equivalence, so the composed letter is no change. The setter
    // then leaves the stored text alone, which is why the getter still returns the decomposed
    // form.
    filter.setConfigTableViewSearchString("\u00e9");  // canonically the same text
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(filter.configTableViewSearchString(), "e\u0301");

    filter.setConfigTableViewSearchString("");
    filter.setConfigTableViewFilterActive(ConfigEnumFilterActive::activeOnly);
    filter.setConfigTableViewFilterType(ConfigEnumFilterType::urls);
    filter.setConfigTableViewFilterSearchFor(ConfigEnumFilterSearchFor::path);
    // One run from the search text before, then one each for the emptied text, activeOnly, urls
    // and path: 1 + 4 = 5.
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(shown(store), (Names{"Delta Site"}));

    // The sort fields wait for applyFilter().
    filter.setConfigTableViewFilterType(ConfigEnumFilterType::all);
    EXPECT_EQ(runs, 6);
    filter.setConfigTableViewSortingOrder(ConfigEnumSortingOrder::descending);
    filter.setConfigTableViewSortingBy(ConfigEnumSortingBy::comment);
    EXPECT_EQ(runs, 6);
    // Still ascending by name, although both sort fields have been changed by now.
    EXPECT_EQ(shown(store), (Names{"Alpha Editor", "Delta Site", "Gamma"}));
    filter.applyFilter();
    EXPECT_EQ(runs, 7);
    // Descending by comment: "Writes text", "project WORK", "bookmark". The hidden entry stays out
    // because activeOnly is still set.
    EXPECT_EQ(shown(store), (Names{"Alpha Editor", "Gamma", "Delta Site"}));
}

// A rebuild hands the list allData in the main window's name order. Whatever
// the names (equal ones, an empty one, other Unicode forms, a lower-cased
// form with capitals in it) and whatever the settings, the list shows
// exactly what filtering and sorting allData itself gives.
TEST_F(ConfigFilterTest, TheMainWindowsNameOrderGivesWhatSortingAllDataGives) {
    // The second store has names equal but for case at several places, so ties have to be
    // resolved. In the last four stores no entry has a comment, so sorting by comment makes all of
    // them tie.
    const std::vector<std::vector<EntrySpec>> stores = {
        mixedEntries(),
        {{ListviewItemType::file, "beta", "/f/1", "", {}},
         {ListviewItemType::file, "Alpha", "/f/2", "", {}, false},
         {ListviewItemType::file, "BETA", "/f/3", "", {}},
         {ListviewItemType::url, "alpha", "/f/4", "", {}},
         {ListviewItemType::file, "beta", "/f/5", "", {}}},
        {{ListviewItemType::file, "zed", "/f/1", "", {}},
         {ListviewItemType::file, "", "/f/2", "", {}},
         {ListviewItemType::file, "abc", "/f/3", "", {}}},
        {{ListviewItemType::file, "E\u0301mile", "/f/1", "", {}},
         {ListviewItemType::file, "\u00c9mile", "/f/2", "", {}},
         {ListviewItemType::file, "Emil", "/f/3", "", {}},
         {ListviewItemType::file, "\u00e9mile", "/f/4", "", {}},
         {ListviewItemType::file, "Zoe", "/f/5", "", {}}},
        {{ListviewItemType::file, "mid", "/f/1", "", {}},
         {ListviewItemType::file, "Zed", "/f/2", "", {}},
         {ListviewItemType::file, "alpha", "/f/3", "", {}}},
    };
    for (std::size_t n = 0; n < stores.size(); ++n) {
        auto store = DataStorage::shared();
        // The store is shared, so the entries of the previous round have to go first.
        store->allData()->removeAll();
        for (const auto& spec : stores[n]) store->allData()->append(makeEntry(spec));
        // Held lower-cased with capitals: the main window sorts it among the capitals.
        if (n == 4) store->allData()->toVector()[1]->setNameLowercased("ZED");
        // Ties are the hard part. In the second store, name ascending gives Alpha, alpha, beta,
        // BETA, beta. By comment all keys are equal, and the result must be the order of allData:
        // beta, Alpha, BETA, alpha, beta. The filter is handed the entries by name, so simply
        // keeping its input order for ties would be wrong here.
        for (const auto order : allConfigEnumSortingOrderCases) {
            for (const auto by : {ConfigEnumSortingBy::name, ConfigEnumSortingBy::comment}) {
                for (const auto active : allConfigEnumFilterActiveCases) {
                    DataStorageFilterConfigData filter;
                    filter.setConfigTableViewSortingOrder(order);
                    filter.setConfigTableViewSortingBy(by);
                    filter.setConfigTableViewFilterActive(active);
                    // Takes the entries in the main window's order, while the expectation below
                    // starts from allData. The same filter object computes both, so the settings
                    // cannot differ.
                    filter.applyFilter(store->filterCurrentData()->entriesByName());
                    const auto expected = filter.filteredAndSorted(store->allData()->toVector());
                    // Compares the entries themselves, because several share a name and a swap
                    // among them would not show in the names. The message prints names for
                    // reading.
                    EXPECT_EQ(store->currentDataConfig()->toVector(), expected)
                        << "store " << n << ": " << ::testing::PrintToString(shown(store)) << " instead of "
                        << ::testing::PrintToString(namesOf(expected));
                }
            }
        }
    }
}

TEST_F(ConfigFilterTest, FilterTypeIndexIsThePopupPosition) {
    // These numbers are positions in the list of cases. A new case placed before urls would move
    // it from 4 and fail here.
    EXPECT_EQ(allCasesIndex(ConfigEnumFilterType::all), 0u);
    EXPECT_EQ(allCasesIndex(ConfigEnumFilterType::applications), 1u);
    EXPECT_EQ(allCasesIndex(ConfigEnumFilterType::urls), 4u);
}

}  // namespace

// The filter runs its members' tests on the entries' own fields; the "and"
// of them must give what the predicate as written (which the log shows)
// gives, for every combination of the popups and search fields.
TEST_F(ConfigFilterTest, TheFilterTestAgreesWithItsPredicateForEverySetting) {
    // The entries are evaluated directly and stay out of the store, so tag entries and hidden ones
    // are tested too, not just those a list would show.
    std::vector<TableViewItem::Ptr> entries;
    for (const auto& spec : mixedEntries()) entries.push_back(makeEntry(spec));
    entries.push_back(makeEntry({ListviewItemType::file, "Stra\u00dfe", "/home/u/Stra\u00dfe", "caf\u00e9", {"CAFE\u0301"}}));
    DataStorageFilterConfigData filter;
    for (const auto active : allConfigEnumFilterActiveCases) {
        for (const auto type : allConfigEnumFilterTypeCases) {
            for (const auto searchFor : allConfigEnumFilterSearchForCases) {
                // The empty text is included as the setting without a search.
                for (const char* text : {"", "work", "DOCS", "strasse", "caf\u00e9", "e"}) {
                    filter.setConfigTableViewFilterActive(active);
                    filter.setConfigTableViewFilterType(type);
                    filter.setConfigTableViewFilterSearchFor(searchFor);
                    filter.setConfigTableViewSearchString(text);
                    // Fetched after all four fields are set, so it describes this combination. The
                    // comparison shows that the two evaluations agree, not that either selects the
                    // right entries; the table in FilterFieldsSelectEntries pins that down.
                    const EntryPredicate predicate = filter.filterPredicate();
                    SCOPED_TRACE(predicate.predicateFormat());
                    for (const auto& entry : entries)
                        EXPECT_EQ(predicate.evaluate(*entry), predicate.predicate().evaluate(*entry)) << entry->name();
                }
            }
        }
    }
}
