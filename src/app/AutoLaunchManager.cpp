#include "app/AutoLaunchManager.h"

#include <filesystem>

#include "platform/foundation/FailureHook.h"
#include "platform/foundation/SingleInstance.h"
#include "store/Logging.h"

namespace frelt {

std::shared_ptr<AutoLaunchManager> AutoLaunchManager::shared() {
    return platform::singleInstance<AutoLaunchManager>([] { return std::make_shared<AutoLaunchManager>(Private{}); });
}

AutoLaunchManager::AutoLaunchManager(Private) : queue_(platform::dispatch::Queue::makeSerial("org.frelt.autostart")) {}

platform::LoginItem::Entry AutoLaunchManager::autostartEntry() {
    std::string program = platform::LoginItem::currentExecutablePath();
    if (program.empty()) program = "frelt";
    std::string exec = platform::LoginItem::quotedExecArgument(program);
    // GLib, through which GNOME's session starts the autostart entries,
    // looks for an entry's program before it undoes the doubled percent
    // signs: a program whose path holds one would be taken for missing and
    // never started. Started through env, the program looked for is env.
    if (program.find('%') != std::string::npos) exec = "env " + exec;
    return {"Frelt", "Keyboard launcher in the tray", exec, launcherIdentifier};
}

bool AutoLaunchManager::isLoginItemEnabled() const { return platform::LoginItem::isEnabled(launcherIdentifier); }

bool AutoLaunchManager::setLoginItemEnabled(bool enabled, std::string* error) {
    if (platform::LoginItem::setEnabled(launcherIdentifier, enabled, autostartEntry(), error)) return true;
    log(LogCategory::general, LogLevel::Default, "SMLoginItemSetEnabled failed!");
    return false;
}

void AutoLaunchManager::followMovedProgram() {
    if (!isLoginItemEnabled()) return;
    const std::string recorded = platform::LoginItem::execProgram(launcherIdentifier);
    // A bare name is looked up on PATH at login: it follows any installation.
    if (recorded.empty() || recorded.front() != '/') return;
    std::error_code error;
    if (std::filesystem::exists(recorded, error) || platform::LoginItem::currentExecutablePath().empty()) return;
    setLoginItemEnabled(true);
}

void AutoLaunchManager::lookUpLoginItemEnabled(std::function<void(bool enabled)> answer) {
    queue_->async([answer = std::move(answer)] {
        const bool enabled = platform::LoginItem::isEnabled(launcherIdentifier);
        platform::dispatch::Queue::main()->async([answer, enabled] {
            if (answer) answer(enabled);
        });
    });
}

// A request holds the manager: one still under way when the manager is let
// go finishes all the same.
void AutoLaunchManager::changeLoginItemEnabled(bool enabled, ChangeAnswer answer) {
    queue_->async([self = shared_from_this(), enabled, answer = std::move(answer)] {
        std::string error;
        const bool succeeded = self->setLoginItemEnabled(enabled, &error);
        // A failed write may have left either state: what the files say now
        // is what the desktop does at the next login.
        const bool enabledNow = succeeded ? enabled : self->isLoginItemEnabled();
        {
            std::lock_guard lock(self->answersMutex_);
            self->answers_.push_back([answer, succeeded, enabledNow, error] {
                if (answer) answer(succeeded, enabledNow, error);
            });
        }
        platform::dispatch::Queue::main()->async([self] { self->giveAnswers(); });
    });
}

void AutoLaunchManager::giveAnswers() {
    std::vector<std::function<void()>> answers;
    {
        std::lock_guard lock(answersMutex_);
        answers.swap(answers_);
    }
    for (const auto& answer : answers) answer();
}

bool AutoLaunchManager::finishQueuedRequests(platform::dispatch::Duration timeout) {
    platform::assertMainThread("AutoLaunchManager::finishQueuedRequests");
    // Shared with the queue: a wait that gives up leaves the block behind it.
    const auto done = std::make_shared<platform::dispatch::Semaphore>();
    queue_->async([done] { done->signal(); });
    const bool finished = done->waitFor(timeout);
    // A change that failed is told now, while the user can still read it
    // (or it is kept for the next launch).
    giveAnswers();
    return finished;
}

void AutoLaunchManager::followMovedProgramInBackground() {
    queue_->async([self = shared_from_this()] { self->followMovedProgram(); });
}

}  // namespace frelt
