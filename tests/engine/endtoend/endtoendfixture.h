#ifndef ENDTOENDFIXTURE_H
#define ENDTOENDFIXTURE_H

// The whole sync side as the application runs it: the real controller on a
// sync thread of its own, against the emulated service, with a temporary
// home (data location, database, documents) and a signed-in account. A
// local modifier and a cloud modifier change each side with the same verbs;
// syncOnce() runs one full sync and reports how many requests it planned;
// the three views (disk, emulator, database rows) are read the same way so
// that a test compares them after each step.

#include "../../api/apioperations/emulatorsession.h"
#include "../../support/slowbuild.h"

#include "engine/controllers/connectionreactions.h"
#include "records/localdb/sqmanager.h"
#include "api/download/downloadmanager.h"
#include "api/pollthread.h"
#include "api/servicesite.h"
#include "api/upload/uploadmanager.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/memorypolicy.h"
#include "foundation/utils/workerloops.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

// path -> content digest for files, "dir" for folders; relative, sorted.
using TreeView = QMap<QString, QString>;

inline QString digestOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

inline QByteArray patternBytes(int size, char seed = 'a')
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + (i * 7) % 23);
    return data;
}

// Changes one side of a sync folder: the disk below the folder's root.
struct LocalModifier
{
    QString root;

