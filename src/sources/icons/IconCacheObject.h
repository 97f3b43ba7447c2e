#pragma once
// The two images the entry tables show for one file, folder or application:
// 48 and 32 points, made when first asked for. It first shows the desktop's
// icon for the file; for an image or PDF on a local volume it then has a
// thumbnail made and shows that.
// It remembers the file's modification date, so that a changed file gets a
// new thumbnail.
//
// Making a thumbnail may need the user's permission, and the images are asked
// for while a table paints: so generation is never started from inside a
// request for an image, but queued on the main queue and started there.
// Images, source and date are written together from the generator's thread
// and read on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/appkit/Image.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "store/ThreadSafe.h"

namespace frelt {

enum class IconCacheObjectSource { thumbnail, defaultIcon };

class IconCacheObject : public std::enable_shared_from_this<IconCacheObject> {
    struct Private {};

public:
    static constexpr double defaultSize = 48;
    // Posted on the main queue when a thumbnail replaced the desktop's icon;
    // the object is the file's path (a std::string).
    static constexpr const char* imageDidChangeNotification = "iconCacheObjectImageDidChange";
    static constexpr double smallSize = 32;

    // None when the file cannot be reached. Asks the disk.
    static std::shared_ptr<IconCacheObject> make(const platform::URL& fileURL);
    // The same for a file already known to be reachable, without asking the
    // disk on this thread: a row being drawn makes it.
    static std::shared_ptr<IconCacheObject> makeWithoutWaiting(const platform::URL& fileURL);
    IconCacheObject(Private, const platform::URL& fileURL);

    // The file's URL, as it was made. The cache holds one object per file
    // entry, thousands of them from the start on, so only the URL's text is
    // kept, not the parsed URL and its components, and without a string's
    // spare room.
    platform::URL fileURL() const { return platform::URL::fromString(std::string(urlString())).value_or(platform::URL()); }
    std::string_view urlString() const { return urlString_.get(); }

    // The default image (absent or set flag) or the small one (cleared).
    // None while they are made: when either is missing, both are made anew
    // from the desktop's icon on the worker pool (finding it reads the
    // file's desktop entry or its first bytes, and the theme's pictures),
    // and views that show the file are told when they are there. Main thread.
    std::shared_ptr<platform::Image> image(std::optional<bool> large = std::nullopt);
    // Runs `then` on the main thread once the images are there: at once
    // when they are, else after image() had them made.
    void whenImagesAreMade(std::function<void()> then);
    // Has a new thumbnail made when the file changed since the last one.
    // Asks the disk: not on the main thread.
    void refresh();
    // The same for a request for the image, which comes while a table paints:
    // a thumbnail's file is looked at on a worker, one look at a time.
    void refreshInBackground();
    // The file was written, replaced or touched (an application's desktop
    // entry names its icon): the desktop's icon is looked up again when the
    // images are next asked for, and views that show the file are told.
    // Main thread.
    void fileDidChange();
    std::optional<platform::Date> fileModificationDate() const;
    bool canGenerateThumbnail() const;
    // Asks the desktop for the thumbnail; the access `accessID` names (begun
    // for it, possibly "") ends when the answer comes. Main thread.
    void generateThumbnail(const std::string& accessID);

    IconCacheObjectSource source() const { return state().source; }
    std::optional<platform::Date> objectLastModifiedWhenAddedToCache() const { return state().modified; }
    std::shared_ptr<platform::Image> smallImage() const { return state().smallImage; }
    std::shared_ptr<platform::Image> defaultImage() const { return state().defaultImage; }

    // The number of the cache's last check of the entries that found this
    // object's file among them (or that was under way when it was made or
    // drawn): the cache forgets the objects of files no entry names any more.
    std::uint32_t lastCheck() const { return lastCheck_.load(std::memory_order_relaxed); }
    void markChecked(std::uint32_t check) { lastCheck_.store(check, std::memory_order_relaxed); }

private:
    struct State {
        std::shared_ptr<platform::Image> smallImage;
        std::shared_ptr<platform::Image> defaultImage;
        IconCacheObjectSource source = IconCacheObjectSource::defaultIcon;
        // The file's date when its thumbnail was made.
        std::optional<platform::Date> modified;
        // Whether the images were made since they were last cleared, also
        // when the desktop has no icon for the file: then they stay empty
        // and are not looked for again until the file changes.
        bool made = false;
    };
    // Main thread: what waits for the desktop's icon being made, and whether
    // the file changed meanwhile, so that an icon found before the change
    // is not taken. There only while the icon is being made.
    struct Making {
        std::vector<std::function<void()>> waiting;
        bool fileChanged = false;
    };
    // A copy of the state; the empty one where nothing was made.
    State state() const;
    // Changes the state as one exclusive step; where the object has none
    // yet, one is made for the change, or, unless asked, nothing is changed.
    template <class F>
    void modifyState(F&& change, bool evenWhereNothingWasMade = true);
    // Queues generateThumbnail on the main queue, from a worker that looks
    // whether the file can have one.
    void scheduleThumbnail();
    // Has the desktop's icon made on a worker for both images, unless that
    // is under way. Main thread.
    void makeDefaultIcons();
    // Looks the desktop's icon up on a worker for what makes it. Main thread.
    void lookUpDefaultIcons();
    // The desktop's icon scaled for both images. Asks the disk.
    std::pair<std::shared_ptr<platform::Image>, std::shared_ptr<platform::Image>> defaultIcons() const;
    void thumbnailArrived(std::shared_ptr<platform::Image> thumbnail, std::optional<std::string> error);

    // Most objects are never shown: the cache makes one for every file
    // entry. They hold their URL's text and no state at all until images
    // are asked for or a thumbnail is made; that state lives apart.
    const std::unique_ptr<const char[]> urlString_;
    ThreadSafe<std::shared_ptr<const State>> state_;
    std::atomic<bool> refreshQueued_{false};
    std::atomic<std::uint32_t> lastCheck_{0};
    std::unique_ptr<Making> making_;
};

}  // namespace frelt
