// The Devices folder: finding it (or creating it), listing it, and the
// failures of those requests.

#include "device/configurationmanager.h"

#include "device/configurationprompts.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "engine/controllers/synccontroller.h"
#include "records/syncfolder/snapshot.h"
#include "engine/requests/syncrequestcreatefolder.h"
#include "records/user/user.h"

#include <QDebug>
#include <QDomNodeList>

// A null syncController is accepted and just leaves its signal unconnected, while apiClient is
// connected unconditionally and must exist. prompts gets a default object here, so it is set
// before the first answer can arrive.
ConfigurationManager::ConfigurationManager(QuorvelUnthreaded* apiClient, User* user,
                                           FolderModelSync* folderModel,
                                           SyncController* syncController, QString language,
                                           QObject* parent)
    : QObject(parent)
    , apiClient(apiClient)
    , user(user)
    , folderModel(folderModel)
    , syncController(syncController)
    , language(language)
    , prompts(new ConfigurationPrompts)
{
    // The client's answer signals are shared by every caller; each slot
    // takes an answer only when the request being answered is one of ours.
    using Client = QuorvelUnthreaded;
    connect(apiClient, qOverload<QDomElement, SnapshotEntry*, QString>(&Client::folderFolderList),
            this, &ConfigurationManager::onFolderFolderList);
    connect(apiClient,
            qOverload<QDomElement, SnapshotEntry*, int, int, int, QString>(&Client::folderList),
            this, &ConfigurationManager::onFolderList);
    connect(apiClient, &Client::folderListFailed, this, &ConfigurationManager::onFolderListFailed);
    connect(apiClient, &Client::deviceListToCheck, this, &ConfigurationManager::onDeviceListToCheck);
    connect(apiClient, &Client::checkDeviceNameFailed, this,
            &ConfigurationManager::onCheckDeviceNameFailed);
    connect(apiClient, &Client::fileSaveFailed, this, &ConfigurationManager::onFileSaveFailed);
    connect(apiClient, &Client::fileCreated, this, &ConfigurationManager::onFileCreated);
    connect(apiClient, &Client::fileCreateFailed, this, &ConfigurationManager::onFileCreateFailure);
    connect(apiClient, &Client::getConfigXmlFailed, this, &ConfigurationManager::onGetConfigXmlFailed);

    // The remote side.
    connect(apiClient, &Client::getAllConfigXmlRequestLoaded, this,
            [this](QByteArray body, QString url, QString removeFolder) {
                onGetAllConfigXmlRequestLoaded(body, url, removeFolder);
            });
    connect(apiClient, &Client::getConfigXmlRequestLoaded, this,
            [this](QByteArray body, QString url) { onGetConfigXmlRequestLoaded(body, url); });
    connect(apiClient, &Client::checkConfigForRemove, this,
            &ConfigurationManager::onCheckConfigForRemove);
    // The queued connection makes the slot run later from the event loop, outside the emitting
    // code, so the sync controller has finished its emit before the document is handled.
    if (syncController) {
        connect(syncController, &SyncController::configurationXmlChanged, this,
                &ConfigurationManager::onConfigurationXmlChanged, Qt::QueuedConnection);
    }
}

ConfigurationManager::~ConfigurationManager()
{
    // Children are released by an explicit deleteChildren() before the folder itself, the same
    // order used wherever deviceFolder is replaced. The entries of requests still unanswered are
    // owned by this object and go with it.
    if (deviceFolder) {
        deviceFolder->deleteChildren();
        delete deviceFolder;
    }
    qDeleteAll(ownEntries);
    if (createFolderRequest)
        createFolderRequest->deleteLater();
}

void ConfigurationManager::setPrompts(ConfigurationPrompts* newPrompts)
{
    // Null is ignored, so prompts keeps pointing at a usable object; a replacement deletes the
    // previous one.
    if (newPrompts)
        prompts.reset(newPrompts);
}

