/*
 * Keeps the grants in a map from location to bookmark data and mirrors that map in an archive file
 * in the documents folder. loadBookmarks fills the map from the file and leaves out grants that no
 * longer hold, bookmarkData finds the grant covering a location, and saveBookmarks judges the
 * grants again before writing them. Load before saving, because a save replaces what the file
 * holds with what the map holds, and because loading decides whether the file may be overwritten
 * at all. Changes to the map arrive at synchronizedDictionaryDidChange and go out as a
 * notification.
 */
#include "sources/access/SandboxFileAccessPersistDictionary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ReadFile.h"
#include "platform/foundation/TimelyLooks.h"
#include "sources/FileHelpers.h"
#include "store/Logging.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"

namespace frelt {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "Bookmarks.dict";
constexpr const char* kUnreadableSuffix = ".unreadable";
constexpr const char* kStoreError = "Error: SandboxFileAccessPersistDictionary";

template <class... Args>
void logStore(LogLevel level, std::string_view format, const Args&... args) {
    log(LogCategory::sandboxFileAccessPersistDictionary, level, format, args...);
}

// The key of a grant for the whole disk. Storing, finding and testing such a grant depend on this
// exact URL.
const platform::URL& rootURL() {
    static const platform::URL root = platform::URL::fileURL("/");
    return root;
}

// Far beyond any real store (a grant takes a few hundred bytes).
constexpr std::uintmax_t kMaximumFileSize = std::uintmax_t{64} << 20;

// A name beside the file that nothing stands at yet.
std::string freeAsideName(const std::string& aside) {
    std::error_code error;
    std::string candidate = aside;
    // The plain name is tried first, then the name with "-2", "-3" and so on, so a file set aside
    // earlier is not replaced by the rename. symlink_status does not follow links, so a link whose
    // target is gone still counts as taken.
    for (int n = 2; fs::symlink_status(candidate, error).type() != fs::file_type::not_found; ++n)
        candidate = aside + "-" + std::to_string(n);
    return candidate;
}

enum class GrantState { valid, invalid, volumeAway };

// Whether a grant is worth keeping: it resolves and is not stale, or its
// volume is away and it cannot be judged until the volume returns.
GrantState examine(const platform::Data& data) {
    const auto resolved = platform::bookmark::resolve(data);
    if (resolved && !resolved->isStale) return GrantState::valid;
    // Reached when the grant did not resolve or is stale. That alone does not condemn it: with its
    // volume unmounted the failure proves nothing, and only a mounted volume makes it invalid.
    return platform::bookmark::isVolumeMounted(data) ? GrantState::invalid : GrantState::volumeAway;
}

}  // namespace

// The map's delegate is the store itself, handed over as a shared pointer. None exists while the
// constructor runs, so the link is made here, and a store built without this step would not hear
// of changes.
std::shared_ptr<SandboxFileAccessPersistDictionary> SandboxFileAccessPersistDictionary::make() {
    auto store = std::make_shared<SandboxFileAccessPersistDictionary>(Private{});
    store->globalBookmarks_->setDelegate(store);
    return store;
}

SandboxFileAccessPersistDictionary::SandboxFileAccessPersistDictionary(Private) : globalBookmarks_(Map::create()) {}

std::string SandboxFileAccessPersistDictionary::bookmarkFilePath() {
    const std::string path = (platform::Paths::documentsFolder() / kFileName).string();
    logStore(LogLevel::Default, "Path to Bookmark-File: %{public}@", path);
    return path;
}

std::string SandboxFileAccessPersistDictionary::unreadableBookmarkFilePath() {
    return (platform::Paths::documentsFolder() / (std::string(kFileName) + kUnreadableSuffix)).string();
}

