#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QLoggingCategory>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <sched.h>
#include <unistd.h>

#include "../../support/capturedlines.h"
#include "records/syncfolder/filewatcher.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/filesystemwatcher.h"
#include "foundation/utils/inotifywatcher.h"
#include "../../support/filerights.h"

// Everything here runs against the real file system and the kernel's
// inotify, in a temporary folder. Absence is checked with a sentinel: a
// watched file changed after the change under test; once the sentinel is
// reported, anything the change under test caused has been reported too
// (the kernel delivers events in order and flushes hand over everything).

namespace {

void writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// What a FileWatcher (or a folder) handed over, with the time of each flush.
struct Recorder : QObject {
    QElapsedTimer clock;
    QList<QPair<qint64, LiveSyncMap>> files;
    QList<QPair<qint64, LiveSyncMap>> folders;

    explicit Recorder(FileWatcher* watcher)
    {
        clock.start();
        connect(watcher, &FileWatcher::fileChanged, this,
                [this](const LiveSyncMap& m) { files.append({ clock.elapsed(), m }); });
        connect(watcher, &FileWatcher::directoryChanged, this,
                [this](const LiveSyncMap& m) { folders.append({ clock.elapsed(), m }); });
    }
    explicit Recorder(SyncFolder* folder)
    {
        clock.start();
        connect(folder, &SyncFolder::fileChanged, this,
                [this](const QString&, const LiveSyncMap& m) { files.append({ clock.elapsed(), m }); });
        connect(folder, &SyncFolder::directoryChanged, this,
                [this](const QString&, const LiveSyncMap& m) { folders.append({ clock.elapsed(), m }); });
    }
    static bool has(const QList<QPair<qint64, LiveSyncMap>>& flushes, const QString& path, int code = 1)
    {
        for (const auto& flush : flushes) {
            if (flush.second.contains(path) && flush.second.value(path) == code)
                return true;
        }
        return false;
    }
    bool fileReported(const QString& path) const { return has(files, path); }
    bool folderReported(const QString& path, int code = 1) const { return has(folders, path, code); }
    void clear()
    {
        files.clear();
        folders.clear();
    }
};

const int patience = 15000;

// A file that exists somewhere below a folder; empty when there is none.
QString someFileBelow(const QString& directory)
{
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

} // namespace

class TestFileWatcher : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir* m_dir = nullptr;
    QString m_root;

    // A sync folder's tree: root { a.txt, sub { b.txt, deep { c.txt } }, .hidden { h.txt }, .h.txt }
    void makeTree()
    {
        writeFile(m_root + "/a.txt");
        writeFile(m_root + "/sub/b.txt");
        writeFile(m_root + "/sub/deep/c.txt");
        writeFile(m_root + "/.hidden/h.txt");
        writeFile(m_root + "/.h.txt");
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path() + "/Sync";
        QVERIFY(QDir().mkpath(m_root));
        InotifyWatcher::setWatchCap(-1);
    }
    void cleanup()
    {
        InotifyWatcher::setWatchCap(-1);
        delete m_dir;
        m_dir = nullptr;
    }

    // ---- FileSystemWatcher ----

    // A path handed in twice stays watched until it has been taken out
    // twice; watches cost one per directory, not per file.
    void useCountsKeepAPathWatched()
    {
        writeFile(m_root + "/twice.txt");
        writeFile(m_root + "/sentinel.txt");
        FileSystemWatcher watcher(1, nullptr);
        QSignalSpy changed(&watcher, &FileSystemWatcher::fileChanged);
        QVERIFY(watcher.addFiles({ m_root + "/twice.txt", m_root + "/twice.txt", m_root + "/sentinel.txt" },
                                 FileSystemWatcher::WatchEveryChange));
        QCOMPARE(watcher.platformWatchCount(), 1);
        QVERIFY(watcher.watchesFile(m_root + "/twice.txt"));

        QCOMPARE(watcher.removeFiles({ m_root + "/twice.txt", m_root + "/never.txt" }),
                 QStringList{ m_root + "/never.txt" });
        QVERIFY(watcher.watchesFile(m_root + "/twice.txt"));
        writeFile(m_root + "/twice.txt", "again");
        QTRY_VERIFY_WITH_TIMEOUT(changed.contains(QVariantList{ m_root + "/twice.txt" }), patience);

        QVERIFY(watcher.removeFiles({ m_root + "/twice.txt" }).isEmpty());
        QVERIFY(!watcher.watchesFile(m_root + "/twice.txt"));
        changed.clear();
        writeFile(m_root + "/twice.txt", "unwatched");
        writeFile(m_root + "/sentinel.txt", "s");
        QTRY_VERIFY_WITH_TIMEOUT(changed.contains(QVariantList{ m_root + "/sentinel.txt" }), patience);
        QVERIFY(!changed.contains(QVariantList{ m_root + "/twice.txt" }));
        // The directory stays held for the sentinel only.
        QCOMPARE(watcher.platformWatchCount(), 1);
        watcher.removeFile(m_root + "/sentinel.txt");
        QCOMPARE(watcher.platformWatchCount(), 0);
    }

