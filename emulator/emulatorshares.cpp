#include "emulatorshares.h"

#include "emulatoranswers.h"
#include "emulatormodel.h"
#include "httpserver.h"
#include "foundation/utils/constants.h"

#include <QDomDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamWriter>

namespace {

const char kXml[] = "application/xml; charset=utf-8";

QString l1(const char* s) { return QString::fromLatin1(s); }

HttpResponse reply(int status, const QByteArray& contentType, const QByteArray& body)
{
    return HttpResponse::with(status, contentType, body);
}

// The service answers refusals of sharing requests with plain texts.
HttpResponse refuse(int status, const QByteArray& text)
{
    return reply(status, "text/plain; charset=utf-8", text);
}

QByteArray normalized(const QByteArray& path)
{
    QByteArray p = path;
    while (p.contains("//"))
        p.replace("//", "/");
    return p;
}

// Decoded segments after "/v1/", without the empty one a final "/" leaves.
QStringList segmentsOf(const QByteArray& path)
{
    QStringList result;
    const QList<QByteArray> raw = normalized(path).split('/');
    for (int i = 2; i < raw.size(); ++i)
        result.append(QUrl::fromPercentEncoding(raw[i]));
    while (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

QDomElement bodyElement(const HttpRequest& request)
{
    QDomDocument doc;
    doc.setContent(request.body);
    return doc.documentElement();
}

void writeShare(QXmlStreamWriter& w, const EmulatorModel& model, const EmuWebShare& share)
{
    const EmuAccount* owner = model.accountById(share.ownerId);
    w.writeStartElement(l1("webshare"));
    w.writeAttribute(l1("id"), share.id);
    w.writeAttribute(l1("userId"), share.ownerId);
    w.writeAttribute(l1("sharingUsername"), owner ? owner->userName : QString());
    w.writeAttribute(l1("sharingUserFirstName"), owner ? owner->firstName : QString());
    w.writeAttribute(l1("sharingUserLastName"), owner ? owner->lastName : QString());
    w.writeAttribute(l1("name"), share.name);
    w.writeAttribute(l1("description"), share.description);
    w.writeAttribute(l1("password"), share.password);
    w.writeAttribute(l1("url"), QV_WEB_ROOT + QLatin1Char('#') + (owner ? owner->userName : QString())
                                        + QStringLiteral("/ws/") + share.id);
    w.writeAttribute(l1("access"), share.access);
    w.writeAttribute(l1("visibility"), share.visibility);
    w.writeAttribute(l1("type"), l1("quorvel"));
    w.writeAttribute(l1("created"), EmulatorAnswers::atomTime(share.created));
    // The share's first child says what is shared.
    if (share.documentId.isEmpty()) {
        const EmuFolder* f = model.folder(share.folderId);
        w.writeEmptyElement(l1("folder"));
        w.writeAttribute(l1("name"), f ? f->name : QString());
        w.writeAttribute(l1("id"), share.folderId);
    } else {
        const EmuDocument* d = model.document(share.documentId);
        w.writeEmptyElement(l1("document"));
        w.writeAttribute(l1("name"), d ? d->name : QString());
        w.writeAttribute(l1("folder"), share.folderId);
        w.writeAttribute(l1("id"), share.documentId);
    }
    w.writeEndElement();
}

void writeFavorite(QXmlStreamWriter& w, const EmulatorModel& model, const EmuFavorite& fav)
{
    const EmuWebShare* share = model.webShare(fav.webShareId);
    if (!share)
        return;
    const EmuAccount* owner = model.accountById(share->ownerId);
    w.writeStartElement(l1("favorite"));
    w.writeAttribute(l1("id"), fav.id);
    w.writeAttribute(l1("name"), share->name);
    w.writeAttribute(l1("password"), fav.password);
    w.writeAttribute(l1("folder_id"), share->folderId);
    w.writeAttribute(l1("access"), share->access);
    w.writeAttribute(l1("created"), EmulatorAnswers::atomTime(fav.created));
    w.writeAttribute(l1("sharingUserName"), owner ? owner->userName : QString());
    w.writeAttribute(l1("webShareId"), share->id);
    w.writeAttribute(l1("webShareName"), share->name);
    w.writeAttribute(l1("document_id"), share->documentId.isEmpty() ? l1("0") : share->documentId);
    writeShare(w, model, *share);
    w.writeEndElement();
}

QByteArray shareDocument(const EmulatorModel& model, const EmuWebShare& share)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    writeShare(w, model, share);
    w.writeEndDocument();
    return out;
}

bool canUpload(const EmuWebShare& share)
{
    return share.access == QLatin1String("create") || share.access == QLatin1String("update");
}

bool canChange(const EmuWebShare& share)
{
    return share.access == QLatin1String("update");
}

// A folder of the share by its id: the shared folder or one below it.
const EmuFolder* folderInShare(const EmulatorModel& model, const EmuWebShare& share, const QString& folderId)
{
    if (!share.documentId.isEmpty() || !model.isInside(folderId, share.folderId))
        return nullptr;
    return model.folder(folderId);
}

// The path of a folder of the share relative to the shared folder.
QString relativePath(const EmulatorModel& model, const EmuWebShare& share, const QString& folderId)
{
    QStringList names;
    for (const EmuFolder* f = model.folder(folderId); f && f->id != share.folderId; f = model.folder(f->parentId))
        names.prepend(f->name);
    return names.join(QLatin1Char('/'));
}

QString favoriteUrl(const QString& baseUrl, const QString& userId, const EmuFavorite& fav, const QString& path)
{
    return baseUrl + QStringLiteral("users/") + userId + QStringLiteral("/favorites/") + fav.id
            + QStringLiteral("/webshare/") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

QByteArray shareListing(const EmulatorModel& model, const EmuWebShare& share, const EmuFavorite& fav,
                        const QString& userId, const QString& folderId, int offset, int count,
                        const QString& baseUrl)
{
    struct Item
    {
        const EmuFolder* folder;
        const EmuDocument* document;
    };
    QList<Item> items;
    if (!share.documentId.isEmpty()) {
        if (const EmuDocument* d = model.document(share.documentId))
            items.append({ nullptr, d });
    } else {
        for (const EmuFolder* f : model.childFolders(folderId))
            items.append({ f, nullptr });
        for (const EmuDocument* d : model.documentsIn(folderId))
            items.append({ nullptr, d });
    }
    const QString base = share.documentId.isEmpty() ? relativePath(model, share, folderId) : QString();
    auto inShare = [&base](const QString& name) { return base.isEmpty() ? name : base + QLatin1Char('/') + name; };

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    EmulatorAnswers::openFeed(w);
    w.writeTextElement(l1("atom:title"), share.name);
    EmulatorAnswers::writeFeedCounts(w, items.size(), offset, count);
    const QList<Item> page = items.mid(offset, count);
    for (const Item& item : page) {
        w.writeStartElement(l1("atom:entry"));
        if (item.folder) {
            const QString href = favoriteUrl(baseUrl, userId, fav, inShare(item.folder->name)) + QLatin1Char('/');
            w.writeTextElement(l1("atom:title"), item.folder->name);
            w.writeTextElement(l1("atom:published"), EmulatorAnswers::atomTime(item.folder->created));
            w.writeTextElement(l1("atom:updated"), EmulatorAnswers::atomTime(item.folder->modified));
            w.writeTextElement(l1("dc:folder"), item.folder->parentId);
            w.writeTextElement(l1("dc:childFolder"), item.folder->id);
            w.writeEmptyElement(l1("atom:link"));
            w.writeAttribute(l1("rel"), l1("enclosure"));
            w.writeAttribute(l1("href"), href);
        } else {
            const EmuDocument& d = *item.document;
            const QString href = favoriteUrl(baseUrl, userId, fav, inShare(d.name));
            w.writeTextElement(l1("atom:title"), d.name);
            w.writeTextElement(l1("atom:published"), EmulatorAnswers::atomTime(d.created));
            w.writeTextElement(l1("atom:updated"), EmulatorAnswers::atomTime(d.modified));
            w.writeTextElement(l1("dc:folder"), d.folderId);
            w.writeTextElement(l1("dc:document"), d.id);
            w.writeTextElement(l1("dc:nrStreams"), l1("1"));
            w.writeTextElement(l1("dc:md5"), d.md5);
            for (const char* rel : { "alternate", "enclosure" }) {
                w.writeEmptyElement(l1("atom:link"));
                w.writeAttribute(l1("rel"), l1(rel));
                w.writeAttribute(l1("type"), d.contentType);
                w.writeAttribute(l1("length"), QString::number(d.size));
                w.writeAttribute(l1("href"), href);
            }
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

HttpResponse statusAnswer(EmuStatus s)
{
    switch (s) {
    case EmuStatus::Ok: return reply(200, "text/plain; charset=utf-8", "OK");
    case EmuStatus::NotFound: return refuse(404, "Not Found");
    case EmuStatus::Exists: return refuse(409, "Already exists");
    case EmuStatus::BadName: return refuse(400, "Invalid name");
    case EmuStatus::WriteLocked:
    case EmuStatus::QuotaExceeded: {
        HttpResponse r = refuse(403, "The drive is write-locked");
        r.setHeader("X-Error-Code", "7101");
        return r;
    }
    case EmuStatus::TooLarge: return refuse(413, "File too large");
    case EmuStatus::Refused: return refuse(400, "Operation refused");
    case EmuStatus::StorageFailed: return refuse(500, "Storage failed");
    }
    return refuse(500, "Storage failed");
}

} // namespace

namespace EmulatorShares {

QString operationOf(const QByteArray& method, const QByteArray& path)
{
    const QByteArray p = normalized(path);
    if (!p.startsWith("/v1/"))
        return QString();
    const QStringList s = segmentsOf(p);
    const bool slash = p.endsWith('/');
    if (s.size() == 3 && s[0] == QLatin1String("webshares") && s[1] == QLatin1String("invite") && method == "POST")
        return QStringLiteral("webshareInvite");
    if (s.size() < 3 || s[0] != QLatin1String("users"))
        return QString();
    if (s.size() == 3 && s[2] == QLatin1String("webshares"))
        return method == "POST" ? QStringLiteral("createWebshare") : method == "GET" ? QStringLiteral("webshareList") : QString();
    if (s.size() == 3 && s[2] == QLatin1String("lifestream"))
        return method == "GET" ? QStringLiteral("fetchLifeStream") : method == "DELETE" ? QStringLiteral("deleteLifeStream") : QString();
    if (s[2] != QLatin1String("favorites"))
        return QString();
    if (s.size() == 3)
        return method == "POST" ? QStringLiteral("followWebshare") : method == "GET" ? QStringLiteral("getFavorites") : QString();
    if (s.size() == 4)
        return method == "DELETE" ? QStringLiteral("unFollowWebshare") : method == "PUT" ? QStringLiteral("updateFavoritePassword") : QString();
    if (s[4] == QLatin1String("webshare")) {
        if (method == "POST" && s.size() == 5)
            return QStringLiteral("newFolderInFavorite");
        if (method == "GET")
            return slash || s.size() == 5 ? QStringLiteral("getFavItem") : QStringLiteral("downloadFromFavorite");
        return QString();
    }
    if (s.size() == 5 && method == "POST")
        return QStringLiteral("uploadToFavorite");
    if (s.size() == 7 && s[5] == QLatin1String("folders"))
        return method == "DELETE" ? QStringLiteral("deleteFolderInFavorite") : method == "PUT" ? QStringLiteral("modifyFolderInFavorite") : QString();
    if (s.size() == 7 && s[5] == QLatin1String("documents"))
        return method == "DELETE" ? QStringLiteral("deleteDocumentInFavorite") : method == "PUT" ? QStringLiteral("renameDocumentInFavorite") : QString();
    return QString();
}

QList<QByteArray> channelMessages(const EmulatorModel& model, const QString& userId, const EmuChange& change,
                                  const QString& baseUrl)
{
    QList<QByteArray> messages;
    QByteArray out;
    if (change.action == QLatin1String("webshareInvite")) {
        const EmuWebShare* share = model.webShare(change.itemId);
        if (change.userId != userId || !share)
            return messages;
        QXmlStreamWriter w(&out);
        w.writeStartElement(l1("webshareInvite"));
        writeShare(w, model, *share);
        w.writeTextElement(l1("message"), change.name);
        w.writeEndElement();
        messages.append(out);
        return messages;
    }
    const bool isFolder = change.action.endsWith(QLatin1String("Folder"));
    for (const EmuFavorite* fav : model.favoritesOf(userId)) {
        const EmuWebShare* share = model.webShare(fav->webShareId);
        if (!share)
            continue;
        // In the share: below the shared folder, or the shared document itself.
        const bool inside = share->documentId.isEmpty() ? model.isInside(change.folderId, share->folderId)
                                                        : (!isFolder && change.itemId == share->documentId);
        if (!inside)
            continue;
        const QString path = share->documentId.isEmpty() ? relativePath(model, *share, change.folderId) : QString();
        const QString itemPath = path.isEmpty() ? change.name : path + QLatin1Char('/') + change.name;
        out.clear();
        QXmlStreamWriter w(&out);
        w.writeStartElement(l1("updateUserFavoriteEntry"));
        w.writeAttribute(l1("favoriteId"), fav->id);
        w.writeAttribute(l1("action"), change.action);
        w.writeAttribute(l1("folderId"), change.folderId);
        w.writeAttribute(l1("name"), change.name);
        w.writeAttribute(l1("client"), change.clientId);
        if (isFolder) {
            w.writeAttribute(l1("childFolderId"), change.itemId);
            w.writeAttribute(l1("href"), favoriteUrl(baseUrl, userId, *fav, itemPath) + QLatin1Char('/'));
        } else {
            w.writeAttribute(l1("documentId"), change.itemId);
            w.writeAttribute(l1("href"), favoriteUrl(baseUrl, userId, *fav, itemPath));
            w.writeAttribute(l1("length"), QString::number(change.document ? change.document->size : 0));
        }
        w.writeEndElement();
        messages.append(out);
    }
    return messages;
}

QString uploadFolder(const HttpRequest& request, const EmulatorModel& model, const QString& userId,
                     HttpResponse* refusal)
{
    const QStringList s = segmentsOf(request.path());
    const EmuFavorite* fav = s.value(1) == userId ? model.favoriteOf(userId, s.value(3)) : nullptr;
    const EmuWebShare* share = fav ? model.webShare(fav->webShareId) : nullptr;
    const EmuFolder* folder = share ? folderInShare(model, *share, s.value(4)) : nullptr;
    if (!folder) {
        *refusal = refuse(404, "Not Found");
        return QString();
    }
    if (!canUpload(*share)) {
        *refusal = refuse(403, "Access denied");
        return QString();
    }
    return folder->id;
}

HttpResponse serve(const QString& operation, const HttpRequest& request, EmulatorModel& model,
                   const QString& userId, const QString& baseUrl)
{
    const QStringList s = segmentsOf(request.path());
    const QString clientId = QString::fromUtf8(request.header("X-Client-Id"));
    // Every sharing resource but invitations names the user in its path.
    const QString pathUser = operation == QLatin1String("webshareInvite") ? s.value(2) : s.value(1);
    if (pathUser != userId)
        return refuse(404, "Not Found");

    if (operation == QLatin1String("createWebshare")) {
        const QDomElement e = bodyElement(request);
        const QDomElement target = e.firstChildElement();
        EmuWebShare share;
        share.ownerId = userId;
        share.name = e.attribute(QStringLiteral("name"));
        share.description = e.attribute(QStringLiteral("description"));
        share.password = e.attribute(QStringLiteral("password"));
        share.access = e.attribute(QStringLiteral("access"), QStringLiteral("read"));
        share.visibility = e.attribute(QStringLiteral("visibility"), QStringLiteral("private"));
        if (e.tagName() != QLatin1String("webshare") || share.name.isEmpty()
                || !QStringList({ "read", "create", "update" }).contains(share.access))
            return refuse(400, "Invalid webshare");
        if (target.tagName() == QLatin1String("folder")) {
            const EmuFolder* f = model.folderOf(userId, target.attribute(QStringLiteral("id")));
            if (!f)
                return refuse(404, "Folder not found");
            share.folderId = f->id;
        } else if (target.tagName() == QLatin1String("document")) {
            const EmuDocument* d = model.documentOf(userId, target.attribute(QStringLiteral("id")));
            if (!d)
                return refuse(404, "Document not found");
            share.folderId = d->folderId;
            share.documentId = d->id;
        } else {
            return refuse(400, "Invalid webshare");
        }
        for (const EmuWebShare* other : model.webSharesOf(userId)) {
            if (other->name == share.name)
                return refuse(409, "NAME_TAKEN");
        }
        return reply(201, kXml, shareDocument(model, *model.addWebShare(share)));
    }

    if (operation == QLatin1String("webshareList")) {
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        w.writeStartElement(l1("webshares"));
        for (const EmuWebShare* share : model.webSharesOf(userId))
            writeShare(w, model, *share);
        w.writeEndElement();
        w.writeEndDocument();
        return reply(200, kXml, out);
    }

    if (operation == QLatin1String("followWebshare")) {
        const QDomElement e = bodyElement(request);
        const EmuAccount* owner = model.accountByName(e.attribute(QStringLiteral("sharingUsername")).toLower());
        const QString id = e.attribute(QStringLiteral("webShareId"));
        const QString name = e.attribute(QStringLiteral("webShareName"));
        EmuWebShare* share = nullptr;
        if (owner) {
            for (EmuWebShare* candidate : model.webSharesOf(owner->userId)) {
                if (id.isEmpty() ? candidate->name == name : candidate->id == id)
                    share = candidate;
            }
        }
        if (!share)
            return refuse(404, "WebShare not found!");
        const QString password = e.attribute(QStringLiteral("password"));
        if (!share->password.isEmpty() && password != share->password)
            return refuse(403, "Wrong password");
        for (const EmuFavorite* f : model.favoritesOf(userId)) {
            if (f->webShareId == share->id)
                return refuse(409, "The WebShare is already added as a favorite");
        }
        EmuFavorite* fav = model.addFavorite(userId, share->id, password);
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        writeFavorite(w, model, *fav);
        w.writeEndDocument();
        return reply(201, kXml, out);
    }

    if (operation == QLatin1String("getFavorites")) {
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        w.writeStartElement(l1("favorites"));
        w.writeAttribute(l1("id"), userId);
        for (const EmuFavorite* f : model.favoritesOf(userId))
            writeFavorite(w, model, *f);
        w.writeEndElement();
        w.writeEndDocument();
        return reply(200, kXml, out);
    }

    const EmuFavorite* fav = model.favoriteOf(userId, s.value(3));
    const EmuWebShare* share = fav ? model.webShare(fav->webShareId) : nullptr;

    if (operation == QLatin1String("unFollowWebshare")) {
        if (!fav)
            return refuse(404, "Not Found");
        model.removeFavorite(fav->id);
        return reply(200, "text/plain; charset=utf-8", "OK");
    }
    if (operation == QLatin1String("updateFavoritePassword")) {
        if (!fav)
            return refuse(404, "Not Found");
        model.favoriteOf(userId, fav->id)->password = bodyElement(request).attribute(QStringLiteral("password"));
        return reply(200, "text/plain; charset=utf-8", "OK");
    }

    if (operation == QLatin1String("webshareInvite")) {
        const QDomElement e = bodyElement(request);
        const QString message = e.firstChildElement(QStringLiteral("message")).text();
        QStringList shares;
        for (QDomElement x = e.firstChildElement(QStringLiteral("webshares")).firstChildElement(QStringLiteral("webshare"));
             !x.isNull(); x = x.nextSiblingElement(QStringLiteral("webshare"))) {
            const EmuWebShare* own = model.webShare(x.attribute(QStringLiteral("id")));
            if (!own || own->ownerId != userId)
                return refuse(404, "WebShare not found!");
            shares.append(own->id);
        }
        // The service sends nothing without a single recipient.
        if (e.firstChildElement(QStringLiteral("recipients")).firstChildElement(QStringLiteral("recipient")).isNull())
            return refuse(400, "Missing recipients for invite");
        int invited = 0;
        for (QDomElement r = e.firstChildElement(QStringLiteral("recipients")).firstChildElement(QStringLiteral("recipient"));
             !r.isNull(); r = r.nextSiblingElement(QStringLiteral("recipient"))) {
            const EmuAccount* to = r.hasAttribute(QStringLiteral("userId"))
                    ? model.accountById(r.attribute(QStringLiteral("userId")))
                    : model.accountByEmail(r.attribute(QStringLiteral("email")));
            if (!to)
                continue; // someone without an account gets a mail, which goes nowhere here
            for (const QString& id : qAsConst(shares))
                model.addInvite(EmuInvite{ to->userId, id, message, QDateTime::currentDateTimeUtc() });
            ++invited;
        }
        return reply(200, kXml, "<webshareInvite recipients=\"" + QByteArray::number(invited) + "\"/>");
    }

    if (operation == QLatin1String("fetchLifeStream") || operation == QLatin1String("deleteLifeStream")) {
        const int q = request.target.indexOf('?');
        const QUrlQuery query(q < 0 ? QString() : QString::fromUtf8(request.target.mid(q + 1)));
        if (operation == QLatin1String("deleteLifeStream")) {
            model.removeInvites(userId, query.queryItemValue(QStringLiteral("thread"), QUrl::FullyDecoded));
            return reply(200, "text/plain; charset=utf-8", "OK");
        }
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        w.writeStartElement(l1("lifestream"));
        for (const EmuInvite& invite : model.invitesFor(userId)) {
            const EmuWebShare* offered = model.webShare(invite.webShareId);
            if (!offered)
                continue;
            w.writeStartElement(l1("event"));
            w.writeAttribute(l1("type"), l1("webshareInvite"));
            w.writeAttribute(l1("thread"), invite.webShareId);
            w.writeAttribute(l1("created"), EmulatorAnswers::atomTime(invite.created));
            w.writeStartElement(l1("data"));
            w.writeStartElement(l1("webshareInvite"));
            writeShare(w, model, *offered);
            w.writeTextElement(l1("message"), invite.message);
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndDocument();
        return reply(200, kXml, out);
    }

    // Inside a followed share.
    if (!share)
        return refuse(404, "Not Found");

    if (operation == QLatin1String("getFavItem") || operation == QLatin1String("downloadFromFavorite")) {
        // "webshare/<path inside the share>": a folder lists, a document downloads.
        const QStringList path = s.mid(5);
        if (!share->documentId.isEmpty()) {
            const EmuDocument* d = model.document(share->documentId);
            if (path.isEmpty() && operation == QLatin1String("getFavItem")) {
                // The share of one document lists that document.
            } else if (d && path.size() == 1 && path[0] == d->name) {
                bool ok = false;
                const QByteArray bytes = model.content(d->id, &ok);
                return ok ? reply(200, d->contentType.toUtf8(), bytes) : refuse(500, "Storage failed");
            } else {
                return refuse(404, "Not Found");
            }
        }
        QString folderId = share->folderId;
        for (int i = 0; i < path.size(); ++i) {
            if (const EmuFolder* f = model.childFolderByName(folderId, path[i])) {
                folderId = f->id;
                continue;
            }
            const EmuDocument* d = i + 1 == path.size() ? model.documentByName(folderId, path[i]) : nullptr;
            if (!d || operation != QLatin1String("downloadFromFavorite"))
                return refuse(404, "Not Found");
            bool ok = false;
            const QByteArray bytes = model.content(d->id, &ok);
            return ok ? reply(200, d->contentType.toUtf8(), bytes) : refuse(500, "Storage failed");
        }
        const int q = request.target.indexOf('?');
        const QUrlQuery query(q < 0 ? QString() : QString::fromUtf8(request.target.mid(q + 1)));
        bool ok = false;
        int count = query.queryItemValue(QStringLiteral("count")).toInt(&ok);
        if (!ok || count <= 0)
            count = 1000;
        int offset = query.queryItemValue(QStringLiteral("offset")).toInt(&ok);
        if (!ok || offset < 0)
            offset = 0;
        return reply(200, "application/atom+xml; charset=utf-8",
                     shareListing(model, *share, *fav, userId, folderId, offset, count, baseUrl));
    }

    if (operation == QLatin1String("newFolderInFavorite")) {
        const QDomElement e = bodyElement(request);
        const EmuFolder* parent = folderInShare(model, *share, e.attribute(QStringLiteral("folderId")));
        if (!parent)
            return refuse(404, "Not Found");
        if (!canUpload(*share))
            return refuse(403, "Access denied");
        QString id;
        const EmuStatus st = model.createFolder(parent->id, e.attribute(QStringLiteral("childName")), clientId, &id);
        if (st != EmuStatus::Ok)
            return statusAnswer(st);
        return reply(201, kXml, "<newFolderResponse><newFolderId>" + id.toUtf8() + "</newFolderId></newFolderResponse>");
    }

    // ".../favorites/<fav>/<folder>/folders/<child>" and ".../documents/<document>"
    const EmuFolder* folder = folderInShare(model, *share, s.value(4));
    if (!folder)
        return refuse(404, "Not Found");
    if (!canChange(*share))
        return refuse(403, "Access denied");
    const QString itemId = s.value(6);
    const QString newName = bodyElement(request).attribute(QStringLiteral("newName"));
    if (operation == QLatin1String("deleteFolderInFavorite") || operation == QLatin1String("modifyFolderInFavorite")) {
        const EmuFolder* child = model.folder(itemId);
        if (!child || child->parentId != folder->id)
            return refuse(404, "Not Found");
        return statusAnswer(operation == QLatin1String("deleteFolderInFavorite")
                                    ? model.deleteFolder(child->id, clientId)
                                    : model.moveFolder(child->id, folder->id, newName, clientId));
    }
    const EmuDocument* doc = model.document(itemId);
    if (!doc || doc->folderId != folder->id)
        return refuse(404, "Document not found");
    return statusAnswer(operation == QLatin1String("deleteDocumentInFavorite")
                                ? model.deleteDocument(doc->id, clientId)
                                : model.moveDocument(doc->id, folder->id, newName, clientId));
}

} // namespace EmulatorShares
