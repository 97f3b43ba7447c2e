/*
 * Switches the process to a named C locale and back again. The constructor notes the current
 * locale and LOCPATH, then tries the name as installed. When that fails, localedef makes the
 * locale in a folder kept until the program ends, and LOCPATH points there for a second try. The
 * destructor restores what was noted, so nested objects must end in reverse order.
 */
#include "support/TestLocale.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

// The folder of the locales made by this test program; they outlive each
// test, since making one takes a second, and go with the program.
class MadeLocales {
public:
    MadeLocales() {
        std::string pattern = (std::filesystem::temp_directory_path() / "frelt-locales-XXXXXX").string();
        // mkdtemp writes the real name into the pattern; on failure the folder stays empty, which
        // makeLocale reports.
        if (mkdtemp(pattern.data())) folder_ = pattern;
    }
    ~MadeLocales() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

const std::filesystem::path& madeLocales() {
    static const MadeLocales made;
    return made.folder();
}

// Makes "ll_CC.UTF-8" from the system's locale sources; empty when it did,
// else why not.
std::string makeLocale(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos) return "the locale " + name + " names no character set";
    if (madeLocales().empty()) return "no temporary folder for locales";
    const std::string target = (madeLocales() / name).string();
    std::error_code missing;
    if (std::filesystem::exists(target, missing)) return {};
    // "tr_TR.UTF-8" gives the source "tr_TR" and the charset "UTF-8".
    const std::string source = name.substr(0, dot), charset = name.substr(dot + 1);
    std::vector<std::string> words{"localedef", "-i", source, "-f", charset, target};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0)
        return "localedef is not installed";
    int status = 0;
    // The exit code is not consulted: the target's existence decides, so a run that ended with
    // warnings still counts.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || !std::filesystem::exists(target, missing))
        return "localedef could not make " + name + " (are the locale sources installed?)";
    return {};
}

}  // namespace

TestLocale::TestLocale(const std::string& name) {
    // Copied at once, since a later setlocale may overwrite the string it answered.
    if (const char* current = std::setlocale(LC_ALL, nullptr)) before_ = current;
    if (const char* locpath = std::getenv("LOCPATH")) locpathBefore_ = locpath;
    if (std::setlocale(LC_ALL, name.c_str())) {
        active_ = true;
        return;
    }
    whyNot_ = makeLocale(name);
    if (!whyNot_.empty()) return;
    setenv("LOCPATH", madeLocales().c_str(), 1);
    active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    if (!active_) whyNot_ = "the C library does not take the locale " + name + " that localedef made";
}

TestLocale::~TestLocale() {
    std::setlocale(LC_ALL, before_.empty() ? "C" : before_.c_str());
    // A variable that was unset is removed again, not left empty.
    if (locpathBefore_) setenv("LOCPATH", locpathBefore_->c_str(), 1);
    else unsetenv("LOCPATH");
}
