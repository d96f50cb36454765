#ifndef DIGESTAUTH_H
#define DIGESTAUTH_H

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

// HTTP Digest access authentication (RFC 2617, MD5, qop=auth) as the service
// asks for it. The account's secret is what the client hands to its
// authenticator as the password: the HA1 text of user name, realm and the
// real password. Nonces are the server's own and every nonce count may be
// used once, so a captured request cannot be sent again. Counts may arrive
// out of order: a client's parallel connections share one nonce.
class DigestAuthenticator
{
public:
    enum class Result { Accepted, Missing, Refused, Stale };

    explicit DigestAuthenticator(const QString& realm);

    QString realm() const { return m_realm; }

    // Value of the WWW-Authenticate header of a 401 answer; a fresh nonce.
    QByteArray challenge(bool stale);

    // secretOf gives the account's secret, or an empty text for no account.
    // userName receives the name of an accepted request.
    Result verify(const QByteArray& method, const QByteArray& target,
                  const QByteArray& authorization,
                  const std::function<QByteArray(const QString&)>& secretOf,
                  QString* userName);

    static QMap<QByteArray, QByteArray> parseParameters(const QByteArray& text);
    static QByteArray md5Hex(const QByteArray& data);

private:
    struct NonceState
    {
        qint64 issuedMs = 0;
        QSet<quint32> usedCounts;
    };
    void prune(qint64 nowMs);

    QString m_realm;
    QByteArray m_opaque;
    QHash<QByteArray, NonceState> m_nonces;
};

#endif // DIGESTAUTH_H
