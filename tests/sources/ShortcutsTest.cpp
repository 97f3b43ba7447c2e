// The shortcuts import, run against a stand-in for the system's tool.

#include "sources/discovery/Shortcuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SourcesTestSupport.h"
#include "platform/appkit/Alert.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"

using namespace frelt;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Runs the shortcuts import against a shell script written into the test's folder, then compares
// the store's entries, the published names and the posted notifications with what the script
// printed. SetUp writes the script and points the shared importer at it; after that the tests
// steer it through files it reads at every run: its listing, its error output, its exit status and
// a marker that makes it hang. Importer and store are shared objects, so a second import in a test
// starts from what the first one left. Results may be read only after importShortcuts() has
// drained the main queue.
class ShortcutsTest : public SourcesTest {
protected:
    void SetUp() override {
        SourcesTest::SetUp();
        listing = root() / "listing.txt";
        errors = root() / "errors.txt";
        // Both paths must be set by now, because writeTool() writes them into the script's text.
        writeTool();
        shortcuts()->shortcutCommand = tool.string();
    }

    // A tool that prints the listing file for "list" and fails otherwise;
    // while the file "hang" is there it waits.
    void writeTool() {
        tool = root() / "bin" / "shortcuts";
        // An output stream creates the file but not its folder, so without this the script would
        // silently not be written.
        fs::create_directories(tool.parent_path());
        // The stream is a temporary, so the script is complete and closed at the end of this
        // statement, before anything runs it. A missing errors file only makes the "[ -f" test
        // fail, which does not end the script: its exit code comes from the status file alone.
        std::ofstream(tool) << "#!/bin/sh\n[ \"$1\" = list ] || exit 9\n"
                            << "while [ -f '" << (root() / "hang").string() << "' ]; do sleep 0.05; done\n"
                            << "cat '" << listing.string() << "'\n"
                            << "[ -f '" << errors.string() << "' ] && cat '" << errors.string() << "' >&2\n"
                            << "exit $(cat '" << (root() / "status").string() << "')\n";
        // A file made by a stream has no execute permission; the importer could not start it as a
        // command.
        fs::permissions(tool, fs::perms::owner_all);
        // The script's last line reads this file, so it has to exist before the first run.
        setStatus(0);
    }
    void setStatus(int value) { std::ofstream(root() / "status") << value; }
    // Replaces the whole listing; each call stands for everything the tool knows at that moment.
    void list(const std::string& lines) { std::ofstream(listing) << lines; }

    static std::shared_ptr<Shortcuts> shortcuts() { return Shortcuts::shared(); }
    // The tool runs on a worker; its listing comes in through the main queue.
    void importShortcuts() {
        shortcuts()->importShortcuts();
        drain();
        EXPECT_FALSE(shortcuts()->isImporting());
    }
    static std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    // Every entry as "name | path | source", tags appended.
    static Strings entries() {
        Strings out;
        // Entries keep the store's order, so the comparisons below check positions as well as
        // contents.
        for (const auto& e : store()->allData()->toVector()) {
            std::string line = e->name() + " | " + e->path() + " | " + rawValue(e->itemSource());
            for (const auto& t : e->tags()) line += " #" + t;
            out.push_back(line);
        }
        return out;
    }

    fs::path tool;
    fs::path listing;
    fs::path errors;
};

TEST_F(ShortcutsTest, ListedNamesBecomeEntriesAndVanishedOnesLeave) {
    // Holds the length of every published list. Subscribing delivers the current, still empty list
    // at once, which gives the leading "0" in the last expectation.
    Strings published;
    auto subscription = shortcuts()->shortcutsComplete.subscribe([&](const Strings& v) {
        published.push_back(std::to_string(v.size()));
    });
    PostCounter posts(Notifications::datastorageURLAddedOrModified);
    list("Morning\nNight Mode/2 & ä?#\n");

    importShortcuts();

    // The name is encoded as one query value: space becomes %20, "/" %2F, "&" %26, "?" %3F, "#"
    // %23 and "ä" its two UTF-8 bytes %C3%A4. Left raw, "&" or "#" would cut the name short when
    // the URL is read.
    EXPECT_EQ(entries(), (Strings{"Morning | shortcuts://run-shortcut?name=Morning | shortcuts",
                                  "Night Mode/2 & ä?# | shortcuts://run-shortcut?name=Night%20Mode%2F2%20%26%20%C3%A4%3F%23 "
                                  "| shortcuts"}));
    EXPECT_EQ(shortcuts()->shortcutsComplete.value(), (Strings{"Morning", "Night Mode/2 & ä?#"}));
    // Two entries were added but there is one post: it is sent for the import, not for each entry.
    EXPECT_EQ(posts.count, 1);

    // The user tags one entry and adds a link into the shortcuts by hand.
    store()->entryWithPath("shortcuts://run-shortcut?name=Morning")->setTags({"daily"});
    // The path has the form the import itself would build for "Manual", but the entry's source is
    // not the shortcuts. The next listing names it too, which tests that no second entry appears.
    ASSERT_EQ(store()->addToAllData(TableViewItem::initForURL("shortcuts://run-shortcut?name=Manual", "Manual", "")),
              DataStorage::addResultAdded);

    // A name differing in letter case is the same shortcut; a blank line is skipped.
    list("morning\n\nNew\nManual\n");
    importShortcuts();

    // "Morning" keeps its spelling and its tag, so the entry was matched rather than made anew
    // from "morning". "Manual" keeps the source "other" although the tool now lists it, and "New"
    // is appended last.
    EXPECT_EQ(entries(), (Strings{"Morning | shortcuts://run-shortcut?name=Morning | shortcuts #daily",
                                  "Manual | shortcuts://run-shortcut?name=Manual | other",
                                  "New | shortcuts://run-shortcut?name=New | shortcuts"}));
    // The vanished shortcut is moved to the trash, not dropped.
    ASSERT_EQ(store()->trashData().size(), 1u);
    EXPECT_EQ(store()->trashData().front()->name(), "Night Mode/2 & ä?#");
    EXPECT_EQ(posts.count, 2);
    // The second listing counts 4 because the published list still holds the blank line:
    // "morning", "", "New" and "Manual". Only the store's entries leave it out.
    EXPECT_EQ(published, (Strings{"0", "2", "4"}));
}

