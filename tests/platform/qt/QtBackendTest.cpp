// The Qt backend without a real display: its run loop, the field editor,
// drags delivered as Qt's drag events, the tray's clicks, the clipboard and
// what a hidden window keeps.

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QThreadPool>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/FieldRows.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/BezierPath.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/ThemeIcons.h"
#include "platform/appkit/TokenField.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/ViewController.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/linux/XKeyCodes.h"
#include "platform/qt/IconTheme.h"
#include "platform/qt/QtGraphicsContext.h"
#include "platform/qt/QtImages.h"
#include "platform/qt/QtInput.h"
#include "platform/qt/QtRunLoopBackend.h"
#include "platform/qt/QtStatusItem.h"

using namespace platform;

namespace {

class QtBackendTest : public QtKitTest {
protected:
    // The window shown and drawn in the dark scheme laid over `light`, the
    // application's palette (null when the window has no widget).
    static QImage drawnInADarkPalette(Window& window, const QPalette& light);
};

TEST_F(QtBackendTest, TheRunLoopWakesForWorkFromOtherThreadsAndServesDescriptors) {
    auto backend = std::dynamic_pointer_cast<qt::QtRunLoopBackend>(RunLoop::main().backend());
    ASSERT_NE(backend, nullptr);

    // A block queued from a worker while the loop waits in Qt.
    bool ran = false;
    std::thread worker([&] { dispatch::Queue::main()->async([&] { ran = true; }); });
    EXPECT_TRUE(runUntil([&] { return ran; }));
    worker.join();

    // A descriptor's callback runs on the main thread while it is readable,
    // and may end its own notifier.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    std::optional<Subscription> watch;
    watch = RunLoop::main().watchFileDescriptor(fds[0], RunLoopBackend::Readiness::readable, [&] {
        ++calls;
        EXPECT_TRUE(dispatch::isMainThread());
        char c;
        EXPECT_EQ(read(fds[0], &c, 1), 1);
        if (c == 'x') watch.reset();
    });
    std::thread writer([&] { EXPECT_EQ(write(fds[1], "ab", 2), 2); });
    EXPECT_TRUE(runUntil([&] { return calls == 2; })) << "level-triggered: both bytes are read";
    writer.join();
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(runUntil([&] { return calls == 3; }));
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    RunLoop::main().runMode(RunLoopMode::defaultMode, dispatch::clock::now() + std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 3) << "the notifier ended itself";
    close(fds[0]);
    close(fds[1]);
}

TEST_F(QtBackendTest, InsideALoopOfQtsOwnTheMainQueueAndTimersAreStillServed) {
    auto backend = std::dynamic_pointer_cast<qt::QtRunLoopBackend>(RunLoop::main().backend());
    ASSERT_NE(backend, nullptr);
    QEventLoop foreign;
    bool blockRan = false, timerFired = false;
    auto timer = Timer::make(std::chrono::milliseconds(20), false, [&](Timer&) {
        timerFired = true;
        if (blockRan) foreign.quit();
    });
    RunLoop::main().addTimer(timer, RunLoopMode::eventTracking);
    std::thread worker([&] {
        dispatch::Queue::main()->async([&] {
            blockRan = true;
            if (timerFired) foreign.quit();
        });
    });
    // A guard in case nothing is served: the test then fails instead of hanging.
    QTimer::singleShot(10000, &foreign, [&] { foreign.quit(); });
    backend->enterForeignLoop(RunLoopMode::eventTracking);
    foreign.exec();
    backend->leaveForeignLoop();
    worker.join();
    EXPECT_TRUE(blockRan);
    EXPECT_TRUE(timerFired);
}

// An event of the window system whose handling posts another (an exposure
// posts the paint it asks for) while work arrives on the main queue: the
// posted event goes first, as the window would otherwise wait on screen,
// unpainted, for the work. Events that keep posting more do not hold the
// queued work back for long.
TEST_F(QtBackendTest, WhatHandlingAnEventPostsGoesBeforeTheWorkQueuedMeanwhile) {
    QObject target;
    std::vector<std::string> order;
    QTimer::singleShot(0, &target, [&] {
        order.push_back("exposure");
        dispatch::Queue::main()->async([&] { order.push_back("queued work"); });
        QTimer::singleShot(0, &target, [&] { order.push_back("paint"); });
    });
    EXPECT_TRUE(runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"exposure", "paint", "queued work"}));

    int reposts = 0;
    bool workRan = false;
    std::function<void()> again = [&] {
        if (++reposts == 1) dispatch::Queue::main()->async([&] { workRan = true; });
        if (!workRan) QTimer::singleShot(0, &target, again);
    };
    QTimer::singleShot(0, &target, again);
    EXPECT_TRUE(runUntil([&] { return workRan; }));
    EXPECT_LT(reposts, 10) << "the queued work waited behind a chain of events";
}

class FieldEditorTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        window = std::make_shared<Window>(Rect(50, 50, 300, 120));
        field = TextField::textField("start");
        field->setFrame(Rect(20, 20, 200, 24));
        watcher->field = field;
        field->setDelegate(watcher);
        window->contentView()->addSubview(field);
        window->makeKeyAndOrderFront();
        Application::shared()->activate();
        window->makeFirstResponder(field);
        settle();
        line = widgetOf(*window)->findChild<QLineEdit*>();
    }

    struct Watcher : ControlTextEditingDelegate {
        std::vector<std::string> changes;
        int ended = 0;
        std::shared_ptr<TextField> field;
        void controlTextDidChange(const Notification&) override { changes.push_back(field->stringValue()); }
        void controlTextDidEndEditing(const Notification&) override { ++ended; }
    };

    void key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
        QCoreApplication::sendEvent(line, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
        QCoreApplication::sendEvent(line, &release);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
    std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();
    QLineEdit* line = nullptr;
};

TEST_F(FieldEditorTest, AQtLineEditShowsTheFieldsTextAndKeysGoThroughTheKit) {
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("start"));
    EXPECT_EQ(line->selectedText(), QStringLiteral("start")) << "editing begins with the text selected";
    const QRect g = line->geometry();
    EXPECT_EQ(g, QRect(24, 23, 192, 18)) << "inside the bezel";

    // Keys reach the kit's monitors first, which may swallow them.
    std::vector<std::uint16_t> seen;
    auto monitor = Application::shared()->addLocalMonitorForEventsMatchingMask(eventmask::keyDown, [&](const EventPtr& e) -> EventPtr {
        seen.push_back(e->keyCode);
        return e->keyCode == keycode::downArrow ? nullptr : e;
    });
    key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    key(Qt::Key_Down, Qt::NoModifier, {});
    key(Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{keycode::f, keycode::downArrow, 31}));
    EXPECT_EQ(watcher->changes, (std::vector<std::string>{"f", "fo"}));
    EXPECT_EQ(line->text(), QStringLiteral("fo")) << "the line edit shows what the kit typed";

    // Keys the kit has no command for are the line edit's: Home, then a
    // selection made with Shift.
    key(Qt::Key_Home, Qt::NoModifier, {});
    key(Qt::Key_Right, Qt::ShiftModifier, {});
    EXPECT_EQ(field->currentEditor()->selectedRange(), (TextRange{0, 1}));

    // An input method's text arrives without keys, with the callbacks.
    QInputMethodEvent compose(QStringLiteral("é"), {});
    QCoreApplication::sendEvent(line, &compose);
    EXPECT_EQ(field->currentEditor()->markedText(), "\xC3\xA9") << "composing is not typing yet";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    QCoreApplication::sendEvent(line, &commit);
    EXPECT_EQ(watcher->changes.back(), "\xC3\xA9o");
    EXPECT_FALSE(field->currentEditor()->hasMarkedText());

    // Return ends the session in the kit.
    key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(watcher->ended, 1);
}

