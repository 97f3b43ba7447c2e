// A popover on an X server without a compositor, where the window is cut to
// its shape (clear pixels would show black): what the screen shows of it.
// ctest runs these on Xvfb (test_platform_qt_x11).

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/appkit/Popover.h"
#include "support/qt/QtTestSupport.h"

using namespace platform;

namespace {

using QtX11PopoverShapeTest = QtX11KitTest;
using namespace std::chrono_literals;

QImage screenNow() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The pixels of `screen` in `area` that show dark.
int darkPixels(const QImage& screen, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) dark += screen.pixelColor(x, y).lightness() < 128;
    return dark;
}

// A compositing manager as the program sees one: a client of its own that
// owns the screen's compositing selection while it lives.
class CompositingManagerStandIn {
public:
    CompositingManagerStandIn() {
        int screen = 0;
        c_ = xcb_connect(nullptr, &screen);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        auto* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        selection_ = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        const xcb_window_t owner = xcb_generate_id(c_);
        xcb_create_window(c_, 0, owner, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        xcb_set_selection_owner(c_, owner, selection_, XCB_CURRENT_TIME);
        auto* reply = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
        owns_ = reply && reply->owner == owner;
        std::free(reply);
    }
    // Its client goes, and the selection with it, as when it quits or crashes.
    ~CompositingManagerStandIn() { xcb_disconnect(c_); }
    bool owns() const { return owns_; }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    bool owns_ = false;
};

// The cut keeps the pixels whose middles lie in the shape, some of which
// the drawn shape covers only in part: along the slanted edges of the arrow
// those showed dark, a black seam between the arrow and what it points at.
TEST_F(QtX11PopoverShapeTest, NoPixelOfThePopoverOnScreenIsDarkInALightPalette) {
    // Beside the button, the arrow on the popover's left: both its edges
    // slant across the pixels.
    const auto beside = showPopoverBesideAButton();
    QWidget* shown = beside.widget;
    ASSERT_NE(shown, nullptr);
    ASSERT_FALSE(shown->mask().isEmpty()) << "without a compositor the popover is cut to its shape";
    ASSERT_GT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128) << "a light palette";

    const QRect area = shown->geometry();
    const QImage screen = screenNow();
    int dark = 0;
    for (const QRect& part : shown->mask()) dark += darkPixels(screen, part.translated(area.topLeft()));
    EXPECT_EQ(dark, 0) << "pixels of the popover shown dark";
    beside.popover->close();
}

// A compositing manager that starts or stops while a popover is shown (one
// torn off stays shown for long): under one the popover is whole, its clear
// parts clear; once it stops, the popover is cut to its shape again, or
// those parts show black, a band along the arrow over the window beside it.
TEST_F(QtX11PopoverShapeTest, FollowsACompositingManagerThatStartsAndStopsWhileShown) {
    const auto beside = showPopoverBesideAButton();
    QWidget* shown = beside.widget;
    ASSERT_NE(shown, nullptr);
    ASSERT_FALSE(shown->mask().isEmpty()) << "without a compositor the popover is cut to its shape";
    ASSERT_GT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128) << "a light palette";
    // Where the popover lies over the light window it was shown from.
    const QRect overWindow = shown->geometry().intersected(widgetOf(*beside.window)->geometry());
    ASSERT_FALSE(overWindow.isEmpty());
    {
        CompositingManagerStandIn compositor;
        ASSERT_TRUE(compositor.owns());
        EXPECT_TRUE(runUntil([&] { return shown->mask().isEmpty(); }, 5s))
            << "under a compositing manager the popover is shown whole";
    }
    EXPECT_TRUE(runUntil([&] { return !shown->mask().isEmpty(); }, 5s))
        << "the compositing manager gone, the popover is cut to its shape again";
    settle();
    EXPECT_EQ(darkPixels(screenNow(), overWindow), 0) << "the popover's clear parts show black";
    beside.popover->close();
}

}  // namespace
