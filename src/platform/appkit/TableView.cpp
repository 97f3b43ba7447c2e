/*
 * Runs a view-based table: it asks the data source and delegate for rows, heights and cells, makes
 * row views near the visible area, and turns mouse, keyboard and drag events into selection,
 * editing, sorting and drops. Geometry and hit testing read the row edges in rowTops_, while rows_
 * maps the made rows to their views. After a change the edges and rowCount_ are brought up to date
 * first, then the frame, and tile() then recycles and makes rows. Recycled views wait in pool_
 * under their identifier until they are used again.
 */
#include "platform/appkit/TableView.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/appkit/Application.h"
#include "platform/appkit/BezierPath.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

// Rows made above and below the visible ones, so that a small scroll
// finds its rows ready.
constexpr long kMarginRows = 2;
// How far the mouse moves with the button down before a row drag begins.
constexpr double kDragThreshold = 4;
// The identifier of the row views the table makes itself.
const std::string kDefaultRowViewIdentifier = "NSTableViewRowViewKey";

}  // namespace

double TableViewDelegate::heightOfRow(TableView& tableView, long row) {
    (void)row;
    return tableView.rowHeight();
}

// --- header

double TableHeaderView::horizontalScroll() const {
    // A table outside a clip view does not scroll, so its offset is 0.
    const auto table = tableView();
    const auto clip = table ? std::dynamic_pointer_cast<ClipView>(table->superview()) : nullptr;
    return clip ? clip->bounds().minX() : 0;
}

void TableHeaderView::mouseDown(const Event& event) {
    // Cleared first, so that a press that hits no column line leaves no earlier column for
    // mouseDragged to resize.
    resizedColumn_ = -1;
    auto table = tableView();
    if (!table) return;
    const Point p = convertPointFromWindow(event.locationInWindow);
    // The line right of a column resizes that column rather than sorting by it.
    if (const long line = columnLineAt(p); line >= 0) {
        resizedColumn_ = line;
        // The start position and width are kept so that each move is measured from the press.
        // Adding up single moves would let the edge drift away from the mouse once the minimum
        // width had cut one short.
        resizeStartX_ = p.x;
        resizeStartWidth_ = table->tableColumns()[std::size_t(line)]->width();
        return;
    }
    // columnAtPoint looks at x alone, so any height will do.
    const long column = table->columnAtPoint({tablePoint(p).x, 0});
    if (column < 0) return;
    // Text being typed into one of the table's fields is stored before the
    // rows are sorted, so that it sorts with them.
    if (auto w = window()) {
        const auto field = std::dynamic_pointer_cast<View>(w->fieldEditorClient());
        if (field && field->isDescendantOf(*table)) w->makeFirstResponder(table);
    }
    table->clickColumnHeader(column);
}

long TableHeaderView::columnLineAt(Point p) const {
    auto table = tableView();
    if (!table) return -1;
    // The last shown column takes what is left, so it has no line to drag.
    long lastShown = -1;
    for (long c = 0; c < table->numberOfColumns(); ++c)
        if (!table->tableColumns()[std::size_t(c)]->isHidden()) lastShown = c;
    const double x = tablePoint(p).x;
    for (long c = 0; c < lastShown; ++c) {
        const Rect r = table->rectOfColumn(c);
        // A hidden column has no width and its edge falls on that of a shown neighbour; skipping
        // it leaves the line to the column that can be seen. When two lines are within reach, the
        // left one wins.
        if (r.width() > 0 && std::abs(x - r.maxX()) <= kResizeGrip) return c;
    }
    return -1;
}

Cursor TableHeaderView::cursorAtPoint(Point p) const {
    return columnLineAt(p) >= 0 ? Cursor::resizeLeftRight : cursor();
}

void TableHeaderView::mouseDragged(const Event& event) {
    auto table = tableView();
    // The index dates from the press, and columns may have been removed since, so it is checked
    // against the present count.
    if (!table || resizedColumn_ < 0 || resizedColumn_ >= table->numberOfColumns()) return;
    const Point p = convertPointFromWindow(event.locationInWindow);
    // A column 120 wide, pressed at x 200 and dragged to 230, becomes 120 + 230 - 200 = 150 wide.
    const double width = std::max(kMinimumColumnWidth, resizeStartWidth_ + p.x - resizeStartX_);
    const auto& column = table->tableColumns()[std::size_t(resizedColumn_)];
    if (width == column->width()) return;
    column->setWidth(width);
    table->columnWidthsDidChange();
}

void TableHeaderView::mouseUp(const Event&) { resizedColumn_ = -1; }

void TableHeaderView::drawRect(const Rect&) {
    auto* context = GraphicsContext::current();
    auto table = tableView();
    if (!context || !table) return;
    ControlDrawing d;
    d.kind = ControlKind::tableHeader;
    const auto& sorts = table->sortDescriptors();
    for (long c = 0; c < table->numberOfColumns(); ++c) {
        const auto& column = table->tableColumns()[std::size_t(c)];
        if (column->isHidden()) continue;
        if (!sorts.empty() && column->sortDescriptorPrototype() &&
            column->sortDescriptorPrototype()->key() == sorts.front().key()) {
            // An index into the sections, which leave hidden columns out: with column 0 hidden and
            // column 2 sorted, one section has been added so far and this is 1.
            d.sortedSection = long(d.sectionTitles.size());
            d.sortAscending = sorts.front().ascending();
        }
        d.sectionTitles.push_back(column->title());
        d.sectionWidths.push_back(table->rectOfColumn(c).width());
    }
    // Drawn from where the rows' left edge lies, scrolled sideways with them.
    const Rect b = bounds();
    const double scrolled = horizontalScroll();
    // With the rows scrolled by 40, the control starts 40 to the left and is 40 wider, so its
    // right edge stays at the header's.
    context->drawControl(d, Rect(b.minX() - scrolled, b.minY(), b.width() + scrolled, b.height()));
}

// --- construction and columns

TableView::TableView(Rect frame) : Control(frame) {}

TableView::~TableView() = default;

void TableView::addTableColumn(const std::shared_ptr<TableColumn>& column) {
    if (!column || std::find(columns_.begin(), columns_.end(), column) != columns_.end()) return;
    columns_.push_back(column);
    column->setTableView(std::dynamic_pointer_cast<TableView>(weak_from_this().lock()));
    // A made row holds its cells by column index, so the rows are discarded and made again. With
    // none made there is nothing to redo.
    if (!rows_.empty()) {
        discardRowViews();
        tile();
    }
}

void TableView::removeTableColumn(const std::shared_ptr<TableColumn>& column) {
    auto it = std::find(columns_.begin(), columns_.end(), column);
    if (it == columns_.end()) return;
    columns_.erase(it);
    column->setTableView(nullptr);
    if (!rows_.empty()) {
        discardRowViews();
        tile();
    }
}

std::shared_ptr<TableColumn> TableView::tableColumnWithIdentifier(const std::string& identifier) const {
    const long index = columnWithIdentifier(identifier);
    return index < 0 ? nullptr : columns_[std::size_t(index)];
}

long TableView::columnWithIdentifier(const std::string& identifier) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i]->identifier() == identifier) return long(i);
    }
    return -1;
}

void TableView::setHeaderView(std::shared_ptr<TableHeaderView> header) {
    headerView_ = std::move(header);
    // The table must already be owned by a shared_ptr here; otherwise lock() answers null and the
    // header is given no table.
    if (headerView_) headerView_->setTableView(std::dynamic_pointer_cast<TableView>(weak_from_this().lock()));
}

// --- what the data source and delegate say

long TableView::askNumberOfRows() {
    auto ds = dataSource();
    // A negative answer counts as no rows, so the conversion to size_t in the callers cannot wrap
    // to a huge count.
    return ds ? std::max(0L, ds->numberOfRowsInTableView(*this)) : 0;
}

double TableView::askHeightOfRow(long row) {
    auto d = delegate();
    return d ? d->heightOfRow(*this, row) : rowHeight_;
}

// A value is one height for all rows and saves appendRowTops from asking row by row. None from the
// delegate means that each row has to be asked.
std::optional<double> TableView::askHeightOfEveryRow() {
    auto d = delegate();
    return d ? d->heightOfEveryRow(*this) : std::optional<double>(rowHeight_);
}

bool TableView::askIsGroupRow(long row) {
    auto d = delegate();
    return d && d->isGroupRow(*this, row);
}

std::shared_ptr<TableRowView> TableView::askRowView(long row) {
    auto d = delegate();
    return d ? d->rowViewForRow(*this, row) : nullptr;
}

std::shared_ptr<View> TableView::askCellView(const std::shared_ptr<TableColumn>& column, long row) {
    auto d = delegate();
    return d ? d->viewForTableColumn(*this, column, row) : nullptr;
}

bool TableView::askShouldSelectRow(long row) {
    auto d = delegate();
    return !d || d->shouldSelectRow(*this, row);
}

// Looks at the first shown column alone. A text from the delegate wins, even an empty one; without
// it the row's cell is made if need be and its text is read.
std::string TableView::askTypeSelectString(long row) {
    long column = -1;
    for (long c = 0; c < long(columns_.size()) && column < 0; ++c)
        if (!columns_[std::size_t(c)]->isHidden()) column = c;
    if (column < 0) return {};
    if (auto d = delegate())
        if (auto text = d->typeSelectString(*this, columns_[std::size_t(column)], row)) return *text;
    // The first text the row's cell shows in that column.
    std::string text;
    if (auto cell = viewAtColumn(column, row, true)) {
        cell->forEachInTree([&](View& v) {
            auto* control = dynamic_cast<Control*>(&v);
            if (text.empty() && control && control->editsText() && !control->isHiddenOrHasHiddenAncestor())
                text = control->stringValue();
        });
    }
    return text;
}

Notification TableView::makeNotification(const std::string& name) {
    Notification n{name, {}, this, {}};
    // The notification holds a shared pointer, which keeps the table alive as long as the
    // notification exists.
    if (auto me = weak_from_this().lock()) n.object = std::any(me);
    return n;
}

