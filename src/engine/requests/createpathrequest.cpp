/*
 * Walks a cloud path from its drive downwards, asks the service for each folder the cache lacks,
 * and reports the outcome by signal. Both execute() and executeDrop() enter run(), which returns
 * once it has sent a request; the client's answer comes back through answer() into run(), so
 * index, current and cloudFolder_ carry the progress from one round to the next. With a snapshot
 * entry, directCreation() first tries to skip the walk and create the folder straight under the
 * parent's known id. Outcomes are reported by finish(), which sets ended so that late answers and
 * dropped replies change nothing.
 */
#include "engine/requests/createpathrequest.h"
#include "engine/requests/localrename.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudpath.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudselectfoldercache.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

QString trimmedPath(const QString& cloudPath)
{
    if (cloudPath.endsWith(QLatin1Char('/')) || cloudPath.endsWith(QLatin1Char('\\')))
        return cloudPath.left(cloudPath.size() - 1);
    return cloudPath;
}

} // namespace

CreatePathRequest::CreatePathRequest(const QString& cloudPath, bool selectFolder)
    : CreatePathRequest(cloudPath, nullptr, QString(), nullptr, selectFolder)
{
}

CreatePathRequest::CreatePathRequest(const QString& cloudPathText, SyncFolder* syncFolder,
                                     const QString& text, SnapshotEntry* entry,
                                     bool selectFolder)
    : QObject(nullptr),
      syncFolder_(syncFolder),
      text_(text),
      path(trimmedPath(cloudPathText)),
      entry_(entry),
      selectFolder(selectFolder)
{
    cloudPath = new CloudPath(path);
    const int schemeEnd = path.indexOf(QLatin1String("://"));
    sysname = schemeEnd < 0 ? path : path.left(schemeEnd);
    segments = (schemeEnd < 0 ? QString() : path.mid(schemeEnd + 3)).split(QLatin1Char('/'));
    current = sysname + QStringLiteral(":/");

    // The profile stays locked while the drive is looked up and its folder id read. An unknown
    // drive leaves rootFolderId empty, and run() fails when it needs that id as a parent.
    QMutexLocker locker(CloudProfile::mutex());
    drive = CloudProfile::instance()->driveBySysname(sysname);
    if (drive)
        rootFolderId = drive->folderId();
}

CreatePathRequest::~CreatePathRequest()
{
    // A request the client still lists is unanswered and has to be cancelled. Neither ending
    // signal is emitted from here.
    if (pendingRequest && client && client->getRequests().contains(pendingRequest.data()))
        client->abortRequest(pendingRequest.data());
    delete cloudPath;
}

void CreatePathRequest::setSnapshotEntry(SnapshotEntry* entry)
{
    // The drop run works on this entry and execute() on entry_, so it has to be set before
    // executeDrop().
    dropEntry = entry;
}

// False means that failedCreatePath has already been emitted; true means that a request is in
// flight or the path was complete at once. Both signals can fire inside this call, so receivers
// must connect beforehand.
bool CreatePathRequest::execute(QuorvelUnthreaded* apiClient)
{
    client = apiClient;
    return runRequest(nullptr);
}

void CreatePathRequest::executeDrop(QuorvelUnthreaded* apiClient)
{
    client = apiClient;
    runDropRequest(nullptr);
}

void CreatePathRequest::abort()
{
    // Without a request in flight there is nothing to cancel, and no signal follows.
    if (ended || !pendingRequest)
        return;
    if (client->getRequests().contains(pendingRequest.data()))
        client->abortRequest(pendingRequest.data());
    pendingRequest = nullptr;
    finish(false);
}

bool CreatePathRequest::runRequest(CloudFolder* created)
{
    return run(created, false);
}

void CreatePathRequest::runDropRequest(CloudFolder* created)
{
    run(created, true);
}

bool CreatePathRequest::isUsableFolderId(const QString& id)
{
    // "createme" marks a parent whose cloud folder is still to be made: a
    // request under it would name no folder, in either run.
    return !id.isEmpty() && id != QLatin1String("unavailable") && id != QLatin1String("createme");
}

bool CreatePathRequest::directCreation(bool drop, bool* handled)
{
    *handled = false;
    // Without both a sync folder and an entry, handled stays false and run() walks the path level
    // by level.
    SnapshotEntry* target = drop ? dropEntry : entry_;
    if (!syncFolder_ || !target)
        return true;
    // Has to come before the request below, which sends target->name() and so needs the cleaned
    // name.
    if (!cleanName(target)) {
        *handled = true;
        return finish(false);
    }
    const QString parentId = target->parent() ? target->parent()->folderId() : QString();
    if (!isUsableFolderId(parentId)) {
        if (drop)
            return true;  // the walk below goes on with this level
        *handled = true;
        return finish(false);
    }
    QString prefix = current;
    for (int i = 0; i + 1 < segments.size(); ++i)
        prefix += QLatin1Char('/') + segments.at(i);
    listen(drop);
    if (!drop && syncFolder_->folderType() == 2)
        pendingRequest = client->newFolderInFavorite(syncFolder_->favoriteId(), parentId,
                                                     target->name());
    else
        pendingRequest = client->newFolder(parentId, prefix, target->name(), QStringLiteral("true"),
                                           QString(), QStringLiteral("true"));
    watchForDrop();
    // Marks all levels as done, so that the answer makes run() skip its loop and go straight to
    // storing the new id in the entry.
    index = segments.size();
    *handled = true;
    return true;
}

