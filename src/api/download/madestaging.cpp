#include "api/download/madestaging.h"

#include "api/download/workerhandback.h"

#include <QDebug>
#include <QSemaphore>
#include <QFile>
#include <QThreadPool>

#include <cerrno>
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
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
