// The window and the sync engine against the emulator when the database
// is found damaged at the next sign-in: truncated, zeroed, garbage, with a
// wrong header, a folder in its place. The client starts, the window says
// that the database was set aside and where it is kept, and the default
// folder's next run is a first sync: what either side gained while the
// client was stopped reaches the other, and nothing is removed on either
// side (a file removed meanwhile comes back, as the notice says).

#include "../../support/windowsession.h"
#include "records/localdb/sqmanager.h"

#include <QDir>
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

private:
    // Through the window, as the user does; the naming page is answered
    // when the database no longer knows this device.
    bool signIn();
    QString folderPath() const { return home.filePath(QStringLiteral("Documents/Quorvel")); }
    QString cloudPath(const QString& name) const { return QStringLiteral("vmos://Documents/Quorvel/") + name; }
    bool writeLocal(const QString& name, const QByteArray& bytes);
    QByteArray readLocal(const QString& name) const;
    int cloudRemovalsSince(qint64 sequence) const;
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
    if (!QTest::qWaitFor([this]() {
            return window->currentPage() == SyncManager::PageMain
                || window->currentPage() == SyncManager::PageNameComputer;
        }, 30000))
        return false;
    if (window->currentPage() == SyncManager::PageNameComputer && !WindowSession::finishWizard(window.get(), user))
        return false;
    return QTest::qWaitFor([this]() { return window->currentPage() == SyncManager::PageMain; }, 30000)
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
    for (const QString& name : qAsConst(everyFile)) {
        QTRY_VERIFY2_WITH_TIMEOUT(!readLocal(name).isEmpty(), qPrintable(name), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(!emu.fileContent(user, cloudPath(name)).isEmpty(), qPrintable(name), 60000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QCOMPARE(cloudRemovalsSince(before), 0);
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

QTEST_MAIN(TestWindowDatabase)
#include "tst_windowdatabase.moc"
