// Direct comparison of a sync folder's three trees, level by level, into the
// folder's sync plan: compareDirectories for the whole folder and
// compareHotsyncDirectories for the live changes of one sub-folder.

#include "engine/drop/analyzefolderdb.h"

#include "engine/drop/snapshotcompare.h"
#include "engine/drop/snapshotdiff.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/syncfolder/syncplanitem.h"

#include <QDebug>

// Walks one folder level of the main tree, the local scan and the cloud listing together and adds
// the steps that settle their differences to the folder's plan. compareLevel takes the old entries
// first, then the local children, then (unless live) the cloud children, and last the candidates
// still unexplained. comparePresentPair decides entries that both sides hold, and detectMoves
// turns a candidate into a rename when a local child matches it. The passes share the found flags
// on local and cloud entries, so their order matters. The main tree itself is edited along the
// way.
struct AnalyzeFolderDB::Level
{
    SyncFolder* folder;
    SnapshotEntry* old;
    SnapshotEntry* local;
    SnapshotEntry* remote;
    // Holds for this level alone: the recursion into sub-folders goes through compareDirectories,
    // which passes false.
    bool live;
    // Old entries gone locally whose cloud copy is still there: moves or
    // removals, told apart in the second pass.
    QList<SnapshotEntry*> candidates;
};

static QString pathOf(const SnapshotEntry* entry)
{
    return entry->relativePath(false);
}

static void link(SyncPlanItem* item, SnapshotEntry* entry, SnapshotEntry* local,
                 SnapshotEntry* remote)
{
    // The plan's add calls can yield null, so callers may hand their result straight in without
    // testing it.
    if (!item)
        return;
    item->setEntry(entry);
    item->setLocalEntry(local);
    item->setRemoteEntry(remote);
}

static void removeFromOld(SnapshotEntry* old, SnapshotEntry* child)
{
    // A folder's descendants are cleared before the folder itself is taken out of old.
    if (!child->isFile())
        SnapshotEntry::deleteDescendants(child);
    old->deleteChild(child);
}

void AnalyzeFolderDB::compareDirectories(SyncFolder* folder, SnapshotEntry* old,
                                         SnapshotEntry* local, SnapshotEntry* remote)
{
    compareLevel(folder, old, local, remote, false);
}

void AnalyzeFolderDB::compareHotsyncDirectories(SyncFolder* folder, SnapshotEntry* old,
                                                SnapshotEntry* local, SnapshotEntry* remote)
{
    compareLevel(folder, old, local, remote, true);
}

QString AnalyzeFolderDB::localChecksum(SyncFolder* folder, SnapshotEntry* entry)
{
    return fileChecksum(folder->localPath(), pathOf(entry), folder->snapshot());
}

void AnalyzeFolderDB::planUploadOf(SyncFolder* folder, SnapshotEntry* c, SnapshotEntry* l,
                                   SnapshotEntry* r, const char* label)
{
    // The step is asked for first, so no checksum is worked out for an upload the plan did not
    // take. The checksum then goes to both the local entry and the step.
    SyncPlanItem* item = folder->addUpload(pathOf(l), l->size());
    if (!item)
        return;
    const QString checksum = localChecksum(folder, l);
    qDebug().noquote() << label << pathOf(l);
    l->setChecksum(checksum);
    item->setChecksum(checksum);
    link(item, c, l, r);
}

