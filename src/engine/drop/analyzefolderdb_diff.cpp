// Comparison of a sync folder's trees into SnapshotDiffs: what changed
// locally (main tree against the local scan) and what changed in the cloud
// (main tree against the cloud listing).

#include "engine/drop/analyzefolderdb.h"

#include "engine/controllers/shareaccess.h"

#include "engine/drop/snapshotcompare.h"
#include "engine/drop/snapshotdiff.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>

namespace {

using K = SnapshotDiffEntry;

// Compares the main tree with the local scan or the cloud listing and records additions, updates,
// removals and renames in a SnapshotDiff. Both directions first walk the old entries and then the
// children of the other tree. Possible removals and renames wait in side lists, because only the
// second walk can show that a vanished entry has merely changed its name. What remains is appended
// to the diff when the level ends. The main tree changes during the comparison: entries equal on
// both sides are adopted and obsolete ones dropped, so the order of the walks matters.
QString pathOf(const SnapshotEntry* entry)
{
    return entry ? entry->relativePath(false) : QString();
}

int categoryOf(const SnapshotEntry* entry)
{
    // Categories above 4 are counted under 4, so 7 becomes 4 while 2 stays 2. adoptEntry and
    // dropEntry both use this, which keeps additions and subtractions in the same bucket.
    const int category = Utility::fileCategory(entry->relativePath(false));
    return category > 4 ? 4 : category;
}

SnapshotEntry* childNamed(SnapshotEntry* level, const QString& name)
{
    // A missing level counts as one without children, so callers need no null test of their own.
    return level ? level->findChildByName(name, false) : nullptr;
}

// Side lists of one level, released with it when the level ends early.
struct SideLists
{
    // The lists own their diff entries until one is taken out and appended to the diff.
    QList<SnapshotDiffEntry*> deleted;
    QList<SnapshotDiffEntry*> renames;
    ~SideLists()
    {
        qDeleteAll(deleted);
        qDeleteAll(renames);
    }
};

// Takes the first waiting rename whose target is this name out of the list. Ownership passes to
// the caller; null means there was none.
SnapshotDiffEntry* takeRenameTo(QList<SnapshotDiffEntry*>& renames, const QString& name)
{
    for (int i = 0; i < renames.size(); ++i) {
        if (renames.at(i)->entry() && renames.at(i)->entry()->newName() == name)
            return renames.takeAt(i);
    }
    return nullptr;
}

}

// Enters something present on both sides into the main tree without a transfer, and adds a file's
// size to its category total. A folder comes back empty, so the caller has to compare its contents
// next. Null is returned when an argument is missing.
SnapshotEntry* AnalyzeFolderDB::adoptEntry(Snapshot* snapshot, SnapshotEntry* parent,
                                           SnapshotEntry* local, SnapshotEntry* remote)
{
    if (!snapshot || !parent || !local || !remote)
        return nullptr;
    if (local->isFile()) {
        const int category = categoryOf(local);
        snapshot->setBytesByCategory(category, snapshot->bytesByCategory(category) + local->size());
        snapshot->setChanged();
        return SnapshotCompare::appendSynchronisedFile(parent, local, remote);
    }
    auto* entry = new SnapshotEntry(parent, remote->name(), remote->name());
    entry->setFolderId(remote->folderId());
    // A folder takes its checksum from the cloud entry, so the caller must have copied the local
    // value there beforehand.
    entry->setChecksum(remote->checksum());
    parent->appendChild(entry);
    return entry;
}

// The counterpart of adoptEntry: removes an entry with its contents and takes the size of each
// file off its category total. With a null snapshot only the tree changes.
void AnalyzeFolderDB::dropEntry(Snapshot* snapshot, SnapshotEntry* parent, SnapshotEntry* entry)
{
    if (!entry->isFile()) {
        // Each call removes the first child from its parent, so the count falls until the folder
        // is empty.
        while (entry->childCount() > 0)
            dropEntry(snapshot, entry, entry->child(0));
    } else if (snapshot) {
        // The size and category are read before deleteChild removes the entry.
        const int category = categoryOf(entry);
        snapshot->setBytesByCategory(category, snapshot->bytesByCategory(category) - entry->size());
        snapshot->setChanged();
    }
    parent->deleteChild(entry);
}

