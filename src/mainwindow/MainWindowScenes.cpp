/*
 * Builds in code the view trees of the main window's content and of the entry popup. Both layouts
 * follow one path: create each view with a fixed frame, add it to its parent, then give the root
 * and the outlets to the controller, which is also the target of the actions set here. The main
 * view is laid out by a direct call to layOutMainView, while the popup's layout is registered as a
 * scene and runs when that scene is made. Row cells come later still, from factories registered
 * with the entry table.
 */
#include "mainwindow/MainWindowScenes.h"

#include <array>
#include <string>
#include <vector>

#include "app/InterfaceResources.h"
#include "drawing/DrawnViews.h"
#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/CustomTextField.h"
#include "drawing/controls/CustomTokenField.h"
#include "hotkeys/RecordView.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/MainSearchField.h"
#include "mainwindow/MainSplitView.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "mainwindow/MainViewDraggingDestination.h"
#include "mainwindow/TableViewCellMainWindow.h"
#include "mainwindow/TableViewPopup.h"
#include "mainwindow/TableViewRowMainWindow.h"
#include "platform/appkit/BezierPath.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/TextField.h"
#include "store/Configuration.h"

namespace frelt {

using platform::autoresizing::heightSizable;
using platform::autoresizing::maxYMargin;
using platform::autoresizing::minXMargin;
using platform::autoresizing::widthSizable;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// --- the main view

constexpr double mainWidth = 700, mainHeight = 500;
// The search strip above the entries, and the label for handed-in files.
constexpr double searchStripHeight = 52, serviceLabelHeight = 22;

// Makes an entry cell without knowing its entry: the parts start empty, and the two that not every
// entry needs, hotkey and indicator, start hidden. Both row sizes share the same parts; small
// changes only the height and the fonts. The height comes from the MainTableView constants, so a
// change there reaches the cells too.
std::shared_ptr<TableViewCellMainWindow> makeEntryCell(bool small) {
    const double height = small ? MainTableView::smallRowHeight : MainTableView::defaultRowHeight;
    auto cell = std::make_shared<TableViewCellMainWindow>(Rect(0, 0, 480, height));
    auto image = std::make_shared<platform::ImageView>();
    image->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    auto overlay = std::make_shared<platform::ImageView>();
    overlay->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    // A tag's symbol stands on its light tile in either palette and on the
    // selection: in the colour of text it was light on light there.
    overlay->setContentTintColor(platform::Color::sRGB(0.17, 0.19, 0.23));
    auto badge = std::make_shared<platform::ImageView>();
    badge->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    auto name = std::make_shared<EntryCellTextField>();
    name->setFont(Font::systemFont(small ? 13 : 14));
    auto line = std::make_shared<EntryCellTextField>();
    line->setFont(Font::systemFont(small ? 11 : 12));
    auto hotkey = std::make_shared<platform::Button>();
    hotkey->setBezelStyle(platform::BezelStyle::roundRect);
    hotkey->setFont(Font::systemFont(small ? 11 : 12));
    // Keeps the keyboard focus where it is when the button in a row is clicked.
    hotkey->setRefusesFirstResponder(true);
    hotkey->setHidden(true);
    auto indicator = std::make_shared<platform::ImageView>();
    indicator->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    indicator->setHidden(true);
    // The order is the stacking order, later views in front: overlay and badge must follow the
    // image they are drawn on. The casts give the list a single element type.
    for (const std::shared_ptr<platform::View>& view : {std::shared_ptr<platform::View>(image), std::shared_ptr<platform::View>(overlay),
                                                      std::shared_ptr<platform::View>(badge), std::shared_ptr<platform::View>(indicator),
                                                      std::shared_ptr<platform::View>(name), std::shared_ptr<platform::View>(line),
                                                      std::shared_ptr<platform::View>(hotkey)})
        cell->addSubview(view);
    cell->image = image;
    cell->imageOverlay = overlay;
    cell->imageBadge = badge;
    cell->displayname = name;
    cell->path = line;
    cell->hotkey = hotkey;
    cell->activeIndicator = indicator;
    cell->setTextField(name);
    cell->setImageView(image);
    // The image views, texts and button were made without frames, so this runs last, once the
    // cell's members point to them.
    cell->layout();
    return cell;
}

}  // namespace

