/*
 * Turns clicks and keys on a row of segments into selection changes and actions, and divides the
 * control's width among the segments. Widths are added up into edges, which serve both hit testing
 * and the focus ring; drawing hands on the same widths, so a segment is clicked where it is laid
 * out. The selected, pressed and focused segments are separate indexes, -1 for none, kept beside a
 * selected flag in each segment. A press is remembered on mouse down and takes effect on mouse up,
 * while keys act at once through press(). Widths are worked out anew whenever they are asked for.
 */
#include "platform/appkit/SegmentedControl.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/TextMetrics.h"

namespace platform {

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {}

void SegmentedControl::setSegmentCount(long count) {
    segments_.resize(static_cast<std::size_t>(std::max(0L, count)));
    // Shrinking can drop the selected segment: with segment 4 selected, a count of 3 leaves -1.
    // Segments that stay keep their settings, and added ones start enabled and unselected.
    if (selectedSegment_ >= segmentCount()) selectedSegment_ = -1;
    setNeedsDisplay(true);
}

// In these accessors an index outside the row reads as an empty string, 0, null or false, and a
// write to it is dropped. The count therefore has to be set before the segments are filled in.
std::string SegmentedControl::labelForSegment(long s) const { return valid(s) ? segments_[s].label : std::string(); }
void SegmentedControl::setLabel(std::string label, long s) { if (valid(s)) segments_[s].label = std::move(label); }
std::string SegmentedControl::imageNameForSegment(long s) const { return valid(s) ? segments_[s].imageName : std::string(); }
void SegmentedControl::setImageName(std::string name, long s) { if (valid(s)) segments_[s].imageName = std::move(name); }
double SegmentedControl::widthForSegment(long s) const { return valid(s) ? segments_[s].width : 0; }
void SegmentedControl::setWidth(double width, long s) { if (valid(s)) segments_[s].width = width; }
long SegmentedControl::tagForSegment(long s) const { return valid(s) ? segments_[s].tag : 0; }
void SegmentedControl::setTag(long tag, long s) { if (valid(s)) segments_[s].tag = tag; }
std::string SegmentedControl::toolTipForSegment(long s) const { return valid(s) ? segments_[s].toolTip : std::string(); }
void SegmentedControl::setToolTip(std::string tip, long s) { if (valid(s)) segments_[s].toolTip = std::move(tip); }
bool SegmentedControl::isEnabledForSegment(long s) const { return valid(s) && segments_[s].enabled; }
void SegmentedControl::setEnabled(bool enabled, long s) {
    if (!valid(s) || segments_[s].enabled == enabled) return;
    segments_[s].enabled = enabled;
    setNeedsDisplay(true);
}
std::shared_ptr<Menu> SegmentedControl::menuForSegment(long s) const { return valid(s) ? segments_[s].menu : nullptr; }
void SegmentedControl::setMenu(std::shared_ptr<Menu> menu, long s) { if (valid(s)) segments_[s].menu = std::move(menu); }

bool SegmentedControl::isSelectedForSegment(long s) const { return valid(s) && segments_[s].selected; }

void SegmentedControl::setSelected(bool selected, long s) {
    if (!valid(s)) return;
    // Outside select-any at most one flag may be set, so the old ones are cleared before the new
    // one goes on.
    if (selected && trackingMode_ != SegmentSwitchTracking::selectAny)
        for (auto& seg : segments_) seg.selected = false;
    segments_[s].selected = selected;
    if (selected) {
        selectedSegment_ = s;
        // A tab chosen by other means (a click, a key of the window) takes
        // the keyboard's place in a tab bar with it: the ring and the arrows
        // go on from the tab shown.
        if (trackingMode_ == SegmentSwitchTracking::selectOne) setFocusedSegment(s);
    } else if (selectedSegment_ == s) {
        // The index falls back to the highest segment still selected, not to the one chosen
        // before: with 0, 2 and 3 selected, deselecting 3 gives 2. With none left it stays -1.
        selectedSegment_ = -1;
        for (long i = segmentCount() - 1; i >= 0; --i)
            if (segments_[i].selected) { selectedSegment_ = i; break; }
    }
    setNeedsDisplay(true);
}

// Any negative index clears the whole selection. One past the end changes nothing, since
// setSelected ignores it.
void SegmentedControl::setSelectedSegment(long s) {
    if (s < 0) {
        for (auto& seg : segments_) seg.selected = false;
        selectedSegment_ = -1;
        return;
    }
    setSelected(true, s);
}

bool SegmentedControl::selectSegmentWithTag(long tag) {
    // The first match wins. Segments start with tag 0, so looking for 0 finds the first one whose
    // tag was left alone or set to 0.
    for (long i = 0; i < segmentCount(); ++i)
        if (segments_[i].tag == tag) {
            setSelectedSegment(i);
            return true;
        }
    return false;
}

std::vector<double> SegmentedControl::segmentWidths() const {
    double fixed = 0;
    std::vector<std::size_t> flexible;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        // A width of 0 or less marks a segment as flexible; positive widths are kept as given,
        // even when together they exceed the bounds.
        if (segments_[i].width > 0) fixed += segments_[i].width;
        else flexible.push_back(i);
    }
    std::vector<double> widths;
    for (const auto& s : segments_) widths.push_back(s.width);
    if (flexible.empty()) return widths;
    // Fixed widths that fill or overrun the control leave no room, and the flexible segments then
    // end up 0 wide.
    const double room = std::max(0.0, bounds().width() - fixed);
    // Equal shares while every label fits its share with the bezel's edges
    // beside it. Where one does not (a narrow window, a long label), each
    // segment first gets its label and what padding there is room for, up
    // to the usual; the rest is shared so that the narrowest ones widen
    // first. A label wider than its share was cut off at both ends.
    constexpr double leastPadding = 8, usualPadding = 12;
    const TextAttributes attributes = textAttributes();
    std::vector<double> text;
    double allText = 0;
    for (const std::size_t i : flexible) {
        const std::string& label = segments_[i].label;
        text.push_back(label.empty() ? 0 : std::ceil(textMetrics().sizeOfText(AttributedString(label, attributes), 0).width));
        allText += text.back();
    }
    const double count = static_cast<double>(flexible.size());
    // The longest label decides for all. With 300 points for three segments the share is 100, so
    // equal shares hold up to a label 92 wide.
    if (*std::max_element(text.begin(), text.end()) + leastPadding <= room / count) {
        for (const std::size_t i : flexible) widths[i] = room / count;
        return widths;
    }
    // For labels 150 and 50 wide in a room of 100, the widths become 75 and 25. If all labels are
    // empty this branch is reached only with no room, and the test on allText avoids dividing zero
    // by zero.
    if (allText >= room) {
        // Not even the labels fit: each is cut by the same part of it.
        for (std::size_t k = 0; k < flexible.size(); ++k)
            widths[flexible[k]] = allText > 0 ? room * text[k] / allText : room / count;
        return widths;
    }
    // The padding never exceeds an equal part of the spare room, so the needs together fit the
    // room and the levelling below can succeed.
    const double padding = std::min(usualPadding, (room - allText) / count);
    std::vector<double> need;
    for (const double t : text) need.push_back(t + padding);
    // The level every segment below it is raised to: the segments that need
    // more keep their need, the others share what is left equally.
    std::vector<double> sorted = need;
    // Widest first, because each segment that keeps its need lowers the level for the rest. Labels
    // of 100, 40 and 40 in a room of 300 need 112, 52 and 52: 112 is above the level of 100 and is
    // kept, then (300 - 112) / 2 = 94 covers the others. The widths are 112, 94 and 94.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    double level = room / count, taken = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        level = (room - taken) / static_cast<double>(sorted.size() - k);
        if (sorted[k] <= level) break;
        taken += sorted[k];
    }
    for (std::size_t k = 0; k < flexible.size(); ++k) widths[flexible[k]] = std::max(need[k], level);
    return widths;
}

