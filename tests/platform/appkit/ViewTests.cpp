/*
 * Checks views inside a window: coordinates, order, resizing, painting and appearance, then
 * storyboard scenes, screens and the include lines of the kit's headers. Views are built bare,
 * hung under a window's content view, changed and read back through their getters; where events or
 * paint requests matter, a shared call list or a headless backend records them in order. The scene
 * tests register factories in the registry that Storyboard looks names up in. Several tests change
 * program-wide state, such as the appearance, the pointer's place or the list of screens, and
 * leave it changed, so the defaults other tests start from depend on the reset between tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KitTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowController.h"
#include "platform/foundation/SingleInstance.h"
#include "support/FreltTest.h"
#include "support/KitHarness.h"

using namespace platform;
using kittest::Calls;
using kittest::ResponderView;

namespace {

class ViewTest : public FreltTest {
protected:
    // Shared with the ResponderViews a test builds, so what several views were told lands in one
    // list in the order it happened.
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

TEST_F(ViewTest, PointsConvertThroughFramesAndScrolledBounds) {
    auto window = std::make_shared<Window>(Rect(50, 60, 400, 300));
    auto outer = std::make_shared<View>(Rect(10, 20, 200, 200));
    auto clip = std::make_shared<View>(Rect(5, 5, 100, 100));
    auto inner = std::make_shared<View>(Rect(0, 300, 100, 40));
    window->contentView()->addSubview(outer);
    outer->addSubview(clip);
    clip->addSubview(inner);
    // A superview's bounds origin is subtracted on the way up, so inner, at y 300 in clip, shows
    // at 300 - 280 = 20 from clip's top edge.
    clip->setBoundsOrigin({0, 280});  // scrolled down by 280

    // Going up: (1, 2) plus inner's origin is (1, 302) in clip, (1, 22) after the scroll, (6, 27)
    // in outer and (16, 47) in the window, whose content view starts at the origin.
    EXPECT_EQ(inner->convertPointToWindow({1, 2}), (Point{16, 47}));
    EXPECT_EQ(inner->convertPointFromWindow({16, 47}), (Point{1, 2}));
    EXPECT_EQ(inner->convertPointToView({1, 2}, outer), (Point{6, 27}));
    EXPECT_EQ(outer->convertPointFromView({1, 2}, inner), (Point{6, 27}));
    // The window's own origin comes on top: inner's corner is at (15, 45) in the window, and
    // adding (50, 60) gives (65, 105).
    EXPECT_EQ(*inner->frameInScreen(), Rect(65, 105, 100, 40));
    EXPECT_EQ(inner->visibleRect(), Rect(0, 0, 100, 40));
    // Clip now shows y 230 to 330 of its contents. Inner spans 300 to 340 there, so the upper 30
    // of its 40 remain visible.
    clip->setBoundsOrigin({0, 230});
    EXPECT_EQ(inner->visibleRect(), Rect(0, 0, 100, 30)) << "the clip view cuts off the bottom";
    clip->setBoundsOrigin({0, 280});

    // The hit test has to apply the same scroll offset as the conversions, or the point would miss
    // inner's frame at y 300.
    EXPECT_EQ(window->contentView()->hitTest({16, 47}), inner);
    inner->setHidden(true);
    // A hidden view is passed over and the point falls to what lies behind it, here its superview.
    EXPECT_EQ(window->contentView()->hitTest({16, 47}), clip);
    EXPECT_TRUE(inner->isHiddenOrHasHiddenAncestor());
    inner->setHidden(false);
    outer->setHidden(true);
    EXPECT_TRUE(inner->isHiddenOrHasHiddenAncestor());
    // Hiding outer takes its whole subtree out of hit testing, although clip and inner are not
    // hidden themselves.
    EXPECT_EQ(window->contentView()->hitTest({16, 47}), window->contentView());
}

TEST_F(ViewTest, SubviewsKeepTheirOrderAndTheHierarchyStaysATree) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(b);
    // Placed relative to a sibling: below b means just before it in the list, since the list runs
    // from back to front.
    root->addSubview(c, WindowOrderingMode::below, b);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{a, c, b}));
    // Adding a view that is already a subview moves it and leaves no second entry. Without a
    // sibling to stand next to, above means above all of them.
    root->addSubview(a, WindowOrderingMode::above, nullptr);  // to the top
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, b, a}));
    // The request is ignored and root keeps its place, because a is already one of its
    // descendants.
    a->addSubview(root);  // would make a cycle
    EXPECT_TRUE(a->subviews().empty());
    // A view has one superview at a time, so adding c to b also takes it out of root's list.
    b->addSubview(c);  // moves
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{b, a}));
    EXPECT_EQ(c->superview(), b);
    EXPECT_TRUE(c->isDescendantOf(*root));
    // The replacement sits inside the view it replaces. It must be taken out of b first and then
    // put into b's old slot, which is why c comes before a.
    root->replaceSubview(b, c);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, a}));
    EXPECT_EQ(b->superview(), nullptr);
}

TEST_F(ViewTest, AutoresizingFollowsTheWindow) {
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 300));
    auto fill = std::make_shared<View>(Rect(10, 10, 380, 280));
    fill->setAutoresizingMask(autoresizing::widthSizable | autoresizing::heightSizable);
    auto pinned = std::make_shared<View>(Rect(350, 10, 40, 20));
    // A flexible left margin alone: the view keeps its size and its distance from the right edge,
    // and takes no part in the change of height.
    pinned->setAutoresizingMask(autoresizing::minXMargin);
    window->contentView()->addSubview(fill);
    window->contentView()->addSubview(pinned);
    // The content grows by 100 across and 50 down. Fill takes both into its size, 380 + 100 and
    // 280 + 50, while pinned takes the 100 into its x, 350 + 100.
    window->setContentSize({500, 350});
    EXPECT_EQ(fill->frame(), Rect(10, 10, 480, 330));
    EXPECT_EQ(pinned->frame(), Rect(450, 10, 40, 20));
    EXPECT_EQ(window->contentView()->frame(), Rect(0, 0, 500, 350));
}

TEST_F(ViewTest, TrackingAreasReportEnteringAndLeaving) {
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 300));
    auto view = std::make_shared<ResponderView>("view", calls, Rect(100, 100, 50, 50));
    window->contentView()->addSubview(view);
    // The area's own rectangle is empty; with inVisibleRect the view's visible part counts
    // instead, which is why the moves below are noticed at all.
    view->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(), trackingarea::mouseEnteredAndExited | trackingarea::activeAlways | trackingarea::inVisibleRect, view));
    kit::makeKey(window);
    // The four moves go outside, inside, inside again and outside. The view spans 100 to 150 both
    // ways, so the second move enters, the third reports nothing and the fourth leaves.
    kit::moveMouse(window, {10, 10});
    kit::moveMouse(window, {120, 120});
    kit::moveMouse(window, {130, 130});
    kit::moveMouse(window, {300, 120});
    EXPECT_EQ(*calls, (Calls{"view.mouseEntered", "view.mouseExited"}));
    // On the screen: from the window's place, below the screen's top bar.
    EXPECT_EQ(Event::mouseLocation(), (window->frame().origin + Point{300, 120}));
}

TEST_F(ViewTest, NeedsDisplayAsksTheBackendOnlyForShownWindows) {
    // The test keeps its own pointer to the backend, to read back the requests that reach it.
    auto backend = std::make_shared<HeadlessKitBackend>();
    Application::shared()->setBackend(backend);
    struct Drawing : View {
        using View::View;
        std::vector<Rect> dirty;
        // Records the dirty rectangle handed over instead of painting, so the merged region can be
        // compared exactly.
        void drawRect(const Rect& r) override { dirty.push_back(r); }
    };
    auto window = std::make_shared<Window>(Rect(0, 0, 200, 200));
    auto view = std::make_shared<Drawing>(Rect(20, 30, 50, 50));
    window->contentView()->addSubview(view);
    // The window is not on screen yet, so the backend hears nothing, but the view remembers the
    // mark.
    view->setNeedsDisplayInRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(backend->count("display " + std::to_string(window->windowNumber())), 0u);
    window->orderFront();
    // Showing the window may send requests of its own. They are dropped here so that the
    // comparison below sees what the next mark alone causes.
    backend->clearRequests();
    view->setNeedsDisplayInRect(Rect(5, 5, 10, 10));
    EXPECT_EQ(backend->requests(), (std::vector<std::string>{"display " + std::to_string(window->windowNumber())}));
    window->displayIfNeeded();
    // The mark made before the window was shown counts too: 0 to 10 and 5 to 15 unite to 0 to 15.
    // A new view is not marked as a whole, or the rectangle would be 50 by 50.
    EXPECT_EQ(view->dirty, (std::vector<Rect>{Rect(0, 0, 15, 15)})) << "marks since the last paint are merged";
    EXPECT_FALSE(view->needsDisplay());
    // Draws at once although nothing is marked, which makes this the second drawing.
    view->display();
    EXPECT_EQ(view->drawCount(), 2);
}

// A view that moves or changes size leaves a picture where it was and has
// none yet where it now stands: both are drawn again, also when the change
// comes from a resized superview.
TEST_F(ViewTest, AMovedOrResizedViewMarksWhereItWasAndWhereItIs) {
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 300));
    window->orderFront();
    auto row = std::make_shared<View>(Rect(0, 40, 300, 30));
    // Without this the row would not pass its new width on, and the first case below would leave
    // the field as it was.
    row->setAutoresizesSubviews(true);
    auto field = std::make_shared<View>(Rect(200, 4, 90, 22));
    field->setAutoresizingMask(autoresizing::widthSizable);
    row->addSubview(field);
    window->contentView()->addSubview(row);
    // Paints away the marks left by building the hierarchy, so that a mark seen later comes from
    // the change under test.
    window->displayIfNeeded();
    ASSERT_FALSE(row->needsDisplay());

    // One change to a frame and the area the row must then have marked, which is the union of the
    // field's old and new frames.
    struct Case {
        const char* change;
        std::function<void()> make;
        Rect marked;  // in the row's coordinates
    };
    // The cases build on each other and must run in this order. The field is 90 wide, grows with
    // the row to 190, is narrowed to 50, then moves from x 200 to x 10. The last union therefore
    // runs from 10 to 250, which is 240 wide.
    const std::vector<Case> cases = {
        {"widened by its superview", [&] { row->setFrameSize({400, 30}); }, Rect(200, 4, 190, 22)},
        {"narrowed", [&] { field->setFrameSize({50, 22}); }, Rect(200, 4, 190, 22)},
        {"moved", [&] { field->setFrameOrigin({10, 4}); }, Rect(10, 4, 240, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        window->displayIfNeeded();
        c.make();
        EXPECT_TRUE(row->needsDisplay());
        // Containment and not equality, because a change to the row itself may mark more than the
        // field's area.
        EXPECT_TRUE(row->dirtyRect().contains(c.marked)) << "marked " << row->dirtyRect().minX() << ","
                                                         << row->dirtyRect().width();
    }
    window->displayIfNeeded();
    field->setFrame(field->frame());
    EXPECT_FALSE(row->needsDisplay()) << "an unchanged frame marks nothing";
    field->setHidden(true);
    // Hiding the field may mark the place it leaves, so that is painted first. The move that
    // follows then has to add nothing.
    window->displayIfNeeded();
    field->setFrameOrigin({100, 4});
    EXPECT_FALSE(row->needsDisplay()) << "a hidden view draws nothing where it goes";
}

TEST_F(ViewTest, AppearanceComesFromTheNearestViewTheWindowOrTheApplication) {
    auto window = std::make_shared<Window>();
    auto outer = std::make_shared<View>();
    auto inner = std::make_shared<View>();
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    // The order of precedence is built up from the weakest source: the desktop, then the
    // application, the window and the nearest view with a choice of its own. Each step sets a
    // stronger one and leaves the weaker ones in place.
    EXPECT_EQ(inner->effectiveAppearance(), appearance::aqua) << "the desktop's";
    Application::shared()->setSystemAppearance(appearance::darkAqua);
    EXPECT_EQ(inner->effectiveAppearance(), appearance::darkAqua);
    Application::shared()->setAppearance(appearance::aqua);
    EXPECT_EQ(inner->effectiveAppearance(), appearance::aqua) << "the program's own choice wins";
    window->setAppearance(appearance::vibrantDark);
    EXPECT_EQ(inner->effectiveAppearance(), appearance::vibrantDark);
    outer->setAppearance(appearance::vibrantLight);
    EXPECT_EQ(inner->effectiveAppearance(), appearance::vibrantLight);
    // Outside the hierarchy neither outer's nor the window's choice reaches the view. What is left
    // is the application's aqua, which still outranks the desktop's darkAqua.
    inner->removeFromSuperview();
    EXPECT_EQ(inner->effectiveAppearance(), appearance::aqua) << "out of the window: the program's";
}

TEST_F(ViewTest, DraggedTypesAreRegisteredOnceEachAndDropsAreRefusedByDefault) {
    auto view = std::make_shared<View>();
    view->registerForDraggedTypes({"public.file-url", "public.url", "public.file-url"});
    view->registerForDraggedTypes({"public.url", "NSFilenamesPboardType"});
    // Of the five names passed in two calls three remain, in the order they were first registered;
    // the second call adds to the first and does not replace it.
    EXPECT_EQ(view->registeredDraggedTypes(),
              (std::vector<std::string>{"public.file-url", "public.url", "NSFilenamesPboardType"}));
    EXPECT_EQ(view->draggingEntered(nullptr), dragoperation::none);
}

// --- scenes

struct SceneWindowController : WindowController {
    // Counters and not flags, so that a hook called twice would show.
    int awoke = 0;
    int didLoad = 0;
    void awakeFromNib() override { ++awoke; }
    void windowDidLoad() override { ++didLoad; }
};

class SceneTest : public ViewTest {
protected:
    std::shared_ptr<SceneRegistry> scenes = SceneRegistry::shared();

    void registerMainWindow() {
        // The factory makes a new controller and window on every call, and calls neither of the
        // counted hooks directly.
        scenes->registerScene("KitTestMain", "MainWindowController", [] {
            auto wc = std::make_shared<SceneWindowController>();
            wc->setWindow(std::make_shared<Window>());
            return wc;
        });
    }
};

TEST_F(SceneTest, ScenesAreBuiltByNameAndWokenLikeLoadedOnes) {
    registerMainWindow();
    // A factory may answer null, and the storyboard passes that on just as it does for a name
    // nobody registered.
    scenes->registerScene("KitTestMain", "Nothing", [] { return nullptr; });
    scenes->setInitialScene("KitTestMain", "MainWindowController");

    EXPECT_EQ(Storyboard::storyboardWithName("KitTestUnknown"), nullptr);
    auto storyboard = Storyboard::storyboardWithName("KitTestMain");
    ASSERT_NE(storyboard, nullptr);
    auto wc = storyboard->instantiateControllerWithIdentifier<SceneWindowController>("MainWindowController");
    ASSERT_NE(wc, nullptr);
    // The instantiation calls both hooks, once each, after the factory has returned a controller.
    EXPECT_EQ(wc->awoke, 1);
    EXPECT_EQ(wc->didLoad, 1);
    EXPECT_EQ(wc->window()->windowController(), wc);
    EXPECT_NE(storyboard->instantiateControllerWithIdentifier<SceneWindowController>("MainWindowController"), wc)
        << "every instantiation builds anew";
    EXPECT_EQ(storyboard->instantiateControllerWithIdentifier<ViewController>("MainWindowController"), nullptr)
        << "the wrong class answers none";
    EXPECT_EQ(storyboard->instantiateControllerWithIdentifier("Nothing"), nullptr);
    EXPECT_EQ(storyboard->instantiateControllerWithIdentifier("Missing"), nullptr);
    EXPECT_NE(storyboard->instantiateInitialController(), nullptr);

    // A second registration replaces the first.
    scenes->registerScene("KitTestMain", "Nothing", [] { return std::make_shared<ViewController>(); });
    // The storyboard object dates from before the replacement, so factories are looked up when a
    // scene is instantiated and not when the storyboard is fetched.
    EXPECT_NE(storyboard->instantiateControllerWithIdentifier<ViewController>("Nothing"), nullptr);
}

TEST_F(SceneTest, AFailingSceneAnswersNoneUntilToldOtherwise) {
    registerMainWindow();
    auto storyboard = Storyboard::storyboardWithName("KitTestMain");
    ASSERT_NE(storyboard, nullptr);
    // The mark sits beside the registration and does not remove it, so lifting it below brings the
    // scene back without registering again.
    scenes->setSceneFails("KitTestMain", "MainWindowController");
    EXPECT_EQ(storyboard->instantiateControllerWithIdentifier("MainWindowController"), nullptr);
    scenes->setSceneFails("KitTestMain", "MainWindowController", false);
    EXPECT_NE(storyboard->instantiateControllerWithIdentifier("MainWindowController"), nullptr);
}

// What one test registers or makes fail, the reset between tests forgets.
TEST_F(SceneTest, ScenesAndFailuresAreForgottenBetweenTests) {
    registerMainWindow();
    scenes->setSceneFails("KitTestMain", "MainWindowController");
    singleinstance::resetAll();
    // A storyboard exists as long as a scene is registered under its name, so with the
    // registrations gone the name is unknown.
    EXPECT_EQ(Storyboard::storyboardWithName("KitTestMain"), nullptr);
    // The same name is registered again on purpose: had the failure mark survived the reset, this
    // scene would still answer null. The registry is asked for anew instead of using the member,
    // which was taken before the reset.
    SceneRegistry::shared()->registerScene("KitTestMain", "MainWindowController",
                                           [] { return std::make_shared<SceneWindowController>(); });
    EXPECT_NE(Storyboard::storyboardWithName("KitTestMain")->instantiateControllerWithIdentifier("MainWindowController"),
              nullptr);
}

// --- screens

TEST_F(ViewTest, ScreensAnswerMainAndTheOneUnderTheMouse) {
    ASSERT_EQ(Screen::screens().size(), 1u);
    // The default screen is 1080 high and its top 25 belong to the bar, which leaves 1055.
    EXPECT_EQ(Screen::mainScreen()->visibleFrame(), Rect(0, 25, 1920, 1055));
    Event::setMouseLocation({-5, 700});
    EXPECT_EQ(Screen::screenWithMouse(), Screen::mainScreen()) << "the only screen, without asking where the pointer is";
    Screen::setScreens({ScreenDescription{Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 875), "left", 2},
                        ScreenDescription{Rect(1440, 0, 2560, 1440), Rect(1440, 0, 2560, 1440), "right", 1}});
    Event::setMouseLocation({2000, 700});
    EXPECT_EQ(Screen::screenWithMouse()->localizedName(), "right");
    Event::setMouseLocation({-5, 700});
    // With two screens the pointer's place does count, and x -5 lies on neither of them.
    EXPECT_EQ(Screen::screenWithMouse(), nullptr);
    EXPECT_EQ(Screen::mainScreen()->localizedName(), "left");
    // At x 2000 the window stands on the right screen, which runs from 1440 to 4000.
    auto window = std::make_shared<Window>(Rect(2000, 100, 400, 300));
    kit::makeKey(window);
    EXPECT_EQ(Screen::mainScreen()->localizedName(), "right") << "the screen of the key window";
    window->center();
    // Centred across but not down: x is 1440 + (2560 - 400) / 2 = 2520, while a third of the free
    // height stays above, (1440 - 300) / 3 = 380.
    EXPECT_EQ(window->frame().origin, (Point{2520, 380}));
}

// --- the seam to the desktop

TEST_F(ViewTest, KitHeadersIncludeNoToolkit) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(FRELT_SOURCE_DIR) / "src/platform/appkit";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    // The include target of a line, or empty.
    auto included = [](const std::string& line) -> std::string {
        const auto hash = line.find_first_not_of(" \t");
        // The hash must be the first character after blanks, so an include in a line comment does
        // not count, while an indented directive does.
        if (hash == std::string::npos || line[hash] != '#' || line.find("include", hash) == std::string::npos) return {};
        const auto open = line.find_first_of("<\"", hash);
        if (open == std::string::npos) return {};
        const auto close = line.find_first_of(">\"", open + 1);
        // If the closing sign is missing, the rest of the line counts as the target.
        return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    };
    auto isToolkit = [](const std::string& header) {
        // Matched at the start of the target and with regard to case. The single Q covers any
        // header whose name begins with it.
        for (const char* prefix : {"Q", "qt", "gtk", "gdk", "X11/", "xcb/"})
            if (header.rfind(prefix, 0) == 0) return true;
        return false;
    };
    int headers = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".h") continue;
        ++headers;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) EXPECT_FALSE(isToolkit(included(line))) << entry.path() << ": " << line;
    }
    // Keeps the test from passing without having checked anything, should the directory hold no
    // headers.
    EXPECT_GT(headers, 5);
}

}  // namespace
