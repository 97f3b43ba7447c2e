/*
 * Shows one entry in a row of the main table and keeps it current. Binding an entry sets its icons
 * and plain name; refreshContent then reads the search text, settings and modifier keys and gives
 * each subview its part, and changes of keys or selection come back to that same method. The
 * helpers that write to the subviews compare first, so a value that stayed the same is not set
 * again. The selection style kept in the cell steers the text colour, the dot and the hotkey
 * button, and is handed on to the row. Changes that alter the room a text needs run the layout
 * again at once.
 */
#include "mainwindow/TableViewCellMainWindow.h"

#include <algorithm>
#include <cmath>

#include "app/AppDelegate.h"
#include "sources/icons/ImageHelpers.h"
#include "mainwindow/MainWindowFocus.h"
#include "mainwindow/DraggingHelpers.h"
#include "mainwindow/TableViewRowMainWindow.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Image.h"
#include "platform/foundation/Text.h"
#include "sources/icons/IconCache.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "store/LocalizedStrings.h"
#include "store/ProxyTags.h"

namespace frelt {

using platform::AttributedString;
using platform::Color;
using platform::Rect;

namespace {

const Color& labelColor() {
    static const Color color = Color::named("System", "labelColor", Color::black());
    return color;
}

// The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
// the test.
bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Where `needle` first occurs in `text`, letter case ignored, as a byte range
// of `text`. Each character the user sees (a letter with its accents) is
// folded on its own, composed as the search composes it, so the match maps
// back to whole characters of the text.
std::optional<platform::Range> rangeIgnoringCase(const std::string& text, const std::string& needle) {
    // An empty needle would be found at position 0 of anything, so it is turned away first.
    if (needle.empty() || text.empty()) return std::nullopt;
    // With plain ASCII on both sides the code takes folding to keep one byte for one, so a
    // position in the folded text is a position in the text. "split" in "Banana Split" is found at
    // 7 and gives Range{7, 5}.
    if (isASCII(text) && isASCII(needle)) {
        const auto at = platform::text::foldedForSearch(text).find(platform::text::foldedForSearch(needle));
        if (at == std::string::npos) return std::nullopt;
        return platform::Range{at, needle.size()};
    }
    const std::string foldedNeedle = platform::text::foldedForSearch(needle);
    // A needle that folds to nothing would be found at 0, and the index of its last byte, at + 0 -
    // 1, would wrap around.
    if (foldedNeedle.empty()) return std::nullopt;
    std::string folded;
    // Folding may change how many bytes a character takes, so each folded byte remembers its
    // source. If a 3-byte character folds to 2 bytes and a 1-byte character follows, origin is 0,
    // 0, 3 and ends is 3, 3, 4. A match on the last folded byte has at = 2 and gives Range{3, 1}.
    std::vector<std::size_t> origin;  // for each byte of `folded`, where its character starts in `text`
    std::vector<std::size_t> ends;    // the same for where it ends
    const auto bounds = platform::text::graphemeBoundaries(text);
    // Neighbouring boundaries enclose one character. The test adds to b instead of subtracting
    // from size(), which would wrap around for an empty list.
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        const std::size_t i = bounds[b], n = bounds[b + 1] - i;
        const std::string piece = platform::text::foldedForSearch(std::string_view(text).substr(i, n));
        folded += piece;
        origin.insert(origin.end(), piece.size(), i);
        ends.insert(ends.end(), piece.size(), i + n);
    }
    const auto at = folded.find(foldedNeedle);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t start = origin[at];
    // Looks up the last byte of the match, not the one after it, which may lie past the end of the
    // vector. A match that stops inside a character's folded bytes still covers that whole
    // character.
    const std::size_t end = ends[at + foldedNeedle.size() - 1];
    return platform::Range{start, end - start};
}

// The name the row shows. A tag's row names the tag inside "Tag [...]":
// the tag's own name is set apart from the words around it, as in the line
// below and in the questions about it, so a right-to-left name reads in its
// own direction and keeps the brackets outside. The marks that set it apart
// are ignored by the search, so the match underlined is the one found.
std::string shownName(const TableViewItem& entry) {
    if (entry.itemType() != ListviewItemType::tag) return entry.name();
    const std::string& name = entry.name();
    const std::string& tag = entry.path();
    // Only a name that equals the standard wording for this tag can be rebuilt with the tag set
    // apart; any other name is shown as it stands.
    if (name != ProxyTags::entryName(tag)) return name;
    return ProxyTags::entryName(platform::text::isolated(tag));
}

// Answers whether it wrote, so that a caller can gather several assignments into one decision to
// refresh.
template <class T>
bool assignIfChanged(T& slot, const T& value) {
    if (slot == value) return false;
    slot = value;
    return true;
}

// Compares pointers, not pictures: a new object with the same pixels counts as a change. A null
// image clears the view, and an outlet that is gone is skipped.
void showImage(const std::weak_ptr<platform::ImageView>& outlet, const std::shared_ptr<platform::Image>& image) {
    const auto view = outlet.lock();
    if (view && view->image() != image) view->setImage(image);
}

void setHiddenIfChanged(const std::shared_ptr<platform::View>& view, bool hidden) {
    if (view && view->isHidden() != hidden) view->setHidden(hidden);
}

}  // namespace

