// Why a listed folder is not synced: its causes, set on the sync thread,
// and the one standing every view of the folder reads.
#include "records/syncfolder/syncfolder.h"

#include <QMutexLocker>

QString SyncFolder::rootProblem() const
{
    QMutexLocker lock(&m_standingMutex);
    return m_rootProblem;
}

void SyncFolder::setRootProblem(const QString& problem)
{
    QMutexLocker lock(&m_standingMutex);
    m_rootProblem = problem;
}

void SyncFolder::setShareEnded(const QStringList& unsent)
{
    QMutexLocker lock(&m_standingMutex);
    m_shareEnded = true;
    m_unsentChanges = unsent;
}

bool SyncFolder::shareEnded() const
{
    QMutexLocker lock(&m_standingMutex);
    return m_shareEnded;
}

QStringList SyncFolder::unsentChanges() const
{
    QMutexLocker lock(&m_standingMutex);
    return m_unsentChanges;
}

void SyncFolder::setUnwritablePath(const QString& path)
{
    QMutexLocker lock(&m_standingMutex);
    m_unwritablePath = path;
}

QString SyncFolder::unwritablePath() const
{
    QMutexLocker lock(&m_standingMutex);
    return m_unwritablePath;
}

SyncFolder::Standing SyncFolder::standing() const
{
    QMutexLocker lock(&m_standingMutex);
    if (!m_rootProblem.isEmpty())
        return Held;
    if (m_shareEnded)
        return ShareEnded;
    if (!m_unwritablePath.isEmpty())
        return NotWritable;
    return Synced;
}
