// The icon and colour popup of a row of the Tags dialog.

#include "mainwindow/TagTableViewPopup.h"

#include <gtest/gtest.h>

#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/CustomTextField.h"
#include "drawing/controls/IconChooser.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"
#include "settings/ConfigCells.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"
#include "support/FreltTest.h"
#include "support/KitHarness.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

// Builds one row of the Tags dialog by hand, with a name field and a symbol button, and records
// the reasons of the tag changes it hears of. The popup is reached through the row's cell, as it
// is in the dialog.
class TagTableViewPopupTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        registerInterfaceResources();
        installShellRequests();
        auto images = platform::ImageRegistry::shared();
        // Each icon name gets an image object of its own. The tests compare image pointers, so the
        // same object means an untinted icon and a different one means a tinted copy.
        for (const auto& name : TagManager::shared()->iconNames()) {
            auto image = std::make_shared<platform::Image>(platform::Size{16, 16});
            images->registerImage(name, image);
        }
        tag = iconTag::initWithNewName("Work", TagManager::defaultTag);
        TagManager::shared()->allAvailableTags()->append(tag);

        // A row of the Tags dialog.
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 400, 300));
        cell = std::make_shared<TableViewCellConfigEditTags>(platform::Rect(0, 0, 300, 30));
        auto name = std::make_shared<CustomTextFieldForEditingTags>(platform::Rect(40, 4, 250, 22));
        auto symbol = std::make_shared<platform::Button>(platform::Rect(4, 4, 24, 22));
        symbol->setAction("symbolButton_click:");
        symbol->setTarget(cell);
        cell->addSubview(name);
        cell->addSubview(symbol);
        // The outlets are connected before setTag below, which fills the name field with the tag's
        // name.
        cell->symbolButton = symbol;
        cell->setUpNameField(name);
        window->contentView()->addSubview(cell);
        kit::makeKey(window);
        cell->setTag(tag);

        // Observed only after the row has its tag, so the record starts with what a test does.
        changes = platform::NotificationCenter::defaultCenter().observe(
            Notifications::iconTagChanged, nullptr, [this](const platform::Notification& n) {
                const auto* object = n.objectAs<std::shared_ptr<IconTagChangedNotifyObject>>();
                // A post is recorded only if it carries an object of the expected type, that
                // object is not null and a reason is set; the reason is kept as its text.
                if (object && *object && (*object)->reason) posted.push_back(rawValue(*(*object)->reason));
            });
    }
    std::shared_ptr<TagTableViewPopupViewController> content() const {
        return cell->popupMenu->tagTableViewPopupViewController();
    }
    std::shared_ptr<platform::Popover> popover() const { return cell->popupMenu->popover; }
    void open() {
        kit::clickView(cell->symbolButton.lock());
        ASSERT_TRUE(popover()->isShown());
    }
    // Sends an action by name to the popup's controller, in the way a control would, which also
    // checks that the name is known there.
    void send(const char* action, const std::shared_ptr<platform::Object>& sender = nullptr) {
        platform::Application::shared()->sendAction(action, content(), sender);
    }
    // Gives the image that a cell of the icon grid shows, or null if there is no item of the
    // expected type at that index. The grid has its icons in section 0.
    std::shared_ptr<platform::Image> gridImage(long index) const {
        auto item = std::dynamic_pointer_cast<TagIconItem>(
            content()->iconChooseCollectionView.lock()->itemAtIndexPath({0, index}));
        return item ? item->tagImage.lock()->image() : nullptr;
    }
    // The registered, untinted image for the same index, to compare with gridImage.
    static std::shared_ptr<platform::Image> named(long index) {
        return platform::Image::imageNamed(TagManager::shared()->iconNames()[static_cast<std::size_t>(index)]);
    }

    iconTag::Ptr tag;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<TableViewCellConfigEditTags> cell;
    Strings posted;
    platform::Subscription changes;
};

// The same button opens and closes the popup, and isVisible of the content has to follow both
// ways.
TEST_F(TagTableViewPopupTest, TheRowsSymbolButtonOpensAndClosesThePopupForItsTag) {
    EXPECT_EQ(cell->tokenTextfield.lock()->stringValue(), "Work");
    EXPECT_EQ(cell->tokenTextfield.lock()->maxLength, 70);
    open();
    EXPECT_EQ(content()->currentIconTag, tag);
    EXPECT_EQ(popover()->positioningView(), cell->symbolButton.lock());
    EXPECT_EQ(popover()->preferredEdge(), platform::RectEdge::minX);
    EXPECT_EQ(popover()->behavior(), platform::PopoverBehavior::transient);
    EXPECT_TRUE(content()->isVisible);
    kit::clickView(cell->symbolButton.lock());
    EXPECT_FALSE(popover()->isShown());
    EXPECT_FALSE(content()->isVisible);
}

