#include "store/DataStorage.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/appkit/Alert.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Predicate.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "sources/FileHelpers.h"
#include "sources/discovery/DatastorageHandlerFilesystemObjects.h"
#include "sources/discovery/ProxyLastUsedApps.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "sources/open/OpenObject.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "store/Configuration.h"
#include "store/DataStorageFilterConfigData.h"
#include "store/DataStorageFilterCurrentData.h"
#include "store/FirstRunConfig.h"
#include "store/LocalizedStrings.h"
#include "store/Logging.h"
#include "store/ProxyTags.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"
#include "store/WorkerLooks.h"

namespace frelt {

namespace {

void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

}  // namespace

void releaseOnWorkerPool(std::shared_ptr<const void> list) {
    if (!list) return;
    platform::dispatch::Queue::global()->async([list = std::move(list)]() mutable { list.reset(); });
}

std::shared_ptr<DataStorage::EntryArray> listOfPicked(const std::vector<TableViewItem::Ptr>& from,
                                                      const std::vector<std::uint32_t>& picked,
                                                      const DataStorage::EntryArray::Snapshot& shown) {
    if (shown && std::equal(picked.begin(), picked.end(), shown->begin(), shown->end(),
                            [&](std::uint32_t i, const TableViewItem::Ptr& entry) { return from[i] == entry; }))
        return DataStorage::EntryArray::create(shown);
    std::vector<TableViewItem::Ptr> list;
    list.reserve(picked.size());
    for (const std::uint32_t i : picked) list.push_back(from[i]);
    return DataStorage::EntryArray::create(std::move(list));
}

std::shared_ptr<DataStorage> DataStorage::shared() {
    return platform::singleInstance<DataStorage>([] { return std::make_shared<DataStorage>(Private{}); });
}

DataStorage::DataStorage(Private)
    : proxySpotlightQueryFSAllApps_(std::make_shared<ProxySpotlightQueryFS>()),
      proxyLastUsedApps_(std::make_shared<ProxyLastUsedApps>()),
      proxyTags_(std::make_shared<ProxyTags>()),
      filterCurrentData_(std::make_shared<DataStorageFilterCurrentData>()),
      filterConfigData_(std::make_shared<DataStorageFilterConfigData>()),
      filesystemHandler_(std::make_shared<DatastorageHandlerFilesystemObjects>()),
      URLHandler_(std::make_shared<DatastorageHandlerURLObjects>()),
      allData_(EntryArray::create()),
      currentDataConfig_(EntryArray::create()),
      currentData_(EntryArray::create()) {}

DataStorage::~DataStorage() {
    if (rebuildDataTimer_) rebuildDataTimer_->invalidate();
}

// ---- State --------------------------------------------------------------------------------------

void DataStorage::setState(DatastorageState state) {
    state_.store(state);
    log(LogCategory::dataStorage, LogLevel::Default, "changed State of DataStorage to: %{public}@",
        std::string(rawValue(state)));
}

// ---- Lists and their observers ------------------------------------------------------------------

std::shared_ptr<DataStorage::EntryArray> DataStorage::currentData() const {
    std::lock_guard lock(listsMutex_);
    return currentData_;
}

std::shared_ptr<DataStorage::EntryArray> DataStorage::currentDataConfig() const {
    std::lock_guard lock(listsMutex_);
    return currentDataConfig_;
}

void DataStorage::setCurrentData(std::shared_ptr<EntryArray> list) {
    if (!list) list = EntryArray::create();
    std::shared_ptr<EntryArray> previous;
    {
        std::lock_guard lock(listsMutex_);
        previous = std::exchange(currentData_, list);
    }
    announceListAssignment(previous, list, false);
    releaseOnWorkerPool(std::move(previous));
}

void DataStorage::setCurrentDataConfig(std::shared_ptr<EntryArray> list) {
    if (!list) list = EntryArray::create();
    std::shared_ptr<EntryArray> previous;
    {
        std::lock_guard lock(listsMutex_);
        previous = std::exchange(currentDataConfig_, list);
    }
    announceListAssignment(previous, list, true);
    releaseOnWorkerPool(std::move(previous));
}

void DataStorage::announceListAssignment(const std::shared_ptr<EntryArray>& previous,
                                         const std::shared_ptr<EntryArray>& list, bool config) {
    // Entries hash by identity: the lists are the same when they hold the
    // same entry objects, whatever their order.
    const bool same = previous && previous->hasSameElements(*list);
    setState(DatastorageState::idle);
    if (config) {
        if (same) {
            log(LogCategory::dataStorage, LogLevel::Default,
                "currentDataConfig: NOT modified and same as previous value. Posting "
                "currentDataConfigNotChangedWithLastRequest");
            post(Notifications::currentDataConfigNotChangedWithLastRequest);
        } else {
            log(LogCategory::dataStorage, LogLevel::Default,
                "currentDataConfig: modified and different from previous value. Posting currentDataConfigChanged");
            post(Notifications::currentDataConfigChanged);
        }
        return;
    }
    if (same) {
        log(LogCategory::dataStorage, LogLevel::Default,
            "currentData: NOT modified and same as previous value. Posting currentDataNotChangedWithLastRequest");
        post(Notifications::currentDataNotChangedWithLastRequest);
    } else {
        log(LogCategory::dataStorage, LogLevel::Default,
            "currentData: modified and different from previous value. Posting currentDataChanged");
        post(Notifications::currentDataChanged);
    }
}

// ---- Proxies --------------------------------------------------------------------------------------

void DataStorage::setEnableDataProxies(bool enabled) {
    enableDataProxies_ = enabled;
    applyProxiesSwitch();
}

void DataStorage::applyProxiesSwitch() {
    if (!proxySpotlightQueryFSAllApps_->initialized()) proxySpotlightQueryFSAllApps_->setup();
    if (!proxyTags_->initialized()) {
        proxyTags_->setup();
        proxyTags_->setInitialized(true);
    }
    if (!proxyLastUsedApps_->initialized()) {
        lastUsedAppsObservation_ = platform::NotificationCenter::defaultCenter().observe(
            Notifications::didLaunchApplication, nullptr,
            [weak = std::weak_ptr<ProxyLastUsedApps>(proxyLastUsedApps_)](const platform::Notification& n) {
                if (const auto proxy = weak.lock()) proxy->applicationWasLaunchedWith(n);
            });
        proxyLastUsedApps_->setInitialized(true);
    }
    proxySpotlightQueryFSAllApps_->setEnabled(enableDataProxies_);
    proxyTags_->setEnabled(enableDataProxies_);
    proxyLastUsedApps_->setEnabled(enableDataProxies_);
}

// ---- Rebuild --------------------------------------------------------------------------------------

void DataStorage::rebuildData(RebuildDataReason reason) {
    // The filters keep their sorted lists for the keystrokes on the main
    // thread, and the shown lists announce themselves there: a rebuild asked
    // for elsewhere runs there too, once the main queue comes to it.
    if (!platform::dispatch::isMainThread()) {
        platform::dispatch::Queue::main()->async([weak = weak_from_this(), reason] {
            if (const auto self = weak.lock()) self->rebuildData(reason);
        });
        return;
    }
    log(LogCategory::dataStorage, LogLevel::Default, "-> RebuildData - Request initiated: %{public}@",
        std::string(rawValue(reason)));
    if (Configuration::shared()->saveInProgress()) {
        log(LogCategory::dataStorage, LogLevel::Error, "RebuildData was called while save was in progress");
        return;
    }
    if (allData_->isEmpty()) {
        log(LogCategory::dataStorage, LogLevel::Error, "allData was empty!");
        currentData()->removeAll();
        return;
    }
    if (state() != DatastorageState::idle) {
        log(LogCategory::dataStorage, LogLevel::Error, "RebuildData was called while the DataStorage was not idle");
        return;
    }

    setState(DatastorageState::validateData);
    validateData();

    setState(DatastorageState::rebuildData);
    // A search being shown is made again, not dropped for the category's
    // list: a rebuild comes at any time (an entry dropped onto a tag, a file
    // added in the search scope), and the field still shows the text typed,
    // so the list showed entries that did not match it and Return opened one.
    filterCurrentData_->filterAgain();
    // The settings window's list is sorted by name too, by default: it takes
    // the order the main window's list was just made from.
    filterConfigData_->applyFilter(filterCurrentData_->entriesByName());

    setState(DatastorageState::idle);
    log(LogCategory::dataStorage, LogLevel::Default, "<- RebuildData");
    const std::uint64_t listVersion = allData_->version();
    post(Notifications::dataStorageRebuildIsFinished);
    // The tag registry answers that post with the visible tags, and the
    // entries that stand for them follow into the list only then: a search
    // being shown, made above, still listed a renamed tag's entry by its old
    // name (Return on it selected a tag that is gone) and not by the new.
    if (!filterCurrentData_->searchStringFromSearchField.empty() && allData_->version() != listVersion)
        filterCurrentData_->filterAgain();
}

void DataStorage::validateData() {
    log(LogCategory::dataStorage, LogLevel::Default, "-> start validateData");
    const auto entries = allData_->snapshot();
    log(LogCategory::dataStorage, LogLevel::Default, "allData contains %{public}@ items",
        std::to_string(entries->size()));

    // The entries that stay, then their tags counted all together (the
    // snapshot keeps them alive).
    std::vector<TagManager::CountedEntry> kept;
    kept.reserve(entries->size());
    // A rebuild does not wait for the disk either (tens of thousands of
    // tests after a pause): answers older than the cache holds are used as
    // they are and tested again on the worker pool, and the store is
    // rebuilt when one changed.
    std::vector<const TableViewItem*> stale;
    std::vector<std::size_t> gone;  // in `kept`
    platform::dispatch::TimePoint now;
    {
        TableViewItem::AnswersWithoutWaiting answers;
        for (const TableViewItem::Ptr& entry : *entries) {
            if (!entry) continue;
            const bool reachable = entry->isReachable();
            if (!reachable && entry->itemType() == ListviewItemType::application) gone.push_back(kept.size());
            kept.push_back({entry.get(), entry->isVisible() && reachable});
        }
        stale = std::move(answers.stale);
        now = answers.now();
    }
    // An application that vanished from disk goes to the trash (with its
    // hotkey, so it comes back whole); one the user added by hand stays. So
    // does one whose folder went with it: its volume is not mounted, and the
    // trash lasts only until the program quits, which would lose what the
    // user gave it (tags, comment, hotkey) before the volume came back. And
    // one that came back must not go to the trash on its old answer. Both
    // looks that decide it are taken on the worker pool (the volume may not
    // answer at all); meanwhile it is not shown, and their answers rebuild
    // the store again, which then decides with them.
    auto looks = std::exchange(goneApplicationLooks_, {});
    std::vector<TableViewItem::Ptr> toLookAt;
    for (const std::size_t i : gone) {
        const TableViewItem& entry = *kept[i].entry;
        kept[i].visible = false;
        if (entry.itemSource() == ListviewItemSource::other) continue;
        const auto found = looks.find(&entry);
        if (found != looks.end() && found->second.entry.lock().get() == &entry &&
            now - found->second.testedAt <= platform::dispatch::seconds(TableViewItem::reachableCacheSeconds)) {
            const GoneApplicationLook look = found->second;
            if (!look.reachable && look.folderThere && removeFromAllData(entry.path(), false)) {
                kept[i].entry = nullptr;
                continue;
            }
            kept[i].visible = entry.isVisible() && look.reachable;
            goneApplicationLooks_.insert(*found);  // it answers the rebuilds of its time
            continue;
        }
        if (goneApplicationLooksUnderWay_.insert(&entry).second)
            toLookAt.push_back(std::const_pointer_cast<TableViewItem>(entry.shared_from_this()));
    }
    lookAtGoneApplications(std::move(toLookAt));
    if (!gone.empty())
        kept.erase(std::remove_if(kept.begin(), kept.end(), [](const auto& e) { return !e.entry; }), kept.end());
    // Claimed here, before the filters of this rebuild meet the same answers:
    // a change they bring must validate the store again, not only filter it.
    TableViewItem::refreshStale(stale, now, rebuildWhenAnswersChange());
    // Recounted only when the entries, their visibility, their tags or the
    // registry changed since the last count.
    TagManager::shared()->countTagsOf(kept, entries);
    log(LogCategory::dataStorage, LogLevel::Default, "<- finished validateData");
}

std::function<void()> DataStorage::rebuildWhenAnswersChange() {
    return [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->rebuildData(RebuildDataReason::volumechangeDetected);
    };
}

void DataStorage::lookAtGoneApplications(std::vector<TableViewItem::Ptr> entries) {
    if (entries.empty()) return;
    struct Looks {
        std::vector<TableViewItem::Ptr> entries;
        std::vector<GoneApplicationLook> looks;
    };
    auto gone = std::make_shared<Looks>();
    gone->looks.resize(entries.size());
    gone->entries = std::move(entries);
    // Each application decides as its answer comes: one on a disk that does
    // not answer holds no other.
    WorkerLooks::start(
        gone->entries.size(),
        [gone](std::size_t i) {
            GoneApplicationLook& look = gone->looks[i];
            look.entry = gone->entries[i];
            // Stamped with the time before the looks: they are at least that fresh.
            look.testedAt = platform::dispatch::clock::now();
            const std::string path = gone->entries[i]->path();
            look.reachable = isFileReachable(path);
            look.folderThere = look.reachable || !isInMissingFolder(path);
        },
        [weak = weak_from_this(), gone](const std::vector<std::uint32_t>& answered) {
            const auto self = weak.lock();
            if (!self) return;
            bool decides = false;
            for (const std::uint32_t i : answered) {
                const TableViewItem::Ptr& entry = gone->entries[i];
                const GoneApplicationLook& look = gone->looks[i];
                self->goneApplicationLooksUnderWay_.erase(entry.get());
                entry->takeReachabilityAnswer(look.reachable, look.testedAt);
                self->goneApplicationLooks_.insert_or_assign(entry.get(), look);
                // One still gone, and its folder with it, stays as it is:
                // nothing to rebuild for.
                if (look.reachable || look.folderThere) decides = true;
            }
            if (decides) self->rebuildData(RebuildDataReason::volumechangeDetected);
        });
}

void DataStorage::databaseUpdateFinished() {
    // The first update rebuilds in the next turn and later ones arm a timer
    // of the main run loop; whichever thread delivered it, both happen on the main
    // thread, which also alone reads and writes firstDataCollection_.
    if (!platform::dispatch::isMainThread()) {
        platform::dispatch::Queue::main()->async([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->databaseUpdateFinished();
        });
        return;
    }
    log(LogCategory::dataStorage, LogLevel::Default, "databaseUpdateFinished");
    if (firstDataCollection_) {
        // In a turn of the main queue of its own, not in the one that applied
        // the search's result: that first result comes right after the start,
        // when a press of the hotkey is most likely, and a press that came
        // meanwhile goes ahead of the rebuild (and of a first run's tagging,
        // which rebuilds again) instead of waiting for them.
        firstDataCollection_ = false;
        platform::dispatch::Queue::main()->async([weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->rebuildData(RebuildDataReason::spotlightDatabaseFirstUpdate);
                self->tagApplicationsOnFirstRun();
            }
        });
        return;
    }
    if (rebuildDataTimer_) rebuildDataTimer_->invalidate();
    rebuildDataTimer_ = platform::Timer::make(platform::seconds(rebuildDataTimerInterval), false,
                                              [weak = weak_from_this()](platform::Timer&) {
                                                  if (const auto store = weak.lock()) store->rebuildDataWithTimer();
                                              });
    platform::RunLoop::main().addTimer(rebuildDataTimer_, platform::RunLoopMode::common);
    tagApplicationsOnFirstRun();
}

