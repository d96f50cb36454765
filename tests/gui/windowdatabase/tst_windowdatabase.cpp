// The window and the sync engine against the emulator when the database
// is found damaged at the next sign-in: truncated, zeroed, garbage, with a
// wrong header, a folder in its place. The client starts, the window says
// that the database was set aside and where it is kept, and the default
// folder's next run is a first sync: what either side gained while the
// client was stopped reaches the other, and nothing is removed on either
// side (a file removed meanwhile comes back, as the notice says). A file of
// no bytes is told of the same way.
// A database that takes no writes while the client runs (its data folder
// full): the window says so once, syncing goes on and loses nothing, and
// once writes work again the window says that too.
// A database lost while another account's default folder lies at the
// default place: the next account to sign in gets a folder of its own,
// the other account's folder, marker and cloud stay as they were, the box
// says what became of the folders, and the window stays where it was.
// Two accounts, demo and robin, each with its default folder on this
// computer (demo's ~/Documents/Quorvel, robin's ~/Documents/Quorvel (2)):
// the database is lost (emptied or removed), alone or with the settings
// (emptied or removed), and either account signs in first. Each account's
// default folder is its own again, found by its marker; what either side
// gained meanwhile reaches that folder and that cloud alone; no marker is
// written over; and a box names the folders found and where the default
// folder is.

#include "../../support/windowsession.h"
#include "records/localdb/databasewrites.h"
#include "gui/mainwindow/windowplace.h"
#include "records/localdb/sqmanager.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString kPassword = QStringLiteral("secret words");
}

class TestWindowDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void damagedDatabaseAtSignIn_data();
    void damagedDatabaseAtSignIn();
    void fullDataFolderIsTold();
    void lostDatabaseLeavesAnotherAccountsFolder();
    void twoAccountsKeepTheirFolders_data();
    void twoAccountsKeepTheirFolders();

private:
    // Through the window, as the user does; the naming page is answered
    // when the database no longer knows this device.
    bool signIn();
    QString folderPath() const { return home.filePath(QStringLiteral("Documents/Quorvel")); }
    QString cloudPath(const QString& name) const { return QStringLiteral("vmos://Documents/Quorvel/") + name; }
    bool writeLocal(const QString& name, const QByteArray& bytes);
    QByteArray readLocal(const QString& name) const;
    int cloudRemovalsSince(qint64 sequence) const;
    // Both sides come to hold every file, the run ends, and nothing was
    // removed in the cloud since the change numbered before.
    bool everyFileKept(qint64 before);
    qint64 lastChange() const;

    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
    QString user;
    QStringList everyFile;
};

