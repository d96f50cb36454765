#ifndef CONNECTIONREACTIONS_H
#define CONNECTIONREACTIONS_H

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "foundation/utils/utility.h"

class NetworkManager;
class PollThread;
class SyncController;

// What the window does when the service becomes unreachable and reachable
// again: it keeps the run state from before the loss and gives it back,
// pauses every transfer and resumes the uploads, and tells the controller,
// which restarts syncing once the uploads are running again; until that
// run ends the window shows a run going on, never "up to date". What the
// window shows meanwhile (tooltip, pop message, home page) goes through the
// hooks.
class ConnectionReactions : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void(const QString&)> setToolTip;
        std::function<void(const QString&)> showPopMessage;
        std::function<void()> hidePopMessage;
        std::function<void()> refreshHome;
        // After the return, before the uploads resume: the device list and
        // the quota are fetched again.
        std::function<void()> connectionBack;
        // The return's run is owed: the window shows a run going on. And
        // the restart found nothing to run: the window shows the run over.
        std::function<void()> runOwed;
        std::function<void()> runOver;
    };

    // state is the window's run state, changed in place.
    ConnectionReactions(Utility::GlobalStates* state, QObject* parent = nullptr);

    void setHooks(Hooks hooks) { this->hooks = std::move(hooks); }
    void setController(SyncController* controller);
    // Follows the reachability poll and the sync side: the poll's loss and
    // return, and a request of the sync side that failed for want of a
    // connection, which takes the window offline at once and makes the
    // poll's next answered check report the way back. Without that return
    // the controller would keep the failed request and wait for good.
    void watch(SyncController* controller, PollThread* poll);
    // The transfer services paused and resumed; the two singletons unless a
    // test gives others.
    void setManagers(NetworkManager* uploads, NetworkManager* downloads);

    Utility::GlobalStates stateBeforeLoss() const { return stateBeforeConnectionLoss; }
    // Between a loss and the return. Kept here, not read from the run state,
    // which a sign-in or sign-out during the loss overwrites: the return
    // must still resume what the loss paused.
    bool isOffline() const { return offline; }
    // From the return until the controller's restarted run is under way:
    // the stop that restart begins with is no end of the work, and nothing
    // is up to date before that run ends (a cut upload is still owed).
    bool isRestarting() const { return restarting; }

public slots:
    void onInternetConnectionDown();
    void onInternetConnectionUp();
    void onResumeComplete();
    void onRunRestarted(bool running);

private:
    NetworkManager* uploadManager() const;
    NetworkManager* downloadManager() const;

    Utility::GlobalStates* state;
    Utility::GlobalStates stateBeforeConnectionLoss = Utility::StateSignedOut;
    bool offline = false;
    bool restarting = false;
    QPointer<SyncController> controller;
    QPointer<NetworkManager> uploads;
    QPointer<NetworkManager> downloads;
    Hooks hooks;
};

#endif // CONNECTIONREACTIONS_H
