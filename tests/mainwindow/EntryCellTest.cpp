/*
 * Checks what one row of the main window's entry table displays: the underlined search match, the
 * second line, the hotkey button, the selection style, the colour tint, the running dot,
 * thumbnails and tag symbols. The highlight test calls a static function on plain strings. The
 * others fill the store with setEntries, show the window, change an input such as the modifier
 * keys, a setting, the focus or the workspace, and read the row's views again. The cell holds its
 * controls weakly, so they are locked before use. Rows follow the store's order, so entries are
 * named in row order or looked up.
 */
#include <gtest/gtest.h>

#include "MainWindowTestSupport.h"
#include "keys/KeyCombo.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/ThumbnailGenerator.h"
#include "sources/discovery/OpenApplicationsManager.h"
#include "sources/icons/IconCache.h"
#include "support/Contrast.h"
#include "support/LookedAtEntry.h"

#include <fstream>

using namespace frelt;
using platform::Color;

namespace {

using Selection = TableViewCellMainWindow::CellSelection;

// The underlined part of a styled text, or "" when nothing is.
std::string underlined(const std::optional<platform::AttributedString>& text) {
    // A missing text gives a marker of its own, so the cases can tell "no styled text at all" from
    // "styled text with nothing underlined", which gives "".
    if (!text) return "<none>";
    std::string result;
    // The underlined runs are joined without a separator, so a second match would show up in the
    // result: with both matches underlined, "Banana" and "an" would give "anan" instead of "an".
    // Each run's range is used as a byte offset into the UTF-8 string.
    for (const auto& run : text->runs())
        if (run.attributes.underlineStyle == int(platform::UnderlineStyle::Single))
            result += text->string().substr(run.range.location, run.range.length);
    return result;
}

TEST(EntryCellHighlight, UnderlinesTheFirstMatchIgnoringCase) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> search;
        std::string underlined;
    };
    // The length underlined comes from the text, not from the search: "STRASSE" has seven letters
    // and marks the six of "Straße". In the flag case the two flag code points take four bytes
    // each, so with the space the match begins at byte 9, though only three code points come
    // before it. An offset counted in characters would cut the wrong part.
    const std::vector<Case> cases{
        {"Safari", "sa", "Sa"},
        {"Visual Studio Code", "STUDIO", "Studio"},
        {"Banana", "an", "an"},         // the first of two
        {"Straße", "STRASSE", "Straße"},  // full case folding
        {"Éditeur", "édit", "Édit"},
        {"Cafe\u0301 noir", "caf\u00e9", "Cafe\u0301"},    // an accent typed apart is one letter
        {"Caf\u00e9 noir", "CAFE\u0301", "Caf\u00e9"},
        {"Cafe\u0301 noir", "cafe", ""},                  // accents count, as in the search
        {"\U0001F1E9\U0001F1EA Stra\u00dfe", "strasse", "Stra\u00dfe"},
        {"Firefox", "", ""},
        {"Firefox", std::nullopt, ""},
        {"Firefox", "chrome", ""},
        {std::nullopt, "a", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>") + " / " + c.search.value_or("<none>"));
        const auto text = TableViewCellMainWindow::highlightedString(c.text, c.search);
        EXPECT_EQ(underlined(text), c.underlined);
        // Even a text without a match must have a run, and its last run must cut off at the tail.
        // The assertion comes first because back() on an empty list is undefined.
        if (text) {
            ASSERT_FALSE(text->runs().empty());
            EXPECT_EQ(text->runs().back().attributes.paragraphStyle->lineBreakMode,
                      platform::LineBreakMode::ByTruncatingTail);
        }
    }
}

class EntryCellTest : public MainWindowTest {};

