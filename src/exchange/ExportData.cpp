#include "exchange/ExportData.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "app/AppDelegate.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/ExportImportManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/Text.h"
#include "sources/urls/URLManager.h"
#include "store/ShowAlert.h"
#include "store/TagManager.h"

namespace frelt {

namespace {

using platform::ArchiveArray;
using platform::ArchiveObject;

constexpr const char* kExportError = "Error: Export";

// The export's failure, with why where that is known: a full disk, a
// read-only folder and a missing permission each ask something else of the
// user, and the bare message named none of them. A backup's file name is the
// program's own choice and tells the user nothing: its folder does, with what
// the failure leaves as it was (a backup fails at quit, when the user may
// fear for the data itself).
//
// The file's name stands on the line of its sentence whatever it holds: a
// line break in it began a new line of the alert in the middle of the name.
void showSaveFailure(const std::string& reason, const platform::URL& url, ExportData::Kind kind) {
    using platform::text::onOneLine;
    std::string message = "Failed to save configuration to file!";
    if (kind == ExportData::Kind::backup) {
        std::string why = reason;
        const std::string quoted = " \"" + url.path() + "\"";
        if (const auto at = why.find(quoted); at != std::string::npos) why.erase(at, quoted.size());
        message += "\nNo backup was made in " + onOneLine(std::filesystem::path(url.path()).parent_path().string()) +
                   (why.empty() ? "" : ": " + onOneLine(why)) +
                   ".\nThe entries and settings are not affected, and the earlier backups are kept.";
    } else if (!reason.empty()) {
        // The reason is written to follow a colon ("cannot write ..."); on a
        // line of its own it begins a sentence.
        std::string sentence = onOneLine(reason);
        sentence.front() = platform::text::asciiUpper(sentence.front());
        message += "\n" + sentence;
    }
    showAlert(message, "Error: Configuration");
}

// Every window was closed for the export, and none opens until its file is
// written: seconds for a large store, in which the hotkey and the tray's
// commands did nothing without a word. The tray icon, or a small window
// where there is no tray, says why, as for an import. It ends before any
// alert of the outcome, which it would otherwise stand beside.
void sayExporting(const platform::URL& url) {
    AppDelegate::shared()->setBusyText("Exporting " + platform::text::onOneLine(url.lastPathComponent()) + "…");
}
void stopSayingExporting() { AppDelegate::shared()->setBusyText(""); }

std::mutex gInjectorMutex;
ExportData::StepFaultInjector gStepFaultInjector;

bool injectedFailure(ExportData::Step step) {
    std::lock_guard lock(gInjectorMutex);
    return gStepFaultInjector && gStepFaultInjector(step);
}

// One nested archive into `into`, between the step's two log lines; on
// failure the step's alert is shown and nothing is stored.
bool storeNested(ExportData::Step step, const char* name, const ArchiveObject& root, const char* alertMessage,
                 std::optional<platform::Data>& into) {
    logExchange(std::string("-> ") + name);
    std::string error;
    std::optional<platform::Data> data;
    if (injectedFailure(step))
        error = "failure injected";
    else
        data = exportArchive(root, &error);
    if (!data) {
        logExchangeError(std::string("!! ") + alertMessage + ": " + error);
        showAlert(alertMessage, kExportError);
        return false;
    }
    into = std::move(data);
    logExchange(std::string("<- ") + name);
    return true;
}

template <class T>
ArchiveArray archiveList(const std::vector<std::shared_ptr<T>>& objects) {
    ArchiveArray list;
    list.reserve(objects.size());
    for (const auto& object : objects) list.emplace_back(object);
    return list;
}

}  // namespace

ExportData::ExportData() : exportImportData(ExportImportData::make()) {}

void ExportData::setStepFaultInjector(StepFaultInjector injector) {
    std::lock_guard lock(gInjectorMutex);
    gStepFaultInjector = std::move(injector);
}

// --- The archive ------------------------------------------------------------------------

void ExportData::exportDataToFile() {
    logExchange("-> exportDataToFile");
    // Archiving and writing a large store takes seconds (a hundred thousand
    // entries held the window for three): they go to a worker.
    if (auto file = chooseFileToSave(ExportImportManager::defaultFileExtension)) {
        auto url = file->url;
        writeWhenPermitted(std::move(*file), [self = ExportImportManager::shared()->exportData,
                                              url = std::move(url)](FileWriteUnderWay writing) {
            self->exportAllOnWorker(url, true, Kind::file, nullptr, std::move(writing), {}, {});
        });
    }
    logExchange("<- exportDataToFile");
}

bool ExportData::exportAll(const platform::URL& url, bool purgeUnusedTags, Kind kind) {
    if (DataStorage::shared()->allData()->isEmpty()) return false;
    ExportImportManager::Running running(ExportImportManagerState::exportRunning, true);
    // Nothing above this catches: an exception would end the program (at
    // quit, before the backup is on disk). The file is written atomically
    // and the tags are purged last, so a stopped export changed nothing.
    try {
        return exportAllRunning(url, purgeUnusedTags, kind);
    } catch (const std::exception& e) {
        logExchangeError(std::string("!! ExportAll stopped: ") + e.what());
    } catch (...) {
        logExchangeError("!! ExportAll stopped by an unknown failure");
    }
    showSaveFailure("", url, kind);
    return false;
}

bool ExportData::exportAllRunning(const platform::URL& url, bool purgeUnusedTags, Kind kind) {
    logExchange("# ExportAll #");

    // A fresh record every time: what an earlier export carried (a template
    // list or a hotkey since cleared) must not come back.
    auto record = ExportImportData::make();
    if (!exportTagDataArray(*record, purgeUnusedTags) || !exportAllDataArray(*record) || !exportGlobalHotkey(*record) ||
        !exportURLTemplatesArray(*record)) {
        logExchangeError("!! ExportAll stopped, no file was written");
        return false;
    }

    copySettings(*record);
    exportImportData = record;

    std::string error;
    auto data = exportArchive(ArchiveObject(record), &error);
    // A backup's folder is the program's own; an export's is the one the user chose.
    const auto missingFolder =
        kind == Kind::backup ? platform::MissingFolder::create : platform::MissingFolder::refuse;
    if (!data || !platform::writeFileAtomically(url.path(), *data, &error, missingFolder)) {
        logExchangeError("!! Failed to save configuration to file: " + error);
        showSaveFailure(error, url, kind);
        return false;
    }
    // Only now, so that a failed export changes nothing.
    if (purgeUnusedTags) TagManager::shared()->removeUnusedTags();
    return true;
}

void ExportData::copySettings(ExportImportData& record) {
    // hotkeyBorder and translucentBackgroundRight keep the fresh record's false.
    const auto config = AppDelegate::shared()->config;
    record.windowViewStyle = config->windowViewStyle;
    record.clickType = config->clickType;
    record.mainPopoverAnimated = config->mainPopoverAnimated;
    record.alternateFolderBrowser = config->alternateFolderBrowser;
    record.customSpotlightSearchScope = config->customSpotlightSearchScope;
    record.searchForComments = config->searchForComments;
    record.searchForTags = config->searchForTags;
    record.selectingTagsInMainWindowLaunchAll = config->selectingTagsInMainWindowLaunchAll;
    record.entryBackgroundAlphaValue = config->entryBackgroundAlphaValue;
    record.useSmallModeInMainView = config->useSmallModeInMainView;
    record.showPathInMainView = config->showPathInMainView;
    record.mainWindowHeight = config->mainWindowHeight;
    record.mainWindowWidth = config->mainWindowWidth;
}

void ExportData::exportBackupOnWorker(const platform::URL& url, std::function<void(bool written)> done,
                                      BackupSteps steps) {
    exportAllOnWorker(url, false, Kind::backup, std::move(done), nullptr, {}, std::move(steps));
}

void ExportData::exportAllOnWorker(const platform::URL& url, bool purgeUnusedTags, Kind kind,
                                   std::function<void(bool written)> done) {
    exportAllOnWorker(url, purgeUnusedTags, kind, std::move(done), nullptr, {}, {});
}

std::shared_ptr<ExportData::PendingExport> ExportData::beginExportAtQuit(const platform::URL& url,
                                                                         bool purgeUnusedTags, Kind kind,
                                                                         BackupSteps steps) {
    const std::shared_ptr<PendingExport> pending(new PendingExport(url, kind));
    const std::weak_ptr<PendingExport> weak = pending;
    exportAllOnWorker(
        url, purgeUnusedTags, kind,
        [weak](bool written) {
            if (const auto p = weak.lock()) p->written = written;
        },
        nullptr,
        // Held by the worker: a wait that gave up leaves it behind, and the
        // write under way ends here, as finish() is what waits for it.
        [pending](std::function<void()> lastStep, FileWriteUnderWay writing) {
            writing.reset();
            {
                std::lock_guard lock(pending->mutex);
                pending->lastStep = std::move(lastStep);
            }
            pending->archived.signal();
        },
        std::move(steps));
    return pending;
}

bool ExportData::PendingExport::finish(platform::dispatch::Duration timeout) {
    platform::assertMainThread("ExportData::PendingExport::finish");
    // Answered before anything went to a worker (no entries, a list that
    // could not be archived).
    if (written) return *written;
    if (!archived.waitFor(timeout)) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        const std::string within = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
        logExchangeError("!! The backup was not written within " + within + ": the quit goes on without it");
        // Said as a failed write is: the user would otherwise take the
        // backup for made.
        showSaveFailure("the disk did not answer within " + within, url, kind);
        return false;
    }
    std::function<void()> step;
    {
        std::lock_guard lock(mutex);
        step.swap(lastStep);
    }
    if (step) step();
    return written.value_or(false);
}

