#include "engine/foldermodel/defaultfolderplace.h"

#include "engine/foldermodel/folderpathrule.h"
#include "foundation/utils/foldermarker.h"

#include <QSettings>

namespace {

QString key(const QString& userName)
{
    return userName + QStringLiteral("/_defaultFolder");
}

} // namespace

QString DefaultFolderPlace::remembered(const QString& userName)
{
    if (userName.isEmpty())
        return QString();
    return QSettings().value(key(userName)).toString();
}

void DefaultFolderPlace::remember(const QString& userName, const QString& path)
{
    if (userName.isEmpty() || path.isEmpty() || remembered(userName) == path)
        return;
    QSettings settings;
    settings.setValue(key(userName), path);
    settings.sync();
}

bool DefaultFolderPlace::markedForAnother(const QString& path, const QString& userName)
{
    // A sync folder's name is the last part of its path, which names its
    // root's marker.
    if (FolderMarker::folderIdIn(path, FolderPathRule::lastName(path)).isEmpty())
        return false;
    const QString own = remembered(userName);
    return own.isEmpty() || !FolderPathRule::samePath(path, own);
}
