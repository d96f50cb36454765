/*
 * Runs queued jobs that read the file system: scans that fill a Snapshot with file and folder
 * entries, and drops that add upload and create-folder items to a SyncFolder. The add methods only
 * queue a job; runJob() picks the work by its kind, holds the work mutex throughout and signals
 * the result unless the job was stopped. The scans call stopRightNow() as they go, which is where
 * a pause, a stop or an aborted snapshot takes effect. The drop methods share the drop prefix,
 * name, root and visited set, so they rely on jobs running one at a time.
 */
#include "engine/drop/filedb.h"

#include "records/syncfolder/filewatcher.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

static const char* const nameTooLongFile = "makeSnapshot: Couldn't read file, filename too long!";
static const char* const nameTooLongFolder = "makeSnapshot: Couldn't read folder, filename too long!";

FileDB::FileDB(QObject* parent)
{
    Q_UNUSED(parent);
}

FileDB::~FileDB()
{
    // Snapshots registered by kind 0 jobs belong to this object and are freed here, so pointers to
    // them must not be used afterwards.
    shutDown([this] {
        qDeleteAll(registeredSnapshots);
        registeredSnapshots.clear();
    });
}

// For kinds 0 and 1. The watcher is used by kind 0 alone; kinds 2 and 3 need a SyncFolder and have
// add methods of their own.
void FileDB::addJob(int kind, const QString& path, Snapshot* snapshot, FileWatcher* watcher)
{
    enqueue(new FileDBJob(kind, path, snapshot, watcher));
}

void FileDB::addDropFolderJob(Snapshot* snapshot, SyncFolder* folder)
{
    progressCount = 0;
    enqueue(new FileDBJob(2, snapshot, folder));
}

void FileDB::addDropFilesJob(Snapshot* snapshot, SyncFolder* folder, const QStringList& files)
{
    progressCount = 0;
    enqueue(new FileDBJob(3, snapshot, folder, files));
}

// Drops the snapshot's queued jobs, then waits for the running job, even if that one works on
// another snapshot. The running job is not told to stop here: unless its snapshot is aborted or
// the worker stopped, the wait lasts until its work is done.
void FileDB::cancelJobs(Snapshot* snapshot)
{
    {
        // Held in a block of its own, because the running job needs the queue mutex in
        // stopRightNow(). Keeping it while waiting for the work mutex would leave both threads
        // waiting for each other.
        QMutexLocker locker(&queueMutex);
        // Goes backwards because takeAt() moves later jobs down: taking index 2 of 5 shifts 3 and
        // 4, which have been looked at already.
        for (int i = jobs.size() - 1; i >= 0; --i) {
            if (jobs.at(i)->snapshot() == snapshot)
                delete jobs.takeAt(i);
        }
    }
    // The running job holds the work mutex until it has ended.
    QMutexLocker work(&workMutex);
}

// Blocks for as long as the worker is paused, so each call may take any length of time. True tells
// the caller to give up; a null snapshot leaves only the general stop to be tested.
bool FileDB::stopRightNow(Snapshot* snapshot)
{
    const QString path = snapshot ? snapshot->path() : QString();
    QMutexLocker locker(&queueMutex);
    // Only resume() or stop() ends a pause: a job queued meanwhile does not.
    while (paused && !stopped) {
        qDebug().noquote() << "FileDB is waiting, folder: " << '"' + path + '"';
        // Gives up the queue mutex while it sleeps, so jobs can still be queued or cancelled
        // during a pause, and holds it again on waking.
        condition.wait(&queueMutex);
        qDebug().noquote() << "FileDB is resumed!" << '"' + path + '"';
    }
    if (stopped || (snapshot && snapshot->isAborted())) {
        locker.unlock();
        qDebug().noquote() << "FileDB::stopRightNow: " << '"' + path + '"';
        return true;
    }
    return false;
}