void ExportData::exportAllOnWorker(const platform::URL& url, bool purgeUnusedTags, Kind kind,
                                   std::function<void(bool written)> done, FileWriteUnderWay writing,
                                   HandOver handOver, BackupSteps steps) {
    platform::assertMainThread("ExportData::exportAllOnWorker");
    if (!writing) writing = beginFileWrite(url.path());
    // The last step tells the outcome: a quit waits for it too, and runs it.
    if (!handOver)
        handOver = [](std::function<void()> lastStep, FileWriteUnderWay held) {
            continueFileWrite([lastStep = std::move(lastStep), held = std::move(held)](bool) { lastStep(); });
        };
    // A backup's steps on the worker come even without entries: the
    // folder's clean-up is theirs.
    const bool anyEntries = !DataStorage::shared()->allData()->isEmpty();
    if (!anyEntries && !steps.prepare) {
        if (done) done(false);
        return;
    }
    // Busy until the file is written; the lists may go on changing, as the
    // backup holds copies of them.
    auto running = std::make_shared<ExportImportManager::Running>(ExportImportManagerState::exportRunning, false);
    auto record = ExportImportData::make();
    platform::ArchiveArray entries;
    bool taken = !anyEntries;
    if (anyEntries) {
        try {
            logExchange("# ExportAll #");
            // Tags, templates and the hotkey are few: archived here at once.
            taken = exportTagDataArray(*record, purgeUnusedTags) && exportGlobalHotkey(*record) &&
                    exportURLTemplatesArray(*record);
            if (taken) {
                copySettings(*record);
                entries = TableViewItem::storedFieldsWorthSaving(*DataStorage::shared()->allData()->snapshot());
            } else {
                logExchangeError("!! ExportAll stopped, no file was written");
            }
        } catch (const std::exception& e) {
            logExchangeError(std::string("!! ExportAll stopped: ") + e.what());
            showSaveFailure("", url, kind);
        }
    }
    if (!taken) {
        running.reset();
        if (done) done(false);
        return;
    }
    struct Outcome {
        // A backup's steps said that no file is to be written.
        bool passedOver = false;
        bool entriesArchived = false;
        bool written = false;
        std::string error;
    };
    const auto self = ExportImportManager::shared()->exportData;
    // A backup's folder is the program's own; an export's is the one the user chose.
    const auto missingFolder =
        kind == Kind::backup ? platform::MissingFolder::create : platform::MissingFolder::refuse;
    // A backup is made at quit or from its dialog, which stays open.
    if (kind == Kind::file) sayExporting(url);
    platform::dispatch::Queue::global()->async([self, url, record, missingFolder, purgeUnusedTags, kind, anyEntries,
                                                entries = std::move(entries), running = std::move(running),
                                                done = std::move(done), handOver = std::move(handOver),
                                                writing = std::move(writing), steps = std::move(steps)]() mutable {
        Outcome outcome;
        // Nothing above a worker's block catches.
        try {
            std::optional<platform::Data> archive;
            if ((steps.prepare && !steps.prepare(anyEntries)) || !anyEntries) outcome.passedOver = true;
            else if (injectedFailure(Step::entries)) outcome.error = "failure injected";
            else archive = exportArchive(ArchiveObject(std::move(entries)), &outcome.error);
            outcome.entriesArchived = archive.has_value();
            if (archive) {
                record->allDataArchive = std::move(archive);
                const auto file = exportArchive(ArchiveObject(record), &outcome.error);
                // Compared before the write: on a full disk the write of a
                // backup the newest one holds already failed, and said so.
                if (file && steps.repeats && steps.repeats(*file)) outcome.passedOver = true;
                else
                    outcome.written =
                        file && platform::writeFileAtomically(url.path(), *file, &outcome.error, missingFolder);
            }
        } catch (const std::exception& e) {
            outcome.error = e.what();
        } catch (...) {
            outcome.error = "an unknown failure";
        }
        entries.clear();  // the copies go here, on the worker
        handOver([self, url, record, purgeUnusedTags, kind, outcome = std::move(outcome),
                  running = std::move(running), done = std::move(done)]() mutable {
            auto holding = std::move(running);
            if (kind == Kind::file) stopSayingExporting();
            if (outcome.passedOver) {
                // Nothing went wrong: the steps that passed it over keep their reason.
            } else if (!outcome.entriesArchived) {
                logExchangeError("!! Error saving allDataArray to ExportFile: " + outcome.error);
                showAlert("Error saving allDataArray to ExportFile", kExportError);
                logExchangeError("!! ExportAll stopped, no file was written");
            } else if (!outcome.written) {
                logExchangeError("!! Failed to save configuration to file: " + outcome.error);
                showSaveFailure(outcome.error, url, kind);
            } else {
                self->exportImportData = record;
                // Only now, so that a failed export changes nothing.
                if (purgeUnusedTags) TagManager::shared()->removeUnusedTags();
            }
            holding.reset();
            if (done) done(outcome.written);
        }, std::move(writing));
    });
}

