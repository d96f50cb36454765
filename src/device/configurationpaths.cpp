/*
 * Judges a local path twice with the same bounds test: first as cleaned text, then by where the
 * part that exists really lies. The home folder is the outer bound. The standard config, data and
 * cache locations are cut out of it, and a path that contains one of them fails just like a path
 * inside one. The disk is only looked at, never changed.
 */
#include "device/configurationpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

bool isInside(const QString& path, const QString& base)
{
    // The added "/" keeps "/home/annex" from counting as inside "/home/ann". Both paths must come
    // without a trailing slash.
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

QStringList protectedLocations()
{
    static const QStandardPaths::StandardLocation kinds[] = {
        QStandardPaths::AppConfigLocation,  QStandardPaths::AppDataLocation,
        QStandardPaths::AppLocalDataLocation, QStandardPaths::ConfigLocation,
        QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
        QStandardPaths::CacheLocation,      QStandardPaths::GenericCacheLocation,
    };
    QStringList out;
    for (QStandardPaths::StandardLocation kind : kinds) {
        const QString location = QStandardPaths::writableLocation(kind);
        if (location.isEmpty())
            continue;
        out.append(QDir::cleanPath(location));
        // The link-free form is listed as well, because the second pass compares resolved paths.
        // It is empty while the location does not exist.
        const QString real = QFileInfo(location).canonicalFilePath();
        if (!real.isEmpty())
            out.append(real);
    }
    return out;
}

// Strictly under home, and neither in nor around a protected location.
bool isWithinBounds(const QString& clean, const QString& home)
{
    if (clean == home || !isInside(clean, home))
        return false;
    for (const QString& location : protectedLocations()) {
        if (isInside(clean, location) || isInside(location, clean))
            return false;
    }
    return true;
}

} // namespace

namespace ConfigurationPaths {

bool isAcceptedLocalPath(const QString& path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : segments) {
        // Covers "." and ".." as well as hidden folders such as ".ssh".
        if (segment.startsWith(QLatin1Char('.')))
            return false;
    }
    // Cleaning drops doubled and trailing slashes, which the prefix comparison in isInside relies
    // on.
    const QString clean = QDir::cleanPath(path);
    if (!isWithinBounds(clean, QDir::cleanPath(QDir::homePath())))
        return false;
    // A link on the way may lead elsewhere: the part that exists is judged
    // where it really is.
    QString existing = clean;
    // With only "/home/ann" on disk, "/home/ann/new/sub" climbs to "/home/ann", and "/new/sub" is
    // put back behind its resolved place. A missing path has no canonical form, hence the climb.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/"))
        existing = QFileInfo(existing).path();
    const QString real = QFileInfo(existing).canonicalFilePath() + clean.mid(existing.size());
    const QString realHome = QDir(QDir::homePath()).canonicalPath();
    return !realHome.isEmpty() && isWithinBounds(QDir::cleanPath(real), realHome);
}

QString lastComponent(const QString& cloudPath)
{
    // Without a "/" the index is -1, so the whole text is returned; "a/b/" gives an empty text.
    return cloudPath.mid(cloudPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString picturesPath(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QLatin1Char('/') + name;
}

} // namespace ConfigurationPaths
