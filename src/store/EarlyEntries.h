#pragma once
// The stored entries decoded ahead of loading: the start decodes them on a
// worker while the toolkit starts, right after the settings file is read,
// and loading takes the result instead of decoding the archive on the main
// thread.
//
// Loading takes it only where that changes nothing: the store is the one
// decoded from, the entries' archive under it is still the very bytes that
// were decoded, the archive could be read, and debug logging was off all
// along (decoding writes its lines only when it is on). Anything else (an
// archive changed or removed meanwhile, a damaged one, logging on) is
// decoded by loading as it always is.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"

namespace frelt::earlyEntries {

// Sets up a decode that loading will wait for and returns the work that does
// it, to be run once on a worker with the store to read. Work let go without
// having run counts as done with nothing decoded. A later prepare() replaces
// a decode not taken yet.
std::function<void(const std::shared_ptr<platform::UserDefaults>&)> prepare();

// prepare()'s work, run on the worker pool with `defaults`.
void start(std::shared_ptr<platform::UserDefaults> defaults);

// The decoded archive for `defaults`, once, under the conditions above:
// waits for a decode still under way. Nothing when none was set up, or when
// loading must decode by itself.
std::optional<platform::UnarchiveResult> take(const platform::UserDefaults& defaults);

// Work of the main thread's that the start can do at any time before the
// first showing: take() runs it, once, when it finds the decode still under
// way, so that the main thread does it instead of waiting. Left undone
// otherwise (a start with few entries decodes them at once).
void whileWaiting(std::function<void()> work);

}  // namespace frelt::earlyEntries
