// Uploads and downloads, whole and in segments.
#include "quorvelemulator_parts.h"

using namespace EmulatorParts;

HttpResponse QuorvelEmulator::upload(const HttpRequest& request, const QString& userId, const QString& folderId)
{
    Q_UNUSED(userId)
    const QByteArray contentType = request.header("Content-Type");
    const int b = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || b < 0)
        return answer(400, "text/html; charset=utf-8", EmulatorAnswers::errorPage(400));
    QByteArray boundary = contentType.mid(b + 9);
    const int semicolon = boundary.indexOf(';');
    if (semicolon >= 0)
        boundary.truncate(semicolon);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;

    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        const int headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        const QByteArray head = body.mid(pos, headEnd - pos);
        const int next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            break;
        const QByteArray part = body.mid(headEnd + 4, next - headEnd - 4);
        pos = next + 2;

        const QList<QByteArray> lines = head.split('\n');
        QByteArray disposition;
        for (const QByteArray& line : lines) {
            if (line.trimmed().toLower().startsWith("content-disposition:"))
                disposition = line.trimmed();
        }
        const int nameAt = disposition.indexOf(" name=\"");
        const int fileAt = disposition.indexOf("filename=\"");
        if (nameAt < 0 || fileAt < 0)
            continue;
        const int nameFrom = nameAt + 7;
        if (disposition.mid(nameFrom, disposition.indexOf('"', nameFrom) - nameFrom) != "Filedata")
            continue;
        const int fileFrom = fileAt + 10;
        const int fileTo = disposition.lastIndexOf('"');
        if (fileTo < fileFrom)
            continue;
        return storeUpload(request, folderId, quotedName(disposition.mid(fileFrom, fileTo - fileFrom)), part);
    }
    return answer(400, "text/html; charset=utf-8", EmulatorAnswers::errorPage(400));
}

HttpResponse QuorvelEmulator::download(const QString& userId, const QString& clientId, const QStringList& segments,
                                       const QByteArray& range)
{
    // "documents/<folder>/<document or :name>[/<stream>]"
    EmuFolder* f = d->model.folderOf(userId, segments.value(0));
    if (!f || segments.size() < 2 || segments.size() > 3)
        return restError(EmuStatus::NotFound);
    const QString key = segments[1];
    EmuDocument* doc = key.startsWith(QLatin1Char(':')) ? d->model.documentByName(f->id, key.mid(1))
                                                        : d->model.documentOf(userId, key);
    if (!doc || doc->folderId != f->id)
        return restError(EmuStatus::NotFound);
    if (d->model.drive(doc->driveId)->readLocked)
        return restError(EmuStatus::WriteLocked);
    bool numbered = false;
    const int stream = segments.size() == 3 ? segments[2].toInt(&numbered) : 1;
    qint64 offset = 0, length = 0;
    if ((segments.size() == 3 && !numbered) || !doc->streamRange(stream, &offset, &length))
        return restError(EmuStatus::NotFound);
    const QString file = d->model.contentPath(doc->id);
    if (file.isEmpty() || QFileInfo(file).size() < offset + length)
        return restError(EmuStatus::StorageFailed);
    HttpResponse r = answer(200, doc->contentType.toUtf8(), QByteArray());
    d->witness.lookedUp(clientId, *doc);  // the ETag names its current version
    r.bodyFile = file;
    r.bodyOffset = offset;
    r.bodyLength = length;
    r.setHeader("ETag", '"' + doc->md5.toLatin1() + '"');
    r.setHeader("Accept-Ranges", "bytes");
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> bounds = range.mid(6).split('-');
        bool okFrom = false, okTo = true;
        const qint64 first = bounds.value(0).toLongLong(&okFrom);
        qint64 last = length - 1;
        if (bounds.size() == 2 && !bounds[1].isEmpty())
            last = qMin(last, bounds[1].toLongLong(&okTo));
        if (!okFrom || !okTo || bounds.size() != 2 || first > last || first >= length) {
            HttpResponse bad = answer(416, "text/html; charset=utf-8", EmulatorAnswers::errorPage(416));
            bad.setHeader("Content-Range", "bytes */" + QByteArray::number(length));
            return bad;
        }
        r.status = 206;
        r.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                    + QByteArray::number(length));
        r.bodyOffset = offset + first;
        r.bodyLength = last - first + 1;
    }
    return r;
}

