#include "sources/urls/DatastorageHandlerURLObjects.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/URL.h"
#include "sources/FileHelpers.h"
#include "sources/urls/URLRegExParser.h"
#include "store/DataStorage.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"

namespace frelt {

namespace {

void logTexts(const char* operation, const std::string& url, const std::string& title, const std::string& comment) {
    log(LogCategory::dataStorageExternalObjects, LogLevel::Default, operation);
    log(LogCategory::dataStorageExternalObjects, LogLevel::Default, " -> URL: %{public}@", url);
    log(LogCategory::dataStorageExternalObjects, LogLevel::Default, " -> Title: %{public}@", title);
    log(LogCategory::dataStorageExternalObjects, LogLevel::Default, " -> Comment: %{public}@", comment);
}

void announce(RebuildDataReason reason) {
    DataStorage::shared()->rebuildData(reason);
    platform::NotificationCenter::defaultCenter().post(Notifications::datastorageURLAddedOrModified);
}

}  // namespace

std::string DatastorageHandlerURLObjects::trimmingBlanks(const std::string& text) {
    // Every kind of space, not only the ASCII one: a link copied from a web
    // page often comes with no-break spaces around it, which look like any
    // other, and the link was refused as one that cannot be evaluated.
    return platform::text::trimmingWhitespace(text);
}

std::optional<platform::URL> DatastorageHandlerURLObjects::urlWithoutPlaceholders(const std::string& urlTemplate) {
    auto parsed = ParsedURL::make(urlTemplate);
    if (!parsed || !parsed->urlRegExParser) return std::nullopt;
    return platform::URL::fromUserString(parsed->urlRegExParser->urlStringWithoutPlaceholders());
}

std::string DatastorageHandlerURLObjects::strayPlaceholder(const std::string& urlTemplate) {
    auto parser = URLRegExParser::make(urlTemplate);
    if (!parser) return {};
    const std::string rest = parser->urlStringWithoutPlaceholders();
    const auto begin = rest.find("%%");
    if (begin == std::string::npos) return {};
    const auto end = rest.find("%%", begin + 2);
    return end == std::string::npos ? std::string() : rest.substr(begin, end + 2 - begin);
}

namespace {
struct LinkDialogPresenterSlot;
using PresenterSlot = platform::ResettableValue<LinkDialogPresenterSlot, std::shared_ptr<LinkDialogPresenter>>;
}  // namespace

std::shared_ptr<LinkDialogPresenter> linkDialogPresenter() { return PresenterSlot::get(); }

void setLinkDialogPresenter(std::shared_ptr<LinkDialogPresenter> presenter) { PresenterSlot::set(std::move(presenter)); }

void DatastorageHandlerURLObjects::showAddURLDialog(const std::string& url,
                                                    const std::shared_ptr<platform::ViewController>& presenting,
                                                    const std::optional<std::string>& tag) {
    std::optional<std::string> proposedURL;
    std::optional<std::string> proposedTitle;
    if (!url.empty() && hasURLScheme(url)) {
        if (const auto parsed = platform::URL::fromUserString(url)) {
            proposedURL = platform::text::trimmingWhitespace(url);
            proposedTitle = platform::text::trimmingWhitespace(parsed->displayHost());
        }
    }
    if (const auto presenter = linkDialogPresenter())
        presenter->presentForNewLink(proposedURL, proposedTitle, tag, presenting);
}

void DatastorageHandlerURLObjects::showModifyURLDialog(const TableViewItem::Ptr& entry,
                                                       const std::shared_ptr<platform::ViewController>& presenting) {
    if (!entry || entry->itemType() != ListviewItemType::url) return;
    log(LogCategory::dataStorage, LogLevel::Default, "showModifyURLDialog: %{public}@", entry->path());
    if (const auto presenter = linkDialogPresenter()) presenter->presentForLink(entry, presenting);
}

std::string DatastorageHandlerURLObjects::titleOrHost(const std::string& title, const platform::URL& url) {
    // Only a title left empty falls back to the host; one of blanks stays empty.
    if (title.empty()) return platform::text::trimmingWhitespace(url.displayHost());
    return platform::text::trimmingWhitespace(title);
}

AddModifyURLResult DatastorageHandlerURLObjects::addURLToDatabase(const std::string& url, const std::string& title,
                                                                  const std::string& comment,
                                                                  const std::optional<std::string>& tag) {
    const auto store = DataStorage::shared();
    if (store->state() != DatastorageState::idle) {
        log(LogCategory::dataStorageExternalObjects, LogLevel::Fault,
            "! addURLToDatabase - Want to add entry to Database, but Database was not idle! Entry: %{public}@", url);
        return AddModifyURLResult::databaseNotIdle;
    }
    // A template is valid when it is a URL once its placeholders are out.
    const auto parsed = ParsedURL::make(url);
    if (!parsed) {
        log(LogCategory::dataStorageExternalObjects, LogLevel::Fault,
            "! addURLToDatabase - Want to add entry to Database, but URL was invalid! Entry: %{public}@", url);
        return AddModifyURLResult::urlInvalid;
    }
    const std::string trimmedURL = trimmingBlanks(url);
    const std::string trimmedComment = trimmingBlanks(comment);
    const std::string name = titleOrHost(title, parsed->url());
    if (name.empty()) return AddModifyURLResult::noTitle;

    const bool hasTag = tag && !tag->empty();
    if (hasTag && store->entryWithPath(trimmedURL)) {
        if (store->appendTag(trimmedURL, *tag)) announce(RebuildDataReason::addURLToDatabase);
        return AddModifyURLResult::success;
    }

    logTexts("addURLToDatabase", url, title, comment);
    const TableViewItem::Ptr entry = TableViewItem::initForURL(trimmedURL, name, trimmedComment);
    if (hasTag) {
        auto tags = entry->tags();
        tags.push_back(*tag);
        entry->setTags(tags);
    }
    if (store->addToAllData(entry) != DataStorage::addResultAdded) return AddModifyURLResult::entryAlreadyExists;
    announce(RebuildDataReason::addURLToDatabase);
    return AddModifyURLResult::success;
}

AddModifyURLResult DatastorageHandlerURLObjects::modifyURLInDatabase(const TableViewItem::Ptr& entry,
                                                                     const std::string& url, const std::string& title,
                                                                     const std::string& comment) {
    if (!entry) return AddModifyURLResult::urlInvalid;
    if (entry->name() == title && entry->path() == url && entry->comment() == comment)
        return AddModifyURLResult::nothingChanged;
    if (!ParsedURL::make(url)) return AddModifyURLResult::urlInvalid;
    if (title.empty()) return AddModifyURLResult::noTitle;

    const auto store = DataStorage::shared();
    // The dialog stays open beside the main window, where its entry can be
    // removed meanwhile: a change to it then showed nowhere and was never
    // stored, while OK closed the dialog as if it had been saved.
    if (!store->allData()->containsWhere([&](const TableViewItem::Ptr& held) { return held == entry; }))
        return AddModifyURLResult::entryRemoved;
    // The same URL as the store knows paths, as adding one asks: a URL that
    // differed from another entry's only in how its accented letters were
    // composed was refused when added but taken when an entry was changed to
    // it, and the store then held two entries under one path.
    const std::string wanted = TableViewItem::foldedPath(url);
    // Another entry is another object: one that merely looks the same (same
    // fields, such as a copy) still holds the URL.
    const bool taken = store->allData()->containsWhere([&](const TableViewItem::Ptr& other) {
        return other && other != entry && TableViewItem::foldedPath(other->path()) == wanted;
    });
    if (taken) return AddModifyURLResult::entryAlreadyExists;

    logTexts("modifyURLInDatabase", url, title, comment);
    // The setters post nameChanged, pathChanged and commentChanged on a real change.
    entry->setName(title);
    entry->setPath(url);
    entry->setComment(comment);
    announce(RebuildDataReason::modifyURLInDatabase);
    return AddModifyURLResult::success;
}

}  // namespace frelt
