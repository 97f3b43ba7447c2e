/*
 * Maps pointer positions and keys to a number within the slider's range. The cell holds the value
 * and the range, and tracking and keyboard changes both pass through its setObjectValue, where
 * limits and tick snapping are applied. Callers can therefore hand it raw values and must read the
 * result back. The control adds drawing, key steps and the action for keyboard moves.
 */
#include "platform/appkit/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/appkit/GraphicsContext.h"

namespace platform {

void SliderCell::setObjectValue(Value value) {
    double v = value.asDouble().value_or(0);
    if (auto s = value.asString()) {
        try {
            // Parsing stops at the first character that does not fit, so "3.5x" gives 3.5; text
            // with no number at its start, or one too large for a double, gives the minimum.
            v = std::stod(*s);
        } catch (...) {
            v = min_;
        }
    }
    // The limits may be reversed, and std::clamp needs them in order.
    const double lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (tickValuesOnly_ && tickMarks_ > 1) {
        // From 0 to 10 with 5 tick marks the step is 2.5, so 6 becomes 5. Equal limits make the
        // step 0, which must not be divided by.
        const double step = (max_ - min_) / static_cast<double>(tickMarks_ - 1);
        if (step != 0) v = min_ + std::round((v - min_) / step) * step;
    }
    Cell::setObjectValue(Value(v));
}

double SliderCell::valueForPoint(Point p, const std::shared_ptr<View>& controlView) const {
    if (!controlView) return doubleValue();
    const Rect b = controlView->bounds();
    // The knob's centre travels half a knob short of each end. With a width of 120 and a knob of
    // 20, x = 60 gives (60 - 10) / 100 = 0.5, the middle of the range.
    const double length = (vertical_ ? b.height() : b.width()) - knobThickness_;
    if (length <= 0) return min_;
    double fraction = vertical_ ? (p.y - b.minY() - knobThickness_ / 2) / length
                                : (p.x - b.minX() - knobThickness_ / 2) / length;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (vertical_) fraction = 1 - fraction;  // the minimum is at the bottom
    return min_ + fraction * (max_ - min_);
}

bool SliderCell::startTracking(Point startPoint, const std::shared_ptr<View>& controlView) {
    setObjectValue(Value(valueForPoint(startPoint, controlView)));
    return true;
}

bool SliderCell::continueTracking(Point, Point currentPoint, const std::shared_ptr<View>& controlView) {
    setObjectValue(Value(valueForPoint(currentPoint, controlView)));
    return true;
}

void SliderCell::stopTracking(Point, Point stopPoint, const std::shared_ptr<View>& controlView, bool mouseIsUp) {
    // When tracking ends without a release, the last tracked value stays.
    if (mouseIsUp) setObjectValue(Value(valueForPoint(stopPoint, controlView)));
}

Slider::Slider(Rect frame) : Control(frame) {
    setCell(std::make_shared<SliderCell>());
    setContinuous(true);
    cell()->setObjectValue(Value(0.0));
}

void Slider::drawRect(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context) return;
    ControlDrawing d = controlDrawing(ControlKind::slider);
    auto c = sliderCell();
    d.minValue = c->minValue();
    d.maxValue = c->maxValue();
    d.value = c->doubleValue();
    d.vertical = c->isVertical();
    d.numberOfTickMarks = c->numberOfTickMarks();
    context->drawControl(d, bounds());
}

void Slider::keyDown(const Event& event) {
    const ModifierFlags held = event.chordModifiers();
    auto c = sliderCell();
    if (held || !isEnabled() || !c) {
        Control::keyDown(event);
        return;
    }
    const double range = c->maxValue() - c->minValue();
    const bool ticksOnly = c->allowsTickMarkValuesOnly() && c->numberOfTickMarks() > 1;
    // The range keeps its sign, so with reversed limits adding a step still heads for maxValue.
    // Moves past an end are cut back when stored.
    const double step = ticksOnly ? range / double(c->numberOfTickMarks() - 1) : range / 100;
    const double value = c->doubleValue();
    switch (event.keyCode) {
        case keycode::rightArrow:
        case keycode::upArrow: moveByKeyboard(value + step); return;
        case keycode::leftArrow:
        case keycode::downArrow: moveByKeyboard(value - step); return;
        case keycode::pageUp: moveByKeyboard(value + 10 * step); return;
        case keycode::pageDown: moveByKeyboard(value - 10 * step); return;
        case keycode::home: moveByKeyboard(c->minValue()); return;
        case keycode::end: moveByKeyboard(c->maxValue()); return;
        default: Control::keyDown(event);
    }
}

void Slider::moveByKeyboard(double value) {
    auto c = sliderCell();
    const Value before = c->objectValue();
    // Compared only after storing, since clamping or snapping may bring the value back to where it
    // was.
    c->setObjectValue(Value(value));
    // At an end already: nothing moved, nothing to tell.
    if (c->objectValue() == before) return;
    valueDidChange();
    sendAction();
}

void Slider::setMinValue(double v) {
    sliderCell()->setMinValue(v);
    // Storing the value again fits it to the new limit: 5 becomes 8 when the minimum rises to 8.
    // No action is sent, and lowering the minimum later does not bring 5 back.
    sliderCell()->setObjectValue(sliderCell()->objectValue());
}

void Slider::setMaxValue(double v) {
    sliderCell()->setMaxValue(v);
    sliderCell()->setObjectValue(sliderCell()->objectValue());
}

}  // namespace platform
