/*
 * Draws a view tree into a graphics context, and provides a context that records drawing as text
 * lines together with closures that repeat it on another context. drawViewHierarchy makes its
 * context the current one for the length of the pass, so the free functions such as setColor and
 * rectFill reach it from inside a view's drawing code. The recording context keeps a stack of
 * states beside the recorded calls, which lets it refuse unbalanced restores and layer ends before
 * they enter the recording.
 */
#include "platform/appkit/GraphicsContext.h"

#include "platform/appkit/Image.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/View.h"

namespace platform {

namespace {

// Drawing happens on the main thread only; one stack of current contexts.
GraphicsContext*& currentContext() {
    // A plain pointer that owns nothing: the context must outlive the Scope that put it here. It
    // is null outside any Scope.
    static GraphicsContext* context = nullptr;
    return context;
}

// Origin first, then size: a 100 by 50 rectangle at (10, 20) reads "10 20 100 50".
std::string rectText(const Rect& r) {
    return formatNumber(r.minX()) + " " + formatNumber(r.minY()) + " " + formatNumber(r.width()) + " " +
           formatNumber(r.height());
}

std::string pointText(Point p) { return formatNumber(p.x) + " " + formatNumber(p.y); }

std::string windingText(WindingRule rule) { return rule == WindingRule::evenOdd ? "evenOdd" : "nonZero"; }

const char* capText(LineCapStyle s) {
    switch (s) {
        case LineCapStyle::butt: return "butt";
        case LineCapStyle::round: return "round";
        case LineCapStyle::square: return "square";
    }
    // Reached only by a value outside the enum, which then reads as the butt cap.
    return "butt";
}

const char* joinText(LineJoinStyle s) {
    switch (s) {
        case LineJoinStyle::miter: return "miter";
        case LineJoinStyle::round: return "round";
        case LineJoinStyle::bevel: return "bevel";
    }
    return "miter";
}

}  // namespace

// sourceOver has no blend mode of the same name; it is the normal mode, which is also the answer
// for a value outside the enum.
BlendMode blendModeFor(CompositingOperation operation) {
    switch (operation) {
        case CompositingOperation::clear: return BlendMode::clear;
        case CompositingOperation::copy: return BlendMode::copy;
        case CompositingOperation::sourceOver: return BlendMode::normal;
        case CompositingOperation::sourceIn: return BlendMode::sourceIn;
        case CompositingOperation::sourceOut: return BlendMode::sourceOut;
        case CompositingOperation::sourceAtop: return BlendMode::sourceAtop;
        case CompositingOperation::destinationOver: return BlendMode::destinationOver;
        case CompositingOperation::destinationIn: return BlendMode::destinationIn;
        case CompositingOperation::destinationOut: return BlendMode::destinationOut;
        case CompositingOperation::destinationAtop: return BlendMode::destinationAtop;
        case CompositingOperation::xorOp: return BlendMode::xorMode;
    }
    return BlendMode::normal;
}

// These names become part of the recorded lines, so changing one changes the text of recordings.
// Note "xor" for xorMode.
std::string blendModeName(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal: return "normal";
        case BlendMode::clear: return "clear";
        case BlendMode::copy: return "copy";
        case BlendMode::sourceIn: return "sourceIn";
        case BlendMode::sourceOut: return "sourceOut";
        case BlendMode::sourceAtop: return "sourceAtop";
        case BlendMode::destinationOver: return "destinationOver";
        case BlendMode::destinationIn: return "destinationIn";
        case BlendMode::destinationOut: return "destinationOut";
        case BlendMode::destinationAtop: return "destinationAtop";
        case BlendMode::xorMode: return "xor";
    }
    return "normal";
}

// A color that has no sRGB components is written by its names instead, as "catalog:name".
std::string describeColor(const Color& color) {
    if (auto c = color.sRGBComponents()) {
        return "rgba(" + formatNumber(c->red) + " " + formatNumber(c->green) + " " + formatNumber(c->blue) + " " +
               formatNumber(c->alpha) + ")";
    }
    return color.catalogName() + ":" + color.colorName();
}

// --- the current context

GraphicsContext* GraphicsContext::current() { return currentContext(); }

// The initializer saves the old context before the body replaces it. Scopes therefore nest,
// provided they end in the reverse order of their start.
GraphicsContext::Scope::Scope(GraphicsContext& context) : previous_(currentContext()) { currentContext() = &context; }

GraphicsContext::Scope::~Scope() { currentContext() = previous_; }

// Without a current context this does nothing, as do the other free functions below.
void setColor(const Color& color) {
    if (auto* c = GraphicsContext::current()) {
        c->setFillColor(color);
        c->setStrokeColor(color);
    }
}

