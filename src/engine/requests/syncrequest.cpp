/*
 * Gives the sync engine's requests their shared behaviour: registering the path each one stands
 * for, recording status, error code and entry state, and turning failed answers into error codes.
 * The concrete operation lives in overrides of execute() and abortRequest(); the versions here
 * only log. Success runs through complete(), which starts the follow-up and passes its signals on
 * as this request's own; failure runs through onFailed(), which settles the state, cleans up
 * through abortRequest() and then emits. The rest is helpers that find, add, release and remove
 * snapshot entries while keeping the snapshot's totals in step.
 */
#include "engine/requests/syncrequest.h"

#include "engine/requests/requestpaths.h"

#include "api/download/quorveldownloadrequest.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "api/transferstall.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

namespace {

// Both texts are stored untranslated; QT_TRANSLATE_NOOP only marks them for the translation tools,
// and translate() looks them up at each call, so a language change takes effect. The table is
// indexed directly by Type, so its rows must keep the order of that enum.
struct TypeTexts
{
    const char* activity;
    const char* action;
};

// By request type.
const TypeTexts kTypeTexts[] = {
    {QT_TRANSLATE_NOOP("SyncRequest", "Uploading"), QT_TRANSLATE_NOOP("SyncRequest", "added")},
    {QT_TRANSLATE_NOOP("SyncRequest", "Downloading"), QT_TRANSLATE_NOOP("SyncRequest", "added")},
    {QT_TRANSLATE_NOOP("SyncRequest", "Removing File"),
     QT_TRANSLATE_NOOP("SyncRequest", "removed on cloud")},
    {QT_TRANSLATE_NOOP("SyncRequest", "Removing Folder"),
     QT_TRANSLATE_NOOP("SyncRequest", "removed on Cloud")},
    {QT_TRANSLATE_NOOP("SyncRequest", "Creating Remote Folder"),
     QT_TRANSLATE_NOOP("SyncRequest", "created")},
    {QT_TRANSLATE_NOOP("SyncRequest", "Creating Root Folder"),
     QT_TRANSLATE_NOOP("SyncRequest", "created")},
    {QT_TRANSLATE_NOOP("SyncRequest", "Renaming Folder"),
     QT_TRANSLATE_NOOP("SyncRequest", "renamed on cloud")},
    {QT_TRANSLATE_NOOP("SyncRequest", "Renaming File"),
     QT_TRANSLATE_NOOP("SyncRequest", "renamed on Cloud")},
};
// Derived from the table, so the range checks below follow it: a type without a row gets an empty
// text instead of a read past the end.
const int kTypeCount = int(sizeof(kTypeTexts) / sizeof(kTypeTexts[0]));

// The category counter a file name adds to: 0 to 3 their own, 4 and 5 into 4.
int categoryCounter(const QString& name)
{
    const int category = int(Utility::fileCategory(name));
    if (category >= 0 && category <= 3)
        return category;
    // Two categories share one counter: a file of category 5 adds its bytes to counter 4, just as
    // one of category 4 does.
    if (category == 4 || category == 5)
        return 4;
    // No counter fits. The callers then skip the per-category sum but still change the overall
    // byte and file totals.
    return -1;
}

} // namespace

// Compares the whole text, case included: "404" matches, a longer message that merely contains it
// does not. The upload branch of mapFailure() is looser and searches inside the text.
bool SyncRequest::isNotFoundText(const QString& text)
{
    return text == QLatin1String("Not Found") || text == QLatin1String("Document not found")
           || text == QLatin1String("404");
}