TEST_F(FieldEditorTest, PastingWithTheDesktopsShortcutRunsTheKitsCallbacks) {
    ASSERT_NE(line, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    key(Qt::Key_End, Qt::NoModifier, {});
    key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(watcher->changes, (std::vector<std::string>{"startpasted"}));
    EXPECT_EQ(field->currentEditor()->selectedRange(), (TextRange{11, 0}));

    // A refusal by the kit shows the kit's text again.
    field->setEditable(false);
    field->currentEditor()->setEditable(false);
    line->setReadOnly(false);
    line->insert(QStringLiteral("!"));
    Q_EMIT line->textEdited(line->text());
    EXPECT_EQ(line->text(), QStringLiteral("startpasted"));
}

// A character the user sees may be several code points (a flag, an emoji
// with its skin tone, a letter with a combining accent): Backspace and
// Delete take it whole and the arrows step over it; they took one code
// point, which left half a flag or a bare skin tone in the field.
TEST_F(FieldEditorTest, BackspaceDeleteAndTheArrowsTakeAWholeCharacter) {
    ASSERT_NE(line, nullptr);
    struct Case {
        const char* pasted;
        std::vector<Qt::Key> keys;
        const char* left;
    };
    const Case cases[] = {
        {"a\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {Qt::Key_Backspace}, "a\U0001F1E9\U0001F1EA"},
        {"a\U0001F44D\U0001F3FD", {Qt::Key_Backspace}, "a"},
        {"ae\u0301", {Qt::Key_Backspace}, "a"},
        {"\U0001F44D\U0001F3FDb", {Qt::Key_Home, Qt::Key_Delete}, "b"},
        {"x\U0001F1E9\U0001F1EAy", {Qt::Key_Left, Qt::Key_Left, Qt::Key_Backspace}, "\U0001F1E9\U0001F1EAy"},
        {"x\U0001F1E9\U0001F1EAy", {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Backspace}, "xy"},
    };
    for (const Case& c : cases) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::key(*window, Qt::Key_V, Qt::ControlModifier);
        for (const Qt::Key k : c.keys) userinput::key(*window, k);
        EXPECT_EQ(field->currentEditor()->string(), c.left) << c.pasted;
        EXPECT_EQ(line->text().toStdString(), c.left) << c.pasted;
    }
}

// Ctrl with Backspace, Delete and the side arrows works on words, as in the
// desktop's other programs; Ctrl+Left went one letter and Ctrl+Backspace
// took one.
TEST_F(FieldEditorTest, CtrlWithTheArrowsBackspaceAndDeleteWorksOnWords) {
    ASSERT_NE(line, nullptr);
    struct Case {
        std::vector<Qt::Key> keys;
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {{Qt::Key_End, Qt::Key_Left}, "X", "Wörter über Xgrüne"},
        {{Qt::Key_Home, Qt::Key_Right}, "X", "Wörter Xüber grüne"},
        {{Qt::Key_End, Qt::Key_Backspace}, "", "Wörter über "},
        {{Qt::Key_Home, Qt::Key_Delete}, "", "über grüne"},
    };
    for (const Case& c : cases) {
        QGuiApplication::clipboard()->setText(QStringLiteral("Wörter über grüne"));
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::key(*window, Qt::Key_V, Qt::ControlModifier);
        for (const Qt::Key k : c.keys)
            userinput::key(*window, k, k == Qt::Key_Home || k == Qt::Key_End ? Qt::NoModifier : Qt::ControlModifier);
        userinput::type(*window, QString::fromUtf8(c.typed));
        EXPECT_EQ(field->currentEditor()->string(), c.result);
        EXPECT_EQ(line->text().toStdString(), c.result);
    }
    // With Shift, Ctrl+Left selects the word before the caret.
    userinput::key(*window, Qt::Key_End);
    userinput::key(*window, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(line->selectedText(), QStringLiteral("grüne"));
}

// A field holds one line: lines pasted into it come in joined by spaces,
// without the break a line copied from a terminal ends with. They came in
// with their breaks, which the field showed as spaces and lists of names and
// comments cut off at the first. Tabs, as cells copied from a table bring
// them, are spaces too: one stayed a tab, a gap in the field that made a
// search match nothing.
TEST_F(FieldEditorTest, LinesPastedIntoAFieldComeInOnOneLine) {
    ASSERT_NE(line, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"line one\nline two", "line one line two"},
        {"firefox\n", "firefox"},
        {"\r\nnew\r\n\r\nlines\ttab", "new lines tab"},
        {"Fire\tfox\t\tNightly\t\n", "Fire fox Nightly"},
        {"\tcell", "cell"},
        {"para\u2029graph", "para graph"},
    };
    for (const auto& [pasted, shown] : cases) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(pasted));
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::key(*window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->currentEditor()->string(), shown);
        EXPECT_EQ(line->text().toStdString(), shown);
        EXPECT_EQ(watcher->changes.back(), shown);
    }
}

// Ctrl+Z takes back what was typed, pasted or deleted since the field began
// editing, a run of typed characters at once, and Ctrl+Shift+Z does it
// again; each step tells the field's delegate, as typing does. Ctrl+Z did
// nothing: the line edit forgets its history at every text the kit sets.
TEST_F(FieldEditorTest, CtrlZUndoesTheEditsOfTheSessionAndCtrlShiftZRedoesThem) {
    ASSERT_NE(line, nullptr);
    userinput::type(*window, QStringLiteral("abc"));
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    userinput::key(*window, Qt::Key_V, Qt::ControlModifier);
    userinput::key(*window, Qt::Key_Backspace);
    userinput::key(*window, Qt::Key_Backspace);
    userinput::key(*window, Qt::Key_Backspace);
    EXPECT_EQ(field->currentEditor()->string(), "ab");

    const std::vector<std::pair<Qt::KeyboardModifiers, const char*>> steps = {
        {Qt::ControlModifier, "abcXY"},
        {Qt::ControlModifier, "abc"},
        {Qt::ControlModifier, "start"},
        {Qt::ControlModifier, "start"},
        {Qt::ControlModifier | Qt::ShiftModifier, "abc"},
        {Qt::ControlModifier | Qt::ShiftModifier, "abcXY"},
    };
    for (const auto& [modifiers, shown] : steps) {
        userinput::key(*window, Qt::Key_Z, modifiers);
        EXPECT_EQ(field->currentEditor()->string(), shown);
        EXPECT_EQ(line->text().toStdString(), shown);
    }
    EXPECT_EQ(watcher->changes.back(), "abcXY") << "the delegate hears of each step";
    EXPECT_EQ(line->cursorPosition(), 5);

    // A new edit ends what could be done again.
    userinput::type(*window, QStringLiteral("!"));
    userinput::key(*window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->currentEditor()->string(), "abcXY!");
}

TEST_F(FieldEditorTest, TheLineEditGoesWithTheEditingSession) {
    ASSERT_NE(line, nullptr);
    window->makeFirstResponder(nullptr);
    settle();
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(field->stringValue(), "start");
}

// A window prepared ahead of its first showing has its desktop window and
// its one-line editor made, both hidden; shown, it looks as an unprepared
// one does: no empty editor over it until a field takes the keyboard.
TEST_F(FieldEditorTest, APreparedWindowShowsItsEditorOnlyForTheFieldThatEdits) {
    auto prepared = std::make_shared<Window>(Rect(60, 60, 300, 120));
    auto name = TextField::textField("name");
    name->setFrame(Rect(20, 20, 200, 24));
    prepared->contentView()->addSubview(name);
    prepared->prepareNativeWindow(prepared->frame());
    QWidget* widget = widgetOf(*prepared);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_WState_Created)) << "the desktop's window is made";
    EXPECT_FALSE(widget->isVisible());
    auto* editor = widget->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the one-line editor is made ahead";

    prepared->makeKeyAndOrderFront();
    settle();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_FALSE(editor->isVisible()) << "no field edits yet";
    // A click gives the field the keyboard, and keys reach it through the
    // editor made ahead.
    userinput::click(*name);
    settle();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("name"));
    EXPECT_EQ(widget->findChildren<QLineEdit*>().size(), 1) << "the one made ahead, not a second";
    userinput::key(*prepared, Qt::Key_End);
    userinput::type(*prepared, QStringLiteral("s"));
    EXPECT_EQ(name->stringValue(), "names");
}

