/*
 * Turns the text of a desktop entry file into a DesktopEntry and answers whether that entry should
 * be listed. read loads a file within the size limit and hands it to parse, which collects the raw
 * keys of one group, unescapes the values it uses and splits the command with splitExec. Failures
 * come back as nullopt with a reason in the optional error string. The listing tests work on the
 * parsed entry, with desktop names passed in by the caller, and look up TryExec on disk through
 * findProgram. Language and desktop names are taken from the environment.
 */
#include "platform/linux/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A carriage return is cut only at the end, which lets files with CRLF line ends parse like the
// others.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The general escapes of string values: \s \n \t \r \\ (and \; kept for lists).
std::string unescaped(std::string_view s, bool keepSemicolonEscape) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the value has nothing to escape and stays as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case ';':
            // listValue still has to tell an escaped semicolon from a separator, so the pair
            // passes through whole.
            if (keepSemicolonEscape) out += "\\;";
            else out += ';';
            break;
        // An unknown escape keeps its backslash, so no character of the value is lost.
        default:
            out += '\\';
            out += c;
        }
    }
    return out;
}

// Splits after unescaping: "a;b\;c;" gives "a" and "b;c". The final semicolon is optional, and an
// empty item is kept between separators but not at the end.
std::vector<std::string> listValue(std::string_view raw) {
    std::vector<std::string> out;
    std::string current;
    const std::string value = unescaped(raw, true);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            current += ';';
            ++i;
        } else if (value[i] == ';') {
            out.push_back(std::move(current));
            current.clear();
        } else {
            current += value[i];
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// Only the exact word counts: "True", "1" and a missing key all read as false.
bool boolValue(std::string_view raw) { return raw == "true"; }

// The names to try for one locale, most specific first: "de_AT.UTF-8@euro" gives de_AT@euro,
// de_AT, de@euro, de. C and POSIX give none, which leaves the untranslated name.
std::vector<std::string> variantsOf(std::string locale) {
    // lang_COUNTRY.ENCODING@MODIFIER, in the order the desktop-entry standard tries them.
    std::string modifier;
    // The modifier is cut off before the encoding: it stands last, so erasing from the dot first
    // would lose it.
    if (auto at = locale.find('@'); at != std::string::npos) {
        modifier = locale.substr(at + 1);
        locale.erase(at);
    }
    if (auto dot = locale.find('.'); dot != std::string::npos) locale.erase(dot);
    std::string country;
    std::string lang = locale;
    if (auto us = locale.find('_'); us != std::string::npos) {
        country = locale.substr(us + 1);
        lang = locale.substr(0, us);
    }
    std::vector<std::string> out;
    if (lang.empty() || lang == "C" || lang == "POSIX") return out;
    if (!country.empty() && !modifier.empty()) out.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty()) out.push_back(lang + "_" + country);
    if (!modifier.empty()) out.push_back(lang + "@" + modifier);
    out.push_back(lang);
    return out;
}

}  // namespace

// Both lists must agree: a non-empty OnlyShowIn has to name one of the desktops, and NotShowIn
// none of them. With no desktops given, an entry with OnlyShowIn is not shown and one without it
// is.
bool DesktopEntry::isShownIn(const std::vector<std::string>& desktops) const {
    const auto listed = [&](const std::vector<std::string>& names) {
        return std::any_of(desktops.begin(), desktops.end(), [&](const std::string& d) {
            return std::find(names.begin(), names.end(), d) != names.end();
        });
    };
    if (!onlyShowIn.empty() && !listed(onlyShowIn)) return false;
    return !listed(notShowIn);
}

bool DesktopEntry::isTryExecInstalled() const {
    return tryExec.empty() || desktopentry::findProgram(tryExec).has_value();
}

bool DesktopEntry::isListedApplication(const std::vector<std::string>& desktops) const {
    // The TryExec test comes last because it may search the disk; the flags settle many entries
    // before it.
    return type == "Application" && !noDisplay && !hidden && isShownIn(desktops) && isTryExecInstalled();
}

namespace desktopentry {

// A name with a slash is tested as a path and never searched for in PATH; the first match in PATH
// order wins.
std::optional<std::string> findProgram(const std::string& program) {
    const auto executable = [](const std::string& file) {
        struct stat st {};
        // Directories usually carry the execute bit too, hence the test for a regular file. stat
        // follows symbolic links, so a link to a program counts.
        return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0;
    };
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos) {
        if (executable(program)) return program;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    // The default folders stand in only when PATH is unset; a PATH set to nothing finds nothing.
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // A shell reads an empty PATH element as the current folder; here it is skipped, so the
        // answer does not depend on where the program was started.
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + program;
        if (executable(candidate)) return candidate;
    }
    return std::nullopt;
}

