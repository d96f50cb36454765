// The two analyses of the folder analysis worker: a folder's changes,
// reduced to SnapshotDiffs, turned into items of its sync plan.

#include "engine/drop/analyzefolderdb.h"

#include "engine/controllers/shareaccess.h"

#include "engine/drop/snapshotcompare.h"
#include "engine/drop/snapshotdiff.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/syncfolder/syncplanitem.h"
#include "foundation/utils/utility.h"

#include <QDebug>

namespace {

using K = SnapshotDiffEntry;

bool isAddedOrUpdated(const SnapshotDiffEntry* change)
{
    return change->isAdded() || change->isUpdated();
}

// Passes a null snapshot through as a null entry, so callers can hand over folder->localSnapshot()
// or folder->remoteSnapshot() without a check of their own.
SnapshotEntry* entryAt(Snapshot* snapshot, const QString& path)
{
    return snapshot ? snapshot->findEntry(path) : nullptr;
}

}

// The returned diff is never null and belongs to the caller, who has to delete it. When the
// analysis is stopped, there is no compared snapshot, or the two root names differ, it comes back
// with no comparison done. A diff without entries is therefore no proof that nothing has changed,
// and callers check stopRightNow() before they read it. main is used unchecked and must not be
// null.
SnapshotDiff* AnalyzeFolderDB::buildSnapshotDiff(Snapshot* main, Snapshot* compared,
                                                 Snapshot* third, bool remote, int mode,
                                                 const SyncFolder* folder)
{
    // A missing snapshot counts as 0: with 300 files in compared and no third, the diff is made
    // with 300.
    const qint64 files = (compared ? compared->files() : 0) + (third ? third->files() : 0);
    auto* diff = new SnapshotDiff(main, int(files));
    if (stopRightNow(main) || !compared
        || main->rootEntry()->name() != compared->rootEntry()->name())
        return diff;
    SnapshotEntry* thirdRoot = third ? third->rootEntry() : nullptr;
    if (remote)
        compareDirectoriesRemote(diff, main->rootEntry(), compared->rootEntry(), thirdRoot, mode);
    else
        compareDirectoriesLocal(diff, main->rootEntry(), compared->rootEntry(), thirdRoot, mode,
                                folder);
    return diff;
}

// Takes a null item, so the result of an add call can be passed straight in. All three entries are
// looked up at the same path, which suits uploads, downloads and removals; renames need
// linkRenameItem(). A side that has no entry at the path gets a null link.
void AnalyzeFolderDB::linkItem(SyncFolder* folder, SyncPlanItem* item, const QString& path) const
{
    if (!item)
        return;
    item->setEntry(folder->findEntry(path));
    item->setLocalEntry(entryAt(folder->localSnapshot(), path));
    item->setRemoteEntry(entryAt(folder->remoteSnapshot(), path));
}

// Gives an upload item its checksum and its links. False means that the analysis was stopped, and
// the planners hand it up so that the loops end. A null item has nothing to fill in and counts as
// success.
bool AnalyzeFolderDB::uploadSteps(SyncFolder* folder, SyncPlanItem* item, const QString& path)
{
    if (!item)
        return true;
    // The stop is checked after the checksum, so a result from an analysis stopped in the meantime
    // reaches neither the snapshot nor the item.
    const QString checksum = fileChecksum(folder->localPath(), path, folder->snapshot());
    if (stopRightNow(folder->snapshot()))
        return false;
    // The local snapshot gets the same checksum as the item, if it has an entry at this path.
    if (SnapshotEntry* local = entryAt(folder->localSnapshot(), path))
        local->setChecksum(checksum);
    linkItem(folder, item, path);
    item->setChecksum(checksum);
    return true;
}

