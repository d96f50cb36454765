#include "foundation/utils/utility.h"
#include "foundation/utils/constants.h"
#include "foundation/utils/foldermarker.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTextStream>

namespace {

const qint64 kChecksumBlockSize = 16384;

// The longest name a directory entry takes (NAME_MAX of Linux file systems).
const int kMaxNameBytes = 255;
// No locale's encoding takes more than four bytes for one UTF-16 unit: a name
// this short fits whatever the encoding, and is not encoded to be measured
// (asked some eighteen times for every file that comes down).
const int kAlwaysFitsUnits = kMaxNameBytes / 4;

bool fitsOnDisk(const QString& name)
{
    return name.size() <= kAlwaysFitsUnits || QFile::encodeName(name).size() <= kMaxNameBytes;
}

QString markerName(const QString& syncFolderName)
{
    return QV_FOLDER_ID_SUFFIX + QLatin1Char('_') + syncFolderName;
}

// A sync folder name ends up inside a file name; one holding a separator or
// NUL would place the marker somewhere else.
bool isUsableMarkerName(const QString& syncFolderName)
{
    return !syncFolderName.contains(QLatin1Char('/')) && !syncFolderName.contains(QChar(0));
}

const QDir::Filters kMarkerFolderFilter = QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot;

// The first line of a marker without its line end; empty when the marker is
// missing or unreadable.
QString markerLine(const QString& path)
{
    QFile marker(path);
    if (!marker.exists() || !marker.open(QIODevice::ReadOnly))
        return QString();
    QString firstLine = QString::fromUtf8(marker.readLine());
    marker.close();
    firstLine.remove(QLatin1Char('\n'));
    firstLine.remove(QLatin1Char('\r'));
    return firstLine;
}

} // namespace

bool Utility::isSafePathComponent(const QString& name)
{
    // A longer name cannot be made on the disk at all: every write of it
    // fails, so it is refused like any other name the disk cannot take.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
        && fitsOnDisk(name);
}

bool Utility::changeFileName(const QString& directory, const QString& oldName,
                             const QString& newName)
{
    const QString fullPath = oldName.isEmpty() ? directory : directory + QLatin1Char('/') + oldName;
    const int cut = fullPath.lastIndexOf(QLatin1Char('/'));
    const QString parentPath = cut < 0 ? QStringLiteral(".") : fullPath.left(cut);
    const QString currentName = fullPath.mid(cut + 1);

    qDebug().noquote() << "changeFileName, oldname: " + currentName + " - newName: " + newName;

    // The new name often comes from the cloud and the old relative path from a
    // snapshot: neither may move the item out of its folder.
    bool ok = Utility::isSafePathComponent(newName) && Utility::isSafePathComponent(currentName)
        && !oldName.split(QLatin1Char('/')).contains(QStringLiteral(".."));
    if (ok) {
        QDir parent(parentPath);
        ok = parent.exists() && parent.rename(currentName, newName);
    }
    qDebug().noquote() << "changeFileName: " + QString(ok ? "true" : "false");
    return ok;
}

QString Utility::fileChecksum(const QString& path, qint64 partSize, QString* fullChecksum)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (info.isDir()) {
        // A folder has no content to hash; its creation time stands in for it.
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.metadataChangeTime();
        return created.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();

    QCryptographicHash whole(QCryptographicHash::Md5);
    QCryptographicHash part(QCryptographicHash::Md5);
    char buffer[kChecksumBlockSize];
    bool partOpen = partSize != -1;
    QString partChecksum;
    bool partTaken = false;
    qint64 readSoFar = 0;

    while (!file.atEnd()) {
        qint64 wanted = kChecksumBlockSize;
        bool closesPart = false;
        if (partOpen && readSoFar + kChecksumBlockSize > partSize) {
            wanted = partSize - readSoFar;
            closesPart = true;
        }
        const qint64 got = file.read(buffer, wanted);
        if (got < 0) {
            file.close();
            return QString();
        }
        whole.addData(buffer, int(got));
        if (partOpen)
            part.addData(buffer, int(got));
        readSoFar += got;
        if (closesPart) {
            partChecksum = QString::fromLatin1(part.result().toHex());
            partOpen = false;
            partTaken = true;
            if (!fullChecksum)
                break;
        }
    }
    file.close();

    const QString wholeChecksum = QString::fromLatin1(whole.result().toHex());
    if (fullChecksum)
        *fullChecksum = wholeChecksum;
    return partTaken ? partChecksum : wholeChecksum;
}

