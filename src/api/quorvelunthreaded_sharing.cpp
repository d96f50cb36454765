// Sharing and following: the user's own shares (creating, listing,
// inviting), followed shares (following, unfollowing, listing, browsing, a
// new password) and the lifestream of invitations.

#include "api/quorvelunthreaded.h"

#include "api/answerparts.h"
#include "api/quorvelrequest.h"
#include "api/requestparts.h"
#include "api/tagparts.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudselectfoldercache.h"

#include <QDebug>
#include <QDomDocument>
#include <QMutexLocker>
#include <QNetworkReply>

using RequestParts::pathPart;
using RequestParts::xmlAttr;
using RequestParts::xmlText;

namespace {

// Reads the user id from the shared profile on each call instead of keeping a copy, so a request
// built after the profile changes carries the new id. The create, list, invite and unfollow
// requests use the member userId instead, and followWebshare takes the user as an argument, so
// check which of the three a changed request relies on.
QString profileUserId()
{
    return CloudProfile::instance()->value(QStringLiteral("userid"));
}

// ` name="value"`, the value escaped.
QString attribute(const char* name, const QString& value)
{
    // The leading blank lets calls be chained straight after an element name or another attribute.
    // The name is written as it stands and must already be a valid attribute name. An empty value
    // still yields an attribute with empty quotes, not nothing.
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + xmlAttr(value)
           + QLatin1Char('"');
}

// Builds just the opening tag and leaves the element open. A caller must append the folder or
// document child and then the closing tag, or the body is not well-formed XML.
QString webshareStart(const QString& name, bool makePublic, const QString& access,
                      const QString& password, const QString& description)
{
    // Only a plain read share may be public; shares that let others add or
    // change content never are.
    const bool isPublic = makePublic && access == QLatin1String("read");
    // With makePublic true and access "read" the visibility is public; with makePublic true and
    // access "Read" or anything else it silently becomes private, because the comparison is exact.
    // Password and description are written even when they are empty.
    return QStringLiteral("<webshare") + attribute("name", name)
           + attribute("visibility", isPublic ? QStringLiteral("public") : QStringLiteral("private"))
           + attribute("type", QStringLiteral("quorvel")) + attribute("password", password)
           + attribute("description", description) + attribute("access", access)
           + QStringLiteral(" >");
}

} // namespace

// Common last step of the share requests: it takes a reply that has already been started, labels
// it and registers it. The tag carries values from the call over to the answer, where some
// handlers read them back instead of parsing a body. The favorite flag is true for getFavItem,
// getFavorites and updateFavoritePassword, but false for following and unfollowing.
QuorvelRequest* QuorvelUnthreaded::sendShareRequest(const QString& action, QNetworkReply* reply,
                                                    const QString& tag, bool favorite)
{
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    auto* request = new QuorvelRequest(action, reply, nullptr);
    // Tag and favorite flag are set before registerRequest, so the request is complete by the time
    // it is registered.
    request->setTag(tag);
    request->setFavorite(favorite);
    registerRequest(request);
    return request;
}

// ---------------------------------------------------------------------------
// The user's own shares

QuorvelRequest* QuorvelUnthreaded::createFolderWebshare(const QString& name, bool makePublic,
                                                        const QString& access,
                                                        const QString& password,
                                                        const QString& description,
                                                        const QString& folderName,
                                                        const QString& folderId)
{
    // The share's name and the folder's name are separate values and may differ. Every value goes
    // through attribute(), so a quote or an ampersand in a title cannot break the XML; keep it
    // that way when adding fields.
    const QString body = webshareStart(name, makePublic, access, password, description)
                         + QStringLiteral("<folder") + attribute("name", folderName)
                         + attribute("id", folderId) + QStringLiteral(" /></webshare>");
    const QString url = host + QStringLiteral("users/") + pathPart(userId)
                        + QStringLiteral("/webshares/");
    // The tag order is share name, folder id, folder name. createDocumentWebshare uses the same
    // action but puts the document id third, so the action alone does not tell what the third part
    // means.
    return sendShareRequest(QStringLiteral("createWebshare"), httpPost(url, body.toUtf8(), 0),
                            TagParts::join({name, folderId, folderName}), false);
}

