// Menus popped up by the kit's controls, used by keyboard and mouse as shown
// by the Qt backend: where the highlight starts and how typing moves it.

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/BezierPath.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Color.h"

using namespace platform;

namespace {

class MenuInputTest : public QtKitTest {
protected:
    // A window with one push button that pops up `menu` beneath itself; the
    // button has the keyboard.
    void showButtonWithMenu(std::vector<std::string> titles, std::vector<std::string> disabled = {}) {
        menu = std::make_shared<Menu>();
        menu->setAutoenablesItems(false);
        for (const auto& title : titles) {
            if (title == "-") {
                menu->addItem(MenuItem::separatorItem());
                continue;
            }
            auto item = menu->addItem(title, [this](const std::shared_ptr<MenuItem>& it) { chosen.push_back(it->title()); });
            item->setEnabled(std::find(disabled.begin(), disabled.end(), title) == disabled.end());
        }
        window = std::make_shared<Window>(Rect(100, 100, 240, 80), stylemask::titled);
        button = Button::withTitle("Insert", [this](const std::shared_ptr<Control>&) {
            const Rect f = button->frame();
            menu->popUp(nullptr, Point{f.minX(), f.maxY()}, button->superview());
        });
        button->setFrame(Rect(20, 20, 120, 28));
        window->contentView()->addSubview(button);
        window->makeKeyAndOrderFront();
        Application::shared()->activate();
        window->makeFirstResponder(button);
        settle();
    }

    // The first column of `band`, from its left, where `picture` holds a
    // point standing out from `back`; -1 when none does.
    static int firstInkFrom(const QImage& picture, const QRect& band, const QColor& back) {
        for (int x = band.left(); x <= band.right(); ++x)
            if (pointsStandingOutFrom(picture, QRect(x, band.top(), 1, band.height()), back) > 0) return x;
        return -1;
    }

    std::shared_ptr<Menu> menu;
    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
    std::vector<std::string> chosen;
};

std::string activeTitle(QMenu& shown) {
    QAction* active = shown.activeAction();
    return active ? active->text().toStdString() : "(none)";
}

// Opened from the keyboard, a menu starts on its first item that can be
// chosen, so Return takes it and the arrows go on from it; opened by the
// mouse it starts on none, the pointer highlighting what it rests on.
TEST_F(MenuInputTest, AMenuOpenedByAKeyStartsOnItsFirstChoosableItemAndOneOpenedByAClickOnNone) {
    showButtonWithMenu({"Title", "-", "Query", "Time"}, {"Title"});
    for (const Qt::Key opening : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(opening == Qt::Key_Space ? "Space" : "Return");
        std::string active;
        {
            const auto look = userinput::lookInMenu([&](QMenu& shown) { active = activeTitle(shown); });
            userinput::key(*window, opening);
            settle();
            ASSERT_TRUE(look->done()) << "no menu opened";
        }
        ASSERT_EQ(active, "Query");

        chosen.clear();
        const auto answer = userinput::pressInMenu({Qt::Key_Return});
        userinput::key(*window, opening);
        settle();
        ASSERT_TRUE(answer->done());
        EXPECT_EQ(chosen, std::vector<std::string>{"Query"}) << "Return right after opening takes the first item";
    }

    std::string active;
    const auto look = userinput::lookInMenu([&](QMenu& shown) { active = activeTitle(shown); });
    userinput::click(*button);
    settle();
    ASSERT_TRUE(look->done()) << "no menu opened";
    EXPECT_EQ(active, "(none)") << "a menu opened by a click starts highlighted";
}

// A letter typed in an open menu goes to the next item starting with it,
// round past the end, over items that cannot be chosen, in either case.
TEST_F(MenuInputTest, ALetterTypedInAnOpenMenuGoesToTheNextItemThatStartsWithIt) {
    showButtonWithMenu({"Title", "Query", "-", "time", "Tags", "URL"}, {"Tags"});
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        std::vector<std::string> chosen;
    };
    const std::vector<Case> cases{
        {"u", {Qt::Key_U, Qt::Key_Return}, {"URL"}},
        {"t, either case", {Qt::Key_T, Qt::Key_T, Qt::Key_Return}, {"time"}},
        {"t past a disabled item and round", {Qt::Key_T, Qt::Key_T, Qt::Key_T, Qt::Key_Return}, {"Title"}},
        {"a letter no item starts with", {Qt::Key_U, Qt::Key_Z, Qt::Key_Return}, {"URL"}},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        chosen.clear();
        // Escape after the keys closes a menu where Return found nothing to take.
        auto keys = step.keys;
        keys.push_back(Qt::Key_Escape);
        const auto answer = userinput::pressInMenu(keys);
        userinput::click(*button);
        settle();
        ASSERT_TRUE(answer->done()) << "no menu opened";
        EXPECT_EQ(chosen, step.chosen);
    }
}

