#include "settings/dialogs/HotkeyOverview.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/AppDelegate.h"
#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "settings/dialogs/DialogWindows.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"
#include "store/TagManager.h"

namespace frelt {

using platform::Color;
using platform::Rect;

namespace {

using Rows = std::vector<HotkeyOverviewHotkeyRow>;

// The items with a combination, by name; equal names keep their order.
template <class Item, class Name, class Combo>
Rows rowsByName(const std::vector<std::shared_ptr<Item>>& items, Name name, Combo combo) {
    std::vector<std::shared_ptr<Item>> listed;
    for (const auto& item : items)
        if (item && combo(*item)) listed.push_back(item);
    std::stable_sort(listed.begin(), listed.end(), [&](const auto& a, const auto& b) { return name(*a) < name(*b); });
    Rows rows;
    for (const auto& item : listed) rows.push_back({combo(*item)->displayString(), name(*item)});
    return rows;
}

const std::string& tagName(const iconTag& tag) { return tag.tagName(); }

}  // namespace

Rows HotkeyOverviewGlobalHotkey::rows() const {
    if (content.empty()) return {};
    return {{content, L10n::hotkeyOverviewGlobalHotkey}};
}

Rows HotkeyOverviewCategories::rows() const {
    Rows rows;
    for (auto it = content.rbegin(); it != content.rend(); ++it) rows.push_back({it->first, it->second});
    return rows;
}

Rows HotkeyOverviewTableViewItems::rows() const {
    return rowsByName(
        content, [](const TableViewItem& item) -> const std::string& { return item.name(); },
        [](const TableViewItem& item) { return item.hotkey(); });
}

Rows HotkeyOverviewTagItems::rows() const {
    return rowsByName(content, tagName, [](const iconTag& tag) { return tag.hotkey(); });
}

Rows HotkeyOverviewTagItemsLaunchAll::rows() const {
    return rowsByName(content, tagName, [](const iconTag& tag) { return tag.hotkeyLaunchAll(); });
}

HotkeyOverviewCategories HotkeyOverviewContentView::categories(const Configuration& config) {
    const std::pair<const KeyCombo::Ptr*, const LocalizedString*> settings[] = {
        {&config.globalKeyComboCategoriesShowActiveApplications, &L10n::openApplications},
        {&config.globalKeyComboCategoriesShowRecentApplications, &L10n::lastUsedApplications},
        {&config.globalKeyComboCategoriesShowFavorites, &L10n::All_Favorites},
        {&config.globalKeyComboCategoriesShowFiles, &L10n::All_Files},
        {&config.globalKeyComboCategoriesShowFolders, &L10n::All_Folders},
        {&config.globalKeyComboCategoriesShowShortcuts, &L10n::Shortcuts},
        {&config.globalKeyComboCategoriesShowURLs, &L10n::All_URLs},
    };
    HotkeyOverviewCategories categories;
    for (const auto& [combo, name] : settings)
        if (*combo) categories.content[(*combo)->displayString()] = name->value();
    return categories;
}

std::vector<HotkeyOverviewCard> HotkeyOverviewContentView::cards() {
    const auto config = AppDelegate::shared()->config;
    std::vector<HotkeyOverviewCard> cards;
    if (config->globalKeyCombo)
        cards.push_back({std::nullopt, HotkeyOverviewGlobalHotkey{config->globalKeyCombo->displayString()}.rows()});
    cards.push_back({HotkeyOverviewHeaderRow{L10n::hotkeyOverviewCategory}, categories(*config).rows()});
    cards.push_back({HotkeyOverviewHeaderRow{L10n::hotkeyOverviewEntry},
                     HotkeyOverviewTableViewItems{DataStorage::shared()->allData()->toVector()}.rows()});
    const auto visibleTags = TagManager::shared()->allVisibleTags()->toVector();
    cards.push_back({HotkeyOverviewHeaderRow{L10n::hotkeyOverviewTagView}, HotkeyOverviewTagItems{visibleTags}.rows()});
    cards.push_back({HotkeyOverviewHeaderRow{L10n::hotkeyOverviewTagLaunchAll},
                     HotkeyOverviewTagItemsLaunchAll{visibleTags}.rows()});
    return cards;
}

// --- the view tree

namespace {

constexpr double cardMargin = 10;   // around each card in the scroll view
constexpr double cardSpacing = 8;   // between the cards
constexpr double insetTop = 10, insetLeading = 5, insetBottom = 10, insetTrailing = 5;
constexpr double headerTitleHeight = 20, separatorHeight = 2;
constexpr double rowHeight = 20, rowSpacing = 4, columnSpacing = 8;

// The desktop's accent colour by its name, resolved whenever the cards are
// drawn: resolved once, the cards kept the accent of the palette they were
// made in after the desktop switched between light and dark.
Color accent(double opacity) { return Color::named("System", "controlAccentColor").withAlphaComponent(opacity); }

std::shared_ptr<platform::TextField> text(const std::string& value, Rect frame, platform::TextAlignment alignment) {
    auto field = platform::TextField::label(value);
    field->setFrame(frame);
    field->setAlignment(alignment);
    return field;
}

// The header: the title, then the separator line; answers the height used.
double addHeader(platform::View& card, const HotkeyOverviewHeaderRow& header, double y) {
    y += 5;
    auto title = text(header.title, Rect(insetLeading + 10, y, HotkeyOverviewHeaderRow::maxWidth - 10, headerTitleHeight),
                      platform::TextAlignment::Left);
    title->setFont(platform::Font::boldSystemFont(14));
    card.addSubview(title);
    y += headerTitleHeight + 2;
    auto line = std::make_shared<platform::Box>(Rect(insetLeading, y, HotkeyOverviewHeaderRow::maxWidth, separatorHeight));
    line->setBoxType(platform::BoxType::custom);
    line->setBorderWidth(0);
    line->setFillColor(accent(0.5));
    card.addSubview(line);
    return y + separatorHeight;
}

// The hotkeys' column: as wide as the longest hotkey of all cards, so the
// columns line up, but never narrower than usual nor wider than half a row.
// Hotkeys read as words here ("Shift+Ctrl+Alt+Super+Page Down"), and cut to
// the usual width two of them ended in the same ellipsis; the names beside
// them give up the room.
double hotkeyColumnWidth(const std::vector<HotkeyOverviewCard>& cards) {
    constexpr double narrowest = HotkeyOverviewHotkeyRow::leftColumn;
    constexpr double widest = (HotkeyOverviewHotkeyRow::leftColumn + HotkeyOverviewHotkeyRow::rightColumn) / 2;
    double width = narrowest;
    for (const auto& card : cards)
        for (const auto& row : card.rows)
            width = std::max(width, std::ceil(text(row.hotkey, Rect(0, 0, narrowest, rowHeight),
                                                   platform::TextAlignment::Right)->intrinsicContentSize().width));
    return std::min(width, widest);
}

double addRow(platform::View& card, const HotkeyOverviewHotkeyRow& row, double y, double hotkeyWidth) {
    auto hotkey = text(row.hotkey, Rect(insetLeading, y, hotkeyWidth, rowHeight), platform::TextAlignment::Right);
    hotkey->setTextColor(accent(1));
    card.addSubview(hotkey);
    // The row stays as wide as the header's line, inside its card.
    const double descriptionWidth =
        HotkeyOverviewHotkeyRow::leftColumn + HotkeyOverviewHotkeyRow::rightColumn - hotkeyWidth - columnSpacing;
    // A long name wraps and its row grows: cut to one line, names that
    // differ only at their ends read the same, and which hotkey opens which
    // entry could not be told.
    auto description = text(row.description,
                            Rect(insetLeading + hotkeyWidth + columnSpacing, y, descriptionWidth, rowHeight),
                            platform::TextAlignment::Left);
    double height = rowHeight;
    if (description->intrinsicContentSize().width > descriptionWidth) {
        // Both texts then begin at the row's top, so the hotkey stands
        // beside the name's first line.
        for (const auto& label : {hotkey, description}) {
            label->setMaximumNumberOfLines(0);
            label->setPreferredMaxLayoutWidth(label->editingRect().width());
        }
        height = std::max(rowHeight, description->intrinsicContentSize().height);
        description->setFrame(Rect(insetLeading + hotkeyWidth + columnSpacing, y, descriptionWidth, height));
    }
    card.addSubview(description);
    return y + height;
}

}  // namespace

std::shared_ptr<platform::View> HotkeyOverviewContentView::makeCards(const std::vector<HotkeyOverviewCard>& cards) const {
    const double cardWidth = insetLeading + HotkeyOverviewHeaderRow::maxWidth + insetTrailing;
    auto document = std::make_shared<platform::View>(Rect(0, 0, cardWidth + 2 * cardMargin, 0));
    double y = cardMargin;
    const double hotkeyWidth = hotkeyColumnWidth(cards);
    for (const auto& card : cards) {
        auto box = std::make_shared<platform::Box>(Rect(cardMargin, y, cardWidth, 0));
        box->setBoxType(platform::BoxType::custom);
        box->setBorderWidth(0);
        box->setCornerRadius(cornerRadius);
        box->setFillColor(accent(backgroundOpacity));
        auto content = box->contentView();
        double inner = insetTop;
        if (card.header) inner = addHeader(*content, *card.header, inner) + rowSpacing;
        for (const auto& row : card.rows) inner = addRow(*content, row, inner, hotkeyWidth) + rowSpacing;
        const double height = inner - (card.rows.empty() && !card.header ? 0 : rowSpacing) + insetBottom;
        box->setFrame(Rect(cardMargin, y, cardWidth, height));
        content->setFrame(Rect(0, 0, cardWidth, height));
        document->addSubview(box);
        y += height + cardSpacing;
    }
    document->setFrame(Rect(0, 0, cardWidth + 2 * cardMargin, y - cardSpacing + cardMargin));
    return document;
}

std::shared_ptr<platform::View> HotkeyOverviewContentView::makeView(const std::vector<HotkeyOverviewCard>& cards,
                                                                    platform::Size size) const {
    using namespace platform::autoresizing;
    auto scroll = std::make_shared<platform::ScrollView>(Rect({0, 0}, size));
    scroll->setAutoresizingMask(widthSizable | heightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setDrawsBackground(false);
    // Nothing in the cards takes the keyboard: the list itself does, so a
    // long one is read to its end without the mouse.
    scroll->setScrollsFromKeyboard(true);
    scroll->setDocumentView(makeCards(cards));
    return scroll;
}

void HostedHotkeyOverviewContentView::awakeFromNib() {
    View::awakeFromNib();
    if (!subviews().empty()) return;
    reload();
}

void HostedHotkeyOverviewContentView::reload() {
    const HotkeyOverviewContentView root;
    // The scroll view stays and takes the new cards: it is what has the
    // keyboard, and a new one would leave the keyboard nowhere.
    for (const auto& view : subviews()) {
        if (const auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(view)) {
            scroll->setDocumentView(root.makeCards(HotkeyOverviewContentView::cards()));
            return;
        }
    }
    auto content = root.makeView(HotkeyOverviewContentView::cards(), bounds().size);
    content->setFrame(bounds());
    content->setAutoresizingMask(platform::autoresizing::widthSizable | platform::autoresizing::heightSizable);
    setAutoresizesSubviews(true);
    addSubview(content);
}

void reloadHotkeyOverview(platform::Window& window) {
    const auto content = window.contentView();
    if (!content) return;
    // Found first, reloaded after: a reload takes views out of the tree.
    std::vector<std::shared_ptr<HostedHotkeyOverviewContentView>> overviews;
    content->forEachInTree([&](platform::View& view) {
        if (auto* hosted = dynamic_cast<HostedHotkeyOverviewContentView*>(&view))
            overviews.push_back(std::static_pointer_cast<HostedHotkeyOverviewContentView>(hosted->shared_from_this()));
    });
    for (const auto& overview : overviews) overview->reload();
}

void ConfigViewControllerHotkeyOverview::viewWillAppear() {
    if (const auto window = view()->window()) styleDialogWindow(*window, false);
    // A hotkey another program held may be free by now.
    HotKeyManager::shared()->retryRefusedHotKeys();
    setPreferredContentSize({600, 700});
}

// --- the scenes

namespace {

constexpr double overviewWidth = 660, overviewHeight = 700;
// The list scrolls: the window may be as low as a few of its cards, so that
// it fits a small or scaled screen.
constexpr double overviewMinimumHeight = 300;

void layOutHotkeyOverview(ConfigViewControllerHotkeyOverview& controller) {
    auto root = std::make_shared<platform::View>(Rect(0, 0, overviewWidth, overviewHeight));
    root->setAutoresizesSubviews(true);
    // Below the transparent title bar.
    auto hosted = std::make_shared<HostedHotkeyOverviewContentView>(Rect(0, 28, overviewWidth, overviewHeight - 28));
    hosted->setAutoresizingMask(platform::autoresizing::widthSizable | platform::autoresizing::heightSizable);
    root->addSubview(hosted);
    controller.setView(root);
}

}  // namespace

void registerHotkeyOverviewScenes() {
    registerDialog<ConfigViewControllerHotkeyOverview>({overviewWidth, overviewHeight}, "Hotkey Overview",
                                                             layOutHotkeyOverview, {overviewWidth, overviewMinimumHeight});
}

}  // namespace frelt
