#include "hotkeys/HotKeyActions.h"

#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/Application.h"
#include "store/Logging.h"
#include "store/MainWindowRequests.h"
#include "store/TagManager.h"

namespace frelt {

const std::array<CategoryHotkey, 7>& categoryHotkeys() {
    static const std::array<CategoryHotkey, 7> table{{
        {SourceListItemContentType::allFiles, &Configuration::globalKeyComboCategoriesShowFiles,
         &Configuration::sidebarCategoriesShowFiles, DataStorage::EntryCategory::files,
         "Want to execute hotkey to show all files but allData contains no files!",
         "Want to execute hotkey to show all files but the sidebars category is disabled in the settings!", 1},
        {SourceListItemContentType::allFolders, &Configuration::globalKeyComboCategoriesShowFolders,
         &Configuration::sidebarCategoriesShowFolders, DataStorage::EntryCategory::folders,
         "Want to execute hotkey to show all folders but allData contains no folders!",
         "Want to execute hotkey to show all folders but the sidebars category is disabled in the settings!", 2},
        {SourceListItemContentType::allURLs, &Configuration::globalKeyComboCategoriesShowURLs,
         &Configuration::sidebarCategoriesShowURLs, DataStorage::EntryCategory::urls,
         "Want to execute hotkey to show all urls but allData contains no urls!",
         "Want to execute hotkey to show all urls but the sidebars category is disabled in the settings!", 4},
        {SourceListItemContentType::lastUsedApplications, &Configuration::globalKeyComboCategoriesShowRecentApplications,
         &Configuration::sidebarCategoriesShowRecentApplications, std::nullopt, "",
         "Want to execute hotkey to show recent applications but the sidebars category is disabled in the settings!",
         6},
        {SourceListItemContentType::openApplications, &Configuration::globalKeyComboCategoriesShowActiveApplications,
         &Configuration::sidebarCategoriesShowActiveApplications, std::nullopt, "",
         "Want to execute hotkey to show active applications but the sidebars category is disabled in the settings!",
         7},
        {SourceListItemContentType::allFavorites, &Configuration::globalKeyComboCategoriesShowFavorites,
         &Configuration::sidebarCategoriesShowFavorites, DataStorage::EntryCategory::favorites,
         "Want to execute hotkey to show favorites but allData contains no favorites!",
         "Want to execute hotkey to show favorites but the sidebars category is disabled in the settings!", 3},
        {SourceListItemContentType::shortcuts, &Configuration::globalKeyComboCategoriesShowShortcuts,
         &Configuration::sidebarCategoriesShowShortcuts, DataStorage::EntryCategory::shortcuts,
         "Want to execute hotkey to show shortcuts but allData contains no shortcuts!",
         "Want to execute hotkey to show shortcuts but the sidebars category is disabled in the settings!", 5},
    }};
    return table;
}

const CategoryHotkey& categoryHotkey(SourceListItemContentType category) {
    for (const auto& row : categoryHotkeys())
        if (row.category == category) return row;
    return categoryHotkeys().front();
}

namespace {

bool hotkeysArePaused() {
    if (!HotKeyManager::shared()->hotkeysPaused()) return false;
    log(LogCategory::hotkeys, LogLevel::Info, "Want to execute hotkey but hotkeys are currently paused");
    return true;
}

// The pause, then the digit rule.
bool commonGuardsStop(const HotKey& hotKey) {
    if (hotkeysArePaused()) return true;
    if (!HotKeyManager::shared()->isDigitKeyCombo(*hotKey.keyCombo())) return false;
    log(LogCategory::hotkeys, LogLevel::Info, "Want to execute hotkey but the hotkey is handled by the MainWindow");
    return true;
}

// The name of the visible tag the hotkey refers to, or none (logged).
std::optional<std::string> referencedVisibleTag(const HotKey& hotKey) {
    if (!hotKey.hotkeyReferencedPath) {
        log(LogCategory::hotkeys, LogLevel::Error, "Want to execute hotkey but the hotkey has no ReferencePath!");
        return std::nullopt;
    }
    if (!TagManager::shared()->visibleTagWithName(*hotKey.hotkeyReferencedPath)) {
        log(LogCategory::hotkeys, LogLevel::Error, "Want to execute hotkey but got no valid TagIndex!");
        return std::nullopt;
    }
    return hotKey.hotkeyReferencedPath;
}

// While an alert or dialog of ours waits for its answer, a hotkey brings
// that one forward and does nothing else, whichever hotkey it is. Acted on,
// it ran inside the alert's loop: an entry's hotkey opened the entry beneath
// the alert, one that failed to open (or asked its question) stacked one
// more alert at each press, each waiting in the loop of the one before.
bool modalWaits(const std::string& what) {
    const auto app = platform::Application::shared();
    if (!app->isInModalSession()) return false;
    log(LogCategory::hotkeys, LogLevel::Info, "Want to execute hotkey but there's currently a modal Window open: %{public}@",
        what);
    app->bringModalForward();
    return true;
}

// Shows the main window for the hotkey's press; the window, when it came up.
std::shared_ptr<MainWindowRequests> showMainWindow(const HotKey& hotKey) {
    const auto window = mainWindowRequests();
    if (!window) return nullptr;
    window->show(hotKey.windowServerTime());
    return window->isVisible() ? window : nullptr;
}

}  // namespace

void globalHotkeyAction(const HotKey& hotKey) {
    if (hotkeysArePaused()) return;
    log(LogCategory::hotkeys, LogLevel::Default, "Global Hotkey executed");
    logDefault(LogLevel::Default, "switchMainWindow in AppDelegate executed");
    if (modalWaits("globalHotKey")) return;
    if (const auto window = mainWindowRequests()) window->toggle(hotKey.windowServerTime());
}

void entryHotkeyAction(const HotKey& hotKey) {
    if (commonGuardsStop(hotKey)) return;
    if (!hotKey.hotkeyReferencedPath) {
        log(LogCategory::hotkeys, LogLevel::Error, "Want to execute hotkey but the hotkey has no ReferencePath!");
        return;
    }
    const std::string& path = *hotKey.hotkeyReferencedPath;
    if (const auto entry = DataStorage::shared()->entryWithPath(path)) {
        log(LogCategory::hotkeys, LogLevel::Default, "Entry Hotkey executed for: %{public}@", path);
        if (modalWaits(path)) return;
        entry->executeWithArguments();
        return;
    }
    log(LogCategory::hotkeys, LogLevel::Error, "Want to execute hotkey but the entry referenced by the hotkey is invalid");
}

void showTagHotkeyAction(const HotKey& hotKey) {
    if (commonGuardsStop(hotKey)) return;
    const auto tagName = referencedVisibleTag(hotKey);
    if (!tagName) return;
    log(LogCategory::hotkeys, LogLevel::Default, "Tag Hotkey executed for: %{public}@", *tagName);
    if (modalWaits(*tagName)) return;
    if (const auto window = showMainWindow(hotKey)) window->selectSidebarTag(*tagName);
}

void launchAllTagHotkeyAction(const HotKey& hotKey) {
    if (commonGuardsStop(hotKey)) return;
    const auto tagName = referencedVisibleTag(hotKey);
    if (!tagName) return;
    log(LogCategory::hotkeys, LogLevel::Default, "LaunchAll Hotkey executed for: %{public}@", *tagName);
    // Pressed again while its own question or refusal is up, too.
    if (modalWaits(*tagName)) return;
    DataStorage::shared()->launchAllEntriesOfTag(*tagName);
}

void showCategoryHotkeyAction(SourceListItemContentType category, const HotKey& hotKey) {
    if (commonGuardsStop(hotKey)) return;
    const CategoryHotkey& row = categoryHotkey(category);
    // Answers of the disk are taken as they stand, as the sidebar takes them:
    // an entry on a disk that does not answer must not hold the hotkey's
    // window. They are tested again on the worker pool, and the sidebar
    // follows a change.
    if (row.hasEntries && !DataStorage::shared()->allDataContainsWithoutWaiting(*row.hasEntries, {})) {
        log(LogCategory::hotkeys, LogLevel::Info, row.noEntriesMessage);
        return;
    }
    if (!(Configuration::shared().get()->*row.isShown)()) {
        log(LogCategory::hotkeys, LogLevel::Info, row.disabledMessage);
        return;
    }
    if (modalWaits(hotKey.identifier())) return;
    if (const auto window = showMainWindow(hotKey)) window->selectSidebarRow(row.selectionValue);
}

}  // namespace frelt
