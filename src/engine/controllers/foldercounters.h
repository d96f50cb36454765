#ifndef FOLDERCOUNTERS_H
#define FOLDERCOUNTERS_H

#include "records/syncfolder/syncfolder.h"

// The folder's counts of planned work that the builders raise, one place
// each, so that every builder counts alike.
namespace FolderCounters {

inline void countUpload(SyncFolder* folder) { folder->setUploadCount(folder->uploadCount() + 1); }
inline void countRename(SyncFolder* folder) { folder->setRenameCount(folder->renameCount() + 1); }
inline void countRemove(SyncFolder* folder) { folder->setRemoveCount(folder->removeCount() + 1); }

} // namespace FolderCounters

#endif // FOLDERCOUNTERS_H