// A right-to-left text stands where the field shows it when not in edit (at
// its left, as the kit sets every field's text in this left-to-right
// interface) also while it is edited: the line edit set it against its right
// edge, so the words jumped across the field as the edit began and back as
// it ended. A text that begins with a Latin word stays at the left too.
TEST_F(QtBackendTest, AFieldKeepsItsRightToLeftTextInPlaceAsItsEditBeginsAndEnds) {
    auto window = std::make_shared<Window>(Rect(80, 80, 300, 110), stylemask::titled);
    auto other = TextField::textField("other");
    other->setFrame(Rect(20, 64, 260, 24));
    auto field = TextField::textField("");
    field->setFrame(Rect(20, 20, 260, 24));
    for (const auto& f : {field, other}) window->contentView()->addSubview(f);
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    settle();
    userinput::click(*other);
    settle();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    // The leftmost and rightmost columns of the text's ink inside the
    // field's bezel; the caret, one column, is not counted.
    const auto inkColumns = [&](const QImage& drawn) {
        const Rect f = field->frame();
        int left = -1, right = -1;
        for (int x = int(f.minX()) + 4; x < int(f.maxX()) - 4; ++x) {
            int ink = 0;
            for (int y = int(f.minY()) + 4; y < int(f.maxY()) - 4; ++y) ink += drawn.pixelColor(x, y).lightness() < 140;
            if (ink == 0) continue;
            if (left < 0) left = x;
            right = x;
        }
        return std::pair{left, right};
    };
    struct Case {
        const char* name;
        const char* text;
    };
    const std::vector<Case> cases{
        {"Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        {"Arabic", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
        {"Hebrew with a number", "\u05D3\u05D5\u05D7 2024"},
        {"Latin, then Hebrew", "Notes \u05E9\u05DC\u05D5\u05DD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setStringValue(c.text);
        settle();
        const auto shown = inkColumns(onScreen(widget));
        ASSERT_GE(shown.first, 0) << "the field shows no text";
        ASSERT_LT(shown.second - shown.first, 180) << "the text fills the field: no room to tell the sides apart";
        userinput::click(*field);
        settle();
        ASSERT_TRUE(field->currentEditor()) << "the click did not begin an edit";
        const auto edited = inkColumns(onScreen(widget));
        EXPECT_NEAR(edited.first, shown.first, 4) << "the text moved as the edit began";
        EXPECT_NEAR(edited.second, shown.second, 4) << "the text moved as the edit began";
        userinput::click(*other);
        settle();
        const auto after = inkColumns(onScreen(widget));
        EXPECT_NEAR(after.first, shown.first, 1) << "the text moved as the edit ended";
    }
}

// Tags known to the field's owner, offered while a token is typed: those
// that hold the typed text in any case, in code-point order, the first that
// begins with it as typed picked ahead.
struct KnownTags : TokenFieldDelegate {
    std::vector<std::string> known{"Apps", "Maps", "Travel", "apple"};
    std::vector<std::string> completionsForSubstring(TokenField&, const std::string& substring, long,
                                                     long* selectedIndex) override {
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return s;
        };
        std::vector<std::string> out;
        for (const auto& tag : known)
            if (!substring.empty() && lower(tag).find(lower(substring)) != std::string::npos) out.push_back(tag);
        if (selectedIndex) {
            *selectedIndex = -1;
            for (std::size_t i = 0; i < out.size() && *selectedIndex < 0; ++i)
                if (out[i].rfind(substring, 0) == 0) *selectedIndex = long(i);
        }
        return out;
    }
};

// What the field's owner offers shows under the field while a token is
// typed and is taken by key or by mouse; without it, typing "trav" where
// "Travel" is known made a token "trav".
TEST_F(QtBackendTest, ATokenFieldOffersItsCompletionsWhileTypingAndThePickedOneBecomesTheToken) {
    auto window = std::make_shared<Window>(Rect(50, 50, 320, 100));
    auto tokens = std::make_shared<TokenField>(Rect(20, 20, 280, 24));
    auto known = std::make_shared<KnownTags>();
    tokens->setDelegate(known);
    window->contentView()->addSubview(tokens);
    // Where a click ends the token field's editing.
    auto other = TextField::textField("Other");
    other->setFrame(Rect(20, 60, 280, 24));
    window->contentView()->addSubview(other);
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    settle();
    userinput::click(*tokens);
    settle();
    ASSERT_TRUE(tokens->currentEditor());
    auto typed = [&] { return tokens->currentEditor() ? tokens->currentEditor()->string() : "(not editing)"; };
    using Shown = std::vector<std::string>;
    int picked = -2;

    // Typing shows the completions, the one that begins as typed picked;
    // Return takes it.
    userinput::type(*window, QStringLiteral("ap"));
    EXPECT_EQ(userinput::shownList(&picked), (Shown{"Apps", "Maps", "apple"}));
    EXPECT_EQ(picked, 2);
    userinput::key(*window, Qt::Key_Return);
    EXPECT_EQ(tokens->tokens(), (std::vector<std::string>{"apple"}));
    EXPECT_EQ(typed(), "") << "the chosen completion is the token, not text typed on";
    EXPECT_TRUE(userinput::shownList().empty()) << "the list goes with the choice";

    // None begins as typed: nothing picked, Down picks, Tab takes, and the
    // field goes on editing.
    userinput::type(*window, QStringLiteral("trav"));
    EXPECT_EQ(userinput::shownList(&picked), (Shown{"Travel"}));
    EXPECT_EQ(picked, -1);
    userinput::key(*window, Qt::Key_Down);
    userinput::shownList(&picked);
    EXPECT_EQ(picked, 0);
    userinput::key(*window, Qt::Key_Tab);
    EXPECT_EQ(tokens->tokens(), (std::vector<std::string>{"apple", "Travel"}));
    EXPECT_TRUE(tokens->currentEditor()) << "taking a completion does not end the editing";

    // Up and Down move the pick; Escape puts the list away and keeps the
    // text; typing on offers again; a click takes an item.
    userinput::type(*window, QStringLiteral("a"));
    EXPECT_EQ(userinput::shownList(&picked).size(), 4u);
    userinput::key(*window, Qt::Key_Down);
    userinput::key(*window, Qt::Key_Down);
    userinput::key(*window, Qt::Key_Up);
    userinput::shownList(&picked);
    EXPECT_EQ(picked, 2) << "from apple, picked as the last: down stays there, up goes to Travel";
    userinput::key(*window, Qt::Key_Escape);
    EXPECT_TRUE(userinput::shownList().empty());
    EXPECT_TRUE(tokens->currentEditor()) << "Escape took the list away only";
    EXPECT_EQ(typed(), "a");
    userinput::type(*window, QStringLiteral("p"));
    EXPECT_EQ(userinput::shownList(), (Shown{"Apps", "Maps", "apple"}));
    EXPECT_TRUE(userinput::clickInShownList(QStringLiteral("Maps")));
    settle();
    EXPECT_EQ(tokens->tokens(), (std::vector<std::string>{"apple", "Travel", "Maps"}));
    EXPECT_EQ(typed(), "");
    EXPECT_TRUE(window->isKeyWindow()) << "the click on the list left the window the keyboard";

    // Deleting to nothing or ending the editing takes the list away.
    userinput::type(*window, QStringLiteral("m"));
    EXPECT_FALSE(userinput::shownList().empty());
    userinput::key(*window, Qt::Key_Backspace);
    EXPECT_TRUE(userinput::shownList().empty());
    userinput::type(*window, QStringLiteral("zz"));
    EXPECT_TRUE(userinput::shownList().empty()) << "nothing known holds zz";
    userinput::key(*window, Qt::Key_Backspace);
    userinput::key(*window, Qt::Key_Backspace);
    userinput::type(*window, QStringLiteral("m"));
    ASSERT_FALSE(userinput::shownList().empty());
    userinput::click(*other);
    settle();
    ASSERT_FALSE(tokens->currentEditor()) << "the click in the other field left the token field editing";
    EXPECT_TRUE(userinput::shownList().empty());
    EXPECT_EQ(tokens->tokens(), (std::vector<std::string>{"apple", "Travel", "Maps", "m"}))
        << "what was typed but not chosen is taken as typed";
}

std::size_t threadsOfThisProcess() {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// Qt fills the large shapes of a paint on threads of its own, which it
// starts at the first such paint and lets go after half a minute without
// work; the first paint of a prepared window starts none, and the
// threads stay for the showings after a long pause.
TEST_F(QtBackendTest, APreparedWindowsFirstPaintStartsNoThread) {
    // A translucent rounded shape, as a scroller's knob is.
    struct Shape : View {
        Shape() : View(Rect(10, 10, 880, 680)) {}
        void drawRect(const Rect&) override {
            auto* context = GraphicsContext::current();
            context->setFillColor(Color::calibratedWhite(0, 0.4));
            context->fillPath(BezierPath::withRoundedRect(bounds(), 20, 20));
        }
    };
    auto window = std::make_shared<Window>(Rect(40, 40, 900, 700));
    window->contentView()->addSubview(std::make_shared<Shape>());
    window->prepareNativeWindow(window->frame());
    // The threads start on a worker: until their number holds still.
    std::size_t before = threadsOfThisProcess();
    for (int stable = 0, tries = 0; stable < 10 && tries < 300; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::size_t now = threadsOfThisProcess();
        stable = now == before ? stable + 1 : 0;
        before = now;
    }
    window->makeKeyAndOrderFront();
    settle();
    ASSERT_TRUE(widgetOf(*window)->isVisible());
    EXPECT_LE(threadsOfThisProcess(), before);
    EXPECT_LT(QThreadPool::globalInstance()->expiryTimeout(), 0) << "the threads stay";
    window->orderOut();
}

// The stretches of memory whose pages the program had the system map
// ahead of a paint (MADV_POPULATE_WRITE), and on which thread.
struct PagesTaken {
    std::uintptr_t from, to;
    bool onMainThread;
};
std::mutex pagesTakenMutex;
std::vector<PagesTaken>& pagesTaken() {
    static std::vector<PagesTaken> taken;
    return taken;
}
constexpr int populateWrite = 23;

}  // namespace

extern "C" int madvise(void* start, std::size_t length, int advice) noexcept {
    using Madvise = int (*)(void*, std::size_t, int);
    static const auto next = reinterpret_cast<Madvise>(dlsym(RTLD_NEXT, "madvise"));
    if (advice == populateWrite) {
        const auto from = reinterpret_cast<std::uintptr_t>(start);
        std::lock_guard lock(pagesTakenMutex);
        pagesTaken().push_back({from, from + length, dispatch::isMainThread()});
    }
    return next(start, length, advice);
}

namespace {

// A window prepared ahead of its first showing has its picture's pages
// taken on a worker, once: neither the preparation, nor the first paint
// that a click on another window asks for, spends the main thread's time
// on them (tens of milliseconds on a busy machine, which a press of the
// hotkey waited for). Shown, the window paints its views into the picture
// made ahead.
TEST_F(QtBackendTest, APreparedWindowsPictureHasItsPagesTakenOnceOffTheMainThread) {
    struct Filled : View {
        using View::View;
        void drawRect(const Rect&) override {
            GraphicsContext::current()->setFillColor(Color::sRGB(0.1, 0.7, 0.2));
            GraphicsContext::current()->fillPath(BezierPath::withRect(bounds()));
        }
    };
    {
        std::lock_guard lock(pagesTakenMutex);
        pagesTaken().clear();
    }
    auto prepared = std::make_shared<Window>(Rect(60, 60, 640, 480));
    prepared->contentView()->addSubview(std::make_shared<Filled>(Rect(0, 0, 640, 480)));
    prepared->prepareNativeWindow(prepared->frame());
    QWidget* widget = widgetOf(*prepared);
    ASSERT_TRUE(widget && widget->backingStore() && widget->backingStore()->paintDevice());
    ASSERT_EQ(widget->backingStore()->paintDevice()->devType(), QInternal::Image);
    const auto* picture = static_cast<const QImage*>(widget->backingStore()->paintDevice());
    const auto from = reinterpret_cast<std::uintptr_t>(picture->constBits());
    const auto to = from + static_cast<std::uintptr_t>(picture->sizeInBytes());
    ASSERT_TRUE(dispatch::waitForBackgroundIdle());

    struct Opener : View {
        using View::View;
        void mouseDown(const Event&) override { open(); }
        std::function<void()> open;
    };
    auto launcher = std::make_shared<Window>(Rect(760, 60, 200, 100));
    auto opener = std::make_shared<Opener>(Rect(0, 0, 200, 100));
    opener->open = [&] { prepared->makeKeyAndOrderFront(); };
    launcher->contentView()->addSubview(opener);
    launcher->makeKeyAndOrderFront();
    settle();
    userinput::click(*opener);
    ASSERT_TRUE(runUntil([&] { return widget->isVisible(); }));
    settle();

    ASSERT_EQ(static_cast<const QImage*>(widget->backingStore()->paintDevice())->constBits(), picture->constBits())
        << "the showing made a picture of its own";
    const QColor shown = picture->pixelColor(320, 240);
    EXPECT_GT(shown.green(), 150) << "the views were not painted into the picture";
    EXPECT_LT(shown.red(), 60);
    std::vector<PagesTaken> ofPicture;
    {
        std::lock_guard lock(pagesTakenMutex);
        for (const auto& taken : pagesTaken())
            if (taken.from < to && taken.to > from) ofPicture.push_back(taken);
    }
    ASSERT_EQ(ofPicture.size(), 1u) << "the picture's pages were not taken ahead, or taken again";
    EXPECT_FALSE(ofPicture.front().onMainThread);
    prepared->orderOut();
    launcher->orderOut();
}

// After the system has mapped a prepared window's picture, the main thread
// reads its pages a few at a time; a window prepared again at another size
// before that is done has let go of the picture, which is then read no
// further (the sanitizer tells a read of freed memory).
TEST_F(QtBackendTest, APictureLetGoOfBeforeItsPagesWereReadIsReadNoFurther) {
    auto window = std::make_shared<Window>(Rect(60, 60, 640, 480));
    window->prepareNativeWindow(window->frame());
    QWidget* widget = widgetOf(*window);
    ASSERT_TRUE(widget && widget->backingStore() && widget->backingStore()->paintDevice());
    const auto* first = static_cast<const QImage*>(widget->backingStore()->paintDevice())->constBits();
    // The pages are mapped and the reading waits on the main queue.
    ASSERT_TRUE(dispatch::waitForBackgroundIdle());
    window->prepareNativeWindow(Rect(60, 60, 900, 700));
    ASSERT_NE(static_cast<const QImage*>(widget->backingStore()->paintDevice())->constBits(), first)
        << "the picture was kept at the new size";
    // The old picture's reading ends at once, the new one's a few turns later.
    EXPECT_TRUE(runUntil([] { return dispatch::mainqueue::waitingCount() == 0; }));
    ASSERT_TRUE(dispatch::waitForBackgroundIdle());
    EXPECT_TRUE(runUntil([] { return dispatch::mainqueue::waitingCount() == 0; }));
    window->setFrame(Rect(60, 60, 900, 700), false);
    window->makeKeyAndOrderFront();
    settle();
    EXPECT_TRUE(widget->isVisible());
    window->orderOut();
}

TEST_F(QtBackendTest, DragsFromTheDesktopReachTheKitWithTheirPasteboard) {
    struct Destination : View {
        explicit Destination(std::vector<std::string>& c) : View(Rect(0, 0, 200, 100)), calls(c) {
            registerForDraggedTypes({pasteboardtype::fileURL});
        }
        DragOperation draggingEntered(const std::shared_ptr<DraggingInfo>& info) override {
            calls.push_back("entered at " + std::to_string(int(info->draggingLocation().x)));
            return dragoperation::copy;
        }
        DragOperation draggingUpdated(const std::shared_ptr<DraggingInfo>& info) override {
            calls.push_back("updated at " + std::to_string(int(info->draggingLocation().x)));
            return dragoperation::copy;
        }
        void draggingExited(const std::shared_ptr<DraggingInfo>&) override { calls.push_back("exited"); }
        bool performDragOperation(const std::shared_ptr<DraggingInfo>& info) override {
            auto paths = info->draggingPasteboard()->propertyListForType(pasteboardtype::filenames);
            calls.push_back("perform " + (paths ? std::to_string(paths->asArray()->size()) : std::string("none")));
            return true;
        }
        std::vector<std::string>& calls;
    };
    std::vector<std::string> calls;
    auto window = std::make_shared<Window>(Rect(50, 50, 300, 200));
    window->contentView()->addSubview(std::make_shared<Destination>(calls));
    window->makeKeyAndOrderFront();
    settle();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);

    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), "file:///tmp/one.txt\r\nfile:///tmp/two%20words.txt\r\n");
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent outside(QPoint(250, 150), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &outside);
    EXPECT_FALSE(outside.isAccepted()) << "no destination there";
    QDragMoveEvent back(QPoint(40, 20), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &back);
    EXPECT_TRUE(back.isAccepted());
    QDropEvent drop(QPoint(40, 20), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(calls, (std::vector<std::string>{"entered at 10", "exited", "entered at 40", "updated at 40", "perform 2"}));
}