// The links of a rename item: the main entry at the path, and on the side
// that keeps the old name the entry at the main entry's path as it will be.
void AnalyzeFolderDB::linkRenameItem(SyncFolder* folder, SyncPlanItem* item, const QString& path,
                                     bool localSide) const
{
    if (!item)
        return;
    // Without a main entry there is no second path to use, and both sides are looked up at the
    // given one.
    SnapshotEntry* entry = folder->findEntry(path);
    const QString renamedPath = entry ? entry->relativePath(false) : path;
    item->setEntry(entry);
    // Callers pass true for a local rename that is to be repeated in the cloud, and false for a
    // cloud rename that is to be repeated locally.
    if (localSide) {
        item->setLocalEntry(entryAt(folder->localSnapshot(), renamedPath));
        item->setRemoteEntry(entryAt(folder->remoteSnapshot(), path));
    } else {
        item->setLocalEntry(entryAt(folder->localSnapshot(), path));
        item->setRemoteEntry(entryAt(folder->remoteSnapshot(), renamedPath));
    }
}

// Plans a local change that has no partner on the cloud side. AnalyzeHotsyncFolder() passes live
// as true: deletions then go through to the cloud whatever the remove mode, and the Replace right
// is not asked for here. The result is false only when uploadSteps() was stopped.
bool AnalyzeFolderDB::planLocalAlone(SyncFolder* folder, SnapshotDiffEntry* change, bool live)
{
    const QString& path = change->path();
    // Outside live use both conditions must hold. With remove mode on but folder mode 1 the result
    // is false, so a file deleted locally is downloaded again instead of being removed from the
    // cloud.
    const bool removeAllowed = live || (folder->removeMode() && folder->folderMode() != 1);
    if (isAddedOrUpdated(change)) {
        if (change->isFolder()) {
            folder->addCreateRemoteFolder(path, false);
            return true;
        }
        // Only an update is held back by a missing Replace right, since it would overwrite the
        // cloud file; an added file goes on to the upload. No cloud change exists here, so the
        // conflict code is built from a fixed pair of kinds.
        if (!live && !ShareAccess::allows(folder, ShareAccess::Replace) && change->isUpdated()) {
            folder->addConflict(path, SnapshotDiff::conflictCode(K::UPDATED, K::ADDED));
            return true;
        }
        return uploadSteps(folder, folder->addUpload(path, change->size()), path);
    }
    if (change->isDeleted()) {
        // A deletion is either carried over to the cloud or undone by fetching the item back,
        // depending on removeAllowed.
        if (change->isFile()) {
            SyncPlanItem* item = removeAllowed ? folder->addRemoveRemoteFile(path)
                                               : folder->addDownload(path, change->size());
            linkItem(folder, item, path);
        } else if (removeAllowed) {
            linkItem(folder, folder->addRemoveRemoteFolder(path), path);
        } else if (SyncPlanItem* item = folder->addCreateLocalFolder(path, change->folderId(), true)) {
            // The folder is gone locally, so only the cloud entry is linked.
            item->setRemoteEntry(entryAt(folder->remoteSnapshot(), path));
        }
        return true;
    }
    if (change->isRename()) {
        SyncPlanItem* item = change->isFile() ? folder->addRenameRemoteFile(path, false)
                                              : folder->addRenameRemoteFolder(path, live);
        linkRenameItem(folder, item, path, true);
    }
    return true;
}

