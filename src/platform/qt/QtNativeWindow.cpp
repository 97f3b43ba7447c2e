#include "platform/qt/QtNativeWindow.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <string>

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "platform/appkit/Application.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/SystemColors.h"
#include "platform/appkit/TableView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/Memory.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtFieldEditor.h"
#include "platform/qt/QtGraphicsContext.h"
#include "platform/qt/QtKitBackend.h"
#include "platform/qt/QtMime.h"
#include "platform/qt/QtText.h"

namespace platform::qt {

namespace {

Qt::CursorShape cursorShape(Cursor c) {
    switch (c) {
        case Cursor::arrow: return Qt::ArrowCursor;
        case Cursor::iBeam: return Qt::IBeamCursor;
        case Cursor::pointingHand: return Qt::PointingHandCursor;
        case Cursor::closedHand: return Qt::ClosedHandCursor;
        case Cursor::openHand: return Qt::OpenHandCursor;
        case Cursor::resizeLeftRight: return Qt::SplitHCursor;
        case Cursor::resizeUpDown: return Qt::SplitVCursor;
        case Cursor::crosshair: return Qt::CrossCursor;
    }
    return Qt::ArrowCursor;
}

// Another program may destroy one of our X windows (xdotool windowclose, a
// tool that kills the window alone). Qt takes no notice: the widget stays
// "visible" on a window that no longer exists, and the kit window never
// closes, so what it holds while open (a modal session, paused hotkeys)
// stays held until the quit. The widget hears of it here, after the event.
class DestroyedWindowWatch final : public QAbstractNativeEventFilter {
public:
    static void install() {
        static bool installed = false;
        if (installed || !QCoreApplication::instance()) return;
        installed = true;
        QCoreApplication::instance()->installNativeEventFilter(new DestroyedWindowWatch);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // Qt's own destroying of a window unmaps it from its widget first:
        // only a window destroyed from outside still finds one.
        QPointer<WindowWidget> widget = qobject_cast<WindowWidget*>(QWidget::find(destroyed->window));
        if (!widget) return false;
        QMetaObject::invokeMethod(
            widget.data(),
            [widget] {
                if (widget) widget->nativeWindowDestroyed();
            },
            Qt::QueuedConnection);
        return false;
    }
};

// The window kinds of the kit as Qt window flags.
Qt::WindowFlags flagsFor(const WindowProperties& p) {
    const bool titled = p.styleMask & (1u << 0);
    Qt::WindowFlags f;
    if (!titled) {
        // Borderless: popovers and the like, without a taskbar entry.
        f = Qt::Tool | Qt::FramelessWindowHint;
    } else {
        f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (p.styleMask & (1u << 1)) f |= Qt::WindowCloseButtonHint;
        if (p.styleMask & (1u << 2)) f |= Qt::WindowMinimizeButtonHint;
        if (p.styleMask & (1u << 3)) f |= Qt::WindowMaximizeButtonHint;
    }
    // Floating levels and above stay in front of other programs' windows.
    if (p.level >= 3) f |= Qt::WindowStaysOnTopHint;
    // Where the platform draws shadows itself; on X11 they are the
    // compositing manager's, which no standard property reaches.
    if (!p.hasShadow) f |= Qt::NoDropShadowWindowHint;
    return f;
}

QRect outerGeometry(const Rect& frame, const EdgeInsets& e) {
    return QRectF(frame.minX() - e.left, frame.minY() - e.top, frame.width() + e.left + e.right,
                  frame.height() + e.top + e.bottom)
        .toAlignedRect();
}

// The selection a compositing manager of the X server's screen owns while
// it runs (_NET_WM_CM_S<screen>); none without X11. Its atom stays what it
// is for the connection's life: asked once, not at every showing (each
// question waits for the server).
xcb_atom_t compositingSelection(xcb_connection_t* connection) {
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        char* host = nullptr;
        int number = 0;
        if (xcb_parse_display(display, &host, &number, &screen) == 0) screen = 0;
        std::free(host);
    }
    static xcb_connection_t* asked = nullptr;
    static int askedScreen = -1;
    static xcb_atom_t selection = XCB_ATOM_NONE;
    if (asked != connection || askedScreen != screen) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
        if (!atom) return XCB_ATOM_NONE;
        selection = atom->atom;
        std::free(atom);
        asked = connection;
        askedScreen = screen;
    }
    return selection;
}

// Whether the X server's screen has a compositing manager, which alone
// shows a window's clear pixels as clear (without one they are black).
// Outside X11 (the offscreen platform of tests) alpha is taken as shown.
bool compositingManagerRunning() {
    xcb_connection_t* connection = x11::qtConnection();
    if (!connection) return true;
    const xcb_atom_t selection = compositingSelection(connection);
    if (selection == XCB_ATOM_NONE) return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool running = !owner || owner->owner != XCB_NONE;
    std::free(owner);
    return running;
}

