/*
 * Translates between keys, key codes and characters for the desktop's input sources. The layout
 * class takes its sources from the platform service and builds a key-to-code map for those with
 * layout data; code lookups read these maps, while characters come straight from the layout data.
 * Two desktop notifications, for the selected source and for the enabled ones, refresh this state
 * and are then passed on to the program's own centre. One lock guards current sources, list and
 * maps, and is released before posting or calling a method that takes it. The translator class
 * forwards to one layout, filling in the current source and the fallbacks.
 */
#include "keys/KeyboardLayout.h"

#include "keys/KeyConstants.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"

namespace frelt {

std::int64_t ModifierTransformer::carbonFlags(ModifierFlags cocoaFlags) const {
    return modifierflags::carbonModifiers(cocoaFlags, false);
}

// A null source becomes the US one, so callers may dereference what they get even when the service
// reports no current source.
InputSource::Ptr InputSource::make(platform::InputSourceRef source) {
    auto made = std::make_shared<InputSource>();
    if (!source) source = platform::InputSourceService::unitedStatesSource();
    // A source without an identifier gets a fresh UUID each time it is wrapped, so two wrappers of
    // it carry different ids.
    made->id = source->inputSourceID.value_or(platform::text::uuidString());
    made->modeID = source->inputModeID;
    made->isASCIICapable = source->isASCIICapable.value_or(false);
    made->isEnableCapable = source->isEnableCapable.value_or(false);
    made->isSelectCapable = source->isSelectCapable.value_or(false);
    made->isEnabled = source->isEnabled.value_or(false);
    made->isSelected = source->isSelected.value_or(false);
    made->localizedName = source->localizedName;
    // Moved last, because the lines above still read through the pointer.
    made->source = std::move(source);
    return made;
}

// ---- KeyboardLayout ---------------------------------------------------------------------------

KeyboardLayout::KeyboardLayout(std::shared_ptr<platform::InputSourceService> service,
                               platform::NotificationCenter& notificationCenter,
                               ModifierTransformer modifierTransformer)
    : service_(std::move(service)), notificationCenter_(notificationCenter), modifierTransformer_(modifierTransformer) {
    // Both current sources must be set before the observers are registered, as the handlers
    // dereference them without a null check.
    currentKeyboardLayoutInputSource_ = InputSource::make(service_->currentKeyboardLayoutInputSource());
    currentASCIICapableInputSource_ = InputSource::make(service_->currentASCIICapableKeyboardInputSource());
    fetchInputSources();
    // The current source is mapped by itself as well, since the enabled list may be absent or may
    // not contain it.
    mappingKeyCodes(currentKeyboardLayoutInputSource());
    auto& desktop = service_->notificationCenter();
    observations_.push_back(desktop.observe(platform::inputsourcenotification::selectedKeyboardInputSourceChanged,
                                            nullptr, [this](const auto&) { selectedKeyboardInputSourceChanged(); }));
    observations_.push_back(desktop.observe(platform::inputsourcenotification::enabledKeyboardInputSourcesChanged,
                                            nullptr, [this](const auto&) { enabledKeyboardInputSourcesChanged(); }));
}

// Hands out a shared pointer taken under the lock, so a caller can go on using its source after a
// handler has put another in place.
InputSource::Ptr KeyboardLayout::currentKeyboardLayoutInputSource() const {
    std::lock_guard lock(m_);
    return currentKeyboardLayoutInputSource_;
}

InputSource::Ptr KeyboardLayout::currentASCIICapableInputSource() const {
    std::lock_guard lock(m_);
    return currentASCIICapableInputSource_;
}

std::vector<InputSource::Ptr> KeyboardLayout::inputSources() const {
    std::lock_guard lock(m_);
    return inputSources_;
}

std::map<InputSource::Identity, KeyCodeMap> KeyboardLayout::mappedKeyCodes() const {
    std::lock_guard lock(m_);
    return mappedKeyCodes_;
}

// None means the source has no map, which differs from a map without entries; the change handlers
// compare two maps only when both exist.
std::optional<KeyCodeMap> KeyboardLayout::keyCodes(const InputSource& source) const {
    std::lock_guard lock(m_);
    const auto found = mappedKeyCodes_.find(source.identity());
    if (found == mappedKeyCodes_.end()) return std::nullopt;
    return found->second;
}

// When the service gives no list, the earlier list stays and nothing is mapped here.
void KeyboardLayout::fetchInputSources() {
    const auto listed = service_->enabledInputSources();
    if (!listed) return;
    std::vector<InputSource::Ptr> sources;
    for (const auto& source : *listed) sources.push_back(InputSource::make(source));
    {
        // Held for the assignment alone: mappingKeyCodes below takes the same lock for itself.
        std::lock_guard lock(m_);
        inputSources_ = sources;
    }
    for (const auto& source : sources) mappingKeyCodes(source);
}

// Walks the codes upwards with no modifiers and asks which key each one's character names. If
// codes 10 and 50 both typed the same key's character, the key would keep 10, and looking up code
// 50 in this map would then find no key.
KeyCodeMap KeyboardLayout::buildMap(const platform::KeyLayout& layoutData) {
    KeyCodeMap map;
    for (std::uint16_t code = 0; code < platform::KeyLayout::keyCodeCount; ++code) {
        std::optional<std::string> characters;
        // Keys with a fixed label are named by that label, whatever the layout would type for
        // their code.
        if (const auto special = specialKeyFromKeyCode(code)) characters = std::string(frelt::character(*special));
        else characters = layoutData.translate(code, 0);
        if (!characters) continue;
        const auto key = keyFromCharacter(*characters, code);
        // The lowest code that types a key's character keeps it.
        if (!key || map.count(*key)) continue;
        map.emplace(*key, code);
    }
    return map;
}

// A source without layout data gets no map, so lookups on it answer none. The map is built before
// the lock is taken, which keeps other threads waiting just for the store; an earlier map of the
// same identity is replaced.
void KeyboardLayout::mappingKeyCodes(const InputSource::Ptr& source) {
    if (!source || !source->source || !source->source->keyLayoutData) return;
    KeyCodeMap map = buildMap(*source->source->keyLayoutData);
    std::lock_guard lock(m_);
    mappedKeyCodes_[source->identity()] = std::move(map);
}

// Searches the key-to-code map backwards. buildMap visits a code once, so at most one key can hold
// it and the order of the search does not matter.
std::optional<Key> KeyboardLayout::key(std::uint32_t keyCode, const InputSource& source) const {
    std::lock_guard lock(m_);
    const auto found = mappedKeyCodes_.find(source.identity());
    if (found == mappedKeyCodes_.end()) return std::nullopt;
    for (const auto& [key, code] : found->second)
        if (code == keyCode) return key;
    return std::nullopt;
}

std::optional<std::uint16_t> KeyboardLayout::keyCode(Key key, const InputSource& source) const {
    std::lock_guard lock(m_);
    const auto found = mappedKeyCodes_.find(source.identity());
    if (found == mappedKeyCodes_.end()) return std::nullopt;
    const auto entry = found->second.find(key);
    if (entry == found->second.end()) return std::nullopt;
    return entry->second;
}

// Reads the layout data of the source itself, so it also works for a source that has not been
// mapped.
std::optional<std::string> KeyboardLayout::character(const InputSource& source, std::uint16_t keyCode,
                                                     std::int64_t carbonModifiers) const {
    return character(source.source ? source.source->keyLayoutData.get() : nullptr, keyCode, carbonModifiers);
}

// The missing-data check comes before the labelled keys, so a source without data answers none
// even for those, and KeyTranslator goes on to the ASCII-capable source. The shift by 8 turns
// Carbon mask bits into the layout's modifier state: shift 0x200 with option 0x800 is 0xA00, which
// becomes 0x0A.
std::optional<std::string> KeyboardLayout::character(const platform::KeyLayout* layoutData, std::uint16_t keyCode,
                                                     std::int64_t carbonModifiers) {
    if (!layoutData) return std::nullopt;
    if (const auto special = specialKeyFromKeyCode(keyCode)) return std::string(frelt::character(*special));
    // Only shift and option change what a key types.
    const auto state =
        static_cast<std::uint32_t>((carbonModifiers & (carbonmodifiers::shift | carbonmodifiers::option)) >> 8);
    return layoutData->translate(keyCode, state);
}

// Swaps in the new source first and posts afterwards, so observers that ask back see the new
// layout. Going from US to German moves z from code 6 to 16, so both notifications are posted;
// between two layouts with equal maps, just the first is.
void KeyboardLayout::selectedKeyboardInputSourceChanged() {
    platform::assertMainThread("KeyboardLayout::selectedKeyboardInputSourceChanged");
    const auto current = InputSource::make(service_->currentKeyboardLayoutInputSource());
    const auto asciiCapable = InputSource::make(service_->currentASCIICapableKeyboardInputSource());
    InputSource::Ptr previous;
    bool mapped = false;
    {
        // The ASCII-capable source is updated before the early return, because it can change while
        // the layout source stays the same.
        std::lock_guard lock(m_);
        currentASCIICapableInputSource_ = asciiCapable;
        if (*current == *currentKeyboardLayoutInputSource_) return;
        previous = std::exchange(currentKeyboardLayoutInputSource_, current);
        mapped = mappedKeyCodes_.count(current->identity()) != 0;
    }
    // A source that was current without being in the enabled list may have no map yet; it needs
    // one before observers look up codes.
    if (!mapped) mappingKeyCodes(current);
    notificationCenter_.post(HotkeyNotifications::keyTranslatorSelectedKeyboardInputSourceChanged);
    // The previous source's map is still there to compare, since a selection change adds maps and
    // removes none.
    const auto before = keyCodes(*previous);
    const auto after = keyCodes(*current);
    if (before && after && *before != *after)
        notificationCenter_.post(HotkeyNotifications::keyTranslatorSelectedKeyboardKeyCodesChanged);
}

void KeyboardLayout::enabledKeyboardInputSourcesChanged() {
    platform::assertMainThread("KeyboardLayout::enabledKeyboardInputSourcesChanged");
    // The desktop may have read the current source again with other keys
    // under the same name (xmodmap, a keymap loaded without new names): it
    // is the one that maps now, where the object held so far would map the
    // keys it had. A switch to another source is told as a selection.
    const auto current = InputSource::make(service_->currentKeyboardLayoutInputSource());
    const auto asciiCapable = InputSource::make(service_->currentASCIICapableKeyboardInputSource());
    std::optional<KeyCodeMap> before;
    bool reread = false;
    {
        // The old map has to be copied out before the clear, or there would be nothing to compare
        // the reread keys with.
        std::lock_guard lock(m_);
        if (const auto found = mappedKeyCodes_.find(currentKeyboardLayoutInputSource_->identity());
            found != mappedKeyCodes_.end())
            before = found->second;
        reread = *current == *currentKeyboardLayoutInputSource_;
        if (reread) currentKeyboardLayoutInputSource_ = current;
        if (*asciiCapable == *currentASCIICapableInputSource_) currentASCIICapableInputSource_ = asciiCapable;
        // Drops the maps of sources no longer enabled, and makes the rebuild below start from
        // newly read layout data.
        mappedKeyCodes_.clear();
    }
    fetchInputSources();
    // Runs after the list so that the current source's own object has the last word on its map,
    // and so that it is mapped even if unlisted.
    mappingKeyCodes(currentKeyboardLayoutInputSource());
    notificationCenter_.post(HotkeyNotifications::keyTranslatorEnabledKeyboardInputSourcesChanged);
    // Its keys moved: the grabs follow them, as after a switch.
    const auto after = keyCodes(*current);
    // Without the reread condition, a switch to another source would be announced here and again
    // by the selection handler.
    if (reread && before && after && *before != *after)
        notificationCenter_.post(HotkeyNotifications::keyTranslatorSelectedKeyboardKeyCodesChanged);
}

// ---- KeyTranslator ----------------------------------------------------------------------------

std::shared_ptr<KeyTranslator> KeyTranslator::shared() {
    return platform::singleInstance<KeyTranslator>([] { return std::make_shared<KeyTranslator>(Private{}); });
}

KeyTranslator::KeyTranslator(Private)
    : layout_(std::make_unique<KeyboardLayout>(platform::InputSourceService::shared(),
                                               platform::NotificationCenter::defaultCenter(), ModifierTransformer())) {}

// Fetching the source and looking up the key are two separately locked steps; the returned pointer
// keeps the source alive between them.
std::optional<std::uint16_t> KeyTranslator::keyCode(Key key) const {
    return layout_->keyCode(key, *layout_->currentKeyboardLayoutInputSource());
}

std::optional<Key> KeyTranslator::currentKey(std::uint16_t keyCode) const {
    return layout_->key(keyCode, *layout_->currentKeyboardLayoutInputSource());
}

// The fallback is reached when the current source has no layout data or its layout gives no answer
// for the code.
std::optional<std::string> KeyTranslator::character(std::uint16_t keyCode, std::int64_t carbonModifiers) const {
    if (auto characters = currentCharacter(keyCode, carbonModifiers)) return characters;
    return currentASCIICapableCharacter(keyCode, carbonModifiers);
}

// A key that the current layout types nowhere gets its US code, which may be a place where this
// layout types another key.
std::uint16_t KeyTranslator::keyCodeWithFallback(Key key) const { return keyCode(key).value_or(QWERTYKeyCode(key)); }

// Also covers a code that lost its key to a lower one in buildMap. Unlike keyForTypedKey, it does
// not check whether the US key is typed elsewhere, so keyCode of the answer can differ from the
// code passed in.
std::optional<Key> KeyTranslator::key(std::uint16_t keyCode) const {
    if (auto key = currentKey(keyCode)) return key;
    return keyFromQWERTYKeyCode(keyCode);
}

// Answers for a mapped source alone, with no US fallback.
std::optional<Key> KeyTranslator::key(const InputSource& source, std::uint16_t keyCode) const {
    return layout_->key(keyCode, source);
}

std::optional<std::uint16_t> KeyTranslator::keyCode(const InputSource& source, Key key) const {
    return layout_->keyCode(key, source);
}

std::optional<KeyCodeMap> KeyTranslator::keyCodes(const InputSource& source) const { return layout_->keyCodes(source); }

std::optional<KeyCodeMap> KeyTranslator::currentKeyCodes() const {
    return layout_->keyCodes(*layout_->currentKeyboardLayoutInputSource());
}

std::vector<InputSource::Ptr> KeyTranslator::currentInputSources() const { return layout_->inputSources(); }

std::optional<std::string> KeyTranslator::currentCharacter(std::uint16_t keyCode, std::int64_t carbonModifiers) const {
    return layout_->character(*layout_->currentKeyboardLayoutInputSource(), keyCode, carbonModifiers);
}

std::optional<std::string> KeyTranslator::currentASCIICapableCharacter(std::uint16_t keyCode,
                                                                       std::int64_t carbonModifiers) const {
    return layout_->character(*layout_->currentASCIICapableInputSource(), keyCode, carbonModifiers);
}

// Stays with the given source: the ASCII-capable one is not tried when it has no answer.
std::optional<std::string> KeyTranslator::character(const InputSource& source, std::uint16_t keyCode,
                                                    std::int64_t carbonModifiers) const {
    return layout_->character(source, keyCode, carbonModifiers);
}

// Converts the mask to Carbon bits and takes the same path as the Carbon form, fallback included.
// Command and control therefore make no difference to the text, as the layout lookup keeps shift
// and option alone.
std::optional<std::string> KeyTranslator::characterWithCocoaModifiers(std::uint16_t keyCode, ModifierFlags cocoaModifiers) const {
    return character(keyCode, modifierTransformar_.carbonFlags(cocoaModifiers));
}

std::optional<std::string> KeyTranslator::currentCharacterWithCocoaModifiers(std::uint16_t keyCode, ModifierFlags cocoaModifiers) const {
    return currentCharacter(keyCode, modifierTransformar_.carbonFlags(cocoaModifiers));
}

std::optional<std::string> KeyTranslator::currentASCIICapableCharacterWithCocoaModifiers(std::uint16_t keyCode,
                                                                                         ModifierFlags cocoaModifiers) const {
    return currentASCIICapableCharacter(keyCode, modifierTransformar_.carbonFlags(cocoaModifiers));
}

std::optional<std::string> KeyTranslator::characterWithCocoaModifiers(const InputSource& source, std::uint16_t keyCode,
                                                                      ModifierFlags cocoaModifiers) const {
    return character(source, keyCode, modifierTransformar_.carbonFlags(cocoaModifiers));
}

}  // namespace frelt