QuorvelRequest* QuorvelUnthreaded::createDocumentWebshare(const QString& name, bool makePublic,
                                                          const QString& access,
                                                          const QString& password,
                                                          const QString& description,
                                                          const QString& documentName,
                                                          const QString& folderId,
                                                          const QString& documentId)
{
    // The child names the containing folder as well as the document, so folderId and documentId
    // have to belong together. The share itself is built by webshareStart, which applies the same
    // visibility rule as for folders.
    const QString body = webshareStart(name, makePublic, access, password, description)
                         + QStringLiteral("<document") + attribute("name", documentName)
                         + attribute("folder", folderId) + attribute("id", documentId)
                         + QStringLiteral(" /></webshare>");
    const QString url = host + QStringLiteral("users/") + pathPart(userId)
                        + QStringLiteral("/webshares/");
    return sendShareRequest(QStringLiteral("createWebshare"), httpPost(url, body.toUtf8(), 0),
                            TagParts::join({name, folderId, documentId}), false);
}

QuorvelRequest* QuorvelUnthreaded::webshareList()
{
    // No count or offset is sent, and handleWebshareListResponse reads no page counts, so the
    // answer is treated as one whole list.
    QString url = host + QStringLiteral("users/") + pathPart(userId)
                  + QStringLiteral("/webshares/?resources=true");
    return sendShareRequest(QStringLiteral("webshareList"), httpGet(url), QString(), false);
}

QuorvelRequest* QuorvelUnthreaded::webshareInvite(const QList<Utility::WebShare>& shares,
                                                  const QStringList& userIds,
                                                  const QStringList& emails,
                                                  const QString& message)
{
    // One invitation covers every share in the list for every recipient. Empty lists are not
    // refused: the request is then sent with an empty webshares or recipients element.
    QString body = QStringLiteral("<webshareInvite><webshares>");
    for (const Utility::WebShare& share : shares) {
        body += QStringLiteral("<webshare") + attribute("id", share.id);
        // An empty password is left out here, while webshareStart and followWebshare send the
        // attribute with an empty value. A share with id 7 and no password is therefore written
        // with its id alone.
        if (!share.password.isEmpty())
            body += attribute("password", share.password);
        body += QStringLiteral("/>");
    }
    body += QStringLiteral("</webshares><recipients>");
    // User ids and mail addresses end up in the same recipients element, ids first, told apart by
    // the attribute name. Two ids and one address give three entries. Duplicates are not removed,
    // so someone given both ways is listed twice.
    for (const QString& id : userIds)
        body += QStringLiteral("<recipient") + attribute("userId", id) + QStringLiteral("/>");
    for (const QString& email : emails)
        body += QStringLiteral("<recipient") + attribute("email", email) + QStringLiteral("/>");
    // The message is element text rather than an attribute value, hence xmlText instead of
    // xmlAttr.
    body += QStringLiteral("</recipients><message>") + xmlText(message)
            + QStringLiteral("</message></webshareInvite>");
    const QString url = host + QStringLiteral("webshares/invite/") + pathPart(userId);
    return sendShareRequest(QStringLiteral("webshareInvite"), httpPost(url, body.toUtf8(), 0),
                            QString(), false);
}

// ---------------------------------------------------------------------------
// Followed shares

QuorvelRequest* QuorvelUnthreaded::followWebshare(const QString& user,
                                                  const Utility::WebShare& share,
                                                  const QString& flag)
{
    QString body = QStringLiteral("<favorite") + attribute("name", QString())
                   + attribute("sharingUsername", share.sharingUser.userName);
    // Exactly one of id and name is sent, and the id wins. A share with id 42 and name Photos
    // sends webShareId 42 and no name; with an empty id it sends webShareName Photos, which
    // identifies the share only together with the sharing user's name.
    if (!share.id.isEmpty())
        body += attribute("webShareId", share.id);
    else
        body += attribute("webShareName", share.name);
    body += attribute("password", share.password) + QStringLiteral(" />");
    // The address names the user who follows, taken from the argument; the user who owns the share
    // appears only in the body, as sharingUsername.
    const QString url = host + QStringLiteral("users/") + pathPart(user)
                        + QStringLiteral("/favorites/");
    return sendShareRequest(
        QStringLiteral("followWebshare"), httpPost(url, body.toUtf8(), 0),
        TagParts::join({share.name, share.sharingUser.userName, share.name, flag}), false);
}

