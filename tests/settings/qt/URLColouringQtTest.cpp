// URLs in colour as a person sees them, on the Qt backend (offscreen): the
// link dialog's URL field typed into with real keys shows the parts of the
// URL in their colours in the line edit that edits it, and the URL
// templates table draws its URLs in colour.

#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <string>

#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/qt/QtGraphicsContext.h"
#include "settings/panes/ConfigViewControllerAddModifyURL.h"
#include "settings/panes/ConfigViewControllerURLTemplates.h"
#include "settings/panes/PaneScenes.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "sources/urls/URLManager.h"
#include "store/DataStorage.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;

namespace {

// The recording workspace and the headless hotkey service become the shared ones before
// FreltManager is asked for, so whatever runs from there on meets them instead of the platform's
// own services. The expected colours come from the parser itself, not from numbers written in the
// tests.
class URLColouringQtTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        platform::Workspace::setShared(platform::RecordingWorkspace::make());
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        registerInterfaceResources();
        installShellRequests();
        (void)FreltManager::shared();
    }

    // How the colour of a rule of the parser looks on screen.
    static QColor onScreen(const platform::TextAttributes& rule, const platform::Window& window) {
        // A rule passed here must have a foreground colour, since it is dereferenced unchecked. It
        // is resolved for the window's current appearance, so the expected colour follows a light
        // or dark look.
        return platform::qt::qColor(*rule.foregroundColor, window.effectiveAppearance());
    }
    // The pixels of `image` within `rect` (all of it when empty) that have
    // about `colour`: the cores of glyphs drawn in it.
    static int pixelsOf(const QImage& image, const QColor& colour, QRect rect = {}) {
        // An empty rectangle means the whole image, also when it was worked out from a view
        // without any size.
        if (rect.isEmpty()) rect = image.rect();
        // Clipping keeps pixelColor within the image. A rectangle wholly outside it becomes empty,
        // the loops do not run and the count is 0.
        rect = rect.intersected(image.rect());
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                // The three channel differences are added up and may reach 60 in total. Against
                // (200, 40, 40) a pixel of (180, 60, 50) differs by 20 + 20 + 10 = 50 and counts,
                // while one that is 30 off in each channel differs by 90 and does not. This drops
                // the smoothed edges of glyphs, which blend into the background.
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <=
                    60)
                    ++n;
            }
        return n;
    }
    // Answers the first visible line edit, so it names the right one only while a single field of
    // the window is being edited. Null means that none is shown.
    static QLineEdit* visibleLineEdit(platform::Window& window) {
        for (auto* line : widgetOf(window)->findChildren<QLineEdit*>())
            if (line->isVisible()) return line;
        return nullptr;
    }

    const URLAttributedStringParser parser;
};