int Utility::setFileCreatedTime(const QString& path, const QDateTime& created,
                                const QDateTime& modified)
{
    // The platform offers no way to set a creation time; downloads keep the
    // times the file system gives them.
    Q_UNUSED(path)
    Q_UNUSED(created)
    Q_UNUSED(modified)
    return 0;
}

bool Utility::createLocalFolderIdFile(const QString& folder, const QString& folderId,
                                      const QString& syncFolderName)
{
    const QString path = folder + QLatin1Char('/') + markerName(syncFolderName);
    QFile file(path);
    if (!isUsableMarkerName(syncFolderName)
        || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Could not create file %s" << path;
        return false;
    }
    QTextStream out(&file);
    // The reader decodes UTF-8; the locale's encoding could differ.
    out.setCodec("UTF-8");
    out << folderId << "\n";
    out.flush();
    file.close();
    return true;
}

QString Utility::readLocalFolderIdFile(const QString& parent, const QString& folderId,
                                       const QString& syncFolderName)
{
    QString parentPath = parent;
    if (parentPath.endsWith(QLatin1Char('/')))
        parentPath.chop(1);
    QDir parentDir(parentPath);
    if (!parentDir.exists() || !isUsableMarkerName(syncFolderName))
        return QString();

    const QStringList children = parentDir.entryList(kMarkerFolderFilter, QDir::Unsorted);
    for (const QString& child : children) {
        const QString firstLine = markerLine(parentPath + QLatin1Char('/') + child + QLatin1Char('/')
                                             + markerName(syncFolderName));
        if (!firstLine.isEmpty() && firstLine == folderId)
            return child;
    }
    return QString();
}

QString FolderMarker::folderIdIn(const QString& folder, const QString& syncFolderName)
{
    if (!isUsableMarkerName(syncFolderName))
        return QString();
    return markerLine(folder + QLatin1Char('/') + markerName(syncFolderName));
}

bool FolderMarker::anyIn(const QString& folder)
{
    const QString pattern = QV_FOLDER_ID_SUFFIX + QStringLiteral("_*");
    return !QDir(folder).entryList(QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

bool FolderMarker::marksAnotherFolder(const QString& folder, const QString& folderId,
                                      const QString& syncFolderName)
{
    const QString found = folderIdIn(folder, syncFolderName);
    return !found.isEmpty() && found != folderId;
}

namespace {

QMutex goingMutex;
QStringList goingFolders;

// Whether path is a folder set going, or lies inside one.
bool isGoing(const QString& path)
{
    QMutexLocker lock(&goingMutex);
    for (const QString& going : qAsConst(goingFolders)) {
        if (path == going || path.startsWith(going.endsWith(QLatin1Char('/')) ? going : going + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

void FolderMarker::setGoing(const QString& folder)
{
    if (folder.isEmpty())
        return;
    QMutexLocker lock(&goingMutex);
    goingFolders.append(QDir::cleanPath(folder));
}

void FolderMarker::setGone(const QString& folder)
{
    QMutexLocker lock(&goingMutex);
    goingFolders.removeOne(QDir::cleanPath(folder));
}

QString FolderMarker::foreignMarkAt(const QString& folder, const QString& syncFolderName,
                                   const QString& folderId)
{
    const QString at = QDir::cleanPath(folder);
    if (folder.isEmpty() || !QFileInfo(at).isDir())
        return QString();
    const QString own = folderIdIn(at, syncFolderName);
    if (!own.isEmpty())
        return folderId.isEmpty() || own == folderId ? QString() : at;
    auto marked = [](const QString& path) { return anyIn(path) && !isGoing(path); };
    if (marked(at))
        return at;
    // Inside a folder another pairing syncs.
    for (QDir up(at); up.cdUp();) {
        if (marked(up.path()))
            return up.path();
        if (up.isRoot())
            break;
    }
    // Around one: its root or any folder of it is marked. Links are not
    // followed (the run does not follow them either).
    constexpr int kFoldersLooked = 20000;
    int looked = 0;
    QDirIterator inside(at, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
    while (inside.hasNext() && looked++ < kFoldersLooked) {
        const QString path = inside.next();
        if (marked(path))
            return path;
    }
    return QString();
}

void Utility::removeLocalFolderIdFiles(const QString& folder, const QString& syncFolderName,
                                       bool recursive)
{
    QDir dir(folder);
    if (!dir.exists() || !isUsableMarkerName(syncFolderName))
        return;
    QFile::remove(folder + QLatin1Char('/') + markerName(syncFolderName));
    if (!recursive)
        return;
    const QFileInfoList children = dir.entryInfoList(kMarkerFolderFilter, QDir::Unsorted);
    for (const QFileInfo& child : children)
        removeLocalFolderIdFiles(child.absoluteFilePath(), syncFolderName, true);
}
