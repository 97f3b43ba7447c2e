#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TableViewItemTestSupport.h"
#include "app/AppDelegate.h"
#include "keys/KeyCombo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SingleInstance.h"
#include "sources/discovery/ProxyLastUsedApps.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "store/IconTag.h"
#include "store/TagManager.h"
#include "support/SlowDisk.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

// Every notification of the store's lists and rebuild, by name, in order.
class StoreRecorder {
public:
    StoreRecorder() {
        for (const char* name :
             {Notifications::currentDataChanged, Notifications::currentDataNotChangedWithLastRequest,
              Notifications::currentDataFilterRefreshed, Notifications::currentDataConfigChanged,
              Notifications::currentDataConfigNotChangedWithLastRequest, Notifications::dataStorageRebuildIsFinished}) {
            observations_.push_back(platform::NotificationCenter::defaultCenter().observe(
                name, nullptr, [this](const platform::Notification& n) { posts.push_back(n.name); }));
        }
    }
    Strings posts;

private:
    std::vector<platform::Subscription> observations_;
};

class DataStorageTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        // The settings object drives the log gate from its own setting.
        AppDelegate::shared()->config->setDebugLogging(true);
    }
    std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }

    TableViewItem::Ptr add(const TableViewItem::Ptr& entry) {
        EXPECT_EQ(store()->addToAllData(entry), DataStorage::addResultAdded);
        return entry;
    }
    // An application as the store holds one: looked at once, as loading
    // does (one never looked at counts as not reachable until a worker has).
    TableViewItem::Ptr app(const std::string& name, Strings tags = {}) {
        auto entry = TableViewItem::initForSpotlightApp(makeApplication("apps/" + name + ".desktop", name), name);
        entry->setTags(tags);
        EXPECT_TRUE(entry->isReachable());
        return add(entry);
    }
    TableViewItem::Ptr file(const std::string& name, Strings tags = {}) {
        auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFile("files/" + name));
        entry->setTags(tags);
        return add(entry);
    }
    iconTag::Ptr registerTag(const std::string& name) {
        auto tag = iconTag::initWithNewName(name, "icon_star");
        TagManager::shared()->allAvailableTags()->append(tag);
        return tag;
    }
    Strings stateChanges() { return loggedAfter("changed State of DataStorage to: "); }
    Strings rebuildRequests() { return loggedAfter("-> RebuildData - Request initiated: "); }
    static Strings names(const std::shared_ptr<DataStorage::EntryArray>& list) {
        return list->map([](const TableViewItem::Ptr& e) { return e->name(); });
    }
};

}  // namespace

TEST_F(DataStorageTest, TheTrashKeepsTheLatestUntouchedApplicationsAndAllThatHoldTheUsersData) {
    // Applications and files come and go in the search scope of a program
    // left running for weeks: each one lost went into the trash, for good.
    const std::size_t limit = DataStorage::trashPlainEntriesLimit;
    std::vector<std::string> plain, tagged;
    for (std::size_t i = 0; i < limit + 600; ++i) {
        const std::string name = "App " + std::to_string(i);
        auto entry = TableViewItem::initForSpotlightApp((root() / "apps" / (name + ".desktop")).string(), name);
        entry->setItemSource(ListviewItemSource::spotlight);
        entry->setIsFoundBySpotlight(true);
        if (i % 100 == 7) entry->setTags({"Work"});
        (i % 100 == 7 ? tagged : plain).push_back(entry->path());
        add(entry);
    }
    // Lost one at a time, as an uninstall goes, and many at once, as a
    // folder of the search scope that went.
    std::vector<std::string> all = plain;
    all.insert(all.end(), tagged.begin(), tagged.end());
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        const auto number = [](const std::string& p) { return std::stoi(p.substr(p.rfind(' ') + 1)); };
        return number(a) < number(b);
    });
    for (std::size_t i = 0; i < 700; ++i) ASSERT_TRUE(store()->removeFromAllData(all[i], false));
    EXPECT_EQ(store()->removeFromAllData(std::vector<std::string>(all.begin() + 700, all.end()), false),
              all.size() - 700);
    EXPECT_TRUE(store()->allData()->toVector().empty());

    EXPECT_EQ(store()->trashData().size(), limit + tagged.size());
    for (const auto& path : tagged) {
        const auto back = store()->restoreFromTrash(path);
        ASSERT_TRUE(back) << path;
        EXPECT_EQ(back->tags(), Strings{"Work"});
    }
    EXPECT_TRUE(store()->restoreFromTrash(plain.back())) << "the latest untouched one comes back as it was";
    EXPECT_FALSE(store()->restoreFromTrash(plain.front())) << "the oldest untouched one is let go";
}

TEST_F(DataStorageTest, ReasonsAndStatesHaveTheirTexts) {
    EXPECT_STREQ(rawValue(RebuildDataReason::datastorageInitialize), "Datastorage initialize");
    EXPECT_STREQ(rawValue(RebuildDataReason::addingFilesystemObjectsToDatabaseFinished),
                 "addingFilesystemObjectsToDatabaseFinished");
    EXPECT_STREQ(rawValue(RebuildDataReason::volumechangeDetected), "Volumechange detected");
    EXPECT_STREQ(rawValue(RebuildDataReason::spotlightDatabaseFirstUpdate), "Spotlight Database first update");
    EXPECT_EQ(rebuildDataReasons.allCases().size(), 17u);
    EXPECT_EQ(datastorageStateFromRawValue("changingCurrentDataConfig"), DatastorageState::changingCurrentDataConfig);
    EXPECT_FALSE(datastorageStateFromRawValue("Idle"));
}

