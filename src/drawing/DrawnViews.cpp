/*
 * Keeps the display state of the drawn views and hands it to the matching DrawingKit routine when
 * they are painted. Setters and mouse handlers store values and ask for a redraw; drawRect later
 * reads them and goes through drawClipped. The colours of entry backgrounds and circles pass
 * through DrawnViewColor, which filters out repeats and yields the components copied into the
 * view's public fields. Clicks leave by a handler for the menu button and by a weakly held
 * delegate for the colour circles, whose arrow keys also move the focus among sibling circles.
 */
#include "drawing/DrawnViews.h"

#include <cmath>

#include "drawing/DrawingKit.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/BezierPath.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/Window.h"

namespace frelt {

using platform::Color;
using platform::Rect;

namespace {

// Runs `routine` with the view's bounds, clipped to `dirtyRect`: the picture
// keeps its place and size whatever part of it is redrawn.
template <class Routine>
void drawClipped(const platform::View& view, const Rect& dirtyRect, Routine routine) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    // The clip must not outlive the routine: without the restore below, whatever the context draws
    // next would be cut to this dirtyRect too. A routine that returns early only leaves its own
    // lambda, so the restore still runs.
    context->saveGraphicsState();
    context->clipToRect(dirtyRect);
    routine(view.bounds());
    context->restoreGraphicsState();
}

// The area gets its owner through shared_from_this, so the view must already be held by a
// shared_ptr: a constructor would be too early to call this.
void trackMouse(platform::View& view) {
    view.addTrackingArea(std::make_shared<platform::TrackingArea>(
        view.bounds(), platform::trackingarea::mouseEnteredAndExited | platform::trackingarea::activeAlways,
        std::static_pointer_cast<platform::Responder>(view.shared_from_this())));
}

}  // namespace

// Two missing colours count as equal. The first call gets past the comparison whatever it brings:
// none, none, red, red answers true, false, true, false. The setters return at once on false and
// so skip the redraw.
bool DrawnViewColor::update(const std::optional<Color>& color) {
    const bool same = color_ ? (color && *color == *color_) : !color;
    if (!initial_ && same) return false;
    initial_ = false;
    color_ = color;
    return true;
}

// Filters only what is drawn: value() still gives a clear colour, or one without components, as it
// was stored.
std::optional<Color::RGBA> DrawnViewColor::drawnComponents() const {
    if (!color_ || *color_ == Color::clear()) return std::nullopt;
    return color_->sRGBComponents();
}

bool isDark(const platform::AppearanceName& appearance) { return platform::appearance::isDark(appearance); }

bool applicationIsDark() { return isDark(platform::Application::shared()->effectiveAppearance()); }

bool isDarkMode(const platform::View& view) { return isDark(view.effectiveAppearance()); }

// --- logo

void DrawnLogo::drawRect(const Rect& dirtyRect) {
    View::drawRect(dirtyRect);
    const bool dark = applicationIsDark();
    drawClipped(*this, dirtyRect, [dark](const Rect& bounds) {
        if (dark) DrawingKit::drawQuandorDarkUIWithFrame(bounds, 0);
        else DrawingKit::drawQuandorLightUIWithFrame(bounds, 0);
    });
}

// --- entry background

DrawnMainViewBackground::DrawnMainViewBackground(Rect frame) : View(frame) {
    // One of these sits behind every entry row.
    if (auto l = layer()) l->setDrawsAsynchronously(true);
}

void DrawnMainViewBackground::setDrawBackground(bool drawBackground) {
    if (drawBackground_ == drawBackground) return;
    drawBackground_ = drawBackground;
    setNeedsDisplayInRect(visibleRect());
}

void DrawnMainViewBackground::setOnSelection(bool onSelection) {
    if (onSelection_ == onSelection) return;
    onSelection_ = onSelection;
    setNeedsDisplayInRect(visibleRect());
}

// The tests are strict, so exactly 0.05 still shows the background. 1.5 is stored as 1 with the
// background on; 0.03 switches it off but is stored as 0.03, so alphaColor() gives back what was
// set.
void DrawnMainViewBackground::setAlphaColor(float alpha) {
    if (alpha > 1.0f) {
        alpha = 1.0f;
        setDrawBackground(true);
    } else if (alpha < 0.05f) {
        setDrawBackground(false);
    } else {
        setDrawBackground(true);
    }
    alphaColor_ = alpha;
    alphaColorBackground = static_cast<double>(alpha);
    // Needed even after setDrawBackground, which asks for a redraw only when its flag changes:
    // going from 0.2 to 0.6 with the background on alters just the opacity.
    setNeedsDisplayInRect(visibleRect());
}

void DrawnMainViewBackground::setColor(const std::optional<Color>& color) {
    if (!color_.update(color)) return;
    const auto rgb = color_.drawnComponents();
    if (!rgb) {
        // This flag alone stops drawRect; the zero opacities and the white keep the other public
        // fields in step with it.
        hasColor = false;
        alphaColorBackground = 0;
        alphaColorIndicator = 0;
        redColor = greenColor = blueColor = 1.0;
    } else {
        // The colour's own alpha is not used: the two opacities are the view's.
        redColor = rgb->red;
        greenColor = rgb->green;
        blueColor = rgb->blue;
        hasColor = true;
        alphaColorIndicator = 0.9;
    }
    setNeedsDisplayInRect(visibleRect());
}

