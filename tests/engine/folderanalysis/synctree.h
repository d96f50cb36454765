/*
 * Builds on a temporary folder the state that a sync analysis compares. The synced helpers write a
 * file or folder to disk and enter it with matching ids in the main and cloud trees; a test then
 * changes the disk or a tree, and scanLocal() reads the disk into the local tree. The scan
 * therefore comes last, since later disk changes are not in it. After an analysis, plan() drains
 * the folder's queue into strings.
 */
#ifndef SYNCTREE_H
#define SYNCTREE_H

// A sync folder on a real temporary folder with its three trees: the main
// snapshot as last synchronised, the local scan (made from the disk by
// scanLocal) and a cloud listing made by hand.

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/syncfolder/syncplanitem.h"
#include "foundation/utils/utility.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

struct SyncTree
{
    // Declared before folder, so it is destroyed after it: the directory is still on disk while
    // SyncFolder is torn down.
    QTemporaryDir dir;
    std::unique_ptr<SyncFolder> folder;

    explicit SyncTree(int mode = SyncFolder::BidirectionalMode)
    {
        folder.reset(new SyncFolder(dir.path(), QStringLiteral("vmos://Documents/Synced")));
        folder->setFolderSyncMode(0);
        if (mode != SyncFolder::BidirectionalMode)
            folder->setFolderMode(mode);
        folder->createLocalSnapshot();
        folder->createRemoteSnapshot();
        // "F:" is what folderIdOf() gives for an empty path, so top-level files carry the id of
        // their root.
        main()->rootEntry()->setFolderId(QStringLiteral("F:"));
        main()->rootEntry()->setChecksum(QStringLiteral("root"));
        remote()->rootEntry()->setFolderId(QStringLiteral("F:"));
    }

    Snapshot* main() const { return folder->snapshot(); }
    Snapshot* local() const { return folder->localSnapshot(); }
    Snapshot* remote() const { return folder->remoteSnapshot(); }
    QString abs(const QString& path) const { return dir.path() + QLatin1Char('/') + path; }

    static QString md5(const QByteArray& content)
    {
        return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    }
    // "docs/sub/c.txt" gives "docs/sub"; "a.txt" has no slash and gives an empty string, the root.
    static QString parentOf(const QString& path)
    {
        const int cut = path.lastIndexOf(QLatin1Char('/'));
        return cut < 0 ? QString() : path.left(cut);
    }
    static QString folderIdOf(const QString& folderPath) { return QStringLiteral("F:") + folderPath; }

    void write(const QString& path, const QByteArray& content, const QDateTime& modified = QDateTime())
    {
        QDir().mkpath(QFileInfo(abs(path)).absolutePath());
        QFile file(abs(path));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        // Buffered bytes written at close would set the modification time anew, so they go out
        // before setFileTime().
        file.flush();
        file.setFileTime(modified.isValid() ? modified : QDateTime::currentDateTimeUtc().addSecs(-3600),
                         QFileDevice::FileModificationTime);
        file.close();
    }
    void remove(const QString& path) { QFile::remove(abs(path)); }

    // A folder present on both sides and synchronised.
    void syncedFolder(const QString& path)
    {
        QDir().mkpath(abs(path));
        SnapshotEntry* m = main()->addFolderPath(path);
        m->setFolderId(folderIdOf(path));
        m->setChecksum(Utility::fileChecksum(abs(path)));
        remote()->addFolderPath(path)->setFolderId(folderIdOf(path));
    }

    // A file present on both sides and synchronised.
    void syncedFile(const QString& path, const QByteArray& content)
    {
        write(path, content);
        // Size and time are read back from the disk, so the main entry holds just what scanLocal()
        // finds for an untouched file, even where the file system rounds times.
        const QFileInfo info(abs(path));
        SnapshotEntry* m = main()->addFilePath(path, info.size(), info.lastModified());
        m->setDocumentId(QStringLiteral("D:") + path);
        m->setFolderId(folderIdOf(parentOf(path)));
        m->setChecksum(md5(content));
        m->setIsize(info.size());
        m->setImodified(info.lastModified());
        remoteFile(path, content, QStringLiteral("D:") + path, info.lastModified());
    }

    SnapshotEntry* remoteFile(const QString& path, const QByteArray& content, const QString& id,
                              const QDateTime& modified = QDateTime::currentDateTimeUtc())
    {
        SnapshotEntry* r = remote()->addFilePath(path, content.size(), modified);
        r->setDocumentId(id);
        r->setFolderId(folderIdOf(parentOf(path)));
        r->setChecksum(md5(content));
        return r;
    }

    // The local scan, from the disk as it is now.
    void scanLocal()
    {
        folder->createLocalSnapshot();
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next().mid(dir.path().size() + 1);
        // A path sorts before longer paths that begin with it, so "docs" is entered as a folder
        // before "docs/b.txt" needs it.
        paths.sort();
        for (const QString& path : paths) {
            const QFileInfo info(abs(path));
            if (info.isDir())
                local()->addFolderPath(path);
            else
                local()->addFilePath(path, info.size(), info.lastModified());
        }
    }

    // "type path" of each planned item, head first; the plan ends empty.
    QStringList plan()
    {
        QStringList items;
        // The caller owns an item once it is taken, hence the delete; a null pointer marks the end
        // of the queue.
        while (SyncPlanItem* item = folder->takeNextItem()) {
            items << QStringLiteral("%1 %2").arg(item->type()).arg(item->path());
            delete item;
        }
        return items;
    }
};

#endif // SYNCTREE_H
