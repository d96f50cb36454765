/*
 * Backs the grid with the user's own folder list and keeps byte totals per file category beside
 * it. A new folder passes the pairing rule, then enters the list, then is connected and stored;
 * adding and removing both end by announcing the grid and recounting the totals. The mutex is not
 * recursive, so it is held in inner blocks that end before views are told or another locking
 * method is called. Byte counts go from the snapshot trees into each snapshot's figures, and from
 * there into the totals.
 */
#include "engine/foldermodel/foldermodelsync.h"

#include "engine/foldermodel/folderpairingrule.h"
#include "engine/foldermodel/folderpathrule.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/foldermarker.h"
#include "foundation/utils/utility.h"

#include <QDebug>

FolderModelSync::FolderModelSync(User* user, QObject* parent)
    : FolderModel(parent)
    , user(user)
{
}

FolderModelSync::~FolderModelSync() = default;

void FolderModelSync::sortFolders()
{
    {
        // The lock ends before repaintAll, whose dataChanged may run slots that come back to a
        // method taking the same mutex.
        QMutexLocker lock(&mutex);
        user->sortFolders();
    }
    repaintAll();
}

int FolderModelSync::folderCount() const
{
    return user->folderCount();
}

SyncFolder* FolderModelSync::folderAt(int index) const
{
    return user->folderAt(index);
}

SyncFolder* FolderModelSync::folderAtCell(int row, int column) const
{
    if (row < 0 || column < 0 || column >= Columns)
        return nullptr;
    return user->folderAtCell(row, column);
}

int FolderModelSync::folderColumn(SyncFolder* folder) const
{
    return user->folderColumn(folder);
}

int FolderModelSync::folderRow(SyncFolder* folder) const
{
    return user->folderRow(folder);
}

void FolderModelSync::removeFolderAt(int index)
{
    // A null from folderAt is ignored by removeFolder.
    removeFolder(folderAt(index));
}

void FolderModelSync::removeFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    bool listed = false;
    {
        QMutexLocker lock(&mutex);
        if (folder->snapshot() && !folder->snapshot()->isAborted())
            folder->snapshot()->setAborted(true);
        folder->setStatus(5);
        // The user's own mutex is taken second, inside the model's. Code that needs both must keep
        // this order, or two threads could each wait for the other.
        QMutexLocker listLock(&user->mutex());
        for (int i = 0; i < user->folderCount(); ++i) {
            if (user->folderAt(i) == folder) {
                user->removeFolderAt(i);
                listed = true;
                // Stopping here matters: the removal shifts the later indexes, so going on with i
                // would skip a folder.
                break;
            }
        }
    }
    updateRowCount();
    updateColumnCount();
    refreshFolder(folder);
    // The totals are counted again from the folders that stay, so a folder
    // removed twice or never counted cannot push them below the truth.
    if (listed)
        recalculateCategorySizes();
}

SyncFolder* FolderModelSync::addNewFolder(const QString& localPath, const QString& cloudPath,
                                          bool suggested)
{
    SyncFolder* folder = nullptr;
    {
        QMutexLocker lock(&mutex);
        folder = new SyncFolder(localPath, cloudPath);
        folder->setSuggested(suggested);
    }
    if (!addFolder(folder)) {
        // A refused folder was neither listed nor connected, so it can be deleted at once.
        delete folder;
        return nullptr;
    }
    return folder;
}

// Both refusals return before the folder is connected or stored, and leave it to the caller, as
// addNewFolder relies on when it deletes it.
SyncFolder* FolderModelSync::addFolder(SyncFolder* folder)
{
    if (!folder)
        return nullptr;
    // No two folders of the account pair the same cloud folder or nested
    // ones, whoever adds them: their rows would be one and the same.
    const QString refusal = FolderPairingRule::check(
        FolderPairingRule::placeOf(folder), folder->isSuggested() ? QString() : folder->localPath(),
        user, folder);
    if (!refusal.isEmpty()) {
        qWarning().noquote() << "FolderModelSync::addFolder: refused \"" + folder->localPath()
                                    + "\" with \"" + folder->cloudPath() + "\": " + refusal;
        return nullptr;
    }
    {
        QMutexLocker lock(&mutex);
        if (user->addFolder(folder) < 0) {
            qDebug().noquote() << "FolderModelSync::addFolder->already listed: \""
                                      + folder->localPath() + "\"";
            return nullptr;
        }
        connectFolderChanges(folder);
        folder->insertIntoDB();
        // A folder proposed by another device stays inactive until the user
        // gives it a local folder.
        if (!folder->isSuggested())
            folder->updateInactivated(false);
    }
    updateRowCount();
    updateColumnCount();
    announceUpTo(folder);
    recalculateCategorySizes();
    return folder;
}