    QString at(const QString& path) const { return root + QLatin1Char('/') + path; }
    bool insert(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(at(path)).absolutePath());
        QFile file(at(path));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    bool append(const QString& path, const QByteArray& bytes) const
    {
        QFile file(at(path));
        return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
    }
    bool rename(const QString& from, const QString& to) const { return QDir().rename(at(from), at(to)); }
    bool remove(const QString& path) const
    {
        const QFileInfo info(at(path));
        return info.isDir() ? QDir(at(path)).removeRecursively() : QFile::remove(at(path));
    }
    bool mkdir(const QString& path) const { return QDir().mkpath(at(path)); }
    QByteArray read(const QString& path) const
    {
        QFile file(at(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Changes the other side as another device would: through the emulator's
// model, stamped with another client's id.
struct CloudModifier
{
    QuorvelEmulator* emu;
    QString user;
    QString root;   // "vmos://Documents/Name"

    QString at(const QString& path) const { return root + QLatin1Char('/') + path; }
    bool insert(const QString& path, const QByteArray& bytes) const
    {
        return !emu->putFile(user, at(path), bytes).isEmpty();
    }
    bool append(const QString& path, const QByteArray& bytes) const
    {
        return insert(path, emu->fileContent(user, at(path)) + bytes);
    }
    bool rename(const QString& from, const QString& toName) const
    {
        return emu->renameItem(user, at(from), toName);
    }
    bool remove(const QString& path) const { return emu->removeItem(user, at(path)); }
    bool mkdir(const QString& path) const { return !emu->makeFolder(user, at(path)).isEmpty(); }
    QByteArray read(const QString& path) const { return emu->fileContent(user, at(path)); }
};

struct EndToEndFixture
{
    EmulatorSession session;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QuorvelUnthreaded> guiClient;
    User* user = nullptr;
    FolderModelSync* model = nullptr;
    QThread* syncThread = nullptr;
    SyncController* controller = nullptr;
    bool firstLogin = false;
    // The last syncThroughCut saw the connection reported lost.
    bool lossSeen = false;
    // The main window's reactions to a lost and returned connection, fed
    // as the window feeds them (ConnectionReactions::watch): the sync
    // side's lost requests and the reachability poll of the emulator.
    Utility::GlobalStates runState = Utility::StateIdle;
    std::unique_ptr<ConnectionReactions> reactions;
    QThread* pollThread = nullptr;
    PollThread* poll = nullptr;
    // Time between two reachability checks: the window's 10 s would make
    // every cut wait that long. A check still unanswered at the next one
    // takes the connection for lost; the emulator answers on the test's
    // thread, and in the sanitizer build a listing page of a thousand
    // entries alone keeps it busy longer than a second.
    static constexpr int kPollIntervalMs = 1000 * slowBuildFactor();

    static QString clientId() { return QStringLiteral("client-under-test"); }

    bool start(const char* applicationName)
    {
        // The allocator's settings and the worker threads' loop of the
        // application (see its start).
        applyMemoryPolicy();
        applyWorkerLoopPolicy();
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
        QCoreApplication::setApplicationName(QLatin1String(applicationName));
        Utility::xClientId = clientId();
        // One sync thread for the whole program, as in the application: the
        // transfer managers are made on it once and stay there.
        syncThread = new QThread;
        syncThread->start();
        if (!session.start())
            return false;
        poll = new PollThread;
        poll->setUrl(ServiceSite::aliveUrl(session.emu.baseUrl().toString()));
        pollThread = new QThread;
        QObject::connect(pollThread, &QThread::finished, poll, &QObject::deleteLater);
        poll->moveToThread(pollThread);
        pollThread->start();
        QMetaObject::invokeMethod(poll, "setInterval", Qt::QueuedConnection, Q_ARG(int, kPollIntervalMs));
        QMetaObject::invokeMethod(poll, "StartPoll", Qt::QueuedConnection);
        return true;
    }

    QString syncRoot() const { return home->filePath(QStringLiteral("sync")); }

    // A fresh home and database, the account signed in on a GUI-side client
    // (which fills the profile), and the controller on its thread with the
    // user's settings loaded and its helpers made.
    bool signIn()
    {
        stop();
        home.reset(new QTemporaryDir);
        qputenv("XDG_DATA_HOME", home->filePath(QStringLiteral("data")).toUtf8());
        // The default sync folder is made in the documents folder, else in
        // the real home, where every test program running beside this one
        // would sync its own cloud into the same folder.
        QDir(home->path()).mkpath(QStringLiteral("Documents"));
        EmulatorSession::forgetEverything();
        session.emu.clearFaults();
        guiClient = session.newClient();
        if (!session.signIn(*guiClient))
            return false;
        sqManager::instance()->closeDB();
        sqManager::instance()->deleteDB();
        if (!sqManager::instance()->openDB())
            return false;

        return startController();
    }

    bool startController()
    {
        user = new User;
        user->setUserName(session.user);
        user->setPasswordDigest(session.digest());
        model = new FolderModelSync(user);
        model->setDocumentsPath(home->filePath(QStringLiteral("Documents")));
        controller = new SyncController(user, model);
        controller->moveToThread(syncThread);
        runState = Utility::StateIdle;
        reactions.reset(new ConnectionReactions(&runState));
        reactions->watch(controller, poll);
        QMetaObject::invokeMethod(controller, "onSetup", Qt::QueuedConnection);
        QObject::connect(model, &FolderModelSync::localFileChange, controller,
                         &SyncController::onLocalFileChange);
        QObject::connect(model, &FolderModelSync::localFolderChange, controller,
                         &SyncController::onLocalFolderChange);
        // Taken on this thread: a spy's record is written on the sync
        // thread, and its count could show an entry whose arguments were
        // not stored yet when read from here.
        bool loaded = false;
        QObject here;
        QObject::connect(controller, &SyncController::loadUserInformationComplete, &here,
                         [this, &loaded](bool first) {
                             firstLogin = first;
                             loaded = true;
                         }, Qt::QueuedConnection);
        controller->loadUserSettings();
        if (!QTest::qWaitFor([&loaded]() { return loaded; }, 20000))
            return false;
        controller->setConnectionSettings(session.emu.baseUrl().toString(),
                                          QStringLiteral("QuorvelSyncTest"), QString(), session.user,
                                          session.digest(),
                                          session.emu.driveId(session.user));
        controller->setSpeedLimit(0, true, true);
        controller->setupThis();
        // The set-up is posted; a round trip through the sync thread's
        // event loop makes sure it ran.
        return waitForSyncThread();
    }

    // The application started again on the same home and database: the
    // controller is signed out and freed, and a new one loads the user's
    // folders from the database.
    bool restart()
    {
        stop();
        guiClient = session.newClient();
        if (!session.signIn(*guiClient))
            return false;
        return startController();
    }

    SyncFolder* folderAt(const QString& localPath) const
    {
        for (SyncFolder* folder : user->folders()) {
            if (folder->localPath() == localPath)
                return folder;
        }
        return nullptr;
    }

    // The spies record signals of the sync thread; QSignalSpy::wait is not
    // woken safely from another thread, so the count is polled.
    static bool waitFor(const QSignalSpy& spy, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&spy]() { return !spy.isEmpty(); }, timeoutMs);
    }

    bool waitForSyncThread()
    {
        bool done = false;
        QMetaObject::invokeMethod(controller, [&done]() { done = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&done]() { return done; }, 20000);
    }

    // Ends the sync thread; the last step of a test program.
    void finish()
    {
        stop();
        if (pollThread) {
            pollThread->quit();
            pollThread->wait(20000);
            delete pollThread;
            pollThread = nullptr;
            poll = nullptr;
        }
        if (syncThread) {
            syncThread->quit();
            syncThread->wait(20000);
            delete syncThread;
            syncThread = nullptr;
        }
    }

    // Stops the run, signs out on the sync thread and frees the controller
    // and the folders it signed out of.
    void stop()
    {
        if (!controller)
            return;
        QList<QPointer<SyncFolder>> folders;
        for (SyncFolder* folder : user->folders())
            folders << folder;
        QSignalSpy out(controller, &SyncController::logoutComplete);
        QMetaObject::invokeMethod(controller, "logOut", Qt::QueuedConnection);
        waitFor(out);
        // Freed on its own thread (its timer and client live there).
        QSignalSpy gone(controller, &QObject::destroyed);
        QMetaObject::invokeMethod(controller, "deleteLater", Qt::QueuedConnection);
        waitFor(gone);
        controller = nullptr;
        // The sign-out hands its folders to this (the window's) thread, which
        // passes them to the sync thread to be freed behind the signals queued
        // about them. The window's event loop runs on after a sign-out; here
        // that turn is waited for, while the sync thread still runs: when the
        // last test's stop returned before it, the folders were handed to a
        // sync thread that had already ended, and were never freed.
        const bool freed = QTest::qWaitFor([&folders]() {
            return std::all_of(folders.cbegin(), folders.cend(),
                               [](const QPointer<SyncFolder>& folder) { return folder.isNull(); });
        }, 20000);
        if (!freed)
            qWarning("stop: the signed-out sync folders were not freed within 20 s");
        reactions.reset();
        delete model;
        model = nullptr;
        delete user;
        user = nullptr;
        guiClient.reset();
    }

    // A sync folder for the local folder `name` below the sync root and the
    // cloud path (made in the emulator when makeCloud is set), stored in the
    // database and handed to the sync thread, as the add-folder dialog does.
    SyncFolder* addFolder(const QString& name, const QString& cloudPath, bool makeCloud = true,
                          int mode = SyncFolder::BidirectionalMode, int method = 0)
    {
        const QString local = QDir(syncRoot()).filePath(name);
        QDir().mkpath(local);
        if (makeCloud)
            session.emu.makeFolder(session.user, cloudPath);
        auto* folder = new SyncFolder(local, cloudPath);
        folder->setFolderSyncMode(method);
        folder->setFolderMode(mode);
        return enlist(folder);
    }

    // A new sync folder switched on, stored in the database and handed to
    // the sync thread.
    SyncFolder* enlist(SyncFolder* folder)
    {
        folder->setInactivated(false);
        folder->insertIntoDB();
        folder->moveToThread(syncThread);
        user->addFolder(folder);
        model->connectFolderChanges(folder);
        return folder;
    }

    // A followed share's sync folder, made as the follow dialog makes it:
    // the account owner shares its folder ownerPath (made here) as name at
    // the access level ("read", "create", "update"), this account follows
    // it, and the share syncs into the sync root's folder name, its mode
    // the level's. Null when the service refused a step.
    SyncFolder* addFollowedShare(const QString& owner, const QString& ownerPath, const QString& name,
                                 const QString& access, int method = 0)
    {
        QuorvelEmulator& emu = session.emu;
        const QString ownerFolder = emu.makeFolder(owner, ownerPath);
        const QString share = emu.createWebShare(owner, ownerPath, name, access);
        const QString favorite = emu.followWebShare(session.user, share);
        const int level = QStringList{ QStringLiteral("read"), QStringLiteral("create"), QStringLiteral("update") }
                                  .indexOf(access);
        if (ownerFolder.isEmpty() || share.isEmpty() || favorite.isEmpty() || level < 0)
            return nullptr;
        const QString local = QDir(syncRoot()).filePath(name);
        QDir().mkpath(local);
        auto* folder = new SyncFolder(local, QStringLiteral("Favorites://") + name, favorite,
                                      static_cast<SyncFolder::FavoriteType>(level));
        folder->setFolderMode(level == SyncFolder::ReadFavorite ? SyncFolder::DownloadMode
                                                                : SyncFolder::BidirectionalMode);
        folder->setFolderSyncMode(method);
        folder->setSharingUsername(owner);
        folder->snapshot()->setFolderId(ownerFolder);
        folder->setWebShareId(share);
        return enlist(folder);
    }

    LocalModifier local(SyncFolder* folder) const { return LocalModifier{folder->localPath()}; }
    CloudModifier cloud(SyncFolder* folder)
    {
        return CloudModifier{&session.emu, session.user, folder->cloudPath()};
    }

    // One full run of every active folder; -1 when it did not end in time,
    // otherwise the number of requests it planned.
    int syncOnce(int timeoutMs = 60000)
    {
        const qint64 before = controller->plannedRequestCount();
        // A run the controller began by itself (a folder listed again after
        // a change under its requests, a held change) may still be going,
        // and it may have read the folders before what the test just did:
        // joining it would count a run that never saw that. Let it end, and
        // count a run of our own (what the other one planned counts too).
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!QTest::qWaitFor([this]() { return controller->state() != SyncController::Syncing; }, timeoutMs))
                return -1;
            QSignalSpy finished(controller, &SyncController::syncFinished);
            if (!controller->startSync()) {
                if (controller->state() == SyncController::Syncing)
                    continue;
                return -1;
            }
            if (!QTest::qWaitFor([&finished]() { return !finished.isEmpty(); }, timeoutMs))
                return -1;
            // Outcomes still queued behind the end (none expected) get a turn.
            waitForSyncThread();
            return int(controller->plannedRequestCount() - before);
        }
        return -1;
    }

