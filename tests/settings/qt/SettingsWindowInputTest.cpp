// The settings window worked by hand on the Qt backend: its tab bar, and
// every control of the General, Appearance and Advanced panes reached by a
// click, a drag or keys, with what each leaves in the settings.

#include <QApplication>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>

#include "SettingsInputSupport.h"
#include "app/AutoLaunchManager.h"
#include "hotkeys/HotKeyCenter.h"
#include "hotkeys/HotKeyManager.h"
#include "hotkeys/RecordView.h"
#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/Slider.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/LoginItem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ReadFile.h"
#include "platform/qt/QtText.h"
#include "settings/window/ConfigTabViewController_Settings.h"
#include "settings/window/ConfigViewControllerAdvanced.h"
#include "settings/window/ConfigViewControllerAppearance.h"
#include "settings/window/ConfigViewControllerGeneral.h"
#include "store/Logging.h"
#include "support/SlowDisk.h"
#include "support/ThreadAllocations.h"

using namespace frelt;
namespace mf = frelt::modifierflags;

namespace {

const std::array<Key, 7> digitKeys{Key::one, Key::two, Key::three, Key::four, Key::five, Key::six, Key::seven};

class SettingsWindowInputTest : public SettingsInputTest {
protected:
    void open() {
        window = show(FreltWindowEnum::settings);
        ASSERT_TRUE(window && window->isVisible());
        tabs = std::dynamic_pointer_cast<ConfigTabViewController_Settings>(window->contentViewController());
        ASSERT_TRUE(tabs);
        ASSERT_TRUE(tabs->tabBar.lock());
    }
    long tabIndex(const std::string& scene) const {
        for (std::size_t i = 0; i < tabs->tabViewItems().size(); ++i)
            if (tabs->tabViewItems()[i]->identifier() == scene) return long(i);
        ADD_FAILURE() << "no tab " << scene;
        return -1;
    }
    // A click on the pane's tab: the pane shown (and the one left stored).
    template <class Pane>
    std::shared_ptr<Pane> clickTab(const std::string& scene) {
        const long index = tabIndex(scene);
        clickSegment(tabs->tabBar.lock(), index);
        EXPECT_EQ(tabs->selectedTabViewItemIndex(), index) << "the click did not switch to " << scene;
        return std::dynamic_pointer_cast<Pane>(tabs->tabViewItems()[std::size_t(index)]->viewController());
    }
    // The Advanced pane's Export Diagnostics button, its pane shown by a click.
    std::shared_ptr<platform::Button> exportDiagnosticsButton() {
        open();
        const auto pane = clickTab<ConfigViewControllerAdvanced>("ConfigViewControllerAdvanced");
        if (!pane) return nullptr;
        for (const auto& v : pane->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == "Export Diagnostics…") return b;
        return nullptr;
    }
    // The pane of `scene`, shown by a click on its tab unless it shows.
    template <class Pane>
    std::shared_ptr<Pane> showPane(const std::string& scene) {
        const long index = tabIndex(scene);
        if (tabs->selectedTabViewItemIndex() != index) return clickTab<Pane>(scene);
        return std::dynamic_pointer_cast<Pane>(tabs->tabViewItems()[std::size_t(index)]->viewController());
    }
    // Presses Tab until `view` has the keyboard; false when a round of the
    // window's controls went by without it.
    bool tabTo(const std::shared_ptr<platform::View>& view) {
        for (int presses = 0; presses < 60; ++presses) {
            if (window->firstResponder() == std::static_pointer_cast<platform::Responder>(view)) return true;
            userinput::key(*window, Qt::Key_Tab);
            settle();
        }
        return false;
    }
    // Clicks a recorder and presses a chord in it.
    void record(const std::shared_ptr<RecordView>& recorder, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        clickOn(recorder);
        ASSERT_TRUE(recorder->isRecording) << "a click did not start recording";
        userinput::key(*window, key, modifiers);
        settle();
    }

