/*
 * Translates keys to and from names, US key codes, typed characters and labels, all from one
 * static table. The table's rows stand in the order of the Key cases, so a key finds its row by
 * index, while lookups in the other direction scan from the front and take the first match. Text
 * parsing scans a second list, derived from the table on first use, whose texts are already
 * folded. Special keys go through a small table of their own that leads back to the main rows.
 * Nothing changes once these statics are built.
 */
#include "keys/Key.h"

#include <array>
#include <vector>

#include "platform/appkit/Menu.h"
#include "platform/foundation/Text.h"

namespace frelt {
namespace {

// When a parsed text counts for a key: always, only without the given code
// (the main key whose keypad twin has that code), or only with it.
enum class When { always, unlessCode, onlyWithCode };

// A further text accepted for a key besides its name and label. The code matters only with a
// condition; under always it stays -1 and is not looked at.
struct Alias {
    const char* text;
    When when = When::always;
    int code = -1;
};

// Everything known about one key. The name is the persistent form as well as a parsed text, so
// changing one makes stored keys unreadable.
struct KeyRow {
    Key key;
    const char* name;
    std::uint16_t code;
    const char* display;  // the fixed label of the special keys, else null
    // False for the JIS keys: keyFromCharacter does not take their names, though keyFromRawValue
    // still does, so a stored "yen" reads back.
    bool nameAccepted;
    // The names "comma" and "period" carry no condition although their characters do: "comma" with
    // code 95 is still the main key, while "," with code 95 is keypadComma.
    When nameWhen;        // the condition the name shares with the character
    int nameCode;
    std::vector<Alias> aliases;
};

const std::vector<KeyRow>& table() {
    using enum When;
    // Two rules bind the order of these rows. Row number and enum value must agree, since row()
    // and keyFromCharacter convert one into the other without a check. And where two keys share a
    // code, the US key must come first: 24 is equal before caret, 33 leftBracket before atSign, 39
    // quote before colon. A key added to the enum needs its row at the same place here.
    static const std::vector<KeyRow> rows = {
        {Key::a, "a", 0, nullptr, true, always, -1, {}},
        {Key::s, "s", 1, nullptr, true, always, -1, {}},
        {Key::d, "d", 2, nullptr, true, always, -1, {}},
        {Key::f, "f", 3, nullptr, true, always, -1, {}},
        {Key::h, "h", 4, nullptr, true, always, -1, {}},
        {Key::g, "g", 5, nullptr, true, always, -1, {}},
        {Key::z, "z", 6, nullptr, true, always, -1, {}},
        {Key::x, "x", 7, nullptr, true, always, -1, {}},
        {Key::c, "c", 8, nullptr, true, always, -1, {}},
        {Key::v, "v", 9, nullptr, true, always, -1, {}},
        {Key::b, "b", 11, nullptr, true, always, -1, {}},
        {Key::q, "q", 12, nullptr, true, always, -1, {}},
        {Key::w, "w", 13, nullptr, true, always, -1, {}},
        {Key::e, "e", 14, nullptr, true, always, -1, {}},
        {Key::r, "r", 15, nullptr, true, always, -1, {}},
        {Key::y, "y", 16, nullptr, true, always, -1, {}},
        {Key::t, "t", 17, nullptr, true, always, -1, {}},
        {Key::one, "one", 18, nullptr, true, unlessCode, 83, {{"1", unlessCode, 83}}},
        {Key::two, "two", 19, nullptr, true, unlessCode, 84, {{"2", unlessCode, 84}}},
        {Key::three, "three", 20, nullptr, true, unlessCode, 85, {{"3", unlessCode, 85}}},
        {Key::four, "four", 21, nullptr, true, unlessCode, 86, {{"4", unlessCode, 86}}},
        {Key::six, "six", 22, nullptr, true, unlessCode, 88, {{"6", unlessCode, 88}}},
        {Key::five, "five", 23, nullptr, true, unlessCode, 87, {{"5", unlessCode, 87}}},
        {Key::equal, "equal", 24, nullptr, true, unlessCode, 81, {{"=", unlessCode, 81}}},
        {Key::nine, "nine", 25, nullptr, true, unlessCode, 92, {{"9", unlessCode, 92}}},
        {Key::seven, "seven", 26, nullptr, true, unlessCode, 89, {{"7", unlessCode, 89}}},
        {Key::minus, "minus", 27, nullptr, true, unlessCode, 78, {{"-", unlessCode, 78}}},
        {Key::eight, "eight", 28, nullptr, true, unlessCode, 91, {{"8", unlessCode, 91}}},
        {Key::zero, "zero", 29, nullptr, true, unlessCode, 82, {{"0", unlessCode, 82}}},
        {Key::rightBracket, "rightBracket", 30, nullptr, true, always, -1, {{"]"}}},
        {Key::o, "o", 31, nullptr, true, always, -1, {}},
        {Key::u, "u", 32, nullptr, true, always, -1, {}},
        {Key::leftBracket, "leftBracket", 33, nullptr, true, always, -1, {{"["}}},
        {Key::i, "i", 34, nullptr, true, always, -1, {}},
        {Key::p, "p", 35, nullptr, true, always, -1, {}},
        {Key::l, "l", 37, nullptr, true, always, -1, {}},
        {Key::j, "j", 38, nullptr, true, always, -1, {}},
        {Key::quote, "quote", 39, nullptr, true, always, -1, {{"'"}}},
        {Key::k, "k", 40, nullptr, true, always, -1, {}},
        {Key::semicolon, "semicolon", 41, nullptr, true, always, -1, {{";"}}},
        {Key::backslash, "backslash", 42, nullptr, true, always, -1, {{"\\"}}},
        {Key::comma, "comma", 43, nullptr, true, always, -1, {{",", unlessCode, 95}}},
        {Key::slash, "slash", 44, nullptr, true, unlessCode, 75, {{"/", unlessCode, 75}}},
        {Key::n, "n", 45, nullptr, true, always, -1, {}},
        {Key::m, "m", 46, nullptr, true, always, -1, {}},
        {Key::period, "period", 47, nullptr, true, always, -1, {{".", unlessCode, 65}}},
        {Key::grave, "grave", 50, nullptr, true, always, -1, {{"`"}}},
        {Key::keypadDecimal, "keypadDecimal", 65, nullptr, true, always, -1, {{".", onlyWithCode, 65}}},
        {Key::keypadMultiply, "keypadMultiply", 67, nullptr, true, always, -1, {{"*"}}},
        {Key::keypadPlus, "keypadPlus", 69, nullptr, true, always, -1, {{"+"}}},
        {Key::keypadClear, "keypadClear", 71, "\u2327", true, always, -1, {}},
        {Key::keypadDivide, "keypadDivide", 75, nullptr, true, always, -1, {{"/", onlyWithCode, 75}}},
        {Key::keypadEnter, "keypadEnter", 76, "\u2305", true, always, -1, {}},
        {Key::keypadMinus, "keypadMinus", 78, nullptr, true, always, -1, {{"-", onlyWithCode, 78}}},
        {Key::keypadEquals, "keypadEquals", 81, nullptr, true, always, -1, {{"=", onlyWithCode, 81}}},
        {Key::keypadZero, "keypadZero", 82, nullptr, true, always, -1, {{"keypad0"}, {"0", onlyWithCode, 82}}},
        {Key::keypadOne, "keypadOne", 83, nullptr, true, always, -1, {{"keypad1"}, {"1", onlyWithCode, 83}}},
        {Key::keypadTwo, "keypadTwo", 84, nullptr, true, always, -1, {{"keypad2"}, {"2", onlyWithCode, 84}}},
        {Key::keypadThree, "keypadThree", 85, nullptr, true, always, -1, {{"keypad3"}, {"3", onlyWithCode, 85}}},
        {Key::keypadFour, "keypadFour", 86, nullptr, true, always, -1, {{"keypad4"}, {"4", onlyWithCode, 86}}},
        {Key::keypadFive, "keypadFive", 87, nullptr, true, always, -1, {{"keypad5"}, {"5", onlyWithCode, 87}}},
        {Key::keypadSix, "keypadSix", 88, nullptr, true, always, -1, {{"keypad6"}, {"6", onlyWithCode, 88}}},
        {Key::keypadSeven, "keypadSeven", 89, nullptr, true, always, -1, {{"keypad7"}, {"7", onlyWithCode, 89}}},
        {Key::keypadEight, "keypadEight", 91, nullptr, true, always, -1, {{"keypad8"}, {"8", onlyWithCode, 91}}},
        {Key::keypadNine, "keypadNine", 92, nullptr, true, always, -1, {{"keypad9"}, {"9", onlyWithCode, 92}}},
        {Key::return_, "return", 36, "\u21A9", true, always, -1, {{"\r"}, {"\n"}}},
        {Key::tab, "tab", 48, "\u21E5", true, always, -1, {}},
        {Key::space, "space", 49, "Space", true, always, -1, {}},
        {Key::delete_, "delete", 51, "\u232B", true, always, -1, {}},
        {Key::escape, "escape", 53, "\u238B", true, always, -1, {}},
        {Key::f17, "f17", 64, "F17", true, always, -1, {}},
        {Key::f18, "f18", 79, "F18", true, always, -1, {}},
        {Key::f19, "f19", 80, "F19", true, always, -1, {}},
        {Key::f20, "f20", 90, "F20", true, always, -1, {}},
        {Key::f5, "f5", 96, "F5", true, always, -1, {}},
        {Key::f6, "f6", 97, "F6", true, always, -1, {}},
        {Key::f7, "f7", 98, "F7", true, always, -1, {}},
        {Key::f3, "f3", 99, "F3", true, always, -1, {}},
        {Key::f8, "f8", 100, "F8", true, always, -1, {}},
        {Key::f9, "f9", 101, "F9", true, always, -1, {}},
        {Key::f11, "f11", 103, "F11", true, always, -1, {}},
        {Key::f13, "f13", 105, "F13", true, always, -1, {}},
        {Key::f16, "f16", 106, "F16", true, always, -1, {}},
        {Key::f14, "f14", 107, "F14", true, always, -1, {}},
        {Key::f10, "f10", 109, "F10", true, always, -1, {}},
        {Key::f12, "f12", 111, "F12", true, always, -1, {}},
        {Key::f15, "f15", 113, "F15", true, always, -1, {}},
        {Key::help, "help", 114, "?\u20DD", true, always, -1, {}},
        {Key::home, "home", 115, "\u2196", true, always, -1, {}},
        {Key::pageUp, "pageUp", 116, "\u21DE", true, always, -1, {}},
        {Key::forwardDelete, "forwardDelete", 117, "\u2326", true, always, -1, {}},
        {Key::f4, "f4", 118, "F4", true, always, -1, {}},
        {Key::end, "end", 119, "\u2198", true, always, -1, {}},
        {Key::f2, "f2", 120, "F2", true, always, -1, {}},
        {Key::pageDown, "pageDown", 121, "\u21DF", true, always, -1, {}},
        {Key::f1, "f1", 122, "F1", true, always, -1, {}},
        {Key::leftArrow, "leftArrow", 123, "\u2190", true, always, -1, {}},
        {Key::rightArrow, "rightArrow", 124, "\u2192", true, always, -1, {}},
        {Key::downArrow, "downArrow", 125, "\u2193", true, always, -1, {}},
        {Key::upArrow, "upArrow", 126, "\u2191", true, always, -1, {}},
        {Key::yen, "yen", 93, nullptr, false, always, -1, {{"\u00A5"}}},
        {Key::underscore, "underscore", 94, nullptr, false, always, -1, {{"_"}}},
        {Key::keypadComma, "keypadComma", 95, nullptr, false, always, -1, {{",", onlyWithCode, 95}}},
        {Key::eisu, "eisu", 102, "\u82F1\u6570", false, always, -1, {}},
        {Key::kana, "kana", 104, "\u304B\u306A", false, always, -1, {}},
        {Key::atSign, "atSign", 33, nullptr, false, always, -1, {{"@"}}},
        {Key::caret, "caret", 24, nullptr, false, always, -1, {{"^"}}},
        {Key::colon, "colon", 39, nullptr, false, always, -1, {{":"}}},
        {Key::section, "section", 10, nullptr, false, always, -1, {{"\u00A7"}}},
    };
    return rows;
}

// Constant-time access by enum value, with no bounds check: a Key cast from a number outside the
// enum would read past the table.
const KeyRow& row(Key key) { return table()[static_cast<std::size_t>(key)]; }

// Full Unicode lower-casing, then one normal form, so that canonically
// equivalent texts compare equal byte for byte.
std::string folded(std::string_view text) { return platform::text::nfc(platform::text::lowercased(text)); }

// One acceptable text of a key with its condition, folded ahead of time so that a lookup has to
// fold only its input.
struct Candidate {
    std::string text;  // folded
    When when;
    int code;
};

// The outer index is the Key value, because the lists are added in table order. Built once, on the
// first lookup; the static's initialisation is thread-safe.
const std::vector<std::vector<Candidate>>& candidates() {
    static const std::vector<std::vector<Candidate>> all = [] {
        std::vector<std::vector<Candidate>> result;
        for (const auto& r : table()) {
            std::vector<Candidate> list;
            // A name takes the row's own condition. "one" has unlessCode 83, so "one" together
            // with code 83 fits neither Key::one nor keypadOne, which lists "1" and "keypad1" but
            // not "one".
            if (r.nameAccepted) list.push_back({folded(r.name), r.nameWhen, r.nameCode});
            // Labels hold with any code. Some fold to the same text as the name, as "F5" and "f5"
            // do, which only repeats a candidate of the same key.
            if (r.display) list.push_back({folded(r.display), When::always, -1});
            for (const auto& alias : r.aliases) list.push_back({folded(alias.text), alias.when, alias.code});
            result.push_back(std::move(list));
        }
        return result;
    }();
    return all;
}

// Decides between a main key and its keypad twin. Without a given code unlessCode holds and
// onlyWithCode fails, so a bare "1" means the main row. With 83 the two swap, and with any other
// code the main key wins again.
bool conditionHolds(When when, int code, std::optional<std::int64_t> given) {
    switch (when) {
        case When::always: return true;
        case When::unlessCode: return !given || *given != code;
        case When::onlyWithCode: return given && *given == code;
    }
    return false;
}

struct SpecialRow {
    SpecialKey special;
    Key key;
};

// Indexed by SpecialKey value in keyCode and character, so the rows must keep the order of that
// enum. Each key named here must also have a display text in the main table, since character()
// builds a view from that pointer and may not be given null.
constexpr std::array<SpecialRow, specialKeyCaseCount> specialRows = {{
    {SpecialKey::return_, Key::return_}, {SpecialKey::tab, Key::tab}, {SpecialKey::space, Key::space},
    {SpecialKey::delete_, Key::delete_}, {SpecialKey::escape, Key::escape}, {SpecialKey::f17, Key::f17},
    {SpecialKey::f18, Key::f18}, {SpecialKey::f19, Key::f19}, {SpecialKey::f20, Key::f20},
    {SpecialKey::f5, Key::f5}, {SpecialKey::f6, Key::f6}, {SpecialKey::f7, Key::f7},
    {SpecialKey::f3, Key::f3}, {SpecialKey::f8, Key::f8}, {SpecialKey::f9, Key::f9},
    {SpecialKey::f11, Key::f11}, {SpecialKey::f13, Key::f13}, {SpecialKey::f16, Key::f16},
    {SpecialKey::f14, Key::f14}, {SpecialKey::f10, Key::f10}, {SpecialKey::f12, Key::f12},
    {SpecialKey::f15, Key::f15}, {SpecialKey::help, Key::help}, {SpecialKey::home, Key::home},
    {SpecialKey::pageUp, Key::pageUp}, {SpecialKey::forwardDelete, Key::forwardDelete},
    {SpecialKey::f4, Key::f4}, {SpecialKey::end, Key::end}, {SpecialKey::f2, Key::f2},
    {SpecialKey::pageDown, Key::pageDown}, {SpecialKey::f1, Key::f1},
    {SpecialKey::leftArrow, Key::leftArrow}, {SpecialKey::rightArrow, Key::rightArrow},
    {SpecialKey::downArrow, Key::downArrow}, {SpecialKey::upArrow, Key::upArrow},
    {SpecialKey::eisu, Key::eisu}, {SpecialKey::kana, Key::kana},
    {SpecialKey::keypadClear, Key::keypadClear}, {SpecialKey::keypadEnter, Key::keypadEnter},
}};

// The lowest and highest codes among the special keys, return and upArrow. They size the array
// below, and a special key with a code outside them would be written out of its bounds.
constexpr int firstSpecialCode = 36;
constexpr int lastSpecialCode = 126;

// Indexed by key code minus 36; -1 where the code has no label.
const std::array<int, lastSpecialCode - firstSpecialCode + 1>& specialByCode() {
    static const auto byCode = [] {
        std::array<int, lastSpecialCode - firstSpecialCode + 1> a{};
        // Zero is a valid index, that of return, so the empty slots need a value of their own.
        a.fill(-1);
        for (std::size_t i = 0; i < specialRows.size(); ++i) {
            // Return has code 36 and lands in slot 0, upArrow has code 126 and lands in slot 90,
            // the last of the 91.
            a[row(specialRows[i].key).code - firstSpecialCode] = static_cast<int>(i);
        }
        return a;
    }();
    return byCode;
}

}  // namespace

const std::array<Key, keyCaseCount>& allKeys() {
    static const auto keys = [] {
        std::array<Key, keyCaseCount> a{};
        // Relies on the enum counting up from 0 without gaps and on keyCaseCount matching its
        // number of cases.
        for (std::size_t i = 0; i < keyCaseCount; ++i) a[i] = static_cast<Key>(i);
        return a;
    }();
    return keys;
}

std::string_view rawValue(Key key) { return row(key).name; }

// Compares bytes without folding, so "return" is found and "Return" is not. Unlike
// keyFromCharacter it knows every row's name and none of the aliases or labels.
std::optional<Key> keyFromRawValue(std::string_view rawValue) {
    for (const auto& r : table()) {
        if (rawValue == r.name) return r.key;
    }
    return std::nullopt;
}

std::uint16_t QWERTYKeyCode(Key key) { return row(key).code; }

// Since the first row wins, going from a key to its code and back is not lossless: atSign has code
// 33, and 33 gives leftBracket. The wide parameter lets negative and oversized codes simply match
// nothing instead of being cut down to a valid one.
std::optional<Key> keyFromQWERTYKeyCode(std::int64_t keyCode) {
    for (const auto& r : table()) {
        if (r.code == keyCode) return r.key;
    }
    return std::nullopt;
}

// Walks the keys in declaration order and returns the first whose text matches and whose condition
// holds. "1" with code 83 matches the text of Key::one, fails its unlessCode 83, and goes on to
// keypadOne, where onlyWithCode 83 holds. The code serves only to settle such pairs and is not
// otherwise checked against the text: "a" with code 5 is still Key::a.
std::optional<Key> keyFromCharacter(std::string_view text, std::optional<std::int64_t> virtualKeyCode) {
    const std::string input = folded(text);
    const auto& all = candidates();
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (const auto& candidate : all[i]) {
            if (candidate.text == input && conditionHolds(candidate.when, candidate.code, virtualKeyCode)) {
                return static_cast<Key>(i);
            }
        }
    }
    return std::nullopt;
}

