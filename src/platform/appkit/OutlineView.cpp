/*
 * Shows a tree as table rows by flattening its open part into nodes_, one node per visible row
 * with its parent, level and child index. Reading the row count rebuilds that list from the data
 * source; the row lookups, geometry, keyboard moves and drops then work from it. Expansion is
 * remembered per item in expanded_, apart from the rows, so changing it must be followed by
 * refreshRows, which maps old rows to new ones. A null item stands for the invisible root. The ask
 * methods translate the table's row questions into item questions for the delegate and data
 * source.
 */
#include "platform/appkit/OutlineView.h"

#include "platform/appkit/GraphicsContext.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace platform {

double OutlineViewDelegate::heightOfRowByItem(OutlineView& outlineView, const OutlineItem& item) {
    (void)item;
    return outlineView.rowHeight();
}

std::shared_ptr<TableColumn> OutlineView::outlineTableColumn() const {
    // The column is held weakly, so once it is gone the first column takes over; with no columns
    // the result is null.
    if (auto c = outlineColumn_.lock()) return c;
    return tableColumns().empty() ? nullptr : tableColumns().front();
}

// --- the tree

bool OutlineView::isMarkedExpanded(const OutlineItem& item) const {
    return item && expanded_.count(std::weak_ptr<Object>(item)) != 0;
}

bool OutlineView::isExpandable(const OutlineItem& item) {
    // The root always counts as expandable and expanded, which lets callers pass null for the top
    // level.
    if (!item) return true;
    auto ds = dataSource();
    return ds && ds->isItemExpandable(*this, item);
}

bool OutlineView::isItemExpanded(const OutlineItem& item) { return !item || isMarkedExpanded(item); }

// Walks depth-first, so an item's visible descendants follow it directly. An open A with children
// A1 and A2, then B, gives rows A, A1, A2, B with levels 0, 1, 1, 0 and child indexes 0, 0, 1, 1.
void OutlineView::addChildren(const OutlineItem& parent, long level, std::unordered_set<const Object*>& opened) {
    auto ds = dataSource();
    if (!ds) return;
    const long count = ds->numberOfChildrenOfItem(*this, parent);
    for (long i = 0; i < count; ++i) {
        auto item = ds->child(*this, i, parent);
        // A null child gets no row, but the following ones keep the data source's own index.
        if (!item) continue;
        nodes_.push_back({item, parent, level, i});
        if (!isExpandable(item) || !isItemExpanded(item)) continue;
        // An item that shows up twice (a tree that loops) opens only once.
        if (!opened.insert(item.get()).second) continue;
        addChildren(item, level + 1, opened);
    }
}

// Counting has a side effect: it discards nodes_ and reads the tree anew, so row numbers obtained
// earlier may no longer fit.
long OutlineView::askNumberOfRows() {
    nodes_.clear();
    std::unordered_set<const Object*> opened;
    addChildren(nullptr, 0, opened);
    return long(nodes_.size());
}

void OutlineView::reloadData() {
    // Items that are gone cannot come back: forget them.
    for (auto it = expanded_.begin(); it != expanded_.end();) {
        if (it->expired()) it = expanded_.erase(it);
        else ++it;
    }
    TableView::reloadData();
}

OutlineItem OutlineView::itemAtRow(long row) const {
    if (row < 0 || row >= long(nodes_.size())) return nullptr;
    return nodes_[std::size_t(row)].item;
}

// A linear search by identity; for an item shown twice it answers the first row. An item inside a
// closed parent has no row and gives -1, as the root does.
long OutlineView::rowForItem(const OutlineItem& item) const {
    if (!item) return -1;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].item == item) return long(i);
    }
    return -1;
}

// Null means either a top-level item or one that has no row at present.
OutlineItem OutlineView::parentForItem(const OutlineItem& item) const {
    const long row = rowForItem(item);
    return row < 0 ? nullptr : nodes_[std::size_t(row)].parent;
}

long OutlineView::levelForItem(const OutlineItem& item) const { return levelForRow(rowForItem(item)); }

long OutlineView::levelForRow(long row) const {
    if (row < 0 || row >= long(nodes_.size())) return -1;
    return nodes_[std::size_t(row)].level;
}

long OutlineView::childIndexForItem(const OutlineItem& item) const {
    const long row = rowForItem(item);
    return row < 0 ? -1 : nodes_[std::size_t(row)].childIndex;
}

