/*
 * Builds hotkeys from what Configuration, TagManager and DataStorage hold and hands them to
 * HotKeyCenter, one kind at a time. A change notification is boiled down to a small Change value
 * by changeOf, carried to the main thread and answered by handleChange, which rebuilds whole kinds
 * instead of patching single hotkeys. Registrations made here run through registerLogged, while
 * refusals come back through the handler installed in setUp. That handler fills two sorts of plain
 * vectors: kinds for retryRefusedHotKeys to register again, and combinations for tellRefusals to
 * announce in one batch from the main queue. Those vectors have no lock, so the code that touches
 * them has to stay on the main thread.
 */
#include "hotkeys/HotKeyManager.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "hotkeys/HotKeyActions.h"
#include "keys/KeyboardLayout.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/StatusItem.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "store/ChangeNotifications.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/Logging.h"
#include "store/MainWindowRequests.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"

namespace frelt {

namespace {

// Gives the log lines something to print when no kind was passed.
std::string typeText(std::optional<HotKeyType> type) { return type ? rawValue(*type) : "no keyType"; }

}  // namespace

std::shared_ptr<HotKeyManager> HotKeyManager::shared() {
    return platform::singleInstance<HotKeyManager>([] {
        // Construction and setUp are two steps because setUp calls weak_from_this, which yields an
        // empty pointer until a shared_ptr owns the object. Called from the constructor, it would
        // leave the callbacks with a pointer that never locks, and no change would reach the
        // manager.
        auto manager = std::make_shared<HotKeyManager>(Private{});
        manager->setUp();
        return manager;
    });
}

// The constructor is public so that make_shared can call it; the parameter's type is private to
// the class, which keeps other code from naming it and steers it to shared().
HotKeyManager::HotKeyManager(Private) {}

void HotKeyManager::setUp() {
    // The keyboard layout reads the desktop's sources, which change on the
    // main thread: make it here, at launch, before another thread asks.
    KeyTranslator::shared();
    // The callbacks below hold the manager weakly and lock it per call. A strong pointer in them
    // would keep the manager alive through its own subscriptions.
    const std::weak_ptr<HotKeyManager> weak = weak_from_this();
    auto& center = platform::NotificationCenter::defaultCenter();
    // All three notifications share one handler; changeOf tells them apart by payload and name.
    // The subscriptions are kept in observations_, so they last as long as the manager.
    for (const char* name :
         {Notifications::tableViewItemChanged, Notifications::iconTagChanged, Notifications::validateTagHotkeyNeeded})
        observations_.push_back(center.observe(name, nullptr, [weak](const platform::Notification& notification) {
            if (auto manager = weak.lock()) manager->itemChangedWithSender(notification);
        }));
    // Installed before this object registers anything, so that a refusal in the first registration
    // round is already collected.
    HotKeyCenter::shared()->setRefusalHandler([weak](const HotKey::Ptr& hotKey, platform::HotKeyStatus why) {
        if (auto manager = weak.lock()) manager->hotKeyRefused(hotKey, why);
    });
    // A service may find out only later what the desktop offers (the
    // shortcut portal answers asynchronously).
    observations_.push_back(platform::HotKeyService::shared()->observeLimitation([weak] {
        if (auto manager = weak.lock()) manager->tellServiceLimitation();
    }));
    // Covers a limitation that is known already; the observer above covers one that turns up
    // later.
    tellServiceLimitation();
}

void HotKeyManager::setHotkeysPaused(bool paused, Pauser by) {
    platform::assertMainThread("HotKeyManager::setHotkeysPaused");
    // Each pauser owns one bit, so pausing twice is undone by one resume. Example: settingsWindow
    // (1) sets 2 and tagsDialog (3) sets 8, giving 10; when the settings window resumes, 8 is left
    // and the hotkeys stay paused until the dialog resumes too.
    const unsigned bit = 1u << static_cast<unsigned>(by);
    pausedBy_ = paused ? (pausedBy_ | bit) : (pausedBy_ & ~bit);
    // The atomic is a copy of the mask's state for hotkeysPaused(), which can thus be read from
    // any thread, while the mask itself is changed on the main thread.
    hotkeysPaused_.store(pausedBy_ != 0);
    HotKeyCenter::shared()->setKeysGivenBack(pausedBy_ != 0);
}

void HotKeyManager::hotKeyRefused(const HotKey::Ptr& hotKey, platform::HotKeyStatus why) {
    const std::string combination = hotKey->keyCombo()->displayString();
    const char* reason = why == platform::HotKeyStatus::refused       ? "another program holds it"
                         : why == platform::HotKeyStatus::unavailable ? "the desktop offers no global hotkeys"
                         : why == platform::HotKeyStatus::declined    ? "the desktop did not grant it"
                                                                       : "its key is not on this keyboard";
    // Said whatever the debug-logging setting: it is why a hotkey does nothing.
    logging::logObject(LogCategory::hotkeys)
        .write(LogLevel::Error, "Hotkey " + combination + " (" + hotKey->identifier() + ") not registered: " + reason);
    // The kind is noted before the early returns below, so a hotkey is retried even when its
    // refusal is not announced or was announced before. A hotkey without a type is logged but
    // cannot be retried, since the retry works by kind.
    if (hotKey->hotkeyType &&
        std::find(refusedKinds_.begin(), refusedKinds_.end(), *hotKey->hotkeyType) == refusedKinds_.end())
        refusedKinds_.push_back(*hotKey->hotkeyType);
    // This list is what refusedCombinations() hands out. It takes in every reason, including a key
    // missing from the keyboard, and holds a combination once even if several hotkeys were refused
    // for it.
    if (std::find(refusedCombinations_.begin(), refusedCombinations_.end(), combination) == refusedCombinations_.end())
        refusedCombinations_.push_back(combination);
    // A desktop without global hotkeys is told once by tellServiceLimitation.
    if (why != platform::HotKeyStatus::refused && why != platform::HotKeyStatus::declined) return;
    // told_ is not cleared by a retry, so a combination that is refused again stays quiet for the
    // rest of the run.
    if (std::find(told_.begin(), told_.end(), combination) != told_.end()) return;
    // The two reasons lead to differently worded alerts, so they are gathered apart.
    auto& untold = why == platform::HotKeyStatus::declined ? untoldDeclined_ : untold_;
    if (std::find(untold.begin(), untold.end(), combination) == untold.end()) untold.push_back(combination);
    scheduleTelling();
}

void HotKeyManager::noteDoubleTap(const HotKey& hotKey) {
    // Nothing to say where the service reports no limitation, or where the combination is not a
    // doubled modifier. This is called after a successful registration: the hotkey is held, only
    // with a smaller reach.
    const auto limitation = platform::HotKeyService::shared()->doubleTapLimitation();
    if (!limitation || !hotKey.keyCombo()->doubledModifiers()) return;
    const std::string combination = hotKey.keyCombo()->displayString();
    // Said whatever the debug-logging setting: it is why the hotkey does
    // nothing in other programs.
    logging::logObject(LogCategory::hotkeys)
        .write(LogLevel::Error, "Hotkey " + combination + " (" + hotKey.identifier() +
                                    ") works only while a Frelt window has the focus: " + *limitation);
    // told_ is shared with the refusals, so a combination already announced for either cause is
    // not announced again.
    if (std::find(told_.begin(), told_.end(), combination) != told_.end()) return;
    if (std::find(untoldDoubleTaps_.begin(), untoldDoubleTaps_.end(), combination) == untoldDoubleTaps_.end())
        untoldDoubleTaps_.push_back(combination);
    scheduleTelling();
}

// Puts tellRefusals on the main queue once, however many refusals come in before it runs. The flag
// and the lists are read there, after the current main-thread work is done, so a round with five
// refused entries gives one alert naming five combinations.
void HotKeyManager::scheduleTelling() {
    if (tellingScheduled_) return;
    // One notice for all refusals of one registration round.
    tellingScheduled_ = true;
    // shared_from_this throws if no shared_ptr owns the manager, so this may not be reached from
    // the constructor.
    platform::dispatch::Queue::main()->async([weak = std::weak_ptr<HotKeyManager>(shared_from_this())] {
        if (auto manager = weak.lock()) manager->tellRefusals();
    });
}

void HotKeyManager::tellRefusals() {
    // Cleared before the lists are emptied: a refusal that arrives from here on, for instance
    // while an alert is being shown, can schedule a notice of its own.
    tellingScheduled_ = false;
    // Joins with commas and puts none before the first: "A" and "B" become "A, B".
    const auto listed = [](const std::vector<std::string>& combinations) {
        std::string list;
        for (const auto& c : combinations) list += (list.empty() ? "" : ", ") + c;
        return list;
    };
    // The list is taken out before the alert is shown, so later additions go into a fresh vector
    // and are not lost or announced twice. Its contents move to told_ first, which already
    // silences repeats while the alert is up.
    if (const auto combinations = std::exchange(untold_, {}); !combinations.empty()) {
        told_.insert(told_.end(), combinations.begin(), combinations.end());
        const std::string list = listed(combinations);
        const bool one = combinations.size() == 1;
        showAlert(one ? "Another program holds the hotkey " + list : "Other programs hold the hotkeys " + list,
                  std::string(one ? "It does" : "They do") +
                      " nothing in Frelt while the other program holds " + (one ? "it" : "them") +
                      ". Frelt tries again when the settings window or the hotkey overview opens, and at its next "
                      "start; or choose another combination.",
                  UnansweredAlert::saidAnewAtNextLaunch);
    }
    // The desktop's shortcut service did not grant them, or the user took
    // them back in the desktop's keyboard settings.
    if (const auto combinations = std::exchange(untoldDeclined_, {}); !combinations.empty()) {
        told_.insert(told_.end(), combinations.begin(), combinations.end());
        const std::string list = listed(combinations);
        const bool one = combinations.size() == 1;
        showAlert(std::string(one ? "The desktop did not grant the hotkey " : "The desktop did not grant the hotkeys ") +
                      list,
                  std::string(one ? "It does" : "They do") +
                      " nothing in Frelt: the desktop's keyboard settings decide which shortcuts a program gets. "
                      "Frelt asks again when the settings window or the hotkey overview opens, and at its next start.",
                  UnansweredAlert::saidAnewAtNextLaunch);
    }
    // Handled last because of the early return inside: an alert added after this block would be
    // skipped whenever the limitation is gone.
    if (const auto combinations = std::exchange(untoldDoubleTaps_, {}); !combinations.empty()) {
        const auto limitation = platform::HotKeyService::shared()->doubleTapLimitation();
        // The limitation may have been lifted since the hotkeys were noted. The list is then
        // dropped without an alert, and as nothing went into told_, the combinations can be
        // collected again should the limitation return.
        if (!limitation) return;
        told_.insert(told_.end(), combinations.begin(), combinations.end());
        const bool one = combinations.size() == 1;
        showAlert(std::string(one ? "The hotkey " : "The hotkeys ") + listed(combinations) +
                      (one ? " works" : " work") + " only while a Frelt window has the focus",
                  *limitation, UnansweredAlert::saidAnewAtNextLaunch);
    }
}

void HotKeyManager::retryRefusedHotKeys() {
    if (refusedKinds_.empty()) return;
    // The kinds are moved out before registering, because hotKeyRefused adds to refusedKinds_
    // again for whatever is still refused. Looping over the member itself would mix old and new
    // refusals and never forget a kind that now works.
    const auto kinds = std::exchange(refusedKinds_, {});
    refusedCombinations_.clear();
    // In launch order, so that the kinds keep their precedence.
    for (const HotKeyType type : {HotKeyType::categoryKey, HotKeyType::tagKey, HotKeyType::tagKeyLaunchAll,
                                  HotKeyType::userDefinedKey, HotKeyType::globalHotKey})
        if (std::find(kinds.begin(), kinds.end(), type) != kinds.end()) registerHotKeys(type);
}

// Runs at set-up and again whenever the service reports a change, so it must cope with hotkeys
// being registered already as well as with none.
void HotKeyManager::tellServiceLimitation() {
    // Hotkeys registered before the limitation was known passed noteDoubleTap without a word; they
    // are checked again here.
    for (const auto& [identifier, held] : HotKeyCenter::shared()->hotKeys())
        if (held) noteDoubleTap(*held);
    const auto limitation = platform::HotKeyService::shared()->limitation();
    if (!limitation) return;
    // Said whatever the debug-logging setting: the user needs to know why
    // the hotkeys do nothing.
    logging::logObject(LogCategory::hotkeys).write(LogLevel::Error, "Global hotkeys: " + *limitation);
    // Deferred to the main queue, with the text copied into the block, so the notice does not
    // depend on the service's answer staying the same in the meantime.
    platform::dispatch::Queue::main()->async([weak = weak_from_this(), text = *limitation] {
        const auto manager = weak.lock();
        if (!manager) return;
        // Without a tray the window has no icon to come from: the notice
        // would leave the user with no way to it. Whether there is one may
        // not be known yet (the tray's service is slow to answer): the
        // notice waits for the answer.
        auto wait = platform::StatusBar::systemStatusBar()->whenAvailabilityKnown([text] {
            // Asked inside the callback, since only then is the answer settled; it decides which
            // way back to the window the text names.
            const bool tray = platform::StatusBar::systemStatusBar()->isAvailable();
            showAlert(text,
                      tray ? "Frelt keeps working through its window and the tray icon."
                           : "Frelt keeps working through its window: starting frelt again shows it, and so does a "
                             "key bound to frelt --toggle in the desktop's keyboard settings.",
                      UnansweredAlert::saidAnewAtNextLaunch);
        });
        // Keeping the subscription lets the wait outlive this block, where the local variable
        // would end it.
        manager->observations_.push_back(std::move(wait));
    });
}

// ---- Registration -----------------------------------------------------------------------------

void HotKeyManager::registerHotKeys(std::optional<HotKeyType> type) {
    log(LogCategory::hotkeys, LogLevel::Default, "# Register Hotkeys for KeyType: %{public}@", typeText(type));
    // The old hotkeys of the kind go first, because registerLogged turns down a combination that
    // is already held. Without this an unchanged hotkey would clash with its own earlier
    // registration, and a category would even lose its setting over it.
    HotKeyCenter::shared()->unregisterHotKeys(type);
    if (!type) {
        log(LogCategory::hotkeys, LogLevel::Error, "registerHotKeys -> No valid keyType provided: %{public}@",
            typeText(type));
        return;
    }
    switch (*type) {
    case HotKeyType::userDefinedKey: registerEntryHotkeys(); break;
    case HotKeyType::tagKey:
    case HotKeyType::tagKeyLaunchAll: registerTagHotkeys(*type); break;
    case HotKeyType::categoryKey: registerCategoryHotkeys(); break;
    case HotKeyType::globalHotKey: {
        const KeyCombo::Ptr combo = Configuration::shared()->globalKeyCombo;
        // With no combination configured the work is done: the old global hotkey was unregistered
        // above.
        if (!combo) return;
        const auto hotKey = HotKey::make("globalHotKey", combo, HotKey::ActionQueue::main,
                                         [](const HotKey::Ptr& fired) { globalHotkeyAction(*fired); });
        // An entry, tag or category that took the combination wins, silently.
        if (HotKeyCenter::shared()->isRegistered(*combo)) return;
        // The type has to be set before registering, as hotKeyRefused reads it to know which kind
        // to retry. The other builders keep the same order.
        hotKey->hotkeyType = HotKeyType::globalHotKey;
        registerHotKey(hotKey);
        break;
    }
    }
}

void HotKeyManager::registerAllHotKeys() {
    // Precedence comes from this order alone: whoever holds a combination first keeps it. If a
    // category and an entry share one, the category registers and the entry ends as a logged
    // failure.
    for (const HotKeyType type : {HotKeyType::categoryKey, HotKeyType::tagKey, HotKeyType::tagKeyLaunchAll,
                                  HotKeyType::userDefinedKey, HotKeyType::globalHotKey})
        registerHotKeys(type);
}

// Requires a hotkey that is not null. The result tells a clash inside the program (keyComboTaken)
// from a failure outside it, and registerCategoryHotkey depends on that difference when it decides
// whether to drop a setting.
HotKeyCenter::Registration HotKeyManager::registerLogged(const HotKey::Ptr& hotKey) {
    const auto center = HotKeyCenter::shared();
    const std::string message = hotKey->keyCombo()->displayString() + " -> " + hotKey->identifier();
    // Checked ahead of tryRegister so that a clash between two of our own hotkeys gets its own log
    // line and never reaches the desktop.
    if (center->isRegistered(*hotKey->keyCombo())) {
        log(LogCategory::hotkeys, LogLevel::Fault,
            "  Failed register Hotkey - another Hotkey has the same Key-Combination: %{public}@", message);
        return HotKeyCenter::Registration::keyComboTaken;
    }
    const auto result = center->tryRegister(hotKey);
    if (result == HotKeyCenter::Registration::registered) {
        log(LogCategory::hotkeys, LogLevel::Default, "  Registered Hotkey: %{public}@", message);
        noteDoubleTap(*hotKey);
    } else
        log(LogCategory::hotkeys, LogLevel::Fault, "  Failed register Hotkey in HotKeyCenter: %{public}@", message);
    return result;
}

// For callers that need only success or failure; a null hotkey counts as failure.
bool HotKeyManager::registerHotKey(const HotKey::Ptr& hotKey) {
    return hotKey && registerLogged(hotKey) == HotKeyCenter::Registration::registered;
}

void HotKeyManager::registerEntryHotkeys() {
    for (const auto& entry : *DataStorage::shared()->allData()->snapshot()) {
        // Hidden entries get no hotkey, though the combination stays with the entry.
        if (!entry || !entry->isVisible() || !entry->hotkey()) continue;
        const std::string path = entry->path();
        const auto hotKey = HotKey::make("userDefinedKey :: " + path, entry->hotkey(), HotKey::ActionQueue::main,
                                         [](const HotKey::Ptr& fired) { entryHotkeyAction(*fired); });
        hotKey->hotkeyType = HotKeyType::userDefinedKey;
        // The action finds its entry through this path, which is why a changed path makes the kind
        // register again. A clash or refusal of one entry does not stop the loop.
        hotKey->hotkeyReferencedPath = path;
        registerHotKey(hotKey);
    }
}

void HotKeyManager::registerTagHotkeys(HotKeyType type) {
    const auto tags = TagManager::shared();
    // The tags are walked only if at least one visible tag has a combination of this sort. Types
    // other than the two tag kinds do nothing here.
    if (type == HotKeyType::tagKey && tags->firstVisibleTagWithHotkey()) registerTagHotkey();
    if (type == HotKeyType::tagKeyLaunchAll && tags->firstVisibleTagWithHotkeyLaunchAll()) registerTagLaunchAllHotkey();
}

namespace {

// One hotkey per visible tag that has the combination `field` reads.
template <class Field>
void registerEachTag(HotKeyManager& manager, HotKeyType type, const char* prefix, Field field,
                     void (*action)(const HotKey&)) {
    // Both tag kinds share this loop and differ in the combination read, the prefix and the
    // action. The prefix keeps a tag's two hotkeys apart: a tag named Work gives "tagKey :: Work"
    // and "tagKeyLaunchAll :: Work".
    for (const auto& tag : *TagManager::shared()->allVisibleTags()->snapshot()) {
        if (!tag) continue;
        const KeyCombo::Ptr combo = field(*tag);
        if (!combo) continue;
        const std::string name = tag->tagName();
        // The action pointer is captured by value, because the hotkey outlives this call.
        const auto hotKey = HotKey::make(prefix + name, combo, HotKey::ActionQueue::main,
                                         [action](const HotKey::Ptr& fired) { action(*fired); });
        hotKey->hotkeyType = type;
        hotKey->hotkeyReferencedPath = name;
        manager.registerHotKey(hotKey);
    }
}

}  // namespace

void HotKeyManager::registerTagHotkey() {
    registerEachTag(*this, HotKeyType::tagKey, "tagKey :: ", [](const iconTag& tag) { return tag.hotkey(); },
                    &showTagHotkeyAction);
}

void HotKeyManager::registerTagLaunchAllHotkey() {
    registerEachTag(*this, HotKeyType::tagKeyLaunchAll, "tagKeyLaunchAll :: ",
                    [](const iconTag& tag) { return tag.hotkeyLaunchAll(); }, &launchAllTagHotkeyAction);
}

void HotKeyManager::registerCategoryHotkeys() {
    const auto config = Configuration::shared();
    // A row names its visibility check as a pointer to a member of Configuration. A category that
    // is not shown is passed over, and its combination stays in the settings.
    for (const auto& row : categoryHotkeys())
        if ((config.get()->*row.isShown)()) registerCategoryHotkey(row.category);
}

void HotKeyManager::registerCategoryHotkey(SourceListItemContentType category) {
    const auto config = Configuration::shared();
    // The lookup yields a pointer to the category's own member in Configuration, the same one
    // clearCategoryKeyCombo sets to null.
    const KeyCombo::Ptr combo = config.get()->*categoryHotkey(category).keyCombo;
    if (!combo) return;
    const auto hotKey = HotKey::make(std::string("categoryKey :: ") + rawValue(category), combo,
                                     HotKey::ActionQueue::main, [category](const HotKey::Ptr& fired) {
                                         // The category travels in the closure, as these hotkeys
                                         // are given no referenced path to find it by.
                                         showCategoryHotkeyAction(category, *fired);
                                     });
    hotKey->hotkeyType = HotKeyType::categoryKey;
    // Goes to registerLogged directly, not through registerHotKey, whose bool would hide why the
    // registration failed.
    const auto result = registerLogged(hotKey);
    if (result == HotKeyCenter::Registration::keyComboTaken) {
        // The user gave two of the program's hotkeys one combination: the
        // category gives it up.
        clearCategoryKeyCombo(category);
    } else if (result != HotKeyCenter::Registration::registered) {
        // Another program holding the combination (or a desktop without
        // global hotkeys) is not the user's choice: the setting stays.
        log(LogCategory::hotkeys, LogLevel::Fault, "  Category hotkey kept in the settings: %{public}@",
            hotKey->identifier());
    }
}

// Changes only the setting. The next registration of the categories then stops at the missing
// combination for this one.
void HotKeyManager::clearCategoryKeyCombo(SourceListItemContentType category) {
    Configuration::shared().get()->*categoryHotkey(category).keyCombo = nullptr;
}

// Points a hotkey that is already registered at another path without registering it anew. It is
// found by its combination, so the hotkey's identifier is not touched here.
void HotKeyManager::updateHotkeyReferencePath(const KeyCombo& keyCombo, const std::string& path) {
    if (HotKeyCenter::shared()->updateReferencedPath(keyCombo, path))
        log(LogCategory::hotkeys, LogLevel::Default, "HotkeyReferencePath changed to: %{public}@", path);
    else
        log(LogCategory::hotkeys, LogLevel::Fault, "Failed to change HotkeyReferencePath: %{public}@", path);
}

// ---- Changes ----------------------------------------------------------------------------------

std::optional<HotKeyManager::Change> HotKeyManager::changeOf(const platform::Notification& notification) {
    using Kind = Change::Kind;
    // A notification with an entry payload is settled inside this block and never falls through to
    // the tag checks. Reasons other than the two handled have no bearing on hotkeys and yield
    // nothing.
    if (const auto* item = notification.objectAs<std::shared_ptr<TableViewItemChangedNotifyObject>>(); item && *item) {
        if ((*item)->reason == TableViewItemChangeReason::hotkeyChanged) return Change{Kind::entryHotkey, (*item)->path};
        // An entry's hotkey finds its entry by the path: a link given a new
        // URL in its dialog kept a hotkey that looked for the old one and
        // opened nothing. The notification carries the new path.
        if ((*item)->reason == TableViewItemChangeReason::pathChanged) {
            const auto entry = DataStorage::shared()->entryWithPath((*item)->path);
            // A moved entry without a hotkey needs no rebuild.
            if (entry && entry->hotkey()) return Change{Kind::entryHotkey, (*item)->path};
        }
        return std::nullopt;
    }
    // Recognised by its name alone, before the tag payload is looked at, so it needs no payload.
    if (notification.name == Notifications::validateTagHotkeyNeeded) return Change{Kind::validateTags, {}};
    const auto* tag = notification.objectAs<std::shared_ptr<IconTagChangedNotifyObject>>();
    // The reason is optional: a tag notification that gives none is ignored, and the double
    // dereference below relies on this check.
    if (!tag || !*tag || !(*tag)->reason) return std::nullopt;
    if (*(*tag)->reason == IconTagChangeReason::hotkeyChanged) return Change{Kind::tagHotkey, (*tag)->tagName};
    if (*(*tag)->reason == IconTagChangeReason::nameChanged) return Change{Kind::tagName, (*tag)->tagName};
    return std::nullopt;
}

void HotKeyManager::itemChangedWithSender(const platform::Notification& notification) {
    // Runs on the posting thread. The Change owns a copy of the name, so the notification need not
    // live until the main queue gets to it.
    auto change = changeOf(notification);
    if (!change) return;
    if (platform::dispatch::isMainThread()) {
        handleChange(*change);
        return;
    }
    // Registration belongs to the main thread, whoever changed the data.
    platform::dispatch::Queue::main()->async([weak = weak_from_this(), change = std::move(*change)] {
        if (auto manager = weak.lock()) manager->handleChange(change);
    });
}

void HotKeyManager::handleChange(const Change& change) {
    using Kind = Change::Kind;
    // The name serves the log only; the rebuild covers the whole kind, whichever entry or tag
    // changed.
    const std::string& name = change.name;
    switch (change.kind) {
    case Kind::entryHotkey:
        log(LogCategory::hotkeys, LogLevel::Default, "TableViewItem - Hotkey-Change detected for: %{public}@", name);
        registerHotKeys(HotKeyType::userDefinedKey);
        return;
    case Kind::validateTags:
        log(LogCategory::hotkeys, LogLevel::Default, "validateTagHotkeyNeeded");
        break;
    case Kind::tagHotkey:
        log(LogCategory::hotkeys, LogLevel::Default, "IconTag - Hotkey-Change detected for: %{public}@", name);
        break;
    case Kind::tagName:
        // Both of the tag's hotkeys carry its name, in their identifiers and
        // in what they refer to: register them afresh under the new name.
        log(LogCategory::hotkeys, LogLevel::Default, "IconTag - Name-Change detected for: %{public}@", name);
        break;
    }
    // Reached by all three tag cases, while an entry change has returned above. Both kinds are
    // rebuilt because the change does not say which of a tag's two combinations it concerns.
    registerHotKeys(HotKeyType::tagKeyLaunchAll);
    registerHotKeys(HotKeyType::tagKey);
}

// ---- The digit rule ---------------------------------------------------------------------------

bool HotKeyManager::isDigitKeyCombo(const KeyCombo& keyCombo) const {
    const auto window = mainWindowRequests();
    if (!window || !window->isVisible()) return false;
    if (!platform::Application::shared()->isActive()) return false;
    // Beneath an alert of ours the window takes no keys: the hotkey's own
    // answer to the alert applies.
    if (platform::Application::shared()->isInModalSession()) return false;
    const std::string characters = keyCombo.characters();
    // A quick filter, not the final word: "12" gets through because it contains a digit and is
    // turned down by the range check below.
    if (!containsAnyCharacter(characters, "123456789")) return false;
    const ModifierFlags modifiers = keyCombo.cocoaModifiers();
    // Modifiers must be none or exactly command; command with shift does not count.
    if (modifiers != 0 && modifiers != modifierflags::command) return false;
    // 100 stands for "not a number": it becomes index 99 and fails the range check.
    long n = 100;
    const char* end = characters.data() + characters.size();
    // The whole text must be a number. For "1a" from_chars stores 1 and stops at the letter, so n
    // is put back to 100.
    if (const auto [at, error] = std::from_chars(characters.data(), end, n); error != std::errc() || at != end) n = 100;
    // Digits count from one, places from zero: "3" gives index 2, the third entry. "12" gives 11
    // and "-1" gives -2, both outside 0 to 8.
    const long index = n - 1;
    if (index < 0 || index > 8) return false;
    const auto shown = DataStorage::shared()->currentData();
    if (!shown || static_cast<std::size_t>(index) > shown->count()) return false;
    // An empty place opens nothing, yet the combination still counts as the window's.
    if (const auto entry = (*shown)[index]; entry && *entry) (*entry)->executeWithArguments();
    return true;
}

bool containsAnyCharacter(std::string_view text, std::string_view characters) {
    // Compares whole grapheme clusters, so a digit with a combining mark is not taken for the
    // plain digit, while the composed and decomposed forms of one accented letter match.
    const auto wanted = platform::text::graphemeClusters(characters);
    for (const auto& cluster : platform::text::graphemeClusters(text))
        for (const auto& candidate : wanted)
            if (platform::text::canonicallyEqual(cluster, candidate)) return true;
    return false;
}

}  // namespace frelt
