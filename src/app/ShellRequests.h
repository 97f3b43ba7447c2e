#pragma once
// The shell's side of what the layers below the windows ask of them: the
// main window for the store, the sources and the hotkeys, the link dialog for
// the URL handler. Installed at the start of the launch; installing again
// replaces the old with fresh ones.

namespace frelt {

void installShellRequests();

}  // namespace frelt