SyncRequest::SyncRequest(int type, QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                         const QString& path, SnapshotEntry* entry, SnapshotEntry* parentEntry,
                         QObject* parent)
    : QObject(parent),
      apiClient(apiClient),
      m_entry(entry),
      m_parentEntry(parentEntry),
      m_syncFolder(syncFolder),
      m_path(path),
      m_type(type)
{
    // Registered for as long as the object lives, which is what anyAt() answers from. The
    // destructor and setPath() must undo exactly this entry.
    RequestPaths::add(m_syncFolder, m_path);
    // The hold has to be taken before the entry is marked below, or it would remember state 1
    // instead of the state to go back to.
    m_hold = holdOf(m_entry, false);
    if (m_entry)
        m_entry->setState(1);
}

SyncRequest::~SyncRequest()
{
    // Uses the current m_path, which may differ from the one given to the constructor; setPath()
    // keeps the registration matched to it.
    RequestPaths::remove(m_syncFolder, m_path);
    // A request object still alive was not freed by its creator yet; one
    // that is gone is not touched (the guarded pointer is null then).
    if (m_request)
        m_request->deleteLater();
    // Deletion runs down the chain: the follow-up's own destructor schedules the one behind it.
    if (m_nextRequest)
        m_nextRequest->deleteLater();
}

void SyncRequest::setNextRequest(SyncRequest* next)
{
    // A replaced follow-up is freed with whatever is chained behind it, and passing null drops the
    // chain. Setting the same request again must not delete it, hence the second test.
    if (m_nextRequest && m_nextRequest != next)
        m_nextRequest->deleteLater();
    m_nextRequest = next;
    if (next)
        next->m_previous = this;
}

SyncRequest* SyncRequest::lastInChain()
{
    // A request without a follow-up is its own last one, so the result is never null.
    SyncRequest* request = this;
    while (request->m_nextRequest)
        request = request->m_nextRequest;
    return request;
}

void SyncRequest::followRename(const QString& from, const QString& to)
{
    // What lies inside a renamed folder moved with it.
    const QString inside = from + QLatin1Char('/');
    // With from "a/b" and to "a/c", "a/b/x.txt" keeps its tail "/x.txt" and becomes "a/c/x.txt".
    // "a/bc" stays as it is, because the prefix compared ends in a slash. Only paths change here;
    // the entries are left alone.
    for (SyncRequest* request = this; request; request = request->m_nextRequest) {
        if (request->m_path == from)
            request->setPath(to);
        else if (request->m_path.startsWith(inside))
            request->setPath(to + request->m_path.mid(from.size()));
    }
}

void SyncRequest::setPath(const QString& path)
{
    if (path == m_path)
        return;
    // The old path must be unregistered before m_path is overwritten, or it would stay registered
    // and anyAt() would go on reporting a request there.
    RequestPaths::remove(m_syncFolder, m_path);
    m_path = path;
    RequestPaths::add(m_syncFolder, m_path);
}

bool SyncRequest::anyAt(const SyncFolder* folder, const QString& path)
{
    return RequestPaths::any(folder, path);
}

bool SyncRequest::isFolderRequest() const
{
    return m_type == RemoveFolder || m_type == CreateRemoteFolder || m_type == CreateRootFolder
           || m_type == RenameFolder;
}

bool SyncRequest::isCloudWriting() const
{
    return m_type == Upload || m_type == CreateRemoteFolder || m_type == CreateRootFolder
           || m_type == RenameFolder || m_type == RenameFile;
}

QString SyncRequest::activityText(int type)
{
    if (type < 0 || type >= kTypeCount)
        return QString();
    return QCoreApplication::translate("SyncRequest", kTypeTexts[type].activity);
}

QString SyncRequest::actionText(int type)
{
    if (type < 0 || type >= kTypeCount)
        return QString();
    return QCoreApplication::translate("SyncRequest", kTypeTexts[type].action);
}

QString SyncRequest::activityText() const
{
    if (isWaitingForAnswer())
        return QCoreApplication::translate("SyncRequest", "Waiting for the service's answer");
    return activityText(m_type);
}