void DrawnMainViewBackground::drawRect(const Rect& dirtyRect) {
    View::drawRect(dirtyRect);
    // Leaves before the routine, so a row without a colour gets no selection ring either.
    if (!hasColor) return;
    drawClipped(*this, dirtyRect, [this](const Rect& bounds) {
        DrawingKit::drawFreltBackgroundWithFrame(bounds, redColor, greenColor, blueColor, alphaColorBackground,
                                                 alphaColorIndicator, drawBackground_);
        if (!onSelection_) return;
        // Just outside the bar, in the colour of text on the selection.
        auto* c = platform::GraphicsContext::current();
        // With bounds 40 high at the origin the path runs from x 2.25 to 10.75 and y 1.25 to
        // 38.75. The line is centred on it and reaches 0.75 to each side, so its outer edge stays
        // half a point inside the top and bottom. The radius is half the width of 8.5, which makes
        // both ends half circles. The context cannot be null here, as drawClipped has checked it.
        auto ring = platform::BezierPath::withRoundedRect(
            Rect(bounds.minX() + 2.25, bounds.minY() + 1.25, 8.5, bounds.height() - 2.5), 4.25, 4.25);
        ring.setLineWidth(1.5);
        c->setStrokeColor(platform::Color::named("System", "alternateSelectedControlTextColor", platform::Color::white()));
        c->strokePath(ring);
    });
}

// --- buttons

void DrawnButton::awakeFromNib() {
    Button::awakeFromNib();
    trackMouse(*this);
}

void DrawnButton::mouseEntered(const platform::Event&) {
    isMouseOver = true;
    setNeedsDisplay(true);
    // The superview is marked too, so that what it paints behind the button is renewed as well.
    if (auto sup = superview()) sup->setNeedsDisplay(true);
}

void DrawnButton::mouseExited(const platform::Event&) {
    isMouseOver = false;
    setNeedsDisplay(true);
    if (auto sup = superview()) sup->setNeedsDisplay(true);
}

void DrawnCheckBoxFavorite::drawRect(const Rect& dirtyRect) {
    DrawnCheckBox::drawRect(dirtyRect);
    const bool dark = applicationIsDark();
    drawClipped(*this, dirtyRect, [this, dark](const Rect& bounds) {
        if (dark) DrawingKit::drawIcon_favoriteDarkUICanvasWithFrame(bounds, 0, isMouseOver, isChecked);
        else DrawingKit::drawIcon_favoriteLightUICanvasWithFrame(bounds, 0, isMouseOver, isChecked);
    });
}

void DrawnButtonMenu::drawRect(const Rect& dirtyRect) {
    DrawnButton::drawRect(dirtyRect);
    // The hover layer follows the accent colour the desktop has now; one
    // without an RGB form leaves the last one in place.
    const Color accent = Color::named("System", "controlAccentColor", Color::sRGB(0.0, 0.478, 1.0));
    if (auto rgb = accent.sRGBComponents()) {
        // These public fields are overwritten while drawing, so a colour an owner puts in them
        // lasts only until the next pass that finds RGB components.
        redColor = rgb->red;
        greenColor = rgb->green;
        blueColor = rgb->blue;
    }
    drawClipped(*this, dirtyRect, [this](const Rect& bounds) {
        DrawingKit::drawIcon_menuCanvasWithFrame(bounds, 0, isMouseOver, redColor, greenColor, blueColor,
                                                 alphaColorBackground);
    });
}

// The base class is not called, so the handler runs on the press and not on the release.
void DrawnButtonMenu::mouseDown(const platform::Event&) { performClick(); }

void DrawnButtonMenu::performClick(const std::shared_ptr<platform::Object>&) {
    // Without a handler nothing happens, and no action is sent in its place.
    if (!mouseDownHandler) return;
    auto handler = mouseDownHandler;  // the handler may replace itself
    // Called through the copy: assigning mouseDownHandler during the call would otherwise destroy
    // the closure that is still running.
    handler();
}

void DrawnButtonExit::drawRect(const Rect& dirtyRect) {
    DrawnButton::drawRect(dirtyRect);
    // One routine serves both appearances, so only the hover state is passed on.
    drawClipped(*this, dirtyRect,
                [this](const Rect& bounds) { DrawingKit::drawIcon_exitCanvasWithFrame(bounds, 0, isMouseOver); });
}

void DrawnButtonDelete::drawRect(const Rect& dirtyRect) {
    DrawnButton::drawRect(dirtyRect);
    drawClipped(*this, dirtyRect,
                [this](const Rect& bounds) { DrawingKit::drawIcon_deleteCanvasWithFrame(bounds, 0, isMouseOver); });
}

// --- colour circle

