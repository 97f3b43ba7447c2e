#include "sources/icons/IconCacheObject.h"

#include <algorithm>

#include "platform/appkit/Screen.h"
#include "platform/appkit/ThumbnailGenerator.h"
#include "platform/appkit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/linux/FileIcons.h"
#include "sources/FileHelpers.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SecurityScopedURLManager.h"
#include "sources/icons/ImageHelpers.h"
#include "platform/appkit/Image.h"
#include "sources/icons/IconImages.h"
#include "store/Logging.h"

namespace frelt {

namespace {
// The icon scaled to cover a square of `side` points, keeping its name.
std::shared_ptr<platform::Image> fitted(const std::shared_ptr<platform::Image>& image, double side) {
    if (!image) return nullptr;
    auto result = scaledToFit(*image, {side, side});
    if (result) result->setName(image->name());
    return result;
}

// The text, in an array of its own length.
std::unique_ptr<const char[]> copied(const std::string& text) {
    auto copy = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    text.copy(copy.get(), text.size());
    copy[text.size()] = '\0';
    return copy;
}
}  // namespace

std::shared_ptr<IconCacheObject> IconCacheObject::make(const platform::URL& fileURL) {
    if (!isReachable(fileURL)) return nullptr;
    // The desktop's icon is looked up and scaled when an image is first asked
    // for (image() has missing ones made): the verification makes an object
    // for every file entry at launch, and most of them are never shown.
    return makeWithoutWaiting(fileURL);
}

std::shared_ptr<IconCacheObject> IconCacheObject::makeWithoutWaiting(const platform::URL& fileURL) {
    auto object = std::make_shared<IconCacheObject>(Private{}, fileURL);
    object->scheduleThumbnail();
    return object;
}

IconCacheObject::IconCacheObject(Private, const platform::URL& url) : urlString_(copied(url.string())) {}

IconCacheObject::State IconCacheObject::state() const {
    const auto state = state_.get();
    return state ? *state : State{};
}

template <class F>
void IconCacheObject::modifyState(F&& change, bool evenWhereNothingWasMade) {
    state_.modify([&](std::shared_ptr<const State>& state) {
        if (!state && !evenWhereNothingWasMade) return;
        auto changed = state ? *state : State{};
        change(changed);
        state = std::make_shared<const State>(std::move(changed));
    });
}

std::shared_ptr<platform::Image> IconCacheObject::image(std::optional<bool> large) {
    const State s = state();
    if (!s.made) {
        makeDefaultIcons();
        return nullptr;
    }
    return large.value_or(true) ? s.defaultImage : s.smallImage;
}

void IconCacheObject::whenImagesAreMade(std::function<void()> then) {
    if (state().made) return then();
    makeDefaultIcons();
    making_->waiting.push_back(std::move(then));
}

std::pair<std::shared_ptr<platform::Image>, std::shared_ptr<platform::Image>> IconCacheObject::defaultIcons() const {
    const auto icon = platform::Workspace::shared()->iconForFile(fileURL().path());
    return {fitted(icon, defaultSize), fitted(icon, smallSize)};
}

void IconCacheObject::makeDefaultIcons() {
    if (making_) return;
    making_ = std::make_unique<Making>();
    lookUpDefaultIcons();
}

void IconCacheObject::lookUpDefaultIcons() {
    making_->fileChanged = false;
    platform::dispatch::Queue::global()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        auto icons = self->defaultIcons();
        platform::dispatch::Queue::main()->async([weak, icons = std::move(icons)]() mutable {
            const auto self = weak.lock();
            if (!self) return;
            if (self->making_->fileChanged) {
                // The file changed meanwhile: what was found may be its old
                // icon. It is looked up again for those that asked.
                self->lookUpDefaultIcons();
                return;
            }
            const auto waiting = std::move(std::exchange(self->making_, nullptr)->waiting);
            bool taken = false;
            self->state_.modify([&](std::shared_ptr<const State>& state) {
                // A thumbnail that arrived meanwhile stays.
                if (state && state->made) return;
                State made;
                made.defaultImage = std::move(icons.first);
                made.smallImage = std::move(icons.second);
                made.source = IconCacheObjectSource::defaultIcon;
                made.modified = state ? state->modified : std::nullopt;
                made.made = true;
                taken = made.defaultImage && made.smallImage;
                state = std::make_shared<const State>(std::move(made));
            });
            for (const auto& then : waiting) then();
            // Rows drawn meanwhile show a stand-in: they are told.
            if (taken)
                platform::NotificationCenter::defaultCenter().post(imageDidChangeNotification,
                                                                   std::any(self->fileURL().path()));
        });
    });
}

