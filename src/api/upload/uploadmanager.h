#ifndef UPLOADMANAGER_H
#define UPLOADMANAGER_H

#include "api/networkmanager.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

class CloudFileInfo;
class QuorvelUploadRequest;

// The process-wide upload service. createNewRequest() takes a local file
// (above the API client's 2000-byte limit) and uploads it: an optional
// resume check against what the service holds of an earlier upload, an
// optional client-side encryption into a temporary copy in the data folder,
// an upload token, then segments of 1 MiB; a file with no bytes to cut goes
// as one multipart POST instead. The returned QuorvelUploadRequest reports
// progress(qint64,qint64), then exactly one of uploadComplete(CloudFileInfo*)
// or failed(bool internetConnectionLost, bool driveWriteLocked,
// bool authenticationFailure, QString errorCode). A lost connection pauses
// the upload instead (resumeRequests() sends it again).
//
// Connections: each segment goes on a connection of its own, closed after
// it; token requests and whole-file posts share one kept connection. A
// connection for the next segment is opened while its token is asked for
// (and when a file is complete), so that its TLS set-up is not waited for.
//
// An answer whose MD5 differs from that of the bytes sent is a failure
// ("MD5 mismatch"). Ownership of the request: see NetworkManager; the
// CloudFileInfo that uploadComplete carries is the receiver's to delete.
class UploadManager : public NetworkManager
{
    Q_OBJECT

public:
    static UploadManager* getInstance();

    // filePath: the local file; name: the document name to store; folderId:
    // the cloud folder; info: prepared by the sync engine (flags encrypted
    // and resume; for a resume the document's id, folder id, size, md5 and
    // main checksum). The request takes info over.
    QuorvelRequest* createNewRequest(const QString& filePath, const QString& name,
                                     const QString& folderId, CloudFileInfo* info) override;
    void pauseRequest(QuorvelRequest* request) override;
    void resumeRequest(QuorvelRequest* request) override;

    // Uploads of at most this many bytes go as one multipart POST instead
    // of segments; 0 (the default) sends only empty files that way.
    void setPlainUploadsUpTo(qint64 bytes);

    // The upload identifier: random value "-" milliseconds since the epoch.
    static QByteArray makeUploadId();
    // Where the temporary encrypted copy of a file goes: the data folder,
    // never beside the user's file.
    static QString encryptedCopyPath(const QString& filePath);

    // The connection set (with the TLS sessions of the closed segment
    // connections) is released, at a moment no transfer runs, once it
    // holds this many closed connections.
    static const int kClosedConnectionsKept = 64;
    // How often the set was released since the manager was made.
    int connectionSetReleaseCount() const { return connectionSetReleases; }

public slots:
    void finished(QNetworkReply* reply) override;

protected:
    void handleErrorOnRequest(QuorvelRequest* request, QNetworkReply* reply) override;

private:
    UploadManager();

    void analyzeUpload(QuorvelUploadRequest* request, CloudFileInfo* info);
    bool encryptData(QuorvelUploadRequest* request);
    bool startUpload(QuorvelUploadRequest* request);
    bool uploadFileAdvanced(QuorvelUploadRequest* request);
    QuorvelUploadRequest* uploadFile(QuorvelUploadRequest* request);
    bool uploadNextSegment(QuorvelUploadRequest* request);
    static void useSegmentConnections(QNetworkRequest& segment);
    void openSegmentConnection();
    void releaseConnectionSetIfDue();
    void handleAuthRequestResponse(QuorvelUploadRequest* request, QNetworkReply* reply);
    void handleSegmentResponse(QuorvelUploadRequest* request, QNetworkReply* reply);
    void handleUploadComplete(QuorvelUploadRequest* request, QNetworkReply* reply);
    void failNextSegment(QuorvelUploadRequest* request);

    qint64 plainUploadsUpTo = 0;
    // Segments sent (each on a connection closed after it) since the
    // connection set was last released.
    int closedConnectionsKept = 0;
    int connectionSetReleases = 0;
    // Connections opened ahead for segments and not yet reported ready, on
    // the access manager openingOn.
    int connectionsOpening = 0;
    QPointer<QNetworkAccessManager> openingOn;
};

#endif // UPLOADMANAGER_H
