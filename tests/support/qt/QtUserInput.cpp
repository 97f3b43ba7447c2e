/*
 * Feeds Qt with the mouse, key, wheel, drag and input-method events a person would cause, and
 * answers menus and dialogs while they block the test. Input for a kit window first passes through
 * `target`, which finds the QWindow and shifts the point from content to window coordinates. Mouse
 * and key events then go out through QTest; wheel, drag and input-method events are built here and
 * sent synchronously. Answers to modals have to be created before the input that opens the modal:
 * each one polls from a run loop timer until its modal shows, and acts then. What the polls must
 * remember between ticks lives in shared pointers captured by their lambdas.
 */
#include "support/qt/QtUserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/qt/QtKitBackend.h"
#include "platform/foundation/RunLoop.h"
#include "platform/qt/QtModalPresenter.h"
#include "platform/qt/QtNativeWindow.h"

namespace userinput {

namespace {

// The QWindow showing a kit window, and a content point in its coordinates.
struct Target {
    // Not owned, and it may go away as soon as an event is delivered. Callers that send a second
    // event after a press therefore keep it in a QPointer.
    QWindow* window = nullptr;
    QPoint point;
};

// The point defaults to the origin for callers that need the window alone, such as keys and a drag
// that leaves. A window that is not shown throws, so a test stops there instead of sending input
// that reaches nothing.
Target target(platform::Window& window, Point at = {}) {
    auto* widget = dynamic_cast<platform::qt::WindowWidget*>(platform::qt::QtKitBackend::widgetOf(window));
    if (!widget || !widget->windowHandle() || !widget->isVisible())
        throw std::logic_error("input for a window that the Qt backend does not show");
    // The widget is larger than the content by its insets, so the left and top ones are added
    // before rounding to whole pixels. With a left inset of 8, a content x of 10.4 becomes 18.4
    // and then 18.
    const platform::EdgeInsets e = widget->insets();
    return {widget->windowHandle(), QPoint(int(std::lround(at.x + e.left)), int(std::lround(at.y + e.top)))};
}

void mouse(QTest::MouseAction action, platform::Window& window, Point at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers) {
    const Target t = target(window, at);
    QTest::mouseEvent(action, t.window, button, modifiers, t.point);
}

// Indexed by the digit whose key is held with Shift on a US keyboard: index 0 is ")", index 2 is
// "@".
const char shiftedDigits[] = ")!@#$%^&*(";

}  // namespace

// The middle is taken in the view's own bounds and converted afterwards, so the view's place among
// its parents is accounted for by the conversion.
Point centreOf(const platform::View& view) {
    const platform::Rect b = view.bounds();
    return view.convertPointToWindow(Point{b.midX(), b.midY()});
}

void press(platform::Window& window, Point at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    mouse(QTest::MousePress, window, at, button, modifiers);
}

void release(platform::Window& window, Point at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    mouse(QTest::MouseRelease, window, at, button, modifiers);
}

void moveTo(platform::Window& window, Point at, Qt::KeyboardModifiers modifiers) {
    // A move presses and releases nothing, so it names no button.
    mouse(QTest::MouseMove, window, at, Qt::NoButton, modifiers);
}

void click(platform::Window& window, Point at, Qt::KeyboardModifiers modifiers) {
    mouse(QTest::MouseClick, window, at, Qt::LeftButton, modifiers);
}

void click(const platform::View& view, Qt::KeyboardModifiers modifiers) {
    // The window is held in a local for the whole click, since handling the click may make others
    // let go of it.
    auto window = view.window();
    if (!window) throw std::logic_error("a click on a view outside any window");
    click(*window, centreOf(view), modifiers);
}

void doubleClick(platform::Window& window, Point at) {
    mouse(QTest::MouseDClick, window, at, Qt::LeftButton, Qt::NoModifier);
}

void tripleClick(platform::Window& window, Point at) {
    // One double click supplies the first two clicks; the single click below is the third, at the
    // same point so that the three can join.
    mouse(QTest::MouseDClick, window, at, Qt::LeftButton, Qt::NoModifier);
    // QTest leaves a double-click interval after each release so that clicks
    // never join; the third one follows at once instead.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    mouse(QTest::MouseClick, window, at, Qt::LeftButton, Qt::NoModifier);
}

void rightClick(platform::Window& window, Point at) {
    mouse(QTest::MouseClick, window, at, Qt::RightButton, Qt::NoModifier);
}

// The moves divide the line evenly and the last one lands on `to`, so the release happens where
// the pointer already is. From x 0 to 100 in 5 steps the moves are at 20, 40, 60, 80 and 100. With
// no steps there is a press and a release without a move between them.
void drag(platform::Window& window, Point from, Point to, int steps) {
    press(window, from);
    for (int i = 1; i <= steps; ++i) {
        const double f = double(i) / steps;
        moveTo(window, Point{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    release(window, to);
}

void wheel(platform::Window& window, Point at, int notches, Qt::KeyboardModifiers modifiers) {
    const Target t = target(window, at);
    // A notch is 120 eighths of a degree; turned towards the user the angle
    // is negative. The event goes to the window, as the platform plugin
    // hands it over: Qt finds the widget under the pointer.
    QWheelEvent event(QPointF(t.point), QPointF(t.window->mapToGlobal(t.point)), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(t.window, &event);
}

// Sends the amount in parts of at most 5, keeping its sign: 12 goes out as 5, 5 and 2, and -12 as
// -5, -5 and -2. In pixels, the parts stand between a begin and an end event that carry no
// distance; otherwise no event has a phase. An amount of 0 sends only that begin and end, or
// nothing.
void swipe(platform::Window& window, Point at, int amount, bool inPixels) {
    const Target t = target(window, at);
    const QPointF global(t.window->mapToGlobal(t.point));
    auto send = [&](int part, Qt::ScrollPhase phase) {
        // Qt's deltas are negative when the content below is to be shown, the opposite of
        // `amount`. A pixel event carries an angle as well, four times the pixels, for receivers
        // that read only angles; an angle event leaves its pixel delta empty.
        const QPoint delta(0, -part);
        QWheelEvent event(QPointF(t.point), global, inPixels ? delta : QPoint(), inPixels ? delta * 4 : delta,
                          Qt::NoButton, Qt::NoModifier, inPixels ? phase : Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(t.window, &event);
    };
    if (inPixels) send(0, Qt::ScrollBegin);
    const int step = amount < 0 ? -5 : 5;
    for (int left = amount; left != 0;) {
        // The last part is whatever is left, so `left` reaches exactly 0 and the loop ends.
        const int part = std::abs(left) < std::abs(step) ? left : step;
        send(part, inPixels ? Qt::ScrollUpdate : Qt::NoScrollPhase);
        left -= part;
    }
    if (inPixels) send(0, Qt::ScrollEnd);
}

QString textOf(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Ctrl turns a letter into its control character, whatever Shift says: Ctrl+C gives 3,
        // because C is two after A and the count starts at 1.
        if (ctrl) return QString(QChar(char16_t(key - Qt::Key_A + 1)));
        const char c = char('a' + (key - Qt::Key_A));
        return QString(QChar::fromLatin1(shift ? char(c - 'a' + 'A') : c));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const int digit = key - Qt::Key_0;
        // Ctrl wins over Shift here too: Shift+2 gives "@", but Ctrl+Shift+2 gives "2".
        return QString(QChar::fromLatin1(shift && !ctrl ? shiftedDigits[digit] : char('0' + digit)));
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return QStringLiteral("\r");
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return QStringLiteral("\t");
        case Qt::Key_Escape: return QStringLiteral("\x1b");
        case Qt::Key_Backspace: return QStringLiteral("\b");
        case Qt::Key_Delete: return QStringLiteral("\x7f");
        case Qt::Key_Space: return QStringLiteral(" ");
        default: break;
    }
    // Printable ASCII keys are their own character in Qt's key codes.
    if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde && !ctrl) return QString(QChar(char16_t(key)));
    // An empty string stands for keys that type nothing, such as arrows and F-keys, and for
    // punctuation held with Ctrl.
    return {};
}

void key(platform::Window& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // The parameter `key` hides the function of the same name, so the call needs the namespace in
    // front.
    userinput::key(window, key, modifiers, textOf(key, modifiers));
}

void key(platform::Window& window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    // Shift+Tab arrives as Backtab, as from every X server.
    if (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)) key = Qt::Key_Backtab;
    // `target` checks that the window is shown before any key is sent. The QPointer turns null if
    // the press destroys the QWindow.
    QPointer<QWindow> w = target(window).window;
    QTest::sendKeyEvent(QTest::Press, w, key, text, modifiers);
    // The press may have closed the window; its keys come up elsewhere then.
    if (w) QTest::sendKeyEvent(QTest::Release, w, key, text, modifiers);
}

// The presses are never sent, since the input method would have consumed them. The focused object
// is asked first whether it takes input methods, and a refusal returns before anything is typed or
// released.
bool composed(platform::Window& window, Qt::Key dead, Qt::Key key, const QString& text) {
    QObject* focus = QGuiApplication::focusObject();
    if (!focus) return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    if (!query.value(Qt::ImEnabled).toBool()) return false;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(focus, &commit);
    QPointer<QWindow> w = target(window).window;
    // The releases come in the order the keys were struck and carry no text, so they cannot type
    // anything a second time. The window is checked before each, as the committed text or the
    // first release may have closed it.
    for (const Qt::Key released : {dead, key})
        if (w) QTest::sendKeyEvent(QTest::Release, w, released, QString(), Qt::NoModifier);
    return true;
}

namespace {
// Completions show in a list that is a top-level window of its own, so a list lying inside another
// window is not found here. The first visible one is taken.
QListWidget* listShownAsWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<QListWidget*>(w); list && list->isVisible()) return list;
    return nullptr;
}
}  // namespace

std::vector<std::string> shownList(int* picked) {
    // Set before the search, so the caller reads -1 and not an old value when no list shows.
    if (picked) *picked = -1;
    std::vector<std::string> items;
    QListWidget* list = listShownAsWindow();
    if (!list) return items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    if (picked) *picked = list->currentRow();
    return items;
}

bool clickInShownList(const QString& text) {
    QListWidget* list = listShownAsWindow();
    if (!list || !list->windowHandle()) return false;
    const auto found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    // Scrolling has to come before the item is measured: its rectangle depends on the scroll
    // position, and a row out of sight could not be clicked.
    list->scrollToItem(found.front());
    // The item's middle in the list window's coordinates.
    const QPoint at = list->viewport()->mapTo(list, list->visualItemRect(found.front()).center());
    QPointer<QWindow> w = list->windowHandle();
    QTest::mouseMove(w, at);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// A move follows only when the entering drag was accepted, as in a real drag. The events hold a
// pointer to `mime`; that is enough because `sendEvent` returns only after they have been handled.
Qt::DropAction dragOver(platform::Window& window, Point at, const QMimeData& mime, Qt::DropActions actions) {
    const Target t = target(window, at);
    QDragEnterEvent enter(t.point, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t.window, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(t.point, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t.window, &move);
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}

void dragLeave(platform::Window& window) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(target(window).window, &leave);
}

Qt::DropAction drop(platform::Window& window, Point at, const QMimeData& mime, Qt::DropActions actions) {
    // The drag enters and moves first, because the window decides there whether it takes the data.
    // When it refuses, a leave ends the drag, so the window is not left with a drag hanging over
    // it.
    if (dragOver(window, at, mime, actions) == Qt::IgnoreAction) {
        dragLeave(window);
        return Qt::IgnoreAction;
    }
    const Target t = target(window, at);
    QDropEvent dropped(t.point, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t.window, &dropped);
    // The action is read after delivery, since the receiver may have changed it while handling the
    // drop.
    return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
}

bool dropFiles(platform::Window& window, Point at, const std::vector<std::string>& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    mime.setUrls(urls);
    // A file manager offers copy, move and link; the destination chooses.
    return drop(window, at, mime, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) != Qt::IgnoreAction;
}

// Each character is mapped back to the key and Shift state that give it: "a" is Key_A alone, "A"
// is Key_A with Shift, "!" is its own key code with Shift. The character itself is passed as the
// key's text, so `textOf` is not consulted. Other characters, line breaks and tabs included, throw
// when they are reached, after those before them have been typed.
void type(platform::Window& window, const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        Qt::Key k;
        if (u >= 'a' && u <= 'z') {
            k = Qt::Key(Qt::Key_A + (u - 'a'));
        } else if (u >= 'A' && u <= 'Z') {
            k = Qt::Key(Qt::Key_A + (u - 'A'));
            modifiers = Qt::ShiftModifier;
        } else if (u >= 0x20 && u < 0x7f) {
            // Digits and punctuation: Qt's key is the character; a shifted
            // one comes with Shift held.
            k = Qt::Key(u);
            if (QByteArrayView("~!@#$%^&*()_+{}|:\"<>?").contains(char(u))) modifiers = Qt::ShiftModifier;
        } else {
            throw std::invalid_argument("type() types printable ASCII only");
        }
        key(window, k, modifiers, QString(c));
    }
}

namespace {

// Qt marks a mnemonic with an ampersand, so "&Cancel" is compared as "Cancel". Each ampersand
// goes, doubled ones too, so the titles searched for must be written without any.
QString plain(QString text) { return text.remove(QLatin1Char('&')); }

// Calls `act` every 20 ms until it answers true, then stops for good. An `act` that answers false
// is called again at the next tick, so it must be ready to run many times, and it must keep
// whatever it has already done in state of its own.
class WatchingAnswer : public ModalAnswer {
public:
    // `act` answers true once it has answered.
    explicit WatchingAnswer(std::function<bool()> act) {
        timer_ = platform::Timer::make(std::chrono::milliseconds(20), true, [this, act](platform::Timer& timer) {
            if (done_ || !act()) return;
            done_ = true;
            timer.invalidate();
        });
        // The common mode keeps the timer going during the nested run that a modal blocks in.
        platform::RunLoop::main().addTimer(timer_, platform::RunLoopMode::common);
    }
    // The timer's callback holds a bare `this`, so the timer must be stopped before the object is
    // gone.
    ~WatchingAnswer() override { timer_->invalidate(); }
    // True means that the watcher has finished. That includes a modal it closed because the wanted
    // item or button was not there; the test failure recorded then tells the two apart.
    bool done() const override { return done_; }

private:
    std::shared_ptr<platform::Timer> timer_;
    bool done_ = false;
};

// The first match wins when several items share a title.
QAction* actionTitled(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (plain(action->text()) == title) return action;
    return nullptr;
}

}  // namespace

// Opens one level per tick. For "Tags/Work", the first tick clicks "Tags" and counts one step;
// later ticks wait until that submenu is visible, then click "Work", and two steps of two end the
// watch. A slash always separates levels, so an item whose own title has one cannot be reached
// this way.
std::shared_ptr<ModalAnswer> chooseInMenu(const QString& title) {
    const QStringList path = title.split(QLatin1Char('/'));
    // Shared because the lambda is const and gets copied into a std::function: the count must
    // outlast each call and be the same for each copy.
    auto step = std::make_shared<int>(0);
    return std::make_shared<WatchingAnswer>([path, step, title]() -> bool {
        QMenu* menu = platform::qt::QtModalPresenter::shownMenu();
        if (!menu || !menu->isVisible()) return false;
        // Down the submenus opened so far.
        for (int i = 0; i < *step; ++i) {
            QAction* opened = actionTitled(*menu, path[i]);
            // A submenu may take a while to open after the click. Answering false waits for the
            // next tick without repeating the click.
            if (!opened || !opened->menu() || !opened->menu()->isVisible()) return false;
            menu = opened->menu();
        }
        if (title.isEmpty()) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return true;
        }
        QAction* action = actionTitled(*menu, path[*step]);
        if (!action) {
            QStringList shown;
            for (QAction* a : menu->actions()) shown << plain(a->text());
            ADD_FAILURE() << "no menu item \"" << path[*step].toStdString() << "\" among: "
                          << shown.join(", ").toStdString();
            // The menu is closed and the watch ended even though the item is missing; otherwise
            // the menu's nested run would go on and the test would hang instead of failing.
            QTest::keyClick(menu, Qt::Key_Escape);
            return true;
        }
        const QPoint at = menu->actionGeometry(action).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        return ++*step == path.size();
    });
}

