#ifndef SQMANAGER_H
#define SQMANAGER_H

#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

class QThread;

// Owns access to the one database file "cache.db" in the data location.
//
// Threads: a Qt SQL connection may only be used by the thread that opened
// it, and the GUI thread, the sync thread and worker threads all reach the
// database. The thread that calls openDB() uses Qt's default connection;
// every other thread gets a connection of its own to the same file, named
// after the thread, opened on first use with the same pragmas and busy
// time-out, and closed when that thread ends. SQLite's file locking (with
// the busy time-out) serialises writers between the connections, so each
// statement runs whole and each thread's statements keep their order.
// All statement code asks for its connection through database().
class sqManager
{
public:
    static sqManager* instance();

    // Opens the database, making the file and its tables when missing. A
    // file that cannot be opened or fails SQLite's check is set aside first
    // and a fresh one made (see DatabaseCheck).
    bool openDB();
    // Where the last open set the damaged file aside; empty when it did not.
    // Cleared by the call: the user is told once.
    QString takeSetAside();
    // The tables the last open took over from the damaged file
    // ("syncfolder_table", ...); what is missing there was lost with it.
    QStringList carriedOver() const;
    void closeDB();
    QSqlError lastError();
    bool deleteDB();

    QString path() const;

    // The calling thread's connection: the default connection on the thread
    // that opened the database, a per-thread connection elsewhere. While the
    // database is not open it is a closed connection: every statement fails.
    static QSqlDatabase database();
    // Counts the openings and closings of the database: what a thread
    // prepared on its connection under another count is of a closed one.
    static int generation();

    // Milliseconds a statement waits for another connection's lock.
    static const int busyTimeoutMs = 30000;

private:
    sqManager();
    Q_DISABLE_COPY(sqManager)

    static void configure(QSqlDatabase& db);
    static void applyPragmas(QSqlDatabase& db);
    // Moves the damaged file aside (mutex held); its new path, or empty.
    QString setAside();

    QSqlDatabase connection;
    QString m_path;
    QString m_setAside;
    QStringList m_carried;

    mutable QMutex m_mutex;
    QThread* m_ownerThread = nullptr;
    bool m_open = false;
    int m_generation = 0;
};

#endif // SQMANAGER_H
