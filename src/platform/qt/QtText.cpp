/*
 * Carries text between the kit's UTF-8 strings, addressed by byte, and Qt's UTF-16 strings,
 * addressed by code unit, and measures, breaks and truncates it with Qt. A kit font becomes a
 * QFont, then its metrics, both kept in maps that are never emptied, so a font is resolved once
 * per name, size and style. To break a paragraph, byte ranges turn into UTF-16 indexes on the way
 * into QTextLayout, and the line positions turn back into byte ranges on the way out. Cases that
 * Qt's path does not cover go to the TextMetrics base class.
 */
#include "platform/qt/QtText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextOption>

#include <array>
#include <map>
#include <tuple>

#include "platform/foundation/Text.h"

namespace platform::qt {

QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Built from pointer and size, so a NUL inside the text does not end it early.
std::string fromQString(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {
// The length of the UTF-8 sequence that starts with `lead`.
std::size_t sequenceLength(char lead) {
    // Plain char may be signed: without the cast, a byte from 0x80 up could compare as negative
    // and count as a one-byte character.
    const auto c = static_cast<unsigned char>(lead);
    return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}
}  // namespace

// Walks whole characters until `index` units are passed, so an index between two surrogates gives
// the end of the character: in "a😀b", index 2 gives byte 5, where byteOffsetsOfIndexes has 1. An
// index of zero or less gives 0, one past the end the text's size.
std::size_t byteOffsetOfIndex(const std::string& utf8, int index) {
    std::size_t byte = 0;
    int units = 0;
    while (byte < utf8.size() && units < index) {
        const std::size_t length = sequenceLength(utf8[byte]);
        units += length == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
        byte = std::min(utf8.size(), byte + length);
    }
    return byte;
}

// A character counts as soon as `offset` lies beyond its first byte: in "a😀b", offset 1 gives 1,
// but offset 2 gives 3, where indexesOfByteOffsets has 1.
int indexOfByteOffset(const std::string& utf8, std::size_t offset) {
    int units = 0;
    std::size_t byte = 0;
    while (byte < utf8.size() && byte < offset) {
        const std::size_t length = sequenceLength(utf8[byte]);
        units += length == 4 ? 2 : 1;
        byte += length;
    }
    return units;
}

// For "a😀b" the table is 0, 1, 1, 1, 1, 3, 4.
std::vector<int> indexesOfByteOffsets(const std::string& utf8) {
    std::vector<int> out(utf8.size() + 1, 0);
    int units = 0;
    std::size_t byte = 0;
    while (byte < utf8.size()) {
        // Clipped to the bytes left, so a sequence cut off at the end of the text does not write
        // past the table.
        const std::size_t length = std::min(utf8.size() - byte, sequenceLength(utf8[byte]));
        for (std::size_t k = 0; k < length; ++k) out[byte + k] = units;
        units += length == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
        byte += length;
    }
    // The entry for the end of the text lets the exclusive end of a range be looked up like its
    // start.
    out[utf8.size()] = units;
    return out;
}

// For "a😀b" the table is 0, 1, 1, 5, 6. UTF-16 never needs more units than UTF-8 has bytes, so the
// reserved room is enough.
std::vector<std::size_t> byteOffsetsOfIndexes(const std::string& utf8) {
    std::vector<std::size_t> out;
    out.reserve(utf8.size() + 1);
    std::size_t byte = 0;
    while (byte < utf8.size()) {
        const std::size_t length = std::min(utf8.size() - byte, sequenceLength(utf8[byte]));
        out.push_back(byte);
        // The low surrogate of a pair lies inside the character: its start.
        if (length == 4) out.push_back(byte);
        byte += length;
    }
    out.push_back(utf8.size());
    return out;
}

QFont qFont(const Font& font) {
    // Every draw asks for its font: keep the few the program uses.
    using Key = std::tuple<std::string, double, bool, bool>;
    static std::map<Key, QFont> cache;
    const Key key{font.fontName(), font.pointSize(), font.isBold(), font.isItalic()};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QFont f;
    const std::string& name = font.fontName();
    if (name == Font::systemFontName || name == "sans-serif") f = QGuiApplication::font();
    else if (name == Font::monospacedSystemFontName) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    else if (name == "serif") f = QFont(QStringLiteral("serif"));
    else f = QFont(toQString(name));
    // Qt takes whole pixel sizes above zero: 12.6 becomes 13, and 0.3 would round to 0 and is
    // raised to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSize()))));
    f.setBold(font.isBold());
    f.setItalic(font.isItalic());
    f.setHintingPreference(QFont::PreferNoHinting);
    cache.emplace(key, f);
    return f;
}

namespace {
// The returned reference stays valid: a std::map does not move its entries when it grows, and
// nothing is erased here.
const QFontMetricsF& metricsOf(const Font& font) {
    using Key = std::tuple<std::string, double, bool, bool>;
    static std::map<Key, QFontMetricsF> cache;
    const Key key{font.fontName(), font.pointSize(), font.isBold(), font.isItalic()};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    return cache.emplace(key, QFontMetricsF(qFont(font))).first->second;
}

// The last few texts measured: laying out a line measures it to see
// whether it fits, then again to place it, and shaping the text is nearly
// all of a measure. Per thread, as Qt's font engines are.
class RecentAdvances {
public:
    // The pointer is good until add() reuses its slot, so the caller copies the value at once.
    const double* find(const std::string& text, const Font& font) const {
        for (const Item& item : items_)
            if (item.text == text && item.size == font.pointSize() && item.bold == font.isBold() &&
                item.italic == font.isItalic() && item.font == font.fontName())
                return &item.advance;
        return nullptr;
    }
    // Slots are reused in the order they were filled, the ninth text replacing the first; a hit in
    // find() does not make an entry younger.
    double add(const std::string& text, const Font& font, double advance) {
        Item& item = items_[next_];
        next_ = (next_ + 1) % items_.size();
        item = {text, font.fontName(), font.pointSize(), font.isBold(), font.isItalic(), advance};
        return advance;
    }

private:
    struct Item {
        std::string text, font;
        // Keeps an unfilled slot, whose text and font are empty, from matching a real font's size.
        double size = -1;
        bool bold = false, italic = false;
        double advance = 0;
    };
    std::array<Item, 8> items_;
    std::size_t next_ = 0;
};
}  // namespace

FontMetrics QtTextMetrics::metricsForFont(const Font& font) {
    const QFontMetricsF& m = metricsOf(font);
    return {m.ascent(), m.descent(), m.leading()};
}

double QtTextMetrics::advanceOfText(const std::string& text, const Font& font) {
    thread_local RecentAdvances recent;
    if (const double* known = recent.find(text, font)) return *known;
    return recent.add(text, font, metricsOf(font).horizontalAdvance(toQString(text)));
}

// `indexes` must come from this same text. In "a😀b", a run over bytes 1 to 5 becomes start 1,
// length 2.
QList<QTextLayout::FormatRange> fontFormats(const AttributedString& text, const std::vector<int>& indexes) {
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : text.runs()) {
        QTextLayout::FormatRange range;
        range.start = indexes[run.range.location];
        range.length = indexes[std::min(run.range.end(), text.length())] - range.start;
        range.format.setFont(qFont(run.attributes.font.value_or(defaultTextFont())), QTextCharFormat::FontPropertiesAll);
        if (run.attributes.kern) {
            // Set after the font, because FontPropertiesAll overwrites the letter spacing as well.
            // Absolute spacing makes the kern a distance, not a percentage.
            range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            range.format.setFontLetterSpacing(*run.attributes.kern);
        }
        formats.append(range);
    }
    return formats;
}

std::vector<Range> QtTextMetrics::paragraphLines(const AttributedString& paragraph, double firstWidth, double width,
                                                 const ParagraphStyle& style) {
    const std::string& s = paragraph.string();
    if (s.find('\t') != std::string::npos) return TextMetrics::paragraphLines(paragraph, firstWidth, width, style);
    QTextLayout layout(toQString(s), qFont(defaultTextFont()));
    layout.setFormats(fontFormats(paragraph, indexesOfByteOffsets(s)));
    QTextOption option;
    // A word wider than the line breaks where Qt finds a cluster boundary.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const auto bytes = byteOffsetsOfIndexes(s);
    // Malformed UTF-8 may come out of Qt longer than counted: stay inside.
    const auto byteAt = [&](int index) { return bytes[std::min(std::size_t(std::max(index, 0)), bytes.size() - 1)]; };
    std::vector<Range> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lines.empty() ? firstWidth : width);
        const std::size_t from = byteAt(line.textStart());
        // Never before `from`, since the unsigned length below would otherwise wrap round.
        const std::size_t to = std::max(from, byteAt(line.textStart() + line.textLength()));
        lines.push_back({from, to - from});
    }
    layout.endLayout();
    // Callers get at least one range, even if the layout yields no line.
    if (lines.empty()) lines.push_back({0, s.size()});
    return lines;
}

