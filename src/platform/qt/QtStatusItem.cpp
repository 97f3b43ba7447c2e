#include "platform/qt/QtStatusItem.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/qt/QtImages.h"
#include "platform/qt/QtInput.h"
#include "platform/qt/QtText.h"
#include "platform/qt/X11KeyHold.h"

namespace platform::qt {

QtStatusItem::QtStatusItem(StatusItem& item)
    : item_(std::static_pointer_cast<StatusItem>(item.shared_from_this())), icon_(new QSystemTrayIcon) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) { activated(r); });
}

QtStatusItem::~QtStatusItem() {
    if (icon_) {
        icon_->hide();
        icon_->deleteLater();
    }
}

bool QtStatusItem::trayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtStatusItem::update() {
    auto item = item_.lock();
    if (!item || !icon_) return;
    if (auto image = item->image()) icon_->setIcon(iconOfImage(*image));
    if (auto button = item->button()) icon_->setToolTip(toQString(button->toolTip()));
    // Not before it has an image: the tray would show an empty slot.
    icon_->setVisible(item->isVisible() && !icon_->icon().isNull());
}

void QtStatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    auto item = item_.lock();
    if (!item) return;
    EventType type;
    switch (reason) {
        case QSystemTrayIcon::Trigger: type = EventType::leftMouseDown; break;
        case QSystemTrayIcon::Context: type = EventType::rightMouseUp; break;
        case QSystemTrayIcon::MiddleClick: type = EventType::otherMouseDown; break;
        default: return;
    }
    // A click that brings the window up is often followed by typing at
    // once: the keys wait from the click on, not only from the showing.
    if (type == EventType::leftMouseDown) x11::holdKeys();
    locate();
    item->nativeClicked(type, modifierFlags(QGuiApplication::queryKeyboardModifiers()));
    x11::releaseUnclaimedKeys();
}

void QtStatusItem::locate() {
    auto item = item_.lock();
    if (!item) return;
    QRect place = icon_ ? icon_->geometry() : QRect();
    if (place.isEmpty()) place = QRect(QCursor::pos(), QSize(1, 1));
    item->nativeGeometryChanged(Rect(place.x(), place.y(), place.width(), place.height()));
}

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

bool statusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcherService)) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

bool xembedTrayOwned() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return false;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (const char* name = std::getenv("DISPLAY"); name && xcb_parse_display(name, &host, &display, &screen))
        std::free(host);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(selection.size()), selection.c_str()),
        nullptr);
    if (!atom) return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        if (auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                                        nullptr)) {
            owned = owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
    }
    std::free(atom);
    return owned;
}

}  // namespace

bool trayHostPresent() { return statusNotifierHostRegistered() || xembedTrayOwned(); }

TrayHostWatch::TrayHostWatch(bool present, std::function<void()> appeared, std::function<void()> wentAway)
    : present_(present), appeared_(std::move(appeared)), wentAway_(std::move(wentAway)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* watcher = new QDBusServiceWatcher(watcherService, bus,
                                            QDBusServiceWatcher::WatchForRegistration |
                                                QDBusServiceWatcher::WatchForUnregistration,
                                            this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatch::check);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHostWatch::check);
    // A watcher may come up before the panel's host registers with it, and
    // outlive the host (a panel whose tray the user removed).
    for (const auto* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(QString(), watcherPath, watcherService, QString::fromLatin1(signal), this, SLOT(check()));
}

void TrayHostWatch::check() {
    // An XEmbed tray left on the screen still shows the icon.
    const bool present = trayHostPresent();
    if (present == present_) return;
    present_ = present;
    if (const auto& changed = present ? appeared_ : wentAway_) changed();
}

}  // namespace platform::qt
