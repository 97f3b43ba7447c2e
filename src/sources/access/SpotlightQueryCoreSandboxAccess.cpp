/*
 * Starts and stops the use of grants for a set of search folders and records each running access
 * under its scope. setScopes ends what runs, looks at each scope on a worker and returns to the
 * main thread, where settle asks for access; a grant that is needed is begun on a worker again and
 * recorded on the main thread. beginScopeAccess takes the same steps in one go on the calling
 * thread. A round number, raised by each setScopes, lets the main thread drop answers that belong
 * to an earlier call.
 */
#include "sources/access/SpotlightQueryCoreSandboxAccess.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bookmark.h"
#include "sources/FileHelpers.h"
#include "sources/access/SandboxFileAccess.h"
#include "store/Logging.h"

namespace frelt {

namespace {
template <class... Args>
void logScope(LogLevel level, std::string_view format, const Args&... args) {
    log(LogCategory::spotlightQueryCoreSandboxAccess, level, format, args...);
}
}  // namespace

// The counter sits behind a shared pointer so that pending work can hold a weak one: once this
// object is gone the lock fails, and the work stops before it touches a member.
SpotlightQueryCoreSandboxAccess::SpotlightQueryCoreSandboxAccess()
    : securityBookmarks_(Map::create()), round_(std::make_shared<std::uint64_t>(0)) {}

SpotlightQueryCoreSandboxAccess::Look SpotlightQueryCoreSandboxAccess::look(SandboxFileAccess& access,
                                                                          const platform::URL& scope) {
    // An unreachable scope is not examined at all; the empty examination is what both callers log
    // as unreachable.
    if (!isReachable(scope)) return {scope, std::nullopt};
    return {scope, access.examine(scope, Permissions::readAccess())};
}

// An empty result means there is nothing to begin, for one of three reasons: access was denied,
// access works without a grant, or a grant is needed but its data is missing. Only the log tells
// them apart.
std::optional<platform::Data> SpotlightQueryCoreSandboxAccess::grantNeeded(
    const platform::URL& scope, const SandboxFileAccess::HasAccessAnswer& answer) {
    const std::string name = scope.absoluteString();
    if (!answer.hasAccess) {
        logScope(LogLevel::Error, "-> Access denied");
        return std::nullopt;
    }
    if (!answer.viaBookmark) {
        logScope(LogLevel::Default, "-> Access possible without Bookmark: [%{public}@]", name);
        return std::nullopt;
    }
    if (!answer.bookmarkData)
        logScope(LogLevel::Error,
                 "-> Unable to get Sandboxaccess -> Access denied (Bookmark needed but unavailable) [%{public}@]",
                 name);
    return answer.bookmarkData;
}

std::optional<platform::URL> SpotlightQueryCoreSandboxAccess::beginGrant(const platform::URL& scope,
                                                                         const platform::Data& grant) {
    const auto resolved = platform::bookmark::resolve(grant);
    if (!resolved) {
        logScope(LogLevel::Error, "-> Unable to get Sandboxaccess -> Access denied: [%{public}@]",
                 scope.absoluteString());
        return std::nullopt;
    }
    // A stale grant is turned away before its access starts, and a refused start is not kept, so
    // an empty result needs no stopAccessing. A returned URL does need one, later through its
    // record or at once when the round has passed.
    if (resolved->isStale || !platform::bookmark::startAccessing(resolved->url)) return std::nullopt;
    return resolved->url;
}

void SpotlightQueryCoreSandboxAccess::record(const platform::URL& scope, const platform::URL& begun) {
    securityBookmarks_->set(scope, begun);
    logScope(LogLevel::Default, "-> Access possible with SecurityScopedBookmark: [%{public}@]", scope.absoluteString());
}

void SpotlightQueryCoreSandboxAccess::beginScopeAccess(const platform::URL& scope) {
    endScopeAccess(scope);
    const Look looked = look(*SandboxFileAccess::shared(), scope);
    if (!looked.examined) {
        logScope(LogLevel::Error, "-> Unreachable: [%{public}@]", scope.absoluteString());
        return;
    }
    // May ask the user in the permission panel and waits for the answer, where settle takes it in
    // a callback.
    const auto grant = grantNeeded(scope, SandboxFileAccess::shared()->hasAccess(*looked.examined));
    if (!grant) return;
    if (const auto begun = beginGrant(scope, *grant)) record(scope, *begun);
}

void SpotlightQueryCoreSandboxAccess::setScopes(const std::vector<std::string>& scopes) {
    using platform::dispatch::Queue;
    endAllScopeAccess();
    // Raised before any worker starts. If one call made it 1 and the next makes it 2, an answer
    // still carrying 1 no longer matches and is dropped.
    const std::uint64_t round = ++*round_;
    const auto access = SandboxFileAccess::shared();
    // Each on a worker of its own: a scope that does not answer holds back
    // only its own access.
    for (const auto& path : scopes) {
        Queue::global()->async([this, access, scope = platform::URL::fileURL(path, true), round,
                                current = std::weak_ptr<std::uint64_t>(round_)] {
            auto looked = std::make_shared<const Look>(look(*access, scope));
            Queue::main()->async([this, looked = std::move(looked), round, current = std::move(current)] {
                // Checked on the main thread, where this object is destroyed.
                if (const auto now = current.lock(); now && *now == round) settle(*looked, round);
            });
        });
    }
}

void SpotlightQueryCoreSandboxAccess::settle(const Look& looked, std::uint64_t round) {
    using platform::dispatch::Queue;
    const platform::URL& scope = looked.scope;
    // The scope may have been begun through beginScopeAccess since setScopes ended them all.
    endScopeAccess(scope);
    if (!looked.examined) {
        logScope(LogLevel::Error, "-> Unreachable: [%{public}@]", scope.absoluteString());
        return;
    }
    const auto access = SandboxFileAccess::shared();
    const std::weak_ptr<std::uint64_t> current = round_;
    const auto isCurrent = [current, round] {
        const auto now = current.lock();
        return now && *now == round;
    };
    // The panel, where one asks, shows on the main thread; what meets the
    // disk after it runs on a worker.
    const auto& examined = *looked.examined;
    access->requestAccessLettingWindowAnswer(examined, [this, access, examined, isCurrent](
                                                           const SandboxFileAccess::Result& result) {
        // The user may have taken a while to answer, so the round is checked again before this
        // object is used.
        if (!isCurrent()) return;
        const auto grant = grantNeeded(examined.url, access->answerFor(examined, result));
        if (!grant) return;
        Queue::global()->async([this, scope = examined.url, grant = *grant, isCurrent] {
            const auto begun = beginGrant(scope, grant);
            if (!begun) return;
            Queue::main()->async([this, scope, begun = *begun, isCurrent] {
                // Set again or gone meanwhile: the access is nobody's.
                if (!isCurrent()) return platform::bookmark::stopAccessing(begun);
                // A scope listed twice gets here twice in one round: the second pass stops the
                // first access before its record is replaced, so no start is left without its
                // stop.
                endScopeAccess(scope);
                record(scope, begun);
            });
        });
    });
}

void SpotlightQueryCoreSandboxAccess::endScopeAccess(const platform::URL& scope) {
    const auto recorded = securityBookmarks_->get(scope);
    if (!recorded) return;
    // Stops the location the grant resolved to, which is where the access was begun and need not
    // equal the scope.
    platform::bookmark::stopAccessing(*recorded);
    securityBookmarks_->removeValue(scope);
}

void SpotlightQueryCoreSandboxAccess::endAllScopeAccess() {
    // The loop walks a snapshot because it removes entries from the map as it goes.
    const auto recorded = securityBookmarks_->snapshot();
    for (const auto& [scope, url] : *recorded) {
        platform::bookmark::stopAccessing(url);
        securityBookmarks_->removeValue(scope);
    }
    securityBookmarks_->removeAll();
}

}  // namespace frelt