AttributedString QtTextMetrics::truncated(const AttributedString& text, double width, LineBreakMode mode) {
    const auto& runs = text.runs();
    const Qt::TextElideMode elide = mode == LineBreakMode::ByTruncatingHead     ? Qt::ElideLeft
                                    : mode == LineBreakMode::ByTruncatingMiddle ? Qt::ElideMiddle
                                    : mode == LineBreakMode::ByTruncatingTail   ? Qt::ElideRight
                                                                                : Qt::ElideNone;
    // Eliding works on a plain string in one font, so kerning, attachments and mixed runs cannot
    // go through it.
    if (elide == Qt::ElideNone || runs.size() != 1 || runs[0].attributes.kern || runs[0].attributes.attachment)
        return TextMetrics::truncated(text, width, mode);
    const Font font = runs[0].attributes.font.value_or(defaultTextFont());
    // Most labels fit. Measured like this, the line's placing finds the
    // measure made already (Qt's eliding would measure it a second time).
    if (advanceOfText(text.string(), font) <= width) return text;
    const QString whole = toQString(text.string());
    const QString cut = metricsOf(font).elidedText(whole, elide, width);
    if (cut == whole) return text;
    // Qt's cut is a head and a tail of the text around its ellipsis: find
    // them, whole clusters only, and keep the ellipsis as Qt measured it.
    const std::string shown = fromQString(cut);
    const std::string& s = text.string();
    std::size_t head = 0;
    while (head < shown.size() && head < s.size() && shown[head] == s[head]) ++head;
    // Limited to what the head left over, so no byte is counted in both. "abcdef" cut to "ab…f"
    // gives head 2 and tail 1.
    std::size_t tail = 0;
    while (tail < shown.size() - head && tail < s.size() - head &&
           shown[shown.size() - 1 - tail] == s[s.size() - 1 - tail])
        ++tail;
    const auto clusters = text::graphemeBoundaries(s);
    // Bytes can match by chance: "ab“cd”" cut to "ab…" matches 4 bytes, as “ and … share their
    // first two, and the head goes back to 2. The head moves down to a cluster boundary and the
    // tail's start moves up to one; both lookups rely on the list holding 0 and the text's end.
    head = *std::prev(std::upper_bound(clusters.begin(), clusters.end(), head));
    std::size_t tailStart = *std::lower_bound(clusters.begin(), clusters.end(), s.size() - tail);
    const std::string mark = shown.substr(head, shown.size() - (s.size() - tailStart) - head);
    // Anything besides the ellipsis left between head and tail means the cut does not fall on the
    // kit's clusters, so the kit does the truncating.
    if (mark != "\xE2\x80\xA6" && mark != "...") return TextMetrics::truncated(text, width, mode);
    AttributedString out = text.attributedSubstring({0, head});
    // The ellipsis takes the attributes of the single run, so it is drawn in the font it was
    // measured in.
    out.append(mark, runs[0].attributes);
    out.append(text.attributedSubstring({tailStart, s.size() - tailStart}));
    return out;
}

}  // namespace platform::qt