// The applications found at the first start get the predefined tags, once
// no tag exists yet. The search delivers in steps (a folder on a disk that is
// slow to wake comes later than the others): the applications of a later
// step get theirs too, although the first step's tags exist by then. Main
// thread.
void DataStorage::tagApplicationsOnFirstRun() {
    if (Configuration::launchedBefore()) return;
    if (firstRunTagged_.empty() && !TagManager::shared()->allAvailableTags()->isEmpty()) return;
    FirstRunConfig firstRun;
    firstRun.loadPredefinedAppTags();
    if (firstRunTagged_.empty()) firstRunTagged_ = firstRun.applyPredefinedAppTags();
    else firstRun.applyPredefinedAppTagsToNewApplications(firstRunTagged_);
}

void DataStorage::rebuildDataWithTimer() { rebuildData(RebuildDataReason::spotlightDatabaseUpdated); }

// ---- Queries --------------------------------------------------------------------------------------

namespace {

bool inCategory(DataStorage::EntryCategory category, const TableViewItem& e) {
    switch (category) {
        case DataStorage::EntryCategory::files: return e.itemType() == ListviewItemType::file;
        case DataStorage::EntryCategory::folders: return e.itemType() == ListviewItemType::folder;
        case DataStorage::EntryCategory::favorites: return e.isFavorite();
        case DataStorage::EntryCategory::urls: return e.itemType() == ListviewItemType::url;
        case DataStorage::EntryCategory::shortcuts: return e.itemSource() == ListviewItemSource::shortcuts;
    }
    return false;
}

}  // namespace

