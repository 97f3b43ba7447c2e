#pragma once
// Versioned backups: export files named by a fresh UUID in the "Backup"
// folder of the documents folder. One is written at every quit and on demand;
// before each, all but the 20 newest are deleted, so at most 21 remain after.
// A backup's age is its file's creation date. Everything runs on the main
// thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

namespace frelt {

class ExportVersionedBackup {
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
    // settings as they are now and is archived and written on a worker
    // while the quit saves the settings, which takes as long at many
    // entries; the answer, called on the main thread, waits for the file
    // (at most `timeout`) and tells what went wrong. Unused tags are left
    // out, as the settings' save at quit drops them. A backup folder that
    // cannot be made or written is told, as a backup that cannot be written
    // is: passed over in silence, every quit went without its backup and
    // the user never knew.
    std::function<void()> beginBackupSequenceAtQuit(platform::dispatch::Duration timeout) const;
    // The same from the backup dialog, without holding the window: the new
    // backup is archived and written on a worker (see
    // ExportData::exportBackupOnWorker). `done` runs on the main thread once
    // it is over, with the reason for the user when no backup was made and
    // the export did not say so itself, else empty. Answers whether it ran;
    // `done` runs only then.
    bool runBackupSequenceOnWorker(std::function<void(const std::string& whyNot)> done) const;

    // When the file at `path` was made: its birth time where the file system
    // records one, else its last modification; none when it cannot be examined.
    static std::optional<platform::Date> creationDate(const std::filesystem::path& path);
    // Tests: where the listing takes each file's date from (the birth time of
    // a file cannot be set); null restores creationDate.
    using CreationDateReader = std::function<std::optional<platform::Date>(const std::filesystem::path& path)>;
    static void setCreationDateReader(CreationDateReader reader);

private:
    // What both sequences do before the backup is made: nothing at all for
    // a store that was not loaded (false), else the clean-up and pruning.
    bool prepareBackup() const;
    // The new backup's file, or none with the reason when none can be made.
    std::optional<platform::URL> newBackupURL(std::string* whyNot) const;
};

}  // namespace frelt
