#include "store/TableViewItem.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <set>
#include <utility>

#include "platform/appkit/Workspace.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScratchAllocator.h"
#include "platform/foundation/TimelyLooks.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/URL.h"
#include "sources/FileHelpers.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/discovery/OpenApplicationsManager.h"
#include "sources/open/OpenObject.h"
#include "store/Configuration.h"
#include "store/DataStorageLaunch.h"
#include "store/IconTag.h"
#include "store/Logging.h"
#include "store/MainWindowRequests.h"
#include "store/RemovingDuplicates.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"
#include "store/WorkerLooks.h"

namespace frelt {
namespace {

// The reachability cache of an entry packed in 64 bits: bits 0-1 the answer
// (0 none, 1 unreachable, 2 reachable), bit 2 a refresh under way, the rest
// the time of the test that found the answer (nanoseconds of the dispatch
// clock, which counts from the machine's start).
struct ReachabilityWord {
    std::uint64_t bits = 0;

    static ReachabilityWord make(bool reachable, platform::dispatch::TimePoint at) {
        const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        return {(static_cast<std::uint64_t>(std::max<std::int64_t>(ticks, 0)) << 3) | (reachable ? 2u : 1u)};
    }
    std::optional<bool> answer() const {
        if ((bits & 3u) == 0) return std::nullopt;
        return (bits & 3u) == 2;
    }
    std::optional<platform::dispatch::TimePoint> testedAt() const {
        // A tag entry's answer has no test and no time.
        if ((bits & 3u) == 0 || (bits >> 3) == 0) return std::nullopt;
        return platform::dispatch::TimePoint(std::chrono::duration_cast<platform::dispatch::Duration>(
            std::chrono::nanoseconds(static_cast<std::int64_t>(bits >> 3))));
    }
    // An answer that a change of its volume made due for a test, however
    // recent it was: stamped with the first tick, which no test is (a test
    // takes the clock's time, or none before the clock has moved).
    static ReachabilityWord due(bool reachable) { return {(std::uint64_t{1} << 3) | (reachable ? 2u : 1u)}; }
    bool isDue() const { return (bits >> 3) == 1; }
    bool refreshPending() const { return (bits & 4u) != 0; }
    ReachabilityWord withRefreshPending() const { return {bits | 4u}; }
    bool freshAt(platform::dispatch::TimePoint now) const {
        const auto at = testedAt();
        return at && !isDue() && now - *at <= platform::dispatch::seconds(TableViewItem::reachableCacheSeconds);
    }
};

// Lists colour a great many entries with a handful of colours: a decoded
// colour is shared with an earlier one that it equals in every bit archived
// (space and components; no catalogue colours, whose fallbacks the
// comparison would have to follow too), instead of each entry holding its own.
std::shared_ptr<const platform::Color> sharedDecodedColor(std::shared_ptr<const platform::Color> color) {
    if (!color || !(color->isRGB() || color->isWhite())) return color;
    struct Known {
        std::shared_ptr<const platform::Color> color;
        platform::Color::Space space;
        std::vector<double> components;
    };
    const auto components = color->components();
    const auto sameBits = [&](const Known& known) {
        return known.space == color->space() && known.components.size() == components.size() &&
               std::equal(components.begin(), components.end(), known.components.begin(), [](double u, double v) {
                   return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
               });
    };
    // A few dozen at most are kept; a list of more distinct colours shares
    // the first ones.
    constexpr std::size_t kept = 64;
    static std::mutex mutex;
    static std::vector<Known> seen;
    std::lock_guard lock(mutex);
    for (const auto& known : seen)
        if (sameBits(known)) return known.color;
    if (seen.size() < kept) seen.push_back({color, color->space(), components});
    return color;
}

// Tag names as a set, canonically equivalent names counting as one.
std::set<std::string> asSet(const std::vector<std::string>& names) {
    std::set<std::string> out;
    for (const auto& name : names) out.insert(platform::text::nfc(name));
    return out;
}

bool holdsTag(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& held) { return platform::text::canonicallyEqual(held, name); });
}

// Bumped whenever the name or comment (the first) or the path (the second)
// of an entry in use changes, so that what is derived from those texts
// across all entries knows when to derive it again.
std::atomic<std::uint64_t> textGenerationCounter{0};
std::atomic<std::uint64_t> pathGenerationCounter{0};
std::atomic<std::uint64_t> categoryGenerationCounter{0};
std::atomic<std::uint64_t> tagsGenerationCounter{0};
// Bumped whenever a field that an entry archives changes, so that a save can
// tell that the entries would archive as they did when it last stored them.
std::atomic<std::uint64_t> storedFieldsGenerationCounter{0};

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The name a file manager shows for an application: the Name of its
// desktop entry, else the file name without ".desktop".
std::string applicationDisplayName(const platform::URL& url) {
    std::ifstream in(url.path());
    std::string line;
    bool inDesktopEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            if (inDesktopEntry) break;
            inDesktopEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inDesktopEntry && line.rfind("Name=", 0) == 0 && line.size() > 5) return line.substr(5);
    }
    std::string name = url.lastPathComponent();
    const std::string suffix = ".desktop";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

// The name of a query item ("input" in "a=1&input=x"), as written.
bool hasInputQueryItem(const platform::URL& url) {
    if (!url.query()) return false;
    const std::string& query = *url.query();
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        const std::string itemName = item.substr(0, item.find('='));
        if (platform::text::lowercased(itemName) == "input") return true;
        start = end + 1;
    }
    return false;
}

const bool codingRegistered = (TableViewItem::registerCoding(), true);

}  // namespace

// --- Initialization ----------------------------------------------------------------

namespace {
// A NaN of a payload of its own stands for "no date": no clock or file time
// gives a NaN, let alone this one.
constexpr std::uint64_t noLastUsedDate = 0x7ff8'6e6f'6e65'0000ULL;
}  // namespace

// The search's flags follow the object's two interface pointers and its
// shared-from-this pointer (32 bytes); std::make_shared puts the object after
// a sixteen-byte count block in a block the allocator aligns to sixteen, so
// they lie on a sixteen-byte boundary without padding every entry to one.
TableViewItem::TableViewItem(Private) : lastUsedDate_(noLastUsedDate) {}

TableViewItem::Extras& TableViewItem::extras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
}

