/*
 * Carries data and drag choices between the kit and Qt in both directions, keeping no state
 * between calls. Outgoing items become pairs of MIME type and bytes, then entries of one
 * QMimeData; incoming formats are filtered before their bytes are fetched and handed on as such
 * pairs. The answer to a foreign drag source is built from the two flag conversions.
 */
#include "platform/qt/QtMime.h"

#include "platform/qt/QtText.h"

namespace platform::qt {

std::unique_ptr<QMimeData> mimeDataOf(const std::vector<std::shared_ptr<PasteboardItem>>& items) {
    auto mime = std::make_unique<QMimeData>();
    for (const auto& entry : mimeDataFromPasteboardItems(items)) {
        // This constructor copies the bytes, so the result outlives the temporary entries.
        const QByteArray bytes(reinterpret_cast<const char*>(entry.bytes.data()), qsizetype(entry.bytes.size()));
        mime->setData(toQString(entry.mimeType), bytes);
        // Programs that ask for plain text without a charset get it too.
        if (entry.mimeType == mimetype::plainText) mime->setData(QStringLiteral("text/plain"), bytes);
    }
    return mime;
}

bool isWantedMimeType(const std::string& type) {
    // Finding at position 0 is a prefix test: "text/plain;charset=utf-8" passes, "text/html" does
    // not.
    return type == mimetype::uriList || type.rfind("text/plain", 0) == 0 || type.rfind("application/x-", 0) == 0;
}

std::vector<std::shared_ptr<PasteboardItem>> itemsOf(const QMimeData& mime) {
    std::vector<MimeEntry> entries;
    for (const QString& format : mime.formats()) {
        if (!isWantedMimeType(fromQString(format))) continue;
        const QByteArray bytes = mime.data(format);
        entries.push_back({fromQString(format), Data(bytes.begin(), bytes.end())});
    }
    return pasteboardItemsFromMimeData(entries);
}

Qt::DropActions dropActionsOf(DragOperation operations) {
    Qt::DropActions actions;
    if (operations & dragoperation::copy) actions |= Qt::CopyAction;
    if (operations & (dragoperation::move | dragoperation::generic)) actions |= Qt::MoveAction;
    if (operations & dragoperation::link) actions |= Qt::LinkAction;
    return actions;
}

Qt::DropAction dropActionOf(DragOperation operation) {
    if (operation & dragoperation::copy) return Qt::CopyAction;
    if (operation & (dragoperation::move | dragoperation::generic)) return Qt::MoveAction;
    if (operation & dragoperation::link) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

Qt::DropAction dropActionForOtherProgram(DragOperation operation, Qt::DropActions possible) {
    // Masking first keeps the answer within what the source offers: link against a copy-only
    // source leaves no bits and is refused. Move against copy and move gives MoveAction here, then
    // CopyAction below.
    const Qt::DropAction action = dropActionOf(operation & operationsOf(possible));
    if (action == Qt::IgnoreAction) return action;
    return possible & Qt::CopyAction ? Qt::CopyAction : action;
}

DragOperation operationsOf(Qt::DropActions actions) {
    DragOperation ops = dragoperation::none;
    if (actions & Qt::CopyAction) ops |= dragoperation::copy;
    // Qt has one move for both kit flags, so generic alone comes back from a round trip as move
    // and generic.
    if (actions & Qt::MoveAction) ops |= dragoperation::move | dragoperation::generic;
    if (actions & Qt::LinkAction) ops |= dragoperation::link;
    return ops;
}

}  // namespace platform::qt
