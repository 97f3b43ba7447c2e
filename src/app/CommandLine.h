#pragma once
// What the program makes of its command line: files to hand to the main
// window (as the file manager's "Open With" passes them), or a request for
// its version or help. Nothing here needs a display.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace frelt {

struct CommandLine {
    enum class Action { run, version, help, usageError };

    Action action = Action::run;
    // --toggle: the running instance shows or hides its main window; with
    // none running, this start runs and shows it.
    bool toggle = false;
    // Absolute, in the order given; a name is the bytes it is, UTF-8 or not
    // (the files are handed on, never kept).
    std::vector<std::string> files;
    // File arguments that name nothing on disk, set aside from `files` by
    // setAsideMissingFiles: the running program would drop them unsaid.
    std::vector<std::string> missing;
    // Arguments that cannot stand for a file, each the line said for it
    // (naming it as it was given): an address of a web page, or a relative
    // name given in a folder that has since been deleted.
    std::vector<std::string> leftOut;
    // With usageError: what was wrong.
    std::string problem;

    // `cwd` makes relative file arguments absolute; empty when the folder
    // the program was started in is gone, and relative names are left out.
    static CommandLine parse(const std::vector<std::string>& arguments, const std::filesystem::path& cwd);

    // A file name as it can be shown: bytes outside printable ASCII (and
    // the backslash) written as \xNN.
    static std::string shownName(const std::string& path);
    // Moves the files that do not exist from `files` to `missing`.
    void setAsideMissingFiles();
    // The line said for a missing file.
    static std::string missingText(const std::string& path);
    // Whether any argument was set aside or left out: a start that hands
    // the rest over does not end as a success.
    bool leftOutFiles() const { return !missing.empty() || !leftOut.empty(); }

    static std::string versionText();
    static std::string helpText();
    // The one line said when there is no desktop session to run in.
    static constexpr const char* noDisplayText =
        "frelt: needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    // Whether the environment names a display.
    static bool hasDisplay();
};

}  // namespace frelt
