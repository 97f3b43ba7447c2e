/*
 * Turns a data source's counts and items into a grid of views and keeps a selection over them.
 * reloadData rebuilds counts_ and items_ and clears selection_; hit testing, the arrow keys and
 * selection then work from those stored results without asking the source again. Clicks and arrow
 * keys work out a new selection, hand it to setSelection, which updates the items, and tell the
 * delegate last. The flow layout is pure arithmetic on its sizes, so reloading and keyboard
 * movement agree on how many items a row holds.
 */
#include "platform/appkit/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Storyboard.h"
#include "platform/foundation/FailureHook.h"

namespace platform {

// The index alone decides the place: the remainder by the row length is the column, the quotient
// the row. With the default sizes, no insets and a width of 200, a row holds 3, so item 4 goes to
// column 1 of row 1, at (60, 60).
std::vector<Rect> CollectionViewFlowLayout::frames(std::size_t count, double width, double* contentHeight) const {
    std::vector<Rect> out;
    out.reserve(count);
    const std::size_t perRow = itemsPerRow(width);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = sectionInset.left + static_cast<double>(i % perRow) * (itemSize.width + minimumInteritemSpacing);
        const double y = sectionInset.top + static_cast<double>(i / perRow) * (itemSize.height + minimumLineSpacing);
        out.emplace_back(x, y, itemSize.width, itemSize.height);
    }
    if (contentHeight) {
        // Rounds up, so a part-filled last row counts: 7 items at 3 per row make 3 rows, 170 high
        // with the default sizes. No items must give no rows, or the unsigned rows - 1 below would
        // wrap round to a huge number.
        const std::size_t rows = count == 0 ? 0 : (count + perRow - 1) / perRow;
        *contentHeight = sectionInset.top + sectionInset.bottom +
                         (rows == 0 ? 0 : static_cast<double>(rows) * itemSize.height +
                                              static_cast<double>(rows - 1) * minimumLineSpacing);
    }
    return out;
}

// A row of n items has only n - 1 gaps, so one gap is added to the width before dividing: 170
// holds three items of 50 with gaps of 10, as 180 / 60 is 3.
std::size_t CollectionViewFlowLayout::itemsPerRow(double width) const {
    const double usable = width - sectionInset.left - sectionInset.right;
    // At least one item per row, however narrow the view.
    return static_cast<std::size_t>(std::max(
        1.0, std::floor((usable + minimumInteritemSpacing) / (itemSize.width + minimumInteritemSpacing))));
}

CollectionView::CollectionView(Rect frame) : View(frame), layout_(std::make_shared<CollectionViewFlowLayout>()) {}

// Null brings back a default layout, so layout_ is never null and its users need not check it.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    layout_ = layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>();
    if (loaded_) reloadData();
}

void CollectionView::registerItemForIdentifier(const std::string& identifier, ItemBuilder builder) {
    builders_[identifier] = std::move(builder);
}

// An empty builder counts as none and the nib is tried. A nib whose object is not a
// CollectionViewItem gives null through the cast.
std::shared_ptr<CollectionViewItem> CollectionView::makeItemWithIdentifier(const std::string& identifier,
                                                                           const IndexPath&) {
    if (auto it = builders_.find(identifier); it != builders_.end() && it->second) return it->second();
    if (auto nib = Nib::nibNamed(identifier)) return std::dynamic_pointer_cast<CollectionViewItem>(nib->instantiate());
    return nullptr;
}

void CollectionView::reloadData() {
    assertMainThread("CollectionView::reloadData");
    // Each item gets a link back to this view, so the view must already be owned by a shared_ptr
    // when it loads.
    auto self = std::static_pointer_cast<CollectionView>(shared_from_this());
    for (auto& [path, item] : items_) {
        if (item->isViewLoaded()) item->view()->removeFromSuperview();
    }
    items_.clear();
    counts_.clear();
    selection_.clear();
    loaded_ = true;
    auto source = dataSource();
    if (!source) return;
    // Negative counts from the data source are treated as zero, since the counts are later cast to
    // unsigned.
    const long sections = std::max(0L, source->numberOfSectionsInCollectionView(*this));
    for (long s = 0; s < sections; ++s) counts_.push_back(std::max(0L, source->numberOfItemsInSection(*this, s)));

    // The sections follow each other in one flow.
    std::size_t total = 0;
    for (long c : counts_) total += static_cast<std::size_t>(c);
    double height = 0;
    const auto frames = layout_->frames(total, bounds().width(), &height);
    std::size_t index = 0;
    for (long s = 0; s < sections; ++s) {
        for (long i = 0; i < counts_[static_cast<std::size_t>(s)]; ++i, ++index) {
            auto item = source->itemForRepresentedObjectAtIndexPath(*this, {s, i});
            // The index still advances for an item the source did not supply, so its cell stays
            // blank and the later items keep their places.
            if (!item) continue;
            item->setCollectionView(self);
            auto view = item->view();
            view->setFrame(frames[index]);
            addSubview(view);
            items_[{s, i}] = item;
        }
    }
    // A document view grows to hold its rows.
    if (height > frame().height()) setFrameSize({frame().width(), height});
}

long CollectionView::numberOfItemsInSection(long section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return counts_[static_cast<std::size_t>(section)];
}

