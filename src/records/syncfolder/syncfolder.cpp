/*
 * Builds the state of one local and cloud folder pairing and keeps its settings, names, failure
 * list and database row in step. The constructors set both paths, make the snapshot from them and
 * then reset the start values, in that order. Plain setters change memory only; the single-value
 * update methods change memory first, then write that value under the row id, and fall back to
 * inserting the whole folder when the facade returns false. A change that makes the snapshot stale
 * raises m_resetCache, which is acted on elsewhere. The last sync time, the failures and the
 * recent cloud names each have a lock of their own, and m_snapshot can be null.
 */
#include "records/syncfolder/syncfolder.h"

#include "foundation/utils/utility.h"
#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/syncfolder/filewatcher.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

namespace {

// Used for showing the last sync time. Without an AM/PM part, Qt's "hh" counts from 00 to 23.
const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";

// The bare file name of a path: the part after its last "/". A conflict copy
// is placed into the file's own directory, so a name that kept a leading
// "/" or a directory part would send the copy somewhere else.
QString fileNameOf(const QString& path)
{
    // Without any "/" lastIndexOf gives -1, so mid(0) returns the whole path: "a.txt" stays
    // "a.txt", and "docs/a.txt" becomes "a.txt".
    return path.mid(path.lastIndexOf('/') + 1);
}

// The extension from the last "." on, unless the name's first "." is its
// first character (a hidden file has no extension) or there is none.
QString extensionOf(const QString& fileName)
{
    // The first "." decides whether there is an extension, the last one where it begins:
    // "a.tar.gz" gives ".gz", while ".bashrc" and "README" give none.
    if (fileName.indexOf('.') > 0)
        return fileName.mid(fileName.lastIndexOf('.'));
    return QString();
}

// A name made free by its number: "stem - 2.ext". The first name that no
// item holds, as `taken` tells, from the name itself on (a limit keeps a
// directory that refuses every name from holding the thread).
template<typename Taken>
QString firstFreeName(const QString& fileName, Taken taken)
{
    const QString extension = extensionOf(fileName);
    const QString stem = fileName.left(fileName.size() - extension.size());
    QString candidate = fileName;
    // With "a.txt" and "a - 1.txt" taken, the first test fails the plain name, the second fails
    // number 1, and "a - 2.txt" is returned. After 999 tests the loop ends with "a - 999.txt",
    // which has not been tested itself.
    for (int number = 1; number < 1000 && taken(candidate); ++number)
        candidate = stem + " - " + QString::number(number) + extension;
    return candidate;
}

} // namespace

SyncFolder::SyncFolder(const QString& localPath, const QString& cloudPath, QObject* parent)
    : QObject(parent)
{
    if (!cloudPath.isEmpty())
        qDebug() << "Syncfolder (" << cloudPath << ") created in: " << QThread::currentThreadId();
    // The cloud path comes first because it sets m_name, which makeSnapshot passes on together
    // with the local path. Both setters raise m_resetCache; initialise lowers it again, since the
    // snapshot has just been made from these very paths.
    setCloudPath(cloudPath);
    setLocalPath(localPath);
    makeSnapshot();
    initialise();
}

SyncFolder::SyncFolder(const QString& localPath, const QString& cloudPath, const QString& favoriteId,
                       FavoriteType favoriteType, QObject* parent)
    : QObject(parent)
{
    qDebug() << "Syncfolder favorite (" << cloudPath << ") created in: " << QThread::currentThreadId();
    setCloudPath(cloudPath);
    setLocalPath(localPath);
    makeSnapshot();
    m_folderType = 2;
    m_favoriteId = favoriteId;
    m_favoriteFlag = true;
    m_favoriteType = favoriteType;
    initialise();
}

