// The service emulator, seen from a plain QNetworkAccessManager and from raw
// sockets: authentication, answer formats, transfers, faults, safety.

#include "quorvelemulator.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/utility.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslSocket>
#include <QUrlQuery>
#include <QtTest>

namespace {

const char kBoundary[] = "7d44e178b0434";

QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QByteArray envelope(const QByteArray& inner)
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>"
            + inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The framing the client's upload device produces.
QByteArray multipart(const QByteArray& fileName, const QByteArray& bytes)
{
    return QByteArray("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"Filedata\"; filename=\""
            + fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + kBoundary
            + "--\r\n";
}

// One client: a network access manager answering digest challenges with the
// account's HA1 text as password, as the real client does.
struct Client
{
    QNetworkAccessManager nam;
    QString user;
    QString secret;
    QString clientId = QStringLiteral("client-under-test");
    int challenges = 0;

    Client(const QString& u, const QString& s) : user(u), secret(s)
    {
        QObject::connect(&nam, &QNetworkAccessManager::authenticationRequired,
                         [this](QNetworkReply*, QAuthenticator* a) {
                             ++challenges;
                             a->setUser(user);
                             a->setPassword(secret);
                         });
    }

    QNetworkRequest request(const QUrl& url) const
    {
        QNetworkRequest r(url);
        r.setRawHeader("User-Agent", "Quorvel Sync test");
        r.setRawHeader("X-Client-Id", clientId.toUtf8());
        return r;
    }

    QNetworkReply* wait(QNetworkReply* reply, int timeoutMs = 10000)
    {
        if (!reply->isFinished()) {
            QSignalSpy spy(reply, &QNetworkReply::finished);
            spy.wait(timeoutMs);
        }
        return reply;
    }

    QNetworkReply* soap(const QUrl& base, const QByteArray& action, const QByteArray& inner)
    {
        QNetworkRequest r = request(base);
        r.setRawHeader("soapaction", action);
        r.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
        return wait(nam.post(r, envelope(inner)));
    }

    QNetworkReply* get(const QUrl& url) { return wait(nam.get(request(url))); }

    QNetworkReply* upload(const QUrl& base, const QString& folderId, const QByteArray& name, const QByteArray& bytes,
                          const QByteArray& modified = QByteArray())
    {
        QNetworkRequest r = request(base.resolved(QUrl(QStringLiteral("documents/%1/").arg(folderId))));
        r.setRawHeader("Content-Type", QByteArray("multipart/form-data; boundary=") + kBoundary);
        if (!modified.isEmpty())
            r.setRawHeader("Modified-Date", modified);
        return wait(nam.post(r, multipart(name, bytes)));
    }
};

QDomElement parse(QNetworkReply* reply)
{
    QDomDocument doc;
    doc.setContent(reply->readAll());
    return doc.documentElement();
}

QDomElement firstByName(const QDomElement& root, const QString& name)
{
    return root.elementsByTagName(name).item(0).toElement();
}

// A raw HTTPS exchange, for what a network access manager hides: headers of
// our own making, replays, several requests on one connection.
struct RawAnswer
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// The emulator runs on this thread: wait by spinning the event loop, never
// with the blocking socket calls.
bool connectRaw(QSslSocket& s, const QUrl& base)
{
    QSignalSpy encrypted(&s, &QSslSocket::encrypted);
    s.connectToHostEncrypted(base.host(), quint16(base.port()));
    return encrypted.wait(10000);
}

bool readAnswer(QSslSocket& s, RawAnswer* out)
{
    QByteArray buffer;
    QElapsedTimer t;
    t.start();
    QSignalSpy readable(&s, &QSslSocket::readyRead);
    while (t.elapsed() < 10000) {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
            out->status = lines.value(0).split(' ').value(1).toInt();
            out->headers.clear();
            for (int i = 1; i < lines.size(); ++i) {
                const int c = lines[i].indexOf(':');
                out->headers.insert(lines[i].left(c).trimmed().toLower(), lines[i].mid(c + 1).trimmed());
            }
            const int length = out->headers.value("content-length").toInt();
            if (buffer.size() >= headEnd + 4 + length) {
                out->body = buffer.mid(headEnd + 4, length);
                return true;
            }
        }
        if (s.bytesAvailable() == 0 && !readable.wait(200) && s.state() != QAbstractSocket::ConnectedState)
            return false;
        buffer += s.readAll();
    }
    return false;
}

QByteArray digestHeader(const QString& user, const QString& secret, const QByteArray& realm, const QByteArray& nonce,
                        const QByteArray& opaque, const QByteArray& method, const QByteArray& uri,
                        const QByteArray& nc, const QByteArray& cnonce)
{
    auto h = [](const QByteArray& x) { return QCryptographicHash::hash(x, QCryptographicHash::Md5).toHex(); };
    const QByteArray ha1 = h(user.toUtf8() + ':' + realm + ':' + secret.toUtf8());
    const QByteArray response = h(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ":auth:" + h(method + ':' + uri));
    return "Digest username=\"" + user.toUtf8() + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\""
            + uri + "\", algorithm=MD5, qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\", response=\"" + response
            + "\", opaque=\"" + opaque + "\"";
}

// Sends a request without credentials on the raw connection: the challenge
// of its 401 answer, or nothing.
QByteArray challengeOf(QSslSocket& s, const QByteArray& request)
{
    s.write(request);
    RawAnswer a;
    if (!readAnswer(s, &a) || a.status != 401)
        return QByteArray();
    return a.headers.value("www-authenticate");
}

QByteArray param(const QByteArray& challenge, const QByteArray& name)
{
    const int at = challenge.indexOf(name + "=\"");
    if (at < 0)
        return QByteArray();
    const int from = at + name.size() + 2;
    return challenge.mid(from, challenge.indexOf('"', from) - from);
}

} // namespace

class TestEmulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tlsIsVerifiedAgainstTheTestCa();
    void digestRoundTrip_data();
    void digestRoundTrip();
    void digestVerification_data();
    void digestVerification();
    void digestCountsOlderThanTheWindowAreStale();
    void keepAliveAndChunkedBodies();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void aliveOverPlainHttp();
    void loginAnswerReadsAsAProfile();
    void answersReadByTheClientParsers();
    void uploadThenDownloadGivesTheSameBytes();
    void folderListingsById();
    void folderListingByPathWalksFromTheRoot();
    void folderOperationsChangeTheTree();
    void changesNameTheVersionsTheyTook();
    void takenVersionsCarryWhatTheTakerWasShownAndTold();
    void documentOperations();
    void queryFolderPagesAndTitles();
    void errorAnswers_data();
    void errorAnswers();
    void statusToNetworkError_data();
    void statusToNetworkError();
    void faultsAreObservable_data();
    void faultsAreObservable();
    void delayedAndWithheldAnswers();
    void lockedAndFullDrives_data();
    void lockedAndFullDrives();
    void webSiteRegistration();
    void webSiteUserNameCheck_data();
    void webSiteUserNameCheck();
    void signOnToTheWebFrontEnd();
    void unservedResourcesCanStillFail();
    void segmentedUpload();
    void segmentedUploadRefusals_data();
    void segmentedUploadRefusals();
    void uploadTokensInUseOutliveNewerOnes();
    void sharingAndFollowing();
    void changeChannelReportsChanges();
    void changeChannelPollEndsWithoutChanges();
    void changeChannelPollWaitsItsOwnTime();
    void changeChannelReportsFollowedShares();
    void stateSurvivesARestart();
    void stopClosesConnectionsNotYetHeard();
    void namesNeverLeaveTheDataFolder_data();
    void namesNeverLeaveTheDataFolder();

private:
    QUrl url(const QString& relative) const { return m_emu.baseUrl().resolved(QUrl(relative)); }

    QuorvelEmulator m_emu;
    QTemporaryDir m_dataParent;
    QString m_dataFolder;
    const QString m_user = QStringLiteral("alice");
    const QString m_password = QStringLiteral("s3cret pässword");
    QString m_secret;
};

void TestEmulator::initTestCase()
{
    QVERIFY(m_dataParent.isValid());
    m_dataFolder = m_dataParent.filePath(QStringLiteral("data"));
    QVERIFY(m_emu.start(m_dataFolder));
    m_emu.trustCaInThisProcess();
    QVERIFY(!m_emu.addAccount(m_user, m_password).isEmpty());
    QVERIFY(m_emu.addAccount(m_user, QStringLiteral("other")).isEmpty()); // names are unique
    m_secret = QuorvelEmulator::digestHa1(m_user, m_password);
    QCOMPARE(m_secret, md5Hex((m_user + QLatin1Char(':') + QuorvelEmulator::realm() + QLatin1Char(':') + m_password).toUtf8()));
    // The client's digest is the secret the emulator expects.
    QCOMPARE(Utility::digestHa1(m_user, m_password), m_secret);
    QVERIFY(!m_emu.addAccount(QStringLiteral("bob"), QStringLiteral("pw")).isEmpty());
    QCOMPARE(m_emu.baseUrl().scheme(), QStringLiteral("https"));
    QVERIFY(m_emu.baseUrl().path().endsWith(QLatin1String("/v1/")));
}

void TestEmulator::tlsIsVerifiedAgainstTheTestCa()
{
    // Trust comes only from the CA added to the default configuration: a
    // configuration without it fails the handshake.
    Client c(m_user, m_secret);
    QNetworkRequest r = c.request(url(QStringLiteral("folders/") + m_emu.rootFolderId(m_user)));
    QSslConfiguration bare = QSslConfiguration::defaultConfiguration();
    bare.setCaCertificates({});
    r.setSslConfiguration(bare);
    QNetworkReply* reply = c.wait(c.nam.get(r));
    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);

    Client trusting(m_user, m_secret);
    QNetworkReply* ok = trusting.get(url(QStringLiteral("folders/") + m_emu.rootFolderId(m_user)));
    QCOMPARE(ok->error(), QNetworkReply::NoError);
}

void TestEmulator::digestRoundTrip_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("accepted");
    const QString alice = QStringLiteral("alice");
    QTest::newRow("right HA1") << alice << QuorvelEmulator::digestHa1(alice, QStringLiteral("s3cret pässword")) << true;
    QTest::newRow("clear password instead of HA1") << alice << QStringLiteral("s3cret pässword") << false;
    QTest::newRow("wrong password") << alice << QuorvelEmulator::digestHa1(alice, QStringLiteral("guess")) << false;
    QTest::newRow("name in another case") << QStringLiteral("Alice")
                                          << QuorvelEmulator::digestHa1(QStringLiteral("Alice"), QStringLiteral("s3cret pässword"))
                                          << false;
    QTest::newRow("unknown user") << QStringLiteral("mallory")
                                  << QuorvelEmulator::digestHa1(QStringLiteral("mallory"), QStringLiteral("x")) << false;
}

void TestEmulator::digestRoundTrip()
{
    QFETCH(QString, user);
    QFETCH(QString, secret);
    QFETCH(bool, accepted);
    Client c(user, secret);
    m_emu.clearRequests();
    QNetworkReply* reply = c.soap(m_emu.baseUrl(), "login", "<login><client>Quorvel Sync</client></login>");
    QVERIFY(reply->isFinished());
    if (accepted) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(c.challenges, 1);
        // No credentials up front: the first attempt is challenged.
        const QList<QuorvelEmulator::Request> log = m_emu.requests();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].status, 401);
        QCOMPARE(log[1].status, 200);
        QCOMPARE(log[1].userName, user);
    } else {
        QCOMPARE(reply->error(), QNetworkReply::AuthenticationRequiredError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        QCOMPARE(m_emu.requestCount(QStringLiteral("login")), 0);
    }
}

void TestEmulator::digestVerification_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<int>("secondStatus");
    QTest::addColumn<bool>("stale");
    QTest::newRow("next count on the same nonce") << QByteArray("next") << 200 << false;
    QTest::newRow("replayed request") << QByteArray("replay") << 401 << true;
    QTest::newRow("digest made for another uri") << QByteArray("uri") << 401 << false;
    QTest::newRow("response tampered") << QByteArray("response") << 401 << false;
    QTest::newRow("nonce never issued") << QByteArray("nonce") << 401 << true;
    QTest::newRow("other realm") << QByteArray("realm") << 401 << false;
    // Nonce and opaque of an earlier process of the service: the right
    // password is asked to sign again, a wrong one is refused.
    QTest::newRow("nonce and opaque from before a restart") << QByteArray("restart") << 401 << true;
    QTest::newRow("wrong password, nonce from before a restart") << QByteArray("restart-wrong") << 401 << false;
}

