/*
 * Keeps a tree of views: each parent owns its children through shared pointers, and a child points
 * back weakly. The window is stored only for the root, so window lookup, point conversion and
 * hiding are all worked out by walking up the superview links. Moving a view runs its hooks in a
 * fixed order around the moment the links change, and several steps must read the old window
 * before that moment. Redraw requests gather in a dirty rectangle per view and are passed on to
 * the window in its coordinates; drawing clears them.
 */
#include "platform/appkit/View.h"

#include <algorithm>

#include "platform/appkit/Application.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/ViewController.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

namespace {
// No window counts as not shown, so callers may pass an empty pointer.
bool isShown(const std::shared_ptr<Window>& w) { return w && w->isVisible(); }

}  // namespace

View::View(Rect frame) : frame_(frame) {
    assertMainThread("View::View");
}

View::~View() = default;

// --- geometry

void View::setFrame(const Rect& frame) {
    // An unchanged frame must stop here: otherwise every repeated call would cause a repaint and a
    // notification.
    if (frame == frame_) return;
    const Rect oldFrame = frame_;
    const Size oldSize = frame_.size;
    frame_ = frame;
    // What the view left and where it now stands are drawn again: a view
    // that grew, shrank or moved would otherwise show its old picture
    // beside (or under) the new one until something else repainted there.
    if (!hidden_) {
        // Both frames are in the superview's coordinates. A view 10 wide that moves from x 0 to x
        // 20 marks x 0 to 30, the gap included.
        if (auto sup = superview()) sup->setNeedsDisplayInRect(oldFrame.unionWith(frame));
    }
    if (!(oldSize == frame.size)) {
        // `frame_` must already hold the new size here, because each subview reads it through its
        // superview to find how much the size changed.
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
        needsLayout_ = true;
        updateTrackingAreas();
        if (auto sup = superview()) sup->subviewFrameSizeDidChange(*this);
    }
    if (postsFrameChanged_) {
        // The lock fails for a view no shared pointer owns, and then nothing is posted.
        if (auto self = weak_from_this().lock()) {
            NotificationCenter::defaultCenter().post("NSViewFrameDidChangeNotification",
                                                     std::static_pointer_cast<View>(self));
        }
    }
}

// No subview's frame changes: scrolling takes effect because conversion, hit testing and the
// visible part all take this origin into account.
void View::setBoundsOrigin(Point origin) {
    if (origin == boundsOrigin_) return;
    boundsOrigin_ = origin;
    updateTrackingAreas();
}

// Recurses up to the root, whose whole bounds count as visible, and cuts the result down at each
// level on the way back.
Rect View::visibleRect() const {
    if (isHiddenOrHasHiddenAncestor()) return {};
    Rect visible = bounds();
    auto sup = superview();
    if (!sup) return visible;
    // The superview's visible part, in this view's coordinates.
    Rect supVisible = sup->visibleRect();
    // With the superview visible from x 50 and this frame starting at x 30, an unscrolled view is
    // visible from its own x 20.
    Rect mine(Point{supVisible.minX() - frame_.minX() + boundsOrigin_.x, supVisible.minY() - frame_.minY() + boundsOrigin_.y},
              supVisible.size);
    return visible.intersection(mine);
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    // Iterates over a copy, since a resize may run overrides that add or remove subviews.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSize) {
    auto sup = superview();
    if (!sup || autoresizingMask_ == autoresizing::notSizable) return;
    const Size newSize = sup->frame().size;
    // Shares the change equally among the flexible parts of one axis. If the superview grows from
    // 100 to 160 with a flexible width and right margin, each part gets 30: the width grows by 30,
    // the origin stays, and the margin takes the rest without being stored.
    auto spread = [](double delta, bool minFlex, bool sizeFlex, bool maxFlex, double& origin, double& length) {
        const int parts = int(minFlex) + int(sizeFlex) + int(maxFlex);
        if (parts == 0 || delta == 0) return;
        const double share = delta / parts;
        if (minFlex) origin += share;
        // The length stops at zero and the excess is forgotten: a length of 10 shrunk by 30
        // becomes 0, and growing by 30 again gives 30, not 10.
        if (sizeFlex) length = std::max(0.0, length + share);
    };
    Rect f = frame_;
    spread(newSize.width - oldSize.width, autoresizingMask_ & autoresizing::minXMargin,
           autoresizingMask_ & autoresizing::widthSizable, autoresizingMask_ & autoresizing::maxXMargin, f.origin.x,
           f.size.width);
    spread(newSize.height - oldSize.height, autoresizingMask_ & autoresizing::minYMargin,
           autoresizingMask_ & autoresizing::heightSizable, autoresizingMask_ & autoresizing::maxYMargin, f.origin.y,
           f.size.height);
    // Going through setFrame carries the resize down to this view's own subviews.
    setFrame(f);
}

