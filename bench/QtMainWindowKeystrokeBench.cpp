// Keystrokes in the main window's search field, the whole way to the
// screen: the key event, the filter, the table's reload with its visible
// cells made and laid out, and the window painted through the desktop
// backend (offscreen, into an image, which costs what a window's backing
// store does). Over 10,000 and 100,000 entries.
//
// Words are typed letter by letter (1 to 6 letters) and taken back, as a
// user types; every key is timed on its own. Goal: every key within the
// 16 ms frame, so the figure is the slowest key (max_ms), with the median
// beside it.
//
// The longest main-thread stall (stall_ms) is the longest single piece of
// main-thread work while typing: a key to its painted table, or the work the
// main queue runs between keys and its repaint. Twice the typing pauses for
// longer than the reachability cache holds (5 s, real time), so the keys
// after the pause find every answer stale and the refreshed answers arrive
// on the main queue. Goal: no stall longer than a frame.
//
// Each figure is given twice: in wall time (what the user waits) and in the
// main thread's own processor time (*_cpu_ms), which a busy machine does not
// inflate by running other processes in between.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtKitBackend.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"

namespace {

using namespace frelt;

// Names as people's lists have them: a few words, some shared widely.
std::string entryName(int i) {
    static const std::array<const char*, 16> first = {"Project", "Invoice", "Photo", "Notes",  "Budget", "Report",
                                                      "Recipe",  "Travel",  "Music", "Letter", "Design", "Backup",
                                                      "Server",  "Garden",  "Books", "Taxes"};
    static const std::array<const char*, 12> second = {"Alpha", "Berlin", "Summer", "draft", "final", "2024",
                                                       "Kitchen", "review", "team", "old", "new", "archive"};
    return std::string(first[std::size_t(i) % first.size()]) + " " + second[std::size_t(i / 16) % second.size()] + " " +
           std::to_string(i);
}

void fillStore(int count) {
    const auto scratch = bench::freshScratchFolder("frelt-keystroke-bench");
    setenv("HOME", scratch.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    const auto files = scratch / "files";
    std::filesystem::create_directories(files);
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 0; i < count; ++i) {
        const std::string name = entryName(i);
        if (i % 4 == 0) {
            const auto path = files / (name + ".txt");
            std::ofstream(path) << "x";
            entries.push_back(TableViewItem::initForExternalNonSpotlightObject(path.string()));
        } else {
            auto link = TableViewItem::initForURL("https://example.org/" + std::to_string(i), name, "");
            if (i % 7 == 0) link->setComment("Shared with the " + std::string(i % 2 ? "team" : "family"));
            entries.push_back(link);
        }
    }
    const auto store = DataStorage::shared();
    store->addToAllData(entries);
    store->rebuildData(RebuildDataReason::datastorageInitialize);
}

void key(std::uint16_t code, const std::string& characters) {
    const auto app = platform::Application::shared();
    app->sendEvent(platform::Event::keyEvent(platform::EventType::keyDown, code, characters, characters, 0, app->keyWindow()));
}

using Clock = std::chrono::steady_clock;

using frelt::bench::millisecondsSince;

// The main thread's own processor time in ms: on a busy machine the wall
// time of a key also holds the time other processes took the processor.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_KeystrokeToPaintedTable(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_QtMainWindowKeystrokeBench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static bool started = false;
    if (!started) {
        // One store and one window for the process: the desktop is set up once.
        fillStore(static_cast<int>(state.range(0)));
        platform::qt::installDesktop(argc, argv);
        registerInterfaceResources();
        started = true;
    } else {
        const auto store = DataStorage::shared();
        store->allData()->removeAll();
        fillStore(static_cast<int>(state.range(0)));
    }
    AppDelegate::shared()->config->windowViewStyle = 1;
    const auto manager = FreltManager::shared();
    manager->mainWindowShow();
    platform::Application::shared()->activate();
    const auto controller = manager->viewControllerMain();
    const auto window = controller->view()->window();
    QWidget* widget = window ? platform::qt::QtKitBackend::widgetOf(*window) : nullptr;
    if (!widget) {
        state.SkipWithError("the main window has no widget");
        return;
    }
    QImage frame(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&frame);