std::optional<platform::Date> TableViewItem::lastUsedDate() const {
    const std::uint64_t bits = lastUsedDate_.load();
    if (bits == noLastUsedDate) return std::nullopt;
    return platform::Date{std::bit_cast<double>(bits)};
}

void TableViewItem::setLastUsedDate(const std::optional<platform::Date>& date) {
    lastUsedDate_.store(date ? std::bit_cast<std::uint64_t>(date->secondsSinceReferenceDate) : noLastUsedDate);
}

std::string TableViewItem::foldedPath(std::string_view path) {
    return platform::text::nfc(platform::text::lowercased(path));
}

// Paths that come from the file system (a file dialog, a drop, the watched
// folders, the settings file) come back in the bytes they were made with, so
// no Unicode form is imposed on them either: one imposed would make two files
// one entry, as ignoring case did.
std::string TableViewItem::pathKey(std::string_view path) {
    return isFileSystemPath(path) ? std::string(path) : foldedPath(path);
}

bool TableViewItem::hasPath(const std::string& path, const std::string& folded) const {
    if (pathLowercased_ != folded) return false;
    return !isFileSystemPath(path) || path_.get() == path;
}

std::uint64_t TableViewItem::searchTextGeneration() { return textGenerationCounter.load(std::memory_order_acquire); }
std::uint64_t TableViewItem::pathGeneration() { return pathGenerationCounter.load(std::memory_order_acquire); }

void TableViewItem::searchTextChanged() const {
    if (initialized_) textGenerationCounter.fetch_add(1, std::memory_order_acq_rel);
}

