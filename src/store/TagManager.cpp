#include "store/TagManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"
#include "store/TableViewItem.h"
#include "store/ThreadSafe.h"

namespace frelt {
namespace {

constexpr const char* iconNameList[] = {
    "icon_tags",
    "icon_container",
    "icon_folder_bookmark",
    "icon_folder_home",
    "icon_folder_image",
    "icon_folder_heart",
    "icon_folder_edit",
    "icon_folder_exchange",
    "icon_folder_sync",
    "icon_folder_warning",
    "icon_folder_cash",
    "icon_folder_code",
    "icon_folder_lock",
    "icon_folder_archive",
    "icon_folder_share",
    "icon_folder_network",
    "icon_folder_media",
    "icon_folder_music",
    "icon_folder_download",
    "icon_folder_text",
    "icon_usb",
    "icon_code",
    "icon_zsh",
    "icon_code_1",
    "icon_code_2",
    "icon_code_3",
    "icon_code_4",
    "icon_code_5",
    "icon_code_6",
    "icon_code_7",
    "icon_code_8",
    "icon_code_9",
    "icon_code_10",
    "icon_code_11",
    "icon_code_12",
    "icon_code_13",
    "icon_code_14",
    "icon_code_15",
    "icon_window_network",
    "icon_window_cloud",
    "icon_window_mail",
    "icon_window_music",
    "icon_window_search",
    "icon_window_skull",
    "icon_window_sync",
    "icon_window_type",
    "icon_window_rss",
    "icon_window_edit",
    "icon_window_chart",
    "icon_app-window-download",
    "icon_app-window-heart",
    "icon_app-window-lock",
    "icon_app-window-search",
    "icon_app-window-settings",
    "icon_app-window-share",
    "icon_cloud",
    "icon_document",
    "icon_documents1",
    "icon_documents2",
    "icon_common-file-settings-1",
    "icon_common-file-text-check",
    "icon_common-file-text-edit",
    "icon_common-file-text-lock",
    "icon_common-file-text-search",
    "icon_common-file-text-warning",
    "icon_common-file-text",
    "icon_data-file-bars",
    "icon_data-file-graph",
    "icon_data-file-lock",
    "icon_data-file-star",
    "icon_file-zip-1",
    "icon_list-edit",
    "icon_list-to-do",
    "icon_office-file-doc",
    "icon_office-file-graph-alternate",
    "icon_office-file-hierarchy-alternate",
    "icon_office-file-pdf",
    "icon_office-file-sheet",
    "icon_office-file-text",
    "icon_office-file-txt",
    "icon_money_dollar",
    "icon_money_euro",
    "icon_money_bitcoin",
    "icon_money_bitcoin_chip",
    "icon_money_yen",
    "icon_edit",
    "icon_favs",
    "icon_game",
    "icon_video_game_control",
    "icon_paint",
    "icon_prefs1",
    "icon_prefs2",
    "icon_people",
    "icon_audio",
    "icon_video",
    "icon_url",
    "icon_social",
    "icon_movie",
    "icon_list",
    "icon_archive",
    "icon_documents3",
    "icon_meeting_1",
    "icon_meeting_2",
    "icon_office",
    "icon_todo",
    "icon_3D",
    "icon_smart_house",
    "icon_drive_2",
    "icon_performance",
    "icon_gauge_dashboard",
    "icon_browser_gauge",
    "icon_chart",
    "icon_presentations",
    "icon_storage",
    "icon_drive",
    "icon_backup",
    "icon_config",
    "icon_database",
    "icon_download",
    "icon_photo",
    "icon_chat",
    "icon_computer",
    "icon_image",
    "icon_image_2",
    "icon_apple",
    "icon_microsoft",
    "icon_accounting-calculator",
    "icon_accounting-invoice",
    "icon_browser-idea",
    "icon_bulb-1",
    "icon_monitor-programming-book",
    "icon_optimization-clock",
    "icon_programming-book",
    "icon_task-list-check-2",
    "icon_task-list-plain-1",
    "icon_task-list-text",
    "icon_team-share-idea",
    "icon_computer_ram",
    "icon_computer_chip",
    "icon_envelope",
    "icon_voice_id",
    "icon_login_keys",
    "icon_ai_brain",
};
static_assert(std::size(iconNameList) == TagManager::iconNameCount);

void addOnce(std::vector<TagManager::TagCompareResults>& results, TagManager::TagCompareResults value) {
    if (std::find(results.begin(), results.end(), value) == results.end()) results.push_back(value);
}

bool contains(const std::vector<TagManager::TagCompareResults>& results, TagManager::TagCompareResults value) {
    return std::find(results.begin(), results.end(), value) != results.end();
}

bool sameColor(const std::optional<platform::Color>& a, const std::optional<platform::Color>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}

void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

}  // namespace

std::shared_ptr<TagManager> TagManager::shared() {
    return platform::singleInstance<TagManager>([] {
        auto made = std::make_shared<TagManager>(Private{});
        made->setUp();
        return made;
    });
}

TagManager::TagManager(Private) : allAvailableTags_(TagArray::create()), allVisibleTags_(TagArray::create()) {}

TagManager::~TagManager() = default;

void TagManager::setUp() {
    // The observation ends with the registry; a notification racing with the
    // registry's end finds it gone and does nothing.
    rebuildFinishedObservation_ = platform::NotificationCenter::defaultCenter().observe(
        Notifications::dataStorageRebuildIsFinished, nullptr,
        [weak = weak_from_this()](const platform::Notification& notification) {
            if (const auto self = weak.lock()) self->dataStorageRebuildIsFinishedWith(notification);
        });
    fillIconNames();
}

void TagManager::fillIconNames() {
    iconNames_.insert(iconNames_.end(), std::begin(iconNameList), std::end(iconNameList));
}

void TagManager::dataStorageRebuildIsFinishedWith(const platform::Notification&) { rebuildVisibleTags(); }

std::shared_ptr<TagManager::TagArray> TagManager::allVisibleTags() const {
    std::lock_guard lock(visibleTagsMutex_);
    return allVisibleTags_;
}

// ---- Lookups --------------------------------------------------------------------------

iconTag::Ptr TagManager::tagWithName(std::string_view name) const {
    return allAvailableTags_->firstWhere(hasTagName(std::string(name))).value_or(nullptr);
}

iconTag::Ptr TagManager::visibleTagWithName(std::string_view name) const {
    return allVisibleTags()->firstWhere(hasTagName(std::string(name))).value_or(nullptr);
}

iconTag::Ptr TagManager::firstVisibleTagWithHotkey() const {
    return allVisibleTags()->firstWhere([](const iconTag::Ptr& t) { return t && t->hotkey(); }).value_or(nullptr);
}

iconTag::Ptr TagManager::firstVisibleTagWithHotkeyLaunchAll() const {
    return allVisibleTags()
        ->firstWhere([](const iconTag::Ptr& t) { return t && t->hotkeyLaunchAll(); })
        .value_or(nullptr);
}

bool TagManager::allTagsUsed() const {
    return allAvailableTags_->allSatisfy([](const iconTag::Ptr& t) { return t && t->tagUsed(); });
}

void TagManager::removeUnusedTags() {
    if (storedEntriesUnreadable_) {
        log(LogCategory::tagManager, LogLevel::Error, "!! unused tags kept: the stored entries could not be read");
        return;
    }
    if (!tagUsageCounted_) {
        log(LogCategory::tagManager, LogLevel::Error, "!! unused tags kept: their use has not been counted yet");
        return;
    }
    if (allTagsUsed()) return;
    allAvailableTags_->removeAllWhere([](const iconTag::Ptr& t) { return !t || !t->tagUsed(); });
}

// ---- Recounting (the data store's validation) -----------------------------------------------

void TagManager::resetTagUsage() { beginTagCount(true); }

void TagManager::beginTagCount(bool afresh) {
    tagUsageCounted_ = false;
    // A count begun again before it finished keeps what the tags were
    // before the first: its reset already hid them without telling.
    const bool unfinished = countIndex_.has_value();
    countIndex_.emplace();
    usedByHeldName_.clear();
    visibleByHeldName_.clear();
    if (!unfinished) {
        madeByCount_.clear();
        visibilityBeforeCount_.clear();
    }
    const auto tags = allAvailableTags_->snapshot();
    countIndex_->reserve(tags->size());
    if (!unfinished) visibilityBeforeCount_.reserve(tags->size());
    for (const iconTag::Ptr& tag : *tags) {
        if (!tag) continue;
        if (!unfinished) visibilityBeforeCount_.emplace_back(tag, tag->tagVisible());
        if (afresh) {
            tag->setTagUsed(false);
            tag->setTagVisibleUnposted(false);
            tag->setTagUseCounter(0);
        }
        countIndex_->try_emplace(platform::text::nfc(tag->tagName()), tag);
    }
}

void TagManager::finishTagCount() {
    countIndex_.reset();
    usedByHeldName_.clear();
    visibleByHeldName_.clear();
    tagUsageCounted_ = true;
    // Taken out first: an observer may start another count.
    const auto before = std::move(visibilityBeforeCount_);
    const auto made = std::move(madeByCount_);
    visibilityBeforeCount_.clear();
    madeByCount_.clear();
    for (const auto& [tag, wasVisible] : before)
        if (tag->tagVisible() != wasVisible) tag->postTagChanged(IconTagChangeReason::visibilityChanged);
    for (const iconTag::Ptr& tag : made)
        if (tag->tagVisible()) tag->postTagChanged(IconTagChangeReason::visibilityChanged);
}

iconTag::Ptr TagManager::countedTagWithName(std::string_view name) const {
    if (!countIndex_) return tagWithName(name);
    const auto found = countIndex_->find(platform::text::nfc(name));
    return found == countIndex_->end() ? nullptr : found->second;
}

iconTag::Ptr TagManager::usedTagFor(std::string_view name, std::vector<iconTag::Ptr>* unappended) {
    const std::string normalized = normalizedTagString(name);
    if (iconTag::Ptr tag = countedTagWithName(normalized)) return tag;
    auto tag = iconTag::initWithNewName(normalized, defaultTag);
    tag->setTagUsed(true);
    // A later lookup reads after this write and so finds the new tag; one
    // left to the caller is found in the count's index.
    if (unappended && countIndex_) unappended->push_back(tag);
    else allAvailableTags_->append(tag);
    if (countIndex_) {
        countIndex_->try_emplace(platform::text::nfc(tag->tagName()), tag);
        madeByCount_.push_back(tag);
    }
    return tag;
}

void TagManager::markTagsUsed(const std::vector<std::string>& tagNames) {
    for (const std::string& name : tagNames) {
        if (countIndex_) {
            if (const auto known = usedByHeldName_.find(name); known != usedByHeldName_.end()) {
                known->second->setTagUsed(true);
                continue;
            }
        }
        iconTag::Ptr tag = usedTagFor(name);
        tag->setTagUsed(true);
        if (countIndex_) usedByHeldName_.emplace(name, std::move(tag));
    }
}

void TagManager::markTagsVisible(const std::vector<std::string>& tagNames) {
    // Looked up as the entry holds them: a name with blanks around a level
    // reaches no tag here, although markTagsUsed found its normalised form.
    for (const std::string& name : tagNames) {
        iconTag::Ptr tag;
        if (countIndex_) {
            if (const auto known = visibleByHeldName_.find(name); known != visibleByHeldName_.end()) tag = known->second;
        }
        if (!tag) {
            tag = countedTagWithName(name);
            if (!tag) continue;
            if (countIndex_) visibleByHeldName_.emplace(name, tag);
        }
        if (countIndex_) tag->setTagVisibleUnposted(true);
        else tag->setTagVisible(true);
        tag->setTagUsed(true);
        tag->setTagUseCounter(tag->tagUseCounter() + 1);
    }
}

namespace {

// The distinct names of a count, each numbered in the order first met. The
// entries hold a few hundred names tens of thousands of times, mostly short:
// a hash taken eight bytes at a time and an open table of numbers find them
// at a fraction of the cost of a map of strings.
class HeldNames {
public:
    HeldNames() : cells_(1024) {}

