#pragma once
// Keeps the application search's folders readable: for each search scope it
// checks whether the program may read the folder and, where only a grant
// allows it, begins using the grant and keeps it in use until the scopes are
// set again. Nothing is handed back; each outcome is only logged, and the
// search keeps every reachable scope whatever the outcome.
//
// A scope may lie on a disk that does not answer (a network volume, a disk
// asleep): setScopes looks at the scopes on workers, and the main thread
// decides on each (an alert, the permission panel) once its disk has answered.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "sources/access/SandboxFileAccess.h"
#include "store/SynchronizedDictionary.h"

namespace frelt {

class SpotlightQueryCoreSandboxAccess {
public:
    using Map = SynchronizedDictionary<platform::URL, platform::URL>;

    SpotlightQueryCoreSandboxAccess();

    // Begins what the scope needs. A scope already begun is ended first, so
    // no access is ever left running without its record. Meets the disk.
    void beginScopeAccess(const platform::URL& scope);
    // Main thread: ends every access and begins what each of the scopes
    // needs, each once its disk has answered, without waiting for the disk.
    // What an earlier call still waits for is dropped.
    void setScopes(const std::vector<std::string>& scopes);
    // Ends the scope's access, when one is recorded.
    void endScopeAccess(const platform::URL& scope);
    void endAllScopeAccess();

    // Scope URL -> the location whose grant is in use for it.
    const std::shared_ptr<Map>& securityBookmarks() const { return securityBookmarks_; }

private:
    // What a look at a scope found (on any thread: it meets the disk).
    struct Look {
        platform::URL scope;
        std::optional<SandboxFileAccess::Examination> examined;  // none: unreachable
    };
    static Look look(SandboxFileAccess& access, const platform::URL& scope);
    // Logs the answer; the grant's data when only a lasting grant gives access.
    static std::optional<platform::Data> grantNeeded(const platform::URL& scope,
                                                     const SandboxFileAccess::HasAccessAnswer& answer);
    // Resolves the grant and begins its access (meets the disk): the location begun.
    static std::optional<platform::URL> beginGrant(const platform::URL& scope, const platform::Data& grant);
    void record(const platform::URL& scope, const platform::URL& begun);
    void settle(const Look& looked, std::uint64_t round);

    std::shared_ptr<Map> securityBookmarks_;
    // The current call of setScopes; its answers are taken while it is.
    std::shared_ptr<std::uint64_t> round_;
};

}  // namespace frelt
