#pragma once
// Looks at folders on workers, and waits for them only while their disks
// answer: a look that has made no progress for `answerTime` is on a disk
// that is waking up or does not answer (a hung network volume, a disk asleep): the caller goes on
// without it, the look goes on by itself, and its end is told to
// `lateAnswer`, so the caller can look again then.
//
// Each folder is looked at on a worker of its own, and a look still under
// way from an earlier call is not begun again: a hung disk holds one worker
// per folder, not one per call. Only the disk's time counts: a look still
// waiting for a worker (the pool busy with an import) is waited for.
//
// One call at a time per object (each caller keeps its own on a serial
// queue); the looks themselves run on any worker.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/Dispatch.h"

namespace platform {

// A folder on a local disk answers in microseconds; one that has not within
// this time is on a disk that is waking up or does not answer.
inline constexpr std::chrono::milliseconds folderAnswerTime{200};

template <class Answer>
class TimelyLooks {
public:
    using Clock = std::chrono::steady_clock;
    // Called by a look after each step that the disk answered: a long look
    // at a folder that keeps answering is waited for.
    using Progress = std::function<void()>;
    using Look = std::function<Answer(const std::string& folder, const Progress& progress)>;

    explicit TimelyLooks(std::chrono::milliseconds answerTime = folderAnswerTime) : state_(std::make_shared<State>(answerTime)) {}

    // The answers of `folders`, in their order: none for a folder whose
    // look did not answer in time.
    std::vector<std::optional<Answer>> answers(const std::vector<std::string>& folders, Look look,
                                               std::function<void()> lateAnswer) const {
        const auto state = state_;
        std::vector<std::string> begun;
        {
            std::lock_guard lock(state->m);
            for (const auto& folder : folders)
                if (state->looking.try_emplace(folder).second) begun.push_back(folder);
        }
        for (const auto& folder : begun)
            dispatch::Queue::global()->async([state, folder, look, lateAnswer] {
                const auto progress = [&state, &folder] {
                    {
                        std::lock_guard lock(state->m);
                        state->looking[folder] = Clock::now();
                    }
                    state->changed.notify_all();
                };
                progress();
                Answer answer = look(folder, progress);
                bool late = false;
                {
                    std::lock_guard lock(state->m);
                    state->looking.erase(folder);
                    state->answered.insert_or_assign(folder, std::move(answer));
                    late = state->awaited.erase(folder) > 0;
                }
                state->changed.notify_all();
                if (late && lateAnswer) lateAnswer();
            });
        std::unique_lock lock(state->m);
        for (;;) {
            bool unanswered = false, allBegun = true;
            Clock::time_point deadline{};
            for (const auto& folder : folders) {
                const auto it = state->looking.find(folder);
                if (it == state->looking.end()) continue;
                unanswered = true;
                if (it->second) deadline = std::max(deadline, *it->second + state->answerTime);
                else allBegun = false;
            }
            if (!unanswered || (allBegun && Clock::now() >= deadline)) break;
            if (allBegun) state->changed.wait_until(lock, deadline);
            else state->changed.wait_for(lock, state->answerTime);
        }
        std::vector<std::optional<Answer>> out;
        out.reserve(folders.size());
        for (const auto& folder : folders) {
            if (state->looking.count(folder)) {
                state->awaited.insert(folder);
                out.emplace_back();
            } else if (const auto it = state->answered.find(folder); it != state->answered.end()) {
                out.emplace_back(std::move(it->second));
                state->answered.erase(it);
            } else {
                out.emplace_back();  // a folder named twice: its answer went to the first
            }
        }
        return out;
    }

private:
    struct State {
        explicit State(std::chrono::milliseconds answerTime) : answerTime(answerTime) {}
        const std::chrono::milliseconds answerTime;
        std::mutex m;
        // Told when a look begins, makes progress or ends.
        std::condition_variable changed;
        // Folders whose look has not ended, with when it last made progress
        // (none: waiting for a worker).
        std::map<std::string, std::optional<Clock::time_point>> looking;
        // Of those, the ones a call went on without: their end is told.
        std::set<std::string> awaited;
        // Answers not yet taken by the call that waits for them.
        std::map<std::string, Answer> answered;
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform
