/*
 * Builds the configuration window in code and registers its four scenes by storyboard name. The
 * window controller's scene instantiates the split controller's, which in turn instantiates the
 * entry table and the selection inspector, so one request by name builds the whole window. The
 * layout functions create the views at the window's first size, leave resizing to autoresizing
 * masks, and hand the controls to the controller that works with them. The table cells come from
 * factories and start empty; setTableViewItem fills them with an entry later. Actions are wired by
 * selector strings, which must match those their targets answer to.
 */
#include "settings/config/ConfigScenes.h"

#include "app/InterfaceResources.h"
#include "drawing/DrawnViews.h"
#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/CustomTextField.h"
#include "drawing/controls/CustomTokenField.h"
#include "hotkeys/RecordView.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "settings/ConfigCells.h"
#include "settings/config/ConfigSearchField.h"
#include "settings/config/ConfigViewControllerContent.h"
#include "settings/config/ConfigViewControllerSidebar.h"
#include "settings/config/ConfigWindowController.h"

namespace frelt {

using platform::Font;
using platform::Rect;
using namespace platform::autoresizing;

namespace {

// The first size of the window, from which the frames below are worked out. The entry table gets
// 1200 - 260 = 940 points, which is also the sum of its four column widths, so a change here or to
// a column breaks that fit.
constexpr double windowWidth = 1200;
constexpr double windowHeight = 640;
// The inspector's controls are placed for exactly this width: 14 points of margin, 232 of content
// and 14 again. The split item is pinned to it as well, so the controls there need no autoresizing
// masks.
constexpr double inspectorWidth = 260;
// The least the window may be made, so that it fits small and scaled
// screens (1024 by 600 at a scale of 1.5 leaves some 350 points below a
// panel and a title bar): the toolbar's buttons on its first row (the
// pop-ups and the search field go to a second one), the inspector and the
// entries' names beside it, and below two rows of the toolbar the table's
// headers and a few rows; the inspector's controls scroll where they are
// taller than that.
constexpr double minimumWindowWidth = 600;
constexpr double minimumWindowHeight = 300;
constexpr double headerHeight = 24;

// Adds a label to the parent and returns it, so that a caller can restyle it; most callers ignore
// the result.
std::shared_ptr<platform::TextField> caption(platform::View& parent, const std::string& text, Rect frame,
                                             double size = 11) {
    auto field = platform::TextField::label(text);
    field->setFrame(frame);
    field->setFont(Font::systemFont(size));
    parent.addSubview(field);
    return field;
}

// --- cells

std::shared_ptr<platform::View> makeEntryCell() {
    // The cell has to be held by a shared_ptr before its buttons are wired, because
    // shared_from_this supplies their target. Its fields for the subviews are weak, so a control
    // stays alive after this function only through being added as a subview.
    auto cell = std::make_shared<TableViewCellConfigEntry>(Rect(0, 0, 340, 40));
    auto image = std::make_shared<platform::ImageView>(Rect(6, 4, 32, 32));
    image->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    cell->addSubview(image);
    auto name = platform::TextField::label("");
    name->setFrame(Rect(46, 3, 220, 18));
    name->setFont(Font::systemFont(13));
    // Name and path take up the change when the cell is resized, while the controls with
    // minXMargin keep their distance from the right edge. In a cell 60 points wider, the name
    // grows from 220 to 280 and the check box moves from 272 to 332.
    name->setAutoresizingMask(widthSizable);
    cell->addSubview(name);
    auto path = platform::TextField::label("");
    path->setFrame(Rect(46, 21, 220, 16));
    path->setFont(Font::systemFont(10));
    path->setTextColor(platform::Color::named("System", "secondaryLabelColor", platform::Color::calibratedWhite(0.5)));
    path->setAutoresizingMask(widthSizable);
    cell->addSubview(path);
    const auto target = cell->shared_from_this();
    auto visible = platform::Button::checkbox("");
    visible->setFrame(Rect(272, 11, 18, 18));
    visible->setToolTip("Show in the list");
    visible->setTarget(target);
    visible->setAction("visibleCheckbox_click:");
    visible->setAutoresizingMask(minXMargin);
    cell->addSubview(visible);
    // Shares the check box's frame on purpose: setTableViewItem hides one of the two, depending on
    // whether the entry could be hidden. Move both together.
    auto remove = std::make_shared<DrawnButtonDelete>(Rect(272, 11, 18, 18));
    remove->setBordered(false);
    remove->setToolTip("Remove");
    remove->setTarget(target);
    remove->setAction("removeButton_click:");
    remove->setAutoresizingMask(minXMargin);
    cell->addSubview(remove);
    auto indicator = std::make_shared<platform::Box>(Rect(304, 12, 16, 16));
    indicator->setBoxType(platform::BoxType::custom);
    indicator->setCornerRadius(8);
    indicator->setBorderWidth(1);
    indicator->setBorderColor(platform::Color::calibratedWhite(0.6));
    indicator->setAutoresizingMask(minXMargin);
    cell->addSubview(indicator);
    // Lies centred over the indicator with 4 points more on each side, which gives the 16 point
    // dot a 24 point click area. It is transparent so that the dot shows through, and it is added
    // after the dot so that it is in front and gets the click.
    auto color = std::make_shared<platform::Button>(Rect(300, 8, 24, 24));
    color->setBordered(false);
    color->setTransparent(true);
    color->setToolTip("Colour");
    color->setTarget(target);
    color->setAction("colorButton_click:");
    color->setAutoresizingMask(minXMargin);
    cell->addSubview(color);
    // The cell's methods skip a control whose field is not set, so a forgotten assignment here
    // shows up as a control that stays blank or does nothing, not as a crash.
    cell->displayname = name;
    cell->image = image;
    cell->setImageView(image);
    cell->setTextField(name);
    cell->path = path;
    cell->visibleCheckbox = visible;
    cell->removeButton = remove;
    cell->colorIndicator = indicator;
    cell->colorButton = color;
    return cell;
}

// Only places the tokens and the star. The token field's delegate, tag manager and end-of-editing
// handler are set in setTableViewItem, so typing writes nothing back until the cell has been
// bound.
std::shared_ptr<platform::View> makeTagsCell() {
    auto cell = std::make_shared<TableViewCellConfigTags>(Rect(0, 0, 240, 40));
    auto tokens = std::make_shared<CustomTokenField>(Rect(4, 8, 204, 24));
    // The tokens absorb a change of width and the star keeps its 6 points from the right edge.
    // Narrowed from 240 to 220 points, the cell has tokens 184 wide and the star at 194.
    tokens->setAutoresizingMask(widthSizable);
    tokens->setPlaceholderString("Tags");
    cell->addSubview(tokens);
    auto star = std::make_shared<DrawnCheckBoxFavorite>(Rect(214, 10, 20, 20));
    star->setBordered(false);
    star->setToolTip("Favourite");
    star->setTarget(cell->shared_from_this());
    star->setAction("checkboxFavoriteClick:");
    star->setAutoresizingMask(minXMargin);
    cell->addSubview(star);
    cell->tokenField = tokens;
    cell->checkboxFavorite = star;
    return cell;
}

// The recorder gets no colours or delegate here: setTableViewItem applies the default style at
// each binding, which would overwrite a background, border or tint set at this point.
std::shared_ptr<platform::View> makeHotkeyCell() {
    auto cell = std::make_shared<TableViewCellConfigHotkey>(Rect(0, 0, 160, 40));
    auto recorder = RecordView::make(Rect(6, 8, 148, 24));
    recorder->setAutoresizingMask(widthSizable);
    cell->addSubview(recorder);
    cell->hotkey = recorder;
    return cell;
}

std::shared_ptr<platform::View> makeCommentCell() {
    auto cell = std::make_shared<TableViewCellConfigComment>(Rect(0, 0, 240, 40));
    // The last column: the list's scroller lies over its right edge, and the
    // field ends before it, so no comment is written under the scroller.
    auto field = std::make_shared<CustomTextFieldForEditingComment>(
        Rect(4, 8, 240 - 8 - platform::ScrollView::scrollerThickness, 24));
    field->setAutoresizingMask(widthSizable);
    field->setPlaceholderString("Comment");
    cell->addSubview(field);
    // Goes through the setter instead of assigning the weak field, because the setter also makes
    // the field its own delegate, limits its length and names this cell as its owner. It uses
    // shared_from_this, so the cell must already be in a shared_ptr.
    cell->setUpCommentField(field);
    return cell;
}

// --- entry table

void layOutContent(ConfigViewControllerContent& controller) {
    // The toolbar's height is taken off because the content lies below it in the split
    // controller's area; the inspector does the same.
    const double width = windowWidth - inspectorWidth, height = windowHeight - ConfigSplitViewController::toolbarHeight;
    auto root = std::make_shared<platform::View>(Rect(0, 0, width, height));
    auto table = std::make_shared<ConfigTableView>(Rect(0, 0, width, height - headerHeight));
    // The inspector edits the tags, comment, colour and visibility of all selected entries
    // together, which needs more than one row to be selectable.
    table->setAllowsMultipleSelection(true);
    table->setRowHeight(ConfigViewControllerContent::rowHeight);
    // An entry's hotkey, star, colour and remove button are set only in its
    // row: Tab reaches them there.
    table->setRowControlsAreKeyStops(true);
    struct Column {
        const char* identifier;
        const char* title;
        const char* sortKey;
        double width;
    };
    // The sort key is separate from both the identifier and the title: the Entry column sorts by
    // "application". Renaming a title therefore leaves sorting alone, while a changed key has to
    // be known to whatever does the sorting.
    for (const Column& c : {Column{"column_Entry", "Entry", "application", 340},
                            Column{"column_Tags", "Tags", "tags", 220}, Column{"column_Hotkey", "Hotkey", "hotkey", 160},
                            Column{"column_Comment", "Comment", "comment", 220}}) {
        auto column = std::make_shared<platform::TableColumn>(c.identifier);
        column->setTitle(c.title);
        column->setWidth(c.width);
        column->setSortDescriptorPrototype(platform::SortDescriptor(c.sortKey, true));
        table->addTableColumn(column);
    }
    // Factories are registered under the cell classes' identifiers, not the column identifiers
    // above, so a cell must be asked for by its class's constant.
    table->registerViewFactory(TableViewCellConfigEntry::identifier, makeEntryCell);
    table->registerViewFactory(TableViewCellConfigTags::identifier, makeTagsCell);
    table->registerViewFactory(TableViewCellConfigHotkey::identifier, makeHotkeyCell);
    table->registerViewFactory(TableViewCellConfigComment::identifier, makeCommentCell);
    // The headers sit above the scrolled rows.
    auto header = std::make_shared<platform::TableHeaderView>(Rect(0, 0, width, headerHeight));
    header->setAutoresizingMask(widthSizable);
    table->setHeaderView(header);
    root->addSubview(header);
    auto scroll = std::make_shared<platform::ScrollView>(Rect(0, headerHeight, width, height - headerHeight));
    // Only the scroll view grows in height; the header keeps its 24 points and follows the width
    // alone, so the two stay edge to edge.
    scroll->setAutoresizingMask(widthSizable | heightSizable);
    scroll->setHasVerticalScroller(true);
    // A window narrower than the columns scrolls them sideways.
    scroll->setHasHorizontalScroller(true);
    scroll->setDocumentView(table);
    root->addSubview(scroll);
    controller.dataTableView = table;
    controller.setView(root);
}

// --- selection inspector

void layOutInspector(ConfigViewControllerSidebar& controller) {
    const double height = windowHeight - ConfigSplitViewController::toolbarHeight;
    auto root = std::make_shared<ConfigInspectorView>(Rect(0, 0, inspectorWidth, height));
    // shared_from_this hands back a base class pointer, hence the cast. It works only when the
    // controller is already held by a shared_ptr as this layout runs.
    root->inspector = std::static_pointer_cast<ConfigViewControllerSidebar>(controller.shared_from_this());
    const auto target = controller.shared_from_this();
    caption(*root, "Selected entries", Rect(14, 12, 232, 20), 13)->setFont(Font::boldSystemFont(13));

    caption(*root, "Tags", Rect(14, 44, 232, 16));
    auto tokens = std::make_shared<CustomTokenField>(Rect(14, 62, 232, 24));
    tokens->setPlaceholderString("Tags of all selected entries");
    root->addSubview(tokens);
    controller.modifyToken = tokens;

    caption(*root, "Comment", Rect(14, 96, 232, 16));
    auto comment = std::make_shared<CustomTextField>(Rect(14, 114, 232, 24));
    comment->setPlaceholderString("Comment of all selected entries");
    root->addSubview(comment);
    controller.modifyComment = comment;

    caption(*root, "Colour", Rect(14, 150, 232, 16));
    // Six circles to a row, 38 points apart across and 34 down: circle 7 is second in the second
    // row, at x 14 + 38 = 52 and y 170 + 34 = 204. Three rows end at 266, just above the slider at
    // 276, so a 19th circle would overlap it. presetColors must have at least as many colours as
    // there are circles.
    for (std::size_t i = 0; i < controller.colorCircles.size(); ++i) {
        const double x = 14 + static_cast<double>(i % 6) * 38, y = 170 + static_cast<double>(i / 6) * 34;
        auto circle = std::make_shared<DrawnColorCircle>(Rect(x, y, 28, 28));
        circle->setBordered(false);
        circle->setColor(presetColors()[i]);
        root->addSubview(circle);
        controller.colorCircles[i] = circle;
    }
    auto slider = std::make_shared<ColorSlider>(Rect(14, 276, 200, 24));
    slider->setMinValue(0);
    slider->setMaxValue(1);
    slider->setDoubleValue(0);
    root->addSubview(slider);
    controller.colorSlider = slider;
    auto clear = std::make_shared<DrawnButtonDelete>(Rect(224, 279, 18, 18));
    clear->setBordered(false);
    clear->setToolTip("Remove Colour");
    clear->setTarget(target);
    clear->setAction("clearColorClick:");
    root->addSubview(clear);

    caption(*root, "Visibility", Rect(14, 314, 232, 16));
    addButton(*root, "Show", Rect(14, 334, 112, 28), target, "setToVisibleClick:");
    addButton(*root, "Hide", Rect(134, 334, 112, 28), target, "setToInvisibleClick:");
    // The bottom of the last row, 362, plus a margin of 12, so 374. It is written out by hand and
    // must follow when that row moves or another is added below it.
    root->controlsHeight = 334 + 28 + 12;
    controller.setView(root);
}

// --- window

std::shared_ptr<ConfigToolbarView> makeToolbar(ConfigWindowController& controller) {
    auto bar = std::make_shared<ConfigToolbarView>(Rect(0, 0, windowWidth, ConfigSplitViewController::toolbarHeight));
    const auto target = controller.shared_from_this();
    // A running left edge: each call of the lambda places a button there and moves it on by the
    // button's width and a gap of 6. The order of the calls is therefore the order on screen, and
    // a wider button pushes everything after it to the right.
    double x = 10;
    auto button = [&](const char* title, double width, const char* action, const char* tip) {
        auto b = addButton(*bar, title, Rect(x, 8, width, 28), target, action);
        b->setToolTip(tip);
        x += width + 6;
        return b;
    };
    button("Add Link", 84, "configAddURL:", "Add a link");
    button("Add File", 84, "configAddExternalObject:", "Add a file or folder");
    button("Tags", 64, "configModifyTags:", "Edit the tags");
    x += 10;
    button("Export", 70, "configExportData:", "Export all data");
    button("CSV", 56, "configExportDataAsCSV:", "Export the list as CSV");
    button("Import", 70, "configImportData:", "Import data");
    x += 10;

    // Where the filters begin, 494 with the widths above. It is taken from the running edge, so it
    // stays right when buttons are added or resized.
    bar->filtersX = x;
    auto type = std::make_shared<platform::PopUpButton>(Rect(x, 8, 130, 28));
    type->setTarget(target);
    type->setAction("configFilterPopupButton:");
    bar->addSubview(type);
    x += 136;
    auto active = std::make_shared<platform::PopUpButton>(Rect(x, 8, 130, 28));
    active->setTarget(target);
    active->setAction("configActivePopupButton:");
    bar->addSubview(active);
    x += 146;

    // Fills what is left before the side pane button: 1200 - 776 - 56 = 368 points, ending at
    // 1144, 6 short of the button at 1150.
    auto search = std::make_shared<ConfigSearchField>(Rect(x, 8, windowWidth - x - 56, 28));
    bar->addSubview(search);
    bar->typeFilter = type;
    bar->activeFilter = active;
    bar->search = search;
    auto sidebar = addButton(*bar, "Pane", Rect(windowWidth - 50, 8, 42, 28), target, "showSidebar:");
    sidebar->setToolTip("Show or hide the side pane");
    sidebar->setAutoresizingMask(minXMargin);

    // The controller and the bar are given the same three controls, so replacing one of them means
    // setting it in both.
    controller.filterPopupButton = type;
    controller.activePopupButton = active;
    controller.searchField = search;
    return bar;
}

std::shared_ptr<platform::Object> makeConfigWindowController() {
    auto window = std::make_shared<platform::Window>(
        Rect(0, 0, windowWidth, windowHeight), platform::stylemask::titled | platform::stylemask::closable |
                                                   platform::stylemask::miniaturizable |
                                                   platform::stylemask::resizable);
    window->setTitle("Configuration");
    window->setMinSize({minimumWindowWidth, minimumWindowHeight});
    // Given its window after construction, the controller hears
    // windowDidLoad once the scene is loaded, as the toolbar needs.
    auto controller = std::make_shared<ConfigWindowController>();
    controller->setWindow(window);
    controller->connectWindow();
    auto split = instantiateScene<ConfigSplitViewController>(storyboardname::configData, "ConfigViewController");
    // Without the split controller the window still opens, but with neither toolbar nor content,
    // since the toolbar reaches the window only through it.
    if (split) {
        split->toolbarView = makeToolbar(*controller);
        controller->setContentViewController(split);
    }
    window->center();
    return controller;
}

// Adds the table first and the inspector second, which puts the inspector on the right. A scene
// that can't be instantiated is left out and the other pane still appears.
std::shared_ptr<platform::Object> makeConfigSplitViewController() {
    auto split = std::make_shared<ConfigSplitViewController>();
    split->setPreferredContentSize({windowWidth, windowHeight});
    auto content = instantiateScene<ConfigViewControllerContent>(storyboardname::configData,
                                                                 ConfigViewControllerContent::sceneIdentifier);
    if (content) split->addSplitViewItem(platform::SplitViewItem::splitViewItemWithViewController(content));
    auto inspector = instantiateScene<ConfigViewControllerSidebar>(storyboardname::configData,
                                                                   ConfigViewControllerSidebar::sceneIdentifier);
    if (inspector) {
        auto item = platform::SplitViewItem::splitViewItemWithViewController(inspector);
        item->setCanCollapse(true);
        // Equal limits pin the inspector at 260 points: it can be collapsed but not dragged wider
        // or narrower, and the table takes up every change of the window's width.
        item->setMaximumThickness(inspectorWidth);
        item->setMinimumThickness(inspectorWidth);
        split->addSplitViewItem(item);
    }
    return split;
}

}  // namespace

// Has to run before any of these scenes is asked for. The scenes find one another by these names,
// and "ConfigViewController" stands for the split controller, so a name changed here must change
// in the instantiateScene calls too.
void registerConfigScenes() {
    auto scenes = platform::SceneRegistry::shared();
    const std::string board = storyboardname::configData;
    scenes->registerScene(board, "ConfigWindowController", makeConfigWindowController);
    scenes->registerScene(board, "ConfigViewController", makeConfigSplitViewController);
    scenes->registerScene(board, ConfigViewControllerContent::sceneIdentifier,
                          [] { return makeSceneController<ConfigViewControllerContent>(layOutContent); });
    scenes->registerScene(board, ConfigViewControllerSidebar::sceneIdentifier,
                          [] { return makeSceneController<ConfigViewControllerSidebar>(layOutInspector); });
}

}  // namespace frelt
