#ifndef CONFIGURATIONMANAGER_H
#define CONFIGURATIONMANAGER_H

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

// Held through QPointer, which needs the whole types.
#include "api/quorvelrequest.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "engine/requests/syncrequestcreatefolder.h"

class CloudFileInfo;
class CloudFolder;
class ConfigurationPrompts;
class FolderModelSync;
class QuorvelRequest;
class QuorvelUnthreaded;
class SnapshotEntry;
class SyncController;
class SyncFolder;
class SyncRequest;
class SyncRequestCreateFolder;
class User;

// Keeps this device's configuration document in the cloud folder "Devices"
// of the library drive ("lib") and acts on the documents of the user's other
// devices: it finds or creates the folder, lists it, checks whether a device
// name is taken, saves this device's document and deletes the document of a
// former name (configurationmanager.cpp, configurationmanager_save.cpp);
// it reads the documents of all devices, suggests and removes folders and
// runs the removal check (configurationmanager_remote.cpp); and it reads the
// preinstall document (configurationmanager_preinstall.cpp).
//
// Lives on the GUI thread with the API client it is given. It takes the API
// client's shared answer signals only for requests it sent itself (the
// client names the request being answered), so another part of the program
// that lists folders or saves documents through the same client never
// moves its state.
//
// Documents never delete files: a folder that a document stops describing
// loses its pairing only, its local files stay and its cloud folder is kept.
class ConfigurationManager : public QObject
{
    Q_OBJECT

public:
    ConfigurationManager(QuorvelUnthreaded* apiClient, User* user, FolderModelSync* folderModel,
                         SyncController* syncController, QString language, QObject* parent = nullptr);
    ~ConfigurationManager() override;

    // Replaces how questions reach the user (the default emits them for the
    // window to answer with its dialogs); the manager owns the object.
    void setPrompts(ConfigurationPrompts* prompts);
    ConfigurationPrompts* currentPrompts() const { return prompts.get(); }

    void executeUpdateDeviceList(bool fetchAll, QString path, QString id);
    void checkDeviceName(QString deviceName);
    void executeUploadConfigFile();
    void executeChangeDeviceConfigFile(QString fileName, QString content);
    void executeRemoveOldConfigFile(QString name);

    // The removal check after a folder was removed on this device; with a
    // null listing the Devices folder is listed first. Checks run one after
    // another, each once the rewrites of the one before are answered, so
    // that no rewrite of a document is built from a copy that misses
    // another's removal.
    void fetchAllDeviceConfigs(CloudFolder* devices, QString cPath, QString id);

    // The name under which this device's document is saved, and under which
    // it is recognised: the device name cleaned for file names, ".xml".
    QString ownDocumentName() const;

    // Read-only views for the window and tests.
    CloudFolder* cachedDeviceFolder() const { return deviceFolder; }
    bool isRemoteCheckRunning() const { return remoteCheckRunning; }
    QString lastConfigXml() const { return configXml; }

signals:
    void configFailed(bool createFolder, bool saveFile);
    void deviceFolderNotFound(QString name);
    void deviceDriveNotFound(QString sysname);
    void fileSaveFailure(bool internetConnectionLost, bool writeLocked);
    void deviceNameOk(QString name);
    void checkDeviceNameFailed();
    void onSyncNow();
    void fileSaveSuccess();
    void executeSyncNow(SyncFolder* folder);
    void folderAdded(SyncFolder* folder, bool alreadyShared);
    void updateDevice(CloudFolder* deviceFolder, int totalResult);

public slots:
    void onDeviceListToCheck(QDomElement element);
    void onCheckDeviceNameFailed();
    void onFolderFolderList(QDomElement elem, SnapshotEntry* tmp, QString folderId);
    void onFolderList(QDomElement element, SnapshotEntry* tmp, int totalResult, int startIndex,
                      int itemsPerPage, QString folderId);
    void onFolderListFailed(bool internetConnectionLost, bool driveNotFound,
                            bool authenticationfailure);
    void onGetAllConfigXmlRequestLoaded(QByteArray response, QString url,
                                        QString removeFolder = QStringLiteral("false"));
    void onGetConfigXmlRequestLoaded(QByteArray byteArray,
                                     QString preinstall = QStringLiteral("false"));
    // Owner of the object: this slot. It reads the name, link and action
    // and deletes the object on every path, ignored notifications included.
    void onConfigurationXmlChanged(CloudFileInfo* file);
    void onCheckConfigForRemove(QByteArray response, QString url, QString cPath, QString id);
    void onFileSaveFailed(QString errcode);
    void onFileCreated();
    void onFileCreateFailure(bool internetConnectionLost, bool writeLocked);
    void onCreateFolderSuccess(SyncRequest* request);
    void onCreateFolderFailed(SyncRequest* request);
    void onFolderDeviceList(CloudFolder* devices, int totalResult);

private slots:
    void onFoundInitFile();
    void onGetConfigXmlFailed();

private:
    // What a lookup or listing was started for; carried as the entry's path.
    enum Purpose { ListDevices = 0, Upload = 1, RemoveOld = 2, CheckName = 3, FetchAll = 4 };

