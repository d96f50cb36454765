#include "foundation/utils/filesystemwatcher.h"

#include "foundation/utils/inotifywatcher.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

FileSystemWatcher::FileSystemWatcher(int id, QObject* parent) : QObject(parent), m_id(id)
{
    setUpPlatformWatcher();
}

FileSystemWatcher::FileSystemWatcher(QObject* parent) : FileSystemWatcher(0, parent) {}

FileSystemWatcher::~FileSystemWatcher() = default;

void FileSystemWatcher::setUpPlatformWatcher()
{
    if (m_platformWatcher)
        return;
    m_platformWatcher = new InotifyWatcher(this);
    connect(m_platformWatcher, &InotifyWatcher::changed, this, &FileSystemWatcher::onPlatformChange);
    connect(m_platformWatcher, &InotifyWatcher::overflowed, this, &FileSystemWatcher::onPlatformOverflow);
}

QString FileSystemWatcher::directoryOf(const QString& filePath)
{
    const int cut = filePath.lastIndexOf('/');
    if (cut < 0)
        return QStringLiteral(".");
    return cut == 0 ? QStringLiteral("/") : filePath.left(cut);
}

bool FileSystemWatcher::isDirectChild(const QString& path, const QString& folder)
{
    const int size = folder.size();
    return size > 0 && path.size() > size + 1 && path.at(size) == QLatin1Char('/') && path.startsWith(folder)
           && path.indexOf(QLatin1Char('/'), size + 1) < 0;
}

bool FileSystemWatcher::withinLimit(const QString& path, bool directory, int justMade)
{
    const qint64 watched = qint64(m_fileEntries.size()) + qint64(m_directoryEntries.size()) - justMade;
    if (quint64(watched) < m_handleLimit / 2)
        return true;
    const char* format = directory
                             ? "Directory %s is not watched: Too many file handles are already open (max is %u)."
                             : "File %s is not watched: Too many file handles are already open (max is %u).";
    qWarning(format, QFile::encodeName(path).constData(), unsigned(m_handleLimit));
    m_lastError = LimitReached;
    return false;
}

bool FileSystemWatcher::holdDirectory(const QString& directory)
{
    int& holds = m_holds[directory];
    if (holds > 0 && m_platformWatcher->watches(directory)) {
        ++holds;
        return true;
    }
    const int error = m_platformWatcher->addDirectory(directory);
    if (error != 0) {
        if (holds == 0)
            m_holds.remove(directory);
        m_lastError = error;
        return false;
    }
    ++holds;
    return true;
}

void FileSystemWatcher::releaseDirectory(const QString& directory)
{
    const auto it = m_holds.find(directory);
    if (it == m_holds.end())
        return;
    if (--it.value() > 0)
        return;
    m_holds.erase(it);
    m_platformWatcher->removeDirectory(directory);
}

bool FileSystemWatcher::addFiles(const QStringList& paths, WatchMode mode)
{
    return add(paths, mode, false);
}

bool FileSystemWatcher::addDirectories(const QStringList& paths, WatchMode mode)
{
    return add(paths, mode, true);
}

bool FileSystemWatcher::add(const QStringList& paths, WatchMode mode, bool directories)
{
    QHash<QString, WatchEntry>& entries = directories ? m_directoryEntries : m_fileEntries;
    m_lastError = 0;
    // The entries this call starts carry its number (0 means none).
    if (++m_addCalls == 0)
        ++m_addCalls;
    const quint32 call = m_addCalls;
    // The files of one folder come together: their folder is worked out
    // once, and its hold counted up in place for each file after the first
    // (nothing else touches the holds until the folder changes). A large
    // tree's set-up then costs one entry per file and nothing more.
    QString lastFolder;
    int* lastFolderHolds = nullptr;

    for (const QString& path : paths) {
        if (!directories && !isDirectChild(path, lastFolder)) {
            lastFolder = directoryOf(path);
            lastFolderHolds = nullptr;
        }
        const QString& folder = directories ? path : lastFolder;
        // One lookup finds the entry or makes it.
        const int known = entries.size();
        WatchEntry& entry = entries[path];
        if (entries.size() == known) {
            // A path watched before this call is left as it is; one that
            // this call started watching is counted again.
            const bool startedHere = entry.startedBy == call;
            if (!startedHere && m_platformWatcher->watches(folder))
                continue;
            if (!withinLimit(path, directories, 0))
                return false;
            if (!startedHere) {
                // Held, but the system dropped the watch (the folder went
                // and came back): the same watch again, counted as before.
                const int error = m_platformWatcher->addDirectory(folder);
                if (error != 0) {
                    m_lastError = error;
                    return false;
                }
                continue;
            }
            entry.mode = mode;
            entry.modified = mode == WatchModificationTime ? QFileInfo(path).lastModified() : QDateTime();
            ++entry.uses;
            continue;
        }
        if (!withinLimit(path, directories, 1)) {
            entries.remove(path);
            return false;
        }
        if (lastFolderHolds) {
            ++*lastFolderHolds;
        } else {
            if (!holdDirectory(folder)) {
                entries.remove(path);
                return false;
            }
            if (!directories)
                lastFolderHolds = &m_holds[folder];
        }
        entry.mode = mode;
        entry.uses = 1;
        entry.startedBy = call;
        // Only the time filter reads the time; skipping the lookup keeps a
        // large tree's set-up to one directory listing per folder.
        if (mode == WatchModificationTime)
            entry.modified = QFileInfo(path).lastModified();
    }
    return true;
}