// A compositing manager may start or stop while a see-through window (a
// popover, one torn off above all) is shown: cut to its shape for none, it
// kept the cut under one, and without one, shown whole, its clear parts
// turned black (a black band along the arrow). The X server tells the
// connection of every change of the selection's owner (XFixes, which Qt
// asks for on its connection), and the shown windows take the new state.
class CompositingWatch final : public QAbstractNativeEventFilter {
public:
    static void install() {
        static bool installed = false;
        xcb_connection_t* c = x11::qtConnection();
        if (installed || !c || !QCoreApplication::instance()) return;
        installed = true;
        // Qt asked for the extension on this connection: the answer is kept.
        const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present) return;
        auto* watch = new CompositingWatch(xfixes->first_event, compositingSelection(c));
        // Asked on Qt's connection once more, in case Qt did not: the same
        // mask for the same selection only replaces itself.
        xcb_xfixes_select_selection_input(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, watch->selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(watch);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
        if (reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event)->selection != selection_) return false;
        // After the event: the windows ask the server, which has the change.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* widget = qobject_cast<WindowWidget*>(top)) widget->compositingChanged();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    CompositingWatch(std::uint8_t firstEvent, xcb_atom_t selection) : firstEvent_(firstEvent), selection_(selection) {}

    std::uint8_t firstEvent_;
    xcb_atom_t selection_;
};

}  // namespace

// --- the widget

WindowWidget::WindowWidget(std::weak_ptr<Window> window, std::weak_ptr<QtKitBackend> backend)
    : QWidget(nullptr), window_(std::move(window)), backend_(std::move(backend)) {
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // The paint event fills every pixel itself (the window's colour, or clear
    // where the window is see-through): Qt need not fill them before it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    editor_ = std::make_shared<QtFieldEditor>(this, window_);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        DestroyedWindowWatch::install();
        CompositingWatch::install();
    }
    if (auto w = window_.lock()) {
        std::weak_ptr<QtFieldEditor> editor = editor_;
        QPointer<WindowWidget> self(this);
        firstResponder_ = w->observeFirstResponder([editor, self](const std::shared_ptr<Responder>& r) {
            if (auto e = editor.lock()) e->firstResponderChanged(r);
            if (self) self->takeInputMethodFor(r);
        });
    }
}

WindowWidget::~WindowWidget() {
    firstResponder_.cancel();
    editor_.reset();
}

Point WindowWidget::contentPoint(QPointF p) const {
    const EdgeInsets e = insets();
    return {p.x() - e.left, p.y() - e.top};
}

void WindowWidget::applyProperties(const WindowProperties& p) {
    const bool first = !propertiesApplied_;
    const WindowProperties old = properties_;
    properties_ = p;
    propertiesApplied_ = true;
    if (first || flagsFor(old) != flagsFor(p)) {
        const bool shown = isVisible();
        if (first && !p.opaque) setAttribute(Qt::WA_TranslucentBackground, true);
        setWindowFlags(flagsFor(p));
        if (shown) show();
    }
    // Without a title, Qt would show the program file's name.
    if (first || old.title != p.title) setWindowTitle(toQString(p.title.empty() ? untitledWindowTitle() : p.title));
    if (first || old.alpha != p.alpha) setWindowOpacity(std::clamp(p.alpha, 0.0, 1.0));
    const EdgeInsets e = p.decorationInsets;
    const double dx = e.left + e.right, dy = e.top + e.bottom;
    const bool resizable = p.styleMask & (1u << 3);
    if (resizable) {
        setMinimumSize(QSizeF(p.minSize.width + dx, p.minSize.height + dy).toSize());
        setMaximumSize(QSize(int(std::min(p.maxSize.width + dx, double(QWIDGETSIZE_MAX))),
                             int(std::min(p.maxSize.height + dy, double(QWIDGETSIZE_MAX)))));
    }
    if (!(old.decorationInsets == e)) applyFrame(frame_);
    // After Qt's own writes (flags, title), which these amend.
    if (isVisible()) applyDesktopHints(true);
    update();
}

void WindowWidget::applyDesktopHints(bool mapped) {
    QWindow* handle = windowHandle();
    if (!handle || !x11::available()) return;
    const x11::WindowHints hints = x11::hintsFor(properties_);
    x11::apply(*handle, desktopHints_, hints, mapped);
    desktopHints_ = hints;
}

void WindowWidget::applyFrame(const Rect& frame) {
    frame_ = frame;
    const QRect geometry = outerGeometry(frame, insets());
    placing_ = true;
    const bool resizable = properties_.styleMask & (1u << 3);
    if (!resizable && (properties_.styleMask & 1u)) setFixedSize(geometry.size());
    if (this->geometry() != geometry) setGeometry(geometry);
    placing_ = false;
}

bool WindowWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
            // A window manager gives a window the focus once it has placed it.
            takePlaceFromServer();
            if (auto w = kitWindow()) {
                auto backend = backend_.lock();
                if (!backend || backend->activationCounts(this)) w->nativeDidBecomeKey();
                editor_->takeFocus();
            }
            break;
        case QEvent::KeyPress:
            // Tab too: the kit's key view loop moves the focus, not Qt's.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        case QEvent::ShortcutOverride: event->accept(); return true;
        // A composition of the input method ends where the keyboard leaves
        // the window: the next one begins anew.
        case QEvent::FocusOut: composing_ = false; break;
        case QEvent::ToolTip: showToolTip(static_cast<QHelpEvent*>(event)); return true;
        default: break;
    }
    return QWidget::event(event);
}