bool SyncRequest::isWaitingForAnswer() const
{
    // Looks from this request towards its follow-ups only, so ask the head of a chain to cover all
    // of it.
    for (const SyncRequest* request = this; request; request = request->m_nextRequest) {
        if (request->m_waiting)
            return true;
    }
    return false;
}

// "Docs" overlaps "Docs/a.txt" in either order, but not "Docs2", since a slash must follow the
// outer path. An empty path is the sync folder itself and overlaps every path in it. Null requests
// and requests of different folders do not overlap.
bool SyncRequest::overlaps(const SyncRequest* a, const SyncRequest* b)
{
    if (!a || !b || a->m_syncFolder != b->m_syncFolder)
        return false;
    auto within = [](const QString& inner, const QString& outer) {
        return outer.isEmpty() || inner == outer || inner.startsWith(outer + QLatin1Char('/'));
    };
    return within(a->m_path, b->m_path) || within(b->m_path, a->m_path);
}

bool SyncRequest::holdForPause()
{
    QuorvelRequest* running = m_request.data();
    if (m_status != 1 || !running || !pausesWithApiClient())
        return false;
    // Disconnected before the cancel, so that nothing the dropped transfer still emits reaches
    // this request as a failure. Error code and entry state stay untouched, which lets the request
    // be sent again unchanged.
    disconnect(running, nullptr, this, nullptr);
    cancelRequest();
    m_waiting = false;
    m_status = 0;
    return true;
}

void SyncRequest::onWaitingForAnswer(bool waiting)
{
    // Repeated notices are ignored, and waiting can begin only while the request runs (status 1).
    // The end of waiting is accepted in any status, so the flag cannot stick.
    if (waiting == m_waiting || (waiting && m_status != 1))
        return;
    m_waiting = waiting;
    if (!waiting)
        return;
    qWarning().noquote() << QStringLiteral("SyncRequest: waiting for the service's answer for %1 s: \"%2\" (%3)")
                                .arg(TransferStall::waitingNoticeAfter() / 1000)
                                .arg(m_path, activityText(m_type));
    emit waitingForAnswer(this);
}

QString SyncRequest::actionText() const
{
    return actionText(m_type);
}

// The order decides when several causes apply: a lost connection wins over a locked drive, that
// over failed authentication, and the text is read only when no flag is set. An upload answered
// "Not Found" while the connection is lost is therefore InternetConnectionLost.
SyncRequest::ErrorCode SyncRequest::mapFailure(int type, int folderType,
                                               bool internetConnectionLost, bool driveWriteLocked,
                                               bool authenticationFailure,
                                               const QString& errorText)
{
    if (internetConnectionLost)
        return InternetConnectionLost;
    if (driveWriteLocked)
        return DriveWriteLocked;
    if (authenticationFailure)
        return AuthenticationFailure;
    if (errorText.isEmpty())
        return GeneralError;
    switch (type) {
    case Upload:
        if (errorText.contains(QLatin1String("Term too long")))
            return NameTooLong;
        if (errorText.contains(QLatin1String("Could not open file")))
            return FileNotFound;
        // The same answer gets its own code in a folder of type 2, where it stands for the
        // followed share.
        if (errorText.contains(QLatin1String("Not Found")))
            return folderType == 2 ? FollowedShareNotFound : NotFound;
        return GeneralError;
    // An item the service no longer has is not found again on a retry: the
    // next listing decides what becomes of it.
    case RemoveFile:
    case RenameFile:
        return isNotFoundText(errorText) ? FileNotFound : GeneralError;
    // Same test as for files, but a missing folder is reported as NotFound rather than
    // FileNotFound.
    case RemoveFolder:
    case RenameFolder:
        return isNotFoundText(errorText) ? NotFound : GeneralError;
    // Only the bare text "409" counts as an existing folder. CreateRootFolder has no case of its
    // own and ends in the default.
    case CreateRemoteFolder:
        return errorText == QLatin1String("409") ? FolderExists : GeneralError;
    case Download:
        if (errorText == QuorvelDownloadRequest::folderMovedText())
            return Overtaken;
        if (errorText == QuorvelDownloadRequest::otherVersionText())
            return OtherVersion;
        // Searched for inside the text, unlike the two messages above, which must match in full.
        return errorText.contains(QuorvelDownloadRequest::diskFullText()) ? LocalDiskFull : GeneralError;
    default:
        return GeneralError;
    }
}

