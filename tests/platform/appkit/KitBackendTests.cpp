// The seam between the kit and a desktop backend, driven from both sides
// without a display: what the kit asks of native windows, and what the
// native side reports back.

#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/ModalScript.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "support/FreltTest.h"
#include "support/KitHarness.h"

using namespace platform;
using kittest::Calls;

namespace {

// A backend that keeps what its native windows were told.
struct FakeNative {
    // Shared between the test and the FakeNativeWindow that writes to it, so a test can still read
    // it once the native window is gone. The call list keeps order, while properties, frame and
    // cursor hold just the latest value handed over.
    std::vector<std::string> calls;
    WindowProperties properties;
    Rect frame;
    Cursor cursor = Cursor::arrow;
    bool alive = true;
};

// Turns each request from the kit into a word in the call list or a stored value. orderFront
// leaves no trace, so a test that compares the exact list says nothing about whether it was
// called.
class FakeNativeWindow : public NativeWindow {
public:
    explicit FakeNativeWindow(std::shared_ptr<FakeNative> state) : s_(std::move(state)) {}
    // The flag lives in the shared state rather than in this object, which is what lets a test see
    // the destruction afterwards.
    ~FakeNativeWindow() override { s_->alive = false; }
    void show() override { s_->calls.push_back("show"); }
    void hide() override { s_->calls.push_back("hide"); }
    void orderFront() override {}
    void setFrame(const Rect& frame) override {
        s_->frame = frame;
        s_->calls.push_back("frame");
    }
    void setProperties(const WindowProperties& p) override {
        s_->properties = p;
        s_->calls.push_back("properties");
    }
    void makeKey() override { s_->calls.push_back("key"); }
    void setNeedsDisplay(const Rect&) override { s_->calls.push_back("display"); }
    void setCursor(Cursor c) override { s_->cursor = c; }
    void beginUserMove() override { s_->calls.push_back("move"); }

private:
    std::shared_ptr<FakeNative> s_;
};

// Stands in for a desktop. It files the state of each native window under the kit window's number,
// so an empty map means that the kit has not asked for one yet.
class FakeBackend : public KitBackend {
public:
    std::unique_ptr<NativeWindow> makeNativeWindow(Window& window) override {
        auto state = std::make_shared<FakeNative>();
        // The map and the native window share ownership of the state. Making a second native
        // window for the same number would replace the entry, and a test would then see only the
        // newer one.
        natives[window.windowNumber()] = state;
        return std::make_unique<FakeNativeWindow>(state);
    }
    void activateApplication() override {}
    void deactivateApplication() override {}
    TextMetrics& textMetrics() override { return metrics; }
    std::optional<Point> pointerLocation() const override { return pointer; }

    std::map<int, std::shared_ptr<FakeNative>> natives;
    HeadlessTextMetrics metrics;
    // Empty until a test sets it, which is how the backend says that it does not know where the
    // pointer is.
    std::optional<Point> pointer;
};

// Googletest builds a new fixture for each test, so the backend, window and call list start fresh
// every time.
class KitBackendTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        // The backend is installed before the window exists, so that whatever the window later
        // asks of a desktop lands in the fake.
        Application::shared()->setBackend(backend);
        window = std::make_shared<Window>(Rect(100, 100, 300, 200));
    }
    // Needs a window that has been shown: at() throws when no native window was made under this
    // number. It also reads the window pointer, so it cannot be used after a test resets it.
    FakeNative& native() { return *backend->natives.at(window->windowNumber()); }

    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<Window> window;
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

TEST_F(KitBackendTest, ANativeWindowIsMadeWhenShownTakesTheStateAndGoesWithTheKitWindow) {
    // Set while there is no native window to tell, so the title can reach the desktop only if the
    // kit window keeps it and hands it over on creation, as checked below.
    window->setTitle("Before");
    EXPECT_TRUE(backend->natives.empty()) << "a window never shown has no native one";
    kit::makeKey(window);
    ASSERT_EQ(backend->natives.size(), 1u);
    // The exact order matters here: title, limits and geometry arrive before the window appears,
    // so it never shows with wrong ones, and key status is asked for only after it is on screen.
    EXPECT_EQ(native().calls, (Calls{"properties", "frame", "show", "key"}));
    EXPECT_EQ(native().properties.title, "Before");
    EXPECT_EQ(native().frame, Rect(100, 100, 300, 200));

    // From here the native window exists, so each setter has to push its change through at once,
    // without another show.
    window->setTitle("After");
    window->setMinSize({200, 100});
    window->setAlphaValue(0.5);
    EXPECT_EQ(native().properties.title, "After");
    EXPECT_EQ(native().properties.minSize, (Size{200, 100}));
    EXPECT_EQ(native().properties.alpha, 0.5);

    // Taken out now because native() goes through the window pointer, which is reset below.
    // Holding the shared state keeps the alive flag readable after the native window dies.
    auto state = backend->natives.at(window->windowNumber());
    window->orderOut();
    EXPECT_EQ(state->calls.back(), "hide");
    window.reset();
    EXPECT_FALSE(state->alive) << "the native window goes with the kit window";
}