bool ExportData::exportTagDataArray(ExportImportData& record, bool purgeUnusedTags) {
    const auto tagManager = TagManager::shared();
    const auto tags = tagManager->allAvailableTags()->snapshot();
    if (tags->empty()) return true;
    // The save at quit's rule: before a completed count over entries that
    // were all read, "unused" says nothing, and every tag goes into the file.
    const bool dropUnused = purgeUnusedTags && tagManager->mayDropUnusedTags() &&
                            !std::all_of(tags->begin(), tags->end(),
                                         [](const iconTag::Ptr& t) { return t && t->tagUsed(); });
    std::vector<iconTag::Ptr> kept;
    for (const auto& tag : *tags)
        if (tag && (!dropUnused || tag->tagUsed()) && tag->shouldSavedToConfig()) kept.push_back(tag);
    return storeNested(Step::tags, "exportTagDataArray", ArchiveObject(archiveList(kept)),
                       "Error saving arrayOfAllTags to ExportFile", record.allTagsArchive);
}

bool ExportData::exportAllDataArray(ExportImportData& record) {
    const auto entries = DataStorage::shared()->allData()->snapshot();
    if (entries->empty()) return true;
    std::vector<TableViewItem::Ptr> kept;
    for (const auto& entry : *entries)
        if (entry && entry->shouldSavedToConfig()) kept.push_back(entry);
    return storeNested(Step::entries, "exportAllDataArray", ArchiveObject(archiveList(kept)),
                       "Error saving allDataArray to ExportFile", record.allDataArchive);
}