// Starts as an offered share (type 3) with an empty local path and turns into a followed one (type
// 2) when the database knows the same cloud path for this user. Here initialise runs before the
// settings are filled in, so a cache reset requested by a later setter stays requested.
SyncFolder::SyncFolder(const Utility::Favorite& favorite, QObject* parent)
    : QObject(parent)
{
    setCloudPath("Favorites://" + favorite.name);
    setLocalPath(QString());
    makeSnapshot();
    initialise();

    m_folderType = 3;
    m_favoriteId = favorite.id;
    m_webShareId = favorite.webShare.id;
    m_webShareName = favorite.webShare.name;
    m_favoriteFlag = true;
    // An access word other than "update" or "create" falls back to read, the level with the fewest
    // rights.
    if (favorite.access == "update")
        m_favoriteType = UpdateFavorite;
    else if (favorite.access == "create")
        m_favoriteType = CreateFavorite;
    else
        m_favoriteType = ReadFavorite;
    m_favorite = favorite;
    // For a writable share this asks for the mode that is already the default, so setFolderMode
    // returns false and changes nothing. A read share moves to DownloadMode, which turns off
    // uploading and removing.
    setFolderMode(m_favoriteType != ReadFavorite ? BidirectionalMode : DownloadMode);
    if (m_snapshot)
        m_snapshot->setFolderId(favorite.folderId);

    // Already followed on this account: take over the stored settings.
    SyncFolder* stored = SyncFolderDBFacade::getSFByCloudPath(m_cloudPath, DatabaseUtility::userId());
    if (stored) {
        setInactivated(stored->isInactivated());
        setFolderSyncMode(stored->folderSyncMode());
        // The type is still 3 here, so the read-only check in setFolderMode, which looks at type 2
        // only, does not apply and the stored mode is taken over as it is.
        setFolderMode(stored->folderMode());
        // Raises m_resetCache after initialise cleared it: the snapshot above was made with an
        // empty path and has to be rebuilt for the stored one.
        setLocalPath(stored->localPath());
        m_folderType = 2;
        // The looked-up folder is a separate object that this constructor owns; only its settings
        // are kept.
        delete stored;
    }
    m_sharingUsername = favorite.webShare.sharingUser.userName;
}

// Other must not be null. The copy gets a snapshot of its own that takes over only the cloud
// folder id, not the entries. Because initialise is not called, m_resetCache stays raised from the
// path setters, and the row id keeps its default of -1.
SyncFolder::SyncFolder(SyncFolder* other)
    : QObject(other->parent())
{
    setCloudPath(other->m_cloudPath);
    setLocalPath(other->m_localPath);
    makeSnapshot();
    if (m_snapshot && other->m_snapshot)
        m_snapshot->setFolderId(other->m_snapshot->folderId());

    m_syncNotCompleted = other->m_syncNotCompleted;
    m_folderType = other->m_folderType;
    m_favoriteId = other->m_favoriteId;
    m_webShareId = other->m_webShareId;
    m_webShareName = other->m_webShareName;
    m_favoriteType = other->m_favoriteType;
    m_favorite = other->m_favorite;
    m_sharingUsername = other->m_sharingUsername;
    m_configSource = other->m_configSource;

    m_hasSynchronized = other->m_hasSynchronized;
    m_encrypted = other->m_encrypted;
    m_compressed = other->m_compressed;
    m_inactivated = other->m_inactivated;
    m_confirmed = other->m_confirmed;
    m_deleteCloudFolder = other->m_deleteCloudFolder;
    m_syncState = other->m_syncState;
    m_upload = other->m_upload;
    m_download = other->m_download;
    m_remove = other->m_remove;
    m_overwrite = other->m_overwrite;
    m_backup = other->m_backup;
    m_ignore = other->m_ignore;
    m_hotsync = other->m_hotsync;
    m_editable = other->m_editable;
    m_hotsyncPending = other->m_hotsyncPending;
    m_status = other->m_status;
    m_folderMode = other->m_folderMode;
    m_syncMethod = other->m_syncMethod;
    m_busyAngle = other->m_busyAngle;
    m_busyDots = other->m_busyDots;
    m_suggested = other->m_suggested;
    m_interrupted = other->m_interrupted;
    m_remoteFetchComplete = other->m_remoteFetchComplete;
    m_renameCount = other->m_renameCount;
    m_removeCount = other->m_removeCount;
    m_uploadCount = other->m_uploadCount;
    m_downloadCount = other->m_downloadCount;
    m_uploadBytes = other->m_uploadBytes;
    m_downloadBytes = other->m_downloadBytes;
    m_executingItemSize = other->m_executingItemSize;
    m_executingItemType = other->m_executingItemType;
    m_liveAnalyses = other->m_liveAnalyses;
    m_failedRequests = other->m_failedRequests;
    m_totalRequests = other->m_totalRequests;
    m_activeRequests = other->m_activeRequests;
    m_activeFolderRequests = other->m_activeFolderRequests;
    m_queuedBytes = other->m_queuedBytes;
    m_totalBytes = other->m_totalBytes;
    m_remainingBytes = other->m_remainingBytes;
    m_analysedFolders = other->m_analysedFolders;
    m_fetchedFolders = other->m_fetchedFolders;
    // Derived from the type instead of copied: an offered share carries the flag from its
    // constructor, but its copy, still type 3, does not.
    m_favoriteFlag = m_folderType == 2;
    // Not copied: last sync time, conflicts, plan and failures, fetch
    // cursor, watcher, event lists, scan snapshots, row id.
}

