/*
 * Builds, compares, prints and stores key combinations: a key with Carbon modifiers, or a double
 * tap of one modifier. The make functions filter and check Cocoa flags, turn them into Carbon form
 * and end in makeFields, as do the two readers, which take stored modifiers as they are. Text and
 * key codes are worked out on demand through the shared key translator, so they follow its current
 * layout, while the stored key stays a US position. Archives and structured values use the same
 * field names, but a bad archive yields null where a bad structured value throws.
 */
#include "keys/KeyCombo.h"

#include "keys/KeyTranslating.h"
#include "platform/foundation/Text.h"

namespace frelt {
namespace {

// These strings are part of the stored format, and changing one cuts off existing data. The two
// key code fields are only read; both writers store the key's name.
constexpr const char* keyArchiveKey = "key";
constexpr const char* keyCodeArchiveKey = "keyCode";
constexpr const char* QWERTYKeyCodeArchiveKey = "QWERTYKeyCode";
constexpr const char* modifiersArchiveKey = "modifiers";
constexpr const char* doubledModifiersArchiveKey = "doubledModifiers";

constexpr std::int64_t eventKeyDown = 10;
constexpr std::int64_t eventKeyUp = 11;
constexpr std::int64_t eventFlagsChanged = 12;

// The result refers into the dictionary, or to the shared absent value, so it must not outlive the
// dictionary.
const platform::Value& member(const platform::ValueDictionary& dict, const char* key) {
    static const platform::Value absent;
    const auto found = dict.find(key);
    return found == dict.end() ? absent : found->second;
}

std::int64_t requiredInteger(const platform::ValueDictionary& dict, const char* key) {
    const auto found = dict.find(key);
    if (found == dict.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, std::string("No value for key ") + key);
    }
    // Checked before the dereference below, which needs an integer to be there.
    if (!found->second.isInteger()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, std::string("Expected an integer for key ") + key);
    }
    return *found->second.asInteger();
}

}  // namespace

// Checks nothing. Callers that take outside input must settle the key and modifiers first.
KeyCombo::Ptr KeyCombo::makeFields(Key key, std::int64_t modifiers, bool doubled) {
    return std::make_shared<KeyCombo>(Private{}, key, modifiers, doubled);
}

// Returns null when no supported modifier is left. The function flag is added after the filter,
// which might drop it, and before the check, which thus sees it for F1 to F20.
KeyCombo::Ptr KeyCombo::make(Key key, ModifierFlags cocoaModifiers) {
    ModifierFlags flags = modifierflags::filterUnsupportedModifiers(cocoaModifiers);
    if (isFunctionKey(key)) flags |= modifierflags::function;
    if (!modifierflags::containsSupportedModifiers(flags)) return nullptr;
    return makeFields(key, modifierflags::carbonModifiers(flags, true), false);
}

KeyCombo::Ptr KeyCombo::makeWithCarbonModifiers(Key key, std::int64_t carbonModifiers) {
    return make(key, modifierflags::fromCarbonModifiers(carbonModifiers));
}

// Shared codes resolve to the US key, so 33 makes a combination on leftBracket, and a code of no
// key gives null.
KeyCombo::Ptr KeyCombo::make(std::int64_t QWERTYKeyCode, ModifierFlags cocoaModifiers) {
    const auto key = keyFromQWERTYKeyCode(QWERTYKeyCode);
    if (!key) return nullptr;
    return make(*key, cocoaModifiers);
}

KeyCombo::Ptr KeyCombo::makeWithCarbonModifiers(std::int64_t QWERTYKeyCode, std::int64_t carbonModifiers) {
    return make(QWERTYKeyCode, modifierflags::fromCarbonModifiers(carbonModifiers));
}

// The flags are tested as given and filtered only afterwards. Key::a is a mere filler: every
// doubled combination has it, so equality between them rests on the modifiers, and the accessors
// below test the doubled flag before using the key.
KeyCombo::Ptr KeyCombo::makeDoubled(ModifierFlags cocoaModifiers) {
    if (!modifierflags::isSingleFlags(cocoaModifiers)) return nullptr;
    const ModifierFlags single = modifierflags::filterUnsupportedModifiers(cocoaModifiers);
    return makeFields(Key::a, modifierflags::carbonModifiers(single, false), true);
}

KeyCombo::Ptr KeyCombo::makeDoubledWithCarbonModifiers(std::int64_t carbonModifiers) {
    return makeDoubled(modifierflags::fromCarbonModifiers(carbonModifiers));
}

