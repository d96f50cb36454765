/*
 * Finds what changed between the main tree and a newer local or cloud tree and lists it as diff
 * entries. compare() starts at the roots, and the two recursive comparisons work level by level:
 * first over the main tree's children for updates, renames and deletions, then over the newer
 * tree's children for additions. A third tree, the other side, helps to tell a real change from
 * one that both sides already share. Deletions and renames are gathered apart and joined to the
 * list by mergeLists() when a level ends. Comparing also alters the trees: entries are dropped,
 * added or given new names.
 */
#include "engine/drop/snapshotdiff.h"

#include "engine/drop/snapshotcompare.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncplanitem.h"

#include <QDebug>

// ---------------------------------------------------------------------------
// SnapshotDiffEntry

SnapshotDiffEntry::SnapshotDiffEntry(int kind, qint64 size, const QDateTime& modified,
                                     SnapshotEntry* entry, const QString& folderId)
    : m_kind(kind), m_folderId(folderId), m_size(size), m_modified(modified), m_entry(entry)
{
}

void SnapshotDiffEntry::setPath(const QString& path, int folderFlag)
{
    m_path = path;
    m_folder = folderFlag;
}

QString SnapshotDiffEntry::toString() const
{
    QString text = isFolder() ? QStringLiteral("FOLDER ") : QStringLiteral("FILE ");
    if (m_kind == ADDED)
        text += QStringLiteral("ADDED ");
    else if (m_kind == DELETED)
        text += QStringLiteral("DELETED ");
    else
        text += QStringLiteral("UPDATED ");
    return text + m_path;
}

// ---------------------------------------------------------------------------
// SnapshotDiff: the list

SnapshotDiff::SnapshotDiff(Snapshot* snapshot, int fileCount)
    : m_snapshot(snapshot), m_fileCount(fileCount)
{
}

SnapshotDiff::~SnapshotDiff()
{
    m_snapshot = nullptr;
    // The diff owns its diff entries but not the snapshot, which is left alone here.
    qDeleteAll(m_diffs);
}

SnapshotDiffEntry* SnapshotDiff::findByPath(const QString& path) const
{
    for (SnapshotDiffEntry* entry : m_diffs) {
        if (entry->path() == path)
            return entry;
    }
    return nullptr;
}

void SnapshotDiff::removeDiff(SnapshotDiffEntry* entry)
{
    // The entry is deleted only if it was in this list, so a pointer from elsewhere is left
    // untouched; after a hit the caller's pointer is dangling.
    if (m_diffs.removeOne(entry))
        delete entry;
}

// Appends a diff for the entry and, with recurse, for everything below an added or deleted folder.
// A parent is listed before its children, which suits additions: the folder comes before what goes
// into it. The new diff belongs to the list it is appended to.
void SnapshotDiff::addDiff(int kind, SnapshotEntry* entry, QList<SnapshotDiffEntry*>* list,
                           bool recurse)
{
    auto* diff = new SnapshotDiffEntry(kind, entry->size(), entry->modified(), entry,
                                       entry->folderId());
    if (!entry->isFile()) {
        diff->setPath(SnapshotCompare::namePath(entry), 1);
        list->append(diff);
        if (recurse && (kind == SnapshotDiffEntry::ADDED || kind == SnapshotDiffEntry::DELETED)) {
            for (int i = 0; i < entry->childCount(); ++i)
                addDiff(kind, entry->child(i), list, true);
        }
        return;
    }
    diff->setPath(SnapshotCompare::namePath(entry), 0);
    list->append(diff);
}

// Empties both lists into m_diffs, which takes over their entries. Deletions go to the front one
// by one, which reverses them: "a", "a/b" becomes "a/b", "a", so the contents of a folder come
// before the folder. Renames not yet placed go to the end.
void SnapshotDiff::mergeLists(QList<SnapshotDiffEntry*>* deleted,
                              QList<SnapshotDiffEntry*>* renames)
{
    while (!deleted->isEmpty())
        m_diffs.prepend(deleted->takeFirst());
    while (!renames->isEmpty())
        m_diffs.append(renames->takeFirst());
}

bool SnapshotDiff::removePlanItem(const QString& path, QList<SyncPlanItem*>* items)
{
    if (!items)
        return false;
    for (int i = 0; i < items->size(); ++i) {
        if (items->at(i)->path() == path) {
            // The item is taken out of the list but not deleted, and only the first one with this
            // path.
            items->removeAt(i);
            return true;
        }
    }
    return false;
}

