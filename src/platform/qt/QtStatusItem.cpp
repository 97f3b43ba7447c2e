#include "platform/qt/QtStatusItem.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/qt/QtImages.h"
#include "platform/qt/QtInput.h"
#include "platform/qt/QtText.h"
#include "platform/qt/X11KeyHold.h"
#include "platform/qt/X11WindowHints.h"

namespace platform::qt {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

// Whether Qt shows the run's icons as StatusNotifierItems rather than in an
// XEmbed tray, once it has chosen (trayHostPresent).
std::optional<bool>& iconsOnStatusNotifier() {
    static std::optional<bool> chosen;
    return chosen;
}

}  // namespace

QtStatusItem::QtStatusItem(StatusItem& item)
    : item_(std::static_pointer_cast<StatusItem>(item.shared_from_this())), icon_(new QSystemTrayIcon) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // An XEmbed tray's click comes from inside Qt's handling of the press
        // on the icon's own window, which must not hold the run of the menu
        // the click opens: a tray that went away meanwhile took that window
        // with it, and Qt finished the press on a window that was gone, which
        // crashed Frelt at a later click. The click is taken on the loop's
        // next turn, once Qt is done with the press; the keys typed after it
        // are held from now on all the same.
        if (r == QSystemTrayIcon::Trigger) x11::holdKeys();
        QPointer<QtStatusItem> self(this);
        QMetaObject::invokeMethod(
            this, [self, r] { if (self) self->activated(r); }, Qt::QueuedConnection);
    });
    // A panel that starts again may take the watcher's name over from the
    // one that runs, without a moment with no watcher: Qt registers its
    // icons with a watcher that comes, but not with one that takes over,
    // and the new panel showed no icon of ours. Shown anew, the icon
    // registers with the new watcher.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString& before, const QString& after) {
                    if (before.isEmpty() || after.isEmpty() || !icon_ || !icon_->isVisible()) return;
                    if (iconsOnStatusNotifier() != true) return;
                    icon_->hide();
                    icon_->show();
                });
    }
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

QDBusMessage hostRegisteredQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Where no panel holds the watcher's name, the bus answers at once that
    // nobody does, rather than starting a service that would own it.
    get.setAutoStartService(false);
    return get;
}

// How long the watcher has to answer before it is taken for none (and
// asked again, without a time limit, in the background).
constexpr int watcherAnswerTime = 2000;

StatusNotifierAnswer answerOf(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage && QDBusError(reply).type() == QDBusError::NoReply)
        return StatusNotifierAnswer::late;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return StatusNotifierAnswer::none;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool()
               ? StatusNotifierAnswer::registered
               : StatusNotifierAnswer::none;
}

// Whether the last answer was late: the panel that holds the watcher was
// busy or hung (one starting at login on a busy machine, one stopped).
bool& watcherLate() {
    static bool late = false;
    return late;
}

// The selection an XEmbed tray owns on the X screen the program shows on;
// none without X11.
xcb_atom_t xembedTraySelection(xcb_connection_t* connection) {
    if (!connection || xcb_connection_has_error(connection)) return XCB_ATOM_NONE;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (const char* name = std::getenv("DISPLAY"); name && xcb_parse_display(name, &host, &display, &screen))
        std::free(host);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(selection.size()), selection.c_str()),
        nullptr);
    if (!atom) return XCB_ATOM_NONE;
    const xcb_atom_t found = atom->atom;
    std::free(atom);
    return found;
}

bool xembedTrayOwned() {
    xcb_connection_t* connection = x11::qtConnection();
    const xcb_atom_t selection = xembedTraySelection(connection);
    if (selection == XCB_ATOM_NONE) return false;
    bool owned = false;
    if (auto* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr)) {
        owned = owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    return owned;
}

// An XEmbed tray (a panel's, or a tray of its own such as trayer) that
// starts, is killed or is replaced changes the owner of its selection,
// which the X server tells every connection that asked (XFixes). Nothing
// on the session bus says so.
class XEmbedTrayWatch final : public QAbstractNativeEventFilter {
public:
    XEmbedTrayWatch(std::uint8_t firstEvent, xcb_atom_t selection, std::function<void()> changed)
        : firstEvent_(firstEvent), selection_(selection), changed_(std::move(changed)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
        if (reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event)->selection != selection_) return false;
        // After the event, on the loop's next turn: the tray's answer is
        // asked of the server, which must not be waited for inside Qt's
        // handling of its events.
        QMetaObject::invokeMethod(QCoreApplication::instance(), changed_, Qt::QueuedConnection);
        return false;
    }

private:
    std::uint8_t firstEvent_;
    xcb_atom_t selection_;
    std::function<void()> changed_;
};

// Whether Qt shows our icons as StatusNotifierItems on the session bus
// (where its platform theme gives a tray icon of its own) or docks them in
// an XEmbed tray. Asking makes Qt choose, for good.
bool qtShowsStatusNotifierItems() {
    QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    if (!theme) return false;
    const std::unique_ptr<QPlatformSystemTrayIcon> icon(theme->createPlatformSystemTrayIcon());
    return icon != nullptr;
}

}  // namespace

