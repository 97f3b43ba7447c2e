#pragma once
// Watches folders for changes of their entries (created, deleted, moved in or
// out, written, dates, attributes) with inotify, as a source of the main run loop:
// the callback runs on the main thread whenever the kernel has reported
// something. Events are not told apart, but writes to files whose contents
// the caller does not read can be left out; callers look again at what they
// watch. A queue overflow counts as a change, and so does a volume mounted
// or taken away anywhere: the kernel tells a watched folder nothing when a
// volume is mounted on it or on a folder below it. A folder removed or moved
// away is no longer watched: set again, its path is watched anew.
//
// Made and destroyed on the main thread, where the callback runs; the folders
// may be set on any thread: beginning a watch looks the path up, which waits
// for a disk that does not answer.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Subscription.h"

struct inotify_event;

namespace platform {

class InotifyWatch {
public:
    // Whether writes to a file of this name (its contents, dates or
    // permissions) are a change; every file's are when none is given. A file
    // that comes, goes or is renamed, and anything done to a folder, is one.
    using ContentMatters = std::function<bool(std::string_view name)>;

    // None when inotify is not available (the reason is logged).
    static std::unique_ptr<InotifyWatch> make(std::function<void()> onChange, ContentMatters contentMatters = {});
    ~InotifyWatch();
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    // Watches exactly these folders from now on; whether the watch of any of
    // them began now (a refused one is logged and tried again next time).
    // One thread at a time.
    bool setFolders(const std::vector<std::string>& folders);
    std::vector<std::string> folders() const;

    // Tests: a refused watch that the system does not give on demand (all
    // of the user's watches taken). The injector answers the error number
    // to refuse the watch of that folder with, or 0.
    using FaultInjector = std::function<int(const std::string& folder)>;
    static void setWatchFaultInjector(FaultInjector injector);

private:
    InotifyWatch(int fd, std::function<void()> onChange, ContentMatters contentMatters);
    void readEvents();
    bool isChange(const inotify_event& event) const;
    void followMounts();
    void mountsChanged();
    void forgetEndedWatch(const inotify_event& event);

    int fd_;
    std::function<void()> onChange_;
    ContentMatters contentMatters_;
    // Guards watches_: the main thread forgets ended watches while a worker sets the folders.
    mutable std::mutex mutex_;
    std::map<std::string, int> watches_;  // folder -> watch descriptor
    Subscription source_;
    // An epoll set over the mount table, ready when a volume comes or goes; -1 without.
    int mountsPoll_ = -1;
    int mounts_ = -1;
    Subscription mountsSource_;
};

}  // namespace platform
