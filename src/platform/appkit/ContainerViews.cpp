/*
 * Lays out and draws views that hold other views: a titled or lined box, a stack that places its
 * views in a line, a scroll view with its clip view, and a split view with movable dividers.
 * Scrolling by wheel, key, knob or page ends in the clip view's scrollToPoint, which limits the
 * position, tells the document what is visible and asks for a repaint. Scrollers are not views:
 * their place is computed from the clip view's bounds whenever they are drawn or hit. Divider
 * moves, dragged or restored, go through setPosition, which applies the limits before placePanes
 * sets the frames.
 */
#include "platform/appkit/ContainerViews.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "platform/appkit/Application.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/UserDefaults.h"

namespace platform {

// --- Box ----------------------------------------------------------------------------

Box::Box(Rect frame) : View(frame) {}

// The content view is made on first request, inset by the margins and set to resize with the box,
// so this never returns null.
std::shared_ptr<View> Box::contentView() {
    if (!contentView_) {
        auto v = std::make_shared<View>(bounds().insetBy(margins_.width, margins_.height));
        v->setAutoresizingMask(autoresizing::widthSizable | autoresizing::heightSizable);
        setContentView(v);
    }
    return contentView_;
}

void Box::setContentView(const std::shared_ptr<View>& view) {
    // The old content view is detached only while it is still in this box; if it has since been
    // moved to another parent, it is left there.
    if (contentView_ && contentView_->superview().get() == this) contentView_->removeFromSuperview();
    contentView_ = view;
    if (view) addSubview(view);
}

void Box::drawRect(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context || transparent_) return;
    const Rect b = bounds();
    const Color separator = Color::named("System", "separatorColor", Color::calibratedWhite(0, 0.1));
    switch (boxType_) {
        case BoxType::separator: {
            context->setFillColor(borderColor_.value_or(separator));
            // The longer side gives the direction; a square box gets a horizontal line. The line
            // is one point thick and centred across the box.
            const bool vertical = b.height() > b.width();
            context->fillRect(vertical ? Rect(b.midX() - 0.5, b.minY(), 1, b.height())
                                       : Rect(b.minX(), b.midY() - 0.5, b.width(), 1),
                              CompositingOperation::sourceOver);
            return;
        }
        case BoxType::custom: {
            // A stroke lies half on either side of its path, so the path is inset by half the line
            // width: a width of 2 insets by 1, and the outer edge of the stroke meets the bounds.
            const Rect r = b.insetBy(borderWidth_ / 2, borderWidth_ / 2);
            BezierPath shape = BezierPath::withRoundedRect(r, cornerRadius_, cornerRadius_);
            if (fillColor_) {
                context->setFillColor(*fillColor_);
                context->fillPath(shape);
            }
            if (borderWidth_ > 0 && borderColor_) {
                shape.setLineWidth(borderWidth_);
                context->setStrokeColor(*borderColor_);
                context->strokePath(shape);
            }
            return;
        }
        case BoxType::primary: {
            // Stays zero without a visible title, and the frame then starts at the top; otherwise
            // it starts below the title line and a gap of 2.
            double top = 0;
            if (!title_.empty() && titlePosition_ != TitlePosition::noTitle) {
                TextAttributes a;
                a.font = Font::systemFont(Font::smallSystemFontSize);
                a.foregroundColor = Color::named("System", "secondaryLabelColor", Color::calibratedWhite(0, 0.5));
                AttributedString text(title_, a);
                top = textMetrics().lineHeight(text) + 2;
                context->drawAttributedString(text, Rect(b.minX() + 4, b.minY(), b.width() - 8, top));
            }
            BezierPath frame = BezierPath::withRoundedRect(Rect(b.minX() + 0.5, b.minY() + top + 0.5, b.width() - 1,
                                                                b.height() - top - 1),
                                                           5, 5);
            context->setFillColor(Color::calibratedWhite(0, 0.04));
            context->fillPath(frame);
            context->setStrokeColor(separator);
            context->strokePath(frame);
            return;
        }
    }
}

// --- StackView --------------------------------------------------------------------------

std::shared_ptr<StackView> StackView::withViews(const std::vector<std::shared_ptr<View>>& views) {
    auto stack = std::make_shared<StackView>();
    for (const auto& v : views) stack->addArrangedSubview(v);
    return stack;
}

