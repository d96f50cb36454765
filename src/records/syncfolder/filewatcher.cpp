#include "records/syncfolder/filewatcher.h"

#include "foundation/utils/filesystemwatcher.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What the recursive watch and the rescan look at: files and directories,
// neither hidden entries nor symbolic links (a link may lead out of the sync
// folder or back into it; the sync itself skips links too).
const QDir::Filters listedEntries = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;

QString parentOf(const QString& path)
{
    const int cut = path.lastIndexOf('/');
    return cut <= 0 ? QStringLiteral("/") : path.left(cut);
}

bool isAtOrBelow(const QString& path, const QString& directory)
{
    return path == directory || path.startsWith(directory.endsWith('/') ? directory : directory + '/');
}

bool isDirectory(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// Whether the client may list the directory now (what a watch asks of it).
bool canList(const QString& directory)
{
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// The folders and plain files of directory that the watch covers, as full
// paths. The kind comes with the directory entry on most file systems, so a
// large tree costs one listing per folder, not a status query per entry;
// only an entry of unknown kind is looked up.
void listWatchable(const QString& directory, QStringList& directories, QStringList& files)
{
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return;
    const QString prefix = directory.endsWith('/') ? directory : directory + '/';
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // ".", ".." and hidden entries are not watched.
        if (name[0] == '.')
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (::fstatat(::dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != DT_DIR && type != DT_REG)
            continue;
        // Most names are plain ASCII, which every file-name encoding spells
        // alike: those skip the codec, and the path is made in one piece.
        const char* end = name;
        bool ascii = true;
        for (; *end; ++end)
            ascii = ascii && static_cast<unsigned char>(*end) < 0x80;
        QString path;
        if (ascii) {
            const int length = int(end - name);
            path.reserve(prefix.size() + length);
            path.append(prefix);
            path.append(QLatin1String(name, length));
        } else {
            path = prefix + QFile::decodeName(name);
        }
        (type == DT_DIR ? directories : files).append(path);
    }
    ::closedir(dir);
}

// The map holds the path, with or without one trailing "/".
bool holds(const LiveSyncMap& map, const QString& path)
{
    return map.contains(path) || map.contains(path + '/');
}

} // namespace

FileWatcher::FileWatcher(const QString& path, QObject* parent) : QObject(parent), m_rootPath(path)
{
    addWatcher();
    qDebug() << "FileWatcher created in: " << QThread::currentThreadId();
}

FileWatcher::~FileWatcher() = default; // the watchers are children

void FileWatcher::addWatcher()
{
    auto* watcher = new FileSystemWatcher(m_watchers.size(), this);
    connect(watcher, &FileSystemWatcher::fileChanged, this, &FileWatcher::onfileChanged);
    connect(watcher, &FileSystemWatcher::directoryChanged, this, &FileWatcher::ondirectoryChanged);
    connect(watcher, &FileSystemWatcher::unwatchedEntryAttributesChanged, this,
            &FileWatcher::onUnwatchedEntryAttributesChanged);
    m_watchers.append(watcher);
}

void FileWatcher::setRootPath(const QString& path)
{
    m_rootPath = path;
    addPath(path, false);
}

// ---- Adding and removing ----

void FileWatcher::addPath(const QString& path, bool recursive)
{
    if (path.isEmpty()) {
        qDebug() << "FileWatcher::addPath: No Path";
        return;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        qDebug() << "FileWatcher::addPath: Path doesn't exist";
        return;
    }
    const bool directory = info.isDir();
    if (!watchOne(path, directory) || !directory || !recursive)
        return;
    QStringList newlyWatched(path);
    addChildren(path, &newlyWatched);
    // A tree watched whole for the first time is a folder under a new name
    // (renamed or moved here). What happened inside it while it was out of
    // sight (the watch was lost with its old name: "dir does not exist")
    // was never reported, so each of its folders is reported as changed and
    // looked at again: once the caller is done, as a notification of the
    // folder would be, and only for folders still there by then.
    QTimer::singleShot(0, this, [this, newlyWatched] {
        for (const QString& folder : newlyWatched) {
            if (isDirectory(folder))
                ondirectoryChanged(folder);
        }
    });
}

bool FileWatcher::watchOne(const QString& path, bool directory)
{
    for (const FileSystemWatcher* watcher : qAsConst(m_watchers)) {
        if (directory ? watcher->watchesDirectory(path) : watcher->watchesFile(path))
            return false;
    }
    for (FileSystemWatcher* watcher : qAsConst(m_watchers)) {
        const bool accepted = directory ? watcher->addDirectory(path, FileSystemWatcher::WatchEveryChange)
                                        : watcher->addFile(path, FileSystemWatcher::WatchEveryChange);
        if (accepted)
            return true;
        const int error = watcher->lastError();
        if (error == FileSystemWatcher::LimitReached)
            continue;
        if (error == EEXIST) {
            // The same directory again through another path: watched once.
            qDebug() << "FileWatcher::addPath: already watched under another path: " << path;
            return false;
        }
        rescanInstead(directory ? path : parentOf(path), error);
        return false;
    }
    qWarning() << "FileWatcher (MAC/LINUX) ULIMIT reached!" << path;
    return false;
}

void FileWatcher::addChildren(const QString& directory, QStringList* watchedDirectories)
{
    // Depth first without recursion: a deep tree cannot exhaust the stack.
    QStringList pending(directory);
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        QStringList files;
        QStringList directories;
        listWatchable(current, directories, files);
        watchFilesOf(current, files);
        // Taken from the end: reverse to watch them in listing order.
        for (int i = directories.size() - 1; i >= 0; --i) {
            if (watchOne(directories.at(i), true)) {
                pending.append(directories.at(i));
                if (watchedDirectories)
                    watchedDirectories->append(directories.at(i));
            }
        }
    }
}

