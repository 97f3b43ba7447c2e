// Text on the Qt backend is broken into lines, truncated and drawn by Qt's
// text layout: ideographs wrap at the opportunities the Unicode rules give,
// no grapheme cluster is split, and right-to-left text draws right to left
// inside the box the kit measured for it.

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TextClusters.h"
#include "support/qt/QtTestSupport.h"
#include "platform/appkit/SystemColors.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/qt/QtGraphicsContext.h"
#include "platform/qt/QtText.h"

using namespace platform;

namespace {

TextAttributes inSize(double size, std::optional<Color> colour = std::nullopt) {
    TextAttributes a;
    a.font = Font::systemFont(size);
    a.foregroundColor = colour;
    return a;
}

class QtTextLayoutTest : public QtKitTest {
protected:
    std::vector<std::string> linesOf(const std::string& text, double width) {
        std::vector<std::string> lines;
        for (const Range& r : metrics.lineRanges(AttributedString(text, inSize(14)), width))
            lines.push_back(text.substr(r.location, r.length));
        return lines;
    }

    qt::QtTextMetrics metrics;
};

// The same breaks as the headless metrics find at five ideographs a line:
// between ideographs, never before a closing full stop or comma.
TEST_F(QtTextLayoutTest, ACjkParagraphWrapsBetweenIdeographs) {
    const double five = metrics.advanceOfText("日本語日本", *inSize(14).font);
    ASSERT_GT(five, 0);
    EXPECT_EQ(linesOf("日本語です。次の文も折り返す。", five), (std::vector<std::string>{"日本語で", "す。次の文", "も折り返", "す。"}));
    EXPECT_EQ(linesOf("設定を開く、検索する", five), (std::vector<std::string>{"設定を開", "く、検索す", "る"}));
}

// Qt breaks and elides between clusters at every width, whatever glyphs the
// installed fonts have for them.
TEST_F(QtTextLayoutTest, NoGraphemeClusterIsEverSplitByBreakingOrTruncation) {
    textclusters::expectNoClusterIsSplit(metrics, inSize(14), 3);
}

// A label as wide as its box is drawn whole; in a box a hair narrower it
// is cut, with an ellipsis, to fit. The same text in another font measures
// as that font has it, however recently it was measured in the first.
TEST_F(QtTextLayoutTest, ALabelIsCutOnlyWhenWiderThanItsBoxInItsOwnFont) {
    const std::string label = "Sample Application Name";
    const AttributedString plain(label, inSize(14));
    TextAttributes bold = inSize(14);
    bold.font = Font::boldSystemFont(14);
    const AttributedString heavy(label, bold);
    const double width = metrics.advance(plain, {0, plain.length()});
    const double boldWidth = metrics.advance(heavy, {0, heavy.length()});
    ASSERT_GT(width, 0);
    ASSERT_GT(boldWidth, width) << "measured in its own font";
    EXPECT_EQ(metrics.advanceOfText(label, *inSize(14).font), width) << "measured again alike";

    for (const auto mode : {LineBreakMode::ByTruncatingTail, LineBreakMode::ByTruncatingMiddle}) {
        EXPECT_EQ(metrics.truncated(plain, width, mode).string(), label) << "fits exactly";
        const AttributedString cut = metrics.truncated(plain, width - 0.5, mode);
        EXPECT_NE(cut.string(), label);
        EXPECT_NE(cut.string().find("\xE2\x80\xA6"), std::string::npos) << cut.string();
        EXPECT_LE(metrics.advance(cut, {0, cut.length()}), width - 0.5) << cut.string();
        EXPECT_NE(metrics.truncated(heavy, width, mode).string(), label) << "wider in bold";
        EXPECT_EQ(metrics.truncated(heavy, boldWidth, mode).string(), label);
    }
}

// Qt reads a stray byte as a character of its own, so its text can be
// longer than the kit counts: the lines still cover the text, in order.
TEST_F(QtTextLayoutTest, MalformedTextBreaksIntoLinesInsideIt) {
    const std::string text = "ab\xFF\xFE\x80 cd \xE6\x97 ef gh";
    for (const double width : {1.0, 12.0, 30.0}) {
        std::size_t at = 0;
        for (const Range& r : metrics.lineRanges(AttributedString(text, inSize(14)), width)) {
            EXPECT_EQ(r.location, at) << "width " << width;
            at = r.end();
        }
        EXPECT_EQ(at, text.size()) << "width " << width;
    }
}

// The horizontal middles of the red and of the blue ink in a picture.
struct Ink {
    double red = -1, blue = -1;
    int left = 1 << 20, right = -1;
};

Ink inkOf(const QImage& image) {
    double redSum = 0, blueSum = 0;
    long reds = 0, blues = 0;
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 160 && p.green() < 100 && p.blue() < 100) redSum += x, ++reds;
            else if (p.blue() > 160 && p.red() < 100 && p.green() < 100) blueSum += x, ++blues;
            else continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    if (reds) ink.red = redSum / double(reds);
    if (blues) ink.blue = blueSum / double(blues);
    return ink;
}

