/*
 * Places child controllers' views in one container view, either in a row with computed lengths or
 * one at a time by selection. Both controllers insert an item and its child controller at the same
 * index, so the two lists keep one order. Items may be added before the container's view is
 * loaded: then only the lists change, and loadView puts the views in later. In the split half,
 * changes to a loaded container end in arrange(), which computes the frames afresh. In the tab
 * half, they go through selected_, and showSelected brings the container in line with it.
 */
#include "platform/appkit/SplitViewController.h"

#include <algorithm>

#include "platform/appkit/Event.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"

namespace platform {

// Changes the flag and the view's visibility but not the layout, so the neighbours keep their
// frames until the controller runs arrange(). A view that is not loaded yet is left alone.
void SplitViewItem::setCollapsed(bool c) {
    collapsed_ = c;
    if (viewController_ && viewController_->isViewLoaded()) viewController_->view()->setHidden(c);
}

// --- split view controller

void SplitViewController::loadView() {
    auto view = std::make_shared<View>(Rect(Point{}, preferredContentSize()));
    // The view has to be set before arrange(), which reads its bounds through arrangedBounds().
    setView(view);
    for (auto& item : items_) view->addSubview(item->viewController()->view());
    arrange();
}

void SplitViewController::addSplitViewItem(const std::shared_ptr<SplitViewItem>& item) {
    insertSplitViewItem(item, items_.size());
}

void SplitViewController::insertSplitViewItem(const std::shared_ptr<SplitViewItem>& item, std::size_t index) {
    // The other methods call through viewController() without a check, so an item lacking one must
    // never get into items_.
    if (!item || !item->viewController()) return;
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + std::ptrdiff_t(index), item);
    insertChildViewController(item->viewController(), index);
    if (isViewLoaded()) {
        auto child = item->viewController()->view();
        // The item is already in items_, so its next neighbour is at index + 1. Going in below
        // that neighbour's view keeps the subviews in item order; the last item simply goes on
        // top.
        if (index + 1 < items_.size())
            view()->addSubview(child, WindowOrderingMode::below, items_[index + 1]->viewController()->view());
        else
            view()->addSubview(child);
        child->setHidden(item->isCollapsed());
        arrange();
    }
}

void SplitViewController::removeSplitViewItem(const std::shared_ptr<SplitViewItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    auto vc = item->viewController();
    if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
    vc->removeFromParentViewController();
    if (isViewLoaded()) arrange();
}

std::shared_ptr<SplitViewItem> SplitViewController::splitViewItemForViewController(
    const std::shared_ptr<ViewController>& vc) const {
    for (auto& item : items_)
        if (item->viewController() == vc) return item;
    return nullptr;
}

void SplitViewController::toggleSidebar(const std::shared_ptr<Object>&) {
    for (auto& item : items_) {
        if (!item->canCollapse()) continue;
        item->setCollapsed(!item->isCollapsed());
        // setCollapsed only hides or shows the view; this gives its room to the others or takes it
        // back.
        if (isViewLoaded()) arrange();
        return;
    }
}

Rect SplitViewController::arrangedBounds() { return view()->bounds(); }