// The folder owns its snapshots, event lists, conflicts, failures and the items still in the plan,
// so pointers its getters gave out end here. Items handed out by takeNextItem belong to the
// caller. The lists are emptied without a lock, so no other thread may still be using the folder.
SyncFolder::~SyncFolder()
{
    removeFileWatcher();
    clearRemoteFolders();
    qDeleteAll(m_conflicts);
    qDeleteAll(m_plan);
    qDeleteAll(m_failures);
    delete m_remoteEvents;
    delete m_localEvents;
    delete m_remoteSnapshot;
    delete m_localSnapshot;
    delete m_snapshot;
}

// Must run after the path setters and makeSnapshot, because it withdraws the cache reset those
// setters asked for. A row id of -1 means that the folder has no database row yet.
void SyncFolder::initialise()
{
    // The folder's change signals cross to the GUI thread and back.
    registerLiveSyncMapType();
    clearRemoteFolders();
    m_resetCache = false;
    m_rowId = -1;
}

// Reads m_localPath and m_name, so both must be set before. It does not delete an earlier snapshot
// and is meant for construction only. With the path "Unknown" m_snapshot stays null, which is why
// the other methods test it.
void SyncFolder::makeSnapshot()
{
    // "Unknown" marks a folder without a local side.
    if (m_localPath != "Unknown")
        m_snapshot = new Snapshot(m_localPath, QString(), m_name);
}

void SyncFolder::setLocalPath(const QString& path)
{
    // Stored with "/" as separator, whatever form the caller passes, so later comparisons and
    // joins see one form.
    m_localPath = QDir::fromNativeSeparators(path);
    m_resetCache = true;
}

// Also replaces m_name with the last part of the new path, including a name given earlier through
// setName or updateName.
void SyncFolder::setCloudPath(const QString& path)
{
    m_cloudPath = path;
    m_name = nameOfCloudPath(path);
    m_resetCache = true;
}

QString SyncFolder::nameOfCloudPath(const QString& cloudPath)
{
    int cut = cloudPath.lastIndexOf('/');
    if (cut < 0)
        cut = cloudPath.lastIndexOf('\\');
    return cloudPath.mid(cut + 1);
}

// Swaps only the last part: "/Docs/Old" with "New" becomes "/Docs/New". Unlike setCloudPath, it
// leaves m_name alone and asks for no cache reset. The split always yields at least one part, so
// last() is valid even for an empty path.
void SyncFolder::setCloudFolderName(const QString& name)
{
    QStringList parts = m_cloudPath.split('/');
    parts.last() = name;
    m_cloudPath = parts.join('/');
}

SnapshotEntry* SyncFolder::findEntry(const QString& relativePath) const
{
    return m_snapshot ? m_snapshot->findEntry(relativePath) : nullptr;
}

