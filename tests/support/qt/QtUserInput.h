#pragma once
// Input as a person gives it, for the tests of windows shown by the Qt
// backend (offscreen platform or Xvfb).
//
// Every press, release, move and key goes in through Qt's window-system
// entry (the one the platform plugin feeds from the X server), at the
// window's QWindow: Qt picks the receiving widget itself (the window widget,
// or the field editor's line edit when the point or the keyboard focus is
// there), synthesises double clicks, grabs the mouse between press and
// release and offers keys as shortcuts first. So the kit's hit testing,
// first-responder changes, the field editor, key monitors and the controls'
// tracking all run as they do for a user. Nothing here calls a kit handler.
//
// Points are the kit window's content coordinates (y down, the origin at the
// content's top-left corner), the coordinates `View::convertPointToWindow`
// gives; `centreOf` finds a view's middle.
//
// Keys: `key` presses and releases one key with modifiers (the modifier keys
// go down before it and up after it, each as its own event, as on a
// keyboard). The text of the key is what an X server with a US layout gives:
// letters in lower or (with Shift) upper case, control characters with Ctrl,
// "\r" for Return, none for F-keys and arrows. `type` types text key by key.
// Qt's Ctrl is the kit's command, Alt its option, Meta (Super) its control.
//
// Mouse: `click` (one press and release), `doubleClick`, `tripleClick`, `rightClick`,
// `press`/`moveTo`/`release` for a drag done by hand, `drag` for a press,
// a few moves and a release, `wheel` for the mouse wheel and `swipe` for a
// touchpad. Clicks far
// apart in time never count as a double click.

#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

class QMenu;
class QMimeData;

namespace platform {
class View;
class Window;
}  // namespace platform

namespace userinput {

using platform::Point;

// The middle of `view` in its window's content coordinates.
Point centreOf(const platform::View& view);

void press(platform::Window& window, Point at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void release(platform::Window& window, Point at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A move; with a button held (after `press`) it drags.
void moveTo(platform::Window& window, Point at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void click(platform::Window& window, Point at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void click(const platform::View& view, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void doubleClick(platform::Window& window, Point at);
// Three clicks in quick succession (a paragraph of text is chosen so).
void tripleClick(platform::Window& window, Point at);
void rightClick(platform::Window& window, Point at);
// Press at `from`, `steps` moves along the line, release at `to`.
void drag(platform::Window& window, Point from, Point to, int steps = 5);
// The mouse wheel turned `notches` notches with the pointer at `at`:
// positive towards the user, which shows more of what lies below.
void wheel(platform::Window& window, Point at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Two fingers drawn along a touchpad by `amount` towards the user
// (positive shows more of what lies below), a few at a time. `inPixels`:
// points, as Qt gives them where the touchpad reports points (with a begin
// and an end); else eighths of a degree (a wheel's notch is 120), as under
// X11.
void swipe(platform::Window& window, Point at, int amount, bool inPixels);

// One key pressed and released with `modifiers`; `text` overrides the text
// the key would type.
void key(platform::Window& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void key(platform::Window& window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text);
// Types printable ASCII text (letters, digits, space, punctuation) key by key.
void type(platform::Window& window, const QString& text);
// A dead key (`dead`, which types nothing) and the key after it, composed
// by the desktop's input method into `text`, as Qt's compose and IBus
// contexts do it: the input method takes both presses and commits the text
// to the focused object, and only if that object takes input methods (false
// otherwise, and nothing is typed); the releases reach the window.
bool composed(platform::Window& window, Qt::Key dead, Qt::Key key, const QString& text);

// The list that shows in a window of its own under a field being typed in
// (completions): its items, none when no such list shows; `picked` receives
// the row picked in it (-1 for none).
std::vector<std::string> shownList(int* picked = nullptr);
// The item showing `text` in that list, clicked with the mouse (pointed at
// first); false when no list shows it.
bool clickInShownList(const QString& text);

// Files dragged in from another program (the file manager) and dropped at
// `at`: a drag entering there, a move and the drop, each a Qt drag event
// with the files as a text/uri-list, at the window's QWindow (Qt finds the
// widget that takes drops). True when the drop was taken.
bool dropFiles(platform::Window& window, Point at, const std::vector<std::string>& paths);
// Anything dragged in from another program (`mime`, with the actions its
// source allows) and dropped at `at`, in the same three events. The action
// the drop answered, which tells the source what became of its data (after
// a move it removes what was dragged); Qt::IgnoreAction when it was refused.
Qt::DropAction drop(platform::Window& window, Point at, const QMimeData& mime, Qt::DropActions actions);
// The same drag held over `at` and not dropped (entering there and a move):
// the action the window answers there, Qt::IgnoreAction when it refuses.
// `dragLeave` takes the drag out of the window again.
Qt::DropAction dragOver(platform::Window& window, Point at, const QMimeData& mime, Qt::DropActions actions);
void dragLeave(platform::Window& window);

// The text a US layout gives `key` with `modifiers` (see above).
QString textOf(Qt::Key key, Qt::KeyboardModifiers modifiers);

// Modals the Qt backend shows (a menu popped up by a pop-up button, a
// search field's magnifier or a right click; a message box) block the input
// that opened them in a nested run. So the answer is armed first: a watcher
// on the run loop waits until the modal is on screen and then answers it
// with input (a click on the menu item or the button), once. The handle
// says whether it acted; dropping it disarms the watcher.
class ModalAnswer {
public:
    virtual ~ModalAnswer() = default;
    virtual bool done() const = 0;
};
// The menu item titled `title` (a "/" path chooses in a submenu:
// "Tags/Work"), clicked once the menu shows. Empty: Escape closes it.
std::shared_ptr<ModalAnswer> chooseInMenu(const QString& title);
// The menu handed to `look` once it shows, as it shows (its items, their
// states), then closed with Escape.
std::shared_ptr<ModalAnswer> lookInMenu(std::function<void(QMenu&)> look);
// The item at `index` (items without titles: a menu of pictures).
std::shared_ptr<ModalAnswer> chooseInMenuAt(int index);
// `keys` pressed one after another in the menu once it shows, as a keyboard
// gives them to an open menu (Down, Return...).
std::shared_ptr<ModalAnswer> pressInMenu(const std::vector<Qt::Key>& keys);
// The button labelled `text` of the modal message box, clicked once it shows;
// `shown`, when given, gets the box's text and informative text first, one
// line apart.
std::shared_ptr<ModalAnswer> pressInMessageBox(const QString& text, QString* shown = nullptr);
// The same for message boxes that come one after the other (a question, then
// what came of the answer): `buttons[i]` is clicked in the i-th box; `shown`
// gets each box's texts as above.
std::shared_ptr<ModalAnswer> pressInMessageBoxes(const QStringList& buttons, QStringList* shown = nullptr);
// In the file dialog (open or save panel): `path` typed into its name field,
// then Return (and, for a folder in a dialog for files and folders, its
// "Choose Folder" button); an empty path presses Escape. `beforeAnswering`
// runs once the dialog shows, before it is answered (a disk that stops
// answering just then). With a `title`, only the dialog of that title is
// answered (the permission panel after the save dialog that led to it).
std::shared_ptr<ModalAnswer> answerFileDialog(const QString& path, std::function<void()> beforeAnswering = nullptr,
                                              const QString& title = {});

}  // namespace userinput
