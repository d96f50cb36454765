#include "records/syncfolder/folderroot.h"

#include "foundation/utils/foldermarker.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

FolderRoot::Verdict FolderRoot::look(const QString& path, const Identity& paired, const QString& markerId,
                                     const QString& markerName, bool neverSynced, Identity* found)
{
    // A trailing "/" would have the system follow a link after all.
    QString entry = path;
    while (entry.size() > 1 && entry.endsWith(QLatin1Char('/')))
        entry.chop(1);
    struct stat status;
    if (entry.isEmpty() || ::lstat(QFile::encodeName(entry).constData(), &status) != 0)
        return (entry.isEmpty() || errno == ENOENT || errno == ENOTDIR) ? Missing : Unreadable;
    // A link is judged by the directory it leads to; one that leads nowhere
    // (its drive not mounted) waits like one that leads elsewhere.
    const bool link = S_ISLNK(status.st_mode);
    if (link && ::stat(QFile::encodeName(entry).constData(), &status) != 0)
        return Link;
    if (!S_ISDIR(status.st_mode))
        return link ? Link : NotADirectory;
    Identity here;
    here.device = quint64(status.st_dev);
    here.inode = quint64(status.st_ino);
    here.known = true;
    if (found)
        *found = here;
    if (!paired.known && neverSynced)
        return FirstSeen;
    if (here == paired)
        return Paired;
    // Another directory, or one of a synced folder that has none recorded,
    // is the folder only when it carries the folder's marker: mounted again
    // (the same inode, the device numbered anew) or moved and restored by
    // the user, or the same directory whose record an older version never
    // wrote. Its content may differ from what the last sync saw.
    if (markerId.isEmpty() || FolderMarker::folderIdIn(entry, markerName) != markerId)
        return link ? Link : Replaced;
    return paired.known && here.inode == paired.inode ? Remounted : Moved;
}

QString FolderRoot::problemText(Verdict verdict)
{
    switch (verdict) {
    case Link:
        return QCoreApplication::translate("FolderRoot",
                                           "a link in the folder's place leads elsewhere or nowhere");
    case NotADirectory:
        return QCoreApplication::translate("FolderRoot", "a file is in the folder's place");
    case Replaced:
        return QCoreApplication::translate("FolderRoot", "it is no longer the folder that was paired");
    case Unreadable:
        return QCoreApplication::translate("FolderRoot", "the folder cannot be read");
    case Claimed:
        return QCoreApplication::translate("FolderRoot",
                                           "it was synced with another cloud folder (by another account on "
                                           "this computer, or before the list of sync folders was lost)");
    default:
        return QString();
    }
}
