/*
 * Draws images through their first representation and keeps a table of named ones. Drawing an
 * image takes the current GraphicsContext and either draws the representation straight into it or
 * wraps it in a transparency layer. Bitmaps hand themselves to the context, while caches replay
 * recorded operations and handler images run a function, both with the image's own rectangle
 * mapped onto the target. A cache is filled by a view snapshot or by the drawing between lockFocus
 * and unlockFocus, which replaces the image's representations.
 */
#include "platform/appkit/Image.h"

#include <algorithm>

#include "platform/appkit/View.h"
#include "platform/foundation/SingleInstance.h"

namespace platform {

namespace {

std::string sizeText(Size s) { return formatNumber(s.width) + "x" + formatNumber(s.height); }

// Maps (0, 0, size) onto `rect` and clips to it; the caller restores.
void enterRect(GraphicsContext& context, Size size, const Rect& rect) {
    // The offset comes before the scale so that it stays in target units. A 10x10 image drawn into
    // a 40x20 rect at (20, 30) gets translate 20 30, then scale 4 2, so its point (5, 5) lands at
    // (40, 40).
    if (!(rect.origin == Point{})) context.translate(rect.minX(), rect.minY());
    // An empty size would divide by zero, so the scale is skipped and the clip below is empty.
    if (size.width > 0 && size.height > 0 && !(rect.size == size))
        context.scale(rect.width() / size.width, rect.height() / size.height);
    context.clipToRect(Rect({0, 0}, size));
}

}  // namespace

// --- representations

bool ImageRep::drawInRect(const Rect& rect) const {
    auto* context = GraphicsContext::current();
    return context && draw(*context, rect);
}

std::shared_ptr<BitmapImageRep> BitmapImageRep::withContentsOfFile(std::string path, Size size) {
    // The constructor is private, out of reach of make_shared, hence the plain new.
    auto rep = std::shared_ptr<BitmapImageRep>(new BitmapImageRep(size));
    rep->path_ = std::move(path);
    return rep;
}

std::shared_ptr<BitmapImageRep> BitmapImageRep::withData(Data data, Size size) {
    auto rep = std::shared_ptr<BitmapImageRep>(new BitmapImageRep(size));
    rep->data_ = std::move(data);
    return rep;
}

// A 16x16 picture needs exactly 1024 bytes. With any other count the representation is still
// returned, but empty, and its draw answers false.
std::shared_ptr<BitmapImageRep> BitmapImageRep::withPixels(Pixels pixels, Size size) {
    auto rep = std::shared_ptr<BitmapImageRep>(new BitmapImageRep(size));
    // Pixels that do not fill their rows are none.
    if (pixels.width > 0 && pixels.height > 0 &&
        pixels.bytes.size() == static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4)
        rep->pixels_ = std::move(pixels);
    return rep;
}

std::shared_ptr<BitmapImageRep> BitmapImageRep::forCaching(Size size) {
    auto rep = std::shared_ptr<BitmapImageRep>(new BitmapImageRep(size));
    rep->cache_ = std::make_shared<RecordingGraphicsContext>();
    return rep;
}

std::string BitmapImageRep::description() const {
    if (!path_.empty()) {
        const auto slash = path_.find_last_of('/');
        return slash == std::string::npos ? path_ : path_.substr(slash + 1);
    }
    if (cache_) return "cache " + sizeText(size());
    if (!pixels_.bytes.empty()) return "pixels " + std::to_string(pixels_.width) + "x" + std::to_string(pixels_.height);
    return "data of " + std::to_string(data_.size()) + " bytes";
}

bool BitmapImageRep::draw(GraphicsContext& context, const Rect& rect) const {
    if (!cache_) {
        if (path_.empty() && data_.empty() && pixels_.bytes.empty()) return false;
        // drawBitmap reports nothing back, so true means the bitmap was handed over, not that it
        // could be decoded.
        context.drawBitmap(*this, rect);
        return true;
    }
    // The save and restore keep the mapping and clip from leaking into the caller's state. An
    // empty cache also answers true.
    context.saveGraphicsState();
    enterRect(context, size(), rect);
    cache_->replay(context);
    context.restoreGraphicsState();
    return true;
}

bool CustomImageRep::draw(GraphicsContext& context, const Rect& rect) const {
    if (!handler_) return false;
    context.saveGraphicsState();
    enterRect(context, size(), rect);
    bool drew = false;
    {
        // The handler finds its context through current(), so the target is made current just for
        // the call. The state is restored whatever the handler answers.
        GraphicsContext::Scope scope(context);
        drew = handler_(Rect({0, 0}, size()));
    }
    context.restoreGraphicsState();
    return drew;
}

// --- view snapshots

std::shared_ptr<BitmapImageRep> View::bitmapImageRepForCachingDisplayInRect(const Rect& rect) const {
    return BitmapImageRep::forCaching(rect.size);
}

void View::cacheDisplayInRect(const Rect& rect, BitmapImageRep& rep) {
    auto* cache = rep.cachedDrawing();
    if (!cache) return;
    // A second snapshot into the same representation replaces the first instead of adding to it.
    cache->clear();
    cache->saveGraphicsState();
    // Clipped before the shift, while coordinates still start at the cache's corner.
    cache->clipToRect(Rect({0, 0}, rect.size));
    // `rect` is in bounds coordinates; its corner becomes the cache's origin.
    const Point shift = rect.origin - bounds().origin;
    // With bounds starting at (0, 5) and a rect at (10, 20), the shift is (10, 15) and the cache
    // is translated by -10 -15.
    if (!(shift == Point{})) cache->translate(-shift.x, -shift.y);
    drawViewHierarchy(*this, *cache);
    cache->restoreGraphicsState();
}

// --- images

std::shared_ptr<Image> Image::imageNamed(const std::string& name) { return ImageRegistry::shared()->imageNamed(name); }

std::shared_ptr<Image> Image::imageWithSize(Size size, bool flipped, DrawingHandler handler) {
    return withRepresentation(std::make_shared<CustomImageRep>(size, flipped, std::move(handler)));
}

std::shared_ptr<Image> Image::withContentsOfFile(const std::string& path, Size size) {
    return withRepresentation(BitmapImageRep::withContentsOfFile(path, size));
}

std::shared_ptr<Image> Image::withRepresentation(const std::shared_ptr<ImageRep>& rep) {
    // A null representation gives an image of zero size that draws nothing.
    auto image = std::make_shared<Image>(rep ? rep->size() : Size{});
    image->addRepresentation(rep);
    return image;
}

void Image::addRepresentation(const std::shared_ptr<ImageRep>& rep) {
    if (rep && std::find(reps_.begin(), reps_.end(), rep) == reps_.end()) reps_.push_back(rep);
}

void Image::removeRepresentation(const std::shared_ptr<ImageRep>& rep) {
    reps_.erase(std::remove(reps_.begin(), reps_.end(), rep), reps_.end());
}

std::shared_ptr<ImageRep> Image::bestRepresentationForRect(const Rect&) const {
    return reps_.empty() ? nullptr : reps_.front();
}

// The name is not copied, nor is a focus in progress.
std::shared_ptr<Image> Image::copy() const {
    auto image = std::make_shared<Image>(size_);
    image->template_ = template_;
    image->reps_ = reps_;
    return image;
}

void Image::lockFocus() {
    // Locks do not nest: a second one is ignored, and the first unlockFocus ends the focus.
    if (focusRep_) return;
    auto rep = BitmapImageRep::forCaching(size_);
    auto& cache = *rep->cachedDrawing();
    // The present picture is recorded first so that new drawing lands on top. Until unlockFocus,
    // reps_ is untouched and drawing the image still shows the old picture.
    if (auto current = bestRepresentationForRect(Rect({0, 0}, size_))) current->draw(cache, Rect({0, 0}, size_));
    focusRep_ = rep;
    focusScope_ = std::make_unique<GraphicsContext::Scope>(cache);
}

void Image::unlockFocus() {
    if (!focusRep_) return;
    // The scope goes first because it made the cache's context current, and focusRep_ owns that
    // cache. Clearing focusRep_ last lets the image be locked again.
    focusScope_.reset();
    reps_.assign(1, focusRep_);
    focusRep_.reset();
}

void Image::drawInRect(const Rect& rect, CompositingOperation operation, double fraction,
                       const std::optional<Color>& templateTint) const {
    auto* context = GraphicsContext::current();
    auto rep = bestRepresentationForRect(rect);
    if (!context || !rep) return;
    context->saveGraphicsState();
    // Negative fractions become 0; 1 or more leaves the context's alpha alone.
    if (fraction < 1) context->setAlpha(std::max(0.0, fraction));
    // One picture laid over what is there looks the same drawn straight in:
    // the layer, a picture of its own made and composited at every draw,
    // is for a tint that colours only the image's pixels, a shadow cast by
    // the whole drawing, a blend of it as a whole, and drawings of many
    // parts, whose alpha applies to them together. A tinted picture the
    // context may draw from a tinted copy it keeps.
    const auto bitmap = std::dynamic_pointer_cast<BitmapImageRep>(rep);
    const bool tinted = template_ && templateTint;
    // The last operand does the drawing, so the cheap tests must stay ahead of it. A false answer
    // means nothing was drawn, and the layer below takes over.
    if (bitmap && !bitmap->isCache() && operation == CompositingOperation::sourceOver && context->drawsOverPlainly() &&
        (tinted ? context->drawTintedBitmap(*bitmap, rect, *templateTint) : rep->draw(*context, rect))) {
        context->restoreGraphicsState();
        return;
    }
    // Set before the layer begins, since a layer is composited with the blend mode in force at its
    // start. For sourceOver the caller's own mode stays.
    if (operation != CompositingOperation::sourceOver) context->setBlendMode(blendModeFor(operation));
    context->beginTransparencyLayer();
    rep->draw(*context, rect);
    if (tinted) {
        context->setFillColor(*templateTint);
        // Inside the layer only the image's pixels lie underneath, so an opaque tint over a pixel
        // of alpha 0.5 keeps alpha 0.5 and empty pixels stay empty.
        context->fillRect(rect, CompositingOperation::sourceAtop);
    }
    context->endTransparencyLayer();
    context->restoreGraphicsState();
}

std::string Image::description() const { return name_.empty() ? "image " + sizeText(size_) : name_; }

// --- the registry

std::shared_ptr<ImageRegistry> ImageRegistry::shared() {
    return singleInstance<ImageRegistry>([] { return std::make_shared<ImageRegistry>(); });
}

void ImageRegistry::registerImage(const std::string& name, const std::shared_ptr<Image>& image) {
    if (!image) {
        // Registering null forgets the name, so the next request asks the loaders again.
        images_.erase(name);
        return;
    }
    // The name is written into the image itself; one registered under two names carries the later
    // one.
    image->setName(name);
    images_[name] = image;
}

void ImageRegistry::setLoader(Loader loader) {
    // Images already made by earlier loaders stay registered.
    loaders_.clear();
    if (loader) loaders_.push_back(std::move(loader));
}

void ImageRegistry::addLoader(Loader loader) {
    if (loader) loaders_.push_back(std::move(loader));
}

std::shared_ptr<Image> ImageRegistry::imageNamed(const std::string& name) {
    if (auto it = images_.find(name); it != images_.end()) return it->second;
    // Loops over a copy, so a loader that adds or replaces loaders while it runs does not
    // invalidate the iteration.
    for (const auto& loader : std::vector<Loader>(loaders_)) {
        if (auto image = loader(name)) {
            registerImage(name, image);
            return image;
        }
    }
    // Failures are not remembered: an unknown name asks the loaders again at each request.
    return nullptr;
}

}  // namespace platform
