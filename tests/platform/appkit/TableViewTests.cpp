/*
 * Tests a table view by what it asks its data source and delegate, and by what clicks, drags,
 * scrolling and text edits do to it. A recording source writes the questions and notices it gets
 * into a shared list, which tests clear before the step they examine and then compare. The main
 * fixture shows rows 20 high through a scroll view 100 high, so positions can be worked out by
 * hand. Cells come from factories registered under an identifier, and counting the factory's runs
 * tells a recycled cell from a new one. Further fixtures cover rows dragged out and rows with
 * editable fields.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "KitTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "support/FreltTest.h"
#include "support/KitHarness.h"

using namespace platform;
using kittest::Calls;

namespace {

// Shared by the dragged rows and the view that receives them: the drag reaches that view because
// both use this same type.
const std::string kTableEntryPathType = "org.frelt.Frelt.mainTableViewItemPath";

// A cell that writes the background styles its row gives it.
class RecordingCell : public TableCellView {
public:
    explicit RecordingCell(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    void setBackgroundStyle(BackgroundStyle style) override {
        // Written before the base class acts and without comparing to the current style, so a
        // repeated style shows up as a repeated line.
        calls_->push_back("style " + std::to_string(int(style)));
        TableCellView::setBackgroundStyle(style);
    }

private:
    std::shared_ptr<Calls> calls_;
};

// Data source and delegate that write every call as a line.
class RecordingTable : public TableViewDataSource, public TableViewDelegate {
public:
    explicit RecordingTable(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}

    std::shared_ptr<Calls> calls;
    // The table keeps its own count, so after changing this a test has to tell it, with
    // reloadData, noteNumberOfRowsChanged or removeRowsAtIndexes.
    long rows = 3;
    // The helpers that turn a row into a point multiply by this value. They do not know about the
    // common height in "every", so tests that set that one give coordinates themselves.
    double height = 20;
    bool allowSelection = true;
    // Turned off where heights are beside the point, above all with 100000 rows, where the log
    // would get a line for each.
    bool logHeights = true;
    // Lets a test decide on a drop and retarget it through the table it is handed. While empty,
    // drops are answered with copy.
    std::function<DragOperation(TableView&, long, TableViewDropOperation)> validate;

    long numberOfRowsInTableView(TableView&) override {
        calls->push_back("numberOfRows");
        return rows;
    }
    double heightOfRow(TableView&, long row) override {
        if (logHeights) calls->push_back("heightOfRow " + std::to_string(row));
        return height;
    }
    // One height for all rows, when set.
    std::optional<double> every;
    // Returning nothing sends the table back to heightOfRow for each row, and that case is not
    // logged, so the expected lists of ordinary tests do not mention it.
    std::optional<double> heightOfEveryRow(TableView&) override {
        if (every) calls->push_back("heightOfEveryRow");
        return every;
    }
    bool isGroupRow(TableView&, long row) override {
        calls->push_back("isGroupRow " + std::to_string(row));
        return false;
    }
    // Null leaves the row view to the table, which makes a plain one; the tests still find a row
    // view for these rows.
    std::shared_ptr<TableRowView> rowViewForRow(TableView&, long row) override {
        calls->push_back("rowViewForRow " + std::to_string(row));
        return nullptr;
    }
    std::shared_ptr<View> viewForTableColumn(TableView& table, const std::shared_ptr<TableColumn>& column,
                                             long row) override {
        // A call without a column is written as "-", so it can be told from one for a real column.
        calls->push_back("viewFor " + (column ? column->identifier() : std::string("-")) + " " + std::to_string(row));
        // Goes through the table rather than making a cell directly, so a pooled cell is used when
        // there is one and the registered factory runs when there is none.
        return table.makeViewWithIdentifier("Cell", nullptr);
    }
    void didAddRowView(TableView&, const std::shared_ptr<TableRowView>&, long row) override {
        calls->push_back("didAddRowView " + std::to_string(row));
    }
    void didRemoveRowView(TableView&, const std::shared_ptr<TableRowView>&, long row) override {
        calls->push_back("didRemoveRowView " + std::to_string(row));
    }
    // The question is logged whatever the answer, which lets a test tell "asked and refused" from
    // "not asked".
    bool shouldSelectRow(TableView&, long row) override {
        calls->push_back("shouldSelectRow " + std::to_string(row));
        return allowSelection;
    }
    void tableViewSelectionDidChange(const Notification&) override { calls->push_back("selectionDidChange"); }
    DragOperation validateDrop(TableView& table, const std::shared_ptr<DraggingInfo>&, long row,
                               TableViewDropOperation op) override {
        calls->push_back("validateDrop " + std::to_string(row) + (op == TableViewDropOperation::on ? " on" : " above"));
        return validate ? validate(table, row, op) : dragoperation::copy;
    }
    bool acceptDrop(TableView&, const std::shared_ptr<DraggingInfo>&, long row, TableViewDropOperation op) override {
        calls->push_back("acceptDrop " + std::to_string(row) + (op == TableViewDropOperation::on ? " on" : " above"));
        return true;
    }
    // By now the table already holds the new descriptors, so those are read from it. Of the old
    // ones just the number is written: after a first click on column "comment" the line is "sort
    // comment+ (was 0)".
    void sortDescriptorsDidChange(TableView& table, const std::vector<SortDescriptor>& old) override {
        std::string line = "sort";
        for (const auto& d : table.sortDescriptors()) line += " " + d.key() + (d.ascending() ? "+" : "-");
        line += " (was " + std::to_string(old.size()) + ")";
        calls->push_back(line);
    }
};

// Receives the table's actions.
class ActionTarget : public Object {
public:
    ActionTarget(std::shared_ptr<Calls> calls, std::shared_ptr<TableView> table) {
        // The table is held weakly, so the target does not keep it alive. The pointer is locked
        // without a check, so the table must still exist when an action fires.
        auto record = [calls, weak = std::weak_ptr<TableView>(table)](const std::string& name) {
            return [calls, weak, name](const std::shared_ptr<Object>&) {
                // clickedRow is read at the moment the action arrives, so the line shows what a
                // real handler would see there.
                calls->push_back(name + " clickedRow " + std::to_string(weak.lock()->clickedRow()));
            };
        };
        // Tests pass these same strings, colon included, to setAction and setDoubleAction.
        registerAction("open:", record("open"));
        registerAction("doubleOpen:", record("doubleOpen"));
    }
};

// A window whose content is a scroll view 300 x 100 holding a one-column
// table with rows 20 high: five rows show at a time.
class TableViewTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        window = std::make_shared<Window>(Rect(0, 0, 300, 100));
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 100));
        window->contentView()->addSubview(scroll);
        table = std::make_shared<TableView>(Rect(0, 0, 300, 100));
        table->addTableColumn(std::make_shared<TableColumn>("main"));
        // Registered before the data source is set and before rows are loaded, since
        // viewForTableColumn depends on this identifier having a factory. The counter goes up for
        // cells really made, not for those taken from the pool.
        table->registerViewFactory("Cell", [this] {
            ++cellsMade;
            return std::make_shared<RecordingCell>(styles);
        });
        // One object plays both parts, so questions to the data source and to the delegate fall
        // into a single ordered list.
        table->setDataSource(source);
        table->setDelegate(source);
        scroll->setDocumentView(table);
        kit::makeKey(window);
    }

    // The middle of a row in window coordinates.
    Point rowPoint(long row, double fraction = 0.5) {
        // The fraction is the position within the row: with height 20, row 1 at 0.1 is y 22 and at
        // 0.9 is y 38, near its upper and lower edge. Converting through the table takes scrolling
        // into account.
        return table->convertPointToWindow({150, row * source->height + source->height * fraction});
    }
    // The rows that have views at the moment, which includes the margin beyond the visible part,
    // in the order the table lists them.
    std::vector<long> shownRows() {
        std::vector<long> rows;
        table->enumerateAvailableRowViews([&](const auto&, long row) { rows.push_back(row); });
        return rows;
    }

    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    // Kept apart from the other list so that style changes do not disturb comparisons of delegate
    // calls.
    std::shared_ptr<Calls> styles = std::make_shared<Calls>();
    std::shared_ptr<RecordingTable> source = std::make_shared<RecordingTable>(calls);
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<TableView> table;
    int cellsMade = 0;
};

TEST_F(TableViewTest, ReloadAsksForTheRowsThenMakesTheVisibleOnesInOrder) {
    calls->clear();
    table->reloadData();
    // The count comes first, then the heights of all rows, since the layout must be known before
    // the visible rows can be chosen. After that one row is finished before the next is begun, and
    // didAddRowView comes when its cell is in place.
    EXPECT_EQ(*calls, (Calls{"numberOfRows", "heightOfRow 0", "heightOfRow 1", "heightOfRow 2",
                             "isGroupRow 0", "rowViewForRow 0", "viewFor main 0", "didAddRowView 0",
                             "isGroupRow 1", "rowViewForRow 1", "viewFor main 1", "didAddRowView 1",
                             "isGroupRow 2", "rowViewForRow 2", "viewFor main 2", "didAddRowView 2"}));
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->rectOfRow(2), Rect(0, 40, 300, 20));
    // The table fills the clip view, so a click below the rows still hits it.
    EXPECT_EQ(table->frame().size, (Size{300, 100}));
    // A cell's frame is relative to its row view, so it starts at y 0 although row 1 itself starts
    // at y 20.
    EXPECT_EQ(table->viewAtColumn(0, 1, false)->frame(), Rect(0, 0, 300, 20));
}

TEST_F(TableViewTest, ReloadDropsSelectedRowsThatAreGoneAndSaysSoOnce) {
    table->reloadData();
    table->selectRowIndexes(IndexSet{2}, false);
    // Growing the table leaves the selection alone; the case below shrinks it to two rows, so that
    // index 2 no longer exists.
    source->rows = 5;
    calls->clear();
    table->reloadData();
    EXPECT_EQ(std::count(calls->begin(), calls->end(), "selectionDidChange"), 0) << "row 2 still exists";
    EXPECT_EQ(table->selectedRow(), 2);

    source->rows = 2;
    calls->clear();
    table->reloadData();
    // Being the last line, the notice arrives after the rows have been rebuilt, so a handler sees
    // the table in its new state.
    EXPECT_EQ(calls->back(), "selectionDidChange");
    EXPECT_EQ(std::count(calls->begin(), calls->end(), "selectionDidChange"), 1);
    EXPECT_EQ(table->selectedRow(), -1);
}

TEST_F(TableViewTest, OnlyTheVisibleRowsAndAMarginAreMadeAndScrollingRecyclesThem) {
    source->rows = 100000;
    source->logHeights = false;
    table->reloadData();
    // 100000 rows of 20 each. The frame covers them all even though seven rows have views.
    EXPECT_EQ(table->frame().height(), 2000000);
    EXPECT_EQ(shownRows(), (std::vector<long>{0, 1, 2, 3, 4, 5, 6})) << "five visible rows and two below";
    EXPECT_EQ(cellsMade, 7);
    EXPECT_EQ(table->rowAtPoint({10, 1999990}), 99999);

    calls->clear();
    table->scrollRowToVisible(100);
    // Row 100 covers y 2000..2020, so the smallest scroll that shows it whole puts the top at 2020
    // - 100 = 1920. Rows 96 to 100 are then visible, and two more on either side make 94 to 102.
    EXPECT_EQ(scroll->documentVisibleRect().minY(), 1920) << "row 100 at the bottom";
    Calls expected;
    // The removals come first on purpose: they put seven cells into the pool, from which the nine
    // new rows are then served. Making rows before removing the old ones would cost nine new cells
    // instead of two.
    for (long r = 0; r <= 6; ++r) expected.push_back("didRemoveRowView " + std::to_string(r));
    for (long r = 94; r <= 102; ++r) {
        for (auto call : {"isGroupRow ", "rowViewForRow ", "viewFor main ", "didAddRowView "})
            expected.push_back(call + std::to_string(r));
    }
    EXPECT_EQ(*calls, expected);
    EXPECT_EQ(cellsMade, 9) << "seven cells came back from the reuse pool, two were new";
    // With false the lookup just reports what is there; with true it builds the view for a row far
    // out of sight.
    EXPECT_EQ(table->viewAtColumn(0, 3, false), nullptr);
    EXPECT_NE(table->viewAtColumn(0, 3, true), nullptr) << "made on request";

    // Scrolling by a few rows keeps the rows still in view.
    calls->clear();
    // Row 103 ends at 2080, so the top moves to 1980 and rows 99 to 103 are visible, 97 to 105
    // with the margin. Rows up to 102 already had views, which leaves 103, 104 and 105 to make.
    // Row 3, made on request above, is gone again.
    table->scrollRowToVisible(103);
    EXPECT_EQ(std::count_if(calls->begin(), calls->end(), [](auto& c) { return c.rfind("viewFor", 0) == 0; }), 3);
    EXPECT_EQ(shownRows(), (std::vector<long>{97, 98, 99, 100, 101, 102, 103, 104, 105}));
}

TEST_F(TableViewTest, RowsThatShareOneHeightAreLaidOutWithoutAskingForEach) {
    source->every = 30;
    source->rows = 4;
    calls->clear();
    table->reloadData();
    // One question replaces the one per row, which matters for large tables: the layout can then
    // be computed without walking through the rows.
    EXPECT_EQ(std::count(calls->begin(), calls->end(), "heightOfEveryRow"), 1);
    EXPECT_EQ(std::count_if(calls->begin(), calls->end(), [](auto& c) { return c.rfind("heightOfRow", 0) == 0; }), 0);
    EXPECT_EQ(table->rectOfRow(3), Rect(0, 90, 300, 30));

    // Rows added later go below the others at the same height.
    source->rows = 6;
    // No reload here: the table learns the new count alone and extends its layout, so row 5 starts
    // at 5 x 30 = 150.
    table->noteNumberOfRowsChanged();
    EXPECT_EQ(table->rectOfRow(5), Rect(0, 150, 300, 30));
    EXPECT_EQ(table->rowAtPoint({10, 155}), 5);

    // A height that is no height is the table's own, as for a single row.
    source->every = 0;
    // Zero is not usable as a height, so the table falls back to its own: row 5 then starts at 5 x
    // 24 = 120.
    table->setRowHeight(24);
    table->reloadData();
    EXPECT_EQ(table->rectOfRow(5), Rect(0, 120, 300, 24));
}

TEST_F(TableViewTest, TheReusePoolHandsViewsBackByIdentifier) {
    int otherMade = 0;
    table->registerViewFactory("Other", [&] {
        ++otherMade;
        return std::make_shared<TableCellView>();
    });
    auto a = table->makeViewWithIdentifier("Cell", nullptr);
    auto b = table->makeViewWithIdentifier("Other", nullptr);
    // The table puts the identifier on the view, since neither factory does. It is also what later
    // decides which pool the view returns to.
    EXPECT_EQ(a->identifier(), "Cell");
    EXPECT_EQ(b->identifier(), "Other");
    // No factory and nothing pooled under this name gives null rather than a default view.
    EXPECT_EQ(table->makeViewWithIdentifier("Unknown", nullptr), nullptr);

    source->rows = 3;
    table->reloadData();
    // Which of the three cells row 0 gets back is up to the pool, so membership in this set is
    // checked instead of one particular pointer.
    std::set<View*> made;
    for (long r = 0; r < 3; ++r) made.insert(table->viewAtColumn(0, r, false).get());
    // Cells have been made for this test already, directly and by the reload, so the counts below
    // are relative to this one.
    const int before = cellsMade;
    source->rows = 1;
    // All three old cells are recycled before row 0 is rebuilt: one is used for it and two stay
    // behind.
    table->reloadData();
    EXPECT_EQ(cellsMade, before) << "row 0 got a cell back from the pool";
    EXPECT_TRUE(made.count(table->viewAtColumn(0, 0, false).get()));
    // The two cells of the rows that went wait in the "Cell" pool; "Other" has none.
    auto pooled1 = table->makeViewWithIdentifier("Cell", nullptr);
    auto pooled2 = table->makeViewWithIdentifier("Cell", nullptr);
    EXPECT_TRUE(made.count(pooled1.get()) && made.count(pooled2.get()));
    EXPECT_NE(pooled1, pooled2);
    // A pooled cell has been taken out of its old row, so it can be put into a new one.
    EXPECT_EQ(pooled1->superview(), nullptr);
    table->makeViewWithIdentifier("Cell", nullptr);
    EXPECT_EQ(cellsMade, before + 1) << "the pool is empty now";
    // The first "Other" view is still held by the test and was not part of a row, so it is not in
    // the pool and a second one has to be made.
    table->makeViewWithIdentifier("Other", nullptr);
    EXPECT_EQ(otherMade, 2);
}

TEST_F(TableViewTest, AClickSelectsOnMouseDownAndSendsTheActionOnMouseUp) {
    table->reloadData();
    auto target = std::make_shared<ActionTarget>(calls, table);
    table->setTarget(target);
    table->setAction("open:");
    calls->clear();

    // Selection belongs to the press and the action to the release, hence the separate comparisons
    // after each half of the click.
    kit::mouseDown(window, rowPoint(1));
    EXPECT_EQ(*calls, (Calls{"shouldSelectRow 1", "selectionDidChange"}));
    EXPECT_EQ(window->firstResponder(), table);
    kit::mouseUp(window, rowPoint(1));
    EXPECT_EQ(*calls, (Calls{"shouldSelectRow 1", "selectionDidChange", "open clickedRow 1"}));
    EXPECT_TRUE(table->rowViewAtRow(1, false)->isSelected());

    calls->clear();
    // The delegate is asked even for a row that is already selected. The action is sent too; just
    // the change notice is missing, as nothing changed.
    kit::click(window, rowPoint(1));
    EXPECT_EQ(*calls, (Calls{"shouldSelectRow 1", "open clickedRow 1"})) << "no change, no did-change";

    calls->clear();
    // A refusal stops the selection but not the action, and clickedRow names the refused row while
    // selectedRow stays at 1.
    source->allowSelection = false;
    kit::click(window, rowPoint(2));
    EXPECT_EQ(*calls, (Calls{"shouldSelectRow 2", "open clickedRow 2"}));
    EXPECT_EQ(table->selectedRow(), 1);

    // Below the last row: clickedRow -1, and the selection goes (it may be empty).
    calls->clear();
    // Three rows end at y 60, so y 90 hits the table but no row. The delegate is still set to
    // refuse and is not consulted: it is asked about selecting a row, not about clearing the
    // selection.
    kit::click(window, {150, 90});
    EXPECT_EQ(*calls, (Calls{"selectionDidChange", "open clickedRow -1"}));
    EXPECT_EQ(table->selectedRow(), -1);
    source->allowSelection = true;
    table->selectRowIndexes(IndexSet{0}, false);
    // Now the same click has to leave row 0 selected, and since the selection does not change
    // there is no notice, just the action.
    table->setAllowsEmptySelection(false);
    calls->clear();
    kit::click(window, {150, 90});
    EXPECT_EQ(*calls, (Calls{"open clickedRow -1"}));
    EXPECT_EQ(table->selectedRow(), 0);
}

TEST_F(TableViewTest, ADoubleClickSendsTheDoubleActionOnItsSecondMouseUp) {
    table->reloadData();
    auto target = std::make_shared<ActionTarget>(calls, table);
    table->setTarget(target);
    table->setDoubleAction("doubleOpen:");
    calls->clear();
    // The last argument is the click count. A double click is a click counted 1 followed by one
    // counted 2, as the system delivers it.
    kit::click(window, rowPoint(2), 0, 1);
    kit::click(window, rowPoint(2), 0, 2);
    EXPECT_EQ(*calls, (Calls{"shouldSelectRow 2", "selectionDidChange", "shouldSelectRow 2", "doubleOpen clickedRow 2"}))
        << "no single action is set, so the first click only selects";

    // With both actions set, the first click sends the single one and the second sends the double
    // one instead of it, not in addition. A handler for "open:" therefore runs before the one for
    // "doubleOpen:".
    table->setAction("open:");
    calls->clear();
    kit::click(window, rowPoint(0), 0, 1);
    kit::click(window, rowPoint(0), 0, 2);
    EXPECT_EQ(*calls, (Calls{"shouldSelectRow 0", "selectionDidChange", "open clickedRow 0", "shouldSelectRow 0",
                             "doubleOpen clickedRow 0"}));
}

TEST_F(TableViewTest, ARightClickOrAControlClickOnlySetsTheClickedRow) {
    table->reloadData();
    table->selectRowIndexes(IndexSet{0}, false);
    calls->clear();
    // A context menu works on clickedRow, so the row under the pointer is noted without asking the
    // delegate or touching the selection.
    kit::rightClick(window, rowPoint(2));
    EXPECT_EQ(table->clickedRow(), 2);
    EXPECT_EQ(table->clickedColumn(), 0);
    kit::click(window, rowPoint(1), modifierflags::control);
    EXPECT_EQ(table->clickedRow(), 1);
    EXPECT_TRUE(calls->empty()) << ::testing::PrintToString(*calls);
    EXPECT_EQ(table->selectedRow(), 0);
}

TEST_F(TableViewTest, SelectingByCodeAsksNothingAndTellsOnlyRealChanges) {
    table->reloadData();
    calls->clear();
    table->selectRowIndexes(IndexSet{2}, false);
    table->selectRowIndexes(IndexSet{2}, false);
    table->selectRowIndexes(IndexSet{7}, false);  // no such row: nothing to select
    // The two notices are from the first and the third call. The second selects the same row
    // again, and in the third, index 7 is dropped as out of range, which leaves an empty selection
    // in place of row 2.
    EXPECT_EQ(*calls, (Calls{"selectionDidChange", "selectionDidChange"}));
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet{});

    calls->clear();
    table->setAllowsMultipleSelection(true);
    table->selectRowIndexes(IndexSet{0}, false);
    // True adds to the selection instead of replacing it, so rows 0 and 2 are both selected, and
    // selectedRow then answers 2.
    table->selectRowIndexes(IndexSet{2}, true);
    EXPECT_EQ(table->selectedRowIndexes(), (IndexSet{0, 2}));
    EXPECT_EQ(table->selectedRow(), 2);
    EXPECT_EQ(std::count(calls->begin(), calls->end(), "selectionDidChange"), 2);
    EXPECT_EQ(std::count_if(calls->begin(), calls->end(), [](auto& c) { return c.rfind("should", 0) == 0; }), 0);
}

TEST_F(TableViewTest, RowsAreEmphasisedWhileTheTableIsFirstResponderAndCellsHearTheirStyle) {
    table->reloadData();
    auto other = std::make_shared<kittest::ResponderView>("other", calls);
    window->contentView()->addSubview(other);
    auto row0 = table->rowViewAtRow(0, false);
    // Making the rows may already have set styles; clearing here leaves the one line that
    // selecting causes.
    styles->clear();

    table->selectRowIndexes(IndexSet{0}, false);
    EXPECT_TRUE(row0->isSelected());
    EXPECT_FALSE(row0->isEmphasized());
    EXPECT_EQ(*styles, (Calls{"style 0"})) << "selected without focus: normal";

    window->makeFirstResponder(table);
    EXPECT_TRUE(row0->isEmphasized());
    // Emphasis follows the table's focus and is set on unselected rows too. A cell turns
    // emphasised when its row is both emphasised and selected, which is why the cell of row 1
    // below stays normal.
    EXPECT_TRUE(table->rowViewAtRow(1, false)->isEmphasized());
    EXPECT_EQ(std::static_pointer_cast<TableCellView>(table->viewAtColumn(0, 0, false))->backgroundStyle(),
              BackgroundStyle::emphasized);
    EXPECT_EQ(std::static_pointer_cast<TableCellView>(table->viewAtColumn(0, 1, false))->backgroundStyle(),
              BackgroundStyle::normal);

    window->makeFirstResponder(other);
    EXPECT_FALSE(row0->isEmphasized());
    EXPECT_EQ(std::static_pointer_cast<TableCellView>(table->viewAtColumn(0, 0, false))->backgroundStyle(),
              BackgroundStyle::normal);

    // A row made while the table has the focus starts emphasised, and its
    // selected cell with it.
    window->makeFirstResponder(table);
    // The reload builds the rows anew while the table has the focus. Row 0 stays selected through
    // it, so its cell has to get the emphasised style without any change of focus.
    source->rows = 4;
    table->reloadData();
    EXPECT_EQ(std::static_pointer_cast<TableCellView>(table->viewAtColumn(0, 0, false))->backgroundStyle(),
              BackgroundStyle::emphasized);
}

// A row view whose cells change its emphasis from inside setBackgroundStyle,
// as the entry cells do: the calls must settle.
class SelfEmphasisingCell : public TableCellView {
public:
    int calls = 0;
    // The count goes up before the row is called, so nested calls are counted as well. The row can
    // call back into this method before the outer call has stored its style, so an older style
    // might be stored last; the test therefore checks the style the cell ends with.
    void setBackgroundStyle(BackgroundStyle style) override {
        ++calls;
        // Without a row view above it the cell behaves as a plain one. The qualified call goes
        // straight to TableRowView's own version, past an override in a derived row.
        if (auto row = std::dynamic_pointer_cast<TableRowView>(superview())) row->TableRowView::setEmphasized(true);
        TableCellView::setBackgroundStyle(style);
    }
};

TEST_F(TableViewTest, ACellThatSetsItsRowsEmphasisDoesNotLoop) {
    auto row = std::make_shared<TableRowView>(Rect(0, 0, 100, 20));
    auto cell = std::make_shared<SelfEmphasisingCell>();
    row->addSubview(cell);
    // Selecting restyles the cell, the cell emphasises the row, and that restyles the cell again.
    // It ends because setting an emphasis the row already has must change nothing.
    row->setSelected(true);
    EXPECT_TRUE(row->isEmphasized());
    EXPECT_EQ(cell->backgroundStyle(), BackgroundStyle::emphasized);
    // The exact number of calls is left open; the bound is there to show that the exchange comes
    // to rest after a few.
    EXPECT_LT(cell->calls, 5);
}

TEST_F(TableViewTest, DropsAreProposedByPositionAndGoWhereValidationRetargetedThem) {
    table->registerForDraggedTypes({pasteboardtype::fileURL});
    table->reloadData();
    // Refuses drops between rows and accepts those on a row, redirecting two of them. setDropRow
    // is called from inside validation, and the target it sets is the one acceptDrop later gets.
    source->validate = [](TableView& t, long row, TableViewDropOperation op) {
        if (op != TableViewDropOperation::on) return dragoperation::none;
        if (row == 2) t.setDropRow(-1, TableViewDropOperation::on);  // the whole table
        if (row == 0) t.setDropRow(1, TableViewDropOperation::above);  // another row
        return dragoperation::copy;
    };
    auto pasteboard = Pasteboard::withUniqueName();
    pasteboard->writeObjects({pasteboardWriterForURL(URL::fileURL("/tmp/a.pdf"))});
    auto info = std::make_shared<DraggingInfo>(pasteboard, dragoperation::every);
    DragDispatcher drag(info);
    calls->clear();

    // With rows 20 high these points are y 30, 22, 38, 95 and 50. The middle of a row proposes a
    // drop on it, its upper edge one above it, its lower edge one above the next row, and the
    // space under the rows one above row 3, which is the end.
    EXPECT_EQ(drag.moveTo(window, rowPoint(1)), dragoperation::copy);
    EXPECT_EQ(drag.moveTo(window, rowPoint(1, 0.1)), dragoperation::none);
    EXPECT_EQ(drag.moveTo(window, rowPoint(1, 0.9)), dragoperation::none);
    EXPECT_EQ(drag.moveTo(window, {150, 95}), dragoperation::none);
    EXPECT_EQ(drag.moveTo(window, rowPoint(2)), dragoperation::copy);
    EXPECT_EQ(table->dropRow(), -1);
    EXPECT_TRUE(drag.drop());
    // The last validation was for row 2, yet -1 is accepted: the drop uses the retargeted place
    // and does not validate again.
    EXPECT_EQ(*calls, (Calls{"validateDrop 1 on", "validateDrop 1 above", "validateDrop 2 above",
                             "validateDrop 3 above", "validateDrop 2 on", "acceptDrop -1 on"}));

    // A drop moved to another row lands there, and the table shows it there.
    DragDispatcher second(info);
    // Row 0 is redirected to above row 1, so both the row and the kind of drop change.
    calls->clear();
    EXPECT_EQ(second.moveTo(window, rowPoint(0)), dragoperation::copy);
    EXPECT_EQ(table->dropRow(), 1);
    EXPECT_EQ(table->dropOperation(), TableViewDropOperation::above);
    EXPECT_TRUE(second.drop());
    EXPECT_EQ(*calls, (Calls{"validateDrop 0 on", "acceptDrop 1 above"}));
}

TEST_F(TableViewTest, ADragThatLeavesIsNotAccepted) {
    table->registerForDraggedTypes({pasteboardtype::fileURL});
    table->reloadData();
    auto pasteboard = Pasteboard::withUniqueName();
    pasteboard->writeObjects({pasteboardWriterForURL(URL::fileURL("/tmp/a.pdf"))});
    DragDispatcher drag(std::make_shared<DraggingInfo>(pasteboard, dragoperation::copy));
    drag.moveTo(window, rowPoint(0));
    // After the exit the dispatcher has no destination left, so the drop reports failure and the
    // table is not asked to accept it.
    drag.exit();
    EXPECT_FALSE(drag.drop());
    EXPECT_EQ(std::count_if(calls->begin(), calls->end(), [](auto& c) { return c.rfind("acceptDrop", 0) == 0; }), 0);

    // A drag whose pasteboard offers none of the registered types never reaches the table.
    auto text = Pasteboard::withUniqueName();
    text->writeObjects({pasteboardWriterForString("hello")});
    // Types are compared before the table is asked, so there is no destination and not even a
    // validateDrop call.
    DragDispatcher other(std::make_shared<DraggingInfo>(text, dragoperation::copy));
    calls->clear();
    EXPECT_EQ(other.moveTo(window, rowPoint(0)), dragoperation::none);
    EXPECT_EQ(other.destination(), nullptr);
    EXPECT_TRUE(calls->empty());
}

TEST_F(TableViewTest, RemovingRowsMovesTheRowsBelowAndTheSelection) {
    source->logHeights = false;
    table->reloadData();
    table->selectRowIndexes(IndexSet{2}, false);
    const auto cellOfRow2 = table->viewAtColumn(0, 2, false);
    // The data source has to be up to date before the table is told; the indexes passed to the
    // removal are those from before it.
    source->rows = 2;
    calls->clear();
    table->removeRowsAtIndexes(IndexSet{0}, tableviewanimation::slideUp);
    EXPECT_EQ(table->selectedRow(), 1) << "the selected row moved up";
    EXPECT_EQ(table->viewAtColumn(0, 1, false), cellOfRow2) << "its views moved with it";
    EXPECT_EQ(table->rowViewAtRow(1, false)->frame(), Rect(0, 20, 300, 20));
    // The same row is still selected, under the number 1 instead of 2, so this is not a change of
    // selection.
    EXPECT_EQ(std::count(calls->begin(), calls->end(), "selectionDidChange"), 0);

    source->rows = 1;
    // This time the selected row itself goes, which empties the selection and is announced.
    table->removeRowsAtIndexes(IndexSet{1}, tableviewanimation::effectFade);
    EXPECT_EQ(table->selectedRow(), -1);
    EXPECT_EQ(calls->back(), "selectionDidChange");
}

TEST_F(TableViewTest, HeaderClicksSortByTheColumnAndFlipTheOrderOnTheSecondClick) {
    auto second = std::make_shared<TableColumn>("comment");
    second->setSortDescriptorPrototype(SortDescriptor("comment"));
    // A column without a prototype has nothing to sort by, so both get one. The first column is
    // 120 wide, which puts x 200 in the second and x 50 in the first.
    table->tableColumns().front()->setSortDescriptorPrototype(SortDescriptor("application"));
    table->tableColumns().front()->setWidth(120);
    table->addTableColumn(second);
    auto header = std::make_shared<TableHeaderView>(Rect(0, 0, 300, 20));
    table->setHeaderView(header);
    // Added after the scroll view, so it lies over the table's top 20 and receives the clicks made
    // at y 10.
    window->contentView()->addSubview(header);
    calls->clear();

    kit::click(window, {200, 10});
    kit::click(window, {200, 10});
    kit::click(window, {50, 10});
    // The second click on a column flips its order. A click on another column puts that one in
    // front and keeps the old key behind it with its order, so rows equal by "application" stay
    // sorted by "comment", descending.
    EXPECT_EQ(*calls, (Calls{"sort comment+ (was 0)", "sort comment- (was 1)", "sort application+ comment- (was 1)"}));
    EXPECT_EQ(table->rectOfColumn(1), Rect(120, 0, 180, 100)) << "the last column takes the rest";
}

TEST_F(TableViewTest, ReloadingSomeRowsAsksOnlyForTheirCells) {
    table->reloadData();
    const int before = cellsMade;
    calls->clear();
    table->reloadDataForRowIndexes(IndexSet{1, 7}, IndexSet{0});
    // The row view stays: there is no isGroupRow, rowViewForRow or didAddRowView, just the request
    // for the cell.
    EXPECT_EQ(*calls, (Calls{"viewFor main 1"})) << "row 7 does not exist";
    EXPECT_EQ(cellsMade, before) << "the old cell went to the pool and came back";
    // One subview means that the old cell was taken out before the new one was put in.
    EXPECT_EQ(table->rowViewAtRow(1, false)->subviews().size(), 1u);
    EXPECT_EQ(table->viewAtColumn(0, 1, false)->superview(), table->rowViewAtRow(1, false));
}

TEST_F(TableViewTest, ButtonsInCellsTakeTheirClicksAndOtherClicksSelectTheRow) {
    // Shared because the factory and the button handlers copy what they capture; an int captured
    // by value would be counted up in their own copies.
    auto pressed = std::make_shared<int>(0);
    table->registerViewFactory("Cell", [pressed] {
        auto cell = std::make_shared<TableCellView>();
        auto button = std::make_shared<Button>(Rect(250, 2, 40, 16));
        button->setActionHandler([pressed](const std::shared_ptr<Control>&) { ++*pressed; });
        cell->addSubview(button);
        return cell;
    });
    table->reloadData();
    calls->clear();
    // Row 1 covers y 20..40, so this point is at 270, 10 in its cell, on the button at x 250..290
    // and y 2..18. The next click, at x 100, misses the button and goes to the row.
    kit::click(window, {270, 30});
    EXPECT_EQ(*pressed, 1);
    EXPECT_TRUE(calls->empty()) << ::testing::PrintToString(*calls);
    kit::click(window, {100, 30});
    EXPECT_EQ(*pressed, 1);
    EXPECT_EQ(*calls, (Calls{"shouldSelectRow 1", "selectionDidChange"}));
}

// A table whose rows drag out their path under the entry-path type.
class DraggableRows : public TableViewDataSource, public TableViewDelegate {
public:
    long numberOfRowsInTableView(TableView&) override { return 3; }
    std::shared_ptr<PasteboardWriting> pasteboardWriterForRow(TableView&, long row) override {
        // Null is how a row says that it cannot be dragged; rows 0 and 1 carry "/entries/0" and
        // "/entries/1".
        if (row == 2) return nullptr;
        auto item = std::make_shared<PasteboardItem>();
        item->setString("/entries/" + std::to_string(row), kTableEntryPathType);
        return item;
    }
};

// A view that takes entries and writes what it hears.
class EntryTarget : public View {
public:
    EntryTarget(Rect frame, std::shared_ptr<Calls> calls) : View(frame), calls_(std::move(calls)) {
        registerForDraggedTypes({kTableEntryPathType});
    }
    DragOperation draggingEntered(const std::shared_ptr<DraggingInfo>& info) override {
        // Records the operations the source allows, and answers move whatever they are.
        calls_->push_back("entered mask " + std::to_string(info->draggingSourceOperationMask()));
        return dragoperation::move;
    }
    DragOperation draggingUpdated(const std::shared_ptr<DraggingInfo>&) override {
        calls_->push_back("updated");
        return dragoperation::move;
    }
    void draggingExited(const std::shared_ptr<DraggingInfo>&) override { calls_->push_back("exited"); }
    bool prepareForDragOperation(const std::shared_ptr<DraggingInfo>&) override {
        calls_->push_back("prepare");
        return true;
    }
    bool performDragOperation(const std::shared_ptr<DraggingInfo>& info) override {
        // A pasteboard without the entry type is written as "-" instead of failing on an empty
        // optional.
        calls_->push_back("perform " + info->draggingPasteboard()->stringForType(kTableEntryPathType).value_or("-"));
        return true;
    }
    void concludeDragOperation(const std::shared_ptr<DraggingInfo>&) override { calls_->push_back("conclude"); }
    void draggingEnded(const std::shared_ptr<DraggingInfo>&) override { calls_->push_back("ended"); }

private:
    std::shared_ptr<Calls> calls_;
};

class TableDragTest : public FreltTest {};

TEST_F(TableDragTest, ARowDraggedOutCarriesItsWriterToADestination) {
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 100));
    auto table = std::make_shared<TableView>(Rect(0, 0, 200, 100));
    // This data source gives no heights, so the table's own applies: row 1 covers y 20..40 and row
    // 2 covers 40..60.
    table->setRowHeight(20);
    table->addTableColumn(std::make_shared<TableColumn>("c"));
    auto rows = std::make_shared<DraggableRows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    // The source allows no operation at all. The destination sees this as mask 0 and can still
    // take the drop.
    table->setDraggingSourceOperationMask(dragoperation::none, true);
    auto calls = std::make_shared<Calls>();
    auto target = std::make_shared<EntryTarget>(Rect(200, 0, 200, 100), calls);
    window->contentView()->addSubview(table);
    window->contentView()->addSubview(target);
    kit::makeKey(window);
    table->reloadData();

    // A small wobble is no drag; a real move is.
    kit::mouseDown(window, {50, 30});
    // Two across and one down from the press stays a click; the next event, 10 across, is far
    // enough to begin the session.
    Application::shared()->sendEvent(Event::mouseEvent(EventType::leftMouseDragged, {52, 31}, 0, window));
    EXPECT_EQ(DraggingSession::current(), nullptr);
    Application::shared()->sendEvent(Event::mouseEvent(EventType::leftMouseDragged, {60, 30}, 0, window));
    auto session = DraggingSession::current();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->source(), table);
    EXPECT_EQ(session->draggingItems().size(), 1u);
    // The dragged image's frame is the row's rectangle in the table, not the spot under the
    // pointer.
    EXPECT_EQ(session->draggingItems()[0].draggingFrame, Rect(0, 20, 200, 20));
    EXPECT_EQ(session->draggingPasteboard()->stringForType(kTableEntryPathType), "/entries/1");

    // Plays the part of the system during the drag: the session has supplied the info, and the
    // dispatcher finds the view under each point. The target starts at x 200, so the first move is
    // not recorded, the second enters and the third updates.
    DragDispatcher drag(session->draggingInfo());
    drag.moveTo(window, {100, 50});  // over the table, which takes no entries
    drag.moveTo(window, {300, 50});
    drag.moveTo(window, {310, 50});
    EXPECT_TRUE(drag.drop());
    // The order a destination can rely on: prepare must agree before perform is called, and
    // conclude and ended follow a successful drop.
    EXPECT_EQ(*calls, (Calls{"entered mask 0", "updated", "prepare", "perform /entries/1", "conclude", "ended"}));

    // A row without a writer starts no drag.
    kit::mouseUp(window, {60, 30});
    kit::mouseDown(window, {50, 50});
    Application::shared()->sendEvent(Event::mouseEvent(EventType::leftMouseDragged, {50, 80}, 0, window));
    // The earlier session is still the current one, so comparing with it, not with null, shows
    // that no new one has begun.
    EXPECT_EQ(DraggingSession::current(), session);
}

}  // namespace

namespace {

// Rows of three cells' worth in one column: an editable field "a" at the
// left, a label in the middle, an editable field "b" at the right, and an
// empty strip between them.
class EditableRowsTest : public TableViewTest {
protected:
    // Keeps the fields of one cell together, so that a test can name them without searching the
    // cell's subviews.
    struct Row {
        std::shared_ptr<TextField> a, label, b;
    };
    // Remembers what each field's edits ended with.
    class EndRecorder : public ControlTextEditingDelegate {
    public:
        // Writes the field's text at the end of the edit and the movement that ended it, as in
        // "end Tea movement 16" for Return. A notification without a text field gives "?" for the
        // text.
        explicit EndRecorder(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
        void controlTextDidEndEditing(const Notification& n) override {
            auto field = notificationObject<TextField>(n);
            calls_->push_back("end " + (field ? field->stringValue() : std::string("?")) + " movement " +
                              std::to_string(textMovement(n)));
        }

    private:
        std::shared_ptr<Calls> calls_;
    };

    void SetUp() override {
        TableViewTest::SetUp();
        // Replaces the plain cells of the base fixture. A field from here has this fixture's
        // recorder as its delegate; the label is added without one, as it is not meant to be
        // edited.
        table->registerViewFactory("Cell", [this] {
            auto cell = std::make_shared<TableCellView>(Rect(0, 0, 300, 20));
            auto field = [&](Rect frame) {
                auto f = TextField::textField();
                f->setFrame(frame);
                f->setDelegate(ends);
                cell->addSubview(f);
                return f;
            };
            auto a = field(Rect(2, 2, 90, 16));
            auto label = TextField::label("label");
            label->setFrame(Rect(100, 2, 60, 16));
            cell->addSubview(label);
            auto b = field(Rect(200, 2, 90, 16));
            // One entry for each cell made, not for each row: a recycled cell can serve another
            // row later, so the entry says nothing about the row.
            made.push_back({a, label, b});
            return cell;
        });
        // Five rows of 20 fill the height of 100 exactly, so the rows used in these tests are
        // visible without scrolling.
        source->rows = 5;
        table->reloadData();
    }
    // The fields of a shown row.
    Row row(long r) {
        // Finds the entry by asking which cell now stands in the row, so it stays right after
        // cells have been recycled.
        auto cell = table->viewAtColumn(0, r, false);
        for (const auto& m : made)
            if (m.a->superview() == cell) return m;
        // Marks the test as failed but does not stop it; the fields returned are null, so a caller
        // must not use them as if they were there.
        ADD_FAILURE() << "row " << r << " is not shown";
        return {};
    }
    // Half a row height down, so the point lies on the fields, which cover y 2..18; x is measured
    // from the table's left edge.
    Point at(long r, double x) { return table->convertPointToWindow({x, r * source->height + 10}); }
    // The field being edited (whose editor has the keyboard), if any.
    std::shared_ptr<TextField> editing() {
        // Labels are left out. Having an editor is not enough: it must also be the window's first
        // responder, so a field that has lost the keyboard does not count.
        for (const auto& m : made)
            for (const auto& f : {m.a, m.b})
                if (f->currentEditor() && window->firstResponder() == f->currentEditor()) return f;
        return nullptr;
    }

    std::shared_ptr<EndRecorder> ends = std::make_shared<EndRecorder>(calls);
    std::vector<Row> made;
};

TEST_F(EditableRowsTest, AClickEditsAFieldOfTheSelectedRowAndReturnCommitsAndGivesTheTableTheKeyboard) {
    kit::click(window, at(1, 40));
    EXPECT_EQ(table->selectedRow(), 1) << "the first click selects the row";
    EXPECT_EQ(editing(), nullptr) << "and edits nothing";
    EXPECT_EQ(window->firstResponder(), table);

    // This is a new single click, not the second half of a double click; it edits because the row
    // was already selected before it.
    kit::click(window, at(1, 40));
    ASSERT_EQ(editing(), row(1).a) << "a click on a field of the selected row edits it";
    kit::typeText("Tea");
    calls->clear();
    kit::pressKey(keycode::returnKey, "\r");
    // Exactly one line: Return ends the edit once, and handing the focus to the table does not end
    // it a second time.
    EXPECT_EQ(*calls, Calls{"end Tea movement 16"});
    EXPECT_EQ(row(1).a->stringValue(), "Tea");
    EXPECT_EQ(editing(), nullptr);
    EXPECT_EQ(window->firstResponder(), table) << "Return hands the keyboard back to the table";
    EXPECT_EQ(table->selectedRow(), 1);
}

TEST_F(EditableRowsTest, LabelsNeverTakeTheClickFromTheirRow) {
    // Both passes are single clicks. The second meets a row that is already selected, where a
    // click on an editable field would begin an edit.
    for (int click : {1, 2}) {
        SCOPED_TRACE(click);
        kit::click(window, at(2, 120));
        EXPECT_EQ(table->selectedRow(), 2);
        EXPECT_EQ(window->firstResponder(), table);
        EXPECT_EQ(row(2).label->currentEditor(), nullptr);
    }
    // A double click on the label edits the cell's first editable field.
    kit::click(window, at(0, 120));
    // The label is at x 100..160 and cannot be edited itself, so the double click falls to field
    // "a", the first editable one.
    kit::click(window, at(0, 120), 0, 2);
    EXPECT_EQ(editing(), row(0).a);
}

TEST_F(EditableRowsTest, ADoubleClickEditsInAnyRowUnlessTheTableHasADoubleAction) {
    // Between the fields, or on one.
    for (double x : {180.0, 250.0}) {
        SCOPED_TRACE(x);
        // Takes the keyboard from the field edited in the pass before, so that each pass starts
        // with no edit going on.
        window->makeFirstResponder(table);
        kit::click(window, at(3, x));
        kit::click(window, at(3, x), 0, 2);
        // x 180 is in the gap between label and "b", where the first editable field is chosen; x
        // 250 is on "b" at 200..290, which is edited itself.
        EXPECT_EQ(editing(), x < 200 ? row(3).a : row(3).b);
        EXPECT_EQ(table->selectedRow(), 3);
    }

    window->makeFirstResponder(table);
    auto target = std::make_shared<ActionTarget>(calls, table);
    table->setTarget(target);
    table->setDoubleAction("doubleOpen:");
    // With nothing selected the first click can do no more than select row 4, so an edit seen
    // afterwards could come from the double click alone.
    table->selectRowIndexes(IndexSet{}, false);
    calls->clear();
    kit::click(window, at(4, 250));
    kit::click(window, at(4, 250), 0, 2);
    EXPECT_EQ(editing(), nullptr) << "the double click is the table's";
    EXPECT_THAT(*calls, testing::Contains("doubleOpen clickedRow 4"));
}

TEST_F(EditableRowsTest, TabGoesThroughTheEditableFieldsOfTheRowsAndShiftTabBack) {
    kit::click(window, at(0, 40));
    kit::click(window, at(0, 40));
    ASSERT_EQ(editing(), row(0).a);
    kit::typeText("x");
    // The field loop skips the label and goes on in the next row when a row's last field is
    // reached: "a" of row 0, then "b", then "a" of row 1. Shift-Tab retraces it across the row
    // boundary, and the selection goes along in both directions.
    kit::pressKey(keycode::tab, "\t");
    EXPECT_EQ(row(0).a->stringValue(), "x") << "Tab ends the edit and keeps the text";
    EXPECT_EQ(editing(), row(0).b) << "past the label";
    kit::pressKey(keycode::tab, "\t");
    EXPECT_EQ(editing(), row(1).a);
    EXPECT_EQ(table->selectedRow(), 1) << "the row of the field edited now is selected";
    kit::pressKey(keycode::tab, "\t", modifierflags::shift);
    EXPECT_EQ(editing(), row(0).b);
    EXPECT_EQ(table->selectedRow(), 0);
}

}  // namespace

namespace {

// Writes the colour of each text drawn, by its catalog name (or "rgb").
class TextColourContext : public RecordingGraphicsContext {
public:
    std::vector<std::string> colours;
    void drawAttributedString(const AttributedString& text, const Rect& rect) override {
        // The first run stands for the whole text, which is enough for fields drawn in one colour.
        // Text without runs, or without a colour, is written as "none".
        const auto colour = text.runs().empty() ? std::nullopt : text.runs().front().attributes.foregroundColor;
        colours.push_back(!colour ? "none" : colour->colorName().empty() ? "rgb" : colour->colorName());
        // Passes the text on, so the base class still records the drawing as usual.
        RecordingGraphicsContext::drawAttributedString(text, rect);
    }
};

// Text in a selected row stays readable: only a label, which has no
// background of its own, turns to the selection's text colour, and only on
// an emphasised selection (the table has the keyboard).
TEST_F(TableViewTest, TextInASelectedRowTakesTheSelectionColourOnlyWhereTheSelectionIsBehindIt) {
    table->registerViewFactory("Cell", [] {
        auto cell = std::make_shared<TableCellView>(Rect(0, 0, 300, 20));
        auto bezeled = TextField::textField("bezel");
        auto filled = TextField::textField("filled");
        // Without a bezel but with a background of its own, so the selection is not behind its
        // text either. It is the case that separates "has no bezel" from "has no background".
        filled->setBezeled(false);
        filled->setBackgroundColor(Color::white());
        auto label = TextField::label("label");
        for (const auto& f : {bezeled, filled, label}) cell->addSubview(f);
        return cell;
    });
    table->reloadData();
    // Draws the fields of row 2 straight into a recording context, which the scope makes the
    // current one meanwhile. The colours come in the order the subviews were added: bezeled,
    // filled, label.
    auto drawn = [&] {
        TextColourContext context;
        GraphicsContext::Scope scope(context);
        for (const auto& f : table->viewAtColumn(0, 2, false)->subviews()) f->drawRect(f->bounds());
        return context.colours;
    };
    const std::vector<std::string> normal{"controlTextColor", "controlTextColor", "controlTextColor"};
    struct Case {
        const char* what;
        bool selected, tableHasKeyboard;
        std::vector<std::string> colours;
    };
    // The first case has the keyboard but no selection and the second the reverse; neither is
    // enough alone, so the label changes colour just in the third.
    for (const Case& c : {Case{"unselected", false, true, normal},
                          Case{"selected without the keyboard", true, false, normal},
                          Case{"emphasised", true, true,
                               {"controlTextColor", "controlTextColor", "alternateSelectedControlTextColor"}}}) {
        SCOPED_TRACE(c.what);
        // Null takes the keyboard from the table. This runs before the selection is set, so the
        // row is selected under the focus that the case asks for.
        window->makeFirstResponder(c.tableHasKeyboard ? std::static_pointer_cast<Responder>(table) : nullptr);
        table->selectRowIndexes(c.selected ? IndexSet::withIndex(2) : IndexSet{}, false);
        EXPECT_EQ(drawn(), c.colours);
    }
}

}  // namespace