TEST_F(QtBackendTest, TrayClicksAreAPressAndAContextReleaseOnTheButton) {
    StatusBar::systemStatusBar()->setAvailable(true);
    auto item = StatusBar::systemStatusBar()->statusItemWithLength(statusitemlength::square);
    auto button = item->button();
    ASSERT_NE(button, nullptr);
    button->sendActionOn(eventmask::leftMouseDown | eventmask::rightMouseUp);
    std::vector<EventType> seen;
    button->setActionHandler([&](const std::shared_ptr<Control>&) { seen.push_back(Application::shared()->currentEvent()->type); });
    qt::QtStatusItem tray(*item);
    tray.activated(QSystemTrayIcon::Trigger);
    tray.activated(QSystemTrayIcon::Context);
    tray.activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(seen, (std::vector<EventType>{EventType::leftMouseDown, EventType::rightMouseUp}));
}

TEST_F(QtBackendTest, WithoutAPlaceFromTheTrayTheButtonIsWhereThePointerIsNow) {
    StatusBar::systemStatusBar()->setAvailable(true);
    auto item = StatusBar::systemStatusBar()->statusItemWithLength(statusitemlength::square);
    ASSERT_NE(item->window(), nullptr);
    qt::QtStatusItem tray(*item);
    ASSERT_TRUE(tray.trayIcon()->geometry().isEmpty()) << "this tray tells no place";
    // The button's window is centred on the place (to the nearest point).
    auto centredOn = [&](Point p) {
        const Rect f = item->window()->frame();
        return std::abs(f.midX() - p.x) <= 1 && std::abs(f.midY() - p.y) <= 1;
    };

    QCursor::setPos(120, 80);
    tray.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(centredOn({120, 80})) << "a click: where it was clicked";
    // Later something opens beside the button without a click (a hotkey
    // shows the popover): the pointer now, not the last click.
    QCursor::setPos(640, 400);
    tray.locate();
    EXPECT_TRUE(centredOn({640, 400}));
}

TEST_F(QtBackendTest, WhatTheProgramPutsOnTheGeneralPasteboardReachesTheClipboard) {
    auto general = Pasteboard::general();
    general->clearContents();
    general->writeObjects({pasteboardWriterForURL(URL::fileURL("/tmp/a b.txt")), pasteboardWriterForString("plain")});
    settle();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->data(QStringLiteral("text/uri-list")), QByteArray("file:///tmp/a%20b.txt\r\n"));
    EXPECT_EQ(mime->text(), QStringLiteral("plain"));
}

TEST_F(QtBackendTest, AWindowWithoutAShadowAsksTheDesktopForNone) {
    auto window = std::make_shared<Window>(Rect(100, 100, 200, 100), stylemask::titled | stylemask::closable);
    window->orderFront();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->windowFlags() & Qt::NoDropShadowWindowHint);
    window->setHasShadow(false);
    EXPECT_TRUE(widget->windowFlags() & Qt::NoDropShadowWindowHint);
    EXPECT_TRUE(widget->isVisible()) << "the new flags keep the window shown";
    window->setHasShadow(true);
    EXPECT_FALSE(widget->windowFlags() & Qt::NoDropShadowWindowHint);
}

// The first window of a run is fitted to the screen before the window
// manager has drawn any borders; once it has (the offscreen platform draws a
// title bar and edges too), a window as large as the screen stood past its
// right and bottom edges by the borders, its lowest controls out of reach.
TEST_F(QtBackendTest, TheFirstWindowShownAsLargeAsTheScreenIsFittedToItOnceItsBordersAreKnown) {
    const Rect screen(0, 0, 640, 480);
    Screen::setScreens({{screen, screen, "small", 1}});
    auto window = std::make_shared<Window>(Rect(0, 0, 640, 480), stylemask::titled | stylemask::closable);
    window->setMinSize(Size{200, 100});
    window->orderFront();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(runUntil([&] { return widget->isVisible(); }));
    settle();
    const QRect outer = widget->frameGeometry();
    ASSERT_NE(outer, widget->geometry()) << "no borders to fit";
    EXPECT_TRUE(QRect(0, 0, 640, 480).contains(outer))
        << "the window with its borders lies at " << outer.x() << ", " << outer.y() << " by " << outer.width()
        << " x " << outer.height();
    EXPECT_TRUE(liesWithin(window->frame(), screen)) << describeRect(window->frame());
}

