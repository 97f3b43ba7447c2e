#include "app/CommandLine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Text.h"
#include "platform/foundation/URL.h"
#include "sources/access/SandboxFileAccess.h"

namespace frelt {
namespace {

// "scheme://", as every address a desktop passes begins; a file's own name
// can hold a colon, but a name that reads as a scheme and two slashes is
// given as ./name.
bool startsWithAddressScheme(const std::string& argument) {
    const auto colon = argument.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    const auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAsciiLetter(argument[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = argument[i];
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments, const std::filesystem::path& cwd) {
    CommandLine result;
    bool optionsEnded = false;
    for (const auto& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (argument == "--version" || argument == "-v")) {
            result.action = Action::version;
            return result;
        }
        if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            result.action = Action::help;
            return result;
        }
        if (!optionsEnded && argument == "--toggle") {
            result.toggle = true;
            continue;
        }
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            result.action = Action::usageError;
            result.problem = "frelt: unknown option " + argument + " (try frelt --help)";
            return result;
        }
        if (argument.empty()) continue;
        const auto leaveOut = [&](const std::string& reason) {
            result.leftOut.push_back("frelt: " + shownName(argument) + " is left out: " + reason);
        };
        // A file URL, as some file managers pass them, stands for its path.
        // Any other address (a web page dragged onto the launcher's icon)
        // names no file here: made into a name in the current folder, it
        // would be reported missing under a name the user never gave.
        std::string path = argument;
        if (startsWithAddressScheme(argument)) {
            const auto url = platform::URL::fromString(argument);
            if (!url || !url->isFileURL() || url->path().empty()) {
                leaveOut("only files and folders can be given, not addresses");
                continue;
            }
            path = url->path();
        }
        std::filesystem::path p(path);
        if (p.is_relative()) {
            // Started in a folder deleted since: the name could only be
            // looked up somewhere the user did not mean.
            if (cwd.empty()) {
                leaveOut("the folder it was given in no longer exists");
                continue;
            }
            p = cwd / p;
        }
        result.files.push_back(p.lexically_normal().string());
    }
    if (result.toggle && !result.files.empty()) {
        result.action = Action::usageError;
        result.problem = "frelt: --toggle takes no files (try frelt --help)";
    }
    return result;
}

std::string CommandLine::shownName(const std::string& path) {
    // Not UTF-8: no terminal could show it as written; every byte beyond
    // ASCII shows as its value.
    if (!platform::text::isValidUTF8(path)) return platform::text::asciiEscaped(path);
    // A name in any script reads as written. What a terminal acts on instead
    // of showing (a line break, an escape sequence, a C1 control, which is
    // the two bytes 0xc2 0x80..0x9f) and the backslash that begins such a
    // value show as the values of their bytes.
    std::string shown;
    shown.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        const bool c1 = byte == 0xc2 && i + 1 < path.size() && static_cast<unsigned char>(path[i + 1]) <= 0x9f;
        if (c1) {
            shown += platform::text::asciiEscaped(std::string_view(path).substr(i, 2));
            ++i;
        } else if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            shown += platform::text::asciiEscaped(std::string_view(path).substr(i, 1));
        } else {
            shown += path[i];
        }
    }
    return shown;
}

void CommandLine::setAsideMissingFiles() {
    std::vector<std::string> present;
    for (auto& file : files) {
        std::error_code error;
        (std::filesystem::exists(file, error) ? present : missing).push_back(std::move(file));
    }
    files = std::move(present);
}

std::string CommandLine::missingText(const std::string& path) {
    return "frelt: " + shownName(path) + " is left out: there is no such file or folder";
}

std::string CommandLine::versionText() {
    const auto& information = SandboxFileAccess::programInformation();
    const auto text = [&](const char* key) {
        const auto it = information.find(key);
        const std::string* value = it == information.end() ? nullptr : it->second.asString();
        return value ? *value : std::string();
    };
    return "Frelt " + text("CFBundleShortVersionString") + " (build " + text("CFBundleVersion") + ")";
}

std::string CommandLine::helpText() {
    return "Usage: frelt [FILE...]\n"
           "       frelt --toggle\n"
           "Frelt, a keyboard launcher in the tray: its global hotkey or a click on its tray\n"
           "icon brings up a window that lists your applications, documents, folders and\n"
           "links, filters them as you type and opens the one you choose.\n"
           "\n"
           "FILE...     files and folders for the next entry you open; when Frelt is\n"
           "            running already, they go to it and this start ends\n"
           "--toggle    shows or hides the window of the running Frelt (starts one and\n"
           "            shows it when none runs); bind it to a key in the desktop's\n"
           "            keyboard settings\n"
           "--version   the version\n"
           "--help      this text\n";
}

bool CommandLine::hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace frelt
