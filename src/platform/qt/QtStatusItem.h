#pragma once
// The status item in the desktop's tray: a QSystemTrayIcon showing the
// button's image. A click (Trigger) is a left mouse-down on the button, the
// context click a right mouse-up, each with the modifiers held; the button's
// window moves to the icon's place first (to the pointer where the tray
// reports no place), so menus and popovers open beside it.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

#include "platform/appkit/StatusItem.h"

namespace platform::qt {

class QtStatusItem : public QObject, public NativeStatusItem {
    Q_OBJECT
public:
    explicit QtStatusItem(StatusItem& item);
    ~QtStatusItem() override;

    static bool trayAvailable();
    void update() override;
    void locate() override;
    QSystemTrayIcon* trayIcon() const { return icon_; }
    // What a click of `reason` does (the tray's signal, and tests).
    void activated(QSystemTrayIcon::ActivationReason reason);

private:
    std::weak_ptr<StatusItem> item_;
    QPointer<QSystemTrayIcon> icon_;
};

// Whether the desktop has a tray host now that shows our icon: a panel's
// StatusNotifierWatcher with its host on the session bus, or an XEmbed tray
// on the X screen, of the kind Qt chose for the run's icons. Asked without
// QSystemTrayIcon, which asks the session bus once per run and keeps a "no"
// for good: a panel that started after the program would never get its
// icon.
bool trayHostPresent();

// Follows the desktop's tray host for the whole run, on the session bus and
// on the X screen: calls `appeared` when a host comes (a panel that starts
// after the program, or again after a crash) and `wentAway` when it goes
// (the watcher's name loses its owner, or its host unregisters; the XEmbed
// tray's selection loses its owner), each on the main thread and only when
// the answer changed from the last one.
class TrayHostWatch : public QObject {
    Q_OBJECT
public:
    TrayHostWatch(bool present, std::function<void()> appeared, std::function<void()> wentAway);
    ~TrayHostWatch() override;

private Q_SLOTS:
    void check();

private:
    void watchXEmbedTray();
    // Puts the tray's question again, without waiting, when the watcher
    // left the last one unanswered.
    void askAgainIfLate();

    bool present_;
    bool askingAgain_ = false;
    std::function<void()> appeared_;
    std::function<void()> wentAway_;
    std::unique_ptr<QAbstractNativeEventFilter> xembedWatch_;
};

}  // namespace platform::qt