QStringList FileSystemWatcher::removeFiles(const QStringList& paths)
{
    return remove(paths, false);
}

QStringList FileSystemWatcher::removeDirectories(const QStringList& paths)
{
    return remove(paths, true);
}

QStringList FileSystemWatcher::remove(const QStringList& paths, bool directories)
{
    QHash<QString, WatchEntry>& entries = directories ? m_directoryEntries : m_fileEntries;
    QStringList notHeld;
    for (const QString& path : paths) {
        const auto found = entries.find(path);
        if (found == entries.end()) {
            notHeld.append(path);
            continue;
        }
        if (found->uses > 1) {
            // Handed in more often than taken out: still watched.
            --found->uses;
            continue;
        }
        entries.erase(found);
        releaseDirectory(directories ? path : directoryOf(path));
    }
    return notHeld;
}

bool FileSystemWatcher::isWatchedEntry(const QHash<QString, WatchEntry>& entries, const QString& path)
{
    const auto found = entries.constFind(path);
    return found != entries.constEnd() && found->uses > 0;
}

bool FileSystemWatcher::watchesFile(const QString& path) const
{
    return isWatchedEntry(m_fileEntries, path) && m_platformWatcher
           && m_platformWatcher->watches(directoryOf(path));
}

bool FileSystemWatcher::watchesDirectory(const QString& path) const
{
    return isWatchedEntry(m_directoryEntries, path) && m_platformWatcher && m_platformWatcher->watches(path);
}

QStringList FileSystemWatcher::watchedOf(const QHash<QString, WatchEntry>& entries, bool directories) const
{
    QStringList list;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (directories ? watchesDirectory(it.key()) : watchesFile(it.key()))
            list.append(it.key());
    }
    return list;
}

QStringList FileSystemWatcher::files() const
{
    return watchedOf(m_fileEntries, false);
}

QStringList FileSystemWatcher::directories() const
{
    return watchedOf(m_directoryEntries, true);
}

void FileSystemWatcher::releaseAll()
{
    const QStringList held = m_holds.keys();
    for (const QString& directory : held)
        m_platformWatcher->removeDirectory(directory);
    m_holds.clear();
    m_fileEntries.clear();
    m_directoryEntries.clear();
}

void FileSystemWatcher::pathsBelow(const QString& directory, QStringList& directories, QStringList& files) const
{
    const QString prefix = directory.endsWith('/') ? directory : directory + '/';
    for (auto it = m_directoryEntries.constBegin(); it != m_directoryEntries.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            directories.append(it.key());
    }
    for (auto it = m_fileEntries.constBegin(); it != m_fileEntries.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            files.append(it.key());
    }
}

int FileSystemWatcher::platformWatchCount() const
{
    return m_platformWatcher ? m_platformWatcher->watchCount() : 0;
}

void FileSystemWatcher::onPlatformChange(const QString& directory, const QString& name, int changes)
{
    if (name.isEmpty()) {
        if (changes & (InotifyWatcher::SelfChanged | InotifyWatcher::SelfGone))
            slotDirectoryChanged(directory);
        return;
    }
    // Entries appearing, vanishing or moving change the directory; anything
    // that happens to a watched file's name changes that file.
    const int structural = InotifyWatcher::EntryCreated | InotifyWatcher::EntryRemoved
                           | InotifyWatcher::EntryMovedOut | InotifyWatcher::EntryMovedIn;
    if (changes & structural)
        slotDirectoryChanged(directory);
    const QString child = directory.endsWith('/') ? directory + name : directory + '/' + name;
    if (m_fileEntries.contains(child)) {
        slotFileChanged(child);
        return;
    }
    if ((changes & InotifyWatcher::EntryAttributes) && !m_directoryEntries.contains(child))
        emit unwatchedEntryAttributesChanged(child);
    if ((changes & InotifyWatcher::EntryWritten) && !(changes & structural)
        && !name.startsWith(QLatin1Char('.'))) {
        // A file written in place that nobody asked to watch by name (one
        // renamed aside, or not looked at since the start) changed all the
        // same: its folder is reported, so that a look at the folder finds
        // it. Hidden entries are never synced, and the client's own
        // markers are hidden.
        slotDirectoryChanged(directory);
    }
}

void FileSystemWatcher::onPlatformOverflow()
{
    // Events were lost: every watched directory may have changed.
    qWarning() << "FileSystemWatcher: change events were lost; every watched folder is looked at again";
    const QStringList watched = directories();
    for (const QString& directory : watched)
        emit directoryChanged(directory);
}

namespace {

// Whether a change of path passes its entry's mode; a time filter takes the
// new time when it passes.
bool passes(FileSystemWatcher::WatchEntry& entry, const QString& path)
{
    if (entry.mode == FileSystemWatcher::WatchEveryChange)
        return true;
    const QFileInfo info(path);
    const QDateTime now = info.exists() ? info.lastModified() : QDateTime();
    if (now == entry.modified)
        return false;
    entry.modified = now;
    return true;
}

} // namespace

void FileSystemWatcher::slotFileChanged(const QString& path)
{
    const auto it = m_fileEntries.find(path);
    if (it != m_fileEntries.end() && passes(it.value(), path))
        emit fileChanged(path);
}

void FileSystemWatcher::slotDirectoryChanged(const QString& path)
{
    const auto it = m_directoryEntries.find(path);
    if (it != m_directoryEntries.end() && passes(it.value(), path))
        emit directoryChanged(path);
}
