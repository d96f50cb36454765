// Drive information, the devices folder listing and the GET operations that
// fetch device configuration documents.

#include "api/quorvelunthreaded.h"

#include "api/answerparts.h"
#include "api/quorvelrequest.h"
#include "api/tagparts.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/utility.h"

#include <QDomDocument>
#include <QNetworkReply>

namespace {

QString idAttribute(const QString& value)
{
    return Utility::escapeXml(value).replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

} // namespace

QuorvelRequest* QuorvelUnthreaded::getDriveInfo(const QString& driveId, const QString& driveName,
                                                const QString& folderPath)
{
    QuorvelRequest* request = soapRequest(
        QStringLiteral("getDriveInfo"),
        QStringLiteral("<getDriveInfo><drive id=\"%1\"/></getDriveInfo>").arg(idAttribute(driveId)));
    // The folder path is the free text of the two.
    request->setTag(TagParts::join({driveName, folderPath}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::listDrives()
{
    return soapRequest(
        QStringLiteral("listDrives"),
        QStringLiteral("<listDrives><user id=\"%1\"/></listDrives>").arg(idAttribute(userId)));
}

QuorvelRequest* QuorvelUnthreaded::sendGetRequest(const QString& action, QString url,
                                                  const QString& tagValue)
{
    QNetworkReply* reply = httpGet(url);
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    auto* request = new QuorvelRequest(action, reply, nullptr);
    if (action == QLatin1String("sendPortURI")) {
        registerRequest(request, true);
    } else {
        request->setTag(TagParts::join({tagValue, QStringLiteral("false"), QStringLiteral("false")}));
        registerRequest(request);
    }
    return request;
}

QuorvelRequest* QuorvelUnthreaded::sendGetRequestWithTags(const QString& action, QString url,
                                                          const QString& tag0, const QString& tag1,
                                                          const QString& tag2)
{
    QuorvelRequest* request = getAs(action, url);
    request->setTag(TagParts::join({tag0, tag1, tag2}));
    return request;
}

void QuorvelUnthreaded::handleGetDriveInfoResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    const QByteArray body = reply->readAll();
    const QStringList parts = TagParts::split(request->tag(), 2, 1);
    QString driveName = parts.value(0);
    const QString folderPath = parts.value(1);
    QString why;
    if (!CloudProfile::instance()->updateDriveFromXML(body, driveName, &why)) {
        reportUnreadableAnswer(request, why);
        return;
    }
    emit driveInfoUpdated(driveName, folderPath);
}

void QuorvelUnthreaded::handleGetFolderDeviceListResponse(QNetworkReply* reply,
                                                          QuorvelRequest* request)
{
    QDomDocument document;
    AnswerParts::PageCounts counts;
    if (!GuardedXml::parse(reply->readAll(), GuardedXml::Kind::Listing, &document)
        || !AnswerParts::readPageCounts(document.documentElement(), &counts)) {
        // The device list has no failure of its request: it tells its own.
        qWarning() << "handleGetFolderDeviceListResponse: the answer could not be read";
        emit failedDeviceList();
        return;
    }
    const QDomElement root = document.documentElement();
    const QString folderId = request->tag();
    CloudFolder* folder = CloudFolderCache::addFileInfosFromAtom(root);
    if (!folder)
        folder = CloudFolderCache::find(folderId);
    if (!folder)
        emit failedDeviceList();
    else if (folder->path() == QLatin1String("lib://Devices"))
        emit folderDeviceList(folder, counts.total, counts.startIndex, counts.itemsPerPage);
}

void QuorvelUnthreaded::handleGetConfigXmlResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    const QByteArray body = reply->readAll();
    emit getConfigXmlRequestLoaded(body, request->tag().section(QLatin1Char('|'), 0, 0));
}

void QuorvelUnthreaded::handleGetAllConfigXmlResponse(QNetworkReply* reply,
                                                      QuorvelRequest* request)
{
    const QByteArray body = reply->readAll();
    const QStringList parts = request->tag().split(QLatin1Char('|'));
    const QString part0 = parts.value(0);
    const QString part1 = parts.value(1);
    const QString part2 = parts.value(2);
    if (part1 == QLatin1String("false") || part2 == QLatin1String("false"))
        emit getAllConfigXmlRequestLoaded(body, part0, part1);
    else
        emit checkConfigForRemove(body, part0, part1, part2);
}
