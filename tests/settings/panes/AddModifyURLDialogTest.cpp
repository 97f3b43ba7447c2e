// The add or modify URL dialog: opened and filled by the URL handler, saving
// through it, its refusals, and the URL field's helpers.

#include "settings/panes/ConfigViewControllerAddModifyURL.h"

#include <gtest/gtest.h>

#include "PaneTestSupport.h"
#include "app/FreltWindowEnum.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/TextView.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "sources/urls/URLManager.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"
#include "support/KitHarness.h"

using namespace frelt;
using Dialog = ConfigViewControllerAddModifyURL;

namespace {

// Runs the add or modify URL dialog from the URL handler that opens it to the store that receives
// the result. A test lets the handler show the dialog, writes to its fields or types into them,
// and triggers the buttons by their action names. It then reads the store back as flat strings
// through entries(). Adding uses a window of its own, found by openDialog(), while the modifying
// test presents the dialog as a sheet and takes it from the presenter. Timers move on only with
// advance(), and work on other threads is awaited with drain() or runUntil().
class AddModifyURLDialogTest : public PaneTest {
protected:
    static std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    static DatastorageHandlerURLObjects& handler() { return *store()->URLHandler(); }

    // The dialog the handler opened in its own window.
    static std::shared_ptr<Dialog> openDialog() {
        // Hidden windows are passed over, because the dialog's window is reused and a closed one
        // must not count as open.
        for (const auto& window : platform::Application::shared()->windows())
            if (window->isVisible())
                if (auto dialog = std::dynamic_pointer_cast<Dialog>(window->contentViewController())) return dialog;
        return nullptr;
    }
    // A view that is in no window counts as not visible, so this can be asked after closing too.
    static bool dialogWindowVisible(const std::shared_ptr<Dialog>& dialog) {
        const auto window = dialog->view()->window();
        return window && window->isVisible();
    }
    static std::string text(const std::weak_ptr<CustomTextField>& field) { return field.lock()->stringValue(); }
    static void setText(const std::weak_ptr<CustomTextField>& field, const std::string& value) {
        field.lock()->setStringValue(value);
    }
    // A hidden label reads as empty whatever text it still holds, so an empty result means that
    // the user sees no message.
    static std::string error(const std::shared_ptr<Dialog>& dialog) {
        const auto label = dialog->errorLabel.lock();
        return label->isHidden() ? std::string() : label->stringValue();
    }
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (const auto& e : store()->allData()->toVector()) {
            std::string tags;
            for (const auto& t : e->tags()) tags += " #" + t;
            out.push_back(e->name() + " | " + e->path() + " | " + e->comment() + tags);
        }
        return out;
    }
};

TEST_F(AddModifyURLDialogTest, AddingProposesTheURLWithItsHostAndSavesTheTrimmedTextsWithTheTag) {
    handler().showAddURLDialog("https://www.example.org/page", nullptr, std::string("Work"));
    const auto dialog = openDialog();
    ASSERT_TRUE(dialog) << "the handler shows the dialog in its own window";
    EXPECT_EQ(text(dialog->textFieldSiteURL), "https://www.example.org/page");
    EXPECT_EQ(text(dialog->textFieldSiteTitle), "www.example.org");
    EXPECT_EQ(text(dialog->textFieldSiteComment), "");
    EXPECT_EQ(dialog->urlTextStats.lock()->stringValue(), "28 (max.: 3072)");

    setText(dialog->textFieldSiteTitle, "  Example\t");
    setText(dialog->textFieldSiteComment, " the start page ");
    // Created after the dialog was opened, so it counts only what saving posts.
    PostCounter posts(Notifications::datastorageURLAddedOrModified);
    dialog->performAction("buttonOKClick:", nullptr);
    // The blanks and the tab around the title and the comment are gone, and the tag given to the
    // handler was stored with the entry.
    EXPECT_EQ(entries(), std::vector<std::string>{"Example | https://www.example.org/page | the start page #Work"});
    EXPECT_EQ(posts.count, 1);
    EXPECT_FALSE(dialogWindowVisible(dialog)) << "a successful save closes the dialog";

    // Shown again for another link, it begins empty and forgot the tag.
    handler().showAddURLDialog("not a link", nullptr);
    // The same controller comes back, so texts and tag from the first use would still be there if
    // showing it did not reset them.
    const auto again = openDialog();
    ASSERT_EQ(again, dialog) << "the kind's one window is reused";
    EXPECT_EQ(text(again->textFieldSiteURL), "");
    EXPECT_EQ(text(again->textFieldSiteTitle), "");
    EXPECT_FALSE(again->newOrModifyTag.has_value());
    EXPECT_FALSE(again->urlTest.lock()->isEnabled());
}