namespace {

// The deepest shown view under `p` (in the superview's coordinates), by
// place alone: a table's hit test answers itself for the fields of rows a
// click would first select, but the pointer rests on the field.
std::shared_ptr<View> viewUnder(const std::shared_ptr<View>& view, Point p) {
    if (view->isHidden() || !view->frame().contains(p)) return nullptr;
    const Point local{p.x - view->frame().minX() + view->bounds().minX(), p.y - view->frame().minY() + view->bounds().minY()};
    const auto subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto hit = viewUnder(*it, local)) return hit;
    return view;
}

}  // namespace

void WindowWidget::showToolTip(QHelpEvent* event) {
    // The tip of the deepest view under the pointer that has one.
    auto window = kitWindow();
    auto content = window ? window->contentView() : nullptr;
    for (auto view = content ? viewUnder(content, contentPoint(event->pos())) : nullptr; view; view = view->superview()) {
        const std::string tip = view->shownToolTip();
        if (tip.empty()) continue;
        const EdgeInsets e = insets();
        const Point origin = view->convertPointToWindow(view->bounds().origin);
        const QRect place = QRectF(origin.x + e.left, origin.y + e.top, view->bounds().width(), view->bounds().height())
                                .toAlignedRect();
        QToolTip::showText(event->globalPos(), toQString(tip), this, place);
        return;
    }
    QToolTip::hideText();
    event->ignore();
}

void WindowWidget::showEvent(QShowEvent* event) {
    // Before Qt maps the window: the window manager finds the hints there
    // when it takes the window (a window restored from an icon is still
    // managed).
    if (!event->spontaneous()) applyDesktopHints(false);
    paintedSinceShown_ = false;
    cutToShape_ = !properties_.opaque && !compositingManagerRunning();
    if (auto window = kitWindow()) updateShapeMask(*window);
    QWidget::showEvent(event);
    // Where the platform knows it already (X11 learns it once the window
    // manager framed the window, and tells with the move that follows;
    // decorations the toolkit draws itself are known at once).
    if (noteWindowManagerFrame()) {
        // The first window shown was fitted to the screen with borders
        // guessed: larger ones left its bottom or right edge past the
        // screen's. Fitted again with the borders it has, once the showing
        // is over.
        QTimer::singleShot(0, this, [this] {
            if (auto window = kitWindow(); window && window->isVisible()) window->fitOnScreen();
        });
    }
}

void WindowWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Later on the main queue: the hiding may be one step of several (a
    // change of window flags hides and shows again in one go).
    QTimer::singleShot(0, this, [this] { trimAfterHiding(); });
}

void WindowWidget::trimAfterHiding() {
    if (isVisible()) return;
    // Before it paints over the picture it last sent to the X server, Qt
    // waits for the server to have read it. At the next showing that wait
    // would come while the window manager holds the server to take the
    // window in, before the first paint: Qt waits now, when nothing holds
    // it, with a paint that changes nothing.
    // A window hidden before it ever painted has no picture there (and the
    // toolkit's paint of its empty store crashed).
    if (QBackingStore* store = backingStore(); store && paintedSinceShown_ && !size().isEmpty()) {
        store->beginPaint(QRegion(rect()));
        store->endPaint();
    }
    // Painting freed its blocks by now (glyphs, images, paths). Qt keeps
    // the backing store, a picture of the whole window shared with the X
    // server, as long as the widget lives, and the next showing paints into
    // it without faulting in a new one.
    returnFreedMemorySoon();
}

void WindowWidget::compositingChanged() {
    if (!isVisible() || properties_.opaque) return;
    const bool cut = !compositingManagerRunning();
    if (cut == cutToShape_) return;
    cutToShape_ = cut;
    if (auto window = kitWindow()) updateShapeMask(*window);
    // Painted anew: cut, the window's clear parts are filled (see the paint).
    update();
}

void WindowWidget::updateShapeMask(const Window& window) {
    QRegion region;
    if (cutToShape_) {
        if (const auto shape = window.decorationShape(Rect(0, 0, width(), height()))) {
            for (const QPolygonF& polygon : painterPath(*shape).toFillPolygons())
                region += QRegion(polygon.toPolygon(), Qt::WindingFill);
        }
    }
    if (region == mask()) return;
    if (region.isEmpty()) clearMask();
    else setMask(region);
}

