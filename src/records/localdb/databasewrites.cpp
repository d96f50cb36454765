/*
 * Keeps one process-wide state, failing or not, from the outcomes of write statements reported
 * through note. The first refusal sets it, a success after a quiet spell clears it, and both
 * changes are logged and emitted.
 */
#include "records/localdb/databasewrites.h"

#include <QDateTime>
#include <QDebug>

namespace {

// SQLite's primary result codes for a file that takes no writes.
const int kRefusals[] = {
    3,  // SQLITE_PERM
    8,  // SQLITE_READONLY
    10, // SQLITE_IOERR
    13, // SQLITE_FULL
    14, // SQLITE_CANTOPEN
};

} // namespace

DatabaseWrites* DatabaseWrites::instance()
{
    static DatabaseWrites* writes = new DatabaseWrites();
    return writes;
}

bool DatabaseWrites::isRefusal(const QSqlError& error)
{
    bool read = false;
    // Extended codes carry the primary one in their low byte.
    const int code = error.nativeErrorCode().toInt(&read) & 0xff;
    // An error code that is empty or not a number is no refusal. With one such as 1032 (4 * 256 +
    // 8) the mask leaves 8, which is in the list.
    if (!read)
        return false;
    for (int refusal : kRefusals) {
        if (code == refusal)
            return true;
    }
    return false;
}

void DatabaseWrites::note(bool ran, const QSqlError& error)
{
    instance()->record(ran, error);
}

void DatabaseWrites::record(bool ran, const QSqlError& error)
{
    if (!ran && !isRefusal(error))
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString told;
    {
        QMutexLocker lock(&m_mutex);
        if (!ran) {
            // Set even when already failing, so a refusal restarts the wait: after refusals at 0
            // and 3000 ms, a success at 6000 changes nothing, one at 8000 does.
            m_lastRefusal = now;
            if (m_failing)
                return;
            m_failing = true;
            m_reason = error.databaseText().isEmpty() ? error.text() : error.databaseText();
            told = m_reason;
        } else {
            if (!m_failing || now - m_lastRefusal < quietMs)
                return;
            m_failing = false;
            m_reason.clear();
        }
    }
    // The mutex is released by now: a directly connected slot may call isFailing or reason, which
    // lock it again.
    if (!ran)
        qWarning().noquote() << "The database takes no writes: " + told;
    else
        qWarning() << "The database takes writes again";
    emit changed(!ran, told);
}

bool DatabaseWrites::isFailing() const
{
    QMutexLocker lock(&m_mutex);
    return m_failing;
}

QString DatabaseWrites::reason() const
{
    QMutexLocker lock(&m_mutex);
    return m_reason;
}