std::vector<double> SegmentedControl::segmentEdges() const {
    // Starting with the left bound gives one more edge than segments, so edge i + 1 exists for
    // every valid i.
    std::vector<double> edges{bounds().minX()};
    for (double w : segmentWidths()) edges.push_back(edges.back() + w);
    return edges;
}

long SegmentedControl::segmentAtPoint(Point p) const {
    const Rect b = bounds();
    if (!b.contains(p) || segments_.empty()) return -1;
    const auto edges = segmentEdges();
    for (long i = 0; i < segmentCount(); ++i) {
        // The left edge belongs to the segment and the right one to its neighbour, so a shared
        // edge matches once and a segment of no width is never hit. Fixed widths may end short of
        // the bounds; a point beyond them gives -1.
        if (p.x >= edges[std::size_t(i)] && p.x < edges[std::size_t(i) + 1]) return i;
    }
    return -1;
}

void SegmentedControl::drawRect(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context) return;
    ControlDrawing d = controlDrawing(ControlKind::segmentedControl);
    // Drawn in the font its labels were measured in for the widths.
    d.font = font();
    d.segmentWidths = segmentWidths();
    for (const auto& s : segments_) {
        d.segmentLabels.push_back(s.label);
        d.segmentSelected.push_back(s.selected);
        d.segmentEnabled.push_back(s.enabled);
    }
    context->drawControl(d, bounds());
}

