/*
 * Starts a child program, gathers its two output streams through pipes and reports how it ended.
 * run() makes both pipes, spawns the child with the write ends as its outputs, closes its own
 * copies, polls and reads until both streams end or the deadline passes, then reaps the child.
 * Small helpers tie descriptors and spawn settings to a scope, so early returns release them. Two
 * further functions change process-wide state, one signal disposition and descriptors 0 to 2;
 * run() does not depend on either having been called.
 */
#include "platform/foundation/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

extern char** environ;

namespace platform {
namespace {

std::string describeErrno(int error) { return std::generic_category().message(error); }

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // The source is left holding -1, so its destructor closes nothing and the descriptor keeps a
    // single owner.
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes what is held before adopting fd; called without an argument it just closes, and a
    // second such call does nothing.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A pipe whose two ends are close-on-exec and clear of the standard streams,
// so that duplicating the write end onto 1 or 2 in the child never lands on
// itself.
bool makePipe(Descriptor& readEnd, Descriptor& writeEnd, int& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    // With standard input closed, pipe2 may return 0 and 3; the 0 is then duplicated to the lowest
    // free number from 3 up, say 4, and closed. A failed duplication leaves -1 in that slot, which
    // the validity check at the end turns into false, while the other end is still owned and
    // closed by its Descriptor.
    for (int& fd : fds) {
        if (fd < 3) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            // Saved before close(), which may overwrite errno.
            const int saved = errno;
            ::close(fd);
            fd = moved;
            if (moved < 0) error = saved;
        }
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return readEnd.valid() && writeEnd.valid();
}

// Pairs each init with its destroy on every way out of run(). Copying is disabled because two
// copies would destroy the same settings twice.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Reaps the child, retrying when a signal interrupts the wait. An exit with code 3 gives status 3;
// death by SIGKILL gives 9 with terminatedBySignal set; a failed wait gives -1.
void waitForExit(pid_t pid, ProcessResult& result) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.terminationStatus = -1;
            return;
        }
    }
    if (WIFEXITED(status)) {
        result.terminationStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.terminationStatus = WTERMSIG(status);
        result.terminatedBySignal = true;
    }
}

}  // namespace

void Process::surviveFileSizeLimit() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void Process::keepStandardDescriptorsTaken() {
    // Going upwards matters: by the time fd is tested, all lower numbers are taken, so open()
    // returns fd itself.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened in turn, each takes the lowest free number: the closed one.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

std::optional<ProcessResult> Process::run(const std::string& path, const std::vector<std::string>& arguments,
                                          const Options& options, std::string* launchError) {
    auto fail = [&](const std::string& reason) -> std::optional<ProcessResult> {
        if (launchError) *launchError = reason;
        return std::nullopt;
    };

    Descriptor outRead, outWrite, errRead, errWrite;
    int error = 0;
    if (!makePipe(outRead, outWrite, error) || !makePipe(errRead, errWrite, error)) {
        return fail("Could not create a pipe: " + describeErrno(error));
    }

    // dup2 clears close-on-exec on the copy, so descriptors 1 and 2 survive into the new program
    // while the original pipe ends close there.
    SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), STDERR_FILENO);
    // The child starts with no blocked signals and default handlers, whatever
    // this process (or the thread calling) has set up for itself.
    sigset_t none;
    // Ignored signals stay ignored across exec, so SIGXFSZ would reach the child ignored without
    // this full set.
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Holds borrowed pointers into path and arguments, which must outlive the spawn. The two extra
    // slots are for argv[0] and the closing null.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    const int spawnError = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (spawnError != 0) return fail(describeErrno(spawnError));

    // Only the child may hold the write ends, or the reads below never see
    // the end of the streams.
    outWrite.reset();
    errWrite.reset();
    ::fcntl(outRead.get(), F_SETFL, ::fcntl(outRead.get(), F_GETFL) | O_NONBLOCK);
    ::fcntl(errRead.get(), F_SETFL, ::fcntl(errRead.get(), F_GETFL) | O_NONBLOCK);

    ProcessResult result;
    // Both arrays share an index: 0 is standard output, 1 is standard error.
    Descriptor* streams[2] = {&outRead, &errRead};
    Data* sinks[2] = {&result.standardOutput, &result.standardError};
    const auto deadline = options.timeout ? std::optional(std::chrono::steady_clock::now() + *options.timeout)
                                          : std::nullopt;
    std::uint8_t buffer[65536];

    while (outRead.valid() || errRead.valid()) {
        pollfd fds[2];
        nfds_t count = 0;
        int which[2];
        // Packs the open streams to the front of fds. Once standard output has ended, fds[0] is
        // standard error and which[0] is 1.
        for (int i = 0; i < 2; ++i) {
            if (!streams[i]->valid()) continue;
            fds[count] = pollfd{streams[i]->get(), POLLIN, 0};
            which[count++] = i;
        }
        int wait = -1;
        if (deadline) {
            // Recomputed on every pass, so interruptions and partial reads do not extend the
            // deadline. A passed deadline is clamped to 0, since a negative wait means forever to
            // poll.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        const int ready = ::poll(fds, count, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            // Out of time: stop the child and keep what it printed. A
            // grandchild could still hold the pipes open, so stop reading too.
            ::kill(pid, SIGKILL);
            // The pid still belongs to this child, as it has not been reaped yet. waitForExit()
            // below fills in the status.
            result.timedOut = true;
            break;
        }
        for (nfds_t k = 0; k < count; ++k) {
            // A closed write end can show up as POLLHUP without POLLIN; the read then returns 0
            // and closes the stream.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
            Descriptor& stream = *streams[which[k]];
            // Drains the pipe until it would block, which relies on O_NONBLOCK set above.
            for (;;) {
                const ssize_t n = ::read(stream.get(), buffer, sizeof buffer);
                if (n > 0) {
                    sinks[which[k]]->insert(sinks[which[k]]->end(), buffer, buffer + n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                stream.reset();  // end of stream, or an error that ends it
                break;
            }
        }
    }
    // Closed before waiting, so after an early break no writer can stay blocked on a full pipe.
    outRead.reset();
    errRead.reset();
    waitForExit(pid, result);
    return result;
}

}  // namespace platform
