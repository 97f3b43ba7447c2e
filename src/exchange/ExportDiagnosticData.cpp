#include "exchange/ExportDiagnosticData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

#include "app/AppDelegate.h"
#include "exchange/ExchangeFiles.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/Text.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "store/DataStorage.h"
#include "store/ShowAlert.h"
#include "store/TagManager.h"

namespace frelt {

namespace {

std::string boolText(bool value) { return value ? "true" : "false"; }

std::string hotkeyText(const KeyCombo::Ptr& combo) { return combo ? combo->displayString() : std::string(); }

bool orderedCanonically(const std::string& a, const std::string& b) {
    return platform::text::canonicalCompare(a, b) < 0;
}

// A link may carry a password ("https://name:secret@host/"). The report is
// made to be handed to whoever helps, so the password is left out of it; the
// rest of the link stays, the user name too, for them to see.
std::string withoutPassword(const std::string& path) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto schemeEnd = path.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0 || !letter(path[0])) return path;
    for (std::size_t i = 1; i < schemeEnd; ++i)
        if (!letter(path[i]) && !(path[i] >= '0' && path[i] <= '9') && path[i] != '+' && path[i] != '-' &&
            path[i] != '.')
            return path;
    const std::size_t authority = schemeEnd + 3;
    const std::size_t authorityEnd = std::min(path.find_first_of("/?#", authority), path.size());
    if (authorityEnd == authority) return path;
    const std::size_t at = path.rfind('@', authorityEnd - 1);
    if (at == std::string::npos || at < authority) return path;
    const std::size_t colon = path.find(':', authority);
    if (colon == std::string::npos || colon > at) return path;
    return path.substr(0, colon + 1) + "***" + path.substr(at);
}

std::string informationString(const platform::ValueDictionary& information, const char* key) {
    const auto it = information.find(key);
    if (it == information.end() || !it->second.asString()) return {};
    return *it->second.asString();
}

}  // namespace

ExportDiagnosticData::ExportDiagnosticData() : ExportDiagnosticData(SandboxFileAccess::programInformation()) {}

ExportDiagnosticData::ExportDiagnosticData(platform::ValueDictionary information)
    : information_(std::move(information)) {}

std::string ExportDiagnosticData::formattedDate(const platform::Date& date) {
    const double seconds = std::floor(date.unixTime());
    std::tm parts{};
    const auto time = static_cast<std::time_t>(seconds);
    char text[40];
    if (!std::isfinite(seconds) || !gmtime_r(&time, &parts) ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts) == 0)
        return "-";
    return text;
}

void ExportDiagnosticData::addFrame(const std::string& title, bool emptyLineAfter) {
    exportData.push_back(divider);
    exportData.push_back(title);
    exportData.push_back(divider);
    if (emptyLineAfter) exportData.emplace_back();
}

void ExportDiagnosticData::addAppInfo() {
    exportData.push_back("AppName: " + informationString(information_, "CFBundleName"));
    exportData.push_back("Version: " + informationString(information_, "CFBundleShortVersionString"));
    exportData.push_back("Build: " + informationString(information_, "CFBundleVersion"));
    exportData.emplace_back();
}

void ExportDiagnosticData::addConfiguration() {
    const auto c = AppDelegate::shared()->config;
    addFrame("# Configuration");
    exportData.insert(
        exportData.end(),
        {
            std::string("  defaultMenubarIcon: ") + Configuration::defaultMenubarIcon,
            "  alternateFolderBrowser: " + c->alternateFolderBrowser,
            "  clickType: " + std::to_string(c->clickType),
            "  showPathInMainView: " + boolText(c->showPathInMainView),
            "  debugLogging: " + boolText(c->debugLogging()),
            "  useSmallModeInMainView: " + boolText(c->useSmallModeInMainView),
            "  sidebarCategoriesShowNumberOfElementInSidebar: " +
                boolText(c->sidebarCategoriesShowNumberOfElementInSidebar),
            "",
            "  sidebarCategoriesShowActiveApplications: " + boolText(c->sidebarCategoriesShowActiveApplications()),
            "  sidebarCategoriesShowFiles: " + boolText(c->sidebarCategoriesShowFiles()),
            "  sidebarCategoriesShowFolders: " + boolText(c->sidebarCategoriesShowFolders()),
            "  sidebarCategoriesShowFavorites: " + boolText(c->sidebarCategoriesShowFavorites()),
            "  sidebarCategoriesShowRecentApplications: " + boolText(c->sidebarCategoriesShowRecentApplications()),
            "",
            "  neverRemindMeRemoveTagDialog: " + boolText(c->neverRemindMeRemoveTagDialog),
            "  neverRemindMeRenameTagDialog: " + boolText(c->neverRemindMeRenameTagDialog),
            "",
            "  searchForComments: " + boolText(c->searchForComments),
            "  searchForTags: " + boolText(c->searchForTags),
            "",
            "  customSpotlightSearchScope: " + joined(c->customSpotlightSearchScope, ", "),
            "",
        });
}

