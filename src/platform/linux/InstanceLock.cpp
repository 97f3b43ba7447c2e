#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/foundation/AtomicFile.h"

namespace platform {

namespace {
std::atomic<int> gWriteRefusal{0};
}  // namespace

void InstanceLock::refuseWritingForTests(int code) { gWriteRefusal = code; }

InstanceLock::Result InstanceLock::acquire(const std::filesystem::path& folder) {
    Result result;
    const std::filesystem::path file = folder / fileName;
    std::error_code ec;
    if (!createPrivateFolders(folder, ec)) {
        result.message = "cannot make the settings folder " + folder.string() + ": " + ec.message();
        return result;
    }
    const int refused = gWriteRefusal.load();
    int fd = refused ? (errno = refused, -1) : ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        // Settings on a disk that is not written (a live system, a stick
        // with its lock switch on): a lock needs no writing, so a second
        // start is still kept out. The lock file where an earlier run made
        // it, else the folder itself, which every start here takes alike.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        result.message = "cannot open the lock file " + file.string() + ": " + std::strerror(errno);
        return result;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            result.outcome = Outcome::heldElsewhere;
            result.message = "another instance is running with the settings in " + folder.string();
        } else {
            result.message = "cannot lock " + file.string() + ": " + std::strerror(code);
        }
        return result;
    }
    result.outcome = Outcome::held;
    result.lock.reset(new InstanceLock(fd));
    return result;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
