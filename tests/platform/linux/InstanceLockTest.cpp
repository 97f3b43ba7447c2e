// One writer of the settings: the lock in the settings folder, held for as
// long as its holder lives, refused to a second taker without touching the
// folder.

#include "platform/linux/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/EnvironmentKept.h"
#include "support/FileModes.h"

namespace fs = std::filesystem;
using platform::InstanceLock;

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/frelt-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code error;
        fs::permissions(root_, fs::perms::owner_all, error);
        fs::remove_all(root_, error);
    }
    fs::path root_;
};

TEST_F(InstanceLockTest, OneHolderAtATimeAndASecondTakerChangesNothing) {
    const fs::path folder = root_ / "config" / "frelt";
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.outcome, InstanceLock::Outcome::held) << first.message;
    const auto lockFile = folder / InstanceLock::fileName;
    const auto written = fs::last_write_time(lockFile);

    // Another process, as a second start is.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto second = InstanceLock::acquire(folder);
        const bool refused = second.outcome == InstanceLock::Outcome::heldElsewhere && !second.lock &&
                             second.message.find(folder.string()) != std::string::npos;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start was not refused";
    EXPECT_EQ(fs::last_write_time(lockFile), written);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // Once the holder is gone the next start takes it.
    first.lock.reset();
    EXPECT_EQ(InstanceLock::acquire(folder).outcome, InstanceLock::Outcome::held);
}

// The lock is the first thing a start writes: the settings folder it makes
// must not be one that others may list, whatever the session's umask.
TEST_F(InstanceLockTest, TheSettingsFolderItMakesIsTheOwnersAlone) {
    const fs::path folder = root_ / "config" / "frelt";
    InstanceLock::Result result;
    {
        filemodes::ScopedUmask umask(002);
        result = InstanceLock::acquire(folder);
    }
    ASSERT_EQ(result.outcome, InstanceLock::Outcome::held) << result.message;
    EXPECT_EQ(filemodes::modeOf(root_ / "config"), 0700);
    EXPECT_EQ(filemodes::modeOf(folder), 0700);
    EXPECT_EQ(filemodes::modeOf(folder / InstanceLock::fileName), 0600);
}

TEST_F(InstanceLockTest, AFolderThatCannotBeWrittenLeavesTheProgramToRunWithout) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes every folder";
    fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
    const auto result = InstanceLock::acquire(root_ / "frelt");
    EXPECT_EQ(result.outcome, InstanceLock::Outcome::unavailable);
    EXPECT_FALSE(result.message.empty());
}

// Settings on a disk that is not written (a live system, a stick with its
// lock switch on): the program ran without the lock, and a second start
// without a session bus ran beside the first.
TEST_F(InstanceLockTest, ASettingsFolderOnAReadOnlyDiskStillKeepsASecondStartOut) {
    for (const bool lockFileThere : {true, false}) {
        SCOPED_TRACE(lockFileThere ? "the lock file made by an earlier run" : "no lock file");
        const fs::path folder = root_ / (lockFileThere ? "earlier" : "never") / "frelt";
        fs::create_directories(folder);
        if (lockFileThere) ASSERT_EQ(InstanceLock::acquire(folder).outcome, InstanceLock::Outcome::held);
        const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());

        InstanceLock::refuseWritingForTests(EROFS);
        auto first = InstanceLock::acquire(folder);
        EXPECT_EQ(first.outcome, InstanceLock::Outcome::held) << first.message;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(InstanceLock::acquire(folder).outcome == InstanceLock::Outcome::heldElsewhere ? 0 : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start was not kept out";
        first.lock.reset();
        EXPECT_EQ(InstanceLock::acquire(folder).outcome, InstanceLock::Outcome::held) << "the lock was not let go";
        InstanceLock::refuseWritingForTests(0);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before);
    }
}

// A start kept out says which process holds the settings and on which
// display it shows its windows, and can tell that it is not its own: the
// same user logged in on a second display, or over ssh -X.
TEST_F(InstanceLockTest, AStartKeptOutLearnsWhereTheHolderShowsItsWindows) {
    EnvironmentKept display("DISPLAY");
    ::setenv("DISPLAY", ":91", 1);
    const fs::path folder = root_ / "frelt";
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.outcome, InstanceLock::Outcome::held) << first.message;

    struct Case {
        const char* display;  // the second start's
        bool sameDisplay;
    };
    for (const Case& c : {Case{":91", true}, Case{":91.0", true}, Case{"unix:91", true}, Case{":92", false},
                          Case{"localhost:91.0", false}}) {
        SCOPED_TRACE(c.display);
        ::setenv("DISPLAY", c.display, 1);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto second = InstanceLock::acquire(folder);
            std::string answer;
            if (second.outcome == InstanceLock::Outcome::heldElsewhere && second.holder)
                answer = std::to_string(second.holder->pid) + "|" + second.holder->display + "|" +
                         (second.holder->showsOnThisDisplay() ? "same" : "other") + "|" + second.message;
            (void)!::write(pipeEnds[1], answer.data(), answer.size());
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        std::string answer;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(n));
        ::close(pipeEnds[0]);
        ::waitpid(child, nullptr, 0);
        const std::string me = std::to_string(::getpid());
        EXPECT_EQ(answer.substr(0, answer.rfind('|')),
                  me + "|:91|" + (c.sameDisplay ? "same" : "other"));
        EXPECT_NE(answer.find("(process " + me + " on display :91)"), std::string::npos) << answer;
    }
}

// What a holder that ended wrote stays in the file until the next one
// writes over it: read in that moment, it would send a start away for a
// process that is gone.
TEST_F(InstanceLockTest, WhatAnEndedHolderWroteIsNotTakenForTheHolder) {
    const fs::path folder = root_ / "frelt";
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.outcome, InstanceLock::Outcome::held) << first.message;
    const auto self = InstanceLock::thisProcess();
    std::ofstream(folder / InstanceLock::fileName, std::ios::trunc)
        << "pid=" << ended << "\nhost=" << self.host << "\ndisplay=:7\n";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto second = InstanceLock::acquire(folder);
        ::_exit(second.outcome == InstanceLock::Outcome::heldElsewhere && !second.holder ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the ended holder was taken for the one now";
}

}  // namespace