// Covers the loop between the two sides: a frame reported by the desktop is adopted silently, and
// sent back only if the kit had to correct it.
TEST_F(KitBackendTest, MovesByTheWindowManagerAreNotEchoedUnlessTheLimitsChangeThem) {
    window->setMinSize({200, 150});
    kit::makeKey(window);
    std::vector<std::string> notes;
    auto moved = NotificationCenter::defaultCenter().observe(windownotification::didMove, window.get(),
                                                             [&](const Notification&) { notes.push_back("move"); });
    auto resized = NotificationCenter::defaultCenter().observe(windownotification::didResize, window.get(),
                                                               [&](const Notification&) { notes.push_back("resize"); });
    // Showing the window already recorded a "frame" call. Without clearing it, the search below
    // would find that one and take it for an echo.
    native().calls.clear();
    // Both origin and size differ from the starting 100, 100, 300 by 200, so both notifications
    // are due. The size of 320 by 240 is above the 200 by 150 minimum, so nothing needs
    // correcting.
    window->nativeFrameDidChange(Rect(150, 120, 320, 240));
    EXPECT_EQ(window->frame(), Rect(150, 120, 320, 240));
    EXPECT_EQ(notes, (std::vector<std::string>{"resize", "move"}));
    EXPECT_TRUE(std::find(native().calls.begin(), native().calls.end(), "frame") == native().calls.end());

    // 100 by 100 is under the minimum on both axes, so the size is raised to 200 by 150 while the
    // reported origin of 150, 120 is kept. The desktop now has a different idea of the frame,
    // which is why this one must be sent.
    window->nativeFrameDidChange(Rect(150, 120, 100, 100));
    EXPECT_EQ(window->frame(), Rect(150, 120, 200, 150)) << "the minimum size holds";
    EXPECT_EQ(native().frame, Rect(150, 120, 200, 150)) << "and the window manager is told";
}

TEST_F(KitBackendTest, ActivationAndCloseRequestsFromTheNativeSideGoThroughTheKit) {
    auto other = std::make_shared<Window>(Rect(0, 0, 100, 100));
    // Ordering windows to the front shows them but does not activate the application, so the
    // activation seen below can come only from the native report.
    window->orderFront();
    other->orderFront();
    EXPECT_FALSE(Application::shared()->isActive());
    window->nativeDidBecomeKey();
    EXPECT_TRUE(Application::shared()->isActive());
    EXPECT_TRUE(window->isKeyWindow());

    // The answer can be switched between requests, so the same window is first kept open and then
    // closed by the same call.
    struct Refusing : WindowDelegate {
        bool allow = false;
        bool windowShouldClose(const std::shared_ptr<Window>&) override { return allow; }
    };
    auto delegate = std::make_shared<Refusing>();
    window->setDelegate(delegate);
    window->nativeCloseRequested();
    EXPECT_TRUE(window->isVisible()) << "the delegate kept it open";
    delegate->allow = true;
    window->nativeCloseRequested();
    EXPECT_FALSE(window->isVisible());
}

