#ifndef QUORVELDOWNLOADREQUEST_H
#define QUORVELDOWNLOADREQUEST_H

#include "api/download/madestaging.h"
#include "api/download/stagingplace.h"
#include "api/md5state.h"
#include "api/quorvelrequest.h"

#include <QString>
#include <QStringList>

#include <functional>

// A download of one document into a local file. The bytes go into a staging
// file beside the target as they arrive (stagingPath(): target +
// ".parts_downloading_qvs", the stem shortened when the name would exceed
// the file system's limit); the request remembers that exact path and
// never derives one name from the other. A document is fetched stream by
// stream, in numeric order of the stream names; the API client's own
// downloads fetch stream "1" alone.
//
// Integrity: every write is checked (a short write fails the download), a
// stream must deliver the length it announced, and when an expected MD5 is
// set the MD5 of the bytes as received (the cipher bytes of an encrypted
// document) must equal it. Only then does sendDownloadSuccess() move the
// staging file over the target, in one rename that replaces the old file;
// otherwise the staging file is removed and the target left as it was.
// The MD5 reported with success is that of the bytes written (plaintext).
//
// The target's file name must be one path component: a name holding "/"
// or being "." or ".." is refused by open().
//
// Pause keeps what earlier streams wrote; the interrupted stream is cut
// back off the staging file, and the MD5s and decryption state are rebuilt
// to where it began, so a resume fetches it again from its first byte.
// Ownership: see NetworkManager.
class QuorvelDownloadRequest : public QuorvelRequest
{
    Q_OBJECT

public:
    QuorvelDownloadRequest(const QString& action, const QString& filePath, const QString& folderId,
                           const QString& documentId, const QStringList& streams,
                           QObject* parent = nullptr);
    ~QuorvelDownloadRequest() override;

    bool hasMoreStreams() const;
    QString takeNextStream();
    void addStream(const QString& stream);
    QString folderId() const;
    QString documentId() const;
    QString currentStreamName() const;

    // The staging file of a target: same folder, name within 255 bytes.
    static QString stagingPath(const QString& target);
    // True when the target's file name is a single, ordinary path component.
    static bool isSafeTarget(const QString& target);
    // A file of the staging name's ending that a download made and left
    // (a client ended mid-download): never a user's file, never the
    // staging file of a download under way.
    static bool isLeftoverStaging(const QString& path);
    // A write that failed because the disk is full (ENOSPC, EFBIG, EDQUOT)
    // fails with a text holding diskFullText(): "Write failed: disk full: "
    // and the system's text.
    static QString diskFullText() { return QStringLiteral("disk full"); }
    // The bytes received are not the version the download was sent for
    // (checked with setExpectedMd5): a corrupted transfer, or a document
    // written again since it was listed.
    static QString otherVersionText() { return QStringLiteral("MD5 mismatch"); }
    // The disk moved the target's folder while the bytes came.
    static QString folderMovedText() { return QStringLiteral("Target folder moved"); }
    static bool isDiskFullText(const QString& errorString);
    // The staging file could not be made (open() answers false for it).
    static QString stagingNotMadeText() { return QStringLiteral("Staging file not made"); }

    // MD5 (hex) the bytes as received must have; empty: not checked.
    void setExpectedMd5(const QString& md5);
    // Runs with the target's path just before the complete staging file
    // replaces it (the owner may move a file that changed meanwhile aside).
    // When it answers false the target is left as it is and the download
    // fails.
    void setBeforeReplace(std::function<bool(const QString& target)> hook);
    // The stream names beyond "1" have been learnt (or none are needed).
    bool streamsKnown() const;
    void setStreamsKnown(bool known);
    // A write failed, a stream came short or decryption failed: the text
    // of the failure, empty while all is well.
    QString integrityError() const;
    // Marks the end of one stream: checks that it delivered what it
    // announced and finishes its decryption.
    bool finishStream();
    // Called when the reply of the current stream is set: notes where the
    // stream begins in the staging file.
    void beginStream();

