/*
 * Checks where the program finds its settings, data, cache and application folders, both from a
 * layout given to Paths::setLayout and from the environment variables. Tests about the environment
 * first call setLayout(std::nullopt) and then change variables through setEnv. The environment
 * belongs to the whole process, so setEnv remembers the old values and TearDown puts them back
 * before the next test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "support/FreltTest.h"

using platform::Paths;
namespace fs = std::filesystem;

class PathsTest : public FreltTest {
protected:
    // Sets variables for one test and puts the old values back afterwards.
    void setEnv(const char* name, const char* value) {
        // Only the first change of a name saves its value. XDG_DATA_DIRS is set twice in one test,
        // and saving again would record the test's own value as the original.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // The text is copied because a later setenv may invalidate the pointer from getenv. An
            // unset variable is kept as nullopt, apart from one set to an empty text.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        // Called last, so the base class cleans up with the variables already restored.
        FreltTest::TearDown();
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(PathsTest, ProgramFoldersComeFromTheLayout) {
    platform::PathLayout layout;
    layout.home = "/h";
    layout.configHome = "/c";
    layout.dataHome = "/d";
    layout.cacheHome = "/k";
    layout.dataDirs = {"/s1", "/s2"};
    layout.configDirs = {"/x"};
    Paths::setLayout(layout);
    EXPECT_EQ(Paths::configFolder(), fs::path("/c/frelt"));
    EXPECT_EQ(Paths::documentsFolder(), fs::path("/d/frelt/Documents"));
    EXPECT_EQ(Paths::cacheFolder(), fs::path("/k/frelt"));
    // Application folders sit directly under each data base, without the "frelt" part that the
    // program's own folders get. The data home comes first, then dataDirs in their order.
    EXPECT_EQ(Paths::applicationFolders(),
              (std::vector<fs::path>{"/d/applications", "/s1/applications", "/s2/applications"}));

    // Export folders of sandboxed packages come last, and only once.
    layout.exportDirs = {"/s2", "/var/lib/flatpak/exports/share"};
    Paths::setLayout(layout);
    // "/s2" is both a data and an export folder and keeps its earlier place, so five bases give
    // four folders.
    EXPECT_EQ(Paths::applicationFolders(),
              (std::vector<fs::path>{"/d/applications", "/s1/applications", "/s2/applications",
                                     "/var/lib/flatpak/exports/share/applications"}));
}

TEST_F(PathsTest, TheFixtureGivesEachTestItsOwnHome) {
    EXPECT_EQ(Paths::home(), home());
    EXPECT_EQ(Paths::configFolder(), home() / ".config/frelt");
    EXPECT_TRUE(fs::is_directory(Paths::dataHome()));
}

TEST_F(PathsTest, EnvironmentWithStandardFallbacks) {
    Paths::setLayout(std::nullopt);
    setEnv("HOME", "/home/u");
    setEnv("XDG_CONFIG_HOME", "/cfg");
    setEnv("XDG_DATA_HOME", "relative/data");  // relative values are ignored
    setEnv("XDG_CACHE_HOME", "");
    // Split at the colons this gives "rel", "/opt/share", an empty part and "/usr/share". The
    // relative and the empty part are dropped and the order of the rest is kept.
    setEnv("XDG_DATA_DIRS", "rel:/opt/share::/usr/share");
    setEnv("XDG_CONFIG_DIRS", nullptr);
    EXPECT_EQ(Paths::home(), fs::path("/home/u"));
    EXPECT_EQ(Paths::configHome(), fs::path("/cfg"));
    EXPECT_EQ(Paths::dataHome(), fs::path("/home/u/.local/share"));
    EXPECT_EQ(Paths::cacheHome(), fs::path("/home/u/.cache"));
    EXPECT_EQ(Paths::dataDirs(), (std::vector<fs::path>{"/opt/share", "/usr/share"}));
    EXPECT_EQ(Paths::configDirs(), (std::vector<fs::path>{"/etc/xdg"}));

    // A list with no absolute entry counts as unset, so both standard folders come back.
    setEnv("XDG_DATA_DIRS", "only/relative");
    EXPECT_EQ(Paths::dataDirs(), (std::vector<fs::path>{"/usr/local/share", "/usr/share"}));
}

// A first sandboxed package installed while the program runs makes its
// export folder: it is a search scope before it exists.
TEST_F(PathsTest, ExportFoldersAreApplicationFoldersBeforeTheyExist) {
    Paths::setLayout(std::nullopt);
    const fs::path data = home() / "fresh-data";
    ASSERT_FALSE(fs::exists(data));
    setEnv("XDG_DATA_HOME", data.c_str());
    setEnv("XDG_DATA_DIRS", "/usr/share");
    const auto folders = Paths::applicationFolders();
    for (const fs::path& expected : {data / "flatpak/exports/share/applications",
                                    fs::path("/var/lib/flatpak/exports/share/applications")}) {
        // The system-wide export folder has to be listed whether or not the machine running the
        // test has it.
        EXPECT_NE(std::find(folders.begin(), folders.end(), expected), folders.end()) << expected;
    }
    EXPECT_FALSE(fs::exists(data)) << "listing the folders makes none";
}

// A HOME that names no absolute folder would put the settings under the
// folder the program was started from: the account's home is used instead.
TEST_F(PathsTest, AHomeThatIsNotAnAbsolutePathIsTheAccountsHome) {
    Paths::setLayout(std::nullopt);
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    // Copied at once, because getpwuid returns storage that a later call may overwrite, and Paths
    // may look up the account too.
    const fs::path accountHome = account->pw_dir;
    // With this variable unset the config folder is derived from the home, so the loop sees each
    // HOME value in both results.
    setEnv("XDG_CONFIG_HOME", nullptr);
    const struct {
        const char* home;
        fs::path expected;
    } cases[] = {
        {"/home/u", "/home/u"},
        {"relhome", accountHome},
        {"./u", accountHome},
        {"", accountHome},
        {nullptr, accountHome},
    };
    for (const auto& c : cases) {
        setEnv("HOME", c.home);
        EXPECT_EQ(Paths::home(), c.expected) << (c.home ? c.home : "(unset)");
        EXPECT_EQ(Paths::configFolder(), c.expected / ".config/frelt") << (c.home ? c.home : "(unset)");
    }
}
