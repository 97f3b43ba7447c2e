#include "platform/linux/ApplicationUsage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ReadFile.h"
#include "platform/log/Log.h"

namespace platform::applicationusage {

namespace {

// Far more applications than a desktop has; the oldest go first.
constexpr std::size_t kKept = 2000;
constexpr std::uintmax_t kLargestFile = 1 << 20;
// How far a recorded start may lie after the start being recorded and still
// count as a start of this clock's, heard of late: one further ahead was
// recorded while the clock ran ahead.
constexpr double kClockSlackSeconds = 5 * 60;

const Log& usageLog() {
    static const Log log("org.frelt.platform", "applicationUsage");
    return log;
}

std::filesystem::path usageFile() { return Paths::dataHome() / Paths::programFolderName / "application-usage"; }

const std::shared_ptr<dispatch::Queue>& usageQueue() {
    static const auto queue = dispatch::Queue::makeSerial("org.frelt.applicationUsage");
    return queue;
}

// The seconds of a line, which the file holds with a decimal point whatever
// the user's language. A decimal comma is what a German or French session
// wrote into it before, and means the same point.
std::optional<double> secondsOf(std::string_view text) {
    std::string number(text);
    if (const auto comma = number.find(','); comma != std::string::npos) number[comma] = '.';
    double seconds = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, seconds);
    if (error != std::errc() || stop != end || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

std::map<std::string, Date> readFile(const std::filesystem::path& file) {
    std::map<std::string, Date> dates;
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return dates;
    std::string error;
    const auto text = readRegularFile(file, kLargestFile, &error);
    if (!text) {
        usageLog().write(LogLevel::Error, "The record of used applications cannot be read: " + error);
        return dates;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos || space + 1 >= line.size() || line[space + 1] != '/') continue;
        const auto seconds = secondsOf(std::string_view(line).substr(0, space));
        if (!seconds) continue;
        dates[line.substr(space + 1)] = Date{*seconds};
    }
    return dates;
}

}  // namespace

void record(std::vector<std::string> paths, Date when) {
    const auto file = usageFile();
    usageQueue()->async([paths = std::move(paths), when, file] {
        auto dates = readFile(file);
        bool changed = false;
        for (const auto& path : paths) {
            // A line holds one path; one that would break it is not kept.
            if (path.empty() || path.front() != '/' || path.find('\n') != std::string::npos) continue;
            auto& date = dates[path];
            // A start recorded while the clock ran ahead would otherwise
            // outrank every start after the clock was set right, and keep the
            // application first among the recent ones for good.
            if (date < when || date.secondsSinceReferenceDate > when.secondsSinceReferenceDate + kClockSlackSeconds) {
                date = when;
                changed = true;
            }
        }
        if (!changed) return;
        std::vector<std::pair<Date, std::string>> newestFirst;
        for (const auto& [path, date] : dates) newestFirst.emplace_back(date, path);
        std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
        if (newestFirst.size() > kKept) newestFirst.resize(kKept);
        std::string text;
        char seconds[64];
        for (const auto& [date, path] : newestFirst) {
            const auto written = std::to_chars(seconds, seconds + sizeof seconds, date.secondsSinceReferenceDate,
                                               std::chars_format::fixed, 3);
            if (written.ec != std::errc()) continue;
            text += std::string(seconds, written.ptr) + " " + path + "\n";
        }
        std::string error;
        if (!writeFileAtomically(file, Data(text.begin(), text.end()), &error))
            usageLog().write(LogLevel::Error, "The record of used applications cannot be written: " + error);
    });
}

// The file is only ever replaced whole: a read needs no turn on the queue.
std::map<std::string, Date> read() {
    // A start recorded while the clock ran ahead, still ahead of the clock
    // now, came before this run whatever its date says: it is taken as made
    // when this run first read the record, so the applications started since
    // come before it among the recent ones (the record keeps its date until
    // the application starts again). The moment is the same at every read,
    // so a later read moves it no further. Starts of this run are never
    // ahead of now, however long it has run.
    static const Date firstRead = Date::now();
    const double now = Date::now().secondsSinceReferenceDate;
    auto dates = readFile(usageFile());
    for (auto& [path, date] : dates)
        if (date.secondsSinceReferenceDate > now + kClockSlackSeconds) date = firstRead;
    return dates;
}

}  // namespace platform::applicationusage
