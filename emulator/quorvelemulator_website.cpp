// The web site: alive checks, the alert text, the release list and its
// packages, registration.
#include "quorvelemulator_parts.h"

using namespace EmulatorParts;

HttpResponse QuorvelEmulator::serveWebSite(const HttpRequest& request, const QString& operation)
{
    const QByteArray text = "text/plain; charset=utf-8";
    if (operation == QLatin1String("alive"))
        return answer(200, text, "OK");
    if (operation == QLatin1String("alert"))
        return answer(200, text, d->alertText);
    if (operation == QLatin1String("versionList")) {
        if (d->versionDocument.isEmpty())
            return answer(404, "text/html; charset=utf-8", EmulatorAnswers::errorPage(404));
        return answer(200, kXml, d->versionDocument);
    }
    if (operation == QLatin1String("updatePackage")) {
        // Packages are looked up by their exact name; a name is never a path.
        const QString name = QString::fromUtf8(request.path().mid(int(qstrlen("/sync/packages/"))));
        const auto package = d->updatePackages.constFind(name);
        if (package == d->updatePackages.constEnd())
            return answer(404, "text/html; charset=utf-8", EmulatorAnswers::errorPage(404));
        return answer(200, "application/octet-stream", package.value());
    }
    if (operation == QLatin1String("frontEnd")) {
        // The web front end, opened signed in: "?u=<user>&has=<token>".
        const int q = request.target.indexOf('?');
        const QUrlQuery query(q < 0 ? QString() : QString::fromUtf8(request.target.mid(q + 1)));
        const QString token = query.queryItemValue(QStringLiteral("has"), QUrl::FullyDecoded);
        const EmuAccount* account = d->model.accountById(d->signOnTokens.value(token));
        const bool signedIn = account && account->userName == query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
        QByteArray page = "<html><head><title>Quorvel</title></head><body><p>";
        page += signedIn ? "Signed in as " + account->userName.toHtmlEscaped().toUtf8() : QByteArray("Not signed in");
        page += "</p></body></html>";
        return answer(200, "text/html; charset=utf-8", page);
    }
    if (operation == QLatin1String("usernameCheck")) {
        const int q = request.target.indexOf('?');
        const QUrlQuery query(q < 0 ? QString() : QString::fromUtf8(request.target.mid(q + 1)));
        const QString name = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
        return answer(200, text, d->model.accountByName(name.simplified().toLower()) ? "occupied" : "available");
    }
    // Registration: a form of human, firstname, lastname, username, password,
    // email, signup_location, client, gender and EULA.
    if (request.method != "POST")
        return answer(405, "text/html; charset=utf-8", EmulatorAnswers::errorPage(405));
    const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
    auto field = [&form](const char* key) {
        return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    const QString user = field("username").simplified().toLower();
    const QString email = field("email").trimmed();
    if (user.isEmpty() || field("password").isEmpty() || !email.contains(QLatin1Char('@'))
            || field("EULA") != QLatin1String("1"))
        return answer(200, text, "<p>INVALID_INPUT</p>");
    if (d->model.accountByName(user))
        return answer(200, text, "<p>USERNAME_OCCUPIED</p>");
    if (d->model.accountByEmail(email))
        return answer(200, text, "<p>EMAIL_NOT_UNIQUE</p>");
    if (!d->model.addAccount(user, digestHa1(user, field("password")).toLatin1(), field("firstname"),
                             field("lastname"), email, qint64(10) * 1024 * 1024 * 1024))
        return answer(200, text, "<p>INVALID_INPUT</p>");
    return answer(200, text, "SUCCESS");
}
