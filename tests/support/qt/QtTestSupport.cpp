/*
 * Runs the platform kit on a Qt application so that tests can send keys, wait, and look at pixels.
 * SetUp makes the desktop or attaches to the one already there; runUntil and settle let timers and
 * queued events do their work before a test looks at the outcome. Pictures are then measured, or
 * compared with a reference or with each other. The application, its palette and the main run loop
 * are shared by the tests of a process, so TearDown takes the windows off the screen and drains
 * the events left behind.
 */
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTextLayout>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/SystemColors.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/ViewController.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/RunLoop.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtKitBackend.h"
#include "support/qt/QtUserInput.h"

using namespace platform;

namespace {

// The QApplication is made by the first test that needs it and is not deleted; later tests attach
// to it. Style, palette and font are fixed so that pictures depend less on the machine's theme,
// and the font is sized in pixels so that the screen's resolution does not scale it.
void makeDesktop() {
    if (qt::desktopInstalled()) {
        qt::attachDesktop();
        return;
    }
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these have
    // to outlast this call.
    static int argc = 1;
    static char name[] = "frelt-qt-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    qt::installDesktop(argc, argv);
}

}  // namespace

void QtKitTest::SetUp() {
    FreltTest::SetUp();
    // Follows the base's set-up, so that a manual clock put in place there is gone before the test
    // starts; runUntil measures its deadline in real time.
    manualclock::uninstall();
    makeDesktop();
}

void QtKitTest::TearDown() {
    for (auto& w : Application::shared()->orderedWindows()) w->orderOut();
    // Hiding windows queues events and deletions; they are delivered before the base tears down,
    // and the second settle takes what that step queued in turn.
    settle();
    FreltTest::TearDown();
    settle();
}

void QtX11KitTest::SetUp() {
    // The application has to exist before the platform's name can be asked for, so the check
    // follows the base's set-up. A skip here keeps the test's body from running.
    QtKitTest::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (platform " << QGuiApplication::platformName().toStdString()
                     << "); ctest runs these as test_platform_qt_x11 on Xvfb";
}

// The answer holds the window and the popover, which keeps them alive for the caller. Its widget
// stays null when the popover got no window or was not exposed in time, so callers check it before
// use.
QtX11KitTest::ShownPopover QtX11KitTest::showPopoverBesideAButton() {
    ShownPopover shown;
    shown.window = std::make_shared<Window>(Rect(120, 120, 320, 200), stylemask::titled);
    auto anchor = Button::withTitle("Anchor");
    anchor->setFrame(Rect(20, 80, 100, 28));
    shown.window->contentView()->addSubview(anchor);
    shown.window->makeKeyAndOrderFront();
    auto content = std::make_shared<ViewController>();
    content->setPreferredContentSize({180, 90});
    shown.popover = std::make_shared<Popover>();
    shown.popover->setContentViewController(content);
    shown.popover->showRelativeToRect(anchor->bounds(), anchor, RectEdge::maxX);
    QWidget* widget = shown.popover->window() ? widgetOf(*shown.popover->window()) : nullptr;
    // An exposed window is one the window system has put on screen; a screen grab taken earlier
    // could miss it.
    if (widget && runUntil([&] { return widget->windowHandle() && widget->windowHandle()->isExposed(); })) {
        settle();
        shown.widget = widget;
    }
    return shown;
}

// Runs the main run loop until the condition holds or the timeout passes. The condition is
// evaluated many times, and once more at the end, so it should have no side effects; one that
// comes true just at the deadline still counts as success.
bool QtKitTest::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    auto timer = Timer::make(std::chrono::duration_cast<Duration>(timeout), false, [&](Timer&) { timedOut = true; });
    RunLoop::main().addTimer(timer, RunLoopMode::common);
    // What a worker changes wakes no one on the main thread: look again
    // every few milliseconds rather than only at the next event.
    auto poll = Timer::make(std::chrono::milliseconds(5), true, [](Timer&) {});
    RunLoop::main().addTimer(poll, RunLoopMode::common);
    // Called from inside a running loop, it goes on in that loop's mode; an empty mode means none
    // is running, and the default is taken.
    const std::string mode = RunLoop::main().currentMode().empty() ? RunLoopMode::defaultMode : RunLoop::main().currentMode();
    RunLoop::main().run(mode, [&] { return condition() || timedOut || std::chrono::steady_clock::now() >= deadline; });
    // The timer's closure refers to the local timedOut, so it must not fire after this function
    // returns.
    timer->invalidate();
    poll->invalidate();
    return condition();
}

