#pragma once
// Words in text, for selecting one at a double click.

#include <cstddef>
#include <string_view>
#include <utility>

namespace platform::text {

// The word of `s` at the byte offset `pos`, by the Unicode word rules (a run
// of spaces or a punctuation mark between words counts as one): its start
// and end. At the end of a line, the word before it; {pos, pos} in an empty
// line.
std::pair<std::size_t, std::size_t> wordAround(std::string_view s, std::size_t pos);

}  // namespace platform::text