// --- EntryCellTextField

EntryCellTextField::EntryCellTextField(Rect frame) : platform::TextField(frame) {
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
    setDrawsBackground(false);
}

// The plain string is kept in the cell beside the styled one, because buildHighlightedStrings
// reads the name back from there at the next refresh. Passing no text drops the styling and leaves
// the last plain value in place.
void EntryCellTextField::setAttributedText(std::optional<AttributedString> text) {
    if (attributedText_ == text) return;
    attributedText_ = std::move(text);
    if (attributedText_) cell()->setStringValue(attributedText_->string());
    setNeedsDisplay(true);
}

void EntryCellTextField::setTextIfChanged(const std::string& text) {
    // An equal string is not enough to stop here: while styled text is set, that is what gets
    // drawn, so it has to be dropped first.
    if (!attributedText_ && cell()->stringValue() == text) return;
    attributedText_.reset();
    setStringValue(text);
}

void EntryCellTextField::setTextColorIfChanged(const std::optional<Color>& color) {
    if (textColor() == color) return;
    setTextColor(color);
    setNeedsDisplay(true);
}

void EntryCellTextField::drawRect(const Rect& dirtyRect) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    platform::TextAttributes base;
    // Font and colour have fallbacks, so a field that was given neither still draws as a normal
    // label.
    base.font = font().value_or(platform::Font::systemFont(platform::Font::systemFontSize));
    base.foregroundColor = textColor().value_or(labelColor());
    // On the emphasised selection, text in the system's colours takes the
    // colour that reads on it. The entry cell keeps its background style
    // emphasised for any selected row, so the style alone does not say which
    // selection is behind the text: without the focus the row shows the pale
    // one (or the entry's tint), on which that colour is lost. The cell's
    // selection style says it, as it does for the Return glyph and the tint.
    if (auto cellView = std::dynamic_pointer_cast<TableViewCellMainWindow>(superview());
        cellView && cellView->currentSelectionStyle == TableViewCellMainWindow::CellSelection::selectedAndFocused &&
        base.foregroundColor->space() == Color::Space::Catalog)
        base.foregroundColor = Color::named("System", "alternateSelectedControlTextColor", Color::white());
    platform::ParagraphStyle paragraph;
    paragraph.lineBreakMode = platform::LineBreakMode::ByTruncatingTail;
    base.paragraphStyle = paragraph;
    // The row has one line for each text: a line break in it (file names
    // may hold them) shows as a space, where it hid all that follows it.
    // One byte for one, so the runs' ranges still fit.
    AttributedString text(
        platform::text::onOneLine(attributedText_ ? attributedText_->string() : cell()->stringValue()), base);
    if (attributedText_) {
        // The runs go over the base attributes, and the field's font and colour go on top of both.
        // An underline survives because that last layer sets nothing but font and colour.
        for (const auto& run : attributedText_->runs()) text.addAttributes(run.attributes, run.range);
        // The colour and font are the field's, whatever the runs carried.
        platform::TextAttributes own;
        own.font = base.font;
        own.foregroundColor = base.foregroundColor;
        text.addAttributes(own, platform::Range{0, text.length()});
    }
    (void)dirtyRect;
    if (text.length() == 0) return;
    context->drawAttributedString(text, bounds().insetBy(2, 0));
}

// --- TableViewCellMainWindow

TableViewCellMainWindow::TableViewCellMainWindow(Rect frame) : platform::TableCellView(frame) {}

bool TableViewCellMainWindow::isSmall() const { return AppDelegate::shared()->config->useSmallModeInMainView; }

