#ifndef SYNCMANAGER_H
#define SYNCMANAGER_H

#include <QMainWindow>
#include <QHash>
#include <QMap>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QSystemTrayIcon>
#include <QThread>

#include "engine/foldermodel/loadingthread.h"
#include "gui/mainwindow/databaseresettext.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "records/syncfolder/scheduler.h"
#include "gui/mainwindow/folderstandings.h"
#include "gui/widgets/transferprogress.h"
#include "records/user/passwordstorelinux.h"
#include "records/user/user.h"
#include "foundation/utils/livesyncmap.h"
#include "foundation/utils/sessionlock.h"
#include "foundation/utils/utility.h"

class AppHeader;
class CloudDrive;
class ConnectionReactions;
class FollowWebshareDialog;
class ShareDialog;
class DriveProblemNotices;
class Options;
class OptionsGlue;
class Updatedialog;
class ResolvePathRequest;
class CloudFolder;
class ConfigurationManager;
class FiletypeRatio;
class FolderDelegateSync;
class FolderModelSync;
class KeyFilter;
class LoadingWidget;
class NotificationManager;
class PollThread;
class ProgressSpinner;
class QCloseEvent;
class QLineEdit;
class QSessionManager;
class QTimer;
class QToolButton;
class QTranslator;
class StatusBarController;
class SyncController;
class SyncFolder;
class SystemTrayIcon;
class TabControllerFollowing;
class TabControllerHome;
class TabControllerSynced;
class WizardStackedWidget;

namespace Ui {
class SyncManager;
}

// The main window and the controller of the whole client: it owns the
// GUI-side API client, the sync thread with its controller, the poll thread,
// the user record, the tray icon and the tab controllers, and runs sign-in,
// account creation, device naming, the first-run pages and sign-out. Its
// work is split by job: construction (syncmanager.cpp), the set-up of the
// collaborators (syncmanager_setup.cpp), the form's wiring and pages
// (syncmanager_form.cpp), sign-in (syncmanager_login.cpp), the completion of
// a sign-in (syncmanager_session.cpp), sign-out and exit
// (syncmanager_logout.cpp), account creation (syncmanager_account.cpp), the
// device name (syncmanager_device.cpp), the tour (syncmanager_tour.cpp) and
// the tray (syncmanager_tray.cpp).
class SyncManager : public QMainWindow
{
    Q_OBJECT

public:
    // Pages of the stacked widget.
    enum Page { PageLogin = 0, PageCreateAccount = 1, PageWizard = 2, PageNameComputer = 3,
                PageWizardFinished = 4, PageMain = 5 };

    SyncManager(bool showWindow, const QString& apiRoot, QTranslator* translator, QString language,
                QString appFolder, QString autoplay, QString addFolders, QString uploadNow,
                QString sharePaths, QString reserved, QWidget* parent = nullptr);
    ~SyncManager() override;

    QSize sizeHint() const override;

    // Read access for the tests and the start-up code.
    Ui::SyncManager* form() const { return ui; }
    QuorvelUnthreaded* apiClient() { return &api; }
    SyncController* syncController() const;
    SystemTrayIcon* tray() const { return trayIcon; }
    NotificationManager* notifications() const { return notificationManager; }
    StatusBarController* statusStrip() const { return statusBar; }
    AppHeader* header() const { return appHeader; }
    ConfigurationManager* configuration() const { return configurationManager; }
    FolderModelSync* folders() const { return folderModel; }
    User* signedInUser() { return &user; }
    int currentPage() const;
    Utility::GlobalStates runState() const { return globalState; }
    bool isSignedIn() const { return signedIn; }
    bool isLoggingOut() const { return logoutPending; }
    QString apiRoot() const { return apiRootUrl; }
    QTranslator* translator() const { return appTranslator; }
    // The values start-up handed over: its language, the executable's
    // folder, the "-AddFolder" and "-UploadNow" values.
    QString language() const { return startupLanguage; }
    QString appFolder() const { return executableFolder; }
    QString addFolderList() const { return startupFolder; }
    QString uploadNowList() const { return uploadNowValues; }
    // Time before a sign-in that could not reach the service is tried
    // again (15000 ms; shorter in tests).
    void setLoginRetryDelay(int msecs) { loginRetryMs = msecs; }
    // Time before a sign-in refused for its certificate is tried again
    // (10000 ms; shorter in tests).
    void setSslRetryDelay(int msecs) { sslRetryMs = msecs; }
    // Wait before the stored device name is checked again after a failed
    // check: it doubles with each failure up to the cap (tests shorten it).
    void setDeviceCheckRetry(int firstMs, int capMs);
    // Time between two reachability checks of the poll thread (10000 ms;
    // shorter in tests). Takes effect at once.
    void setPollInterval(int msecs);
    // Whether the program quits when its window closes without a tray.
    static bool trayAvailable();
    // The next name to try when another device of the account holds this
    // one.
    static QString nextDeviceName(const QString& name);

signals:
    void createdPhotosSyncFolder();
    void createdMusicSyncFolder();
    void createdMoviesSyncFolder();
    void startPoll();
    void syncLogout();
    void msgAddFolder(QString localPath);

public slots:
    void setupConfigurationManager();

