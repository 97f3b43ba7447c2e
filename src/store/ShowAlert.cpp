#include "store/ShowAlert.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/appkit/Alert.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "store/LocalizedStrings.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"

namespace frelt {

namespace {

struct KeepAlertsTag {};
using KeepAlerts = platform::ResettableValue<KeepAlertsTag, bool>;

constexpr const char* kMessageKey = "messageText";
constexpr const char* kInformativeKey = "informativeText";
constexpr std::size_t kMaximumKeptAlerts = 10;

std::mutex& keptAlertsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Beside the settings file, where the alerts kept for the next launch are
// written as well.
std::filesystem::path keptAlertsFile() {
    return platform::UserDefaults::standard()->fileURL().parent_path() / "alertsKeptForNextLaunch.plist";
}

// Writes `all` to the file beside the settings (keptAlertsMutex held).
void writeKeptAlertsFile(const platform::Value& all) {
    // The settings file is large and written whole: on a disk that has
    // filled up its save fails, and the alerts that tell of just that (the
    // changes lost, no backup made) went with it, unseen. A small file of
    // their own still fits where a few kilobytes are left.
    std::string error;
    const auto bytes = platform::PropertyList::write(all, platform::PropertyListFormat::Binary, &error);
    if (!bytes || !platform::writeFileAtomically(keptAlertsFile(), *bytes, &error))
        logging::logObject(LogCategory::general)
            .write(LogLevel::Error, "The alerts for the next launch are kept in the settings only: " + error);
}

// The holders of KeptAlertsWrittenTogether, and whether an alert they held
// back is still to be written (keptAlertsMutex held).
struct KeptAlertsHeldBack {
    int holders = 0;
    bool due = false;
};
KeptAlertsHeldBack& keptAlertsHeldBack() {
    static auto* held = new KeptAlertsHeldBack;
    return *held;
}

// `logged`: an alert an earlier run kept, and logged when it did, is kept
// again without a word: one that nobody answered run after run (each quit
// came before anyone saw it) was logged anew at every quit.
void keepAlert(const std::string& messageText, const std::string& informativeText, bool logged) {
    if (!logged)
        logging::logObject(LogCategory::general)
            .write(LogLevel::Error, "Alert kept for the next launch: " + messageText + " (" + informativeText + ")");
    std::lock_guard lock(keptAlertsMutex());
    const auto defaults = platform::UserDefaults::standard();
    auto kept = defaults->arrayForKey(DefaultsKeys::alertsKeptForNextLaunch);
    // A run that fails the same way at every step need not greet the next
    // one with a wall of alerts; the log has them all.
    if (kept.size() >= kMaximumKeptAlerts) return;
    platform::ValueDictionary alert;
    alert[kMessageKey] = platform::Value(messageText);
    alert[kInformativeKey] = platform::Value(informativeText);
    kept.emplace_back(std::move(alert));
    const platform::Value all(std::move(kept));
    defaults->set(DefaultsKeys::alertsKeptForNextLaunch, all);
    if (keptAlertsHeldBack().holders > 0) {
        keptAlertsHeldBack().due = true;
        return;
    }
    writeKeptAlertsFile(all);
}

// The alerts of the file beside the settings; none when it is not there or
// cannot be read. The file is gone afterwards.
platform::ValueArray takeKeptAlertsFile() {
    const auto file = keptAlertsFile();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return {};
    platform::ValueArray kept;
    if (const auto read = platform::PropertyList::readFile(file.string()); read && read.value->asArray())
        kept = *read.value->asArray();
    std::filesystem::remove(file, ec);
    return kept;
}

struct ShowingAlert {
    std::string messageText;
    std::string informativeText;
    UnansweredAlert unanswered;
    bool keptBefore = false;  // by an earlier run, which logged it
};

// The alerts showing now, innermost last (main thread only).
std::vector<ShowingAlert>& showingAlerts() {
    static auto* showing = new std::vector<ShowingAlert>;
    return *showing;
}

void keepUnanswered(const ShowingAlert& alert) {
    if (alert.unanswered == UnansweredAlert::keptForNextLaunch)
        keepAlert(alert.messageText, alert.informativeText, alert.keptBefore);
}

void runAlert(const std::string& messageText, const std::string& informativeText, UnansweredAlert unanswered,
              bool keptBefore = false) {
    if (alertsAreKeptForNextLaunch()) {
        keepUnanswered({messageText, informativeText, unanswered, keptBefore});
        return;
    }
    auto alert = platform::Alert::make();
    alert->setMessageText(messageText);
    alert->setInformativeText(informativeText);
    alert->setAlertStyle(platform::AlertStyle::informational);
    alert->addButton(L10n::dialogtext_ok.value());
    showingAlerts().push_back({messageText, informativeText, unanswered, keptBefore});
    (void)alert->runModal();
    showingAlerts().pop_back();
}

}  // namespace

void showAlert(const std::string& messageText, const std::string& informativeText, UnansweredAlert unanswered) {
    if (platform::dispatch::isMainThread() || alertsAreKeptForNextLaunch()) {
        runAlert(messageText, informativeText, unanswered);
        return;
    }
    platform::dispatch::Queue::main()->sync([&] { runAlert(messageText, informativeText, unanswered); });
}

KeptAlertsWrittenTogether::KeptAlertsWrittenTogether() {
    std::lock_guard lock(keptAlertsMutex());
    ++keptAlertsHeldBack().holders;
}

KeptAlertsWrittenTogether::~KeptAlertsWrittenTogether() {
    std::lock_guard lock(keptAlertsMutex());
    auto& held = keptAlertsHeldBack();
    if (--held.holders > 0 || !held.due) return;
    held.due = false;
    writeKeptAlertsFile(
        platform::Value(platform::UserDefaults::standard()->arrayForKey(DefaultsKeys::alertsKeptForNextLaunch)));
}

void keepAlertsForNextLaunch() {
    if (alertsAreKeptForNextLaunch()) return;
    KeepAlerts::set(true);
    // The program may end before they are answered: nobody may have read them.
    for (const auto& alert : showingAlerts()) keepUnanswered(alert);
}

bool alertsAreKeptForNextLaunch() { return KeepAlerts::get(); }

void showAlertsKeptFromLastRun() {
    const auto defaults = platform::UserDefaults::standard();
    platform::ValueArray kept;
    {
        std::lock_guard lock(keptAlertsMutex());
        kept = defaults->arrayForKey(DefaultsKeys::alertsKeptForNextLaunch);
        // Forgotten before they show: a quit while one shows keeps it anew.
        defaults->removeObjectForKey(DefaultsKeys::alertsKeptForNextLaunch);
        // Those of the file that the settings lack: the settings' save
        // failed after the file was written.
        for (auto& alert : takeKeptAlertsFile())
            if (std::find(kept.begin(), kept.end(), alert) == kept.end()) kept.push_back(std::move(alert));
    }
    for (const auto& value : kept) {
        const auto* alert = value.asDictionary();
        if (!alert) continue;
        const auto text = [&](const char* key) {
            const auto it = alert->find(key);
            const std::string* s = it == alert->end() ? nullptr : it->second.asString();
            return s ? *s : std::string();
        };
        if (text(kMessageKey).empty()) continue;
        runAlert(text(kMessageKey), text(kInformativeKey), UnansweredAlert::keptForNextLaunch, true);
    }
}

}  // namespace frelt
