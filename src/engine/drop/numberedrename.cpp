/*
 * Finds a free name for a local file by trying the wished name and then numbered variants until a
 * rename succeeds, and takes apart and rebuilds relative paths.
 */
#include "engine/drop/numberedrename.h"

#include "foundation/utils/utility.h"

#include <QStringList>

namespace NumberedRename {

static const int lastNumber = 10;

void splitRelativePath(const QString& relativePath, QString* folderPart, QString* name)
{
    QStringList parts = relativePath.split(QLatin1Char('/'));
    *name = parts.takeLast();
    *folderPart = parts.join(QLatin1Char('/'));
}

QString candidate(const QString& newName, int attempt)
{
    if (attempt < 1)
        return newName;
    return newName + QStringLiteral(" - ") + QString::number(attempt);
}

QString renameToFreeName(const QString& directory, const QString& oldName,
                         const QString& newName, int& counter)
{
    while (counter <= lastNumber) {
        const QString name = candidate(newName, counter);
        // Counted before the try, so after a success with "name - 2" the counter stands at 3 and a
        // further call goes on with "name - 3".
        ++counter;
        // Refuses unsafe names and never replaces an existing file.
        if (Utility::changeFileName(directory, oldName, name))
            return name;
    }
    return QString();
}

QString joinRelative(const QString& folderPart, const QString& name)
{
    return folderPart.isEmpty() ? name : folderPart + QLatin1Char('/') + name;
}

}