bool CreatePathRequest::run(CloudFolder* created, bool drop)
{
    if (ended)
        return false;
    // Each pass either moves one level down through a cached folder or sends a request and
    // returns. After an answer the loop looks the same level up again, so the walk advances
    // through the cache and not through the created argument.
    while (index < segments.size()) {
        bool handled = false;
        const bool ok = directCreation(drop, &handled);
        if (handled)
            return ok;

        const QString segment = segments.at(index);
        if (segment.isEmpty()) {
            qWarning() << "CP:RR:TK:CP" << static_cast<const void*>(cloudPath);
            if (!drop && entry_ && syncFolder_ && syncFolder_->snapshot()) {
                syncFolder_->snapshot()->removeEntry(entry_);
                // From here on entry() gives null, also to the receiver of the failure signal.
                entry_ = nullptr;
            }
            return finish(false);
        }
        const QString key = current + QLatin1Char('/') + segment;
        CloudFolder* folder = selectFolder ? CloudSelectFolderCache::findByPath(key)
                                           : CloudFolderCache::findByPath(key);
        if (folder) {
            cloudFolder_ = folder;
            current = key;
            ++index;
            continue;
        }
        // Nothing above this level was found and the drive has no root id, so there is no parent
        // to create the folder under.
        if (!cloudFolder_ && rootFolderId.isEmpty()) {
            qWarning().noquote() << "CP:RR: no drive for" << ('"' + sysname + '"');
            return finish(false);
        }
        listen(drop);
        const QString cacheChoice = selectFolder ? QStringLiteral("true") : QString();
        if (cloudFolder_) {
            qDebug() << "PREVID:" << cloudFolder_->id();
            pendingRequest = client->newFolder(cloudFolder_->id(), current, segment, QString(),
                                               cacheChoice, QStringLiteral("true"));
        } else {
            pendingRequest = client->newFolder(rootFolderId, sysname + QStringLiteral("://"),
                                               segment, QString(), cacheChoice,
                                               QStringLiteral("true"));
        }
        watchForDrop();
        return true;
    }

    // Without a sync folder there is no entry to update, and having all levels counts as success
    // even if nothing had to be created.
    if (!syncFolder_) {
        if (drop && created)
            cloudFolder_ = created;
        return finish(true);
    }
    SnapshotEntry* target = drop ? dropEntry : entry_;
    if (created && target) {
        if (!drop) {
            SnapshotEntry* parentEntry = target->parent();
            if (parentEntry && parentEntry->folderId() == QLatin1String("createme") && cloudFolder_
                && cloudFolder_->parentFolder())
                parentEntry->setFolderId(cloudFolder_->parentFolder()->id());
        }
        // The entry now stands for the new folder: it takes its id, loses the document id and
        // checksum it had, and takes as iname the name that the created folder carries.
        target->setFolderId(created->id());
        target->setDocumentId(QString());
        target->setChecksum(QString());
        target->setIname(created->name());
        cloudFolder_ = created;
        return finish(true);
    }
    // A folder was created but no entry can take its id. The normal run still accepts it as the
    // result, while a drop run fails.
    if (created) {
        if (!drop) {
            qWarning() << "Some folder created without entry";
            cloudFolder_ = created;
            return finish(true);
        }
        qWarning().noquote() << "CP:RR:PFID:" << ('"' + created->id() + '"');
        return finish(false);
    }
    // With a sync folder, reaching the end without having created anything is a failure, even when
    // all levels were found in the cache.
    if (dropEntry)
        qWarning().noquote() << "CP:RR:EID:" << ('"' + dropEntry->folderId() + '"');
    else
        qWarning().noquote() << "CP:RR:ERR:" << ('"' + syncFolder_->name() + '"');
    if (!drop && entry_ && syncFolder_->snapshot()) {
        syncFolder_->snapshot()->removeEntry(entry_);
        entry_ = nullptr;
    }
    return finish(false);
}

