#include "hotkeys/ModifierEventHandler.h"

#include <bit>
#include <chrono>

#include "platform/appkit/Event.h"

namespace frelt {

ModifierEventHandler::ModifierEventHandler(platform::dispatch::Duration cleanTimeInterval,
                                           std::shared_ptr<platform::dispatch::Queue> cleanQueue)
    : cleanTimeInterval_(cleanTimeInterval), cleanQueue_(std::move(cleanQueue)) {}

void ModifierEventHandler::handleModifiersEvent(ModifierFlags flags) { handleModifiersEventAt(flags, 0); }

void ModifierEventHandler::handleModifiersEventAt(ModifierFlags flags, std::uint32_t windowServerTime) {
    const ModifierFlags current = modifierflags::filterUnsupportedModifiers(flags);
    // A modifier let go ends the chord it was part of.
    state_->chorded &= current;
    const int count = std::popcount(current);
    if (count == 0) return;  // every modifier released
    if (count >= 2) {
        isTappingMultiModifiers_ = true;
        return;
    }
    if (isTappingMultiModifiers_) {
        // The chord ended; the single modifier left over is no tap.
        isTappingMultiModifiers_ = false;
        return;
    }
    if (current & state_->chorded) {
        // The press of a chord whose other key came first.
        state_->tappingModifierFlags = 0;
        return;
    }
    // Held locally: the callback may set another callback, or end the
    // handler's owner.
    const auto state = state_;
    const auto queue = cleanQueue_;
    const auto interval = cleanTimeInterval_;
    ModifierFlags pending = current;
    // Told apart by the stamps when both presses have one; the difference
    // is taken unsigned, so the stamps' wrap after 49 days does no harm.
    const auto intervalMs = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
    const bool inTime = !windowServerTime || !state->tappedAt ||
                        static_cast<std::uint32_t>(windowServerTime - state->tappedAt) <= intervalMs;
    if (state->tappingModifierFlags == current && inTime) {
        const DoubleTapped callback = doubleTapped_;
        if (callback) callback(current);
        pending = 0;
    }
    state->tappingModifierFlags = pending;
    state->tappedAt = pending ? windowServerTime : 0;
    queue->after(interval, [weak = std::weak_ptr<Pending>(state)] {
        if (auto held = weak.lock()) {
            held->tappingModifierFlags = 0;
            held->tappedAt = 0;
        }
    });
}

void ModifierEventHandler::keyPressedWith(ModifierFlags held) {
    keyPressed();
    const ModifierFlags chorded = modifierflags::filterUnsupportedModifiers(held);
    if (!chorded) return;
    state_->chorded |= chorded;
    // A release missed (the program stopped meanwhile) ends it in time.
    cleanQueue_->after(cleanTimeInterval_, [weak = std::weak_ptr<Pending>(state_), chorded] {
        if (auto held = weak.lock()) held->chorded &= ~chorded;
    });
}

void ModifierEventHandler::handleModifiersEvent(ModifierFlags flags, double timestamp) {
    if (lastHandledEventTimestamp_ && *lastHandledEventTimestamp_ == timestamp) return;
    lastHandledEventTimestamp_ = timestamp;
    handleModifiersEvent(flags);
}

bool ModifierEventHandler::isModifierKey(std::uint16_t keyCode) {
    namespace code = platform::keycode;
    return keyCode != code::capsLock && keyCode != code::function && keyCode != code::none;
}

}  // namespace frelt