TEST_F(DataStorageTest, FullRebuildPassesItsStatesAndPostsInOrder) {
    app("Alpha");
    file("notes.txt");
    StoreRecorder recorder;
    logs().clear();

    store()->rebuildData(RebuildDataReason::datastorageInitialize);

    EXPECT_TRUE(logs().contains("-> RebuildData - Request initiated: Datastorage initialize"));
    EXPECT_TRUE(logs().contains("allData contains 2 items"));
    EXPECT_TRUE(logs().contains("<- RebuildData"));
    EXPECT_EQ(stateChanges(), (Strings{"validateData", "rebuildData", "changingCurrentData", "idle",
                                       "changingCurrentDataConfig", "idle", "idle"}));
    EXPECT_EQ(recorder.posts, (Strings{Notifications::currentDataChanged, Notifications::currentDataFilterRefreshed,
                                       Notifications::currentDataConfigChanged,
                                       Notifications::dataStorageRebuildIsFinished}));
    EXPECT_EQ(names(store()->currentData()), (Strings{"Alpha", "notes.txt"}));
    EXPECT_EQ(store()->currentDataConfig()->count(), 2u);
    EXPECT_EQ(store()->state(), DatastorageState::idle);

    // The same entries again: both lists report no change.
    recorder.posts.clear();
    store()->rebuildData(RebuildDataReason::tableViewPopup);
    EXPECT_EQ(recorder.posts,
              (Strings{Notifications::currentDataNotChangedWithLastRequest, Notifications::currentDataFilterRefreshed,
                       Notifications::currentDataConfigNotChangedWithLastRequest,
                       Notifications::dataStorageRebuildIsFinished}));
}

TEST_F(DataStorageTest, ListAssignmentComparesEntriesAsASetOfObjects) {
    auto a = file("a.txt");
    auto b = file("b.txt");
    StoreRecorder recorder;
    store()->setCurrentData(DataStorage::EntryArray::create({a, b}));
    store()->setCurrentData(DataStorage::EntryArray::create({b, a, a}));  // other order, repeated
    // An equal-looking but different object is a change.
    auto twin = TableViewItem::initForExternalNonSpotlightObject(a->path());
    store()->setCurrentData(DataStorage::EntryArray::create({twin, b}));
    EXPECT_EQ(recorder.posts, (Strings{Notifications::currentDataChanged,
                                       Notifications::currentDataNotChangedWithLastRequest,
                                       Notifications::currentDataChanged}));
}

TEST_F(DataStorageTest, RefusedRebuildsLeaveEverythingAsItWas) {
    struct Case {
        const char* what;
        bool saveInProgress;
        bool emptyStore;
        DatastorageState stateBefore;
        const char* refusal;
        bool currentDataEmptied;
    };
    const std::vector<Case> cases{
        {"save in progress", true, false, DatastorageState::idle, "RebuildData was called while save was in progress",
         false},
        {"empty entry list, even while busy", false, true, DatastorageState::changingCurrentData, "allData was empty!",
         true},
        {"store busy", false, false, DatastorageState::changingCurrentDataConfig,
         "RebuildData was called while the DataStorage was not idle", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = TableViewItem::initForExternalNonSpotlightObject(makeFile("shown.txt"));
        auto tag = registerTag("Kept");
        tag->setTagUsed(true);
        if (!c.emptyStore) add(TableViewItem::initForExternalNonSpotlightObject(makeFile("stored.txt")));
        store()->setCurrentData(DataStorage::EntryArray::create({shown}));
        store()->setCurrentDataConfig(DataStorage::EntryArray::create({shown}));
        const auto config = store()->currentDataConfig();
        AppDelegate::shared()->config->setSaveInProgress(c.saveInProgress);
        store()->setState(c.stateBefore);
        StoreRecorder recorder;
        logs().clear();

        store()->rebuildData(RebuildDataReason::configViewContent);

        EXPECT_TRUE(logs().contains("-> RebuildData - Request initiated: ConfigView Content"));
        EXPECT_TRUE(logs().contains(c.refusal));
        EXPECT_FALSE(logs().contains("-> start validateData"));
        EXPECT_TRUE(recorder.posts.empty());
        EXPECT_EQ(store()->state(), c.stateBefore);
        EXPECT_EQ(store()->currentData()->isEmpty(), c.currentDataEmptied);
        EXPECT_EQ(store()->currentDataConfig(), config);
        EXPECT_EQ(config->count(), 1u);
        EXPECT_TRUE(tag->tagUsed());
        AppDelegate::shared()->config->setSaveInProgress(false);
        platform::singleinstance::resetAll();
        platform::Workspace::setShared(workspace);
        AppDelegate::shared()->config->setDebugLogging(true);
    }
}

TEST_F(DataStorageTest, ValidationRecountsTagsAndTrashesVanishedApplications) {
    auto work = registerTag("Work");
    auto idle = registerTag("Idle");
    idle->setTagUsed(true);
    idle->setTagUseCounter(4);

    auto alpha = app("Alpha", {"Work", "New"});
    auto notes = file("notes.txt", {"Work", "Work"});  // counted twice
    auto hidden = file("hidden.txt", {"Work"});
    hidden->setItemSource(ListviewItemSource::spotlight);  // hand-added entries cannot be hidden
    hidden->setIsVisible(false);
    // A found application whose file is gone goes to the trash, hotkey and all.
    auto gone = app("Gone", {"Vanished"});
    gone->setHotkey(KeyCombo::make(Key::g, platform::modifierflags::command));
    std::filesystem::remove(gone->path());
    // One the user added by hand stays, and still marks its tag used.
    auto own = TableViewItem::initForExternalNonSpotlightObject(makeApplication("own/own.desktop", "Own"));
    own->setTags({"Mine"});
    add(own);
    std::filesystem::remove(own->path());
    // So does a file that is gone.
    auto lost = file("lost.txt", {"Lost"});
    std::filesystem::remove(lost->path());
    advance(TableViewItem::reachableCacheSeconds + 1);  // past what making the entries found

    store()->rebuildData(RebuildDataReason::importData);
    drain();  // the stale answers, tested again, rebuild the store again

    EXPECT_EQ(store()->allData()->toVector(), (std::vector<TableViewItem::Ptr>{alpha, notes, hidden, own, lost}));
    ASSERT_EQ(store()->trashData().size(), 1u);
    EXPECT_EQ(store()->trashData()[0], gone);
    EXPECT_TRUE(gone->hotkey());

    EXPECT_TRUE(work->tagUsed());
    EXPECT_TRUE(work->tagVisible());
    EXPECT_EQ(work->tagUseCounter(), 3);  // Alpha once, notes twice; hidden not
    EXPECT_FALSE(idle->tagUsed());
    EXPECT_EQ(idle->tagUseCounter(), 0);

    const auto tags = TagManager::shared();
    const auto made = tags->tagWithName("New");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->tagSymbol(), "icon_tags");
    EXPECT_TRUE(made->tagUsed());
    EXPECT_TRUE(made->tagVisible());
    EXPECT_EQ(made->tagUseCounter(), 1);
    for (const char* name : {"Mine", "Lost"}) {
        SCOPED_TRACE(name);
        const auto tag = tags->tagWithName(name);
        ASSERT_TRUE(tag);
        EXPECT_TRUE(tag->tagUsed());
        EXPECT_FALSE(tag->tagVisible());
    }
    // Counted while the disk was asked whether the application was gone;
    // used no longer once it went.
    const auto vanished = tags->tagWithName("Vanished");
    EXPECT_TRUE(!vanished || !vanished->tagUsed());
}

