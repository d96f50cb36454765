#include "foundation/utils/utility.h"

#include <QPixmap>
#include <QPixmapCache>

QPixmap Utility::cachedPixmap(const QString &path)
{
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

void Utility::setupFolderAppearance(const QString &path)
{
    // This platform offers no folder icon of its own.
    Q_UNUSED(path)
}

void Utility::setupFolderShortcut(const QString &path, bool justCreated)
{
    // Nor a file-manager shortcut that the client could add.
    Q_UNUSED(path)
    Q_UNUSED(justCreated)
}
