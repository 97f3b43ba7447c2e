#include "platform/linux/InotifyWatch.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/foundation/DiskLook.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/log/Log.h"

namespace platform {

namespace {

const Log& watchLog() {
    static const Log log("org.frelt.platform", "inotify");
    return log;
}

// A file's date set alone (touch -m, a tool that keeps the contents) is
// reported as a modification, not as a change of attributes.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct WatchInjectorTag {};
using WatchInjector = ResettableValue<WatchInjectorTag, InotifyWatch::FaultInjector>;

int addWatch(int fd, const std::string& folder) {
    if (const auto injector = WatchInjector::get())
        if (const int error = injector(folder)) {
            errno = error;
            return -1;
        }
    return inotify_add_watch(fd, folder.c_str(), kMask);
}

}  // namespace

void InotifyWatch::setWatchFaultInjector(FaultInjector injector) { WatchInjector::set(std::move(injector)); }

std::unique_ptr<InotifyWatch> InotifyWatch::make(std::function<void()> onChange, ContentMatters contentMatters) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        watchLog().write(LogLevel::Error, std::string("Changes of folders are not followed: ") + std::strerror(errno));
        return nullptr;
    }
    return std::unique_ptr<InotifyWatch>(new InotifyWatch(fd, std::move(onChange), std::move(contentMatters)));
}

InotifyWatch::InotifyWatch(int fd, std::function<void()> onChange, ContentMatters contentMatters)
    : fd_(fd), onChange_(std::move(onChange)), contentMatters_(std::move(contentMatters)) {
    source_ = RunLoop::main().watchFileDescriptor(fd_, RunLoopBackend::Readiness::readable, [this] { readEvents(); });
    followMounts();
}

void InotifyWatch::followMounts() {
    // The mount table reports a change as an exceptional condition, which
    // the run loop does not wait for; an epoll set over it is readable then.
    mounts_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    mountsPoll_ = mounts_ < 0 ? -1 : epoll_create1(EPOLL_CLOEXEC);
    epoll_event wanted{};
    wanted.events = EPOLLPRI;
    if (mountsPoll_ < 0 || epoll_ctl(mountsPoll_, EPOLL_CTL_ADD, mounts_, &wanted) != 0) {
        watchLog().write(LogLevel::Error,
                         std::string("Volumes mounted on watched folders are not followed: ") + std::strerror(errno));
        if (mountsPoll_ >= 0) close(mountsPoll_);
        if (mounts_ >= 0) close(mounts_);
        mountsPoll_ = mounts_ = -1;
        return;
    }
    mountsSource_ = RunLoop::main().watchFileDescriptor(mountsPoll_, RunLoopBackend::Readiness::readable,
                                                        [this] { mountsChanged(); });
}

void InotifyWatch::mountsChanged() {
    // Asking the table whether it changed resets its report: one change, one call.
    epoll_event event{};
    while (epoll_wait(mountsPoll_, &event, 1, 0) > 0) {
    }
    // The callback may drop this watcher: nothing of it is touched after.
    if (onChange_) onChange_();
}

InotifyWatch::~InotifyWatch() {
    source_.cancel();
    mountsSource_.cancel();
    if (mountsPoll_ >= 0) close(mountsPoll_);
    if (mounts_ >= 0) close(mounts_);
    close(fd_);
}

bool InotifyWatch::setFolders(const std::vector<std::string>& folders) {
    const std::set<std::string> wanted(folders.begin(), folders.end());
    std::vector<std::string> added;
    {
        std::lock_guard lock(mutex_);
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            inotify_rm_watch(fd_, it->second);
            it = watches_.erase(it);
        }
        for (const auto& folder : wanted)
            if (!watches_.count(folder)) added.push_back(folder);
    }
    // Outside the lock: the look may wait for the disk, and the main thread
    // reads the events meanwhile. Only a watch begun counts: one refused
    // (no watches left, no permission) is tried again at the next call, and
    // counted, it would have the caller look again at once, and again.
    bool began = false;
    for (const auto& folder : added) {
        disklook::willLook(folder);
        const int wd = addWatch(fd_, folder);
        if (wd < 0) {
            watchLog().write(LogLevel::Error,
                             "Changes in " + folder + " are not followed: " + std::string(std::strerror(errno)));
            continue;
        }
        std::lock_guard lock(mutex_);
        watches_[folder] = wd;
        began = true;
    }
    return began;
}

std::vector<std::string> InotifyWatch::folders() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [folder, wd] : watches_) out.push_back(folder);
    return out;
}

void InotifyWatch::forgetEndedWatch(const inotify_event& event) {
    // A folder removed (or its volume gone) ends its watch; one moved away
    // takes its watch along. Either way the path is no longer followed: the
    // entry goes, so that the next look, which may find a folder of that
    // name again, watches that one.
    if (!(event.mask & (IN_IGNORED | IN_MOVE_SELF))) return;
    std::lock_guard lock(mutex_);
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if (it->second != event.wd) continue;
        if (event.mask & IN_MOVE_SELF) inotify_rm_watch(fd_, event.wd);
        watches_.erase(it);
        return;
    }
}

bool InotifyWatch::isChange(const inotify_event& event) const {
    // A file written on and on (a download, a log) is reported with every
    // write: the caller would look again each time.
    constexpr std::uint32_t writes = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
    if (!contentMatters_ || event.len == 0 || (event.mask & ~writes) != 0) return true;
    return contentMatters_(std::string_view(event.name));
}

void InotifyWatch::readEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    bool changed = false;
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: all read
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            forgetEndedWatch(*event);
            if (isChange(*event)) changed = true;
        }
    }
    // The callback may drop this watcher: nothing of it is touched after.
    if (changed && onChange_) onChange_();
}

}  // namespace platform