void askStatusNotifierWatcher(QObject* context, std::function<void(StatusNotifierAnswer)> answered) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return answered(StatusNotifierAnswer::none);
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(hostRegisteredQuestion(), watcherAnswerTime), context);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         answered(answerOf(finished->reply()));
                     });
}

StartingTrayQuestion::StartingTrayQuestion(std::function<void()> came) : came_(std::move(came)) {
    thread_ = std::thread([this] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        std::optional<QDBusPendingCall> call;
        if (bus.isConnected()) call = bus.asyncCall(hostRegisteredQuestion(), watcherAnswerTime);
        {
            std::lock_guard lock(mutex_);
            call_ = std::move(call);
            sent_ = true;
        }
        QMetaObject::invokeMethod(this, [this] { follow(); }, Qt::QueuedConnection);
    });
}

StartingTrayQuestion::~StartingTrayQuestion() { waitUntilSent(); }

void StartingTrayQuestion::waitUntilSent() {
    if (thread_.joinable()) thread_.join();
}

std::optional<StatusNotifierAnswer> StartingTrayQuestion::answerIfIn() {
    // The reply is taken in by Qt's bus thread: a finished call is seen here
    // without the main loop having run.
    std::lock_guard lock(mutex_);
    if (!sent_) return std::nullopt;
    if (!call_) return StatusNotifierAnswer::none;
    if (!call_->isFinished()) return std::nullopt;
    return answerOf(call_->reply());
}

void StartingTrayQuestion::follow() {
    waitUntilSent();
    std::optional<QDBusPendingCall> call;
    {
        std::lock_guard lock(mutex_);
        call = call_;
    }
    if (!call) return came_();
    auto* watcher = new QDBusPendingCallWatcher(*call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        came_();
    });
}

bool trayHostPresent(StatusNotifierAnswer statusNotifier) {
    watcherLate() = statusNotifier == StatusNotifierAnswer::late;
    const bool host = statusNotifier == StatusNotifierAnswer::registered;
    // Qt chooses the kind of tray once, when a tray icon is first made or
    // asked about, by whether a StatusNotifier host is registered then, and
    // keeps it for the run: a tray of the other kind shows no icon of ours.
    // Taken for a tray, a StatusNotifier panel that replaced an XEmbed tray
    // (or the other way round) had the hotkey open a popover beside an icon
    // nobody saw, and the window's menu lacked what the tray's menu offers.
    // Qt is not asked before there is a tray of either kind, so the first
    // one to come decides; nor while the watcher has not answered, which Qt
    // would ask in its turn and wait for.
    std::optional<bool>& statusNotifierItems = iconsOnStatusNotifier();
    if (!statusNotifierItems) {
        if (watcherLate() || (!host && !xembedTrayOwned())) return false;
        statusNotifierItems = qtShowsStatusNotifierItems();
    }
    return *statusNotifierItems ? host : xembedTrayOwned();
}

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
    watchXEmbedTray();
    askAgainIfLate();
}

TrayHostWatch::~TrayHostWatch() {
    if (xembedWatch_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(xembedWatch_.get());
}

void TrayHostWatch::watchXEmbedTray() {
    xcb_connection_t* connection = x11::qtConnection();
    const xcb_atom_t selection = xembedTraySelection(connection);
    if (selection == XCB_ATOM_NONE || !QCoreApplication::instance()) return;
    // Qt asked for the extension on its connection: the answer is kept.
    const auto* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    QPointer<TrayHostWatch> self(this);
    xembedWatch_ = std::make_unique<XEmbedTrayWatch>(xfixes->first_event, selection, [self] {
        if (self) self->check();
    });
    xcb_xfixes_select_selection_input(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root,
                                      selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(xembedWatch_.get());
}

void TrayHostWatch::check() {
    // Icons docked in an XEmbed tray: the session bus has nothing to say.
    if (iconsOnStatusNotifier() == false) return checked(StatusNotifierAnswer::none);
    if (std::exchange(checking_, true)) {
        checkAgain_ = true;
        return;
    }
    QPointer<TrayHostWatch> self(this);
    askStatusNotifierWatcher(this, [self](StatusNotifierAnswer answer) {
        if (self) self->checked(answer);
    });
}

void TrayHostWatch::checked(StatusNotifierAnswer statusNotifier) {
    checking_ = false;
    // An XEmbed tray left on the screen still shows the icon.
    const bool present = trayHostPresent(statusNotifier);
    askAgainIfLate();
    if (std::exchange(checkAgain_, false)) check();
    if (present == present_) return;
    present_ = present;
    if (const auto& changed = present ? appeared_ : wentAway_) changed();
}

void TrayHostWatch::askAgainIfLate() {
    // A watcher that did not answer was taken for none, and nothing on the
    // bus says when it answers again: a panel busy at login left the
    // program without its icon for the whole session. The question is put
    // again without waiting for it, and the answer, whenever it comes, has
    // the tray looked at anew.
    if (!watcherLate() || askingAgain_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    askingAgain_ = true;
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(hostRegisteredQuestion()), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        askingAgain_ = false;
        // Still no answer: asked once more, never with the window waiting.
        if (call->isError() && call->error().type() == QDBusError::NoReply) return askAgainIfLate();
        check();
    });
}

}  // namespace platform::qt