void FolderModelSync::connectFolderChanges(SyncFolder* folder)
{
    if (!folder)
        return;
    // The unique connection lets this run again for a folder already connected without each change
    // being relayed twice.
    connect(folder, &SyncFolder::directoryChanged, this, &FolderModel::localFolderChange,
            Qt::UniqueConnection);
    connect(folder, &SyncFolder::fileChanged, this, &FolderModel::localFileChange,
            Qt::UniqueConnection);
}

// The first folder that yields an entry wins; one that contains the path but has no entry for it
// does not end the search.
SnapshotEntry* FolderModelSync::findSnapshotEntry(const QString& localPath) const
{
    QMutexLocker lock(&mutex);
    const QList<SyncFolder*> folders = user->folders();
    for (SyncFolder* folder : folders) {
        if (!folder || folder->isFavorite() || folder->localPath().isEmpty())
            continue;
        const QString relative = FolderPathRule::relativePath(localPath, folder->localPath());
        // Null means the path is not inside this folder, while empty but not null means it is the
        // folder itself. isEmpty is also true for null, so this test has to come first.
        if (relative.isNull())
            continue;
        SnapshotEntry* entry = nullptr;
        if (relative.isEmpty())
            entry = folder->snapshot() ? folder->snapshot()->rootEntry() : nullptr;
        else
            entry = folder->findEntry(relative);
        if (entry)
            return entry;
    }
    return nullptr;
}

void FolderModelSync::removeFolderIdFiles(const QString& localPath, const QString& name)
{
    // The worker's queue separates its fields with "|"; such a path is
    // cleaned up on the calling thread instead.
    if (localPath.contains(QLatin1Char('|')) || name.contains(QLatin1Char('|'))) {
        Utility::removeLocalFolderIdFiles(localPath, name, true);
        FolderMarker::setGone(localPath);
    } else
        worker.queueRemoveFolderIds(localPath, name);
}

qlonglong FolderModelSync::categorySize(Utility::FileCategory category) const
{
    // Unclassified reads the total of Other, the same place where addCategoryBytes puts files
    // outside the known categories.
    const int c = category == Utility::Unclassified ? Utility::Other : int(category);
    if (c < 0 || c >= CategoryCount)
        return 0;
    return totals[c];
}

namespace {

// Walks the tree depth first and adds only the sizes of files; a directory adds just what its
// children hold. The array needs CategoryCount elements, and the caller sets them to zero.
void addCategoryBytes(const SnapshotEntry* entry, qint64* bytes)
{
    if (entry->isFile()) {
        int category = Utility::fileCategory(entry->name());
        if (category < 0 || category >= FolderModelSync::CategoryCount)
            category = Utility::Other;
        bytes[category] += entry->size();
        return;
    }
    for (int i = 0; i < entry->childCount(); ++i)
        addCategoryBytes(entry->child(i), bytes);
}

} // namespace

void FolderModelSync::countCategoryBytes(SyncFolder* folder)
{
    if (!folder || !folder->snapshot() || !folder->snapshot()->rootEntry())
        return;
    // Counting starts from zero and then replaces the snapshot's figures, so a second count of the
    // same tree does not double them.
    qint64 bytes[CategoryCount] = {0, 0, 0, 0, 0};
    addCategoryBytes(folder->snapshot()->rootEntry(), bytes);
    for (int c = 0; c < CategoryCount; ++c)
        folder->snapshot()->setBytesByCategory(c, bytes[c]);
}

void FolderModelSync::countAfterRun()
{
    const QList<SyncFolder*> folders = user->folders();
    for (SyncFolder* folder : folders)
        countCategoryBytes(folder);
    // Queued, so the totals are summed later on the model's thread, after the figures of every
    // folder above have been written.
    QMetaObject::invokeMethod(this, &FolderModelSync::recalculateCategorySizes,
                              Qt::QueuedConnection);
}

// With two folders holding 300 and 200 bytes of one category, its total becomes 500. A folder
// without a snapshot adds nothing.
void FolderModelSync::recalculateCategorySizes()
{
    qlonglong counted[CategoryCount] = {0, 0, 0, 0, 0};
    {
        QMutexLocker lock(&mutex);
        const QList<SyncFolder*> folders = user->folders();
        for (SyncFolder* folder : folders) {
            if (!folder || !folder->snapshot())
                continue;
            for (int c = 0; c < CategoryCount; ++c)
                counted[c] += folder->snapshot()->bytesByCategory(c);
        }
    }
    for (int c = 0; c < CategoryCount; ++c) {
        totals[c] = counted[c];
        // Emitted without the lock, so a slot may call methods that take it. Totals are replaced
        // one by one: a slot that reads a later category during this signal still gets its
        // previous total.
        emit categorySizeChanged(Utility::FileCategory(c), totals[c]);
    }
}
