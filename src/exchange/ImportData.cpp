#include "exchange/ImportData.h"

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/ExportImportManager.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "sources/FileHelpers.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "sources/urls/URLManager.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"
#include "store/Logging.h"
#include "store/Configuration.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"

namespace frelt {

namespace {

namespace fs = std::filesystem;

constexpr const char* kImportError = "Error: Import";

// The whole file, or none with a reason: a file too large to be an export
// file is refused before a byte of it is read. A pipe (another program
// handing the file over as it makes it) has no size to measure: it is read
// to its end, and refused as soon as it brings more than a file may hold.
std::optional<platform::Data> readImportFile(const platform::URL& url, std::string& error) {
    const fs::path path = url.path();
    const auto tooLarge = [&](const std::string& size) {
        error = path.string() + " is " + size + " bytes, too large for an export file";
        return std::nullopt;
    };
    std::error_code ec;
    const bool pipe = fs::is_fifo(fs::status(path, ec));
    std::uintmax_t size = 0;
    if (!pipe) {
        size = fs::file_size(path, ec);
        if (ec) {
            error = path.string() + ": " + ec.message();
            return std::nullopt;
        }
        if (size > ExportImportManager::maximumImportFileSize) return tooLarge(std::to_string(size));
    }
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path.string() + " could not be opened";
        return std::nullopt;
    }
    if (pipe) {
        platform::Data bytes;
        std::vector<std::uint8_t> chunk(1u << 20);
        while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get())) {
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
            if (bytes.size() > ExportImportManager::maximumImportFileSize)
                return tooLarge("more than " + std::to_string(ExportImportManager::maximumImportFileSize));
        }
        if (std::ferror(file.get())) {
            error = path.string() + " could not be read";
            return std::nullopt;
        }
        return bytes;
    }
    platform::Data bytes(static_cast<std::size_t>(size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // A file that grew meanwhile is read only as far as it was measured, and
    // one that shrank yields what is there.
    if (std::ferror(file.get())) {
        error = path.string() + " could not be read";
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

// One replacement at a time: a second file read meanwhile would land on top
// of the first, or the first on an export's data. Answers whether the import
// of `name` was refused, and then says so.
bool refusedWhileBusy(const std::string& name) {
    if (ExportImportManager::shared()->isIdle()) return false;
    logExchangeError("!! An import or export is still running; " + name + " was not imported");
    showAlert("Another import or export is still running. Nothing was imported from " +
                  platform::text::isolated(platform::text::onOneLine(name)) +
                  "; import it again once the other one has finished.",
              kImportError);
    return true;
}

// The one alert a file that cannot be used in full shows.
void showExtractionAlert(ExportFileFailure failure) {
    switch (failure) {
    case ExportFileFailure::tooManyObjects:
        showAlert("The file holds more than " + std::to_string(maximumExportListCount) +
                      " objects in one list, far more than any real store. Nothing was imported.",
                  kImportError);
        return;
    case ExportFileFailure::notAnExportFile:
        showAlert("The file holds no exported configuration. Nothing was imported; the entries and settings are as they "
                  "were.",
                  kImportError);
        return;
    case ExportFileFailure::entries:
    case ExportFileFailure::tags:
    case ExportFileFailure::templates:
        showAlert(L10n::errorLoadingAllData_MessageText, L10n::errorLoadingAllData_InfomativeText);
        return;
    case ExportFileFailure::globalKeyCombo:
        showAlert("Error loading globalKeyCombo from ImportFile", kImportError);
        return;
    }
}

// An imported choice that is not one of the choices offered takes the
// setting's fallback, as a stored value that cannot be read does: a window
// style the hotkey cannot show, a click type nothing handles.
template <class Choice>
int offeredChoice(const char* setting, std::int64_t value, const std::vector<Choice>& offered) {
    if (const auto choice = offeredChoiceIndex(value, offered)) return *choice;
    logExchangeError(std::string("Imported ") + setting + " " + std::to_string(value) +
                     " is not one of the offered values, 0 taken instead");
    return 0;
}

// What an import replaces, as it was before: put back when the import stops
// half way, so that a failure changes nothing.
struct ImportedState {
    std::vector<TableViewItem::Ptr> entries;
    std::vector<iconTag::Ptr> tags;
    std::vector<std::shared_ptr<urlTemplateData>> templates;
    ExportImportData settings;
    KeyCombo::Ptr globalKeyCombo;

    static ImportedState now() {
        ImportedState state;
        state.entries = DataStorage::shared()->allData()->toVector();
        state.tags = TagManager::shared()->allAvailableTags()->toVector();
        state.templates = URLManager::shared()->urlTemplates;
        const auto config = AppDelegate::shared()->config;
        auto& r = state.settings;
        r.windowViewStyle = config->windowViewStyle;
        r.clickType = config->clickType;
        r.mainPopoverAnimated = config->mainPopoverAnimated;
        r.alternateFolderBrowser = config->alternateFolderBrowser;
        r.customSpotlightSearchScope = config->customSpotlightSearchScope;
        r.searchForComments = config->searchForComments;
        r.searchForTags = config->searchForTags;
        r.selectingTagsInMainWindowLaunchAll = config->selectingTagsInMainWindowLaunchAll;
        r.useSmallModeInMainView = config->useSmallModeInMainView;
        r.showPathInMainView = config->showPathInMainView;
        r.entryBackgroundAlphaValue = config->entryBackgroundAlphaValue;
        state.globalKeyCombo = config->globalKeyCombo;
        return state;
    }

    void restore() const {
        const auto store = DataStorage::shared();
        store->allData()->removeAll();
        store->allData()->appendContentsOf(entries);
        const auto& registry = TagManager::shared()->allAvailableTags();
        registry->removeAll();
        registry->appendContentsOf(tags);
        URLManager::shared()->urlTemplates = templates;
        const auto config = AppDelegate::shared()->config;
        const auto& r = settings;
        config->windowViewStyle = static_cast<int>(r.windowViewStyle);
        config->clickType = static_cast<int>(r.clickType);
        config->mainPopoverAnimated = r.mainPopoverAnimated;
        config->alternateFolderBrowser = r.alternateFolderBrowser;
        config->customSpotlightSearchScope = r.customSpotlightSearchScope;
        config->searchForComments = r.searchForComments;
        config->searchForTags = r.searchForTags;
        config->selectingTagsInMainWindowLaunchAll = r.selectingTagsInMainWindowLaunchAll;
        config->useSmallModeInMainView = r.useSmallModeInMainView;
        config->showPathInMainView = r.showPathInMainView;
        config->entryBackgroundAlphaValue = r.entryBackgroundAlphaValue;
        config->globalKeyCombo = globalKeyCombo;
    }
};

}  // namespace

ImportData::ImportData() : exportImportData(ExportImportData::make()) {}

void ImportData::importDataFromFile() {
    logExchange("-> importDataFromFile");
    auto panel = platform::OpenPanel::make();
    panel->setShowsHiddenFiles(false);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setCanCreateDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setAllowedFileTypes({ExportImportManager::defaultFileExtension});
    panel->setMessage(L10n::importConfigMessage);
    if (panel->runModal() != platform::modalresponse::ok) {
        logExchange("<- importDataFromFile");
        return;
    }
    if (panel->URLs().empty()) return;
    const platform::URL url = panel->URLs().front();
    // The file chosen may be on a disk that does not answer: it is looked
    // at on a worker, and the warning shows once the disk has answered.
    using platform::dispatch::Queue;
    const auto sandbox = SandboxFileAccess::shared();
    Queue::global()->async([sandbox, url, self = ExportImportManager::shared()->importData] {
        std::optional<SandboxFileAccess::Examination> examined;
        if (isReachable(url)) examined = sandbox->examine(url, Permissions::readAccess());
        Queue::main()->async([sandbox, url, self, examined] {
            if (!examined || !confirmImportWarning()) return;
            sandbox->requestAccessLettingWindowAnswer(*examined, [self, url](const SandboxFileAccess::Result& result) {
                if (result.succeeded()) self->importFromURL(url);
            });
            logExchange("<- importDataFromFile");
        });
    });
}

bool ImportData::confirmImportWarning() {
    auto alert = platform::Alert::make();
    alert->setAlertStyle(platform::AlertStyle::warning);
    alert->setMessageText(L10n::dialogtext_ImportWarning);
    alert->addButton(L10n::dialogtext_cancel);
    alert->addButton(L10n::dialogtext_ok);
    return alert->runModal() == platform::Alert::responseForButton(1);
}

struct ImportData::FileRead {
    enum class Outcome { read, unreachable, unreadable, unusable, stopped };
    Outcome outcome = Outcome::stopped;
    // Why, when the file could not be had or used, or the work stopped.
    std::string error;
    ExportFileFailure failure = ExportFileFailure::notAnExportFile;
    std::optional<ExportFileContent> content;
};

namespace {

// Everything of an import that touches the file, on a worker: the file may
// be large, on a slow disk, or no file at all but a pipe nobody writes to.
ImportData::FileRead readOnWorker(const platform::URL& url) {
    using Outcome = ImportData::FileRead::Outcome;
    ImportData::FileRead read;
    // Nothing above a worker's block catches: an exception (out of memory on
    // a hostile file) would end the program; it ends the import instead.
    try {
        if (!isReachable(url)) {
            read.outcome = Outcome::unreachable;
            return read;
        }
        auto bytes = readImportFile(url, read.error);
        if (!bytes) {
            read.outcome = Outcome::unreadable;
            return read;
        }
        logExchange("Importfile successfully loaded");
        logExchange("Extracting Data from Importfile ...");
        // The entries' looks at their files go to further workers together,
        // as at a launch, rather than one after the other here.
        EntryFileChecks fileChecks;
        auto result = readExportFile(*bytes);
        fileChecks.finish();
        if (!result.content) {
            read.outcome = Outcome::unusable;
            read.failure = result.failure;
            read.error = std::move(result.error);
            return read;
        }
        read.content = std::move(result.content);
        read.outcome = Outcome::read;
    } catch (const std::exception& e) {
        read = {};
        read.error = e.what();
    } catch (...) {
        read = {};
        read.error = "an unknown failure";
    }
    return read;
}

}  // namespace

void ImportData::importFromURL(const platform::URL& url, Completion done) {
    platform::assertMainThread("ImportData::importFromURL");
    const auto manager = ExportImportManager::shared();
    if (refusedWhileBusy(url.lastPathComponent())) {
        if (done) done(false);
        return;
    }
    // Busy from here until the data is replaced, on every path; the proxies
    // feed nothing into the lists meanwhile.
    auto running = std::make_shared<ExportImportManager::Running>(ExportImportManagerState::importRunning, true);
    // Every window was closed for the import: the tray icon (or a small
    // window where there is no tray) tells why none opens while the file is
    // read.
    AppDelegate::shared()->setBusyText("Importing " + platform::text::onOneLine(url.lastPathComponent()) + "…");
    logExchange("Loading Importfile");
    const auto self = manager->importData;
    self->importUnderWay_ = url.path();
    platform::dispatch::Queue::global()->async([url, self, running = std::move(running), done = std::move(done)]() mutable {
        auto read = std::make_shared<FileRead>(readOnWorker(url));
        platform::dispatch::Queue::main()->async(
            [self, read, running = std::move(running), done = std::move(done)]() mutable {
                // Held here, so that even an exception leaving this block
                // returns the manager to idle with the proxies on.
                auto holding = std::move(running);
                self->importUnderWay_.reset();
                // The wait the busy word stood for is over once the file is
                // read. Kept up to the end, the small window of a desktop
                // without a tray stood beside the alert that tells the import
                // failed, or came up over it, still saying it imported.
                AppDelegate::shared()->setBusyText("");
                const bool replaced = self->finishImport(*read);
                holding.reset();
                if (done) done(replaced);
            });
    });
}

bool ImportData::finishImport(FileRead& read) {
    // Nothing above this catches: an exception here (a fault anywhere in the
    // replacement) would end the program. It ends the import instead, with
    // one alert, and whatever had been replaced already is put back.
    const ImportedState before = ImportedState::now();
    try {
        if (read.outcome == FileRead::Outcome::stopped) throw std::runtime_error(read.error);
        return applyRead(read);
    } catch (const std::exception& e) {
        logExchangeError(std::string("!! Import stopped: ") + e.what());
    } catch (...) {
        logExchangeError("!! Import stopped by an unknown failure");
    }
    try {
        before.restore();
        DataStorage::shared()->rebuildData(RebuildDataReason::importData);
        HotKeyManager::shared()->registerAllHotKeys();
    } catch (...) {
        logExchangeError("!! The data from before the import could not be rebuilt");
    }
    showAlert("The file could not be imported. Nothing was changed.", kImportError);
    return false;
}

bool ImportData::applyRead(FileRead& read) {
    using Outcome = FileRead::Outcome;
    // The user chose this file and confirmed: every failure from here on is
    // shown, not only logged.
    if (read.outcome == Outcome::unreachable) {
        logExchangeError("Importfile is not reachable");
        showAlert("The file to import could not be found.", kImportError);
        return false;
    }
    if (read.outcome == Outcome::unreadable) {
        logExchangeError("Importfile failed to load");
        logExchangeError(read.error);
        // Why, too: a file far too large, one the user may not read and a
        // failing disk each want something else done. The reason names the
        // file, whose name may hold a line break: the alert's lines are its own.
        showAlert("The file to import could not be read.\n" + platform::text::onOneLine(read.error), kImportError);
        return false;
    }
    if (read.outcome == Outcome::unusable || !read.content) {
        logExchangeError("WARNING: Error while extracting Data");
        logExchangeError(read.error);
        showExtractionAlert(read.failure);
        return false;
    }
    auto& content = *read.content;
    exportImportData = content.record;
    logExchange("Data successfully extracted");
    logExchange("Beginning Import");

    importAllDataArray(std::move(content.entries));
    importTagDataArray(std::move(content.tags));
    importURLTemplateArray(std::move(content.templates));
    importGlobalHotkey(content.globalKeyCombo);
    applySettings(*content.record);
    logExchange("Import successfully completed");

    logExchange("Save and refresh Data from Import");
    // The file's entries were read in full: a count over them is the truth.
    TagManager::shared()->setStoredEntriesUnreadable(false);
    TagManager::shared()->validateTagSymbols();
    // The application search reports only changes of its results, and an
    // import changes none of them: every application it knows comes back now,
    // as at a launch, rather than at the next start.
    if (const auto& search = DataStorage::shared()->proxySpotlightQueryFSAllApps())
        search->addKnownApplications();
    DataStorage::shared()->rebuildData(RebuildDataReason::importData);
    // The hotkeys held are still those of the data just replaced: a
    // combination the file no longer gives would go on opening its entry, the
    // file's own would do nothing, until the next start.
    HotKeyManager::shared()->registerAllHotKeys();
    // The user waits on this save: one that fails is told each time, also
    // when a failed save of the settings was told earlier in this run (the
    // saves that follow on their own are only logged), or the user would
    // believe the import kept.
    AppDelegate::shared()->config->saveConfigAnswering(
        [](const std::optional<platform::UserDefaults::SaveFailure>& failure) {
            if (!failure) {
                logExchange("Save and refresh Data from Import successfully completed");
                return;
            }
            logExchangeError("!! The imported data could not be saved: " + failure->reason);
            showAlert("The imported entries and settings could not be saved",
                      "Frelt could not write the settings file " + platform::text::onOneLine(failure->file.string()) +
                          ": " + failure->reason +
                          ".\nThe imported entries and settings are in use now, but the file keeps the settings saved "
                          "before the import: Frelt starts with those the next time, unless that folder can be "
                          "written again before it quits.");
        });
    return true;
}

void ImportData::importAllDataArray(std::vector<TableViewItem::Ptr> entries) {
    logExchange("-> importAllDataArray");
    const auto store = DataStorage::shared();
    log(LogCategory::importExport, LogLevel::Default, "Available Items: %{public}@", store->allData()->count());
    store->allData()->removeAll();
    if (const auto list = store->currentData()) list->removeAll();
    if (const auto list = store->currentDataConfig()) list->removeAll();
    store->emptyTrash();
    log(LogCategory::importExport, LogLevel::Default, "%{public}@ Items available after clearance",
        store->allData()->count());
    if (!entries.empty()) {
        log(LogCategory::importExport, LogLevel::Default, "loaded %{public}@ Items", entries.size());
        store->allData()->appendContentsOf(std::move(entries));
    }
    logExchange("<- importAllDataArray");
}

void ImportData::importTagDataArray(std::vector<iconTag::Ptr> tags) {
    logExchange("-> importTagDataArray");
    const auto& registry = TagManager::shared()->allAvailableTags();
    registry->removeAll();
    registry->appendContentsOf(std::move(tags));
    logExchange("<- importTagDataArray");
}

void ImportData::importURLTemplateArray(std::vector<std::shared_ptr<urlTemplateData>> templates) {
    logExchange("-> importURLTemplateArray");
    URLManager::shared()->urlTemplates = std::move(templates);
    logExchange("<- importURLTemplateArray");
}

void ImportData::importGlobalHotkey(const std::optional<KeyCombo::Ptr>& combo) {
    logExchange("-> importGlobalHotkey");
    if (combo) AppDelegate::shared()->config->globalKeyCombo = *combo;
    logExchange("<- importGlobalHotkey");
}

void ImportData::applySettings(const ExportImportData& record) {
    // The window size and the two drawing flags stay as they are here.
    const auto config = AppDelegate::shared()->config;
    auto& center = platform::NotificationCenter::defaultCenter();
    config->windowViewStyle = offeredChoice("windowViewStyle", record.windowViewStyle, config->availableWindowStyles);
    config->clickType = offeredChoice("clickType", record.clickType, config->availableClickTypes);
    config->mainPopoverAnimated = record.mainPopoverAnimated;
    config->alternateFolderBrowser = record.alternateFolderBrowser;
    config->customSpotlightSearchScope = record.customSpotlightSearchScope;
    center.post(Notifications::customSpotlightSearchScopeChanged);
    config->searchForComments = record.searchForComments;
    config->searchForTags = record.searchForTags;
    config->selectingTagsInMainWindowLaunchAll = record.selectingTagsInMainWindowLaunchAll;
    config->useSmallModeInMainView = record.useSmallModeInMainView;
    center.post(Notifications::useSmallModeInMainViewChanged);
    config->showPathInMainView = record.showPathInMainView;
    center.post(Notifications::showPathInMainViewChanged);
    const float alpha = record.entryBackgroundAlphaValue;
    config->entryBackgroundAlphaValue = (std::isnan(alpha) || alpha < 0.0f || alpha > 1.0f) ? 0.2f : alpha;
}

}  // namespace frelt
