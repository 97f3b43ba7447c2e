/*
 * Checks how a key and modifier flags become a combination, how it is compared, shown as text and
 * copied, and how it is saved and read back. Callers pass `mf` flags or Carbon masks; the
 * combination keeps a Carbon mask, and the display and storage tests work from that form. Key
 * codes and characters go through the one translator held by `KeyTranslating`, so a test that
 * needs another layout installs it before asking for either. Saving is tested twice, as a plain
 * dictionary value and as a keyed archive, and the two report bad input differently: the first
 * throws, the second gives a null combination.
 */
#include "keys/KeyCombo.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "keys/KeyTranslating.h"
#include "keys/KeyboardLayout.h"
#include "platform/foundation/SingleInstance.h"
#include "support/FreltTest.h"

using namespace frelt;
namespace mf = frelt::modifierflags;
namespace cm = frelt::carbonmodifiers;

namespace {

class KeyComboTest : public FreltTest {};

// A layout where y and z trade places (code 6 types "y", code 16 "z") and
// where the key at code 0 types nothing in any source.
class SwappedLayout : public KeyTranslating {
public:
    // No code for `a` lets a test reach the case where a key has no place in the layout;
    // `keyCode()` of such a combination is then expected to be 0.
    std::optional<std::uint16_t> keyCode(Key key) const override {
        if (key == Key::z) return 16;
        if (key == Key::y) return 6;
        if (key == Key::a) return std::nullopt;
        return QWERTYKeyCode(key);
    }
    // Only two codes are known here, so any other code, such as 40, makes `makeFromEvent` use its
    // fallback.
    std::optional<Key> currentKey(std::uint16_t code) const override {
        if (code == 16) return Key::z;
        if (code == 6) return Key::y;
        return std::nullopt;
    }
    // The mask is a Carbon mask, so shift is tested with `cm::shift` and not `mf::shift`. The
    // special codes must be handled before the call to the QWERTY translator, which knows nothing
    // of the swap.
    std::optional<std::string> character(std::uint16_t code, std::int64_t mask) const override {
        if (code == 0) return std::nullopt;
        if (code == 16) return (mask & cm::shift) ? "Z" : "z";
        if (code == 6) return (mask & cm::shift) ? "Y" : "y";
        return QWERTYKeyTranslator().character(code, mask);
    }
};

TEST_F(KeyComboTest, ModifierConversions) {
    // The filter drops the function flag, although `containsSupportedModifiers` below counts it as
    // supported. The stray low bits 0x3 go as well.
    EXPECT_EQ(mf::filterUnsupportedModifiers(mf::capsLock | mf::numericPad | mf::function | mf::command | 0x3),
              mf::command);
    EXPECT_TRUE(mf::containsSupportedModifiers(mf::function));
    EXPECT_FALSE(mf::containsSupportedModifiers(mf::capsLock | mf::numericPad));
    // Caps lock and the extra bit 0x40 don't count, so option is still the only modifier. The
    // function flag alone is not a single modifier.
    EXPECT_TRUE(mf::isSingleFlags(mf::option | mf::capsLock | 0x40));
    EXPECT_FALSE(mf::isSingleFlags(mf::option | mf::shift));
    EXPECT_FALSE(mf::isSingleFlags(mf::function));
    // The second argument decides whether the function flag is carried over: with true it becomes
    // 0x800000, with false it is left out and command alone gives 0x100.
    EXPECT_EQ(mf::carbonModifiers(mf::command | mf::shift | mf::option | mf::control | mf::function, true),
              0x100 | 0x200 | 0x800 | 0x1000 | 0x800000);
    EXPECT_EQ(mf::carbonModifiers(mf::command | mf::function | mf::capsLock, false), 0x100);
    // The way back loses the function bit and the unknown bit 0x1, so converting there and back is
    // not lossless for a function flag.
    EXPECT_EQ(mf::fromCarbonModifiers(0x100 | 0x200 | 0x800 | 0x1000 | 0x800000 | 0x1),
              mf::command | mf::shift | mf::option | mf::control);
    // The desktop's names in its order, whatever order the bits come in.
    EXPECT_EQ(mf::displayNames(mf::control | mf::option | mf::shift | mf::command),
              (std::vector<std::string>{"Shift", "Ctrl", "Alt", "Super"}));
    // Command is shown as Ctrl, option as Alt and control as Super; the names are joined in the
    // display order, not the order of the arguments.
    EXPECT_EQ(mf::displayString(mf::option | mf::command), "Ctrl+Alt");
    EXPECT_EQ(mf::displayString(0), "");
}

TEST_F(KeyComboTest, ConstructorsRefuseWhatMakesNoCombination) {
    EXPECT_EQ(KeyCombo::make(Key::a, 0), nullptr);
    EXPECT_EQ(KeyCombo::make(Key::one, 0), nullptr);
    EXPECT_EQ(KeyCombo::make(Key::comma, 0), nullptr);
    EXPECT_EQ(KeyCombo::make(Key::a, mf::capsLock), nullptr);
    EXPECT_EQ(KeyCombo::make(Key::a, mf::numericPad), nullptr);
    // A function flag on a non-function key is dropped before the check.
    EXPECT_EQ(KeyCombo::make(Key::a, mf::function), nullptr);
    EXPECT_EQ(KeyCombo::makeWithCarbonModifiers(Key::a, cm::function), nullptr);
    // Codes 52 and 127 belong to no key, so a valid modifier is not enough.
    EXPECT_EQ(KeyCombo::make(52, mf::command), nullptr);
    EXPECT_EQ(KeyCombo::makeWithCarbonModifiers(127, cm::command), nullptr);
    EXPECT_EQ(KeyCombo::makeDoubled(0), nullptr);
    // A double tap needs exactly one modifier: none, two, or the function flag alone are all
    // refused.
    EXPECT_EQ(KeyCombo::makeDoubled(mf::option | mf::shift), nullptr);
    EXPECT_EQ(KeyCombo::makeDoubled(mf::function), nullptr);
    EXPECT_EQ(KeyCombo::makeDoubledWithCarbonModifiers(cm::command | cm::control), nullptr);
    // Command is a valid modifier and code 0 is `a`, so it is the first argument, 1, that is
    // refused; 10, 11 and 12 are accepted in the event test. The next line has an accepted 10 but
    // a code with no key.
    EXPECT_EQ(KeyCombo::makeFromEvent(1, 0, mf::command), nullptr);
    EXPECT_EQ(KeyCombo::makeFromEvent(10, 52, mf::command), nullptr);
}

TEST_F(KeyComboTest, ConstructorsStoreTheCarbonMask) {
    // A function key may stand without modifiers, because the function bit is added for it and the
    // stored mask is 0x800000 instead of 0.
    auto f5 = KeyCombo::make(Key::f5, 0);
    ASSERT_TRUE(f5);
    EXPECT_EQ(f5->modifiers(), 0x800000);
    EXPECT_FALSE(f5->doubledModifiers());

    // Caps lock is filtered out, leaving 0x100 for command plus 0x200 for shift, which is 0x300.
    auto cmdShiftK = KeyCombo::make(Key::k, mf::command | mf::shift | mf::capsLock);
    ASSERT_TRUE(cmdShiftK);
    EXPECT_EQ(cmdShiftK->modifiers(), 0x300);
    EXPECT_EQ(cmdShiftK->cocoaModifiers(), mf::command | mf::shift);

    // Code 40 is `k`, so key and mask match the combination above although it was built from a
    // code and a Carbon mask.
    auto fromCarbon = KeyCombo::makeWithCarbonModifiers(40, 0x300);
    ASSERT_TRUE(fromCarbon);
    EXPECT_TRUE(fromCarbon->isEqual(*cmdShiftK));
    // Code 122 is F1, so the function bit joins control's 0x1000 even though the caller passed
    // control only.
    auto fromCode = KeyCombo::make(std::int64_t{122}, mf::control);
    ASSERT_TRUE(fromCode);
    EXPECT_EQ(fromCode->key(), Key::f1);
    EXPECT_EQ(fromCode->modifiers(), 0x1000 | 0x800000);

    // The right option key sets a device bit besides option: still option.
    auto rightOption = KeyCombo::makeDoubled(mf::option | 0x40);
    ASSERT_TRUE(rightOption);
    // A double tap has no key of its own; `a` fills the field. Equality and storage see that
    // value, so it has to stay the same for every double tap.
    EXPECT_EQ(rightOption->key(), Key::a);
    EXPECT_EQ(rightOption->modifiers(), 0x800);
    EXPECT_TRUE(rightOption->doubledModifiers());
    // The function bit is removed before the modifiers are counted, so shift plus function passes
    // as shift alone, 0x200.
    auto carbonDouble = KeyCombo::makeDoubledWithCarbonModifiers(cm::shift | cm::function);
    ASSERT_TRUE(carbonDouble);
    EXPECT_EQ(carbonDouble->modifiers(), 0x200);
}

TEST_F(KeyComboTest, EventsReadTheCodeThroughTheCurrentLayout) {
    // This must run before the swapped layout is installed: the same code 16 reads as `y` here and
    // as `z` afterwards.
    auto onUS = KeyCombo::makeFromEvent(10, 16, mf::command);
    ASSERT_TRUE(onUS);
    EXPECT_EQ(onUS->key(), Key::y);

    KeyTranslating::setShared(std::make_shared<SwappedLayout>());
    auto swapped = KeyCombo::makeFromEvent(12, 16, mf::command);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->key(), Key::z);
    // A code the layout does not know falls back to the fixed table.
    auto fallback = KeyCombo::makeFromEvent(11, 40, mf::command);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->key(), Key::k);
    // `keyCode()` asks the translator installed now, which puts `z` at 16, while `QWERTYKeyCode()`
    // keeps to the fixed table, where `z` is 6.
    EXPECT_EQ(swapped->keyCode(), 16);
    EXPECT_EQ(swapped->QWERTYKeyCode(), 6);
}