// Subfolders become part of the id: kde/foo.desktop below the folder gives "kde-foo.desktop". The
// paths are compared as text, without touching the disk.
std::string desktopId(const fs::path& folder, const fs::path& file) {
    std::string id = file.lexically_relative(folder).generic_string();
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

// Splits a command into arguments without expanding field codes: app "my file" %U %m gives app, my
// file and %U, while the deprecated %m vanishes. Expects the general string escapes to be undone
// already, as parse does.
std::optional<std::vector<std::string>> splitExec(std::string_view exec, std::string* error) {
    const auto fail = [&](std::string reason) -> std::optional<std::vector<std::string>> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    std::vector<std::string> args;
    std::string current;
    // An argument made only of deprecated field codes disappears; a quoted
    // empty one stays.
    bool quoted = false;
    // Runs at each blank and once after the loop. A run of blanks adds nothing, since current is
    // empty and quoted is false by then.
    const auto endArgument = [&] {
        if (!current.empty() || quoted) args.push_back(std::move(current));
        current.clear();
        quoted = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            endArgument();
            continue;
        }
        // Quotes do not end an argument, they only protect what is inside: a"b c"d becomes the
        // single argument ab cd.
        if (c == '"') {
            quoted = true;
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                if (exec[i] == '"') {
                    closed = true;
                    break;
                }
                // Inside quotes a backslash is dropped only before a quote, backtick, dollar or
                // backslash. This is the second layer of escapes: "\\$5" in the file reaches this
                // point as "\$5" and ends as $5.
                if (exec[i] == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                    ++i;
                current += exec[i];
            }
            if (!closed) return fail("unterminated quote in Exec");
            continue;
        }
        if (c == '%') {
            if (i + 1 == exec.size()) return fail("a lone % at the end of Exec");
            const char code = exec[++i];
            if (code == '%') {
                current += '%';
            } else if (std::string_view("fFuUick").find(code) != std::string_view::npos) {
                // The code stays in the argument as two characters, for instance %f.
                current += '%';
                current += code;
            } else if (std::string_view("dDnNvm").find(code) == std::string_view::npos) {
                return fail(std::string("unknown field code %") + code + " in Exec");
            }
            continue;
        }
        current += c;
    }
    endArgument();
    // Catches a blank command as well as one that starts with a quoted empty argument, so a
    // successful result has a program name in front.
    if (args.empty() || args.front().empty()) return fail("empty command in Exec");
    return args;
}

