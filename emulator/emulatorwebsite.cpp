/*
 * Plays the account side of a web service: a request is first named by operationOf, then serve
 * hands it to the handler for that name. Registration adds accounts to the model, which the name
 * check and the user search read. Alert text and avatars live in a State that webState creates at
 * first use and that the emulator's setters fill. userSearch is called with a request's body
 * element and does not pass through serve. Avatar ids tie the parts together: setAvatar assigns
 * them, userSearch publishes them and avatar resolves them.
 */
#include "emulatorwebsite.h"

#include "emulatoranswers.h"
#include "emulatormodel.h"
#include "httpserver.h"
#include "quorvelemulator.h"

#include <QDomElement>
#include <QUrl>
#include <QXmlStreamWriter>

namespace {

const char kText[] = "text/plain; charset=utf-8";
const char kHtml[] = "text/html; charset=utf-8";

HttpResponse reply(int status, const QByteArray& contentType, const QByteArray& body)
{
    HttpResponse r;
    r.status = status;
    r.setHeader("Content-Type", contentType);
    r.body = body;
    return r;
}

// A form body or query: "+" is a blank, the rest percent-encoded.
QMap<QString, QString> formValues(const QByteArray& text)
{
    QMap<QString, QString> values;
    // The loop works on a copy of each pair because the blanks are replaced in place. Empty
    // pieces, as in "a=1&&b=2" or an empty text, are skipped.
    for (QByteArray pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        // This has to happen before percent-decoding, or an encoded plus would turn into a blank
        // as well: "a%2Bb+c" becomes "a+b c".
        pair.replace('+', ' ');
        // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c". A piece without
        // "=" is kept as a key with a null value.
        const int eq = pair.indexOf('=');
        const QString key = QUrl::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        const QString value = eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1));
        // The first of several equal keys wins: "a=1&a=2" gives "1".
        if (!values.contains(key))
            values.insert(key, value);
    }
    return values;
}

QByteArray queryOf(const HttpRequest& request)
{
    // The result is still percent-encoded, as formValues expects; a target without "?" gives an
    // empty query.
    const int q = request.target.indexOf('?');
    return q < 0 ? QByteArray() : request.target.mid(q + 1);
}

