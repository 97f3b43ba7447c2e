#pragma once
// The status item in the desktop's tray: a QSystemTrayIcon showing the
// button's image. A click (Trigger) is a left mouse-down on the button, the
// context click a right mouse-up, each with the modifiers held; the button's
// window moves to the icon's place first (to the pointer where the tray
// reports no place), so menus and popovers open beside it.

#include <QAbstractNativeEventFilter>
#include <QDBusPendingCall>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

// What a panel's StatusNotifierWatcher answered to whether a tray host is
// registered with it: none also where no watcher is on the session bus;
// late where it did not answer in its time (a panel busy starting at login
// on a loaded machine, or hung).
enum class StatusNotifierAnswer { registered, none, late };

// The watcher is asked without waiting: `answered` is called with its
// answer on the main thread, unless `context` is gone by then.
void askStatusNotifierWatcher(QObject* context, std::function<void(StatusNotifierAnswer)> answered);

// The question put as the program starts, which holds nothing: the session
// bus is connected and the watcher asked on a thread of its own (setting up
// Qt's connection costs more than the question). `came` is called on the
// main thread once the answer is in.
class StartingTrayQuestion : public QObject {
    Q_OBJECT
public:
    explicit StartingTrayQuestion(std::function<void()> came);
    ~StartingTrayQuestion() override;
    // The watcher's answer, without waiting: none until it has come.
    std::optional<StatusNotifierAnswer> answerIfIn();
    // Waits until the question has gone out (for tests that answer
    // themselves).
    void waitUntilSent();

private:
    void follow();

    std::function<void()> came_;
    std::thread thread_;
    std::mutex mutex_;
    bool sent_ = false;
    // None without a session bus.
    std::optional<QDBusPendingCall> call_;
};

// Whether the desktop has a tray host now that shows our icon, given what
// the StatusNotifierWatcher answered: a panel's watcher with its host on
// the session bus, or an XEmbed tray on the X screen, of the kind Qt chose
// for the run's icons. Found without QSystemTrayIcon, which asks the
// session bus once per run and keeps a "no" for good: a panel that started
// after the program would never get its icon.
bool trayHostPresent(StatusNotifierAnswer statusNotifier);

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
    // Looks at the tray anew, without waiting for its service.
    void check();

private:
    void checked(StatusNotifierAnswer statusNotifier);
    void watchXEmbedTray();
    // Puts the tray's question again, without waiting, when the watcher
    // left the last one unanswered.
    void askAgainIfLate();

    bool present_;
    bool checking_ = false;
    // Something changed while a look was under way: its answer may be older.
    bool checkAgain_ = false;
    bool askingAgain_ = false;
    std::function<void()> appeared_;
    std::function<void()> wentAway_;
    std::unique_ptr<QAbstractNativeEventFilter> xembedWatch_;
};

}  // namespace platform::qt
