#include "platform/foundation/LoginItem.h"

#include <optional>
#include <sstream>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DiskLook.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ReadFile.h"

namespace platform {

namespace {

std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// The value of `key` in the [Desktop Entry] group; empty when absent.
std::string desktopEntryValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    bool inEntryGroup = false;
    std::string value;
    while (std::getline(lines, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            inEntryGroup = t == "[Desktop Entry]";
            continue;
        }
        if (!inEntryGroup) continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (trim(t.substr(0, eq)) == key) value = trim(t.substr(eq + 1));
    }
    return value;
}

// Line breaks would end the key's value early.
std::string singleLine(std::string s) {
    for (auto& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// The first argument of an Exec value as the desktop starts it: the file's
// string escapes undone first, then the argument's quotes, then the doubled
// percent signs (the reverse of quotedExecArgument).
std::string firstExecArgument(const std::string& exec) {
    std::string value;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '\\' || i + 1 == exec.size()) {
            value += exec[i];
            continue;
        }
        const char c = exec[++i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    std::string argument;
    if (!value.empty() && value.front() == '"') {
        for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            argument += value[i];
        }
    } else {
        argument = value.substr(0, value.find_first_of(" \t"));
    }
    std::string program;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        program += argument[i];
        if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
    }
    return program;
}

}  // namespace

std::filesystem::path LoginItem::autostartFolder() { return Paths::configHome() / "autostart"; }

std::filesystem::path LoginItem::autostartFile(const std::string& identifier) {
    return autostartFolder() / (identifier + ".desktop");
}

std::vector<std::filesystem::path> LoginItem::autostartFiles(const std::string& identifier) {
    std::vector<std::filesystem::path> files{autostartFile(identifier)};
    for (const auto& folder : Paths::configDirs()) files.push_back(folder / "autostart" / (identifier + ".desktop"));
    return files;
}

namespace {

// Whether the entry in `file` starts its program at login; nullopt when
// there is no such file, and the next folder decides.
std::optional<bool> startsAtLogin(const std::filesystem::path& file) {
    disklook::willLook(file.string());
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    const auto text = readWholeFile(file);
    if (!text) return false;
    // GNOME's, Cinnamon's and MATE's startup settings switch an entry off
    // with their own key and leave the file in place.
    return desktopEntryValue(*text, "Hidden") != "true" &&
           desktopEntryValue(*text, "X-GNOME-Autostart-enabled") != "false";
}

// The desktop starts the first entry of the name it finds, the user's own
// folder first: one there, even one that is switched off, hides those of
// the system-wide folders.
bool startsAtLogin(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files)
        if (const auto starts = startsAtLogin(file)) return *starts;
    return false;
}

}  // namespace

bool LoginItem::isEnabled(const std::string& identifier) { return startsAtLogin(autostartFiles(identifier)); }

std::string LoginItem::execProgram(const std::string& identifier) {
    const auto file = autostartFile(identifier);
    disklook::willLook(file.string());
    const auto text = readWholeFile(file);
    if (!text) return {};
    std::string exec = desktopEntryValue(*text, "Exec");
    // Started through env, the program is env's first argument.
    if (exec.starts_with("env ")) exec = trim(exec.substr(4));
    return firstExecArgument(exec);
}

bool LoginItem::setEnabled(const std::string& identifier, bool enabled, const Entry& entry, std::string* error) {
    const auto file = autostartFile(identifier);
    disklook::willLook(file.string());
    if (enabled) {
        const std::string text = desktopEntryText(entry, true);
        return writeFileAtomically(file, Data(text.begin(), text.end()), error);
    }
    // An entry of the system (a package's) would start the program all the
    // same: only one of the user's own, switched off, keeps it from starting.
    auto systemWide = autostartFiles(identifier);
    systemWide.erase(systemWide.begin());
    if (startsAtLogin(systemWide)) {
        const std::string text = desktopEntryText(entry, false);
        return writeFileAtomically(file, Data(text.begin(), text.end()), error);
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec) {
        if (error) *error = "Could not remove " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

std::string LoginItem::desktopEntryText(const Entry& entry, bool enabled) {
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + singleLine(entry.name) + "\n";
    if (!entry.comment.empty()) text += "Comment=" + singleLine(entry.comment) + "\n";
    text += "Exec=" + singleLine(entry.exec) + "\n";
    if (!entry.icon.empty()) text += "Icon=" + singleLine(entry.icon) + "\n";
    text += "Terminal=false\n";
    text += enabled ? "X-GNOME-Autostart-enabled=true\n" : "X-GNOME-Autostart-enabled=false\nHidden=true\n";
    return text;
}

std::string LoginItem::quotedExecArgument(const std::string& argument) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool needsQuotes = argument.empty();
    for (const char c : argument)
        if (reserved.find(c) != std::string::npos) needsQuotes = true;
    std::string out;
    for (const char c : argument) {
        // A literal percent sign is doubled in any case. Inside quotes the
        // quote, dollar, backquote and backslash get a backslash, and the
        // file's own string escaping doubles every backslash once more.
        if (c == '%') out += "%%";
        else if (needsQuotes && c == '\\') out += "\\\\\\\\";
        else if (needsQuotes && (c == '"' || c == '`' || c == '$')) out += std::string("\\\\") + c;
        else out += c;
    }
    return needsQuotes ? "\"" + out + "\"" : out;
}

std::string LoginItem::currentExecutablePath() {
    std::error_code ec;
    const std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return {};
    // An update installed while the program runs (install replaces the file)
    // leaves the link naming the old file with " (deleted)" added; the
    // program is started from the installed path, which holds the new one.
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted) && !std::filesystem::exists(path, ec)) {
        const std::string installed = path.substr(0, path.size() - deleted.size());
        return std::filesystem::exists(installed, ec) ? installed : std::string();
    }
    return path;
}

}  // namespace platform
