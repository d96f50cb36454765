#ifndef QUORVELUPLOADREQUEST_H
#define QUORVELUPLOADREQUEST_H

#include "api/md5state.h"
#include "api/quorvelrequest.h"
#include "api/throttleddevice.h"

#include <QByteArray>
#include <QString>

class CloudFileInfo;

// One upload run by UploadManager. It owns the local file of the upload
// (or the temporary encrypted copy of it) and cuts it into segments of
// 1 MiB: it reads them strictly in order from the start offset, reads the
// next one while the current one is sent, and hashes every byte it reads
// once, also when a segment is sent again after a pause.
//
// The length announced for the upload is fixed when the file is opened
// (file size - start offset); a file that ends before that length was read
// makes the next segment fail (takeSegmentDevice() returns null and
// hasShrunk() is true), and bytes beyond it are never sent.
//
// The request lives on the thread of UploadManager; pauseRequest() may also
// come from another thread and waits until a running takeSegmentDevice()
// has finished. Ownership: see NetworkManager.
class QuorvelUploadRequest : public QuorvelRequest
{
    Q_OBJECT

public:
    enum UploadStage { TokenRequest = 0, SegmentPosts = 1 };

    static constexpr qint64 kSegmentSize = 1048576;

    QuorvelUploadRequest(const QString& action, const QString& filePath, const QString& name,
                         const QString& folderId, const QByteArray& uploadId,
                         CloudFileInfo* fileInfo, bool compressed, bool encrypted,
                         QObject* parent = nullptr);
    ~QuorvelUploadRequest() override;

    // The next segment to post (the interrupted one again after a pause,
    // else the one read ahead, else a fresh read); null when paused,
    // aborted, at the end of the data, or when the file ended early.
    DataThrottledDevice* takeSegmentDevice();
    void prefetchNextSegment();

    // Bytes of this upload: file size - start offset, fixed once opened.
    qint64 remaining() const;
    void setStartOffset(qint64 offset);
    qint64 startOffset() const;
    bool isResumed() const;
    void setToken(const QString& token);
    QString token() const;
    QString folderId() const;
    QString uploadName() const;
    QByteArray uploadId() const;
    CloudFileInfo* fileInfo() const;
    int stage() const;
    bool isRunning() const;
    qint64 segmentStart() const;
    // Bytes read from the file so far, counted from the start offset.
    qint64 queuedBytes() const;
    // The file ended before the announced length was read.
    bool hasShrunk() const;

    // The temporary encrypted copy: it is removed when the request closes
    // or aborts. A failed encryption is kept as a failure to report.
    void setEncryptedCopy(const QString& path, bool succeeded);
    bool encryptionFailed() const;
    // The speed limit kept over the whole upload, counted afresh after a
    // pause or a lost connection.
    SendingPace& pace() { return sendingPace; }

    // Resumed, and nothing of the service has answered it since: a lost
    // connection now is the same loss again, not a new one.
    bool isUnansweredSinceResume() const { return unansweredSinceResume; }
    // Any answer of the service to the upload's requests.
    void noteAnswer() { unansweredSinceResume = false; }

    // MD5 of the whole file as sent (the bytes before a resumed start
    // offset included), lower-case hex.
    QString wholeMd5Hex() const;

public slots:
    void deleteDevice() override;
    void abortRequest() override;
    void pauseRequest() override;
    void resumeRequest() override;
    bool open() override;
    bool close() override;
    void onReadyRead(bool lastRead) override;
    void onUploadProgress(qint64 sent, qint64 total);

private:
    DataThrottledDevice* readSegment();
    QByteArray& freeSegmentBuffer();
    void dropDevices();

    qint64 queued = 0;
    qint64 lastSegmentSize = 0;
    qint64 startOffset_ = 0;
    qint64 total = -1;
    bool resumed = false;
    bool compressed = false;
    bool shrunk = false;
    bool unansweredSinceResume = false;
    DataThrottledDevice* currentDevice = nullptr;
    DataThrottledDevice* prefetchedDevice = nullptr;
    QString folderId_;
    QByteArray uploadId_;
    QString token_;
    QString uploadName_;
    CloudFileInfo* fileInfo_ = nullptr;
    int stage_ = TokenRequest;
    QString encryptedCopy;
    bool encryptionFailed_ = false;
    SendingPace sendingPace;
    Md5State wholeHash; // the bytes before the start offset, then every byte read
    // Segments are read into these and handed to their devices uncopied; an
    // array no device holds any more (the one sent, the one read ahead, one
    // whose reply is still on its way to deletion) takes the next segment,
    // so no segment costs a fresh mapping of 1 MiB faulted in page by page.
    QByteArray segmentBuffers[4];
};

#endif // QUORVELUPLOADREQUEST_H