// An empty user equivalent counts as not set. With no key code to go by, digits resolve to the
// main row, but "*" and "+" give the keypad keys, the only ones that list those characters.
std::optional<Key> keyForMenuItem(std::string_view userKeyEquivalent, std::string_view keyEquivalent) {
    return keyFromCharacter(userKeyEquivalent.empty() ? keyEquivalent : userKeyEquivalent);
}

std::optional<Key> keyForMenuItem(const platform::MenuItem& item) { return keyForMenuItem({}, item.keyEquivalent()); }

// The cases are spelled out because the function keys are not contiguous in the enum: f4, f2 and
// f1 stand among help, home and the paging keys, so a range test would be wrong. KeyCombo::make
// uses the answer to add the function flag.
bool isFunctionKey(Key key) {
    switch (key) {
        case Key::f1: case Key::f2: case Key::f3: case Key::f4: case Key::f5:
        case Key::f6: case Key::f7: case Key::f8: case Key::f9: case Key::f10:
        case Key::f11: case Key::f12: case Key::f13: case Key::f14: case Key::f15:
        case Key::f16: case Key::f17: case Key::f18: case Key::f19: case Key::f20:
            return true;
        default:
            return false;
    }
}

// Works on the name: letter keys are the ones with a one-character name, while digits and signs
// are spelled out, such as "one" or "minus". A new key with a name from "a" to "z" would count as
// a letter.
bool isLetterKey(Key key) {
    const std::string_view name = rawValue(key);
    return name.size() == 1 && name[0] >= 'a' && name[0] <= 'z';
}