std::optional<platform::Date> IconCacheObject::fileModificationDate() const {
    return fileObjectStatus(fileURL()).modificationDate;
}

bool IconCacheObject::canGenerateThumbnail() const {
    const auto url = fileURL();
    return isReachable(url) && isOnLocalVolume(url) && fileObjectKind(url) == FileObjectKind::file &&
           platform::fileicons::isImageOrPDF(url.path());
}

namespace {

// Held until the desktop answers the thumbnail request.
std::string beginThumbnailAccess(const SandboxFileAccess::HasAccessAnswer& access) {
    return SecurityScopedURLManager::shared()->beginAccess(access.bookmarkData, UsedSecurityScopedURLSource::thumbnail);
}

}  // namespace

void IconCacheObject::scheduleThumbnail() {
    // Whether the file can have one asks the disk (and may read the file's
    // first bytes): a worker asks, and only files that can go to the main
    // queue, which the verification would otherwise fill with a check per file.
    // The access to the file is examined, and a grant's access begun, there
    // too: the main thread only asks the user, where the file needs it.
    platform::dispatch::Queue::global()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        if (!self->canGenerateThumbnail()) return;
        const auto sandbox = SandboxFileAccess::shared();
        const auto examined = sandbox->examine(self->fileURL(), Permissions::readAccess());
        // A file the system's permissions refuse us gets no thumbnail, and
        // nothing is said: the alert that tells why is for the user who opens
        // it, not for the row that shows it.
        if (SandboxFileAccess::needsPanel(examined)) {
            platform::dispatch::Queue::main()->async([weak, sandbox, examined] {
                const auto self = weak.lock();
                if (!self) return;
                const auto access = sandbox->hasAccess(examined);
                if (access.hasAccess) self->generateThumbnail(beginThumbnailAccess(access));
            });
            return;
        }
        const auto access = sandbox->hasAccess(examined, false);
        if (!access.hasAccess) return;
        const std::string accessID = beginThumbnailAccess(access);
        platform::dispatch::Queue::main()->async([weak, accessID] {
            if (const auto self = weak.lock()) self->generateThumbnail(accessID);
            else SecurityScopedURLManager::shared()->endAccess(accessID);
        });
    });
}

void IconCacheObject::generateThumbnail(const std::string& accessID) {
    const auto fileURL = this->fileURL();
    log(LogCategory::iconCache, LogLevel::Default, "Thumbnail creation started for: %{public}@", fileURL.absoluteString());
    platform::ThumbnailRequest request;
    request.fileURL = fileURL;
    request.size = {defaultSize, defaultSize};
    // With the pixels of the finest screen: a thumbnail of one pixel to the
    // point was blown up, blurred, on a screen of 1.5 or 2. The smaller image
    // and the coarser screens draw it scaled down.
    request.scale = 1.0;
    for (const auto& screen : platform::Screen::screens()) request.scale = std::max(request.scale, screen->backingScaleFactor());
    request.representationTypes = platform::thumbnailrepresentation::lowQualityThumbnail;
    platform::ThumbnailGenerator::shared()->generateRepresentations(
        request, [weak = weak_from_this(), accessID](std::shared_ptr<platform::Image> thumbnail, int,
                                                    std::optional<std::string> error) {
            if (auto self = weak.lock()) self->thumbnailArrived(std::move(thumbnail), std::move(error));
            SecurityScopedURLManager::shared()->endAccess(accessID);
        });
}

