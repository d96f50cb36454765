#ifndef DATABASEBATCH_H
#define DATABASEBATCH_H

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>

// The statements the calling thread runs while it lives, written in one
// transaction on that thread's connection and committed when it goes; row
// removals by name are gathered meanwhile and run then as one statement
// each table and folder.
//
// A step that changes thousands of rows at once (a stop abandoning every
// queued upload of a new file, each taking its row along) otherwise ran a
// statement and a commit for each: every removal by name reads all rows of
// its folder, and every commit writes the log and turns the file lock.
//
// A batch within a batch adds to the outer one. Other threads' writers wait
// for the commit, so a batch holds no step that waits for another thread;
// and what the batch removes by name is still there for its own thread's
// reads until the commit.
class DatabaseBatch
{
public:
    DatabaseBatch();
    ~DatabaseBatch();

    // The outermost batch open on the calling thread, or null.
    static DatabaseBatch* current();

    // Gathers a removal of the rows of `table` that `where` and
    // `column = literal` pick (a literal made by DBFacade, never NULL).
    void removeLater(const QString& table, const QString& where, const QString& column,
                     const QString& literal);

private:
    Q_DISABLE_COPY(DatabaseBatch)

    void runGathered();

    struct Removal
    {
        QString table;
        QString where;
        QString column;
        QStringList literals;
    };

    QSqlDatabase m_db;
    bool m_begun = false;
    QList<Removal> m_removals;
    QHash<QString, int> m_removalIndex;
};

#endif // DATABASEBATCH_H