void TableView::tellSelectionDidChange() {
    auto n = makeNotification(tableviewnotification::selectionDidChange);
    // The delegate hears first, then the observers. Callers must have stored the new selection_
    // before this, as both may read it.
    if (auto d = delegate()) d->tableViewSelectionDidChange(n);
    NotificationCenter::defaultCenter().post(n);
}

void TableView::tellDidAddRowView(const std::shared_ptr<TableRowView>& rowView, long row) {
    if (auto d = delegate()) d->didAddRowView(*this, rowView, row);
}

void TableView::tellDidRemoveRowView(const std::shared_ptr<TableRowView>& rowView, long row) {
    if (auto d = delegate()) d->didRemoveRowView(*this, rowView, row);
}

std::shared_ptr<PasteboardWriting> TableView::askWriterForRow(long row) {
    auto ds = dataSource();
    return ds ? ds->pasteboardWriterForRow(*this, row) : nullptr;
}

DragOperation TableView::askValidateDrop(const std::shared_ptr<DraggingInfo>& info) {
    auto ds = dataSource();
    return ds ? ds->validateDrop(*this, info, dropRow_, dropOperation_) : dragoperation::none;
}

bool TableView::askAcceptDrop(const std::shared_ptr<DraggingInfo>& info) {
    auto ds = dataSource();
    return ds && ds->acceptDrop(*this, info, dropRow_, dropOperation_);
}

std::pair<long, TableViewDropOperation> TableView::proposedDropBelowRows() const {
    // The row number one past the last stands for the gap after it: in a table of 3 rows this is
    // (3, above).
    return {long(rowCount_), TableViewDropOperation::above};
}

// --- rows

void TableView::recomputeRows() {
    rowCount_ = std::size_t(askNumberOfRows());
    // rowTops_ has one entry more than there are rows: entry r is the top of row r, and the last
    // is the total height. Heights of 20, 30 and 20 give 0, 20, 50, 70. An empty table keeps the
    // single 0, so back() stays valid.
    rowTops_.assign(1, 0);
    appendRowTops(rowCount_);
}

void TableView::appendRowTops(std::size_t count) {
    // A height that is not finite or not above zero gives way to rowHeight_. The edges thus keep
    // rising, which the binary searches in rowAtPoint and rowsInRect depend on.
    const auto valid = [this](double h) { return std::isfinite(h) && h > 0 ? h : rowHeight_; };
    // Goes on from the edges already there, so known rows keep their heights and are not asked
    // again. Going from 2 rows to 4, r starts at 2 and entries 3 and 4 are filled. rowTops_ must
    // hold at least its first 0.
    std::size_t r = rowTops_.size() - 1;
    rowTops_.resize(count + 1);
    if (const auto every = askHeightOfEveryRow()) {
        const double h = valid(*every);
        for (; r < count; ++r) rowTops_[r + 1] = rowTops_[r] + h;
        return;
    }
    for (; r < count; ++r) rowTops_[r + 1] = rowTops_[r] + valid(askHeightOfRow(long(r)));
}

// Carries made views and the selection over to new row numbers; newRowOf answers -1 for a row that
// is gone. The selection is moved before tile(), so that rows made there start out right. The
// change is announced last, and only if a selected row was lost: rows that merely got new numbers
// are still the same selection.
void TableView::rowsDidMove(const std::function<long(long oldRow)>& newRowOf) {
    auto old = std::move(rows_);
    rows_.clear();
    const IndexSet oldSelection = selection_;
    recomputeRows();
    for (auto& [row, slot] : old) {
        const long moved = newRowOf(row);
        // A row gives up its views when it is gone, past the new end, or when its new place is
        // already taken, since a row has one slot. recycle gets the old number, the one the
        // delegate knew the view by.
        if (moved < 0 || moved >= long(rowCount_) || rows_.count(moved)) {
            recycle(slot, row);
            continue;
        }
        rows_.emplace(moved, std::move(slot));
    }
    IndexSet selection;
    bool lost = false;
    for (long row : oldSelection) {
        const long moved = newRowOf(row);
        if (moved < 0 || moved >= long(rowCount_)) lost = true;
        else selection.add(moved);
    }
    selection_ = std::move(selection);
    for (auto& [row, slot] : rows_) placeRow(slot, row);
    updateFrameSize();
    applySelectionToRows();
    tile();
    redrawRingIfSelectionCameOrWent(!oldSelection.empty());
    if (lost) tellSelectionDidChange();
}

void TableView::reloadData() {
    // While this is set tile() returns at once, so a delegate call during the discard cannot lead
    // to rows made from half-updated counts. It is cleared just before the tile() below.
    reloading_ = true;
    discardRowViews();
    recomputeRows();
    // The selection survives by row number, not by content: with rows 2 and 5 selected, a reload
    // to 4 rows keeps row 2 and announces the change.
    IndexSet kept = selection_;
    kept.removeFrom(long(rowCount_));
    const bool selectionChanged = !(kept == selection_);
    const bool hadSelection = !selection_.empty();
    selection_ = kept;
    updateFrameSize();
    reloading_ = false;
    tile();
    redrawRingIfSelectionCameOrWent(hadSelection);
    if (selectionChanged) tellSelectionDidChange();
}

void TableView::reloadDataForRowIndexes(const IndexSet& rows, const IndexSet& columns) {
    for (long row : rows) {
        auto it = rows_.find(row);
        // A row without views asks for its cells when it is made. A group row is passed over
        // because its single cell belongs to no column.
        if (it == rows_.end() || it->second.group) continue;
        RowSlot& slot = it->second;
        for (long c : columns) {
            if (c < 0 || c >= long(columns_.size()) || std::size_t(c) >= slot.cells.size()) continue;
            auto& cell = slot.cells[std::size_t(c)];
            if (cell) {
                // Must come before the cell is removed: it asks which view has the keyboard, and
                // that may change once the cell is out of the window.
                noteKeyPlaceLeaving(*cell, row, c);
                if (cell->superview() == slot.rowView) cell->removeFromSuperview();
                // Pooled before the new cell is asked for, so makeViewWithIdentifier can hand this
                // very cell back to the delegate.
                if (!cell->identifier().empty()) pool_[cell->identifier()].push_back(cell);
            }
            cell = columns_[std::size_t(c)]->isHidden() ? nullptr : askCellView(columns_[std::size_t(c)], row);
            if (cell) {
                // A cell's frame is relative to its row view, so the row's top is taken off: in a
                // row at y 50 the cell lies at y 0.
                cell->setFrame(frameOfCellAtColumn(c, row).offsetBy(0, -rowTops_[std::size_t(row)]));
                slot.rowView->addSubview(cell);
            }
        }
        // The row view answers viewAtColumn from a copy of its own, which has to follow each
        // change to slot.cells.
        slot.rowView->setCells(slot.cells);
    }
}

// Adds or drops rows at the end of the table. Rows that stay keep their heights and views, and the
// delegate is not asked for these again as it is in reloadData.
void TableView::noteNumberOfRowsChanged() {
    const long count = askNumberOfRows();
    if (count < long(rowCount_)) {
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (it->first >= count) {
                recycle(it->second, it->first);
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
        // Keeps the bottom edge of the last row that stays: going from 5 rows to 3 leaves entries
        // 0 to 3.
        rowTops_.resize(std::size_t(count) + 1);
    } else {
        appendRowTops(std::size_t(count));
    }
    rowCount_ = std::size_t(count);
    IndexSet kept = selection_;
    kept.removeFrom(count);
    updateFrameSize();
    tile();
    // selection_ still holds the old rows up to here, so that setSelection sees a difference and
    // announces it.
    if (!(kept == selection_)) setSelection(kept);
}

void TableView::noteHeightOfRowsWithIndexesChanged(const IndexSet& rows) {
    auto first = rows.firstIndex();
    // The indexes ascend, so when the first one is past the end the others are too.
    if (!first || *first >= long(rowCount_)) return;
    // The heights are read back before an edge is changed, and the edges are then added up again
    // from the first changed row. With edges 0, 20, 50, 70 and row 1 now 40 high, they become 0,
    // 20, 60, 80.
    std::vector<double> heights(rowCount_);
    for (std::size_t r = 0; r < rowCount_; ++r) heights[r] = rowTops_[r + 1] - rowTops_[r];
    for (long r : rows) {
        if (r >= long(rowCount_)) break;
        double h = askHeightOfRow(r);
        heights[std::size_t(r)] = std::isfinite(h) && h > 0 ? h : rowHeight_;
    }
    for (std::size_t r = std::size_t(*first); r < rowCount_; ++r) rowTops_[r + 1] = rowTops_[r] + heights[r];
    for (auto& [row, slot] : rows_) placeRow(slot, row);
    updateFrameSize();
    tile();
}

void TableView::insertRowsAtIndexes(const IndexSet& rows, TableViewAnimationOptions) {
    if (rows.empty()) return;
    // `rows` are the new rows' indexes once inserted; the others move down.
    rowsDidMove([&rows](long old) {
        long moved = old;
        // Each index at or before the place reached so far pushes the row on by one, which needs
        // the indexes in ascending order. Inserting 1 and 2 takes old row 1 to 2 and then to 3,
        // while old row 0 stays.
        for (long inserted : rows) {
            if (inserted <= moved) ++moved;
        }
        return moved;
    });
}

void TableView::removeRowsAtIndexes(const IndexSet& rows, TableViewAnimationOptions) {
    if (rows.empty()) return;
    // The headless kit moves the rows at once; a desktop backend may animate
    // what it sees change.
    rowsDidMove([&rows](long old) {
        if (rows.contains(old)) return -1L;
        // Takes off the number of removed rows before this one: with 1 and 3 removed, old row 4
        // becomes 2.
        return old - long(std::lower_bound(rows.begin(), rows.end(), old) - rows.begin());
    });
}

void TableView::setRowHeight(double h) {
    // Written as a negated comparison so that NaN is refused along with zero and negative heights.
    if (!(h > 0) || h == rowHeight_) return;
    rowHeight_ = h;
    if (rowCount_ == 0) return;
    recomputeRows();
    for (auto& [row, slot] : rows_) placeRow(slot, row);
    updateFrameSize();
    tile();
}

// --- geometry

Rect TableView::rectOfRow(long row) const {
    if (row < 0 || row >= long(rowCount_)) return {};
    const auto r = std::size_t(row);
    return Rect(0, rowTops_[r], frame().width(), rowTops_[r + 1] - rowTops_[r]);
}

Rect TableView::rectOfColumn(long column) const {
    if (column < 0 || column >= long(columns_.size())) return {};
    double x = 0;
    long lastShown = -1;
    for (long c = 0; c < long(columns_.size()); ++c) {
        if (!columns_[std::size_t(c)]->isHidden()) lastShown = c;
    }
    for (long c = 0; c < column; ++c) {
        if (!columns_[std::size_t(c)]->isHidden()) x += columns_[std::size_t(c)]->width();
    }
    const auto& col = *columns_[std::size_t(column)];
    // A hidden column still tells where it would stand; its width of 0 is what callers test for.
    if (col.isHidden()) return Rect(x, 0, 0, frame().height());
    // The last column takes the width that is left.
    const double width = column == lastShown ? std::max(col.width(), frame().width() - x) : col.width();
    return Rect(x, 0, width, frame().height());
}

Rect TableView::frameOfCellAtColumn(long column, long row) const {
    const Rect r = rectOfRow(row);
    const Rect c = rectOfColumn(column);
    if (r.isEmpty() || c.size.width <= 0) return Rect(c.minX(), r.minY(), 0, r.height());
    return Rect(c.minX(), r.minY(), c.width(), r.height());
}

long TableView::rowAtPoint(Point point) const {
    if (rowCount_ == 0 || point.y < 0 || point.y >= rowTops_.back() || point.x < 0 || point.x >= frame().width())
        return -1;
    // Finds the first edge greater than y; the row is the one before it. With edges 0, 20, 50 and
    // y 20 that edge is 50 at index 2, so the answer is row 1: a row owns its top edge and not its
    // bottom one.
    auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), point.y);
    return long(it - rowTops_.begin()) - 1;
}