// A name whose first letter is styled apart (as a search match is): in
// Hebrew and Arabic the first letter is drawn at the right, in Latin at the
// left, and either way the ink stays inside the line the kit measured.
TEST_F(QtTextLayoutTest, RightToLeftTextDrawsRightToLeftInsideItsMeasuredBox) {
    struct Case {
        const char* what;
        std::string first, rest;
        bool rightToLeft;
    };
    const std::vector<Case> cases{
        {"Hebrew", "\xD7\xA9", "\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", true},
        {"Arabic", "\xD8\xB3", "\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", true},
        {"Latin", "S", "halom world", false},
    };
    for (const Case& c : cases) {
        AttributedString name(c.first, inSize(24, Color::sRGB(1, 0, 0)));
        name.append(c.rest, inSize(24, Color::sRGB(0, 0, 1)));
        const Rect box(10, 10, 300, 40);
        QImage image(320, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            qt::QtGraphicsContext context(painter);
            context.drawAttributedString(name, box);
        }
        const Ink ink = inkOf(image);
        ASSERT_GE(ink.red, 0) << c.what << ": the first letter drawn";
        ASSERT_GE(ink.blue, 0) << c.what << ": the rest drawn";
        if (c.rightToLeft) EXPECT_GT(ink.red, ink.blue) << c.what << ": the first letter at the right";
        else EXPECT_LT(ink.red, ink.blue) << c.what << ": the first letter at the left";
        const double width = textMetrics().advance(name, {0, name.length()});
        EXPECT_GE(ink.left, box.minX() - 1) << c.what;
        EXPECT_LE(ink.right, box.minX() + width + 1) << c.what;
    }
}

// A name is read in the direction of its paragraph, whichever part of it a
// line shows: the line a paragraph wraps to, and the part an ellipsis
// leaves, keep the whole paragraph's direction even when they begin with
// letters of the other direction, or with none. One word is drawn red and
// the rest blue; the red word has to stand on its side of the rest of its
// line.
TEST_F(QtTextLayoutTest, EveryLineOfAParagraphReadsInItsParagraphsDirection) {
    struct Case {
        const char* what;
        std::string text, red;
        LineBreakMode mode;
        std::string fits;  // what the box is just wide enough for
        bool redAtLeft;
    };
    const std::vector<Case> cases{
        // The cut leaves a Latin word first: the Arabic name still reads right to left.
        {"Arabic name, head cut", "\u062A\u0642\u0631\u064A\u0631 \u0627\u0644\u0631\u0628\u0639 "
         "\u0627\u0644\u062B\u0627\u0644\u062B Q3 \u0644\u0644\u0634\u0631\u0643\u0629.docx",
         "docx", LineBreakMode::ByTruncatingHead, "\xE2\x80\xA6 Q3 \u0644\u0644\u0634\u0631\u0643\u0629.docx", true},
        // The cut leaves Hebrew first: the Latin name still reads left to right.
        {"Latin name, head cut", "Report of the year \u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9 final",
         "final", LineBreakMode::ByTruncatingHead, "\xE2\x80\xA6 \u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9 final", false},
        // The cut takes the only letters: the date of a Hebrew name stays at its right.
        {"Hebrew name, tail cut to digits", "2024-11-05 12:30 \u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9",
         "2024-11-05", LineBreakMode::ByTruncatingTail, "2024-11-05 1\xE2\x80\xA6", false},
        {"Hebrew name, tail cut", "\u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9 \u05DE\u05D0\u05D5\u05D3 "
         "\u05D0\u05E8\u05D5\u05DA 2024.pdf", "\u05D3\u05D5\u05D7", LineBreakMode::ByTruncatingTail,
         "\u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9 \u05DE\u05D0\xE2\x80\xA6", false},
        {"Latin name, tail cut", "Report \u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9 \u05DE\u05D0\u05D5\u05D3",
         "Report", LineBreakMode::ByTruncatingTail, "Report \u05D3\u05D5\xE2\x80\xA6", true},
        // The second line begins in Hebrew; the sentence is English.
        {"English sentence, wrapped", "Open the folder named \u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9 final",
         "final", LineBreakMode::ByWordWrapping, "Open the folder named", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParagraphStyle style;
        style.lineBreakMode = c.mode;
        TextAttributes blue = inSize(18, Color::sRGB(0, 0, 1));
        blue.paragraphStyle = style;
        TextAttributes red = blue;
        red.foregroundColor = Color::sRGB(1, 0, 0);
        const std::size_t at = c.text.find(c.red);
        ASSERT_NE(at, std::string::npos);
        AttributedString name(c.text.substr(0, at), blue);
        name.append(c.red, red);
        name.append(c.text.substr(at + c.red.size()), blue);
        const double whole = metrics.advance(name, {0, name.length()});
        const double width = metrics.advanceOfText(c.fits, *blue.font) + 1;
        const auto lines = metrics.layOut(name, Rect(0, 0, width, 200));
        ASSERT_FALSE(lines.empty());
        const std::string& shown = lines.back().text.string();
        ASSERT_NE(shown.find(c.red), std::string::npos) << "the red word shown: " << shown;
        ASSERT_TRUE(shown.size() < c.text.size()) << "cut or wrapped: " << shown;
        if (c.mode != LineBreakMode::ByWordWrapping) EXPECT_EQ(shown, c.fits);

        QImage image(int(whole) + 40, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            qt::QtGraphicsContext context(painter);
            context.drawAttributedString(name, Rect(10, 10, width, 100));
        }
        // The ink of the rows the red word is on: the red word's middle
        // and the middle of the rest of its line.
        double redSum = 0, blueSum = 0;
        long reds = 0, blues = 0;
        std::vector<bool> redRows(std::size_t(image.height()), false);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (p.red() > 160 && p.green() < 100 && p.blue() < 100) redSum += x, ++reds, redRows[std::size_t(y)] = true;
            }
        for (int y = 0; y < image.height(); ++y) {
            if (!redRows[std::size_t(y)]) continue;
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (p.blue() > 160 && p.red() < 100 && p.green() < 100) blueSum += x, ++blues;
            }
        }
        ASSERT_GT(reds, 0);
        ASSERT_GT(blues, 0);
        if (c.redAtLeft) EXPECT_LT(redSum / double(reds), blueSum / double(blues)) << shown;
        else EXPECT_GT(redSum / double(reds), blueSum / double(blues)) << shown;
    }
}

