#include <algorithm>
#include <string>
#include <vector>

#include "TableViewItemTestSupport.h"
#include "keys/KeyCombo.h"
#include "store/DataStorage.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

class EntryEditsTest : public EntryTest {
protected:
    std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    TableViewItem::Ptr link(const std::string& url, const std::string& name = "Link") {
        return TableViewItem::initForURL(url, name, "");
    }
    std::vector<TableViewItem::Ptr> all() { return store()->allData()->toVector(); }
    // An entry put into the store and removed again: the trash holds it.
    TableViewItem::Ptr trashedLink(const std::string& url) {
        auto entry = link(url);
        store()->addToAllData(entry);
        store()->removeFromAllData(entry->path(), false);
        return entry;
    }
};

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
}

}  // namespace

TEST_F(EntryEditsTest, AddingChecksForTheSameLinkIgnoringCase) {
    auto a = link("https://example.org/a");
    EXPECT_EQ(store()->addToAllData(a), DataStorage::addResultAdded);
    EXPECT_TRUE(logs().contains("Add to allData: https://example.org/a"));
    EXPECT_EQ(store()->addToAllData(link("HTTPS://EXAMPLE.ORG/A")), DataStorage::addResultDuplicate);
    EXPECT_TRUE(logs().contains(
        "Unable to add to allData because en Entry with the same path already exisis: HTTPS://EXAMPLE.ORG/A"));
    // Entries without a path skip the test.
    EXPECT_EQ(store()->addToAllData(link("")), DataStorage::addResultAdded);
    EXPECT_EQ(store()->addToAllData(link("")), DataStorage::addResultAdded);
    EXPECT_EQ(all().size(), 3u);
}

TEST_F(EntryEditsTest, MovingToTheTrashClearsTheHotkeyOnce) {
    auto keyed = link("https://example.org/keyed");
    keyed->setHotkey(KeyCombo::make(Key::k, platform::modifierflags::command));
    keyed->setIsFoundBySpotlight(true);
    auto plain = link("https://example.org/plain");
    store()->addToAllData(keyed);
    store()->addToAllData(plain);
    ChangeRecorder changes;

    EXPECT_TRUE(store()->moveToTrash(upper(keyed->path())));
    EXPECT_EQ(changes.reasons(), Strings{"hotkeyChanged"});
    EXPECT_FALSE(keyed->hotkey());
    EXPECT_FALSE(keyed->isFoundBySpotlight());
    EXPECT_TRUE(store()->moveToTrash(plain->path()));
    EXPECT_EQ(changes.posts.size(), 1u);  // an entry without a hotkey posts nothing
    EXPECT_TRUE(all().empty());
    EXPECT_EQ(store()->trashData(), (std::vector<TableViewItem::Ptr>{keyed, plain}));
    EXPECT_TRUE(logs().contains("Remove from allData to temporary trash: https://example.org/plain"));

    EXPECT_FALSE(store()->moveToTrash(""));
    EXPECT_FALSE(store()->removeFromAllData("https://example.org/none", false));
    EXPECT_TRUE(logs().contains("Unable to remove from allData - Entry not found! : https://example.org/none"));
}

TEST_F(EntryEditsTest, RemovingWhenTheTrashHoldsThePathDropsTheEntry) {
    auto old = trashedLink("https://example.org/a");
    auto again = link("https://example.org/a");
    again->setHotkey(KeyCombo::make(Key::k, platform::modifierflags::command));
    store()->addToAllData(again);
    logs().clear();

    EXPECT_TRUE(store()->moveToTrash(again->path()));
    EXPECT_TRUE(logs().contains("Moved entry into trash: https://example.org/a"));
    EXPECT_TRUE(all().empty());
    EXPECT_EQ(store()->trashData(), std::vector<TableViewItem::Ptr>{old});
    EXPECT_TRUE(again->hotkey());  // not touched
}

TEST_F(EntryEditsTest, RemovingManyPathsAtOnceActsAsRemovalsOneByOne) {
    auto oldC = trashedLink("https://example.org/c");
    auto a = link("https://example.org/a");
    a->setHotkey(KeyCombo::make(Key::k, platform::modifierflags::command));
    auto b1 = link("https://example.org/b"), b2 = link("https://example.org/b"), c = link("https://example.org/c");
    b2->setHotkey(KeyCombo::make(Key::j, platform::modifierflags::command));
    auto kept = link("https://example.org/kept");
    // Two entries of one path, as an old settings file may hold them.
    store()->allData()->appendContentsOf({a, b1, kept, b2, c});
    logs().clear();

    const Strings paths{upper(a->path()), b1->path(), "", "https://example.org/none", b1->path(), c->path()};
    EXPECT_EQ(store()->removeFromAllData(paths, true), 4u);
    EXPECT_EQ(all(), std::vector<TableViewItem::Ptr>{kept});
    // A path the trash holds already leaves the trash as it is, and the
    // entry that goes is not touched.
    EXPECT_EQ(store()->trashData(), (std::vector<TableViewItem::Ptr>{oldC, a, b1}));
    EXPECT_FALSE(a->hotkey());
    EXPECT_TRUE(b2->hotkey());
    EXPECT_TRUE(logs().contains("Unable to remove from allData - Entry not found! : https://example.org/none"));
    EXPECT_TRUE(logs().contains("Moved entry into trash: https://example.org/c"));

    // Found through the trash's index, as after a removal one by one.
    EXPECT_EQ(store()->restoreFromTrash(b1->path()), b1);
    EXPECT_EQ(store()->entryWithPath(b1->path()), b1);
    EXPECT_EQ(store()->removeFromAllData(Strings{b1->path(), kept->path()}, false), 2u);
    EXPECT_TRUE(all().empty());
    EXPECT_EQ(store()->trashData(), (std::vector<TableViewItem::Ptr>{oldC, a, b1, kept}));
}

