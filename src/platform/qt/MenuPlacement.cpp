#include "platform/qt/MenuPlacement.h"

#include <algorithm>

namespace platform::qt {

namespace {

// `from` moved as little as needed for `length` from it to lie within
// [low, high); `low` when it cannot.
int keepWithin(int from, int length, int low, int high) { return std::max(low, std::min(from, high - length)); }

}  // namespace

QPoint menuPlacement(QPoint wanted, QSize size, QRect anchor, QRect screen) {
    const int w = size.width(), h = size.height();
    // QRect's right and bottom are the last pixels inside.
    const int screenRight = screen.x() + screen.width(), screenBottom = screen.y() + screen.height();
    const int anchorRight = anchor.x() + anchor.width();

    int x = wanted.x();
    if (x + w > screenRight) x = anchorRight - w;
    x = keepWithin(x, w, screen.x(), screenRight);

    if (wanted.y() + h <= screenBottom) return {x, std::max(wanted.y(), screen.y())};
    if (anchor.y() - h >= screen.y()) return {x, anchor.y() - h};

    // Too tall for either side: beside the anchor, level with it as far as
    // the screen lets.
    const int y = keepWithin(std::min(wanted.y(), anchor.y()), h, screen.y(), screenBottom);
    if (anchorRight + w <= screenRight) return {anchorRight, y};
    if (anchor.x() - w >= screen.x()) return {anchor.x() - w, y};
    return {x, y};
}

}  // namespace platform::qt