TEST_F(AddModifyURLDialogTest, RefusalsShowTheirMessageForThreeSecondsAndKeepTheDialogOpen) {
    // The stored URL is in lower case and the third case below writes its host in capitals, so the
    // duplicate must be found regardless of case.
    store()->addToAllData(TableViewItem::initForURL("https://taken.example.org", "Taken", ""));
    handler().showAddURLDialog("", nullptr);
    const auto dialog = openDialog();
    ASSERT_TRUE(dialog);

    struct Case {
        const char* url;
        const char* title;
        const char* message;
    };
    // Each case fails one check only. The "tel:" URL can be evaluated but has no title, the second
    // has a title but no usable URL, and the third is complete but already stored.
    const Case cases[] = {
        {"tel:0123456789", "", "Please enter a title."},
        {"no scheme at all", "Title", "The URL cannot be evaluated. Please correct the URL."},
        {"https://TAKEN.example.org", "Mine", "An entry with this URL already exists ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        setText(dialog->textFieldSiteURL, c.url);
        setText(dialog->textFieldSiteTitle, c.title);
        dialog->performAction("buttonOKClick:", nullptr);
        EXPECT_EQ(error(dialog), c.message);
        EXPECT_EQ(dialog->errorLabel.lock()->textColor(), platform::Color::named("System", "systemRedColor"));
        EXPECT_TRUE(dialogWindowVisible(dialog));
        // Moves the clock to the moment the message is due to go, which also leaves no message
        // over for the next case.
        advance(3.0);
        EXPECT_EQ(error(dialog), "") << "the line goes after three seconds";
    }
    // Only the entry added at the start is there, so no refusal stored anything.
    EXPECT_EQ(entries().size(), 1u);

    // A second refusal within the three seconds: the first timer hides it early.
    setText(dialog->textFieldSiteURL, "tel:0123456789");
    setText(dialog->textFieldSiteTitle, "");
    dialog->performAction("buttonOKClick:", nullptr);
    advance(2.0);
    // The title is still empty here, yet the message below is about the URL, so the URL is checked
    // before the title.
    setText(dialog->textFieldSiteURL, "no scheme");
    dialog->performAction("buttonOKClick:", nullptr);
    EXPECT_EQ(error(dialog), "The URL cannot be evaluated. Please correct the URL.");
    // 2.0 and 1.0 seconds make the three seconds of the first refusal, while the second message
    // has been up for only one.
    advance(1.0);
    EXPECT_EQ(error(dialog), "");

    // A busy store refuses without a word.
    setText(dialog->textFieldSiteURL, "https://busy.example.org");
    // The state is busy only while the button is handled and goes back to idle at once, so the
    // cancel below meets a normal store.
    store()->setState(DatastorageState::rebuildData);
    dialog->performAction("buttonOKClick:", nullptr);
    store()->setState(DatastorageState::idle);
    EXPECT_EQ(error(dialog), "");
    EXPECT_TRUE(dialogWindowVisible(dialog));

    dialog->performAction("buttonCancelClick:", nullptr);
    EXPECT_FALSE(dialogWindowVisible(dialog));
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(AddModifyURLDialogTest, ModifyingAsASheetLoadsTheEntryAndChangesItOnlyWhenSomethingDiffers) {
    const auto entry = TableViewItem::initForURL("https://example.org/a", "A", "first");
    store()->addToAllData(entry);
    auto presenter = std::make_shared<platform::ViewController>();
    // The presenter is shown first so that the dialog has a view to be presented over as a sheet.
    show(presenter);

    handler().showModifyURLDialog(entry, presenter);
    ASSERT_EQ(presenter->presentedViewControllers().size(), 1u);
    const auto dialog = std::dynamic_pointer_cast<Dialog>(presenter->presentedViewControllers().front());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(text(dialog->textFieldSiteURL), "https://example.org/a");
    EXPECT_EQ(text(dialog->textFieldSiteTitle), "A");
    EXPECT_EQ(text(dialog->textFieldSiteComment), "first");

    // Stays in place for both saves in this test: the first must add nothing to the count, and the
    // second makes it 1.
    PostCounter posts(Notifications::datastorageURLAddedOrModified);
    dialog->performAction("buttonOKClick:", nullptr);
    EXPECT_EQ(posts.count, 0) << "nothing differed: the store is not touched";
    EXPECT_TRUE(presenter->presentedViewControllers().empty()) << "the sheet is dismissed";
    // The test still holds the controller, so the entry it refers to can be read after the sheet
    // has gone.
    EXPECT_EQ(dialog->referenceTableViewItem, nullptr) << "closing forgets the entry";

    handler().showModifyURLDialog(entry, presenter);
    const auto second = std::dynamic_pointer_cast<Dialog>(presenter->presentedViewControllers().at(0));
    setText(second->textFieldSiteURL, " https://example.org/b\t");
    // Only the URL and the title are changed. The comment is left alone and must come out of the
    // save as "first".
    setText(second->textFieldSiteTitle, "B ");
    second->performAction("buttonOKClick:", nullptr);
    // A single line proves that the existing entry was changed and no second one was added.
    EXPECT_EQ(entries(), std::vector<std::string>{"B | https://example.org/b | first"});
    EXPECT_EQ(posts.count, 1);
}

TEST_F(AddModifyURLDialogTest, TheTestButtonNeedsFourCharactersAndThePreviewWaitsForTheEndOfEditing) {
    const auto application = makeApplication("browser.desktop", "Browser");
    // Names the application that the preview must find for this site once the URL has been
    // entered.
    workspace->defaultApplications["https://example.org"] = platform::URL::fileURL(application);
    handler().showAddURLDialog("", nullptr);
    const auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    const auto window = dialog->view()->window();
    kit::makeKey(window);
    // The field takes the keyboard, so the typed characters go through a real edit instead of
    // being set from outside.
    window->makeFirstResponder(dialog->textFieldSiteURL.lock());
    EXPECT_TRUE(dialog->urlInsertPlaceholder.lock()->isEnabled()) << "usable while the URL is edited";

    kit::typeText("htt");
    EXPECT_FALSE(dialog->urlTest.lock()->isEnabled());
    EXPECT_EQ(dialog->urlTextStats.lock()->stringValue(), "3 (max.: 3072)");
    kit::typeText("ps://example.org");
    EXPECT_TRUE(dialog->urlTest.lock()->isEnabled());
    EXPECT_EQ(dialog->urlHostPath.lock()->stringValue(), "") << "no preview while typing";
    EXPECT_EQ(dialog->urlHostImage.lock()->image(), platform::Image::imageNamed("toolbar_question"));

    // Tab ends the edit, and that starts the search for the application.
    kit::pressKey(platform::keycode::tab, "\t");
    drain();  // the application is looked up on a worker
    EXPECT_EQ(dialog->urlHostPath.lock()->stringValue(), application);
    EXPECT_TRUE(dialog->urlTest.lock()->isEnabled());
    EXPECT_TRUE(dialog->urlInsertPlaceholder.lock()->isEnabled())
        << "still usable after Tab left the URL: the keyboard goes to the button that way";

    // Trying opens the trimmed URL and saves nothing.
    setText(dialog->textFieldSiteURL, "  https://example.org/x  ");
    dialog->performAction("buttonURLTestClick:", nullptr);
    // The opening may be handed on, so the loop waits for it. The list of calls is tested for
    // being empty first, because back() needs an element.
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty() && workspace->callDescriptions().back().find("openURL") == 0; }));
    EXPECT_NE(workspace->callDescriptions().back().find("https://example.org/x"), std::string::npos);
    EXPECT_TRUE(entries().empty());
}

