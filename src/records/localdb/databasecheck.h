#ifndef DATABASECHECK_H
#define DATABASECHECK_H

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The database file as SQLite finds it at start: a file that cannot be
// opened or read, or that fails SQLite's own check of its pages, is set
// aside (kept whole, never deleted) so that a fresh file takes its place.
// Without that every statement failed for good and every run worked from
// nothing while believing it had rows.
namespace DatabaseCheck {

enum Finding { Sound, Damaged, Busy };

// What the open connection finds: a sound database when SQLite's quick
// check of every page answers "ok" (it skips only the comparison of indexes
// with their tables, which makes the full check slow on a large file);
// damaged when the check finds faults or SQLite cannot read the file as a
// database; busy when another connection holds it locked past the busy
// time-out (another program signed in on the same file), which is no damage.
Finding examine(QSqlDatabase& db);

// Whether a failed open or statement was only a lock held elsewhere.
bool isBusy(const QSqlError& error);

// Whether something other than a regular file (a folder) has the name.
bool isInTheWay(const QString& path);

// Whether the file is there with no bytes and no write-ahead log holding
// any: it keeps nothing the client learned (a start cut short, a disk that
// lost it), so the next runs are first syncs, as after a damaged file.
bool isEmpty(const QString& path);

// Moves the file, with its write-ahead log and index, to
// "<name>-damaged-<date and time>" beside it ("-2", "-3" ... when that is
// taken). Returns the new path of the file; empty when it could not be
// moved.
QString setAside(const QString& path, const QDateTime& when = QDateTime::currentDateTime());

} // namespace DatabaseCheck

#endif // DATABASECHECK_H
