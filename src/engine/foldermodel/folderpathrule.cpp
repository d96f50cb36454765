/*
 * Settles where a sync folder may lie on this computer by comparing paths as lists of components.
 * clean() and components() bring paths into one form, and relativePath() tells outside, same and
 * below apart for the searches built on it. check() walks the listed folders, refuses or asks the
 * user, and hands over replaced folders at the end, while freePath() proposes a path without
 * asking anybody. Comparisons work on the text alone, except in rootPathLeadsTo(), which follows
 * links on disk.
 */
#include "engine/foldermodel/folderpathrule.h"

#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kDefaultFolderName = QStringLiteral("Quorvel");

bool isFollowedShare(const SyncFolder* folder)
{
    return folder->folderType() == 2;
}

} // namespace

QString FolderPathRule::messageTitle(Message message)
{
    switch (message) {
    case TwoDefaultFolders:
    case InsideDefaultFolder:
    case DefaultFolderInside:
        return tr("Quorvel folder error");
    case SamePath:
        return tr("Error while adding folder");
    case InsideSyncFolder:
    case SyncFolderInside:
        return tr("Error with sync folder");
    }
    return QString();
}

QString FolderPathRule::messageText(Message message)
{
    // The source texts are also the keys of their translations, looked up in the TabController
    // context. Changing even the blank after a line break loses the translation until the
    // catalogues are updated.
    switch (message) {
    case TwoDefaultFolders:
        return tr("You can't have two Quorvel Syncfolders");
    case SamePath:
        return tr("You can't have two Syncfolders with the same path");
    case InsideDefaultFolder:
        return tr("You can't have a sync folder within the Quorvel folder");
    case InsideSyncFolder:
        return tr("You can't have a sync folder within a sync folder.\nDo you want to remove the "
                  "previous folder and make this the sync folder instead?");
    case DefaultFolderInside:
        return tr("You can't have the Quorvel folder within a sync folder");
    case SyncFolderInside:
        return tr("You can't have a sync folder within a sync folder.\n Do you want to remove the "
                  "underlying folder and make this the sync folder instead?");
    }
    return QString();
}

QString FolderPathRule::inTheWayText(const QString& listedPath)
{
    return tr("The folder in the way: \"%1\"").arg(QDir::toNativeSeparators(clean(listedPath)));
}

// ask is called without a test for an empty function, and so is remove once a folder is to be
// replaced, so callers pass both.
bool FolderPathRule::check(const QString& path, const QString& name,
                           const QList<SyncFolder*>& folders, const Ask& ask,
                           const Remove& remove)
{
    QList<SyncFolder*> replaced;
    for (SyncFolder* folder : folders) {
        if (!folder || folder->localPath().isEmpty())
            continue;
        const QString listed = folder->localPath();
        auto text = [&listed](Message message) {
            return messageText(message) + QStringLiteral("\n\n") + inTheWayText(listed);
        };
        // Shows a box without Cancel and returns false whatever ask answers, so that each refusal
        // can leave check() in one statement.
        auto refuse = [&](Message message) {
            ask(messageTitle(message), text(message), false);
            return false;
        };
        if (samePath(listed, path)) {
            // It is enough that either side is the default folder: the new one by its name, or the
            // listed one by its flag.
            if (name == kDefaultFolderName || folder->isQuorvelFolder())
                return refuse(TwoDefaultFolders);
            if (!folder->isSuggested())
                return refuse(SamePath);
            continue;
        }
        // Both nesting branches either refuse or set the question, and the last branch moves on,
        // so it is never read unset.
        Message question;
        if (isInside(path, listed)) {
            if (folder->name() == kDefaultFolderName)
                return refuse(InsideDefaultFolder);
            question = InsideSyncFolder;
        } else if (isInside(listed, path)) {
            if (folder->name() == kDefaultFolderName && folder->isQuorvelFolder())
                return refuse(DefaultFolderInside);
            question = SyncFolderInside;
        } else {
            continue;
        }
        if (folder->isSuggested())
            continue;
        // Cancel ends the whole check, and folders agreed to earlier in the loop stay as they are.
        if (!ask(messageTitle(question), text(question), true))
            return false;
        replaced.append(folder);
    }
    // Removal waits for the end of the loop: if the user agrees to replace one folder and a later
    // one refuses, nothing has been removed. It also keeps a remover that changes the caller's
    // list from disturbing the loop over it.
    for (SyncFolder* folder : replaced)
        remove(folder);
    return true;
}

QString FolderPathRule::clean(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // This works on the text only: "/home/u/Docs//a/.." becomes "/home/u/Docs" without a look at
    // the disk, and links are not resolved.
    return QDir::cleanPath(path);
}

