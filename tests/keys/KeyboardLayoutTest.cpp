/*
 * Checks that the map between keys and key codes follows the selected keyboard layout, and that
 * observers are told which part of it changed. The fixture installs a headless input source
 * service; the tests select sources or replace the enabled list on it, then ask the shared
 * KeyTranslator for codes, keys and characters. Notification names gather in posted in the order
 * they arrive. Where the current layout has no answer, some calls return nothing and others turn
 * to the fixed QWERTY table or to an ASCII-capable source, so the tests pin down which call does
 * which.
 */
#include "keys/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keys/KeyConstants.h"
#include "keys/KeyCombo.h"
#include "platform/carbon/InputSources.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/FreltTest.h"

using namespace frelt;
namespace cm = frelt::carbonmodifiers;

namespace {

// A layout like the US one, with some codes typing something else (plain,
// shifted; option types the plain text).
std::shared_ptr<const platform::KeyLayout> usWith(const std::map<std::uint16_t, std::pair<std::string, std::string>>& changes) {
    platform::KeyLayout::Rows rows;
    const auto us = platform::KeyLayout::unitedStates();
    // Copying the US texts first means that a code not listed in changes types what it does on the
    // US layout, so two layouts differ only where a test says so.
    for (std::uint16_t code = 0; code < platform::KeyLayout::keyCodeCount; ++code)
        for (std::uint32_t state : {0u, 2u, 8u, 10u}) rows[code][platform::KeyLayout::stateIndex(state)] = us->translate(code, state);
    // A changed code loses all of its US texts. The four entries must stand in the order
    // stateIndex gives: plain, shifted, then the same pair again for option.
    for (const auto& [code, texts] : changes) rows[code] = {texts.first, texts.second, texts.first, texts.second};
    return std::make_shared<const platform::KeyLayout>(std::move(rows));
}

// The layout may be null, for a source without key data. Sources are equal by id and mode, so a
// test can put another layout under the same name, or another mode over the same layout.
platform::InputSourceRef source(const std::string& id, std::shared_ptr<const platform::KeyLayout> layout,
                                std::optional<std::string> mode = std::nullopt) {
    platform::InputSourceProperties p;
    p.inputSourceID = id;
    p.inputModeID = std::move(mode);
    p.isASCIICapable = true;
    p.keyLayoutData = std::move(layout);
    return std::make_shared<const platform::InputSourceProperties>(std::move(p));
}

// The German arrangement of the letters that matter here: y and z trade places.
platform::InputSourceRef german() { return source("de", usWith({{6, {"y", "Y"}}, {16, {"z", "Z"}}})); }

class KeyboardLayoutTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        // The service is made shared before a test body fetches the translator, so that select and
        // setEnabledInputSources reach it. The observers are added last, so installing the service
        // leaves nothing in posted.
        service = std::make_shared<platform::HeadlessInputSourceService>();
        platform::InputSourceService::setShared(service);
        for (const char* name : {HotkeyNotifications::keyTranslatorSelectedKeyboardInputSourceChanged,
                                 HotkeyNotifications::keyTranslatorSelectedKeyboardKeyCodesChanged,
                                 HotkeyNotifications::keyTranslatorEnabledKeyboardInputSourcesChanged})
            observations.push_back(platform::NotificationCenter::defaultCenter().observe(
                name, nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); }));
    }

    std::shared_ptr<KeyTranslator> translator() { return KeyTranslator::shared(); }

    std::shared_ptr<platform::HeadlessInputSourceService> service;
    std::vector<std::string> posted;
    // Declared after posted and so destroyed before it, because the callbacks write into posted.
    std::vector<platform::Subscription> observations;
};

