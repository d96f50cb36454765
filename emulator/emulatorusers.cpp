/*
 * Answers lookups in a user directory from the account model and a State of avatar pictures.
 * setAvatar gives a user a document id and stores the picture under it, userSearch puts that id
 * into a path in its feed, and avatar serves the picture to a request naming the id. The free
 * functions take the State as a parameter; usersState creates the emulator's own at first use.
 */
#include "emulatorusers.h"

#include "emulatoranswers.h"
#include "emulatormodel.h"
#include "httpserver.h"
#include "quorvelemulator.h"

#include <QDomElement>
#include <QUrl>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

HttpResponse reply(int status, const QByteArray& contentType, const QByteArray& body)
{
    return HttpResponse::with(status, contentType, body);
}

// "title:'name'" and "email:'address'" match exactly (letter case aside);
// any other text is looked for in names.
bool matchesQuery(const EmuAccount& account, const QString& query)
{
    // The length test keeps the opening quote from counting as the closing one: "title:'" alone
    // has 7 characters, fails the test for 8 and is treated as free text. For "title:'bob'",
    // mid(7, 11 - 7 - 1) gives "bob".
    auto quoted = [&query](const QString& prefix, QString* value) {
        if (!query.startsWith(prefix) || !query.endsWith(QLatin1Char('\''))
            || query.size() < prefix.size() + 1)
            return false;
        *value = query.mid(prefix.size(), query.size() - prefix.size() - 1);
        return true;
    };
    QString value;
    if (quoted(QStringLiteral("title:'"), &value))
        return account.userName.compare(value, Qt::CaseInsensitive) == 0;
    if (quoted(QStringLiteral("email:'"), &value))
        return account.email.compare(value, Qt::CaseInsensitive) == 0;
    // contains() is true for an empty string, so without the first test an empty query would match
    // every account.
    return !query.isEmpty()
           && (account.userName.contains(query, Qt::CaseInsensitive)
               || account.firstName.contains(query, Qt::CaseInsensitive)
               || account.lastName.contains(query, Qt::CaseInsensitive));
}

} // namespace

namespace EmulatorUsers {

bool isAvatarPath(const QByteArray& path)
{
    // Five slashes leave exactly one segment for the id. The count also rejects
    // "/v1/documents/:avatar_x48.png/1", where prefix and suffix share a slash and no id remains.
    return path.startsWith("/v1/documents/") && path.endsWith("/:avatar_x48.png/1")
           && path.count('/') == 5;
}

HttpResponse avatar(const HttpRequest& request, const State& state)
{
    // Splitting comes before decoding, so a percent-encoded slash inside the id cannot shift the
    // segments. Part 0 is the empty text before the leading slash.
    const QString id = QUrl::fromPercentEncoding(request.path().split('/').value(3));
    if (!state.avatars.contains(id))
        return reply(404, "text/html; charset=utf-8", EmulatorAnswers::errorPage(404));
    return reply(200, "image/png", state.avatars.value(id));
}

HttpResponse userSearch(const QDomElement& op, const EmulatorModel& model, const State& state)
{
    const QString query = op.firstChildElement(QStringLiteral("query")).text();
    bool ok = false;
    int count = op.firstChildElement(QStringLiteral("count")).text().toInt(&ok);
    if (!ok || count <= 0)
        count = 100;
    int offset = op.firstChildElement(QStringLiteral("offset")).text().toInt(&ok);
    if (!ok || offset < 0)
        offset = 0;

    QList<EmuAccount*> found;
    const QList<EmuAccount*> accounts = model.accounts();
    for (EmuAccount* account : accounts) {
        if (matchesQuery(*account, query))
            found.append(account);
    }
    // Sorting before the page is cut gives successive offsets the same order to count in.
    std::sort(found.begin(), found.end(),
              [](const EmuAccount* a, const EmuAccount* b) { return a->userName < b->userName; });

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    EmulatorAnswers::openFeed(w);
    // An attribute can be written only while the feed's start tag is still open, so this precedes
    // the counts, which carry the number of matches before paging.
    w.writeAttribute(QStringLiteral("xmlns:ni"), QStringLiteral("urn:quorvel:emulator:users"));
    EmulatorAnswers::writeFeedCounts(w, found.size(), offset, count);
    // With 250 matches, offset 200 and count 100 this writes 50 entries; an offset past the end
    // writes none.
    for (const EmuAccount* account : found.mid(offset, count)) {
        w.writeStartElement(QStringLiteral("atom:entry"));
        w.writeTextElement(QStringLiteral("atom:title"), account->userName);
        w.writeTextElement(QStringLiteral("dc:user"), account->userId);
        const QString avatarId = state.avatarOfUser.value(account->userId);
        w.writeTextElement(QStringLiteral("ni:avatar"),
                           avatarId.isEmpty() ? QString()
                                              : QStringLiteral("v1/documents/") + avatarId
                                                    + QLatin1Char('/'));
        w.writeStartElement(QStringLiteral("atom:author"));
        w.writeTextElement(QStringLiteral("atom:name"), account->firstName);
        w.writeTextElement(QStringLiteral("atom:email"), account->email);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return reply(200, "application/atom+xml; charset=utf-8", out);
}

} // namespace EmulatorUsers

// ---- The emulator's entry points for the directory ---------------------------

EmulatorUsers::State& QuorvelEmulator::usersState()
{
    if (!users)
        users.reset(new EmulatorUsers::State);
    return *users;
}

QString QuorvelEmulator::setAvatar(const QString& userId, const QByteArray& picture)
{
    EmulatorUsers::State& state = usersState();
    QString id = state.avatarOfUser.value(userId);
    // A user keeps the first id given, so a later picture replaces the earlier one under the same
    // path.
    if (id.isEmpty()) {
        id = QString::number(state.nextAvatarId++);
        state.avatarOfUser.insert(userId, id);
    }
    state.avatars.insert(id, picture);
    return id;
}
