// The wiring of the window's reactions to the sync side, the poll thread,
// the API client, the tray, the header and the tab controllers.
#include "gui/mainwindow/syncmanager.h"

#include "gui/mainwindow/appheader.h"
#include "engine/controllers/connectionreactions.h"
#include "gui/mainwindow/driveproblemnotices.h"
#include "device/configurationmanager.h"
#include "api/pollthread.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/dialogs/options.h"
#include "gui/dialogs/optionsglue.h"
#include "cloud/cloudprofile.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/controllers/synccontroller.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "gui/tabs/tabcontrollerhome.h"
#include "gui/tabs/tabcontrollersynced.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

// Builds the window's helpers for drive notices, connection changes and options, and connects the
// signals of the sync side, the API client, the tray, the header and the tabs to its slots. The
// helpers reach back into the window through lambdas, while signals mostly go straight to a slot.
// Tray, header, tabs and controller are connected only if they exist at that moment, so they must
// be created first. The set-up is meant for a single run, as a second one would connect the same
// slots again. Site and language for drive notices are fetched anew before each of them.
QString SyncManager::webSiteLanguage()
{
    return settings.value(QStringLiteral("language")).toString();
}

// Must run before a notice that links to the web site. Its callers are the lambdas for a full
// drive, a write-locked drive and a file that is too big.
void SyncManager::prepareDriveNotices()
{
    driveNotices->setWebSite(api.webSiteRoot());
    driveNotices->setLanguage(webSiteLanguage());
}