void WindowWidget::paintEvent(QPaintEvent* event) {
    paintedSinceShown_ = true;
    auto window = kitWindow();
    if (window) updateShapeMask(*window);
    takePicturesPages();
    QPainter painter(this);
    if (!window) return;
    const AppearanceName appearance = window->effectiveAppearance();
    QtGraphicsContext context(painter, appearance);
    const EdgeInsets e = insets();
    const QRectF all(0, 0, width(), height());
    // At a fractional scale (1.5) a window of an odd width or height ends in
    // the middle of its picture's last pixel column or row: a paint covers
    // that pixel only in half, blended over what it showed before, and old
    // paint stayed there as the list scrolled or filtered. The background
    // reaches the picture's edge, so each paint starts that pixel afresh.
    QRect fill = event->rect();
    if (fill.right() >= width() - 1) fill.setRight(width());
    if (fill.bottom() >= height() - 1) fill.setBottom(height());
    if (!properties_.opaque && mask().isEmpty()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(fill, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        // Also a window cut to its shape, as where no compositor shows clear
        // pixels: the cut keeps pixels that the shape's slanted and rounded
        // edges cover only in part, and cleared they showed dark there, a
        // black seam along a popover's arrow.
        painter.fillRect(fill, qColor(Color::named("System", "windowBackgroundColor"), appearance));
    }
    window->drawDecorations(context, Rect(0, 0, all.width(), all.height()));
    context.saveGraphicsState();
    context.translate(e.left, e.top);
    const Rect content(0, 0, width() - e.left - e.right, height() - e.top - e.bottom);
    context.clipToRect(content);
    const QRect dirty = event->rect().translated(-int(e.left), -int(e.top));
    const Rect dirtyRect = Rect(dirty.x(), dirty.y(), dirty.width(), dirty.height()).intersection(content);
    window->nativePaint(context, dirtyRect);
    context.restoreGraphicsState();
    editor_->reposition(e.left, e.top);
}

const QImage* WindowWidget::picture() {
    QBackingStore* store = backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    return static_cast<const QImage*>(device);
}

void WindowWidget::takePicturesPages(bool elsewhere) {
    // A new picture (a first showing, a larger size) is memory shared with
    // the X server that no one has written yet: a paint writes all of it,
    // and the pages taken one by one as it does cost a first showing more
    // than its drawing.
    const QImage* picture = this->picture();
    if (!picture || picture->constBits() == pagedPicture_) return;
    pagedPicture_ = picture->constBits();
    auto* bits = const_cast<uchar*>(picture->constBits());
    const auto bytes = static_cast<std::size_t>(picture->sizeInBytes());
    if (!elsewhere) return memory::takePages(bits, bytes);
    // A picture let go of meanwhile only makes the call fail. Then the
    // pages are read here, a few at a time.
    dispatch::Queue::global()->async([bits, bytes, self = QPointer<WindowWidget>(this)]() mutable {
        memory::takePages(bits, bytes);
        // The widget is looked at on the main thread only.
        dispatch::Queue::main()->async([self = std::move(self), bits] {
            if (self) self->readPicturesPages(bits, 0);
        });
    });
}

void WindowWidget::readPicturesPages(const uchar* bits, std::size_t from) {
    // Mapped by the system, a page still costs this process its first
    // reach into it from its own code: on a virtual machine that keeps its
    // own copy of each process's page tables, a trap to the host per page,
    // which the first paint paid in its background fill, milliseconds of
    // it for a window's picture. Read from here, a page costs the paint
    // nothing; a few pages a turn, so that a press of the hotkey waits for
    // no more than those. A picture let go of meanwhile (a resize, a new
    // X window) is not read on.
    assertMainThread("WindowWidget::readPicturesPages");
    constexpr std::size_t pagesPerTurn = 16;
    const QImage* picture = this->picture();
    if (!picture || picture->constBits() != bits) return;
    const auto bytes = static_cast<std::size_t>(picture->sizeInBytes());
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t at = from;
    unsigned char seen = 0;
    for (std::size_t read = 0; read < pagesPerTurn && at < bytes; ++read, at += page)
        seen |= static_cast<const volatile uchar*>(bits)[at];
    (void)seen;
    if (at >= bytes) return;
    dispatch::Queue::main()->async([self = QPointer<WindowWidget>(this), bits, at] {
        if (self) self->readPicturesPages(bits, at);
    });
}

void WindowWidget::sendMouse(QMouseEvent* event, bool press) {
    auto window = kitWindow();
    if (!window) return;
    int clicks = 0;
    if (press) {
        clicks = pressedClickCount_ = clicks_.press(event->button(), event->globalPosition(), event->timestamp());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        clicks = pressedClickCount_;
    }
    if (auto e = mouseEvent(*event, contentPoint(event->position()), window, clicks)) Application::shared()->sendEvent(e);
    event->accept();
    if (press && event->button() == Qt::LeftButton) leftPressAt_ = event->position();
    // Qt gave this widget the keyboard with the press. A field still being
    // edited after the click (one on a token of its own, on a button) keeps
    // it in its line edit, where its completion list and input methods are.
    if (press && editor_->isShowing()) editor_->takeFocus();
    if (event->button() == Qt::MiddleButton) pasteSelectionInEditor(event, press);
    dragInEditor(event, press);
}

void WindowWidget::dragInEditor(QMouseEvent* event, bool press) {
    // A press in a field that was not being edited is the kit's (it gives
    // the field the keyboard with its text selected); a drag after it
    // selects what it goes over, as in a field being edited: the line edit
    // now under the pointer takes the press again and the rest of the drag,
    // and its release offers the selection to the desktop, which a middle
    // click elsewhere pastes.
    if (press || event->type() == QEvent::MouseButtonDblClick) {
        leftToEditor_ = false;
        return;
    }
    const bool held = event->buttons() & Qt::LeftButton;
    const bool released = event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton;
    if (!held && !released) return;
    QWidget* editor = editor_->editorWidget();
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!leftToEditor_) {
        // The press came here, not to the line edit: if the line edit lies
        // there now, the press began the field's editing.
        if (released || !line || !line->geometry().contains(leftPressAt_.toPoint()) ||
            (event->position() - leftPressAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return;
        leftToEditor_ = true;
        // Inside a selection the press would start dragging the text away.
        line->deselect();
        QMouseEvent down(QEvent::MouseButtonPress, line->mapFrom(this, leftPressAt_), mapToGlobal(leftPressAt_),
                         Qt::LeftButton, Qt::LeftButton, event->modifiers());
        QCoreApplication::sendEvent(line, &down);
    }
    if (!editor) {
        leftToEditor_ = false;
        return;
    }
    QMouseEvent copy(event->type(), editor->mapFrom(this, event->position()), event->scenePosition(),
                     event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(editor, &copy);
    if (released) leftToEditor_ = false;
}

void WindowWidget::pasteSelectionInEditor(QMouseEvent* event, bool press) {
    // The middle button pastes the X selection. A field that was not being
    // edited took the keyboard with the press (the kit), and its line edit
    // now lies under the pointer: it gets the press and the release, and
    // pastes there as any program of the desktop does.
    QWidget* editor = editor_->editorWidget();
    if (press) middleToEditor_ = editor && editor->geometry().contains(event->position().toPoint());
    if (!middleToEditor_ || !editor) return;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        QMouseEvent copy(event->type(), editor->mapFrom(this, event->position()), event->scenePosition(),
                         event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(editor, &copy);
    }
    if (!press) middleToEditor_ = false;
}

void WindowWidget::mousePressEvent(QMouseEvent* event) { sendMouse(event, true); }
void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event) { sendMouse(event, true); }
void WindowWidget::mouseReleaseEvent(QMouseEvent* event) { sendMouse(event, false); }
void WindowWidget::mouseMoveEvent(QMouseEvent* event) { sendMouse(event, false); }

void WindowWidget::contextMenuEvent(QContextMenuEvent* event) {
    // A right click that gave a field the keyboard: its line edit now lies
    // under the pointer and offers its menu (Cut, Copy, Paste, Select All)
    // there, as it does when the field was already being edited.
    QWidget* editor = editor_->editorWidget();
    if (!editor || !editor->geometry().contains(event->pos())) {
        event->ignore();
        return;
    }
    QContextMenuEvent copy(event->reason(), editor->mapFrom(this, event->pos()), event->globalPos(), event->modifiers());
    QCoreApplication::sendEvent(editor, &copy);
    event->accept();
}

void WindowWidget::wheelEvent(QWheelEvent* event) {
    if (auto window = kitWindow()) Application::shared()->sendEvent(scrollEvent(*event, contentPoint(event->position()), window));
    event->accept();
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
    if (auto window = kitWindow()) Application::shared()->sendEvent(keyEvent(*event, window));
    event->accept();
}

void WindowWidget::keyReleaseEvent(QKeyEvent* event) {
    if (auto window = kitWindow()) Application::shared()->sendEvent(keyEvent(*event, window));
    event->accept();
}

void WindowWidget::takeInputMethodFor(const std::shared_ptr<Responder>& responder) {
    // A dead key is no character until the desktop's input method composes
    // it with the next key: without one, a circumflex and an o typed in the
    // list searched for "o". Other views keep their keys raw (a shortcut
    // recorder must see the dead key itself).
    const bool takes = std::dynamic_pointer_cast<TableView>(responder) != nullptr;
    if (testAttribute(Qt::WA_InputMethodEnabled) == takes) return;
    setAttribute(Qt::WA_InputMethodEnabled, takes);
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void WindowWidget::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    // The text typed in the list starts a search: the keyboard moves to the
    // field while the input method is still handing the text in, and Qt has
    // the input method commit what it composes as the keyboard leaves. The
    // desktop's input method daemon still counts the text being handed in
    // as composed then, and hands it in again: the search had it twice.
    if (takingComposedText_) return;
    // What the input method composed arrives as the key that typed it,
    // after the keys typed before it.
    const QString text = event->commitString();
    if (text.isEmpty()) {
        handOverComposition(event);
        return;
    }
    composing_ = false;
    deliverKeysTypedBefore();
    auto window = kitWindow();
    if (!window) return;
    QPointer<WindowWidget> self(this);
    takingComposedText_ = true;
    const auto modifiers = QGuiApplication::keyboardModifiers();
    for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        const QKeyEvent key(type, Qt::Key_unknown, modifiers, text);
        Application::shared()->sendEvent(keyEvent(key, window));
    }
    if (self) takingComposedText_ = false;
}

void WindowWidget::handOverComposition(QInputMethodEvent* event) {
    const QString preedit = event->preeditString();
    const bool begins = !composing_ && !preedit.isEmpty();
    composing_ = !preedit.isEmpty();
    auto window = kitWindow();
    if (!begins || !window) return;
    // Typing in the list moves the keyboard to where the text goes (the
    // main window's list to its search field): the kit hears of the
    // composition as of a key typed, and it goes on where the keyboard
    // went, shown there with its underline, the input method's candidates
    // beside it. Left here, nothing showed of it until it was committed.
    deliverKeysTypedBefore();
    QPointer<WindowWidget> self(this);
    takingComposedText_ = true;
    editor_->keepComposition(true);
    const QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, QGuiApplication::keyboardModifiers(), preedit);
    auto begun = keyEvent(key, window);
    begun->beginsComposition = true;
    Application::shared()->sendEvent(begun);
    if (!self) return;
    editor_->keepComposition(false);
    takingComposedText_ = false;
    QObject* now = QGuiApplication::focusObject();
    if (!now || now == this) {
        // It goes on in the list: its candidates stand at the list's row.
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
        return;
    }
    composing_ = false;
    QCoreApplication::sendEvent(now, event);
}