// --- expansion

void OutlineView::markExpanded(const OutlineItem& item, bool expanded, bool recursive) {
    if (item) {
        // Only an expandable item can be marked open, but closing asks nothing, so an item that
        // has lost its children can still be unmarked.
        if (expanded && isExpandable(item)) expanded_.insert(std::weak_ptr<Object>(item));
        else if (!expanded) expanded_.erase(std::weak_ptr<Object>(item));
    }
    // With a null item nothing is marked above, and the recursion applies the change to the
    // top-level items and below.
    if (!recursive) return;
    auto ds = dataSource();
    if (!ds || (item && !isExpandable(item))) return;
    const long count = ds->numberOfChildrenOfItem(*this, item);
    for (long i = 0; i < count; ++i) {
        auto child = ds->child(*this, i, item);
        if (child && child != item && isExpandable(child)) markExpanded(child, expanded, true);
    }
}

void OutlineView::expandItem(const OutlineItem& item, bool expandChildren) {
    // Null passes this test: with expandChildren it opens the whole tree.
    if (item && !isExpandable(item)) return;
    markExpanded(item, true, expandChildren);
    refreshRows();
}

void OutlineView::collapseItem(const OutlineItem& item, bool collapseChildren) {
    markExpanded(item, false, collapseChildren);
    // The root has no mark of its own, so without collapseChildren nothing changed and the rows
    // can stay.
    if (!item && !collapseChildren) return;
    refreshRows();
}

void OutlineView::refreshRows() {
    // The copy is needed because rereading the tree overwrites nodes_, while the callback must
    // still know which item stood in each old row.
    const std::vector<Node> before = nodes_;
    std::unordered_map<const Object*, long> after;  // filled once the tree is read again
    rowsDidMove([&](long oldRow) -> long {
        if (after.empty()) {
            // emplace keeps the first entry, so an item that appears twice maps to its first row,
            // as in rowForItem.
            for (std::size_t i = 0; i < nodes_.size(); ++i) after.emplace(nodes_[i].item.get(), long(i));
        }
        if (oldRow < 0 || oldRow >= long(before.size())) return -1;
        auto it = after.find(before[std::size_t(oldRow)].item.get());
        // Minus one tells the table that the row's item is no longer shown. If A, A1, A2, B closes
        // A, old row 3 maps to 1 and old rows 1 and 2 to -1.
        return it == after.end() ? -1 : it->second;
    });
}

// --- geometry

Rect OutlineView::frameOfCellAtColumn(long column, long row) const {
    Rect frame = TableView::frameOfCellAtColumn(column, row);
    const auto outline = outlineTableColumn();
    if (!outline || row < 0 || row >= long(nodes_.size())) return frame;
    if (column < 0 || column >= numberOfColumns() || tableColumns()[std::size_t(column)] != outline) return frame;
    // One step more than the level leaves room for the triangle. With an indentation of 16, a
    // level 1 cell starts 32 in and its triangle fills 16 to 32.
    const double indent = double(nodes_[std::size_t(row)].level + 1) * indentation_;
    // Capped at the column's width, so a deep row in a narrow column gets a cell of width zero,
    // not a negative one.
    const double shift = std::min(indent, frame.width());
    return Rect(frame.minX() + shift, frame.minY(), frame.width() - shift, frame.height());
}

Rect OutlineView::frameOfOutlineCellAtRow(long row) const {
    if (row < 0 || row >= long(nodes_.size())) return {};
    auto* self = const_cast<OutlineView*>(this);  // isExpandable may be overridden and asks the data source
    // An empty frame stands for no triangle: drawing skips it and mouseDown finds no hit in it.
    if (!self->isExpandable(nodes_[std::size_t(row)].item)) return {};
    const auto outline = outlineTableColumn();
    const long column = outline ? columnWithIdentifier(outline->identifier()) : -1;
    // Without an outline column the triangle is placed from the view's left edge.
    const Rect c = column >= 0 ? rectOfColumn(column) : Rect(0, 0, frame().width(), 0);
    const Rect r = rectOfRow(row);
    return Rect(c.minX() + double(nodes_[std::size_t(row)].level) * indentation_, r.minY(), indentation_, r.height());
}

