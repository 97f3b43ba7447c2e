#pragma once
// The selection inspector beside the configuration window's entry table: it
// edits every selected entry at once (tags, comment, colour, visibility) and
// shows the tags and the comment that all selected entries share. It keeps
// no copy of entry data: every refresh reads the entries afresh from the
// store's configuration list by the selected row indexes, and every change
// goes through the entries' setters, so one change is announced per entry
// whose value really changed. What is typed in the tag or comment field
// goes to the entries that field was last shown for, wherever the list has
// taken them since. Main thread only.

#include <array>
#include <memory>
#include <optional>

#include "drawing/DrawnViews.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Control.h"
#include "platform/appkit/IndexSet.h"
#include "platform/appkit/ViewController.h"
#include "platform/foundation/Subscription.h"
#include "store/TableViewItem.h"

namespace frelt {

class ColorSlider;
class CustomTextField;
class CustomTokenField;

class ConfigViewControllerSidebar : public platform::ViewController,
                                    public ColorCircleDelegate,
                                    public platform::ControlTextEditingDelegate {
public:
    static constexpr const char* sceneIdentifier = "ConfigViewControllerSidebar";
    static constexpr long commentMaxLength = 100;
    // Above this many selected rows the fields are cleared without reading.
    static constexpr std::size_t maximumCompared = 20;

    ConfigViewControllerSidebar();

    // The selected rows, positions in the configuration list; none until the
    // table first tells of its selection. Setting a different value shows
    // the shared tags and comment.
    const std::optional<platform::IndexSet>& currentIndexSet() const { return currentIndexSet_; }
    void setCurrentIndexSet(const std::optional<platform::IndexSet>& indexes);

    std::weak_ptr<CustomTokenField> modifyToken;
    std::weak_ptr<CustomTextField> modifyComment;
    std::array<std::weak_ptr<DrawnColorCircle>, 18> colorCircles;
    std::weak_ptr<ColorSlider> colorSlider;

    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

    // "configTableViewSelectionDidChange".
    void configTableViewSelectionDidChangeWith(const platform::Notification& notification);
    // "tableViewItemChanged": tags or a comment of a selected entry changed
    // elsewhere (in its row, or by a renamed or deleted tag); the field that
    // shows them is read again unless it is being edited. The inspector's own
    // edits leave the fields as the user left them.
    void tableViewItemChangedWith(const platform::Notification& notification);

    // --- edits of the selection
    // The token field's tokens, without blank ones, replace the tags of
    // every entry the field was shown for whose tags it showed when the
    // edit began; any other such entry keeps its tags but for those the
    // edit took out, and gains those it added. Entries left with the same
    // set of tags are not written, nor entries the store no longer holds.
    void applyTags();
    // The comment field asks whether it may end its edit: no while no
    // selection was recorded; otherwise the text becomes the comment of
    // every entry the field was shown for that the store still holds.
    bool controlTextShouldEndEditing(const std::shared_ptr<platform::Control>& control,
                                     const std::shared_ptr<platform::TextView>& fieldEditor) override;
    void colorCircleSelected(const std::shared_ptr<DrawnColorCircle>& circle, const platform::Color& color) override;
    // "onChangeColorSlider:".
    void onChangeColorSlider(ColorSlider& slider);
    // "clearColorClick:", "setToVisibleClick:", "setToInvisibleClick:".
    void clearColorClick();
    void setToVisibleClick();
    // Entries the user made stay visible; the others are hidden and lose
    // their hotkey.
    void setToInvisibleClick();

    // The circle Tab (forward) or Shift-Tab from `from`, a view of the
    // inspector outside the colour circles, comes to when the next stop is
    // one of them: the circle of the colour every selected entry has, as the
    // chosen one of any group of choices takes the keyboard. None when they
    // share no colour a circle shows: the first circle in the way is then as
    // good as any.
    std::shared_ptr<DrawnColorCircle> colorCircleEnteredFrom(const platform::View& from, bool forward) const;

    // Escape while the tag or comment field is being typed in takes back
    // what was typed there and leaves the field; only an Escape outside them
    // goes on to close the window.
    void cancelOperation(const std::shared_ptr<platform::Object>& sender) override;

private:
    using Entries = std::vector<TableViewItem::Ptr>;
    // Each selected entry that exists, in ascending row order.
    void forEachSelected(const std::function<void(const TableViewItem::Ptr&)>& body) const;
    Entries selectedEntries() const;
    // Those of `entries` that the store still holds, each as the store holds
    // it now (an equal entry where a reload replaced it), in order.
    static Entries stillHeld(const Entries& entries);
    // Once an edit has ended, a field typed in for entries no longer chosen
    // (the list changed under them) shows the entries chosen now.
    void showSelectionAfterEdit();
    void applyColor(const std::optional<platform::Color>& color);
    void refreshTokenField();
    void refreshCommentField();

    struct EditGuard {
        explicit EditGuard(bool& flag) : flag_(flag) { flag_ = true; }
        ~EditGuard() { flag_ = false; }
        EditGuard(const EditGuard&) = delete;
        EditGuard& operator=(const EditGuard&) = delete;
        bool& flag_;
    };

    std::optional<platform::IndexSet> currentIndexSet_;
    platform::Subscription selectionObservation_;
    platform::Subscription itemChangedObservation_;
    // The control that takes the keyboard, watched to scroll it into sight.
    platform::Subscription firstResponderWatch_;
    // While the inspector writes its own edit into the entries.
    bool applyingEdit_ = false;
    // The comment the field shows for the selection, the edit's starting
    // point.
    std::string commentShown_;
    // The entries each field was last shown for, and so the ones its typing
    // is for. A field being typed in is not shown afresh, and the list can
    // change under it meanwhile (another filter, an entry removed, a link
    // added): the rows chosen may then hold entries the user never chose.
    Entries tokenEntries_;
    Entries commentEntries_;
};

// The inspector's view: it sends Tab and Shift-Tab that enter the colour
// circles to the selection's colour (see colorCircleEnteredFrom).
//
// Its controls stand at fixed places from its top, `controlsHeight` high.
// Where the window is lower than that (a low or scaled screen), they scroll
// inside the view, in a scroll view that holds them only meanwhile; where it
// is high enough they stand in the view itself.
class ConfigInspectorView : public platform::View {
public:
    using View::View;
    std::weak_ptr<ConfigViewControllerSidebar> inspector;
    double controlsHeight = 0;
    std::shared_ptr<platform::Responder> responderAfterEditing(const platform::View& field, int movement) override;
    void resizeSubviewsWithOldSize(platform::Size oldSize) override;
    // The scroll view the controls are in while the view is too low for
    // them; none while they stand in the view.
    std::shared_ptr<platform::ScrollView> controlsScroll() const;
    // Brings `view`, a control that took the keyboard, into sight.
    void scrollIntoSight(const std::shared_ptr<platform::View>& view);

private:
    // The controls into the scroll view, or back, as the height asks.
    void fitControls();
    std::shared_ptr<platform::ScrollView> scroll_;
};

}  // namespace frelt