QVariant WindowWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    // What is composed in a list goes to its selected row (the list selects
    // the row it names): the input method's candidates stand there, not
    // under a line down the middle of the window, Qt's answer for a widget.
    auto window = kitWindow();
    auto table = window ? std::dynamic_pointer_cast<TableView>(window->firstResponder()) : nullptr;
    if (query != Qt::ImCursorRectangle || !table) return QWidget::inputMethodQuery(query);
    const Rect visible = table->visibleRect();
    const long row = table->selectedRow();
    Rect at = row >= 0 ? table->rectOfRow(row).intersection(visible) : Rect();
    // No row in sight: the list's top edge.
    if (at.isEmpty()) at = Rect(visible.origin, Size{visible.width(), 0});
    const Point origin = table->convertPointToWindow(at.origin);
    const EdgeInsets e = insets();
    return QRectF(origin.x + e.left, origin.y + e.top, at.width(), at.height());
}

void WindowWidget::leaveEvent(QEvent*) {
    // Far outside every view, so tracking areas hear the mouse leave.
    if (auto window = kitWindow())
        Application::shared()->sendEvent(Event::mouseEvent(EventType::mouseMoved, Point{-1e6, -1e6}, 0, window, 0));
}

bool WindowWidget::noteWindowManagerFrame() {
    if (!(properties_.styleMask & 1u) || !isVisible()) return false;
    // A maximised window has no borders at its sides: those of the windows
    // to come would be taken for none, and they would reach past a screen.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return false;
    const QRect g = geometry(), outer = frameGeometry();
    auto backend = backend_.lock();
    return backend && backend->noteWindowManagerFrame({double(g.top() - outer.top()), double(g.left() - outer.left()),
                                                       double(outer.bottom() - g.bottom()),
                                                       double(outer.right() - g.right())});
}

