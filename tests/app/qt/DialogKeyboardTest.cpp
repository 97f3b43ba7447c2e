// The program's windows and dialogs shown by the Qt backend (offscreen) and
// used from the keyboard alone, with real key events: Return presses the
// default button, Tab and Shift+Tab walk the controls, Space presses the
// focused button, Escape and Ctrl+W close a window, and a dialog that asks
// for text opens with its field focused.

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/FirstRunViewController.h"
#include "app/FreltManager.h"
#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/foundation/RunLoop.h"
#include "sources/urls/URLInputDialog.h"
#include "support/SlowDisk.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;
using platform::Button;

namespace {

class DialogKeyboardTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        platform::Workspace::setShared(platform::RecordingWorkspace::make());
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        registerInterfaceResources();
        installShellRequests();
        (void)FreltManager::shared();
    }

    static std::shared_ptr<platform::Window> show(FreltWindowEnum kind) {
        auto window = FreltWindow::showWindow(false, kind);
        settle();
        return window;
    }
public:
    static void settleNow() { settle(); }

protected:
    static bool shown(const std::shared_ptr<Button>& button) { return button && !button->isHiddenOrHasHiddenAncestor(); }
};

TEST_F(DialogKeyboardTest, TheFirstRunWindowIsLeafedThroughWithReturnTabAndSpace) {
    const auto window = show(FreltWindowEnum::firstRun);
    ASSERT_TRUE(window && window->isVisible());
    const auto pages = std::dynamic_pointer_cast<FirstRunViewController>(window->contentViewController());
    ASSERT_TRUE(pages);
    const auto back = pages->btnBack.lock(), forward = pages->btnForward.lock(), dismiss = pages->btnDismiss.lock();
    ASSERT_TRUE(shown(forward) && !shown(back));

    // Return: the default button, Forward.
    userinput::key(*window, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return shown(dismiss); })) << "Return did not leaf to the second page";
    EXPECT_TRUE(shown(back));

    // Tab walks the buttons in reading order, round the end; Shift+Tab back.
    userinput::key(*window, Qt::Key_Tab);
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(back));
    userinput::key(*window, Qt::Key_Tab);
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(dismiss));
    userinput::key(*window, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(back));

    // Space presses the focused one: Back.
    userinput::key(*window, Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return shown(forward); })) << "Space did not press Back";

    // Return again (Forward), then Return on the last page: Dismiss.
    userinput::key(*window, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return shown(dismiss); }));
    userinput::key(*window, Qt::Key_Return);
    EXPECT_TRUE(runUntil([&] { return !window->isVisible(); })) << "Return on the last page did not dismiss";
}

TEST_F(DialogKeyboardTest, AFirstRunButtonPressedFromTheKeyboardHandsItOnWhenItsPageHidesIt) {
    const auto window = show(FreltWindowEnum::firstRun);
    ASSERT_TRUE(window && window->isVisible());
    const auto pages = std::dynamic_pointer_cast<FirstRunViewController>(window->contentViewController());
    ASSERT_TRUE(pages);
    const auto back = pages->btnBack.lock(), forward = pages->btnForward.lock(), dismiss = pages->btnDismiss.lock();
    const auto has = [&](const std::shared_ptr<Button>& button) {
        return window->firstResponder() == std::static_pointer_cast<platform::Responder>(button) &&
               window->focusRingView() == button;
    };
    userinput::key(*window, Qt::Key_Tab);
    ASSERT_TRUE(has(forward));
    // Space on Forward: its place goes to Dismiss, and so does the keyboard.
    userinput::key(*window, Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return shown(dismiss); }));
    EXPECT_TRUE(has(dismiss)) << "Forward hid and the keyboard went nowhere";
    // Back pressed from the keyboard hides too: Forward takes the keyboard.
    userinput::key(*window, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(has(back));
    userinput::key(*window, Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return shown(forward); }));
    EXPECT_TRUE(has(forward)) << "Back hid and the keyboard went nowhere";
    userinput::key(*window, Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return shown(dismiss); }));
    userinput::key(*window, Qt::Key_Space);
    EXPECT_TRUE(runUntil([&] { return !window->isVisible(); })) << "Space on the focused Dismiss did not close";
}