// With `stale`, answers from the entries' reachability cache whatever their
// age and hands the entries whose answers are stale to the caller.
bool DataStorage::anyVisibleReachable(EntryCategory category, std::vector<TableViewItem::Ptr>* stale) const {
    const auto [snapshot, version] = allData_->versionedSnapshot();
    const auto& entries = *snapshot;
    // Read before the walk: a change during it leaves a start that the next
    // query makes afresh.
    const std::uint64_t generation = TableViewItem::categoryGeneration();
    // Visibility first: the reachability test may touch the disk.
    auto candidate = [&](const TableViewItem::Ptr& e) { return e && inCategory(category, *e) && e->isVisible(); };
    std::size_t from;
    {
        std::lock_guard lock(categoryStartsMutex_);
        const auto current = [listVersion = version, generation](const CategoryStart& start) {
            return start.version == listVersion && start.generation == generation;
        };
        if (!current(categoryStarts_[static_cast<std::size_t>(category)])) {
            // The sidebar asks for every category in turn, and a category
            // without entries is a walk over all of them: the starts of all
            // categories are found in one walk, which ends once each has one.
            std::array<bool, kEntryCategories> open{};
            std::size_t left = 0;
            for (std::size_t c = 0; c < kEntryCategories; ++c) {
                CategoryStart& start = categoryStarts_[c];
                if (current(start)) continue;
                open[c] = true;
                ++left;
                start.position = entries.size();
                start.version = version;
                start.generation = generation;
            }
            for (std::size_t i = 0; i < entries.size() && left > 0; ++i) {
                const TableViewItem* e = entries[i].get();
                if (!e || !e->isVisible()) continue;
                for (std::size_t c = 0; c < kEntryCategories; ++c) {
                    if (!open[c] || !inCategory(static_cast<EntryCategory>(c), *e)) continue;
                    categoryStarts_[c].position = i;
                    open[c] = false;
                    --left;
                }
            }
        }
        from = categoryStarts_[static_cast<std::size_t>(category)].position;
    }
    const auto now = platform::dispatch::clock::now();
    for (std::size_t i = from; i < entries.size(); ++i) {
        const TableViewItem::Ptr& e = entries[i];
        if (!candidate(e)) continue;
        if (!stale) {
            if (e->isReachable()) return true;
            continue;
        }
        bool refresh = false;
        // An entry never tested is tested on the worker pool too.
        const bool reachable = e->reachabilityWithoutWaiting(now, refresh).value_or(false);
        if (refresh) stale->push_back(e);
        if (reachable) return true;
    }
    return false;
}

