/*
 * Drives the cells of the configuration table, mostly through their own handlers, and checks both
 * the entry behind a cell and what the row shows afterwards. The usual path is to set the entries,
 * open the window, fetch a cell by column and row, change a control and call its handler. A change
 * can reload the row, so a cell fetched earlier may no longer be the one shown and is fetched
 * again. A replacement for stat counts the looks at one path on one thread, and ChangeLog gathers
 * the reasons that entries announce.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ConfigWindowTestSupport.h"
#include "drawing/DrawnViews.h"
#include "drawing/controls/CustomTokenField.h"
#include "hotkeys/HotKeyCenter.h"
#include "hotkeys/RecordView.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/ImageView.h"
#include "platform/foundation/NotificationCenter.h"
#include "sources/icons/IconCache.h"
#include "store/StoreConstants.h"
#include "support/KitHarness.h"

using namespace frelt;
using platform::Color;
using platform::ControlStateValue;

namespace {
// The status calls made for one path on this thread while one lives: every
// look at whether a file is there goes through stat.
thread_local struct StatCalls* statCalls = nullptr;
// Counts from construction to destruction, and only on the thread that built it, since statCalls
// is thread_local. Only one may live per thread at a time: a second would take over the pointer,
// and its destructor would end the counting for both.
struct StatCalls {
    explicit StatCalls(std::string watched) : path(std::move(watched)) { statCalls = this; }
    ~StatCalls() { statCalls = nullptr; }
    // Compared as text with the argument of stat, so another spelling of the same file is not
    // counted.
    std::string path;
    int count = 0;
};
}  // namespace

// Stands in for the C library's stat wherever a call resolves to this symbol. It counts a matching
// path and then hands the call on, so callers get the real answer either way.
extern "C" int stat(const char* __restrict path, struct stat* __restrict buffer) noexcept {
    using Stat = int (*)(const char*, struct stat*);
    // RTLD_NEXT finds the definition of stat that comes after this one in the search order; a
    // lookup that found this function again would recurse without end. The result is static, so
    // the search is made once.
    static const auto next = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
    // The pointer is null on a thread without a live counter, so a worker's look at the same file
    // passes uncounted. A null path is ruled out before the comparison, which needs a real string.
    if (statCalls && path && statCalls->path == path) ++statCalls->count;
    return next(path, buffer);
}

namespace {

// The reasons of the changes the entries announce, in order.
class ChangeLog {
public:
    ChangeLog() {
        observation_ = platform::NotificationCenter::defaultCenter().observe(
            Notifications::tableViewItemChanged, nullptr, [this](const platform::Notification& n) {
                // The notification's object is itself a shared pointer, and the reason inside may
                // be absent, so each level is tested before the next is read. An announcement
                // without a reason adds nothing to the list.
                const auto* object = n.objectAs<std::shared_ptr<TableViewItemChangedNotifyObject>>();
                if (object && *object && (*object)->reason) reasons.push_back(rawValue(*(*object)->reason));
            });
    }
    std::vector<std::string> reasons;

private:
    // Declared after reasons and so destroyed before it: the vector the callback writes to exists
    // for as long as the subscription is held.
    platform::Subscription observation_;
};

class ConfigCellsTest : public ConfigWindowTest {};

TEST_F(ConfigCellsTest, FoundEntriesCanBeHiddenAndEntriesTheUserMadeRemoved) {
    setEntries({app("Atlas"), link("Bookmarks")});
    openWindow();
    struct Case {
        const char* name;
        bool checkboxShown;
        bool removeShown;
    };
    // The two controls exclude each other: Atlas, made with app(), has the checkbox and no remove
    // button; Bookmarks, made with link(), has the remove button and no checkbox.
    for (const Case& c : {Case{"Atlas", true, false}, Case{"Bookmarks", false, true}}) {
        SCOPED_TRACE(c.name);
        const auto cell = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf(c.name));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->displayname.lock()->stringValue(), c.name);
        EXPECT_EQ(!cell->visibleCheckbox.lock()->isHidden(), c.checkboxShown);
        EXPECT_EQ(!cell->removeButton.lock()->isHidden(), c.removeShown);
        // Checked in both rounds, so the box has to be on for Bookmarks too, although it is hidden
        // there.
        EXPECT_EQ(cell->visibleCheckbox.lock()->state(), ControlStateValue::on);
    }
}

// A file the user added that went away: its row, made again when a click
// on a header sorts the list, is drawn from what was last found about the
// file without a look at the disk on the main thread, and shows that it
// cannot be reached once the worker pool has looked.
TEST_F(ConfigCellsTest, AGoneFilesRowIsDrawnWithoutWaitingForTheDiskAndThenShowsItIsGone) {
    const auto path = home() / "gone.txt";
    std::ofstream(path) << "x";
    const auto file = TableViewItem::initForExternalNonSpotlightObject(path.string());
    setEntries({file, link("Kept")});
    openWindow();
    // Lets the work started by opening the window finish, so that the icon check below starts from
    // a settled row.
    drain();
    const auto unknown = IconCache::shared()->customIconUnkownObject();
    // Looks up row and cell anew at each call, since the sort can move the entry and a reload can
    // give it another cell.
    auto entryCell = [&] { return cellAt<TableViewCellConfigEntry>("column_Entry", rowOf(file->name())); };
    ASSERT_NE(entryCell()->image.lock()->image(), unknown);
    std::filesystem::remove(path);
    // Longer ago than the answer holds.
    advance(10);

    const auto window = controller->window();
    kit::makeKey(window);
    const auto header = table->headerView();
    const platform::Rect comment = table->rectOfColumn(table->columnWithIdentifier("column_Comment"));
    {
        // Scoped to the click and its check, so whatever the later drain sets off stays out of the
        // count.
        StatCalls calls(path.string());
        // The x comes from the middle of the Comment column and the y from the middle of the
        // header; the point is then turned into window coordinates, because the click is sent to
        // the window.
        kit::click(window, header->convertPointToWindow({comment.midX(), header->bounds().midY()}));
        EXPECT_EQ(calls.count, 0) << "the file was looked at on the main thread";
    }
    // Without a sort the row would not have been made again, and the count of zero above would
    // prove nothing.
    ASSERT_EQ(filter()->configTableViewSortingBy(), ConfigEnumSortingBy::comment) << "the click did not sort";
    EXPECT_NE(entryCell()->image.lock()->image(), unknown) << "the answer it had, without waiting";
    drain();
    EXPECT_EQ(entryCell()->image.lock()->image(), unknown) << "the row did not hear that the file is gone";
}

TEST_F(ConfigCellsTest, TheColourIndicatorShowsTheEntrysColourOrTheControlBackground) {
    auto red = link("Red"), none = link("None"), clear = link("Clear");
    red->setColor(Color::sRGB(1, 0, 0));
    clear->setColor(Color::clear());
    setEntries({red, none, clear});
    openWindow();
    const Color background = Color::named("System", "controlBackgroundColor", Color::white());
    // None was never given a colour and Clear was given the transparent one. Both have to fall
    // back to the background, and the box itself is drawn in all three cases.
    for (const auto& [name, expected] : std::vector<std::pair<std::string, Color>>{
             {"Red", Color::sRGB(1, 0, 0)}, {"None", background}, {"Clear", background}}) {
        SCOPED_TRACE(name);
        const auto box = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf(name))->colorIndicator.lock();
        EXPECT_FALSE(box->isTransparent());
        EXPECT_EQ(box->fillColor(), expected);
    }
}

TEST_F(ConfigCellsTest, UncheckingVisibilityClearsTheHotkeyAndTheRowShowsAnEmptyRecorder) {
    auto atlas = app("Atlas");
    atlas->setHotkey(KeyCombo::make(Key::u, platform::modifierflags::command | platform::modifierflags::option));
    setEntries({atlas});
    openWindow();
    // Built after the set-up, so that the hotkey given to the entry above is not in the list of
    // changes.
    ChangeLog changes;
    const auto entryCell = cellAt<TableViewCellConfigEntry>("column_Entry", 0);
    // The handler is called by hand, so the state a click would have left in the checkbox is set
    // first.
    entryCell->visibleCheckbox.lock()->setState(ControlStateValue::off);
    entryCell->visibleCheckboxClick();
    EXPECT_FALSE(atlas->isVisible());
    EXPECT_FALSE(atlas->hotkey());
    // The comparison includes the order: the visibility is announced before the hotkey that is
    // lost with it.
    EXPECT_EQ(changes.reasons, (std::vector<std::string>{"visibilityChanged", "hotkeyChanged"}));
    // The row is reloaded for the changes once the click is handled.
    drain();
    EXPECT_FALSE(cellAt<TableViewCellConfigHotkey>("column_Hotkey", 0)->hotkey.lock()->keyCombo());
}

TEST_F(ConfigCellsTest, RemovingAnEntryTakesItsRowAway) {
    setEntries({link("Alpha"), link("Beta")});
    openWindow();
    cellAt<TableViewCellConfigEntry>("column_Entry", rowOf("Alpha"))->removeButtonClick();
    EXPECT_EQ(listedNames(), std::vector<std::string>{"Beta"});
    EXPECT_EQ(table->numberOfRows(), 1);
    // Removal does more than take the row away: it also leaves one record in the trash data.
    ASSERT_EQ(store()->trashData().size(), 1u);
}

TEST_F(ConfigCellsTest, EditedTokensBecomeTagsWithoutBlankOnesAndAsTyped) {
    struct Case {
        std::vector<std::string> typed;
        std::vector<std::string> stored;
    };
    // Tokens that are empty or hold only white space are dropped, but a token that is kept is not
    // trimmed: " a " is stored with both its spaces.
    const std::vector<Case> cases = {
        {{"a", "", "b"}, {"a", "b"}},
        {{"a", "   ", "\t"}, {"a"}},
        {{" a ", "b"}, {" a ", "b"}},
    };
    auto entry = link("Entry");
    setEntries({entry});
    openWindow();
    for (const auto& c : cases) {
        // No case types this tag, so a handler that stored nothing would be caught with "old"
        // still in place.
        entry->setTags({"old"});
        const auto cell = cellAt<TableViewCellConfigTags>("column_Tags", 0);
        cell->tokenField.lock()->setObjectValue(tokenFieldValue(c.typed));
        cell->tokenFieldDidEndEditing();
        EXPECT_EQ(entry->tags(), c.stored);
    }
}

TEST_F(ConfigCellsTest, TheSameTagsAgainOrAValueThatIsNoListStoreNothing) {
    auto entry = link("Entry");
    // Deliberately not in alphabetical order, so tags that came back sorted would fail the
    // comparison at the end.
    entry->setTags({"b", "a"});
    setEntries({entry});
    openWindow();
    ChangeLog changes;
    const auto cell = cellAt<TableViewCellConfigTags>("column_Tags", 0);
    cell->tokenField.lock()->setObjectValue(tokenFieldValue({"b", "a"}));
    cell->tokenFieldDidEndEditing();
    // A plain string in place of a token list. It must neither be split at its commas into three
    // tags nor be taken for an empty list, which would wipe the two tags there are.
    cell->tokenField.lock()->setObjectValue(platform::Value(std::string("a,b,c")));
    cell->tokenFieldDidEndEditing();
    EXPECT_EQ(entry->tags(), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(changes.reasons.empty());
}

TEST_F(ConfigCellsTest, TheStarClickedTwiceAnnouncesTwiceAndLeavesTheMark) {
    auto entry = link("Entry");
    setEntries({entry});
    openWindow();
    ChangeLog changes;
    auto cell = cellAt<TableViewCellConfigTags>("column_Tags", 0);
    // Unlike the visibility checkbox, the star is flipped by its handler, so no state is set
    // before the call.
    cell->checkboxFavoriteClick();
    EXPECT_TRUE(entry->isFavorite());
    // The change reloads the row: the next click goes to the cell shown now.
    cell = cellAt<TableViewCellConfigTags>("column_Tags", 0);
    EXPECT_TRUE(cell->checkboxFavorite.lock()->isChecked);
    cell->checkboxFavoriteClick();
    EXPECT_FALSE(entry->isFavorite());
    EXPECT_EQ(changes.reasons, (std::vector<std::string>{"favoriteChanged", "favoriteChanged"}));
}

TEST_F(ConfigCellsTest, ACombinationInUseIsRefusedAndClearingRemovesTheHotkey) {
    auto entry = link("Entry");
    // The three combinations in this test share their modifiers and differ only in the key (J, U
    // and K), so the key alone decides between refused and allowed.
    const auto mine = KeyCombo::make(Key::j, platform::modifierflags::command | platform::modifierflags::option);
    entry->setHotkey(mine);
    setEntries({entry});
    const auto used = KeyCombo::make(Key::u, platform::modifierflags::command | platform::modifierflags::option);
    auto other = HotKey::make("other", used, HotKey::ActionQueue::main, nullptr);
    // The live registration is what puts the combination in use, so it has to succeed before the
    // refusal can be tested.
    ASSERT_TRUE(other->registerHotKey());
    openWindow();
    const auto cell = cellAt<TableViewCellConfigHotkey>("column_Hotkey", 0);
    const auto recorder = cell->hotkey.lock();
    EXPECT_EQ(recorder->keyCombo(), mine);
    EXPECT_EQ(recorder->delegate(), cell) << "the recorder is styled with the cell as delegate";
    EXPECT_FALSE(cell->recordViewCanRecordKeyCombo(*recorder, used));
    const auto free = KeyCombo::make(Key::k, platform::modifierflags::command | platform::modifierflags::option);
    EXPECT_TRUE(cell->recordViewCanRecordKeyCombo(*recorder, free));
    cell->recordViewDidChangeKeyCombo(*recorder, free);
    EXPECT_EQ(entry->hotkey(), free);

    ChangeLog changes;
    // Clears the recorder itself instead of calling the cell, so the change has to reach the entry
    // by way of the recorder's delegate.
    cellAt<TableViewCellConfigHotkey>("column_Hotkey", 0)->hotkey.lock()->clear();
    EXPECT_FALSE(entry->hotkey());
    EXPECT_EQ(changes.reasons, std::vector<std::string>{"hotkeyChanged"});
    // Gives the combination back, so that it is free again for whatever runs next.
    other->unregisterHotKey();
}

TEST_F(ConfigCellsTest, ControlsOfACellWhoseEntryIsGoneDoNothing) {
    auto cell = std::make_shared<TableViewCellConfigTags>();
    auto star = std::make_shared<DrawnCheckBoxFavorite>();
    // The cell holds its controls weakly, as the lock() calls in the other tests show, so the
    // local star is what keeps this box alive.
    cell->checkboxFavorite = star;
    {
        // Never handed to setEntries, so the end of this scope drops the only reference the test
        // holds.
        auto entry = link("Short-lived");
        cell->setTableViewItem(entry);
    }
    // No token field was attached either, so the handler has to cope without its control as well
    // as without its entry.
    cell->tokenFieldDidEndEditing();
    cell->checkboxFavoriteClick();
    EXPECT_TRUE(star->isChecked) << "only the star itself flips";
    // This cell has neither an entry nor controls. Nothing is checked after the three calls: the
    // test passes if they return.
    auto entryCell = std::make_shared<TableViewCellConfigEntry>();
    entryCell->removeButtonClick();
    entryCell->colorButtonClick();
    entryCell->visibleCheckboxClick();
}

}  // namespace
