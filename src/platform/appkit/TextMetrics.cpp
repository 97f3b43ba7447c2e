/*
 * Turns styled text into measured, broken, cut and placed lines, all on top of two calls a backend
 * supplies: a font's metrics and the advance of a plain string. `advance` sums that over attribute
 * runs, and the other steps measure through it. `lineRanges` and `layOut` split the text at hard
 * breaks and hand each paragraph to `paragraphLines`, then shift the ranges they get back to
 * offsets in the whole text. Offsets are bytes of UTF-8 throughout, while cuts are chosen at
 * grapheme boundaries. Apart from the fallback metrics at the end, nothing is kept between calls.
 */
#include "platform/appkit/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/appkit/Application.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

// Three bytes but one character, so the headless metrics give it 6 units at 10 points.
const std::string kEllipsis = "\xE2\x80\xA6";  // …

// The end of the text's trailing spaces, from `end` back to `start`.
std::size_t withoutTrailingSpaces(const std::string& s, std::size_t start, std::size_t end) {
    while (end > start && s[end - 1] == ' ') --end;
    return end;
}

// The attributes the ellipsis takes: those of the character next to it.
TextAttributes attributesNear(const AttributedString& text, std::size_t index) {
    // Empty text has no character to ask, and `length() - 1` below would wrap around.
    if (text.length() == 0) return {};
    // The clamp lets callers pass the end of the text, as for an empty last paragraph: they get
    // the last character's attributes.
    return text.attributesAt(std::min(index, text.length() - 1)).attributes;
}

}  // namespace

Font defaultTextFont() { return Font::systemFont(Font::systemFontSize); }

// The number of characters is the size of the result less one, also for empty text, which gives
// {0}. These are code points, not grapheme clusters: "aé" (61 C3 A9) gives {0, 1, 3}.
std::vector<std::size_t> characterBoundaries(const std::string& text) {
    std::vector<std::size_t> bounds;
    bounds.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds.push_back(i);
    }
    bounds.push_back(text.size());
    return bounds;
}

// Clips each run to the range, measures that stretch in the run's font and adds the widths up. A
// range reaching past the text is cut at its end.
double TextMetrics::advance(const AttributedString& text, Range range) {
    const std::string& s = text.string();
    const std::size_t end = std::min(range.end(), s.size());
    double width = 0;
    // Runs lie in order: start at the first that reaches into the range, so
    // that measuring a text piece by piece stays linear in its runs too.
    const auto& runs = text.runs();
    const auto first = std::partition_point(runs.begin(), runs.end(),
                                            [&](const AttributeRun& run) { return run.range.end() <= range.location; });
    for (auto it = first; it != runs.end() && it->range.location < end; ++it) {
        const AttributeRun& run = *it;
        const std::size_t from = std::max(run.range.location, range.location);
        const std::size_t to = std::min(run.range.end(), end);
        if (from >= to) continue;
        std::string piece = s.substr(from, to - from);
        // Removed before measuring, so that a hard break adds neither width nor kerning.
        std::erase(piece, '\n');
        width += advanceOfText(piece, run.attributes.font.value_or(defaultTextFont()));
        // Kerning follows each character, the last included: "abc" with a kern of 2 grows by 6.
        if (run.attributes.kern) width += *run.attributes.kern * double(characterBoundaries(piece).size() - 1);
    }
    return width;
}

std::vector<Range> TextMetrics::lineRanges(const AttributedString& text, double width) {
    const std::string& s = text.string();
    // Without a paragraph style a tab is as wide as a space.
    ParagraphStyle plain;
    plain.tabStops.clear();
    std::vector<Range> lines;
    std::size_t paragraphStart = 0;
    for (;;) {
        const std::size_t newline = s.find('\n', paragraphStart);
        const std::size_t paragraphEnd = newline == std::string::npos ? s.size() : newline;
        const Range paragraph{paragraphStart, paragraphEnd - paragraphStart};
        // Unbounded width and empty paragraphs skip the breaking: the paragraph is one line as it
        // stands, so "a\n\nb" keeps its empty middle line.
        if (width > 0 && paragraph.length > 0) {
            for (const Range& line : paragraphLines(text.attributedSubstring(paragraph), width, width, plain))
                lines.push_back({paragraphStart + line.location, line.length});
        } else {
            lines.push_back(paragraph);
        }
        // Checked only after the paragraph is added, so text ending in a hard break gets an empty
        // last line: "ab\n" gives {0, 2} and {3, 0}.
        if (newline == std::string::npos) break;
        paragraphStart = newline + 1;
    }
    return lines;
}