// Home and End in an open menu go to its first and last item that can be
// chosen, past separators and disabled items: Qt's menus ignored them, and
// the far end of a long menu was reached only by the arrows.
TEST_F(MenuInputTest, HomeAndEndGoToTheFirstAndLastItemThatCanBeChosen) {
    std::vector<std::string> titles{"Heading", "-"};
    for (int i = 1; i <= 40; ++i) titles.push_back("Item " + std::to_string(i));
    titles.insert(titles.end(), {"-", "Footer"});
    showButtonWithMenu(titles, {"Heading", "Footer"});
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        std::string chosen;
    };
    const std::vector<Case> cases{
        {"End", {Qt::Key_End, Qt::Key_Return}, "Item 40"},
        {"End, then Home", {Qt::Key_End, Qt::Key_Home, Qt::Key_Return}, "Item 1"},
        {"End, then Up", {Qt::Key_End, Qt::Key_Up, Qt::Key_Return}, "Item 39"},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        chosen.clear();
        const auto answer = userinput::pressInMenu(step.keys);
        userinput::key(*window, Qt::Key_Space);
        settle();
        ASSERT_TRUE(answer->done()) << "no menu opened";
        EXPECT_EQ(chosen, std::vector<std::string>{step.chosen});
    }
}

// The line between a menu's groups stands out from the menu in a dark
// palette as in a light one: drawn a shade off the window's colour, it
// vanished on the dark menu, whose groups ran together.
TEST_F(MenuInputTest, TheLineBetweenAMenusGroupsShowsInADarkPaletteAsInALightOne) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x31, 0x36, 0x3b));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xef, 0xf0, 0xf1));
    struct Case {
        const char* name;
        QPalette palette;
    };
    for (const auto& c : {Case{"light", before}, Case{"dark", dark}}) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        showButtonWithMenu({"About", "-", "Quit"});
        int standsOut = -1;
        const auto look = userinput::lookInMenu([&](QMenu& shown) {
            const QList<QAction*> actions = shown.actions();
            const auto separator =
                std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->isSeparator(); });
            if (separator == actions.end()) return;
            const QRect band = shown.actionGeometry(*separator);
            const QImage drawn = shown.grab().toImage();
            const int x = band.center().x();
            const int around = qGray(drawn.pixel(x, band.top()));
            // The line is one pixel high somewhere in its band.
            standsOut = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                standsOut = std::max(standsOut, std::abs(qGray(drawn.pixel(x, y)) - around));
        });
        userinput::click(*button);
        settle();
        ASSERT_TRUE(look->done()) << "no menu opened";
        EXPECT_GE(standsOut, 25) << "the separator hardly differs from the menu";
        window->close();
        settle();
    }
    QApplication::setPalette(before);
}

// A highlighted item's picture stays visible when it has the highlight's
// own colour, as the blue tray pictures offered in the settings do: drawn
// as it was on the highlight, it vanished.
TEST_F(MenuInputTest, AHighlightedPictureOfTheHighlightsColourStaysVisible) {
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const QColor rim = QApplication::palette().color(QPalette::HighlightedText);
    const Color fill = Color::sRGB(highlight.redF(), highlight.greenF(), highlight.blueF());
    showButtonWithMenu({});
    for (int i = 0; i < 2; ++i) {
        auto item = menu->addItem("", [](const std::shared_ptr<MenuItem>&) {});
        item->setImage(Image::imageWithSize({18, 18}, true, [fill](const Rect& r) {
            setColor(fill);
            BezierPath::withOvalInRect(r.insetBy(3, 3)).fill();
            return true;
        }));
    }
    struct Count {
        int rim = -1, rest = -1;
    } highlighted;
    const auto look = userinput::lookInMenu([&](QMenu& shown) {
        QTest::keyClick(&shown, Qt::Key_Down);
        ASSERT_EQ(shown.activeAction(), shown.actions().value(0)) << "Down highlighted no picture";
        const QImage drawn = shown.grab().toImage();
        const qreal scale = drawn.devicePixelRatio();
        const auto count = [&](QAction* action) {
            Count c{0, 0};
            const QRect row = shown.actionGeometry(action);
            for (int y = qRound(row.top() * scale); y < qRound((row.bottom() + 1) * scale); ++y)
                for (int x = qRound(row.left() * scale); x < qRound((row.right() + 1) * scale); ++x) {
                    const QColor at = drawn.pixelColor(x, y);
                    const auto near = [&](const QColor& to) {
                        return std::abs(at.red() - to.red()) + std::abs(at.green() - to.green()) +
                                   std::abs(at.blue() - to.blue()) < 60;
                    };
                    ++(near(rim) ? c.rim : c.rest);
                }
            return c;
        };
        highlighted = count(shown.actions().value(0));
    });
    userinput::click(*button);
    settle();
    ASSERT_TRUE(look->done()) << "no menu opened";
    // The picture outlined in the highlighted text's colour: a rim of a few
    // dozen pixels, the row mostly highlight.
    EXPECT_GE(highlighted.rim, 20) << "the highlighted picture has no rim to tell it from the highlight";
    EXPECT_GT(highlighted.rest, highlighted.rim);
}