bool DataStorage::allDataContains(EntryCategory category) const { return anyVisibleReachable(category, nullptr); }

bool DataStorage::allDataContainsWithoutWaiting(EntryCategory category, std::function<void()> refreshed) const {
    std::vector<TableViewItem::Ptr> stale;
    const bool found = anyVisibleReachable(category, &stale);
    TableViewItem::refreshReachability(std::move(stale), std::move(refreshed));
    return found;
}

// ---- Entry edits ----------------------------------------------------------------------------------

TableViewItem::Ptr DataStorage::entryWithPath(const std::string& path) const {
    if (path.empty()) return nullptr;
    const std::string folded = TableViewItem::foldedPath(path);
    std::lock_guard lock(pathIndexMutex_);
    const auto [entries, version] = allData_->versionedSnapshot();
    if (pathIndex_.version != version || pathIndex_.pathGeneration != TableViewItem::pathGeneration()) {
        rebuildPathIndex(*entries, version);
    }
    // Equal keys may hash apart only by accident; several entries may share
    // a path: the first in the list wins, as a walk from the front would find.
    TableViewItem::Ptr found;
    std::size_t foundAt = 0;
    const auto [first, last] = pathIndex_.entries.equal_range(std::hash<std::string>{}(folded));
    for (auto it = first; it != last; ++it) {
        const auto entry = it->second.entry.lock();
        if (!entry || !entry->hasPath(path, folded)) continue;
        if (!found || it->second.position < foundAt) {
            found = entry;
            foundAt = it->second.position;
        }
    }
    return found;
}

