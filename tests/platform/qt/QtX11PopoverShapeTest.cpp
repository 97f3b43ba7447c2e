// A popover on an X server without a compositor, where the window is cut to
// its shape (clear pixels would show black): what the screen shows of it.
// ctest runs these on Xvfb (test_platform_qt_x11).

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "platform/appkit/Button.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/ViewController.h"
#include "platform/appkit/Window.h"
#include "support/qt/QtTestSupport.h"

using namespace platform;

namespace {

using QtX11PopoverShapeTest = QtX11KitTest;

// The cut keeps the pixels whose middles lie in the shape, some of which
// the drawn shape covers only in part: along the slanted edges of the arrow
// those showed dark, a black seam between the arrow and what it points at.
TEST_F(QtX11PopoverShapeTest, NoPixelOfThePopoverOnScreenIsDarkInALightPalette) {
    auto window = std::make_shared<Window>(Rect(120, 120, 320, 200), stylemask::titled);
    auto anchor = Button::withTitle("Anchor");
    anchor->setFrame(Rect(20, 80, 100, 28));
    window->contentView()->addSubview(anchor);
    window->makeKeyAndOrderFront();
    auto content = std::make_shared<ViewController>();
    content->setPreferredContentSize({180, 90});
    auto popover = std::make_shared<Popover>();
    popover->setContentViewController(content);
    // Beside the button, the arrow on the popover's left: both its edges
    // slant across the pixels.
    popover->showRelativeToRect(anchor->bounds(), anchor, RectEdge::maxX);
    QWidget* shown = widgetOf(*popover->window());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(runUntil([&] { return shown->windowHandle() && shown->windowHandle()->isExposed(); }));
    settle();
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
    popover->close();
}

}  // namespace
