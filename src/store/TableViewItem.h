#pragma once
// One entry of the user's list: an application, a document, a folder, a web
// link, a link into the system's shortcuts, or a tag shown as an entry.
//
// Entries have identity and are shared (std::shared_ptr); they are made only
// by the static initializers below. Setters of name, path, tags, comment,
// color, hotkey, isVisible and isFavorite post "tableViewItemChanged" (a
// std::shared_ptr<TableViewItemChangedNotifyObject> as the object) on the
// calling thread, only for a real change and only once the initializer has
// finished. path and tags live in ThreadSafe boxes and lastUsedDate in an
// atomic word; the other fields carry no synchronisation of their own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/KeyCombo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "store/ChangeNotifications.h"
#include "store/ListviewItemType.h"
#include "store/ThreadSafe.h"

namespace frelt {

struct FileObjectStatus;
class EntryFileChecks;

class TableViewItem : public platform::Coding,
                      public platform::KeyValueCoding,
                      public std::enable_shared_from_this<TableViewItem> {
    struct Private {};

public:
    using Ptr = std::shared_ptr<TableViewItem>;
    // The objects handed to the opening (file names or URL strings).
    using Arguments = std::optional<std::vector<std::string>>;

    // Archive keys of the ten archived fields, in the order they are written.
    static constexpr const char* keyNameName = "name";
    static constexpr const char* keyNamePath = "path";
    static constexpr const char* keyNameTags = "tags";
    static constexpr const char* keyNameComment = "comment";
    static constexpr const char* keyNameItemType = "itemTypeRawValue";
    static constexpr const char* keyNameItemSource = "itemSourceRawValue";
    static constexpr const char* keyNameColor = "color";
    static constexpr const char* keyNameHotkey = "hotkey";
    static constexpr const char* keyNameVisible = "isVisible";
    static constexpr const char* keyNameFavorite = "favorite";

    // Keyed-archive class name; the runtime form "_TtC5frelt13TableViewItem"
    // decodes to the same class.
    static constexpr const char* archiveClassName = "frelt.TableViewItem";

    // Seconds within which a repeated reachability look-up is answered from memory.
    static constexpr double reachableCacheSeconds = 5.0;

    // --- Initializers ---------------------------------------------------------
    // An application found by the application search.
    static Ptr initForSpotlightApp(const std::string& path, const std::string& name);
    // A tag shown as an entry; `tag` becomes the path.
    static Ptr initForTag(const std::string& tag, const std::string& name);
    // A dropped or chosen file, folder or application; kind and name come
    // from the file system. Never fails: an unreachable path gives `unknown`.
    static Ptr initForExternalNonSpotlightObject(const std::string& path);
    // A web link added by the user.
    static Ptr initForURL(const std::string& url, const std::string& title, const std::string& comment);
    // A link into the user's shortcuts.
    static Ptr initForShortcutsURL(const std::string& url, const std::string& title, const std::string& comment);
    // From a keyed archive record; null when the record has no usable name
    // or path. Never fails on other missing or ill-typed values.
    static Ptr initWithCoder(platform::KeyedUnarchiver& coder);
    // Makes archives find the decoder; runs on its own when linked in.
    static void registerCoding();

    explicit TableViewItem(Private);
    TableViewItem(const TableViewItem&) = delete;
    TableViewItem& operator=(const TableViewItem&) = delete;

    // --- Fields -----------------------------------------------------------------
    const std::string& name() const { return name_; }
    void setName(const std::string& name);
    const std::string& nameLowercased() const { return nameLowercased_; }
    void setNameLowercased(const std::string& value);

    std::string path() const { return path_.get(); }
    void setPath(const std::string& path);
    // The path lower-cased and in composed form (foldedPath()): what a
    // search without regard to case compares, and the bucket the store's
    // path index files the entry under. Not the entry's identity: two files
    // whose names differ only in case are two files (see pathKey()).
    const std::string& pathLowercased() const { return pathLowercased_; }
    void setPathLowercased(const std::string& value);
    static std::string foldedPath(std::string_view path);
    // What makes two entries one: a file or folder is its exact path, as the
    // file system names it, for Linux file names are case-sensitive bytes; a
    // link's URL text is compared as foldedPath(), letter case and Unicode
    // form ignored, as links have always been.
    static std::string pathKey(std::string_view path);
    static bool isFileSystemPath(std::string_view path) { return !path.empty() && path.front() == '/'; }
    // Whether this entry is the one of `path`, whose foldedPath() the caller
    // has at hand (`folded`): the folded forms are compared first, so the
    // exact path is read out of its box only for the rare entry that passes.
    bool hasPath(const std::string& path, const std::string& folded) const;

    std::vector<std::string> tags() const { return tags_.get(); }
    // The tags where they lie, inside readThreadSafeValues() only: many
    // entries' tags read in one go, none of them copied.
    const std::vector<std::string>& tagsInRead() const { return tags_.valueInRead(); }
    void setTags(const std::vector<std::string>& tags);
    // `tags` as the registry names them: normalised, blank ones dropped, each
    // once.
    static std::vector<std::string> normalizedTags(std::vector<std::string> tags);

    const std::string& comment() const { return extras_ ? extras_->comment : noComment_; }
    void setComment(const std::string& comment);

    std::optional<platform::Color> color() const {
        return extras_ && extras_->color ? std::optional<platform::Color>(*extras_->color) : std::nullopt;
    }
    void setColor(const std::optional<platform::Color>& color);

    const KeyCombo::Ptr& hotkey() const { return extras_ ? extras_->hotkey : noHotkey_; }
    void setHotkey(const KeyCombo::Ptr& hotkey);

    bool isVisible() const { return isVisible_; }
    void setIsVisible(bool visible);

    bool isFavorite() const { return isFavorite_; }
    void setIsFavorite(bool favorite);

    std::optional<platform::Date> lastUsedDate() const;
    void setLastUsedDate(const std::optional<platform::Date>& date);

    // Kind and source; plain stores, nothing is posted.
    ListviewItemType itemType() const { return itemType_; }
    void setItemType(ListviewItemType type);
    ListviewItemSource itemSource() const { return itemSource_; }
    void setItemSource(ListviewItemSource source);
    std::string itemTypeRawValue() const { return rawValue(itemType_); }
    // A string that is no raw value stores `unknown`.
    void setItemTypeRawValue(const std::string& raw);
    std::string itemSourceRawValue() const { return rawValue(itemSource_); }
    // A string that is no raw value stores `other`.
    void setItemSourceRawValue(const std::string& raw);

    // Kept by the application search, the shortcuts import and the tags proxy.
    bool isFoundBySpotlight() const { return isFoundBySpotlight_; }
    void setIsFoundBySpotlight(bool value) { isFoundBySpotlight_ = value; }
    bool isFoundByShortcutImport() const { return isFoundByShortcutImport_; }
    void setIsFoundByShortcutImport(bool value) { isFoundByShortcutImport_ = value; }
    bool isFoundByTags() const { return isFoundByTags_; }
    void setIsFoundByTags(bool value) { isFoundByTags_ = value; }

    // The reachability cache: the last answer of the file test and the time
    // (on the monotonic dispatch clock) of the test that found it.
    std::optional<bool> lastReachableCheck() const;
    std::optional<platform::dispatch::TimePoint> lastReachableCheckDateTime() const;

    // False while an initializer runs, true afterwards.
    bool initialized() const { return initialized_; }

    // Move on whenever the name, lower-cased name or comment (the first) of
    // any initialized entry changes, or its path or the path's lower-cased
    // form (the second) is set: what is built from those texts is current
    // while they stand.
    static std::uint64_t searchTextGeneration();
    static std::uint64_t pathGeneration();
    // Moves on whenever the kind, source, visibility or favourite mark of
    // any entry changes: what is derived from those stands while it does.
    static std::uint64_t categoryGeneration();
    // Moves on whenever any initialized entry's tags are set: a count of
    // the tags that the entries carry stands while it does.
    static std::uint64_t tagsGeneration();
    // Moves on whenever a field that an entry archives changes (name, path,
    // tags or their order, comment, colour, hotkey, kind, source, visibility,
    // favourite mark): while it stands, every entry would archive as it did.
    static std::uint64_t storedFieldsGeneration();

    // --- Change notification ------------------------------------------------------
    // Posts "tableViewItemChanged" with the entry's path and `reason`, unless
    // the entry is still being initialized.
    void itemChanged(TableViewItemChangeReason reason) const;

    // --- Derived properties -------------------------------------------------------
    // Modification date of the file-system object; none for other kinds or
    // when it cannot be read. Read afresh every time.
    std::optional<platform::Date> lastModifiedDate() const;
    bool isManuallyCreated() const { return itemSource_ == ListviewItemSource::other; }
    bool couldBeHidden() const { return itemSource_ != ListviewItemSource::other; }
    // Folders, files and applications.
    bool isPhysicalEntry() const;
    bool acceptsDrop() const;
    // Whether the entry belongs in the stored entry list.
    bool shouldSavedToConfig() const;

    // Reachability; entries that need a file test use the cache, whose
    // answer holds for 5 seconds from the test that found it.
    bool isReachable() const;
    // Its two steps, for a caller on the main thread that leaves the disk to
    // a worker: the answer of isReachable() where it needs no file test (a
    // link, a tag, an entry found by the search), none where it does; then
    // that file test, through the cache, which may be made on any thread.
    std::optional<bool> reachabilityWithoutFileTest() const;
    bool reachabilityByFileTest() const { return fileTestWithCache(); }
    // Reachability for a caller that must not wait for the disk (a
    // keystroke): the rules of isReachable(), except that an entry that needs
    // a file test answers from its cache even when the answer is older than
    // the cache holds (`now` is the dispatch clock's time). An entry that
    // never had a file test is not tested now either: it answers as one
    // whose look did not answer in time (not reachable), due for its test.
    // `refresh` is set when the answer is stale and no refresh of it is under
    // way yet: the caller then owes the entry to refreshReachability(), as
    // the entry now counts as under way and is not reported again until its
    // fresh answer is in.
    std::optional<bool> reachabilityWithoutWaiting(platform::dispatch::TimePoint now, bool& refresh) const;
    // Its two steps. The answer, which reads the cache only (the first ask
    // of an entry never tested marks it as not answered): `stale` is set
    // where a refresh is due and none is under way. Then the claim of that
    // refresh (true when this caller made it), which touches the
    // reachability cache only and so may be made on any thread.
    std::optional<bool> cachedReachability(platform::dispatch::TimePoint now, bool& stale) const;
    // Asks the processor for what cachedReachability(), isVisible() and
    // itemType() read, ahead of reading it: a search tests tens of thousands
    // of entries spread over memory, and waits for each one it did not ask
    // for in time.
    void prefetchSearchFields() const { __builtin_prefetch(&isVisible_); }
    bool claimReachabilityRefresh(platform::dispatch::TimePoint now) const;
    // Tests the files of `entries` on the worker pool (see WorkerLooks: an
    // entry whose disk does not answer holds only itself) and stores the
    // answers on the main queue as they come, in batches (an answer found
    // meanwhile by a newer test stays); then, there, calls `changed` once
    // for each batch in which an answer differs from the one it replaced.
    static void refreshReachability(std::vector<Ptr> entries, std::function<void()> changed);
    // Claims the refreshes of `stale`, as an AnswersWithoutWaiting collected
    // them at `now` (the caller keeps their entries alive meanwhile), and has
    // the claimed ones tested as refreshReachability() does. A refresh
    // claimed first elsewhere is left to whoever claimed it.
    static void refreshStale(const std::vector<const TableViewItem*>& stale, platform::dispatch::TimePoint now,
                             std::function<void()> changed);
    // Stores the answer of a file test that a worker began at `testedAt`,
    // unless a newer test's answer is there; true when the answer changed.
    // Main thread, as refreshReachability() stores its answers.
    bool takeReachabilityAnswer(bool reachable, platform::dispatch::TimePoint testedAt) const;
    // The volume that holds the entry was mounted, unmounted or renamed: its
    // cached answer no longer tells, however fresh. It stays the answer to
    // give to those that must not wait (the volume may not answer at all)
    // and is due for a test, as an old one is.
    void reachabilityMayHaveChanged() const;
    // While one lives on a thread, isReachable() there does not wait for the
    // disk either: a stale answer is given as it is, and its entry collected
    // in `stale` for the caller to claim and refresh (claimReachabilityRefresh,
    // refreshReachability) while it keeps the entries alive; so is an entry
    // never tested, which answers as not reachable until its test on the
    // worker pool says otherwise. For filters run on the main thread over
    // the whole store.
    class AnswersWithoutWaiting {
    public:
        AnswersWithoutWaiting();
        ~AnswersWithoutWaiting();
        AnswersWithoutWaiting(const AnswersWithoutWaiting&) = delete;
        AnswersWithoutWaiting& operator=(const AnswersWithoutWaiting&) = delete;

        std::vector<const TableViewItem*> stale;
        platform::dispatch::TimePoint now() const { return now_; }

    private:
        friend class TableViewItem;
        AnswersWithoutWaiting* outer_;
        platform::dispatch::TimePoint now_;
    };
    // An application entry whose path is among the running applications.
    bool isLaunched() const;
    bool isApplicationRunning() const { return isLaunched(); }

    // Field-by-field equality (path, name, hotkey, comment, color, tags as a
    // set, isVisible, isFavorite, itemSource); false for null.
    bool isEqual(const TableViewItem* other) const;
    bool isEqual(const std::shared_ptr<const TableViewItem>& other) const { return isEqual(other.get()); }

    // --- Executing ------------------------------------------------------------------
    // Opens the entry (see TableViewItem.cpp): posts "executeTableviewItem"
    // synchronously, then queues the opening on the main queue; a tag entry
    // selects its tag in the main window or launches all its entries.
    void executeWithArguments(const Arguments& arguments = std::nullopt);
    // Reveals the object in the file manager; false when it is not reachable.
    bool showInFinder() const;

    // --- Tag edits ------------------------------------------------------------------
    // Renames one tag name in the entry's list; nothing when the entry lacks
    // the old name or already has the new one. Names match as the registry
    // matches them: exactly, canonically equivalent forms counting as one.
    void renameTag(const std::string& oldName, const std::string& newName);
    // Removes every occurrence of one tag name (in any equivalent form).
    void deleteTag(const std::string& name);

    // --- Archiving and key-value access --------------------------------------------
    std::string className() const override { return archiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    std::optional<platform::Value> valueForKey(const std::string& key) const override;

    // The type and source a stored record named that this program does not
    // know (see Extras); empty where it knew them.
    struct StoredKinds {
        std::string itemType, itemSource;
    };

    // What the entry archives, copied as it is now. It archives as the entry
    // does, so a save can archive these copies on a worker while the entries
    // themselves go on changing on the main thread.
    class StoredFields final : public platform::Coding {
    public:
        std::string className() const override { return archiveClassName; }
        void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    private:
        friend class TableViewItem;
        std::string name, path, comment;
        std::vector<std::string> tags;
        ListviewItemType itemType = ListviewItemType::application;
        ListviewItemSource itemSource = ListviewItemSource::other;
        // See Extras; a pointer, as a save copies the fields of every entry.
        std::shared_ptr<const StoredKinds> storedKinds;
        std::shared_ptr<const platform::Color> color;  // shared: a colour is never changed in place
        KeyCombo::Ptr hotkey;                          // immutable
        bool isVisible = true;
        bool isFavorite = false;
    };
    // Main thread, as every other reader of the unsynchronised fields.
    std::shared_ptr<const StoredFields> storedFields() const;
    // The stored fields of those of `entries` worth saving, in their order,
    // their paths and tags read in one turn on the queue that guards them:
    // a save or an export copies every entry, and a turn for each of a
    // hundred thousand paths and tag lists held the window. Main thread.
    static platform::ArchiveArray storedFieldsWorthSaving(const std::vector<Ptr>& entries);

private:
    friend class EntryFileChecks;
    // Links typed by the user and links into the shortcuts differ only in their source.
    static Ptr initLink(const std::string& url, const std::string& title, const std::string& comment,
                        ListviewItemSource source);
    void finishInitialization();
    // Whether the entry keeps the type its stored record named (see Extras).
    bool keepsStoredItemType() const { return extras_ && extras_->storedKinds && !extras_->storedKinds->itemType.empty(); }
    // shouldSavedToConfig() for an entry of a known type holding `tags`.
    bool worthSavingWith(const std::vector<std::string>& tags) const;
    void copyStoredFields(StoredFields& fields, const std::string& path, const std::vector<std::string>& tags) const;
    bool fileTestWithCache() const;
    // Stores an answer of the file test found now.
    void seedReachability(bool reachable) const;
    // takeReachabilityAnswer() with the answer in its packed form.
    bool takeFoundReachability(std::uint64_t found) const;
    // The look at a decoded entry's file did not answer in time: not
    // reachable for now, and due for a test.
    void reachabilityUnanswered() const;
    void markTagEntryReachable() const;
    // What the one look at a decoded file or folder entry found: whether it
    // is reachable, and what it is now.
    void applyFileStatus(const FileObjectStatus& status);
    void searchTextChanged() const;
    void pathTextChanged() const;
    static void categoryChanged();
    static void storedFieldChanged();

    // What a search tests of every entry that matched, first and together:
    // sixteen bytes at a sixteen-byte offset (see TableViewItem.cpp), so in
    // one cache line, which prefetchSearchFields() asks for.
    bool isVisible_ = true;
    bool isFavorite_ = false;
    ListviewItemType itemType_ = ListviewItemType::application;
    ListviewItemSource itemSource_ = ListviewItemSource::other;
    bool isFoundBySpotlight_ = false;
    bool isFoundByShortcutImport_ = false;
    bool isFoundByTags_ = false;
    std::atomic<bool> initialized_{false};
    // The reachability cache in one word, so that filters on any thread read
    // it without a lock (a search reads it for tens of thousands of entries
    // per keystroke) and no answer is torn from its time: the answer (none,
    // false, true), whether a refresh is under way, and the time of the test
    // on the dispatch clock. See ReachabilityWord in TableViewItem.cpp.
    mutable std::atomic<std::uint64_t> reachability_{0};

    std::string name_;
    std::string nameLowercased_;
    ThreadSafe<std::string> path_;
    std::string pathLowercased_;
    ThreadSafe<std::vector<std::string>> tags_;
    // What few entries have: a comment, a colour, a hotkey. Kept out of
    // line, not in every one of tens of thousands of entries; made when the
    // first of them is set and kept from then on, so that what comment()
    // and hotkey() returned stays where it is.
    struct Extras {
        std::string comment;
        std::shared_ptr<const platform::Color> color;
        KeyCombo::Ptr hotkey;
        // The type and the source a stored record named where this program
        // knows neither (one a later version writes, a link without a
        // scheme): the entry is written back with them, as it was read,
        // never left out nor made "other".
        std::shared_ptr<const StoredKinds> storedKinds;
    };
    std::unique_ptr<Extras> extras_;
    Extras& extras();
    const platform::Color* colorInPlace() const { return extras_ ? extras_->color.get() : nullptr; }
    static inline const std::string noComment_{};
    static inline const KeyCombo::Ptr noHotkey_{};
    // The date's bits, or noLastUsedDate: one word instead of a wrapped
    // optional date, in every entry although only applications have one.
    std::atomic<std::uint64_t> lastUsedDate_;
};

// The looks at the files of decoded entries (files, folders and
// applications), taken on the worker pool in
// batches while decoding goes on. While one is alive on a thread, entries
// decoded on that thread hand their look to it instead of taking it at once;
// finish() (or the destructor) waits for the looks and applies them to the
// entries, which must not be used before that. The thread that finishes
// takes no look itself (it may be the main thread), and waits only while
// the looks make progress: once none has ended for platform::folderAnswerTime
// (a disk that does not answer), it goes on without the rest. An entry whose
// look did not answer keeps its stored kind and holds a reachability answer
// that is due for a test, which the next rebuild has taken on the workers.
class EntryFileChecks {
public:
    EntryFileChecks();
    ~EntryFileChecks();
    EntryFileChecks(const EntryFileChecks&) = delete;
    EntryFileChecks& operator=(const EntryFileChecks&) = delete;

    // The checks entries decoded on this thread go to, if any.
    static EntryFileChecks* current();
    // What a look finds out: the entry's kind and whether it is reachable,
    // or only the latter (an application, whose kind the file does not
    // change).
    enum class Look : unsigned char { kind, reachability };
    void add(TableViewItem::Ptr entry, std::string path, Look look = Look::kind);
    void finish();

    // How many looks go to a worker together.
    static constexpr std::size_t batchSize = 64;

private:
    struct Looks;
    struct Batch;
    void submit();

    EntryFileChecks* previous_;
    std::shared_ptr<Looks> looks_;
    std::vector<TableViewItem::Ptr> entries_;
    std::vector<std::shared_ptr<Batch>> batches_;
    std::shared_ptr<Batch> filling_;
    bool finished_ = false;
};

}  // namespace frelt
