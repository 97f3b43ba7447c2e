#pragma once
// The user's settings in memory, with their persistence in the user defaults
// and the debounced save.
//
// There is one live instance, Configuration::shared() (the application
// delegate's config is the same object); every part of the program reads and
// writes the settings through it, on the main thread.
// Most settings are plain fields. Three kinds have setters because changing
// them does more than store a value:
//   - saveInProgress logs every change (the data store refuses to rebuild
//     while it is set);
//   - hiding a sidebar category (sidebarCategoriesShow... = false) drops the
//     category's key combination in the same step;
//   - debugLogging is the log gate: setting it opens or closes the gate for
//     the very next message.
//
// Relevant changes of entries, tags, files and links re-arm a one-shot save
// timer of 120 seconds in the common run-loop modes, so the settings are
// saved two minutes after the last of a burst of changes.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/KeyCombo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"

namespace platform {
template <class Answer>
class TimelyLooks;
}

namespace frelt {

class TableViewItem;

// A choice of a settings popup: the localized text it shows and the value
// stored for it (windowViewStyle, clickType).
struct WindowStyle {
    std::string description;
    int index = 0;
};

struct MainClickType {
    std::string description;
    int index = 0;
};

// The choice of `offered` whose stored value is `value`; none when no
// choice has it (a damaged or hand-edited value, a later version's).
template <class Choice>
std::optional<int> offeredChoiceIndex(std::int64_t value, const std::vector<Choice>& offered) {
    for (const auto& choice : offered)
        if (choice.index == value) return choice.index;
    return std::nullopt;
}

// Width of the main window in points.
enum class MainWindowWidth { with550, with600, with650, with700, with750, with800 };
inline constexpr std::size_t mainWindowWidthCaseCount = 6;

const char* rawValue(MainWindowWidth width);
// Exact raw values only ("700px").
std::optional<MainWindowWidth> mainWindowWidthFromRawValue(std::string_view raw);
// A stored setting: anything absent or unknown is the default, with700.
MainWindowWidth mainWindowWidthFromStoredValue(const std::optional<std::string>& stored);
const std::array<MainWindowWidth, mainWindowWidthCaseCount>& allMainWindowWidths();
int widthInPoints(MainWindowWidth width);

// Height of the main window as a percentage of its screen's height.
enum class MainWindowHeight { height50, height55, height60, height65, height70, height75, height80, height85, height90 };
inline constexpr std::size_t mainWindowHeightCaseCount = 9;

const char* rawValue(MainWindowHeight height);
// Exact raw values only ("70%").
std::optional<MainWindowHeight> mainWindowHeightFromRawValue(std::string_view raw);
// A stored setting: anything absent or unknown is the default, height70.
MainWindowHeight mainWindowHeightFromStoredValue(const std::optional<std::string>& stored);
const std::array<MainWindowHeight, mainWindowHeightCaseCount>& allMainWindowHeights();
int percentOfScreenHeight(MainWindowHeight height);

class Configuration {
public:
    static constexpr double saveConfigTimerInterval = 120.0;

    // Reads "launchedBefore" into the process-wide first-launch flag and
    // starts observing the changes that re-arm the save timer.
    Configuration();
    ~Configuration();
    // The program's settings object, made on first use.
    static std::shared_ptr<Configuration> shared();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // True when "launchedBefore" was stored when the settings object was
    // made. Saving stores the key but never changes the flag, so a first run
    // stays a first run until the program starts again.
    static bool launchedBefore();

    // --- Settings --------------------------------------------------------
    bool saveInProgress() const { return saveInProgress_; }
    void setSaveInProgress(bool value);

    std::vector<WindowStyle> availableWindowStyles;
    std::vector<MainClickType> availableClickTypes;
    std::vector<std::string> availableMenubarIcons;

