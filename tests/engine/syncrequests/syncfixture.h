#ifndef SYNCFIXTURE_H
#define SYNCFIXTURE_H

// A signed-in sync side against the emulated service: the API client, the
// transfer managers pointed at the emulator, a fresh local database for the
// account, and sync folders made on demand in a temporary local tree. Used
// by the tests of the sync requests and of the cloud tree fetch.

#include "../../api/apioperations/emulatorsession.h"

#include "records/localdb/sqmanager.h"
#include "api/download/downloadmanager.h"
#include "api/upload/uploadmanager.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

struct SyncFixture
{
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QTemporaryDir dataHome;
    std::unique_ptr<QTemporaryDir> localTree;
    QList<SyncFolder*> folders;

    bool start(const char* applicationName)
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
        QCoreApplication::setApplicationName(QLatin1String(applicationName));
        return session.start();
    }

    // A new client, signed in, a fresh database with the user's row, and an
    // empty local tree.
    bool signIn()
    {
        clearFolders();
        EmulatorSession::forgetEverything();
        session.emu.clearFaults();
        client = session.newClient();
        if (!session.signIn(*client))
            return false;
        for (NetworkManager* manager : {static_cast<NetworkManager*>(UploadManager::getInstance()),
                                        static_cast<NetworkManager*>(DownloadManager::getInstance())}) {
            manager->setHost(session.emu.baseUrl().toString());
            manager->setUserAgent(QStringLiteral("QuorvelSyncTest"));
            manager->setCredentials(session.user, session.digest());
        }
        sqManager::instance()->closeDB();
        sqManager::instance()->deleteDB();
        if (!sqManager::instance()->openDB())
            return false;
        QSqlQuery query(sqManager::database());
        if (!query.exec(QStringLiteral("INSERT INTO user_table (user_id, username, use_scheduler, "
                                       "created, speed_limit_type) VALUES(%1, '%2', 'false', "
                                       "'2024-01-01 00:00:00', 'DEFAULT')")
                            .arg(userId().toLongLong())
                            .arg(session.user)))
            return false;
        localTree.reset(new QTemporaryDir);
        return localTree->isValid();
    }

    void clearFolders()
    {
        qDeleteAll(folders);
        folders.clear();
    }

    QString userId() const { return CloudProfile::instance()->value(QStringLiteral("userid")); }

    // A sync folder for the local folder `name` (made) and the cloud path
    // (made in the emulator unless makeCloud is false), stored in the
    // database, its root bound to the cloud folder's id.
    SyncFolder* addFolder(const QString& name, const QString& cloudPath, bool makeCloud = true)
    {
        const QString local = localTree->filePath(name);
        QDir().mkpath(local);
        QString id;
        if (makeCloud)
            id = session.emu.makeFolder(session.user, cloudPath);
        auto* folder = new SyncFolder(local, cloudPath);
        folder->insertIntoDB();
        // Its local folder recorded as the one paired, as its first run
        // would have: the stories give it rows of an earlier sync, and a
        // synced folder without that record is held.
        folder->adoptRoot();
        if (!id.isEmpty())
            bindRoot(folder, id);
        folders << folder;
        return folder;
    }

    // The root entry takes the cloud id, and its row is written (the rows
    // below it refer to it).
    static void bindRoot(SyncFolder* folder, const QString& id)
    {
        folder->updateFolderId(id);
        SnapshotEntry::storeCloudId(folder->snapshot()->rootEntry(), id);
    }

    // A folder entry at the relative path (made with its parents) that
    // stands for the cloud folder id, with its row, as after an earlier sync.
    static SnapshotEntry* folderEntry(SyncFolder* folder, const QString& relative, const QString& id)
    {
        SnapshotEntry* entry = folder->findEntry(relative);
        if (!entry)
            entry = folder->snapshot()->addFolderPath(relative);
        SnapshotEntry::storeCloudId(entry, id);
        return entry;
    }

    QString localPath(SyncFolder* folder, const QString& relative) const
    {
        return folder->localPath() + QLatin1Char('/') + relative;
    }

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray bytes(int size, char seed = 'a')
    {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char(seed + (i * 7) % 23);
        return data;
    }

    // Every file and folder below root, relative, sorted; folders end in "/".
    static QStringList diskTree(const QString& root)
    {
        QStringList items;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            QString relative = QDir(root).relativeFilePath(it.filePath());
            if (it.fileInfo().isDir())
                relative += QLatin1Char('/');
            items << relative;
        }
        items.sort();
        return items;
    }

    // Rows of the snapshot tables for the account: "d:<name>" per document,
    // "f:<name>" per folder, sorted.
    QStringList databaseRows() const
    {
        QStringList rows;
        QSqlQuery query(sqManager::database());
        query.exec(QStringLiteral("SELECT name FROM syncfolder_document_table"));
        while (query.next())
            rows << QStringLiteral("d:") + query.value(0).toString();
        // Folder rows below the roots (a root's row is its own key).
        query.exec(QStringLiteral("SELECT name FROM syncfolder_folder_table "
                                  "WHERE child_folder_id <> root_folder_id"));
        while (query.next())
            rows << QStringLiteral("f:") + query.value(0).toString();
        rows.sort();
        return rows;
    }
};

#endif // SYNCFIXTURE_H