double TextMetrics::lineHeight(const AttributedString& text) {
    double height = 0;
    bool any = false;
    for (const auto& run : text.runs()) {
        height = std::max(height, metricsForFont(run.attributes.font.value_or(defaultTextFont())).lineHeight());
        any = true;
    }
    // Text without runs still stands one line tall, in the default font.
    if (!any) height = metricsForFont(defaultTextFont()).lineHeight();
    return height;
}

// Every line counts with the tallest font of the whole text, unlike `layOut`, where each line has
// its own height. Three lines at 10 points headless are 3 * 12 = 36 tall. Spaces at a line's end
// add no width.
Size TextMetrics::sizeOfText(const AttributedString& text, double width) {
    const auto lines = lineRanges(text, width);
    double widest = 0;
    for (const auto& line : lines) {
        const std::size_t end = withoutTrailingSpaces(text.string(), line.location, line.end());
        if (end > line.location) widest = std::max(widest, advance(text, {line.location, end - line.location}));
    }
    return {widest, lineHeight(text) * static_cast<double>(lines.size())};
}

// Bisects over how many grapheme clusters to keep, building and measuring each candidate with its
// ellipsis. For "abcdef" at 10 points headless and a width of 25, keeping 3 fits (24), 5 and then
// 4 do not, so the tail mode gives "abc…".
AttributedString TextMetrics::truncated(const AttributedString& text, double width, LineBreakMode mode) {
    const std::size_t length = text.length();
    if (length == 0 || advance(text, {0, length}) <= width) return text;
    const auto bounds = text::graphemeBoundaries(text.string());
    const std::size_t count = bounds.size() - 1;
    const bool ellipsis = mode == LineBreakMode::ByTruncatingHead || mode == LineBreakMode::ByTruncatingTail ||
                          mode == LineBreakMode::ByTruncatingMiddle;
    auto withEllipsis = [&](std::size_t keepHead, std::size_t keepTail) {
        AttributedString out = text.attributedSubstring({0, bounds[keepHead]});
        if (ellipsis) {
            // The last byte of the kept head, or the first of the kept tail when there is no head.
            // With nothing kept this is the text's length, which `attributesNear` clamps.
            const std::size_t near = keepHead > 0 ? bounds[keepHead] - 1 : bounds[count - keepTail];
            out.append(kEllipsis, attributesNear(text, near));
        }
        const std::size_t tailStart = bounds[count - keepTail];
        out.append(text.attributedSubstring({tailStart, length - tailStart}));
        return out;
    };
    auto fits = [&](std::size_t keepHead, std::size_t keepTail) {
        const AttributedString candidate = withEllipsis(keepHead, keepTail);
        return advance(candidate, {0, candidate.length()}) <= width;
    };
    // The most characters that still fit, found by bisection over the count kept.
    std::size_t low = 0, high = count;
    // Shares the kept clusters between head and tail; in the middle mode the odd one goes to the
    // head, so 5 become 3 and 2. Neither side shrinks as `kept` grows, which the bisection relies
    // on.
    auto split = [&](std::size_t kept) -> std::pair<std::size_t, std::size_t> {
        switch (mode) {
            case LineBreakMode::ByTruncatingHead: return {0, kept};
            case LineBreakMode::ByTruncatingMiddle: return {(kept + 1) / 2, kept / 2};
            default: return {kept, 0};
        }
    };
    while (low < high) {
        // Rounded up so that the loop ends: with low 3 and high 4, rounding down would try 3 again
        // and again.
        const std::size_t mid = (low + high + 1) / 2;
        auto [head, tail] = split(mid);
        if (fits(head, tail)) low = mid;
        else high = mid - 1;
    }
    // Keeping 0 is never measured: when nothing else fits, the ellipsis alone comes back even if
    // it is wider than `width`, or empty text in the modes without one.
    auto [head, tail] = split(low);
    return withEllipsis(head, tail);
}