// A button's menu opens below it where the screen has room, else above it,
// else beside it, whole on the screen and never over the button: at the
// screen's bottom Qt pushed it up against the edge, over the button that
// opened it (the main window's menu button with the window at the
// bottom-right corner), whose click then closed it.
TEST_F(MenuInputTest, AButtonsMenuOpensClearOfItAndWholeOnTheScreenAtEveryEdge) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect room = screen->availableGeometry();
    enum class Side { below, above, beside };
    struct Case {
        const char* name;
        // Where the window's top-left goes, from the screen's corners.
        int fromLeft, fromTop, fromRight, fromBottom;
        int items;
        Side side;
    };
    constexpr int unset = -1;
    const Case cases[] = {
        {"top-left corner", 0, 0, unset, unset, 4, Side::below},
        {"top-right corner", unset, 0, 0, unset, 4, Side::below},
        {"bottom-right corner", unset, unset, 0, 0, 4, Side::above},
        {"bottom-left corner", 0, unset, unset, 0, 4, Side::above},
        {"right edge, a menu taller than the room above and below", unset, room.height() / 2 - 40, 0, unset,
         room.height() / 26, Side::beside},
    };
    const Rect windowSize(0, 0, 160, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu = std::make_shared<Menu>();
        for (int i = 1; i <= c.items; ++i) menu->addItem("Item " + std::to_string(i), [](const std::shared_ptr<MenuItem>&) {});
        const int x = c.fromLeft != unset ? room.left() + c.fromLeft
                                          : room.left() + room.width() - c.fromRight - int(windowSize.width());
        const int y = c.fromTop != unset ? room.top() + c.fromTop
                                         : room.top() + room.height() - c.fromBottom - int(windowSize.height());
        window = std::make_shared<Window>(Rect(x, y, windowSize.width(), windowSize.height()), stylemask::borderless);
        // As the main window pops up its menu: the first item 8 points below
        // the button's bottom-left corner.
        button = Button::withTitle("Menu", [this](const std::shared_ptr<Control>&) {
            menu->popUp(menu->itemAtIndex(0), Point{0, button->frame().height() + 8}, button);
        });
        button->setFrame(Rect(windowSize.width() - 40, windowSize.height() - 32, 32, 24));
        window->contentView()->addSubview(button);
        window->makeKeyAndOrderFront();
        Application::shared()->activate();
        settle();

        const auto onScreen = button->frameInScreen();
        ASSERT_TRUE(onScreen.has_value());
        const QRect buttonRect = QRectF(onScreen->minX(), onScreen->minY(), onScreen->width(), onScreen->height())
                                     .toAlignedRect();
        QRect shownAt;
        const auto look = userinput::lookInMenu([&](QMenu& shown) { shownAt = shown.geometry(); });
        userinput::click(*button);
        settle();
        ASSERT_TRUE(look->done()) << "no menu opened";
        EXPECT_TRUE(room.contains(shownAt)) << "the menu at " << shownAt.x() << "," << shownAt.y() << " "
                                            << shownAt.width() << "x" << shownAt.height() << " leaves the screen";
        EXPECT_FALSE(shownAt.intersects(buttonRect)) << "the menu covers its button";
        switch (c.side) {
            case Side::below: EXPECT_GT(shownAt.top(), buttonRect.bottom()); break;
            case Side::above: EXPECT_LT(shownAt.bottom(), buttonRect.top()); break;
            case Side::beside:
                EXPECT_LT(shownAt.right(), buttonRect.left());
                EXPECT_GT(shownAt.height(), room.height() / 2) << "the menu is not as tall as the case needs";
                break;
        }
        window->close();
        settle();
    }
}

