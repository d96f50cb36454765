#ifndef FOLDERMARKER_H
#define FOLDERMARKER_H

#include <QString>

// The folder-id marker inside a folder itself (the other marker operations
// are Utility's): the folder id it holds; empty when there is none or it
// cannot be read.
namespace FolderMarker {

QString folderIdIn(const QString& folder, const QString& syncFolderName);

} // namespace FolderMarker

#endif // FOLDERMARKER_H