    // Clicks every tab of the bar once, round it and back to the first, and
    // hands each pane and its controller to `check`.
    template <class Check>
    void clickEveryTab(Check&& check) {
        const auto& panes = ConfigTabViewController_Settings::panes();
        for (std::size_t step = 1; step <= panes.size(); ++step) {
            const auto& pane = panes[step % panes.size()];
            SCOPED_TRACE(pane.label);
            const auto controller = clickTab<platform::ViewController>(pane.sceneIdentifier);
            ASSERT_TRUE(controller);
            check(pane, controller);
        }
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ConfigTabViewController_Settings> tabs;
};

TEST_F(SettingsWindowInputTest, EachTabOfTheBarShowsItsPaneWhenClicked) {
    open();
    clickEveryTab([&](const auto& pane, const auto& controller) {
        const auto view = controller->view();
        EXPECT_TRUE(view->window() == window && !view->isHiddenOrHasHiddenAncestor()) << "the pane is not shown";
        EXPECT_EQ(tabs->tabBar.lock()->selectedSegment(), tabIndex(pane.sceneIdentifier));
    });
}

// On a screen too low for the taller panes (1366 by 768 at a scale of 1.25,
// 800 by 600), a click on their tabs keeps the window on the screen with
// every control of the pane inside it: the window grew downwards off the
// screen, and the buttons under the lists of folders and templates were out
// of reach.
TEST_F(SettingsWindowInputTest, OnALowScreenEveryPaneKeepsTheWindowOnItWithItsControlsInside) {
    for (const platform::Rect screen : {platform::Rect(0, 0, 1093, 614), platform::Rect(0, 0, 800, 600)}) {
        SCOPED_TRACE(std::to_string(int(screen.width())) + " by " + std::to_string(int(screen.height())));
        platform::Screen::setScreens({{screen, screen, "low", 1}});
        open();
        if (HasFatalFailure()) return;
        clickEveryTab([&](const auto&, const auto& controller) {
            settle();
            const platform::Rect frame = window->frame();
            EXPECT_TRUE(frame.minY() >= screen.minY() && frame.maxY() <= screen.maxY() &&
                        frame.minX() >= screen.minX() && frame.maxX() <= screen.maxX())
                << "the window lies at " << frame.minX() << ", " << frame.minY() << " by " << frame.width()
                << " x " << frame.height();
            const platform::Rect inside = window->contentView()->bounds();
            for (const auto& view : controller->view()->subviews()) {
                if (view->isHidden()) continue;
                const platform::Rect r = view->convertRectToView(view->bounds(), nullptr);
                EXPECT_LE(r.maxY(), inside.maxY() + 0.5) << "a control lies below the window's edge";
            }
        });
        window->close();
        window.reset();
        tabs.reset();
        settle();
    }
}

// A screen of 1024 by 600 at 1.5 (683 by 400 points, a panel taking 24):
// too small for the panes laid out at a fixed size. Each was cut to the
// window, so the controls past its right and bottom edges could not be seen
// (the Animate checkbox, the colour intensity), and the bar kept its full
// width, its last tab out of sight. Now the bar follows the window, each
// control that takes the keyboard by Tab is brought into sight, and the
// wheel shows the pane's far corner.
TEST_F(SettingsWindowInputTest, OnASmallScaledScreenEveryControlOfEveryPaneComesIntoSight) {
    const platform::Rect screen(0, 0, 683, 400), desk(0, 0, 683, 376);
    platform::Screen::setScreens({{screen, desk, "small", 1.5}});
    open();
    if (HasFatalFailure()) return;
    auto inWindow = [](platform::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
    const auto within = &QtKitTest::liesWithin;
    const auto describe = &QtKitTest::describeRect;
    clickEveryTab([&](const auto&, const auto& controller) {
        settle();
        const platform::Rect frame = window->frame();
        ASSERT_TRUE(within(frame, desk)) << "the window lies at " << describe(frame);
        const platform::Rect inside = window->contentView()->bounds();
        const auto bar = tabs->tabBar.lock();
        EXPECT_TRUE(within(inWindow(*bar), inside)) << "the tab bar lies at " << describe(inWindow(*bar));
        // Where the pane is seen: the window below the bar, or the scroll view it is in.
        const auto pane = controller->view();
        auto sight = [&] {
            for (auto up = pane->superview(); up; up = up->superview())
                if (std::dynamic_pointer_cast<platform::ScrollView>(up)) return inWindow(*up);
            return inside;
        };
        // Where a control lies in a list or text of its own that scrolls,
        // that list or text is what must be in sight.
        auto shownPart = [&](const std::shared_ptr<platform::View>& view) {
            std::shared_ptr<platform::View> part = view;
            for (auto up = view->superview(); up && up != pane; up = up->superview())
                if (std::dynamic_pointer_cast<platform::ScrollView>(up)) part = up;
            return inWindow(*part);
        };
        // Round the window's controls by Tab: each of the pane's, as it takes
        // the keyboard, lies in sight (wholly, or its start where it is wider
        // than the window).
        int reached = 0;
        for (int presses = 0; presses < 40; ++presses) {
            userinput::key(*window, Qt::Key_Tab);
            settle();
            const auto view = std::dynamic_pointer_cast<platform::View>(window->firstResponder());
            if (!view || !view->isDescendantOf(*pane)) continue;
            ++reached;
            platform::Rect r = shownPart(view);
            const platform::Rect seen = sight();
            if (r.width() > seen.width()) r.size.width = std::min(r.width(), seen.maxX() - r.minX());
            EXPECT_TRUE(within(r, seen) && within(r, inside))
                << "the control with the keyboard lies at " << describe(r) << ", the pane is seen at "
                << describe(seen);
        }
        EXPECT_GT(reached, 0) << "Tab reached no control of the pane";
        // The wheel down, and with Shift to the right: the lowest and the
        // rightmost of the pane's controls come into sight.
        const platform::Rect seen = sight();
        userinput::wheel(*window, {seen.midX(), seen.midY()}, 40);
        userinput::wheel(*window, {seen.midX(), seen.midY()}, 40, Qt::ShiftModifier);
        settle();
        double lowest = 0, rightmost = 0;
        std::shared_ptr<platform::View> low, right;
        for (const auto& view : pane->subviews()) {
            if (view->isHidden()) continue;
            const platform::Rect r = view->convertRectToView(view->bounds(), pane);
            if (r.maxY() > lowest) lowest = r.maxY(), low = view;
            if (r.maxX() > rightmost) rightmost = r.maxX(), right = view;
        }
        ASSERT_TRUE(low && right);
        EXPECT_LE(inWindow(*low).maxY(), sight().maxY() + 0.5) << "the lowest control stays out of sight";
        EXPECT_LE(inWindow(*right).maxX(), sight().maxX() + 0.5) << "the rightmost control stays out of sight";
    });
}

// Every tab's title shows whole, on a desktop's screen and on a screen of
// 1024 by 600 at 1.5 (683 by 400 points), where the bar follows the
// narrower window: there the tabs kept equal shares, and "Granted
// Locations", wider than its share, was cut off at both ends. Where every
// title fits its share, the tabs keep equal widths.
TEST_F(SettingsWindowInputTest, EveryTabTitleShowsWholeOnANarrowBar) {
    // What the bar hands the backend to draw.
    class Capture : public platform::RecordingGraphicsContext {
    public:
        void drawControl(const platform::ControlDrawing& control, const platform::Rect& rect) override {
            drawn.push_back(control);
            RecordingGraphicsContext::drawControl(control, rect);
        }
        std::vector<platform::ControlDrawing> drawn;
    };
    struct Case {
        const char* name;
        platform::Rect screen, desk;
        double scale;
        bool equal;
    };
    for (const Case& c :
         {Case{"1920 by 1080", platform::Rect(0, 0, 1920, 1080), platform::Rect(0, 0, 1920, 1080), 1, true},
          Case{"1024 by 600 at 1.5", platform::Rect(0, 0, 683, 400), platform::Rect(0, 0, 683, 376), 1.5, false}}) {
        SCOPED_TRACE(c.name);
        platform::Screen::setScreens({{c.screen, c.desk, "screen", c.scale}});
        open();
        if (HasFatalFailure()) return;
        const auto bar = tabs->tabBar.lock();
        ASSERT_TRUE(bar);
        Capture capture;
        {
            platform::GraphicsContext::Scope scope(capture);
            bar->drawRect(bar->bounds());
        }
        ASSERT_EQ(capture.drawn.size(), 1u);
        const auto& drawn = capture.drawn.front();
        ASSERT_EQ(drawn.segmentWidths.size(), drawn.segmentLabels.size());
        const QFontMetricsF metrics(platform::qt::qFont(drawn.font.value_or(platform::defaultTextFont())));
        double total = 0;
        for (std::size_t i = 0; i < drawn.segmentLabels.size(); ++i) {
            const double text = metrics.horizontalAdvance(QString::fromStdString(drawn.segmentLabels[i]));
            // The title and the bevel's edges on both sides.
            EXPECT_GE(drawn.segmentWidths[i], text + 8)
                << "the tab \"" << drawn.segmentLabels[i] << "\" is " << drawn.segmentWidths[i] << " wide for a title of "
                << text;
            if (c.equal) EXPECT_NEAR(drawn.segmentWidths[i], drawn.segmentWidths.front(), 0.01) << "the tabs differ in width";
            total += drawn.segmentWidths[i];
        }
        EXPECT_NEAR(total, bar->bounds().width(), 0.5) << "the tabs do not fill the bar";
        // A click in the middle of each tab chooses it.
        for (long i = 0; i < bar->segmentCount(); ++i) {
            clickSegment(bar, i);
            EXPECT_EQ(tabs->selectedTabViewItemIndex(), i);
        }
        window->close();
        window.reset();
        tabs.reset();
        settle();
    }
}

TEST_F(SettingsWindowInputTest, TheTabBarIsReachedByTabAndItsArrowsSwitchPanes) {
    open();
    const auto bar = tabs->tabBar.lock();
    const long last = long(tabs->tabViewItems().size()) - 1;
    ASSERT_GE(last, 2);
    ASSERT_EQ(tabs->selectedTabViewItemIndex(), 0);
    ASSERT_TRUE(tabTo(bar)) << "Tab never reached the tab bar";
    EXPECT_EQ(window->focusRingView(), bar) << "the focused tab bar shows no ring";
    struct Case {
        const char* name;
        Qt::Key key;
        long tab;
    };
    // Every pane is passed by Right and by Left: each has its own size, and
    // the window fitting itself to a shorter pane must not take the keyboard
    // off the bar.
    std::vector<Case> cases;
    for (long tab = 1; tab <= last; ++tab) cases.push_back({"Right", Qt::Key_Right, tab});
    for (long tab = last - 1; tab >= 0; --tab) cases.push_back({"Left", Qt::Key_Left, tab});
    for (const Case& more : {Case{"End", Qt::Key_End, last}, Case{"Right at the end", Qt::Key_Right, last},
                             Case{"Home", Qt::Key_Home, 0}, Case{"Left at the start", Qt::Key_Left, 0}})
        cases.push_back(more);
    for (const auto& step : cases) {
        SCOPED_TRACE(std::string(step.name) + " to " + std::to_string(step.tab));
        userinput::key(*window, step.key);
        settle();
        EXPECT_EQ(tabs->selectedTabViewItemIndex(), step.tab);
        EXPECT_EQ(bar->selectedSegment(), step.tab);
        const auto pane = tabs->tabViewItems()[std::size_t(step.tab)]->viewController()->view();
        EXPECT_TRUE(pane->window() == window && !pane->isHiddenOrHasHiddenAncestor()) << "the pane is not shown";
        EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(bar))
            << "the bar lost the keyboard";
    }
}

// Ctrl+Tab and Ctrl+PageDown go to the next tab, Ctrl+Shift+Tab and
// Ctrl+PageUp to the one before, round the ends, wherever the keyboard is:
// on the tab bar it stays there; in a pane it moves on into the pane that
// comes (left with the window, no key would reach a control); a field being
// edited stores what was typed, as a tab left by a click does.
TEST_F(SettingsWindowInputTest, CtrlTabAndCtrlPageKeysSwitchTabsFromAnywhereInTheWindow) {
    open();
    const auto bar = tabs->tabBar.lock();
    const long count = long(tabs->tabViewItems().size());
    ASSERT_GE(count, 3);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        long step;
    };
    const std::vector<Case> cases{
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, 1},
        {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    const auto shownPane = [&] { return tabs->selectedTabViewItem()->viewController()->view(); };

    ASSERT_TRUE(tabTo(bar)) << "Tab never reached the tab bar";
    for (const auto& step : cases) {
        // A whole round, across the end one way or the other.
        for (long press = 1; press <= count; ++press) {
            SCOPED_TRACE(std::string(step.name) + " from the bar, press " + std::to_string(press));
            const long wanted = (tabs->selectedTabViewItemIndex() + step.step + count) % count;
            userinput::key(*window, step.key, step.modifiers);
            settle();
            ASSERT_EQ(tabs->selectedTabViewItemIndex(), wanted);
            EXPECT_EQ(bar->selectedSegment(), wanted);
            EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(bar))
                << "the bar lost the keyboard";
            EXPECT_EQ(bar->focusedSegment(), wanted) << "the bar's ring stayed on the tab left";
        }
    }
    // The arrows go on from the tab shown, after a key or a click chose it.
    ASSERT_EQ(tabs->selectedTabViewItemIndex(), 0);
    userinput::key(*window, Qt::Key_Tab, Qt::ControlModifier);
    userinput::key(*window, Qt::Key_Right);
    settle();
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), 2);
    clickSegment(bar, count - 1);
    userinput::key(*window, Qt::Key_Left);
    settle();
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), count - 2);

    const auto general = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    ASSERT_TRUE(tabTo(general->checkboxMainWindowAnimated.lock()));
    for (const auto& step : {cases[0], cases[1]}) {
        for (long press = 1; press <= count; ++press) {
            SCOPED_TRACE(std::string(step.name) + " from a pane, press " + std::to_string(press));
            userinput::key(*window, step.key, step.modifiers);
            settle();
            const auto holder = keyboardView(*window);
            ASSERT_TRUE(holder && holder->isDescendantOf(*shownPane()))
                << "the keyboard did not go into the pane that came";
            // It is where Tab goes first in that pane, not some later control.
            userinput::key(*window, Qt::Key_Tab, Qt::ShiftModifier);
            settle();
            const auto before = keyboardView(*window);
            EXPECT_TRUE(before && !before->isDescendantOf(*shownPane())) << "it skipped a control of the pane";
            userinput::key(*window, Qt::Key_Tab);
            settle();
            EXPECT_EQ(keyboardView(*window), holder);
        }
    }

    showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    const auto field = general->textfieldAlternateBrowser.lock();
    clickOn(field);
    ASSERT_TRUE(field->currentEditor()) << "the click did not start an edit";
    userinput::type(*window, "/usr/bin/thunar");
    userinput::key(*window, Qt::Key_Tab, Qt::ControlModifier);
    settle();
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), 1) << "Ctrl+Tab in a field did not switch the tab";
    EXPECT_EQ(config().alternateFolderBrowser, "/usr/bin/thunar") << "what was typed was lost";
    userinput::key(*window, Qt::Key_PageUp, Qt::ControlModifier);
    settle();
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), 0);
    EXPECT_EQ(field->stringValue(), "/usr/bin/thunar");

    // A recorder taking a chord keeps Ctrl+Tab as one.
    const auto recorder = general->globalHotkey.lock();
    clickOn(recorder);
    ASSERT_TRUE(recorder->isRecording);
    userinput::key(*window, Qt::Key_Tab, Qt::ControlModifier);
    settle();
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), 0) << "Ctrl+Tab for the recorder switched the tab";
    EXPECT_TRUE(same(config().globalKeyCombo, combo(Key::tab, mf::command)));
}