    // Runs a sync in which the first request that matches (an operation of
    // the emulator or a path prefix) is cut half-way: the run stalls on the
    // lost connection (or ends), the connection comes back, and the run
    // converges. False when it did not.
    // With drops above 0 the connection is instead closed without an
    // answer that many times in a row (Qt itself sends a request again up
    // to three times), for answers without a body to cut.
    bool syncThroughCut(const QString& match, int drops = 0, int timeoutMs = 60000)
    {
        if (drops > 0)
            session.emu.dropNext(match, drops);
        else
            session.emu.cutNext(match, 1);
        QSignalSpy finished(controller, &SyncController::syncFinished);
        QSignalSpy down(controller, &SyncController::connectionDown);
        // A transfer that loses its connection waits, paused, and tells its
        // manager's listeners instead of failing.
        QSignalSpy uploadLost(UploadManager::getInstance(), &NetworkManager::connectionLost);
        QSignalSpy downloadLost(DownloadManager::getInstance(), &NetworkManager::connectionLost);
        controller->startSync();
        auto lost = [&]() { return !down.isEmpty() || !uploadLost.isEmpty() || !downloadLost.isEmpty(); };
        if (!QTest::qWaitFor([&]() { return !finished.isEmpty() || lost(); }, timeoutMs))
            return false;
        lossSeen = lost();
        if (!lossSeen)
            return true;
        // Offline, then back at the poll's next answered check; the run
        // the return restarts (or the one that went on) ends.
        (void)QTest::qWaitFor([this]() { return reactions->isOffline(); }, 5000);
        if (!QTest::qWaitFor([this]() { return !reactions->isOffline(); }, timeoutMs))
            return false;
        return QTest::qWaitFor([&]() {
            return !finished.isEmpty() && controller->state() != SyncController::Syncing;
        }, timeoutMs) && waitForSyncThread();
    }

