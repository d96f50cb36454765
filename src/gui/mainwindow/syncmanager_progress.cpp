// The figures of a running sync: progress texts, elapsed time, quota, the
// run state at the start and end of a run, and the tray icon for it.
#include "gui/mainwindow/syncmanager.h"

#include "gui/mainwindow/appheader.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/dialogs/options.h"
#include "cloud/cloudprofile.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/mainwindow/syncprogresstext.h"
#include "gui/tabs/tabcontrollerhome.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

// Turns the figures of the sync side into what the window shows, and moves the run state when a
// folder begins to sync. A progress report is packed into one structure, SyncProgressText derives
// texts and bar values from it, and the status bar receives them. Quota figures are copied from
// the cloud profile under its mutex into fields that the options dialog uses later. A one-second
// timer asks the controller for the elapsed time, whose text comes in through a slot of its own.
// globalState and launchState are shared by these steps, so they are set before the home page and
// the tray icon are refreshed.
void SyncManager::onSyncProgress(QString currentTypeStr, QString currentFolder, QString currentFilePath,
                                 qlonglong currentFilesCount, int activeSyncFolders,
                                 qlonglong totalSyncSize, qlonglong totalCompleted, qlonglong totalFiles,
                                 qlonglong totalFilesRemaining, qlonglong analyzedFolderCount,
                                 qlonglong totalFolderCount, qlonglong currentFilesCompleted,
                                 qlonglong currentFilesTotal, qlonglong syncSpeed, int requestType)
{
    Q_UNUSED(currentFolder)
    Q_UNUSED(currentFilesCount)
    Q_UNUSED(activeSyncFolders)
    Q_UNUSED(requestType)
    if (!SyncProgressText::isShownIn(globalState) || !statusBar)
        return;
    statusBar->showProgress(true);

    // The view and the next launch state are both worked out from this one report, so they rest on
    // the same numbers.
    SyncProgressReport report;
    report.currentTypeStr = currentTypeStr;
    report.currentFilePath = currentFilePath;
    report.totalSyncSize = totalSyncSize;
    report.totalCompleted = totalCompleted;
    report.totalFiles = totalFiles;
    report.totalFilesRemaining = totalFilesRemaining;
    report.analyzedFolderCount = analyzedFolderCount;
    report.totalFolderCount = totalFolderCount;
    report.currentFilesCompleted = currentFilesCompleted;
    report.currentFilesTotal = currentFilesTotal;
    report.syncSpeed = syncSpeed;
    // Without a controller both flags are false and the texts are those of a run that goes on.
    const bool paused = controller && controller->isPaused();
    const bool pausing = controller && controller->isPausing();
    const SyncProgressView view = SyncProgressText::view(report, paused, pausing);
    const Utility::GlobalLaunchStates launch = SyncProgressText::launchAfter(launchState, report);
    // Progress comes in often; the home page is refreshed only when the report really moves the
    // launch state on.
    if (launch != launchState) {
        launchState = launch;
        if (homeController)
            homeController->refresh();
    }

    // A finished item may have changed the used space, so the quota is read again then and not at
    // each report.
    if (view.currentComplete)
        updateSpaceLeftProgress();
    currentItemText = view.itemText;
    statusBar->setTransferProgress(view.done, view.total, view.currentDone, view.currentTotal);
    updateMenuIcon();
    statusBar->setStatusText(view.statusText);
    statusBar->setSizeText(view.sizeText);
}

// A null text means there is nothing to show in this state and the old text stays; an empty but
// non-null text is still set.
void SyncManager::onTimeElapsed(qlonglong secondsElapsed, qlonglong secondsLeft)
{
    const bool indexing = globalState == Utility::StateSyncing && controller && controller->isIndexing();
    const QString text = SyncProgressText::elapsedText(globalState, indexing, secondsElapsed, secondsLeft);
    if (!text.isNull() && statusBar)
        statusBar->setTimeText(text);
}

// Can be called repeatedly: the timer is made once, and a running one is left alone, so its
// current second is not cut short.
void SyncManager::startElapsedTimeCounter()
{
    if (!elapsedTimer)
        elapsedTimer = new QTimer(this);
    if (!elapsedTimer->isActive()) {
        // stopElapsedTimeCounter removes this connection, so each start has to make it again. The
        // unique type keeps a tick from calling the slot twice.
        connect(elapsedTimer, &QTimer::timeout, this, &SyncManager::onTimeElapsedTimeout,
                Qt::UniqueConnection);
        elapsedTimer->start(1000);
    }
}

