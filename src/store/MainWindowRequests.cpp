/*
 * Passes the main window's request object from the shell to the layers below through one shared
 * slot.
 */
#include "store/MainWindowRequests.h"

#include "platform/foundation/SingleInstance.h"

namespace frelt {

namespace {
// Never defined: it only serves as a type that sets this slot apart from other ResettableValue
// instantiations.
struct MainWindowRequestsSlot;
using Slot = platform::ResettableValue<MainWindowRequestsSlot, std::shared_ptr<MainWindowRequests>>;
}  // namespace

std::shared_ptr<MainWindowRequests> mainWindowRequests() { return Slot::get(); }

void setMainWindowRequests(std::shared_ptr<MainWindowRequests> requests) { Slot::set(std::move(requests)); }

}  // namespace frelt