// A false return emits nothing, so the caller has to report the failure itself, as complete() does
// for a follow-up.
bool SyncRequest::execute()
{
    qDebug() << "Wrong execute!";
    return false;
}

// The cleanup hook: onFailed() and abortWithError() call it once status and entry state are set,
// so an override already sees the outcome.
void SyncRequest::abortRequest()
{
    qDebug() << "Wrong abortRequest!";
}

void SyncRequest::onFailed(bool internetConnectionLost, bool driveWriteLocked,
                           bool authenticationFailure, QString errorCode)
{
    // Without a sync folder the type counts as 0, so a missing upload target maps to plain
    // NotFound.
    const int folderType = m_syncFolder ? m_syncFolder->folderType() : 0;
    onFailed(mapFailure(m_type, folderType, internetConnectionLost, driveWriteLocked,
                        authenticationFailure, errorCode),
             true);
}

// The signal comes last, when code, status, entry and cleanup are done, so a receiver sees the
// final state. With sendEmit false everything but the signal happens; findOrMakeEntry() uses that
// because its caller reports through its return value.
void SyncRequest::onFailed(SyncRequest::ErrorCode error, bool sendEmit)
{
    m_errorCode = error;
    m_status = 3;
    m_settling = false;
    m_waiting = false;
    setEntryState(3);
    abortRequest();
    if (sendEmit)
        emit syncRequestFailed(this);
}

void SyncRequest::abortWithError(ErrorCode error)
{
    // Cancelled first, so that the cleanup in abortRequest() finds no outstanding request.
    cancelRequest();
    m_status = 3;
    m_settling = false;
    m_waiting = false;
    setEntryState(3);
    // onFailed() calls abortRequest() itself, hence the return: falling through would clean up
    // twice and also give the chain back in silence.
    if (error != NoError) {
        onFailed(error, true);
        return;
    }
    abortRequest();
    // Cancelled in silence, the chain goes with it.
    giveBack();
}

void SyncRequest::setRequest(QuorvelRequest* request)
{
    m_request = request;
    m_waiting = false;
    // UniqueConnection keeps recording the same request object twice from doubling its notices. An
    // earlier request that is replaced here is neither cancelled nor disconnected.
    if (request)
        connect(request, &QuorvelRequest::waitingForAnswer, this, &SyncRequest::onWaitingForAnswer,
                Qt::UniqueConnection);
}

QuorvelRequest* SyncRequest::request() const
{
    return m_request.data();
}

void SyncRequest::cancelRequest()
{
    QuorvelRequest* running = m_request.data();
    // Forgotten before the creator is told, so a nested or second call finds nothing left to
    // cancel.
    m_request.clear();
    if (running)
        cancelThroughCreator(running);
}

void SyncRequest::cancelThroughCreator(QuorvelRequest* request)
{
    // Without a client there is no one to hand the request to, so it is freed here once control
    // returns to the event loop.
    if (apiClient)
        apiClient->abortRequest(request);
    else
        request->deleteLater();
}

void SyncRequest::setEntryState(int state)
{
    if (m_entry)
        m_entry->setState(state);
}

void SyncRequest::setSettling(bool nowSettling)
{
    // Only the step from not settling to settling is announced; setting the flag again, or
    // clearing it, is silent.
    const bool began = nowSettling && !m_settling;
    m_settling = nowSettling;
    if (began)
        emit settling(this);
}