void SplitViewController::arrange() {
    const Rect b = arrangedBounds();
    std::vector<std::shared_ptr<SplitViewItem>> shown;
    for (auto& item : items_)
        if (!item->isCollapsed()) shown.push_back(item);
    // With nothing shown, the even share below would divide by zero.
    if (shown.empty()) return;
    const double total = vertical_ ? b.width() : b.height();
    // Items with a maximum keep it when the even share is larger; the others
    // share the rest and follow the container when it is resized.
    const double even = total / double(shown.size());
    double fixedTotal = 0;
    std::size_t flexible = 0;
    for (auto& item : shown) {
        if (item->maximumThickness() > 0 && item->maximumThickness() < even) fixedTotal += item->maximumThickness();
        else ++flexible;
    }
    // With a total of 1000 and three items, one with a maximum of 200, the even share is 333.3.
    // That item keeps 200 and the other two get (1000 - 200) / 2 = 400 each.
    const double flexibleLength = flexible ? std::max(0.0, total - fixedTotal) / double(flexible) : 0;
    double offset = 0;
    bool afterFlexible = false;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool fixed = shown[i]->maximumThickness() > 0 && shown[i]->maximumThickness() < even;
        double length = fixed ? shown[i]->maximumThickness() : flexibleLength;
        // A raised minimum is not taken from the flexible share; the last item makes up for it.
        // With a total of 300 and three flexible items, the first with a minimum of 150, the
        // lengths are 150, 100 and 50.
        if (shown[i]->minimumThickness() > 0) length = std::max(length, shown[i]->minimumThickness());
        // The last item takes whatever is left, whatever its own limits, so the row ends at the
        // container's edge; zero when the earlier ones used it all.
        if (i + 1 == shown.size()) length = std::max(0.0, total - offset);
        auto v = shown[i]->viewController()->view();
        v->setFrame(vertical_ ? Rect(b.minX() + offset, b.minY(), length, b.height())
                              : Rect(b.minX(), b.minY() + offset, b.width(), length));
        AutoresizingMask mask = vertical_ ? autoresizing::heightSizable : autoresizing::widthSizable;
        // A fixed item behind a flexible one keeps its length and moves with the far edge when the
        // container is resized.
        if (fixed && afterFlexible) mask |= vertical_ ? autoresizing::minXMargin : autoresizing::minYMargin;
        if (!fixed && flexible == 1 && fixedTotal > 0) mask |= vertical_ ? autoresizing::widthSizable : autoresizing::heightSizable;
        if (!fixed) afterFlexible = true;
        v->setAutoresizingMask(mask);
        offset += length;
    }
}

// --- tab view controller

namespace {
// The tab view controller's view: it sees the window's shortcuts before the
// view that holds the keyboard, so the tab keys work from any control.
class TabContainerView : public View {
public:
    TabContainerView(Rect frame, const std::shared_ptr<TabViewController>& controller)
        : View(frame), controller_(controller) {}
    bool performKeyEquivalent(const Event& event) override {
        if (auto controller = controller_.lock(); controller && controller->performTabSwitchKey(event)) return true;
        return View::performKeyEquivalent(event);
    }

private:
    // Weak because the controller holds this view; a shared pointer back would keep both alive
    // forever.
    std::weak_ptr<TabViewController> controller_;
};
}  // namespace

void TabViewController::loadView() {
    // shared_from_this needs the controller to be owned by a shared_ptr already.
    setView(std::make_shared<TabContainerView>(Rect(Point{}, preferredContentSize()),
                                               std::static_pointer_cast<TabViewController>(shared_from_this())));
    showSelected(-1);
}

bool TabViewController::performTabSwitchKey(const Event& event) {
    // With fewer than two tabs there is nothing to switch to, and the key stays free for other
    // views.
    if (event.type != EventType::keyDown || items_.size() < 2 || !isViewLoaded()) return false;
    const ModifierFlags modifiers = event.chordModifiers();
    int step = 0;
    if (event.keyCode == keycode::tab && modifiers == modifierflags::command) step = 1;
    else if (event.keyCode == keycode::tab && modifiers == (modifierflags::command | modifierflags::shift)) step = -1;
    else if (event.keyCode == keycode::pageDown && modifiers == modifierflags::command) step = 1;
    else if (event.keyCode == keycode::pageUp && modifiers == modifierflags::command) step = -1;
    if (step == 0) return false;
    const auto window = view()->window();
    // The container itself is ruled out as holder below: its performKeyEquivalent calls this
    // method, which would recurse without end.
    const auto holder = window ? std::dynamic_pointer_cast<View>(window->firstResponder()) : nullptr;
    // The view holding the keyboard has the key first: a recorder taking
    // Ctrl+Tab as a chord keeps it.
    if (holder && holder != view() && holder->isDescendantOf(*view()) && holder->performKeyEquivalent(event)) return true;
    const long count = long(items_.size());
    // Adding count keeps the sum from going negative: from tab 0 of 3, a step back gives (0 - 1 +
    // 3) % 3 = 2. The key counts as handled even when shouldSelectTabViewItem refuses the change.
    setSelectedTabViewItemIndex(((selected_ < 0 ? 0 : selected_) + step + count) % count);
    return true;
}

void TabViewController::addTabViewItem(const std::shared_ptr<TabViewItem>& item) {
    insertTabViewItem(item, items_.size());
}

