// The reading side: the documents of all devices in the Devices folder keep
// this device's folder set in step, and a folder removed here is taken out
// of every device's document.

#include "device/configurationmanager.h"

#include "device/configurationdocument.h"
#include "device/configurationpaths.h"
#include "device/configurationprompts.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QDebug>
#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QDomNodeList>
#include <QMetaObject>
#include <QMutexLocker>

#include <memory>

using namespace ConfigurationDocument;

namespace {

// Readers of device documents compare names with this one to leave the preinstall document out;
// only onGetConfigXmlRequestLoaded reads its content.
const QString kPreinstallDocument = QStringLiteral("preinstall_sync.xml");
// Elements with this cloud path are passed over by readDeviceDocument and by the removal check, so
// no document can suggest this folder or have it taken out there.
const QString kDefaultCloudPath = QStringLiteral("vmos://Documents/Quorvel");
// The position in this array is also the index into cameraPromptOpen, so both must keep the same
// length and order.
const QString kCameraFolders[4] = { QStringLiteral("iPhone Camera"), QStringLiteral("iPad Camera"),
                                    QStringLiteral("Android Camera"), QStringLiteral("iPod Camera") };

// Returns the position of an exact match, so "Android Camera" gives 2, or -1 for any other name.
// Callers must test for -1 before they use it as an index.
int cameraKind(const QString& name)
{
    for (int i = 0; i < 4; ++i) {
        if (kCameraFolders[i] == name)
            return i;
    }
    return -1;
}

// Takes the link by value, so the caller's string stays as it was. A link that already starts with
// https comes back unchanged.
QString secureLink(QString link)
{
    return link.replace(QLatin1String("http://"), QLatin1String("https://"));
}

} // namespace

// Parses a document from the cloud. An ill-formed or truncated one, or one
// that is not a device document at all, is ignored with a warning: read as
// describing nothing it would remove every folder it holds.
static bool parseDeviceDocument(const QByteArray& response, const QString& name, QDomDocument* document)
{
    QString why;
    if (!GuardedXml::parse(response, GuardedXml::Kind::DeviceDocument, document, &why)) {
        qWarning().noquote() << "Ignoring the unreadable configuration document " + quoted(name) + ": " + why;
        return false;
    }
    // Well-formed XML with another root would yield no usable folder elements, which
    // removeUndescribed would read as a document that describes nothing.
    if (document->documentElement().tagName() != QLatin1String("sync")) {
        qWarning().noquote() << "Ignoring " + quoted(name) + ": not a configuration document";
        return false;
    }
    return true;
}

bool ConfigurationManager::isOwnDocument(const QString& name) const
{
    return name == ownDocumentName();
}

// Callers pass the document's name as the tag. The answer's handler works with that name to tell
// whose document it is reading.
void ConfigurationManager::fetchDocument(const QString& action, const QString& link, const QString& tag)
{
    apiClient->sendGetRequest(action, secureLink(link), tag);
}

// ---------------------------------------------------------------------------
// Notifications and listings

void ConfigurationManager::onConfigurationXmlChanged(CloudFileInfo* file)
{
    // This slot owns the notification's object, whatever it does with it.
    std::unique_ptr<CloudFileInfo> owned(file);
    // This device's own changes are not announced to it: another device
    // wrote its document, which is stored again whole at the next save.
    if (file && isOwnDocument(file->name()))
        storedSays.clear();
    // Stands after the storedSays reset above, so a change to this device's own document is noted
    // even while a check is running and the notification itself is dropped.
    if (!file || remoteCheckRunning)
        return;
    qDebug().noquote() << "onConfigurationXmlChanged: " + quoted(file->name());
    const QString action = file->action();
    if (action == QLatin1String("addEntry") && file->name() == kPreinstallDocument) {
        // Holds back further notifications until the answer is read in onGetConfigXmlRequestLoaded
        // or onGetConfigXmlFailed reports that the fetch failed.
        remoteCheckRunning = true;
        QString link = file->href();
        if (link.contains(QLatin1String("https://"))) {
            qDebug().noquote() << "Path: " + link.mid(link.lastIndexOf(QLatin1String("ttps://")));
            link = QStringLiteral("http://") + link.mid(8);
        }
        preinstallFetch = apiClient->sendGetRequest(QStringLiteral("getConfigXml"), link, QString());
        return;
    }
    // A replaced preinstall document also comes this way, but onGetAllConfigXmlRequestLoaded
    // leaves it unread. Only a newly added one is carried out.
    if (action == QLatin1String("replaceEntry") || action == QLatin1String("addEntry"))
        fetchDocument(QStringLiteral("getAllConfigXml"), file->href(), file->name());
}

