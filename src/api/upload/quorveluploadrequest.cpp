#include "api/upload/quorveluploadrequest.h"

#include "api/requestbody.h"
#include "api/throttleddevice.h"
#include "cloud/cloudfileinfo.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkReply>

#include <iterator>

QuorvelUploadRequest::QuorvelUploadRequest(const QString& action, const QString& filePath,
                                           const QString& name, const QString& folderId,
                                           const QByteArray& uploadId, CloudFileInfo* fileInfo,
                                           bool compressedFile, bool encryptedFile,
                                           QObject* parent)
    : QuorvelRequest(action, nullptr, parent),
      compressed(compressedFile),
      folderId_(folderId),
      uploadId_(uploadId),
      uploadName_(name),
      fileInfo_(fileInfo)
{
    setFilePath(filePath);
    if (compressed)
        uploadName_ += QStringLiteral(".csc");
    if (encryptedFile)
        uploadName_ += QStringLiteral(".cse");
    encrypted = encryptedFile;
}

QuorvelUploadRequest::~QuorvelUploadRequest()
{
    abortRequest();
    delete currentDevice;
    delete prefetchedDevice;
}

// ---- Accessors -----------------------------------------------------------------

qint64 QuorvelUploadRequest::remaining() const
{
    if (total >= 0)
        return total;
    return qMax<qint64>(0, QFileInfo(filePath_).size() - startOffset_);
}

void QuorvelUploadRequest::setStartOffset(qint64 offset)
{
    if (offset < 0 || offset >= QFileInfo(filePath_).size())
        return;
    startOffset_ = offset;
    if (offset > 0)
        resumed = true;
}

qint64 QuorvelUploadRequest::startOffset() const { return startOffset_; }

bool QuorvelUploadRequest::isResumed() const
{
    return fileInfo_ && !fileInfo_->id().isEmpty() && resumed;
}

void QuorvelUploadRequest::setToken(const QString& token) { token_ = token; }
QString QuorvelUploadRequest::token() const { return token_; }
QString QuorvelUploadRequest::folderId() const { return folderId_; }
QString QuorvelUploadRequest::uploadName() const { return uploadName_; }
QByteArray QuorvelUploadRequest::uploadId() const { return uploadId_; }
CloudFileInfo* QuorvelUploadRequest::fileInfo() const { return fileInfo_; }
int QuorvelUploadRequest::stage() const { return stage_; }
qint64 QuorvelUploadRequest::queuedBytes() const { return queued; }
bool QuorvelUploadRequest::hasShrunk() const { return shrunk; }
bool QuorvelUploadRequest::encryptionFailed() const { return encryptionFailed_; }
QString QuorvelUploadRequest::wholeMd5Hex() const { return wholeHash.hex(); }

bool QuorvelUploadRequest::isRunning() const
{
    return reply_ && reply_->isRunning();
}

qint64 QuorvelUploadRequest::segmentStart() const
{
    if (currentDevice)
        return currentDevice->startPosition();
    return queued - lastSegmentSize;
}

void QuorvelUploadRequest::setEncryptedCopy(const QString& path, bool succeeded)
{
    encryptedCopy = path;
    encryptionFailed_ = !succeeded;
    setFilePath(path);
}

// ---- The file ------------------------------------------------------------------

bool QuorvelUploadRequest::open()
{
    if (file.isOpen())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "QuorvelUploadRequest: Could not open file->" << uploadName_;
        return false;
    }
    if (startOffset_ >= file.size())
        startOffset_ = 0;
    if (!file.seek(startOffset_)) {
        qDebug() << "QuorvelUploadRequest: Could not seek file(" << startOffset_ << ")->"
                 << uploadName_;
        file.seek(0);
        startOffset_ = 0;
    }
    // The length announced to the service is fixed here; the MD5 of the
    // whole file starts with the bytes the service already holds.
    total = file.size() - startOffset_;
    wholeHash.reset();
    if (startOffset_ > 0) {
        QFile prefix(filePath_);
        qint64 left = startOffset_;
        if (prefix.open(QIODevice::ReadOnly)) {
            QByteArray& block = freeSegmentBuffer();
            block.resize(int(kSegmentSize));
            while (left > 0) {
                const qint64 n = prefix.read(block.data(), qMin<qint64>(left, kSegmentSize));
                if (n <= 0)
                    break;
                wholeHash.addData(block.constData(), n);
                left -= n;
            }
        }
        if (left > 0) {
            qDebug() << "QuorvelUploadRequest: the resumed part cannot be read->" << uploadName_;
            file.close();
            return false;
        }
    }
    return true;
}

bool QuorvelUploadRequest::close()
{
    if (file.fileName().isEmpty())
        return false;
    qDebug() << "Close()->" << file.fileName();
    if (!encryptedCopy.isEmpty() || compressed) {
        // Our own temporary copy, not the user's file.
        file.remove();
        encryptedCopy.clear();
    } else {
        file.close();
    }
    file.setFileName(QString());
    return true;
}

// ---- Segments ------------------------------------------------------------------