void FileWatcher::watchFilesOf(const QString& directory, const QStringList& files)
{
    if (files.isEmpty())
        return;
    // The folder's own watch covers its files: they go to the watcher that
    // holds it in one call. Only when that watcher refuses (its limit) is
    // each file placed on its own, as any other path would be.
    for (FileSystemWatcher* watcher : qAsConst(m_watchers)) {
        if (!watcher->watchesDirectory(directory))
            continue;
        if (watcher->addFiles(files, FileSystemWatcher::WatchEveryChange))
            return;
        break;
    }
    for (const QString& file : files)
        watchOne(file, false);
}

void FileWatcher::collectPaths(const QString& directory, QStringList& directories, QStringList& files) const
{
    QDirIterator it(directory, listedEntries);
    QStringList below;
    while (it.hasNext()) {
        const QString entry = it.next();
        if (it.fileInfo().isDir())
            below.append(entry);
        else
            files.append(entry);
    }
    for (const QString& sub : qAsConst(below)) {
        collectPaths(sub, directories, files);
        directories.append(sub);
    }
}

void FileWatcher::removePath(const QString& path, bool isFile, bool recursive)
{
    if (path.isEmpty()) {
        qDebug() << "FileWatcher::removePath->No Path";
        return;
    }
    QStringList directories;
    QStringList files;
    if (recursive && exists(path)) {
        collectPaths(path, directories, files);
    } else if (recursive && !isFile) {
        // Gone from here (removed, or moved away with its tree): release
        // whatever is held below it, or a moved tree would stay watched.
        for (const FileSystemWatcher* watcher : qAsConst(m_watchers))
            watcher->pathsBelow(path, directories, files);
    }
    (isFile ? files : directories).append(path);
    if (!isFile)
        forgetRescansBelow(path);

    for (FileSystemWatcher* watcher : qAsConst(m_watchers)) {
        if (directories.isEmpty() && files.isEmpty())
            break;
        if (!directories.isEmpty())
            directories = watcher->removeDirectories(directories);
        if (!files.isEmpty())
            files = watcher->removeFiles(files);
    }
}

bool FileWatcher::seesDirectory(const QString& path) const
{
    // The watches and the rescans are the sync thread's, as in watchOne().
    for (const FileSystemWatcher* watcher : qAsConst(m_watchers)) {
        if (watcher->watchesDirectory(path))
            return true;
    }
    for (auto it = m_rescanned.constBegin(); it != m_rescanned.constEnd(); ++it) {
        if (isAtOrBelow(path, it.key()))
            return true;
    }
    return false;
}

// ---- Notifications ----