void IconCacheObject::thumbnailArrived(std::shared_ptr<platform::Image> thumbnail, std::optional<std::string> error) {
    if (error || !thumbnail) {
        // The desktop's icon stands for the file from now on: its images are
        // made anew on a worker when next asked for, and shown rows are told.
        platform::dispatch::Queue::main()->async([weak = weak_from_this(), error] {
            const auto self = weak.lock();
            if (!self) return;
            bool hadThumbnail = false;
            self->modifyState(
                [&](State& s) {
                    if (s.source != IconCacheObjectSource::thumbnail) return;
                    hadThumbnail = true;
                    s.defaultImage.reset();
                    s.smallImage.reset();
                    s.source = IconCacheObjectSource::defaultIcon;
                    s.made = false;
                },
                false);
            if (hadThumbnail)
                platform::NotificationCenter::defaultCenter().post(imageDidChangeNotification,
                                                                   std::any(self->fileURL().path()));
            if (error)
                log(LogCategory::iconCache, LogLevel::Error, "Error: Thumbnail creation failed with error: %{public}@",
                         *error + " : " + std::string(self->urlString()));
            else
                log(LogCategory::iconCache, LogLevel::Error, "Error: Thumbnail creation failed for: %{public}@",
                         std::string(self->urlString()));
        });
        return;
    }
    auto large = fitted(thumbnail, defaultSize);
    auto small = fitted(thumbnail, smallSize);
    const auto modified = fileModificationDate();
    modifyState([&](State& s) {
        s.defaultImage = std::move(large);
        s.smallImage = std::move(small);
        s.source = IconCacheObjectSource::thumbnail;
        s.modified = modified;
        s.made = true;
    });
    log(LogCategory::iconCache, LogLevel::Default, "Thumbnail generateRepresentations finished for: %{public}@", std::string(urlString()));
    // Views that show the file's icon take the new picture.
    platform::dispatch::Queue::main()->async([path = fileURL().path()] {
        platform::NotificationCenter::defaultCenter().post(imageDidChangeNotification, std::any(path));
    });
}

void IconCacheObject::refresh() {
    const State s = state();
    if (s.source == IconCacheObjectSource::defaultIcon) return;
    const auto fileURL = this->fileURL();
    if (!isReachable(fileURL)) return;
    const auto modified = fileModificationDate();
    if (!modified) {
        log(LogCategory::iconCache, LogLevel::Error,
                 "Refresh: Unable to get last modified DateTime, but File is reachable -> try to get a new thumbnail "
                 "for: %{public}@",
                 fileURL.path());
        scheduleThumbnail();
        return;
    }
    if (s.modified && *s.modified == *modified) return;
    log(LogCategory::iconCache, LogLevel::Default, "Refresh: The file seems to be modified -> try to get a new thumbnail for: %{public}@",
             fileURL.path());
    scheduleThumbnail();
}

void IconCacheObject::refreshInBackground() {
    // Only a thumbnail follows its file's date; the desktop's icon of an
    // entry follows the file through fileDidChange.
    if (source() != IconCacheObjectSource::thumbnail) return;
    if (refreshQueued_.exchange(true)) return;
    platform::dispatch::Queue::global()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        self->refreshQueued_ = false;
        self->refresh();
    });
}

void IconCacheObject::fileDidChange() {
    if (making_) making_->fileChanged = true;
    // An object that never made its images has nothing to clear.
    modifyState(
        [](State& s) {
            s.defaultImage.reset();
            s.smallImage.reset();
            s.made = false;
        },
        false);
    platform::NotificationCenter::defaultCenter().post(imageDidChangeNotification, std::any(fileURL().path()));
}

}  // namespace frelt
