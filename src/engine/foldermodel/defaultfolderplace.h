#ifndef DEFAULTFOLDERPLACE_H
#define DEFAULTFOLDERPLACE_H

#include "engine/foldermodel/folderpairingrule.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where an account's default folder lies on this computer, remembered
// outside the database: a lost or damaged database takes the folder rows of
// every account with it, and with them the knowledge of which local folder
// is whose.
//
// A local folder at one of the default folder's places (base/Quorvel,
// base/"Quorvel (2)" and so on) that carries the default folder's marker
// (".qvfid_Quorvel", named after the cloud folder, whatever the local
// folder's number) was some account's default folder. It is this account's
// when it is the place remembered for the account, or when its marker holds
// the id of this account's own cloud folder (known when the settings were
// lost too); otherwise it is another account's (or another pairing's):
// taking it as this account's default folder would bring this account's
// files into it, send its files up into this account's cloud and overwrite
// its marker.
namespace DefaultFolderPlace {

// The cloud folder the default folder pairs, and the name of its local
// folder at the usual place.
QString cloudPath();
QString folderName();

// The place remembered for the account; "" when none is.
QString remembered(const QString& userName);
void remember(const QString& userName, const QString& path);

enum Holder { Unmarked, ThisAccount, Another };
// Whose default folder the folder at path was, by its marker. ownCloudId is
// the id of the account's own cloud folder, "" when not known.
Holder holderOf(const QString& path, const QString& userName, const QString& ownCloudId);

// Whether the usual place below any of the bases holds a marked folder that
// the settings do not tell as the account's: only the id of the account's
// own cloud folder can tell then, so it is asked for before the default
// folder is placed.
bool needsOwnCloudId(const QStringList& bases, const QString& userName);

struct Placement {
    QString path;             // the default folder's place; "" when there is none
    QStringList passedOver;   // marked folders of another left alone, in the order met
    bool foundByMarker = false; // path holds this account's marked folder
};
// The first of the default folder's places below base that no folder of
// another account (others, the database's) has, holds or lies in, and that
// is not another's marked folder. Before that, a place below each earlier
// base (where the folder was made when base did not exist yet, such as the
// home folder before a documents folder appeared; numbered too, beside
// another account's folder) when it holds this account's marked folder:
// with the settings lost, the marker is all that remembers it there.
Placement choose(const QString& base, const QString& userName, const QString& ownCloudId,
                 const QList<FolderPairingRule::OtherAccount>& others,
                 const QStringList& earlierBases = QStringList());

} // namespace DefaultFolderPlace

#endif // DEFAULTFOLDERPLACE_H