// Without an entry the cell stays as it was. The cell holds the entry weakly, so the other methods
// lock it and must cope with its being gone.
bool TableViewCellMainWindow::configure(const TableViewItem::Ptr& entry) {
    if (!entry) return false;
    item = entry;
    const auto config = AppDelegate::shared()->config;
    // Small mode asks outright for the icon that is not large; otherwise the choice is left to the
    // icon cache.
    const std::optional<bool> large = config->useSmallModeInMainView ? std::optional<bool>(false) : std::nullopt;
    const auto icons = IconCache::shared();
    if (entry->itemType() != ListviewItemType::tag) {
        showImage(image, icons->icon(entry, large));
        // The cell may have shown a tag before, so the overlay and badge are cleared, not just
        // left unset.
        showImage(imageOverlay, nullptr);
        showImage(imageBadge, nullptr);
    } else {
        showImage(image, platform::Image::imageNamed("tag_Background"));
        showImage(imageOverlay, icons->icon(entry, large));
        // Takes the setting alone; refreshContent below runs updateTagBadge, which also takes the
        // Option key into account.
        showImage(imageBadge, config->selectingTagsInMainWindowLaunchAll ? platform::Image::imageNamed("overlay_Execute")
                                                                         : nullptr);
    }
    // Must come before refreshContent: the highlighted name is built from this field's value, so
    // the order reversed would underline and show the previous entry's name.
    if (auto name = displayname.lock()) name->setTextIfChanged(shownName(*entry));
    // The icons take no drops.
    for (const auto& outlet : {image, imageOverlay, imageBadge})
        if (auto view = outlet.lock()) view->unregisterDraggedTypes();
    refreshContent();
    setNeedsDisplay(true);
    return true;
}

void TableViewCellMainWindow::setItemIndex(long index) {
    if (index == itemIndex) return;
    itemIndex = index;
    // Nothing but the quick-launch number depends on the index, so a full refresh is not needed.
    // With the entry gone the index is still stored for later.
    if (const auto entry = item.lock()) updateHotkeyButton(*entry);
}

bool TableViewCellMainWindow::setModifierKeys(bool control, bool option, bool command, bool shift) {
    bool changed = assignIfChanged(commandKeyActive, command);
    // The assignment stands left of the ||, so it runs even when an earlier key has already
    // changed. Swapped round, the remaining keys would keep their old state.
    changed = assignIfChanged(controlKeyActive, control) || changed;
    changed = assignIfChanged(optionKeyActive, option) || changed;
    changed = assignIfChanged(shiftKeyActive, shift) || changed;
    if (changed) {
        refreshContent();
        setNeedsDisplay(true);
    }
    return changed;
}

std::optional<AttributedString> TableViewCellMainWindow::highlightedString(const std::optional<std::string>& text,
                                                                           const std::optional<std::string>& searchText) {
    if (!text) return std::nullopt;
    AttributedString result(*text);
    if (searchText && !searchText->empty()) {
        // Text without a match is still returned, just without an underline, so callers can use
        // the result whether or not a search is on.
        if (const auto range = rangeIgnoringCase(*text, *searchText)) {
            platform::TextAttributes underline;
            underline.underlineStyle = int(platform::UnderlineStyle::Single);
            result.addAttributes(underline, *range);
        }
    }
    platform::ParagraphStyle paragraph;
    paragraph.lineBreakMode = platform::LineBreakMode::ByTruncatingTail;
    platform::TextAttributes truncation;
    truncation.paragraphStyle = paragraph;
    result.addAttributes(truncation, platform::Range{0, result.length()});
    return result;
}

// Takes the name from the field, not from the entry, so that a tag's name keeps the form shownName
// gave it. For an entry without a comment the comment string is left alone; updateSecondLine looks
// at it only when the entry has a comment, and then it has just been rebuilt.
void TableViewCellMainWindow::buildHighlightedStrings() {
    const auto name = displayname.lock();
    currentDisplaynameAttributedString =
        highlightedString(name ? std::optional<std::string>(name->cell()->stringValue()) : std::nullopt, currentSearchText);
    if (const auto entry = item.lock(); entry && !entry->comment().empty())
        currentCommentAttributedString = highlightedString(entry->comment(), currentSearchText);
}