std::optional<SpecialKey> specialKeyFromKeyCode(std::int64_t keyCode) {
    // Must come before the subtraction and the cast, which would turn a smaller code into a huge
    // index.
    if (keyCode < firstSpecialCode || keyCode > lastSpecialCode) return std::nullopt;
    // Code 48 reads slot 12 and finds tab; code 50, which is grave, reads slot 14 and finds -1, so
    // it has no label.
    const int index = specialByCode()[static_cast<std::size_t>(keyCode - firstSpecialCode)];
    if (index < 0) return std::nullopt;
    return specialRows[static_cast<std::size_t>(index)].special;
}

std::uint16_t keyCode(SpecialKey key) { return row(specialRows[static_cast<std::size_t>(key)].key).code; }

// The view points at a string literal in the table and stays valid for the whole run.
std::string_view character(SpecialKey key) { return row(specialRows[static_cast<std::size_t>(key)].key).display; }

// These names are separate from the table's glyphs and are not parsed by keyFromCharacter as such:
// "Backspace" is no candidate for delete_, and "Delete" folds to the name of delete_, not of
// forwardDelete. Names shown here should therefore not be fed back as input.
std::optional<std::string_view> displayName(Key key) {
    switch (key) {
        case Key::return_: return "Return";
        case Key::tab: return "Tab";
        case Key::space: return "Space";
        case Key::delete_: return "Backspace";
        case Key::escape: return "Esc";
        // The keys a PC keyboard has in these places.
        case Key::help: return "Insert";
        case Key::keypadClear: return "Num Lock";
        case Key::forwardDelete: return "Delete";
        case Key::home: return "Home";
        case Key::end: return "End";
        case Key::pageUp: return "PgUp";
        case Key::pageDown: return "PgDown";
        case Key::leftArrow: return "Left";
        case Key::rightArrow: return "Right";
        case Key::upArrow: return "Up";
        case Key::downArrow: return "Down";
        case Key::keypadEnter: return "Enter";
        default: break;
    }
    // For function keys the table's label, "F1" to "F20", is already the printed name. Eisu and
    // kana have labels too but get none here, so a caller falls back to what they type.
    if (isFunctionKey(key)) return row(key).display;
    return std::nullopt;
}