// Entries are weak, and a view that has moved to another parent is left out as well, so callers
// see only living views that are still subviews here.
std::vector<std::shared_ptr<View>> StackView::arrangedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    for (const auto& w : arranged_)
        if (auto v = w.lock(); v && v->superview().get() == this) out.push_back(v);
    return out;
}

void StackView::addArrangedSubview(const std::shared_ptr<View>& view) { insertArrangedSubview(view, arranged_.size()); }

void StackView::insertArrangedSubview(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view) return;
    // Taking the view out first turns a repeated insert into a move, and the index counts in the
    // list without it: moving A to index 2 in A, B, C gives B, C, A. It also forgets the view's
    // custom spacing and compressibility, so those must be set after inserting.
    removeArrangedSubview(view);
    if (view->superview().get() != this) addSubview(view);
    // Limited after the removal, since addArrangedSubview passes a size that may have been taken
    // while the view was still in the list.
    index = std::min(index, arranged_.size());
    arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), view);
    setNeedsLayout(true);
}

// The view stays a subview and is only no longer arranged. Entries whose view has died are swept
// out at the same time.
void StackView::removeArrangedSubview(const std::shared_ptr<View>& view) {
    std::erase_if(arranged_, [&](const std::weak_ptr<View>& w) { return w.lock() == view || w.expired(); });
    customSpacing_.erase(view.get());
    compressible_.erase(view.get());
    setNeedsLayout(true);
}

void StackView::setCustomSpacing(double spacing, const std::shared_ptr<View>& afterView) {
    // The view's address serves only as a key and is not followed, so the spacing does not keep
    // the view alive.
    customSpacing_[afterView.get()] = spacing;
    setNeedsLayout(true);
}

void StackView::setCompressible(const std::shared_ptr<View>& view, bool compressible) {
    if (compressible) compressible_.insert(view.get());
    else compressible_.erase(view.get());
    setNeedsLayout(true);
}

double StackView::spacingAfter(const View* v) const {
    auto it = customSpacing_.find(v);
    return it == customSpacing_.end() ? spacing_ : it->second;
}

namespace {
// A negative intrinsic size means the view has none in that direction, and its current frame
// stands in. The result can therefore be a length that an earlier layout gave it, which layout has
// to allow for.
Size sizeOf(const View& v) {
    Size s = v.intrinsicContentSize();
    if (s.width < 0) s.width = v.frame().width();
    if (s.height < 0) s.height = v.frame().height();
    return s;
}
}  // namespace