// Checks painting through the recorded operations instead of pixels. Every expected rectangle
// starts from the view's own origin, not from its place in the window: the button at 10, 10 is
// recorded at 0 0 80 24.
TEST_F(KitBackendTest, APaintDrawsTheTreeWithStandardControlsAndTheFocusRing) {
    auto button = Button::withTitle("OK");
    button->setFrame(Rect(10, 10, 80, 24));
    // Return as the key equivalent is what makes the button the default one, seen as the word
    // "default" in its recorded line.
    button->setKeyEquivalent("\r");
    auto box = Button::checkbox("Remember");
    box->setFrame(Rect(10, 40, 120, 20));
    box->setState(ControlStateValue::on);
    auto field = TextField::textField("typed");
    field->setFrame(Rect(10, 70, 150, 22));
    struct Focusable : View {
        using View::View;
        // Without this the view could not become first responder, and there would be no focus ring
        // to look for.
        bool acceptsFirstResponder() override { return true; }
    };
    auto focusable = std::make_shared<Focusable>(Rect(200, 10, 50, 50));
    for (auto v : std::vector<std::shared_ptr<View>>{button, box, field, focusable}) window->contentView()->addSubview(v);
    kit::makeKey(window);
    window->makeFirstResponder(focusable);
    // Makes sure that the button carries a mark before the paint, so that finding it cleared
    // afterwards means something.
    button->setNeedsDisplay(true);

    RecordingGraphicsContext context;
    window->nativePaint(context, Rect(0, 0, 300, 200));
    const auto& ops = context.operations();
    auto has = [&](const std::string& line) { return std::find(ops.begin(), ops.end(), line) != ops.end(); };
    EXPECT_TRUE(has("control pushButton \"OK\" default in 0 0 80 24"));
    EXPECT_TRUE(has("control checkBox \"Remember\" on in 0 0 120 20"));
    EXPECT_TRUE(has("control textFieldBezel in 0 0 150 22"));
    // The text is inset 4 points on each side, so 150 leaves 142. One line is 15.6 high, and (22 -
    // 15.6) / 2 = 3.2 puts it at a whole 3 from the top.
    EXPECT_TRUE(has("text \"typed\" in 4 3 142 15.6")) << "one line, centred inside the bezel";
    EXPECT_TRUE(has("control focusRing in 0 0 50 50"));
    EXPECT_FALSE(button->needsDisplay()) << "painting clears the marks";

    // A dirty part leaves the views outside it out.
    context.clear();
    // The strip runs from y 60 to 100, while the button ends at 10 + 24 = 34, so no line starting
    // with its control name may be recorded.
    window->nativePaint(context, Rect(0, 60, 300, 40));
    EXPECT_EQ(std::count_if(context.operations().begin(), context.operations().end(),
                            [](const std::string& l) { return l.rfind("control pushButton", 0) == 0; }),
              0);
}

// A view that, as it draws, does what `whileDrawing` says (to its child,
// a sibling or itself).
struct Refreshing : View {
    using View::View;
    void drawRect(const Rect&) override {
        if (whileDrawing) whileDrawing();
    }
    // May be empty, and drawRect then does nothing. Tests set it for one pass and empty it again,
    // since it would otherwise mark views on every later pass too.
    std::function<void()> whileDrawing;
};