// Gives the code for a pair of changes to the same thing on both sides. The order of the sides
// matters: added locally and deleted remotely is 5, the reverse is 6. A pair not in the table,
// such as deleted on both sides or one with a rename, gives 0.
int SnapshotDiff::conflictCode(int localKind, int remoteKind)
{
    using K = SnapshotDiffEntry;
    struct Row { int local; int remote; int code; };
    static const Row table[] = {
        {K::ADDED, K::ADDED, 1},     {K::ADDED, K::UPDATED, 2},   {K::UPDATED, K::ADDED, 3},
        {K::UPDATED, K::UPDATED, 4}, {K::ADDED, K::DELETED, 5},   {K::DELETED, K::ADDED, 6},
        {K::DELETED, K::UPDATED, 7}, {K::UPDATED, K::DELETED, 8},
    };
    for (const Row& row : table) {
        if (row.local == localKind && row.remote == remoteKind)
            return row.code;
    }
    return 0;
}

void SnapshotDiff::dump() const
{
    static const char* const words[] = {"ADDED", "DELETED", "UPDATED", "RENAME"};
    for (const SnapshotDiffEntry* entry : m_diffs) {
        const QString word = entry->kind() >= 0 && entry->kind() <= 3
                                 ? QLatin1String(words[entry->kind()]) : QString();
        if (entry->folderFlag() == 0)
            qDebug().noquote() << " diff entry: " + word + " (FILE) " + entry->path();
        else if (entry->folderFlag() == 1)
            qDebug().noquote() << " diff entry: " + word + " (FOLDER) " + entry->path();
    }
}

// ---------------------------------------------------------------------------
// Comparisons

QString SnapshotDiff::rootPath() const
{
    return m_snapshot ? m_snapshot->path() : QString();
}

// Without an item nothing is covered. The local comparison asks this before each of its addDiff()
// calls, so the entry at the item's own path gets no diff there.
bool SnapshotDiff::covers(const SyncPlanItem* item, const SnapshotEntry* entry)
{
    return item && item->path() == entry->relativePath(false);
}

SnapshotDiffEntry* SnapshotDiff::takeRenameTo(QList<SnapshotDiffEntry*>* renames,
                                              const QString& name)
{
    for (int i = 0; i < renames->size(); ++i) {
        // The match is on the pending new name, so setNewName() must have been called before the
        // rename was listed. The diff found leaves the list and the caller has to place it.
        if (renames->at(i)->entry()->newName() == name)
            return renames->takeAt(i);
    }
    return nullptr;
}

void SnapshotDiff::withdraw(const QString& path, QList<SyncPlanItem*>* items, bool flat) const
{
    if (flat && items)
        removePlanItem(path, items);
}

SnapshotDiff* SnapshotDiff::compare(Snapshot* main, Snapshot* compared, Snapshot* other,
                                    QList<SyncPlanItem*>* items, SyncPlanItem* item, bool remote,
                                    bool flat)
{
    auto* diff = new SnapshotDiff(main, int(compared->files()));
    SnapshotEntry* mainRoot = main->rootEntry();
    SnapshotEntry* comparedRoot = compared->rootEntry();
    SnapshotEntry* otherRoot = other ? other->rootEntry() : nullptr;
    // Roots of different names are not compared; the caller then gets an empty diff, not null,
    // which looks the same as no change. The caller owns the result either way.
    if (mainRoot->name() != comparedRoot->name())
        return diff;
    if (remote)
        diff->compareDirectoriesRemote(mainRoot, comparedRoot, otherRoot, nullptr, flat);
    else
        diff->compareDirectoriesLocal(mainRoot, comparedRoot, otherRoot, items, item, flat);
    return diff;
}

