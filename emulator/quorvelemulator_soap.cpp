// The SOAP actions of the API.
#include "quorvelemulator_parts.h"

using namespace EmulatorParts;

// Answers the SOAP actions of a user. The embedded document of a save or create is first cut out
// of the body, then the remaining envelope is parsed and the handler for the action is run from a
// table. Handlers read their arguments from the first element inside the SOAP body, check that the
// folders, documents or drives named belong to the user, and then call the model. Its EmuStatus
// becomes either a response or a SOAP fault. The client id goes along to the model's changes and
// to the witness.
HttpResponse QuorvelEmulator::serveSoap(const HttpRequest& request, const QString& userId, const QString& action)
{
    EmuAccount* account = d->model.accountById(userId);
    const QString clientId = QString::fromUtf8(request.header("X-Client-Id"));
    const QString base = baseUrl().toString();

    // Embedded documents are taken byte for byte and kept out of the parse:
    // an XML declaration inside would make the envelope unreadable.
    QByteArray body = request.body;
    QByteArray embedded;
    QString embeddedType;
    int from = 0, to = 0;
    // For "<content>abc</content>" rawInner gives from 9 and to 12, so "abc" is kept aside and the
    // envelope keeps an empty element. The search for the last closing tag lets the embedded
    // document contain the same tag itself.
    if (action == QLatin1String("saveDocument") && rawInner(body, "<content", "</content>", &from, &to)) {
        embedded = body.mid(from, to - from);
        // The offsets belong to the uncut body, so the copy has to be taken before this removal.
        body.remove(from, to - from);
    } else if (action == QLatin1String("createDocument")
               && rawInner(body, "<atom:content", "</atom:content>", &from, &to)) {
        embedded = body.mid(from, to - from);
        body.remove(from, to - from);
    }

    QDomDocument doc;
    // Parsed without namespace processing: tag names keep their prefixes as sent, which the
    // lookups below rely on.
    if (!doc.setContent(body))
        return answer(400, "text/xml; charset=utf-8", EmulatorAnswers::soapFault(7000, 400, QStringLiteral("Malformed request")));
    QDomElement bodyElement;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // Any prefix is accepted, as in "soap:Body". Without such an element bodyElement stays
        // null, and the lookups below yield empty strings instead of failing.
        if (e.tagName() == QLatin1String("Body") || e.tagName().endsWith(QLatin1String(":Body")))
            bodyElement = e;
    }
    const QDomElement op = bodyElement.firstChildElement();
    // Only direct children of the action element are searched. A missing child or attribute gives
    // an empty string, which the handlers treat as not given.
    auto idOf = [&op](const char* child) { return op.firstChildElement(QLatin1String(child)).attribute(QStringLiteral("id")); };
    auto textOf = [&op](const char* child) { return op.firstChildElement(QLatin1String(child)).text(); };
    auto ownFolder = [&](const QString& id) { return d->model.folderOf(userId, id); };

    // The SOAP actions this service answers, by name.
    using SoapHandler = std::function<HttpResponse()>;
    // The handlers capture the locals above by reference, the cut-out document among them, so none
    // may be kept beyond this call.
    const QHash<QString, SoapHandler> handlers = {
        { QStringLiteral("login"), [&]() -> HttpResponse {
            return soapOk(EmulatorAnswers::loginResponse(d->model, *account));
        } },
        { QStringLiteral("getDriveInfo"), [&]() -> HttpResponse {
            EmuDrive* drive = d->model.drive(idOf("drive"));
            // The drive is looked up without the user, so the owner is compared here. Another
            // user's drive gets the same answer as one that does not exist.
            if (!drive || drive->ownerId != userId)
                return soapError(EmuStatus::NotFound);
            return soapOk(EmulatorAnswers::driveInfoResponse(d->model, *drive));
        } },
        { QStringLiteral("listDrives"), [&]() -> HttpResponse {
            return soapOk(EmulatorAnswers::listDrivesResponse(d->model, userId));
        } },
        { QStringLiteral("getFolderXML"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            return f ? soapOk(EmulatorAnswers::getFolderXmlResponse(d->model, f->id)) : soapError(EmuStatus::NotFound);
        } },
        { QStringLiteral("queryFolder"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            if (!f)
                return soapError(EmuStatus::NotFound);
            // A title query (a client asking for one name before it uploads
            // a new file) is answered by the name alone, not by a walk over
            // the whole folder: a folder's names are unique.
            QList<EmuDocument*> docs;
            const QString query = textOf("query");
            // The size limit keeps the 7 characters "title:'" from passing with a single quote
            // that counts as both the opening and the closing one.
            const bool byName = query.startsWith(QStringLiteral("title:'")) && query.endsWith(QLatin1Char('\''))
                                && query.size() >= 8;
            // The prefix takes 7 characters and the closing quote 1: "title:'a.txt'" has 13, so 5
            // are taken from position 7, giving "a.txt".
            const QString title = byName ? query.mid(7, query.size() - 8) : QString();  // null: all items
            if (byName) {
                if (EmuDocument* named = d->model.documentByName(f->id, title))
                    docs.append(named);
            } else {
                docs = d->model.documentsIn(f->id);
            }
            const bool byTitle = textOf("order") == QLatin1String("title");
            // Ascending is the default; only the exact text "false" reverses it.
            const bool ascending = textOf("ascending") != QLatin1String("false");
            std::stable_sort(docs.begin(), docs.end(), [&](EmuDocument* a, EmuDocument* b) {
                // Documents created at the same time are ordered by id as a number, so 9 comes
                // before 10, which a text comparison would reverse. This keeps pages consistent
                // between requests.
                const bool less = byTitle ? a->name < b->name : (a->created < b->created || (a->created == b->created && a->id.toLongLong() < b->id.toLongLong()));
                // Descending order swaps the operands rather than negating less: a negated
                // comparison would be true for equal elements, which std::stable_sort does not
                // allow.
                const bool more = byTitle ? b->name < a->name : (b->created < a->created || (a->created == b->created && b->id.toLongLong() < a->id.toLongLong()));
                return ascending ? less : more;
            });
            bool ok = false;
            int count = textOf("count").toInt(&ok);
            // A missing, unreadable or non-positive count falls back to 1000, and a bad offset
            // below falls back to 0.
            if (!ok || count <= 0)
                count = 1000;
            int offset = textOf("offset").toInt(&ok);
            if (!ok || offset < 0)
                offset = 0;
            // An offset past the end gives an empty page. The feed still gets the full number of
            // matches: with 5 documents, offset 4 and count 10, the page holds 1 and the total
            // passed is 5.
            const QList<EmuDocument*> page = docs.mid(offset, count);
            d->witness.listed(clientId, f->id, title, page);
            return answer(200, kAtom, EmulatorAnswers::documentFeed(f->id, page, docs.size(), offset, count, base));
        } },
        { QStringLiteral("newFolder"), [&]() -> HttpResponse {
            // createFolder is not told the user, so ownership of the parent must be settled before
            // it is called.
            if (!ownFolder(idOf("folder")))
                return soapError(EmuStatus::NotFound);
            QString id;
            const EmuStatus s = d->model.createFolder(idOf("folder"), textOf("childFolder"), clientId, &id);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::newFolderResponse(id)) : soapError(s);
        } },
        { QStringLiteral("modifyFolder"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("childFolder"));
            if (!f || f->parentId != idOf("folder"))
                return soapError(EmuStatus::NotFound);
            // A rename is a move to the same parent under a new name.
            const EmuStatus s = d->model.moveFolder(f->id, f->parentId, textOf("name"), clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("moveFolder"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("srcChildFolder"));
            // Both ends must belong to the user, and the source parent must be the current one. A
            // request based on an outdated place is thus answered as not found, without moving
            // anything.
            if (!f || f->parentId != idOf("srcFolder") || !ownFolder(idOf("dstFolder")))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.moveFolder(f->id, idOf("dstFolder"), textOf("name"), clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("deleteFolder"), [&]() -> HttpResponse {
            const QString child = idOf("childFolder");
            // The request has two forms. Folder 5 with childFolder 9 deletes 9, provided its
            // parent is 5; folder 5 alone deletes 5 itself.
            EmuFolder* f = ownFolder(child.isEmpty() ? idOf("folder") : child);
            if (!f || (!child.isEmpty() && f->parentId != idOf("folder")))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.deleteFolder(f->id, clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("renameDocument"), [&]() -> HttpResponse {
            EmuDocument* x = d->model.documentOf(userId, idOf("document"));
            // The document must still be in the folder the client names, so a rename fails once
            // the document has been moved elsewhere.
            if (!x || x->folderId != idOf("folder"))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.moveDocument(x->id, x->folderId, textOf("newName"), clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("moveFile"), [&]() -> HttpResponse {
            EmuDocument* x = d->model.documentOf(userId, idOf("srcDocumentId"));
            if (!x || x->folderId != idOf("srcFolder") || !ownFolder(idOf("dstFolder")))
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.moveDocument(x->id, idOf("dstFolder"), textOf("name"), clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("deleteDocument"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            if (!f)
                return soapError(EmuStatus::NotFound);
            const QString id = idOf("document");
            // Without an id attribute the element's text is taken as a name within the folder.
            EmuDocument* x = id.isEmpty() ? d->model.documentByName(f->id, textOf("document"))
                                          : d->model.documentOf(userId, id);
            // Needed for the lookup by id, which covers all the user's documents and may find one
            // in another folder.
            if (!x || x->folderId != f->id)
                return soapError(EmuStatus::NotFound);
            const EmuStatus s = d->model.deleteDocument(x->id, clientId);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("createDocument"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            if (!f)
                return soapError(EmuStatus::NotFound);
            // The prefix is part of the name here: an entry sent under another prefix is not
            // found, and the title is then empty.
            const QDomElement entry = op.firstChildElement(QStringLiteral("atom:entry"));
            const QString title = entry.firstChildElement(QStringLiteral("atom:title")).text();
            // Only the inner bytes were cut out, so the start tag and its type attribute are still
            // in the parsed envelope.
            embeddedType = entry.firstChildElement(QStringLiteral("atom:content")).attribute(QStringLiteral("type"));
            const bool overwrite = textOf("overwrite") == QLatin1String("true");
            QString id;
            // Plain text has its references undone, so "a &amp; b" is stored as "a & b", while
            // content with a '<' is stored as sent. The id is read further down only after an Ok
            // status.
            const EmuStatus s = d->model.putDocument(f->id, title, unescapedText(embedded), embeddedType, QDateTime(),
                                                     QDateTime(), overwrite, clientId, &id);
            if (s != EmuStatus::Ok)
                return soapError(s);
            return soapOk(EmulatorAnswers::soapEnvelope(
                    "<vlm:createDocumentResponse>" + EmulatorAnswers::documentEntry(*d->model.document(id), base).mid(38)
                    + "</vlm:createDocumentResponse>"));
        } },
        { QStringLiteral("saveDocument"), [&]() -> HttpResponse {
            EmuFolder* f = ownFolder(idOf("folder"));
            // A folder that is not the user's leaves x null, so the one test below covers both a
            // missing folder and a missing document.
            EmuDocument* x = f ? d->model.documentByName(f->id, textOf("document")) : nullptr;
            if (!x)
                return soapError(EmuStatus::NotFound);
            const QString type = op.firstChildElement(QStringLiteral("stream")).attribute(QStringLiteral("type"));
            // Overwriting is always on because the document was just found by this name. No id is
            // asked for, as the response carries none.
            const EmuStatus s = d->model.putDocument(f->id, x->name, unescapedText(embedded), type, QDateTime(),
                                                     QDateTime(), true, clientId, nullptr);
            return s == EmuStatus::Ok ? soapOk(EmulatorAnswers::emptyResponse(action)) : soapError(s);
        } },
        { QStringLiteral("createPorts"), [&]() -> HttpResponse {
            QStringList drives;
            const QDomNodeList listeners = op.elementsByTagName(QStringLiteral("driveListener"));
            for (int i = 0; i < listeners.size(); ++i) {
                const QString id = listeners.item(i).firstChildElement(QStringLiteral("drive")).attribute(QStringLiteral("id"));
                EmuDrive* drive = d->model.drive(id);
                // Unknown drives and those of other users are left out without an error; the port
                // is made even if no drive remains.
                if (drive && drive->ownerId == userId)
                    drives.append(id);
            }
            // True only if the listener names the calling user; without the element the id is
            // empty and does not match.
            const bool favorites = op.firstChildElement(QStringLiteral("favoriteListener"))
                    .firstChildElement(QStringLiteral("user")).attribute(QStringLiteral("id")) == userId;
            QByteArray raw(16, Qt::Uninitialized);
            for (char& c : raw)
                c = char(QRandomGenerator::global()->bounded(256));
            const QString token = QString::fromLatin1(raw.toHex());
            // The cursor starts at the model's last sequence number as it stands now, not at zero.
            d->ports.insert(token, Private::Port{ userId, drives, d->model.lastSequence(), favorites });
            // Every token added to ports must be added here too, since the trimming below finds
            // what to remove through this list alone. With 200 ports held, the new one makes 201
            // and the first in the list goes; the newest is at the end and stays.
            d->portOrder.append(token);
            // Clients make new ports often; the oldest are let go.
            while (d->portOrder.size() > 200)
                d->ports.remove(d->portOrder.takeFirst());
            return soapOk(EmulatorAnswers::createPortsResponse(base + QStringLiteral("ports/") + token));
        } },
        { QStringLiteral("getAppendStreams"), [&]() -> HttpResponse {
            EmuDocument* x = d->model.documentOf(userId, idOf("document"));
            if (!x || x->folderId != idOf("folder"))
                return soapError(EmuStatus::NotFound);
            // Noted only after the checks, so a refused lookup leaves no trace in the witness.
            d->witness.lookedUp(clientId, *x);
            return answer(200, kAtom, EmulatorAnswers::appendStreamFeed(*x, base));
        } },
        { QStringLiteral("getStreams"), [&]() -> HttpResponse {
            EmuDocument* x = d->model.documentOf(userId, idOf("document"));
            if (!x || x->folderId != idOf("folder"))
                return soapError(EmuStatus::NotFound);
            d->witness.lookedUp(clientId, *x);
            return answer(200, kAtom, EmulatorAnswers::streamFeed(*x, base));
        } },
        { QStringLiteral("queryUserDB"), [&]() -> HttpResponse {
            return EmulatorUsers::userSearch(op, d->model, usersState());
        } },
    };
    const auto handler = handlers.constFind(action);
    if (handler != handlers.constEnd())
        return (*handler)();
    // Reached only with an envelope that parsed: a malformed one gets status 400 above, even when
    // its action is unknown.
    return answer(501, "text/xml; charset=utf-8",
                  EmulatorAnswers::soapFault(7001, 501, QStringLiteral("Unknown action")));
}