// The content view's children are drawn in the order they were added: earlier, parent with its
// child, then later. Whether a mark made from the parent's drawRect needs another frame depends on
// whether its target is still to be drawn in that order.
TEST_F(KitBackendTest, MarksMadeWhileAPaintPassDrawsAskForTheNextFrameOnlyWhenNotDrawnSince) {
    auto parent = std::make_shared<Refreshing>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 10, 20, 20));
    auto later = std::make_shared<View>(Rect(150, 0, 50, 50));  // drawn after the parent
    auto earlier = std::make_shared<Refreshing>(Rect(0, 150, 50, 50));
    parent->addSubview(child);
    window->contentView()->addSubview(earlier);
    window->contentView()->addSubview(parent);
    window->contentView()->addSubview(later);
    kit::makeKey(window);
    RecordingGraphicsContext context;
    // A first full pass uses up the marks left from building and showing the tree, so the counts
    // below come from the cases alone.
    window->nativePaint(context, Rect(0, 0, 300, 200));
    native().calls.clear();
    auto displays = [&] { return std::count(native().calls.begin(), native().calls.end(), "display"); };
    // Clears the record before painting, so the result counts only the display requests made
    // during this one pass.
    auto paintAll = [&] {
        native().calls.clear();
        window->nativePaint(context, Rect(0, 0, 300, 200));
        return displays();
    };

    struct Case {
        const char* what;
        std::function<void()> whileDrawing;
        long displaysAfterPass;
    };
    // The expected count is 0 where the running pass still reaches the marked view and so draws
    // the new state anyway. It is 1 where the view was already drawn or is being drawn, since its
    // mark would otherwise wait for a frame nobody asked for.
    const std::vector<Case> cases = {
        {"a child refreshed before it is drawn", [&] { child->setNeedsDisplay(true); }, 0},
        {"a view further on in the same pass", [&] { later->setNeedsDisplay(true); }, 0},
        {"a view the pass drew before", [&] { earlier->setNeedsDisplay(true); }, 1},
        {"the drawing view itself", [&] { parent->setNeedsDisplay(true); }, 1},
        {"a child made visible", [&] { child->setHidden(!child->isHidden()); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        parent->whileDrawing = c.whileDrawing;
        EXPECT_EQ(paintAll(), c.displaysAfterPass);
        parent->whileDrawing = nullptr;
        // Painting again with nothing to do while drawing shows that the request was made once and
        // that no mark is left over, which would keep the window repainting forever.
        EXPECT_EQ(paintAll(), 0) << "the next frame rests";
    }

    // A view drawing only part of its mark (the rest lies outside the
    // painted part) still asks for the rest.
    parent->whileDrawing = [&] { parent->setNeedsDisplayInRect(Rect(0, 0, 100, 100)); };
    native().calls.clear();
    // Only y 0 to 50 is painted, while the parent marks all of its 100 points of height, so its
    // lower half cannot be settled by this pass.
    window->nativePaint(context, Rect(0, 0, 300, 50));
    EXPECT_EQ(displays(), 1);
    parent->whileDrawing = nullptr;

    // Outside a pass a mark goes to the native window at once.
    native().calls.clear();
    child->setNeedsDisplay(true);
    EXPECT_EQ(displays(), 1);
}

// The native side reports only positions, a drop or a leave. The window finds the view under the
// position and turns these into entered, updated, exited and perform calls, remembering the
// current destination between reports.
TEST_F(KitBackendTest, DragsFromTheNativeSideReachTheDestinationInOrder) {
    struct Destination : View {
        // Covers x 0 to 150 of the 300 wide window, which leaves room to drag past it while
        // staying inside the window.
        Destination(std::shared_ptr<Calls> c) : View(Rect(0, 0, 150, 200)), calls(std::move(c)) {
            // The type matches the file URL that the test puts on the pasteboard; a destination is
            // offered drags only of types it registered for.
            registerForDraggedTypes({pasteboardtype::fileURL});
        }
        DragOperation draggingEntered(const std::shared_ptr<DraggingInfo>& info) override {
            calls->push_back("entered " + std::to_string(int(info->draggingLocation().x)));
            return dragoperation::copy;
        }
        DragOperation draggingUpdated(const std::shared_ptr<DraggingInfo>& info) override {
            calls->push_back("updated " + std::to_string(int(info->draggingLocation().x)));
            return dragoperation::copy;
        }
        void draggingExited(const std::shared_ptr<DraggingInfo>&) override { calls->push_back("exited"); }
        bool performDragOperation(const std::shared_ptr<DraggingInfo>& info) override {
            calls->push_back("perform " + info->draggingPasteboard()->stringForType(pasteboardtype::fileURL).value_or("?"));
            return true;
        }
        std::shared_ptr<Calls> calls;
    };
    window->contentView()->addSubview(std::make_shared<Destination>(calls));
    window->orderFront();
    auto pasteboard = Pasteboard::withUniqueName();
    pasteboard->writeObjects({pasteboardWriterForURL(URL::fileURL("/tmp/a.txt"))});
    // The same info object serves the whole drag, and only its location is moved between reports,
    // so the window has to compare destinations rather than info objects.
    auto info = std::make_shared<DraggingInfo>(pasteboard, dragoperation::every, Point{10, 10}, window);

    EXPECT_EQ(window->nativeDraggingUpdated(info), dragoperation::copy);
    info->setDraggingLocation({20, 10});
    EXPECT_EQ(window->nativeDraggingUpdated(info), dragoperation::copy);
    // x 200 is beyond the destination's right edge at 150, so it hears "exited" although the drag
    // is still in the window. Coming back to x 30 then counts as a new entry, not as an update.
    info->setDraggingLocation({200, 10});
    EXPECT_EQ(window->nativeDraggingUpdated(info), dragoperation::none) << "no destination there";
    info->setDraggingLocation({30, 10});
    window->nativeDraggingUpdated(info);
    EXPECT_TRUE(window->nativeDraggingDropped());
    EXPECT_EQ(*calls, (Calls{"entered 10", "updated 20", "exited", "entered 30", "perform file:///tmp/a.txt"}));

    calls->clear();
    // The drop ended the previous drag, so the first report after it must enter again even though
    // the location is still 30, 10.
    window->nativeDraggingUpdated(info);
    window->nativeDraggingExited();
    EXPECT_FALSE(window->nativeDraggingDropped()) << "nothing to drop after the drag left";
    EXPECT_EQ(*calls, (Calls{"entered 30", "exited"}));
}

TEST_F(KitBackendTest, ThePointerCursorAndBackgroundMovesAreTheNativeWindows) {
    auto field = TextField::textField("");
    field->setFrame(Rect(10, 10, 100, 22));
    struct Grip : View {
        using View::View;
        // A view's consent is not enough by itself: the press moves the window only when the
        // window is movable by its background as well, and otherwise goes to mouseDown.
        bool mouseDownCanMoveWindow() const override { return true; }
        void mouseDown(const Event&) override { clicked = true; }
        bool clicked = false;
    };
    auto grip = std::make_shared<Grip>(Rect(10, 100, 100, 50));
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(grip);
    kit::makeKey(window);
    // 20, 20 lies in the field, which spans x 10 to 110 and y 10 to 32. The next position, x 200,
    // is outside it and must bring the arrow back.
    kit::moveMouse(window, {20, 20});
    EXPECT_EQ(native().cursor, Cursor::iBeam);
    kit::moveMouse(window, {200, 20});
    EXPECT_EQ(native().cursor, Cursor::arrow);

    kit::mouseDown(window, {20, 120});
    EXPECT_TRUE(grip->clicked) << "only a window movable by its background moves";
    // Reset so that the second press, at the same spot, has to leave it false to show that the
    // view was bypassed.
    grip->clicked = false;
    window->setMovableByWindowBackground(true);
    kit::mouseDown(window, {20, 120});
    EXPECT_FALSE(grip->clicked);
    EXPECT_EQ(native().calls.back(), "move");

    backend->pointer = Point{640, 480};
    EXPECT_EQ(Event::mouseLocation(), (Point{640, 480})) << "the desktop knows where the pointer is between events";
}

TEST_F(KitBackendTest, AFieldEditorHandsKeysItCannotUseToTheNativeEditorAndHearsItsChanges) {
    // Claims every key it is offered, so its list shows exactly which keys the kit passed on
    // instead of using them itself.
    struct Editor : NativeTextEditor {
        std::vector<std::string> seen;
        int mirrored = 0;
        void textViewDidChange() override { ++mirrored; }
        bool performKey(const Event& e) override {
            seen.push_back(e.characters);
            return true;
        }
    };
    struct Watcher : ControlTextEditingDelegate {
        std::vector<std::string> changes;
        std::shared_ptr<TextField> field;
        // Reads the field instead of the notification, so it also checks that the field's value is
        // already up to date when the delegate is told.
        void controlTextDidChange(const Notification&) override { changes.push_back(field->stringValue()); }
    };
    auto field = TextField::textField("ab");
    field->setFrame(Rect(10, 10, 100, 22));
    auto watcher = std::make_shared<Watcher>();
    watcher->field = field;
    field->setDelegate(watcher);
    window->contentView()->addSubview(field);
    kit::makeKey(window);
    // The field's editor is asked for only once the field has focus, as it is the focus that gives
    // the field one.
    window->makeFirstResponder(field);
    auto editorView = field->currentEditor();
    ASSERT_NE(editorView, nullptr);
    auto editor = std::make_shared<Editor>();
    editorView->setNativeEditor(editor);

    // Focusing the field selects its text, so typing right away would replace "ab" and give "c".
    // Moving past the selection first makes the result "abc".
    kit::pressKey(keycode::rightArrow, "\xEF\x9C\x83");  // past the selected text
    kit::typeText("c");
    EXPECT_EQ(watcher->changes, (std::vector<std::string>{"abc"}));
    EXPECT_GT(editor->mirrored, 0) << "the native editor shows what the kit typed";
    kit::pressKey(0x73, "\xEF\x9C\xA9");  // Home: no command of the kit's
    kit::pressShortcut('v', modifierflags::command);
    // The arrow and the typed "c" are missing from this list because the kit handled them itself.
    // Only Home and the paste shortcut were handed over.
    EXPECT_EQ(editor->seen, (std::vector<std::string>{"\xEF\x9C\xA9", "v"}));

    // What the user did in the native editor (a paste) comes back with the callbacks.
    EXPECT_TRUE(editorView->replaceCharacters({3, 0}, "def"));
    EXPECT_EQ(watcher->changes.back(), "abcdef");
    EXPECT_EQ(editorView->string(), "abcdef");
    EXPECT_EQ(editorView->selectedRange(), (TextRange{6, 0}));
}

TEST_F(KitBackendTest, TrayClicksBecomeButtonEventsAndTheIconsPlaceMovesTheButtonsWindow) {
    auto item = StatusBar::systemStatusBar()->statusItemWithLength(statusitemlength::square);
    auto button = item->button();
    ASSERT_NE(button, nullptr);
    // One event is a press and the other a release, so the two clicks below check that the action
    // follows this mask rather than one fixed kind of event.
    button->sendActionOn(eventmask::leftMouseDown | eventmask::rightMouseUp);
    std::vector<EventType> seen;
    // Reads the current event while the action runs, so each native click has to be made the
    // application's current event before the action is sent.
    button->setActionHandler([&](const std::shared_ptr<Control>&) { seen.push_back(Application::shared()->currentEvent()->type); });
    item->nativeGeometryChanged(Rect(1800, 0, 24, 24));
    // An offset of 1 from the icon's corner on both axes centres a 22 by 22 window in the 24 by 24
    // icon: (24 - 22) / 2 = 1.
    EXPECT_EQ(item->window()->frame().origin, (Point{1801, 1})) << "centred on the icon";
    item->nativeClicked(EventType::leftMouseDown, 0);
    item->nativeClicked(EventType::rightMouseUp, modifierflags::option);
    EXPECT_EQ(seen, (std::vector<EventType>{EventType::leftMouseDown, EventType::rightMouseUp}));
    // The tray reported a left press but no left release, so the button must drop its highlight
    // without waiting for one.
    EXPECT_FALSE(button->isHighlighted()) << "the press ended";

    auto menu = std::make_shared<Menu>("Tray");
    bool chosen = false;
    menu->addItem("Quit", [&](const std::shared_ptr<MenuItem>&) { chosen = true; });
    item->setMenu(menu);
    // The choice is queued before the click because the menu opens and is answered within
    // nativeClicked, leaving no later moment to pick an item.
    ModalScript::shared()->chooseMenuItem("Quit");
    item->nativeClicked(EventType::leftMouseDown, 0);
    EXPECT_TRUE(chosen) << "an item with a menu shows it instead";
    // Still the two events from before the menu was set, so this click did not send the button's
    // action as well.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(KitBackendTest, ThePasteboardTellsOfTheProgramsChangesOnly) {
    auto general = Pasteboard::general();
    int told = 0;
    general->setChangeHandler([&](Pasteboard&) { ++told; });
    general->clearContents();
    general->writeObjects({pasteboardWriterForString("x")});
    general->setString("y", pasteboardtype::string);
    // One call each for the clear, the write and the setString. Each change is reported by itself
    // and not gathered up.
    EXPECT_EQ(told, 3);
    auto item = std::make_shared<PasteboardItem>();
    item->setString("from elsewhere", pasteboardtype::string);
    const long before = general->changeCount();
    general->replaceItemsFromDesktop({item});
    EXPECT_EQ(told, 3) << "the desktop's own contents are not sent back";
    // The count rises although the handler stays silent, so code that polls it still notices
    // contents that came from the desktop.
    EXPECT_GT(general->changeCount(), before);
    EXPECT_EQ(general->stringForType(pasteboardtype::string), "from elsewhere");
}

TEST_F(KitBackendTest, TheDesktopsContentsAreReadWhenFirstAskedFor) {
    auto general = Pasteboard::general();
    int reads = 0;
    // Makes a reader that delivers one item with the given text and counts its runs in the shared
    // counter. Handing over a reader rather than contents is what allows the read to be put off.
    const auto desktopSays = [&reads](std::string text) {
        return [&reads, text] {
            ++reads;
            auto item = std::make_shared<PasteboardItem>();
            item->setString(text, pasteboardtype::string);
            return std::vector<std::shared_ptr<PasteboardItem>>{item};
        };
    };
    general->setString("ours", pasteboardtype::string);
    const long before = general->changeCount();
    general->desktopContentsChanged(desktopSays("first"));
    // Replaces the reader of the first change before it ever ran, so "first" is never fetched, yet
    // both changes are counted.
    general->desktopContentsChanged(desktopSays("second"));
    EXPECT_EQ(general->changeCount(), before + 2) << "each change counts at once";
    EXPECT_EQ(reads, 0) << "nothing asked for yet";
    EXPECT_EQ(general->stringForType(pasteboardtype::string), "second");
    // Asks a second time, through another call, to show that the contents are kept after the first
    // read and the reader is not run again.
    EXPECT_EQ(general->items().size(), 1u);
    EXPECT_EQ(reads, 1) << "read once, the latest change only";

    // A write of the program's own: into the desktop's contents, read first.
    general->desktopContentsChanged(desktopSays("third"));
    // Adds a type to what is there, so the desktop's text has to be fetched before the write or it
    // would be lost. This is the second read.
    general->setString("added", "org.frelt.custom");
    EXPECT_EQ(general->stringForType(pasteboardtype::string), "third");
    EXPECT_EQ(general->stringForType("org.frelt.custom"), "added");
    // Cleared: what the desktop had is never read.
    general->desktopContentsChanged(desktopSays("fourth"));
    general->clearContents();
    EXPECT_FALSE(general->pasteboardItems());
    // The reads were for "second" and "third". Clearing threw away the reader for "fourth" without
    // running it.
    EXPECT_EQ(reads, 2);
}

TEST_F(KitBackendTest, APopoversArrowLiesOutsideItsFrameOnTheSideOfTheAnchor) {
    auto anchor = std::make_shared<View>(Rect(100, 0, 40, 20));
    window->contentView()->addSubview(anchor);
    kit::makeKey(window);
    auto content = std::make_shared<kittest::RecordingViewController>("content", calls, Size{200, 100});
    auto popover = std::make_shared<Popover>();
    popover->setContentViewController(content);
    // The anchor's maxY edge is its lower one here, so the popover opens below and its arrow sits
    // on the opposite edge of its own window, minY.
    popover->showRelativeToRect(anchor->bounds(), anchor, RectEdge::maxY);
    auto pw = popover->window();
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->arrowEdge(), RectEdge::minY) << "below the anchor, the arrow on top";
    EXPECT_EQ(pw->decorationInsets().top, PopoverWindow::arrowLength);
    // The window starts at x 100, the anchor 100 further in, and half its width is 20, which makes
    // 220 on the screen. Subtracting the popover's left edge gives the position within its own
    // window.
    EXPECT_EQ(pw->arrowPosition(), 220 - pw->frame().minX()) << "pointing at the anchor's middle";
    // The insets must reach the native window too, so that the desktop side knows which part of
    // the surface is arrow and not content.
    EXPECT_EQ(backend->natives.at(pw->windowNumber())->properties.decorationInsets.top, PopoverWindow::arrowLength);

    RecordingGraphicsContext context;
    pw->drawDecorations(context, Rect(0, 0, 200, 109));
    EXPECT_EQ(context.operations().front(), "fill color rgba(0.93 0.93 0.93 1)");

    struct Detaching : PopoverDelegate {
        bool popoverShouldDetach(const std::shared_ptr<Popover>&) override { return true; }
    };
    auto delegate = std::make_shared<Detaching>();
    popover->setDelegate(delegate);
    ASSERT_TRUE(popover->detach());
    EXPECT_EQ(pw->decorationInsets(), EdgeInsets{}) << "a detached popover has no arrow";
}

