#include "keys/KeyTranslating.h"

#include <mutex>
#include <utility>

#include "keys/KeyboardLayout.h"
#include "keys/ModifierFlags.h"
#include "platform/carbon/InputSources.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"

namespace frelt {
namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<KeyTranslating>& sharedSlot() {
    static std::shared_ptr<KeyTranslating> slot;
    return slot;
}

}  // namespace

std::shared_ptr<KeyTranslating> KeyTranslating::shared() {
    {
        std::lock_guard lock(sharedMutex());
        if (auto& slot = sharedSlot()) return slot;
    }
    return KeyTranslator::shared();
}

void KeyTranslating::setShared(std::shared_ptr<KeyTranslating> translator) {
    {
        std::lock_guard lock(sharedMutex());
        sharedSlot() = std::move(translator);
    }
    // A translator set by one test must not leak into the next: forget it with
    // the other process-wide instances.
    platform::singleinstance::registerReset([] {
        std::shared_ptr<KeyTranslating> old;
        std::lock_guard lock(sharedMutex());
        old.swap(sharedSlot());
    });
}

std::optional<Key> KeyTranslating::keyForTypedKey(std::uint16_t keyCode,
                                                  std::string_view charactersIgnoringModifiers) const {
    if (charactersIgnoringModifiers.size() == 1) {
        const char c = platform::text::asciiLower(charactersIgnoringModifiers[0]);
        if (c >= 'a' && c <= 'z')
            if (auto letter = keyFromCharacter(std::string(1, c))) return letter;
    }
    if (auto key = currentKey(keyCode)) return key;
    // The key at this US place, unless the layout types that key's
    // character on another key: a hotkey of it would be grabbed there
    // (German ß at the US place of "-", which German types elsewhere).
    const auto atPlace = keyFromQWERTYKeyCode(keyCode);
    if (atPlace && this->keyCode(*atPlace).value_or(keyCode) != keyCode) return std::nullopt;
    return atPlace;
}

std::optional<std::uint16_t> QWERTYKeyTranslator::keyCode(Key key) const { return QWERTYKeyCode(key); }

std::optional<Key> QWERTYKeyTranslator::currentKey(std::uint16_t keyCode) const {
    return keyFromQWERTYKeyCode(keyCode);
}

std::optional<std::string> QWERTYKeyTranslator::character(std::uint16_t keyCode, std::int64_t carbonModifiers) const {
    if (auto special = specialKeyFromKeyCode(keyCode)) return std::string(frelt::character(*special));
    if (!keyFromQWERTYKeyCode(keyCode)) return std::nullopt;
    const auto state = (carbonModifiers & carbonmodifiers::shift) ? platform::KeyLayout::shiftState : 0u;
    auto characters = platform::KeyLayout::unitedStates()->translate(keyCode, state);
    if (characters && characters->empty()) return std::nullopt;
    return characters;
}

}  // namespace frelt
