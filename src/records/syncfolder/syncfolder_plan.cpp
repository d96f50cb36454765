/*
 * Queues the pending actions of a folder by type number and hands them out one at a time from the
 * front. The add functions differ mainly in the number they pass to plan(), which reads the
 * matching row of the builders table to check the folder's flags, choose the end of the queue and
 * raise the right counter. giveBack() reverses that counting, while takeNextItem() leaves the
 * counters standing and only notes the size and type of the item it hands out. queuedCount() and
 * planBytes() add that noted item to what is still queued while the sync state is 5.
 */
#include "records/syncfolder/syncfolder.h"

#include "records/syncfolder/snapshot.h"

#include <QDebug>

// The sync plan: planned actions, failures and conflicts of a folder, with
// the counters of pending work. The drop model fills a plan on a worker
// thread and empties it on its own, so every operation takes the plan lock;
// the counters are atomic.

namespace {

enum Counter { UploadCounter, DownloadCounter, RemoveCounter, RenameCounter };
// Bits, so that a row can combine them with |; plan() demands every bit a row sets.
enum Needs { NeedsUpload = 1, NeedsDownload = 2, NeedsRemove = 4 };
// HeadWhenAsked follows the head argument of plan(); the other two ignore it.
enum Placement { Tail, Head, HeadWhenAsked };

const char* const notUpload = "SyncFolder: folder is not in upload mode, ignoring: ";
const char* const notDownload = "SyncFolder: folder is not in download mode, ignoring: ";
const char* const notRemove = "SyncFolder: folder is not in remove mode, ignoring: ";

// One row per item type, in type order.
struct Builder {
    const char* label;       // what dumpItemQueue logs
    const char* planned;     // logged with the path when planned; null: nothing
    int needs;               // flags the folder must have
    const char* refusal;     // logged with the path when the flags refuse
    Placement placement;
    int liveCleanUp[2];      // types of the same path taken out on a live folder; -1: none
    Counter counter;
    // When false, plan() stores the item with size 0 and leaves the byte totals alone.
    bool countsBytes;
};

// The position of a row is its type number, used as a literal in the add functions, the queue
// queries and the clean-up columns, so inserting or reordering rows changes the meaning of all of
// them. For example, row 3 cleans up types 0 and 3: on a live folder, planning a remote removal
// drops a queued upload of the same path.
const Builder builders[] = {
    { "UPLOAD", nullptr, NeedsUpload, notUpload, Tail, { -1, -1 }, UploadCounter, true },
    { "UPDATED", "Add download ", NeedsDownload, notDownload, Tail, { 1, 2 }, DownloadCounter, true },
    { "REMOVE LOCAL", "Add remove local file ", NeedsDownload | NeedsRemove, notRemove, Tail, { 1, 2 },
      RemoveCounter, false },
    { "REMOVE REMOTE", "Add remove remote file ", NeedsUpload | NeedsRemove, notRemove, Head, { 0, 3 },
      RemoveCounter, false },
    { "CREATE LOCAL FOLDER", "addCreateLocalFolder ", NeedsDownload, notDownload, HeadWhenAsked, { -1, -1 },
      DownloadCounter, false },
    { "CREATE REMOTE FOLDER", "addCreateRemoteFolder ", NeedsUpload, notUpload, HeadWhenAsked, { -1, -1 },
      UploadCounter, false },
    { "REMOVE LOCAL FOLDER", "addRemoveLocalFolder ", NeedsDownload | NeedsRemove, notDownload, Tail,
      { 4, 6 }, RemoveCounter, false },
    // No clean-up: "{}" would read as types 0 and 0 and take queued uploads
    // of the path out.
    { "REMOVE REMOTE FOLDER", "addRemoveRemoteFolder ", NeedsUpload | NeedsRemove, notUpload, Tail, { -1, -1 },
      RemoveCounter, false },
    { "RENAME REMOTE FOLDER", "addRenameRemoteFolder ", NeedsUpload, notUpload, HeadWhenAsked, { -1, -1 },
      RenameCounter, false },
    { "RENAME REMOTE", "addRenameRemoteFile ", NeedsUpload, notUpload, HeadWhenAsked, { -1, -1 }, RenameCounter,
      false },
    { "RENAME LOCAL", "addRenameLocalFile ", NeedsDownload, notDownload, HeadWhenAsked, { -1, -1 }, RenameCounter,
      false },
    { "RENAME LOCAL FOLDER", "addRenameLocalFolder ", NeedsDownload, notDownload, HeadWhenAsked, { -1, -1 },
      RenameCounter, false },
};
const int builderCount = int(sizeof builders / sizeof builders[0]);

bool cleansUp(const Builder& builder, int type)
{
    // A slot holding -1 matches nothing, since types start at 0.
    return builder.liveCleanUp[0] == type || builder.liveCleanUp[1] == type;
}

bool contains(std::initializer_list<int> types, int type)
{
    for (int t : types) {
        if (t == type)
            return true;
    }
    return false;
}

} // namespace

