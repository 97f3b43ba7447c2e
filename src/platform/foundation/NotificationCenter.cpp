#include "platform/foundation/NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

Subscription NotificationCenter::observe(const std::string& name, const void* sender, Handler handler) {
    return observers_.add(Observer{name, sender, std::move(handler)});
}

void NotificationCenter::removeAllObservers() { observers_.clear(); }

std::size_t NotificationCenter::observerCount() const { return observers_.size(); }

void NotificationCenter::post(const Notification& n) {
    // Only the observers of this notification are entered: a post is heard
    // by a few of the many observers.
    observers_.forEachWhere(
        [&](const Observer& o) { return (o.name.empty() || o.name == n.name) && (!o.sender || o.sender == n.sender); },
        [&](const Observer& o) { o.handler(n); });
}

}  // namespace platform
