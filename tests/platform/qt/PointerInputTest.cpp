// The pointer on the Qt backend: what a press, a drag and the pointer's
// shape do over the parts of a window that are moved by hand.

#include <QCursor>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/UserDefaults.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace platform;

namespace {

// Panes that touch, as the main window's sidebar and list do; its
// background moves the window where that is allowed.
class TouchingPanes : public SplitView {
public:
    using SplitView::SplitView;
    double dividerThickness() const override { return thickness; }
    bool mouseDownCanMoveWindow() const override { return true; }
    double thickness = 0;
};

class PointerInputTest : public QtKitTest {
protected:
    // Two panes side by side, the divider at 150 points, each kept at least
    // 100 wide, in a key window of 400 by 200.
    void show(double thickness, bool movableByBackground) {
        split->thickness = thickness;
        right->setFrame(Rect(150 + thickness, 0, 250 - thickness, 200));
        window->contentView()->addSubview(split);
        split->addSubview(left);
        split->addSubview(right);
        split->setMinimumThickness(left, 100);
        split->setMinimumThickness(right, 100);
        split->setPosition(150, 0);
        window->setMovableByWindowBackground(movableByBackground);
        window->makeKeyAndOrderFront();
        Application::shared()->activate();
        settle();
    }
    Qt::CursorShape shapeAt(Point at) {
        userinput::moveTo(*window, at);
        settle();
        return widgetOf(*window)->cursor().shape();
    }
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(50, 50, 400, 200));
    std::shared_ptr<TouchingPanes> split = std::make_shared<TouchingPanes>(Rect(0, 0, 400, 200));
    std::shared_ptr<View> left = std::make_shared<View>(Rect(0, 0, 150, 200));
    std::shared_ptr<View> right = std::make_shared<View>(Rect(150, 0, 250, 200));
};

// The divider between two panes moves with the pointer that holds it, in a
// window moved by its background too, within the panes' limits; the pointer
// shows the resize shape over it and the arrow again beside it.
TEST_F(PointerInputTest, TheDividerBetweenTwoPanesIsDraggedWhereThePointerShowsIt) {
    for (const double thickness : {0.0, 1.0}) {
        for (const bool movable : {false, true}) {
            SCOPED_TRACE(std::string(thickness > 0 ? "a thin divider" : "panes that touch") +
                         (movable ? ", the window moved by its background" : ""));
            window = std::make_shared<Window>(Rect(50, 50, 400, 200));
            split = std::make_shared<TouchingPanes>(Rect(0, 0, 400, 200));
            left = std::make_shared<View>(Rect(0, 0, 150, 200));
            right = std::make_shared<View>(Rect(150, 0, 250, 200));
            show(thickness, movable);

            EXPECT_EQ(shapeAt({60, 100}), Qt::ArrowCursor);
            EXPECT_EQ(shapeAt({151, 100}), Qt::SplitHCursor) << "on the divider";
            EXPECT_EQ(shapeAt({149, 40}), Qt::SplitHCursor) << "just beside it";
            EXPECT_EQ(shapeAt({300, 100}), Qt::ArrowCursor) << "in the other pane";

            userinput::drag(*window, {150, 100}, {220, 120});
            settle();
            EXPECT_DOUBLE_EQ(left->frame().width(), 220);
            EXPECT_DOUBLE_EQ(right->frame().minX(), 220 + thickness);
            EXPECT_DOUBLE_EQ(right->frame().maxX(), 400);
            EXPECT_DOUBLE_EQ(window->frame().origin.x, 50) << "the window stayed";

            userinput::drag(*window, {221, 100}, {390, 100});
            settle();
            EXPECT_DOUBLE_EQ(left->frame().width(), 300 - thickness) << "the right pane keeps its 100 points";
            userinput::drag(*window, {300, 100}, {5, 100});
            settle();
            EXPECT_DOUBLE_EQ(left->frame().width(), 100) << "the left pane keeps its 100 points";
            window->close();
            settle();
        }
    }
}

// Where the user left the divider is where it stands the next time.
TEST_F(PointerInputTest, ADividerMovedByHandIsKeptUnderTheSplitViewsName) {
    show(0, false);
    split->setAutosaveName("panes");
    userinput::drag(*window, {150, 100}, {260, 100});
    settle();
    ASSERT_DOUBLE_EQ(left->frame().width(), 260);

    auto again = std::make_shared<TouchingPanes>(Rect(0, 0, 400, 200));
    auto first = std::make_shared<View>(Rect(0, 0, 200, 200));
    again->addSubview(first);
    again->addSubview(std::make_shared<View>(Rect(200, 0, 200, 200)));
    again->setAutosaveName("panes");
    EXPECT_DOUBLE_EQ(first->frame().width(), 260);
}

// Rows of a label and an editable field each; the last row's field is
// disabled.
class RowsWithFields : public TableViewDataSource, public TableViewDelegate {
public:
    long numberOfRowsInTableView(TableView&) override { return 4; }
    std::shared_ptr<View> viewForTableColumn(TableView&, const std::shared_ptr<TableColumn>&, long row) override {
        auto cell = std::make_shared<TableCellView>(Rect(0, 0, 300, 30));
        auto label = TextField::label("Row " + std::to_string(row));
        label->setFrame(Rect(4, 4, 100, 22));
        cell->addSubview(label);
        auto field = TextField::textField("comment");
        field->setFrame(Rect(120, 4, 160, 22));
        field->setEnabled(row != 3);
        cell->addSubview(field);
        return cell;
    }
};

// Over a field of a list one may type in, the pointer is the I-beam, in the
// selected row and in the others, as over a field outside a list; over the
// row's label and a disabled field it stays the arrow.
TEST_F(PointerInputTest, ThePointerIsTheIBeamOverTheFieldsOfAListThatTakeText) {
    auto rows = std::make_shared<RowsWithFields>();
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 160));
    auto table = std::make_shared<TableView>(Rect(0, 0, 300, 160));
    table->setRowHeight(30);
    table->addTableColumn(std::make_shared<TableColumn>("row"));
    table->setDataSource(rows);
    table->setDelegate(rows);
    scroll->setDocumentView(table);
    window->contentView()->addSubview(scroll);
    table->reloadData();
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    settle();
    table->selectRowIndexes(IndexSet::withIndex(1), false);
    settle();
    const auto at = [&](long row, double x) {
        const Rect r = table->rectOfRow(row);
        return table->convertPointToWindow({x, r.midY()});
    };
    const struct {
        const char* what;
        Point point;
        Qt::CursorShape shape;
    } cases[] = {
        {"the field of a row not selected", at(0, 200), Qt::IBeamCursor},
        {"the label of the row", at(0, 40), Qt::ArrowCursor},
        {"the field of the selected row", at(1, 200), Qt::IBeamCursor},
        {"beside the field", at(1, 295), Qt::ArrowCursor},
        {"a disabled field", at(3, 200), Qt::ArrowCursor},
        {"below the last row", table->convertPointToWindow({200, 150}), Qt::ArrowCursor},
    };
    for (const auto& c : cases) EXPECT_EQ(shapeAt(c.point), c.shape) << c.what;
}

}  // namespace
