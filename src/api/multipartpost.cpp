/*
 * Builds one multipart POST whose boundary, length and file dates are read from the body itself,
 * starts it, and ties the body's lifetime to the reply.
 */
#include "api/multipartpost.h"

#include "api/requestbody.h"
#include "api/throttleddevice.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

QNetworkReply* MultipartPost::send(QNetworkAccessManager& manager, QNetworkRequest request,
                                   ThrottledDevice* body,
                                   const QMap<QByteArray, QByteArray>& extraHeaders)
{
    // Each body has a boundary of its own that its bytes do not contain.
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + body->multipartBoundary());
    // Set after Content-Type and before the length and dates: an entry named Content-Type would
    // replace the boundary, while one named Content-Length is overwritten below.
    for (auto it = extraHeaders.constBegin(); it != extraHeaders.constEnd(); ++it)
        request.setRawHeader(it.key(), it.value());
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime created = body->fileCreated();
    // A file without a valid date sends no header for it, rather than an empty one.
    if (created.isValid())
        request.setRawHeader("Created-Date", created.toLocalTime().toString(format).toUtf8());
    const QDateTime modified = body->fileLastModified();
    if (modified.isValid())
        request.setRawHeader("Modified-Date", modified.toLocalTime().toString(format).toUtf8());
    QNetworkReply* reply = manager.post(request, body);
    RequestBody::keepFor(body, reply);
    return reply;
}
