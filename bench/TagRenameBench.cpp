// Renaming and removing, in the Tags dialog, a tag that every entry carries,
// over 10,000 and 100,000 entries (half links, half files) that carry it
// besides one of 5,000 other tags, with the configuration window open on
// them: the time each holds the main thread, the closing of the dialog after
// it, and what the main queue runs afterwards.
//
//   BM_RenameTagEveryEntryCarries  the rename the dialog's name field hands
//                                  in (rename10k_ms, rename100k_ms), then
//                                  the main queue's work that follows it
//                                  (after_rename..._ms), then the dialog
//                                  closed (close..._ms) and the main queue's
//                                  work after that (after_close..._ms);
//   BM_RemoveTagEveryEntryCarries  the same for the dialog's Remove Tag
//                                  button (remove..._ms and the others).
//   BM_RenameTagWithManySubTags    a tag folder renamed in the sidebar, with
//                                  200 tags below it that share the entries
//                                  among them (nested10k_ms, nested100k_ms),
//                                  then the main queue's work that follows
//                                  (after_nested..._ms).
//
// Goal: each within a frame (16 ms) at 10,000 entries, where the work allows,
// and growing with the entries no faster than they do (growth near 1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "platform/appkit/ModalScript.h"
#include "platform/appkit/Window.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/dispatch/Dispatch.h"
#include "settings/dialogs/TagsDialog.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/TagManager.h"

namespace {

using frelt::DataStorage;
using frelt::TableViewItem;
using frelt::TagManager;
using Clock = std::chrono::steady_clock;

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;
constexpr int kTags = 5000;
constexpr const char* kEveryone = "Everyone";

using frelt::bench::millisecondsSince;
double growth(double smallMs, double largeMs) { return frelt::bench::growthPerEntry(smallMs, kSmall, largeMs, kLarge); }

std::shared_ptr<frelt::Configuration> config() { return frelt::AppDelegate::shared()->config; }

void setUpOnce() {
    static const bool done = [] {
        const auto folder = frelt::bench::freshScratchFolder("frelt-tag-rename-bench");
        frelt::bench::useFolders(folder);
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        config()->loadConfig();
        frelt::registerInterfaceResources();
        frelt::installShellRequests();
        // As the launch does: the visible tags stand in the list as entries.
        DataStorage::shared()->setEnableDataProxies(true);
        // Renaming and removing ask first; the person ticked "do not ask again".
        config()->neverRemindMeRenameTagDialog = true;
        config()->neverRemindMeRemoveTagDialog = true;
        return true;
    }();
    (void)done;
}

// `count` entries, each with the common tag and one of 5,000 others, and
// the registry with all of them; then the rebuild a launch makes. With
// `subTags`, each entry carries one of that many tags below kParent instead.
constexpr const char* kParent = "Projects";
void fill(int count, int subTags = 0) {
    setUpOnce();
    const auto files = std::filesystem::temp_directory_path() / "frelt-tag-rename-bench-files";
    std::filesystem::create_directories(files);
    const auto store = DataStorage::shared();
    store->allData()->removeAll();
    std::vector<TableViewItem::Ptr> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string name = "Entry " + std::to_string(i);
        TableViewItem::Ptr entry;
        if (i % 2 == 0) {
            entry = TableViewItem::initForURL("https://example.org/" + std::to_string(i), name, "");
        } else {
            const auto path = files / (name + ".txt");
            if (!std::filesystem::exists(path)) std::ofstream(path) << "x";
            entry = TableViewItem::initForExternalNonSpotlightObject(path.string());
        }
        if (subTags > 0)
            entry->setTags({std::string(kParent) + "|Tag " + std::to_string(i % subTags)});
        else
            entry->setTags({"Tag " + std::to_string(i % kTags), kEveryone});
        entries.push_back(std::move(entry));
    }
    store->addToAllData(entries);
    const auto tags = TagManager::shared()->allAvailableTags();
    tags->removeAll();
    if (subTags > 0) {
        for (int i = 0; i < subTags; ++i)
            tags->append(frelt::iconTag::initWithNewName(std::string(kParent) + "|Tag " + std::to_string(i), "icon_tags"));
    } else {
        tags->append(frelt::iconTag::initWithNewName(kEveryone, "icon_star"));
        for (int i = 0; i < kTags; ++i)
            tags->append(frelt::iconTag::initWithNewName("Tag " + std::to_string(i), "icon_tags"));
    }
    store->rebuildData(frelt::RebuildDataReason::datastorageInitialize);
    platform::dispatch::waitForBackgroundIdle();
    platform::dispatch::mainqueue::drain();
    platform::dispatch::waitForBackgroundIdle();
}

double drainMain() {
    const auto start = Clock::now();
    platform::dispatch::waitForBackgroundIdle();
    while (platform::dispatch::mainqueue::drain() != 0) platform::dispatch::waitForBackgroundIdle();
    return millisecondsSince(start);
}

