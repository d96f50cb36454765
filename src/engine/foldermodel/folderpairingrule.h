#ifndef FOLDERPAIRINGRULE_H
#define FOLDERPAIRINGRULE_H

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class SyncFolder;
class User;

// The one rule for which cloud folder a sync folder may pair, used by every
// place that makes or changes a pairing: the add-folder dialog and its cloud
// chooser, the folder settings, the default folder at sign-in, a folder from
// another device's configuration document, the legacy settings import and
// following a share.
//
// The database keeps a folder's rows by the ids of its cloud folders, so two
// sync folders of one account that pair the same cloud folder, or one cloud
// folder inside the other, share rows and undo each other's work: one
// removes in the cloud what the other has not fetched yet. So, of one
// account's own sync folders (active or not), no two may pair the same cloud
// folder nor nested ones; a followed share counts as well (another user's
// drive, but one pairing here all the same). Folders merely suggested by
// another device object to nothing; they are checked when the user takes
// them up.
// Cloud folders are compared by their ids along the path where those are
// known (a folder renamed or moved in the cloud is still the same folder)
// and by the cleaned cloud path as well: either one finding them the same or
// nested refuses.
// Nor may a sync folder take a local folder (or a folder around or inside
// one) that another account on this computer syncs: its files would reach
// this account's cloud. The database tells those folders; with it lost, a
// folder's marker of another cloud folder tells them (markedFolder).
// A refusal names the folder that is in the way.
class FolderPairingRule
{
    Q_DECLARE_TR_FUNCTIONS(FolderPairingRule)

public:
    // A cloud folder as a pairing names it.
    struct Place {
        QString cloudPath;   // "vmos://Documents/Quorvel", "Favorites://Trip"
        // Ids of the cloud folders from the drive's top down to this one,
        // as far as known; the last is the folder's own. Anything but
        // digits (a placeholder such as "campaign") counts as unknown.
        QStringList ids;
        QString shareId;     // a followed share's favourite id
    };
    // A sync folder of another account on this computer.
    struct OtherAccount {
        QString userName;
        QString localPath;
        int rowId = -1;   // of the database's folder rows, which all accounts share
    };
    enum Relation { Apart = 0, Same = 1, Inside = 2, Around = 3 };

    static Place placeOf(const SyncFolder* folder);
    static Place placeOf(const QString& cloudPath, const QStringList& ids = QStringList());

    // How a lies to b: the same folder, inside it, around it, or apart.
    static Relation relation(const Place& a, const Place& b);
    // "vmos://Documents/Quorvel" from "vmos://Documents//Quorvel/" and the
    // like; "" for a path without a drive.
    static QString cleanCloudPath(const QString& cloudPath);

    // The first of the folders (except one, and suggested ones) that pairs
    // place or a folder around or inside it; null when none does.
    static SyncFolder* pairingFolder(const Place& place, const QList<SyncFolder*>& folders,
                                     const SyncFolder* except = nullptr, Relation* how = nullptr);

    // The check of a pairing of place with localPath (empty: the local side
    // is not being changed) against the account's folders and the folders
    // of other accounts here. "" when it may be made; otherwise the
    // refusal, naming the folder in the way.
    static QString check(const Place& place, const QString& localPath,
                         const QList<SyncFolder*>& folders, const QList<OtherAccount>& others,
                         const SyncFolder* except = nullptr);
    // The same check against the signed-in user's folders and the folders
    // that the other accounts of this computer keep in the database.
    static QString check(const Place& place, const QString& localPath, const User* user,
                         const SyncFolder* except = nullptr);
    static QList<OtherAccount> otherAccounts();
    // The folder at, around or inside localPath that carries the marker of
    // a cloud folder other than place's (FolderMarker::foreignMarkAt): with
    // the database lost, the marker is all that tells a folder another
    // account syncs. "" when none does. The check refuses such a folder
    // with markedText.
    static QString markedFolder(const Place& place, const QString& localPath);
    static QString markedText(const Place& place, const QString& localPath);
    static QString refusalTitle();

    // The text that tells of a folder switched off at start because
    // another folder already pairs its cloud folder.
    static QString inactivatedText(const SyncFolder* inactivated, const SyncFolder* kept);
    // The same for a folder whose local folder another account syncs.
    static QString inactivatedText(const SyncFolder* inactivated, const OtherAccount& other);
    // The local path proposed for a new folder called name below base: the
    // first of base/name, base/"name (2)" and so on that none of the folders
    // and no folder of another account here has, holds or lies in (see
    // FolderPathRule::freePath), so that the check on adding takes it.
    // alsoTaken passes over further paths the caller may not take.
    static QString freePath(const QString& base, const QString& name, const QList<SyncFolder*>& folders,
                            const QList<OtherAccount>& others,
                            const std::function<bool(const QString& path)>& alsoTaken = nullptr);
    // The other account's folder that has, holds or lies in localPath;
    // null when none does.
    static const OtherAccount* otherAccountAt(const QString& localPath, const QList<OtherAccount>& others);
};

#endif // FOLDERPAIRINGRULE_H
