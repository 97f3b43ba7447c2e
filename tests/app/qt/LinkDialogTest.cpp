// The link dialog shown by the Qt backend (offscreen) as the main window's
// menu opens it, and used from the keyboard: it fills its fields once
// shown, and the field it focused still takes what the user types.

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QRect>
#include <QScreen>

#include <memory>
#include <optional>
#include <string>

#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/Window.h"
#include "settings/panes/ConfigViewControllerAddModifyURL.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "sources/urls/URLManager.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"
#include "ShellWindowQtTest.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;

namespace {

class LinkDialogTest : public ShellWindowQtTest<FreltWindowEnum::addOrModifyURL> {
protected:
    // The dialog for a new link, opened with nothing in it, shown.
    std::shared_ptr<ConfigViewControllerAddModifyURL> openForNewLink() {
        DataStorage::shared()->URLHandler()->showAddURLDialog("", nullptr, std::nullopt);
        window = platform::Application::shared()->keyWindow();
        if (!window || !window->isVisible()) return nullptr;
        auto dialog = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(window->contentViewController());
        settle();
        return dialog;
    }
    // Pasted into the link field from the clipboard, as from a browser.
    void pasteLink(ConfigViewControllerAddModifyURL& dialog, const std::string& link) {
        userinput::click(*dialog.textFieldSiteURL.lock());
        QGuiApplication::clipboard()->setText(QString::fromStdString(link));
        userinput::key(*window, Qt::Key_V, Qt::ControlModifier);
        settle();
    }
    // Pasted over all that the link field holds.
    void pasteLinkOver(ConfigViewControllerAddModifyURL& dialog, const std::string& link) {
        userinput::click(*dialog.textFieldSiteURL.lock());
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(QString::fromStdString(link));
        userinput::key(*window, Qt::Key_V, Qt::ControlModifier);
        settle();
    }
    void forgetLinksAndClose() {
        DataStorage::shared()->allData()->removeAll();
        if (FreltWindow::registeredWindowController(FreltWindowEnum::addOrModifyURL))
            FreltWindow::closeWindow(FreltWindowEnum::addOrModifyURL);
        settle();
    }

