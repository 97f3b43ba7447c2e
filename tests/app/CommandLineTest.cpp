#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using frelt::CommandLine;

namespace {

TEST(CommandLineTest, FilesBecomeAbsoluteAndOptionsAnswerAlone) {
    struct Case {
        std::vector<std::string> arguments;
        CommandLine::Action action;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {{}, CommandLine::Action::run, {}},
        {{"notes.txt", "/abs/a b.pdf", "../up/x", ""}, CommandLine::Action::run,
         {"/home/me/notes.txt", "/abs/a b.pdf", "/home/up/x"}},
        {{"file:///tmp/with%20space.txt"}, CommandLine::Action::run, {"/tmp/with space.txt"}},
        {{"--", "--version"}, CommandLine::Action::run, {"/home/me/--version"}},
        {{"a.txt", "--version"}, CommandLine::Action::version, {}},
        {{"--help"}, CommandLine::Action::help, {}},
        {{"-h"}, CommandLine::Action::help, {}},
        {{"--frobnicate"}, CommandLine::Action::usageError, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = CommandLine::parse(c.arguments, "/home/me");
        EXPECT_EQ(parsed.action, c.action) << testing::PrintToString(c.arguments);
        if (c.action == CommandLine::Action::run) EXPECT_EQ(parsed.files, c.files);
    }
    EXPECT_NE(CommandLine::parse({"--frobnicate"}, "/").problem.find("--frobnicate"), std::string::npos);
    // --toggle asks the running instance to show or hide its window; files
    // with it would be lost, so they are a usage error.
    struct Toggle {
        std::vector<std::string> arguments;
        CommandLine::Action action;
        bool toggle;
    };
    for (const auto& t : std::vector<Toggle>{{{"--toggle"}, CommandLine::Action::run, true},
                                             {{"--toggle", "a.txt"}, CommandLine::Action::usageError, true},
                                             {{"a.txt", "--toggle"}, CommandLine::Action::usageError, true},
                                             {{"--", "--toggle"}, CommandLine::Action::run, false},
                                             {{"--toggle", "--version"}, CommandLine::Action::version, true}}) {
        const auto parsed = CommandLine::parse(t.arguments, "/home/me");
        EXPECT_EQ(parsed.action, t.action) << testing::PrintToString(t.arguments);
        EXPECT_EQ(parsed.toggle, t.toggle) << testing::PrintToString(t.arguments);
    }
    EXPECT_EQ(CommandLine::parse({"--toggle", "a.txt"}, "/").problem, "frelt: --toggle takes no files (try frelt --help)");
    EXPECT_NE(CommandLine::helpText().find("--toggle"), std::string::npos);
    EXPECT_EQ(CommandLine::versionText().rfind("Frelt 1.", 0), 0u) << CommandLine::versionText();
    EXPECT_NE(CommandLine::helpText().find("Usage: frelt [FILE...]"), std::string::npos);
}

// The files go to the next entry opened, and nothing keeps their names: a
// name that is not UTF-8 (a Latin-1 byte from an old disk), given as it is
// or as the file URL a file manager passes, is taken as the bytes it is.
TEST(CommandLineTest, FileNamesThatAreNotUTF8AreTakenAsTheyAre) {
    const auto parsed =
        CommandLine::parse({"caf\xe9.txt", "ok.txt", "/tmp/\xff\xfe/x", "file:///tmp/caf%E9.pdf", "\xc3\xa9.txt"}, "/home/me");
    EXPECT_EQ(parsed.action, CommandLine::Action::run);
    EXPECT_EQ(parsed.files, (std::vector<std::string>{"/home/me/caf\xe9.txt", "/home/me/ok.txt", "/tmp/\xff\xfe/x",
                                                      "/tmp/caf\xe9.pdf", "/home/me/\xc3\xa9.txt"}));
}

// A name of nothing on disk would be dropped by the running program without
// a word: the start sets it aside, says so, and hands over the others.
TEST(CommandLineTest, FilesThatAreNotThereAreSetAsideAndNamed) {
    const auto folder = std::filesystem::temp_directory_path() / ("frelt-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "here.txt") << "x";
    auto parsed = CommandLine::parse({"here.txt", "gone.txt", "sub", "sub/gone/deeper.pdf"}, folder);
    parsed.setAsideMissingFiles();
    EXPECT_EQ(parsed.files, (std::vector<std::string>{(folder / "here.txt").string(), (folder / "sub").string()}));
    EXPECT_EQ(parsed.missing,
              (std::vector<std::string>{(folder / "gone.txt").string(), (folder / "sub/gone/deeper.pdf").string()}));
    EXPECT_EQ(CommandLine::missingText("/home/me/gone.txt"),
              "frelt: /home/me/gone.txt is left out: there is no such file or folder");
    std::filesystem::remove_all(folder);
}

// The names of files left out are written to the terminal as they are
// written on disk, in whatever script; only what the terminal would act on
// instead of showing (line breaks, escape sequences, C1 controls) and the
// backslash that begins an escape show as the values of their bytes.
TEST(CommandLineTest, NamesOfFilesLeftOutReadAsWrittenWithoutControlCharacters) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"/home/me/\xc3\x9cn\xc3\xaf" "code \xe2\x82\xac.txt", "/home/me/\xc3\x9cn\xc3\xaf" "code \xe2\x82\xac.txt"},
        {"/home/me/\xe6\x97\xa5\xe6\x9c\xac.pdf", "/home/me/\xe6\x97\xa5\xe6\x9c\xac.pdf"},
        {"/home/me/new\nline.txt", "/home/me/new\\x0aline.txt"},
        {"/home/me/\x1b[31mred.txt", "/home/me/\\x1b[31mred.txt"},
        {"/home/me/\xc2\x9b" "31mred.txt", "/home/me/\\xc2\\x9b31mred.txt"},
        {"/home/me/tab\tdel\x7f.txt", "/home/me/tab\\x09del\\x7f.txt"},
        {"/home/me/back\\slash.txt", "/home/me/back\\x5cslash.txt"},
        {"/home/me/caf\xe9 \xc3\xa9.txt", "/home/me/caf\\xe9 \\xc3\\xa9.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLine::missingText(c.name), std::string("frelt: ") + c.shown + " is left out: there is no such file or folder")
            << c.name;
}

}  // namespace

// What names no file here is left out under the name the user gave, not
// made into a name in some folder: an address (a web page dragged onto the
// launcher), a file address that cannot be read, and a relative name given
// in a folder deleted since the shell entered it (which would otherwise be
// looked up from the root: "etc" would hand over /etc).
TEST(CommandLineTest, WhatNamesNoFileHereIsLeftOutUnderItsOwnName) {
    struct Case {
        std::vector<std::string> arguments;
        std::filesystem::path cwd;
        std::vector<std::string> files;
        std::vector<std::string> leftOut;
    };
    const std::string address = "only files and folders can be given, not addresses";
    const std::string gone = "the folder it was given in no longer exists";
    const std::vector<Case> cases = {
        {{"https://example.org/page?a=1", "notes.txt"}, "/home/me", {"/home/me/notes.txt"},
         {"frelt: https://example.org/page?a=1 is left out: " + address}},
        {{"ftp://host/file.txt", "mailto:me@example.org"}, "/home/me", {"/home/me/mailto:me@example.org"},
         {"frelt: ftp://host/file.txt is left out: " + address}},
        {{"file://"}, "/home/me", {}, {"frelt: file:// is left out: " + address}},
        {{"FILE:///tmp/x.txt", "./http://x"}, "/home/me", {"/tmp/x.txt", "/home/me/http:/x"}, {}},
        {{"etc", "/etc/hosts", "file:///tmp/a.txt", "../up"}, {}, {"/etc/hosts", "/tmp/a.txt"},
         {"frelt: etc is left out: " + gone, "frelt: ../up is left out: " + gone}},
        {{"https://example.org/\x1b[31m"}, "/home/me", {}, {"frelt: https://example.org/\\x1b[31m is left out: " + address}},
    };
    for (const auto& c : cases) {
        const auto parsed = CommandLine::parse(c.arguments, c.cwd);
        EXPECT_EQ(parsed.action, CommandLine::Action::run) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.files, c.files) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.leftOut, c.leftOut) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.leftOutFiles(), !c.leftOut.empty());
    }
}
