/*
 * Builds text colours afresh on each call, from the platform's "System" palette or from a table
 * compiled in here.
 */
#include "store/TextColors.h"

#include <array>
#include <utility>

namespace frelt::text_colors {

platform::Color labelColor() { return platform::Color::named("System", "labelColor", platform::Color::black()); }

platform::Color linkColor() {
    return platform::Color::named("System", "linkColor", platform::Color::sRGB(0.0, 0.408, 0.855));
}

std::optional<platform::Color> namedColor(std::string_view name) {
    // The application's colour catalogue: name and sRGB components.
    struct Entry {
        std::string_view name;
        double red, green, blue;
    };
    // Components run from 0 to 1: red 0.953 is about 243 of 255.
    static constexpr std::array<Entry, 1> catalogue{{{"quandorOrange", 0.953, 0.514, 0.110}}};
    // The match is exact, case included: "QuandorOrange" falls through to nullopt.
    for (const auto& entry : catalogue)
        if (entry.name == name) return platform::Color::sRGB(entry.red, entry.green, entry.blue);
    return std::nullopt;
}

}  // namespace frelt::text_colors
