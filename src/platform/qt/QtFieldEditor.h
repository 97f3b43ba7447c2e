#pragma once
// The desktop's own editor in place of the kit's text view while the text
// view is its window's first responder: a QLineEdit for a field editor, a
// QPlainTextEdit for other text views that may be edited (one that can
// only be selected stays drawn by the kit, runs and all). Input methods,
// selecting with the mouse and the clipboard work as in any Qt program.
//
// The kit's text view keeps the text and the selection. Every key goes to
// the kit first (local monitors, key equivalents, the delegate's commands);
// what the text view has no command for comes back through performKey and
// is handed to the Qt editor. Changes made in the Qt editor (typed with an
// input method, pasted, selected with the mouse) reach the text view through
// replaceCharactersWithIncomingText and setSelectedRange, so the editing
// callbacks run as for keys.
//
// Completions the kit offers for what is being typed show in a list under
// the line edit, which keeps the keyboard: Up and Down pick one, Return or
// Tab takes the picked one, Escape puts the list away, a click takes the one
// clicked; other keys go on typing, and the list follows the text.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/TextView.h"
#include "platform/foundation/Subscription.h"

class QKeyEvent;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;

namespace platform::qt {

class QtFieldEditor : public QObject, public NativeTextEditor, public std::enable_shared_from_this<QtFieldEditor> {
    Q_OBJECT
public:
    // `host` is the window's widget, the editor's parent.
    QtFieldEditor(QWidget* host, std::weak_ptr<Window> window);
    ~QtFieldEditor() override;

    // Follows the window's first responder.
    void firstResponderChanged(const std::shared_ptr<Responder>& responder);
    // Places the editor over its text view (after layout or scrolling);
    // the offsets are the content's place in the host widget.
    void reposition(double offsetX, double offsetY);
    // The window became key: the editor takes the keyboard.
    void takeFocus();
    // While set, an editor that takes the keyboard takes the composition
    // of the input method that the window's widget began too.
    void keepComposition(bool keep) { keepComposition_ = keep; }
    bool isShowing() const;
    QWidget* editorWidget() const;
    // Makes the one-line editor, hidden, ahead of the first field that
    // takes the keyboard: a window's first showing then only shows it.
    void makeLineEditor();

    // Pastes the X selection (PRIMARY) where the caret is, as a middle
    // click does, once its owner answered; nothing when it does not.
    void pasteSelection();

    void textViewDidChange() override;
    bool performKey(const Event& event) override;
    void offerCompletions(const std::vector<std::string>& completions, long selected,
                          std::function<void(const std::string&)> choose) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the editor shows `textView` while it is first responder.
    static bool shows(const TextView& textView);
    void attach(const std::shared_ptr<TextView>& textView);
    void detach();
    // The text view's text and selection into the Qt editor.
    void push();
    // The text view's styled runs (colours, underlines) onto the line edit.
    void pushStyle();
    // The editor's text colour: the field's, as it looks in its window's
    // appearance now.
    void pushTextColour();
    // The Qt editor's text into the text view, as one replacement.
    void pullText(const QString& text);
    void pullSelection();
    // The text view's selection, when there is one, as the X selection.
    static void offerSelection(const TextView& textView);
    QString widgetText() const;
    // The list of completions while it shows, else none.
    QListWidget* completionList() const;
    void hideCompletions();
    // A key while completions show: true when the list took it.
    bool completionKey(QKeyEvent& key);
    void chooseCompletion(int row);

    QPointer<QWidget> host_;
    std::weak_ptr<Window> window_;
    std::weak_ptr<TextView> textView_;
    QPointer<QLineEdit> line_;
    QPointer<QPlainTextEdit> plain_;
    // The plain text edit's mouse goes to its viewport (a middle click).
    QPointer<QWidget> plainViewport_;
    bool syncing_ = false;
    bool passThrough_ = false;
    // Whether the line edit shows runs (which a plain text must clear).
    bool styled_ = false;
    // Set while the editor is given its text colour: the palette change
    // that brings is its own, not the desktop's.
    bool colouring_ = false;
    QKeyEvent* currentKey_ = nullptr;
    QPointer<QListWidget> completions_;
    std::function<void(const std::string&)> choose_;
    // The key whose press the list took: its release is the list's too.
    int completionKeyDown_ = 0;
    bool keepComposition_ = false;
    double offsetX_ = 0;
    double offsetY_ = 0;
};

}  // namespace platform::qt
