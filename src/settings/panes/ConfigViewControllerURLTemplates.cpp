#include "settings/panes/ConfigViewControllerURLTemplates.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/Text.h"
#include "settings/panes/PaneSupport.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "store/LocalizedStrings.h"

namespace frelt {

namespace {

// How a template is named to the user: by its title and row, or by its row
// alone when it has no title yet.
std::string nameOf(const urlTemplateData& t, std::size_t index) {
    const std::string row = std::to_string(index + 1);
    const std::string title = DatastorageHandlerURLObjects::trimmingBlanks(t.title);
    return title.empty() ? "Row " + row : "'" + title + "' (row " + row + ")";
}

// Titles and URLs are told apart as the link entries' URLs are: without
// regard to blanks around them or to letter case.
std::string comparable(const std::string& text) {
    return platform::text::lowercased(DatastorageHandlerURLObjects::trimmingBlanks(text));
}

// A row still being edited when + or \u2212 is clicked ends its edit first,
// writing what was typed into its template, and the list takes the keyboard
// back: the reload that follows takes the row's field out of the window,
// and with it the keyboard, which would otherwise go nowhere.
void endEditingInList(const std::shared_ptr<platform::TableView>& table) {
    const auto window = table ? table->window() : nullptr;
    if (!window) return;
    const auto editing = std::dynamic_pointer_cast<platform::View>(window->firstResponder());
    if (editing && editing.get() != table.get() && editing->isDescendantOf(*table)) window->makeFirstResponder(table);
}

}  // namespace

// --- the row

void TableViewCellConfigURLTemplate::configure(const std::shared_ptr<urlTemplateData>& templateData) {
    if (!templateData) return;
    currentURL = templateData->value;
    if (auto field = textfieldURL.lock()) field->setAttributedStringValue(urlAttributedStringParser.attributedString(currentURL));
    currentTitle = templateData->title;
    if (auto field = textfieldTitle.lock()) field->setStringValue(currentTitle);
    currentTemplateData = templateData;

    // The handlers hold the cell weakly: a cell the table dropped writes nothing.
    const std::weak_ptr<TableViewCellConfigURLTemplate> weak = sharedAs<TableViewCellConfigURLTemplate>();
    auto writesInto = [&weak](const std::weak_ptr<CustomTextField>& outlet, std::string urlBaseData::*text) {
        const auto field = outlet.lock();
        if (!field) return;
        field->maxLength = maxLength;
        field->didEndEditingHandler = [weak, outlet, text] {
            const auto cell = weak.lock();
            const auto f = outlet.lock();
            if (!cell || !f || !cell->currentTemplateData) return;
            (*cell->currentTemplateData).*text = f->stringValue();
            if (cell->templateEdited) cell->templateEdited(cell->currentTemplateData);
        };
    };
    writesInto(textfieldURL, &urlBaseData::value);
    // The URL takes its colours again as it is typed.
    if (const auto field = textfieldURL.lock()) {
        const std::weak_ptr<CustomTextField> outlet = field;
        field->didChangeHandler = [weak, outlet] {
            const auto cell = weak.lock();
            const auto f = outlet.lock();
            if (cell && f) f->setAttributedStringValue(cell->urlAttributedStringParser.attributedString(f->stringValue()));
        };
    }
    writesInto(textfieldTitle, &urlBaseData::title);
}

// --- the pane

ConfigViewControllerURLTemplates::ConfigViewControllerURLTemplates() {
    registerAction("actionButtonsClick:", [this](const auto& sender) { actionButtonsClick(sender); });
    // Delete in the list does what its Remove button does.
    registerAction(platform::TableView::kDeleteAction, [this](const auto&) { removeSelectedTemplate(); });
}

void ConfigViewControllerURLTemplates::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    panes::showHelp(markdownTextview, helpFile);
    if (auto table = tableviewURLTemplates.lock()) {
        const auto self = sharedAs<ConfigViewControllerURLTemplates>();
        table->setDelegate(self);
        table->setDataSource(self);
    }
}

void ConfigViewControllerURLTemplates::viewWillAppear() {
    platform::ViewController::viewWillAppear();
    setPreferredContentSize({800, 600});
    if (auto table = tableviewURLTemplates.lock()) table->reloadData();
    // Templates kept from before, or imported, are checked as typed ones are.
    showTemplateProblems();
}

void ConfigViewControllerURLTemplates::viewWillDisappear() {
    platform::ViewController::viewWillDisappear();
    // A row still being edited writes its text first, so leaving the pane
    // keeps what was typed. Only an editor inside the pane is ended: when the
    // pane is left by the arrows on the tab bar, the bar keeps the keyboard.
    if (const auto view = isViewLoaded() ? this->view() : nullptr)
        if (const auto window = view->window()) {
            const auto editing = std::dynamic_pointer_cast<platform::View>(window->firstResponder());
            if (editing && editing->isDescendantOf(*view)) window->makeFirstResponder(nullptr);
        }
    URLManager::shared()->cleanUpAndSortTemplates();
}

void ConfigViewControllerURLTemplates::actionButtonsClick(const std::shared_ptr<platform::Object>& sender) {
    panes::onSegment(sender, [this] { addTemplate(); }, [this] { removeSelectedTemplate(); });
}

