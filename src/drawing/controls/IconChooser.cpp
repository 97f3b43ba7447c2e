/*
 * Fills grids with the tag registry's icon names and opens one such grid in a popover from a
 * button. A click reaches mouseDown, which has the popover set up once and then shows it. The
 * controller's viewDidLoad passes its grid to setUpIconGrid with itself as data source and
 * delegate, so the grid's requests for items come back to the iconnames functions. Those ask
 * TagManager for the names on each call, and an item's index is a position in that list.
 */
#include "drawing/controls/IconChooser.h"

#include "drawing/Scenes.h"
#include "sources/icons/ImageHelpers.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Popover.h"
#include "store/TagManager.h"

namespace frelt {

void TagIconItem::setImageName(std::optional<std::string> name) {
    imageName_ = std::move(name);
    if (!isViewLoaded()) return;
    auto imageView = tagImage.lock();
    if (!imageView) return;
    imageView->setImage(imageName_ ? platform::Image::imageNamed(*imageName_) : nullptr);
    imageView->setImageName(imageName_.value_or(""));
}

void TagIconItem::setSelected(bool selected) {
    // The base class is told before the checks below, so it learns of the selection even while no
    // view is loaded.
    CollectionViewItem::setSelected(selected);
    if (!isViewLoaded()) return;
    const auto box = std::dynamic_pointer_cast<platform::Box>(view());
    if (!box) return;
    const auto colour = platform::Color::named("System", "selectedContentBackgroundColor", platform::Color::sRGB(0, 0.39, 0.88));
    box->setFillColor(colour.withAlphaComponent(0.25));
    box->setBorderColor(colour);
    box->setBorderWidth(1.5);
    // The colours are set on deselection too; this flag alone decides whether the box shows them.
    box->setTransparent(!selected);
}

namespace iconnames {

long numberOfItems() { return static_cast<long>(TagManager::shared()->iconNames().size()); }

std::shared_ptr<platform::CollectionViewItem> item(platform::CollectionView& collectionView,
                                                    const platform::IndexPath& indexPath,
                                                    const std::optional<platform::Color>& tint) {
    auto made = collectionView.makeItemWithIdentifier(TagIconItem::nibName, indexPath);
    if (auto icon = std::dynamic_pointer_cast<TagIconItem>(made)) {
        const auto& names = TagManager::shared()->iconNames();
        // With 5 names, items 0 to 4 get an icon; any other index leaves the item as the grid made
        // it.
        if (indexPath.item >= 0 && static_cast<std::size_t>(indexPath.item) < names.size())
            icon->setImageName(names[static_cast<std::size_t>(indexPath.item)]);
        // Must follow setImageName, which would put the plain image back. A name without an image
        // leaves nothing to tint.
        if (auto imageView = icon->tagImage.lock(); imageView && tint && imageView->image())
            imageView->setImage(tinted(imageView->image(), tint));
    }
    return made;
}

}  // namespace iconnames

void setUpIconGrid(platform::CollectionView& grid, const std::shared_ptr<platform::CollectionViewDataSource>& dataSource,
                   const std::shared_ptr<platform::CollectionViewDelegate>& delegate, double side) {
    grid.setDelegate(delegate);
    grid.setDataSource(dataSource);
    grid.setSelectable(true);
    grid.setAllowsEmptySelection(false);
    grid.setAllowsMultipleSelection(false);
    // The grid sits in a clip view inside a scroll view.
    for (auto v = grid.superview(); v; v = v->superview()) {
        // Only the nearest enclosing scroll view loses its border; a grid outside one is still set
        // up.
        if (auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(v)) {
            scroll->setBorderType(platform::BorderType::noBorder);
            break;
        }
    }
    grid.deselectAll();
    auto layout = std::make_shared<platform::CollectionViewFlowLayout>();
    layout->minimumInteritemSpacing = 10;
    layout->minimumLineSpacing = 10;
    layout->sectionInset = {10, 10, 10, 10};
    // With a side of 24, three icons in a row need 10 + 24 + 10 + 24 + 10 + 24 + 10 = 112 points.
    layout->itemSize = {side, side};
    grid.setCollectionViewLayout(layout);
}

void IconChoosePopupViewController::viewDidLoad() {
    auto grid = iconChooseCollectionView.lock();
    if (!grid) return;
    // Needs the controller to be owned by a shared_ptr already; shared_from_this throws otherwise.
    auto self = std::static_pointer_cast<IconChoosePopupViewController>(shared_from_this());
    setUpIconGrid(*grid, self, self, 24);
}

IconChooseButton::IconChooseButton(platform::Rect frame)
    : Button(frame), iconChoosePopover(std::make_shared<platform::Popover>()) {}

std::shared_ptr<IconChoosePopupViewController> IconChooseButton::iconChoosePopupViewController() {
    return instantiateSceneOnce(controller_, IconChoosePopupViewController::storyboardName,
                                IconChoosePopupViewController::sceneIdentifier);
}

void IconChooseButton::setupPopover() {
    iconChoosePopover->setContentViewController(iconChoosePopupViewController());
    // A transient popover closes by itself on a click outside it, so nothing here closes it.
    iconChoosePopover->setBehavior(platform::PopoverBehavior::transient);
    iconChoosePopover->setAppearance(std::nullopt);
    isInitialized = true;
}

void IconChooseButton::mouseDown(const platform::Event&) {
    if (!isInitialized) setupPopover();
    // setupPopover marks itself done even when no controller could be made, so this is checked on
    // every click.
    if (!iconChoosePopupViewController()) return;
    iconChoosePopover->showRelativeToRect(bounds(), std::static_pointer_cast<platform::View>(shared_from_this()),
                                          platform::RectEdge::maxY);
}

}  // namespace frelt