// Goes once through the listed documents and fetches each one except the preinstall document,
// whose link is kept aside. Whether it is needed is known only after the loop, when it is clear if
// this device has a document of its own.
void ConfigurationManager::onFolderDeviceList(CloudFolder* devices, int totalResult)
{
    if (!devices)
        return;
    if (syncController)
        syncController->setDeviceFolderId(devices->id());
    emit updateDevice(devices, totalResult);
    bool ownListed = false;
    QString preinstallLink;
    for (int i = 0; i < devices->fileInfoCount(); ++i) {
        CloudFileInfo* document = devices->fileInfoAt(i);
        // The name is cleared before the request goes out, so one wish to check a device name
        // leads to one request.
        if (!checkedDeviceFile.isEmpty() && checkedDeviceFile == document->name()) {
            checkedDeviceFile.clear();
            apiClient->checkDeviceTaken(document->href());
        }
        if (isOwnDocument(document->name()))
            ownListed = true;
        if (document->name() == kPreinstallDocument)
            preinstallLink = document->href();
        else
            fetchDocument(QStringLiteral("getAllConfigXml"), document->href(), document->name());
    }
    // Without a document of its own in the listing, whatever was remembered as stored no longer
    // holds.
    if (!ownListed)
        storedSays.clear();
    // The preinstall document counts only for a device that has no document yet. Once its own is
    // listed, this path leaves the preinstall document alone.
    if (!ownListed && !preinstallLink.isEmpty()) {
        qDebug() << "DOING PREINSTALL CHECK";
        preinstallFetch = apiClient->sendGetRequest(QStringLiteral("getConfigXml"), preinstallLink,
                                                    QStringLiteral("true"));
    }
    remoteCheckRunning = false;
}

// Acts only on the failure of the request kept in preinstallFetch. The failure of some other
// request must not lift the hold on notifications.
void ConfigurationManager::onGetConfigXmlFailed()
{
    // Notifications were held back for this fetch; they flow again.
    if (!isAnswerTo(preinstallFetch))
        return;
    preinstallFetch = nullptr;
    remoteCheckRunning = false;
}

// Queues the check that takes one folder, given by cloud path and id, out of every device's
// document. Checks run one at a time because they share removalWork and the waiting flag; if one
// is running, onRemovalWorkDone starts the next.
void ConfigurationManager::fetchAllDeviceConfigs(CloudFolder* devices, QString cPath, QString id)
{
    removalQueue.append(qMakePair(cPath, id));
    if (!removalRunning)
        startNextRemovalCheck(devices);
    remoteCheckRunning = false;
}

// The head of the queue is the check in progress and stays there until onRemovalWorkDone removes
// it. With a listing at hand the documents are fetched at once, otherwise the check waits for one.
void ConfigurationManager::startNextRemovalCheck(CloudFolder* devices)
{
    if (removalQueue.isEmpty()) {
        removalRunning = false;
        return;
    }
    removalRunning = true;
    if (devices) {
        fetchForRemovalCheck(devices);
        return;
    }
    // A listing of its own, or the one already out, brings the documents.
    removalWaitsForListing = true;
    // A listing that is already under way serves this check too, so a second one is not requested.
    if (!listRequest)
        executeUpdateDeviceList(true, removalQueue.first().first, removalQueue.first().second);
}

