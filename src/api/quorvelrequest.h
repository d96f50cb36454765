#ifndef QUORVELREQUEST_H
#define QUORVELREQUEST_H

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

class QNetworkReply;
class CloudFileInfo;
class SnapshotEntry;
class ThrottledDevice;
class Crypto;

// One outstanding request of the API client: binds a reply to the operation
// that issued it and carries the caller's context (tag, file, snapshot entry,
// flags) to the answer handler. Callers learn the outcome through its
// signals. The transfer requests derive from it and fill in the file and
// pause operations, which do nothing here.
class QuorvelRequest : public QObject
{
    Q_OBJECT

public:
    QuorvelRequest(const QString& actionName, QNetworkReply* reply, QObject* parent = nullptr);
    ~QuorvelRequest() override;

    // Code of an action name; 0 for any name the client does not know.
    static int actionCode(const QString& actionName);
    void setRequestType(const QString& actionName);
    int requestType() const;
    QString actionName() const;

    QString tag() const;
    void setTag(const QString& tag);
    QString filePath() const;
    void setFilePath(const QString& path);
    QNetworkReply* reply() const;
    void setReply(QNetworkReply* reply);
    void clearReply();
    bool hasReply(QNetworkReply* reply) const;
    bool isRunning() const;
    ThrottledDevice* throttledDevice() const;
    void setThrottledDevice(ThrottledDevice* device);
    bool isFavorite() const;
    void setFavorite(bool favorite);
    SnapshotEntry* snapshotEntry() const;
    void setSnapshotEntry(SnapshotEntry* entry);
    bool isEncrypted() const;
    void setEncrypted(bool encrypted);
    QString checksum() const;
    void setChecksum(const QString& checksum);
    bool isAborted() const;
    bool isPaused() const { return paused; }
    QString host() const;
    virtual QString md5Hex() const;

    void sendSuccess(const QString& text);
    void emitSuccess();
    void sendFailed(bool internetConnectionLost, bool driveWriteLocked,
                    bool authenticationFailure, const QString& errorCode);
    void sendDownloadFailed(bool internetConnectionLost, bool driveWriteLocked,
                            bool authenticationFailure, const QString& errorCode);
    void sendUploadComplete(CloudFileInfo* info);
    virtual void sendDownloadSuccess();

    // Arms the stall rule (TransferStall) on a reply of this request: a
    // reply the service leaves without a byte is told by
    // waitingForAnswer(), and given up at the limit.
    void watchAnswer(QNetworkReply* reply);

public slots:
    virtual void deleteDevice();
    virtual void abortRequest();
    virtual void pauseRequest();
    virtual void resumeRequest();
    virtual bool open();
    virtual bool close();
    virtual void onReadyRead(bool lastRead);
    void onReadyRead();

signals:
    void progress(qint64 bytesDone, qint64 bytesTotal);
    void success(QString text, bool failure);
    void uploadComplete(CloudFileInfo* file);
    void success();
    void failed(bool internetConnectionLost, bool driveWriteLocked, bool authenticationFailure,
                QString errorCode);
    // A reply of this request has gone TransferStall::waitingNoticeAfter()
    // without a byte either way (true): it waits for the service's answer;
    // false once a byte moves again or the reply ends.
    void waitingForAnswer(bool waiting);

protected:
    // Aborts the reply in flight, if any, and forgets it, so that its end no
    // longer finds this request. Silenced, its signals are blocked and it
    // is deleted later here, as nobody will see it finish.
    void abortReply(bool silence);

    bool encrypted = false;
    // Guarded: a reply goes away with its network access manager (log-out,
    // a failed sign-in, the client's end) while its request lives on.
    QPointer<QNetworkReply> reply_;
    QString actionName_;
    bool aborted = false;
    bool paused = false;
    QString filePath_;
    QString host_;
    bool favorite = false;
    int requestType_ = 0;
    QString tag_;
    ThrottledDevice* throttledDevice_ = nullptr;
    QFile file;
    SnapshotEntry* snapshotEntry_ = nullptr;
    QCryptographicHash* hash;
    QString checksum_;
    Crypto* decrypter = nullptr;
    QMutex mutex;
    QWaitCondition condition;
};

#endif // QUORVELREQUEST_H