QStringList FolderPathRule::components(const QString& path)
{
    const QString cleaned = clean(path);
    QStringList parts = cleaned.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The split drops the leading separator, so the root is put back as a component of its own.
    // Without it "/home/u" and "home/u" would both be {"home", "u"} and count as the same path.
    if (cleaned.startsWith(QLatin1Char('/')))
        parts.prepend(QStringLiteral("/"));
    return parts;
}

bool FolderPathRule::samePath(const QString& a, const QString& b)
{
    // An empty path equals nothing, not even another empty one, so a folder without a local path
    // cannot match.
    return !a.isEmpty() && !b.isEmpty() && components(a) == components(b);
}

bool FolderPathRule::isInside(const QString& path, const QString& folder)
{
    const QString relative = relativePath(path, folder);
    // isEmpty() is true both for the null string (outside) and for "" (the folder itself), which
    // makes this strictly below. Callers that want to include the folder itself test isNull(), as
    // holdingFolder() does.
    return !relative.isEmpty();
}

QString FolderPathRule::relativePath(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return QString();
    const QStringList inner = components(path);
    const QStringList outer = components(folder);
    // Besides settling the answer for a shorter path, this keeps inner.at(i) within range in the
    // loop.
    if (inner.size() < outer.size())
        return QString();
    for (int i = 0; i < outer.size(); ++i) {
        if (inner.at(i) != outer.at(i))
            return QString();
    }
    if (inner.size() == outer.size())
        return QStringLiteral(""); // the folder itself: empty, not null
    // For "/home/u/Docs/a/b.txt" in "/home/u/Docs" the four components "/", "home", "u" and "Docs"
    // are skipped, leaving "a/b.txt".
    return inner.mid(outer.size()).join(QLatin1Char('/'));
}

QString FolderPathRule::lastName(const QString& path)
{
    const QStringList parts = components(path);
    if (parts.isEmpty() || parts.last() == QLatin1String("/"))
        return QString();
    return parts.last();
}

bool FolderPathRule::isSafeLocalPath(const QString& path)
{
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return false;
    // The raw path is split, not the cleaned one: clean() would resolve "/home/u/../x" to
    // "/home/x" and the ".." would no longer be seen.
    const QStringList raw = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : raw) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return Utility::isSafePathComponent(lastName(path));
}

SyncFolder* FolderPathRule::holdingFolder(const QList<SyncFolder*>& folders, const QString& path,
                                          bool ownOnly)
{
    for (SyncFolder* folder : folders) {
        if (!folder || folder->localPath().isEmpty() || (ownOnly && isFollowedShare(folder)))
            continue;
        // The first match in list order is returned, not the deepest one, and suggested folders
        // count here.
        if (!relativePath(path, folder->localPath()).isNull())
            return folder;
    }
    return nullptr;
}

SyncFolder* FolderPathRule::rootPathLeadsTo(const QList<SyncFolder*>& folders, const QString& path)
{
    const QFileInfo entry(path);
    const QString directory = entry.isDir() ? entry.canonicalFilePath() : QString();
    // canonicalFilePath() is empty for a path that does not exist. Without this return, a folder
    // whose local directory is missing would compare equal to an entry that leads nowhere.
    if (directory.isEmpty())
        return nullptr;
    for (SyncFolder* folder : folders) {
        if (!folder || folder->localPath().isEmpty() || isFollowedShare(folder))
            continue;
        if (QFileInfo(folder->localPath()).canonicalFilePath() == directory)
            return folder;
    }
    return nullptr;
}

bool FolderPathRule::isTaken(const QString& path, const QList<SyncFolder*>& folders)
{
    for (const SyncFolder* folder : folders) {
        if (!folder || folder->isSuggested() || folder->localPath().isEmpty())
            continue;
        const QString listed = folder->localPath();
        if (samePath(path, listed) || isInside(path, listed) || isInside(listed, path))
            return true;
    }
    return false;
}

QString FolderPathRule::freePath(const QString& base, const QString& name,
                                 const QList<SyncFolder*>& folders)
{
    return freePath(base, name, [&folders](const QString& path) { return isTaken(path, folders); });
}

QString FolderPathRule::freePath(const QString& base, const QString& name,
                                 const std::function<bool(const QString& path)>& taken)
{
    // The first try is the bare name, the second "name (2)", and the last "name (100)".
    for (int n = 1; n <= 100; ++n) {
        const QString candidate = n == 1 ? name : name + QStringLiteral(" (%1)").arg(n);
        QString path;
        // A name that cannot be joined or is not accepted ends the search at once instead of
        // trying further numbers.
        if (!Utility::joinLocalPath(base, QStringList{candidate}, &path) || !isSafeLocalPath(path))
            return QString();
        const QFileInfo info(path);
        // An existing directory may be proposed; only something else of that name, such as a file,
        // is passed over. taken gets the cleaned path, the same form that is returned.
        if ((info.exists() && !info.isDir()) || taken(clean(path)))
            continue;
        return clean(path);
    }
    return QString();
}
