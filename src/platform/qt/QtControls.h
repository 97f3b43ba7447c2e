#pragma once
// Standard controls drawn with the application's QStyle, so they look as the
// desktop's own widgets do. The overlay scroller and the focus ring are
// drawn by hand: they lie over content, which a style's scroll bar and
// focus frame do not.

#include <QPainter>
#include <QRectF>
#include <QStyle>
#include <QStyleOption>

#include "platform/appkit/Appearance.h"
#include "platform/appkit/ControlDrawing.h"

namespace platform::qt {

void drawStandardControl(QPainter& painter, const ControlDrawing& control, const QRectF& rect,
                         const AppearanceName& appearance);

// A check box or radio button of a dark palette whose style draws a box
// nobody sees gets a faint frame in the text colour, where the style's
// would be. Light palettes are left to the style. `option` is the whole
// button's, as the style draws it.
void outlineIndicatorIfUnseen(QPainter& painter, QStyle& style, const QStyleOptionButton& option, bool radio);

}  // namespace platform::qt