// A click on a tab while the keyboard is in the pane it leaves (in the
// hotkey recorder, on a check box, in a field being edited) moves the
// keyboard on into the pane shown, where Tab would take it first, with its
// ring: it was left with the window, no ring showed anywhere and keys went
// nowhere. On the tab bar the keyboard stays on the bar, at the tab clicked.
TEST_F(SettingsWindowInputTest, AClickOnATabTakesTheKeyboardFromThePaneLeftIntoThePaneShown) {
    open();
    const auto bar = tabs->tabBar.lock();
    const auto general = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    const long appearance = tabIndex("ConfigViewControllerAppearance");
    const long advanced = tabIndex("ConfigViewControllerAdvanced");
    const auto shownPane = [&] { return tabs->selectedTabViewItem()->viewController()->view(); };
    struct Case {
        const char* name;
        std::function<void()> takeKeyboard;
        long tab;
    };
    const std::vector<Case> cases{
        {"the hotkey recorder", [&] { clickOn(general->globalHotkey.lock()); }, appearance},
        {"a check box", [&] { ASSERT_TRUE(tabTo(general->checkboxMainWindowAnimated.lock())); }, advanced},
        {"a field being edited", [&] { clickOn(general->textfieldAlternateBrowser.lock()); }, appearance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
        c.takeKeyboard();
        const auto before = keyboardView(*window);
        ASSERT_TRUE(before && before->isDescendantOf(*general->view())) << "the keyboard is not in the pane";
        clickSegment(bar, c.tab);
        ASSERT_EQ(tabs->selectedTabViewItemIndex(), c.tab);
        const auto holder = keyboardView(*window);
        ASSERT_TRUE(holder && holder->isDescendantOf(*shownPane())) << "the keyboard did not go into the pane shown";
        EXPECT_EQ(window->focusRingView(), holder) << "no ring shows where the keyboard is";
        // It is where Tab goes first in that pane: Shift+Tab leaves the pane.
        userinput::key(*window, Qt::Key_Tab, Qt::ShiftModifier);
        settle();
        const auto back = keyboardView(*window);
        EXPECT_TRUE(back && !back->isDescendantOf(*shownPane())) << "it skipped a control of the pane";
    }
    // From the bar, a click leaves the keyboard on the bar, whose arrows go
    // on from the tab clicked.
    ASSERT_TRUE(tabTo(bar)) << "Tab never reached the tab bar";
    clickSegment(bar, appearance);
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(bar));
    userinput::key(*window, Qt::Key_Right);
    settle();
    EXPECT_EQ(tabs->selectedTabViewItemIndex(), appearance + 1);
}

// The two choices for opening a found tag are radio buttons: Tab enters
// them once, at the chosen one, and the arrows move and choose, as in the
// desktop's other programs. Each had its own stop, the second reached by Tab
// though not chosen, and the arrows did nothing.
TEST_F(SettingsWindowInputTest, TheTagChoicesAreOneTabStopWhoseArrowsChoose) {
    config().searchForTags = true;
    config().selectingTagsInMainWindowLaunchAll = true;
    open();
    const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    const auto searchInTags = pane->checkboxSearchInTags.lock();
    const auto launchAll = pane->checkboxSearchInTagsLaunchAll.lock();
    const auto view = pane->checkboxSearchInTagsView.lock();
    const auto hover = pane->checkboxSelectTagsAndCategoriesOnHover.lock();
    ASSERT_TRUE(searchInTags && launchAll && view && hover);
    const auto on = [](const auto& b) { return b->state() == platform::ControlStateValue::on; };
    const auto holder = [&] { return std::dynamic_pointer_cast<platform::View>(window->firstResponder()); };

    ASSERT_TRUE(tabTo(searchInTags));
    expectTabOrder(*window, {searchInTags, launchAll, hover});
    expectTabOrder(*window, {hover, launchAll, searchInTags}, true);
    userinput::key(*window, Qt::Key_Tab);
    settle();
    ASSERT_EQ(holder(), launchAll);

    struct Case {
        const char* name;
        Qt::Key key;
        std::shared_ptr<platform::Button> chosen;
    };
    const std::vector<Case> cases{
        {"Down", Qt::Key_Down, view},        {"Down at the end", Qt::Key_Down, view}, {"Up", Qt::Key_Up, launchAll},
        {"Up at the start", Qt::Key_Up, launchAll}, {"Right", Qt::Key_Right, view},   {"Left", Qt::Key_Left, launchAll},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        userinput::key(*window, step.key);
        settle();
        EXPECT_EQ(holder(), step.chosen) << "the keyboard did not go with the choice";
        EXPECT_EQ(window->focusRingView(), step.chosen);
        EXPECT_TRUE(on(step.chosen)) << "the arrow did not choose";
        EXPECT_FALSE(on(step.chosen == view ? launchAll : view)) << "both are chosen";
        EXPECT_EQ(config().selectingTagsInMainWindowLaunchAll, step.chosen == launchAll);
    }

    // With the other chosen, Tab enters the pair there.
    userinput::key(*window, Qt::Key_Down);
    settle();
    ASSERT_TRUE(on(view));
    expectTabOrder(*window, {view, hover});
    expectTabOrder(*window, {hover, view, searchInTags}, true);

    // Switched off with their check box, the pair is no stop at all.
    userinput::key(*window, Qt::Key_Space);
    settle();
    ASSERT_FALSE(view->isEnabled());
    expectTabOrder(*window, {searchInTags, hover});
}

