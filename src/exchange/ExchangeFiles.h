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

// Runs a save panel for one file of `extension` (no other types, folders may
// be created) modally; the chosen URL, or none when the user cancelled.
std::optional<platform::URL> chooseFileToSave(const std::string& extension);

// Runs `write` on the main thread when nothing exists at `url` yet. Over an
// existing file it first asks for read-write access (asking the user when
// needed and keeping the grant) and writes only when that succeeds, inside
// the granted access; a refusal ends silently. The location is looked at on
// a worker first (the folder chosen may be on a disk that does not answer),
// so `write` runs later, never before this returns.
void writeWhenPermitted(const platform::URL& url, std::function<void()> write);

// A file being written on a worker (an export, the CSV list, the report):
// begun before the worker is asked, and held by it until the file is
// written or the write has failed. A quit waits for the writes under way,
// since ending the process halfway would lose a file the user asked for,
// and leave its temporary file behind.
using FileWriteUnderWay = std::shared_ptr<void>;
FileWriteUnderWay beginFileWrite();
// Waits until no write is under way, at most `timeout` (a disk that does not
// answer); false when one still is. Main thread.
bool finishFileWritesUnderWay(std::chrono::milliseconds timeout);

// The parts with `separator` between them.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);

// One message, taken as it is, in the log category of export and import, at
// default or error level.
void logExchange(const std::string& message);
void logExchangeError(const std::string& message);

}  // namespace frelt
