#ifndef DATABASEWRITES_H
#define DATABASEWRITES_H

#include <QMutex>
#include <QObject>
#include <QSqlError>
#include <QString>

// Whether the database takes writes. A data folder that is full, or a
// database file made immutable or read-only, fails every write while reads
// go on: syncing continues, but nothing it learns is kept, so what was
// removed while the client was stopped can come back later. The user must
// be told, once when writes start failing and once when they work again.
//
// Every statement that writes reports here how it went (note). A failure
// counts when SQLite's code says the file takes no writes (full, read-only,
// no permission, an I/O error, the file cannot be opened); a broken
// constraint or a lock held elsewhere is no such failure. A write that
// works ends the failing state only once no write has failed for a while:
// a full disk still takes the odd write into space SQLite already holds.
//
// Threads: note is called on any thread; changed is emitted on the thread
// whose write changed the state.
class DatabaseWrites : public QObject
{
    Q_OBJECT

public:
    static DatabaseWrites* instance();

    // How a statement that writes went.
    static void note(bool ran, const QSqlError& error);

    // Whether an error means the file takes no writes.
    static bool isRefusal(const QSqlError& error);

    bool isFailing() const;
    // SQLite's text of the first refused write since writes last worked.
    QString reason() const;

    // Milliseconds without a refused write before one that works ends the
    // failing state.
    static const int quietMs = 5000;

signals:
    // failing: writes are refused since now (reason: SQLite's text);
    // otherwise they work again.
    void changed(bool failing, QString reason);

private:
    DatabaseWrites() = default;
    void record(bool ran, const QSqlError& error);

    mutable QMutex m_mutex;
    bool m_failing = false;
    QString m_reason;
    qint64 m_lastRefusal = 0;
};

#endif // DATABASEWRITES_H