// Builds the tree root, split view, left and right side, and connects the controller's outlets at
// the end. The controller must already be owned by a shared_ptr, because shared_from_this() throws
// std::bad_weak_ptr otherwise; a call from its constructor would fail that way.
void layOutMainView(MainViewController& controller) {
    // The background takes files dropped outside the table and the sidebar.
    auto root = std::make_shared<MainViewDraggingDestination>(Rect(0, 0, mainWidth, mainHeight));
    // The resizing masks below depend on this: without it the split view would keep its first size
    // of 700 by 500 when the window grows.
    root->setAutoresizesSubviews(true);

    auto split = std::make_shared<MainSplitView>(Rect(0, 0, mainWidth, mainHeight));
    split->setAutoresizingMask(widthSizable | heightSizable);
    root->addSubview(split);

    // Left: the sidebar.
    const double sidebarWidth = 200;
    auto left = std::make_shared<platform::View>(Rect(0, 0, sidebarWidth, mainHeight));
    // Here y grows downwards: the strip takes 0 to 52 and the scroll view starts at 52 with the
    // remaining 448 of 500 points.
    auto leftTop = std::make_shared<platform::Box>(Rect(0, 0, sidebarWidth, searchStripHeight));
    leftTop->setBoxType(platform::BoxType::custom);
    leftTop->setTransparent(true);
    // Only the width follows the window, so the strip stays 52 points high and the scroll view
    // below takes up all added height.
    leftTop->setAutoresizingMask(widthSizable);
    left->addSubview(leftTop);
    auto leftScroll = std::make_shared<platform::ScrollView>(
        Rect(0, searchStripHeight, sidebarWidth, mainHeight - searchStripHeight));
    leftScroll->setAutoresizingMask(widthSizable | heightSizable);
    leftScroll->setHasVerticalScroller(true);
    auto outline = std::make_shared<MainOutlineView>(Rect(0, 0, sidebarWidth, mainHeight - searchStripHeight));
    outline->addTableColumn(std::make_shared<platform::TableColumn>("SidebarColumn"));
    outline->tableColumns().front()->setWidth(100);
    leftScroll->setDocumentView(outline);
    left->addSubview(leftScroll);
    split->addSubview(left);

    // Right: the search strip and the entries on a translucent panel.
    const double rightWidth = mainWidth - sidebarWidth;
    auto right = std::make_shared<platform::View>(Rect(sidebarWidth, 0, rightWidth, mainHeight));
    auto effect = std::make_shared<platform::VisualEffectView>(Rect(0, 0, rightWidth, mainHeight));
    effect->setAutoresizingMask(widthSizable | heightSizable);
    // Added before the other views of this side, so it lies behind them.
    right->addSubview(effect);

    auto rightTop = std::make_shared<platform::Box>(Rect(0, 0, rightWidth, searchStripHeight));
    rightTop->setBoxType(platform::BoxType::custom);
    rightTop->setAutoresizingMask(widthSizable);
    right->addSubview(rightTop);

    // With a right side of 500 points the field is 434 wide and ends at 448, 8 points before the
    // menu button at 456. Its width is flexible and the button's left margin is, so the gap stays
    // 8 at other widths. Both are 28 high at y 12, which centres them in the strip of 52.
    auto search = std::make_shared<MainSearchField>(Rect(14, 12, rightWidth - 14 - 52, 28));
    search->setAutoresizingMask(widthSizable);
    search->setFont(Font::systemFont(14));
    search->setPlaceholderString("Search");
    search->setTarget(controller.shared_from_this());
    // The action is text that the compiler does not check against the controller's
    // searchCellAction; renaming the method means changing it here as well.
    search->setAction("searchCellAction:");
    right->addSubview(search);

    auto menu = std::make_shared<DrawnButtonMenu>(Rect(rightWidth - 44, 12, 28, 28));
    menu->setBordered(false);
    menu->setAutoresizingMask(minXMargin);
    menu->setToolTip("Menu");
    right->addSubview(menu);

    // Under the search strip; while it shows, the entries start below it
    // (MainViewController moves them).
    auto label = platform::TextField::label("");
    // The label starts at the same y as the entries' scroll view, 52, so showing it without moving
    // that view down by the label's height would make the two overlap.
    label->setFrame(Rect(16, searchStripHeight, rightWidth - 32, serviceLabelHeight));
    label->setFont(Font::systemFont(12));
    label->setAutoresizingMask(widthSizable);
    label->setHidden(true);
    right->addSubview(label);

    auto rightScroll = std::make_shared<platform::ScrollView>(
        Rect(0, searchStripHeight, rightWidth, mainHeight - searchStripHeight));
    rightScroll->setAutoresizingMask(widthSizable | heightSizable);
    rightScroll->setHasVerticalScroller(true);
    auto table = std::make_shared<MainTableView>(Rect(0, 0, rightWidth, mainHeight - searchStripHeight));
    // The one column takes the table's width, whatever the window's.
    auto column = std::make_shared<platform::TableColumn>("EntryColumn");
    column->setWidth(200);
    table->addTableColumn(column);
    table->setHeaderView(nullptr);
    // The factories capture nothing, so the table can call them long after this function has
    // returned. The two cell identifiers differ only in the size asked of makeEntryCell.
    table->registerViewFactory(TableViewCellMainWindow::identifierDefault, [] { return makeEntryCell(false); });
    table->registerViewFactory(TableViewCellMainWindow::identifierSmall, [] { return makeEntryCell(true); });
    table->registerViewFactory(TableViewRowMainWindow::identifier,
                               [] { return std::make_shared<TableViewRowMainWindow>(); });
    rightScroll->setDocumentView(table);
    right->addSubview(rightScroll);
    split->addSubview(right);

    // The controller's outlets are weak pointers and keep nothing alive. The views outlast this
    // function because the root holds them through its subviews; a view left out of the tree would
    // leave an expired outlet.
    controller.setView(root);
    controller.mainDraggingDestination = root;
    controller.mainTableView = table;
    controller.sectionView = outline;
    controller.searchField = search;
    // If the field's cell is of another type the cast yields null and the outlet stays empty, so
    // the type of the cell made by MainSearchField matters here.
    controller.searchFieldCell = std::dynamic_pointer_cast<MainSearchFieldCell>(search->cell());
    controller.leftTopBox = leftTop;
    controller.rightTopBox = rightTop;
    controller.rightVisualEffectsView = effect;
    controller.lblServiceManager = label;
    controller.viewMenu = menu;
    controller.mainSplitView = split;
    controller.leftScrollView = leftScroll;
    controller.rightScrollView = rightScroll;
}