int QuorvelEmulator::openUploads() const
{
    return d->uploads.size();
}

QString QuorvelEmulator::useUploadToken(const QByteArray& authorization)
{
    const QByteArray prefix = "WRAP access_token=\"";
    if (!authorization.startsWith(prefix) || !authorization.endsWith('"'))
        return QString();
    const QString token = QString::fromLatin1(authorization.mid(prefix.size(), authorization.size() - prefix.size() - 1));
    auto it = d->uploadTokens.find(token);
    if (it == d->uploadTokens.end())
        return QString();
    d->uploadTokenUses.erase(it->lastUse);
    it->lastUse = ++d->uploadTokenClock;
    d->uploadTokenUses.emplace(it->lastUse, token);
    return it->userId;
}

HttpResponse QuorvelEmulator::uploadSession(const QString& userId, const QStringList& segments)
{
    // "users/<id>/session": only for the signed-in user.
    if (segments.value(0) != userId)
        return restError(EmuStatus::NotFound);
    QByteArray raw(16, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    const QString token = QString::fromLatin1(raw.toHex());
    const quint64 use = ++d->uploadTokenClock;
    d->uploadTokens.insert(token, Private::UploadToken{ userId, use });
    d->uploadTokenUses.emplace(use, token);
    while (d->uploadTokens.size() > Private::kUploadTokensKept) {
        const auto oldest = d->uploadTokenUses.begin();
        d->uploadTokens.remove(oldest->second);
        d->uploadTokenUses.erase(oldest);
    }
    return answer(200, "text/plain; charset=utf-8", "token='" + token.toLatin1() + "'");
}

HttpResponse QuorvelEmulator::uploadSegment(const HttpRequest& request, const QString& userId,
                                            const QStringList& segments)
{
    // "upload/<folder>/" or, resuming, "upload/<folder>/<document>/<md5 of the bytes held>".
    EmuFolder* folder = d->model.folderOf(userId, segments.value(0));
    if (!folder || (segments.size() != 1 && segments.size() != 3))
        return restError(EmuStatus::NotFound);
    EmuDocument* resumed = nullptr;
    if (segments.size() == 3) {
        resumed = d->model.documentOf(userId, segments[1]);
        if (!resumed || resumed->folderId != folder->id || resumed->md5 != segments[2])
            return restError(EmuStatus::NotFound);
    }
    EmuDrive* drive = d->model.drive(folder->driveId);
    if (drive->writeLocked)
        return restError(EmuStatus::WriteLocked);

    // " bytes first-last/total"
    const QByteArray range = request.header("X-Content-Range").trimmed();
    const int slash = range.indexOf('/'), dash = range.indexOf('-');
    bool ok1 = false, ok2 = false, ok3 = false;
    const qint64 first = range.startsWith("bytes ") && dash > 6 ? range.mid(6, dash - 6).toLongLong(&ok1) : -1;
    const qint64 last = slash > dash ? range.mid(dash + 1, slash - dash - 1).toLongLong(&ok2) : -1;
    const qint64 total = range.mid(slash + 1).toLongLong(&ok3);
    const QByteArray sessionId = request.header("Session-ID");
    if (!ok1 || !ok2 || !ok3 || first < 0 || last < first || last >= total || sessionId.isEmpty()
            || last - first + 1 != request.body.size())
        return answer(400, "text/html; charset=utf-8", EmulatorAnswers::errorPage(400));

    // The file name, as the multipart form gives it: filename="...".
    const QByteArray disposition = request.header("Content-Disposition");
    const int nameAt = disposition.indexOf("filename=\"");
    const int nameEnd = disposition.lastIndexOf('"');
    if (nameAt < 0 || nameEnd <= nameAt + 9)
        return answer(400, "text/html; charset=utf-8", EmulatorAnswers::errorPage(400));
    const QString name = resumed ? resumed->name : quotedName(disposition.mid(nameAt + 10, nameEnd - nameAt - 10));
    if (!EmulatorModel::isAcceptableName(name))
        return restError(EmuStatus::BadName);
    const qint64 held = resumed ? resumed->size : 0;
    EmuDocument* existing = d->model.documentByName(folder->id, name);
    if (held + total > drive->maxFileSize)
        return restError(EmuStatus::TooLarge);
    if (d->model.usedBytes(drive->id) - (existing ? existing->size : 0) + held + total > drive->quotaLimit)
        return restError(EmuStatus::QuotaExceeded);

    const QString key = userId + QLatin1Char('|') + QString::fromLatin1(sessionId);
    auto it = d->uploads.find(key);
    if (it == d->uploads.end()) {
        if (first != 0)
            return answer(416, "text/html; charset=utf-8", EmulatorAnswers::errorPage(416));
        // Staging files are named by a number of the emulator's, never by the session text.
        QDir(d->model.dataFolder()).mkpath(QStringLiteral("uploads"));
        const QString file = d->model.dataFolder() + QStringLiteral("/uploads/")
                + QString::number(QRandomGenerator::global()->generate64() & 0x7fffffffffffffffLL);
        it = d->uploads.insert(key, Private::Upload{ userId, file, 0, total });
        QFile::remove(file);
    }
    // A segment sent again after a pause replaces what followed its start.
    if (it->total != total || first > it->received)
        return answer(416, "text/html; charset=utf-8", EmulatorAnswers::errorPage(416));
    QFile staging(it->file);
    if (!staging.open(QIODevice::ReadWrite) || !staging.resize(first) || !staging.seek(first)
            || staging.write(request.body) != request.body.size())
        return restError(EmuStatus::StorageFailed);
    staging.close();
    it->received = last + 1;
    if (it->received < total)
        return answer(201, "text/plain; charset=utf-8", QByteArray());

    // Complete: the document takes the bytes held (when resumed) and the
    // upload, copied file to file, never whole in memory.
    const QString done = it->file;
    d->uploads.erase(it);
    if (resumed && !prependFile(d->model.contentPath(resumed->id), done)) {
        QFile::remove(done);
        return restError(EmuStatus::StorageFailed);
    }
    HttpResponse stored = storeUploadFile(request, folder->id, name, done);
    QFile::remove(done);
    return stored;
}

HttpResponse QuorvelEmulator::storedAnswer(EmuStatus status, const QString& documentId)
{
    if (status != EmuStatus::Ok)
        return restError(status);
    return answer(200, kAtom, EmulatorAnswers::documentEntry(*d->model.document(documentId), baseUrl().toString()));
}

HttpResponse QuorvelEmulator::storeUploadFile(const HttpRequest& request, const QString& folderId,
                                              const QString& name, const QString& path)
{
    QString id;
    const EmuStatus s = d->model.putDocumentFile(folderId, name, path, QString(),
                                                 clientClock(request.header("Created-Date")),
                                                 clientClock(request.header("Modified-Date")), true,
                                                 QString::fromUtf8(request.header("X-Client-Id")), &id);
    return storedAnswer(s, id);
}

HttpResponse QuorvelEmulator::storeUpload(const HttpRequest& request, const QString& folderId, const QString& name,
                                          const QByteArray& bytes)
{
    QString id;
    const EmuStatus s = d->model.putDocument(folderId, name, bytes, QString(),
                                             clientClock(request.header("Created-Date")),
                                             clientClock(request.header("Modified-Date")), true,
                                             QString::fromUtf8(request.header("X-Client-Id")), &id);
    return storedAnswer(s, id);
}