void TestEmulator::digestVerification()
{
    QFETCH(QByteArray, change);
    QFETCH(int, secondStatus);
    QFETCH(bool, stale);

    QSslSocket s;
    QVERIFY2(connectRaw(s, m_emu.baseUrl()), qPrintable(s.errorString()));
    const QByteArray uri = "/v1/folders/" + m_emu.rootFolderId(m_user).toLatin1();
    const QByteArray host = "Host: " + m_emu.baseUrl().host().toLatin1() + "\r\n";

    const QByteArray challenge = challengeOf(s, "GET " + uri + " HTTP/1.1\r\n" + host + "\r\n");
    QVERIFY(challenge.startsWith("Digest "));
    QCOMPARE(param(challenge, "realm"), QuorvelEmulator::realm().toUtf8());
    QCOMPARE(param(challenge, "qop"), QByteArray("auth"));
    QVERIFY(!challenge.contains("stale"));
    const QByteArray nonce = param(challenge, "nonce"), opaque = param(challenge, "opaque");

    const QByteArray good = digestHeader(m_user, m_secret, QuorvelEmulator::realm().toUtf8(), nonce, opaque, "GET", uri,
                                         "00000001", "abcdef");
    s.write("GET " + uri + " HTTP/1.1\r\n" + host + "Authorization: " + good + "\r\n\r\n");
    RawAnswer a;
    QVERIFY(readAnswer(s, &a));
    QCOMPARE(a.status, 200);

    QByteArray second = good;
    QByteArray target = uri;
    if (change == "next")
        second = digestHeader(m_user, m_secret, QuorvelEmulator::realm().toUtf8(), nonce, opaque, "GET", uri, "00000002", "abcdef");
    else if (change == "uri")
        target = "/v1/folders/" + m_emu.rootFolderId(m_user, QStringLiteral("lib")).toLatin1();
    else if (change == "response")
        second.replace(second.indexOf("response=\"") + 10, 1, second.at(second.indexOf("response=\"") + 10) == 'a' ? "b" : "a");
    else if (change == "nonce")
        second = digestHeader(m_user, m_secret, QuorvelEmulator::realm().toUtf8(), "00112233445566778899aabbccddeeff",
                              opaque, "GET", uri, "00000001", "abcdef");
    else if (change == "realm")
        second = digestHeader(m_user, m_secret, "Elsewhere", nonce, opaque, "GET", uri, "00000002", "abcdef");
    else if (change == "restart" || change == "restart-wrong")
        second = digestHeader(m_user, change == "restart" ? m_secret : m_secret + QStringLiteral("x"),
                              QuorvelEmulator::realm().toUtf8(), "00112233445566778899aabbccddeeff",
                              "ffeeddccbbaa99887766554433221100", "GET", uri, "00000001", "abcdef");
    s.write("GET " + target + " HTTP/1.1\r\n" + host + "Authorization: " + second + "\r\n\r\n");
    QVERIFY(readAnswer(s, &a));
    QCOMPARE(a.status, secondStatus);
    if (secondStatus == 401)
        QCOMPARE(a.headers.value("www-authenticate").contains("stale=true"), stale);
}

void TestEmulator::digestCountsOlderThanTheWindowAreStale()
{
    // A nonce remembers only its recent counts: one far behind the newest
    // can no longer be told from a replay and is refused as stale, while
    // counts that jump ahead or arrive a little out of order pass once.
    QSslSocket s;
    QVERIFY2(connectRaw(s, m_emu.baseUrl()), qPrintable(s.errorString()));
    const QByteArray uri = "/v1/folders/" + m_emu.rootFolderId(m_user).toLatin1();
    const QByteArray host = "Host: " + m_emu.baseUrl().host().toLatin1() + "\r\n";
    const QByteArray challenge = challengeOf(s, "GET " + uri + " HTTP/1.1\r\n" + host + "\r\n");
    QVERIFY(!challenge.isEmpty());
    const QByteArray nonce = param(challenge, "nonce"), opaque = param(challenge, "opaque");
    const struct
    {
        const char* nc;
        int status;
    } steps[] = {
        {"00000001", 200},
        {"00002000", 200},  // far ahead
        {"00001fff", 200},  // just behind, not used yet
        {"00000002", 401},  // behind the window
        {"00001fff", 401},  // used already
        {"00001c01", 200},  // the oldest count still inside the window
        {"00001c00", 401},  // one further back
    };
    RawAnswer a;
    for (const auto& step : steps) {
        const QByteArray auth = digestHeader(m_user, m_secret, QuorvelEmulator::realm().toUtf8(), nonce, opaque,
                                             "GET", uri, step.nc, "abcdef");
        s.write("GET " + uri + " HTTP/1.1\r\n" + host + "Authorization: " + auth + "\r\n\r\n");
        QVERIFY(readAnswer(s, &a));
        QVERIFY2(a.status == step.status, step.nc);
        if (a.status == 401)
            QVERIFY2(a.headers.value("www-authenticate").contains("stale=true"), step.nc);
    }
}

void TestEmulator::keepAliveAndChunkedBodies()
{
    // Two requests on one connection, the second with a chunked body.
    QSslSocket s;
    QVERIFY2(connectRaw(s, m_emu.baseUrl()), qPrintable(s.errorString()));
    const QByteArray host = "Host: " + m_emu.baseUrl().host().toLatin1() + "\r\n";
    s.write("GET /v1/alive HTTP/1.1\r\n" + host + "\r\n");
    RawAnswer a;
    QVERIFY(readAnswer(s, &a));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.headers.value("connection"), QByteArray("keep-alive"));

    const QByteArray body = envelope("<login><client>Quorvel Sync</client></login>");
    s.write("POST /v1/ HTTP/1.1\r\n" + host + "soapaction: login\r\n\r\n");
    QVERIFY(readAnswer(s, &a)); // no body at all still gets its challenge
    QCOMPARE(a.status, 401);
    const QByteArray challenge = a.headers.value("www-authenticate");
    QByteArray chunked;
    for (int i = 0; i < body.size(); i += 50) {
        const QByteArray piece = body.mid(i, 50);
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const QByteArray auth = digestHeader(m_user, m_secret, QuorvelEmulator::realm().toUtf8(), param(challenge, "nonce"),
                                         param(challenge, "opaque"), "POST", "/v1/", "00000001", "c1");
    s.write("POST /v1/ HTTP/1.1\r\n" + host + "soapaction: login\r\nTransfer-Encoding: chunked\r\nAuthorization: " + auth
            + "\r\n\r\n" + chunked);
    QVERIFY(readAnswer(s, &a));
    QCOMPARE(a.status, 200);
    QVERIFY(a.body.contains("vlm:loginResponse"));
}

void TestEmulator::malformedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("no version") << QByteArray("GET /v1/alive\r\n\r\n") << 400;
    QTest::newRow("other protocol") << QByteArray("GET /v1/alive SPDY/3\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET /v1/alive HTTP/1.1\r\nHost\r\n\r\n") << 400;
    QTest::newRow("length not a number") << QByteArray("POST /v1/ HTTP/1.1\r\nContent-Length: ten\r\n\r\n") << 400;
    QTest::newRow("length too large") << QByteArray("POST /v1/ HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n") << 413;
    QTest::newRow("chunk size not hex") << QByteArray("POST /v1/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << 400;
    QTest::newRow("head too long") << QByteArray("GET /v1/alive HTTP/1.1\r\nX: ") + QByteArray(70000, 'a') << 431;
}

void TestEmulator::malformedRequestsAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QSslSocket s;
    QVERIFY2(connectRaw(s, m_emu.baseUrl()), qPrintable(s.errorString()));
    s.write(request);
    RawAnswer a;
    QVERIFY(readAnswer(s, &a));
    QCOMPARE(a.status, status);
    // The connection is not used again after a request it could not read.
    QCOMPARE(a.headers.value("connection"), QByteArray("close"));
    QTRY_COMPARE(s.state(), QAbstractSocket::UnconnectedState);
}

