// The entry and tag archives in the user defaults: a whole save, teardown and
// load; the keys and classes written; what a save keeps and drops; and how
// unreadable or partly unusable stored archives are handled.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TableViewItemTestSupport.h"
#include "app/AppDelegate.h"
#include "keys/KeyCombo.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/ModalScript.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "sources/urls/URLManager.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/EarlyEntries.h"
#include "store/IconTag.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"
#include "support/LookedAtEntry.h"

using namespace frelt;
using Strings = std::vector<std::string>;
namespace Keys = DefaultsKeys;

namespace {

// Tests that care only about the key leave out the modifiers and get Command.
KeyCombo::Ptr archivedCombo(Key key, platform::ModifierFlags modifiers = platform::modifierflags::command) {
    return KeyCombo::make(key, modifiers);
}

// Compares by value, because a loaded combination is a new object. Two nulls are equal through a
// == b; a null and a combination are not, and nothing is dereferenced unless both are set.
bool sameCombo(const KeyCombo::Ptr& a, const KeyCombo::Ptr& b) { return a == b || (a && b && *a == *b); }

// The colour space comes first, so equal components in another space still give another text.
// Components are printed with six decimals, 0.5 as 0.500000, so smaller differences do not show.
std::string describe(const std::optional<platform::Color>& color) {
    if (!color) return "-";
    std::string out = std::to_string(static_cast<int>(color->space()));
    for (double c : color->components()) out += "," + std::to_string(c);
    return out;
}

// The "/doubled" ending keeps a doubled modifier from reading like an ordinary combination with
// the same key and modifiers.
std::string describe(const KeyCombo::Ptr& hotkey) {
    if (!hotkey) return "-";
    return std::string(rawValue(hotkey->key())) + "/" + std::to_string(hotkey->modifiers()) +
           (hotkey->doubledModifiers() ? "/doubled" : "");
}

std::string join(const Strings& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// Every stored field of an entry, and the visibility a rebuild derives.
std::string describe(const TableViewItem& e) {
    // The name comes first and is followed by " |". A test that has to pick out one entry's line
    // relies on that beginning.
    return e.name() + " | " + e.path() + " | [" + join(e.tags()) + "] | " + e.comment() + " | " +
           rawValue(e.itemType()) + " | " + rawValue(e.itemSource()) + " | color " + describe(e.color()) +
           " | hotkey " + describe(e.hotkey()) + " | visible " + std::to_string(e.isVisible()) + " | favorite " +
           std::to_string(e.isFavorite());
}

std::string describe(const iconTag& t) {
    // Use, visibility and count come from counting the entries in a rebuild, so two such texts can
    // be compared only when a rebuild ran before both were made.
    return t.tagName() + " | " + t.tagSymbol() + " | color " + describe(t.color()) + " | hotkey " +
           describe(t.hotkey()) + " | launchAll " + describe(t.hotkeyLaunchAll()) + " | used " +
           std::to_string(t.tagUsed()) + " | visible " + std::to_string(t.tagVisible()) + " | count " +
           std::to_string(t.tagUseCounter());
}

// The user's entries (tag entries are the proxy's, not the user's).
Strings entriesOfStore() {
    Strings out;
    for (const auto& e : DataStorage::shared()->allData()->toVector())
        if (e && e->itemType() != ListviewItemType::tag) out.push_back(describe(*e));
    return out;
}

// Keeps the registry's order, so comparing two results also checks that saving and loading did not
// reorder the tags.
Strings tagsOfRegistry() {
    Strings out;
    for (const auto& t : TagManager::shared()->allAvailableTags()->toVector()) out.push_back(describe(*t));
    return out;
}

Strings tagNames() {
    Strings out;
    for (const auto& t : TagManager::shared()->allAvailableTags()->toVector()) out.push_back(t->tagName());
    return out;
}

Strings entryNames() {
    Strings out;
    for (const auto& e : DataStorage::shared()->allData()->toVector())
        if (e && e->itemType() != ListviewItemType::tag) out.push_back(e->name());
    return out;
}

// The objects of a stored list archive, decoded.
platform::ArchiveArray storedList(platform::UserDefaults& defaults, const char* key) {
    const auto data = defaults.dataForKey(key);
    // A missing key and a stored empty list both give an empty result here. A test that must tell
    // them apart also asks dataForKey.
    if (!data) return {};
    const auto result = platform::KeyedUnarchiver::unarchiveTopLevelObject(*data);
    // EXPECT and not ASSERT, which can be used only in a function that returns void. After a
    // failure the function returns an empty list and the calling test runs on.
    EXPECT_TRUE(result) << result.error;
    const auto* list = result.object.asArray();
    EXPECT_NE(list, nullptr) << key << " holds no list";
    return list ? *list : platform::ArchiveArray{};
}

// Goes round saveConfig and its choice of what is worth storing, so a test can store mixed,
// nameless or foreign records.
platform::Data archiveOf(platform::ArchiveArray list) {
    return *platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::move(list)));
}

// The tests drive three single instances, Configuration, DataStorage and TagManager, over one set
// of user defaults. The usual path is fill, saveConfig, relaunch, loadConfig; rebuildData follows
// where tag counts, visibility or tags taken from entries matter, because loading alone does not
// produce them.
class ConfigurationArchivesTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        // As a launch does: the stored lists are read before anything saves.
        config()->loadConfig();
        // Needed by the tests that look for log lines. The tests of the early decode switch it off
        // again, because no early decode is taken while logging is on.
        config()->setDebugLogging(true);
    }

    // Asked for anew on each call and not kept in a member, so after relaunch() these helpers
    // reach the new instances and not the ones torn down.
    static std::shared_ptr<Configuration> config() { return AppDelegate::shared()->config; }
    static std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    static std::shared_ptr<TagManager> tags() { return TagManager::shared(); }
    static platform::UserDefaults& defaults() { return *config()->defaults; }
    static std::shared_ptr<platform::ModalScript> script() { return platform::ModalScript::shared(); }

    // An entry that the store does not take fails the test here, with its path, instead of showing
    // up later as a wrong count. The entry is returned so that a setter can be chained to the
    // call.
    TableViewItem::Ptr add(const TableViewItem::Ptr& entry) {
        EXPECT_EQ(store()->addToAllData(entry), DataStorage::addResultAdded) << entry->path();
        return entry;
    }
    // The tags are set before the entry goes into the store. They are not registered with the
    // TagManager by this; that takes registerTag() or a rebuild.
    TableViewItem::Ptr file(const std::string& name, Strings tagList = {}) {
        auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFile("files/" + name));
        entry->setTags(tagList);
        return add(entry);
    }
    // Appends without looking for a tag of the same name, so a caller must pick a name that is not
    // registered yet or the registry holds it twice.
    iconTag::Ptr registerTag(const std::string& name, const std::string& symbol = "icon_star") {
        auto tag = iconTag::initWithNewName(name, symbol);
        tags()->allAvailableTags()->append(tag);
        return tag;
    }
    // Tears every single instance down, as ending the program does, and
    // makes the store, the registry and the settings afresh (not loaded).
    void relaunch() {
        // The order counts: the fixture's workspace is put back after the teardown and before
        // config() makes new objects. A shared pointer that a test still holds keeps its old
        // object alive through this, so tests let go of such pointers first.
        platform::singleinstance::resetAll();
        platform::Workspace::setShared(workspace);
        config()->setDebugLogging(true);
    }
};