void ExportDiagnosticData::addSearchScopes() {
    addFrame("# SearchScopes");
    for (const auto& scope : DataStorage::shared()->proxySpotlightQueryFSAllApps()->searchScopes())
        exportData.push_back("  " + scope);
    exportData.emplace_back();
}

void ExportDiagnosticData::addSpotlightData() {
    addFrame("# SpotlightData");
    const auto paths = DataStorage::shared()->proxySpotlightQueryFSAllApps()->spotlightResultComplete();
    for (const auto& path : paths) exportData.push_back("  " + path);
    exportData.insert(exportData.end(), {"", "Items: " + std::to_string(paths.size()), "", ""});
}

std::vector<ExportDiagnosticData::EntryFacts> ExportDiagnosticData::collectEntries() {
    std::vector<EntryFacts> facts;
    const auto entries = DataStorage::shared()->allData()->snapshot();
    facts.reserve(entries->size());
    for (const auto& entry : *entries)
        if (entry)
            facts.push_back(
                {entry, entry->itemType(), entry->itemSource(), entry->isVisible(),
                 entry->reachabilityWithoutFileTest(), hotkeyText(entry->hotkey())});
    return facts;
}

void ExportDiagnosticData::addMainDatabase() { addMainDatabase(collectEntries()); }

void ExportDiagnosticData::addMainDatabase(const std::vector<EntryFacts>& entries) {
    struct Group {
        ListviewItemSource source;
        const char* name;
        const char* heading;
        std::vector<std::string> lines;
    };
    Group groups[] = {
        {ListviewItemSource::spotlight,
         "Spotlight",
         "# Itemsource -> Spotlight (found and imported using Spotlight):",
         {}},
        {ListviewItemSource::shortcuts,
         "Shortcuts",
         "# Itemsource -> Shortcuts (found and imported using Shortcuts-Import):",
         {}},
        {ListviewItemSource::other, "Other", "# Itemsource -> Other (manually added items):", {}},
        {ListviewItemSource::tags, "Tags", "# Itemsource -> Tags (automatically created from the used tags):", {}},
    };

    for (const auto& facts : entries) {
        const auto& entry = facts.entry;
        const auto lastUsed = entry->lastUsedDate();
        const bool reachable = facts.reachable ? *facts.reachable : entry->reachabilityByFileTest();
        std::string line = std::string(rawValue(facts.itemType)) + " -> [" + withoutPassword(entry->path()) +
                           "]; Tags: [" + joined(entry->tags(), ", ") + "] ; isVisible: " + boolText(facts.isVisible) +
                           " ; isReachable: " + boolText(reachable) + " ; Hotkey: " + facts.hotkey +
                           " ; LastUsed: " + (lastUsed ? formattedDate(*lastUsed) : "-");
        for (auto& group : groups)
            if (group.source == facts.itemSource) group.lines.push_back(std::move(line));
    }

    addFrame("# Main-Database", false);
    for (auto& group : groups) {
        if (group.lines.empty()) {
            exportData.push_back(std::string("No items of type ") + group.name + " available");
        } else {
            std::sort(group.lines.begin(), group.lines.end(), orderedCanonically);
            exportData.insert(exportData.end(), {"", group.heading, ""});
            for (const auto& line : group.lines) exportData.push_back("  " + line);
            exportData.insert(exportData.end(), {"", "Items: " + std::to_string(group.lines.size()), "", ""});
        }
        exportData.emplace_back();
    }
}

void ExportDiagnosticData::addTags() {
    addFrame("# Tags");
    const auto tags = TagManager::shared()->allAvailableTags()->snapshot();
    for (const auto& tag : *tags) {
        if (!tag) continue;
        exportData.push_back(
            "[" + tag->tagName() + "] -> Symbol: " + tag->tagSymbol() + "; Used: " + boolText(tag->tagUsed()) +
            "; Use-Counter: " + std::to_string(tag->tagUseCounter()) + "; View-Hotkey: " + hotkeyText(tag->hotkey()) +
            "; Launch-Hotkey: " + hotkeyText(tag->hotkeyLaunchAll()));
    }
    exportData.insert(exportData.end(), {"", "Items: " + std::to_string(tags->size()), "", ""});
}

ExportDiagnosticData::StoredBookmarks ExportDiagnosticData::collectBookmarks() {
    StoredBookmarks bookmarks;
    SandboxFileAccess::shared()->persistanceBookmarkStorage()->forEachBookmark(
        [&bookmarks](const platform::URL& url, const platform::Data& data) { bookmarks.emplace_back(url, data); });
    return bookmarks;
}

