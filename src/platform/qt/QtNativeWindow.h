#pragma once
// A kit window on screen: one top-level QWidget. It paints the kit's view
// tree through a QtGraphicsContext, turns Qt's input into kit events for
// Application::sendEvent, reports activation, moves, resizes and close
// requests to the kit window, and takes drags for the kit's destinations.

#include <QPointer>
#include <QHelpEvent>
#include <QWidget>

#include <memory>
#include <optional>

#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/KitBackend.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Subscription.h"
#include "platform/qt/QtInput.h"
#include "platform/qt/X11WindowHints.h"

namespace platform::qt {

class QtKitBackend;
class QtFieldEditor;

class WindowWidget : public QWidget {
    Q_OBJECT
public:
    WindowWidget(std::weak_ptr<Window> window, std::weak_ptr<QtKitBackend> backend);
    ~WindowWidget() override;

    std::shared_ptr<Window> kitWindow() const { return window_.lock(); }
    // The window the kit no longer has: the widget goes quietly.
    void forgetWindow() { window_.reset(); }
    void applyProperties(const WindowProperties& properties);
    void applyFrame(const Rect& frame);
    EdgeInsets insets() const { return properties_.decorationInsets; }
    // Content coordinates of a point in the widget.
    Point contentPoint(QPointF p) const;
    std::shared_ptr<QtFieldEditor> fieldEditor() const { return editor_; }

    // Takes the window's place from the X server where the window manager
    // moved it without telling (weston's places the windows of XWayland
    // programs so): the kit's frame follows, and what is placed against it
    // (a menu popped up from one of its views) lands beside the window.
    void takePlaceFromServer();

    // Another program destroyed the X window: the kit closes the window, and
    // the widget makes a new X window when shown again.
    void nativeWindowDestroyed();

    // A compositing manager started or stopped: a shown see-through window
    // is cut to its shape where none runs, and shown whole where one does.
    void compositingChanged();

    // Has the system map the pages of the window's picture, once per
    // picture: here, or on a worker when `elsewhere` (mapping a page changes
    // nothing in it, so a paint may run meanwhile).
    void takePicturesPages(bool elsewhere = false);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void sendMouse(QMouseEvent* event, bool press);
    void pasteSelectionInEditor(QMouseEvent* event, bool press);
    void dragInEditor(QMouseEvent* event, bool press);
    // The resting pointer's tip, from the kit's views.
    void showToolTip(QHelpEvent* event);
    // Whether the desktop's input method (dead keys, compose) may reach the
    // window itself: while a list has the keyboard, as typing there starts
    // a search.
    void takeInputMethodFor(const std::shared_ptr<Responder>& responder);
    // What the input method is composing in the window itself (while a
    // list has the keyboard); its first text goes to the kit.
    void handOverComposition(QInputMethodEvent* event);
    void updateShapeMask(const Window& window);
    // The window manager's side of the properties (X11 only): desktops,
    // taskbar, the name in the decoration, moving.
    void applyDesktopHints(bool mapped);
    // `known`: the window's geometry where Qt does not have it yet.
    void reportGeometry(std::optional<QRect> known = std::nullopt);
    // Tells the backend what the window manager drew around this window.
    // True when the borders were the first learnt and larger than guessed.
    bool noteWindowManagerFrame();
    // What painting left behind goes back once Qt is done with the hiding.
    // The window's picture (its backing store) stays: a fresh one costs
    // every page of it again at the next showing.
    void trimAfterHiding();
    // The window's picture (its backing store's image), if it has one.
    const QImage* picture();
    // Reads the pages of the picture at `bits` from byte `from` on, a few
    // per turn of the main queue, while it is still the window's picture.
    void readPicturesPages(const uchar* bits, std::size_t from);
    // The drag's DraggingInfo for the kit, made at its entry.
    std::shared_ptr<DraggingInfo> draggingInfo(QDropEvent* event);
    // The Qt action the kit's answer stands for, Qt::IgnoreAction when it
    // refuses.
    Qt::DropAction dropActionFor(QDropEvent* event, DragOperation operation) const;
    void answerDrag(QDropEvent* event, DragOperation operation);

    std::weak_ptr<Window> window_;
    std::weak_ptr<QtKitBackend> backend_;
    WindowProperties properties_;
    bool propertiesApplied_ = false;
    Rect frame_;
    bool placing_ = false;
    // The screen's pixels to the point at the last report (0 before one).
    qreal reportedRatio_ = 0;
    // Set at each showing while the window has clear parts and no
    // compositing manager runs: the window is then cut to its shape.
    bool cutToShape_ = false;
    // Whether it painted since it was last shown: only then has the X server
    // a picture of it that the tidying after a hiding waits on.
    bool paintedSinceShown_ = false;
    x11::WindowHints desktopHints_;
    ClickCounter clicks_;
    int pressedClickCount_ = 1;
    // A middle press that the field editor takes, with its release.
    bool middleToEditor_ = false;
    // Where the last left press on this widget was, and whether the drag
    // after it goes on in the field editor.
    QPointF leftPressAt_;
    bool leftToEditor_ = false;
    std::shared_ptr<QtFieldEditor> editor_;
    // Set while a text the input method composed goes to the kit.
    bool takingComposedText_ = false;
    // Whether the input method is composing in the window itself.
    bool composing_ = false;
    Subscription firstResponder_;
    std::shared_ptr<DraggingInfo> drag_;
    // The window's picture whose pages were last taken ahead of a paint.
    const void* pagedPicture_ = nullptr;
};

class QtNativeWindow : public NativeWindow {
public:
    QtNativeWindow(Window& window, std::weak_ptr<QtKitBackend> backend);
    ~QtNativeWindow() override;

    WindowWidget* widget() const { return widget_; }

    void show() override;
    void hide() override;
    void orderFront() override;
    void setFrame(const Rect& frame) override;
    void setProperties(const WindowProperties& properties) override;
    void makeKey() override;
    void setNeedsDisplay(const Rect& rect) override;
    void setCursor(Cursor cursor) override;
    void beginUserMove() override;
    void prepare(const Rect& frame) override;

private:
    // Makes a popover's X window transient for the window it was shown from.
    void keepWithAnchorWindow();

    QPointer<WindowWidget> widget_;
    std::weak_ptr<QtKitBackend> backend_;
    bool takesFocus_ = true;
};

}  // namespace platform::qt