// The US label is only the fallback. For keypadDecimal the result is "Num+," when the layout types
// a comma there and "Num+." when nothing is passed in.
std::optional<std::string> keypadDisplayName(Key key, std::string_view typed) {
    std::string_view label;
    switch (key) {
        case Key::keypadZero: label = "0"; break;
        case Key::keypadOne: label = "1"; break;
        case Key::keypadTwo: label = "2"; break;
        case Key::keypadThree: label = "3"; break;
        case Key::keypadFour: label = "4"; break;
        case Key::keypadFive: label = "5"; break;
        case Key::keypadSix: label = "6"; break;
        case Key::keypadSeven: label = "7"; break;
        case Key::keypadEight: label = "8"; break;
        case Key::keypadNine: label = "9"; break;
        case Key::keypadDecimal: label = "."; break;
        case Key::keypadComma: label = ","; break;
        case Key::keypadMultiply: label = "*"; break;
        case Key::keypadPlus: label = "+"; break;
        case Key::keypadMinus: label = "-"; break;
        case Key::keypadDivide: label = "/"; break;
        case Key::keypadEquals: label = "="; break;
        // Tells the caller that the key needs no keypad prefix; keypadEnter and keypadClear end
        // here as well.
        default: return std::nullopt;
    }
    return "Num+" + std::string(typed.empty() ? label : typed);
}

// Storing the name keeps apart keys that a code would merge, such as quote and colon, both 39.
platform::Value encodeKey(Key key) { return platform::Value(std::string(rawValue(key))); }

// Returns a key or throws, never a default. The name must match exactly, so "Return" is reported
// as corrupted data just like an unknown word.
Key decodeKey(const platform::Value& encoded) {
    const std::string* text = encoded.asString();
    if (!text) throw DecodingError(DecodingError::Kind::typeMismatch, "Expected a key name as text");
    if (auto key = keyFromRawValue(*text)) return *key;
    throw DecodingError(DecodingError::Kind::dataCorrupted, "Cannot initialize Key from invalid String value " + *text);
}

}  // namespace frelt
