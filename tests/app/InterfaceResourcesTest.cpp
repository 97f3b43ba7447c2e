/*
 * Checks that the scenes, nibs, named colours and images registered for the interface can be
 * looked up by name and yield usable objects. The fixture registers the resources and shell
 * requests before each test, and the tests then go through shared objects such as SceneRegistry,
 * NamedColors and ImageRegistry. Some tests change those shared objects, by making a scene fail,
 * removing a colour or adding a loader, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "drawing/controls/ColorPopup.h"
#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/IconChooser.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/SystemColors.h"
#include "sources/icons/IconCache.h"
#include "sources/icons/IconImages.h"
#include "store/TagManager.h"
#include "support/FreltTest.h"

using namespace platform;
using namespace frelt;

namespace {

class InterfaceResourcesTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        registerInterfaceResources();
        installShellRequests();
    }
};

TEST_F(InterfaceResourcesTest, ScenesAndNibsYieldTheirClassesWithViewsBuiltAndWokenOnDemand) {
    auto colorPopup = Storyboard::storyboardWithName("ConfigData")
                          ->instantiateControllerWithIdentifier<ColorPopupViewController>("ColorPopupViewController");
    ASSERT_TRUE(colorPopup);
    EXPECT_FALSE(colorPopup->isViewLoaded()) << "views are built when first needed";
    colorPopup->loadViewIfNeeded();
    // The outlets are weak references: a successful lock() shows that loading connected them and
    // that something else keeps the views alive.
    for (const auto& circle : colorPopup->colorCircles) EXPECT_TRUE(circle.lock());
    auto slider = colorPopup->colorSlider.lock();
    ASSERT_TRUE(slider);
    // The cast gives null for a cell of another class, so this checks the cell's type and not only
    // its presence.
    EXPECT_TRUE(std::dynamic_pointer_cast<ColorSliderCell>(slider->cell())) << "woken like a loaded scene";

    EXPECT_TRUE(Storyboard::storyboardWithName("Main")->instantiateControllerWithIdentifier<IconChoosePopupViewController>(
        "IconChoosePopupViewController"));

    auto nib = Nib::nibNamed("TagIconItem");
    ASSERT_TRUE(nib);
    auto item = std::dynamic_pointer_cast<TagIconItem>(nib->instantiate());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isViewLoaded()) << "a nib's item comes with its view";
    EXPECT_TRUE(item->tagImage.lock());
    // The first item is still held here, so the second cannot reuse its address and the comparison
    // is meaningful.
    EXPECT_NE(nib->instantiate(), item) << "each instantiation is a new item";

    EXPECT_EQ(Storyboard::storyboardWithName("NoSuchStoryboard"), nullptr);
    EXPECT_EQ(Nib::nibNamed("NoSuchNib"), nullptr);
}

TEST_F(InterfaceResourcesTest, AFailingSceneOrNibGivesNothing) {
    SceneRegistry::shared()->setSceneFails("Main", "IconChoosePopupViewController");
    SceneRegistry::shared()->setSceneFails("TagIconItem", "");
    // A failing scene differs from an unknown name: the storyboard or nib is still found, and only
    // instantiating it gives null.
    EXPECT_EQ(Storyboard::storyboardWithName("Main")->instantiateControllerWithIdentifier("IconChoosePopupViewController"),
              nullptr);
    EXPECT_EQ(Nib::nibNamed("TagIconItem")->instantiate(), nullptr);
}

TEST_F(InterfaceResourcesTest, NamedColoursFollowTheAppearance) {
    auto colors = NamedColors::shared();
    auto light = colors->colorNamed("AppPath", appearance::aqua);
    auto dark = colors->colorNamed("AppPath", appearance::darkAqua);
    ASSERT_TRUE(light && dark);
    // The two variants must differ, or the comparisons below could not tell which one was
    // returned.
    EXPECT_NE(*light, *dark);
    EXPECT_EQ(colors->colorNamed("AppPath", appearance::vibrantDark), dark);

    // Without an appearance argument the lookup uses the application's. Ending on aqua matters:
    // the following colour below is made while light is in effect.
    Application::shared()->setAppearance(appearance::darkAqua);
    EXPECT_EQ(colors->colorNamed("AppPath"), dark);
    Application::shared()->setAppearance(appearance::aqua);
    EXPECT_EQ(colors->colorNamed("AppPath"), light);

    // Given to a view, the colour takes the variant of the appearance it is
    // drawn in, whatever the appearance was when it was given.
    const auto following = colors->colorFollowingAppearance("AppPath");
    ASSERT_TRUE(following);
    // Made under aqua, the colour still resolves to dark here, so its variant is not fixed at
    // creation.
    EXPECT_EQ(systemcolors::resolve(*following, appearance::darkAqua), dark->sRGBComponents());
    EXPECT_EQ(systemcolors::resolve(*following, appearance::aqua), light->sRGBComponents());

    colors->removeColor("AppPath");
    EXPECT_EQ(colors->colorNamed("AppPath"), std::nullopt);
    EXPECT_EQ(colors->colorFollowingAppearance("AppPath"), std::nullopt);
    // Dark is asked for, but with the name removed only the value from creation is left, which was
    // light because the application was in aqua then.
    EXPECT_EQ(systemcolors::resolve(*following, appearance::darkAqua), light->sRGBComponents())
        << "a colour no longer known is drawn as it was first given";
    EXPECT_EQ(colors->colorNamed("NoSuchColour"), std::nullopt);
}

TEST_F(InterfaceResourcesTest, TheImagesTheInterfaceNeedsAreListedAndTheMissingOnesNamed) {
    const auto names = interfaceImageNames();
    // These names are samples; the exact count below also catches additions, losses and
    // duplicates. With 10 tag icons the list would hold 8 + 10 + 7 = 25 names, of which 25 - 7 =
    // 18 are missing until a loader is set.
    for (const char* name : {"statusbar-1", "statusbar-4", "tag_Background", "overlay_Execute", "status_AppActive",
                             "icon_tags", "icon_folder", "icon_allApplications", "icon_allFavorites"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // With the seven sidebar categories that are not tag icons too.
    EXPECT_EQ(names.size(), 8 + TagManager::shared()->iconNames().size() + 7);

    // The four tray images and the three of the entry cells are drawn in
    // code; the others need the loader.
    EXPECT_EQ(missingInterfaceImages().size(), names.size() - 7) << "no image loader in tests";
    // This loader answers every name, so the list empties only if the failed lookups just made are
    // not remembered.
    ImageRegistry::shared()->setLoader([](const std::string&) { return std::make_shared<Image>(Size{16, 16}); });
    EXPECT_TRUE(missingInterfaceImages().empty());
}

TEST_F(InterfaceResourcesTest, WithTheIconNamesEveryInterfaceImageResolvesAndNoLoaderIsDropped) {
    // Added before the icon names are installed, so an installation that replaced the loaders
    // instead of adding to them would lose it and fail the lookup below.
    ImageRegistry::shared()->addLoader([](const std::string& name) {
        return name == "from another loader" ? std::make_shared<Image>(Size{8, 8}) : nullptr;
    });
    // As the program starts: the icon names, then the icon cache and the
    // dialogs, which ask for them again.
    installNamedImages();
    (void)IconCache::shared();
    installNamedImages();
    // Comparing with an empty vector, rather than calling empty(), prints the missing names on
    // failure.
    EXPECT_EQ(missingInterfaceImages(), std::vector<std::string>{});
    EXPECT_TRUE(Image::imageNamed("from another loader"));
    EXPECT_TRUE(Image::imageNamed("url_HTTPs"));
    // An unknown name must still give null; otherwise a loader that answers everything would make
    // the checks above pass without proving anything.
    EXPECT_FALSE(Image::imageNamed("no such image"));
}

}  // namespace