    // Files of several folders in one call, in and out of order: each
    // folder's system watch is held until the last of its files (and the
    // folder itself) is taken out. A path watched by an earlier call is not
    // counted again: one removal ends it.
    void holdsFollowTheFilesOfEachFolder()
    {
        const QString a = m_root + "/a";
        const QString b = m_root + "/b";
        for (const QString& file : { a + "/1", a + "/2", a + "/3", b + "/1" })
            writeFile(file);
        FileSystemWatcher watcher(0, nullptr);
        QVERIFY(watcher.addFiles({ a + "/1", a + "/2", b + "/1", a + "/3" }, FileSystemWatcher::WatchEveryChange));
        QVERIFY(watcher.addDirectory(a, FileSystemWatcher::WatchEveryChange));
        QCOMPARE(watcher.platformWatchCount(), 2);
        // Again, in a later call: left as it is.
        QVERIFY(watcher.addFiles({ a + "/1", b + "/1" }, FileSystemWatcher::WatchEveryChange));
        QCOMPARE(watcher.files().size(), 4);

        QVERIFY(watcher.removeFiles({ a + "/1", b + "/1" }).isEmpty());
        QVERIFY(!watcher.watchesFile(a + "/1"));
        QVERIFY(!watcher.watchesFile(b + "/1"));
        QCOMPARE(watcher.platformWatchCount(), 1);
        QVERIFY(watcher.removeFiles({ a + "/2", a + "/3" }).isEmpty());
        QVERIFY(watcher.watchesDirectory(a));
        QCOMPARE(watcher.platformWatchCount(), 1);
        QVERIFY(watcher.removeDirectory(a).isEmpty());
        QCOMPARE(watcher.platformWatchCount(), 0);
        QVERIFY(watcher.files().isEmpty());
        QCOMPARE(watcher.removeFiles({ a + "/1" }), QStringList{ a + "/1" });
    }

