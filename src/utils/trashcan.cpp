/*
 * Deletes a single file permanently and logs a path where nothing exists.
 */
#include "utils/trashcan.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

bool Trashcan::moveToTrashcan(const QString &path)
{
    if (QFileInfo::exists(path))
        return QFile::remove(path);
    qDebug() << "File doesnt exists, cant move to trash";
    return false;
}
