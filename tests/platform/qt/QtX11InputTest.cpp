// Real input on a real X server: xdotool types and clicks, the X server
// sends the events to Qt, and the kit hears them as a person's input. ctest
// runs these on Xvfb (test_platform_qt_x11); elsewhere they say why they skip.

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "support/FieldRows.h"
#include "support/qt/QtTestSupport.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/RunLoop.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtModalPresenter.h"

using namespace platform;

namespace {

class QtX11Test : public QtX11KitTest {
protected:
    void SetUp() override {
        QtX11KitTest::SetUp();
        if (IsSkipped()) return;
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool (scripts/install-deps installs it)";
    }

    // Runs xdotool with `arguments` without waiting for it.
    void xdotool(const QStringList& arguments) {
        auto* process = new QProcess(qApp);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->start(QStringLiteral("xdotool"), arguments);
    }

    // Clicks (or more) at a point of a kit window's content.
    void click(const std::shared_ptr<Window>& window, Point p, int button = 1, int repeat = 1) {
        const Rect f = window->frame();
        xdotool({"mousemove", QString::number(int(f.minX() + p.x)), QString::number(int(f.minY() + p.y)), "click",
                 "--repeat", QString::number(repeat), "--delay", "40", QString::number(button)});
    }

    // Shows the window and waits until the X server gave it the focus.
    void showAndFocus(const std::shared_ptr<Window>& window) {
        window->makeKeyAndOrderFront();
        Application::shared()->activate();
        ASSERT_TRUE(runUntil([&] {
            QWidget* w = widgetOf(*window);
            return w && w->isActiveWindow();
        })) << "the window never got the focus";
    }