    std::uint32_t numberOf(std::string_view name) {
        const std::uint64_t hash = hashOf(name);
        for (std::size_t i = hash & (cells_.size() - 1);; i = (i + 1) & (cells_.size() - 1)) {
            Cell& cell = cells_[i];
            if (cell.number == kEmpty) {
                const auto number = static_cast<std::uint32_t>(names_.size());
                names_.emplace_back(name);
                cell = {number, hash};
                if (names_.size() * 2 > cells_.size()) grow();
                return number;
            }
            if (cell.hash == hash && names_[cell.number] == name) return cell.number;
        }
    }
    const std::string& name(std::uint32_t number) const { return names_[number]; }
    std::size_t size() const { return names_.size(); }

private:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    struct Cell {
        std::uint32_t number = kEmpty;
        std::uint64_t hash = 0;
    };

    static std::uint64_t load(const char* p, std::size_t bytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, bytes);
        return word;
    }

    static std::uint64_t hashOf(std::string_view text) {
        const char* p = text.data();
        const std::size_t size = text.size();
        std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
        // Whole words, the last one overlapping the one before when the
        // size is no multiple of eight; shorter texts as two overlapping halves.
        std::uint64_t last;
        if (size >= 8) {
            for (std::size_t at = 0; at + 8 < size; at += 8) {
                hash = (hash ^ load(p + at, 8)) * 0xBF58476D1CE4E5B9ull;
                hash ^= hash >> 31;
            }
            last = load(p + size - 8, 8);
        } else if (size >= 4) {
            last = load(p, 4) | (load(p + size - 4, 4) << 32);
        } else {
            last = 0;
            for (std::size_t k = 0; k < size; ++k) last |= std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
        }
        // The last steps spread every byte over the low bits, which pick the cell.
        hash = (hash ^ last) * 0x94D049BB133111EBull;
        hash ^= hash >> 32;
        hash *= 0xBF58476D1CE4E5B9ull;
        return hash ^ (hash >> 29);
    }