std::shared_ptr<ModalAnswer> lookInMenu(std::function<void(QMenu&)> look) {
    return std::make_shared<WatchingAnswer>([look = std::move(look)]() -> bool {
        QMenu* menu = platform::qt::QtModalPresenter::shownMenu();
        if (!menu || !menu->isVisible()) return false;
        // `look` runs while the menu is still open, so it sees the items as shown. The reference
        // should not be kept beyond the call.
        look(*menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        return true;
    });
}

std::shared_ptr<ModalAnswer> chooseInMenuAt(int index) {
    return std::make_shared<WatchingAnswer>([index]() -> bool {
        QMenu* menu = platform::qt::QtModalPresenter::shownMenu();
        if (!menu || !menu->isVisible()) return false;
        // The index counts the menu's actions, separators included, and starts at 0. One out of
        // range fails the test and closes the menu, so that the nested run can end.
        if (index < 0 || index >= menu->actions().size()) {
            ADD_FAILURE() << "no menu item at " << index << " of " << menu->actions().size();
            QTest::keyClick(menu, Qt::Key_Escape);
            return true;
        }
        const QPoint at = menu->actionGeometry(menu->actions()[index]).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    });
}

std::shared_ptr<ModalAnswer> pressInMenu(const std::vector<Qt::Key>& keys) {
    return std::make_shared<WatchingAnswer>([keys]() -> bool {
        QMenu* menu = platform::qt::QtModalPresenter::shownMenu();
        if (!menu || !menu->isVisible() || !menu->windowHandle()) return false;
        for (const Qt::Key k : keys) {
            // Read anew for each key, because an earlier one may have closed the menu's window;
            // the remaining keys are then dropped.
            QPointer<QWindow> w = menu->windowHandle();
            if (!w) break;
            QTest::sendKeyEvent(QTest::Press, w, k, textOf(k, Qt::NoModifier), Qt::NoModifier);
            if (w) QTest::sendKeyEvent(QTest::Release, w, k, textOf(k, Qt::NoModifier), Qt::NoModifier);
        }
        return true;
    });
}

std::shared_ptr<ModalAnswer> answerFileDialog(const QString& path, std::function<void()> beforeAnswering,
                                              const QString& title) {
    // Takes a visible file dialog among the top-level widgets, the last one in the list if several
    // match. With a `title`, other file dialogs are passed over and the watch goes on.
    return std::make_shared<WatchingAnswer>([path, beforeAnswering, title]() -> bool {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w);
                d && d->isVisible() && (title.isEmpty() || d->windowTitle() == title))
                dialog = d;
        if (!dialog) return false;
        if (beforeAnswering) beforeAnswering();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Both an empty path and a missing name field end in Escape, so the dialog never stays
        // open; only the missing field counts as a failure.
        if (path.isEmpty() || !name) {
            if (!path.isEmpty()) ADD_FAILURE() << "the file dialog has no name field";
            QTest::keyClick(dialog, Qt::Key_Escape);
            return true;
        }
        // The path arrives as one piece of typed text (as an input method or
        // a paste gives it): typed key by key, the dialog's completion would
        // take it apart on the way.
        name->setFocus();
        // Selects the name the dialog may already suggest, so the path replaces it instead of
        // being added to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        // The key is unknown on purpose: the line edit inserts the event's text, here the whole
        // path at once.
        QTest::sendKeyEvent(QTest::Press, name, Qt::Key_unknown, path, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, name, Qt::Key_unknown, path, Qt::NoModifier);
        QTest::keyClick(name, Qt::Key_Return);
        // A dialog for files and folders enters a folder on Return; its own
        // button then takes the folder shown.
        if (dialog->isVisible() && QFileInfo(path).isDir())
            if (auto* choose = dialog->findChild<QPushButton*>(QStringLiteral("chooseFolderButton")))
                QTest::mouseClick(choose, Qt::LeftButton);
        return true;
    });
}

