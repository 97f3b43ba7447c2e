#include "platform/linux/MetadataQuery.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/foundation/DiskLook.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimelyLooks.h"
#include "platform/linux/ApplicationUsage.h"
#include "platform/linux/DesktopEntryCrawler.h"
#include "platform/linux/InotifyWatch.h"

namespace platform {

std::optional<Value> MetadataItem::valueForAttribute(const std::string& key) const {
    auto it = attributes_.find(key);
    if (it == attributes_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<MetadataQuery> MetadataQuery::make() { return std::make_shared<MetadataQuery>(Private{}); }

MetadataQuery::MetadataQuery(Private)
    : crawler_(std::make_shared<DesktopEntryCrawler>()),
      crawlQueue_(dispatch::Queue::makeSerial("org.frelt.metadataQuery")),
      scopeListings_(std::make_shared<TimelyLooks<DesktopEntryCrawler::ScopeListing>>()) {}

MetadataQuery::~MetadataQuery() {
    if (batchTimer_) batchTimer_->invalidate();
}

bool MetadataQuery::startQuery() {
    assertMainThread("MetadataQuery::startQuery");
    if (started_ || !predicate_) return false;
    started_ = true;
    gathering_ = true;
    const std::uint64_t generation = ++generation_;
    // Told after the caller has seen the start succeed, as the platform's
    // query tells it from the run loop.
    dispatch::Queue::main()->async([weak = weak_from_this(), generation] {
        if (auto self = weak.lock(); self && self->generation_ == generation)
            self->post(metadataquerynotification::didStartGathering);
    });
    crawl(true);
    return true;
}

void MetadataQuery::stopQuery() {
    assertMainThread("MetadataQuery::stopQuery");
    started_ = false;
    gathering_ = false;
    crawlInFlight_ = false;
    changesPending_ = false;
    ++generation_;
    if (batchTimer_) batchTimer_->invalidate();
    batchTimer_.reset();
    watch_.reset();
}

void MetadataQuery::enableUpdates() {
    updatesEnabled_ = true;
    if (changesPending_) foldersChanged();
}

void MetadataQuery::disableUpdates() { updatesEnabled_ = false; }

std::shared_ptr<MetadataItem> MetadataQuery::resultAtIndex(std::size_t index) const {
    return index < results_.size() ? results_[index] : nullptr;
}

void MetadataQuery::enumerateResults(
    const std::function<void(const std::shared_ptr<MetadataItem>&, std::size_t)>& body) const {
    const auto results = results_;  // the body may change the query
    for (std::size_t i = 0; i < results.size(); ++i) body(results[i], i);
}

std::vector<std::string> MetadataQuery::watchedFolders() const {
    return watch_ ? watch_->folders() : std::vector<std::string>{};
}

void MetadataQuery::post(const std::string& name, ValueDictionary userInfo) {
    NotificationCenter::defaultCenter().post(name, shared_from_this(), std::move(userInfo));
}

namespace {

bool sameResults(const std::vector<std::shared_ptr<MetadataItem>>& a,
                 const std::vector<std::shared_ptr<MetadataItem>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && a[i]->attributes() != b[i]->attributes()) return false;
    return true;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

void MetadataQuery::crawl(bool gathering) {
    crawlInFlight_ = true;
    changesPending_ = false;
    if (!watch_)
        watch_ = InotifyWatch::make(
            [weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->foldersChanged();
            },
            // Only what desktop entries say is read: another file written
            // beside them changes no result.
            [](std::string_view name) { return desktopentry::isDesktopEntryName(name); });
    // The results are compared with the crawl's on the worker: with
    // thousands of applications that comparison, and freeing the results
    // it replaces, would hold the main thread for longer than a frame.
    crawlQueue_->async([weak = weak_from_this(), crawler = crawler_, scopes = searchScopes_, predicate = *predicate_,
                        generation = generation_, gathering, before = results_, watch = watch_,
                        listings = scopeListings_]() mutable {
        // Each scope is listed on a worker of its own: one whose disk does
        // not answer, at its first look or while its folders are walked,
        // holds back neither the others nor the next crawl.
        const auto answers = listings->answers(
            scopes,
            [crawler](const std::string& scope, const std::function<void()>& progress) {
                return crawler->listScope(scope, progress);
            },
            [weak] {
                dispatch::Queue::main()->async([weak] {
                    if (const auto self = weak.lock()) self->foldersChanged();
                });
            });
        std::vector<const DesktopEntryCrawler::ScopeListing*> answered;
        std::vector<std::string> silent;
        for (std::size_t i = 0; i < scopes.size(); ++i) {
            answered.push_back(answers[i] ? &*answers[i] : nullptr);
            if (!answers[i]) silent.push_back(withoutTrailingSlash(scopes[i]) + "/");
        }
        auto found = DesktopEntryCrawler::merge(answered);
        const auto beneathSilent = [&silent](const std::string& path) {
            return std::any_of(silent.begin(), silent.end(), [&](const auto& folder) {
                return path.rfind(folder, 0) == 0 || path + "/" == folder;
            });
        };
        // The folders of a silent scope stay watched as they were: a new
        // watch would look the folder up again.
        if (watch && !silent.empty())
            for (auto& folder : watch->folders())
                if (beneathSilent(folder) &&
                    std::find(found.folders.begin(), found.folders.end(), folder) == found.folders.end())
                    found.folders.push_back(std::move(folder));
        // The watches are begun here too: beginning one looks the folder up,
        // and a data folder on a disk that does not answer would hold the window.
        const bool newFolders = watch && watch->setFolders(found.folders);
        const auto lastUsed = applicationusage::read();
        std::vector<std::shared_ptr<MetadataItem>> items;
        items.reserve(found.applications.size());
        for (std::size_t i = 0; i < found.applications.size(); ++i) {
            const auto& entry = found.applications[i];
            ValueDictionary attributes{
                {metadataattribute::path, Value(entry.path)},
                {metadataattribute::displayName, Value(entry.name)},
                {metadataattribute::contentType, Value(std::string(metadataattribute::applicationContentType))},
                {metadataattribute::folderDevice, Value(static_cast<long long>(found.applicationDevices[i]))},
            };
            if (const auto used = lastUsed.find(entry.path); used != lastUsed.end())
                attributes.emplace(metadataattribute::lastUsedDate, Value(used->second));
            auto item = std::make_shared<MetadataItem>(std::move(attributes));
            if (predicate.evaluate(*item)) items.push_back(std::move(item));
        }
        // What the scopes left out held stays until they answer: dropped, it
        // would be taken for uninstalled, and its files looked at on a disk
        // that does not answer.
        if (!silent.empty())
            for (const auto& item : before) {
                const auto path = item->valueForAttribute(metadataattribute::path);
                const auto* text = path ? path->asString() : nullptr;
                if (text && beneathSilent(*text)) items.push_back(item);
            }
        const bool same = sameResults(before, items);
        // The watch goes along: the main thread, which reads its events, lets go of it.
        dispatch::Queue::main()->async([weak, gathering, generation, items = std::move(items), same,
                                        before = std::move(before), newFolders, watch = std::move(watch),
                                        changed = std::move(found.changed)]() mutable {
            if (auto self = weak.lock())
                self->apply(gathering, generation, std::move(items), same, std::move(before), newFolders,
                            std::move(changed));
        });
    });
}

void MetadataQuery::apply(bool gathering, std::uint64_t generation, std::vector<std::shared_ptr<MetadataItem>> items,
                          bool sameAsBefore, std::vector<std::shared_ptr<MetadataItem>> before, bool newFolders,
                          std::vector<std::string> changed) {
    // The results replaced here, and the crawl's copy of them, are freed on
    // the crawl queue: thousands of items would hold the main thread.
    struct OffMain {
        std::shared_ptr<dispatch::Queue> queue;
        std::vector<std::vector<std::shared_ptr<MetadataItem>>> lists;
        ~OffMain() {
            queue->async([lists = std::move(lists)]() mutable { lists.clear(); });
        }
    } released{crawlQueue_, {}};
    // The answer of the worker holds while the results are still the ones it compared with.
    const bool unchangedSinceCrawl =
        before.size() == results_.size() && std::equal(before.begin(), before.end(), results_.begin());
    released.lists.push_back(std::move(before));
    if (generation != generation_ || !started_) {  // stopped meanwhile
        released.lists.push_back(std::move(items));
        return;
    }
    crawlInFlight_ = false;
    if (gathering) {
        released.lists.push_back(std::exchange(results_, std::move(items)));
        post(metadataquerynotification::gatheringProgress);
        if (generation != generation_) return;
        gathering_ = false;
        post(metadataquerynotification::didFinishGathering);
    } else if (!(unchangedSinceCrawl ? sameAsBefore : sameResults(results_, items))) {
        released.lists.push_back(std::exchange(results_, std::move(items)));
        post(metadataquerynotification::didUpdate);
    } else {
        released.lists.push_back(std::move(items));
    }
    if (generation != generation_) return;
    if (!changed.empty()) {
        ValueArray paths;
        paths.reserve(changed.size());
        for (auto& path : changed) paths.emplace_back(std::move(path));
        post(metadataquerynotification::didChangeItems, {{metadataquerynotification::changedPaths, Value(std::move(paths))}});
        if (generation != generation_) return;
    }
    // Files made in a new folder before its watch began were not seen: look
    // once more. Changes that came in during the crawl are looked at too.
    if (newFolders && !gathering) changesPending_ = true;
    if (changesPending_) foldersChanged();
}

void MetadataQuery::foldersChanged() {
    if (!started_) return;
    changesPending_ = true;
    if (!updatesEnabled_ || crawlInFlight_ || batchTimer_) return;
    batchTimer_ = Timer::make(dispatch::seconds(batchingInterval_), false, [weak = weak_from_this()](Timer&) {
        auto self = weak.lock();
        if (!self) return;
        self->batchTimer_.reset();
        if (self->started_ && self->updatesEnabled_ && self->changesPending_ && !self->crawlInFlight_) self->crawl(false);
    });
    RunLoop::main().addTimer(batchTimer_, RunLoopMode::common);
}

}  // namespace platform