    void grow() {
        std::vector<Cell> old(cells_.size() * 2);
        old.swap(cells_);
        for (const Cell& cell : old) {
            if (cell.number == kEmpty) continue;
            std::size_t i = cell.hash & (cells_.size() - 1);
            while (cells_[i].number != kEmpty) i = (i + 1) & (cells_.size() - 1);
            cells_[i] = cell;
        }
    }

    std::vector<Cell> cells_;
    std::vector<std::string> names_;
};

}  // namespace

void TagManager::markTagsOf(const std::vector<CountedEntry>& entries) {
    // First every entry's names as numbers, read under one turn on the
    // queue that guards them; nothing there but the numbering, which reads
    // no other guarded value and posts nothing.
    HeldNames held;
    std::vector<std::uint32_t> numbers;
    std::vector<std::size_t> ends(entries.size());
    numbers.reserve(entries.size() * 2);
    readThreadSafeValues([&] {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            for (const std::string& name : entries[i].entry->tagsInRead()) numbers.push_back(held.numberOf(name));
            ends[i] = numbers.size();
        }
    });

    // Then the marking, entry by entry as markTagsUsed and markTagsVisible
    // would: a name finds the same tag every time within a count (a count
    // adds tags but never removes one), except that a name which found no
    // visible tag looks again next time.
    struct Found {
        iconTag::Ptr used;
        iconTag::Ptr visible;
    };
    std::vector<Found> found(held.size());
    // Tags made for names no tag had go into the registry together: one
    // change of the list instead of a turn on its queue for each.
    std::vector<iconTag::Ptr> made;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t end = ends[i];
        for (std::size_t k = begin; k < end; ++k) {
            iconTag::Ptr& tag = found[numbers[k]].used;
            if (!tag) tag = usedTagFor(held.name(numbers[k]), &made);
            tag->setTagUsed(true);
        }
        if (entries[i].visible) {
            for (std::size_t k = begin; k < end; ++k) {
                iconTag::Ptr& tag = found[numbers[k]].visible;
                if (!tag) tag = countedTagWithName(held.name(numbers[k]));
                if (!tag) continue;
                if (countIndex_) tag->setTagVisibleUnposted(true);
                else tag->setTagVisible(true);
                tag->setTagUsed(true);
                tag->setTagUseCounter(tag->tagUseCounter() + 1);
            }
        }
        begin = end;
    }
    if (!made.empty()) allAvailableTags_->appendContentsOf(std::move(made));
}

