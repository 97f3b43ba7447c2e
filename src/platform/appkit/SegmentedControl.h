#pragma once
// A row of segments. A click selects by the tracking mode (one, any, or
// momentary) and sends the action.

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/Control.h"

namespace platform {

class Image;
class Menu;

enum class SegmentSwitchTracking : int { selectOne = 0, selectAny = 1, momentary = 2, momentaryAccelerator = 3 };

class SegmentedControl : public Control {
public:
    explicit SegmentedControl(Rect frame = {});

    long segmentCount() const { return static_cast<long>(segments_.size()); }
    void setSegmentCount(long count);
    SegmentSwitchTracking trackingMode() const { return trackingMode_; }
    void setTrackingMode(SegmentSwitchTracking m) { trackingMode_ = m; }

    std::string labelForSegment(long segment) const;
    void setLabel(std::string label, long segment);
    std::string imageNameForSegment(long segment) const;
    void setImageName(std::string name, long segment);
    double widthForSegment(long segment) const;
    void setWidth(double width, long segment);
    long tagForSegment(long segment) const;
    void setTag(long tag, long segment);
    std::string toolTipForSegment(long segment) const;
    void setToolTip(std::string tip, long segment);
    bool isEnabledForSegment(long segment) const;
    void setEnabled(bool enabled, long segment);
    std::shared_ptr<Menu> menuForSegment(long segment) const;
    void setMenu(std::shared_ptr<Menu> menu, long segment);

    bool isSelectedForSegment(long segment) const;
    void setSelected(bool selected, long segment);
    // The selected segment (the last one selected in select-any mode); -1 none.
    long selectedSegment() const { return selectedSegment_; }
    void setSelectedSegment(long segment);
    bool selectSegmentWithTag(long tag);
    // The segment under `p` (control coordinates); -1 none.
    long segmentAtPoint(Point p) const;

    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

    // The keyboard reaches the control by Tab. Left and Right
    // (Home and End to the ends) go from segment to enabled segment: in a
    // select-one control (a tab bar) they select it and send the action at
    // once; otherwise they only move the focus, which Space or Return then
    // presses as a click would. The ring lies around the focused segment.
    bool acceptsFirstResponder() override { return isEnabled() && !refusesFirstResponder(); }
    // A click leaves the keyboard where it is, as on a button.
    bool becomesFirstResponderOnClick() const override { return false; }
    bool becomeFirstResponder() override;
    void keyDown(const Event& event) override;
    Rect focusRingMaskBounds() const override;
    // The segment the keyboard is on; -1 none.
    long focusedSegment() const { return focusedSegment_; }

private:
    // The segment `segment` pressed, as a click on it ends.
    void press(long segment);
    // The left edge of each segment and the end (one more than segments).
    std::vector<double> segmentEdges() const;
    void setFocusedSegment(long segment);
    // Each segment's width: its own, or an equal share of the rest.
    std::vector<double> segmentWidths() const;
    struct Segment {
        std::string label;
        std::string imageName;
        double width = 0;  // 0: an equal share
        long tag = 0;
        std::string toolTip;
        bool enabled = true;
        bool selected = false;
        std::shared_ptr<Menu> menu;
    };
    bool valid(long segment) const { return segment >= 0 && segment < segmentCount(); }

    std::vector<Segment> segments_;
    SegmentSwitchTracking trackingMode_ = SegmentSwitchTracking::selectOne;
    long selectedSegment_ = -1;
    long pressedSegment_ = -1;
    long focusedSegment_ = -1;
};

}  // namespace platform