// The whole store and registry are turned into text before the save and again after teardown, load
// and rebuild, so a field that gets lost shows as a differing line. The settings have no such text
// and are checked one by one at the end.
TEST_F(ConfigurationArchivesTest, ASavedStoreComesBackFieldByFieldAfterEverySingleInstanceIsMadeAgain) {
    const platform::Color red = platform::Color::sRGB(1, 0, 0);
    // Fractions and an alpha below 1 show losses, such as a dropped alpha, that a pure red would
    // hide.
    const platform::Color teal = platform::Color::sRGB(0, 0.5, 0.5, 0.75);

    // Entries of every kind the user keeps, with every stored field set.
    auto doc = file("report.txt", {"work", "work|reports"});
    doc->setComment("quarterly numbers");
    doc->setColor(red);
    doc->setHotkey(archivedCombo(Key::r, platform::modifierflags::command | platform::modifierflags::option));
    doc->setIsFavorite(true);
    auto hidden = file("hidden.txt");
    hidden->setIsVisible(false);  // kept hidden; hiding dropped any hotkey
    auto folder = add(TableViewItem::initForExternalNonSpotlightObject(makeFolder("projects")));
    folder->setTags({"work"});
    folder->setColor(teal);
    auto link = add(TableViewItem::initForURL("https://example.org/wiki", "Wiki", "team pages"));
    link->setTags({"web"});
    link->setHotkey(KeyCombo::makeDoubled(platform::modifierflags::shift));
    auto app = add(testsupport::lookedAtApplication(makeApplication("apps/editor.desktop", "Editor"), "Editor"));
    app->setTags({"tools"});
    app->setIsFavorite(true);
    // Found by the search index and untouched: not worth storing.
    add(testsupport::lookedAtApplication(makeApplication("apps/plain.desktop", "Plain"), "Plain"));

    // Tags with their own symbols, colours and hotkeys; one no entry uses.
    // Symbols must be icon names: a load gives any other symbol the default.
    const auto& icons = tags()->iconNames();
    // The three positions differ, so symbols that got swapped between tags would show. at() throws
    // for an icon list that is too short instead of reading past its end.
    auto work = registerTag("work", icons.at(5));
    work->setColor(teal);
    work->setHotkey(archivedCombo(Key::w));
    work->setHotkeyLaunchAll(archivedCombo(Key::w, platform::modifierflags::command | platform::modifierflags::shift));
    registerTag("web", icons.at(17))->setHotkey(archivedCombo(Key::g));
    registerTag("spare", icons.at(42))->setColor(red);

    // Settings away from what an empty store loads.
    auto c = config();
    c->searchForComments = true;
    c->searchForTags = false;
    c->showPathInMainView = true;
    c->windowViewStyle = 1;
    c->clickType = 1;
    c->alternateFolderBrowser = "/usr/bin/files";
    c->customSpotlightSearchScope = {"/opt/apps", "/srv/tools"};
    c->menubarIcon = "statusbar-3";
    c->entryBackgroundAlphaValue = 0.5f;
    c->mainWindowWidth = MainWindowWidth::with800;
    c->mainWindowHeight = MainWindowHeight::height55;
    c->setSidebarCategoriesShowFiles(true);
    c->setSidebarCategoriesShowFavorites(true);
    c->setSidebarCategoriesShowURLs(false);
    c->globalKeyCombo = archivedCombo(Key::space, platform::modifierflags::option);
    c->globalKeyComboCategoriesShowFiles = archivedCombo(Key::f, platform::modifierflags::control);

    store()->rebuildData(RebuildDataReason::datastorageInitialize);
    const Strings entriesBefore = entriesOfStore();
    const Strings tagsBefore = tagsOfRegistry();
    // Six with the untouched application Plain, which is in the store now but is not expected back
    // after the load.
    ASSERT_EQ(entriesBefore.size(), 6u);
    // The five are work, web and spare, registered by hand above, and work|reports and tools,
    // which only the rebuild adds from the entries.
    ASSERT_GE(tagsBefore.size(), 5u) << "the rebuild registers the tags of every entry";

    // With false this is not the save at quit, which would drop spare, the tag no entry uses, and
    // the comparison of the tags would fail.
    c->saveConfig(false);
    // A save that archives the entries on a worker stores the very same
    // bytes; what follows loads those.
    const auto archivedHere = defaults().dataForKey(Keys::applicationData);
    ASSERT_TRUE(archivedHere.has_value());
    // Without this the old bytes would still lie under the key, and the comparison below would
    // pass even if the worker's save stored nothing.
    defaults().removeObjectForKey(Keys::applicationData);
    c->saveConfig(false, Configuration::EntryArchiving::onWorker);
    // The worker's archive is stored through the main queue, so the key may be looked at only
    // after the queue has run.
    drain();
    EXPECT_EQ(defaults().dataForKey(Keys::applicationData), archivedHere);
    // Nothing of the old run may outlive the teardown.
    c.reset();
    for (auto* entry : {&doc, &hidden, &folder, &link, &app}) entry->reset();
    work.reset();
    relaunch();
    // Shows that the teardown emptied both lists, so what is compared further down can only have
    // come from the stored data.
    ASSERT_TRUE(entriesOfStore().empty());
    ASSERT_TRUE(tagsOfRegistry().empty());

    config()->loadConfig();
    store()->rebuildData(RebuildDataReason::datastorageInitialize);

    // The untouched index entry is not stored; everything else is.
    Strings expectedEntries = entriesBefore;
    // Takes out the line that begins with "Plain |". The bar belongs to the test: without it, an
    // entry whose name merely begins with Plain would be taken out too.
    expectedEntries.erase(std::remove_if(expectedEntries.begin(), expectedEntries.end(),
                                         [](const std::string& e) { return e.rfind("Plain |", 0) == 0; }),
                          expectedEntries.end());
    EXPECT_EQ(entriesOfStore(), expectedEntries);
    EXPECT_EQ(tagsOfRegistry(), tagsBefore);
    EXPECT_TRUE(script()->presented().empty());

    const auto& l = *config();
    EXPECT_TRUE(l.searchForComments);
    EXPECT_TRUE(l.showPathInMainView);
    EXPECT_FALSE(l.searchForTags);
    EXPECT_EQ(l.windowViewStyle, 1);
    EXPECT_EQ(l.clickType, 1);
    EXPECT_EQ(l.alternateFolderBrowser, "/usr/bin/files");
    EXPECT_EQ(l.customSpotlightSearchScope, (Strings{"/opt/apps", "/srv/tools"}));
    EXPECT_EQ(l.menubarIcon, "statusbar-3");
    EXPECT_FLOAT_EQ(l.entryBackgroundAlphaValue, 0.5f);
    EXPECT_EQ(l.mainWindowWidth, MainWindowWidth::with800);
    EXPECT_EQ(l.mainWindowHeight, MainWindowHeight::height55);
    EXPECT_TRUE(l.sidebarCategoriesShowFiles());
    EXPECT_TRUE(l.sidebarCategoriesShowFavorites());
    EXPECT_FALSE(l.sidebarCategoriesShowURLs());
    EXPECT_TRUE(sameCombo(l.globalKeyCombo, archivedCombo(Key::space, platform::modifierflags::option)));
    EXPECT_TRUE(sameCombo(l.globalKeyComboCategoriesShowFiles, archivedCombo(Key::f, platform::modifierflags::control)));
    // A combination that was not set before the save has to stay null, not come back as some
    // default.
    EXPECT_EQ(l.globalKeyComboCategoriesShowURLs, nullptr);
}

