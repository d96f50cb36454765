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

} // namespace FolderMarker

#endif // FOLDERMARKER_H
