/*
 * Checks that starting at login follows a desktop entry file in the autostart folder.
 * AutoLaunchManager turns the entry on and off and tells its state, while platform::LoginItem
 * places the file, quotes its Exec line and reads the program back. The tests change the file
 * directly between calls, so the state has to come from the disk each time.
 */
#include "app/AutoLaunchManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ShellTestSupport.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ReadFile.h"

using namespace frelt;
namespace fs = std::filesystem;

namespace {

class AutoLaunchManagerTest : public ShellTest {
protected:
    static fs::path entryFile() { return platform::LoginItem::autostartFile("org.frelt.Frelt"); }
};

TEST_F(AutoLaunchManagerTest, TheAutostartEntryTurnsOnAndOff) {
    const auto login = AutoLaunchManager::shared();
    EXPECT_FALSE(login->enabled());
    login->setEnabled(true);
    EXPECT_TRUE(login->enabled());
    ASSERT_TRUE(fs::exists(entryFile()));
    EXPECT_EQ(entryFile().parent_path(), platform::Paths::configHome() / "autostart");
    // The result is empty when the file cannot be read, hence the assertion before it is
    // dereferenced.
    const auto text = platform::readWholeFile(entryFile());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[Desktop Entry]\nType=Application\nName=Frelt\n"), std::string::npos);
    // The line breaks on both sides make this match a whole line: the program stands alone, with
    // no arguments after it.
    EXPECT_NE(text->find("\nExec=" + platform::LoginItem::quotedExecArgument(platform::LoginItem::currentExecutablePath()) + "\n"),
              std::string::npos);
    // Writing the same state again writes again.
    fs::remove(entryFile());
    // The entry was removed without the manager's knowledge; a setter that skipped an unchanged
    // state would leave it missing.
    login->setEnabled(true);
    EXPECT_TRUE(fs::exists(entryFile()));

    login->setEnabled(false);
    EXPECT_FALSE(fs::exists(entryFile()));
    EXPECT_FALSE(login->enabled());
    login->setEnabled(false);  // nothing to remove: no failure
    EXPECT_FALSE(logs().contains("SMLoginItemSetEnabled failed!"));
}

TEST_F(AutoLaunchManagerTest, AHiddenEntryCountsAsOff) {
    // An ofstream does not create folders, so without this the entries below would not be written.
    fs::create_directories(entryFile().parent_path());
    // Hidden counts with spaces around the equals sign, but only in the main group: under [Desktop
    // Action x] it leaves the entry on. An empty file is on too, as no key in it says otherwise.
    for (const auto& [text, enabled] : std::vector<std::pair<std::string, bool>>{
             {"[Desktop Entry]\nType=Application\nExec=frelt\nHidden=true\n", false},
             {"[Desktop Entry]\nHidden = true\n", false},
             {"[Desktop Entry]\nType=Application\nExec=frelt\nHidden=false\n", true},
             {"[Desktop Entry]\nExec=frelt\n[Desktop Action x]\nHidden=true\n", true},
             {"[Desktop Entry]\nExec=frelt\nX-GNOME-Autostart-enabled=false\n", false},
             {"[Desktop Entry]\nExec=frelt\nX-GNOME-Autostart-enabled=true\n", true},
             {"", true},
         }) {
        // The temporary stream empties the old file and is closed at the end of this statement, so
        // the next line reads the complete new text.
        std::ofstream(entryFile()) << text;
        EXPECT_EQ(AutoLaunchManager::shared()->isLoginItemEnabled(), enabled) << text;
    }
}

TEST_F(AutoLaunchManagerTest, AFailedWriteIsOnlyLogged) {
    fs::create_directories(platform::Paths::configHome());
    // A file where the autostart folder should be.
    std::ofstream(platform::LoginItem::autostartFolder()) << "x";
    // A folder cannot be made where a regular file stands, so this fails even for root, whom
    // permission bits would not stop.
    AutoLaunchManager::shared()->setLoginItemEnabled(true);
    EXPECT_TRUE(logs().contains("SMLoginItemSetEnabled failed!"));
    EXPECT_FALSE(AutoLaunchManager::shared()->isLoginItemEnabled());
}

TEST_F(AutoLaunchManagerTest, ExecArgumentsAreQuotedWhereTheyMustBe) {
    using platform::LoginItem;
    EXPECT_EQ(LoginItem::quotedExecArgument("/usr/bin/frelt"), "/usr/bin/frelt");
    EXPECT_EQ(LoginItem::quotedExecArgument("/home/me/my apps/frelt"), "\"/home/me/my apps/frelt\"");
    // A percent sign begins a field code in an Exec line, so it is doubled; it needs no quotes.
    EXPECT_EQ(LoginItem::quotedExecArgument("/opt/100%/frelt"), "/opt/100%%/frelt");
    // Two layers of escaping: quoting puts one backslash before the quote and the dollar sign, and
    // the entry's own string escaping doubles it, so two stand before each.
    EXPECT_EQ(LoginItem::quotedExecArgument("/a\"b$c"), "\"/a\\\\\"b\\\\$c\"");
    // One backslash becomes two by quoting and four by string escaping.
    EXPECT_EQ(LoginItem::quotedExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");
    EXPECT_EQ(LoginItem::quotedExecArgument(""), "\"\"");
}

TEST_F(AutoLaunchManagerTest, TheProgramOfAnEntryIsReadBackAsWritten) {
    using platform::LoginItem;
    for (const std::string program : {"/usr/bin/frelt", "/home/me/my apps/frelt", "/opt/100%/frelt", "/a\"b$c`d",
                                      "/a\\b", "frelt"}) {
        // The extra argument checks that reading stops where the quoted program ends, even when
        // the path itself holds a space.
        ASSERT_TRUE(LoginItem::setEnabled("org.frelt.Frelt", true,
                                          {"Frelt", "", LoginItem::quotedExecArgument(program) + " --toggle", ""}));
        EXPECT_EQ(LoginItem::execProgram("org.frelt.Frelt"), program);
        // As the entry of a program whose path holds a percent sign starts it.
        ASSERT_TRUE(LoginItem::setEnabled("org.frelt.Frelt", true,
                                          {"Frelt", "", "env " + LoginItem::quotedExecArgument(program), ""}));
        // The leading env is passed over, and the program behind it is the answer.
        EXPECT_EQ(LoginItem::execProgram("org.frelt.Frelt"), program);
    }
    fs::remove(entryFile());
    // Without an entry the answer is an empty string, not a failure.
    EXPECT_EQ(LoginItem::execProgram("org.frelt.Frelt"), "");
}

}  // namespace
