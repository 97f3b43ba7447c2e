#include "platform/qt/QtDesktop.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QImageReader>
#include <QMimeData>
#include <QPalette>
#include <QPixmapCache>
#include <QPointer>
#include <QScreen>
#include <QSemaphore>
#include <QSystemTrayIcon>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/ThemeIcons.h"
#include "platform/appkit/SystemColors.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/linux/X11SelectionReader.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/qt/QtGraphicsContext.h"
#include "platform/qt/QtImages.h"
#include "platform/qt/QtKitBackend.h"
#include "platform/qt/QtMime.h"
#include "platform/qt/QtModalPresenter.h"
#include "platform/qt/QtRunLoopBackend.h"
#include "platform/qt/QtStatusItem.h"
#include "platform/qt/QtText.h"
#include "platform/qt/X11KeyHold.h"
#include "platform/qt/X11WindowHints.h"

namespace platform::qt {

namespace {

constexpr int windowIconDelayMs = 500;

struct Desktop {
    std::shared_ptr<QtRunLoopBackend> runLoop;
    std::shared_ptr<QtKitBackend> kit;
    std::shared_ptr<QtModalPresenter> presenter;
    bool pushScheduled = false;
    bool pushing = false;
    // What pushClipboard last gave the clipboard (compared, never read).
    const QMimeData* pushed = nullptr;
    std::unique_ptr<StartingTrayQuestion> trayQuestion;
    std::unique_ptr<TrayHostWatch> trayHostWatch;
    Subscription screensChanged;
};

void attach();

Desktop*& desktop() {
    static Desktop* d = nullptr;
    return d;
}

std::vector<ScreenDescription> screensNow() {
    std::vector<ScreenDescription> out;
    QList<QScreen*> screens = QGuiApplication::screens();
    // The primary screen first: the kit's main screen without a key window.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen* s : screens) {
        const QRect g = s->geometry(), a = s->availableGeometry();
        out.push_back({Rect(g.x(), g.y(), g.width(), g.height()), Rect(a.x(), a.y(), a.width(), a.height()),
                       fromQString(s->name()), s->devicePixelRatio()});
    }
    return out;
}

Color::RGBA rgba(const QColor& c) { return {c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

// A desktop theme may give a dark palette the light one's placeholder colour
// (Qt's reading of a KDE colour scheme leaves it as it was): hints and the
// search field's magnifier are then dark on dark. Such a placeholder is made
// the text colour half clear, as Qt makes it where a palette names none.
void mendPlaceholderColor() {
    QPalette p = QApplication::palette();
    bool mended = false;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor base = p.color(group, QPalette::Base);
        const double text = lightnessOver(p.color(group, QPalette::Text), base) - base.lightnessF();
        const double placeholder = lightnessOver(p.color(group, QPalette::PlaceholderText), base) - base.lightnessF();
        // On the text's side of the base, and far enough from it to be read.
        if (text * placeholder > 0 && std::abs(placeholder) >= visibleLightnessGap) continue;
        QColor halfClear = p.color(group, QPalette::Text);
        halfClear.setAlphaF(0.5f);
        if (p.color(group, QPalette::PlaceholderText) == halfClear) continue;
        p.setColor(group, QPalette::PlaceholderText, halfClear);
        mended = true;
    }
    if (mended) QApplication::setPalette(p);
}

void applyPalette() {
    // The mended palette comes back here as a change of its own, maybe
    // later: its colours are taken now as well.
    mendPlaceholderColor();
    const QPalette p = QApplication::palette();
    const bool dark = p.color(QPalette::Window).lightness() < 128;
    const AppearanceName appearance = dark ? appearance::darkAqua : appearance::aqua;
    Application::shared()->setSystemAppearance(appearance);
    auto put = [&](const char* name, QPalette::ColorRole role) {
        systemcolors::set(name, appearance, rgba(p.color(QPalette::Active, role)));
    };
    put("controlAccentColor", QPalette::Highlight);
    put("selectedContentBackgroundColor", QPalette::Highlight);
    put("alternateSelectedControlTextColor", QPalette::HighlightedText);
    put("selectedMenuItemTextColor", QPalette::HighlightedText);
    put("windowBackgroundColor", QPalette::Window);
    put("textBackgroundColor", QPalette::Base);
    put("controlBackgroundColor", QPalette::Base);
    put("textColor", QPalette::Text);
    put("placeholderTextColor", QPalette::PlaceholderText);
    put("linkColor", QPalette::Link);
    QColor selection = p.color(QPalette::Active, QPalette::Highlight);
    selection.setAlphaF(0.35f);
    systemcolors::set("selectedTextBackgroundColor", appearance, rgba(selection));
}

void pushClipboard() {
    auto* d = desktop();
    d->pushScheduled = false;
    auto general = Pasteboard::general();
    d->pushing = true;
    auto mime = mimeDataOf(general->items());
    d->pushed = mime.get();
    QGuiApplication::clipboard()->setMimeData(mime.release());
    d->pushing = false;
}

// Reads another program's X selection on a worker and hands what it read
// to `deliver` on the main thread: the toolkit's own read holds the main
// thread until the owner answers, five seconds when it hangs or died while
// asked. None off X11, where the toolkit's read is all there is.
Pasteboard::LaterDesktopReader laterSelectionReader(const char* selection) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return [selection](Pasteboard::Delivery deliver) {
        dispatch::Queue::global()->async([selection, deliver = std::move(deliver)]() mutable {
            auto entries = platform::x11::readSelection(selection, isWantedMimeType, std::chrono::seconds(5));
            dispatch::Queue::main()->async([entries = std::move(entries), deliver = std::move(deliver)] {
                if (!entries) return deliver(std::nullopt);
                deliver(pasteboardItemsFromMimeData(*entries));
            });
        });
    };
}

void pullClipboard() {
    auto* d = desktop();
    if (d->pushing) return;
    if (QGuiApplication::clipboard()->ownsClipboard()) {
        // A copy of the toolkit's own (a line edit's Ctrl+C): the kit's
        // pasteboard takes it too, or its paste brought back an older copy.
        // Ours to read, without asking anyone.
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (mime && mime != d->pushed) Pasteboard::general()->replaceItemsFromDesktop(itemsOf(*mime));
        return;
    }
    // Read when first asked for: reading asks the clipboard's owner and
    // loads Qt's image plugins to name the formats, which held the main
    // thread for milliseconds at every start and every copy elsewhere.
    Pasteboard::general()->desktopContentsChanged(
        [] {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            return mime ? itemsOf(*mime) : std::vector<std::shared_ptr<PasteboardItem>>{};
        },
        laterSelectionReader("CLIPBOARD"));
}

void watchScreen(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, [] { Screen::setScreens(screensNow()); });
    QObject::connect(screen, &QScreen::availableGeometryChanged, [] { Screen::setScreens(screensNow()); });
}