    // Sign-in
    void onLoginRequest();
    void onKeyPressedOnLoginScreen(int key);
    void onLoginFailed(bool internetConnectionLost, QString errorCode, bool sslError);
    void onLoginAgainLite();
    void onLoginCancel();
    void showLoginPage();
    void onEditingFinished();
    void onConnectionStatusChange(int status);
    void onLoginSuccess();
    void loadUserSettings();
    void onLoadUserSettingsSuccess(bool firstLogin);
    void onLoggedIn(bool firstLogin);
    void onSetupComplete(bool firstLogin);
    void initiateIndexSynchronization();
    void startTimerTouchLogin();
    void doTouchLogin();
    void onTouchLoginFailed(bool internetConnectionLost, QString errorCode, bool sslError);

    // Stop, sign-out and exit
    void onStop();
    void onLogoutNow();
    void onAuthenticateFailure();
    void onLogoutComplete();
    void onStopComplete();
    void onTrayExit();
    void hardExit();
    void onAboutToQuit();
    void onCommitData(QSessionManager& manager);
    void onPowerBroadCast();
    void onWakeupDone();

    // Account creation
    void onSignup();
    void showCreateAccount();
    bool onCAFEditingFinished();
    bool onCALEditingFinished();
    bool onCAPEditingFinished();
    bool onCARPEditingFinished();
    bool onCAEEditingFinished();
    bool onCAUEditingFinished(bool sendReq = true);
    bool onCAAgreement();
    void onCAShowAgreement(QString link);
    void onVerifyUsernameSuccess();
    void onVerifyUsernameFailed(bool iclost, bool occupied);
    void onCreateAccountNow();
    void onCreateAccountSuccess();
    void onCreateAccountFailed(bool iclost, bool usernameExists, bool emailNotUnique);
    void onCreateAccountCancel();
    void resetCAErrorLabels();

    // Device name
    void onShowNameDevice();
    void onDeviceNameEdit(QString newName);
    void onKeyPressedCompNamePage(int key);
    void onTourCompleted();
    void onCancelCompName();
    void onCheckDeviceNameFailed();
    void onFolderDeviceList(CloudFolder* deviceFolder, int totalResult);
    void onDeviceNameOk(QString deviceName);
    void onDeviceTakenLoaded(QByteArray response);
    void onFinishWizard();

    // Tour
    void setupWelcomeWizard();
    void setupWizardComponents();
    void showWelcomeWizard();
    void onWizardUpdate();
    void onWizardWelcomeFinished();
    void onCreatePhotosSyncFolder(QString path);
    void onCreateMusicSyncFolder(QString path);
    void onCreateMoviesSyncFolder(QString path);
    void setLanguage(QString locale);

    // Tray, pages and folders
    void onTrayShow();
    void onTrayActivation(QSystemTrayIcon::ActivationReason reason);
    void onTrayViewSync();
    void onTrayAddFolder();
    void onSwitchMainTabPage(int page);
    void onNotificationClicked(QString openPath);
    void onFolderAdded(SyncFolder* folder, bool alreadyShared = false);
    void onOpenQuorvelFolder();
    void onHidePopMessage();
    // The bar's close button: what it showed stays closed.
    void onPopMessageClosed();
    void onCategorySizeChanged(Utility::FileCategory category, qlonglong categorySize);
    void onGetFailed(bool ic, bool sslError);
    void onKeyReleased(int key);
    void on_btnLogin_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Boxes shown before or while the window came up go over it, centred,
    // with the keyboard (syncmanager_boxes.cpp).
    void showEvent(QShowEvent* event) override;

private:
    friend class SyncManagerTestAccess;