// Two files whose names differ only in letter case are two entries, each
// with its own fields, and both come back from the settings file.
TEST_F(ConfigurationArchivesTest, FilesWhoseNamesDifferOnlyInCaseAreStoredAndLoadedAsTwoEntries) {
    file("Notes.txt")->setComment("upper");
    file("notes.txt")->setComment("lower");
    config()->saveConfig(false);
    relaunch();
    config()->loadConfig();
    store()->rebuildData(RebuildDataReason::datastorageInitialize);

    ASSERT_EQ(entryNames(), (Strings{"Notes.txt", "notes.txt"}));
    for (const auto& [name, comment] : {std::pair{"Notes.txt", "upper"}, std::pair{"notes.txt", "lower"}}) {
        // A lookup that ignored letter case would give the same entry for both paths, and one of
        // the two comments would then be wrong.
        const auto entry = store()->entryWithPath((root() / "files" / name).string());
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->comment(), comment) << name;
    }
}

TEST_F(ConfigurationArchivesTest, EntriesAndTagsAreStoredUnderTheirKeysWithTheirClassNamesOnlyWhenWorthKeeping) {
    // The tag "t" sits on the entry only. No rebuild runs in this test, so it does not get into
    // the registry and is not expected among the stored tags.
    file("a.txt", {"t"});
    add(testsupport::lookedAtApplication(makeApplication("apps/plain.desktop", "Plain"), "Plain"));
    file("b.txt")->setComment("note");
    registerTag("kept", "icon_star");
    registerTag("bare", "");  // no symbol, colour or hotkey: nothing to keep
    registerTag("coloured", "icon_tags")->setColor(platform::Color::sRGB(0, 1, 0));

    config()->saveConfig(false);

    Strings entries;
    for (const auto& o : storedList(defaults(), Keys::applicationData)) {
        // as<>() gives null for an element of another class, so the assertion has to come before
        // the name is read.
        const auto entry = o.as<TableViewItem>();
        ASSERT_NE(entry, nullptr);
        entries.push_back(entry->name());
    }
    EXPECT_EQ(entries, (Strings{"a.txt", "b.txt"})) << "in the store's order, without the untouched index entry";
    Strings stored;
    for (const auto& o : storedList(defaults(), Keys::tagData)) {
        const auto tag = o.as<iconTag>();
        ASSERT_NE(tag, nullptr);
        stored.push_back(tag->tagName());
    }
    EXPECT_EQ(stored, (Strings{"kept", "coloured"}));

    // The records carry the module-qualified class names.
    auto holds = [](const platform::Data& data, const std::string& text) {
        // Class names stand as plain text in the archive. Looking at the bytes catches a changed
        // name, which a decode by the same program could miss.
        return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
    };
    EXPECT_TRUE(holds(*defaults().dataForKey(Keys::applicationData), "frelt.TableViewItem"));
    EXPECT_TRUE(holds(*defaults().dataForKey(Keys::tagData), "frelt.iconTag"));
}

TEST_F(ConfigurationArchivesTest, RemovingTheLastEntriesAndTagsStoresEmptyListsSoTheyDoNotComeBack) {
    struct Case {
        const char* name;
        bool keepAnIndexEntry;  // the store still holds an entry, but none worth keeping
    };
    for (const Case& c : {Case{"no entry left", false}, Case{"nothing worth keeping", true}}) {
        SCOPED_TRACE(c.name);
        // The case's name is part of the file name, so each round works with a file of its own.
        file(std::string("doc-") + c.name, {"t"});
        registerTag("t", "icon_star");
        config()->saveConfig(false);
        // One entry and one tag must be stored first, otherwise the empty lists found below would
        // not show that anything was replaced.
        ASSERT_EQ(storedList(defaults(), Keys::applicationData).size(), 1u);
        ASSERT_EQ(storedList(defaults(), Keys::tagData).size(), 1u);

        // The user removes the entry and the tag.
        store()->allData()->removeAll();
        if (c.keepAnIndexEntry)
            add(testsupport::lookedAtApplication(makeApplication("apps/p.desktop", "P"), "P"));
        tags()->allAvailableTags()->removeAll();
        config()->saveConfig(false);

        // The key has to stay, with an empty list under it. This run emptied the lists itself, so
        // they are overwritten, unlike lists that merely loaded nothing, which are left as stored.
        EXPECT_TRUE(defaults().dataForKey(Keys::applicationData).has_value());
        EXPECT_TRUE(storedList(defaults(), Keys::applicationData).empty());
        EXPECT_TRUE(defaults().dataForKey(Keys::tagData).has_value());
        EXPECT_TRUE(storedList(defaults(), Keys::tagData).empty());

        relaunch();
        config()->loadConfig();
        EXPECT_TRUE(entryNames().empty());
        EXPECT_TRUE(tagNames().empty());
        EXPECT_TRUE(script()->presented().empty());
    }
}

TEST_F(ConfigurationArchivesTest, AnArchiveMadeOnAWorkerNeverPutsBackEntriesThatALaterSaveOrALoadReplaced) {
    // The worker's archive comes back through the main queue; until the
    // queue runs, the user goes on and the program may save or load again.
    auto waitForTheWorkerOnly = [] { platform::dispatch::waitForBackgroundIdle(); };
    auto storedNames = [] {
        Strings names;
        for (const auto& o : storedList(defaults(), Keys::applicationData))
            if (const auto entry = o.as<TableViewItem>()) names.push_back(entry->name());
        return names;
    };

    {
        SCOPED_TRACE("a save that archives here, as the quit does, comes first");
        file("a.txt");
        config()->saveConfig(false, Configuration::EntryArchiving::onWorker);
        // Lets the worker finish without running the main queue, so its archive is ready but not
        // yet stored. A drain() here would store it at once, and the late arrival this test is
        // about would not happen.
        waitForTheWorkerOnly();
        // The pending archive was copied before b.txt existed. If the drain below still stored it,
        // the list would fall back from two entries to a.txt alone.
        file("b.txt");
        config()->saveConfig(false);
        drain();
        EXPECT_EQ(storedNames(), (Strings{"a.txt", "b.txt"}));
    }
    {
        SCOPED_TRACE("a load, as a restored backup does, comes first");
        file("c.txt");
        config()->saveConfig(false, Configuration::EntryArchiving::onWorker);
        waitForTheWorkerOnly();
        defaults().set(Keys::applicationData,
                       platform::Value(archiveOf({TableViewItem::initForURL("https://example.org/", "Restored", "")})));
        // Loading replaces the entries of the store, so the waiting archive, which still holds
        // a.txt, b.txt and c.txt, describes a store that is gone and must not be written over the
        // restored list.
        config()->loadConfig();
        drain();
        EXPECT_EQ(storedNames(), (Strings{"Restored"}));
        EXPECT_EQ(entryNames(), (Strings{"Restored"}));
    }
    {
        SCOPED_TRACE("the entries are copied when the save is asked for");
        const auto e = file("e.txt");
        config()->saveConfig(false, Configuration::EntryArchiving::onWorker);
        e->setName("renamed.txt");  // while the worker may be archiving
        drain();
        // "Restored" is the entry left over from the block before. The other one appears under the
        // name it had when the save was asked for, although the object has since been renamed.
        EXPECT_EQ(storedNames(), (Strings{"Restored", "e.txt"}));
    }
    EXPECT_TRUE(script()->presented().empty());
}

