#ifndef KEPTSTATEMENT_H
#define KEPTSTATEMENT_H

#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// A statement run once for every file of a sync (the row of each file that
// came down) is prepared once on the calling thread's connection and kept
// there, instead of being built as text and parsed anew for each file.
//
// The statement is a fixed text with placeholders; values are only ever
// bound. What a thread keeps belongs to its connection as it is now: once
// the database was closed or opened again (sqManager::generation) the kept
// statements are dropped and prepared afresh on the new connection.
class KeptStatement
{
public:
    // Takes the calling thread's prepared query for `statement` (a string
    // literal, known by its address: each is prepared once per
    // connection); query() is null when it cannot be prepared (no open
    // database), and prepareError() says why. Every placeholder is bound anew for each use.
    explicit KeptStatement(const char* statement);
    // Resets the statement: its results and any read it held end here, so
    // a kept statement never holds the database between uses.
    ~KeptStatement();

    QSqlQuery* query() const { return m_query; }
    QSqlError prepareError() const { return m_error; }

private:
    Q_DISABLE_COPY(KeptStatement)

    QSqlQuery* m_query = nullptr;
    QSqlError m_error;
};

#endif // KEPTSTATEMENT_H
