#include "sources/icons/IconCache.h"

#include <algorithm>

#include "platform/appkit/ThemeIcons.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "platform/linux/MetadataQuery.h"
#include "sources/icons/ImageHelpers.h"
#include "sources/FileHelpers.h"
#include "sources/icons/IconImages.h"
#include "store/DataStorage.h"
#include "store/IconTag.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"

namespace frelt {

std::shared_ptr<IconCache> IconCache::shared() {
    return platform::singleInstance<IconCache>([] { return std::make_shared<IconCache>(Private{}); });
}

IconCache::IconCache(Private)
    : queue_(platform::dispatch::Queue::makeConcurrent("rebuildCacheDataQueue.frelt.org")),
      rebuildSemaphore_(std::make_shared<platform::dispatch::Semaphore>(rebuildSemaphoreCount)) {
    installNamedImages();
    for (const auto& [prefix, name] : std::vector<std::pair<std::string, std::string>>{
             {"https://", "url_HTTPs"},
             {"http://", "url_HTTPs"},
             {"shortcuts://", "url_Shortcuts"},
             {"kmtrigger://", "url_KeyboardMaestro"},
             {"mailto:", "url_Mail"},
             {"things://", "url_Things"},
             {"ulysses://", "url_Ulysses"},
             {"x-devonthink-item://", "url_DevonThink"},
             {"x-devonthink://", "url_DevonThink"},
             {"craftdocs://", "url_Craft"},
             {"drafts5://", "url_Drafts"},
             {"drafts://", "url_Drafts"},
         })
        // By name: the registry makes each picture when an address first
        // needs it, so a start looks up no theme icons for addresses.
        customURLIcons_.emplace_back(prefix, name);
    // Ended by the destructor before the cache goes.
    rebuildObservation_ = platform::NotificationCenter::defaultCenter().observe(
        Notifications::dataStorageRebuildIsFinished, nullptr,
        [this](const platform::Notification&) { dataStorageRebuildIsFinished(); });
    // An application's icon is what its desktop entry names, and the entry
    // can be edited or replaced by an update while the program runs. The
    // application search watches those files and tells which changed, so
    // drawing a row never has to look at the disk to find out.
    changeObservation_ = platform::NotificationCenter::defaultCenter().observe(
        platform::metadataquerynotification::didChangeItems, nullptr,
        [this](const platform::Notification& notification) { filesDidChange(notification); });
}

IconCache::~IconCache() {
    rebuildObservation_.cancel();
    changeObservation_.cancel();
}

void IconCache::lookForThemeChanges() {
    lastThemeLook_ = platform::dispatch::clock::now();
    if (themeLookRunning_) {
        themeLookAgain_ = true;
        return;
    }
    themeLookRunning_ = true;
    platform::dispatch::Queue::global()->async([weak = weak_from_this()] {
        const bool changed = platform::themeicons::lookForChanges();
        platform::dispatch::Queue::main()->async([weak, changed] {
            const auto self = weak.lock();
            if (!self) return;
            self->themeLookRunning_ = false;
            if (changed) self->themeDidChange();
            if (std::exchange(self->themeLookAgain_, false)) self->lookForThemeChanges();
        });
    });
}

void IconCache::themeDidChange() {
    // An application installed with its icon was shown with a stand-in when
    // its desktop entry came before the theme's index knew the icon. Files
    // keep the icons of their types: thousands of them would be made anew.
    std::vector<std::shared_ptr<IconCacheObject>> applications;
    {
        std::shared_lock lock(cacheMutex_);
        cache_.forEach([&](const std::shared_ptr<IconCacheObject>& object) {
            if (object->source() == IconCacheObjectSource::defaultIcon &&
                object->fileURL().path().ends_with(".desktop"))
                applications.push_back(object);
        });
    }
    // In the order of their addresses, whatever the table's.
    std::sort(applications.begin(), applications.end(),
              [](const auto& a, const auto& b) { return a->urlString() < b->urlString(); });
    for (const auto& object : applications) object->fileDidChange();
}

void IconCache::filesDidChange(const platform::Notification& notification) {
    const auto found = notification.userInfo.find(platform::metadataquerynotification::changedPaths);
    if (found == notification.userInfo.end() || !found->second.asArray()) return;
    for (const auto& path : *found->second.asArray())
        if (const auto* text = path.asString())
            if (const auto object = cachedObject(platform::URL::fileURL(*text))) object->fileDidChange();
    // The entry may name an icon installed with it.
    lookForThemeChanges();
}

std::shared_ptr<platform::Image> IconCache::customIconUnkownObject() {
    if (!customIconUnkownObject_) customIconUnkownObject_ = platform::Image::imageNamed("unkownObject");
    return *customIconUnkownObject_;
}

std::shared_ptr<platform::Image> IconCache::customIconDefaultURL() {
    if (!customIconDefaultURL_) customIconDefaultURL_ = platform::Image::imageNamed("url_Custom");
    return *customIconDefaultURL_;
}

std::shared_ptr<platform::Image> IconCache::icon(const TableViewItem::Ptr& entry, std::optional<bool> large) {
    if (!entry) return nullptr;
    if (!reachableWithoutWaiting(entry)) return customIconUnkownObject();
    if (lastThemeLook_ == platform::dispatch::TimePoint::min() ||
        platform::dispatch::clock::now() - lastThemeLook_ > platform::dispatch::seconds(themeLookInterval))
        lookForThemeChanges();
    const std::string path = entry->path();
    if (entry->itemType() == ListviewItemType::url) {
        const std::string lowered = platform::text::lowercased(path);
        std::shared_ptr<platform::Image> image = customIconDefaultURL();
        for (const auto& [prefix, imageName] : customURLIcons_) {
            if (lowered.rfind(prefix, 0) == 0) {
                image = platform::Image::imageNamed(imageName);
                break;
            }
        }
        if (image) return image;
    }
    if (entry->itemType() == ListviewItemType::tag) {
        const auto tag = TagManager::shared()->allAvailableTags()->firstWhere(
            [&](const std::shared_ptr<iconTag>& t) { return t && t->tagName() == path; });
        if (!tag) {
            if (auto folder = platform::Image::imageNamed(TagManager::defaultFolder)) return folder;
        } else {
            const std::string symbol = (*tag)->tagSymbol().empty() ? TagManager::defaultTag : (*tag)->tagSymbol();
            if (auto image = platform::Image::imageNamed(symbol)) {
                auto symbolImage = tinted(image, (*tag)->color());
                symbolImage->setName(image->name());
                return symbolImage;
            }
        }
    }
    const auto object = fileObject(path);
    if (auto image = object->image(large)) return image;
    // Its own icon is being made on a worker; the row is told when it is there.
    return placeholder(entry->itemType(), large.value_or(true));
}

std::shared_ptr<IconCacheObject> IconCache::fileObject(const std::string& path) {
    // Asked while a row is drawn: the disk is looked at elsewhere. The entry
    // was found reachable, so an object is made without a look at the file.
    const platform::URL url = platform::URL::fileURL(path);
    if (auto object = cachedObject(url)) {
        // Drawn while a check runs: kept, whether or not the check saw it.
        object->markChecked(checks_.load(std::memory_order_relaxed));
        object->refreshInBackground();
        return object;
    }
    auto object = IconCacheObject::makeWithoutWaiting(url);
    insert(object);
    return object;
}

std::shared_ptr<platform::Image> IconCache::placeholder(ListviewItemType type, bool large) {
    using platform::themeicons::Fallback;
    const Fallback shape = type == ListviewItemType::application ? Fallback::application
                           : type == ListviewItemType::folder    ? Fallback::folder
                                                                 : Fallback::document;
    auto& image = placeholders_[{shape, large}];
    if (!image) {
        const double side = large ? IconCacheObject::defaultSize : IconCacheObject::smallSize;
        image = platform::themeicons::fallbackIcon(shape, {side, side});
    }
    return image;
}

void IconCache::prepare(const TableViewItem::Ptr& entry, std::optional<bool> large,
                        std::function<void(std::shared_ptr<platform::Image>)> then) {
    const auto image = icon(entry, large);
    const auto type = entry ? entry->itemType() : ListviewItemType::unknown;
    if (!entry || image != placeholder(type, large.value_or(true))) return then(image);
    fileObject(entry->path())->whenImagesAreMade([weak = weak_from_this(), entry, large, then = std::move(then)] {
        if (const auto self = weak.lock()) then(self->icon(entry, large));
    });
}

bool IconCache::reachableWithoutWaiting(const TableViewItem::Ptr& entry) {
    // A row is drawn again on every scroll: an answer older than the
    // reachability cache holds is used as it is and tested again on the
    // worker pool, and the row is drawn anew when the answer changed.
    TableViewItem::AnswersWithoutWaiting answers;
    const bool reachable = entry->isReachable();
    if (!answers.stale.empty() && entry->claimReachabilityRefresh(answers.now()))
        TableViewItem::refreshReachability({entry}, [path = entry->path()] {
            platform::NotificationCenter::defaultCenter().post(IconCacheObject::imageDidChangeNotification,
                                                               std::any(path));
        });
    return reachable;
}

std::shared_ptr<IconCacheObject> IconCache::cachedObject(const platform::URL& url) const {
    const auto find = [&]() -> std::shared_ptr<IconCacheObject> {
        std::shared_lock lock(cacheMutex_);
        return cache_.find(url.string());
    };
    // The main thread draws the rows: it reads what the cache holds now,
    // and never waits for the adds queued for the workers.
    if (platform::dispatch::isMainThread()) return find();
    return queue_->syncValue(find);
}

std::shared_ptr<IconCacheObject> IconCache::addObject(const platform::URL& url) {
    if (cachedObject(url)) return nullptr;
    auto object = IconCacheObject::make(url);
    if (!object) return nullptr;
    insert(object);
    return object;
}

void IconCache::insert(const std::shared_ptr<IconCacheObject>& object) {
    log(LogCategory::iconCache, LogLevel::Info, "Added to IconCache: %{public}@", object->fileURL().path());
    // Made while a check runs: it is not among what that check forgets.
    object->markChecked(checks_.load(std::memory_order_relaxed));
    const auto add = [weak = weak_from_this(), object] {
        if (const auto self = weak.lock()) {
            std::unique_lock lock(self->cacheMutex_);
            self->cache_.insert(object);
        }
    };
    // A row's object is in place at once, for the next row's look-up. The
    // check's adds on the workers stay barrier blocks of the cache's queue,
    // each of its look-ups waiting for those before it: that keeps the check
    // at its pace, and the thumbnails it starts meanwhile few.
    if (platform::dispatch::isMainThread()) add();
    else queue_->asyncBarrier(add);
}

void IconCache::removeAllObjects() {
    // At once, so that the rows drawn next make their objects anew; the
    // thousands of pictures are freed on a worker.
    auto gone = std::make_shared<Objects>();
    {
        std::unique_lock lock(cacheMutex_);
        gone->swap(cache_);
    }
    platform::dispatch::Queue::global()->async([gone = std::move(gone)]() mutable { gone.reset(); });
}

std::size_t IconCache::Objects::slotOf(std::string_view url) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::hash<std::string_view>()(url) & mask;
    while (slots_[slot] && slots_[slot]->urlString() != url) slot = (slot + 1) & mask;
    return slot;
}