void FileWatcher::ondirectoryChanged(const QString& reported)
{
    QString path = reported;
    while (path.contains("//"))
        path.replace("//", "/");
    if (path.size() > 1 && path.endsWith('/'))
        path.chop(1);

    bool recorded = false;
    {
        QMutexLocker lock(&m_mutex);
        ++m_counts.notifications;
        if (checkIsDirectory(path)) {
            if (!holds(m_folderChanges, path)) {
                qDebug() << "Filewatcher::ondirectoryChanged: " << path;
                m_folderChanges.insert(path, 1);
                noteKept();
                recorded = true;
            }
        } else {
            qDebug() << "Filewatcher::ondirectoryChanged, dir does not exist: " << path;
            if (path == m_rootPath || path + '/' == m_rootPath) {
                m_folderChanges.insert(path, 0);
                recorded = true;
            } else {
                removePath(path, false, true);
                // Made again under the same name before the flush, it is a
                // folder nobody watches or looks into: its parent's look
                // sees a known folder still there. The flush looks for it.
                if (!m_lost.contains(path))
                    m_lost.append(path);
                recorded = true;
            }
        }
        // Vanished paths are pruned when the changes are handed over, once:
        // pruning here cost a check of every kept path per notification,
        // and a sync run's downloads keep the watcher paused for long.
    }
    scheduleFlush(recorded, false);
}

void FileWatcher::onfileChanged(const QString& reported)
{
    QString path = reported;
    if (path.size() > 1 && path.endsWith('/'))
        path.chop(1);

    bool recorded = false;
    {
        QMutexLocker lock(&m_mutex);
        ++m_counts.notifications;
        if (checkExists(path)) {
            if (m_paused && m_fileChanges.size() >= keptFilesWhilePaused && !holds(m_fileChanges, path)) {
                // Paused for a run's downloads, every file written would be
                // kept until the run ends: past a few, a file's change is
                // kept as a change of its folder, whose look on resume sees
                // every file in it.
                const QString folder = parentOf(path);
                if (!holds(m_folderChanges, folder)) {
                    m_folderChanges.insert(folder, 1);
                    noteKept();
                    recorded = true;
                }
            } else if (!holds(m_fileChanges, path)) {
                qDebug() << "Filewatcher::onfileChanged: " << path;
                m_fileChanges.insert(path, 1);
                noteKept();
                recorded = true;
            }
        } else {
            qDebug() << "Filewatcher::onfileChanged, file not found: " << path;
            removePath(path, true, false);
        }
    }
    scheduleFlush(recorded, true);
}

// Each notification has its own flush one second later, so a burst is
// handed over in one-second slices. A notification that recorded nothing
// new while a flush is already on its way adds no further one: that flush
// hands over everything there is (a large write reports hundreds of times).
void FileWatcher::scheduleFlush(bool recorded, bool files)
{
    int& pending = files ? m_fileFlushesPending : m_folderFlushesPending;
    if (isPaused() || (!recorded && pending > 0))
        return;
    ++pending;
    QTimer::singleShot(flushDelay, this, [this, files] {
        if (files) {
            --m_fileFlushesPending;
            activateFileChanges();
        } else {
            --m_folderFlushesPending;
            activateFolderChanges();
        }
    });
}

bool FileWatcher::checkExists(const QString& path)
{
    ++m_counts.pathChecks;
    return exists(path);
}

bool FileWatcher::checkIsDirectory(const QString& path)
{
    ++m_counts.pathChecks;
    return isDirectory(path);
}

void FileWatcher::noteKept()
{
    m_counts.mostKept = qMax(m_counts.mostKept, m_fileChanges.size() + m_folderChanges.size());
}

FileWatcher::Counts FileWatcher::counts() const
{
    QMutexLocker lock(&m_mutex);
    return m_counts;
}

void FileWatcher::pruneVanished()
{
    for (auto it = m_fileChanges.begin(); it != m_fileChanges.end();) {
        if (checkExists(it.key())) {
            ++it;
            continue;
        }
        removePath(it.key(), true, false);
        it = m_fileChanges.erase(it);
    }
    for (auto it = m_folderChanges.begin(); it != m_folderChanges.end();) {
        if (it.key() == m_rootPath || checkIsDirectory(it.key())) {
            ++it;
            continue;
        }
        removePath(it.key(), false, false);
        it = m_folderChanges.erase(it);
    }
}

void FileWatcher::activateFileChanges()
{
    flush(m_fileChanges, true);
}

void FileWatcher::activateFolderChanges()
{
    flush(m_folderChanges, false);
}