void TableViewItem::pathTextChanged() const {
    if (initialized_) pathGenerationCounter.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t TableViewItem::tagsGeneration() { return tagsGenerationCounter.load(std::memory_order_acquire); }

std::uint64_t TableViewItem::categoryGeneration() { return categoryGenerationCounter.load(std::memory_order_acquire); }

// Also before the initializer has finished: the look at a decoded entry's
// file may change its kind afterwards. Kind, source, visibility and the
// favourite mark are archived, too.
void TableViewItem::categoryChanged() {
    categoryGenerationCounter.fetch_add(1, std::memory_order_acq_rel);
    storedFieldChanged();
}

std::uint64_t TableViewItem::storedFieldsGeneration() {
    return storedFieldsGenerationCounter.load(std::memory_order_acquire);
}

void TableViewItem::storedFieldChanged() { storedFieldsGenerationCounter.fetch_add(1, std::memory_order_acq_rel); }

void TableViewItem::finishInitialization() {
    if (!name_.empty()) nameLowercased_ = platform::text::lowercased(name_);
    initialized_ = true;
}

TableViewItem::Ptr TableViewItem::initForSpotlightApp(const std::string& path, const std::string& name) {
    auto item = std::make_shared<TableViewItem>(Private{});
    item->name_ = name;
    item->setPath(path);
    item->itemType_ = ListviewItemType::application;
    item->itemSource_ = ListviewItemSource::spotlight;
    item->finishInitialization();
    return item;
}

TableViewItem::Ptr TableViewItem::initForTag(const std::string& tag, const std::string& name) {
    auto item = std::make_shared<TableViewItem>(Private{});
    item->name_ = name;
    item->setPath(tag);
    item->itemType_ = ListviewItemType::tag;
    item->itemSource_ = ListviewItemSource::tags;
    item->finishInitialization();
    return item;
}

TableViewItem::Ptr TableViewItem::initForExternalNonSpotlightObject(const std::string& path) {
    auto item = std::make_shared<TableViewItem>(Private{});
    item->setPath(path);
    item->itemSource_ = ListviewItemSource::other;
    const platform::URL url = platform::URL::fileURL(path);
    const FileObjectStatus status = fileObjectStatus(url);
    item->seedReachability(status.reachable());
    switch (status.kind) {
        case FileObjectKind::application:
            item->itemType_ = ListviewItemType::application;
            item->name_ = applicationDisplayName(url);
            break;
        case FileObjectKind::folder:
            item->itemType_ = ListviewItemType::folder;
            item->name_ = url.lastPathComponent();
            break;
        case FileObjectKind::file:
        case FileObjectKind::other:
            item->itemType_ = ListviewItemType::file;
            item->name_ = url.lastPathComponent();
            break;
        case FileObjectKind::unreachable:
            item->itemType_ = ListviewItemType::unknown;
            item->name_ = url.lastPathComponent();
            break;
    }
    item->finishInitialization();
    return item;
}

TableViewItem::Ptr TableViewItem::initForURL(const std::string& url, const std::string& title,
                                             const std::string& comment) {
    return initLink(url, title, comment, ListviewItemSource::other);
}

TableViewItem::Ptr TableViewItem::initForShortcutsURL(const std::string& url, const std::string& title,
                                                      const std::string& comment) {
    return initLink(url, title, comment, ListviewItemSource::shortcuts);
}

TableViewItem::Ptr TableViewItem::initLink(const std::string& url, const std::string& title,
                                           const std::string& comment, ListviewItemSource source) {
    auto item = std::make_shared<TableViewItem>(Private{});
    item->name_ = title;
    item->setPath(url);
    if (!comment.empty()) item->extras().comment = comment;
    item->itemType_ = ListviewItemType::url;
    item->itemSource_ = source;
    item->finishInitialization();
    return item;
}

// --- Setters -----------------------------------------------------------------------

void TableViewItem::setName(const std::string& name) {
    // The application search sets every found application's name again at
    // each of its updates, nearly always to the one it has: that must not
    // throw away the lists sorted and folded from the names.
    std::string lowercased = platform::text::lowercased(name);
    if (name == name_ && lowercased == nameLowercased_) return;
    const bool renamed = name != name_;
    name_ = name;
    nameLowercased_ = std::move(lowercased);
    searchTextChanged();
    if (renamed) itemChanged(TableViewItemChangeReason::nameChanged);
}

void TableViewItem::setNameLowercased(const std::string& value) {
    if (value == nameLowercased_) return;
    nameLowercased_ = value;
    searchTextChanged();
}

void TableViewItem::setPath(const std::string& path) {
    if (!initialized_) {
        // Still being made: nothing to compare with or to announce.
        path_.set(path);
        pathLowercased_ = foldedPath(path);
        return;
    }
    // One exclusive step on this thread (see setTags).
    std::string old, now;
    path_.modify([&](std::string& value) {
        old = std::exchange(value, path);
        now = value;
    });
    pathLowercased_ = foldedPath(now);
    pathTextChanged();
    if (now != old) itemChanged(TableViewItemChangeReason::pathChanged);
}

void TableViewItem::setPathLowercased(const std::string& value) {
    pathLowercased_ = value;
    pathTextChanged();
}

void TableViewItem::setTags(const std::vector<std::string>& tags) {
    // Moved on after the change: a count that read the tags before it is
    // out of date. An entry still being made is in no count yet.
    struct MoveOn {
        bool counted;
        ~MoveOn() {
            if (counted) tagsGenerationCounter.fetch_add(1, std::memory_order_acq_rel);
        }
    } moveOn{initialized_};
    if (!initialized_) {
        tags_.set(tags);
        return;
    }
    // Read, replaced and compared in one exclusive step on this thread. The
    // entries are decoded on a worker, which owns their fields: a plain set
    // from the main thread was queued for the worker pool, and the read
    // after it waited until a worker had run it. Changing the tags of a
    // hundred thousand selected entries held the window for half a minute.
    std::vector<std::string> old, now;
    tags_.modify([&](std::vector<std::string>& value) {
        old = std::exchange(value, tags);
        now = value;
    });
    if (asSet(old) != asSet(now)) itemChanged(TableViewItemChangeReason::tagChanged);
    // Only reordered: nothing to announce, but the tags archive in their order.
    else if (old != now) storedFieldChanged();
}

void TableViewItem::setComment(const std::string& comment) {
    if (comment == this->comment()) return;
    extras().comment = comment;
    searchTextChanged();
    itemChanged(TableViewItemChangeReason::commentChanged);
}

void TableViewItem::setColor(const std::optional<platform::Color>& color) {
    const platform::Color* current = colorInPlace();
    const bool same = (!current && !color) || (current && color && *current == *color);
    if (color || extras_) extras().color = color ? std::make_shared<const platform::Color>(*color) : nullptr;
    if (!same) itemChanged(TableViewItemChangeReason::colorChanged);
}

void TableViewItem::setHotkey(const KeyCombo::Ptr& hotkey) {
    const auto old = this->hotkey();
    if (hotkey || extras_) extras().hotkey = hotkey;
    if (!sameKeyCombo(old, hotkey)) itemChanged(TableViewItemChangeReason::hotkeyChanged);
}

void TableViewItem::setIsVisible(bool visible) {
    const bool old = isVisible_;
    isVisible_ = visible;
    if (itemSource_ == ListviewItemSource::other) {
        // What the user added is always shown.
        isVisible_ = true;
        if (!old) categoryChanged();
        return;
    }
    if (isVisible_ == old) return;
    categoryChanged();
    itemChanged(TableViewItemChangeReason::visibilityChanged);
    if (!isVisible_ && hotkey()) {
        // A hidden entry keeps no hotkey.
        extras_->hotkey = nullptr;
        itemChanged(TableViewItemChangeReason::hotkeyChanged);
    }
}

void TableViewItem::setIsFavorite(bool favorite) {
    const bool old = isFavorite_;
    isFavorite_ = favorite;
    if (old == isFavorite_) return;
    categoryChanged();
    itemChanged(TableViewItemChangeReason::favoriteChanged);
}

void TableViewItem::setItemType(ListviewItemType type) {
    if (type == itemType_) return;
    itemType_ = type;
    categoryChanged();
}

void TableViewItem::setItemSource(ListviewItemSource source) {
    if (source == itemSource_) return;
    itemSource_ = source;
    categoryChanged();
}

void TableViewItem::setItemTypeRawValue(const std::string& raw) {
    setItemType(listviewItemTypeFromRawValue(raw).value_or(ListviewItemType::unknown));
}

void TableViewItem::setItemSourceRawValue(const std::string& raw) {
    setItemSource(listviewItemSourceFromRawValue(raw).value_or(ListviewItemSource::other));
}

std::optional<bool> TableViewItem::lastReachableCheck() const {
    return ReachabilityWord{reachability_.load(std::memory_order_acquire)}.answer();
}

std::optional<platform::dispatch::TimePoint> TableViewItem::lastReachableCheckDateTime() const {
    return ReachabilityWord{reachability_.load(std::memory_order_acquire)}.testedAt();
}

// --- Change notification -------------------------------------------------------------

void TableViewItem::itemChanged(TableViewItemChangeReason reason) const {
    if (!initialized_) return;
    // Every change announced is of a field the entry archives.
    storedFieldChanged();
    const std::string text = std::string(rawValue(reason)) + " [" + name_ + "]";
    log(LogCategory::tableViewItem, LogLevel::Default, "itemChanged - will post notification: %{public}@", text);
    auto payload = std::make_shared<TableViewItemChangedNotifyObject>(TableViewItemChangedNotifyObject{path_.get(), reason});
    platform::NotificationCenter::defaultCenter().post(Notifications::tableViewItemChanged, std::any(payload));
}

// --- Derived properties ----------------------------------------------------------------

std::optional<platform::Date> TableViewItem::lastModifiedDate() const {
    if (!isPhysicalEntry()) return std::nullopt;
    return fileObjectStatus(platform::URL::fileURL(path_.get())).modificationDate;
}

bool TableViewItem::isPhysicalEntry() const {
    return itemType_ == ListviewItemType::folder || itemType_ == ListviewItemType::file ||
           itemType_ == ListviewItemType::application;
}

bool TableViewItem::acceptsDrop() const {
    switch (itemType_) {
        case ListviewItemType::file:
        case ListviewItemType::application: return isReachable();
        case ListviewItemType::url: return true;
        case ListviewItemType::folder:
        case ListviewItemType::tag:
        case ListviewItemType::unknown: return false;
    }
    return false;
}

bool TableViewItem::shouldSavedToConfig() const {
    if (itemType_ == ListviewItemType::unknown && keepsStoredItemType()) return worthSavingWith(tags_.get());
    if (itemType_ == ListviewItemType::unknown) {
        log(LogCategory::tableViewItem, LogLevel::Error, "UNKOWN ITEMTYPE DETECTED: %{public}@", path_.get());
        return false;
    }
    return worthSavingWith(tags_.get());
}

bool TableViewItem::worthSavingWith(const std::vector<std::string>& tags) const {
    if (itemType_ == ListviewItemType::tag) return false;
    if (itemSource_ == ListviewItemSource::tags) return false;
    if (!tags.empty() || !comment().empty() || colorInPlace() || hotkey() || isFavorite_ || !isVisible_) return true;
    return itemSource_ != ListviewItemSource::spotlight;
}

// --- Reachability ------------------------------------------------------------------------

bool TableViewItem::isReachable() const {
    if (const auto answer = reachabilityWithoutFileTest()) return *answer;
    return fileTestWithCache();
}

std::optional<bool> TableViewItem::reachabilityWithoutFileTest() const {
    if (isFoundBySpotlight_ || isFoundByTags_) return true;
    if (itemType_ == ListviewItemType::url) return true;
    if (itemSource_ == ListviewItemSource::shortcuts) return true;
    if (itemSource_ == ListviewItemSource::tags ||
        (itemSource_ == ListviewItemSource::other && itemType_ == ListviewItemType::tag)) {
        markTagEntryReachable();
        return true;
    }
    return std::nullopt;
}

namespace {
thread_local TableViewItem::AnswersWithoutWaiting* answersWithoutWaiting = nullptr;
}  // namespace

TableViewItem::AnswersWithoutWaiting::AnswersWithoutWaiting()
    : outer_(answersWithoutWaiting), now_(platform::dispatch::clock::now()) {
    answersWithoutWaiting = this;
}

TableViewItem::AnswersWithoutWaiting::~AnswersWithoutWaiting() { answersWithoutWaiting = outer_; }

void TableViewItem::markTagEntryReachable() const {
    // A tag entry's answer is recorded, keeping the time (none before).
    std::uint64_t bits = reachability_.load(std::memory_order_acquire);
    while ((bits & 3u) != 2 && !reachability_.compare_exchange_weak(bits, (bits & ~std::uint64_t{3}) | 2u)) {
    }
}

bool TableViewItem::fileTestWithCache() const {
    if (auto* scope = answersWithoutWaiting) {
        bool stale = false;
        const bool answer = cachedReachability(scope->now_, stale).value_or(false);
        if (stale) scope->stale.push_back(this);
        return answer;
    }
    // The answer is good for five seconds from the test that found it.
    // A look-up does not extend that: an entry looked at every few
    // seconds must still be tested again, or a deleted file stays listed.
    // The monotonic dispatch clock: a change of the wall clock must
    // neither keep a stale answer nor throw a fresh one away.
    const ReachabilityWord cached{reachability_.load(std::memory_order_acquire)};
    if (cached.answer() && cached.freshAt(platform::dispatch::clock::now())) return *cached.answer();
    const bool reachable = frelt::isReachable(platform::URL::fileURL(path_.get()));
    seedReachability(reachable);
    return reachable;
}

std::optional<bool> TableViewItem::cachedReachability(platform::dispatch::TimePoint now, bool& stale) const {
    stale = false;
    if (isFoundBySpotlight_ || isFoundByTags_) return true;
    if (itemType_ == ListviewItemType::url) return true;
    if (itemSource_ == ListviewItemSource::shortcuts) return true;
    if (itemSource_ == ListviewItemSource::tags ||
        (itemSource_ == ListviewItemSource::other && itemType_ == ListviewItemType::tag)) {
        markTagEntryReachable();
        return true;
    }
    std::uint64_t bits = reachability_.load(std::memory_order_acquire);
    if (!ReachabilityWord{bits}.answer()) {
        // Never tested: the caller must not wait for its first test either
        // (its disk may not answer at all). It counts as a look that did not
        // answer in time, and is due for the test, which the caller has
        // taken on the worker pool. A test that came first stays.
        const std::uint64_t unanswered = ReachabilityWord::due(false).bits;
        if (reachability_.compare_exchange_strong(bits, unanswered, std::memory_order_acq_rel)) bits = unanswered;
    }
    const ReachabilityWord cached{bits};
    stale = cached.answer() && !cached.freshAt(now) && !cached.refreshPending();
    return cached.answer();
}

bool TableViewItem::claimReachabilityRefresh(platform::dispatch::TimePoint now) const {
    std::uint64_t bits = reachability_.load(std::memory_order_acquire);
    for (;;) {
        const ReachabilityWord cached{bits};
        if (!cached.answer() || cached.freshAt(now) || cached.refreshPending()) return false;
        // Claimed by this caller, unless a test or another caller came first.
        if (reachability_.compare_exchange_weak(bits, cached.withRefreshPending().bits)) return true;
    }
}

std::optional<bool> TableViewItem::reachabilityWithoutWaiting(platform::dispatch::TimePoint now,
                                                              bool& refresh) const {
    bool stale = false;
    const std::optional<bool> answer = cachedReachability(now, stale);
    refresh = stale && claimReachabilityRefresh(now);
    return answer;
}

void TableViewItem::refreshStale(const std::vector<const TableViewItem*>& stale, platform::dispatch::TimePoint now,
                                 std::function<void()> changed) {
    std::vector<Ptr> claimed;
    for (const TableViewItem* entry : stale)
        if (entry->claimReachabilityRefresh(now))
            claimed.push_back(std::const_pointer_cast<TableViewItem>(entry->shared_from_this()));
    refreshReachability(std::move(claimed), std::move(changed));
}

void TableViewItem::refreshReachability(std::vector<Ptr> entries, std::function<void()> changed) {
    if (entries.empty()) return;
    struct Refresh {
        std::vector<Ptr> entries;
        std::vector<std::uint64_t> answers;
        std::function<void()> changed;
    };
    auto refresh = std::make_shared<Refresh>();
    refresh->answers.resize(entries.size());
    refresh->entries = std::move(entries);
    refresh->changed = std::move(changed);
    // An entry whose disk does not answer holds only itself: the others'
    // answers are stored as they come, and the entries not yet tested are
    // taken over by another worker.
    WorkerLooks::start(
        refresh->entries.size(),
        [refresh](std::size_t i) {
            // Stamped with the time before the look: the answer is at least
            // that fresh.
            const auto at = platform::dispatch::clock::now();
            const bool reachable = frelt::isReachable(platform::URL::fileURL(refresh->entries[i]->path()));
            refresh->answers[i] = ReachabilityWord::make(reachable, at).bits;
        },
        [refresh](const std::vector<std::uint32_t>& answered) {
            bool anyChanged = false;
            // Tens of thousands of entries spread over memory, each changed
            // by an atomic exchange that waits for its read: the reads are
            // asked for well ahead.
            constexpr std::size_t kAhead = 16;
            const std::size_t count = answered.size();
            for (std::size_t k = 0; k < count; ++k) {
                if (k + kAhead < count) __builtin_prefetch(&refresh->entries[answered[k + kAhead]]->reachability_, 1);
                const std::uint32_t i = answered[k];
                if (refresh->entries[i]->takeFoundReachability(refresh->answers[i])) anyChanged = true;
            }
            if (anyChanged && refresh->changed) refresh->changed();
        });
}

bool TableViewItem::takeFoundReachability(std::uint64_t foundBits) const {
    const ReachabilityWord found{foundBits};
    std::uint64_t bits = reachability_.load(std::memory_order_acquire);
    for (;;) {
        const ReachabilityWord cached{bits};
        // A test made meanwhile is newer: it stays (the refresh under way
        // ends all the same).
        const bool newer = cached.testedAt() && *cached.testedAt() > *found.testedAt();
        const std::uint64_t next = newer ? (bits & ~std::uint64_t{4}) : found.bits;
        if (reachability_.compare_exchange_weak(bits, next)) return !newer && cached.answer() != found.answer();
    }
}

bool TableViewItem::takeReachabilityAnswer(bool reachable, platform::dispatch::TimePoint testedAt) const {
    return takeFoundReachability(ReachabilityWord::make(reachable, testedAt).bits);
}

void TableViewItem::reachabilityMayHaveChanged() const {
    std::uint64_t bits = reachability_.load(std::memory_order_acquire);
    for (;;) {
        const ReachabilityWord cached{bits};
        // Never tested (its first look tests it), or a tag entry's answer,
        // which no volume changes.
        if (!cached.testedAt()) return;
        // A refresh under way looked before the change: it no longer
        // stands for the test that is due, so the next caller claims one.
        if (reachability_.compare_exchange_weak(bits, ReachabilityWord::due(*cached.answer()).bits)) return;
    }
}

void TableViewItem::reachabilityUnanswered() const {
    // Not reachable for now: what lies on a disk that does not answer cannot
    // be opened either.
    reachability_.store(ReachabilityWord::due(false).bits, std::memory_order_release);
}

void TableViewItem::seedReachability(bool reachable) const {
    reachability_.store(ReachabilityWord::make(reachable, platform::dispatch::clock::now()).bits,
                        std::memory_order_release);
}

bool TableViewItem::isLaunched() const {
    if (itemType_ != ListviewItemType::application) return false;
    return OpenApplicationsManager::shared()->containsApplication(path_.get());
}

bool TableViewItem::isEqual(const TableViewItem* other) const {
    if (!other) return false;
    if (other == this) return true;
    if (path_.get() != other->path_.get()) return false;
    if (name_ != other->name_) return false;
    if (!sameKeyCombo(hotkey(), other->hotkey())) return false;
    if (comment() != other->comment()) return false;
    const platform::Color* color = colorInPlace();
    const platform::Color* otherColor = other->colorInPlace();
    if (static_cast<bool>(color) != static_cast<bool>(otherColor)) return false;
    if (color && !(*color == *otherColor)) return false;
    if (asSet(tags_.get()) != asSet(other->tags_.get())) return false;
    if (isVisible_ != other->isVisible_) return false;
    if (isFavorite_ != other->isFavorite_) return false;
    return itemSource_ == other->itemSource_;
}

// --- Executing ------------------------------------------------------------------------------

void TableViewItem::executeWithArguments(const Arguments& arguments) {
    const std::string currentPath = path_.get();
    auto self = shared_from_this();
    auto& center = platform::NotificationCenter::defaultCenter();

    // A shortcut: its input comes from the objects handed over, unless the
    // URL already names its input.
    if (itemType_ == ListviewItemType::url && !currentPath.empty() && hasURLScheme(currentPath) &&
        itemSource_ == ListviewItemSource::shortcuts) {
        const auto url = platform::URL::fromString(currentPath);
        if (!url || platform::text::lowercased(url->scheme()) != "shortcuts") return;
        const bool hasInput = hasInputQueryItem(*url);
        log(LogCategory::tableViewItem, LogLevel::Default, "execute Shortcut-URL: %{public}@", currentPath);
        center.post(Notifications::executeTableviewItem);
        platform::dispatch::Queue::main()->async([self, arguments, hasInput] {
            const std::string path = self->path();
            if (hasInput || !arguments || arguments->empty())
                OpenObject::shared()->openURLString(path, arguments);
            else
                OpenObject::shared()->openURLString(path + "&input=%%selectedFileObjects%%", arguments);
        });
        return;
    }

    if (itemType_ == ListviewItemType::tag) {
        const auto window = mainWindowRequests();
        bool launchAll = Configuration::shared()->selectingTagsInMainWindowLaunchAll;
        if (window && window->optionKeyHeld()) launchAll = !launchAll;
        if (launchAll) {
            launchAllEntriesOfTag(currentPath);
            return;
        }
        if (!window || !window->isVisible()) return;
        // Without its sidebar there is nothing to select.
        if (window->selectSidebarTag(currentPath)) window->updateTable();
        return;
    }

    if (itemType_ == ListviewItemType::url && !currentPath.empty() && hasURLScheme(currentPath)) {
        log(LogCategory::tableViewItem, LogLevel::Default, "execute URL: %{public}@", currentPath);
        center.post(Notifications::executeTableviewItem);
        platform::dispatch::Queue::main()->async(
            [self, arguments] { OpenObject::shared()->openURLString(self->path(), arguments); });
        return;
    }

    log(LogCategory::tableViewItem, LogLevel::Default, "execute: %{public}@", currentPath);
    center.post(Notifications::executeTableviewItem);
    platform::dispatch::Queue::main()->async([self, arguments] {
        SandboxFileAccess::shared();
        // The opener wakes the volume and looks at the file on the worker
        // pool: a slow or hung disk does not hold the window.
        OpenObject::shared()->openPath(self->path(), arguments);
    });
}

bool TableViewItem::showInFinder() const {
    if (!isReachable()) return false;
    // The desktop may have no way to show it (no file manager, no
    // application for folders): the person waits for a window, so a failure
    // is said, as one to open a folder is.
    const std::string path = path_.get();
    platform::Workspace::shared()->selectFile(path, "", [path](std::optional<std::string> error) {
        if (error) showAlert("The folder could not be opened", platform::text::onOneLine(path) + ": " + *error);
    });
    return true;
}

// --- Tag edits -------------------------------------------------------------------------------

void TableViewItem::renameTag(const std::string& oldName, const std::string& newName) {
    using platform::text::canonicallyEqual;
    // Names are compared as the registry compares them: canonically
    // equivalent texts are one name, whichever form the entry stored.
    if (oldName.empty() || newName.empty() || canonicallyEqual(oldName, newName)) return;
    const auto current = tags_.get();
    if (current.empty()) return;
    if (!holdsTag(current, oldName)) return;
    // An entry that already holds the new name simply loses the old one: a
    // tag merged into another must not come back through the entries that
    // carried both.

    const std::size_t count = current.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto list = tags_.get();
        // Never past the end, even if the list shrank meanwhile.
        if (i >= list.size()) break;
        if (!canonicallyEqual(list[i], oldName)) continue;
        list[i] = newName;
        setTags(list);
    }
    setTags(removingDuplicates(tags_.get()));
    log(LogCategory::tableViewItem, LogLevel::Default, "Modify Tags for entry: %{public}@", name_);
    log(LogCategory::tableViewItem, LogLevel::Default, "-> Tag %{public}@ found and renamed", oldName);
}