// Rebuilds the text from the measured lines. "aa bb cc" at 10 points headless, width 20 and two
// lines, is measured as "aa ", "bb ", "cc" and comes back as "aa\nbb…".
AttributedString TextMetrics::limitedToLines(const AttributedString& text, double width, std::size_t maximum) {
    // Also keeps `maximum - 1` below from wrapping around.
    if (maximum == 0) return text;
    const auto lines = lineRanges(text, width);
    if (lines.size() <= maximum) return text;
    const std::string& s = text.string();
    AttributedString out;
    // Each line kept ends in a hard break of its own, so that laying the
    // text out again breaks it where it was measured.
    for (std::size_t i = 0; i + 1 < maximum; ++i) {
        const std::size_t end = withoutTrailingSpaces(s, lines[i].location, lines[i].end());
        out.append(text.attributedSubstring({lines[i].location, end - lines[i].location}));
        out.append("\n", attributesNear(text, lines[i].location));
    }
    // From the last kept line to the end of the whole text, so that `truncated` sees there is more
    // and marks the cut.
    const std::size_t from = lines[maximum - 1].location;
    AttributedString rest = text.attributedSubstring({from, s.size() - from});
    for (std::size_t at = rest.string().find('\n'); at != std::string::npos; at = rest.string().find('\n', at + 1))
        rest.replaceCharacters({at, 1}, AttributedString(" ", rest.attributesAt(at).attributes));
    // The last line is set on one line and cut, however the text wraps.
    for (const auto& run : std::vector<AttributeRun>(rest.runs())) {
        // Starts from the run's own style, so its alignment and the rest stay. The loop walks a
        // copy of the runs because `addAttributes` writes to `rest` meanwhile.
        ParagraphStyle style = run.attributes.paragraphStyle.value_or(ParagraphStyle{});
        style.lineBreakMode = LineBreakMode::ByTruncatingTail;
        TextAttributes cut;
        cut.paragraphStyle = style;
        rest.addAttributes(cut, run.range);
    }
    out.append(width > 0 ? truncated(rest, width, LineBreakMode::ByTruncatingTail) : rest);
    return out;
}

namespace {

// Where a tab at `x` (from the leading margin) takes the text: the first
// stop beyond it, then every `defaultTabInterval`; without either, a tab is
// as wide as a space.
double tabStopAfter(const ParagraphStyle& style, double x, double space) {
    // Takes the first match, so the stops must be in ascending order. The small margin sends text
    // ending right at a stop on to the next one despite rounding.
    for (const auto& stop : style.tabStops)
        if (stop.location > x + 0.001) return stop.location;
    // With an interval of 20, an x of 30 goes to 40, and so does an x of exactly 20.
    if (style.defaultTabInterval > 0) return (std::floor(x / style.defaultTabInterval + 0.001) + 1) * style.defaultTabInterval;
    return x + space;
}

}  // namespace

// The pieces of one line between its tabs, each with where it starts
// (from the leading margin), and where the line ends.
std::pair<std::vector<std::pair<Range, double>>, double> TextMetrics::tabbedPieces(const AttributedString& text, Range range,
                                                                                   double start, const ParagraphStyle& style) {
    // There is one piece more than there are tabs, some possibly empty. "a\tb" at 10 points
    // headless, from 0 with a stop at 50, gives "a" at 0, "b" at 50 and an end of 56.
    std::vector<std::pair<Range, double>> pieces;
    const std::string& s = text.string();
    double x = start;
    std::size_t from = range.location;
    for (;;) {
        const std::size_t tab = s.find('\t', from);
        const std::size_t to = tab == std::string::npos || tab >= range.end() ? range.end() : tab;
        const double width = advance(text, {from, to - from});
        pieces.push_back({{from, to - from}, x});
        x += width;
        if (to == range.end()) break;
        // The tab's own font sets the width of the space it falls back to.
        const Font font = attributesNear(text, tab).font.value_or(defaultTextFont());
        x = tabStopAfter(style, x, advanceOfText(" ", font));
        from = tab + 1;
    }
    return {std::move(pieces), x};
}

