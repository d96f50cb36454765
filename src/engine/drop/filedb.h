#ifndef FILEDB_H
#define FILEDB_H

#include "engine/drop/jobqueuethread.h"

#include <QDir>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>

class FileWatcher;
class Snapshot;
class SnapshotEntry;
class SyncFolder;

// One job of the listing worker. Kinds: 0 snapshot, 1 hot snapshot, 2 drop
// folder, 3 drop files; any other kind is dropped unrun.
class FileDBJob
{
public:
    FileDBJob(int kind, const QString& path, Snapshot* snapshot, FileWatcher* watcher)
        : m_kind(kind), m_path(path), m_snapshot(snapshot), m_watcher(watcher) {}
    FileDBJob(int kind, Snapshot* snapshot, SyncFolder* syncFolder)
        : m_kind(kind), m_snapshot(snapshot), m_syncFolder(syncFolder) {}
    FileDBJob(int kind, Snapshot* snapshot, SyncFolder* syncFolder, const QStringList& files)
        : m_kind(kind), m_snapshot(snapshot), m_syncFolder(syncFolder), m_files(files) {}

    int kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    Snapshot* snapshot() const { return m_snapshot; }
    SyncFolder* syncFolder() const { return m_syncFolder; }
    FileWatcher* watcher() const { return m_watcher; }
    const QStringList& files() const { return m_files; }

private:
    int m_kind;
    QString m_path;
    Snapshot* m_snapshot = nullptr;
    SyncFolder* m_syncFolder = nullptr;
    FileWatcher* m_watcher = nullptr;
    QStringList m_files;
};

// A worker thread that walks the local file system: it fills snapshot trees
// (snapshot and hot snapshot jobs) and turns dropped folders and files into
// the upload plan of a drop SyncFolder (drop folder and drop files jobs).
//
// Jobs run oldest first; the thread starts, at low priority, with the first
// job. Every step asks stopRightNow(): stop() or the job snapshot's abort
// flag ends the job, pause() holds it until resume() or stop().
//
// A dropped folder is listed without leaving it: a link is followed only
// when it leads to a place inside the dropped folder that the listing has not
// been to, so links out of it and link loops are not followed.
class FileDB : public JobQueueThread<FileDBJob>
{
    Q_OBJECT

public:
    // Names longer than this are skipped.
    static const int maxNameLength = 240;

    explicit FileDB(QObject* parent = nullptr);
    ~FileDB() override;

    void addJob(int kind, const QString& path, Snapshot* snapshot, FileWatcher* watcher);
    void addDropFolderJob(Snapshot* snapshot, SyncFolder* folder);
    void addDropFilesJob(Snapshot* snapshot, SyncFolder* folder, const QStringList& files);
    bool stopRightNow(Snapshot* snapshot);
    // Takes the queued jobs of the snapshot out unrun and waits for a running
    // job to end; its owner may then release what the jobs referred to.
    void cancelJobs(Snapshot* snapshot);

    void makeSnapshot(Snapshot* snapshot, SnapshotEntry* entry, QDir& dir, FileWatcher* watcher);
    void makeHotSnapshot(Snapshot* snapshot, SnapshotEntry* entry, QDir& dir);
    void makeHotSnapshotPath(Snapshot* snapshot, SnapshotEntry* entry, QDir& dir,
                             QStringList names);
    SyncFolder* makeDropFolder(SyncFolder* folder, Snapshot* snapshot);
    bool traverseDir(QDir dir, SyncFolder* folder, Snapshot* snapshot);
    SyncFolder* makeDrop(SyncFolder* folder, Snapshot* snapshot, const QStringList& files);

signals:
    void filesAdded(Snapshot* snapshot, qlonglong files, qlonglong bytes);
    void snapshotGenerated(Snapshot* snapshot);
    void dropLoaded(SyncFolder* folder);
    void traversedDirProgress(QString path, int count);
    void traverseStopped(SyncFolder* folder);

private:
    void runJob(FileDBJob* job) override;
    void addFileEntry(Snapshot* snapshot, SnapshotEntry* entry, const QFileInfo& file);
    SnapshotEntry* addFolderEntry(Snapshot* snapshot, SnapshotEntry* entry, const QFileInfo& dir,
                                  const QString& path);
    void reportProgress(const QString& path);
    // Whether a listed entry may be followed: inside the dropped folder and
    // not a place the listing has been to.
    bool mayEnter(const QFileInfo& entry);

    QList<Snapshot*> registeredSnapshots;
    QString dropPrefix;
    QString dropName;
    std::atomic<int> progressCount{0};
    // During a drop folder job: the dropped folder's real path and the real
    // paths of the folders listed so far.
    QString dropRoot;
    QSet<QString> visited;
};

#endif // FILEDB_H