// A rebuild that changed nothing the count reads leaves the tags as they
// are; whatever it reads that did change makes it count afresh.
TEST_F(DataStorageTest, ARebuildCountsTheTagsAgainWhenWhatItCountsChanged) {
    const auto removeTagEntries = [this] {
        store()->allData()->removeAllWhere(
            [](const TableViewItem::Ptr& e) { return e && e->itemType() == ListviewItemType::tag; });
    };
    struct Case {
        const char* change;
        std::function<void(const TableViewItem::Ptr& notes, const TableViewItem::Ptr& todo, const iconTag::Ptr& work)>
            make;
        // The tag of "Work" afterwards: used, visible, its count.
        bool used;
        bool visible;
        std::int64_t counter;
    };
    const std::vector<Case> cases{
        {"nothing", [](auto&, auto&, auto&) {}, true, true, 2},
        {"an entry's tags", [](auto& notes, auto&, auto&) { notes->setTags({"Home"}); }, true, true, 1},
        {"an entry's visibility",
         [](auto& notes, auto&, auto&) {
             notes->setItemSource(ListviewItemSource::spotlight);
             notes->setIsVisible(false);
         },
         true, true, 1},
        {"an entry's reachability", [](auto& notes, auto&, auto&) { std::filesystem::remove(notes->path()); }, true,
         true, 1},
        {"the entries",
         [this](auto& notes, auto&, auto&) { ASSERT_TRUE(store()->removeFromAllData(notes->path(), false)); }, true,
         true, 1},
        {"a new entry", [this](auto&, auto&, auto&) { file("plan.txt", {"Work"}); }, true, true, 3},
        // The entry that stands for a tag carries none: its going, as when
        // the tag is renamed, leaves the count standing, but not the going
        // of one that carries tags with it.
        {"the tag's own entry gone", [&](auto&, auto&, auto&) { removeTagEntries(); }, true, true, 2},
        {"the tag's own entry gone and a new entry",
         [&, this](auto&, auto&, auto&) {
             removeTagEntries();
             file("plan.txt", {"Work"});
         },
         true, true, 3},
        {"the tag's own entry gone with a tagged one",
         [&, this](auto& notes, auto&, auto&) {
             removeTagEntries();
             ASSERT_TRUE(store()->removeFromAllData(notes->path(), false));
         },
         true, true, 1},
        {"the tag's count, by hand", [](auto&, auto&, auto& work) { work->setTagUseCounter(7); }, true, true, 2},
        {"the tag's use, by hand", [](auto&, auto&, auto& work) { work->setTagUsed(false); }, true, true, 2},
        // The entries' name finds no tag then: the count makes one.
        {"the tag's name", [](auto&, auto&, auto& work) { work->setTagName("Job"); }, true, true, 2},
        {"the registry", [](auto&, auto&, auto& work) { TagManager::shared()->allAvailableTags()->remove(work); },
         true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        auto work = registerTag("Work");
        auto notes = file("notes.txt", {"Work"});
        auto todo = file("todo.txt", {"Work"});
        add(TableViewItem::initForTag("Work", "Tag [Work]"));
        store()->rebuildData(RebuildDataReason::datastorageInitialize);
        ASSERT_EQ(work->tagUseCounter(), 2);
        // Old answers are given as they are and tested again afterwards.
        advance(TableViewItem::reachableCacheSeconds + 1);

        c.make(notes, todo, work);
        store()->rebuildData(RebuildDataReason::configViewContent);
        drain();

        const auto counted = TagManager::shared()->tagWithName("Work");
        ASSERT_TRUE(counted);
        EXPECT_EQ(counted->tagUsed(), c.used);
        EXPECT_EQ(counted->tagVisible(), c.visible);
        EXPECT_EQ(counted->tagUseCounter(), c.counter);
        // The count goes on to hold for the next rebuild.
        store()->rebuildData(RebuildDataReason::configViewContent);
        EXPECT_EQ(counted->tagUseCounter(), c.counter);

        store()->allData()->removeAll();
        TagManager::shared()->allAvailableTags()->removeAll();
        for (const char* name : {"notes.txt", "todo.txt", "plan.txt"}) std::filesystem::remove(root() / "files" / name);
    }
}

// Entries added after those the last count counted (applications installed
// meanwhile) are counted on top of it: the tags come out as a count of all
// the entries from the start makes them, and only their changes are told.
TEST_F(DataStorageTest, EntriesAddedAfterTheCountedOnesAreCountedOnTopOfThem) {
    registerTag("Work");
    registerTag("Idle");
    file("notes.txt", {"Work", "Group | Sub"});
    // Their tags are given before the first count, as found entries bring them.
    auto made = [this](const std::string& name, Strings tags) {
        auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFile("files/" + name));
        entry->setTags(tags);
        return entry;
    };
    auto twice = made("twice.txt", {"Work", "Work"});
    auto hidden = made("hidden.txt", {"Idle", "Fresh"});
    hidden->setItemSource(ListviewItemSource::spotlight);
    hidden->setIsVisible(false);
    auto fresh = made("fresh.txt", {"Fresh", "Group|Sub", "Group | Sub"});
    store()->rebuildData(RebuildDataReason::datastorageInitialize);

    Strings shown;
    const auto observation = platform::NotificationCenter::defaultCenter().observe(
        Notifications::iconTagChanged, nullptr, [&](const platform::Notification& n) {
            const auto* object = n.objectAs<std::shared_ptr<IconTagChangedNotifyObject>>();
            if (object && *object && (*object)->reason == IconTagChangeReason::visibilityChanged)
                shown.push_back((*object)->tagName);
        });
    store()->addToAllData(std::vector<TableViewItem::Ptr>{twice, hidden, fresh});
    store()->rebuildData(RebuildDataReason::addingFilesystemObjectsToDatabaseFinished);

    struct Counted {
        std::string name;
        bool used;
        bool visible;
        std::int64_t counter;
        bool operator==(const Counted&) const = default;
    };
    const auto registry = [] {
        return TagManager::shared()->allAvailableTags()->map([](const iconTag::Ptr& tag) {
            return Counted{tag->tagName(), tag->tagUsed(), tag->tagVisible(), tag->tagUseCounter()};
        });
    };
    // A name held with blanks around a level marks its tag used only.
    const std::vector<Counted> expected{{"Work", true, true, 3},
                                        {"Idle", true, false, 0},
                                        {"Group|Sub", true, true, 1},
                                        {"Fresh", true, true, 1}};
    EXPECT_EQ(registry(), expected);
    EXPECT_EQ(shown, (Strings{"Group|Sub", "Fresh"}));

    // A count from the start over the same entries agrees.
    TagManager::shared()->forgetTagCount();
    store()->rebuildData(RebuildDataReason::configViewContent);
    EXPECT_EQ(registry(), expected);
}