// Works in three passes: collect each view's own length, fit the lengths to the room according to
// the distribution, then set the frames one after another. The room excludes the edge insets and
// the gaps between views.
void StackView::layout() {
    std::vector<std::shared_ptr<View>> views;
    for (const auto& v : arrangedSubviews())
        if (!(detachesHiddenViews_ && v->isHidden())) views.push_back(v);
    const bool horizontal = orientation_ == UserInterfaceLayoutOrientation::horizontal;
    const Rect area(edgeInsets_.left, edgeInsets_.top, bounds().width() - edgeInsets_.left - edgeInsets_.right,
                    bounds().height() - edgeInsets_.top - edgeInsets_.bottom);
    double gaps = 0;
    for (std::size_t i = 0; i + 1 < views.size(); ++i) gaps += spacingAfter(views[i].get());
    const double room = (horizontal ? area.width() : area.height()) - gaps;
    std::vector<double> lengths;
    for (const auto& v : views) {
        // A list without a size of its own that was squeezed from 300 to 200 now reports 200 from
        // its frame. As that equals what it was given, its natural 300 is used again; otherwise it
        // could not grow back when room returns.
        double length = horizontal ? sizeOf(*v).width : sizeOf(*v).height;
        // Squeezed before and not changed since: its own length again.
        if (auto it = squeezed_.find(v.get()); it != squeezed_.end() && length == it->second.given)
            length = it->second.natural;
        lengths.push_back(length);
    }
    squeezed_.clear();
    if (distribution_ != StackViewDistribution::fill && distribution_ != StackViewDistribution::fillEqually) {
        // Too little room (a popover made smaller to fit a small screen): a
        // view that can be made shorter (a list that scrolls) gives up what
        // is missing, and the views after it, buttons among them, stay
        // inside where they can be reached.
        double missing = std::accumulate(lengths.begin(), lengths.end(), 0.0) - room;
        // Views are squeezed in order until nothing is missing. With lengths of 300, 40 and 40 and
        // room for 320, 60 is missing, and a compressible first view goes down to 240. If it
        // cannot give enough it ends at zero and the next compressible view gives the rest.
        for (std::size_t i = 0; i < views.size() && missing > 0; ++i) {
            if (!compressible_.count(views[i].get())) continue;
            const double given = std::max(0.0, lengths[i] - missing);
            missing -= lengths[i] - given;
            squeezed_[views[i].get()] = {lengths[i], given};
            lengths[i] = given;
        }
    }
    // The views' own lengths are ignored here: three views in a room of 300 get 100 each.
    if (distribution_ == StackViewDistribution::fillEqually && !views.empty()) {
        std::fill(lengths.begin(), lengths.end(), std::max(0.0, room) / static_cast<double>(views.size()));
    } else if (distribution_ == StackViewDistribution::fill && !views.empty()) {
        // The last view takes what is left over (or gives up what is missing).
        const double used = std::accumulate(lengths.begin(), lengths.end(), 0.0);
        // With lengths of 50 and 80 in a room of 200, the last view becomes 80 + 200 - 130, which
        // is 150. It stops at zero when the others alone need more than the room.
        lengths.back() = std::max(0.0, lengths.back() + room - used);
    }
    double pos = horizontal ? area.minX() : area.minY();
    for (std::size_t i = 0; i < views.size(); ++i) {
        const Size s = sizeOf(*views[i]);
        Rect f;
        if (horizontal) {
            // Across the stack a view keeps its own size but is cut to the area. Alignments not
            // named below leave it at the top edge, or at the left one in a vertical stack.
            double h = std::min(s.height, area.height());
            double y = area.minY();
            if (alignment_ == LayoutAttribute::centerY) y += (area.height() - h) / 2;
            else if (alignment_ == LayoutAttribute::bottom) y = area.maxY() - h;
            else if (alignment_ == LayoutAttribute::height) h = area.height();
            f = Rect(pos, y, lengths[i], h);
        } else {
            double w = std::min(s.width, area.width());
            double x = area.minX();
            if (alignment_ == LayoutAttribute::centerX) x += (area.width() - w) / 2;
            else if (alignment_ == LayoutAttribute::right || alignment_ == LayoutAttribute::trailing) x = area.maxX() - w;
            else if (alignment_ == LayoutAttribute::width) w = area.width();
            f = Rect(x, pos, w, lengths[i]);
        }
        views[i]->setFrame(f);
        pos += lengths[i] + spacingAfter(views[i].get());
    }
    View::layout();
}

// Counts gaps as layout does: one between neighbours, with its custom spacing if set, and none
// after the last view. Hidden views are passed over only when the stack detaches them.
Size StackView::fittingSize() const {
    const bool horizontal = orientation_ == UserInterfaceLayoutOrientation::horizontal;
    double along = 0, across = 0;
    bool first = true;
    const View* previous = nullptr;
    for (const auto& v : arrangedSubviews()) {
        if (detachesHiddenViews_ && v->isHidden()) continue;
        const Size s = sizeOf(*v);
        if (!first) along += spacingAfter(previous);
        along += horizontal ? s.width : s.height;
        across = std::max(across, horizontal ? s.height : s.width);
        first = false;
        previous = v.get();
    }
    return horizontal ? Size{along + edgeInsets_.left + edgeInsets_.right, across + edgeInsets_.top + edgeInsets_.bottom}
                      : Size{across + edgeInsets_.left + edgeInsets_.right, along + edgeInsets_.top + edgeInsets_.bottom};
}

// --- ScrollView --------------------------------------------------------------------------

std::shared_ptr<View> ClipView::documentView() const { return subviews().empty() ? nullptr : subviews().front(); }

void ClipView::setDocumentView(const std::shared_ptr<View>& view) {
    // Goes through a copy, because removing a view changes the list being walked.
    for (const auto& v : std::vector<std::shared_ptr<View>>(subviews())) v->removeFromSuperview();
    if (view) addSubview(view);
    // The new document starts at its origin, and this is set before it is told its visible part,
    // so it does not prepare for the old scroll position.
    setBoundsOrigin({0, 0});
    if (view) view->documentVisibleRectDidChange();
}