    bool neverRemindMeRemoveTagDialog = false;
    bool neverRemindMeRenameTagDialog = false;
    bool useSmallModeInMainView = false;
    int windowViewStyle = 0;
    MainWindowHeight mainWindowHeight = MainWindowHeight::height70;
    MainWindowWidth mainWindowWidth = MainWindowWidth::with700;
    int clickType = 0;

    KeyCombo::Ptr globalKeyCombo;
    KeyCombo::Ptr globalKeyComboCategoriesShowFiles;
    KeyCombo::Ptr globalKeyComboCategoriesShowFolders;
    KeyCombo::Ptr globalKeyComboCategoriesShowURLs;
    KeyCombo::Ptr globalKeyComboCategoriesShowRecentApplications;
    KeyCombo::Ptr globalKeyComboCategoriesShowActiveApplications;
    KeyCombo::Ptr globalKeyComboCategoriesShowFavorites;
    KeyCombo::Ptr globalKeyComboCategoriesShowShortcuts;

    bool mainPopoverAnimated = false;
    std::string alternateFolderBrowser;
    bool searchForComments = true;
    bool searchForTags = true;
    bool selectingTagsInMainWindowLaunchAll = false;
    bool showPathInMainView = true;
    bool selectTagsAndCategoriesOnHover = false;
    bool sidebarTagsCollapsed = false;
    bool sidebarCategoriesCollapsed = false;

    // Hiding a category also drops its key combination; showing it again
    // leaves the combination empty.
    bool sidebarCategoriesShowFiles() const { return sidebarCategoriesShowFiles_; }
    void setSidebarCategoriesShowFiles(bool value);
    bool sidebarCategoriesShowFolders() const { return sidebarCategoriesShowFolders_; }
    void setSidebarCategoriesShowFolders(bool value);
    bool sidebarCategoriesShowURLs() const { return sidebarCategoriesShowURLs_; }
    void setSidebarCategoriesShowURLs(bool value);
    bool sidebarCategoriesShowRecentApplications() const { return sidebarCategoriesShowRecentApplications_; }
    void setSidebarCategoriesShowRecentApplications(bool value);
    bool sidebarCategoriesShowActiveApplications() const { return sidebarCategoriesShowActiveApplications_; }
    void setSidebarCategoriesShowActiveApplications(bool value);
    bool sidebarCategoriesShowShortcuts() const { return sidebarCategoriesShowShortcuts_; }
    void setSidebarCategoriesShowShortcuts(bool value);
    bool sidebarCategoriesShowFavorites() const { return sidebarCategoriesShowFavorites_; }
    void setSidebarCategoriesShowFavorites(bool value);

    bool sidebarCategoriesShowNumberOfElementInSidebar = true;
    float mainSplitViewDividerPos = 200.0f;

    static constexpr const char* defaultMenubarIcon = "statusbar-1";
    std::string menubarIcon = defaultMenubarIcon;

    // The existing applications folders the desktop knows, each once. A data
    // folder may lie on a disk that does not answer (a network volume, a
    // sleeping disk): the folders are looked at on workers, and `then` gets
    // the list on the main thread, at once when it is known. A folder that
    // has not answered within platform::folderAnswerTime is left out, and the
    // list is worked out again at the next request; once every folder has
    // answered, the list is kept for good. Main thread.
    using SearchScopeAnswer = std::function<void(const std::vector<std::string>&)>;
    void spotlightDefaultSearchScope(SearchScopeAnswer then);
    // The list as last worked out, without a look at the disk: empty until
    // the first answer.
    const std::vector<std::string>& knownSpotlightDefaultSearchScope() const { return spotlightDefaultSearchScope_; }
    std::vector<std::string> customSpotlightSearchScope;

    bool hotkeyBorder = false;

    bool debugLogging() const { return debugLogging_; }
    void setDebugLogging(bool value);