// ---------------------------------------------------------------------------
// Locating the folder

ConfigurationManager::Place ConfigurationManager::locate() const
{
    // The drive is tested first, so a cached folder does not count once its drive is no longer in
    // the profile. A cached folder with an empty id cannot be listed by id and therefore leads to
    // a lookup.
    if (!CloudProfile::instance()->driveBySysname(driveSysname))
        return Place::NoDrive;
    if (deviceFolder && !deviceFolder->id().isEmpty())
        return Place::Known;
    return Place::Lookup;
}

QString ConfigurationManager::deviceFolderId() const
{
    return deviceFolder ? deviceFolder->id() : QString();
}

QuorvelRequest* ConfigurationManager::startLookup(const QString& prefix, Purpose purpose,
                                                  const QString& name, const QString& folderId,
                                                  bool found)
{
    // Precondition: the drive exists, as it is used here without a test; locate() must have ruled
    // out NoDrive. The entry carries the job to the answer: path holds the purpose as a decimal
    // number and name its argument. With prefix "folders/" and drive folder id "abc", the listing
    // asked for is "folders/abc/".
    CloudDrive* drive = CloudProfile::instance()->driveBySysname(driveSysname);
    auto* entry = new SnapshotEntry(nullptr, QString::number(purpose), name);
    entry->setFolderId(folderId);
    entry->setFound(found);
    ownEntries.append(entry);
    return apiClient->getFolderListing(prefix + drive->folderId() + QLatin1Char('/'), entry,
                                       drive->name(), QString(), QStringLiteral("false"));
}

QuorvelRequest* ConfigurationManager::startListing(SnapshotEntry* entry)
{
    // The folder id is read at this moment, so deviceFolder must already be set; without one, an
    // empty id would be sent.
    return apiClient->queryFolder(deviceFolderId(), entry, 0, 1000, QStringLiteral("queryFolder"));
}

bool ConfigurationManager::isAnswerTo(const QPointer<QuorvelRequest>& handle) const
{
    // The handle turns null by itself when its request is destroyed. Without the first test, a
    // cleared handle would equal a null answeringRequest() and claim an answer that is not its
    // own.
    return handle && apiClient->answeringRequest() == handle.data();
}

bool ConfigurationManager::isOwnLookup(SnapshotEntry* entry) const
{
    // Only the pointer value is compared, nothing is read through it, so an entry belonging to
    // another caller can be tested without touching it.
    return entry && ownEntries.contains(entry);
}

void ConfigurationManager::forgetEntry(SnapshotEntry* entry)
{
    // Removal from the list decides the deletion: foreign entries, null and a second call for the
    // same entry do nothing. Callers must copy what they need from the entry first.
    if (ownEntries.removeOne(entry))
        delete entry;
}

// ---------------------------------------------------------------------------
// The device list

void ConfigurationManager::executeUpdateDeviceList(bool fetchAll, QString path, QString id)
{
    // A list request already under way makes this call end; it is not queued and its path and id
    // are dropped.
    if (listRequest) {
        remoteCheckRunning = false;
        return;
    }
    const Place place = locate();
    if (place == Place::NoDrive) {
        qDebug() << "executeUpdateDeviceList: Drive not found";
        emit deviceDriveNotFound(driveSysname);
        remoteCheckRunning = false;
        return;
    }
    // A call with fetchAll, path "/Docs" and id "42" yields an entry with path "4", name "/Docs",
    // folder id "42" and found set. A plain list yields "0", "0", an empty id and found unset.
    // onFolderList later reads the found flag to tell the two apart.
    const Purpose purpose = fetchAll ? FetchAll : ListDevices;
    const QString name = fetchAll ? path : QStringLiteral("0");
    const QString folderId = fetchAll ? id : QString();
    if (place == Place::Known) {
        qDebug().noquote() << "executeUpdateDeviceList: " + deviceFolderName + " folder found.";
        auto* entry = new SnapshotEntry(nullptr, QString::number(purpose), name);
        entry->setFolderId(folderId);
        entry->setFound(fetchAll);
        ownEntries.append(entry);
        listRequest = startListing(entry);
        return;
    }
    qDebug().noquote() << "executeUpdateDeviceList: " + deviceFolderName + " fetching.";
    listRequest = startLookup(QStringLiteral("folders/"), purpose, name, folderId, fetchAll);
}