// The settings and the configuration window open together both keep the
// hotkeys paused (their recorders must get every chord). Closing the settings
// first brought the hotkeys back while the configuration window was still
// open: the global hotkey pressed there toggled the main window instead of
// reaching its recorder.
TEST_F(SettingsWindowInputTest, ClosingTheSettingsFirstLeavesTheHotkeysPausedForTheConfigurationWindow) {
    config().globalKeyCombo = combo(Key::space, mf::control | mf::option);
    frelt::HotKeyManager::shared()->registerHotKeys(frelt::HotKeyType::globalHotKey);
    const auto service = std::dynamic_pointer_cast<platform::HeadlessHotKeyService>(platform::HotKeyService::shared());
    ASSERT_TRUE(service);
    ASSERT_EQ(service->registrations().size(), 1u);
    const auto global = service->registrations().begin()->second;
    // Whether a press of the global hotkey ran its action, by its log line:
    // the main window it toggles is not made in this fixture.
    frelt::logging::setDebugLoggingEnabled(true);
    const auto pressRuns = [&] {
        const std::size_t before = loggedAfter("Global Hotkey executed").size();
        EXPECT_TRUE(service->press(global.keyCode, global.modifiers));
        // The action runs from the main queue.
        return runUntil([&] { return loggedAfter("Global Hotkey executed").size() > before; },
                        std::chrono::milliseconds(500));
    };

    const auto configuration = show(FreltWindowEnum::config);
    ASSERT_TRUE(configuration && configuration->isVisible());
    open();
    userinput::key(*window, Qt::Key_W, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(window->isVisible()) << "Ctrl+W did not close the settings";
    EXPECT_FALSE(pressRuns()) << "the global hotkey ran while the configuration window was open";

    userinput::key(*configuration, Qt::Key_W, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(configuration->isVisible()) << "Ctrl+W did not close the configuration window";
    EXPECT_TRUE(pressRuns()) << "the hotkeys did not come back once both windows were closed";
    frelt::logging::setDebugLoggingEnabled(false);
}

// Closing the settings saves them; the entries, which the window does not
// change, are left alone when nothing they store changed since they were
// read. The close copied every entry worth keeping on the main thread all
// the same, to find their archive as stored: with ten thousand entries a
// tenth of a second each time the window closed.
TEST_F(SettingsWindowInputTest, ClosingTheSettingsWithoutAChangeToTheEntriesCopiesNoEntry) {
    if (!ThreadAllocations::available()) GTEST_SKIP() << "heap blocks are counted in sanitizer builds only";
    constexpr int count = 1000;
    const auto names = storeAndLoadLinks(count);
    open();
    std::uint64_t taken = 0;
    {
        const ThreadAllocations counted;
        userinput::key(*window, Qt::Key_W, Qt::ControlModifier);
        settle();
        taken = counted.taken();
    }
    ASSERT_FALSE(window->isVisible()) << "Ctrl+W did not close the settings";
    EXPECT_LT(taken, std::uint64_t{count / 2}) << "the close copied the entries to save them";
    drain();
    EXPECT_EQ(storedEntryCount(), std::size_t{count});

    // An entry changed while the settings are open (by the main window's
    // popup, say) is stored by their close.
    open();
    const auto entry = frelt::DataStorage::shared()->allData()->first();
    ASSERT_TRUE(entry && *entry);
    (*entry)->setIsFavorite(true);
    userinput::key(*window, Qt::Key_W, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(window->isVisible());
    drain();
    const auto stored = config().defaults->dataForKey(frelt::DefaultsKeys::applicationData);
    ASSERT_TRUE(stored);
    const auto decoded = platform::KeyedUnarchiver::unarchiveTopLevelObject(*stored);
    ASSERT_TRUE(decoded && decoded.object.asArray() && !decoded.object.asArray()->empty());
    const auto first = decoded.object.asArray()->front().as<TableViewItem>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), names.front());
    EXPECT_TRUE(first->isFavorite()) << "the close did not store the changed entry";
}

TEST_F(SettingsWindowInputTest, EveryControlOfTheGeneralPaneIsSetByHandAndStoredWhenThePaneIsLeft) {
    auto& c = config();
    c.windowViewStyle = 0;
    c.clickType = 0;
    c.mainPopoverAnimated = false;
    c.searchForComments = false;
    c.searchForTags = false;
    c.selectingTagsInMainWindowLaunchAll = false;
    c.selectTagsAndCategoriesOnHover = false;
    c.alternateFolderBrowser = "";
    c.menubarIcon = c.availableMenubarIcons.at(0);
    c.globalKeyCombo = nullptr;
    ASSERT_GE(c.availableWindowStyles.size(), 2u);
    ASSERT_GE(c.availableClickTypes.size(), 2u);
    ASSERT_GE(c.availableMenubarIcons.size(), 3u);
    const auto files = root() / "apps" / "org.example.Files.desktop";
    std::filesystem::create_directories(files.parent_path());
    std::ofstream(files) << "[Desktop Entry]\nType=Application\nName=Files\nExec=files\n";
    open();
    const auto pane = tabs->selectedTabViewItemIndex() == tabIndex("ConfigViewControllerGeneral")
                          ? std::dynamic_pointer_cast<ConfigViewControllerGeneral>(
                                tabs->tabViewItems()[std::size_t(tabs->selectedTabViewItemIndex())]->viewController())
                          : clickTab<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    ASSERT_TRUE(pane);

    struct Step {
        const char* control;
        std::function<void()> act;
        std::function<void()> immediately;  // what the input did at once
    };
    const std::vector<Step> steps{
        {"main window pop-up", [&] { chooseAt(pane->popupButtonWindowType.lock(), 1); }, [] {}},
        {"animate check box", [&] { clickOn(pane->checkboxMainWindowAnimated.lock()); },
         [&] { EXPECT_TRUE(isOn(pane->checkboxMainWindowAnimated)); }},
        {"launching pop-up", [&] { chooseAt(pane->popupButtonClickType.lock(), 1); }, [] {}},
        {"tray icon pop-up (pictures)", [&] { chooseAt(pane->popupButtonMenuItem.lock(), 2); }, [] {}},
        {"global hotkey recorder",
         [&] { record(pane->globalHotkey.lock(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier); },
         [&] {
             EXPECT_TRUE(same(c.globalKeyCombo, combo(Key::k, mf::command | mf::option))) << "registered at once";
         }},
        {"search in comments", [&] { clickOn(pane->checkboxSearchInComments.lock()); }, [] {}},
        {"search in tags", [&] { clickOn(pane->checkboxSearchInTags.lock()); },
         [&] {
             EXPECT_TRUE(c.searchForTags) << "at once";
             EXPECT_TRUE(pane->checkboxSearchInTagsLaunchAll.lock()->isEnabled());
         }},
        {"launch all (radio)", [&] { clickOn(pane->checkboxSearchInTagsLaunchAll.lock()); },
         [&] {
             EXPECT_TRUE(c.selectingTagsInMainWindowLaunchAll);
             EXPECT_FALSE(isOn(pane->checkboxSearchInTagsView));
         }},
        {"show in the window (radio)", [&] { clickOn(pane->checkboxSearchInTagsView.lock()); },
         [&] { EXPECT_FALSE(c.selectingTagsInMainWindowLaunchAll); }},
        {"select on hover", [&] { clickOn(pane->checkboxSelectTagsAndCategoriesOnHover.lock()); }, [] {}},
        {"folder browser field",
         [&] {
             clickOn(pane->textfieldAlternateBrowser.lock());
             userinput::type(*window, "nautilus");
             settle();
         },
         [&] { EXPECT_EQ(c.alternateFolderBrowser, "") << "stored when the pane is left"; }},
        {"Choose... (file dialog)",
         [&] {
             const auto answer = userinput::answerFileDialog(QString::fromStdString(files.string()));
             const auto button = pane->view()->subviews();
             std::shared_ptr<platform::Button> choose;
             for (const auto& v : button)
                 if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == "Choose…") choose = b;
             ASSERT_TRUE(choose);
             clickOn(choose);
             EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no file dialog showed";
             EXPECT_TRUE(runUntil([&] { return pane->textfieldAlternateBrowser.lock()->stringValue() == files.string(); }));
         },
         [] {}},
        {"start at login", [&] { clickOn(pane->checkboxLaunchAtLogin.lock()); },
         [&] {
             drain();
             EXPECT_TRUE(AutoLaunchManager::shared()->isLoginItemEnabled()) << "once written";
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.control);
        step.act();
        step.immediately();
    }

    clickTab<ConfigViewControllerAdvanced>("ConfigViewControllerAdvanced");
    EXPECT_EQ(c.windowViewStyle, c.availableWindowStyles[1].index);
    EXPECT_TRUE(c.mainPopoverAnimated);
    EXPECT_EQ(c.clickType, c.availableClickTypes[1].index);
    EXPECT_EQ(c.menubarIcon, c.availableMenubarIcons[2]);
    EXPECT_TRUE(same(c.globalKeyCombo, combo(Key::k, mf::command | mf::option)));
    EXPECT_TRUE(c.searchForComments);
    EXPECT_TRUE(c.searchForTags);
    EXPECT_FALSE(c.selectingTagsInMainWindowLaunchAll);
    EXPECT_TRUE(c.selectTagsAndCategoriesOnHover);
    EXPECT_EQ(c.alternateFolderBrowser, files.string()) << "the chosen application replaced what was typed";
    EXPECT_TRUE(AutoLaunchManager::shared()->isLoginItemEnabled());
}

// The desktop's own startup settings may have switched the entry off in its
// file: the check box shows it off, and one click turns it on again.
TEST_F(SettingsWindowInputTest, TheLoginCheckBoxShowsAnEntryTheDesktopSwitchedOffAsOff) {
    const auto file = platform::LoginItem::autostartFile(AutoLaunchManager::launcherIdentifier);
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        SCOPED_TRACE(off);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Frelt\nExec=frelt\n" << off << "\n";
        open();
        const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
        ASSERT_TRUE(pane);
        drain();
        EXPECT_FALSE(isOn(pane->checkboxLaunchAtLogin)) << "the check box says it starts at login";
        clickOn(pane->checkboxLaunchAtLogin.lock());
        drain();
        EXPECT_TRUE(isOn(pane->checkboxLaunchAtLogin));
        EXPECT_TRUE(AutoLaunchManager::shared()->isLoginItemEnabled()) << "the click left the entry off";
        const auto text = platform::readWholeFile(file);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find(off), std::string::npos) << *text;
        window->close();
        settle();
    }
}