// Closing the settings or the configuration window saves with the entries
// archived on a worker, and leaves them alone while nothing they archive
// changed since they were read or stored. Whatever changed them, and
// whenever, the close after it stores them as the store holds them.
TEST_F(ConfigurationArchivesTest, EveryChangeOfTheEntriesIsStoredByTheNextWindowClose) {
    using Change = std::function<void()>;
    // Finds an entry by the name it has now, at the time a case runs. That matters because the
    // cases rename: "a new link" asks for "Documents", the name the case before it gave to "Docs".
    auto entry = [](const std::string& name) {
        for (const auto& e : store()->allData()->toVector())
            if (e && e->name() == name) return e;
        ADD_FAILURE() << "no entry " << name;
        // The failure is already recorded. A throwaway entry instead of null lets the calling case
        // use its setter without dereferencing a null pointer.
        return TableViewItem::Ptr(TableViewItem::initForURL("https://example.org/none", "none", ""));
    };
    auto closeSave = [this] {
        config()->saveConfig(false, Configuration::EntryArchiving::onWorker);
        drain();
    };
    // The cases run in this order on one store and build on each other: "New" is added by one and
    // removed by the next. Moving or dropping a case can break those after it.
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"a comment", [&] { entry("a.txt")->setComment("for the meeting"); }},
        {"a colour", [&] { entry("a.txt")->setColor(platform::Color::sRGB(0.2, 0.4, 0.6)); }},
        {"a hotkey", [&] { entry("Docs")->setHotkey(archivedCombo(Key::d)); }},
        {"a favourite mark", [&] { entry("Docs")->setIsFavorite(true); }},
        {"a hidden application", [&] { entry("Mail")->setIsVisible(false); }},
        {"tags put in another order", [&] { entry("a.txt")->setTags({"Home", "Work"}); }},
        {"a tag renamed",
         [&] {
             // renameTag asks in an alert, so the answer has to be queued before the call. This
             // one presses the first button.
             script()->answerAlert([](platform::Alert&) {
                 return platform::AlertAnswer{platform::Alert::responseForButton(0), false};
             });
             // The call goes to the registry, yet it has to change the entries that carry the tag,
             // here a.txt and Mail. A check that watched only the setters called on entries by
             // this test would miss it.
             EXPECT_TRUE(tags()->renameTag("Work", "Office"));
         }},
        {"a new name", [&] { entry("Docs")->setName("Documents"); }},
        {"a new link", [&] { entry("Documents")->setPath("https://example.org/docs"); }},
        {"a kind found anew",
         [&] {
             // The file became a folder of that name.
             const auto path = entry("folder.txt")->path();
             // The file has to go first, since a directory cannot be created under a name that a
             // file still holds.
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
             entry("folder.txt")->setItemType(ListviewItemType::folder);
         }},
        {"an entry added", [&] { add(TableViewItem::initForURL("https://example.org/new", "New", "")); }},
        {"an entry removed", [&] { EXPECT_TRUE(store()->removeFromAllData(entry("New")->path(), false)); }},
        {"a comment changed while the last close's archive was made",
         [&] {
             // The save copies the entries, then the comment changes before the archive is stored.
             // When that archive arrives it is already out of date, so its arrival must not count
             // as "everything stored", or the next close would leave the new comment out.
             config()->saveConfig(false, Configuration::EntryArchiving::onWorker);
             entry("a.txt")->setComment("changed meanwhile");
         }},
    };

    file("a.txt", {"Work", "Home"});
    file("folder.txt");
    add(TableViewItem::initForURL("https://example.org/", "Docs", "links"));
    // An application that came from the index and was left alone would not be stored. The tag
    // makes it worth storing, so the stored list and the store can be equal below.
    add(testsupport::lookedAtApplication(makeApplication("apps/mail.desktop", "Mail"), "Mail"))->setTags({"Work"});
    registerTag("Work");
    registerTag("Home");
    config()->saveConfig(false);
    // As at a start: the entries read back from the settings.
    config()->loadConfig();
    drain();
    auto stored = [] {
        Strings out;
        for (const auto& o : storedList(defaults(), Keys::applicationData))
            if (const auto e = o.as<TableViewItem>()) out.push_back(describe(*e));
        return out;
    };
    // The starting point: stored list and store agree, so a difference found in the loop comes
    // from the change of that round.
    ASSERT_EQ(stored(), entriesOfStore());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Strings before = entriesOfStore();
        c.change();
        drain();
        // Guards the case itself. If a change left no trace in describe(), the comparison after
        // the close would pass although nothing had been stored.
        ASSERT_NE(entriesOfStore(), before) << "the change changed nothing";
        closeSave();
        EXPECT_EQ(stored(), entriesOfStore());
        // A close after it, without a change, stores the same.
        closeSave();
        EXPECT_EQ(stored(), entriesOfStore());
    }
}

TEST_F(ConfigurationArchivesTest, AnUnreadableArchiveAlertsOnceIsKeptAsideAndItsKeyRemoved) {
    for (const char* key : {Keys::applicationData, Keys::tagData}) {
        SCOPED_TRACE(key);
        const platform::Data garbage{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x01};
        file("survivor.txt", {"t"});
        registerTag("t");
        config()->saveConfig(false);
        // The save has just written both lists properly and only one is spoiled here, so each
        // round has a damaged archive next to an intact one.
        defaults().set(key, platform::Value(garbage));
        relaunch();
        // Queued after relaunch(), which makes the alert script anew as well: an answer given
        // earlier would be gone by the time loading asks for it.
        script()->answerAlert([](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), "Error loading data");
            EXPECT_EQ(alert.informativeText(), "The data could not be loaded successfully");
            return platform::AlertAnswer{};
        });

        config()->loadConfig();

        EXPECT_TRUE(script()->verifyAllAnswersUsed());
        // The used-up answer shows that the alert came; this list shows that it came once and that
        // no other alert joined it.
        EXPECT_EQ(script()->presented(), Strings{"alert: Error loading data"});
        EXPECT_FALSE(defaults().objectForKey(key).has_value());
        EXPECT_EQ(defaults().dataForKey(std::string(key) + ".unreadable"), garbage);
        EXPECT_TRUE(store()->enableDataProxies()) << "the proxies are switched on again";
        // Only the unreadable list is lost; the other one loads.
        const bool entriesLost = std::string(key) == Keys::applicationData;
        EXPECT_EQ(entryNames().empty(), entriesLost);
        // With the tag list damaged, the entry survivor.txt still carries "t". The registry stays
        // empty all the same, because no rebuild runs here that would register the tag again from
        // the entry.
        EXPECT_EQ(tagNames().empty(), !entriesLost);

        // The next launch finds no key and says nothing; the copy stays.
        relaunch();
        config()->loadConfig();
        EXPECT_TRUE(script()->presented().empty());
        EXPECT_EQ(defaults().dataForKey(std::string(key) + ".unreadable"), garbage);

        // One of the two lists did load. Both are emptied so that the next round can add a file
        // and a tag of the same names again.
        store()->allData()->removeAll();
        tags()->allAvailableTags()->removeAll();
    }
}