// The helpers come first, then the connections, then the first alert check, because the later
// steps use what the earlier ones create.
void SyncManager::setupReactions()
{
    // Created before the controller's signals are connected, since the lambdas further down use
    // driveNotices without a check.
    driveNotices = new DriveProblemNotices(this, this);
    driveNotices->setPopMessage([this](const QString& text) { onPopAlertMessageRecieved(text); });
    driveNotices->setQuotaRefresh([this]() { updateSpaceLeftProgress(); });
    driveNotices->setWriteLockedLook([this]() {
        ui->btnSyncNow->setText(QStringLiteral("Check Now"));
        ui->syncTextLabel->setText(QStringLiteral("Write-locked"));
        // The new texts differ in length from the old ones, so the window is fitted to them.
        adjustSize();
    });

    // The helper gets the address of globalState, not a copy, so it and the window work on the
    // same run state.
    connection = new ConnectionReactions(&globalState, this);
    // The hooks capture the window and test its pointers when they are called, so a tray icon or
    // status bar that is missing at that time is simply skipped.
    ConnectionReactions::Hooks hooks;
    hooks.setToolTip = [this](const QString& text) {
        // Connected is no word for a window with folders it does not sync:
        // the home page's tooltip, which counts them, stays.
        if (trayIcon && !(homeController && homeController->notSyncedFolderCount() > 0))
            trayIcon->setToolTip(text);
    };
    hooks.showPopMessage = [this](const QString& text) { onPopAlertMessageRecieved(text); };
    hooks.hidePopMessage = [this]() { onHidePopMessage(); };
    // The state is handed on as a yes or no, so the same hook sets the offline look and takes it
    // away again once the state has changed.
    hooks.refreshHome = [this]() {
        if (homeController)
            homeController->refresh();
        updateMenuIcon();
        if (statusBar)
            statusBar->setOffline(globalState == Utility::StateOffline);
    };
    // Only puts the window into the syncing state with LaunchRun, by the same path as a run
    // started from a tab.
    hooks.runOwed = [this]() { onExecuteSyncNow(Utility::LaunchRun); };
    // The end of a run uploads the user's sync file, which makes no sense after signing out, hence
    // the check.
    hooks.runOver = [this]() {
        if (signedIn)
            onSynchronized();
    };
    // Device list and quota may have changed while there was no connection, so both are fetched or
    // read again.
    hooks.connectionBack = [this]() {
        if (configurationManager)
            configurationManager->executeUpdateDeviceList(false, QString(), QString());
        updateSpaceLeftProgress();
    };
    connection->setHooks(hooks);
    // Watching starts after the hooks are set, so the first reaction already finds them in place.
    connection->watch(controller, pollObject);

    // The glue receives pointers to the window's own settings, user and scheduler, so what it
    // stores is seen here without copying back. These objects must outlive it.
    optionsGlue = new OptionsGlue(&settings, &user, &scheduler, this);
    // The limit goes to both the window's client and the sync side. Leaving one out would let that
    // side go on at its former rate.
    optionsGlue->setApplySpeedLimit([this](qint64 rate, bool unlimited, bool useDefault) {
        api.setSpeedLimit(rate, unlimited, useDefault);
        if (controller)
            controller->setSpeedLimit(rate, unlimited, useDefault);
    });
    optionsGlue->setSwitchLanguage([this](const QString& code) { setLanguage(code); });
    optionsGlue->setMenuIconChanged([this](bool monochrome) {
        if (trayIcon)
            trayIcon->setMonochrome(monochrome);
    });

    // Fires once per start, so each further alert check has to be scheduled anew. The timer is
    // only prepared here, not started.
    alertTimer = new QTimer(this);
    alertTimer->setSingleShot(true);
    connect(alertTimer, &QTimer::timeout, this, &SyncManager::checkForAnyAlertMessages);

    // With the window as receiver, a signal emitted in another thread is queued to the window's
    // thread, so the slots may touch widgets. The lambdas below name the window as context for the
    // same reason.
    if (controller) {
        connect(controller, &SyncController::syncProgress, this, &SyncManager::onSyncProgress);
        connect(controller, &SyncController::timeElapsed, this, &SyncManager::onTimeElapsed);
        // The controller can ask for a tick itself; it ends in the same slot as the window's own
        // one-second timer.
        connect(controller, &SyncController::elapsedTimeCounterTimeout, this,
                &SyncManager::onTimeElapsedTimeout);
        connect(controller, &SyncController::updateFolder, this, &SyncManager::onUpdateFolder);
        connect(controller, &SyncController::syncFinished, this, &SyncManager::onSynchronized);
        connect(controller, &SyncController::migratingToDatabase, this,
                &SyncManager::onMigratingToDatabase);
        connect(controller, &SyncController::folderRemovedSuccess, this,
                &SyncManager::onSyncFolderRemoved);
        connect(controller, &SyncController::failedUploads, this, &SyncManager::onFailedUploads);
        connect(controller, &SyncController::localDiskFull, this, &SyncManager::onLocalDiskFull);
        connect(controller, &SyncController::folderRootProblem, this, &SyncManager::onFolderRootProblem);
        connect(controller, &SyncController::localItemUnreadable, this, &SyncManager::onLocalItemUnreadable);
        connect(controller, &SyncController::localFolderNotWritable, this, &SyncManager::onLocalFolderNotWritable);
        connect(controller, &SyncController::shareChangeRefused, this, &SyncManager::onShareChangeRefused);
        connect(controller, &SyncController::databaseWrites, this, &SyncManager::onDatabaseWrites);
        connect(controller, &SyncController::remoteFolderNotFound, this,
                &SyncManager::onRemoteFolderNotFound);
        connect(controller, &SyncController::driveIsNotFull, this, &SyncManager::onDriveIsNotFull);
        // The site and the language are read when a box is due: both may
        // change while the window lives.
        connect(controller, &SyncController::driveIsFull, this, [this](CloudDrive* drive, SyncFolder* folder) {
            prepareDriveNotices();
            driveNotices->onDriveIsFull(drive, folder);
        });
        connect(controller, &SyncController::driveIsWriteLocked, this,
                [this](CloudDrive* drive, SyncFolder* folder) {
                    prepareDriveNotices();
                    driveNotices->onDriveIsWriteLocked(drive, folder);
                });
        connect(controller, &SyncController::fileSizeToBig, this,
                [this](CloudDrive* drive, QString path, qlonglong size) {
                    prepareDriveNotices();
                    driveNotices->onFileSizeToBig(drive, path, size);
                });
        connect(controller, &SyncController::favoriteAuthenticationFailure, this,
                &SyncManager::onFavoriteAuthenticationFailure);
        connect(controller, &SyncController::favoriteNotFound, this, &SyncManager::onFavoriteNotFound);
    }
    // Failed requests of the window's own client reach the poll thread (see
    // setupPollThread), never the window directly: a page of the web site
    // that cannot be fetched (alert text, release list) is no lost
    // connection. The sync side's lost requests take the window offline
    // (ConnectionReactions::watch); the poll's next answered check ends it.
    connect(&api, &QuorvelUnthreaded::popAlertMessageRecieved, this,
            &SyncManager::onPopAlertMessageRecieved);
    connect(&api, &QuorvelUnthreaded::getRequestLoaded, this, &SyncManager::onGetRequestLoaded);
    // A refused sign-in to a favorite can be met by the window's client or by the sync side; both
    // reports end in the same slot.
    connect(&api, &QuorvelUnthreaded::favoriteAuthenticationFailure, this,
            &SyncManager::onFavoriteAuthenticationFailure);

    // Invites can come from the sync side as well as from the window's client, connected next, and
    // are handled alike.
    if (controller)
        connect(controller, &SyncController::sendNewWebshareInvite, this, &SyncManager::onNewWebShareInvites);
    connect(&api, &QuorvelUnthreaded::sendWebShareInvites, this, &SyncManager::onNewWebShareInvites);
    // Without a tray icon these five actions stay within reach: options, web site and storage
    // through the header, sharing and following through the home page.
    if (trayIcon) {
        connect(trayIcon, &SystemTrayIcon::trayFollowWebshare, this, &SyncManager::onTrayFollowWebshare);
        connect(trayIcon, &SystemTrayIcon::trayOptions, this, &SyncManager::onTrayOptions);
        connect(trayIcon, &SystemTrayIcon::trayOpenWebsite, this, &SyncManager::onOpenWebsite);
        connect(trayIcon, &SystemTrayIcon::trayBuyStorage, this, &SyncManager::onBuyStorage);
        connect(trayIcon, &SystemTrayIcon::trayShareFolder, this, &SyncManager::onTrayShareFolder);
    }
    if (appHeader) {
        connect(appHeader, &AppHeader::onOptionsClicked, this, &SyncManager::onOptions);
        connect(appHeader, &AppHeader::onUsernameClicked, this, &SyncManager::onOpenWebsite);
        connect(appHeader, &AppHeader::onMoreSpaceClicked, this, &SyncManager::onBuyStorage);
        connect(appHeader, &AppHeader::onAboutClicked, this, &SyncManager::onAbout);
    }
    if (homeController) {
        // The signal carries the launch kind, which onExecuteSyncNow takes as an int and stores as
        // launchState.
        connect(homeController, &TabController::executeSyncNow, this, &SyncManager::onExecuteSyncNow);
        connect(homeController, &TabController::updateFolder, this, &SyncManager::onUpdateFolder);
        connect(homeController, &TabControllerHome::shareFolder, this, &SyncManager::onTrayShareFolder);
        connect(homeController, &TabControllerHome::followWebshare, this, &SyncManager::onTrayFollowWebshare);
    }
    if (syncedController) {
        connect(syncedController, &TabController::executeSyncNow, this, &SyncManager::onExecuteSyncNow);
        connect(syncedController, &TabController::updateFolder, this, &SyncManager::onUpdateFolder);
    }
    // This tab reports folder changes only. A folder with status 2 or 3 can still start the run
    // state, through the check in onUpdateFolder.
    if (followingController)
        connect(followingController, &TabController::updateFolder, this, &SyncManager::onUpdateFolder);
    if (helpButton)
        connect(helpButton, &QToolButton::clicked, this, &SyncManager::onHelp);
    if (followButton)
        connect(followButton, &QToolButton::clicked, this, &SyncManager::onTrayFollowWebshare);
    connect(ui->recoverPassword, &QAbstractButton::clicked, this, &SyncManager::onPasswordRecover);

    // Comes last, so that alertTimer exists and the client's signals are connected before an
    // answer can arrive.
    checkForAnyAlertMessages();
}