// A rebuild comes after any edit, long after the entries were last tested:
// it takes their remembered answers, whatever their age, has the old ones
// tested again off the main thread, and rebuilds when one changed. An
// application its answer says is gone is tested again before it goes to the
// trash, off the main thread too.
TEST_F(DataStorageTest, ARebuildAfterAPauseNeverWaitsForTheDiskAndFollowsItLater) {
    auto notes = file("notes.txt");
    auto kept = file("kept.txt");
    auto editor = app("Editor");
    auto returned = app("Returned");
    store()->rebuildData(RebuildDataReason::datastorageInitialize);
    std::filesystem::remove(returned->path());
    advance(TableViewItem::reachableCacheSeconds + 1);
    EXPECT_FALSE(returned->isReachable());  // tested: remembered as gone
    std::ofstream(returned->path()) << "[Desktop Entry]\nType=Application\nName=Returned\nExec=returned\n";
    std::filesystem::remove(notes->path());
    std::filesystem::remove(editor->path());
    advance(TableViewItem::reachableCacheSeconds + 1);
    const auto notesTested = notes->lastReachableCheckDateTime();
    const auto keptTested = kept->lastReachableCheckDateTime();

    StoreRecorder recorder;
    store()->rebuildData(RebuildDataReason::configViewContent);
    EXPECT_EQ(notes->lastReachableCheckDateTime(), notesTested) << "the rebuild looked at the disk";
    EXPECT_EQ(kept->lastReachableCheckDateTime(), keptTested);
    EXPECT_EQ(names(store()->currentData()), (Strings{"Editor", "kept.txt", "notes.txt"}));
    EXPECT_TRUE(store()->trashData().empty()) << "an application come back, thrown away by its old answer";

    drain();
    EXPECT_EQ(rebuildRequests().back(), "Volumechange detected");
    EXPECT_EQ(names(store()->currentData()), (Strings{"kept.txt", "Returned"}));
    ASSERT_EQ(store()->trashData().size(), 1u);
    EXPECT_EQ(store()->trashData()[0], editor);

    // Fresh answers that found nothing new ask for no further rebuild.
    advance(TableViewItem::reachableCacheSeconds + 1);
    const std::size_t rebuilds = rebuildRequests().size();
    store()->rebuildData(RebuildDataReason::configViewContent);
    drain();
    EXPECT_EQ(rebuildRequests().size(), rebuilds + 1);
}