void TestEmulator::aliveOverPlainHttp()
{
    QNetworkAccessManager nam;
    int challenges = 0;
    connect(&nam, &QNetworkAccessManager::authenticationRequired, this, [&] { ++challenges; });
    QCOMPARE(m_emu.aliveUrl().scheme(), QStringLiteral("http"));
    QNetworkReply* reply = nam.get(QNetworkRequest(m_emu.aliveUrl()));
    QSignalSpy spy(reply, &QNetworkReply::finished);
    QVERIFY(spy.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(challenges, 0);

    // The API's port answers the reachability check over plain HTTP too,
    // so that one host can serve both.
    QUrl samePort = m_emu.baseUrl().resolved(QUrl(QStringLiteral("alive")));
    samePort.setScheme(QStringLiteral("http"));
    QNetworkReply* plain = nam.get(QNetworkRequest(samePort));
    QSignalSpy plainSpy(plain, &QNetworkReply::finished);
    QVERIFY(plainSpy.wait(10000));
    QCOMPARE(plain->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    // Plain HTTP serves the reachability check only: the API is not served there.
    QUrl api = samePort.resolved(QUrl(QStringLiteral("folders/") + m_emu.rootFolderId(m_user)));
    QNetworkReply* refused = nam.get(QNetworkRequest(api));
    QSignalSpy spy2(refused, &QNetworkReply::finished);
    QVERIFY(spy2.wait(10000));
    QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

void TestEmulator::loginAnswerReadsAsAProfile()
{
    Client c(m_user, m_secret);
    QNetworkReply* reply = c.soap(m_emu.baseUrl(), "login", "<login><client>Quorvel Sync</client></login>");
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const QDomElement root = parse(reply);
    QCOMPARE(root.tagName(), QStringLiteral("SOAP-ENV:Envelope"));

    // The reading rules of the profile: the children of the first
    // "vlm:loginResponse" other than drives and group are values; every
    // "drive" element is a drive whose children fill its fields.
    const QDomNodeList responses = root.elementsByTagName(QStringLiteral("vlm:loginResponse"));
    QCOMPARE(responses.size(), 1);
    QMap<QString, QString> values;
    for (QDomNode n = responses.item(0).firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.nodeName() != QLatin1String("drives") && n.nodeName() != QLatin1String("group"))
            values.insert(n.nodeName(), n.toElement().text());
    }
    QCOMPARE(values.value(QStringLiteral("userid")), m_emu.userId(m_user));
    QCOMPARE(values.value(QStringLiteral("firstname")), QStringLiteral("Demo"));
    QVERIFY(values.contains(QStringLiteral("lastname")));

    const QDomNodeList drives = root.elementsByTagName(QStringLiteral("drive"));
    QCOMPARE(drives.size(), 2);
    QMap<QString, QMap<QString, QString>> bySysname;
    for (int i = 0; i < drives.size(); ++i) {
        QMap<QString, QString> fields;
        for (QDomNode n = drives.item(i).firstChild(); !n.isNull(); n = n.nextSibling())
            fields.insert(n.nodeName(), n.toElement().text());
        bySysname.insert(fields.value(QStringLiteral("sysname")), fields);
    }
    const auto home = bySysname.value(QStringLiteral("vmos"));
    QCOMPARE(home.value(QStringLiteral("system")), QStringLiteral("home"));
    QCOMPARE(home.value(QStringLiteral("folderId")), m_emu.rootFolderId(m_user));
    QCOMPARE(home.value(QStringLiteral("driveId")), m_emu.driveId(m_user));
    QCOMPARE(home.value(QStringLiteral("ownerId")), m_emu.userId(m_user));
    QVERIFY(home.value(QStringLiteral("quotaLimit")).toLongLong() > 0);
    bool isNumber = false;
    home.value(QStringLiteral("currentSize")).toLongLong(&isNumber);
    QVERIFY(isNumber);
    QCOMPARE(home.value(QStringLiteral("writeLocked")), QStringLiteral("false"));
    QVERIFY(QDateTime::fromString(home.value(QStringLiteral("created")), QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).isValid());
    QCOMPARE(bySysname.value(QStringLiteral("lib")).value(QStringLiteral("folderId")),
             m_emu.rootFolderId(m_user, QStringLiteral("lib")));
}

void TestEmulator::answersReadByTheClientParsers()
{
    // The client's own readers of the profile, the folder cache and the
    // document entries, fed with real answers.
    m_emu.putFile(m_user, QStringLiteral("vmos://Parsed/Sub/file.txt"), "12345",
                  QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
    Client c(m_user, m_secret);

    QNetworkReply* login = c.soap(m_emu.baseUrl(), "login", "<login><client>Quorvel Sync</client></login>");
    CloudProfile* profile = CloudProfile::instance();
    profile->clear();
    profile->readLoginResponse(login->readAll());
    QCOMPARE(profile->value(QStringLiteral("userid")), m_emu.userId(m_user));
    QVERIFY(profile->homeDrive());
    QCOMPARE(profile->homeDrive()->sysname(), QStringLiteral("vmos"));
    QCOMPARE(profile->homeDrive()->folderId(), m_emu.rootFolderId(m_user));
    QCOMPARE(profile->homeDrive()->currentSize(), m_emu.usedBytes(m_user, QStringLiteral("vmos")));
    QVERIFY(profile->driveBySysname(QStringLiteral("lib")));

    m_emu.fillQuota(m_user, QStringLiteral("vmos"));
    QNetworkReply* info = c.soap(m_emu.baseUrl(), "getDriveInfo",
                                 "<getDriveInfo><drive id=\"" + m_emu.driveId(m_user).toLatin1() + "\"/></getDriveInfo>");
    QString sysname;
    profile->updateDriveFromXML(info->readAll(), sysname);
    QCOMPARE(sysname, QStringLiteral("vmos"));
    QCOMPARE(profile->homeDrive()->freeSpace(), qint64(0));
    m_emu.setQuota(m_user, QStringLiteral("vmos"), qint64(10) * 1024 * 1024 * 1024);
    profile->clear();

    QNetworkReply* listing = c.get(url(QStringLiteral("folderpath/") + m_emu.rootFolderId(m_user) + QStringLiteral("/Parsed/Sub/")));
    QDomDocument doc;
    QVERIFY(doc.setContent(listing->readAll()));
    CloudFolderCache::clear();
    QVERIFY(CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), doc.documentElement()));
    CloudFolder* sub = CloudFolderCache::findByPath(QStringLiteral("vmos://Parsed/Sub"));
    QVERIFY(sub);
    QCOMPARE(sub->id(), m_emu.folderId(m_user, QStringLiteral("vmos://Parsed/Sub")));

    QNetworkReply* feed = c.soap(m_emu.baseUrl(), "queryFolder",
                                 "<queryFolder><folder id=\"" + sub->id().toLatin1() + "\"/><query/><filter/><order>published</order>"
                                 "<count>1000</count><offset>0</offset><ascending>true</ascending></queryFolder>");
    QDomDocument feedDoc;
    QVERIFY(feedDoc.setContent(feed->readAll()));
    QCOMPARE(CloudFolderCache::addFileInfosFromAtom(feedDoc.documentElement()), sub);
    const QDomElement entry = firstByName(feedDoc.documentElement(), QStringLiteral("atom:entry"));
    std::unique_ptr<CloudFileInfo> file(CloudFileInfo::fromAtomEntryClientTimes(entry));
    QCOMPARE(file->name(), QStringLiteral("file.txt"));
    QCOMPARE(file->size(), qint64(5));
    QCOMPARE(file->md5(), md5Hex("12345"));
    QCOMPARE(file->folderId(), sub->id());
    QCOMPARE(file->id(), m_emu.documentId(m_user, QStringLiteral("vmos://Parsed/Sub/file.txt")));
    // The client's clock comes back as it was sent.
    QCOMPARE(file->modified(), QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
    QCOMPARE(file->href(), url(QStringLiteral("documents/%1/%2/1").arg(sub->id(), file->id())).toString());
    CloudFolderCache::clear();
}

void TestEmulator::uploadThenDownloadGivesTheSameBytes()
{
    Client c(m_user, m_secret);
    c.clientId = QStringLiteral("uploader-1");
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += char((i * 7) % 256); // NUL bytes, CR and LF included
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Transfers"));
    QNetworkReply* reply = c.upload(m_emu.baseUrl(), folder, "Grüße & [data].bin", bytes, "2026-03-04 05:06:07");
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    // The answer's document element is the new document's Atom entry.
    const QDomElement entry = parse(reply);
    QCOMPARE(entry.tagName(), QStringLiteral("atom:entry"));
    QCOMPARE(entry.firstChildElement(QStringLiteral("atom:title")).text(), QStringLiteral("Grüße & [data].bin"));
    QCOMPARE(entry.firstChildElement(QStringLiteral("dc:md5")).text(), md5Hex(bytes));
    QCOMPARE(entry.firstChildElement(QStringLiteral("dc:folder")).text(), folder);
    QCOMPARE(entry.firstChildElement(QStringLiteral("dc:client_modified")).text(), QStringLiteral("2026-03-04T05:06:07Z"));
    QVERIFY(entry.firstChildElement(QStringLiteral("dc:client_created")).isNull());
    const QString documentId = entry.firstChildElement(QStringLiteral("dc:document")).text();
    QVERIFY(!documentId.isEmpty());
    QString href;
    for (QDomElement l = entry.firstChildElement(QStringLiteral("atom:link")); !l.isNull();
         l = l.nextSiblingElement(QStringLiteral("atom:link"))) {
        QCOMPARE(l.attribute(QStringLiteral("length")).toLongLong(), qint64(bytes.size()));
        if (l.attribute(QStringLiteral("rel")) == QLatin1String("enclosure"))
            href = l.attribute(QStringLiteral("href"));
    }
    QCOMPARE(href, url(QStringLiteral("documents/%1/%2/1").arg(folder, documentId)).toString());

    QCOMPARE(m_emu.fileContent(m_user, QStringLiteral("vmos://Transfers/Grüße & [data].bin")), bytes);
    QCOMPARE(m_emu.lastClientId(m_user, QStringLiteral("vmos://Transfers/Grüße & [data].bin")), QStringLiteral("uploader-1"));

    QNetworkReply* byId = c.get(QUrl(href));
    QCOMPARE(byId->error(), QNetworkReply::NoError);
    const QByteArray downloaded = byId->readAll();
    QCOMPARE(downloaded.size(), bytes.size());
    QCOMPARE(md5Hex(downloaded), md5Hex(bytes));

    // Also by name, ":" + name in place of the id.
    QUrl byNameUrl = url(QStringLiteral("documents/%1/").arg(folder));
    byNameUrl.setPath(byNameUrl.path() + QStringLiteral(":Grüße & [data].bin/1"));
    QNetworkReply* byName = c.get(byNameUrl);
    QCOMPARE(byName->error(), QNetworkReply::NoError);
    QCOMPARE(byName->readAll(), bytes);

    // A second upload of the same name replaces the content, keeps the id.
    QNetworkReply* again = c.upload(m_emu.baseUrl(), folder, "Grüße & [data].bin", "short");
    QCOMPARE(again->error(), QNetworkReply::NoError);
    QCOMPARE(parse(again).firstChildElement(QStringLiteral("dc:document")).text(), documentId);
    QCOMPARE(m_emu.fileContent(m_user, QStringLiteral("vmos://Transfers/Grüße & [data].bin")), QByteArray("short"));
    const QList<QuorvelEmulator::Change> changes = m_emu.changes(m_user);
    // A new version is announced as an addition, never as a rename.
    QCOMPARE(changes.last().action, QStringLiteral("addEntry"));
    QCOMPARE(changes.last().clientId, QStringLiteral("uploader-1"));
}

void TestEmulator::folderListingsById()
{
    m_emu.makeFolder(m_user, QStringLiteral("vmos://Listing/One/Deep"));
    m_emu.makeFolder(m_user, QStringLiteral("vmos://Listing/Two"));
    Client c(m_user, m_secret);
    const QString id = m_emu.folderId(m_user, QStringLiteral("vmos://Listing"));
    QNetworkReply* reply = c.get(url(QStringLiteral("folders/") + id));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const QDomElement root = parse(reply);
    QCOMPARE(root.tagName(), QStringLiteral("fs:folder"));
    QCOMPARE(root.attribute(QStringLiteral("id")), id);
    QCOMPARE(root.attribute(QStringLiteral("name")), QStringLiteral("Listing"));
    QStringList children;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        QCOMPARE(e.tagName(), QStringLiteral("fs:folder"));
        QVERIFY(!e.attribute(QStringLiteral("id")).isEmpty());
        QVERIFY(e.firstChildElement().isNull()); // one level
        children << e.attribute(QStringLiteral("name"));
    }
    QCOMPARE(children, QStringList({ QStringLiteral("One"), QStringLiteral("Two") }));

    // The whole tree through getFolderXML, root name empty.
    QNetworkReply* whole = c.soap(m_emu.baseUrl(), "getFolderXML",
                                  "<getFolderXML><folder id=\"" + m_emu.rootFolderId(m_user).toLatin1() + "\"/></getFolderXML>");
    QCOMPARE(whole->error(), QNetworkReply::NoError);
    const QDomElement top = firstByName(parse(whole), QStringLiteral("fs:folder"));
    QCOMPARE(top.attribute(QStringLiteral("name")), QString());
    QCOMPARE(top.elementsByTagName(QStringLiteral("fs:folder")).size(), m_emu.tree(m_user).filter(QRegularExpression(QStringLiteral("/$"))).size());

    // Someone else's folder id reads as not found.
    QNetworkReply* foreign = c.get(url(QStringLiteral("folders/") + m_emu.rootFolderId(QStringLiteral("bob"))));
    QCOMPARE(foreign->error(), QNetworkReply::ContentNotFoundError);
}

void TestEmulator::folderListingByPathWalksFromTheRoot()
{
    m_emu.makeFolder(m_user, QStringLiteral("vmos://Walk/Mid/Target/Child"));
    m_emu.makeFolder(m_user, QStringLiteral("vmos://Walk/Sibling"));
    Client c(m_user, m_secret);
    QNetworkReply* reply = c.get(url(QStringLiteral("folderpath/") + m_emu.rootFolderId(m_user) + QStringLiteral("/Walk/Mid/Target/")));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const QDomElement root = parse(reply);
    // The document element is the drive root; each level on the way holds
    // only the next, and the target its children.
    QCOMPARE(root.attribute(QStringLiteral("id")), m_emu.rootFolderId(m_user));
    QDomElement e = root;
    for (const char* name : { "Walk", "Mid", "Target" }) {
        QCOMPARE(e.elementsByTagName(QStringLiteral("fs:folder")).size() >= 1, true);
        QDomElement only = e.firstChildElement(QStringLiteral("fs:folder"));
        QCOMPARE(only.nextSiblingElement().isNull(), true);
        QCOMPARE(only.attribute(QStringLiteral("name")), QString::fromLatin1(name));
        e = only;
    }
    QCOMPARE(e.attribute(QStringLiteral("id")), m_emu.folderId(m_user, QStringLiteral("vmos://Walk/Mid/Target")));
    QCOMPARE(e.firstChildElement().attribute(QStringLiteral("name")), QStringLiteral("Child"));

    QNetworkReply* rootOnly = c.get(url(QStringLiteral("folderpath/") + m_emu.rootFolderId(m_user) + QLatin1Char('/')));
    QCOMPARE(rootOnly->error(), QNetworkReply::NoError);
    QCOMPARE(parse(rootOnly).attribute(QStringLiteral("id")), m_emu.rootFolderId(m_user));

    QNetworkReply* missing = c.get(url(QStringLiteral("folderpath/") + m_emu.rootFolderId(m_user) + QStringLiteral("/Walk/Nope/")));
    QCOMPARE(missing->error(), QNetworkReply::ContentNotFoundError);
}

void TestEmulator::folderOperationsChangeTheTree()
{
    Client c(m_user, m_secret);
    c.clientId = QStringLiteral("folder-client");
    const QByteArray parent = m_emu.makeFolder(m_user, QStringLiteral("vmos://Ops")).toLatin1();

    QNetworkReply* created = c.soap(m_emu.baseUrl(), "newFolder",
                                    "<newFolder><folder id=\"" + parent + "\"/><childFolder>A &amp; B</childFolder></newFolder>");
    QCOMPARE(created->error(), QNetworkReply::NoError);
    const QString newId = firstByName(parse(created), QStringLiteral("newFolderId")).text();
    QCOMPARE(newId, m_emu.folderId(m_user, QStringLiteral("vmos://Ops/A & B")));
    QCOMPARE(m_emu.lastClientId(m_user, QStringLiteral("vmos://Ops/A & B")), QStringLiteral("folder-client"));

    QNetworkReply* renamed = c.soap(m_emu.baseUrl(), "modifyFolder",
                                    "<modifyFolder><folder id=\"" + parent + "\"/><childFolder id=\"" + newId.toLatin1()
                                    + "\"/><name>Renamed</name></modifyFolder>");
    QCOMPARE(renamed->error(), QNetworkReply::NoError);
    m_emu.makeFolder(m_user, QStringLiteral("vmos://Ops/Dest"));
    QNetworkReply* moved = c.soap(m_emu.baseUrl(), "moveFolder",
                                  "<moveFolder><srcFolder id=\"" + parent + "\"/><srcChildFolder id=\"" + newId.toLatin1()
                                  + "\"/><dstFolder id=\"" + m_emu.folderId(m_user, QStringLiteral("vmos://Ops/Dest")).toLatin1()
                                  + "\"/><name>Moved</name></moveFolder>");
    QCOMPARE(moved->error(), QNetworkReply::NoError);
    m_emu.putFile(m_user, QStringLiteral("vmos://Ops/Dest/Moved/inside.txt"), "x");
    QCOMPARE(m_emu.tree(m_user, QStringLiteral("vmos://Ops")),
             QStringList({ QStringLiteral("Dest/"), QStringLiteral("Dest/Moved/"), QStringLiteral("Dest/Moved/inside.txt") }));

    QNetworkReply* deleted = c.soap(m_emu.baseUrl(), "deleteFolder",
                                    "<deleteFolder><folder id=\"" + m_emu.folderId(m_user, QStringLiteral("vmos://Ops/Dest")).toLatin1()
                                    + "\"/><childFolder id=\"" + newId.toLatin1() + "\"/></deleteFolder>");
    QCOMPARE(deleted->error(), QNetworkReply::NoError);
    QCOMPARE(m_emu.tree(m_user, QStringLiteral("vmos://Ops")), QStringList({ QStringLiteral("Dest/") }));
    QCOMPARE(m_emu.changes(m_user).last().action, QStringLiteral("removeFolder"));
    QCOMPARE(m_emu.changes(m_user).last().clientId, QStringLiteral("folder-client"));
}

// Another device's upload or removal may take a version it never listed
// (the service has no conditional ones): each change names the versions it
// took, so that a test tells whose change took which.
void TestEmulator::changesNameTheVersionsTheyTook()
{
    Client first(m_user, m_secret);
    first.clientId = QStringLiteral("first-device");
    Client second(m_user, m_secret);
    second.clientId = QStringLiteral("second-device");
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Taken"));
    const QString inner = m_emu.makeFolder(m_user, QStringLiteral("vmos://Taken/Inner/Deeper"));
    const qint64 from = m_emu.changesSince(0).last().sequence;

    QCOMPARE(first.upload(m_emu.baseUrl(), folder, "f.txt", "first")->error(), QNetworkReply::NoError);
    QCOMPARE(second.upload(m_emu.baseUrl(), folder, "f.txt", "second")->error(), QNetworkReply::NoError);
    QCOMPARE(first.upload(m_emu.baseUrl(), inner, "deep.txt", "deep")->error(), QNetworkReply::NoError);
    QCOMPARE(first.upload(m_emu.baseUrl(), m_emu.folderId(m_user, QStringLiteral("vmos://Taken/Inner")),
                          "mid.txt", "mid")->error(), QNetworkReply::NoError);
    const QByteArray document = m_emu.documentId(m_user, QStringLiteral("vmos://Taken/f.txt")).toLatin1();
    QNetworkReply* removed = second.soap(m_emu.baseUrl(), "deleteDocument",
                                         "<deleteDocument><folder id=\"" + folder.toLatin1() + "\"/><document id=\""
                                         + document + "\"/></deleteDocument>");
    QCOMPARE(removed->error(), QNetworkReply::NoError);
    QNetworkReply* gone = second.soap(m_emu.baseUrl(), "deleteFolder",
                                      "<deleteFolder><folder id=\"" + folder.toLatin1() + "\"/><childFolder id=\""
                                      + m_emu.folderId(m_user, QStringLiteral("vmos://Taken/Inner")).toLatin1()
                                      + "\"/></deleteFolder>");
    QCOMPARE(gone->error(), QNetworkReply::NoError);

    struct Expected
    {
        const char* action;
        QString clientId;
        QString md5;
        QStringList taken;
    };
    const QList<Expected> expected = {
        { "addEntry", first.clientId, md5Hex("first"), {} },
        { "addEntry", second.clientId, md5Hex("second"), { md5Hex("first") } },
        { "addEntry", first.clientId, md5Hex("deep"), {} },
        { "addEntry", first.clientId, md5Hex("mid"), {} },
        { "removeEntry", second.clientId, md5Hex("second"), { md5Hex("second") } },
        { "removeFolder", second.clientId, QString(), { md5Hex("deep"), md5Hex("mid") } },
    };
    const QList<QuorvelEmulator::Change> changes = m_emu.changesSince(from);
    QCOMPARE(changes.size(), expected.size());
    for (int i = 0; i < changes.size(); ++i) {
        QCOMPARE(changes[i].action, QString::fromLatin1(expected[i].action));
        QCOMPARE(changes[i].clientId, expected[i].clientId);
        QCOMPARE(changes[i].md5, expected[i].md5);
        QCOMPARE(changes[i].takenMd5s, expected[i].taken);
    }
    // The same changes as the account's own list names them.
    QCOMPARE(m_emu.changes(m_user).last().takenMd5s, expected.last().taken);
}

static QString createPorts(Client& c, QuorvelEmulator& emu, const QString& user);

// The service has no conditional upload or removal: a client's change may
// take a version another device stored just after the client last looked.
// Each version taken carries its store, the taker's last look that could
// have shown it before its request arrived, and when the change channel
// handed the taker its announcement -- in the order they happened.
void TestEmulator::takenVersionsCarryWhatTheTakerWasShownAndTold()
{
    Client client(m_user, m_secret);
    client.clientId = QStringLiteral("window-client");
    Client other(m_user, m_secret);
    other.clientId = QStringLiteral("window-other");
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Window"));
    const QByteArray f = folder.toLatin1();
    const auto query = [&](const QByteArray& title) {
        QNetworkReply* r = client.soap(m_emu.baseUrl(), "queryFolder",
                                       "<queryFolder><folder id=\"" + f + "\"/><query>"
                                       + (title.isEmpty() ? QByteArray() : "title:'" + title + "'")
                                       + "</query><count>1000</count><offset>0</offset></queryFolder>");
        QCOMPARE(r->error(), QNetworkReply::NoError);
    };
    const auto lastTaken = [&]() {
        const QList<QuorvelEmulator::Change> all = m_emu.changesSince(0);
        return all.isEmpty() || all.last().taken.size() != 1 ? QuorvelEmulator::Change::Taken{}
                                                             : all.last().taken.first();
    };
    const QString port = createPorts(client, m_emu, m_user);
    QCOMPARE(client.upload(m_emu.baseUrl(), folder, "f.txt", "v1")->error(), QNetworkReply::NoError);
    QCOMPARE(client.get(QUrl(port))->error(), QNetworkReply::NoError);  // its own upload, handed over

    // Listed, then the other device stores, then the client's upload: the
    // window -- the look comes before the store, nothing was told.
    query(QByteArray());
    QCOMPARE(other.upload(m_emu.baseUrl(), folder, "f.txt", "v2")->error(), QNetworkReply::NoError);
    QCOMPARE(client.upload(m_emu.baseUrl(), folder, "f.txt", "v3")->error(), QNetworkReply::NoError);
    QuorvelEmulator::Change change = m_emu.changesSince(0).last();
    QuorvelEmulator::Change::Taken t = lastTaken();
    QCOMPARE(t.md5, md5Hex("v2"));
    QCOMPARE(t.storedBy, other.clientId);
    QCOMPARE(t.lookOf, QStringLiteral("document"));
    QCOMPARE(t.lookShowed, md5Hex("v1"));
    QVERIFY(t.lastLook.isBefore(t.stored));
    QVERIFY(t.stored.isBefore(change.request));
    QVERIFY(!t.told.isValid());
    const EventStamp firstLook = t.lastLook;

    // The other device stores, the change channel hands it to the client,
    // and the client's upload arrives before the client polls again: an
    // answer handed over may still be on its way or being read while a
    // request the client sent meanwhile arrives -- not told yet.
    QCOMPARE(other.upload(m_emu.baseUrl(), folder, "f.txt", "v4")->error(), QNetworkReply::NoError);
    QVERIFY(client.get(QUrl(port))->readAll().contains("f.txt"));
    QCOMPARE(client.upload(m_emu.baseUrl(), folder, "f.txt", "v5")->error(), QNetworkReply::NoError);
    t = lastTaken();
    QCOMPARE(t.md5, md5Hex("v4"));
    QCOMPARE(t.lastLook.order, firstLook.order);
    QVERIFY(!t.told.isValid());

    // The same, but the client polls again (it has read the answer) before
    // its upload: told after the store, before the request; the last look
    // is still the listing before the store.
    QCOMPARE(client.get(QUrl(port))->error(), QNetworkReply::NoError);  // its own upload, handed over
    QCOMPARE(other.upload(m_emu.baseUrl(), folder, "f.txt", "v4b")->error(), QNetworkReply::NoError);
    QVERIFY(client.get(QUrl(port))->readAll().contains("f.txt"));
    QNetworkReply* again = client.nam.get(client.request(QUrl(port)));
    QTRY_COMPARE(m_emu.waitingPolls(), 1);
    QCOMPARE(client.upload(m_emu.baseUrl(), folder, "f.txt", "v5b")->error(), QNetworkReply::NoError);
    change = m_emu.changesSince(0).last();
    t = lastTaken();
    QCOMPARE(t.md5, md5Hex("v4b"));
    QCOMPARE(t.lastLook.order, firstLook.order);
    QVERIFY(t.stored.isBefore(t.told));
    QVERIFY(t.told.isBefore(change.request));
    client.wait(again);

    // The other device stores, the client asks for the name (it is shown
    // the new version), then removes the document: the look follows the store.
    QCOMPARE(other.upload(m_emu.baseUrl(), folder, "f.txt", "v6")->error(), QNetworkReply::NoError);
    query("f.txt");
    const QByteArray id = m_emu.documentId(m_user, QStringLiteral("vmos://Window/f.txt")).toLatin1();
    QCOMPARE(client.soap(m_emu.baseUrl(), "deleteDocument",
                         "<deleteDocument><folder id=\"" + f + "\"/><document id=\"" + id + "\"/></deleteDocument>")
                     ->error(),
             QNetworkReply::NoError);
    t = lastTaken();
    QCOMPARE(t.md5, md5Hex("v6"));
    QCOMPARE(t.lookShowed, md5Hex("v6"));
    QVERIFY(t.stored.isBefore(t.lastLook));

    // A new name: the client's check of the name finds nothing, the other
    // device creates it, the client's upload takes it. A download of
    // another document is no look at this one.
    QCOMPARE(other.upload(m_emu.baseUrl(), folder, "h.txt", "h")->error(), QNetworkReply::NoError);
    query("g.txt");
    QCOMPARE(other.upload(m_emu.baseUrl(), folder, "g.txt", "v7")->error(), QNetworkReply::NoError);
    QCOMPARE(client.get(m_emu.baseUrl().resolved(QUrl(QStringLiteral("documents/%1/%2").arg(
                     folder, m_emu.documentId(m_user, QStringLiteral("vmos://Window/h.txt"))))))->error(),
             QNetworkReply::NoError);
    QCOMPARE(client.upload(m_emu.baseUrl(), folder, "g.txt", "v8")->error(), QNetworkReply::NoError);
    t = lastTaken();
    QCOMPARE(t.md5, md5Hex("v7"));
    QCOMPARE(t.lookOf, QStringLiteral("name"));
    QCOMPARE(t.lookItem, folder);
    QVERIFY(t.lookShowed.isEmpty());
    QVERIFY(t.lastLook.isBefore(t.stored));
    QVERIFY(!t.told.isValid());

    // A download is a look at the version it carries.
    QCOMPARE(other.upload(m_emu.baseUrl(), folder, "g.txt", "v9")->error(), QNetworkReply::NoError);
    QCOMPARE(client.get(m_emu.baseUrl().resolved(QUrl(QStringLiteral("documents/%1/%2").arg(
                     folder, m_emu.documentId(m_user, QStringLiteral("vmos://Window/g.txt"))))))->error(),
             QNetworkReply::NoError);
    QCOMPARE(client.upload(m_emu.baseUrl(), folder, "g.txt", "v10")->error(), QNetworkReply::NoError);
    t = lastTaken();
    QCOMPARE(t.md5, md5Hex("v9"));
    QCOMPARE(t.lookOf, QStringLiteral("document"));
    QCOMPARE(t.lookShowed, md5Hex("v9"));
    QVERIFY(t.stored.isBefore(t.lastLook));
}

void TestEmulator::documentOperations()
{
    Client c(m_user, m_secret);
    const QByteArray folder = m_emu.makeFolder(m_user, QStringLiteral("lib://Devices")).toLatin1();
    // createDocument embeds the content as XML, declaration included; it is
    // stored byte for byte.
    const QByteArray config = "<?xml version=\"1.0\"?><device name=\"pc &amp; co\"><folder/></device>";
    QNetworkReply* created = c.soap(m_emu.baseUrl(), "createDocument",
                                    "<createDocument><folder id=\"" + folder + "\"/><atom:entry xmlns:atom=\"http://www.w3.org/2005/Atom\">"
                                    "<atom:title>pc.xml</atom:title><atom:content type=\"application/xml\">" + config
                                    + "</atom:content></atom:entry><overwrite>false</overwrite></createDocument>");
    QCOMPARE(created->error(), QNetworkReply::NoError);
    QCOMPARE(m_emu.fileContent(m_user, QStringLiteral("lib://Devices/pc.xml")), config);

    const QByteArray newer = "<device name=\"pc\"><folder id=\"1\"/></device>";
    QNetworkReply* saved = c.soap(m_emu.baseUrl(), "saveDocument",
                                  "<saveDocument><folder id=\"" + folder + "\"/><document>pc.xml</document>"
                                  "<stream id=\"1\" type=\"application/xml\"/><content>" + newer + "</content></saveDocument>");
    QCOMPARE(saved->error(), QNetworkReply::NoError);
    QCOMPARE(m_emu.fileContent(m_user, QStringLiteral("lib://Devices/pc.xml")), newer);

    const QByteArray docId = m_emu.documentId(m_user, QStringLiteral("lib://Devices/pc.xml")).toLatin1();
    QNetworkReply* streams = c.soap(m_emu.baseUrl(), "getStreams",
                                    "<getStreams><folder id=\"" + folder + "\"/><document id=\"" + docId + "\"/></getStreams>");
    QCOMPARE(streams->error(), QNetworkReply::NoError);
    const QDomElement streamEntry = firstByName(parse(streams), QStringLiteral("atom:entry"));
    QCOMPARE(streamEntry.firstChildElement(QStringLiteral("dc:stream")).text(), QStringLiteral("1"));
    QCOMPARE(streamEntry.firstChildElement(QStringLiteral("atom:link")).attribute(QStringLiteral("length")).toInt(), newer.size());
    // No stream was appended after the first: nothing to fetch twice.
    QNetworkReply* appended = c.soap(m_emu.baseUrl(), "getAppendStreams",
                                     "<getAppendStreams><folder id=\"" + folder + "\" /><document id=\"" + docId
                                     + "\" /></getAppendStreams>");
    QCOMPARE(appended->error(), QNetworkReply::NoError);
    QCOMPARE(parse(appended).elementsByTagName(QStringLiteral("dc:stream")).size(), 0);

    QNetworkReply* renamed = c.soap(m_emu.baseUrl(), "renameDocument",
                                    "<renameDocument><folder id=\"" + folder + "\"/><document id=\"" + docId
                                    + "\"/><newName>old pc.xml</newName></renameDocument>");
    QCOMPARE(renamed->error(), QNetworkReply::NoError);
    QCOMPARE(m_emu.tree(m_user, QStringLiteral("lib://Devices")), QStringList({ QStringLiteral("old pc.xml") }));

    // Deleting by name, the form without a document id.
    QNetworkReply* deleted = c.soap(m_emu.baseUrl(), "deleteDocument",
                                    "<deleteDocument><folder id=\"" + folder + "\"/><document>old pc.xml</document></deleteDocument>");
    QCOMPARE(deleted->error(), QNetworkReply::NoError);
    QVERIFY(m_emu.tree(m_user, QStringLiteral("lib://Devices")).isEmpty());
}

void TestEmulator::queryFolderPagesAndTitles()
{
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Query"));
    for (const char* name : { "c.txt", "a.txt", "b.txt" })
        m_emu.putFile(m_user, QStringLiteral("vmos://Query/") + QLatin1String(name), name);
    Client c(m_user, m_secret);
    QNetworkReply* page = c.soap(m_emu.baseUrl(), "queryFolder",
                                 "<queryFolder><folder id=\"" + folder.toLatin1() + "\"/><query/><filter/><order>published</order>"
                                 "<count>2</count><offset>1</offset><ascending>true</ascending></queryFolder>");
    QCOMPARE(page->error(), QNetworkReply::NoError);
    const QDomElement feed = parse(page);
    QCOMPARE(firstByName(feed, QStringLiteral("os:totalResults")).text(), QStringLiteral("3"));
    QCOMPARE(firstByName(feed, QStringLiteral("os:startIndex")).text(), QStringLiteral("1"));
    QCOMPARE(firstByName(feed, QStringLiteral("os:itemsPerPage")).text(), QStringLiteral("2"));
    const QDomNodeList entries = feed.elementsByTagName(QStringLiteral("atom:entry"));
    QCOMPARE(entries.size(), 2);
    // Published order, which is the order of creation: a.txt then b.txt.
    QCOMPARE(entries.item(0).firstChildElement(QStringLiteral("atom:title")).text(), QStringLiteral("a.txt"));
    QCOMPARE(entries.item(0).firstChildElement(QStringLiteral("dc:md5")).text(), md5Hex("a.txt"));

    QNetworkReply* byTitle = c.soap(m_emu.baseUrl(), "queryFolder",
                                    "<queryFolder><folder id=\"" + folder.toLatin1() + "\"/><query>title:'b.txt'</query><filter/>"
                                    "<order>title</order><count>1000</count><ascending>false</ascending></queryFolder>");
    const QDomNodeList hits = parse(byTitle).elementsByTagName(QStringLiteral("atom:entry"));
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits.item(0).firstChildElement(QStringLiteral("dc:document")).text(),
             m_emu.documentId(m_user, QStringLiteral("vmos://Query/b.txt")));
}

