#include "records/localdb/sqmanager.h"

#include "records/localdb/databasecheck.h"
#include "records/localdb/databasesalvage.h"
#include "records/localdb/databaseutility.h"
#include "foundation/utils/privatefiles.h"

#include <QAtomicInt>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QThreadStorage>

namespace {

// A per-thread connection; deleted by QThreadStorage on its own thread when
// the thread ends, which is where Qt requires the connection to be closed.
struct ThreadConnection
{
    QString name;
    int generation = -1;
    bool opened = false;

    ~ThreadConnection() { release(); }

    void release()
    {
        if (name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
        name.clear();
        opened = false;
    }
};

QThreadStorage<ThreadConnection*> threadConnections;
QAtomicInt connectionCounter;

// "cache.db" in the data location as it is now.
QString dataLocationFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/cache.db";
}

} // namespace

sqManager* sqManager::instance()
{
    // Function-local static: created once, thread-safe, never destroyed
    // before the process ends.
    static sqManager* manager = new sqManager();
    return manager;
}

sqManager::sqManager()
{
    m_path = dataLocationFile();
    qDebug() << "sqManager datalocation: " << m_path;
}

QString sqManager::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

void sqManager::configure(QSqlDatabase& db)
{
    db.setConnectOptions(QString("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
}

void sqManager::applyPragmas(QSqlDatabase& db)
{
    QSqlQuery pragma(db);
    pragma.exec("PRAGMA foreign_keys=ON;");
    // Every snapshot row is written on its own as a request completes; with
    // a rollback journal and a full sync each row cost a disk flush. In
    // write-ahead-log mode with synchronous=NORMAL a crash can lose only the
    // last rows, which the next run derives again from the checksums.
    pragma.exec("PRAGMA journal_mode=WAL;");
    pragma.exec("PRAGMA synchronous=NORMAL;");
}

bool sqManager::openDB()
{
    QMutexLocker lock(&m_mutex);

    // Replace an earlier registration cleanly instead of leaving Qt to warn
    // about a connection still in use.
    if (QSqlDatabase::contains(QSqlDatabase::defaultConnection)) {
        connection = QSqlDatabase();
        {
            QSqlDatabase old = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
            if (old.isOpen())
                old.close();
        }
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }
    m_open = false;
    ++m_generation;   // per-thread connections of an earlier open are renewed
    m_ownerThread = QThread::currentThread();
    // The data location as it is now, not as it was when the manager was
    // made: a program that moves its data folder between sessions (a test
    // giving each session a home of its own) opens the file of the new one.
    m_path = dataLocationFile();

    connection = QSqlDatabase::addDatabase("QSQLITE", QSqlDatabase::defaultConnection);
    connection.setDatabaseName(QDir::toNativeSeparators(m_path));
    configure(connection);

    QString folder = m_path;
    folder.remove("/cache.db", Qt::CaseSensitive);
    if (!PrivateFiles::makeFolder(folder)) {
        qDebug() << "Couldn't create datalocaiton: " << folder;
        return false;
    }

    // A folder (or anything but a file) in the database's place can never
    // be opened: it is set aside like an unreadable file.
    // So is a file of no bytes: the user is told, as of a damaged file,
    // why every folder is taken up as a first sync.
    QString keptNow;
    if (DatabaseCheck::isInTheWay(m_path) || DatabaseCheck::isEmpty(m_path))
        keptNow = setAside();

    // The file and its journal are private before anything is written:
    // SQLite gives a new -wal and -shm the mode of the database file.
    PrivateFiles::createFile(m_path);
    bool opened = connection.open();
    const DatabaseCheck::Finding finding = opened ? DatabaseCheck::examine(connection)
        : DatabaseCheck::isBusy(connection.lastError()) ? DatabaseCheck::Busy
                                                         : DatabaseCheck::Damaged;
    if (finding == DatabaseCheck::Busy) {
        qDebug() << "DB ERROR: held by another connection";
        connection.close();
        return false;
    }
    if (finding == DatabaseCheck::Damaged) {
        // Unreadable or damaged: kept aside, and a fresh file is made; the
        // window tells the user (takeSetAside).
        if (!opened)
            qDebug() << "DB ERROR:" << connection.lastError().text();
        connection.close();
        keptNow = setAside();
        if (!keptNow.isEmpty()) {
            PrivateFiles::createFile(m_path);
            opened = connection.open();
        } else {
            opened = false;
        }
    }
    if (!opened) {
        qDebug() << "DB ERROR:" << connection.lastError().text();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        PrivateFiles::makeFile(m_path + QLatin1String(suffix));

    QSqlDatabase db = connection;
    lock.unlock();   // the schema helpers reach the connection through database()

    // Missing tables are created: besides a new file this covers a schema
    // creation that was cut short, which would otherwise fail every
    // statement for good. Tables that exist are never touched.
    DatabaseUtility::createMissingTables();
    // A fresh file in place of a damaged one keeps the account and its
    // folders where the old file still holds them soundly.
    QStringList carried;
    if (!keptNow.isEmpty())
        carried = DatabaseSalvage::carryOver(keptNow);

    applyPragmas(db);
    lock.relock();
    if (!keptNow.isEmpty())
        m_carried = carried;
    m_open = true;
    return true;
}

QString sqManager::setAside()
{
    const QString kept = DatabaseCheck::setAside(m_path);
    if (!kept.isEmpty())
        m_setAside = kept;
    return kept;
}

QString sqManager::takeSetAside()
{
    QMutexLocker lock(&m_mutex);
    const QString kept = m_setAside;
    m_setAside.clear();
    return kept;
}

QStringList sqManager::carriedOver() const
{
    QMutexLocker lock(&m_mutex);
    return m_carried;
}

void sqManager::closeDB()
{
    QMutexLocker lock(&m_mutex);
    if (connection.isOpen())
        connection.close();
    m_open = false;
    ++m_generation;
}

QSqlError sqManager::lastError()
{
    QMutexLocker lock(&m_mutex);
    return connection.lastError();
}

bool sqManager::deleteDB()
{
    closeDB();
    const QString file = path();
    // The log and its index belong to the database file.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    return QFile::remove(file);
}

int sqManager::generation()
{
    sqManager* manager = instance();
    QMutexLocker lock(&manager->m_mutex);
    return manager->m_generation;
}

QSqlDatabase sqManager::database()
{
    sqManager* manager = instance();
    QMutexLocker lock(&manager->m_mutex);

    if (QThread::currentThread() == manager->m_ownerThread)
        return QSqlDatabase::database(QSqlDatabase::defaultConnection, false);

    if (!threadConnections.hasLocalData())
        threadConnections.setLocalData(new ThreadConnection);
    ThreadConnection* own = threadConnections.localData();

    if (own->generation != manager->m_generation || own->name.isEmpty() || (manager->m_open && !own->opened)) {
        own->release();
        own->name = QString("quorvel_db_thread_%1").arg(connectionCounter.fetchAndAddRelaxed(1));
        own->generation = manager->m_generation;
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", own->name);
        db.setDatabaseName(QDir::toNativeSeparators(manager->m_path));
        configure(db);
        // While the database is not open the thread gets its connection
        // unopened, so that every statement fails. Never an invalid handle:
        // QSqlQuery would quietly fall back to the default connection, which
        // belongs to another thread.
        if (!manager->m_open)
            return db;
        if (!db.open()) {
            qDebug() << "DB ERROR:" << db.lastError().text();
            return db;
        }
        applyPragmas(db);
        own->opened = true;
        return db;
    }
    return QSqlDatabase::database(own->name, false);
}
