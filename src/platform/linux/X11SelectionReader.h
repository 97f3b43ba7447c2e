#pragma once
// Reads another program's X selection (CLIPBOARD or PRIMARY) on a connection
// of its own, with a deadline: the toolkit's own reading holds the main
// thread until the owner answers, for seconds when it hangs or has died
// while asked. Blocks its caller: run it on a worker.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Pasteboard.h"

namespace platform::x11 {

// The targets the owner offers that `wanted` takes, each with its bytes
// (a target that fails or comes late is left out). The text the owner offers
// as UTF8_STRING comes as "text/plain;charset=utf-8" when it offers no such
// type itself. Empty when nobody owns the selection or the owner did not
// answer in time; none when there is no X display to ask.
std::optional<std::vector<MimeEntry>> readSelection(const std::string& selection,
                                                    const std::function<bool(const std::string& target)>& wanted,
                                                    std::chrono::milliseconds deadline);

}  // namespace platform::x11