void ExportDiagnosticData::addBookmarks() { addBookmarks(collectBookmarks()); }

void ExportDiagnosticData::addBookmarks(const StoredBookmarks& bookmarks) {
    addFrame("# Bookmarks");
    // Only reported: a stale grant is not renewed here.
    for (const auto& [url, data] : bookmarks) {
        const auto resolved = platform::bookmark::resolve(data);
        const std::string value = resolved ? "stale: " + boolText(resolved->isStale) + " [" +
                                                 resolved->url.absoluteString() + "]"
                                           : std::string("unable to resolve BookmarkData!");
        exportData.push_back("  key: [" + url.absoluteString() + "] -> " + value);
    }
    exportData.emplace_back();
}

void ExportDiagnosticData::addHotkeys() {
    const auto c = AppDelegate::shared()->config;
    addFrame("# Hotkeys");

    if (c->globalKeyCombo)
        exportData.insert(exportData.end(),
                          {"Global:", "  Hotkey to show the main window -> " + hotkeyText(c->globalKeyCombo), ""});

    exportData.push_back("Hotkeys for categories:");
    const std::pair<const char*, const KeyCombo::Ptr*> categories[] = {
        {"  Active Applications -> ", &c->globalKeyComboCategoriesShowActiveApplications},
        {"  Recent Applications -> ", &c->globalKeyComboCategoriesShowRecentApplications},
        {"  Favorites -> ", &c->globalKeyComboCategoriesShowFavorites},
        {"  Files -> ", &c->globalKeyComboCategoriesShowFiles},
        {"  Folders -> ", &c->globalKeyComboCategoriesShowFolders},
        {"  Shortcuts -> ", &c->globalKeyComboCategoriesShowShortcuts},
        {"  URLs -> ", &c->globalKeyComboCategoriesShowURLs},
    };
    for (const auto& [label, combo] : categories)
        if (*combo) exportData.push_back(label + hotkeyText(*combo));
    exportData.emplace_back();

    // "[name] -> hotkey" lines sorted by name.
    using Named = std::pair<std::string, KeyCombo::Ptr>;
    const auto addBlock = [this](const char* heading, std::vector<Named> named) {
        std::stable_sort(named.begin(), named.end(),
                         [](const Named& a, const Named& b) { return orderedCanonically(a.first, b.first); });
        exportData.push_back(heading);
        for (const auto& [name, combo] : named) exportData.push_back("  [" + name + "] -> " + hotkeyText(combo));
        exportData.emplace_back();
    };

    std::vector<Named> entries;
    const auto allData = DataStorage::shared()->allData()->snapshot();
    for (const auto& entry : *allData)
        if (entry && entry->hotkey()) entries.emplace_back(entry->name(), entry->hotkey());
    addBlock("Hotkeys for entries:", std::move(entries));

    const auto visibleTags = TagManager::shared()->allVisibleTags()->snapshot();
    std::vector<Named> views, launches;
    for (const auto& tag : *visibleTags) {
        if (!tag) continue;
        if (tag->hotkey()) views.emplace_back(tag->tagName(), tag->hotkey());
        if (tag->hotkeyLaunchAll()) launches.emplace_back(tag->tagName(), tag->hotkeyLaunchAll());
    }
    addBlock("Hotkeys to show a tag:", std::move(views));
    addBlock("Hotkeys to launch all entries of a tag:", std::move(launches));
}

namespace {

std::string hexEscape(const char* form, unsigned value) {
    char escaped[12];
    std::snprintf(escaped, sizeof escaped, form, value);
    return escaped;
}

// The length of the UTF-8 sequence that begins at `at`, or 0 where the bytes
// there are none.
std::size_t utf8SequenceAt(const std::string& s, std::size_t at, char32_t& codePoint) {
    const auto byte = static_cast<unsigned char>(s[at]);
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > s.size() || !platform::text::isValidUTF8(std::string_view(s).substr(at, length)))
        return 0;
    codePoint = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) codePoint = (codePoint << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return length;
}

// One value as the report writes it: on its own line, and readable as
// text whatever it holds. Names come from the disk and from other programs;
// a line break in one made the rest of it read as a record of its own, a
// control character (an escape sequence) acted on the terminal the report
// was shown in, and bytes that are not UTF-8 made the file unreadable as
// text to some viewers. Each is written as an escape.
void appendReadable(std::string& out, const std::string& value) {
    for (std::size_t i = 0; i < value.size();) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x80) {
            switch (byte) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\v': out += "\\v"; break;
                case '\f': out += "\\f"; break;
                default:
                    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) out += hexEscape("\\x%02X", byte);
                    else out += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = utf8SequenceAt(value, i, codePoint);
        if (length == 0) {
            out += hexEscape("\\x%02X", byte);
            ++i;
            continue;
        }
        // The controls above ASCII (a next-line among them) and the line and
        // paragraph separators, which editors take for line breaks.
        if ((codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029)
            out += hexEscape("\\u%04X", static_cast<unsigned>(codePoint));
        else
            out.append(value, i, length);
        i += length;
    }
}

}  // namespace