// An application found by the search that its last answer says is gone, in
// a folder whose disk does not answer (a network volume, a disk asleep,
// an automounted folder). Whether it came back, and whether its folder is
// still there, were looked at on the main thread as the store was rebuilt:
// the window waited for the disk. Meanwhile it is not shown and stays; once
// the disk answers, the store is rebuilt and decides with that answer.
TEST_F(DataStorageTest, AGoneApplicationOnADiskThatDoesNotAnswerHoldsNoRebuild) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& file)> meanwhile;
        bool shown, trashed;
    };
    const std::vector<Case> cases{
        {"come back",
         [](const std::filesystem::path& file) {
             std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n";
         },
         true, false},
        {"gone from a folder that is there", [](const std::filesystem::path&) {}, false, true},
        {"gone with its folder (a volume not mounted)",
         [](const std::filesystem::path& file) { std::filesystem::remove_all(file.parent_path()); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tool = TableViewItem::initForSpotlightApp(makeApplication("volume/apps/tool.desktop", "Tool"), "Tool");
        add(tool);
        const std::filesystem::path file = tool->path();
        std::filesystem::remove(file);
        advance(TableViewItem::reachableCacheSeconds + 1);
        EXPECT_FALSE(tool->isReachable());  // tested: remembered as gone
        c.meanwhile(file);
        advance(TableViewItem::reachableCacheSeconds + 1);

        {
            testsupport::SlowDisk disk(root() / "volume", std::chrono::seconds(30));
            store()->rebuildData(RebuildDataReason::configViewContent);
            EXPECT_EQ(disk.looksOnMainThread(), 0) << "the rebuild waited for the disk";
            EXPECT_TRUE(eventually([&] { return disk.waiting() > 0; })) << "the disk was not looked at";
            EXPECT_EQ(store()->entryWithPath(file), tool) << "taken for gone before the disk answered";
            EXPECT_EQ(names(store()->currentData()), Strings{});
            disk.release();
            drain();
            EXPECT_EQ(disk.looksOnMainThread(), 0);
        }
        EXPECT_EQ(names(store()->currentData()), c.shown ? Strings{"Tool"} : Strings{});
        const bool trashed =
            std::find(store()->trashData().begin(), store()->trashData().end(), tool) != store()->trashData().end();
        EXPECT_EQ(trashed, c.trashed);
        EXPECT_EQ(store()->entryWithPath(file) == tool, !c.trashed);

        store()->removeFromAllData(file.string(), false);
        store()->emptyTrash();
        std::filesystem::remove_all(root() / "volume");
    }
}

// A refresh of stale answers in which one entry lies on a disk that does not
// answer. The others' answers were stored only once every entry of the
// refresh had answered: a file that went away stayed listed, one that came
// back stayed unlisted, and neither was tested again meanwhile, as both
// still counted as under way.
TEST_F(DataStorageTest, AnEntryOnADiskThatDoesNotAnswerHoldsNoOtherAnswer) {
    // First in the list, so that it is the first one looked at.
    auto far = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("volume/far.txt")));
    auto notes = file("notes.txt");
    auto back = file("back.txt");
    store()->rebuildData(RebuildDataReason::datastorageInitialize);
    std::filesystem::remove(back->path());
    advance(TableViewItem::reachableCacheSeconds + 1);
    EXPECT_FALSE(back->isReachable());  // tested: remembered as gone
    std::ofstream(back->path()) << "back";
    std::filesystem::remove(notes->path());
    advance(TableViewItem::reachableCacheSeconds + 1);

    testsupport::SlowDisk disk(root() / "volume", std::chrono::seconds(30));
    const auto shownWhileItHangs = [&](const Strings& expected) {
        return eventually(
            [&] {
                platform::RunLoop::main().runUntilIdle();
                return disk.waiting() > 0 && names(store()->currentData()) == expected;
            },
            std::chrono::seconds(5));
    };
    store()->rebuildData(RebuildDataReason::configViewContent);
    EXPECT_TRUE(shownWhileItHangs({"back.txt", "far.txt"}))
        << "shown: " << testing::PrintToString(names(store()->currentData()));
    EXPECT_EQ(disk.looksOnMainThread(), 0);

    // Their answers are in: they are tested again once due (their volume
    // changed), while the one on the disk stays under way.
    std::filesystem::remove(back->path());
    std::ofstream(notes->path()) << "back too";
    for (const auto& entry : {notes, back}) entry->reachabilityMayHaveChanged();
    store()->rebuildData(RebuildDataReason::configViewContent);
    EXPECT_TRUE(shownWhileItHangs({"far.txt", "notes.txt"}))
        << "shown: " << testing::PrintToString(names(store()->currentData()));
    EXPECT_EQ(disk.looks(), 1) << "the entry under way was looked at again";

    std::filesystem::remove(far->path());
    disk.release();
    drain();
    EXPECT_EQ(names(store()->currentData()), Strings{"notes.txt"}) << "the late answer was not taken";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// Applications that their answers say are gone, looked at again on a
