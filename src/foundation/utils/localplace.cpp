/*
 * Asks about the joined path itself; an empty or unjoinable path counts as no link.
 */
#include "foundation/utils/localplace.h"

#include "foundation/utils/utility.h"

#include <QFileInfo>

bool LocalPlace::isLink(const QString& root, const QString& relative)
{
    QString local;
    return !relative.isEmpty() && Utility::joinLocalPath(root, relative, &local) && QFileInfo(local).isSymLink();
}