// With a 10 point font each character advances 6 and a line is 12 high, so 13 characters make 78.
// All the expected values below follow from these two numbers.
TEST(HeadlessTextMetrics, MeasuresWithFixedAdvancesAndBreaksAndCutsByThem) {
    HeadlessTextMetrics m;
    TextAttributes ten;
    ten.font = Font::systemFont(10);
    const AttributedString text("one two three", ten);
    EXPECT_EQ(m.advance(text, {0, text.length()}), 78);
    EXPECT_EQ(m.sizeOfText(text, 0), (Size{78, 12}));

    struct Case {
        double width;
        std::vector<std::string> lines;
    };
    // Width 0 means no wrapping. At 50, eight characters fit (48), so "one two " is one line. At
    // 20 only three fit: the space after "one" may hang over the edge, but "three" is longer than
    // a line and is split into "thr" and "ee".
    for (const Case& c : {Case{0, {"one two three"}}, Case{50, {"one two ", "three"}}, Case{20, {"one ", "two ", "thr", "ee"}}}) {
        std::vector<std::string> lines;
        for (const Range& r : m.lineRanges(text, c.width)) lines.push_back(text.string().substr(r.location, r.length));
        EXPECT_EQ(lines, c.lines) << "width " << c.width;
    }
    // The first line's range includes its trailing space, but the width counts just the seven
    // characters of "one two": 7 * 6 = 42. Two lines of 12 give the height of 24.
    EXPECT_EQ(m.sizeOfText(text, 50), (Size{42, 24})) << "trailing spaces take no room";
    EXPECT_EQ(m.lineRanges(AttributedString("a\n\nb", ten), 0).size(), 3u) << "hard breaks, the empty line kept";

    // 40 points hold six characters of 6, the ellipsis one of them.
    EXPECT_EQ(m.truncated(text, 40, LineBreakMode::ByTruncatingTail).string(), "one t\xE2\x80\xA6");
    EXPECT_EQ(m.truncated(text, 40, LineBreakMode::ByTruncatingHead).string(), "\xE2\x80\xA6" "three");
    // Five characters remain beside the ellipsis. The odd one goes to the front, giving three from
    // the start and two from the end.
    EXPECT_EQ(m.truncated(text, 40, LineBreakMode::ByTruncatingMiddle).string(), "one\xE2\x80\xA6" "ee");
    EXPECT_EQ(m.truncated(text, 100, LineBreakMode::ByTruncatingTail), text) << "what fits stays whole";
    EXPECT_EQ(m.truncated(text, 40, LineBreakMode::ByClipping).string(), "one tw") << "clipping cuts without an ellipsis";

    ParagraphStyle centred;
    centred.alignment = TextAlignment::Center;
    centred.lineBreakMode = LineBreakMode::ByTruncatingTail;
    TextAttributes a = ten;
    a.paragraphStyle = centred;
    const auto lines = m.layOut(AttributedString("abc", a), Rect(0, 5, 100, 30));
    ASSERT_EQ(lines.size(), 1u);
    // Three characters are 18 wide, so centring in 100 gives (100 - 18) / 2 = 41. The line stays
    // at the top of the rectangle, at y 5, because alignment works only across.
    EXPECT_EQ(lines[0].origin, (Point{41, 5}));
    EXPECT_EQ(lines[0].baseline, 14);
}