QString SyncPlanItem::typeLabel(int type)
{
    // Out-of-range types give a null string here, whereas plan() and giveBack() index the table
    // unchecked and need a type from 0 to 11.
    return type >= 0 && type < builderCount ? QString::fromLatin1(builders[type].label) : QString();
}

// Returns null when the folder's flags refuse the action. Otherwise the queue owns the item, and
// the returned pointer is good only until the item is taken out or deleted, which a later plan()
// for the same path may do.
SyncPlanItem* SyncFolder::plan(int type, const QString& path, qint64 size, const QString& folderId, bool head)
{
    const Builder& builder = builders[type];
    // A clause passes when its bit is not needed. Type 2 needs download and remove, so both flags
    // must be set while m_upload plays no part.
    const bool allowed = (!(builder.needs & NeedsUpload) || m_upload)
                         && (!(builder.needs & NeedsDownload) || m_download)
                         && (!(builder.needs & NeedsRemove) || m_remove);
    if (!allowed) {
        qDebug() << builder.refusal << path;
        return nullptr;
    }
    if (builder.planned) {
        if (type == 4)
            qDebug() << builder.planned << path << " folderId: " << folderId;
        else
            qDebug() << builder.planned << path;
    }

    // One lock spans clean-up and insertion, so no other thread finds the queue with the old item
    // gone and the new one not yet in.
    QMutexLocker lock(&m_planMutex);
    if (m_syncMethod == 1 && builder.liveCleanUp[0] >= 0) {
        // A live folder plans the latest change of a path only: what was
        // planned for it before is taken out and uncounted.
        for (auto it = m_plan.begin(); it != m_plan.end();) {
            SyncPlanItem* queued = *it;
            if (queued->path() == path && cleansUp(builder, queued->type())) {
                // Must come before the delete, because it reads the type and size of the item.
                giveBack(queued);
                delete queued;
                // erase() already returns the following position, so only the other branch
                // advances.
                it = m_plan.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Size 0 for actions that transfer nothing keeps them out of the sum in planBytes().
    auto* item = new SyncPlanItem(path, builder.countsBytes ? size : 0, type, folderId);
    // Items put at the head come out in reverse order of adding: A, then B, both at the head,
    // gives B first.
    const bool atHead = builder.placement == Head || (builder.placement == HeadWhenAsked && head);
    if (atHead)
        m_plan.prepend(item);
    else
        m_plan.append(item);

    switch (builder.counter) {
    case UploadCounter:
        ++m_uploadCount;
        // The same amount is stored in the item, so giveBack() later subtracts exactly what was
        // added here.
        if (builder.countsBytes)
            m_uploadBytes += size;
        break;
    case DownloadCounter:
        ++m_downloadCount;
        if (builder.countsBytes)
            m_downloadBytes += size;
        break;
    case RemoveCounter:
        ++m_removeCount;
        break;
    case RenameCounter:
        ++m_renameCount;
        break;
    }
    return item;
}

// The mirror of the counting in plan(); a change to one switch needs the same change in the other.
// Call it once per item, as a second call would subtract the same item again.
void SyncFolder::giveBack(const SyncPlanItem* item)
{
    const Builder& builder = builders[item->type()];
    switch (builder.counter) {
    case UploadCounter:
        --m_uploadCount;
        if (builder.countsBytes)
            m_uploadBytes -= item->size();
        break;
    case DownloadCounter:
        --m_downloadCount;
        if (builder.countsBytes)
            m_downloadBytes -= item->size();
        break;
    case RemoveCounter:
        --m_removeCount;
        break;
    case RenameCounter:
        --m_renameCount;
        break;
    }
}

SyncPlanItem* SyncFolder::addUpload(const QString& path, qint64 size)
{
    return plan(0, path, size, QString(), false);
}

SyncPlanItem* SyncFolder::addDownload(const QString& path, qint64 size)
{
    return plan(1, path, size, QString(), false);
}

SyncPlanItem* SyncFolder::addRemoveLocalFile(const QString& path)
{
    return plan(2, path, 0, QString(), false);
}

SyncPlanItem* SyncFolder::addRemoveRemoteFile(const QString& path)
{
    // The row for type 3 says Head, so the removal goes to the front whatever is passed here.
    return plan(3, path, 0, QString(), true);
}

SyncPlanItem* SyncFolder::addCreateLocalFolder(const QString& path, const QString& folderId, bool head)
{
    // The only type planned with a folder id; the other add functions pass an empty one.
    return plan(4, path, 0, folderId, head);
}

SyncPlanItem* SyncFolder::addCreateRemoteFolder(const QString& path, bool head)
{
    return plan(5, path, 0, QString(), head);
}

SyncPlanItem* SyncFolder::addRemoveLocalFolder(const QString& path)
{
    return plan(6, path, 0, QString(), false);
}

SyncPlanItem* SyncFolder::addRemoveRemoteFolder(const QString& path)
{
    return plan(7, path, 0, QString(), false);
}

SyncPlanItem* SyncFolder::addRenameRemoteFolder(const QString& path, bool head)
{
    return plan(8, path, 0, QString(), head);
}

SyncPlanItem* SyncFolder::addRenameRemoteFile(const QString& path, bool head)
{
    return plan(9, path, 0, QString(), head);
}

SyncPlanItem* SyncFolder::addRenameLocalFile(const QString& path, bool head)
{
    return plan(10, path, 0, QString(), head);
}

SyncPlanItem* SyncFolder::addRenameLocalFolder(const QString& path, bool head)
{
    return plan(11, path, 0, QString(), head);
}

void SyncFolder::addConflict(const QString& path, int conflictCode)
{
    SnapshotEntry* entry = m_snapshot ? m_snapshot->findEntry(path) : nullptr;
    // Only code 1 falls back to the local snapshot. With any other code, a path missing from
    // m_snapshot records no conflict.
    if (!entry && conflictCode == 1 && m_localSnapshot)
        entry = m_localSnapshot->findEntry(path);
    if (!entry)
        return;
    QMutexLocker lock(&m_planMutex);
    m_conflicts.append(new SyncPlanConflict(entry, conflictCode));
}

QList<SyncPlanConflict*> SyncFolder::conflicts() const
{
    QMutexLocker lock(&m_planMutex);
    // The list is a copy and can be walked without the lock, but its pointers still refer to the
    // same conflict objects.
    return m_conflicts;
}

// Ownership of the item passes to the caller. An empty queue gives null and leaves the noted size
// and type of the previous item in place.
SyncPlanItem* SyncFolder::takeNextItem()
{
    QMutexLocker lock(&m_planMutex);
    if (m_plan.isEmpty())
        return nullptr;
    SyncPlanItem* item = m_plan.takeFirst();
    // Noted under the same lock as the removal, so a count cannot fall between the item leaving
    // the queue and being noted as executing.
    m_executingItemSize = item->size();
    m_executingItemType = item->type();
    return item;
}

// The queue becomes the owner of the item. No counter is raised, which suits an item from
// takeNextItem(), whose count is still standing; a new item belongs in plan() instead.
void SyncFolder::prependItem(SyncPlanItem* item)
{
    if (!item)
        return;
    QMutexLocker lock(&m_planMutex);
    m_plan.prepend(item);
}

void SyncFolder::clearItemQueue()
{
    QMutexLocker lock(&m_planMutex);
    qDeleteAll(m_plan);
    // qDeleteAll() leaves the dead pointers in the list, so it has to be emptied before the lock
    // is released.
    m_plan.clear();
}

void SyncFolder::dumpItemQueue() const
{
    QMutexLocker lock(&m_planMutex);
    for (const SyncPlanItem* item : m_plan)
        qDebug() << " SyncPlanItem: " << SyncPlanItem::typeLabel(item->type()) << " | " << item->path();
}

int SyncFolder::itemCount() const
{
    QMutexLocker lock(&m_planMutex);
    return m_plan.size();
}

bool SyncFolder::hasItems() const
{
    // itemCount() takes the plan lock, so do not call this while holding it. The answer can be
    // outdated at once; a consumer still has to check takeNextItem() for null.
    return itemCount() > 0;
}

bool SyncFolder::containsItem(const QString& path) const
{
    QMutexLocker lock(&m_planMutex);
    for (const SyncPlanItem* item : m_plan) {
        if (item->path() == path)
            return true;
    }
    return false;
}

bool SyncFolder::moveItemToFront(const QString& path)
{
    QMutexLocker lock(&m_planMutex);
    for (int i = 0; i < m_plan.size(); ++i) {
        if (m_plan.at(i)->path() == path) {
            // Only the first match moves and the others keep their order: A, B, C with C asked for
            // becomes C, A, B. Without a match the queue stays as it was.
            m_plan.move(i, 0);
            return true;
        }
    }
    return false;
}

void SyncFolder::removeDownloads()
{
    QMutexLocker lock(&m_planMutex);
    for (auto it = m_plan.begin(); it != m_plan.end();) {
        // Affects waiting downloads only; one already handed out by takeNextItem() is no longer in
        // the list.
        if ((*it)->type() == 1) {
            delete *it;
            it = m_plan.erase(it);
        } else {
            ++it;
        }
    }
}

int SyncFolder::queuedCount(std::initializer_list<int> types) const
{
    QMutexLocker lock(&m_planMutex);
    int count = 0;
    for (const SyncPlanItem* item : m_plan) {
        if (contains(types, item->type()))
            ++count;
    }
    // The item being carried out counts while the drop model executes it.
    if (m_syncState == 5 && contains(types, m_executingItemType))
        ++count;
    return count;
}

int SyncFolder::queuedUploadCount() const
{
    return queuedCount({ 0 });
}

int SyncFolder::queuedDownloadCount() const
{
    return queuedCount({ 1 });
}

int SyncFolder::queuedRenameCount() const
{
    // Remote renames only, of folders and files; the local ones, types 10 and 11, are left out.
    return queuedCount({ 8, 9 });
}

int SyncFolder::queuedRemoveCount() const
{
    // Counts removals on the remote side, files and folders; local removals, types 2 and 6, are
    // left out.
    return queuedCount({ 3, 7 });
}

// Adds up the items themselves rather than reading the byte counters. A queued upload of 300
// bytes, a removal and an executing download of 200 give 500 in sync state 5, and 300 in other
// states.
qint64 SyncFolder::planBytes() const
{
    QMutexLocker lock(&m_planMutex);
    qint64 bytes = 0;
    for (const SyncPlanItem* item : m_plan)
        bytes += item->size();
    if (m_syncState == 5)
        bytes += m_executingItemSize;
    return bytes;
}