void ClipView::scrollToPoint(Point p) {
    Size doc;
    auto d = documentView();
    if (d) doc = d->frame().size;
    // A document smaller than the view gives a limit of zero and so stays at the origin. One 500
    // high in a view of 200 can scroll to 300 at most.
    const double maxX = std::max(0.0, doc.width - bounds().width());
    const double maxY = std::max(0.0, doc.height - bounds().height());
    const Point old = bounds().origin;
    setBoundsOrigin({std::clamp(p.x, 0.0, maxX), std::clamp(p.y, 0.0, maxY)});
    // Callers also pass the current origin just to have it limited again; when that moves nothing,
    // the document is not told and no popover is touched.
    if (bounds().origin == old) return;
    // A popover shown from a row stayed where it was and pointed at other
    // rows than its own. Where it points in the document is taken before
    // the list lets go of the rows that scrolled out of sight, or gives
    // their views to other rows.
    std::vector<std::pair<std::shared_ptr<Popover>, Rect>> anchoredHere;
    for (const auto& popover : Application::shared()->shownPopovers())
        if (const auto anchor = popover->positioningView(); d && anchor && anchor->isDescendantOf(*d))
            anchoredHere.emplace_back(popover, anchor->convertRectToView(popover->anchorRect(), d));
    if (d) d->documentVisibleRectDidChange();
    for (const auto& [popover, was] : anchoredHere) {
        // The popover is told true only if its view is still in a window, still inside the
        // document and at the same place there as before. A row view that was taken out or given
        // to another row fails this test. The document d exists here, since the list is filled
        // only when it does.
        const auto anchor = popover->positioningView();
        popover->anchorScrolled(anchor && anchor->window() && anchor->isDescendantOf(*d) &&
                                anchor->convertRectToView(popover->anchorRect(), d) == was);
    }
    // The scroll view's scrollers move with the document.
    if (auto scrollView = superview()) scrollView->setNeedsDisplay(true);
    else setNeedsDisplay(true);
}

void ClipView::setFrame(const Rect& frame) {
    const Size old = this->frame().size;
    // The base class goes first, because the limit on scrolling is worked out from the new bounds.
    View::setFrame(frame);
    if (old == frame.size) return;
    // A larger view can show more of the document without its origin moving, in which case
    // scrollToPoint would return early and tell it nothing.
    if (auto d = documentView()) d->documentVisibleRectDidChange();
    // Grown at the end of the document, the view would show past it.
    scrollToPoint(bounds().origin);
}

void ClipView::subviewFrameSizeDidChange(View& subview) {
    if (documentView().get() != &subview) return;
    // A table reloaded with fewer rows while scrolled down would otherwise
    // keep showing the empty space below its last row.
    scrollToPoint(bounds().origin);
    // Asked for even when the position did not move, because the knob's length and place depend on
    // the document's size.
    if (auto scrollView = superview()) scrollView->setNeedsDisplay(true);
}

Rect ClipView::documentVisibleRect() const { return bounds(); }

void ClipView::drawRect(const Rect& dirtyRect) {
    if (!drawsBackground_) return;
    setFillColor(Color::named("System", "controlBackgroundColor", Color::white()));
    rectFill(dirtyRect);
}

ScrollView::ScrollView(Rect frame) : View(frame), clip_(std::make_shared<ClipView>(Rect({0, 0}, frame.size))) {}

// The clip view exists from construction but becomes a subview only here. Asking again costs
// nothing unless it has been taken out, in which case it is sized and added anew.
std::shared_ptr<ClipView> ScrollView::contentView() {
    if (clip_->superview().get() != this) {
        clip_->setFrame(Rect({0, 0}, frame().size));
        clip_->setAutoresizingMask(autoresizing::widthSizable | autoresizing::heightSizable);
        addSubview(clip_);
    }
    return clip_;
}

void ScrollView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // Set directly, so the clip view has the right size even while it is not yet a subview.
    clip_->setFrame(Rect({0, 0}, frame.size));
}

std::optional<std::pair<Rect, ControlDrawing>> ScrollView::scroller(bool vertical) const {
    const auto document = documentView();
    if (!document || !(vertical ? hasVertical_ : hasHorizontal_)) return std::nullopt;
    const Rect visible = clip_->bounds();
    const Size doc = document->frame().size;
    const double shown = vertical ? visible.height() : visible.width();
    const double whole = vertical ? doc.height : doc.width;
    // Half a point of slack keeps rounding from bringing up a scroller. It also ensures that the
    // difference divided by below is above zero.
    if (whole <= shown + 0.5) return std::nullopt;
    ControlDrawing d;
    d.kind = ControlKind::scroller;
    d.vertical = vertical;
    // With 200 of 800 visible the knob takes a quarter of the bar; at an origin of 300 the value
    // is 300 / 600, or 0.5.
    d.knobProportion = shown / whole;
    d.value = (vertical ? visible.minY() : visible.minX()) / (whole - shown);
    constexpr double thickness = scrollerThickness;
    const Rect b = bounds();
    // The bars lie over the right and bottom edges of the content; the clip view is not made
    // smaller for them.
    return std::pair{vertical ? Rect(b.maxX() - thickness, b.minY(), thickness, b.height())
                              : Rect(b.minX(), b.maxY() - thickness, b.width(), thickness),
                     d};
}

