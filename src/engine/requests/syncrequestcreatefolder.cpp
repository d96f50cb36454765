/*
 * Creates one cloud folder for a local folder through an asynchronous service call. The
 * constructor takes the snapshot entry early, and execute() then settles the entry, the name and
 * the parent's id before choosing between sendCreation() and createParentFirst(). In the second
 * case a nested request of the same class runs for the parent, and its success calls execute()
 * here again with the new id. Failures before anything is sent come back as a false return, later
 * ones as a signal. The entry pointer, the path and the recorded local rename are shared by these
 * steps and must stay in agreement.
 */
#include "engine/requests/syncrequestcreatefolder.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QFileInfo>

const QString SyncRequestCreateFolder::createMeMarker = QStringLiteral("createme");

SyncRequestCreateFolder::SyncRequestCreateFolder(QuorvelUnthreaded* apiClient,
                                                 SyncFolder* syncFolder, const QString& path,
                                                 const QString& folderName, SnapshotEntry* entry,
                                                 const QString& parentFolderId,
                                                 SnapshotEntry* parentEntry, QObject* parent)
    : SyncRequest(CreateRemoteFolder, apiClient, syncFolder, path, entry, parentEntry, parent),
      m_parentFolderId(parentFolderId),
      m_folderName(folderName)
{
    if (!m_syncFolder || !m_syncFolder->snapshot())
        return;
    if (!m_entry)
        m_entry = m_syncFolder->findEntry(path);
    QString local;
    // A path that localPathOf refuses leaves the entry null here, as a constructor cannot report
    // failure; execute() makes the same check and fails the request.
    if (!m_entry && localPathOf(path, &local)) {
        m_entry = addFolderEntryToParent(QString(), QFileInfo(local), parentEntry, m_syncFolder, true);
        if (!m_entry)
            m_entry = m_syncFolder->snapshot()->addFolderPath(path);
    }
    setEntryState(1);
}

QString SyncRequestCreateFolder::changeFolderName(const QString& dirPath, const QString& newName,
                                                  const QString& oldName)
{
    return LocalRename::renameWithoutClash(dirPath, newName, oldName);
}

// Returns true when the name can be sent, which includes an empty cleanedName() result, where
// nothing is renamed. False makes execute() fail the request before anything is sent.
bool SyncRequestCreateFolder::cleanName()
{
    const QString name = m_entry->name();
    const QString cleaned = cleanedName(name);
    if (cleaned.isEmpty())
        return true;
    // The folder is renamed where it is: in its own parent directory.
    QString parentPath;
    QString dir;
    if (!parentDirOf(m_entry, &parentPath, &dir))
        return false;
    const QString result = changeFolderName(dir, cleaned, name);
    // An unchanged name means the rename did not work; going on would send the very name that had
    // to be cleaned.
    if (result == name) {
        qWarning() << "SyncRequestCreateFolder: the local folder keeps its name" << name;
        return false;
    }
    // Recorded so that abortRequest() can undo the rename, until onFolderCreated() calls keep().
    m_localRename.record(dir, name, result);
    m_entry->setName(result);
    m_entry->setIname(result);
    // sendCreation() takes the name from the path, so the path has to follow the rename: "docs/x"
    // renamed to "y" becomes "docs/y", while a top-level "x" becomes just "y".
    setPath(parentPath.isEmpty() ? result : parentPath + QLatin1Char('/') + result);
    return true;
}

// May run more than once for a request: onParentFolderCreated() calls it again once the parent has
// its id. Each onFailed() here passes false, so no signal is sent and the caller must act on the
// false return.
bool SyncRequestCreateFolder::execute()
{
    if (m_syncFolder) {
        QString local;
        if (!localPathOf(path(), &local)) {
            onFailed(GeneralError, false);
            return false;
        }
        const QFileInfo info(local);
        const bool found = findOrMakeEntry(
            "SyncRequestCreateFolder->parentEntry not found!",
            [&](SnapshotEntry* parent) {
                return addFolderEntryToParent(QString(), info, parent, m_syncFolder, true);
            },
            [&]() { return m_syncFolder->snapshot()->addFolderPath(path()); });
        if (!found)
            return false;
        setEntryState(2);
        if (!cleanName()) {
            onFailed(GeneralError, false);
            return false;
        }
        // Without an id from the caller, the one in the parent's entry is used. If that is empty
        // too, the request ends here; a non-empty value that is no cloud folder id goes on to
        // createParentFirst().
        if (m_parentFolderId.isEmpty() && m_entry->parent()) {
            m_parentFolderId = m_entry->parent()->folderId();
            if (m_parentFolderId.isEmpty()) {
                onFailed(ParentIdMissing, false);
                return false;
            }
        }
    }
    setStatus(1);
    if (isCloudFolderId(m_parentFolderId))
        return sendCreation();
    return createParentFirst();
}

// Takes the part of the path after the last slash: in "docs/new" the slash is at 4, so the name
// starts at 5 and is "new". Without a slash lastIndexOf gives -1, the start is 0 and the whole
// path is the name.
bool SyncRequestCreateFolder::sendCreation()
{
    // The name as it is on disk now (cleaned when it had to be).
    const QString name = path().mid(path().lastIndexOf(QLatin1Char('/')) + 1);
    QuorvelRequest* sent = nullptr;
    if (m_syncFolder && m_syncFolder->folderType() == 2)
        sent = apiClient->newFolderInFavorite(m_syncFolder->favoriteId(), m_parentFolderId, name);
    else
        sent = apiClient->newFolder(m_parentFolderId, QString(), name, QStringLiteral("true"),
                                    QString(), QString());
    if (!sent) {
        onFailed(NotFound, false);
        return false;
    }
    setRequest(sent);
    connect(sent, qOverload<QString, bool>(&QuorvelRequest::success), this,
            &SyncRequestCreateFolder::onFolderCreated);
    connect(sent, &QuorvelRequest::failed, this, &SyncRequestCreateFolder::onFolderFailed);
    return true;
}

