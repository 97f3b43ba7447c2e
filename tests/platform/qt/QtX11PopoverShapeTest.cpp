// A popover on an X server without a compositor, where the window is cut to
// its shape (clear pixels would show black): what the screen shows of it.
// ctest runs these on Xvfb (test_platform_qt_x11).

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "platform/appkit/Popover.h"
#include "support/qt/QtTestSupport.h"

using namespace platform;

namespace {

using QtX11PopoverShapeTest = QtX11KitTest;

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
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int dark = 0;
    for (const QRect& part : shown->mask())
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                dark += screen.pixelColor(area.left() + x, area.top() + y).lightness() < 128;
    EXPECT_EQ(dark, 0) << "pixels of the popover shown dark";
    beside.popover->close();
}

}  // namespace
