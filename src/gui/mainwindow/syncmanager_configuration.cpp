// The window's side of the device configuration document: the upload after
// a run or a new device name, its retry, the idle reset after a run, the
// database upgrade overlay and the removal of a folder from the documents.
#include "gui/mainwindow/syncmanager.h"

#include "gui/widgets/loadingwidget.h"
#include "device/configurationmanager.h"
#include "engine/controllers/connectionreactions.h"
#include "gui/notifications/notificationmanager.h"
#include "gui/notifications/systemtrayicon.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudfolderfavcache.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollerhome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QTimer>

void SyncManager::uploadUserSyncFile()
{
    // Only after a completed run (or a new name while idle), and not during
    // the tour.
    if (configUploadPending && currentPage() != PageWizard) {
        qDebug() << "upload user sync file!";
        if (configurationManager)
            configurationManager->executeUploadConfigFile();
    }
    onConfigCreating();
}

void SyncManager::uploadUserNotSyncedFile()
{
    if (currentPage() == PageWizard)
        return;
    qDebug() << "upload user sync file!";
    if (configurationManager)
        configurationManager->executeUploadConfigFile();
}

void SyncManager::onConfigCreating()
{
    qDebug() << "onConfigCreating, setting back values: Sync complete: " << configUploadPending;
    // Offline the state waits for the connection's return; after it, for
    // the end of the run the return restarts: the run that ends now (cut by
    // the loss) or its stop may leave work owed, so nothing is up to date.
    if (globalState == Utility::StateOffline || (connection && connection->isRestarting()))
        return;
    globalState = Utility::StateIdle;
    if (statusBar)
        statusBar->showProgress(false);
    updateFolderSummary();
    if (homeController)
        homeController->refresh();
    updateSpaceLeftProgress();
    if (trayIcon)
        trayIcon->setState(globalState);
    if (notificationManager)
        notificationManager->sendNextNotification();
    if (configUploadPending) {
        qDebug() << "syncCompleted";
        configUploadPending = false;
        user.setLastRun(QDateTime::currentDateTime());
    } else if (stoppedByUser) {
        qDebug() << "Sync is stopped";
        stoppedByUser = false;
    }
    if (globalState == Utility::StateIdle) {
        CloudFolderCache::clear();
        CloudFolderFavCache::clear();
    }
    launchState = Utility::LaunchNone;
    if (user.unfinishedSync()) {
        user.setUnfinishedSync(false);
        if (homeController)
            homeController->onScheduledSync();
    }
}

void SyncManager::onConfigCreateFailed(bool internetConnectionLost, bool driveWriteLocked)
{
    Q_UNUSED(driveWriteLocked)
    qDebug() << "Failed to upload config file to quorvel";
    if (!internetConnectionLost)
        return;
    // Only the upload is tried again: the idle reset ran after the first
    // try already, and running it again could call a newer run idle.
    QTimer::singleShot(5000, this, [this]() {
        if (signedIn && currentPage() != PageWizard && configurationManager) {
            qDebug() << "upload user sync file!";
            configurationManager->executeUploadConfigFile();
        }
    });
}

void SyncManager::onMigratingToDatabase(bool start)
{
    if (start) {
        if (loadingWidget) {
            loadingWidget->resize(qMax(loadingWidget->width(), width()),
                                  qMax(loadingWidget->height(), height()));
            loadingWidget->showLoading(tr("UPGRADING APPLICATION"),
                                       tr("Please do not turn off the application"),
                                       tr("(this may take several minutes)"));
        }
    } else if (loadingWidget) {
        loadingWidget->hideLoading();
    }
    if (trayIcon)
        trayIcon->setExitEnabled(!start);
}

void SyncManager::onSyncFolderRemoved(QString cPath, QString id)
{
    updateFolderSummary();
    if (configurationManager)
        configurationManager->fetchAllDeviceConfigs(nullptr, cPath, id);
}

void SyncManager::onGetConfigXmlId(QString id)
{
    configXmlId = id;
}