KeyCombo::Ptr KeyCombo::makeFromEvent(std::int64_t eventType, std::uint16_t keyCode, ModifierFlags modifierFlags) {
    if (eventType != eventKeyDown && eventType != eventKeyUp && eventType != eventFlagsChanged) return nullptr;
    // The current layout decides first; the US position is used only when the layout knows no key
    // for this code.
    auto key = KeyTranslating::shared()->currentKey(keyCode);
    if (!key) key = keyFromQWERTYKeyCode(keyCode);
    if (!key) return nullptr;
    return make(*key, modifierFlags);
}

KeyCombo::Ptr KeyCombo::makeFromEvent(const platform::Event& event) {
    const auto type = static_cast<std::int64_t>(event.type);
    // Key presses and releases are resolved from the code and the typed characters together. Other
    // types go to the overload above, which refuses all but flags-changed events.
    if (type != eventKeyDown && type != eventKeyUp) return makeFromEvent(type, event.keyCode, event.modifierFlags);
    const auto key = KeyTranslating::shared()->keyForTypedKey(event.keyCode, event.charactersIgnoringModifiers);
    return key ? make(*key, event.modifierFlags) : nullptr;
}

KeyCombo::Ptr KeyCombo::copy() const { return makeFields(key_, modifiers_, doubledModifiers_); }

// Names are unique per key, so atSign and leftBracket differ although both have code 33.
bool KeyCombo::isEqual(const KeyCombo& other) const {
    return rawValue(key_) == rawValue(other.key_) && modifiers_ == other.modifiers_ &&
           doubledModifiers_ == other.doubledModifiers_;
}

ModifierFlags KeyCombo::cocoaModifiers() const { return modifierflags::fromCarbonModifiers(modifiers_); }

std::string KeyCombo::characters() const {
    if (doubledModifiers_) return {};
    // Shift is passed on for letters only. For Key::one with shift the mask is 0, so the
    // translator is asked for the unshifted character and the shift shows up only in the modifier
    // text.
    const std::int64_t mask = isLetterKey(key_) ? (modifiers_ & carbonmodifiers::shift) : 0;
    return KeyTranslating::shared()->character(keyCode(), mask).value_or(std::string());
}

// Unlike characters(), this hands all modifiers to the translator.
std::string KeyCombo::keyEquivalent() const {
    if (doubledModifiers_) return {};
    return KeyTranslating::shared()->character(keyCode(), modifiers_).value_or(std::string());
}

std::string KeyCombo::keyEquivalentModifierString() const {
    return modifierflags::displayString(cocoaModifiers());
}

// The 0 of a doubled combination is also the code of Key::a, so a caller has to look at the
// doubled flag to tell them apart.
std::uint16_t KeyCombo::QWERTYKeyCode() const { return doubledModifiers_ ? 0 : frelt::QWERTYKeyCode(key_); }

std::uint16_t KeyCombo::keyCode() const {
    if (doubledModifiers_) return 0;
    // The code that types this key in the current layout, or the US one if the layout has none.
    return KeyTranslating::shared()->keyCode(key_).value_or(frelt::QWERTYKeyCode(key_));
}

// The order matters: keypadOne may type the same "1" as Key::one, so the keypad name is tried
// before the bare character, giving "Num+1" against "1".
std::string KeyCombo::keyDisplayString() const {
    if (doubledModifiers_) return {};
    if (auto name = displayName(key_)) return std::string(*name);
    const std::string typed = characters();
    if (auto name = keypadDisplayName(key_, typed)) return *name;
    // A key that types nothing in any layout still gets a name: its position's.
    return platform::text::uppercased(typed.empty() ? std::string(rawValue(key_)) : typed);
}

std::string KeyCombo::displayString() const {
    const std::string modifiers = keyEquivalentModifierString();
    if (doubledModifiers_) return "double " + modifiers;
    // With "Ctrl+Alt" and the return key this gives "Ctrl+Alt+Return"; without modifier text the
    // plus is left out as well.
    return modifiers.empty() ? keyDisplayString() : modifiers + "+" + keyDisplayString();
}

void KeyCombo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObject(platform::ArchiveObject(std::string(rawValue(key_))), keyArchiveKey);
    coder.encodeInteger(modifiers_, modifiersArchiveKey);
    coder.encodeBool(doubledModifiers_, doubledModifiersArchiveKey);
}