void AnalyzeFolderDB::flushDiffLists(SnapshotDiff* diff, QList<SnapshotDiffEntry*>* deleted,
                                     QList<SnapshotDiffEntry*>* renames, Snapshot* snapshot)
{
    // Removals go into the diff before renames, each list in its own order. After a stop the rest
    // stays in the lists, where the caller's SideLists releases it.
    for (QList<SnapshotDiffEntry*>* list : {deleted, renames}) {
        while (!list->isEmpty()) {
            if (stopRightNow(snapshot))
                return;
            diff->diffs().append(list->takeFirst());
        }
    }
}

// Cloud entries are looked up by name on the way down, because this direction asks what the disk
// did to the last synchronised state. Local additions and updates are recorded with the scan's
// entry, removals and renames with the main tree's entry.
void AnalyzeFolderDB::compareDirectoriesLocal(SnapshotDiff* diff, SnapshotEntry* old,
                                              SnapshotEntry* local, SnapshotEntry* remote,
                                              int mode, const SyncFolder* folder)
{
    Snapshot* main = diff->snapshot();
    if (stopRightNow(main))
        return;
    const bool downloadOnly = mode == 1;
    // A share whose level refuses removals and renames: what the disk
    // removed or renamed comes back from the cloud.
    const bool removals = ShareAccess::allows(folder, ShareAccess::Remove);
    // In a restricted folder a vanished entry is dropped from the main tree instead of reported.
    // If a.txt was renamed to b.txt there, a.txt is forgotten and b.txt ends up as an addition.
    const bool restricted = !removals && !downloadOnly;
    // A download-only folder forgets what the disk removed (the cloud's copy
    // comes down again), unless it is a share whose level takes removals.
    const bool forgetsRemovals = !(folder->isFavorite() && removals);
    const QString root = main->path();
    const QString levelPath = pathOf(local);
    auto progress = [&](const QString& name) {
        emit entryAnalyzed(main, levelPath, name, 0, diff->fileCount());
    };
    SideLists side;

    for (int i = 0; old && i < old->childCount();) {
        if (stopRightNow(main))
            return;
        SnapshotEntry* c = old->child(i);
        SnapshotEntry* l = local ? local->findMatchingChild(c, false, false, false) : nullptr;
        if (c->skip()) {
            // A skipped entry goes only when both sides have lost it; with no cloud level to ask,
            // it is kept.
            if (!l && remote && !childNamed(remote, c->name())) {
                qDebug().noquote() << "compareDirectoriesLocal->Skip file (& Remove): " + pathOf(c);
                dropEntry(main, old, c);
                continue;
            }
            if (!l)
                qDebug().noquote() << "compareDirectoriesLocal->Skip file: " + pathOf(c);
            ++i;
            continue;
        }
        // A file without a document id cannot be matched to a cloud file. Once it is dropped, the
        // second walk treats a local file of that name as new.
        if (c->isFile() && c->documentId().isEmpty()) {
            qDebug() << "LOCAL REMOVECHILD file no id";
            dropEntry(main, old, c);
            continue;
        }
        if (c->name().isEmpty() || c->iname().isEmpty() || isStagingName(c->name())) {
            qDebug() << "LOCAL REMOVECHILD no name";
            dropEntry(main, old, c);
            continue;
        }
        progress(c->name());
        if (l) {
            l->setFound(true);
            // A folder found under its own name is never a change in itself; only its contents are
            // compared.
            if (!c->isFile())
                compareDirectoriesLocal(diff, c, l, childNamed(remote, c->name()), mode, folder);
            else if (!downloadOnly && SnapshotCompare::fileChanged(c, l))
                diff->addDiff(K::UPDATED, l, &diff->diffs(), false);
            ++i;
            continue;
        }
        if (restricted && c->isFile()) {
            dropEntry(main, old, c);
            continue;
        }
        if (c->isFile()) {
            // Provisional: the second walk may still turn this removal into a rename.
            diff->addDiff(K::DELETED, c, &side.deleted, false);
            ++i;
            continue;
        }
        // A folder missing by name is searched for by checksum, which finds it under a new name.
        // An empty checksum identifies nothing, so it is not looked up.
        SnapshotEntry* f = (local && !c->checksum().isEmpty())
                               ? local->findChildByChecksum(c->checksum(), root) : nullptr;
        // The match already has its own entry in the main tree, so it is not the renamed form of
        // c, and no change is recorded.
        if (f && childNamed(old, f->name())) {
            qDebug().noquote() << "Folder same checksum: " + c->name() << " == "
                               << childNamed(old, f->name())->name();
            ++i;
            continue;
        }
        if (f) {
            progress(c->name());
            SnapshotEntry* r = childNamed(remote, c->name());
            // Without a cloud folder under the old name there is nothing to rename, so the entry
            // is only forgotten.
            if (!r) {
                qDebug() << "LOCAL REMOVECHILD NOT ORDINARY RENAME";
                dropEntry(main, old, c);
                continue;
            }
            if (restricted) {
                dropEntry(main, old, c);
                continue;
            }
            // The cloud already uses the new name, so the old folder is recorded as removed
            // instead of renamed.
            if (childNamed(remote, f->name())) {
                qDebug().noquote() << "DELETE FOLDER: " + root + '/' + pathOf(c);
                diff->addDiff(K::DELETED, c, &side.deleted, false);
            } else {
                c->setNewName(f->name());
                diff->addDiff(K::RENAME, c, &side.renames, false);
                // The contents are compared under both names: f holds them on disk, while r still
                // has the old name in the cloud.
                compareDirectoriesLocal(diff, c, f, r, mode, folder);
            }
            ++i;
            continue;
        }
        if (restricted) {
            dropEntry(main, old, c);
            continue;
        }
        qDebug().noquote() << "DELETED FOLDER: " + root + '/' + pathOf(c);
        diff->addDiff(K::DELETED, c, &side.deleted, false);
        ++i;
    }

    for (int i = 0; local && i < local->childCount();) {
        if (stopRightNow(main))
            return;
        SnapshotEntry* n = local->child(i);
        if (n->isFile()) {
            if (!n->isFound())
                progress(n->name());
            if (isStagingName(n->name())) {
                // Left on the disk: the download that owns it may still be
                // running, and the analysis never removes a user's file.
                qDebug().noquote() << "LOCAL staging file left out of the comparison: " + pathOf(n);
                local->deleteChild(n);
                continue;
            }
            // Advances here because the branches below leave the scan's list of children
            // unchanged.
            ++i;
            if (old && childNamed(old, n->name()))
                continue;
            bool moved = false;
            // The checksum is worked out only while there are removals that this file could
            // explain.
            if (!side.deleted.isEmpty()) {
                n->setChecksum(fileChecksum(root, pathOf(n), main));
                if (stopRightNow(main))
                    return;
                for (int d = 0; d < side.deleted.size(); ++d) {
                    SnapshotEntry* gone = side.deleted.at(d)->entry();
                    // A rename needs equal content, a cloud copy still under the old name, and an
                    // earlier new name that no local child bears.
                    if (!SnapshotCompare::sameContent(gone->checksum(), n->checksum())
                        || (!gone->newName().isEmpty() && childNamed(local, gone->newName()))
                        || !childNamed(remote, gone->name()))
                        continue;
                    // The removal is replaced by a rename. If report.txt is gone and final.txt has
                    // the same content, the DELETED entry for report.txt is freed and a RENAME to
                    // final.txt waits in its place.
                    gone->setNewName(n->name());
                    diff->addDiff(K::RENAME, gone, &side.renames, false);
                    gone->setSkip(false);
                    delete side.deleted.takeAt(d);
                    moved = true;
                    break;
                }
            }
            if (moved)
                continue;
            SnapshotEntry* r = childNamed(remote, n->name());
            if (r && r->isFile()) {
                if (n->checksum().isEmpty())
                    n->setChecksum(fileChecksum(root, pathOf(n), main));
                if (stopRightNow(main))
                    return;
                // Equal content under the same name needs no transfer and is adopted; different
                // content is an addition, except in a download-only folder.
                if (SnapshotCompare::sameContent(n->checksum(), r->checksum()))
                    adoptEntry(main, old, n, r);
                else if (!downloadOnly)
                    diff->addDiff(K::ADDED, n, &diff->diffs(), true);
                continue;
            }
            if (!downloadOnly)
                diff->addDiff(K::ADDED, n, &diff->diffs(), true);
            continue;
        }

        ++i;
        progress(n->name());
        if (n->checksum().isEmpty())
            n->setChecksum(fileChecksum(root, pathOf(n), main));
        bool isNew = !old;
        if (old) {
            SnapshotEntry* o = childNamed(old, n->name());
            SnapshotEntry* c = n->checksum().isEmpty() ? nullptr
                                                       : old->findChildByChecksum(n->checksum(), root);
            // The folder is sought by name (o) and by checksum (c). Only o: the same folder takes
            // the new checksum. Neither: it is new. Only c: it is a rename recorded in the first
            // walk or, if the cloud still has the old name, a new folder. Both: nothing to do.
            if (!c && o) {
                o->setChecksum(n->checksum());
            } else if (!c) {
                isNew = true;
            } else if (!o) {
                if (SnapshotDiffEntry* rename = takeRenameTo(side.renames, n->name()))
                    diff->diffs().append(rename);
                else if (!remote)
                    qDebug() << "foundWithChecksumInOld != 0, but not rename, wooot?";
                else if (childNamed(remote, c->name()))
                    isNew = true;
            }
        }
        if (!isNew)
            continue;
        SnapshotEntry* r = childNamed(remote, n->name());
        // A cloud file of the same name is no counterpart for a folder, so the folder counts as
        // missing there.
        if (r && r->isFile())
            r = nullptr;
        if (r) {
            // adoptEntry reads the folder checksum from the cloud entry, so the local value must
            // be copied before the call.
            r->setChecksum(n->checksum());
            if (SnapshotEntry* adopted = adoptEntry(main, old, n, r))
                compareDirectoriesLocal(diff, adopted, n, r, mode, folder);
        } else if (!downloadOnly) {
            diff->addDiff(K::ADDED, n, &diff->diffs(), true);
        }
    }

    // The removals still unexplained are settled by cloud id. An entry the cloud still holds is
    // reported, or forgotten in a download-only folder that forgets removals; one the cloud has
    // lost too is dropped from the main tree.
    while (!side.deleted.isEmpty()) {
        SnapshotDiffEntry* d = side.deleted.takeFirst();
        SnapshotEntry* gone = d->entry();
        if (!gone || !remote) {
            delete d;
            continue;
        }
        if (remote->findByCloudId(gone->documentId(), gone->folderId(), false)) {
            if (downloadOnly && old && forgetsRemovals) {
                qDebug() << "LOCAL REMOVECHILD FAVORITE FOLDER";
                // The diff entry refers to the tree entry, so it is freed instead of reported
                // before that entry is dropped.
                delete d;
                dropEntry(main, old, gone);
            } else {
                diff->diffs().append(d);
            }
            continue;
        }
        delete d;
        if (old) {
            qDebug() << "LOCAL REMOVECHILD NOT ORDINARY RENAME";
            dropEntry(main, old, gone);
        }
    }
    // The removal list is already empty at this point, so only the waiting renames are appended.
    flushDiffLists(diff, &side.deleted, &side.renames, main);
}