void TableViewItem::deleteTag(const std::string& name) {
    if (name.empty()) return;
    const auto copy = tags_.get();
    if (copy.empty() || !holdsTag(copy, name)) return;
    setTags({});
    for (const auto& tag : copy) {
        if (platform::text::canonicallyEqual(tag, name)) continue;
        auto list = tags_.get();
        list.push_back(tag);
        setTags(list);
    }
    log(LogCategory::tableViewItem, LogLevel::Default, "Modify Tags for entry: %{public}@", name_);
    log(LogCategory::tableViewItem, LogLevel::Default, "-> Tag %{public}@ found and removed", name);
}

// --- Archiving ---------------------------------------------------------------------------------

namespace {

void encodeEntry(platform::KeyedArchiver& coder, const std::string& name, const std::string& path,
                 const std::vector<std::string>& tags, const std::string& comment, ListviewItemType itemType,
                 ListviewItemSource itemSource, const TableViewItem::StoredKinds* stored, const platform::Color* color,
                 const KeyCombo::Ptr& hotkey, bool isVisible, bool isFavorite) {
    using platform::ArchiveObject;
    // The texts go in as they lie: a save of many entries makes no string
    // or array objects for them.
    coder.encodeString(name, TableViewItem::keyNameName);
    coder.encodeString(path, TableViewItem::keyNamePath);
    coder.encodeStringArray(tags, TableViewItem::keyNameTags);
    coder.encodeString(comment, TableViewItem::keyNameComment);
    if (itemType == ListviewItemType::unknown && stored && !stored->itemType.empty())
        coder.encodeString(stored->itemType, TableViewItem::keyNameItemType);
    else
        coder.encodeString(rawValue(itemType), TableViewItem::keyNameItemType);
    if (itemSource == ListviewItemSource::other && stored && !stored->itemSource.empty())
        coder.encodeString(stored->itemSource, TableViewItem::keyNameItemSource);
    else
        coder.encodeString(rawValue(itemSource), TableViewItem::keyNameItemSource);
    coder.encodeObject(color ? ArchiveObject(std::make_shared<platform::Color>(*color)) : ArchiveObject(nullptr),
                       TableViewItem::keyNameColor);
    coder.encodeObject(hotkey ? ArchiveObject(hotkey) : ArchiveObject(nullptr), TableViewItem::keyNameHotkey);
    coder.encodeObject(ArchiveObject::number(isVisible), TableViewItem::keyNameVisible);
    coder.encodeObject(ArchiveObject::number(isFavorite), TableViewItem::keyNameFavorite);
}

}  // namespace

