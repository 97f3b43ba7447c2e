#pragma once
// Writes the export file (the user's export and the versioned backups) and
// the CSV list of entries. Everything runs on the main thread, but for the
// archiving and writing of the user's export and of a backup made from the
// backup dialog.
//
// An export is all or nothing: its record is built afresh from the live data
// and settings every time, each nested archive must succeed, and the file is
// written atomically, so a failure leaves any earlier file untouched and
// writes nothing. The user's export drops the tags no entry uses, once the
// file is written.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <mutex>
#include <optional>

#include "exchange/ExchangeFiles.h"
#include "exchange/ExportImportData.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/URL.h"
#include "store/DataStorage.h"

namespace frelt {

class ExportData {
public:
    ExportData();

    // The record of the latest export.
    ExportImportData::Ptr exportImportData;

    // --- The archive ------------------------------------------------------------------
    // The user's export command: a save panel, then exportAllOnWorker with
    // unused tags dropped.
    void exportDataToFile();
    // What the file is to the user, for what a failure says: a file of their
    // own choosing, or a versioned backup in the program's backup folder.
    enum class Kind { file, backup };
    // Writes the whole archive to `url`. Nothing happens for an empty entry
    // list. Answers whether the file was written; failures were shown.
    bool exportAll(const platform::URL& url, bool purgeUnusedTags, Kind kind = Kind::file);
    // What a backup does on the worker that writes it, as its folder may
    // lie on a disk that does not answer (a network volume gone away):
    // `prepare` first, with whether there are entries to back up, answers
    // whether the file is to be written at all (the folder's clean-up and
    // checks go here, and the reason for a refusal is the caller's to keep);
    // `repeats`, with the file's bytes once archived, whether an earlier
    // backup holds them already, in which case none is written. A refusal
    // and a repeat are no failure: nothing is shown for them.
    struct BackupSteps {
        std::function<bool(bool anyEntries)> prepare;
        std::function<bool(const platform::Data& file)> repeats;
    };
    // A backup written without holding the window: what goes into it is
    // taken here, as it is at this moment, and the entries' archive and the
    // file itself, with its wait for the disk, are made on a worker. `done`
    // runs on the main thread with whether the file was written; a failure
    // was shown. Nothing is written for an empty entry list.
    void exportBackupOnWorker(const platform::URL& url, std::function<void(bool written)> done,
                              BackupSteps steps = {});
    // The same for any export: with `purgeUnusedTags`, the tags no entry
    // uses are left out of the file and dropped once it is written.
    void exportAllOnWorker(const platform::URL& url, bool purgeUnusedTags, Kind kind,
                           std::function<void(bool written)> done);
    // A backup begun at quit, whose last step the main queue would never
    // run: `finish()`, on the main thread, waits for the file, at most
    // `timeout` (a disk that does not answer must not hold the quit for
    // ever), then takes that step, a failure shown, as is a file not
    // written within that time; it answers whether the file was written.
    class PendingExport {
    public:
        bool finish(platform::dispatch::Duration timeout);

    private:
        friend class ExportData;
        PendingExport(platform::URL url, Kind kind) : url(std::move(url)), kind(kind) {}
        const platform::URL url;
        const Kind kind;
        std::mutex mutex;
        platform::dispatch::Semaphore archived;
        std::function<void()> lastStep;
        std::optional<bool> written;
    };
    // As exportAllOnWorker, the file archived and written on a worker while
    // the caller goes on; the caller ends it with finish().
    std::shared_ptr<PendingExport> beginExportAtQuit(const platform::URL& url, bool purgeUnusedTags, Kind kind,
                                                     BackupSteps steps = {});

    // The four nested archives, each into `record`; false (after its alert)
    // when archiving failed. A list with nothing to write leaves its archive
    // absent.
    bool exportTagDataArray(ExportImportData& record, bool purgeUnusedTags);
    bool exportAllDataArray(ExportImportData& record);
    bool exportGlobalHotkey(ExportImportData& record);
    bool exportURLTemplatesArray(ExportImportData& record);

    // --- The CSV list -------------------------------------------------------------------
    // A save panel, then writeCSVOnWorker with `items`.
    void exportDataToCSV(const std::shared_ptr<DataStorage::EntryArray>& items);
    // Writes the header and one line per entry; nothing for an empty list.
    // Answers whether the file was written; a failure was shown.
    bool writeCSV(const platform::URL& url, const std::shared_ptr<DataStorage::EntryArray>& items);
    // As writeCSV, the lines made at once, the file written on a worker; a
    // failure is shown on the main thread once the disk has answered.
    // `writing` is the write under way since the file was chosen; none begins one.
    void writeCSVOnWorker(const platform::URL& url, const std::shared_ptr<DataStorage::EntryArray>& items,
                          FileWriteUnderWay writing = nullptr);
    // Appends the entry's line: name, path, tags joined by ",", the hotkey's
    // display text and the comment, each quoted with inner quotes doubled,
    // and one that a spreadsheet would run as a formula after an apostrophe.
    static void csvRow(const TableViewItem& entry, std::vector<std::string>& lines);
    static std::string csvField(std::string_view text);

    // --- Tests ------------------------------------------------------------------------
    enum class Step { tags, entries, globalHotkey, urlTemplates };
    // Answers true to make a nested step fail as if archiving had failed;
    // null restores normal operation.
    using StepFaultInjector = std::function<bool(Step step)>;
    static void setStepFaultInjector(StepFaultInjector injector);

private:
    // exportAllOnWorker, held as `writing` (the write under way since the
    // file was chosen; none begins one), its last step handed with the write
    // to `handOver` for the main thread to run; none hands both to
    // continueFileWrite.
    using HandOver = std::function<void(std::function<void()> lastStep, FileWriteUnderWay writing)>;
    void exportAllOnWorker(const platform::URL& url, bool purgeUnusedTags, Kind kind,
                           std::function<void(bool written)> done, FileWriteUnderWay writing, HandOver handOver,
                           BackupSteps steps);
    // The work of exportAll once the state says it is running.
    bool exportAllRunning(const platform::URL& url, bool purgeUnusedTags, Kind kind);
    // The settings every export carries, copied into `record`.
    static void copySettings(ExportImportData& record);
    // The header and the entries' lines; none when making them failed (said).
    static std::optional<std::string> csvTextOrSaid(const std::vector<TableViewItem::Ptr>& entries);
};

}  // namespace frelt
