#include "store/WorkerLooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/TimelyLooks.h"

namespace frelt {
namespace {

using Clock = std::chrono::steady_clock;

// Looks of all runs that went past their time and have not ended.
std::atomic<std::size_t> overdueCount{0};

struct Run {
    Run(std::size_t count, WorkerLooks::Look look, WorkerLooks::Apply apply)
        : count(count), look(std::move(look)), apply(std::move(apply)) {}

    const std::size_t count;
    const WorkerLooks::Look look;
    const WorkerLooks::Apply apply;
    // Workers side by side while none is overdue.
    std::size_t wanted = 1;

    std::mutex m;
    // Tells the overseer that a worker ended, or came back from an overdue look.
    std::condition_variable changed;
    struct Worker {
        // When its look began; none between looks and while it waits for a
        // thread of the pool (only the disk's time counts).
        std::optional<Clock::time_point> lookBegan;
        bool overdue = false;
    };
    std::deque<Worker> workers;
    // The first place no worker has claimed.
    std::size_t next = 0;
    // Workers started and not ended, less those whose look is overdue.
    std::size_t running = 0;
    // Places answered and not yet handed to the main queue; since when.
    std::vector<std::uint32_t> ready;
    std::optional<Clock::time_point> readySince;
    // A hand-over waits on the main queue: answers that come meanwhile join it.
    bool handOverQueued = false;

    // Nothing left but overdue looks: each hands its answer over as it ends.
    bool quiet() const { return next >= count && running == 0; }
};

// With the run's lock held.
void handOver(const std::shared_ptr<Run>& run) {
    if (run->ready.empty() || run->handOverQueued) return;
    run->handOverQueued = true;
    platform::dispatch::Queue::main()->async([run] {
        std::vector<std::uint32_t> answered;
        {
            std::lock_guard lock(run->m);
            answered.swap(run->ready);
            run->readySince.reset();
            run->handOverQueued = false;
        }
        run->apply(answered);
    });
}

void work(const std::shared_ptr<Run>& run, std::size_t slot) {
    std::unique_lock lock(run->m);
    while (run->next < run->count) {
        const std::size_t i = run->next++;
        run->workers[slot].lookBegan = Clock::now();
        lock.unlock();
        run->look(i);
        const auto ended = Clock::now();
        lock.lock();
        Run::Worker& worker = run->workers[slot];
        worker.lookBegan.reset();
        run->ready.push_back(static_cast<std::uint32_t>(i));
        if (!run->readySince) run->readySince = ended;
        if (worker.overdue) {
            // Late, and alone: its answer goes at once. The worker is one
            // of the run's again and takes what is left, if anything.
            worker.overdue = false;
            overdueCount.fetch_sub(1, std::memory_order_relaxed);
            ++run->running;
            handOver(run);
            run->changed.notify_all();
        }
    }
    --run->running;
    if (run->quiet()) handOver(run);
    lock.unlock();
    run->changed.notify_all();
}

// With the run's lock held.
void startWorker(const std::shared_ptr<Run>& run) {
    const std::size_t slot = run->workers.size();
    run->workers.emplace_back();
    ++run->running;
    platform::dispatch::Queue::global()->async([run, slot] { work(run, slot); });
}

// Watches the run's looks until nothing is left but overdue ones: marks a
// look overdue once it has taken longer than a disk that answers takes,
// hands over what has been answered, and has another worker take over the
// places not claimed yet.
void oversee(const std::shared_ptr<Run>& run) {
    std::unique_lock lock(run->m);
    while (!run->quiet()) {
        const auto now = Clock::now();
        // Woken at least this often, also to see a worker's first look begin.
        auto wake = now + platform::folderAnswerTime;
        bool handOverNow = false;
        for (Run::Worker& worker : run->workers) {
            if (!worker.lookBegan || worker.overdue) continue;
            const auto due = *worker.lookBegan + platform::folderAnswerTime;
            if (due > now) {
                wake = std::min(wake, due);
                continue;
            }
            worker.overdue = true;
            --run->running;
            overdueCount.fetch_add(1, std::memory_order_relaxed);
            handOverNow = true;
        }
        if (run->readySince && !run->handOverQueued) {
            const auto due = *run->readySince + platform::folderAnswerTime;
            if (due <= now) handOverNow = true;
            else wake = std::min(wake, due);
        }
        if (handOverNow) handOver(run);
        while (run->next < run->count && run->running < run->wanted &&
               overdueCount.load(std::memory_order_relaxed) < WorkerLooks::maxOverdueLooks)
            startWorker(run);
        if (run->quiet()) break;
        run->changed.wait_until(lock, wake);
    }
}

}  // namespace

void WorkerLooks::start(std::size_t count, Look look, Apply apply) {
    if (count == 0) return;
    auto run = std::make_shared<Run>(count, std::move(look), std::move(apply));
    run->wanted = std::min(startWorkers, (count + placesPerWorker - 1) / placesPerWorker);
    std::lock_guard lock(run->m);
    for (std::size_t w = 0; w < run->wanted; ++w) startWorker(run);
    // A single look holds nothing but itself: nobody need watch it.
    if (count > 1) platform::dispatch::Queue::global()->async([run] { oversee(run); });
}

std::size_t WorkerLooks::overdueLooks() { return overdueCount.load(std::memory_order_relaxed); }

}  // namespace frelt
