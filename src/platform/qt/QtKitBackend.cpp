#include "platform/qt/QtKitBackend.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "platform/appkit/Application.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/RunLoop.h"
#include "platform/qt/QtGraphicsContext.h"
#include "platform/qt/QtImages.h"
#include "platform/qt/QtMime.h"
#include "platform/qt/QtNativeWindow.h"
#include "platform/qt/QtRunLoopBackend.h"
#include "platform/qt/QtStatusItem.h"
#include "platform/qt/X11WindowHints.h"

namespace platform::qt {

QtKitBackend::QtKitBackend(std::shared_ptr<QtRunLoopBackend> runLoop) : runLoop_(std::move(runLoop)) {}

QtKitBackend::~QtKitBackend() = default;

std::unique_ptr<NativeWindow> QtKitBackend::makeNativeWindow(Window& window) {
    return std::make_unique<QtNativeWindow>(window, weak_from_this());
}

std::unique_ptr<NativeStatusItem> QtKitBackend::makeNativeStatusItem(StatusItem& item) {
    if (!QtStatusItem::trayAvailable()) return nullptr;
    return std::make_unique<QtStatusItem>(item);
}

void QtKitBackend::activateApplication() {
    // An alert or a file dialog the desktop shows for a modal session is no
    // window of the kit's, which the activation brings forward: left alone,
    // a request to come back (the hotkey, which the open dialog refuses)
    // left it behind another program's window, with the keyboard there.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal->isActiveWindow()) return;
    modal->raise();
    if (!modal->windowHandle() || !x11::requestActivation(*modal->windowHandle(), 0)) modal->activateWindow();
}

void QtKitBackend::deactivateApplication() {}

std::optional<Point> QtKitBackend::pointerLocation() const {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return std::nullopt;
    const QPoint p = QCursor::pos();
    return Point{double(p.x()), double(p.y())};
}

EdgeInsets QtKitBackend::windowManagerFrameExtents() const {
    if (frameExtents_) return *frameExtents_;
    // Without a window manager's frame (the offscreen platform) nothing;
    // else, until one of our windows was shown, a title bar and borders
    // as large as common window managers draw them.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return {};
    return {32, 4, 4, 4};
}

bool QtKitBackend::noteWindowManagerFrame(const EdgeInsets& extents) {
    if (extents.top <= 0 && extents.left <= 0 && extents.bottom <= 0 && extents.right <= 0) return false;
    // Only the first ones learnt can be larger than what the windows were
    // fitted with, the guess; later ones change with a monitor's scale as
    // a window moves between monitors, where it keeps its place and size.
    const bool first = !frameExtents_;
    const EdgeInsets guess = windowManagerFrameExtents();
    frameExtents_ = extents;
    return first && (extents.top > guess.top || extents.left > guess.left || extents.bottom > guess.bottom ||
                     extents.right > guess.right);
}

bool QtKitBackend::pointerButtonsDown() const {
    // Qt knows only the buttons pressed in the program's own windows.
    if (const auto down = x11::pointerButtonsDown()) return *down;
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}

void QtKitBackend::prepareImage(const Image& image) {
    // Drawn once into a picture of a few pixels: the bitmaps it draws are
    // decoded and kept as a window's drawing would keep them.
    QImage canvas(2, 2, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    QtGraphicsContext context(painter);
    GraphicsContext::Scope scope(context);
    image.drawInRect(Rect(0, 0, 2, 2));
}

QWidget* QtKitBackend::widgetOf(Window& window) {
    auto* native = dynamic_cast<QtNativeWindow*>(window.nativeWindow());
    return native ? native->widget() : nullptr;
}

void QtKitBackend::focusRequested(QWidget* widget) {
    focusRequest_ = widget;
    focusRequestAge_.start();
}

bool QtKitBackend::activationCounts(QWidget* widget) {
    // A request the window system has not answered within a second was
    // refused; the user's clicks count again.
    if (!focusRequest_ || focusRequestAge_.elapsed() > 1000) {
        focusRequest_.clear();
        return true;
    }
    if (focusRequest_ != widget) return false;
    focusRequest_.clear();
    return true;
}

void QtKitBackend::beginDraggingSession(const std::shared_ptr<DraggingSession>& session) {
    if (!session) return;
    // After the mouse event that began it has been handled: QDrag runs a
    // loop of its own until the drop.
    std::weak_ptr<QtKitBackend> self = weak_from_this();
    QTimer::singleShot(0, this, [self, session] {
        if (auto backend = self.lock()) backend->runDrag(session);
    });
}

void QtKitBackend::runDrag(const std::shared_ptr<DraggingSession>& session) {
    // The drag starts from the key window (where the mouse went down).
    auto key = Application::shared()->keyWindow();
    QWidget* source = key ? widgetOf(*key) : nullptr;
    if (!source || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    auto* drag = new QDrag(source);
    drag->setMimeData(mimeDataOf(session->draggingPasteboard()->items()).release());
    // The picture: the first item's components, at their places.
    if (!session->draggingItems().empty()) {
        const auto& item = session->draggingItems().front();
        const Rect frame = item.draggingFrame;
        const qreal scale = source->devicePixelRatioF();
        QPixmap picture(QSizeF(frame.width() * scale, frame.height() * scale).toSize());
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            for (const auto& component : item.imageComponents) {
                if (!component.contents) continue;
                const QPixmap part = pixmapOfImage(*component.contents, QSizeF(component.frame.width(), component.frame.height()), scale);
                painter.setOpacity(0.8);
                painter.drawPixmap(QPointF(component.frame.minX(), component.frame.minY()), part);
            }
        }
        drag->setPixmap(picture);
        const QPoint cursor = source->mapFromGlobal(QCursor::pos());
        const Point inContent = static_cast<WindowWidget*>(source)->contentPoint(cursor);
        if (auto table = std::dynamic_pointer_cast<View>(session->source())) {
            const Point origin = table->convertPointToWindow(frame.origin);
            drag->setHotSpot(QPointF(inContent.x - origin.x, inContent.y - origin.y).toPoint());
        }
    }
    dragging_ = session;
    runLoop_->enterForeignLoop(RunLoopMode::eventTracking);
    const Qt::DropActions actions = dropActionsOf(session->sourceOperationMask(true) | session->sourceOperationMask(false));
    drag->exec(actions, dropActionOf(session->sourceOperationMask(false)));
    runLoop_->leaveForeignLoop();
    dragging_.reset();
}

}  // namespace platform::qt
