// Construction of the collaborators: folder model, sync thread with its
// controller, tab controllers, status bar, tray icon with the notification
// manager, poll thread, and, after a sign-in, the configuration manager and
// the hand-over of the session to the sync side.
#include "gui/mainwindow/syncmanager.h"

#include "gui/dialogs/configurationdialogs.h"
#include "device/configurationmanager.h"
#include "api/pollthread.h"
#include "api/servicesite.h"
#include "gui/notifications/notificationmanager.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/dialogs/options.h"
#include "gui/dialogs/optionsglue.h"
#include "cloud/cloudprofile.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "engine/controllers/synccontroller.h"
#include "gui/views/folderdelegate.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "gui/tabs/tabcontrollerhome.h"
#include "gui/tabs/tabcontrollersynced.h"
#include "gui/widgets/draganddropwidget.h"
#include "gui/widgets/clickablewidgets.h"
#include "records/syncfolder/syncfolder.h"
#include "cloud/cloudfolder.h"

#include <QDebug>
#include <QToolButton>

// Builds the objects the main window works with and joins them by signals. The folder model and
// the SyncController come first as a pair, the controller living on syncThread; the tab
// controllers then take both pointers along with the tray icon, so setupTabControllers has to run
// after setupSyncThread and setupTrayIcon. setupTrayIcon also creates the notification manager,
// which setupSyncThread connects only if it already exists. A second worker polls the server on
// its own thread. The configuration manager needs the model, the controller and two tab
// controllers, and applyControllerSettings finally hands the session's account, drive and speed
// limit to the controller.
void SyncManager::setupFolderModel()
{
    delete folderModel;
    folderModel = new FolderModelSync(&user, this);
    // The controller built in there keeps the folderModel pointer, so the model has to be replaced
    // before this call.
    setupSyncThread();
}

void SyncManager::setupSyncThread()
{
    qDebug() << "Setting up syncThread";
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    controller = new SyncController(&user, folderModel);
    controller->moveToThread(&syncThread);

    // QThread emits started from the new thread, where the controller now lives, so onSetup runs
    // there and not in the window's thread.
    connect(&syncThread, &QThread::started, controller, &SyncController::onSetup);
    // Freed on its own thread as that thread ends (stopThreads waits for it):
    // a deleteLater posted when the thread object is destroyed found no
    // event loop any more, and the controller with its API client, database
    // connection and watchers was never freed.
    connect(&syncThread, &QThread::finished, controller, &SyncController::deleteLater);
    connect(folderModel, &FolderModelSync::localFileChange, controller, &SyncController::onLocalFileChange);
    connect(folderModel, &FolderModelSync::localFolderChange, controller, &SyncController::onLocalFolderChange);
    // Queued explicitly: even if the model emits from the window's own thread, the slot runs from
    // the event loop, after the model's call has returned.
    connect(folderModel, &FolderModelSync::pairingNotice, this, &SyncManager::onPairingNotice,
            Qt::QueuedConnection);
    connect(folderModel, &FolderModelSync::defaultFolderPlaced, this, &SyncManager::onDefaultFolderPlaced,
            Qt::QueuedConnection);
    // Posted to syncThread's event loop, so logOut runs on the controller's thread after the calls
    // already waiting there, and the window doesn't block on it.
    connect(this, &SyncManager::syncLogout, controller, &SyncController::logOut, Qt::QueuedConnection);
    // These use the automatic connection type: a signal emitted on syncThread is queued to the
    // window's thread, which keeps the slots free to touch widgets.
    connect(controller, &SyncController::driveNotFound, this, &SyncManager::onDriveNotFound);
    connect(controller, &SyncController::authenticateError, this, &SyncManager::onAuthenticateFailure);
    connect(controller, &SyncController::loadUserInformationComplete, this,
            &SyncManager::onLoadUserSettingsSuccess);
    connect(controller, &SyncController::logoutComplete, this, &SyncManager::onLogoutComplete);
    connect(controller, &SyncController::stopComplete, this, &SyncManager::onStopComplete);
    connect(controller, &SyncController::updateSpaceLeftProgress, this, &SyncManager::updateSpaceLeftProgress);
    // Tested once, at this moment: without a manager these connections are left out, and setting
    // up the tray icon later does not add them.
    if (notificationManager) {
        // The signal is overloaded, so the full argument list has to pick the variant. This one
        // carries five strings and two flags, the one below four strings and two flags.
        connect(controller,
                QOverload<QString, QString, QString, QString, QString, bool, bool>::of(
                    &SyncController::sendNewContentInFavNotification),
                notificationManager, &NotificationManager::sendNewContentInFav);
        connect(controller,
                QOverload<QString, QString, QString, QString, bool, bool>::of(
                    &SyncController::sendNewContentInSfNotification),
                notificationManager, &NotificationManager::sendNewContentInSf);
        connect(notificationManager, &NotificationManager::notificationClicked, this,
                &SyncManager::onNotificationClicked);
    }
    // Started only after the connections are made, otherwise started could be emitted before
    // onSetup is attached and the controller would never be set up.
    syncThread.start(QThread::InheritPriority);
    // Prints the id of the calling thread, not that of syncThread.
    qDebug() << "setupSyncThread() Thread: " << QThread::currentThreadId();
}