// Needs a queue that is not empty, since it reads the head without a test. The path and id travel
// with each request as tags and come back to onCheckConfigForRemove with the answer.
void ConfigurationManager::fetchForRemovalCheck(CloudFolder* devices)
{
    removalWaitsForListing = false;
    const QString cPath = removalQueue.first().first;
    const QString id = removalQueue.first().second;
    for (int i = 0; i < devices->fileInfoCount(); ++i) {
        CloudFileInfo* document = devices->fileInfoAt(i);
        trackRemovalWork(apiClient->sendGetRequestWithTags(QStringLiteral("getAllConfigXml"),
                                                           secureLink(document->href()), document->name(),
                                                           cPath, id));
    }
    // If no request was started, no destroyed signal will come to end the check, so it is ended by
    // hand.
    if (removalWork.isEmpty())
        onRemovalWorkDone();
}

// Used for the fetches of a check and for the uploads of changed documents, so the next check
// starts only after both are finished.
void ConfigurationManager::trackRemovalWork(QuorvelRequest* request)
{
    if (!request)
        return;
    removalWork.append(request);
    // The client frees every request once its answer or failure is handed
    // out: that is when the check stops waiting for it.
    connect(request, &QObject::destroyed, this, &ConfigurationManager::onRemovalWorkDone);
}

// Ends the check that waits for a listing, which is then not tried again. The waiting flag must be
// cleared before onRemovalWorkDone is called, or that method would return at once and the queue
// would stand still.
void ConfigurationManager::dropWaitingRemovalCheck()
{
    if (!removalWaitsForListing)
        return;
    // Without the list of documents this check cannot run; the next one may.
    qWarning().noquote() << "The removal check of " + quoted(removalQueue.first().first)
                                + " is dropped: the Devices folder could not be listed";
    removalWaitsForListing = false;
    removalWork.clear();
    onRemovalWorkDone();
}

// Runs each time a tracked request is destroyed and when a check ends without requests. It moves
// the queue on only if no request is left, a check is running and that check is not waiting for a
// listing.
void ConfigurationManager::onRemovalWorkDone()
{
    // Qt clears guarded pointers before it emits destroyed, so the request that caused this call
    // is already null here and drops out of the list.
    removalWork.removeAll(nullptr);
    if (!removalWork.isEmpty() || !removalRunning || removalWaitsForListing)
        return;
    removalQueue.removeFirst();
    removalRunning = false;
    if (!removalQueue.isEmpty())
        startNextRemovalCheck(deviceFolder);
}

// ---------------------------------------------------------------------------
// The device-document reader

void ConfigurationManager::onGetAllConfigXmlRequestLoaded(QByteArray response, QString url,
                                                          QString removeFolder)
{
    qDebug().noquote() << "Got config xml check for changes " + quoted(url);
    // The second test skips the document that onCheckConfigForRemove is editing at the moment; its
    // old content would bring the removed folder back as a suggestion.
    if (url == kPreinstallDocument || url == removalCheckDocument)
        return;
    QDomDocument document;
    if (!parseDeviceDocument(response, url, &document))
        return;
    readDeviceDocument(document, url, removeFolder);
}

