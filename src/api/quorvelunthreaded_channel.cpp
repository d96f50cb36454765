// The long-poll change channel: listeners are registered once with
// "createPorts", then the port URI is fetched again and again; every answer
// carries the changes since the previous one, also the answer to a poll
// after one the service ended without changes.

#include "api/quorvelunthreaded.h"

#include "api/quorvelrequest.h"
#include "api/tagparts.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"

#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QMetaMethod>
#include <QNetworkReply>
#include <QUrl>

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss zzz"));
}

// The port URI without user information or query, which could hold secrets.
QString loggable(const QString& uri)
{
    return QUrl(uri, QUrl::TolerantMode).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

// Within one answer the last change of a kind to an object wins, at the
// place of its last mention.
template<typename T>
void collect(QList<T*>& list, T* item)
{
    for (int i = list.size() - 1; i >= 0; --i) {
        T* earlier = list.at(i);
        if (earlier->id() == item->id() && earlier->action() == item->action()) {
            list.removeAt(i);
            delete earlier;
        }
    }
    list.append(item);
}

} // namespace

void QuorvelUnthreaded::setPortsRetryInterval(int msecs) { portsRetryMsecs = msecs; }

QuorvelRequest* QuorvelUnthreaded::createPorts(const QString& drive, const QString& libraryDrive,
                                               const QString& user)
{
    if (!drive.isEmpty())
        driveId = drive;
    if (!libraryDrive.isEmpty())
        libraryDriveId = libraryDrive;
    if (!user.isEmpty())
        userId = user;

    clearListenerRequests();
    qDebug() << "createPorts request: " << userId;

    const QString body = QStringLiteral("<createPorts><driveListener><drive id=\"") + driveId
                         + QStringLiteral("\"/></driveListener><driveListener><drive id=\"")
                         + libraryDriveId
                         + QStringLiteral("\"/></driveListener><favoriteListener><user id=\"")
                         + userId + QStringLiteral("\" /></favoriteListener></createPorts>");
    QuorvelRequest* request = soapRequest(QStringLiteral("createPorts"), body);
    request->setTag(TagParts::join({QStringLiteral("addDriveListener"), driveId, libraryDriveId}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::sendPortURI(const QString& uri, QString drive, QString libraryDrive)
{
    clearListenerRequests();
    qDebug() << "sendPortURI reguest: " << loggable(uri) << " Time: " << now();
    portPollClock.start();
    QuorvelRequest* request = sendGetRequest(QStringLiteral("sendPortURI"), uri, QString());
    request->setTag(TagParts::join({uri, drive, libraryDrive}));
    return request;
}

void QuorvelUnthreaded::handleCreatePortsResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    // Answered: nothing else refers to the request any more.
    request->deleteLater();
    if (portsStopped) {
        qWarning() << "handleCreatePortsResponse: ports is stopped!";
        return;
    }
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Answer, &document))
        return;
    QString uri = document.elementsByTagName(QStringLiteral("portURI")).item(0).toElement().text();

    // The poll is a GET that our credentials may answer: only the web's own
    // schemes, never a local file or resource the answer might name.
    const QString scheme = QUrl(uri, QUrl::TolerantMode).scheme().toLower();
    if (!uri.isEmpty() && scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        qWarning() << "handleCreatePortsResponse: refused port URI of scheme" << scheme;
        uri.clear();
    }
    qDebug() << "createPorts handler: " << loggable(uri);
    sendPortURI(uri, driveId, libraryDriveId);
    // Told once the new port listens: a look at the cloud from now on sees
    // everything the new port will not announce.
    if (portsBroken && !uri.isEmpty()) {
        portsBroken = false;
        qDebug() << "createPorts handler: the channel was broken, changes may have been missed";
        emit changeChannelReopened();
    }
}

