#ifndef INOTIFYWATCHER_H
#define INOTIFYWATCHER_H

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// Directory watches through the kernel's inotify interface. One watch per
// directory reports what happens to the entries inside it (writes, attribute
// changes, creations, removals, moves) and to the directory itself, so a
// tree costs one watch per directory, not one per file.
//
// Watches are a per-user resource of the system. addDirectory() reports the
// system's refusal (ENOSPC when the user's limit is used up) instead of
// hiding it. For tests and for machines shared with watch-hungry programs,
// the number of watches this process may hold can be capped: setWatchCap(),
// or the environment variable QUORVEL_INOTIFY_MAX_WATCHES read at the first
// watcher; past the cap addDirectory() fails with ENOSPC exactly as when the
// kernel refuses.
class InotifyWatcher : public QObject
{
    Q_OBJECT

public:
    // What happened, as bits of the event signal.
    enum Change {
        ContentChanged = 0x01, // an entry was written or its attributes changed
        EntryCreated = 0x02,
        EntryRemoved = 0x04,
        EntryMovedOut = 0x08,
        EntryMovedIn = 0x10,
        SelfChanged = 0x20, // the directory's own attributes
        SelfGone = 0x40,    // the directory was removed or moved away
        EntryWritten = 0x80, // an entry opened for writing was closed
        EntryAttributes = 0x100 // an entry's attributes (its permissions among them)
    };

    explicit InotifyWatcher(QObject* parent = nullptr);
    ~InotifyWatcher() override;

    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    bool isValid() const { return m_fd >= 0; }

    // 0 when the directory is watched (or already was under this path);
    // EEXIST when the same directory is already watched under another path
    // (a bind mount or a loop: nothing is added); otherwise the system's
    // error, ENOSPC when no more watches are allowed.
    int addDirectory(const QString& path);
    bool removeDirectory(const QString& path);
    bool watches(const QString& path) const { return m_descriptors.contains(path); }
    QStringList directories() const { return m_descriptors.keys(); }
    int watchCount() const { return m_paths.size(); }

    // The cap on watches of the whole process; -1 for none.
    static void setWatchCap(int cap);
    static int watchCap();
    // Watches held by every watcher of the process.
    static int processWatchCount();

signals:
    // One signal per directory and entry name per batch read from the
    // kernel; name is empty for the directory itself. changes is an OR of
    // Change bits.
    void changed(const QString& directory, const QString& name, int changes);
    // The kernel's queue overflowed: events were lost.
    void overflowed();

private slots:
    void readEvents();

private:
    void forget(int descriptor);

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_paths;       // watch descriptor -> directory
    QHash<QString, int> m_descriptors; // directory -> watch descriptor
};

#endif // INOTIFYWATCHER_H