// processEvents leaves deferred deletions alone, so they are sent explicitly. Handling one event
// may post another, hence several rounds; their fixed number keeps events that post themselves
// again from looping for ever. It does not wait for anything that needs time: use runUntil for
// that.
void QtKitTest::settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QWidget* QtKitTest::widgetOf(Window& window) { return qt::QtKitBackend::widgetOf(window); }

// Reads the pixels the screen shows now, so an area that was not repainted appears stale here,
// while repaintedWhole has the widget paint itself afresh. Both answer the same format, so the two
// can be compared.
QImage QtKitTest::onScreen(QWidget* widget) {
    return QGuiApplication::primaryScreen()->grabWindow(widget->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage QtKitTest::repaintedWhole(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor QtKitTest::emphasisedSelectionColour() {
    const auto rgb = systemcolors::resolve(Color::named("System", "selectedContentBackgroundColor"),
                                           Application::shared()->effectiveAppearance());
    // An invalid colour stands for a name that did not resolve.
    return rgb ? QColor::fromRgbF(float(rgb->red), float(rgb->green), float(rgb->blue)) : QColor();
}

// Takes the view's top left pixel as the background and answers the lightness farthest from it,
// darker or lighter: over 240, pixels of 30 and 255 give 30, since 210 is more than 15. A plain
// area gives the background itself. That corner must therefore be free of ink, and the view must
// lie inside the picture.
int QtKitTest::inkLightness(const QImage& picture, const View& view) {
    const auto window = view.window();
    const EdgeInsets e = window ? window->decorationInsets() : EdgeInsets{};
    const Rect frame = view.convertRectToView(view.bounds(), nullptr);
    // The picture includes the window's decoration, so its insets shift the view's window
    // coordinates.
    const int left = int(frame.minX() + e.left), top = int(frame.minY() + e.top);
    const int behind = picture.pixelColor(left, top).lightness();
    int farthest = behind;
    for (int y = top; y < int(frame.maxY() + e.top); ++y)
        for (int x = left; x < int(frame.maxX() + e.left); ++x) {
            const int l = picture.pixelColor(x, y).lightness();
            if (std::abs(l - behind) > std::abs(farthest - behind)) farthest = l;
        }
    return farthest;
}

// Restoring in the destructor also covers a test that returns early from a failed assertion.
RestoresPalette::RestoresPalette() : palette(QApplication::palette()) {}
RestoresPalette::~RestoresPalette() { QApplication::setPalette(palette); }

// Lays out the first line that contains the wanted text by itself, in the application's font, and
// answers the x just after that text's first character. For "d" in "ab\ncde" that is cursor
// position 2 of the second line. The direction follows the line's own characters, so in
// right-to-left text this is the character's left edge. Answers -1 when no line contains it.
double visualX(const QString& text, const QString& inside) {
    for (const QString& line : text.split(u'\n')) {
        const qsizetype at = line.indexOf(inside);
        if (at < 0) continue;
        QTextLayout layout(line, QApplication::font());
        QTextOption option;
        option.setTextDirection(Qt::LayoutDirectionAuto);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine set = layout.createLine();
        layout.endLayout();
        return set.cursorToX(int(at + 1));
    }
    return -1;
}

// The palette comes by value, so the caller's own stays as it was. Each colour is set for the
// active, inactive and disabled groups alike; roles not listed keep their light colours.
QPalette darkSchemeOver(QPalette light) {
    for (const auto& [role, color] : std::vector<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, darkWindowColour},
             {QPalette::Base, darkBaseColour},
             {QPalette::Button, QColor(49, 54, 59)},
             {QPalette::Text, QColor(239, 240, 241)},
             {QPalette::WindowText, QColor(239, 240, 241)},
             {QPalette::ButtonText, QColor(239, 240, 241)}})
        light.setColor(role, color);
    return light;
}

// Adds up the differences of the three channels and counts a point above 120: against white, a
// grey of 215 gives exactly 120 and is left out, one of 214 gives 123 and counts. QRect's bottom
// and right are inclusive, hence the loops' bounds. The place must lie inside the picture.
int QtKitTest::pointsStandingOutFrom(const QImage& picture, const QRect& place, const QColor& colour) {
    int count = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) > 120)
                ++count;
        }
    return count;
}