void FileDB::runJob(FileDBJob* job)
{
    QMutexLocker work(&workMutex);
    Snapshot* snapshot = job->snapshot();
    switch (job->kind()) {
    case 0: {
        // Kept in the list until the destructor; the other kinds do not register their snapshot.
        registeredSnapshots.append(snapshot);
        // Sent before the scan, with the counts the snapshot holds at that moment.
        emit filesAdded(snapshot, snapshot->files(), snapshot->bytes());
        QDir dir(job->path());
        makeSnapshot(snapshot, snapshot->rootEntry(), dir, job->watcher());
        // makeSnapshot() returns nothing, and a stopped scan leaves a partial tree. Asking again
        // here keeps such a tree from being announced as finished.
        if (!stopRightNow(snapshot)) {
            qDebug().noquote() << "Emitting snapshotGenerated" << '"' + snapshot->path() + '"';
            emit snapshotGenerated(snapshot);
        }
        break;
    }
    case 1: {
        QDir dir(job->path());
        makeHotSnapshot(snapshot, snapshot->rootEntry(), dir);
        if (!stopRightNow(snapshot)) {
            qDebug().noquote() << "Emitting hotsync snapshotGenerated" << '"' + snapshot->path() + '"';
            emit snapshotGenerated(snapshot);
        }
        break;
    }
    case 2:
    case 3: {
        SyncFolder* result = job->kind() == 2 ? makeDropFolder(job->syncFolder(), snapshot)
                                              : makeDrop(job->syncFolder(), snapshot, job->files());
        // A null result means that the drop was stopped and traverseStopped was already sent.
        if (result && !stopRightNow(snapshot))
            emit dropLoaded(result);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Snapshot scans

static QFileInfoList listed(const QDir& dir, QDir::Filters filters)
{
    // Sorted by name without regard to case, so the order of the entries does not depend on the
    // file system.
    return dir.entryInfoList(filters, QDir::Name | QDir::IgnoreCase);
}

// The snapshot's file and byte counts grow together with the tree; folders add to neither.
void FileDB::addFileEntry(Snapshot* snapshot, SnapshotEntry* entry, const QFileInfo& file)
{
    auto* child = new SnapshotEntry(entry, file.fileName(), file.size(), file.lastModified());
    entry->appendChild(child);
    snapshot->addFiles(1);
    snapshot->addBytes(file.size());
}

// makeSnapshot() passes the path below the snapshot's folder, the hot scans just the folder's
// name.
SnapshotEntry* FileDB::addFolderEntry(Snapshot* snapshot, SnapshotEntry* entry,
                                      const QFileInfo& dir, const QString& path)
{
    auto* child = new SnapshotEntry(entry, path, dir.fileName());
    entry->appendChild(child);
    child->calculateNewChecksum(snapshot->path());
    return child;
}

static bool isDotEntry(const QString& name)
{
    // The snapshot scans list folders without QDir::NoDotAndDotDot, so both names turn up. Going
    // into them would scan the same or the parent folder over and over.
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// Whether the entry's name is short enough to be listed; a longer one is
// left out with the given log line.
static bool nameFits(const QFileInfo& entry, const char* tooLong)
{
    // Counts the UTF-16 units of the name alone, not of the whole path.
    if (entry.fileName().size() <= FileDB::maxNameLength)
        return true;
    qDebug() << tooLong;
    return false;
}

// A sub-folder that the snapshot scans go down into.
static bool isScannedFolder(const QFileInfo& folder)
{
    return nameFits(folder, nameTooLongFolder) && !isDotEntry(folder.fileName());
}

// Adds a folder's files, then goes down into its sub-folders one by one. A stop returns from each
// level in turn and leaves what was added so far.
void FileDB::makeSnapshot(Snapshot* snapshot, SnapshotEntry* entry, QDir& dir,
                          FileWatcher* watcher)
{
    if (stopRightNow(snapshot))
        return;
    const QFileInfoList files = listed(dir, QDir::Files);
    for (const QFileInfo& file : files) {
        if (!nameFits(file, nameTooLongFile))
            continue;
        addFileEntry(snapshot, entry, file);
        if (stopRightNow(snapshot))
            return;
        if (watcher)
            watcher->addPath(file.absoluteFilePath(), false);
    }
    // Links to folders are left out, so a link that leads back up cannot make the recursion
    // endless.
    const QFileInfoList folders = listed(dir, QDir::Dirs | QDir::NoSymLinks);
    // The length of the snapshot's path plus its slash: for "/data/sync" it is 11, and
    // "/data/sync/docs/x" becomes "docs/x".
    const int prefix = snapshot->path().size() + 1;
    for (const QFileInfo& folder : folders) {
        if (!isScannedFolder(folder))
            continue;
        SnapshotEntry* child =
            addFolderEntry(snapshot, entry, folder, folder.absoluteFilePath().mid(prefix));
        if (stopRightNow(snapshot))
            return;
        if (watcher)
            watcher->addPath(folder.absoluteFilePath(), false);
        QDir sub(folder.absoluteFilePath());
        makeSnapshot(snapshot, child, sub, watcher);
    }
}

// Like makeSnapshot(), but it can run on a tree that already holds files, and it adds nothing to a
// watcher.
void FileDB::makeHotSnapshot(Snapshot* snapshot, SnapshotEntry* entry, QDir& dir)
{
    if (stopRightNow(snapshot))
        return;
    const QFileInfoList files = listed(dir, QDir::Files);
    // The same for all files of this folder, so it is fetched once. If it is empty, the bare file
    // name is looked up, without a leading slash.
    const QString relativeDir = entry->relativePath(false);
    for (const QFileInfo& file : files) {
        if (!nameFits(file, nameTooLongFile))
            continue;
        // A file the tree holds already (by its path below the snapshot's
        // folder) is not added twice.
        const QString relative = relativeDir.isEmpty()
                                     ? file.fileName()
                                     : relativeDir + QLatin1Char('/') + file.fileName();
        if (snapshot->findEntry(relative))
            continue;
        addFileEntry(snapshot, entry, file);
    }
    const QFileInfoList folders = listed(dir, QDir::Dirs | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        if (stopRightNow(snapshot))
            return;
        if (!isScannedFolder(folder))
            continue;
        SnapshotEntry* child = addFolderEntry(snapshot, entry, folder, folder.fileName());
        QDir sub(folder.absoluteFilePath());
        makeHotSnapshot(snapshot, child, sub);
    }
}

// Goes down one folder per name and scans fully only at the end: for "a", "b" it adds entries for
// a and a/b, then all that lies below a/b. The siblings on the way are not added. If a name is not
// found the walk ends there, and the entries added above it stay.
void FileDB::makeHotSnapshotPath(Snapshot* snapshot, SnapshotEntry* entry, QDir& dir,
                                 QStringList names)
{
    if (stopRightNow(snapshot))
        return;
    if (names.isEmpty()) {
        makeHotSnapshot(snapshot, entry, dir);
        return;
    }
    const QString wanted = names.takeFirst();
    const QFileInfoList folders = listed(dir, QDir::Dirs | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        if (folder.fileName() != wanted || isDotEntry(wanted)
            || wanted.size() > maxNameLength)
            continue;
        SnapshotEntry* child = addFolderEntry(snapshot, entry, folder, folder.fileName());
        QDir sub(folder.absoluteFilePath());
        makeHotSnapshotPath(snapshot, child, sub, names);
        return;
    }
}

// ---------------------------------------------------------------------------
// Drop jobs

void FileDB::reportProgress(const QString& path)
{
    // fetch_add() returns the count before the increase, so the first report after a reset carries
    // 0; makeDrop() increases first and begins with 1.
    emit traversedDirProgress(path, progressCount.fetch_add(1));
}

// Returns the folder once its items are complete. After a stop it returns null and sends
// traverseStopped, so runJob() does not announce the drop.
SyncFolder* FileDB::makeDropFolder(SyncFolder* folder, Snapshot* snapshot)
{
    dropPrefix.clear();
    if (stopRightNow(snapshot)) {
        emit traverseStopped(folder);
        return nullptr;
    }
    const QString localPath = folder->localPath();
    // Ends in a slash so that only paths below the folder match: "/data/docs/" does not fit
    // "/data/docs2/x".
    dropPrefix = localPath + QLatin1Char('/');
    // The items begin with the dropped folder's own name: the folder that
    // the drop creates in the cloud for it, whatever the target is.
    dropName = QFileInfo(localPath).fileName();
    reportProgress(dropName);
    // Links are resolved here because mayEnter() compares resolved paths. The root counts as
    // visited from the start, so a link back to it is not entered.
    dropRoot = QFileInfo(localPath).canonicalFilePath();
    visited.clear();
    visited.insert(dropRoot);
    // The result can be ignored, since the stop is asked for again right below.
    traverseDir(QDir(localPath), folder, snapshot);
    visited.clear();
    if (stopRightNow(snapshot)) {
        emit traverseStopped(folder);
        return nullptr;
    }
    return folder;
}

// Decides whether the traversal takes an entry. A plain file passes, and a plain folder passes if
// it was not visited yet. A link must also lead to a place inside the dropped folder.
bool FileDB::mayEnter(const QFileInfo& entry)
{
    const QString real = entry.canonicalFilePath();
    // canonicalFilePath() is empty when the target does not exist, as with a dangling link.
    if (real.isEmpty())
        return false;
    if (!entry.isSymLink())
        return entry.isDir() ? !visited.contains(real) : true;
    // The added slash keeps a sibling out: with the root "/data/docs", a link to "/data/docs2/x"
    // is not inside.
    const bool inside = real == dropRoot || real.startsWith(dropRoot + QLatin1Char('/'));
    if (!inside || (entry.isDir() && visited.contains(real))) {
        qDebug().noquote() << "FileDB: link not followed:" << entry.absoluteFilePath() << "->" << real;
        return false;
    }
    return true;
}

bool FileDB::traverseDir(QDir dir, SyncFolder* folder, Snapshot* snapshot)
{
    // Links are listed here, unlike in the snapshot scans, because mayEnter() judges each of them.
    const QFileInfoList entries = listed(dir, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (stopRightNow(snapshot))
            return false;
        if (!nameFits(entry, nameTooLongFile))
            continue;
        if (!mayEnter(entry))
            continue;
        reportProgress(dropName);
        QString relative = entry.absoluteFilePath();
        // With "/data/docs" dropped, "/data/docs/a/x.txt" becomes "docs/a/x.txt".
        if (relative.startsWith(dropPrefix))
            relative = dropName + QLatin1Char('/') + relative.mid(dropPrefix.size());
        if (entry.isDir()) {
            // Marked before going down, so a link further below that leads back here is refused
            // and the recursion ends. The folder's item is also added before those of its
            // contents.
            visited.insert(entry.canonicalFilePath());
            folder->addCreateRemoteFolder(relative, false);
            qDebug().noquote() << "FOLDER: " << '"' + relative + '"';
            traverseDir(QDir(entry.absoluteFilePath()), folder, snapshot);
        } else {
            folder->addUpload(relative, entry.size());
            qDebug().noquote() << "FILE: " << '"' + relative + '"';
        }
    }
    return true;
}

// Adds single files under their absolute paths, with no folder items. Names that are too long are
// skipped, but still count as progress.
SyncFolder* FileDB::makeDrop(SyncFolder* folder, Snapshot* snapshot, const QStringList& files)
{
    dropPrefix.clear();
    for (const QString& path : files) {
        if (stopRightNow(snapshot)) {
            emit traverseStopped(folder);
            return nullptr;
        }
        emit traversedDirProgress(QStringLiteral("Adding single files"), ++progressCount);
        const QFileInfo file(path);
        if (!nameFits(file, nameTooLongFile))
            continue;
        folder->addUpload(file.absoluteFilePath(), file.size());
    }
    // Catches a stop that came after the last check in the loop, and is the only check when the
    // list is empty.
    if (stopRightNow(snapshot)) {
        emit traverseStopped(folder);
        return nullptr;
    }
    return folder;
}