long TableView::columnAtPoint(Point point) const {
    for (long c = 0; c < long(columns_.size()); ++c) {
        const Rect r = rectOfColumn(c);
        if (r.width() > 0 && point.x >= r.minX() && point.x < r.maxX()) return c;
    }
    return -1;
}

std::pair<long, long> TableView::rowsInRect(const Rect& rect) const {
    if (rowCount_ == 0 || rect.isEmpty() || rect.maxY() <= 0 || rect.minY() >= rowTops_.back()) return {0, 0};
    // lower_bound leaves out a row that the rect merely touches. With edges 0, 20, 50, 70 and a
    // rect from y 10 to 50, first is 0 and last is 1, so the answer is {0, 2}: a first row and a
    // count.
    auto first = std::upper_bound(rowTops_.begin(), rowTops_.end(), std::max(0.0, rect.minY())) - rowTops_.begin() - 1;
    auto last = std::lower_bound(rowTops_.begin(), rowTops_.end(), rect.maxY()) - rowTops_.begin() - 1;
    last = std::min<long>(last, long(rowCount_) - 1);
    return {long(first), long(last - first + 1)};
}

// --- making and placing row views

Rect TableView::tileRect() const {
    // An empty rect makes tile() recycle the rows it has, so a hidden table holds no row views
    // after tiling.
    if (isHiddenOrHasHiddenAncestor()) return {};
    return visibleRect();
}

// Takes the delegate's row view, else a pooled one, else a new one, and has it fully set up before
// the delegate hears of it. The slot enters rows_ only when the caller puts it there, so
// rowForView does not find the row during the delegate calls made here.
TableView::RowSlot TableView::makeRow(long row) {
    RowSlot slot;
    slot.group = askIsGroupRow(row);
    slot.rowView = askRowView(row);
    if (!slot.rowView) {
        auto& pooled = pool_[kDefaultRowViewIdentifier];
        if (!pooled.empty()) {
            // recycle has emptied and unselected this view; the style, emphasis and frame it may
            // still carry are set again below.
            slot.rowView = std::dynamic_pointer_cast<TableRowView>(pooled.back());
            pooled.pop_back();
        }
        if (!slot.rowView) {
            slot.rowView = std::make_shared<TableRowView>();
            slot.rowView->setIdentifier(kDefaultRowViewIdentifier);
        }
    }
    slot.rowView->setGroupRowStyle(slot.group);
    slot.rowView->setSelectionHighlightStyle(highlightStyle_);
    // Selection and emphasis are set before the cells go in, so that each cell gets the right
    // style as it is added.
    slot.rowView->setSelected(isRowSelected(row));
    slot.rowView->setEmphasized(emphasized_);
    slot.rowView->setFrame(rectOfRow(row));
    fillCells(slot, row);
    addSubview(slot.rowView);
    tellDidAddRowView(slot.rowView, row);
    return slot;
}

void TableView::fillCells(RowSlot& slot, long row) {
    slot.cells.clear();
    const double top = rowTops_[std::size_t(row)];
    // A group row has one cell over the full width, asked for with a null column. Its list holds
    // that one cell or nothing, not an entry per column.
    if (slot.group) {
        if (auto cell = askCellView(nullptr, row)) {
            cell->setFrame(Rect(0, 0, frame().width(), rectOfRow(row).height()));
            slot.cells.push_back(cell);
        }
    } else {
        for (long c = 0; c < long(columns_.size()); ++c) {
            const auto& column = columns_[std::size_t(c)];
            auto cell = column->isHidden() ? nullptr : askCellView(column, row);
            if (cell) cell->setFrame(frameOfCellAtColumn(c, row).offsetBy(0, -top));
            // Null is stored as well, for a hidden column or when the delegate gives no cell, so
            // that the index in the list remains the column number.
            slot.cells.push_back(cell);
        }
    }
    for (const auto& cell : slot.cells) {
        if (cell) slot.rowView->addSubview(cell);
    }
    slot.rowView->setCells(slot.cells);
}

// Moves a made row and its cells to where the row edges and column widths now put them, without
// asking the delegate. rowTops_ and the table's frame must be up to date.
void TableView::placeRow(RowSlot& slot, long row) {
    slot.rowView->setFrame(rectOfRow(row));
    const double top = rowTops_[std::size_t(row)];
    for (std::size_t c = 0; c < slot.cells.size(); ++c) {
        const auto& cell = slot.cells[c];
        if (!cell) continue;
        cell->setFrame(slot.group ? Rect(0, 0, frame().width(), rectOfRow(row).height())
                                  : frameOfCellAtColumn(long(c), row).offsetBy(0, -top));
    }
}

namespace {
bool isFieldEditorView(const View& view) {
    const auto* editor = dynamic_cast<const TextView*>(&view);
    return editor && editor->isFieldEditor();
}

// The view of `window` with the keyboard: a field being edited rather than
// its editor.
std::shared_ptr<View> keyboardView(Window& window) {
    // The window may name the field being edited itself; failing that, a field editor that is
    // first responder leads to it through its delegate.
    if (auto client = std::dynamic_pointer_cast<View>(window.fieldEditorClient())) return client;
    auto view = std::dynamic_pointer_cast<View>(window.firstResponder());
    if (view && isFieldEditorView(*view))
        if (auto client = std::dynamic_pointer_cast<View>(std::static_pointer_cast<TextView>(view)->delegate()))
            return client;
    return view;
}

// Visits the views of `cell` in tree order, field editors left out (they
// come and go with edits), until `visit` says stop.
void forEachPlaceInCell(View& cell, const std::function<bool(View&, std::size_t)>& visit) {
    std::size_t index = 0;
    bool stopped = false;
    cell.forEachInTree([&](View& v) {
        // A field editor is passed over without using up a number, so a view has the same index
        // during an edit as after it. The walk cannot be broken off, so once stopped the remaining
        // views are ignored.
        if (stopped || isFieldEditorView(v)) return;
        stopped = visit(v, index++);
    });
}
}  // namespace

// If the view with the keyboard lies in a cell about to leave, notes its row, its column and its
// index within the cell. viewInPlaceLeftBy uses this to find the view that stands there once the
// row is made again.
void TableView::noteKeyPlaceLeaving(const View& cell, long row, long column) {
    const auto win = window();
    const auto held = win ? keyboardView(*win) : nullptr;
    if (!held || !held->isDescendantOf(cell)) return;
    std::optional<std::size_t> index;
    // The cast serves the tree walk alone; the visitor compares addresses and changes nothing.
    forEachPlaceInCell(const_cast<View&>(cell), [&](View& v, std::size_t at) {
        if (&v == held.get()) index = at;
        return index.has_value();
    });
    if (!index) return;
    keyPlaceLeft_ = KeyPlace{held, row, column, *index, rowCount_};
    // The place speaks only for the end of the edit under way: once this
    // turn is over, the view is just another row's.
    dispatch::Queue::main()->async([weak = std::weak_ptr<TableView>(self())] {
        if (const auto table = weak.lock()) table->keyPlaceLeft_.reset();
    });
}

