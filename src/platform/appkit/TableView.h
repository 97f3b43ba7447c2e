#pragma once
// View-based tables.
//
// Rows are virtual: the table asks its data source for the number of rows
// and its delegate for each row's height (positions come from a prefix sum
// of the heights), and makes row views and cells only for the rows in its
// visible rectangle plus a margin of a few rows. Row views and cells that
// leave the visible part go back to a reuse pool by identifier, where
// makeViewWithIdentifier finds them again; a cell the pool has none of is
// made by the factory registered for its identifier (the scene's prototype).
//
// Callback orders:
// - reloadData: numberOfRowsInTableView; heightOfEveryRow, and when it has
//   no answer heightOfRow for every row; then for
//   each visible row, top to bottom: isGroupRow, rowViewForRow,
//   viewForTableColumn for each column (once with no column for a group
//   row), didAddRowView; finally tableViewSelectionDidChange when rows the
//   selection held are gone.
// - a click on a row (left mouse down): shouldSelectRow, then, when the
//   selection really changed, the row views' new state and
//   tableViewSelectionDidChange; on mouse up the action (or, for the second
//   click of a double click, the double action) is sent. clickedRow holds
//   the row under the click (-1 below the rows) from the mouse down on.
// - a right click sets clickedRow and changes nothing else.
// - selectRowIndexes (by code): no shouldSelectRow; did-change only on a
//   real change.
// - a drag over the table: validateDrop with the proposed row and drop
//   operation (on a row's middle half: on that row; near its top or bottom
//   edge: above it or the next row; below the rows: above the row count),
//   where setDropRow may retarget; a drop goes to acceptDrop with the row
//   and operation of the last validation.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Control.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/IndexSet.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TableRowView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SortDescriptor.h"

namespace platform {

class Button;
class TableView;

enum class TableViewDropOperation : int { on = 0, above = 1 };
enum class TableViewDraggingDestinationFeedbackStyle : int { none = -1, regular = 0, sourceList = 1, gap = 2 };

using TableViewAnimationOptions = std::uint64_t;
namespace tableviewanimation {
inline constexpr TableViewAnimationOptions effectNone = 0;
inline constexpr TableViewAnimationOptions effectFade = 1;
inline constexpr TableViewAnimationOptions effectGap = 2;
inline constexpr TableViewAnimationOptions slideUp = 0x10;
inline constexpr TableViewAnimationOptions slideDown = 0x20;
inline constexpr TableViewAnimationOptions slideLeft = 0x30;
inline constexpr TableViewAnimationOptions slideRight = 0x40;
}  // namespace tableviewanimation

namespace tableviewnotification {
inline const std::string selectionDidChange = "NSTableViewSelectionDidChangeNotification";
}  // namespace tableviewnotification

class TableColumn : public Object {
public:
    explicit TableColumn(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    double width() const { return width_; }
    void setWidth(double w) { width_ = std::max(0.0, w); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    // What a click on the column's header sorts by.
    const std::optional<SortDescriptor>& sortDescriptorPrototype() const { return prototype_; }
    void setSortDescriptorPrototype(std::optional<SortDescriptor> d) { prototype_ = std::move(d); }
    std::shared_ptr<TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<TableView>& t) { tableView_ = t; }

private:
    std::string identifier_;
    std::string title_;
    double width_ = 100;
    bool hidden_ = false;
    std::optional<SortDescriptor> prototype_;
    std::weak_ptr<TableView> tableView_;
};

// The column headers above a table; a click on one sorts by its column, a
// drag of the line between two columns resizes the one on its left.
class TableHeaderView : public View {
public:
    // How near the line a press grabs it, and the narrowest column it leaves.
    static constexpr double kResizeGrip = 4;
    static constexpr double kMinimumColumnWidth = 40;

    explicit TableHeaderView(Rect frame = {}) : View(frame) {}
    std::shared_ptr<TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<TableView>& t) { tableView_ = t; }
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    // The resize shape over a line that can be dragged, so that the user
    // finds it before pressing.
    Cursor cursorAtPoint(Point p) const override;
    // A section per shown column, with the sort indicator of the first sort
    // descriptor's column.
    void drawRect(const Rect& dirtyRect) override;

    // How far the table's rows are scrolled sideways: the headers follow.
    double horizontalScroll() const;

private:
    // A point of the header in the table's coordinates, horizontally.
    Point tablePoint(Point p) const { return {p.x + horizontalScroll(), p.y}; }
    // The column whose right line lies under `p` (in the bounds), or -1.
    long columnLineAt(Point p) const;