void TabViewController::insertTabViewItem(const std::shared_ptr<TabViewItem>& item, std::size_t index) {
    if (!item || !item->viewController()) return;
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + std::ptrdiff_t(index), item);
    insertChildViewController(item->viewController(), index);
    if (selected_ < 0) {
        setSelectedTabViewItemIndex(0);
    } else if (long(index) <= selected_) {
        // With item 1 selected, an insert at 0 or 1 makes it item 2.
        ++selected_;  // the same item stays selected
    }
}

void TabViewController::removeTabViewItem(const std::shared_ptr<TabViewItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    const long index = long(it - items_.begin());
    // Taken before the erase, since `item` may be a reference into items_ itself, which
    // tabViewItems() hands out.
    auto vc = item->viewController();
    if (vc->isViewLoaded() && isViewLoaded() && vc->view()->superview() == view()) vc->view()->removeFromSuperview();
    items_.erase(it);
    vc->removeFromParentViewController();
    if (index < selected_) {
        --selected_;
    } else if (index == selected_) {
        // Cleared first, or setSelectedTabViewItemIndex would take an equal index for no change
        // and return. The item that followed moves into the place; after removing index 2 of
        // three, min(2, 1) selects the new last one.
        selected_ = -1;
        if (!items_.empty()) setSelectedTabViewItemIndex(std::min(index, long(items_.size()) - 1));
    }
}

std::shared_ptr<TabViewItem> TabViewController::selectedTabViewItem() const {
    if (selected_ < 0 || selected_ >= long(items_.size())) return nullptr;
    return items_[std::size_t(selected_)];
}

void TabViewController::setSelectedTabViewItemIndex(long index) {
    if (index < 0 || index >= long(items_.size()) || index == selected_) return;
    auto item = items_[std::size_t(index)];
    if (!shouldSelectTabViewItem(item)) return;
    const auto leaving = selectedTabViewItem();
    // Window and holder are read before showSelected, because taking the old view out changes who
    // has the keyboard.
    const auto window = isViewLoaded() ? view()->window() : nullptr;
    const auto holder = window ? std::dynamic_pointer_cast<View>(window->firstResponder()) : nullptr;
    // The keyboard in the pane that goes would be left with the window, and
    // no key would reach a control (after a click on a tab as after a key
    // that switched): it moves on into the pane that comes, as Tab would
    // take it there.
    const bool inLeavingPane = holder && leaving && leaving->viewController()->isViewLoaded() &&
                               holder->isDescendantOf(*leaving->viewController()->view());
    willSelectTabViewItem(item);
    const long previous = selected_;
    selected_ = index;
    if (isViewLoaded()) showSelected(previous);
    didSelectTabViewItem(item);
    // The hooks may have selected another tab or placed the keyboard themselves. It is moved only
    // if this item is still selected and the window itself is the first responder.
    if (inLeavingPane && window && selectedTabViewItem() == item && window->firstResponder() == window &&
        item->viewController()->isViewLoaded())
        window->selectFirstKeyViewInside(*item->viewController()->view());
}

void TabViewController::showSelected(long previous) {
    auto container = view();
    if (previous >= 0 && previous < long(items_.size())) {
        auto old = items_[std::size_t(previous)]->viewController();
        if (old->isViewLoaded() && old->view()->superview() == container) old->view()->removeFromSuperview();
    }
    // Anything else left from an item that was removed meanwhile.
    for (auto& sub : std::vector<std::shared_ptr<View>>(container->subviews())) {
        // The loop runs over a copy because removeFromSuperview changes the container's own list.
        // Views without a view controller are left in place.
        const bool isSelected = selectedTabViewItem() && selectedTabViewItem()->viewController()->isViewLoaded() &&
                                selectedTabViewItem()->viewController()->view() == sub;
        if (!isSelected && sub->viewController()) sub->removeFromSuperview();
    }
    auto item = selectedTabViewItem();
    if (!item) return;
    auto child = item->viewController()->view();
    // Set at every showing, since the container may have been resized while this view was out of
    // it.
    child->setFrame(container->bounds());
    child->setAutoresizingMask(autoresizing::widthSizable | autoresizing::heightSizable);
    if (child->superview() != container) container->addSubview(child);
}

}  // namespace platform
