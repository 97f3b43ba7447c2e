#pragma once
// The kit's pasteboard items as Qt's MIME data and back (through the kit's
// own conversion to the desktop's MIME types), and drag operations as Qt's
// drop actions.

#include <QMimeData>

#include <memory>
#include <vector>

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/View.h"

namespace platform::qt {

std::unique_ptr<QMimeData> mimeDataOf(const std::vector<std::shared_ptr<PasteboardItem>>& items);
std::vector<std::shared_ptr<PasteboardItem>> itemsOf(const QMimeData& mime);
// The desktop's types that become items: URI lists, plain text and the
// program's own "application/x-" types.
bool isWantedMimeType(const std::string& type);

Qt::DropActions dropActionsOf(DragOperation operations);
// The single action an accepted operation stands for (copy before move
// before link).
Qt::DropAction dropActionOf(DragOperation operation);
DragOperation operationsOf(Qt::DropActions actions);
// What a drop from another program answers it, for the kit's `operation`
// (none: refused). After a move the source removes what was dragged (a
// text editor cuts the dragged link out of its text); the program never
// takes anything away from where it came from (it opens a dropped file or
// keeps its path), so a source that allows a copy is told "copy", even
// where the kit chose "move" for the drop onto an entry.
Qt::DropAction dropActionForOtherProgram(DragOperation operation, Qt::DropActions possible);

}  // namespace platform::qt