TEST_F(DialogKeyboardTest, EscapeAndCtrlWCloseTheSettingsAndAboutWindows) {
    for (const auto kind : {FreltWindowEnum::settings, FreltWindowEnum::info}) {
        SCOPED_TRACE(rawValue(kind));
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)},
                                             std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            const auto window = show(kind);
            ASSERT_TRUE(window && window->isVisible());
            ASSERT_TRUE(window->isKeyWindow());
            userinput::key(*window, key, modifiers);
            EXPECT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)))
                << QKeySequence(key | modifiers).toString().toStdString() << " left the window open";
        }
    }
}

// The information page's texts, read from the source tree while it lives.
struct TextsFromTheSource {
    TextsFromTheSource() {
        CustomMarkdownTextView::setResourceFolder(std::filesystem::path(FRELT_SOURCE_DIR) / "resources");
    }
    ~TextsFromTheSource() { CustomMarkdownTextView::setResourceFolder(std::nullopt); }
};

// A text that can only be read, reached by Tab, shows the focus round the
// view it scrolls in and scrolls by the arrows, Page Up, Page Down, Home and
// End: the information page's text could be neither seen to have the
// keyboard nor read to its end without the mouse.
TEST_F(DialogKeyboardTest, TheInformationPagesTextTakesTheKeyboardFromTabAndIsScrolledByKeys) {
    const TextsFromTheSource texts;
    const auto window = show(FreltWindowEnum::info);
    ASSERT_TRUE(window && window->isKeyWindow());
    std::shared_ptr<platform::TextView> text;
    for (int presses = 0; presses < 5 && !text; ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settleNow();
        text = std::dynamic_pointer_cast<platform::TextView>(window->firstResponder());
    }
    ASSERT_TRUE(text) << "Tab does not reach the text";
    const auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(window->focusRingView());
    ASSERT_TRUE(scroll) << "the text that has the keyboard shows no focus";
    ASSERT_TRUE(text->isDescendantOf(*scroll));
    const double bottom = text->frame().height() - scroll->documentVisibleRect().height();
    ASSERT_GT(bottom, 100) << "the text fits: nothing to scroll";
    expectReadByKeys(*window, *scroll, bottom, text);
    userinput::key(*window, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2))) << "Escape left the page open";
}

// The ring round the information page's text, which scrolls on the page's
// own background, stands clear of the text: it ran 2 points from the
// text's left edge, as if over it.
TEST_F(DialogKeyboardTest, TheRingRoundTheInformationPagesTextStandsClearOfTheText) {
    const TextsFromTheSource texts;
    const auto window = show(FreltWindowEnum::info);
    ASSERT_TRUE(window && window->isKeyWindow());
    for (int presses = 0; presses < 5 && !std::dynamic_pointer_cast<platform::TextView>(window->firstResponder());
         ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settleNow();
    }
    const auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(window->focusRingView());
    ASSERT_TRUE(scroll) << "the text that has the keyboard shows no focus";
    const platform::Rect place = scroll->convertRectToView(scroll->bounds(), nullptr);
    const QImage picture = repaintedWhole(widgetOf(*window));
    // Across the text's height, clear of the ring's top and bottom: from the
    // window's left edge, first the ring's stroke, then room, then the text.
    const QRect band(0, int(place.minY()) + 12, int(place.midX()), int(place.height()) - 24);
    const QColor back = picture.pixelColor(1, band.center().y());
    const auto inkAt = [&](int x) { return pointsStandingOutFrom(picture, QRect(x, band.top(), 1, band.height()), back) > 0; };
    int x = band.left();
    while (x < band.right() && !inkAt(x)) ++x;
    const int ring = x;
    while (x < band.right() && inkAt(x)) ++x;
    const int ringEnd = x;
    while (x < band.right() && !inkAt(x)) ++x;
    ASSERT_LT(x, band.right()) << "no ring and text found";
    EXPECT_LE(ringEnd - ring, 4) << "the ring and the text run together";
    EXPECT_GE(x - ringEnd, 5) << "the text starts " << x - ringEnd << " points inside the ring";
}

