#ifndef EMULATORWEBSITE_H
#define EMULATORWEBSITE_H

#include <QByteArray>
#include <QMap>
#include <QString>

class EmulatorModel;
struct HttpRequest;
struct HttpResponse;
class QDomElement;

// The parts of the emulated service that concern accounts rather than files:
// the web site's registration form, user-name check and alert text (served
// over TLS, without authentication), avatar pictures and the user search.
namespace EmulatorWebSite {

struct State
{
    QByteArray alertText;                 // empty: no alert published
    QMap<QString, QByteArray> avatars;    // avatar document id -> picture
    QMap<QString, QString> avatarOfUser;  // user id -> avatar document id
    qint64 nextAvatarId = 900001;
};

// Operation names of the web site's paths; empty for any other path.
// "avatar" is the API's avatar resource, which needs authentication.
QString operationOf(const QByteArray& method, const QByteArray& path);
bool isPublic(const QString& operation);

HttpResponse serve(const HttpRequest& request, const QString& operation, EmulatorModel& model,
                   State& state);
// The answer of a "queryUserDB" body element.
HttpResponse userSearch(const QDomElement& operation, const EmulatorModel& model, const State& state);

} // namespace EmulatorWebSite

#endif // EMULATORWEBSITE_H