    // Runs `action` once `condition` holds, from a timer of every mode (so
    // also inside a modal run or a menu's).
    std::shared_ptr<Timer> when(std::function<bool()> condition, std::function<void()> action) {
        auto timer = Timer::make(std::chrono::milliseconds(20), true, [condition, action](Timer& t) {
            if (!condition()) return;
            t.invalidate();
            action();
        });
        RunLoop::main().addTimer(timer, RunLoopMode::common);
        return timer;
    }
};

struct Changes : ControlTextEditingDelegate {
    std::vector<std::string> texts;
    std::shared_ptr<TextField> field;
    void controlTextDidChange(const Notification&) override { texts.push_back(field->stringValue()); }
};

TEST_F(QtX11Test, TypingIntoATextFieldReachesTheTextChangeCallbacks) {
    auto window = std::make_shared<Window>(Rect(100, 100, 320, 80));
    auto field = TextField::textField("");
    field->setFrame(Rect(20, 20, 280, 24));
    auto changes = std::make_shared<Changes>();
    changes->field = field;
    field->setDelegate(changes);
    window->contentView()->addSubview(field);
    window->setInitialFirstResponder(field);
    showAndFocus(window);
    xdotool({"type", "--delay", "20", "Frelt 2"});
    EXPECT_TRUE(runUntil([&] { return field->stringValue() == "Frelt 2"; })) << "typed: " << field->stringValue();
    EXPECT_EQ(changes->texts.front(), "F");
    EXPECT_EQ(changes->texts.back(), "Frelt 2");
    EXPECT_EQ(changes->texts.size(), 7u) << "one change per character";
}

// Text selected with the mouse in one field is the X selection; the middle
// button pastes it where the pointer is, also into a field that was not
// being edited (it takes the keyboard as with a click). The middle button
// did nothing over such a field.
TEST_F(QtX11Test, TheMiddleButtonPastesTheSelectionIntoAnotherField) {
    auto window = std::make_shared<Window>(Rect(100, 100, 320, 110));
    auto from = TextField::textField("Straße");
    from->setFrame(Rect(20, 20, 280, 24));
    auto into = TextField::textField("Weg ");
    into->setFrame(Rect(20, 60, 280, 24));
    auto changes = std::make_shared<Changes>();
    changes->field = into;
    into->setDelegate(changes);
    window->contentView()->addSubview(from);
    window->contentView()->addSubview(into);
    window->setInitialFirstResponder(from);
    showAndFocus(window);

    click(window, {40, 32}, 1, 2);
    ASSERT_TRUE(runUntil([&] {
        auto editor = from->currentEditor();
        return editor && editor->selectedRange() == TextRange{0, 7} &&
               QGuiApplication::clipboard()->text(QClipboard::Selection) == QStringLiteral("Straße");
    })) << "a double click selects the word, which becomes the selection";
    click(window, {290, 72}, 2);
    EXPECT_TRUE(runUntil([&] { return into->stringValue() == "Weg Straße"; })) << "pasted: " << into->stringValue();
    EXPECT_EQ(changes->texts, std::vector<std::string>{"Weg Straße"});
    EXPECT_EQ(window->firstResponder(), into->currentEditor()) << "the field took the keyboard";
}

// The middle button pastes the selection into a list's field where a click
// would edit it (the field of the selected row), as into any field; the
// list took the press and nothing was pasted.
TEST_F(QtX11Test, TheMiddleButtonPastesTheSelectionIntoTheFieldOfASelectedRow) {
    auto window = std::make_shared<Window>(Rect(100, 100, 320, 160));
    auto from = TextField::textField("Straße");
    from->setFrame(Rect(20, 10, 280, 24));
    // Rows of one field each, "Weg " and the row's number.
    auto rows = std::make_shared<testsupport::FieldRows>("Weg ", Rect(4, 3, 260, 24), 30);
    auto scroll = std::make_shared<ScrollView>(Rect(20, 50, 280, 100));
    auto table = std::make_shared<TableView>(Rect(0, 0, 280, 100));
    table->setRowHeight(30);
    table->addTableColumn(std::make_shared<TableColumn>("field"));
    table->setDataSource(rows);
    table->setDelegate(rows);
    scroll->setDocumentView(table);
    window->contentView()->addSubview(from);
    window->contentView()->addSubview(scroll);
    window->setInitialFirstResponder(from);
    table->reloadData();
    table->selectRowIndexes(IndexSet::withIndex(1), false);
    showAndFocus(window);

    click(window, {40, 22}, 1, 2);
    ASSERT_TRUE(runUntil([&] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == QStringLiteral("Straße"); }))
        << "a double click selects the word, which becomes the selection";
    auto field = std::dynamic_pointer_cast<TextField>(table->viewAtColumn(0, 1, false)->subviews().front());
    ASSERT_TRUE(field);
    const Point end = field->convertPointToWindow({field->bounds().maxX() - 6, field->bounds().midY()});
    click(window, end, 2);
    EXPECT_TRUE(runUntil([&] { return field->stringValue() == "Weg 1Straße"; })) << "pasted: " << field->stringValue();
    EXPECT_EQ(table->selectedRowIndexes(), IndexSet::withIndex(1));
}

// Ctrl+C in a field copies through the toolkit's line edit, Ctrl+V pastes
// through the kit: the paste brings what was copied last, not an older copy
// the kit's pasteboard still held.
TEST_F(QtX11Test, CtrlVPastesWhatCtrlCInAnotherFieldCopied) {
    auto window = std::make_shared<Window>(Rect(100, 100, 320, 110));
    auto from = TextField::textField("Quokka Pfad");
    from->setFrame(Rect(20, 20, 280, 24));
    auto into = TextField::textField("");
    into->setFrame(Rect(20, 60, 280, 24));
    window->contentView()->addSubview(from);
    window->contentView()->addSubview(into);
    window->setInitialFirstResponder(from);
    Pasteboard::general()->clearContents();
    Pasteboard::general()->setString("older copy", pasteboardtype::string);
    showAndFocus(window);
    ASSERT_TRUE(runUntil([&] { return from->currentEditor() != nullptr; })) << "the field is not being edited";
    xdotool({"key", "--delay", "40", "ctrl+a", "ctrl+c", "Tab", "ctrl+v"});
    EXPECT_TRUE(runUntil([&] { return into->stringValue() == "Quokka Pfad"; })) << "pasted: " << into->stringValue();
}

