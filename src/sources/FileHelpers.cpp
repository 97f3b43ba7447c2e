/*
 * Answers questions about files by looking at the disk anew on each call, and runs programs and
 * splits their output into lines. The status queries go through statusOf, which announces the path
 * to the disk-look hook first and gives nothing for what cannot be reached; callers turn that into
 * false, no value or a default status. A desktop entry of type Application counts as an
 * application, and this is tested before the plainer file kinds. One definition of a line break
 * serves both the output lines and the test for a URL scheme.
 */
#include "sources/FileHelpers.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/foundation/DiskLook.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RawValue.h"
#include "platform/foundation/Text.h"
#include "store/Logging.h"

namespace frelt {
namespace {

// Both directions of the conversion read this one table, so a new kind needs a row here and a
// larger size than 5.
inline constexpr platform::RawValueTable<FileObjectKind, 5> fileObjectKinds{{{
    {FileObjectKind::file, "file"},
    {FileObjectKind::folder, "folder"},
    {FileObjectKind::application, "application"},
    {FileObjectKind::other, "other"},
    {FileObjectKind::unreachable, "unreachable"},
}}};

// A desktop entry larger than this is no application we would launch; it is
// not read at all.
constexpr off_t maximumDesktopEntrySize = 1 << 20;

// The status of what a file URL leads to, links followed.
std::optional<struct stat> statusOf(const platform::URL& url) {
    if (!url.isFileURL()) return std::nullopt;
    const std::string path = url.path();
    if (path.empty()) return std::nullopt;
    // Must come before stat, so that the hook hears of the path before the disk is touched.
    willLookAtDisk(path);
    struct stat st {};
    // The causes are not told apart: a missing file, a dangling link and a folder without search
    // permission all give nothing.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The length test guards the subtraction: for ".desk" and ".desktop", 5 - 8 would wrap round
    // to a huge offset. Upper and lower case count as different.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isApplicationDesktopEntry(const std::string& path, const struct stat& st) {
    // The cheap tests come before the file is opened. A size of exactly 1048576 bytes is still
    // accepted.
    if (!S_ISREG(st.st_mode) || st.st_size > maximumDesktopEntrySize || !endsWith(path, ".desktop")) return false;
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), &g_key_file_free);
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &error)) {
        // Frees the error; the pointer is null again afterwards, as GLib requires of one passed to
        // a call.
        g_clear_error(&error);
        return false;
    }
    // The raw value: Type is not localized, and escapes have no place in it.
    gchar* type = g_key_file_get_value(file.get(), "Desktop Entry", "Type", &error);
    // A missing group or key sets the error and leaves `type` null, which makes the answer false
    // below.
    g_clear_error(&error);
    const bool application = type && std::string_view(type) == "Application";
    // Freed only after the comparison, which looks into the same memory; g_free accepts null.
    g_free(type);
    return application;
}

// The file-system type recorded for a device in the mount table, or empty.
std::string mountedFileSystemType(dev_t device) {
    // If the table cannot be opened, the loop does not run and the result is empty. A line such as
    // "41 28 0:52 / /mnt/a rw shared:1 - fuse.sshfs host:/ rw" gives the numbers "0:52" and the
    // type "fuse.sshfs".
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line;
    std::string found;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted) continue;
        // The number of fields before the separator varies, so the type is found from the
        // separator and not by counting.
        const auto separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        std::istringstream rest(line.substr(separator + 3));
        rest >> found;  // the last mount of the device wins, as it hides earlier ones
    }
    return found;
}

bool isNetworkFileSystem(const std::string& path, dev_t device) {
    struct statfs fs {};
    // A failed query counts as not being a network file system.
    if (::statfs(path.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x5346414FUL:  // AFS
        case 0x6B414653UL:  // kAFS
        case 0x73757245UL:  // Coda
        case 0x564CUL:      // NCP
        case 0x00C36400UL:  // Ceph
            return true;
        case 0x65735546UL: {  // FUSE: the mount table names the kind
            const std::string type = mountedFileSystemType(device);
            // Searched for as part of the type: "fuse.sshfs" contains "sshfs" and is remote, while
            // "fuseblk" contains none of these and is local.
            for (const char* remote : {"sshfs", "rclone", "s3fs", "smb", "nfs", "davfs", "gvfsd-fuse", "curlftpfs"}) {
                if (type.find(remote) != std::string::npos) return true;
            }
            return false;
        }
        default:
            return false;
    }
}


// Needs i < text.size(), and sets `length` only when the answer is true. A carriage return
// followed by a line feed counts as two breaks of one byte each.
bool isLineBreakAt(const std::string& text, std::size_t i, std::size_t& length) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x0A && c <= 0x0D) {
        length = 1;
        return true;
    }
    // U+0085 is C2 85; U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
        length = 2;
        return true;
    }
    // The size is tested before the following bytes are read, so a sequence cut off at the end of
    // the text is no break.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if (last == 0xA8 || last == 0xA9) {
            length = 3;
            return true;
        }
    }
    return false;
}

