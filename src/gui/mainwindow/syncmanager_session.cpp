// From a sign-in answer to the first indexing run: keyring, home drive,
// database, the user's settings on the sync side, the per-account device
// check, the hand-over to the controller, the main page; and the daily
// renewal of the sign-in.
#include "gui/mainwindow/syncmanager.h"
#include "gui/widgets/linkopener.h"

#include "gui/mainwindow/appheader.h"
#include "gui/widgets/filetyperatio.h"
#include "records/localdb/facades/folderdbfacade.h"
#include "records/localdb/sqmanager.h"
#include "device/configurationmanager.h"
#include "gui/notifications/systemtrayicon.h"
#include "cloud/cloudprofile.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/defaultfolderplace.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "engine/requests/resolvepathrequest.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudpath.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollerhome.h"
#include "foundation/utils/constants.h"
#include "gui/widgets/uiutility.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {
// One day: 24 x 60 x 60 x 1000 = 86400000 ms.
const int touchLoginPeriodMs = 86400000;
// Two hours, 2 x 3600 x 1000 ms, so that a renewal missed offline is made up well before the next
// day.
const int touchLoginOfflineRetryMs = 7200000;
// How long the sign-in waits for the id of the default cloud folder.
const int defaultCloudLookupMs = 60000;
} // namespace

// First stage of the sign-in: password store, drive, database, then the user's settings. It ends
// with loadUserSettings, and the sign-in goes on in onLoadUserSettingsSuccess when those have
// arrived.
void SyncManager::onLoginSuccess()
{
    // Deleted later and not at once, because this slot may still be running inside a signal of
    // that very request.
    if (loginRequest)
        loginRequest->deleteLater();
    loginRequest = nullptr;
    cancelLoginRetry();
    // An answer that comes during a live session only brings up the main page; database and
    // settings are not loaded a second time.
    if (signedIn) {
        setCurrentPage(PageMain);
        return;
    }
    signedIn = true;

    const QString name = user.userName();
    // The store is written only if the digest differs from the cached one, which spares a write at
    // each sign-in with an unchanged password.
    if (user.passwordDigest() != digestCache.value(name)) {
        passwordStore.storePassword(name, user.passwordDigest());
        digestCache.insert(name, user.passwordDigest());
    }
    if (trayIcon)
        trayIcon->setToolTip(tr("%1\n(Connected)").arg(QCoreApplication::organizationName()));
    if (appHeader)
        appHeader->retranslate();
    qWarning().noquote() << "Logged in as: \"" + name + "\"";
    updateSpaceLeftProgress();

    CloudDrive* drive = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    // signedIn is already true here, so each failure exit has to clear it. Otherwise the next
    // successful sign-in would take the early return above and never load its settings.
    if (!drive) {
        onDriveNotFound(nullptr);
        onLoginFailed(false, QStringLiteral("Drive failed!"), false);
        signedIn = false;
        return;
    }
    if (!sqManager::instance()->openDB()) {
        onLoginFailed(false, QStringLiteral("DBF"), false);
        signedIn = false;
        return;
    }
    // Kept until the settings are loaded; onLoadUserSettingsSuccess then tells the user about it
    // if it is not empty.
    databaseKeptAs = sqManager::instance()->takeSetAside();
    // Must come before the version is written below: once that key has a value, the clean-up is
    // not done again.
    if (settings.value(QStringLiteral("version")).toString().isEmpty()) {
        DocumentDBFacade::deleteOrphanDocs();
        qWarning() << "1.8.3 or older, clean document table.";
    }
    settings.setValue(QStringLiteral("version"), QV_APPLICATION_VERSION);
    // The drive's owner id is given to the user and to the client before any settings are loaded
    // for them.
    user.setOwnerId(drive->ownerId());
    api.setUserId(drive->ownerId());
    // The idle state is what lets initiateIndexSynchronization start the first run later; in
    // another state it only refreshes the home page.
    globalState = Utility::StateIdle;
    loadUserSettings();
    ui->lblLoginStatus->setText(tr("Login successful"));
    ui->lblLoginInfo->setText(tr("Loading device settings"));
    ui->btnLogin->setEnabled(false);
}