// A pop-up button's menu opens over the button, at least as wide as it, its
// items' titles over the button's title: put at the button's left edge, the
// menu's check column pushed its titles 23 points right of the button's,
// and a menu of short titles ended inside the button.
TEST_F(MenuInputTest, APopUpButtonsMenuCoversTheButtonWithItsTitlesOverTheButtonsTitle) {
    window = std::make_shared<Window>(Rect(100, 100, 320, 80), stylemask::titled);
    auto popUp = std::make_shared<PopUpButton>(Rect(20, 20, 260, 26));
    // The same first letter: the titles' first ink lies alike.
    popUp->addItemsWithTitles({"At the tray icon", "At the centre of the screen"});
    popUp->selectItemAtIndex(1);
    window->contentView()->addSubview(popUp);
    window->makeKeyAndOrderFront();
    Application::shared()->activate();
    settle();
    const auto onScreen = popUp->frameInScreen();
    ASSERT_TRUE(onScreen.has_value());
    const QRect buttonRect = QRectF(onScreen->minX(), onScreen->minY(), onScreen->width(), onScreen->height())
                                 .toAlignedRect();
    // The button's title, clear of its frame's left edge.
    const QImage shown = repaintedWhole(widgetOf(*window));
    const Rect b = popUp->frame();
    const QRect titleBand(int(b.minX()) + 4, int(b.midY()) - 4, 60, 8);
    const int buttonInk = firstInkFrom(shown, titleBand, shown.pixelColor(int(b.maxX()) - 40, int(b.midY())));
    ASSERT_GE(buttonInk, 0) << "the button shows no title";
    const int buttonTitleX = buttonRect.x() + buttonInk - int(b.minX());

    QRect menuRect;
    int menuTitleX = -1;
    const auto look = userinput::lookInMenu([&](QMenu& menu) {
        menuRect = menu.geometry();
        // The first item, not chosen: nothing in its check column.
        const QImage picture = menu.grab().toImage();
        const QRect item = menu.actionGeometry(menu.actions().at(0));
        // Clear of the menu's frame, which the item reaches.
        const QRect band(item.left() + 3, item.center().y() - 4, item.width() - 3, 8);
        const int ink = firstInkFrom(picture, band, picture.pixelColor(item.right() - 4, item.center().y()));
        if (ink >= 0) menuTitleX = menuRect.x() + ink;
    });
    userinput::click(*popUp);
    settle();
    ASSERT_TRUE(look->done()) << "no menu opened";
    ASSERT_GE(menuTitleX, 0) << "the menu's item shows no title";
    EXPECT_NEAR(menuTitleX, buttonTitleX, 1) << "the item's title stands apart from the button's";
    EXPECT_LE(menuRect.left(), buttonRect.left());
    EXPECT_GE(menuRect.right(), buttonRect.right()) << "the menu ends inside the button";
}

// A menu open on the right of two monitors when that monitor is taken away
// (a laptop undocked, a screen switched off) comes whole onto the one that
// is left, where its items can be chosen: it stayed where no screen showed
// it, and held the keyboard and the pointer until a click closed it.
TEST_F(MenuInputTest, AMenuOpenOnAMonitorTakenAwayComesOntoTheOneLeft) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect room = screen->availableGeometry();
    const Rect left(room.left(), room.top(), room.width() / 2, room.height());
    const Rect right(left.maxX(), room.top(), room.width() - left.width(), room.height());
    Screen::setScreens({{left, left, "left", 1}, {right, right, "right", 1}});
    showButtonWithMenu({"Title", "Query", "Time"});
    window->setFrame(Rect(right.maxX() - 260, right.midY(), 240, 80), true);
    settle();

    QRect before, after;
    const auto look = userinput::lookInMenu([&](QMenu& shown) {
        before = shown.geometry();
        Screen::setScreens({{left, left, "left", 1}});
        after = shown.geometry();
    });
    userinput::click(*button);
    settle();
    ASSERT_TRUE(look->done()) << "no menu opened";
    const QRect leftRect = QRectF(left.minX(), left.minY(), left.width(), left.height()).toAlignedRect();
    ASSERT_GE(before.left(), int(right.minX())) << "the menu did not open on the right monitor";
    EXPECT_TRUE(leftRect.contains(after)) << "the menu lies at " << after.x() << "," << after.y() << " "
                                          << after.width() << "x" << after.height();
    EXPECT_EQ(after.size(), before.size()) << "the menu keeps its size";

    // Still a menu to choose from where it now is.
    chosen.clear();
    const auto choose = userinput::chooseInMenu("Query");
    userinput::click(*button);
    settle();
    ASSERT_TRUE(choose->done()) << "no menu opened";
    EXPECT_EQ(chosen, std::vector<std::string>{"Query"});
}

}  // namespace
