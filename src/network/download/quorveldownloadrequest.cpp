/*
 * Writes one document into a staging file and keeps the queue of streams still to fetch. open()
 * prepares the file, onReadyRead() appends and hashes what arrives, and close() drains the reply
 * first. Pausing puts the current stream back at the front of the queue, while an abort is final
 * and drops the staging file.
 */
#include "network/download/quorveldownloadrequest.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkReply>

#include <algorithm>

namespace {

const QString kStagingSuffix = QStringLiteral(".parts_downloading_qvs");

} // namespace

QuorvelDownloadRequest::QuorvelDownloadRequest(const QString& action, const QString& filePath,
                                               const QString& folderId,
                                               const QString& documentId,
                                               const QStringList& streamNames, QObject* parent)
    : QuorvelRequest(action, nullptr, parent),
      streams(streamNames),
      folderId_(folderId),
      documentId_(documentId)
{
    setFilePath(filePath);
    if (streams.isEmpty())
        streams.append(QStringLiteral("1"));
}

QString QuorvelDownloadRequest::stagingPath(const QString& target)
{
    return target + kStagingSuffix;
}

bool QuorvelDownloadRequest::hasMoreStreams() const
{
    return !streams.isEmpty();
}

QString QuorvelDownloadRequest::takeNextStream()
{
    // Remembered so that pauseRequest() can queue it again; with an empty queue it becomes empty
    // and there is nothing to put back.
    currentStream = streams.isEmpty() ? QString() : streams.takeFirst();
    return currentStream;
}

void QuorvelDownloadRequest::addStream(const QString& stream)
{
    if (streams.isEmpty())
        streams.append(QStringLiteral("1"));
    streams.append(stream);
    // Stream names are numbers: "10" comes after "9", not after "1".
    std::stable_sort(streams.begin(), streams.end(), [](const QString& a, const QString& b) {
        bool okA = false;
        bool okB = false;
        const qlonglong numberA = a.toLongLong(&okA);
        const qlonglong numberB = b.toLongLong(&okB);
        // toLongLong() clears the flag for a name such as "a1" or a number out of range; the pair
        // is then compared as text.
        if (okA && okB)
            return numberA < numberB;
        return a < b;
    });
}

QString QuorvelDownloadRequest::folderId() const { return folderId_; }
QString QuorvelDownloadRequest::documentId() const { return documentId_; }

void QuorvelDownloadRequest::deleteDevice()
{
}

void QuorvelDownloadRequest::abortRequest()
{
    if (aborted)
        return;
    aborted = true;
    if (reply_) {
        // abort() emits finished() from inside the call, so signals are blocked first to keep
        // handlers off a request being torn down.
        reply_->blockSignals(true);
        reply_->abort();
        reply_->deleteLater();
    }
    // Only a staging file is ours to remove; before open() the name is the
    // target itself, which may hold an older version of the document.
    if (file.fileName().endsWith(kStagingSuffix))
        file.remove();
    file.close();
    // QFile takes a new name only while closed. The empty name makes a later close() return false.
    file.setFileName(QString());
    reply_ = nullptr;
}

void QuorvelDownloadRequest::pauseRequest()
{
    if (paused || aborted)
        return;
    paused = true;
    if (reply_) {
        reply_->blockSignals(true);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    // With "2" in progress and "3" waiting, the queue becomes "2", "3".
    if (!currentStream.isEmpty())
        streams.prepend(currentStream);
    currentStream.clear();
}

void QuorvelDownloadRequest::resumeRequest()
{
    if (!paused || aborted)
        return;
    QMutexLocker locker(&mutex);
    paused = false;
}

bool QuorvelDownloadRequest::open()
{
    // Opening again with WriteOnly would truncate the bytes already received.
    if (file.isOpen())
        return true;
    const QString staging = stagingPath(filePath_);
    // A link planted under the staging name would have the download written
    // wherever it points.
    if (QFileInfo(staging).isSymLink())
        QFile::remove(staging);
    file.setFileName(staging);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "openDownloadFile: Problem opening->" << filePath_;
        return false;
    }
    if (encrypted) {
        // Decryption comes with the encryption of transfers; until then an
        // encrypted document is refused rather than stored as cipher text.
        qWarning() << "QuorvelDownloadRequest: encrypted documents cannot be downloaded yet";
        // remove() also closes the file, so a refusal leaves no empty staging file behind.
        file.remove();
        return false;
    }
    return true;
}

bool QuorvelDownloadRequest::close()
{
    if (file.fileName().isEmpty())
        return false;
    // Fetches bytes still buffered in the reply; this needs the file open, so it comes before
    // file.close().
    onReadyRead(true);
    qDebug() << "Close()->" << file.fileName();
    file.close();
    return true;
}

void QuorvelDownloadRequest::onReadyRead(bool lastRead)
{
    Q_UNUSED(lastRead);
    if (!file.isOpen() || file.fileName().isEmpty() || !reply_)
        return;
    const QByteArray received = reply_->readAll();
    if (received.isEmpty())
        return;
    file.write(received);
    hash->addData(received);
}
