#pragma once
// Looks at many entries' files on the worker pool, so that an entry whose
// disk does not answer (a network volume, a disk asleep, an automounted
// folder) holds only itself.
//
// A few workers claim the places one at a time from a shared index. A look
// that has not ended within platform::folderAnswerTime keeps its worker and
// its one place; another worker takes over the places not yet claimed. The
// answers go to the main queue as they come, in batches: what has ended is
// handed over once every place is claimed and every look not overdue has
// ended, once a look goes overdue, once an answer has waited as long, and
// when an overdue look ends at last. A batch asked for while an earlier one
// still waits for the main queue joins it, so the main thread takes one turn
// for many answers, however fast they come.
//
// Bounds: a run starts at most `startWorkers` workers (one for each
// `placesPerWorker` places), and hands the rest over to another worker only
// while fewer than `maxOverdueLooks` looks of all runs are overdue: a disk
// that does not answer for a great many entries holds that many workers of
// the pool, not one per entry. Past that, the rest waits for an overdue look
// to end, and what has been answered is applied meanwhile.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace frelt {

class WorkerLooks {
public:
    // The look at place `i`, on a worker: it keeps its answer where the
    // caller keeps the answers, at `i`; each place is looked at once.
    using Look = std::function<void(std::size_t i)>;
    // On the main queue: the places whose looks ended since the last call.
    // Their answers, written by the looks, are there to read.
    using Apply = std::function<void(const std::vector<std::uint32_t>& answered)>;

    static constexpr std::size_t placesPerWorker = 4096;
    static constexpr std::size_t startWorkers = 4;
    static constexpr std::size_t maxOverdueLooks = 16;

    // Looks at places 0 to count - 1. Any thread.
    static void start(std::size_t count, Look look, Apply apply);

    // The looks of all runs that are overdue now.
    static std::size_t overdueLooks();
};

}  // namespace frelt
