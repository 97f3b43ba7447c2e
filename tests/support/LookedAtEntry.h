#pragma once
// An application entry as the store holds one: its file looked at once, as
// loading or the application search does. One that nothing has looked at
// counts as not reachable until a worker has looked, which a test of
// something else should not have to wait for.

#include <string>

#include "store/TableViewItem.h"

namespace frelt::testsupport {

inline TableViewItem::Ptr lookedAtApplication(const std::string& path, const std::string& name) {
    auto entry = TableViewItem::initForSpotlightApp(path, name);
    entry->isReachable();
    return entry;
}

}  // namespace frelt::testsupport
