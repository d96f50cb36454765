/*
 * Declares one function per kind of request, each returning a newly allocated SyncRequest. The
 * shared arguments keep one order throughout: api, folder, path, entry, then the ids, with
 * parentEntry at or near the end. Files and folders have separate functions for rename and remove
 * because the folder forms also need a CloudFolder.
 */
#ifndef ANALYZERREQUEST_H
#define ANALYZERREQUEST_H

// The factory of the requests the analyzer builds: the builders call these
// functions and never a request constructor directly, so the request family
// is known in one place.

#include "engine/requests/syncrequest.h"

#include <QDateTime>
#include <QString>

// Pointers to these are all the signatures need, so their headers are not pulled in here; code
// that uses their members includes them itself.
class CloudFolder;
class QuorvelUnthreaded;
class SnapshotEntry;
class SyncFolder;
class User;

namespace AnalyzerRequest {

SyncRequest* upload(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                    SnapshotEntry* entry, const QString& parentId, bool update,
                    SnapshotEntry* parentEntry);
// user has no influence on the request that comes back, since the implementation does not pass it
// on.
SyncRequest* download(QuorvelUnthreaded* api, User* user, SyncFolder* folder, const QString& path,
                      SnapshotEntry* entry, qint64 size, const QDateTime& created,
                      const QDateTime& modified, const QString& parentId, const QString& cloudId,
                      const QString& checksum, qint64 streamCount, SnapshotEntry* parentEntry,
                      bool encrypted);
SyncRequest* createFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, const QString& parentId, SnapshotEntry* parentEntry);
SyncRequest* renameFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, CloudFolder* cloudFolder, const QString& parentId,
                          const QString& cloudId, const QString& newName,
                          SnapshotEntry* parentEntry);
SyncRequest* renameFile(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                        SnapshotEntry* entry, const QString& parentId, const QString& cloudId,
                        const QString& newName, SnapshotEntry* parentEntry, bool encrypted);
// parentId comes before cloudId; both are strings, so a swap would compile unnoticed.
SyncRequest* removeFile(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                        SnapshotEntry* entry, const QString& parentId, const QString& cloudId,
                        SnapshotEntry* parentEntry);
SyncRequest* removeFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, CloudFolder* cloudFolder, const QString& parentId,
                          const QString& cloudId, SnapshotEntry* parentEntry);

} // namespace AnalyzerRequest

#endif // ANALYZERREQUEST_H
