// The CSV list: its exact text, awkward names read back by another
// program's CSV reader, and what an empty list or a failed write does.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

#include "ExchangeTestSupport.h"
#include "platform/appkit/SavePanel.h"
#include "platform/foundation/Process.h"

using namespace frelt;
namespace fs = std::filesystem;
namespace mf = platform::modifierflags;

namespace {

// Tests of the CSV text call writeCSV() directly, while those about the panel, alerts and state go
// through exportDataToCSV() or exportDataAsCSVCommand(). The latter set the scripted panel answer
// first, start the export, and call drain() before they look at the file.
class CSVExportTest : public ExchangeTest {
protected:
    platform::URL csvURL() const { return fileURL("list.csv"); }
    static std::shared_ptr<DataStorage::EntryArray> listOf(std::vector<TableViewItem::Ptr> entries) {
        return DataStorage::EntryArray::create(std::move(entries));
    }
    static TableViewItem::Ptr link(const std::string& url, const std::string& name, const std::string& comment,
                                   Strings tags = {}) {
        // A URL entry needs no file on disk, so the expected Path column can be written out
        // literally.
        auto entry = TableViewItem::initForURL(url, name, comment);
        entry->setTags(tags);
        return entry;
    }
};

// Python's csv module reads the file; each field comes back hex-encoded so
// that no character of it can be confused with the reader's own output.
std::optional<std::vector<Strings>> readWithPython(const std::string& path) {
    const std::string python = "/usr/bin/python3";
    // No interpreter gives nullopt, which the caller turns into a skipped test.
    if (access(python.c_str(), X_OK) != 0) return std::nullopt;
    // newline='' keeps Python from translating line breaks inside quoted fields, so
    // "first\r\nsecond" arrives with its \r. Each row is closed by a lone dot, which is no hex
    // digit and so cannot be taken for a field.
    const std::string script = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        print(' '.join(field.encode('utf-8').hex() for field in row) + ' .')
)";
    const auto result = platform::Process::run(python, {"-c", script, path});
    // A failed run gives an empty list instead of nullopt, so the comparison with the expected
    // rows fails and the test is not skipped.
    if (!result || result->terminationStatus != 0) return std::vector<Strings>{};
    std::vector<Strings> rows;
    Strings row;
    std::string token;
    // A space or a line break ends a token. The row {"A", ""} is printed as "41  .": the first
    // space ends "41", the second ends an empty token, and the line break ends the dot that closes
    // the row.
    for (char ch : result->standardOutput) {
        if (ch != ' ' && ch != '\n') {
            token += ch;
            continue;
        }
        // std::exchange hands the finished row over and leaves an empty one for the next line.
        if (token == ".")
            rows.push_back(std::exchange(row, {}));
        else if (!token.empty() || ch == ' ') {
            std::string field;
            // Two digits make one byte, so "c3bc" becomes the two UTF-8 bytes of "ü". An empty
            // token skips the loop and gives an empty field.
            for (std::size_t i = 0; i + 1 < token.size(); i += 2)
                field += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
            row.push_back(field);
        }
        token.clear();
    }
    return rows;
}

// Compares the file byte for byte: the header is unquoted, every field below it is quoted even
// when empty, and line breaks stand between lines with none after the last.
TEST_F(CSVExportTest, TheListIsTheHeaderAndOneQuotedLineForEachEntry) {
    auto work = link("https://example.org/work", "Work", "", {"work", "home"});
    work->setHotkey(combo(Key::k, mf::shift | mf::command));
    auto plain = link("https://example.org/plain", "Plain", "");
    auto noted = link("https://example.org/n", "Noted", "a note");
    ASSERT_TRUE(manager()->exportData->writeCSV(csvURL(), listOf({work, plain, noted})));
    EXPECT_EQ(readText(csvURL().path()),
              "Name,Path,Tags,Hotkey,Comment\n"
              "\"Work\",\"https://example.org/work\",\"work,home\",\"" +
                  work->hotkey()->displayString() +
                  "\",\"\"\n"
                  "\"Plain\",\"https://example.org/plain\",\"\",\"\",\"\"\n"
                  "\"Noted\",\"https://example.org/n\",\"\",\"\",\"a note\"");

    // Writes a shorter list to the same URL. Anything left of the longer text, or a second header,
    // would show in the comparison.
    ASSERT_TRUE(manager()->exportData->writeCSV(csvURL(), listOf({plain})));
    EXPECT_EQ(readText(csvURL().path()),
              "Name,Path,Tags,Hotkey,Comment\n\"Plain\",\"https://example.org/plain\",\"\",\"\",\"\"");
}

