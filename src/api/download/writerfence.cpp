#include "api/download/writerfence.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program that opens the file for writing while the fence stands breaks
// the lease, and the kernel tells the process by SIGIO, which ends a
// process that does not handle it. The fence is let go at once anyway;
// the signal is ignored (unless the program handles it already).
void ignoreLeaseBreaks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGIO, SIG_IGN);
    });
}

} // namespace

WriterFence::WriterFence(const QString& path)
{
    // Not followed through a link (writes through a link go to its target,
    // not to the link), and never waiting for another program's lease.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        // Another program's write lease: it may write to the file.
        if (errno == EWOULDBLOCK)
            m_state = State::HeldForWriting;
        return;
    }
    struct stat info;
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    ignoreLeaseBreaks();
    if (::fcntl(m_fd, F_SETLEASE, F_RDLCK) == 0)
        m_state = State::Fenced;
    else if (errno == EAGAIN)
        m_state = State::HeldForWriting;
}

WriterFence::~WriterFence()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WriterFence::covers(dev_t device, ino_t inode) const
{
    switch (m_state) {
    case State::Fenced:
        // A program that began to open the file for writing meanwhile waits
        // for the fence and is shown as a lease being broken: it will write.
        return device == m_device && inode == m_inode && ::fcntl(m_fd, F_GETLEASE) == F_RDLCK;
    case State::HeldForWriting:
        return false;
    case State::Unknown:
        break;
    }
    return true;
}
