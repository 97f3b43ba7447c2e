#include "mainwindow/MainSplitView.h"

#include <algorithm>

namespace frelt {

MainSplitView::MainSplitView(platform::Rect frame) : platform::SplitView(frame) {
    setArrangesAllSubviews(true);
    setDividerStyle(platform::SplitViewDividerStyle::thin);
}

void MainSplitView::didAddSubview(const std::shared_ptr<platform::View>& subview) {
    platform::SplitView::didAddSubview(subview);
    const auto& panes = subviews();
    if (!panes.empty() && panes.front() == subview) setMinimumThickness(subview, minWidthLeft);
    else setMinimumThickness(subview, minWidthRight);
}

void MainSplitView::setFrame(const platform::Rect& frame) {
    const auto& panes = subviews();
    if (panes.size() != 2) {
        platform::SplitView::setFrame(frame);
        return;
    }
    // The sidebar keeps its width where the room allows; the entry side
    // takes the rest. Both panes are placed once at their final widths: a
    // window made narrower in one step than a wide sidebar (a size set at
    // once, a window maximised and back) left the entry side at no width on
    // the way, and what it holds, resized with it, never came back: the
    // search field and the entries lay beyond the window's edge.
    const double room = std::max(0.0, frame.width() - dividerThickness());
    const double least = minimumThickness(panes.front());
    const double most = std::max(least, room - minimumThickness(panes.back()));
    const double sidebarWidth = std::clamp(panes.front()->frame().width(), least, most);
    platform::View::setFrame(frame);
    const double height = frame.height();
    panes.front()->setFrame(platform::Rect(0, 0, sidebarWidth, height));
    panes.back()->setFrame(
        platform::Rect(sidebarWidth + dividerThickness(), 0, std::max(0.0, room - sidebarWidth), height));
    setPosition(sidebarWidth, 0);
}

}  // namespace frelt
