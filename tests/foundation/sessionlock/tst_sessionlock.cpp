/*
 * Checks that an account or application lock is tied to a live holder and not to the mere presence
 * of its file. The contenders are further SessionLock objects in the same process or a forked
 * child that takes an fcntl lock, so both kinds of conflict are covered. The files live in one
 * data folder below a temporary directory, and that folder is emptied before each test function.
 * The last test works one level lower, on QtLockedFile itself, with its shared and exclusive
 * modes.
 */
#include "../../support/filerights.h"
#include "foundation/qlockedfile/qtlockedfile.h"
#include "foundation/utils/sessionlock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A separate process that holds a classic write lock on a file until it is
// told to go, the way another running copy of the client would.
class LockHolder
{
public:
    // Returns only after the child has reported, so locked() is settled once the object exists. A
    // failed pipe or fork leaves it false, which is why the tests check locked() before they rely
    // on the holder.
    explicit LockHolder(const QString &path)
    {
        // ready carries one byte from child to parent. m_release carries no data at all; closing
        // its write end is the signal to exit.
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            return;
        // Encoded before the fork, so the child only has to use a finished string.
        const QByteArray file = QFile::encodeName(path);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_release[1]);
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
            // Zero for l_start and l_len covers the file from its first byte to its end, however
            // far it grows.
            struct flock fl = {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            // F_SETLK fails at once instead of waiting, so a conflict is reported as '0' and
            // cannot hang the constructor.
            const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            // Blocks until the parent closes its end of the pipe. The child had to close its own
            // copy of that write end first, or this read would never reach end of file.
            char go;
            (void)!::read(m_release[0], &go, 1);
            ::_exit(0); // the lock ends with the process, unreleased
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        // Stays '0' if the child dies before it writes. The parent has closed its copy of the
        // write end, so the read then returns 0 bytes.
        char ok = '0';
        m_locked = ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~LockHolder() { finish(); }
    bool locked() const { return m_locked; }
    // Closing the pipe wakes the child, and waitpid() makes sure that it, and with it the lock, is
    // gone before the caller goes on. Resetting the pid turns a second call, such as the
    // destructor's after an explicit finish(), into a no-op.
    void finish()
    {
        if (m_pid <= 0)
            return;
        ::close(m_release[1]);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_locked = false;
};

class TestSessionLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void noFileIsNotLocked();
    void fileLeftBehindIsNotLocked();
    void heldByAnotherProcess();
    void heldByAnotherHolder();
    void ownLockIsNotAnotherHolder();
    void accountsAreIndependent();
    void releaseTwiceAndRelockTwice();
    void unwritableFileCountsAsLocked_data();
    void unwritableFileCountsAsLocked();
    void unsafeUserNameStaysInDataLocation_data();
    void unsafeUserNameStaysInDataLocation();
    void applicationLock();
    void lockedFileModes();

private:
    QString dataPath(const QString &name) const { return m_data + QLatin1Char('/') + name; }

    QTemporaryDir m_home;
    QString m_data;
};

void TestSessionLock::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Must be set before the location is asked for below. The organization and application names
    // become part of that path too.
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("share")).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Sync"));
    m_data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // init() deletes m_data recursively, so the run has to stop here if the path is not inside the
    // temporary directory.
    QVERIFY(m_data.startsWith(m_home.path()));
}

// Qt Test calls this before each test function and each data row.
void TestSessionLock::init()
{
    QDir(m_data).removeRecursively();
    QVERIFY(QDir().mkpath(m_data));
}

void TestSessionLock::noFileIsNotLocked()
{
    SessionLock locks;
    QVERIFY(!locks.isUserSessionLocked(QStringLiteral("anna")));
    // Asking does not leave a file behind.
    QVERIFY(!QFile::exists(dataPath(QStringLiteral("anna_session"))));
}

void TestSessionLock::fileLeftBehindIsNotLocked()
{
    const QString path = dataPath(QStringLiteral("anna_session"));
    {
        // The end of this scope kills no file: the child exits, the lock goes with it, and
        // anna_session stays on disk.
        LockHolder crashed(path);
        QVERIFY(crashed.locked());
    }
    QVERIFY(QFile::exists(path));
    SessionLock locks;
    QVERIFY(!locks.isUserSessionLocked(QStringLiteral("anna")));
    QVERIFY(QFile::exists(path));
    // ... and the account can be locked again.
    locks.lockUserSession(QStringLiteral("anna"), true);
    SessionLock other;
    QVERIFY(other.isUserSessionLocked(QStringLiteral("anna")));
}