// Waits for one paint of its widget (its parent, so it goes with it) and for
// its window to be on screen, in either order, then reports once the picture
// has been handed on: a window may paint before the window manager has put it
// there (see QtNativeWindow::show), and only the exposure then copies the
// picture to the screen.
class PaintWatcher : public QObject {
public:
    PaintWatcher(QWidget* widget, std::function<void()> painted) : QObject(widget), report_(std::move(painted)) {
        widget->installEventFilter(this);
        window_ = widget->windowHandle();
        if (window_) window_->installEventFilter(this);
        exposed_ = window_ && window_->isExposed();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Paint) paintSeen_ = true;
        else if (window_ && watched == window_.data() && event->type() == QEvent::Expose) exposed_ = window_->isExposed();
        else return false;
        if (paintSeen_ && exposed_) {
            parent()->removeEventFilter(this);
            if (window_) window_->removeEventFilter(this);
            // The paint, or the copy to the screen, runs after this filter,
            // and the picture goes to the window system at its end: report
            // after.
            QTimer::singleShot(0, qApp, std::move(report_));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> report_;
    QPointer<QWindow> window_;
    bool paintSeen_ = false;
    bool exposed_ = false;
};

// Palette changes arrive as an event of the application.
class PaletteWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) applyPalette();
        return false;
    }
};

