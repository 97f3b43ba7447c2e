#include "app/AutoLaunchManager.h"

#include <filesystem>

#include "platform/foundation/SingleInstance.h"
#include "store/Logging.h"

namespace frelt {

std::shared_ptr<AutoLaunchManager> AutoLaunchManager::shared() {
    return platform::singleInstance<AutoLaunchManager>([] { return std::make_shared<AutoLaunchManager>(Private{}); });
}

platform::LoginItem::Entry AutoLaunchManager::autostartEntry() {
    std::string program = platform::LoginItem::currentExecutablePath();
    if (program.empty()) program = "frelt";
    return {"Frelt", "Keyboard launcher in the tray", platform::LoginItem::quotedExecArgument(program),
            launcherIdentifier};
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

}  // namespace frelt