void SyncFolder::setHasSynchronized(bool flag)
{
    m_hasSynchronized = flag;
    if (m_snapshot)
        m_snapshot->setHasSynchronized(flag);
}

void SyncFolder::setLastSync(const QDateTime& time)
{
    m_hasSynchronized = true;
    {
        // QDateTime is not atomic, so readers on other threads need the lock. The inner scope
        // releases it before the snapshot is called.
        QMutexLocker lock(&m_lastSyncMutex);
        m_lastSync = time;
    }
    if (m_snapshot)
        m_snapshot->setLastSync(time);
}

QDateTime SyncFolder::lastSync() const
{
    QMutexLocker lock(&m_lastSyncMutex);
    return m_lastSync;
}

QString SyncFolder::lastSyncString() const
{
    return m_hasSynchronized ? lastSync().toString(timeFormat) : QString("");
}

// Returns false and changes nothing while the folder is queued or running (status 1 to 3), when
// the mode is already set, or when a followed read-only share is asked to upload. The mode and its
// three flags change together, since the plan builders go by the flags.
bool SyncFolder::setFolderMode(int mode)
{
    if (isBusy() || mode == m_folderMode)
        return false;
    const bool readOnlyShare = m_folderType == 2 && m_favoriteType == ReadFavorite;
    switch (mode) {
    case DownloadMode:
        // A one-way folder has followed one side only, so turning it round, or making it two-way
        // below, requests a rebuild of the snapshot. Going from two-way to one-way keeps the
        // snapshot.
        if (m_folderMode == UploadMode) {
            qDebug() << "SyncFolder::setFolderMode->ResetCache=true: DownloadMode: " << m_name;
            m_resetCache = true;
        }
        m_upload = false;
        m_download = true;
        m_remove = false;
        break;
    case BidirectionalMode:
        if (readOnlyShare)
            return false;
        m_upload = m_download = m_remove = true;
        qDebug() << "SyncFolder::setFolderMode->ResetCache=true: BidirectionalMode: " << m_name;
        m_resetCache = true;
        break;
    case UploadMode:
        if (readOnlyShare)
            return false;
        if (m_folderMode == DownloadMode) {
            qDebug() << "SyncFolder::setFolderMode->ResetCache=true: UploadMode: " << m_name;
            m_resetCache = true;
        }
        m_upload = true;
        m_download = false;
        m_remove = false;
        break;
    default:
        break;
    }
    m_folderMode = mode;
    return true;
}

bool SyncFolder::setFolderSyncMode(int method)
{
    // m_hotsync mirrors the method, 1 being live sync, so both must be set here together. The
    // return value is always true.
    m_syncMethod = method;
    m_hotsync = method == 1;
    return true;
}

bool SyncFolder::setFolderType(int type)
{
    const bool changed = type != m_folderType;
    m_folderType = type;
    return changed;
}

int SyncFolder::favoriteType() const
{
    QMutexLocker lock(&m_mutex);
    // Gives -1 for an ordinary or default folder, so a caller can tell "not a share" from
    // ReadFavorite, which is 0.
    return (m_folderType == 2 || m_folderType == 3) ? m_favoriteType : -1;
}

void SyncFolder::setFavoriteType(int level)
{
    // Losing write access moves the folder to DownloadMode. The old level must still be in
    // m_favoriteType here, as it shows that this is a downgrade.
    if ((m_favoriteType == CreateFavorite || m_favoriteType == UpdateFavorite) && level == ReadFavorite)
        setFolderMode(DownloadMode);
    m_favoriteType = level;
}

void SyncFolder::setInactivated(bool flag)
{
    // Activating a folder lifts the snapshot's aborted mark; deactivating it leaves that mark as
    // it is.
    if (!flag && m_snapshot)
        m_snapshot->setAborted(false);
    m_inactivated = flag;
}