TEST_F(KeyComboTest, Equality) {
    auto a = KeyCombo::makeDoubled(mf::option);
    auto b = KeyCombo::makeDoubled(mf::option);
    auto plain = KeyCombo::make(Key::a, mf::option);
    EXPECT_TRUE(a->isEqual(*b));
    // Both hold key `a` and mask 0x800, so only the double tap flag tells them apart.
    EXPECT_FALSE(a->isEqual(*plain));
    EXPECT_FALSE(KeyCombo::make(Key::a, mf::command)->isEqual(*KeyCombo::make(Key::a, mf::option)));
    EXPECT_FALSE(KeyCombo::make(Key::a, mf::command)->isEqual(*KeyCombo::make(Key::b, mf::command)));
    // `sameKeyCombo` accepts null pointers: two nulls are the same, one null is not. `isEqual`
    // takes a reference and needs a real combination on both sides.
    EXPECT_TRUE(sameKeyCombo(nullptr, nullptr));
    EXPECT_FALSE(sameKeyCombo(a, nullptr));
    EXPECT_TRUE(sameKeyCombo(a, b));
}

TEST_F(KeyComboTest, DisplayStrings) {
    struct Case {
        KeyCombo::Ptr combo;
        const char* display;
    };
    // The expected texts fix several choices: `delete_` is Backspace while `forwardDelete` is
    // Delete, and `help` is Insert. Keypad characters get the prefix "Num+", so keypad plus ends
    // in "Num++", but keypad Enter has no prefix. `atSign` and `leftBracket` give the same text,
    // so the text cannot serve to identify a key.
    const Case cases[] = {
        {KeyCombo::make(Key::k, mf::shift | mf::command), "Shift+Ctrl+K"},
        {KeyCombo::make(Key::space, mf::command | mf::option), "Ctrl+Alt+Space"},
        {KeyCombo::make(Key::k, mf::control), "Super+K"},
        {KeyCombo::make(Key::a, mf::command | mf::shift | mf::option | mf::control), "Shift+Ctrl+Alt+Super+A"},
        {KeyCombo::makeDoubled(mf::option), "double Alt"},
        {KeyCombo::makeDoubled(mf::command), "double Ctrl"},
        {KeyCombo::makeDoubled(mf::control), "double Super"},
        {KeyCombo::make(Key::f5, 0), "F5"},
        {KeyCombo::make(Key::f12, mf::shift), "Shift+F12"},
        {KeyCombo::make(Key::return_, mf::control), "Super+Return"},
        {KeyCombo::make(Key::delete_, mf::command), "Ctrl+Backspace"},
        {KeyCombo::make(Key::forwardDelete, mf::command), "Ctrl+Delete"},
        {KeyCombo::make(Key::escape, mf::option), "Alt+Esc"},
        {KeyCombo::make(Key::pageDown, mf::command), "Ctrl+PgDown"},
        {KeyCombo::make(Key::leftArrow, mf::option), "Alt+Left"},
        {KeyCombo::make(Key::help, mf::command), "Ctrl+Insert"},
        // Shift shows as a modifier, never as the shifted character.
        {KeyCombo::make(Key::one, mf::shift | mf::command), "Shift+Ctrl+1"},
        // The keypad's keys are other keys than the main row's.
        {KeyCombo::make(Key::keypadOne, mf::option), "Alt+Num+1"},
        {KeyCombo::make(Key::keypadDivide, mf::command), "Ctrl+Num+/"},
        {KeyCombo::make(Key::keypadPlus, mf::command), "Ctrl+Num++"},
        {KeyCombo::make(Key::keypadEnter, mf::command), "Ctrl+Enter"},
        {KeyCombo::make(Key::leftBracket, mf::command), "Ctrl+["},
        {KeyCombo::make(Key::atSign, mf::command), "Ctrl+["},
    };
    for (const auto& c : cases) {
        // A refused combination is null and has to stop the test before `displayString()` is
        // called on it.
        ASSERT_TRUE(c.combo) << c.display;
        EXPECT_EQ(c.combo->displayString(), c.display);
    }
}

