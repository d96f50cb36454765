// The folder analysis worker: its thread and job queue, the stop query, the
// checksum of local items and the small jobs.

#include "engine/drop/analyzefolderdb.h"

#include "engine/drop/numberedrename.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

// Runs queued analysis jobs for sync folders, one at a time under workMutex. A job is queued
// together with a callback that clears earlier stop flags, and runJob then picks the work by the
// job's kind. The work calls stopRightNow between steps, which both holds it during a pause and
// tells it to give up, so callees return early and leave the final decision to runJob. That last
// check either clears the folder's item queue or emits analyzeFinished. Both compare jobs first
// pass through beginFolderAnalysis.
static const qint64 checksumBlock = 16384;

AnalyzeFolderDB::AnalyzeFolderDB(QObject* parent)
{
    Q_UNUSED(parent);
}

AnalyzeFolderDB::~AnalyzeFolderDB()
{
    // shutDown runs before any member of this object is destroyed, while job code can still use
    // them.
    shutDown();
}

void AnalyzeFolderDB::queue(AnalyzeFolderDBJob* job)
{
    // Clears both conditions that stopRightNow tests, so a stop meant for earlier work does not
    // end this job at its first check. The job itself must not be null; its folder may be.
    enqueue(job, [this, job] {
        stopped = false;
        if (job->folder && job->folder->snapshot())
            job->folder->snapshot()->setAborted(false);
    });
}

void AnalyzeFolderDB::addJob(int kind, SyncFolder* folder, const QString& path)
{
    queue(new AnalyzeFolderDBJob(kind, folder, path, nullptr));
}

void AnalyzeFolderDB::addJob(int kind, SyncFolder* folder, SnapshotEntry* entry)
{
    queue(new AnalyzeFolderDBJob(kind, folder, QString(), entry));
}

// Blocks while the worker is paused, then returns true if the caller must give up, either because
// the whole worker stopped or because this snapshot was aborted. A null snapshot leaves only the
// worker's own flag to test.
bool AnalyzeFolderDB::stopRightNow(Snapshot* snapshot)
{
    const QString path = snapshot ? snapshot->path() : QString();
    QMutexLocker locker(&queueMutex);
    // Waiting releases queueMutex so that other threads can change the flags, and the loop tests
    // them again after each wake-up. A job paused here still holds workMutex.
    while (paused && !stopped) {
        qWarning().noquote() << "AnalyzeFolderDB is waiting, folder: " << '"' + path + '"';
        condition.wait(&queueMutex);
        qWarning() << "AnalyzeFolderDB is resumed!";
    }
    if (!stopped && !(snapshot && snapshot->isAborted()))
        return false;
    locker.unlock();
    qWarning().noquote() << "AnalyzeFolderDB::stopRightNow: " << '"' + path + '"';
    return true;
}

void AnalyzeFolderDB::runJob(AnalyzeFolderDBJob* job)
{
    // An unknown kind or a job without a folder is dropped without analyzeFinished being emitted.
    if (job->kind < 0 || job->kind > 4 || !job->folder)
        return;
    QMutexLocker work(&workMutex);
    SyncFolder* folder = job->folder;
    switch (job->kind) {
    case 0:
        AnalyzeHotsyncFolder(folder, nullptr);
        break;
    case 1:
        AnalyzeSyncFolder(folder);
        break;
    case 2:
        compareWholeFolder(folder);
        break;
    case 3:
        compareLiveChanges(folder, job->path);
        break;
    case 4:
        readFolderCreationTimes(folder, job->entry);
        break;
    }
    // The work functions return nothing, so whether they were cut short is asked again here. A
    // stopped run must not leave half a result queued. The signal is emitted with workMutex still
    // held, which matters to directly connected slots.
    if (stopRightNow(folder->snapshot()))
        folder->clearItemQueue();
    else
        emit analyzeFinished(folder);
}

// ---------------------------------------------------------------------------
// Checksums and names