// Either asks the controller for the settings at once or looks up the id of the default cloud
// folder first. Both ways end in controller->loadUserSettings().
void SyncManager::loadUserSettings()
{
    // The window's client keeps its limit until the user's is known
    // (applyControllerSettings): it never runs unthrottled meanwhile.
    legacyUserFile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/")
                     + user.userName() + QStringLiteral(".xml");
    // For a user name "u1" the path ends in "/u1.xml" in the application's data directory, so each
    // account has a file of its own.
    user.setXmlFilePath(legacyUserFile);
    // Facts from an earlier sign-in are dropped, or they would be told again for this account.
    placedFacts = DatabaseResetText::Facts();
    if (folderModel) {
        // An id left from an account used before must not be taken for this one's.
        folderModel->setOwnDefaultCloudId(QString());
        if (DefaultFolderPlace::needsOwnCloudId(
                    QStringList{ folderModel->baseFolder() } + folderModel->earlierBaseFolders(), user.userName())) {
            // The return matters: the settings are loaded by the lookup when it ends, and going on
            // here would load them twice.
            lookUpDefaultCloudFolder();
            return;
        }
    }
    controller->loadUserSettings();
}

// Ends in one of three ways: an answer, a failure or the time-out. Each calls done, with an empty
// id if none was found, so the sign-in goes on in any case.
void SyncManager::lookUpDefaultCloudFolder()
{
    auto* lookup = new ResolvePathRequest(DefaultFolderPlace::cloudPath());
    lookup->setParent(this);
    defaultCloudLookup = lookup;
    // More than one of the three ends may call this. The first clears defaultCloudLookup, so a
    // later call fails the comparison and the settings are loaded only once.
    auto done = [this, lookup](const QString& id) {
        lookup->deleteLater();
        // Signed out meanwhile, or signed in again with a lookup of its own.
        if (!signedIn || defaultCloudLookup != lookup)
            return;
        defaultCloudLookup = nullptr;
        qWarning().noquote() << "The default cloud folder's id: \"" + id + "\"";
        folderModel->setOwnDefaultCloudId(id);
        controller->loadUserSettings();
    };
    connect(lookup, &ResolvePathRequest::pathResolved, this, [done](CloudPath* result) {
        QString id;
        {
            // The result's folder is read under the cache's mutex and its id copied out. The inner
            // scope ends the lock before done starts the next stage.
            QMutexLocker lock(CloudFolderCache::mutex());
            if (result && result->status() == CloudPath::Found && result->folder())
                id = result->folder()->id();
        }
        done(id);
    });
    // Without the id every marked folder there is taken as another's; so
    // it is when no answer comes: the sign-in does not wait for it.
    connect(lookup, &ResolvePathRequest::pathResolveFailed, this, [done]() { done(QString()); });
    // The lookup is the timer's context, so the time-out is dropped when the lookup is deleted
    // first. 60000 ms are one minute.
    QTimer::singleShot(defaultCloudLookupMs, lookup, [done]() { done(QString()); });
    // Started last, when the handlers for each outcome are connected.
    lookup->execute(&api);
}

void SyncManager::onLoadUserSettingsSuccess(bool firstLogin)
{
    ui->lblLoginStatus->setText(tr("Connected"));
    // A daily schedule is passed as 0, so the days of a weekly one are moved up by one: day 0
    // becomes 1 and day 6 becomes 7.
    scheduler.setSchedule(user.scheduleTime(), user.isDailySchedule() ? 0 : user.scheduleDay() + 1);
    // An account that has never run counts from its creation, which gives the scheduler a starting
    // point.
    scheduler.setLastRun(user.hasLastRun() ? user.lastRun() : user.created());
    // A reset database takes precedence, so at most one of the two messages appears. The exchange
    // empties databaseKeptAs as it is read, so that one is told once.
    if (!databaseKeptAs.isEmpty())
        tellDatabaseReset(std::exchange(databaseKeptAs, QString()));
    else if (!placedFacts.passedOver.isEmpty())
        tellDefaultFolderPlace();
    onLoggedIn(firstLogin);
}