std::vector<TableViewItem::Ptr> DataStorage::entriesWithPaths(const std::vector<std::string>& paths) const {
    std::vector<TableViewItem::Ptr> found(paths.size());
    {
        std::lock_guard lock(pathIndexMutex_);
        const auto [entries, version] = allData_->versionedSnapshot();
        if (pathIndex_.version != version || pathIndex_.pathGeneration != TableViewItem::pathGeneration()) {
            // Each folded path with the places in `paths` that ask for it and
            // are not answered yet: paths that differ only in case share one.
            std::unordered_map<std::string, std::vector<std::size_t>> wanted;
            std::vector<std::string> folded(paths.size());
            std::size_t left = 0;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (paths[i].empty()) continue;
                folded[i] = TableViewItem::foldedPath(paths[i]);
                wanted[folded[i]].push_back(i);
                ++left;
            }
            for (std::size_t e = 0; e < entries->size() && left > 0; ++e) {
                const TableViewItem::Ptr& entry = (*entries)[e];
                if (!entry) continue;
                const auto it = wanted.find(entry->pathLowercased());
                if (it == wanted.end() || it->second.empty()) continue;
                // The first in the list of that path; later ones pass.
                auto& asking = it->second;
                const auto answered = std::remove_if(asking.begin(), asking.end(), [&](std::size_t i) {
                    if (!entry->hasPath(paths[i], folded[i])) return false;
                    found[i] = entry;
                    return true;
                });
                left -= static_cast<std::size_t>(asking.end() - answered);
                asking.erase(answered, asking.end());
            }
            return found;
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) found[i] = entryWithPath(paths[i]);
    return found;
}

void DataStorage::rebuildPathIndex(const std::vector<TableViewItem::Ptr>& entries, std::uint64_t version) const {
    pathIndex_.entries.clear();
    pathIndex_.entries.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        pathIndex_.entries.emplace(std::hash<std::string>{}(entries[i]->pathLowercased()), PathIndex::Slot{i, entries[i]});
    }
    pathIndex_.nextPosition = entries.size();
    pathIndex_.version = version;
    pathIndex_.pathGeneration = TableViewItem::pathGeneration();
}

void DataStorage::appendToAllData(const TableViewItem::Ptr& entry) {
    std::lock_guard lock(pathIndexMutex_);
    const std::uint64_t before = pathIndex_.version;
    allData_->appendNow(entry);
    // Adding entries one by one must not walk the whole list each time: when
    // this append is the only change since the index was made, the index
    // takes the entry in; otherwise the next look-up makes it afresh.
    if (allData_->version() == before + 1 && pathIndex_.pathGeneration == TableViewItem::pathGeneration()) {
        pathIndex_.entries.emplace(std::hash<std::string>{}(entry->pathLowercased()),
                                   PathIndex::Slot{pathIndex_.nextPosition++, entry});
        pathIndex_.version = before + 1;
    }
}