// A file's cloud copy against its main entry: in a download-only folder by
// time and size as last synchronised, elsewhere by content.
static bool cloudFileChanged(AnalyzeFolderDB* worker, SnapshotEntry* p, SnapshotEntry* r,
                             bool downloadOnly, Snapshot* main)
{
    // The cloud's current time and size are held against the recorded cloud values, so edits on
    // the disk play no part. A recorded size of 100 against 120 now means changed.
    if (downloadOnly)
        return SnapshotCompare::timeText(r->modified()) != SnapshotCompare::timeText(p->imodified())
               || p->isize() != r->size();
    // A missing checksum is worked out on demand and kept on the entry for later comparisons.
    if (p->checksum().isEmpty())
        p->setChecksum(worker->fileChecksum(main->path(), p->relativePath(false), main));
    return !SnapshotCompare::sameContent(p->checksum(), r->checksum());
}

// Matches by cloud id, so the same id under another name is a rename. Nothing happens unless both
// the main and the cloud level are given. Additions and updates are recorded with the cloud's
// entry, removals and renames with the main tree's entry.
void AnalyzeFolderDB::compareDirectoriesRemote(SnapshotDiff* diff, SnapshotEntry* old,
                                               SnapshotEntry* remote, SnapshotEntry* local,
                                               int mode)
{
    Snapshot* main = diff->snapshot();
    if (stopRightNow(main) || !old || !remote)
        return;
    const bool downloadOnly = mode == 1;
    const QString levelPath = pathOf(remote);
    emit entryAnalyzed(main, levelPath, old->name(), 0, diff->fileCount());
    SideLists side;

    for (int i = 0; i < old->childCount();) {
        if (stopRightNow(main))
            return;
        SnapshotEntry* p = old->child(i);
        if (p->skip()) {
            qDebug().noquote() << "compareDirectoriesRemote->Skip file: " + pathOf(p);
            ++i;
            continue;
        }
        // Brings the ids into the form the lookup below relies on: a file carries its parent's
        // folder id, and a folder has no document id.
        if (p->isFile() && p->folderId() != old->folderId())
            p->setFolderId(old->folderId());
        else if (!p->isFile() && !p->documentId().isEmpty())
            p->setDocumentId(QString());
        SnapshotEntry* r = remote->findByCloudId(p->documentId(), p->folderId(), false);
        emit entryAnalyzed(main, pathOf(local), p->name(), 0, diff->fileCount());
        SnapshotEntry* l = local ? local->findMatchingChild(p, false, false, false) : nullptr;
        if (r && r->name() != p->name()) {
            // Gone from the disk and renamed in the cloud: once the old entry is forgotten, the
            // second walk reports the cloud's entry as an addition under its new name.
            if (!l) {
                qDebug() << "REMOTE REMOVECHILD delete local rename remote";
                old->deleteChild(p);
                continue;
            }
            p->setNewName(r->name());
            diff->addDiff(K::RENAME, p, &side.renames, false);
            if (!p->isFile())
                compareDirectoriesRemote(diff, p, r, l, mode);
        } else if (r && !p->isFile()) {
            compareDirectoriesRemote(diff, p, r, l, mode);
        } else if (r) {
            if (cloudFileChanged(this, p, r, downloadOnly, main))
                diff->addDiff(K::UPDATED, r, &diff->diffs(), false);
        } else if (SnapshotEntry* w = childNamed(remote, p->name())) {
            // The same name under new ids: the entry is re-linked to them.
            p->setFolderId(w->folderId());
            // With the new ids in place, the second walk finds the entry in the main tree and does
            // not report it as an addition.
            p->setDocumentId(w->documentId());
            if (!p->isFile())
                compareDirectoriesRemote(diff, p, w, l, mode);
            else if (cloudFileChanged(this, p, w, downloadOnly, main))
                diff->addDiff(K::UPDATED, w, &diff->diffs(), false);
        } else if (l) {
            // Missing in the cloud but still on the disk: this is a removal the disk has yet to
            // follow.
            diff->addDiff(K::DELETED, p, &side.deleted, false);
        } else {
            // Both sides have lost the entry, so the main tree forgets it without recording a
            // change.
            if (!p->isFile())
                SnapshotEntry::deleteDescendants(p);
            qDebug() << "REMOTE REMOVECHILD Unnecessary delete";
            old->deleteChild(p);
            continue;
        }
        ++i;
    }

    for (int i = 0; i < remote->childCount();) {
        if (stopRightNow(main))
            return;
        SnapshotEntry* q = remote->child(i);
        emit entryAnalyzed(main, levelPath, q->name(), 0, diff->fileCount());
        // An entry without a folder id leaves the listing before it can be looked up or reported.
        if (q->folderId().isEmpty()) {
            qDebug() << "REMOTE REMOVECHILD nofolder";
            remote->deleteChild(q);
            continue;
        }
        // Ids the main tree knows were dealt with in the first walk; only unknown ones can be
        // additions here.
        if (!old->findByCloudId(q->documentId(), q->folderId(), false)) {
            if (SnapshotDiffEntry* rename = takeRenameTo(side.renames, q->name()))
                diff->diffs().append(rename);
            else
                diff->addDiff(K::ADDED, q, &diff->diffs(), true);
        }
        ++i;
    }
    // Renames not claimed in the second walk are appended here, after the removals.
    flushDiffLists(diff, &side.deleted, &side.renames, main);
}
