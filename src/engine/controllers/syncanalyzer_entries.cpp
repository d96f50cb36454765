#include "engine/controllers/syncanalyzer.h"

#include "cloud/cloudfileinfo.h"
#include "records/syncfolder/snapshot.h"
#include "foundation/utils/utility.h"

#include <QDebug>

// Snapshot upkeep: entries that the analysis adds to and removes from the
// tree, each written to the database at once by the snapshot's storage.

namespace {

// Category totals: 0 to 3 have their own, 4 and 5 share total 4.
void adjustCategory(Snapshot* snapshot, const QString& name, qint64 delta)
{
    const int category = Utility::fileCategory(name);
    const int bucket = category >= 4 ? 4 : category;
    if (bucket < 0 || bucket > 4)
        return;
    snapshot->setBytesByCategory(bucket, snapshot->bytesByCategory(bucket) + delta);
}

bool isTakenOrActive(const SnapshotEntry* entry)
{
    return entry->state() == 1 || entry->state() == 2;
}

} // namespace

SnapshotEntry* SyncAnalyzer::addFolderEntryToParent(const QString& folderId, const QFileInfo& info,
                                                    SnapshotEntry* parent,
                                                    const QString& syncFolderName)
{
    if (!parent)
        return nullptr;
    SnapshotEntry* entry = new SnapshotEntry(parent, info.fileName(), info.fileName());
    entry->setFolderId(folderId);
    entry->setChecksum(info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")));
    // Known only from now on: rows kept under the folder's id describe where
    // it stood before a move in the cloud, not what this directory holds,
    // and would read as files removed here.
    entry->setLoaded(true);
    SnapshotEntry::addChild(parent, entry);
    qDebug().noquote() << "addFolderEntryToParent: \"" + entry->relativePath(false) + "\"";
    Utility::createLocalFolderIdFile(info.absoluteFilePath(), folderId, syncFolderName);
    return entry;
}

SnapshotEntry* SyncAnalyzer::addFileEntryToParent(CloudFileInfo* info, const QFileInfo& file,
                                                  SnapshotEntry* parent, Snapshot* snapshot,
                                                  bool flag)
{
    Q_UNUSED(flag)
    if (!info || !parent || !snapshot)
        return nullptr;
    const qint64 size = file.size();
    adjustCategory(snapshot, info->name(), size);
    snapshot->addFiles(1);
    snapshot->addBytes(size);
    snapshot->setChanged();

    SnapshotEntry* entry = new SnapshotEntry(parent, info->name(), size, file.lastModified());
    entry->setDocumentId(info->id());
    entry->setFolderId(info->folderId());
    entry->setChecksum(info->md5());
    entry->setIsize(info->size());
    entry->setImodified(info->modified());
    entry->setIname(info->name());
    SnapshotEntry::addChild(parent, entry);
    qDebug().noquote() << "addFileEntryToParent: \"" + entry->relativePath(false) + "\"";
    return entry;
}

void SyncAnalyzer::removeFolderEntryFromParent(SnapshotEntry* entry, SnapshotEntry* parent,
                                               Snapshot* snapshot, bool remove)
{
    if (!entry || !parent || !snapshot || !entry->hasNoPendingEvents()) {
        qDebug() << "removeFolderEntryFromParent->Trying to remove entry without parent or similar: ";
        return;
    }
    if (isTakenOrActive(entry)) {
        qDebug().noquote() << "removeFolderEntryFromParent->Trying to remove active/taken child: \""
                                  + entry->relativePath(false) + "\"";
        return;
    }
    qDebug().noquote() << "removeFolderEntryFromParent: \"" + entry->relativePath(false) + "\"";
    if (!remove)
        return;
    // Requests queued or running inside the folder (a removal of a file
    // moved out of it, a transfer into it) must not outlive its entries.
    dropRequestsInside(snapshot, entry);
    SnapshotEntry::removeChild(parent, entry);
}

void SyncAnalyzer::removeFileEntryFromParent(SnapshotEntry* entry, SnapshotEntry* parent,
                                             Snapshot* snapshot)
{
    if (!entry || !parent || !snapshot || !entry->hasNoPendingEvents())
        return;
    const QString path = entry->relativePath(false);
    if (isTakenOrActive(entry)) {
        qDebug().noquote() << "removeFileEntryFromParent->Trying to remove active/taken child: \""
                                  + path + "\"";
        return;
    }
    {
        QMutexLocker lock(&mutex);
        qDebug().noquote() << "removeFileEntryFromParent: \"" + path + "\"";
        adjustCategory(snapshot, path, -entry->size());
        snapshot->removeBytes(entry->size());
        snapshot->removeFiles(1);
        snapshot->setChanged();
    }
    SnapshotEntry::removeChild(parent, entry);
}