// Both sides still hold the old entry c. True when c was removed from old.
bool AnalyzeFolderDB::comparePresentPair(Level& level, SnapshotEntry* c, SnapshotEntry* l,
                                         SnapshotEntry* r)
{
    SyncFolder* folder = level.folder;
    // Marks both entries as settled, which keeps the later passes from treating them as new.
    l->setFound(true);
    r->setFound(true);
    if (!c->isFile()) {
        // Folders match by cloud id, so a differing iname means a rename in the cloud. The live
        // pass does not act on that and simply descends.
        if (level.live || r->iname() == c->iname()) {
            compareDirectories(folder, c, l, r);
            return false;
        }
        // The new name is set before the step is added and stays through the recursion. It is
        // cleared only afterwards, and only when the plan gave no item.
        c->setNewName(r->name());
        SyncPlanItem* item = folder->addRenameLocalFolder(pathOf(r), false);
        link(item, c, l, r);
        compareDirectories(folder, c, l, r);
        if (!item)
            c->setNewName(QString());
        return false;
    }
    const bool changedLocally = SnapshotCompare::fileChanged(c, l);
    // The live pass uploads a changed file without comparing the cloud's content, so it records no
    // conflict here.
    if (level.live) {
        if (changedLocally)
            planUploadOf(folder, c, l, r, "Local Updated addUpload");
        return false;
    }
    // With an unchanged name, the two flags choose the step: only the cloud changed gives a
    // download, only the disk changed gives an upload, both changed give a conflict, and neither
    // gives nothing.
    const bool sameInCloud = SnapshotCompare::sameContent(r->checksum(), c->checksum());
    if (r->iname() == c->iname()) {
        if (!changedLocally && !sameInCloud)
            link(folder->addDownload(pathOf(r), r->size()), c, l, r);
        else if (changedLocally && sameInCloud)
            planUploadOf(folder, c, l, r, "Local Updated addUpload");
        else if (changedLocally)
            folder->addConflict(pathOf(l),
                                SnapshotDiff::conflictCode(SnapshotDiffEntry::UPDATED,
                                                           SnapshotDiffEntry::UPDATED));
        return false;
    }
    // Given a new name in the cloud.
    if (changedLocally) {
        // Renamed in the cloud and edited on disk, the file splits in two. If a.txt became b.txt
        // in the cloud while a.txt was edited here, b.txt is downloaded and a.txt is uploaded as a
        // new file. The old entry is gone by then, so both steps are linked without it.
        level.old->deleteChild(c);
        link(folder->addDownload(pathOf(r), r->size()), nullptr, nullptr, r);
        planUploadOf(folder, nullptr, l, nullptr, "Renamed->updated addUpload");
        return true;
    }
    c->setNewName(r->name());
    SyncPlanItem* item = folder->addRenameLocalFile(pathOf(r), false);
    link(item, c, l, r);
    if (!item)
        c->setNewName(QString());
    return false;
}

// Looks for a candidate that l could be under a new name; the first match wins and leaves the
// candidate list, so the last pass does not plan its removal. A name already used at this cloud
// level rules the rename out.
void AnalyzeFolderDB::detectMoves(Level& level, SnapshotEntry* l)
{
    SyncFolder* folder = level.folder;
    QString fileChecksumOfL;
    bool fileChecksumDone = false;
    for (int i = 0; i < level.candidates.size(); ++i) {
        SnapshotEntry* d = level.candidates.at(i);
        if (d->isFile() != l->isFile())
            continue;
        const bool takenInCloud = level.remote && level.remote->findChildByName(l->name(), false);
        SnapshotEntry* e = level.remote
                               ? level.remote->findByCloudId(d->documentId(), d->folderId(), false)
                               : nullptr;
        if (d->isFile()) {
            // Time and size are compared first because they are cheap; the checksum of l is worked
            // out at most once, however many candidates pass that test.
            if (SnapshotCompare::timeText(d->modified()) != SnapshotCompare::timeText(l->modified())
                || d->size() != l->size())
                continue;
            if (!fileChecksumDone) {
                fileChecksumOfL = localChecksum(folder, l);
                fileChecksumDone = true;
            }
            if (!SnapshotCompare::sameContent(fileChecksumOfL, d->checksum()) || takenInCloud)
                continue;
            level.candidates.removeAt(i);
            d->setSkip(false);
            // The source path is read before the new name is set on the entry.
            const QString from = SnapshotCompare::namePath(d);
            d->setNewName(l->name());
            SyncPlanItem* item = folder->addRenameRemoteFile(from, false);
            link(item, d, l, e);
            if (!item)
                d->setNewName(QString());
            l->setFound(true);
            return;
        }
        const QString created = localChecksum(folder, l);
        // Folders are matched by plain equality of the stored checksum value, and an empty value
        // never counts as a match.
        if (created.isEmpty() || created != d->checksum() || takenInCloud)
            continue;
        level.candidates.removeAt(i);
        const QString from = level.live ? SnapshotCompare::namePath(d) : pathOf(d);
        d->setNewName(l->name());
        SyncPlanItem* item = folder->addRenameRemoteFolder(from, false);
        link(item, d, l, e);
        const QString cloudName = e ? e->name() : QString();
        // The cloud entry bears the local name only while the contents are compared, and gets its
        // own name back afterwards even if the recursion ended early.
        if (e)
            e->setName(l->name());
        l->setFound(true);
        compareDirectories(folder, d, l, e);
        if (e)
            e->setName(cloudName);
        if (!item)
            d->setNewName(QString());
        return;
    }
}