TEST_F(KeyComboTest, CharactersShiftLettersOnlyAndKeyEquivalentTakesTheWholeMask) {
    // `characters()` ignores shift for a digit and gives "1"; `keyEquivalent()` applies it and
    // gives "!". For the letter below both apply shift and give "K".
    auto shiftOne = KeyCombo::make(Key::one, mf::shift);
    EXPECT_EQ(shiftOne->characters(), "1");
    EXPECT_EQ(shiftOne->keyEquivalent(), "!");
    auto shiftK = KeyCombo::make(Key::k, mf::shift | mf::command);
    EXPECT_EQ(shiftK->characters(), "K");
    EXPECT_EQ(shiftK->keyEquivalent(), "K");
    auto cmdK = KeyCombo::make(Key::k, mf::command);
    EXPECT_EQ(cmdK->characters(), "k");
    EXPECT_EQ(cmdK->keyEquivalentModifierString(), "Ctrl");
    // The filler key `a` must not leak out as a character, so both texts are empty. The codes are
    // still 0, which is also the code of `a`, so a code of 0 alone does not say which kind it is.
    auto doubled = KeyCombo::makeDoubled(mf::shift);
    EXPECT_EQ(doubled->characters(), "");
    EXPECT_EQ(doubled->keyEquivalent(), "");
    EXPECT_EQ(doubled->keyCode(), 0);
    EXPECT_EQ(doubled->QWERTYKeyCode(), 0);
}