void SyncFolder::setSuggested(bool flag)
{
    // A suggested folder is always made inactive, but withdrawing the suggestion does not activate
    // it again.
    m_suggested = flag;
    if (flag)
        m_inactivated = true;
}

// Each criterion decides only when the two folders differ in it, otherwise the next one is asked;
// this keeps the order strict and usable for sorting. The default folder comes first, then folders
// that are not suggested, then active ones. Method and mode sort downwards, so live sync (1)
// precedes 0 and two-way (2) precedes download (1) and upload (0). Names that differ only in case
// count as equal.
bool SyncFolder::lessThan(const SyncFolder* other) const
{
    const bool isDefault = m_folderType == 1;
    const bool otherDefault = other->m_folderType == 1;
    if (isDefault != otherDefault)
        return isDefault;
    if (m_suggested != other->m_suggested)
        return !m_suggested;
    if (m_inactivated != other->m_inactivated)
        return !m_inactivated;
    if (m_folderType != other->m_folderType)
        return m_folderType < other->m_folderType;
    if (m_syncMethod != other->m_syncMethod)
        return m_syncMethod > other->m_syncMethod;
    if (m_folderMode != other->m_folderMode)
        return m_folderMode > other->m_folderMode;
    return m_name.toLower() < other->m_name.toLower();
}

QString SyncFolder::conflictName(const QString& path, const QString& user, bool from)
{
    const QString fileName = fileNameOf(path);
    const QString extension = extensionOf(fileName);
    const QString stem = fileName.left(fileName.size() - extension.size());
    // Dots separate the time parts because a colon is not allowed in Windows file names.
    const QString time = QDateTime::currentDateTime().toString("yyyy-MM-dd hh.mm.ss");
    // For "docs/a.txt" the result is the bare name "a (Conflicted from USER TIME).txt"; the
    // directory is dropped. The "by" form has two spaces before the time.
    if (from)
        return stem + " (Conflicted from " + user + " " + time + ")" + extension;
    return stem + " (Conflicted by " + user + "  " + time + ")" + extension;
}

// Returns a bare name, not a path, and reserves nothing: a cloud rename made with it has to be
// reported through noteCloudRename before a later call can see it. The lock is held during the
// whole search and is not recursive, so nothing called from the lambda may call noteCloudRename.
QString SyncFolder::freeConflictName(const QString& path, const QString& user, bool from) const
{
    // Keeps the trailing "/", so directory + name is again a path relative to the folder. For an
    // item at the top level it is empty.
    const QString directory = path.left(path.lastIndexOf('/') + 1);
    QMutexLocker hold(&m_cloudNamesLock);
    forgetCloudNamesOfEarlierSecondsLocked();
    return firstFreeName(conflictName(path, user, from), [&](const QString& name) {
        // A path the checked join refuses is the caller's to refuse, not
        // a name in use.
        QString onDisk;
        if (!Utility::joinLocalPath(m_localPath, directory + name, &onDisk))
            return false;
        // QFileInfo::exists follows links and says false for a link whose target is gone. Such a
        // link still occupies the name, hence the separate isSymLink test.
        return QFileInfo::exists(onDisk) || QFileInfo(onDisk).isSymLink() || findEntry(directory + name)
            || m_cloudNamesThisSecond.contains(directory + name);
    });
}

void SyncFolder::noteCloudRename(const QString& relativePath)
{
    QMutexLocker hold(&m_cloudNamesLock);
    forgetCloudNamesOfEarlierSecondsLocked();
    m_cloudNamesThisSecond.insert(relativePath);
}

// The caller must hold m_cloudNamesLock. It is const because freeConflictName is, so the two
// fields are mutable.
void SyncFolder::forgetCloudNamesOfEarlierSecondsLocked() const
{
    // A conflict name carries the time to the second: one given in an
    // earlier second cannot come again.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // Compares for any difference, not just a later second, so the set is also emptied when the
    // system clock is put back.
    if (second != m_cloudNamesSecond) {
        m_cloudNamesSecond = second;
        m_cloudNamesThisSecond.clear();
    }
}

