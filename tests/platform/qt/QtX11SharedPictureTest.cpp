// A window's shared picture read by the X server before the window first
// shows. ctest runs these on Xvfb (test_platform_qt_x11), whose MIT-SHM Qt
// draws windows through.

#include <QBackingStore>
#include <QWidget>
#include <QWindow>

#include "platform/appkit/Window.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/X11WindowHints.h"
#include "support/qt/QtTestSupport.h"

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

}  // namespace
