#ifndef EMULATORSHARES_H
#define EMULATORSHARES_H

#include <QByteArray>
#include <QList>
#include <QString>

class EmulatorModel;
struct EmuChange;
struct HttpRequest;
struct HttpResponse;

// Shares and followed shares of the emulated service: creating and listing
// a user's shares, following them, browsing, downloading and changing
// their contents as a follower, invitations and the lifestream that holds
// them. Requests are REST resources under the API base URL.
namespace EmulatorShares {

// The client's name of a sharing request ("createWebshare", "getFavItem",
// "uploadToFavorite", ...) from its method and its path (doubled slashes
// allowed); empty when the path is not one of them.
QString operationOf(const QByteArray& method, const QByteArray& path);

// Answers every sharing request but "uploadToFavorite".
HttpResponse serve(const QString& operation, const HttpRequest& request, EmulatorModel& model,
                   const QString& userId, const QString& baseUrl);

// The folder an upload into a followed share goes to: the id of a folder
// inside the share when the user follows it with upload rights; empty
// otherwise, with the answer to give in *refusal.
QString uploadFolder(const HttpRequest& request, const EmulatorModel& model, const QString& userId,
                     HttpResponse* refusal);

// What the change channel of a user who follows shares reports about one
// change: an "updateUserFavoriteEntry" message for each followed share the
// change lies in, or the "webshareInvite" message of an invitation to the user.
QList<QByteArray> channelMessages(const EmulatorModel& model, const QString& userId, const EmuChange& change,
                                  const QString& baseUrl);

} // namespace EmulatorShares

#endif // EMULATORSHARES_H