    std::shared_ptr<platform::Window> window;
};

// The template and placeholder buttons' menus open below their button, as
// the tray's does, leaving it in sight; they opened over it. With the
// dialog at the screen's bottom they open above the button: asked for at a
// point below it, they went up just far enough to fit, over the button,
// whose next click then took the item under the pointer.
TEST_F(LinkDialogTest, TheTemplateAndPlaceholderMenusOpenClearOfTheirButton) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect room = screen->availableGeometry();
    // The built-in templates: a menu taller than the room below the
    // template button when the dialog is at the screen's bottom.
    URLManager::shared()->buildDefaultTemplates();
    const struct {
        const char* name;
        bool atBottom;
    } cases[] = {{"where the dialog opens", false}, {"the dialog at the screen's bottom", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dialog = openForNewLink();
        ASSERT_TRUE(dialog);
        if (c.atBottom) {
            const platform::Rect frame = window->frame();
            window->setFrameOrigin({frame.minX(), double(room.top() + room.height()) - frame.height()});
            settle();
        }
        // The placeholder button works while the link field is being edited.
        userinput::click(*dialog->textFieldSiteURL.lock());
        settle();
        for (const auto& button : {dialog->urlReplaceWithTemplate.lock(), dialog->urlInsertPlaceholder.lock()}) {
            ASSERT_TRUE(button && button->isEnabled());
            const auto onScreen = button->frameInScreen();
            ASSERT_TRUE(onScreen.has_value());
            const QRect buttonRect =
                QRectF(onScreen->minX(), onScreen->minY(), onScreen->width(), onScreen->height()).toAlignedRect();
            QRect shownAt;
            const auto look = userinput::lookInMenu([&](QMenu& shown) { shownAt = shown.geometry(); });
            userinput::click(*button);
            settle();
            ASSERT_TRUE(look->done()) << "no menu opened";
            EXPECT_FALSE(shownAt.intersects(buttonRect)) << "the menu covers its button";
            EXPECT_TRUE(room.contains(shownAt)) << "the menu leaves the screen";
            if (!c.atBottom) EXPECT_GT(shownAt.top(), buttonRect.bottom());
        }
        forgetLinksAndClose();
    }
}

TEST_F(LinkDialogTest, TypingGoesIntoTheTitleFieldAsSoonAsTheDialogShows) {
    for (const std::string url : {"", "https://example.org/page"}) {
        SCOPED_TRACE(url.empty() ? "empty" : url);
        DataStorage::shared()->URLHandler()->showAddURLDialog(url, nullptr, std::nullopt);
        const auto window = platform::Application::shared()->keyWindow();
        ASSERT_TRUE(window && window->isVisible());
        const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(window->contentViewController());
        ASSERT_TRUE(dialog);
        const auto title = dialog->textFieldSiteTitle.lock();
        ASSERT_TRUE(title);
        settle();

        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::type(*window, "Animal Finder");
        EXPECT_EQ(title->stringValue(), "Animal Finder") << "the typing went elsewhere";
        FreltWindow::closeWindow(FreltWindowEnum::addOrModifyURL);
        settle();
    }
}

// Links are pasted as a browser's address bar shows them, with letters
// outside ASCII. The dialog's Test button opens the link in the form a URL
// holds it (the host's name in its ASCII form, other text percent-encoded);
// OK keeps it as it was pasted.
TEST_F(LinkDialogTest, APastedLinkWithNonASCIITextOpensAndIsKeptAsPasted) {
    struct Case {
        std::string pasted, opened;
    };
    const std::vector<Case> cases{
        {"https://de.example.org/wiki/Stra\u00dfe", "https://de.example.org/wiki/Stra%C3%9Fe"},
        {"https://de.example.org/w/index.php?search=Gr\u00f6\u00dfe&lang=de#\u00dcbersicht",
         "https://de.example.org/w/index.php?search=Gr%C3%B6%C3%9Fe&lang=de#%C3%9Cbersicht"},
        {"https://b\u00fccher.example:8080/\u00e9t\u00e9", "https://xn--bcher-kva.example:8080/%C3%A9t%C3%A9"},
        {"https://de.example.org/wiki/Stra%C3%9Fe", "https://de.example.org/wiki/Stra%C3%9Fe"},
    };
    const auto workspace = std::static_pointer_cast<platform::RecordingWorkspace>(platform::Workspace::shared());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        const auto dialog = openForNewLink();
        ASSERT_TRUE(dialog);
        userinput::type(*window, "Strasse");
        pasteLink(*dialog, c.pasted);
        ASSERT_EQ(dialog->textFieldSiteURL.lock()->stringValue(), c.pasted);

        workspace->clearCalls();
        QString refused;  // an alert instead of the opening
        const auto answer = userinput::pressInMessageBox("OK", &refused);
        userinput::click(*dialog->urlTest.lock());
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
        ASSERT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
            << "Test opened nothing";
        EXPECT_EQ(workspace->callDescriptions(), std::vector<std::string>{"openURL " + c.opened + " with configuration"});

        std::shared_ptr<platform::View> ok;
        window->contentView()->forEachInTree([&](platform::View& v) {
            if (auto* button = dynamic_cast<platform::Button*>(&v); button && button->title() == "OK")
                ok = std::static_pointer_cast<platform::View>(v.shared_from_this());
        });
        ASSERT_TRUE(ok);
        userinput::click(*ok);
        settle();
        const auto entry = DataStorage::shared()->entryWithPath(c.pasted);
        ASSERT_TRUE(entry) << "OK did not keep the link as pasted";
        EXPECT_EQ(entry->name(), "Strasse");
        forgetLinksAndClose();
    }
}

// A link given no title is named by its host, as a person reads it: an
// internationalised name in its own letters, not in its ASCII form.
TEST_F(LinkDialogTest, ALinkWithoutTitleIsNamedByItsHostAsItReads) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://b\u00fccher.example/neu", "b\u00fccher.example"},
        {"https://xn--bcher-kva.example:8080/", "b\u00fccher.example"},
        {"https://example.org/page", "example.org"},
        {"https://xn--zz.example/", "xn--zz.example"},  // no valid name: as it stands
    };
    for (const auto& [pasted, name] : cases) {
        SCOPED_TRACE(pasted);
        const auto dialog = openForNewLink();
        ASSERT_TRUE(dialog);
        pasteLink(*dialog, pasted);
        userinput::key(*window, Qt::Key_Return);
        settle();
        const auto entry = DataStorage::shared()->entryWithPath(pasted);
        ASSERT_TRUE(entry) << "the link was not kept";
        EXPECT_EQ(entry->name(), name);
        forgetLinksAndClose();
    }
}