bool ExportData::exportGlobalHotkey(ExportImportData& record) {
    const auto combo = AppDelegate::shared()->config->globalKeyCombo;
    return !combo || storeNested(Step::globalHotkey, "exportGlobalHotkey", ArchiveObject(combo),
                                 "Error saving globalKeyCombo_KeyName to ExportFile", record.globalKeyCombo);
}

bool ExportData::exportURLTemplatesArray(ExportImportData& record) {
    const auto& templates = URLManager::shared()->urlTemplates;
    return templates.empty() ||
           storeNested(Step::urlTemplates, "exportURLTemplatesArray", ArchiveObject(archiveList(templates)),
                       "Error saving URLTemplatesArray to ExportFile", record.urlTemplateArchive);
}

// --- The CSV list --------------------------------------------------------------------------

void ExportData::exportDataToCSV(const std::shared_ptr<DataStorage::EntryArray>& items) {
    auto file = chooseFileToSave(ExportImportManager::defaultTextExtension);
    if (!file) return;
    logExchange("Exporting to CSV");
    auto url = file->url;
    writeWhenPermitted(std::move(*file), [self = ExportImportManager::shared()->exportData, url = std::move(url),
                                          items](FileWriteUnderWay writing) {
        self->writeCSVOnWorker(url, items, std::move(writing));
    });
}