void View::layoutSubtreeIfNeeded() {
    // The parent goes first, so subviews that its layout resizes are marked in time for the loop
    // below.
    if (needsLayout_) layout();
    // Cleared here as well, because an override of layout need not clear the flag itself.
    needsLayout_ = false;
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->layoutSubtreeIfNeeded();
}

// --- hierarchy

std::shared_ptr<const View> View::root() const {
    auto self = std::static_pointer_cast<const View>(shared_from_this());
    while (auto sup = self->superview()) self = sup;
    return self;
}

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    while (auto sup = v->superview_.lock()) v = sup.get();
    // Only the root's window link is read; one left on a nested view has no effect until that view
    // becomes a root.
    return v->rootWindow_.lock();
}

bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; ) {
        // A view counts as its own descendant.
        if (v == &other) return true;
        auto sup = v->superview_.lock();
        v = sup.get();
    }
    return false;
}

void View::setSubviews(const std::vector<std::shared_ptr<View>>& views) {
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) {
        if (std::find(views.begin(), views.end(), v) == views.end()) v->removeFromSuperview();
    }
    // Adding a view that is already here moves it to the top, so the final order is that of
    // `views`. Going from A, B, C to C, A drops B, then moves C to the end, then A.
    for (auto& v : views) addSubview(v);
}

void View::addSubview(const std::shared_ptr<View>& view) { addSubview(view, WindowOrderingMode::above, nullptr); }

void View::addSubview(const std::shared_ptr<View>& view, WindowOrderingMode positioned,
                      const std::shared_ptr<View>& relativeTo) {
    // Adding an ancestor would close the tree into a loop, and the walks up to the root would
    // never end.
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    std::size_t index = subviews_.size();
    // Gives the size of the list when the view is not among the subviews; the callers take that as
    // not found.
    auto findIndex = [&](const std::shared_ptr<View>& v) {
        return std::size_t(std::find(subviews_.begin(), subviews_.end(), v) - subviews_.begin());
    };
    if (view->superview().get() == this) {
        // Only a change of order among the siblings.
        subviews_.erase(subviews_.begin() + std::ptrdiff_t(findIndex(view)));
        // Looked up after the erase, which shifts the later siblings. Moving A above C in A, B, C
        // leaves B, C, finds C at 1 and inserts at 2: B, C, A.
        std::size_t rel = relativeTo ? findIndex(relativeTo) : subviews_.size();
        if (positioned == WindowOrderingMode::below) index = relativeTo && rel < subviews_.size() ? rel : 0;
        else index = relativeTo && rel < subviews_.size() ? rel + 1 : subviews_.size();
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
        setNeedsDisplay(true);
        return;
    }
    auto self = std::static_pointer_cast<View>(shared_from_this());
    auto oldSuper = view->superview();
    // Both windows are read before any link changes; afterwards the old one could no longer be
    // found from the view.
    auto oldWindow = view->window();
    auto newWindow = window();
    const bool windowChanges = oldWindow != newWindow;
    const bool oldShown = windowChanges && isShown(oldWindow);
    const bool newShown = windowChanges && isShown(newWindow);

    if (oldShown) viewappearance::willDisappear(*view);
    if (windowChanges) view->forEachInTree([&](View& v) { v.viewWillMoveToWindow(newWindow); });
    view->viewWillMoveToSuperview(self);
    if (oldSuper) {
        // The window gives up a first responder inside the subtree while the subtree is still
        // linked to it.
        if (oldWindow) oldWindow->resetFirstResponderIfInside(*view);
        oldSuper->willRemoveSubview(view);
        auto& siblings = oldSuper->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
        oldSuper->setNeedsDisplayInRect(view->frame_);
    } else if (oldWindow) {
        // The content view of another window.
        oldWindow->resetFirstResponderIfInside(*view);
    }
    // A stale link here would give the view its former window back once it is detached and becomes
    // a root again.
    view->rootWindow_.reset();
    if (oldShown) viewappearance::didDisappear(*view);
    if (newShown) viewappearance::willAppear(*view);

    // The position is looked up only now, after the hooks, which may have changed the list of
    // siblings.
    std::size_t rel = relativeTo ? findIndex(relativeTo) : subviews_.size();
    const bool haveRel = relativeTo && rel < subviews_.size();
    if (positioned == WindowOrderingMode::below) index = haveRel ? rel : 0;
    else index = haveRel ? rel + 1 : subviews_.size();
    // From here window() answers with the new window, so the hooks that report a finished move
    // come after this line.
    insertSubview(view, index);

    view->viewDidMoveToSuperview();
    if (windowChanges) view->forEachInTree([](View& v) { v.viewDidMoveToWindow(); });
    didAddSubview(view);
    if (newShown) viewappearance::didAppear(*view);
    setNeedsDisplayInRect(view->frame_);
}

