/*
 * Exercises the configuration window's table as a whole: drops, double clicks, selection, editing,
 * sorting, reloads, and what opening and closing the window sets off. Tests set the entries, open
 * the window and act through the table, its content controller or simulated input, then compare
 * the list, the store and the notifications posted. Work that is put off, such as the look at
 * dropped files or the reload of a changed row, needs a drain before its result can be read. The
 * fixture adds helpers that build files and drags, and it remembers the last selection announced.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ConfigWindowTestSupport.h"
#include "app/AppDelegate.h"
#include "drawing/controls/CustomTextField.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Storyboard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "store/StoreConstants.h"
#include "support/KitHarness.h"
#include "support/PostCounter.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

class ConfigEntryTableTest : public ConfigWindowTest {
protected:
    // Returns the path of a small file that really exists. It may be called repeatedly: an
    // existing folder is accepted, and a file of the same name is overwritten.
    std::string file(const std::string& name) {
        const auto folder = home() / "dropped";
        std::filesystem::create_directories(folder);
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written before the path is handed out.
        std::ofstream(folder / name) << "x";
        return (folder / name).string();
    }
    // Puts files before links on a pasteboard of its own, so one drag cannot see what another
    // carried. With both lists empty the drag carries nothing, which is a case of its own below.
    static std::shared_ptr<platform::DraggingInfo> drag(const Strings& paths, const Strings& links = {}) {
        std::vector<std::shared_ptr<platform::PasteboardWriting>> writers;
        for (const auto& p : paths) writers.push_back(platform::pasteboardWriterForURL(platform::URL::fileURL(p)));
        // The parsed URL is dereferenced without a check, so each link passed in must be text that
        // parses.
        for (const auto& l : links) writers.push_back(platform::pasteboardWriterForURL(*platform::URL::fromString(l)));
        auto pasteboard = platform::Pasteboard::withUniqueName();
        pasteboard->writeObjects(writers);
        return std::make_shared<platform::DraggingInfo>(pasteboard, platform::dragoperation::every);
    }
    // Validates and, when that answers copy, performs the drop on row 0.
    bool drop(const std::shared_ptr<platform::DraggingInfo>& info) {
        const auto answer = content->validateDrop(*table, info, 0, platform::TableViewDropOperation::above);
        // A refusal ends here without acceptDrop being called, so false from this helper can come
        // from either step.
        if (answer == platform::dragoperation::none) return false;
        EXPECT_EQ(answer, platform::dragoperation::copy);
        EXPECT_EQ(table->dropRow(), -1) << "new entries go to the whole table";
        EXPECT_EQ(table->dropOperation(), platform::TableViewDropOperation::on);
        // Uses the target now held by the table, not the one proposed above: validation has turned
        // "above row 0" into "on row -1".
        const bool taken = content->acceptDrop(*table, info, table->dropRow(), table->dropOperation());
        // Files dropped are looked at on a worker and added after.
        drain();
        return taken;
    }
    // The selection the table last announced.
    std::optional<platform::IndexSet> announcedSelection;
    // Declared after announcedSelection, so the optional that the callback writes to is there
    // before the subscription starts and is destroyed after it.
    platform::Subscription selectionObservation = platform::NotificationCenter::defaultCenter().observe(
        Notifications::configTableViewSelectionDidChange, nullptr, [this](const platform::Notification& n) {
            const auto* rows = n.objectAs<platform::IndexSet>();
            // An empty set means that an empty selection was announced; nullopt means that nothing
            // has been announced or that the notification carried no index set. The reload test
            // relies on the difference.
            announcedSelection = rows ? std::optional<platform::IndexSet>(*rows) : std::nullopt;
        });
};

TEST_F(ConfigEntryTableTest, TheTableListsTheConfigurationListWithFourColumnsOfCells) {
    // Handed over in reverse order. The list is sorted by name, so Beta and its comment "b" are
    // expected in row 1.
    setEntries({link("Beta", "b"), link("Alpha", "a")});
    openWindow();
    EXPECT_EQ(listedNames(), (Strings{"Alpha", "Beta"}));
    ASSERT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(table->rectOfRow(1).height(), 40.0);
    EXPECT_TRUE(cellAt<TableViewCellConfigEntry>("column_Entry", 0));
    EXPECT_TRUE(cellAt<TableViewCellConfigTags>("column_Tags", 0));
    EXPECT_TRUE(cellAt<TableViewCellConfigHotkey>("column_Hotkey", 0));
    const auto comment = cellAt<TableViewCellConfigComment>("column_Comment", 1);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->commentField.lock()->stringValue(), "b");
    EXPECT_EQ(controller->window()->title(), "Configuration");
    EXPECT_EQ(controller->window()->subtitle(), "Modify Data");
}

TEST_F(ConfigEntryTableTest, TwentyFourFilesAreAddedButTwentyFiveAreRefused) {
    setEntries({link("Kept")});
    openWindow();
    Strings many;
    for (int i = 0; i < 25; ++i) many.push_back(file("doc" + std::to_string(i) + ".txt"));
    // One file too many refuses the whole drop: the first 24 are not added either, and the list
    // stays at its single link.
    EXPECT_FALSE(drop(drag(many)));
    EXPECT_EQ(listedNames().size(), 1u);

    // 23 files that exist plus one missing path make 24 dropped paths, which is accepted. They
    // give 23 new entries, or 24 together with the link.
    many.resize(23);
    many.push_back((home() / "missing.txt").string());  // gone before the drop: skipped
    PostCounter added(Notifications::datastorageFilesystemObjectAddedOrModified);
    EXPECT_TRUE(drop(drag(many)));
    // One announcement covers the whole drop, not one for each file.
    EXPECT_EQ(added.count, 1);
    EXPECT_EQ(store()->allData()->count(), 24u) << "the link and the 23 files that exist";
    EXPECT_EQ(table->numberOfRows(), 24);
}

TEST_F(ConfigEntryTableTest, AMissingFileIsSkippedButTheDropStillCounts) {
    setEntries({link("Kept")});
    openWindow();
    PostCounter added(Notifications::datastorageFilesystemObjectAddedOrModified);
    // The file is looked at only after the drop has been accepted, so the answer is true and the
    // announcement is still posted, although the list does not change.
    EXPECT_TRUE(drop(drag({(home() / "nothing-here.txt").string()})));
    EXPECT_EQ(added.count, 1);
    EXPECT_EQ(listedNames(), Strings{"Kept"});
}

TEST_F(ConfigEntryTableTest, OfSeveralDroppedLinksOnlyTheFirstIsAdded) {
    setEntries({link("Kept")});
    openWindow();
    PostCounter added(Notifications::datastorageURLAddedOrModified);
    EXPECT_TRUE(drop(drag({}, {"https://first.example/page", "https://second.example/"})));
    EXPECT_EQ(added.count, 1);
    // Kept and the first link; the second link is passed over without turning the drop into a
    // refusal.
    ASSERT_EQ(store()->allData()->count(), 2u);
    EXPECT_TRUE(store()->entryWithPath("https://first.example/page"));
    // The same link again is a duplicate: the drop is refused.
    EXPECT_FALSE(drop(drag({}, {"https://first.example/page"})));
    // A drag with neither files nor links is refused as well.
    EXPECT_FALSE(drop(drag({})));
}

TEST_F(ConfigEntryTableTest, ADoubleClickEditsOnlyLinksTheUserMade) {
    auto shortcut = TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=Go", "Go", "");
    setEntries({app("Atlas"), shortcut, link("Mine")});
    openWindow();
    for (const char* name : {"Atlas", "Go"}) {
        // The handler is called directly, with no mouse event behind it, so the selection is what
        // tells it which entry is meant.
        table->selectRowIndexes(platform::IndexSet::withIndex(rowOf(name)), false);
        content->tableViewDoubleClick();
        EXPECT_TRUE(content->presentedViewControllers().empty()) << name;
    }
    table->selectRowIndexes(platform::IndexSet::withIndex(rowOf("Mine")), false);
    content->tableViewDoubleClick();
    EXPECT_EQ(content->presentedViewControllers().size(), 1u);
}

// An entry's name and path are labels: a click on them selects the row, as
// anywhere else in it; the comment is edited once its row is selected.
TEST_F(ConfigEntryTableTest, AClickOnANameOrPathSelectsTheRowAndTheCommentEditsInTheSelectedRow) {
    const auto beta = link("Beta");
    setEntries({link("Alpha"), beta});
    openWindow();
    // Needed for the simulated input: the text typed further down goes to the key window.
    kit::makeKey(controller->window());
    for (const char* name : {"Alpha", "Beta"}) {
        const auto entry = cellAt<TableViewCellConfigEntry>("column_Entry", rowOf(name));
        for (const auto& label : {entry->displayname.lock(), entry->path.lock()}) {
            // Cleared before each click; otherwise the click on the path would pass on the
            // selection that the click on the name had left.
            table->deselectAll();
            kit::clickView(label);
            EXPECT_EQ(table->selectedRow(), rowOf(name)) << name;
            // The label must not take the focus, so the table has to be first responder after the
            // click.
            EXPECT_EQ(controller->window()->firstResponder(), table) << name;
        }
    }
    const auto comment = cellAt<TableViewCellConfigComment>("column_Comment", rowOf("Beta"))->commentField.lock();
    // The loop ended with a click on Beta's path, so Beta's row is already selected, and a single
    // click is enough to open the editor.
    kit::clickView(comment);
    ASSERT_TRUE(comment->currentEditor()) << "the row of the comment is selected";
    kit::typeText("later");
    // Return ends the editing; the entry's comment is read only after that.
    kit::pressKey(platform::keycode::returnKey, "\r");
    EXPECT_EQ(beta->comment(), "later");
}

TEST_F(ConfigEntryTableTest, AChangedEntryReloadsItsRow) {
    auto beta = link("Beta");
    setEntries({link("Alpha"), beta});
    openWindow();
    const auto before = cellAt<TableViewCellConfigComment>("column_Comment", 1);
    beta->setComment("new words");
    // Once the main queue comes to it, with every change of the turn.
    drain();
    const auto after = cellAt<TableViewCellConfigComment>("column_Comment", 1);
    EXPECT_EQ(after->commentField.lock()->stringValue(), "new words");
    // Alpha's comment is still empty, so the new words reached no row but Beta's.
    EXPECT_EQ(cellAt<TableViewCellConfigComment>("column_Comment", 0)->commentField.lock()->stringValue(), "");
}

TEST_F(ConfigEntryTableTest, ClickingAHeaderTwiceFlipsTheOrderAndFiltersEachTime) {
    // The comments are chosen to give an order unlike that of the names: aa, mm, zz puts Beta
    // first, then Gamma, then Alpha, and the reverse puts Alpha first.
    setEntries({link("Alpha", "zz"), link("Beta", "aa"), link("Gamma", "mm")});
    openWindow();
    const long commentColumn = table->columnWithIdentifier("column_Comment");
    table->clickColumnHeader(commentColumn);
    EXPECT_EQ(filter()->configTableViewSortingBy(), ConfigEnumSortingBy::comment);
    EXPECT_EQ(filter()->configTableViewSortingOrder(), ConfigEnumSortingOrder::ascending);
    EXPECT_EQ(listedNames(), (Strings{"Beta", "Gamma", "Alpha"}));
    // A second click on the same header keeps the column and turns the order round.
    table->clickColumnHeader(commentColumn);
    EXPECT_EQ(filter()->configTableViewSortingOrder(), ConfigEnumSortingOrder::descending);
    EXPECT_EQ(listedNames(), (Strings{"Alpha", "Gamma", "Beta"}));
    // Reads the top cell as well, so that the table has to show the new order and not just the
    // list of names.
    EXPECT_EQ(cellAt<TableViewCellConfigEntry>("column_Entry", 0)->displayname.lock()->stringValue(), "Alpha");
}

TEST_F(ConfigEntryTableTest, AReloadKeepsTheSelectedEntryWhereverItMoved) {
    auto alpha = link("Alpha"), beta = link("Beta");
    setEntries({alpha, beta});
    openWindow();
    table->selectRowIndexes(platform::IndexSet::withIndex(rowOf("Beta")), false);
    // Alpha is in row 0 and Beta in row 1.
    ASSERT_EQ(announcedSelection, platform::IndexSet::withIndex(1));
    // A new entry sorts before the selected one.
    store()->addToAllData(link("Aaron"));
    filter()->applyFilter();
    // Aaron takes row 0 and Alpha row 1, so Beta is now in row 2. Had the reload kept the index
    // instead of the entry, row 1 would have left Alpha selected.
    EXPECT_EQ(table->selectedRowIndexes(), platform::IndexSet::withIndex(2));
    EXPECT_EQ(announcedSelection, platform::IndexSet::withIndex(2));

    // When it is gone, the selection that is left is still announced.
    announcedSelection.reset();
    filter()->setConfigTableViewSearchString("alpha");
    // The reset above left nullopt, so an empty set can only come from a new announcement, made
    // when the search took Beta out of the list.
    EXPECT_EQ(announcedSelection, platform::IndexSet());
}

TEST_F(ConfigEntryTableTest, HotkeysArePausedWhileShownAndTheListIsSavedAndEmptiedOnClosing) {
    // As at launch: nothing is saved before the stored values were read.
    AppDelegate::shared()->config->loadConfig();
    setEntries({link("Alpha")});
    openWindow();
    EXPECT_TRUE(HotKeyManager::shared()->hotkeysPaused());
    // Shows that the key is absent while the window is open, so finding it later proves that
    // closing wrote it.
    EXPECT_FALSE(platform::UserDefaults::standard()->objectForKey("launchedBefore"));
    closeWindow();
    // Closing can leave work in the queue, which has to run before the effects are checked.
    drain();
    EXPECT_FALSE(HotKeyManager::shared()->hotkeysPaused());
    EXPECT_TRUE(platform::UserDefaults::standard()->objectForKey("launchedBefore")) << "the configuration was saved";
    EXPECT_TRUE(listedNames().empty());
}

}  // namespace