    // Construction (syncmanager_setup.cpp)
    void setupFolderModel();
    void setupSyncThread();
    void setupTabControllers();
    void setupStatusBar();
    void setupTrayIcon();
    void setupPollThread();
    void applyControllerSettings();
    void stopThreads();
    void freeSyncFolders();

    // The form (syncmanager_form.cpp)
    void setTitle(bool);
    void applyFonts();
    void setupKeyFilters();
    void setupAppHeader();
    void setupImages();
    void setupButtonTexts();
    void setupSpinners();
    void setupPopMessage();
    void setupTabButtons();
    void setupConnections();
    void setCurrentPage(int page);
    void resetLoginPage();
    void setLoginRole(bool cancel);
    void setLoginFieldsEnabled(bool enabled);

    // Sign-in (syncmanager_login.cpp, syncmanager_session.cpp)
    void initiateSettings();
    bool checkUserAutomaticLogin();
    void cancelLoginRetry();
    void endLoginAttempt();
    void checkIfAddFolderFromExplorer();
    void checkSyncMode();
    void startElapsedTimeCounter();
    void stopElapsedTimeCounter();
    void updateSpaceLeftProgress();
    // Every place that shows a state reads the folders' standings again:
    // the strip's counts, the home page, the tray's tooltip, the bar and,
    // with the window hidden, a balloon (syncmanager_standings.cpp).
    void updateFolderSummary();
    void uploadUserSyncFile();
    void onDriveNotFound(SyncFolder* folder);

    // Device name (syncmanager_device.cpp)
    bool setLoggedinUserLabel();
    void checkDeviceName(const QString& name);
    static QString deviceNameMissingText();
    // The name the naming page proposes: the device's own, else the
    // system's user name (empty when that is not set).
    QString proposedDeviceName() const;
    void checkStoredDeviceNameAgain();
    static QString shownDeviceName(const QString& name);
    static void markFieldError(QLineEdit* field, bool error);

    Ui::SyncManager* ui = nullptr;
    LoadingThread loadingThread;
    // Freed on the sync thread as it ends: null from then on.
    QPointer<SyncController> controller;
    QThread syncThread;
    QThread* pollThread = nullptr;
    // Lives on the poll thread; deleted when that thread finishes.
    QPointer<PollThread> pollObject;
    QuorvelUnthreaded api;
    QMutex mutex;
    FolderModelSync* folderModel = nullptr;
    FolderDelegateSync* folderDelegate = nullptr;
    User user;
    QPointer<QuorvelRequest> loginRequest;
    QPointer<QuorvelRequest> createAccountRequest;
    ConfigurationManager* configurationManager = nullptr;
    NotificationManager* notificationManager = nullptr;
    QTranslator* appTranslator = nullptr;
    Scheduler scheduler;
    TabControllerHome* homeController = nullptr;
    TabControllerSynced* syncedController = nullptr;
    TabControllerFollowing* followingController = nullptr;
    QToolButton* addFolderButton = nullptr;
    QToolButton* followButton = nullptr;
    QToolButton* helpButton = nullptr;
    StatusBarController* statusBar = nullptr;
    QTimer* touchLoginTimer = nullptr;
    QTimer* elapsedTimer = nullptr;
    QTimer* loginRetryTimer = nullptr;
    QTimer* deviceCheckTimer = nullptr;
    AppHeader* appHeader = nullptr;
    SystemTrayIcon* trayIcon = nullptr;
    WizardStackedWidget* wizard = nullptr;
    ProgressSpinner* spinner = nullptr;
    LoadingWidget* loadingWidget = nullptr;
    FiletypeRatio* filetypeRatio = nullptr;
    TransferProgress transferProgress;
    KeyFilter* loginKeyFilter = nullptr;
    KeyFilter* deviceNameKeyFilter = nullptr;
    Utility::GlobalStates globalState = Utility::StateSignedOut;
    Utility::GlobalLaunchStates launchState = Utility::LaunchNone;
    QSettings settings;
    PasswordStore passwordStore;
    SessionLock sessionLock;

