#ifndef FOLDERMODELSYNC_H
#define FOLDERMODELSYNC_H

#include <QString>

#include <functional>

#include "engine/foldermodel/loadingthread.h"
#include "engine/foldermodel/foldermodel.h"

class SnapshotEntry;
class SyncFolder;
class User;

// The grid of the signed-in user's own sync folders: its list is the User
// record's, so adding or removing here changes the user's folders. Besides
// the grid it relays every folder's local change signals to the sync
// controller, keeps byte totals per file category, makes sure the default
// folder "Quorvel" exists, removes folder-id marker files of removed folders
// on a worker thread and deletes directory trees.
//
// Threads: the model lives on the GUI thread and every change of its list
// happens there. setupQuorvelSyncFolder and removeFolderIdFiles may be
// called from the sync thread; the former does its disk work there and
// posts the list changes to the GUI thread.
class FolderModelSync : public FolderModel
{
    Q_OBJECT

public:
    static const int CategoryCount = 5;

    FolderModelSync(User* user, QObject* parent = nullptr);
    ~FolderModelSync() override;

    void sortFolders() override;
    int folderCount() const override;
    SyncFolder* folderAt(int index) const override;
    SyncFolder* folderAtCell(int row, int column) const override;
    int folderColumn(SyncFolder* folder) const override;
    int folderRow(SyncFolder* folder) const override;
    void removeFolderAt(int index) override;
    // Takes the folder out of the user's list (aborting its snapshot and
    // marking it as being removed), updates the grid and the category
    // totals. The folder object is not deleted.
    void removeFolder(SyncFolder* folder) override;
    SyncFolder* addNewFolder(const QString& localPath, const QString& cloudPath,
                             bool suggested = false) override;
    SyncFolder* addFolder(SyncFolder* folder) override;

    // Relays the folder's fileChanged and directoryChanged through
    // localFileChange and localFolderChange (once per folder), for folders
    // that enter the user's list without addFolder (loaded at sign-in).
    void connectFolderChanges(SyncFolder* folder);

    // Ensures the default folder, the one folder of type 1, pairing
    // "vmos://Documents/Quorvel". A listed folder that pairs it stays the
    // default wherever it lies, and the user's default-folder path follows
    // it: whether the documents folder appears or vanishes changes nothing.
    // Only when none is listed is one made under the documents folder (the
    // home folder without one): created when missing, its name's case
    // fixed, and added through the pairing rule.
    void setupQuorvelSyncFolder();
    // A database from an earlier version may hold two folders that pair the
    // same cloud folder (or nested ones). At start the default folder (else
    // the older one) stays active and each other one is inactivated, its
    // rows and files left alone; so is a folder whose local folder an older
    // folder of another account here syncs. pairingNotice tells the window
    // why. Any
    // thread (the sync thread at sign-in, before the default folder's
    // set-up).
    void settleDoublePairings();
    // Gives the first folder of base whose name equals wanted ignoring case
    // the name wanted, through a temporary name (a case-only rename is
    // refused where case is ignored). When the second step fails the folder
    // gets its old name back. Nothing happens when a folder already has the
    // exact name. True when a folder was renamed.
    using Rename = std::function<bool(const QString& dir, const QString& from, const QString& to)>;
    static bool fixFolderNameCase(const QString& base, const QString& wanted,
                                  const Rename& rename = Rename());
    // Overrides the documents folder (tests; a user without one).
    void setDocumentsPath(const QString& path) { documentsPath = path; }
    // The folder the default folder is made in: the documents folder, else
    // the home folder; "" when neither is there.
    QString baseFolder() const;
    // Where the default folder may have been made before the base existed
    // (the home folder, when a documents folder appeared since).
    QStringList earlierBaseFolders() const;
    // The id of the account's own default cloud folder, "" when not known:
    // tells the account's own marked folder from another's when the
    // settings do not (DefaultFolderPlace). Set on the GUI thread before the
    // user's settings are loaded.
    void setOwnDefaultCloudId(const QString& id) { ownDefaultCloudId = id; }

    // The snapshot entry of a local path inside one of the user's own
    // folders (not followed shares), or null.
    SnapshotEntry* findSnapshotEntry(const QString& localPath) const;
    // Has the worker remove the folder-id marker files below a removed
    // folder. Any thread.
    void removeFolderIdFiles(const QString& localPath, const QString& name);
    // Deletes a directory tree. Symbolic links inside are removed as links,
    // never followed, and a link given as the tree itself is refused: nothing
    // outside the tree is touched. True when nothing is left (also when the
    // directory did not exist).
    static bool removeDirRecursive(const QString& dirName);

    qlonglong categorySize(Utility::FileCategory category) const;
    // Recounts the totals from the category figures of all folders'
    // snapshots and reports each category.
    void recalculateCategorySizes();
    // Counts a folder's file bytes per category from its snapshot tree into
    // the snapshot's category figures. On the folder's own thread (the sync
    // thread), where its snapshot changes.
    static void countCategoryBytes(SyncFolder* folder);
    // Counts every folder of the user on the calling thread, then has the
    // model recount its totals on its own thread: what the end of a run
    // runs on the sync thread.
    void countAfterRun();

signals:
    // A text for the user about folders switched off at start.
    void pairingNotice(const QString& text);
    // Where a default folder was made for an account that had none listed,
    // the marked folders of another left alone on the way, and whether path
    // holds the account's own marked folder.
    void defaultFolderPlaced(const QString& path, const QStringList& passedOver, bool foundByMarker);

private:
    // The list part of the default folder set-up, on the GUI thread.
    void adoptDefaultFolder(const QString& path, SyncFolder* created);
    // The listed folder that pairs the default cloud folder (an active one
    // first, then the one of type 1); null when none does.
    SyncFolder* listedDefaultFolder() const;

    User* user;
    LoadingThread worker;
    qlonglong totals[CategoryCount] = {0, 0, 0, 0, 0};
    QString documentsPath;
    QString ownDefaultCloudId;
};

#endif // FOLDERMODELSYNC_H
