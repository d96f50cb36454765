#ifndef EMULATORSHARES_H
#define EMULATORSHARES_H

#include <QByteArray>
#include <QString>

class EmulatorModel;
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

} // namespace EmulatorShares

#endif // EMULATORSHARES_H