TEST_F(ConfigurationArchivesTest, RecordsThatYieldNoObjectOrAreOfAnotherClassAreSkippedAndTheRestLoads) {
    auto first = TableViewItem::initForExternalNonSpotlightObject(makeFile("first.txt"));
    auto nameless = TableViewItem::initForURL("https://example.org", "", "");  // decodes to no entry
    auto last = TableViewItem::initForURL("https://example.org/last", "Last", "");
    last->setComment("x");
    auto tag = iconTag::initWithNewName("kept", "icon_star");
    auto namelessTag = iconTag::initWithNewName("", "icon_star");  // decodes to no tag
    // Each list holds a record that would be valid in the other: the tag lies among the entries,
    // and the entry first.txt among the tags. A loader that went by "decodes to something" instead
    // of by class would take them in.
    defaults().set(Keys::applicationData,
                   platform::Value(archiveOf({platform::ArchiveObject(first), platform::ArchiveObject("a text"),
                                              platform::ArchiveObject(nameless), platform::ArchiveObject(tag),
                                              platform::ArchiveObject(last)})));
    defaults().set(Keys::tagData,
                   platform::Value(archiveOf({platform::ArchiveObject(namelessTag), platform::ArchiveObject(first),
                                              platform::ArchiveObject(tag), platform::ArchiveObject::number(3)})));

    config()->loadConfig();

    // Of five entry records two remain, of four tag records one. Nothing is shown to the user,
    // since the archives as a whole could be read; the URL templates are stricter and refuse a
    // whole list for one foreign class.
    EXPECT_EQ(entryNames(), (Strings{"first.txt", "Last"}));
    EXPECT_EQ(tagNames(), Strings{"kept"});
    EXPECT_TRUE(script()->presented().empty());
}

TEST_F(ConfigurationArchivesTest, EntriesOfATypeOrSourceThisProgramDoesNotKnowAreSavedBackAsTheyWereRead) {
    // As a later version, or a hand-edited file, may have written them.
    const auto record = [](const std::string& name, const std::string& path, const std::string& type,
                           const std::string& source = "other") {
        // Built from field texts and not from a TableViewItem, whose type is an enum and so could
        // not carry a text such as "x-frelt-script".
        return platform::ArchiveObject(std::make_shared<FakeRecord>(with(validFields(path, type, source), "name", name)));
    };
    const auto known = TableViewItem::initForExternalNonSpotlightObject(makeFile("known.txt"));
    defaults().set(Keys::applicationData,
                   platform::Value(archiveOf({platform::ArchiveObject(known),
                                              record("Build script", "/home/user/build.sh", "x-frelt-script"),
                                              record("Link without a scheme", "example.org/wiki", "url"),
                                              record("Synced link", "https://example.org/synced", "url",
                                                     "x-frelt-sync")})));
    const Strings all{"known.txt", "Build script", "Link without a scheme", "Synced link"};
    // A missing key gives empty data, so the search for a text fails as an expectation instead of
    // dereferencing an empty optional.
    const auto storedBytes = [] { return defaults().dataForKey(Keys::applicationData).value_or(platform::Data{}); };
    const auto holds = [](const platform::Data& data, const std::string& text) {
        return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
    };

    // The second round reads what the first one stored, so by the end the records have been
    // through both ways of archiving, one after the other.
    for (const auto archiving : {Configuration::EntryArchiving::here, Configuration::EntryArchiving::onWorker}) {
        SCOPED_TRACE(archiving == Configuration::EntryArchiving::here ? "archived here" : "archived on a worker");
        relaunch();
        config()->loadConfig();
        ASSERT_EQ(entryNames(), all);
        // This is the save at quit, the one that also drops unused tags. It must not drop entries
        // that the program cannot make sense of.
        config()->saveConfig(true, archiving);
        drain();
        // In memory such a type is just "unknown", so only the stored bytes can show that the
        // original text was written back.
        EXPECT_TRUE(holds(storedBytes(), "x-frelt-script"));
        EXPECT_TRUE(holds(storedBytes(), "x-frelt-sync")) << "a source this program does not know became another";
        relaunch();
        config()->loadConfig();
        EXPECT_EQ(entryNames(), all);
        // There are two ways to become unknown: a type text the program has no kind for, and the
        // type "url" with a path that has no scheme. The synced link is left out of the check
        // because only its source is foreign.
        for (const auto& entry : store()->allData()->toVector())
            if (entry->name() != "known.txt" && entry->name() != "Synced link")
                EXPECT_EQ(entry->itemType(), ListviewItemType::unknown) << entry->name();
    }
    // A versioned backup holds them too.
    const auto exported = platform::ArchiveObject(TableViewItem::storedFieldsWorthSaving(store()->allData()->toVector()));
    const auto exportedBytes = *platform::KeyedArchiver::archivedData(exported);
    const auto result = platform::KeyedUnarchiver::unarchiveTopLevelObject(exportedBytes);
    ASSERT_TRUE(result.object.asArray());
    EXPECT_EQ(result.object.asArray()->size(), all.size());
    EXPECT_TRUE(holds(exportedBytes, "x-frelt-sync"));
    EXPECT_TRUE(script()->presented().empty());
}

TEST_F(ConfigurationArchivesTest, AReadableArchiveThatHoldsNoListLoadsNothingAndStays) {
    // Entry and tag are there before the load, so the empty lists afterwards show that loading
    // replaces what was held, even when the archive yields nothing.
    file("present.txt", {"t"});
    registerTag("present");
    const auto text = *platform::KeyedArchiver::archivedData(platform::ArchiveObject("not a list"));
    defaults().set(Keys::applicationData, platform::Value(text));
    defaults().set(Keys::tagData, platform::Value(text));

    config()->loadConfig();

    EXPECT_TRUE(entryNames().empty());
    EXPECT_TRUE(tagNames().empty());
    // The bytes stay as they are under their own key. Moving data aside is for bytes that cannot
    // be decoded, and these can.
    EXPECT_EQ(defaults().dataForKey(Keys::applicationData), text);
    EXPECT_EQ(defaults().dataForKey(Keys::tagData), text);
    EXPECT_TRUE(script()->presented().empty());
}

TEST_F(ConfigurationArchivesTest, OnlyTheSaveAtQuitDropsTagsNoEntryUses) {
    file("a.txt", {"used"});
    // Registers "used" and completes a count of the tags. Without that count the save at quit
    // would keep "unused" too, and the second half of this test would fail.
    store()->rebuildData(RebuildDataReason::datastorageInitialize);
    registerTag("unused", "icon_star");
    ASSERT_EQ(tagNames(), (Strings{"used", "unused"}));

    config()->saveConfig(false);
    EXPECT_EQ(tagNames(), (Strings{"used", "unused"}));
    EXPECT_EQ(storedList(defaults(), Keys::tagData).size(), 2u);

    config()->saveConfig(true);
    // The save at quit takes the unused tag out of the live registry as well, not just out of the
    // list it writes.
    EXPECT_EQ(tagNames(), Strings{"used"});
    const auto stored = storedList(defaults(), Keys::tagData);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].as<iconTag>()->tagName(), "used");
}

TEST_F(ConfigurationArchivesTest, LoadingTagsGivesASymbolThatIsNoIconNameTheDefaultSymbol) {
    defaults().set(Keys::tagData, platform::Value(archiveOf({platform::ArchiveObject(
                                      iconTag::initWithNewName("odd", "no_such_icon"))})));
    // Cleared, so that the reason read at the end must have been set by this load.
    config()->saveConfigTimerReason.clear();

    config()->loadConfig();

    ASSERT_EQ(tagNames(), Strings{"odd"});
    EXPECT_EQ(tags()->allAvailableTags()->toVector()[0]->tagSymbol(), TagManager::defaultTag);
    // Changing the symbol while loading counts as a change, so a save is asked for and the
    // replacement gets stored, not made again at every start.
    EXPECT_EQ(config()->saveConfigTimerReason, "Tag: Symbol changed");
}