    // A directory reports entries that come, go and move; a watched file
    // reports writes; a new file is not watched by itself.
    void directoryAndFileNotifications()
    {
        writeFile(m_root + "/watched.txt");
        FileSystemWatcher watcher(0, nullptr);
        QSignalSpy files(&watcher, &FileSystemWatcher::fileChanged);
        QSignalSpy folders(&watcher, &FileSystemWatcher::directoryChanged);
        QVERIFY(watcher.addDirectory(m_root, FileSystemWatcher::WatchEveryChange));
        QVERIFY(watcher.addFile(m_root + "/watched.txt", FileSystemWatcher::WatchEveryChange));
        QCOMPARE(watcher.directories(), QStringList{ m_root });
        QCOMPARE(watcher.files(), QStringList{ m_root + "/watched.txt" });
        QCOMPARE(watcher.platformWatchCount(), 1);

        writeFile(m_root + "/new.txt");
        QTRY_VERIFY_WITH_TIMEOUT(folders.contains(QVariantList{ m_root }), patience);
        folders.clear();
        QVERIFY(QFile::rename(m_root + "/new.txt", m_root + "/moved.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(folders.contains(QVariantList{ m_root }), patience);
        writeFile(m_root + "/moved.txt", "written");
        writeFile(m_root + "/watched.txt", "written");
        QTRY_VERIFY_WITH_TIMEOUT(files.contains(QVariantList{ m_root + "/watched.txt" }), patience);
        QVERIFY(!files.contains(QVariantList{ m_root + "/moved.txt" }));
    }

    // A file the watcher was never told of by name (renamed aside by the
    // client, or not looked at since the start) written in place: no entry
    // came or went, yet its folder must be reported, or the edit is never
    // seen. A hidden file's write is not.
    void inPlaceWriteOfAnUnwatchedFileReportsItsFolder()
    {
        writeFile(m_root + "/unwatched.txt", "before");
        writeFile(m_root + "/.hidden", "before");
        FileSystemWatcher watcher(0, nullptr);
        QSignalSpy folders(&watcher, &FileSystemWatcher::directoryChanged);
        QVERIFY(watcher.addDirectory(m_root, FileSystemWatcher::WatchEveryChange));

        writeFile(m_root + "/.hidden", "AFTER!");
        QTest::qWait(300);
        QCOMPARE(folders.count(), 0);
        writeFile(m_root + "/unwatched.txt", "AFTER!");
        QTRY_VERIFY_WITH_TIMEOUT(folders.contains(QVariantList{ m_root }), patience);
    }

    // A folder that went and came back is watched again by the next add,
    // and one removal still releases it.
    void folderThatCameBackIsWatchedAgain()
    {
        const QString folder = m_root + "/back";
        QVERIFY(QDir().mkpath(folder));
        FileSystemWatcher watcher(0, nullptr);
        QSignalSpy folders(&watcher, &FileSystemWatcher::directoryChanged);
        QVERIFY(watcher.addDirectory(folder, FileSystemWatcher::WatchEveryChange));
        QVERIFY(QDir().rmdir(folder));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.watchesDirectory(folder), patience);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(watcher.addDirectory(folder, FileSystemWatcher::WatchEveryChange));
        QVERIFY(watcher.watchesDirectory(folder));
        folders.clear();
        writeFile(folder + "/new.txt");
        QTRY_VERIFY_WITH_TIMEOUT(folders.contains(QVariantList{ folder }), patience);
        QVERIFY(watcher.removeDirectory(folder).isEmpty());
        QVERIFY(!watcher.watchesDirectory(folder));
        QCOMPARE(watcher.platformWatchCount(), 0);
    }

    // With the time filter a touch that keeps the time passes nothing on.
    void modificationTimeFilter()
    {
        const QString path = m_root + "/timed.txt";
        writeFile(path);
        const QDateTime fixed(QDate(2020, 1, 2), QTime(3, 4, 5));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(fixed, QFileDevice::FileModificationTime));
        }
        FileSystemWatcher watcher(0, nullptr);
        QSignalSpy files(&watcher, &FileSystemWatcher::fileChanged);
        QVERIFY(watcher.addFile(path, FileSystemWatcher::WatchModificationTime));
        QVERIFY(watcher.addFile(m_root + "/timed.txt", FileSystemWatcher::WatchEveryChange)); // watched: unchanged mode
        writeFile(m_root + "/sentinel.txt");
        QVERIFY(watcher.addFile(m_root + "/sentinel.txt", FileSystemWatcher::WatchEveryChange));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(fixed, QFileDevice::FileModificationTime)); // attributes change, time does not
        }
        writeFile(m_root + "/sentinel.txt", "s");
        QTRY_VERIFY_WITH_TIMEOUT(files.contains(QVariantList{ m_root + "/sentinel.txt" }), patience);
        QVERIFY(!files.contains(QVariantList{ path }));
        writeFile(path, "new content");
        QTRY_VERIFY_WITH_TIMEOUT(files.contains(QVariantList{ path }), patience);
    }

    // ---- FileWatcher ----

    // Changes spread over several seconds are handed over in slices, each
    // flush about a second after what it reports; nothing twice.
    void burstArrivesInSlices()
    {
        FileWatcher watcher(m_root);
        for (int i = 0; i < 8; ++i)
            writeFile(m_root + QString("/f%1.txt").arg(i));
        watcher.addPath(m_root, true);
        Recorder recorder(&watcher);

        QElapsedTimer clock;
        clock.start();
        QList<qint64> written;
        for (int i = 0; i < 8; ++i) {
            writeFile(m_root + QString("/f%1.txt").arg(i), "changed");
            written.append(recorder.clock.elapsed());
            QTest::qWait(400);
        }
        QTRY_VERIFY_WITH_TIMEOUT(recorder.files.size() >= 2 && [&] {
            int seen = 0;
            for (const auto& flush : recorder.files)
                seen += flush.second.size();
            return seen == 8;
        }(), patience);

        QSet<QString> seen;
        for (const auto& flush : recorder.files) {
            for (auto it = flush.second.constBegin(); it != flush.second.constEnd(); ++it) {
                QVERIFY2(!seen.contains(it.key()), "reported twice");
                seen.insert(it.key());
                QCOMPARE(it.value(), 1);
                const int index = it.key().mid(it.key().lastIndexOf("/f") + 2).toInt();
                // Never before its second is up (timers may fire a little early).
                QVERIFY2(flush.first - written.at(index) >= 900, qPrintable(it.key()));
            }
        }
        QVERIFY(recorder.files.size() < 8); // slices, not one flush per change
    }

    // Pausing keeps what was collected, records what happens meanwhile and
    // hands both over on resume, files before folders.
    void pauseKeepsAndResumeHandsOver()
    {
        makeTree();
        FileWatcher watcher(m_root);
        watcher.addPath(m_root, true);
        Recorder recorder(&watcher);

        writeFile(m_root + "/a.txt", "before pause");
        // Recorded, and its flush a second away: pause now.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.collectedFiles().contains(m_root + "/a.txt"), patience);
        QVERIFY(watcher.pause());
        QVERIFY(!watcher.pause());
        writeFile(m_root + "/sub/b.txt", "while paused");
        writeFile(m_root + "/sub/new.txt", "while paused");
        QTest::qWait(2500);
        QVERIFY(recorder.files.isEmpty());
        QVERIFY(recorder.folders.isEmpty());

        QList<QString> order;
        connect(&watcher, &FileWatcher::fileChanged, this, [&] { order << "files"; });
        connect(&watcher, &FileWatcher::directoryChanged, this, [&] { order << "folders"; });
        QVERIFY(watcher.resume());
        QVERIFY(!watcher.resume());
        QCOMPARE(order, (QList<QString>{ "files", "folders" }));
        QVERIFY(recorder.fileReported(m_root + "/a.txt"));
        QVERIFY(recorder.fileReported(m_root + "/sub/b.txt"));
        QVERIFY(recorder.folderReported(m_root + "/sub"));
    }

    // The loss of the sync folder's own root is reported as code 0.
    void rootRemovalReportsCodeZero()
    {
        makeTree();
        FileWatcher watcher(m_root);
        watcher.addPath(m_root, true);
        Recorder recorder(&watcher);
        QVERIFY(QDir(m_root).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.folderReported(m_root, 0), patience);
        // The vanished folders below are released, not reported.
        QVERIFY(!recorder.folderReported(m_root + "/sub"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.watchedDirectories().isEmpty(), patience);
    }

    void hiddenEntriesAreNotWatched()
    {
        makeTree();
        FileWatcher watcher(m_root);
        watcher.addPath(m_root, true);
        QCOMPARE(watcher.watchedDirectories().size(), 3);
        QVERIFY(!watcher.watchedDirectories().contains(m_root + "/.hidden"));
        QVERIFY(!watcher.watchedFiles().contains(m_root + "/.h.txt"));
        QVERIFY(watcher.watchedFiles().contains(m_root + "/sub/deep/c.txt"));

        Recorder recorder(&watcher);
        writeFile(m_root + "/.hidden/h.txt", "hidden change");
        writeFile(m_root + "/.h.txt", "hidden change");
        writeFile(m_root + "/sub/deep/c.txt", "sentinel");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.fileReported(m_root + "/sub/deep/c.txt"), patience);
        QVERIFY(!recorder.fileReported(m_root + "/.hidden/h.txt"));
        QVERIFY(!recorder.fileReported(m_root + "/.h.txt"));
        QVERIFY(!recorder.folderReported(m_root + "/.hidden"));
    }

    // Links are not followed: neither one back to an ancestor (a loop) nor
    // one out of the sync folder.
    void linksAreNotFollowed()
    {
        makeTree();
        const QString outside = m_dir->path() + "/Outside";
        writeFile(outside + "/o.txt");
        QVERIFY(QFile::link(m_root, m_root + "/sub/loop"));
        QVERIFY(QFile::link(outside, m_root + "/out"));
        QVERIFY(QFile::link(outside + "/o.txt", m_root + "/o-link.txt"));

        FileWatcher watcher(m_root);
        watcher.addPath(m_root, true);
        const QStringList directories = watcher.watchedDirectories();
        QCOMPARE(directories.size(), 3);
        for (const QString& d : directories)
            QVERIFY2(!d.contains("loop") && !d.contains("out") && !d.startsWith(outside), qPrintable(d));
        QCOMPARE(watcher.platformWatchCount(), 3);
        for (const QString& f : watcher.watchedFiles())
            QVERIFY2(!f.contains("link") && !f.contains("loop") && !f.contains("out"), qPrintable(f));

        Recorder recorder(&watcher);
        writeFile(outside + "/o.txt", "outside change");
        writeFile(m_root + "/a.txt", "sentinel");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.fileReported(m_root + "/a.txt"), patience);
        QCOMPARE(recorder.files.size(), 1);
        QCOMPARE(recorder.files.first().second.size(), 1);
    }

    // One system watch per directory: 10,000 files in 100 folders.
    void watchesCountDirectoriesOnly()
    {
        for (int d = 0; d < 100; ++d) {
            const QString dir = m_root + QString("/d%1").arg(d);
            QVERIFY(QDir().mkpath(dir));
            for (int f = 0; f < 100; ++f)
                QFile(dir + QString("/f%1").arg(f)).open(QIODevice::WriteOnly);
        }
        // As a sync folder sets it up: the root alone, then each level as
        // its pass registers it (a watched root stops the recursive add).
        FileWatcher watcher(m_root);
        watcher.setRootPath(m_root);
        watcher.addPath(m_root, true);
        QCOMPARE(watcher.platformWatchCount(), 1);
        for (int d = 0; d < 100; ++d)
            watcher.addPath(m_root + QString("/d%1").arg(d), true);
        QCOMPARE(watcher.watchedFiles().size(), 10000);
        QCOMPARE(watcher.watchedDirectories().size(), 101);
        QCOMPARE(watcher.platformWatchCount(), 101);

        FileWatcher fresh(m_root);
        fresh.addPath(m_root, true);
        QCOMPARE(fresh.platformWatchCount(), 101);
        QCOMPARE(fresh.watchedFiles().size(), 10000);
    }

    // Structural changes: a new folder, a removed folder and a moved file
    // are reported through their parents; the removed folder is released.
    void treeChanges()
    {
        makeTree();
        FileWatcher watcher(m_root);
        watcher.addPath(m_root, true);
        Recorder recorder(&watcher);
        QVERIFY(QDir().mkdir(m_root + "/sub/made"));
        QVERIFY(QDir(m_root + "/sub/deep").removeRecursively());
        QVERIFY(QFile::rename(m_root + "/a.txt", m_root + "/sub/a-moved.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.folderReported(m_root + "/sub") && recorder.folderReported(m_root),
                                 patience);
        QVERIFY(!recorder.folderReported(m_root + "/sub/deep"));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.watchedDirectories().contains(m_root + "/sub/deep"), patience);
        QVERIFY(!watcher.watchedFiles().contains(m_root + "/sub/deep/c.txt"));

        // A folder looked at on request, as if the system had reported it.
        recorder.clear();
        watcher.ondirectoryChanged(m_root + "//sub//made/");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.folderReported(m_root + "/sub/made"), patience);
    }

    // A file that is gone by the time its flush comes is not reported and
    // no longer watched; its folder reports the removal.
    void vanishedBeforeTheFlush()
    {
        makeTree();
        FileWatcher watcher(m_root);
        watcher.addPath(m_root, true);
        Recorder recorder(&watcher);
        writeFile(m_root + "/sub/b.txt", "changed");
        QTRY_VERIFY_WITH_TIMEOUT(watcher.collectedFiles().contains(m_root + "/sub/b.txt"), patience);
        QVERIFY(QFile::remove(m_root + "/sub/b.txt"));
        writeFile(m_root + "/a.txt", "sentinel");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.fileReported(m_root + "/a.txt"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.folderReported(m_root + "/sub"), patience);
        QVERIFY(!recorder.fileReported(m_root + "/sub/b.txt"));
        QVERIFY(!watcher.watchedFiles().contains(m_root + "/sub/b.txt"));
    }

    // A folder removed and made again under its name before the flush: the
    // watch went with the old folder, and its parent alone is no reason to
    // look inside. The new folder and the folders in it are reported and
    // watched, so that later changes there are seen too.
    void folderMadeAgainBeforeTheFlush()
    {
        makeTree();
        FileWatcher watcher(m_root);
        watcher.addPath(m_root, true);
        Recorder recorder(&watcher);
        const QString sub = m_root + "/sub";
        QVERIFY(QDir(sub).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.watchedDirectories().contains(sub), patience);
        QVERIFY(recorder.folders.isEmpty());
        writeFile(sub + "/new/made.txt");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.folderReported(sub) && recorder.folderReported(sub + "/new"), patience);
        QVERIFY(watcher.watchedDirectories().contains(sub));
        QVERIFY(watcher.watchedDirectories().contains(sub + "/new"));

        recorder.clear();
        writeFile(sub + "/new/later.txt");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.folderReported(sub + "/new"), patience);
    }

    // A folder moved out of the sync folder takes its watches with it.
    void treeMovedAwayIsReleased()
    {
        makeTree();
        const QString away = m_dir->path() + "/Away";
        FileWatcher watcher(m_root);
        watcher.addPath(m_root, true);
        QCOMPARE(watcher.platformWatchCount(), 3);
        Recorder recorder(&watcher);
        QVERIFY(QDir().rename(m_root + "/sub", away));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.folderReported(m_root), patience);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.platformWatchCount(), 1, patience);
        QCOMPARE(watcher.watchedDirectories(), QStringList{ m_root });
        QVERIFY(watcher.watchedFiles().filter("/sub/").isEmpty());
    }

    // ---- The watch limit ----

    // When the system refuses watches, the refused folders are rescanned on
    // a timer: a change there still reaches the folder's relay, and the
    // refusal is said once.
    void watchLimitFallsBackToRescans()
    {
        for (int d = 0; d < 30; ++d)
            writeFile(m_root + QString("/d%1/sub/f.txt").arg(d));
        SyncFolder folder(m_root, "vmos://Documents/Sync");
        folder.setInactivated(false);
        QSignalSpy limit(&folder, &SyncFolder::watchLimitReached);
        Recorder recorder(&folder);

        const int heldBefore = InotifyWatcher::processWatchCount();
        InotifyWatcher::setWatchCap(heldBefore + 10);
        CapturedWarnings captured;
        folder.setupFileWatcher();
        FileWatcher* watcher = folder.fileWatcher();
        QVERIFY(watcher);
        watcher->setRescanInterval(200);
        folder.watchPath(".", true); // nothing below: the root is watched already
        for (int d = 0; d < 30; ++d)
            folder.watchPath(QString("d%1").arg(d), true);

        QCOMPARE(CapturedWarnings::with("refused to watch").size(), 1);
        QCOMPARE(limit.count(), 1);
        QVERIFY(folder.isWatchLimitReached());
        QVERIFY(folder.watchLimitText().contains("Sync"));
        QVERIFY(watcher->isWatchLimitReached());
        QCOMPARE(InotifyWatcher::processWatchCount(), heldBefore + 10);
        const QStringList rescanned = watcher->rescannedFolders();
        QVERIFY(!rescanned.isEmpty());

        // A change inside a folder that is not watched.
        const QString unwatchedDir = rescanned.first();
        QVERIFY(!watcher->watchedDirectories().contains(unwatchedDir));
        const QString changed = someFileBelow(unwatchedDir);
        QVERIFY(!changed.isEmpty());
        writeFile(changed, "a change the kernel never reports");
        writeFile(unwatchedDir + "/new.txt");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.fileReported(changed), patience);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.folderReported(unwatchedDir), patience);
        InotifyWatcher::setWatchCap(-1);
    }

    // A folder the system would not watch because the client could not read
    // it (empty, so that a rescan's comparison of its entries sees nothing
    // new) is watched and reported once it can be read: at once when its
    // parent's watch sees the permissions change, else at the next rescan.
    void unreadableFolderIsWatchedOnceReadable()
    {
        struct Case {
            const char* name;
            bool parentWatched;
            int rescanInterval;
        };
        const Case cases[] = {
            {"its parent watched", true, 3600 * 1000},
            {"its parent not watched", false, 200},
        };
        for (const Case& c : cases) {
            const QString locked = m_root + "/locked " + QLatin1String(c.name);
            QVERIFY(QDir().mkpath(locked));
            QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
            WithoutFileRightsOverride asUser;
            FileWatcher watcher(m_root);
            watcher.setRescanInterval(c.rescanInterval);
            Recorder recorder(&watcher);
            if (c.parentWatched)
                watcher.setRootPath(m_root);
            watcher.addPath(locked, false);
            QVERIFY2(watcher.rescannedFolders().contains(locked), c.name);
            QVERIFY(!watcher.watchedDirectories().contains(locked));
            QVERIFY(!watcher.isWatchLimitReached());

            QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner));
            QTRY_VERIFY2_WITH_TIMEOUT(recorder.folderReported(locked), c.name, patience);
            QVERIFY(watcher.watchedDirectories().contains(locked));
            QVERIFY(watcher.rescannedFolders().isEmpty());
            // Watched: a new file there is reported as it comes.
            const int reported = recorder.folders.size();
            writeFile(locked + "/new.txt");
            QTRY_VERIFY2_WITH_TIMEOUT(Recorder::has(recorder.folders.mid(reported), locked), c.name, patience);
        }
    }

    void kernelWatchLimit();
};