    bool exitRequested = false;
    bool logoutPending = false;
    bool wizardComponentsReady = false;
    bool usernameVerified = false;
    bool settingsInitiated = false;
    bool sessionEnding = false;
    bool stoppedByUser = false;
    bool signedIn = false;
    bool renamingDevice = false;
    bool checkingStoredDeviceName = false;
    bool nameCheckPending = false;
    bool resuming = false;
    // From the end of a run (or a new device name) until the idle reset
    // has uploaded this device's document.
    bool configUploadPending = false;
    bool threadsStopped = false;
    QString buildVersion;
    QString userAgent;
    QString applicationFolder;
    QString apiRootUrl;
    QString currentLanguage;
    QString legacyUserFile;
    QString startupFolder;
    QString startupLanguage;
    QString executableFolder;
    QString uploadNowValues;
    // A message handed over for handleAppMessage; handled and emptied at
    // each first indexing run after a sign-in.
    QString pendingAppMessage;
    // The id of this device's configuration document, as last reported.
    QString configXmlId;
    // Why the session ended, shown again once the sign-in page is reset
    // (an authentication failure); empty for the user's own sign-out.
    QString signOutReason;
    QMap<QString, QString> digestCache;
    int deviceCount = 0;
    int loginRetryMs = 15000;
    int sslRetryMs = 10000;
    int deviceCheckFirstMs = 1000;
    int deviceCheckCapMs = 60000;
    int deviceCheckDelayMs = 1000;

    // ---- The running window's reactions: progress texts, errors and the
    // connection, the configuration upload, updates and the alert text,
    // sharing and following, web links, options and start at login
    // (syncmanager_progress.cpp, syncmanager_errors.cpp,
    // syncmanager_configuration.cpp, syncmanager_update.cpp,
    // syncmanager_sharing.cpp, syncmanager_options.cpp).
public:
    // True when a followed share may be placed at localPath; may ask the
    // user and then remove a listed folder it would nest with.
    bool validateSyncFolderPath(const QString& localPath);
    // The cloud folder a new sync folder at localPath pairs with, chosen by
    // the user in the folder chooser; "" when declined (syncmanager_folderpair.cpp).
    QString chooseFolderPair(const QString& localPath);
    static bool isApplicationAutostart();
    static void setApplicationAutostart(bool enable);
    void saveBalloonHidden(bool hidden);
    DriveProblemNotices* driveProblems() const { return driveNotices; }
    // The box that told of a database set aside; null when none was shown.
    QMessageBox* databaseResetNotice() const { return databaseResetBox; }
    QMessageBox* databaseWritesNotice() const { return databaseWritesBox; }
    // The box that told of folders of another left alone at the default
    // folder's places when no database was set aside; null when none was.
    QMessageBox* defaultFolderNotice() const { return defaultPlaceBox; }
    ConnectionReactions* connectionReactions() const { return connection; }
    Options* options() const { return optionsDialog; }
    FiletypeRatio* fileTypes() const { return filetypeRatio; }

public slots:
    void onSyncProgress(QString currentTypeStr, QString currentFolder, QString currentFilePath,
                        qlonglong currentFilesCount, int activeSyncFolders, qlonglong totalSyncSize,
                        qlonglong totalCompleted, qlonglong totalFiles, qlonglong totalFilesRemaining,
                        qlonglong analyzedFolderCount, qlonglong totalFolderCount,
                        qlonglong currentFilesCompleted, qlonglong currentFilesTotal,
                        qlonglong syncSpeed, int requestType);
    void onTimeElapsed(qlonglong secondsElapsed, qlonglong secondsLeft = -1);
    void onTimeElapsedTimeout();
    void onExecuteSyncNow(int launch);
    void onUpdateFolder(SyncFolder* folder);
    void onSynchronized();
    void updateMenuIcon();

    void onConfigCreating();
    void onConfigCreateFailed(bool internetConnectionLost, bool driveWriteLocked);
    void onMigratingToDatabase(bool start = true);
    void onSyncFolderRemoved(QString cPath, QString id);
    void uploadUserNotSyncedFile();
    void onGetConfigXmlId(QString id);

    void onFailedUploads(QString folderPath, QString description);
    void onLocalDiskFull(QString folderPath);
    // Folders switched off at start because another folder pairs their
    // cloud folder: a box that stays until the user closes it.
    void onPairingNotice(const QString& text);
    // A folder held because its root is not the paired directory, or (an
    // empty problem) synced again.
    void onFolderRootProblem(QString folderPath, QString problem);
    void onLocalItemUnreadable(QString folderPath, QString itemPath, bool isFolder);
    void onLocalFolderNotWritable(QString folderPath, QString itemPath);
    void onShareChangeRefused(QString folderPath, QString itemPath, bool isFolder, int change, QString keptAs);
    void onDatabaseWrites(bool failing, QString reason);
    void onLocalFolderNotFound(QString path);
    void onRemoteFolderNotFound(SyncFolder* folder);
    void onDriveWillBeFull(CloudDrive* drive, SyncFolder* folder, qlonglong freeSpace,
                           qlonglong requiredSpace);
    void onDriveIsNotFull(CloudDrive* drive);
    void onInternetConnectionDown();
    void onInternetConnectionUp();
    void onPopAlertMessageRecieved(QString message);
    void onFavoriteAuthenticationFailure(QString favoriteId, QString errorCode);
    void onFavoriteNotFound(QString favoriteId);