// A settings file written elsewhere may name tags with blanks around them or
// their levels. Such a tag is the same tag as its trimmed name: the entry
// carried " Travel " while the registry knew only "Travel", so the tag was
// not visible (no sidebar row) and the stored tag's colour and hotkey were
// left on a name no entry used, and dropped by the quit's save.
TEST_F(ConfigurationArchivesTest, StoredTagNamesWithBlanksAreTheTagsOfTheirTrimmedNames) {
    const auto entry = TableViewItem::initForExternalNonSpotlightObject(makeFile("files/trip.txt"));
    // Five names come down to three: " Travel " and "Travel" become one, the blank name
    // disappears, and "Work | Mail " and "Home| Garden" lose the blanks around each level, giving
    // "Work|Mail" and "Home|Garden".
    entry->setTags({" Travel ", "Travel", "   ", "Work | Mail ", "Home| Garden"});
    auto stored = iconTag::initWithNewName("Travel", "icon_star");
    stored->setTagName("\tTravel ");
    stored->setTagName(" Travel\t");
    stored->setColor(platform::Color::sRGB(0, 0, 1));
    stored->setHotkey(archivedCombo(Key::t));
    defaults().set(Keys::applicationData, platform::Value(archiveOf({platform::ArchiveObject(entry)})));
    defaults().set(Keys::tagData, platform::Value(archiveOf({platform::ArchiveObject(stored)})));
    relaunch();
    config()->loadConfig();
    store()->rebuildData(RebuildDataReason::datastorageInitialize);

    const auto loaded = store()->allData()->toVector();
    ASSERT_EQ(entryNames(), Strings{"trip.txt"});
    for (const auto& e : loaded)
        if (e->itemType() != ListviewItemType::tag) EXPECT_EQ(e->tags(), (Strings{"Travel", "Work|Mail", "Home|Garden"}));
    const auto travel = tags()->tagWithName("Travel");
    ASSERT_TRUE(travel);
    EXPECT_TRUE(travel->tagVisible()) << "the sidebar shows no row for the tag";
    // One entry uses the tag. That its list named it twice, once with blanks, must not make the
    // count 2.
    EXPECT_EQ(travel->tagUseCounter(), 1);
    EXPECT_EQ(describe(travel->color()), describe(platform::Color::sRGB(0, 0, 1)));
    EXPECT_TRUE(sameCombo(travel->hotkey(), archivedCombo(Key::t)));
    // Travel comes from the stored tags and is therefore first; the other two exist only on the
    // entry and are added by the rebuild, in the entry's order.
    EXPECT_EQ(tagNames(), (Strings{"Travel", "Work|Mail", "Home|Garden"})) << "one tag of each name";

    config()->saveConfig(true);
    Strings saved;
    for (const auto& t : storedList(defaults(), Keys::tagData))
        saved.push_back(t.as<iconTag>()->tagName() + " " + describe(t.as<iconTag>()->color()));
    // The dash is the text describe() gives for no colour. Travel keeps its blue through the save
    // at quit because the count found it in use.
    EXPECT_EQ(saved, (Strings{"Travel " + describe(platform::Color::sRGB(0, 0, 1)), "Work|Mail -", "Home|Garden -"}));
}

// The stored lists as an earlier run left them: two entries with tags, and
// their tags with colours.
struct StoredLists {
    platform::Data entries, tags;
};

