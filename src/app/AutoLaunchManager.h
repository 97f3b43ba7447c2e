#pragma once
// Whether Frelt starts when the user logs in: the desktop's autostart entry
// "org.frelt.Frelt.desktop". Every read asks the file anew; every write goes
// straight to it. One instance, made on first use.

#include <memory>
#include <string>

#include "platform/foundation/LoginItem.h"

namespace frelt {

class AutoLaunchManager {
    struct Private {};

public:
    // The name of the autostart entry.
    static constexpr const char* launcherIdentifier = "org.frelt.Frelt";

    static std::shared_ptr<AutoLaunchManager> shared();
    explicit AutoLaunchManager(Private) {}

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

    // The entry written: this program, started without arguments.
    static platform::LoginItem::Entry autostartEntry();
};

}  // namespace frelt
