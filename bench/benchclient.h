#ifndef BENCH_BENCHCLIENT_H
#define BENCH_BENCHCLIENT_H

// The client side of the benchmarks that sync whole folders: the real sync
// controller on its own sync thread, with a database in a home of its own,
// against a quorvel-emulator process.

#include "pairedruns.h"

#include "records/localdb/sqmanager.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/memorypolicy.h"
#include "foundation/utils/workerloops.h"
#include "foundation/utils/localzone.h"
#include "foundation/utils/utility.h"
#include "../tests/api/transfers/spinuntil.h"
#include "emulatorprogram.h"
#include "firstsyncpeer.h"

#include <QDirIterator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

namespace BenchClient {

const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-password");

struct Document
{
    QString folderId;
    QString id;
    QString name;
    qint64 size = 0;
};

struct Service
{
    QString base;
    QString caPath;
    QString secret;
    QString rootId;
    QString driveId;
};

// The application's settings for a benchmark named name: its own
// organisation and application, no debug lines (they cost the client time
// its peer does not spend), the memory policy, the worker threads' event
// loop and the settled local zone of the real client.
inline void setUpApplication(const char* name)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    applyMemoryPolicy();
    applyWorkerLoopPolicy();
    pinLocalZone();
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelBench"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    Utility::xClientId = QString::fromLatin1(name).replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Signs client in to the service at service.base with the bench account,
// as the window does (the profile then holds the account's drives), and
// fills in the rest of service.
inline void signInToService(QuorvelUnthreaded& client, Service& service)
{
    service.secret = Utility::digestHa1(kUser, kPassword);
    CloudProfile::instance()->clear();
    if (!EmulatorProgram::signIn(client, service.base, kUser, service.secret))
        PairedRuns::fail("sign-in failed");
    service.rootId = CloudProfile::instance()->homeDrive()->folderId();
    service.driveId = CloudProfile::instance()->homeDrive()->id();
}

// Starts a quorvel-emulator program holding the bench account in
// serviceData and signs client in.
inline Service startService(QProcess& emulator, QuorvelUnthreaded& client, const QString& serviceData)
{
    Service service;
    service.caPath = EmulatorProgram::caPath(serviceData);
    service.base = EmulatorProgram::start(emulator, serviceData, kUser, kPassword);
    if (service.base.isEmpty())
        PairedRuns::fail("the emulator did not start");
    signInToService(client, service);
    return service;
}

// The account as a curl peer presents it (signed in by startService()).
inline FirstSyncPeer::Account peerAccount(const Service& service, const QByteArray& userAgent,
                                          const QByteArray& clientId)
{
    FirstSyncPeer::Account account;
    account.base = service.base.toUtf8();
    account.caPath = service.caPath.toUtf8();
    account.user = kUser.toUtf8();
    account.secret = service.secret.toUtf8();
    account.userId = CloudProfile::instance()->value(QStringLiteral("userid")).toUtf8();
    account.userAgent = userAgent;
    account.clientId = clientId;
    return account;
}

// One home (data folder and database), one controller on the sync thread,
// one sync folder; freed as the application signs out.
class ClientRun
{
public:
    // syncMode: the folder's sync method (0 scheduled, 1 live).
    ClientRun(const Service& service, QThread* syncThread, const QString& local, const QString& cloudPath,
              int syncMode = 0)
        : m_service(service)
    {
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        sqManager::instance()->closeDB();
        sqManager::instance()->deleteDB();
        if (!sqManager::instance()->openDB())
            PairedRuns::fail("the database did not open");
        m_user = new User;
        m_user->setUserName(kUser);
        m_user->setPasswordDigest(service.secret);
        m_model = new FolderModelSync(m_user);
        m_model->setDocumentsPath(m_home.filePath(QStringLiteral("Documents")));
        m_controller = new SyncController(m_user, m_model);
        m_controller->moveToThread(syncThread);
        QMetaObject::invokeMethod(m_controller, "onSetup", Qt::QueuedConnection);
        bool loaded = false;
        QObject::connect(m_controller, &SyncController::loadUserInformationComplete, [&loaded]() { loaded = true; });
        m_controller->loadUserSettings();
        if (!spinUntil([&]() { return loaded; }, 60000))
            PairedRuns::fail("the user's settings did not load");
        m_controller->setConnectionSettings(service.base, QStringLiteral("QuorvelSyncBench"), QString(), kUser,
                                            service.secret, service.driveId);
        m_controller->setSpeedLimit(0, true, true);
        m_controller->setupThis();
        m_folder = new SyncFolder(local, cloudPath);
        m_folder->setFolderSyncMode(syncMode);
        m_folder->setFolderMode(SyncFolder::BidirectionalMode);
        m_folder->setInactivated(false);
        m_folder->insertIntoDB();
        m_folder->moveToThread(syncThread);
        m_user->addFolder(m_folder);
        m_model->connectFolderChanges(m_folder);
    }