void OutlineView::drawOverSubviews(const Rect& dirtyRect) {
    auto* context = GraphicsContext::current();
    if (!context) return;
    auto [first, count] = rowsInRect(dirtyRect);
    for (long row = first; row < first + count; ++row) {
        Rect r = frameOfOutlineCellAtRow(row);
        if (r.isEmpty()) continue;
        // The triangle takes one level's room at the frame's leading edge.
        // A frame made wider to the left (moved left with the row's cell, as
        // the sidebar's are) is more room for the click: centred in it, the
        // triangle stood over the cell's icon.
        if (r.width() > indentation_) r = Rect(r.minX(), r.minY(), indentation_, r.height());
        ControlDrawing d;
        d.kind = ControlKind::disclosureTriangle;
        d.state = isItemExpanded(itemAtRow(row)) ? ControlStateValue::on : ControlStateValue::off;
        d.pressed = false;
        context->drawControl(d, r);
    }
    TableView::drawOverSubviews(dirtyRect);
}

void OutlineView::mouseDown(const Event& event) {
    const Point p = convertPointFromWindow(event.locationInWindow);
    const long row = rowAtPoint(p);
    // A control click is left to the table even on the triangle.
    if (row >= 0 && !(event.modifierFlags & modifierflags::control) && frameOfOutlineCellAtRow(row).contains(p)) {
        auto item = itemAtRow(row);
        if (isItemExpanded(item)) {
            // A selected row the item hides as it closes would leave nothing
            // selected, and what the selection showed gave way to whatever
            // the delegate chose then: the item that closes takes the
            // selection where it may be selected, as Left takes it up to the
            // parent.
            const long level = levelForRow(row);
            bool hidesSelected = false;
            // Deeper rows directly after this one are its descendants. With levels 0, 1, 2, 0,
            // closing row 0 checks rows 1 and 2 and stops at row 3.
            for (long r = row + 1; r < numberOfRows() && levelForRow(r) > level && !hidesSelected; ++r)
                hidesSelected = isRowSelected(r);
            // Has to come before the collapse, while the selected descendant still has a row.
            if (hidesSelected) userSelectRow(row, 0);
            // Option extends the change to everything below the item, here and when expanding.
            collapseItem(item, event.modifierFlags & modifierflags::option);
        } else {
            expandItem(item, event.modifierFlags & modifierflags::option);
        }
        return;
    }
    TableView::mouseDown(event);
}

void OutlineView::keyDown(const Event& event) {
    const bool left = event.keyCode == keycode::leftArrow, right = event.keyCode == keycode::rightArrow;
    const long row = keyboardRow();
    // Arrows with a chord modifier, other keys, and a keyboard row outside the table keep the
    // table's own behaviour.
    if (!(left || right) || event.chordModifiers() != 0 || row < 0 || row >= numberOfRows()) {
        TableView::keyDown(event);
        return;
    }
    const auto item = itemAtRow(row);
    const bool expanded = isExpandable(item) && isItemExpanded(item);
    // Right on an item that is already open does not move into its children; it ends up in the
    // table's handling below.
    if (right && isExpandable(item) && !expanded) {
        expandItem(item);
        return;
    }
    if (left && expanded) {
        collapseItem(item);
        return;
    }
    // Already closed: up to the parent, where it may be selected.
    const auto parent = left ? parentForItem(item) : nullptr;
    // Right never sets a parent and a top-level item has none, so both give -1 and go to the
    // table, as does a parent that may not be selected.
    const long target = parent ? rowForItem(parent) : -1;
    if (target < 0 || !askShouldSelectRow(target)) {
        TableView::keyDown(event);
        return;
    }
    userSelectRow(target, 0);
    scrollRowToVisible(target);
}

// --- what the data source and delegate say

double OutlineView::askHeightOfRow(long row) {
    auto d = delegate();
    // Without a delegate all rows share rowHeight(), which is also what the delegate's default
    // answers.
    return d ? d->heightOfRowByItem(*this, itemAtRow(row)) : rowHeight();
}

bool OutlineView::askIsGroupRow(long row) {
    auto d = delegate();
    return d && d->isGroupItem(*this, itemAtRow(row));
}

std::shared_ptr<TableRowView> OutlineView::askRowView(long row) {
    auto d = delegate();
    return d ? d->rowViewForItem(*this, itemAtRow(row)) : nullptr;
}