QuorvelRequest* QuorvelUnthreaded::unFollowWebshare(const QString& favoriteId)
{
    const QString url = host + QStringLiteral("users/") + pathPart(userId)
                        + QStringLiteral("/favorites/") + pathPart(favoriteId);
    // The favourite id must stay the second part of the tag, because
    // handleUnFollowWebshareResponse takes it from index 1.
    return sendShareRequest(QStringLiteral("unFollowWebshare"), httpDelete(url),
                            TagParts::join({userId, favoriteId}), false);
}

// Asks for one page of a followed share. The folderRef is not sent to the server; it only travels
// in the tag, next to the favourite id. Offset and count go into the query unchecked, so the
// caller must pass sensible values.
QuorvelRequest* QuorvelUnthreaded::getFavItem(const QString& favoriteId, const QString& folderRef,
                                              const QString& path, int offset, int count)
{
    QString url = host + QStringLiteral("users/") + pathPart(profileUserId())
                  + QStringLiteral("/favorites/") + pathPart(favoriteId)
                  + QStringLiteral("/webshare/");
    // Both branches must leave the query open for the paging values. With count 50 and offset 100,
    // an empty path ends in "webshare/?extended=true&count=50&offset=100", and the path "docs"
    // ends in "webshare/docs/?count=50&offset=100". Only the share's root asks for extended data.
    if (path.isEmpty())
        url += QStringLiteral("?extended=true&");
    else
        url += pathPart(path, QByteArrayLiteral("/")) + QStringLiteral("/?");
    url += QStringLiteral("count=") + QString::number(count) + QStringLiteral("&offset=")
           + QString::number(offset);
    return sendShareRequest(QStringLiteral("getFavItem"), httpGet(url),
                            TagParts::join({favoriteId, folderRef}), true);
}

// The tag decides how the result is delivered. handleGetFavoritesResponse compares it with the
// exact text "true": on a match it updates the folder cache and emits a folder, and for any other
// tag, "True" or an empty one included, it emits the raw XML element.
QuorvelRequest* QuorvelUnthreaded::getFavorites(const QString& tag)
{
    QString url = host + QStringLiteral("/users/") + pathPart(profileUserId())
                  + QStringLiteral("/favorites/?extended=true");
    return sendShareRequest(QStringLiteral("getFavorites"), httpGet(url), tag, true);
}

QuorvelRequest* QuorvelUnthreaded::updateFavoritePassword(const QString& favoriteId,
                                                          const QString& password)
{
    // The password is the sole attribute, and an empty one is sent as an empty value rather than
    // left out.
    const QString body = QStringLiteral("<favorite") + attribute("password", password)
                         + QStringLiteral(" />");
    const QString url = host + QStringLiteral("users/") + pathPart(profileUserId())
                        + QStringLiteral("/favorites/") + pathPart(favoriteId);
    // The tag is the bare favourite id, not joined by TagParts, because
    // handleUpdateFavoritePasswordResponse emits the whole tag as it is. Adding a second part here
    // means splitting it there.
    return sendShareRequest(QStringLiteral("updateFavoritePassword"), httpPut(url, body.toUtf8()),
                            favoriteId, true);
}

// ---------------------------------------------------------------------------
// Invitations waiting in the lifestream

QuorvelRequest* QuorvelUnthreaded::fetchLifeStream()
{
    // Asks for at most 1000 entries and sends no offset, so there is no paging. The type in the
    // query is checked again for each event in handleLifeStreamResponse.
    QString url = host + QStringLiteral("users/") + pathPart(profileUserId())
                  + QStringLiteral("/lifestream?") + QStringLiteral("type=webshareInvite&count=1000");
    return sendShareRequest(QStringLiteral("fetchLifeStream"), httpGet(url), QString(), false);
}

QuorvelRequest* QuorvelUnthreaded::deleteLifeStream(const QString& thread)
{
    const QString url = host + QStringLiteral("users/") + pathPart(profileUserId())
                        + QStringLiteral("/lifestream?") + QStringLiteral("type=webshareInvite&thread=")
                        + pathPart(thread);
    return sendShareRequest(QStringLiteral("deleteLifeStream"), httpDelete(url), QString(), false);
}

// ---------------------------------------------------------------------------
// Answers

void QuorvelUnthreaded::handleCreateWebshareResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    // When readAnswer returns false, no success signal leaves this handler. The other handlers
    // that read a body follow the same pattern, so a listener must not wait for a success signal
    // after each request.
    if (readAnswer(reply, request, GuardedXml::Kind::Answer, &document))
        emit createWebshareSuccess(document.documentElement());
}

