/*
 * Translates key codes to text through a layout table, and keeps track of the selected and enabled
 * keyboard input sources. The built-in US layout is filled from kUSKeys and wrapped in one shared
 * source, which the headless service starts from and falls back to. select and
 * setEnabledInputSources update the held sources first and post their notification last, so an
 * observer that reads them sees the new state.
 */
#include "platform/carbon/InputSources.h"

#include "platform/foundation/FailureHook.h"
#include "platform/foundation/SingleInstance.h"

namespace platform {

namespace {
struct InstalledInputSourceTag {};
using InstalledInputSourceService = ResettableValue<InstalledInputSourceTag, std::shared_ptr<InputSourceService>>;

// One table row: a key code and the UTF-8 text it types without and with shift.
struct USKey {
    std::uint16_t keyCode;
    const char* plain;
    const char* shifted;
};

// What each virtual key code types on a US keyboard, plain and shifted.
constexpr USKey kUSKeys[] = {
    {0, "a", "A"}, {1, "s", "S"}, {2, "d", "D"}, {3, "f", "F"}, {4, "h", "H"}, {5, "g", "G"},
    {6, "z", "Z"}, {7, "x", "X"}, {8, "c", "C"}, {9, "v", "V"}, {10, "\u00A7", "\u00B1"}, {11, "b", "B"},
    {12, "q", "Q"}, {13, "w", "W"}, {14, "e", "E"}, {15, "r", "R"}, {16, "y", "Y"}, {17, "t", "T"},
    {18, "1", "!"}, {19, "2", "@"}, {20, "3", "#"}, {21, "4", "$"}, {22, "6", "^"}, {23, "5", "%"},
    {24, "=", "+"}, {25, "9", "("}, {26, "7", "&"}, {27, "-", "_"}, {28, "8", "*"}, {29, "0", ")"},
    {30, "]", "}"}, {31, "o", "O"}, {32, "u", "U"}, {33, "[", "{"}, {34, "i", "I"}, {35, "p", "P"},
    {37, "l", "L"}, {38, "j", "J"}, {39, "'", "\""}, {40, "k", "K"}, {41, ";", ":"}, {42, "\\", "|"},
    {43, ",", "<"}, {44, "/", "?"}, {45, "n", "N"}, {46, "m", "M"}, {47, ".", ">"}, {50, "`", "~"},
    // Keypad
    {65, ".", "."}, {67, "*", "*"}, {69, "+", "+"}, {75, "/", "/"}, {78, "-", "-"}, {81, "=", "="},
    {82, "0", "0"}, {83, "1", "1"}, {84, "2", "2"}, {85, "3", "3"}, {86, "4", "4"}, {87, "5", "5"},
    {88, "6", "6"}, {89, "7", "7"}, {91, "8", "8"}, {92, "9", "9"},
    // The JIS keys a US layout still reports
    {93, "\u00A5", "\u00A5"}, {94, "_", "_"}, {95, ",", ","},
};

}  // namespace

std::optional<std::string> KeyLayout::translate(std::uint16_t keyCode, std::uint32_t modifierState) const {
    // A code outside the table gives no value, while a code inside it without a key gives an empty
    // string in the US layout, as with 36.
    if (keyCode >= keyCodeCount) return std::nullopt;
    return rows_[keyCode][stateIndex(modifierState)];
}

std::shared_ptr<const KeyLayout> KeyLayout::unitedStates() {
    // Built on the first call and shared from then on; initialising a function-local static is
    // thread-safe.
    static const std::shared_ptr<const KeyLayout> layout = [] {
        Rows rows;
        for (auto& row : rows) row.fill(std::string());
        // The code is the row index, so each code in kUSKeys must stay below keyCodeCount. The
        // third and fourth states repeat the first two: key 0 becomes a, A, a, A.
        for (const auto& key : kUSKeys) rows[key.keyCode] = {key.plain, key.shifted, key.plain, key.shifted};
        return std::make_shared<const KeyLayout>(std::move(rows));
    }();
    return layout;
}

std::shared_ptr<InputSourceService> InputSourceService::shared() {
    if (auto installed = InstalledInputSourceService::get()) return installed;
    return singleInstance<HeadlessInputSourceService>([] { return std::make_shared<HeadlessInputSourceService>(); });
}

void InputSourceService::setShared(std::shared_ptr<InputSourceService> service) {
    InstalledInputSourceService::set(std::move(service));
}

// Each call returns the same object, so the selected, ASCII-capable and enabled entries of a new
// headless service all point to one source.
InputSourceRef InputSourceService::unitedStatesSource() {
    static const InputSourceRef source = [] {
        InputSourceProperties p;
        p.inputSourceID = "us";
        p.isASCIICapable = true;
        p.isEnableCapable = true;
        p.isSelectCapable = true;
        p.isEnabled = true;
        p.isSelected = true;
        p.localizedName = "English (US)";
        p.keyLayoutData = KeyLayout::unitedStates();
        return std::make_shared<const InputSourceProperties>(std::move(p));
    }();
    return source;
}

void InputSourceService::postSelectedChanged() {
    assertMainThread("InputSourceService::postSelectedChanged");
    center_.post(inputsourcenotification::selectedKeyboardInputSourceChanged);
}

void InputSourceService::postEnabledChanged() {
    assertMainThread("InputSourceService::postEnabledChanged");
    center_.post(inputsourcenotification::enabledKeyboardInputSourcesChanged);
}

HeadlessInputSourceService::HeadlessInputSourceService()
    : current_(unitedStatesSource()),
      currentASCIICapable_(unitedStatesSource()),
      enabled_(std::vector<InputSourceRef>{unitedStatesSource()}) {}

void HeadlessInputSourceService::select(InputSourceRef keyboardLayout, InputSourceRef asciiCapable) {
    current_ = keyboardLayout ? std::move(keyboardLayout) : unitedStatesSource();
    // Runs after current_ is set, because the fallback is the new selection: select(X, null) makes
    // X both sources, and two nulls make both the US source. The isASCIICapable flag of X is not
    // consulted here.
    currentASCIICapable_ = asciiCapable ? std::move(asciiCapable) : current_;
    // Posted even when the same source is selected again.
    postSelectedChanged();
}

void HeadlessInputSourceService::setEnabledInputSources(std::optional<std::vector<InputSourceRef>> sources) {
    enabled_ = std::move(sources);
    // A listed source of the same id and mode is the selected one read
    // again, as a desktop reads its sources after a change of the keymap.
    const auto reread = [this](InputSourceRef& held) {
        // Without a list there is nothing to match and the held source stays, as it does when the
        // list lacks it. The loop does not stop at a match, so the last of several equal entries
        // wins. Entries must not be null, since each is dereferenced.
        for (const auto& source : enabled_.value_or(std::vector<InputSourceRef>{}))
            if (source->inputSourceID == held->inputSourceID && source->inputModeID == held->inputModeID) held = source;
    };
    // Swaps in the newly read object, for example a "us" source with a changed layout, without
    // posting a selection change, since id and mode are the same.
    reread(current_);
    reread(currentASCIICapable_);
    postEnabledChanged();
}

}  // namespace platform