// What the user selects in a field, by any way the desktop knows, becomes
// the X selection, and only what was selected. Ways the line edit handles
// by itself (Shift with arrows, a double click) already did; these are the
// ones the kit handles first: a drag that starts in a field not being
// edited (it selected the whole text and offered nothing) and Ctrl+A.
TEST_F(QtX11Test, WhatIsSelectedInAFieldBecomesTheXSelection) {
    struct Way {
        const char* name;
        // xdotool arguments, given the field's left and right ends and its
        // middle line on the screen.
        std::function<QStringList(int left, int right, int y)> input;
        bool wholeText;
    };
    const std::vector<Way> ways = {
        {"a drag from a field not being edited",
         [](int left, int right, int y) {
             const QString at = QString::number(y);
             return QStringList{"mousemove", QString::number(left + 4), at, "mousedown", "1", "sleep", "0.1",
                                "mousemove", QString::number((left + right) / 3), at, "sleep", "0.1", "mousemove",
                                QString::number((left + right) / 2), at, "sleep", "0.1", "mouseup", "1"};
         },
         false},
        {"Ctrl+A in the field",
         [](int left, int, int y) {
             return QStringList{"mousemove", QString::number(left + 20), QString::number(y), "click", "1",
                                "sleep", "0.2", "key", "ctrl+a"};
         },
         true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        auto window = std::make_shared<Window>(Rect(100, 100, 420, 110));
        const std::string text = "Frelt keeps the launcher's list of entries";
        auto field = TextField::textField(text);
        field->setFrame(Rect(20, 20, 380, 24));
        auto other = TextField::textField("");
        other->setFrame(Rect(20, 60, 380, 24));
        window->contentView()->addSubview(field);
        window->contentView()->addSubview(other);
        window->setInitialFirstResponder(other);
        showAndFocus(window);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);

        const Rect f = window->frame();
        xdotool(way.input(int(f.minX() + 20), int(f.minX() + 400), int(f.minY() + 32)));
        std::string selected;
        EXPECT_TRUE(runUntil([&] {
            auto editor = field->currentEditor();
            if (!editor || editor->selectedRange().length == 0) return false;
            const TextRange r = editor->selectedRange();
            selected = editor->string().substr(r.location, r.length);
            return QGuiApplication::clipboard()->text(QClipboard::Selection).toStdString() == selected;
        })) << "the X selection holds \"" << QGuiApplication::clipboard()->text(QClipboard::Selection).toStdString()
            << "\", the field selected \"" << selected << "\"";
        if (way.wholeText) {
            EXPECT_EQ(selected, text);
        } else {
            EXPECT_EQ(text.rfind(selected, 0), 0u) << "from where the drag began: " << selected;
            EXPECT_LT(selected.size(), text.size()) << "only what the drag went over";
        }
        window->close();
    }
}

class LabelRows : public TableViewDataSource, public TableViewDelegate {
public:
    long numberOfRowsInTableView(TableView&) override { return 10; }
    std::shared_ptr<View> viewForTableColumn(TableView&, const std::shared_ptr<TableColumn>&, long row) override {
        auto label = TextField::label("Row " + std::to_string(row));
        return label;
    }
};

class Opener : public Object {
public:
    Opener() {
        registerAction("open:", [this](const std::shared_ptr<Object>&) { ++opened; });
        registerAction("select:", [this](const std::shared_ptr<Object>&) { ++selected; });
    }
    int opened = 0;
    int selected = 0;
};

TEST_F(QtX11Test, AClickSelectsARowAndADoubleClickRunsTheDoubleAction) {
    auto window = std::make_shared<Window>(Rect(100, 100, 300, 260));
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 260));
    auto table = std::make_shared<TableView>(Rect(0, 0, 300, 260));
    auto rows = std::make_shared<LabelRows>();
    auto opener = std::make_shared<Opener>();
    table->addTableColumn(std::make_shared<TableColumn>("name"));
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->setTarget(opener);
    table->setAction("select:");
    table->setDoubleAction("open:");
    scroll->setDocumentView(table);
    table->reloadData();
    window->contentView()->addSubview(scroll);
    showAndFocus(window);

    click(window, {50, 3 * 24 + 12});
    EXPECT_TRUE(runUntil([&] { return opener->selected == 1; }));
    EXPECT_EQ(table->selectedRow(), 3);
    EXPECT_EQ(opener->opened, 0);

    click(window, {50, 5 * 24 + 12}, 1, 2);
    EXPECT_TRUE(runUntil([&] { return opener->opened == 1; }));
    EXPECT_EQ(table->selectedRow(), 5);
    EXPECT_EQ(table->clickedRow(), 5);
}