void SyncManager::setupTabControllers()
{
    // The controllers are given the pointers as they are now, so the sync controller, folder model
    // and tray icon must exist by this point.
    homeController = new TabControllerHome(&user, &api, controller, trayIcon, folderModel, &globalState,
                                           &launchState, ui->homePage);
    syncedController = new TabControllerSynced(&user, &api, controller, folderModel, ui->tbvSyncFolders,
                                               ui->syncedPage);
    followingController = new TabControllerFollowing(&user, &api, controller, ui->tbvFollowingFolders,
                                                     ui->followPage);

    // The casts give the braced list one element type, which the loop needs. The following tab is
    // left out: its share requests are not wired here.
    for (TabController* tab : {static_cast<TabController*>(homeController),
                               static_cast<TabController*>(syncedController)})
        connect(tab, &TabController::shareFolderRequested, this,
                [this](const QString& path) { onShareFolder(path); });
    connect(ui->syncDropWidget, &DragAndDropWidget::droppedUrl, syncedController,
            QOverload<const QString&>::of(&TabController::onAddSyncFolder));
    // Emitted by handleAppMessage for an "addfolder" message, so a folder named by another start
    // of the program takes the same path as one dropped on the window.
    connect(this, &SyncManager::msgAddFolder, syncedController,
            QOverload<const QString&>::of(&TabController::onAddSyncFolder));
    // A folder added from here or the home tab is paired with the cloud
    // folder the user picks in the window's chooser.
    for (TabController* tab : {static_cast<TabController*>(homeController),
                               static_cast<TabController*>(syncedController)})
        tab->setPairChooser([this](const QString& localPath) { return chooseFolderPair(localPath); });
    for (TabController* tab : {static_cast<TabController*>(homeController),
                               static_cast<TabController*>(syncedController),
                               static_cast<TabController*>(followingController)}) {
        // The lambda passes the folder alone and leaves the second argument of onFolderAdded at
        // its default.
        connect(tab, &TabController::folderAdded, this, [this](SyncFolder* folder) { onFolderAdded(folder); });
        connect(tab, &TabController::switchTab, this, &SyncManager::onSwitchMainTabPage);
    }
    connect(trayIcon, &SystemTrayIcon::trayOpenQuorvelFolder, homeController,
            &TabControllerHome::onBtnOpenQuorvelFolder);
    connect(&scheduler, &Scheduler::scheduledEvent, homeController, &TabControllerHome::onScheduledSync);
    connect(trayIcon, &SystemTrayIcon::traySyncNow, homeController, &TabControllerHome::onSyncNow);
    connect(trayIcon, &SystemTrayIcon::trayPause, homeController, &TabControllerHome::onPause);
    connect(trayIcon, &SystemTrayIcon::trayResume, homeController, &TabControllerHome::onResume);
    connect(homeController, &TabControllerHome::changeDeviceName, this, &SyncManager::onShowNameDevice);
    connect(homeController, &TabControllerHome::stopNow, this, &SyncManager::onStop);
    connect(homeController, &TabControllerHome::trayStateChanged, trayIcon, &SystemTrayIcon::setState);
    // Takes the SyncFolder overload: a followed share arrives as a finished folder object, while
    // drops and messages bring only a path.
    connect(followingController, &TabControllerFollowing::addSyncFolderFromFollow, syncedController,
            QOverload<SyncFolder*>::of(&TabController::onAddSyncFolder));

    setupTabButtons();
    folderDelegate = new FolderDelegateSync(&user, this);
}

void SyncManager::setupStatusBar()
{
    statusBar = new StatusBarController(ui->gridStatusNormal, ui->gridStatusProgress);
    statusBar->showProgress(false);
}

void SyncManager::setupTrayIcon()
{
    trayIcon = new SystemTrayIcon(this);
    // Read from the setting that setLanguage writes, so the menu starts in the language last
    // chosen.
    trayIcon->retranslateMenu(globalState, settings.value(QStringLiteral("language")).toString());
    connect(trayIcon, &QSystemTrayIcon::activated, this, &SyncManager::onTrayActivation);
    connect(trayIcon, &QSystemTrayIcon::messageClicked, this, &SyncManager::onTrayShow);
    connect(trayIcon, &SystemTrayIcon::trayShow, this, &SyncManager::onTrayShow);
    connect(trayIcon, &SystemTrayIcon::trayAddFolder, this, &SyncManager::onTrayAddFolder);
    connect(trayIcon, &SystemTrayIcon::trayExit, this, &SyncManager::onTrayExit);
    connect(trayIcon, &SystemTrayIcon::trayViewSync, this, &SyncManager::onTrayViewSync);
    // Only a stored value that maps to 0 gives the monochrome icon; any other result passes false.
    trayIcon->setMonochrome(
        OptionsGlue::menuIconValue(settings.value(QStringLiteral("menuIconMac")).toString()) == 0);
    notificationManager = new NotificationManager(trayIcon, &scheduler);
    // Shown last, so the first click on the icon already finds its slots connected.
    trayIcon->show();
}