namespace {

// --- the entry popup

constexpr std::array<std::array<double, 3>, 18> popupColors = {{
    {0.92, 0.26, 0.24}, {0.96, 0.52, 0.16}, {0.98, 0.78, 0.18}, {0.45, 0.78, 0.27}, {0.16, 0.66, 0.56},
    {0.20, 0.62, 0.90}, {0.25, 0.38, 0.85}, {0.52, 0.34, 0.84}, {0.85, 0.33, 0.68}, {0.62, 0.42, 0.27},
    {0.55, 0.58, 0.60}, {0.30, 0.32, 0.35}, {0.98, 0.62, 0.60}, {0.99, 0.82, 0.58}, {0.75, 0.90, 0.62},
    {0.62, 0.86, 0.96}, {0.78, 0.70, 0.95}, {0.96, 0.72, 0.86},
}};

// Lays out the popup at a fixed 560 by 300 points with no resizing masks: the entry's own data
// between x 10 and 200, the editable fields from x 216. As with the main view, the controller must
// already be owned by a shared_ptr.
void layOutEntryPopup(TableViewPopupViewController& controller) {
    const double width = 560, height = 300;
    auto root = std::make_shared<platform::View>(Rect(0, 0, width, height));
    const auto target = controller.shared_from_this();

    // Left: what the entry is.
    auto panel = std::make_shared<platform::VisualEffectView>(Rect(10, 10, 190, height - 20));
    root->addSubview(panel);
    // Has the panel's exact frame and covers it when shown. It is added after the panel and before
    // the icon and texts, which therefore stay in front of it.
    auto preview = std::make_shared<DrawnMainViewBackground>(Rect(10, 10, 190, height - 20));
    preview->setHidden(true);
    root->addSubview(preview);
    // Centred on the panel: 73 plus half of 64 is 105, the middle of 10 to 200. The two labels and
    // the star below share that centre line.
    auto icon = std::make_shared<platform::ImageView>(Rect(73, 30, 64, 64));
    icon->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    root->addSubview(icon);
    auto name = platform::TextField::label("");
    name->setFrame(Rect(20, 104, 170, 22));
    name->setFont(Font::boldSystemFont(14));
    name->setAlignment(platform::TextAlignment::Center);
    root->addSubview(name);
    auto path = platform::TextField::label("");
    path->setFrame(Rect(20, 128, 170, 54));
    path->setFont(Font::systemFont(11));
    path->setAlignment(platform::TextAlignment::Center);
    path->setMaximumNumberOfLines(3);
    path->setSelectable(true);
    root->addSubview(path);
    auto favorite = std::make_shared<DrawnCheckBoxFavorite>(Rect(93, 190, 24, 24));
    favorite->setBordered(false);
    favorite->setToolTip("Favourite");
    favorite->setTarget(target);
    favorite->setAction("checkboxFavoriteClick:");
    root->addSubview(favorite);
    auto button = [&](const char* title, Rect frame, const char* action) {
        return addButton(*root, title, frame, target, action);
    };
    // The buttons begin right of the preview's colour bar (its left 10 points).
    auto hide = button("Hide", Rect(23, 224, 84, 26), "btnHideClick:");
    auto remove = button("Delete", Rect(109, 224, 84, 26), "btnDeleteClick:");
    auto reveal = button("Open Folder", Rect(23, 256, 84, 26), "btnShowInFinderClick:");
    auto modify = button("Edit Link", Rect(109, 256, 84, 26), "btnModifyURLClick:");

    // Right: what the user edits.
    auto caption = [&](const char* text, double y) {
        auto l = platform::TextField::label(text);
        l->setFrame(Rect(216, y, 330, 16));
        l->setFont(Font::systemFont(11));
        root->addSubview(l);
    };
    caption("Comment", 12);
    auto comment = std::make_shared<CustomTextField>(Rect(216, 30, 330, 24));
    comment->setPlaceholderString("A comment shown below the name");
    root->addSubview(comment);
    caption("Tags", 62);
    auto tags = std::make_shared<CustomTokenField>(Rect(216, 80, 330, 24));
    tags->setPlaceholderString("Tags, separated by commas");
    root->addSubview(tags);
    caption("Hotkey", 112);
    auto recorder = std::make_shared<RecordView>(Rect(216, 130, 160, 26));
    root->addSubview(recorder);
    caption("Colour", 166);
    // The size must match popupColors, since the loop writes one element per colour: a nineteenth
    // colour added there alone would be written past the end of this array.
    std::array<std::weak_ptr<DrawnColorCircle>, 18> circles;
    for (std::size_t i = 0; i < popupColors.size(); ++i) {
        // Two rows of nine. The row is i / 9 in whole numbers, divided before the cast; casting
        // first would give fractional rows. For i = 10 the column is 1 and the row 1, so x is 252
        // and y is 220.
        const double x = 216 + static_cast<double>(i % 9) * 36, y = 186 + static_cast<double>(i / 9) * 34;
        auto circle = std::make_shared<DrawnColorCircle>(Rect(x, y, 28, 28));
        circle->setBordered(false);
        circle->setColor(Color::sRGB(popupColors[i][0], popupColors[i][1], popupColors[i][2]));
        root->addSubview(circle);
        circles[i] = circle;
    }
    auto slider = std::make_shared<ColorSlider>(Rect(216, 258, 290, 24));
    slider->setMinValue(0);
    slider->setMaxValue(1);
    slider->setDoubleValue(0);
    root->addSubview(slider);
    // Centred on the slider's height: 261 plus 9 and 258 plus 12 both give 270.
    auto clear = std::make_shared<DrawnButtonDelete>(Rect(522, 261, 18, 18));
    clear->setBordered(false);
    clear->setToolTip("Remove Colour");
    clear->setTarget(target);
    clear->setAction("btnClearColorClick:");
    root->addSubview(clear);

    // Tab goes down what the user edits, then through the entry's own
    // buttons on the left: in reading order the star, lower than the first
    // row of colours and higher than the second, came between the two rows.
    std::vector<std::shared_ptr<platform::View>> loop{comment, tags, recorder, recorder->clearButton()};
    // lock() yields a view here because the root already holds every circle as a subview; a null
    // in the list would be dereferenced when the links are set.
    for (const auto& circle : circles) loop.push_back(circle.lock());
    loop.insert(loop.end(),
                std::initializer_list<std::shared_ptr<platform::View>>{slider, clear, favorite, hide, remove, reveal, modify});
    // The remainder closes the ring: with 29 views, index 28, the Edit Link button, leads back to
    // index 0, the comment field.
    for (std::size_t i = 0; i < loop.size(); ++i) loop[i]->setNextKeyView(loop[(i + 1) % loop.size()]);

    controller.setView(root);
    // The same width and height as the root view; the frames above are fixed, so the popup has to
    // open at the size they were laid out for.
    controller.setPreferredContentSize({width, height});
    controller.appName = name;
    controller.appPath = path;
    controller.appImage = icon;
    controller.comment = comment;
    controller.tags = tags;
    controller.btnHide = hide;
    controller.btnShowInFinder = reveal;
    controller.btnDelete = remove;
    controller.btnModifyURL = modify;
    controller.hotkey = recorder;
    controller.checkboxFavorite = favorite;
    controller.backgroundPreview = preview;
    controller.colorCircles = circles;
    controller.colorSlider = slider;
    controller.backgroundPanelLeft = panel;
}

}  // namespace

// Stores a builder only; no view is made until the registry is asked for the popup's scene, so
// this has to run before that first request.
void registerMainWindowScenes() {
    auto scenes = platform::SceneRegistry::shared();
    scenes->registerScene(storyboardname::main, TableViewPopupViewController::sceneIdentifier,
                          [] { return makeSceneController<TableViewPopupViewController>(layOutEntryPopup); });
}

}  // namespace frelt
