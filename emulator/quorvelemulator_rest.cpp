// The REST resources of the API: listings, folder paths, sign-on tokens.
#include "quorvelemulator_parts.h"

using namespace EmulatorParts;

// Answers the REST resources of a user. serveRest looks the operation up in a table of handlers,
// which reply directly or pass the decoded path segments on to methods such as folderPath, upload
// and signOnToken. An operation outside the table goes to EmulatorShares if that recognises the
// method and path, and otherwise gets a not-found answer.
HttpResponse QuorvelEmulator::serveRest(const HttpRequest& request, const QString& userId, const QString& operation)
{
    // "/v1/<resource>/..." : segment 0 is empty, 1 is "v1", 2 the resource.
    const QStringList segments = pathSegments(request.path(), 3);
    using RestHandler = std::function<HttpResponse()>;
    // The handlers capture locals by reference, so they must run before this call returns.
    const QHash<QString, RestHandler> handlers = {
        { QStringLiteral("avatar"), [&]() { return EmulatorUsers::avatar(request, usersState()); } },
        { QStringLiteral("folders"), [&]() {
            EmuFolder* f = d->model.folderOf(userId, segments.value(0));
            if (!f || segments.size() != 1)
                return restError(EmuStatus::NotFound);
            return answer(200, kXml, EmulatorAnswers::folderListing(d->model, f->id, 1));
        } },
        { QStringLiteral("folderpath"), [&]() { return folderPath(userId, segments); } },
        { QStringLiteral("upload"), [&]() {
            // The size test comes first because segments[0] needs an element to exist.
            if (segments.size() != 1 || !d->model.folderOf(userId, segments[0]))
                return restError(EmuStatus::NotFound);
            return upload(request, userId, segments[0]);
        } },
        { QStringLiteral("download"), [&]() { return download(userId, QString::fromUtf8(request.header("X-Client-Id")), segments, request.header("Range")); } },
        { QStringLiteral("uploadToFavorite"), [&]() {
            HttpResponse refusal;
            const QString folder = EmulatorShares::uploadFolder(request, d->model, userId, &refusal);
            return folder.isEmpty() ? refusal : upload(request, userId, folder);
        } },
        { QStringLiteral("uploadSession"), [&]() { return uploadSession(userId, segments); } },
        { QStringLiteral("userauth"), [&]() { return signOnToken(userId); } },
        { QStringLiteral("uploadSegment"), [&]() { return uploadSegment(request, userId, segments); } },
    };
    const auto handler = handlers.constFind(operation);
    if (handler != handlers.constEnd())
        return (*handler)();
    if (!EmulatorShares::operationOf(request.method, request.path()).isEmpty())
        return EmulatorShares::serve(operation, request, d->model, userId, baseUrl().toString());
    return restError(EmuStatus::NotFound);
}

HttpResponse QuorvelEmulator::folderPath(const QString& userId, const QStringList& segments)
{
    const QString first = segments.value(0);
    // The first segment may be a root folder id or a drive's sysname; the id is tried first and
    // wins if both would fit.
    EmuDrive* drive = d->model.driveByRootFolder(userId, first);
    if (!drive)
        drive = d->model.driveBySysname(userId, first);
    if (!drive)
        return restError(EmuStatus::NotFound);
    QStringList chain{ drive->rootFolderId };
    for (int i = 1; i < segments.size(); ++i) {
        // Empty segments come from doubled slashes and are skipped, so "a//b" walks to a and then
        // to b inside it.
        if (segments[i].isEmpty())
            continue;
        EmuFolder* next = d->model.childFolderByName(chain.last(), segments[i]);
        if (!next)
            return restError(EmuStatus::NotFound);
        chain.append(next->id);
    }
    return answer(200, kXml, EmulatorAnswers::folderChainListing(d->model, chain));
}

HttpResponse QuorvelEmulator::signOnToken(const QString& userId)
{
    // A sign-on token for the web front end. The client drops the first
    // 6 bytes and the 8 characters at positions 32 to 39 of the rest.
    QByteArray raw(20, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray hex = raw.toHex();
    // The table is emptied before the new token goes in, so the token handed out now is always
    // kept, while the earlier ones end together.
    if (d->signOnTokens.size() > 1000)
        d->signOnTokens.clear();
    d->signOnTokens.insert(QString::fromLatin1(hex), userId);
    // Padded to exactly 8 characters, since the client cuts a fixed width.
    const QByteArray filler = QByteArray::number(QDateTime::currentSecsSinceEpoch() & 0xffffffff, 16)
                                      .rightJustified(8, '0');
    // The 20 random bytes make 40 hex characters. The client gets 6 + 32 + 8 + 8 = 54 characters,
    // and cutting the prefix and the filler leaves the 40 stored as the key.
    return answer(200, "text/plain; charset=utf-8", "TOKEN:" + hex.left(32) + filler + hex.mid(32));
}