bool ScrollView::showsScroller(bool vertical) const { return scroller(vertical).has_value(); }

void ScrollView::drawOverSubviews(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context || !documentView()) return;
    for (const bool vertical : {true, false})
        if (const auto s = scroller(vertical)) context->drawControl(s->second, s->first);
    if (borderType_ == BorderType::noBorder) return;
    context->setStrokeColor(Color::named("System", "separatorColor", Color::calibratedWhite(0, 0.2)));
    context->strokePath(BezierPath::withRect(bounds().insetBy(0.5, 0.5)));
}

void ScrollView::scrollWheel(const Event& event) {
    auto clip = contentView();
    double dx = event.scrollingDeltaX, dy = event.scrollingDeltaY;
    // A wheel turns one way only; Shift turns it sideways, as elsewhere on
    // the desktop, where there is room that way (else it scrolls as ever).
    if ((event.modifierFlags & modifierflags::shift) && dx == 0 && showsScroller(false)) std::swap(dx, dy);
    const Point origin = clip->bounds().origin;
    // Precise deltas are used as distances already; others count lines. As the deltas are
    // subtracted, a turn of -1 over plain text moves the view 16 further down the document.
    if (!event.hasPreciseScrollingDeltas) {
        dx *= lineScroll(false);
        dy *= lineScroll(true);
    }
    clip->scrollToPoint({origin.x - dx, origin.y - dy});
}

double ScrollView::lineScroll(bool vertical) const {
    constexpr double textLine = 16;
    const auto table = std::dynamic_pointer_cast<TableView>(documentView());
    if (!vertical || !table) return textLine;
    // Rows may differ in height (a group's header row): the one at the top
    // is the line the reader counts by.
    const Rect visible = clip_->bounds();
    const Rect row = table->rectOfRow(table->rowAtPoint({visible.minX(), visible.minY()}));
    // With no row at the top, an empty table for instance, the table's general row height is used,
    // but not less than a line of text.
    return row.height() > 0 ? row.height() : std::max(textLine, table->rowHeight());
}

std::shared_ptr<View> ScrollView::hitTest(Point point) {
    if (isHidden() || !frame().contains(point)) return nullptr;
    // The point arrives in the superview's coordinates, while the scroller rectangles are in this
    // view's own.
    const Point local{point.x - frame().minX() + bounds().minX(), point.y - frame().minY() + bounds().minY()};
    // Scrollers are tried before the subviews, since the document lying under them would otherwise
    // take the click.
    for (const bool vertical : {true, false})
        if (const auto s = scroller(vertical); s && s->first.contains(local))
            return std::static_pointer_cast<View>(shared_from_this());
    return View::hitTest(point);
}

// The reverse of what scroller computes: from the knob's place to a scroll position. A band of 100
// with a knob of 20 leaves 80 to travel, so a knob 40 from the start gives 0.5, half the length
// that does not fit. Dragging past either end is limited to 0 or 1.
void ScrollView::moveKnob(bool vertical, double knobStart) {
    const auto s = scroller(vertical);
    const auto document = documentView();
    if (!s || !document) return;
    const Rect band = s->first.insetBy(2, 2);
    const Rect knob = scrollerKnobRect(s->second, s->first);
    const double room = vertical ? band.height() - knob.height() : band.width() - knob.width();
    // A knob that fills its band has nowhere to go, and the position is then the start rather than
    // a division by zero.
    const double along = room > 0 ? (knobStart - (vertical ? band.minY() : band.minX())) / room : 0;
    const Rect visible = clip_->bounds();
    const double whole = vertical ? document->frame().height() : document->frame().width();
    const double position = std::clamp(along, 0.0, 1.0) * (whole - (vertical ? visible.height() : visible.width()));
    scrollToPoint(vertical ? Point{visible.minX(), position} : Point{position, visible.minY()});
}