// worker: one on a disk that does not answer held the answer of another
// that came back, which stayed unlisted until the disk answered.
TEST_F(DataStorageTest, AGoneApplicationOnADiskThatDoesNotAnswerHoldsNoOtherComingBack) {
    auto stalled = add(TableViewItem::initForSpotlightApp(makeApplication("volume/apps/stalled.desktop", "Stalled"),
                                                          "Stalled"));
    auto returned =
        add(TableViewItem::initForSpotlightApp(makeApplication("apps/returned.desktop", "Returned"), "Returned"));
    for (const auto& entry : {stalled, returned}) {
        std::filesystem::remove(entry->path());
        EXPECT_FALSE(entry->isReachable());  // tested: remembered as gone
    }
    std::ofstream(returned->path()) << "[Desktop Entry]\nType=Application\nName=Returned\nExec=returned\n";

    testsupport::SlowDisk disk(root() / "volume", std::chrono::seconds(30));
    // Their answers are fresh: only the look at the gone applications asks the disk.
    store()->rebuildData(RebuildDataReason::configViewContent);
    EXPECT_EQ(names(store()->currentData()), Strings{});
    EXPECT_TRUE(eventually(
        [&] {
            platform::RunLoop::main().runUntilIdle();
            return disk.waiting() > 0 && names(store()->currentData()) == Strings{"Returned"};
        },
        std::chrono::seconds(5)))
        << "shown: " << testing::PrintToString(names(store()->currentData()));
    EXPECT_EQ(store()->entryWithPath(stalled->path()), stalled) << "taken for gone before its disk answered";
    EXPECT_TRUE(store()->trashData().empty());

    disk.release();
    drain();
    EXPECT_EQ(names(store()->currentData()), Strings{"Returned"});
    ASSERT_EQ(store()->trashData().size(), 1u) << "its late answer was not taken";
    EXPECT_EQ(store()->trashData()[0], stalled);
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// Entries that were never looked at (an application the search found and
// then lost, its folder not answering): the rebuild, a typed search and
// the sidebar's question each took its first test on the main thread, and
// waited there for a disk that does not answer. They count as not
// reachable until a worker's test says otherwise, and then show.
TEST_F(DataStorageTest, AnEntryNeverLookedAtHoldsNoCallerThatMustNotWait) {
    struct Case {
        const char* what;
        std::function<void()> ask;
        std::function<Strings()> shown;
    };
    const auto filter = [&] { return store()->filterCurrentData(); };
    int refreshed = 0;
    const std::vector<Case> cases{
        {"a rebuild", [&] { store()->rebuildData(RebuildDataReason::configViewContent); },
         [&] { return names(store()->currentData()); }},
        {"a typed search", [&] { filter()->setSearchString("stalled"); }, [&] { return names(store()->currentData()); }},
        {"the sidebar's question",
         [&] { store()->allDataContainsWithoutWaiting(DataStorage::EntryCategory::favorites, [&] { ++refreshed; }); },
         [&] {
             return store()->allDataContainsWithoutWaiting(DataStorage::EntryCategory::favorites, [&] {})
                        ? Strings{"Stalled"}
                        : Strings{};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto stalled =
            TableViewItem::initForSpotlightApp(makeApplication("volume/apps/stalled.desktop", "Stalled"), "Stalled");
        stalled->setIsFavorite(true);
        testsupport::SlowDisk disk(root() / "volume", std::chrono::seconds(30));
        add(stalled);
        c.ask();
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the main thread waited for the disk";
        EXPECT_EQ(c.shown(), Strings{}) << "shown before its disk answered";
        EXPECT_TRUE(eventually([&] { return disk.waiting() > 0; })) << "never looked at";
        disk.release();
        drain();
        EXPECT_EQ(c.shown(), Strings{"Stalled"});
        EXPECT_EQ(stalled->lastReachableCheck(), true);
        EXPECT_EQ(disk.looksOnMainThread(), 0);

        store()->removeFromAllData(stalled->path(), false);
        store()->emptyTrash();
        filter()->resetFilter();
        std::filesystem::remove_all(root() / "volume");
    }
    EXPECT_EQ(refreshed, 1) << "the sidebar was not told of the answer";
}

TEST_F(DataStorageTest, SpotlightUpdatesAreDebouncedIntoOneRebuild) {
    app("Alpha");
    registerTag("Any");  // no first-run tagging
    store()->databaseUpdateFinished();
    drain();  // the first update rebuilds in a turn of its own
    EXPECT_EQ(rebuildRequests(), Strings{"Spotlight Database first update"});
    EXPECT_FALSE(store()->firstDataCollection());
    EXPECT_FALSE(store()->rebuildDataTimer());

    logs().clear();
    store()->databaseUpdateFinished();
    advance(1.0);
    store()->databaseUpdateFinished();
    advance(2.9);
    EXPECT_TRUE(rebuildRequests().empty());
    advance(0.2);
    EXPECT_EQ(rebuildRequests(), Strings{"Spotlight Database updated"});
    advance(10.0);
    EXPECT_EQ(rebuildRequests().size(), 1u);
}

TEST_F(DataStorageTest, UpdatesFromAnotherThreadArmTheTimerOnTheMainRunLoop) {
    app("Alpha");
    registerTag("Any");
    store()->databaseUpdateFinished();
    drain();
    logs().clear();
    std::thread delivery([store = store()] { store->databaseUpdateFinished(); });
    delivery.join();
    drain();
    ASSERT_TRUE(store()->rebuildDataTimer());
    advance(2.9);
    EXPECT_TRUE(rebuildRequests().empty());
    advance(0.2);
    EXPECT_EQ(rebuildRequests(), Strings{"Spotlight Database updated"});
}

// A rebuild makes the sorted list that keystrokes read on the main thread
// without a lock: asked for on another thread (the first update of the
// application search, or a direct call), it must still run on the main thread.
TEST_F(DataStorageTest, RebuildsAskedForOnAnotherThreadRunOnTheMainThread) {
    app("Alpha");
    app("Beta");
    registerTag("Any");
    std::vector<bool> finishedOnMain;
    const auto observation = platform::NotificationCenter::defaultCenter().observe(
        Notifications::dataStorageRebuildIsFinished, nullptr,
        [&](const platform::Notification&) { finishedOnMain.push_back(platform::dispatch::isMainThread()); });
    const std::vector<std::function<void(DataStorage&)>> asks{
        [](DataStorage& s) { s.databaseUpdateFinished(); },
        [](DataStorage& s) { s.rebuildData(RebuildDataReason::importData); },
    };
    for (const auto& ask : asks) {
        finishedOnMain.clear();
        logs().clear();
        std::thread delivery([&ask, store = store()] { ask(*store); });
        delivery.join();
        EXPECT_TRUE(rebuildRequests().empty()) << "nothing is rebuilt on the asking thread";
        drain();
        EXPECT_EQ(finishedOnMain, std::vector<bool>{true});
        EXPECT_EQ(names(store()->currentData()), (Strings{"Alpha", "Beta"}));
    }
    EXPECT_FALSE(store()->firstDataCollection());
    EXPECT_FALSE(store()->rebuildDataTimer()) << "the first update rebuilds at once, as on the main thread";
}

TEST_F(DataStorageTest, ProxiesSwitchSetsUpOnceAndFollowsTheFlag) {
    // The application search sets up once it has a folder to search.
    std::filesystem::create_directories(platform::Paths::dataHome() / "applications");
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto observersBefore = center.observerCount();
    store()->setEnableDataProxies(true);
    const auto observersAfter = center.observerCount();
    EXPECT_GT(observersAfter, observersBefore);
    store()->setEnableDataProxies(true);  // runs the switch again, sets up nothing new
    store()->setEnableDataProxies(false);
    EXPECT_EQ(center.observerCount(), observersAfter);
    Strings lastUsedSwitches;
    for (const auto& m : logs().messages())
        if (m.rfind("Proxy: LastUsedApps enabled: ", 0) == 0) lastUsedSwitches.push_back(m);
    EXPECT_EQ(lastUsedSwitches,
              (Strings{"Proxy: LastUsedApps enabled: true", "Proxy: LastUsedApps enabled: false"}));
    EXPECT_TRUE(store()->proxySpotlightQueryFSAllApps()->initialized());
    EXPECT_FALSE(store()->proxySpotlightQueryFSAllApps()->enabled());
}

TEST_F(DataStorageTest, LaunchesSetLastUsedDatesAndAreKeptWhileDisabled) {
    auto alpha = app("Alpha");
    auto beta = app("Beta");
    store()->setEnableDataProxies(false);  // registers the observer, disabled
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(Notifications::didLaunchApplication, std::any(alpha->path()));
    center.post(Notifications::didLaunchApplication, std::any(alpha->path()));
    EXPECT_EQ(store()->proxyLastUsedApps()->tempLastUsedApplications().size(), 1u);
    EXPECT_FALSE(alpha->lastUsedDate());

    store()->setEnableDataProxies(true);
    EXPECT_FALSE(alpha->lastUsedDate());  // kept until the next launch
    center.post(Notifications::didLaunchApplication, std::any(beta->path()));
    EXPECT_TRUE(alpha->lastUsedDate());
    EXPECT_TRUE(beta->lastUsedDate());
    EXPECT_TRUE(store()->proxyLastUsedApps()->tempLastUsedApplications().empty());

    center.post(Notifications::didLaunchApplication, std::any(std::string("/nowhere.desktop")));
    EXPECT_TRUE(logs().contains(
        "Observer applicationWasLaunched was called, but entry was not found in Database for: /nowhere.desktop"));
}

TEST_F(DataStorageTest, QueriesAskForVisibleReachableEntriesOfTheirKind) {
    EXPECT_FALSE(store()->allDataContainsFiles());
    auto hiddenFile = file("hidden.txt");
    hiddenFile->setItemSource(ListviewItemSource::spotlight);  // hand-added entries cannot be hidden
    hiddenFile->setIsVisible(false);
    auto goneFolder = TableViewItem::initForExternalNonSpotlightObject(makeFolder("gone"));
    add(goneFolder);
    std::filesystem::remove(goneFolder->path());
    advance(TableViewItem::reachableCacheSeconds + 1);  // past what making the entry found
    add(TableViewItem::initForURL("https://example.org", "Example", ""));
    EXPECT_FALSE(store()->allDataContainsFiles());
    EXPECT_FALSE(store()->allDataContainsFolders());
    EXPECT_TRUE(store()->allDataContainsURLs());
    EXPECT_FALSE(store()->allDataContainsShortcuts());
    EXPECT_FALSE(store()->allDataContainsFavorites());
    file("shown.txt")->setIsFavorite(true);
    add(TableViewItem::initForShortcutsURL("shortcuts://run?name=A", "A", ""));
    EXPECT_TRUE(store()->allDataContainsFiles());
    EXPECT_TRUE(store()->allDataContainsFavorites());
    EXPECT_TRUE(store()->allDataContainsShortcuts());
}

// The queries remember where each kind's first visible entry stands (the
// end of the list when none does) and start there the next time. An entry
// before that place that joins the kind, or shows again, must be found.
TEST_F(DataStorageTest, QueriesFindAnEntryThatJoinsTheKindBeforeTheFirstOneTheyFound) {
    using Category = DataStorage::EntryCategory;
    auto link = [] { return TableViewItem::initForURL("https://example.org", "Example", ""); };
    struct Case {
        const char* change;
        Category category;
        std::function<TableViewItem::Ptr()> make;
        std::function<void(TableViewItem&)> apply;
    };
    const std::vector<Case> cases{
        {"marked as a favourite", Category::favorites, link, [](TableViewItem& e) { e.setIsFavorite(true); }},
        {"shown again", Category::files,
         [&] {
             auto hidden = TableViewItem::initForExternalNonSpotlightObject(makeFile("hidden.txt"));
             hidden->setItemSource(ListviewItemSource::spotlight);  // hand-added entries cannot be hidden
             hidden->setIsVisible(false);
             return hidden;
         },
         [](TableViewItem& e) { e.setIsVisible(true); }},
        {"a folder now", Category::folders,
         [&] {
             auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFolder("was a file"));
             entry->setItemType(ListviewItemType::file);
             return entry;
         },
         [](TableViewItem& e) { e.setItemTypeRawValue("folder"); }},
        {"a link now", Category::urls, [&] { return TableViewItem::initForTag("Work", "Work"); },
         [](TableViewItem& e) { e.setItemType(ListviewItemType::url); }},
        {"a shortcut now", Category::shortcuts, link,
         [](TableViewItem& e) { e.setItemSource(ListviewItemSource::shortcuts); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        store()->allData()->removeAll();
        const auto first = add(c.make());
        app(std::string("Editor ") + c.change);
        EXPECT_FALSE(store()->allDataContains(c.category));
        c.apply(*first);
        EXPECT_TRUE(store()->allDataContains(c.category));
    }
}

// The sidebar asks at every keystroke and must not wait for the disk: an
// answer older than the cache holds counts as it stands, is tested again on
// the worker pool, and the caller hears when that changed it.
TEST_F(DataStorageTest, AQueryThatMustNotWaitTakesStaleAnswersAndHearsWhenTheyChange) {
    using Category = DataStorage::EntryCategory;
    auto doc = file("notes.txt");
    add(TableViewItem::initForURL("https://example.org", "Example", ""));
    int refreshed = 0;
    auto count = [&] { ++refreshed; };

    EXPECT_TRUE(store()->allDataContainsWithoutWaiting(Category::files, count));
    std::filesystem::remove(doc->path());
    advance(TableViewItem::reachableCacheSeconds + 1);
    const auto tested = doc->lastReachableCheckDateTime();
    EXPECT_TRUE(store()->allDataContainsWithoutWaiting(Category::files, count)) << "the stale answer counts";
    EXPECT_TRUE(store()->allDataContainsWithoutWaiting(Category::urls, count));
    EXPECT_EQ(doc->lastReachableCheckDateTime(), tested) << "the disk was not asked on the caller's thread";
    EXPECT_EQ(refreshed, 0);

    drain();
    EXPECT_EQ(refreshed, 1) << "one test, under way once";
    EXPECT_EQ(doc->lastReachableCheck(), false);
    EXPECT_FALSE(store()->allDataContainsWithoutWaiting(Category::files, count));

    // A fresh test that finds nothing new says nothing.
    advance(TableViewItem::reachableCacheSeconds + 1);
    EXPECT_FALSE(store()->allDataContainsWithoutWaiting(Category::files, count));
    drain();
    EXPECT_EQ(refreshed, 1);
    // The query that may wait tests the disk itself.
    std::ofstream(doc->path()) << "back";
    advance(TableViewItem::reachableCacheSeconds + 1);
    EXPECT_TRUE(store()->allDataContainsFiles());
}

// A tag renamed (in the sidebar, or in the Tags dialog still open): a search
// made next finds the entry that stands for the tag by its new name, and no
// entry of the old one, which would select a tag that is gone.
TEST_F(DataStorageTest, ASearchAfterATagsRenameFindsItsEntryByTheNewNameOnly) {
    registerTag("Work");
    file("notes.txt", {"Work"});
    app("Writer", {"Work"});
    store()->setEnableDataProxies(true);
    store()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    AppDelegate::shared()->config->neverRemindMeRenameTagDialog = true;
    AppDelegate::shared()->config->searchForTags = true;
    const auto filter = store()->filterCurrentData();
    filter->setSearchString("work");
    ASSERT_EQ(names(store()->currentData()), Strings{"Tag [Work]"});

    ASSERT_TRUE(TagManager::shared()->renameTag("Work", "Job"));
    drain();
    EXPECT_EQ(names(store()->currentData()), Strings{}) << "the search shown is made again";
    filter->setSearchString("wor");
    EXPECT_EQ(names(store()->currentData()), Strings{}) << "the old tag's entry is gone";
    filter->setSearchString("work");
    EXPECT_EQ(names(store()->currentData()), Strings{}) << "the old tag's entry is gone";
    filter->setSearchString("job");
    EXPECT_EQ(names(store()->currentData()), Strings{"Tag [Job]"});
}
