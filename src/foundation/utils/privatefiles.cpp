/*
 * Narrows the modes of the program's own folders and files. Each mode change goes through setMode,
 * which looks at what is on the disk first and reports nothing back. At start each folder is made
 * before its tree is walked, since the walk skips a folder that does not exist.
 */
#include "foundation/utils/privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const mode_t kFolderMode = 0700;
const mode_t kFileMode = 0600;

// chmod without following a link: lstat first, and only real folders and
// regular files are changed.
void setMode(const QString& path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return;
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return;
    const mode_t wanted = folder ? kFolderMode : kFileMode;
    // The mask drops the file type bits: a file at 0644 differs from 0600 and is changed, one at
    // 0600 is left alone.
    if ((info.st_mode & 07777) != wanted)
        ::chmod(name.constData(), wanted);
}

bool holdsFolderMarker(const QDir& dir)
{
    // The marker's name starts with a dot, so it is listed only with QDir::Hidden.
    return !dir.entryList(QStringList{QStringLiteral(".qvfid*")}, QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

// The starting folder has depth 0, so level 8 is still changed and level 9 is not. Both tests come
// before setMode, so a marked folder keeps its own mode too.
void makeTreeBelow(const QString& path, int depth)
{
    const QDir dir(path);
    // Deeper than any folder of ours: not ours to change.
    if (depth > 8 || holdsFolderMarker(dir))
        return;
    setMode(path, true);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Tested first because isDir and isFile answer for a link's target.
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            makeTreeBelow(entry.filePath(), depth + 1);
        else if (entry.isFile())
            setMode(entry.filePath(), false);
    }
}

} // namespace

namespace PrivateFiles {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString settingsFolder()
{
    // Without an organisation the settings file sits in the shared
    // configuration folder itself, which is not ours.
    if (QCoreApplication::organizationName().isEmpty())
        return QString();
    const QFileInfo file(QSettings().fileName());
    // With organisation Org, Org/App.conf passes; a file directly in the shared folder gives a
    // null string.
    if (file.absoluteDir().dirName() != QCoreApplication::organizationName())
        return QString();
    return file.absolutePath();
}

bool makeFolder(const QString& path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    setMode(path, true);
    return true;
}

void makeFile(const QString& path)
{
    if (!path.isEmpty())
        setMode(path, false);
}

bool createFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    // Without O_TRUNC an existing file keeps its content; O_NOFOLLOW makes a link fail.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return false;
    ::close(fd);
    // The mode given to open counts only for a new file.
    setMode(path, false);
    return true;
}

void makeTree(const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        makeTreeBelow(folder, 0);
}

void secureAtStart()
{
    for (const QString& folder : {dataFolder(), settingsFolder()}) {
        if (folder.isEmpty())
            continue;
        makeFolder(folder);
        makeTree(folder);
    }
}

} // namespace PrivateFiles