// Has three answers: nullopt when `view` is not the one noted, a null pointer when its place is
// gone or holds another kind of view, and otherwise the view now standing there.
std::optional<std::shared_ptr<View>> TableView::viewInPlaceLeftBy(const View& view) {
    if (!keyPlaceLeft_ || keyPlaceLeft_->view.lock().get() != &view) return std::nullopt;
    const KeyPlace place = *keyPlaceLeft_;
    // Cleared as soon as it is read, so a note answers one question and cannot be applied to a
    // later edit.
    keyPlaceLeft_.reset();
    // With another number of rows, rows came or went in between, and the noted number may mean a
    // different row.
    if (place.rows != rowCount_ || place.row >= long(rowCount_) || place.column >= long(columns_.size()))
        return nullptr;
    const auto cell = viewAtColumn(place.column, place.row, true);
    if (!cell) return nullptr;
    std::shared_ptr<View> found;
    forEachPlaceInCell(*cell, [&](View& v, std::size_t at) {
        if (at != place.index) return false;
        // Another kind of view there is no stand-in for the one that left.
        if (typeid(v) == typeid(view)) found = std::static_pointer_cast<View>(v.shared_from_this());
        return true;
    });
    return found;
}

// Takes a row's views out of the table and pools those that have an identifier; the others are
// released with the slot. The keyboard's place is looked for in all the cells before the first one
// is removed.
void TableView::recycle(RowSlot& slot, long row) {
    for (std::size_t c = 0; c < slot.cells.size(); ++c)
        if (slot.cells[c]) noteKeyPlaceLeaving(*slot.cells[c], row, long(c));
    for (const auto& cell : slot.cells) {
        if (!cell) continue;
        // A cell that has been moved to another parent in the meantime is not torn out of it.
        if (cell->superview() == slot.rowView) cell->removeFromSuperview();
        if (!cell->identifier().empty()) pool_[cell->identifier()].push_back(cell);
    }
    slot.cells.clear();
    slot.rowView->setCells({});
    if (slot.rowView->superview().get() == this) slot.rowView->removeFromSuperview();
    // The delegate is told while the row view still has its selected state and before it enters
    // the pool, so it cannot be handed out again during the call.
    tellDidRemoveRowView(slot.rowView, row);
    slot.rowView->setSelected(false);
    if (!slot.rowView->identifier().empty()) pool_[slot.rowView->identifier()].push_back(slot.rowView);
}

void TableView::discardRowViews() {
    // The map is emptied first, so a delegate call that looks up a row finds none and not one half
    // taken apart.
    auto rows = std::move(rows_);
    rows_.clear();
    for (auto& [row, slot] : rows) recycle(slot, row);
}

// Makes rows_ match the visible rows plus a margin. Rows outside the range are recycled first, so
// that the rows made next can take their views from the pool. Both steps call the delegate and
// change subviews, which can lead back here; tiling_ stops such a nested call.
void TableView::tile() {
    if (tiling_ || reloading_) return;
    tiling_ = true;
    const Rect visible = tileRect();
    // An empty range: if nothing is visible, all rows are recycled and none is made.
    long first = 0, last = -1;
    if (!visible.isEmpty() && rowCount_ > 0) {
        auto [start, count] = rowsInRect(visible);
        if (count > 0) {
            // With rows 10 to 19 visible the range becomes 8 to 21, cut off at the ends of the
            // table.
            first = std::max(0L, start - kMarginRows);
            last = std::min(long(rowCount_) - 1, start + count - 1 + kMarginRows);
        }
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it->first < first || it->first > last) {
            // Taken out of the map before recycle runs, so that its delegate call does not find
            // the leaving row, and the iterator is already past it.
            RowSlot slot = std::move(it->second);
            const long row = it->first;
            it = rows_.erase(it);
            recycle(slot, row);
        } else {
            ++it;
        }
    }
    for (long r = first; r <= last; ++r) {
        if (rows_.count(r)) continue;
        rows_.emplace(r, makeRow(r));
    }
    tiling_ = false;
}

// Fits the frame to the rows and, in a clip view, to the columns, and answers whether the size
// changed. It does not move the made rows; a caller whose rows are affected runs placeRow on them.
bool TableView::updateFrameSize() {
    Size size = frame().size;
    size.height = rowTops_.back();
    if (auto clip = std::dynamic_pointer_cast<ClipView>(superview())) {
        double columnsWidth = 0;
        for (const auto& c : columns_) columnsWidth += c->isHidden() ? 0 : c->width();
        // In a clip 300 wide, columns of 250 together give 300, and columns of 400 give 400.
        size.width = std::max(clip->bounds().width(), columnsWidth);
        // Columns wider than the view bring the scroller along the bottom,
        // which lies over the rows: the last one ends above it, so that it
        // can be seen and clicked whole.
        const auto scroll = std::dynamic_pointer_cast<ScrollView>(clip->superview());
        if (scroll && scroll->hasHorizontalScroller() && columnsWidth > clip->bounds().width() + 0.5)
            size.height += ScrollView::scrollerThickness;
        size.height = std::max(size.height, clip->bounds().height());
    }
    if (size == frame().size) return false;
    // reloadData calls this with the flag already set, so the former value is put back afterwards
    // and not plain false.
    const bool wasReloading = reloading_;
    reloading_ = true;  // the rows are placed by the caller
    setFrameSize(size);
    reloading_ = wasReloading;
    return true;
}

void TableView::setFrame(const Rect& frame) {
    // Read before the base class stores the new frame. A move without a change of size ends below,
    // since the row frames are relative to the table and stay right.
    const Size old = this->frame().size;
    Control::setFrame(frame);
    if (reloading_ || old == frame.size) return;
    for (auto& [row, slot] : rows_) placeRow(slot, row);
    tile();
}

void TableView::documentVisibleRectDidChange() {
    // A resized clip changes the table's width or its least height, so the frame is fitted first
    // and the made rows placed in it before tile() adds others.
    if (updateFrameSize()) {
        for (auto& [row, slot] : rows_) placeRow(slot, row);
    }
    tile();
    // The headers scroll sideways with the rows.
    if (headerView_ && headerView_->horizontalScroll() != headerScroll_) {
        // The last offset is remembered so that scrolling up or down does not redraw the headers.
        headerScroll_ = headerView_->horizontalScroll();
        headerView_->setNeedsDisplay(true);
    }
}

void TableView::viewDidMoveToSuperview() {
    Control::viewDidMoveToSuperview();
    // Also reached when the table is taken out of its parent; there is then nothing to fit into.
    if (!superview()) return;
    updateFrameSize();
    tile();
}

// In a group row the one cell is found at column 0, and the other columns answer null.
std::shared_ptr<View> TableView::viewAtColumn(long column, long row, bool makeIfNecessary) {
    auto rowView = rowViewAtRow(row, makeIfNecessary);
    if (!rowView) return nullptr;
    return rowView->viewAtColumn(column);
}

std::shared_ptr<TableRowView> TableView::rowViewAtRow(long row, bool makeIfNecessary) {
    if (auto it = rows_.find(row); it != rows_.end()) return it->second.rowView;
    if (!makeIfNecessary || row < 0 || row >= long(rowCount_)) return nullptr;
    // A row made here outside the visible range lasts until the next tile() recycles it. Callers
    // that mean to put the keyboard in such a row scroll to it, so that it lies within the range.
    return rows_.emplace(row, makeRow(row)).first->second.rowView;
}

void TableView::enumerateAvailableRowViews(
    const std::function<void(const std::shared_ptr<TableRowView>&, long row)>& block) {
    // Works on a copy, because the block may cause rows to be made or recycled, which would upset
    // a walk over rows_ itself.
    std::vector<std::pair<long, std::shared_ptr<TableRowView>>> snapshot;
    for (const auto& [row, slot] : rows_) snapshot.emplace_back(row, slot.rowView);
    for (const auto& [row, rowView] : snapshot) block(rowView, row);
}

long TableView::rowForView(const View& view) const {
    // Climbs until the parent is this table; the view reached is then a row view, or another
    // direct subview, which answers -1. A view outside the table runs out of parents and answers
    // -1 too.
    for (const View* v = &view; v;) {
        auto up = v->superview();
        if (up.get() == this) {
            for (const auto& [row, slot] : rows_) {
                if (slot.rowView.get() == v) return row;
            }
            return -1;
        }
        v = up.get();
    }
    return -1;
}

long TableView::columnForView(const View& view) const {
    const long row = rowForView(view);
    if (row < 0) return -1;
    const auto& slot = rows_.at(row);
    // Climbs from the view to the cell that holds it. The row view itself, or a view lying beside
    // the cells, belongs to no column.
    for (const View* v = &view; v; v = v->superview().get()) {
        for (std::size_t c = 0; c < slot.cells.size(); ++c) {
            if (slot.cells[c].get() == v) return long(c);
        }
        if (v == slot.rowView.get()) break;
    }
    return -1;
}

std::shared_ptr<View> TableView::makeViewWithIdentifier(const std::string& identifier, const std::shared_ptr<Object>&) {
    if (identifier.empty()) return nullptr;
    if (auto it = pool_.find(identifier); it != pool_.end() && !it->second.empty()) {
        // A pooled view still shows what it showed in its former row, so the caller has to fill it
        // in again.
        auto view = it->second.back();
        it->second.pop_back();
        return view;
    }
    auto factory = factories_.find(identifier);
    if (factory == factories_.end() || !factory->second) return nullptr;
    auto view = factory->second();
    // Without an identifier recycle would not pool the view, and each new row would call the
    // factory again.
    if (view) view->setIdentifier(identifier);
    return view;
}

void TableView::registerViewFactory(const std::string& identifier, ViewFactory factory) {
    factories_[identifier] = std::move(factory);
}

void TableView::scrollRowToVisible(long row) {
    const Rect r = rectOfRow(row);
    if (r.isEmpty()) return;
    scrollToRect(r);
}

// Scrolls to the whole cell around the view, not just to the view, and hands its argument back so
// that it can wrap a return value. Null passes through.
std::shared_ptr<View> TableView::revealed(std::shared_ptr<View> view) {
    if (!view) return view;
    const long row = rowForView(*view), column = columnForView(*view);
    if (row >= 0 && column >= 0) scrollToRect(frameOfCellAtColumn(column, row));
    return view;
}