void FileWatcher::flush(LiveSyncMap& changes, bool files)
{
    LiveSyncMap handed;
    QStringList back;
    {
        QMutexLocker lock(&m_mutex);
        if (m_paused)
            return;
        if (!files) {
            for (const QString& folder : qAsConst(m_lost)) {
                if (checkIsDirectory(folder))
                    back.append(folder);
            }
            m_lost.clear();
        }
        pruneVanished();
        handed = changes;
        changes.clear();
    }
    // A folder lost and back under its name is watched whole again, and
    // each of its folders reported (as for a folder under a new name).
    for (const QString& folder : qAsConst(back)) {
        qDebug() << "FileWatcher: folder made again under its name:" << folder;
        addPath(folder, true);
    }
    if (handed.isEmpty())
        return;
    if (files)
        emit fileChanged(handed);
    else
        emit directoryChanged(handed);
}

// ---- Pause and resume ----

bool FileWatcher::pause()
{
    QMutexLocker lock(&m_mutex);
    if (m_paused)
        return false;
    // What was collected stays and is handed over by resume(): dropping it
    // lost the user's edits made just before a download of the folder.
    m_paused = true;
    return true;
}

bool FileWatcher::resume()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_paused)
            return false;
        m_paused = false;
    }
    activateFileChanges();
    activateFolderChanges();
    return true;
}

bool FileWatcher::isPaused() const
{
    QMutexLocker lock(&m_mutex);
    return m_paused;
}

LiveSyncMap FileWatcher::collectedFiles() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileChanges;
}

LiveSyncMap FileWatcher::collectedFolders() const
{
    QMutexLocker lock(&m_mutex);
    return m_folderChanges;
}

void FileWatcher::clearChanges()
{
    QMutexLocker lock(&m_mutex);
    m_fileChanges.clear();
    m_folderChanges.clear();
}

void FileWatcher::resetWatchers()
{
    const QList<FileSystemWatcher*> old = m_watchers;
    m_watchers.clear();
    for (FileSystemWatcher* watcher : old) {
        watcher->disconnect(this);
        // The system's watches go back at once; the object itself may be
        // on the call stack, so it goes later.
        watcher->releaseAll();
        watcher->deleteLater();
    }
    clearChanges();
    m_lost.clear();
    m_rescanned.clear();
    m_unreadable.clear();
    if (m_rescanTimer)
        m_rescanTimer->stop();
    addWatcher();
}

// ---- Listings ----

QStringList FileWatcher::watchedDirectories() const
{
    QStringList list;
    for (const FileSystemWatcher* watcher : m_watchers)
        list += watcher->directories();
    return list;
}

QStringList FileWatcher::watchedFiles() const
{
    QStringList list;
    for (const FileSystemWatcher* watcher : m_watchers)
        list += watcher->files();
    return list;
}

int FileWatcher::platformWatchCount() const
{
    int count = 0;
    for (const FileSystemWatcher* watcher : m_watchers)
        count += watcher->platformWatchCount();
    return count;
}

void FileWatcher::printWatchedDirectories() const
{
    for (int i = 0; i < m_watchers.size(); ++i) {
        qDebug() << "---Printing watcher (" << i << "---";
        qDebug() << "------Printing watched dirs-------";
        const QStringList directories = m_watchers.at(i)->directories();
        for (int d = 0; d < directories.size(); ++d)
            qDebug() << d << " | Watches: " << directories.at(d);
        qDebug() << "------Printing watched files-------";
        const QStringList files = m_watchers.at(i)->files();
        for (int f = 0; f < files.size(); ++f)
            qDebug() << f << " | Watches: " << files.at(f);
    }
}

// ---- Rescanning what the system refused to watch ----

void FileWatcher::setRescanInterval(int milliseconds)
{
    m_rescanInterval = qMax(1, milliseconds);
    if (m_rescanTimer)
        m_rescanTimer->setInterval(m_rescanInterval);
}

