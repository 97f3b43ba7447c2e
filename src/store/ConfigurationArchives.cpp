// The stored archives of entries ("ApplicationData") and tags ("TagData").
//
// Each is one keyed archive whose root is the list of the objects worth
// keeping (shouldSavedToConfig). These rules protect the user's data beyond
// the plain write and read:
//   - nothing is stored under a key before the stored list has been read (or
//     found absent) in this run: a save before loading would store what the
//     store happens to hold, nothing at all, over the user's lists;
//   - an empty list is stored only when this run emptied the list (it held
//     objects, loaded or saved, and the user removed them), so deleted
//     entries and tags do not come back at the next launch, while a list
//     that never loaded anything (unusable records, a stored value that is
//     no list) stays as it is;
//   - an archive that cannot be read is copied aside under "<key>.unreadable"
//     before its key is removed, so it can still be recovered by hand;
//   - a record of a list that yields no object (or is not of the list's
//     class) is left out and the rest of the list loads;
//   - unused tags are dropped only by a save that follows a completed count
//     of the tags' use, and never in a run whose stored entries could not be
//     read (TagManager::mayDropUnusedTags, the rule the export follows too).
//
// URL templates ("urlTemplateData") share only the rules on an archive that
// cannot be read and on records that yield no object. Their list is saved as
// it is, empty too (a user who deleted every template keeps none; only a
// missing key brings the built-in ones back). What keeps a save before
// loading from storing the built-in or an empty list over the user's is
// saveConfig's own rule, which writes nothing at all (no setting, key
// combination or list) before loadConfig has finished. Only templates with
// both texts are saved, and a stored list is decoded with nothing but lists,
// texts and the template classes.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "sources/urls/URLManager.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/EarlyEntries.h"
#include "store/IconTag.h"
#include "store/LocalizedStrings.h"
#include "store/ConfigurationLog.h"
#include "store/Logging.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"
#include "store/TableViewItem.h"
#include "store/TagManager.h"

namespace frelt {

namespace {

namespace Keys = DefaultsKeys;

inline constexpr const char* kUnreadableSuffix = ".unreadable";

// The objects worth keeping, in their order, as the archive's list. Asked of
// each object directly: a save walks every entry, and a key looked up by name
// costs a string comparison for each key tried before it. Taken in one walk
// over the list as it lies: with a hundred thousand entries, every further
// walk (a copy of the list, then one of the kept part) waits for memory at
// each entry again.
template <class T>
platform::ArchiveArray worthSaving(const std::vector<std::shared_ptr<T>>& objects) {
    platform::ArchiveArray kept;
    kept.reserve(objects.size());
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i + kAhead < objects.size() && objects[i + kAhead]) __builtin_prefetch(objects[i + kAhead].get());
        if (objects[i] && objects[i]->shouldSavedToConfig()) kept.emplace_back(objects[i]);
    }
    return kept;
}

// The archive of `list` as a list; none, logged, when archiving failed.
std::optional<platform::Data> archiveOf(const char* key, platform::ArchiveArray list) {
    std::string error;
    auto data = platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::move(list)), &error);
    if (!data)
        log(LogCategory::config, LogLevel::Error, "!! archiving %{public}@ failed: %{public}@", std::string(key), error);
    return data;
}

// Stores an archive under `key`; false when archiving had failed and the
// stored value was left as it was.
bool storeArchive(platform::UserDefaults& defaults, const char* key, std::optional<platform::Data> data) {
    if (!data) return false;
    if (data->empty()) return true;
    defaults.set(key, platform::Value(std::move(*data)));
    return true;
}

// Archives `list` as a list under `key`.
bool storeList(platform::UserDefaults& defaults, const char* key, platform::ArchiveArray list) {
    return storeArchive(defaults, key, archiveOf(key, std::move(list)));
}

