// The program's help texts read with the mouse, on the About page shown by
// the Qt backend (offscreen): a double click takes a word and a triple click
// its paragraph, ready for Ctrl+C, and a right click offers Copy and Select
// All, as in every text of this desktop.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "ShellWindowQtTest.h"
#include "app/FreltManager.h"
#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/Window.h"
#include "platform/carbon/HotKeyService.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;

namespace {

class HelpTextTest : public ShellWindowQtTest<FreltWindowEnum::info> {
protected:
    void SetUp() override {
        ShellWindowQtTest::SetUp();
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        CustomMarkdownTextView::setResourceFolder(std::filesystem::path(FRELT_SOURCE_DIR) / "resources");
        (void)FreltManager::shared();
    }
    void TearDown() override {
        CustomMarkdownTextView::setResourceFolder(std::nullopt);
        ShellWindowQtTest::TearDown();
    }

    static std::shared_ptr<CustomMarkdownTextView> pageText(platform::Window& window) {
        std::shared_ptr<CustomMarkdownTextView> found;
        window.contentView()->forEachInTree([&](platform::View& view) {
            if (auto* text = dynamic_cast<CustomMarkdownTextView*>(&view); text && !found)
                found = std::static_pointer_cast<CustomMarkdownTextView>(text->shared_from_this());
        });
        return found;
    }

    // A point of the window over the middle of the `word`'s letters, as the
    // page lays them out.
    static std::optional<platform::Point> pointOver(const platform::TextView& text, const std::string& word) {
        const std::size_t start = text.string().find(word);
        if (start == std::string::npos) return std::nullopt;
        return pointOver(text, start, word.size());
    }
    // The same for the `length` bytes of the text at `start`.
    static std::optional<platform::Point> pointOver(const platform::TextView& text, std::size_t start,
                                                    std::size_t length) {
        const std::size_t middle = start + length / 2;
        const double right = text.bounds().width() - 2;
        for (double y = 2; y < text.bounds().height(); y += 3) {
            // The line that holds it, then the place along that line.
            if (text.characterIndexForPoint({2, y}) > middle || text.characterIndexForPoint({right, y}) < middle)
                continue;
            for (double x = 2; x < right; x += 2)
                if (text.characterIndexForPoint({x, y}) == middle) return text.convertPointToWindow({x + 1, y});
        }
        return std::nullopt;
    }

    // The About page shown, its text and a point over the word "keyboard" in
    // its first paragraph.
    void showPage() {
        window = FreltWindow::showWindow(false, FreltWindowEnum::info);
        settle();
        ASSERT_TRUE(window && window->isVisible());
        text = pageText(*window);
        ASSERT_TRUE(text);
        ASSERT_NE(text->string().find(paragraph), std::string::npos) << text->string();
        word = pointOver(*text, "keyboard");
        ASSERT_TRUE(word) << "the word is not on the page";
    }
    const std::string paragraph = "A keyboard launcher for the Linux desktop.";
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<CustomMarkdownTextView> text;
    std::optional<platform::Point> word;

    static std::string copied(platform::Window& window) {
        platform::Pasteboard::general()->clearContents();
        userinput::key(window, Qt::Key_C, Qt::ControlModifier);
        settle();
        return platform::Pasteboard::general()->stringForType(platform::pasteboardtype::string).value_or("");
    }
};

TEST_F(HelpTextTest, ADoubleClickTakesAWordAndATripleClickItsParagraphForCtrlC) {
    ASSERT_NO_FATAL_FAILURE(showPage());

    userinput::doubleClick(*window, *word);
    settle();
    EXPECT_EQ(copied(*window), "keyboard") << "a double click took no word";

    userinput::tripleClick(*window, *word);
    settle();
    EXPECT_EQ(copied(*window), paragraph) << "a triple click took no paragraph";

    // A single click drops the selection to a caret again.
    userinput::click(*window, *word);
    settle();
    EXPECT_EQ(text->selectedRange().length, 0u);
}

TEST_F(HelpTextTest, ARightClickOffersCopyAndSelectAll) {
    ASSERT_NO_FATAL_FAILURE(showPage());
    userinput::doubleClick(*window, *word);
    settle();
    platform::Pasteboard::general()->clearContents();
    const auto inMenu = [&](const QString& item) {
        const auto choice = userinput::chooseInMenu(item);
        userinput::rightClick(*window, *word);
        return runUntil([&] { return choice->done(); }, std::chrono::seconds(5));
    };
    ASSERT_TRUE(inMenu("Copy")) << "a right click showed no Copy";
    settle();
    EXPECT_EQ(platform::Pasteboard::general()->stringForType(platform::pasteboardtype::string).value_or(""),
              "keyboard");
    ASSERT_TRUE(inMenu("Select All")) << "a right click showed no Select All";
    settle();
    EXPECT_EQ(text->selectedRange().location, 0u);
    EXPECT_EQ(text->selectedRange().length, text->string().size());
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(text));
}

