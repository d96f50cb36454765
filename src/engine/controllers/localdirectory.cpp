#include "engine/controllers/localdirectory.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LocalListing listLocalDirectory(const QString& path)
{
    LocalListing listing;
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        // A directory that is not there (the disk removed or renamed it)
        // holds nothing, and that is a whole answer: the run must still
        // bring the cloud's changes into it or plan its removal. Only one
        // that is there and cannot be read is left alone.
        const int error = errno;
        listing.whole = error == ENOENT || error == ENOTDIR;
        listing.error = listing.whole ? 0 : error;
        return listing;
    }
    const int fd = ::dirfd(dir);
    int error = 0;
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat status;
        if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            error = errno;
            break;
        }
        const bool isDir = S_ISDIR(status.st_mode);
        if (!isDir && !S_ISREG(status.st_mode))
            continue;
        LocalItem item;
        item.name = QFile::decodeName(name);
        item.isDir = isDir;
        item.size = isDir ? 0 : qint64(status.st_size);
        item.modifiedMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        listing.items.append(item);
    }
    ::closedir(dir);
    listing.error = error;
    listing.whole = error == 0;
    if (!listing.whole)
        listing.items.clear();
    return listing;
}

bool isUnreadableDirectory(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR;
    // Looking at an entry takes the right to search the directory, which
    // opening it does not.
    struct stat status;
    const bool searchable = ::fstatat(fd, ".", &status, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(fd);
    return !searchable;
}

bool isUnwritableDirectory(const QString& path)
{
    // The effective rights: the real ones are those of whoever started the
    // program, which a program that changed its identity does not have.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

bool isUnreadableFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR;
    ::close(fd);
    return false;
}