void IconCache::Objects::closeGap(std::size_t gap) {
    // Linear probing: an object after the gap, up to the next empty slot,
    // moves into it unless its own slot lies after the gap, where a look-up
    // starts past the gap anyway.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t next = (gap + 1) & mask; slots_[next]; next = (next + 1) & mask) {
        const std::size_t home = std::hash<std::string_view>()(slots_[next]->urlString()) & mask;
        const bool homeAfterGap = gap <= next ? (gap < home && home <= next) : (gap < home || home <= next);
        if (homeAfterGap) continue;
        slots_[gap] = std::move(slots_[next]);
        gap = next;
    }
    --count_;
}

std::shared_ptr<IconCacheObject> IconCache::Objects::find(std::string_view url) const {
    if (slots_.empty()) return nullptr;
    return slots_[slotOf(url)];
}

void IconCache::Objects::insert(const std::shared_ptr<IconCacheObject>& object) {
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        std::vector<std::shared_ptr<IconCacheObject>> old(std::max<std::size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        for (auto& moved : old)
            if (moved) slots_[slotOf(moved->urlString())] = std::move(moved);
    }
    auto& slot = slots_[slotOf(object->urlString())];
    if (slot) return;
    slot = object;
    ++count_;
}

void IconCache::dataStorageRebuildIsFinished() {
    // Applications installed since come with their icons, which the theme's
    // index may not know yet.
    lookForThemeChanges();
    const auto now = platform::dispatch::clock::now();
    if (lastCacheRebuild_ == platform::dispatch::TimePoint::min() ||
        now - lastCacheRebuild_ > platform::dispatch::seconds(verificationInterval)) {
        log(LogCategory::iconCache, LogLevel::Default, "Start building/verifying the icon-cache");
        verify();
        lastCacheRebuild_ = now;
        return;
    }
    log(LogCategory::iconCache, LogLevel::Default,
             "dataStorageRebuildIsFinished but we don't verify the cache because the last verify was less than "
             "%{public}@ seconds ago ...",
             std::string("300.0"));
}