void TagManager::countTagsOf(const std::vector<CountedEntry>& entries, std::shared_ptr<const void> owner) {
    // Read before the tags are: a change made meanwhile moves it past what
    // the next count compares with.
    const std::uint64_t generation = TableViewItem::tagsGeneration();
    const std::optional<std::size_t> counted = countedBefore(entries, generation);
    if (counted == entries.size()) return;
    LastCount last;
    last.owner = std::move(owner);
    last.entries = entries;
    last.tagsGeneration = generation;
    // The one held before is let go first: a count begun again from an
    // observer of this one must not compare with it.
    auto previous = std::exchange(lastCount_, std::nullopt);
    // Entries added after those the last count counted (applications
    // installed meanwhile) are counted on top of what it left: each entry
    // adds to its tags' use, visibility and count whatever comes before it,
    // and the names the others hold have their tags already.
    beginTagCount(!counted);
    if (!counted) markTagsOf(entries);
    else markTagsOf(std::vector<CountedEntry>(entries.begin() + static_cast<std::ptrdiff_t>(*counted), entries.end()));
    // What the count made of the tags, before the observers of their
    // visibility hear of it: one that changes a tag makes the next count run.
    allAvailableTags_->forEach([&](const iconTag::Ptr& tag) {
        last.tags.push_back(
            tag ? CountedTag{tag, tag->tagName(), tag->tagUsed(), tag->tagVisible(), tag->tagUseCounter()}
                : CountedTag{nullptr, {}, false, false, 0});
    });
    finishTagCount();
    // An observer that began a count of its own left that one to compare with.
    if (!lastCount_) lastCount_ = std::move(last);
    // The entries the previous count held may be the last of a replaced
    // store: they go on a worker, not here.
    if (previous && previous->owner)
        platform::dispatch::Queue::global()->async([owner = std::move(previous->owner)]() mutable { owner.reset(); });
}