// Where a picture is not white, and how red and how blue that ink is.
struct Bounds {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    double red = 0, blue = 0;
    bool operator==(const Bounds&) const = default;
};

Bounds boundsOf(const AttributedString& text, const Rect& box) {
    QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        qt::QtGraphicsContext context(painter);
        context.drawAttributedString(text, box);
    }
    Bounds b;
    long inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p == QColor(Qt::white)) continue;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            b.red += p.red() - std::max(p.green(), p.blue());
            b.blue += p.blue() - std::max(p.red(), p.green());
            ++inked;
        }
    }
    if (inked) b.red /= double(inked), b.blue /= double(inked);
    return b;
}

// Text drawn again is drawn as it is now: in the palette's colours of the
// moment, cut to the box it is given this time, at the place it is given.
TEST_F(QtTextLayoutTest, TextDrawnAgainFollowsThePaletteTheBoxAndThePlace) {
    const AttributedString name("Application number 4711 of the launcher", inSize(16));
    const Rect box(10, 10, 380, 30);

    const Bounds first = boundsOf(name, box);
    ASSERT_GE(first.right, 0) << "the text drawn";
    EXPECT_LT(first.red, 20) << "label colour, not red";
    EXPECT_EQ(boundsOf(name, box), first) << "drawn the same again";

    const Bounds moved = boundsOf(name, box.offsetBy(-7, 40));
    EXPECT_EQ(moved.left, first.left - 7);
    EXPECT_EQ(moved.right, first.right - 7);
    EXPECT_EQ(moved.top, first.top + 40);
    EXPECT_EQ(moved.bottom, first.bottom + 40);

    const Bounds narrow = boundsOf(name, Rect(10, 10, 120, 30));
    EXPECT_LE(narrow.right, 10 + 120 + 1) << "cut to the narrower box";
    EXPECT_LT(narrow.right, first.right);

    systemcolors::set("labelColor", Color::RGBA{1, 0, 0, 1}, Color::RGBA{1, 0, 0, 1});
    EXPECT_GT(boundsOf(name, box).red, 100) << "the palette's new label colour";
    systemcolors::set("labelColor", Color::RGBA{0, 0, 1, 1}, Color::RGBA{0, 0, 1, 1});
    EXPECT_GT(boundsOf(name, box).blue, 100) << "and again";
}