// A package may start the program for every user from an autostart folder
// of the system. The check box shows that entry as on, and a click that
// switches it off must keep the desktop from starting the program: the
// desktop starts the first entry of the name it finds, the user's first, so
// only a switched-off one of the user's own hides the system's.
TEST_F(SettingsWindowInputTest, TheLoginCheckBoxSwitchesOffAnEntryOfTheSystem) {
    const std::string name = std::string(AutoLaunchManager::launcherIdentifier) + ".desktop";
    const auto user = platform::Paths::configHome() / "autostart" / name;
    const auto system = platform::Paths::configDirs().front() / "autostart" / name;
    std::filesystem::create_directories(system.parent_path());
    std::ofstream(system) << "[Desktop Entry]\nType=Application\nName=Frelt\nExec=/usr/bin/frelt\n";
    // What the desktop will do at the next login, read as it reads it.
    const auto desktopStartsIt = [&] {
        for (const auto& file : {user, system}) {
            const auto text = platform::readWholeFile(file);
            if (!text) continue;
            return text->find("\nHidden=true\n") == std::string::npos &&
                   text->find("\nX-GNOME-Autostart-enabled=false\n") == std::string::npos;
        }
        return false;
    };

    open();
    auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    ASSERT_TRUE(pane);
    drain();
    EXPECT_TRUE(isOn(pane->checkboxLaunchAtLogin)) << "the program starts at login, the check box says it does not";
    clickOn(pane->checkboxLaunchAtLogin.lock());
    drain();
    EXPECT_FALSE(isOn(pane->checkboxLaunchAtLogin));
    EXPECT_FALSE(desktopStartsIt()) << "switched off, the system's entry still starts it";
    EXPECT_TRUE(std::filesystem::exists(system)) << "the system's file is not the user's to remove";
    window->close();
    settle();

    // Shown again, the check box tells the truth; a click switches it on.
    open();
    pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    ASSERT_TRUE(pane);
    drain();
    EXPECT_FALSE(isOn(pane->checkboxLaunchAtLogin));
    clickOn(pane->checkboxLaunchAtLogin.lock());
    drain();
    EXPECT_TRUE(desktopStartsIt());
    EXPECT_TRUE(AutoLaunchManager::shared()->isLoginItemEnabled());
}

// The entry cannot be written (a file stands where the autostart folder
// belongs): the check box must not claim that Frelt starts at login.
TEST_F(SettingsWindowInputTest, ALoginEntryThatCannotBeWrittenIsSaidAndNotShownAsOn) {
    std::filesystem::create_directories(platform::Paths::configHome());
    std::ofstream(platform::LoginItem::autostartFolder()) << "not a folder";
    open();
    const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    ASSERT_TRUE(pane);
    ASSERT_FALSE(isOn(pane->checkboxLaunchAtLogin));
    QString said;
    const auto alert = userinput::pressInMessageBox("OK", &said);
    clickOn(pane->checkboxLaunchAtLogin.lock());
    EXPECT_TRUE(runUntil([&] { return alert->done(); }, std::chrono::seconds(3))) << "the failure was not said";
    EXPECT_TRUE(said.contains("Frelt does not start when you log in")) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromStdString(platform::LoginItem::autostartFolder().string())))
        << said.toStdString();
    EXPECT_FALSE(isOn(pane->checkboxLaunchAtLogin)) << "the check box says Frelt starts at login";
    EXPECT_FALSE(AutoLaunchManager::shared()->isLoginItemEnabled());
}

// The autostart entry on a home that does not answer (a network home, a
// disk waking up): the General pane shows at once and takes clicks while the
// entry is read, its check box then showing what the entry says; a click on
// the check box shows at once, and the entry is written once the disk
// answers. The window waited for the disk at each.
TEST_F(SettingsWindowInputTest, TheLoginCheckBoxOnAHomeThatDoesNotAnswerLeavesTheWindowAnswering) {
    const auto file = platform::LoginItem::autostartFile(AutoLaunchManager::launcherIdentifier);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Frelt\nExec=frelt\n";
    config().searchForComments = false;
    // Another click of the pane, answered at once.
    const auto clickSearchInComments = [&](const std::shared_ptr<ConfigViewControllerGeneral>& pane, bool on) {
        clickOn(pane->checkboxSearchInComments.lock());
        EXPECT_EQ(isOn(pane->checkboxSearchInComments), on) << "the click was not answered";
    };
    std::shared_ptr<ConfigViewControllerGeneral> pane;
    {
        testsupport::SlowDisk disk(platform::LoginItem::autostartFolder());
        open();
        pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
        ASSERT_TRUE(pane);
        ASSERT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the entry was never read";
        clickSearchInComments(pane, true);
        EXPECT_FALSE(isOn(pane->checkboxLaunchAtLogin)) << "the pane answered only once the disk had";
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
        disk.release();
        EXPECT_TRUE(runUntil([&] { return isOn(pane->checkboxLaunchAtLogin); })) << "the entry's state never showed";
    }
    testsupport::SlowDisk disk(platform::LoginItem::autostartFolder());
    clickOn(pane->checkboxLaunchAtLogin.lock());
    EXPECT_FALSE(isOn(pane->checkboxLaunchAtLogin)) << "the click did not show";
    ASSERT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the entry was never written";
    clickSearchInComments(pane, false);
    EXPECT_TRUE(std::filesystem::exists(file)) << "the window answered only once the disk had";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
    disk.release();
    EXPECT_TRUE(runUntil([&] { return !std::filesystem::exists(file); })) << "the entry was never removed";
    drain();
    EXPECT_FALSE(isOn(pane->checkboxLaunchAtLogin));
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

TEST_F(SettingsWindowInputTest, EveryControlOfTheAppearancePaneIsSetByHandAndStoredWhenThePaneIsLeft) {
    auto& c = config();
    c.showPathInMainView = false;
    c.useSmallModeInMainView = false;
    c.sidebarCategoriesShowNumberOfElementInSidebar = false;
    c.hotkeyBorder = false;
    c.translucentBackgroundRight = false;
    c.entryBackgroundAlphaValue = 0.2f;
    c.mainWindowWidth = allMainWindowWidths().front();
    c.mainWindowHeight = allMainWindowHeights().front();
    for (std::size_t i = 0; i < ConfigViewControllerAppearance::categoryCount; ++i)
        ConfigViewControllerAppearance::setShowFlag(c, ConfigViewControllerAppearance::categories()[i], false);
    open();
    const auto pane = clickTab<ConfigViewControllerAppearance>("ConfigViewControllerAppearance");
    ASSERT_TRUE(pane);

    // Each category: ticked by a click, its recorder (enabled by the tick)
    // given Ctrl+Alt and a digit.
    for (std::size_t i = 0; i < ConfigViewControllerAppearance::categoryCount; ++i) {
        SCOPED_TRACE("category " + std::to_string(i));
        const auto recorder = pane->categoryHotkeys[i].lock();
        EXPECT_FALSE(recorder->isEnabled());
        clickOn(pane->categoryCheckboxes[i].lock());
        ASSERT_TRUE(isOn(pane->categoryCheckboxes[i]));
        ASSERT_TRUE(recorder->isEnabled()) << "the tick enables the recorder";
        record(recorder, Qt::Key(Qt::Key_1 + int(i)), Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(same(recorder->keyCombo(), combo(digitKeys[i], mf::command | mf::option)))
            << "the chord did not reach the recorder";
    }
    for (const auto& box : {pane->checkboxShowNumberOfElementInSidebar, pane->checkboxShowPathInMainView,
                            pane->checkboxUseSmallModeInMainView, pane->checkboxDrawBorderAroundHotkey,
                            pane->checkboxTranslucentBackgroundRight}) {
        SCOPED_TRACE(box.lock()->title());
        clickOn(box.lock());
        EXPECT_TRUE(isOn(box));
    }
    chooseAt(pane->mainWindowWidth.lock(), 1);
    chooseAt(pane->mainWindowHeight.lock(), 2);

    // The slider dragged from its knob to the far end: the value follows
    // the drag, and the knob is drawn where the value is while it moves.
    const auto slider = pane->backgroundColorIntensity.lock();
    ASSERT_TRUE(slider);
    const platform::Rect b = slider->bounds();
    const double knobX = b.minX() + b.width() * 0.2;
    userinput::press(*window, slider->convertPointToWindow({knobX, b.midY()}));
    userinput::moveTo(*window, slider->convertPointToWindow({b.minX() + b.width() * 0.5, b.midY()}));
    settle();
    EXPECT_NEAR(slider->doubleValue(), 50, 6) << "the value follows the knob while dragging";
    userinput::moveTo(*window, slider->convertPointToWindow({b.maxX() + 40, b.midY()}));
    userinput::release(*window, slider->convertPointToWindow({b.maxX() + 40, b.midY()}));
    settle();
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 100);

    clickTab<ConfigViewControllerAdvanced>("ConfigViewControllerAdvanced");
    for (std::size_t i = 0; i < ConfigViewControllerAppearance::categoryCount; ++i) {
        const auto category = ConfigViewControllerAppearance::categories()[i];
        EXPECT_TRUE(ConfigViewControllerAppearance::showFlag(c, category)) << "category " << i;
        EXPECT_TRUE(same(ConfigViewControllerAppearance::keyCombo(c, category),
                         combo(digitKeys[i], mf::command | mf::option)))
            << "category " << i;
    }
    EXPECT_TRUE(c.sidebarCategoriesShowNumberOfElementInSidebar);
    EXPECT_TRUE(c.showPathInMainView);
    EXPECT_TRUE(c.useSmallModeInMainView);
    EXPECT_TRUE(c.hotkeyBorder);
    EXPECT_TRUE(c.translucentBackgroundRight);
    EXPECT_EQ(c.mainWindowWidth, allMainWindowWidths()[1]);
    EXPECT_EQ(c.mainWindowHeight, allMainWindowHeights()[2]);
    EXPECT_FLOAT_EQ(c.entryBackgroundAlphaValue, 1.0f);
}

TEST_F(SettingsWindowInputTest, TheAdvancedPanesCheckBoxAndButtonsWorkByClicks) {
    auto& c = config();
    c.setDebugLogging(false);
    c.neverRemindMeRenameTagDialog = true;
    c.neverRemindMeRemoveTagDialog = true;
    open();
    const auto pane = clickTab<ConfigViewControllerAdvanced>("ConfigViewControllerAdvanced");
    ASSERT_TRUE(pane);
    auto button = [&](const std::string& title) {
        for (const auto& v : pane->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == title) return b;
        ADD_FAILURE() << "no button " << title;
        return std::shared_ptr<platform::Button>();
    };

    clickOn(pane->checkBoxEnableDebugLogging.lock());
    clickOn(button("Reset Warnings"));
    EXPECT_FALSE(c.neverRemindMeRenameTagDialog);
    EXPECT_FALSE(c.neverRemindMeRemoveTagDialog);

    const auto report = root() / "report.txt";
    const auto answer = userinput::answerFileDialog(QString::fromStdString(report.string()));
    clickOn(button("Export Diagnostics…"));
    EXPECT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog showed";
    EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(report); })) << "the report was not written";

    clickTab<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    EXPECT_TRUE(c.debugLogging()) << "the tick is stored when the pane is left";
}

