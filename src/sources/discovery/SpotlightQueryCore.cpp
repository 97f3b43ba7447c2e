/*
 * Watches a metadata query and turns its results into four lists: complete, and added, removed and
 * unchanged against the run before. The query's notifications set the state; the end of gathering
 * and each update also call processResults, which compares the results on a serial worker queue
 * and publishes the lists on the main queue. processedComplete_ carries the last complete list
 * from one run to the next and is read and written on that worker queue. Changing the scopes or
 * the predicate stops a started query without starting it again, so runQuery has to follow.
 */
#include "sources/discovery/SpotlightQueryCore.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "sources/FileHelpers.h"

namespace frelt {

std::string SpotlightResult::description() const {
    return path.value_or("nil") + " - " + displayname.value_or("nil");
}

// Unordered sets need equal results to have equal hashes, so a field that equality ignores must
// stay out of here. The mix treats path and name differently, so swapping the two normally gives
// another hash.
std::size_t hashOfResult(const std::optional<std::string>& path, const std::optional<std::string>& displayname) {
    const std::hash<std::string> h;
    const std::size_t a = path ? h(*path) : 0x9e3779b9u;
    const std::size_t b = displayname ? h(*displayname) : 0x7f4a7c15u;
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

namespace metadataitem {

// A missing attribute and one that holds something other than text both give nullopt; callers
// cannot tell them apart.
std::optional<std::string> stringValue(const platform::MetadataItem& item, const std::string& attribute) {
    const auto value = item.valueForAttribute(attribute);
    if (!value) return std::nullopt;
    if (const auto* text = value->asString()) return *text;
    return std::nullopt;
}

std::optional<std::string> itemPath(const platform::MetadataItem& item) {
    return stringValue(item, platform::metadataattribute::path);
}

std::optional<std::string> itemDisplayName(const platform::MetadataItem& item) {
    return stringValue(item, platform::metadataattribute::displayName);
}

// A value of another type counts as no date, so the result is kept and merely lacks one.
std::optional<platform::Date> itemLastUsedDate(const platform::MetadataItem& item) {
    const auto value = item.valueForAttribute(platform::metadataattribute::lastUsedDate);
    if (!value) return std::nullopt;
    if (const auto* date = value->asDate()) return *date;
    return std::nullopt;
}

// An item without a path or a name equals nothing, not even itself, so two items that both lack a
// name are never taken for the same application.
bool isEqual(const std::shared_ptr<platform::MetadataItem>& a, const std::shared_ptr<platform::MetadataItem>& b) {
    if (!a || !b) return false;
    const auto pathA = itemPath(*a), pathB = itemPath(*b);
    const auto nameA = itemDisplayName(*a), nameB = itemDisplayName(*b);
    if (!pathA || !pathB || !nameA || !nameB) return false;
    return *nameA == *nameB && *pathA == *pathB;
}

}  // namespace metadataitem

// The lists and folder looks kept between runs are held by shared pointers, because a block on the
// processing queue can outlive this object. The observers are registered last, when the members
// they use exist.
SpotlightQueryCore::SpotlightQueryCore()
    : metadataQuery(platform::MetadataQuery::make()),
      spotlightQueryCoreSandboxAccess(std::make_shared<SpotlightQueryCoreSandboxAccess>()),
      processingQueue_(platform::dispatch::Queue::makeSerial("org.frelt.spotlightQuery.processing")),
      processedComplete_(std::make_shared<std::vector<SpotlightResult>>()),
      folderLooks_(std::make_shared<platform::TimelyLooks<FolderLook>>()),
      alive_(std::make_shared<const bool>(true)) {
    registerObservers();
}

// The order matters: alive_ goes first, so that results already on their way to the main queue are
// dropped, then the observers, so that stopping the query cannot call back into an object being
// destroyed.
SpotlightQueryCore::~SpotlightQueryCore() {
    alive_.reset();
    observers_.clear();
    metadataQuery->stopQuery();
}

void SpotlightQueryCore::registerObservers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* query = metadataQuery.get();
    // The observations end with this object (observers_ goes first).
    observers_.push_back(center.observe(platform::metadataquerynotification::didStartGathering, query,
                                        [this](const platform::Notification& n) { onQueryDidStartGatheringWith(n); }));
    observers_.push_back(center.observe(platform::metadataquerynotification::didFinishGathering, query,
                                        [this](const platform::Notification& n) { onQueryDidFinishGatheringWith(n); }));
    observers_.push_back(center.observe(platform::metadataquerynotification::gatheringProgress, query,
                                        [this](const platform::Notification& n) { onQueryGatheringProgressWith(n); }));
    observers_.push_back(center.observe(platform::metadataquerynotification::didUpdate, query,
                                        [this](const platform::Notification& n) { onQueryDidUpdateWith(n); }));
}

void SpotlightQueryCore::onQueryDidStartGatheringWith(const platform::Notification&) {
    state = SpotlightQueryState::beginGathering;
}

// Only the state changes here. Lists are not made from a half-gathered result, so the first
// comparison waits for the end of gathering.
void SpotlightQueryCore::onQueryGatheringProgressWith(const platform::Notification&) {
    state = SpotlightQueryState::progressGathering;
}

// The finished state is set after the lists are published, so whoever reacts to it finds the lists
// of this run in place.
void SpotlightQueryCore::onQueryDidFinishGatheringWith(const platform::Notification&) {
    processResults([this] { state = SpotlightQueryState::finishedGathering; });
}

// Two updates in quick succession can give beginUpdate, beginUpdate, finishedUpdate,
// finishedUpdate: the first finish does not mean that no run is left.
void SpotlightQueryCore::onQueryDidUpdateWith(const platform::Notification&) {
    state = SpotlightQueryState::beginUpdate;
    processResults([this] { state = SpotlightQueryState::finishedUpdate; });
}

int SpotlightQueryCore::runQuery() {
    if (!metadataQuery->predicate()) {
        state = SpotlightQueryState::stopped;
        return runQueryNoPredicate;
    }
    // A query still gathering is left alone, and so is the state its notifications have set.
    if (metadataQuery->isGathering()) return runQueryAlreadyGathering;
    metadataQuery->enableUpdates();
    if (metadataQuery->startQuery()) {
        state = SpotlightQueryState::startet;
        return runQueryStarted;
    }
    state = SpotlightQueryState::failedToStart;
    return runQueryFailedToStart;
}

// The results and the valid-paths setting are taken at the time of the call, so a later change of
// the setting counts from the next run on. No member is read through the captured object pointer
// until alive has been checked on the main queue.
void SpotlightQueryCore::processResults(std::function<void()> then) {
    resultState = SpotlightQueryResultState::beginProcessing;
    processingQueue_->async([items = metadataQuery->results(), onlyValid = processOnlyValidFSPaths,
                             processed = processedComplete_, looks = folderLooks_,
                             alive = std::weak_ptr<const bool>(alive_), this, then = std::move(then)]() mutable {
        // The serial queue runs one block at a time, so each run compares with the complete list
        // the run before it left, even if that one has not been published yet.
        Lists lists = process(items, *processed, onlyValid);
        // Looking at folders can wait for a slow disk, which is why it happens on the worker,
        // before the lists go to the main queue.
        markMissingFolders(lists.removed, *looks);
        *processed = lists.complete;
        // The items go here, on the worker, not on the main thread.
        items.clear();
        platform::dispatch::Queue::main()->async(
            [lists = std::move(lists), alive = std::move(alive), this, then = std::move(then)]() mutable {
                // Checked on the main thread, where this object is destroyed.
                if (alive.expired()) return;
                publish(std::move(lists));
                if (then) then();
            });
    });
}

// With A and B in the previous list and the items B, C, B, complete is B, C, unchanged is B, added
// is C and removed is A. Complete, added and unchanged follow the query's order, removed that of
// the previous list. On the first run the previous list is empty, so everything is added.
SpotlightQueryCore::Lists SpotlightQueryCore::process(const std::vector<std::shared_ptr<platform::MetadataItem>>& items,
                                                      const std::vector<SpotlightResult>& previousList,
                                                      bool onlyValidFSPaths) {
    Lists lists;
    std::unordered_set<SpotlightResult> seen;
    for (const auto& item : items) {
        if (!item) continue;
        // Without this setting, items that have no path stay in the lists with an empty optional,
        // and users of a result must check for it.
        if (onlyValidFSPaths) {
            const auto path = metadataitem::stringValue(*item, platform::metadataattribute::path);
            if (!path || path->empty()) continue;
        }
        SpotlightResult result{metadataitem::itemPath(*item), metadataitem::itemDisplayName(*item),
                               metadataitem::itemLastUsedDate(*item)};
        // Without this attribute folderDevice stays unset, and markMissingFolders can then judge
        // only by whether the folder is there.
        if (const auto device = item->valueForAttribute(platform::metadataattribute::folderDevice))
            result.folderDevice = device->asInteger();
        // Equal results: the first in the query's order stays.
        if (seen.insert(result).second) lists.complete.push_back(std::move(result));
    }
    const std::unordered_set<SpotlightResult> previous(previousList.begin(), previousList.end());
    for (const auto& r : lists.complete) (previous.count(r) ? lists.unchanged : lists.added).push_back(r);
    // Removed results are copied from the previous list, as the query no longer has them; they
    // bring the folder device recorded while they were still found.
    for (const auto& r : previousList)
        if (!seen.count(r)) lists.removed.push_back(r);
    return lists;
}

// Tells an application that was deleted from one whose folder went away, such as on an ejected
// volume. It sets inMissingFolder and takes nothing off the list.
void SpotlightQueryCore::markMissingFolders(std::vector<SpotlightResult>& removed,
                                            const platform::TimelyLooks<FolderLook>& looks) {
    // "/Applications/A.app" gives "/Applications". A path right below the root, one without a
    // slash and a missing path give an empty string, and such results are skipped.
    const auto folderOf = [](const SpotlightResult& r) {
        const auto slash = r.path ? r.path->find_last_of('/') : std::string::npos;
        return slash == std::string::npos || slash == 0 ? std::string() : r.path->substr(0, slash);
    };
    std::vector<std::string> folders;
    // Each folder is listed once, so a hundred applications removed from one folder cost a single
    // look. Its place in this list is also the place of its answer.
    for (const auto& r : removed)
        if (auto folder = folderOf(r); !folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    if (folders.empty()) return;
    // A folder that does not answer is taken for gone: its applications
    // are kept, with what the user gave them, until it answers.
    const auto answers = looks.answers(
        folders,
        [](const std::string& folder, const auto&) -> FolderLook {
            if (!isFileReachable(folder)) return std::nullopt;
            struct stat st {};
            // The folder can vanish between the two calls, so a failing stat counts as not there
            // as well.
            if (stat(folder.c_str(), &st) != 0) return std::nullopt;
            return static_cast<std::int64_t>(st.st_dev);
        },
        {});
    for (auto& r : removed) {
        const auto folder = folderOf(r);
        if (folder.empty()) continue;
        const auto at = std::size_t(std::find(folders.begin(), folders.end(), folder) - folders.begin());
        // An empty outer value means that no answer came, an empty inner one that the folder was
        // not there; both mark the folder as missing. With device 5 recorded, the answer 5 means
        // the application itself was removed, while 7 means its volume went away.
        const auto& answer = answers[at];
        // A volume mounted right on the folder leaves the folder it covered,
        // empty, when it goes: the folder is there, but on another device.
        r.inMissingFolder = !answer || !*answer || (r.folderDevice && **answer != *r.folderDevice);
    }
}

void SpotlightQueryCore::publish(Lists lists) {
    // Holding the old lists here keeps the four assignments below from destroying one of them
    // midway.
    const std::shared_ptr<ResultArray> previous[] = {queryResultsUnchanged.value(), queryResultsAdded.value(),
                                                     queryResultsRemoved.value(), queryResultsComplete.value()};
    queryResultsUnchanged = ResultArray::create(std::move(lists.unchanged));
    queryResultsAdded = ResultArray::create(std::move(lists.added));
    queryResultsRemoved = ResultArray::create(std::move(lists.removed));
    // The complete list is set after the other three, so code that reacts to it can read the
    // added, removed and unchanged lists of the same run.
    queryResultsComplete = ResultArray::create(std::move(lists.complete));
    resultState = SpotlightQueryResultState::finishedProcessing;
    for (const auto& list : previous) releaseOffMainThread(list);
}

// The untyped pointer accepts a list of any element type and still destroys it properly, since a
// shared pointer remembers its deleter.
void SpotlightQueryCore::releaseOffMainThread(std::shared_ptr<const void> value) {
    if (!value) return;
    platform::dispatch::Queue::global()->async([value = std::move(value)]() mutable { value.reset(); });
}

void SpotlightQueryCore::setSearchScopes(std::vector<std::string> scopes) {
    searchScopes_ = std::move(scopes);
    updateScopes();
}

// Folders are appended as given, so one already in the scopes is then there twice; a caller that
// wants each once has to see to it.
void SpotlightQueryCore::appendSearchScopes(const std::vector<std::string>& scopes) {
    searchScopes_.insert(searchScopes_.end(), scopes.begin(), scopes.end());
    updateScopes();
}

void SpotlightQueryCore::updateScopes() {
    // The query is stopped before its scopes change and stays stopped.
    if (metadataQuery->isStarted()) metadataQuery->stopQuery();
    // A folder that is not there yet is still searched once it appears (the
    // query watches for it); access is begun for what exists, once its disk
    // has answered: a data folder on a network volume must not hold the start.
    metadataQuery->setSearchScopes(searchScopes_);
    spotlightQueryCoreSandboxAccess->setScopes(searchScopes_);
}

void SpotlightQueryCore::setQuery(std::optional<platform::Predicate> predicate) {
    // Copied here because the argument itself is moved into the query below. Setting no predicate
    // is allowed; runQuery then returns runQueryNoPredicate.
    query_ = predicate;
    if (metadataQuery->isStarted()) metadataQuery->stopQuery();
    metadataQuery->setPredicate(std::move(predicate));
}

}  // namespace frelt