KeyCombo::Ptr KeyCombo::initWithCoder(platform::KeyedUnarchiver& coder) {
    const bool doubled = coder.decodeBool(doubledModifiersArchiveKey);
    const std::int64_t modifiers = coder.decodeInteger(modifiersArchiveKey);
    // The filler key is put back without reading a key field, so a doubled archive loads whatever
    // that field holds.
    if (doubled) return makeFields(Key::a, modifiers, true);

    // "key" is tried first and exclusively: a bad name is not rescued by an
    // older key code beside it.
    if (coder.containsValueForKey(keyArchiveKey)) {
        const auto name = coder.decodeString(keyArchiveKey);
        if (!name) return nullptr;
        const auto key = keyFromRawValue(*name);
        return key ? makeFields(*key, modifiers, false) : nullptr;
    }
    // Both fields are read as US position codes; "keyCode" wins when both are present.
    const std::int64_t code = coder.containsValueForKey(keyCodeArchiveKey) ? coder.decodeInteger(keyCodeArchiveKey)
                                                                           : coder.decodeInteger(QWERTYKeyCodeArchiveKey);
    const auto key = keyFromQWERTYKeyCode(code);
    return key ? makeFields(*key, modifiers, false) : nullptr;
}

void KeyCombo::registerCoding() { platform::CodingRegistry::registerClass(archiveClassName, &KeyCombo::initWithCoder); }

namespace {
// Archives holding combinations (settings, entries, tags) may be read before
// anything else touches this class.
const bool codingRegistered = (KeyCombo::registerCoding(), true);
}  // namespace

// A doubled combination is written with the filler key "a", which decode ignores.
platform::Value KeyCombo::encode() const {
    return platform::Value(platform::ValueDictionary{
        {keyArchiveKey, encodeKey(key_)},
        {modifiersArchiveKey, platform::Value(modifiers_)},
        {doubledModifiersArchiveKey, platform::Value(doubledModifiers_)},
    });
}

// Fails on the first problem, in the order container, doubled flag, modifiers, key. The flag must
// be present even when false.
KeyCombo::Ptr KeyCombo::decode(const platform::Value& encoded) {
    const auto* dict = encoded.asDictionary();
    if (!dict) throw DecodingError(DecodingError::Kind::typeMismatch, "Expected a keyed container for a key combination");

    const auto found = dict->find(doubledModifiersArchiveKey);
    if (found == dict->end()) throw DecodingError(DecodingError::Kind::keyNotFound, "No value for key doubledModifiers");
    if (!found->second.isBool()) throw DecodingError(DecodingError::Kind::typeMismatch, "Expected a Boolean for key doubledModifiers");
    const bool doubled = *found->second.asBool();
    const std::int64_t modifiers = requiredInteger(*dict, modifiersArchiveKey);
    if (doubled) return makeFields(Key::a, modifiers, true);

    // The field's presence decides, so a wrong name throws from decodeKey even if a usable key
    // code stands beside it.
    if (dict->count(keyArchiveKey)) return makeFields(decodeKey(member(*dict, keyArchiveKey)), modifiers, false);
    // With neither code present the error names QWERTYKeyCode, the last one tried.
    const std::int64_t code = dict->count(keyCodeArchiveKey) ? requiredInteger(*dict, keyCodeArchiveKey)
                                                             : requiredInteger(*dict, QWERTYKeyCodeArchiveKey);
    const auto key = keyFromQWERTYKeyCode(code);
    // A code of no key raises this error type, not the DecodingError of a bad name.
    if (!key) throw InitializeError();
    return makeFields(*key, modifiers, false);
}

std::string_view rawValue(KeyCombo::CodingKeys key) {
    switch (key) {
        case KeyCombo::CodingKeys::key: return keyArchiveKey;
        case KeyCombo::CodingKeys::keyCode: return keyCodeArchiveKey;
        case KeyCombo::CodingKeys::QWERTYKeyCode: return QWERTYKeyCodeArchiveKey;
        case KeyCombo::CodingKeys::modifiers: return modifiersArchiveKey;
        case KeyCombo::CodingKeys::doubledModifiers: return doubledModifiersArchiveKey;
    }
    return {};
}

// Searches the listed cases through rawValue, so a new coding key must be added to this list too.
std::optional<KeyCombo::CodingKeys> codingKeyFromRawValue(std::string_view text) {
    using CK = KeyCombo::CodingKeys;
    for (CK key : {CK::key, CK::keyCode, CK::QWERTYKeyCode, CK::modifiers, CK::doubledModifiers}) {
        if (rawValue(key) == text) return key;
    }
    return std::nullopt;
}

bool sameKeyCombo(const KeyCombo::Ptr& a, const KeyCombo::Ptr& b) {
    // Two absent combinations count as the same; an absent one differs from any present one.
    if (!a || !b) return !a && !b;
    return a->isEqual(*b);
}

}  // namespace frelt