    // The checks of the target before its staging file is made: a single,
    // ordinary name, and no folder standing there.
    bool mayOpen() const;
    // As open(), the staging file made on a worker: then(opened) runs on
    // this request's thread once it is made (or could not be). Not at all
    // when the request is aborted or gone by then: the file made goes again.
    void openInBackground(std::function<void(bool opened)> then);
    bool isOpening() const { return opening_; }
    // The staging file is made and open for the streams.
    bool isOpen() const { return file.isOpen(); }

    using QuorvelRequest::onReadyRead;

public slots:
    void deleteDevice() override;
    void abortRequest() override;
    void pauseRequest() override;
    void resumeRequest() override;
    bool open() override;
    bool close() override;
    void onReadyRead(bool lastRead) override;

public:
    QString md5Hex() const override;
    // Moves the staging file into place when all checks hold and emits
    // success(md5, renameFailed); otherwise removes it and emits failed().
    void sendDownloadSuccess() override;
    // As sendDownloadSuccess(), but the flush that makes the staging file
    // durable runs on a worker thread (StagedFlush): flushing() is emitted
    // when the bytes are complete and checked and only the flush is left;
    // once it is done, on this thread, the check before the replace and
    // the rename run, then success() or failed(). The request frees itself
    // (deleteLater) after its outcome. Aborted meanwhile, it delivers
    // nothing and leaves no staging file.
    void commitInBackground();

    // Runs with the target's path right after the staging file took its
    // place, on the request's thread: tests stand a user's save in that
    // moment with it. An empty function: nothing runs.
    static void setAfterPlaceForTests(std::function<void(const QString& target)> hook);

signals:
    void flushing();
    // The version this download put at the target, as it was put (size,
    // and modification time in milliseconds since the epoch); emitted just
    // before success(). A program may save over the file right after: read
    // from the disk later, the file's state would be that save's, and the
    // save would pass for the version that came down.
    void placed(qint64 size, qint64 modifiedMs);

private:
    std::function<bool(const QString& target)> beforeReplace_;
    // Takes over the staging file made and readies the hashes and the
    // decryption for the first stream.
    bool adopt(MadeStaging& made);
    void fail(const QString& reason);
    void failWrite();
    void failWrite(const QString& reason);
    // Writes out what is buffered and closes the staging file. It is made
    // durable here (fsync), or, with flushLater set, a descriptor of it is
    // handed out for the caller to flush (-1 when none could be made).
    bool closeStaging(int* flushLater);
    // The checks of a complete staging file (MD5, target): false when one
    // fails, and the staging file is removed.
    bool checkStaged();
    // Fails for reason and removes the staging file; false.
    bool dropStaged(const QString& reason);
    // The owner's check before the replace, then the rename over the target.
    bool replaceTarget(bool* renameFailed);
    bool writeOut(const QByteArray& bytes);
    // Reads what the reply holds of an unencrypted stream and writes it out.
    void readPlain();
    bool rewindToStreamStart();
    void removeStaging();
    bool commit(bool* renameFailed);

    QStringList streams;
    QString currentStream;
    QString folderId_;
    QString documentId_;
    QString stagingFile;
    // The staging file where it is, should its folder move meanwhile.
    StagingPlace place;
    QString expectedMd5;
    QString integrityError_;
    bool streamsKnown_ = false;
    bool opening_ = false;
    bool streamFinished = false;
    qint64 streamStart = 0;       // staging bytes before the current stream
    qint64 streamReceived = 0;    // bytes received of the current stream
    // Of the bytes as received (cipher bytes when encrypted) and as
    // written, each with its state at the start of the current stream.
    Md5State receivedHash;
    Md5State writtenHash;
    Md5State receivedAtStreamStart;
    Md5State writtenAtStreamStart;
    // Reused by every read of the reply; it never holds more than a read.
    static constexpr int kReadChunk = 1024 * 1024;
    QByteArray readBuffer;
};

#endif // QUORVELDOWNLOADREQUEST_H