std::optional<std::size_t> TagManager::countedBefore(const std::vector<CountedEntry>& entries,
                                                     std::uint64_t tagsGeneration) const {
    if (!lastCount_ || !tagUsageCounted_ || countIndex_ || lastCount_->tagsGeneration != tagsGeneration)
        return std::nullopt;
    // The entries counted then, in their order, but for some that carry no
    // tag and so counted for nothing (the entry that stands for a tag,
    // swapped when the tag is renamed or removed): how many lead the list now.
    const auto& before = lastCount_->entries;
    std::size_t kept = 0;
    for (const CountedEntry& was : before) {
        if (kept < entries.size() && entries[kept].entry == was.entry && entries[kept].visible == was.visible) {
            ++kept;
            continue;
        }
        // Still held by the owner of the last count; its tags are those
        // counted, for none were set since.
        if (!was.entry || !was.entry->tags().empty()) return std::nullopt;
    }
    const auto tags = allAvailableTags_->snapshot();
    const auto& counted = lastCount_->tags;
    const bool asLeft = std::equal(tags->begin(), tags->end(), counted.begin(), counted.end(),
                                   [](const iconTag::Ptr& tag, const CountedTag& was) {
                                       if (tag != was.tag) return false;
                                       return !tag || (tag->tagName() == was.name && tag->tagUsed() == was.used &&
                                                       tag->tagVisible() == was.visible &&
                                                       tag->tagUseCounter() == was.counter);
                                   });
    if (!asLeft) return std::nullopt;
    return kept;
}

// ---- The visible tags after a rebuild ---------------------------------------------------------

void TagManager::rebuildVisibleTags() {
    auto visible = allAvailableTags_
                       ->filter([](const iconTag::Ptr& t) { return t && t->tagVisible(); })
                       ->sorted([](const iconTag::Ptr& a, const iconTag::Ptr& b) {
                           return platform::text::canonicalCompare(a->tagName(), b->tagName()) < 0;
                       });
    {
        std::lock_guard lock(visibleTagsMutex_);
        allVisibleTags_ = std::move(visible);
    }

    const std::vector<TagCompareResults> results = compareVisibleTags();
    if (results.empty()) {
        log(LogCategory::tagManager, LogLevel::Default, "-> visibleTags have not changed!");
    } else {
        if (contains(results, TagCompareResults::validateHotkeyNeeded)) {
            log(LogCategory::tagManager, LogLevel::Default,
                "-> Hotkey changed in visibleTags - re-registering Tag-Hotkeys ...");
            post(Notifications::validateTagHotkeyNeeded);
        }
        if (contains(results, TagCompareResults::rebuildNeeded)) {
            // A rebuilt sidebar shows the new counts and colours anyway.
            log(LogCategory::tagManager, LogLevel::Default, "-> visibleTagsRebuildNeeded");
            post(Notifications::visibleTagsRebuildNeeded);
        } else {
            if (contains(results, TagCompareResults::tagUseCounterChanged)) {
                log(LogCategory::tagManager, LogLevel::Default, "-> visibleTagsUseCounterChanged");
                post(Notifications::visibleTagsUseCounterChanged);
            }
            if (contains(results, TagCompareResults::redrawNeeded)) {
                log(LogCategory::tagManager, LogLevel::Default, "-> visibleTagsRedrawNeeded");
                post(Notifications::visibleTagsRedrawNeeded);
            }
        }
    }
    makeVisibleTagsBackup();
}

