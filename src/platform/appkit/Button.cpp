/*
 * Runs the button's life from click or key to action and drawing. Mouse clicks, Space, Return, the
 * key equivalent and radio arrows all end in sendAction, which first moves the state on for
 * toggling types and then lets the base class send the action, so a handler reads the new state.
 * The setters compare before they store and report real changes through appearanceDidChange. Radio
 * buttons keep no group object: the group is worked out afresh from the superview's subviews each
 * time Tab or an arrow key needs it.
 */
#include "platform/appkit/Button.h"

#include <algorithm>
#include <cctype>

#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Text.h"

namespace platform {

Button::Button(Rect frame) : Control(frame) {}

std::shared_ptr<Button> Button::withTitle(std::string title, ActionHandler handler) {
    auto b = std::make_shared<Button>();
    b->setTitle(std::move(title));
    if (handler) b->setActionHandler(std::move(handler));
    return b;
}

std::shared_ptr<Button> Button::checkbox(std::string title, ActionHandler handler) {
    auto b = withTitle(std::move(title), std::move(handler));
    b->setButtonType(ButtonType::switchButton);
    return b;
}

// Setting what the button already shows repaints nothing: views refresh
// their buttons while they draw.
void Button::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    appearanceDidChange();
}

void Button::setImage(std::shared_ptr<Image> image) {
    if (image == image_) return;
    image_ = std::move(image);
    appearanceDidChange();
}

// The fallback from mixed to on comes before the comparison, so asking a button that is already on
// for a mixed state it does not allow changes nothing and repaints nothing.
void Button::setState(ControlStateValue state) {
    if (state == ControlStateValue::mixed && !allowsMixed_) state = ControlStateValue::on;
    if (state == state_) return;
    state_ = state;
    appearanceDidChange();
}

bool Button::togglesState() const {
    switch (type_) {
        case ButtonType::pushOnPushOff:
        case ButtonType::toggle:
        case ButtonType::switchButton:
        case ButtonType::radio:
        case ButtonType::onOff: return true;
        default: return false;
    }
}

ControlStateValue Button::nextState() const {
    switch (state_) {
        case ControlStateValue::off: return ControlStateValue::on;
        case ControlStateValue::on: return allowsMixed_ ? ControlStateValue::mixed : ControlStateValue::off;
        case ControlStateValue::mixed: return ControlStateValue::off;
    }
    // Reached only when state_ holds a value outside the three enumerators, as each case above
    // returns.
    return ControlStateValue::off;
}

// Clicking a radio button that is already on leaves its state alone, yet the action still goes
// out.
bool Button::sendAction() {
    if (togglesState()) {
        // A radio button is only ever turned on by a click.
        if (type_ == ButtonType::radio) setState(ControlStateValue::on);
        else setNextState();
    }
    return Control::sendAction();
}

void Button::performClick(const std::shared_ptr<Object>&) {
    if (!isEnabled()) return;
    sendAction();
}

// Members are siblings under the same superview with an equal action; buttons nested deeper are
// not found. Sorting goes by the frame's y, then x: origins (60, 0), (0, 20) and (0, 0) come out
// as (0, 0), (60, 0), (0, 20). The y values are compared exactly, so a button even slightly lower
// counts as being in a later row.
std::vector<std::shared_ptr<Button>> Button::radioGroup() const {
    std::vector<std::shared_ptr<Button>> group;
    const auto parent = superview();
    if (type_ != ButtonType::radio || !parent) return group;
    for (const auto& view : parent->subviews())
        if (auto button = std::dynamic_pointer_cast<Button>(view);
            button && button->type_ == ButtonType::radio && button->action() == action())
            group.push_back(button);
    std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
        const Point pa = a->frame().origin, pb = b->frame().origin;
        return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    return group;
}

bool Button::canBecomeKeyView() {
    if (!Control::canBecomeKeyView()) return false;
    if (type_ != ButtonType::radio || state_ == ControlStateValue::on) return true;
    std::shared_ptr<Button> firstStop;
    for (const auto& member : radioGroup()) {
        // The qualified call asks the base class only. The virtual one would enter this function
        // again for each unchosen member and could recurse without end. Members that cannot take
        // the keyboard are passed over before their state is looked at, so a chosen but disabled
        // button does not shut Tab out of the group.
        if (!member->Control::canBecomeKeyView()) continue;
        if (member->state_ == ControlStateValue::on) return false;
        if (!firstStop) firstStop = member;
    }
    // None chosen: the group's first button that can take the keyboard.
    return firstStop.get() == this;
}