// Compares one folder of the main tree (old) with its present local state (fresh); other is the
// same folder on the cloud side, or null if it is not there. Entries are matched by name, and a
// rename is recognised by an equal checksum. With flat set, folders already in the main tree are
// not descended into.
void SnapshotDiff::compareDirectoriesLocal(SnapshotEntry* old, SnapshotEntry* fresh,
                                           SnapshotEntry* other, QList<SyncPlanItem*>* items,
                                           SyncPlanItem* item, bool flat)
{
    using K = SnapshotDiffEntry;
    const QString root = rootPath();
    QList<SnapshotDiffEntry*> deleted;
    QList<SnapshotDiffEntry*> renames;

    // The index moves on only when the child stays, because deleteChild() shifts the next child
    // into its place.
    for (int i = 0; i < old->childCount();) {
        SnapshotEntry* c = old->child(i);
        // An entry without its ids or checksum is dropped from the main tree with no DELETED diff.
        // If it still exists locally, the second pass finds no main entry of its name and treats
        // it as new. The one covered by the item is kept.
        if (c->folderId().isEmpty() || c->checksum().isEmpty()
            || (c->isFile() && c->documentId().isEmpty())) {
            qDebug() << (c->isFile() && !c->folderId().isEmpty() && !c->checksum().isEmpty()
                             ? "LOCALSNAP REMOVECHILD file no id"
                             : "LOCALSNAP REMOVECHILD folder no checksum");
            if (!covers(item, c)) {
                old->deleteChild(c);
                continue;
            }
            ++i;
            continue;
        }
        SnapshotEntry* f = fresh->findMatchingChild(c, false, false, false);
        SnapshotEntry* o = other ? other->findMatchingChild(c, false, false, false) : nullptr;
        if (f && !c->isFile()) {
            if (!flat)
                compareDirectoriesLocal(c, f, o, items, item, false);
        } else if (f) {
            // A change of time or of size is a change.
            if (!c->skip() && SnapshotCompare::fileChanged(c, f) && !covers(item, f))
                addDiff(K::UPDATED, f, &m_diffs, false);
        } else if (c->isFile()) {
            if (!covers(item, c))
                addDiff(K::DELETED, c, &deleted, false);
        } else {
            // The folder's name is gone, so a local folder with the same checksum is sought. If
            // "docs" is now "texts", the result is a RENAME, provided that the cloud has "docs"
            // and not yet "texts". If the cloud has both, "docs" is listed as deleted. If the
            // cloud lacks "docs", it leaves the main tree without a diff and "texts" is handled as
            // new in the second pass.
            SnapshotEntry* r = fresh->findChildByChecksum(c->checksum(), root);
            if (!r) {
                if (!covers(item, c))
                    addDiff(K::DELETED, c, &deleted, false);
            } else if (!o) {
                qDebug() << "LOCALSNAP REMOVECHILD NOT ORDINARY RENAME";
                old->deleteChild(c);
                continue;
            } else if (!other->findMatchingChild(r, false, false, false)) {
                c->setNewName(r->name());
                if (!covers(item, c))
                    addDiff(K::RENAME, c, &renames, false);
                // The contents are compared under the new name, so changes inside a renamed folder
                // are found in the same run.
                if (!flat)
                    compareDirectoriesLocal(c, r, o, items, item, false);
            } else if (!covers(item, c)) {
                addDiff(K::DELETED, c, &deleted, false);
            }
        }
        ++i;
    }

    const int freshCount = fresh->childCount();
    for (int i = 0; i < freshCount && i < fresh->childCount(); ++i) {
        SnapshotEntry* q = fresh->child(i);
        SnapshotEntry* byName = old->findMatchingChild(q, false, false, false);
        if (!q->isFile()) {
            // A folder the main tree holds by name was compared in the first
            // pass; adding it again would give the tree two entries of one name.
            if (byName)
                continue;
            // This folder is the new name of one from the first pass. Placing the rename here
            // instead of adding the folder keeps its contents from being listed as new.
            if (SnapshotDiffEntry* rename = takeRenameTo(&renames, q->name())) {
                m_diffs.append(rename);
                continue;
            }
            SnapshotEntry* s = other ? other->findMatchingChild(q, false, false, false) : nullptr;
            if (s && s->isFile())
                s = nullptr;
            q->calculateNewChecksum(root);
            // Both sides have the folder but the main tree does not, so it is taken in without a
            // diff. The new entry has no children yet, so in the nested call each local child goes
            // through the second pass and is checked against the cloud.
            if (s) {
                auto* added = new SnapshotEntry(old, q->name(), q->name());
                added->setFolderId(s->folderId());
                added->setChecksum(q->checksum());
                s->setChecksum(q->checksum());
                old->appendChild(added);
                compareDirectoriesLocal(added, q, s, items, item, flat);
            } else if (!covers(item, q)) {
                addDiff(K::ADDED, q, &m_diffs, true);
            }
            continue;
        }
        if (byName)
            continue;
        bool moved = false;
        // A new file whose content equals that of a file missing at this level is a rename:
        // "a.txt" gone and "b.txt" new with the same checksum gives one RENAME instead of a
        // deletion and an addition. The cloud must still hold the old name; otherwise the deletion
        // stays and the new file is judged by itself.
        if (!deleted.isEmpty()) {
            q->calculateNewChecksum(root);
            for (int d = 0; d < deleted.size(); ++d) {
                SnapshotEntry* gone = deleted.at(d)->entry();
                if (!SnapshotCompare::sameContent(gone->checksum(), q->checksum())
                    || (!gone->newName().isEmpty() && fresh->findMatchingChild(gone, true, false, false))
                    || !other || !other->findMatchingChild(gone, false, false, false))
                    continue;
                gone->setNewName(q->name());
                if (!covers(item, gone)) {
                    addDiff(K::RENAME, gone, &renames, false);
                    gone->setSkip(false);
                }
                // The deletion is withdrawn even when the item covers the file. takeAt() shifts
                // the list, so the loop has to end here.
                delete deleted.takeAt(d);
                moved = true;
                break;
            }
        }
        if (moved)
            continue;
        SnapshotEntry* r = other ? other->findMatchingChild(q, false, false, false) : nullptr;
        if (r && r->isFile()) {
            // The checksum is worked out only if it is still missing or unavailable and the cloud
            // file of that name has one to compare with.
            if ((q->checksum().isEmpty() || q->checksum() == SnapshotCompare::unavailable())
                && r->checksum() != SnapshotCompare::unavailable())
                q->calculateNewChecksum(root);
            // The same file appeared on both sides, so it enters the main tree as synchronised and
            // needs neither a transfer nor a diff.
            if (SnapshotCompare::sameContent(q->checksum(), r->checksum())) {
                SnapshotCompare::appendSynchronisedFile(old, q, r);
                continue;
            }
        }
        if (!covers(item, q))
            addDiff(K::ADDED, q, &m_diffs, false);
    }

    mergeLists(&deleted, &renames);
}

