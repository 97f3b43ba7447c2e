#pragma once
// Standard controls drawn with the application's QStyle, so they look as the
// desktop's own widgets do. The overlay scroller and the focus ring are
// drawn by hand: they lie over content, which a style's scroll bar and
// focus frame do not.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QStyle>
#include <QStyleOption>

#include <optional>
#include <string>

#include "platform/appkit/Appearance.h"
#include "platform/appkit/ControlDrawing.h"
#include "platform/graphics/Font.h"

namespace platform::qt {

void drawStandardControl(QPainter& painter, const ControlDrawing& control, const QRectF& rect,
                         const AppearanceName& appearance);

// A check box or radio button of a dark palette whose style draws a box
// nobody sees gets a faint frame in the text colour, where the style's
// would be. Light palettes are left to the style. `option` is the whole
// button's, as the style draws it.
void outlineIndicatorIfUnseen(QPainter& painter, QStyle& style, const QStyleOptionButton& option, bool radio);

// The first column of `picture` (drawn in black on white) that holds ink;
// none when nothing was drawn.
std::optional<int> firstInkColumn(const QImage& picture);

// How far from a pop-up button's left edge the style draws the first ink of
// `title` in the button's label, the button `size` large; none when it
// draws none. A menu the button opens puts its item's title there.
std::optional<int> popUpButtonTitleInk(const std::string& title, const Font& font, bool bordered, QSize size);

}  // namespace platform::qt