// The byte offset where a line break ends, searching back from `end`.
std::size_t lineBreakStartingBefore(const std::string& text, std::size_t end, std::size_t begin) {
    for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        // Keeps the search from reaching back past `begin`, and end - length from wrapping below
        // zero.
        if (end < begin + length) break;
        std::size_t found = 0;
        // The break found must have just the length tried, so that it ends at `end`. For "a"
        // followed by E2 80 A8 and an end of 4, offsets 3 and 2 do not match, offset 1 does with
        // length 3, and the result is 1.
        if (isLineBreakAt(text, end - length, found) && found == length) return end - length;
    }
    // An unchanged `end` means that no break ends there; outputLines stops trimming on it.
    return end;
}

}  // namespace

const char* rawValue(FileObjectKind kind) { return fileObjectKinds.rawValue(kind); }

std::optional<FileObjectKind> fileObjectKindFromRawValue(std::string_view raw) {
    return fileObjectKinds.fromRawValue(raw);
}

void setDiskLookHookForTesting(DiskLookHook hook) { platform::disklook::setHookForTesting(std::move(hook)); }

void willLookAtDisk(const std::string& path) { platform::disklook::willLook(path); }

bool isReachable(const platform::URL& url) { return statusOf(url).has_value(); }

bool isFileReachable(const std::string& path) {
    if (path.empty()) return false;
    return isReachable(platform::URL::fileURL(path));
}

bool isInMissingFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // A bare name has no folder to ask about, and the root is taken as present. "/a/b.txt" goes on
    // to ask for "/a"; "/b.txt" and "b.txt" give false.
    if (slash == std::string::npos || slash == 0) return false;
    return !isFileReachable(path.substr(0, slash));
}