// Walks the paragraphs with `y` as the running top of the next line. Each paragraph is broken or
// cut first, then each line is measured, aligned and added. Ranges are relative to the paragraph
// until the line is added.
std::vector<TextLine> TextMetrics::layOut(const AttributedString& text, const Rect& rect) {
    std::vector<TextLine> out;
    const std::string& s = text.string();
    const TextAttributes first = text.length() ? text.attributesAt(0).attributes : TextAttributes{};
    double y = rect.minY();
    std::size_t paragraphStart = 0;
    bool lastLineShown = false;
    for (;;) {
        const std::size_t newline = s.find('\n', paragraphStart);
        const std::size_t paragraphEnd = newline == std::string::npos ? s.size() : newline;
        // Each paragraph keeps the style and the font of its first character.
        const TextAttributes head = attributesNear(text, paragraphStart);
        // A paragraph whose first character has no style falls back to that of the text's first
        // character, then to a plain one.
        const ParagraphStyle style = head.paragraphStyle.value_or(first.paragraphStyle.value_or(ParagraphStyle{}));
        const bool wraps = style.lineBreakMode == LineBreakMode::ByWordWrapping ||
                           style.lineBreakMode == LineBreakMode::ByCharWrapping;
        // `npos` is larger than any paragraph end, so no tab at all gives false.
        const bool tabbed = s.find('\t', paragraphStart) < paragraphEnd;
        if (paragraphStart > 0) y += style.paragraphSpacingBefore;
        const auto lineWidth = [&](double indent) {
            // A positive tail indent counts from the leading margin, zero or a negative one from
            // the trailing edge: in a width of 200, 150 puts the right edge at 150 and -20 at 180.
            const double right = style.tailIndent > 0 ? style.tailIndent : rect.width() + style.tailIndent;
            // Indents that use up the width still leave something positive to break or cut at.
            return std::max(1.0, right - indent);
        };
        const AttributedString paragraph = text.attributedSubstring({paragraphStart, paragraphEnd - paragraphStart});
        const auto ranges = wraps && paragraph.length() > 0
                                ? paragraphLines(paragraph, lineWidth(style.firstLineHeadIndent), lineWidth(style.headIndent), style)
                                : std::vector<Range>{{0, paragraph.length()}};
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const double indent = i == 0 ? style.firstLineHeadIndent : style.headIndent;
            const std::size_t end = withoutTrailingSpaces(paragraph.string(), ranges[i].location, ranges[i].end());
            AttributedString line = paragraph.attributedSubstring({ranges[i].location, end - ranges[i].location});
            // Clipping comes here too and is cut without an ellipsis. Lines with tabs are left
            // whole, so that the offsets of their pieces still match the paragraph's bytes.
            if (!wraps && !tabbed) line = truncated(line, lineWidth(indent), style.lineBreakMode);
            // The line's own tallest font sets its height and baseline.
            double ascent = 0, height = 0;
            for (const auto& run : line.runs()) {
                const FontMetrics m = metricsForFont(run.attributes.font.value_or(defaultTextFont()));
                ascent = std::max(ascent, m.ascent);
                height = std::max(height, m.lineHeight());
            }
            // An empty paragraph, or a line of spaces only, has no runs left to measure; the
            // paragraph's font gives its height.
            if (line.runs().empty()) {
                const FontMetrics m = metricsForFont(head.font.value_or(first.font.value_or(defaultTextFont())));
                ascent = m.ascent;
                height = m.lineHeight();
            }
            if (lastLineShown && y + height > rect.maxY() + 0.5) return out;
            lastLineShown = true;
            std::vector<std::pair<Range, double>> pieces{{{0, line.length()}, indent}};
            // Counted from the leading margin, so the indent takes part in centring and right
            // alignment.
            double extent = indent + advance(line, {0, line.length()});
            if (tabbed) std::tie(pieces, extent) = tabbedPieces(line, {0, line.length()}, indent, style);
            double shift = rect.minX();
            if (style.alignment == TextAlignment::Center) shift += (rect.width() - extent) / 2;
            else if (style.alignment == TextAlignment::Right) shift += rect.width() - extent;
            for (const auto& [piece, x] : pieces) {
                // Nothing lies between two adjacent tabs, but the single piece of an empty line is
                // kept so that the line still has its entry.
                if (pieces.size() > 1 && piece.length == 0) continue;
                AttributedString part = line.attributedSubstring(piece);
                const double width = advance(part, {0, part.length()});
                const std::size_t from = paragraphStart + ranges[i].location + piece.location;
                // A cut line's own length would count the ellipsis and miss the hidden bytes, so
                // an untabbed line reports the stretch it stands for.
                const std::size_t shown = pieces.size() > 1 ? piece.length : end - ranges[i].location;
                out.push_back({std::move(part), {shift + x, y}, y + ascent, width, height, {from, shown}});
            }
            y += height + style.lineSpacing;
        }
        // Adds to the next paragraph's spacing before it; the larger of the two does not replace
        // the other.
        y += style.paragraphSpacing;
        if (newline == std::string::npos) break;
        paragraphStart = newline + 1;
    }
    return out;
}

