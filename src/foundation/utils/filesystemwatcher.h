#ifndef FILESYSTEMWATCHER_H
#define FILESYSTEMWATCHER_H

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class InotifyWatcher;

// Watched files and directories with a watch mode and a use count each, on
// top of one platform watcher. Only directories cost a platform watch: a
// watched file is reported through the watch of its directory, which is
// held for as long as the directory itself or a file in it is watched.
//
// A path handed in twice in one call is watched once and needs two
// removals; its entry stays until the last one. When an add fails,
// lastError() tells why, so that the owner can look at a directory that the
// system refused to watch another way.
//
// Not thread-safe: lives on its owner's thread, like the platform watcher.
class FileSystemWatcher : public QObject
{
    Q_OBJECT

public:
    enum WatchMode {
        WatchModificationTime = 0, // passed on only when the modification time changed
        WatchEveryChange = 1
    };

    struct WatchEntry {
        WatchMode mode = WatchEveryChange;
        // Times handed in and not yet taken out.
        int uses = 0;
        // The add() call that started the watch: a path that call hands in
        // again is counted again, one watched before it is left alone.
        quint32 startedBy = 0;
        QDateTime modified; // read by the time filter only
    };

    FileSystemWatcher(int id, QObject* parent);
    explicit FileSystemWatcher(QObject* parent = nullptr);
    ~FileSystemWatcher() override;

    bool addFiles(const QStringList& paths, WatchMode mode);
    bool addDirectories(const QStringList& paths, WatchMode mode);
    bool addFile(const QString& path, WatchMode mode) { return addFiles(QStringList(path), mode); }
    bool addDirectory(const QString& path, WatchMode mode) { return addDirectories(QStringList(path), mode); }
    // Each returns the paths of the list that this watcher does not hold.
    QStringList removeFiles(const QStringList& paths);
    QStringList removeDirectories(const QStringList& paths);
    QStringList removeFile(const QString& path) { return removeFiles(QStringList(path)); }
    QStringList removeDirectory(const QString& path) { return removeDirectories(QStringList(path)); }

    bool watchesFile(const QString& path) const;
    bool watchesDirectory(const QString& path) const;
    QStringList files() const;
    QStringList directories() const;
    // The held paths strictly below a directory, whether the disk still
    // has them or not (a tree moved away keeps its watches until released).
    void pathsBelow(const QString& directory, QStringList& directories, QStringList& files) const;

    int id() const { return m_id; }
    // Platform watches held (one per directory).
    int platformWatchCount() const;
    // Stops watching everything at once and gives the system its watches
    // back; the object itself may still be on the call stack.
    void releaseAll();
    // Why the last add failed: 0 it did not, LimitReached for this watcher's
    // own limit, EEXIST for a directory already watched under another path,
    // otherwise the system's error (ENOSPC: no more watches allowed).
    int lastError() const { return m_lastError; }
    enum { LimitReached = -1 };

    static const quint64 defaultHandleLimit = 4294967295u;

signals:
    void fileChanged(const QString& path);
    void directoryChanged(const QString& path);
    // The attributes of an entry that is watched neither as a file nor as a
    // directory changed, as its directory's watch saw it: a folder the
    // system would not watch (one the client may not read) may be readable
    // now.
    void unwatchedEntryAttributesChanged(const QString& path);

private slots:
    void slotFileChanged(const QString& path);
    void slotDirectoryChanged(const QString& path);
    void onPlatformChange(const QString& directory, const QString& name, int changes);
    void onPlatformOverflow();

private:
    void setUpPlatformWatcher();
    // Whether one more path may be watched; justMade: entries already made
    // for it, not counted.
    bool withinLimit(const QString& path, bool directory, int justMade);
    bool add(const QStringList& paths, WatchMode mode, bool directories);
    static bool isWatchedEntry(const QHash<QString, WatchEntry>& entries, const QString& path);
    QStringList remove(const QStringList& paths, bool directories);
    // A platform watch on directory for one more reason (the directory
    // itself, or a file in it); false when the system refuses it.
    bool holdDirectory(const QString& directory);
    void releaseDirectory(const QString& directory);
    static QString directoryOf(const QString& filePath);
    // Whether path names an entry right inside folder ("/a/b" in "/a").
    static bool isDirectChild(const QString& path, const QString& folder);
    QStringList watchedOf(const QHash<QString, WatchEntry>& entries, bool directories) const;

    QHash<QString, WatchEntry> m_fileEntries;
    QHash<QString, WatchEntry> m_directoryEntries;
    int m_id;
    quint64 m_handleLimit = defaultHandleLimit;
    quint32 m_addCalls = 0;
    // Why each platform-watched directory is held: its own watch counts one,
    // every watched file in it one more.
    QHash<QString, int> m_holds;
    InotifyWatcher* m_platformWatcher = nullptr;
    int m_lastError = 0;
};

#endif // FILESYSTEMWATCHER_H
