// The end of a session and of the program: the user's stop of a run,
// sign-out (asked for and completed), an authentication failure, and the
// exit from the tray.
#include "gui/mainwindow/syncmanager.h"
#include "gui/dialogs/followwebsharedialog.h"

#include "device/configurationmanager.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/dialogs/options.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudfolderfavcache.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudselectfoldercache.h"
#include "gui/dialogs/sharedialog.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "engine/controllers/synccontroller.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/widgets/uiutility.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// The most the abort's box waits for the engine to stop.
const int kAbortWaitMs = 10000;

} // namespace

void SyncManager::onStop()
{
    if (currentPage() == PageLogin)
        return;
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->btnAbortSync),
                                    static_cast<QAbstractButton*>(ui->btnSyncNow),
                                    static_cast<QAbstractButton*>(ui->btnPauseSync),
                                    static_cast<QAbstractButton*>(ui->btnResumeSync)})
        button->setEnabled(false);
    stoppedByUser = true;
    user.setUnfinishedSync(false);
    // Every folder's run and transfers end before the box says so: the box
    // waits for the engine's stop (a box shown first held the stop of every
    // folder but the one at work until it was closed).
    if (controller) {
        QEventLoop stopped;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &stopped, &QEventLoop::quit);
        connect(controller, &SyncController::stopComplete, &stopped, &QEventLoop::quit);
        if (controller->Stop(false)) {
            limit.start(kAbortWaitMs);
            stopped.exec();
        }
    }
    QMessageBox box(this);
    UiUtility::setMessageBoxStyle(&box);
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowTitle(tr("Sync has been aborted!"));
    box.setText(tr("You have aborted a sync! As a result from this some folders may be out of sync and have been "
                   "inactivated!"));
    box.setInformativeText(tr("Please review your sync folder settings under \"View sync folders\".\nTo reactivate "
                              "an aborted folder: \"Right Click a sync folder->Activate\"\n\nDo you want to "
                              "view your sync folders now?"));
    if (box.exec() == QMessageBox::Yes)
        onTrayViewSync();
}

namespace {

// Hidden at once; freed later, as the request to sign out may come from the
// dialog's own code.
void dropAccountDialog(QDialog* dialog)
{
    if (!dialog)
        return;
    dialog->hide();
    dialog->deleteLater();
}

} // namespace

void SyncManager::onLogoutNow()
{
    // Deleted later: the request may come from a signal of the object itself.
    if (configurationManager) {
        configurationManager->deleteLater();
        configurationManager = nullptr;
    }
    // The follow, invitation and share dialogs hold the account's shares,
    // invitations and folders: the next account must not see them.
    dropAccountDialog(followDialog);
    followDialog = nullptr;
    dropAccountDialog(inviteDialog);
    inviteDialog = nullptr;
    dropAccountDialog(shareDialog);
    shareDialog = nullptr;
    if (pairingNoticeBox)
        pairingNoticeBox->hide();
    logoutPending = true;
    scheduler.stop();
    stopElapsedTimeCounter();
    emit syncLogout();
    cancelLoginRetry();
    loginRequest = nullptr;
    signedIn = false;
    globalState = Utility::StateSignedOut;
    launchState = Utility::LaunchNone;
    digestCache.remove(user.userName());
    passwordStore.removePassword(user.userName());
    ui->txtPass->clear();
    user.setPasswordDigest(QString());
    // The signed-out account's held folders are no longer anyone's concern.
    forgetStandings();
    onHidePopMessage();
}

void SyncManager::onAuthenticateFailure()
{
    signOutReason = tr("Authentication failure, disconnected from service!\n please login again.");
    ui->lblLoginError->setText(signOutReason);
    onLogoutNow();
}

void SyncManager::onLogoutComplete()
{
    // The sync side reports a sign-out with stopComplete and logoutComplete;
    // the first completes it and the second finds nothing to do, so a
    // sign-in started in between keeps its lock, its user and its page.
    if (!logoutPending)
        return;
    logoutPending = false;
    CloudProfile::instance()->clear();
    CloudFolderCache::instance()->clear();
    CloudSelectFolderCache::instance()->clear();
    CloudFolderFavCache::instance()->clear();
    if (trayIcon)
        trayIcon->setState(globalState);
    globalState = Utility::StateIdle;
    launchState = Utility::LaunchNone;
    if (touchLoginTimer)
        touchLoginTimer->stop();
    api.logOut();
    user.resetSettings();
    ui->gridStatusNormal->hide();
    ui->gridStatusProgress->hide();
    if (statusBar)
        statusBar->showProgress(false);
    sessionLock.lockUserSession(user.userName(), false);
    if (trayIcon)
        trayIcon->setToolTip(tr("%1\n(Not logged in)").arg(QCoreApplication::organizationName()));
    configUploadPending = false;
    // The next user's options start from a fresh dialog; deleted later, as
    // its own code may be on the stack.
    if (optionsDialog) {
        optionsDialog->hide();
        optionsDialog->deleteLater();
        optionsDialog = nullptr;
    }
    // The sign-in page as after a start, also when the sign-out came from a
    // page other than the main page (the naming page, say).
    resetLoginPage();
    // The reset empties the message line: the reason stays readable.
    if (!signOutReason.isEmpty()) {
        ui->lblLoginError->setText(signOutReason);
        signOutReason.clear();
    }
    showLoginPage();
}

void SyncManager::onTrayExit()
{
    if (exitRequested)
        return;
    exitRequested = true;
    if (trayIcon) {
        trayIcon->setToolTip(tr("%1\nClosing app...").arg(QCoreApplication::organizationName()));
        trayIcon->setContextMenu(nullptr);
    }
    if (!controller->Stop(true))
        onStopComplete();
}

void SyncManager::onStopComplete()
{
    qDebug() << "onStopComplete.";
    if (logoutPending)
        onLogoutComplete();
    if (!exitRequested) {
        // The run is over: the window leaves its syncing look as after any
        // other run, or an abort leaves it "running" with Sync Now hidden.
        // A sign-out's stop has put the window on the sign-in page already.
        stoppedByUser = true;
        if (signedIn)
            onSynchronized();
        return;
    }
    stopThreads();
    qDebug() << "onStopComplete-> exiting application";
    QCoreApplication::quit();
}

void SyncManager::hardExit()
{
    QCoreApplication::quit();
}