// Whether the user's entries or tags may be stored under `key`, as far as
// what this run knows of the stored list (`state`) allows: nothing before it
// was loaded, and an empty list only when this run emptied it.
bool mayStoreUsersList(const char* key, const Configuration::StoredListState& state, bool empty) {
    if (!state.read) {
        log(LogCategory::config, LogLevel::Error, "!! %{public}@ not saved: the stored list has not been loaded yet",
            std::string(key));
        return false;
    }
    return !empty || state.heldObjects;
}

// storeList() for the user's entries and tags, as mayStoreUsersList() allows.
bool storeUsersList(platform::UserDefaults& defaults, const char* key, Configuration::StoredListState& state,
                    platform::ArchiveArray objects) {
    const bool empty = objects.empty();
    if (!mayStoreUsersList(key, state, empty)) return true;
    if (!storeList(defaults, key, std::move(objects))) return false;
    if (!empty) state.heldObjects = true;
    return true;
}

inline constexpr const char* kEntriesNotSaved = "Error saving allDataArray to the settings file";

enum class StoredList {
    // No data under the key, or a readable archive that holds no list.
    none,
    // The data is no readable archive: the user was told, the data copied
    // aside and the key removed.
    unreadable,
    // The records of the list that are objects of the list's class.
    list,
};

// What the user is told about a stored archive that cannot be read.
struct UnreadableAlert {
    std::string messageText;
    std::string informativeText;
};

// The records of a readable archive's list that are objects of the list's class.
template <class T>
StoredList listOf(const platform::UnarchiveResult& result, const char* key, std::vector<std::shared_ptr<T>>& out) {
    const auto* elements = result.object.asArray();
    if (!elements) return StoredList::none;
    out.reserve(elements->size());
    std::size_t skipped = 0;
    for (const auto& element : *elements) {
        if (auto object = element.as<T>()) out.push_back(std::move(object));
        else ++skipped;
    }
    // Records whose decoder refused them never reach the list; those of
    // another class are left out here.
    if (skipped > 0)
        log(LogCategory::config, LogLevel::Error, "! %{public}@: skipped %{public}@ records of another kind",
            std::string(key), std::to_string(skipped));
    return StoredList::list;
}

// `allowedClasses`, when given, are the only classes the archive may hold.
template <class T>
StoredList readList(platform::UserDefaults& defaults, const char* key, std::vector<std::shared_ptr<T>>& out,
                    const UnreadableAlert& alert = {L10n::errorLoadingAllData_MessageText,
                                                    L10n::errorLoadingAllData_InfomativeText},
                    const std::set<std::string>* allowedClasses = nullptr) {
    const auto data = defaults.dataForKey(key);
    if (!data) return StoredList::none;

    // The one look at each file entry's file is taken by the workers while
    // the rest of the list decodes; the entries are complete once the looks
    // are done, before anything else (an alert below) can run.
    EntryFileChecks fileChecks;
    const auto result = allowedClasses ? platform::KeyedUnarchiver::unarchiveTopLevelObject(*data, *allowedClasses)
                                       : platform::KeyedUnarchiver::unarchiveTopLevelObject(*data);
    fileChecks.finish();
    if (!result) {
        log(LogCategory::config, LogLevel::Error, "!! %{public}@ could not be read: %{public}@", std::string(key),
            result.error);
        showAlert(alert.messageText, alert.informativeText);
        // Kept aside rather than lost: the next save writes a fresh archive
        // under the key, and the old one stays recoverable.
        defaults.set(std::string(key) + kUnreadableSuffix, platform::Value(*data));
        defaults.removeObjectForKey(key);
        return StoredList::unreadable;
    }
    return listOf(result, key, out);
}

}  // namespace

bool Configuration::EntriesMark::sameAs(const EntriesMark& other) const {
    return !list.expired() && !list.owner_before(other.list) && !other.list.owner_before(list) &&
           listVersion == other.listVersion && fields == other.fields && archiveChanges == other.archiveChanges;
}