// A window with a sheet waits for the sheet's answer: a click on the window
// brings the sheet forward and reaches none of the window's controls, and
// what is typed goes into the sheet. The window took the click (a row of the
// configuration window's table started recording a hotkey under the link
// dialog asked for in it) and came up over the sheet.
TEST_F(QtBackendTest, AClickOnAWindowWithASheetBringsTheSheetForwardAndReachesNoControl) {
    auto window = std::make_shared<Window>(Rect(100, 100, 400, 300), stylemask::titled);
    int pressed = 0;
    auto button = Button::withTitle("Press", [&](const std::shared_ptr<Control>&) { ++pressed; });
    button->setFrame(Rect(20, 240, 100, 28));
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    settle();
    userinput::click(*button);
    ASSERT_EQ(pressed, 1) << "the button does not take clicks at all";

    auto sheet = std::make_shared<Window>(Rect(0, 0, 240, 80), stylemask::titled);
    auto field = std::make_shared<TextField>(Rect(20, 28, 200, 24));
    sheet->contentView()->addSubview(field);
    window->beginSheet(sheet, nullptr);
    settle();
    ASSERT_TRUE(sheet->isVisible());
    QWidget* sheetWidget = widgetOf(*sheet);
    ASSERT_NE(sheetWidget, nullptr);
    ASSERT_NE(sheetWidget->windowHandle(), nullptr);
    EXPECT_EQ(sheetWidget->windowHandle()->transientParent(), widgetOf(*window)->windowHandle())
        << "the window manager is not told whose sheet it is";
    userinput::click(*field);
    userinput::type(*sheet, QStringLiteral("ab"));
    userinput::click(*button);
    settle();
    EXPECT_EQ(pressed, 1) << "the click under the sheet pressed the window's button";
    EXPECT_TRUE(sheet->isKeyWindow()) << "the sheet did not come forward";
    userinput::type(*window, QStringLiteral("c"));
    settle();
    EXPECT_EQ(field->stringValue(), "abc") << "what was typed did not reach the sheet";
    window->endSheet(sheet, modalresponse::cancel);
    settle();
    userinput::click(*button);
    EXPECT_EQ(pressed, 2) << "the window takes no clicks once the sheet is answered";
}

TEST_F(QtBackendTest, AnIconOfAnImageIsDrawnWhenFirstAskedForAndOnlyOnce) {
    int draws = 0;
    auto image = Image::imageWithSize({18, 18}, false, [&draws](const Rect& r) {
        ++draws;
        setFillColor(Color::sRGB(0, 0, 1));
        rectFill(r);
        return true;
    });
    const QIcon icon = qt::iconOfImage(*image);
    EXPECT_EQ(draws, 0) << "nothing drawn before anything asks";
    EXPECT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int edge : {16, 22, 24, 32, 48, 64}) EXPECT_TRUE(sizes.contains(QSize(edge, edge))) << edge;
    EXPECT_EQ(draws, 0) << "the sizes are known without drawing";

    for (const int edge : {22, 16, 48}) {
        const QImage picture = icon.pixmap(QSize(edge, edge)).toImage();
        ASSERT_EQ(picture.size(), QSize(edge, edge));
        EXPECT_EQ(picture.pixelColor(edge / 2, edge / 2), QColor(0, 0, 255)) << edge;
    }
    EXPECT_EQ(draws, 6) << "each size drawn once, at the first request";
    // A copy that is changed gets a picture of its own and leaves the first alone.
    QIcon copy = icon;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    copy.addPixmap(red, QIcon::Disabled);
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(0, 0, 255));
    EXPECT_EQ(draws, 6);

    // An image no shared pointer holds is drawn at once: it may be gone later.
    int stackDraws = 0;
    Image onStack({18, 18});
    onStack.addRepresentation(std::make_shared<CustomImageRep>(Size{18, 18}, false, [&stackDraws](const Rect& r) {
        ++stackDraws;
        setFillColor(Color::sRGB(1, 0, 0));
        rectFill(r);
        return true;
    }));
    const QIcon early = qt::iconOfImage(onStack);
    EXPECT_EQ(stackDraws, 6);
    EXPECT_EQ(early.pixmap(QSize(24, 24)).toImage().pixelColor(12, 12), QColor(255, 0, 0));
}

// What the preparation of the main window relies on: a prepared image was
// read and decoded then, and later drawings of it need its file no more.
TEST_F(QtBackendTest, APreparedImageDrawsWithoutReadingItsFileAgain) {
    char folder[] = "/tmp/frelt-prepared-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    auto pictureFile = [&](const char* name, QColor color) {
        QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
        picture.fill(color);
        const std::string path = std::string(folder) + "/" + name;
        EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
        return path;
    };
    const std::string preparedPath = pictureFile("prepared.png", QColor(0, 0, 255));
    const std::string otherPath = pictureFile("other.png", QColor(255, 0, 0));
    const auto prepared = Image::withContentsOfFile(preparedPath, {8, 8});
    const auto other = Image::withContentsOfFile(otherPath, {8, 8});

    Application::shared()->backend()->prepareImage(*prepared);
    ::unlink(preparedPath.c_str());
    ::unlink(otherPath.c_str());
    ::rmdir(folder);

    auto middleOf = [](const Image& image) {
        return qt::pixmapOfImage(image, QSizeF(8, 8), 1).toImage().pixelColor(4, 4);
    };
    EXPECT_EQ(middleOf(*prepared), QColor(0, 0, 255));
    // Without the preparation the file was needed, and is gone.
    EXPECT_EQ(middleOf(*other).alpha(), 0);
}

// A picture drawn at half strength straight onto what is there, or in a
// tint from the tinted copy the context keeps, looks as one composited at
// half strength from a layer of its own.
TEST_F(QtBackendTest, APictureDrawnWithoutALayerLooksAsOneCompositedFromALayer) {
    char folder[] = "/tmp/frelt-straight-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/half.png";
    QImage file(8, 8, QImage::Format_ARGB32);
    file.fill(QColor(0, 0, 255, 160));
    file.setPixelColor(0, 0, QColor(0, 255, 0, 255));
    file.setPixelColor(7, 7, QColor(0, 0, 0, 0));
    ASSERT_TRUE(file.save(QString::fromStdString(path), "PNG"));
    const auto image = Image::withContentsOfFile(path, {8, 8});
    Application::shared()->backend()->prepareImage(*image);
    ::unlink(path.c_str());
    ::rmdir(folder);

    const Rect box(4, 4, 8, 8);
    auto paint = [&](bool layered, std::optional<Color> tint, AppearanceName appearance = appearance::aqua) {
        QImage out(16, 16, QImage::Format_ARGB32_Premultiplied);
        out.fill(QColor(255, 0, 0));
        QPainter painter(&out);
        {
            qt::QtGraphicsContext context(painter, appearance);
            GraphicsContext::Scope scope(context);
            if (layered) {
                context.saveGraphicsState();
                context.setAlpha(0.5);
                context.beginTransparencyLayer();
                image->representations().front()->draw(context, box);
                if (tint) {
                    context.setFillColor(*tint);
                    context.fillRect(box, CompositingOperation::sourceAtop);
                }
                context.endTransparencyLayer();
                context.restoreGraphicsState();
            } else {
                image->setTemplate(tint.has_value());
                image->drawInRect(box, CompositingOperation::sourceOver, 0.5, tint);
            }
        }
        painter.end();
        return out;
    };
    const auto same = [](const QImage& a, const QImage& b) {
        int worst = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                worst = std::max(worst, std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                                            std::abs(p.blue() - q.blue()));
            }
        }
        return worst <= 3;
    };
    struct Case {
        const char* what;
        std::optional<Color> tint;
        AppearanceName appearance = appearance::aqua;
    };
    for (const Case& c : {Case{"plain", std::nullopt}, Case{"in green", Color::sRGB(0, 1, 0)},
                          Case{"in half-clear white", Color::sRGB(1, 1, 1, 0.5)},
                          Case{"in the label colour, dark", Color::named("System", "labelColor", Color::black()),
                               appearance::darkAqua}}) {
        const QImage drawn = paint(false, c.tint, c.appearance);
        EXPECT_NE(drawn.pixelColor(8, 8), QColor(255, 0, 0)) << c.what << ": drawn";
        EXPECT_EQ(drawn.pixelColor(1, 1), QColor(255, 0, 0)) << c.what << ": only inside its rectangle";
        EXPECT_TRUE(same(drawn, paint(true, c.tint, c.appearance))) << c.what;
        EXPECT_TRUE(same(paint(false, c.tint, c.appearance), drawn)) << c.what << ": drawn again alike";
    }
    EXPECT_FALSE(same(paint(false, Color::sRGB(0, 1, 0)), paint(false, Color::sRGB(1, 1, 0)))) << "each tint its own";
    const Color label = Color::named("System", "labelColor", Color::black());
    EXPECT_FALSE(same(paint(false, label, appearance::aqua), paint(false, label, appearance::darkAqua)))
        << "a system colour in each appearance its own";
}

TEST_F(QtBackendTest, AHiddenWindowKeepsItsPictureAndShowsWhatChangedWhileHidden) {
    auto window = std::make_shared<Window>(Rect(100, 100, 120, 80));
    auto box = std::make_shared<Box>(Rect(0, 0, 120, 80));
    box->setBoxType(BoxType::custom);
    box->setBorderWidth(0);
    window->setContentView(box);
    window->orderFront();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    // What the window system has of the window: its backing store.
    auto onScreen = [&] { return QGuiApplication::primaryScreen()->grabWindow(widget->winId()).toImage(); };
    auto storeSize = [&] { return widget->backingStore() ? widget->backingStore()->size() : QSize(); };
    auto allOf = [](const QImage& picture, QColor color) {
        if (picture.size() != QSize(120, 80)) return false;
        for (const QPoint p : {QPoint(0, 0), QPoint(119, 0), QPoint(60, 40), QPoint(0, 79), QPoint(119, 79)})
            if (picture.pixelColor(p) != color) return false;
        return true;
    };

    // The colour changes while the window is hidden; each showing has the new one.
    const std::pair<Color, QColor> colors[] = {{Color::sRGB(1, 0, 0), QColor(255, 0, 0)},
                                               {Color::sRGB(0, 0, 1), QColor(0, 0, 255)},
                                               {Color::sRGB(0, 1, 0), QColor(0, 255, 0)}};
    int showing = 0;
    for (const auto& [color, expected] : colors) {
        ++showing;
        box->setFillColor(color);
        window->orderFront();
        ASSERT_TRUE(runUntil([&] { return storeSize() == widget->size(); })) << "showing " << showing;
        ASSERT_TRUE(runUntil([&] { return allOf(onScreen(), expected); })) << "showing " << showing << ": painted whole";

        window->orderOut();
        // Once Qt is done with the hiding, the picture is still there: the
        // next showing paints into it rather than into pages new to it.
        settle();
        runUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(storeSize(), widget->size()) << "showing " << showing << ": hidden, the picture was thrown away";
    }
}

}  // namespace

