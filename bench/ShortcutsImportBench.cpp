// The shortcuts import of a long listing: a stand-in tool lists 2,000 and
// 20,000 names beside 10,000 other entries. The tool runs on a worker; what
// is timed is what the import then holds the main thread for, as the
// listing is taken into the store, once with every name new and once again
// with every name there already. Each run prints the growth: the cost per
// name at 20,000 over the cost per name at 2,000 (goal: near 1; an import
// that walks every entry for each name gives 10, and its window stops
// answering for minutes on such a listing).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "sources/discovery/Shortcuts.h"
#include "store/DataStorage.h"

namespace {

namespace fs = std::filesystem;
using frelt::DataStorage;
using frelt::TableViewItem;
using Clock = std::chrono::steady_clock;

constexpr int kSmall = 2000;
constexpr int kLarge = 20000;
constexpr int kOtherEntries = 10000;

fs::path root() {
    static const fs::path folder = frelt::bench::freshScratchFolder("frelt-shortcuts-bench");
    return folder;
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    frelt::bench::useFolders(root());
    const auto tool = root() / "shortcuts";
    std::ofstream(tool) << "#!/bin/sh\ncat '" << (root() / "listing").string() << "'\n";
    fs::permissions(tool, fs::perms::owner_all);
    frelt::Shortcuts::shared()->shortcutCommand = tool.string();
}

void list(int names) {
    std::ofstream listing(root() / "listing");
    for (int i = 0; i < names; ++i) listing << "Shortcut number " << i << "\n";
}

void fillStore() {
    const auto store = DataStorage::shared();
    store->allData()->removeAll();
    for (int i = 0; i < kOtherEntries; ++i)
        store->addToAllData(
            TableViewItem::initForURL("https://example.org/page/" + std::to_string(i), "Page " + std::to_string(i), ""));
}

// Milliseconds the import holds the main thread once the tool has listed
// `names` names; -1 when not every name became an entry.
double importHold(int names) {
    list(names);
    frelt::Shortcuts::shared()->importShortcuts();
    platform::dispatch::waitForBackgroundIdle(std::chrono::seconds(60));
    const auto start = Clock::now();
    platform::dispatch::mainqueue::drain();
    const double held = frelt::bench::millisecondsSince(start);
    const auto count = DataStorage::shared()->allData()->count();
    return count == static_cast<std::size_t>(kOtherEntries + names) ? held : -1;
}

void BM_ImportLongListing(benchmark::State& state) {
    setUp();
    double small = 0, large = 0, smallAgain = 0, largeAgain = 0;
    for (auto _ : state) {
        fillStore();
        small = importHold(kSmall);
        smallAgain = importHold(kSmall);
        fillStore();
        large = importHold(kLarge);
        largeAgain = importHold(kLarge);
        if (small < 0 || large < 0 || smallAgain < 0 || largeAgain < 0) {
            state.SkipWithError("a listed name did not become an entry");
            return;
        }
    }
    DataStorage::shared()->allData()->removeAll();
    state.counters["import2k_ms"] = small;
    state.counters["import20k_ms"] = large;
    state.counters["again2k_ms"] = smallAgain;
    state.counters["again20k_ms"] = largeAgain;
    state.counters["growth"] = frelt::bench::growthPerEntry(small, kSmall, large, kLarge);
    state.counters["growth_again"] = frelt::bench::growthPerEntry(smallAgain, kSmall, largeAgain, kLarge);
}
BENCHMARK(BM_ImportLongListing)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

FRELT_BENCHMARK_MAIN();