void QuorvelUnthreaded::handleWebshareListResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (readAnswer(reply, request, GuardedXml::Kind::Listing, &document))
        emit loadWebsharesSuccess(document.documentElement());
}

void QuorvelUnthreaded::handleWebshareInviteResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (readAnswer(reply, request, GuardedXml::Kind::Answer, &document))
        emit webshareInviteSuccess(document.documentElement());
}

void QuorvelUnthreaded::handleFollowWebshareResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (readAnswer(reply, request, GuardedXml::Kind::Answer, &document))
        emit followWebshareSuccess(document.documentElement());
}

void QuorvelUnthreaded::handleUnFollowWebshareResponse(QNetworkReply* reply,
                                                       QuorvelRequest* request)
{
    // The body is not parsed; reaching this handler counts as success, and the id comes from the
    // tag set in unFollowWebshare. A tag joined from u1 and 55 emits 55. If the tag had fewer than
    // two parts, value(1) would give an empty string instead of failing.
    Q_UNUSED(reply);
    // user id, favourite id
    emit unFollowWebshareSuccess(TagParts::split(request->tag(), 2, 1).value(1));
}

void QuorvelUnthreaded::handleGetFavItemResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Listing, &document))
        return;
    const QDomElement root = document.documentElement();
    AnswerParts::PageCounts counts;
    // The counts are checked before anything is emitted, so listeners get either a page with
    // readable numbers or no signal at all. A failure is reported against the request, since the
    // XML itself was readable.
    if (!AnswerParts::readPageCounts(root, &counts)) {
        reportUnreadableAnswer(request, QStringLiteral("its counts are no numbers a listing can page through"));
        return;
    }
    emit getFavoritesRequestLoaded(root, counts.total, counts.startIndex, counts.itemsPerPage);
}

void QuorvelUnthreaded::handleGetFavoritesResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Listing, &document))
        return;
    if (request->tag() != QLatin1String("true")) {
        emit loadedFavorites(document.documentElement(), request);
        return;
    }
    CloudFolder* folder = nullptr;
    {
        // The mutex guards the shared folder cache just while it is updated. The inner block
        // releases it before the signal below, because directly connected slots run inside emit
        // and would otherwise run with the lock held.
        QMutexLocker locker(CloudSelectFolderCache::mutex());
        folder = CloudSelectFolderCache::updateFromFolderXML(QStringLiteral("Favorites"),
                                                             document.documentElement());
    }
    // The cast gives null when the cache returned null or a folder of another type, and the signal
    // is emitted all the same, so listeners must check the pointer before use.
    emit loadedFavorites(dynamic_cast<CloudFavoriteFolder*>(folder), request);
}

void QuorvelUnthreaded::handleUpdateFavoritePasswordResponse(QNetworkReply* reply,
                                                             QuorvelRequest* request)
{
    Q_UNUSED(reply);
    // The new password is not passed on; listeners learn only which favourite changed.
    emit favoritePasswordChanged(request->tag());
}

void QuorvelUnthreaded::handleLifeStreamResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::ChannelMessage, &document))
        return;
    qDebug() << "handleLifeStreamResponse->webshareInvite: ";
    WebShareInviteType invites;
    // elementsByTagName finds events at any depth below the root and in document order, so the
    // invitations keep the order of the answer.
    const QDomNodeList events = document.documentElement().elementsByTagName(QStringLiteral("event"));
    for (int i = 0; i < events.size(); ++i) {
        const QDomElement event = events.at(i).toElement();
        if (event.attribute(QStringLiteral("type")) != QLatin1String("webshareInvite"))
            continue;
        // Only the first data child of an event is read, but it may hold several invitations. If
        // data is missing, the null element has no children either, so the loop ends at once and
        // needs no extra check.
        const QDomElement data = event.firstChildElement(QStringLiteral("data"));
        for (QDomElement invite = data.firstChildElement(QStringLiteral("webshareInvite"));
             !invite.isNull(); invite = invite.nextSiblingElement(QStringLiteral("webshareInvite")))
            invites.append(Utility::webShareInviteFromXml(invite));
    }
    // With no invitations the signal is not sent at all, so a listener cannot use it to learn that
    // the lifestream was read and found empty.
    if (invites.isEmpty())
        return;
    qDebug() << "handleLifeStreamResponse->SendWebShareInvites";
    emit sendWebShareInvites(invites);
}
