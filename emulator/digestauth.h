#ifndef DIGESTAUTH_H
#define DIGESTAUTH_H

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <bitset>
#include <deque>
#include <functional>

// HTTP Digest access authentication (RFC 2617, MD5, qop=auth) as the service
// asks for it. The account's secret is what the client hands to its
// authenticator as the password: the HA1 text of user name, realm and the
// real password. Nonces are the server's own and every nonce count may be
// used once, so a captured request cannot be sent again. Counts may arrive
// out of order: a client's parallel connections share one nonce. Only the
// last kCountWindow counts of a nonce are remembered (an older one is
// refused as stale, and the client signs again with a fresh nonce), so that
// a nonce in use for hours costs no more memory than a new one. A right
// digest made for a nonce or opaque value this process never issued (one
// from before a restart) is stale as well, as RFC 7616 has it.
class DigestAuthenticator
{
public:
    enum class Result { Accepted, Missing, Refused, Stale };

    explicit DigestAuthenticator(const QString& realm);

    QString realm() const { return m_realm; }

    // Value of the WWW-Authenticate header of a 401 answer; a fresh nonce.
    QByteArray challenge(bool stale);
    // Every nonce issued so far goes: a request signed with one is answered
    // with a fresh challenge, marked stale.
    void forgetNonces();

    // secretOf gives the account's secret, or an empty text for no account.
    // userName receives the name of an accepted request.
    Result verify(const QByteArray& method, const QByteArray& target,
                  const QByteArray& authorization,
                  const std::function<QByteArray(const QString&)>& secretOf,
                  QString* userName);

    // How many remembered nonces the upkeep of the table has looked at so
    // far: each challenge and each check costs the same however many nonces
    // are alive (the tests check it by this count).
    qint64 noncesVisited() const { return m_visited; }

    static QMap<QByteArray, QByteArray> parseParameters(const QByteArray& text);
    static QByteArray md5Hex(const QByteArray& data);

private:
    static constexpr quint32 kCountWindow = 1024;

    struct NonceState
    {
        qint64 issuedMs = 0;
        int uses = 0;
        quint32 newest = 0;                 // the highest count used
        std::bitset<kCountWindow> used;     // bit i: count newest - i was used
        // False when the count was used already or is too old to tell.
        bool take(quint32 count);
    };
    void prune(qint64 nowMs);

    QString m_realm;
    QByteArray m_opaque;
    QHash<QByteArray, NonceState> m_nonces;
    // The nonces in the order they were issued, which is the order they
    // expire in: the upkeep looks at the oldest only.
    std::deque<QByteArray> m_issued;
    qint64 m_visited = 0;
};

#endif // DIGESTAUTH_H
