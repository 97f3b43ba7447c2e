#pragma once
// Writing a file so that readers only ever see the old or the new content:
// the bytes go to a temporary file in the same folder, are flushed to disk,
// and the temporary file is renamed over the target; the folder is flushed
// too so that the rename survives a crash. A failure at any step removes the
// temporary file and leaves the previous file untouched.
//
// The temporary file (".<name>.tmp-XXXXXX") is locked (flock) from its
// creation until it has replaced the target, so a save that was killed on the
// way leaves an unlocked one behind: the next save, or a reader that calls
// removeStaleTemporaryFiles, removes those and never one a running save holds.
// A file system without locks or without a flush (some network and FUSE
// ones) is written all the same: what it does not offer is done without.
// One that will not rename over an existing file has the previous file
// moved aside first and removed once the new one stands in its place.
//
// A target that is a symbolic link (settings kept elsewhere by a dotfile
// manager) is written through: the link is resolved and the new file goes
// beside the file it points to, so the link stays and its target is updated.
// A link that points nowhere gets its target created; a loop of links cannot
// be written. Both are logged.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "platform/foundation/Value.h"

namespace platform {

// Whether a missing folder of the file is made: yes for the program's own
// folders; not for a place the user named (an export), where a folder that
// is gone, or a typing slip in its name, would otherwise be made anew and
// the file land where nobody looks for it.
enum class MissingFolder { create, refuse };

// Makes `folder` with whatever of its parents is missing, each folder made
// here its owner's alone (the XDG rule for the folders a program makes for
// its files), so that no umask lets others list the user's settings and
// backups. Folders that exist keep their permissions. False, with the
// reason in `ec`, when a part of the path is no folder or cannot be made.
bool createPrivateFolders(const std::filesystem::path& folder, std::error_code& ec);

// Creates the folder when missing (as createPrivateFolders does), unless told to refuse. A new file is
// readable by its owner only, as settings and documents of one user should
// be; a file replaced keeps its permissions. Returns false and,
// when `error` is given, a reason naming the file.
bool writeFileAtomically(const std::filesystem::path& path, const Data& bytes, std::string* error = nullptr,
                         MissingFolder missingFolder = MissingFolder::create);

// Removes the temporary files that interrupted saves of `path` left behind
// (our own naming only, and none that a running save holds). Returns how
// many were removed.
int removeStaleTemporaryFiles(const std::filesystem::path& path);

// The same for every file in `folder` whose name ends with `targetSuffix`:
// for files that are written once under a new name each (backups), whose
// interrupted saves no later save of the same name would ever clean up.
int removeStaleTemporaryFilesIn(const std::filesystem::path& folder, const std::string& targetSuffix);

// The file a write of `path` goes to: `path` itself, or the end of its chain
// of symbolic links. Nullopt, with the reason in `problem`, for a loop.
// `problem` also tells of a link that points nowhere.
std::optional<std::filesystem::path> resolvedWriteTarget(const std::filesystem::path& path, std::string* problem = nullptr);

namespace atomicfile {

enum class Stage { CreateTemporary, Write, Sync, Rename, Lock };

// Tests: called before each stage; a non-zero errno value makes that stage
// fail as if the system had refused it (Lock: the temporary file's flock). A failing Write stage first writes
// half of the bytes, as a full disk would. Null restores normal operation, as
// does the reset of the single instances between tests.
using FaultInjector = std::function<int(Stage stage, const std::filesystem::path& target)>;
void setFaultInjector(FaultInjector injector);

}  // namespace atomicfile

}  // namespace platform