namespace {

const char* const childSwitch = "--kernel-watch-limit-child";
const int notAvailable = 77;

bool writeProcFile(const char* path, const QByteArray& text)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Runs in a child process: a private user namespace whose inotify limit is
// lowered, so the kernel itself refuses watches to this process alone and
// nothing outside it is touched. Must run before any thread exists.
int kernelWatchLimitChild(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER) != 0)
        return notAvailable;
    writeProcFile("/proc/self/setgroups", "deny");
    if (!writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")
        || !writeProcFile("/proc/sys/user/max_inotify_watches", QByteArray(argv[3])))
        return notAvailable;

    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false");
    const QString root = QString::fromLocal8Bit(argv[2]);
    SyncFolder folder(root, "vmos://Documents/Sync");
    folder.setInactivated(false);
    QStringList reported;
    QObject::connect(&folder, &SyncFolder::fileChanged, [&](const QString&, const LiveSyncMap& m) {
        reported += m.keys();
    });
    folder.setupFileWatcher();
    folder.fileWatcher()->setRescanInterval(200);
    for (const QString& d : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folder.watchPath(d, true);

    FileWatcher* watcher = folder.fileWatcher();
    std::printf("cap %d, watches %d, limit reached %d, rescanned %d\n", InotifyWatcher::watchCap(),
                watcher->platformWatchCount(), int(folder.isWatchLimitReached()),
                watcher->rescannedFolders().size());
    if (InotifyWatcher::watchCap() >= 0 || !folder.isWatchLimitReached() || watcher->rescannedFolders().isEmpty())
        return 1;
    const QString changed = someFileBelow(watcher->rescannedFolders().first());
    writeFile(changed, "a change the kernel never reports");
    QElapsedTimer clock;
    clock.start();
    while (!reported.contains(changed) && clock.elapsed() < patience)
        QTest::qWait(50);
    std::printf("reported: %d\n", int(reported.contains(changed)));
    return reported.contains(changed) ? 0 : 1;
}

} // namespace

// The same fallback when the kernel itself refuses: run in a child process
// whose private user namespace allows only a few watches.
void TestFileWatcher::kernelWatchLimit()
{
    for (int d = 0; d < 30; ++d)
        writeFile(m_root + QString("/d%1/sub/f.txt").arg(d));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { childSwitch, m_root, "12" });
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (child.exitCode() == notAvailable)
        QSKIP("private user namespaces are not available on this machine");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], childSwitch) == 0)
        return kernelWatchLimitChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestFileWatcher test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filewatcher.moc"
