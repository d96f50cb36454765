#ifndef FILEWATCHER_H
#define FILEWATCHER_H

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>

#include "foundation/utils/livesyncmap.h"

class FileSystemWatcher;
class QTimer;

// Watches the local folder of one live-sync folder and reports what changed
// in it: changed files and changed folders are collected in two maps, and
// each map is handed over one second after a notification. While paused the
// watcher keeps collecting and hands everything over when resumed; what it
// keeps then is bounded (past keptFilesWhilePaused files, a changed file is
// kept as a change of its folder).
//
// Watches cost one system watch per directory. When the system refuses one
// (the user's watch limit is used up), the refused folder's tree is rescanned
// on a timer instead, its changes reported like notifications, and
// watchLimitReached() is emitted once. A folder refused because the client
// may not read it is watched once it can be read: at the change of its
// permissions that its parent's watch reports, or else at the next rescan.
//
// Lives on the sync thread, with everything it calls.
class FileWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FileWatcher(const QString& path, QObject* parent = nullptr);
    ~FileWatcher() override;

    // Sets the sync folder's root and watches it (not what is below it).
    void setRootPath(const QString& path);
    const QString& rootPath() const { return m_rootPath; }

    // Watches a file or directory; with recursive, everything below a
    // directory too, except hidden entries and symbolic links. A directory
    // watched whole for the first time is reported as changed, with each
    // folder below it.
    void addPath(const QString& path, bool recursive);
    void removePath(const QString& path, bool isFile, bool recursive);
    // Whether what happens in the directory is reported: a watch holds it,
    // or a rescan covers it. A folder whose watch went with an old name is
    // out of sight until it is watched again.
    bool seesDirectory(const QString& path) const;

    bool pause();
    bool resume();
    bool isPaused() const;
    // What waits for the next flush.
    LiveSyncMap collectedFiles() const;
    LiveSyncMap collectedFolders() const;

    // Forgets every watch and every collected change.
    void resetWatchers();
    void printWatchedDirectories() const;

    // Directories and files watched; system watches held.
    QStringList watchedDirectories() const;
    QStringList watchedFiles() const;
    int platformWatchCount() const;

    // The folders whose trees are rescanned because the system refused to
    // watch them.
    QStringList rescannedFolders() const { return m_rescanned.keys(); }
    bool isWatchLimitReached() const { return m_limitReported; }
    int rescanInterval() const { return m_rescanInterval; }
    void setRescanInterval(int milliseconds);

    // What the notifications cost so far: how many came, how many file-system
    // checks (exists, is a directory) their handling and the flushes made,
    // and the most paths kept for handing over at any time. A sync run of
    // many downloads must not make either grow per notification.
    struct Counts {
        qint64 notifications = 0;
        qint64 pathChecks = 0;
        int mostKept = 0;
    };
    Counts counts() const;

    static const int flushDelay = 1000;
    // Changed files kept one by one while paused; past that, as their folders.
    static const int keptFilesWhilePaused = 32;
    static const int defaultRescanInterval = 30000;

public slots:
    void ondirectoryChanged(const QString& path);
    void onfileChanged(const QString& path);

protected slots:
    void activateFileChanges();
    void activateFolderChanges();

private slots:
    void rescanUnwatched();
    void onUnwatchedEntryAttributesChanged(const QString& path);

signals:
    void fileChanged(const LiveSyncMap& files);
    void directoryChanged(const LiveSyncMap& folders);
    // The system refused a watch; emitted once per watcher.
    void watchLimitReached(const QString& rootPath);

private:
    // What a rescan compares: the kind, size and time of each entry.
    struct Stamp {
        bool directory;
        qint64 size;
        qint64 modified;
        bool operator==(const Stamp& other) const
        {
            return directory == other.directory && size == other.size && modified == other.modified;
        }
    };
    typedef QHash<QString, Stamp> TreeStamps;

    void addWatcher();
    // Watches one path; true when it was not watched before and now is.
    bool watchOne(const QString& path, bool directory);
    // Watches what is below the directory; the directories that were not
    // watched before are added to the list.
    void addChildren(const QString& directory, QStringList* watchedDirectories = nullptr);
    void watchFilesOf(const QString& directory, const QStringList& files);
    void collectPaths(const QString& directory, QStringList& directories, QStringList& files) const;
    void pruneVanished();
    bool checkExists(const QString& path);
    bool checkIsDirectory(const QString& path);
    void noteKept();
    void clearChanges();
    void scheduleFlush(bool recorded, bool files);
    void flush(LiveSyncMap& changes, bool files);
    // error: why the system refused the watch (errno); a folder it may not
    // read is rescanned too (that finds it readable again), but it is no
    // sign of the watch limit.
    void rescanInstead(const QString& directory, int error);
    void forgetRescansBelow(const QString& directory);
    // A folder refused because the client could not read it is watched,
    // with what is below it, once it can; true when it now is.
    bool watchWhenReadable(const QString& directory);
    static TreeStamps stampTree(const QString& directory);

    QList<FileSystemWatcher*> m_watchers;
    QString m_rootPath;
    bool m_paused = false;
    LiveSyncMap m_fileChanges;
    LiveSyncMap m_folderChanges;
    mutable QMutex m_mutex;

    int m_fileFlushesPending = 0;
    int m_folderFlushesPending = 0;
    // Folders reported gone ("dir does not exist") since the last flush of
    // folder changes, which looks whether they are back.
    QStringList m_lost;
    QHash<QString, TreeStamps> m_rescanned;
    // The rescanned folders the system refused because the client could not
    // read them (not for the watch limit).
    QSet<QString> m_unreadable;
    QTimer* m_rescanTimer = nullptr;
    int m_rescanInterval = defaultRescanInterval;
    bool m_limitReported = false;
    Counts m_counts;
};

#endif // FILEWATCHER_H
