#pragma once
// What the export, the CSV list and the diagnostics report share when they
// write a file the user chose: the save panel, and the access request for a
// file that already exists there.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"

namespace frelt {

// A file being written (an export, the CSV list, the report, a backup):
// begun as soon as the user has chosen the file, and held by every step
// that leads to the file, on the main thread and on the worker that writes
// it, until it is written and what the user is to be told was told, or the
// write has ended otherwise. A quit waits for the writes under way, since
// ending the process before or halfway would lose a file the user asked
// for, without a word, and leave its temporary file behind.
class FileWrite;
using FileWriteUnderWay = std::shared_ptr<FileWrite>;
FileWriteUnderWay beginFileWrite(const std::string& path);

// The file the user chose to save to, its write under way from that moment.
struct ChosenFile {
    platform::URL url;
    FileWriteUnderWay writing;
};

// Runs a save panel for one file of `extension` (no other types, folders may
// be created) modally; the chosen file, or none when the user cancelled.
std::optional<ChosenFile> chooseFileToSave(const std::string& extension);

// Runs `write` on the main thread when nothing exists at the file yet. Over
// an existing file it first asks for read-write access (asking the user
// when needed and keeping the grant) and writes only when that succeeds,
// inside the granted access; a refusal ends silently. The location is looked
// at on a worker first (the folder chosen may be on a disk that does not
// answer), so `write` runs later, never before this returns. `write` is
// handed the write under way, to hold until the file is written. A quit
// asks nobody: it writes where access is granted as it stands, and says
// that it did not where it is not.
void writeWhenPermitted(ChosenFile file, std::function<void(FileWriteUnderWay)> write);

// Runs `step` of a write on the main thread: from the main queue, or from a
// quit's wait, which would otherwise wait for a step that the main queue
// never runs again. `atQuit` says which. The step is to hold its write under
// way, so that the write ends with it (or later) and not before.
void continueFileWrite(std::function<void(bool atQuit)> step);

// Waits until no write is under way, at most `timeout` (a disk that does not
// answer), running their steps for the main thread meanwhile. Answers the
// writes that did not end, each as its file's path and why Frelt quits
// without it. Main thread.
std::vector<std::string> finishFileWritesUnderWay(std::chrono::milliseconds timeout);

// The parts with `separator` between them.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);

// One message, taken as it is, in the log category of export and import, at
// default or error level.
void logExchange(const std::string& message);
void logExchangeError(const std::string& message);

}  // namespace frelt