TEST_F(URLColouringQtTest, TheLinkDialogColoursTheURLWhileItIsTyped) {
    DataStorage::shared()->URLHandler()->showAddURLDialog("", nullptr);
    settle();
    std::shared_ptr<ConfigViewControllerAddModifyURL> dialog;
    // The dialog is looked up among the open windows by the type of its content controller; if
    // several matched, the last one would be taken.
    for (const auto& window : platform::Application::shared()->windows())
        if (auto d = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(window->contentViewController()))
            dialog = d;
    ASSERT_TRUE(dialog);
    const auto window = dialog->view()->window();
    ASSERT_TRUE(window && window->isVisible());
    const auto field = dialog->textFieldSiteURL.lock();

    userinput::click(*field);
    // The keys below are sent to the window, not to the field, so the field must have its editor
    // before typing starts.
    ASSERT_TRUE(runUntil([&] { return field->currentEditor() != nullptr; })) << "a click did not edit the URL";
    // This URL has all four parts whose colours are checked below: scheme, host, query and
    // placeholder.
    const std::string url = "https://example.org/find?q=%%userInput%%";
    userinput::type(*window, QString::fromStdString(url));
    settle();

    const auto editor = field->currentEditor();
    ASSERT_TRUE(editor) << "typing ended the edit";
    EXPECT_EQ(editor->string(), url);
    // The pointer form of any_cast gives null instead of throwing when the editor holds some other
    // type, which the assertion then reports.
    const auto* styled = std::any_cast<platform::AttributedString>(&editor->attributedString());
    ASSERT_TRUE(styled);
    // Text coloured key by key must end up equal to the whole URL parsed in one go.
    EXPECT_EQ(*styled, parser.attributedString(url));

    // What the line edit shows: every part in its colour.
    QLineEdit* line = visibleLineEdit(*window);
    ASSERT_TRUE(line) << "no line edit edits the field";
    EXPECT_EQ(line->text().toStdString(), url);
    const QImage shown = line->grab().toImage();
    for (const auto& [part, rule] :
         {std::pair{"scheme", parser.attributedStringKeysScheme}, std::pair{"host", parser.attributedStringKeysDomain},
          std::pair{"query", parser.attributedStringKeysQuery},
          std::pair{"placeholder", parser.attributedStringKeysPlaceholder}}) {
        // Few pixels of thin glyphs reach the full colour, so three are enough to show that the
        // part is drawn in it.
        EXPECT_GE(pixelsOf(shown, onScreen(rule, *window)), 3) << "the " << part << " is not drawn in its colour";
    }

    // Deleting the query takes its colours away as it goes.
    for (int i = 0; i < int(url.size() - url.find('?')); ++i) userinput::key(*window, Qt::Key_Backspace);
    settle();
    // The '?' is at index 24 of the 40 characters, so 16 Backspaces removed it and all that
    // follows, leaving the first 24.
    EXPECT_EQ(line->text().toStdString(), "https://example.org/find");
    const QImage shorter = line->grab().toImage();
    // Zero can be expected only while nothing else in the line is drawn within 60 of the
    // placeholder's colour.
    EXPECT_EQ(pixelsOf(shorter, onScreen(parser.attributedStringKeysPlaceholder, *window)), 0);
    EXPECT_GE(pixelsOf(shorter, onScreen(parser.attributedStringKeysScheme, *window)), 3);

    // The title is plain text: no colours carried over to its editor.
    const auto title = dialog->textFieldSiteTitle.lock();
    userinput::click(*title);
    ASSERT_TRUE(runUntil([&] { return title->currentEditor() != nullptr; }));
    // The text typed is itself a URL, so a title field that ran the parser would show the scheme's
    // colour.
    userinput::type(*window, "https://plain.example.org");
    settle();
    // The edit has moved to another field, so the line edit is looked up again instead of reusing
    // the earlier pointer.
    QLineEdit* titleLine = visibleLineEdit(*window);
    ASSERT_TRUE(titleLine);
    EXPECT_EQ(pixelsOf(titleLine->grab().toImage(), onScreen(parser.attributedStringKeysScheme, *window)), 0)
        << "the title field shows colours";
}

TEST_F(URLColouringQtTest, TheTemplatesTableDrawsItsURLsInColour) {
    // The list is replaced before the pane is created, so row 0 of its table is this template.
    URLManager::shared()->urlTemplates = {std::make_shared<urlTemplateData>("Wiki", "https://wiki.example.org/?s=%%userInput%%")};
    const auto pane = instantiateScene<ConfigViewControllerURLTemplates>("ConfigSettings",
                                                                         ConfigViewControllerURLTemplates::sceneIdentifier);
    ASSERT_TRUE(pane);
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 800, 600), platform::stylemask::titled);
    // The test owns the window through its shared pointer, so the close at the end must not
    // release it too.
    window->setReleasedWhenClosed(false);
    window->setContentViewController(pane);
    window->makeKeyAndOrderFront(nullptr);
    settle();
    const auto table = pane->tableviewURLTemplates.lock();
    ASSERT_TRUE(table);
    const auto row = std::dynamic_pointer_cast<TableViewCellConfigURLTemplate>(table->viewAtColumn(0, 0, true));
    ASSERT_TRUE(row);
    const auto url = row->textfieldURL.lock(), title = row->textfieldTitle.lock();
    // Gives a view's place in the picture of the whole window. toAlignedRect rounds outwards so no
    // edge pixel is lost: x 10.4 with width 20.2 ends at 30.6 and becomes 10 to 31.
    const auto rectOf = [](const platform::View& view) {
        const auto origin = view.convertPointToWindow({0, 0});
        return QRectF(origin.x, origin.y, view.bounds().width(), view.bounds().height()).toAlignedRect();
    };
    const QImage picture = widgetOf(*window)->grab().toImage();
    for (const auto* rule : {&parser.attributedStringKeysScheme, &parser.attributedStringKeysDomain,
                             &parser.attributedStringKeysQuery, &parser.attributedStringKeysPlaceholder})
        EXPECT_GE(pixelsOf(picture, onScreen(*rule, *window), rectOf(*url)), 3);
    // The title cell of the same row is the counter-check: colour found there would not come from
    // the URL.
    EXPECT_EQ(pixelsOf(picture, onScreen(parser.attributedStringKeysScheme, *window), rectOf(*title)), 0);
    window->close();
}

}  // namespace