void TestWindowDatabase::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();
    user = QStringLiteral("wd%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Window"), QStringLiteral("Database"));
    window.reset(WindowSession::makeWindow(emu));
    QVERIFY(signIn());
    // A file from each side, synced both ways before anything goes wrong.
    QVERIFY(writeLocal(QStringLiteral("from-the-disk.txt"), "disk"));
    QVERIFY(!emu.putFile(user, cloudPath(QStringLiteral("from-the-cloud.txt")), "cloud").isEmpty());
    everyFile << QStringLiteral("from-the-disk.txt") << QStringLiteral("from-the-cloud.txt");
    QMetaObject::invokeMethod(window.get(), "onExecuteSyncNow", Q_ARG(int, 0));
    QTRY_COMPARE_WITH_TIMEOUT(readLocal(QStringLiteral("from-the-cloud.txt")), QByteArray("cloud"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(emu.fileContent(user, cloudPath(QStringLiteral("from-the-disk.txt"))),
                              QByteArray("disk"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
}

void TestWindowDatabase::cleanupTestCase()
{
    window.reset();
}

bool TestWindowDatabase::signIn()
{
    WindowSession::typeSignIn(window.get(), user, kPassword);
    return WindowSession::reachMainPage(window.get(), user)
        && QTest::qWaitFor([this]() { return window->runState() == Utility::StateIdle; }, 60000);
}

bool TestWindowDatabase::writeLocal(const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(folderPath()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray TestWindowDatabase::readLocal(const QString& name) const
{
    QFile file(QDir(folderPath()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int TestWindowDatabase::cloudRemovalsSince(qint64 sequence) const
{
    int removals = 0;
    for (const QuorvelEmulator::Change& change : emu.changes(user)) {
        if (change.sequence > sequence && change.action.startsWith(QLatin1String("remove")))
            ++removals;
    }
    return removals;
}

bool TestWindowDatabase::everyFileKept(qint64 before)
{
    for (const QString& name : qAsConst(everyFile)) {
        if (!QTest::qWaitFor([&]() {
                return !readLocal(name).isEmpty() && !emu.fileContent(user, cloudPath(name)).isEmpty();
            }, 60000)) {
            qWarning().noquote() << "Not on both sides: " + name;
            return false;
        }
    }
    return QTest::qWaitFor([this]() { return window->runState() == Utility::StateIdle; }, 60000)
        && cloudRemovalsSince(before) == 0;
}

qint64 TestWindowDatabase::lastChange() const
{
    const QList<QuorvelEmulator::Change> all = emu.changes(user);
    return all.isEmpty() ? 0 : all.last().sequence;
}

void TestWindowDatabase::damagedDatabaseAtSignIn_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("truncated") << QStringLiteral("truncated");
    QTest::newRow("zeroed") << QStringLiteral("zeroed");
    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("wrong header") << QStringLiteral("header");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("zero length") << QStringLiteral("empty");
}

void TestWindowDatabase::damagedDatabaseAtSignIn()
{
    QFETCH(QString, damage);
    const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY(WindowSession::signOut(window.get()));

    // While the client is stopped: the database is damaged, each side gains
    // a file, and one file is removed on the disk.
    const QString path = sqManager::instance()->path();
    QByteArray bytes;
    {
        QFile sound(path);
        QVERIFY(sound.open(QIODevice::ReadOnly));
        bytes = sound.readAll();
    }
    QVERIFY(bytes.size() > 4096);
    if (damage == QLatin1String("truncated"))
        bytes = bytes.left(bytes.size() / 2 + 7);
    else if (damage == QLatin1String("zeroed"))
        bytes.fill('\0');
    else if (damage == QLatin1String("garbage"))
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
    else if (damage == QLatin1String("header"))
        bytes.replace(0, 16, QByteArray("SQLite format 2\0", 16));
    else if (damage == QLatin1String("empty"))
        bytes.clear();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    if (damage == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QCOMPARE(damaged.write(bytes), qint64(bytes.size()));
    }
    const QString removedMeanwhile = everyFile.last();
    QVERIFY(QFile::remove(QDir(folderPath()).filePath(removedMeanwhile)));
    const QString local = QStringLiteral("disk-") + tag + QStringLiteral(".txt");
    const QString remote = QStringLiteral("cloud-") + tag + QStringLiteral(".txt");
    QVERIFY(writeLocal(local, local.toUtf8()));
    QVERIFY(!emu.putFile(user, cloudPath(remote), remote.toUtf8()).isEmpty());
    everyFile << local << remote;
    const qint64 before = lastChange();

    // The client starts and tells the user where the old file is kept.
    QVERIFY(signIn());
    QMessageBox* notice = window->databaseResetNotice();
    QVERIFY2(notice, "the window said nothing of the damaged database");
    QTRY_VERIFY(notice->isVisible());
    QVERIFY(notice->text().contains(path + QStringLiteral("-damaged-")));
    QVERIFY(notice->informativeText().contains(QStringLiteral("may come back")));
    const QString kept = notice->text().section(QLatin1Char('"'), 1, 1);
    if (damage == QLatin1String("folder")) {
        QVERIFY(QFileInfo(kept).isDir());
    } else {
        QFile old(kept);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.readAll() == bytes);
    }
    notice->close();

    // The first sync after it: both sides hold every file, nothing was
    // removed in the cloud, and the file removed meanwhile came back.
    QVERIFY(everyFileKept(before));
    // No conflict copies: the same files on both sides are recorded as one.
    const QStringList names = QDir(folderPath()).entryList(QDir::Files);
    QCOMPARE(names.size(), everyFile.size());
    // The next start finds a sound database.
    QVERIFY(WindowSession::signOut(window.get()));
    QVERIFY(signIn());
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QVERIFY(!notice->isVisible());
    QCOMPARE(cloudRemovalsSince(before), 0);
    if (damage == QLatin1String("folder"))
        QDir(kept).removeRecursively();
}

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Copies the files of one folder into another (both there).
bool copyFiles(const QString& from, const QString& to)
{
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(to + QLatin1Char('/') + name);
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

} // namespace

void TestWindowDatabase::fullDataFolderIsTold()
{
    // The data folder is a small file system of its own, filled up while
    // the client runs and freed again.
    const QString path = sqManager::instance()->path();
    const QString data = QFileInfo(path).path();
    QVERIFY(WindowSession::signOut(window.get()));
    QTemporaryDir aside;
    QVERIFY(copyFiles(data, aside.path()));
    if (!run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=24m"), QStringLiteral("tmpfs"), data}))
        QSKIP("no file system can be mounted here");
    QVERIFY(copyFiles(aside.path(), data));
    const QString filler = data + QStringLiteral("/filler");
    struct Unmount {
        QString data, aside;
        ~Unmount()
        {
            QFile::remove(data + QStringLiteral("/filler"));
            // The database as the runs left it goes back to the disk.
            copyFiles(data, aside);
            run(QStringLiteral("umount"), {QStringLiteral("-l"), data});
            copyFiles(aside, data);
        }
    } unmount{data, aside.path()};

    QVERIFY(signIn());
    QMessageBox* notice = window->databaseWritesNotice();
    QVERIFY(!notice || !notice->isVisible());
    {
        QFile fill(filler);
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'f');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    // Each side gains a file; nothing is removed.
    const qint64 before = lastChange();
    const QStringList gained{QStringLiteral("disk-while-full.txt"), QStringLiteral("cloud-while-full.txt")};
    QVERIFY(writeLocal(gained.at(0), "written while the data folder was full"));
    QVERIFY(!emu.putFile(user, cloudPath(gained.at(1)), "put while the data folder was full").isEmpty());
    everyFile << gained;
    QMetaObject::invokeMethod(window.get(), "onExecuteSyncNow", Q_ARG(int, 0));

    // The window says what fails and that syncing goes on without
    // remembering.
    QTRY_VERIFY_WITH_TIMEOUT((notice = window->databaseWritesNotice()) && notice->isVisible(), 60000);
    QVERIFY2(notice->text().contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(notice->text()));
    QVERIFY(notice->informativeText().contains(QStringLiteral("without remembering")));
    QVERIFY(DatabaseWrites::instance()->isFailing());
    notice->close();
    // Nothing is lost: both sides hold every file, nothing was removed.
    QVERIFY(everyFileKept(before));
    // Told once: another run says nothing new.
    QVERIFY(writeLocal(QStringLiteral("disk-still-full.txt"), "still full"));
    everyFile << QStringLiteral("disk-still-full.txt");
    QMetaObject::invokeMethod(window.get(), "onExecuteSyncNow", Q_ARG(int, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!emu.fileContent(user, cloudPath(everyFile.last())).isEmpty(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QVERIFY(!notice->isVisible());

    // Space again: the next writes work, and the window says so.
    QVERIFY(QFile::remove(filler));
    QTest::qWait(DatabaseWrites::quietMs + 500);
    QVERIFY(writeLocal(QStringLiteral("disk-with-space.txt"), "space again"));
    everyFile << QStringLiteral("disk-with-space.txt");
    QMetaObject::invokeMethod(window.get(), "onExecuteSyncNow", Q_ARG(int, 0));
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 60000);
    QVERIFY2(notice->windowTitle().contains(QStringLiteral("again")), qPrintable(notice->windowTitle()));
    QVERIFY(!DatabaseWrites::instance()->isFailing());
    notice->close();
    QTRY_VERIFY_WITH_TIMEOUT(!emu.fileContent(user, cloudPath(everyFile.last())).isEmpty(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QCOMPARE(cloudRemovalsSince(before), 0);
    QVERIFY(WindowSession::signOut(window.get()));
}

namespace {

// Every file below folder (markers included) with its content.
QMap<QString, QByteArray> treeOf(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        tree.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return tree;
}

} // namespace

void TestWindowDatabase::lostDatabaseLeavesAnotherAccountsFolder()
{
    if (window->currentPage() != SyncManager::PageLogin)
        QVERIFY(WindowSession::signOut(window.get()));
    // The first account's default folder is the default place, marked with
    // its cloud folder.
    QVERIFY(signIn());
    const QString marker = folderPath() + QStringLiteral("/.qvfid_Quorvel");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).isFile(), 30000);
    // The user has put the window somewhere of their own.
    window->show();
    const QPoint place(37, 41);
    window->move(place);
    QTRY_COMPARE(window->pos(), place);
    QVERIFY(WindowSession::signOut(window.get()));
    const QMap<QString, QByteArray> firstTree = treeOf(folderPath());
    QVERIFY(firstTree.contains(QStringLiteral(".qvfid_Quorvel")));
    const qint64 firstBefore = lastChange();

    // A second account with a file of its own in its cloud.
    const QString second = user + QStringLiteral("b");
    emu.addAccount(second, kPassword, QStringLiteral("Second"), QStringLiteral("Account"));
    QVERIFY(!emu.putFile(second, cloudPath(QStringLiteral("second-cloud.txt")), "second's").isEmpty());

    // The database is lost: a file of no bytes.
    const QString path = sqManager::instance()->path();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    {
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }

    // The second account signs in through the window.
    window->hide();
    const QString oldUser = user;
    user = second;
    const bool signedIn = signIn();
    user = oldUser;
    QVERIFY(signedIn);

    // Its files come down into a folder of its own.
    const QString ownFolder = home.filePath(QStringLiteral("Documents/Quorvel (2)"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(ownFolder + QStringLiteral("/second-cloud.txt")).isFile(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    // The first account's folder, marker and cloud are as they were; none of
    // its files went into the second account's cloud.
    QCOMPARE(treeOf(folderPath()), firstTree);
    QCOMPARE(lastChange(), firstBefore);
    for (const QString& name : firstTree.keys()) {
        bool found = true;
        emu.fileContent(second, cloudPath(name), &found);
        QVERIFY2(!found, qPrintable(name));
    }

    // The box says what became of the folders, and names both.
    QMessageBox* notice = window->databaseResetNotice();
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    const QString told = notice->informativeText();
    QVERIFY2(told.contains(QStringLiteral("list of this computer's sync folders was lost")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("\"") + ownFolder + QStringLiteral("\"")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("\"") + folderPath() + QStringLiteral("\"")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("Add folder")), qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("Each folder is compared")), qPrintable(told));
    notice->close();
    // The window came back where the user had it, and remembers it.
    QCOMPARE(window->pos(), place);
    QCOMPARE(QSettings().value(WindowPlace::settingsKey()).toPoint(), place);

    QVERIFY(WindowSession::signOut(window.get()));
}

namespace {

// The names of the files of a folder (markers aside), sorted.
QStringList fileNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

// The folder's markers with what they hold.
QMap<QString, QByteArray> markersOf(const QString& folder)
{
    QMap<QString, QByteArray> markers;
    for (const QString& name : QDir(folder).entryList({QStringLiteral(".qvfid*")}, QDir::Files | QDir::Hidden)) {
        QFile file(folder + QLatin1Char('/') + name);
        markers.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return markers;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void TestWindowDatabase::twoAccountsKeepTheirFolders_data()
{
    QTest::addColumn<QString>("database");   // "emptied" (kept aside, a box tells) or "removed"
    QTest::addColumn<QString>("settings");   // "kept", "emptied" or "removed"
    QTest::addColumn<bool>("robinFirst");

    QTest::newRow("database emptied, settings kept, demo first") << "emptied" << "kept" << false;
    QTest::newRow("database emptied, settings kept, robin first") << "emptied" << "kept" << true;
    QTest::newRow("database removed, settings emptied, demo first") << "removed" << "emptied" << false;
    QTest::newRow("database removed, settings removed, robin first") << "removed" << "removed" << true;
    QTest::newRow("database emptied, settings emptied, robin first") << "emptied" << "emptied" << true;
    QTest::newRow("database emptied, settings removed, demo first") << "emptied" << "removed" << false;
}

void TestWindowDatabase::twoAccountsKeepTheirFolders()
{
    QFETCH(QString, database);
    QFETCH(QString, settings);
    QFETCH(bool, robinFirst);
    static int serial = 0;
    ++serial;
    if (window->currentPage() != SyncManager::PageLogin)
        QVERIFY(WindowSession::signOut(window.get()));
    window->hide();

    // A computer where neither account has signed in yet.
    const QString documents = home.filePath(QStringLiteral("Documents"));
    for (const QString& name : QDir(documents).entryList({QStringLiteral("Quorvel*")}, QDir::Dirs))
        QVERIFY(QDir(documents + QLatin1Char('/') + name).removeRecursively());
    const QString dbPath = sqManager::instance()->path();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(dbPath + QLatin1String(suffix));
    QSettings().clear();
    QSettings().sync();

    struct Account {
        QString name;
        QString folder;
        QStringList files;   // every file its default folder and cloud folder must hold, sorted
    };
    const QString tag = QStringLiteral("%1x%2").arg(QCoreApplication::applicationPid()).arg(serial);
    Account demo{QStringLiteral("demo") + tag, documents + QStringLiteral("/Quorvel"), {}};
    Account robin{QStringLiteral("robin") + tag, documents + QStringLiteral("/Quorvel (2)"), {}};
    // With the settings lost the computer is new to the service: its old
    // name is another device's now, and the wizard is given another one.
    bool settingsLost = false;
    auto signInAs = [this, &settingsLost](const Account& account) {
        WindowSession::typeSignIn(window.get(), account.name, kPassword);
        if (!QTest::qWaitFor([this]() {
                return window->currentPage() == SyncManager::PageMain
                    || window->currentPage() == SyncManager::PageNameComputer;
            }, 30000))
            return false;
        if (window->currentPage() == SyncManager::PageNameComputer
            && !WindowSession::finishWizard(window.get(),
                                            account.name + (settingsLost ? QStringLiteral("-again") : QString())))
            return false;
        return QTest::qWaitFor([this]() { return window->currentPage() == SyncManager::PageMain; }, 30000)
            && QTest::qWaitFor([this]() { return window->runState() == Utility::StateIdle; }, 60000);
    };
    auto cloudFiles = [this](const Account& account) {
        QStringList names = emu.tree(account.name, QStringLiteral("vmos://Documents/Quorvel"));
        names.sort();
        return names;
    };
    // Its default folder and its cloud folder hold its files, and only those.
    auto holdsItsOwn = [&](const Account& account) {
        return QTest::qWaitFor([&]() {
            return fileNames(account.folder) == account.files && cloudFiles(account) == account.files
                && window->runState() == Utility::StateIdle;
        }, 60000);
    };

    // Demo signs in first on this computer, then robin; each adds a file on
    // the disk that goes up.
    for (Account* account : {&demo, &robin}) {
        emu.addAccount(account->name, kPassword, QStringLiteral("Two"), QStringLiteral("Accounts"));
        const QString cloudFile = account->name + QStringLiteral("-cloud.txt");
        QVERIFY(!emu.putFile(account->name, cloudPath(cloudFile), cloudFile.toUtf8()).isEmpty());
        QVERIFY(signInAs(*account));
        QCOMPARE(window->signedInUser()->quorvelFolderPath(), account->folder);
        const QString diskFile = account->name + QStringLiteral("-disk.txt");
        QVERIFY(writeFile(account->folder + QLatin1Char('/') + diskFile, diskFile.toUtf8()));
        QMetaObject::invokeMethod(window.get(), "onExecuteSyncNow", Q_ARG(int, 0));
        account->files = QStringList{cloudFile, diskFile};
        account->files.sort();
        QVERIFY2(holdsItsOwn(*account), qPrintable(account->name));
        QTRY_VERIFY_WITH_TIMEOUT(markersOf(account->folder).contains(QStringLiteral(".qvfid_Quorvel")), 30000);
        QVERIFY(WindowSession::signOut(window.get()));
    }
    const QMap<QString, QByteArray> demoMarkers = markersOf(demo.folder);
    const QMap<QString, QByteArray> robinMarkers = markersOf(robin.folder);
    QCOMPARE(demoMarkers.value(QStringLiteral(".qvfid_Quorvel")).trimmed(),
             emu.folderId(demo.name, QStringLiteral("vmos://Documents/Quorvel")).toUtf8());
    QCOMPARE(robinMarkers.value(QStringLiteral(".qvfid_Quorvel")).trimmed(),
             emu.folderId(robin.name, QStringLiteral("vmos://Documents/Quorvel")).toUtf8());

    // The client stopped: the database is lost, and the settings with it or
    // not. Meanwhile each account gains a file in its cloud and on its disk.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(dbPath + QLatin1String(suffix));
    if (database == QLatin1String("emptied"))
        QVERIFY(writeFile(dbPath, QByteArray()));
    const QString settingsFile = QSettings().fileName();
    if (settings != QLatin1String("kept")) {
        QSettings().clear();
        QSettings().sync();
        QVERIFY(QFileInfo(settingsFile).exists());
        if (settings == QLatin1String("removed"))
            QVERIFY(QFile::remove(settingsFile));
        settingsLost = true;
    }
    for (Account* account : {&demo, &robin}) {
        const QString cloudFile = account->name + QStringLiteral("-cloud-meanwhile.txt");
        const QString diskFile = account->name + QStringLiteral("-disk-meanwhile.txt");
        QVERIFY(!emu.putFile(account->name, cloudPath(cloudFile), cloudFile.toUtf8()).isEmpty());
        QVERIFY(writeFile(account->folder + QLatin1Char('/') + diskFile, diskFile.toUtf8()));
        account->files << cloudFile << diskFile;
        account->files.sort();
    }

    // Either account signs in first, then the other: each finds its own
    // folder, and the other's folder is left as it is meanwhile.
    const QList<Account*> order = robinFirst ? QList<Account*>{&robin, &demo} : QList<Account*>{&demo, &robin};
    bool first = true;
    for (Account* account : order) {
        Account* other = account == &demo ? &robin : &demo;
        const QStringList otherFiles = fileNames(other->folder);
        const QMap<QString, QByteArray> otherMarkers = markersOf(other->folder);
        QVERIFY2(signInAs(*account), qPrintable(account->name));
        QCOMPARE(window->signedInUser()->quorvelFolderPath(), account->folder);
        QVERIFY2(holdsItsOwn(*account), qPrintable(account->name + QStringLiteral(": ")
                                                    + fileNames(account->folder).join(QLatin1Char(','))
                                                    + QStringLiteral(" / ")
                                                    + cloudFiles(*account).join(QLatin1Char(','))));
        QCOMPARE(fileNames(other->folder), otherFiles);
        QCOMPARE(markersOf(other->folder), otherMarkers);
        QVERIFY(!QFileInfo::exists(documents + QStringLiteral("/Quorvel (3)")));

        // The first account after the loss is told what was found: in the
        // box of the database set aside, or, when the database was simply
        // gone, in one of its own where a folder of another was passed over.
        const bool passedOver = account == &robin;
        QMessageBox* box = first && database == QLatin1String("emptied") ? window->databaseResetNotice()
                         : first && passedOver                         ? window->defaultFolderNotice()
                                                                       : nullptr;
        if (box) {
            QTRY_VERIFY(box->isVisible());
            const QString told = box->informativeText();
            QVERIFY2(told.contains(QStringLiteral("\"") + account->folder + QStringLiteral("\"")), qPrintable(told));
            if (passedOver)
                QVERIFY2(told.contains(QStringLiteral("The folder \"") + demo.folder
                                       + QStringLiteral("\" was synced with another cloud folder")),
                         qPrintable(told));
            QVERIFY2(told.contains(QStringLiteral("holds the marker of this account's own cloud folder")),
                     qPrintable(told));
            box->close();
        } else if (window->defaultFolderNotice()) {
            QVERIFY(!window->defaultFolderNotice()->isVisible());
        }
        first = false;
        QVERIFY(WindowSession::signOut(window.get()));
    }

    // Both folders and clouds hold their own files; no marker was written
    // over.
    for (const Account* account : {&demo, &robin}) {
        QCOMPARE(fileNames(account->folder), account->files);
        QCOMPARE(cloudFiles(*account), account->files);
    }
    QCOMPARE(markersOf(demo.folder), demoMarkers);
    QCOMPARE(markersOf(robin.folder), robinMarkers);
}

QTEST_MAIN(TestWindowDatabase)
#include "tst_windowdatabase.moc"
