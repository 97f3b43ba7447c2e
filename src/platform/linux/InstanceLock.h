#pragma once
// One writer of the settings: the running program holds an advisory lock
// (flock) on a file in its settings folder for as long as it runs, and a
// second start that finds it held ends without touching anything. The
// session bus keeps one instance per session and hands files over; this lock
// holds without a session bus too, and between sessions that share a home.
// The lock goes with the process, however it ends.
//
// The holder writes into the lock file who it is (its process, machine and
// display), so that a start kept out can say where the program runs, and
// tell a start on another display (a second login of the same user, a
// remote session, ssh -X) that the running one cannot show its windows
// there, rather than hand it its request.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class InstanceLock {
public:
    static constexpr const char* fileName = "instance.lock";

    enum class Outcome {
        held,           // this process holds the lock now
        heldElsewhere,  // another process holds it; nothing on disk was changed
        unavailable,    // the lock cannot be taken (no folder, a file system without locks)
    };

    // Who holds the lock, as its holder wrote it into the lock file.
    struct Holder {
        long pid = 0;
        std::string host;     // the machine's name
        std::string display;  // the X display (or, without one, the Wayland display) it shows its windows on

        // "process 123 on display :1", with " of host NAME" when on another machine.
        std::string description() const;
        // Whether its windows show on the display this process was started
        // for. One not known (none written) counts as the same.
        bool showsOnThisDisplay() const;
    };
    // This process as it is written into the lock it holds.
    static Holder thisProcess();
    // Whether two display names name the same display: ":1", ":1.0" and
    // "unix:1" do; "localhost:10" (an ssh -X display) and ":10" do not.
    static bool sameDisplay(const std::string& a, const std::string& b);

    struct Result {
        Outcome outcome = Outcome::unavailable;
        std::string message;                // why, with heldElsewhere and unavailable
        std::unique_ptr<InstanceLock> lock;  // with held
        // With heldElsewhere: the holder, where it wrote itself into the
        // lock file; none where it did not (yet), or where what the file
        // says is left from a process of this machine that has ended.
        std::optional<Holder> holder;
    };

    // Takes the lock on `folder`/fileName, making the folder when missing.
    // A folder that cannot be written is locked all the same (see acquire).
    static Result acquire(const std::filesystem::path& folder);

    // Tests: a non-zero errno value makes opening the lock file to write
    // fail with it, as a read-only disk does; 0 restores.
    static void refuseWritingForTests(int code);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
