/*
 * Drives windows through focus, key status, levels, closing, field editors, modal sessions, sheets
 * and placement on screens. The fixture puts two recording views into one window; tests act
 * through the window, the application or simulated input, then compare the recorded calls and the
 * resulting state. Modal runs block the caller, so whatever ends one is arranged beforehand, as a
 * timer on the main run loop or a scripted answer. Application, screens, pointer and field editor
 * factory are shared by the whole program, and an inactive application has no key window, so tests
 * that need one activate it first or go through the harness.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ModalScript.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SingleInstance.h"
#include "support/FreltTest.h"
#include "support/KitHarness.h"

using namespace platform;
using kittest::Calls;
using kittest::ResponderView;

namespace {

class WindowTest : public FreltTest {
protected:
    // The base fixture is set up before any window exists. The two views lie one above the other
    // without overlapping, so a click at the centre of one cannot hit the other.
    void SetUp() override {
        FreltTest::SetUp();
        window = std::make_shared<Window>(Rect(100, 100, 400, 300));
        a = std::make_shared<ResponderView>("a", calls, Rect(10, 10, 100, 30));
        b = std::make_shared<ResponderView>("b", calls, Rect(10, 50, 100, 30));
        window->contentView()->addSubview(a);
        window->contentView()->addSubview(b);
    }

    // One list for both views, so that the order between a giving up the focus and b taking it can
    // be compared.
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<Window> window;
    std::shared_ptr<ResponderView> a;
    std::shared_ptr<ResponderView> b;
};

TEST_F(WindowTest, FirstResponderChangesAreGatedByBothResponders) {
    std::vector<std::shared_ptr<Responder>> seen;
    // By default the observer is called once right away. At that point there is no first responder
    // at all, whereas later on the window itself stands in when no view holds the focus.
    auto observation = window->observeFirstResponder([&](const std::shared_ptr<Responder>& r) { seen.push_back(r); });
    ASSERT_EQ(seen.size(), 1u) << "the observation starts with the current first responder";
    EXPECT_EQ(seen[0], nullptr);

    EXPECT_TRUE(window->makeFirstResponder(a));
    EXPECT_EQ(window->firstResponder(), a);
    EXPECT_EQ(*calls, (Calls{"a.become"}));

    // One attempt to move the focus from a to b: how the two views answer, and what must come of
    // it. The list of calls also pins the order in which they are asked.
    struct Case {
        const char* what;
        bool aResigns;
        bool bAccepts;
        bool bBecomes;
        bool answer;
        const char* firstResponderAfter;  // "a", "b" or "window"
        Calls calls;
    };
    // The new view's acceptance is checked before the old one is asked to resign, so the second
    // case records no call. In the third a has already let go when b refuses; the focus does not
    // go back to it but to the window.
    const Case cases[] = {
        {"the old one refuses to resign", false, true, true, false, "a", {"a.resign"}},
        {"the new one does not accept", true, false, true, false, "a", {}},
        {"the new one refuses to become", true, true, false, false, "window", {"a.resign", "b.become"}},
        {"both agree", true, true, true, true, "b", {"a.resign", "b.become"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the focus back on a before the case's answers are set. The calls this causes are
        // cleared, so what is compared belongs to the attempt alone.
        window->makeFirstResponder(a);
        calls->clear();
        seen.clear();
        a->agreesToResign = c.aResigns;
        b->accepts = c.bAccepts;
        b->agreesToBecome = c.bBecomes;
        EXPECT_EQ(window->makeFirstResponder(b), c.answer);
        EXPECT_EQ(*calls, c.calls);
        const std::string after = c.firstResponderAfter;
        std::shared_ptr<Responder> expected = after == "a" ? std::shared_ptr<Responder>(a)
                                              : after == "b" ? std::shared_ptr<Responder>(b)
                                                             : std::shared_ptr<Responder>(window);
        EXPECT_EQ(window->firstResponder(), expected);
        if (after == "a") {
            EXPECT_TRUE(seen.empty()) << "no change, no call";
        } else {
            // One report per change, with the final holder. When b refuses, the observer hears of
            // the window and not of b.
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0], expected);
        }
        // Restores the willing answers, or a refusal left over from one case could spoil the
        // handover that starts the next.
        a->agreesToResign = true;
        b->accepts = b->agreesToBecome = true;
    }

    observation.cancel();
    seen.clear();
    // Null means no view in particular, and the window becomes first responder. The change does
    // take place, so the silence comes from the cancelled observation.
    window->makeFirstResponder(nullptr);
    EXPECT_TRUE(seen.empty()) << "an ended observation is not called";
    EXPECT_EQ(window->firstResponder(), window);
}

TEST_F(WindowTest, RemovingOrHidingTheFirstResponderHandsItToTheWindow) {
    window->makeFirstResponder(a);
    // A refusal counts when the focus is moved, but not when the view is taken out of the window.
    // Otherwise the window would keep a first responder it no longer contains.
    a->agreesToResign = false;  // a view leaving the window cannot hold on
    a->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), window);

    window->makeFirstResponder(b);
    b->setHidden(true);
    EXPECT_EQ(window->firstResponder(), window);
    // View a was removed above and nobody added it again.
    EXPECT_FALSE(window->makeFirstResponder(a)) << "a view of another window (or none) is refused";
}

TEST_F(WindowTest, ClicksMakeTheViewFirstResponderAndTabWalksTheKeyViewLoop) {
    kit::makeKey(window);
    kit::clickView(b);
    EXPECT_EQ(window->firstResponder(), b);
    // The focus moves before the click is delivered, so mouseDown is the last entry.
    EXPECT_EQ(calls->back(), "b.mouseDown");

    window->recalculateKeyViewLoop();
    // With two views the loop runs from a to b and back to a, which makes a both the next and the
    // previous one of b.
    EXPECT_EQ(b->nextKeyView(), a) << "the loop wraps around";
    kit::pressKey(keycode::tab);
    // b handles keyDown itself, so Tab never reaches the window: record and
    // pass it on as a real editing view would.
    EXPECT_EQ(calls->back(), "b.keyDown \t");
    window->selectNextKeyView();
    EXPECT_EQ(window->firstResponder(), a);
    window->selectPreviousKeyView();
    EXPECT_EQ(window->firstResponder(), b);
}

// A text field whose end of editing moves the focus elsewhere (to a list,
// say) while a click is taking it to a third view: the click's view ends up
// first responder, and the view the nested change put in was told it lost it.
TEST_F(WindowTest, AChangeRequestedWhileAnotherIsUnderWayLeavesOneFirstResponder) {
    auto list = std::make_shared<ResponderView>("list", calls, Rect(200, 10, 100, 30));
    window->contentView()->addSubview(list);
    auto field = TextField::textField("text");
    field->setFrame(Rect(10, 100, 150, 24));
    window->contentView()->addSubview(field);
    // Requests a focus change of its own from inside the one that ends the editing, which makes
    // the two changes nest.
    struct MovesFocusOnEnd : ControlTextEditingDelegate {
        std::shared_ptr<Window> window;
        std::shared_ptr<View> to;
        void controlTextDidEndEditing(const Notification&) override { window->makeFirstResponder(to); }
    };
    auto delegate = std::make_shared<MovesFocusOnEnd>();
    delegate->window = window;
    delegate->to = list;
    field->setDelegate(delegate);
    std::vector<std::shared_ptr<Responder>> seen;
    // The last argument suppresses the initial call, so changes alone are reported.
    auto observation = window->observeFirstResponder([&](const std::shared_ptr<Responder>& r) { seen.push_back(r); }, false);

    kit::makeKey(window);
    kit::clickView(field);
    // The click must really have opened an editor. Without one the next click would end no
    // editing, and the delegate would never be called.
    ASSERT_TRUE(field->currentEditor());
    calls->clear();
    seen.clear();
    kit::clickView(b);

    EXPECT_EQ(window->firstResponder(), b);
    // The click on b makes the editor let go, the field reports the end of editing and the
    // delegate puts the list in. The outer change then goes on, takes the focus from the list and
    // gives it to b. Skipping that resign would leave the list believing it still had the focus.
    EXPECT_EQ(*calls, (Calls{"list.become", "list.resign", "b.become", "b.mouseDown"}))
        << "the list, put in while the field let go, is told it lost the focus";
    ASSERT_FALSE(seen.empty());
    // The last report is compared and not the number of them, which leaves open whether the
    // passing change is reported.
    EXPECT_EQ(seen.back(), b) << "observers hear of the last change last";
    EXPECT_EQ(field->currentEditor(), nullptr);
}

// A window made key while the user works in a window of a higher level (the
// floating launcher) comes up at that level, in front of it, and goes back
// to its own level once it is ordered out. Shown without the keyboard, or
// over a lower window, it keeps its level.
TEST_F(WindowTest, AWindowMadeKeyOverAHigherWindowStandsAtItsLevelWhileShown) {
    // Levels are raised for key windows, and an inactive application has none.
    Application::shared()->activate();
    auto launcher = std::make_shared<Window>(Rect(0, 0, 300, 200), stylemask::titled);
    launcher->setLevel(windowlevel::modalPanel);
    launcher->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(launcher->isKeyWindow());

    auto dialog = std::make_shared<Window>(Rect(20, 20, 200, 100), stylemask::titled);
    dialog->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(dialog->isKeyWindow());
    // The dialog was never given this level; it takes it over from the key window it is opened in
    // front of.
    EXPECT_EQ(dialog->level(), windowlevel::modalPanel);
    dialog->close();
    EXPECT_EQ(dialog->level(), windowlevel::normal) << "the raised level outlived the window's showing";

    // Closing the dialog has ended its part, so the launcher is made key again to put a higher
    // window in place for the next check.
    launcher->makeKeyAndOrderFront(nullptr);
    auto behind = std::make_shared<Window>(Rect(20, 20, 200, 100), stylemask::titled);
    behind->orderFront(nullptr);
    EXPECT_EQ(behind->level(), windowlevel::normal) << "ordered front without the keyboard";
    behind->orderOut(nullptr);

    // With the launcher out of the way, the last check can have a window of normal level as the
    // key one.
    launcher->orderOut(nullptr);
    auto floating = std::make_shared<Window>(Rect(20, 20, 200, 100), stylemask::titled);
    floating->setLevel(windowlevel::floating);
    auto low = std::make_shared<Window>(Rect(0, 0, 100, 100), stylemask::titled);
    low->makeKeyAndOrderFront(nullptr);
    ASSERT_EQ(low->level(), windowlevel::normal);
    floating->makeKeyAndOrderFront(nullptr);
    // The level is only ever raised: taking over the lower window's would have dropped the
    // floating one to normal.
    EXPECT_EQ(floating->level(), windowlevel::floating) << "over a lower window";
}

TEST_F(WindowTest, KeyWindowFollowsActivationOrderAndClosing) {
    auto app = Application::shared();
    auto other = std::make_shared<Window>(Rect(0, 0, 200, 200));
    // The application is not active yet. The window comes to the front and is remembered as the
    // one to make key, but does not become key until the activation.
    window->makeKeyAndOrderFront();
    EXPECT_FALSE(window->isKeyWindow()) << "an inactive program has no key window";
    app->activate();
    EXPECT_TRUE(window->isKeyWindow()) << "activation makes the remembered window key";

    std::vector<std::string> notes;
    // A null object lets notifications from any sender through, as the entries of both windows
    // below show. The sender arrives as a plain pointer and is cast back to read its number.
    auto o1 = NotificationCenter::defaultCenter().observe(windownotification::didBecomeKey, nullptr, [&](const Notification& n) {
        notes.push_back("becomeKey " + std::to_string(static_cast<const Window*>(n.sender)->windowNumber()));
    });
    auto o2 = NotificationCenter::defaultCenter().observe(windownotification::didResignKey, nullptr, [&](const Notification& n) {
        notes.push_back("resignKey " + std::to_string(static_cast<const Window*>(n.sender)->windowNumber()));
    });
    other->makeKeyAndOrderFront();
    EXPECT_EQ(app->keyWindow(), other);
    EXPECT_EQ(app->orderedWindows(), (std::vector<std::shared_ptr<Window>>{other, window}));
    const auto w = std::to_string(window->windowNumber()), o = std::to_string(other->windowNumber());
    // The old key window is told before the new one, so at no time do two windows believe they are
    // key.
    EXPECT_EQ(notes, (std::vector<std::string>{"resignKey " + w, "becomeKey " + o}));
    notes.clear();

    // Closing the key window hands the status on in the same order, resign and then become, to the
    // window next in front.
    other->close();
    EXPECT_EQ(app->keyWindow(), window) << "the next window in front becomes key";
    EXPECT_EQ(notes, (std::vector<std::string>{"resignKey " + o, "becomeKey " + w}));

    app->deactivate();
    EXPECT_EQ(app->keyWindow(), nullptr);
    app->activate();
    EXPECT_EQ(app->keyWindow(), window);

    // Levels keep floating windows in front of normal ones.
    auto floating = std::make_shared<Window>();
    floating->setLevel(windowlevel::floating);
    floating->orderFront();
    // Ordered front last, the normal window still stays behind the floating one: the level decides
    // first, and the order of showing counts within a level.
    window->orderFront();
    EXPECT_EQ(app->orderedWindows().front(), floating);
}

TEST_F(WindowTest, HidesOnDeactivateAndComesBack) {
    auto app = Application::shared();
    kit::makeKey(window);
    // Applies to deactivation alone. The application remembers that the window was hidden for this
    // reason and shows it again, as key, when it becomes active.
    window->setHidesOnDeactivate(true);
    app->deactivate();
    EXPECT_FALSE(window->isVisible());
    app->activate();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
}

TEST_F(WindowTest, PerformCloseAsksTheDelegate) {
    struct Delegate : WindowDelegate {
        bool allow = false;
        int asked = 0;
        // Counts the questions, to show that a refusal is not remembered and each attempt asks
        // again.
        bool windowShouldClose(const std::shared_ptr<Window>&) override {
            ++asked;
            return allow;
        }
    };
    auto d = std::make_shared<Delegate>();
    window->setDelegate(d);
    window->orderFront();
    // The delegate starts out refusing, so this first attempt must leave the window on screen.
    window->performClose();
    EXPECT_TRUE(window->isVisible());
    d->allow = true;
    window->performClose();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(d->asked, 2);
}

TEST_F(WindowTest, FieldEditorComesFromTheDelegateOrTheInstalledFactory) {
    // With false the call merely looks for an existing editor, with true it makes one. The window
    // then keeps it and hands it out for other clients as well, as the call for b shows.
    EXPECT_EQ(window->fieldEditor(false, a), nullptr) << "none until one is asked for";
    auto own = window->fieldEditor(true, a);
    EXPECT_NE(std::dynamic_pointer_cast<TextView>(own), nullptr) << "without a factory, the kit's text view";
    EXPECT_EQ(window->fieldEditor(false, b), own) << "one editor per window";

    auto made = std::make_shared<View>();
    // The factory belongs to the class and not to one window, so a window created afterwards uses
    // it without being told.
    Window::setFieldEditorFactory([made] { return made; });
    auto other = std::make_shared<Window>();
    EXPECT_EQ(other->fieldEditor(true, a), made);

    struct Delegate : WindowDelegate {
        std::shared_ptr<View> custom = std::make_shared<View>();
        std::shared_ptr<View> windowWillReturnFieldEditor(const std::shared_ptr<Window>&,
                                                          const std::shared_ptr<Object>& client) override {
            return client ? custom : nullptr;
        }
    };
    auto d = std::make_shared<Delegate>();
    window->setDelegate(d);
    // The delegate's editor goes before the one this window already made and before the installed
    // factory. Its answer would be null without a client, so passing a also shows that the client
    // reaches the delegate.
    EXPECT_EQ(window->fieldEditor(true, a), d->custom);
}

// A factory one test installs must not make the next test's editors.
TEST_F(WindowTest, AnInstalledFieldEditorFactoryIsForgottenBetweenTests) {
    Window::setFieldEditorFactory([] { return std::make_shared<View>(); });
    // The first factory makes plain views, so getting a text view from a new window proves that it
    // is gone.
    singleinstance::resetAll();
    EXPECT_NE(std::dynamic_pointer_cast<TextView>(std::make_shared<Window>()->fieldEditor(true, a)), nullptr);
}

TEST_F(WindowTest, ModalSessionRunsNestedUntilStoppedAndHoldsInput) {
    auto app = Application::shared();
    kit::makeKey(window);
    auto panel = std::make_shared<Window>(Rect(0, 0, 200, 100));
    auto inPanel = std::make_shared<ResponderView>("panel", calls, Rect(0, 0, 200, 100));
    panel->contentView()->addSubview(inPanel);

    std::vector<std::string> during;
    // The call that runs the panel does not return by itself, so everything to be checked during
    // the session happens in this timer, which ends it as its last step.
    auto timer = Timer::make(seconds(1), false, [&](Timer&) {
        during.push_back(RunLoop::main().currentMode());
        EXPECT_EQ(app->modalWindow(), panel);
        EXPECT_TRUE(panel->isKeyWindow());
        kit::click(window, kit::centerInWindow(*a));  // another window: dropped
        kit::click(panel, Point{50, 50});
        app->stopModalWithCode(modalresponse::ok);
    });
    // Registered for the modal mode alone, so the timer can fire only if the nested loop really
    // runs in that mode.
    RunLoop::main().addTimer(timer, RunLoopMode::modalPanel);
    const ModalResponse response = app->runModalForWindow(panel);
    EXPECT_EQ(response, modalresponse::ok);
    EXPECT_EQ(during, (std::vector<std::string>{RunLoopMode::modalPanel}));
    // The click on a left no trace, and the panel's view got the focus and the click as in a
    // normal window.
    EXPECT_EQ(*calls, (Calls{"panel.become", "panel.mouseDown"}));
    EXPECT_FALSE(app->isInModalSession());
}

TEST_F(WindowTest, ClosingAModalPanelEndsItsSessionThroughTheDelegate) {
    // The pattern of the program's dialogs: the controller's will-close ends
    // the loop its window runs in.
    struct StopOnClose : WindowDelegate {
        void windowWillClose(const Notification& n) override {
            auto w = *n.objectAs<std::shared_ptr<Window>>();
            // Relies on the notice coming while the window is still visible. If the window were
            // hidden first, the condition would fail and the loop would go on.
            if (w->isModalPanel() && w->isVisible()) Application::shared()->stopModal();
        }
    };
    auto panel = std::make_shared<Window>(Rect(0, 0, 200, 100));
    panel->setModalPanel(true);
    auto d = std::make_shared<StopOnClose>();
    panel->setDelegate(d);
    bool sawPanel = false;
    // Plays the user: while the loop runs, it looks for the panel among the application's windows
    // and then closes it. The close reaches the delegate, which stops the session, and the blocked
    // call returns the stop code.
    auto timer = Timer::make(seconds(2), false, [&](Timer&) {
        for (auto& w : Application::shared()->windows())
            if (w->isModalPanel() && w->isVisible()) sawPanel = true;
        panel->performClose();
    });
    // The common modes include the modal one, so the timer also fires inside the nested loop.
    RunLoop::main().addTimer(timer, RunLoopMode::common);
    EXPECT_EQ(Application::shared()->runModalForWindow(panel), modalresponse::stop);
    EXPECT_TRUE(sawPanel);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(WindowTest, AModalSessionNobodyEndsFailsInsteadOfHanging) {
    // Static because the macro below moves its statement into a function of its own, where local
    // variables and members of the test cannot be reached.
    static std::shared_ptr<Window> panel;
    static ModalResponse response;
    panel = std::make_shared<Window>(Rect(0, 0, 200, 100));
    // Passes if the statement reports exactly one non-fatal failure containing this text. The run
    // must also return by itself, with the abort code as its answer.
    EXPECT_NONFATAL_FAILURE(response = Application::shared()->runModalForWindow(panel), "would wait forever");
    EXPECT_EQ(response, modalresponse::abort);
    EXPECT_FALSE(Application::shared()->isInModalSession());
    // A static would keep the window alive past the end of the test.
    panel.reset();
}

TEST_F(WindowTest, SheetsEndWithTheirCompletion) {
    kit::makeKey(window);
    auto sheet = std::make_shared<Window>(Rect(0, 0, 200, 100));
    std::optional<ModalResponse> result;
    // Does not block like a modal run: the call returns at once, and the answer arrives later
    // through the completion.
    window->beginSheet(sheet, [&](ModalResponse r) { result = r; });
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(sheet->sheetParent(), window);
    // The parent runs from x 100 to 500, and a sheet 200 wide leaves 100 free on either side, so x
    // is 200. The y is that of the parent's top edge.
    EXPECT_EQ(sheet->frame().origin, (Point{200, 100})) << "hangs from the top of the parent, centred";
    window->endSheet(sheet, modalresponse::cancel);
    EXPECT_EQ(result, modalresponse::cancel);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
}

}  // namespace

namespace {

// A dialog opens where the person looks: centred on the screen that holds
// the pointer and wholly on it, unless the program placed it itself.
TEST_F(WindowTest, AModalDialogNobodyPlacedOpensCentredOnThePointersScreen) {
    Screen::setScreens({{Rect(0, 0, 1280, 800), Rect(0, 30, 1280, 770), "left", 1},
                        {Rect(1280, 0, 1920, 1080), Rect(1280, 0, 1920, 1080), "right", 1}});
    // On the right screen, which starts at x 1280. Dialogs created at (0, 0) would otherwise lie
    // on the left one.
    Event::setMouseLocation({1500, 500});
    // A dialog's starting frame, the place the program gives it if any, and where it must stand
    // once it has run.
    struct Case {
        const char* what;
        Rect frame;
        std::optional<Point> placedAt;
        Point origin;
    };
    // The first lands at x 1280 + (1920 - 400) / 2 = 2040 and y (1080 - 300) / 3 = 260. The second
    // is higher than the screen, so its top edge is held at 0. The third stays on the left screen,
    // away from the pointer, because the program placed it.
    for (const Case& c : {Case{"at the corner", Rect(0, 0, 400, 300), std::nullopt, {2040, 260}},
                          Case{"taller than the screen", Rect(0, 0, 400, 2000), std::nullopt, {2040, 0}},
                          Case{"placed by the program", Rect(0, 0, 400, 300), Point{100, 120}, {100, 120}}}) {
        SCOPED_TRACE(c.what);
        auto dialog = std::make_shared<Window>(c.frame);
        // Moving the window counts as placing it; the origin passed to the constructor does not,
        // as the first two cases show.
        if (c.placedAt) dialog->setFrameOrigin(*c.placedAt);
        // Queued before the run, which would otherwise block with nobody to answer.
        ModalScript::shared()->answerDialog(modalresponse::ok);
        EXPECT_EQ(Application::shared()->runModalForWindow(dialog), modalresponse::ok);
        EXPECT_EQ(dialog->frame().origin, c.origin);
        dialog->close();
    }
}

// A screen smaller than a window's least size wins over it: at that size the
// window stood past the screen's edge, its far side out of reach. On a
// screen with room its least size holds again.
TEST_F(WindowTest, AScreenSmallerThanTheLeastSizeWinsUntilThereIsRoom) {
    Screen::setScreens({{Rect(0, 0, 500, 400), Rect(0, 25, 500, 375), "narrow", 1}});
    Event::setMouseLocation({250, 200});
    // A local window in place of the fixture's. It sticks out on the left, starts above the
    // visible area and is wider than the whole screen.
    auto window = std::make_shared<Window>(Rect(-150, 20, 800, 360));
    window->setMinSize({550, 200});
    window->makeKeyAndOrderFront(nullptr);
    // The width drops to the screen's 500 although the least width is 550, and the origin moves to
    // (0, 25). The height of 360 fits into the visible 375 and stays.
    EXPECT_EQ(window->frame(), Rect(0, 25, 500, 360)) << "wholly on the narrow screen";
    window->setFrame(Rect(0, 25, 300, 360), true);
    // The limit in force is the smaller of the two widths, 550 and 500, so asking for 300 gives
    // 500.
    EXPECT_EQ(window->frame().width(), 500) << "its least width is the screen's while it stands there";

    Screen::setScreens({{Rect(0, 0, 1280, 800), Rect(0, 30, 1280, 770), "wide", 1}});
    // The least size as set was never overwritten by the narrow screen's limit, so it can apply
    // again without being set anew.
    EXPECT_EQ(window->minSize(), (Size{550, 200}));
    // Changing the screens is enough to widen the window from 500 to 550; no new frame was
    // requested in between.
    EXPECT_EQ(window->frame().width(), 550) << "its least width back on the wide screen";
    window->setFrame(Rect(0, 30, 300, 360), true);
    EXPECT_EQ(window->frame().width(), 550);
    window->close();
}

}  // namespace