void TableView::scrollToRect(const Rect& rect) {
    auto clip = std::dynamic_pointer_cast<ClipView>(superview());
    if (!clip) return;
    Rect visible = clip->bounds();
    // The scroller along the bottom lies over the rows: a row is in sight
    // above it.
    if (const auto scroll = std::dynamic_pointer_cast<ScrollView>(clip->superview()); scroll && scroll->showsScroller(false))
        visible.size.height = std::max(0.0, visible.height() - ScrollView::scrollerThickness);
    double y = visible.minY();
    // Moves by the least that shows the rect. With 100 to 300 visible, a row from 290 to 320 gives
    // 320 - 200 = 120, and one starting at 80 gives 80. A row already inside changes nothing, and
    // then no scroll is made.
    if (rect.minY() < visible.minY()) y = rect.minY();
    else if (rect.maxY() > visible.maxY()) y = rect.maxY() - visible.height();
    // Sideways the least that shows it; of a cell wider than the view its
    // start, unless the view already lies within it (a whole row does).
    double x = visible.minX();
    if (rect.width() <= visible.width()) {
        if (rect.minX() < visible.minX()) x = rect.minX();
        else if (rect.maxX() > visible.maxX()) x = rect.maxX() - visible.width();
    } else if (visible.minX() < rect.minX() || visible.maxX() > rect.maxX()) {
        x = rect.minX();
    }
    if (y != visible.minY() || x != visible.minX()) clip->scrollToPoint({x, y});
}

// --- selection

long TableView::selectedRow() const {
    // Among several selected rows the anchor speaks for them as long as it is selected itself;
    // otherwise the highest index does.
    if (anchorRow_ >= 0 && selection_.contains(anchorRow_)) return anchorRow_;
    return selection_.lastIndex().value_or(-1);
}

// Stores a selection and announces it, with the row views brought up to date before the delegate
// hears. Rows past the end are dropped and an equal selection does nothing. The rules on empty and
// multiple selections are not applied here, so callers that need them check beforehand. Moved rows
// and reloads set selection_ themselves.
void TableView::setSelection(IndexSet rows) {
    rows.removeFrom(long(rowCount_));
    if (rows == selection_) return;
    const bool hadSelection = !selection_.empty();
    selection_ = std::move(rows);
    applySelectionToRows();
    redrawRingIfSelectionCameOrWent(hadSelection);
    tellSelectionDidChange();
}

// The rings are redrawn only when the selection went from empty to not empty or back, and only
// while the table has the keyboard.
void TableView::redrawRingIfSelectionCameOrWent(bool hadSelection) {
    if (const auto w = window(); w && hadSelection != !selection_.empty() && w->firstResponder().get() == this)
        w->redrawFocusRings();
}

void TableView::applySelectionToRows() {
    // A copy again: setSelected can be overridden, and what it does may change rows_.
    std::vector<std::pair<long, std::shared_ptr<TableRowView>>> shown;
    for (const auto& [row, slot] : rows_) shown.emplace_back(row, slot.rowView);
    for (const auto& [row, rowView] : shown) rowView->setSelected(isRowSelected(row));
}

// Selection by the program: shouldSelectRow is not asked, and an empty set without extending
// clears the selection even where allowsEmptySelection_ is false.
void TableView::selectRowIndexes(const IndexSet& rows, bool byExtendingSelection) {
    IndexSet wanted;
    for (long r : rows) {
        if (r < long(rowCount_)) wanted.add(r);
    }
    // Where one row at most may be selected, the highest index wins: 2 and 5 become 5.
    if (!allowsMultipleSelection_ && wanted.count() > 1) wanted = IndexSet::withIndex(*wanted.lastIndex());
    IndexSet result = wanted;
    if (byExtendingSelection) {
        // In a single-selection table extending replaces the selected row. If no valid row was
        // asked for, the present selection is kept.
        result = allowsMultipleSelection_ ? selection_ : IndexSet{};
        result.add(wanted);
        if (result.empty()) result = selection_;
    }
    // Set before setSelection, because the delegate it calls may ask for selectedRow().
    if (auto last = wanted.lastIndex()) anchorRow_ = leadRow_ = *last;
    setSelection(result);
}

void TableView::setSelectionAnchorAndLeadRows(long anchor, long lead) {
    // A row outside the table is stored as -1, which stands for none.
    const auto valid = [this](long row) { return row >= 0 && row < long(rowCount_) ? row : -1; };
    anchorRow_ = valid(anchor);
    leadRow_ = valid(lead);
}

void TableView::deselectRow(long row) {
    if (!isRowSelected(row)) return;
    IndexSet rest = selection_;
    rest.remove(row);
    setSelection(rest);
}

void TableView::deselectAll(const std::shared_ptr<Object>&) {
    if (!allowsEmptySelection_) return;
    setSelection({});
}

void TableView::selectAll(const std::shared_ptr<Object>&) {
    if (!allowsMultipleSelection_) return;
    setSelection(IndexSet::withRange(0, long(rowCount_)));
}

void TableView::setSelectionHighlightStyle(TableViewSelectionHighlightStyle s) {
    highlightStyle_ = s;
    for (auto& [row, slot] : rows_) slot.rowView->setSelectionHighlightStyle(s);
}

void TableView::userSelectRow(long row, ModifierFlags flags) {
    const bool command = flags & modifierflags::command;
    const bool shift = flags & modifierflags::shift;
    // A press beside the rows clears the selection, except with Command or Shift held or where the
    // selection may not be empty.
    if (row < 0) {
        if (allowsEmptySelection_ && !command && !shift) setSelection({});
        return;
    }
    if (!askShouldSelectRow(row)) return;
    // Stands when no case below changes it: for a plain click, for Shift without an anchor, and
    // for Command on an unselected row of a single-selection table.
    IndexSet result = IndexSet::withIndex(row);
    if (command && shift && allowsMultipleSelection_ && anchorRow_ >= 0) {
        // Ctrl+Shift adds the range from the anchor to what is selected.
        result = selection_;
        result.add(IndexSet::withRange(std::min(anchorRow_, row), std::abs(anchorRow_ - row) + 1));
    } else if (command && isRowSelected(row)) {
        // Takes a selected row out again. If it is the last one and the table must keep one, the
        // return also leaves the anchor and lead as they were.
        result = selection_;
        result.remove(row);
        if (result.empty() && !allowsEmptySelection_) return;
    } else if (command && allowsMultipleSelection_) {
        result = selection_;
        result.add(row);
    } else if (shift && allowsMultipleSelection_ && anchorRow_ >= 0) {
        // Anchor 5 and row 2 start the range at 2 with a length of 3 + 1 = 4, which is rows 2 to
        // 5.
        result = IndexSet::withRange(std::min(anchorRow_, row), std::abs(anchorRow_ - row) + 1);
    }
    // Shift moves the far end of the range and keeps where it began.
    if (!shift || !allowsMultipleSelection_) anchorRow_ = row;
    leadRow_ = row;
    setSelection(result);
}

// The row the keys go on from. After a click on row 3 and Shift-Down twice the lead is 5, while
// selectedRow() still answers the anchor, 3.
long TableView::keyboardRow() const {
    if (leadRow_ >= 0 && selection_.contains(leadRow_)) return leadRow_;
    return selectedRow();
}

// --- sorting

void TableView::setSortDescriptors(std::vector<SortDescriptor> descriptors) {
    if (descriptors == sortDescriptors_) return;
    auto old = std::move(sortDescriptors_);
    sortDescriptors_ = std::move(descriptors);
    // The header shows the sorted column and its direction.
    if (headerView_) headerView_->setNeedsDisplay(true);
    // The table does not reorder rows itself. It tells the data source, passing the former
    // descriptors, and the new order is the data source's work.
    if (auto ds = dataSource()) ds->sortDescriptorsDidChange(*this, old);
}

void TableView::clickColumnHeader(long column) {
    if (column < 0 || column >= long(columns_.size())) return;
    const auto& prototype = columns_[std::size_t(column)]->sortDescriptorPrototype();
    if (!prototype) return;
    std::vector<SortDescriptor> descriptors;
    // A second click on the leading column turns its direction and keeps the rest. A click on
    // another column puts that one in front and keeps the former ones behind it: sorted by name
    // and then size, a click on size gives size, then name.
    if (!sortDescriptors_.empty() && sortDescriptors_.front().key() == prototype->key()) {
        descriptors = sortDescriptors_;
        descriptors.front() = descriptors.front().reversed();
    } else {
        descriptors.push_back(*prototype);
        for (const auto& d : sortDescriptors_) {
            if (d.key() != prototype->key()) descriptors.push_back(d);
        }
    }
    setSortDescriptors(std::move(descriptors));
}

void TableView::columnWidthsDidChange() {
    // The frame comes first, because the last shown column takes what the frame leaves over, and
    // placeRow reads that.
    updateFrameSize();
    for (auto& [row, slot] : rows_) placeRow(slot, row);
    tile();
    setNeedsDisplay(true);
    if (headerView_) headerView_->setNeedsDisplay(true);
}

// --- responder and events

bool TableView::becomeFirstResponder() {
    setEmphasized(true);
    return true;
}

bool TableView::resignFirstResponder() {
    setEmphasized(false);
    return true;
}

void TableView::setEmphasized(bool emphasized) {
    // Kept for rows made later, which read it in makeRow; the rows at hand are told below, from a
    // copy of the list.
    emphasized_ = emphasized;
    std::vector<std::shared_ptr<TableRowView>> shown;
    for (const auto& [row, slot] : rows_) shown.push_back(slot.rowView);
    for (const auto& rowView : shown) rowView->setEmphasized(emphasized);
}