// The menu a field's editor shows, watched by a Qt timer, since it runs a
// loop of Qt's own: `items` gets the titles of its items as it shows (without
// their shortcuts), `enabled` those of the ones that may be chosen, and the
// item whose title is `choose` is clicked.
struct FieldMenuWatcher {
    QStringList items;
    QStringList enabled;
    // Where the menu showed, on the screen.
    QRect shownAt;
    QTimer timer;
};

std::unique_ptr<FieldMenuWatcher> watchFieldMenu(QString choose) {
    auto watcher = std::make_unique<FieldMenuWatcher>();
    FieldMenuWatcher* w = watcher.get();
    QObject::connect(&w->timer, &QTimer::timeout, [w, choose] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || !w->items.isEmpty()) return;
        w->shownAt = menu->geometry();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            const QString title = action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
            w->items << title;
            if (action->isEnabled()) w->enabled << title;
            if (title == choose && action->isEnabled()) chosen = action;
        }
        // Nothing to choose: the menu goes, or it would hold the test.
        if (!chosen) {
            menu->close();
            return;
        }
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(chosen).center());
        QProcess::startDetached(QStringLiteral("xdotool"),
                                {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    });
    w->timer.start(20);
    return watcher;
}

// A right click in a field offers Cut, Copy, Paste and Select All, also in
// a field that was not being edited: there it did nothing at all.
TEST_F(QtX11Test, ARightClickInAFieldOffersTheEditingMenu) {
    auto window = std::make_shared<Window>(Rect(100, 100, 320, 110));
    auto field = TextField::textField("Donaudampfschiff");
    field->setFrame(Rect(20, 20, 280, 24));
    auto other = TextField::textField("");
    other->setFrame(Rect(20, 60, 280, 24));
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(other);
    window->setInitialFirstResponder(other);
    showAndFocus(window);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    auto menu = watchFieldMenu(QStringLiteral("Copy"));
    click(window, {120, 32}, 3);
    EXPECT_TRUE(runUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("Donaudampfschiff"); }))
        << "the menu's Copy copied: " << QGuiApplication::clipboard()->text().toStdString();
    for (const char* item : {"Cut", "Copy", "Paste", "Select All"})
        EXPECT_TRUE(menu->items.contains(QString::fromUtf8(item)))
            << item << " in " << menu->items.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(window->firstResponder(), field->currentEditor()) << "the field took the keyboard";
}

// The keyboard's ways to a field's editing menu, the Menu key and
// Shift+F10, open it where the caret is, whatever the pointer rests on:
// Shift+F10, which the desktop's fields all answer, did nothing in ours.
TEST_F(QtX11Test, TheMenuKeyAndShiftF10OfferAFieldsEditingMenuAtTheCaret) {
    struct Case {
        const char* name;
        const char* keys;
    };
    for (const Case& c : {Case{"Menu", "Menu"}, Case{"Shift+F10", "shift+F10"}}) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<Window>(Rect(100, 100, 320, 80));
        auto field = TextField::textField("Donaudampfschiff");
        field->setFrame(Rect(20, 20, 280, 24));
        window->contentView()->addSubview(field);
        window->setInitialFirstResponder(field);
        showAndFocus(window);
        ASSERT_TRUE(runUntil([&] { return field->currentEditor() != nullptr; })) << "the field is not being edited";
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        auto menu = watchFieldMenu(QStringLiteral("Copy"));
        // The pointer far from the field, so a menu put at the pointer shows.
        xdotool({"mousemove", "900", "700", "key", "ctrl+a", c.keys});
        EXPECT_TRUE(runUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("Donaudampfschiff"); }))
            << "the key offered no menu whose Copy copied; items: " << menu->items.join(QStringLiteral(", ")).toStdString();
        const Rect f = window->frame();
        const QRect fieldOnScreen(int(f.minX()) + 20, int(f.minY()) + 20, 280, 24);
        EXPECT_TRUE(menu->shownAt.isValid() && fieldOnScreen.adjusted(-40, -40, 40, 40).contains(menu->shownAt.topLeft()))
            << "the menu showed at " << menu->shownAt.x() << "," << menu->shownAt.y() << ", away from the field";
        window->close();
        settle();
    }
}

