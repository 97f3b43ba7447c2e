/*
 * Keeps one tint view behind the cell in step with the row's entry, its selection and its size.
 * Binding an entry or changing the selection style reads the colour from the entry and hands it to
 * setColor, which shows and places the tint or hides it. The resize callbacks go straight to
 * layoutBackgroundView, which relies on the colour stored in the tint view. The selection
 * highlight is drawn separately, in a colour chosen by isEmphasized.
 */
#include "mainwindow/TableViewRowMainWindow.h"

#include "app/AppDelegate.h"
#include "mainwindow/MainWindowFocus.h"
#include "mainwindow/TableViewCellMainWindow.h"
#include "platform/appkit/BezierPath.h"
#include "platform/appkit/GraphicsContext.h"

#include <algorithm>

namespace frelt {

namespace {

bool showsColor(const std::optional<platform::Color>& color) { return color && !(*color == platform::Color::clear()); }

}  // namespace

TableViewRowMainWindow::TableViewRowMainWindow(platform::Rect frame) : platform::TableRowView(frame) {}

const std::shared_ptr<DrawnMainViewBackground>& TableViewRowMainWindow::backgroundView() {
    if (!backgroundView_) backgroundView_ = std::make_shared<DrawnMainViewBackground>();
    return backgroundView_;
}

// Without an entry it returns before touching anything, so the earlier binding and tint stay. The
// selection style is not reset here either: a reused row keeps its last one until the setter
// brings another.
bool TableViewRowMainWindow::configure(const TableViewItem::Ptr& entry) {
    if (!entry) return false;
    item_ = entry;
    std::shared_ptr<platform::View> cell;
    for (const auto& subview : subviews()) {
        if (std::dynamic_pointer_cast<TableViewCellMainWindow>(subview)) {
            cell = subview;
            break;
        }
    }
    // Again for a reused row: the same view only moves.
    addSubview(backgroundView(), platform::WindowOrderingMode::below, cell);
    setAutoresizesSubviews(true);
    setLayerContentsRedrawPolicy(platform::LayerContentsRedrawPolicy::onSetNeedsDisplay);
    setBackgroundColor(platform::Color::clear());
    setColor(entry->color());
    return true;
}

void TableViewRowMainWindow::setColor(const std::optional<platform::Color>& color) {
    const auto& background = backgroundView();
    if (showsColor(color)) {
        background->setColor(color);
        background->setAlphaColor(AppDelegate::shared()->config->entryBackgroundAlphaValue);
        background->setHidden(false);
        // Must follow setColor on the background: the layout reads the colour back from that view
        // and returns early when there is none. A hidden tint is not resized, so its frame may be
        // out of date at this point.
        layoutBackgroundView();
        background->setNeedsDisplay(true);
    } else {
        background->setColor(platform::Color::clear());
        background->setAlphaColor(0);
        background->setHidden(true);
    }
}

void TableViewRowMainWindow::setCurrentSelectionStyle(RowSelection style) {
    // An equal style stops here, so repeating it does not pick up a new entry colour.
    if (style == currentSelectionStyle_) return;
    currentSelectionStyle_ = style;
    selectionStyleChanged();
}

void TableViewRowMainWindow::selectionStyleChanged() {
    const auto entry = item();
    // The entry is held weakly and may be gone; the new style is stored by then, but the tint
    // stays as it was.
    if (!entry) return;
    setColor(entry->color());
    setDrawBackground(currentSelectionStyle_ != RowSelection::selectedAndFocused);
    backgroundView()->setOnSelection(currentSelectionStyle_ == RowSelection::selectedAndFocused);
}

void TableViewRowMainWindow::setDrawBackground(bool draw) {
    const auto& background = backgroundView();
    if (background->drawBackground() == draw) return;
    background->setDrawBackground(draw);
    background->setNeedsDisplay(true);
}

void TableViewRowMainWindow::layoutBackgroundView() {
    const auto& background = backgroundView();
    if (!showsColor(background->color())) return;
    const platform::Rect row = bounds();
    // A row 400 wide gives a tint 380 wide starting at x = 10.
    const double width = row.width() - 2 * backgroundInset;
    const platform::Rect frame = background->frame();
    if (frame.width() != width || frame.height() != row.height())
        background->setFrame(platform::Rect(backgroundInset, 0, width, row.height()));
}

bool TableViewRowMainWindow::isEmphasized() const {
    if (currentFirstResponderKind() == FirstResponderKind::searchField) return true;
    return platform::TableRowView::isEmphasized();
}

void TableViewRowMainWindow::setEmphasized(bool emphasized) {
    // The base class then keeps true until the next call, even after the focus has left the search
    // field.
    if (currentFirstResponderKind() == FirstResponderKind::searchField) emphasized = true;
    platform::TableRowView::setEmphasized(emphasized);
}

void TableViewRowMainWindow::drawSelectionInRect(const platform::Rect&) {
    const platform::Color colour =
        isEmphasized() ? platform::Color::named("System", "selectedContentBackgroundColor", platform::Color::sRGB(0, 0.39, 0.88))
                       : platform::Color::named("System", "unemphasizedSelectedContentBackgroundColor",
                                                platform::Color::sRGB(0.86, 0.86, 0.86));
    const platform::Rect b = bounds();
    // Clamped at zero: a row 15 wide would otherwise give a width of -5.
    const platform::Rect area(backgroundInset, 0, std::max(0.0, b.width() - 2 * backgroundInset), b.height());
    platform::setFillColor(colour);
    platform::BezierPath::withRoundedRect(area, 5, 5).fill();
}

void TableViewRowMainWindow::viewDidEndLiveResize() { layoutBackgroundView(); }

void TableViewRowMainWindow::resizeWithOldSuperviewSize(platform::Size) { layoutBackgroundView(); }

void TableViewRowMainWindow::setFrame(const platform::Rect& frame) {
    // The base class goes first, because the layout measures the tint from the row's new bounds.
    platform::TableRowView::setFrame(frame);
    layoutBackgroundView();
}

}  // namespace frelt