Configuration::EntriesSnapshot Configuration::entriesNow(EntriesMark& mark) const {
    // The fields' generation first: a change made on another thread while
    // the list is read counts as one after this mark, so it is saved.
    mark.archiveChanges = entryArchiveChanges_->load(std::memory_order_acquire);
    mark.fields = TableViewItem::storedFieldsGeneration();
    const auto& list = DataStorage::shared()->allData();
    auto [entries, version] = list->versionedSnapshot();
    mark.list = list;
    mark.listVersion = version;
    return entries;
}

void Configuration::entriesStored(EntriesMark mark) {
    // Counted after this run's own change of the archive, which it made.
    mark.archiveChanges = entryArchiveChanges_->load(std::memory_order_acquire);
    entriesStoredAs_ = std::move(mark);
}

void Configuration::saveAllDataArray() {
    logConfig("saveAllDataArray");
    ++entrySaveTicket_;  // what an earlier save archives on a worker is older than this
    // Always archived here, changed or not: whoever saves here (the quit, a
    // backup, the settings file rewritten by another program) wants the
    // entries stored when this returns, whatever happened to them before.
    entriesStoredAs_.reset();
    EntriesMark mark;
    const auto all = entriesNow(mark);
    if (!storeUsersList(*defaults, Keys::applicationData, entryArchive_, worthSaving(*all))) {
        showAlert(kEntriesNotSaved, kConfigError);
        return;
    }
    if (entryArchive_.read) entriesStored(std::move(mark));
}

void Configuration::saveAllDataArrayOnWorker(std::function<void()> stored) {
    logConfig("saveAllDataArray");
    // Run on every way out, after the archive is stored or known not to be.
    struct Then {
        std::function<void()> run;
        ~Then() {
            if (run) run();
        }
    };
    EntriesMark mark;
    const auto all = entriesNow(mark);
    // Nothing archived changed since the stored archive was read or made:
    // it is what archiving the entries again would give, byte for byte.
    // (Closing a window without an edit copied every entry for nothing.)
    if (entriesStoredAs_ && entriesStoredAs_->sameAs(mark)) {
        logConfig("saveAllDataArray: the entries are stored as they are");
        if (stored) stored();
        return;
    }
    // Copied here, in one step, so the archive is of one moment's entries.
    platform::ArchiveArray copies = TableViewItem::storedFieldsWorthSaving(*all);
    const bool empty = copies.empty();
    if (!mayStoreUsersList(Keys::applicationData, entryArchive_, empty)) {
        // Nothing to store as the entries are: so it stays while they do.
        if (entryArchive_.read) entriesStored(std::move(mark));
        if (stored) stored();
        return;
    }
    const auto ticket = ++entrySaveTicket_;
    platform::dispatch::Queue::global()->async([weak = std::weak_ptr<Configuration*>(self_), ticket, empty,
                                                copies = std::move(copies), stored = std::move(stored),
                                                mark = std::move(mark)]() mutable {
        auto data = archiveOf(Keys::applicationData, std::move(copies));
        copies.clear();  // the copies go here, on the worker
        platform::dispatch::Queue::main()->async([weak, ticket, empty, data = std::move(data),
                                                  stored = std::move(stored), mark = std::move(mark)]() mutable {
            const Then then{std::move(stored)};
            const auto self = weak.lock();
            if (!self) return;
            Configuration& config = **self;
            // A later save stored newer entries, or a load replaced them:
            // this archive would put back what they replaced.
            if (ticket != config.entrySaveTicket_) return;
            if (!storeArchive(*config.defaults, Keys::applicationData, std::move(data))) {
                config.entriesStoredAs_.reset();
                showAlert(kEntriesNotSaved, kConfigError);
                return;
            }
            if (!empty) config.entryArchive_.heldObjects = true;
            config.entriesStored(std::move(mark));
            returnFreedMemory();
        });
    });
}

void Configuration::saveTagDataArray(bool dropUnusedTags) {
    logConfig("saveTagDataArray");
    const auto tagManager = TagManager::shared();
    // Only after a completed count over entries that were all read.
    if (dropUnusedTags && !tagManager->allTagsUsed()) tagManager->removeUnusedTags();
    const auto tags = tagManager->allAvailableTags()->snapshot();
    if (!storeUsersList(*defaults, Keys::tagData, tagArchive_, worthSaving(*tags)))
        showAlert("Error saving arrayOfAllTags to the settings file", kConfigError);
}