TEST_F(KeyComboTest, CharactersFollowTheLayout) {
    KeyTranslating::setShared(std::make_shared<SwappedLayout>());
    // The layout puts `z` at code 16 and types "Z" there with shift. Looking up the character with
    // the fixed code 6 would show Y instead.
    EXPECT_EQ(KeyCombo::make(Key::z, mf::shift | mf::command)->displayString(), "Shift+Ctrl+Z");
    // No character in any source: the key is named after its position.
    EXPECT_EQ(KeyCombo::make(Key::a, mf::command)->displayString(), "Ctrl+A");
    // The layout gives no code for `a`, and the missing code comes out as 0.
    EXPECT_EQ(KeyCombo::make(Key::a, mf::command)->keyCode(), 0);
}

TEST_F(KeyComboTest, SharedTranslatorIsForgottenWithTheOtherSingleInstances) {
    KeyTranslating::setShared(std::make_shared<SwappedLayout>());
    platform::singleinstance::resetAll();
    // `SwappedLayout` derives from `KeyTranslating` but not from `KeyTranslator`, so the cast
    // succeeds only if the installed layout is gone and the default is back.
    EXPECT_NE(std::dynamic_pointer_cast<KeyTranslator>(KeyTranslating::shared()), nullptr);
}

TEST_F(KeyComboTest, CopyKeepsTheFieldsOfADecodedCombinationWithAnEmptyMask) {
    // Stored combinations are taken as they are, even when today's
    // constructors would refuse them; copying must not lose them.
    auto decoded = KeyCombo::decode(platform::Value(platform::ValueDictionary{
        {"key", platform::Value("k")}, {"modifiers", platform::Value(0)}, {"doubledModifiers", platform::Value(false)}}));
    ASSERT_TRUE(decoded);
    // This shows why a copy cannot be made by calling `make` again: `k` with an empty mask would
    // come back as null.
    EXPECT_EQ(KeyCombo::make(Key::k, decoded->cocoaModifiers()), nullptr);
    auto copy = decoded->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), decoded.get());
    EXPECT_TRUE(copy->isEqual(*decoded));
    EXPECT_EQ(copy->modifiers(), 0);

    auto doubled = KeyCombo::makeDoubled(mf::control)->copy();
    EXPECT_TRUE(doubled->doubledModifiers());
    EXPECT_EQ(doubled->modifiers(), 0x1000);
}

