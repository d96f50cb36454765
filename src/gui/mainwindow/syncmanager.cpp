#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/windowplace.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/dialogs/followwebsharedialog.h"

#include "gui/mainwindow/appheader.h"
#include "gui/widgets/filetyperatio.h"
#include "gui/widgets/keyfilter.h"
#include "gui/widgets/loadingwidget.h"
#include "device/configurationmanager.h"
#include "api/pollthread.h"
#include "api/servicesite.h"
#include "gui/notifications/notificationmanager.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/widgets/progressspinner.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "foundation/utils/constants.h"
#include "foundation/utils/privatefiles.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QCheckBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

SyncManager::SyncManager(bool showWindow, const QString& apiRoot, QTranslator* translator,
                         QString language, QString appFolder, QString autoplay, QString addFolders,
                         QString uploadNow, QString sharePaths, QString reserved, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::SyncManager), transferProgress(false, true)
{
    // Accepted for the command line's sake; they change nothing here.
    Q_UNUSED(showWindow)
    Q_UNUSED(autoplay)
    Q_UNUSED(sharePaths)
    Q_UNUSED(reserved)

    ui->setupUi(this);
    ui->centralWidget->setStyleSheet(QStringLiteral("QWidget #centralWidget { background: #fff;}"));
    ui->centralLayout->setContentsMargins(0, 0, 0, 0);
    setMaximumWidth(630);

    qRegisterMetaType<LiveSyncMap>("LiveSyncMap");
    qRegisterMetaType<WebShareInviteType>("WebShareInviteType");
    setTitle(false);
    // Every dialog opens over this window, whoever opens it.
    DialogSupport::placeEveryDialog();

    buildVersion = QV_APPLICATION_VERSION + QStringLiteral(".1");
    userAgent = QStringLiteral("Quorvel Sync %1 LINUX").arg(QV_APPLICATION_VERSION);
    applicationFolder = QV_INSTALL_FOLDER;
    Utility::appFolderPath = applicationFolder;
    api.setAppFolderPath(applicationFolder);
    api.setUserAgent(userAgent);

    currentLanguage = language;
    startupLanguage = language;
    executableFolder = appFolder;
    uploadNowValues = uploadNow;
    appTranslator = translator;
    apiRootUrl = apiRoot;
    api.setHost(apiRoot);
    api.setWebSiteRoot(ServiceSite::webSiteRoot(apiRoot));
    loadingThread.setAppDir(appFolder);
    startupFolder = addFolders;

    const QString dataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!PrivateFiles::makeFolder(dataPath))
        qDebug() << "Couldn't create path to settings!";

    applyFonts();
    currentLanguage = settings.value(QStringLiteral("language")).toString();
    setLanguage(currentLanguage);

    ui->btnPauseSync->hide();
    ui->btnResumeSync->hide();
    ui->chbHideAfterLogin->hide();
    ui->chbHideAfterLogin->setChecked(false);

    setupKeyFilters();
    setupAppHeader();
    setupImages();
    setupTrayIcon();
    setupSpinners();
    setupPopMessage();
    setupFolderModel();
    setupTabControllers();
    setupStatusBar();
    setupConnections();
    setCurrentPage(PageLogin);
    setupPollThread();
    setupReactions();
    qDebug() << "SyncManager: main window built for" << apiRootUrl;
    new WindowPlace(this);
    initiateSettings();
}

SyncManager::~SyncManager()
{
    // The form's widgets go after this body, in QWidget's destructor: a
    // field that holds the focus then reports its editing finished, and the
    // window's slot would run on a window whose members are gone (a quit
    // with the cursor in a field). No widget of the form reaches the window
    // from here on, and the focus leaves the form before anything goes.
    for (QWidget* widget : findChildren<QWidget*>())
        disconnect(widget, nullptr, this, nullptr);
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // The follow dialogs sit over the window but use its client, a member
    // that goes before the window's children do.
    delete followDialog;
    followDialog = nullptr;
    delete inviteDialog;
    inviteDialog = nullptr;
    stopThreads();
    freeSyncFolders();
    delete configurationManager;
    delete pollThread;
    delete notificationManager;
    delete trayIcon;
    trayIcon = nullptr;
    delete loginKeyFilter;
    delete deviceNameKeyFilter;
    delete appHeader;
    delete spinner;
    delete loadingWidget;
    delete statusBar;
    delete filetypeRatio;
    delete ui;
}

SyncController* SyncManager::syncController() const
{
    return controller;
}

int SyncManager::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

bool SyncManager::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Every way the program ends passes here (the tray's Exit, a window closed
// without a tray, the end of the desktop session, any quit()): the sync and
// poll threads end their event loops and are waited for, so no thread runs
// on while the window and its objects go away.
void SyncManager::stopThreads()
{
    if (threadsStopped)
        return;
    threadsStopped = true;
    if (syncThread.isRunning()) {
        qDebug() << "onStopComplete-> Stopping sync thread";
        syncThread.quit();
        syncThread.wait();
    }
    if (pollThread && pollThread->isRunning()) {
        pollThread->quit();
        pollThread->wait();
        pollObject = nullptr; // freed on its thread as that ended
    }
}

// The user's folders (with their snapshots, watchers and held requests) are
// the engine's while it runs and freed by it at a sign-out or a removal; at
// the end of the program nobody else frees them, nor a removed or signed-out
// folder whose freeing had not come round when the threads stopped. Only
// once the sync thread stopped, and the views told there is nothing left to
// show, so none points at a freed one.
void SyncManager::freeSyncFolders()
{
    QList<SyncFolder*> folders = user.takeFolders();
    // One put back in the list after its removal is listed once.
    for (SyncFolder* leaving : user.takeLeaving()) {
        if (!folders.contains(leaving))
            folders.append(leaving);
    }
    if (folderModel)
        folderModel->updateRowCount();
    qDeleteAll(folders);
}

void SyncManager::closeEvent(QCloseEvent* event)
{
    if (sessionEnding) {
        event->accept();
        return;
    }
    event->ignore();
    if (!trayAvailable()) {
        // Without a tray a hidden window could never be brought back: closing
        // it ends the program instead of leaving it running unseen.
        onTrayExit();
        return;
    }
    hide();
    if (currentPage() == PageWizardFinished)
        onFinishWizard();
}

void SyncManager::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && ui && ui->lblLoginStatus)
        ui->retranslateUi(this);
}

void SyncManager::onCommitData(QSessionManager& manager)
{
    Q_UNUSED(manager)
    sessionEnding = true;
}

void SyncManager::onAboutToQuit()
{
    stopThreads();
}

void SyncManager::onPowerBroadCast()
{
    if (currentPage() != PageMain || resuming)
        return;
    resuming = true;
    qDebug() << "Restarting sync on resume";
    // After a sleep every connection is suspect: the window goes offline
    // and comes back, which resumes the transfers and restarts the run.
    onInternetConnectionDown();
    QTimer::singleShot(5000, this, &SyncManager::onWakeupDone);
}

void SyncManager::onWakeupDone()
{
    onInternetConnectionUp();
    resuming = false;
}

void SyncManager::on_btnLogin_clicked()
{
    // The sign-in button is wired by the sign-in code, not by its name.
}

void SyncManager::onKeyReleased(int key)
{
    Q_UNUSED(key)
}