// Runs the URL question dialog for `urlTemplate` as an entry opening it
// does, and works in it with `user` once it is shown and has the keyboard.
// Should the input go nowhere, the dialog ends after a while instead of
// waiting for ever, and `timedOut` says so.
struct QuestionRun {
    std::optional<std::string> answer;
    bool timedOut = false;
};
QuestionRun answerQuestion(const std::string& urlTemplate, const std::string& question,
                           const std::function<void(platform::Window&, URLInputViewController&)>& user) {
    QuestionRun run;
    auto typist = platform::Timer::make(std::chrono::milliseconds(50), true, [&](platform::Timer& timer) {
        const auto dialog = platform::Application::shared()->keyWindow();
        const auto controller =
            dialog ? std::dynamic_pointer_cast<URLInputViewController>(dialog->contentViewController()) : nullptr;
        if (!controller) return;
        timer.invalidate();
        DialogKeyboardTest::settleNow();
        user(*dialog, *controller);
    });
    auto guard = platform::Timer::make(std::chrono::seconds(10), false, [&](platform::Timer&) {
        run.timedOut = true;
        platform::Application::shared()->stopModalWithCode(0);
    });
    platform::RunLoop::main().addTimer(typist, platform::RunLoopMode::common);
    platform::RunLoop::main().addTimer(guard, platform::RunLoopMode::common);
    run.answer = showURLInputDialog(urlTemplate, question);
    guard->invalidate();
    typist->invalidate();
    return run;
}

// Its field has the keyboard at once, so typing and Return answer.
TEST_F(DialogKeyboardTest, TheURLQuestionOpensWithItsFieldFocusedAndReturnAnswersWithWhatWasTyped) {
    bool sawDialog = false, focusedAtOpen = false;
    const auto run = answerQuestion("https://example.org/?q=%%userInput:Term%%", "Term",
                                    [&](platform::Window& dialog, URLInputViewController& controller) {
                                        sawDialog = true;
                                        const auto field = controller.inputURL.lock();
                                        const auto editor =
                                            std::dynamic_pointer_cast<platform::TextView>(dialog.firstResponder());
                                        focusedAtOpen = field && editor && field->currentEditor() == editor;
                                        userinput::type(dialog, "two words");
                                        userinput::key(dialog, Qt::Key_Return);
                                    });
    ASSERT_TRUE(sawDialog);
    EXPECT_FALSE(run.timedOut) << "typing and Return did not end the dialog";
    EXPECT_TRUE(focusedAtOpen) << "the field did not have the keyboard when the dialog opened";
    EXPECT_EQ(run.answer, "two words");
}