namespace {

::testing::AssertionResult compare(const QImage& actual, const QImage& expected, const std::string& name,
                                   PictureTolerance tolerance) {
    const QString out = QDir::currentPath() + "/picture-" + QString::fromStdString(name);
    // Sizes are checked first because the loops below read both pictures at the same coordinates.
    if (expected.size() != actual.size()) {
        actual.save(out + "-actual.png");
        return ::testing::AssertionFailure() << name << ": size " << actual.width() << "x" << actual.height()
                                             << " instead of " << expected.width() << "x" << expected.height()
                                             << "; the picture is at " << (out + "-actual.png").toStdString();
    }
    QImage diff(actual.size(), QImage::Format_ARGB32);
    diff.fill(Qt::white);
    long differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            // The largest difference of one channel decides, not their sum, so the tolerance is a
            // limit for each channel.
            const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                    std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
            if (d > tolerance.channel) {
                ++differing;
                diff.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    const long total = long(actual.width()) * actual.height();
    // The tolerance is a share of the picture: at 0.01, a picture of 100 x 50 passes with 50
    // differing pixels and fails with 51.
    if (double(differing) <= tolerance.pixels * double(total)) return ::testing::AssertionSuccess();
    actual.save(out + "-actual.png");
    diff.save(out + "-diff.png");
    return ::testing::AssertionFailure() << name << ": " << differing << " of " << total
                                         << " pixels differ; see " << (out + "-actual.png").toStdString() << " and "
                                         << (out + "-diff.png").toStdString();
}

}  // namespace

::testing::AssertionResult matchesPicture(const QImage& actualImage, const std::string& folder, const std::string& name,
                                          PictureTolerance tolerance) {
    const QString reference =
        QStringLiteral(FRELT_SOURCE_DIR "/") + QString::fromStdString(folder + "/" + name) + ".png";
    const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
    // Only the value "1" rewrites the reference in the source tree. Nothing is compared then, so
    // the test passes whenever the file could be written.
    if (const char* update = std::getenv("FRELT_UPDATE_PICTURES"); update && std::string(update) == "1") {
        if (!QDir().mkpath(QFileInfo(reference).path()) || !actual.save(reference))
            return ::testing::AssertionFailure() << "could not write " << reference.toStdString();
        return ::testing::AssertionSuccess() << "updated " << reference.toStdString();
    }
    const QImage expected(reference);
    if (expected.isNull())
        return ::testing::AssertionFailure() << "no reference picture " << reference.toStdString()
                                             << "; make it with FRELT_UPDATE_PICTURES=1 and look at it";
    return compare(actual, expected.convertToFormat(QImage::Format_ARGB32), name, tolerance);
}

::testing::AssertionResult matchesImage(const QImage& actual, const QImage& expected, const std::string& name,
                                        PictureTolerance tolerance) {
    // Both pictures come from the caller, so no reference file is read and the update variable has
    // no effect.
    return compare(actual.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32), name,
                   tolerance);
}

// While a text field is edited, the first responder is a field editor and the field is its
// delegate; the field is answered then. Null when the keyboard is with something that is not a
// view.
std::shared_ptr<platform::View> QtKitTest::keyboardView(platform::Window& window) {
    auto responder = window.firstResponder();
    if (const auto editor = std::dynamic_pointer_cast<platform::TextView>(responder); editor && editor->isFieldEditor())
        responder = std::dynamic_pointer_cast<platform::Responder>(editor->delegate());
    return std::dynamic_pointer_cast<platform::View>(responder);
}

