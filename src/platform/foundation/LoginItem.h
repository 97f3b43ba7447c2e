#pragma once
// Starting a program when the user logs in: an XDG autostart entry, the file
// "<identifier>.desktop" in the autostart folder of $XDG_CONFIG_HOME, or one
// of the same name that a package put in an autostart folder of
// $XDG_CONFIG_DIRS. As the desktop does, the first of these files found
// decides, the user's own first: the item is enabled when that file says
// neither "Hidden=true" nor "X-GNOME-Autostart-enabled=false". Switched off
// over an entry of the system's, the user's file stays, saying "Hidden=true".
// Every read looks at the files anew; nothing is cached.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class LoginItem {
public:
    // What the entry starts and how the desktop's session settings show it.
    struct Entry {
        std::string name;
        std::string comment;
        std::string exec;  // the command line, as a desktop entry's Exec key holds it
        std::string icon;
    };

    static std::filesystem::path autostartFolder();
    // The user's own entry, which the program writes.
    static std::filesystem::path autostartFile(const std::string& identifier);
    // Every place of the entry, in the order the desktop looks: the user's
    // own first, then those of $XDG_CONFIG_DIRS.
    static std::vector<std::filesystem::path> autostartFiles(const std::string& identifier);

    static bool isEnabled(const std::string& identifier);
    // Writes the user's entry (atomically); switching off removes it, or,
    // where a system-wide entry would start the program all the same, writes
    // it switched off. False, with the reason in `error`, when the folder or
    // file cannot be written or removed.
    static bool setEnabled(const std::string& identifier, bool enabled, const Entry& entry,
                           std::string* error = nullptr);

    // The program the entry's Exec line starts (its first argument, or the
    // one after "env", with the quoting and escapes undone); empty when there
    // is no entry or no Exec.
    static std::string execProgram(const std::string& identifier);

    // The desktop entry's text for `entry`, switched on or off.
    static std::string desktopEntryText(const Entry& entry, bool enabled = true);
    // A path quoted for a desktop entry's Exec key where it needs quotes.
    static std::string quotedExecArgument(const std::string& argument);
    // The running program's own file, for an Exec line that starts it again:
    // where it is installed, also after an update replaced the running file;
    // empty when that file is gone.
    static std::string currentExecutablePath();
};

}  // namespace platform