void FileWatcher::rescanInstead(const QString& directory, int error)
{
    for (auto it = m_rescanned.constBegin(); it != m_rescanned.constEnd(); ++it) {
        if (isAtOrBelow(directory, it.key()))
            return; // already covered
    }
    forgetRescansBelow(directory);
    m_rescanned.insert(directory, stampTree(directory));

    if (!m_rescanTimer) {
        m_rescanTimer = new QTimer(this);
        connect(m_rescanTimer, &QTimer::timeout, this, &FileWatcher::rescanUnwatched);
    }
    if (!m_rescanTimer->isActive())
        m_rescanTimer->start(m_rescanInterval);

    if (error == EACCES || error == EPERM) {
        m_unreadable.insert(directory);
        qWarning() << "FileWatcher: the folder cannot be read, so not watched:" << directory
                   << "- it is looked at by a rescan every"
                   << qUtf8Printable(QString::number(m_rescanInterval / 1000.0) + " s");
        return;
    }
    if (!m_limitReported) {
        m_limitReported = true;
        qWarning() << "FileWatcher: the system refused to watch more folders (watch limit reached) at"
                   << directory << "- changes in" << m_rootPath
                   << "that are not watched are found by a rescan every"
                   << qUtf8Printable(QString::number(m_rescanInterval / 1000.0) + " s");
        emit watchLimitReached(m_rootPath);
    }
}

void FileWatcher::forgetRescansBelow(const QString& directory)
{
    for (auto it = m_rescanned.begin(); it != m_rescanned.end();) {
        if (isAtOrBelow(it.key(), directory)) {
            m_unreadable.remove(it.key());
            it = m_rescanned.erase(it);
        } else {
            ++it;
        }
    }
    if (m_rescanned.isEmpty() && m_rescanTimer)
        m_rescanTimer->stop();
}

FileWatcher::TreeStamps FileWatcher::stampTree(const QString& directory)
{
    TreeStamps stamps;
    QDirIterator it(directory, listedEntries, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const bool isDir = info.isDir();
        stamps.insert(path, { isDir, isDir ? 0 : info.size(),
                              isDir ? 0 : info.lastModified().toMSecsSinceEpoch() });
    }
    return stamps;
}

bool FileWatcher::watchWhenReadable(const QString& directory)
{
    if (!m_unreadable.contains(directory) || !canList(directory))
        return false;
    // Watched from now on as a folder seen for the first time: it and each
    // folder below it are reported as changed, so that what changed there
    // while it could not be read is looked at (and the look at a folder the
    // sync noted as unreadable lists the cloud's side again). Left to the
    // rescan, the folder was never watched, and a change of nothing but its
    // permissions was reported by no one: the cloud's files there waited
    // for a restart of the client.
    forgetRescansBelow(directory);
    qWarning() << "FileWatcher: the folder can be read again and is watched:" << directory;
    addPath(directory, true);
    return true;
}

void FileWatcher::onUnwatchedEntryAttributesChanged(const QString& path)
{
    watchWhenReadable(path);
}

void FileWatcher::rescanUnwatched()
{
    bool files = false;
    bool folders = false;
    QStringList vanished;
    // The permissions' change may have gone unreported (the parent is not
    // watched either, or no event tells of it): each rescan looks too.
    QStringList readable;
    {
        QMutexLocker lock(&m_mutex);
        for (auto root = m_rescanned.begin(); root != m_rescanned.end(); ++root) {
            if (!isDirectory(root.key())) {
                vanished.append(root.key());
                continue;
            }
            if (m_unreadable.contains(root.key()) && canList(root.key())) {
                readable.append(root.key());
                continue;
            }
            const TreeStamps now = stampTree(root.key());
            const TreeStamps& before = root.value();
            auto folderChanged = [&](const QString& path) {
                m_folderChanges.insert(parentOf(path), 1);
                folders = true;
            };
            for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
                const auto old = before.constFind(it.key());
                if (old == before.constEnd()) {
                    folderChanged(it.key());
                } else if (!it.value().directory && !(old.value() == it.value())) {
                    m_fileChanges.insert(it.key(), 1);
                    files = true;
                }
            }
            for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
                if (!now.contains(it.key()))
                    folderChanged(it.key());
            }
            root.value() = now;
        }
    }
    for (const QString& root : qAsConst(readable))
        watchWhenReadable(root);
    for (const QString& root : qAsConst(vanished)) {
        // Gone with its tree: reported as a change of its parent, or as the
        // loss of the sync folder's root when that is what went.
        forgetRescansBelow(root);
        if (root == m_rootPath)
            ondirectoryChanged(root);
        else if (isAtOrBelow(parentOf(root), m_rootPath))
            ondirectoryChanged(parentOf(root));
    }
    if (files)
        scheduleFlush(true, true);
    if (folders)
        scheduleFlush(true, false);
}
