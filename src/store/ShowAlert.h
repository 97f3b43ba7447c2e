#pragma once
// The one way to tell the user about a failure the program cannot repair
// itself: a modal, informational alert with a headline, an explanation and
// one "OK" button. Callable from any thread; the alert always runs on the
// main thread, and the call returns once it has been dismissed.
//
// A background caller waits for the main queue, so it must not hold anything
// the main thread is waiting for at that moment (such as a queue the main
// thread reads from synchronously).

#include <string>

namespace frelt {

// What becomes of an alert nobody answered because the program ended on a
// signal (see keepAlertsForNextLaunch): kept for the next launch, or left
// out, for a notice that every launch gives anew while its cause is there
// (a second copy would show beside the new one, and one whose cause has
// gone would be wrong).
enum class UnansweredAlert { keptForNextLaunch, saidAnewAtNextLaunch };

void showAlert(const std::string& messageText, const std::string& informativeText,
               UnansweredAlert unanswered = UnansweredAlert::keptForNextLaunch);

// While the program ends on a signal (logout, shutdown, an interrupt) nobody
// answers an alert, and one would keep the program from ending. From this
// call on, every alert, and one that was showing when it came, is logged and
// kept in the settings instead, and the next launch shows it (but for those
// said anew at every launch). Undone only by
// the reset of the single instances (tests).
void keepAlertsForNextLaunch();
bool alertsAreKeptForNextLaunch();

// While one of these lives, the alerts kept for the next launch reach their
// file beside the settings in one write, as the last one ends. Each write
// replaces the file, and so needs room for the file it replaces as well: on
// a disk with a block left, the first alert of a quit took it and every
// later one was lost to the next launch. The quit holds one while it saves.
class KeptAlertsWrittenTogether {
public:
    KeptAlertsWrittenTogether();
    ~KeptAlertsWrittenTogether();
    KeptAlertsWrittenTogether(const KeptAlertsWrittenTogether&) = delete;
    KeptAlertsWrittenTogether& operator=(const KeptAlertsWrittenTogether&) = delete;
};

// Shows each alert that an earlier run kept, once, oldest first, and
// forgets them. Main thread.
void showAlertsKeptFromLastRun();

}  // namespace frelt