void TestEmulator::errorAnswers_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QByteArray>("inner");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("number");
    // Ids are filled in by the test: %R the root of vmos, %D a document's id.
    QTest::newRow("newFolder over an existing one") << QByteArray("newFolder")
        << QByteArray("<newFolder><folder id=\"%R\"/><childFolder>Errors</childFolder></newFolder>") << 409 << 7030;
    QTest::newRow("newFolder in a missing folder") << QByteArray("newFolder")
        << QByteArray("<newFolder><folder id=\"42\"/><childFolder>X</childFolder></newFolder>") << 404 << 7020;
    QTest::newRow("newFolder with a refused name") << QByteArray("newFolder")
        << QByteArray("<newFolder><folder id=\"%R\"/><childFolder>a:b</childFolder></newFolder>") << 400 << 7040;
    QTest::newRow("deleteDocument of a missing id") << QByteArray("deleteDocument")
        << QByteArray("<deleteDocument><folder id=\"%R\"/><document id=\"999999\" /></deleteDocument>") << 404 << 7020;
    QTest::newRow("saveDocument of a missing name") << QByteArray("saveDocument")
        << QByteArray("<saveDocument><folder id=\"%R\"/><document>none.xml</document><stream id=\"1\" type=\"application/xml\"/><content><x/></content></saveDocument>")
        << 404 << 7020;
    QTest::newRow("renameDocument onto a taken name") << QByteArray("renameDocument")
        << QByteArray("<renameDocument><folder id=\"%F\"/><document id=\"%D\"/><newName>taken.txt</newName></renameDocument>") << 409 << 7030;
    QTest::newRow("unknown action") << QByteArray("noSuchThing") << QByteArray("<noSuchThing/>") << 501 << 7001;
}