// Fills lines greedily, one piece between break opportunities at a time. All positions count from
// the leading margin, indent included, because tab stops do. "aa bb cc" at 10 points headless,
// without indents and 20 wide, gives {0, 3}, {3, 3} and {6, 2}: the ranges keep their trailing
// spaces.
std::vector<Range> TextMetrics::paragraphLines(const AttributedString& paragraph, double firstWidth, double width,
                                               const ParagraphStyle& style) {
    const std::string& s = paragraph.string();
    const bool tabbed = s.find('\t') != std::string::npos;
    // Where text from `from` to `to` ends when it starts at `x` (from the
    // leading margin): a tab takes it to the next stop.
    const auto extend = [&](double x, std::size_t from, std::size_t to) {
        if (!tabbed) return x + advance(paragraph, {from, to - from});
        for (;;) {
            const std::size_t tab = std::min(s.find('\t', from), to);
            x += advance(paragraph, {from, tab - from});
            if (tab == to) return x;
            const Font font = attributesNear(paragraph, tab).font.value_or(defaultTextFont());
            x = tabStopAfter(style, x, advanceOfText(" ", font));
            from = tab + 1;
        }
    };
    // Sums of advances drift by a hair from one measure of the whole.
    constexpr double slack = 1e-6;
    double start = style.firstLineHeadIndent;
    double limit = start + firstWidth + slack;
    // Most paragraphs fit: one measure settles it.
    if (extend(start, 0, withoutTrailingSpaces(s, 0, s.size())) <= limit) return {{0, s.size()}};

    std::vector<Range> lines;
    std::size_t lineStart = 0;
    // Closes the line at `at` and switches to the indent and width of the lines after the first.
    const auto breakAt = [&](std::size_t at) {
        lines.push_back({lineStart, at - lineStart});
        lineStart = at;
        start = style.headIndent;
        limit = start + width + slack;
    };
    // Each piece between two opportunities is measured once, from where the
    // line has got to, so the work grows with the paragraph's length.
    double x = start;
    std::size_t piece = 0;
    for (const std::size_t next : text::lineBreakOpportunities(s)) {
        const std::size_t content = withoutTrailingSpaces(s, piece, next);
        double right = extend(x, piece, content);
        // A line's first piece never breaks before itself, which would leave an empty line.
        if (right > limit && piece > lineStart) {
            breakAt(piece);
            x = start;
            // Measured again because a tab's width depends on where the piece starts.
            right = extend(x, piece, content);
        }
        if (right > limit) {
            // A word wider than the whole line: break it between clusters.
            const auto clusters = text::graphemeBoundaries(std::string_view(s).substr(piece, content - piece));
            right = x;
            for (std::size_t k = 0; k + 1 < clusters.size(); ++k) {
                const std::size_t from = piece + clusters[k];
                const std::size_t to = piece + clusters[k + 1];
                double after = extend(right, from, to);
                // Each line takes at least one cluster, however narrow the limit, so no empty
                // lines arise. A word of 8 letters at 10 points headless, 20 wide, falls into 3, 3
                // and 2.
                if (after > limit && from > lineStart) {
                    breakAt(from);
                    after = extend(start, from, to);
                }
                right = after;
            }
        }
        // Trailing spaces move the start of the next piece but are not held against the limit,
        // which is how they hang.
        x = extend(right, content, next);
        piece = next;
    }
    lines.push_back({lineStart, s.size() - lineStart});
    return lines;
}

// Lays the text out from 0, 0, so right and bottom edges are the size itself. The huge height
// keeps `layOut` from leaving lines out.
Size TextMetrics::sizeOfLaidOutText(const AttributedString& text, double width) {
    const auto lines = layOut(text, Rect(0, 0, width > 0 ? width : 1e9, 1e12));
    double right = 0, bottom = 0;
    for (const auto& line : lines) {
        right = std::max(right, line.origin.x + line.width);
        bottom = std::max(bottom, line.origin.y + line.height);
    }
    return {right, bottom};
}

// --- headless

FontMetrics HeadlessTextMetrics::metricsForFont(const Font& font) {
    // At 10 points: ascent 9, descent 3, line height 12.
    const double size = font.pointSize();
    return {0.9 * size, 0.3 * size, 0};
}

double HeadlessTextMetrics::advanceOfText(const std::string& text, const Font& font) {
    // Counts code points, so a letter with a separate combining accent is two characters wide.
    return 0.6 * font.pointSize() * double(characterBoundaries(text).size() - 1);
}

TextMetrics& textMetrics() {
    // Asked anew on each call: a reference taken before there is a backend goes on pointing at the
    // fallback.
    if (auto backend = Application::shared()->backend()) return backend->textMetrics();
    static HeadlessTextMetrics fallback;
    return fallback;
}

}  // namespace platform