QString AnalyzeFolderDB::fileChecksum(const QString& root, const QString& relativePath,
                                      Snapshot* snapshot)
{
    // Returns the MD5 in hex for a file, but the creation time as text for a directory. An empty
    // result means missing, unopenable, failed while reading or stopped; an empty file still
    // yields a real hash.
    const QString path = root + QLatin1Char('/') + relativePath;
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (info.isDir()) {
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.metadataChangeTime();
        return created.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 done = 0;
    int lastReported = -1;
    forever {
        if (stopRightNow(snapshot))
            return QString();
        const bool atEnd = file.atEnd();
        // Reported before each read; an empty file reports its 100 once.
        if (!atEnd || size == 0) {
            // Progress counts only when it lands on a multiple of 5. A file of 40000 bytes is at
            // 0, 16384 and 32768 before its three reads, giving 0, 40 and 81 percent, so 0 and 40
            // are reported and 100 is not.
            const int percent = size == 0 ? 100 : int(done * 100 / size);
            if (percent % 5 == 0 && percent != lastReported) {
                emit entryAnalyzed(nullptr, relativePath, QStringLiteral("."), percent, 0);
                lastReported = percent;
            }
        }
        if (atEnd)
            break;
        const QByteArray block = file.read(checksumBlock);
        if (block.isEmpty() && file.error() != QFile::NoError)
            return QString();
        if (block.isEmpty())
            break;
        hash.addData(block);
        done += block.size();
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString AnalyzeFolderDB::changeFileName(const QString& folderPath, const QString& relativePath,
                                        const QString& newName)
{
    qDebug().noquote() << "ChangeFileName: Folder: " + folderPath << "file" << relativePath
                       << " to " << newName;
    QString folderPart;
    QString oldName;
    NumberedRename::splitRelativePath(relativePath, &folderPart, &oldName);
    qDebug().noquote() << "changeFileName:" << "path: " + folderPath + '/' + folderPart
                       << " - oldname: " + oldName << " - newName: " + newName;
    QString directory = folderPath;
    if (!folderPart.isEmpty())
        directory += QLatin1Char('/') + folderPart;
    QString given = newName;
    // Without the directory nothing is renamed on disk and the wanted name is returned as it
    // stands. Otherwise the name actually given is used, which is empty when the rename failed.
    if (QDir(directory).exists()) {
        int counter = 0;
        given = NumberedRename::renameToFreeName(directory, oldName, newName, counter);
        qDebug().noquote() << "Renamed: " + QString(given.isEmpty() ? "false" : "true");
    }
    return given.isEmpty() ? QString() : NumberedRename::joinRelative(folderPart, given);
}

bool AnalyzeFolderDB::isStagingName(const QString& name)
{
    // Only the 22 characters from the last dot are compared, so "a.parts_downloading_qvs7" matches
    // too, while "a.parts_downloading_qvs.txt" does not.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot, 22) == QLatin1String(".parts_downloading_qvs");
}

// ---------------------------------------------------------------------------
// Small jobs

Snapshot* AnalyzeFolderDB::beginFolderAnalysis(SyncFolder* folder)
{
    // Null tells the caller to stop. The folder must have a main snapshot; the remote root's
    // folder id is copied to it before anything is compared.
    Snapshot* main = folder->snapshot();
    if (stopRightNow(main))
        return nullptr;
    if (Snapshot* remote = folder->remoteSnapshot())
        main->rootEntry()->setFolderId(remote->rootEntry()->folderId());
    return main;
}

void AnalyzeFolderDB::compareWholeFolder(SyncFolder* folder)
{
    Snapshot* main = beginFolderAnalysis(folder);
    if (!main)
        return;
    Snapshot* local = folder->localSnapshot();
    Snapshot* remote = folder->remoteSnapshot();
    compareDirectories(folder, main->rootEntry(), local ? local->rootEntry() : nullptr,
                       remote ? remote->rootEntry() : nullptr);
}

void AnalyzeFolderDB::compareLiveChanges(SyncFolder* folder, const QString& path)
{
    Snapshot* main = beginFolderAnalysis(folder);
    if (!main)
        return;
    Snapshot* local = folder->localSnapshot();
    Snapshot* remote = folder->remoteSnapshot();
    SnapshotEntry* oldCursor = main->rootEntry();
    SnapshotEntry* localCursor = local ? local->rootEntry() : nullptr;
    SnapshotEntry* remoteCursor = remote ? remote->rootEntry() : nullptr;
    if (!path.isEmpty()) {
        // Walks the three trees in step. A cursor that finds no child stays null while the others
        // go on: for "a/b" with "a" missing remotely, only the remote side is null. Empty parts
        // are kept by split, so a leading slash would look for a child with an empty name.
        for (const QString& part : path.split(QLatin1Char('/'))) {
            if (oldCursor)
                oldCursor = oldCursor->findChildByName(part, false);
            if (localCursor)
                localCursor = localCursor->findChildByName(part, false);
            if (remoteCursor)
                remoteCursor = remoteCursor->findChildByName(part, true);
        }
    }
    compareHotsyncDirectories(folder, oldCursor, localCursor, remoteCursor);
    // After a stop the queue is left alone here, and runJob clears it.
    if (!stopRightNow(main))
        folder->dumpItemQueue();
}

void AnalyzeFolderDB::readFolderCreationTimes(SyncFolder* folder, SnapshotEntry* entry)
{
    Snapshot* main = folder->snapshot();
    if (stopRightNow(main) || !entry)
        return;
    QString directory = folder->localPath();
    const QString relative = entry->relativePath(false);
    if (!relative.isEmpty())
        directory += QLatin1Char('/') + relative;
    // Reads one level only. Symbolic links are excluded and hidden folders are not asked for, so
    // their entries keep the time they had.
    const QFileInfoList subFolders =
        QDir(directory).entryInfoList(QDir::Dirs | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& sub : subFolders) {
        if (stopRightNow(main))
            return;
        if (SnapshotEntry* child = entry->findChildByName(sub.fileName(), false)) {
            QDateTime created = sub.birthTime();
            // Falls back to the metadata change time where the file system gives no birth time, as
            // fileChecksum does for directories.
            if (!created.isValid())
                created = sub.metadataChangeTime();
            child->setCreated(created);
        }
    }
}
