#ifndef EMULATORUSERS_H
#define EMULATORUSERS_H

#include <QByteArray>
#include <QMap>
#include <QString>

class EmulatorModel;
struct HttpRequest;
struct HttpResponse;
class QDomElement;

// The emulated service's user directory: avatar pictures
// ("documents/<id>/:avatar_x48.png/1") and the user search ("queryUserDB").
namespace EmulatorUsers {

struct State
{
    QMap<QString, QByteArray> avatars;    // avatar document id -> picture
    QMap<QString, QString> avatarOfUser;  // user id -> avatar document id
    qint64 nextAvatarId = 900001;
};

bool isAvatarPath(const QByteArray& path);
HttpResponse avatar(const HttpRequest& request, const State& state);
// The answer to the body element of a "queryUserDB" request: an Atom feed
// with one entry per user found.
HttpResponse userSearch(const QDomElement& operation, const EmulatorModel& model, const State& state);

} // namespace EmulatorUsers

#endif // EMULATORUSERS_H
