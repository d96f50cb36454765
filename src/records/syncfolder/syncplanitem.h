#ifndef SYNCPLANITEM_H
#define SYNCPLANITEM_H

#include <QString>

class SnapshotEntry;

// One planned action of a folder's sync plan. Types: 0 upload, 1 download,
// 2 remove local file, 3 remove remote file, 4 create local folder, 5 create
// remote folder, 6 remove local folder, 7 remove remote folder, 8 rename
// remote folder, 9 rename remote file, 10 rename local file, 11 rename local
// folder. The entries are attached by the folder analysis and not owned.
class SyncPlanItem
{
public:
    SyncPlanItem(const QString& path, qint64 size, int type, const QString& folderId = QString())
        : m_path(path), m_folderId(folderId), m_size(size), m_type(type)
    {
    }

    const QString& path() const { return m_path; }
    qint64 size() const { return m_size; }
    QString checksum() const { return m_checksum; }
    void setChecksum(const QString& checksum) { m_checksum = checksum; }
    QString folderId() const { return m_folderId; }
    int type() const { return m_type; }
    SnapshotEntry* entry() const { return m_entry; }
    void setEntry(SnapshotEntry* entry) { m_entry = entry; }
    SnapshotEntry* localEntry() const { return m_localEntry; }
    void setLocalEntry(SnapshotEntry* entry) { m_localEntry = entry; }
    SnapshotEntry* remoteEntry() const { return m_remoteEntry; }
    void setRemoteEntry(SnapshotEntry* entry) { m_remoteEntry = entry; }

    // The label that the plan's log lines use; empty for an unknown type.
    static QString typeLabel(int type);

private:
    SnapshotEntry* m_entry = nullptr;
    SnapshotEntry* m_localEntry = nullptr;
    SnapshotEntry* m_remoteEntry = nullptr;
    QString m_path;
    QString m_folderId;
    qint64 m_size;
    QString m_checksum;
    int m_type;
};

#endif // SYNCPLANITEM_H