    // The request-path prefix of one cloud document's download, for faults
    // that hit that file alone ("/v1/documents/<folder id>/<document id>/").
    QString documentRequestPath(const QString& cloudFilePath) const
    {
        const QString parent = cloudFilePath.left(cloudFilePath.lastIndexOf(QLatin1Char('/')));
        return QStringLiteral("/v1/documents/") + session.emu.folderId(session.user, parent)
            + QLatin1Char('/') + session.emu.documentId(session.user, cloudFilePath) + QLatin1Char('/');
    }

    // Waits until the folder's disk and cloud agree and have stayed so, the
    // controller idle, for two seconds (the watcher's delay and a poll of
    // the change channel).
    bool settledLive(SyncFolder* folder, int timeoutMs = 60000) const
    {
        QElapsedTimer since;
        QString last;
        return QTest::qWaitFor([&]() {
            const TreeView disk = diskView(folder->localPath());
            const TreeView cloud = cloudView(folder->cloudPath());
            const QString now = describe(disk) + QLatin1Char('|') + describe(cloud);
            if (disk != cloud || controller->state() != SyncController::Stopped || now != last) {
                last = now;
                since.restart();
                return false;
            }
            return since.elapsed() > 2000;
        }, timeoutMs);
    }

    // ---- The three views ----

    static bool isHiddenMarker(const QString& name)
    {
        return name.startsWith(QLatin1String(".qvfid"));
    }