// The first view must already have the keyboard, and each further one costs a key press: three
// views take two. The list is in the order visited, also backwards; naming the first view again at
// the end checks that the focus wraps round.
void QtKitTest::expectTabOrder(platform::Window& window, const std::vector<std::shared_ptr<platform::View>>& order,
                               bool backwards) {
    if (order.empty()) return;
    EXPECT_EQ(keyboardView(window), order.front()) << "the keyboard is not where Tab starts";
    for (std::size_t i = 1; i < order.size(); ++i) {
        userinput::key(window, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        EXPECT_EQ(keyboardView(window), order[i]) << (backwards ? "Shift-Tab " : "Tab ") << i;
    }
}

// Both frames are brought into window coordinates, since the two views may have different parents.
// With a slider ending at x 200, the button's left edge may lie from 200 to 224, and its middle
// must be within the slider's height.
void QtKitTest::expectAtTheSlidersEnd(const platform::View& slider, const platform::View& button) {
    const platform::Rect s = slider.convertRectToView(slider.bounds(), nullptr);
    const platform::Rect b = button.convertRectToView(button.bounds(), nullptr);
    EXPECT_TRUE(b.midY() > s.minY() && b.midY() < s.maxY() && b.minX() >= s.maxX() && b.minX() <= s.maxX() + 24)
        << "the button lies at " << b.minX() << ", " << b.minY() << ", the slider at " << s.minX() << ", "
        << s.minY() << " by " << s.width() << " x " << s.height();
}

bool QtKitTest::liesWithin(platform::Rect r, platform::Rect sight) {
    return r.minX() >= sight.minX() - 0.5 && r.minY() >= sight.minY() - 0.5 && r.maxX() <= sight.maxX() + 0.5 &&
           r.maxY() <= sight.maxY() + 0.5;
}

// Fractions are cut off, so 10.9 reads as 10 and a miss by less than a point may not show in the
// message.
std::string QtKitTest::describeRect(platform::Rect r) {
    return std::to_string(int(r.minX())) + ", " + std::to_string(int(r.minY())) + " by " +
           std::to_string(int(r.width())) + " x " + std::to_string(int(r.height()));
}

// Presses the scrolling keys in turn and checks how far the visible top moved and that the focus
// stayed put. The document must be tall enough for a page and a line below the starting place;
// bottom is the top offset at its very end, compared exactly.
void QtKitTest::expectReadByKeys(platform::Window& window, const platform::ScrollView& scroll, double bottom,
                                 const std::shared_ptr<platform::Responder>& focus) {
    const auto top = [&] { return scroll.documentVisibleRect().minY(); };
    struct Step {
        Qt::Key key;
        std::function<bool(double before, double after)> moved;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    // Each step starts where the one before left off: Page Up needs the End before it to have room
    // above, and both Home steps come after a move away from the top. A page is a move of more
    // than 50, a line one of less.
    const std::vector<Step> steps{
        {Qt::Key_PageDown, [](double before, double after) { return after > before + 50; }},
        {Qt::Key_Down, [](double before, double after) { return after > before && after < before + 50; }},
        {Qt::Key_Up, [](double before, double after) { return after < before && after > before - 50; }},
        {Qt::Key_End, [&](double, double after) { return after == bottom; }},
        {Qt::Key_PageUp, [](double before, double after) { return after < before - 50; }},
        {Qt::Key_Home, [](double, double after) { return after == 0; }},
        {Qt::Key_End, [&](double, double after) { return after == bottom; }, Qt::ControlModifier},
        {Qt::Key_Home, [](double, double after) { return after == 0; }, Qt::ControlModifier},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        const double before = top();
        userinput::key(window, step.key, step.modifiers);
        settle();
        EXPECT_TRUE(step.moved(before, top())) << "from " << before << " to " << top();
        EXPECT_EQ(window.firstResponder(), focus);
    }
}