TEST_F(KeyboardLayoutTest, TheBuiltInUSLayoutMapsKeysToTheirOwnCodes) {
    const auto t = translator();
    EXPECT_EQ(t->layout().currentKeyboardLayoutInputSource()->id, "us");
    EXPECT_EQ(t->keyCode(Key::z), 6);
    EXPECT_EQ(t->currentKey(6), Key::z);
    // Labelled keys map through their labels, keypad keys through their codes.
    const std::vector<std::pair<Key, std::uint16_t>> labelled = {
        {Key::return_, 36}, {Key::tab, 48}, {Key::space, 49}, {Key::delete_, 51}, {Key::escape, 53},
        {Key::f1, 122}, {Key::f20, 90}, {Key::upArrow, 126}, {Key::keypadDecimal, 65}, {Key::keypadDivide, 75},
        {Key::keypadMinus, 78}, {Key::keypadEquals, 81}, {Key::keypadOne, 83}, {Key::keypadNine, 92},
        {Key::one, 18}, {Key::period, 47}, {Key::comma, 43},
    };
    // Keys that share a character must keep apart in both directions: one and keypadOne both stand
    // for "1", but belong to 18 and 83.
    for (const auto& [key, code] : labelled) {
        SCOPED_TRACE(std::string(rawValue(key)));
        EXPECT_EQ(t->keyCode(key), code);
        EXPECT_EQ(t->currentKey(code), key);
    }
    // Shift changes the text, command and control do not, and a labelled key gives its label even
    // with shift and option held. The last call passes Cocoa flags instead of Carbon ones, and
    // there too shift counts and command does not.
    EXPECT_EQ(t->character(0, 0), "a");
    EXPECT_EQ(t->character(0, cm::shift), "A");
    EXPECT_EQ(t->character(0, cm::command), "a");
    EXPECT_EQ(t->character(0, cm::control), "a");
    EXPECT_EQ(t->character(36, cm::shift | cm::option), "\u21A9");
    EXPECT_EQ(t->characterWithCocoaModifiers(0, modifierflags::shift | modifierflags::command), "A");
}

TEST_F(KeyboardLayoutTest, MapsFollowWhatEachCodeTypes) {
    // Code 18 types "&" as on a French keyboard, code 20 types a "2" like
    // code 19, and code 11 types nothing that names a key.
    service->select(source("odd", usWith({{18, {"&", "1"}}, {20, {"2", "\""}}, {11, {"\u00E9", "\u00C9"}}})));
    const auto t = translator();
    // Only the plain text makes the map: code 18 still types "1" with shift, yet it does not
    // become Key::one.
    EXPECT_EQ(t->currentKey(18), std::nullopt);
    EXPECT_EQ(t->key(18), Key::one) << "callers fall back to the fixed table";
    EXPECT_EQ(t->keyCode(Key::two), 19) << "the lower of two codes keeps the key";
    EXPECT_EQ(t->currentKey(20), std::nullopt);
    EXPECT_EQ(t->currentKey(11), std::nullopt);
    EXPECT_EQ(t->keyCode(Key::b), std::nullopt);
    // No code types "b" here, so keyCode has no answer, and the fallback takes 11 from the fixed
    // table although that code now types another letter.
    EXPECT_EQ(t->keyCodeWithFallback(Key::b), 11);
}

TEST_F(KeyboardLayoutTest, SwitchingSourcesPostsWhatChanged) {
    const auto t = translator();
    service->select(platform::InputSourceService::unitedStatesSource());
    EXPECT_TRUE(posted.empty()) << "the same source again posts nothing";

    // Another source with the US map: a switch, but the codes stay.
    service->select(source("us", platform::KeyLayout::unitedStates(), "intl"));
    EXPECT_EQ(posted, (std::vector<std::string>{"KeyTranslatorSelectedKeyboardInputSourceChanged"}));

    posted.clear();
    service->select(german());
    // The comparison also fixes the order: the source change is posted before the code change.
    EXPECT_EQ(posted, (std::vector<std::string>{"KeyTranslatorSelectedKeyboardInputSourceChanged",
                                                "KeyTranslatorSelectedKeyboardKeyCodesChanged"}));
    EXPECT_EQ(t->keyCode(Key::z), 16);
    EXPECT_EQ(t->keyCode(Key::y), 6);
    EXPECT_EQ(t->currentKey(6), Key::y);
    // A combo takes its code from the current map, so z is 16 here where the fixed table has 6. In
    // the label command is written as Ctrl, and the letter stays Z.
    EXPECT_EQ(KeyCombo::make(Key::z, modifierflags::command)->keyCode(), 16);
    EXPECT_EQ(KeyCombo::make(Key::z, modifierflags::command | modifierflags::shift)->displayString(),
              "Shift+Ctrl+Z");

}

TEST_F(KeyboardLayoutTest, CharactersComeFromTheASCIICapableSourceWhenTheCurrentOneHasNoKeyLayout) {
    // This source gets no keyLayoutData, so it cannot say what a code types; the German one goes
    // in beside it as the ASCII-capable source.
    platform::InputSourceProperties method;
    method.inputSourceID = "input-method";
    service->select(std::make_shared<const platform::InputSourceProperties>(method), german());
    const auto t = translator();
    EXPECT_EQ(t->currentKeyCodes(), std::nullopt);
    EXPECT_EQ(t->keyCode(Key::z), std::nullopt);
    EXPECT_EQ(t->currentCharacter(6, 0), std::nullopt);
    // The fallback to the ASCII-capable source serves characters only: 6 gives the German "y", but
    // the combo below gets its code for z from the fixed table, 6, and not the German 16.
    EXPECT_EQ(t->character(6, 0), "y");
    EXPECT_EQ(KeyCombo::make(Key::z, modifierflags::command)->keyCode(), 6) << "the fixed table answers";
}

