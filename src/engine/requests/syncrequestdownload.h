#ifndef SYNCREQUESTDOWNLOAD_H
#define SYNCREQUESTDOWNLOAD_H

#include "engine/requests/syncrequest.h"

#include <QDateTime>
#include <QFileInfo>

#include <memory>

class CloudFileInfo;

// Brings one cloud document into its place in the local sync folder and
// records it in its snapshot entry and database row. The content goes
// through the DownloadManager (a followed share's through the API client)
// into a staging file that is moved into place only when complete and its
// MD5 matches the listing's.
//
// Every local path is built with the checked join: a path holding an
// unsafe name ("..", empty) fails the item before anything is made or
// written. A new document whose place on disk is taken by a folder, or by a
// file the snapshot does not know, fails too: nothing local is overwritten.
class SyncRequestDownload : public SyncRequest
{
    Q_OBJECT

public:
    static const QString stagingSuffix;  // ".parts_downloading_qvs"

    SyncRequestDownload(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder, const QString& path,
                        SnapshotEntry* entry, qint64 size, const QDateTime& cloudCreated,
                        const QDateTime& cloudModified, const QString& folderId,
                        const QString& documentId, const QString& md5, qint64 nrStreams,
                        SnapshotEntry* parentEntry, bool encrypted, QObject* parent = nullptr);
    ~SyncRequestDownload() override;

    const QString& folderId() const { return m_folderId; }
    const QString& documentId() const { return m_documentId; }
    const QString& md5() const { return m_md5; }
    bool isEncrypted() const { return m_encrypted; }
    bool usesDownloadManager() const { return m_viaManager; }

public slots:
    bool execute() override;
    void abortRequest() override;
    void onDownloadSuccess(QString checksum, bool renameFailed);
    void onDownloadProgress(qlonglong received, qlonglong total);

protected:
    void cancelThroughCreator(QuorvelRequest* request) override;

private:
    void lowerDownloadCount();
    bool remakeRemovedFolder(const QString& targetFolder) const;
    bool prepareTarget(bool madeHere, QString* target);
    // The staging file of target could not be made.
    void failStagingNotMade(const QString& target, bool sendEmit);
    // Just before the download replaces the target: a local file that is
    // not what the snapshot last recorded (edited since the last sync, or
    // there although the snapshot knew none) is moved aside to a conflict
    // copy, so the edit is kept. False when it could not be kept: the
    // target must then stay as it is.
    bool keepLocalEdit(const QString& target);
    bool isWhatTheSnapshotRecorded(const QFileInfo& file) const;

    QString m_folderId;
    QString m_documentId;
    QDateTime m_cloudCreated;
    QDateTime m_cloudModified;
    QString m_md5;
    qint64 m_nrStreams;
    bool m_encrypted;
    bool m_countLowered = false;
    bool m_viaManager = false;
    // Whether the snapshot knew a local version of the file when the
    // download was sent (its entry holds that version's size, time, MD5).
    bool m_known = false;
    // Whether this download made the file's entry (the snapshot had none).
    bool m_madeEntry = false;
    // What the DownloadManager reads of the document; lives with the request.
    std::unique_ptr<CloudFileInfo> m_info;
    // The version this download put in place, as it was put (size, time in
    // ms since the epoch; -1 until known): what the file's row records.
    qint64 m_placedSize = -1;
    qint64 m_placedModifiedMs = -1;
};

#endif // SYNCREQUESTDOWNLOAD_H