namespace {

void sayCSVFailure(const std::string& error) {
    logExchangeError("!! Writing the CSV list failed: " + error);
    showAlert("Error on writing strings to file: " + platform::text::onOneLine(error), kExportError);
}

bool writeCSVText(const platform::URL& url, const std::string& text, std::string& error) {
    return platform::writeFileAtomically(url.path(), platform::Data(text.begin(), text.end()), &error,
                                         platform::MissingFolder::refuse);
}

}  // namespace

bool ExportData::writeCSV(const platform::URL& url, const std::shared_ptr<DataStorage::EntryArray>& items) {
    // One read of the list: the lines show it as it was at this moment.
    const auto entries = items ? items->snapshot() : nullptr;
    if (!entries || entries->empty()) return false;
    ExportImportManager::Running running(ExportImportManagerState::exportRunning, false);
    const auto text = csvTextOrSaid(*entries);
    if (!text) return false;
    std::string error;
    if (writeCSVText(url, *text, error)) return true;
    sayCSVFailure(error);
    return false;
}

void ExportData::writeCSVOnWorker(const platform::URL& url, const std::shared_ptr<DataStorage::EntryArray>& items,
                                  FileWriteUnderWay writing) {
    const auto entries = items ? items->snapshot() : nullptr;
    if (!entries || entries->empty()) return;
    // Busy until the file is written, as an export is.
    auto running = std::make_shared<ExportImportManager::Running>(ExportImportManagerState::exportRunning, false);
    auto text = csvTextOrSaid(*entries);
    if (!text) return;
    if (!writing) writing = beginFileWrite(url.path());
    sayExporting(url);
    // The folder chosen may be on a disk that does not answer: the window
    // goes on answering while the list is written.
    platform::dispatch::Queue::global()->async(
        [url, text = std::move(*text), running = std::move(running), writing = std::move(writing)]() mutable {
            std::string error;
            const bool written = writeCSVText(url, text, error);
            continueFileWrite(
                [written, error, running = std::move(running), writing = std::move(writing)](bool) mutable {
                    stopSayingExporting();
                    if (!written) sayCSVFailure(error);
                    running.reset();
                });
        });
}

std::optional<std::string> ExportData::csvTextOrSaid(const std::vector<TableViewItem::Ptr>& entries) {
    try {
        std::vector<std::string> lines{"Name,Path,Tags,Hotkey,Comment"};
        lines.reserve(entries.size() + 1);
        for (const auto& entry : entries)
            if (entry) csvRow(*entry, lines);
        return joined(lines, "\n");
    } catch (const std::exception& e) {
        logExchangeError(std::string("!! Writing the CSV list stopped: ") + e.what());
        showAlert(std::string("Error on writing strings to file: ") + e.what(), kExportError);
    } catch (...) {
        logExchangeError("!! Writing the CSV list stopped by an unknown failure");
        showAlert("Error on writing strings to file: unknown failure", kExportError);
    }
    return std::nullopt;
}

std::string ExportData::csvField(std::string_view text) {
    // Quoted, with every inner quote doubled, so that commas, quotes and line
    // breaks stay inside the field for any reader of the format.
    std::string field = "\"";
    // A spreadsheet opening the list takes a cell that begins with one of
    // these as a formula, quoted or not: a name "=1+1" showed 2, and a name
    // or link made to call another program ran it. An apostrophe first keeps
    // the cell the text it is, as the spreadsheets write such a cell.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) field += '\'';
    for (char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    field += '"';
    return field;
}

void ExportData::csvRow(const TableViewItem& entry, std::vector<std::string>& lines) {
    const std::string tags = joined(entry.tags(), ",");
    const auto& hotkey = entry.hotkey();
    lines.push_back(csvField(entry.name()) + "," + csvField(entry.path()) + "," + csvField(tags) + "," +
                    csvField(hotkey ? hotkey->displayString() : std::string()) + "," + csvField(entry.comment()));
}

}  // namespace frelt