// The plain name is returned unless both scan snapshots hold an entry at this path. Otherwise a
// number is added until neither the local nor the remote parent folder has a child of that name.
QString SyncFolder::availableName(const QString& path) const
{
    const QString fileName = fileNameOf(path);
    SnapshotEntry* local = m_localSnapshot ? m_localSnapshot->findEntry(path) : nullptr;
    SnapshotEntry* remote = m_remoteSnapshot ? m_remoteSnapshot->findEntry(path) : nullptr;
    if (!local || !remote)
        return fileName;
    auto taken = [](SnapshotEntry* entry, const QString& name) {
        // An entry without a parent has no siblings to clash with, so its name counts as free.
        return entry->parent() && entry->parent()->findChildByName(name, false);
    };
    return firstFreeName(fileName, [&](const QString& name) { return taken(local, name) || taken(remote, name); });
}

bool SyncFolder::addFailure(const QString& path, SyncPlanFailure::Reason reason)
{
    QMutexLocker lock(&m_planMutex);
    // Path and reason together identify a failure: the same path with another reason is recorded
    // as a second one, so failedPaths can list a path twice.
    for (const SyncPlanFailure* failure : qAsConst(m_failures)) {
        if (failure->path() == path && failure->reason() == reason)
            return false;
    }
    // Only the path is quoted; the prefix is plain text of the log line.
    qWarning() << qUtf8Printable("AddFailure (" + m_name + "): ") << path << " | Reason: " << int(reason);
    m_failures.append(new SyncPlanFailure(path, reason));
    return true;
}

QStringList SyncFolder::failedPaths() const
{
    QMutexLocker lock(&m_planMutex);
    QStringList paths;
    for (const SyncPlanFailure* failure : m_failures)
        paths << failure->path();
    return paths;
}

bool SyncFolder::hasFailures() const
{
    QMutexLocker lock(&m_planMutex);
    return !m_failures.isEmpty();
}

// Covers NameTooLong only, so it can be empty although hasFailures is true; callers can take an
// empty text as nothing to show.
QString SyncFolder::failureReport() const
{
    QMutexLocker lock(&m_planMutex);
    QString list;
    for (const SyncPlanFailure* failure : m_failures) {
        if (failure->reason() != SyncPlanFailure::NameTooLong)
            continue;
        QString path = failure->path();
        // Keeps the start and the end, where the file name stands: a path of 100 characters
        // becomes 18 + 3 + 22 = 43.
        if (path.size() > 40)
            path = path.left(18) + "..." + path.right(22);
        list += path + "\n";
    }
    if (list.isEmpty())
        return QString();
    return tr("These files could not be uploaded due to too long filenames.\n"
              "These files will continue giving errors every synchronization until you rename or "
              "remove them locally.")
           + "\n\n" + list;
}

// With removeEntries the failed paths are also taken out of whichever of the three snapshots
// exist. This happens before the delete, because the path is read from the failure itself.
void SyncFolder::clearFailures(bool removeEntries)
{
    QMutexLocker lock(&m_planMutex);
    for (SyncPlanFailure* failure : qAsConst(m_failures)) {
        if (removeEntries) {
            for (Snapshot* snapshot : { m_snapshot, m_remoteSnapshot, m_localSnapshot }) {
                if (snapshot)
                    snapshot->removeByPath(failure->path());
            }
        }
        delete failure;
    }
    m_failures.clear();
}

// Zeroes the counts and bytes of a run. The number of failed requests and the type of the
// executing item are left as they are.
void SyncFolder::resetCounters()
{
    m_uploadCount = m_removeCount = m_renameCount = m_downloadCount = 0;
    m_uploadBytes = m_downloadBytes = 0;
    m_executingItemSize = 0;
    m_remainingBytes = 0;
    m_liveAnalyses = 0;
    m_totalRequests = m_activeRequests = m_activeFolderRequests = 0;
    m_queuedBytes = m_totalBytes = 0;
    m_analysedFolders = m_fetchedFolders = 0;
}

