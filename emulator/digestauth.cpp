#include "digestauth.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

namespace {
const qint64 kNonceLifetimeMs = 60 * 60 * 1000;
const int kMaxNonces = 20000;
const int kMaxCountsPerNonce = 100000;

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(rng->bounded(256));
    return raw.toHex();
}

// Compares without an early exit, so the time taken tells nothing about
// how much of a guessed response was right.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

DigestAuthenticator::DigestAuthenticator(const QString& realm)
    : m_realm(realm), m_opaque(randomHex(16))
{
}

QByteArray DigestAuthenticator::md5Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray DigestAuthenticator::challenge(bool stale)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    prune(now);
    const QByteArray nonce = randomHex(16);
    NonceState fresh;
    fresh.issuedMs = now;
    m_nonces.insert(nonce, fresh);
    m_issued.push_back(nonce);
    QByteArray value = "Digest realm=\"" + m_realm.toUtf8() + "\", qop=\"auth\", algorithm=MD5, nonce=\""
            + nonce + "\", opaque=\"" + m_opaque + "\"";
    if (stale)
        value += ", stale=true";
    return value;
}

void DigestAuthenticator::forgetNonces()
{
    m_nonces = QHash<QByteArray, NonceState>();
    m_issued = std::deque<QByteArray>();
}

void DigestAuthenticator::prune(qint64 nowMs)
{
    // A flood of unanswered challenges must not grow the table for ever:
    // past kMaxNonces the oldest go, and the ones just handed out (which a
    // client is about to answer) stay good.
    while (!m_issued.empty()) {
        ++m_visited;
        const auto it = m_nonces.find(m_issued.front());
        if (it != m_nonces.end() && nowMs - it->issuedMs <= kNonceLifetimeMs && m_nonces.size() < kMaxNonces)
            break;
        if (it != m_nonces.end())
            m_nonces.erase(it);
        m_issued.pop_front();
    }
}

bool DigestAuthenticator::NonceState::take(quint32 count)
{
    if (count > newest) {
        const quint32 ahead = count - newest;
        if (ahead >= kCountWindow)
            used.reset();
        else
            used <<= ahead;
        used.set(0);
        newest = count;
        return true;
    }
    const quint32 behind = newest - count;
    if (behind >= kCountWindow || used.test(behind))
        return false;
    used.set(behind);
    return true;
}

QMap<QByteArray, QByteArray> DigestAuthenticator::parseParameters(const QByteArray& text)
{
    QMap<QByteArray, QByteArray> params;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && (text[i] == ' ' || text[i] == ',' || text[i] == '\t'))
            ++i;
        const int keyStart = i;
        while (i < n && text[i] != '=' && text[i] != ',')
            ++i;
        const QByteArray key = text.mid(keyStart, i - keyStart).trimmed().toLower();
        if (i >= n || text[i] != '=') {
            continue;
        }
        ++i; // '='
        QByteArray value;
        if (i < n && text[i] == '"') {
            ++i;
            while (i < n && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < n)
                    ++i;
                value += text[i];
                ++i;
            }
            ++i; // closing quote
        } else {
            const int valueStart = i;
            while (i < n && text[i] != ',')
                ++i;
            value = text.mid(valueStart, i - valueStart).trimmed();
        }
        if (!key.isEmpty())
            params.insert(key, value);
    }
    return params;
}

DigestAuthenticator::Result DigestAuthenticator::verify(
        const QByteArray& method, const QByteArray& target, const QByteArray& authorization,
        const std::function<QByteArray(const QString&)>& secretOf, QString* userName)
{
    const QByteArray trimmed = authorization.trimmed();
    if (trimmed.isEmpty())
        return Result::Missing;
    if (!trimmed.left(7).toLower().startsWith("digest "))
        return Result::Refused;
    const QMap<QByteArray, QByteArray> p = parseParameters(trimmed.mid(7));

    const QByteArray user = p.value("username");
    const QByteArray nonce = p.value("nonce");
    const QByteArray uri = p.value("uri");
    const QByteArray nc = p.value("nc");
    const QByteArray cnonce = p.value("cnonce");
    const QByteArray response = p.value("response").toLower();
    if (user.isEmpty() || nonce.isEmpty() || cnonce.isEmpty() || response.isEmpty()
            || p.value("realm") != m_realm.toUtf8() || p.value("qop") != "auth"
            || (p.contains("algorithm") && p.value("algorithm").toUpper() != "MD5"))
        return Result::Refused;
    // The digest covers the uri it names; that must be the resource asked for.
    if (uri != target)
        return Result::Refused;
    bool ncOk = false;
    const quint32 count = nc.toUInt(&ncOk, 16);
    if (!ncOk || nc.size() != 8 || count == 0)
        return Result::Refused;

    const QByteArray secret = secretOf(QString::fromUtf8(user));
    if (secret.isEmpty())
        return Result::Refused;
    const QByteArray ha1 = md5Hex(user + ':' + m_realm.toUtf8() + ':' + secret);
    const QByteArray ha2 = md5Hex(method + ':' + uri);
    const QByteArray expected = md5Hex(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2);
    if (!sameBytes(expected, response))
        return Result::Refused;

    // Right credentials; now the nonce must be ours, alive, and this count
    // new. A nonce or opaque value we do not know (one issued before a
    // restart of the service) is stale, not refused: the client signs again
    // with a fresh challenge instead of taking its password for wrong.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto it = m_nonces.find(nonce);
    if ((p.contains("opaque") && p.value("opaque") != m_opaque) || it == m_nonces.end() || now - it->issuedMs > kNonceLifetimeMs || it->uses >= kMaxCountsPerNonce
            || !it->take(count))
        return Result::Stale;
    ++it->uses;
    if (userName)
        *userName = QString::fromUtf8(user);
    return Result::Accepted;
}