// Recurses one level at a time: for "a/b/c" with neither "a" nor "b" in the cloud, the request for
// "c" starts one for "b", which starts one for "a", and the ids then come back down. A parent
// entry that has no parent itself cannot be made this way and gives NotFound.
bool SyncRequestCreateFolder::createParentFirst()
{
    SnapshotEntry* parentOfEntry = m_entry ? m_entry->parent() : nullptr;
    SnapshotEntry* grandparent = parentOfEntry ? parentOfEntry->parent() : nullptr;
    if (!m_syncFolder || !parentOfEntry || !grandparent) {
        onFailed(NotFound, false);
        return false;
    }
    m_parentEntry = parentOfEntry;
    // Made without a QObject parent, so nothing deletes it automatically; forgetParentRequest()
    // does.
    parentRequest = new SyncRequestCreateFolder(apiClient, m_syncFolder,
                                                parentOfEntry->relativePath(true), QString(),
                                                parentOfEntry, grandparent->folderId(), grandparent,
                                                nullptr);
    connect(parentRequest.data(), &SyncRequest::syncRequestComplete, this,
            &SyncRequestCreateFolder::onParentFolderCreated);
    connect(parentRequest.data(), &SyncRequest::syncRequestFailed, this,
            &SyncRequestCreateFolder::onParentFolderFailed);
    // A false return comes without a signal, so onParentFolderFailed() is not relied on and the
    // error code is read here.
    if (!parentRequest->execute()) {
        // Nothing was sent for either folder: an early failure of this one.
        const ErrorCode code = parentRequest->errorCode();
        forgetEntryIfGone();
        onFailed(code, false);
        return false;
    }
    return true;
}

void SyncRequestCreateFolder::onFolderCreated(QString newId, bool flag)
{
    Q_UNUSED(flag);
    if (newId.isEmpty()) {
        // Without an id nothing below this folder could ever be created.
        qWarning() << "SyncRequestCreateFolder: the service gave no folder id for" << path();
        onFailed(GeneralError, true);
        return;
    }
    m_newFolderId = newId;
    // The cloud folder now carries the cleaned name, so the local rename must no longer be undone.
    m_localRename.keep();
    if (m_syncFolder) {
        QString local;
        if (localPathOf(path(), &local))
            Utility::createLocalFolderIdFile(local, newId, m_syncFolder->name());
        if (m_entry) {
            m_entry->setState(0);
            SnapshotEntry::storeCloudId(m_entry, newId);
        }
        m_syncFolder->watchPath(path(), false);
    }
    // Set before completion is announced: a child request waiting for this one checks for status 2
    // in forgetParentRequest() and would otherwise abort it.
    setStatus(2);
    complete();
}

void SyncRequestCreateFolder::onFolderFailed(bool internetConnectionLost, bool driveWriteLocked,
                                             bool authenticationFailure, QString errorCode)
{
    onFailed(internetConnectionLost, driveWriteLocked, authenticationFailure, errorCode);
}

void SyncRequestCreateFolder::onParentFolderCreated(SyncRequest* request)
{
    if (!request || request != parentRequest.data())
        return;
    // The id is read before forgetParentRequest() lets the request go. If there is no entry the id
    // stays empty, and execute() looks it up in the snapshot.
    SnapshotEntry* created = request->entry();
    m_parentFolderId = created ? created->folderId() : QString();
    // The entry of this folder stays as it is (its children and the requests
    // that point at it depend on it); only the parent request is let go.
    forgetParentRequest();
    // The first execute() has long returned true to its caller, so a failure of this second run
    // has to be signalled here.
    if (!execute())
        emit syncRequestFailed(this);
}

void SyncRequestCreateFolder::onParentFolderFailed(SyncRequest* request)
{
    if (!request || request != parentRequest.data())
        return;
    forgetEntryIfGone();
    onFailed(request->errorCode(), true);
}

// Looks the entry up by path and compares only addresses, because the old pointer may refer to a
// deleted entry and must not be dereferenced.
void SyncRequestCreateFolder::forgetEntryIfGone()
{
    // A failed parent takes its entry out of the snapshot, and this one's
    // with it, when it never reached the cloud.
    if (m_syncFolder && m_entry && m_syncFolder->findEntry(path()) != m_entry)
        m_entry = nullptr;
}

// The pointer is cleared and the signals are cut before the abort, so nothing the abort emits can
// come back into this request. A parent at status 2 or 3 is not aborted. Deletion is deferred
// because this can run inside a slot called by that parent's own signal.
void SyncRequestCreateFolder::forgetParentRequest()
{
    if (!parentRequest)
        return;
    SyncRequestCreateFolder* parent = parentRequest.data();
    parentRequest.clear();
    disconnect(parent, nullptr, this, nullptr);
    if (parent->status() != 2 && parent->status() != 3)
        parent->abortWithError(NoError);
    parent->deleteLater();
}

// The entry is released while the pointer is still set, and only then forgotten. A parent request
// still running is aborted as well, which carries the abort up the whole chain of nested requests.
void SyncRequestCreateFolder::abortRequest()
{
    if (m_syncFolder) {
        releaseEntry();
        m_localRename.undo();
    }
    m_entry = nullptr;
    forgetParentRequest();
}
