// A window's shared picture read by the X server before the window first
// shows, and what a paint leaves in it. ctest runs these on Xvfb
// (test_platform_qt_x11), whose MIT-SHM Qt draws windows through; those of a
// screen of scale 1.5 again with QT_SCALE_FACTOR=1.5
// (test_platform_qt_x11_fractional).

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <string>

#include "platform/appkit/BezierPath.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Window.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/X11WindowHints.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace platform;

namespace {

using QtX11SharedPictureTest = QtX11KitTest;

// The size of the widget's picture in device pixels, once drawn into.
QSize drawnPicture(QWidget& widget) {
    (void)widget.winId();
    QBackingStore* store = widget.backingStore();
    store->resize(widget.size());
    store->beginPaint(QRegion(widget.rect()));
    const QSize pixels(store->paintDevice()->width(), store->paintDevice()->height());
    store->endPaint();
    return pixels;
}

TEST_F(QtX11SharedPictureTest, TheServerReadsEachPictureOnceAndWithoutAnError) {
    QWidget widget;
    widget.resize(320, 200);
    const QSize pixels = drawnPicture(widget);
    ASSERT_NE(widget.windowHandle(), nullptr);
    // Answered: a picture the server refused (a size it does not hold, a
    // depth it does not take) would not count.
    EXPECT_EQ(qt::x11::readSharedPicturesAhead(*widget.windowHandle(), pixels, true), 1);
    EXPECT_EQ(qt::x11::readSharedPicturesAhead(*widget.windowHandle(), pixels, true), 0) << "read a second time";

    // A second window's picture is a segment of its own, read in turn.
    QWidget other;
    other.resize(200, 120);
    const QSize otherPixels = drawnPicture(other);
    EXPECT_EQ(qt::x11::readSharedPicturesAhead(*other.windowHandle(), otherPixels, true), 1);
}

TEST_F(QtX11SharedPictureTest, APreparedKitWindowHasItsPictureReadAlready) {
    auto window = std::make_shared<Window>(Rect(80, 80, 300, 180), stylemask::titled | stylemask::closable);
    window->prepareNativeWindow(window->frame());
    QWidget* widget = widgetOf(*window);
    ASSERT_TRUE(widget && widget->windowHandle());
    EXPECT_EQ(qt::x11::readSharedPicturesAhead(*widget->windowHandle(), widget->size(), true), 0)
        << "the preparation left the picture unread";
    // Shown, the window still paints and reaches the screen.
    window->orderFront();
    EXPECT_TRUE(runUntil([&] { return widget->windowHandle()->isExposed(); })) << "the window was never mapped";
    window->orderOut();
}

// At a scale of 1.5 a window of an odd width or height in points ends in
// the middle of a pixel; elsewhere these skip.
class QtX11FractionalScaleTest : public QtX11KitTest {
protected:
    void SetUp() override {
        QtX11KitTest::SetUp();
        if (IsSkipped()) return;
        const qreal scale = qApp->devicePixelRatio();
        if (scale == std::floor(scale))
            GTEST_SKIP() << "needs QT_SCALE_FACTOR=1.5 (ctest's test_platform_qt_x11_fractional)";
    }
};

// A strip across the window's whole width that a click turns from one
// colour to the other; it redraws only itself.
class Strip : public View {
public:
    using View::View;
    void mouseDown(const Event&) override {
        red = !red;
        setNeedsDisplay(true);
    }
    void drawRect(const Rect&) override {
        GraphicsContext::current()->setFillColor(red ? Color::sRGB(0.9, 0.1, 0.1) : Color::sRGB(0.1, 0.2, 0.9));
        GraphicsContext::current()->fillPath(BezierPath::withRect(bounds()));
    }
    bool red = false;
};

// A part of the window drawn again, as a list's rows are when the selection
// moves or the list filters, reaches the window's last pixel column and row
// too: there the picture shows what a fresh paint of the window shows, not
// a blend with what was there before.
TEST_F(QtX11FractionalScaleTest, TheLastPixelColumnAndRowKeepNoOldPaint) {
    for (const Rect frame : {Rect(100, 100, 121, 90), Rect(100, 100, 120, 91)}) {
        SCOPED_TRACE("a window of " + std::to_string(int(frame.width())) + " by " + std::to_string(int(frame.height())));
        auto window = std::make_shared<Window>(frame);
        auto across = std::make_shared<Strip>(Rect(0, 20, frame.width(), 20));
        auto down = std::make_shared<Strip>(Rect(0, frame.height() - 20, frame.width(), 20));
        window->contentView()->addSubview(across);
        window->contentView()->addSubview(down);
        window->makeKeyAndOrderFront();
        QWidget* widget = widgetOf(*window);
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(runUntil([&] { return widget->windowHandle() && widget->windowHandle()->isExposed(); }));
        settle();
        for (int turn = 1; turn <= 3; ++turn) {
            userinput::click(*across);
            userinput::click(*down);
            settle();
        }
        // The window's picture pixel for pixel, and the window painted afresh.
        QPaintDevice* store = widget->backingStore() ? widget->backingStore()->paintDevice() : nullptr;
        ASSERT_TRUE(store && store->devType() == QInternal::Image);
        const QImage shown = static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32);
        const QImage whole = repaintedWhole(widget);
        ASSERT_EQ(shown.size(), whole.size());
        int stale = 0;
        for (int y = 0; y < shown.height(); ++y)
            if (shown.pixel(shown.width() - 1, y) != whole.pixel(whole.width() - 1, y)) ++stale;
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, shown.height() - 1) != whole.pixel(x, whole.height() - 1)) ++stale;
        EXPECT_EQ(stale, 0) << "pixels of the last column and row that keep old paint";
        window->close();
        settle();
    }
}

}  // namespace
