// The diagnostics report: a fixed store line by line against the expected
// text, the forms of empty sections, and saving it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "ExchangeTestSupport.h"
#include "exchange/ExportDiagnosticData.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"

using namespace frelt;
namespace fs = std::filesystem;
namespace mf = platform::modifierflags;

namespace {

// "<root>" in the expected text stands for the test's temporary folder.
std::string withRootNamed(std::string text, const std::string& rootPath) {
    // Each search resumes where the replacement was just put. That ends only because "<root>" does
    // not itself contain the path, and because the path is not empty: an empty one would match at
    // the same place for ever. "/tmp/t1/projects" with root "/tmp/t1" becomes "<root>/projects".
    for (std::size_t at = text.find(rootPath); at != std::string::npos; at = text.find(rootPath, at))
        text.replace(at, rootPath.size(), "<root>");
    return text;
}

// Adds to the shared exchange fixture a fixed set of program details, a report with every section,
// and a reader that cuts one section out of it, so a test can compare either the whole text or a
// single part.
class ExportDiagnosticDataTest : public ExchangeTest {
protected:
    // Handed to the report in place of the program's own details, so that the expected text does
    // not change with each version.
    static platform::ValueDictionary information() {
        return {{"CFBundleName", platform::Value("Frelt")},
                {"CFBundleShortVersionString", platform::Value("1.0")},
                {"CFBundleVersion", platform::Value(7)}};  // not a text: left empty
    }
    // Keep this order of calls in step with the expected file, because the report is compared with
    // it as one text.
    static ExportDiagnosticData fullReport() {
        ExportDiagnosticData report(information());
        report.addAppInfo();
        report.addConfiguration();
        report.addSearchScopes();
        report.addSpotlightData();
        report.addMainDatabase();
        report.addTags();
        report.addBookmarks();
        report.addHotkeys();
        return report;
    }
    // The lines of one section, between the divider under its title and the next divider.
    static Strings section(const ExportDiagnosticData& report, const std::string& title) {
        const auto& lines = report.exportData;
        auto it = std::find(lines.begin(), lines.end(), title);
        // A missing title and a title on the last line both give an empty list, so a comparison
        // with a non-empty list also proves that the section is there.
        if (it == lines.end() || ++it == lines.end()) return {};
        Strings out;
        // The iterator stands on the line under the title here, and the first step of the loop
        // skips it without checking that it is a divider. From title, divider, "a", "", divider
        // the result is "a" and "".
        for (++it; it != lines.end() && *it != ExportDiagnosticData::divider; ++it) out.push_back(*it);
        return out;
    }
};

TEST_F(ExportDiagnosticDataTest, AFixedStoreGivesTheExpectedReport) {
    makeFolder("home/.local/share/applications");
    const platform::Date used = platform::Date::fromUnixTime(1700000000.5);  // 2023-11-14 22:13:20 UTC

    // The entries differ in kind and in what they carry: tags, hotkeys, a last use, or being
    // hidden. Leaving one out changes the expected text.
    auto editor = add(TableViewItem::initForSpotlightApp(makeApplication("apps/editor.desktop", "Editor"), "Editor"));
    editor->setTags({"work", "tools"});
    editor->setHotkey(combo(Key::e, mf::command | mf::shift));
    editor->setLastUsedDate(used);
    add(TableViewItem::initForSpotlightApp(makeApplication("apps/hidden.desktop", "Hidden"), "Hidden"))
        ->setIsVisible(false);
    add(TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=Morning", "Morning", ""))
        ->setHotkey(combo(Key::m, mf::option));
    add(TableViewItem::initForExternalNonSpotlightObject(makeFolder("projects")))->setTags({"work"});
    add(TableViewItem::initForExternalNonSpotlightObject(makeApplication("mine/tool.desktop", "Tool")));
    auto wiki = add(TableViewItem::initForURL("https://example.org/wiki", "Wiki", ""));
    wiki->setTags({"web"});
    wiki->setHotkey(combo(Key::w, mf::control | mf::option));
    // "work" is used by two entries and has both a hotkey of its own and one that launches all its
    // entries; "web" has only the first, and "spare" is used by no entry.
    registerTag("work", 5)->setHotkey(combo(Key::one, mf::command));
    tagManager()->tagWithName("work")->setHotkeyLaunchAll(combo(Key::two, mf::command));
    registerTag("web", 17)->setHotkey(combo(Key::three, mf::command));
    registerTag("spare", 40);

    auto c = config();
    c->alternateFolderBrowser = "/usr/bin/files";
    c->clickType = 1;
    c->showPathInMainView = false;
    c->useSmallModeInMainView = true;
    c->setSidebarCategoriesShowFolders(false);
    c->neverRemindMeRenameTagDialog = true;
    c->searchForTags = false;
    c->customSpotlightSearchScope = {"/opt/apps", "/srv/tools"};
    c->globalKeyCombo = combo(Key::space, mf::option);
    c->globalKeyComboCategoriesShowFiles = combo(Key::f, mf::control | mf::option);
    c->globalKeyComboCategoriesShowURLs = combo(Key::u, mf::control | mf::option);
    // A doubled combination names only a modifier and no key, unlike the others set here.
    c->globalKeyComboCategoriesShowActiveApplications = KeyCombo::makeDoubled(mf::control);

    const auto projects = platform::URL::fileURL(root().string() + "/projects", true);
    SandboxFileAccess::shared()->persistanceBookmarkStorage()->setBookmark(platform::bookmark::create(projects),
                                                                           projects);
    store()->setEnableDataProxies(true);
    // Entries, tags and settings must all be in place before the rebuild, and the queued work must
    // be finished before the report reads the store.
    store()->rebuildData(RebuildDataReason::configViewContent);
    drain();

    // The temporary folder is not part of the fixed text, so its path is replaced before
    // comparing. A change to the report's wording or to the values above needs the same change in
    // the expected file.
    const std::string actual = withRootNamed(fullReport().text(), root().string());
    const auto expectedPath = fs::path(FRELT_SOURCE_DIR) / "tests/exchange/data/diagnostics-expected.txt";
    EXPECT_EQ(actual, readText(expectedPath));
}

TEST_F(ExportDiagnosticDataTest, EmptyListsGiveTheirShortForms) {
    store()->setEnableDataProxies(true);
    const auto report = fullReport();
    EXPECT_EQ(section(report, "# Main-Database"),
              (Strings{"No items of type Spotlight available", "", "No items of type Shortcuts available", "",
                       "No items of type Other available", "", "No items of type Tags available", ""}));
    // The four headings stay even when no hotkey is set, each followed by a blank line.
    EXPECT_EQ(section(report, "# Hotkeys"),
              (Strings{"", "Hotkeys for categories:", "", "Hotkeys for entries:", "", "Hotkeys to show a tag:", "",
                       "Hotkeys to launch all entries of a tag:", ""}));
    // Contains compares whole lines, so this also checks that nothing follows the colon and its
    // space.
    EXPECT_THAT(report.exportData, ::testing::Contains("  customSpotlightSearchScope: "));
    EXPECT_EQ(section(report, "# Tags"), (Strings{"", "", "Items: 0", "", ""}));
    EXPECT_EQ(report.text().back(), '\n');
}

TEST_F(ExportDiagnosticDataTest, ABookmarkThatNoLongerResolvesIsReportedAsSuch) {
    const auto gone = platform::URL::fileURL(root().string() + "/gone", true);
    makeFolder("gone");
    // The folder has to exist while the bookmark is made; it is removed only afterwards, so that
    // resolving fails and not creating.
    SandboxFileAccess::shared()->persistanceBookmarkStorage()->setBookmark(platform::bookmark::create(gone), gone);
    drain();
    fs::remove(root() / "gone");
    ExportDiagnosticData report;
    report.addBookmarks();
    // Four lines come before the first bookmark. Using at() makes a shorter report fail the test
    // instead of reading past its end.
    EXPECT_EQ(report.exportData.at(4), "  key: [" + gone.absoluteString() + "] -> unable to resolve BookmarkData!");
}

TEST_F(ExportDiagnosticDataTest, TheProgramsOwnNameVersionAndBuildHeadTheReport) {
    ExportDiagnosticData report;
    report.addAppInfo();
    ASSERT_EQ(report.exportData.size(), 4u);
    EXPECT_EQ(report.exportData[0], "AppName: Frelt");
    // Version and build change between builds, so the test only asks that something follows each
    // label.
    EXPECT_GT(report.exportData[1].size(), std::string("Version: ").size());
    EXPECT_GT(report.exportData[2].size(), std::string("Build: ").size());
    EXPECT_EQ(report.exportData[3], "");
}

TEST_F(ExportDiagnosticDataTest, SavingWritesAtOnceOrAfterAccessAndAFailureIsShown) {
    ExportDiagnosticData report(information());
    report.addAppInfo();
    const auto url = fileURL("report.txt");
    script->answerSavePanel([&](platform::SavePanel& panel) {
        EXPECT_EQ(panel.allowedFileTypes(), Strings{"txt"});
        return platform::PanelAnswer{platform::modalresponse::ok, {url}};
    });
    report.saveToFile();
    drain();
    // The build number 7 is not a text and leaves its label bare. The last line break comes from
    // the empty fourth line: four lines are joined by three breaks.
    EXPECT_EQ(readText(url.path()), "AppName: Frelt\nVersion: 1.0\nBuild: \n");

    // Over an existing file the program may not write, access is asked
    // first; refused, nothing is written.
    restrictAccessTo({"allowed"});
    writeBytes(url.path(), {'o', 'l', 'd'});
    script->chooseInSavePanel(url);
    script->cancelOpenPanel();
    report.saveToFile();
    drain();
    EXPECT_EQ(readText(url.path()), "old");

    // With the restriction lifted, the save gets past the access check and reaches the write,
    // where the injected error stops it.
    platform::fileaccess::setSimulatedRestriction(std::nullopt);
    platform::atomicfile::setFaultInjector([](platform::atomicfile::Stage stage, const fs::path&) {
        return stage == platform::atomicfile::Stage::Sync ? EIO : 0;
    });
    script->chooseInSavePanel(url);
    script->answerAlert([](platform::Alert& alert) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(alert.messageText().rfind("Error on writing strings to file: ", 0), 0u);
        EXPECT_EQ(alert.informativeText(), "Error: Export");
        return platform::AlertAnswer{};
    });
    // Capturing has to last until after the drain, because the failure is also printed and the
    // queued work may do that late.
    testing::internal::CaptureStdout();
    report.saveToFile();
    drain();
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error on writing strings to file: ", 0), 0u);
    EXPECT_EQ(readText(url.path()), "old");
}

}  // namespace