// Styled documents (help texts) set each paragraph by its own style: a list
// item hangs its wrapped lines at the head indent after the bullet's tab, a
// heading's large font makes only its own line tall, and the spacing after a
// paragraph separates it from the next.
TEST(HeadlessTextMetrics, LaysOutEachParagraphByItsOwnStyle) {
    HeadlessTextMetrics m;
    ParagraphStyle list;
    // The tab stop and the head indent are both 30, so the text after the bullet's tab and the
    // wrapped lines below it start at the same x.
    list.tabStops = {{TextAlignment::Left, 30}};
    list.headIndent = 30;
    list.paragraphSpacing = 4;
    TextAttributes item;
    item.font = Font::systemFont(10);
    item.paragraphStyle = list;
    TextAttributes heading;
    heading.font = Font::systemFont(20);
    heading.paragraphStyle = ParagraphStyle{};
    // The newline ends the list paragraph, so the heading appended next is a paragraph of its own
    // and takes neither the indent nor the spacing of the list.
    AttributedString text("\xE3\x83\xBB\tItem one two three four\n", item);
    text.append("Big", heading);

    struct Piece {
        std::string text;
        Point origin;
        double height;
        // Lets the two vectors be compared whole, so a missing or extra piece fails the test as
        // well as a misplaced one.
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> pieces;
    for (const auto& line : m.layOut(text, Rect(0, 0, 100, 1000))) pieces.push_back({line.text.string(), line.origin, line.height});
    // The tab splits the first line into two pieces at the same y. From x 30, 70 points are left,
    // or eleven characters, so "Item one two" with twelve has to wrap. Three lines of 12 end at
    // 36, and the spacing of 4 puts the heading at 40.
    const std::vector<Piece> expected{{"\xE3\x83\xBB", {0, 0}, 12},   {"Item one", {30, 0}, 12}, {"two three", {30, 12}, 12},
                                      {"four", {30, 24}, 12}, {"Big", {0, 40}, 24}};
    EXPECT_EQ(pieces, expected);
    // The widest line is "two three", ending at 30 + 9 * 6 = 84. The heading starts at 40 and its
    // 20 point font makes it 24 high, which gives 64.
    EXPECT_EQ(m.sizeOfLaidOutText(text, 100), (Size{84, 64}));
}

}  // namespace