void setFillColor(const Color& color) {
    if (auto* c = GraphicsContext::current()) c->setFillColor(color);
}

void setStrokeColor(const Color& color) {
    if (auto* c = GraphicsContext::current()) c->setStrokeColor(color);
}

void rectFill(const Rect& rect) { rectFillUsingOperation(rect, CompositingOperation::sourceOver); }

void rectFillUsingOperation(const Rect& rect, CompositingOperation operation) {
    if (auto* c = GraphicsContext::current()) c->fillRect(rect, operation);
}

void Shadow::set() const {
    if (auto* c = GraphicsContext::current()) c->setShadow(*this);
}

// --- recording

void RecordingGraphicsContext::record(std::string line, std::function<void(GraphicsContext&)> replay) {
    // Both vectors grow together, so the line and the closure at one index describe the same call.
    lines_.push_back(std::move(line));
    replays_.push_back(std::move(replay));
}

void RecordingGraphicsContext::clear() {
    lines_.clear();
    replays_.clear();
    // One default state has to stay, because the other methods use stack_.back() without checking
    // for an empty stack.
    stack_.assign(1, State{});
}

void RecordingGraphicsContext::replay(GraphicsContext& target) const {
    // Runs in recorded order. The target must be another context: replaying into this one would
    // append to replays_ while the loop walks it.
    for (const auto& r : replays_) r(target);
}

int RecordingGraphicsContext::saveDepth() const {
    int n = 0;
    // Skips the first entry, which no save pushed. After save, begin layer, save the stack has
    // four entries, of which two count as saves and one as a layer.
    for (std::size_t i = 1; i < stack_.size(); ++i) n += stack_[i].opensLayer ? 0 : 1;
    return n;
}

int RecordingGraphicsContext::layerDepth() const {
    int n = 0;
    for (const auto& s : stack_) n += s.opensLayer ? 1 : 0;
    return n;
}

void RecordingGraphicsContext::saveGraphicsState() {
    State s = stack_.back();
    // The copied state may be the one that opened a layer. Were the mark kept, this save would
    // count as a layer and restoreGraphicsState would refuse to pop it.
    s.opensLayer = false;
    stack_.push_back(s);
    record("save", [](GraphicsContext& c) { c.saveGraphicsState(); });
}

void RecordingGraphicsContext::restoreGraphicsState() {
    // A restore never reaches into an open layer or below the first state.
    if (stack_.size() < 2 || stack_.back().opensLayer) return;
    // The transform, alpha, blend mode and shadow of the outer state come back with the pop. An
    // ignored restore returned above without being recorded, so the playback stays balanced too.
    stack_.pop_back();
    record("restore", [](GraphicsContext& c) { c.restoreGraphicsState(); });
}

void RecordingGraphicsContext::translate(double dx, double dy) {
    // Changes only the top state, so the matching restore drops it again.
    stack_.back().transform = stack_.back().transform.translatedBy(dx, dy);
    record("translate " + formatNumber(dx) + " " + formatNumber(dy), [=](GraphicsContext& c) { c.translate(dx, dy); });
}

void RecordingGraphicsContext::scale(double sx, double sy) {
    stack_.back().transform = stack_.back().transform.scaledBy(sx, sy);
    record("scale " + formatNumber(sx) + " " + formatNumber(sy), [=](GraphicsContext& c) { c.scale(sx, sy); });
}

void RecordingGraphicsContext::concat(const AffineTransform& t) {
    stack_.back().transform = stack_.back().transform.prepending(t);
    record("concat " + formatNumber(t.a) + " " + formatNumber(t.b) + " " + formatNumber(t.c) + " " +
               formatNumber(t.d) + " " + formatNumber(t.tx) + " " + formatNumber(t.ty),
           [=](GraphicsContext& c) { c.concat(t); });
}

void RecordingGraphicsContext::clipToRect(const Rect& rect) {
    // The clip is recorded but not tracked in the state stack.
    record("clip rect " + rectText(rect), [=](GraphicsContext& c) { c.clipToRect(rect); });
}

void RecordingGraphicsContext::clipToPath(const BezierPath& path) {
    record("clip path " + path.description() + " " + windingText(path.windingRule()),
           [=](GraphicsContext& c) { c.clipToPath(path); });
}

void RecordingGraphicsContext::setShadow(const std::optional<Shadow>& shadow) {
    stack_.back().shadow = shadow;
    // A shadow without a color reads the same as no shadow, yet the closure still passes on the
    // shadow as it was given.
    std::string line = "shadow none";
    if (shadow && shadow->shadowColor()) {
        line = "shadow " + describeColor(*shadow->shadowColor()) + " offset " + formatNumber(shadow->shadowOffset().width) +
               " " + formatNumber(shadow->shadowOffset().height) + " blur " + formatNumber(shadow->shadowBlurRadius());
    }
    record(std::move(line), [=](GraphicsContext& c) { c.setShadow(shadow); });
}