// Brings this device's folders in step with one document in three passes. Folders are removed
// before new ones are suggested, so removeUndescribed does not meet the suggestions made from this
// same document.
void ConfigurationManager::readDeviceDocument(const QDomDocument& document, const QString& name,
                                              const QString& removeFolder)
{
    const QList<QDomElement> elements = syncFolderElements(document);
    const bool own = isOwnDocument(name);
    QList<QDomElement> collected;

    // Pass 1: folders the document describes are held by it; camera folders
    // offered in our own document are accepted; the rest is collected.
    for (const QDomElement& element : elements) {
        const QString cloudPath = element.attribute(QStringLiteral("cloudPath"));
        // Only passes 1 and 3 are bound by this filter. removeUndescribed gets the full element
        // list, so an element skipped here can still count as a description there.
        if ((!cloudPath.contains(QLatin1String("vmos://")) && !cloudPath.contains(QLatin1String("Favorites://")))
            || cloudPath == kDefaultCloudPath || isTrue(element, "deleteFolder"))
            continue;
        QString path = element.attribute(QStringLiteral("path"));
        QString folderId = element.attribute(QStringLiteral("folderId"));
        const bool newFolder = isTrue(element, "newFolder");
        bool done = false;
        QList<QPointer<SyncFolder>> folders;
        for (SyncFolder* folder : user->folders())
            folders.append(folder);
        for (const QPointer<SyncFolder>& folder : folders) {
            // A dialog below runs the event loop: a folder may go meanwhile.
            if (!folder)
                continue;
            // Worked out again for each folder because path is replaced below by the real place.
            // After that the remaining folders are compared by id and cloud path.
            const bool cameraOffer = path == QLatin1String("pictures") && newFolder && own;
            if (cameraOffer) {
                if (folder->cloudPath() != cloudPath) {
                    // This id lets an offer from our own document through the collecting test
                    // below. If a folder for the cloud path exists after all, offerCameraFolder
                    // finds it and drops the offer.
                    folderId = QStringLiteral("newCampaignFolder");
                    continue;
                }
                if (!folder->isSuggested())
                    continue;
                path = ConfigurationPaths::picturesPath(ConfigurationPaths::lastComponent(cloudPath));
                if (!ConfigurationPaths::isAcceptedLocalPath(path)) {
                    qWarning().noquote() << "Ignoring the camera folder at " + quoted(path)
                                                + ": outside the places a document may choose";
                    continue;
                }
                // The folder is taken and active before the user is asked, as the dialog's text
                // says. Cancel does not undo that, it only inactivates the folder.
                if (!acceptFolder(folder, path, true))
                    continue;
                const QString folderName = folder->name();
                const bool ok = showRemoteDialog(
                    tr("The synchronization has started, click Cancel to inactivate the folder"),
                    tr("Syncing the folder %1").arg(folderName), path, 1, folderName, false);
                if (!folder)
                    continue;
                if (ok)
                    emit folderAdded(folder, true);
                else
                    folder->updateInactivated(true);
                continue;
            }
            const QString id = folderIdOf(folder);
            // The id "campaign", which offerCameraFolder gives to the folders it adds, matches
            // whatever id the document holds, as long as the cloud path is equal.
            if (folder->cloudPath() == cloudPath && (id == folderId || id == QLatin1String("campaign"))) {
                QMutexLocker lock(&mutex);
                // From now on the document vouches for the folder. A confirmed folder is spared by
                // removeUndescribed, so clearing the mark allows its removal once the document
                // stops describing it.
                folder->setConfirmed(false);
                done = true;
                break;
            }
        }
        if (done)
            continue;
        // Elements whose id is empty, "notSynced" or "createme" are not offered. Another device's
        // element with id "42" is collected; in our own document only the "newCampaignFolder" set
        // above gets through.
        if (folderId != QLatin1String("notSynced") && folderId != QLatin1String("createme")
            && !folderId.isEmpty() && removeFolder != QLatin1String("true")
            && (!own || folderId == QLatin1String("newCampaignFolder")))
            collected.append(element);
    }

    // Pass 2: folders the document no longer describes.
    removeUndescribed(elements, name);

    // Pass 3: new folders.
    for (const QDomElement& element : qAsConst(collected)) {
        if (element.attribute(QStringLiteral("path")) == QLatin1String("pictures")
            && isTrue(element, "newFolder") && own) {
            offerCameraFolder(element, name);
            continue;
        }
        if (isTrue(element, "favoritefolder") && element.attribute(QStringLiteral("favoriteId")).isEmpty())
            break;
        suggestFolder(element, name);
    }
}