// Finishes the sign-in, with a detour for an account whose stored device name has not been checked
// here: the first call stops at the check, and a later one finds the key set and goes through to
// the main page.
void SyncManager::onLoggedIn(bool firstLogin)
{
    loginRequest = nullptr;
    settings.setValue(QStringLiteral("buildversion"), buildVersion);
    setupConfigurationManager();

    const QString takenKey = user.userName() + QStringLiteral("/takenclientId");
    if (settings.value(takenKey).toString() != QLatin1String("true") && !user.deviceName().isEmpty()
        && configurationManager) {
        // Set and synced before the check begins, so the check is not repeated for this account
        // even if the program ends during it.
        settings.setValue(takenKey, QStringLiteral("true"));
        settings.sync();
        checkingStoredDeviceName = true;
        deviceCheckDelayMs = deviceCheckFirstMs;
        // The check tells this device's own document by its client id.
        Utility::xClientId = Utility::clientId(user.userName());
        checkDeviceName(user.deviceName());
        return;
    }

    // While the page for naming the device is shown, the set-up is not completed from here, since
    // the device still needs its name.
    const bool namingPageShown = setLoggedinUserLabel();
    if (trayIcon)
        trayIcon->setState(globalState);
    if (!filetypeRatio)
        filetypeRatio = new FiletypeRatio(300, 195);
    startTimerTouchLogin();
    checkIfAddFolderFromExplorer();
    if (appHeader)
        appHeader->retranslate();
    checkSyncMode();
    if (!namingPageShown)
        onSetupComplete(firstLogin);
}

// Prepares the folders and starts the first run. The client id and the controller's settings,
// among them the speed limit, come before the indexing, so that it already runs with them.
void SyncManager::onSetupComplete(bool firstLogin)
{
    Utility::xClientId = Utility::clientId(user.userName());
    applyControllerSettings();
    for (int i = 0; i < user.folderCount(); ++i) {
        SyncFolder* folder = user.folderAt(i);
        if (!folder)
            continue;
        folderModel->refreshFolder(folder);
        // Each folder's change signals reach the model exactly once, however
        // often this runs.
        disconnect(folder, &SyncFolder::directoryChanged, folderModel, &FolderModel::localFolderChange);
        connect(folder, &SyncFolder::directoryChanged, folderModel, &FolderModel::localFolderChange);
        disconnect(folder, &SyncFolder::fileChanged, folderModel, &FolderModel::localFileChange);
        connect(folder, &SyncFolder::fileChanged, folderModel, &FolderModel::localFileChange);
    }
    updateFolderSummary();
    // The local folder is opened only at the account's first sign-in, not at each start.
    if (firstLogin)
        onOpenQuorvelFolder();
    startElapsedTimeCounter();
    initiateIndexSynchronization();
}

// Fills and shows the main page, then starts the first run.
void SyncManager::initiateIndexSynchronization()
{
    loadPendingInvites();
    fetchAlertMessage();
    setLoggedinUserLabel();
    if (user.useScheduler()) {
        scheduler.start();
        qDebug() << "Next scheduled sync is at" << user.scheduleTime();
    }
    onSwitchMainTabPage(0);
    setCurrentPage(PageMain);
    ui->mainPageTab->setCurrentIndex(0);
    // Without a tray the window is the only way to the program (its Pause,
    // sign-out and quit): an automatic sign-in never leaves it hidden.
    if (!ui->chbHideAfterLogin->isChecked() || !trayAvailable())
        onTrayShow();
    // Only an idle window prepares a run. If the state has changed since the sign-in, for example
    // to offline, the page is just redrawn.
    if (globalState == Utility::StateIdle)
        homeController->onStartPrepareSync();
    else
        homeController->refresh();
    // A message that came before the sign-in was finished is handled now that the main page is up.
    handleAppMessage(pendingAppMessage);
    if (configurationManager)
        configurationManager->executeUpdateDeviceList(false, QString(), QString());
    api.fetchLifeStream();
}

