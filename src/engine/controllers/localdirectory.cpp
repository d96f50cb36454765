#include "engine/controllers/localdirectory.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

QVector<LocalItem> listLocalDirectory(const QString& path)
{
    QVector<LocalItem> items;
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return items;
    const int fd = ::dirfd(dir);
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat status;
        if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool isDir = S_ISDIR(status.st_mode);
        if (!isDir && !S_ISREG(status.st_mode))
            continue;
        LocalItem item;
        item.name = QFile::decodeName(name);
        item.isDir = isDir;
        item.size = isDir ? 0 : qint64(status.st_size);
        item.modifiedMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        items.append(item);
    }
    ::closedir(dir);
    return items;
}