// Tells a malformed request from a refused form: the first gets status 400, the second gets 200
// with the reason as a word in an HTML body. A client therefore has to read the body to learn
// whether the account exists.
HttpResponse registration(const HttpRequest& request, EmulatorModel& model)
{
    // Comparing only the start of the header lets parameters such as a charset follow the media
    // type.
    if (request.method != "POST"
        || !request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return reply(400, kHtml, EmulatorAnswers::errorPage(400));
    const QMap<QString, QString> form = formValues(request.body);
    // Names are lower-cased here and in userNameCheck, so "Bob" and "bob" are the same name to
    // both.
    const QString userName = form.value(QStringLiteral("username")).toLower();
    const QString password = form.value(QStringLiteral("password"));
    const QString email = form.value(QStringLiteral("email"));
    // First and last name are not required; if absent, they reach the model as empty strings.
    if (form.value(QStringLiteral("human")) != QLatin1String("human")
        || form.value(QStringLiteral("EULA")) != QLatin1String("1") || userName.isEmpty()
        || password.isEmpty() || !email.contains(QLatin1Char('@')))
        return reply(200, kHtml, "<p>INVALID_FORM</p>");
    if (model.accountByName(userName))
        return reply(200, kHtml, "<p>USERNAME_OCCUPIED</p>");
    // Addresses are compared with every account, ignoring letter case, before anything is added.
    const QList<EmuAccount*> accounts = model.accounts();
    for (const EmuAccount* account : accounts) {
        if (account->email.compare(email, Qt::CaseInsensitive) == 0)
            return reply(200, kHtml, "<p>EMAIL_NOT_UNIQUE</p>");
    }
    // In HTTP digest authentication HA1 is a hash over user name, realm and password, so it must
    // be built from the same lower-cased name that is stored. The model receives this value, not
    // the password.
    const QByteArray secret = QuorvelEmulator::digestHa1(userName, password).toLatin1();
    // The qint64 factor makes the whole product 64 bits wide; 10 * 1024 * 1024 * 1024 is
    // 10737418240, too large for a 32-bit int. A failed addAccount is reported like a taken name.
    if (!model.addAccount(userName, secret, form.value(QStringLiteral("firstname")),
                          form.value(QStringLiteral("lastname")), email,
                          qint64(10) * 1024 * 1024 * 1024))
        return reply(200, kHtml, "<p>USERNAME_OCCUPIED</p>");
    return reply(200, kText, "SUCCESS");
}

HttpResponse userNameCheck(const HttpRequest& request, const EmulatorModel& model)
{
    const QString userName = formValues(queryOf(request)).value(QStringLiteral("username")).toLower();
    // A missing and an empty "username" both end up here; the status is 200 for all three answers.
    if (userName.isEmpty())
        return reply(200, kText, "invalid");
    return reply(200, kText, model.accountByName(userName) ? "occupied" : "available");
}

HttpResponse avatar(const HttpRequest& request, const EmulatorWebSite::State& state)
{
    // "/v1/documents/<id>/:avatar_x48.png/1"
    const QList<QByteArray> parts = request.path().split('/');
    // The leading slash makes part 0 empty, so the id is part 3. It is decoded after the split so
    // that an encoded slash stays within the id.
    const QString id = QUrl::fromPercentEncoding(parts.value(3));
    // Testing for the key rather than for an empty picture keeps an unknown id apart from a stored
    // picture without bytes.
    if (!state.avatars.contains(id))
        return reply(404, kHtml, EmulatorAnswers::errorPage(404));
    return reply(200, "image/png", state.avatars.value(id));
}

bool matchesQuery(const EmuAccount& account, const QString& query)
{
    // Yields the text between the quotes, "a@b" for "email:'a@b'". The length test stops a bare
    // "title:'" from using its one quote as both opening and closing quote; such a query falls
    // through to the name search.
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
    // An empty query finds nobody, although contains() would accept it for every name. Free text
    // is not looked for in email addresses.
    return !query.isEmpty()
           && (account.userName.contains(query, Qt::CaseInsensitive)
               || account.firstName.contains(query, Qt::CaseInsensitive)
               || account.lastName.contains(query, Qt::CaseInsensitive));
}

} // namespace