// The diagnostics report is made to be handed on; a link that carries its
// password went into it as it was. The password is left out, the rest of
// each link kept; links without one, and files, are listed unchanged.
TEST_F(SettingsWindowInputTest, TheDiagnosticsReportKeepsLinksPasswordsOut) {
    const std::vector<std::pair<std::string, std::string>> links{
        {"https://alice:s3cret@example.org/inbox?x=1", "https://alice:***@example.org/inbox?x=1"},
        {"ftp://bob:pa:ss@w0rd@files.example.org", "ftp://bob:***@files.example.org"},
        {"sftp://carol@example.org/a:b@c", "sftp://carol@example.org/a:b@c"},
        {"https://example.org/mail@home:secretary", "https://example.org/mail@home:secretary"},
        {"mailto:dave@example.org", "mailto:dave@example.org"},
    };
    for (const auto& [url, shown] : links)
        ASSERT_EQ(DataStorage::shared()->addToAllData(TableViewItem::initForURL(url, url, "")),
                  DataStorage::addResultAdded)
            << url;
    const auto file = root() / "data" / "a:b@c" / "plan.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    ASSERT_EQ(DataStorage::shared()->addToAllData(TableViewItem::initForExternalNonSpotlightObject(file.string())),
              DataStorage::addResultAdded);
    drain();
    const auto exportButton = exportDiagnosticsButton();
    ASSERT_TRUE(exportButton);

    const auto report = root() / "report.txt";
    const auto answer = userinput::answerFileDialog(QString::fromStdString(report.string()));
    clickOn(exportButton);
    ASSERT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog showed";
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(report); })) << "the report was not written";
    drain();
    const auto read = platform::readWholeFile(report);
    ASSERT_TRUE(read);
    const std::string& written = *read;
    EXPECT_EQ(written.find("s3cret"), std::string::npos) << "a password went into the report";
    EXPECT_EQ(written.find("w0rd"), std::string::npos) << "a password went into the report";
    for (const auto& [url, shown] : links)
        EXPECT_NE(written.find("url -> [" + shown + "]"), std::string::npos) << "not listed as " << shown;
    EXPECT_NE(written.find("file -> [" + file.string() + "]"), std::string::npos) << "a file's path was changed";
}

// The diagnostics report saved into a folder on a disk that does not answer
// (a network volume): the pane takes the next click at once, and the report
// is written once the disk answers. The place was looked at and the report
// written on the window's thread, where the hung disk held the window.
TEST_F(SettingsWindowInputTest, TheDiagnosticsReportSavedOnASlowDiskLeavesTheWindowAnswering) {
    auto& c = config();
    c.setDebugLogging(false);
    const auto exportButton = exportDiagnosticsButton();
    ASSERT_TRUE(exportButton);
    const auto pane = showPane<ConfigViewControllerAdvanced>("ConfigViewControllerAdvanced");
    ASSERT_TRUE(pane);
    const auto slow = root() / "slow";
    std::filesystem::create_directories(slow);
    const auto report = slow / "report.txt";

    std::optional<testsupport::SlowDisk> disk;
    const auto answer = userinput::answerFileDialog(QString::fromStdString(report.string()), [&] { disk.emplace(slow); });
    clickOn(exportButton);
    ASSERT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog showed";
    ASSERT_TRUE(eventually([&] { return disk && disk->looks() > 0; })) << "the place was never looked at";
    clickOn(pane->checkBoxEnableDebugLogging.lock());
    EXPECT_EQ(pane->checkBoxEnableDebugLogging.lock()->state(), platform::ControlStateValue::on)
        << "the click on the check box did nothing";
    EXPECT_FALSE(std::filesystem::exists(report)) << "the window answered only once the disk had";
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";

    disk->release();
    EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(report); })) << "the report was not written";
    drain();
    EXPECT_EQ(disk->looksOnMainThread(), 0);
}

// An entry whose file lies on a disk that does not answer (a network
// volume): the report's save dialog comes at once and the pane takes the
// next click while the disk hangs; the report, the entry found there, is
// written once the disk answers. Every entry was looked at on the window's
// thread before the dialog came, where the hung disk held the window (and a
// hundred thousand entries held it for seconds).
TEST_F(SettingsWindowInputTest, TheDiagnosticsReportOfAnEntryOnASlowDiskLeavesTheWindowAnswering) {
    auto& c = config();
    c.setDebugLogging(false);
    // Not in the folder the dialog shows, whose icons would wait for it too.
    const auto slow = root() / "volume" / "slow";
    const auto file = slow / "plan.txt";
    std::filesystem::create_directories(slow);
    std::ofstream(file) << "x";
    const auto entry = TableViewItem::initForExternalNonSpotlightObject(file.string());
    ASSERT_EQ(DataStorage::shared()->addToAllData(entry), DataStorage::addResultAdded);
    drain();
    const auto exportButton = exportDiagnosticsButton();
    ASSERT_TRUE(exportButton);
    const auto pane = showPane<ConfigViewControllerAdvanced>("ConfigViewControllerAdvanced");
    ASSERT_TRUE(pane);
    const auto report = root() / "report.txt";

    // Its volume was mounted again: what was known of the file no longer tells.
    entry->reachabilityMayHaveChanged();
    testsupport::SlowDisk disk(slow, std::chrono::seconds(5));
    const auto answer = userinput::answerFileDialog(QString::fromStdString(report.string()));
    clickOn(exportButton);
    ASSERT_TRUE(runUntil([&] { return answer->done(); })) << "no save dialog showed";
    ASSERT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the entry's file was never looked at";
    clickOn(pane->checkBoxEnableDebugLogging.lock());
    EXPECT_EQ(pane->checkBoxEnableDebugLogging.lock()->state(), platform::ControlStateValue::on)
        << "the click on the check box did nothing";
    EXPECT_FALSE(std::filesystem::exists(report)) << "the window answered only once the disk had";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

    disk.release();
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(report); })) << "the report was not written";
    drain();
    const auto written = platform::readWholeFile(report);
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("  file -> [" + file.string() + "]; Tags: [] ; isVisible: true ; isReachable: true ;"),
              std::string::npos)
        << *written;
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