// Another program's active grab of the keyboard (a screen locker, another
// program's menu, a game's full screen) takes the keys from our focused
// window for as long as it lasts: X says so with a focus-out in grab mode,
// and Qt takes that for the focus going to another program. The user did not
// leave us: the keyboard's focus stays on our window all the while and the
// keys come back to it when the grab ends. So the program counts as left
// only when the server's focus is no longer on a window of ours; the window
// or popover stays open through the grab. A focus that really moves while
// the grab lasts comes as a focus-out of another mode, after Qt has gone
// inactive and says nothing more: then the question is asked again.
class ForeignGrabWatch final : public QAbstractNativeEventFilter {
public:
    static void install() {
        static bool installed = false;
        if (installed || !QCoreApplication::instance()) return;
        installed = true;
        QCoreApplication::instance()->installNativeEventFilter(new ForeignGrabWatch);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_FOCUS_OUT) return false;
        const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->detail == XCB_NOTIFY_DETAIL_POINTER ||
            !ours(focus->event))
            return false;
        QTimer::singleShot(0, [] { focusMayBeLost(); });
        return false;
    }

    static bool focusLostNow() {
        return QGuiApplication::applicationState() != Qt::ApplicationActive && !serverFocusIsOurs();
    }

    static void focusMayBeLost() {
        auto app = Application::shared();
        if (app->isActive() && focusLostNow()) app->focusLost(&ForeignGrabWatch::focusLostNow);
    }

private:
    static bool ours(xcb_window_t window) {
        if (window == XCB_WINDOW_NONE) return false;
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && w->winId() == window) return true;
        return false;
    }

    // Without X (the offscreen platform of tests) Qt's word is all there is.
    static bool serverFocusIsOurs() {
        xcb_connection_t* c = x11::qtConnection();
        if (!c) return false;
        auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return ours(focus);
    }
};

}  // namespace

bool desktopInstalled() { return desktop() != nullptr; }

namespace {
// Not Qt's application name, which would also become the windows' class
// (WM_CLASS), nor its display name, which Qt appends to every title.
std::string& programTitle() {
    static std::string title;
    return title;
}
}  // namespace

const std::string& untitledWindowTitle() { return programTitle(); }

void setApplicationIdentity(const std::string& desktopEntryName, const std::string& displayName,
                            const std::shared_ptr<Image>& fallback) {
    const QString name = QString::fromStdString(desktopEntryName);
    QGuiApplication::setDesktopFileName(name);
    programTitle() = displayName;
    // The icon comes a moment after the start, looked up on a worker:
    // nothing at the start needs it, and Qt gives windows already shown the
    // icon as it arrives.
    QTimer::singleShot(windowIconDelayMs, qApp, [desktopEntryName, fallback] {
        dispatch::Queue::global()->async([desktopEntryName, fallback] {
            auto image = themeicons::iconNamed({desktopEntryName}, {48, 48});
            if (!image) image = fallback;
            if (!image) return;
            dispatch::Queue::main()->async([image] { QApplication::setWindowIcon(iconOfImage(*image)); });
        });
    });
}