namespace {

// Editing in a table as a person does it on the desktop backend: mouse
// events into the window's widget, keys into the field editor.
using OneFieldRows = testsupport::FieldRows;

// A table of OneFieldRows in a scroll view filling a (closable) key window.
struct FieldTable {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(50, 50, 300, 120));
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 300, 120));
    std::shared_ptr<OneFieldRows> rows = std::make_shared<OneFieldRows>();

    FieldTable() {
        auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 120));
        window->contentView()->addSubview(scroll);
        table->addTableColumn(std::make_shared<TableColumn>("main"));
        table->setDataSource(rows);
        table->setDelegate(rows);
        scroll->setDocumentView(table);
        table->reloadData();
        window->makeKeyAndOrderFront();
        Application::shared()->activate();
    }
};

TEST_F(QtBackendTest, AClickOnAFieldOfTheSelectedRowEditsItAndReturnCommits) {
    const FieldTable shown;
    const auto& [window, table, rows] = shown;
    settle();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    // Row 1's field, in the widget's coordinates.
    const Point inWindow = table->convertPointToWindow({100, 24 + 12});
    const QPointF at(inWindow.x, inWindow.y);
    auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
        settle();
    };
    click();
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(widget->findChild<QLineEdit*>(), nullptr) << "the first click only selects";
    // Past the double-click time: a second, separate click.
    runUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    click();
    QLineEdit* line = widget->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr) << "a click on the field of the selected row edits it";
    for (const auto& [key, text] : std::vector<std::pair<int, QString>>{{Qt::Key_T, "T"}, {Qt::Key_O, "o"}, {Qt::Key_Return, "\r"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(line, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(line, &release);
    }
    settle();
    const auto field = std::dynamic_pointer_cast<TextField>(table->viewAtColumn(0, 1, false)->subviews().front());
    EXPECT_EQ(field->stringValue(), "To");
    EXPECT_EQ(window->firstResponder(), table);
}

// Escape in a row's field is the field's: what was typed goes, nobody hears
// of an end of editing, and the window (which Escape closes) stays open
// until an Escape with nothing being edited.
TEST_F(QtBackendTest, EscapeInAFieldOfARowTakesBackWhatWasTypedAndOnlyTheNextEscapeClosesTheWindow) {
    const FieldTable shown;
    const auto& [window, table, rows] = shown;
    ASSERT_TRUE(window->styleMask() & stylemask::closable);
    settle();
    const auto field = std::dynamic_pointer_cast<TextField>(table->viewAtColumn(0, 1, true)->subviews().front());
    ASSERT_TRUE(field);
    // A continuous field copies the typed text into its value as it goes.
    field->setContinuous(true);
    int ends = 0;
    const auto observer = NotificationCenter::defaultCenter().observe(
        controlnotification::textDidEndEditing, field.get(), [&](const Notification&) { ++ends; });

    userinput::doubleClick(*window, userinput::centreOf(*field));
    settle();
    ASSERT_TRUE(field->currentEditor()) << "a double click edits the field";
    userinput::type(*window, "JUNK");
    settle();
    ASSERT_EQ(field->currentEditor()->string(), "JUNK");
    userinput::key(*window, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(field->currentEditor());
    EXPECT_EQ(field->stringValue(), "row 1");
    EXPECT_EQ(ends, 0) << "a cancelled edit ends without telling anyone";
    EXPECT_EQ(window->firstResponder(), table);

    userinput::key(*window, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
}

// A text that can only be selected (a rendered document) is the kit's to
// draw also once clicked: it keeps its runs and its layout, a drag selects
// in it and Ctrl+C copies; its lines keep clear of the scroller over it.
TEST_F(QtBackendTest, AClickedDocumentKeepsItsLookADragSelectsInItAndCtrlCCopies) {
    auto window = std::make_shared<Window>(Rect(100, 100, 300, 200), stylemask::titled);
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 200));
    scroll->setHasVerticalScroller(true);
    window->contentView()->addSubview(scroll);
    auto text = std::make_shared<TextView>(Rect(0, 0, 300, 1600));
    TextAttributes heading;
    heading.font = Font::boldSystemFont(20);
    heading.foregroundColor = Color::sRGB(0.9, 0.45, 0);
    TextAttributes item;
    item.font = Font::systemFont(13);
    item.foregroundColor = Color::black();
    ParagraphStyle hanging;
    hanging.headIndent = 28;
    item.paragraphStyle = hanging;
    AttributedString document("Heading\n", heading);
    // Narrow letters fill each line to its end.
    for (int i = 0; i < 20; ++i) document.append("\u2022\t" + std::string(300, 'l') + "\n", item);
    text->setAttributedString(document, document.string());
    text->setEditable(false);
    scroll->setDocumentView(text);
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    settle();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    const QImage before = widget->grab().toImage();

    userinput::click(*window, {150, 100});
    settle();
    EXPECT_EQ(window->firstResponder(), text);
    EXPECT_TRUE(widget->grab().toImage() == before) << "a click leaves the document as it was drawn";

    // Below the knob of the scroller (the right 11 points), nothing of the
    // text lies under the scroller.
    int inkUnderScroller = 0;
    for (int x = 300 - 11; x < 298; ++x)
        for (int y = 80; y < 200; ++y) inkUnderScroller += before.pixelColor(x, y).lightness() < 128;
    EXPECT_EQ(inkUnderScroller, 0);

    userinput::drag(*window, {1, 14}, {250, 14});
    settle();
    EXPECT_EQ(text->selectedRange(), (TextRange{0, 7})) << "the drag across the heading selects it";
    EXPECT_FALSE(widget->grab().toImage() == before) << "the selection shows";
    userinput::key(*window, Qt::Key_C, Qt::ControlModifier);
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Heading"));
}

// A bezeled field shows the keyboard's focus in its bezel. Its editor
// covers only the field's inside, and the bezel was not drawn again when
// editing began: the field the Tab key went to showed no focus at all.
TEST_F(QtBackendTest, TheFocusShowsInTheBezelOfTheFieldTheKeyboardIsInAndNoOther) {
    auto window = std::make_shared<Window>(Rect(100, 100, 260, 110), stylemask::titled);
    auto first = TextField::textField("First");
    first->setFrame(Rect(20, 20, 220, 24));
    auto second = TextField::textField("Second");
    second->setFrame(Rect(20, 64, 220, 24));
    for (const auto& field : {first, second}) window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    settle();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // What the screen shows, as painted piecemeal. Pixels of the field's outer edge (two points all round) in about the
    // highlight colour, which the style frames a focused field in.
    const auto focusShown = [&](const QImage& drawn, const TextField& field) {
        const Rect f = field.frame();
        int marked = 0;
        for (int y = int(f.minY()) - 1; y <= int(f.maxY()); ++y)
            for (int x = int(f.minX()) - 1; x <= int(f.maxX()); ++x) {
                const bool edge = x < int(f.minX()) + 2 || x >= int(f.maxX()) - 2 || y < int(f.minY()) + 2 ||
                                  y >= int(f.maxY()) - 2;
                const QColor c = drawn.pixelColor(x, y);
                marked += edge && std::abs(c.hue() - highlight.hue()) < 20 && c.saturation() > 60;
            }
        return marked > 40;
    };

    userinput::click(*first);
    settle();
    QImage drawn = onScreen(widget);
    EXPECT_TRUE(focusShown(drawn, *first)) << "the clicked field shows the focus";
    EXPECT_FALSE(focusShown(drawn, *second));

    userinput::key(*window, Qt::Key_Tab);
    settle();
    drawn = onScreen(widget);
    EXPECT_FALSE(focusShown(drawn, *first)) << "the field the keyboard left";
    EXPECT_TRUE(focusShown(drawn, *second)) << "the field Tab went to shows the focus";

    // Another window (a dialog) takes the keyboard: the field keeps its
    // editing but shows no focus, as the focus shows in one window only; it
    // shows again when its window has the keyboard back.
    auto dialog = std::make_shared<Window>(Rect(400, 100, 200, 80), stylemask::titled);
    dialog->makeKeyAndOrderFront();
    settle();
    ASSERT_FALSE(window->isKeyWindow());
    drawn = onScreen(widget);
    EXPECT_FALSE(focusShown(drawn, *second)) << "a field of a window without the keyboard shows the focus";
    dialog->close();
    window->makeKeyAndOrderFront();
    settle();
    ASSERT_TRUE(window->isKeyWindow());
    drawn = onScreen(widget);
    EXPECT_TRUE(focusShown(drawn, *second)) << "the field's window has the keyboard back";
}

// Qt's reading of a KDE colour scheme gives a dark palette the light one's
// placeholder colour: the search field's magnifier was then drawn dark on the
// dark field, where nobody sees it.
TEST_F(QtBackendTest, ADarkPaletteWithALightPalettesPlaceholderStillShowsTheSearchFieldsMagnifier) {
    const RestoresPalette restore;
    auto window = std::make_shared<Window>(Rect(100, 100, 240, 60));
    auto search = std::make_shared<SearchField>(Rect(20, 18, 200, 24));
    window->contentView()->addSubview(search);
    window->orderFront();
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);

    const QPalette dark = darkSchemeOver(restore.palette);
    ASSERT_LT(dark.color(QPalette::PlaceholderText).lightness(), 128) << "the light palette's placeholder stays";
    QApplication::setPalette(dark);
    settle();

    EXPECT_EQ(Application::shared()->effectiveAppearance(), appearance::darkAqua);
    const QColor placeholder = QApplication::palette().color(QPalette::PlaceholderText);
    EXPECT_GT(placeholder.lightness(), 128) << "hints are light on the dark field";
    // The brightest point where the magnifier is drawn, against the field.
    const QImage drawn = widget->grab().toImage();
    int brightest = 0;
    for (int x = 21; x < 44; ++x)
        for (int y = 20; y < 40; ++y) brightest = std::max(brightest, drawn.pixelColor(x, y).lightness());
    EXPECT_GT(brightest, darkBaseColour.lightness() + 40) << "the magnifier stands out from the dark field";
}

// The desktop switches between its light and dark palette while the program
// runs (in the evening, and back in the morning). The text of a field being
// typed in kept the colour of the palette that was: dark text on the dark
// field, where nobody could read what was typed.
TEST_F(QtBackendTest, TextBeingTypedFollowsTheDesktopsPaletteWhenItChanges) {
    const RestoresPalette restore;
    const QPalette dark = darkSchemeOver(restore.palette);
    struct Case {
        const char* name;
        QPalette before, after;
    };
    for (const Case& c : {Case{"light to dark", restore.palette, dark}, Case{"dark to light", dark, restore.palette}}) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.before);
        auto window = std::make_shared<Window>(Rect(100, 100, 240, 60));
        auto field = std::make_shared<TextField>(Rect(20, 18, 200, 24));
        window->contentView()->addSubview(field);
        window->makeKeyAndOrderFront();
        settle();
        QWidget* widget = widgetOf(*window);
        ASSERT_NE(widget, nullptr);
        userinput::click(*field);
        userinput::type(*window, QStringLiteral("WWW"));
        QApplication::setPalette(c.after);
        settle();
        userinput::type(*window, QStringLiteral("MMM"));
        settle();
        ASSERT_EQ(field->stringValue(), "WWWMMM");

        // The points of the typed text drawn in the palette's text colour,
        // inside the field's edges.
        const QColor text = c.after.color(QPalette::Text);
        const QImage drawn = widget->grab().toImage();
        int inTextColour = 0;
        for (int y = 22; y < 38; ++y)
            for (int x = 24; x < 216; ++x) {
                const QColor p = drawn.pixelColor(x, y);
                if (std::abs(p.red() - text.red()) + std::abs(p.green() - text.green()) +
                        std::abs(p.blue() - text.blue()) < 60)
                    ++inTextColour;
            }
        EXPECT_GT(inTextColour, 60) << "the typed text is drawn in the new palette's text colour";
        window->close();
        settle();
    }
}