namespace {
// Clicks the button labelled `text` of `box`, after noting its texts as a
// person reads them: without the zero-width spaces where a long run of
// text may wrap.
void answerBox(QMessageBox& box, const QString& text, QString* shown) {
    // The texts are read before the click, since the box may close or be destroyed by it.
    if (shown) *shown = QString(box.text() + "\n" + box.informativeText()).remove(QChar(0x200B));
    for (QAbstractButton* button : box.buttons())
        if (plain(button->text()) == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no button \"" << text.toStdString() << "\" in the message box";
    // Without the wanted button the box is still dismissed, so the code waiting for its answer
    // goes on and the test can report the failure.
    box.reject();
}
}  // namespace

std::shared_ptr<ModalAnswer> pressInMessageBox(const QString& text, QString* shown) {
    return std::make_shared<WatchingAnswer>([text, shown]() -> bool {
        // Only the active modal widget is looked at, so a box covered by another modal waits until
        // it is the active one.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return false;
        answerBox(*box, text, shown);
        return true;
    });
}

// Answers one box per tick at most. With two buttons, the first box gets the first one and the
// watch goes on; the second box gets the second one, and two steps of two end it.
std::shared_ptr<ModalAnswer> pressInMessageBoxes(const QStringList& buttons, QStringList* shown) {
    // A QPointer becomes null when the box is destroyed, so a later box that happens to get the
    // same address is not mistaken for the one already answered.
    auto answered = std::make_shared<QPointer<QMessageBox>>();
    auto step = std::make_shared<int>(0);
    return std::make_shared<WatchingAnswer>([buttons, shown, answered, step]() -> bool {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box just answered may still be on its way out.
        if (!box || !box->isVisible() || box == answered->data()) return false;
        QString texts;
        answerBox(*box, buttons[*step], &texts);
        // Appended after the click, one entry for each box in the order they were answered.
        if (shown) shown->append(texts);
        *answered = box;
        return ++*step == buttons.size();
    });
}

}  // namespace userinput