void WindowWidget::reportGeometry(std::optional<QRect> known) {
    if (placing_) return;
    auto window = kitWindow();
    if (!window || !isVisible()) return;
    const EdgeInsets e = insets();
    // Moved onto a monitor of another scale, the window keeps its pixels in
    // Qt, so its size in points halves or doubles; and until Qt's move that
    // follows, its place reads as the old monitor's. Told to the kit, the
    // window's limits sent that stale place back, and the window jumped
    // away from where it was put, off the monitor's edge. It keeps its size
    // in points instead, as on every other move, and its place as the
    // window manager left it.
    const qreal ratio = devicePixelRatioF();
    const bool rescaled = reportedRatio_ > 0 && ratio != reportedRatio_;
    reportedRatio_ = ratio;
    if (rescaled && frame_.width() > 0 && frame_.height() > 0) {
        const QSize kept = outerGeometry(frame_, e).size();
        if (size() != kept) {
            resize(kept);
            return;
        }
    }
    const QRect g = known.value_or(geometry());
    noteWindowManagerFrame();
    const Rect frame(g.x() + e.left, g.y() + e.top, g.width() - e.left - e.right, g.height() - e.top - e.bottom);
    if (frame == frame_) return;
    frame_ = frame;
    window->nativeFrameDidChange(frame);
}

void WindowWidget::takePlaceFromServer() {
    QWindow* handle = windowHandle();
    if (placing_ || !isVisible() || !handle) return;
    if (const auto place = x11::takePlaceFromServer(*handle)) reportGeometry(QRect(*place, size()));
}

void WindowWidget::moveEvent(QMoveEvent*) { reportGeometry(); }
void WindowWidget::resizeEvent(QResizeEvent*) { reportGeometry(); }

