#ifndef FOLDERMARKER_H
#define FOLDERMARKER_H

#include <QString>

// The folder-id marker inside a folder itself (the other marker operations
// are Utility's): the folder id it holds; empty when there is none or it
// cannot be read.
namespace FolderMarker {

QString folderIdIn(const QString& folder, const QString& syncFolderName);

// Whether the folder carries a marker of any sync folder: it was paired,
// as a sync folder's root or inside one.
bool anyIn(const QString& folder);

// Whether the folder carries the marker of a folder other than folderId:
// another folder of the sync folder was moved or renamed into its place.
bool marksAnotherFolder(const QString& folder, const QString& folderId, const QString& syncFolderName);

// The folder at, around or inside folder (the local half of a pairing
// about to be made) that carries a marker of a cloud folder other than the
// pairing's own: another account on this computer syncs it, or a pairing
// the database no longer lists synced it. Its files belong to that cloud
// folder, and the pairing would send them up into this one and write its
// marker over. At folder itself, a marker under syncFolderName holding
// folderId is the pairing's own (its subfolders' markers with it), and so
// is any id there while folderId is not known yet: the folder's first run
// compares it once the id is known. "" when nothing is in the way; a tree
// too large to look through whole is looked through up to a limit.
QString foreignMarkAt(const QString& folder, const QString& syncFolderName, const QString& folderId);

// A folder whose pairing the user removed (one replaced by a folder around
// it, say): its markers are on their way out on a worker and stand in no
// new pairing's way meanwhile. Gone once they are removed.
void setGoing(const QString& folder);
void setGone(const QString& folder);

} // namespace FolderMarker

#endif // FOLDERMARKER_H
