/*
 * Builds the views of three list panes and of the link dialog in code, and registers a factory for
 * each with the scene registry. Registering builds only the two small images; a scene's views come
 * into being when the scene is asked for and its layout function runs on the new controller. The
 * list panes share one path: layOutListPane makes the views and sets the root, then layOutPane
 * registers the cell factory and fills the controller's outlets. Tables, segments and cell fields
 * are held weakly by their outlets, so it is the view tree that keeps them alive. Frames count y
 * downwards from the top.
 */
#include "settings/panes/PaneScenes.h"

#include <string>

#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "platform/appkit/BezierPath.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/Window.h"
#include "settings/panes/ConfigViewControllerAddModifyURL.h"
#include "settings/panes/ConfigViewControllerSandboxAccess.h"
#include "settings/panes/ConfigViewControllerSearchScope.h"
#include "settings/panes/ConfigViewControllerURLTemplates.h"
#include "settings/panes/PaneSupport.h"

namespace frelt {

using platform::Rect;

namespace {

// Has to equal the storyboardName of ConfigTabViewController_Settings, which looks these scenes
// up; a pane that is not found there gets no tab and raises no error.
constexpr const char* settingsStoryboard = "ConfigSettings";
// A starting size only: the settings window gives the pane another frame later, and the
// autoresizing masks set below carry the parts along.
constexpr double paneWidth = 800, paneHeight = 600;
constexpr double listWidth = 470, margin = 20, rowHeight = 28;
constexpr double segmentsHeight = 24;

// The parts every list pane has: the list on the left with its add and
// remove segments beneath, the help text on the right.
struct ListPane {
    // Strong pointers hold the new views until layOutPane has filled the outlets; after that the
    // root, held by the controller as its view, owns the rest.
    std::shared_ptr<platform::View> root;
    std::shared_ptr<platform::TableView> table;
    std::shared_ptr<platform::SegmentedControl> segments;
    std::shared_ptr<CustomMarkdownTextView> help;
};

// The controller must already be owned by a shared_ptr, because shared_from_this is called for the
// segments' target; this cannot run from a constructor.
ListPane layOutListPane(platform::ViewController& controller) {
    using namespace platform::autoresizing;
    ListPane pane;
    pane.root = std::make_shared<platform::View>(Rect(0, 0, paneWidth, paneHeight));

    // With the numbers above, 600 - 40 - 24 - 8 gives a list 528 high. It ends at y 548, the
    // segments follow at 556 and end at 580, which leaves the bottom margin of 20.
    const double listHeight = paneHeight - 2 * margin - segmentsHeight - 8;
    auto scroll = std::make_shared<platform::ScrollView>(Rect(margin, margin, listWidth, listHeight));
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(platform::BorderType::bezelBorder);
    // Only the height follows the pane. The width stays at 470, so extra width goes to the help
    // text.
    scroll->setAutoresizingMask(heightSizable);
    pane.table = std::make_shared<platform::TableView>(Rect(0, 0, listWidth, listHeight));
    auto column = std::make_shared<platform::TableColumn>("PaneColumn");
    column->setWidth(listWidth);
    pane.table->addTableColumn(column);
    pane.table->setHeaderView(nullptr);
    pane.table->setRowHeight(rowHeight);
    scroll->setDocumentView(pane.table);
    pane.root->addSubview(scroll);

    pane.segments = std::make_shared<platform::SegmentedControl>(
        Rect(margin, margin + listHeight + 8, 2 * 32, segmentsHeight));
    pane.segments->setSegmentCount(2);
    pane.segments->setLabel("+", 0);
    pane.segments->setLabel("\u2212", 1);
    pane.segments->setToolTip("Add", 0);
    pane.segments->setToolTip("Remove", 1);
    // A new table has no selected row, so removing starts disabled;
    // panes::enableRemoveWhileSelected sets this same segment, index 1, from the selection.
    pane.segments->setEnabled(false, 1);
    // The segments act as push buttons and neither stays down; panes::onSegment reads from the
    // control which one was pressed.
    pane.segments->setTrackingMode(platform::SegmentSwitchTracking::momentary);
    pane.segments->setTarget(controller.shared_from_this());
    // The action is a name, so each controller laid out here has to answer to exactly this one.
    pane.segments->setAction("actionButtonsClick:");
    // The space above gives way, which keeps the segments at the bottom edge right under the
    // stretching list.
    pane.segments->setAutoresizingMask(minYMargin);
    pane.root->addSubview(pane.segments);

    // The help begins at 20 + 470 + 20 = 510 and is 800 - 510 - 20 = 270 wide and 560 high, the
    // full height between the margins.
    const double helpX = margin + listWidth + margin;
    auto helpScroll = std::make_shared<platform::ScrollView>(
        Rect(helpX, margin, paneWidth - helpX - margin, paneHeight - 2 * margin));
    helpScroll->setHasVerticalScroller(true);
    helpScroll->setAutoresizingMask(widthSizable | heightSizable);
    helpScroll->setDrawsBackground(false);
    pane.help = std::make_shared<CustomMarkdownTextView>(Rect(0, 0, paneWidth - helpX - margin, paneHeight - 2 * margin));
    helpScroll->setDocumentView(pane.help);
    pane.root->addSubview(helpScroll);

    // The root is set before returning, so a caller can add views of its own through
    // controller.view(), as layOutURLTemplates does.
    controller.setView(pane.root);
    return pane;
}

// A path cut short to fit its place shows in full while the pointer rests
// on it: the lists are as wide as the window, which does not grow, so the
// end of a long path, the folder itself, could be read nowhere.
class PathLabel : public platform::TextField {
public:
    using platform::TextField::TextField;
    // A tooltip set on purpose wins. Otherwise the full text is returned only when it needs more
    // width than the label has: a path 500 wide in a label of 436 shows, one 300 wide gives an
    // empty string. Both widths are read at the time of the call, so a changed path or frame needs
    // no update here.
    std::string shownToolTip() const override {
        if (!toolTip().empty()) return toolTip();
        return intrinsicContentSize().width > bounds().width() ? cell()->stringValue() : std::string();
    }
};

// A plain, flat label for the location rows and for the application path in the dialog; PathLabel
// adds the tooltip of a cut path.
std::shared_ptr<platform::TextField> pathLabel(Rect frame) {
    auto label = std::make_shared<PathLabel>(frame);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setFont(platform::Font::systemFont(13));
    return label;
}

// --- the rows

std::shared_ptr<platform::View> makeURLTemplateCell() {
    auto cell = std::make_shared<TableViewCellConfigURLTemplate>(Rect(0, 0, listWidth, rowHeight));
    // Adding the field to the cell is what keeps it alive, as the cell's outlets below are weak
    // and the local pointers end with this function.
    auto field = [&](Rect frame, const char* placeholder) {
        auto f = std::make_shared<CustomTextField>(frame);
        f->setEditable(true);
        f->setBezeled(false);
        f->setDrawsBackground(false);
        f->setPlaceholderString(placeholder);
        cell->addSubview(f);
        return f;
    };
    // The title takes 4 to 154 and the URL 160 to 466, which leaves 4 at the right edge of the 470
    // wide row.
    auto title = field(Rect(4, 4, 150, rowHeight - 8), "Title");
    auto url = field(Rect(160, 4, listWidth - 164, rowHeight - 8), "URL");
    url->setFont(platform::Font::monospacedSystemFont(12, platform::FontWeight::Regular));
    // Only the URL field widens with the row; the title keeps its 150.
    url->setAutoresizingMask(platform::autoresizing::widthSizable);
    cell->textfieldTitle = title;
    cell->textfieldURL = url;
    cell->setTextField(title);
    return cell;
}

std::shared_ptr<platform::View> makeSandboxAccessCell() {
    auto cell = std::make_shared<TableViewCellConfigSandboxAccess>(Rect(0, 0, listWidth, rowHeight));
    auto image = std::make_shared<platform::ImageView>(Rect(4, 4, 20, 20));
    // The image ends at 24, so the label starts 6 after it and runs to 466.
    auto label = pathLabel(Rect(30, 5, listWidth - 34, rowHeight - 8));
    cell->addSubview(image);
    cell->addSubview(label);
    cell->imageViewSandboxPath = image;
    cell->labelSandboxPath = label;
    cell->setImageView(image);
    cell->setTextField(label);
    return cell;
}

std::shared_ptr<platform::View> makeSearchScopeCell() {
    auto cell = std::make_shared<TableViewCellConfigSearchScope>(Rect(0, 0, listWidth, rowHeight));
    auto image = std::make_shared<platform::ImageView>(Rect(4, 4, 20, 20));
    // The label is 80 shorter than in the sandbox row and ends at 386, clear of the button that
    // begins at 390. The space stays reserved while the button is hidden.
    auto label = pathLabel(Rect(30, 5, listWidth - 34 - 80, rowHeight - 8));
    // The cell is the button's target, so the click reaches the very row it belongs to and no row
    // number has to be looked up.
    auto lock = addButton(*cell, "Allow\u2026", Rect(listWidth - 80, 3, 76, rowHeight - 6), cell,
                          "btnAccessLockedClick:");
    lock->setToolTip("Allow access to this folder");
    lock->setHidden(true);
    cell->addSubview(image);
    cell->addSubview(label);
    cell->imageViewSearchscopePath = image;
    cell->labelSearchScopePath = label;
    cell->btnAccessLocked = lock;
    cell->setImageView(image);
    cell->setTextField(label);
    return cell;
}

// --- the panes

// Lays out a list pane and connects its outlets, whose names differ from
// pane to pane.
template <class Controller>
void layOutPane(Controller& controller, const char* cellIdentifier, std::shared_ptr<platform::View> (*makeCell)(),
                std::weak_ptr<platform::TableView> Controller::*table,
                std::shared_ptr<CustomMarkdownTextView> Controller::*help) {
    // The layout has to come first, since it makes the views that the lines below store.
    auto pane = layOutListPane(controller);
    // Cells are made under this identifier, so the controller must ask the table for the same one;
    // the callers pass the constant of the cell class.
    pane.table->registerViewFactory(cellIdentifier, makeCell);
    controller.*table = pane.table;
    // This outlet is reached by its name, so a controller used with this template needs a member
    // actionButtons. The table and help outlets are named differently and come in as pointers to
    // members.
    controller.actionButtons = pane.segments;
    controller.*help = pane.help;
}

// Adds the problem line to the common layout. layOutPane must run first, because both the
// segments' frame and the root view come from it.
void layOutURLTemplates(ConfigViewControllerURLTemplates& c) {
    layOutPane(c, TableViewCellConfigURLTemplate::identifier, makeURLTemplateCell,
               &ConfigViewControllerURLTemplates::tableviewURLTemplates,
               &ConfigViewControllerURLTemplates::markdownTextview);
    // Up to three lines beside the segments, in red, for what is wrong with
    // a template.
    const auto segments = c.actionButtons.lock();
    const Rect beside = segments->frame();
    // The segments end at 84, so the text starts at 96 and is 490 - 96 = 394 wide, flush with the
    // right edge of the list. It covers y 554 to 598, within the 600 of the pane.
    const double x = beside.maxX() + 12;
    auto problem = platform::TextField::label("");
    problem->setFrame(Rect(x, beside.minY() - 2, margin + listWidth - x, 44));
    problem->setFont(platform::Font::systemFont(11));
    problem->setTextColor(panes::errorTextColor());
    problem->setMaximumNumberOfLines(3);
    // The same mask as the segments have, so both move together when the pane changes height.
    problem->setAutoresizingMask(platform::autoresizing::minYMargin);
    problem->setHidden(true);
    c.view()->addSubview(problem);
    c.problemLabel = problem;
}

void layOutSandboxAccess(ConfigViewControllerSandboxAccess& c) {
    layOutPane(c, TableViewCellConfigSandboxAccess::identifier, makeSandboxAccessCell,
               &ConfigViewControllerSandboxAccess::tableViewSandboxAccess,
               &ConfigViewControllerSandboxAccess::markDownTextView);
}

void layOutSearchScope(ConfigViewControllerSearchScope& c) {
    layOutPane(c, TableViewCellConfigSearchScope::identifier, makeSearchScopeCell,
               &ConfigViewControllerSearchScope::tableViewSpotlightSearchScope,
               &ConfigViewControllerSearchScope::markDownTextView);
}

// --- the dialog

constexpr double dialogWidth = 750, dialogHeight = 325;

// Lays out the dialog at its fixed size and fills the controller's outlets. Like the panes, it
// needs a controller already owned by a shared_ptr, as that is the target of the buttons.
void layOutAddModifyURL(ConfigViewControllerAddModifyURL& controller) {
    auto root = std::make_shared<platform::View>(Rect(0, 0, dialogWidth, dialogHeight));
    const auto target = controller.shared_from_this();
    // The fields are 750 - 110 - 24 = 616 wide and end 24 before the right edge, where the button
    // rows end too.
    const double labelX = 24, fieldX = 110, fieldWidth = dialogWidth - fieldX - 24;
    auto caption = [&](const char* text, double y) {
        auto label = platform::TextField::label(text);
        // Captions end 8 before the fields, and the 3 added to y lines their text up with that of
        // the 26 high field.
        label->setFrame(Rect(labelX, y + 3, fieldX - labelX - 8, 20));
        label->setAlignment(platform::TextAlignment::Right);
        root->addSubview(label);
    };
    auto field = [&](double y, double width, const char* placeholder) {
        auto f = std::make_shared<CustomTextField>(Rect(fieldX, y, width, 26));
        f->setEditable(true);
        f->setPlaceholderString(placeholder);
        root->addSubview(f);
        return f;
    };

    auto heading = platform::TextField::label("Link");
    heading->setFrame(Rect(labelX, 22, 400, 24));
    heading->setFont(platform::Font::boldSystemFont(16));
    root->addSubview(heading);

    caption("Title", 62);
    auto title = field(62, fieldWidth, "Title (the link's host when left empty)");
    caption("URL", 98);
    auto url = field(98, fieldWidth, "https://example.org/search?q=%%userInput:Question%%");
    url->setFont(platform::Font::monospacedSystemFont(12, platform::FontWeight::Regular));

    auto stats = platform::TextField::label("");
    stats->setFrame(Rect(fieldX, 128, 160, 18));
    stats->setFont(platform::Font::systemFont(11));
    stats->setTextColor(platform::Color::named("System", "secondaryLabelColor", platform::Color::calibratedWhite(0.5)));
    root->addSubview(stats);
    // The three buttons are placed from the right edge: with a width of 150 and gaps of 8 they
    // begin at 260, 418 and 576, and the last ends at 726.
    auto placeholder = addButton(*root, "Insert Placeholder", Rect(dialogWidth - 24 - 3 * 150 - 16, 126, 150, 24),
                                 target, "buttonURLInsertPlaceholderClick:");
    auto templates = addButton(*root, "Use Template", Rect(dialogWidth - 24 - 2 * 150 - 8, 126, 150, 24), target,
                               "buttonURLReplaceWithTemplateClick:");
    auto test = addButton(*root, "Try URL", Rect(dialogWidth - 24 - 150, 126, 150, 24), target, "buttonURLTestClick:");

    caption("Comment", 164);
    auto comment = field(164, fieldWidth, "Comment");

    caption("Opens with", 206);
    auto hostImage = std::make_shared<platform::ImageView>(Rect(fieldX, 202, 28, 28));
    root->addSubview(hostImage);
    auto hostPath = pathLabel(Rect(fieldX + 36, 208, fieldWidth - 36, 20));
    root->addSubview(hostPath);

    auto error = platform::TextField::label("");
    // The message runs from 24 to 510, the two buttons from 518 and 626, so a long message stops
    // before Cancel.
    error->setFrame(Rect(labelX, dialogHeight - 50, dialogWidth - 2 * labelX - 2 * 100 - 16, 20));
    error->setHidden(true);
    root->addSubview(error);
    auto cancel = addButton(*root, "Cancel", Rect(dialogWidth - 24 - 2 * 100 - 8, dialogHeight - 54, 100, 30), target,
                            "buttonCancelClick:");
    // Escape presses Cancel and, below, Return presses OK.
    cancel->setKeyEquivalent("\x1b");
    auto ok = addButton(*root, "OK", Rect(dialogWidth - 24 - 100, dialogHeight - 54, 100, 30), target, "buttonOKClick:");
    ok->setKeyEquivalent("\r");

    // Tab goes down the dialog and reaches its buttons too, as on the
    // desktop (a disabled one is passed over).
    title->setNextKeyView(url);
    url->setNextKeyView(placeholder);
    placeholder->setNextKeyView(templates);
    templates->setNextKeyView(test);
    test->setNextKeyView(comment);
    comment->setNextKeyView(cancel);
    cancel->setNextKeyView(ok);
    // Closes the ring, so Tab on OK returns to the title. A control added to the dialog has to be
    // linked in from the one before it and on to the one after.
    ok->setNextKeyView(title);

    controller.setView(root);
    controller.textFieldSiteTitle = title;
    controller.textFieldSiteURL = url;
    controller.textFieldSiteComment = comment;
    controller.errorLabel = error;
    controller.urlHostImage = hostImage;
    controller.urlHostPath = hostPath;
    controller.urlTextStats = stats;
    controller.urlTest = test;
    controller.urlInsertPlaceholder = placeholder;
    controller.urlReplaceWithTemplate = templates;
}

// Builds the dialog's window and fetches its content through the registry, so the view
// controller's scene has to be registered by the time this runs, not when it is registered itself.
std::shared_ptr<platform::Object> makeAddModifyURLWindowController() {
    auto window = std::make_shared<platform::Window>(
        Rect(0, 0, dialogWidth, dialogHeight),
        platform::stylemask::titled | platform::stylemask::closable | platform::stylemask::fullSizeContentView);
    // The small dialogs' look: no title, the content under a clear title bar.
    window->setTitle("Link");
    window->setTitleVisibility(platform::TitleVisibility::hidden);
    window->setTitlebarAppearsTransparent(true);
    window->setMovableByWindowBackground(true);
    auto controller = defaultFreltWindowController::withWindow(window);
    // If the scene cannot be made, the window controller is still returned, with no content set.
    if (auto content = instantiateScene<platform::ViewController>(ConfigViewControllerAddModifyURL::storyboardName,
                                                                   ConfigViewControllerAddModifyURL::sceneIdentifier))
        controller->setContentViewController(content);
    window->center();
    return controller;
}

// --- images

void registerPaneImages() {
    const auto images = platform::ImageRegistry::shared();
    auto add = [&](const char* name, auto draw) {
        // The drawing is copied into the handler because the image may be drawn long after this
        // function has ended. The true asks for flipped coordinates: minY is the top edge in the
        // shapes below.
        auto image = platform::Image::imageWithSize({16, 16}, true, [draw](const Rect& r) {
            draw(r);
            return true;
        });
        image->setName(name);
        images->registerImage(name, image);
    };
    // A location that cannot be used: an amber warning triangle.
    add("status_unknown", [](const Rect& r) {
        platform::setColor(platform::Color::sRGB(0.95, 0.62, 0.10));
        platform::BezierPath triangle;
        // In the 16 by 16 square the tip is at (8, 1) and the base runs from (15, 15) to (1, 15).
        // The white mark on it is a bar from y 5 to 10.5 and a dot from 12 to 13.8.
        triangle.moveTo({r.midX(), r.minY() + 1});
        triangle.lineTo({r.maxX() - 1, r.maxY() - 1});
        triangle.lineTo({r.minX() + 1, r.maxY() - 1});
        triangle.closePath();
        triangle.fill();
        platform::setColor(platform::Color::white());
        platform::BezierPath::withRect(Rect(r.midX() - 0.9, r.minY() + 5, 1.8, 5.5)).fill();
        platform::BezierPath::withRect(Rect(r.midX() - 0.9, r.maxY() - 4, 1.8, 1.8)).fill();
    });
    // No application known yet: a grey disc with a question mark.
    add("toolbar_question", [](const Rect& r) {
        platform::setColor(platform::Color::sRGB(0.55, 0.57, 0.60));
        platform::BezierPath::withOvalInRect(r.insetBy(1, 1)).fill();
        platform::setColor(platform::Color::white());
        platform::BezierPath mark;
        // The hook starts at (5.5, 6), bends over the top to (8, 8.5) and goes straight down to
        // (8, 10); the dot follows at 11.5.
        mark.moveTo({r.midX() - 2.5, r.minY() + 6});
        mark.curveTo({r.midX(), r.minY() + 8.5}, {r.midX() - 2.5, r.minY() + 3}, {r.midX() + 3, r.minY() + 3.5});
        mark.lineTo({r.midX(), r.minY() + 10});
        mark.setLineWidth(1.6);
        mark.setLineCapStyle(platform::LineCapStyle::round);
        mark.stroke();
        platform::BezierPath::withRect(Rect(r.midX() - 0.9, r.maxY() - 4.5, 1.8, 1.8)).fill();
    });
}

}  // namespace

// The factories run later, when a scene is instantiated, so the order of these calls does not
// matter, nor does their order against registerSettingsWindowScenes. Both must have run before the
// settings window is made.
void registerSettingsPaneScenes() {
    auto scenes = platform::SceneRegistry::shared();
    scenes->registerScene(settingsStoryboard, ConfigViewControllerURLTemplates::sceneIdentifier,
                          [] { return makeSceneController<ConfigViewControllerURLTemplates>(layOutURLTemplates); });
    scenes->registerScene(settingsStoryboard, ConfigViewControllerSandboxAccess::sceneIdentifier,
                          [] { return makeSceneController<ConfigViewControllerSandboxAccess>(layOutSandboxAccess); });
    scenes->registerScene(settingsStoryboard, ConfigViewControllerSearchScope::sceneIdentifier,
                          [] { return makeSceneController<ConfigViewControllerSearchScope>(layOutSearchScope); });

    const std::string dialog = ConfigViewControllerAddModifyURL::storyboardName;
    scenes->registerScene(dialog, ConfigViewControllerAddModifyURL::windowControllerIdentifier,
                          makeAddModifyURLWindowController);
    scenes->registerScene(dialog, ConfigViewControllerAddModifyURL::sceneIdentifier,
                          [] { return makeSceneController<ConfigViewControllerAddModifyURL>(layOutAddModifyURL); });
    // The images are registered at once, since they are looked up by name and have no factory.
    registerPaneImages();
}

}  // namespace frelt