void WindowWidget::nativeWindowDestroyed() {
    // The window is gone from the screen whatever the kit says, so it is
    // closed, not asked to close. Qt's side of it goes too: a later showing
    // then makes a new X window instead of mapping the dead one.
    QPointer<WindowWidget> self(this);
    if (auto window = kitWindow(); window && isVisible()) window->close();
    if (!self) return;
    hide();
    destroy(true, true);
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    // The kit decides: the window may refuse, and closing hides it there.
    event->ignore();
    if (auto window = kitWindow()) window->nativeCloseRequested();
}

std::shared_ptr<DraggingInfo> WindowWidget::draggingInfo(QDropEvent* event) {
    auto window = kitWindow();
    auto backend = backend_.lock();
    auto session = backend ? backend->draggingSession() : nullptr;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Object> source;
    DragOperation mask;
    if (session && event->source()) {
        // Our own drag: the kit's drag pasteboard and source, the local mask.
        pasteboard = session->draggingPasteboard();
        source = session->source();
        mask = session->sourceOperationMask(true);
    } else {
        pasteboard = Pasteboard::withUniqueName();
        if (const QMimeData* mime = event->mimeData()) pasteboard->replaceItemsFromDesktop(itemsOf(*mime));
        mask = operationsOf(event->possibleActions());
    }
    return std::make_shared<DraggingInfo>(pasteboard, mask, contentPoint(event->position()), window, source);
}

Qt::DropAction WindowWidget::dropActionFor(QDropEvent* event, DragOperation operation) const {
    if (operation == dragoperation::none) return Qt::IgnoreAction;
    if (!event->source()) return dropActionForOtherProgram(operation, event->possibleActions());
    return dropActionOf(operation & operationsOf(event->possibleActions()));
}

void WindowWidget::answerDrag(QDropEvent* event, DragOperation operation) {
    const Qt::DropAction action = dropActionFor(event, operation);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void WindowWidget::dragEnterEvent(QDragEnterEvent* event) {
    auto window = kitWindow();
    if (!window) return event->ignore();
    drag_ = draggingInfo(event);
    // Accepted in any case: the destination under the pointer may change as
    // it moves; each move answers for its own place.
    const DragOperation op = window->nativeDraggingUpdated(drag_);
    answerDrag(event, op);
    event->accept();
}

void WindowWidget::dragMoveEvent(QDragMoveEvent* event) {
    auto window = kitWindow();
    if (!window || !drag_) return event->ignore();
    drag_->setDraggingLocation(contentPoint(event->position()));
    answerDrag(event, window->nativeDraggingUpdated(drag_));
}

void WindowWidget::dragLeaveEvent(QDragLeaveEvent*) {
    if (auto window = kitWindow()) window->nativeDraggingExited();
    drag_.reset();
}

void WindowWidget::dropEvent(QDropEvent* event) {
    auto window = kitWindow();
    if (!window || !drag_) return event->ignore();
    drag_->setDraggingLocation(contentPoint(event->position()));
    const DragOperation op = window->nativeDraggingUpdated(drag_);
    const Qt::DropAction action = dropActionFor(event, op);
    bool taken = false;
    if (op != dragoperation::none) taken = window->nativeDraggingDropped();
    else window->nativeDraggingExited();  // refused here: the drag is over all the same
    drag_.reset();
    if (!taken || action == Qt::IgnoreAction) return event->ignore();
    event->setDropAction(action);
    event->accept();
}

// --- the native window

namespace {
// The offscreen platform of the picture tests has no stacking order.
bool stacks() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }
}  // namespace

QtNativeWindow::QtNativeWindow(Window& window, std::weak_ptr<QtKitBackend> backend)
    : widget_(new WindowWidget(std::static_pointer_cast<Window>(window.shared_from_this()), backend)), backend_(backend) {
    takesFocus_ = window.canBecomeKeyWindow();
    if (!takesFocus_) widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
}

QtNativeWindow::~QtNativeWindow() {
    if (!widget_) return;
    // The widget may be in the middle of one of its own events (a click that
    // released the window): it goes once that has returned.
    widget_->forgetWindow();
    widget_->hide();
    widget_->deleteLater();
}

void QtNativeWindow::show() {
    if (!widget_) return;
    const bool wasVisible = widget_->isVisible();
    if (!wasVisible) keepWithAnchorWindow();
    widget_->show();
    if (!wasVisible && !widget_->testAttribute(Qt::WA_TranslucentBackground) &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Qt paints a window once the X server says it is on screen, which
        // is after the window manager has framed it: milliseconds in another
        // process, while this one waits. Taken as on screen now, the window
        // paints at the next turn of the loop, while the frame is made, and
        // when it is on screen its picture is only copied there. Not a see-
        // through window (a popover): painted this way, one once showed
        // nothing but its caret, so it keeps Qt's own order.
        widget_->setAttribute(Qt::WA_Mapped, true);
    }
    if (takesFocus_ && stacks()) widget_->raise();
}

