// The checked join of local paths that hold names from the cloud.

#include "foundation/utils/utility.h"

#include <QDebug>

namespace {

bool allSafe(const QStringList& segments, bool logRefusal)
{
    for (const QString& segment : segments) {
        if (!Utility::isSafePathComponent(segment)) {
            if (logRefusal)
                qWarning() << "Local path refused, unsafe name:" << segment;
            return false;
        }
    }
    return true;
}

QString withoutTrailingSlash(const QString& base)
{
    QString result = base;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

} // namespace

bool Utility::joinLocalPath(const QString& base, const QStringList& segments, QString* joined)
{
    if (joined)
        joined->clear();
    // Without a base the result would be a path somewhere else entirely.
    if (base.isEmpty() || !allSafe(segments, true))
        return false;
    QString result = withoutTrailingSlash(base);
    for (const QString& segment : segments) {
        if (!result.endsWith(QLatin1Char('/')))
            result += QLatin1Char('/');
        result += segment;
    }
    if (joined)
        *joined = result;
    return true;
}

bool Utility::joinLocalPath(const QString& base, const QString& relativePath, QString* joined)
{
    const QStringList segments = relativePath.isEmpty()
                                     ? QStringList()
                                     : relativePath.split(QLatin1Char('/'));
    return joinLocalPath(base, segments, joined);
}

bool Utility::joinRelativePath(const QString& parentPath, const QString& name, QString* joined)
{
    if (joined)
        joined->clear();
    QStringList segments = parentPath.isEmpty() ? QStringList()
                                                : parentPath.split(QLatin1Char('/'));
    segments << name;
    // Not logged here: the caller records the refused name as its failed
    // item, once, instead of a line on every analysis.
    if (!allSafe(segments, false))
        return false;
    const QString result = segments.join(QLatin1Char('/'));
    if (joined)
        *joined = result;
    return true;
}