    void checkForQuorvelSyncUpdate();
    void checkForNewVersion(bool);
    void onGetRequestLoaded(QByteArray byteArray);
    void onUpdateWindowClosed();
    void checkForAnyAlertMessages();

    void onShareFolder(QString path = QString());
    void onShareFile(QString path = QString());
    void onTrayShareFolder();
    void on_btnShareFolder_clicked();
    void handleAppMessage(QString message);
    void onShareAccepted();
    void onShareRejected();
    void onTrayFollowWebshare();
    void onFollowWebshareDialog();
    void onFollowedFolderAdded(SyncFolder* folder);
    void onWebshareInviteAccepted();
    void onWebShareFollowed(Utility::Favorite favorite);
    void onNewWebShareInvite(Utility::WebShareInvite invite);
    void onNewWebShareInvites(WebShareInviteType webshareInvites);

    void onTrayOptions();
    void onOpenWebsite();
    void onBuyStorage();
    void onHelp();
    void onAbout();
    void onPasswordRecover();
    void onForgotPassword();

    void onOptions();
    void onOptionsWindowAccepted();
    void onOptionsWindowRejected();

private:
    void setupReactions();
    void loadPendingInvites();
    FollowWebshareDialog* makeInviteDialog();
    bool takeFollowedFolder(FollowWebshareDialog* dialog, bool nextPending);
    void prepareDriveNotices();
    // The database could not be read and was set aside: the user is told.
    void tellDatabaseReset(const QString& keptAs);
    // Where the default folder was made, and what was found on the way.
    void onDefaultFolderPlaced(const QString& path, const QStringList& passedOver, bool foundByMarker);
    void tellDefaultFolderPlace();
    // The id of the account's own default cloud folder, asked for when only
    // it can tell whose marked folder lies at the default place; then the
    // user's settings are loaded.
    void lookUpDefaultCloudFolder();
    void applyLanguageLooks();
    void showPopMessage(const QString& text);
    void fetchAlertMessage();
    QString webSiteLanguage();

    DriveProblemNotices* driveNotices = nullptr;
    ConnectionReactions* connection = nullptr;
    OptionsGlue* optionsGlue = nullptr;
    Options* optionsDialog = nullptr;
    QPointer<Updatedialog> updateDialog;
    QPointer<ShareDialog> shareDialog;
    FollowWebshareDialog* followDialog = nullptr;
    FollowWebshareDialog* inviteDialog = nullptr;
    QMessageBox* failedUploadsBox = nullptr;
    QMessageBox* pairingNoticeBox = nullptr;
    QPointer<QMessageBox> databaseResetBox;
    // The kept file of a database set aside at this sign-in: told once the
    // account's folders are loaded, when what became of them is known.
    QString databaseKeptAs;
    QPointer<QMessageBox> databaseWritesBox;
    DatabaseResetText::Facts placedFacts;
    QPointer<QMessageBox> defaultPlaceBox;
    QPointer<ResolvePathRequest> defaultCloudLookup;
    // The bar's text for each folder listed but not synced, by its local
    // path: shown again whenever the bar is taken away for something else,
    // until the folder's cause goes or the user closes the bar
    // (syncmanager_standings.cpp).
    QHash<QString, QString> standingNotices;
    // Notices the user closed, and those a balloon told: each once while its
    // cause lasts.
    QSet<QString> closedNotices;
    QSet<QString> balloonNotices;
    // Looks at the folders' standings again while any is named, so that a
    // notice goes within seconds of its cause whatever ended it.
    QTimer* standingTimer = nullptr;
    void showStandingNotices(const QList<FolderStandings::Notice>& notices);
    void forgetStandings();
    QTimer* alertTimer = nullptr;
    QString currentItemText;
    QSet<QString> favoritePasswordAsked;
    qint64 driveFreeBytes = 0;
    qint64 driveQuotaBytes = 0;
    qint64 driveUsedBytes = 0;
    bool webOpening = false;
};

#endif // SYNCMANAGER_H