// The order counts: the search text is read first, the strings are built from it, and the update
// methods then hand those strings out. Without an entry it stops after the strings and the
// subviews keep what they show.
void TableViewCellMainWindow::refreshContent() {
    currentSearchText = DataStorage::shared()->filterCurrentData()->searchStringFromSearchField;
    buildHighlightedStrings();
    const auto entry = item.lock();
    if (!entry) return;
    const auto config = AppDelegate::shared()->config;
    updateTagBadge(*entry);
    if (auto name = displayname.lock()) name->setTextColorIfChanged(config->diaplaynameColor);
    updatePathTextColor(*entry);
    updateActiveIndicator(*entry);
    updateHotkeyButton(*entry);
    updateDisplayname(*entry);
    updateSecondLine(*entry);
    pushSelectionStyleToRow();
}

void TableViewCellMainWindow::updateTagBadge(const TableViewItem& entry) {
    if (entry.itemType() != ListviewItemType::tag) return;
    // The Option key reverses the setting. With the setting on, the badge shows until Option is
    // held; with it off, it shows only while Option is held.
    const bool launchAll = AppDelegate::shared()->config->selectingTagsInMainWindowLaunchAll != optionKeyActive;
    showImage(imageBadge, launchAll ? platform::Image::imageNamed("overlay_Execute") : nullptr);
}

void TableViewCellMainWindow::updatePathTextColor(const TableViewItem& entry) {
    const auto config = AppDelegate::shared()->config;
    if (auto line = path.lock())
        line->setTextColorIfChanged(entry.comment().empty() ? config->pathColor : config->descriptionColor);
}

void TableViewCellMainWindow::updateActiveIndicator(const TableViewItem& entry) {
    const auto indicator = activeIndicator.lock();
    if (!indicator) return;
    if (!entry.isLaunched()) {
        setHiddenIfChanged(indicator, true);
        return;
    }
    auto dot = platform::Image::imageNamed("status_AppActive");
    // Both selected styles take the tinted dot, with the focus or without it.
    if (dot && currentSelectionStyle != CellSelection::notSelected) {
        // Made once per cell: the same picture must not count as a change.
        if (!tintedIndicator_)
            tintedIndicator_ = tinted(dot, Color::named("System", "alternateSelectedControlTextColor", Color::white()));
        dot = tintedIndicator_;
    }
    // The picture is set before the view is shown, so a dot that was hidden does not appear with
    // its former tint.
    showImage(activeIndicator, dot);
    setHiddenIfChanged(indicator, false);
}

// The first case that fits wins: the Return glyph on the focused selection, then the quick-launch
// number, then the entry's own hotkey, and with none of these the button is hidden. The number
// needs Command alone: index 0 shows "1" and index 8 shows "9", while index 9, or Command with
// Shift, falls through to the hotkey.
void TableViewCellMainWindow::updateHotkeyButton(const TableViewItem& entry) {
    const auto button = hotkey.lock();
    if (!button) return;
    // The state before the change is kept to tell afterwards whether the room for the name may
    // have changed.
    const bool wasHidden = button->isHidden();
    const std::string oldTitle = button->title();
    auto show = [&](const std::string& title, std::optional<Color> color, bool bordered) {
        if (button->title() != title) button->setTitle(title);
        if (button->textColor() != color) {
            button->setTextColor(color);
            button->setNeedsDisplay(true);
        }
        if (button->isBordered() != bordered) button->setBordered(bordered);
        setHiddenIfChanged(button, false);
    };
    if (currentSelectionStyle == CellSelection::selectedAndFocused) {
        // On the emphasised selection, in the colour that reads on it.
        show(returnKeyGlyph, Color::named("System", "alternateSelectedControlTextColor", Color::white()), false);
    } else if (commandKeyActive && !shiftKeyActive && !optionKeyActive && !controlKeyActive && itemIndex >= 0 &&
               itemIndex <= 8) {
        show(std::to_string(itemIndex + 1), labelColor(), false);
    } else if (!entry.hotkey()) {
        setHiddenIfChanged(button, true);
    } else {
        show(entry.hotkey()->displayString(), std::nullopt, AppDelegate::shared()->config->hotkeyBorder);
    }
    // The button's width follows its title, and the name's its.
    if (button->isHidden() != wasHidden || button->title() != oldTitle) {
        // Laid out at once, so the name does not overlap a wider button until the next pass. This
        // class's layout() calls none of the update methods, so the two cannot call each other in
        // a circle.
        setNeedsLayout(true);
        layout();
    }
}

