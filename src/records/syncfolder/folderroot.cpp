#include "records/syncfolder/folderroot.h"

#include "foundation/utils/foldermarker.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

FolderRoot::Verdict FolderRoot::look(const QString& path, const Identity& paired, const QString& markerId,
                                     const QString& markerName, Identity* found)
{
    // A trailing "/" would have the system follow a link after all.
    QString entry = path;
    while (entry.size() > 1 && entry.endsWith(QLatin1Char('/')))
        entry.chop(1);
    struct stat status;
    if (entry.isEmpty() || ::lstat(QFile::encodeName(entry).constData(), &status) != 0)
        return (entry.isEmpty() || errno == ENOENT || errno == ENOTDIR) ? Missing : Unreadable;
    if (S_ISLNK(status.st_mode))
        return Link;
    if (!S_ISDIR(status.st_mode))
        return NotADirectory;
    Identity here;
    here.device = quint64(status.st_dev);
    here.inode = quint64(status.st_ino);
    here.known = true;
    if (found)
        *found = here;
    if (!paired.known)
        return FirstSeen;
    if (here == paired)
        return Paired;
    // Another directory: the user's move or restore carries the marker along.
    if (!markerId.isEmpty() && FolderMarker::folderIdIn(entry, markerName) == markerId)
        return Moved;
    return Replaced;
}

QString FolderRoot::problemText(Verdict verdict)
{
    switch (verdict) {
    case Link:
        return QCoreApplication::translate("FolderRoot", "a link is in the folder's place");
    case NotADirectory:
        return QCoreApplication::translate("FolderRoot", "a file is in the folder's place");
    case Replaced:
        return QCoreApplication::translate("FolderRoot", "it is no longer the folder that was paired");
    case Unreadable:
        return QCoreApplication::translate("FolderRoot", "the folder cannot be read");
    default:
        return QString();
    }
}
