#include "platform/linux/MetadataQuery.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/foundation/DiskLook.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/NotificationCenter.h"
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

struct MetadataQuery::ScopeLooks {
    std::mutex m;
    // Told when a look begins and when one ends.
    std::condition_variable changed;
    // Scopes whose look has not ended, with when it began (none: waiting for a worker).
    std::map<std::string, std::optional<std::chrono::steady_clock::time_point>> looking;
    // Of those, the ones a crawl went on without: their answer asks for another.
    std::set<std::string> awaited;
};

MetadataQuery::MetadataQuery(Private)
    : crawler_(std::make_shared<DesktopEntryCrawler>()),
      crawlQueue_(dispatch::Queue::makeSerial("org.frelt.metadataQuery")),
      scopeLooks_(std::make_shared<ScopeLooks>()) {}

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

// A folder on a local disk answers in microseconds; one that has not within
// this time is on a disk that is waking up or does not answer.
constexpr auto scopeAnswerTime = std::chrono::milliseconds(200);

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::vector<std::string> MetadataQuery::answeringScopes(const std::vector<std::string>& scopes,
                                                        const std::shared_ptr<ScopeLooks>& looks,
                                                        std::function<void()> lateAnswer) {
    using Clock = std::chrono::steady_clock;
    // Each scope is looked at on a worker of its own; a look still under way
    // from an earlier crawl is not begun again, so a hung disk holds one
    // worker per scope, not one per crawl.
    std::vector<std::string> begun;
    {
        std::lock_guard lock(looks->m);
        for (const auto& scope : scopes)
            if (looks->looking.try_emplace(scope).second) begun.push_back(scope);
    }
    for (const auto& scope : begun)
        dispatch::Queue::global()->async([looks, scope, lateAnswer] {
            {
                std::lock_guard lock(looks->m);
                looks->looking[scope] = Clock::now();
            }
            looks->changed.notify_all();
            disklook::willLook(scope);
            struct stat st {};
            (void)::stat(scope.c_str(), &st);
            bool late = false;
            {
                std::lock_guard lock(looks->m);
                looks->looking.erase(scope);
                late = looks->awaited.erase(scope) > 0;
            }
            looks->changed.notify_all();
            if (late) lateAnswer();
        });
    // Only the disk's time counts: a look still waiting for a worker (the
    // pool busy with an import) is waited for as the crawl itself was.
    std::unique_lock lock(looks->m);
    for (;;) {
        bool unanswered = false, allBegun = true;
        Clock::time_point deadline{};
        for (const auto& scope : scopes) {
            const auto it = looks->looking.find(scope);
            if (it == looks->looking.end()) continue;
            unanswered = true;
            if (it->second) deadline = std::max(deadline, *it->second + scopeAnswerTime);
            else allBegun = false;
        }
        if (!unanswered || (allBegun && Clock::now() >= deadline)) break;
        if (allBegun) looks->changed.wait_until(lock, deadline);
        else looks->changed.wait_for(lock, scopeAnswerTime);
    }
    std::vector<std::string> answering;
    for (const auto& scope : scopes) {
        if (looks->looking.count(scope)) looks->awaited.insert(scope);
        else answering.push_back(scope);
    }
    return answering;
}

void MetadataQuery::crawl(bool gathering) {
    crawlInFlight_ = true;
    changesPending_ = false;
    if (!watch_)
        watch_ = InotifyWatch::make([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->foldersChanged();
        });
    // The results are compared with the crawl's on the worker: with
    // thousands of applications that comparison, and freeing the results
    // it replaces, would hold the main thread for longer than a frame.
    crawlQueue_->async([weak = weak_from_this(), crawler = crawler_, scopes = searchScopes_, predicate = *predicate_,
                        generation = generation_, gathering, before = results_, watch = watch_,
                        looks = scopeLooks_]() mutable {
        const auto answering = answeringScopes(scopes, looks, [weak] {
            dispatch::Queue::main()->async([weak] {
                if (const auto self = weak.lock()) self->foldersChanged();
            });
        });
        auto found = crawler->crawl(answering);
        // The watches are begun here too: beginning one looks the folder up,
        // and a data folder on a disk that does not answer would hold the window.
        const bool newFolders = watch && watch->setFolders(found.folders);
        const auto lastUsed = applicationusage::read();
        std::vector<std::shared_ptr<MetadataItem>> items;
        items.reserve(found.applications.size());
        for (const auto& entry : found.applications) {
            ValueDictionary attributes{
                {metadataattribute::path, Value(entry.path)},
                {metadataattribute::displayName, Value(entry.name)},
                {metadataattribute::contentType, Value(std::string(metadataattribute::applicationContentType))},
            };
            if (const auto used = lastUsed.find(entry.path); used != lastUsed.end())
                attributes.emplace(metadataattribute::lastUsedDate, Value(used->second));
            auto item = std::make_shared<MetadataItem>(std::move(attributes));
            if (predicate.evaluate(*item)) items.push_back(std::move(item));
        }
        // What the scopes left out held stays until they answer: dropped, it
        // would be taken for uninstalled, and its files looked at on a disk
        // that does not answer.
        if (answering.size() < scopes.size()) {
            std::vector<std::string> silent;
            for (const auto& scope : scopes)
                if (std::find(answering.begin(), answering.end(), scope) == answering.end())
                    silent.push_back(withoutTrailingSlash(scope) + "/");
            for (const auto& item : before) {
                const auto path = item->valueForAttribute(metadataattribute::path);
                const auto* text = path ? path->asString() : nullptr;
                if (text && std::any_of(silent.begin(), silent.end(),
                                        [&](const auto& folder) { return text->rfind(folder, 0) == 0; }))
                    items.push_back(item);
            }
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
