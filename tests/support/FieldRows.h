#pragma once
// A table's rows of one editable field each, for tests that edit, paste
// into or point at a field in a list: the field reads `prefix` and the
// row's number, stands at `field` in a cell `cellHeight` high, and every
// field made is kept.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/TableRowView.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"

namespace testsupport {

class FieldRows : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    explicit FieldRows(std::string prefix = "row ", platform::Rect field = platform::Rect(4, 2, 200, 20),
                       double cellHeight = 24)
        : prefix_(std::move(prefix)), field_(field), cellHeight_(cellHeight) {}

    long numberOfRowsInTableView(platform::TableView&) override { return 3; }
    std::shared_ptr<platform::View> viewForTableColumn(platform::TableView&,
                                                       const std::shared_ptr<platform::TableColumn>&,
                                                       long row) override {
        auto cell = std::make_shared<platform::TableCellView>(platform::Rect(0, 0, 280, cellHeight_));
        auto field = platform::TextField::textField(prefix_ + std::to_string(row));
        field->setFrame(field_);
        cell->addSubview(field);
        fields.push_back(field);
        return cell;
    }

    std::vector<std::shared_ptr<platform::TextField>> fields;

private:
    std::string prefix_;
    platform::Rect field_;
    double cellHeight_;
};

}  // namespace testsupport