// Plans a cloud change that has no partner on the local side, the mirror of planLocalAlone(). It
// too returns false only when an upload's checksum step was stopped.
bool AnalyzeFolderDB::planRemoteAlone(SyncFolder* folder, SnapshotDiffEntry* change)
{
    const QString& path = change->path();
    // Looser than the rule for local deletions: either condition is enough. With remove mode off
    // and folder mode 1, a file deleted in the cloud is removed locally, while planLocalAlone()
    // would download a file that was deleted locally.
    const bool removeAllowed = folder->removeMode() || folder->folderMode() != 0;
    if (change->isDeleted()) {
        if (change->isFile()) {
            // Where removal is not allowed the local copy wins, and the file is uploaded again or
            // the folder is created in the cloud again.
            if (removeAllowed)
                linkItem(folder, folder->addRemoveLocalFile(path), path);
            else
                return uploadSteps(folder, folder->addUpload(path, change->size()), path);
        } else if (removeAllowed) {
            linkItem(folder, folder->addRemoveLocalFolder(path), path);
        } else {
            folder->addCreateRemoteFolder(path, true);
        }
    } else if (change->isRename()) {
        SyncPlanItem* item = change->isFile() ? folder->addRenameLocalFile(path, false)
                                              : folder->addRenameLocalFolder(path, false);
        linkRenameItem(folder, item, path, false);
    } else if (change->isFile()) {
        // Whatever is neither deleted nor renamed is handled as added or updated from here on,
        // without a further test of its kind.
        linkItem(folder, folder->addDownload(path, change->size()), path);
    } else if (SyncPlanItem* item = folder->addCreateLocalFolder(path, change->folderId(), false)) {
        item->setRemoteEntry(entryAt(folder->remoteSnapshot(), path));
    }
    return true;
}

// Plans one item's changes when both sides have one. The branches are tested in order, and each
// relies on the earlier ones having returned. Both entries stay the caller's, who drops them
// afterwards; false means that an upload was stopped.
bool AnalyzeFolderDB::planPair(SyncFolder* folder, SnapshotDiffEntry* local,
                               SnapshotDiffEntry* remote)
{
    const QString& localPath = local->path();
    // The two paths can differ: AnalyzeSyncFolder() finds the cloud change under the main entry's
    // iname when that is not its name.
    const QString& remotePath = remote->path();
    // Both sides agree, so no plan item is needed. The entry is taken out of both snapshots here,
    // and the signal announces its removal.
    if (local->isDeleted() && remote->isDeleted()) {
        emit removeEntry(folder, localPath);
        if (folder->remoteSnapshot())
            folder->remoteSnapshot()->removeByPath(remotePath);
        if (folder->localSnapshot())
            folder->localSnapshot()->removeByPath(localPath);
        return true;
    }
    // A local addition or update wins over a cloud deletion, whatever the remove mode.
    if (isAddedOrUpdated(local) && remote->isDeleted()) {
        if (local->isFile())
            return uploadSteps(folder, folder->addUpload(localPath, local->size()), localPath);
        folder->addCreateRemoteFolder(localPath, false);
        return true;
    }
    if (local->isRename() && isAddedOrUpdated(remote)) {
        qDebug() << "Loc: renamed, quorvel: upd/add";
        SyncPlanItem* item = local->isFile() ? folder->addRenameRemoteFile(localPath, false)
                                             : folder->addRenameRemoteFolder(localPath, false);
        SnapshotEntry* renamed = local->entry();
        if (item) {
            // The links come first because they are looked up by path; the names of the entries
            // are changed only after that.
            linkRenameItem(folder, item, localPath, true);
            if (remote->entry() && renamed)
                remote->entry()->setName(renamed->newName());
        }
        // Runs even if no item was added, so the entry goes back to its iname in both cases.
        if (renamed)
            renamed->setName(renamed->iname());
        return true;
    }
    if (local->isRename() && remote->isDeleted()) {
        // With the cloud file gone there is nothing left to rename there, so the file is uploaded
        // at its local path. A folder takes two items instead: removal at the cloud change's path,
        // then creation in the cloud at the local path.
        if (remote->isFile())
            return uploadSteps(folder, folder->addUpload(localPath, local->size()), localPath);
        linkItem(folder, folder->addRemoveLocalFolder(remotePath), remotePath);
        folder->addCreateRemoteFolder(localPath, false);
        return true;
    }
    if (local->isRename() && remote->isRename())
        return true;
    // The counterpart of the case above for cloud changes: the cloud's addition or update wins
    // over the local deletion.
    if (local->isDeleted() && isAddedOrUpdated(remote)) {
        if (remote->isFile()) {
            linkItem(folder, folder->addDownload(remotePath, remote->size()), remotePath);
        } else if (SyncPlanItem* item =
                       folder->addCreateLocalFolder(remotePath, remote->folderId(), false)) {
            item->setRemoteEntry(entryAt(folder->remoteSnapshot(), remotePath));
        }
        return true;
    }
    if (isAddedOrUpdated(local) && isAddedOrUpdated(remote)) {
        const int code = SnapshotDiff::conflictCode(local->kind(), remote->kind());
        // Files changed on both sides become a conflict with the code for the two kinds. Folders
        // do not: code 1 adds a local folder item linked to both snapshots, and with another code
        // nothing is planned.
        if (local->isFile()) {
            folder->addConflict(localPath, code);
        } else if (code == 1) {
            if (SyncPlanItem* item = folder->addCreateLocalFolder(localPath, remote->folderId(), false)) {
                item->setLocalEntry(entryAt(folder->localSnapshot(), localPath));
                item->setRemoteEntry(entryAt(folder->remoteSnapshot(), localPath));
            }
        }
        return true;
    }
    // A cloud rename against any other local change.
    if (local->isFile())
        folder->addConflict(localPath, SnapshotDiff::conflictCode(local->kind(), K::RENAME));
    return true;
}