struct Times {
    double change = 0, afterChange = 0, close = 0, afterClose = 0;
};

// Opens the dialog over `count` entries, makes `change` as the dialog does,
// then closes the dialog.
template <class Change>
Times measure(int count, Change change) {
    fill(count);
    const auto configWindow = frelt::FreltWindow::showWindow(false, frelt::FreltWindowEnum::config);
    const auto window = frelt::FreltWindow::showWindow(false, frelt::FreltWindowEnum::tags);
    const auto dialog = window ? std::dynamic_pointer_cast<frelt::ConfigViewControllerTags>(window->contentViewController())
                               : nullptr;
    if (!dialog) return {-1, -1, -1, -1};
    drainMain();
    Times times;
    auto start = Clock::now();
    if (!change(*dialog)) return {-1, -1, -1, -1};
    times.change = millisecondsSince(start);
    times.afterChange = drainMain();
    start = Clock::now();
    window->close();
    times.close = millisecondsSince(start);
    times.afterClose = drainMain();
    if (configWindow) configWindow->close();
    drainMain();
    return times;
}

// The best of `runs` for each figure: the machine's other work only adds.
template <class Change>
Times best(int count, int runs, Change change) {
    Times out{1e9, 1e9, 1e9, 1e9};
    for (int run = 0; run < runs; ++run) {
        const Times times = measure(count, change);
        if (times.change < 0) return times;
        out.change = std::min(out.change, times.change);
        out.afterChange = std::min(out.afterChange, times.afterChange);
        out.close = std::min(out.close, times.close);
        out.afterClose = std::min(out.afterClose, times.afterClose);
    }
    return out;
}

template <class Change>
void report(benchmark::State& state, const std::string& what, Change change) {
    Times small, large;
    for (auto _ : state) {
        small = best(kSmall, 5, change);
        large = best(kLarge, 2, change);
    }
    if (small.change < 0 || large.change < 0) {
        state.SkipWithError("the change was refused");
        return;
    }
    state.counters[what + "10k_ms"] = small.change;
    state.counters[what + "100k_ms"] = large.change;
    state.counters["after_" + what + "10k_ms"] = small.afterChange;
    state.counters["after_" + what + "100k_ms"] = large.afterChange;
    state.counters["close10k_ms"] = small.close;
    state.counters["close100k_ms"] = large.close;
    state.counters["after_close10k_ms"] = small.afterClose;
    state.counters["after_close100k_ms"] = large.afterClose;
    state.counters["growth"] = growth(small.change, large.change);
}

void BM_RenameTagEveryEntryCarries(benchmark::State& state) {
    report(state, "rename", [](frelt::ConfigViewControllerTags& dialog) {
        return dialog.textFieldValueChanged(kEveryone, "Everybody");
    });
}
BENCHMARK(BM_RenameTagEveryEntryCarries)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RemoveTagEveryEntryCarries(benchmark::State& state) {
    report(state, "remove", [](frelt::ConfigViewControllerTags& dialog) {
        const auto table = dialog.tagTableView.lock();
        if (!table) return false;
        table->selectRowIndexes(platform::IndexSet{0}, false);
        dialog.configRemoveTag();
        return !TagManager::shared()->tagWithName(kEveryone);
    });
}
BENCHMARK(BM_RemoveTagEveryEntryCarries)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rename a tag folder's caption in the sidebar hands in: every tag below
// it moves, and every entry with it.
void BM_RenameTagWithManySubTags(benchmark::State& state) {
    constexpr int subTags = 200;
    const auto once = [](int count) {
        fill(count, subTags);
        drainMain();
        const auto start = Clock::now();
        const bool renamed = TagManager::shared()->renameTag(kParent, "Clients");
        Times times;
        times.change = renamed ? millisecondsSince(start) : -1;
        times.afterChange = drainMain();
        return times;
    };
    Times small{1e9, 1e9}, large{1e9, 1e9};
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            const Times times = once(kSmall);
            if (times.change < 0) small.change = -1;
            if (small.change < 0) break;
            small.change = std::min(small.change, times.change);
            small.afterChange = std::min(small.afterChange, times.afterChange);
        }
        const Times times = once(kLarge);
        large = times;
    }
    if (small.change < 0 || large.change < 0) {
        state.SkipWithError("the rename was refused");
        return;
    }
    state.counters["nested10k_ms"] = small.change;
    state.counters["nested100k_ms"] = large.change;
    state.counters["after_nested10k_ms"] = small.afterChange;
    state.counters["after_nested100k_ms"] = large.afterChange;
    state.counters["growth"] = growth(small.change, large.change);
}
BENCHMARK(BM_RenameTagWithManySubTags)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

FRELT_BENCHMARK_MAIN();