void ScrollView::mouseDown(const Event& event) {
    draggedScrollerVertical_.reset();
    const Point p = convertPointFromWindow(event.locationInWindow);
    for (const bool vertical : {true, false}) {
        const auto s = scroller(vertical);
        if (!s || !s->first.contains(p)) continue;
        const Rect knob = scrollerKnobRect(s->second, s->first);
        const double at = vertical ? p.y : p.x;
        const double knobStart = vertical ? knob.minY() : knob.minX();
        const double knobEnd = vertical ? knob.maxY() : knob.maxX();
        if (at >= knobStart && at < knobEnd) {
            draggedScrollerVertical_ = vertical;
            // Remembers where on the knob it was grabbed, so that it does not jump under the
            // pointer on the first drag.
            grabOffset_ = at - knobStart;
            return;
        }
        // Beside the knob: a page that way, less a line so that the reader
        // keeps their place.
        const Rect visible = clip_->bounds();
        const double extent = vertical ? visible.height() : visible.width();
        // A view 200 high moves by 180 a click. The lower limit of 20 keeps a very small view
        // moving in the right direction, where the subtraction could give zero or less.
        const double page = std::max(20.0, extent - 20) * (at < knobStart ? -1 : 1);
        scrollToPoint(vertical ? Point{visible.minX(), visible.minY() + page}
                               : Point{visible.minX() + page, visible.minY()});
        return;
    }
    View::mouseDown(event);
}

void ScrollView::mouseDragged(const Event& event) {
    if (!draggedScrollerVertical_) return View::mouseDragged(event);
    const Point p = convertPointFromWindow(event.locationInWindow);
    const bool vertical = *draggedScrollerVertical_;
    moveKnob(vertical, (vertical ? p.y : p.x) - grabOffset_);
}

void ScrollView::mouseUp(const Event& event) {
    if (!draggedScrollerVertical_) return View::mouseUp(event);
    draggedScrollerVertical_.reset();
}

// Returns true for a scrolling key even when the document is already at its end, so the key goes
// no further. Left and right arrows are not handled and give false.
bool ScrollView::scrollByKey(const Event& event, double end) {
    // Ctrl+Home and Ctrl+End go to the beginning and the end, as in every
    // text this desktop shows; other chords are not scrolling.
    const bool toAnEnd = event.keyCode == keycode::home || event.keyCode == keycode::end;
    if (event.chordModifiers() != 0 && !(toAnEnd && event.chordModifiers() == modifierflags::command)) return false;
    const Rect visible = documentVisibleRect();
    const double line = 20, page = std::max(line, visible.height() - line);
    double y = visible.minY();
    switch (event.keyCode) {
        case keycode::upArrow: y -= line; break;
        case keycode::downArrow: y += line; break;
        case keycode::pageUp: y -= page; break;
        case keycode::pageDown: y += page; break;
        case keycode::home: y = 0; break;
        case keycode::end: y = end; break;
        default: return false;
    }
    // The clip view keeps the position inside the document.
    scrollToPoint({visible.minX(), std::max(0.0, y)});
    return true;
}

void ScrollView::keyDown(const Event& event) {
    const auto document = documentView();
    if (scrollsFromKeyboard_ && document && scrollByKey(event, document->frame().maxY())) return;
    View::keyDown(event);
}

Rect ScrollView::focusRingMaskBounds() const {
    if (!window()) return bounds();
    // How far the ring reaches out of its mask (its width and spacing).
    constexpr double outside = 4;
    // Without a background of its own the text inside shows no edge that
    // keeps the ring off it: the ring stands this much further out, where
    // there is room, or it ran 2 points from the text.
    const double apart = drawsBackground() ? 0 : 4;
    // The ring is drawn in the views around, and cut off where any of them
    // ends.
    const Rect inWindow = convertRectToView(bounds(), nullptr);
    // Starts from the rectangle the ring would like to reach and cuts it by each ancestor's
    // bounds, all in window coordinates. What remains on each side is the room the ring really
    // has.
    Rect shown = inWindow.insetBy(-(outside + apart), -(outside + apart));
    for (auto up = superview(); up; up = up->superview()) shown = shown.intersection(up->convertRectToView(up->bounds(), nullptr));
    // Inwards where the ring would be cut off, outwards where it has room.
    const auto side = [&](double room) { return room < outside ? outside : room < outside + apart ? 0 : -apart; };
    const double left = side(inWindow.minX() - shown.minX());
    const double top = side(inWindow.minY() - shown.minY());
    const double right = side(shown.maxX() - inWindow.maxX());
    const double bottom = side(shown.maxY() - inWindow.maxY());
    const Rect b = bounds();
    return Rect(b.minX() + left, b.minY() + top, std::max(0.0, b.width() - left - right),
                std::max(0.0, b.height() - top - bottom));
}

