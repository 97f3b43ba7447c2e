#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>

#include "platform/foundation/AtomicFile.h"

namespace platform {

namespace {
std::atomic<int> gWriteRefusal{0};

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "host:display.screen" as "host:display", with the local forms ("unix:1",
// ":1") alike; a name of another form as it is.
std::string displayWithoutScreen(const std::string& name) {
    const auto colon = name.rfind(':');
    if (colon == std::string::npos) return name;
    std::string host = name.substr(0, colon);
    if (host == "unix") host.clear();
    std::string number = name.substr(colon + 1);
    if (const auto dot = number.find('.'); dot != std::string::npos) number.erase(dot);
    return host + ":" + number;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

std::string holderText(const InstanceLock::Holder& holder) {
    return "pid=" + std::to_string(holder.pid) + "\nhost=" + oneLine(holder.host) + "\ndisplay=" +
           oneLine(holder.display) + "\n";
}

// Written over whatever an earlier holder left; a lock on a file that
// cannot be written goes without it.
void writeHolder(int fd) {
    const std::string text = holderText(InstanceLock::thisProcess());
    if (::ftruncate(fd, 0) != 0) return;
    ssize_t written;
    do {
        written = ::pwrite(fd, text.data(), text.size(), 0);
    } while (written < 0 && errno == EINTR);
}

std::optional<InstanceLock::Holder> readHolder(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    ssize_t count;
    do {
        count = ::read(fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    ::close(fd);
    if (count <= 0) return std::nullopt;
    InstanceLock::Holder holder;
    std::istringstream lines(std::string(buffer, static_cast<std::size_t>(count)));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("pid=", 0) == 0) holder.pid = std::strtol(line.c_str() + 4, nullptr, 10);
        if (line.rfind("host=", 0) == 0) holder.host = line.substr(5);
        if (line.rfind("display=", 0) == 0) holder.display = line.substr(8);
    }
    if (holder.pid <= 0) return std::nullopt;
    // Left by a holder of this machine that has ended: the one that holds
    // the lock now took it a moment ago and has not written itself yet.
    if (holder.host == hostName() && ::kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH)
        return std::nullopt;
    return holder;
}
}  // namespace

InstanceLock::Holder InstanceLock::thisProcess() {
    Holder holder;
    holder.pid = static_cast<long>(::getpid());
    holder.host = hostName();
    holder.display = environmentValue("DISPLAY");
    if (holder.display.empty()) holder.display = environmentValue("WAYLAND_DISPLAY");
    return holder;
}

bool InstanceLock::sameDisplay(const std::string& a, const std::string& b) {
    return displayWithoutScreen(a) == displayWithoutScreen(b);
}

std::string InstanceLock::Holder::description() const {
    std::string text = "process " + std::to_string(pid);
    if (!display.empty()) text += " on display " + display;
    if (!host.empty() && host != hostName()) text += " of host " + host;
    return text;
}

bool InstanceLock::Holder::showsOnThisDisplay() const {
    const Holder self = thisProcess();
    if (!host.empty() && !self.host.empty() && host != self.host) return false;
    if (display.empty() || self.display.empty()) return true;
    return sameDisplay(display, self.display);
}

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
            result.holder = readHolder(file);
            result.message = "another instance is running with the settings in " + folder.string();
            if (result.holder) result.message += " (" + result.holder->description() + ")";
        } else {
            result.message = "cannot lock " + file.string() + ": " + std::strerror(code);
        }
        return result;
    }
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) writeHolder(fd);
    result.outcome = Outcome::held;
    result.lock.reset(new InstanceLock(fd));
    return result;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
