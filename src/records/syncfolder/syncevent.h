#ifndef SYNCEVENT_H
#define SYNCEVENT_H

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class CloudFolder;
class SnapshotEntry;

// One detected change of one file or folder of a sync folder. Types:
// 0 added, 1 updated, 2 renamed, 3 removed. Which side it belongs to is a
// property of the list that holds it. The event points at snapshot entries
// and a cloud folder that outlive it; it owns none of them.
class SyncEvent
{
public:
    // A folder event.
    SyncEvent(int type, const QString& path, const QString& cloudId, const QString& parentId,
              SnapshotEntry* entry);
    // A file event.
    SyncEvent(int type, const QString& path, const QString& cloudId, const QString& parentId,
              qint64 size, const QDateTime& modified, SnapshotEntry* entry);

    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    bool isFile() const { return m_folder == 0; }
    bool isFailed() const { return m_failed; }
    void setFailed(bool failed) { m_failed = failed; }
    bool isLive() const { return m_live; }
    void setLive(bool live) { m_live = live; }
    // The update of a file renamed in the same listing: it applies to the
    // file once the rename is carried out and pairs with no disk change.
    bool followsRename() const { return m_followsRename; }
    void setFollowsRename(bool follows) { m_followsRename = follows; }
    // The cloud's removal of a file whose name another document of the same
    // listing was renamed onto: the disk's file must leave that name.
    bool nameTakenInCloud() const { return m_nameTakenInCloud; }
    void setNameTakenInCloud(bool taken) { m_nameTakenInCloud = taken; }
    bool isEncrypted() const { return m_encrypted; }
    void setEncrypted(bool encrypted) { m_encrypted = encrypted; }
    QString parentId() const { return m_parentId; }
    QString href() const { return m_href; }
    void setHref(const QString& href) { m_href = href; }
    QString cloudId() const { return m_cloudId; }
    const QString& path() const { return m_path; }
    const QString& name() const { return m_name; }
    // Moves the event to a new name: the path's last segment (the current
    // name) is replaced, then the name becomes the new one.
    void setName(const QString& newName);
    QString newName() const { return m_newName; }
    void setNewName(const QString& newName) { m_newName = newName; }
    qint64 size() const { return m_size; }
    qint64 streamCount() const { return m_streamCount; }
    void setStreamCount(qint64 count) { m_streamCount = count; }
    QDateTime modified() const { return m_modified; }
    QDateTime created() const { return m_created; }
    void setCreated(const QDateTime& created) { m_created = created; }
    SnapshotEntry* entry() const { return m_entry; }
    // Assigns only: the pending-event count is the list's business.
    void setEntry(SnapshotEntry* entry) { m_entry = entry; }
    SnapshotEntry* parentEntry() const { return m_parentEntry; }
    void setParentEntry(SnapshotEntry* entry) { m_parentEntry = entry; }
    CloudFolder* cloudFolder() const { return m_cloudFolder; }
    void setCloudFolder(CloudFolder* folder) { m_cloudFolder = folder; }
    QString checksum() const { return m_checksum; }
    void setChecksum(const QString& checksum) { m_checksum = checksum; }
    QString rootId() const { return m_rootId; }
    void setRootId(const QString& rootId) { m_rootId = rootId; }

    // The last component of a path: after the last "/", failing that after
    // the last backslash, else the whole path.
    static QString nameOfPath(const QString& path);

private:
    int m_type;
    int m_folder;
    bool m_failed = false;
    bool m_live = false;
    bool m_followsRename = false;
    bool m_nameTakenInCloud = false;
    bool m_encrypted = false;
    QString m_parentId;
    QString m_href;
    QString m_cloudId;
    QString m_path;
    QString m_name;
    QString m_newName;
    qint64 m_size = 0;
    qint64 m_streamCount = 1;
    QDateTime m_modified;
    QDateTime m_created;
    SnapshotEntry* m_entry = nullptr;
    SnapshotEntry* m_parentEntry = nullptr;
    CloudFolder* m_cloudFolder = nullptr;
    QString m_checksum;
    QString m_rootId;
};

// The events of one side of a sync folder (local or cloud), in the order they
// were found. The list owns what it holds; whoever takes an event out owns it
// from then on. While an event with an entry is in the list it counts as one
// pending event of that entry.
class SyncEventList
{
public:
    explicit SyncEventList(bool local);
    ~SyncEventList();

    SyncEventList(const SyncEventList&) = delete;
    SyncEventList& operator=(const SyncEventList&) = delete;

    bool isLocal() const { return m_local; }
    int append(SyncEvent* event);
    int count() const { return m_events.size(); }
    SyncEvent* at(int index) const;
    SyncEvent* takeFirst();
    SyncEvent* takeAt(int index);
    QList<SyncEvent*> takeByType(int type, bool remove);
    QList<SyncEvent*> takeByParentId(const QString& parentId, bool remove);
    // The first event the match accepts, taken out; null when none does.
    SyncEvent* takeFirstWhere(const std::function<bool(const SyncEvent*)>& match);
    // The first event the match accepts, left in the list; null when none does.
    SyncEvent* firstWhere(const std::function<bool(const SyncEvent*)>& match) const;
    int remove(SyncEvent* event);
    // The event of this list that an event of the other side pairs with,
    // taken out; null when none does. With renameMeetsUpdate, a rename also
    // pairs with an update of the same document under its old name (a
    // two-way folder settles the pair as one conflict; a one-way folder
    // carries each half on its own). Where a rename meets both an item of
    // its new name and an update of its document, takenNameFirst picks the
    // item of the new name.
    SyncEvent* takeCounterpart(SyncEvent* other, bool renameMeetsUpdate = true, bool takenNameFirst = true);
    // The event takeCounterpart would take, left in the list.
    const SyncEvent* counterpartOf(const SyncEvent* other, bool renameMeetsUpdate = true,
                                   bool takenNameFirst = true) const;
    // Deletes every event left; pending counts are left as they are.
    void clear();

private:
    template <typename Match>
    QList<SyncEvent*> select(Match match, bool remove);
    static void release(SyncEvent* event);
    int indexWhere(const std::function<bool(const SyncEvent*)>& match) const;
    int counterpartIndex(const SyncEvent* other, bool renameMeetsUpdate, bool takenNameFirst) const;

    bool m_local;
    QList<SyncEvent*> m_events;
};

// The conflict code of a pair of counterpart events: the local event's type
// first, the cloud event's type second. 0 for a type outside 0..3. The flag
// tells two renames to the same name (true) from others (false).
int conflictCode(int localType, int remoteType, bool flag);

#endif // SYNCEVENT_H