// --- SplitView --------------------------------------------------------------------------

void SplitView::setMinimumThickness(const std::shared_ptr<View>& pane, double thickness) {
    // Negative values become zero, so a minimum cannot let a pane go past its neighbour's edge.
    minimums_[pane.get()] = std::max(0.0, thickness);
}

double SplitView::minimumThickness(const std::shared_ptr<View>& pane) const {
    auto it = minimums_.find(pane.get());
    return it == minimums_.end() ? 0 : it->second;
}

// A divider begins where the pane before it ends, so the position is that pane's far edge. An
// index without a divider gives 0.
double SplitView::positionOfDivider(long index) const {
    const auto& panes = subviews();
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= panes.size()) return 0;
    const Rect f = panes[static_cast<std::size_t>(index)]->frame();
    return vertical_ ? f.maxX() : f.maxY();
}

bool SplitView::isSubviewCollapsed(const std::shared_ptr<View>& pane) const {
    return pane && pane->superview().get() == this && (pane->isHidden() || extent(pane->frame()) <= 0);
}

// Expects one size for each pane, in subview order. Negative sizes become zero, and the delegate
// is told once, after the last pane is in place.
void SplitView::placePanes(const std::vector<double>& sizes) {
    const auto& panes = subviews();
    double pos = 0;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        const double s = std::max(0.0, sizes[i]);
        panes[i]->setFrame(vertical_ ? Rect(pos, 0, s, bounds().height()) : Rect(0, pos, bounds().width(), s));
        pos += s + dividerThickness();
    }
    if (auto d = delegate()) d->splitViewDidResizeSubviews(*this);
}

// Only the two panes beside the divider change. With panes of 100 and 200, a 1-point divider and
// minimums of 50, the pair spans 0 to 301 and the limits are 50 and 250. Asking for 280 gives 250,
// and so sizes of 250 and 50.
void SplitView::setPosition(double position, long dividerIndex) {
    const auto panes = subviews();
    if (dividerIndex < 0 || static_cast<std::size_t>(dividerIndex) + 1 >= panes.size()) return;
    // No limit holds a position that is not a number (one read back from a
    // damaged settings file): the panes, and all they hold, would go to no
    // size and not come back.
    if (std::isnan(position)) return;
    const auto i = static_cast<std::size_t>(dividerIndex);
    std::vector<double> sizes;
    for (const auto& p : panes) sizes.push_back(extent(p->frame()));
    const double start = vertical_ ? panes[i]->frame().minX() : panes[i]->frame().minY();
    const double end = start + sizes[i] + dividerThickness() + sizes[i + 1];  // the pair's far edge
    // The limits: both panes keep their minimum, then the delegate has its say.
    double lo = start + minimumThickness(panes[i]);
    double hi = end - dividerThickness() - minimumThickness(panes[i + 1]);
    if (auto d = delegate()) {
        lo = d->constrainMinCoordinate(*this, lo, dividerIndex);
        hi = d->constrainMaxCoordinate(*this, hi, dividerIndex);
    }
    // std::clamp requires ordered limits. When there is no room for both minimums, or the
    // delegate's limits cross, the lower limit wins.
    if (hi < lo) hi = lo;
    position = std::clamp(position, lo, hi);
    sizes[i] = position - start;
    sizes[i + 1] = end - position - dividerThickness();
    placePanes(sizes);
    saveDividerPositions();
}

namespace {
// Saving and restoring both build the key here; changing the text would leave positions saved
// earlier unfound.
std::string autosaveKey(const std::string& name) { return "NSSplitView Subview Frames " + name; }
}  // namespace

void SplitView::setAutosaveName(std::string name) {
    autosaveName_ = std::move(name);
    if (autosaveName_.empty()) return;
    const ValueArray kept = UserDefaults::standard()->arrayForKey(autosaveKey(autosaveName_));
    // Only the positions of the dividers this split view has; nothing moves
    // while they are put back, so nothing is written either.
    restoringPositions_ = true;
    for (std::size_t i = 0; i < kept.size() && i + 1 < subviews().size(); ++i)
        if (const auto position = kept[i].asDouble()) setPosition(*position, static_cast<long>(i));
    restoringPositions_ = false;
}