void TableViewItem::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeEntry(coder, name_, path_.get(), tags_.get(), comment(), itemType_, itemSource_,
                extras_ ? extras_->storedKinds.get() : nullptr, colorInPlace(), hotkey(), isVisible_, isFavorite_);
}

void TableViewItem::StoredFields::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeEntry(coder, name, path, tags, comment, itemType, itemSource, storedKinds.get(), color.get(), hotkey,
                isVisible, isFavorite);
}

std::shared_ptr<const TableViewItem::StoredFields> TableViewItem::storedFields() const {
    auto fields = std::make_shared<StoredFields>();
    copyStoredFields(*fields, path_.get(), tags_.get());
    return fields;
}

platform::ArchiveArray TableViewItem::storedFieldsWorthSaving(const std::vector<Ptr>& entries) {
    // The copies lie in one block that each of them shares: a block of its
    // own for each of a hundred thousand entries was most of the time a
    // save held the window, the heap searched for every one. A large block
    // lies on huge pages: fresh pages one by one cost nearly as much.
    auto block = std::make_shared<std::vector<StoredFields, platform::ScratchAllocator<StoredFields>>>();
    block->reserve(entries.size());
    std::vector<std::string> unknown;  // logged after the turn: the log is no read of the queue
    readThreadSafeValues([&] {
        for (const Ptr& entry : entries) {
            if (!entry) continue;
            if (entry->itemType_ == ListviewItemType::unknown && !entry->keepsStoredItemType()) {
                unknown.push_back(entry->path_.valueInRead());
                continue;
            }
            const std::vector<std::string>& tags = entry->tags_.valueInRead();
            if (entry->worthSavingWith(tags))
                entry->copyStoredFields(block->emplace_back(), entry->path_.valueInRead(), tags);
        }
    });
    for (const std::string& path : unknown)
        log(LogCategory::tableViewItem, LogLevel::Error, "UNKOWN ITEMTYPE DETECTED: %{public}@", path);
    platform::ArchiveArray kept;
    kept.reserve(block->size());
    for (const StoredFields& fields : *block) kept.emplace_back(std::shared_ptr<const StoredFields>(block, &fields));
    return kept;
}