void QuorvelUnthreaded::handleSendPortURIResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    request->deleteLater();
    if (portsStopped) {
        qWarning() << "handleSendPortUri: Ports is stopped!";
        return;
    }
    const QStringList tag = TagParts::split(request->tag(), 3, 0);
    const QString uri = tag.value(0);
    const QString drive = tag.value(1);
    const QString libraryDrive = tag.value(2);
    qDebug() << "sendPortURI response: " << loggable(uri) << " time:  " << now();

    QByteArray body = reply->readAll();
    unwrapServerMessage(body);
    body.replace('\\', QByteArray());
    QDomDocument document;
    if (!readAnswer(body, request, GuardedXml::Kind::ChannelMessage, &document))
        return;

    const CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    if (!home) {
        qWarning() << "sendPortURI response: drive failed " << loggable(uri) << " time:  " << now();
        emit driveInfoFailed(false, QStringLiteral("vmos"), QString());
        return;
    }
    const QString sysname = home->sysname();

    QList<CloudFileInfo*> files;
    QList<CloudFolder*> folders;
    WebShareInviteType invites;
    const QDomNodeList nodes = document.documentElement().childNodes();
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomNode node = nodes.at(i);
        const QDomElement element = node.toElement();
        const QString name = node.nodeName();
        if (name == QLatin1String("error")) {
            qDebug() << "handleSendPortUri->TimeOut from server: " << loggable(uri) << " Time: "
                     << now();
            qDeleteAll(files);
            qDeleteAll(folders);
            afterPortEndedPoll(uri, drive, libraryDrive);
            return;
        }
        if (name == QLatin1String("updateFolderTree")) {
            qDebug() << "handleSendPortUri->updateFolderTree";
            if (CloudFolder* folder = CloudFolder::fromPortsXML(sysname, element))
                collect(folders, folder);
            else
                qDebug() << "sendPortURI, folder not found!";
        } else if (name == QLatin1String("updateFolderEntry")) {
            qDebug() << "handleSendPortUri->updateFolderEntry";
            if (CloudFileInfo* file = CloudFileInfo::fromPortsXML(element))
                collect(files, file);
            else
                qDebug() << "sendPortURI, no file info!";
        } else if (name == QLatin1String("updateUserFavoriteEntry")) {
            qDebug() << "handleSendPortUri->updateUserFavoriteEntry";
            if (element.attribute(QStringLiteral("parentFolderId")).isEmpty()
                && element.attribute(QStringLiteral("childFolderId")).isEmpty()) {
                if (CloudFileInfo* file = CloudFileInfo::fromFavoritePortsXML(element))
                    collect(files, file);
                else
                    qDebug() << "sendPortURI, no file info!";
            } else if (CloudFolder* folder = CloudFavoriteFolder::fromPortsXML(element)) {
                collect(folders, folder);
            } else {
                qDebug() << "sendPortURI, folder not found!";
            }
        } else if (name == QLatin1String("webshareInvite")) {
            qDebug() << "handleSendPortUri->webshareInvite: " << document.toString(4);
            invites.append(Utility::webShareInviteFromXml(node));
        } else {
            qDebug() << "handleSendPortUri->No Node name: " << document.toString(4);
        }
    }

    // The receiver owns each change; while nobody listens (a paused watcher
    // lets go of the channel) they are still ours. Folders go first: a file
    // of this answer may be in a folder made in it, and a file announced in
    // a folder not known yet was dropped.
    if (isSignalConnected(QMetaMethod::fromSignal(&QuorvelUnthreaded::remoteFolderChanged))) {
        for (CloudFolder* folder : qAsConst(folders))
            emit remoteFolderChanged(folder);
    } else {
        qDeleteAll(folders);
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&QuorvelUnthreaded::remoteFileChanged))) {
        for (CloudFileInfo* file : qAsConst(files))
            emit remoteFileChanged(file);
    } else {
        qDeleteAll(files);
    }
    if (!invites.isEmpty())
        emit sendWebShareInvites(invites);

    quickPortEnds = 0;
    sendPortURI(uri, drive, libraryDrive);
}

void QuorvelUnthreaded::afterPortEndedPoll(const QString& uri, const QString& drive,
                                           const QString& libraryDrive)
{
    // The port keeps its place in the service's change log: polled again it
    // answers everything stored since its last answer, also what was stored
    // while this answer was on its way. A new port would start after those
    // changes and announce none of them. Only a port that keeps ending its
    // polls at once is given up; the new one is told as a broken channel.
    const bool quick = portPollClock.isValid() && portPollClock.elapsed() < kQuickPortEndMs;
    quickPortEnds = quick ? quickPortEnds + 1 : 0;
    if (quickPortEnds < kQuickPortEndsToReopen) {
        sendPortURI(uri, drive, libraryDrive);
        return;
    }
    qWarning() << "handleSendPortUri: the port ends every poll at once, making a new one";
    quickPortEnds = 0;
    portsBroken = true;
    createPorts(drive, libraryDrive, userId);
}

void QuorvelUnthreaded::notePortsBroken()
{
    portsBroken = true;
}

void QuorvelUnthreaded::onRemoteWatcherTimeout()
{
    qDebug() << "onRemoteWatcherTimeout: resetting createPorts!";
    auto isListener = [](QuorvelRequest* request) {
        return request->actionName() == QLatin1String("createPorts")
               || request->actionName() == QLatin1String("sendPortURI");
    };
    QList<QuorvelRequest*> dropped;
    for (QuorvelRequest* request : qAsConst(requests)) {
        if (isListener(request))
            dropped.append(request);
    }
    for (QuorvelRequest* request : qAsConst(listenerRequests)) {
        if (isListener(request) && !dropped.contains(request))
            dropped.append(request);
    }
    for (QuorvelRequest* request : qAsConst(dropped))
        abortRequest(request);
    createPorts();
}