// Trims line breaks at both ends, then splits at line feeds only and keeps blank lines inside.
// "\na\n\nb\r\n" gives "a", "" and "b". Empty text gives one empty line, whereas bytes that are
// not UTF-8 give no lines at all.
std::vector<std::string> outputLines(const platform::Data& data) {
    std::string text(data.begin(), data.end());
    if (!platform::text::isValidUTF8(text)) return {};
    std::size_t begin = 0;
    std::size_t end = text.size();
    for (std::size_t length = 0; begin < end && isLineBreakAt(text, begin, length);) begin += length;
    for (std::size_t start; begin < end && (start = lineBreakStartingBefore(text, end, begin)) != end;) end = start;
    std::vector<std::string> lines;
    std::size_t from = begin;
    for (;;) {
        const std::size_t at = text.find('\n', from);
        // A line feed at or after `end` belongs to the trimmed tail, so the rest up to `end` is
        // the last line.
        if (at == std::string::npos || at >= end) {
            lines.push_back(text.substr(from, end - from));
            break;
        }
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

ExecutableOutput runExecutable(const std::string& path, const std::vector<std::string>& arguments,
                               std::optional<std::chrono::milliseconds> timeout) {
    const platform::URL url = platform::URL::fileURL(path);
    // An unreachable program and one that fails to start both return a default result; only the
    // second is logged.
    if (path.empty() || !isReachable(url)) return {};

    std::string launchError;
    platform::Process::Options options;
    options.timeout = timeout;
    const auto result = platform::Process::run(url.path(), arguments, options, &launchError);
    if (!result) {
        frelt::log(LogCategory::shortcuts, LogLevel::Default, "Task creation failed with error: %{public}@ items", launchError);
        return {};
    }
    ExecutableOutput output;
    output.output = outputLines(result->standardOutput);
    output.error = outputLines(result->standardError);
    output.status = result->terminationStatus;
    // Text that is not UTF-8 leaves its list of lines empty; these flags give the reason for it.
    const auto notText = [](const platform::Data& data) {
        return !platform::text::isValidUTF8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    };
    output.outputNotText = notText(result->standardOutput);
    output.errorNotText = notText(result->standardError);
    // A run that timed out still fills in the other fields, so callers have to look at this flag
    // as well.
    output.timedOut = result->timedOut;
    return output;
}

bool hasURLScheme(const std::string& text) {
    // What the pattern "^(.*:).*" matches as a whole: a ":" somewhere, and no
    // line break anywhere, since "." matches none. Asked of every link entry
    // a load decodes, so it is answered without a regular expression.
    bool colon = false;
    for (std::size_t i = 0, length = 0; i < text.size(); ++i) {
        if (isLineBreakAt(text, i, length)) return false;
        // No early return here, since a later line break still makes the answer false: "a:b" is
        // true, "a:b\nc" is not.
        if (text[i] == ':') colon = true;
    }
    return colon;
}

bool isExecutableFile(const std::string& path) {
    if (path.empty()) return false;
    const platform::URL url = platform::URL::fileURL(path);
    const auto st = statusOf(url);
    if (!st) return false;
    // An application's desktop entry counts as executable even without execute permission, so it
    // is tested before access.
    if (isApplicationDesktopEntry(url.path(), *st)) return true;
    return ::access(url.path().c_str(), X_OK) == 0;
}

bool isApplication(const platform::URL& url) {
    const auto st = statusOf(url);
    return st && isApplicationDesktopEntry(url.path(), *st);
}

bool isPackage(const platform::URL&) { return false; }

bool isDirectory(const platform::URL& url) {
    const auto st = statusOf(url);
    return st && S_ISDIR(st->st_mode);
}

bool isRegularFile(const platform::URL& url) {
    const auto st = statusOf(url);
    return st && S_ISREG(st->st_mode);
}

bool isOnLocalVolume(const platform::URL& url) {
    const auto st = statusOf(url);
    // What cannot be reached is not local either, but a file whose file system cannot be queried
    // counts as local.
    return st && !isNetworkFileSystem(url.path(), st->st_dev);
}

std::optional<platform::URL> volumeURL(const platform::URL& url) {
    if (!statusOf(url)) return std::nullopt;
    // Links are resolved first, so that climbing by cutting off names passes through the real
    // parent folders. realpath allocates the result, hence std::free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(url.path().c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    std::string current = resolved.get();
    struct stat st {};
    if (::stat(current.c_str(), &st) != 0) return std::nullopt;
    const dev_t device = st.st_dev;
    if (!S_ISDIR(st.st_mode)) {
        // A file mounted on its own (a bind mount) is its own volume.
        const std::string folder = current.substr(0, std::max<std::size_t>(1, current.rfind('/')));
        struct stat folderStatus {};
        if (::stat(folder.c_str(), &folderStatus) != 0 || folderStatus.st_dev != device) {
            return platform::URL::fileURL(current);
        }
        current = folder;
    }
    // Climb while the parent still lies on the same device: the last folder
    // reached is where the volume is mounted.
    while (current != "/") {
        const auto slash = current.rfind('/');
        const std::string parent = slash == 0 ? "/" : current.substr(0, slash);
        struct stat parentStatus {};
        // A parent that cannot be examined ends the climb too. With a volume mounted at
        // "/mnt/disk", "/mnt/disk/a" climbs to "/mnt/disk", finds "/mnt" on another device and
        // stops there.
        if (::stat(parent.c_str(), &parentStatus) != 0 || parentStatus.st_dev != device) break;
        current = parent;
    }
    return platform::URL::fileURL(current, true);
}

FileObjectKind fileObjectKind(const platform::URL& url) { return fileObjectStatus(url).kind; }

// The application test must stay ahead of the one for regular files, since such a desktop entry is
// a regular file as well.
FileObjectStatus fileObjectStatus(const platform::URL& url) {
    const auto st = statusOf(url);
    if (!st) return {};
    FileObjectStatus status;
    // 12 seconds and 500000000 nanoseconds give 12.5. A double cannot hold present-day times to
    // the nanosecond, so the last digits are rounded.
    const double seconds = static_cast<double>(st->st_mtim.tv_sec) + static_cast<double>(st->st_mtim.tv_nsec) / 1e9;
    status.modificationDate = platform::Date::fromUnixTime(seconds);
    // There are no packages here, so nothing reachable is a package file.
    if (isApplicationDesktopEntry(url.path(), *st)) status.kind = FileObjectKind::application;
    else if (S_ISDIR(st->st_mode)) status.kind = FileObjectKind::folder;
    else if (S_ISREG(st->st_mode)) status.kind = FileObjectKind::file;
    else status.kind = FileObjectKind::other;
    return status;
}

}  // namespace frelt
