// A list worked by hand on the Qt backend: rows chosen with the keyboard
// (ranges grown with Shift, all of them with Ctrl+A, a row found by typing
// its first letters) and with the mouse (ranges and toggles).

#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace platform;

namespace {

// One label per row: the names of the rows.
class NamedRows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit NamedRows(std::vector<std::string> names) : names(std::move(names)) {}
    long numberOfRowsInTableView(TableView&) override { return long(names.size()); }
    std::shared_ptr<View> viewForTableColumn(TableView&, const std::shared_ptr<TableColumn>&, long row) override {
        auto cell = std::make_shared<TableCellView>(Rect(0, 0, 280, 24));
        auto label = TextField::label(names[std::size_t(row)]);
        label->setFrame(Rect(4, 2, 200, 20));
        cell->addSubview(label);
        return cell;
    }
    std::vector<std::string> names;
};

class TableInputTest : public QtKitTest {
protected:
    // The rows in a table of their own in a key window, the table with the
    // keyboard and the first row selected.
    void show(std::vector<std::string> names, bool multiple = true) {
        rows = std::make_shared<NamedRows>(std::move(names));
        auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 240));
        window->contentView()->addSubview(scroll);
        table->addTableColumn(std::make_shared<TableColumn>("name"));
        table->setAllowsMultipleSelection(multiple);
        table->setDataSource(rows);
        table->setDelegate(rows);
        scroll->setDocumentView(table);
        table->reloadData();
        window->makeKeyAndOrderFront();
        Application::shared()->activate();
        settle();
        userinput::click(*window, rowPoint(0));
        settle();
        ASSERT_EQ(window->firstResponder(), table);
    }
    Point rowPoint(long row) const {
        const Rect r = table->rectOfRow(row);
        return table->convertPointToWindow({r.minX() + 100, r.midY()});
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        userinput::key(*window, k, modifiers);
        settle();
    }
    void clickRow(long row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Apart in time, so that no two clicks make a double click.
        runUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
        userinput::click(*window, rowPoint(row), modifiers);
        settle();
    }
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(50, 50, 300, 240));
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 300, 240));
    std::shared_ptr<NamedRows> rows;
};

std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("Row " + std::to_string(i));
    return names;
}

// Each press of Shift with an arrow takes in one more row (or gives one
// back), from the row the range began at; Shift with Page Down and End
// grows it the same way.
TEST_F(TableInputTest, ShiftWithTheArrowAndPageKeysGrowsTheRangeFromWhereItBegan) {
    show(numbered(40));
    clickRow(2);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(2, 4));
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(2, 3));
    key(Qt::Key_PageDown, Qt::ShiftModifier);
    const long afterPage = *table->selectedRowIndexes().lastIndex();
    EXPECT_GT(afterPage, 6) << "a screenful further than the end reached";
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(2, afterPage - 1));
    key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_GT(*table->selectedRowIndexes().lastIndex(), afterPage) << "a second page goes on from the first";
    key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(2, 38));
    key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(0, 3));
    // Without Shift the arrows go on from the end the range was grown at.
    key(Qt::Key_Down);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withIndex(1));
}

// Ctrl+A selects every row where several may be selected; in a list of
// one choice it changes nothing.
TEST_F(TableInputTest, CtrlASelectsEveryRowWhereSeveralMayBeSelected) {
    for (const bool multiple : {true, false}) {
        SCOPED_TRACE(multiple ? "several" : "one");
        window = std::make_shared<Window>(Rect(50, 50, 300, 240));
        table = std::make_shared<TableView>(Rect(0, 0, 300, 240));
        show(numbered(5), multiple);
        key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(table->selectedRowIndexes(), multiple ? IndexSet::withRange(0, 5) : IndexSet::withIndex(0));
        EXPECT_EQ(window->firstResponder(), table);
        window->close();
    }
}

// Shift+click selects the range from the row clicked last; Ctrl+click adds
// a row or takes it out; Ctrl+Shift+click adds a range to what is selected.
TEST_F(TableInputTest, ClicksWithShiftAndCtrlMakeRangesAndToggleRows) {
    show(numbered(12));
    clickRow(1);
    clickRow(4, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(1, 4));
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(table->selectedRowIndexes(), (IndexSet{1, 3, 4}));
    clickRow(6, Qt::ControlModifier);
    EXPECT_EQ(table->selectedRowIndexes(), (IndexSet{1, 3, 4, 6}));
    clickRow(8, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), (IndexSet{1, 3, 4, 6, 7, 8}));
    clickRow(5, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(5, 2)) << "from the row clicked last with Ctrl";
}