// Turns a suggested or existing folder into an active one at localPath. FolderPairingRule::check
// answers with the reason for a refusal, or an empty text if the place is fine; after a refusal
// the folder is unchanged and false is returned.
bool ConfigurationManager::acceptFolder(SyncFolder* folder, const QString& localPath, bool storePath)
{
    const QString refusal = FolderPairingRule::check(FolderPairingRule::placeOf(folder), localPath, user, folder);
    if (!refusal.isEmpty()) {
        qWarning().noquote() << "Not taking " + quoted(localPath) + " for " + quoted(folder->cloudPath()) + ": "
                                    + refusal;
        return false;
    }
    QMutexLocker lock(&mutex);
    if (storePath)
        folder->updateLocalPath(localPath);
    else
        folder->setLocalPath(localPath);
    folder->setStatus(0);
    folder->setSuggested(false);
    // An accepted folder no longer belongs to the document that suggested it. removeUndescribed
    // treats an empty source as belonging to this device's own document.
    folder->setConfigSource(QString());
    // Keeps the folder from being removed by a document that was written before it was accepted
    // and so does not describe it yet.
    folder->setConfirmed(true);
    folder->updateInactivated(false);
    return true;
}

// Removes folders that came from this document and are no longer in it. It first notes them and
// removes them afterwards, because a removal can change the folder list that the first loop walks.
void ConfigurationManager::removeUndescribed(const QList<QDomElement>& elements, const QString& name)
{
    const bool own = isOwnDocument(name);
    QList<SyncFolder*> noted;
    for (SyncFolder* folder : user->folders()) {
        bool isProtected = false;
        bool described = false;
        for (const QDomElement& element : elements) {
            const QString cloudPath = element.attribute(QStringLiteral("cloudPath"));
            const QString folderId = element.attribute(QStringLiteral("folderId"));
            const QString elementName = element.attribute(QStringLiteral("name"));
            if ((cloudPath.isEmpty() || elementName.isEmpty() || folderId.isEmpty())
                && !isTrue(element, "newFolder")) {
                // An incomplete element could stand for any folder, so none is removed on the word
                // of this document. The search goes on, since a later element can still match and
                // clear the confirmed mark.
                isProtected = true;
                continue;
            }
            // An equal cloud path with any non-empty id is enough, even if the ids differ. An
            // empty id matches only a folder whose own id is empty too.
            if (cloudPath == folder->cloudPath() && (folderId == folderIdOf(folder) || !folderId.isEmpty())) {
                QMutexLocker lock(&mutex);
                folder->setConfirmed(false);
                described = true;
                break;
            }
        }
        if (described || isProtected)
            continue;
        // A folder suggested by one device's document is not removed because another device's
        // document lacks it. Folders without a source are judged by our own document.
        const bool fromThisDocument = folder->configSource() == name || (own && folder->configSource().isEmpty());
        if (fromThisDocument && (folder->cloudPath() != kDefaultCloudPath || !folder->name().isEmpty())
            && !folder->isConfirmed()) {
            qDebug().noquote() << "removing " + quoted(folder->name());
            noted.append(folder);
        }
    }
    for (SyncFolder* folder : qAsConst(noted)) {
        // These are plain pointers, so membership is tested before anything is read through them:
        // an earlier removal may have taken the folder away.
        if (!user->folders().contains(folder) || folder->folderType() == 1)
            continue;
        removePairing(folder);
        // The signal is called by its name at run time, so its presence is looked up first;
        // indexOfSignal gives -1 for a model that lacks it.
        if (folderModel && folderModel->metaObject()->indexOfSignal("layoutChanged()") >= 0)
            QMetaObject::invokeMethod(folderModel, "layoutChanged");
    }
}

