#include "platform/appkit/Popover.h"

#include <algorithm>
#include <cmath>

#include "platform/appkit/Application.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/View.h"
#include "platform/appkit/ViewController.h"
#include "platform/foundation/FailureHook.h"
#include "platform/log/Log.h"

namespace platform {

namespace {
const Log& kitLog() {
    static const Log log("org.frelt.platform", "appkit");
    return log;
}
}  // namespace

PopoverWindow::PopoverWindow(Rect frame) : Window(frame, stylemask::borderless) {
    setHasShadow(true);
    setOpaque(false);
    // A popup that comes and goes with its anchor: a panel's task list and
    // the window switcher listed it as a window of its own, an untitled one.
    setCollectionBehavior(collectionbehavior::transient | collectionbehavior::ignoresCycle);
}

void PopoverWindow::close() {
    if (auto p = popover(); p && p->isShown()) {
        p->close();
        return;
    }
    Window::close();
}

void PopoverWindow::cancelOperation(const std::shared_ptr<Object>& sender) {
    if (auto p = popover(); p && p->isShown()) {
        p->performClose(sender);
        return;
    }
    Window::cancelOperation(sender);
}

void PopoverWindow::fitOnScreen() {
    const auto p = popover();
    if (!p || p->isDetached() || p->window().get() != this) {
        Window::fitOnScreen();
        return;
    }
    if (p->isShown()) p->placeWindow();
}

void PopoverWindow::sendEvent(const Event& event) {
    const auto p = popover();
    if (!p || !p->isShown() || p->isDetached()) {
        tearOffFrom_.reset();
        Window::sendEvent(event);
        return;
    }
    switch (event.type) {
        case EventType::leftMouseDown:
            if (auto hit = contentView()->hitTest(event.locationInWindow);
                hit && hit->mouseDownCanMoveWindowAtPoint(hit->convertPointFromWindow(event.locationInWindow))) {
                tearOffFrom_ = event.locationInWindow;
                return;
            }
            break;
        case EventType::leftMouseDragged:
            if (tearOffFrom_) {
                const double dx = event.locationInWindow.x - tearOffFrom_->x;
                const double dy = event.locationInWindow.y - tearOffFrom_->y;
                if (std::hypot(dx, dy) < tearOffDistance) return;
                tearOffFrom_.reset();
                auto self = std::static_pointer_cast<PopoverWindow>(shared_from_this());
                // The button is still down: the window manager carries the
                // torn-off window on from here.
                if (p->detach() && isVisible()) {
                    if (auto* native = nativeWindow()) native->beginUserMove();
                }
                return;
            }
            break;
        case EventType::leftMouseUp:
            if (tearOffFrom_) {
                tearOffFrom_.reset();
                return;
            }
            break;
        default:
            break;
    }
    Window::sendEvent(event);
}

void PopoverWindow::setArrow(std::optional<RectEdge> edge, double position) {
    if (edge == arrowEdge_ && position == arrowPosition_) return;
    const bool insetsChange = edge != arrowEdge_;
    arrowEdge_ = edge;
    arrowPosition_ = position;
    if (insetsChange) propertiesChanged();
    viewNeedsDisplay(Rect(0, 0, frame().width(), frame().height()));
}

EdgeInsets PopoverWindow::decorationInsets() const {
    EdgeInsets e;
    if (!arrowEdge_) return e;
    switch (*arrowEdge_) {
        case RectEdge::minX: e.left = arrowLength; break;
        case RectEdge::maxX: e.right = arrowLength; break;
        case RectEdge::minY: e.top = arrowLength; break;
        case RectEdge::maxY: e.bottom = arrowLength; break;
    }
    return e;
}

BezierPath PopoverWindow::backgroundShape(const Rect& bounds) const {
    const EdgeInsets e = decorationInsets();
    const Rect body(bounds.minX() + e.left, bounds.minY() + e.top, bounds.width() - e.left - e.right,
                    bounds.height() - e.top - e.bottom);
    if (!arrowEdge_) return BezierPath::withRoundedRect(body, cornerRadius, cornerRadius);
    const bool alongX = *arrowEdge_ == RectEdge::minY || *arrowEdge_ == RectEdge::maxY;
    const double extent = alongX ? body.width() : body.height();
    const double at = std::clamp(arrowPosition_, cornerRadius + arrowHalfWidth,
                                 std::max(cornerRadius + arrowHalfWidth, extent - cornerRadius - arrowHalfWidth));
    const double radius = std::min({cornerRadius, body.width() / 2, body.height() / 2});
    // One outline round the body with the arrow let into its edge: the
    // border then follows the arrow's sides and does not run on across its
    // base, as it did round a rounded rectangle with the arrow laid over it.
    // Round the body from its corner at (minX, minY), along minY first; on
    // each edge the arrow's three points in the order the outline meets them.
    const Point topLeft{body.minX(), body.minY()}, topRight{body.maxX(), body.minY()};
    const Point bottomRight{body.maxX(), body.maxY()}, bottomLeft{body.minX(), body.maxY()};
    BezierPath path;
    auto arrowOn = [&](RectEdge edge, Point first, Point tip, Point last) {
        if (*arrowEdge_ != edge) return;
        path.lineTo(first);
        path.lineTo(tip);
        path.lineTo(last);
    };
    path.moveTo({body.minX() + radius, body.minY()});
    arrowOn(RectEdge::minY, {body.minX() + at - arrowHalfWidth, body.minY()}, {body.minX() + at, bounds.minY()},
            {body.minX() + at + arrowHalfWidth, body.minY()});
    path.appendArcFromPoint(topRight, bottomRight, radius);
    arrowOn(RectEdge::maxX, {body.maxX(), body.minY() + at - arrowHalfWidth}, {bounds.maxX(), body.minY() + at},
            {body.maxX(), body.minY() + at + arrowHalfWidth});
    path.appendArcFromPoint(bottomRight, bottomLeft, radius);
    arrowOn(RectEdge::maxY, {body.minX() + at + arrowHalfWidth, body.maxY()}, {body.minX() + at, bounds.maxY()},
            {body.minX() + at - arrowHalfWidth, body.maxY()});
    path.appendArcFromPoint(bottomLeft, topLeft, radius);
    arrowOn(RectEdge::minX, {body.minX(), body.minY() + at + arrowHalfWidth}, {bounds.minX(), body.minY() + at},
            {body.minX(), body.minY() + at - arrowHalfWidth});
    path.appendArcFromPoint(topLeft, topRight, radius);
    path.closePath();
    return path;
}

void PopoverWindow::drawDecorations(GraphicsContext& context, const Rect& bounds) {
    BezierPath shape = backgroundShape(bounds);
    context.setFillColor(Color::named("System", "windowBackgroundColor", Color::calibratedWhite(0.93)));
    context.fillPath(shape);
    shape.setLineWidth(1);
    context.setStrokeColor(Color::named("System", "separatorColor", Color::calibratedWhite(0, 0.1)));
    context.strokePath(shape);
}

Popover::~Popover() = default;

void Popover::setContentViewController(const std::shared_ptr<ViewController>& vc) {
    if (vc == contentViewController_) return;
    contentViewController_ = vc;
    if (shown_ && window_) {
        window_->setContentViewController(vc);
        placeWindow();
    }
}

Size Popover::contentSize() const {
    if (contentSize_) return *contentSize_;
    if (!contentViewController_) return {};
    const Size preferred = contentViewController_->preferredContentSize();
    if (!preferred.isZero()) return preferred;
    if (contentViewController_->isViewLoaded()) return contentViewController_->view()->frame().size;
    return {};
}

void Popover::setContentSize(Size s) {
    contentSize_ = s;
    if (shown_) placeWindow();
}

Notification Popover::makeNotification(const std::string& name) {
    return Notification{name, std::any(std::static_pointer_cast<Popover>(shared_from_this())), this, {}};
}

void Popover::showRelativeToRect(const Rect& rect, const std::shared_ptr<View>& view, RectEdge preferredEdge) {
    assertMainThread("Popover::showRelativeToRect");
    if (!contentViewController_) {
        kitLog().write(LogLevel::Error, "Popover shown without a content view controller");
        return;
    }
    if (!view || !view->window()) {
        kitLog().write(LogLevel::Error, "Popover shown relative to a view that is not in a window");
        return;
    }
    positioningRect_ = rect;
    positioningView_ = view;
    edge_ = preferredEdge;
    if (shown_) {
        placeWindow();
        return;
    }
    auto self = std::static_pointer_cast<Popover>(shared_from_this());
    auto notification = makeNotification(popovernotification::willShow);
    if (auto d = delegate()) d->popoverWillShow(notification);
    NotificationCenter::defaultCenter().post(notification);

    contentViewController_->loadViewIfNeeded();
    window_ = std::make_shared<PopoverWindow>(Rect(Point{}, contentSize()));
    window_->setPopover(self);
    window_->setAppearance(appearance_);
    window_->setChoosesKeyViewWhenShown(choosesKeyViewWhenShown_);
    window_->setLevel(std::max(windowlevel::floating, view->window()->level()));
    window_->setContentViewController(contentViewController_);
    placeWindow();
    shown_ = true;
    detached_ = false;
    Application::shared()->popoverDidShow(self);
    auto window = window_;  // the appear calls may close the popover again
    window->makeKeyAndOrderFront();

    if (!shown_) return;
    notification = makeNotification(popovernotification::didShow);
    if (auto d = delegate()) d->popoverDidShow(notification);
    NotificationCenter::defaultCenter().post(notification);
}

void Popover::close() {
    assertMainThread("Popover::close");
    if (!shown_ || closing_) return;
    closing_ = true;
    auto self = std::static_pointer_cast<Popover>(shared_from_this());
    auto notification = makeNotification(popovernotification::willClose);
    if (auto d = delegate()) d->popoverWillClose(notification);
    NotificationCenter::defaultCenter().post(notification);

    auto window = window_;
    if (window) window->orderOut();  // viewWillDisappear, viewDidDisappear
    shown_ = false;
    detached_ = false;
    Application::shared()->popoverDidClose(*this);
    if (window) {
        // Give the content back so it can be shown again elsewhere.
        window->setContentViewController(nullptr);
        window->setPopover(nullptr);
    }
    window_.reset();
    closing_ = false;

    notification = makeNotification(popovernotification::didClose);
    if (auto d = delegate()) d->popoverDidClose(notification);
    NotificationCenter::defaultCenter().post(notification);
}

bool Popover::performClose(const std::shared_ptr<Object>&) {
    if (!shown_) return false;
    auto self = std::static_pointer_cast<Popover>(shared_from_this());
    if (auto d = delegate(); d && !d->popoverShouldClose(self)) return false;
    close();
    return true;
}

bool Popover::detach() {
    if (!shown_ || detached_) return false;
    auto self = std::static_pointer_cast<Popover>(shared_from_this());
    auto d = delegate();
    if (!d || !d->popoverShouldDetach(self)) return false;
    detached_ = true;
    if (window_) {
        // Still drawn by the popover itself (no title bar: changing the
        // window's kind would remap it under the pointer), without the arrow.
        window_->setArrow(std::nullopt, 0);
        window_->setStyleMask(window_->styleMask() | stylemask::closable);
        window_->setMovableByWindowBackground(true);
    }
    d->popoverDidDetach(self);
    return true;
}

void Popover::clickedOutside() {
    if (!shown_ || detached_ || behavior_ == PopoverBehavior::applicationDefined) return;
    performClose();
}

void Popover::anchorWindowMoved() {
    if (shown_ && !detached_) placeWindow();
}

Rect Popover::anchorRect() const {
    if (positioningRect_.isEmpty() && positioningRect_.origin == Point{}) {
        const auto view = positioningView();
        return view ? view->bounds() : Rect{};
    }
    return positioningRect_;
}

void Popover::anchorScrolled(bool anchorKept) {
    const auto view = positioningView();
    if (!shown_ || detached_ || !view) return;
    const bool outOfSight = !anchorKept || view->visibleRect().intersection(anchorRect()).isEmpty();
    if (behavior_ == PopoverBehavior::transient && outOfSight) {
        performClose();
        return;
    }
    placeWindow();
}

void Popover::placeWindow() {
    auto view = positioningView();
    if (!window_ || !view) return;
    const Size wanted = contentSize();
    if (detached_) {
        // Torn off: where the user put it, no longer at the anchor.
        window_->setFrame(Rect(window_->frame().origin, wanted), true);
        return;
    }
    Rect anchor = anchorRect();
    if (auto w = view->window()) {
        const Point inWindow = view->convertPointToWindow(anchor.origin);
        anchor.origin = w->frame().origin + inWindow;
    }
    auto screen = Screen::screenForRect(anchor);
    if (!screen) screen = Screen::mainScreen();
    const Rect limit = screen ? screen->visibleFrame() : Rect(-1e9, -1e9, 2e9, 2e9);
    // Larger than the screen (a small or much scaled one), the popover is
    // made smaller to fit it: only moved, its far side stayed out of reach.
    // The content size asked for is kept for a larger screen.
    const Size size{std::min(wanted.width, limit.width()), std::min(wanted.height, limit.height())};

    // The arrow keeps its length between the anchor and the content
    // (a detached popover has none).
    const double gap = detached_ ? 0 : PopoverWindow::arrowLength;
    auto placeAt = [&](RectEdge edge) {
        switch (edge) {
            case RectEdge::minX:
                return Rect(anchor.minX() - size.width - gap, anchor.midY() - size.height / 2, size.width, size.height);
            case RectEdge::maxX: return Rect(anchor.maxX() + gap, anchor.midY() - size.height / 2, size.width, size.height);
            case RectEdge::minY:
                return Rect(anchor.midX() - size.width / 2, anchor.minY() - size.height - gap, size.width, size.height);
            case RectEdge::maxY: return Rect(anchor.midX() - size.width / 2, anchor.maxY() + gap, size.width, size.height);
        }
        return Rect(anchor.origin, size);
    };
    // Each side is judged on the screen it would lie on: beside a window
    // across two monitors, the side on the other monitor has room.
    auto limitFor = [&](const Rect& r) {
        const auto on = Screen::screenForRect(r);
        return on ? on->visibleFrame() : limit;
    };
    auto fitsAlongEdge = [&](const Rect& r, RectEdge edge) {
        const Rect on = limitFor(r);
        if (edge == RectEdge::minX || edge == RectEdge::maxX) return r.minX() >= on.minX() && r.maxX() <= on.maxX();
        return r.minY() >= on.minY() && r.maxY() <= on.maxY();
    };
    auto opposite = [](RectEdge e) {
        switch (e) {
            case RectEdge::minX: return RectEdge::maxX;
            case RectEdge::maxX: return RectEdge::minX;
            case RectEdge::minY: return RectEdge::maxY;
            case RectEdge::maxY: return RectEdge::minY;
        }
        return e;
    };
    // The preferred edge, else the opposite one, else one across (below or
    // to the right first): the first where the popover fits beside the
    // anchor without leaving the screen. Only moved onto the screen from the
    // preferred edge, it covered its anchor and the arrow pointed into it.
    // Where it fits nowhere, the preferred edge.
    const bool preferredAlongX = edge_ == RectEdge::minX || edge_ == RectEdge::maxX;
    const RectEdge candidates[] = {edge_, opposite(edge_), preferredAlongX ? RectEdge::maxY : RectEdge::maxX,
                                   preferredAlongX ? RectEdge::minY : RectEdge::minX};
    RectEdge edge = edge_;
    for (const RectEdge candidate : candidates) {
        if (fitsAlongEdge(placeAt(candidate), candidate)) {
            edge = candidate;
            break;
        }
    }
    Rect frame = placeAt(edge);
    // Slide along the edge to stay on screen.
    const Rect on = limitFor(frame);
    frame.origin.x = std::clamp(frame.origin.x, on.minX(), std::max(on.minX(), on.maxX() - frame.width()));
    frame.origin.y = std::clamp(frame.origin.y, on.minY(), std::max(on.minY(), on.maxY() - frame.height()));
    if (!detached_) {
        // The arrow sits on the content's side towards the anchor and points
        // at its middle.
        const bool alongX = edge == RectEdge::minY || edge == RectEdge::maxY;
        window_->setArrow(opposite(edge), alongX ? anchor.midX() - frame.minX() : anchor.midY() - frame.minY());
    }
    window_->setFrame(frame, true);
}

}  // namespace platform