// Works in two passes: first the raw lines of the group go into a map, then the wanted keys are
// looked up and unescaped. The order of keys in the file therefore does not matter, except among
// repeated ones.
std::optional<DesktopEntry> parse(std::string_view contents, const std::string& path,
                                  const std::vector<std::string>& languages, std::string* error) {
    const auto fail = [&](std::string reason) -> std::optional<DesktopEntry> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    if (contents.size() > maxFileSize) return fail("larger than " + std::to_string(maxFileSize) + " bytes");
    // Editors on other systems start a UTF-8 file with a byte order mark:
    // left in, it hides the group header on the first line.
    if (contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3);

    // Keys of the [Desktop Entry] group, localized ones under "Key[locale]".
    std::map<std::string, std::string_view, std::less<>> keys;
    bool inGroup = false;
    bool sawGroup = false;
    std::size_t start = 0;
    // The bound is inclusive so that text without a final newline, or none at all, still ends
    // cleanly: the last line sets start to one past the size.
    while (start <= contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string_view::npos) end = contents.size();
        const std::string_view line = trimmed(contents.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (inGroup) break;  // only the first group matters
            // Any other group ahead of this one leaves inGroup false, so its keys are skipped and
            // the search goes on.
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key(trimmed(line.substr(0, eq)));
        keys.emplace(key, trimmed(line.substr(eq + 1)));  // the first of repeated keys wins
    }
    if (!sawGroup) return fail("no [Desktop Entry] group");

    // Only the values used must be UTF-8 (the program keeps them as text):
    // old packages carry comments and translations in Latin-1, and the
    // desktop's menus list those applications all the same.
    bool usedValueNotText = false;
    // Only notes a value that is not UTF-8; the check after the last lookup turns that into a
    // failure. Keys never asked for, such as Comment, cannot fail the entry.
    const auto get = [&](std::string_view key) -> std::optional<std::string_view> {
        auto it = keys.find(key);
        if (it == keys.end()) return std::nullopt;
        if (!text::isValidUTF8(it->second)) usedValueNotText = true;
        return it->second;
    };
    DesktopEntry entry;
    entry.path = path;
    entry.type = unescaped(get("Type").value_or(""), false);
    // A translation that is not UTF-8 is passed over for the next language.
    const auto translated = [&]() -> std::optional<std::string_view> {
        for (const auto& language : languages)
            if (auto it = keys.find("Name[" + language + "]"); it != keys.end() && text::isValidUTF8(it->second))
                return it->second;
        return std::nullopt;
    }();
    // The plain Name is looked up only without a usable translation, so its encoding does not
    // matter when one is found.
    entry.name = unescaped(translated ? *translated : get("Name").value_or(""), false);
    entry.exec = unescaped(get("Exec").value_or(""), false);
    entry.tryExec = unescaped(get("TryExec").value_or(""), false);
    entry.icon = unescaped(get("Icon").value_or(""), false);
    entry.startupWMClass = unescaped(get("StartupWMClass").value_or(""), false);
    entry.onlyShowIn = listValue(get("OnlyShowIn").value_or(""));
    entry.notShowIn = listValue(get("NotShowIn").value_or(""));
    entry.noDisplay = boolValue(get("NoDisplay").value_or(""));
    entry.hidden = boolValue(get("Hidden").value_or(""));
    entry.dbusActivatable = boolValue(get("DBusActivatable").value_or(""));
    if (usedValueNotText) return fail("not valid UTF-8");

    // A deleted or undisplayed entry only shadows; its command and name are
    // never used. A user hides a system application with a copy that says
    // only NoDisplay=true, as often as with Hidden=true.
    if (entry.type == "Application" && !entry.hidden && !entry.noDisplay) {
        // An entry started over D-Bus may do without a command; execArguments is then left
        // untouched.
        if (entry.exec.empty()) {
            if (!entry.dbusActivatable) return fail("an application without Exec");
        } else {
            std::string why;
            auto args = splitExec(entry.exec, &why);
            if (!args) return fail(why);
            entry.execArguments = std::move(*args);
        }
        if (entry.name.empty()) return fail("an application without Name");
    }
    return entry;
}

// Adds to parse what needs the disk: size, contents and the desktop id, which parse does not set.
std::optional<DesktopEntry> read(const fs::path& file, const std::string& desktopId,
                                 const std::vector<std::string>& languages, std::string* error) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        if (error) *error = ec.message();
        return std::nullopt;
    }
    // Tested before the buffer is allocated, so a huge file costs no memory.
    if (size > maxFileSize) {
        if (error) *error = "larger than " + std::to_string(maxFileSize) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot be opened";
        return std::nullopt;
    }
    std::string contents(static_cast<std::size_t>(size), '\0');
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    // The file may have shrunk since its size was taken: only the bytes really read are kept. Such
    // a short read sets eof and fail but not bad, so it is no error.
    contents.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    auto entry = parse(contents, file.string(), languages, error);
    if (entry) entry->desktopId = desktopId;
    return entry;
}

// Worked out once, at the first call; later changes to the environment are not seen. With
// LANGUAGE=de:fr and LANG=en_US.UTF-8, and the LC variables unset, the result is de, fr, en_US,
// en.
const std::vector<std::string>& languageNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            if (!value || !*value) continue;
            // LANGUAGE is a colon-separated list of preferences; the others one locale.
            std::stringstream list(value);
            std::string locale;
            while (std::getline(list, locale, ':'))
                for (auto& v : variantsOf(locale))
                    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
            // LANGUAGE is followed by the locale itself, and of the other three only the first one
            // set counts, so LC_ALL hides LC_MESSAGES and LANG.
            if (std::string_view(variable) != "LANGUAGE") break;
        }
        return out;
    }();
    return names;
}

// Read afresh at each call, unlike the languages. An unset variable gives an empty list, and empty
// names between colons are dropped.
std::vector<std::string> currentDesktops() {
    std::vector<std::string> out;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    if (!value) return out;
    std::stringstream list(value);
    std::string name;
    while (std::getline(list, name, ':'))
        if (!name.empty()) out.push_back(name);
    return out;
}

}  // namespace desktopentry

}  // namespace platform