void IconCache::verify() {
    const auto store = DataStorage::shared();
    if (store->state() != DatastorageState::idle) return;
    // The list is shared, not copied: a hundred thousand entries listed here
    // would hold a keystroke longer than a frame. A worker lists them, weakly,
    // so that an entry removed meanwhile is not kept for the whole check, and
    // lets the shared list go there; the batches then start on the main queue.
    const std::uint32_t check = checks_.fetch_add(1, std::memory_order_relaxed) + 1;
    platform::dispatch::Queue::global()->async([weakCache = weak_from_this(), all = store->allData()->snapshot(),
                                                check]() mutable {
        auto entries = std::make_shared<std::vector<std::weak_ptr<TableViewItem>>>(all->begin(), all->end());
        all.reset();
        if (const auto cache = weakCache.lock()) cache->verifyStep(std::move(entries), 0, check);
    });
}

void IconCache::forgetObjectsBefore(std::uint32_t check) {
    queue_->asyncBarrier([weak = weak_from_this(), check] {
        const auto self = weak.lock();
        if (!self) return;
        std::vector<std::shared_ptr<IconCacheObject>> gone;
        {
            std::unique_lock lock(self->cacheMutex_);
            self->cache_.removeIf([check](const auto& object) { return object->lastCheck() < check; }, gone);
        }
        if (!gone.empty())
            log(LogCategory::iconCache, LogLevel::Info, "Forgot the icons of %{public}@ files no entry names",
                std::to_string(gone.size()));
    });
}

