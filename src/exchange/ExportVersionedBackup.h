#pragma once
// Versioned backups: export files named by a fresh UUID in the "Backup"
// folder of the documents folder. One is written at every quit and on demand;
// before each, all but the 20 newest are deleted, so at most 21 remain after.
// A backup's age is its file's creation date. The backup at quit and the
// one from the backup dialog look at the folder only on workers (it may lie
// on a disk that does not answer); the rest runs on the caller's thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/ExportData.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

namespace frelt {

class ExportVersionedBackup : public std::enable_shared_from_this<ExportVersionedBackup> {
public:
    static constexpr std::size_t numberOfBackupsKept = 20;
    static constexpr const char* backupFolderName = "Backup";

    // The backup folder, made with any missing folders above it; none when
    // it cannot be made.
    std::optional<platform::URL> backupFolderURL() const;
    // The backups' full paths, newest first; none when the folder cannot be
    // had or read. Hidden files and files of other types are not listed. A
    // file whose date cannot be read comes after the dated ones.
    std::optional<std::vector<std::string>> listBackupFiles() const;
    // Deletes every path after the 20th. A file that cannot be deleted is
    // reported on standard output and the others are still deleted.
    void removeOldBackups(const std::optional<std::vector<std::string>>& files) const;
    // Writes one new backup. A folder that cannot be made or written is
    // passed over (with a log line), and so is a store without entries;
    // `whyNot`, when given, then gets the reason for the user. A failed
    // write of the file is shown by the export itself. Answers whether a
    // file was written.
    bool createBackup(std::string* whyNot = nullptr) const;
    // Clear away what backups killed while writing left, list, prune,
    // create: at quit and from the backup dialog. Only of a store that was
    // loaded: a backup of what is left after the stored data could not be
    // read would push out one that holds it. Answers whether it ran;
    // `whyNot` is handed to createBackup.
    bool runBackupSequence(std::string* whyNot = nullptr) const;
    // The same at quit, in two steps: the new backup takes the lists and
    // settings as they are now; the folder's clean-up and checks, the
    // archive and the file are made on a worker while the quit saves the
    // settings, which takes as long at many entries; the answer, called on
    // the main thread, waits for all of it (at most `timeout`, after which
    // the backup is said not to be made) and tells what went wrong. Unused
    // tags are left out, as the settings' save at quit drops them. A backup
    // folder that cannot be made or written is told, as a backup that
    // cannot be written is: passed over in silence, every quit went without
    // its backup and the user never knew. A backup that the newest one
    // holds already is not written, and nothing is said of it.
    std::function<void()> beginBackupSequenceAtQuit(platform::dispatch::Duration timeout) const;
    // The same from the backup dialog, without holding the window: the
    // folder's clean-up and checks, the archive and the file are made on a
    // worker (see ExportData::exportBackupOnWorker). `done` runs on the
    // main thread once it is over, with the reason for the user when no
    // backup was made and the export did not say so itself, else empty.
    // Answers whether it ran; `done` runs only then.
    bool runBackupSequenceOnWorker(std::function<void(const std::string& whyNot)> done) const;

    // When the file at `path` was made: its birth time where the file system
    // records one, else its last modification; none when it cannot be examined.
    static std::optional<platform::Date> creationDate(const std::filesystem::path& path);
    // Tests: where the listing takes each file's date from (the birth time of
    // a file cannot be set); null restores creationDate.
    using CreationDateReader = std::function<std::optional<platform::Date>(const std::filesystem::path& path)>;
    static void setCreationDateReader(CreationDateReader reader);

private:
    // Whether the store may be backed up at all: not one that was not
    // loaded (said in the log).
    bool storeMayBeBackedUp() const;
    // What every sequence does before the backup is made: the clean-up of
    // temporary files and the pruning. The listing before the pruning.
    std::optional<std::vector<std::string>> clearAndPrune() const;
    // What runBackupSequence does first: nothing at all for a store that
    // was not loaded (false), else clearAndPrune.
    bool prepareBackup() const;
    // Why no backup can be made in `folder`, which is none when it could
    // not be made; none when one can.
    std::optional<std::string> folderRefusal(const std::optional<platform::URL>& folder) const;
    // The new backup's file, or none with the reason when none can be made.
    std::optional<platform::URL> newBackupURL(std::string* whyNot) const;
    // A name for the new backup in the folder, chosen without looking at it.
    static platform::URL freshBackupURL();
    // The reason a backup sequence on a worker made no backup, from the
    // worker to the main thread; empty when there is none to tell.
    class Refusal {
    public:
        void keep(std::string whyNot) {
            std::lock_guard lock(mutex_);
            whyNot_ = std::move(whyNot);
        }
        std::string taken() {
            std::lock_guard lock(mutex_);
            return std::move(whyNot_);
        }

    private:
        std::mutex mutex_;
        std::string whyNot_;
    };
    // The steps of a sequence on a worker (see ExportData::BackupSteps):
    // the clean-up and checks, their reason kept in `refusal`; at quit, a
    // backup the newest one holds is not written, and no lack of entries
    // is told.
    ExportData::BackupSteps stepsOnWorker(bool atQuit, const std::shared_ptr<Refusal>& refusal) const;
};

}  // namespace frelt