void QtNativeWindow::keepWithAnchorWindow() {
    // A popover belongs to the window it was shown from: the window manager
    // keeps it there and, when it closes with the keyboard, gives the
    // keyboard back to that window. Without it, xfwm4 gave the keyboard to
    // another program's window, and the launcher shown as a popover closed
    // with the entry's popup Escape had closed.
    // A sheet belongs to the window it hangs from likewise: the window
    // manager keeps it above that window.
    auto kit = widget_->kitWindow();
    auto window = std::dynamic_pointer_cast<PopoverWindow>(kit);
    auto popover = window ? window->popover() : nullptr;
    auto anchor = popover ? popover->positioningView() : nullptr;
    auto anchorWindow = anchor ? anchor->window() : kit ? kit->sheetParent() : nullptr;
    QWidget* parent = anchorWindow && anchorWindow != kit ? QtKitBackend::widgetOf(*anchorWindow) : nullptr;
    (void)widget_->winId();
    if (QWindow* handle = widget_->windowHandle())
        handle->setTransientParent(parent && parent->isVisible() ? parent->windowHandle() : nullptr);
}

void QtNativeWindow::prepare(const Rect& frame) {
    if (!widget_ || widget_->isVisible()) return;
    // The X window (not mapped) and its icon: showing then only maps it.
    (void)widget_->winId();
    // Qt fills the large shapes of a paint on threads of its own: started
    // now, not while the first showing waits for them.
    startPaintingThreads();
    // The pointer's picture, read from the cursor theme when a window first
    // shows it, and the accessibility bridge, made when first asked whether
    // it is on (as showing asks).
    if (QWindow* handle = widget_->windowHandle()) handle->setCursor(widget_->cursor());
    (void)QAccessible::isActive();
    // The window's accessible interface, which showing asks for: the first
    // one made looks through Qt's accessibility plugins.
    (void)QAccessible::queryAccessibleInterface(widget_.data());
    if (const auto editor = widget_->fieldEditor()) editor->makeLineEditor();
    // The window's picture, shared with the X server, at the size the
    // showing gives the window (the widget keeps its own until then): its
    // pages are taken now on a worker, not while the first showing paints,
    // nor on the main thread in a turn a press of the hotkey may wait for
    // (they cost tens of milliseconds on a busy machine). It is kept as long
    // as the widget lives. Beginning a paint writes nothing in the picture
    // of an opaque window.
    const QSize size = outerGeometry(frame, widget_->insets()).size();
    if (QBackingStore* store = widget_->backingStore(); store && !size.isEmpty()) {
        store->resize(size);
        QSize pixels;
        store->beginPaint(QRegion(QRect(QPoint(0, 0), size)));
        if (QPaintDevice* device = store->paintDevice()) pixels = QSize(device->width(), device->height());
        widget_->takePicturesPages(true);
        store->endPaint();
        // The X server takes the picture's pages too, the first time it
        // reads it: it reads it once now, not while it puts the window on
        // screen at the first showing.
        if (QWindow* handle = widget_->windowHandle(); handle && x11::available())
            x11::readSharedPicturesAhead(*handle, pixels);
    }
}

void QtNativeWindow::hide() {
    if (widget_) widget_->hide();
}

void QtNativeWindow::orderFront() {
    if (widget_ && widget_->isVisible() && stacks()) widget_->raise();
}

void QtNativeWindow::setFrame(const Rect& frame) {
    if (!widget_) return;
    // A frame given while the window is hidden is where, and how large, it
    // comes up next. Left maximised or full screen from its last showing,
    // the window manager would fill the screen with it again and pay no
    // heed to the size. The widget forgets the state at a new size; its
    // native window, which tells the window manager, does not.
    if (!widget_->isVisible()) {
        const Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
        widget_->setWindowState(widget_->windowState() & ~filling);
        if (QWindow* handle = widget_->windowHandle(); handle && (handle->windowStates() & filling))
            handle->setWindowStates(handle->windowStates() & ~filling);
    }
    widget_->applyFrame(frame);
}

void QtNativeWindow::setProperties(const WindowProperties& properties) {
    if (widget_) widget_->applyProperties(properties);
}

void QtNativeWindow::makeKey() {
    if (!widget_ || !widget_->isVisible()) return;
    if (!widget_->isActiveWindow()) {
        if (auto backend = backend_.lock()) backend->focusRequested(widget_);
        if (stacks()) widget_->raise();
        widget_->activateWindow();
    }
    if (auto editor = widget_->fieldEditor(); editor && editor->isShowing()) editor->takeFocus();
    else widget_->setFocus(Qt::ActiveWindowFocusReason);
}

void QtNativeWindow::setNeedsDisplay(const Rect& rect) {
    if (!widget_) return;
    const EdgeInsets e = widget_->insets();
    widget_->update(QRectF(rect.minX() + e.left, rect.minY() + e.top, rect.width(), rect.height()).toAlignedRect());
}

void QtNativeWindow::setCursor(Cursor cursor) {
    if (widget_) widget_->setCursor(cursorShape(cursor));
}

void QtNativeWindow::beginUserMove() {
    if (!widget_) return;
    if (auto* handle = widget_->windowHandle()) handle->startSystemMove();
}

}  // namespace platform::qt
