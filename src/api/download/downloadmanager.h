#ifndef DOWNLOADMANAGER_H
#define DOWNLOADMANAGER_H

#include "api/networkmanager.h"

#include <QString>

class CloudFileInfo;
class QuorvelDownloadRequest;

// The process-wide download service. createNewRequest() fetches a
// document's streams one after another into one staging file beside the
// target and moves it into place only when every stream arrived whole, was
// written whole, and the MD5 of the bytes received equals the one the
// listing gave (for an encrypted document: of the cipher bytes, checked
// before decryption). The returned QuorvelDownloadRequest reports
// progress(qint64,qint64), then exactly one of success(QString md5, bool
// renameFailed) (md5 of the bytes written: the plaintext) or failed(...).
// On failure the old file at the target stays as it was and no staging
// file is left. A stream that stops sending fails after stallTimeout().
//
// Ownership of the request: see NetworkManager.
class DownloadManager : public NetworkManager
{
    Q_OBJECT

public:
    static DownloadManager* getInstance();

    // The most of an answer held in memory at a time: a download holds about
    // one read's worth, whatever the size of the file.
    static constexpr qint64 kReadBufferSize = 1024 * 1024;

    // filePath: the local target, whose file name must be the document's
    // name (fileInfo->name(), when set) and a single path component (no
    // "/", not "." or ".."); folderId, documentId: the document; fileInfo
    // (not taken over): encrypted flag, stream count, listed MD5.
    QuorvelRequest* createNewRequest(const QString& filePath, const QString& folderId,
                                     const QString& documentId, CloudFileInfo* fileInfo) override;
    void pauseRequest(QuorvelRequest* request) override;
    void resumeRequest(QuorvelRequest* request) override;

    // Milliseconds without a byte after which a stream counts as lost
    // (60000 by default): TransferStall's limit, which every upload and
    // the update download keep too.
    void setStallTimeout(int milliseconds);
    int stallTimeout() const;

public slots:
    void finished(QNetworkReply* reply) override;

protected:
    void handleErrorOnRequest(QuorvelRequest* request, QNetworkReply* reply) override;

private:
    DownloadManager();

    bool getAppendStreams(QuorvelDownloadRequest* request);
    // Makes the staging file first when the request has none yet.
    bool downloadNextStream(QuorvelDownloadRequest* request);
    bool sendNextStream(QuorvelDownloadRequest* request);
    void handleGetAppendStreamComplete(QuorvelDownloadRequest* request, QNetworkReply* reply);
    void handleStreamComplete(QuorvelDownloadRequest* request, QNetworkReply* reply);
};

#endif // DOWNLOADMANAGER_H