// Reaches the main and the local snapshot; the remote one is not told to stop.
void SyncFolder::abortScans()
{
    if (m_snapshot)
        m_snapshot->abort();
    if (m_localSnapshot)
        m_localSnapshot->abort();
}

// Gives an empty snapshot for the same root as the main one, or null when there is no local side.
// The folder keeps ownership, and the previous local snapshot is deleted, so pointers to it or to
// its entries must not be used after this call.
Snapshot* SyncFolder::createLocalSnapshot()
{
    if (!m_snapshot)
        return nullptr;
    SnapshotEntry* root = m_snapshot->rootEntry();
    delete m_localSnapshot;
    m_localSnapshot = new Snapshot(m_snapshot->path(), root->path(), root->name());
    return m_localSnapshot;
}

// Works like createLocalSnapshot, but for the cloud side: the local path is empty and the root is
// the cloud path. Pointers into the earlier remote snapshot become invalid.
Snapshot* SyncFolder::createRemoteSnapshot()
{
    if (!m_snapshot)
        return nullptr;
    delete m_remoteSnapshot;
    m_remoteSnapshot = new Snapshot(QString(), m_cloudPath, m_snapshot->rootEntry()->iname());
    return m_remoteSnapshot;
}

// ---- Database ----

void SyncFolder::insertIntoDB()
{
    // A folder without a local path, a followed share without its id and a suggestion are not
    // stored. As the update methods fall back to this insert, the same conditions hold for them.
    if (m_localPath.isEmpty() || (m_folderType == 2 && m_favoriteId.isEmpty()) || m_suggested)
        return;
    // An offered share that is not followed is never stored.
    if (m_folderType == 3)
        return;
    SyncFolderDBFacade::insertSFInSFTable(this, DatabaseUtility::userId());
}

// An empty newLocalPath means that the path stays. The row is written while m_localPath still
// holds the old path, with the new one passed separately; memory follows afterwards.
void SyncFolder::updateInDB(const QString& newLocalPath)
{
    if (m_suggested)
        return;
    const bool moves = !newLocalPath.isEmpty() && newLocalPath != m_localPath;
    if (!SyncFolderDBFacade::updateSFInSFTable(this, newLocalPath)) {
        // The insert writes the folder's own path: adopt the new one first,
        // or the stored row would keep the old path.
        if (moves)
            setLocalPath(newLocalPath);
        insertIntoDB();
    }
    if (moves) {
        setLocalPath(newLocalPath);
        // Comes after setLocalPath because it records the directory that is at the root now.
        adoptRoot();
    }
}

// Removes the row only; the object and its settings stay in memory, and m_rowId is not changed
// here.
void SyncFolder::deleteFromDB()
{
    SyncFolderDBFacade::deleteSFInSFTable(m_rowId);
}

void SyncFolder::updateName(const QString& name)
{
    if (name.isEmpty() || name == m_name)
        return;
    m_name = name;
    if (!SyncFolderDBFacade::updateSFName(m_rowId, name))
        insertIntoDB();
}

void SyncFolder::updateFolderId(const QString& folderId)
{
    if (folderId.isEmpty() || !m_snapshot)
        return;
    SnapshotEntry* root = m_snapshot->rootEntry();
    // Read before the snapshot's setter overwrites it. Going from id "A" to "B", the setter makes
    // the root "B", the root is put back to "A", and changeRootFolderId then carries it and its
    // rows to "B".
    const QString oldRootId = root ? root->folderId() : QString();
    m_snapshot->setFolderId(folderId);
    if (!SyncFolderDBFacade::updateSFFolderId(m_rowId, folderId))
        insertIntoDB();
    if (root) {
        // The snapshot's setter moved the root entry to the new id already;
        // the stored rows are re-keyed from the id they carry now.
        root->setFolderId(oldRootId);
        SnapshotEntry::changeRootFolderId(root, folderId);
    }
}