namespace {

// A file named with a line break stays on its entry's line, its break shown
// as "\n": on two lines, the rest of the name read as a record of its own.
TEST_F(ExportDiagnosticDataTest, ANameWithALineBreakStaysOnItsEntrysLine) {
    const auto path = makeFile("two\nlines.txt");
    add(TableViewItem::initForExternalNonSpotlightObject(path))->setTags({"a\r\nb", "c\vd\fe"});
    ExportDiagnosticData report;
    report.addMainDatabase();
    const std::string text = withRootNamed(report.text(), root().string());
    // The carriage return and the line feed are escaped one by one, so the tag "a\r\nb" is written
    // as six visible characters.
    EXPECT_THAT(text, ::testing::HasSubstr("file -> [<root>/two\\nlines.txt]; Tags: [a\\r\\nb, c\\vd\\fe] ;")) << text;
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("lines.txt]; Tags: [a\r"))) << text;
}


// Names come from the disk and from other programs. The report is read as
// text, in a viewer or a terminal: a control character in a name (an escape
// sequence) acted on the terminal it was shown in, and bytes that are not
// UTF-8 made the whole file unreadable to some viewers. Each is written as an
// escape; letters of other scripts and tabs stay as they are.
TEST_F(ExportDiagnosticDataTest, ANameWithControlsOrBytesThatAreNoTextIsWrittenAsEscapes) {
    const std::vector<std::pair<std::string, std::string>> names{
        {"esc\x1b]0;owned\x07.txt", "esc\\x1B]0;owned\\x07.txt"},
        {"caf\xe9.txt", "caf\\xE9.txt"},
        {"cut\xe2\x80.txt", "cut\\xE2\\x80.txt"},
        {"next\xc2\x85line.txt", "next\\u0085line.txt"},
        {"line\xe2\x80\xa8sep.txt", "line\\u2028sep.txt"},
        {"del\x7f.txt", "del\\x7F.txt"},
        {"tab\there na\xc3\xafve \xe6\x97\xa5.txt", "tab\there na\xc3\xafve \xe6\x97\xa5.txt"},
    };
    for (const auto& [name, written] : names) add(TableViewItem::initForExternalNonSpotlightObject(makeFile(name)));
    ExportDiagnosticData report;
    report.addMainDatabase();
    const std::string text = withRootNamed(report.text(), root().string());
    for (const auto& [name, written] : names)
        EXPECT_THAT(text, ::testing::HasSubstr("file -> [<root>/" + written + "]; Tags: [] ;")) << written;
    EXPECT_TRUE(platform::text::isValidUTF8(text));
    // Where char is signed, the bytes of letters beyond ASCII are negative; without the test for c
    // >= 0 they would be counted as controls.
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](char c) { return (c >= 0 && c < 0x20 && c != '\n' && c != '\t') || c == 0x7f; }),
              0);
}

}  // namespace