static bool hasNoDot(const QString& path)
{
    return !path.contains(QLatin1Char('.'));
}

// Works through the local changes first, pairing each with the cloud change at the same path, and
// then through the cloud changes that are left. Both diffs belong to this method, as does each
// entry once it is taken from its list, so every way out after they are built has to call
// release().
void AnalyzeFolderDB::AnalyzeSyncFolder(SyncFolder* folder)
{
    Snapshot* main = beginFolderAnalysis(folder);
    if (!main)
        return;
    Snapshot* local = folder->localSnapshot();
    Snapshot* remote = folder->remoteSnapshot();
    // Both diffs are made against the main snapshot, with the local and cloud snapshots swapping
    // the roles of compared and third.
    SnapshotDiff* localDiff =
        buildSnapshotDiff(main, local, remote, false, folder->folderMode(), folder);
    SnapshotDiff* remoteDiff = buildSnapshotDiff(main, remote, local, true, folder->folderMode(), folder);
    auto release = [&]() {
        delete localDiff;
        delete remoteDiff;
    };
    // A stop during the comparison can leave a diff incomplete, so neither may be read before this
    // check.
    if (stopRightNow(main)) {
        release();
        return;
    }
    qDebug().noquote() << "Diffs for folder: " << '"' + folder->localPath() + '"';

    while (!localDiff->isEmpty()) {
        if (stopRightNow(main)) {
            release();
            return;
        }
        SnapshotDiffEntry* l = localDiff->diffs().takeFirst();
        QString lookup = l->path();
        SnapshotEntry* mainEntry = main->findEntry(l->path());
        // The cloud change is looked up under the iname where it differs from the name. For
        // "docs/new.txt" with iname "old.txt" the lookup is "docs/old.txt"; for "new.txt" at the
        // top level lastIndexOf() gives -1, left(0) is empty and the lookup is "old.txt".
        if (mainEntry && !mainEntry->iname().isEmpty() && mainEntry->iname() != mainEntry->name())
            lookup = l->path().left(l->path().lastIndexOf(QLatin1Char('/')) + 1) + mainEntry->iname();
        SnapshotDiffEntry* r = remoteDiff->findByPath(lookup);
        bool alone = !r;
        // A local file and a cloud folder share one path. The file gives way: "notes" becomes
        // "notes.file" on disk, in its entry and in the change, and is then planned alone. The
        // folder's change stays in remoteDiff for the second loop.
        if (r && r->isFolder() && l->isFile() && hasNoDot(l->path())) {
            qWarning().noquote() << "File and folder conflict: Folder: " + r->path();
            qWarning().noquote() << "File and folder conflict: File: " + l->path();
            if (SnapshotEntry* entry = l->entry()) {
                const QString newName = entry->name() + QStringLiteral(".file");
                // The file is renamed on disk before its entry, because relativePath() has to give
                // the path it still has there.
                Utility::changeFileName(folder->localPath(), entry->relativePath(false), newName);
                entry->setName(newName);
            }
            l->setPath(l->path() + QStringLiteral(".file"), l->folderFlag());
            alone = true;
        } else if (r && r->isFile() && l->isFolder() && hasNoDot(r->path()) && r->entry()) {
            qWarning().noquote() << "File and folder conflict: Folder: " + l->path();
            qWarning().noquote() << "File and folder conflict: File: " + r->path();
            SnapshotEntry* cloudFile = r->entry();
            const QString newName = cloudFile->name() + QStringLiteral(".file");
            const QString cloudPath = SnapshotCompare::namePath(cloudFile);
            r->setPath(l->path() + QStringLiteral(".file"), r->folderFlag());
            folder->addRenameRemoteFile(cloudPath, true);
            SnapshotEntry* entry = folder->findEntry(cloudPath);
            // The main snapshot may not know the cloud file yet; an entry is then added to hold
            // its ids and both of its names.
            if (!entry)
                entry = folder->addFilePath(cloudPath, cloudFile->size(), cloudFile->modified());
            if (entry) {
                entry->setDocumentId(cloudFile->documentId());
                entry->setFolderId(cloudFile->folderId());
                entry->setIname(cloudFile->name());
                entry->setNewName(newName);
            }
            // Has to come last: cloudPath and the iname above are taken from the entry while it
            // still has its old name.
            cloudFile->setName(newName);
            alone = true;
        }
        bool goOn = true;
        if (alone) {
            goOn = planLocalAlone(folder, l, false);
        } else {
            goOn = planPair(folder, l, r);
            // Comes after planPair(), which reads r. Left in the list, the change would be planned
            // a second time by the second loop.
            remoteDiff->removeDiff(r);
        }
        // Deleted before goOn is looked at, so the entry is freed on both ways.
        delete l;
        if (!goOn) {
            release();
            return;
        }
    }

    // What remains are cloud changes without a local one, and those set apart by a file and folder
    // clash.
    while (!remoteDiff->isEmpty()) {
        if (stopRightNow(main)) {
            release();
            return;
        }
        SnapshotDiffEntry* r = remoteDiff->diffs().takeFirst();
        const bool goOn = planRemoteAlone(folder, r);
        delete r;
        if (!goOn) {
            release();
            return;
        }
    }
    release();
}

// Plans the local changes only, in live mode; the cloud snapshot serves just as the third side of
// the comparison, and no cloud diff is built.
void AnalyzeFolderDB::AnalyzeHotsyncFolder(SyncFolder* folder, SyncPlanItem* item)
{
    Q_UNUSED(item);
    Snapshot* main = beginFolderAnalysis(folder);
    if (!main)
        return;
    Snapshot* remote = folder->remoteSnapshot();
    SnapshotDiff* diff = buildSnapshotDiff(main, folder->localSnapshot(), remote, false,
                                           folder->folderMode(), folder);
    if (stopRightNow(main)) {
        delete diff;
        return;
    }
    qDebug().noquote() << "Diffs in folder: " << '"' + folder->localPath() + '"';
    qDebug() << "Dumping local diff";
    diff->dump();
    while (!diff->isEmpty()) {
        // Leaves the loop instead of returning, so that the one delete below serves each way out
        // of it.
        if (stopRightNow(main))
            break;
        SnapshotDiffEntry* l = diff->diffs().takeFirst();
        const bool goOn = planLocalAlone(folder, l, true);
        delete l;
        if (!goOn)
            break;
    }
    delete diff;
}
