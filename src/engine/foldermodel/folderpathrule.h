#ifndef FOLDERPATHRULE_H
#define FOLDERPATHRULE_H

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class SyncFolder;

// The one rule for where a sync folder may lie on this computer, used by
// every place that gives a folder a local path: the tabs, the main window's
// follow entry points, the follow dialog and the share dialog.
//
// Paths are compared by their components after a lexical clean-up (a
// trailing "/", doubled separators and "." or ".." parts change nothing), so
// /home/u/Docs2 is not inside /home/u/Docs and /home/u/Docs/a/New is.
// One local folder never feeds two cloud folders unasked: whatever their
// kind (own folders, followed shares of other users, the default folder),
// two folders may not share a path, and when they would nest the user may
// replace the listed one. Otherwise private files of an own folder would go
// into another user's share, or one share's files into another's. Only a
// folder merely suggested by another device never objects.
// Every listed folder is examined before the answer, and the folders the
// user agreed to replace are handed to the remover only after the whole
// check has passed.
class FolderPathRule
{
    Q_DECLARE_TR_FUNCTIONS(TabController)

public:
    // A message box: returns true only for OK in a box with Cancel.
    using Ask = std::function<bool(const QString& title, const QString& text, bool okCancel)>;
    using Remove = std::function<void(SyncFolder* folder)>;

    // The numbered messages of the rule.
    enum Message {
        TwoDefaultFolders = 1,
        SamePath = 2,
        InsideDefaultFolder = 3,
        InsideSyncFolder = 4,
        DefaultFolderInside = 5,
        SyncFolderInside = 6
    };
    static QString messageTitle(Message message);
    static QString messageText(Message message);
    // The line under a message that names the listed folder in the way.
    static QString inTheWayText(const QString& listedPath);

    // The check of a new folder called name at path, own or followed,
    // against the listed folders. Refusals are told through ask before false
    // is returned; each message names the listed folder in the way.
    static bool check(const QString& path, const QString& name, const QList<SyncFolder*>& folders,
                      const Ask& ask, const Remove& remove);

    // ---- Path matching ----
    // The cleaned path: separators doubled or trailing dropped, "." and ".."
    // resolved lexically. "" for an empty path.
    static QString clean(const QString& path);
    // Components of the cleaned path; an absolute path starts with "/".
    static QStringList components(const QString& path);
    static bool samePath(const QString& a, const QString& b);
    // True when path lies strictly below folder.
    static bool isInside(const QString& path, const QString& folder);
    // The part of path below folder ("a/b.txt"); "" for the folder itself;
    // a null string when path is not the folder or inside it.
    static QString relativePath(const QString& path, const QString& folder);
    // The last component of the cleaned path; "" for the root or "".
    static QString lastName(const QString& path);
    // A local path that may become a sync folder's: absolute, without "."
    // or ".." parts, and ending in one safe folder name. Proposals made from
    // cloud names pass this check before they are used.
    static bool isSafeLocalPath(const QString& path);
    // The first of the folders whose local path is path or holds it; null
    // when none does. Followed shares are skipped when ownOnly is set.
    static SyncFolder* holdingFolder(const QList<SyncFolder*>& folders, const QString& path,
                                     bool ownOnly);
    // The own folder (followed shares skipped) whose root is the directory
    // the entry at path leads to, through links on either side; null when
    // path leads to no directory or to no folder's root.
    static SyncFolder* rootPathLeadsTo(const QList<SyncFolder*>& folders, const QString& path);
    // Whether a listed folder (except suggested ones) has, holds or lies
    // in path.
    static bool isTaken(const QString& path, const QList<SyncFolder*>& folders);
    // The first of base/name, base/"name (2)", base/"name (3)" and so on
    // that is not taken (isTaken) and is not a file; "" when name is no safe
    // folder name or none of the first hundred is free.
    static QString freePath(const QString& base, const QString& name,
                            const QList<SyncFolder*>& folders);
    // The same with what makes a path taken given by the caller.
    static QString freePath(const QString& base, const QString& name,
                            const std::function<bool(const QString& path)>& taken);
};

#endif // FOLDERPATHRULE_H