void DataStorage::removeFromAllDataIndexed(const TableViewItem::Ptr& entry) {
    std::lock_guard lock(pathIndexMutex_);
    const std::uint64_t before = pathIndex_.version;
    allData_->remove(entry);
    // The positions of the others keep their order, which is all the index
    // needs of them.
    if (allData_->version() == before + 1 && pathIndex_.pathGeneration == TableViewItem::pathGeneration()) {
        const auto [first, last] = pathIndex_.entries.equal_range(std::hash<std::string>{}(entry->pathLowercased()));
        for (auto it = first; it != last; ++it) {
            if (it->second.entry.lock() == entry) {
                pathIndex_.entries.erase(it);
                break;
            }
        }
        pathIndex_.version = before + 1;
    }
}

bool DataStorage::moveToTrash(const std::string& path) {
    if (path.empty()) return false;
    log(LogCategory::dataStorage, LogLevel::Default, "Remove from allData to temporary trash: %{public}@", path);
    return removeFromAllData(path, true);
}

bool DataStorage::removeFromAllData(const std::string& path, bool clearHotkey) {
    if (path.empty()) return false;
    const TableViewItem::Ptr entry = entryWithPath(path);
    if (!entry) {
        log(LogCategory::dataStorage, LogLevel::Error, "Unable to remove from allData - Entry not found! : %{public}@",
            path);
        return false;
    }
    trashRemovedEntry(entry, clearHotkey, trashHolds(TableViewItem::pathKey(path)));
    limitTrash();
    // Removed by identity inside the write: a position looked up now could
    // point at another entry by the time the write runs.
    removeFromAllDataIndexed(entry);
    log(LogCategory::dataStorage, LogLevel::Default, "Moved entry into trash: %{public}@", path);
    return true;
}

bool DataStorage::trashHolds(const std::string& key) {
    if (trashKeysGeneration_ != TableViewItem::pathGeneration()) {
        trashKeys_.clear();
        for (const auto& e : trashData_)
            if (e) trashKeys_.insert(TableViewItem::pathKey(e->path()));
        trashKeysGeneration_ = TableViewItem::pathGeneration();
    }
    return trashKeys_.count(key) > 0;
}

void DataStorage::trashRemovedEntry(const TableViewItem::Ptr& entry, bool clearHotkey, bool trashHoldsPath) {
    if (trashHoldsPath) return;
    entry->setIsFoundBySpotlight(false);
    trashData_.push_back(entry);
    trashKeys_.insert(TableViewItem::pathKey(entry->path()));
    // The setter announces the change once (hotkeyChanged), so the
    // hotkey manager drops the key; an entry without one posts nothing.
    if (clearHotkey && entry->hotkey()) entry->setHotkey(nullptr);
}

void DataStorage::limitTrash() {
    if (trashData_.size() <= trashPlainEntriesLimit) return;
    // An entry of a type not known cannot tell what it holds: it stays.
    const auto plain = [](const TableViewItem::Ptr& e) {
        return e && e->itemType() != ListviewItemType::unknown && !e->shouldSavedToConfig();
    };
    std::size_t plainSeen = 0;
    std::vector<bool> drop(trashData_.size(), false);
    bool dropping = false;
    for (std::size_t i = trashData_.size(); i-- > 0;)
        if (plain(trashData_[i]) && ++plainSeen > trashPlainEntriesLimit) drop[i] = dropping = true;
    if (!dropping) return;
    std::vector<TableViewItem::Ptr> kept;
    kept.reserve(trashData_.size());
    for (std::size_t i = 0; i < trashData_.size(); ++i) {
        if (!drop[i]) {
            kept.push_back(std::move(trashData_[i]));
            continue;
        }
        if (const auto key = trashKeys_.find(TableViewItem::pathKey(trashData_[i]->path())); key != trashKeys_.end())
            trashKeys_.erase(key);
    }
    trashData_ = std::move(kept);
}

