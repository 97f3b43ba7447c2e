#include "sources/discovery/DatastorageHandlerFilesystemObjects.h"

#include <memory>
#include <utility>

#include "platform/appkit/OpenPanel.h"
#include "platform/appkit/View.h"
#include "platform/appkit/ViewController.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "sources/FileHelpers.h"
#include "sources/access/SandboxFileAccess.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"
#include "store/Logging.h"
#include "store/MainWindowRequests.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"
#include "store/TableViewItem.h"

namespace frelt {

namespace {

// One serial line for every look before an addition: two drops, or a drop
// and a choice in the panel, are added in the order the user made them.
const std::shared_ptr<platform::dispatch::Queue>& lookQueue() {
    static const auto queue = platform::dispatch::Queue::makeSerial("org.frelt.adding-files");
    return queue;
}

}  // namespace

void DatastorageHandlerFilesystemObjects::addFilesystemObjectsWithOpenPanel(
    const std::shared_ptr<platform::ViewController>& presenting, const std::optional<std::string>& tag) {
    auto panel = platform::OpenPanel::make();
    panel->setShowsHiddenFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(true);
    panel->setCanCreateDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setResolvesAliases(false);
    panel->setMessage(L10n::addFileDialogMessage.value());

    const auto window = presenting && presenting->isViewLoaded() ? presenting->view()->window() : nullptr;
    if (window) {
        panel->beginSheetModal(window, [panel, tag](platform::ModalResponse response) {
            if (response != platform::modalresponse::ok || panel->URLs().empty()) return;
            addLooked({panel->URLs().front()}, tag, Look::keepingGrants);
        });
        return;
    }
    if (const auto window = mainWindowRequests()) window->close();
    if (panel->runModal() != platform::modalresponse::ok || panel->URLs().empty()) return;
    addLooked({panel->URLs().front()}, tag, Look::asChosen);
}

void DatastorageHandlerFilesystemObjects::keepGrant(const platform::URL& url) {
    // A folder dragged in may come without the slash its URL ends in
    // elsewhere: kept so, it would be granted a second time when chosen in
    // a dialog, and cover nothing beneath it.
    const platform::URL granted =
        !url.hasDirectoryPath() && isDirectory(url) ? platform::URL::fileURL(url.path(), true) : url;
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    if (storage->bookmarkData(granted)) return;
    if (auto data = platform::bookmark::create(granted)) storage->setBookmark(data, granted);
}

void DatastorageHandlerFilesystemObjects::addDroppedFilesystemObjects(const std::vector<platform::URL>& urls,
                                                                      const std::string& tag) {
    addLooked(urls, tag, Look::droppedKeepingGrants);
}

std::vector<DatastorageHandlerFilesystemObjects::Looked> DatastorageHandlerFilesystemObjects::look(
    const std::vector<platform::URL>& urls, Look how, std::vector<std::string>& refused) {
    std::vector<Looked> found;
    const auto sandbox = SandboxFileAccess::shared();
    for (const auto& url : urls) {
        // Something dropped that is not there (any more) is left out quietly.
        if (how == Look::droppedKeepingGrants && !isReachable(url)) continue;
        const std::string path = url.path();
        // Entries keep paths as text: a name that is not UTF-8 would be
        // saved as the name of another file, or of none, and the entry be
        // lost at the next start.
        if (!platform::text::isValidUTF8(path)) {
            refused.push_back(path);
            continue;
        }
        if (how != Look::asChosen) keepGrant(url);
        found.push_back(Looked{path, sandbox->examine(platform::URL::fileURL(path), Permissions::readAccess()),
                               TableViewItem::initForExternalNonSpotlightObject(path)});
    }
    return found;
}

void DatastorageHandlerFilesystemObjects::addLooked(std::vector<platform::URL> urls, std::optional<std::string> tag,
                                                    Look how) {
    // The locations may lie on a disk that does not answer (a network volume,
    // a disk still asleep): they are looked at on a worker, and the window
    // goes on answering meanwhile. The entries are added, the store rebuilt
    // and the change told on the main thread once the disk has answered.
    lookQueue()->async([urls = std::move(urls), tag = std::move(tag), how] {
        std::vector<std::string> refused;
        auto found = look(urls, how, refused);
        auto adding = std::make_shared<Adding>(Adding{std::move(found), 0, tag, std::move(refused)});
        platform::dispatch::Queue::main()->async([adding] {
            const auto handler = DataStorage::shared()->filesystemHandler();
            if (!handler) return;
            handler->addings_.push_back(adding);
            if (handler->addings_.size() == 1) handler->addInTurn();
        });
    });
}

void DatastorageHandlerFilesystemObjects::addInTurn() {
    while (!addings_.empty()) {
        const auto adding = addings_.front();
        for (; adding->next < adding->found.size(); ++adding->next) {
            const Looked& looked = adding->found[adding->next];
            if (refusedBeforeAccess(looked, adding->tag)) continue;
            if (!SandboxFileAccess::meetsDiskAgain(looked.examined)) {
                addAccessed(looked, adding->tag, SandboxFileAccess::shared()->hasAccess(looked.examined).hasAccess);
                continue;
            }
            // The grant chosen in the permission panel, or the one that
            // covers the location, meets the disk again: on a worker. The
            // rest, and the additions that came meanwhile, wait for it, so
            // that entries come in the order given.
            const auto sandbox = SandboxFileAccess::shared();
            sandbox->requestAccessLettingWindowAnswer(
                looked.examined, [weak = weak_from_this(), sandbox, adding](const SandboxFileAccess::Result& result) {
                    const auto self = weak.lock();
                    if (!self) return;
                    const Looked& looked = adding->found[adding->next++];
                    if (!self->refusedBeforeAccess(looked, adding->tag))
                        self->addAccessed(looked, adding->tag, sandbox->answerFor(looked.examined, result).hasAccess);
                    self->addInTurn();
                });
            return;
        }
        addings_.pop_front();
        finishAdding();
        if (!adding->refused.empty()) tellRefused(adding->refused);
    }
}

void DatastorageHandlerFilesystemObjects::tellRefused(const std::vector<std::string>& paths) {
    // The first few by name and the rest counted, as the alert of entries
    // that could not be opened does: a drop of many, with the text set
    // larger, made an alert taller than a laptop's screen, its button out of
    // reach.
    constexpr std::size_t listed = 5;
    std::string names;
    for (std::size_t i = 0; i < paths.size() && i < listed; ++i)
        names += platform::text::asciiEscaped(paths[i]) + "\n";
    if (paths.size() > listed) names += "and " + std::to_string(paths.size() - listed) + " more\n";
    showAlert(paths.size() == 1 ? "A file was not added" : "Some files were not added",
              names + "Their names are not valid UTF-8, and Frelt keeps file names as text: the entry would "
                      "lose its file at the next start.");
}

void DatastorageHandlerFilesystemObjects::finishAdding() {
    DataStorage::shared()->rebuildData(RebuildDataReason::addingFilesystemObjectsToDatabaseFinished);
    platform::NotificationCenter::defaultCenter().post(Notifications::datastorageFilesystemObjectAddedOrModified);
}

int DatastorageHandlerFilesystemObjects::addFilesystemObjectToDatabase(const std::string& path,
                                                                      const std::optional<std::string>& tag) {
    if (path.empty()) return DataStorage::addResultInvalid;
    return addLookedToDatabase(Looked{path, SandboxFileAccess::shared()->examine(platform::URL::fileURL(path),
                                                                                  Permissions::readAccess()),
                                      nullptr},
                               tag);
}

int DatastorageHandlerFilesystemObjects::addLookedToDatabase(const Looked& looked,
                                                            const std::optional<std::string>& tag) {
    if (const auto refused = refusedBeforeAccess(looked, tag)) return *refused;
    // May ask the user in the permission panel; the grant's data is not needed here.
    return addAccessed(looked, tag, SandboxFileAccess::shared()->hasAccess(looked.examined).hasAccess);
}

std::optional<int> DatastorageHandlerFilesystemObjects::refusedBeforeAccess(const Looked& looked,
                                                                           const std::optional<std::string>& tag) {
    const auto store = DataStorage::shared();
    const std::string& path = looked.path;
    if (path.empty()) return DataStorage::addResultInvalid;
    if (store->state() != DatastorageState::idle) {
        log(LogCategory::dataStorage, LogLevel::Fault,
            "! addFilesystemObjectToDatabase - Want to add entry to Database, but Database was not idle! Entry: "
            "%{public}@",
            path);
        return DataStorage::addResultNotIdle;
    }
    if (store->entryWithPath(path)) {
        if (tag && !tag->empty()) store->appendTag(path, *tag);
        return DataStorage::addResultDuplicate;
    }
    return std::nullopt;
}

int DatastorageHandlerFilesystemObjects::addAccessed(const Looked& looked, const std::optional<std::string>& tag,
                                                    bool granted) {
    const platform::URL& url = looked.examined.url;
    if (!granted) {
        logDefault(LogLevel::Default, "Access-Test for %{public}@ -> Access denied", url.absoluteString());
        return DataStorage::addResultInvalid;
    }
    logDefault(LogLevel::Default, "Access-Test for %{public}@ -> Access possible", url.absoluteString());
    const TableViewItem::Ptr entry =
        looked.entry ? looked.entry : TableViewItem::initForExternalNonSpotlightObject(looked.path);
    if (tag && !tag->empty()) {
        auto tags = entry->tags();
        tags.push_back(*tag);
        entry->setTags(tags);
    }
    return DataStorage::shared()->addToAllData(entry);
}

}  // namespace frelt
