#include "mainwindow/sidebar/SidebarScenes.h"

#include "app/InterfaceResources.h"
#include "drawing/DrawnViews.h"
#include "drawing/controls/ColorSlider.h"
#include "hotkeys/RecordView.h"
#include "mainwindow/TagTableViewPopup.h"
#include "mainwindow/sidebar/SectionViewPopup.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/CollectionView.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/TextField.h"

namespace frelt {

using platform::Rect;

namespace {

constexpr double popupWidth = 260;
constexpr double rowWidth = 240;
// What the hue slider leaves at its end for the button that removes the
// colour: the button and a gap of ten points.
constexpr double clearButtonRoom = 28;

std::shared_ptr<platform::TextField> label(const Rect& frame, const std::string& text,
                                           std::optional<platform::Font> font = std::nullopt) {
    auto field = std::make_shared<platform::TextField>(frame);
    field->setEditable(false);
    field->setSelectable(false);
    field->setBordered(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setStringValue(text);
    if (font) field->setFont(font);
    return field;
}

std::shared_ptr<platform::Button> button(const Rect& frame, const std::string& title, const std::string& action,
                                         const std::shared_ptr<platform::Object>& target) {
    auto made = std::make_shared<platform::Button>(frame);
    made->setTitle(title);
    made->setBezelStyle(platform::BezelStyle::rounded);
    made->setAction(action);
    made->setTarget(target);
    return made;
}

// Ten circles in two rows of five; the controller gives them their colours.
void addColorCircles(platform::View& parent, double x, double y, TagAppearancePopupViewController& controller) {
    for (std::size_t i = 0; i < controller.colorCircles.size(); ++i) {
        auto circle = std::make_shared<DrawnColorCircle>(
            Rect(x + static_cast<double>(i % 5) * 34, y + static_cast<double>(i / 5) * 30, 24, 24));
        circle->setBordered(false);
        parent.addSubview(circle);
        if (i > 0) controller.colorCircles[i - 1].lock()->setNextKeyView(circle);
        controller.colorCircles[i] = circle;
    }
}

// Tab goes through the colours row by row, then through `between` (the
// icons where they show), the hue slider and the button at the slider's end
// that removes the colour, as in an entry's popup: the button, standing
// beside the two rows of colours, came before the slider.
void linkColoursSliderAndClearButton(TagAppearancePopupViewController& controller,
                                     const std::vector<std::shared_ptr<platform::View>>& between,
                                     const std::shared_ptr<platform::View>& slider,
                                     const std::shared_ptr<platform::View>& clear) {
    std::shared_ptr<platform::View> last = controller.colorCircles.back().lock();
    for (const auto& view : between) {
        last->setNextKeyView(view);
        last = view;
    }
    last->setNextKeyView(slider);
    slider->setNextKeyView(clear);
}

std::shared_ptr<DrawnButtonDelete> clearColorButton(const Rect& frame, TagAppearancePopupViewController& c) {
    auto clear = std::make_shared<DrawnButtonDelete>(frame);
    clear->setBordered(false);
    clear->setToolTip("Remove Colour");
    clear->setAction("btnClearColorClick:");
    clear->setTarget(c.shared_from_this());
    return clear;
}

// The hue circle from 0 to 1.
std::shared_ptr<ColorSlider> hueSlider(const Rect& frame, TagAppearancePopupViewController& controller) {
    auto slider = std::make_shared<ColorSlider>(frame);
    slider->setMinValue(0);
    slider->setMaxValue(1);
    slider->setDoubleValue(0);
    controller.colorSlider = slider;
    return slider;
}

std::shared_ptr<platform::ScrollView> iconGrid(const Rect& frame, TagAppearancePopupViewController& controller) {
    auto scroll = std::make_shared<platform::ScrollView>(frame);
    scroll->setBorderType(platform::BorderType::bezelBorder);
    auto grid = std::make_shared<platform::CollectionView>(Rect(0, 0, frame.width(), frame.height()));
    scroll->setDocumentView(grid);
    controller.iconChooseCollectionView = grid;
    return scroll;
}

// A row of the tag popup: its controls stand `ringRoom` in from both sides,
// so that the focus ring round one at the popup's edge is not cut off by the
// row (a view draws nothing outside itself).
constexpr double ringRoom = 4;

std::shared_ptr<platform::View> row(double height) {
    return std::make_shared<platform::View>(Rect(0, 0, rowWidth + 2 * ringRoom, height));
}

// A place in such a row, x measured from where its controls begin.
Rect inRow(double x, double y, double width, double height) { return Rect(ringRoom + x, y, width, height); }

// Rows from the top: name, colours, icons (hidden at first), hue, hotkeys,
// commands; 487 points high with every row shown.
void layOutSectionViewPopup(SectionViewPopupViewController& controller) {
    const auto self = controller.shared_from_this();
    auto root = std::make_shared<platform::View>(Rect(0, 0, popupWidth, SectionViewPopupViewController::fullHeight));
    const auto stretch = platform::autoresizing::widthSizable | platform::autoresizing::heightSizable;

    auto background = std::make_shared<platform::VisualEffectView>(root->bounds());
    background->setAutoresizingMask(stretch);
    root->addSubview(background);
    controller.backgroundPanel = background;

    auto stack = std::make_shared<platform::StackView>(root->bounds());
    stack->setOrientation(platform::UserInterfaceLayoutOrientation::vertical);
    stack->setAlignment(platform::LayoutAttribute::width);
    stack->setDistribution(platform::StackViewDistribution::gravityAreas);
    stack->setSpacing(8);
    stack->setEdgeInsets({4, 10 - ringRoom, 3, 10 - ringRoom});
    stack->setAutoresizingMask(stretch);
    root->addSubview(stack);
    controller.stackView = stack;

    auto title = row(44);
    auto symbol = std::make_shared<platform::ImageView>(inRow(0, 10, 24, 24));
    symbol->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    auto name = label(inRow(32, 12, 140, 20), "", platform::Font::boldSystemFont(13));
    title->addSubview(symbol);
    title->addSubview(name);
    title->addSubview(button(inRow(176, 10, 64, 24), "Icon…", "btnChangeIconClick:", self));
    controller.imageTagSymbol = symbol;
    controller.lblTagName = name;

    auto colours = row(66);
    addColorCircles(*colours, ringRoom + 4, 4, controller);

    // On a screen too low for the whole popup the grid, which scrolls, is
    // made lower, and the rows below it stay in reach.
    auto icons = row(SectionViewPopupViewController::iconRowHeight);
    auto grid = iconGrid(inRow(0, 0, rowWidth, 168), controller);
    grid->setAutoresizingMask(platform::autoresizing::heightSizable);
    icons->addSubview(grid);
    auto defaultIcon = button(inRow(0, 174, 110, 24), "Default Icon", "btnDefaultIconClick:", self);
    defaultIcon->setAutoresizingMask(platform::autoresizing::minYMargin);
    icons->addSubview(defaultIcon);

    // The button that removes the colour at the slider's end, as in an
    // entry's popup.
    auto hue = row(30);
    auto slider = hueSlider(inRow(0, 3, rowWidth - clearButtonRoom, 24), controller);
    hue->addSubview(slider);
    auto clear = clearColorButton(inRow(rowWidth - 18, 6, 18, 18), controller);
    hue->addSubview(clear);
    // The icons, when shown, come between the colours and the slider.
    linkColoursSliderAndClearButton(controller, {grid->documentView(), defaultIcon}, slider, clear);

    auto hotkeys = row(64);
    auto show = RecordView::make(inRow(96, 2, 144, 26));
    auto launch = RecordView::make(inRow(96, 34, 144, 26));
    hotkeys->addSubview(label(inRow(0, 6, 92, 18), "Show tag:"));
    hotkeys->addSubview(show);
    hotkeys->addSubview(label(inRow(0, 38, 92, 18), "Launch all:"));
    hotkeys->addSubview(launch);
    controller.hotkey = show;
    controller.hotkeyLaunchAll = launch;

    auto commands = row(36);
    commands->addSubview(button(inRow(0, 6, 115, 26), "Launch All", "btnLaunchAllClick:", self));
    commands->addSubview(button(inRow(125, 6, 115, 26), "Delete Tag", "btnDeleteTagClick:", self));

    for (const auto& view : {title, colours, icons, hue, hotkeys, commands}) stack->addArrangedSubview(view);
    stack->setCompressible(icons);
    controller.setView(root);
}

void layOutTagTableViewPopup(TagTableViewPopupViewController& controller) {
    auto root = std::make_shared<platform::View>(Rect(0, 0, popupWidth, 330));
    auto preview = std::make_shared<platform::ImageView>(Rect(10, 14, 32, 32));
    preview->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    root->addSubview(preview);
    controller.imagePreview = preview;
    addColorCircles(*root, 54, 8, controller);
    auto slider = hueSlider(Rect(10, 70, rowWidth - clearButtonRoom, 24), controller);
    root->addSubview(slider);
    auto clear = clearColorButton(Rect(10 + rowWidth - 18, 73, 18, 18), controller);
    root->addSubview(clear);
    linkColoursSliderAndClearButton(controller, {}, slider, clear);
    root->addSubview(iconGrid(Rect(10, 102, rowWidth, 186), controller));
    root->addSubview(button(Rect(10, 296, 110, 24), "Default", "btnDefaultClick:", controller.shared_from_this()));
    controller.setView(root);
}

}  // namespace

void registerSidebarScenes() {
    auto scenes = platform::SceneRegistry::shared();
    scenes->registerScene(SectionViewPopupViewController::storyboardName, SectionViewPopupViewController::sceneIdentifier,
                          [] { return makeSceneController<SectionViewPopupViewController>(layOutSectionViewPopup); });
    scenes->registerScene(TagTableViewPopupViewController::storyboardName,
                          TagTableViewPopupViewController::sceneIdentifier,
                          [] { return makeSceneController<TagTableViewPopupViewController>(layOutTagTableViewPopup); });
}

}  // namespace frelt