void SyncManager::setupPollThread()
{
    // Despite its name this is the worker object, not the thread; pollThread below is the QThread
    // it moves to. It has no parent for the same reason as the sync controller.
    pollObject = new PollThread();
    // The check asks the server this window talks to (see ServiceSite).
    pollObject->setUrl(ServiceSite::aliveUrl(apiRootUrl));
    // Stopped and waited for by stopThreads before the window's children go.
    pollThread = new QThread(this);
    // The worker is deleted on its own thread as that thread ends.
    connect(pollThread, &QThread::finished, pollObject, &QObject::deleteLater);
    connect(this, &SyncManager::startPoll, pollObject, &PollThread::StartPoll, Qt::QueuedConnection);
    // The poll's loss and return, and the sync side's lost requests, reach
    // the window through its connection reactions (setupReactions).
    connect(&api, &QuorvelUnthreaded::internetConnectionDown, pollObject, &PollThread::syncRequestFailed,
            Qt::QueuedConnection);
    pollObject->moveToThread(pollThread);
    pollThread->start(QThread::InheritPriority);
    // Safe to emit right after start: the queued call waits in the worker's event queue until the
    // new thread's event loop picks it up.
    emit startPoll();
}

void SyncManager::setupConfigurationManager()
{
    // One manager serves repeated calls. Building another would leave two of them connected to the
    // same slots, and each event would be handled twice.
    if (configurationManager)
        return;
    configurationManager = new ConfigurationManager(&api, &user, folderModel, controller, currentLanguage);
    connect(configurationManager, &ConfigurationManager::fileSaveFailure, this, &SyncManager::onConfigCreateFailed);
    ConfigurationDialogs::answer(configurationManager->currentPrompts());
    connect(configurationManager, &ConfigurationManager::updateDevice, this, &SyncManager::onFolderDeviceList);
    connect(configurationManager, &ConfigurationManager::folderAdded, this, &SyncManager::onFolderAdded);
    connect(configurationManager, &ConfigurationManager::deviceNameOk, this, &SyncManager::onDeviceNameOk);
    connect(configurationManager, &ConfigurationManager::checkDeviceNameFailed, this,
            &SyncManager::onCheckDeviceNameFailed);
    // onSyncNow is a signal on the manager's side, despite its prefix. It asks the home tab for a
    // general sync, while executeSyncNow below goes to the slot that starts a single folder.
    connect(configurationManager, &ConfigurationManager::onSyncNow, homeController, &TabControllerHome::onSyncNow);
    connect(configurationManager, &ConfigurationManager::executeSyncNow, syncedController,
            &TabController::onStartSyncFolder);
}

void SyncManager::setPollInterval(int msecs)
{
    // Called by name and queued, so the interval changes on the poll thread. The name and the int
    // argument are matched only at run time: renaming the slot would still compile, and the call
    // would fail with just a warning. Without a poll object the value is dropped, not remembered.
    if (pollObject)
        QMetaObject::invokeMethod(pollObject, "setInterval", Qt::QueuedConnection, Q_ARG(int, msecs));
}

void SyncManager::applyControllerSettings()
{
    CloudDrive* drive = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    // A missing drive is not an error here: the controller then receives an empty id.
    const QString driveId = drive ? drive->id() : QString();
    controller->setConnectionSettings(apiRootUrl, userAgent, applicationFolder, user.userName(),
                                      user.passwordDigest(), driveId);
    // The type becomes two flags, and the custom speed is passed in every case. With a speed of
    // 200, "MAX" gives (200, true, false), "DEFAULT" gives (200, false, true), and any other type
    // gives (200, false, false), which leaves the number as the only limit given.
    const QString type = user.speedLimitType();
    controller->setSpeedLimit(qint64(user.customSpeed()), type == QLatin1String("MAX"),
                              type == QLatin1String("DEFAULT"));
    // The window's own uploads (device documents, shared files) keep the
    // user's limit as well.
    api.setSpeedLimit(qint64(user.customSpeed()), type == QLatin1String("MAX"),
                      type == QLatin1String("DEFAULT"));
    // Comes last, when the connection settings and the limits have already been handed over.
    controller->setupThis();
}
