#pragma once
// The one place that chooses an entry's icon: a fixed image for an entry that
// cannot be reached, an image per URL scheme for a link, the tag's symbol in
// its colour for a tag entry, and for a file, folder or application a cached
// IconCacheObject with the desktop's icon or a thumbnail. After a rebuild of
// the store the cache is verified, at most once every 300 seconds: objects
// are made for new entries, changed files get new thumbnails, and the objects
// of files that no entry names any more (or that cannot be reached) are
// forgotten, so that a program left running while files come and go in the
// search scope holds icons for what it lists, not for all it ever listed. An
// application whose desktop entry the application search saw change has its
// icon looked up again, and so has every application once icons were
// installed in the theme's folders (looked at after each rebuild, and at
// most every themeLookInterval seconds while icons are drawn).
//
// The cache is read synchronously on its own concurrent queue and written by
// barrier blocks there, but for the main thread, which reads and writes it
// under a lock at once and never waits for the worker pool. icon() runs on
// the main thread, and so do the verification's reads of the entries, a
// batch at a time; a worker lists them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/appkit/Image.h"
#include "platform/appkit/ThemeIcons.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Subscription.h"
#include "platform/foundation/URL.h"
#include "sources/icons/IconCacheObject.h"
#include "store/TableViewItem.h"

namespace frelt {

class IconCache : public std::enable_shared_from_this<IconCache> {
    struct Private {};

public:
    static constexpr double verificationInterval = 300.0;
    static constexpr long rebuildSemaphoreCount = 5;
    // Entries the verification reads per turn of the main queue.
    static constexpr std::size_t verifyBatchSize = 256;
    // Seconds between two looks at the theme's folders while rows are drawn.
    static constexpr double themeLookInterval = 10.0;

    static std::shared_ptr<IconCache> shared();
    explicit IconCache(Private);
    ~IconCache();

    // The entry's icon: absent or set flag for the default (48-point) image,
    // a cleared flag for the small (32-point) one.
    // Never waits for the disk: a file's own icon is made on a worker the
    // first time, a plain drawn one of its kind standing in meanwhile, and
    // IconCacheObject::imageDidChangeNotification tells when it is there.
    // Main thread.
    std::shared_ptr<platform::Image> icon(const TableViewItem::Ptr& entry, std::optional<bool> large = std::nullopt);
    // Runs `then` with the entry's icon once it is made (at once when it is
    // already): to have it made ahead of a showing. Main thread.
    void prepare(const TableViewItem::Ptr& entry, std::optional<bool> large,
                 std::function<void(std::shared_ptr<platform::Image>)> then);
    // "unkownObject", looked up once.
    std::shared_ptr<platform::Image> customIconUnkownObject();
    std::shared_ptr<platform::Image> customIconDefaultURL();

    // The handler of "dataStorageRebuildIsFinished": the verification gate.
    void dataStorageRebuildIsFinished();

    std::shared_ptr<IconCacheObject> cachedObject(const platform::URL& url) const;
    std::shared_ptr<IconCacheObject> addObject(const platform::URL& url);
    // Forgets every cached icon (the menu's refresh); they are made anew.
    void removeAllObjects();

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    platform::dispatch::TimePoint lastCacheRebuild() const { return lastCacheRebuild_; }

private:
    // The entry's reachability without a test of its file on this thread,
    // but for an entry never tested.
    static bool reachableWithoutWaiting(const TableViewItem::Ptr& entry);
    // The file's object, made without a look at the disk when there is none.
    std::shared_ptr<IconCacheObject> fileObject(const std::string& path);
    void insert(const std::shared_ptr<IconCacheObject>& object);
    // What stands for an entry of `type` while its icon is made.
    std::shared_ptr<platform::Image> placeholder(ListviewItemType type, bool large);
    // The handler of the application search's changed files.
    void filesDidChange(const platform::Notification& notification);
    // Has a worker look whether icons were installed in the theme's folders
    // since they were read; if so, the applications' icons are looked up
    // again. One look at a time; one asked for meanwhile follows it.
    void lookForThemeChanges();
    void themeDidChange();
    // Hands the store's list, shared, to a worker that lists its entries.
    void verify();
    // Reads a batch of `entries` from `next` on the main queue, checks
    // their files on a worker, marking their objects with `check`, then
    // queues the batch after it; after the last, forgets the objects the
    // check did not mark.
    void verifyStep(std::shared_ptr<const std::vector<std::weak_ptr<TableViewItem>>> entries, std::size_t next,
                    std::uint32_t check);
    // Drops the objects marked before `check`, on the cache's queue; their
    // pictures are freed there, outside the lock.
    void forgetObjectsBefore(std::uint32_t check);

    // The objects by their URL's text, which each object holds itself: a
    // separate key would be a second copy of every file entry's URL. An open
    // table of the objects themselves, in no order: a tree's node would cost
    // three times the pointer it holds, for each of thousands of file entries.
    class Objects {
    public:
        std::shared_ptr<IconCacheObject> find(std::string_view url) const;
        // Keeps an object already there for the URL.
        void insert(const std::shared_ptr<IconCacheObject>& object);
        // Takes out the objects `drop` answers true for and hands them to
        // `taken`.
        template <class F>
        void removeIf(F&& drop, std::vector<std::shared_ptr<IconCacheObject>>& taken) {
            for (std::size_t slot = 0; slot < slots_.size();) {
                if (slots_[slot] && drop(slots_[slot])) {
                    taken.push_back(std::move(slots_[slot]));
                    // Another object may have moved into the slot.
                    closeGap(slot);
                } else {
                    ++slot;
                }
            }
        }
        template <class F>
        void forEach(F&& visit) const {
            for (const auto& object : slots_)
                if (object) visit(object);
        }
        void swap(Objects& other) noexcept {
            slots_.swap(other.slots_);
            std::swap(count_, other.count_);
        }

    private:
        // The slot of the URL's object, or the empty one where it would go.
        std::size_t slotOf(std::string_view url) const;
        // Fills the slot just emptied with the objects after it that would
        // no longer be found past the gap.
        void closeGap(std::size_t gap);
        // A power of two of slots, at most three quarters of them taken.
        std::vector<std::shared_ptr<IconCacheObject>> slots_;
        std::size_t count_ = 0;
    };
    Objects cache_;
    // Held for each read and write of cache_, which the queue orders for
    // the workers; the main thread takes it without the queue.
    mutable std::shared_mutex cacheMutex_;
    platform::dispatch::TimePoint lastCacheRebuild_ = platform::dispatch::TimePoint::min();
    // The checks begun; objects carry the number of the last that saw them.
    std::atomic<std::uint32_t> checks_{0};
    platform::dispatch::TimePoint lastThemeLook_ = platform::dispatch::TimePoint::min();
    bool themeLookRunning_ = false;
    bool themeLookAgain_ = false;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<platform::dispatch::Semaphore> rebuildSemaphore_;
    std::vector<std::pair<std::string, std::string>> customURLIcons_;  // prefix, image name
    std::optional<std::shared_ptr<platform::Image>> customIconUnkownObject_;
    std::optional<std::shared_ptr<platform::Image>> customIconDefaultURL_;
    std::map<std::pair<platform::themeicons::Fallback, bool>, std::shared_ptr<platform::Image>> placeholders_;
    platform::Subscription rebuildObservation_;
    platform::Subscription changeObservation_;
};

}  // namespace frelt
