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
// The same loss, and then demo adds with "Add folder" a folder robin syncs
// (robin's added folder, a folder inside it or around it, robin's default
// folder) with a cloud folder of demo's: the marker tells robin's folder,
// the window refuses it naming that folder, and robin's folder, its
// markers and both clouds stay as they were.

#include "../dialogs/dialogtesting.h"
#include "../../support/windowsession.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "records/localdb/databasewrites.h"
#include "gui/mainwindow/windowplace.h"
#include "records/localdb/sqmanager.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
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
    void addFolderOntoAnotherAccountsFolder_data();
    void addFolderOntoAnotherAccountsFolder();

private:
    // A computer where no account has signed in yet: no default folders,
    // no database, no settings.
    void freshComputer();
    // The client stopped: the database is lost ("emptied": a file of no
    // bytes, set aside at the start; "removed"), and the settings with it
    // ("emptied", "removed") or not ("kept"). True when the settings went.
    bool loseDatabase(const QString& database, const QString& settings);
    // Through the window as the user does, naming the computer when asked.
    bool signInAs(const QString& name, const QString& computerName);
    // "Add folder" through the window: localPath, then cloudName picked
    // among the cloud folders. A refusal is answered and the chooser left
    // with Cancel; an accepted pair's settings are taken as they come, and
    // the box telling of the new folder is answered in the refusal's place.
    bool addFolder(const QString& localPath, const QString& cloudName, DialogTesting::SeenBox* refusal);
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

void TestWindowDatabase::freshComputer()
{
    const QString documents = home.filePath(QStringLiteral("Documents"));
    for (const QString& name : QDir(documents).entryList({QStringLiteral("Quorvel*")}, QDir::Dirs))
        QVERIFY(QDir(documents + QLatin1Char('/') + name).removeRecursively());
    const QString dbPath = sqManager::instance()->path();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(dbPath + QLatin1String(suffix));
    QSettings().clear();
    QSettings().sync();
}

bool TestWindowDatabase::loseDatabase(const QString& database, const QString& settings)
{
    const QString dbPath = sqManager::instance()->path();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(dbPath + QLatin1String(suffix));
    if (database == QLatin1String("emptied")) {
        QFile empty(dbPath);
        if (!empty.open(QIODevice::WriteOnly))
            qFatal("the database cannot be emptied");
    }
    if (settings == QLatin1String("kept"))
        return false;
    const QString settingsFile = QSettings().fileName();
    QSettings().clear();
    QSettings().sync();
    if (!QFileInfo(settingsFile).exists())
        qFatal("no settings file");
    if (settings == QLatin1String("removed") && !QFile::remove(settingsFile))
        qFatal("the settings file stays");
    return true;
}

bool TestWindowDatabase::signInAs(const QString& name, const QString& computerName)
{
    WindowSession::typeSignIn(window.get(), name, kPassword);
    if (!QTest::qWaitFor([this]() {
            return window->currentPage() == SyncManager::PageMain
                || window->currentPage() == SyncManager::PageNameComputer;
        }, 30000))
        return false;
    if (window->currentPage() == SyncManager::PageNameComputer && !WindowSession::finishWizard(window.get(), computerName))
        return false;
    return QTest::qWaitFor([this]() { return window->currentPage() == SyncManager::PageMain; }, 30000)
        && QTest::qWaitFor([this]() { return window->runState() == Utility::StateIdle; }, 60000);
}