QImage QtBackendTest::drawnInADarkPalette(Window& window, const QPalette& light) {
    window.orderFront();
    QWidget* widget = widgetOf(window);
    if (!widget) return {};
    QApplication::setPalette(darkSchemeOver(light));
    settle();
    return widget->grab().toImage();
}

// The style's frame of an empty check box or radio button is the window
// colour darkened: in a dark palette that is the colour of the box's inside,
// and the box was not seen at all.
TEST_F(QtBackendTest, ADarkPaletteShowsTheBoxesOfUncheckedCheckBoxesAndRadioButtons) {
    const RestoresPalette restore;
    auto window = std::make_shared<Window>(Rect(100, 100, 240, 80));
    auto check = Button::checkbox("Unchecked");
    check->setFrame(Rect(20, 10, 200, 22));
    auto radio = Button::checkbox("Unchosen");
    radio->setButtonType(ButtonType::radio);
    radio->setFrame(Rect(20, 44, 200, 22));
    for (const auto& button : {check, radio}) window->contentView()->addSubview(button);
    const QImage drawn = drawnInADarkPalette(*window, restore.palette);
    ASSERT_FALSE(drawn.isNull());
    for (const auto& button : {check, radio}) {
        // The box lies at the button's leading edge, before its title.
        const Rect f = button->frame();
        int farthest = 0;
        for (int x = int(f.minX()); x < int(f.minX()) + 16; ++x)
            for (int y = int(f.minY()); y < int(f.maxY()); ++y)
                farthest =
                    std::max(farthest, std::abs(drawn.pixelColor(x, y).lightness() - darkWindowColour.lightness()));
        EXPECT_GT(farthest, 40) << button->title() << ": the box stands out from the dark window";
    }
}

// The style frames a text field in the window colour darkened too, and fills
// it with a dark palette's field colour, which lies close to the window's: an
// empty field that had not the focus could not be told from the window.
TEST_F(QtBackendTest, ADarkPaletteShowsTheEdgesOfTextAndSearchFields) {
    const RestoresPalette restore;
    auto window = std::make_shared<Window>(Rect(100, 100, 240, 100));
    auto text = TextField::textField();
    text->setFrame(Rect(20, 14, 200, 24));
    auto search = std::make_shared<SearchField>(Rect(20, 60, 200, 24));
    for (const std::shared_ptr<TextField>& field : {text, std::static_pointer_cast<TextField>(search)})
        window->contentView()->addSubview(field);
    const QImage drawn = drawnInADarkPalette(*window, restore.palette);
    ASSERT_FALSE(drawn.isNull());
    for (const auto& [name, field] : std::vector<std::pair<std::string, std::shared_ptr<View>>>{
             {"the text field", text}, {"the search field", search}}) {
        // The outermost two points of the field's left and right edges, away
        // from its corners and from the magnifier.
        const Rect f = field->frame();
        int farthest = 0;
        for (const int x : {int(f.minX()), int(f.minX()) + 1, int(f.maxX()) - 2, int(f.maxX()) - 1})
            for (int y = int(f.minY()) + 4; y < int(f.maxY()) - 4; ++y)
                farthest =
                    std::max(farthest, std::abs(drawn.pixelColor(x, y).lightness() - darkWindowColour.lightness()));
        EXPECT_GT(farthest, 40) << name << ": its edge stands out from the dark window";
    }
}

// A tab bar (the settings window's) is a row of segments, one of them
// chosen: the pane shown. The style drew the chosen one as a pressed
// button, which in a dark palette differs from the others by a few grey
// levels, and nobody could tell which pane was shown.
TEST_F(QtBackendTest, ADarkPaletteShowsWhichSegmentOfATabBarIsChosen) {
    const RestoresPalette restore;
    auto window = std::make_shared<Window>(Rect(100, 100, 380, 60));
    auto tabs = std::make_shared<SegmentedControl>(Rect(20, 18, 330, 24));
    tabs->setSegmentCount(3);
    tabs->setTrackingMode(SegmentSwitchTracking::selectOne);
    for (const auto& [segment, label] : std::vector<std::pair<long, std::string>>{{0, "General"}, {1, "Appearance"}, {2, "Advanced"}})
        tabs->setLabel(label, segment);
    tabs->setSelectedSegment(0);
    window->contentView()->addSubview(tabs);
    ASSERT_FALSE(drawnInADarkPalette(*window, restore.palette).isNull());
    window->makeKeyAndOrderFront();
    settle();
    userinput::click(*window, tabs->convertPointToWindow({tabs->bounds().maxX() - 30, tabs->bounds().midY()}));
    settle();
    ASSERT_EQ(tabs->selectedSegment(), 2);
    const QImage drawn = widgetOf(*window)->grab().toImage();
    // The mean lightness of a segment's middle third, above its label.
    const Rect f = tabs->frame();
    auto shade = [&](long segment) {
        const double width = f.width() / 3, from = f.minX() + segment * width + width / 3;
        int sum = 0, count = 0;
        for (int x = int(from); x < int(from + width / 3); ++x)
            for (int y = int(f.minY()) + 3; y < int(f.minY()) + 6; ++y, ++count) sum += drawn.pixelColor(x, y).lightness();
        return sum / std::max(count, 1);
    };
    EXPECT_GT(std::abs(shade(2) - shade(0)), 40) << "the chosen segment against the one chosen before";
    EXPECT_GT(std::abs(shade(2) - shade(1)), 40) << "the chosen segment against another";
    EXPECT_LT(std::abs(shade(0) - shade(1)), 10) << "those not chosen look alike";
}