TEST_F(KeyboardLayoutTest, ChangingTheEnabledSourcesMapsThemAfresh) {
    service->setEnabledInputSources(std::vector<platform::InputSourceRef>{
        platform::InputSourceService::unitedStatesSource(), german()});
    const auto t = translator();
    // Ends the test here if the list is shorter, before index 1 is read.
    ASSERT_EQ(t->currentInputSources().size(), 2u);
    const auto de = t->currentInputSources()[1];
    // The overloads that take a source answer from that source's own map: z is at 16 for de, while
    // the US source has it at 6.
    EXPECT_EQ(t->keyCode(*de, Key::z), 16);
    EXPECT_EQ(t->key(*de, 6), Key::y);
    EXPECT_EQ(t->character(*de, 16, cm::shift), "Z");

    service->setEnabledInputSources(std::vector<platform::InputSourceRef>{platform::InputSourceService::unitedStatesSource()});
    // Only the list is announced. The US source stays selected with the same keys, so no code
    // change follows.
    EXPECT_EQ(posted, (std::vector<std::string>{"KeyTranslatorEnabledKeyboardInputSourcesChanged"}));
    EXPECT_EQ(t->keyCodes(*de), std::nullopt) << "a removed source keeps no map";
    EXPECT_EQ(t->currentInputSources().size(), 1u);

    // No list at all: what was there stays.
    service->setEnabledInputSources(std::nullopt);
    EXPECT_EQ(t->currentInputSources().size(), 1u);
    EXPECT_EQ(t->keyCode(Key::z), 6);
}

// The keys of the selected source change under its name (xmodmap, a keymap
// loaded without new names): its map is read again and the grabs are told
// to follow; the same keys again tell nothing.
TEST_F(KeyboardLayoutTest, TheSelectedSourceReadAgainWithOtherKeysMapsThemAndMovesTheGrabs) {
    const auto t = translator();
    // Without z at 6 to begin with, finding it at 16 later would not prove that the map was read
    // again.
    ASSERT_EQ(t->keyCode(Key::z), 6);
    const auto swapped = source("us", usWith({{6, {"y", "Y"}}, {16, {"z", "Z"}}}));
    // Nothing is selected here. The new entry has the id of the selected source and no mode, so it
    // counts as the same source and no source change is posted, but its keys replace the old map:
    // z moves from 6 to 16.
    service->setEnabledInputSources(std::vector<platform::InputSourceRef>{swapped});
    EXPECT_EQ(posted, (std::vector<std::string>{"KeyTranslatorEnabledKeyboardInputSourcesChanged",
                                                "KeyTranslatorSelectedKeyboardKeyCodesChanged"}));
    EXPECT_EQ(t->keyCode(Key::z), 16);
    EXPECT_EQ(t->currentKey(6), Key::y);
    EXPECT_EQ(t->currentCharacter(16, cm::shift), "Z");
    EXPECT_EQ(KeyCombo::make(Key::z, modifierflags::command)->keyCode(), 16);

    posted.clear();
    // A new properties object around the same layout data. The list is announced again, but the
    // map comes out equal, so the code change is not posted.
    service->setEnabledInputSources(std::vector<platform::InputSourceRef>{source("us", swapped->keyLayoutData)});
    EXPECT_EQ(posted, (std::vector<std::string>{"KeyTranslatorEnabledKeyboardInputSourcesChanged"}));
    EXPECT_EQ(t->keyCode(Key::z), 16);
}

TEST_F(KeyboardLayoutTest, SourcesAreEqualByIdAndMode) {
    // One source has no layout and the next has the US one, so their equality shows that the
    // layout is left out of the comparison. The third differs by its mode alone.
    const auto a = InputSource::make(source("de", nullptr));
    const auto b = InputSource::make(source("de", platform::KeyLayout::unitedStates()));
    const auto c = InputSource::make(source("de", nullptr, "nodeadkeys"));
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *c);
    platform::InputSourceProperties unnamed;
    // Both are made from the same empty properties, so the id has to be new for each call; one
    // derived from the contents would make two unnamed sources count as one.
    const auto first = InputSource::make(std::make_shared<const platform::InputSourceProperties>(unnamed));
    const auto second = InputSource::make(std::make_shared<const platform::InputSourceProperties>(unnamed));
    EXPECT_FALSE(first->id.empty());
    EXPECT_FALSE(*first == *second) << "a source without an id gets one of its own";
}

}  // namespace