void TableViewCellMainWindow::updateDisplayname(const TableViewItem& entry) {
    const auto name = displayname.lock();
    if (!name) return;
    // highlightedString answers for any text, searched or not, so after a refresh this branch is
    // the usual one.
    if (currentDisplaynameAttributedString) name->setAttributedText(currentDisplaynameAttributedString);
    else name->setTextIfChanged(shownName(entry));
}

// A tag's action goes before a comment, a comment before the path, and the path shows only if the
// setting asks for it. When none applies the line is hidden, and the name is centred alone.
void TableViewCellMainWindow::updateSecondLine(const TableViewItem& entry) {
    const auto line = path.lock();
    if (!line) return;
    const auto config = AppDelegate::shared()->config;
    bool shown = true;
    if (entry.itemType() == ListviewItemType::tag) {
        // The same rule as in updateTagBadge; the two must agree, or the badge and the words would
        // promise different actions.
        const bool launchAll = config->selectingTagsInMainWindowLaunchAll != optionKeyActive;
        const LocalizedString& text = launchAll ? L10n::tagGroupLaunchTableViewItem : L10n::tagGroupViewTableViewItem;
        line->setTextIfChanged(replacingPlaceholders(text.value(), {{"%tagName", platform::text::isolated(entry.path())}}));
    } else if (!entry.comment().empty()) {
        if (currentCommentAttributedString) line->setAttributedText(currentCommentAttributedString);
        else line->setTextIfChanged(entry.comment());
    } else if (config->showPathInMainView) {
        line->setTextIfChanged(entry.path());
    } else {
        shown = false;
    }
    setHiddenIfChanged(line, !shown);
    // The name sits higher with a second line than without one, so the layout runs when the line
    // comes or goes, not when only its text changes.
    if (shown != secondLineShown_) {
        secondLineShown_ = shown;
        setNeedsLayout(true);
        layout();
    }
}

// The two enums are matched by hand, so a new style needs a case here too. A cell that does not
// sit in a main window row has nobody to tell.
void TableViewCellMainWindow::pushSelectionStyleToRow() {
    const auto row = std::dynamic_pointer_cast<TableViewRowMainWindow>(superview());
    if (!row) return;
    using RowSelection = TableViewRowMainWindow::RowSelection;
    switch (currentSelectionStyle) {
        case CellSelection::selectedAndFocused: row->setCurrentSelectionStyle(RowSelection::selectedAndFocused); break;
        case CellSelection::selectedWithoutFocus: row->setCurrentSelectionStyle(RowSelection::selectedWithoutFocus); break;
        case CellSelection::notSelected: row->setCurrentSelectionStyle(RowSelection::notSelected); break;
    }
}

// --- selection

void TableViewCellMainWindow::setBackgroundStyle(platform::BackgroundStyle style) {
    const auto row = std::dynamic_pointer_cast<TableViewRowMainWindow>(superview());
    // Outside a main window row there is no selection to ask, so the requested style is taken as
    // given.
    if (!row) {
        platform::TableCellView::setBackgroundStyle(style);
        updateSelectionStyle();
        return;
    }
    // The row's selection decides, whatever the row asked for.
    platform::TableCellView::setBackgroundStyle(row->isSelected() ? platform::BackgroundStyle::emphasized
                                                                  : platform::BackgroundStyle::normal);
    const FirstResponderKind kind = currentFirstResponderKind();
    // With the focus anywhere else, the row's emphasis is left as it was. The qualified call
    // reaches TableRowView's own setter, past any override in the row's class.
    if (kind == FirstResponderKind::entryTable || kind == FirstResponderKind::searchField)
        row->platform::TableRowView::setEmphasized(kind == FirstResponderKind::searchField ? true : row->isSelected());
    row->layoutBackgroundView();
    updateSelectionStyle();
}

// Reads the background style and the row's emphasis, so both must be set before the call, as
// setBackgroundStyle does. An emphasised cell outside a main window row keeps the style it has.
void TableViewCellMainWindow::updateSelectionStyle() {
    CellSelection style = currentSelectionStyle;
    if (backgroundStyle() != platform::BackgroundStyle::emphasized) {
        style = CellSelection::notSelected;
    } else if (const auto row = std::dynamic_pointer_cast<TableViewRowMainWindow>(superview())) {
        const bool searchFieldFocused = currentFirstResponderKind() == FirstResponderKind::searchField;
        // A selected row counts as unfocused only if the search field lacks the focus and the row
        // is not emphasised; either one alone makes it focused.
        style = !searchFieldFocused && !row->platform::TableRowView::isEmphasized() ? CellSelection::selectedWithoutFocus
                                                                                    : CellSelection::selectedAndFocused;
    }
    if (style == currentSelectionStyle) return;
    // Stored before the refresh, which reads it for the dot, the hotkey button and the row.
    currentSelectionStyle = style;
    refreshContent();
    setNeedsDisplay(true);
}