// Only links the two views, with an index past the end meaning the top; hooks and repainting are
// left to the caller.
void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
    view->superview_ = std::static_pointer_cast<View>(shared_from_this());
}

void View::replaceSubview(const std::shared_ptr<View>& oldView, const std::shared_ptr<View>& newView) {
    auto it = std::find(subviews_.begin(), subviews_.end(), oldView);
    if (it == subviews_.end() || !newView) return;
    // The next sibling marks the place, as the old view's index is gone once it is removed. None
    // means the old view was topmost, so the new one goes on top.
    auto after = std::next(it) == subviews_.end() ? nullptr : *std::next(it);
    oldView->removeFromSuperview();
    if (after) addSubview(newView, WindowOrderingMode::below, after);
    else addSubview(newView);
}

void View::removeFromSuperview() { detachFromSuperview(true); }

// Without `notify` the view's own move hooks and the appearance calls are skipped, but the first
// responder is still reset and the superview still hears of the removal.
void View::detachFromSuperview(bool notify) {
    auto sup = superview();
    if (!sup) return;
    // Keeps the view alive to the end of the method: the superview's list may hold the last other
    // reference to it.
    auto self = std::static_pointer_cast<View>(shared_from_this());
    auto oldWindow = window();
    const bool shown = isShown(oldWindow);
    if (shown && notify) viewappearance::willDisappear(*this);
    if (oldWindow && notify) forEachInTree([](View& v) { v.viewWillMoveToWindow(nullptr); });
    if (notify) viewWillMoveToSuperview(nullptr);
    if (oldWindow) oldWindow->resetFirstResponderIfInside(*this);
    sup->willRemoveSubview(self);
    auto& siblings = sup->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    superview_.reset();
    sup->setNeedsDisplayInRect(frame_);
    if (shown && notify) viewappearance::didDisappear(*this);
    if (notify) viewDidMoveToSuperview();
    if (oldWindow && notify) forEachInTree([](View& v) { v.viewDidMoveToWindow(); });
}

std::shared_ptr<View> View::viewWithTag(long tag) {
    // tag() is -1 unless overridden, so a search for -1 normally ends at the view it starts from.
    if (this->tag() == tag) return std::static_pointer_cast<View>(shared_from_this());
    for (auto& v : subviews_) {
        if (auto found = v->viewWithTag(tag)) return found;
    }
    return nullptr;
}

void View::forEachInTree(const std::function<void(View&)>& f) {
    f(*this);
    // A copy, so `f` may change the subviews while the walk is going on.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->forEachInTree(f);
}