// Decides for hitTest whether a click may go to the view under it. Buttons, views already being
// edited and certain presses on editable fields may have it; for the others the answer is false,
// and the click goes to the table, which selects the row.
bool TableView::validateProposedFirstResponder(const std::shared_ptr<Responder>& responder, const Event* event) {
    if (!responder) return false;
    if (std::dynamic_pointer_cast<Button>(responder)) return true;
    // A view already being edited keeps its clicks (the field editor, a
    // cell's text field during editing).
    if (auto w = window(); w && w->firstResponder() == responder) return true;
    auto control = std::dynamic_pointer_cast<Control>(responder);
    if (control && control->currentEditor()) return true;
    // An editable field starts editing on a click in a row already selected
    // (the first click selects the row), or on a double click in any row
    // when the table has no double action of its own. Labels never take the
    // click: it selects their row. The middle button, which pastes the X
    // selection, reaches the field where a click would.
    if (control && control->editsText()) {
        // Without an event, or with one that is not a press, a text control is refused.
        const bool press = event && (event->type == EventType::leftMouseDown ||
                                     (event->type == EventType::otherMouseDown && event->buttonNumber == 2));
        if (!isEditableField(*control) || !press) return false;
        const long row = rowForView(*control);
        if (row < 0) return false;
        // The hit test runs before mouseDown changes the selection, so a single click passes only
        // if the row was selected earlier.
        return event->clickCount >= 2 ? doubleAction_.empty() : isRowSelected(row);
    }
    return false;
}

bool TableView::isEditableField(Control& control) {
    return control.editsText() && control.isEditable() && control.isEnabled() && control.acceptsFirstResponder() &&
           !control.isHiddenOrHasHiddenAncestor();
}

// Lists fields in column order and, within a cell, in tree order; column -1 takes all columns. The
// row's views are made if they do not exist, and an unknown row gives an empty list.
std::vector<std::shared_ptr<Control>> TableView::editableFieldsOfRow(long row, long column) {
    std::vector<std::shared_ptr<Control>> fields;
    if (row < 0 || row >= long(rowCount_)) return fields;
    for (long c = 0; c < long(columns_.size()); ++c) {
        if (column >= 0 && c != column) continue;
        if (columns_[std::size_t(c)]->isHidden()) continue;
        auto cell = viewAtColumn(c, row, true);
        if (!cell) continue;
        cell->forEachInTree([&](View& v) {
            auto control = dynamic_cast<Control*>(&v);
            if (control && isEditableField(*control))
                fields.push_back(std::static_pointer_cast<Control>(control->shared_from_this()));
        });
    }
    return fields;
}

// Lists what Tab can stop at in a row: editable fields, and other views that can become key views.
// Like editableFieldsOfRow it makes missing views.
std::vector<std::shared_ptr<View>> TableView::keyStopsOfRow(long row) {
    std::vector<std::shared_ptr<View>> stops;
    if (row < 0 || row >= long(rowCount_)) return stops;
    for (long c = 0; c < long(columns_.size()); ++c) {
        if (columns_[std::size_t(c)]->isHidden()) continue;
        auto cell = viewAtColumn(c, row, true);
        if (!cell) continue;
        cell->forEachInTree([&](View& v) {
            // The field editor stands in for the field being edited.
            if (&v == cell.get() || isFieldEditorView(v)) return;
            auto* control = dynamic_cast<Control*>(&v);
            // Text controls go by the table's own rule for fields, so a label is no stop.
            const bool stop = control && control->editsText() ? isEditableField(*control) : v.canBecomeKeyView();
            if (stop) stops.push_back(std::static_pointer_cast<View>(v.shared_from_this()));
        });
    }
    // Tab should go from left to right as the row is seen, which tree order does not promise. The
    // sort is stable, so views at the same x keep their tree order.
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) {
        return a->convertPointToWindow(a->bounds().origin).x < b->convertPointToWindow(b->bounds().origin).x;
    });
    return stops;
}

// Names who gets the keyboard when the edit of `field` ends; null leaves that to the window. When
// the row's controls are key stops, Tab stays among those of keyStopsOfRow; otherwise it goes from
// one editable field to the next, across rows.
std::shared_ptr<Responder> TableView::responderAfterEditing(const View& field, int movement) {
    // The field's row may have been made afresh while its edit ended (a
    // rename that reloads the table): its old view may stand in another row
    // by now, and the keyboard goes on from the one in its place.
    const auto standIn = viewInPlaceLeftBy(field);
    // Return ends the edit and gives the keyboard back to the table.
    if (movement == textmovement::returnKey) return self();
    if (movement != textmovement::tab && movement != textmovement::backtab) return nullptr;
    // The noted place is gone or holds another kind of view, so Tab has nothing to go on from and
    // the table takes the keyboard.
    if (standIn && !*standIn) return self();
    const View& from = standIn ? **standIn : field;
    const long row = rowForView(from);
    if (row < 0) return nullptr;
    const bool forward = movement == textmovement::tab;
    if (rowControlsAreKeyStops_) {
        const auto stops = keyStopsOfRow(row);
        const auto at = std::find_if(stops.begin(), stops.end(), [&](const auto& v) { return v.get() == &from; });
        if (at == stops.end()) return nullptr;
        if (forward && at + 1 != stops.end()) return revealed(*(at + 1));
        if (!forward && at != stops.begin()) return revealed(*(at - 1));
        // The row's controls are one stop of the window's loop, entered
        // from the table: before the first the table has the keyboard again,
        // past the last the view after the table has it.
        if (!forward) return self();
        return nextValidKeyView();
    }
    // Only an edit goes on to the other rows' fields; Tab from any other
    // view of a row is the window's.
    const auto* control = dynamic_cast<const Control*>(&from);
    if (!control || !control->editsText()) return nullptr;
    // Tab goes on to the next editable field of the row, then to the first
    // one of the following rows (Shift-Tab backwards), selecting its row;
    // past the last one the window's key view loop decides.
    auto fields = editableFieldsOfRow(row, -1);
    auto at = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.get() == &from; });
    if (at != fields.end()) {
        if (forward && at + 1 != fields.end()) return revealed(*(at + 1));
        if (!forward && at != fields.begin()) return revealed(*(at - 1));
    }
    for (long r = forward ? row + 1 : row - 1; r >= 0 && r < long(rowCount_); r += forward ? 1 : -1) {
        auto other = editableFieldsOfRow(r, -1);
        if (other.empty()) continue;
        selectRowIndexes(IndexSet::withIndex(r), false);
        scrollRowToVisible(r);
        // Selecting may have made the row's views again.
        other = editableFieldsOfRow(r, -1);
        if (other.empty()) return nullptr;
        return revealed(forward ? other.front() : other.back());
    }
    return nullptr;
}

// While a field inside the table is being edited, this drops the edit and gives the table the
// keyboard. Without such an edit it goes on as for any control.
void TableView::cancelOperation(const std::shared_ptr<Object>& sender) {
    if (const auto win = window()) {
        const auto field = std::dynamic_pointer_cast<Control>(win->fieldEditorClient());
        if (field && field.get() != this && field->currentEditor() && field->isDescendantOf(*this)) {
            // Has to come before the keyboard moves: making another view first responder would
            // store the typed text, which the header's mouseDown relies on.
            field->cancelEditing();
            win->makeFirstResponder(self());
            return;
        }
    }
    Control::cancelOperation(sender);
}

Cursor TableView::cursorAtPoint(Point p) const {
    // The view there by place alone (the table's own hit test answers for
    // the fields of rows a click first selects), then the text control it
    // belongs to.
    std::shared_ptr<View> under;
    const auto& rows = subviews();
    // Goes from the last subview to the first, because later ones lie in front.
    for (auto it = rows.rbegin(); it != rows.rend() && !under; ++it) under = (*it)->hitTest(p);
    for (auto v = under; v && v.get() != this; v = v->superview()) {
        auto control = std::dynamic_pointer_cast<Control>(v);
        if (!control || !control->editsText()) continue;
        // A label, or a field that cannot be edited now, ends the climb, and the table's own
        // cursor is used.
        if (!control->currentEditor() && !isEditableField(*control)) break;
        return control->cursorAtPoint(control->convertPointFromWindow(convertPointToWindow(p)));
    }
    return Control::cursorAtPoint(p);
}

std::shared_ptr<View> TableView::hitTest(Point point) {
    auto hit = Control::hitTest(point);
    if (!hit || hit.get() == this) return hit;
    // hitTest is given just a point, so the press that validateProposedFirstResponder wants to see
    // is taken from the application.
    auto event = Application::shared()->currentEvent();
    if (validateProposedFirstResponder(hit, event.get())) {
        // A click on a cell's control (a check box) puts the keyboard in
        // that cell as a click beside it does.
        if (event && event->type == EventType::leftMouseDown)
            if (const long column = columnForView(*hit); column >= 0) keyColumn_ = column;
        return hit;
    }
    return self();
}

void TableView::mouseDown(const Event& event) {
    const Point p = convertPointFromWindow(event.locationInWindow);
    // Set before the checks below, so a Control-click or a disabled table still knows the row
    // under the pointer. Beside the rows it is -1, which userSelectRow takes as a click on empty
    // space.
    clickedRow_ = rowAtPoint(p);
    clickedColumn_ = clickedRow_ >= 0 ? columnAtPoint(p) : -1;
    if (clickedColumn_ >= 0) keyColumn_ = clickedColumn_;
    mouseDownPoint_ = p;
    dragStarted_ = false;
    dragSelecting_ = false;
    // A Control-click asks for a menu, as a right click does: no selection.
    if (event.modifierFlags & modifierflags::control) return;
    if (!isEnabled()) return;
    // Kept for dragSelectTo: a Command drag adds its range to these rows and not to what the drag
    // has selected on its way.
    selectionBeforePress_ = selection_;
    userSelectRow(clickedRow_, event.modifierFlags);
    // A double click beside the fields of a row edits the first editable
    // field of the clicked cell, when the table has no double action.
    if (event.clickCount >= 2 && doubleAction_.empty() && clickedRow_ >= 0 && isRowSelected(clickedRow_)) {
        auto fields = editableFieldsOfRow(clickedRow_, clickedColumn_);
        // The clicked cell may have no editable field; then the first one anywhere in the row is
        // taken.
        if (fields.empty()) fields = editableFieldsOfRow(clickedRow_, -1);
        if (auto w = window(); w && !fields.empty()) w->makeFirstResponder(fields.front());
    }
}