// --- layout

void TableViewCellMainWindow::setFrame(const Rect& frame) {
    // Compared before the base class takes the new frame over. A mere move needs no layout, since
    // the subviews are placed relative to the bounds.
    const bool resized = frame.size != this->frame().size;
    platform::TableCellView::setFrame(frame);
    if (resized) layout();
}

void TableViewCellMainWindow::layout() {
    platform::TableCellView::layout();
    const Rect b = bounds();
    const bool small = isSmall();
    const double iconSide = small ? 32 : 48;
    // Room at the left for the row's colour bar.
    const Rect icon(26, std::round((b.height() - iconSide) / 2), iconSide, iconSide);
    for (const auto& outlet : {image, imageOverlay})
        if (auto view = outlet.lock()) view->setFrame(icon);
    // Gives 26 for a side of 48 and 18 for 32, in whole points, centred on the icon.
    const double overlaySide = std::round(iconSide * 0.55);
    if (auto overlay = imageOverlay.lock())
        overlay->setFrame(Rect(icon.midX() - overlaySide / 2, icon.midY() - overlaySide / 2, overlaySide, overlaySide));
    const double badgeSide = small ? 14 : 18;
    // The badge and the dot both reach 2 points past the icon's corner.
    if (auto badge = imageBadge.lock())
        badge->setFrame(Rect(icon.maxX() - badgeSide + 2, icon.maxY() - badgeSide + 2, badgeSide, badgeSide));
    if (auto dot = activeIndicator.lock()) dot->setFrame(Rect(icon.maxX() - 7, icon.maxY() - 7, 9, 9));

    const double right = b.width() - 20;
    const double textX = icon.maxX() + 12;
    // The button is as wide as its title needs (a hotkey with three
    // modifiers is, where a fixed width cut it to "Shift+Ctrl…"), up to half
    // of the room beside the icon, so that the name keeps the other half.
    const double buttonHeight = 22, leastButtonWidth = 76;
    double buttonWidth = leastButtonWidth;
    if (auto button = hotkey.lock()) {
        // A hidden button still counts with the least width, so the name keeps clear of that
        // space. The upper limit is raised to the least width because std::clamp must not get a
        // maximum below its minimum, which half the room would be in a narrow cell.
        if (!button->isHidden())
            buttonWidth = std::clamp(std::ceil(button->intrinsicContentSize().width), leastButtonWidth,
                                     std::max(leastButtonWidth, std::floor((right - textX) / 2)));
        button->setFrame(Rect(right - buttonWidth, std::round((b.height() - buttonHeight) / 2), buttonWidth, buttonHeight));
    }
    // A cell too narrow for the icon and button gets texts of width 0, not a negative one.
    const double textWidth = std::max(0.0, right - buttonWidth - 8 - textX);
    const double nameHeight = small ? 18 : 20, lineHeight = small ? 15 : 17;
    const auto line = path.lock();
    // A hidden second line still gets a frame below, but does not count in the height that is
    // centred.
    const bool twoLines = line && !line->isHidden();
    const double blockHeight = twoLines ? nameHeight + lineHeight : nameHeight;
    const double top = std::round((b.height() - blockHeight) / 2);
    if (auto name = displayname.lock()) name->setFrame(Rect(textX, top, textWidth, nameHeight));
    if (line) line->setFrame(Rect(textX, top + nameHeight, textWidth, lineHeight));
    setNeedsLayout(false);
}

std::vector<platform::DraggingImageComponent> TableViewCellMainWindow::draggingImageComponents() {
    const auto row = std::dynamic_pointer_cast<platform::TableRowView>(superview());
    // Without a row around the cell there is nothing wider to picture, so the base class decides.
    if (!row) return platform::TableCellView::draggingImageComponents();
    auto picture = snapshotImage(*row);
    // Read before the picture is moved into the component, after which the pointer is empty.
    const platform::Size size = picture ? picture->size() : platform::Size{};
    return {platform::DraggingImageComponent{platform::draggingimagecomponentkey::icon, std::move(picture),
                                             Rect(0, 0, size.width, size.height)}};
}

}  // namespace frelt