void Configuration::saveURLTemplateDataArray() {
    logConfig("saveURLTemplateDataArray");
    // A template without title or value could never be read back.
    const auto templates = URLManager::shared()->templatesWorthSaving();
    if (!storeList(*defaults, Keys::urlTemplateData, platform::ArchiveArray(templates.begin(), templates.end())))
        showAlert("Error saving urlTemplates to the settings file", kConfigError);
}

void Configuration::loadAllDataArray() {
    logConfig("loadAllDataArray");
    const auto store = DataStorage::shared();
    // The proxies must not feed the list while it is replaced.
    store->setEnableDataProxies(false);
    const auto& allData = store->allData();
    // The entries held so far are let go on this thread, once the new ones
    // are in: let go by the worker that empties the list, their thousands of
    // frees would fight this thread's decoding for the allocator.
    const auto previous = allData->snapshot();
    allData->removeAll();
    // An archive still being made on a worker is of the entries replaced now.
    ++entrySaveTicket_;
    entriesStoredAs_.reset();

    // Decoded at the start while the toolkit started, where that gives the
    // same list; decoded here otherwise.
    std::vector<TableViewItem::Ptr> entries;
    const auto early = earlyEntries::take(*defaults);
    const StoredList stored = early ? listOf(*early, Keys::applicationData, entries)
                                    : readList(*defaults, Keys::applicationData, entries);
    entryArchive_ = {true, !entries.empty(), stored == StoredList::unreadable};
    // A count over what is left says nothing of the lost entries' tags.
    TagManager::shared()->setStoredEntriesUnreadable(entryArchive_.unreadable);
    if (stored == StoredList::list) allData->appendContentsOf(std::move(entries));
    else allData->removeAll();
    // The entries are as the stored archive holds them (kinds found anew
    // by the look at their files are found again at every start; the quit
    // stores them). One that could not be read is saved at the next save.
    if (stored != StoredList::unreadable) {
        EntriesMark mark;
        (void)entriesNow(mark);
        entriesStored(std::move(mark));
    }

    store->setEnableDataProxies(true);
}

void Configuration::loadTagDataArray() {
    logConfig("loadTagDataArray");
    const auto tagManager = TagManager::shared();
    const auto& allTags = tagManager->allAvailableTags();
    const auto previous = allTags->snapshot();  // let go here, as the entries are
    allTags->removeAll();

    // Whatever the registry counted before, these tags have not been counted.
    tagManager->forgetTagCount();

    std::vector<iconTag::Ptr> tags;
    const StoredList stored = readList(*defaults, Keys::tagData, tags);
    tagArchive_ = {true, !tags.empty(), stored == StoredList::unreadable};
    if (stored == StoredList::list) allTags->appendContentsOf(std::move(tags));
    else allTags->removeAll();

    tagManager->validateTagSymbols();
}

void Configuration::loadURLTemplateDataArray() {
    logConfig("loadURLTemplateDataArray");
    const auto manager = URLManager::shared();
    manager->urlTemplates.clear();
    templateArchiveUnreadable_ = false;
    // Only a missing key brings the built-in templates back: a user who
    // deleted them all keeps an empty list.
    if (!defaults->dataForKey(Keys::urlTemplateData)) {
        manager->buildDefaultTemplates();
        return;
    }
    std::vector<std::shared_ptr<urlTemplateData>> templates;
    const StoredList stored = readList(*defaults, Keys::urlTemplateData, templates,
                                       {"Error loading urlTemplates from the settings file", kConfigError},
                                       &urlTemplateData::archiveClasses());
    templateArchiveUnreadable_ = stored == StoredList::unreadable;
    if (stored == StoredList::list) manager->urlTemplates = std::move(templates);
    manager->cleanUpAndSortTemplates();
}

}  // namespace frelt
