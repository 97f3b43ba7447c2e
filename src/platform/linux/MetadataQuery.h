#pragma once
// A live query over the applications of the desktop, in the shape the
// program's search code expects of a metadata query: a predicate and search
// scopes, start and stop, the results in order, and four notifications
// (gathering started, progress, finished, and updates after it).
//
// The index it searches is the desktop entries below the search scopes (see
// DesktopEntryCrawler): each listed application is one item with its path,
// display name (the localized Name), the content type of an application and,
// for an application seen to start before, when it last did (ApplicationUsage).
// Gathering is a crawl on a worker queue, which also begins the inotify
// watches: the main thread never looks at the folders. Each scope is listed
// on a worker of its own; a scope whose disk does not answer in time (a
// network volume, a disk asleep), at its first look or while its folders
// are walked, is left out of the crawl, its earlier results and watches
// kept, and listed again once it answers, so that it holds back neither the
// other scopes' results nor their updates.
// Afterwards inotify on every folder crawled reports changes, which are
// coalesced for the batching interval and looked at again on the worker. Results are replaced and every notification
// is posted on the main thread, on the default centre, with the query as
// object. An update is posted only when the results changed.
//
// Main thread only, except where a member says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/Predicate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/linux/DesktopEntryCrawler.h"
#include "platform/foundation/Value.h"

namespace platform {

// The names below are plain character arrays, not strings: a crawl still
// running on a worker when the process exits reads them, and a constant with
// a destructor would be gone under it.
namespace metadataquerynotification {
inline constexpr char didStartGathering[] = "NSMetadataQueryDidStartGatheringNotification";
inline constexpr char gatheringProgress[] = "NSMetadataQueryGatheringProgressNotification";
inline constexpr char didFinishGathering[] = "NSMetadataQueryDidFinishGatheringNotification";
inline constexpr char didUpdate[] = "NSMetadataQueryDidUpdateNotification";
// Files of results that changed without leaving or joining the results (a
// desktop entry rewritten, replaced or touched): posted after a look at the
// folders found some, the paths as an array of texts under `changedPaths`.
inline constexpr char didChangeItems[] = "MetadataQueryDidChangeItemsNotification";
inline constexpr char changedPaths[] = "changedPaths";
}  // namespace metadataquerynotification

namespace metadataattribute {
inline constexpr char path[] = "kMDItemPath";
inline constexpr char displayName[] = "kMDItemDisplayName";
inline constexpr char lastUsedDate[] = "kMDItemLastUsedDate";
inline constexpr char contentType[] = "kMDItemContentType";
// The device (st_dev, as an integer) of the folder that holds the item's
// file, when the crawl saw it.
inline constexpr char folderDevice[] = "FreltFolderDevice";
// The content type the program's predicate asks for: an application.
inline constexpr char applicationContentType[] = "com.apple.application-bundle";
}  // namespace metadataattribute

// One result: its attributes, read by name.
class MetadataItem : public KeyValueCoding {
public:
    explicit MetadataItem(ValueDictionary attributes) : attributes_(std::move(attributes)) {}
    std::optional<Value> valueForAttribute(const std::string& key) const;
    std::optional<Value> valueForKey(const std::string& key) const override { return valueForAttribute(key); }
    const ValueDictionary& attributes() const { return attributes_; }

private:
    ValueDictionary attributes_;
};

class InotifyWatch;
template <class Answer>
class TimelyLooks;

class MetadataQuery : public std::enable_shared_from_this<MetadataQuery> {
    struct Private {};

public:
    static std::shared_ptr<MetadataQuery> make();
    explicit MetadataQuery(Private);
    ~MetadataQuery();
    MetadataQuery(const MetadataQuery&) = delete;
    MetadataQuery& operator=(const MetadataQuery&) = delete;

    const std::optional<Predicate>& predicate() const { return predicate_; }
    void setPredicate(std::optional<Predicate> predicate) { predicate_ = std::move(predicate); }
    const std::vector<std::string>& searchScopes() const { return searchScopes_; }
    void setSearchScopes(std::vector<std::string> scopes) { searchScopes_ = std::move(scopes); }
    // Seconds that changes are collected before they are looked at.
    double notificationBatchingInterval() const { return batchingInterval_; }
    void setNotificationBatchingInterval(double seconds) { batchingInterval_ = seconds; }

    bool isStarted() const { return started_; }
    bool isGathering() const { return gathering_; }
    bool isStopped() const { return !started_; }

    // Begins gathering; false when the query runs already or has no predicate.
    bool startQuery();
    // Ends gathering and updates; the results stay.
    void stopQuery();
    // While disabled, changes are held back and looked at on enabling.
    void enableUpdates();
    void disableUpdates();

    std::size_t resultCount() const { return results_.size(); }
    std::shared_ptr<MetadataItem> resultAtIndex(std::size_t index) const;
    const std::vector<std::shared_ptr<MetadataItem>>& results() const { return results_; }
    void enumerateResults(const std::function<void(const std::shared_ptr<MetadataItem>&, std::size_t)>& body) const;

    // The folders watched for changes now (tests).
    std::vector<std::string> watchedFolders() const;

private:
    void crawl(bool gathering);
    // `sameAsBefore`: whether `items` equal `before`, the results as the crawl began.
    // `newFolders`: whether the crawl began watching a folder not watched before.
    void apply(bool gathering, std::uint64_t generation, std::vector<std::shared_ptr<MetadataItem>> items,
               bool sameAsBefore, std::vector<std::shared_ptr<MetadataItem>> before, bool newFolders,
               std::vector<std::string> changed);
    void foldersChanged();
    void post(const std::string& name, ValueDictionary userInfo = {});

    std::optional<Predicate> predicate_;
    std::vector<std::string> searchScopes_;
    double batchingInterval_ = 1.0;
    bool started_ = false;
    bool gathering_ = false;
    bool updatesEnabled_ = true;
    bool changesPending_ = false;
    bool crawlInFlight_ = false;
    std::uint64_t generation_ = 0;
    std::vector<std::shared_ptr<MetadataItem>> results_;
    std::shared_ptr<Timer> batchTimer_;
    // Shared with the crawl that sets its folders; let go of on the main thread.
    std::shared_ptr<InotifyWatch> watch_;
    // Merged on the crawl queue; its scopes listed on workers.
    std::shared_ptr<DesktopEntryCrawler> crawler_;
    std::shared_ptr<dispatch::Queue> crawlQueue_;
    // The listings of the scopes, each on a worker of its own (any thread).
    std::shared_ptr<TimelyLooks<DesktopEntryCrawler::ScopeListing>> scopeListings_;
};

}  // namespace platform