// --- visibility and drawing

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    if (hidden) {
        // A hidden view cannot keep the keyboard.
        if (auto w = window()) w->resetFirstResponderIfInside(*this);
    }
    hidden_ = hidden;
    // The area is repainted by what lies behind the view; a root has no superview, so its window
    // is told instead.
    if (auto sup = superview()) sup->setNeedsDisplayInRect(frame_);
    else if (auto w = window()) w->viewNeedsDisplay(frame_);
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v;) {
        if (v->hidden_) return true;
        auto sup = v->superview_.lock();
        v = sup.get();
    }
    return false;
}

void View::setNeedsDisplay(bool needs) {
    if (!needs) {
        // Clears only this view's mark; what the window was told earlier is not taken back.
        needsDisplay_ = false;
        dirtyRect_ = {};
        return;
    }
    setNeedsDisplayInRect(bounds());
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    needsDisplay_ = true;
    // Marks merge into one bounding rectangle, so two small marks in opposite corners cause the
    // whole area between them to be redrawn.
    dirtyRect_ = dirtyRect_.isEmpty() ? rect : dirtyRect_.unionWith(rect);
    if (auto w = window()) {
        const Point o = convertPointToWindow(rect.origin);
        w->viewNeedsDisplay(Rect(o, rect.size));
    }
}

void View::noteFocusRingMaskChanged() {
    setNeedsDisplay(true);
    if (auto w = window()) w->focusRingMaskDidChange(*this);
}

void View::willDrawInPass(const Rect& drawn) {
    if (!needsDisplay_) return;
    // An empty rectangle on a view that needs display stands for its whole bounds.
    const Rect marked = dirtyRect_.isEmpty() ? bounds() : dirtyRect_;
    // A mark covered only in part stays whole: with x 0 to 100 marked and 0 to 50 drawn, all 100
    // remain marked.
    if (marked.isEmpty() || drawn.contains(marked)) setNeedsDisplay(false);
}

void View::display() {
    if (hidden_) return;
    drawRect(bounds());
    ++drawCount_;
    // Cleared after drawing, so a mark this view makes on itself inside drawRect is dropped;
    // displayIfNeeded clears first and keeps such a mark for the next round.
    needsDisplay_ = false;
    dirtyRect_ = {};
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->display();
}

void View::displayIfNeeded() {
    if (hidden_) return;
    if (needsDisplay_) {
        const Rect dirty = dirtyRect_.isEmpty() ? bounds() : dirtyRect_;
        needsDisplay_ = false;
        dirtyRect_ = {};
        drawRect(dirty);
        ++drawCount_;
    }
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->displayIfNeeded();
}

// --- point conversion

Point View::offsetToRoot() const {
    Point offset;
    for (const View* v = this; v;) {
        // Adds each frame origin and takes off each scroll offset, the root's included. A view at
        // (10, 20) in a root at (0, 0) scrolled to (0, 100) gets the offset (10, -80).
        offset = offset + (v->frame_.origin - v->boundsOrigin_);
        auto sup = v->superview_.lock();
        v = sup.get();
    }
    return offset;
}

Point View::convertPointToWindow(Point p) const { return p + offsetToRoot(); }
Point View::convertPointFromWindow(Point p) const { return p - offsetToRoot(); }

Point View::convertPointFromView(Point p, const std::shared_ptr<const View>& view) const {
    // Conversion goes by way of window coordinates, so it is meaningful only between views of the
    // same tree.
    const Point inWindow = view ? view->convertPointToWindow(p) : p;
    return convertPointFromWindow(inWindow);
}

Point View::convertPointToView(Point p, const std::shared_ptr<const View>& view) const {
    const Point inWindow = convertPointToWindow(p);
    return view ? view->convertPointFromWindow(inWindow) : inWindow;
}

Rect View::convertRectFromView(const Rect& r, const std::shared_ptr<const View>& view) const {
    // Only the origin is converted; there is no scaling between views, so the size holds
    // everywhere.
    return Rect(convertPointFromView(r.origin, view), r.size);
}

Rect View::convertRectToView(const Rect& r, const std::shared_ptr<const View>& view) const {
    return Rect(convertPointToView(r.origin, view), r.size);
}

std::optional<Rect> View::frameInScreen() const {
    auto w = window();
    if (!w) return std::nullopt;
    auto sup = superview();
    // The frame is in the superview's coordinates, so the superview converts it; a root's frame is
    // already in the window's.
    const Point inWindow = sup ? sup->convertPointToWindow(frame_.origin) : frame_.origin;
    return Rect(w->frame().origin + inWindow, frame_.size);
}

