#include "store/DataStorageFilterCurrentData.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SortDescriptor.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/KeyOrder.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"

namespace frelt {

namespace {

// The formats are constants of this file: one that does not parse is a
// programming error, reported and replaced by a predicate that lets nothing in.
platform::Predicate makePredicate(std::string_view format, const platform::ValueArray& arguments = {}) {
    std::string error;
    if (auto predicate = platform::Predicate::make(format, arguments, &error)) return *predicate;
    platform::reportFailure("predicate \"" + std::string(format) + "\" does not parse: " + error);
    return platform::Predicate::value(false);
}

std::vector<platform::SortDescriptor> sortDescriptors(filterSortBy sortBy) {
    // Dates sort newest first; an entry without a date has no value, which
    // orders before every date and so lands last when descending.
    if (sortBy == filterSortBy::lastUsedDate) return {platform::SortDescriptor("lastUsedDate", false)};
    return {platform::SortDescriptor("nameLowercased", true)};
}

using platform::Value;


// Claims the refreshes of the stale answers a keystroke met and has them
// tested, all on the worker pool: after a pause that is an atomic exchange
// on each of tens of thousands of entries, which the keystroke does not wait
// for. A claim another keystroke made first is left to it. The search runs
// again if an answer changed.
void refreshStaleAnswers(DataStorage::EntryArray::Snapshot shown, std::vector<std::uint32_t> staleShown,
                         std::vector<TableViewItem::Ptr> staleGone, platform::dispatch::TimePoint now) {
    platform::dispatch::Queue::global()->async([shown = std::move(shown), staleShown = std::move(staleShown),
                                                staleGone = std::move(staleGone), now]() mutable {
        std::vector<TableViewItem::Ptr> claimed;
        claimed.reserve(staleShown.size() + staleGone.size());
        for (const std::uint32_t k : staleShown)
            if ((*shown)[k]->claimReachabilityRefresh(now)) claimed.push_back((*shown)[k]);
        for (auto& entry : staleGone)
            if (entry->claimReachabilityRefresh(now)) claimed.push_back(std::move(entry));
        shown.reset();
        TableViewItem::refreshReachability(std::move(claimed),
                                           [] { DataStorage::shared()->filterCurrentData()->filterAgain(); });
    });
}

// The same for the stale answers a filter over the whole store met; `all`
// keeps their entries alive until they are claimed.
void refreshStaleAnswers(DataStorage::EntryArray::Snapshot all, std::vector<const TableViewItem*> stale,
                         platform::dispatch::TimePoint now) {
    platform::dispatch::Queue::global()->async([all = std::move(all), stale = std::move(stale), now]() mutable {
        TableViewItem::refreshStale(stale, now, [] { DataStorage::shared()->filterCurrentData()->filterAgain(); });
    });
}

std::string describeMaxResults(const std::optional<std::int64_t>& maxResults) {
    if (!maxResults) return "nil";
    return "Optional(" + std::to_string(*maxResults) + ")";
}

}  // namespace

DataStorageFilterCurrentData::DataStorageFilterCurrentData() : searchPredicate(defaultPredicate()) {}

namespace {

// The folders or files the user added, visible and reachable.
EntryPredicate addedByTheUser(ListviewItemType type) {
    return {makePredicate(
                "itemTypeRawValue = %@ AND isVisible = true AND isReachable = true AND isManuallyCreated = true",
                {Value(rawValue(type))}),
            [type](const TableViewItem& e) {
                return e.itemType() == type && e.isVisible() && e.isReachable() && e.isManuallyCreated();
            }};
}

}  // namespace

// Each predicate as written, with the same test on the entry's fields; the
// members are tested in the predicate's order.
EntryPredicate DataStorageFilterCurrentData::defaultPredicate() {
    return {makePredicate("isVisible = true AND isReachable = true"),
            [](const TableViewItem& e) { return e.isVisible() && e.isReachable(); }};
}

EntryPredicate DataStorageFilterCurrentData::categoryPredicate(SidebarCategory category) {
    switch (category) {
    case SidebarCategory::allApplications:
        return {makePredicate("itemTypeRawValue = %@ AND isVisible = true AND isReachable = true",
                              {Value("application")}),
                [](const TableViewItem& e) {
                    return e.itemType() == ListviewItemType::application && e.isVisible() && e.isReachable();
                }};
    case SidebarCategory::allFolders:
        return addedByTheUser(ListviewItemType::folder);
    case SidebarCategory::allFiles:
        return addedByTheUser(ListviewItemType::file);
    case SidebarCategory::favorites:
        return {makePredicate("isVisible = true AND isReachable = true AND isFavorite = true"),
                [](const TableViewItem& e) { return e.isVisible() && e.isReachable() && e.isFavorite(); }};
    case SidebarCategory::urls:
        return {makePredicate("itemTypeRawValue = %@ AND isVisible = true AND isManuallyCreated = true",
                              {Value("url")}),
                [](const TableViewItem& e) {
                    return e.itemType() == ListviewItemType::url && e.isVisible() && e.isManuallyCreated();
                }};
    case SidebarCategory::lastUsedApplications:
        return defaultPredicate();
    case SidebarCategory::openApplications:
        return {makePredicate("isLaunched = true"), [](const TableViewItem& e) { return e.isLaunched(); }};
    case SidebarCategory::shortcuts:
        return {makePredicate("itemSourceRawValue = %@ AND isVisible = true", {Value("shortcuts")}),
                [](const TableViewItem& e) {
                    return e.itemSource() == ListviewItemSource::shortcuts && e.isVisible();
                }};
    case SidebarCategory::other:
        break;
    }
    return defaultPredicate();
}

platform::Predicate DataStorageFilterCurrentData::typedSearchPredicate(const std::string& text, bool searchForComments,
                                                                       bool searchForTags) {
    using platform::Predicate;
    using platform::Value;
    std::vector<Predicate> nameOrComment{makePredicate("name contains[c] %@", {Value(text)})};
    if (searchForComments) nameOrComment.push_back(makePredicate("comment contains[c] %@", {Value(text)}));

    std::vector<Predicate> members{
        Predicate::orPredicate(std::move(nameOrComment)),
        Predicate::andPredicate({makePredicate("isVisible = true"), makePredicate("isReachable = true")}),
    };
    if (!searchForTags)
        members.push_back(Predicate::notPredicate(makePredicate("itemTypeRawValue = %@", {Value("tag")})));
    return Predicate::andPredicate(std::move(members));
}

void DataStorageFilterCurrentData::applyFilter() {
    FRELT_LOG(dataStorageCurrentDataFilter, Default, "Filter-Predicate: %{public}@", searchPredicate.predicateFormat());
    FRELT_LOG(dataStorageCurrentDataFilter, Default, "Filter-maxResults: %{public}@", describeMaxResults(maxResults));
    FRELT_LOG(dataStorageCurrentDataFilter, Default, "Filter-SortBy: %{public}@", std::string(rawValue(sortBy)));
    FRELT_LOG(dataStorageCurrentDataFilter, Default, "Filter-SearchString: %{public}@", searchString);

    const auto store = DataStorage::shared();
    std::shared_ptr<DataStorage::EntryArray> result;
    // The filter never waits for the disk: stale answers are used as they
    // are and tested again on the worker pool; the filter runs again when
    // one changed.
    DataStorage::EntryArray::Snapshot all;
    TableViewItem::AnswersWithoutWaiting answers;
    if (sortBy == filterSortBy::name) {
        // Kept in the sorted order: filtering a stably sorted list gives what
        // sorting the filtered list would. Made with the texts typing
        // searches, which the start's rebuild then makes once.
        const SortedEntries& sorted = sortedEntries(Configuration::shared()->searchForComments);
        all = sorted.source;
        std::vector<std::uint32_t> picked = searchPredicate.passing(sorted.entries);
        if (maxResults && *maxResults >= 1 && picked.size() > static_cast<std::uint64_t>(*maxResults))
            picked.resize(static_cast<std::size_t>(*maxResults));
        result = listOfPicked(sorted.entries, picked, store->currentData()->snapshot());
    } else {
        all = store->allData()->snapshot();
        auto kept = searchPredicate.filtered(*all);
        platform::sortStable(kept, sortDescriptors(sortBy));
        result = DataStorage::EntryArray::create(std::move(kept));
        if (maxResults && *maxResults >= 1) result = result->prefix(static_cast<std::ptrdiff_t>(*maxResults));
    }
    if (!answers.stale.empty()) refreshStaleAnswers(all, std::move(answers.stale), answers.now());

    // Called while a search shows, the category's list ends the search.
    if (!searchStringFromSearchField.empty()) ++requestSerial_;
    store->setState(DatastorageState::changingCurrentData);
    store->setCurrentData(std::move(result));
    searchStringFromSearchField.clear();
    platform::NotificationCenter::defaultCenter().post(Notifications::currentDataFilterRefreshed);
}

void DataStorageFilterCurrentData::resetFilter() {
    ++requestSerial_;
    searchString.clear();
    searchStringFromSearchField.clear();
    maxResults.reset();
    sortBy = filterSortBy::name;
    searchPredicate = defaultPredicate();
}

void DataStorageFilterCurrentData::filterAgain() {
    if (searchStringFromSearchField.empty()) applyFilter();
    else setSearchString(searchStringFromSearchField);
}

void DataStorageFilterCurrentData::setSearchString(const std::string& text) {
    if (text != searchStringFromSearchField) ++requestSerial_;
    searchStringFromSearchField = text;
    if (text.empty()) {
        applyFilter();
        return;
    }
    const auto config = Configuration::shared();
    const bool searchForComments = config->searchForComments;
    const bool searchForTags = config->searchForTags;

    // What typedSearchPredicate() states, in the cheapest order: the text
    // first (one scan of the folded names, and of the comments by setting),
    // then the entry's own fields for those that matched.
    const SortedEntries& sorted = sortedEntries(searchForComments);
    std::vector<std::uint32_t> matched;
    // One letter matches most names: room for all of them at once rather
    // than growing, and copying, the list a dozen times.
    matched.reserve(sorted.entries.size());
    sorted.names.forEachContaining(text, [&](std::size_t i) { matched.push_back(static_cast<std::uint32_t>(i)); });
    if (searchForComments) {
        std::vector<std::uint32_t> byComment;
        sorted.comments->forEachContaining(text,
                                           [&](std::size_t i) { byComment.push_back(static_cast<std::uint32_t>(i)); });
        if (!byComment.empty()) {
            std::vector<std::uint32_t> both;
            both.reserve(matched.size() + byComment.size());
            std::set_union(matched.begin(), matched.end(), byComment.begin(), byComment.end(),
                           std::back_inserter(both));
            matched = std::move(both);
        }
    }

    // Reachability comes from what the entries remember: a keystroke never
    // waits for the disk. Answers older than the cache holds are tested
    // again on the worker pool, and the search runs again when they arrive
    // and differ.
    const auto now = platform::dispatch::clock::now();
    // First the tests, which only read the entries, so that the reads of
    // many entries overlap; then the copies of the kept ones, each of which
    // is an atomic change of the entry's use count that would otherwise
    // wait for the read before it.
    std::vector<std::uint32_t> keptIndices;
    keptIndices.reserve(matched.size());
    // The stale answers: of kept entries by their place in the list shown,
    // which keeps them alive until they are tested; entries remembered as
    // gone are held here.
    std::vector<std::uint32_t> staleShown;
    std::vector<TableViewItem::Ptr> staleGone;
    constexpr std::size_t kAhead = 16;
    for (std::size_t k = 0; k < matched.size(); ++k) {
        if (k + kAhead < matched.size())
            if (const TableViewItem* ahead = sorted.entries[matched[k + kAhead]].get()) ahead->prefetchSearchFields();
        const std::uint32_t i = matched[k];
        const TableViewItem* entry = sorted.entries[i].get();
        if (!entry || (!searchForTags && entry->itemType() == ListviewItemType::tag) || !entry->isVisible()) continue;
        bool stale = false;
        // An entry never tested is tested on the worker pool too.
        if (entry->cachedReachability(now, stale).value_or(false)) {
            if (stale) staleShown.push_back(static_cast<std::uint32_t>(keptIndices.size()));
            keptIndices.push_back(i);
        } else if (stale) {
            staleGone.push_back(sorted.entries[i]);
        }
    }
    std::vector<TableViewItem::Ptr> kept;
    kept.reserve(keptIndices.size());
    for (std::size_t k = 0; k < keptIndices.size(); ++k) {
        // The use count sits just before the entry (both made in one piece).
        if (k + kAhead < keptIndices.size())
            __builtin_prefetch(reinterpret_cast<const char*>(sorted.entries[keptIndices[k + kAhead]].get()) - 8, 1);
        kept.push_back(sorted.entries[keptIndices[k]]);
    }
    auto result = DataStorage::EntryArray::create(std::move(kept));
    if (!staleShown.empty() || !staleGone.empty())
        refreshStaleAnswers(result->snapshot(), std::move(staleShown), std::move(staleGone), now);

    const auto store = DataStorage::shared();
    store->setState(DatastorageState::changingCurrentData);
    store->setCurrentData(std::move(result));
}

const DataStorageFilterCurrentData::SortedEntries& DataStorageFilterCurrentData::sortedEntries(bool withComments) {
    // Keystrokes read the sorted list without a lock: only the main thread
    // may make it afresh.
    platform::assertMainThread("DataStorageFilterCurrentData::sortedEntries");
    const auto [snapshot, version] = DataStorage::shared()->allData()->versionedSnapshot();
    const std::uint64_t generation = TableViewItem::searchTextGeneration();
    if ((sorted_.listVersion != version || sorted_.textGeneration != generation) &&
        (sorted_.textGeneration != generation || !takeInChanges(snapshot, version))) {
        const auto& all = *snapshot;
        // The name sort: lower-cased names compared by the scalar values of
        // their composed forms, equal ones in the order of allData. A name
        // in ASCII is its own composed form and is compared where it lies;
        // only the others are composed, into room made for all of them at
        // once, so that the views into it stay put.
        std::vector<std::string> composed;
        composed.reserve(all.size());
        std::vector<std::string_view> keys;
        keys.reserve(all.size());
        std::size_t bytes = 0;
        for (const auto& entry : all) {
            if (!entry) {
                keys.emplace_back();
                continue;
            }
            const std::string& lowercased = entry->nameLowercased();
            if (platform::text::isASCII(lowercased)) {
                keys.emplace_back(lowercased);
            } else {
                composed.push_back(platform::text::nfc(lowercased));
                keys.emplace_back(composed.back());
            }
            bytes += entry->name().size();
        }
        const std::vector<std::uint32_t> order = stableKeyOrder(keys);

        sorted_ = SortedEntries{};
        sorted_.entries.reserve(all.size());
        sorted_.names.reserve(all.size(), bytes);
        // The comments, when they are searched, in the same pass: each entry
        // is read once, here rather than at the first keystroke.
        if (withComments) {
            sorted_.comments.emplace();
            sorted_.comments->reserve(all.size(), 0);
        }
        for (const std::uint32_t i : order) {
            const TableViewItem* entry = all[i].get();
            sorted_.entries.push_back(all[i]);
            sorted_.names.append(entry ? std::string_view(entry->name()) : std::string_view());
            if (withComments) sorted_.comments->append(entry ? std::string_view(entry->comment()) : std::string_view());
        }
        sorted_.listVersion = version;
        sorted_.textGeneration = generation;
        sorted_.source = snapshot;
        ++sortSerial_;
    }
    if (withComments && !sorted_.comments) {
        sorted_.comments.emplace();
        sorted_.comments->reserve(sorted_.entries.size(), 0);
        for (const auto& entry : sorted_.entries)
            sorted_.comments->append(entry ? std::string_view(entry->comment()) : std::string_view());
    }
    return sorted_;
}

namespace {

// An entry's key in the name sort, as sortedEntries() makes it.
std::string nameSortKey(const TableViewItem* entry) {
    if (!entry) return {};
    const std::string& lowercased = entry->nameLowercased();
    return platform::text::isASCII(lowercased) ? lowercased : platform::text::nfc(lowercased);
}

}  // namespace

bool DataStorageFilterCurrentData::takeInChanges(const DataStorage::EntryArray::Snapshot& snapshot,
                                                 std::uint64_t version) {
    // The application search adds a few applications at a time to a list
    // of tens of thousands, and a tag renamed or removed swaps the one
    // entry that stands for it: the new ones are put in their places, the
    // ones gone are taken out, and the others, their names and their order
    // stay as they are.
    if (!sorted_.source) return false;
    const auto& before = *sorted_.source;
    const auto& all = *snapshot;
    // What went: the entries of the list before that the list now skips,
    // keeping the others in their order; what came: those after the last
    // one kept. Many at once are sorted with the rest.
    const std::size_t most = 64 + before.size() / 16;
    std::vector<const TableViewItem*> removed;
    std::size_t kept = 0;
    for (const auto& entry : before) {
        if (kept < all.size() && all[kept] == entry) {
            ++kept;
        } else {
            removed.push_back(entry.get());
            if (removed.size() > most) return false;
        }
    }
    const std::size_t added = all.size() - kept;
    if (added + removed.size() > most) return false;
    // One that went and came back has moved: its place among equal names
    // follows allData, which only a sort finds again.
    for (std::size_t i = kept; i < all.size(); ++i)
        if (std::find(removed.begin(), removed.end(), all[i].get()) != removed.end()) return false;
    // Where each one gone stands in the sorted list: among those of its
    // name, which has not changed since the sort.
    std::vector<std::size_t> removedAt;
    removedAt.reserve(removed.size());
    for (const TableViewItem* entry : removed) {
        const std::string key = nameSortKey(entry);
        auto at = std::lower_bound(
            sorted_.entries.begin(), sorted_.entries.end(), key,
            [](const TableViewItem::Ptr& e, const std::string& k) { return std::string_view(nameSortKey(e.get())) < k; });
        for (; at != sorted_.entries.end() && nameSortKey(at->get()) == key; ++at) {
            const auto index = static_cast<std::size_t>(at - sorted_.entries.begin());
            if (at->get() == entry && std::find(removedAt.begin(), removedAt.end(), index) == removedAt.end()) break;
        }
        if (at == sorted_.entries.end() || at->get() != entry) return false;
        removedAt.push_back(static_cast<std::size_t>(at - sorted_.entries.begin()));
    }
    std::sort(removedAt.begin(), removedAt.end());

    if (!removedAt.empty()) {
        sorted_.names.remove(removedAt);
        if (sorted_.comments) sorted_.comments->remove(removedAt);
        auto& entries = sorted_.entries;
        std::size_t write = removedAt.front();
        for (std::size_t k = 0; k < removedAt.size(); ++k) {
            const std::size_t end = k + 1 < removedAt.size() ? removedAt[k + 1] : entries.size();
            for (std::size_t read = removedAt[k] + 1; read < end; ++read) entries[write++] = std::move(entries[read]);
        }
        // Never the last holders of the entries gone: the list before holds
        // them until it is let go on the worker pool, below.
        entries.resize(write);
    }

    // The place of each new entry among the sorted ones: after those of an
    // equal key, which come before it in allData; new entries of one place
    // by key, equal ones in the order of allData.
    struct Insertion {
        std::size_t at;
        std::string key;
        std::size_t index;
    };
    std::vector<Insertion> insertions;
    insertions.reserve(added);
    for (std::size_t i = kept; i < all.size(); ++i) {
        std::string key = nameSortKey(all[i].get());
        const auto at = std::upper_bound(
            sorted_.entries.begin(), sorted_.entries.end(), key,
            [](const std::string& k, const TableViewItem::Ptr& e) { return std::string_view(k) < nameSortKey(e.get()); });
        insertions.push_back({static_cast<std::size_t>(at - sorted_.entries.begin()), std::move(key), i});
    }
    std::stable_sort(insertions.begin(), insertions.end(), [](const Insertion& a, const Insertion& b) {
        return a.at != b.at ? a.at < b.at : std::string_view(a.key) < std::string_view(b.key);
    });

    // The folded texts are copied in slices; the entries move within their
    // list, which changes no entry's use count.
    const auto merged = [&](const platform::text::FoldedTexts& texts, auto textOf) {
        platform::text::FoldedTexts out;
        out.reserve(all.size(), texts.bytes() + 64 * added);
        std::size_t from = 0;
        for (const Insertion& insertion : insertions) {
            out.appendFrom(texts, from, insertion.at);
            out.append(all[insertion.index] ? textOf(*all[insertion.index]) : std::string_view());
            from = insertion.at;
        }
        out.appendFrom(texts, from, texts.size());
        return out;
    };
    if (!insertions.empty()) {
        sorted_.names = merged(sorted_.names, [](const TableViewItem& e) { return std::string_view(e.name()); });
        if (sorted_.comments)
            sorted_.comments =
                merged(*sorted_.comments, [](const TableViewItem& e) { return std::string_view(e.comment()); });
        auto& entries = sorted_.entries;
        std::size_t read = entries.size();
        entries.resize(all.size());
        std::size_t write = entries.size();
        for (auto insertion = insertions.rbegin(); insertion != insertions.rend(); ++insertion) {
            while (read > insertion->at) entries[--write] = std::move(entries[--read]);
            entries[--write] = all[insertion->index];
        }
    }
    sorted_.listVersion = version;
    ++sortSerial_;
    // The list before: its last holder may be this one.
    releaseOnWorkerPool(std::exchange(sorted_.source, snapshot));
    return true;
}

void DataStorageFilterCurrentData::setTagFilter(const std::string& tagName) {
    resetFilter();
    if (!tagName.empty()) {
        searchString = tagName;
        searchPredicate = {makePredicate("tags contains[c] %@ AND isVisible = true AND isReachable = true",
                                         {Value(tagName)}),
                           [tagName](const TableViewItem& e) {
                               const auto tags = e.tags();
                               return std::any_of(tags.begin(), tags.end(),
                                                  [&](const std::string& tag) {
                                                      return platform::text::equalsCaseInsensitive(tag, tagName);
                                                  }) &&
                                      e.isVisible() && e.isReachable();
                           }};
    }
    applyFilter();
}

void DataStorageFilterCurrentData::selectCategory(SidebarCategory category) {
    resetFilter();
    if (category == SidebarCategory::lastUsedApplications) {
        maxResults = lastUsedApplicationsLimit;
        sortBy = filterSortBy::lastUsedDate;
    }
    searchPredicate = categoryPredicate(category);
    applyFilter();
}

}  // namespace frelt
