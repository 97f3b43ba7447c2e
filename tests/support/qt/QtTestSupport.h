#pragma once
// The fixture of the tests that link the Qt backend: the program's fixture
// (temporary home, reset single instances, captured logs) with the desktop
// installed on Qt and the real clock (Qt's event loop does the waiting).
// Pictures are drawn with the Fusion style, its standard palette and DejaVu
// Sans, so they look the same on every machine with the project's packages.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "support/FreltTest.h"

namespace platform {
class Window;
}

class QWidget;

namespace platform {
class Popover;
class Responder;
class ScrollView;
class View;
class Window;
}  // namespace platform

class QtKitTest : public FreltTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the kit's run loop (Qt's events included) until `condition`
    // holds; false when `timeout` passed first.
    static bool runUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Lets Qt deliver what is pending (paints, deferred deletions).
    static void settle();
    // The widget showing a kit window.
    static QWidget* widgetOf(platform::Window& window);
    // What the window system has of the widget's window, and the widget
    // painted whole as a fresh expose paints it: the same when what was
    // painted piecemeal left nothing behind.
    static QImage onScreen(QWidget* widget);
    static QImage repaintedWhole(QWidget* widget);
    // The colour of a selected row while its table has the keyboard.
    static QColor emphasisedSelectionColour();
    // How many points of `place` in `picture` stand out from `colour`: their
    // channels differ from it by more than 120 together.
    static int pointsStandingOutFrom(const QImage& picture, const QRect& place, const QColor& colour);
    // The lightness of the point of `view`, drawn in `picture` of its window,
    // farthest from what lies behind it (the colour of its top-left point):
    // where a text is solid, the lightness of its colour.
    static int inkLightness(const QImage& picture, const platform::View& view);
    // Presses, in `window`, the keys that read a long document (Page Down,
    // Down, Up, End, Page Up, Home, Ctrl+End, Ctrl+Home) and checks that each
    // scrolled `scroll` as it should (End to `bottom`) while `focus` kept the
    // keyboard.
    static void expectReadByKeys(platform::Window& window, const platform::ScrollView& scroll, double bottom,
                                 const std::shared_ptr<platform::Responder>& focus);
    // The view that has the keyboard in `window`: for a field being edited
    // the field, not its field editor.
    static std::shared_ptr<platform::View> keyboardView(platform::Window& window);
    // Checks that the first view of `order` has the keyboard, then presses
    // Tab (Shift-Tab when `backwards`) once for each view after it and checks
    // that the keyboard reaches them in turn.
    static void expectTabOrder(platform::Window& window, const std::vector<std::shared_ptr<platform::View>>& order,
                               bool backwards = false);
    // Checks that `button` stands at the right end of `slider`, on its line,
    // as the colour popups place the button that removes the colour.
    static void expectAtTheSlidersEnd(const platform::View& slider, const platform::View& button);
    // Whether `r` lies within `sight` (half a point either way allowed), and
    // a rectangle as the checks of where things lie say it.
    static bool liesWithin(platform::Rect r, platform::Rect sight);
    static std::string describeRect(platform::Rect r);
};

// The tests that need Qt on an X server (the xcb platform): elsewhere they
// say why they skip. ctest runs them as test_platform_qt_x11 on Xvfb.
class QtX11KitTest : public QtKitTest {
protected:
    void SetUp() override;
    // A titled window with a button, and a popover of 180 by 90 points shown
    // beside the button (the arrow on the popover's left) and mapped by the
    // X server; the widget showing the popover stays none when it never was.
    struct ShownPopover {
        std::shared_ptr<platform::Window> window;
        std::shared_ptr<platform::Popover> popover;
        QWidget* widget = nullptr;
    };
    ShownPopover showPopoverBesideAButton();
};

// How far from the left the second letter of `inside` stands when the line
// of `text` that holds it is set as a label sets plain text: in the
// direction of the line's first strong letter, the mixed directions ordered
// by Qt. -1 when no line holds it.
double visualX(const QString& text, const QString& inside);

// The application's palette as it was, back when the test ends.
struct RestoresPalette {
    QPalette palette;
    RestoresPalette();
    ~RestoresPalette();
};

// The colours Qt reads from a dark KDE colour scheme into `light`; what the
// scheme does not name (the placeholder colour) stays the light palette's.
// Given to QApplication::setPalette, it is the desktop switching to dark.
inline const QColor darkWindowColour(35, 38, 41);
inline const QColor darkBaseColour(27, 30, 32);
QPalette darkSchemeOver(QPalette light);

// How far two pictures may differ: a pixel differs when a channel differs
// by more than `channel`; up to the fraction `pixels` of them may differ.
// The default suits whole windows; pictures of shapes can ask for less.
struct PictureTolerance {
    int channel = 24;
    double pixels = 0.005;
};

// Picture comparison against <folder>/<name>.png, the folder given from the
// root of the source tree ("tests/platform/qt/pictures"). With
// FRELT_UPDATE_PICTURES=1 in the environment the picture is written there
// instead (look at it before checking it in). A mismatch writes the actual
// picture and a difference map into the working folder and says where.
::testing::AssertionResult matchesPicture(const QImage& actual, const std::string& folder, const std::string& name,
                                          PictureTolerance tolerance = {});
// The same comparison between two pictures drawn by the test; `name` names
// the files a mismatch writes.
::testing::AssertionResult matchesImage(const QImage& actual, const QImage& expected, const std::string& name,
                                        PictureTolerance tolerance = {});
