#include "engine/controllers/connectionreactions.h"

#include <QDebug>

#include "api/download/downloadmanager.h"
#include "api/pollthread.h"
#include "api/upload/uploadmanager.h"
#include "engine/controllers/synccontroller.h"

namespace {

QString t(const char* text)
{
    return QCoreApplication::translate("SyncManager", text);
}

} // namespace

ConnectionReactions::ConnectionReactions(Utility::GlobalStates* state, QObject* parent)
    : QObject(parent), state(state)
{
}

void ConnectionReactions::setManagers(NetworkManager* uploadService, NetworkManager* downloadService)
{
    uploads = uploadService;
    downloads = downloadService;
}

NetworkManager* ConnectionReactions::uploadManager() const
{
    return uploads ? uploads.data() : UploadManager::getInstance();
}

NetworkManager* ConnectionReactions::downloadManager() const
{
    return downloads ? downloads.data() : DownloadManager::getInstance();
}

void ConnectionReactions::onInternetConnectionDown()
{
    // Several reports of the same loss: the first one counts.
    if (offline)
        return;
    qWarning() << "ALLIC: DOWN";
    qDebug() << "InternetConnectionDown! Stop everything and try to reconnect!";
    offline = true;
    stateBeforeConnectionLoss = *state;
    *state = Utility::StateOffline;
    uploadManager()->pauseAllRequests();
    downloadManager()->pauseAllRequests();
    if (controller)
        controller->onConnectionLost();
    // The home page's refresh sets the tray's state, and with it the
    // tooltip: the loss is told after it, or it would read "Connected".
    if (hooks.refreshHome)
        hooks.refreshHome();
    if (hooks.setToolTip)
        hooks.setToolTip(t("%1\n(Connecting...)").arg(QCoreApplication::organizationName()));
    if (hooks.showPopMessage)
        hooks.showPopMessage(t("Problem connecting to server, reconnecting..."));
}

void ConnectionReactions::onInternetConnectionUp()
{
    if (hooks.hidePopMessage)
        hooks.hidePopMessage();
    if (!offline)
        return;
    qWarning() << "InternetConnectionUp! Lets resume everything again..";
    offline = false;
    // Counted while the service was away (a loss counts double), the
    // failures in a row made the first request that failed after the
    // return take the client offline again at once: one failure after each
    // return, and the window never came back online.
    if (controller)
        controller->onServiceReachable();
    // A sign-in or sign-out during the loss set a state of its own; that
    // one stays. The transfers and the controller resume all the same.
    if (*state == Utility::StateOffline)
        *state = stateBeforeConnectionLoss;
    // The return restarts the run (onResumeComplete): whatever the loss cut
    // (an upload half sent) is owed until that run ends.
    if (controller && (*state == Utility::StateIdle || *state == Utility::StateSyncing)) {
        restarting = true;
        *state = Utility::StateSyncing;
        if (hooks.runOwed)
            hooks.runOwed();
    }
    if (hooks.connectionBack)
        hooks.connectionBack();
    if (hooks.refreshHome)
        hooks.refreshHome();
    if (hooks.setToolTip)
        hooks.setToolTip(t("%1\n(Connected)").arg(QCoreApplication::organizationName()));
    NetworkManager* manager = uploadManager();
    // Connected once, whatever happened before.
    disconnect(manager, &NetworkManager::resumeComplete, this, &ConnectionReactions::onResumeComplete);
    connect(manager, &NetworkManager::resumeComplete, this, &ConnectionReactions::onResumeComplete);
    manager->resumeRequests();
}

void ConnectionReactions::onResumeComplete()
{
    disconnect(uploadManager(), &NetworkManager::resumeComplete, this,
               &ConnectionReactions::onResumeComplete);
    if (controller) {
        controller->onConnectionUp();
        controller->restartSync();
    }
}

void ConnectionReactions::onRunRestarted(bool running)
{
    if (!restarting)
        return;
    restarting = false;
    // A run under way ends as any run does; with nothing to run the work
    // the return owed is done. The stop before the new run left the window
    // with the look of a run that is over (Pause and Abort greyed): the
    // run under way is shown again.
    if (running) {
        if (hooks.refreshHome)
            hooks.refreshHome();
        return;
    }
    if (hooks.runOver)
        hooks.runOver();
    else if (*state == Utility::StateSyncing)
        *state = Utility::StateIdle;
}

void ConnectionReactions::setController(SyncController* syncController)
{
    if (controller)
        disconnect(controller, &SyncController::runRestarted, this, &ConnectionReactions::onRunRestarted);
    controller = syncController;
    if (controller)
        connect(controller, &SyncController::runRestarted, this, &ConnectionReactions::onRunRestarted,
                Qt::QueuedConnection);
}

void ConnectionReactions::watch(SyncController* syncController, PollThread* poll)
{
    setController(syncController);
    if (syncController) {
        // Made before the poll's own connection, so that the loss is always
        // seen here before the return the poll may report after it.
        connect(syncController, &SyncController::connectionDown, this,
                &ConnectionReactions::onInternetConnectionDown, Qt::QueuedConnection);
        if (poll)
            connect(syncController, &SyncController::connectionDown, poll, &PollThread::syncRequestFailed,
                    Qt::QueuedConnection);
    }
    if (poll) {
        connect(poll, &PollThread::ConnectionDown, this, &ConnectionReactions::onInternetConnectionDown,
                Qt::QueuedConnection);
        connect(poll, &PollThread::ConnectionUp, this, &ConnectionReactions::onInternetConnectionUp,
                Qt::QueuedConnection);
    }
}