DataThrottledDevice* QuorvelUploadRequest::readSegment()
{
    if (!file.isOpen() || total < 0 || queued >= total)
        return nullptr;
    const qint64 wanted = qMin<qint64>(kSegmentSize, total - queued);
    QByteArray& buffer = freeSegmentBuffer();
    buffer.resize(int(wanted));
    qint64 got = 0;
    while (got < wanted) {
        const qint64 n = file.read(buffer.data() + got, wanted - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < wanted) {
        // The file ended (or failed) before the length the service was
        // told: the upload cannot complete as announced.
        qDebug() << "QuorvelUploadRequest: the file ended early->" << uploadName_;
        shrunk = true;
        return nullptr;
    }
    const qint64 blockCount = (total + kSegmentSize - 1) / kSegmentSize;
    const qint64 segmentStartAt = queued;
    qint64 blockNumber = (segmentStartAt + got) / kSegmentSize;
    if (segmentStartAt + got == total)
        blockNumber = blockCount;
    queued += got;
    lastSegmentSize = got;
    // One MD5 for the upload: the whole-file one is what the answer is
    // checked against (the base request's running hash serves downloads).
    wholeHash.addData(buffer.constData(), got);
    return new DataThrottledDevice(buffer, segmentStartAt, total, uploadId_, blockNumber,
                                   blockCount);
}

QByteArray& QuorvelUploadRequest::freeSegmentBuffer()
{
    // Held by this request alone: written in place, no copy, no new array.
    for (QByteArray& buffer : segmentBuffers) {
        if (buffer.isDetached())
            return buffer;
    }
    // Every one is still held by a device (or none was made yet): a slot
    // with no array gets one, else the last one becomes a new array and
    // its device keeps the old one.
    for (QByteArray& buffer : segmentBuffers) {
        if (buffer.isNull())
            return buffer;
    }
    QByteArray& last = segmentBuffers[std::size(segmentBuffers) - 1];
    last = QByteArray();
    return last;
}

DataThrottledDevice* QuorvelUploadRequest::takeSegmentDevice()
{
    stage_ = SegmentPosts;
    if (paused || aborted)
        return nullptr;
    reply_ = nullptr;
    QMutexLocker locker(&mutex);
    if (currentDevice) {
        // Interrupted: the same bytes again, hashed already.
        currentDevice->restart();
    } else if (prefetchedDevice) {
        currentDevice = prefetchedDevice;
        prefetchedDevice = nullptr;
    } else {
        currentDevice = readSegment();
    }
    return currentDevice;
}

void QuorvelUploadRequest::prefetchNextSegment()
{
    if (!prefetchedDevice && !aborted)
        prefetchedDevice = readSegment();
}

void QuorvelUploadRequest::deleteDevice()
{
    // Its reply may still be on its way to deletion.
    RequestBody::retire(currentDevice);
    currentDevice = nullptr;
    QuorvelRequest::deleteDevice();
}

void QuorvelUploadRequest::onReadyRead(bool)
{
}

void QuorvelUploadRequest::onUploadProgress(qint64 sent, qint64 total)
{
    // Qt closes each reply's upload with a report of nothing sent of
    // nothing: taken as it is, the bar went back to the segment's start.
    if (sent == 0 && total == 0)
        return;
    emit progress(sent + segmentStart(), remaining());
}

// ---- Pause, resume, abort ------------------------------------------------------

void QuorvelUploadRequest::pauseRequest()
{
    if (paused || aborted)
        return;
    paused = true;
    // Gone before its device, as in abortRequest(): an abort after the
    // pause frees the device.
    abortReply(true);
    if (currentDevice)
        currentDevice->abort();
    // Returns only once a takeSegmentDevice() running elsewhere is done.
    QMutexLocker locker(&mutex);
}

void QuorvelUploadRequest::resumeRequest()
{
    if (!paused || aborted)
        return;
    QMutexLocker locker(&mutex);
    paused = false;
    unansweredSinceResume = true;
    // Nothing went while paused (by the user or by a lost connection): that
    // time is no allowance for the segments to come.
    sendingPace.interrupt();
}

void QuorvelUploadRequest::dropDevices()
{
    if (currentDevice) {
        queued -= currentDevice->size();
        currentDevice->abort();
        RequestBody::retire(currentDevice);
        currentDevice = nullptr;
    }
    if (prefetchedDevice) {
        queued -= prefetchedDevice->size();
        delete prefetchedDevice;
        prefetchedDevice = nullptr;
    }
}

void QuorvelUploadRequest::abortRequest()
{
    aborted = true;
    // Until the reply is deleted, Qt's network thread may still ask it for
    // bytes (a call it queued before it learnt of the abort), which it reads
    // from its device: the devices below are retired, not deleted, and go
    // only after every reply that carried them (see RequestBody).
    abortReply(true);
    if (!file.fileName().isEmpty()) {
        if (!encryptedCopy.isEmpty() || compressed)
            file.remove();
        else
            close();
    }
    encryptedCopy.clear();
    delete fileInfo_;
    fileInfo_ = nullptr;
    dropDevices();
    // The plain upload's device goes too, once its aborted reply is done.
    QuorvelRequest::deleteDevice();
    file.setFileName(QString());
    QMutexLocker locker(&mutex);
    lastSegmentSize = 0;
}