void SyncRequest::complete()
{
    m_status = 2;
    // Stays true even if a follow-up fails later and turns the status into 3, so this request's
    // finished work can still be told apart.
    m_settled = true;
    m_waiting = false;
    if (!m_nextRequest) {
        emit syncRequestComplete(this);
        return;
    }
    // Connected before execute(), since the follow-up may emit while it is still starting. It
    // calls complete() in turn, so a longer chain relays its outcome back link by link to the
    // head.
    relayNext();
    if (!m_nextRequest->execute()) {
        // A false execute() emitted nothing, so the failure is reported here under this request,
        // with the follow-up's code. The relay is cut first so that no second outcome can come
        // through it.
        unrelayNext();
        onFailed(m_nextRequest->errorCode(), true);
    }
}

void SyncRequest::relayNext()
{
    SyncRequest* next = m_nextRequest;
    // Each outcome cuts the relay before it is passed on, so the chain reports one end only. The
    // signal carries this request, not the follow-up.
    connect(next, &SyncRequest::syncRequestComplete, this, [this](SyncRequest*) {
        unrelayNext();
        emit syncRequestComplete(this);
    });
    connect(next, &SyncRequest::syncRequestFailed, this, [this](SyncRequest* failed) {
        unrelayNext();
        // Why the chain failed, read from the request the controller knows.
        m_errorCode = failed->errorCode();
        // Set directly instead of through onFailed(): this request's own work is done, so its
        // entry must not be marked failed nor its abortRequest() run.
        m_status = 3;
        emit syncRequestFailed(this);
    });
    connect(next, &SyncRequest::progress, this,
            [this](SyncRequest*, qlonglong done, qlonglong total) { emit progress(this, done, total); });
    connect(next, &SyncRequest::waitingForAnswer, this, [this](SyncRequest*) { emit waitingForAnswer(this); });
}

void SyncRequest::unrelayNext()
{
    if (m_nextRequest)
        disconnect(m_nextRequest, nullptr, this, nullptr);
}

// Failures are recorded but not emitted, so a caller can simply return false from execute(). On
// success m_entry is set; m_parentEntry is updated only when the entry was not found and its
// parent had to be looked up.
bool SyncRequest::findOrMakeEntry(const char* parentWarning,
                                  const std::function<SnapshotEntry*(SnapshotEntry*)>& make,
                                  const std::function<SnapshotEntry*()>& fallback)
{
    if (!m_syncFolder || !m_syncFolder->snapshot()) {
        onFailed(GeneralError, false);
        return false;
    }
    m_entry = m_syncFolder->findEntry(m_path);
    if (!m_entry) {
        // For "a/b.txt" the parent is the entry at "a"; "b.txt" has no slash, so it goes under the
        // root entry.
        const int slash = m_path.lastIndexOf(QLatin1Char('/'));
        SnapshotEntry* parent = slash < 0 ? m_syncFolder->snapshot()->rootEntry()
                                          : m_syncFolder->findEntry(m_path.left(slash));
        m_parentEntry = parent;
        if (!parent) {
            qWarning() << parentWarning;
            onFailed(NotFound, false);
            return false;
        }
        m_entry = make(parent);
        if (!m_entry)
            m_entry = fallback();
    }
    if (!m_entry) {
        qDebug() << "SyncRequestUpload->BIG FAIL!";
        onFailed(GeneralError, false);
        return false;
    }
    return true;
}

bool SyncRequest::isCloudFolderId(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String("createme");
}

void SyncRequest::releaseEntry()
{
    if (!m_syncFolder || !m_syncFolder->snapshot())
        return;
    // Looked up anew by path rather than taken from m_entry, which may no longer be what the
    // snapshot holds there.
    SnapshotEntry* found = m_syncFolder->findEntry(m_path);
    if (found)
        release(found);
    else
        m_syncFolder->snapshot()->removeByPath(m_path);
}