    std::weak_ptr<TableView> tableView_;
    // The column whose right line is being dragged, and where it started.
    long resizedColumn_ = -1;
    double resizeStartX_ = 0;
    double resizeStartWidth_ = 0;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfRowsInTableView(TableView& tableView) {
        (void)tableView;
        return 0;
    }
    // The writer of a dragged row; none: the row is not dragged.
    virtual std::shared_ptr<PasteboardWriting> pasteboardWriterForRow(TableView& tableView, long row) {
        (void)tableView;
        (void)row;
        return nullptr;
    }
    virtual DragOperation validateDrop(TableView& tableView, const std::shared_ptr<DraggingInfo>& info, long row,
                                       TableViewDropOperation dropOperation) {
        (void)tableView;
        (void)info;
        (void)row;
        (void)dropOperation;
        return dragoperation::none;
    }
    virtual bool acceptDrop(TableView& tableView, const std::shared_ptr<DraggingInfo>& info, long row,
                            TableViewDropOperation dropOperation) {
        (void)tableView;
        (void)info;
        (void)row;
        (void)dropOperation;
        return false;
    }
    virtual void sortDescriptorsDidChange(TableView& tableView, const std::vector<SortDescriptor>& oldDescriptors) {
        (void)tableView;
        (void)oldDescriptors;
    }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The cell of a row in a column (no column: a group row's full-width
    // view); none leaves the place empty.
    virtual std::shared_ptr<View> viewForTableColumn(TableView& tableView, const std::shared_ptr<TableColumn>& column,
                                                     long row) {
        (void)tableView;
        (void)column;
        (void)row;
        return nullptr;
    }
    // None: the table makes a plain row view.
    virtual std::shared_ptr<TableRowView> rowViewForRow(TableView& tableView, long row) {
        (void)tableView;
        (void)row;
        return nullptr;
    }
    // The default is the table's rowHeight.
    virtual double heightOfRow(TableView& tableView, long row);
    // The one height of all rows, when they share one: a table of a hundred
    // thousand rows is then laid out without asking for each. None (the
    // default): heightOfRow is asked row by row.
    virtual std::optional<double> heightOfEveryRow(TableView& tableView) {
        (void)tableView;
        return std::nullopt;
    }
    virtual bool isGroupRow(TableView& tableView, long row) {
        (void)tableView;
        (void)row;
        return false;
    }
    // The text of a row that typing its first letters finds (type select);
    // none: the text of the row's first text in the column's cell.
    virtual std::optional<std::string> typeSelectString(TableView& tableView,
                                                        const std::shared_ptr<TableColumn>& column, long row) {
        (void)tableView;
        (void)column;
        (void)row;
        return std::nullopt;
    }
    // Asked for selections the user makes (clicks and arrow keys) only.
    virtual bool shouldSelectRow(TableView& tableView, long row) {
        (void)tableView;
        (void)row;
        return true;
    }
    virtual void tableViewSelectionDidChange(const Notification& notification) { (void)notification; }
    virtual void didAddRowView(TableView& tableView, const std::shared_ptr<TableRowView>& rowView, long row) {
        (void)tableView;
        (void)rowView;
        (void)row;
    }
    virtual void didRemoveRowView(TableView& tableView, const std::shared_ptr<TableRowView>& rowView, long row) {
        (void)tableView;
        (void)rowView;
        (void)row;
    }
};

class TableView : public Control {
public:
    explicit TableView(Rect frame = {});
    ~TableView() override;

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& d) { dataSource_ = d; }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d) { delegate_ = d; }

    // --- columns
    const std::vector<std::shared_ptr<TableColumn>>& tableColumns() const { return columns_; }
    long numberOfColumns() const { return long(columns_.size()); }
    void addTableColumn(const std::shared_ptr<TableColumn>& column);
    void removeTableColumn(const std::shared_ptr<TableColumn>& column);
    std::shared_ptr<TableColumn> tableColumnWithIdentifier(const std::string& identifier) const;
    long columnWithIdentifier(const std::string& identifier) const;
    std::shared_ptr<TableHeaderView> headerView() const { return headerView_; }
    void setHeaderView(std::shared_ptr<TableHeaderView> header);