void RecordingGraphicsContext::setAlpha(double alpha) {
    stack_.back().alpha = alpha;
    record("alpha " + formatNumber(alpha), [=](GraphicsContext& c) { c.setAlpha(alpha); });
}

void RecordingGraphicsContext::setBlendMode(BlendMode mode) {
    stack_.back().blend = mode;
    record("blend " + blendModeName(mode), [=](GraphicsContext& c) { c.setBlendMode(mode); });
}

void RecordingGraphicsContext::setFillColor(const Color& color) {
    record("fill color " + describeColor(color), [=](GraphicsContext& c) { c.setFillColor(color); });
}

void RecordingGraphicsContext::setStrokeColor(const Color& color) {
    record("stroke color " + describeColor(color), [=](GraphicsContext& c) { c.setStrokeColor(color); });
}

// Looks at blend mode and shadow only; alpha plays no part, so a state with alpha 0.5, normal
// blending and no shadow answers true. A shadow without a color counts as none.
bool RecordingGraphicsContext::drawsOverPlainly() const {
    const State& s = stack_.back();
    return s.blend == BlendMode::normal && !(s.shadow && s.shadow->shadowColor());
}

void RecordingGraphicsContext::beginTransparencyLayer() {
    // Inside a layer, drawing starts without alpha, shadow or blend mode;
    // those apply when the layer is composited at its end.
    State s = stack_.back();
    s.alpha = 1;
    s.blend = BlendMode::normal;
    s.shadow.reset();
    // Marks the entry so that only endTransparencyLayer can pop it. The transform is carried over
    // from the outer state by the copy.
    s.opensLayer = true;
    stack_.push_back(s);
    record("begin layer", [](GraphicsContext& c) { c.beginTransparencyLayer(); });
}

void RecordingGraphicsContext::endTransparencyLayer() {
    // A save still open inside the layer hides the mark: after begin layer, save, an end is
    // ignored until a restore has popped that save.
    if (stack_.size() < 2 || !stack_.back().opensLayer) return;
    stack_.pop_back();
    record("end layer", [](GraphicsContext& c) { c.endTransparencyLayer(); });
}

void RecordingGraphicsContext::fillPath(const BezierPath& path) {
    // The closure holds its own BezierPath, so it doesn't depend on the caller's object living
    // until the playback.
    record("fill path " + path.description() + " " + windingText(path.windingRule()),
           [=](GraphicsContext& c) { c.fillPath(path); });
}

void RecordingGraphicsContext::strokePath(const BezierPath& path) {
    // Width, cap and join come from the path itself, not from the context's state.
    record("stroke path " + path.description() + " width " + formatNumber(path.lineWidth()) + " cap " +
               capText(path.lineCapStyle()) + " join " + joinText(path.lineJoinStyle()),
           [=](GraphicsContext& c) { c.strokePath(path); });
}

void RecordingGraphicsContext::fillRect(const Rect& rect, CompositingOperation operation) {
    // The operation is written as its blend mode, so sourceOver reads "normal". It applies to this
    // fill alone and leaves the tracked blend mode as it was.
    record("fill rect " + rectText(rect) + " " + blendModeName(blendModeFor(operation)),
           [=](GraphicsContext& c) { c.fillRect(rect, operation); });
}

void RecordingGraphicsContext::drawBitmap(const BitmapImageRep& bitmap, const Rect& rect) {
    // The playback draws the same representation: keep it alive with the recording.
    auto keep = std::static_pointer_cast<const BitmapImageRep>(bitmap.shared_from_this());
    // The closure shares the bitmap rather than copying its pixels, so the bitmap must already be
    // owned by a shared_ptr.
    record("bitmap " + bitmap.description() + " in " + rectText(rect),
           [keep, rect](GraphicsContext& c) { c.drawBitmap(*keep, rect); });
}

void RecordingGraphicsContext::drawAttributedString(const AttributedString& text, const Rect& rect) {
    record("text \"" + text.string() + "\" in " + rectText(rect),
           [=](GraphicsContext& c) { c.drawAttributedString(text, rect); });
}