void SandboxFileAccessPersistDictionary::loadBookmarks() {
    logStore(LogLevel::Default, "Loading bookmarks");
    const std::string path = bookmarkFilePath();
    // Emptied before the file is looked for, so a missing file means an empty store and a second
    // load does not mix old grants with new ones.
    globalBookmarks_->removeAll();
    mayOverwriteFile_ = true;
    if (!isFileReachable(path)) return;

    // Only a regular file within the limit is read: a folder, a pipe (which
    // would hang the start) or a huge file is as unreadable as garbage.
    std::string reason;
    const auto bytes = platform::readRegularFile(path, kMaximumFileSize, &reason);
    platform::UnarchiveResult result;
    if (bytes) {
        result = platform::KeyedUnarchiver::unarchiveTopLevelObject(
            platform::Data(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                           reinterpret_cast<const std::uint8_t*>(bytes->data()) + bytes->size()));
        if (!result) reason = result.error;
    }
    // Covers both failures: the file could not be read, or its bytes did not unarchive. In either
    // case reason already holds the text for the log and the alert.
    if (!bytes || !result) {
        logStore(LogLevel::Error, "! Bookmark file unreadable: %{public}@", reason);
        globalBookmarks_->removeAll();
        // The next save would write over the file: keep it, byte for byte,
        // where the user can still recover it.
        const std::string aside = freeAsideName(unreadableBookmarkFilePath());
        std::error_code error;
        fs::rename(path, aside, error);
        std::string informative = std::string(kStoreError) + "\n" + path + ": " + reason;
        // The rename reports failure through the error code and does not throw. The unreadable
        // file then still stands under its own name, and the cleared flag makes saveBookmarks
        // leave it alone until a later load sets the flag again.
        if (error) {
            mayOverwriteFile_ = false;
            informative += "\nIt could not be moved aside (" + error.message() +
                           "), so the granted locations are not saved over it in this run.";
        } else {
            informative += "\nThe unreadable file was kept as " + aside;
        }
        showAlert(bytes ? "Error loading globalBookmarks from file -> Wrong Type" : "Error loading globalBookmarks from file",
                  informative);
        return;
    }

    const auto* pairs = result.object.asDictionary();
    if (!pairs) return;
    for (const auto& [key, value] : *pairs) {
        const auto* url = key.asURL();
        const auto* data = value.asData();
        // A pair of the wrong types is skipped by itself, and the other grants still load.
        if (!url || !data) {
            logStore(LogLevel::Error, "! Bookmark file holds a pair that is no grant");
            continue;
        }
        // A grant judged invalid is left out of the map only; its entry stays in the file until
        // the next successful save.
        switch (examine(*data)) {
            case GrantState::invalid:
                logStore(LogLevel::Error, "! Bookmark-Data is invalid an will be removed: %{public}@",
                         url->absoluteString());
                break;
            case GrantState::volumeAway:
                logStore(LogLevel::Default, "+ Bookmark-Data kept while its volume is not mounted: %{public}@",
                         url->absoluteString());
                globalBookmarks_->set(*url, *data);
                break;
            case GrantState::valid:
                globalBookmarks_->set(*url, *data);
                logStore(LogLevel::Default, "+ Bookmark-Data loaded for: %{public}@", url->absoluteString());
                break;
        }
    }
}

void SandboxFileAccessPersistDictionary::saveBookmarks() {
    logStore(LogLevel::Default, "Saving bookmarks");
    const std::string path = bookmarkFilePath();
    // Checked before any grant is examined, so a refused save does not meet the disk for them.
    if (!mayOverwriteFile_) {
        logStore(LogLevel::Error, "! Bookmarks not saved: the file that could not be read is still in their place");
        return;
    }
    // Both loops below walk this one snapshot. The answers are matched to the grants by position,
    // so the order and the number must stay the same even if the map changes while the workers
    // look.
    const auto snapshot = globalBookmarks_->snapshot();

    // Each grant is looked at on a worker: one on a disk that does not
    // answer would hold the caller (the quit, the window) for as long as the
    // disk takes. One that did not answer in time cannot be judged, and is
    // kept as it is, as one whose volume is away.
    std::vector<std::string> keys;
    std::map<std::string, platform::Data> grants;
    for (const auto& [url, data] : *snapshot) {
        keys.push_back(url.absoluteString());
        grants.emplace(keys.back(), data);
    }
    const platform::TimelyLooks<GrantState> looks;
    // The lambda holds its own copy of the grants: a look that got no answer in time may still be
    // running after this function has returned, when a reference to the local map would dangle.
    const auto states = looks.answers(
        keys, [grants](const std::string& key, const auto&) { return examine(grants.at(key)); }, nullptr);

    platform::ArchiveDictionary result;
    std::size_t index = 0;
    for (const auto& [url, data] : *snapshot) {
        const auto state = states[index++];
        if (!state)
            logStore(LogLevel::Error, "! Bookmark-Data kept unexamined, its disk did not answer: %{public}@",
                     url.absoluteString());
        // No answer is treated like an absent volume, so a slow disk does not cost the user a
        // grant. With three grants answering valid, invalid and nothing, the first and third are
        // written.
        switch (state.value_or(GrantState::volumeAway)) {
            case GrantState::invalid:
                logStore(LogLevel::Error, "! Bookmark-Data is invalid and is not saved: %{public}@",
                         url.absoluteString());
                // Goes on with the next grant of the loop, leaving this one out of the archive.
                // The map is not touched, so the running program still holds it.
                continue;
            case GrantState::volumeAway:
            case GrantState::valid:
                result.emplace_back(url, data);
                logStore(LogLevel::Default, "+ Bookmark-Data saved for: %{public}@", url.absoluteString());
                break;
        }
    }

    std::string error;
    const auto archived =
        platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::move(result), true), &error);
    // Nothing has been written yet at this point, so a failed archive leaves the earlier file as
    // it was.
    if (!archived) {
        logStore(LogLevel::Error, "! archiving the bookmarks failed: %{public}@", error);
        showAlert("Error saving globalBookmarks to file", kStoreError);
        return;
    }
    if (archived->empty()) return;
    // Every quit saves the grants, which hardly ever changed since the
    // start: a file that holds them already is not written (and flushed to
    // the disk) once more.
    if (platform::fileHolds(path, std::string_view(reinterpret_cast<const char*>(archived->data()), archived->size())))
        return;
    // Written atomically, so a failure partway does not leave a half-written file that the next
    // load would find unreadable.
    if (!platform::writeFileAtomically(path, *archived, &error)) {
        logStore(LogLevel::Error, "! writing the bookmarks failed: %{public}@", error);
        showAlert("Error saving globalBookmarks to file", error);
    }
}