// A Qt context that remembers the texts drawn and where.
class TextKeepingContext : public qt::QtGraphicsContext {
public:
    using QtGraphicsContext::QtGraphicsContext;
    void drawAttributedString(const AttributedString& text, const Rect& rect) override {
        drawn.push_back({text, rect});
        QtGraphicsContext::drawAttributedString(text, rect);
    }
    std::vector<std::pair<AttributedString, Rect>> drawn;
};

std::string withoutSpaces(std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
    return s;
}

// A wrapping label with a limit of lines draws no more lines than that, nor
// than its frame holds, and the last one ends in "…" when the text goes on;
// what it shows is the start of its text, nothing skipped. Without a limit
// it draws every line its frame holds. Its measure keeps to the limit too.
TEST_F(QtTextLayoutTest, AWrappingLabelDrawsAtMostItsLinesAndMarksTheTextCut) {
    const std::string longText =
        "/home/somebody/Documents/Projects/2026/a rather long folder name/with more folders below it/"
        "and a file whose name goes on and on until it no longer fits.txt";
    const std::string shortText = "Two short lines of text";
    const std::string paragraphs = "First line\nSecond line\nThird line\nFourth line";
    struct Case {
        const std::string& text;
        long maximum;
        double height;  // in lines
        std::size_t drawn;
        bool cut;
    };
    const std::vector<Case> cases{
        {longText, 3, 4.2, 3, true},   {longText, 2, 4.2, 2, true},   {longText, 5, 4.2, 4, true},
        {shortText, 3, 4.2, 2, false}, {shortText, 1, 1.2, 1, true},   {paragraphs, 2, 4.2, 2, true},
    };
    const Font font = Font::systemFont(11);
    const double line = metrics.lineHeight(AttributedString("x", inSize(11)));
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.maximum) + ": " + c.text);
        auto label = TextField::label(c.text);
        label->setFrame(Rect(0, 0, 120, std::ceil(c.height * line)));
        label->setFont(font);
        label->setMaximumNumberOfLines(c.maximum);
        QImage image(140, int(std::ceil(c.height * line)) + 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        std::vector<std::pair<AttributedString, Rect>> drawn;
        {
            QPainter painter(&image);
            TextKeepingContext context(painter);
            GraphicsContext::Scope scope(context);
            label->drawRect(label->bounds());
            drawn = context.drawn;
        }
        ASSERT_EQ(drawn.size(), 1u);
        const auto lines = metrics.layOut(drawn[0].first, drawn[0].second);
        ASSERT_EQ(lines.size(), c.drawn);
        std::string shown;
        for (const auto& l : lines) shown += l.text.string();
        const std::string ellipsis = "\xE2\x80\xA6";
        const bool cut = shown.ends_with(ellipsis);
        EXPECT_EQ(cut, c.cut) << shown;
        if (cut) shown.resize(shown.size() - ellipsis.size());
        EXPECT_TRUE(withoutSpaces(c.text).starts_with(withoutSpaces(shown))) << shown;
        if (!cut) EXPECT_EQ(withoutSpaces(shown), withoutSpaces(c.text));

        // The ink: in the middle of each line drawn, and nowhere below the last.
        const auto inked = [&](double from, double to) {
            for (int y = int(from); y < std::min(double(image.height()), to); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).lightness() < 200) return true;
            return false;
        };
        const double top = lines[0].origin.y;
        for (std::size_t k = 0; k < c.drawn; ++k)
            EXPECT_TRUE(inked(top + (double(k) + 0.3) * line, top + (double(k) + 0.7) * line)) << "line " << k;
        EXPECT_FALSE(inked(top + double(c.drawn) * line + 1, image.height())) << "ink below the last line";

        if (c.maximum > 1) {
            label->setPreferredMaxLayoutWidth(label->editingRect().width());
            const double lineCount = std::min(double(c.maximum), double(metrics.lineRanges(
                AttributedString(c.text, inSize(11)), label->editingRect().width()).size()));
            EXPECT_EQ(label->intrinsicContentSize().height, std::max(21.0, std::ceil(lineCount * line)));
        }
    }

    // Without a limit every line the frame holds is drawn, as before.
    auto unlimited = TextField::label(longText);
    unlimited->setFrame(Rect(0, 0, 120, 400));
    unlimited->setFont(font);
    unlimited->setMaximumNumberOfLines(0);
    QImage image(140, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    TextKeepingContext context(painter);
    GraphicsContext::Scope scope(context);
    unlimited->drawRect(unlimited->bounds());
    ASSERT_EQ(context.drawn.size(), 1u);
    EXPECT_EQ(context.drawn[0].first.string(), longText);
    EXPECT_EQ(metrics.layOut(context.drawn[0].first, context.drawn[0].second).size(),
              metrics.lineRanges(AttributedString(longText, inSize(11)), unlimited->editingRect().width()).size());
}

}  // namespace
