#ifndef FAVORITEREQUEST_H
#define FAVORITEREQUEST_H

#include <QDomElement>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "foundation/utils/utility.h"

class QuorvelRequest;
class QuorvelUnthreaded;

// Fetches the list of shares that other users offer to the signed-in user
// or that the user follows, through the GUI-side API client. At most one
// fetch is outstanding; it ends with exactly one of the two signals. Other
// windows ask the same client for the same list, so only the answer to this
// object's own request is taken, and a fetch without any answer ends with a
// failure after the time-out.
class FavoriteRequest : public QObject
{
    Q_OBJECT

public:
    static const int DefaultTimeoutMs = 60000;

    FavoriteRequest(QuorvelUnthreaded* client, QObject* parent = nullptr);
    ~FavoriteRequest() override;

    // Starts a fetch unless one is outstanding.
    void getFavorites();
    bool isWaiting() const;
    void setTimeout(int milliseconds);

    // The favourites of a list answer, every "favorite" element at any
    // depth in document order.
    static QList<Utility::Favorite> favoritesFromXml(const QDomElement& root);

signals:
    void getFavoritesDone(QList<Utility::Favorite> favorites);
    void getFavoritesFail();

public slots:
    void onGetFavorites(QDomElement root, QuorvelRequest* answered);
    void onGetFavoritesFailed(bool internetConnectionLost, bool other, bool authenticationFailure,
                              QuorvelRequest* answered);

private slots:
    void onTimeout();

private:
    // Forgets the outstanding request; true when there was one.
    bool finish();

    QuorvelUnthreaded* client;
    QPointer<QuorvelRequest> request;
    bool waiting = false;
    QTimer timer;
};

Q_DECLARE_METATYPE(QList<Utility::Favorite>)

#endif // FAVORITEREQUEST_H