    ~ClientRun()
    {
        bool out = false;
        QObject::connect(m_controller, &SyncController::logoutComplete, [&out]() { out = true; });
        QMetaObject::invokeMethod(m_controller, "logOut", Qt::QueuedConnection);
        spinUntil([&]() { return out; }, 60000);
        bool gone = false;
        QObject::connect(m_controller, &QObject::destroyed, [&gone]() { gone = true; });
        QMetaObject::invokeMethod(m_controller, "deleteLater", Qt::QueuedConnection);
        spinUntil([&]() { return gone; }, 60000);
        delete m_model;
        delete m_user;
    }

    // One full run; its wall time.
    double syncOnce()
    {
        bool finished = false;
        QMetaObject::Connection done = QObject::connect(m_controller, &SyncController::syncFinished,
                                                        [&finished]() { finished = true; });
        QElapsedTimer clock;
        clock.start();
        if (!m_controller->startSync())
            PairedRuns::fail("the sync did not start");
        if (!spinUntil([&]() { return finished; }, 6 * 3600 * 1000))
            PairedRuns::fail("the sync did not end");
        const double seconds = clock.nsecsElapsed() / 1e9;
        QObject::disconnect(done);
        return seconds;
    }

    // The disk's changes reach the controller as the window hands them on
    // (a live folder's watcher reports them to the folder model).
    void followDisk()
    {
        QObject::connect(m_model, &FolderModelSync::localFileChange, m_controller,
                         &SyncController::onLocalFileChange);
        QObject::connect(m_model, &FolderModelSync::localFolderChange, m_controller,
                         &SyncController::onLocalFolderChange);
    }

    // The cloud folder the sync folder's root stands for.
    QString rootFolderId() const { return m_folder->snapshot()->folderId(); }

    // Every document row of the folder.
    QList<Document> documents() const
    {
        QList<Document> rows;
        QSqlQuery query(sqManager::database());
        query.prepare(QStringLiteral("SELECT folder_id, document_id, name, size FROM syncfolder_document_table "
                                     "WHERE root_folder_id = ?"));
        query.addBindValue(m_folder->snapshot()->folderId());
        query.exec();
        while (query.next())
            rows.append({ query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                          query.value(3).toLongLong() });
        return rows;
    }

    // Folder id -> (name, parent id) of every folder row below the root.
    QMap<QString, QPair<QString, QString>> folders() const
    {
        QMap<QString, QPair<QString, QString>> rows;
        QSqlQuery query(sqManager::database());
        query.prepare(QStringLiteral("SELECT child_folder_id, name, folder_id FROM syncfolder_folder_table "
                                     "WHERE root_folder_id = ? AND child_folder_id <> root_folder_id"));
        query.addBindValue(m_folder->snapshot()->folderId());
        query.exec();
        while (query.next())
            rows.insert(query.value(0).toString(), { query.value(1).toString(), query.value(2).toString() });
        return rows;
    }

private:
    const Service& m_service;
    QTemporaryDir m_home;
    User* m_user = nullptr;
    FolderModelSync* m_model = nullptr;
    SyncController* m_controller = nullptr;
    SyncFolder* m_folder = nullptr;
};

// File name -> size of every file below root (the folder markers left out).
inline QMap<QString, qint64> filesIn(const QString& root)
{
    QMap<QString, qint64> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileName().startsWith(QLatin1String(".qvfid")))
            files.insert(it.fileName(), it.fileInfo().size());
    }
    return files;
}

} // namespace BenchClient

#endif // BENCH_BENCHCLIENT_H
