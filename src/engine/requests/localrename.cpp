/*
 * Renames local items to names that are still free and can take the last such rename back. apply()
 * renames and passes the result to record(), which holds one rename at a time; undo() or keep()
 * then settles it. renameWithoutClash() does the search for a free name and touches no stored
 * state.
 */
#include "engine/requests/localrename.h"

#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

QString LocalRename::apply(const QString& parentDir, const QString& from, const QString& to,
                           const TakenName& taken)
{
    // renameWithoutClash() would report the new name even for an item missing from the disk, which
    // would be recorded here as a rename.
    if (!QFileInfo::exists(parentDir + QLatin1Char('/') + from))
        return QString();
    const QString result = renameWithoutClash(parentDir, to, from, taken);
    if (result == from)
        return QString();
    record(parentDir, from, result);
    return result;
}

void LocalRename::record(const QString& parentDir, const QString& from, const QString& to)
{
    m_parentDir = parentDir;
    m_from = from;
    m_to = to;
    // Equal names leave nothing to undo. A second record() replaces the first, which can then no
    // longer be undone.
    m_pending = from != to;
}

bool LocalRename::undo()
{
    if (!m_pending)
        return false;
    // Cleared before the attempt, so a failed undo is not tried again.
    m_pending = false;
    if (QFileInfo::exists(m_parentDir + QLatin1Char('/') + m_from)) {
        qWarning() << "LocalRename: the old name is taken again, keeping" << m_to;
        return false;
    }
    const bool ok = Utility::changeFileName(m_parentDir, m_to, m_from);
    qDebug() << "LocalRename: restored" << m_from << ok;
    return ok;
}

void LocalRename::keep()
{
    m_pending = false;
}

QString LocalRename::renameWithoutClash(const QString& dirPath, const QString& baseName,
                                        const QString& oldName, const TakenName& taken)
{
    if (!Utility::isSafePathComponent(baseName) || !Utility::isSafePathComponent(oldName)) {
        qDebug() << "Renamed: " << false;
        return oldName;
    }
    const QDir dir(dirPath);
    const bool onDisk = dir.exists() && QFileInfo::exists(dir.filePath(oldName));
    QString result = oldName;
    bool renamed = false;
    // With "a_b" and "a_b - 1" taken, the item becomes "a_b - 2". A rename that fails on disk also
    // moves on to the next number, and after " - 10" the old name stands.
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        const QString candidate = attempt == 0
                                      ? baseName
                                      : baseName + QStringLiteral(" - ") + QString::number(attempt);
        if (QFileInfo::exists(dir.filePath(candidate)) || (taken && taken(candidate)))
            continue;
        // An item that is not on disk takes the first free candidate without any file operation.
        if (!onDisk || Utility::changeFileName(dirPath, oldName, candidate)) {
            result = candidate;
            renamed = true;
            break;
        }
    }
    qDebug() << "Renamed: " << renamed;
    return result;
}
