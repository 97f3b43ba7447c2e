#include "hotkeys/ModifierEventHandler.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/RunLoop.h"
#include "support/FreltTest.h"

using namespace frelt;
namespace mf = frelt::modifierflags;

namespace {

// Flags handed in at a moment, in milliseconds since the first event; or,
// with `otherKey`, another key told by the window system with `flags` held.
struct Step {
    int atMs;
    ModifierFlags flags;
    bool otherKey = false;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<ModifierFlags> taps;
};

class ModifierEventHandlerTest : public FreltTest {
protected:
    // Runs each case on a handler of its own and checks the double taps it
    // reported.
    void expectTaps(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ModifierEventHandler handler(platform::dispatch::seconds(0.3), platform::dispatch::Queue::main());
            std::vector<ModifierFlags> taps;
            handler.setDoubleTapped([&](ModifierFlags modifier) { taps.push_back(modifier); });
            int now = 0;
            for (const auto& step : c.steps) {
                advance((step.atMs - now) / 1000.0);
                now = step.atMs;
                if (step.otherKey) handler.keyPressedWith(step.flags);
                else handler.handleModifiersEvent(step.flags);
            }
            EXPECT_EQ(taps, c.taps);
            advance(1.0);  // let the clearings of this case run
        }
    }
};

TEST_F(ModifierEventHandlerTest, RecognisesDoubleTapsByTheRulesOfItsTable) {
    const ModifierFlags chord = mf::shift | mf::control;
    const std::vector<Case> cases = {
        {"a single tap", {{0, mf::shift}, {50, 0}}, {}},
        {"two taps within 300 ms", {{0, mf::shift}, {50, 0}, {200, mf::shift}, {250, 0}}, {mf::shift}},
        {"two taps 350 ms apart", {{0, mf::shift}, {50, 0}, {350, mf::shift}}, {}},
        {"a third quick tap opens a new pending tap",
         {{0, mf::command}, {20, 0}, {100, mf::command}, {120, 0}, {200, mf::command}},
         {mf::command}},
        {"another modifier in between replaces the pending one",
         {{0, mf::shift}, {20, 0}, {100, mf::option}, {120, 0}, {200, mf::shift}},
         {}},
        {"a chord only suspends the pending tap",
         {{0, mf::shift}, {50, chord}, {100, mf::shift}, {150, 0}, {250, mf::shift}},
         {mf::shift}},
        {"the first single modifier after a chord is no tap",
         {{0, chord}, {20, 0}, {100, mf::control}, {120, 0}, {200, mf::control}},
         {}},
        {"a tap after a chord counts from the next press",
         {{0, chord}, {20, 0}, {100, mf::control}, {120, 0}, {200, mf::control}, {220, 0}, {250, mf::control}},
         {mf::control}},
        {"the right key while the left one is held", {{0, mf::shift}, {100, mf::shift}}, {mf::shift}},
        {"locks and the function key are no modifiers",
         {{0, mf::capsLock}, {20, 0}, {100, mf::capsLock}, {150, mf::function}, {200, mf::function | mf::numericPad}},
         {}},
        {"an earlier press's clearing empties a later pending tap",
         {{0, mf::option}, {20, 0}, {200, mf::shift}, {220, 0}, {350, mf::shift}},
         {}},
        {"other bits beside one modifier still make a tap",
         {{0, mf::option | mf::capsLock}, {20, mf::capsLock}, {100, mf::option | mf::capsLock}},
         {mf::option}},
    };
    expectTaps(cases);
}

TEST_F(ModifierEventHandlerTest, AnEventHandedInTwiceWithItsTimestampCountsOnce) {
    ModifierEventHandler handler(platform::dispatch::seconds(0.3), platform::dispatch::Queue::main());
    int taps = 0;
    handler.setDoubleTapped([&](ModifierFlags) { ++taps; });
    handler.handleModifiersEvent(mf::shift, 1.0);
    handler.handleModifiersEvent(mf::shift, 1.0);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(handler.tappingModifierFlags(), mf::shift);
    handler.handleModifiersEvent(0, 1.05);
    handler.handleModifiersEvent(mf::shift, 1.1);
    EXPECT_EQ(taps, 1);
}