std::uint32_t x11WindowId(Window& window) {
    QWidget* widget = QtKitBackend::widgetOf(window);
    if (!widget || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return static_cast<std::uint32_t>(widget->winId());
}

void requestActivation(Window& window, std::uint32_t userTime) {
    QWidget* widget = QtKitBackend::widgetOf(window);
    if (!widget || !widget->windowHandle() || !x11::available()) return;
    x11::requestActivation(*widget->windowHandle(), userTime);
}

void holdKeysForShowing(bool begins) {
    if (begins) x11::holdKeys();
    else x11::releaseUnclaimedKeys();
}

void returnFreedMemorySoon() {
    static bool pending = false;
    if (pending || !qApp) return;
    pending = true;
    QTimer::singleShot(0, qApp, [] {
        pending = false;
        QPixmapCache::clear();
        // On a worker: giving pages back takes a millisecond or more, which
        // at the end of the start a first showing would wait for.
        memory::returnFreedMemoryInBackground();
    });
}

void startPaintingThreads() {
    static bool started = false;
    if (started || !qApp) return;
    started = true;
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    dispatch::Queue::global()->async([pool] {
        // As many tasks as the pool has threads, each held until all have
        // begun, so that each begins on a thread of its own.
        const int count = pool->maxThreadCount();
        auto begun = std::make_shared<QSemaphore>();
        auto go = std::make_shared<QSemaphore>();
        for (int i = 0; i < count; ++i)
            pool->start([begun, go] {
                begun->release();
                go->acquire();
            });
        // A thread kept busy by other work makes this wait no longer than a
        // moment: the tasks not yet begun then run on the threads there are.
        (void)begun->tryAcquire(count, 1000);
        go->release(count);
    });
}

void prepareTextDrawing() {
    if (!qApp) return;
    QFont bold = QApplication::font();
    bold.setBold(true);
    std::vector<QFont> fonts{QApplication::font(), bold};
    // The sizes the kit's views set their labels in, plain and bold: each
    // is a font of its own to Qt, found through the font configuration.
    for (double size = 10; size <= 14; ++size) {
        fonts.push_back(qFont(Font::systemFont(size)));
        fonts.push_back(qFont(Font::boldSystemFont(size)));
    }
    for (const QFont& font : fonts) {
        QTextLayout layout(QStringLiteral("Search 0123456789"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
}

void prepareAccessibility() {
    if (qApp) (void)QAccessible::isActive();
}

void afterNextPaint(Window& window, std::function<void()> painted) {
    if (QWidget* widget = QtKitBackend::widgetOf(window)) new PaintWatcher(widget, std::move(painted));
}

namespace {

void (*&startingWith())(const std::string&) {
    static void (*cannotStart)(const std::string&) = nullptr;
    return cannotStart;
}
QtMessageHandler messagesBeforeStart = nullptr;

// What the environment asked the toolkit to reach, leaving out the
// platform plugins it did not find (`missing`): it never tried their
// displays.
std::string displayAsked(const std::vector<std::string>& missing) {
    const auto value = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const auto isMissing = [&](const std::string& name) {
        return std::find(missing.begin(), missing.end(), name) != missing.end();
    };
    // A list ("wayland;xcb") is tried in order.
    std::string platform;
    for (const auto& name : QString::fromStdString(value("QT_QPA_PLATFORM")).split(QLatin1Char(';'))) {
        platform = name.trimmed().toStdString();
        if (!isMissing(platform)) break;
    }
    const std::string x = value("DISPLAY");
    std::string wayland = value("WAYLAND_DISPLAY");
    if (isMissing("wayland")) wayland.clear();
    if (platform.rfind("wayland", 0) == 0 || (platform.empty() && !wayland.empty() && x.empty()))
        return "the Wayland display " + (wayland.empty() ? std::string("wayland-0") : wayland);
    if (platform.empty() || platform.rfind("xcb", 0) == 0) {
        std::string shown = "the X display " + (x.empty() ? std::string("(none set)") : x);
        if (!wayland.empty()) shown += " or the Wayland display " + wayland;
        return shown;
    }
    return "the display of the platform " + platform;
}

// What the toolkit told of its platform plugins while it started: those it
// looked for and did not find, and whether one it found failed to start.
struct PluginsTried {
    std::vector<std::string> missing;
    bool oneFoundFailed = false;
};
PluginsTried& pluginsTried() {
    static PluginsTried tried;
    return tried;
}

// Every warning of the start passes here (a session without
// XDG_RUNTIME_DIR gives one), so this is plain text work: a regular
// expression would bring its library's compiler into every start.
void notePluginMessage(const QString& message) {
    static const QLatin1String notFound("Could not find the Qt platform plugin \"");
    if (message.startsWith(notFound)) {
        if (const auto end = message.indexOf(QLatin1Char('"'), notFound.size()); end >= 0)
            pluginsTried().missing.push_back(message.mid(notFound.size(), end - notFound.size()).toStdString());
    } else if (message.startsWith(QLatin1String("Could not load the Qt platform plugin"))) {
        pluginsTried().oneFoundFailed = true;
    }
}

// Every plugin asked for is missing: the display was never tried, and
// saying it could not be reached sent the user looking for a fault in the
// session. The toolkit's end message lists the plugins it has.
std::string missingPluginProblem(const QString& fatal) {
    const auto& missing = pluginsTried().missing;
    std::string names;
    bool wayland = false;
    for (const auto& name : missing) {
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
        wayland = wayland || name.rfind("wayland", 0) == 0;
    }
    std::string problem = std::string("the toolkit's platform plugin") + (missing.size() > 1 ? "s " : " ") + names +
                          (missing.size() > 1 ? " are" : " is") + " not installed";
    const QLatin1String listed("Available platform plugins are: ");
    QString has;
    if (const auto at = fatal.indexOf(listed); at >= 0) {
        has = fatal.mid(at + listed.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (has.endsWith(QLatin1Char('.'))) has.chop(1);
    }
    if (!has.isEmpty()) problem += " (it has " + has.toStdString() + ")";
    if (wayland)
        problem += "; install qt6-wayland, or set QT_QPA_PLATFORM=xcb to run through XWayland";
    else
        problem += "; set QT_QPA_PLATFORM to one it has, or leave it unset";
    return problem;
}

// The toolkit ends the process when no platform plugin starts, with advice
// about reinstalling it: what the user needs to hear is that the display
// named could not be reached, or that the plugin asked for is not there.
// Its warnings before that (which display it tried) still go to the log.
void failToStartPlainly(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg || !startingWith()) {
        if (startingWith()) notePluginMessage(message);
        if (messagesBeforeStart)
            messagesBeforeStart(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    if (!pluginsTried().missing.empty() && !pluginsTried().oneFoundFailed)
        startingWith()(missingPluginProblem(message));
    startingWith()("cannot connect to " + displayAsked(pluginsTried().missing) + "; is the desktop session running?");
}

}  // namespace

void installDesktop(int& argc, char** argv, void (*cannotStart)(const std::string& problem)) {
    if (desktop()) {
        attachDesktop();
        return;
    }
    if (!QApplication::instance()) {
        // Lives as long as the process: windows and the tray belong to it.
        startingWith() = cannotStart;
        messagesBeforeStart = qInstallMessageHandler(failToStartPlainly);
        new QApplication(argc, argv);
        qInstallMessageHandler(messagesBeforeStart);
        // Reading the clipboard names its image formats, which loads Qt's
        // image plugins: load them on a worker before the loop's first turn
        // reads it, so that turn does not hold up a key pressed at the start.
        dispatch::Queue::global()->async([] { QImageReader::supportedMimeTypes(); });
        // The first text a window draws reads the font configuration, lists
        // the desktop's fonts into Qt's font database and asks for the
        // fallbacks of the family, for every script it meets: a few
        // milliseconds the main thread would spend on the first showing. All
        // of it is kept for the whole process, behind Qt's lock, so a worker
        // does it now; not before the toolkit has started, as its file
        // mappings and page faults would hold up the start more than it
        // spares it.
        // The font engines are kept per thread: the main thread opens its
        // own (prepareTextDrawing), and the worker's go again at once, with
        // the font files they hold open.
        dispatch::Queue::global()->async([] {
            FcInit();
            (void)QFontDatabase::families();
            QFont bold = QGuiApplication::font();
            bold.setBold(true);
            for (const QFont& font : {QGuiApplication::font(), bold}) {
                QTextLayout layout(QStringLiteral("Search 0123456789"), font);
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
            }
            QFont::cleanup();
        });
    }
    QApplication::setQuitOnLastWindowClosed(false);
    auto* d = new Desktop;
    desktop() = d;
    d->runLoop = std::make_shared<QtRunLoopBackend>();
    d->kit = std::make_shared<QtKitBackend>(d->runLoop);
    d->presenter = std::make_shared<QtModalPresenter>();

    for (QScreen* s : QGuiApplication::screens()) watchScreen(s);
    QObject::connect(qApp, &QGuiApplication::screenAdded, [](QScreen* s) {
        watchScreen(s);
        Screen::setScreens(screensNow());
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, [] { Screen::setScreens(screensNow()); });
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, [] { Screen::setScreens(screensNow()); });
    qApp->installEventFilter(new PaletteWatcher);
    // Another program took the focus: the kit deactivates (transient
    // popovers close, windows that hide on deactivation go).
    // Not while another program's keyboard grab lasts (ForeignGrabWatch).
    ForeignGrabWatch::install();
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState) {
        ForeignGrabWatch::focusMayBeLost();
    });
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { pullClipboard(); });
    attach();
    // Whether the desktop has a tray is asked as the toolkit starts, and
    // nothing waits for the answer: a panel starting at login on a loaded
    // machine, or a hung one, held the start for the watcher's time to
    // answer. The item made while the start goes on takes the answer if it
    // has come by then (a prompt panel's has), and gets its button once it
    // comes otherwise. Not before the toolkit has started: it changes the
    // environment the bus's address is read from.
    d->trayQuestion = std::make_unique<StartingTrayQuestion>(
        [] { StatusBar::systemStatusBar()->availabilityAnswerCame(); });
    StatusBar::systemStatusBar()->setAvailabilityAsked([d]() -> std::optional<bool> {
        const auto answer = d->trayQuestion->answerIfIn();
        if (!answer) return std::nullopt;
        const bool present = trayHostPresent(*answer) && QSystemTrayIcon::isSystemTrayAvailable();
        // Panels often start after the programs of the session, crash, and
        // start again: the program follows, offering elsewhere what only the
        // tray offers while there is none, and the icon shows again once a
        // tray is back.
        d->trayHostWatch = std::make_unique<TrayHostWatch>(
            present, [] { StatusBar::systemStatusBar()->trayBecameAvailable(); },
            [] { StatusBar::systemStatusBar()->trayWentAway(); });
        return present;
    });
}

namespace {

std::function<void()>& displayConnectionLost() {
    static auto* lost = new std::function<void()>;
    return *lost;
}

QtMessageHandler messagesBefore = nullptr;

// Both where Qt's own connection finds the break and where Xlib's does, the
// warning begins with these words and exit() follows it.
void watchForBrokenDisplayConnection(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (messagesBefore)
        messagesBefore(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type != QtWarningMsg || !message.startsWith(QLatin1String("The X11 connection broke")) ||
        !dispatch::isMainThread())
        return;
    if (const auto lost = std::exchange(displayConnectionLost(), nullptr)) lost();
}

}  // namespace

void onDisplayConnectionLost(std::function<void()> lost) {
    displayConnectionLost() = std::move(lost);
    static const bool watching = [] {
        messagesBefore = qInstallMessageHandler(watchForBrokenDisplayConnection);
        return true;
    }();
    (void)watching;
}

void attachDesktop() {
    attach();
    if (auto* d = desktop(); d && d->trayQuestion) d->trayQuestion->waitUntilSent();
    StatusBar::systemStatusBar()->setAvailable(QSystemTrayIcon::isSystemTrayAvailable());
}

namespace {

void attach() {
    auto* d = desktop();
    if (!d) return;
    RunLoop::main().setBackend(d->runLoop);
    Application::shared()->setBackend(d->kit);
    // On this desktop Tab reaches every control, not only text and lists.
    Application::shared()->setFullKeyboardAccessEnabled(true);
    ModalPresenter::setCurrent(d->presenter);
    // Qt's dialogs and menus follow the screens as the kit's windows do.
    d->screensChanged = NotificationCenter::defaultCenter().observe(
        applicationnotification::didChangeScreenParameters, nullptr,
        [](const Notification&) { QtModalPresenter::fitShownDialogsAndMenus(); });
    Screen::setScreens(screensNow());
    applyPalette();
    setBeepHandler([] { QApplication::beep(); });
    Font::setInstalledFontLookup([](std::string_view name) {
        return QFontDatabase::hasFamily(QString::fromUtf8(name.data(), qsizetype(name.size())));
    });
    Pasteboard::general()->setChangeHandler([](Pasteboard&) {
        auto* desk = desktop();
        if (!desk || desk->pushScheduled) return;
        desk->pushScheduled = true;
        QTimer::singleShot(0, qApp, [] { pushClipboard(); });
    });
    pullClipboard();
}

}  // namespace

}  // namespace platform::qt