std::vector<TagManager::TagCompareResults> TagManager::compareVisibleTags() const {
    // Each side finds its counterpart (the first of that name) through an
    // index by composed name rather than a walk of the other side.
    const auto firstByName = [](const auto& tags) {
        std::unordered_map<std::string, const iconTag*> index;
        index.reserve(tags.size());
        for (const auto& tag : tags) index.try_emplace(platform::text::nfc(tag->tagName()), tag.get());
        return index;
    };
    std::vector<TagCompareResults> results;
    const auto visible = allVisibleTags()->snapshot();
    // The first rebuild of a run has no backup: every visible tag is new,
    // and no name needs composing to say so.
    if (backupVisibleTags_.empty()) {
        if (!visible->empty()) results.push_back(TagCompareResults::rebuildNeeded);
        return results;
    }
    const auto backups = firstByName(backupVisibleTags_);
    const auto visibles = firstByName(*visible);
    for (const iconTag::Ptr& tag : *visible) {
        const auto backup = backups.find(platform::text::nfc(tag->tagName()));
        if (backup != backups.end()) compareTag(*tag, *backup->second, results);
        else addOnce(results, TagCompareResults::rebuildNeeded);
    }
    for (const iconTagForBackup::Ptr& backup : backupVisibleTags_) {
        const auto tag = visibles.find(platform::text::nfc(backup->tagName()));
        if (tag != visibles.end()) compareTag(*tag->second, *backup, results);
        else addOnce(results, TagCompareResults::rebuildNeeded);
    }
    return results;
}

void TagManager::compareTag(const iconTag& visible, const iconTag& backup, std::vector<TagCompareResults>& results) {
    if (visible.tagUsed() != backup.tagUsed()) addOnce(results, TagCompareResults::redrawNeeded);
    if (!sameColor(visible.color(), backup.color())) addOnce(results, TagCompareResults::redrawNeeded);
    if (visible.tagUseCounter() != backup.tagUseCounter()) {
        addOnce(results, TagCompareResults::tagUseCounterChanged);
        addOnce(results, TagCompareResults::redrawNeeded);
    }
    if (!sameKeyCombo(visible.hotkey(), backup.hotkey())) addOnce(results, TagCompareResults::validateHotkeyNeeded);
    if (!sameKeyCombo(visible.hotkeyLaunchAll(), backup.hotkeyLaunchAll())) {
        addOnce(results, TagCompareResults::validateHotkeyNeeded);
    }
}

void TagManager::makeVisibleTagsBackup() {
    backupVisibleTags_.clear();
    // The name is kept exactly: a stored name that normalising would change
    // must still find its backup at the next comparison.
    allVisibleTags()->forEach(
        [this](const iconTag::Ptr& tag) { backupVisibleTags_.push_back(iconTagForBackup::copyOf(*tag)); });
}

void TagManager::validateTagSymbols() {
    if (allAvailableTags_->isEmpty()) return;
    allAvailableTags_->forEach([this](const iconTag::Ptr& tag) {
        if (!tag) return;
        const bool known = std::any_of(iconNames_.begin(), iconNames_.end(), [&](const std::string& icon) {
            return platform::text::canonicallyEqual(icon, tag->tagSymbol());
        });
        if (!known) tag->setTagSymbol(defaultTag);
    });
}

}  // namespace frelt