// Filling the popup from the tag must not count as a change by the user, so nothing may be posted
// on opening.
TEST_F(TagTableViewPopupTest, OpeningForATagWithoutColourTintsNothingAndPostsNothing) {
    open();
    EXPECT_EQ(content()->tintColor, std::nullopt);
    EXPECT_EQ(content()->imagePreview.lock()->image(), platform::Image::imageNamed(TagManager::defaultTag));
    EXPECT_EQ(gridImage(3), named(3));
    EXPECT_TRUE(posted.empty());
    const auto slider = content()->colorSlider.lock();
    // A slider that is not continuous sends its action when it is released, so dragging does not
    // change the tag at each step.
    EXPECT_FALSE(slider->isContinuous());
    EXPECT_EQ(slider->target(), content());
}

TEST_F(TagTableViewPopupTest, ARedCircleThenAnIconColoursTheTagAndTheGrid) {
    open();
    kit::clickView(content()->colorCircles[0].lock());
    const auto red = TagAppearancePopupViewController::presetColors()[0];
    EXPECT_EQ(tag->color(), red);
    EXPECT_NE(gridImage(3), named(3)) << "the grid shows the icons in red";
    const auto grid = content()->iconChooseCollectionView.lock();
    // The selection is reported straight to the controller, as the grid would do it: section 0,
    // item 7.
    content()->didSelectItemsAtIndexPaths(*grid, {{0, 7}});
    EXPECT_EQ(tag->tagSymbol(), TagManager::shared()->iconNames()[7]);
    // The colour and the icon are separate changes, each posted once and in the order they were
    // made.
    EXPECT_EQ(posted, (Strings{"colorChanged", "symbolChanged"}));
    EXPECT_NE(content()->imagePreview.lock()->image(), named(7)) << "the preview in red";

    // Closing tells the row, which shows the new symbol.
    popover()->close();
    EXPECT_TRUE(cell->symbolButton.lock()->image());
    EXPECT_NE(cell->symbolButton.lock()->image(), named(7)) << "in the tag's colour";
}

// Each button resets one property and posts only if that changes something. Clearing the colour
// leaves the symbol for the default button to reset.
TEST_F(TagTableViewPopupTest, DefaultAndClearRemoveWhatIsSetAndPostOnlyChanges) {
    open();
    send("btnDefaultClick:");
    EXPECT_TRUE(posted.empty()) << "already the default, without colour";

    tag->setTagSymbol("icon_cloud");
    tag->setColor(platform::Color::sRGB(0, 0, 1));
    // The tag was prepared directly just before, so the record is emptied to hold only what the
    // buttons cause.
    posted.clear();
    send("btnClearColorClick:");
    EXPECT_EQ(tag->color(), std::nullopt);
    send("btnDefaultClick:");
    EXPECT_EQ(tag->tagSymbol(), TagManager::defaultTag);
    EXPECT_EQ(posted, (Strings{"colorChanged", "symbolChanged"}));
}

TEST_F(TagTableViewPopupTest, ReleasingTheSliderGivesTheTagItsHue) {
    open();
    const auto slider = content()->colorSlider.lock();
    slider->setDoubleValue(0.5);
    // Setting the value in code sends no action, so the release is played here with the slider as
    // the sender, whose colour the tag then takes.
    send("onChangeColorSlider:", slider);
    EXPECT_EQ(tag->color(), slider->currentColor());
    // The slider's value is the hue: 0.5 gives a hue of 0.5 with the slider's own saturation and
    // full brightness.
    EXPECT_EQ(tag->color(), platform::Color::calibratedHSB(0.5, slider->saturation(), 1.0, 1.0));
}

TEST_F(TagTableViewPopupTest, WithoutItsSceneNothingIsSetUpOrShown) {
    platform::SceneRegistry::shared()->setSceneFails(TagTableViewPopupViewController::storyboardName,
                                                     TagTableViewPopupViewController::sceneIdentifier, true);
    // A second cell is made after the scene has been told to fail, because the fixture's cell was
    // given its tag while the scene could still be loaded.
    const auto other = std::make_shared<TableViewCellConfigEditTags>();
    auto symbol = std::make_shared<platform::Button>(platform::Rect(4, 4, 24, 22));
    other->addSubview(symbol);
    other->symbolButton = symbol;
    window->contentView()->addSubview(other);
    other->setTag(tag);
    EXPECT_EQ(other->popupMenu->popover->contentViewController(), nullptr);
    // With no content controller the click has to end quietly, without showing an empty popover.
    other->symbolButtonClick();
    EXPECT_FALSE(other->popupMenu->popover->isShown());
}

}  // namespace