void SyncRequest::release(SnapshotEntry* entry)
{
    // A file is judged by its document id, because addFileEntryToParent() gives even a new file
    // its parent's folder id, which says nothing about the file itself.
    const bool hasCloudId = entry->isFile() ? !entry->documentId().isEmpty()
                                            : isCloudFolderId(entry->folderId());
    if (hasCloudId) {
        entry->setIname(entry->name());
        entry->setState(3);
    } else {
        // Passing true takes back the bytes and the file count that were added when the file entry
        // was made.
        removeSnapshotEntryFromParent(m_syncFolder->snapshot(), entry->parent(), entry, true);
    }
}

void SyncRequest::releaseLostEntry(SnapshotEntry* held)
{
    if (!held || !m_syncFolder || !m_syncFolder->snapshot())
        return;
    // Touched only while the tree still holds it: looked for by address from
    // the root, never through the pointer itself.
    QList<const SnapshotEntry*> pending{ m_syncFolder->snapshot()->rootEntry() };
    bool holds = false;
    while (!pending.isEmpty() && !holds) {
        const SnapshotEntry* current = pending.takeLast();
        if (!current)
            continue;
        holds = current == held;
        for (int i = 0; i < current->childCount(); ++i)
            pending.append(current->child(i));
    }
    // Other states mean the entry is not marked as on its way, so there is nothing to release.
    if (holds && (held->state() == 1 || held->state() == 2))
        release(held);
}

// The request object is only returned, not recorded: the caller must pass it to setRequest() for
// cancelling and waiting notices to work.
QuorvelRequest* SyncRequest::sendFolderRename(const QString& parentId, const QString& folderId,
                                              const QString& name)
{
    if (m_syncFolder && m_syncFolder->isFavorite())
        return apiClient->modifyFolderInFavorite(m_syncFolder->favoriteId(), parentId, folderId, name);
    return apiClient->modifyFolder(parentId, folderId, name, QString());
}

