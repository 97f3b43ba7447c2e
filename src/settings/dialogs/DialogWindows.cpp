/*
 * Builds the parts that dialogs share: a window with its controller and scene content, a table
 * below a row of titles, a scrolling Markdown text, and the look of windows and panels. Each
 * function sets up the objects it is given or makes new ones, and nothing is kept here between
 * calls.
 */
#include "settings/dialogs/DialogWindows.h"

#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/ViewController.h"

namespace frelt {

void addTableWithTitles(platform::View& parent, const std::shared_ptr<platform::TableView>& table,
                        platform::Rect frame) {
    using namespace platform::autoresizing;
    constexpr double titlesHeight = 22;
    // The titles are a sibling of the scroll view and not part of its document, so they stay put
    // while rows scroll vertically. In a frame of 400 by 300 at 0 they take the top 22 and the
    // scroll view gets y = 22 and a height of 278.
    auto titles = std::make_shared<platform::TableHeaderView>(
        platform::Rect(frame.minX(), frame.minY(), frame.width(), titlesHeight));
    titles->setAutoresizingMask(widthSizable);
    table->setHeaderView(titles);
    parent.addSubview(titles);
    const platform::Rect below(frame.minX(), frame.minY() + titlesHeight, frame.width(), frame.height() - titlesHeight);
    auto scroll = std::make_shared<platform::ScrollView>(below);
    // Only the scroll view stretches in height; the title row keeps its 22.
    scroll->setAutoresizingMask(widthSizable | heightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(true);
    table->setFrame(platform::Rect(0, 0, below.width(), below.height()));
    scroll->setDocumentView(table);
    parent.addSubview(scroll);
}

void styleDialogWindow(platform::Window& window, bool clearBackground) {
    window.setTitleVisibility(platform::TitleVisibility::hidden);
    // Adds to the existing mask, so a closable or resizable window stays so. The content then
    // reaches up under the transparent title bar.
    window.setStyleMask(window.styleMask() | platform::stylemask::fullSizeContentView);
    window.setTitlebarAppearsTransparent(true);
    if (clearBackground) window.setBackgroundColor(platform::Color::clear());
    window.setMovableByWindowBackground(true);
}

void setUpTranslucentBackground(platform::VisualEffectView& panel) {
    panel.setState(platform::VisualEffectState::active);
    panel.setHidden(false);
    panel.setWantsLayer(true);
    // With no appearance of its own, the panel follows the one it inherits.
    panel.setAppearance(std::nullopt);
    panel.setMaterial(platform::VisualEffectMaterial::sidebar);
}

std::shared_ptr<CustomMarkdownTextView> addMarkdownView(platform::View& parent, platform::Rect frame,
                                                        bool transparent) {
    using namespace platform::autoresizing;
    auto scroll = std::make_shared<platform::ScrollView>(frame);
    scroll->setAutoresizingMask(widthSizable | heightSizable);
    scroll->setHasVerticalScroller(true);
    if (transparent) scroll->setDrawsBackground(false);
    auto text = std::make_shared<CustomMarkdownTextView>(platform::Rect(0, 0, frame.width(), frame.height()));
    // Just the width follows the scroll view, so that lines wrap anew when the dialog is resized.
    text->setAutoresizingMask(widthSizable);
    text->setEditable(false);
    scroll->setDocumentView(text);
    parent.addSubview(scroll);
    return text;
}

std::shared_ptr<defaultFreltWindowController> makeDialogWindowController(const std::string& storyboard,
                                                                         const std::string& viewControllerIdentifier,
                                                                         platform::Size size, const std::string& title,
                                                                         platform::StyleMask extraStyle,
                                                                         platform::Size minimum) {
    auto window = std::make_shared<platform::Window>(
        platform::Rect({0, 0}, size),
        platform::stylemask::titled | platform::stylemask::closable | platform::stylemask::miniaturizable | extraStyle);
    window->setTitle(title);
    // The shared pointers own the window, so closing must not release it as well.
    window->setReleasedWhenClosed(false);
    // A dialog grows with its window, but its controls are placed for the
    // size it opens at: dragged smaller, its buttons left the window.
    // A dialog whose content scrolls may name a smaller minimum, so that it
    // fits a small screen.
    if (extraStyle & platform::stylemask::resizable) window->setMinSize(minimum.isZero() ? size : minimum);
    auto controller = defaultFreltWindowController::withWindow(window);
    // If the scene yields no controller, the caller still gets a working but empty window.
    if (auto content = instantiateScene<platform::ViewController>(storyboard, viewControllerIdentifier))
        controller->setContentViewController(content);
    // Centred after the content is set, because that can change the window's size.
    window->center();
    return controller;
}

}  // namespace frelt
