/*
 * Checks how the inspector beside the entry table shows a selection and writes edits back to the
 * selected entries. open() fills the store and opens the window, and select() changes the table's
 * rows, which the inspector follows. Edits run the other way, through the tag and comment fields,
 * the visibility buttons and the colour controls into the entries. Posts of tableViewItemChanged
 * are counted to show how many changes were announced. The inspector and table handles are null
 * until the window is open, so open() or openWindow() comes first.
 */
#include <gtest/gtest.h>

#include "ConfigWindowTestSupport.h"
#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/CustomTextField.h"
#include "drawing/controls/CustomTokenField.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/StoreConstants.h"
#include "support/PostCounter.h"

using namespace frelt;
using platform::IndexSet;
using Strings = std::vector<std::string>;

namespace {

class ConfigSelectionInspectorTest : public ConfigWindowTest {
protected:
    // Links named e0, e1, ... (listed in that order), opened in the window.
    std::vector<TableViewItem::Ptr> open(const std::vector<Strings>& tagLists, const Strings& comments = {}) {
        std::vector<TableViewItem::Ptr> entries;
        for (std::size_t i = 0; i < tagLists.size(); ++i) {
            // Pads the number to two digits (e00, e01, up to e20 in the largest test), so the
            // order by name equals the index and row i is entries[i]. Without the zero, e10 would
            // come before e2.
            auto entry = link("e" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                              i < comments.size() ? comments[i] : "");
            entry->setTags(tagLists[i]);
            entries.push_back(entry);
        }
        setEntries(entries);
        openWindow();
        return entries;
    }
    void select(const IndexSet& rows) { table->selectRowIndexes(rows, false); }
    Strings shownTags() { return inspector->modifyToken.lock()->tokens(); }
    std::string shownComment() { return inspector->modifyComment.lock()->stringValue(); }
    // Sets the text as if typed, then asks the inspector whether editing may end. That same call
    // stores the comment, and its answer is passed back.
    bool endCommentEdit(const std::string& text) {
        const auto field = inspector->modifyComment.lock();
        field->setStringValue(text);
        return inspector->controlTextShouldEndEditing(field, nullptr);
    }
    // An edit of the tag field from what it shows to `typed`.
    void enterTags(const Strings& typed) {
        const auto field = inspector->modifyToken.lock();
        // Must be noted before setObjectValue replaces the tokens, or the starting point of the
        // edit is lost.
        field->tokensBeforeEditing = field->tokens();
        field->setObjectValue(tokenFieldValue(typed));
        inspector->applyTags();
    }
};

// Order and repeats do not count in the comparison, so {a, a, b} equals {a, b}. The tags appear as
// the first selected entry holds them, which is why rows 1 and 2 give b before a.
TEST_F(ConfigSelectionInspectorTest, TagListsThatAreEqualAsSetsShowTheFirstEntrysTags) {
    open({{"a", "b"}, {"b", "a"}, {"a", "a", "b"}}, {"same", "same", "same"});
    table->setAllowsMultipleSelection(true);
    select(IndexSet::withRange(0, 3));
    EXPECT_EQ(shownTags(), (Strings{"a", "b"}));
    EXPECT_EQ(shownComment(), "same");
    select(IndexSet{1, 2});
    EXPECT_EQ(shownTags(), (Strings{"b", "a"}));
}

TEST_F(ConfigSelectionInspectorTest, MixedTagsShowNoneAndTypedTagsJoinThoseEachEntryHolds) {
    const auto entries = open({{"a"}, {"a", "b"}}, {"one", "two"});
    select(IndexSet{0, 1});
    EXPECT_TRUE(shownTags().empty());
    EXPECT_EQ(shownComment(), "");
    PostCounter changes(Notifications::tableViewItemChanged);
    // Of the four tokens the blank one is dropped, " d" keeps its leading space, and "A" counts as
    // the "a" both entries hold. That leaves "c" and " d" to be appended to each.
    enterTags({"c", "   ", " d", "A"});
    EXPECT_EQ(entries[0]->tags(), (Strings{"a", "c", " d"})) << "a tag held in another letter case is not doubled";
    EXPECT_EQ(entries[1]->tags(), (Strings{"a", "b", "c", " d"}));
    // One post for each changed entry, not for each tag: two tags joined two entries and made 2
    // posts.
    EXPECT_EQ(changes.count, 2);
    // Entries already holding what was typed are left alone.
    enterTags({" d", "c"});
    EXPECT_EQ(changes.count, 2);
}

// The limit includes 20: rows 0 to 19 still show their common values, and the 21st row empties the
// fields although the entries are all alike.
TEST_F(ConfigSelectionInspectorTest, MoreThanTwentySelectedEntriesShowEmptyFields) {
    const std::vector<Strings> same(21, Strings{"x"});
    open(same, Strings(21, "same"));
    select(IndexSet::withRange(0, 20));
    EXPECT_EQ(shownTags(), Strings{"x"});
    EXPECT_EQ(shownComment(), "same");
    select(IndexSet::withRange(0, 21));
    EXPECT_TRUE(shownTags().empty());
    EXPECT_EQ(shownComment(), "");
}

TEST_F(ConfigSelectionInspectorTest, RemovingEveryTokenOfOneEntryClearsItsTags) {
    const auto entries = open({{"a", "b"}, {"c"}});
    select(IndexSet{0});
    EXPECT_EQ(shownTags(), (Strings{"a", "b"}));
    PostCounter changes(Notifications::tableViewItemChanged);
    // The edit goes from {a, b} to nothing, which takes both tags away in a single change. The
    // second entry is not selected and keeps its tag.
    enterTags({});
    EXPECT_TRUE(entries[0]->tags().empty());
    EXPECT_EQ(entries[1]->tags(), Strings{"c"});
    EXPECT_EQ(changes.count, 1);
}

TEST_F(ConfigSelectionInspectorTest, TheSameSelectionAgainDoesNotRefresh) {
    open({{"a"}, {"b"}});
    select(IndexSet{0});
    // Serves as a marker, because a refresh would overwrite it with the entry's stored, empty
    // comment.
    inspector->modifyComment.lock()->setStringValue("typed but not stored");
    inspector->setCurrentIndexSet(IndexSet{0});
    EXPECT_EQ(shownComment(), "typed but not stored");
    inspector->setCurrentIndexSet(IndexSet{1});
    EXPECT_EQ(shownComment(), "");
}

// Tells two states apart. No index set means the selection is not known yet and the edit is
// refused, while an empty set is a known selection of nothing, so the edit ends and no entry
// changes.
TEST_F(ConfigSelectionInspectorTest, ACommentEditEndsOnlyOnceASelectionIsKnown) {
    const auto entries = open({{}, {}, {}});
    inspector->setCurrentIndexSet(std::nullopt);
    PostCounter changes(Notifications::tableViewItemChanged);
    EXPECT_FALSE(endCommentEdit("early")) << "no selection yet: the field keeps editing";
    inspector->setCurrentIndexSet(IndexSet());
    EXPECT_TRUE(endCommentEdit("nothing selected"));
    enterTags({"t"});
    EXPECT_EQ(changes.count, 0);

    select(IndexSet{0, 2});
    // The comment is stored with its outer spaces, and only rows 0 and 2 receive it.
    EXPECT_TRUE(endCommentEdit(" both "));
    EXPECT_EQ(entries[0]->comment(), " both ");
    EXPECT_EQ(entries[1]->comment(), "");
    EXPECT_EQ(entries[2]->comment(), " both ");
    EXPECT_EQ(changes.count, 2);
}

TEST_F(ConfigSelectionInspectorTest, HidingSkipsEntriesTheUserMadeAndTakesHotkeysAway) {
    auto found = app("Atlas");
    const auto combo = KeyCombo::make(Key::u, platform::modifierflags::command | platform::modifierflags::option);
    found->setHotkey(combo);
    auto mine = link("Mine");
    setEntries({found, mine});
    openWindow();
    select(IndexSet{0, 1});
    std::vector<std::string> reasons;
    auto observation = platform::NotificationCenter::defaultCenter().observe(
        Notifications::tableViewItemChanged, nullptr, [&](const platform::Notification& n) {
            // The post may carry no object, and the object no reason, so each is tested before it
            // is read.
            const auto* object = n.objectAs<std::shared_ptr<TableViewItemChangedNotifyObject>>();
            if (object && *object && (*object)->reason) reasons.push_back(rawValue(*(*object)->reason));
        });
    inspector->setToInvisibleClick();
    EXPECT_FALSE(found->isVisible());
    EXPECT_TRUE(mine->isVisible());
    EXPECT_FALSE(found->hotkey());
    // Both posts belong to the application: first its visibility, then the hotkey it loses by
    // being hidden. The link was skipped and announces nothing.
    EXPECT_EQ(reasons, (Strings{"visibilityChanged", "hotkeyChanged"}));
    inspector->setToVisibleClick();
    EXPECT_TRUE(found->isVisible());
    EXPECT_FALSE(found->hotkey()) << "showing gives no hotkey back";
}

TEST_F(ConfigSelectionInspectorTest, ColoursGoToEverySelectedEntryAndClearingNoneAnnouncesNothing) {
    const auto entries = open({{}, {}, {}});
    select(IndexSet{0, 1});
    PostCounter changes(Notifications::tableViewItemChanged);
    // No selected entry has a colour yet, so there is nothing to clear and nothing to post.
    inspector->clearColorClick();
    EXPECT_EQ(changes.count, 0);
    const auto circle = inspector->colorCircles[0].lock();
    // Calls the handler directly with the circle's own colour, as a click on the circle would.
    inspector->colorCircleSelected(circle, *circle->color());
    EXPECT_EQ(entries[0]->color(), circle->color());
    EXPECT_EQ(entries[1]->color(), circle->color());
    EXPECT_FALSE(entries[2]->color());
    EXPECT_EQ(changes.count, 2);
    const auto slider = inspector->colorSlider.lock();
    // Setting the value from code is followed by a direct call of the handler, which takes the
    // slider's current colour for the selected entries.
    slider->setDoubleValue(slider->maxValue());
    inspector->onChangeColorSlider(*slider);
    EXPECT_EQ(entries[0]->color(), slider->currentColor());
    inspector->clearColorClick();
    EXPECT_FALSE(entries[0]->color());
    EXPECT_FALSE(entries[1]->color());
}

}  // namespace