// Links copied from a web page or a chat often come with no-break or other
// spaces around them, which look like any space: they are left out as
// spaces are, so the link is kept. They made it "cannot be evaluated".
TEST_F(LinkDialogTest, SpacesOfAnyKindAroundAPastedLinkAreLeftOut) {
    const std::string link = "https://spaced.example.org/page?q=1";
    const std::pair<const char*, std::string> cases[] = {
        {"no-break spaces", "\u00a0" + link + "\u00a0"},
        {"thin and ideographic spaces", "\u2009\u2009" + link + "\u3000"},
        {"plain spaces and a tab", " \t" + link + "  "},
    };
    for (const auto& [name, pasted] : cases) {
        SCOPED_TRACE(name);
        const auto dialog = openForNewLink();
        ASSERT_TRUE(dialog);
        userinput::type(*window, "Spaced");
        pasteLink(*dialog, pasted);
        userinput::key(*window, Qt::Key_Return);
        settle();
        EXPECT_EQ(dialog->errorLabel.lock()->stringValue(), "");
        const auto entry = DataStorage::shared()->entryWithPath(link);
        ASSERT_TRUE(entry) << "the link was not kept";
        EXPECT_EQ(entry->path(), link);
        EXPECT_EQ(entry->name(), "Spaced");
        forgetLinksAndClose();
    }
}

// A link changed in the dialog to the URL another entry holds is refused
// as adding it is: also when the two differ only in letter case, or in how
// an accented letter is composed (one character, or a letter and its
// accent, as text pasted from another program may have it).
TEST_F(LinkDialogTest, ALinkIsNotChangedToTheURLOfAnotherEntry) {
    struct Case {
        const char* name;
        std::string held, pasted;
    };
    const Case cases[] = {
        {"letter case", "https://example.org/Caf\u00e9", "https://EXAMPLE.org/caf\u00c9"},
        {"composed and decomposed", "https://example.org/caf\u00e9", "https://example.org/cafe\u0301"},
        {"decomposed and composed", "https://example.org/cafe\u0301", "https://example.org/caf\u00e9"},
    };
    const auto handler = DataStorage::shared()->URLHandler();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(handler->addURLToDatabase(c.held, "Held", "", std::nullopt), AddModifyURLResult::success);
        ASSERT_EQ(handler->addURLToDatabase("https://example.org/mine", "Mine", "", std::nullopt),
                  AddModifyURLResult::success);
        const auto mine = DataStorage::shared()->entryWithPath("https://example.org/mine");
        ASSERT_TRUE(mine);

        handler->showModifyURLDialog(mine, nullptr);
        window = platform::Application::shared()->keyWindow();
        ASSERT_TRUE(window && window->isVisible());
        const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(window->contentViewController());
        ASSERT_TRUE(dialog);
        settle();
        pasteLinkOver(*dialog, c.pasted);
        userinput::key(*window, Qt::Key_Return);
        settle();
        EXPECT_TRUE(window->isVisible()) << "the dialog closed as if the link had been changed";
        EXPECT_EQ(dialog->errorLabel.lock()->stringValue(), L10n::addModifyUrl_EntryAlreadyExists.value());
        EXPECT_EQ(mine->path(), "https://example.org/mine");

        // Added anew, it is refused the same way.
        FreltWindow::closeWindow(FreltWindowEnum::addOrModifyURL);
        settle();
        const auto added = openForNewLink();
        ASSERT_TRUE(added);
        userinput::type(*window, "Twin");
        pasteLinkOver(*added, c.pasted);
        userinput::key(*window, Qt::Key_Return);
        settle();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(added->errorLabel.lock()->stringValue(), L10n::addModifyUrl_EntryAlreadyExists.value());
        EXPECT_EQ(DataStorage::shared()->allData()->count(), 2u);
        forgetLinksAndClose();
    }
}

}  // namespace
