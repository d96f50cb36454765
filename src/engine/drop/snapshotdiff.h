#ifndef SNAPSHOTDIFF_H
#define SNAPSHOTDIFF_H

#include <QDateTime>
#include <QList>
#include <QString>

class Snapshot;
class SnapshotEntry;
class SyncPlanItem;

// One difference between two snapshot trees of a sync folder: its kind, the
// path relative to the folder's root and the entry it was made from (not
// owned). A RENAME keeps its entry, whose pending new name is the new name.
class SnapshotDiffEntry
{
public:
    enum Kind { ADDED = 0, DELETED = 1, UPDATED = 2, RENAME = 3 };

    SnapshotDiffEntry(int kind, qint64 size, const QDateTime& modified, SnapshotEntry* entry,
                      const QString& folderId);

    void setPath(const QString& path, int folderFlag);
    int kind() const { return m_kind; }
    bool isFolder() const { return m_folder == 1; }
    bool isFile() const { return m_folder == 0; }
    int folderFlag() const { return m_folder; }
    const QString& path() const { return m_path; }
    QString folderId() const { return m_folderId; }
    qint64 size() const { return m_size; }
    QDateTime modified() const { return m_modified; }
    SnapshotEntry* entry() const { return m_entry; }
    void setEntry(SnapshotEntry* entry) { m_entry = entry; }
    bool isAdded() const { return m_kind == ADDED; }
    bool isDeleted() const { return m_kind == DELETED; }
    bool isUpdated() const { return m_kind == UPDATED; }
    bool isRename() const { return m_kind == RENAME; }
    QString toString() const;

private:
    int m_kind;
    int m_folder = 0;
    QString m_folderId;
    QString m_path;
    qint64 m_size;
    QDateTime m_modified;
    SnapshotEntry* m_entry;
};

// The differences found between the snapshot trees of one sync folder: the
// main tree (last synchronised state) against a fresh local scan or a cloud
// listing, the third tree consulted to tell renames from removals. Owns the
// entries of its list; whoever takes one out deletes it.
//
// The comparisons change the trees they walk (see compareDirectoriesLocal and
// compareDirectoriesRemote). One thread at a time; no lock.
class SnapshotDiff
{
public:
    SnapshotDiff(Snapshot* snapshot, int fileCount);
    ~SnapshotDiff();

    SnapshotDiff(const SnapshotDiff&) = delete;
    SnapshotDiff& operator=(const SnapshotDiff&) = delete;

    QList<SnapshotDiffEntry*>& diffs() { return m_diffs; }
    Snapshot* snapshot() const { return m_snapshot; }
    int fileCount() const { return m_fileCount; }
    bool isEmpty() const { return m_diffs.isEmpty(); }
    SnapshotDiffEntry* findByPath(const QString& path) const;
    void removeDiff(SnapshotDiffEntry* entry);

    // A difference of the kind for entry, appended to list; an ADDED or
    // DELETED folder with recurse is followed by all its descendants.
    void addDiff(int kind, SnapshotEntry* entry, QList<SnapshotDiffEntry*>* list, bool recurse);
    // Deleted differences to the front (in reverse order), renames to the
    // end; both lists end empty.
    void mergeLists(QList<SnapshotDiffEntry*>* deleted, QList<SnapshotDiffEntry*>* renames);
    static bool removePlanItem(const QString& path, QList<SyncPlanItem*>* items);
    static int conflictCode(int localKind, int remoteKind);

    static SnapshotDiff* compare(Snapshot* main, Snapshot* compared, Snapshot* other,
                                 QList<SyncPlanItem*>* items, SyncPlanItem* item, bool remote,
                                 bool flat);
    void compareDirectoriesLocal(SnapshotEntry* old, SnapshotEntry* fresh, SnapshotEntry* other,
                                 QList<SyncPlanItem*>* items, SyncPlanItem* item, bool flat);
    void compareDirectoriesRemote(SnapshotEntry* old, SnapshotEntry* fresh, SnapshotEntry* other,
                                  QList<SyncPlanItem*>* items, bool flat);
    void dump() const;

private:
    QString rootPath() const;
    static bool covers(const SyncPlanItem* item, const SnapshotEntry* entry);
    static SnapshotDiffEntry* takeRenameTo(QList<SnapshotDiffEntry*>* renames, const QString& name);
    void withdraw(const QString& path, QList<SyncPlanItem*>* items, bool flat) const;

    QList<SnapshotDiffEntry*> m_diffs;
    Snapshot* m_snapshot;
    int m_fileCount;
};

#endif // SNAPSHOTDIFF_H