// ---------------------------------------------------------------------------
// Answers of lookups and listings

void ConfigurationManager::onFolderFolderList(QDomElement elem, SnapshotEntry* tmp, QString folderId)
{
    Q_UNUSED(folderId);
    if (!isOwnLookup(tmp))
        return;
    bool ok = false;
    // The purpose comes back as the number stored in the entry's path. The range test relies on
    // ListDevices being the lowest and FetchAll the highest value of Purpose; a value added
    // outside that span would be dropped here.
    const int purpose = tmp->path().toInt(&ok);
    if (!ok || purpose < ListDevices || purpose > FetchAll)
        return;
    // Two jobs share the purpose Upload; the name "change" marks the rewriting of given documents
    // as opposed to saving this device's own. It is worked out now because the entry is freed
    // before the last use.
    const bool change = purpose == Upload && tmp->name() == QLatin1String("change");
    // The answered handle is cleared before the follow-up steps, since these store new requests in
    // the same members, as listRequest does below. Clearing afterwards would lose the new request.
    if (isAnswerTo(listRequest))
        listRequest = nullptr;
    else if (isAnswerTo(saveRequest))
        saveRequest = nullptr;
    else if (isAnswerTo(removeRequest))
        removeRequest = nullptr;
    else if (isAnswerTo(nameCheckRequest))
        nameCheckRequest = nullptr;
    else if (isAnswerTo(changeLookupRequest))
        changeLookupRequest = nullptr;

    const QDomNodeList folders = elem.elementsByTagName(QStringLiteral("fs:folder"));
    for (int i = 0; i < folders.size(); ++i) {
        const QDomElement folder = folders.at(i).toElement();
        // The name must match exactly, including case, and the first match ends the search.
        if (folder.attribute(QStringLiteral("name")) != deviceFolderName)
            continue;
        if (deviceFolder) {
            deviceFolder->deleteChildren();
            delete deviceFolder;
        }
        deviceFolder = CloudFolder::fromFolderXML(driveSysname, folder, nullptr);
        break;
    }

    if (deviceFolder && !deviceFolder->id().isEmpty()) {
        switch (purpose) {
        case ListDevices:
        case FetchAll:
            qDebug().noquote() << "onFolderFolderList: " + deviceFolderName + " was found.";
            // The same entry travels on with the listing, so it is not forgotten here;
            // onFolderList reads its found flag and then frees it.
            listRequest = startListing(tmp);
            return;
        case Upload:
            forgetEntry(tmp);
            if (change)
                sendPendingChanges();
            else
                executeUploadConfigFile();
            return;
        case RemoveOld: {
            // The name is copied out because forgetEntry deletes the entry that holds it.
            const QString name = tmp->name();
            forgetEntry(tmp);
            executeRemoveOldConfigFile(name);
            return;
        }
        case CheckName:
            forgetEntry(tmp);
            qDebug().noquote() << "updateDeviceList: " + deviceFolderName + " folder found.";
            // The handle lets onFolderListFailed recognise a failure of this query and report it
            // as a failed name check.
            nameCheckRequest = apiClient->queryFolderByTitle(deviceFolderId(), checkedDeviceFile, 0,
                                                             1000, QStringLiteral("checkDeviceName"));
            return;
        }
    }

    forgetEntry(tmp);
    // Removing a document is the one purpose besides a pending change that must not create the
    // folder.
    if (purpose == RemoveOld) {
        qDebug() << "deviceFolder doesn't exist, remove is unnecessary!";
        return;
    }
    if (change) {
        // No folder, so no document of another device to rewrite.
        qWarning() << "onFolderFolderList: no Devices folder for the changed documents";
        changesAwaitingFolder.clear();
        emit fileSaveFailure(false, false);
        return;
    }
    if (purpose == CheckName) {
        // Without a folder no device has a document: every name is free.
        emit deviceNameOk(QString());
        checkedDeviceFile.clear();
    }
    qDebug().noquote() << "onFolderFolderList: " + deviceFolderName + " was not found, create.";
    // The flag is only ever raised here, so a later lookup for a plain list cannot erase that an
    // upload is waiting for the creation already running.
    creationForSave = creationForSave || purpose == Upload;
    createDeviceFolder();
}