// Settles what a press turns into. Nothing happens until the pointer has gone kDragThreshold; then
// rows are dragged if at least one has a writer, and otherwise a range is selected where several
// rows may be.
void TableView::mouseDragged(const Event& event) {
    if (clickedRow_ < 0 || !isEnabled() || (event.modifierFlags & modifierflags::control)) return;
    const Point p = convertPointFromWindow(event.locationInWindow);
    if (dragSelecting_) return dragSelectTo(p, event.modifierFlags);
    if (dragStarted_) return;
    // The distance is measured in a straight line: 3 across and 3 down is about 4.2 and starts a
    // drag, 3 and 2 is about 3.6 and does not.
    if (std::hypot(p.x - mouseDownPoint_.x, p.y - mouseDownPoint_.y) < kDragThreshold) return;
    // Set even if there turns out to be nothing to drag, so the writers are asked once per press
    // and mouseUp sends no action.
    dragStarted_ = true;
    // The selected rows when the click was on one of them, else the clicked row.
    std::vector<long> rows;
    if (isRowSelected(clickedRow_)) rows.assign(selection_.begin(), selection_.end());
    else rows.push_back(clickedRow_);
    std::vector<DraggingItem> items;
    for (long row : rows) {
        auto writer = askWriterForRow(row);
        if (!writer) continue;
        DraggingItem item{writer, rectOfRow(row), {}};
        // The picture comes from the first TableCellView of the row. A row whose views are not
        // made is dragged with its rect alone.
        if (auto it = rows_.find(row); it != rows_.end()) {
            for (const auto& cell : it->second.cells) {
                if (auto c = std::dynamic_pointer_cast<TableCellView>(cell)) {
                    item.imageComponents = c->draggingImageComponents();
                    break;
                }
            }
        }
        items.push_back(std::move(item));
    }
    if (!items.empty()) {
        DraggingSession::begin(std::move(items), self(), localMask_, externalMask_);
        return;
    }
    // Nothing to drag: the press began a selection, as in any list.
    if (!allowsMultipleSelection_ || !isRowSelected(clickedRow_)) return;
    // The clicked row is selected at this point, so a row the delegate refused cannot begin a
    // range.
    dragSelecting_ = true;
    dragSelectTo(p, event.modifierFlags);
}

void TableView::dragSelectTo(Point p, ModifierFlags flags) {
    if (rowCount_ == 0) return;
    // Past the first or the last row the range reaches that row.
    long row = rowAtPoint(p);
    if (row < 0) row = p.y < 0 ? 0 : long(rowCount_) - 1;
    // The range is built anew from clickedRow_ at each move, so dragging back shrinks it: pressed
    // on row 3, a drag to 6 selects 3 to 6, and going back to 4 leaves 3 and 4.
    IndexSet result = (flags & modifierflags::command) ? selectionBeforePress_ : IndexSet{};
    result.add(IndexSet::withRange(std::min(clickedRow_, row), std::abs(clickedRow_ - row) + 1));
    anchorRow_ = clickedRow_;
    leadRow_ = row;
    setSelection(result);
    scrollRowToVisible(row);
}

// A press that turned into a drag or a range selection ends without an action. Otherwise a double
// click sends the double action in place of the plain one, if there is one.
void TableView::mouseUp(const Event& event) {
    dragSelecting_ = false;
    if (dragStarted_) {
        dragStarted_ = false;
        return;
    }
    if (event.modifierFlags & modifierflags::control) return;
    if (!isEnabled()) return;
    if (event.clickCount >= 2 && !doubleAction_.empty()) {
        sendAction(doubleAction_, target());
        return;
    }
    sendAction();
}

// Notes the place under the pointer and leaves the selection alone. The Menu key in keyDown comes
// through here too, with an event made for the selected row.
void TableView::rightMouseDown(const Event& event) {
    const Point p = convertPointFromWindow(event.locationInWindow);
    clickedRow_ = rowAtPoint(p);
    clickedColumn_ = clickedRow_ >= 0 ? columnAtPoint(p) : -1;
}

void TableView::rightMouseUp(const Event&) {}

// Tries the table's own keys in turn and leaves the rest to Control. The order counts where two
// cases could take the same key.
void TableView::keyDown(const Event& event) {
    if (event.keyCode == keycode::downArrow || event.keyCode == keycode::upArrow) {
        if (rowCount_ == 0) return;
        // From the end a Shift extension moved last, so that each press
        // takes in one more row.
        const long current = keyboardRow();
        long step = event.keyCode == keycode::downArrow ? 1 : -1;
        long target = current + step;
        // With no current row either arrow begins at the top and searches downwards.
        if (current < 0) {
            target = 0;
            step = 1;
        }
        // Rows that may not be selected (a sidebar's section headers) are
        // passed over, or the arrows could never get past them.
        while (target >= 0 && target < long(rowCount_) && !askShouldSelectRow(target)) target += step;
        // Nothing further can be selected that way; the key is used up and the selection stays.
        if (target < 0 || target >= long(rowCount_)) return;
        // Shift alone is passed on. With Command, userSelectRow could take the target out of the
        // selection instead of moving to it.
        userSelectRow(target, event.modifierFlags & modifierflags::shift);
        scrollRowToVisible(target);
        return;
    }
    // Home and End go to the first and last row, Page Up and Page Down a
    // screenful of rows up or down, as in any list on the desktop.
    const bool pageKey = event.keyCode == keycode::home || event.keyCode == keycode::end ||
                         event.keyCode == keycode::pageUp || event.keyCode == keycode::pageDown;
    if (pageKey && (event.chordModifiers() & ~modifierflags::shift) == 0) {
        if (rowCount_ == 0) return;
        const long last = long(rowCount_) - 1;
        const bool down = event.keyCode == keycode::end || event.keyCode == keycode::pageDown;
        long target = event.keyCode == keycode::home ? 0 : last;
        if (event.keyCode == keycode::pageUp || event.keyCode == keycode::pageDown) {
            const long current = std::max(0L, keyboardRow());
            // At least the height of the current row, so the key still moves on in a view lower
            // than one row.
            const double page = std::max(visibleRect().height(), rectOfRow(current).height());
            const Rect from = rectOfRow(current);
            // Measured from the middle of the current row: with rows 20 high, 200 visible and row
            // 3 current, Page Down looks at 70 + 200 = 270, which is row 13. A point past either
            // end falls back on the end row.
            const double y = down ? from.midY() + page : from.midY() - page;
            target = rowAtPoint(Point{from.midX(), y});
            if (target < 0) target = down ? last : 0;
        }
        // The nearest row that may be selected, first the way the key goes.
        long chosen = -1;
        // If Page Down lands on row 13 and it may not be selected, 14 and on are tried to the end,
        // then the rows back up to 0. For Home the first direction ends at row 0, and the second
        // finds the first row that may be selected.
        for (const long step : {down ? 1L : -1L, down ? -1L : 1L}) {
            for (long row = target; chosen < 0 && row >= 0 && row <= last; row += step)
                if (askShouldSelectRow(row)) chosen = row;
        }
        if (chosen < 0) return;
        userSelectRow(chosen, event.modifierFlags & modifierflags::shift);
        scrollRowToVisible(chosen);
        return;
    }
    // Comes before Space, so that a space within a name being typed goes on with the name and does
    // not toggle a check box.
    if (typeSelect(event)) return;
    // Space toggles the check box of the cell the keyboard is in, as in the
    // desktop's other tables; it does what a click on it does.
    if (event.keyCode == keycode::space && event.chordModifiers() == 0 && isEnabled()) {
        if (const auto box = checkBoxOfKeyboardRow()) {
            scrollRowToVisible(keyboardRow());
            box->performClick();
            return;
        }
    }
    // Ctrl+A selects every row of a table that may have several selected.
    const bool selectAllKey = event.chordModifiers() == modifierflags::command &&
                              (event.charactersIgnoringModifiers == "a" || event.charactersIgnoringModifiers == "A");
    if (selectAllKey && allowsMultipleSelection_ && isEnabled()) {
        selectAll();
        return;
    }
    // Delete asks the window for "delete:", where it offers to remove the
    // selected rows by a button: the key does what the button does.
    const bool deleteKey = event.keyCode == keycode::forwardDelete && event.chordModifiers() == 0;
    if (deleteKey && isEnabled() && !selection_.empty()) {
        // If nobody up the chain performs it, the key goes on through the checks below and ends in
        // Control::keyDown.
        if (const auto next = nextResponder(); next && next->tryToPerform(kDeleteAction, self())) return;
    }
    // The Menu key or Shift-F10 asks for the selected row's menu, as a right
    // click on that row does.
    const bool menuKey = (event.keyCode == keycode::contextMenu && event.chordModifiers() == 0) ||
                         (event.keyCode == keycode::f10 && event.chordModifiers() == modifierflags::shift);
    if (menuKey && isEnabled() && selectedRow() >= 0) {
        const long row = selectedRow();
        scrollRowToVisible(row);
        const Rect r = rectOfRow(row);
        // Halfway down the row and at most 24 in from its left edge: a row 30 wide gives 15, one
        // 400 wide gives 24.
        const Point inWindow = convertPointToWindow(Point{r.minX() + std::min(r.width() / 2, 24.0), r.midY()});
        const auto win = window();
        rightMouseDown(*Event::mouseEvent(EventType::rightMouseDown, inWindow, 0, win, 1));
        rightMouseUp(*Event::mouseEvent(EventType::rightMouseUp, inWindow, 0, win, 1));
        return;
    }
    // Tab goes into the selected row when its controls are stops of their
    // own; a Tab that comes up from one of them is the window's.
    const bool tabKey = event.keyCode == keycode::tab && event.chordModifiers() == 0;
    if (tabKey) {
        const auto w = window();
        if (w && w->firstResponder() == self())
            if (const auto stop = keyStopEnteringSelectedRow(true); stop && w->makeFirstResponder(stop)) return;
    }
    // Return or F2 edits the selected row's first editable field, as a click
    // in the selected row does; a row without one leaves Return to the
    // window (its default button).
    const bool editKey = event.keyCode == keycode::returnKey || event.keyCode == keycode::keypadEnter ||
                         event.keyCode == keycode::f2;
    if (editKey && event.chordModifiers() == 0 && isEnabled() && selection_.count() == 1) {
        const long row = selectedRow();
        scrollRowToVisible(row);
        const auto fields = editableFieldsOfRow(row, -1);
        if (auto w = window(); w && !fields.empty() && w->makeFirstResponder(revealed(fields.front()))) return;
    }
    Control::keyDown(event);
}