// Makes the entry's name acceptable and keeps the local folder in step with it. False means that
// the name could not be changed and no request may be sent; a name that cleaning leaves unchanged
// is sent as it is.
bool CreatePathRequest::cleanName(SnapshotEntry* target)
{
    const QString name = target->name();
    if (Utility::isValidFileName(name))
        return true;
    const QString cleaned = Utility::replaceIllegalChars(name);
    if (cleaned == name)
        return true;
    QString dirPath;
    const QString parentPath = target->parent() ? target->parent()->relativePath(true) : QString();
    if (!Utility::joinLocalPath(syncFolder_->localPath(), parentPath, &dirPath)) {
        qWarning() << "CP: a folder above" << name << "has a name that leaves the sync folder";
        return false;
    }
    // The result can differ from cleaned, for example "a_b - 1" when "a_b" is taken, so the entry
    // has to take this name. Getting the old name back means that no rename worked.
    const QString newName = changeFolderName(dirPath, cleaned, name);
    if (newName == name) {
        qWarning() << "CP: the local folder" << name << "could not be renamed";
        return false;
    }
    target->setName(newName);
    target->setIname(newName);
    return true;
}

QString CreatePathRequest::changeFolderName(const QString& dirPath, const QString& baseName,
                                            const QString& oldName)
{
    return LocalRename::renameWithoutClash(dirPath, baseName, oldName);
}

void CreatePathRequest::watchForDrop()
{
    if (!pendingRequest || !pendingRequest->reply())
        return;
    // A reply that goes away while its request is still the one we wait
    // for was dropped unanswered: the client replaced its network access
    // manager (log-out, someone's failed sign-in). No answer will come.
    const QPointer<QuorvelRequest> watched = pendingRequest;
    connect(pendingRequest->reply(), &QObject::destroyed, this, [this, watched]() {
        // After a normal answer pendingRequest is null or already the next level's request, so the
        // end of an old reply passes without effect.
        if (ended || !watched || watched != pendingRequest)
            return;
        qWarning() << "CP: the folder creation was dropped unanswered";
        finish(false);
    });
}

// Runs again for each level that needs a request; the unique connections keep one answer from
// being handled twice.
void CreatePathRequest::listen(bool drop)
{
    if (drop)
        connect(client, &QuorvelUnthreaded::folderCreated, this,
                &CreatePathRequest::onDropFolderCreated, Qt::UniqueConnection);
    else
        connect(client, &QuorvelUnthreaded::folderCreated, this,
                &CreatePathRequest::onFolderCreated, Qt::UniqueConnection);
    connect(client, &QuorvelUnthreaded::folderCreateFailed, this,
            &CreatePathRequest::onFolderCreateFailed, Qt::UniqueConnection);
}

void CreatePathRequest::stopListening()
{
    if (client)
        disconnect(client, nullptr, this, nullptr);
}

bool CreatePathRequest::ownRequestAnswered() const
{
    // The client's answer signals name no request; the one in flight leaves
    // the client's list when its answer is handled, so an answer that comes
    // while ours is still listed belongs to someone else.
    return pendingRequest && !client->getRequests().contains(pendingRequest.data());
}

// Closes the answered round before run() may open the next one: pendingRequest has to be cleared
// first, because run() can fill it again.
bool CreatePathRequest::answer(CloudFolder* folder, bool drop)
{
    stopListening();
    // Deleted later, since the client may still be using the request while it delivers this
    // answer.
    if (pendingRequest)
        pendingRequest->deleteLater();
    pendingRequest = nullptr;
    // When the client hands the folder over, this request owns it, so a pointer from cloudFolder()
    // must not outlive the request.
    if (client->takeCreatedFolder(folder))
        ownedFolders.emplace_back(folder);
    if (!folder || folder->id().isEmpty()) {
        qWarning() << "CP: the service gave no id for the new folder";
        return finish(false);
    }
    return run(folder, drop);
}

void CreatePathRequest::onFolderCreated(CloudFolder* folder)
{
    if (ownRequestAnswered())
        answer(folder, false);
}

void CreatePathRequest::onDropFolderCreated(CloudFolder* folder)
{
    if (ownRequestAnswered())
        answer(folder, true);
}

void CreatePathRequest::onFolderCreateFailed(bool internetConnectionLost, bool folderAlreadyExist)
{
    if (!ownRequestAnswered())
        return;
    finish(false, internetConnectionLost, folderAlreadyExist);
}

// Emits an ending signal at most once and gives ok back, so that callers can end and return in one
// statement. The signal comes last, after listening has stopped and the pending request is
// released.
bool CreatePathRequest::finish(bool ok, bool internetConnectionLost, bool folderAlreadyExist)
{
    if (ended)
        return ok;
    // Set before the abort below, which may destroy the reply and so trigger the handler from
    // watchForDrop().
    ended = true;
    stopListening();
    if (pendingRequest) {
        if (client->getRequests().contains(pendingRequest.data()))
            client->abortRequest(pendingRequest.data());
        else
            pendingRequest->deleteLater();
        pendingRequest = nullptr;
    }
    if (ok)
        emit pathCreated(this);
    else
        emit failedCreatePath(this, internetConnectionLost, folderAlreadyExist);
    return ok;
}
