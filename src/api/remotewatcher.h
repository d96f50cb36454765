#ifndef REMOTEWATCHER_H
#define REMOTEWATCHER_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CloudFileInfo;
class CloudFolder;
class QuorvelUnthreaded;

// Collects the changes that the API client's change channel reports and
// hands them to the sync engine in batches: one file list and one folder
// list per turn of the event loop, repeated changes dropped. While on hold
// (syncing paused, connection lost) it keeps collecting without handing
// over; while paused (signed out) it takes nothing. Lives on the thread of
// its client.
class RemoteWatcher : public QObject
{
    Q_OBJECT

public:
    // Opens the change channel for the drive of the given sysname, the
    // library drive and the user's followed shares.
    RemoteWatcher(QuorvelUnthreaded* api, QString& path, QString& sysname, QObject* parent);
    ~RemoteWatcher() override;

    void holdChanges();
    // Leaves the hold and hands over; true when anything was waiting.
    bool releaseHeldChanges();
    // After a lost connection: drop everything and open the channel again.
    void resetDriveListener();
    void pauseHotsync();
    void resumeHotsync(bool keepOnHold);
    bool isOnHold() const;

signals:
    // The receiver owns the objects.
    void fileChanged(QList<CloudFileInfo*> info);
    void folderChanged(QList<CloudFolder*> folderinfo);

public slots:
    void onRemoteFileChanged(CloudFileInfo* info);
    void onRemoteFolderChanged(CloudFolder* info);
    void activateFileChanges();
    void activateFolderChanges();
    void onHoldChanges(CloudFileInfo* file, CloudFolder* folder);

private:
    // Takes a change unless paused or a repeat; true when it should be
    // handed over on the next turn.
    template<typename T>
    bool admit(T* info, QList<T*>& pending, const char* logText);
    bool isDuplicate(const CloudFileInfo* file) const;
    // A new version of a document whose addition still waits takes the
    // waiting one's place (its checksum and size are the ones to fetch).
    bool refreshWaiting(CloudFileInfo* file);
    bool isDuplicate(const CloudFolder* folder) const;
    void discardPending();
    void openChannel(const QString& sysname);

    QList<CloudFileInfo*> pendingFiles;
    QList<CloudFolder*> pendingFolders;
    QPointer<QuorvelUnthreaded> api;
    QString path;
    bool onHold = false;
    bool paused = false;
};

#endif // REMOTEWATCHER_H