TEST_F(KeyComboTest, CodingKeys) {
    EXPECT_EQ(rawValue(KeyCombo::CodingKeys::QWERTYKeyCode), "QWERTYKeyCode");
    EXPECT_EQ(codingKeyFromRawValue("doubledModifiers"), KeyCombo::CodingKeys::doubledModifiers);
    // Matching is by exact case; the stored name is "key".
    EXPECT_EQ(codingKeyFromRawValue("Key"), std::nullopt);
}

TEST_F(KeyComboTest, StructuredCodingRoundTripsAndReadsOldKeyCodes) {
    using platform::Value;
    using platform::ValueDictionary;
    auto combo = KeyCombo::make(Key::f3, mf::option);
    // Only the key name, the mask and the flag are written, not the key codes. F3 adds its
    // function bit, so the mask is 0x800 | 0x800000.
    const Value encoded = combo->encode();
    EXPECT_EQ(encoded, Value(ValueDictionary{{"key", Value("f3")}, {"modifiers", Value(0x800 | 0x800000)},
                                            {"doubledModifiers", Value(false)}}));
    EXPECT_TRUE(KeyCombo::decode(encoded)->isEqual(*combo));

    // Without "key", "keyCode" wins over "QWERTYKeyCode": 40 gives `k`, where 0 would have given
    // `a`.
    auto fromKeyCode = KeyCombo::decode(Value(ValueDictionary{
        {"keyCode", Value(40)}, {"QWERTYKeyCode", Value(0)}, {"modifiers", Value(0x100)}, {"doubledModifiers", Value(false)}}));
    EXPECT_EQ(fromKeyCode->key(), Key::k);
    auto fromQWERTY = KeyCombo::decode(Value(ValueDictionary{
        {"QWERTYKeyCode", Value(1)}, {"modifiers", Value(0x100)}, {"doubledModifiers", Value(false)}}));
    EXPECT_EQ(fromQWERTY->key(), Key::s);
    // With the double tap flag set the key text is not checked, so even an unknown name decodes
    // and yields the filler `a`.
    auto doubled = KeyCombo::decode(Value(ValueDictionary{
        {"key", Value("nonsense")}, {"modifiers", Value(0x200)}, {"doubledModifiers", Value(true)}}));
    EXPECT_EQ(doubled->key(), Key::a);

    // A code with no key raises `InitializeError`, not `DecodingError`, so callers have to expect
    // both kinds.
    EXPECT_THROW(KeyCombo::decode(Value(ValueDictionary{
                     {"keyCode", Value(52)}, {"modifiers", Value(0x100)}, {"doubledModifiers", Value(false)}})),
                 KeyCombo::InitializeError);
    // Returns the kind of the `DecodingError` thrown for a value; other exceptions pass through
    // and fail the test. The last return only satisfies the return type, since `ADD_FAILURE` has
    // already marked the test as failed.
    auto kindOf = [](const Value& v) {
        try {
            KeyCombo::decode(v);
        } catch (const DecodingError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "decoded " << v.description();
        return DecodingError::Kind::keyNotFound;
    };
    EXPECT_EQ(kindOf(Value(ValueDictionary{{"modifiers", Value(0x100)}, {"doubledModifiers", Value(false)}})),
              DecodingError::Kind::keyNotFound);
    // Once "key" is present it has to be valid: "K" is not the name `k`, and the good code 40 next
    // to it is not used instead.
    EXPECT_EQ(kindOf(Value(ValueDictionary{{"key", Value("K")}, {"keyCode", Value(40)}, {"modifiers", Value(0x100)},
                                           {"doubledModifiers", Value(false)}})),
              DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(kindOf(Value(ValueDictionary{{"key", Value("k")}, {"modifiers", Value("x")}, {"doubledModifiers", Value(false)}})),
              DecodingError::Kind::typeMismatch);
    EXPECT_EQ(kindOf(Value(3)), DecodingError::Kind::typeMismatch);
}

// Writes a combination record the way older versions (or a damaged file) did.
class RawComboRecord : public platform::Coding {
public:
    explicit RawComboRecord(std::function<void(platform::KeyedArchiver&)> write) : write_(std::move(write)) {}
    // Taking the class name of `KeyCombo` makes the unarchiver build a `KeyCombo` from whatever
    // fields the function wrote.
    std::string className() const override { return KeyCombo::archiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override { write_(coder); }

private:
    std::function<void(platform::KeyedArchiver&)> write_;
};

// Archives an object and reads it back with `KeyCombo` as the only class allowed. It returns a
// value, so it can't use the `ASSERT` macros, which need a void function; the explicit null check
// protects the dereference instead.
KeyCombo::Ptr roundTrip(platform::ArchiveObject root) {
    auto data = platform::KeyedArchiver::archivedData(root);
    EXPECT_TRUE(data);
    if (!data) return nullptr;
    auto result = platform::KeyedUnarchiver::unarchiveTopLevelObject(*data, {KeyCombo::archiveClassName});
    // This must hold for refused records too: unarchiving as a whole succeeds, and the refusal
    // shows only as a null pointer from `as<KeyCombo>()`.
    EXPECT_TRUE(result) << result.error;
    return result.object.as<KeyCombo>();
}

KeyCombo::Ptr decodeRecord(std::function<void(platform::KeyedArchiver&)> write) {
    return roundTrip(platform::ArchiveObject(std::make_shared<RawComboRecord>(std::move(write))));
}

TEST_F(KeyComboTest, KeyedArchiveRoundTrips) {
    // The four cover a letter with two modifiers, a function key with only its own bit, a double
    // tap, and a key whose display text is shared with another.
    for (const auto& combo : {KeyCombo::make(Key::k, mf::command | mf::shift), KeyCombo::make(Key::f12, 0),
                              KeyCombo::makeDoubled(mf::control), KeyCombo::make(Key::atSign, mf::option)}) {
        auto decoded = roundTrip(platform::ArchiveObject(combo));
        ASSERT_TRUE(decoded) << combo->displayString();
        EXPECT_TRUE(decoded->isEqual(*combo)) << combo->displayString();
    }
}

TEST_F(KeyComboTest, KeyedArchiveHoldsTheKeyNameTheMaskAndTheFlag) {
    platform::KeyedArchiver archiver;
    archiver.encodeRootObject(platform::ArchiveObject(KeyCombo::makeDoubled(mf::option)));
    const platform::Value archive = archiver.archiveValue();
    const auto* objects = archive["$objects"].asArray();
    ASSERT_TRUE(objects);
    const platform::Value* record = nullptr;
    // The archive is a flat table of objects, and the position of the record is not assumed; it is
    // recognised by its integer "modifiers" entry.
    for (const auto& object : *objects) {
        if (object["modifiers"].isInteger()) record = &object;
    }
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["modifiers"], platform::Value(0x800));
    EXPECT_EQ((*record)["doubledModifiers"], platform::Value(true));
    // The key text is not stored inside the record. The record holds an index into the same table,
    // where the filler "a" of the double tap is found.
    const auto* keyRef = (*record)["key"].asUID();
    ASSERT_TRUE(keyRef);
    EXPECT_EQ((*objects)[keyRef->value], platform::Value("a"));
    EXPECT_TRUE((*record)["keyCode"].isNull());
    EXPECT_TRUE((*record)["QWERTYKeyCode"].isNull());
}

TEST_F(KeyComboTest, KeyedArchiveReadsOlderRecords) {
    // An integer key code of older versions, then the QWERTY code.
    auto byKeyCode = decodeRecord([](platform::KeyedArchiver& c) {
        // Both codes name a key, 40 being `k` and 1 being `s`, so the result shows which one is
        // read first.
        c.encodeInteger(40, "keyCode");
        c.encodeInteger(1, "QWERTYKeyCode");
        c.encodeInteger(0x100, "modifiers");
    });
    ASSERT_TRUE(byKeyCode);
    EXPECT_EQ(byKeyCode->key(), Key::k);
    EXPECT_EQ(byKeyCode->modifiers(), 0x100);
    auto byQWERTY = decodeRecord([](platform::KeyedArchiver& c) {
        c.encodeInteger(1, "QWERTYKeyCode");
        c.encodeInteger(0x1000, "modifiers");
    });
    ASSERT_TRUE(byQWERTY);
    EXPECT_EQ(byQWERTY->key(), Key::s);
    // Nothing at all: every missing integer reads as 0, the code of `a`.
    auto empty = decodeRecord([](platform::KeyedArchiver&) {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->key(), Key::a);
    EXPECT_EQ(empty->modifiers(), 0);
    EXPECT_FALSE(empty->doubledModifiers());
    // A double tap ignores whatever key it carries.
    auto doubled = decodeRecord([](platform::KeyedArchiver& c) {
        c.encodeObject("nonsense", "key");
        c.encodeInteger(0x200, "modifiers");
        c.encodeBool(true, "doubledModifiers");
    });
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->key(), Key::a);
    EXPECT_TRUE(doubled->doubledModifiers());
}

TEST_F(KeyComboTest, KeyedArchiveRefusesRecordsThatNameNoKey) {
    // Every record leaves out the double tap flag, which then reads as false, so the key matters
    // and a bad one cannot be ignored.
    const std::vector<std::pair<const char*, std::function<void(platform::KeyedArchiver&)>>> records = {
        {"key names no case, key code present",
         [](platform::KeyedArchiver& c) {
             // A present but unknown "key" is final; the valid code 40 does not rescue the record.
             c.encodeObject("K", "key");
             c.encodeInteger(40, "keyCode");
             c.encodeInteger(0x100, "modifiers");
         }},
        {"key is no text",
         [](platform::KeyedArchiver& c) {
             c.encodeInteger(40, "key");
             c.encodeInteger(0x100, "modifiers");
         }},
        {"key is null",
         [](platform::KeyedArchiver& c) {
             // A null entry still counts as present. Were it treated as missing, the record would
             // decode as `a` through the default code 0.
             c.encodeObject(nullptr, "key");
             c.encodeInteger(0x100, "modifiers");
         }},
        {"key code of no key",
         [](platform::KeyedArchiver& c) {
             c.encodeInteger(52, "keyCode");
             c.encodeInteger(0x100, "modifiers");
         }},
        {"QWERTY code of no key",
         [](platform::KeyedArchiver& c) {
             c.encodeInteger(300, "QWERTYKeyCode");
             c.encodeInteger(0x100, "modifiers");
         }},
    };
    for (const auto& [label, write] : records) {
        // `EXPECT` rather than `ASSERT` lets the remaining records run after a failure, and the
        // label tells which one it was.
        EXPECT_EQ(decodeRecord(write), nullptr) << label;
    }
}

TEST_F(KeyComboTest, KeyedArchiveKeepsAnEmptyMaskAndCopyKeepsItToo) {
    // `make` would refuse this key with mask 0, so the archive reader must fill the fields without
    // going through that check.
    auto decoded = decodeRecord([](platform::KeyedArchiver& c) {
        c.encodeObject("k", "key");
        c.encodeInteger(0, "modifiers");
        c.encodeBool(false, "doubledModifiers");
    });
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->modifiers(), 0);
    auto copy = decoded->copy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(*decoded));
}

}  // namespace