std::size_t DataStorage::removeFromAllData(const std::vector<std::string>& paths, bool clearHotkey) {
    // One removal after the other would write the list once per path:
    // quadratic in the number of paths.
    // The index positions taken so far: a path named twice takes the next
    // entry of that path, as a second removal would.
    std::unordered_set<std::size_t> taken;
    std::unordered_map<const TableViewItem*, std::size_t> occurrences;
    std::vector<TableViewItem::Ptr> removed;
    for (const auto& path : paths) {
        if (path.empty()) continue;
        const std::string folded = TableViewItem::foldedPath(path);
        TableViewItem::Ptr entry;
        {
            std::lock_guard lock(pathIndexMutex_);
            const auto [entries, version] = allData_->versionedSnapshot();
            if (pathIndex_.version != version || pathIndex_.pathGeneration != TableViewItem::pathGeneration())
                rebuildPathIndex(*entries, version);
            std::size_t foundAt = 0;
            const auto [first, last] = pathIndex_.entries.equal_range(std::hash<std::string>{}(folded));
            for (auto it = first; it != last; ++it) {
                if (taken.count(it->second.position)) continue;
                const auto candidate = it->second.entry.lock();
                if (!candidate || !candidate->hasPath(path, folded)) continue;
                if (!entry || it->second.position < foundAt) {
                    entry = candidate;
                    foundAt = it->second.position;
                }
            }
            if (entry) taken.insert(foundAt);
        }
        if (!entry) {
            log(LogCategory::dataStorage, LogLevel::Error,
                "Unable to remove from allData - Entry not found! : %{public}@", path);
            continue;
        }
        trashRemovedEntry(entry, clearHotkey, trashHolds(TableViewItem::pathKey(path)));
        ++occurrences[entry.get()];
        removed.push_back(entry);
        log(LogCategory::dataStorage, LogLevel::Default, "Moved entry into trash: %{public}@", path);
    }
    if (removed.empty()) return 0;
    limitTrash();
    std::lock_guard lock(pathIndexMutex_);
    const std::uint64_t before = pathIndex_.version;
    // Each entry goes as often as it was taken, from the front, as removals
    // one by one would take it.
    allData_->removeAllWhere([occurrences = std::move(occurrences)](const TableViewItem::Ptr& e) mutable {
        const auto it = occurrences.find(e.get());
        if (it == occurrences.end() || it->second == 0) return false;
        --it->second;
        return true;
    });
    // The others keep their order, which is all the index needs of them.
    if (allData_->version() == before + 1 && pathIndex_.pathGeneration == TableViewItem::pathGeneration()) {
        for (auto it = pathIndex_.entries.begin(); it != pathIndex_.entries.end();)
            it = taken.count(it->second.position) ? pathIndex_.entries.erase(it) : std::next(it);
        pathIndex_.version = before + 1;
    }
    return removed.size();
}

TableViewItem::Ptr DataStorage::restoreFromTrash(const std::string& path) {
    if (path.empty()) return nullptr;
    const std::string wanted = TableViewItem::pathKey(path);
    // Most applications that appear were never in the trash.
    if (!trashHolds(wanted)) return nullptr;
    const std::string folded = TableViewItem::foldedPath(path);
    const auto found = std::find_if(trashData_.begin(), trashData_.end(),
                                    [&](const TableViewItem::Ptr& e) { return e && e->hasPath(path, folded); });
    if (found == trashData_.end()) return nullptr;
    const TableViewItem::Ptr trashed = *found;
    trashData_.erase(found);
    trashKeys_.erase(trashKeys_.find(wanted));

    TableViewItem::Ptr restored;
    if (!entryWithPath(path)) {
        addToAllData(trashed);
        restored = trashed;
    }
    log(LogCategory::dataStorage, LogLevel::Default, "Restored entry from trash: %{public}@", path);
    return restored;
}

int DataStorage::addToAllData(const TableViewItem::Ptr& entry) {
    if (!entry) return addResultInvalid;
    const std::string path = entry->path();
    if (!path.empty() && entryWithPath(path)) {
        log(LogCategory::dataStorage, LogLevel::Error,
            "Unable to add to allData because en Entry with the same path already exisis: %{public}@", path);
        return addResultDuplicate;
    }
    appendToAllData(entry);
    log(LogCategory::dataStorage, LogLevel::Default, "Add to allData: %{public}@", path);
    return addResultAdded;
}

void DataStorage::addToAllData(const std::vector<TableViewItem::Ptr>& entries) {
    std::vector<TableViewItem::Ptr> accepted;
    std::unordered_set<std::string> batchKeys;
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (const auto& entry : entries) paths.push_back(entry ? entry->path() : std::string());
    const auto held = entriesWithPaths(paths);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!entry) continue;
        const std::string& path = paths[i];
        if (!path.empty() && (held[i] || !batchKeys.insert(TableViewItem::pathKey(path)).second)) {
            log(LogCategory::dataStorage, LogLevel::Error,
                "Unable to add to allData because en Entry with the same path already exisis: %{public}@", path);
            continue;
        }
        accepted.push_back(entry);
        log(LogCategory::dataStorage, LogLevel::Default, "Add to allData: %{public}@", path);
    }
    if (accepted.empty()) return;
    std::lock_guard lock(pathIndexMutex_);
    const std::uint64_t before = pathIndex_.version;
    allData_->appendContentsOf(accepted);
    // As for one append: the index takes the entries in when this write is
    // the only change since it was made.
    if (allData_->version() == before + 1 && pathIndex_.pathGeneration == TableViewItem::pathGeneration()) {
        for (const auto& entry : accepted)
            pathIndex_.entries.emplace(std::hash<std::string>{}(entry->pathLowercased()),
                                       PathIndex::Slot{pathIndex_.nextPosition++, entry});
        pathIndex_.version = before + 1;
    }
}

