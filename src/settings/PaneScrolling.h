#pragma once
// Panes laid out at a fixed size scroll where the screen is too small for
// them (a low or scaled screen): the settings window's panes and the
// configuration window's inspector.

#include <memory>

#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/View.h"

namespace frelt {

// Scrolls `scroll` the least that brings `view`, a view in its document,
// into sight with a margin round it, its top and left first where it is
// larger than the sight: the control Tab moves to is seen. Nothing for a
// view outside the document or a scroll view that is hidden.
void scrollIntoSight(platform::ScrollView& scroll, const std::shared_ptr<platform::View>& view);

}  // namespace frelt