void SandboxFileAccessPersistDictionary::removeAllBookmarks() { globalBookmarks_->removeAll(); }

bool SandboxFileAccessPersistDictionary::hasRootBookmark() const { return globalBookmarks_->containsKey(rootURL()); }

void SandboxFileAccessPersistDictionary::removeInvalidBookmarks() {
    // Walks a snapshot because the loop removes entries from the map itself.
    const auto snapshot = globalBookmarks_->snapshot();
    for (const auto& [url, data] : *snapshot) {
        const auto resolved = platform::bookmark::resolve(data);
        if (!resolved || resolved->isStale) globalBookmarks_->removeValue(url);
    }
}

std::optional<platform::Data> SandboxFileAccessPersistDictionary::bookmarkData(const platform::URL& url) {
    // A grant for "/" covers every location, so it is asked for first and wins over a closer one.
    if (auto root = globalBookmarks_->get(rootURL())) {
        logStore(LogLevel::Default, "Searching Bookmark-Data for [%{public}@] - found Root-Bookmark!",
                 url.absoluteString());
        return root;
    }
    platform::URL candidate = url;
    // Climbs from the location towards the root, so the nearest grant wins: for "/a/b/c" the
    // location itself is tried, then "/a/b", then "/a". The path "/" has a single character and
    // ends the loop, its grant having been looked up above.
    while (candidate.path().size() >= 2) {
        if (auto data = globalBookmarks_->get(candidate)) {
            logStore(LogLevel::Default, "%{public}@",
                     "Searching Bookmark-Data for [" + url.absoluteString() + "] - found: [" +
                         candidate.absoluteString() + "]");
            return data;
        }
        candidate = candidate.deletingLastPathComponent();
    }
    logStore(LogLevel::Error, "Searching Bookmark-Data for [%{public}@] - No Bookmark found!", url.absoluteString());
    return std::nullopt;
}

void SandboxFileAccessPersistDictionary::forEachBookmark(const BookmarkBody& body) {
    globalBookmarks_->forEach([&](const platform::URL& url, const platform::Data& data) { body(url, data); });
}

void SandboxFileAccessPersistDictionary::setBookmark(const std::optional<platform::Data>& bookmarkData,
                                                     const platform::URL& url) {
    logStore(LogLevel::Default, "Set Bookmark for %{public}@", url.absoluteString());
    globalBookmarks_->set(url, bookmarkData);
}

void SandboxFileAccessPersistDictionary::clearBookmark(const platform::URL& url) {
    logStore(LogLevel::Default, "Clear Bookmark for %{public}@", url.absoluteString());
    globalBookmarks_->removeValue(url);
}

bool SandboxFileAccessPersistDictionary::isBookmarkValid(const std::optional<platform::URL>& url) {
    if (!url) return false;
    // The file URL of the path as the system makes it: a folder's ends with "/".
    const std::string path = url->path();
    // Meets the disk to learn whether the path is a folder, since the key differs by the trailing
    // slash. With the error code a failed look does not throw but answers false, and the path is
    // then looked up as a file.
    std::error_code error;
    const auto data = globalBookmarks_->get(platform::URL::fileURL(path, std::filesystem::is_directory(path, error)));
    if (!data) return true;
    const auto resolved = platform::bookmark::resolve(*data);
    return resolved && !resolved->isStale;
}

// The map's delegate callback, connected in make. It passes the change on as a notification, so
// listeners need not know this store.
void SandboxFileAccessPersistDictionary::synchronizedDictionaryDidChange() {
    logStore(LogLevel::Default, "Bookmarks changed");
    platform::NotificationCenter::defaultCenter().post(Notifications::globalBookmarksChanged);
}

}  // namespace frelt