void ConfigurationManager::createDeviceFolder()
{
    // One creation at a time: a second one would make a second folder.
    if (createFolderRequest)
        return;
    CloudDrive* drive = CloudProfile::instance()->driveBySysname(driveSysname);
    if (!drive)
        return;
    auto* request = new SyncRequestCreateFolder(apiClient, nullptr, deviceFolderName, QString(),
                                                nullptr, drive->folderId(), nullptr, nullptr);
    // The handle is stored before execute(), because both result slots ignore a request that
    // differs from it; an answer given during execute() would otherwise be lost.
    createFolderRequest = request;
    connect(request, &SyncRequest::syncRequestComplete, this,
            &ConfigurationManager::onCreateFolderSuccess);
    connect(request, &SyncRequest::syncRequestFailed, this,
            &ConfigurationManager::onCreateFolderFailed);
    // If execute() has already reported the failure through the signal, the handle is null by now
    // and this direct call returns at once, so the failure is announced once.
    if (!request->execute())
        onCreateFolderFailed(request);
}

void ConfigurationManager::onCreateFolderSuccess(SyncRequest* request)
{
    if (!createFolderRequest || request != createFolderRequest.data())
        return;
    disconnect(request, nullptr, this, nullptr);
    const QString newId = createFolderRequest->newFolderId();
    createFolderRequest = nullptr;
    creationForSave = false;
    if (deviceFolder) {
        deviceFolder->deleteChildren();
        delete deviceFolder;
    }
    // Takes the part after the last slash. For "Devices" lastIndexOf gives -1, so mid(0) keeps the
    // whole name; "a/Devices" would give "Devices".
    const QString name = deviceFolderName.mid(deviceFolderName.lastIndexOf(QLatin1Char('/')) + 1);
    deviceFolder = new CloudFolder(driveSysname, name, newId, false);
    qDebug().noquote() << "onCreateFolderSuccess: " + deviceFolderName + " was created, list files.";
    auto* entry = new SnapshotEntry(nullptr, QString::number(Upload), QStringLiteral("1"));
    ownEntries.append(entry);
    listRequest = startListing(entry);
    // This slot runs inside the request's own signal, so deletion is deferred to the event loop.
    request->deleteLater();
}

void ConfigurationManager::onCreateFolderFailed(SyncRequest* request)
{
    if (!createFolderRequest || request != createFolderRequest.data())
        return;
    disconnect(request, nullptr, this, nullptr);
    createFolderRequest = nullptr;
    request->deleteLater();
    // Only what waited for this creation ends here; requests of other
    // kinds that are still out keep going.
    remoteCheckRunning = false;
    dropWaitingRemovalCheck();
    if (creationForSave) {
        qDebug() << "onCreateFolderFailed: requestFileSaveQuorvel not found";
        creationForSave = false;
        emit fileSaveFailure(false, false);
    }
    qDebug().noquote() << "onFileCreateFailure: " + ownDocumentName();
    emit configFailed(false, false);
}