void SegmentedControl::mouseDown(const Event& event) {
    if (!isEnabled()) return;
    pressedSegment_ = segmentAtPoint(locationOf(event));
    // A disabled segment, or a point on none, forgets the press, and Control does not hear of it.
    if (!isEnabledForSegment(pressedSegment_)) pressedSegment_ = -1;
    if (pressedSegment_ >= 0) Control::mouseDown(event);
}

void SegmentedControl::mouseUp(const Event& event) {
    // Taken and cleared at once, so a press is used up by one release, whichever way that ends.
    const long s = pressedSegment_;
    pressedSegment_ = -1;
    if (s < 0 || segmentAtPoint(locationOf(event)) != s) {
        cancelMouseTracking();
        return;
    }
    setFocusedSegment(s);
    switch (trackingMode_) {
        case SegmentSwitchTracking::selectOne: setSelectedSegment(s); break;
        case SegmentSwitchTracking::selectAny: setSelected(!isSelectedForSegment(s), s); break;
        default: selectedSegment_ = s; break;  // momentary: remembered for the action, not shown
    }
    // Comes after the switch, so that Control handles the release with the new selection in place.
    Control::mouseUp(event);
}

// --- keyboard

bool SegmentedControl::becomeFirstResponder() {
    // Tab arrives at the selected segment, or the first one that works.
    if (!isEnabledForSegment(focusedSegment_)) {
        // An enabled focused segment keeps its place; this choice is made only when there is none.
        // If no segment is enabled, start stays -1 and so does the focus.
        long start = isEnabledForSegment(selectedSegment_) ? selectedSegment_ : -1;
        for (long i = 0; start < 0 && i < segmentCount(); ++i)
            if (isEnabledForSegment(i)) start = i;
        setFocusedSegment(start);
    }
    return Control::becomeFirstResponder();
}

void SegmentedControl::setFocusedSegment(long segment) {
    if (segment == focusedSegment_) return;
    focusedSegment_ = segment;
    noteFocusRingMaskChanged();
}

Rect SegmentedControl::focusRingMaskBounds() const {
    // The index can be -1, or past the end after the row was shortened; the ring then goes around
    // the whole control.
    if (!valid(focusedSegment_)) return bounds();
    const auto edges = segmentEdges();
    const Rect b = bounds();
    return Rect(edges[std::size_t(focusedSegment_)], b.minY(),
                edges[std::size_t(focusedSegment_) + 1] - edges[std::size_t(focusedSegment_)], b.height());
}

// Changes the state first and sends the action last, so the receiver reads the new selection. It
// does not check the segment, so callers pass an enabled one.
void SegmentedControl::press(long segment) {
    switch (trackingMode_) {
        case SegmentSwitchTracking::selectOne: setSelectedSegment(segment); break;
        case SegmentSwitchTracking::selectAny: setSelected(!isSelectedForSegment(segment), segment); break;
        default: selectedSegment_ = segment; break;
    }
    sendAction();
}

void SegmentedControl::keyDown(const Event& event) {
    if (!isEnabled() || event.chordModifiers() != 0 || segments_.empty()) {
        Control::keyDown(event);
        return;
    }
    // The next enabled segment from `from` in steps of `step`; -1 none.
    const auto enabledFrom = [&](long from, long step) {
        // A start outside the row gives -1 at once. With no focus (-1), Right starts at 0 and
        // finds the first enabled segment, while Left starts at -2 and finds none.
        for (long i = from; i >= 0 && i < segmentCount(); i += step)
            if (isEnabledForSegment(i)) return i;
        return -1L;
    };
    long target = -1;
    switch (event.keyCode) {
        case keycode::leftArrow: target = enabledFrom(focusedSegment_ - 1, -1); break;
        case keycode::rightArrow: target = enabledFrom(focusedSegment_ + 1, 1); break;
        case keycode::home: target = enabledFrom(0, 1); break;
        case keycode::end: target = enabledFrom(segmentCount() - 1, -1); break;
        case keycode::space:
        case keycode::returnKey:
        case keycode::keypadEnter:
            // Return in a tab bar goes on to the window's default button.
            if (event.keyCode != keycode::space && trackingMode_ == SegmentSwitchTracking::selectOne) break;
            // The key is used up here even when the focused segment cannot be pressed.
            if (isEnabledForSegment(focusedSegment_)) press(focusedSegment_);
            return;
        default: break;
    }
    const bool arrow = event.keyCode == keycode::leftArrow || event.keyCode == keycode::rightArrow ||
                       event.keyCode == keycode::home || event.keyCode == keycode::end;
    if (!arrow) {
        Control::keyDown(event);
        return;
    }
    // Movement stops at the ends without wrapping, and a key that leads nowhere sends no second
    // action for the tab already focused.
    if (target < 0 || target == focusedSegment_) return;
    setFocusedSegment(target);
    if (trackingMode_ == SegmentSwitchTracking::selectOne) press(target);
}

}  // namespace platform