// Presses stamped by the window system, handed in one right after the other,
// as they come once a stopped or busy program runs again: the stamps decide.
TEST_F(ModifierEventHandlerTest, StampedPressesCountAsATapOnlyWithinTheIntervalOfTheirStamps) {
    struct Stamped {
        std::uint32_t at;
        ModifierFlags flags;
    };
    struct StampedCase {
        const char* name;
        std::vector<Stamped> events;
        std::vector<ModifierFlags> taps;
    };
    const std::vector<StampedCase> cases = {
        {"pressed 200 ms apart", {{5000, mf::control}, {5050, 0}, {5200, mf::control}}, {mf::control}},
        {"pressed 3 s apart", {{5000, mf::control}, {5050, 0}, {8000, mf::control}}, {}},
        {"the late press opens a tap of its own",
         {{5000, mf::control}, {5050, 0}, {8000, mf::control}, {8050, 0}, {8200, mf::control}},
         {mf::control}},
        {"across the stamps' wrap", {{0xFFFF'FFA0u, mf::shift}, {0xFFFF'FFF0u, 0}, {60, mf::shift}}, {mf::shift}},
        {"across the wrap, too late", {{0xFFFF'FF00u, mf::shift}, {0xFFFF'FFF0u, 0}, {200, mf::shift}}, {}},
        {"a press without a stamp goes by its arrival", {{5000, mf::option}, {5050, 0}, {0, mf::option}}, {mf::option}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModifierEventHandler handler(platform::dispatch::seconds(0.3), platform::dispatch::Queue::main());
        std::vector<ModifierFlags> taps;
        handler.setDoubleTapped([&](ModifierFlags modifier) { taps.push_back(modifier); });
        for (const auto& event : c.events) handler.handleModifiersEventAt(event.flags, event.at);
        EXPECT_EQ(taps, c.taps);
        advance(1.0);
    }
}

// A key told by the window system with the modifiers held at its press may
// come before that modifier's own press: an input method took the key
// (Ctrl+J, its switch key) and handed Ctrl's press on only after it, on a
// busy machine after the next Ctrl+J's key too.
TEST_F(ModifierEventHandlerTest, AKeyToldWithAModifierHeldMakesThatModifiersPressAChordAlsoWhenItComesFirst) {
    const std::vector<Case> cases = {
        {"the switch key twice, both Js before the Ctrls the input method held up",
         {{0, mf::command, true}, {100, mf::command, true}, {120, mf::command, false}, {125, 0, false},
          {130, mf::command, false}, {135, 0, false}},
         {}},
        {"the chord's release ends it: a double tap after it counts",
         {{0, mf::command, true}, {10, mf::command, false}, {40, 0, false},
          {100, mf::command, false}, {120, 0, false}, {200, mf::command, false}},
         {mf::command}},
        {"a release never told ends it after the interval",
         {{0, mf::command, true}, {350, mf::command, false}, {370, 0, false}, {450, mf::command, false}},
         {mf::command}},
        {"a key held with Shift leaves taps of Ctrl alone",
         {{0, mf::shift, true}, {10, mf::command, false}, {30, 0, false}, {100, mf::command, false}},
         {mf::command}},
    };
    expectTaps(cases);
}

TEST_F(ModifierEventHandlerTest, ClearingAfterTheHandlerIsGoneDoesNothing) {
    auto handler =
        std::make_unique<ModifierEventHandler>(platform::dispatch::seconds(0.3), platform::dispatch::Queue::main());
    handler->handleModifiersEvent(mf::shift);
    handler.reset();
    advance(1.0);  // the scheduled clearing finds nothing to clear
}

}  // namespace