TEST_F(AddModifyURLDialogTest, APlaceholderReplacesTheSelectionAndATemplateTheWholeURL) {
    auto manager = URLManager::shared();
    // The second template has no title, so the menu is left with one item.
    manager->urlTemplates = {std::make_shared<urlTemplateData>("Search", "https://search.example.org/?q=%%userInput%%"),
                             std::make_shared<urlTemplateData>("", "https://incomplete.example.org")};
    handler().showAddURLDialog("", nullptr);
    const auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->templateMenu->numberOfItems(), 1u) << "incomplete templates are not offered";
    EXPECT_EQ(dialog->placeholderMenu->itemAtIndex(1)->title(), "SelectFileObjects-Placeholder");

    const auto window = dialog->view()->window();
    kit::makeKey(window);
    window->makeFirstResponder(dialog->textFieldSiteURL.lock());
    kit::typeText("https://x.org/?f=ABC&g=1");
    const auto editor = dialog->textFieldSiteURL.lock()->currentEditor();
    ASSERT_TRUE(editor);
    editor->setSelectedRange({17, 3});
    // The choice is queued before the action, because the menu is answered while the action runs.
    script->chooseMenuItem("SelectFileObjects-Placeholder");
    dialog->performAction("buttonURLInsertPlaceholderClick:", nullptr);
    // Only the selected text gave way; what stands before and after it is unchanged.
    EXPECT_EQ(text(dialog->textFieldSiteURL), "https://x.org/?f=%%selectedFileObjects%%&g=1");
    EXPECT_TRUE(dialog->textFieldSiteURL.lock()->currentEditor()) << "the edit goes on";

    script->chooseMenuItem("Search");
    dialog->performAction("buttonURLReplaceWithTemplateClick:", nullptr);
    EXPECT_EQ(text(dialog->textFieldSiteURL), "https://search.example.org/?q=%%userInput%%");

    // An item left over from a longer list points nowhere: nothing changes.
    auto stale = std::make_shared<platform::MenuItem>();
    // The template menu has one item, so tag 5 lies well past its end.
    stale->setTag(5);
    dialog->performAction("mnu_ReplaceWithTemplate:", stale);
    dialog->performAction("mnu_InsertPlaceholder:", stale);
    EXPECT_EQ(text(dialog->textFieldSiteURL), "https://search.example.org/?q=%%userInput%%");
}