    // 0.0 to 1.0; the load turns anything else into 0.2.
    float entryBackgroundAlphaValue = 0.2f;
    platform::Color diaplaynameColor;
    platform::Color pathColor;
    platform::Color descriptionColor;
    bool translucentBackgroundRight = false;

    // The store the settings and archives go to.
    const std::shared_ptr<platform::UserDefaults> defaults;

    // The pending debounced save (at first a timer that never runs).
    const std::shared_ptr<platform::Timer>& saveConfigTimer() const { return saveConfigTimer_; }
    // What last re-armed the save timer; logged when it fires.
    std::string saveConfigTimerReason;

    // --- Persistence -----------------------------------------------------
    // Where a save archives the entries. A save the user did not ask for (the
    // timer's, the one at the end of an import or when a window closes)
    // copies what the entries store and archives the copies on a worker, so
    // that tens of thousands of entries do not hold the window; their archive
    // is stored when it comes back, unless a later save or a load came first.
    // Whatever must find the entries stored when the call returns (the quit,
    // a backup) archives them here.
    enum class EntryArchiving { here, onWorker };
    // Writes every setting, the key combinations and the stored archives.
    // `dropUnusedTags` is true only when the program quits. Before loadConfig
    // has finished it writes nothing (see isLoaded). `stored`, when given,
    // runs on the main thread once everything is in the user defaults (the
    // entries' archive too), or known not to be saved.
    void saveConfig(bool dropUnusedTags, EntryArchiving entries = EntryArchiving::here,
                    std::function<void()> stored = nullptr);
    // The save at the end of an import or a restore, which the user waits
    // on: saveConfig(false, onWorker), then the settings file written on a
    // worker once the entries' archive is stored. `done` gets, on the main
    // thread, why the file could not be written (each time, not only the
    // first in a run), or none when it was.
    using SaveAnswer = std::function<void(const std::optional<platform::UserDefaults::SaveFailure>&)>;
    void saveConfigAnswering(SaveAnswer done);
    // Reads every setting back; called once at launch.
    void loadConfig();
    // Whether loadConfig has read every stored value in this run. Until then
    // the fields hold the constructor's values, or some of each, and the
    // stored ones are still the last run's: a save then (a quit or the save
    // timer while a loading alert waits for the user) would replace stored
    // values with values never read. Nothing has changed yet that would need
    // saving, so such a save writes nothing.
    bool isLoaded() const { return loaded_; }
    // Whether the store holds the user's data as it was stored: loading has
    // finished, the settings file was read (or there was none) and no stored
    // list was unreadable. Only such a store is backed up, so a backup of
    // what is left never pushes a good one out.
    bool storeWasLoaded() const;
    // None removes the key.
    void saveKeyCombo(const KeyCombo::Ptr& combo, const std::string& key);
    KeyCombo::Ptr loadKeyCombo(const std::string& key);

    // The archives of entries, tags and URL templates. A list is saved only
    // once its stored archive has been loaded (or found absent) in this run,
    // and saved empty only when this run emptied it.
    void saveAllDataArray();
    // The same with the archiving on a worker (see EntryArchiving).
    // `stored`, when given, runs on the main thread once the archive is
    // stored, or when it is not to be stored after all.
    void saveAllDataArrayOnWorker(std::function<void()> stored = nullptr);
    void saveTagDataArray(bool dropUnusedTags);
    void saveURLTemplateDataArray();
    void loadAllDataArray();
    void loadTagDataArray();
    void loadURLTemplateDataArray();

    // --- The debounced save ----------------------------------------------
    // Replaces the pending save by one 120 seconds from now.
    void armSaveConfigTimer();
    void saveConfigWithTimer();

    // Change observers: each decides whether the change is worth a save.
    void tableViewItemChangedWith(const platform::Notification& notification);
    void tagItemChangedWith(const platform::Notification& notification);
    void datastorageFilesystemObjectAddedOrModifiedWith(const platform::Notification& notification);
    void datastorageURLAddedOrModifiedWith(const platform::Notification& notification);