TEST_F(ConfigurationArchivesTest, NothingIsSavedBeforeTheStoredListsAreLoaded) {
    // Every stored value away from what a fresh settings object holds: each
    // setting, each key combination, entries, tags and URL templates.
    file("a.txt", {"t"});
    registerTag("t")->setColor(platform::Color::sRGB(1, 0, 0));
    auto c = config();
    c->neverRemindMeRemoveTagDialog = c->neverRemindMeRenameTagDialog = true;
    c->useSmallModeInMainView = c->mainPopoverAnimated = c->selectingTagsInMainWindowLaunchAll = true;
    c->selectTagsAndCategoriesOnHover = c->sidebarTagsCollapsed = c->sidebarCategoriesCollapsed = true;
    c->searchForComments = c->searchForTags = c->showPathInMainView = false;
    c->sidebarCategoriesShowNumberOfElementInSidebar = false;
    c->hotkeyBorder = c->translucentBackgroundRight = true;
    c->windowViewStyle = c->clickType = 1;
    c->alternateFolderBrowser = "/usr/bin/files";
    c->customSpotlightSearchScope = {"/opt/apps"};
    c->menubarIcon = "statusbar-3";
    c->entryBackgroundAlphaValue = 0.5f;
    c->mainWindowWidth = MainWindowWidth::with550;
    c->mainWindowHeight = MainWindowHeight::height90;
    c->setSidebarCategoriesShowFolders(false);
    const std::pair<KeyCombo::Ptr*, Key> combos[] = {{&c->globalKeyCombo, Key::a},
                                                     {&c->globalKeyComboCategoriesShowFiles, Key::b},
                                                     {&c->globalKeyComboCategoriesShowURLs, Key::c},
                                                     {&c->globalKeyComboCategoriesShowRecentApplications, Key::d},
                                                     {&c->globalKeyComboCategoriesShowActiveApplications, Key::e},
                                                     {&c->globalKeyComboCategoriesShowFavorites, Key::f},
                                                     {&c->globalKeyComboCategoriesShowShortcuts, Key::g}};
    // The array holds pointers to the fields, so the loop sets the members of the settings object
    // themselves. Each gets a key of its own, which keeps one combination from passing for
    // another.
    for (const auto& [field, key] : combos) *field = archivedCombo(key);
    // Two templates are neither the ten that a missing key gives nor an empty list, so a save made
    // from fresh objects could not happen to store the same.
    URLManager::shared()->urlTemplates.resize(2);  // two of the built-in ones
    c->saveConfig(false);
    c.reset();
    // Takes all keys of the program's settings at once, so a save that touches even one of them
    // shows up in a single comparison.
    const auto domain = [] { return defaults().persistentDomainForName(defaults().domainName()); };
    const auto stored = domain();
    ASSERT_TRUE(stored);
    // Checks the ground for what follows: two equal domains would say little about these values if
    // their keys had not been stored at all.
    for (const char* k : {Keys::applicationData, Keys::tagData, Keys::urlTemplateData, Keys::globalKeyCombo,
                          Keys::globalKeyComboCategoriesShowShortcuts, Keys::mainWindowHeight, Keys::searchForTags})
        ASSERT_TRUE(stored->count(k)) << k;

    // A save that comes before the launch loaded anything (an early quit, a
    // timer) would store what the fresh objects hold over the user's values.
    relaunch();
    config()->saveConfig(true);
    EXPECT_EQ(domain(), stored);
    // relaunch() has switched logging on, so the refusal can be read here. Equal domains alone
    // could also come from a save that wrote equal values.
    EXPECT_TRUE(logs().contains("!! saveConfig skipped: the stored settings have not been loaded yet"));

    // Nor one that comes while loading waits in an alert: after the settings
    // were read, before the key combinations and lists; and last, while the
    // templates load, when all else was read. Loading goes on afterwards.
    const platform::Data damaged{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    // The combination for folders was not set above, so damaging it raises an alert early in
    // loading without costing any value that is checked at the end.
    defaults().set(Keys::globalKeyComboCategoriesShowFolders, platform::Value(damaged));
    defaults().set(Keys::urlTemplateData, platform::Value(damaged));
    relaunch();
    // Taken with the damage in place and before loading starts. Both alerts expect this same
    // state, so by the second one neither the attempted save nor the load itself may have written
    // anything.
    const auto damagedDomain = domain();
    for (int i = 0; i < 2; ++i)
        script()->answerAlert([&](platform::Alert& alert) {
            // Runs inside the alert, while loadConfig() is still under way, so it is the
            // unfinished load that has to hold the save back.
            config()->saveConfig(true);
            EXPECT_EQ(domain(), damagedDomain) << "saved inside \"" << alert.messageText() << "\"";
            return platform::AlertAnswer{};
        });
    config()->loadConfig();
    EXPECT_TRUE(script()->verifyAllAnswersUsed());
    // The order tells where each attempt fell: the first alert comes before the entries and tags
    // are read, the second when only the templates remain.
    EXPECT_EQ(script()->presented(), (Strings{"alert: Error loading KeyCombo from the settings file",
                                              "alert: Error loading urlTemplates from the settings file"}));
    EXPECT_EQ(entryNames(), Strings{"a.txt"});
    EXPECT_EQ(tagNames(), Strings{"t"});
    EXPECT_TRUE(sameCombo(config()->globalKeyComboCategoriesShowShortcuts, archivedCombo(Key::g)));
    EXPECT_EQ(config()->mainWindowHeight, MainWindowHeight::height90);
}

// An empty list is stored only when this run emptied the list; one that
// loaded nothing stays as stored, so whatever it held can still be had back.
TEST_F(ConfigurationArchivesTest, AStoredListThatLoadedNothingIsNotOverwrittenByAnEmptyOne) {
    // A proper list whose two elements are a text and a number. It decodes without error and yet
    // gives no entry.
    const auto noEntries = archiveOf({platform::ArchiveObject("a text"), platform::ArchiveObject::number(3)});
    const auto noList = *platform::KeyedArchiver::archivedData(platform::ArchiveObject("not a list"));
    defaults().set(Keys::applicationData, platform::Value(noEntries));
    defaults().set(Keys::tagData, platform::Value(noList));
    relaunch();
    config()->loadConfig();
    // The store is empty, but not because something was removed in this run. That difference
    // decides whether the save below may write an empty list.
    ASSERT_TRUE(entryNames().empty());

    config()->saveConfig(true);

    // Bytes are compared, not decoded lists, so even a save that rewrote the same content in
    // another form would be noticed.
    EXPECT_EQ(defaults().dataForKey(Keys::applicationData), noEntries);
    EXPECT_EQ(defaults().dataForKey(Keys::tagData), noList);
}

// Before a rebuild has counted the tags, every tag reads as unused: the save
// at quit must not take that for the truth and drop them all.
TEST_F(ConfigurationArchivesTest, TheSaveAtQuitDropsUnusedTagsOnlyAfterACompletedCount) {
    struct Case {
        const char* name;
        bool entriesUnreadable;  // the launch rebuild then finds no entry and refuses
    };
    for (const Case& c : {Case{"quit before the first rebuild", false}, Case{"entries unreadable", true}}) {
        SCOPED_TRACE(c.name);
        file(std::string("doc-") + c.name, {"used"});
        registerTag("used")->setColor(platform::Color::sRGB(1, 0, 0));
        registerTag("spare")->setHotkey(archivedCombo(Key::s));
        config()->saveConfig(false);
        // Only the entries are damaged. The tags still load, and then stand there with no entry
        // that could show their use.
        if (c.entriesUnreadable)
            defaults().set(Keys::applicationData, platform::Value(platform::Data{'b', 'p', 'l', 'i', 's', 't'}));

        relaunch();
        if (c.entriesUnreadable) script()->answerAlert([](platform::Alert&) { return platform::AlertAnswer{}; });
        config()->loadConfig();
        if (c.entriesUnreadable) {
            store()->rebuildData(RebuildDataReason::datastorageInitialize);  // refused: no entry
            // A refused rebuild must not pass for a count. If it did, the save at quit would see
            // "used" as unused, since the entry carrying it could not be read.
            EXPECT_FALSE(tags()->tagUsageCounted());
            // The search index then delivers an application: a count runs, but
            // over what is left, not over the user's entries.
            add(testsupport::lookedAtApplication(makeApplication("apps/found.desktop", "Found"), "Found"));
            // This count does run, over Found alone, which carries neither tag. So a completed
            // count is not enough to drop tags: the stored entries must have been readable as
            // well.
            store()->rebuildData(RebuildDataReason::spotlightDatabaseFirstUpdate);
        }
        config()->saveConfig(true);

        // "spare" really is used by no entry, yet it is kept too. When the count cannot be relied
        // on, no tag is dropped.
        EXPECT_EQ(tagNames(), (Strings{"used", "spare"}));
        EXPECT_EQ(storedList(defaults(), Keys::tagData).size(), 2u);
        // The two cases are held back for different reasons, and the log line tells them apart,
        // which the equal tag lists above cannot do.
        EXPECT_TRUE(logs().contains(c.entriesUnreadable ? "!! unused tags kept: the stored entries could not be read"
                                                        : "!! unused tags kept: their use has not been counted yet"));

        relaunch();
        // Loading comes first because a configuration that has loaded nothing refuses to save.
        // Only then can the emptied lists be stored for the next round.
        config()->loadConfig();
        store()->allData()->removeAll();
        tags()->allAvailableTags()->removeAll();
        config()->saveConfig(false);
    }
}

TEST_F(ConfigurationArchivesTest, TheArchiveOperationsLogTheirNamesWhenLoggingIsOn) {
    // Only lines written by the four calls below may count, not those left from the set-up.
    logs().clear();
    config()->saveAllDataArray();
    config()->saveTagDataArray(false);
    config()->loadAllDataArray();
    config()->loadTagDataArray();
    for (const char* line : {"saveAllDataArray", "saveTagDataArray", "loadAllDataArray", "loadTagDataArray"})
        EXPECT_TRUE(logs().contains(line)) << line;
}

// --- Entries decoded at the start, ahead of loading ------------------------------------------

// The names of the entries an early decode gives, in their order; nothing
// when loading would not take it.
std::optional<Strings> namesTaken(const platform::UserDefaults& defaults) {
    // Asking uses the decode up, so a test can call this once for each prepared decode and gets
    // nothing the second time.
    const auto result = earlyEntries::take(defaults);
    // No value means that there was no decode to take. That is another answer than an empty list,
    // which would stand for a decode that held no entries.
    if (!result) return std::nullopt;
    Strings names;
    if (const auto* list = result->object.asArray())
        for (const auto& element : *list)
            if (const auto entry = element.as<TableViewItem>()) names.push_back(entry->name());
    return names;
}

TEST_F(ConfigurationArchivesTest, AnEarlyDecodeIsTakenOnlyWhileTheStoredEntriesAreTheBytesItDecoded) {
    config()->setDebugLogging(false);
    const auto first = TableViewItem::initForURL("https://example.org/1", "One", "");
    const auto second = TableViewItem::initForURL("https://example.org/2", "Two", "");
    const auto listOne = archiveOf({platform::ArchiveObject(first), platform::ArchiveObject(second)});
    const auto listTwo = archiveOf({platform::ArchiveObject(second)});
    const platform::Data garbage{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x01};
    std::filesystem::create_directories(root() / "other-settings");
    const auto other = platform::UserDefaults::make(root() / "other-settings");
    // The second store holds the very same bytes. The last case therefore differs only in whose
    // defaults are read, and shows that equal bytes alone are not enough.
    other->set(Keys::applicationData, platform::Value(listOne));

    struct Case {
        const char* name;
        // What happens between the decode and loading.
        std::function<void()> meanwhile;
        std::optional<Strings> taken;
        // Whose store loading reads.
        std::shared_ptr<platform::UserDefaults> reader = nullptr;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, Strings{"One", "Two"}},
        {"the same bytes stored again", [&] { defaults().set(Keys::applicationData, platform::Value(listOne)); },
         Strings{"One", "Two"}},
        {"another list stored", [&] { defaults().set(Keys::applicationData, platform::Value(listTwo)); }, std::nullopt},
        {"the list removed", [&] { defaults().removeObjectForKey(Keys::applicationData); }, std::nullopt},
        {"debug logging switched on", [&] { config()->setDebugLogging(true); }, std::nullopt},
        {"another store read", [] {}, std::nullopt, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are set again in each round, because the cases before may have changed the stored
        // list or switched logging on.
        config()->setDebugLogging(false);
        defaults().set(Keys::applicationData, platform::Value(listOne));
        // prepare() returns the work and does not run it. Calling the result here decodes at once
        // on this thread, so the case's change surely comes after the decode.
        earlyEntries::prepare()(config()->defaults);
        c.meanwhile();
        // A decode that is refused is given up as well: after the last case asked with the other
        // store, the right one gets nothing in the check that follows.
        EXPECT_EQ(namesTaken(c.reader ? *c.reader : defaults()), c.taken);
        // Taken once: a later loading decodes by itself.
        EXPECT_EQ(namesTaken(defaults()), std::nullopt);
    }

    // A damaged archive is left to loading, which tells the user and keeps it.
    config()->setDebugLogging(false);
    defaults().set(Keys::applicationData, platform::Value(garbage));
    earlyEntries::prepare()(config()->defaults);
    EXPECT_EQ(namesTaken(defaults()), std::nullopt);

    // A store whose debug logging is on is not decoded early at all: the
    // decode's lines come from loading.
    defaults().set(Keys::applicationData, platform::Value(listOne));
    defaults().set(Keys::debugLogging, platform::Value(true));
    earlyEntries::prepare()(config()->defaults);
    EXPECT_EQ(namesTaken(defaults()), std::nullopt);

    // Work let go before it ran: loading does not wait for it.
    defaults().set(Keys::debugLogging, platform::Value(false));
    // The returned work is destroyed at the end of this statement without having run. Taking must
    // notice that, or it would wait for a decode that nobody delivers.
    earlyEntries::prepare();
    EXPECT_EQ(namesTaken(defaults()), std::nullopt);

    // On the worker pool, as the start runs it.
    earlyEntries::start(config()->defaults);
    // The worker may still be decoding at this point. Taking waits for it, so the result does not
    // depend on which of the two is faster.
    EXPECT_EQ(namesTaken(defaults()), (Strings{"One", "Two"}));
}

TEST_F(ConfigurationArchivesTest, TheMainThreadsWorkIsDoneWhileLoadingWouldWaitForTheDecodeAndOnlyThen) {
    config()->setDebugLogging(false);
    const auto entry = TableViewItem::initForURL("https://example.org/1", "One", "");
    defaults().set(Keys::applicationData, platform::Value(archiveOf({platform::ArchiveObject(entry)})));
    int ran = 0;

    // Decoded before loading asks: nothing to wait for, the work stays undone.
    earlyEntries::whileWaiting([&] { ++ran; });
    // Runs the decode to its end on this thread, so it is complete before namesTaken() asks for
    // it.
    earlyEntries::prepare()(config()->defaults);
    EXPECT_EQ(namesTaken(defaults()), (Strings{"One"}));
    EXPECT_EQ(ran, 0);

    // Not decoded yet: the work runs first (the decode finishes meanwhile,
    // as a worker would), then loading takes the decode.
    auto decode = earlyEntries::prepare();
    // The decode is finished by the waiting work itself, on the same thread. If taking began to
    // wait before it ran the work, nothing would be left to end the wait and the test would hang.
    earlyEntries::whileWaiting([&] {
        ++ran;
        decode(config()->defaults);
    });
    EXPECT_EQ(namesTaken(defaults()), (Strings{"One"}));
    // One and not two: the work handed over in the first part, which was left undone, has been
    // replaced and does not run along with this one.
    EXPECT_EQ(ran, 1);

    // Once only.
    decode = earlyEntries::prepare();
    // No work is handed over this time. The short sleep makes it likely that taking asks before
    // the decode is done and has to wait; the expected result is the same either way.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        decode(config()->defaults);
    });
    EXPECT_EQ(namesTaken(defaults()), (Strings{"One"}));
    // The thread uses decode by reference, so it has to end before that goes out of scope.
    // Destroying a thread that was not joined would also end the whole program.
    worker.join();
    // Unchanged although taking most likely had to wait again: the work from the part before was
    // used up by its one run.
    EXPECT_EQ(ran, 1);
}

