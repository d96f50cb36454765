/*
 * Moves one file into a freedesktop.org-style trash with a single rename and no copying, so the
 * trash must lie on the file's own device. moveToTrashcan picks a trash, makes its "files" and
 * "info" folders, claims a free name by creating the info file, and then renames the file to that
 * name. The info file has to come first, because its exclusive creation is what claims the name;
 * it is removed again when the rename fails.
 */
#include "foundation/utils/trashcan.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameDevice(const QString& a, const QString& b)
{
    // The file is examined with lstat because rename moves a link itself, not its target; the
    // trash folder is followed, since files end up where it really lies. A path that cannot be
    // examined counts as another device.
    struct stat sa, sb;
    if (::lstat(QFile::encodeName(a).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev;
}

bool makePrivateDir(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    // The second isDir check accepts a folder that someone else made after the first one. mkdir
    // creates one level only, so the parent must exist already.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}

// The trash that can take a file by a rename: the home trash on the home's
// device, else the per-user trash at the top of the file's own device.
// topdir is set (and the recorded path is relative to it) for the latter.
QString trashFor(const QString& absolute, QString& topdir)
{
    const QString home = Trashcan::homeTrashPath();
    QDir().mkpath(QFileInfo(home).path());
    if (makePrivateDir(home) && sameDevice(absolute, home)) {
        topdir.clear();
        return home;
    }
    const QString root = QStorageInfo(QFileInfo(absolute).path()).rootPath();
    if (root.isEmpty())
        return QString();
    topdir = root;
    QString trash = root;
    // The root "/" already ends in a slash, while a mount such as "/mnt/usb" does not and gives
    // "/mnt/usb/.Trash-1000" for user id 1000.
    if (!trash.endsWith(QLatin1Char('/')))
        trash += QLatin1Char('/');
    trash += QStringLiteral(".Trash-") + QString::number(::getuid());
    if (!makePrivateDir(trash) || !sameDevice(absolute, trash))
        return QString();
    return trash;
}

QString infoText(const QString& recordedPath)
{
    // Encoding keeps the path on one line whatever the name holds: a line feed becomes %0A, and "a
    // b/c" becomes "a%20b/c" with its slash kept.
    return QStringLiteral("[Trash Info]\nPath=")
        + QString::fromLatin1(QUrl::toPercentEncoding(recordedPath, "/"))
        + QStringLiteral("\nDeletionDate=")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"))
        + QLatin1Char('\n');
}

// Reserves a name in the trash by creating its info file exclusively, so two
// removals of equally named files never take the same name.
QString reserveName(const QString& trash, const QString& fileName, const QString& recordedPath)
{
    // The number goes before the last extension: a second "report.txt" becomes "report.2.txt". A
    // leading dot starts no extension, so ".profile" becomes ".profile.2".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    const QByteArray text = infoText(recordedPath).toUtf8();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? fileName
                                         : stem + QLatin1Char('.') + QString::number(n) + extension;
        const QString info = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        const int fd = ::open(QFile::encodeName(info).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            // Only a taken name is worth another number; other errors, such as a full disk, end
            // the search.
            if (errno == EEXIST)
                continue;
            return QString();
        }
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        if (!written) {
            QFile::remove(info);
            return QString();
        }
        return candidate;
    }
    return QString();
}

} // namespace

QString Trashcan::homeTrashPath()
{
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/Trash");
}

bool Trashcan::moveToTrashcan(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, which can still be moved.
    if (!info.exists() && !info.isSymLink()) {
        qDebug() << "File doesnt exists, cant move to trash";
        return false;
    }
    if (info.isDir() && !info.isSymLink())
        return false;

    const QString absolute = info.absoluteFilePath();
    QString topdir;
    const QString trash = trashFor(absolute, topdir);
    if (trash.isEmpty() || !makePrivateDir(trash + QStringLiteral("/files"))
        || !makePrivateDir(trash + QStringLiteral("/info"))) {
        qWarning() << "Trashcan: no trash can take" << absolute;
        return false;
    }
    // For "/mnt/usb/docs/a.txt" on the device mounted at "/mnt/usb" this records "docs/a.txt",
    // which stays right when the device is mounted elsewhere.
    const QString recorded = topdir.isEmpty() ? absolute : QDir(topdir).relativeFilePath(absolute);
    const QString name = reserveName(trash, info.fileName(), recorded);
    if (name.isEmpty()) {
        qWarning() << "Trashcan: cannot write an info file for" << absolute;
        return false;
    }
    const QString target = trash + QStringLiteral("/files/") + name;
    if (::rename(QFile::encodeName(absolute).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        qWarning() << "Trashcan: cannot move" << absolute << "to the trash";
        return false;
    }
    return true;
}
