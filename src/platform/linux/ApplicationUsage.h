#pragma once
// When each application was last seen to start, kept across runs as a
// desktop's own record of use keeps it, so that the applications used last
// are still known after the program (or the session) has restarted. One line
// per desktop entry, "SECONDS PATH" (seconds since the reference date), in
// $XDG_DATA_HOME/frelt/application-usage, written atomically. The file is
// read and written on a serial queue of its own, never on the main thread.

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform::applicationusage {

// Records, later and off the calling thread, that the desktop entries at
// `paths` started at `when`: the newest start of each is kept, but for one
// recorded more than a few minutes after `when` (the clock ran ahead then).
void record(std::vector<std::string> paths, Date when);

// The recorded dates by desktop entry path. A missing file records nothing;
// lines that are not "SECONDS PATH" are skipped. A date more than a few
// minutes ahead of the clock (recorded while the clock ran ahead) reads as
// the moment of this run's first read. Blocks on the disk: call it on a
// worker.
std::map<std::string, Date> read();

}  // namespace platform::applicationusage