// Where rows are not dragged anywhere, a drag from one row to another
// selects the rows between, either way, added to what was selected with
// Ctrl, and goes on past the list's edge, scrolling. It selected only the
// row pressed.
TEST_F(TableInputTest, ADragAcrossRowsThatCannotBeDraggedSelectsThem) {
    show(numbered(40));
    const auto pause = [] {
        runUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    };
    const auto dragRows = [&](long from, long to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        pause();
        userinput::press(*window, rowPoint(from), Qt::LeftButton, modifiers);
        for (long row = from; row != to;) {
            row += to > from ? 1 : -1;
            userinput::moveTo(*window, rowPoint(row), modifiers);
        }
        userinput::release(*window, rowPoint(to), Qt::LeftButton, modifiers);
        settle();
    };
    dragRows(2, 5);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(2, 4));
    dragRows(6, 3);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(3, 4));
    dragRows(8, 9, Qt::ControlModifier);
    EXPECT_EQ(table->selectedRowIndexes(), (IndexSet{3, 4, 5, 6, 8, 9}));
    // Shift and the arrow go on from where the drag ended.
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(8, 3));

    // Held on below the list, each move takes in the next row and shows it.
    pause();
    userinput::press(*window, rowPoint(1));
    const Point below{rowPoint(1).x, table->visibleRect().maxY() + 12};
    for (int i = 0; i < 4; ++i) userinput::moveTo(*window, {below.x, below.y + i});
    userinput::release(*window, below);
    settle();
    const long last = *table->selectedRowIndexes().lastIndex();
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withRange(1, last));
    EXPECT_GT(last, table->rowAtPoint({0, 239})) << "the list did not scroll on";
    EXPECT_TRUE(table->visibleRect().contains(table->rectOfRow(last)));
}

// A notch of the wheel moves a list by three rows, however tall they are,
// as the lists elsewhere on the desktop do (it moved 48 points, under one
// row of the main window's list); a touchpad moves it by what the fingers
// swept, in points or in parts of a notch, and brings it back the same way.
TEST_F(TableInputTest, ANotchOfTheWheelMovesThreeRowsAndATouchpadWhatItSwept) {
    table->setRowHeight(60);
    show(numbered(60));
    const double row = table->rectOfRow(0).height();
    ASSERT_EQ(row, 60);
    const Point at = rowPoint(1);
    const struct {
        const char* what;
        std::function<void(int)> scroll;
        int amount;
        double moved;
    } cases[] = {
        {"a notch of the wheel", [&](int n) { userinput::wheel(*window, at, n); }, 1, 3 * row},
        {"two notches", [&](int n) { userinput::wheel(*window, at, n); }, 2, 6 * row},
        {"a touchpad in points", [&](int n) { userinput::swipe(*window, at, n, true); }, 37, 37},
        {"a touchpad in a third of a notch", [&](int n) { userinput::swipe(*window, at, n, false); }, 40, row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.scroll(c.amount);
        settle();
        EXPECT_NEAR(table->visibleRect().minY(), c.moved, 0.01);
        c.scroll(-c.amount);
        settle();
        EXPECT_NEAR(table->visibleRect().minY(), 0, 0.01) << "it did not come back";
    }
}

// Letters typed in a list select the next row whose text begins with them,
// whatever their case; typed again at once a letter goes on to the next
// such row, typed after a pause it starts a new search.
TEST_F(TableInputTest, TypingTheFirstLettersOfARowsTextSelectsIt) {
    show({"Alpha", "beta", "Bravo", "Charlie", "Brown bear", "Delta"});
    struct Typed {
        bool afterAPause;
        const char* text;
        long row;
        const char* why;
    };
    for (const Typed& t : {Typed{false, "br", 2, "the letters typed so far"},
                           Typed{false, "own b", 4, "a space goes on with the name"},
                           Typed{true, "b", 1, "round from the end to the first b"},
                           Typed{false, "x", 1, "no row begins with bx"}, Typed{true, "D", 5, "whatever the case"}}) {
        if (t.afterAPause) runUntil([] { return false; }, std::chrono::milliseconds(1200));
        userinput::type(*window, t.text);
        settle();
        EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withIndex(t.row)) << t.text << ": " << t.why;
    }
    EXPECT_EQ(window->firstResponder(), table);
}

// A list whose typing belongs elsewhere does not search its rows.
TEST_F(TableInputTest, AListWithoutTypeSelectKeepsItsSelectionWhenLettersAreTyped) {
    table->setAllowsTypeSelect(false);
    show({"Alpha", "Beta"});
    userinput::type(*window, "b");
    settle();
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withIndex(0));
}

}  // namespace
