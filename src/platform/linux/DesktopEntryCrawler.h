#pragma once
// Finds the applications in a list of folders: every "*.desktop" file below
// each folder (subfolders too, links followed once), earlier folders
// shadowing later ones by desktop id, then the entries that are listed
// applications on the current desktop. A file that cannot be used (one whose
// path is not UTF-8 among them: the program keeps paths as text) and a
// folder that cannot be read are skipped with a log line; the rest goes on.
//
// A crawler remembers what it read: a later crawl parses only the files whose
// size, modification or change time (permissions) or identity changed, so
// following changes costs a walk of the folders and little else.
//
// A crawl is a listing of each scope (its folders walked, its entries read:
// all the looks at the disk) and a merge of the listings (no disk). The
// scopes can be listed apart, each on a thread of its own, so that a scope
// whose disk stops answering while it is listed holds back none of the
// others: a crawl by one thread at a time, and each scope listed by one
// thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/DesktopEntry.h"

namespace platform {

class DesktopEntryCrawler {
public:
    struct Result {
        // The listed applications, by folder order, then by desktop id.
        std::vector<DesktopEntry> applications;
        // The device of the folder holding each of `applications`, in their
        // order: found later on another device, the folder is the empty
        // place of a volume that went.
        std::vector<std::uint64_t> applicationDevices;
        // Every folder walked, the nearest existing parent of each scope
        // that does not exist yet, and the folders of the files that linked
        // entries lead to (to be watched for changes).
        std::vector<std::string> folders;
        // The paths of applications read by an earlier crawl whose files
        // have changed since (written, replaced, touched): what they say,
        // their icon among it, may differ although the list does not.
        std::vector<std::string> changed;
    };

    // Folders deeper than this below a scope are not walked.
    static constexpr int maxDepth = 8;

    // `logsSkipped`: whether the files and folders skipped are said in the
    // log. A second reader of the same folders leaves that to the first.
    explicit DesktopEntryCrawler(bool logsSkipped = true) : logsSkipped_(logsSkipped) {}

    Result crawl(const std::vector<std::string>& scopes);

    // What one scope holds: the folders walked and the desktop entries read.
    struct ScopeListing {
        struct Folder {
            std::string path;
            std::uint64_t device = 0, inode = 0;
        };
        struct File {
            std::string path, desktopId;
            std::size_t folder = 0;             // in `folders`
            std::optional<DesktopEntry> entry;  // none: cannot be used
            bool changed = false;               // read before, and its file changed since
        };
        std::vector<Folder> folders;
        std::vector<File> files;
        // A scope that does not exist yet: its nearest existing parent.
        std::optional<std::string> awaitedParent;
        // The folders, outside the walk or in it, holding the files that
        // entries which are links lead to: an edit there changes the entry.
        std::vector<std::string> linkedFolders;
    };
    // Lists one scope; `progress` is called after each look at the disk
    // that answered.
    ScopeListing listScope(const std::string& scope, const std::function<void()>& progress = {});
    // The crawl of the scopes whose listings these are, in the scopes' order
    // (a scope left out has none).
    static Result merge(const std::vector<const ScopeListing*>& listings);

    // Tests: a read failure that the system never gives a test run as root.
    // The injector answers true to make reading that folder or file fail.
    using FaultInjector = std::function<bool(const std::string& path)>;
    static void setReadFaultInjector(FaultInjector injector);

private:
    struct Cached {
        std::uint64_t device = 0, inode = 0, size = 0;
        // The change time too: a file made readable by chmod keeps its
        // size and modification time.
        std::int64_t mtimeNs = 0, ctimeNs = 0;
        std::optional<DesktopEntry> entry;  // none: skipped
    };
    using Cache = std::map<std::string, Cached>;
    const bool logsSkipped_;
    // What each scope's last listing read, by scope.
    std::mutex cachesMutex_;
    std::map<std::string, std::shared_ptr<Cache>> caches_;
};

}  // namespace platform