void TableViewItem::copyStoredFields(StoredFields& fields, const std::string& path,
                                     const std::vector<std::string>& tags) const {
    fields.name = name_;
    fields.path = path;
    fields.tags = tags;
    if (extras_) {
        fields.comment = extras_->comment;
        fields.color = extras_->color;
        fields.hotkey = extras_->hotkey;
        fields.storedKinds = extras_->storedKinds;
    }
    fields.itemType = itemType_;
    fields.itemSource = itemSource_;
    fields.isVisible = isVisible_;
    fields.isFavorite = isFavorite_;
}

namespace {

// A stored name the normaliser may change: blanks at an end or round a
// level, or an empty level. Most names, nested ones too, begin and end with
// a visible ASCII character, as do their levels; only the rest are looked
// at closely, so a load of many entries costs no more than it did.
bool mayNeedNormalising(const std::string& tag) {
    const auto plain = [](unsigned char c) { return c > 0x20 && c < 0x7f && c != tagLevelSeparator; };
    if (tag.empty() || !plain(tag.front()) || !plain(tag.back())) return true;
    for (auto at = tag.find(tagLevelSeparator); at != std::string::npos; at = tag.find(tagLevelSeparator, at + 1))
        if (!plain(tag[at - 1]) || !plain(tag[at + 1])) return true;
    return false;
}

}  // namespace

