#pragma once
// Whether Frelt starts when the user logs in: the desktop's autostart entry
// "org.frelt.Frelt.desktop". Every read asks the file anew; every write goes
// straight to it. One instance, made on first use.
//
// The entry lies in the user's home, which may be on a disk that does not
// answer (a network home, a disk waking up): what the settings window and
// the launch ask of it goes through `queue()`, one request after the other
// in the order asked, and answers on the main queue. The synchronous members
// meet the disk on the calling thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/LoginItem.h"

namespace frelt {

class AutoLaunchManager : public std::enable_shared_from_this<AutoLaunchManager> {
    struct Private {};

public:
    // The name of the autostart entry.
    static constexpr const char* launcherIdentifier = "org.frelt.Frelt";

    static std::shared_ptr<AutoLaunchManager> shared();
    explicit AutoLaunchManager(Private);

    bool isLoginItemEnabled() const;
    // A failure is logged ("SMLoginItemSetEnabled failed!") and answered
    // false, with the reason in `error`: the caller shows it, since the
    // desktop does at the next login what the files say, not what was asked.
    bool setLoginItemEnabled(bool enabled, std::string* error = nullptr);

    bool enabled() const { return isLoginItemEnabled(); }
    void setEnabled(bool enabled) { setLoginItemEnabled(enabled); }

    // Writes the entry again for this program when it is on and the program
    // it names by its path is gone (the installation moved): the desktop
    // would start nothing at login while the setting said it starts Frelt.
    void followMovedProgram();

    // Off the main thread, answered on the main queue.
    // Whether the entry starts Frelt at login.
    void lookUpLoginItemEnabled(std::function<void(bool enabled)> answer);
    // Switches the entry; the answer says whether that worked, what the
    // files say now, and, on a failure, why.
    using ChangeAnswer = std::function<void(bool succeeded, bool enabledNow, const std::string& error)>;
    void changeLoginItemEnabled(bool enabled, ChangeAnswer answer);
    // followMovedProgram, without an answer.
    void followMovedProgramInBackground();
    // For the quit: waits until the requests asked so far have met the disk,
    // at most `timeout` (a disk that does not answer must not hold the quit
    // forever), and gives the answers of the changes among them at once, as
    // the main queue will not run again. False when the time ran out first.
    bool finishQueuedRequests(platform::dispatch::Duration timeout);
    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }

    // The entry written: this program, started without arguments.
    static platform::LoginItem::Entry autostartEntry();

private:
    // Runs the answers of the changes that have met the disk, in the order
    // asked; on the main thread.
    void giveAnswers();

    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::mutex answersMutex_;
    std::vector<std::function<void()>> answers_;
};

}  // namespace frelt