void TestEmulator::errorAnswers()
{
    QFETCH(QByteArray, action);
    QFETCH(QByteArray, inner);
    QFETCH(int, status);
    QFETCH(int, number);
    m_emu.makeFolder(m_user, QStringLiteral("vmos://Errors"));
    m_emu.putFile(m_user, QStringLiteral("vmos://Errors/free.txt"), "1");
    m_emu.putFile(m_user, QStringLiteral("vmos://Errors/taken.txt"), "2");
    inner.replace("%R", m_emu.rootFolderId(m_user).toLatin1());
    inner.replace("%F", m_emu.folderId(m_user, QStringLiteral("vmos://Errors")).toLatin1());
    inner.replace("%D", m_emu.documentId(m_user, QStringLiteral("vmos://Errors/free.txt")).toLatin1());

    Client c(m_user, m_secret);
    QNetworkReply* reply = c.soap(m_emu.baseUrl(), action, inner);
    QVERIFY(reply->error() != QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // A SOAP fault: exactly one "error" element, number and code as integers.
    const QDomNodeList errors = parse(reply).elementsByTagName(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.item(0).toElement().attribute(QStringLiteral("number")).toInt(), number);
    QCOMPARE(errors.item(0).toElement().attribute(QStringLiteral("code")).toInt(), status);
    QVERIFY(!errors.item(0).toElement().attribute(QStringLiteral("description")).isEmpty());
}

void TestEmulator::statusToNetworkError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    // What this Qt (5.15.8 on Debian) makes of the statuses the service uses.
    // The client's failure mapping depends on these.
    QTest::newRow("403") << 403 << int(QNetworkReply::ContentAccessDenied);
    QTest::newRow("405") << 405 << int(QNetworkReply::ContentOperationNotPermittedError);
    QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("409") << 409 << int(QNetworkReply::ContentConflictError);
    QTest::newRow("400") << 400 << int(QNetworkReply::ProtocolInvalidOperationError);
    QTest::newRow("413") << 413 << int(QNetworkReply::UnknownContentError);
    QTest::newRow("500") << 500 << int(QNetworkReply::InternalServerError);
    QTest::newRow("503") << 503 << int(QNetworkReply::ServiceUnavailableError);
}

void TestEmulator::statusToNetworkError()
{
    QFETCH(int, status);
    QFETCH(int, error);
    m_emu.failNext(QStringLiteral("folders"), 1, status);
    Client c(m_user, m_secret);
    QNetworkReply* reply = c.get(url(QStringLiteral("folders/") + m_emu.rootFolderId(m_user)));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(int(reply->error()), error);
    // An error page whose title starts with the status.
    QCOMPARE(firstByName(parse(reply), QStringLiteral("title")).text().left(3), QString::number(status));
}

void TestEmulator::faultsAreObservable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("match");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("armed");
    QTest::addColumn<int>("failures");
    QTest::newRow("fail by action") << "fail" << "login" << int(QNetworkReply::InternalServerError) << 500 << 2 << 2;
    QTest::newRow("fail by path prefix") << "fail" << "/v1/" << int(QNetworkReply::InternalServerError) << 500 << 2 << 2;
    QTest::newRow("forbidden with error code") << "forbidden" << "login" << int(QNetworkReply::ContentAccessDenied) << 403 << 2 << 2;
    // Qt sends a request again when the connection closes before any
    // answer; only when every attempt is dropped does the client see it.
    QTest::newRow("connection dropped") << "drop" << "login" << int(QNetworkReply::RemoteHostClosedError) << 0 << 100 << 1;
    QTest::newRow("cut mid-body") << "cut" << "login" << int(QNetworkReply::RemoteHostClosedError) << 200 << 2 << 2;
}

void TestEmulator::faultsAreObservable()
{
    QFETCH(QString, kind);
    QFETCH(QString, match);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(int, armed);
    QFETCH(int, failures);
    if (kind == QLatin1String("fail"))
        m_emu.failNext(match, armed, 500);
    else if (kind == QLatin1String("forbidden"))
        m_emu.failNext(match, armed, 403, QStringLiteral("7101"));
    else if (kind == QLatin1String("drop"))
        m_emu.dropNext(match, armed);
    else
        m_emu.cutNext(match, armed);

    Client c(m_user, m_secret);
    m_emu.clearRequests();
    for (int i = 0; i < failures; ++i) {
        QNetworkReply* reply = c.soap(m_emu.baseUrl(), "login", "<login><client>Quorvel Sync</client></login>");
        QVERIFY(reply->isFinished());
        QCOMPARE(int(reply->error()), error);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        if (kind == QLatin1String("forbidden")) {
            QCOMPARE(reply->rawHeader("X-Error-Code"), QByteArray("7101"));
            QCOMPARE(parse(reply).elementsByTagName(QStringLiteral("error")).size(), 1);
        }
    }
    // Once the count is used up (or the faults cleared) requests are served.
    if (kind == QLatin1String("drop"))
        m_emu.clearFaults();
    QNetworkReply* ok = c.soap(m_emu.baseUrl(), "login", "<login><client>Quorvel Sync</client></login>");
    QCOMPARE(ok->error(), QNetworkReply::NoError);
    m_emu.clearFaults();
}

void TestEmulator::delayedAndWithheldAnswers()
{
    Client c(m_user, m_secret);
    const QUrl listing = url(QStringLiteral("folders/") + m_emu.rootFolderId(m_user));
    QVERIFY(c.get(listing)->error() == QNetworkReply::NoError); // credentials settled

    m_emu.delayNext(QStringLiteral("folders"), 1, 400);
    QElapsedTimer t;
    t.start();
    QNetworkReply* delayed = c.get(listing);
    QCOMPARE(delayed->error(), QNetworkReply::NoError);
    QVERIFY2(t.elapsed() >= 350, qPrintable(QString::number(t.elapsed())));

    m_emu.withholdNext(QStringLiteral("folders"), 1);
    QNetworkRequest r = c.request(listing);
    r.setTransferTimeout(600);
    QNetworkReply* withheld = c.wait(c.nam.get(r));
    QCOMPARE(withheld->error(), QNetworkReply::OperationCanceledError);
    QCOMPARE(c.get(listing)->error(), QNetworkReply::NoError);
}

void TestEmulator::lockedAndFullDrives_data()
{
    QTest::addColumn<bool>("lock");
    QTest::newRow("write-locked") << true;
    QTest::newRow("quota filled") << false;
}

void TestEmulator::lockedAndFullDrives()
{
    QFETCH(bool, lock);
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Locked"));
    if (lock)
        m_emu.setWriteLocked(m_user, QStringLiteral("vmos"), true);
    else
        m_emu.fillQuota(m_user, QStringLiteral("vmos"));
    Client c(m_user, m_secret);
    const QByteArray name = lock ? "locked.txt" : "full.txt";
    QNetworkReply* upload = c.upload(m_emu.baseUrl(), folder, name, "data");
    QCOMPARE(upload->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    QCOMPARE(upload->rawHeader("X-Error-Code"), QByteArray("7101"));
    QVERIFY(!m_emu.tree(m_user, QStringLiteral("vmos://Locked")).contains(QString::fromLatin1(name)));
    QNetworkReply* info = c.soap(m_emu.baseUrl(), "getDriveInfo",
                                 "<getDriveInfo><drive id=\"" + m_emu.driveId(m_user).toLatin1() + "\"/></getDriveInfo>");
    const QDomElement drive = firstByName(parse(info), QStringLiteral("drive"));
    QCOMPARE(drive.firstChildElement(QStringLiteral("writeLocked")).text(), lock ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(drive.firstChildElement(QStringLiteral("quotaLimit")).text().toLongLong() <=
                     drive.firstChildElement(QStringLiteral("currentSize")).text().toLongLong(), !lock);

    if (lock) {
        // Folder changes are refused the same way.
        QNetworkReply* mkdir = c.soap(m_emu.baseUrl(), "newFolder",
                                      "<newFolder><folder id=\"" + folder.toLatin1() + "\"/><childFolder>X</childFolder></newFolder>");
        QCOMPARE(mkdir->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
        QCOMPARE(mkdir->rawHeader("X-Error-Code"), QByteArray("7101"));
        m_emu.setWriteLocked(m_user, QStringLiteral("vmos"), false);
    } else {
        m_emu.setQuota(m_user, QStringLiteral("vmos"), qint64(10) * 1024 * 1024 * 1024);
    }
    QCOMPARE(c.upload(m_emu.baseUrl(), folder, name, "data")->error(), QNetworkReply::NoError);
}

static QByteArray registrationForm(const QString& user, const QString& email)
{
    QUrlQuery form;
    const QList<QPair<QString, QString>> pairs = {
        { "human", "human" }, { "firstname", "Ann & Co" }, { "lastname", "Lee" }, { "username", user },
        { "password", "p@ss word" }, { "email", email }, { "signup_location", "NO" }, { "client", "Quorvel Sync" },
        { "gender", "m" }, { "EULA", "1" } };
    for (const auto& p : pairs)
        form.addQueryItem(QUrl::toPercentEncoding(p.first), QUrl::toPercentEncoding(p.second));
    return form.toString(QUrl::FullyEncoded).toUtf8();
}

void TestEmulator::webSiteRegistration()
{
    QNetworkAccessManager nam;
    int challenges = 0;
    connect(&nam, &QNetworkAccessManager::authenticationRequired, this, [&] { ++challenges; });
    auto post = [&](const QByteArray& body) {
        QNetworkRequest r(m_emu.secureWebSiteUrl().resolved(QUrl(QStringLiteral("register/remote"))));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply* reply = nam.post(r, body);
        QSignalSpy spy(reply, &QNetworkReply::finished);
        spy.wait(10000);
        return reply->readAll();
    };
    QCOMPARE(post(registrationForm(QStringLiteral("Carol"), QStringLiteral("carol@example.org"))), QByteArray("SUCCESS"));
    QCOMPARE(post(registrationForm(QStringLiteral("carol"), QStringLiteral("other@example.org"))),
             QByteArray("<p>USERNAME_OCCUPIED</p>"));
    QCOMPARE(post(registrationForm(QStringLiteral("dave"), QStringLiteral("CAROL@example.org"))),
             QByteArray("<p>EMAIL_NOT_UNIQUE</p>"));
    QCOMPARE(challenges, 0);

    // The new account signs in with the name in lower case and its password.
    Client c(QStringLiteral("carol"), QuorvelEmulator::digestHa1(QStringLiteral("carol"), QStringLiteral("p@ss word")));
    QNetworkReply* login = c.soap(m_emu.baseUrl(), "login", "<login><client>Quorvel Sync</client></login>");
    QCOMPARE(login->error(), QNetworkReply::NoError);
    QCOMPARE(firstByName(parse(login), QStringLiteral("firstname")).text(), QStringLiteral("Ann & Co"));
}

void TestEmulator::webSiteUserNameCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("taken") << "alice" << QByteArray("occupied");
    QTest::newRow("taken, other case") << "ALICE" << QByteArray("occupied");
    QTest::newRow("free") << "zed" << QByteArray("available");
}

void TestEmulator::webSiteUserNameCheck()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, answer);
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(
            m_emu.secureWebSiteUrl().resolved(QUrl(QStringLiteral("ajax/username_check.php?username=") + name))));
    QSignalSpy spy(reply, &QNetworkReply::finished);
    QVERIFY(spy.wait(10000));
    QCOMPARE(reply->readAll(), answer);

    m_emu.setAlertText("Maintenance<br/>tonight");
    QNetworkReply* alert = nam.get(QNetworkRequest(m_emu.secureWebSiteUrl().resolved(QUrl(QStringLiteral("alert.txt")))));
    QSignalSpy alertSpy(alert, &QNetworkReply::finished);
    QVERIFY(alertSpy.wait(10000));
    QCOMPARE(alert->readAll(), QByteArray("Maintenance<br/>tonight"));
}