    static TreeView diskView(const QString& root)
    {
        TreeView view;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (isHiddenMarker(it.fileName()))
                continue;
            const QString relative = QDir(root).relativeFilePath(it.filePath());
            if (it.fileInfo().isDir()) {
                view.insert(relative, QStringLiteral("dir"));
            } else {
                QFile file(it.filePath());
                file.open(QIODevice::ReadOnly);
                view.insert(relative, digestOf(file.readAll()));
            }
        }
        return view;
    }

    // The tree below cloudPath in the user's drive (or in another
    // account's, for a share that account owns).
    TreeView cloudView(const QString& cloudPath, const QString& owner = QString()) const
    {
        const QString account = owner.isEmpty() ? session.user : owner;
        TreeView view;
        for (QString item : session.emu.tree(account, cloudPath)) {
            if (item.endsWith(QLatin1Char('/'))) {
                item.chop(1);
                view.insert(item, QStringLiteral("dir"));
            } else {
                view.insert(item, digestOf(session.emu.fileContent(account,
                                                                   cloudPath + QLatin1Char('/') + item)));
            }
        }
        return view;
    }

    // The snapshot rows of the folder's tree: path -> "dir" for a folder
    // row, the stored size for a document row.
    static TreeView databaseView(const QString& rootId)
    {
        TreeView view;
        if (rootId.isEmpty())
            return view;
        struct Row { QString name; QString parent; };
        QMap<QString, Row> folders;
        QSqlQuery query(sqManager::database());
        query.prepare(QStringLiteral("SELECT child_folder_id, name, folder_id FROM syncfolder_folder_table "
                                     "WHERE root_folder_id = ? AND child_folder_id <> root_folder_id"));
        query.addBindValue(rootId);
        query.exec();
        while (query.next())
            folders.insert(query.value(0).toString(), Row{query.value(1).toString(), query.value(2).toString()});
        auto pathOf = [&](QString id) {
            QStringList segments;
            for (int guard = 0; id != rootId && folders.contains(id) && guard < 1000; ++guard) {
                segments.prepend(folders.value(id).name);
                id = folders.value(id).parent;
            }
            return id == rootId ? segments.join(QLatin1Char('/')) : QStringLiteral("?orphan?/")
                    + segments.join(QLatin1Char('/'));
        };
        for (auto it = folders.constBegin(); it != folders.constEnd(); ++it)
            view.insert(pathOf(it.key()), QStringLiteral("dir"));
        query.prepare(QStringLiteral("SELECT name, folder_id, size FROM syncfolder_document_table "
                                     "WHERE root_folder_id = ?"));
        query.addBindValue(rootId);
        query.exec();
        while (query.next()) {
            const QString parent = pathOf(query.value(1).toString());
            const QString name = query.value(0).toString();
            view.insert(parent.isEmpty() ? name : parent + QLatin1Char('/') + name,
                        query.value(2).toString());
        }
        return view;
    }

    // The disk view with file digests replaced by sizes, to hold against
    // the database rows.
    static TreeView sizesOf(const QString& root, const TreeView& disk)
    {
        TreeView view;
        for (auto it = disk.constBegin(); it != disk.constEnd(); ++it) {
            view.insert(it.key(), it.value() == QLatin1String("dir")
                                      ? it.value()
                                      : QString::number(QFileInfo(root + QLatin1Char('/') + it.key()).size()));
        }
        return view;
    }

    static QString describe(const TreeView& view)
    {
        QStringList lines;
        for (auto it = view.constBegin(); it != view.constEnd(); ++it)
            lines << it.key() + QStringLiteral(" = ") + it.value();
        return lines.join(QStringLiteral("; "));
    }
};

// Holds the three views of a folder against each other; on a difference
// the test fails with the views written out.
#define COMPARE_THREE_VIEWS(fixture, folder)                                                        \
    do {                                                                                            \
        const TreeView disk_ = EndToEndFixture::diskView((folder)->localPath());                    \
        const TreeView cloud_ = (fixture).cloudView((folder)->cloudPath());                         \
        const TreeView rows_ = EndToEndFixture::databaseView((folder)->snapshot()->folderId());      \
        if (disk_ != cloud_)                                                                        \
            QFAIL(qPrintable(QStringLiteral("disk and cloud differ\n disk: ") + EndToEndFixture::describe(disk_) \
                             + QStringLiteral("\n cloud: ") + EndToEndFixture::describe(cloud_)));  \
        const TreeView sizes_ = EndToEndFixture::sizesOf((folder)->localPath(), disk_);             \
        if (sizes_ != rows_)                                                                        \
            QFAIL(qPrintable(QStringLiteral("disk and database rows differ\n disk: ")               \
                             + EndToEndFixture::describe(sizes_) + QStringLiteral("\n rows: ")      \
                             + EndToEndFixture::describe(rows_)));                                  \
    } while (false)

#endif // ENDTOENDFIXTURE_H