    // What this run knows of one stored list: whether it has been read,
    // whether the list held objects since (loaded or saved), and whether the
    // stored one could not be read (it was put aside).
    struct StoredListState {
        bool read = false;
        bool heldObjects = false;
        bool unreadable = false;
    };

    // Gives the memory freed by a load, a save or a rebuild back to the system.
    static void returnFreedMemory();

private:
    void setCategoryFlag(bool& flag, KeyCombo::Ptr& combo, bool value);
    void rearm(std::string reason);

    bool saveInProgress_ = false;
    bool sidebarCategoriesShowFiles_ = true;
    bool sidebarCategoriesShowFolders_ = true;
    bool sidebarCategoriesShowURLs_ = true;
    bool sidebarCategoriesShowRecentApplications_ = true;
    bool sidebarCategoriesShowActiveApplications_ = true;
    bool sidebarCategoriesShowShortcuts_ = true;
    bool sidebarCategoriesShowFavorites_ = true;
    bool debugLogging_ = false;

    std::vector<std::string> spotlightDefaultSearchScope_;
    // Whether every folder answered for spotlightDefaultSearchScope_.
    bool spotlightDefaultSearchScopeFinal_ = false;
    // Whether a worker is working it out, and who waits for it.
    bool spotlightDefaultSearchScopeWorking_ = false;
    std::vector<SearchScopeAnswer> spotlightDefaultSearchScopeWaiting_;
    // One working-out at a time uses it; a folder still looked at from an
    // earlier one is not looked at again.
    const std::shared_ptr<platform::TimelyLooks<bool>> spotlightDefaultSearchScopeLooks_;

    std::shared_ptr<platform::Timer> saveConfigTimer_;
    // Whether saveConfigTimer_ was put on the run loop (the first one never is).
    bool saveConfigTimerScheduled_ = false;
    // Tells work queued for the main thread whether the settings still exist.
    const std::shared_ptr<Configuration*> self_ = std::make_shared<Configuration*>(this);

    StoredListState entryArchive_;
    // Bumped by every save and load of the entries: an archive made on a
    // worker is stored only if nothing came after the save that asked for it.
    std::uint64_t entrySaveTicket_ = 0;
    // Which entries, in which state, the stored entries' archive was last
    // made of or read from: the list, the version of its content and the
    // entries' stored-fields generation (TableViewItem). While all three
    // stand, a save the user did not wait on leaves the entries alone: with
    // tens of thousands of them, copying every entry to find the archive the
    // same held the window each time the settings or configuration window
    // closed. None when not known (before loading, after an unreadable
    // archive or a failed save).
    // The mark also counts the changes of the stored archive itself: one
    // made elsewhere (removed, replaced) leaves the entries to be stored.
    struct EntriesMark {
        std::weak_ptr<const void> list;
        std::uint64_t listVersion = 0;
        std::uint64_t fields = 0;
        std::uint64_t archiveChanges = 0;
        bool sameAs(const EntriesMark& other) const;
    };
    // The store's entries now, and their mark in `mark`.
    using EntriesSnapshot = std::shared_ptr<const std::vector<std::shared_ptr<TableViewItem>>>;
    EntriesSnapshot entriesNow(EntriesMark& mark) const;
    // Notes that the stored archive is, from now on, what `mark`'s entries give.
    void entriesStored(EntriesMark mark);
    std::optional<EntriesMark> entriesStoredAs_;
    // Counts the changes of the stored entries' archive in the user
    // defaults, whoever made them (told on their thread).
    const std::shared_ptr<std::atomic<std::uint64_t>> entryArchiveChanges_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    StoredListState tagArchive_;
    bool templateArchiveUnreadable_ = false;
    bool loaded_ = false;

    // Last, so they go first: no notification reaches a half-destroyed object.
    std::vector<platform::Subscription> observations_;
};

}  // namespace frelt