void TestSessionLock::heldByAnotherProcess()
{
    LockHolder holder(dataPath(QStringLiteral("anna_session")));
    QVERIFY(holder.locked());
    SessionLock locks;
    QVERIFY(locks.isUserSessionLocked(QStringLiteral("anna")));
    holder.finish();
    // The same object is asked again, so an answer remembered from the first call would fail here.
    QVERIFY(!locks.isUserSessionLocked(QStringLiteral("anna")));
}

// Both holders live in one process. Classic fcntl locks belong to the process and would not
// conflict here, so the lock has to tell holders apart by more than the process id.
void TestSessionLock::heldByAnotherHolder()
{
    SessionLock first;
    SessionLock second;
    first.lockUserSession(QStringLiteral("anna"), true);
    QVERIFY(QFile::exists(dataPath(QStringLiteral("anna_session"))));
    QVERIFY(second.isUserSessionLocked(QStringLiteral("anna")));

    first.lockUserSession(QStringLiteral("anna"), false);
    QVERIFY(!second.isUserSessionLocked(QStringLiteral("anna")));
    // Sign-out leaves the file in place, unlocked.
    QVERIFY(QFile::exists(dataPath(QStringLiteral("anna_session"))));
}

void TestSessionLock::ownLockIsNotAnotherHolder()
{
    SessionLock locks;
    locks.lockUserSession(QStringLiteral("anna"), true);
    // The question is whether somebody else holds the account, so the holder itself gets no.
    QVERIFY(!locks.isUserSessionLocked(QStringLiteral("anna")));
    // Asking must not cost the holder its lock.
    QVERIFY(!locks.isUserSessionLocked(QStringLiteral("anna")));
    // With classic fcntl locks, opening and closing the file once more would drop the process's
    // lock. A second holder shows that the two queries did not do that.
    SessionLock other;
    QVERIFY(other.isUserSessionLocked(QStringLiteral("anna")));
}

void TestSessionLock::accountsAreIndependent()
{
    SessionLock anna;
    SessionLock bert;
    anna.lockUserSession(QStringLiteral("anna"), true);
    QVERIFY(!bert.isUserSessionLocked(QStringLiteral("bert")));
    bert.lockUserSession(QStringLiteral("bert"), true);
    QVERIFY(anna.isUserSessionLocked(QStringLiteral("bert")));
    QVERIFY(bert.isUserSessionLocked(QStringLiteral("anna")));
    bert.lockUserSession(QStringLiteral("bert"), false);
    // Releasing bert through this object must leave the lock on anna, held by the other object,
    // untouched.
    QVERIFY(bert.isUserSessionLocked(QStringLiteral("anna")));
    QVERIFY(!anna.isUserSessionLocked(QStringLiteral("bert")));
}

void TestSessionLock::releaseTwiceAndRelockTwice()
{
    SessionLock locks;
    SessionLock other;
    locks.lockUserSession(QStringLiteral("anna"), false); // nothing held: no-op
    locks.lockUserSession(QStringLiteral("anna"), true);
    // Locking is not counted: the two calls here are undone by the single release below, and the
    // release after that finds nothing to do.
    locks.lockUserSession(QStringLiteral("anna"), true);
    QVERIFY(other.isUserSessionLocked(QStringLiteral("anna")));
    locks.lockUserSession(QStringLiteral("anna"), false);
    locks.lockUserSession(QStringLiteral("anna"), false);
    QVERIFY(!other.isUserSessionLocked(QStringLiteral("anna")));
    other.lockUserSession(QStringLiteral("anna"), true);
    QVERIFY(locks.isUserSessionLocked(QStringLiteral("anna")));
}

void TestSessionLock::unwritableFileCountsAsLocked_data()
{
    // Both rows put something at the lock file's path that cannot be opened for writing.
    QTest::addColumn<bool>("folder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("folder in the file's place") << true;
}

void TestSessionLock::unwritableFileCountsAsLocked()
{
    QFETCH(bool, folder);
    const QString path = dataPath(QStringLiteral("anna_session"));
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner));
    }
    // The read-only row depends on permission bits being enforced, which Linux does not do for
    // root. The fixture is prepared before this line, with the rights the test was started with.
    WithoutFileRightsOverride asOrdinaryUser;
    SessionLock locks;
    // When the lock cannot be tried, the answer errs towards locked.
    QVERIFY(locks.isUserSessionLocked(QStringLiteral("anna")));
}