QString SyncRequest::parentPathOf(const QString& path)
{
    // "a/b/c.txt" gives "a/b", and "c.txt" gives an empty path.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString SyncRequest::cleanedName(const QString& name)
{
    if (Utility::isValidFileName(name))
        return QString();
    const QString cleaned = Utility::replaceIllegalChars(name);
    // Also empty when replacing changed nothing, so a non-empty result always differs from the
    // name passed in.
    return cleaned == name ? QString() : cleaned;
}

bool SyncRequest::nameHeldBeside(const SnapshotEntry* entry, const QString& name)
{
    const SnapshotEntry* parent = entry ? entry->parent() : nullptr;
    const SnapshotEntry* holder = parent ? parent->findChildByName(name, false) : nullptr;
    // The entry bearing the name itself does not count. Without an entry or a parent the answer is
    // false.
    return holder && holder != entry;
}

// An entry without a parent, or none at all, yields an empty parent path, which stands for the top
// of the sync folder.
bool SyncRequest::parentDirOf(const SnapshotEntry* entry, QString* parentPath, QString* dir) const
{
    *parentPath = entry && entry->parent() ? entry->parent()->relativePath(true) : QString();
    return localPathOf(*parentPath, dir);
}

bool SyncRequest::localPathOf(const QString& relativePath, QString* localPath) const
{
    if (!m_syncFolder) {
        localPath->clear();
        return false;
    }
    return Utility::joinLocalPath(m_syncFolder->localPath(), relativePath, localPath);
}

SnapshotEntry* SyncRequest::addFolderEntryToParent(const QString& folderId, const QFileInfo& info,
                                                   SnapshotEntry* parent, SyncFolder* folder,
                                                   bool createIdFile)
{
    if (!folder || !parent)
        return nullptr;
    auto* entry = new SnapshotEntry(parent, info.fileName(), info.fileName());
    entry->setFolderId(folderId);
    // For a folder the checksum field holds its modification time as text, down to the
    // millisecond, such as "2024-03-05 14:07:09:120".
    entry->setChecksum(info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")));
    SnapshotEntry::addChild(parent, entry);
    qDebug() << "addFolderEntryToParent: " << entry->relativePath(true);
    // The id file needs a known cloud id, so a folder entry made with an empty one gets none even
    // when createIdFile is set.
    if (!folderId.isEmpty() && createIdFile)
        Utility::createLocalFolderIdFile(info.absoluteFilePath(), folderId, folder->name());
    return entry;
}

SnapshotEntry* SyncRequest::addFileEntryToParent(qint64 size, const QString& name,
                                                 const QDateTime& modified, SnapshotEntry* parent,
                                                 Snapshot* snapshot)
{
    if (!snapshot || !parent)
        return nullptr;
    const int counter = categoryCounter(name);
    if (counter >= 0)
        snapshot->setBytesByCategory(counter, snapshot->bytesByCategory(counter) + size);
    // These totals are the counterpart of removeSnapshotEntryFromParent() with adjustTotals set; a
    // change to one needs the same change in the other.
    snapshot->addFiles(1);
    snapshot->addBytes(size);
    snapshot->setChanged();

    auto* entry = new SnapshotEntry(parent, name, size, modified);
    entry->setFolderId(parent->folderId());
    // The second set of size, time and name starts equal to the current values, so the new entry
    // shows no difference between the two.
    entry->setIsize(size);
    entry->setImodified(modified);
    entry->setIname(name);
    SnapshotEntry::addChild(parent, entry);
    qDebug() << "addFileEntryToParent: " << entry->relativePath(true);
    return entry;
}

void SyncRequest::removeSnapshotEntryFromParent(Snapshot* snapshot, SnapshotEntry* parent,
                                                SnapshotEntry* entry, bool adjustTotals)
{
    // An entry with pending events is refused as well: it stays in the tree and the totals do not
    // change.
    if (!entry || !parent || !snapshot || !entry->hasNoPendingEvents()) {
        qDebug() << "removeSnapshotEntryFromParent->Trying to remove entry without parent or similar: "
                 << (entry ? entry->relativePath(true) : QString());
        return;
    }
    // Emitted while the subtree is still whole, and before the lock is taken: the mutex is not
    // recursive, so a directly connected receiver that came back into this method would otherwise
    // block.
    if (!entry->isFile())
        emit entriesLeaving(this, entry);
    QMutexLocker locker(&m_mutex);
    if (entry->isFile() && adjustTotals) {
        const qint64 size = entry->size();
        const int counter = categoryCounter(entry->relativePath(true));
        if (counter >= 0)
            snapshot->setBytesByCategory(counter, snapshot->bytesByCategory(counter) - size);
        snapshot->removeBytes(size);
        snapshot->removeFiles(1);
        snapshot->setChanged();
    }
    // Cleared before the entry leaves the tree, so that a later setEntryState() finds null instead
    // of a stale pointer.
    if (entry == m_entry)
        m_entry = nullptr;
    SnapshotEntry::removeChild(parent, entry);
}

void SyncRequest::setConflictOwner(const QString& who, bool from)
{
    // A name becomes part of a file name: no separator may move the copy.
    QString safe = who;
    // "lab/pc" becomes "lab_pc". Null characters are dropped, and emptiness is tested only
    // afterwards, so a name made of nothing else also ends as "unknown".
    safe.replace(QLatin1Char('/'), QLatin1Char('_')).remove(QChar(0));
    m_conflictOwner = safe.isEmpty() ? QStringLiteral("unknown") : safe;
    m_conflictFrom = from;
}

QString SyncRequest::conflictCopyName(const QString& relativePath) const
{
    // Without a sync folder there is nowhere to look for names already taken, so the plain pattern
    // is returned.
    if (!m_syncFolder)
        return SyncFolder::conflictName(relativePath, m_conflictOwner, m_conflictFrom);
    return m_syncFolder->freeConflictName(relativePath, m_conflictOwner, m_conflictFrom);
}