// Shared by the preinstall reader and removeUndescribed. The delete mark must be cleared before
// RemoveFolder is called. Without a sync controller the folder stays and only a warning is
// written.
void ConfigurationManager::removePairing(SyncFolder* folder)
{
    // A document takes away the pairing, never the files on either side.
    folder->setDeleteCloudFolder(false);
    if (syncController)
        syncController->RemoveFolder(folder);
    else
        qWarning().noquote() << "No sync controller to remove " + quoted(folder->name());
}

// Asks whether to add a camera folder that no local folder holds yet, and adds it if the user
// agrees. Repeated readings of the document while the dialog is open must not stack up more
// dialogs, hence the flag for each known camera name.
void ConfigurationManager::offerCameraFolder(const QDomElement& element, const QString& name)
{
    Q_UNUSED(name);
    const QString cloudPath = element.attribute(QStringLiteral("cloudPath"));
    const QString folderName = ConfigurationPaths::lastComponent(cloudPath);
    const int kind = cameraKind(folderName);
    if (kind >= 0) {
        if (cameraPromptOpen[kind])
            return;
        cameraPromptOpen[kind] = true;
    }
    // Once the flag is set, each way out has to call this, or that camera folder would not be
    // offered again. For a name outside the list kind is -1 and there is nothing to reset.
    auto closeOffer = [this, kind]() {
        if (kind >= 0)
            cameraPromptOpen[kind] = false;
    };
    const QString localPath = ConfigurationPaths::picturesPath(folderName);
    if (!ConfigurationPaths::isAcceptedLocalPath(localPath)) {
        qWarning().noquote() << "Ignoring the camera folder at " + quoted(localPath)
                                    + ": outside the places a document may choose";
        closeOffer();
        return;
    }
    // A function rather than a stored list, because the answer is needed twice: before the dialog
    // and again after it, when the folders may have changed.
    auto holders = [this, &cloudPath]() {
        QList<QPointer<SyncFolder>> out;
        for (SyncFolder* folder : user->folders()) {
            if (folder->cloudPath() == cloudPath)
                out.append(folder);
        }
        return out;
    };
    if (!holders().isEmpty()) {
        closeOffer();
        return;
    }
    const bool ok = showRemoteDialog(tr("A new folder will be created in your 'Pictures' folder"),
                                     tr("Do you want to add '%1' as a sync folder?").arg(folderName),
                                     localPath, 1, folderName, false);
    if (ok) {
        const QList<QPointer<SyncFolder>> existing = holders();
        // A folder for this cloud path that turned up during the dialog is accepted in place, so
        // that no second one is added for it.
        for (const QPointer<SyncFolder>& folder : existing) {
            if (folder)
                acceptFolder(folder, localPath, true);
        }
        if (existing.isEmpty() && folderModel) {
            if (SyncFolder* folder = folderModel->addNewFolder(localPath, cloudPath, false)) {
                {
                    QMutexLocker lock(&mutex);
                    folder->snapshot()->setFolderId(QStringLiteral("campaign"));
                    folder->setConfirmed(true);
                }
                emit folderAdded(folder, true);
            }
        }
    }
    closeOffer();
}

// Adds the folder of another device's document as a suggestion that waits for the user. Nothing is
// created on disk here.
void ConfigurationManager::suggestFolder(const QDomElement& element, const QString& name)
{
    if (!folderModel)
        return;
    const QString cloudPath = element.attribute(QStringLiteral("cloudPath"));
    // The local path is only the bare name: the user chooses the real place
    // when accepting the suggestion.
    SyncFolder* folder = folderModel->addNewFolder(ConfigurationPaths::lastComponent(cloudPath), cloudPath, true);
    if (!folder)
        return;
    // Held to the end of the method, so code that takes the same mutex does not see a half-filled
    // suggestion.
    QMutexLocker lock(&mutex);
    folder->snapshot()->setFolderId(element.attribute(QStringLiteral("folderId")));
    folder->setSuggested(true);
    // Remembers which document made the suggestion, so that removeUndescribed can withdraw it when
    // that document no longer lists the folder.
    folder->setConfigSource(name);
    if (isTrue(element, "favoritefolder")) {
        folder->setFolderType(2);
        folder->setFavoriteId(element.attribute(QStringLiteral("favoriteId")));
        folder->setSharingUsername(element.attribute(QStringLiteral("sharingUsername")));
        bool ok = false;
        const int level = element.attribute(QStringLiteral("favoritetype")).toInt(&ok);
        // A missing or non-numeric level counts as 0, and level 0 also sets folder mode 1. So "2"
        // leaves the mode alone, while "abc" gives level 0 and mode 1.
        folder->setFavoriteType(ok ? level : 0);
        if (folder->favoriteType() == 0)
            folder->setFolderMode(1);
    }
}

