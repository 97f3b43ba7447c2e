// Windows opened by a click in a window of a higher level, shown by the Qt
// backend (offscreen): the new window comes up in front of the one clicked
// in, where the user sees what now has the keyboard.

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace platform;

namespace {

class WindowOrderTest : public QtKitTest {};

TEST_F(WindowOrderTest, AWindowOpenedByAClickInTheFloatingLauncherStaysInFrontOfIt) {
    // The launcher's main window stands above other windows, as the
    // program's does.
    auto launcher = std::make_shared<Window>(Rect(100, 100, 300, 200), stylemask::titled);
    launcher->setLevel(windowlevel::modalPanel);
    auto button = Button::withTitle("Add URL");
    button->setFrame(Rect(20, 20, 120, 30));
    launcher->contentView()->addSubview(button);
    auto dialog = std::make_shared<Window>(Rect(150, 150, 300, 120), stylemask::titled | stylemask::closable);
    button->setActionHandler([&](const std::shared_ptr<Control>&) { dialog->makeKeyAndOrderFront(nullptr); });
    launcher->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(runUntil([&] { return widgetOf(*launcher) && widgetOf(*launcher)->isVisible(); }));

    userinput::click(*button);
    ASSERT_TRUE(runUntil([&] { return dialog->isVisible() && widgetOf(*dialog) && widgetOf(*dialog)->isVisible(); }));
    EXPECT_TRUE(dialog->isKeyWindow());
    QWidget* shown = widgetOf(*dialog);
    EXPECT_TRUE(shown->windowFlags() & Qt::WindowStaysOnTopHint)
        << "the dialog sits beneath the launcher, which stays on top";
    EXPECT_TRUE(widgetOf(*launcher)->windowFlags() & Qt::WindowStaysOnTopHint);

    dialog->close();
    settle();
    EXPECT_FALSE(widgetOf(*dialog) && widgetOf(*dialog)->isVisible()) << "closed, the dialog came back";
    EXPECT_EQ(dialog->level(), windowlevel::normal);
}


TEST_F(WindowOrderTest, AClickOnTheWindowADialogIsModalToBringsTheDialogBackWithTheKeyboard) {
    // The configuration window runs the Tags dialog as a modal loop. A click
    // on the configuration window makes the window manager raise it and give
    // it the keyboard, where no key does anything while the dialog runs.
    auto configuration = std::make_shared<Window>(Rect(100, 100, 500, 300), stylemask::titled);
    auto dialog = std::make_shared<Window>(Rect(200, 150, 300, 120), stylemask::titled | stylemask::closable);
    auto field = std::make_shared<TextField>(Rect(20, 20, 200, 24));
    dialog->contentView()->addSubview(field);
    dialog->setInitialFirstResponder(field);
    configuration->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(runUntil([&] { return widgetOf(*configuration) && widgetOf(*configuration)->isActiveWindow(); }));

    bool dialogCameBack = false, dialogIsKey = false, configurationIsKey = true;
    QString typed;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(runUntil([&] { return widgetOf(*dialog) && widgetOf(*dialog)->isActiveWindow(); }));
        // What the window manager does with the click: the window clicked
        // comes in front and becomes the active one.
        userinput::click(*configuration, Point(50, 50));
        widgetOf(*configuration)->raise();
        widgetOf(*configuration)->windowHandle()->requestActivate();
        // Delivered before the dialog is looked at again.
        settle();
        dialogCameBack = runUntil([&] { return widgetOf(*dialog)->isActiveWindow(); }, std::chrono::seconds(3));
        dialogIsKey = dialog->isKeyWindow();
        configurationIsKey = configuration->isKeyWindow();
        // Typed where the keyboard now is, the text reaches the dialog.
        if (QWidget* focus = QApplication::focusWidget()) QTest::keyClicks(focus, "Work");
        settle();
        typed = QString::fromStdString(field->stringValue());
        Application::shared()->stopModal();
    });
    Application::shared()->runModalForWindow(dialog);
    dialog->close();

    EXPECT_TRUE(dialogCameBack) << "the dialog stayed behind the window it holds";
    EXPECT_TRUE(dialogIsKey);
    EXPECT_FALSE(configurationIsKey);
    EXPECT_EQ(typed, "Work");
    EXPECT_TRUE(runUntil([&] { return configuration->isKeyWindow(); })) << "closed, the dialog gives the keyboard back";
}

TEST_F(WindowOrderTest, AClickOnTheWindowBeneathAnAlertGivesTheAlertTheKeyboardBack) {
    auto window = std::make_shared<Window>(Rect(100, 100, 500, 300), stylemask::titled);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(runUntil([&] { return widgetOf(*window) && widgetOf(*window)->isActiveWindow(); }));

    bool alertCameBack = false;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(runUntil([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible() && box->isActiveWindow();
        }));
        // The window manager's answer to a click on the window beneath.
        userinput::click(*window, Point(50, 50));
        widgetOf(*window)->windowHandle()->requestActivate();
        settle();
        alertCameBack = runUntil([&] { return box->isActiveWindow(); }, std::chrono::seconds(3));
        // Return, where the keyboard now is, answers the alert.
        if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_Return);
        if (!runUntil([&] { return !box->isVisible(); }, std::chrono::seconds(3))) box->reject();
    });
    auto alert = Alert::make();
    alert->setMessageText("Remove the tag?");
    alert->addButton("OK");
    alert->runModal();

    EXPECT_TRUE(alertCameBack) << "the keyboard stayed in the window beneath the alert";
    EXPECT_TRUE(window->isKeyWindow()) << "answered, the alert leaves the window key";
}

}  // namespace