// old, local and remote may each be null, and the loop over a missing tree is then skipped. With
// only local given, for instance, the children become uploads and new cloud folders; with only
// remote given, they become downloads and new local folders.
void AnalyzeFolderDB::compareLevel(SyncFolder* folder, SnapshotEntry* old, SnapshotEntry* local,
                                   SnapshotEntry* remote, bool live)
{
    Snapshot* main = folder->snapshot();
    if (stopRightNow(main))
        return;
    Level level{folder, old, local, remote, live, {}};
    const int mode = folder->folderMode();

    // The index moves on only when the entry stays in old. A branch that removes c continues
    // without the increment, because the next child has then slid into its place.
    for (int i = 0; old && i < old->childCount();) {
        if (stopRightNow(main))
            return;
        SnapshotEntry* c = old->child(i);
        SnapshotEntry* l = local ? local->findMatchingChild(c, false, false, false) : nullptr;
        if (c->skip()) {
            // A skipped entry is forgotten only when a cloud level is given and neither side has
            // it any more; without a cloud level it stays.
            if (!l && remote && !remote->findMatchingChild(c, false, false, true)) {
                qDebug().noquote() << "compareDirectories->Skip file (& Remove): " + pathOf(c);
                removeFromOld(old, c);
                continue;
            }
            if (!l)
                qDebug().noquote() << "compareDirectories->Skip file: " + pathOf(c);
            ++i;
            continue;
        }
        // The lookup uses ids rather than the name, so an entry renamed in the cloud is still
        // found.
        SnapshotEntry* r = remote ? remote->findByCloudId(c->documentId(), c->folderId(), false)
                                  : nullptr;
        if (l && r) {
            if (comparePresentPair(level, c, l, r))
                continue;
        } else if (l) {
            l->setFound(true);
            // In upload mode a file missing from the cloud is not removed from the disk. Clearing
            // the found flag and forgetting the old entry makes the local pass treat it as new and
            // upload it again.
            if (c->isFile() && mode == SyncFolder::UploadMode) {
                l->setFound(false);
                qDebug() << "compareDirectories: Folder is backup/upload, oldChild removed";
                old->deleteChild(c);
                continue;
            }
            // A file edited since the last synchronisation outweighs its removal in the cloud and
            // is uploaded again.
            if (c->isFile() && SnapshotCompare::fileChanged(c, l))
                planUploadOf(folder, c, l, nullptr, "Removed->updated addUpload");
            else if (live)
                ;  // the live pass only pushes local changes
            else if (c->isFile())
                link(folder->addRemoveLocalFile(pathOf(l)), c, l, nullptr);
            else
                link(folder->addRemoveLocalFolder(pathOf(l)), c, l, nullptr);
        } else if (r) {
            r->setFound(true);
            if (!c->isFile()) {
                level.candidates.append(c);
            } else if (!live && mode == SyncFolder::DownloadMode) {
                // The mirror case for download mode: with the flag cleared and the entry
                // forgotten, the cloud pass plans a fresh download.
                r->setFound(false);
                qDebug() << "compareDirectories: Folder is Recover/download, oldChild removed";
                old->deleteChild(c);
                continue;
            } else if (SnapshotCompare::sameContent(r->checksum(), c->checksum())) {
                // Only a file whose cloud content is unchanged may count as moved or removed
                // locally.
                level.candidates.append(c);
            } else {
                // The cloud's change wins: the file is downloaded again.
                r->setFound(false);
            }
        } else {
            qDebug().noquote() << "compareDirectories: Neither right or left found: " + c->name();
            removeFromOld(old, c);
            continue;
        }
        ++i;
    }

    for (int i = 0; local && i < local->childCount(); ++i) {
        if (stopRightNow(main))
            return;
        SnapshotEntry* l = local->child(i);
        // Runs before the found test, because a successful match sets that flag and so keeps l
        // from being planned as new.
        if (!level.candidates.isEmpty())
            detectMoves(level, l);
        if (!l->isFound()) {
            SnapshotEntry* r = remote ? remote->findMatchingChild(l, false, false, false) : nullptr;
            if (l->checksum().isEmpty())
                l->setChecksum(localChecksum(folder, l));
            // The name exists on both sides but was not paired in the first pass. Files with
            // different content are uploaded; a file with equal content, or a folder, is entered
            // into the main tree without a transfer.
            if (r) {
                r->setFound(true);
                if (l->isFile() && !SnapshotCompare::sameContent(l->checksum(), r->checksum())) {
                    SnapshotEntry* entry = live && old ? old->findChildByName(l->name(), false)
                                                       : nullptr;
                    SyncPlanItem* item = folder->addUpload(pathOf(l), l->size());
                    if (item)
                        item->setChecksum(l->checksum());
                    link(item, entry, l, r);
                } else if (old) {
                    SnapshotEntry* taken = l->isFile()
                                               ? new SnapshotEntry(old, l->name(), l->size(),
                                                                   l->modified())
                                               : new SnapshotEntry(old, l->name(), l->name());
                    // The entry combines both sides: name, size, time and checksum come from the
                    // disk, while the ids and the isize, imodified and iname values come from the
                    // cloud.
                    taken->setFolderId(r->folderId());
                    taken->setDocumentId(r->documentId());
                    taken->setChecksum(l->checksum());
                    taken->setIsize(r->size());
                    taken->setImodified(r->modified());
                    taken->setIname(r->name());
                    old->appendChild(taken);
                    if (!l->isFile())
                        compareDirectories(folder, taken, l, r);
                }
            } else if (l->isFile()) {
                SyncPlanItem* item = folder->addUpload(pathOf(l), l->size());
                if (item)
                    item->setChecksum(l->checksum());
                link(item, nullptr, l, nullptr);
            } else {
                // The folder's own step is added ahead of the steps for its contents.
                link(folder->addCreateRemoteFolder(pathOf(l), false), nullptr, l, nullptr);
                compareDirectories(folder, nullptr, l, nullptr);
            }
        }
        // Resets the mark so that a later comparison of the same scan starts clean.
        l->setFound(false);
    }

    if (remote && !live) {
        for (int i = 0; i < remote->childCount();) {
            SnapshotEntry* r = remote->child(i);
            if (r->isFound()) {
                // An entry marked earlier is already settled; only its flag is reset.
                r->setFound(false);
                ++i;
                continue;
            }
            // A cloud entry without a folder id is dropped from the listing instead of being
            // planned.
            if (r->folderId().isEmpty()) {
                remote->deleteChild(r);
                continue;
            }
            if (r->isFile()) {
                link(folder->addDownload(pathOf(r), r->size()), nullptr, nullptr, r);
            } else {
                link(folder->addCreateLocalFolder(pathOf(r), r->folderId(), false), nullptr,
                     nullptr, r);
                compareDirectories(folder, nullptr, nullptr, r);
            }
            ++i;
        }
    }

    for (SnapshotEntry* d : qAsConst(level.candidates)) {
        if (d->isFile()) {
            // The cloud entry linked here is the parent level, not the removed file's own entry.
            link(folder->addRemoveRemoteFile(pathOf(d)), d, nullptr, remote);
            continue;
        }
        SyncPlanItem* item = folder->addRemoveRemoteFolder(pathOf(d));
        if (!item)
            continue;
        SnapshotEntry* e = remote ? remote->findByCloudId(d->documentId(), d->folderId(), false)
                                  : nullptr;
        // Comparing the contents with no local side sends unchanged files and sub-folders on to
        // removal, while files changed in the cloud are planned as downloads.
        compareDirectories(folder, d, nullptr, e);
        link(item, d, nullptr, remote);
    }
}