    // --- rows
    // Forgets the rows, asks the data source again and shows them; the
    // selection keeps the rows that still exist.
    virtual void reloadData();
    // Makes the cells of those rows and columns again (the rows that are shown).
    void reloadDataForRowIndexes(const IndexSet& rows, const IndexSet& columns);
    void noteNumberOfRowsChanged();
    void noteHeightOfRowsWithIndexesChanged(const IndexSet& rows);
    void insertRowsAtIndexes(const IndexSet& rows, TableViewAnimationOptions options);
    void removeRowsAtIndexes(const IndexSet& rows, TableViewAnimationOptions options);
    long numberOfRows() const { return long(rowCount_); }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);

    // --- geometry (table coordinates)
    Rect rectOfRow(long row) const;
    Rect rectOfColumn(long column) const;
    // The rectangle a cell takes; an outline indents its outline column.
    virtual Rect frameOfCellAtColumn(long column, long row) const;
    // -1 outside the rows or columns.
    long rowAtPoint(Point point) const;
    long columnAtPoint(Point point) const;
    // The rows meeting `rect`: first row and count.
    std::pair<long, long> rowsInRect(const Rect& rect) const;

    // --- row views and cells
    // The cell of a shown row (none for another row unless `makeIfNecessary`,
    // which makes the row's views and keeps them until the next layout).
    std::shared_ptr<View> viewAtColumn(long column, long row, bool makeIfNecessary);
    std::shared_ptr<TableRowView> rowViewAtRow(long row, bool makeIfNecessary);
    // Every row view the table holds, top to bottom.
    void enumerateAvailableRowViews(const std::function<void(const std::shared_ptr<TableRowView>&, long row)>& block);
    // The row or column of a view inside the table's rows; -1 if none.
    long rowForView(const View& view) const;
    long columnForView(const View& view) const;
    // A view from the reuse pool, else a new one from the factory of the
    // identifier (with the identifier set); none when there is neither.
    std::shared_ptr<View> makeViewWithIdentifier(const std::string& identifier, const std::shared_ptr<Object>& owner);
    using ViewFactory = std::function<std::shared_ptr<View>()>;
    void registerViewFactory(const std::string& identifier, ViewFactory factory);
    // Scrolls the enclosing clip view the least that shows the row.
    void scrollRowToVisible(long row);

    // --- selection
    long selectedRow() const;
    const IndexSet& selectedRowIndexes() const { return selection_; }
    long numberOfSelectedRows() const { return long(selection_.count()); }
    bool isRowSelected(long row) const { return selection_.contains(row); }
    // Selects the rows that exist (adding them to the selection when
    // extending); did-change only when the selection really changed.
    void selectRowIndexes(const IndexSet& rows, bool byExtendingSelection);
    void deselectRow(long row);
    void deselectAll(const std::shared_ptr<Object>& sender = nullptr);
    void selectAll(const std::shared_ptr<Object>& sender = nullptr);
    // Where a range chosen with Shift began (the row a Shift+click or
    // Shift+arrow ranges from) and the row it last reached (the one the
    // arrows move on from); -1 when none. Selecting rows makes the last of
    // them both: a reload that finds the selected rows elsewhere puts them
    // back where their entries went.
    long selectionAnchorRow() const { return anchorRow_; }
    long selectionLeadRow() const { return leadRow_; }
    void setSelectionAnchorAndLeadRows(long anchor, long lead);
    bool allowsEmptySelection() const { return allowsEmptySelection_; }
    void setAllowsEmptySelection(bool b) { allowsEmptySelection_ = b; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool b) { allowsMultipleSelection_ = b; }
    TableViewSelectionHighlightStyle selectionHighlightStyle() const { return highlightStyle_; }
    void setSelectionHighlightStyle(TableViewSelectionHighlightStyle s);
    // The row and column of the last click (left or right); -1 when it was
    // below the rows or outside the columns.
    long clickedRow() const { return clickedRow_; }
    long clickedColumn() const { return clickedColumn_; }

    // Whether typing letters selects the next row whose text begins with
    // them (on by default). A list that stands for a text field's results,
    // where typing goes to the field, turns it off.
    bool allowsTypeSelect() const { return allowsTypeSelect_; }
    void setAllowsTypeSelect(bool b) { allowsTypeSelect_ = b; }
    // What the Delete key asks of the table's window and controllers.
    static inline const Selector kDeleteAction = "delete:";
    // How long after a letter the next one still adds to the typed text.
    static constexpr double kTypeSelectInterval = 1.0;

    // --- actions: the single click's is the control's action
    const Selector& doubleAction() const { return doubleAction_; }
    void setDoubleAction(Selector action) { doubleAction_ = std::move(action); }

    // --- sorting
    const std::vector<SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    // Tells the data source (with the old descriptors) when they change.
    void setSortDescriptors(std::vector<SortDescriptor> descriptors);
    // What a click on a column's header does: its prototype first, or the
    // current first descriptor reversed when it has the same key.
    void clickColumnHeader(long column);
    // Lays the rows out again after columns changed their width.
    void columnWidthsDidChange();

    // --- drag and drop
    TableViewDraggingDestinationFeedbackStyle draggingDestinationFeedbackStyle() const { return feedbackStyle_; }
    void setDraggingDestinationFeedbackStyle(TableViewDraggingDestinationFeedbackStyle s) { feedbackStyle_ = s; }
    // Retargets the drop being validated.
    void setDropRow(long row, TableViewDropOperation dropOperation);
    long dropRow() const { return dropRow_; }
    TableViewDropOperation dropOperation() const { return dropOperation_; }
    // What the table allows as a drag source, inside the program (local) and
    // outside it. By default every operation locally and copy outside.
    void setDraggingSourceOperationMask(DragOperation mask, bool forLocal);
    DragOperation draggingSourceOperationMaskForLocal(bool local) const { return local ? localMask_ : externalMask_; }

    // --- responder and events
    bool acceptsFirstResponder() override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Whether a click may go to `responder` inside a cell (and make it first
    // responder) instead of selecting the row: buttons yes, others no.
    // An editable text field takes a click in a selected row, or a double
    // click in any row when there is no double action; labels never.
    virtual bool validateProposedFirstResponder(const std::shared_ptr<Responder>& responder, const Event* event);
    // Editing in a row's field: Return gives the keyboard back to the table;
    // Tab and Shift-Tab go to the next or previous editable field, in the
    // row and then in the rows after or before it (selecting that row).
    // In a table whose rows' controls are key stops, Tab and Shift-Tab go
    // through the controls of the row instead (from a field or any other
    // control of it), to the table before the first and past the table
    // after the last.
    std::shared_ptr<Responder> responderAfterEditing(const View& field, int movement) override;
    // Whether Tab from the table goes into its selected row and on through
    // that row's controls (fields, buttons, recorders), so that a row whose
    // controls a click would reach is worked from the keyboard too. Off,
    // Tab passes the rows by and only an edit goes on to the next field.
    bool rowControlsAreKeyStops() const { return rowControlsAreKeyStops_; }
    void setRowControlsAreKeyStops(bool b) { rowControlsAreKeyStops_ = b; }
    // Where Tab (`forward`) or Shift-Tab arriving at the table enters its
    // selected row, scrolled into sight: the row's first control or its
    // last, so that Shift-Tab retraces Tab. None when its rows' controls are
    // no stops, or no single row with controls is selected.
    std::shared_ptr<View> keyStopEnteringSelectedRow(bool forward);
    // Escape in a row's field takes back what was typed there and gives the
    // keyboard back to the table; only an Escape with nothing being edited
    // goes on to the window (which may close).
    void cancelOperation(const std::shared_ptr<Object>& sender) override;
    std::shared_ptr<View> hitTest(Point point) override;
    // The table answers for its rows' views until a press would go to one,
    // but over a field one may type in the pointer is the field's I-beam,
    // as beside a table.
    Cursor cursorAtPoint(Point p) const override;
    void mouseDown(const Event& event) override;
    // Rows the data source writes to a pasteboard are dragged; where several
    // rows may be selected and nothing is dragged, the drag selects the
    // rows from the pressed one to the one under the pointer (added to what
    // was selected with Ctrl), scrolling on past the list's edge.
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void rightMouseDown(const Event& event) override;
    void rightMouseUp(const Event& event) override;
    // Up and down arrows move the selection (asking shouldSelectRow), with
    // Shift they extend it; Ctrl+A selects all rows where several may be;
    // letters select the row they begin (type select); Delete sends
    // kDeleteAction up the responder chain from the table's next responder,
    // for the window that removes rows by a button to answer; Return
    // and F2 edit the selected row's first editable field; the Menu key and
    // Shift-F10 right-click the selected row.
    void keyDown(const Event& event) override;

    // --- dragging destination
    DragOperation draggingEntered(const std::shared_ptr<DraggingInfo>& info) override;
    DragOperation draggingUpdated(const std::shared_ptr<DraggingInfo>& info) override;
    void draggingExited(const std::shared_ptr<DraggingInfo>& info) override;
    bool performDragOperation(const std::shared_ptr<DraggingInfo>& info) override;
    // Where a drop would land while a drag the data source takes is over
    // the table, by the feedback style: the row dropped onto, or the whole
    // table when the drop was retargeted to it, framed in the accent
    // colour; a line between rows for a drop between them. Nothing for the
    // style none (the data source shows the place itself).
    void drawOverSubviews(const Rect& dirtyRect) override;

    // --- layout
    void setFrame(const Rect& frame) override;
    void documentVisibleRectDidChange() override;
    void viewDidMoveToSuperview() override;
    // Makes and places the row views the visible part needs now.
    void tile();

    // The table as the `object` of its notifications.
    Notification makeNotification(const std::string& name);

protected:
    // What the data source and delegate say, asked through these so that an
    // outline can answer from its tree.
    virtual long askNumberOfRows();
    virtual double askHeightOfRow(long row);
    virtual std::optional<double> askHeightOfEveryRow();
    virtual bool askIsGroupRow(long row);
    virtual std::shared_ptr<TableRowView> askRowView(long row);
    virtual std::shared_ptr<View> askCellView(const std::shared_ptr<TableColumn>& column, long row);
    virtual bool askShouldSelectRow(long row);
    virtual std::string askTypeSelectString(long row);
    virtual void tellSelectionDidChange();
    virtual void tellDidAddRowView(const std::shared_ptr<TableRowView>& rowView, long row);
    virtual void tellDidRemoveRowView(const std::shared_ptr<TableRowView>& rowView, long row);
    virtual std::shared_ptr<PasteboardWriting> askWriterForRow(long row);
    // Validation and acceptance of the drop at dropRow() and dropOperation().
    virtual DragOperation askValidateDrop(const std::shared_ptr<DraggingInfo>& info);
    virtual bool askAcceptDrop(const std::shared_ptr<DraggingInfo>& info);
    // The drop proposed for a point below the rows.
    virtual std::pair<long, TableViewDropOperation> proposedDropBelowRows() const;

    // Reads the row count and heights again (keeps the views).
    void recomputeRows();
    // The tops of the rows from the last one known up to `count` rows.
    void appendRowTops(std::size_t count);
    // After rows moved (an outline expanded or collapsed an item): reads the
    // rows again, then moves each shown row's views, and each selected row,
    // to the row `newRowOf` gives (-1: the row is gone; its views go back to
    // the pool and it leaves the selection, which is a change of selection;
    // rows that only moved are none).
    void rowsDidMove(const std::function<long(long oldRow)>& newRowOf);
    // Drops every row view into the pool.
    void discardRowViews();
    // A user's selection of `row` (click or key), with modifier flags.
    void userSelectRow(long row, ModifierFlags flags);
    // Selection changes made by the kit: no delegate question.
    void setSelection(IndexSet rows);
    // The row the arrow and page keys move on from.
    long keyboardRow() const;
    // The rows from the pressed one to the one at `p` selected by a drag.
    void dragSelectTo(Point p, ModifierFlags flags);
    // Type select: true when the key was a letter it took.
    bool typeSelect(const Event& event);
    // The check box Space clicks: in the row the keyboard is at, the one in
    // the column last clicked, else the row's first; none when it has none.
    std::shared_ptr<Button> checkBoxOfKeyboardRow();
    // A text control a user may edit now.
    static bool isEditableField(Control& control);

private:
    struct RowSlot {
        std::shared_ptr<TableRowView> rowView;
        std::vector<std::shared_ptr<View>> cells;
        bool group = false;
    };
    std::shared_ptr<TableView> self() { return std::static_pointer_cast<TableView>(shared_from_this()); }
    RowSlot makeRow(long row);
    void placeRow(RowSlot& slot, long row);
    void recycle(RowSlot& slot, long row);
    // Before `cell` (of `column` in `row`) goes back to the pool: notes the
    // place of the view in it that has the keyboard or is being edited.
    void noteKeyPlaceLeaving(const View& cell, long row, long column);
    // The view now standing where `view` stood when its row's views went
    // back to the pool during this turn (an edit whose end reloads the
    // table); null when it has no such place or the place is gone (rows
    // came or went meanwhile: the row there may be another one's).
    std::optional<std::shared_ptr<View>> viewInPlaceLeftBy(const View& view);
    void fillCells(RowSlot& slot, long row);
    // Fits the frame to the rows and the clip view; true when it changed.
    bool updateFrameSize();
    void setEmphasized(bool emphasized);
    Rect tileRect() const;
    DragOperation updateDrop(const std::shared_ptr<DraggingInfo>& info);
    // What the drop feedback shows, to draw it again only when it changed.
    struct DropFeedback {
        long row = -1;
        TableViewDropOperation operation = TableViewDropOperation::on;
        TableViewDraggingDestinationFeedbackStyle style = TableViewDraggingDestinationFeedbackStyle::none;
        bool operator==(const DropFeedback&) const = default;
    };
    DropFeedback dropFeedback() const;
    void dropFeedbackChangedFrom(const DropFeedback& before);
    void applySelectionToRows();
    // A focused table without a selected row is ringed, with one it is not:
    // the ring is drawn afresh when the selection came or went, by a click
    // or by rows that went away with it.
    void redrawRingIfSelectionCameOrWent(bool hadSelection);
    // The editable fields of a row (its views made if needed), in column
    // order, of one column or (-1) of all.
    std::vector<std::shared_ptr<Control>> editableFieldsOfRow(long row, long column);
    // The controls of a row that Tab stops at, from left to right: its
    // editable fields and whatever else may take the keyboard from Tab.
    std::vector<std::shared_ptr<View>> keyStopsOfRow(long row);
    void scrollToRect(const Rect& rect);
    // Scrolls the cell of `view` (a control in a row) into sight and hands
    // the view back, for the keyboard going to it.
    std::shared_ptr<View> revealed(std::shared_ptr<View> view);

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    std::vector<std::shared_ptr<TableColumn>> columns_;
    std::shared_ptr<TableHeaderView> headerView_;
    double rowHeight_ = 24;
    std::size_t rowCount_ = 0;
    std::vector<double> rowTops_{0};  // prefix sums: rowTops_[r] is row r's top, rowTops_[n] the end
    std::map<long, RowSlot> rows_;
    std::map<std::string, std::vector<std::shared_ptr<View>>> pool_;
    std::map<std::string, ViewFactory> factories_;
    IndexSet selection_;
    bool allowsEmptySelection_ = true;
    bool allowsMultipleSelection_ = false;
    TableViewSelectionHighlightStyle highlightStyle_ = TableViewSelectionHighlightStyle::regular;
    long clickedRow_ = -1;
    long clickedColumn_ = -1;
    // The column of the last click in the rows, on a control of a cell too:
    // the cell the keyboard is in, along with the keyboard row.
    long keyColumn_ = -1;
    Point mouseDownPoint_;
    bool dragStarted_ = false;
    // A drag that selects rows rather than dragging them, and what was
    // selected before its press (kept by a drag with Ctrl).
    bool dragSelecting_ = false;
    IndexSet selectionBeforePress_;
    // Where a Shift extension of the selection began, and the row it
    // reaches now (the row the keyboard goes on from).
    long anchorRow_ = -1;
    long leadRow_ = -1;
    bool allowsTypeSelect_ = true;
    // What type select has been given so far, and when the last of it came.
    std::string typeSelectText_;
    double typeSelectTime_ = 0;
    Selector doubleAction_;
    std::vector<SortDescriptor> sortDescriptors_;
    TableViewDraggingDestinationFeedbackStyle feedbackStyle_ = TableViewDraggingDestinationFeedbackStyle::regular;
    long dropRow_ = -1;
    TableViewDropOperation dropOperation_ = TableViewDropOperation::on;
    DragOperation dropAnswer_ = dragoperation::none;
    DragOperation localMask_ = dragoperation::every;
    DragOperation externalMask_ = dragoperation::copy;
    bool emphasized_ = false;
    bool rowControlsAreKeyStops_ = false;
    bool tiling_ = false;
    bool reloading_ = false;
    // Where the view with the keyboard stood when its row's views last went
    // back to the pool: that view may stand in another row by now. Kept
    // until the turn of the main queue ends.
    struct KeyPlace {
        std::weak_ptr<View> view;
        long row = -1;
        long column = -1;
        std::size_t index = 0;  // among the views of its cell, in tree order
        std::size_t rows = 0;   // the table's count of rows then
    };
    std::optional<KeyPlace> keyPlaceLeft_;
    // The sideways scroll the header was last drawn at.
    double headerScroll_ = 0;
};

}  // namespace platform
