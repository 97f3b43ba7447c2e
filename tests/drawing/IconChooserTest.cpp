/*
 * Tests the icon chooser from its parts up to the button that opens it: the icon grid, the
 * pictures behind the offered names, a single grid item, the popup's controller and the popover.
 * The names come from the shared TagManager, and the tests compare what the grid shows with that
 * list. The fixture registers one image, for "icon_tags", so a test can tell a found image from a
 * missing one. Clicks go through the kit helpers, after the window is made key.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "drawing/controls/IconChooser.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/Window.h"
#include "sources/icons/IconImages.h"
#include "store/TagManager.h"
#include "support/FreltTest.h"
#include "support/KitHarness.h"

using namespace platform;
using namespace frelt;

namespace {

// GoogleTest builds a new fixture for each test, so the window and the image are never carried
// from one test to the next.
class IconChooserTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        registerInterfaceResources();
        installShellRequests();
        tagsIcon = std::make_shared<Image>(Size{24, 24});
        // Image checks compare pointers with tagsIcon, so they pass only for this very object, not
        // for another image of the same size.
        ImageRegistry::shared()->registerImage("icon_tags", tagsIcon);
        window = std::make_shared<Window>(Rect(0, 0, 500, 400));
    }
    const std::vector<std::string>& names() { return TagManager::shared()->iconNames(); }

    std::shared_ptr<Image> tagsIcon;
    std::shared_ptr<Window> window;
};

TEST_F(IconChooserTest, TheGridIsItsOwnDataSourceOverTheRegistrysIconNames) {
    auto grid = std::make_shared<IconChooseCollectionView>(Rect(0, 0, 300, 200));
    // The data source has to be in place before the grid enters the window, because that is when
    // the items load.
    grid->setDataSource(grid);
    window->contentView()->addSubview(grid);  // the first time in a window loads the items
    ASSERT_TRUE(grid->hasLoadedData());
    EXPECT_EQ(grid->numberOfSections(), 1);
    ASSERT_EQ(grid->numberOfItemsInSection(0), static_cast<long>(names().size()));
    // Stops the test on an empty list, where front() would be undefined and the last index below
    // would be -1.
    ASSERT_FALSE(names().empty());
    EXPECT_EQ(names().front(), "icon_tags");

    for (long i : {0L, 1L, static_cast<long>(names().size()) - 1}) {
        auto item = std::dynamic_pointer_cast<TagIconItem>(grid->itemAtIndexPath({0, i}));
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(item->imageName(), names()[static_cast<std::size_t>(i)]);
    }
    auto first = std::dynamic_pointer_cast<TagIconItem>(grid->itemAtIndexPath({0, 0}));
    EXPECT_EQ(first->tagImage.lock()->image(), tagsIcon);
    // A name without an image in the resources leaves the image view empty.
    auto second = std::dynamic_pointer_cast<TagIconItem>(grid->itemAtIndexPath({0, 1}));
    EXPECT_EQ(second->tagImage.lock()->image(), nullptr);
}

// Each offered symbol names a theme icon no other offered symbol starts with,
// or characters to draw no other draws: none is left to the shared
// placeholder, and no two show one theme icon.
TEST_F(IconChooserTest, EveryOfferedSymbolHasAPictureOfItsOwn) {
    // Maps each picture to the first name that showed it.
    std::map<std::string, std::string> shownBy;
    for (const auto& name : names()) {
        const auto spec = namedImageSpec(name);
        ASSERT_TRUE(spec) << name;
        EXPECT_TRUE(spec->isTemplate) << name;
        // Compares two booleans, so it passes only when exactly one of the two is empty: neither
        // both kinds of picture nor none.
        ASSERT_NE(spec->themeNames.empty(), spec->glyph.empty()) << name << ": a theme icon or a glyph";
        // The prefixes keep a theme icon and a glyph with the same text apart. Only the first
        // theme name counts.
        const std::string picture = spec->glyph.empty() ? "theme " + spec->themeNames.front() : "glyph " + spec->glyph;
        // On a duplicate, emplace keeps the earlier entry, so it->second is the other name to
        // report.
        const auto [it, isNew] = shownBy.emplace(picture, name);
        EXPECT_TRUE(isNew) << name << " and " << it->second << " both show " << picture;
    }
}

TEST_F(IconChooserTest, AnItemNamedBeforeItsViewLoadsShowsNothingUntilNamedAgain) {
    auto item = makeSceneController<TagIconItem>([](TagIconItem& i) {
        auto image = std::make_shared<ImageView>(Rect(0, 0, 24, 24));
        i.tagImage = image;
        i.setView(image);
    });
    item->setImageName(std::string("icon_tags"));
    item->loadViewIfNeeded();
    EXPECT_EQ(item->tagImage.lock()->image(), nullptr);
    // The name is the same as before the view loaded, so a setter that skipped equal values would
    // fail here.
    item->setImageName(std::string("icon_tags"));
    EXPECT_EQ(item->tagImage.lock()->image(), tagsIcon);
    item->setImageName(std::nullopt);
    EXPECT_EQ(item->tagImage.lock()->image(), nullptr);
}

TEST_F(IconChooserTest, ThePopupConfiguresAGridOfSingleSelectableIcons) {
    auto vc = Storyboard::storyboardWithName("Main")->instantiateControllerWithIdentifier<IconChoosePopupViewController>(
        "IconChoosePopupViewController");
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->tagIconItemIdentifier, "photoItemIdentifier");
    vc->loadViewIfNeeded();
    auto grid = vc->iconChooseCollectionView.lock();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->dataSource(), vc);
    EXPECT_EQ(grid->delegate(), vc);
    EXPECT_TRUE(grid->isSelectable());
    EXPECT_FALSE(grid->allowsEmptySelection());
    EXPECT_FALSE(grid->allowsMultipleSelection());
    const auto layout = grid->collectionViewLayout();
    EXPECT_EQ(layout->itemSize, (Size{24, 24}));
    EXPECT_EQ(layout->minimumInteritemSpacing, 10);
    EXPECT_EQ(layout->minimumLineSpacing, 10);
    EXPECT_EQ(layout->sectionInset, (EdgeInsets{10, 10, 10, 10}));
    std::shared_ptr<ScrollView> scroll;
    // Climbs to the nearest enclosing scroll view, as the grid need not be its direct child;
    // without one the loop ends at null.
    for (auto v = grid->superview(); v && !scroll; v = v->superview()) scroll = std::dynamic_pointer_cast<ScrollView>(v);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->borderType(), BorderType::noBorder);

    window->setContentViewController(vc);
    kit::makeKey(window);
    ASSERT_EQ(grid->numberOfItemsInSection(0), static_cast<long>(names().size()));
    auto third = grid->itemAtIndexPath({0, 2});
    // Items repeat every 24 + 10 = 34 points after the inset of 10, so the one at index 2 starts
    // at x = 10 + 68 = 78, still in the first row.
    EXPECT_EQ(third->view()->frame(), Rect(10 + 2 * 34, 10, 24, 24));
    kit::clickView(third->view());
    EXPECT_EQ(grid->selectionIndexPaths(), (std::set<IndexPath>{{0, 2}}));
    EXPECT_TRUE(third->isSelected());
    // Clicking beside the icons keeps one selected.
    kit::click(window, grid->convertPointToWindow({2, 2}));
    // The point (2, 2) lies within the 10 point section inset, so the click met no item.
    EXPECT_EQ(grid->selectionIndexPaths().size(), 1u);
}

TEST_F(IconChooserTest, TheButtonOpensTheGridBelowItselfAndSendsNoAction) {
    auto button = std::make_shared<IconChooseButton>(Rect(20, 20, 30, 24));
    window->contentView()->addSubview(button);
    int actions = 0;
    button->setActionHandler([&](const std::shared_ptr<Control>&) { ++actions; });
    kit::makeKey(window);
    EXPECT_FALSE(button->isInitialized);

    kit::clickView(button);
    EXPECT_TRUE(button->isInitialized);
    auto popover = button->iconChoosePopover;
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(popover->behavior(), PopoverBehavior::transient);
    EXPECT_EQ(popover->preferredEdge(), RectEdge::maxY);
    // The rectangle is in the button's own coordinates, hence the origin 0, 0 and not its frame's
    // 20, 20.
    EXPECT_EQ(popover->positioningRect(), Rect(0, 0, 30, 24));
    auto vc = button->iconChoosePopupViewController();
    EXPECT_EQ(popover->contentViewController(), vc);
    EXPECT_EQ(actions, 0);

    // Left open, the popover would pass the next check whatever the second click did.
    popover->close();
    kit::clickView(button);
    // This is still the popover from the first click, so the button must have reused it.
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(button->iconChoosePopupViewController(), vc) << "the same controller is shown again";
}

TEST_F(IconChooserTest, WithoutItsSceneTheButtonShowsNothing) {
    // Set before the click, since the button sets itself up on its first one.
    SceneRegistry::shared()->setSceneFails("Main", "IconChoosePopupViewController");
    auto button = std::make_shared<IconChooseButton>(Rect(20, 20, 30, 24));
    window->contentView()->addSubview(button);
    kit::makeKey(window);
    kit::clickView(button);
    // The setup counts as done even though the scene could not be made.
    EXPECT_TRUE(button->isInitialized);
    EXPECT_FALSE(button->iconChoosePopover->isShown());
}

}  // namespace
