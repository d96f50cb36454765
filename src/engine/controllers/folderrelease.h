#ifndef FOLDERRELEASE_H
#define FOLDERRELEASE_H

#include <QList>

class SyncFolder;

// The end of sync folders that leave the engine (a sign-out, a removal).
namespace FolderRelease {

// The controller reports a folder's changes to the window by queued
// signals that carry the folder (updateFolder above all), and it has just
// emitted some for these. Freed at once on the sync thread, a folder was
// gone before the window's thread delivered them, and the window read freed
// memory. So a call is posted to the window's (the application's) thread
// behind those signals, and only when it runs, every signal queued before
// it delivered, are the folders handed to deleteLater: each is freed on its
// own thread, after what that thread had queued for it.
void freeLater(const QList<SyncFolder*>& folders);

} // namespace FolderRelease

#endif // FOLDERRELEASE_H
