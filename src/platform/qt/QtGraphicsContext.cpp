/*
 * Draws the kit's paths, rectangles, pictures, text, gradients and controls through a QPainter.
 * The kit's colours, shadow, alpha, blend mode and appearance are kept in a stack of states, while
 * the transform and the clip live in the painter itself; saving and restoring moves both stacks
 * together. Drawing methods call prepare to bring alpha and blend mode to the painter just before
 * they paint, and colours are resolved in the state's appearance at that moment. A transparency
 * layer swaps in a painter on an image of its own, and ending it composites that image with the
 * state in force when it began. Tinted pictures and laid out text are kept in caches shared by the
 * contexts, for the main thread alone.
 */
#include "platform/qt/QtGraphicsContext.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QTextLayout>
#include <QTextOption>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/appkit/Image.h"
#include "platform/appkit/SystemColors.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/foundation/FailureHook.h"
#include "platform/qt/QtControls.h"
#include "platform/qt/QtImages.h"
#include "platform/qt/QtText.h"

namespace platform::qt {

QPainterPath painterPath(const BezierPath& path) {
    QPainterPath out;
    for (const auto& e : path.elements()) {
        switch (e.kind) {
            case BezierPathElement::moveTo: out.moveTo(e.points[0].x, e.points[0].y); break;
            case BezierPathElement::lineTo: out.lineTo(e.points[0].x, e.points[0].y); break;
            case BezierPathElement::curveTo:
                out.cubicTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
                break;
            case BezierPathElement::closePath: out.closeSubpath(); break;
        }
    }
    // Set for both rules, since a new QPainterPath fills odd-even: a nonzero path left at that
    // default would show holes where its parts overlap.
    out.setFillRule(path.windingRule() == WindingRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return out;
}

// Resolves a kit colour for one appearance. A colour that cannot be resolved comes out as opaque
// black, and each component is clamped, so a red of 1.2 is drawn as 1.
QColor qColor(const Color& color, const AppearanceName& appearance) {
    const auto rgba = systemcolors::resolve(color, appearance);
    if (!rgba) return QColor(Qt::black);
    return QColor::fromRgbF(float(std::clamp(rgba->red, 0.0, 1.0)), float(std::clamp(rgba->green, 0.0, 1.0)),
                            float(std::clamp(rgba->blue, 0.0, 1.0)), float(std::clamp(rgba->alpha, 0.0, 1.0)));
}

// Blends the two lightnesses by the alpha of `color`, taking `under` as opaque. Black at alpha
// 0.25 over white gives 0.25 * 0 + 0.75 * 1 = 0.75.
double lightnessOver(const QColor& color, const QColor& under) {
    const double a = color.alphaF();
    return a * color.lightnessF() + (1 - a) * under.lightnessF();
}

// Maps the kit's blend modes to Qt's Porter-Duff modes. Note that copy is Source, which replaces
// what is there, alpha included, instead of blending over it.
QPainter::CompositionMode compositionMode(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal: return QPainter::CompositionMode_SourceOver;
        case BlendMode::clear: return QPainter::CompositionMode_Clear;
        case BlendMode::copy: return QPainter::CompositionMode_Source;
        case BlendMode::sourceIn: return QPainter::CompositionMode_SourceIn;
        case BlendMode::sourceOut: return QPainter::CompositionMode_SourceOut;
        case BlendMode::sourceAtop: return QPainter::CompositionMode_SourceAtop;
        case BlendMode::destinationOver: return QPainter::CompositionMode_DestinationOver;
        case BlendMode::destinationIn: return QPainter::CompositionMode_DestinationIn;
        case BlendMode::destinationOut: return QPainter::CompositionMode_DestinationOut;
        case BlendMode::destinationAtop: return QPainter::CompositionMode_DestinationAtop;
        case BlendMode::xorMode: return QPainter::CompositionMode_Xor;
    }
    return QPainter::CompositionMode_SourceOver;
}

namespace {

QRectF qRect(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

// A box blur of the alpha channel, three passes (close to a Gaussian).
void blurAlpha(QImage& image, int radius) {
    // A radius of nought leaves the picture as it is. Past this point a blurred picture holds
    // alpha alone: the passes write black, and the caller gives the colour.
    if (radius <= 0) return;
    const int w = image.width(), h = image.height();
    // One row or column of alpha is copied out before it is written back, because the window still
    // needs old values behind the pixel being set. It is sized for the longer side so that both
    // directions share it.
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            for (int i = 0; i < inner; ++i) {
                const QRgb px = horizontal ? image.pixel(i, o) : image.pixel(o, i);
                line[std::size_t(i)] = qAlpha(px);
            }
            int sum = 0;
            // The first window, centred on pixel 0. Positions beyond the ends repeat the end
            // pixel, so the sum has 2 * radius + 1 terms everywhere and the divisor below stays
            // right.
            for (int i = -radius; i <= radius; ++i) sum += line[std::size_t(std::clamp(i, 0, inner - 1))];
            for (int i = 0; i < inner; ++i) {
                const int a = sum / (2 * radius + 1);
                if (horizontal) image.setPixel(i, o, qRgba(0, 0, 0, a));
                else image.setPixel(o, i, qRgba(0, 0, 0, a));
                sum += line[std::size_t(std::clamp(i + radius + 1, 0, inner - 1))];
                sum -= line[std::size_t(std::clamp(i - radius, 0, inner - 1))];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// A shadow image of `source` (its alpha), blurred and tinted.
QImage shadowImage(const QImage& source, const QColor& colour, int blur) {
    // Leaves 2 * blur pixels of room on each side for the blur to spread into. Callers must move
    // the result up and left by the same amount to line it up with the source.
    QImage shadow(source.size() + QSize(4 * blur, 4 * blur), QImage::Format_ARGB32);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.drawImage(2 * blur, 2 * blur, source);
    }
    blurAlpha(shadow, blur);
    // Qt paints best on premultiplied images, while the blur above wrote plain alpha values, so
    // the format changes between the two steps.
    shadow = shadow.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&shadow);
    // SourceIn keeps the blurred alpha as a mask: the colour shows in proportion to it, and the
    // colour's own alpha multiplies in.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shadow.rect(), colour);
    return shadow;
}

}  // namespace

QtGraphicsContext::QtGraphicsContext(QPainter& painter, AppearanceName appearance) : painter_(&painter) {
    State s;
    s.appearance = std::move(appearance);
    // The base state. restoreGraphicsState does not pop it, so state() has an entry to return.
    stack_.push_back(s);
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

QtGraphicsContext::~QtGraphicsContext() {
    while (!layers_.empty()) endTransparencyLayer();
}

void QtGraphicsContext::saveGraphicsState() {
    State s = state();
    // The copy must not pass for a layer's own state. With the flag carried over, a save inside a
    // layer could not be restored, and endTransparencyLayer would take the copy for the layer's.
    s.opensLayer = false;
    stack_.push_back(s);
    painter_->save();
}

void QtGraphicsContext::restoreGraphicsState() {
    // A restore without its save does nothing, at the base state as well as at the state a layer
    // opened: that one has no matching save on the painter and is popped by endTransparencyLayer.
    if (stack_.size() < 2 || state().opensLayer) return;
    stack_.pop_back();
    painter_->restore();
}

void QtGraphicsContext::translate(double dx, double dy) { painter_->translate(dx, dy); }
void QtGraphicsContext::scale(double sx, double sy) { painter_->scale(sx, sy); }

void QtGraphicsContext::concat(const AffineTransform& t) {
    // The true combines with the current transform instead of replacing it; the new one applies to
    // coordinates first, then what was set before.
    painter_->setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

// Inside a transparency layer the translation counts from the corner of the layer's image, since
// beginTransparencyLayer shifts the layer's painter there.
AffineTransform QtGraphicsContext::currentTransform() const {
    const QTransform m = painter_->worldTransform();
    return {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
}

// Clips intersect, so a clip can only shrink the area. The way back to a larger one is to restore
// a state saved before it.
void QtGraphicsContext::clipToRect(const Rect& rect) { painter_->setClipRect(qRect(rect), Qt::IntersectClip); }
void QtGraphicsContext::clipToPath(const BezierPath& path) { painter_->setClipPath(painterPath(path), Qt::IntersectClip); }
void QtGraphicsContext::setShadow(const std::optional<Shadow>& shadow) { state().shadow = shadow; }
void QtGraphicsContext::setAlpha(double alpha) { state().alpha = std::clamp(alpha, 0.0, 1.0); }
void QtGraphicsContext::setBlendMode(BlendMode mode) { state().blend = mode; }
void QtGraphicsContext::setFillColor(const Color& color) { state().fill = color; }
void QtGraphicsContext::setStrokeColor(const Color& color) { state().stroke = color; }

// True when drawing needs neither a special blend mode nor a shadow, a shadow without a colour
// counting as none. Alpha does not matter here; drawTintedBitmap applies it itself.
bool QtGraphicsContext::drawsOverPlainly() const {
    const State& s = stack_.back();
    return s.blend == BlendMode::normal && !(s.shadow && s.shadow->shadowColor());
}

// Colours are stored unresolved, so this also changes how a fill or stroke colour set earlier will
// look in later drawing.
void QtGraphicsContext::setAppearance(const AppearanceName& appearance) { state().appearance = appearance; }

// Brings the state's alpha and blend mode to the painter. The setters only record them, so this
// has to run before painting; `blend` stands in for the state's mode for this one drawing.
void QtGraphicsContext::prepare(std::optional<BlendMode> blend) {
    painter_->setOpacity(state().alpha);
    painter_->setCompositionMode(compositionMode(blend.value_or(state().blend)));
}

void QtGraphicsContext::drawShadowOf(const QPainterPath& shape, bool stroke, double lineWidth) {
    const auto& shadow = state().shadow;
    if (!shadow || !shadow->shadowColor()) return;
    const QColor colour = qColor(*shadow->shadowColor(), state().appearance);
    if (colour.alpha() == 0) return;
    const QTransform m = painter_->worldTransform();
    // The shadow is made from the shape in device coordinates, so its offset and blur radius are
    // not scaled or turned by the current transform.
    QPainterPath device = m.map(shape);
    const double scale = painter_->device() ? painter_->device()->devicePixelRatioF() : 1;
    // The box radius is half the shadow's blur radius, rounded up: 5 gives 3. It is in logical
    // units and is multiplied by the device's scale where the blur is made.
    const int blur = static_cast<int>(std::ceil(shadow->shadowBlurRadius() / 2));
    QRectF bounds = device.boundingRect().adjusted(-lineWidth, -lineWidth, lineWidth, lineWidth);
    QImage mask((bounds.size() * scale).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull()) return;
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-bounds.topLeft());
        // The path is already mapped but the pen is not, so its width is scaled by the mean scale
        // of the transform. A scale of 2 by 2 has determinant 4, and a line of 1 becomes 2.
        if (stroke) p.strokePath(device, QPen(Qt::black, lineWidth * std::sqrt(std::abs(m.determinant()))));
        else p.fillPath(device, Qt::black);
    }
    const QImage blurred = shadowImage(mask, colour, static_cast<int>(blur * scale));
    painter_->save();
    // The picture is placed in device coordinates, so the transform must be out of the way. The
    // save around it brings the transform back, and the clip still applies.
    painter_->resetTransform();
    painter_->setOpacity(state().alpha);
    painter_->setCompositionMode(compositionMode(state().blend));
    // Takes back the room shadowImage added. With a blur of 3 at scale 2, the picture was padded
    // by 12 pixels, which is 6 logical units, or 2 * blur.
    const QPointF at = bounds.topLeft() + QPointF(shadow->shadowOffset().width, shadow->shadowOffset().height) -
                       QPointF(2 * blur, 2 * blur);
    painter_->drawImage(QRectF(at, QSizeF(blurred.size()) / scale), blurred);
    painter_->restore();
}

namespace {
// Room beyond the clip for the shadows that layers nested in a layer cast.
constexpr int kLayerMargin = 24;
}  // namespace

void QtGraphicsContext::beginTransparencyLayer() {
    QPaintDevice* device = painter_->device();
    const qreal scale = device ? device->devicePixelRatioF() : 1;
    QRect deviceBounds(0, 0, device ? device->width() : 0, device ? device->height() : 0);
    QRect area = deviceBounds;
    if (painter_->hasClipping()) {
        QRect clip = painter_->worldTransform().mapRect(painter_->clipBoundingRect()).toAlignedRect();
        // The layer also holds what lies just beyond the clip: a shadow cast
        // by the layer, or by a layer inside it, is made from that content,
        // and without it a partial repaint would cast shadows from the
        // clip's edges. What lies beyond is cut when the layer is composited.
        int margin = kLayerMargin;
        if (const auto& shadow = state().shadow; shadow && shadow->shadowColor()) {
            const Size offset = shadow->shadowOffset();
            // A blur radius of 10 with an offset of 0 by -3 adds 13, for a margin of 37 in all.
            // Absolute values are used because the margin grows equally on all four sides.
            margin += static_cast<int>(std::ceil(shadow->shadowBlurRadius() + std::abs(offset.width) +
                                                 std::abs(offset.height)));
        }
        clip.adjust(-margin, -margin, margin, margin);
        area = clip.intersected(deviceBounds);
    }
    Layer layer;
    layer.outer = painter_;
    layer.deviceRect = area;
    // Copied before the layer's state is pushed: this is the alpha, blend mode, shadow and
    // appearance that endTransparencyLayer composites with, whatever is set inside the layer.
    layer.composite = state();
    // At least one pixel each way, because a painter cannot open on a null image. A clip wholly
    // outside the device would otherwise give an empty area.
    layer.image = std::make_unique<QImage>(
        QSize(std::max(1, int(std::ceil(area.width() * scale))), std::max(1, int(std::ceil(area.height() * scale)))),
        QImage::Format_ARGB32_Premultiplied);
    layer.image->setDevicePixelRatio(scale);
    layer.image->fill(Qt::transparent);
    layer.painter = std::make_unique<QPainter>(layer.image.get());
    layer.painter->setRenderHints(painter_->renderHints());
    layer.painter->setFont(painter_->font());
    QTransform shift;
    shift.translate(-area.left(), -area.top());
    // First the outer transform, then the shift to the image's corner, so callers keep their
    // coordinates. With an area starting at 100, 40, what would land at 110, 50 on the device
    // lands at 10, 10 in the image.
    layer.painter->setWorldTransform(painter_->worldTransform() * shift);
    painter_ = layer.painter.get();
    layers_.push_back(std::move(layer));
    State s = state();
    // The content is drawn plainly, since alpha, blend mode and shadow apply to the layer as a
    // whole when it ends. Left in place, an alpha of 0.5 would count twice and give 0.25. Colours
    // and appearance carry over.
    s.alpha = 1;
    s.blend = BlendMode::normal;
    s.shadow.reset();
    s.opensLayer = true;
    stack_.push_back(s);
}

void QtGraphicsContext::endTransparencyLayer() {
    // Does nothing unless the layer's own state is on top: states saved inside the layer have to
    // be restored first.
    if (layers_.empty() || !state().opensLayer) return;
    stack_.pop_back();
    Layer layer = std::move(layers_.back());
    layers_.pop_back();
    // Painting on the image must be finished before it is read below. From here on, drawing goes
    // to the painter that was in use when the layer began.
    layer.painter->end();
    painter_ = layer.outer;
    painter_->save();
    painter_->resetTransform();
    painter_->setOpacity(layer.composite.alpha);
    painter_->setCompositionMode(compositionMode(layer.composite.blend));
    if (layer.composite.shadow && layer.composite.shadow->shadowColor()) {
        const QColor colour = qColor(*layer.composite.shadow->shadowColor(), layer.composite.appearance);
        if (colour.alpha() > 0) {
            const qreal scale = layer.image->devicePixelRatio();
            const int blur = static_cast<int>(std::ceil(layer.composite.shadow->shadowBlurRadius() / 2 * scale));
            QImage plain = *layer.image;
            // With a ratio of 1, shadowImage works in the image's real pixels, which is also the
            // unit of the blur above: a radius of 10 at scale 2 blurs by 10 pixels. The ratio is
            // changed on a copy, as the layer's image still needs its own when it is drawn.
            plain.setDevicePixelRatio(1);
            const QImage shadow = shadowImage(plain, colour, blur);
            const Size offset = layer.composite.shadow->shadowOffset();
            const QPointF at = QPointF(layer.deviceRect.topLeft()) + QPointF(offset.width, offset.height) -
                               QPointF(2 * blur, 2 * blur) / scale;
            painter_->drawImage(QRectF(at, QSizeF(shadow.size()) / scale), shadow);
        }
    }
    // Drawn after the shadow so that, in the normal blend mode, the content covers it. Transform
    // and opacity set above serve both.
    painter_->drawImage(QPointF(layer.deviceRect.topLeft()), *layer.image);
    painter_->restore();
}

void QtGraphicsContext::fillPath(const BezierPath& path) {
    const QPainterPath shape = painterPath(path);
    // The shadow goes down first, to lie beneath the fill. prepare follows it and sets the painter
    // up for the shape itself.
    drawShadowOf(shape, false, 0);
    prepare();
    painter_->fillPath(shape, qColor(state().fill, state().appearance));
}

void QtGraphicsContext::strokePath(const BezierPath& path) {
    const QPainterPath shape = painterPath(path);
    drawShadowOf(shape, true, path.lineWidth());
    prepare();
    QPen pen(qColor(state().stroke, state().appearance), path.lineWidth());
    pen.setCapStyle(path.lineCapStyle() == LineCapStyle::round    ? Qt::RoundCap
                    : path.lineCapStyle() == LineCapStyle::square ? Qt::SquareCap
                                                                  : Qt::FlatCap);
    pen.setJoinStyle(path.lineJoinStyle() == LineJoinStyle::round   ? Qt::RoundJoin
                     : path.lineJoinStyle() == LineJoinStyle::bevel ? Qt::BevelJoin
                                                                    : Qt::MiterJoin);
    pen.setMiterLimit(path.miterLimit());
    painter_->strokePath(shape, pen);
}

void QtGraphicsContext::fillRect(const Rect& rect, CompositingOperation operation) {
    if (state().shadow) {
        QPainterPath shape;
        shape.addRect(qRect(rect));
        drawShadowOf(shape, false, 0);
    }
    // The operation replaces the state's blend mode for the fill alone; the shadow above was drawn
    // with the state's own.
    prepare(blendModeFor(operation));
    // Pixel-aligned rectangles fill without antialiased seams.
    const bool hint = painter_->testRenderHint(QPainter::Antialiasing);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->fillRect(qRect(rect), qColor(state().fill, state().appearance));
    painter_->setRenderHint(QPainter::Antialiasing, hint);
}

// Stretches the picture to fill `rect` with the state's alpha and blend mode. A bitmap that does
// not decode leaves the place untouched.
void QtGraphicsContext::drawBitmap(const BitmapImageRep& bitmap, const Rect& rect) {
    const QImage image = decodedImage(bitmap);
    if (image.isNull()) return;
    prepare();
    painter_->drawImage(qRect(rect), image);
}

namespace {

// Tinted copies of pictures, each at the size it was drawn at: the
// sidebar's symbols are drawn in a tint at every paint, and tinting them
// afresh (a layer of its own for each) was a good part of a paint.
class TintedPictures {
public:
    // The reference points into the map and holds until a later call clears it, so draw with it at
    // once and do not keep it.
    const QImage& picture(const QImage& source, QColor tint, QSize pixels, qreal scale,
                          QPainter::RenderHints hints) {
        // Whatever changes the pixels is in the key. The cache key stands for the source's
        // content, so an image that was altered gets a copy of its own, as does another tint,
        // size, scale or set of hints.
        const Key key{source.cacheKey(), tint.rgba64(), pixels.width(), pixels.height(), scale, hints.toInt()};
        if (auto it = pictures_.find(key); it != pictures_.end()) return it->second;
        // The copies of pictures no longer drawn go all at once.
        if (pictures_.size() >= kKept) pictures_.clear();
        QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(scale);
        out.fill(Qt::transparent);
        {
            const QRectF all(QPointF(0, 0), QSizeF(pixels) / scale);
            QPainter painter(&out);
            painter.setRenderHints(hints);
            painter.drawImage(all, source);
            painter.setRenderHint(QPainter::Antialiasing, false);
            // SourceAtop colours the picture where it has pixels and keeps its alpha, so the shape
            // and its soft edges stay. A translucent tint lets the picture's own colours show
            // through.
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(all, tint);
        }
        return pictures_.emplace(key, std::move(out)).first->second;
    }

private:
    using Key = std::tuple<qint64, quint64, int, int, qreal, int>;
    static constexpr std::size_t kKept = 64;
    std::map<Key, QImage> pictures_;
};

TintedPictures& tintedPictures() {
    assertMainThread("QtGraphicsContext::drawTintedBitmap");
    static TintedPictures pictures;
    return pictures;
}

}  // namespace

// Returns false when a kept copy cannot stand in for real drawing, and the caller then has to draw
// the tint another way; nothing has been painted at that point.
bool QtGraphicsContext::drawTintedBitmap(const BitmapImageRep& bitmap, const Rect& rect, const Color& tint) {
    const QTransform m = painter_->worldTransform();
    if (!drawsOverPlainly() || m.type() > QTransform::TxScale) return false;
    QPaintDevice* device = painter_->device();
    const qreal scale = device ? device->devicePixelRatioF() : 1;
    const QRectF logical = m.mapRect(qRect(rect));
    const QRectF physical(logical.topLeft() * scale, logical.size() * scale);
    const QRect pixels = physical.toRect();
    // The copy is drawn pixel for pixel, so the place must fall on whole device pixels, within
    // rounding error. A left edge of 10.5 passes at scale 2, where it is pixel 21, but not at
    // scale 1.
    const auto whole = [](qreal a, int b) { return std::abs(a - b) < 1e-6; };
    if (pixels.isEmpty() || !whole(physical.left(), pixels.left()) || !whole(physical.top(), pixels.top()) ||
        !whole(physical.width(), pixels.width()) || !whole(physical.height(), pixels.height()))
        return false;
    const QImage image = decodedImage(bitmap);
    // True, though nothing is drawn: a picture that does not decode has nothing to tint, so the
    // caller need not try another way.
    if (image.isNull()) return true;
    const QImage& tinted = tintedPictures().picture(image, qColor(tint, state().appearance), pixels.size(), scale,
                                                    painter_->renderHints());
    painter_->save();
    painter_->resetTransform();
    painter_->setOpacity(state().alpha);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The copy carries the device's scale, so 32 pixels at scale 2 cover 16 logical units, without
    // resampling.
    painter_->drawImage(logical.topLeft(), tinted);
    painter_->restore();
    return true;
}

namespace {

// Text laid out once and drawn again as it is: a showing of the window or a
// repaint of the table draws the same labels in the same boxes, and setting
// them anew (measuring, truncating, shaping) was most of what a paint cost.
struct LaidOutLine {
    std::unique_ptr<QTextLayout> layout;
    QPointF at;  // where the layout draws, from the box's origin
    // The images of attachments: their place from the box's origin and size.
    std::vector<std::pair<Rect, std::string>> attachments;
};

struct LaidOutText {
    AttributedString text;
    Size size;
    // Each run's colours as resolved when it was laid out: a change of the
    // palette or of the appearance sets the text again.
    std::vector<QRgb> colours;
    std::vector<LaidOutLine> lines;
};

// The texts drawn most recently. Enough for a window of rows (a few labels
// each) and its sidebar, so that a showing finds them all; few enough that
// what is kept stays small beside the window's own picture.
class TextLayoutCache {
public:
    static constexpr std::size_t capacity = 256;

    // The cached layout of `text` in a box of `size` with these colours, moved
    // to the front; none when there is none.
    LaidOutText* find(const AttributedString& text, Size size, const std::vector<QRgb>& colours) {
        // The hash only narrows the search. Colours are not part of it, so one text laid out in
        // two sets of colours has two entries under one key, and the full comparison below picks
        // between them.
        const auto range = index_.equal_range(keyOf(text, size));
        for (auto it = range.first; it != range.second; ++it) {
            LaidOutText& entry = *it->second;
            if (entry.size == size && entry.colours == colours && entry.text == text) {
                // Splicing moves the node without copying it, so the iterators held in index_ stay
                // valid.
                entries_.splice(entries_.begin(), entries_, it->second);
                return &entry;
            }
        }
        return nullptr;
    }

    LaidOutText& insert(LaidOutText entry) {
        if (entries_.size() >= capacity) {
            // The back of the list is the entry unused for longest, since find moves what it
            // returns to the front.
            erase(std::prev(entries_.end()));
        }
        const std::size_t key = keyOf(entry.text, entry.size);
        entries_.push_front(std::move(entry));
        index_.emplace(key, entries_.begin());
        return entries_.front();
    }

private:
    using Entries = std::list<LaidOutText>;

    static std::size_t keyOf(const AttributedString& text, Size size) {
        std::size_t key = std::hash<std::string>()(text.string());
        for (const double v : {size.width, size.height, double(text.runs().size())})
            key = key * 1000003u ^ std::hash<double>()(v);
        return key;
    }

    void erase(Entries::iterator victim) {
        // The key is worked out again from the entry, so its text and size must not change while
        // it is kept; otherwise its place in the index would not be found.
        const auto range = index_.equal_range(keyOf(victim->text, victim->size));
        for (auto it = range.first; it != range.second; ++it) {
            // Several entries can share a key, so the iterator itself is compared. The index entry
            // goes first, while the list node it points to still exists.
            if (it->second == victim) {
                index_.erase(it);
                break;
            }
        }
        entries_.erase(victim);
    }

    Entries entries_;
    std::unordered_multimap<std::size_t, Entries::iterator> index_;
};

TextLayoutCache& textLayouts() {
    // Painting happens on the main thread only: the cache has no lock.
    assertMainThread("QtGraphicsContext::drawAttributedString");
    static TextLayoutCache cache;
    return cache;
}

const Color& labelColour() {
    // The colour for runs that name none. It is kept by name and resolved at each use, so it
    // follows the appearance.
    static const Color colour = Color::named("System", "labelColor", Color::black());
    return colour;
}

// The colours the runs of `text` draw in, resolved in `appearance`.
std::vector<QRgb> runColours(const AttributedString& text, const AppearanceName& appearance) {
    std::vector<QRgb> out;
    out.reserve(text.runs().size() * 2);
    for (const auto& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        // Two values for each run, text colour and then background, with 0 for no background. The
        // cache compares the lists value by value, so the order has to stay fixed.
        out.push_back(qColor(a.foregroundColor.value_or(labelColour()), appearance).rgba());
        out.push_back(a.backgroundColor ? qColor(*a.backgroundColor, appearance).rgba() : 0);
    }
    return out;
}

// The direction of the paragraph (the text between hard breaks) that holds
// `at`, by its first strong letter, as the bidirectional rules have it. A
// line is set in its paragraph's direction, not its own: a line that wraps
// or an ellipsis that cuts away the paragraph's first words would otherwise
// turn a Hebrew name's cut to the left-to-right order of a Latin word it
// also holds, or the other way round.
Qt::LayoutDirection paragraphDirection(const std::string& s, std::size_t at) {
    // The test for 0 keeps `at - 1` from wrapping round. In "ab\ncd" with `at` 4, the break is
    // found at 2, so the paragraph is "cd", from 3 to 5.
    const std::size_t before = at == 0 ? std::string::npos : s.rfind('\n', at - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    // Without a later break, find returns npos, and the smaller of the two is then the end of the
    // string.
    const std::size_t end = std::min(s.find('\n', at), s.size());
    return toQString(s.substr(start, end - start)).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

LaidOutText layOutText(const AttributedString& text, Size size, std::vector<QRgb> colours,
                       const AppearanceName& appearance) {
    LaidOutText out{text, size, std::move(colours), {}};
    for (const auto& line : textMetrics().layOut(text, Rect(0, 0, size.width, size.height))) {
        // Qt's layout sets the line: shaped across its runs, and in visual
        // order, so right-to-left text reads right to left even when its
        // runs differ in style.
        const std::string& s = line.text.string();
        // Runs count in bytes while Qt counts in QString units, so one table translates between
        // them, for the formats here and for the attachments further down.
        const auto indexes = indexesOfByteOffsets(s);
        QList<QTextLayout::FormatRange> formats = fontFormats(line.text, indexes);
        const auto& runs = line.text.runs();
        for (qsizetype i = 0; i < formats.size(); ++i) {
            // Pairs formats and runs by position, so fontFormats has to give one format for each
            // run, in the same order.
            const TextAttributes& a = runs[std::size_t(i)].attributes;
            QTextCharFormat& format = formats[i].format;
            if (a.underlineStyle && *a.underlineStyle != 0) format.setFontUnderline(true);
            if (a.strikethroughStyle && *a.strikethroughStyle != 0) format.setFontStrikeOut(true);
            const Color colour = a.foregroundColor.value_or(labelColour());
            // An attachment's character only keeps its place; its image is drawn over it.
            format.setForeground(a.attachment ? QColor(Qt::transparent) : qColor(colour, appearance));
            if (a.backgroundColor) format.setBackground(qColor(*a.backgroundColor, appearance));
            if (a.baselineOffset && *a.baselineOffset != 0) {
                // Qt shifts by a share of the font's height.
                const double height = QFontMetricsF(format.font()).height();
                // The baseline offset is a percentage of the font's height for Qt: 3 points in a
                // font 15 high become 20.
                if (height > 0) format.setBaselineOffset(*a.baselineOffset / height * 100);
            }
        }
        auto layout = std::make_unique<QTextLayout>(toQString(s), qFont(defaultTextFont()));
        layout->setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        // The kit placed the line; Qt only orders it within its box.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        // Looked up in the whole text, not in `s`, since the line alone may lack the start of its
        // paragraph.
        option.setTextDirection(paragraphDirection(text.string(), line.range.location));
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine set = layout->createLine();
        if (set.isValid()) set.setLineWidth(std::max(line.width, 0.0));
        layout->endLayout();
        if (!set.isValid()) continue;
        LaidOutLine laid;
        // Qt draws a line from its top, while the kit gives its baseline. With a baseline of 20
        // and an ascent of 12, the line is drawn from 8.
        laid.at = QPointF(line.origin.x, line.baseline - set.ascent());
        for (const auto& run : runs) {
            if (!run.attributes.attachment) continue;
            // Asked of the set line, because in mixed or right-to-left text the place of a
            // character does not follow from its order in the string. The image gets a square as
            // high as the line.
            const double x = line.origin.x + set.cursorToX(indexes[run.range.location]);
            laid.attachments.emplace_back(Rect(x, line.origin.y, line.height, line.height),
                                          run.attributes.attachment->imageName);
        }
        laid.layout = std::move(layout);
        out.lines.push_back(std::move(laid));
    }
    return out;
}

}  // namespace

void QtGraphicsContext::drawAttributedString(const AttributedString& text, const Rect& rect) {
    prepare();
    const auto& appearance = state().appearance;
    // The cache knows the size of the box but not its place, so text that only moved, as in
    // scrolling, is found again.
    const Size size{rect.width(), rect.height()};
    auto colours = runColours(text, appearance);
    TextLayoutCache& cache = textLayouts();
    LaidOutText* laid = cache.find(text, size, colours);
    if (!laid) laid = &cache.insert(layOutText(text, size, std::move(colours), appearance));
    for (const auto& line : laid->lines) {
        line.layout->draw(painter_, QPointF(rect.minX(), rect.minY()) + line.at);
        for (const auto& [box, name] : line.attachments) {
            if (auto image = Image::imageNamed(name)) {
                image->drawInRect(box.offsetBy(rect.minX(), rect.minY()));
                // Drawing the image can leave another opacity or blend mode on the painter, and
                // the lines still to come need the state's.
                prepare();
            }
        }
    }
}

void QtGraphicsContext::drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations,
                                           Point start, Point end) {
    if (colors.empty()) return;
    QLinearGradient gradient(QPointF(start.x, start.y), QPointF(end.x, end.y));
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Colours without a location are spread evenly by their index: three colours land at 0,
        // 0.5 and 1, and a single one at 0.
        const double at = i < locations.size() ? locations[i]
                                                : (colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0.0);
        gradient.setColorAt(std::clamp(at, 0.0, 1.0), qColor(colors[i], state().appearance));
    }
    prepare();
    // The gradient fills the whole clip, so a caller that wants it inside a shape clips to that
    // shape first. Without a clip, the device's bounds are mapped back into the current
    // coordinates to cover all of it. Beyond `start` and `end` the end colours go on.
    QRectF area = painter_->hasClipping() ? painter_->clipBoundingRect()
                                          : painter_->worldTransform().inverted().mapRect(
                                                QRectF(0, 0, painter_->device()->width(), painter_->device()->height()));
    painter_->fillRect(area, gradient);
}

void QtGraphicsContext::drawControl(const ControlDrawing& control, const Rect& rect) {
    prepare();
    // The control paints with the painter directly, so it takes the alpha and blend mode set just
    // above, and the appearance is handed over for its colours.
    drawStandardControl(*painter_, control, qRect(rect), state().appearance);
}

}  // namespace platform::qt
