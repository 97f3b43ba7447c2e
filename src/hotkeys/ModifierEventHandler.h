#pragma once
// Recognises a double tap of one modifier key (command, option, control or
// shift) from the modifier flags of flags-changed events: the same single
// modifier pressed twice before the first press's clearing runs. The hotkey
// centre owns one to run double-tap hotkeys; the shortcut recorder owns
// another to record them. Both clear after 300 ms on the main queue.
//
// Pressing a modifier gives an event with that modifier, releasing it one
// with none (ignored); a chord of two or more suspends the pending tap until
// a single modifier is seen again, and any other key pressed ends it. Every accepted single-modifier event
// schedules its own clearing, and earlier ones are not cancelled: a clearing
// also empties a tap made after the press that scheduled it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "keys/ModifierFlags.h"
#include "platform/dispatch/Dispatch.h"

namespace frelt {

class ModifierEventHandler {
public:
    using DoubleTapped = std::function<void(ModifierFlags modifier)>;

    ModifierEventHandler(platform::dispatch::Duration cleanTimeInterval,
                         std::shared_ptr<platform::dispatch::Queue> cleanQueue);
    ModifierEventHandler(const ModifierEventHandler&) = delete;
    ModifierEventHandler& operator=(const ModifierEventHandler&) = delete;

    // Called with the modifier of a recognised double tap, synchronously
    // inside the event's handling. Setting it releases the previous one.
    const DoubleTapped& doubleTapped() const { return doubleTapped_; }
    void setDoubleTapped(DoubleTapped callback) { doubleTapped_ = std::move(callback); }

    // The flags of one flags-changed event.
    void handleModifiersEvent(ModifierFlags flags);
    // The same for an event the window system stamped with its time
    // (milliseconds, wrapping; 0 for none): a second press counts as a tap
    // only within the interval of the first by those stamps. Events can
    // arrive long after they were made (the program stopped or busy) and
    // then come one after the other, before the first one's clearing runs.
    void handleModifiersEventAt(ModifierFlags flags, std::uint32_t windowServerTime);
    // The same, once per timestamp: an event handed in again with the
    // timestamp of the last one is ignored.
    void handleModifiersEvent(ModifierFlags flags, double timestamp);
    // Another key went down: a pending tap was the modifier of a chord
    // (Shift+O while typing "OK"), not a tap, and is forgotten.
    void keyPressed() { state_->tappingModifierFlags = 0; }
    // The same for a key that went down while the modifiers `held` were
    // down, told by the window system directly: its press of those
    // modifiers is a chord's also when the press itself comes only after
    // this (an input method took the key, and handed the modifier's press
    // on late), so that press starts no tap. Until those modifiers are
    // released, or for the clearing interval.
    void keyPressedWith(ModifierFlags held);
    // Whether a flags change with this key code is a press or release of
    // Shift, Ctrl, Alt or Super, whose flags are handed in. Caps Lock, Fn
    // and the keys with no code (AltGr) change flags too, but pressed with a
    // modifier held they make a chord like any other key (Ctrl+AltGr+Q is no
    // second tap of Ctrl): keyPressed.
    static bool isModifierKey(std::uint16_t keyCode);

    ModifierFlags tappingModifierFlags() const { return state_->tappingModifierFlags; }
    bool isTappingMultiModifiers() const { return isTappingMultiModifiers_; }
    const std::optional<double>& lastHandledEventTimestamp() const { return lastHandledEventTimestamp_; }
    void setLastHandledEventTimestamp(std::optional<double> timestamp) { lastHandledEventTimestamp_ = timestamp; }
    platform::dispatch::Duration cleanTimeInterval() const { return cleanTimeInterval_; }

private:
    // What a clearing block empties; it holds this weakly, so a clearing
    // after the handler is gone does nothing.
    struct Pending {
        ModifierFlags tappingModifierFlags = 0;
        // The window system's time of the pending tap's press, 0 for none.
        std::uint32_t tappedAt = 0;
        // Modifiers held while another key went down (keyPressedWith).
        ModifierFlags chorded = 0;
    };

    DoubleTapped doubleTapped_;
    const std::shared_ptr<Pending> state_ = std::make_shared<Pending>();
    bool isTappingMultiModifiers_ = false;
    std::optional<double> lastHandledEventTimestamp_;
    const platform::dispatch::Duration cleanTimeInterval_;
    const std::shared_ptr<platform::dispatch::Queue> cleanQueue_;
};

}  // namespace frelt