// Writes names, paths, comments and tags holding quotes, commas, line breaks, outer blanks and
// non-ASCII text, then compares the fields Python reads with the originals.
TEST_F(CSVExportTest, AwkwardNamesAndPathsSurviveAnotherProgramsCSVReader) {
    struct Row {
        // The members are in the order name, path, comment, tags, which is not the order of the
        // columns. The expected rows below put them in column order.
        std::string name, path, comment;
        Strings tags;
    };
    const Row rows[] = {
        {"Say \"hi\"", "files/quote\".txt", "he said \"no\"", {"a\"b"}},
        {"Comma, separated", "files/a,b.txt", "one, two, three", {"x,y", "z"}},
        {"Two\nlines", "files/line\nbreak.txt", "first\r\nsecond", {}},
        {"\"\"", "files/\"\".txt", "\",\"", {"\""}},
        {"  blanks  ", "files/ x .txt", " ", {" "}},
        {"Ünïcødé ✓", "files/日本語.txt", "emoji 🚀", {"ü|ß"}},
        {"tail\"", "files/semi;colon.txt", "", {}},
    };
    std::vector<TableViewItem::Ptr> entries;
    std::vector<Strings> expected{{"Name", "Path", "Tags", "Hotkey", "Comment"}};
    for (const auto& r : rows) {
        auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFile(r.path));
        entry->setName(r.name);
        entry->setComment(r.comment);
        entry->setTags(r.tags);
        entries.push_back(entry);
        std::string tags;
        // The Tags column is compared as one text with commas between the tags: {"x,y", "z"} is
        // expected as "x,y,z".
        for (std::size_t i = 0; i < r.tags.size(); ++i) tags += (i ? "," : "") + r.tags[i];
        expected.push_back({r.name, entry->path(), tags, "", r.comment});
    }
    entries.front()->setHotkey(combo(Key::q, mf::option));
    // Row 0 of the expected rows is the header, so the first entry is row 1, and column 3 is
    // Hotkey.
    expected[1][3] = entries.front()->hotkey()->displayString();

    ASSERT_TRUE(manager()->exportData->writeCSV(csvURL(), listOf(entries)));
    const auto read = readWithPython(csvURL().path());
    // The skip comes after the write, so a failing export is still reported on a machine without
    // Python.
    if (!read) GTEST_SKIP() << "needs python3 (scripts/install-deps installs it)";
    EXPECT_EQ(*read, expected);
}

TEST_F(CSVExportTest, AnEmptyListWritesNothingAndAFailedWriteKeepsTheEarlierFile) {
    // The panel still comes for an empty list.
    script->answerSavePanel([this](platform::SavePanel& panel) {
        EXPECT_EQ(panel.allowedFileTypes(), Strings{"csv"});
        return platform::PanelAnswer{platform::modalresponse::ok, {csvURL()}};
    });
    manager()->exportData->exportDataToCSV(listOf({}));
    drain();
    // The panel was answered with ok and a URL, so it is the empty list and not a cancelled panel
    // that leaves the file unwritten.
    EXPECT_FALSE(fs::exists(csvURL().path()));

    writeBytes(csvURL().path(), {'o', 'l', 'd'});
    // Only the rename stage reports an error; the others return 0 and go on. The hook stays set
    // until TearDown() clears it.
    platform::atomicfile::setFaultInjector([](platform::atomicfile::Stage stage, const fs::path&) {
        return stage == platform::atomicfile::Stage::Rename ? EIO : 0;
    });
    script->answerAlert([this](platform::Alert& alert) {
        // rfind() with position 0 matches only at the start, so this checks the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(alert.messageText().rfind("Error on writing strings to file: ", 0), 0u) << alert.messageText();
        EXPECT_EQ(alert.informativeText(), "Error: Export");
        // The alert is shown while the export still counts as running. The state is idle only
        // after drain(), as checked at the end.
        EXPECT_EQ(manager()->state(), ExportImportManagerState::exportRunning);
        return platform::AlertAnswer{};
    });
    script->chooseInSavePanel(csvURL());
    manager()->exportData->exportDataToCSV(listOf({link("https://example.org", "Example", "")}));
    drain();
    EXPECT_EQ(readText(csvURL().path()), "old");
    EXPECT_EQ(manager()->state(), ExportImportManagerState::idle);
}

TEST_F(CSVExportTest, TheCommandWritesTheListAsItWasAtTheClick) {
    // The panel's answer empties this same shared array, so the file can only hold A and B if the
    // command took the entries out before the panel was shown.
    auto list = listOf({link("https://example.org/a", "A", ""), link("https://example.org/b", "B", "")});
    // Closing the configuration window empties its list before the panel
    // returns; the command has taken its entries already.
    script->answerSavePanel([&](platform::SavePanel&) {
        list->removeAll();
        drain();
        return platform::PanelAnswer{platform::modalresponse::ok, {csvURL()}};
    });
    manager()->exportDataAsCSVCommand(list);
    drain();
    EXPECT_EQ(readText(csvURL().path()),
              "Name,Path,Tags,Hotkey,Comment\n"
              "\"A\",\"https://example.org/a\",\"\",\"\",\"\"\n"
              "\"B\",\"https://example.org/b\",\"\",\"\",\"\"");
    EXPECT_EQ(loggedAfter("Exporting to CSV").size(), 1u);
}

}  // namespace