namespace EmulatorWebSite {

// Method and path must both fit: a GET of "/register/remote" gets the empty name. The names
// returned here are the ones isPublic and serve compare with, so they have to change together.
QString operationOf(const QByteArray& method, const QByteArray& path)
{
    if (method == "POST" && path == "/register/remote")
        return QStringLiteral("register");
    if (method == "GET" && path == "/ajax/username_check.php")
        return QStringLiteral("usernameCheck");
    if (method == "GET" && path == "/alert.txt")
        return QStringLiteral("alert");
    if (method == "GET" && path.startsWith("/v1/documents/") && path.endsWith("/:avatar_x48.png/1"))
        return QStringLiteral("avatar");
    return QString();
}

bool isPublic(const QString& operation)
{
    // Any name not listed, the empty one included, counts as not public, so a new operation stays
    // non-public until it is added here.
    return operation == QLatin1String("register") || operation == QLatin1String("usernameCheck")
           || operation == QLatin1String("alert");
}

HttpResponse serve(const HttpRequest& request, const QString& operation, EmulatorModel& model,
                   State& state)
{
    if (operation == QLatin1String("register"))
        return registration(request, model);
    if (operation == QLatin1String("usernameCheck"))
        return userNameCheck(request, model);
    if (operation == QLatin1String("alert")) {
        // Setting an empty text withdraws the alert, and the path answers 404 again.
        if (state.alertText.isEmpty())
            return reply(404, kHtml, EmulatorAnswers::errorPage(404));
        return reply(200, kText, state.alertText);
    }
    if (operation == QLatin1String("avatar"))
        return avatar(request, state);
    return reply(404, kHtml, EmulatorAnswers::errorPage(404));
}

HttpResponse userSearch(const QDomElement& op, const EmulatorModel& model, const State& state)
{
    const QString query = op.firstChildElement(QStringLiteral("query")).text();
    bool ok = false;
    int count = op.firstChildElement(QStringLiteral("count")).text().toInt(&ok);
    // ok is set afresh by each toInt call. A missing, non-numeric, zero or negative count becomes
    // 100; a bad offset becomes 0 below.
    if (!ok || count <= 0)
        count = 100;
    int offset = op.firstChildElement(QStringLiteral("offset")).text().toInt(&ok);
    if (!ok || offset < 0)
        offset = 0;

    // The list borrows the model's account pointers for the length of this call; nothing here
    // deletes them.
    QList<EmuAccount*> found;
    const QList<EmuAccount*> accounts = model.accounts();
    for (EmuAccount* account : accounts) {
        if (matchesQuery(*account, query))
            found.append(account);
    }
    // The order must be fixed before paging, or successive offsets could repeat or miss accounts.
    // QString's "<" compares code units, so capitals sort before small letters.
    std::sort(found.begin(), found.end(),
              [](const EmuAccount* a, const EmuAccount* b) { return a->userName < b->userName; });

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("atom:feed"));
    w.writeAttribute(QStringLiteral("xmlns:atom"), QStringLiteral("http://www.w3.org/2005/Atom"));
    w.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    w.writeAttribute(QStringLiteral("xmlns:os"), QStringLiteral("http://a9.com/-/spec/opensearch/1.1/"));
    // The namespace declarations are attributes of the feed and must be written before its first
    // child element closes the start tag.
    w.writeAttribute(QStringLiteral("xmlns:ni"), QStringLiteral("urn:quorvel:emulator:users"));
    // This is the number of matches before paging, so a client can tell whether more pages follow.
    w.writeTextElement(QStringLiteral("os:totalResults"), QString::number(found.size()));
    w.writeTextElement(QStringLiteral("os:startIndex"), QString::number(offset));
    w.writeTextElement(QStringLiteral("os:itemsPerPage"), QString::number(count));
    // mid() shortens the page at the end of the list: 120 matches with offset 100 and count 50
    // give 20 entries.
    for (const EmuAccount* account : found.mid(offset, count)) {
        w.writeStartElement(QStringLiteral("atom:entry"));
        w.writeTextElement(QStringLiteral("atom:title"), account->userName);
        w.writeTextElement(QStringLiteral("dc:user"), account->userId);
        const QString avatarId = state.avatarOfUser.value(account->userId);
        // The path has no leading slash and stops after the id, for example
        // "v1/documents/900001/". A user without an avatar gets an empty element.
        w.writeTextElement(QStringLiteral("ni:avatar"),
                           avatarId.isEmpty() ? QString()
                                              : QStringLiteral("v1/documents/") + avatarId + QLatin1Char('/'));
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

} // namespace EmulatorWebSite

// ---- The emulator's own entry points for the parts above ----------------------

EmulatorWebSite::State& QuorvelEmulator::webState()
{
    if (!web)
        web.reset(new EmulatorWebSite::State);
    return *web;
}

void QuorvelEmulator::setAlertText(const QByteArray& text)
{
    webState().alertText = text;
}

QUrl QuorvelEmulator::alertUrl() const
{
    QUrl url = baseUrl();
    // setPath replaces whatever path the base URL has; the text must match the one operationOf
    // compares with.
    url.setPath(QStringLiteral("/alert.txt"));
    return url;
}

QString QuorvelEmulator::setAvatar(const QString& userId, const QByteArray& picture)
{
    EmulatorWebSite::State& state = webState();
    QString id = state.avatarOfUser.value(userId);
    // An id is drawn only for a user's first picture, starting with "900001". Later pictures
    // overwrite the stored one, so paths already given out by userSearch stay valid.
    if (id.isEmpty()) {
        id = QString::number(state.nextAvatarId++);
        state.avatarOfUser.insert(userId, id);
    }
    state.avatars.insert(id, picture);
    return id;
}
