#include "api/requestbody.h"

#include <QIODevice>
#include <QNetworkReply>

namespace {

// Kept on the body itself, so that a body freed by other means takes its
// count along and the replies' connections to it end with it.
const char* const kCarriers = "quorvelBodyCarriers";
const char* const kRetired = "quorvelBodyRetired";

int carriers(const QIODevice* body)
{
    return body->property(kCarriers).toInt();
}

void deleteIfFree(QIODevice* body)
{
    if (carriers(body) == 0 && body->property(kRetired).toBool())
        body->deleteLater();
}

} // namespace

void RequestBody::keepFor(QIODevice* body, QNetworkReply* reply)
{
    if (!body || !reply)
        return;
    body->setProperty(kCarriers, carriers(body) + 1);
    // The body as context: should it go first, the connection goes with it.
    QObject::connect(reply, &QObject::destroyed, body, [body]() {
        body->setProperty(kCarriers, carriers(body) - 1);
        deleteIfFree(body);
    });
}

void RequestBody::retire(QIODevice* body)
{
    if (!body)
        return;
    body->setProperty(kRetired, true);
    deleteIfFree(body);
}