void SyncManager::onOpenQuorvelFolder()
{
    const QString path = user.quorvelFolderPath();
    if (path.isEmpty())
        return;
    // Creates missing parent folders too and does nothing if the path exists, so a folder deleted
    // meanwhile is there again before it is opened.
    QDir().mkpath(path);
    LinkOpener::openFolder(path, this);
}

// During a run the home page is left alone here, as the progress slots keep it up to date.
void SyncManager::checkSyncMode()
{
    if (globalState != Utility::StateSyncing && homeController)
        homeController->refresh();
}

// Adds the folder given at the program's start. "D:/Work/Photos" is paired with the cloud folder
// "Photos" under QV_CLOUD_SYNC_ROOT; only the last part of the local path is used.
void SyncManager::checkIfAddFolderFromExplorer()
{
    if (startupFolder.isEmpty())
        return;
    const QFileInfo info(startupFolder);
    const QString localPath = info.absoluteFilePath();
    // A file or a missing path is passed over, and so is a folder such as "C:/Windows/System32".
    // Qt's absolute paths use forward slashes, which this comparison relies on.
    if (!info.isDir() || localPath.contains(QStringLiteral(":/Windows")))
        return;
    const QString cloudPath = QV_CLOUD_SYNC_ROOT + info.fileName();
    qWarning().noquote() << "Add syncfolder. Local: " + localPath + ", Remote: " + cloudPath;
    SyncFolder* folder = folderModel->addNewFolder(localPath, cloudPath, false);
    onFolderAdded(folder, true);
    onTrayViewSync();
}

// A null folder stands for the connection as a whole and gives the general text. The call returns
// only when the box is closed, so the sign-in that called it waits that long.
void SyncManager::onDriveNotFound(SyncFolder* folder)
{
    QMessageBox box(this);
    UiUtility::setMessageBoxStyle(&box);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Drive not found"));
    box.setText(folder ? tr("Couldn't connect with Quorvel to sync '%1', please check your internetconnection "
                            "and try again or try to remove that sync folder...")
                             .arg(folder->name())
                       : tr("Couldn't connect with Quorvel, please check your internet connection and try again..."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// ---------------------------------------------------------------------------
// Renewal of the sign-in

void SyncManager::startTimerTouchLogin()
{
    // The existence of the timer tells a first sign-in from a renewed one, and it keeps the
    // time-out connected just once.
    if (!touchLoginTimer) {
        touchLoginTimer = new QTimer(this);
        connect(touchLoginTimer, &QTimer::timeout, this, &SyncManager::doTouchLogin);
    } else {
        // A renewed sign-in: a day has passed, time for a version check.
        checkForQuorvelSyncUpdate();
    }
    // Starting a running timer begins its period anew, so the day counts from the latest sign-in.
    touchLoginTimer->start(touchLoginPeriodMs);
}

void SyncManager::doTouchLogin()
{
    // No request is sent while offline; the timer only switches to the shorter period.
    if (globalState == Utility::StateOffline) {
        touchLoginTimer->start(touchLoginOfflineRetryMs);
        return;
    }
    qDebug() << "touchLogin";
    // Stopped while the answer is awaited, so that no second renewal goes out. Success starts it
    // again in startTimerTouchLogin, failure in onTouchLoginFailed.
    touchLoginTimer->stop();
    api.login(user.userName(), user.passwordDigest(), QStringLiteral("true"));
}

// A lost connection is tried again after two hours, another failure after a day. After signing
// out, signedIn is false and the timer stays stopped.
void SyncManager::onTouchLoginFailed(bool internetConnectionLost, QString errorCode, bool sslError)
{
    Q_UNUSED(errorCode)
    Q_UNUSED(sslError)
    // A renewal that failed is tried again instead of leaving the session
    // without renewal until the next sign-in; a refused password signs out
    // through the client's authentication failure.
    if (touchLoginTimer && signedIn)
        touchLoginTimer->start(internetConnectionLost ? touchLoginOfflineRetryMs : touchLoginPeriodMs);
}
