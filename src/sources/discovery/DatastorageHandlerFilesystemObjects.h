#pragma once
// Adds files, folders and applications that the user drops or chooses as
// entries of the data store, under a chosen tag: it makes sure the program
// can read the location, refuses duplicates (an entry of the same path only
// gets the tag), and hands the entry to the store. It also offers the open
// panel for choosing one. The one instance is made by the data store and
// reached through DataStorage::filesystemHandler(). Main thread only; what is
// dropped or chosen is looked at on a worker, and added on the main thread
// once the disk has answered.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "sources/access/SandboxFileAccess.h"

namespace platform {
class ViewController;
}

namespace frelt {

class TableViewItem;

class DatastorageHandlerFilesystemObjects
    : public std::enable_shared_from_this<DatastorageHandlerFilesystemObjects> {
public:
    DatastorageHandlerFilesystemObjects() = default;

    // Lets the user choose one file or folder and adds it (later, see
    // addDroppedFilesystemObjects), then rebuilds the store and posts "datastorageFilesystemObjectAddedOrModified". With a
    // presenting controller whose view is in a window, the panel is a sheet
    // on it (and the choice keeps a grant); otherwise the main window closes
    // and the panel runs modally.
    void addFilesystemObjectsWithOpenPanel(const std::shared_ptr<platform::ViewController>& presenting,
                                           const std::optional<std::string>& tag);

    // Adds one location; an entry already holding the path only gets the tag.
    // Answers the store's add codes: 0 added, 1 the store was busy (nothing
    // added), 2 no path or no access, 3 an entry with the path exists. It
    // neither rebuilds nor posts: callers do both after their last addition.
    int addFilesystemObjectToDatabase(const std::string& path, const std::optional<std::string>& tag = std::nullopt);

    // Adds files and folders dropped on the program under `tag` (possibly
    // empty), in order, once a worker has looked at them (the call returns
    // at once; drops and choices are added in the order they came): one that cannot be reached is skipped silently; for
    // each other one the program first keeps a grant of the location, unless
    // one covers it already. Then, once, rebuilds the store and posts
    // "datastorageFilesystemObjectAddedOrModified", also when nothing was added.
    void addDroppedFilesystemObjects(const std::vector<platform::URL>& urls, const std::string& tag);

private:
    // What a worker found about a location before it is added: the main
    // thread adds it from this without meeting the disk again.
    struct Looked {
        std::string path;
        SandboxFileAccess::Examination examined;
        // The entry made for it; none to make it when adding.
        std::shared_ptr<TableViewItem> entry;
    };
    enum class Look {
        // Dropped: what is not there is left out, a grant kept for the rest.
        droppedKeepingGrants,
        // Chosen in the panel on a window: a grant kept for it.
        keepingGrants,
        // Chosen in the panel on its own: taken as it is.
        asChosen,
    };
    // Meets the disk: on a worker. A location whose path is not UTF-8 is
    // left out and its path put into `refused`.
    static std::vector<Looked> look(const std::vector<platform::URL>& urls, Look how,
                                    std::vector<std::string>& refused);
    // Looks on a worker, then adds, rebuilds and posts on the main thread.
    static void addLooked(std::vector<platform::URL> urls, std::optional<std::string> tag, Look how);
    int addLookedToDatabase(const Looked& looked, const std::optional<std::string>& tag);
    // The store's add code when the location is not added whatever its
    // access (no path, the store busy, a duplicate, which gets the tag);
    // none when its access decides.
    std::optional<int> refusedBeforeAccess(const Looked& looked, const std::optional<std::string>& tag);
    int addAccessed(const Looked& looked, const std::optional<std::string>& tag, bool granted);
    // What one drop or choice brought, added one after the other from `next`.
    struct Adding {
        std::vector<Looked> found;
        std::size_t next = 0;
        std::optional<std::string> tag;
        // Left out for their names, told once the rest is added.
        std::vector<std::string> refused;
    };
    // Adds the additions waiting, in the order they came, until one waits
    // for the disk; then that one's answer goes on. Rebuilds and posts after each.
    void addInTurn();
    // The first is being added. Main thread only.
    std::deque<std::shared_ptr<Adding>> addings_;
    // Stores a bookmark of the location unless the store holds one of it or
    // of a folder above it; a bookmark that cannot be made is left out.
    static void keepGrant(const platform::URL& url);
    // After the last addition: the rebuild and the notification.
    static void finishAdding();
    // Tells the user which locations were left out for their names.
    static void tellRefused(const std::vector<std::string>& paths);
};

}  // namespace frelt
