/*
 * Runs the shortcuts tool on a worker and turns the names it prints into link entries of the
 * store, by marking. importShortcuts passes the tool's answer to takeListing on the main queue,
 * which turns down an answer it cannot rely on before it touches an entry. It then clears the
 * marks of the shortcut entries, lets addShortcutToDatabase mark or make one entry per name, and
 * ends with endShortcutImportToDatabase, which removes what stayed unmarked. The store must be
 * idle throughout; one refused name sets refusedWhileBusy_ and cancels the removals.
 */
#include "sources/discovery/Shortcuts.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "sources/FileHelpers.h"
#include "sources/urls/URLRegExParser.h"
#include "store/DataStorage.h"
#include "store/Logging.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"

namespace frelt {

namespace {

template <class... Args>
void logShortcuts(LogLevel level, std::string_view format, const Args&... args) {
    log(LogCategory::shortcuts, level, format, args...);
}

bool isShortcutEntry(const TableViewItem::Ptr& entry) {
    return entry && entry->itemSource() == ListviewItemSource::shortcuts;
}

// One empty line gives an empty string, just as no lines do, so takeListing sees no error in it;
// two empty lines give a line break, which counts as an error.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

}  // namespace

// The instance has to be owned by a shared pointer, because importShortcuts calls weak_from_this.
std::shared_ptr<Shortcuts> Shortcuts::shared() {
    return platform::singleInstance<Shortcuts>([] { return std::make_shared<Shortcuts>(Private{}); });
}

// Existing entries are found again by this address, lower-cased. If it were built differently, the
// next import would find none of them, add new entries and remove the old ones.
std::string Shortcuts::shortcutURL(const std::string& name) {
    return "shortcuts://run-shortcut?name=" + urlencoding::percentEncodedComponent(name);
}

void Shortcuts::importShortcuts() {
    if (importing_) {
        logShortcuts(LogLevel::Fault, "! importShortcuts - the tool is still listing the shortcuts of the last import");
        return;
    }
    if (!isFileReachable(shortcutCommand)) {
        showAlert(shortcutCommand + " not found!", "The File needed to get the shortcuts was not found");
        return;
    }
    // Marks cleared now could not be set again while the store is busy, and
    // the end would take every shortcut entry for gone.
    if (DataStorage::shared()->state() != DatastorageState::idle) {
        logShortcuts(LogLevel::Fault, "! importShortcuts - Database was not idle, nothing was imported");
        return;
    }
    // Set after the last check that can return, so a refused import never leaves it set.
    importing_ = true;
    const std::weak_ptr<Shortcuts> weak = weak_from_this();
    // The command, its argument and the timeout are copied into the block, so the worker reads no
    // member while the main thread may change one.
    platform::dispatch::Queue::global()->async(
        [weak, command = shortcutCommand, arguments = std::vector<std::string>{shortcutArgs}, timeout = listingTimeout] {
            auto listing = std::make_shared<ExecutableOutput>(runExecutable(command, arguments, timeout));
            platform::dispatch::Queue::main()->async([weak, command, listing] {
                const auto self = weak.lock();
                if (!self) return;
                // Cleared before the listing is taken, so that whichever way takeListing returns,
                // another import can start.
                self->importing_ = false;
                self->takeListing(command, *listing);
            });
        });
}

// The checks come before the marks are cleared and shortcutsComplete is set, so each early return
// leaves both as they were. A listing without lines that passes them is taken at its word: all
// shortcut entries stay unmarked and the end removes them.
void Shortcuts::takeListing(const std::string& command, const ExecutableOutput& listing) {
    if (listing.timedOut) {
        showAlert(command + " did not answer",
                  "It was stopped before it had listed the shortcuts. Nothing was changed.");
        return;
    }
    if (listing.status != 0) {
        showAlert("Invalid Exit-Code", command + " returned an invalid exit code");
        return;
    }
    if (listing.errorNotText) {
        showAlert(command + " returned an error", "What it wrote is not readable text.");
        return;
    }
    // Text on the error output rejects the listing even when the exit status is 0.
    if (const std::string errors = joined(listing.error); !errors.empty()) {
        showAlert(command + " returned an error", errors);
        return;
    }
    // Taken for an empty list, a listing that is not text would remove
    // every shortcut entry.
    if (listing.outputNotText) {
        showAlert(command + " returned no list of shortcuts",
                  "What it printed is not readable text. Nothing was changed.");
        return;
    }
    const auto store = DataStorage::shared();
    // The store may have turned busy while the tool ran.
    if (store->state() != DatastorageState::idle) {
        logShortcuts(LogLevel::Fault, "! importShortcuts - Database was not idle, nothing was imported");
        return;
    }
    // Held for the whole walk: a temporary snapshot would end before the loop body.
    const auto entries = store->allData()->snapshot();
    shortcutEntries_.clear();
    for (const auto& entry : *entries) {
        if (!isShortcutEntry(entry)) continue;
        // With the marks cleared first, one still missing after the last name means that the
        // listing no longer has that shortcut.
        entry->setIsFoundByShortcutImport(false);
        shortcutEntries_.emplace(platform::text::lowercased(entry->path()), entry);
    }
    shortcutsComplete = listing.output;
    // A refusal counts for one run; left over from an earlier one, it would keep this run from
    // removing anything.
    refusedWhileBusy_ = false;
    takingListing_ = true;
    for (const auto& name : listing.output) addShortcutToDatabase(name);
    takingListing_ = false;
    // The map shares ownership of its entries, so it is emptied before the removals to let go of
    // those that leave the store.
    shortcutEntries_.clear();
    endShortcutImportToDatabase();
}

void Shortcuts::addShortcutToDatabase(const std::string& name) {
    const auto store = DataStorage::shared();
    if (store->state() != DatastorageState::idle) {
        // The refused name's entry may still be unmarked although the shortcut exists, so the end
        // must not read a missing mark as gone.
        refusedWhileBusy_ = true;
        logShortcuts(
            LogLevel::Fault,
            "! addShortcutToDatabase - Want to add entry to Database, but Database was not idle! Entry: %{public}@",
            name);
        return;
    }
    if (name.empty()) {
        logShortcuts(LogLevel::Fault,
                     "! addShortcutToDatabase - Want to add entry to Database, but Shortcut-Name was empty");
        return;
    }
    const std::string encoded = urlencoding::percentEncodedComponent(name);
    if (encoded.empty()) {
        logShortcuts(LogLevel::Fault,
                     "! addShortcutToDatabase - Want to add entry to Database, but URLEncoded Shortcut-Name was empty");
        return;
    }
    const std::string url = shortcutURL(name);
    // Names that differ only in case share one entry: after "Timer" was added, "timer" gives the
    // same lower-cased address and just marks that entry.
    const std::string wanted = platform::text::lowercased(url);
    TableViewItem::Ptr existing;
    // The map is filled only while a listing is taken in; a call from elsewhere has to walk the
    // store.
    if (takingListing_) {
        if (const auto found = shortcutEntries_.find(wanted); found != shortcutEntries_.end()) existing = found->second;
    } else {
        existing = store->allData()
                       ->firstWhere([&](const TableViewItem::Ptr& entry) {
                           return isShortcutEntry(entry) && platform::text::lowercased(entry->path()) == wanted;
                       })
                       .value_or(nullptr);
    }
    if (existing) {
        logShortcuts(LogLevel::Fault, "! addShortcutToDatabase - Shortcut was already in Database! Entry: %{public}@",
                     name);
        existing->setIsFoundByShortcutImport(true);
        return;
    }
    logShortcuts(LogLevel::Default, "+ addShortcutToDatabase -> Shortcut: %{public}@", url);
    const auto entry = TableViewItem::initForShortcutsURL(url, name, "");
    // Marked before it is added, or the closing walk would remove the entry just made.
    entry->setIsFoundByShortcutImport(true);
    // Only an entry the store accepted goes into the map; a repeat of its name later in the
    // listing then marks it and adds no second one.
    if (store->addToAllData(entry) == DataStorage::addResultAdded && takingListing_)
        shortcutEntries_.emplace(wanted, entry);
}

void Shortcuts::endShortcutImportToDatabase() {
    const auto store = DataStorage::shared();
    if (refusedWhileBusy_) {
        logShortcuts(LogLevel::Fault,
                     "! endShortcutImportToDatabase - Database was busy during the import, no entry was removed");
    } else {
        const auto entries = store->allData()->snapshot();
        for (const auto& entry : *entries) {
            if (!isShortcutEntry(entry) || entry->isFoundByShortcutImport()) continue;
            logShortcuts(LogLevel::Info,
                         "- endShortcutImportToDatabase - remove entry from Database, because it was no longer found "
                         "in Shortcuts! Entry: %{public}@",
                         entry->path());
            store->removeFromAllData(entry->path(), false);
        }
    }
    // Done even when the removals were skipped, since names taken before the refusal may have
    // added entries.
    store->rebuildData(RebuildDataReason::shortcuts);
    platform::NotificationCenter::defaultCenter().post(Notifications::datastorageURLAddedOrModified);
}

}  // namespace frelt
