/*
 * Checks paths, graphics state, images, shadows, colours and view snapshots by recording what gets
 * drawn instead of rendering pixels. Many of the tests draw into a RecordingGraphicsContext, which
 * turns the calls it accepts into lines of text, and then compare those lines with an expected
 * list or count some of them. Free functions such as rectFill and methods such as fill or
 * drawInRect take no context argument: they go to the current one, which a GraphicsContext::Scope
 * sets for as long as it lives. Since the comparisons are textual, a change in call order or
 * number formatting fails a test even where the picture would look the same.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/appkit/BezierPath.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Shadow.h"
#include "platform/appkit/SystemColors.h"
#include "platform/appkit/View.h"
#include "support/Contrast.h"
#include "support/FreltTest.h"

using namespace platform;
using Lines = std::vector<std::string>;

namespace {

class DrawingTest : public FreltTest {};

TEST_F(DrawingTest, AnInnerShadowRecordsItsLayersClipsAndShadowsInOrder) {
    // The inner shadow the colour circles draw: a clip, an alpha, two nested
    // transparency layers with a shadow and a source-out blend between them.
    RecordingGraphicsContext context;
    // Makes context the current one until the test ends, so the pointer fetched below and the
    // calls that name no context, such as Shadow::set and disc.fill, all record into the same
    // list.
    GraphicsContext::Scope scope(context);
    const BezierPath disc = BezierPath::withOvalInRect(Rect(0.5, 0.5, 35, 35));
    const Color black = Color::black();

    auto* c = GraphicsContext::current();
    c->saveGraphicsState();
    // The oval touches all four sides of its rectangle, so its bounds equal the rectangle it was
    // made from and the clip is recorded as 0.5 0.5 35 35.
    c->clipToRect(disc.bounds());
    c->setShadow(std::nullopt);
    c->setAlpha(0.45);
    c->beginTransparencyLayer();
    EXPECT_EQ(context.alpha(), 1) << "inside a layer, drawing starts opaque";
    // Set inside the outer layer but before the inner one opens, so shadow and blend apply to the
    // inner layer as a whole, not to the fill drawn in it.
    Shadow(black, {0, 2}, 6).set();
    c->setBlendMode(BlendMode::sourceOut);
    c->beginTransparencyLayer();
    setFillColor(black);
    disc.fill();
    c->endTransparencyLayer();
    c->endTransparencyLayer();
    EXPECT_EQ(context.alpha(), 0.45) << "the layer's end brings the state before it back";
    c->restoreGraphicsState();

    EXPECT_EQ(context.operations(),
              (Lines{"save", "clip rect 0.5 0.5 35 35", "shadow none", "alpha 0.45", "begin layer",
                     "shadow rgba(0 0 0 1) offset 0 2 blur 6", "blend sourceOut", "begin layer",
                     "fill color rgba(0 0 0 1)", "fill path " + disc.description() + " nonZero", "end layer",
                     "end layer", "restore"}));
    // The save came before the alpha, shadow and blend were set, so the single restore brings all
    // of them back to their defaults, and both depths return to zero because each begin and save
    // was matched.
    EXPECT_EQ(context.saveDepth(), 0);
    EXPECT_EQ(context.layerDepth(), 0);
    EXPECT_EQ(context.alpha(), 1);
    EXPECT_EQ(context.blendMode(), BlendMode::normal);
}

// A desktop colour given an opacity keeps it when it is drawn, in either
// appearance: a tint of the selection colour came out as the solid colour.
TEST_F(DrawingTest, ADesktopColourGivenAnOpacityIsDrawnWithIt) {
    // The first value is the one for aqua, the second the one for darkAqua, as the two resolves
    // below show.
    systemcolors::set("tintTestColor", Color::RGBA{0.2, 0.5, 0.8, 1}, Color::RGBA{0.3, 0.6, 0.9, 1});
    // The blue is only a fallback: the name is registered, so resolving gives 0.2 0.5 0.8 in aqua
    // with the 0.25 carried along, not 0 0 1.
    const Color tint = Color::named("System", "tintTestColor", Color::sRGB(0, 0, 1)).withAlphaComponent(0.25);
    EXPECT_EQ(systemcolors::resolve(tint, appearance::aqua), (Color::RGBA{0.2, 0.5, 0.8, 0.25}));
    EXPECT_EQ(systemcolors::resolve(tint, appearance::darkAqua), (Color::RGBA{0.3, 0.6, 0.9, 0.25}));
    EXPECT_EQ(tint.alphaComponent(), 0.25);
    EXPECT_EQ(tint.withAlphaComponent(1).givenAlpha(), 1);
    EXPECT_NE(tint, Color::named("System", "tintTestColor")) << "the opacity tells them apart";
    EXPECT_EQ(systemcolors::resolve(Color::named("System", "tintTestColor"), appearance::aqua),
              (Color::RGBA{0.2, 0.5, 0.8, 1}))
        << "one given no opacity takes the desktop's";
}

TEST_F(DrawingTest, UnpairedRestoresAndLayerEndsAreIgnored) {
    RecordingGraphicsContext context;
    // Nothing has been saved and no layer is open yet, so neither this restore nor the layer end
    // after it has anything to close.
    context.restoreGraphicsState();
    context.endTransparencyLayer();
    context.beginTransparencyLayer();
    context.restoreGraphicsState();  // would reach into the open layer
    context.saveGraphicsState();
    context.endTransparencyLayer();  // a save is open inside the layer
    context.restoreGraphicsState();
    context.endTransparencyLayer();
    // Eight calls were made and four are recorded: an ignored call leaves no line, so the
    // recording stays properly nested and can be replayed.
    EXPECT_EQ(context.operations(), (Lines{"begin layer", "save", "restore", "end layer"}));
}

TEST_F(DrawingTest, TransformsStackAndTheRecordingPlaysBack) {
    RecordingGraphicsContext context;
    context.saveGraphicsState();
    context.translate(10, 20);
    context.scale(2, 0.5);
    // The transform added last acts first on a point: 1 4 is scaled to 2 2, then moved by 10 20 to
    // 12 22. In the opposite order the result would be 22 12.
    EXPECT_EQ(context.currentTransform().apply({1, 4}), (Point{12, 22}));
    context.clipToPath(BezierPath::withRect(Rect(0, 0, 4, 4)));
    BezierPath stroke = BezierPath::withRoundedRect(Rect(0, 0, 10, 10), 2, 2);
    stroke.setLineWidth(1.5);
    stroke.setLineCapStyle(LineCapStyle::round);
    context.setStrokeColor(Color::sRGB(1, 0.635, 0));
    context.strokePath(stroke);
    context.restoreGraphicsState();
    EXPECT_EQ(context.currentTransform(), AffineTransform::identity());

    RecordingGraphicsContext copy;
    // Replay sends the recorded drawing to another context as calls, so equal lines show that
    // colours, clips and the stroke's width, cap and join survive the trip.
    context.replay(copy);
    EXPECT_EQ(copy.operations(), context.operations());
    // The index counts from the save: 0 save, 1 translate, 2 scale, 3 clip, 4 stroke colour, 5
    // stroke.
    EXPECT_EQ(context.operations()[3], "clip path M0 0 L4 0 L4 4 L0 4 Z nonZero");
    EXPECT_EQ(context.operations()[5], "stroke path " + stroke.description() + " width 1.5 cap round join miter");
    EXPECT_EQ(context.operations()[4], "stroke color rgba(1 0.635 0 1)");
}

TEST_F(DrawingTest, DrawingWithoutACurrentContextDoesNothing) {
    // An assertion that stops the test, because with a context left current the calls below would
    // draw into it and prove nothing.
    ASSERT_EQ(GraphicsContext::current(), nullptr);
    BezierPath::withRect(Rect(0, 0, 1, 1)).fill();
    rectFill(Rect(0, 0, 1, 1));
    Shadow().set();
    Image::imageWithSize({4, 4}, true, [](const Rect&) { return true; })->drawInRect(Rect(0, 0, 4, 4));
    RecordingGraphicsContext outer, inner;
    {
        // Scopes nest like a stack: ending the inner one brings back outer, and ending the outer
        // one brings back no context at all.
        GraphicsContext::Scope a(outer);
        {
            GraphicsContext::Scope b(inner);
            EXPECT_EQ(GraphicsContext::current(), &inner);
        }
        EXPECT_EQ(GraphicsContext::current(), &outer);
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST_F(DrawingTest, PathsIterateTheirElementsAndKnowTheirTightBounds) {
    BezierPath p;
    p.moveTo({0, 0});
    p.curveTo({10, 0}, {0, 10}, {10, 10});
    p.lineTo({10, -5});
    p.closePath();
    // Rebuilt from its elements, as a shape layer's path is made.
    BezierPath rebuilt;
    for (std::size_t i = 0; i < p.elementCount(); ++i) {
        BezierPath::Points pts;
        switch (p.elementAtIndex(i, &pts)) {
            case BezierPathElement::moveTo: rebuilt.moveTo(pts[0]); break;
            case BezierPathElement::lineTo: rebuilt.lineTo(pts[0]); break;
            // The element lists its points in drawing order, two control points and then the end,
            // while curveTo takes the end point first; hence index 2 leads here.
            case BezierPathElement::curveTo: rebuilt.curveTo(pts[2], pts[0], pts[1]); break;
            case BezierPathElement::closePath: rebuilt.closePath(); break;
        }
    }
    EXPECT_EQ(rebuilt, p);
    EXPECT_EQ(p.description(), "M0 0 C0 10 10 10 10 0 L10 -5 Z");
    // With control points at y 10 and both ends at y 0, the curve's height is 30t(1-t), which
    // peaks at 7.5 for t = 0.5. From the line's end at -5 that makes a height of 12.5, whereas the
    // control points reach 10 and give 15.
    EXPECT_EQ(p.bounds(), Rect(0, -5, 10, 12.5)) << "the curve only reaches y 7.5";
    EXPECT_EQ(p.controlPointBounds(), Rect(0, -5, 10, 15));
    EXPECT_EQ(p.currentPoint(), (Point{0, 0})) << "a close returns to the subpath's start";
    EXPECT_EQ(BezierPath::withOvalInRect(Rect(0.5, 0.5, 35, 35)).bounds(), Rect(0.5, 0.5, 35, 35));
    // Radii beyond half the rectangle are cut to it: a 10 x 4 capsule.
    EXPECT_EQ(BezierPath::withRoundedRect(Rect(0, 0, 10, 4), 9, 9).bounds(), Rect(0, 0, 10, 4));
    // A zero radius on one axis is enough to make the corners square, and the result equals a
    // plain rectangle path element for element, not just in its bounds.
    EXPECT_EQ(BezierPath::withRoundedRect(Rect(0, 0, 10, 4), 0, 3), BezierPath::withRect(Rect(0, 0, 10, 4)));
}

TEST_F(DrawingTest, TangentArcsRoundCornersAndDegenerateOnesBecomeLines) {
    BezierPath corner;
    corner.moveTo({0, 0});
    // The arc touches both sides of the corner at 10 0. For a right angle the touching points lie
    // one radius from the corner, so with radius 2 a line runs to 8 0 and a single curve ends at
    // 10 2.
    corner.appendArcFromPoint({10, 0}, {10, 10}, 2);
    ASSERT_EQ(corner.elementCount(), 3u);
    BezierPath::Points pts;
    EXPECT_EQ(corner.elementAtIndex(1, &pts), BezierPathElement::lineTo);
    EXPECT_NEAR(pts[0].x, 8, 1e-9);
    EXPECT_NEAR(pts[0].y, 0, 1e-9);
    EXPECT_EQ(corner.elementAtIndex(2, &pts), BezierPathElement::curveTo);
    EXPECT_NEAR(pts[2].x, 10, 1e-9);
    EXPECT_NEAR(pts[2].y, 2, 1e-9);
    EXPECT_NEAR(corner.bounds().maxX(), 10, 1e-9) << "the arc stays inside the corner";

    struct Case {
        const char* name;
        bool start;
        Point p1, p2;
        double radius;
    };
    // No arc can be fitted in these cases, so the path just goes to the first point: with a line
    // if there is a current point, otherwise with a move that starts a subpath there.
    for (const auto& c : {Case{"no current point", false, {10, 0}, {10, 10}, 2},
                          Case{"zero radius", true, {10, 0}, {10, 10}, 0},
                          Case{"collinear", true, {10, 0}, {20, 0}, 2}}) {
        BezierPath p;
        if (c.start) p.moveTo({0, 0});
        p.appendArcFromPoint(c.p1, c.p2, c.radius);
        EXPECT_EQ(p.elementAtIndex(p.elementCount() - 1, &pts), c.start ? BezierPathElement::lineTo
                                                                         : BezierPathElement::moveTo)
            << c.name;
        EXPECT_EQ(pts[0], c.p1) << c.name;
    }
}

TEST_F(DrawingTest, ATintedCopyIsDrawnInOneLayerAndLeavesTheOriginalAlone) {
    auto icon = Image::withContentsOfFile("/res/icon_tags.png", {18, 18});
    icon->setTemplate(true);
    // Tinting as the program does it: a copy, focus, a source-atop fill.
    auto tinted = icon->copy();
    // Between lockFocus and unlockFocus the copy's own drawing is current, so the fill is added
    // after the bitmap and becomes part of the image instead of reaching a context outside.
    tinted->lockFocus();
    setColor(Color::sRGB(1, 0, 0));
    rectFillUsingOperation(Rect(0, 0, 18, 18), CompositingOperation::sourceAtop);
    tinted->unlockFocus();
    // Without this the copy would still count as a template, which an image view tints on its own
    // account.
    tinted->setTemplate(false);

    RecordingGraphicsContext context;
    GraphicsContext::Scope scope(context);
    tinted->drawInRect(Rect(2, 2, 9, 9));
    // The 18-point image goes into a 9-point rectangle at 2 2, hence the translation and the scale
    // of 0.5. The layer matters because sourceAtop paints only where something is already drawn:
    // inside it that is the icon alone, while without it the red would also cover whatever lay
    // beneath. setColor accounts for both a fill and a stroke colour line.
    EXPECT_EQ(context.operations(),
              (Lines{"save", "begin layer", "save", "translate 2 2", "scale 0.5 0.5", "clip rect 0 0 18 18",
                     "bitmap icon_tags.png in 0 0 18 18", "fill color rgba(1 0 0 1)", "stroke color rgba(1 0 0 1)",
                     "fill rect 0 0 18 18 sourceAtop", "restore", "end layer", "restore"}));

    // Empties the recording so that the next comparison starts from nothing; the scope stays in
    // force. This time the rectangle matches the image's size and starts at the origin, so no
    // transform is recorded.
    context.clear();
    icon->drawInRect(Rect(0, 0, 18, 18), CompositingOperation::sourceOver, 0.5, Color::sRGB(0, 0, 1));
    EXPECT_EQ(context.operations(),
              (Lines{"save", "alpha 0.5", "begin layer", "bitmap icon_tags.png in 0 0 18 18",
                     "fill color rgba(0 0 1 1)", "fill rect 0 0 18 18 sourceAtop", "end layer", "restore"}))
        << "a template image takes the tint when it is drawn";
    EXPECT_TRUE(icon->isTemplate());
    EXPECT_EQ(icon->representations().front()->size(), (Size{18, 18}));
}

// A picture from a file goes straight onto what is there; a layer comes
// only where the picture must be composited as a whole.
TEST_F(DrawingTest, APictureGoesStraightOnUnlessItsShadowTintOrBlendNeedsALayer) {
    const auto icon = Image::withContentsOfFile("/res/icon_tags.png", {18, 18});
    const std::string bitmap = "bitmap icon_tags.png in 0 0 18 18";
    struct Case {
        const char* what;
        std::function<void(GraphicsContext&)> before;
        CompositingOperation operation;
        bool layered;
    };
    // A shadow without a colour counts as no shadow and needs no layer, while a blend already set
    // on the context needs one even if the image itself is drawn with sourceOver.
    const Case cases[] = {
        {"plain", [](GraphicsContext&) {}, CompositingOperation::sourceOver, false},
        {"with a shadow set", [](GraphicsContext& c) { c.setShadow(Shadow(Color::black(), {0, 2}, 4)); },
         CompositingOperation::sourceOver, true},
        {"with a shadow of no colour", [](GraphicsContext& c) { c.setShadow(Shadow(std::nullopt, {0, 2}, 4)); },
         CompositingOperation::sourceOver, false},
        {"inside a blend", [](GraphicsContext& c) { c.setBlendMode(BlendMode::sourceOut); },
         CompositingOperation::sourceOver, true},
        {"with an operation of its own", [](GraphicsContext&) {}, CompositingOperation::sourceAtop, true},
    };
    for (const Case& c : cases) {
        // A fresh context for each case, because before() changes the state without saving it and
        // a shadow or blend would otherwise carry over into the next one.
        RecordingGraphicsContext context;
        GraphicsContext::Scope scope(context);
        c.before(context);
        icon->drawInRect(Rect(0, 0, 18, 18), c.operation, 0.5);
        const auto& ops = context.operations();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "begin layer"), c.layered ? 1 : 0) << c.what;
        EXPECT_EQ(std::count(ops.begin(), ops.end(), bitmap), 1) << c.what;
        // The opacity must be applied exactly once, with or without a layer; set both outside and
        // inside a layer, 0.5 would come out as 0.25.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "alpha 0.5"), 1) << c.what;
        EXPECT_EQ(context.saveDepth(), 0) << c.what;
    }
}

TEST_F(DrawingTest, HandlerImagesDrawAfreshIntoTheirOwnRectangle) {
    int runs = 0;
    Rect seen;
    auto image = Image::imageWithSize({18, 18}, true, [&](const Rect& r) {
        ++runs;
        seen = r;
        BezierPath::withRect(Rect(1, 1, 16, 16)).fill();
        return true;
    });
    RecordingGraphicsContext context;
    GraphicsContext::Scope scope(context);
    image->drawInRect(Rect(0, 0, 36, 36));
    image->drawInRect(Rect(0, 0, 18, 18), CompositingOperation::sourceOut);
    // One run per draw shows that the handler's result isn't kept. It is handed the image's own 18
    // by 18 rectangle even when the target is 36 by 36; the difference is made up by the recorded
    // scale of 2.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen, Rect(0, 0, 18, 18));
    const auto& ops = context.operations();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "scale 2 2"), ops.end());
    EXPECT_NE(std::find(ops.begin(), ops.end(), "blend sourceOut"), ops.end());
    EXPECT_EQ(Image(Size{5, 5}).bestRepresentationForRect(Rect(0, 0, 5, 5)), nullptr) << "no representations";
}

TEST_F(DrawingTest, NamedImagesComeFromTheRegistryOnceEach) {
    int loads = 0;
    ImageRegistry::shared()->setLoader([&](const std::string& name) -> std::shared_ptr<Image> {
        ++loads;
        if (name == "missing") return nullptr;
        return Image::withContentsOfFile("/res/" + name + ".png", {16, 16});
    });
    auto first = Image::imageNamed("statusbar-1");
    EXPECT_EQ(Image::imageNamed("statusbar-1"), first);
    EXPECT_EQ(first->name(), "statusbar-1");
    EXPECT_EQ(Image::imageNamed("missing"), nullptr);
    // One load for the first name, whose second lookup returns the same object, and one for the
    // missing name, which the loader answers with null.
    EXPECT_EQ(loads, 2);
    auto made = std::make_shared<Image>(Size{8, 8});
    ImageRegistry::shared()->registerImage("overlay_Execute", made);
    EXPECT_EQ(Image::imageNamed("overlay_Execute"), made);
    // Still two, since a registered image is found without asking the loader.
    EXPECT_EQ(loads, 2);
}

// A view that fills its bounds in one colour.
class Swatch : public View {
public:
    Swatch(Rect frame, Color color) : View(frame), color_(std::move(color)) {}
    // Ignores the rectangle it is asked to redraw and fills the bounds, which are in the view's
    // own coordinates: the inner swatch at 5 4 records its fill at 0 0, and the translation puts
    // it in place.
    void drawRect(const Rect&) override {
        setFillColor(color_);
        rectFill(bounds());
    }

private:
    Color color_;
};

TEST_F(DrawingTest, ASnapshotRecordsTheViewAndItsShownSubviewsInPlace) {
    auto view = std::make_shared<Swatch>(Rect(0, 0, 40, 20), Color::white());
    auto inner = std::make_shared<Swatch>(Rect(5, 4, 10, 10), Color::black());
    auto hidden = std::make_shared<Swatch>(Rect(0, 0, 40, 20), Color::sRGB(1, 0, 0));
    view->addSubview(inner);
    view->addSubview(hidden);
    // Hidden after being added, so it is still a subview while the snapshot is taken; if it were
    // drawn, its red would show up in the list below.
    hidden->setHidden(true);

    auto rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
    // Fills the representation made above by drawing the view tree into it; the snapshot image
    // then wraps that same representation.
    view->cacheDisplayInRect(view->bounds(), *rep);
    auto snapshot = Image::withRepresentation(rep);
    EXPECT_EQ(snapshot->size(), (Size{40, 20}));
    // The inner view's lines come before the outer view's restores, so a subview is drawn on top
    // of its parent and within the parent's clip, then within a clip of its own.
    EXPECT_EQ(rep->cachedDrawing()->operations(),
              (Lines{"save", "clip rect 0 0 40 20", "save", "clip rect 0 0 40 20", "fill color rgba(1 1 1 1)",
                     "fill rect 0 0 40 20 normal", "save", "translate 5 4", "save", "clip rect 0 0 10 10",
                     "fill color rgba(0 0 0 1)", "fill rect 0 0 10 10 normal", "restore", "restore", "restore",
                     "restore"}));

    // Drawn elsewhere, the snapshot plays its drawing back in place.
    RecordingGraphicsContext context;
    GraphicsContext::Scope scope(context);
    snapshot->drawInRect(Rect(0, 0, 40, 20));
    EXPECT_EQ(std::count(context.operations().begin(), context.operations().end(), "fill rect 0 0 10 10 normal"), 1);
}

}  // namespace

namespace {

// A template image is a shape in the colour of text: on the dark palette it
// shows light, as labels do, unless the view asks for a tint of its own.
TEST_F(DrawingTest, ATemplateImageInAnImageViewStandsOutInEitherAppearance) {
    // The handler sets no colour itself, so a colour recorded while the view draws comes from the
    // tinting and not from the picture.
    auto icon = Image::imageWithSize({18, 18}, false, [](const Rect& r) {
        GraphicsContext::current()->fillRect(r, CompositingOperation::sourceOver);
        return true;
    });
    icon->setTemplate(true);
    auto view = std::make_shared<ImageView>(Rect(0, 0, 18, 18));
    view->setImage(icon);
    // Draws the view into a new context and returns the last colour recorded, or an empty optional
    // if there was none, which lets the assertion below tell an untinted image from a badly tinted
    // one.
    auto tint = [&] {
        contrast::ColourRecordingContext context;
        GraphicsContext::Scope scope(context);
        view->drawRect(view->bounds());
        return context.colours.empty() ? std::optional<Color>() : std::optional<Color>(context.colours.back());
    };
    const Color window = Color::named("System", "windowBackgroundColor", Color::white());
    for (const auto& appearance : {appearance::aqua, appearance::darkAqua}) {
        SCOPED_TRACE(appearance);
        const auto colour = tint();
        ASSERT_TRUE(colour) << "the template is tinted";
        // The appearance is passed only to the ratio, not to the view, so the tint must be a
        // colour that resolves differently in each appearance or one that reaches 4.5 against both
        // window colours.
        EXPECT_GE(contrast::ratio(*colour, window, appearance), 4.5);
    }
    view->setContentTintColor(Color::sRGB(1, 0, 0));
    EXPECT_EQ(tint(), Color::sRGB(1, 0, 0));
}

}  // namespace