void ConfigurationManager::onFolderList(QDomElement element, SnapshotEntry* tmp, int totalResult,
                                        int startIndex, int itemsPerPage, QString folderId)
{
    Q_UNUSED(startIndex);
    Q_UNUSED(itemsPerPage);
    Q_UNUSED(folderId);
    if (!isOwnLookup(tmp))
        return;
    const QString purpose = tmp->path();
    // CheckName (3) is absent because its entry is freed before the title query starts, so no
    // listing of ours carries it.
    if (purpose != QLatin1String("0") && purpose != QLatin1String("1")
        && purpose != QLatin1String("2") && purpose != QLatin1String("4"))
        return;
    if (isAnswerTo(listRequest))
        listRequest = nullptr;
    qDebug().noquote() << "onFolderList: " + deviceFolderName + " resval: "
                              + QString::number(totalResult);
    if (!deviceFolder) {
        qDebug().noquote() << "onFolderList: " + deviceFolderName + " not found";
        forgetEntry(tmp);
        dropWaitingRemovalCheck();
        emit deviceFolderNotFound(deviceFolderName);
        return;
    }
    // The old children go first; otherwise each new listing would add the same documents again.
    deviceFolder->deleteChildren();
    const QDomNodeList entries = element.elementsByTagName(QStringLiteral("atom:entry"));
    if (entries.isEmpty())
        emit deviceNameOk(QString());
    for (int i = 0; i < entries.size(); ++i) {
        CloudFileInfo* info = CloudFileInfo::fromAtomEntryClientTimes(entries.at(i).toElement());
        if (!info)
            continue;
        if (info->name() == QLatin1String(".xml")) {
            // The document of a device without a name: of no use to anyone.
            delete info;
            executeRemoveOldConfigFile(QString());
            continue;
        }
        qDebug().noquote() << "onDeviceList, config file: " + info->name();
        deviceFolder->addFileInfo(info);
    }
    // Read before forgetEntry frees the entry. A listing made for fetchAll skips
    // onFolderDeviceList.
    const bool fetchAll = tmp->isFound();
    forgetEntry(tmp);
    if (!fetchAll)
        onFolderDeviceList(deviceFolder, totalResult);
    // Any fresh listing serves a removal check that waits for one.
    if (removalWaitsForListing)
        fetchForRemovalCheck(deviceFolder);
}

void ConfigurationManager::onFolderListFailed(bool internetConnectionLost, bool driveNotFound,
                                              bool authenticationfailure)
{
    Q_UNUSED(authenticationfailure);
    // A failure brings no entry, so the request being answered is the only way to tell whose it
    // is.
    QuorvelRequest* failed = apiClient->answeringRequest();
    if (!failed)
        return;
    // Only the request that failed ends; the others stay pending.
    if (isAnswerTo(listRequest)) {
        qDebug() << "onFolderListFailed: requestListQuorvel not found";
        listRequest = nullptr;
        remoteCheckRunning = false;
        dropWaitingRemovalCheck();
    } else if (isAnswerTo(saveRequest)) {
        qDebug() << "onFolderListFailed: requestFileSaveQuorvel not found";
        saveRequest = nullptr;
        emit fileSaveFailure(internetConnectionLost, false);
    } else if (isAnswerTo(removeRequest)) {
        qDebug() << "onFolderListFailed: requestFileRemoveQuorvel not found";
        removeRequest = nullptr;
    } else if (isAnswerTo(nameCheckRequest)) {
        nameCheckRequest = nullptr;
        checkedDeviceFile.clear();
        emit checkDeviceNameFailed();
    } else if (isAnswerTo(changeLookupRequest)) {
        changeLookupRequest = nullptr;
        changesAwaitingFolder.clear();
        emit fileSaveFailure(false, false);
    } else {
        return;
    }
    forgetEntry(failed->snapshotEntry());
    // Comes in addition to the signal of the failed job, and only for our own requests, as others
    // have returned above.
    if (driveNotFound) {
        qDebug() << "onFolderListFailed: driveNotFound";
        emit deviceDriveNotFound(driveSysname);
    }
}
