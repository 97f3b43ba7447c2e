#pragma once
// Where a menu goes that a view pops up. Asked for at a point below the
// button that opened it, a menu that has no room there went where Qt puts
// any menu that does not fit: pushed up against the screen's edge, over the
// button (the main window's menu button, with the window at the screen's
// bottom). Placed as the toolkit places a button's own menu instead, it
// never covers what opened it.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform::qt {

// The top-left corner on the screen of a menu of `size` asked for with its
// top-left at `wanted`, opened from `anchor` (the screen rectangle of what
// opened it; a menu opened at the pointer anchors at the point alone), on a
// screen whose free area is `screen`:
//   - at `wanted` when it fits below there;
//   - else above the anchor, its bottom at the anchor's top;
//   - else beside the anchor, to its right or else to its left, as high as
//     `wanted` allows;
// pushed leftwards to end with the anchor's right edge where it would
// overhang the screen's right edge, and whole on the screen in every case
// (over the anchor only when the screen has no room anywhere around it).
QPoint menuPlacement(QPoint wanted, QSize size, QRect anchor, QRect screen);

}  // namespace platform::qt
