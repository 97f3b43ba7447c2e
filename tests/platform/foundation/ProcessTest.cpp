/*
 * Starts real child processes to check what Process::run reports: both output streams, the way the
 * child ended, a timeout or a failed launch. An empty result stands for a failed launch, so the
 * tests assert the result before reading it. terminationStatus is an exit code or a signal number,
 * depending on terminatedBySignal.
 */
#include "platform/foundation/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/FreltTest.h"

using platform::Process;

namespace {

class ProcessTest : public FreltTest {};

TEST_F(ProcessTest, CollectsBothStreamsByteForByte) {
    // The shell's printf turns \000 into a zero byte, so output handled as a C string would lose
    // the "b".
    auto result = Process::run("/bin/sh", {"-c", "printf 'a\\000b'; printf 'e\\n' >&2; exit 7"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, (platform::Data{'a', 0, 'b'}));
    EXPECT_EQ(result->standardError, (platform::Data{'e', '\n'}));
    EXPECT_EQ(result->terminationStatus, 7);
    EXPECT_FALSE(result->terminatedBySignal);
    EXPECT_FALSE(result->timedOut);
}

TEST_F(ProcessTest, LargeOutputOnBothStreams) {
    // The child fills the error stream first, with far more than a pipe holds. A reader that
    // drained standard output to its end first would wait forever on a child blocked in its write.
    auto result = Process::run("/bin/sh", {"-c", "head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardError.size(), 3000000u);
    EXPECT_EQ(result->standardOutput.size(), 2000000u);
    EXPECT_EQ(result->terminationStatus, 0);
}

TEST_F(ProcessTest, LaunchFailuresGiveAReason) {
    std::string reason;
    EXPECT_FALSE(Process::run((root() / "missing").string(), {}, &reason));
    EXPECT_FALSE(reason.empty());
    reason.clear();
    EXPECT_FALSE(Process::run(root().string(), {}, &reason));  // a folder
    EXPECT_FALSE(reason.empty());
}

TEST_F(ProcessTest, SignalEndsTheChild) {
    auto result = Process::run("/bin/sh", {"-c", "kill -TERM $$"});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->terminatedBySignal);
    EXPECT_EQ(result->terminationStatus, SIGTERM);
}

TEST_F(ProcessTest, TimeoutReturnsEvenWhenAGrandchildHoldsThePipes) {
    Process::Options options;
    options.timeout = std::chrono::milliseconds(200);
    // The background sleep inherits the pipes, so their end may not be seen when the shell is
    // killed after 200 ms. Output that arrived before then is kept.
    auto result = Process::run("/bin/sh", {"-c", "sleep 2 & echo waiting; wait"}, options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timedOut);
    EXPECT_TRUE(result->terminatedBySignal);
    EXPECT_EQ(result->terminationStatus, SIGKILL);
    EXPECT_EQ(std::string(result->standardOutput.begin(), result->standardOutput.end()), "waiting\n");
}

// Started under `ulimit -f`, a save that grows past the limit fails (and can
// say so) instead of ending the program; the programs it starts still meet
// the limit as their owner set it.
TEST_F(ProcessTest, AWritePastTheFileSizeLimitFailsWithoutEndingTheProgram) {
    const std::string file = (root() / "grown").string();
    // A child takes the limit because a lowered hard limit cannot be raised again without
    // privileges.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls safe after a fork of a threaded process.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Process::surviveFileSizeLimit();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        static const char bytes[8192] = {};
        // Only 4096 of the 8192 bytes fit, so this write is cut short. The next starts at the
        // limit and fails with EFBIG.
        const ssize_t upToTheLimit = ::write(fd, bytes, sizeof bytes);
        const ssize_t past = ::write(fd, bytes, sizeof bytes);
        ::_exit(fd >= 0 && upToTheLimit == 4096 && past < 0 && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "the write did not fail");

    struct sigaction before {};
    ::sigaction(SIGXFSZ, nullptr, &before);
    Process::surviveFileSizeLimit();
    // exec replaces the shell with head, so the signal ends the direct child. An ignored signal
    // stays ignored across exec, so the parent's setting must be undone for the child.
    auto result = Process::run("/bin/sh", {"-c", "ulimit -f 4; exec head -c 8192 /dev/zero > \"$0\"", file});
    ::sigaction(SIGXFSZ, &before, nullptr);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->terminatedBySignal);
    EXPECT_EQ(result->terminationStatus, SIGXFSZ);
}

}  // namespace