// A link whose browser lies on a disk that does not answer (a home on a
// network volume): the question takes what is typed and Return at once, and
// shows the browser's icon once the disk has answered. The browser and its
// icon were looked at on the window's thread before the question showed,
// where the hung disk held it.
TEST_F(DialogKeyboardTest, TheURLQuestionOfALinkWhoseBrowserIsOnASlowDiskTakesTheKeysAtOnce) {
    const auto folder = root() / "slow";
    std::filesystem::create_directories(folder);
    const auto browser = folder / "browser.desktop";
    std::ofstream(browser) << "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser\n";
    const auto workspace = std::dynamic_pointer_cast<platform::RecordingWorkspace>(platform::Workspace::shared());
    workspace->defaultApplications["https://example.org/?q="] = platform::URL::fileURL(browser.string());
    workspace->icons[browser.string()] = std::make_shared<platform::Image>(platform::Size{64, 64});
    workspace->icons[browser.string()]->setName("browser icon");
    testsupport::SlowDisk disk(folder);

    std::shared_ptr<URLInputViewController> shown;
    int looksOnMainThreadWhileShown = -1;
    const auto run = answerQuestion("https://example.org/?q=%%userInput:Term%%", "Term",
                                    [&](platform::Window& dialog, URLInputViewController& controller) {
                                        shown = std::static_pointer_cast<URLInputViewController>(
                                            controller.shared_from_this());
                                        userinput::type(dialog, "two words");
                                        userinput::key(dialog, Qt::Key_Return);
                                        looksOnMainThreadWhileShown = disk.looksOnMainThread();
                                    });
    ASSERT_TRUE(shown) << "no question";
    EXPECT_FALSE(run.timedOut) << "typing and Return did not end the dialog";
    EXPECT_EQ(run.answer, "two words");
    EXPECT_EQ(looksOnMainThreadWhileShown, 0) << "the question waited for the disk";

    disk.release();
    EXPECT_TRUE(runUntil([&] {
        const auto icon = shown->imageURL.lock()->image();
        return icon && icon->name() == "browser icon";
    })) << "the browser's icon is never shown";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

TEST_F(DialogKeyboardTest, EscapeCancelsTheURLQuestion) {
    const auto run = answerQuestion("https://example.org/?q=%%userInput%%", "",
                                    [](platform::Window& dialog, URLInputViewController&) {
                                        userinput::type(dialog, "typed");
                                        userinput::key(dialog, Qt::Key_Escape);
                                    });
    EXPECT_FALSE(run.timedOut) << "Escape did not end the dialog";
    EXPECT_EQ(run.answer, std::nullopt);
}

// A template's question can be a whole sentence: the dialog shows all of it,
// wrapped over more lines, where it used to cut it after the first.
TEST_F(DialogKeyboardTest, ALongQuestionIsShownWrappedNotCut) {
    // How many rows of the label's place, as the dialog shows it, hold text.
    const auto inkedRows = [](const std::string& question) {
        int first = -1, last = -1;
        const auto run = answerQuestion("https://example.org/?q=%%userInput%%", question,
                                        [&](platform::Window& dialog, URLInputViewController& controller) {
                                            const auto label = controller.labelURL.lock();
                                            ASSERT_TRUE(label);
                                            const platform::Point at = label->convertPointToWindow({0, 0});
                                            const QImage drawn = onScreen(widgetOf(dialog));
                                            const QColor background = drawn.pixelColor(int(at.x) - 4, int(at.y) + 2);
                                            for (int y = int(at.y); y < int(at.y + label->frame().height()); ++y) {
                                                const QRect row(int(at.x), y, int(label->frame().width()), 1);
                                                if (pointsStandingOutFrom(drawn, row, background) == 0) continue;
                                                if (first < 0) first = y;
                                                last = y;
                                            }
                                            userinput::key(dialog, Qt::Key_Escape);
                                        });
        EXPECT_FALSE(run.timedOut);
        return first < 0 ? 0 : last - first + 1;
    };
    const int oneLine = inkedRows("Term");
    ASSERT_GT(oneLine, 5) << "the question is not drawn";
    const int sentence = inkedRows(
        "Which street, house number and town should the map look for when it opens in the browser?");
    EXPECT_GT(sentence, oneLine * 3 / 2) << "the question was cut after its first line";
}


// Its buttons answer a click as well: OK with the typed text, Cancel with none.
TEST_F(DialogKeyboardTest, TheURLQuestionsButtonsAnswerAClick) {
    struct Case {
        const char* button;
        std::optional<std::string> answer;
    };
    for (const Case& c : {Case{"OK", std::string("clicked")}, Case{"Cancel", std::nullopt}}) {
        SCOPED_TRACE(c.button);
        const auto run = answerQuestion("https://example.org/?q=%%userInput%%", "",
                                        [&](platform::Window& dialog, URLInputViewController& controller) {
                                            userinput::type(dialog, "clicked");
                                            std::shared_ptr<Button> button;
                                            controller.view()->forEachInTree([&](platform::View& v) {
                                                if (auto* b = dynamic_cast<Button*>(&v); b && b->title() == c.button)
                                                    button = std::static_pointer_cast<Button>(b->shared_from_this());
                                            });
                                            ASSERT_TRUE(button) << "no button " << c.button;
                                            userinput::click(*button);
                                        });
        EXPECT_FALSE(run.timedOut) << "the click did not end the dialog";
        EXPECT_EQ(run.answer, c.answer);
    }
}

}  // namespace
