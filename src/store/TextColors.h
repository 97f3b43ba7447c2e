#pragma once
// Colours of text: the desktop palette's semantic colours and
// the application's own named colours (its asset catalogue), for the
// settings' default text colours and the help texts.

#include <optional>
#include <string_view>

#include "platform/graphics/Color.h"

namespace frelt::text_colors {

platform::Color labelColor();
platform::Color linkColor();

// The application's named colour, such as "quandorOrange"; nullopt for a name
// the catalogue does not hold.
std::optional<platform::Color> namedColor(std::string_view name);

}  // namespace frelt::text_colors