TEST_F(EntryEditsTest, RestoringBringsBackTheSameEntry) {
    auto a = link("https://example.org/a");
    a->setTags({"Work"});
    store()->addToAllData(a);
    store()->removeFromAllData(a->path(), false);

    EXPECT_FALSE(store()->restoreFromTrash("https://example.org/none"));
    EXPECT_FALSE(logs().contains("Restored entry from trash: https://example.org/none"));
    EXPECT_EQ(store()->restoreFromTrash(upper(a->path())), a);
    EXPECT_EQ(all(), std::vector<TableViewItem::Ptr>{a});
    EXPECT_TRUE(store()->trashData().empty());
    EXPECT_EQ(a->tags(), Strings{"Work"});

    // With the path already back in the store, the trash copy is dropped.
    store()->removeFromAllData(a->path(), false);
    auto replacement = link("https://example.org/a");
    store()->addToAllData(replacement);
    EXPECT_FALSE(store()->restoreFromTrash(a->path()));
    EXPECT_TRUE(store()->trashData().empty());
    EXPECT_EQ(all(), std::vector<TableViewItem::Ptr>{replacement});
    EXPECT_TRUE(logs().contains("Restored entry from trash: https://example.org/a"));
}

TEST_F(EntryEditsTest, SettingAndAppendingTags) {
    auto a = link("https://example.org/a");
    a->setTags({"Old"});
    store()->addToAllData(a);
    ChangeRecorder changes;

    EXPECT_TRUE(store()->setTag(upper(a->path()), "Work"));
    EXPECT_EQ(a->tags(), Strings{"Work"});
    EXPECT_EQ(changes.reasons(), (Strings{"tagChanged", "tagChanged"}));
    EXPECT_FALSE(store()->setTag("https://example.org/none", "Work"));
    EXPECT_FALSE(logs().contains("Set Tag: https://example.org/none"));
    EXPECT_FALSE(store()->setTag(a->path(), ""));

    changes.posts.clear();
    EXPECT_FALSE(store()->appendTag(a->path(), "Work"));
    EXPECT_TRUE(changes.posts.empty());
    EXPECT_TRUE(store()->appendTag(a->path(), "work"));  // exact comparison
    EXPECT_EQ(a->tags(), (Strings{"Work", "work"}));
    EXPECT_EQ(changes.reasons(), Strings{"tagChanged"});
    EXPECT_FALSE(store()->appendTag("https://example.org/none", "x"));
    EXPECT_TRUE(logs().contains("append Tag failed - Entry not found! : https://example.org/none"));

    // A name the entry holds in the other Unicode form is the same name.
    a->setTags({"caf\u00e9"});
    EXPECT_FALSE(store()->appendTag(a->path(), "cafe\u0301"));
    EXPECT_EQ(a->tags(), Strings{"caf\u00e9"});
}

