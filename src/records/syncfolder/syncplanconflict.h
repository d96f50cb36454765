#ifndef SYNCPLANCONFLICT_H
#define SYNCPLANCONFLICT_H

#include <QString>

class SnapshotEntry;

// A conflict found while a folder was analysed: the entry it concerns and
// the conflict code of its pair of changes (see conflictCode), which this
// record keeps without interpreting it. The two notes are free text for
// whoever reports the conflict; nothing fills them yet.
class SyncPlanConflict
{
public:
    SyncPlanConflict(SnapshotEntry* entry, int conflictCode)
        : m_conflictCode(conflictCode), m_entry(entry)
    {
    }

    SnapshotEntry* entry() const { return m_entry; }
    int conflictCode() const { return m_conflictCode; }
    QString localNote() const { return m_localNote; }
    void setLocalNote(const QString& note) { m_localNote = note; }
    QString remoteNote() const { return m_remoteNote; }
    void setRemoteNote(const QString& note) { m_remoteNote = note; }

private:
    int m_conflictCode;
    QString m_localNote;
    QString m_remoteNote;
    SnapshotEntry* m_entry;
};

#endif // SYNCPLANCONFLICT_H