// Compares one folder of the main tree (old) with its cloud state (fresh); other is the local
// side. Entries are matched by cloud ids and not by name, so a rename shows as a known id with
// another name, without comparing content.
void SnapshotDiff::compareDirectoriesRemote(SnapshotEntry* old, SnapshotEntry* fresh,
                                            SnapshotEntry* other, QList<SyncPlanItem*>* items,
                                            bool flat)
{
    using K = SnapshotDiffEntry;
    const QString root = rootPath();
    QList<SnapshotDiffEntry*> deleted;
    QList<SnapshotDiffEntry*> renames;

    for (int i = 0; i < old->childCount();) {
        SnapshotEntry* p = old->child(i);
        // The lookup below uses the folder id too, so a file whose stored id differs from its
        // parent's is brought into line first.
        if (p->isFile() && p->folderId() != old->folderId())
            p->setFolderId(old->folderId());
        SnapshotEntry* q = fresh->findByCloudId(p->documentId(), p->folderId(), false);
        SnapshotEntry* o = other ? other->findMatchingChild(p, false, false, false) : nullptr;
        if (q && q->name() == p->name()) {
            if (p->isFile()) {
                // An empty checksum matches nothing, so without this step an unchanged file would
                // be listed as UPDATED.
                if (p->checksum().isEmpty())
                    p->calculateNewChecksum(root);
                if (!SnapshotCompare::sameContent(p->checksum(), q->checksum())) {
                    withdraw(q->relativePath(false), items, flat);
                    addDiff(K::UPDATED, q, &m_diffs, false);
                }
            } else if (!flat) {
                compareDirectoriesRemote(p, q, o, nullptr, false);
            }
        } else if (q) {
            // Renamed in the cloud but gone locally: there is nothing to rename, so the entry
            // leaves the main tree. The second pass then finds its id unknown and lists it as
            // ADDED under the new name. The index stays, as the next child has moved up.
            if (!o) {
                qDebug() << "REMOTESNAP REMOVECHILD delete local rename remote";
                delete old->takeByPath(p->name());
                continue;
            }
            p->setNewName(q->name());
            withdraw(p->relativePath(false), items, flat);
            addDiff(K::RENAME, p, &renames, false);
            if (!flat && !p->isFile())
                compareDirectoriesRemote(p, q, o, nullptr, false);
        } else if (!p->skip()) {
            withdraw(p->relativePath(false), items, flat);
            // Unlike the local comparison, this lists the contents of a deleted folder too;
            // mergeLists() later puts them before the folder.
            addDiff(K::DELETED, p, &deleted, true);
        }
        ++i;
    }

    for (int i = 0; i < fresh->childCount();) {
        SnapshotEntry* p = fresh->child(i);
        if (p->folderId().isEmpty()) {
            qDebug() << "REMOTESNAP REMOVECHILD nofolder";
            fresh->deleteChild(p);
            continue;
        }
        // Ids that the main tree knows were dealt with in the first pass; the others are new in
        // the cloud and are listed with their contents.
        if (!old->findByCloudId(p->documentId(), p->folderId(), false)) {
            if (SnapshotDiffEntry* rename = takeRenameTo(&renames, p->name())) {
                m_diffs.append(rename);
            } else {
                withdraw(p->relativePath(false), items, flat);
                addDiff(K::ADDED, p, &m_diffs, true);
            }
        }
        ++i;
    }

    mergeLists(&deleted, &renames);
}