void TestSessionLock::unsafeUserNameStaysInDataLocation_data()
{
    QTest::addColumn<QString>("userName");
    QTest::newRow("parent folder") << "../escape";
    QTest::newRow("absolute") << "/tmp/escape";
    QTest::newRow("sub folder") << "a/b";
}

// A name that would lead out of the folder or into a subfolder is not turned into a lock file, and
// locking, asking and releasing all pass without effect.
void TestSessionLock::unsafeUserNameStaysInDataLocation()
{
    QFETCH(QString, userName);
    SessionLock locks;
    locks.lockUserSession(userName, true);
    QVERIFY(!locks.isUserSessionLocked(userName));
    locks.lockUserSession(userName, false);
    // For "../escape" this looks for escape_session next to the data folder, not in it.
    QVERIFY(!QFile::exists(dataPath(userName + QStringLiteral("_session"))));
    QCOMPARE(QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestSessionLock::applicationLock()
{
    {
        SessionLock first;
        QVERIFY(first.lockApplicationSession());
        // Taking the lock again through the same holder succeeds, while the second object below is
        // refused.
        QVERIFY(first.lockApplicationSession());
        QVERIFY(QFile::exists(dataPath(QStringLiteral("quorvel_session"))));
        SessionLock second;
        QVERIFY(!second.lockApplicationSession());
        // The per-account lock is a different file.
        QVERIFY(!second.isUserSessionLocked(QStringLiteral("anna")));
    }
    // Destroying the holder released the lock.
    SessionLock third;
    QVERIFY(third.lockApplicationSession());

    // A data folder that is missing is created for the lock.
    QVERIFY(QDir(m_data).removeRecursively());
    // A fresh object is used, as third still has the deleted file open.
    SessionLock fourth;
    fourth.lockUserSession(QStringLiteral("anna"), true);
    SessionLock fifth;
    QVERIFY(fifth.isUserSessionLocked(QStringLiteral("anna")));
}

void TestSessionLock::lockedFileModes()
{
    const QString path = dataPath(QStringLiteral("modes"));
    QtLockedFile writer(path);
    // The warning is required: Qt Test fails the function if an announced message does not arrive.
    QTest::ignoreMessage(QtWarningMsg, "QtLockedFile::lock(): file is not opened");
    QVERIFY(!writer.lock(QtLockedFile::WriteLock, false));
    QVERIFY(writer.open(QIODevice::ReadWrite));
    // With false as second argument lock() returns at once when refused; true would wait.
    QVERIFY(writer.lock(QtLockedFile::ReadLock, false));
    QCOMPARE(writer.lockMode(), QtLockedFile::ReadLock);

    // Readers share; a writer waits for them.
    QtLockedFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QVERIFY(reader.lock(QtLockedFile::ReadLock, false));
    QtLockedFile other(path);
    QVERIFY(other.open(QIODevice::ReadWrite));
    // Two read locks are held at this point, by writer and reader, and both have to go before this
    // can succeed.
    QVERIFY(!other.lock(QtLockedFile::WriteLock, false));
    QVERIFY(!other.isLocked());

    // Closing is enough to give up a lock; no unlock() is needed first.
    reader.close();
    QVERIFY(!reader.isLocked());
    QVERIFY(writer.unlock());
    QVERIFY(!writer.isLocked());
    QVERIFY(other.lock(QtLockedFile::WriteLock, false));
    // The exclusive lock also keeps readers out, even one from the same process.
    QVERIFY(!writer.lock(QtLockedFile::ReadLock, false));
    QVERIFY(other.unlock());
    QVERIFY(other.unlock()); // nothing held: still fine
    // Waiting is allowed here because nobody holds the file any more. A lock left behind by other
    // would make the test hang instead of fail.
    QVERIFY(writer.lock(QtLockedFile::WriteLock, true));
}

QTEST_GUILESS_MAIN(TestSessionLock)
#include "tst_sessionlock.moc"
