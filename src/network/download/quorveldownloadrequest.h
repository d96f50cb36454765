#ifndef QUORVELDOWNLOADREQUEST_H
#define QUORVELDOWNLOADREQUEST_H

#include "network/quorvelrequest.h"

#include <QString>
#include <QStringList>

// A download of one document into a local file: the bytes go into a staging
// file beside the target (target + ".parts_downloading_qvs") as they arrive
// and are hashed on the way; QuorvelRequest::sendDownloadSuccess gives the
// staging file its final name. A document is fetched stream by stream; the
// API client's own downloads fetch stream "1" alone.
class QuorvelDownloadRequest : public QuorvelRequest
{
    Q_OBJECT

public:
    QuorvelDownloadRequest(const QString& action, const QString& filePath, const QString& folderId,
                           const QString& documentId, const QStringList& streams,
                           QObject* parent = nullptr);

    bool hasMoreStreams() const;
    QString takeNextStream();
    void addStream(const QString& stream);
    QString folderId() const;
    QString documentId() const;
    static QString stagingPath(const QString& target);

    using QuorvelRequest::onReadyRead;

public slots:
    void deleteDevice() override;
    void abortRequest() override;
    void pauseRequest() override;
    void resumeRequest() override;
    bool open() override;
    bool close() override;
    void onReadyRead(bool lastRead) override;

private:
    QStringList streams;
    QString currentStream;
    QString folderId_;
    QString documentId_;
};

#endif // QUORVELDOWNLOADREQUEST_H