void DrawnColorCircle::setColor(const std::optional<Color>& color) {
    if (!color_.update(color)) return;
    const auto rgb = color_.drawnComponents();
    if (!rgb) {
        alphaColorBackground = 0;
        redColor = greenColor = blueColor = 1.0;
    } else {
        // The fill is opaque whatever alpha the colour has: a half transparent red is shown as
        // full red. The stored colour keeps its alpha, and that is the one performClick reports.
        alphaColorBackground = 1.0;
        redColor = rgb->red;
        greenColor = rgb->green;
        blueColor = rgb->blue;
    }
    setNeedsDisplayInRect(visibleRect());
}

void DrawnColorCircle::drawRect(const Rect& dirtyRect) {
    DrawnButton::drawRect(dirtyRect);
    const bool dark = applicationIsDark();
    drawClipped(*this, dirtyRect, [this, dark](const Rect& bounds) {
        if (dark)
            DrawingKit::drawColorCircleDarkUICanvasWithFrame(bounds, 0, isMouseOver, redColor, greenColor, blueColor,
                                                             alphaColorBackground);
        else
            DrawingKit::drawColorCircleLightUICanvasWithFrame(bounds, 0, isMouseOver, redColor, greenColor, blueColor,
                                                              alphaColorBackground);
    });
}

void DrawnColorCircle::mouseDown(const platform::Event&) { performClick(); }

void DrawnColorCircle::performClick(const std::shared_ptr<platform::Object>&) {
    // The colour a circle starts with is no colour anyone can store.
    const auto& color = color_.value();
    // Only a missing colour stops here. The clear colour is drawn the same way, but it counts as a
    // colour and is reported to the delegate.
    if (!color) return;
    // Locks the weak reference: a click does nothing once the delegate is gone, and a living one
    // is kept until the call returns.
    auto d = delegate();
    if (!d) return;
    d->colorCircleSelected(std::static_pointer_cast<DrawnColorCircle>(shared_from_this()), *color);
}

void DrawnColorCircle::keyDown(const platform::Event& event) {
    namespace keycode = platform::keycode;
    const auto code = event.keyCode;
    const bool arrow = code == keycode::leftArrow || code == keycode::rightArrow || code == keycode::upArrow ||
                       code == keycode::downArrow;
    const auto parent = superview();
    const auto win = window();
    // An arrow pressed with a chord modifier goes to the base class like any other key.
    if (!arrow || event.chordModifiers() != 0 || !parent || !win) {
        DrawnButton::keyDown(event);
        return;
    }
    // The swatches are laid out as a grid: Tab alone walked all eighteen one
    // by one, and the arrows, which a grid of choices answers to everywhere
    // else on the desktop, did nothing.
    const Rect mine = frame();
    const bool horizontal = code == keycode::leftArrow || code == keycode::rightArrow;
    // Makes distances in the pressed direction positive: for the left arrow, a circle 30 points to
    // the left gives -1 * -30 = 30. Down is positive because y grows downwards.
    const double sign = code == keycode::rightArrow || code == keycode::downArrow ? 1 : -1;
    std::shared_ptr<DrawnColorCircle> nearest;
    double best = 0;
    for (const auto& view : parent->subviews()) {
        auto circle = std::dynamic_pointer_cast<DrawnColorCircle>(view);
        if (!circle || circle.get() == this || circle->isHidden() || !circle->acceptsFirstResponder()) continue;
        const Rect other = circle->frame();
        const double along = sign * (horizontal ? other.midX() - mine.midX() : other.midY() - mine.midY());
        const double across = std::abs(horizontal ? other.midY() - mine.midY() : other.midX() - mine.midX());
        // Drops circles behind this one and those level with it: when moving right, the others in
        // the same column have an offset of about 0.
        if (along < 1) continue;
        // The same row (or column) first, then the closest.
        const double score = along + 4 * across;
        // With centres 30 apart, the right arrow scores the neighbour 30, the second one along 60
        // and the diagonal one 30 + 4 * 30 = 150. On a tie the circle found first stays.
        if (!nearest || score < best) {
            nearest = circle;
            best = score;
        }
    }
    // At the edge nearest is empty and the key is simply used up; it does not go on to the base
    // class.
    if (nearest) win->makeFirstResponder(nearest);
}

// --- group box

void DrawnGroupBox::awakeFromNib() {
    View::awakeFromNib();
    trackMouse(*this);
}

void DrawnGroupBox::mouseEntered(const platform::Event&) {
    isMouseOver = true;
    // Marks only the box itself, where DrawnButton marks its superview too.
    setNeedsDisplay(true);
}

void DrawnGroupBox::mouseExited(const platform::Event&) {
    isMouseOver = false;
    setNeedsDisplay(true);
}

void DrawnGroupBox::drawRect(const Rect& dirtyRect) {
    View::drawRect(dirtyRect);
    const bool dark = applicationIsDark();
    drawClipped(*this, dirtyRect, [dark](const Rect& bounds) {
        if (dark) DrawingKit::drawGroupBoxDarkUICanvasWithFrame(bounds);
        else DrawingKit::drawGroupBoxLightUICanvasWithFrame(bounds);
    });
}

}  // namespace frelt