// The menu's Undo and Redo take back and do again what was typed, as
// Ctrl+Z and Ctrl+Shift+Z do; they stood greyed out after typing.
TEST_F(QtX11Test, TheFieldMenusUndoAndRedoFollowWhatWasTyped) {
    auto window = std::make_shared<Window>(Rect(100, 100, 320, 80));
    auto field = TextField::textField("Weg");
    field->setFrame(Rect(20, 20, 280, 24));
    window->contentView()->addSubview(field);
    window->setInitialFirstResponder(field);
    showAndFocus(window);
    xdotool({"key", "End", "type", "--delay", "20", "weiser"});
    ASSERT_TRUE(runUntil([&] { return field->stringValue() == "Wegweiser"; })) << field->stringValue();

    auto undo = watchFieldMenu(QStringLiteral("Undo"));
    click(window, {200, 32}, 3);
    EXPECT_TRUE(runUntil([&] { return field->stringValue() == "Weg"; }))
        << "after Undo: " << field->stringValue() << "; enabled: " << undo->enabled.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(undo->enabled.contains(QStringLiteral("Redo"))) << "nothing to redo before the undo";

    auto redo = watchFieldMenu(QStringLiteral("Redo"));
    click(window, {200, 32}, 3);
    EXPECT_TRUE(runUntil([&] { return field->stringValue() == "Wegweiser"; })) << "after Redo: " << field->stringValue();
}

TEST_F(QtX11Test, ARightClickPopsUpAMenuWhoseItemChosenWithKeysRunsAfterItCloses) {
    struct MenuView : View {
        MenuView(std::shared_ptr<Menu> m) : View(Rect(0, 0, 300, 200)), menu(std::move(m)) {}
        void rightMouseDown(const Event& e) override {
            const Point p = convertPointFromWindow(e.locationInWindow);
            returned = menu->popUp(nullptr, p, std::static_pointer_cast<View>(shared_from_this())) ? 1 : 0;
        }
        std::shared_ptr<Menu> menu;
        int returned = -1;
    };
    auto menu = std::make_shared<Menu>("Entry");
    std::vector<std::string> ran;
    menu->addItem("Open", [&](const std::shared_ptr<MenuItem>&) { ran.push_back("Open"); });
    menu->addItem("Rename", [&](const std::shared_ptr<MenuItem>&) {
        ran.push_back(menu->isOpen() ? "Rename while open" : "Rename after closing");
    });
    auto window = std::make_shared<Window>(Rect(100, 100, 300, 200));
    auto view = std::make_shared<MenuView>(menu);
    window->contentView()->addSubview(view);
    showAndFocus(window);

    auto keys = when([] { auto* m = qt::QtModalPresenter::shownMenu(); return m && m->isVisible(); },
                     [this] { xdotool({"key", "--delay", "40", "Down", "Down", "Return"}); });
    click(window, {60, 60}, 3);
    EXPECT_TRUE(runUntil([&] { return view->returned != -1; }));
    EXPECT_EQ(view->returned, 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"Rename after closing"}));
}

