#include "settings/PaneScrolling.h"

namespace frelt {

void scrollIntoSight(platform::ScrollView& scroll, const std::shared_ptr<platform::View>& view) {
    const auto document = scroll.isHidden() ? nullptr : scroll.documentView();
    if (!view || !document || view == document || !view->isDescendantOf(*document)) return;
    const platform::Rect wanted = document->convertRectFromView(view->bounds(), view);
    const platform::Rect seen = scroll.documentVisibleRect();
    // The least move that shows it, its top and left first where it is
    // larger than the sight.
    auto along = [](double origin, double length, double from, double to) {
        if (to - from > length || from < origin) return from;
        if (to > origin + length) return to - length;
        return origin;
    };
    const platform::Point to{along(seen.minX(), seen.width(), wanted.minX() - 8, wanted.maxX() + 8),
                             along(seen.minY(), seen.height(), wanted.minY() - 8, wanted.maxY() + 8)};
    if (to.x != seen.minX() || to.y != seen.minY()) scroll.scrollToPoint(to);
}

}  // namespace frelt