// Tag names as the registry holds them. A list written elsewhere (by hand, by
// another program) may hold " Work " or "a | b": the registry knows the tag
// only as "Work", so no sidebar row, filter or rename reached the entry's,
// and the Tags dialog showed a tag the entry did not seem to carry. A blank
// name goes; one that trims to a name already held is kept once.
std::vector<std::string> TableViewItem::normalizedTags(std::vector<std::string> tags) {
    if (std::none_of(tags.begin(), tags.end(), mayNeedNormalising)) return tags;
    std::vector<std::string> out;
    out.reserve(tags.size());
    for (const std::string& tag : tags) {
        std::string name = normalizedTagString(tag);
        if (name.empty() || std::find(out.begin(), out.end(), name) != out.end()) continue;
        out.push_back(std::move(name));
    }
    return out;
}

TableViewItem::Ptr TableViewItem::initWithCoder(platform::KeyedUnarchiver& coder) {
    auto name = coder.decodeString(keyNameName);
    const auto path = coder.decodeString(keyNamePath);
    if (!name || !path) {
        log(LogCategory::tableViewItem, LogLevel::Error, "Init of Entry failed!");
        return nullptr;
    }
    if (name->empty() || path->empty()) return nullptr;

    auto item = std::make_shared<TableViewItem>(Private{});
    item->name_ = std::move(*name);
    item->setPath(*path);
    item->setTags(normalizedTags(coder.decodeStringArray(keyNameTags).value_or(std::vector<std::string>{})));

    auto comment = coder.decodeString(keyNameComment).value_or(std::string());
    item->isVisible_ = coder.decodeObject(keyNameVisible).asBool().value_or(true);
    auto color = sharedDecodedColor(coder.decodeObject(keyNameColor).as<platform::Color>());
    auto hotkey = coder.decodeObject(keyNameHotkey).as<KeyCombo>();
    if (!comment.empty() || color || hotkey)
        item->extras_ = std::make_unique<Extras>(Extras{std::move(comment), std::move(color), std::move(hotkey)});
    item->isFavorite_ = coder.decodeObject(keyNameFavorite).asBool().value_or(false);
    const auto type = coder.decodeString(keyNameItemType);
    item->itemType_ = type ? listviewItemTypeFromRawValue(*type).value_or(ListviewItemType::unknown)
                           : ListviewItemType::unknown;
    const auto source = coder.decodeString(keyNameItemSource);
    item->itemSource_ = source ? listviewItemSourceFromRawValue(*source).value_or(ListviewItemSource::other)
                               : ListviewItemSource::other;
    item->isFoundBySpotlight_ = false;
    item->isFoundByShortcutImport_ = false;

    FRELT_LOG(tableViewItem, Default, "Decode and init TableViewItem for: %{public}@",
              "Name: " + item->name_ + ", Path: " + item->path() + ", Tags: [" + joined(item->tags(), ", ") +
                  "], Comment: " + item->comment() + ", itemType: " + rawValue(item->itemType_) +
                  ", itemSource: " + rawValue(item->itemSource_));

    // What was a folder or a file may be something else by now. The one
    // look at the file also answers the first reachability test, which the
    // rebuild after loading then finds in the cache.
    const std::string currentPath = item->path();
    switch (item->itemType_) {
        case ListviewItemType::folder:
        case ListviewItemType::file:
            if (auto* checks = EntryFileChecks::current()) checks->add(item, currentPath);
            else item->applyFileStatus(fileObjectStatus(platform::URL::fileURL(currentPath)));
            break;
        case ListviewItemType::application:
            // Only whether it is there: the first rebuild asks that of every
            // application the search has not found yet, on the main thread
            // if no answer is at hand.
            if (auto* checks = EntryFileChecks::current()) checks->add(item, currentPath, EntryFileChecks::Look::reachability);
            break;
        case ListviewItemType::url:
            if (currentPath.empty() || !hasURLScheme(currentPath)) item->itemType_ = ListviewItemType::unknown;
            break;
        default: break;
    }
    // A type this program cannot use is no reason to lose the entry: it is
    // kept with the type its record named, and written back so.
    const bool typeUnknown = item->itemType_ == ListviewItemType::unknown && type && !type->empty();
    const bool sourceUnknown = source && !source->empty() && !listviewItemSourceFromRawValue(*source);
    if (typeUnknown || sourceUnknown)
        item->extras().storedKinds = std::make_shared<const StoredKinds>(
            StoredKinds{typeUnknown ? *type : std::string(), sourceUnknown ? *source : std::string()});
    if (item->itemSource_ == ListviewItemSource::other) item->isVisible_ = true;
    item->finishInitialization();
    return item;
}

void TableViewItem::applyFileStatus(const FileObjectStatus& status) {
    seedReachability(status.reachable());
    switch (status.kind) {
        case FileObjectKind::application: setItemType(ListviewItemType::application); break;
        case FileObjectKind::folder: setItemType(ListviewItemType::folder); break;
        case FileObjectKind::file: setItemType(ListviewItemType::file); break;
        default: break;
    }
}

// --- Looks at the files of decoded entries --------------------------------------------------

namespace {
thread_local EntryFileChecks* currentEntryFileChecks = nullptr;
}  // namespace