// The URL shows in the colours of its parts when the dialog opens, and takes
// new ones at every key while the edit and its cursor go on.
TEST_F(AddModifyURLDialogTest, TheURLIsColouredWhenShownAndAsItIsTyped) {
    // Expected colours come from the same parser, so the test proves that the field shows its
    // result and not which colours it picks.
    const URLAttributedStringParser parser;
    handler().showAddURLDialog("https://www.example.org/page", nullptr);
    const auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    const auto field = dialog->textFieldSiteURL.lock();
    EXPECT_EQ(field->attributedStringValue(), parser.attributedString("https://www.example.org/page"));

    const auto window = dialog->view()->window();
    kit::makeKey(window);
    window->makeFirstResponder(field);
    // Puts the cursor at the end of the URL, so the typed pieces are added to it and replace
    // nothing.
    kit::pressKey(platform::keycode::rightArrow);
    // Typed in pieces because the text is coloured anew in between. A cursor lost on the way would
    // put the next piece in the wrong place.
    for (const std::string typed : {"?", "q", "=", "%%userInput%%"}) kit::typeText(typed);
    const std::string url = "https://www.example.org/page?q=%%userInput%%";
    const auto editor = field->currentEditor();
    ASSERT_TRUE(editor) << "colouring ends no edit";
    // The pointer form of any_cast gives null for another type instead of throwing, so plain text
    // fails the check below.
    const auto* shown = std::any_cast<platform::AttributedString>(&editor->attributedString());
    ASSERT_TRUE(shown) << "the text being typed is coloured";
    EXPECT_EQ(*shown, parser.attributedString(url));
    // The URL has 44 characters, 28 from the start and 16 typed, so the cursor must stand at 44
    // with nothing selected.
    EXPECT_EQ(editor->selectedRange(), (platform::TextRange{url.size(), 0})) << "the cursor stays where typing left it";

    kit::pressKey(platform::keycode::tab, "\t");
    EXPECT_FALSE(field->currentEditor());
    EXPECT_EQ(field->attributedStringValue(), parser.attributedString(url));
    // The first percent sign is at position 31, right after "?q=", where the placeholder begins.
    EXPECT_EQ(field->attributedStringValue().attributesAt(url.find('%')).attributes.underlineStyle, 1)
        << "the placeholder is underlined";
}

}  // namespace