std::string ExportDiagnosticData::text() const {
    std::string out;
    for (std::size_t i = 0; i < exportData.size(); ++i) {
        if (i) out += '\n';
        appendReadable(out, exportData[i]);
    }
    return out;
}

namespace {

bool writeReport(const platform::URL& url, const std::string& report, std::string& error) {
    return platform::writeFileAtomically(url.path(), platform::Data(report.begin(), report.end()), &error,
                                         platform::MissingFolder::refuse);
}

void sayWriteFailure(const std::string& error) {
    std::printf("Error on writing strings to file: %s\n", error.c_str());
    std::fflush(stdout);
    // Printing alone would leave the user believing the report was saved.
    showAlert("Error on writing strings to file: " + platform::text::onOneLine(error), "Error: Export");
}

// Writes `report` on a worker, atomically, holding `writing` until it is
// written or its failure told; a failure is printed on standard output and
// shown.
void writeReportOnWorker(platform::URL url, std::string report, FileWriteUnderWay writing) {
    platform::dispatch::Queue::global()->async(
        [url = std::move(url), report = std::move(report), writing = std::move(writing)]() mutable {
            std::string error;
            if (writeReport(url, report, error)) return;
            // A quit waits for the failure to be told.
            continueFileWrite([error, writing = std::move(writing)](bool) { sayWriteFailure(error); });
        });
}

// A report whose file was chosen: written once both its text is made and
// the file may be written, whichever comes last. Either may come on any
// thread.
struct ReportForFile {
    std::mutex mutex;
    platform::URL url;
    std::optional<std::string> text;
    FileWriteUnderWay permitted;

    void writeWhenBothAreThere() {
        if (!text || !permitted) return;
        writeReportOnWorker(url, std::move(*text), std::move(permitted));
        text.reset();
    }
};

}  // namespace

void ExportDiagnosticData::saveToFile() {
    auto file = chooseFileToSave("txt");
    if (!file) return;
    // The folder chosen may be on a disk that does not answer: the window
    // goes on answering while the report is written.
    auto url = file->url;
    writeWhenPermitted(std::move(*file), [url = std::move(url), report = text()](FileWriteUnderWay writing) {
        writeReportOnWorker(url, report, std::move(writing));
    });
}

void ExportDiagnosticData::makeAndSave() {
    platform::assertMainThread("ExportDiagnosticData::makeAndSave");
    // The file first: a hundred thousand entries took seconds to report, in
    // which the window stood still before the panel came, and an entry on
    // a network volume that did not answer held it for as long. Its write
    // is under way from the choice, so a quit waits for the report too.
    auto file = chooseFileToSave("txt");
    if (!file) return;
    auto pending = std::make_shared<ReportForFile>();
    pending->url = file->url;
    // The place is looked at, and asked about, while the report is made.
    writeWhenPermitted(std::move(*file), [pending](FileWriteUnderWay writing) {
        std::lock_guard lock(pending->mutex);
        pending->permitted = std::move(writing);
        pending->writeWhenBothAreThere();
    });

    // What the settings, the tags and the hotkeys hold is read here, where
    // they change; the entries' lines and the grants, which look at the
    // disk, are made on a worker.
    auto report = std::make_shared<ExportDiagnosticData>();
    report->addAppInfo();
    report->addConfiguration();
    report->addSearchScopes();
    report->addSpotlightData();
    auto entries = collectEntries();
    ExportDiagnosticData tags(report->information_);
    tags.addTags();
    auto bookmarks = collectBookmarks();
    ExportDiagnosticData hotkeys(report->information_);
    hotkeys.addHotkeys();
    platform::dispatch::Queue::global()->async([report, pending, entries = std::move(entries),
                                                tags = std::move(tags.exportData), bookmarks = std::move(bookmarks),
                                                hotkeys = std::move(hotkeys.exportData)] {
        report->addMainDatabase(entries);
        report->exportData.insert(report->exportData.end(), tags.begin(), tags.end());
        report->addBookmarks(bookmarks);
        report->exportData.insert(report->exportData.end(), hotkeys.begin(), hotkeys.end());
        std::string text = report->text();
        std::lock_guard lock(pending->mutex);
        pending->text = std::move(text);
        pending->writeWhenBothAreThere();
    });
}

}  // namespace frelt