void TestEmulator::signOnToTheWebFrontEnd()
{
    Client c(m_user, m_secret);
    QNetworkReply* reply = c.get(url(QStringLiteral("userauth")));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // The client's reading: drop 6 bytes, then the 8 characters at 32 to 39.
    QString token = QString::fromLatin1(reply->readAll().mid(6));
    token.remove(32, 8);
    QVERIFY(token.size() > 8);
    QNetworkAccessManager browser;
    auto page = [&](const QString& user, const QString& has) {
        QUrl address = m_emu.secureWebSiteUrl().resolved(QUrl(QStringLiteral("en/")));
        address.setQuery(QStringLiteral("u=%1&has=%2").arg(user, has));
        address.setFragment(QStringLiteral("sync:/Documents"));
        QNetworkReply* r = browser.get(QNetworkRequest(address));
        QSignalSpy spy(r, &QNetworkReply::finished);
        spy.wait(10000);
        return r->readAll();
    };
    QVERIFY(page(m_user, token).contains("Signed in as alice"));
    QVERIFY(page(QStringLiteral("bob"), token).contains("Not signed in"));
    QVERIFY(page(m_user, token.left(10)).contains("Not signed in"));
}

void TestEmulator::unservedResourcesCanStillFail()
{
    // Resources the emulator does not serve are authenticated, can carry
    // faults, and otherwise answer 404.
    Client c(m_user, m_secret);
    const QUrl favorites = url(QStringLiteral("users/%1/profile").arg(m_emu.userId(m_user)));
    m_emu.failNext(QStringLiteral("users"), 1, 403, QString(), "WebShare not found!");
    QNetworkReply* failed = c.get(favorites);
    QCOMPARE(failed->error(), QNetworkReply::ContentAccessDenied);
    QCOMPARE(failed->readAll(), QByteArray("WebShare not found!"));
    QCOMPARE(c.get(favorites)->error(), QNetworkReply::ContentNotFoundError);
    QCOMPARE(m_emu.requestCount(QStringLiteral("/v1/users/")), 2);
}

