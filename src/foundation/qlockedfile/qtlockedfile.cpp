#include "foundation/qlockedfile/qtlockedfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Open-file-description locks follow the open file rather than the process;
// kernels without them fall back to classic record locks.
#ifdef F_OFD_SETLK
static const int kSetLock = F_OFD_SETLK;
static const int kSetLockWait = F_OFD_SETLKW;
#else
static const int kSetLock = F_SETLK;
static const int kSetLockWait = F_SETLKW;
#endif

QtLockedFile::QtLockedFile() = default;

QtLockedFile::QtLockedFile(const QString &name)
    : QFile(name)
{
}

QtLockedFile::~QtLockedFile()
{
    close();
}

void QtLockedFile::close()
{
    if (isOpen())
        unlock();
    // The lock goes with the descriptor even if the release above failed.
    m_lockMode = NoLock;
    QFile::close();
}

bool QtLockedFile::isLocked() const
{
    return m_lockMode != NoLock;
}

QtLockedFile::LockMode QtLockedFile::lockMode() const
{
    return m_lockMode;
}

bool QtLockedFile::setLock(short type, bool block)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // to the end, however large the file grows
    fl.l_pid = 0; // required by open-file-description locks
    int rc;
    do {
        rc = ::fcntl(handle(), block ? kSetLockWait : kSetLock, &fl);
    } while (rc == -1 && errno == EINTR);
    return rc == 0;
}

bool QtLockedFile::lock(LockMode mode, bool block)
{
    if (!isOpen()) {
        qWarning("QtLockedFile::lock(): file is not opened");
        return false;
    }
    if (mode == NoLock)
        return unlock();
    if (mode == m_lockMode)
        return true;
    if (!setLock(mode == ReadLock ? F_RDLCK : F_WRLCK, block))
        return false;
    m_lockMode = mode;
    return true;
}

bool QtLockedFile::unlock()
{
    if (!isOpen()) {
        qWarning("QtLockedFile::unlock(): file is not opened");
        return false;
    }
    if (!isLocked())
        return true;
    if (!setLock(F_UNLCK, false))
        return false;
    m_lockMode = NoLock;
    return true;
}
