#include "api/download/madestaging.h"

#include "api/download/workerhandback.h"

#include <QDebug>
#include <QSemaphore>
#include <QFile>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One: the files are made one after another, in the order asked, and a
// small download's transfer takes longer than its file's making. A second
// worker made the files no sooner (each making holds its folder's lock,
// which the sync thread's renames into place wait for).
const int kWorkers = 1;

QThreadPool* pool()
{
    static QThreadPool* workers = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(kWorkers);
        // The same thread for the whole run: what is set on it (a test's
        // lowered file rights) holds for every file it makes.
        created->setExpiryTimeout(-1);
        return created;
    }();
    return workers;
}

// A new file under name, never one that is there (EEXIST then). The file
// is made unnamed first (O_TMPFILE) and then linked under the name: the
// file system finds a free inode without holding the folder's lock, which
// a disk that freed many files lately takes long over, and the sync
// thread's renames into place in the same folder waited for it. Where the
// file system makes no unnamed files, or the link cannot be made that way
// (no /proc), the file is made under its name at once.
int makeNew(const QByteArray& name)
{
    const int slash = name.lastIndexOf('/');
    if (slash >= 0) {
        const QByteArray folder = slash == 0 ? QByteArray("/") : name.left(slash);
        const int unnamed = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (unnamed >= 0) {
            char self[64];
            std::snprintf(self, sizeof(self), "/proc/self/fd/%d", unnamed);
            if (::linkat(AT_FDCWD, self, AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                return unnamed;
            const int error = errno;
            ::close(unnamed);
            if (error == EEXIST) {
                errno = EEXIST;
                return -1;
            }
        }
    }
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

} // namespace

MadeStaging::MadeStaging(const QString& path) : m_path(path)
{
}

MadeStaging::~MadeStaging()
{
    if (m_fd < 0)
        return;
    m_place.remove();
    ::close(m_fd);
}

int MadeStaging::make()
{
    const QByteArray name = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < 2 && m_fd < 0; ++attempt) {
        m_fd = makeNew(name);
        if (m_fd >= 0 || errno != EEXIST || attempt > 0)
            break;
        // Left by a download that never ended, or planted: anything but a
        // folder goes, and the file is made anew.
        struct stat info;
        if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            break;
        }
        if (::unlink(name.constData()) != 0 && errno != ENOENT)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        qDebug() << "openDownloadFile: Problem opening->" << m_path << ":" << strerror(error);
        return error ? error : EIO;
    }
    if (!m_place.hold(m_path, m_fd)) {
        // Its folder moved as it was made: the name no longer leads to it,
        // and the file stays with the folder (it carries its mark).
        ::close(m_fd);
        m_fd = -1;
        return ENOENT;
    }
    return 0;
}

int MadeStaging::takeDescriptor()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void MadeStaging::makeInBackground(std::shared_ptr<MadeStaging> made, QObject* context,
                                   std::function<void(int error)> done)
{
    WorkerHandBack::start(
        pool(), [made]() { return made->make(); }, context, std::move(done));
}

void MadeStaging::runOnWorker(const std::function<void()>& work)
{
    QSemaphore done;
    pool()->start([&work, &done]() {
        work();
        done.release();
    });
    done.acquire();
}