// Many desktops have no tray (GNOME by default). The page claimed an icon
// in it all the same, and told only that "the hotkey and the main window
// still work", not how to reach the window without one. What a user reads
// there, and copies with Ctrl+A and Ctrl+C, holds on such a desktop.
TEST_F(HelpTextTest, ThePageTellsHowToReachFreltWhereTheDesktopHasNoTray) {
    platform::StatusBar::systemStatusBar()->setAvailable(false);
    ASSERT_NO_FATAL_FAILURE(showPage());
    userinput::click(*window, *word);
    settle();
    userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
    settle();
    const std::string page = copied(*window);
    for (const std::string says :
         {"Frelt waits in the background, with its icon in the status area of your desktop (the tray) where it has one.",
          "Where the desktop has no tray, Frelt shows no icon: its hotkey, or starting frelt again, brings up its "
          "window, and the menu at the top right of the window offers what the tray's menu does."})
        EXPECT_NE(page.find(says), std::string::npos) << page;
}
// Shift with the arrows, Home and End selects from where a click put the
// caret, as in every text of this desktop, so that a part of a page can be
// copied without the mouse: those keys did nothing on a text that can only
// be read, and Ctrl+C then copied nothing.
TEST_F(HelpTextTest, ShiftWithTheArrowsHomeAndEndSelectsFromTheCaretForCtrlC) {
    ASSERT_NO_FATAL_FAILURE(showPage());
    const std::string& all = text->string();
    const std::size_t caret = all.find("keyboard");
    const std::size_t paragraphEnd = all.find('\n', caret);
    ASSERT_NE(paragraphEnd, std::string::npos);
    const std::size_t nextParagraph = all.find_first_not_of('\n', paragraphEnd);
    const std::size_t nextLineEnd = all.find('\n', nextParagraph);
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    constexpr auto shift = Qt::ShiftModifier;
    constexpr auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        Keys keys;
        std::string selected;
    };
    const std::vector<Case> cases = {
        {"Shift+Right takes a character each", Keys(8, {Qt::Key_Right, shift}), "keyboard"},
        {"Shift+Left gives them back", {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Left, shift}}, "k"},
        {"Shift+Left from the caret goes backwards", {{Qt::Key_Left, shift}, {Qt::Key_Left, shift}}, "A "},
        {"Ctrl+Shift+Right takes words", {{Qt::Key_Right, ctrlShift}, {Qt::Key_Right, ctrlShift}}, "keyboard launcher"},
        {"Ctrl+Shift+Left takes the word before", {{Qt::Key_Left, ctrlShift}}, "A "},
        {"Shift+End goes to the end of the line", {{Qt::Key_End, shift}}, all.substr(caret, paragraphEnd - caret)},
        {"Shift+Home goes to its start", {{Qt::Key_Home, shift}}, "A "},
        {"Shift+Down takes the line below up to the same place",
         {{Qt::Key_End, shift}, {Qt::Key_Down, shift}, {Qt::Key_Down, shift}, {Qt::Key_End, shift}},
         all.substr(caret, nextLineEnd - caret)},
        {"Shift+Up comes back over them", {{Qt::Key_Down, shift}, {Qt::Key_Up, shift}, {Qt::Key_Right, shift}}, "k"},
        {"Ctrl+Shift+End takes the rest of the page", {{Qt::Key_End, ctrlShift}}, all.substr(caret)},
    };
    for (const auto& c : cases) {
        // The caret just before "keyboard", put there by a click.
        const auto before = pointOver(*text, caret, 0);
        ASSERT_TRUE(before) << c.name;
        userinput::click(*window, *before);
        settle();
        ASSERT_EQ(text->selectedRange().location, caret) << c.name;
        for (const auto& [key, modifiers] : c.keys) userinput::key(*window, key, modifiers);
        settle();
        EXPECT_EQ(copied(*window), c.selected) << c.name;
        text->scrollToBeginningOfDocument();
        settle();
    }
}