std::shared_ptr<View> OutlineView::askCellView(const std::shared_ptr<TableColumn>& column, long row) {
    auto d = delegate();
    return d ? d->viewForTableColumn(*this, column, itemAtRow(row)) : nullptr;
}

bool OutlineView::askShouldSelectRow(long row) {
    auto d = delegate();
    // Without a delegate every row may be selected.
    return !d || d->shouldSelectItem(*this, itemAtRow(row));
}

void OutlineView::tellSelectionDidChange() {
    // The delegate and the notification center receive the same notification, the delegate first.
    auto n = makeNotification(outlineviewnotification::selectionDidChange);
    if (auto d = delegate()) d->outlineViewSelectionDidChange(n);
    NotificationCenter::defaultCenter().post(n);
}

std::shared_ptr<PasteboardWriting> OutlineView::askWriterForRow(long row) {
    auto ds = dataSource();
    return ds ? ds->pasteboardWriterForItem(*this, itemAtRow(row)) : nullptr;
}

// --- drops

std::pair<long, TableViewDropOperation> OutlineView::proposedDropBelowRows() const {
    // Taken as the drop target, row -1 has no item, so askValidateDrop turns this into a drop on
    // the root.
    return {-1, TableViewDropOperation::on};
}

void OutlineView::setDropItem(const OutlineItem& item, long childIndex) {
    dropItem_ = item;
    dropChildIndex_ = childIndex;
    // Only a drop on an item moves the table's drop row, to -1 for the root or an item without a
    // row. For a position between children just the item and index are stored.
    if (childIndex == outlineViewDropOnItemIndex) setDropRow(item ? rowForItem(item) : -1, TableViewDropOperation::on);
}

// Turns the table's row target into an item and child index before asking the data source. With
// rows A, A1, A2, B, a drop above row 2 becomes index 1 in A, and one above row 3 becomes index 1
// in the root.
DragOperation OutlineView::askValidateDrop(const std::shared_ptr<DraggingInfo>& info) {
    const long row = dropRow();
    const long count = long(nodes_.size());
    if (dropOperation() == TableViewDropOperation::on) {
        dropItem_ = itemAtRow(row);
        dropChildIndex_ = outlineViewDropOnItemIndex;
    } else if (row >= 0 && row < count) {
        dropItem_ = nodes_[std::size_t(row)].parent;
        dropChildIndex_ = nodes_[std::size_t(row)].childIndex;
    } else {
        // Past the last row the drop goes to the end of the top level: the same four rows give
        // index 2, the number of level 0 nodes.
        dropItem_ = nullptr;
        dropChildIndex_ = long(std::count_if(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.level == 0; }));
    }
    auto ds = dataSource();
    return ds ? ds->validateDrop(*this, info, dropItem_, dropChildIndex_) : dragoperation::none;
}

// Uses the target left by the last validation, including any change the data source made through
// setDropItem.
bool OutlineView::askAcceptDrop(const std::shared_ptr<DraggingInfo>& info) {
    auto ds = dataSource();
    return ds && ds->acceptDrop(*this, info, dropItem_, dropChildIndex_);
}

// --- spring loading

long OutlineView::rowAtDragLocation(const std::shared_ptr<DraggingInfo>& info) const {
    return rowAtPoint(convertPointFromWindow(info->draggingLocation()));
}

SpringLoadingOptions OutlineView::springLoadingEntered(const std::shared_ptr<DraggingInfo>&) {
    return springloading::enabled;
}

// The row is worked out again from the current drag position, and only a closed, expandable item
// opens, so a repeated activation cannot collapse it.
void OutlineView::springLoadingActivated(bool activated, const std::shared_ptr<DraggingInfo>& info) {
    if (!activated) return;
    auto item = itemAtRow(rowAtDragLocation(info));
    if (item && isExpandable(item) && !isItemExpanded(item)) expandItem(item);
}

void OutlineView::springLoadingHighlightChanged(const std::shared_ptr<DraggingInfo>&) { setNeedsDisplay(true); }

std::optional<long> OutlineView::springLoadingHoverTarget(const std::shared_ptr<DraggingInfo>& info) {
    const long row = rowAtDragLocation(info);
    auto item = itemAtRow(row);
    // Empty space, leaves and items already open are no targets, matching what
    // springLoadingActivated would act on.
    if (!item || !isExpandable(item) || isItemExpanded(item)) return std::nullopt;
    return row;
}

}  // namespace platform