    // A save of a given document text (the removal check's rewrites).
    struct PendingChange
    {
        QPointer<QuorvelRequest> request;
        QString fileName;
        QString content;
    };

    // Locating the folder.
    enum class Place { Known, Lookup, NoDrive };
    Place locate() const;
    QuorvelRequest* startLookup(const QString& prefix, Purpose purpose, const QString& name,
                                const QString& folderId = QString(), bool found = false);
    QuorvelRequest* startListing(SnapshotEntry* entry);
    void createDeviceFolder();
    bool isAnswerTo(const QPointer<QuorvelRequest>& handle) const;
    bool isOwnLookup(SnapshotEntry* entry) const;
    void forgetEntry(SnapshotEntry* entry);
    QString deviceFolderId() const;

    // Removal checks, one at a time.
    void startNextRemovalCheck(CloudFolder* devices);
    void fetchForRemovalCheck(CloudFolder* devices);
    void trackRemovalWork(QuorvelRequest* request);
    void onRemovalWorkDone();
    void dropWaitingRemovalCheck();

    // Saves.
    QString buildConfigXml();
    // Saves a given text under a document name; the request, or null when
    // the folder must be looked up first or the drive is missing.
    QuorvelRequest* startChange(QString fileName, QString content);
    QuorvelRequest* sendSave(const QString& fileName, const QString& content);
    void sendPendingChanges();
    int changeIndexOfAnswer() const;

    // Remote side.
    bool isOwnDocument(const QString& name) const;
    void fetchDocument(const QString& action, const QString& link, const QString& tag);
    void readDeviceDocument(const QDomDocument& document, const QString& name,
                            const QString& removeFolder);
    void offerCameraFolder(const QDomElement& element, const QString& name);
    void suggestFolder(const QDomElement& element, const QString& name);
    void removeUndescribed(const QList<QDomElement>& elements, const QString& name);
    void removePairing(SyncFolder* folder);
    // False, changing nothing, when the pairing rule refuses the local
    // folder (another account's, say).
    bool acceptFolder(SyncFolder* folder, const QString& localPath, bool storePath);

    // Preinstall side.
    void readPreinstallDocument(const QDomDocument& document, const QString& preinstall);
    bool validateNewFolder(QString path, QString name);
    void askHoldingFolders(const QString& lastHandledName);

    // Dialogs.
    bool messageBox(const QString& title, const QString& text, const QString& informativeText,
                    bool okCancel);
    bool showRemoteDialog(const QString& message, const QString& heading, const QString& path,
                          int kind, const QString& titleArg, bool showCheckBox,
                          bool* syncChecked = nullptr);

    QuorvelUnthreaded* apiClient;
    User* user;
    CloudFolder* deviceFolder = nullptr;
    QPointer<QuorvelRequest> listRequest;
    QPointer<QuorvelRequest> nameCheckRequest;
    QPointer<QuorvelRequest> saveRequest;
    QPointer<QuorvelRequest> removeRequest;
    QPointer<SyncRequestCreateFolder> createFolderRequest;
    QPointer<FolderModelSync> folderModel;
    QPointer<SyncController> syncController;
    QList<SyncFolder*> pendingFolders;
    QMutex mutex;
    bool addingFolders = false;
    bool remoteCheckRunning = false;
    QString language;
    const QString driveSysname = QStringLiteral("lib");
    const QString deviceFolderName = QStringLiteral("Devices");
    QString configXml;
    // What this device's document said when it was last stored, and what
    // the save under way says: a document that says nothing new is not
    // stored again. Forgotten when the cloud's copy may differ (another
    // device wrote it, or it is not listed).
    QString storedSays;
    QString savingSays;
    QString checkedDeviceFile;
    QString removalCheckDocument;
    bool cameraPromptOpen[4] = {false, false, false, false};

    // Entries this manager sent with its lookups and listings; an answer
    // carrying any other entry belongs to someone else.
    QList<SnapshotEntry*> ownEntries;
    // Saves of given texts, and those waiting for the folder's lookup.
    QList<PendingChange> changeSaves;
    QList<PendingChange> changesAwaitingFolder;
    QPointer<QuorvelRequest> changeLookupRequest;
    // Set when an upload's lookup asked for the running folder creation.
    bool creationForSave = false;
    // Removal checks waiting (cloud path, id), the first one running, and
    // the fetches and rewrites it still waits for.
    QList<QPair<QString, QString>> removalQueue;
    bool removalRunning = false;
    bool removalWaitsForListing = false;
    QList<QPointer<QuorvelRequest>> removalWork;
    // Fetches of documents this manager asked for.
    QPointer<QuorvelRequest> preinstallFetch;
    std::unique_ptr<ConfigurationPrompts> prompts;
};

#endif // CONFIGURATIONMANAGER_H