void SyncFolder::updateLocalPath(const QString& path)
{
    if (path.isEmpty() || path == m_localPath)
        return;
    setLocalPath(path);
    // Writes m_localPath rather than the argument, so the row gets the form with "/" separators.
    if (!SyncFolderDBFacade::updateSFLocalPath(m_rowId, m_localPath))
        insertIntoDB();
    // The user chose this folder: it is the one paired from now on.
    adoptRoot();
}

void SyncFolder::updateCloudPath(const QString& path)
{
    if (path.isEmpty() || path == m_cloudPath)
        return;
    setCloudPath(path);
    if (!SyncFolderDBFacade::updateSFCloudPath(m_rowId, path))
        insertIntoDB();
}

void SyncFolder::updateCreated(const QDateTime& created)
{
    if (!m_snapshot || created == m_snapshot->created())
        return;
    m_snapshot->setCreated(created);
    if (!SyncFolderDBFacade::updateSFCreated(m_rowId, created))
        insertIntoDB();
}

void SyncFolder::updateEncrypted(bool encrypted, bool compressed)
{
    if (encrypted == m_encrypted && compressed == m_compressed)
        return;
    m_encrypted = encrypted;
    m_compressed = compressed;
    if (!SyncFolderDBFacade::updateSFEncrypted(m_rowId, encrypted))
        insertIntoDB();
}

void SyncFolder::updateInactivated(bool inactivated)
{
    if (inactivated == m_inactivated)
        return;
    setInactivated(inactivated);
    if (!SyncFolderDBFacade::updateSFInactivated(m_rowId, inactivated))
        insertIntoDB();
}

void SyncFolder::updateFolderMode(int mode)
{
    // A refusal by setFolderMode, as for a busy folder, also stops the database write, so the row
    // never gets a mode that the folder did not take.
    if (mode == m_folderMode || !setFolderMode(mode))
        return;
    if (!SyncFolderDBFacade::updateSFFolderMode(m_rowId, mode))
        insertIntoDB();
}

void SyncFolder::updateFolderSyncMode(int method)
{
    if (method == m_syncMethod)
        return;
    setFolderSyncMode(method);
    if (!SyncFolderDBFacade::updateSFFolderMethod(m_rowId, method))
        insertIntoDB();
}

void SyncFolder::updateFolderType(int type)
{
    if (type == m_folderType)
        return;
    m_folderType = type;
    if (!SyncFolderDBFacade::updateSFFolderType(m_rowId, type))
        insertIntoDB();
}

void SyncFolder::updateFavoriteId(const QString& favoriteId)
{
    // Only a followed share has these values. An empty id is ignored, so it cannot wipe the known
    // one; updateSharingUsername and updateWebShareId keep the same rule.
    if (m_folderType != 2 || favoriteId.isEmpty() || favoriteId == m_favoriteId)
        return;
    m_favoriteId = favoriteId;
    if (!SyncFolderDBFacade::updateFavFavoriteId(m_rowId, favoriteId))
        insertIntoDB();
}

void SyncFolder::updateFavoriteType(int type)
{
    if (m_folderType != 2 || type == favoriteType())
        return;
    // Goes through setFavoriteType, so a drop to read access also asks for DownloadMode.
    setFavoriteType(type);
    if (!SyncFolderDBFacade::updateFavFavoriteType(m_favoriteId, type, m_rowId))
        insertIntoDB();
}

void SyncFolder::updateSharingUsername(const QString& name)
{
    if (m_folderType != 2 || name.isEmpty() || name == m_sharingUsername)
        return;
    m_sharingUsername = name;
    if (!SyncFolderDBFacade::updateFavSharingUsername(m_favoriteId, name, m_rowId))
        insertIntoDB();
}

void SyncFolder::updateWebShareId(const QString& webShareId)
{
    if (m_folderType != 2 || webShareId.isEmpty() || webShareId == m_webShareId)
        return;
    m_webShareId = webShareId;
    if (!SyncFolderDBFacade::updateFavWebshareId(m_favoriteId, webShareId, m_rowId))
        insertIntoDB();
}