void ConfigViewControllerURLTemplates::addTemplate() {
    auto& templates = URLManager::shared()->urlTemplates;
    const auto table = tableviewURLTemplates.lock();
    endEditingInList(table);
    templates.push_back(std::make_shared<urlTemplateData>("", ""));
    if (!table) return;
    table->reloadData();
    if (templates.size() >= 2) table->scrollRowToVisible(static_cast<long>(templates.size()) - 1);
    showTemplateProblems();
}

void ConfigViewControllerURLTemplates::removeSelectedTemplate() {
    auto& templates = URLManager::shared()->urlTemplates;
    const auto table = tableviewURLTemplates.lock();
    if (templates.empty() || !table) return;
    endEditingInList(table);
    const long row = table->selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= templates.size()) return;
    templates.erase(templates.begin() + row);
    table->reloadData();
    showTemplateProblems();
}

std::optional<std::string> ConfigViewControllerURLTemplates::usabilityProblem(std::size_t index) {
    const auto& templates = URLManager::shared()->urlTemplates;
    if (index >= templates.size() || !templates[index]) return std::nullopt;
    const urlTemplateData& t = *templates[index];
    const std::string url = DatastorageHandlerURLObjects::trimmingBlanks(t.value);
    // A row still waiting for its URL is no problem yet.
    if (url.empty()) return std::nullopt;
    const std::string name = nameOf(t, index);
    if (!DatastorageHandlerURLObjects::urlWithoutPlaceholders(url)) {
        const std::string stray = DatastorageHandlerURLObjects::strayPlaceholder(url);
        if (stray.empty()) return name + ": " + L10n::addModifyUrl_URLInvalid.value();
        return name + ": " + stray +
               " is no placeholder. Use %%userInput%%, %%userInput:Question%% (a question of letters, digits and "
               "spaces) or %%selectedFileObjects%%.";
    }
    // Left without a title, the template goes when the pane is left.
    if (DatastorageHandlerURLObjects::trimmingBlanks(t.title).empty())
        return name + ": " + L10n::addModifyUrl_NoTitle.value();
    return std::nullopt;
}

std::optional<std::string> ConfigViewControllerURLTemplates::duplicateProblem(std::size_t index) {
    const auto& templates = URLManager::shared()->urlTemplates;
    if (index >= templates.size() || !templates[index]) return std::nullopt;
    const urlTemplateData& t = *templates[index];
    const std::string title = comparable(t.title);
    const std::string url = comparable(t.value);
    for (std::size_t other = 0; other < templates.size(); ++other) {
        if (other == index || !templates[other]) continue;
        if (!title.empty() && comparable(templates[other]->title) == title)
            return nameOf(t, index) + ": " + nameOf(*templates[other], other) + " has the same title.";
        if (!url.empty() && comparable(templates[other]->value) == url)
            return nameOf(t, index) + ": " + nameOf(*templates[other], other) + " has the same URL.";
    }
    return std::nullopt;
}

std::optional<std::string> ConfigViewControllerURLTemplates::problemWithTemplate(std::size_t index) {
    if (auto problem = usabilityProblem(index)) return problem;
    return duplicateProblem(index);
}

void ConfigViewControllerURLTemplates::showTemplateProblems(const std::shared_ptr<urlTemplateData>& edited) {
    const auto label = problemLabel.lock();
    if (!label) return;
    const auto& templates = URLManager::shared()->urlTemplates;
    std::optional<std::string> problem;
    for (std::size_t i = 0; i < templates.size() && !problem; ++i)
        if (templates[i] == edited) problem = problemWithTemplate(i);
    // A template that cannot be used comes before a duplicate; of two alike,
    // the later one is named, as the one most likely just added.
    for (std::size_t i = 0; i < templates.size() && !problem; ++i) problem = usabilityProblem(i);
    for (std::size_t i = templates.size(); i > 0 && !problem; --i) problem = duplicateProblem(i - 1);
    label->setStringValue(problem.value_or(""));
    label->setToolTip(problem.value_or(""));
    label->setHidden(!problem);
}

long ConfigViewControllerURLTemplates::numberOfRowsInTableView(platform::TableView& tableView) {
    if (&tableView != tableviewURLTemplates.lock().get()) return 0;
    const auto& templates = URLManager::shared()->urlTemplates;
    if (auto buttons = actionButtons.lock()) buttons->setEnabled(!templates.empty(), 1);
    return static_cast<long>(templates.size());
}

std::shared_ptr<platform::View> ConfigViewControllerURLTemplates::viewForTableColumn(
    platform::TableView& tableView, const std::shared_ptr<platform::TableColumn>&, long row) {
    if (&tableView != tableviewURLTemplates.lock().get()) return nullptr;
    const auto& templates = URLManager::shared()->urlTemplates;
    if (row < 0 || static_cast<std::size_t>(row) >= templates.size()) return nullptr;
    const auto cell = std::dynamic_pointer_cast<TableViewCellConfigURLTemplate>(
        tableView.makeViewWithIdentifier(TableViewCellConfigURLTemplate::identifier, shared_from_this()));
    if (!cell) return nullptr;
    cell->configure(templates[static_cast<std::size_t>(row)]);
    const std::weak_ptr<ConfigViewControllerURLTemplates> weak = sharedAs<ConfigViewControllerURLTemplates>();
    cell->templateEdited = [weak](const std::shared_ptr<urlTemplateData>& edited) {
        if (const auto pane = weak.lock()) pane->showTemplateProblems(edited);
    };
    return cell;
}

}  // namespace frelt