// The timer object is kept for the next start; only its ticking and its connection end.
void SyncManager::stopElapsedTimeCounter()
{
    if (!elapsedTimer)
        return;
    elapsedTimer->stop();
    disconnect(elapsedTimer, &QTimer::timeout, this, &SyncManager::onTimeElapsedTimeout);
}

// The tick carries no time of its own. It just prompts the controller; the figures to show arrive
// separately in onTimeElapsed.
void SyncManager::onTimeElapsedTimeout()
{
    if (controller)
        controller->onElapsedTimeCounter();
}

// Without the drive it returns early, and the stored figures, the header and the options dialog
// keep their former values.
void SyncManager::updateSpaceLeftProgress()
{
    qint64 quota = 0;
    qint64 used = 0;
    {
        // The lock covers the lookup and the two reads only. The drive pointer is not used after
        // it, and the widgets are updated with the mutex released.
        QMutexLocker lock(CloudProfile::mutex());
        CloudDrive* drive = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
        if (!drive)
            return;
        quota = drive->quotaLimit();
        used = drive->currentSize();
    }
    driveQuotaBytes = quota;
    driveUsedBytes = used;
    // Use above the quota counts as no free space: with a quota of 100 and 120 used the result is
    // 0, not -20.
    driveFreeBytes = qMax<qint64>(0, quota - used);
    transferProgress.setProgress(quota, used);
    if (appHeader) {
        appHeader->setQuota(quota, used);
        appHeader->setQuotaFormat(tr("%1 of %2").arg(Utility::readableFileSize(double(used)),
                                                     Utility::readableFileSize(double(quota))));
    }
    // A dialog that exists gets the new figures at once; one that is made later receives the
    // stored ones in onOptions.
    if (optionsDialog)
        optionsDialog->setUsage(quota, driveFreeBytes, used, -1);
}

// Puts the window into the syncing state. The launch kind comes as an int and is cast without a
// range check, so callers must pass a value of GlobalLaunchStates.
void SyncManager::onExecuteSyncNow(int launch)
{
    launchState = Utility::GlobalLaunchStates(launch);
    globalState = Utility::StateSyncing;
    if (homeController)
        homeController->refresh();
    if (trayIcon)
        trayIcon->setState(globalState);
    if (statusBar)
        statusBar->showProgress(true);
}

void SyncManager::onUpdateFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    int status = 0;
    {
        // The status is copied under the window's mutex and the lock is released before the
        // refreshes below, which therefore do not run while holding it.
        QMutexLocker lock(&mutex);
        status = folder->status();
    }
    // Paused and offline count as running here, so a folder's signal cannot turn them into
    // syncing. With status 3 an idle window goes to LaunchHotsync, while a paused one keeps its
    // state and only refreshes the folder.
    const bool running = globalState == Utility::StateSyncing || globalState == Utility::StatePaused
                         || globalState == Utility::StateOffline;
    if (!running && status == 3)
        onExecuteSyncNow(Utility::LaunchHotsync);
    else if (!running && status == 2)
        onExecuteSyncNow(Utility::LaunchPreparingHotsync);
    updateFolderSummary();
    if (folderModel)
        folderModel->refreshFolder(folder);
    updateMenuIcon();
}

// Closes a run: the four sync buttons are disabled before the user's sync file is uploaded, so
// they cannot be clicked meanwhile. globalState is not changed here; the icon shows whatever state
// is set by then.
void SyncManager::onSynchronized()
{
    qDebug() << "OnSynchronized";
    configUploadPending = true;
    ui->btnPauseSync->setEnabled(false);
    ui->btnResumeSync->setEnabled(false);
    ui->btnAbortSync->setEnabled(false);
    ui->btnSyncNow->setEnabled(false);
    uploadUserSyncFile();
    updateMenuIcon();
}

void SyncManager::updateMenuIcon()
{
    // Each run state has a picture of its own (offline included), in the
    // set the options chose.
    if (trayIcon)
        trayIcon->showRunState(globalState);
}
