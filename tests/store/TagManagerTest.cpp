/*
 * Drives the shared tag registry in two ways: by counting real entries, or by setting a tag's
 * derived fields by hand and skipping the count. A count runs from resetTagUsage through the
 * marking calls to finishTagCount, which settles which tags changed visibility. A rebuild then
 * collects the visible tags, compares them with copies kept from the rebuild before, and posts
 * what differs. Recorders are created after the setup whose posts a test wants to ignore, so where
 * one is constructed is part of the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keys/KeyCombo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/graphics/Color.h"
#include "store/IconTag.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"
#include "store/TableViewItem.h"
#include "store/TagManager.h"
#include "support/FreltTest.h"

using namespace frelt;

namespace {

// The registry's four notifications and "iconTagChanged", in the order
// posted; iconTagChanged shows as "iconTagChanged name:reason".
class Recorder {
public:
    // Registry notifications and tag changes go to separate lists, so order is checked within each
    // list but not between them. The callbacks capture this, so a recorder has to stay where it
    // was built.
    Recorder() {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {Notifications::validateTagHotkeyNeeded, Notifications::visibleTagsRebuildNeeded,
                                 Notifications::visibleTagsUseCounterChanged, Notifications::visibleTagsRedrawNeeded}) {
            observations_.push_back(
                center.observe(name, nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); }));
        }
        observations_.push_back(center.observe(
            Notifications::iconTagChanged, nullptr, [this](const platform::Notification& n) {
                const auto* object = n.objectAs<std::shared_ptr<IconTagChangedNotifyObject>>();
                // A tag change without an object or a reason is passed over, so a missing entry in
                // tagChanges can also mean an incomplete payload.
                if (object && *object && (*object)->reason) {
                    tagChanges.push_back((*object)->tagName + ":" + rawValue(*(*object)->reason));
                }
            }));
    }
    std::vector<std::string> posted;
    std::vector<std::string> tagChanges;

private:
    // Last member, so the subscriptions are destroyed before the vectors their callbacks write to.
    std::vector<platform::Subscription> observations_;
};

KeyCombo::Ptr tagCombo(Key key) { return KeyCombo::make(key, modifierflags::command); }

// Keeps the order of the list, so comparing the result also checks sorting or insertion order.
std::vector<std::string> names(const std::shared_ptr<TagManager::TagArray>& tags) {
    return tags->map([](const iconTag::Ptr& t) { return t->tagName(); });
}

}  // namespace

class TagManagerTest : public FreltTest {
protected:
    // Some tests here open the log gate themselves. Closing it for all of them spares those tests
    // their own cleanup, even when an assertion ends one early.
    void TearDown() override {
        logging::setDebugLoggingEnabled(false);
        FreltTest::TearDown();
    }

public:

    // The helpers are public because the case table calls them through a TagManagerTest&, and a
    // test body, being a member of a derived class, may not use protected members through a base
    // reference. The instance is asked for on each call and not stored, since one test resets the
    // single instances while it runs.
    std::shared_ptr<TagManager> registry() { return TagManager::shared(); }

    // A registered tag with the derived fields a validation would give it.
    iconTag::Ptr addTag(const std::string& name, bool visible, std::int64_t counter = 1) {
        // The counter argument matters just for visible tags: addTag("b", true, 4) stores 4, while
        // a hidden tag gets 0 whatever is passed, as a count would leave it.
        auto tag = iconTag::initWithNewName(name, TagManager::defaultTag);
        tag->setTagUsed(true);
        tag->setTagVisible(visible);
        tag->setTagUseCounter(visible ? counter : 0);
        registry()->allAvailableTags()->append(tag);
        return tag;
    }
    iconTag::Ptr tag(const std::string& name) { return registry()->tagWithName(name); }

    // The tag recount of the data store's validation, for entries it keeps.
    void recount(const std::vector<TableViewItem::Ptr>& entries) {
        // The reset has to come before the marking, or counters from the last count would be added
        // to.
        registry()->resetTagUsage();
        for (const auto& entry : entries) {
            const bool reachable = entry->isReachable();
            // Used is marked for hidden and unreachable entries too. Their tags therefore stay
            // registered, though such an entry does not make them visible.
            registry()->markTagsUsed(entry->tags());
            if (reachable && entry->isVisible()) registry()->markTagsVisible(entry->tags());
        }
        registry()->finishTagCount();
    }

    // What the data store does at the end of a rebuild.
    void rebuildFinished() {
        // Callers check the outcome right after this call, so they depend on the registry having
        // reacted by the time post returns.
        platform::NotificationCenter::defaultCenter().post(Notifications::dataStorageRebuildIsFinished);
    }
};

TEST_F(TagManagerTest, HoldsTheIconNames) {
    const auto& icons = registry()->iconNames();
    // The size and a few positions pin the list down. Inserting an icon shifts the indices below
    // and changes the total, so this test has to be updated with it.
    ASSERT_EQ(icons.size(), 143u);
    EXPECT_EQ(icons.front(), "icon_tags");
    EXPECT_EQ(icons.front(), TagManager::defaultTag);
    EXPECT_EQ(icons[1], "icon_container");
    EXPECT_EQ(icons[49], "icon_app-window-download");
    EXPECT_EQ(icons.back(), "icon_ai_brain");
    // Because it is missing from the list, a tag that carries the folder image is given the
    // default symbol by validateTagSymbols, as a later test shows.
    EXPECT_EQ(std::count(icons.begin(), icons.end(), "icon_folder"), 0) << "the folder image is no tag symbol";
    EXPECT_EQ(std::string(TagManager::defaultFolder), "icon_folder");
}

// A count remembers which tag each held name found, for that count only: a
// tag that went away before the next count is made afresh by it, and every
// entry holding a name counts, the first and the repeated ones alike.
TEST_F(TagManagerTest, EachCountFindsItsTagsAfresh) {
    std::vector<TableViewItem::Ptr> entries;
    for (const char* url : {"https://a.example", "https://b.example"}) {
        auto entry = TableViewItem::initForURL(url, url, "");
        // The second name contains the first as a level but is a tag of its own. Each of the two
        // entries adds one to either tag, so both counters end at 2 and "Work" gains nothing from
        // "Group|Work".
        entry->setTags({"Work", "Group|Work"});
        entries.push_back(entry);
    }
    recount(entries);
    // recount has already finished the count. Finishing once more must leave the counters at 2.
    registry()->finishTagCount();
    // Holding this pointer keeps the old tag alive after the registry is emptied. A new tag then
    // cannot land at the same address, which makes the later inequality check reliable.
    const auto first = tag("Work");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tagUseCounter(), 2);

    registry()->allAvailableTags()->removeAll();
    recount(entries);
    registry()->finishTagCount();
    const auto again = tag("Work");
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_TRUE(again->tagUsed());
    EXPECT_EQ(again->tagUseCounter(), 2);
    ASSERT_TRUE(tag("Group|Work"));
    EXPECT_EQ(tag("Group|Work")->tagUseCounter(), 2);
}

// The count over many entries at once marks what counting them one by one
// marks: the same tags made, in the same order, with the same fields and the
// same notifications. The names cover what the lookups treat differently:
// blanks around a level (its tag is found used, but not visible), another
// Unicode form of a registered name, a name no tag has (made once, however
// often held), a name held twice by one entry, and hidden entries.
TEST_F(TagManagerTest, CountingEntriesTogetherMarksWhatCountingEachDoes) {
    struct Held {
        std::vector<std::string> tags;
        bool visible;
    };
    // By hand: "Work|Mail" counts 1, from the second entry alone, as the spellings with blanks do
    // not count as visible. The accented name counts 2, from the first and fourth entries, while
    // the hidden third adds nothing. "New|Level" counts 2 because the second entry holds it twice.
    // "Hidden only" is used with a count of 0.
    const std::vector<Held> held = {
        {{" Work | Mail ", "Cafe\u0301"}, true},
        {{"New|Level", "Work|Mail", "New|Level"}, true},
        {{"Hidden only", "Cafe\u0301"}, false},
        {{"Caf\u00e9", " Work | Mail "}, true},
        {{}, true},
        {{"New|Level", "Hidden only"}, false},
    };
    std::vector<TableViewItem::Ptr> entries;
    std::vector<TagManager::CountedEntry> counted;
    for (const Held& h : held) {
        auto entry = TableViewItem::initForURL("https://example.org/" + std::to_string(entries.size()), "e", "");
        entry->setTags(h.tags);
        // Stores a raw pointer, so entries has to outlive counted. Moving the owning pointer into
        // the vector, or the vector growing later, does not move the entry itself.
        counted.push_back({entry.get(), h.visible});
        entries.push_back(std::move(entry));
    }

    struct Marked {
        std::string name;
        bool used, visible;
        std::int64_t counter;
        bool operator==(const Marked&) const = default;
    };
    struct Outcome {
        std::vector<Marked> tags;
        std::vector<std::string> changes;
    };
    // Both ways start from an emptied registry with the same three tags, so a difference in the
    // outcome can come only from the marking.
    auto count = [&](bool together) {
        registry()->allAvailableTags()->removeAll();
        for (const char* name : {"Work|Mail", "Caf\u00e9", "Unused"})
            registry()->allAvailableTags()->append(iconTag::initWithNewName(name, "icon_code"));
        // Created after the tags are registered and gone when the run returns, so the changes of
        // one run do not leak into the other.
        Recorder recorder;
        registry()->resetTagUsage();
        if (together) {
            registry()->markTagsOf(counted);
        } else {
            for (const auto& c : counted) {
                registry()->markTagsUsed(c.entry->tags());
                if (c.visible) registry()->markTagsVisible(c.entry->tags());
            }
        }
        registry()->finishTagCount();
        Outcome outcome{{}, recorder.tagChanges};
        for (const auto& t : *registry()->allAvailableTags()->snapshot())
            outcome.tags.push_back({t->tagName(), t->tagUsed(), t->tagVisible(), t->tagUseCounter()});
        return outcome;
    };

    const Outcome oneByOne = count(false);
    const Outcome together = count(true);
    // Compares whole lists, so a change posted twice or in another order fails as well as a
    // missing one.
    EXPECT_EQ(together.changes, oneByOne.changes);
    ASSERT_EQ(together.tags.size(), oneByOne.tags.size());
    for (std::size_t i = 0; i < together.tags.size(); ++i) {
        const Marked& a = together.tags[i];
        const Marked& b = oneByOne.tags[i];
        EXPECT_TRUE(a == b) << i << ": " << a.name << " " << a.used << a.visible << a.counter << " instead of " << b.name
                            << " " << b.used << b.visible << b.counter;
    }
    // And what that is.
    const std::vector<Marked> expected = {
        {"Work|Mail", true, true, 1},  {"Caf\u00e9", true, true, 2},  {"Unused", false, false, 0},
        {"New|Level", true, true, 2},  {"Hidden only", true, false, 0},
    };
    ASSERT_EQ(together.tags.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(together.tags[i] == expected[i]) << i;
}

TEST_F(TagManagerTest, VisibleTagsComeFromVisibleReachableEntries) {
    const auto home = iconTag::initWithNewName("Home", "icon_folder_home");
    home->setTagVisible(true);  // visible after some earlier rebuild
    registry()->allAvailableTags()->append(home);
    registry()->allAvailableTags()->append(iconTag::initWithNewName("Unused", "icon_code"));

    const auto mail = TableViewItem::initForURL("https://mail.example", "Mail", "");
    // The repeated name is deliberate: it lifts the counter of "Work" to 2 with a single entry.
    mail->setTags({"Work", "Zeta", "Work"});
    const auto docs = TableViewItem::initForURL("https://docs.example", "Docs", "");
    docs->setTags({"alpha", " Work | Docs "});
    const auto hidden = TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=Hidden", "Hidden", "");
    hidden->setTags({"Home", "Secret"});
    hidden->setIsVisible(false);
    ASSERT_FALSE(hidden->isVisible());
    // This file is never written, which covers an entry whose target is missing: its tag is still
    // created and marked used, but not visible.
    const auto gone = TableViewItem::initForExternalNonSpotlightObject((root() / "missing.txt").string());
    gone->setTags({"Gone"});

    Recorder recorder;
    recount({mail, docs, hidden, gone});
    rebuildFinished();

    // Upper case sorts first; names with blanks count as used under their
    // normalised form but reach no tag as visible.
    EXPECT_EQ(names(registry()->allVisibleTags()), (std::vector<std::string>{"Work", "Zeta", "alpha"}));
    // The two tags registered beforehand keep their places. The rest follow in the order the
    // entries first name them, and the name with blanks is registered without them.
    EXPECT_EQ(names(registry()->allAvailableTags()),
              (std::vector<std::string>{"Home", "Unused", "Work", "Zeta", "alpha", "Work|Docs", "Secret", "Gone"}));
    EXPECT_EQ(tag("Work")->tagUseCounter(), 2) << "an entry naming a tag twice counts twice";
    EXPECT_EQ(tag("Work")->tagSymbol(), "icon_tags");
    EXPECT_TRUE(tag("Work|Docs")->tagUsed());
    EXPECT_FALSE(tag("Work|Docs")->tagVisible());
    EXPECT_TRUE(tag("Home")->tagUsed());
    EXPECT_FALSE(tag("Home")->tagVisible());
    EXPECT_TRUE(tag("Gone")->tagUsed());
    EXPECT_FALSE(tag("Gone")->tagVisible());
    EXPECT_FALSE(tag("Unused")->tagUsed());

    // The order is that of the registry, not of the entries. "Home" was visible and is now hidden,
    // the other three went the other way, and the reason reads the same for both directions.
    EXPECT_EQ(recorder.tagChanges, (std::vector<std::string>{"Home:visibilityChanged", "Work:visibilityChanged",
                                                             "Zeta:visibilityChanged", "alpha:visibilityChanged"}));
    EXPECT_EQ(recorder.posted, (std::vector<std::string>{Notifications::visibleTagsRebuildNeeded}));

    // The same data again: every visible tag is hidden and shown once more
    // within the count, which ends where it began: no tag posts, and the
    // registry finds nothing to report.
    recorder.tagChanges.clear();
    recorder.posted.clear();
    recount({mail, docs, hidden, gone});
    rebuildFinished();
    // The streamed text is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(recorder.tagChanges.empty()) << recorder.tagChanges.front();
    EXPECT_TRUE(recorder.posted.empty());

    // Only the tags whose visibility the count changed post, each once.
    recorder.tagChanges.clear();
    recount({mail, hidden, gone});  // without the docs, "alpha" is hidden
    rebuildFinished();
    EXPECT_EQ(recorder.tagChanges, (std::vector<std::string>{"alpha:visibilityChanged"}));

    // A count begun again before it finished compares with the tags as they
    // were before the first one.
    recorder.tagChanges.clear();
    registry()->resetTagUsage();  // left unfinished
    recount({mail, docs, hidden, gone});
    // Before the abandoned reset "Work" and "Zeta" were visible and "alpha" was not, so only
    // "alpha" differs at the end. Were the half-done state the baseline, the first two would be
    // reported as well.
    EXPECT_EQ(recorder.tagChanges, (std::vector<std::string>{"alpha:visibilityChanged"}));
}

// Each case rebuilds once to fill the backup, applies one change and rebuilds again. Just the
// registry's own notifications are compared, as an exact list, so an extra post or a swapped order
// fails.
TEST_F(TagManagerTest, ComparesWithTheBackupAndPostsInOrder) {
    using Setup = std::function<void(TagManagerTest&)>;
    struct Case {
        std::string what;
        Setup before;  // the registry at the first rebuild
        Setup change;  // what differs at the second rebuild
        std::vector<std::string> expected;
    };
    const std::string rebuild = Notifications::visibleTagsRebuildNeeded;
    const std::string redraw = Notifications::visibleTagsRedrawNeeded;
    const std::string counter = Notifications::visibleTagsUseCounterChanged;
    const std::string hotkey = Notifications::validateTagHotkeyNeeded;
    const Setup twoVisible = [](TagManagerTest& t) {
        t.addTag("a", true);
        t.addTag("b", true);
    };
    const Setup nothing = [](TagManagerTest&) {};

    // The rules behind the expected lists: a different set of visible names gives a rebuild, which
    // takes the place of counter and redraw posts. With the same set, a counter change gives
    // counter and then redraw, and a colour change gives redraw alone. Hotkeys are compared by
    // value for tags visible both times and reported first. An icon change is not reported here.
    const std::vector<Case> cases = {
        {"no change", twoVisible, nothing, {}},
        {"another colour", twoVisible, [](TagManagerTest& t) { t.tag("a")->setColor(platform::Color::white()); },
         {redraw}},
        {"colour removed", [](TagManagerTest& t) { t.addTag("a", true)->setColor(platform::Color::white()); },
         [](TagManagerTest& t) { t.tag("a")->setColor(std::nullopt); }, {redraw}},
        {"one more entry", twoVisible, [](TagManagerTest& t) { t.tag("b")->setTagUseCounter(2); }, {counter, redraw}},
        {"launch-all hotkey set", twoVisible,
         [](TagManagerTest& t) { t.tag("a")->setHotkeyLaunchAll(tagCombo(Key::l)); }, {hotkey}},
        {"hotkey changed", [](TagManagerTest& t) { t.addTag("a", true)->setHotkey(tagCombo(Key::a)); },
         [](TagManagerTest& t) { t.tag("a")->setHotkey(tagCombo(Key::b)); }, {hotkey}},
        {"an equal hotkey", [](TagManagerTest& t) { t.addTag("a", true)->setHotkey(tagCombo(Key::a)); },
         [](TagManagerTest& t) { t.tag("a")->setHotkey(tagCombo(Key::a)); }, {}},
        {"tag shown while another's colour changes", [](TagManagerTest& t) {
             t.addTag("a", true);
             t.addTag("b", false);
         },
         [](TagManagerTest& t) {
             // The colour change would post a redraw on its own. Since the visible set changes
             // too, just the rebuild is expected.
             t.tag("a")->setColor(platform::Color::black());
             t.tag("b")->setTagVisible(true);
         },
         {rebuild}},
        {"hotkey change with a new visible tag", [](TagManagerTest& t) {
             t.addTag("a", true);
             t.addTag("b", false);
         },
         [](TagManagerTest& t) {
             // Unlike a colour, a hotkey change on a tag that stays visible is reported even when
             // a rebuild follows, and it comes before it.
             t.tag("a")->setHotkey(tagCombo(Key::h));
             t.tag("b")->setTagVisible(true);
         },
         {hotkey, rebuild}},
        {"tag with a hotkey shown", [](TagManagerTest& t) {
             t.addTag("a", true);
             // The hotkey is set before the first rebuild, while the tag is hidden. It comes into
             // view together with the tag, and that counts as part of the rebuild and not as a
             // hotkey change.
             t.addTag("b", false)->setHotkey(tagCombo(Key::b));
         },
         [](TagManagerTest& t) { t.tag("b")->setTagVisible(true); }, {rebuild}},
        {"tag with a hotkey hidden", [](TagManagerTest& t) {
             t.addTag("a", true);
             // The mirror case: the hotkey disappears along with its tag, and again the rebuild
             // alone is expected.
             t.addTag("b", true)->setHotkey(tagCombo(Key::b));
         },
         [](TagManagerTest& t) { t.tag("b")->setTagVisible(false); }, {rebuild}},
        {"another icon", twoVisible, [](TagManagerTest& t) { t.tag("a")->setTagSymbol("icon_code"); }, {}},
        {"renamed visible tag", twoVisible, [](TagManagerTest& t) { t.tag("a")->setTagName("c"); }, {rebuild}},
        {"nothing visible, before and after", [](TagManagerTest& t) { t.addTag("a", false); }, nothing, {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case an empty registry and backup. Without it the tags "a" and "b" would pile
        // up from case to case.
        platform::singleinstance::resetAll();
        c.before(*this);
        // This rebuild makes the backup the next one compares with. It runs before the recorder
        // exists, so its own posts do not reach the expected list.
        registry()->rebuildVisibleTags();
        Recorder recorder;
        c.change(*this);
        rebuildFinished();
        EXPECT_EQ(recorder.posted, c.expected);
    }
}

TEST_F(TagManagerTest, FirstRebuildReportsVisibleTagsThenLogsNoChange) {
    logging::setDebugLoggingEnabled(true);
    Recorder recorder;
    rebuildFinished();  // no visible tag, empty backup
    EXPECT_TRUE(recorder.posted.empty());

    addTag("Zeta", true);
    addTag("alpha", true);
    addTag("Mid", false);
    // Two visible names against an empty backup is a changed set, so this gives one rebuild post.
    // "Mid" is hidden and stays out of the visible list.
    rebuildFinished();
    EXPECT_EQ(recorder.posted, (std::vector<std::string>{Notifications::visibleTagsRebuildNeeded}));
    EXPECT_EQ(names(registry()->allVisibleTags()), (std::vector<std::string>{"Zeta", "alpha"}));

    // Both records are emptied so that the checks below concern the last rebuild alone.
    logs().clear();
    recorder.posted.clear();
    rebuildFinished();
    EXPECT_TRUE(recorder.posted.empty());
    EXPECT_TRUE(logs().contains("-> visibleTags have not changed!"));
}

TEST_F(TagManagerTest, LogsWhatItPosts) {
    logging::setDebugLoggingEnabled(true);
    addTag("a", true);
    // Fills the backup with counter 1 and no hotkey. Without this first rebuild the tag would
    // count as newly visible, and the next one would post a rebuild instead of the separate
    // changes.
    registry()->rebuildVisibleTags();
    tag("a")->setHotkey(tagCombo(Key::k));
    tag("a")->setTagUseCounter(5);
    logs().clear();
    Recorder recorder;
    registry()->rebuildVisibleTags();
    // Hotkey and counter differ at once, 5 against 1 for the counter. The hotkey comes first, and
    // the redraw follows the counter change.
    EXPECT_EQ(recorder.posted,
              (std::vector<std::string>{Notifications::validateTagHotkeyNeeded, Notifications::visibleTagsUseCounterChanged,
                                        Notifications::visibleTagsRedrawNeeded}));
    std::vector<std::string> lines;
    // Other parts may write to the same log, so the lines are filtered by category. What remains
    // must match exactly, one line for each post and in the same order.
    for (const auto& record : logs().records()) {
        if (record.category == "tagManager") lines.push_back(record.message);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"-> Hotkey changed in visibleTags - re-registering Tag-Hotkeys ...",
                                               "-> visibleTagsUseCounterChanged", "-> visibleTagsRedrawNeeded"}));
}

TEST_F(TagManagerTest, BackupCopiesTheVisibleTags) {
    // Mind the name: the variable a holds the tag called "b". It is registered before the tag "a",
    // so finding it at index 1 below shows that the backup is sorted by name.
    const auto a = addTag("b", true, 4);
    a->setColor(platform::Color::white());
    a->setHotkey(tagCombo(Key::b));
    a->setTagUsed(false);  // the backup marks every tag used regardless
    addTag("a", true);
    addTag("hidden", false);
    registry()->rebuildVisibleTags();

    const auto& backups = registry()->backupVisibleTags();
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[0]->tagName(), "a");
    EXPECT_EQ(backups[1]->tagName(), "b");
    // The backup has to hold copies. If it shared the registered objects, a later change would
    // show on both sides and the comparison would find no difference. The cast lets the two
    // addresses be compared as the same type.
    EXPECT_NE(static_cast<const iconTag*>(backups[1].get()), a.get());
    EXPECT_TRUE(backups[1]->tagUsed());
    EXPECT_EQ(backups[1]->tagUseCounter(), 4);
    EXPECT_EQ(backups[1]->color(), a->color());
    EXPECT_TRUE(sameKeyCombo(backups[1]->hotkey(), a->hotkey()));
    // Same objects in both lists.
    EXPECT_EQ(registry()->visibleTagWithName("b"), a);
}

TEST_F(TagManagerTest, ReplacesTheVisibleListAtEveryRebuild) {
    addTag("a", true);
    registry()->rebuildVisibleTags();
    // Keeps the list from the first rebuild. The second rebuild puts a new list in its place and
    // leaves this one alone, so code still walking the old list sees just "a".
    const auto old = registry()->allVisibleTags();
    addTag("b", true);
    registry()->rebuildVisibleTags();
    EXPECT_EQ(names(old), (std::vector<std::string>{"a"}));
    EXPECT_EQ(names(registry()->allVisibleTags()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TagManagerTest, ValidatesTagSymbols) {
    addTag("folder", false)->setTagSymbol("icon_folder");
    addTag("code", false)->setTagSymbol("icon_code_7");
    addTag("odd", false)->setTagSymbol("no such icon");
    // Created after the symbols are set, so the changes made by the setup itself are not recorded.
    Recorder recorder;
    registry()->validateTagSymbols();
    EXPECT_EQ(tag("folder")->tagSymbol(), "icon_tags");
    EXPECT_EQ(tag("code")->tagSymbol(), "icon_code_7");
    EXPECT_EQ(tag("odd")->tagSymbol(), "icon_tags");
    // Replaced symbols are reported in registry order. The tag whose symbol was valid is left
    // alone and posts nothing.
    EXPECT_EQ(recorder.tagChanges, (std::vector<std::string>{"folder:symbolChanged", "odd:symbolChanged"}));
}

TEST_F(TagManagerTest, FindsHotkeysAndDropsUnusedTags) {
    addTag("a", true);
    addTag("b", true)->setHotkeyLaunchAll(tagCombo(Key::b));
    addTag("c", false)->setHotkey(tagCombo(Key::c));  // not visible: not asked
    registry()->rebuildVisibleTags();
    EXPECT_EQ(registry()->firstVisibleTagWithHotkey(), nullptr);
    // The two kinds of hotkey are looked up separately: "b" has just the launch-all one, so the
    // plain lookup above does not find it.
    EXPECT_EQ(registry()->firstVisibleTagWithHotkeyLaunchAll(), tag("b"));

    EXPECT_TRUE(registry()->allTagsUsed());
    tag("a")->setTagUsed(false);
    EXPECT_FALSE(registry()->allTagsUsed());
    registry()->removeUnusedTags();
    EXPECT_EQ(names(registry()->allAvailableTags()), (std::vector<std::string>{"a", "b", "c"}))
        << "no count has told what is unused";
    // There is no reset before this, so the used marks set by hand survive. Finishing a count is
    // what allows the next call to remove tags.
    registry()->finishTagCount();  // as a rebuild's count ends
    registry()->removeUnusedTags();
    // Removal goes by the used mark and not by visibility: "a" is dropped although it is still
    // marked visible, and the hidden "c" stays.
    EXPECT_EQ(names(registry()->allAvailableTags()), (std::vector<std::string>{"b", "c"}));
}
