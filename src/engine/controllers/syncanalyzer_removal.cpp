#include "engine/controllers/syncanalyzer.h"

#include "api/download/quorveldownloadrequest.h"

#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/localchange.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/constants.h"
#include "foundation/utils/trashcan.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

// Local removals that the cloud asks for. Only what the snapshot knows and
// what is unchanged since the last synchronisation goes, and it goes to the
// trash; anything the cloud never had (files edited or created since, hidden
// files and links the local pass never uploads) is kept. Nothing follows a
// symbolic link or leaves the sync folder.

namespace {

const QString kStagingSuffix = QStringLiteral(".parts_downloading_qvs");

// Our own files inside a folder: its marker and leftovers of downloads.
bool isOwnFile(const QString& name)
{
    return name.startsWith(QV_FOLDER_ID_SUFFIX) || name.endsWith(kStagingSuffix);
}

} // namespace

bool SyncAnalyzer::isUnchangedSinceSync(SyncFolder* folder, SnapshotEntry* entry,
                                        const QFileInfo& file)
{
    if (!file.isFile() || file.isSymLink())
        return false;
    return isUnchangedSinceSync(folder, entry, file.absoluteFilePath(), file.size(),
                                file.lastModified().toMSecsSinceEpoch(), nullptr);
}

bool SyncAnalyzer::isUnchangedSinceSync(SyncFolder* folder, SnapshotEntry* entry,
                                        const QString& path, qint64 size, qint64 modifiedMs,
                                        LocalChange::LocalClock* clock)
{
    if (!entry || !entry->isFile())
        return false;
    switch (LocalChange::compare(entry, size, modifiedMs, clock)) {
    case LocalChange::Verdict::Unchanged:
        return true;
    case LocalChange::Verdict::Changed:
        return false;
    case LocalChange::Verdict::InDoubt:
        break;
    }
    // A doubt settled by the digest: the row keeps the exact time from now on.
    const QString digest = calculateChecksum(path, QString(), folder->snapshot());
    if (digest.isEmpty() || digest != entry->checksum())
        return false;
    entry->setModified(QDateTime::fromMSecsSinceEpoch(modifiedMs));
    SnapshotEntry::storeCloudId(entry, QString());
    return true;
}

void SyncAnalyzer::removeLeftoverStagingFile(SyncFolder* folder, const QHash<QString, SnapshotEntry*>& known,
                                             const QString& levelDir, const QString& name)
{
    if (!name.endsWith(kStagingSuffix))
        return;
    // The file whose staging file this is; a download of it under way owns
    // it (a new file's entry is made before its staging file).
    SnapshotEntry* target = nullptr;
    for (SnapshotEntry* entry : known) {
        if (entry->isFile()
            && QFileInfo(QuorvelDownloadRequest::stagingPath(levelDir + QLatin1Char('/') + entry->name())).fileName()
                == name) {
            target = entry;
            break;
        }
    }
    if (target && (target->state() == 2 || target->iname().contains(kStagingSuffix)))
        return;
    const QString path = levelDir + QLatin1Char('/') + name;
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile())
        return;
    // Marked as a download's and written by none: whatever it holds, it
    // is no version of anything (its folder may have moved since, so its
    // name says nothing of its file).
    if (QuorvelDownloadRequest::isLeftoverStaging(path)) {
        if (QFile::remove(path))
            qDebug().noquote() << "A download's leftover staging file removed: " + path;
        return;
    }
    // A client ended in the middle of a download leaves its staging file,
    // which only the next download of the same file writes over: one whose
    // file was renamed or removed meanwhile, or needs no download any more,
    // stayed for good. Two such leftovers hold nothing of the user's and go:
    // an empty one (the download had only begun), and the version the last
    // sync saw (a download swaps its complete staging file with the file it
    // replaces and then removes the one displaced; the end came between the
    // two). Anything else (part of a download) waits for that download.
    if (file.size() != 0
        && (!target || target->checksum().isEmpty()
            || calculateChecksum(path, QString(), folder->snapshot()) != target->checksum()))
        return;
    if (QFile::remove(path))
        qDebug().noquote() << "A download's leftover staging file removed: " + path;
}