// A popover's border runs round its body and on along the sides of its
// arrow, not across the arrow's base: the body was outlined whole with the
// arrow laid over it, and a short line crossed where the arrow meets it.
TEST_F(QtBackendTest, APopoversBorderDoesNotCrossTheBaseOfItsArrow) {
    auto window = std::make_shared<Window>(Rect(250, 200, 300, 200));
    auto content = std::make_shared<ViewController>();
    content->setPreferredContentSize({160, 70});
    auto popover = std::make_shared<Popover>();
    popover->setContentViewController(content);
    RectEdge edge = RectEdge::maxY;
    auto anchor = Button::withTitle("Show", [&](const std::shared_ptr<Control>& button) {
        popover->showRelativeToRect(button->bounds(), button, edge);
    });
    anchor->setFrame(Rect(110, 86, 80, 28));
    window->contentView()->addSubview(anchor);
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    settle();
    for (const RectEdge wanted : {RectEdge::maxY, RectEdge::minY, RectEdge::minX, RectEdge::maxX}) {
        edge = wanted;
        userinput::click(*anchor);
        settle();
        ASSERT_TRUE(popover->isShown());
        auto shown = std::dynamic_pointer_cast<PopoverWindow>(popover->window());
        ASSERT_TRUE(shown && shown->arrowEdge());
        QWidget* widget = widgetOf(*shown);
        ASSERT_NE(widget, nullptr);
        const QImage drawn = widget->grab().toImage();
        // Along the edge the arrow sits on, where its base meets the body.
        const EdgeInsets e = shown->decorationInsets();
        const RectEdge on = *shown->arrowEdge();
        const bool alongX = on == RectEdge::minY || on == RectEdge::maxY;
        const double bodyStart = alongX ? e.left : e.top;
        const double extent = alongX ? widget->width() - e.left - e.right : widget->height() - e.top - e.bottom;
        const double least = PopoverWindow::cornerRadius + PopoverWindow::arrowHalfWidth;
        const double at = bodyStart + std::clamp(shown->arrowPosition(), least, std::max(least, extent - least));
        const int base = on == RectEdge::minY ? int(e.top)
                         : on == RectEdge::maxY ? widget->height() - int(e.bottom) - 1
                         : on == RectEdge::minX ? int(e.left)
                                                : widget->width() - int(e.right) - 1;
        // Inside the arrow, away from the base, lies the background alone.
        const int inward = on == RectEdge::minY || on == RectEdge::minX ? -3 : 3;
        auto pixel = [&](int along, int across) {
            return alongX ? drawn.pixelColor(along, across) : drawn.pixelColor(across, along);
        };
        const int background = pixel(int(at), base + inward).lightness();
        int farthest = 0;
        for (int along = int(at - PopoverWindow::arrowHalfWidth) + 3; along < int(at + PopoverWindow::arrowHalfWidth) - 3; ++along)
            for (const int across : {base - 1, base, base + 1})
                farthest = std::max(farthest, std::abs(pixel(along, across).lightness() - background));
        EXPECT_LE(farthest, 3) << "a line across the arrow's base, the arrow on edge " << int(on);
        popover->close();
        settle();
    }
}

// The kit's run loop for the helpers below, which serve more than one fixture.
struct KitRunLoop : QtKitTest {
    using QtKitTest::runUntil;
    using QtKitTest::settle;
};

// Clicks a button that runs an alert modally, as a user brings one up, the
// alert made by `fill`, and hands the box to `look` while it shows; then
// Return answers it. False when no box came.
bool lookAtAlert(const std::function<void(Alert&)>& fill, const std::function<void(QMessageBox&)>& look) {
    auto window = std::make_shared<Window>(Rect(100, 100, 240, 80));
    auto ask = Button::withTitle("Ask", [&](const std::shared_ptr<Control>&) {
        auto alert = Alert::make();
        fill(*alert);
        alert->runModal();
    });
    ask->setFrame(Rect(20, 20, 100, 28));
    window->contentView()->addSubview(ask);
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    KitRunLoop::settle();
    bool seen = false;
    auto watch = Timer::make(std::chrono::milliseconds(20), true, [&](Timer& timer) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        look(*box);
        seen = true;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
        timer.invalidate();
    });
    RunLoop::main().addTimer(watch, RunLoopMode::common);
    userinput::click(*ask);
    const bool came = KitRunLoop::runUntil([&] { return seen; }, std::chrono::seconds(5));
    watch->invalidate();
    window->close();
    return came;
}

// The tests of a screen of scale 2: ctest runs this program again with
// QT_SCALE_FACTOR=2 for them (test_platform_qt_scaled); at scale 1 they skip.
class QtScaledTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        if (qApp->devicePixelRatio() < 2) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2 (ctest's test_platform_qt_scaled)";
    }
};

// The theme keeps the coloured dialog icons as pictures of at most 48
// pixels, and at scale 2 an alert's icon place has 64: Qt's look-up scaled
// the picture up, and the icon came out blurred. The alert shows the
// theme's picture as it is instead, pixel for pixel.
TEST_F(QtScaledTest, AnAlertShowsTheThemesIconUnblurred) {
    const std::string largest = std::string("/usr/share/icons/") + qt::fallbackThemeName + "/48x48/legacy/dialog-warning.png";
    if (!std::filesystem::exists(largest))
        GTEST_SKIP() << "needs the " << qt::fallbackThemeName << " icon theme (scripts/install-deps installs it)";
    auto layout = Paths::current();
    layout.dataDirs.push_back("/usr/share");
    Paths::setLayout(layout);
    // The main thread waits for the themes' index only so long; a program
    // reads it long before its first alert, so the test does too, lest a
    // busy machine leave the alert with the style's stand-in.
    const auto theme = std::make_shared<qt::IconTheme>();
    theme->readIndex();
    themeicons::setProvider(theme);

    // The box's icon, taken while it shows.
    QPixmap icon;
    ASSERT_TRUE(lookAtAlert(
        [](Alert& alert) {
            alert.setAlertStyle(AlertStyle::warning);
            alert.setMessageText("Remove the tag?");
            alert.addButton("OK");
        },
        [&](QMessageBox& box) { icon = box.iconPixmap(); }));
    ASSERT_FALSE(icon.isNull()) << "no alert with an icon";

    EXPECT_EQ(icon.devicePixelRatio(), 2);
    const QImage shown = icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage picture = QImage(QString::fromStdString(largest)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_GE(shown.width(), picture.width());
    const QPoint at((shown.width() - picture.width()) / 2, (shown.height() - picture.height()) / 2);
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor a = shown.pixelColor(at.x() + x, at.y() + y), b = picture.pixelColor(x, y);
            if (std::abs(a.alpha() - b.alpha()) > 2 || std::abs(a.lightness() - b.lightness()) > 2) ++differing;
        }
    EXPECT_EQ(differing, 0) << "points of the " << picture.width() << " pixel picture not shown as they are";
}

}  // namespace

namespace {

// A name with nowhere to break it, longer than an alert is wide, says all of
// itself: it is broken across lines, not run past the box's edge.
TEST_F(QtBackendTest, AnAlertBreaksANameTooLongForOneLine) {
    std::string path = "Scan";
    while (path.size() < 300) path += "_of_the_quarterly_report";
    path += ".pdf";
    struct Seen {
        QRect box, label;
        int widest = 0;
        QString text;
    };
    std::optional<Seen> seen;
    ASSERT_TRUE(lookAtAlert(
        [&](Alert& alert) {
            alert.setMessageText("The document could not be opened.");
            alert.setInformativeText("No application opens " + path + ".");
            alert.addButton("OK");
        },
        [&](QMessageBox& box) {
            auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel");
            if (!label) return;
            Seen s;
            s.box = box.rect();
            s.label = QRect(label->mapTo(&box, QPoint(0, 0)), label->size());
            s.text = label->text();
            // The widest line the label lays out in its width.
            QTextLayout layout(label->text(), label->font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(label->contentsRect().width());
                s.widest = std::max(s.widest, int(std::ceil(line.naturalTextWidth())));
            }
            layout.endLayout();
            seen = s;
        }));
    ASSERT_TRUE(seen) << "no informative text in the alert";
    EXPECT_LE(seen->widest, seen->label.width()) << "a line runs past the label";
    EXPECT_LE(seen->label.right(), seen->box.right()) << "the label runs past the box";
    // What it says is the name, whole.
    QString said = seen->text;
    said.remove(QChar(0x200B));
    EXPECT_EQ(said.toStdString(), "No application opens " + path + ".");
}

// An alert's "Do not show this message again" is the toolkit's own check
// box, not one the kit draws: in a dark palette the style drew its empty box
// in about the alert's own colours, and nobody saw that there was a box to
// tick. Checked or not, the box stands out as the kit's check boxes do.
TEST_F(QtBackendTest, ADarkPaletteShowsTheBoxOfAnAlertsSuppressionCheckBox) {
    const RestoresPalette restore;
    QApplication::setPalette(darkSchemeOver(restore.palette));
    settle();
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "empty");
        std::optional<int> farthest;
        ASSERT_TRUE(lookAtAlert(
            [&](Alert& alert) {
                alert.setMessageText("Should the selected entry be deleted?");
                alert.addButton("OK");
                alert.addButton("Cancel");
                alert.setShowsSuppressionButton(true);
                alert.suppressionButton()->setState(checked ? ControlStateValue::on : ControlStateValue::off);
            },
            [&](QMessageBox& box) {
                QCheckBox* check = box.checkBox();
                if (!check) return;
                QStyleOptionButton option;
                option.initFrom(check);
                const QRect indicator = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
                const QImage drawn = check->grab().toImage();
                const int window = check->palette().color(QPalette::Window).lightness();
                int most = 0;
                for (int y = indicator.top(); y <= indicator.bottom(); ++y)
                    for (int x = indicator.left(); x <= indicator.right(); ++x)
                        if (drawn.valid(x, y)) most = std::max(most, std::abs(drawn.pixelColor(x, y).lightness() - window));
                farthest = most;
            }));
        ASSERT_TRUE(farthest) << "no check box in the alert";
        EXPECT_GT(*farthest, 40) << "the box stands out from the dark alert";
    }
}

}  // namespace
