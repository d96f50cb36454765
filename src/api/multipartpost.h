#ifndef MULTIPARTPOST_H
#define MULTIPARTPOST_H

#include <QByteArray>
#include <QMap>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class ThrottledDevice;

// A file's upload as a multipart form post, the one way every client of the
// service sends one.
namespace MultipartPost {

// Posts `body` on `request` (its URL and the client's common headers already
// set) with the body's boundary, length and file dates, plus `extraHeaders`.
// The body is kept for the reply: Qt reads it until the reply is gone, which
// may be after the request that sent it.
QNetworkReply* send(QNetworkAccessManager& manager, QNetworkRequest request, ThrottledDevice* body,
                    const QMap<QByteArray, QByteArray>& extraHeaders);

} // namespace MultipartPost

#endif // MULTIPARTPOST_H