TEST_F(EntryCellTest, TheSecondLineShowsTheCommentThePathOrWhatATagEntryDoes) {
    auto tag = TableViewItem::initForTag("Work|Mail", "Mail");
    auto commented = link("Commented", "Read later");
    auto plain = link("Plain");
    setEntries({tag, commented, plain});
    showMainWindow();
    // The store decides the order of the rows, so an entry's row is looked up and not taken from
    // its place in setEntries. The result is dereferenced unchecked: the entry has to be in the
    // current list.
    auto rowOf = [&](const TableViewItem::Ptr& e) {
        return long(*store()->currentData()->firstIndexWhere([&](const auto& x) { return x == e; }));
    };
    // Hidden is asked first, so that text still held by a hidden line does not count as shown.
    auto secondLine = [&](const TableViewItem::Ptr& e) -> std::string {
        const auto line = cell(rowOf(e))->path.lock();
        return line->isHidden() ? "<hidden>" : line->cell()->stringValue();
    };

    EXPECT_EQ(secondLine(commented), "Read later");
    EXPECT_EQ(secondLine(plain), plain->path());
    EXPECT_EQ(secondLine(tag), "Switch to Tag [Work|Mail]");
    // While opening the tag entry would only switch to the tag, its image carries no badge; the
    // execute badge comes with launching, further down.
    EXPECT_EQ(cell(rowOf(tag))->imageBadge.lock()->image(), nullptr);

    // The setting governs paths only: after the redraw the plain entry loses its second line,
    // while the commented one keeps its comment.
    config()->showPathInMainView = false;
    table()->redrawData();
    EXPECT_EQ(secondLine(plain), "<hidden>");
    EXPECT_EQ(secondLine(commented), "Read later");

    // Option swaps what opening a tag entry does, and the setting swaps it back.
    kit::changeFlags(platform::modifierflags::option);
    // No redraw is asked for between the key change and this check, so the cell has to follow the
    // modifier keys by itself.
    EXPECT_EQ(secondLine(tag), "Launch all entries with Tag [Work|Mail]");
    EXPECT_EQ(cell(rowOf(tag))->imageBadge.lock()->image(), platform::Image::imageNamed("overlay_Execute"));
    // Setting and Option work as an exclusive or. With the setting off, Option up switches and
    // Option down launches; with it on, Option down switches and Option up launches. Of the two
    // inputs, only the setting is followed by an explicit redraw here.
    config()->selectingTagsInMainWindowLaunchAll = true;
    table()->redrawData();
    EXPECT_EQ(secondLine(tag), "Switch to Tag [Work|Mail]");
    kit::changeFlags(0);
    EXPECT_EQ(secondLine(tag), "Launch all entries with Tag [Work|Mail]");
    EXPECT_EQ(cell(rowOf(tag))->image.lock()->image(), platform::Image::imageNamed("tag_Background"));
}

TEST_F(EntryCellTest, TheHotkeyButtonShowsReturnDigitsOrTheHotkey) {
    std::vector<TableViewItem::Ptr> entries;
    // Eleven entries, "Entry a" to "Entry k", put rows on both sides of the limit of nine numbers:
    // row 8 shows "9" and row 9 falls back to its hotkey. The names ascend, so index and row
    // agree.
    for (int i = 0; i < 11; ++i) {
        auto e = link("Entry " + std::string(1, char('a' + i)));
        // Entry 3 stays without a hotkey, to show that a number appears even where the button is
        // otherwise hidden. The others share one combination, so a single expected text serves for
        // all of them.
        if (i != 3) e->setHotkey(KeyCombo::make(Key::k, platform::modifierflags::command | platform::modifierflags::option));
        entries.push_back(e);
    }
    setEntries(entries);
    showMainWindow();  // the search field has the focus: row 0 is the one Return opens
    ASSERT_EQ(table()->selectedRow(), 0);
    auto button = [&](long row) -> std::string {
        const auto b = cell(row)->hotkey.lock();
        return b->isHidden() ? "<hidden>" : b->title();
    };
    const std::string hotkeyText = entries[0]->hotkey()->displayString();
    EXPECT_EQ(button(0), TableViewCellMainWindow::returnKeyGlyph);
    EXPECT_EQ(button(1), hotkeyText);
    EXPECT_EQ(button(3), "<hidden>") << "no hotkey, no button";

    // With Command held the number is the row plus one: row 1 shows "2" and row 3 shows "4".
    kit::changeFlags(platform::modifierflags::command);
    EXPECT_EQ(button(0), TableViewCellMainWindow::returnKeyGlyph) << "the focused selection keeps its glyph";
    EXPECT_EQ(button(1), "2");
    EXPECT_EQ(button(3), "4");
    EXPECT_EQ(button(8), "9");
    EXPECT_EQ(button(9), hotkeyText) << "only nine rows have numbers";

    // Adding Shift takes the numbers away again, so row 1 returns to its hotkey and row 3 to no
    // button.
    kit::changeFlags(platform::modifierflags::command | platform::modifierflags::shift);
    EXPECT_EQ(button(1), hotkeyText);
    EXPECT_EQ(button(3), "<hidden>");
    EXPECT_FALSE(cell(1)->hotkey.lock()->isBordered()) << "the border follows the setting, off by default";
}