bool SyncAnalyzer::keepLocalFile(SyncFolder* folder, SyncEvent* event, const QFileInfo& file)
{
    qWarning().noquote() << "addRemoveLocalFile: changed since the last sync, kept and uploaded: "
                                + file.absoluteFilePath();
    removeFileEntryFromParent(event->entry(), event->parentEntry(), folder->snapshot());
    event->setEntry(nullptr);
    event->setFailed(false);
    SyncEvent again(0, event->path(), QString(), event->parentId(), file.size(),
                    file.lastModified(), nullptr);
    again.setParentEntry(event->parentEntry());
    return addUpload(folder, &again, true) != nullptr;
}

bool SyncAnalyzer::trashOrDelete(SyncFolder* folder, const QString& path)
{
    if (Trashcan::moveToTrashcan(path))
        return true;
    // Without a trash, only a two-way folder deletes for good.
    if (folder && folder->folderMode() == SyncFolder::BidirectionalMode)
        return QFile::remove(path);
    return false;
}

SyncAnalyzer::RemovalOutcome SyncAnalyzer::removeKnownTree(SyncFolder* folder, SnapshotEntry* entry,
                                                           const QString& absolute)
{
    RemovalOutcome outcome;
    const QFileInfo self(absolute);
    if (self.isSymLink() || !self.isDir()) {
        outcome.kept = self.exists() || self.isSymLink();
        return outcome;
    }
    const QFileInfoList children = QDir(absolute).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& child : children) {
        const QString name = child.fileName();
        SnapshotEntry* known = entry ? entry->findChildByName(name, false) : nullptr;
        if (child.isSymLink()) {
            outcome.kept = true;
            continue;
        }
        if (child.isDir()) {
            if (!known || known->isFile()) {
                outcome.kept = true;
                continue;
            }
            const RemovalOutcome inner = removeKnownTree(folder, known, child.absoluteFilePath());
            outcome.kept |= inner.kept;
            outcome.failed |= inner.failed;
            continue;
        }
        bool removable = isOwnFile(name);
        // An entry without a document id stands for a file on its way up
        // (its upload made the entry): the cloud never had it.
        if (!removable && known && known->isFile() && !known->documentId().isEmpty() && folder)
            removable = isUnchangedSinceSync(folder, known, child);
        if (!removable && !folder)
            removable = true;
        if (!removable) {
            outcome.kept = true;
            continue;
        }
        const bool gone = isOwnFile(name) ? QFile::remove(child.absoluteFilePath())
                                          : trashOrDelete(folder, child.absoluteFilePath());
        if (!gone && folder) {
            // The watcher may hold the file; once unwatched, try again.
            folder->unwatchPath(child.absoluteFilePath(), true, false);
            if (trashOrDelete(folder, child.absoluteFilePath()))
                continue;
        }
        if (!gone) {
            qWarning().noquote() << "Couldn't delete: " + child.absoluteFilePath();
            outcome.failed = true;
        }
    }
    if (outcome.kept || outcome.failed)
        return outcome;
    // Let the file watcher take in the removals before the folder goes.
    QThread::msleep(500);
    outcome.gone = QDir().rmdir(absolute);
    if (!outcome.gone) {
        qWarning().noquote() << "Couldn't delete: " + absolute;
        outcome.failed = true;
    }
    return outcome;
}

bool SyncAnalyzer::removeDir(SyncFolder* folder, const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    SnapshotEntry* entry = nullptr;
    if (folder) {
        // Within the sync folder only, and guided by what the snapshot knows.
        const QString relative = AnalyzerPaths::relativeTo(folder->localPath(), info.absoluteFilePath());
        if (relative.isEmpty() || AnalyzerPaths::checkedJoin(folder->localPath(), relative).isEmpty()) {
            qWarning().noquote() << "Couldn't delete: " + path;
            return false;
        }
        entry = folder->findEntry(relative);
    }
    return removeKnownTree(folder, entry, info.absoluteFilePath()).gone;
}