bool DataStorage::setTag(const std::string& path, const std::string& tag) {
    if (path.empty() || tag.empty()) return false;
    const TableViewItem::Ptr entry = entryWithPath(path);
    if (!entry) return false;
    log(LogCategory::dataStorage, LogLevel::Default, "Set Tag: %{public}@", path);
    entry->setTags({});
    entry->setTags({tag});
    return true;
}

bool DataStorage::appendTag(const std::string& path, const std::string& tag) {
    const TableViewItem::Ptr entry = entryWithPath(path);
    if (!entry) {
        log(LogCategory::dataStorage, LogLevel::Error, "append Tag failed - Entry not found! : %{public}@", path);
        return false;
    }
    log(LogCategory::dataStorage, LogLevel::Default, "Append Tag: %{public}@", path);
    std::vector<std::string> tags = entry->tags();
    if (std::any_of(tags.begin(), tags.end(),
                    [&](const std::string& held) { return platform::text::canonicallyEqual(held, tag); }))
        return false;
    tags.push_back(tag);
    entry->setTags(tags);
    return true;
}

// ---- Launching a tag --------------------------------------------------------------------------------

void DataStorage::launchAllEntriesOfTag(const std::string& tagName) {
    if (tagName.empty()) return;
    log(LogCategory::dataStorage, LogLevel::Default, "launchAllEntriesOfTag: %{public}@", tagName);
    const auto predicate = platform::Predicate::make("tags contains[c] %@ AND isVisible = true AND isReachable = true",
                                                     {platform::Value(tagName)});
    if (!predicate) return;
    // A press of the tag's hotkey must not wait for a disk that does not
    // answer: the answers at hand decide which entries open, as they decide
    // which the window shows, and stale ones are tested again on workers.
    std::shared_ptr<EntryArray> entries;
    {
        TableViewItem::AnswersWithoutWaiting answers;
        const auto all = allData_->snapshot();
        entries = EntryArray::create(predicate->filtered(*all));
        TableViewItem::refreshStale(answers.stale, answers.now(), rebuildWhenAnswersChange());
    }
    const std::size_t count = entries->count();
    if (count == 0) return;
    if (count > launchAllRefuseLimit) {
        showLaunchAllLimitAlert(count, launchAllRefuseLimit);
        return;
    }
    if (count > launchAllAskAbove && !askLaunchAllConfirmation(count)) return;
    launchEntries(entries);
}

namespace {

// Runs `body` on the main thread, waiting for it when called from elsewhere.
template <class Body>
void onMainThread(Body&& body) {
    if (platform::dispatch::isMainThread()) body();
    else platform::dispatch::Queue::main()->sync(body);
}

}  // namespace

bool DataStorage::askLaunchAllConfirmation(std::size_t count) {
    const std::vector<std::pair<std::string, std::string>> values{{"%currentEntries", std::to_string(count)}};
    bool confirmed = false;
    onMainThread([&] {
        auto alert = platform::Alert::make();
        alert->setMessageText(replacingPlaceholders(L10n::launchAllWarnMessage.value(), values));
        alert->setInformativeText(replacingPlaceholders(L10n::launchAllWarnInformativeText.value(), values));
        alert->addButton(L10n::launchAllWarnButton.value());
        alert->addButton(L10n::dialogtext_cancel.value());
        alert->setAlertStyle(platform::AlertStyle::informational);
        confirmed = alert->runModal() == platform::Alert::responseForButton(0);
    });
    return confirmed;
}

void DataStorage::showLaunchAllLimitAlert(std::size_t count, std::size_t limit) {
    const std::string informative = replacingPlaceholders(
        replacingPlaceholders(L10n::launchAllDenyInformativeText.value(), {{"%currentEntries", std::to_string(count)}}),
        {{"%maxEntries", std::to_string(limit)}});
    onMainThread([&] {
        auto alert = platform::Alert::make();
        alert->setMessageText(L10n::launchAllDenyMessage.value());
        alert->setInformativeText(informative);
        alert->addButton(L10n::dialogtext_cancel.value());
        alert->setAlertStyle(platform::AlertStyle::warning);
        (void)alert->runModal();
    });
}

void DataStorage::launchEntries(const std::shared_ptr<EntryArray>& entries) {
    // Held for the whole loop, not a temporary let go before it begins.
    const auto snapshot = entries->snapshot();
    // Each opening is queued on the main queue, between the batch's begin
    // and end: the entries that could not be reached are said in one alert.
    const auto main = platform::dispatch::Queue::main();
    main->async([] { OpenObject::shared()->beginBatch(); });
    for (const TableViewItem::Ptr& entry : *snapshot)
        if (entry) entry->executeWithArguments();
    main->async([] { OpenObject::shared()->endBatch(); });
}

}  // namespace frelt