TEST_F(EntryCellTest, SelectionStyleFollowsTheFocus) {
    auto coloured = link("Coloured");
    coloured->setColor(Color::sRGB(0.2, 0.6, 0.9));
    setEntries({coloured, link("Other")});
    showMainWindow();
    table()->selectRowIndexes(platform::IndexSet::withIndex(0), false);
    // The background view is fetched once and read after every step, so the steps must change this
    // very view and not swap the row for a new one.
    auto background = rowView(0)->backgroundView();

    struct Step {
        const char* what;
        std::function<void()> act;
        Selection style;
        bool tint;
    };
    // The steps build on one another: each starts with the focus and selection the previous one
    // left, so their order matters. The first does nothing and checks the state right after row 0
    // was selected. The last takes the selection off row 0 while the search field has the focus.
    const std::vector<Step> steps{
        {"search field focused", [] {}, Selection::selectedAndFocused, false},
        {"table focused", [&] { controller()->setFocus(FirstResponderKind::entryTable); }, Selection::selectedAndFocused,
         false},
        {"sidebar focused", [&] { window->makeFirstResponder(controller()->sectionView.lock()); },
         Selection::selectedWithoutFocus, true},
        {"search field again", [&] { controller()->setFocus(FirstResponderKind::searchField); },
         Selection::selectedAndFocused, false},
        {"another row selected", [&] { table()->selectRowIndexes(platform::IndexSet::withIndex(1), false); },
         Selection::notSelected, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(cell(0)->currentSelectionStyle, step.style);
        // The wide tint gives way to the focused selection only. It is drawn when the row is
        // unselected or selected without focus, while the view itself stays visible throughout.
        EXPECT_EQ(background->drawBackground(), step.tint);
        EXPECT_FALSE(background->isHidden()) << "the colour bar stays";
    }
    EXPECT_TRUE(rowView(1)->isEmphasized()) << "the search field keeps the selection emphasised";
}

TEST_F(EntryCellTest, RowTintFollowsTheEntrysColourInsetAtBothSides) {
    auto coloured = link("Coloured");
    coloured->setColor(Color::sRGB(0.9, 0.3, 0.2));
    auto cleared = link("Cleared");
    cleared->setColor(Color::clear());
    setEntries({cleared, coloured, link("Plain")});
    showMainWindow();
    // Row 0 has a colour that is clear and row 2 has none; both must end with a hidden background
    // of zero alpha.
    for (long row : {0L, 2L}) {
        const auto background = rowView(row)->backgroundView();
        EXPECT_TRUE(background->isHidden()) << row;
        EXPECT_EQ(background->alphaColor(), 0.0f);
    }
    const auto background = rowView(1)->backgroundView();
    EXPECT_FALSE(background->isHidden());
    EXPECT_FLOAT_EQ(background->alphaColor(), 0.2f);
    // The background lies in the row's own coordinates, so the row's y of 64 does not carry over.
    // Ten points go at either side: x becomes 10 and the width 300 - 2 * 10 = 280.
    rowView(1)->setFrame(platform::Rect(0, 64, 300, 64));
    EXPECT_EQ(background->frame(), platform::Rect(10, 0, 280, 64));
}

TEST_F(EntryCellTest, ARunningApplicationShowsItsDotTintedWhileSelected) {
    const auto desktop = (home() / "editor.desktop").string();
    std::ofstream(desktop) << "[Desktop Entry]\nType=Application\nName=Editor\nExec=true\n";
    auto app = testsupport::lookedAtApplication(desktop, "Editor");
    setEntries({app, link("Zebra")});
    (void)OpenApplicationsManager::shared();  // follows the workspace from now on
    showMainWindow();
    controller()->setFocus(FirstResponderKind::entryTable);
    // The other row is selected first, so that the dot is seen untinted before the selection moves
    // onto its row.
    table()->selectRowIndexes(platform::IndexSet::withIndex(1), false);
    // The cell is fetched again on each call, because a launch reloads the table and row 0 may
    // then hold another cell.
    const auto dot = [&] { return cell(0)->activeIndicator.lock(); };
    EXPECT_TRUE(dot()->isHidden());

    auto running = std::make_shared<platform::RunningApplication>();
    // The running application is matched to the entry through this location, which is the path the
    // entry was made from.
    running->bundleURL = platform::URL::fileURL(desktop);
    workspace->applicationsDidLaunch({running});
    EXPECT_FALSE(dot()->isHidden()) << "the launch reloads the table";
    EXPECT_EQ(dot()->image(), platform::Image::imageNamed("status_AppActive"));

    table()->selectRowIndexes(platform::IndexSet::withIndex(0), false);
    EXPECT_NE(dot()->image(), platform::Image::imageNamed("status_AppActive")) << "tinted on the selection";
    workspace->applicationsDidTerminate({running});
    EXPECT_TRUE(dot()->isHidden());
}

// Answers when told to, as the desktop's thumbnail maker does, later.
class LaterThumbnails : public platform::ThumbnailGenerator {
public:
    // The request is not looked at and the handler is not called, only kept in order of asking. A
    // thumbnail thus stays pending until the test calls its handler.
    void generateRepresentations(const platform::ThumbnailRequest&, Handler handler) override {
        handlers.push_back(std::move(handler));
    }
    std::vector<Handler> handlers;
};

TEST_F(EntryCellTest, AThumbnailArrivingShowsInTheCellWithoutAReload) {
    auto thumbnails = std::make_shared<LaterThumbnails>();
    platform::ThumbnailGenerator::setShared(thumbnails);
    // The images here draw nothing; they serve as distinct objects, so the cell's picture before
    // and after can be compared.
    workspace->genericIcon = platform::Image::imageWithSize({64, 64}, false, [](const platform::Rect&) { return true; });
    const auto png = (home() / "photo.png").string();
    std::ofstream(png) << "png";
    auto photo = TableViewItem::initForExternalNonSpotlightObject(png);
    setEntries({photo});
    showMainWindow();
    drain();  // the thumbnail is asked for from the main queue
    // One entry makes one request. This has to stop the test when it fails, since handlers[0] is
    // used below.
    ASSERT_EQ(thumbnails->handlers.size(), 1u);
    const auto before = cell(0)->image.lock()->image();

    auto picture = platform::Image::imageWithSize({96, 96}, false, [](const platform::Rect&) { return true; });
    picture->setName("thumbnail");
    // Nothing reloads or redraws the table after this call. Draining the queues is all that
    // happens before the cell must show the new picture, the same one the icon cache now holds.
    thumbnails->handlers[0](picture, platform::thumbnailrepresentation::lowQualityThumbnail, std::nullopt);
    drain();
    EXPECT_NE(cell(0)->image.lock()->image(), before);
    EXPECT_EQ(cell(0)->image.lock()->image(), IconCache::shared()->icon(photo));
}

}  // namespace