// ---------------------------------------------------------------------------
// The removal check

void ConfigurationManager::onCheckConfigForRemove(QByteArray response, QString url, QString cPath, QString id)
{
    qDebug().noquote() << "CONFIGXML: CHECK: " + quoted(url) + " FOR SYNCFOLDER TO REMOVE";
    if (url == kPreinstallDocument)
        return;
    QDomDocument document;
    // A document we cannot read whole is never written back.
    if (!parseDeviceDocument(response, url, &document))
        return;
    qDebug().noquote() << quoted(document.toString());
    // Names the document while it is being edited, so that onGetAllConfigXmlRequestLoaded passes
    // it over. Cleared again at the end of this method.
    removalCheckDocument = url;
    const QList<QDomElement> elements = syncFolderElements(document);
    bool changed = false;
    for (int i = elements.size() - 1; i >= 0; --i) {
        QDomElement element = elements.at(i);
        const QString cloudPath = element.attribute(QStringLiteral("cloudPath"));
        if (cloudPath == kDefaultCloudPath || cloudPath != cPath)
            continue;
        const QString folderId = element.attribute(QStringLiteral("folderId"));
        // Besides an equal id, an element counts if it has no settled id yet: "notSynced", the
        // pictures marker or newFolder. For id "42", an element with the same cloud path and id
        // "57" and none of these marks is kept.
        const bool describes = folderId == id || folderId == QLatin1String("notSynced")
                               || element.attribute(QStringLiteral("path")) == QLatin1String("pictures")
                               || isTrue(element, "newFolder");
        if (!describes || isTrue(element, "deleteFolder"))
            continue;
        qDebug() << "This folder should be removed!";
        element.setAttribute(QStringLiteral("deleteFolder"), QStringLiteral("true"));
        element.parentNode().removeChild(element);
        changed = true;
    }
    if (changed) {
        const QString text = document.toString(1);
        qDebug().noquote() << "Removedpart " + quoted(text);
        // Tracked while the fetch's answer is still being handled, so the list of open work does
        // not run empty between fetch and upload and the next check waits for the upload.
        trackRemovalWork(startChange(url, text));
    }
    removalCheckDocument.clear();
}

// ---------------------------------------------------------------------------
// Dialogs

bool ConfigurationManager::messageBox(const QString& title, const QString& text,
                                      const QString& informativeText, bool okCancel)
{
    return prompts->messageBox(title, text, informativeText, okCancel);
}

// Packs the arguments into one question for the prompts object and returns whether the user
// accepted. The state of the check box is written through syncChecked after a refusal too, so
// callers have to look at both; callers that show no box can leave it null.
bool ConfigurationManager::showRemoteDialog(const QString& message, const QString& heading,
                                            const QString& path, int kind, const QString& titleArg,
                                            bool showCheckBox, bool* syncChecked)
{
    ConfigurationPrompts::Remote question;
    question.language = language;
    question.message = message;
    question.heading = heading;
    question.path = path;
    question.kind = kind;
    question.titleArg = titleArg;
    question.showCheckBox = showCheckBox;
    bool checked = false;
    const bool accepted = prompts->remoteDialog(question, &checked);
    if (syncChecked)
        *syncChecked = checked;
    return accepted;
}