// One segment as the upload manager sends it: no digest, the token instead.
static QNetworkReply* sendSegment(Client& c, const QUrl& url, const QString& token, const QByteArray& session,
                                  const QByteArray& name, const QByteArray& data, qint64 first, qint64 total)
{
    QNetworkRequest r = c.request(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    r.setHeader(QNetworkRequest::ContentDispositionHeader, "attachment; name=\"Filedata\"; filename=\"" + name + "\"");
    r.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    r.setRawHeader("X-Content-Range", " bytes " + QByteArray::number(first) + '-' + QByteArray::number(first + data.size() - 1)
                   + '/' + QByteArray::number(total));
    r.setRawHeader("Session-ID", "Kalvo-Session-" + session);
    r.setRawHeader("Authorization", "WRAP access_token=\"" + token.toUtf8() + "\"");
    r.setRawHeader("Connection", "close");
    return c.wait(c.nam.post(r, data));
}

static QString uploadToken(Client& c, QuorvelEmulator& emu, const QString& user)
{
    QNetworkReply* reply = c.get(emu.baseUrl().resolved(QUrl(QStringLiteral("users/%1/session").arg(emu.userId(user)))));
    return QString::fromLatin1(reply->readAll()).split(QLatin1Char('\'')).value(1);
}

void TestEmulator::segmentedUpload()
{
    Client c(m_user, m_secret);
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Segments"));
    const QString token = uploadToken(c, m_emu, m_user);
    QVERIFY(!token.isEmpty());
    QByteArray bytes(2500000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31) % 253);
    const int segment = 1048576;
    const QUrl target = url(QStringLiteral("upload/%1/").arg(folder));

    QNetworkReply* one = sendSegment(c, target, token, "1-1", "big.bin", bytes.left(segment), 0, bytes.size());
    QCOMPARE(one->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    QNetworkReply* two = sendSegment(c, target, token, "1-1", "big.bin", bytes.mid(segment, segment), segment, bytes.size());
    QCOMPARE(two->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    // Sent again after a pause: same range, same session.
    QNetworkReply* again = sendSegment(c, target, token, "1-1", "big.bin", bytes.mid(segment, segment), segment, bytes.size());
    QCOMPARE(again->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    QCOMPARE(m_emu.openUploads(), 1);
    QVERIFY(m_emu.tree(m_user, QStringLiteral("vmos://Segments")).isEmpty());
    QNetworkReply* last = sendSegment(c, target, token, "1-1", "big.bin", bytes.mid(2 * segment), 2 * segment, bytes.size());
    QCOMPARE(last->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QDomElement entry = parse(last);
    QCOMPARE(entry.firstChildElement(QStringLiteral("dc:md5")).text(), md5Hex(bytes));
    QCOMPARE(m_emu.fileContent(m_user, QStringLiteral("vmos://Segments/big.bin")), bytes);
    QCOMPARE(m_emu.openUploads(), 0);

    // Resuming: the service holds the first part; the rest goes to the
    // document's own address, ranges counted from the resume point.
    const QByteArray held = bytes.left(segment);
    const QString partial = m_emu.putFile(m_user, QStringLiteral("vmos://Segments/resumed.bin"), held);
    const QUrl resumeUrl = url(QStringLiteral("upload/%1/%2/%3").arg(folder, partial, md5Hex(held)));
    const QByteArray rest = bytes.mid(segment);
    QNetworkReply* resumed = sendSegment(c, resumeUrl, token, "2-2", "resumed.bin", rest, 0, rest.size());
    QCOMPARE(resumed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(m_emu.fileContent(m_user, QStringLiteral("vmos://Segments/resumed.bin")), bytes);
    QCOMPARE(m_emu.documentId(m_user, QStringLiteral("vmos://Segments/resumed.bin")), partial);
}

void TestEmulator::segmentedUploadRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown token") << "token" << 401;
    QTest::newRow("a gap in the ranges") << "gap" << 416;
    QTest::newRow("range and body differ") << "length" << 400;
    QTest::newRow("write-locked drive") << "locked" << 403;
    QTest::newRow("resume from bytes the service does not hold") << "resume" << 404;
}

void TestEmulator::segmentedUploadRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    Client c(m_user, m_secret);
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Refused"));
    QString token = uploadToken(c, m_emu, m_user);
    QUrl target = url(QStringLiteral("upload/%1/").arg(folder));
    const QByteArray session = kind.toLatin1();
    qint64 first = 0;
    QByteArray data(100, 'x');
    if (kind == QLatin1String("token"))
        token = QStringLiteral("0123456789abcdef");
    if (kind == QLatin1String("gap"))
        first = 50;
    if (kind == QLatin1String("locked"))
        m_emu.setWriteLocked(m_user, QStringLiteral("vmos"), true);
    if (kind == QLatin1String("resume")) {
        const QString id = m_emu.putFile(m_user, QStringLiteral("vmos://Refused/held.bin"), "abc");
        target = url(QStringLiteral("upload/%1/%2/%3").arg(folder, id, md5Hex("abd")));
    }
    QNetworkReply* reply = nullptr;
    if (kind == QLatin1String("length")) {
        // The range names 200 bytes, the body holds 100.
        QNetworkRequest bad = c.request(target);
        bad.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        bad.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        bad.setRawHeader("X-Content-Range", " bytes 0-199/300");
        bad.setRawHeader("Session-ID", "Kalvo-Session-" + session);
        bad.setRawHeader("Authorization", "WRAP access_token=\"" + token.toUtf8() + "\"");
        bad.setHeader(QNetworkRequest::ContentDispositionHeader, "attachment; name=\"Filedata\"; filename=\"f.bin\"");
        reply = c.wait(c.nam.post(bad, data));
    } else {
        reply = sendSegment(c, target, token, session, "f.bin", data, first, 300);
    }
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    if (kind == QLatin1String("locked")) {
        QCOMPARE(reply->rawHeader("X-Error-Code"), QByteArray("7101"));
        m_emu.setWriteLocked(m_user, QStringLiteral("vmos"), false);
    }
    QVERIFY(!m_emu.tree(m_user, QStringLiteral("vmos://Refused")).contains(QStringLiteral("f.bin")));
    QCOMPARE(m_emu.openUploads(), 0);
}

// The service keeps a bounded number of upload tokens. One that is used
// stays valid however many are asked for after it (a large upload sends
// its segments for minutes while others start); the one used longest ago
// goes first. Dropping them all at once refused the running upload's next
// segment.
void TestEmulator::uploadTokensInUseOutliveNewerOnes()
{
    Client c(m_user, m_secret);
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Tokens"));
    const QUrl target = url(QStringLiteral("upload/%1/").arg(folder));
    const QString inUse = uploadToken(c, m_emu, m_user);
    const QString unused = uploadToken(c, m_emu, m_user);
    QVERIFY(!inUse.isEmpty() && !unused.isEmpty());
    int sent = 0;
    auto segmentStatus = [&](const QString& token) {
        const QByteArray name = "t" + QByteArray::number(++sent) + ".bin";
        return sendSegment(c, target, token, name, name, "ten bytes!", 0, 10)
            ->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    QCOMPARE(segmentStatus(inUse), 200);
    // More than the service keeps are asked for, the first one used among them.
    for (int i = 0; i < 1100; ++i) {
        QVERIFY(!uploadToken(c, m_emu, m_user).isEmpty());
        if (i % 200 == 199)
            QCOMPARE(segmentStatus(inUse), 200);
    }
    QCOMPARE(segmentStatus(inUse), 200);
    QCOMPARE(segmentStatus(unused), 401);
    QCOMPARE(m_emu.tree(m_user, QStringLiteral("vmos://Tokens")).size(), 7);
}

static QNetworkReply* sendXml(Client& c, const QByteArray& method, const QUrl& url, const QByteArray& body)
{
    QNetworkRequest r = c.request(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/xml; charset=utf-8");
    return c.wait(c.nam.sendCustomRequest(r, method, body));
}

void TestEmulator::sharingAndFollowing()
{
    const QString bobPassword = QStringLiteral("pw");
    m_emu.makeFolder(m_user, QStringLiteral("vmos://Shared/Sub"));
    const QString sharedRoot = m_emu.folderId(m_user, QStringLiteral("vmos://Shared"));
    m_emu.putFile(m_user, QStringLiteral("vmos://Shared/doc.txt"), "shared bytes");
    Client alice(m_user, m_secret);
    Client bob(QStringLiteral("bob"), QuorvelEmulator::digestHa1(QStringLiteral("bob"), bobPassword));
    bob.clientId = QStringLiteral("bob-device");
    const QString aliceId = m_emu.userId(m_user), bobId = m_emu.userId(QStringLiteral("bob"));

    // Alice shares the folder.
    QNetworkReply* created = sendXml(alice, "POST", url(QStringLiteral("users/%1/webshares/").arg(aliceId)),
                                     "<webshare name=\"Team\" visibility=\"private\" type=\"quorvel\" password=\"pw1\" "
                                     "description=\"d\" access=\"update\" ><folder name=\"Shared\" id=\""
                                     + sharedRoot.toLatin1() + "\" /></webshare>");
    QCOMPARE(created->error(), QNetworkReply::NoError);
    const QDomElement share = parse(created);
    QCOMPARE(share.tagName(), QStringLiteral("webshare"));
    const QString shareId = share.attribute(QStringLiteral("id"));
    QCOMPARE(share.attribute(QStringLiteral("sharingUsername")), m_user);
    QCOMPARE(share.firstChildElement().tagName(), QStringLiteral("folder"));
    QCOMPARE(share.firstChildElement().attribute(QStringLiteral("id")), sharedRoot);
    QNetworkReply* list = alice.get(url(QStringLiteral("users/%1/webshares/?resources=true").arg(aliceId)));
    QCOMPARE(parse(list).elementsByTagName(QStringLiteral("webshare")).size(), 1);

    // Bob follows it: the password counts, and only once.
    const QUrl follow = url(QStringLiteral("users/%1/favorites/").arg(bobId));
    auto followBody = [&](const QByteArray& password) {
        return "<favorite name=\"\" sharingUsername=\"alice\" webShareId=\"" + shareId.toLatin1() + "\" password=\""
                + password + "\" />";
    };
    QNetworkReply* wrong = sendXml(bob, "POST", follow, followBody("guess"));
    QCOMPARE(wrong->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    QNetworkReply* missing = sendXml(bob, "POST", follow,
                                     "<favorite name=\"\" sharingUsername=\"alice\" webShareName=\"Nope\" password=\"\" />");
    QCOMPARE(missing->readAll(), QByteArray("WebShare not found!"));
    QNetworkReply* followed = sendXml(bob, "POST", follow, followBody("pw1"));
    QCOMPARE(followed->error(), QNetworkReply::NoError);
    std::unique_ptr<CloudFavoriteFolder> favorite(CloudFavoriteFolder::fromFavoriteXML(parse(followed)));
    QCOMPARE(favorite->name(), QStringLiteral("Team"));
    QCOMPARE(favorite->id(), sharedRoot);
    QCOMPARE(favorite->access(), 2);
    const QString favId = favorite->favoriteId();
    QNetworkReply* twice = sendXml(bob, "POST", follow, followBody("pw1"));
    QCOMPARE(twice->readAll(), QByteArray("The WebShare is already added as a favorite"));

    // The list of followed shares, asked for with its doubled slash.
    const QUrl favoritesUrl(m_emu.baseUrl().toString() + QStringLiteral("/users/%1/favorites/?extended=true").arg(bobId));
    QVERIFY(favoritesUrl.path().contains(QLatin1String("//users/")));
    QNetworkReply* favorites = bob.get(favoritesUrl);
    QCOMPARE(favorites->error(), QNetworkReply::NoError);
    QCOMPARE(parse(favorites).elementsByTagName(QStringLiteral("favorite")).size(), 1);

    // Browsing: folders carry dc:childFolder, documents download by their link.
    const QString inFav = QStringLiteral("users/%1/favorites/%2/").arg(bobId, favId);
    QNetworkReply* browse = bob.get(url(inFav + QStringLiteral("webshare/?extended=true&count=100&offset=0")));
    const QDomElement feed = parse(browse);
    QCOMPARE(firstByName(feed, QStringLiteral("os:totalResults")).text(), QStringLiteral("2"));
    const QDomNodeList entries = feed.elementsByTagName(QStringLiteral("atom:entry"));
    std::unique_ptr<CloudFavoriteFolder> sub(CloudFavoriteFolder::fromAtomEntry(entries.item(0).toElement(), favorite.get()));
    QCOMPARE(sub->name(), QStringLiteral("Sub"));
    QCOMPARE(sub->id(), m_emu.folderId(m_user, QStringLiteral("vmos://Shared/Sub")));
    std::unique_ptr<CloudFileInfo> doc(CloudFileInfo::fromAtomEntry(entries.item(1).toElement()));
    QCOMPARE(doc->name(), QStringLiteral("doc.txt"));
    QCOMPARE(bob.get(QUrl(doc->href()))->readAll(), QByteArray("shared bytes"));

    // Changes as a collaborator land in Alice's drive, stamped with Bob's device.
    QNetworkReply* mkdir = sendXml(bob, "POST", url(inFav + QStringLiteral("webshare/")),
                                   "<newFolder folderId=\"" + sharedRoot.toLatin1() + "\" childName=\"From Bob\" />");
    QCOMPARE(mkdir->error(), QNetworkReply::NoError);
    const QString fromBob = firstByName(parse(mkdir), QStringLiteral("newFolderId")).text();
    QCOMPARE(fromBob, m_emu.folderId(m_user, QStringLiteral("vmos://Shared/From Bob")));
    QCOMPARE(m_emu.lastClientId(m_user, QStringLiteral("vmos://Shared/From Bob")), QStringLiteral("bob-device"));
    QNetworkRequest up = bob.request(url(inFav + sharedRoot));
    up.setRawHeader("Content-Type", QByteArray("multipart/form-data; boundary=") + kBoundary);
    up.setRawHeader("relative_path", "up.txt");
    QCOMPARE(bob.wait(bob.nam.post(up, multipart("up.txt", "from bob")))->error(), QNetworkReply::NoError);
    QCOMPARE(m_emu.fileContent(m_user, QStringLiteral("vmos://Shared/up.txt")), QByteArray("from bob"));
    const QString docId = m_emu.documentId(m_user, QStringLiteral("vmos://Shared/doc.txt"));
    QCOMPARE(sendXml(bob, "PUT", url(inFav + sharedRoot + QStringLiteral("/documents/") + docId),
                     "<renameDocument newName=\"renamed.txt\" />")->error(), QNetworkReply::NoError);
    QCOMPARE(sendXml(bob, "DELETE", url(inFav + sharedRoot + QStringLiteral("/folders/") + fromBob), QByteArray())->error(),
             QNetworkReply::NoError);
    QCOMPARE(m_emu.tree(m_user, QStringLiteral("vmos://Shared")),
             QStringList({ QStringLiteral("Sub/"), QStringLiteral("renamed.txt"), QStringLiteral("up.txt") }));
    // Nothing outside the shared folder is reachable through the share.
    QCOMPARE(sendXml(bob, "POST", url(inFav + QStringLiteral("webshare/")),
                     "<newFolder folderId=\"" + m_emu.rootFolderId(m_user).toLatin1() + "\" childName=\"Out\" />")
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    // A plain share is read only.
    m_emu.makeFolder(m_user, QStringLiteral("vmos://ReadOnly"));
    const QString readOnly = m_emu.followWebShare(QStringLiteral("bob"),
            m_emu.createWebShare(m_user, QStringLiteral("vmos://ReadOnly"), QStringLiteral("Look")));
    QVERIFY(!readOnly.isEmpty());
    QCOMPARE(sendXml(bob, "POST", url(QStringLiteral("users/%1/favorites/%2/webshare/").arg(bobId, readOnly)),
                     "<newFolder folderId=\"" + m_emu.folderId(m_user, QStringLiteral("vmos://ReadOnly")).toLatin1()
                     + "\" childName=\"X\" />")->error(), QNetworkReply::ContentAccessDenied);

    // Invitations wait in the lifestream until their thread is removed.
    QNetworkReply* invite = sendXml(alice, "POST", url(QStringLiteral("webshares/invite/") + aliceId),
                                    "<webshareInvite><webshares><webshare id=\"" + shareId.toLatin1()
                                    + "\"/></webshares><recipients><recipient userId=\"" + bobId.toLatin1()
                                    + "\"/><recipient email=\"nobody@example.org\"/></recipients><message>Join us</message></webshareInvite>");
    QCOMPARE(invite->error(), QNetworkReply::NoError);
    QNetworkReply* stream = bob.get(url(QStringLiteral("users/%1/lifestream?type=webshareInvite&count=1000").arg(bobId)));
    const QDomElement event = firstByName(parse(stream), QStringLiteral("event"));
    QCOMPARE(event.attribute(QStringLiteral("type")), QStringLiteral("webshareInvite"));
    const QDomElement offered = event.firstChildElement(QStringLiteral("data")).firstChildElement(QStringLiteral("webshareInvite"));
    QCOMPARE(offered.firstChildElement(QStringLiteral("webshare")).attribute(QStringLiteral("id")), shareId);
    QCOMPARE(offered.firstChildElement(QStringLiteral("message")).text(), QStringLiteral("Join us"));
    QCOMPARE(m_emu.invitationCount(QStringLiteral("bob")), 1);
    QCOMPARE(sendXml(bob, "DELETE", url(QStringLiteral("users/%1/lifestream?type=webshareInvite&thread=%2").arg(bobId, shareId)),
                     QByteArray())->error(), QNetworkReply::NoError);
    QCOMPARE(m_emu.invitationCount(QStringLiteral("bob")), 0);

    // Unfollowing, and another user's favourites are not reachable.
    QCOMPARE(alice.get(url(QStringLiteral("users/%1/favorites/%2/webshare/").arg(bobId, favId)))->error(),
             QNetworkReply::ContentNotFoundError);
    QCOMPARE(sendXml(bob, "DELETE", url(QStringLiteral("users/%1/favorites/%2").arg(bobId, favId)), QByteArray())->error(),
             QNetworkReply::NoError);
    QCOMPARE(parse(bob.get(favoritesUrl))
                     .elementsByTagName(QStringLiteral("favorite")).size(), 1); // the read-only one
}

// The client's reading of a poll answer: the fixed call texts removed in
// their order, the rest wrapped in one element, every backslash dropped.
static QDomElement unwrapPoll(QByteArray text)
{
    for (const char* piece : { "COM_XMLFS.handleServerMessage('', 204, '');", "COM_XMLFS.handleServerMessage('",
                               "', 200, 'application/xml; charset=UTF-8');COM_XMLFS.handleServerMessage('', 204, '');",
                               "', 200, 'application/xml; charset=UTF-8');', 204, '');",
                               "', 200, 'application/xml; charset=UTF-8');" })
        text.replace(piece, "");
    text = "<response>" + text + "</response>";
    text.replace('\\', "");
    QDomDocument doc;
    doc.setContent(text);
    return doc.documentElement();
}

static QString createPorts(Client& c, QuorvelEmulator& emu, const QString& user)
{
    QNetworkReply* reply = c.soap(emu.baseUrl(), "createPorts",
                                  "<createPorts><driveListener><drive id=\"" + emu.driveId(user).toLatin1()
                                  + "\"/></driveListener><driveListener><drive id=\"" + emu.driveId(user, QStringLiteral("lib")).toLatin1()
                                  + "\"/></driveListener><favoriteListener><user id=\"" + emu.userId(user).toLatin1()
                                  + "\" /></favoriteListener></createPorts>");
    return firstByName(parse(reply), QStringLiteral("portURI")).text();
}

void TestEmulator::changeChannelReportsChanges()
{
    Client listener(m_user, m_secret);
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Watched"));
    const QString port = createPorts(listener, m_emu, m_user);
    QVERIFY(port.startsWith(m_emu.baseUrl().toString()));

    // A poll waits while nothing changes.
    QNetworkReply* poll = listener.nam.get(listener.request(QUrl(port)));
    QTRY_COMPARE(m_emu.waitingPolls(), 1);
    QVERIFY(!poll->isFinished());

    Client writer(m_user, m_secret);
    writer.clientId = QStringLiteral("other-device");
    QCOMPARE(writer.upload(m_emu.baseUrl(), folder, "Bob's file.txt", "hello")->error(), QNetworkReply::NoError);
    listener.wait(poll);
    QCOMPARE(poll->error(), QNetworkReply::NoError);
    QDomElement response = unwrapPoll(poll->readAll());
    QDomElement entry = response.firstChildElement();
    QCOMPARE(entry.tagName(), QStringLiteral("updateFolderEntry"));
    std::unique_ptr<CloudFileInfo> file(CloudFileInfo::fromPortsXML(entry));
    QCOMPARE(file->action(), QStringLiteral("addEntry"));
    QCOMPARE(file->name(), QStringLiteral("Bob's file.txt"));
    QCOMPARE(file->id(), m_emu.documentId(m_user, QStringLiteral("vmos://Watched/Bob's file.txt")));
    QCOMPARE(file->folderId(), folder);
    QCOMPARE(file->client(), QStringLiteral("other-device"));
    QCOMPARE(file->md5(), md5Hex("hello"));
    QCOMPARE(file->size(), qint64(5));

    // Changes made between polls wait for the next poll; a move reports the
    // folder leaving one parent and arriving in another.
    const QByteArray watched = folder.toLatin1();
    QCOMPARE(writer.soap(m_emu.baseUrl(), "newFolder",
                         "<newFolder><folder id=\"" + watched + "\"/><childFolder>Inner</childFolder></newFolder>")->error(),
             QNetworkReply::NoError);
    const QString inner = m_emu.folderId(m_user, QStringLiteral("vmos://Watched/Inner"));
    QCOMPARE(writer.soap(m_emu.baseUrl(), "moveFolder",
                         "<moveFolder><srcFolder id=\"" + watched + "\"/><srcChildFolder id=\"" + inner.toLatin1()
                         + "\"/><dstFolder id=\"" + m_emu.rootFolderId(m_user).toLatin1() + "\"/><name>Inner</name></moveFolder>")->error(),
             QNetworkReply::NoError);
    QNetworkReply* next = listener.get(QUrl(port));
    response = unwrapPoll(next->readAll());
    QStringList seen;
    for (QDomElement e = response.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        QCOMPARE(e.tagName(), QStringLiteral("updateFolderTree"));
        std::unique_ptr<CloudFolder> f(CloudFolder::fromPortsXML(QStringLiteral("vmos"), e));
        QCOMPARE(f->id(), inner);
        QCOMPARE(f->name(), QStringLiteral("Inner"));
        QCOMPARE(f->client(), QStringLiteral("other-device"));
        seen << f->action() + QLatin1Char(' ') + f->folderId() + (f->isMoving() ? QStringLiteral(" moving") : QString());
    }
    QCOMPARE(seen, QStringList({ QStringLiteral("addFolder ") + folder,
                                 QStringLiteral("removeFolder ") + folder + QStringLiteral(" moving"),
                                 QStringLiteral("addFolder ") + m_emu.rootFolderId(m_user) + QStringLiteral(" moving") }));
}

void TestEmulator::changeChannelPollEndsWithoutChanges()
{
    m_emu.setPollTimeout(300);
    Client listener(m_user, m_secret);
    const QString port = createPorts(listener, m_emu, m_user);
    QNetworkReply* poll = listener.nam.get(listener.request(QUrl(port)));
    QTRY_COMPARE(m_emu.waitingPolls(), 1);
    // Another account's changes are not this listener's.
    m_emu.putFile(QStringLiteral("bob"), QStringLiteral("vmos://elsewhere.txt"), "x");
    listener.wait(poll);
    QCOMPARE(poll->error(), QNetworkReply::NoError);
    const QDomElement response = unwrapPoll(poll->readAll());
    QCOMPARE(response.firstChildElement().tagName(), QStringLiteral("error"));
    QVERIFY(response.firstChildElement().nextSiblingElement().isNull());
    QCOMPARE(m_emu.waitingPolls(), 0);

    // A port is its owner's only.
    Client bob(QStringLiteral("bob"), QuorvelEmulator::digestHa1(QStringLiteral("bob"), QStringLiteral("pw")));
    QCOMPARE(bob.get(QUrl(port))->error(), QNetworkReply::ContentNotFoundError);
    m_emu.setPollTimeout(25000);
}

void TestEmulator::changeChannelPollWaitsItsOwnTime()
{
    // As the program runs: no request records. A poll answered early by a
    // change leaves its timer running; the next poll on the same connection
    // still waits its own whole time.
    m_emu.setRecordRequests(false);
    m_emu.setPollTimeout(1200);
    const auto restore = qScopeGuard([this] {
        m_emu.setRecordRequests(true);
        m_emu.setPollTimeout(25000);
    });
    Client listener(m_user, m_secret);
    const QString port = createPorts(listener, m_emu, m_user);
    QNetworkReply* first = listener.nam.get(listener.request(QUrl(port)));
    QTRY_COMPARE(m_emu.waitingPolls(), 1);
    QTest::qWait(500);
    m_emu.putFile(m_user, QStringLiteral("vmos://Poll wakes.txt"), "x");
    listener.wait(first);
    QCOMPARE(unwrapPoll(first->readAll()).firstChildElement().tagName(), QStringLiteral("updateFolderEntry"));

    QElapsedTimer waited;
    waited.start();
    QNetworkReply* second = listener.nam.get(listener.request(QUrl(port)));
    listener.wait(second);
    QCOMPARE(second->error(), QNetworkReply::NoError);
    QCOMPARE(unwrapPoll(second->readAll()).firstChildElement().tagName(), QStringLiteral("error"));
    // The first poll's timer ran out some 700 ms into this one.
    QVERIFY2(waited.elapsed() >= 1100, qPrintable(QStringLiteral("the poll ended after %1 ms").arg(waited.elapsed())));
    m_emu.removeItem(m_user, QStringLiteral("vmos://Poll wakes.txt"));
}

void TestEmulator::changeChannelReportsFollowedShares()
{
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Followed/Inner"));
    m_emu.makeFolder(m_user, QStringLiteral("vmos://NotShared"));
    const QString share = m_emu.createWebShare(m_user, QStringLiteral("vmos://Followed"), QStringLiteral("Followed"));
    const QString favorite = m_emu.followWebShare(QStringLiteral("bob"), share);
    Client bob(QStringLiteral("bob"), QuorvelEmulator::digestHa1(QStringLiteral("bob"), QStringLiteral("pw")));
    const QString port = createPorts(bob, m_emu, QStringLiteral("bob"));

    // Outside the share nothing is reported; inside it, the follower hears of it.
    Client alice(m_user, m_secret);
    alice.clientId = QStringLiteral("alice-device");
    alice.upload(m_emu.baseUrl(), m_emu.folderId(m_user, QStringLiteral("vmos://NotShared")), "private.txt", "p");
    alice.upload(m_emu.baseUrl(), folder, "inner.txt", "12345");
    QNetworkReply* poll = bob.get(QUrl(port));
    QDomElement response = unwrapPoll(poll->readAll());
    QDomElement entry = response.firstChildElement();
    QCOMPARE(entry.tagName(), QStringLiteral("updateUserFavoriteEntry"));
    QVERIFY(entry.nextSiblingElement().isNull());
    std::unique_ptr<CloudFileInfo> file(CloudFileInfo::fromFavoritePortsXML(entry));
    QCOMPARE(file->favoriteId(), favorite);
    QCOMPARE(file->name(), QStringLiteral("inner.txt"));
    QCOMPARE(file->id(), m_emu.documentId(m_user, QStringLiteral("vmos://Followed/Inner/inner.txt")));
    QCOMPARE(file->folderId(), folder);
    QCOMPARE(file->action(), QStringLiteral("addEntry"));
    QCOMPARE(file->client(), QStringLiteral("alice-device"));
    QCOMPARE(file->size(), qint64(5));
    QCOMPARE(bob.get(QUrl(file->href()))->readAll(), QByteArray("12345"));

    // An invitation reaches the invited user's channel as well.
    QNetworkReply* invite = sendXml(alice, "POST", url(QStringLiteral("webshares/invite/") + m_emu.userId(m_user)),
                                    "<webshareInvite><webshares><webshare id=\"" + share.toLatin1()
                                    + "\"/></webshares><recipients><recipient userId=\"" + m_emu.userId(QStringLiteral("bob")).toLatin1()
                                    + "\"/></recipients><message>Look</message></webshareInvite>");
    QCOMPARE(invite->error(), QNetworkReply::NoError);
    response = unwrapPoll(bob.get(QUrl(port))->readAll());
    const QDomElement offered = response.firstChildElement();
    QCOMPARE(offered.tagName(), QStringLiteral("webshareInvite"));
    QCOMPARE(offered.firstChildElement(QStringLiteral("webshare")).attribute(QStringLiteral("id")), share);
    QCOMPARE(offered.firstChildElement(QStringLiteral("message")).text(), QStringLiteral("Look"));
}

// A connection accepted just before the service stops, whose client has not
// spoken yet (its TLS hello still on the way), is closed with the service:
// left open, the client's handshake waited with no answer and no reset.
void TestEmulator::stopClosesConnectionsNotYetHeard()
{
    QTemporaryDir folder;
    QuorvelEmulator emu;
    QVERIFY(emu.start(folder.path()));
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, quint16(emu.baseUrl().port()));
    QVERIFY(silent.waitForConnected(5000));
    // The service has taken the connection and waits for its first byte.
    QTest::qWait(200);
    emu.stop();
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);
}

void TestEmulator::stateSurvivesARestart()
{
    QTemporaryDir folder;
    QByteArray bytes(5000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    QString documentId;
    {
        QuorvelEmulator first;
        QVERIFY(first.start(folder.path()));
        first.addAccount(QStringLiteral("erin"), QStringLiteral("pw"));
        first.makeFolder(QStringLiteral("erin"), QStringLiteral("lib://Empty"));
        documentId = first.putFile(QStringLiteral("erin"), QStringLiteral("vmos://A/b.bin"), bytes,
                                   QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        first.setWriteLocked(QStringLiteral("erin"), QStringLiteral("lib"), true);
    }
    // The state holds the accounts' secrets: the owner's alone.
    QCOMPARE(QFile(folder.filePath(QStringLiteral("state.json"))).permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QuorvelEmulator second;
    QVERIFY(second.start(folder.path()));
    second.trustCaInThisProcess();
    QCOMPARE(second.tree(QStringLiteral("erin")), QStringList({ QStringLiteral("A/"), QStringLiteral("A/b.bin") }));
    QCOMPARE(second.tree(QStringLiteral("erin"), QStringLiteral("lib://")), QStringList({ QStringLiteral("Empty/") }));
    QCOMPARE(second.documentId(QStringLiteral("erin"), QStringLiteral("vmos://A/b.bin")), documentId);
    QCOMPARE(second.fileContent(QStringLiteral("erin"), QStringLiteral("vmos://A/b.bin")), bytes);
    // New ids never repeat old ones.
    QVERIFY(second.makeFolder(QStringLiteral("erin"), QStringLiteral("vmos://New")).toLongLong() > documentId.toLongLong());

    Client c(QStringLiteral("erin"), QuorvelEmulator::digestHa1(QStringLiteral("erin"), QStringLiteral("pw")));
    QNetworkReply* login = c.soap(second.baseUrl(), "login", "<login/>");
    QCOMPARE(login->error(), QNetworkReply::NoError);
    const QDomNodeList drives = parse(login).elementsByTagName(QStringLiteral("drive"));
    bool libLocked = false;
    for (int i = 0; i < drives.size(); ++i) {
        if (drives.item(i).firstChildElement(QStringLiteral("sysname")).text() == QLatin1String("lib"))
            libLocked = drives.item(i).firstChildElement(QStringLiteral("writeLocked")).text() == QLatin1String("true");
    }
    QVERIFY(libLocked);
    QNetworkReply* feed = c.soap(second.baseUrl(), "queryFolder",
                                 "<queryFolder><folder id=\"" + second.folderId(QStringLiteral("erin"), QStringLiteral("vmos://A")).toLatin1()
                                 + "\"/></queryFolder>");
    QCOMPARE(firstByName(parse(feed), QStringLiteral("dc:client_modified")).text(), QStringLiteral("2026-01-02T03:04:05Z"));
}

void TestEmulator::namesNeverLeaveTheDataFolder_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("parent") << QByteArray("..");
    QTest::newRow("climbing path") << QByteArray("../../escaped.txt");
    QTest::newRow("absolute path") << QByteArray("/tmp/escaped.txt");
    QTest::newRow("backslashes") << QByteArray("..\\..\\escaped.txt");
    QTest::newRow("control character") << QByteArray("a\x01" "b");
}

void TestEmulator::namesNeverLeaveTheDataFolder()
{
    QFETCH(QByteArray, name);
    const QStringList outsideBefore = QDir(m_dataParent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Client c(m_user, m_secret);
    const QString folder = m_emu.makeFolder(m_user, QStringLiteral("vmos://Safe"));

    QNetworkReply* upload = c.upload(m_emu.baseUrl(), folder, name, "payload");
    QCOMPARE(upload->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    QNetworkReply* mkdir = c.soap(m_emu.baseUrl(), "newFolder",
                                  "<newFolder><folder id=\"" + folder.toLatin1() + "\"/><childFolder>" + name.toPercentEncoding("/.\\")
                                  + "</childFolder></newFolder>");
    Q_UNUSED(mkdir)
    // Names and ids in download paths are looked up, never opened as files.
    QUrl byName = url(QStringLiteral("documents/%1/").arg(folder));
    byName.setPath(byName.path() + QLatin1Char(':') + QString::fromUtf8(name) + QStringLiteral("/1"));
    QVERIFY(c.get(byName)->error() != QNetworkReply::NoError);
    QNetworkReply* byId = c.get(url(QStringLiteral("documents/%1/%2/1").arg(folder, QString::fromLatin1(name.toPercentEncoding()))));
    QCOMPARE(byId->error(), QNetworkReply::ContentNotFoundError);
    QNetworkReply* listing = c.get(url(QStringLiteral("folders/") + QString::fromLatin1(name.toPercentEncoding())));
    QCOMPARE(listing->error(), QNetworkReply::ContentNotFoundError);

    QCOMPARE(QDir(m_dataParent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
    QDirIterator it(m_dataFolder, QDir::Files, QDirIterator::Subdirectories);
    // Only the state file, the kept certificates and contents named by the
    // emulator's own ids.
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().absolutePath() == QDir(m_dataFolder).absolutePath()) {
            QCOMPARE(it.fileName(), QStringLiteral("state.json"));
            continue;
        }
        if (it.fileInfo().absolutePath() == QDir(m_dataFolder).absoluteFilePath(QStringLiteral("tls"))) {
            QVERIFY2(QStringList({ QStringLiteral("ca.pem"), QStringLiteral("server.pem"), QStringLiteral("server.key") })
                             .contains(it.fileName()),
                     qPrintable(it.fileName()));
            continue;
        }
        QCOMPARE(it.fileInfo().absolutePath(), QDir(m_dataFolder).absoluteFilePath(QStringLiteral("documents")));
        QVERIFY2(it.fileName().toLongLong() > 0, qPrintable(it.fileName()));
    }
}

QTEST_GUILESS_MAIN(TestEmulator)
#include "tst_emulator.moc"