TEST_F(QtX11Test, EscapeCancelsAnAlertRunModallyThatTheDesktopTitlesWithTheProgramsName) {
    qt::setApplicationIdentity("org.frelt.Frelt", "Frelt", nullptr);
    auto window = std::make_shared<Window>(Rect(100, 100, 300, 200));
    showAndFocus(window);
    // The name the X server holds for a window, as the window manager's
    // decoration shows it.
    const auto nameOf = [](QWidget* widget) {
        QProcess name;
        name.start(QStringLiteral("xdotool"), {"getwindowname", QString::number(widget->winId())});
        return name.waitForFinished(5000) ? QString::fromUtf8(name.readAllStandardOutput()).trimmed().toStdString()
                                          : std::string("?");
    };
    // Cancel after the button that goes ahead, and Cancel first (where it has
    // Return too): Escape answers with it either way.
    const struct {
        std::vector<std::string> buttons;
        long cancel;
    } cases[] = {{{"Remove", "Cancel"}, 1}, {{"Cancel", "OK"}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons.front());
        auto alert = Alert::make();
        alert->setMessageText("Remove the entry?");
        for (const auto& title : c.buttons) alert->addButton(title);
        std::string alertTitle;
        auto keys = when([] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isActiveWindow();
        }, [this, &alertTitle, nameOf] {
            QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            alertTitle = nameOf(box);
            xdotool({"key", "Escape"});
            // An alert Escape leaves open fails the test rather than hanging it.
            QTimer::singleShot(3000, box, [box] { box->done(QDialog::Rejected); });
        });
        EXPECT_EQ(alert->runModal(), Alert::responseForButton(c.cancel));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(alertTitle, "Frelt") << "not the program file's name";
    }
    EXPECT_EQ(nameOf(widgetOf(*window)), "Frelt") << "a window without a title of its own";
}

}  // namespace

namespace {

class DraggableRows : public LabelRows {
public:
    std::shared_ptr<PasteboardWriting> pasteboardWriterForRow(TableView&, long row) override {
        return pasteboardWriterForURL(URL::fileURL("/tmp/row" + std::to_string(row) + ".txt"));
    }
};

TEST_F(QtX11Test, ARowDraggedToAnotherWindowArrivesWithItsPasteboard) {
    struct Destination : View {
        Destination() : View(Rect(0, 0, 200, 200)) { registerForDraggedTypes({pasteboardtype::fileURL}); }
        DragOperation draggingEntered(const std::shared_ptr<DraggingInfo>&) override { return dragoperation::copy; }
        bool performDragOperation(const std::shared_ptr<DraggingInfo>& info) override {
            dropped = info->draggingPasteboard()->stringForType(pasteboardtype::fileURL).value_or("?");
            fromUs = info->draggingSource() != nullptr;
            return true;
        }
        std::string dropped;
        bool fromUs = false;
    };
    auto source = std::make_shared<Window>(Rect(50, 50, 300, 260));
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 300, 260));
    auto table = std::make_shared<TableView>(Rect(0, 0, 300, 260));
    auto rows = std::make_shared<DraggableRows>();
    table->addTableColumn(std::make_shared<TableColumn>("name"));
    table->setDataSource(rows);
    table->setDelegate(rows);
    scroll->setDocumentView(table);
    table->reloadData();
    source->contentView()->addSubview(scroll);
    auto target = std::make_shared<Window>(Rect(500, 50, 200, 200));
    auto destination = std::make_shared<Destination>();
    target->contentView()->addSubview(destination);
    target->orderFront();
    showAndFocus(source);

    xdotool({"mousemove", "100", "110", "mousedown", "1", "sleep", "0.1", "mousemove", "130", "115", "sleep", "0.1",
             "mousemove", "300", "150", "sleep", "0.1", "mousemove", "590", "150", "sleep", "0.2", "mousemove", "600",
             "155", "sleep", "0.2", "mouseup", "1"});
    EXPECT_TRUE(runUntil([&] { return !destination->dropped.empty(); }));
    EXPECT_EQ(destination->dropped, "file:///tmp/row2.txt");
    EXPECT_TRUE(destination->fromUs) << "the kit's own drag keeps its source";
}

}  // namespace

// A window shown and hidden again before it ever painted (a second start
// handing over at once, a hotkey pressed twice quickly) has a picture the X
// server never got: tidying up after the hiding crashed in the toolkit's
// paint of it.
TEST_F(QtX11Test, AWindowHiddenBeforeItsFirstPaintHidesQuietly) {
    for (int round = 0; round < 3; ++round) {
        auto window = std::make_shared<Window>(Rect(100, 100, 320, 200));
        window->makeKeyAndOrderFront();
        window->orderOut();
        settle();  // the tidying after the hiding runs from the queue
        EXPECT_FALSE(window->isVisible());
    }
}