TEST_F(SettingsWindowInputTest, ARecorderThatTookAChordLeavesNoFocusRingBehind) {
    auto& c = config();
    c.globalKeyCombo = nullptr;
    ConfigViewControllerAppearance::setShowFlag(c, ConfigViewControllerAppearance::categories()[0], false);
    struct Case {
        const char* name;
        std::function<void()> recordAndLeave;
    };
    const std::vector<Case> cases{
        {"global hotkey, then Tab",
         [&] {
             const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
             record(pane->globalHotkey.lock(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
             userinput::key(*window, Qt::Key_Tab);
         }},
        {"global hotkey, then a click on a check box",
         [&] {
             const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
             record(pane->globalHotkey.lock(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
             clickOn(pane->checkboxSearchInComments.lock());
         }},
        {"a category's recorder, then a click on a check box",
         [&] {
             const auto pane = showPane<ConfigViewControllerAppearance>("ConfigViewControllerAppearance");
             clickOn(pane->categoryCheckboxes[0].lock());
             record(pane->categoryHotkeys[0].lock(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
             clickOn(pane->checkboxUseSmallModeInMainView.lock());
         }},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        open();
        QWidget* widget = widgetOf(*window);
        ASSERT_NE(widget, nullptr);
        step.recordAndLeave();
        settle();
        EXPECT_TRUE(matchesImage(onScreen(widget), repaintedWhole(widget), "settings-recorder-ring", PictureTolerance{8, 0.0}))
            << "the window shows a focus ring it no longer draws";
        FreltWindow::closeWindow(FreltWindowEnum::settings);
        settle();
    }
}

// Space on a recorder's clear button, reached by Tab, cleared the hotkey and
// the button went, taking the keyboard with it: no ring showed anywhere, and
// the next Tab began again at the tab bar. The keyboard goes on to the
// control after the button.
TEST_F(SettingsWindowInputTest, SpaceOnARecordersClearButtonPassesTheKeyboardOn) {
    config().globalKeyCombo = combo(Key::k, mf::command | mf::option);
    open();
    const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    const auto recorder = pane->globalHotkey.lock();
    ASSERT_TRUE(recorder && recorder->clearButtonMode() == ClearButtonMode::whenRecorded);
    const auto clearButton = recorder->clearButton();
    ASSERT_TRUE(tabTo(clearButton)) << "Tab never reached the clear button";
    const auto after = clearButton->nextValidKeyView();
    ASSERT_TRUE(after && after != clearButton);

    userinput::key(*window, Qt::Key_Space);
    settle();
    EXPECT_FALSE(config().globalKeyCombo) << "Space did not clear the hotkey";
    EXPECT_TRUE(clearButton->isHidden());
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(after))
        << "the keyboard did not go on to the next control";
    EXPECT_EQ(window->focusRingView(), after) << "no ring shows where the keyboard is";
    EXPECT_FALSE(recorder->isRecording);
}

// The folder browser's field and its Choose button are reached by Tab in
// the order they stand, and Shift-Tab goes back the same way: the button,
// which starts a little higher than the field, came before it.
TEST_F(SettingsWindowInputTest, TabReachesTheFolderBrowsersFieldBeforeItsChooseButton) {
    open();
    const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    const auto hover = pane->checkboxSelectTagsAndCategoriesOnHover.lock();
    const auto field = pane->textfieldAlternateBrowser.lock();
    const auto login = pane->checkboxLaunchAtLogin.lock();
    std::shared_ptr<platform::View> choose;
    for (const auto& view : pane->view()->subviews())
        if (const auto button = std::dynamic_pointer_cast<platform::Button>(view); button && button->title() == "Choose…")
            choose = button;
    ASSERT_TRUE(hover && field && login && choose);
    ASSERT_TRUE(tabTo(hover)) << "Tab never reached the sidebar's check box";
    expectTabOrder(*window, {hover, field, choose, login});
    expectTabOrder(*window, {login, choose, field, hover}, true);
}

// The preview shows an entry row as the main window lays it out: with the
// path switched off by a click, the name stands in the middle of the row, as
// it does in the list, not at its top above an empty line; switched on again,
// it stands above the path.
TEST_F(SettingsWindowInputTest, ThePreviewsNameStandsWhereTheListPutsItAsThePathIsSwitched) {
    config().showPathInMainView = true;
    open();
    const auto pane = showPane<ConfigViewControllerAppearance>("ConfigViewControllerAppearance");
    const auto name = pane->mainViewPreviewAppName.lock();
    const auto path = pane->mainViewPreviewPath.lock();
    const auto row = pane->mainViewPreviewBackground.lock();
    const auto box = pane->checkboxShowPathInMainView.lock();
    ASSERT_TRUE(name && path && row && box);
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "path shown" : "path hidden");
        clickOn(box);
        ASSERT_EQ(isOn(box), shown);
        ASSERT_EQ(path->isHidden(), !shown);
        if (shown) {
            EXPECT_LE(name->frame().maxY(), path->frame().minY()) << "the name lies over the path";
            EXPECT_GE(name->frame().minY(), row->frame().minY()) << "the name lies above the row";
        } else {
            EXPECT_NEAR(name->frame().midY(), row->frame().midY(), 1) << "the name is not in the middle of the row";
        }
    }
}

// A category unticked gives up its hotkey at once: ticked again, its
// recorder takes the same chord back, and another category may have it. The
// unticked category's hotkey stayed registered until the pane was left, and
// both were refused as "in use" though nothing would have held it.
TEST_F(SettingsWindowInputTest, AnUntickedCategorysHotkeyCanBeRecordedAgainAtOnce) {
    auto& c = config();
    using Appearance = ConfigViewControllerAppearance;
    for (const auto category : Appearance::categories()) {
        Appearance::setShowFlag(c, category, true);
        Appearance::keyCombo(c, category) = nullptr;
    }
    const auto chord = combo(Key::one, mf::command | mf::option);
    struct Case {
        const char* name;
        std::size_t takenBy;  // the category that records the chord again
    };
    for (const Case& step : {Case{"the same category, ticked again", 1}, Case{"another category", 5}}) {
        SCOPED_TRACE(step.name);
        open();
        const auto pane = showPane<Appearance>("ConfigViewControllerAppearance");
        const auto folders = pane->categoryCheckboxes[1].lock();
        record(pane->categoryHotkeys[1].lock(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(same(Appearance::keyCombo(c, Appearance::categories()[1]), chord)) << "the first recording";
        clickOn(folders);
        ASSERT_FALSE(isOn(folders));
        if (step.takenBy == 1) {
            clickOn(folders);
            ASSERT_TRUE(isOn(folders));
        }
        const auto recorder = pane->categoryHotkeys[step.takenBy].lock();
        record(recorder, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(same(recorder->keyCombo(), chord)) << "the chord was refused";
        userinput::key(*window, Qt::Key_W, Qt::ControlModifier);
        settle();
        ASSERT_FALSE(window->isVisible());
        EXPECT_TRUE(same(Appearance::keyCombo(c, Appearance::categories()[step.takenBy]), chord));
        EXPECT_TRUE(HotKeyCenter::shared()->isRegistered(*chord)) << "the hotkey does not work after closing";
        Appearance::keyCombo(c, Appearance::categories()[step.takenBy]) = nullptr;
        Appearance::setShowFlag(c, Appearance::categories()[1], true);
        HotKeyManager::shared()->registerHotKeys(HotKeyType::categoryKey);
    }
}

// Tab from the tab bar goes down the categories, each check box before its
// recorder (and the clear button of a recorded one), past the recorder of a
// hidden category, then down the column beside them to the slider, and on
// to the tab bar again; Shift-Tab goes back the same way. Tab went by the
// rows' heights instead: from the tab bar into the first recorder, hopping
// between the two columns, and on to the preview's Hotkey, which is only a
// picture.
TEST_F(SettingsWindowInputTest, TabGoesDownTheAppearanceCategoriesAndThenTheColumnBesideThem) {
    auto& c = config();
    using Appearance = ConfigViewControllerAppearance;
    for (const auto category : Appearance::categories()) Appearance::setShowFlag(c, category, true);
    Appearance::setShowFlag(c, Appearance::categories()[2], false);
    Appearance::keyCombo(c, Appearance::categories()[0]) = combo(Key::one, mf::command | mf::option);
    open();
    const auto pane = showPane<Appearance>("ConfigViewControllerAppearance");
    const auto bar = tabs->tabBar.lock();
    std::vector<std::shared_ptr<platform::View>> order{bar};
    for (std::size_t i = 0; i < Appearance::categoryCount; ++i) {
        order.push_back(pane->categoryCheckboxes[i].lock());
        const auto recorder = pane->categoryHotkeys[i].lock();
        if (i == 2) {
            ASSERT_FALSE(recorder->isEnabled()) << "the hidden category's recorder is enabled";
            continue;
        }
        order.push_back(recorder);
        if (i == 0) order.push_back(recorder->clearButton());
    }
    for (const auto& outlet : {pane->checkboxShowNumberOfElementInSidebar, pane->checkboxShowPathInMainView,
                               pane->checkboxUseSmallModeInMainView, pane->checkboxDrawBorderAroundHotkey,
                               pane->checkboxTranslucentBackgroundRight})
        order.push_back(outlet.lock());
    order.insert(order.end(), {pane->mainWindowWidth.lock(), pane->mainWindowHeight.lock(),
                               pane->backgroundColorIntensity.lock(), bar});
    for (const auto& view : order) ASSERT_TRUE(view);

    ASSERT_TRUE(tabTo(bar)) << "Tab never reached the tab bar";
    expectTabOrder(*window, order);
    std::reverse(order.begin(), order.end());
    expectTabOrder(*window, order, true);
    EXPECT_TRUE(same(Appearance::keyCombo(c, Appearance::categories()[0]), combo(Key::one, mf::command | mf::option)))
        << "passing through the recorders changed a hotkey";
}

TEST_F(SettingsWindowInputTest, APopUpButtonReachedByTabOpensItsMenuFromTheKeyboard) {
    open();
    const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    const auto popUp = pane->popupButtonWindowType.lock();
    ASSERT_TRUE(popUp && popUp->numberOfItems() >= 2);
    ASSERT_TRUE(tabTo(popUp)) << "Tab never reached the pop-up button";
    EXPECT_EQ(window->focusRingView(), popUp) << "the focused pop-up button shows no ring";
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const std::vector<Case> cases{
        {"Space", Qt::Key_Space, Qt::NoModifier},     {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Down", Qt::Key_Down, Qt::NoModifier},       {"Up", Qt::Key_Up, Qt::NoModifier},
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier}, {"Alt+Up", Qt::Key_Up, Qt::AltModifier},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        // The open menu starts at the chosen item: the arrow in the menu goes
        // to the other of the first two, Return takes it.
        const long before = popUp->indexOfSelectedItem();
        const long wanted = before == 0 ? 1 : 0;
        const auto answer = userinput::pressInMenu({wanted > before ? Qt::Key_Down : Qt::Key_Up, Qt::Key_Return});
        userinput::key(*window, step.key, step.modifiers);
        settle();
        EXPECT_TRUE(answer->done()) << "no menu opened";
        EXPECT_EQ(popUp->indexOfSelectedItem(), wanted) << "the item chosen with the keyboard is not selected";
        EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(popUp))
            << "the keyboard left the pop-up button";
    }
}

TEST_F(SettingsWindowInputTest, TheIntensitySliderIsReachedByTabAndMovedByKeys) {
    config().entryBackgroundAlphaValue = 0.2f;
    open();
    const auto pane = showPane<ConfigViewControllerAppearance>("ConfigViewControllerAppearance");
    const auto slider = pane->backgroundColorIntensity.lock();
    ASSERT_TRUE(slider);
    ASSERT_NEAR(slider->doubleValue(), 20, 1e-4);
    ASSERT_TRUE(tabTo(slider)) << "Tab never reached the slider";
    EXPECT_EQ(window->focusRingView(), slider) << "the focused slider shows no ring";
    struct Case {
        const char* name;
        Qt::Key key;
        double value;
    };
    const std::vector<Case> cases{
        {"Right", Qt::Key_Right, 21},      {"Up", Qt::Key_Up, 22},   {"Left", Qt::Key_Left, 21},
        {"Down", Qt::Key_Down, 20},        {"Page Up", Qt::Key_PageUp, 30}, {"Page Down", Qt::Key_PageDown, 20},
        {"End", Qt::Key_End, 100},         {"Right at the end", Qt::Key_Right, 100},
        {"Home", Qt::Key_Home, 0},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        userinput::key(*window, step.key);
        settle();
        EXPECT_NEAR(slider->doubleValue(), step.value, 1e-4);
        EXPECT_NEAR(pane->backgroundColorIntensityValue, step.value / 100, 1e-6) << "the move sent no action";
    }

    // A click on the slider gives it the keyboard too.
    userinput::key(*window, Qt::Key_Tab);
    settle();
    ASSERT_NE(window->firstResponder(), std::static_pointer_cast<platform::Responder>(slider));
    const platform::Rect b = slider->bounds();
    userinput::click(*window, slider->convertPointToWindow({b.minX() + b.width() / 2, b.midY()}));
    settle();
    const double clicked = slider->doubleValue();
    userinput::key(*window, Qt::Key_Right);
    settle();
    EXPECT_NEAR(slider->doubleValue(), clicked + 1, 1e-4) << "the arrow after a click did not move the slider";
}

TEST_F(SettingsWindowInputTest, TheGlobalHotkeyRecorderIsReachedByTabAndRecords) {
    auto& c = config();
    c.globalKeyCombo = nullptr;
    open();
    const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    const auto recorder = pane->globalHotkey.lock();
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(tabTo(recorder)) << "Tab never reached the recorder";
    EXPECT_TRUE(recorder->isRecording) << "the recorder focused by Tab does not record";
    userinput::key(*window, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_TRUE(same(c.globalKeyCombo, combo(Key::k, mf::command | mf::option)));

    // Shift+Tab goes back past it, as Tab goes on: neither is recorded.
    ASSERT_TRUE(tabTo(recorder));
    userinput::key(*window, Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    EXPECT_NE(window->firstResponder(), std::static_pointer_cast<platform::Responder>(recorder));
    EXPECT_TRUE(same(c.globalKeyCombo, combo(Key::k, mf::command | mf::option))) << "Shift+Tab was recorded";
}

// Under Wayland the desktop's shortcut portal makes key combinations global
// hotkeys, but a double tap is seen only while a Frelt window has the
// focus: one recorded took the global hotkey away from every other program
// without a word.
TEST_F(SettingsWindowInputTest, ADoubleTapRecordedWhereItWorksOnlyInFreltSaysSo) {
    struct PortalLike : platform::HeadlessHotKeyService {
        std::optional<std::string> doubleTapLimitation() const override {
            return "The desktop gives programs global hotkeys for key combinations only.";
        }
    };
    platform::HotKeyService::setShared(std::make_shared<PortalLike>());
    auto& c = config();
    c.globalKeyCombo = combo(Key::space, mf::command | mf::option);
    (void)HotKeyManager::shared();
    open();
    const auto pane = showPane<ConfigViewControllerGeneral>("ConfigViewControllerGeneral");
    const auto recorder = pane->globalHotkey.lock();
    ASSERT_TRUE(recorder);
    // The alerts as they show, each answered with Return.
    std::vector<std::pair<std::string, std::string>> alerts;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        alerts.emplace_back(box->text().toStdString(), box->informativeText().toStdString());
        QTest::keyClick(box, Qt::Key_Return);
    });
    watch.start();
    clickOn(recorder);
    ASSERT_TRUE(recorder->isRecording);
    for (int tap = 0; tap < 2; ++tap) {
        userinput::key(*window, Qt::Key_Control, Qt::ControlModifier);
        settle();
    }
    ASSERT_TRUE(c.globalKeyCombo && c.globalKeyCombo->doubledModifiers()) << "no double tap was recorded";
    drain();
    settle();
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                          {"The hotkey double Ctrl works only while a Frelt window has the focus",
                           "The desktop gives programs global hotkeys for key combinations only."}}));
    // A key combination recorded after it is no news.
    clickOn(recorder);
    userinput::key(*window, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    drain();
    settle();
    EXPECT_TRUE(same(c.globalKeyCombo, combo(Key::k, mf::command | mf::option)));
    EXPECT_EQ(alerts.size(), 1u);
}

}  // namespace

// Tab and Shift+Tab each go round every control of every pane that takes the
// keyboard, the help texts beside the lists too, with the help files there
// and without them. Without its file a list pane's help text was left an
// empty text that could be typed into and kept Tab (it typed a tab), so Tab
// never went on from it to the add and remove buttons under the list.
TEST_F(SettingsWindowInputTest, TabAndShiftTabReachEveryControlOfEveryPane) {
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> helpFolder;
    };
    const auto empty = root() / "no-help";
    std::filesystem::create_directories(empty);
    const Case cases[] = {{"help texts shown", std::filesystem::path(FRELT_SOURCE_DIR) / "resources"},
                          {"help files missing", empty}};
    struct Restore {
        ~Restore() { CustomMarkdownTextView::setResourceFolder(std::nullopt); }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomMarkdownTextView::setResourceFolder(c.helpFolder);
        open();
        if (HasFatalFailure()) return;
        clickEveryTab([&](const auto&, const auto& controller) {
            settle();
            const auto pane = controller->view();
            // The pane's own stops: not a row's controls (the list is the stop).
            std::vector<std::shared_ptr<platform::View>> stops;
            pane->forEachInTree([&](platform::View& v) {
                if (!v.canBecomeKeyView()) return;
                for (auto up = v.superview(); up; up = up->superview())
                    if (std::dynamic_pointer_cast<platform::TableView>(up)) return;
                stops.push_back(std::static_pointer_cast<platform::View>(v.shared_from_this()));
            });
            ASSERT_FALSE(stops.empty());
            for (const bool back : {false, true}) {
                SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
                std::vector<std::shared_ptr<platform::View>> reached;
                for (int presses = 0; presses < 2 * int(stops.size()) + 4; ++presses) {
                    userinput::key(*window, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
                    settle();
                    auto view = std::dynamic_pointer_cast<platform::View>(window->firstResponder());
                    // A field being edited holds the keyboard through its editor.
                    if (auto editor = std::dynamic_pointer_cast<platform::TextView>(view); editor && editor->isFieldEditor())
                        view = std::dynamic_pointer_cast<platform::View>(editor->delegate());
                    if (view) reached.push_back(view);
                }
                for (const auto& stop : stops) {
                    const platform::Rect r = stop->convertRectToView(stop->bounds(), nullptr);
                    EXPECT_NE(std::find(reached.begin(), reached.end(), stop), reached.end())
                        << "never reached: a control at " << int(r.minX()) << ", " << int(r.minY()) << " by "
                        << int(r.width()) << " x " << int(r.height());
                }
            }
        });
        if (HasFatalFailure()) return;
        window->close();
        window.reset();
        tabs.reset();
        settle();
    }
}
