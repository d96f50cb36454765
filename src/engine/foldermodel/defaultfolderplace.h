#ifndef DEFAULTFOLDERPLACE_H
#define DEFAULTFOLDERPLACE_H

#include <QString>

// Where an account's default folder lies on this computer, remembered
// outside the database: a lost or damaged database takes the folder rows of
// every account with it, and with them the knowledge of which local folder
// is whose.
//
// A local folder carrying a sync folder's marker was paired with a cloud
// folder. Unless it is the place this account's own default folder had, it
// is another account's (or another pairing's) folder: taking it as this
// account's default folder would bring this account's files into it, send
// its files up into this account's cloud and overwrite its marker.
namespace DefaultFolderPlace {

// The place remembered for the account; "" when none is.
QString remembered(const QString& userName);
void remember(const QString& userName, const QString& path);

// Whether the folder at path carries the marker of a cloud folder and is
// not the account's own remembered default folder.
bool markedForAnother(const QString& path, const QString& userName);

} // namespace DefaultFolderPlace

#endif // DEFAULTFOLDERPLACE_H