bool TestWindowDatabase::addFolder(const QString& localPath, const QString& cloudName,
                                   DialogTesting::SeenBox* refusal)
{
    bool picked = false;
    bool settingsShown = false;
    DialogTesting::whenShown<SelectFolderDialog>([&](SelectFolderDialog* chooser) {
        auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("treeWidgetFileList"));
        const bool loaded = QTest::qWaitFor([tree, &cloudName]() {
            return tree && tree->isVisible()
                   && !tree->findItems(cloudName, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
        }, 20000);
        if (!loaded) {
            chooser->reject();
            return;
        }
        tree->setCurrentItem(tree->findItems(cloudName, Qt::MatchExactly | Qt::MatchRecursive).first());
        picked = true;
        DialogTesting::answerBox(refusal, QMessageBox::Ok);
        DialogTesting::whenShown<FolderSettingsDialog>([&settingsShown](FolderSettingsDialog* settings) {
            settingsShown = true;
            settings->accept();
        });
        chooser->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QTest::qWait(300);
        if (chooser->isVisible())
            chooser->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    emit window->msgAddFolder(localPath);
    return QTest::qWaitFor([&picked]() { return picked; }, 30000)
        && QTest::qWaitFor([]() { return !QApplication::activeModalWidget(); }, 30000)
        && (!refusal->title.isEmpty() || settingsShown);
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
    freshComputer();
    const QString documents = home.filePath(QStringLiteral("Documents"));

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
        return this->signInAs(account.name, account.name + (settingsLost ? QStringLiteral("-again") : QString()));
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
    settingsLost = loseDatabase(database, settings);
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

void TestWindowDatabase::addFolderOntoAnotherAccountsFolder_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("robinFirst");   // robin signs in after the loss before demo
    QTest::addColumn<QString>("local");     // the folder demo adds, below the home folder
    QTest::addColumn<QString>("cloud");     // the cloud folder of demo's it is to pair
    QTest::addColumn<QString>("marked");    // robin's marked folder the refusal names

    // Robin syncs ~/Shelf/Photos (with robin's Photos, holding Sub) and
    // ~/Documents/Quorvel (2); demo's cloud holds Photos, Sub and Shelf.
    QTest::newRow("database emptied, settings kept, demo first, robin's added folder")
        << "emptied" << "kept" << false << "Shelf/Photos" << "Photos" << "Shelf/Photos";
    QTest::newRow("database removed, settings emptied, robin first, robin's added folder")
        << "removed" << "emptied" << true << "Shelf/Photos" << "Photos" << "Shelf/Photos";
    QTest::newRow("database removed, settings removed, demo first, a folder inside it")
        << "removed" << "removed" << false << "Shelf/Photos/Sub" << "Sub" << "Shelf/Photos/Sub";
    QTest::newRow("database emptied, settings emptied, robin first, a folder around it")
        << "emptied" << "emptied" << true << "Shelf" << "Shelf" << "Shelf/Photos";
    // Robin signed in first would have its default folder listed again, and
    // the database's other-account check would refuse it.
    QTest::newRow("database emptied, settings removed, demo first, robin's default folder")
        << "emptied" << "removed" << false << "Documents/Quorvel (2)" << "Photos" << "Documents/Quorvel (2)";
}

void TestWindowDatabase::addFolderOntoAnotherAccountsFolder()
{
    QFETCH(QString, database);
    QFETCH(QString, settings);
    QFETCH(bool, robinFirst);
    QFETCH(QString, local);
    QFETCH(QString, cloud);
    QFETCH(QString, marked);
    static int serial = 0;
    ++serial;
    if (window->currentPage() != SyncManager::PageLogin)
        QVERIFY(WindowSession::signOut(window.get()));
    window->hide();
    freshComputer();
    const QString shelf = home.filePath(QStringLiteral("Shelf"));
    QVERIFY(QDir(shelf).removeRecursively());
    const QString tag = QStringLiteral("%1y%2").arg(QCoreApplication::applicationPid()).arg(serial);
    const QString demo = QStringLiteral("demo") + tag;
    const QString robin = QStringLiteral("robin") + tag;
    for (const QString& account : {demo, robin})
        emu.addAccount(account, kPassword, QStringLiteral("Add"), QStringLiteral("Folder"));
    QVERIFY(!emu.putFile(demo, QStringLiteral("vmos://Photos/demo-photo.txt"), "demo's photo").isEmpty());
    QVERIFY(!emu.putFile(demo, QStringLiteral("vmos://Sub/demo-sub.txt"), "demo's sub").isEmpty());
    QVERIFY(!emu.putFile(demo, QStringLiteral("vmos://Shelf/demo-shelf.txt"), "demo's shelf").isEmpty());
    QVERIFY(!emu.putFile(robin, QStringLiteral("vmos://Photos/robin-photo.txt"), "robin's photo").isEmpty());
    QVERIFY(!emu.putFile(robin, QStringLiteral("vmos://Photos/Sub/robin-sub.txt"), "robin's sub").isEmpty());
    QVERIFY(!emu.putFile(robin, cloudPath(QStringLiteral("robin-default.txt")), "robin's default").isEmpty());

    // Demo signs in first on this computer, then robin, who adds
    // ~/Shelf/Photos with robin's Photos.
    QVERIFY(signInAs(demo, demo));
    QVERIFY(WindowSession::signOut(window.get()));
    QVERIFY(signInAs(robin, robin));
    const QString robinsFolder = shelf + QStringLiteral("/Photos");
    QVERIFY(QDir().mkpath(robinsFolder));
    QVERIFY(writeFile(robinsFolder + QStringLiteral("/robin-disk.txt"), "robin's disk"));
    DialogTesting::SeenBox none;
    QVERIFY(addFolder(robinsFolder, QStringLiteral("Photos"), &none));
    QVERIFY2(none.title != FolderPairingRule::refusalTitle(), qPrintable(none.text));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(robinsFolder + QStringLiteral("/Sub/robin-sub.txt")).isFile(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!emu.fileContent(robin, QStringLiteral("vmos://Photos/robin-disk.txt")).isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(robinsFolder + QStringLiteral("/Sub/.qvfid_Photos")).isFile(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(robinsFolder + QStringLiteral("/.qvfid_Photos")).isFile(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QVERIFY(WindowSession::signOut(window.get()));

    // What robin's folders and both clouds hold, markers included.
    const QString robinsDefault = home.filePath(QStringLiteral("Documents/Quorvel (2)"));
    const QMap<QString, QByteArray> robinsTree = treeOf(robinsFolder);
    const QMap<QString, QByteArray> robinsDefaultTree = treeOf(robinsDefault);
    QVERIFY(robinsDefaultTree.contains(QStringLiteral(".qvfid_Quorvel")));
    QVERIFY(robinsDefaultTree.contains(QStringLiteral("robin-default.txt")));
    // The cloud folders either account could be given the other's files in.
    auto cloudOf = [this](const QString& account) {
        QStringList all;
        for (const char* folder : {"vmos://Photos", "vmos://Sub", "vmos://Shelf", "vmos://Documents/Quorvel"}) {
            for (const QString& entry : emu.tree(account, QLatin1String(folder)))
                all << QLatin1String(folder) + QLatin1Char('/') + entry;
        }
        return all;
    };
    const QStringList demosCloud = cloudOf(demo);
    const QStringList robinsCloud = cloudOf(robin);
    QVERIFY(robinsCloud.contains(QStringLiteral("vmos://Photos/robin-disk.txt")));

    // Both files lost; robin may sign in first and go again.
    const bool settingsLost = loseDatabase(database, settings);
    const QString again = settingsLost ? QStringLiteral("-again") : QString();
    if (robinFirst) {
        QVERIFY(signInAs(robin, robin + again));
        QCOMPARE(window->signedInUser()->quorvelFolderPath(), robinsDefault);
        if (QMessageBox* box = window->databaseResetNotice())
            box->close();
        QVERIFY(WindowSession::signOut(window.get()));
    }

    // Demo signs in and adds robin's folder with a cloud folder of its own:
    // refused, naming robin's marked folder.
    QVERIFY(signInAs(demo, demo + again));
    for (QMessageBox* box : {window->databaseResetNotice(), window->defaultFolderNotice()}) {
        if (box)
            box->close();
    }
    const QList<SyncFolder*> demosFolders = window->signedInUser()->folders();
    DialogTesting::SeenBox refusal;
    QVERIFY(addFolder(home.filePath(local), cloud, &refusal));
    QCOMPARE(refusal.title, FolderPairingRule::refusalTitle());
    QVERIFY2(refusal.text.contains(QStringLiteral("\"") + home.filePath(marked) + QStringLiteral("\"")),
             qPrintable(refusal.text));
    QVERIFY2(refusal.text.contains(QStringLiteral("Nothing was changed")), qPrintable(refusal.text));
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_COMPARE_WITH_TIMEOUT(int(window->runState()), int(Utility::StateIdle), 90000);

    // The three views: demo's list holds no new folder, robin's folders
    // (markers included) and robin's cloud are as they were, and demo's
    // cloud gained nothing of robin's.
    QCOMPARE(window->signedInUser()->folders(), demosFolders);
    QCOMPARE(treeOf(robinsFolder), robinsTree);
    QCOMPARE(treeOf(robinsDefault), robinsDefaultTree);
    QCOMPARE(cloudOf(robin), robinsCloud);
    QCOMPARE(cloudOf(demo), demosCloud);
    QVERIFY(WindowSession::signOut(window.get()));

    // Robin adds its own folder again, as the box after the loss asks: its
    // marker holds robin's own Photos, so it is taken, and nothing moves.
    QVERIFY(signInAs(robin, robin + again));
    for (QMessageBox* box : {window->databaseResetNotice(), window->defaultFolderNotice()}) {
        if (box)
            box->close();
    }
    DialogTesting::SeenBox taken;
    QVERIFY(addFolder(robinsFolder, QStringLiteral("Photos"), &taken));
    QVERIFY2(taken.title != FolderPairingRule::refusalTitle(), qPrintable(taken.text));
    auto robinsPhotosSynced = [this, &robinsFolder]() {
        const QList<SyncFolder*> folders = window->signedInUser()->folders();
        return std::any_of(folders.cbegin(), folders.cend(), [&robinsFolder](const SyncFolder* folder) {
            return folder->localPath() == robinsFolder && folder->lastSync().isValid();
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(robinsPhotosSynced(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QCOMPARE(treeOf(robinsFolder), robinsTree);
    QCOMPARE(cloudOf(robin), robinsCloud);
    QVERIFY(WindowSession::signOut(window.get()));
}

QTEST_MAIN(TestWindowDatabase)
#include "tst_windowdatabase.moc"