namespace {

// A tag's symbol stands on its light tile (drawn with the colours below) in
// either palette, selected or not: in the colour of text it went light on
// light on the dark palette and on the selection.
TEST_F(EntryCellTest, ATagsSymbolStandsOutOnItsTileInEitherPaletteAndOnTheSelection) {
    auto tag = TableViewItem::initForTag("Work", "Work");
    setEntries({tag, link("Plain")});
    showMainWindow();
    controller()->setFocus(FirstResponderKind::entryTable);
    const long row = long(*store()->currentData()->firstIndexWhere([&](const auto& x) { return x == tag; }));
    const auto overlay = cell(row)->imageOverlay.lock();
    ASSERT_NE(overlay->image(), nullptr);
    ASSERT_TRUE(overlay->image()->isTemplate()) << "the symbol is a shape to colour";
    // Draws the overlay into a recording context, made current for the length of the scope, and
    // takes the last colour used. If nothing was coloured the result is empty, which the assertion
    // in the loop catches.
    const auto tint = [&] {
        contrast::ColourRecordingContext context;
        platform::GraphicsContext::Scope scope(context);
        overlay->drawRect(overlay->bounds());
        return context.colours.empty() ? std::optional<Color>() : std::optional<Color>(context.colours.back());
    };
    const Color tile = Color::sRGB(0.80, 0.83, 0.88);
    // There are exactly two entries, so 1 - row is the other one: 1 for row 0 and 0 for row 1.
    for (const long selected : {row, 1 - row}) {
        table()->selectRowIndexes(platform::IndexSet::withIndex(selected), false);
        for (const auto& appearance : {platform::appearance::aqua, platform::appearance::darkAqua}) {
            SCOPED_TRACE(std::string(appearance) + (selected == row ? ", the tag selected" : ""));
            const auto colour = tint();
            ASSERT_TRUE(colour);
            // The appearance is given to ratio() alone; the drawing is not switched to it. The
            // recorded colour is therefore judged against the tile once for each palette.
            EXPECT_GE(contrast::ratio(*colour, tile, appearance), 4.5);
        }
    }
}

}  // namespace