// Only the paths travel to the workers, and only the statuses come back: the
// entries themselves are touched by the thread that decoded them. A look
// that a worker has not finished when finish() gives up is left to it; its
// answer is not taken.
struct EntryFileChecks::Looks {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    // Told when a look ends.
    std::condition_variable answered;
    // When a look of these last ended (or finish() began waiting).
    Clock::time_point lastProgress = Clock::now();
    // Set when finish() has gone on without the looks still under way:
    // the looks not begun by then are not taken.
    bool givenUp = false;
};

struct EntryFileChecks::Batch {
    std::vector<std::string> paths;
    std::vector<Look> looks;                 // one for each path
    std::vector<FileObjectStatus> statuses;  // of the first `done` paths
    std::size_t done = 0;                    // guarded by the looks' mutex

    void run(Looks& shared) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            {
                std::lock_guard lock(shared.mutex);
                if (shared.givenUp) return;
            }
            const platform::URL url = platform::URL::fileURL(paths[i]);
            FileObjectStatus status;
            if (looks[i] == Look::kind) status = fileObjectStatus(url);
            else if (frelt::isReachable(url)) status.kind = FileObjectKind::other;  // there; its kind stays

            {
                std::lock_guard lock(shared.mutex);
                statuses.push_back(std::move(status));
                done = i + 1;
                shared.lastProgress = Looks::Clock::now();
            }
            shared.answered.notify_all();
        }
    }
};

EntryFileChecks::EntryFileChecks() : previous_(currentEntryFileChecks), looks_(std::make_shared<Looks>()) {
    currentEntryFileChecks = this;
}

EntryFileChecks::~EntryFileChecks() { finish(); }

EntryFileChecks* EntryFileChecks::current() { return currentEntryFileChecks; }

void EntryFileChecks::add(TableViewItem::Ptr entry, std::string path, Look look) {
    if (!filling_) {
        filling_ = std::make_shared<Batch>();
        filling_->paths.reserve(batchSize);
        filling_->looks.reserve(batchSize);
        filling_->statuses.reserve(batchSize);
    }
    filling_->paths.push_back(std::move(path));
    filling_->looks.push_back(look);
    entries_.push_back(std::move(entry));
    if (filling_->paths.size() == batchSize) submit();
}

void EntryFileChecks::submit() {
    batches_.push_back(filling_);
    platform::dispatch::Queue::global()->async(
        [batch = std::move(filling_), looks = looks_] { batch->run(*looks); });
    filling_.reset();
}

void EntryFileChecks::finish() {
    if (finished_) return;
    finished_ = true;
    if (currentEntryFileChecks == this) currentEntryFileChecks = previous_;
    // The last, partial batch goes to a worker too: the thread that decoded
    // may be the main thread, which never waits for a disk.
    if (filling_) submit();
    if (batches_.empty()) return;
    Looks& looks = *looks_;
    std::unique_lock lock(looks.mutex);
    const auto allDone = [&] {
        return std::all_of(batches_.begin(), batches_.end(),
                           [](const auto& batch) { return batch->done == batch->paths.size(); });
    };
    // Waited for while they answer, however many there are; a disk that
    // has not answered for a while does not hold the start.
    looks.lastProgress = std::max(looks.lastProgress, Looks::Clock::now());
    while (!allDone()) {
        const auto deadline = looks.lastProgress + platform::folderAnswerTime;
        if (Looks::Clock::now() >= deadline) break;
        looks.answered.wait_until(lock, deadline);
    }
    looks.givenUp = true;
    std::size_t next = 0;
    for (const auto& batch : batches_) {
        for (std::size_t i = 0; i < batch->paths.size(); ++i) {
            TableViewItem& entry = *entries_[next++];
            if (i < batch->done) {
                entry.applyFileStatus(batch->statuses[i]);
            } else {
                // Kept as stored, and due for a test: the rebuild has it
                // tested again on the worker pool and follows the answer.
                entry.reachabilityUnanswered();
            }
        }
    }
    lock.unlock();
    entries_.clear();
    batches_.clear();
}

void TableViewItem::registerCoding() {
    platform::CodingRegistry::registerClass(archiveClassName, &TableViewItem::initWithCoder);
}

// --- Key-value access ------------------------------------------------------------------------

std::optional<platform::Value> TableViewItem::valueForKey(const std::string& key) const {
    using platform::Value;
    if (key == "name") return Value(name_);
    if (key == "nameLowercased") return Value(nameLowercased_);
    if (key == "path") return Value(path_.get());
    if (key == "pathLowercased") return Value(pathLowercased_);
    if (key == "tags") return Value(tags_.get());
    if (key == "comment") return Value(comment());
    if (key == "itemTypeRawValue") return Value(rawValue(itemType_));
    if (key == "itemSourceRawValue") return Value(rawValue(itemSource_));
    if (key == "color") {
        const platform::Color* color = colorInPlace();
        if (!color) return Value();
        platform::ValueArray components;
        for (double c : color->components()) components.emplace_back(c);
        return Value(std::move(components));
    }
    if (key == "hotkey") return hotkey() ? hotkey()->encode() : Value();
    if (key == "hotkeyKeyEquivalent") return Value(hotkey() ? hotkey()->keyEquivalent() : std::string());
    if (key == "isVisible") return Value(isVisible_);
    if (key == "isFavorite") return Value(isFavorite_);
    if (key == "lastUsedDate") {
        const auto date = lastUsedDate();
        return date ? Value(*date) : Value();
    }
    if (key == "lastModifiedDate") {
        const auto date = lastModifiedDate();
        return date ? Value(*date) : Value();
    }
    if (key == "isManuallyCreated") return Value(isManuallyCreated());
    if (key == "isPhysicalEntry") return Value(isPhysicalEntry());
    if (key == "couldBeHidden") return Value(couldBeHidden());
    if (key == "acceptsDrop") return Value(acceptsDrop());
    if (key == "shouldSavedToConfig") return Value(shouldSavedToConfig());
    if (key == "isFoundBySpotlight") return Value(isFoundBySpotlight_);
    if (key == "isFoundByShortcutImport") return Value(isFoundByShortcutImport_);
    if (key == "isFoundByTags") return Value(isFoundByTags_);
    if (key == "isReachable") return Value(isReachable());
    if (key == "isLaunched") return Value(isLaunched());
    return std::nullopt;
}

}  // namespace frelt