void RecordingGraphicsContext::drawLinearGradient(const std::vector<Color>& colors,
                                                  const std::vector<double>& locations, Point start, Point end) {
    std::string line = "gradient";
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // A color without a location is spread evenly by its index: three colors and no locations
        // read 0, 0.5 and 1. A single color gets 0, which avoids dividing by zero. The closure
        // passes the locations on unfilled.
        double at = i < locations.size() ? locations[i]
                                         : (colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0.0);
        line += (i ? ", " : " ") + describeColor(colors[i]) + " " + formatNumber(at);
    }
    line += " from " + pointText(start) + " to " + pointText(end);
    record(std::move(line), [=](GraphicsContext& c) { c.drawLinearGradient(colors, locations, start, end); });
}

void RecordingGraphicsContext::drawControl(const ControlDrawing& control, const Rect& rect) {
    record("control " + control.description() + " in " + rectText(rect),
           [=](GraphicsContext& c) { c.drawControl(control, rect); });
}

// --- views

namespace {

// `dirty` is in the view's frame coordinates (its superview's bounds).
void drawTree(View& view, GraphicsContext& context, const std::optional<Rect>& dirty, const View* focus,
              bool windowPass) {
    context.saveGraphicsState();
    const Rect b = view.bounds();
    // The caller has moved the context to the frame's origin; this goes on to bounds coordinates.
    // With a bounds origin of (0, 40), content at y 40 lands on the frame's top edge.
    if (!(b.origin == Point{})) context.translate(-b.minX(), -b.minY());
    context.clipToRect(b);
    if (view.appearance()) context.setAppearance(*view.appearance());
    std::optional<Rect> inside;
    // From the superview's coordinates to this view's: dirty origin (30, 40), frame origin (10,
    // 10) and bounds origin (0, 50) give (20, 80), then cut to the bounds.
    if (dirty) inside = Rect(dirty->origin - view.frame().origin + b.origin, dirty->size).intersection(b);
    if (windowPass) view.willDrawInPass(inside ? *inside : b);
    // Has to come before layer() is read, so that what updateLayer changes is drawn in this pass.
    // Such a view is shown by its layer alone; drawRect and drawOverSubviews are skipped.
    if (view.wantsUpdateLayer()) view.updateLayer();
    if (auto layer = view.layer()) drawLayer(*layer, context, b);
    if (!view.wantsUpdateLayer()) view.drawRect(inside ? *inside : b);
    // Walks a copy, so a view that adds or removes subviews while drawing can't upset the loop,
    // and each subview stays alive until it ends.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(view.subviews())) {
        if (sub->isHidden()) continue;
        // Subview frames and the dirty part are both in this view's bounds coordinates here, so
        // they compare directly. Without a dirty part no subview is skipped.
        if (inside && !sub->frame().intersects(*inside)) continue;
        // Keeps one subview's offset from adding to the next one's.
        context.saveGraphicsState();
        const Point o = sub->frame().origin;
        if (!(o == Point{})) context.translate(o.x, o.y);
        drawTree(*sub, context, inside, focus, windowPass);
        context.restoreGraphicsState();
    }
    // Comes after the subviews to lie on top of them, still within this view's clip.
    if (!view.wantsUpdateLayer()) view.drawOverSubviews(inside ? *inside : b);
    context.restoreGraphicsState();
    if (&view == focus) {
        // The ring lies around the view, outside its own clip.
        context.saveGraphicsState();
        // The restore above also undid the move to bounds coordinates, so it is repeated here. The
        // clips of the views around this one still hold and can cut the ring.
        if (!(b.origin == Point{})) context.translate(-b.minX(), -b.minY());
        ControlDrawing ring;
        ring.kind = ControlKind::focusRing;
        context.drawControl(ring, view.focusRingMaskBounds());
        context.restoreGraphicsState();
    }
}

}  // namespace

// The dirty part comes in the view's own bounds coordinates; none means the whole view. The view's
// frame origin isn't applied to the context, so its top left corner lands on the context's current
// origin.
void drawViewHierarchy(View& view, GraphicsContext& context, std::optional<Rect> dirty, const View* focusRingView,
                       bool windowPass) {
    if (view.isHidden()) return;
    GraphicsContext::Scope scope(context);
    // The tree walk sets only appearances that views have of their own, so what this view inherits
    // from its ancestors has to be set first.
    context.setAppearance(view.effectiveAppearance());
    // drawTree takes the dirty part in the frame's coordinates.
    if (dirty) dirty = dirty->offsetBy(view.frame().minX() - view.bounds().minX(), view.frame().minY() - view.bounds().minY());
    // The shift above and the one in drawTree cancel out for this view: with frame origin (10, 10)
    // and bounds origin (0, 50), a dirty origin of (0, 60) becomes (10, 20) and then (0, 60)
    // again.
    drawTree(view, context, dirty, focusRingView, windowPass);
}

}  // namespace platform