void Button::keyDown(const Event& event) {
    const bool plain = event.chordModifiers() == 0;
    const bool back = event.keyCode == keycode::upArrow || event.keyCode == keycode::leftArrow;
    if (type_ == ButtonType::radio && plain && (back || event.keyCode == keycode::downArrow || event.keyCode == keycode::rightArrow)) {
        const auto group = radioGroup();
        auto at = std::find_if(group.begin(), group.end(), [&](const auto& b) { return b.get() == this; });
        // A radio button without a superview has an empty group; the arrow key is then used up
        // without effect.
        if (at == group.end()) return;
        // The nearest button that can be chosen that way, none past the ends.
        std::shared_ptr<Button> next;
        if (back) {
            // The iterator is tested against the start before it is stepped back, so the first
            // member is tried but never passed.
            while (!next && at != group.begin())
                if ((*--at)->Control::canBecomeKeyView()) next = *at;
        } else {
            while (!next && ++at != group.end())
                if ((*at)->Control::canBecomeKeyView()) next = *at;
        }
        const auto w = window();
        // Focus moves first, and the click follows only if the window accepted the new first
        // responder, which keeps the choice and the keyboard focus together.
        if (next && w && w->makeFirstResponder(next)) next->performClick();
        return;
    }
    // Return presses a focused push button; on a check box it goes on to the
    // window's default button.
    const bool returnKey = event.keyCode == keycode::returnKey || event.keyCode == keycode::keypadEnter;
    if (plain && (event.keyCode == keycode::space || (returnKey && !togglesState()))) {
        performClick();
        return;
    }
    Control::keyDown(event);
}

bool Button::performKeyEquivalent(const Event& event) {
    if (!isEnabled() || keyEquivalent_.empty() || event.type != EventType::keyDown || isHiddenOrHasHiddenAncestor())
        return false;
    const ModifierFlags relevant =
        modifierflags::command | modifierflags::option | modifierflags::control | modifierflags::shift;
    // Both sides are cut down to the four relevant modifiers, so any other flag set in the event
    // cannot spoil a match.
    ModifierFlags wanted = keyEquivalentModifierMask_ & relevant;
    bool matches = false;
    if (keyEquivalent_ == "\r") matches = event.keyCode == keycode::returnKey || event.keyCode == keycode::keypadEnter;
    else if (keyEquivalent_ == "\x1b") matches = event.keyCode == keycode::escape;
    else {
        std::string key = event.charactersIgnoringModifiers;
        std::string eq = keyEquivalent_;
        // A capital letter implies Shift: "S" with a command mask wants command and shift, while
        // "s" wants command alone. The letters themselves are compared in lower case, so Shift's
        // effect on the typed character does not matter.
        if (eq.size() == 1 && std::isupper(static_cast<unsigned char>(eq[0]))) wanted |= modifierflags::shift;
        matches = text::asciiLowercased(key) == text::asciiLowercased(eq);
    }
    if (!matches || (event.modifierFlags & relevant) != wanted) return false;
    performClick();
    return true;
}

// The text width is rounded up so that the title is not cut by a fraction: 41.3 becomes 42, giving
// 66 for a push button and 64 for a check box. An image adds nothing.
Size Button::intrinsicContentSize() const {
    const double text = textMetrics().sizeOfText(AttributedString(title_, textAttributes()), 0).width;
    const bool box = type_ == ButtonType::switchButton || type_ == ButtonType::radio;
    return {std::ceil(text) + (box ? 22 : 24), 21};
}

void Button::drawRect(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context || transparent_) return;
    const Rect b = bounds();
    ControlKind kind = ControlKind::pushButton;
    if (type_ == ButtonType::switchButton) kind = ControlKind::checkBox;
    else if (type_ == ButtonType::radio) kind = ControlKind::radioButton;
    const bool box = kind != ControlKind::pushButton;
    // A push button with neither title nor image is a canvas its subclass
    // paints on (the program's drawn buttons): no bezel under that.
    if (!box && title_.empty() && !image_) return;
    if (box || bordered_) {
        ControlDrawing d = controlDrawing(kind);
        d.title = title_;
        d.font = font();
        d.state = state_;
        d.isDefault = keyEquivalent_ == "\r";
        d.bordered = bordered_;
        context->drawControl(d, b);
        // For a bordered push button with an image, the control drawing has already painted bezel
        // and title; only the image is still to come.
        if (box || !image_) return;
    }
    // Borderless (and image) buttons: the image, then the title beside it
    // or centred alone.
    const bool showTitle = !title_.empty() && imagePosition_ != ImagePosition::imageOnly;
    if (image_) {
        Size s = image_->size();
        // An image without a usable size is taken as a square of the button's height, which also
        // keeps zero out of the divisions below.
        if (s.width <= 0 || s.height <= 0) s = {b.height(), b.height()};
        // Images shrink to fit but are never enlarged: 48 by 48 in a button of 100 by 24 gives the
        // smallest of 1, 2.08 and 0.5, so it is drawn at 24 by 24.
        const double scale = std::min({1.0, b.width() / s.width, b.height() / s.height});
        s = {s.width * scale, s.height * scale};
        double x = b.midX() - s.width / 2;
        if (showTitle && (imagePosition_ == ImagePosition::imageLeft || imagePosition_ == ImagePosition::imageLeading))
            x = b.minX() + 2;
        const auto tint = image_->isTemplate() ? std::optional<Color>(textAttributes().foregroundColor) : std::nullopt;
        image_->drawInRect(Rect(x, b.midY() - s.height / 2, s.width, s.height), CompositingOperation::sourceOver,
                           isEnabled() ? 1.0 : 0.5, tint);
        // With a border the title was drawn along with the bezel, and drawing it here would show
        // it twice.
        if (!showTitle || bordered_) return;
        drawText(title_, Rect(x + s.width + 4, b.minY(), std::max(0.0, b.maxX() - x - s.width - 4), b.height()));
        return;
    }
    if (showTitle) drawText(title_, b);
}

}  // namespace platform
