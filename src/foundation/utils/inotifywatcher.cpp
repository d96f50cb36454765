#include "foundation/utils/inotifywatcher.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QVector>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What a directory watch asks the kernel for: changes of the entries inside
// it and of the directory itself. IN_ONLYDIR refuses a file; IN_EXCL_UNLINK
// keeps an unlinked file that is still open from reporting.
const uint32_t directoryMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE
                               | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
                               | IN_ONLYDIR | IN_EXCL_UNLINK;

const int unset = -2;
std::atomic<int> watchCapSetting{unset};
std::atomic<int> watchesHeld{0};

int capFromEnvironment()
{
    bool ok = false;
    const int cap = qEnvironmentVariableIntValue("QUORVEL_INOTIFY_MAX_WATCHES", &ok);
    return ok && cap >= 0 ? cap : -1;
}

int changesOf(uint32_t mask, bool hasName)
{
    int changes = 0;
    if (hasName) {
        if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE))
            changes |= InotifyWatcher::ContentChanged;
        if (mask & IN_CLOSE_WRITE)
            changes |= InotifyWatcher::EntryWritten;
        if (mask & IN_ATTRIB)
            changes |= InotifyWatcher::EntryAttributes;
        if (mask & IN_CREATE)
            changes |= InotifyWatcher::EntryCreated;
        if (mask & IN_DELETE)
            changes |= InotifyWatcher::EntryRemoved;
        if (mask & IN_MOVED_FROM)
            changes |= InotifyWatcher::EntryMovedOut;
        if (mask & IN_MOVED_TO)
            changes |= InotifyWatcher::EntryMovedIn;
    } else {
        if (mask & (IN_ATTRIB | IN_MODIFY))
            changes |= InotifyWatcher::SelfChanged;
        if (mask & (IN_DELETE_SELF | IN_MOVE_SELF))
            changes |= InotifyWatcher::SelfGone;
    }
    return changes;
}

} // namespace

InotifyWatcher::InotifyWatcher(QObject* parent) : QObject(parent)
{
    int expected = unset;
    watchCapSetting.compare_exchange_strong(expected, capFromEnvironment());

    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qWarning() << "InotifyWatcher: the system refused a watcher:" << strerror(errno);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
}

InotifyWatcher::~InotifyWatcher()
{
    watchesHeld -= m_paths.size();
    if (m_fd >= 0)
        ::close(m_fd); // releases every watch at once
}

void InotifyWatcher::setWatchCap(int cap)
{
    watchCapSetting = cap < 0 ? -1 : cap;
}

int InotifyWatcher::watchCap()
{
    const int cap = watchCapSetting.load();
    return cap == unset ? capFromEnvironment() : cap;
}

int InotifyWatcher::processWatchCount()
{
    return watchesHeld.load();
}

int InotifyWatcher::addDirectory(const QString& path)
{
    if (m_fd < 0)
        return EBADF;
    if (m_descriptors.contains(path))
        return 0;
    const int cap = watchCap();
    if (cap >= 0 && watchesHeld.load() >= cap)
        return ENOSPC;

    const QByteArray native = QFile::encodeName(path);
    const int descriptor = inotify_add_watch(m_fd, native.constData(), directoryMask);
    if (descriptor < 0)
        return errno;

    const auto known = m_paths.constFind(descriptor);
    if (known != m_paths.constEnd()) {
        // The kernel watches directories, not paths: this directory is
        // already watched under another name. When that name is gone the
        // directory was moved and the watch follows it to the new name;
        // otherwise it is the same directory reached twice.
        if (QFileInfo(known.value()).isDir())
            return EEXIST;
        m_descriptors.remove(known.value());
        m_paths[descriptor] = path;
        m_descriptors.insert(path, descriptor);
        return 0;
    }
    m_paths.insert(descriptor, path);
    m_descriptors.insert(path, descriptor);
    ++watchesHeld;
    return 0;
}

bool InotifyWatcher::removeDirectory(const QString& path)
{
    const auto it = m_descriptors.constFind(path);
    if (it == m_descriptors.constEnd())
        return false;
    const int descriptor = it.value();
    inotify_rm_watch(m_fd, descriptor);
    forget(descriptor);
    return true;
}

void InotifyWatcher::forget(int descriptor)
{
    const auto it = m_paths.find(descriptor);
    if (it == m_paths.end())
        return;
    m_descriptors.remove(it.value());
    m_paths.erase(it);
    --watchesHeld;
}

void InotifyWatcher::readEvents()
{
    // Everything the kernel has queued, folded into one report per
    // directory and name in the order first seen: a large write arrives as
    // hundreds of modify events and is one change to the reader.
    struct Report {
        int descriptor;
        QString name;
        int changes;
    };
    QVector<Report> reports;
    QHash<QPair<int, QString>, int> reportIndex;
    bool overflow = false;
    QVector<int> ignored;

    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event)) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            if (event->mask & IN_IGNORED) {
                ignored.append(event->wd);
                continue;
            }
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            const int changes = changesOf(event->mask, !name.isEmpty());
            if (!changes)
                continue;
            const QPair<int, QString> key(event->wd, name);
            const auto found = reportIndex.constFind(key);
            if (found != reportIndex.constEnd()) {
                reports[found.value()].changes |= changes;
            } else {
                reportIndex.insert(key, reports.size());
                reports.append({ event->wd, name, changes });
            }
        }
    }

    for (const Report& report : qAsConst(reports)) {
        const QString directory = m_paths.value(report.descriptor);
        if (!directory.isEmpty())
            emit changed(directory, report.name, report.changes);
    }
    // The kernel dropped these watches (their directory is gone).
    for (int descriptor : qAsConst(ignored))
        forget(descriptor);
    if (overflow)
        emit overflowed();
}