void IconCache::verifyStep(std::shared_ptr<const std::vector<std::weak_ptr<TableViewItem>>> entries, std::size_t next,
                           std::uint32_t check) {
    if (next >= entries->size()) {
        forgetObjectsBefore(check);
        // The last of a start's work, as a rule: what it and the check freed
        // goes back, and the code that ran for it is let go.
        platform::memory::returnFreedMemoryInBackground();
        return;
    }
    // A batch per turn of the main queue: the main thread only reads the
    // entries (they change on it), and the disk is asked on a worker, so
    // what the user asks for meanwhile (a hotkey shows the window) waits for
    // a few path copies, neither for thousands of steps nor for a stat.
    platform::dispatch::Queue::main()->async([weakCache = weak_from_this(), entries, next, check,
                                              semaphore = rebuildSemaphore_] {
        const auto cache = weakCache.lock();
        if (!cache) return;
        struct File {
            std::string path;
            bool isFile;
        };
        auto files = std::make_shared<std::vector<File>>();
        const std::size_t end = std::min(entries->size(), next + verifyBatchSize);
        for (std::size_t i = next; i < end; ++i)
            if (const auto item = (*entries)[i].lock(); item && item->isPhysicalEntry())
                files->push_back({item->path(), item->itemType() == ListviewItemType::file});
        platform::dispatch::Queue::global()->async([weakCache, entries, end, check, semaphore, files] {
            for (const auto& file : *files) {
                const auto cache = weakCache.lock();
                if (!cache) return;
                semaphore->wait();
                const auto url = platform::URL::fileURL(file.path);
                if (isReachable(url)) {
                    if (const auto object = cache->cachedObject(url)) {
                        object->markChecked(check);
                        if (file.isFile) object->refresh();
                    } else {
                        cache->addObject(url);
                    }
                }
                semaphore->signal();
            }
            if (const auto cache = weakCache.lock()) cache->verifyStep(entries, end, check);
        });
    });
}

}  // namespace frelt
