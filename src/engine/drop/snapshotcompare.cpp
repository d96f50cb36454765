/*
 * Holds the small tests that decide whether two snapshot entries count as equal, and builds the
 * main tree's entry for a file that both sides hold alike.
 */
#include "engine/drop/snapshotcompare.h"

#include "records/syncfolder/snapshot.h"

#include <QStringList>

namespace SnapshotCompare {

QString unavailable()
{
    return QStringLiteral("unavailable");
}

QString namePath(const SnapshotEntry* entry)
{
    QStringList names;
    // The root has no parent and is left out: a file b in a top folder a gives "a/b", and the root
    // itself an empty path.
    for (const SnapshotEntry* e = entry; e && e->parent(); e = e->parent())
        names.prepend(e->name());
    return names.join(QLatin1Char('/'));
}

QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool fileChanged(const SnapshotEntry* before, const SnapshotEntry* now)
{
    // Times are compared as text, so 10:00:00.2 and 10:00:00.9 count as equal and only the size
    // can then show a change.
    return before->size() != now->size() || timeText(before->modified()) != timeText(now->modified());
}

bool sameContent(const QString& first, const QString& second)
{
    return !first.isEmpty() && first != unavailable() && first == second;
}

SnapshotEntry* appendSynchronisedFile(SnapshotEntry* parent, const SnapshotEntry* local,
                                      const SnapshotEntry* remote)
{
    auto* entry = new SnapshotEntry(parent, local->name(), local->size(), local->modified());
    entry->setDocumentId(remote->documentId());
    entry->setFolderId(remote->folderId());
    entry->setChecksum(remote->checksum());
    entry->setIsize(remote->size());
    entry->setImodified(remote->modified());
    entry->setIname(remote->name());
    parent->appendChild(entry);
    return entry;
}

}
