/*
 * Builds and takes apart "/"-separated paths as text, leaving the judgement of segments to the
 * joins in Utility. A refused path comes back as an empty text, which callers must test before
 * using it. Only cloudItemPath leaves a trace, a failure recorded in the folder.
 */
#include "engine/controllers/analyzerpaths.h"

#include "foundation/utils/localplace.h"
#include "foundation/utils/utility.h"
#include "records/syncfolder/syncfolder.h"

#include <QStringList>

namespace AnalyzerPaths {

QString checkedJoin(const QString& root, const QString& relative)
{
    // An item is never the root itself.
    QString joined;
    if (relative.isEmpty() || !Utility::joinLocalPath(root, relative, &joined))
        return QString();
    return joined;
}

bool cloudItemPath(SyncFolder* folder, const QString& parentPath, const QString& name, QString* path,
                   bool* newFailure)
{
    // The join must come first, since the link test reads the path it wrote.
    if (Utility::joinRelativePath(parentPath, name, path) && !LocalPlace::isLink(folder->localPath(), *path))
        return true;
    // After a link refusal the joined path is still in here, so it is emptied.
    path->clear();
    const QString shown = parentPath.isEmpty() ? name : parentPath + QLatin1Char('/') + name;
    const bool added = folder->addFailure(shown, SyncPlanFailure::OtherReason);
    if (newFailure)
        *newFailure = added;
    return false;
}

QString withLastSegment(const QString& path, const QString& name)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : path.left(slash + 1) + name;
}

QString relativeTo(const QString& root, const QString& absolute)
{
    // With the slash, root "/r" matches neither itself nor "/r2/a".
    const QString prefix = root + QLatin1Char('/');
    if (!absolute.startsWith(prefix))
        return QString();
    return absolute.mid(prefix.size());
}

QString safeNamePart(const QString& text)
{
    QString part = text;
    part.replace(QLatin1Char('/'), QLatin1Char('_'));
    part.replace(QChar(0), QLatin1Char('_'));
    part.replace(Utility::illegalChars, QStringLiteral("_"));
    // Dots go last: "../x" has become ".._x" by now and ends as "_x". A text of dots alone ends up
    // empty.
    while (part.startsWith(QLatin1Char('.')))
        part.remove(0, 1);
    return part;
}

bool isNotForTheCloud(const QString& name)
{
    if (name.startsWith(QLatin1Char('.')))
        return true;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // Only the text from the last dot counts, so "a.cse" matches and "a.cse.txt" does not. The
    // staging ending is compared as a prefix, so more characters may follow it.
    const QStringRef ending = name.midRef(dot);
    return ending.startsWith(QLatin1String(".parts_downloading_qvs")) || ending == QLatin1String(".cse")
        || ending == QLatin1String(".csc");
}

} // namespace AnalyzerPaths