// A file is its exact path: on Linux "Notes.txt" and "notes.txt" are two
// files, and so are two names in different Unicode forms. A link's URL is
// the same link whatever the case of its letters.
TEST_F(EntryEditsTest, FilesAreTheirExactPathsAndLinksIgnoreCase) {
    const struct {
        const char* what;
        std::string held, other;
        bool oneEntry;
    } cases[] = {
        {"file names that differ in case", "/home/u/Notes.txt", "/home/u/notes.txt", false},
        {"file names in either Unicode form", "/home/u/Caf\u00e9.txt", "/home/u/cafe\u0301.txt", false},
        {"links that differ in case", "https://example.org/Caf\u00e9", "HTTPS://EXAMPLE.ORG/CAFE\u0301", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store()->allData()->removeAll();
        auto held = link(c.held);
        ASSERT_EQ(store()->addToAllData(held), DataStorage::addResultAdded);
        auto other = link(c.other);
        const int added = store()->addToAllData(other);
        if (c.oneEntry) {
            EXPECT_EQ(added, DataStorage::addResultDuplicate);
            EXPECT_EQ(store()->entryWithPath(c.other), held);
            continue;
        }
        ASSERT_EQ(added, DataStorage::addResultAdded);
        EXPECT_EQ(store()->entryWithPath(c.held), held);
        EXPECT_EQ(store()->entryWithPath(c.other), other);
        EXPECT_EQ(store()->entriesWithPaths({c.other, c.held}), (std::vector<TableViewItem::Ptr>{other, held}));
        // Taking one away leaves the other, and the trash gives back the
        // one taken.
        EXPECT_TRUE(store()->removeFromAllData(c.other, false));
        EXPECT_EQ(all(), std::vector<TableViewItem::Ptr>{held});
        EXPECT_FALSE(store()->restoreFromTrash(c.held));
        EXPECT_EQ(store()->restoreFromTrash(c.other), other);
        EXPECT_EQ(store()->removeFromAllData(Strings{c.other}, false), 1u);
        EXPECT_EQ(all(), std::vector<TableViewItem::Ptr>{held});
        // Added together, as the application search adds what it found.
        store()->allData()->removeAll();
        store()->addToAllData(std::vector<TableViewItem::Ptr>{link(c.held), link(c.other)});
        EXPECT_EQ(all().size(), 2u);
    }
}

// Adding entries one by one answers every duplicate check from the path
// index, which follows the store's own appends and removals and any other
// change of the list or of an entry's path.
TEST_F(EntryEditsTest, ThePathIndexFollowsEveryChangeOfTheList) {
    std::vector<TableViewItem::Ptr> added;
    for (int i = 0; i < 50; ++i) {
        added.push_back(link("https://example.org/" + std::to_string(i)));
        ASSERT_EQ(store()->addToAllData(added.back()), DataStorage::addResultAdded);
        ASSERT_EQ(store()->entryWithPath(added.front()->path()), added.front());
    }
    EXPECT_EQ(store()->addToAllData(link("https://example.org/49")), DataStorage::addResultDuplicate);

    EXPECT_TRUE(store()->moveToTrash("https://example.org/7"));
    EXPECT_FALSE(store()->entryWithPath("https://example.org/7"));
    EXPECT_EQ(store()->entryWithPath("https://example.org/8"), added[8]);

    // Changes made past the store's own operations.
    store()->allData()->removeAll();
    EXPECT_FALSE(store()->entryWithPath("https://example.org/8"));
    auto outside = link("https://example.org/outside");
    store()->allData()->append(outside);
    EXPECT_EQ(store()->entryWithPath("https://example.org/outside"), outside);
    outside->setPath("https://example.org/moved");
    EXPECT_FALSE(store()->entryWithPath("https://example.org/outside"));
    EXPECT_EQ(store()->entryWithPath("https://example.org/moved"), outside);

    // Two entries of one path: the first in the list is the one found.
    auto twin = link("https://example.org/moved");
    store()->allData()->insert(twin, 0);
    EXPECT_EQ(store()->entryWithPath("https://example.org/moved"), twin);
}

// The application search looks its results up all at once: with the index
// out of date (one walk of the list) and up to date, each answer is the one
// entryWithPath gives.
TEST_F(EntryEditsTest, ManyPathsAreFoundAsOneByOne) {
    auto first = link("/apps/Editor.desktop");
    auto composed = link("/apps/Caf\u00e9.desktop");
    ASSERT_EQ(store()->addToAllData(first), DataStorage::addResultAdded);
    ASSERT_EQ(store()->addToAllData(composed), DataStorage::addResultAdded);
    // Another file, whose name differs only in case.
    auto lower = link("/apps/editor.desktop");
    store()->allData()->append(lower);
    // A second entry of the first one's path, put in past the duplicate check.
    auto twin = link("/apps/Editor.desktop");
    store()->allData()->append(twin);
    const Strings paths{"/apps/Editor.desktop", "", "/apps/missing.desktop", "/apps/Caf\u00e9.desktop",
                        "/apps/editor.desktop", "/APPS/EDITOR.desktop", "/apps/cafe\u0301.desktop"};
    const std::vector<TableViewItem::Ptr> expected{first, nullptr, nullptr, composed, lower, nullptr, nullptr};

    EXPECT_EQ(store()->entriesWithPaths(paths), expected) << "the index out of date";
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(store()->entryWithPath(paths[i]), expected[i]);
    EXPECT_EQ(store()->entriesWithPaths(paths), expected) << "the index up to date";

    // The twin first in the list: it is the one found, either way.
    store()->allData()->remove(twin);
    store()->allData()->insert(twin, 0);
    const std::vector<TableViewItem::Ptr> twinFirst{twin, nullptr, nullptr, composed, lower, nullptr, nullptr};
    EXPECT_EQ(store()->entriesWithPaths(paths), twinFirst);
    EXPECT_EQ(store()->entryWithPath(paths[0]), twin);
    EXPECT_EQ(store()->entriesWithPaths(paths), twinFirst);
}
