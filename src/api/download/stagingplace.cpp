/*
 * Pins a staging file by open descriptors and by its device and inode numbers, so that later steps
 * don't rely on its path. hold() gathers these, enters the file in a process-wide set and marks
 * it; the checks and remove() then compare what a name or descriptor leads to with the remembered
 * pair. release() takes the file out of the set again and closes both descriptors. isLeftover()
 * reads the same two signs from outside: marked, but not in the set.
 */
#include "api/download/stagingplace.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

const char* const kMarkName = "user.quorvel.staging";
// An array rather than a pointer, so that sizeof counts 9 bytes: eight letters and the terminator,
// which is left out of the stored mark.
const char kMarkValue[] = "download";

// The staging files of the downloads under way in this process: a sweep
// for leftovers passes them by, wherever their folder went.
struct LiveFiles
{
    QMutex mutex;
    std::set<std::pair<dev_t, ino_t>> files;
};

LiveFiles& liveFiles()
{
    static LiveFiles live;
    return live;
}

void setLive(dev_t device, ino_t inode, bool live)
{
    LiveFiles& registry = liveFiles();
    QMutexLocker lock(&registry.mutex);
    if (live)
        registry.files.insert({ device, inode });
    else
        registry.files.erase({ device, inode });
}

bool isLive(dev_t device, ino_t inode)
{
    LiveFiles& registry = liveFiles();
    QMutexLocker lock(&registry.mutex);
    return registry.files.count({ device, inode }) > 0;
}

} // namespace

StagingPlace::~StagingPlace()
{
    release();
}

bool StagingPlace::hold(const QString& path, int fd)
{
    release();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    // For a file directly under the root the slash is at 0 and left(0) would be empty, so "/" is
    // given outright.
    const QByteArray folder = QFile::encodeName(slash == 0 ? QStringLiteral("/") : path.left(slash));
    m_name = path.mid(slash + 1);
    struct stat info;
    m_folder = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // With a duplicate of its own, this object keeps the inode in use even after the caller closes
    // fd.
    m_file = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_folder < 0 || m_file < 0 || ::fstat(m_file, &info) != 0) {
        qWarning() << "StagingPlace: cannot hold" << path << ":" << strerror(errno);
        release();
        return false;
    }
    m_device = info.st_dev;
    m_inode = info.st_ino;
    // Entered before the mark is set: a sweep that met the mark first would take the running
    // download for a leftover.
    setLive(m_device, m_inode, true);
    // Marked first: should the name lead elsewhere now, the file is known
    // as a leftover wherever it is found.
    if (::fsetxattr(m_file, kMarkName, kMarkValue, sizeof(kMarkValue) - 1, 0) != 0 && errno != ENOTSUP)
        qWarning() << "StagingPlace: cannot mark" << path << ":" << strerror(errno);
    if (!nameLeadsToFile()) {
        qWarning() << "StagingPlace: the folder of" << path << "moved as the file was made";
        release();
        return false;
    }
    return true;
}

void StagingPlace::takeFrom(StagingPlace& other)
{
    if (&other == this)
        return;
    release();
    // The set is left alone here: the entry passes along with the numbers, so there is no moment
    // in which the file is marked but unregistered.
    m_folder = std::exchange(other.m_folder, -1);
    m_file = std::exchange(other.m_file, -1);
    m_name = std::move(other.m_name);
    m_device = std::exchange(other.m_device, 0);
    m_inode = std::exchange(other.m_inode, 0);
}

bool StagingPlace::nameLeadsToFile() const
{
    // A symbolic link standing under the name is compared as itself, not as the file it points to,
    // so it doesn't match.
    struct stat info;
    return isHeld() && ::fstatat(m_folder, QFile::encodeName(m_name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && info.st_dev == m_device && info.st_ino == m_inode;
}

bool StagingPlace::isFile(int fd) const
{
    struct stat info;
    return isHeld() && fd >= 0 && ::fstat(fd, &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode;
}

bool StagingPlace::isBeside(const QString& target) const
{
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    if (!isHeld() || slash < 0)
        return false;
    struct stat byPath, held;
    return ::stat(QFile::encodeName(slash == 0 ? QStringLiteral("/") : target.left(slash)).constData(), &byPath) == 0
        && ::fstat(m_folder, &held) == 0 && byPath.st_dev == held.st_dev && byPath.st_ino == held.st_ino;
}

void StagingPlace::prepareForTarget(int mode)
{
    if (m_file < 0)
        return;
    if (::fremovexattr(m_file, kMarkName) != 0 && errno != ENODATA && errno != ENOTSUP)
        qWarning() << "StagingPlace: cannot unmark" << m_name << ":" << strerror(errno);
    // The mask drops the file type, so a whole st_mode will do: 0100644 becomes 0644.
    if (mode >= 0 && ::fchmod(m_file, mode_t(mode) & 07777) != 0)
        qWarning() << "StagingPlace: cannot give" << m_name << "the mode" << QString::number(mode, 8) << ":"
                   << strerror(errno);
}

void StagingPlace::remove()
{
    // Only the file this made, under its own name, in whatever folder that
    // is now.
    if (nameLeadsToFile() && ::unlinkat(m_folder, QFile::encodeName(m_name).constData(), 0) != 0)
        qWarning() << "StagingPlace: cannot remove" << m_name << ":" << strerror(errno);
    release();
}

void StagingPlace::release()
{
    if (m_file >= 0) {
        // Erased while m_file is still open: once the last descriptor of a deleted file is closed,
        // its inode number may go to a new file, whose entry this would then remove.
        setLive(m_device, m_inode, false);
        ::close(m_file);
    }
    if (m_folder >= 0)
        ::close(m_folder);
    m_file = -1;
    m_folder = -1;
    m_device = 0;
    m_inode = 0;
}

bool StagingPlace::isLeftover(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || isLive(info.st_dev, info.st_ino))
        return false;
    char value[sizeof(kMarkValue)] = {};
    const ssize_t length = ::lgetxattr(name.constData(), kMarkName, value, sizeof(value));
    // A failed read gives -1 and stops at the length test, before memcmp. The buffer has one byte
    // more than the mark's eight, so a nine-byte value that merely begins alike is read as 9 and
    // refused.
    return length == ssize_t(sizeof(kMarkValue) - 1) && std::memcmp(value, kMarkValue, size_t(length)) == 0;
}