// With fewer than two panes there is no divider, and a stored list is kept rather than replaced by
// an empty one.
void SplitView::saveDividerPositions() const {
    if (autosaveName_.empty() || restoringPositions_ || subviews().size() < 2) return;
    ValueArray positions;
    for (std::size_t i = 0; i + 1 < subviews().size(); ++i) positions.push_back(Value(positionOfDivider(long(i))));
    UserDefaults::standard()->set(autosaveKey(autosaveName_), Value(std::move(positions)));
}

void SplitView::adjustSubviews() {
    const auto& panes = subviews();
    if (panes.empty()) return;
    // Dividers keep their thickness and only the rest is shared by proportion: panes of 100 and
    // 300 in a new length of 201 with a 1-point divider share 200 as 50 and 150. Panes that all
    // have no size get equal parts. The minimums and the delegate's limits belong to setPosition
    // and are not applied here.
    const double room = extent(bounds()) - dividerThickness() * static_cast<double>(panes.size() - 1);
    double total = 0;
    for (const auto& p : panes) total += extent(p->frame());
    std::vector<double> sizes;
    for (const auto& p : panes)
        sizes.push_back(total > 0 ? extent(p->frame()) / total * room : room / static_cast<double>(panes.size()));
    placePanes(sizes);
}

// The base class goes first, as the panes are fitted to the new bounds.
void SplitView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    adjustSubviews();
}

long SplitView::dividerAtPoint(Point p) const {
    // Room either side of the divider: little enough that the scroller at
    // a pane's edge keeps its knob.
    constexpr double grip = 2;
    const auto& panes = subviews();
    if (!bounds().contains(p)) return -1;
    for (std::size_t i = 0; i + 1 < panes.size(); ++i) {
        // A divider beside a hidden pane cannot be grabbed.
        if (panes[i]->isHidden() || panes[i + 1]->isHidden()) continue;
        const double position = positionOfDivider(long(i));
        // A divider at 100 that is 1 thick answers from 98 to 103. Where two reach the same point,
        // the lower index wins.
        if (along(p) >= position - grip && along(p) <= position + dividerThickness() + grip) return long(i);
    }
    return -1;
}

std::shared_ptr<View> SplitView::hitTest(Point p) {
    if (isHidden() || !frame().contains(p)) return nullptr;
    const Point local{p.x - frame().minX() + bounds().minX(), p.y - frame().minY() + bounds().minY()};
    // The grip overlaps the edges of the panes, so it has to be tested before the subviews or they
    // would take the click.
    if (dividerAtPoint(local) >= 0) return std::static_pointer_cast<View>(shared_from_this());
    return View::hitTest(p);
}

// A press on a divider must start a resize, not a move of the window.
bool SplitView::mouseDownCanMoveWindowAtPoint(Point p) const {
    return dividerAtPoint(p) < 0 && View::mouseDownCanMoveWindowAtPoint(p);
}

Cursor SplitView::cursorAtPoint(Point p) const {
    if (dividerAtPoint(p) < 0) return View::cursorAtPoint(p);
    return vertical_ ? Cursor::resizeLeftRight : Cursor::resizeUpDown;
}

void SplitView::mouseDown(const Event& event) {
    const Point p = convertPointFromWindow(event.locationInWindow);
    draggedDivider_ = dividerAtPoint(p);
    if (draggedDivider_ < 0) return View::mouseDown(event);
    // Where on the divider it was taken stays under the pointer.
    grabOffset_ = along(p) - positionOfDivider(draggedDivider_);
}

void SplitView::mouseDragged(const Event& event) {
    if (draggedDivider_ < 0) return View::mouseDragged(event);
    // The grab offset is taken off again here, and setPosition keeps the result within its limits
    // however far the pointer goes.
    setPosition(along(convertPointFromWindow(event.locationInWindow)) - grabOffset_, draggedDivider_);
}

void SplitView::mouseUp(const Event& event) {
    // Ends the drag and in the same step learns whether there was one; only a release that ended
    // no divider drag goes to the base class.
    if (std::exchange(draggedDivider_, -1) < 0) View::mouseUp(event);
}

}  // namespace platform