TEST_F(ConfigurationArchivesTest, LoadingAfterAnEarlyDecodeGivesWhatIsStoredWhenItLoads) {
    const platform::Data garbage{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x01};
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        Strings entries;
        bool unreadable = false;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, {"a.txt", "b.txt", "Link"}},
        {"another list stored",
         [] {
             auto more = TableViewItem::initForURL("https://example.org/more", "More", "");
             defaults().set(Keys::applicationData, platform::Value(archiveOf({platform::ArchiveObject(more)})));
         },
         {"More"}},
        {"the archive damaged", [&] { defaults().set(Keys::applicationData, platform::Value(garbage)); }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config()->setDebugLogging(false);
        file("a.txt");
        file("b.txt");
        add(TableViewItem::initForURL("https://example.org/link", "Link", ""));
        config()->saveConfig(false);
        const Strings saved = entriesOfStore();
        relaunch();
        // relaunch() switches logging on, and with logging on the early decode would not be used,
        // so the cases would test nothing but an ordinary load.
        config()->setDebugLogging(false);
        earlyEntries::prepare()(config()->defaults);
        c.meanwhile();
        // Only the damaged archive leads to an alert. The answer is queued after relaunch() and
        // before loading, which asks for it.
        if (c.unreadable)
            script()->answerAlert([](platform::Alert& alert) {
                EXPECT_EQ(alert.messageText(), "Error loading data");
                return platform::AlertAnswer{};
            });

        config()->loadConfig();

        // In the two cases with a change, the early decode held a.txt, b.txt and Link. Getting
        // "More" or nothing instead shows that loading did not use it.
        EXPECT_EQ(entryNames(), c.entries);
        // The std::string on one side makes this a comparison of texts; two character pointers
        // would be compared by address.
        if (c.name == std::string("nothing changed")) {
            EXPECT_EQ(entriesOfStore(), saved) << "field by field";
        }
        EXPECT_TRUE(script()->verifyAllAnswersUsed());
        EXPECT_EQ(script()->presented().empty(), !c.unreadable);
        if (c.unreadable) {
            EXPECT_EQ(defaults().dataForKey(std::string(Keys::applicationData) + ".unreadable"), garbage);
            EXPECT_FALSE(defaults().objectForKey(Keys::applicationData).has_value());
            // Takes the copy away again, so the damaged case leaves nothing behind in the defaults
            // but the lists saved at the end of the round.
            defaults().removeObjectForKey(std::string(Keys::applicationData) + ".unreadable");
        }
        EXPECT_TRUE(store()->enableDataProxies());
        // Each round adds files of the same names, so the store has to be empty before the next
        // one begins.
        store()->allData()->removeAll();
        config()->saveConfig(false);
        script()->reset();
    }
}

}  // namespace