std::shared_ptr<CollectionViewItem> CollectionView::itemAtIndexPath(const IndexPath& indexPath) const {
    auto it = items_.find(indexPath);
    return it == items_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewItem>> CollectionView::visibleItems() const {
    std::vector<std::shared_ptr<CollectionViewItem>> out;
    for (const auto& [path, item] : items_) out.push_back(item);
    return out;
}

// The items' views are direct subviews, so their frames can be compared with the point without
// conversion.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    for (const auto& [path, item] : items_)
        if (item->isViewLoaded() && item->view()->frame().contains(p)) return path;
    return std::nullopt;
}

// Each loaded item is told its state, changed or not, so an override of setSelected must bear
// repeated calls with the same value.
void CollectionView::setSelection(std::set<IndexPath> selection) {
    for (auto& [path, item] : items_) item->setSelected(selection.count(path) != 0);
    selection_ = std::move(selection);
    setNeedsDisplay(true);
}

// Paths without an item are skipped. With single selection the old choice is dropped and the first
// path in order that has an item wins: of {0, 3} and {0, 1}, item 1 is taken. If none has an item,
// the selection ends up empty.
void CollectionView::selectItemsAtIndexPaths(const std::set<IndexPath>& indexPaths) {
    std::set<IndexPath> selection = allowsMultipleSelection_ ? selection_ : std::set<IndexPath>{};
    for (const auto& p : indexPaths) {
        if (!items_.count(p)) continue;
        selection.insert(p);
        if (!allowsMultipleSelection_) break;
    }
    setSelection(std::move(selection));
}

void CollectionView::deselectAll() { setSelection({}); }

void CollectionView::viewDidMoveToWindow() {
    View::viewDidMoveToWindow();
    if (window() && !loaded_ && dataSource()) reloadData();
}

// A hit on anything inside an item's view is answered with the collection view itself, so its own
// mouseDown sees the click.
std::shared_ptr<View> CollectionView::hitTest(Point p) {
    auto hit = View::hitTest(p);
    if (hit && hit.get() != this && hit->isDescendantOf(*this)) return std::static_pointer_cast<View>(shared_from_this());
    return hit;
}

void CollectionView::mouseDown(const Event& event) {
    if (!selectable_) return;
    const auto hit = indexPathForItemAtPoint(convertPointFromWindow(event.locationInWindow));
    if (!hit) {
        if (allowsEmptySelection_ && !selection_.empty()) setSelection({});
        return;
    }
    std::set<IndexPath> selection = allowsMultipleSelection_ ? selection_ : std::set<IndexPath>{};
    // With multiple selection a click toggles the item, except that the last one stays when an
    // empty selection is not allowed. With single selection the set started empty, so the clicked
    // item replaces the old one.
    if (selection.count(*hit) && allowsMultipleSelection_) {
        if (selection.size() > 1 || allowsEmptySelection_) selection.erase(*hit);
    } else {
        selection.insert(*hit);
    }
    // Clicking the only selected item again in single selection changes nothing, and the delegate
    // hears nothing.
    if (selection == selection_) return;
    setSelection(selection);
    if (auto d = delegate()) d->didSelectItemsAtIndexPaths(*this, {*hit});
}

void CollectionView::keyDown(const Event& event) {
    const auto code = event.keyCode;
    const bool horizontal = code == keycode::leftArrow || code == keycode::rightArrow;
    const bool vertical = code == keycode::upArrow || code == keycode::downArrow;
    if (!selectable_ || (!horizontal && !vertical) || event.chordModifiers() != 0) return View::keyDown(event);
    // The sections follow each other in one flow, as they are laid out.
    std::vector<IndexPath> flow;
    for (long s = 0; s < numberOfSections(); ++s)
        for (long i = 0; i < numberOfItemsInSection(s); ++i)
            if (items_.count({s, i})) flow.push_back({s, i});
    if (flow.empty()) return;
    // Reached by Tab with nothing chosen, any arrow starts at the first item.
    const auto current = selection_.empty() ? flow.end() : std::find(flow.begin(), flow.end(), *selection_.begin());
    // Also taken when the lowest selected path has no item to start from.
    if (current == flow.end()) return chooseItem(flow.front());
    const auto at = static_cast<long>(current - flow.begin());
    // Up and down move by a whole row of the flow. With 3 in a row and 7 items, down from position
    // 1 goes to 4, while down from 5 would give 8 and is ignored. Left from 3 goes to 2, the end
    // of the row above.
    const long step = horizontal ? 1 : static_cast<long>(layout_->itemsPerRow(bounds().width()));
    const long next = at + (code == keycode::leftArrow || code == keycode::upArrow ? -step : step);
    // At the grid's edge the choice stays.
    if (next < 0 || next >= static_cast<long>(flow.size())) return;
    chooseItem(flow[static_cast<std::size_t>(next)]);
}

void CollectionView::chooseItem(const IndexPath& indexPath) {
    if (selection_ == std::set<IndexPath>{indexPath}) return;
    setSelection({indexPath});
    if (const auto item = itemAtIndexPath(indexPath); item && item->isViewLoaded()) {
        if (const auto clip = std::dynamic_pointer_cast<ClipView>(superview())) {
            const Rect r = item->view()->frame();
            const Rect visible = clip->bounds();
            // Scrolls just far enough: an item above the visible part is brought to its top edge,
            // one below to its bottom edge. With 0 to 100 visible, an item from 110 to 160 scrolls
            // to 60.
            if (r.minY() < visible.minY()) clip->scrollToPoint({visible.minX(), r.minY()});
            else if (r.maxY() > visible.maxY()) clip->scrollToPoint({visible.minX(), r.maxY() - visible.height()});
        }
    }
    if (auto d = delegate()) d->didSelectItemsAtIndexPaths(*this, {indexPath});
}

}  // namespace platform