std::shared_ptr<View> View::hitTest(Point p) {
    if (hidden_ || !frame_.contains(p)) return nullptr;
    const Point local{p.x - frame_.minX() + boundsOrigin_.x, p.y - frame_.minY() + boundsOrigin_.y};
    // Goes backwards because later subviews lie on top. Subviews are asked only about points
    // inside this view's frame, so parts that stick out cannot be hit.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;  // keep it alive while it answers
        if (auto hit = sub->hitTest(local)) return hit;
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

// --- key view loop

void View::setNextKeyView(const std::shared_ptr<View>& next) {
    // Both links are weak, so a closed loop of views does not keep itself alive.
    nextKeyView_ = next;
    if (next) next->previousKeyView_ = std::static_pointer_cast<View>(shared_from_this());
}

bool View::canBecomeKeyView() { return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor() && window(); }

std::shared_ptr<View> View::nextValidKeyView() const {
    // Without a loop of its own the window's reading order links the views.
    if (!nextKeyView()) {
        auto w = window();
        return w ? w->keyViewAfter(this, true) : nullptr;
    }
    // Remembering the visited views ends the walk even when the loop does not lead back here, as
    // in A to B to C to B. Coming back to the start gives none, not the view itself.
    std::vector<const View*> seen{this};
    for (auto v = nextKeyView(); v; v = v->nextKeyView()) {
        if (std::find(seen.begin(), seen.end(), v.get()) != seen.end()) break;
        if (v->canBecomeKeyView()) return v;
        seen.push_back(v.get());
    }
    return nullptr;
}

std::shared_ptr<View> View::previousValidKeyView() const {
    if (!previousKeyView()) {
        auto w = window();
        // The false asks for the window's order backwards.
        return w ? w->keyViewAfter(this, false) : nullptr;
    }
    std::vector<const View*> seen{this};
    for (auto v = previousKeyView(); v; v = v->previousKeyView()) {
        if (std::find(seen.begin(), seen.end(), v.get()) != seen.end()) break;
        if (v->canBecomeKeyView()) return v;
        seen.push_back(v.get());
    }
    return nullptr;
}

// --- tracking areas and dragging

void View::addTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    // An area already in the list is not added twice, so it is listed once however often it is
    // added.
    if (area && std::find(trackingAreas_.begin(), trackingAreas_.end(), area) == trackingAreas_.end())
        trackingAreas_.push_back(area);
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area), trackingAreas_.end());
}

void View::registerForDraggedTypes(const std::vector<std::string>& types) {
    for (const auto& t : types) {
        // Types add up over several calls, without duplicates.
        if (std::find(draggedTypes_.begin(), draggedTypes_.end(), t) == draggedTypes_.end())
            draggedTypes_.push_back(t);
    }
}

// --- plain state

AppearanceName View::effectiveAppearance() const {
    if (appearance_) return *appearance_;
    if (auto sup = superview()) return sup->effectiveAppearance();
    if (auto w = window()) return w->effectiveAppearance();
    return Application::shared()->effectiveAppearance();
}

void View::setWantsLayer(bool b) {
    wantsLayer_ = b;
    // The layer is kept when layer backing is turned off, and the same one serves when it is
    // turned on again.
    if (b && !layer_) layer_ = std::make_shared<Layer>();
}

// --- responder chain

std::shared_ptr<Responder> View::nextResponder() const {
    if (auto explicitNext = explicitNextResponder_.lock()) return explicitNext;
    if (auto vc = viewController_.lock()) {
        // The controller comes next only for the view it has loaded as its own; otherwise the
        // chain goes on to the superview.
        if (vc->isViewLoaded() && vc->view().get() == this) return vc;
    }
    if (auto sup = superview()) return sup;
    return rootWindow_.lock();
}

// Held weakly: passing null, or the end of that responder's life, brings back the usual order.
void View::setNextResponder(const std::shared_ptr<Responder>& next) { explicitNextResponder_ = next; }

}  // namespace platform
