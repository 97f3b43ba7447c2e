// Reading desktop entries: what makes a listed application, localized names,
// the command line's quoting, and refusing what cannot be used.

#include "platform/linux/DesktopEntry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform;
using Strings = std::vector<std::string>;

namespace {

std::optional<DesktopEntry> parsed(const std::string& body, const Strings& languages = {}, std::string* error = nullptr) {
    return desktopentry::parse("# comment\n[Desktop Entry]\n" + body, "/x.desktop", languages, error);
}

TEST(DesktopEntryTest, ListedApplicationsFollowTypeVisibilityAndDesktop) {
    struct Case {
        std::string body;
        Strings desktops;
        bool listed;
    };
    const std::string app = "Type=Application\nName=A\nExec=a\n";
    const std::vector<Case> cases{
        {app, {}, true},
        {app + "NoDisplay=true\n", {}, false},
        {app + "Hidden=true\n", {}, false},
        {"Type=Link\nName=A\nURL=https://a\n", {}, false},
        {app + "OnlyShowIn=GNOME;KDE;\n", {"KDE"}, true},
        {app + "OnlyShowIn=GNOME;\n", {"XFCE"}, false},
        {app + "OnlyShowIn=GNOME;\n", {}, false},
        {app + "NotShowIn=GNOME;\n", {"ubuntu", "GNOME"}, false},
        {app + "NotShowIn=GNOME;\n", {"KDE"}, true},
        {"Type=Application\nName=A\nDBusActivatable=true\n", {}, true},
        // TryExec: an installed program, by path or found in PATH; a missing
        // one, or a file that is no program, hides the entry.
        {app + "TryExec=/bin/sh\n", {}, true},
        {app + "TryExec=sh\n", {}, true},
        {app + "TryExec=/no/such/program\n", {}, false},
        {app + "TryExec=frelt-no-such-program\n", {}, false},
        {app + "TryExec=/etc/passwd\n", {}, false},
    };
    for (const auto& c : cases) {
        const auto entry = parsed(c.body);
        ASSERT_TRUE(entry) << c.body;
        EXPECT_EQ(entry->isListedApplication(c.desktops), c.listed) << c.body;
    }
}

TEST(DesktopEntryTest, NamesAreLocalizedAndOnlyTheMainGroupCounts) {
    const std::string body =
        "Type=Application\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien (AT)\nName[sr@latin]=Datoteke\n"
        "Exec=files\n[Desktop Action New]\nName=Not this\n";
    EXPECT_EQ(parsed(body)->name, "Files");
    EXPECT_EQ(parsed(body, {"de_DE", "de"})->name, "Dateien");
    EXPECT_EQ(parsed(body, {"de_AT", "de"})->name, "Dateien (AT)");
    EXPECT_EQ(parsed(body, {"sr_RS@latin", "sr_RS", "sr@latin", "sr"})->name, "Datoteke");
    EXPECT_EQ(parsed("Type=Application\nName=Tab\\tbed\\sname\nExec=x\n")->name, "Tab\tbed name");
    EXPECT_EQ(desktopentry::desktopId("/usr/share/applications", "/usr/share/applications/kde/org.a.desktop"),
              "kde-org.a.desktop");
}

TEST(DesktopEntryTest, CommandLinesSplitByTheQuotingRules) {
    struct Case {
        std::string exec;
        std::optional<Strings> args;
    };
    const std::vector<Case> cases{
        {"editor %F", Strings{"editor", "%F"}},
        {"\"/opt/My App/run\" --name \"a \\\"b\\\" \\$c\" %u", Strings{"/opt/My App/run", "--name", "a \"b\" $c", "%u"}},
        {"run 100%% --file=%f", Strings{"run", "100%", "--file=%f"}},
        {"old %d %n %m \"\"", Strings{"old", ""}},
        {"\"unterminated", std::nullopt},
        {"run %x", std::nullopt},
        {"   ", std::nullopt},
        {"run %", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopentry::splitExec(c.exec), c.args) << c.exec;
}

// Files as editors and other systems leave them: a byte order mark before
// the group (saved by Windows editors), CRLF line ends, spaces around "=",
// and a key written twice (the first counts).
TEST(DesktopEntryTest, FilesAsEditorsSaveThemAreRead) {
    struct Case {
        const char* what;
        std::string contents;
        std::string name, exec;
    };
    const std::vector<Case> cases{
        {"a byte order mark", "\xEF\xBB\xBF[Desktop Entry]\nType=Application\nName=Bom\nExec=bom\n", "Bom", "bom"},
        {"a byte order mark before a comment",
         "\xEF\xBB\xBF# made on Windows\n[Desktop Entry]\nType=Application\nName=Bom\nExec=bom\n", "Bom", "bom"},
        {"CRLF line ends", "[Desktop Entry]\r\nType=Application\r\nName=Crlf\r\nExec=crlf %U\r\n", "Crlf", "crlf"},
        {"spaces around =", "[Desktop Entry]\nType = Application\nName = Spaced\nExec = spaced\n", "Spaced", "spaced"},
        {"a repeated key", "[Desktop Entry]\nType=Application\nName=First\nName=Second\nExec=first\n", "First", "first"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto entry = desktopentry::parse(c.contents, "/x.desktop", {}, &error);
        ASSERT_TRUE(entry) << c.what << ": " << error;
        EXPECT_EQ(entry->name, c.name) << c.what;
        EXPECT_EQ(entry->execProgram(), c.exec) << c.what;
        EXPECT_TRUE(entry->isListedApplication({})) << c.what;
    }
}

// Old packages carry a translation or a comment in Latin-1. What the program
// does not use of the file does not matter; a translation that is not UTF-8
// is passed over for the next language, as the desktop's menus do; only a
// value the program uses that is not UTF-8 refuses the file.
TEST(DesktopEntryTest, BytesThatAreNotUtf8CountOnlyWhereTheValueIsUsed) {
    struct Case {
        const char* what;
        std::string body;
        std::optional<std::string> name;  // none: refused as not UTF-8
    };
    const std::string app = "Type=Application\nName=Cafe\nExec=cafe\n";
    const std::vector<Case> cases{
        {"a comment's translation", app + "Comment[fr]=Caf\xe9 cr\xe8me\n", "Cafe"},
        {"a comment line", "# \xe9t\xe9\n" + app, "Cafe"},
        {"another group", app + "[Desktop Action New]\nName=Nouveau caf\xe9\n", "Cafe"},
        {"the wanted translation", app + "Name[de]=Caf\xe9\nName[fr]=Caf\xc3\xa9\n", "Caf\xc3\xa9"},
        {"the name", "Type=Application\nName=Caf\xe9\nExec=cafe\n", std::nullopt},
        {"the command", "Type=Application\nName=Cafe\nExec=caf\xe9\n", std::nullopt},
        {"a desktop list", app + "OnlyShowIn=GN\xd6ME;\n", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto entry = parsed(c.body, {"de", "fr"}, &error);
        if (!c.name) {
            EXPECT_FALSE(entry) << c.what;
            EXPECT_EQ(error, "not valid UTF-8") << c.what;
            continue;
        }
        ASSERT_TRUE(entry) << c.what << ": " << error;
        EXPECT_EQ(entry->name, *c.name) << c.what;
    }
}

TEST(DesktopEntryTest, UnusableFilesAreRefusedWithTheirReason) {
    std::string error;
    EXPECT_FALSE(desktopentry::parse("Name=A\n", "/x", {}, &error));
    EXPECT_EQ(error, "no [Desktop Entry] group");
    EXPECT_FALSE(parsed("Type=Application\nExec=a\n", {}, &error));
    EXPECT_EQ(error, "an application without Name");
    EXPECT_FALSE(parsed("Type=Application\nName=\xff\nExec=a\n", {}, &error));
    EXPECT_EQ(error, "not valid UTF-8");
    // A deleted entry only shadows: its missing command is no fault.
    EXPECT_TRUE(parsed("Type=Application\nName=A\nHidden=true\n"));
}

}  // namespace