// Gives the first stop when entering forwards and the last when entering backwards. It needs
// exactly one selected row, as several would leave open which one to enter.
std::shared_ptr<View> TableView::keyStopEnteringSelectedRow(bool forward) {
    if (!rowControlsAreKeyStops_ || !isEnabled() || selection_.count() != 1) return nullptr;
    const long row = selectedRow();
    scrollRowToVisible(row);
    const auto stops = keyStopsOfRow(row);
    if (stops.empty()) return nullptr;
    return revealed(forward ? stops.front() : stops.back());
}

// Prefers a check box in the column last clicked and falls back on the first one in the row.
// Hidden and disabled boxes do not count, and the row must be selected.
std::shared_ptr<Button> TableView::checkBoxOfKeyboardRow() {
    const long row = keyboardRow();
    if (row < 0 || row >= long(rowCount_) || !isRowSelected(row)) return nullptr;
    std::shared_ptr<Button> first, inKeyColumn;
    for (long c = 0; c < long(columns_.size()); ++c) {
        if (columns_[std::size_t(c)]->isHidden()) continue;
        const auto cell = viewAtColumn(c, row, true);
        if (!cell) continue;
        cell->forEachInTree([&](View& v) {
            auto* box = dynamic_cast<Button*>(&v);
            if (!box || !box->isCheckBox() || !box->isEnabled() || box->isHiddenOrHasHiddenAncestor()) return;
            const auto shared = std::static_pointer_cast<Button>(box->shared_from_this());
            if (!first) first = shared;
            if (c == keyColumn_ && !inKeyColumn) inKeyColumn = shared;
        });
    }
    return inKeyColumn ? inKeyColumn : first;
}

bool TableView::typeSelect(const Event& event) {
    if (!allowsTypeSelect_ || !isEnabled() || rowCount_ == 0) return false;
    // Shift is let through because capitals need it; other modifiers make the key a command.
    if ((event.chordModifiers() & ~modifierflags::shift) != 0) return false;
    const std::string& typed = event.characters;
    // Characters below 0x20, such as Tab, Return and Escape, and 0x7f, delete, are not part of a
    // name.
    if (typed.empty() || static_cast<unsigned char>(typed.front()) < 0x20 || typed == "\x7f") return false;
    // The arrows and function keys carry characters of U+F700 to U+F8FF.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(typed[i]); };
    // In UTF-8 U+F700 is ef 9c 80 and U+F8FF is ef a3 bf, so the second byte is enough to tell the
    // range.
    if (typed.size() == 3 && byte(0) == 0xef && byte(1) >= 0x9c && byte(1) <= 0xa3) return false;
    // The time kept is that of the last letter, so each letter starts the interval anew.
    const bool goingOn = !typeSelectText_.empty() && event.timestamp - typeSelectTime_ <= kTypeSelectInterval;
    // A space only goes on with a name being typed; alone it is the row's.
    if (typed == " " && !goingOn) return false;
    typeSelectText_ = goingOn ? typeSelectText_ + typed : typed;
    typeSelectTime_ = event.timestamp;
    const std::string wanted = text::lowercased(typeSelectText_);
    const long count = long(rowCount_);
    // A first letter looks from the row after the current one, so that
    // typing it again goes on to the next row it begins; more letters
    // first try whether the current row still fits.
    const long current = keyboardRow();
    // With row 4 current, "m" is looked for from row 5. If that selects row 7, an "a" typed soon
    // after looks for "ma" from row 7 itself. The search wraps round, so each row is tried once at
    // most.
    const long start = current < 0 ? 0 : (goingOn ? current : current + 1);
    for (long i = 0; i < count; ++i) {
        const long row = (start + i) % count;
        // rfind from position 0 can match at the start alone, so this tests whether the row's text
        // begins with what was typed.
        if (askIsGroupRow(row) || text::lowercased(askTypeSelectString(row)).rfind(wanted, 0) != 0) continue;
        if (!askShouldSelectRow(row)) continue;
        userSelectRow(row, 0);
        scrollRowToVisible(row);
        return true;
    }
    // The key was typed text even if no row fits, so it is used up here and does not reach the
    // other keys.
    return true;
}

// --- drag and drop

void TableView::setDropRow(long row, TableViewDropOperation dropOperation) {
    dropRow_ = row;
    dropOperation_ = dropOperation;
}

void TableView::setDraggingSourceOperationMask(DragOperation mask, bool forLocal) {
    (forLocal ? localMask_ : externalMask_) = mask;
}

DragOperation TableView::updateDrop(const std::shared_ptr<DraggingInfo>& info) {
    const Point p = convertPointFromWindow(info->draggingLocation());
    if (rowCount_ == 0 || p.y < 0 || p.y >= rowTops_.back()) {
        // Above or below the rows, and in an empty table, there is no row to measure against, so
        // the fixed proposal is used.
        auto [row, operation] = proposedDropBelowRows();
        dropRow_ = row;
        dropOperation_ = operation;
    } else {
        auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), p.y);
        const long row = long(it - rowTops_.begin()) - 1;
        const double top = rowTops_[std::size_t(row)], height = rowTops_[std::size_t(row) + 1] - top;
        // The outer quarters of a row mean the gaps above and below it, the middle half the row
        // itself. In row 2 from y 40 to 60, y 44 is 0.2 and gives (2, above), 50 gives (2, on),
        // and 56 is 0.8 and gives (3, above).
        const double fraction = height > 0 ? (p.y - top) / height : 0.5;
        if (fraction < 0.25) setDropRow(row, TableViewDropOperation::above);
        else if (fraction > 0.75) setDropRow(row + 1, TableViewDropOperation::above);
        else setDropRow(row, TableViewDropOperation::on);
    }
    const DropFeedback before = dropFeedback();
    // The data source may choose another target with setDropRow during this call. What dropRow_
    // and dropOperation_ hold afterwards is what acceptDrop is given.
    dropAnswer_ = askValidateDrop(info);
    dropFeedbackChangedFrom(before);
    return dropAnswer_;
}

TableView::DropFeedback TableView::dropFeedback() const {
    if (dropAnswer_ == dragoperation::none || feedbackStyle_ == TableViewDraggingDestinationFeedbackStyle::none)
        return {};
    return {dropRow_, dropOperation_, feedbackStyle_};
}

void TableView::dropFeedbackChangedFrom(const DropFeedback& before) {
    if (dropFeedback() != before) setNeedsDisplay(true);
}

void TableView::drawOverSubviews(const Rect&) {
    const DropFeedback feedback = dropFeedback();
    if (feedback.style == TableViewDraggingDestinationFeedbackStyle::none || !GraphicsContext::current()) return;
    const Color accent = Color::named("System", "controlAccentColor", Color::sRGB(0, 0.48, 1));
    const Rect visible = visibleRect();
    if (feedback.operation == TableViewDropOperation::above) {
        // The line where the drop would go in between the rows.
        double y = 0;
        // A row number past the last means the gap after it, so the line goes to the bottom of the
        // last row. In an empty table it stays at the top.
        if (rowCount_ > 0)
            y = feedback.row < long(rowCount_) ? rectOfRow(std::max(0L, feedback.row)).minY()
                                               : rectOfRow(long(rowCount_) - 1).maxY();
        setFillColor(accent);
        // The line is 2 thick and centred on the edge: for a row starting at y 40 it covers 39 to
        // 41.
        rectFill(Rect(visible.minX(), y - 1, visible.width(), 2));
        return;
    }
    const bool onRow = feedback.row >= 0 && feedback.row < long(rowCount_);
    // A drop on no particular row is meant for the whole table, so the frame goes round the
    // visible part. The stroke reaches 1 beyond the path, so an inset of 1.5 keeps it within the
    // row.
    const Rect target = (onRow ? rectOfRow(feedback.row) : visible).insetBy(1.5, 1.5);
    if (target.isEmpty()) return;
    BezierPath frame = BezierPath::withRoundedRect(target, 4, 4);
    setFillColor(accent.withAlphaComponent(0.15));
    frame.fill();
    frame.setLineWidth(2);
    setStrokeColor(accent);
    frame.stroke();
}

DragOperation TableView::draggingEntered(const std::shared_ptr<DraggingInfo>& info) { return updateDrop(info); }

DragOperation TableView::draggingUpdated(const std::shared_ptr<DraggingInfo>& info) { return updateDrop(info); }

void TableView::draggingExited(const std::shared_ptr<DraggingInfo>&) {
    // Read before the fields change, as dropFeedback works from them.
    const DropFeedback before = dropFeedback();
    dropAnswer_ = dragoperation::none;
    dropRow_ = -1;
    dropFeedbackChangedFrom(before);
}

bool TableView::performDragOperation(const std::shared_ptr<DraggingInfo>& info) {
    if (dropAnswer_ == dragoperation::none) return false;
    const DropFeedback before = dropFeedback();
    // The feedback is cleared before the data source takes the drop, so it is gone if that call
    // redraws or reloads the table. dropRow_ and dropOperation_ stay as they are, since
    // askAcceptDrop passes them on.
    dropAnswer_ = dragoperation::none;
    dropFeedbackChangedFrom(before);
    return askAcceptDrop(info);
}

}  // namespace platform