TEST_F(ShortcutsTest, AFailedListingChangesNothing) {
    list("Kept\n");
    importShortcuts();
    // Taken after one good import, and the counter starts after it too, so that import's own post
    // is not counted.
    const Strings before = entries();
    PostCounter posts(Notifications::datastorageURLAddedOrModified);
    // Differs from the stored state on purpose: a failed run that was used all the same would
    // trash "Kept" and add "Other".
    list("Other\n");

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        std::string informative;
    };
    const std::string path = tool.string();
    // The cases run in this order and are not undone in between, so each one builds on the last.
    // The exit status is set back to 0 before error output is tested, the errors file stays for
    // the third case and is removed in the fourth, and the final case changes the command itself.
    const std::vector<Case> cases = {
        {"exit status", [&] { setStatus(3); }, "Invalid Exit-Code", path + " returned an invalid exit code"},
        {"error output",
         [&] {
             setStatus(0);
             // The file ends in a line break but the expected text does not: the trailing one is
             // trimmed, the inner one kept.
             std::ofstream(errors) << "first problem\nsecond problem\n";
         },
         path + " returned an error", "first problem\nsecond problem"},
        // What a tool that is not the shortcuts tool may print, or one that
        // hangs: taken for an empty list, it would remove every entry.
        {"error output that is not text",
         [&] { std::ofstream(errors) << "Fehler: \xe4\xf6\n"; },
         path + " returned an error", "What it wrote is not readable text."},
        {"listing that is not text",
         [&] {
             fs::remove(errors);
             // The first line is a valid name, yet the listing as a whole is refused; bytes such
             // as 0xFF never occur in UTF-8.
             list("Kept\n\x89PNG\r\n\x1a\n\xff\xfe\n");
         },
         path + " returned no list of shortcuts", "What it printed is not readable text. Nothing was changed."},
        {"tool that does not end",
         [&] {
             list("Other\n");
             // Opening the stream is enough to create the empty marker file. The script then loops
             // until it is stopped, here after the 300 ms set below.
             std::ofstream(root() / "hang");
             shortcuts()->listingTimeout = std::chrono::milliseconds(300);
         },
         path + " did not answer", "It was stopped before it had listed the shortcuts. Nothing was changed."},
        {"missing tool",
         [&] { shortcuts()->shortcutCommand = (root() / "nowhere" / "shortcuts").string(); },
         (root() / "nowhere" / "shortcuts").string() + " not found!", "The File needed to get the shortcuts was not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Queued before the import, since the alert is answered while the import runs. If no alert
        // came, the unused answer would make TearDown fail.
        script->answerAlert([&](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), c.message);
            EXPECT_EQ(alert.informativeText(), c.informative);
            return platform::AlertAnswer{};
        });
        importShortcuts();
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(shortcuts()->shortcutsComplete.value(), Strings{"Kept"});
        // The counter spans all cases, so a post from an earlier one would show here as well.
        EXPECT_EQ(posts.count, 0);
    }
}

TEST_F(ShortcutsTest, ABusyStoreLosesNoEntry) {
    list("One\nTwo\n");
    importShortcuts();
    const Strings before = entries();
    list("One\n");
    PostCounter posts(Notifications::datastorageURLAddedOrModified);

    // Busy from the start: nothing is touched.
    store()->setState(DatastorageState::rebuildData);
    importShortcuts();
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(posts.count, 0);
    store()->setState(DatastorageState::idle);

    // Busy once the listing is in: no name can be marked, so none is removed.
    auto subscription = shortcuts()->shortcutsComplete.subscribe([](const Strings& names) {
        // The names are published before the store is changed, so a subscriber can make the store
        // busy exactly between the two steps.
        if (names == Strings{"One"}) DataStorage::shared()->setState(DatastorageState::rebuildData);
    });
    importShortcuts();
    // "Two" is absent from the listing and would normally go to the trash. It stays, because a
    // store that could not mark "One" as still present must not treat any entry as vanished.
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(store()->trashData().empty());
    store()->setState(DatastorageState::idle);
}

TEST_F(ShortcutsTest, WithoutTheSystemToolTheImportSaysItIsMissing) {
    shortcuts()->shortcutCommand = Shortcuts::defaultShortcutCommand;
    // With a real tool the result would depend on the machine. The skip comes before an answer is
    // queued, as an unused one would fail in TearDown.
    if (fs::exists(Shortcuts::defaultShortcutCommand)) GTEST_SKIP() << "this machine has a shortcuts tool";
    script->answerAlert([](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "/usr/bin/shortcuts not found!");
        EXPECT_EQ(alert.informativeText(), "The File needed to get the shortcuts was not found");
        return platform::AlertAnswer{};
    });
    importShortcuts();
    EXPECT_TRUE(entries().empty());
}

}  // namespace