    const std::vector<std::string> words{"projec", "invoic", "summer", "backup", "design", "travel", "kitche"};
    std::vector<double> keys, keysCpu;
    // The slowest keys, named, for the table on standard error.
    struct Slow {
        std::string what;
        double ms, cpuMs;
        long rows;
    };
    std::vector<Slow> slow;
    double stall = 0, stallCpu = 0, afterPause = 0;
    long rows = 0;
    auto paint = [&] {
        widget->render(&frame);
        benchmark::ClobberMemory();
    };
    // What the main queue holds between keys (answers from the worker pool),
    // run and painted as the run loop would.
    auto betweenKeys = [&] {
        if (!platform::dispatch::mainqueue::hasPending()) return;
        const auto start = Clock::now();
        const double cpu = threadCpuMs();
        platform::dispatch::mainqueue::drain();
        paint();
        const double ms = millisecondsSince(start), cpuMs = threadCpuMs() - cpu;
        stall = std::max(stall, ms);
        stallCpu = std::max(stallCpu, cpuMs);
        slow.push_back({"(main queue)", ms, cpuMs, controller->mainTableView.lock()->numberOfRows()});
    };
    for (auto _ : state) {
        for (std::size_t w = 0; w < words.size(); ++w) {
            const bool pause = w == 2 || w == 5;
            if (pause) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5200));
            }
            const std::string& word = words[w];
            for (std::size_t step = 0; step < 2 * word.size(); ++step) {
                const auto start = Clock::now();
                const double cpu = threadCpuMs();
                if (step < word.size()) key(0, std::string(1, word[step]));
                else key(platform::keycode::deleteKey, "\x7f");
                paint();
                const double ms = millisecondsSince(start);
                keys.push_back(ms);
                keysCpu.push_back(threadCpuMs() - cpu);
                stallCpu = std::max(stallCpu, keysCpu.back());
                stall = std::max(stall, ms);
                if (pause && step == 0) afterPause = std::max(afterPause, ms);
                const long shown = controller->mainTableView.lock()->numberOfRows();
                rows += shown;
                const bool typed = step < word.size();
                const std::size_t letters = typed ? step + 1 : 2 * word.size() - step - 1;
                std::string what(1, '"');
                what.append(word, 0, letters).push_back('"');
                if (!typed) what += " (back)";
                if (pause && step == 0) what += " (after pause)";
                slow.push_back({std::move(what), ms, keysCpu.back(), shown});
                // The answers a stale key asked for arrive while the user
                // types on; here they are waited for, so that their arrival
                // is measured after every such key.
                platform::dispatch::waitForBackgroundIdle();
                betweenKeys();
            }
        }
    }
    std::sort(slow.begin(), slow.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
    std::fprintf(stderr, "%ld entries, the slowest keys:\n%-32s %8s %8s %8s\n", long(state.range(0)), "key", "ms",
                 "cpu_ms", "rows");
    for (std::size_t i = 0; i < slow.size() && i < 8; ++i)
        std::fprintf(stderr, "%-32s %8.2f %8.2f %8ld\n", slow[i].what.c_str(), slow[i].ms, slow[i].cpuMs, slow[i].rows);
    std::sort(keys.begin(), keys.end());
    std::sort(keysCpu.begin(), keysCpu.end());
    state.counters["max_cpu_ms"] = keysCpu.back();
    state.counters["median_cpu_ms"] = keysCpu[keysCpu.size() / 2];
    state.counters["stall_cpu_ms"] = stallCpu;
    state.counters["max_ms"] = keys.back();
    state.counters["median_ms"] = keys[keys.size() / 2];
    state.counters["after_pause_ms"] = afterPause;
    state.counters["stall_ms"] = stall;
    state.counters["keys"] = static_cast<double>(keys.size());
    state.counters["listed entries"] = static_cast<double>(rows) / static_cast<double>(keys.size());
    manager->closeMainWindow();
    platform::dispatch::mainqueue::drain();
}
BENCHMARK(BM_KeystrokeToPaintedTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

FRELT_BENCHMARK_MAIN();