// A page reached by Tab, before any click, selects from its start, the part
// in sight, not from its far end.
TEST_F(HelpTextTest, ShiftWithTheArrowsSelectsFromTheStartOfAPageReachedByTab) {
    ASSERT_NO_FATAL_FAILURE(showPage());
    for (int presses = 0; presses < 5 && window->firstResponder() != std::static_pointer_cast<platform::Responder>(text);
         ++presses)
        userinput::key(*window, Qt::Key_Tab);
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(text)) << "Tab does not reach the text";
    for (int letter = 0; letter < 5; ++letter) userinput::key(*window, Qt::Key_Right, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(copied(*window), text->string().substr(0, 5));
    const auto clip = text->superview();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->bounds().minY(), 0) << "the page scrolled away from its start";
}

// Extending the selection with the keys past the part of the page in sight
// scrolls along with it, as a drag does.
TEST_F(HelpTextTest, ASelectionExtendedByTheKeysStaysInSight) {
    ASSERT_NO_FATAL_FAILURE(showPage());
    const auto clip = text->superview();
    ASSERT_TRUE(clip);
    userinput::click(*window, *word);
    const auto inSight = [&](std::size_t offset) {
        const auto at = pointOver(*text, offset, 0);
        return at && clip->convertRectToView(clip->bounds(), nullptr).contains(*at);
    };
    // Line by line down past the bottom of the part first in sight.
    for (int line = 0; line < 25; ++line) userinput::key(*window, Qt::Key_Down, Qt::ShiftModifier);
    settle();
    const std::size_t reached = text->selectedRange().location + text->selectedRange().length;
    ASSERT_LT(reached, text->string().size()) << "the page is too short to leave the part in sight";
    EXPECT_GT(clip->bounds().minY(), 0) << "the page did not scroll";
    EXPECT_TRUE(inSight(reached)) << "the line the selection reached is out of sight";
    userinput::key(*window, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_EQ(text->selectedRange().location + text->selectedRange().length, text->string().size());
    EXPECT_GE(clip->bounds().maxY(), text->frame().height() - 1) << "the end of the selection is out of sight";
    userinput::key(*window, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(text->selectedRange().location, 0u);
    EXPECT_EQ(clip->bounds().minY(), 0) << "the start of the selection is out of sight";
}

// A page read in a window made narrow takes more lines than it did: the
// lines past the height it opened with were neither drawn nor reached by
// scrolling, and the end of the page could not be read (nor selected).
TEST_F(HelpTextTest, APageInANarrowedWindowIsReadToItsEnd) {
    for (const auto kind : {FreltWindowEnum::info, FreltWindowEnum::versionHistory, FreltWindowEnum::versionedBackup}) {
        const auto page = FreltWindow::showWindow(false, kind);
        settle();
        ASSERT_TRUE(page && page->isVisible()) << rawValue(kind);
        const auto shown = pageText(*page);
        ASSERT_TRUE(shown) << rawValue(kind);
        // As the window manager does when the user drags a corner: the
        // window goes down to the least size it allows.
        widgetOf(*page)->resize(100, 100);
        settle();

        // The last paragraph, and its last word, as the page shows them.
        const std::string& all = shown->string();
        const std::size_t end = all.find_last_not_of("\n");
        ASSERT_NE(end, std::string::npos) << rawValue(kind);
        const std::size_t paragraphStart = all.rfind('\n', end) == std::string::npos ? 0 : all.rfind('\n', end) + 1;
        const std::string lastParagraph = all.substr(paragraphStart, end + 1 - paragraphStart);
        const std::size_t wordEnd = lastParagraph.find_last_not_of(".)!");
        const std::size_t wordStart = lastParagraph.find_last_of(' ', wordEnd) + 1;
        ASSERT_LT(wordStart, wordEnd) << lastParagraph;

        userinput::click(*page, shown->convertPointToWindow({4, 4}));
        userinput::key(*page, Qt::Key_End, Qt::ControlModifier);
        settle();
        const auto last = pointOver(*shown, paragraphStart + wordStart, wordEnd + 1 - wordStart);
        EXPECT_TRUE(last) << rawValue(kind) << ": the end of the page is not laid out";
        const auto clip = shown->superview();
        if (last && clip) {
            EXPECT_TRUE(clip->convertRectToView(clip->bounds(), nullptr).contains(*last))
                << rawValue(kind) << ": Ctrl+End does not show the end of the page";
            userinput::tripleClick(*page, *last);
            settle();
            EXPECT_EQ(copied(*page), lastParagraph) << rawValue(kind);
        }
        page->close();
        settle();
    }
}

}  // namespace
