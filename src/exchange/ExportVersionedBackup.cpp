#include "exchange/ExportVersionedBackup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "app/AppDelegate.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/ExportData.h"
#include "exchange/ExportImportManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/DiskLook.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ReadFile.h"
#include "platform/foundation/Text.h"
#include "store/DataStorage.h"
#include "store/Logging.h"
#include "store/ShowAlert.h"

namespace frelt {

namespace {

namespace fs = std::filesystem;

std::mutex gReaderMutex;
ExportVersionedBackup::CreationDateReader gReader;

std::optional<platform::Date> dateOf(const fs::path& path) {
    {
        std::lock_guard lock(gReaderMutex);
        if (gReader) return gReader(path);
    }
    return ExportVersionedBackup::creationDate(path);
}

platform::Date dateFrom(const struct statx_timestamp& t) {
    return platform::Date::fromUnixTime(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
}

// How far a file's date may lie ahead of this clock and still count as made
// by it (a file system whose server's clock runs a little ahead).
constexpr double kClockSlackSeconds = 5 * 60;

bool isBackupName(const std::string& name) {
    static const std::string suffix = std::string(".") + ExportImportManager::defaultFileExtension;
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

constexpr const char* kNoEntries = "There are no entries to back up.";

}  // namespace

std::optional<platform::Date> ExportVersionedBackup::creationDate(const fs::path& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    if (info.stx_mask & STATX_BTIME) return dateFrom(info.stx_btime);
    if (info.stx_mask & STATX_MTIME) return dateFrom(info.stx_mtime);
    return std::nullopt;
}

void ExportVersionedBackup::setCreationDateReader(CreationDateReader reader) {
    std::lock_guard lock(gReaderMutex);
    gReader = std::move(reader);
}

std::optional<platform::URL> ExportVersionedBackup::backupFolderURL() const {
    const fs::path folder = platform::Paths::documentsFolder() / backupFolderName;
    platform::disklook::willLook(folder.string());
    std::error_code ec;
    if (!platform::createPrivateFolders(folder, ec)) {
        logExchangeError("Backup folder cannot be made: " + folder.string() + (ec ? ": " + ec.message() : ""));
        return std::nullopt;
    }
    return platform::URL::fileURL(folder.string(), true);
}

std::optional<std::vector<std::string>> ExportVersionedBackup::listBackupFiles() const {
    const auto folder = backupFolderURL();
    if (!folder) return std::nullopt;

    struct Item {
        fs::path path;
        std::optional<platform::Date> date;
    };
    std::vector<Item> items;
    std::error_code ec;
    for (fs::directory_iterator it(folder->path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !isBackupName(name)) continue;
        items.push_back(Item{it->path(), dateOf(it->path())});
    }
    if (ec) {
        logExchangeError("Backup folder cannot be read: " + ec.message());
        return std::nullopt;
    }
    // Newest first; equal dates keep the listing's order, and files without a
    // date follow all dated ones. A date still to come was given by a clock
    // that was wrong, or has since been set back: such a backup is older
    // than any made since, so it follows the others (or each quit would
    // remove the backup of the quit before as the oldest, and the list would
    // begin with stale ones).
    const platform::Date now{platform::Date::now().secondsSinceReferenceDate + kClockSlackSeconds};
    const auto rank = [&](const Item& item) { return !item.date ? 2 : *item.date > now ? 1 : 0; };
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.date && b.date && *a.date > *b.date;
    });
    std::vector<std::string> paths;
    paths.reserve(items.size());
    for (const auto& item : items) paths.push_back(item.path.string());
    return paths;
}

void ExportVersionedBackup::removeOldBackups(const std::optional<std::vector<std::string>>& files) const {
    if (!files || files->size() <= numberOfBackupsKept) return;
    for (std::size_t i = numberOfBackupsKept; i < files->size(); ++i) {
        std::error_code ec;
        fs::remove((*files)[i], ec);
        if (ec) {
            std::printf("Unable to remove old backupfile: %s: %s\n", (*files)[i].c_str(), ec.message().c_str());
            std::fflush(stdout);
        }
    }
}

std::optional<std::string> ExportVersionedBackup::folderRefusal(const std::optional<platform::URL>& folder) const {
    // The dialog's button must not do nothing without a word: these are
    // the reasons the export itself does not show.
    // The folder's name on the line of its sentence, whatever it holds.
    using platform::text::onOneLine;
    if (!folder)
        return "The backup folder " + onOneLine((platform::Paths::documentsFolder() / backupFolderName).string()) +
               " cannot be made.";
    if (!platform::fileaccess::isReadWritable(folder->path())) {
        logExchangeError("Backup folder cannot be written, no backup made: " + folder->path());
        return "The backup folder " + onOneLine(folder->path()) + " cannot be written.";
    }
    return std::nullopt;
}

std::optional<platform::URL> ExportVersionedBackup::newBackupURL(std::string* whyNot) const {
    const auto refuse = [&](const std::string& reason) -> std::optional<platform::URL> {
        if (whyNot) *whyNot = reason;
        return std::nullopt;
    };
    const auto folder = backupFolderURL();
    if (const auto reason = folderRefusal(folder)) return refuse(*reason);
    if (DataStorage::shared()->allData()->isEmpty()) return refuse(kNoEntries);
    // The folder is the program's own: no access needs asking for.
    return freshBackupURL();
}

platform::URL ExportVersionedBackup::freshBackupURL() {
    return platform::URL::fileURL((platform::Paths::documentsFolder() / backupFolderName /
                                   (platform::text::uuidString() + "." + ExportImportManager::defaultFileExtension))
                                      .string());
}

bool ExportVersionedBackup::createBackup(std::string* whyNot) const {
    const auto url = newBackupURL(whyNot);
    return url && ExportImportManager::shared()->exportData->exportAll(*url, false, ExportData::Kind::backup);
}

bool ExportVersionedBackup::storeMayBeBackedUp() const {
    if (AppDelegate::shared()->config->storeWasLoaded()) return true;
    logging::logObject(LogCategory::importExport)
        .write(LogLevel::Error, "No versioned backup: the stored data was not loaded");
    return false;
}

std::optional<std::vector<std::string>> ExportVersionedBackup::clearAndPrune() const {
    // Every backup has a name of its own, so the clean-up a later save of
    // the same file does never comes for a backup killed while it was written.
    if (const auto folder = backupFolderURL())
        platform::removeStaleTemporaryFilesIn(folder->path(), std::string(".") + ExportImportManager::defaultFileExtension);
    auto listed = listBackupFiles();
    removeOldBackups(listed);
    return listed;
}

bool ExportVersionedBackup::prepareBackup() const {
    if (!storeMayBeBackedUp()) return false;
    clearAndPrune();
    return true;
}

bool ExportVersionedBackup::runBackupSequence(std::string* whyNot) const {
    if (!prepareBackup()) return false;
    createBackup(whyNot);
    return true;
}

ExportData::BackupSteps ExportVersionedBackup::stepsOnWorker(bool atQuit, const std::shared_ptr<Refusal>& refusal) const {
    // The newest backup before this one, found by the first step for the second.
    const auto newest = std::make_shared<std::optional<fs::path>>();
    ExportData::BackupSteps steps;
    steps.prepare = [self = shared_from_this(), atQuit, refusal, newest](bool anyEntries) {
        const auto listed = self->clearAndPrune();
        // Nothing to back up at quit is nothing to tell.
        if (atQuit && !anyEntries) return false;
        auto reason = self->folderRefusal(self->backupFolderURL());
        if (!reason && !anyEntries) reason = kNoEntries;
        if (reason) {
            refusal->keep(std::move(*reason));
            return false;
        }
        if (atQuit && listed && !listed->empty()) *newest = listed->front();
        return true;
    };
    // A quit that changed nothing since the last backup would write the
    // same bytes again; kept, twenty such quits pushed out every backup of
    // an earlier state, which the backups are for.
    if (atQuit)
        steps.repeats = [newest](const platform::Data& file) {
            if (!*newest ||
                !platform::fileHolds(**newest, std::string_view(reinterpret_cast<const char*>(file.data()), file.size())))
                return false;
            logExchange("No new backup: nothing changed since " + (*newest)->filename().string());
            return true;
        };
    return steps;
}

std::function<void()> ExportVersionedBackup::beginBackupSequenceAtQuit(platform::dispatch::Duration timeout) const {
    if (!storeMayBeBackedUp()) return [] {};
    const auto refusal = std::make_shared<Refusal>();
    const auto pending = ExportImportManager::shared()->exportData->beginExportAtQuit(
        freshBackupURL(), true, ExportData::Kind::backup, stepsOnWorker(true, refusal));
    return [pending, timeout, refusal] {
        if (pending->finish(timeout)) return;
        auto whyNot = refusal->taken();
        // A backup file that could not be written says so itself; only a
        // folder that refused it is left to tell (it gave a reason).
        if (whyNot.empty()) return;
        // Said as a backup that cannot be written is (see ExportData):
        // that it is the backup, and that nothing the user has is
        // touched by it.
        whyNot.front() = platform::text::asciiLower(whyNot.front());
        showAlert("Failed to save configuration to file!\nNo backup was made: " + whyNot +
                      "\nThe entries and settings are not affected, and the earlier backups are kept.",
                  "Error: Configuration");
    };
}

bool ExportVersionedBackup::runBackupSequenceOnWorker(std::function<void(const std::string& whyNot)> done) const {
    if (!storeMayBeBackedUp()) return false;
    const auto refusal = std::make_shared<Refusal>();
    ExportImportManager::shared()->exportData->exportBackupOnWorker(
        freshBackupURL(),
        [done = std::move(done), refusal](bool) {
            if (done) done(refusal->taken());
        },
        stepsOnWorker(false, refusal));
    return true;
}

}  // namespace frelt
