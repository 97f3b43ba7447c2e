// The least a Qt Widgets program does on the way to a start like ours: the
// application object made (its X connection, its platform plugin), then one
// empty window shown and painted. The start benchmark runs it beside the
// program and the peer, as the floor that no start built on the toolkit
// goes under on the same machine.
//
// With "--showings WIDTHxHEIGHT" it is the floor of a showing instead: it
// takes Ctrl+Alt+Space as its own global hotkey, and each press shows an
// empty titled window of that size, made before the first press (or hides it
// again), as the program's hotkey does its main window; it says when each
// showing was painted. No showing built on the toolkit, under the same window
// manager, comes sooner.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

// Says "toolkit: painted" after the first paint of the window while it is
// exposed, once per showing: the picture reaches the X server at the end of
// the paint, so the line comes after it.
class EmptyWindow : public QWidget {
public:
    void watchNextShowing() {
        said_ = false;
        if (QWindow* handle = windowHandle(); handle && !handle->property("watched").isValid()) {
            handle->setProperty("watched", true);
            handle->installEventFilter(this);
        }
    }

protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint) maybeSay();
        return handled;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose) QTimer::singleShot(0, this, [this] { maybeSay(); });
        return false;
    }
    void paintEvent(QPaintEvent*) override { painted_ = true; }
    void hideEvent(QHideEvent*) override { painted_ = false; }

private:
    void maybeSay() {
        if (said_ || !painted_ || !windowHandle() || !windowHandle()->isExposed()) return;
        said_ = true;
        QTimer::singleShot(0, [] { say("toolkit: painted"); });
    }
    bool said_ = false;
    bool painted_ = false;
};

// Ctrl+Alt+Space grabbed on the toolkit's own X connection; a press toggles
// the window.
class Hotkey : public QAbstractNativeEventFilter {
public:
    explicit Hotkey(EmptyWindow& window) : window_(window) {}

    bool grab() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) return false;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0x20);  // space
        code_ = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        if (!code_) return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const auto cookie = xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, code_,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            std::free(error);
            return false;
        }
        return true;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        if (reinterpret_cast<const xcb_key_press_event_t*>(event)->detail != code_) return false;
        if (window_.isVisible()) {
            window_.hide();
        } else {
            window_.show();
            window_.watchNextShowing();
            window_.raise();
            window_.activateWindow();
        }
        return true;
    }

private:
    EmptyWindow& window_;
    xcb_keycode_t code_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0;
    const bool showings = argc > 2 && std::strcmp(argv[1], "--showings") == 0 &&
                          std::sscanf(argv[2], "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
    QApplication app(argc, argv);
    say("toolkit: ready");
    EmptyWindow window;
    if (!showings) {
        window.resize(700, 540);
        window.show();
        window.watchNextShowing();
        return app.exec();
    }
    window.resize(width, height);
    // Made ahead, as the program makes its window before the first press:
    // the X window, and its picture with its pages taken.
    (void)window.winId();
    if (QBackingStore* store = window.backingStore()) {
        const QRect all(0, 0, width, height);
        store->resize(all.size());
        store->beginPaint(QRegion(all));
        if (QPaintDevice* device = store->paintDevice()) {
            QPainter painter(device);
            painter.fillRect(all, window.palette().window());
        }
        store->endPaint();
    }
    Hotkey hotkey(window);
    if (!hotkey.grab()) {
        say("toolkit: the hotkey is taken");
        return 1;
    }
    app.installNativeEventFilter(&hotkey);
    say("toolkit: hotkey grabbed");
    return app.exec();
}
