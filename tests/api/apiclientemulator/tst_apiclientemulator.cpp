// The API client against the service emulator over loopback TLS: what each
// builder puts on the wire, digest sign-in, the fate of late answers, and
// the failure mapping fed by the emulator's fault injection.

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "api/throttleddevice.h"
#include "quorvelemulator.h"
#include "foundation/utils/utility.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("correct horse");
// initTestCase() stores this in Utility::xClientId, and the wire tests expect it back in the
// X-Client-Id header.
const QString kClientId = QStringLiteral("3f2c9d1e-client-under-test");
const QByteArray kUserAgent = "Quorvel Sync 1.9.2 LINUX";

// Names are compared without regard to case, and the first match wins. A missing header and one
// with an empty value both give an empty array, so use hasHeader() where the difference matters.
QByteArray headerOf(const QuorvelEmulator::Request& request, const QByteArray& name)
{
    for (const auto& header : request.headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

bool hasHeader(const QuorvelEmulator::Request& request, const QByteArray& name)
{
    for (const auto& header : request.headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// One emulator, one account and one temporary folder serve the whole run, while each test builds
// its own client. What a client leaves at the emulator is a request log and perhaps unused faults,
// and init() clears both before the next test or data row.
class TestApiClientEmulator : public QObject
{
    Q_OBJECT

private:
    QuorvelEmulator emulator;
    QTemporaryDir dir;
    // The service's address, filled in once the emulator is running. It ends in "/v1/", so tests
    // append a relative path such as "folders/" directly.
    QString base;

    // Gives a client ready to sign in as the test account. It receives the digest's HA1 text
    // instead of the password, so passing another password here produces a client whose sign-in
    // the emulator refuses.
    std::unique_ptr<QuorvelUnthreaded> newClient(const QString& password = kPassword)
    {
        auto client = std::make_unique<QuorvelUnthreaded>();
        client->setHost(base);
        client->setUserAgent(QString::fromUtf8(kUserAgent));
        client->setCredentials(kUser, QuorvelEmulator::digestHa1(kUser, password));
        // The change channel is not under test: its failures must not start it.
        client->setPortsStopped(true);
        return client;
    }

    // The last request the emulator received for the operation, after the
    // client's digest answered the challenge when there was one.
    QuorvelEmulator::Request lastRequest(const QString& operation)
    {
        const QList<QuorvelEmulator::Request> all = emulator.requests();
        // Walks backwards because a challenged request can be logged twice, first without
        // credentials and then with them; the newest entry is the one the tests examine. An empty
        // operation name accepts whatever came last.
        for (int i = all.size() - 1; i >= 0; --i) {
            if (all.at(i).operation == operation || operation.isEmpty())
                return all.at(i);
        }
        // The blank request has an empty user name, which lets callers poll for an authenticated
        // request before one has arrived.
        return QuorvelEmulator::Request{};
    }

    // Waits until the client has handled every answer it was waiting for.
    static bool settle(QuorvelUnthreaded& client)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Ordinary requests and change-channel requests sit in separate lists, so both must be
            // empty. The extra pass afterwards lets events queued by the last answer be delivered
            // before the caller counts signals.
            if (client.getRequests().isEmpty() && client.getListenerRequests().isEmpty()) {
                QCoreApplication::processEvents();
                return true;
            }
        }
        // Ten seconds without the lists running empty counts as a failure, which callers turn into
        // a test failure through QVERIFY.
        return false;
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // QVERIFY returns without a value and so cannot be used in a function that returns a path;
        // qFatal() ends the run instead. A short write is treated like a failed open.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // Runs once before the tests. The emulator must be started before its address is read, and its
    // certificate authority must be trusted before a client opens a TLS connection to it.
    void initTestCase()
    {
        QVERIFY(emulator.start());
        emulator.trustCaInThisProcess();
        QVERIFY(!emulator.addAccount(kUser, kPassword).isEmpty());
        base = emulator.baseUrl().toString();
        Utility::xClientId = kClientId;
    }

    // Qt Test calls this before each test function and each data row. Without it a fault left over
    // from one row could hit the next, and lastRequest() could find an old request.
    void init()
    {
        emulator.clearFaults();
        emulator.clearRequests();
    }

    // The action names the request inside the client, while soapAction is the operation that
    // reaches the wire. Two rows show actions that differ from it: both the device name check and
    // the device list travel as queryFolder.
    void soapRequestOnTheWire_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("soapAction");
        QTest::addColumn<bool>("listener");
        QTest::newRow("login") << "login" << QByteArray("login") << false;
        QTest::newRow("device name check") << "checkDeviceName" << QByteArray("queryFolder") << false;
        QTest::newRow("device list") << "getFolderDeviceList" << QByteArray("queryFolder") << false;
        QTest::newRow("change channel") << "createPorts" << QByteArray("createPorts") << true;
    }

    void soapRequestOnTheWire()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, soapAction);
        QFETCH(bool, listener);
        auto client = newClient();
        const QString body = QStringLiteral("<login><client>Quorvel Sync</client></login>");
        QuorvelRequest* request = client->soapRequest(action, body);
        // The guarded pointer is taken before the event loop runs, because the client frees the
        // request after its answer and the plain pointer then dangles.
        QPointer<QuorvelRequest> answered(request);
        QCOMPARE(request->requestType(), QuorvelRequest::actionCode(action));
        // A request is tracked in exactly one of the two lists: createPorts in the listener list,
        // the other actions in the ordinary one. The check has to come before settle(), which
        // waits until both are empty.
        QCOMPARE(client->getListenerRequests().contains(request), listener);
        QCOMPARE(client->getRequests().contains(request), !listener);
        QVERIFY(settle(*client));

        // The search uses the wire operation, not the action. Looking for "checkDeviceName" would
        // find nothing, as the emulator logs that request as queryFolder.
        const QuorvelEmulator::Request sent = lastRequest(QString::fromUtf8(soapAction));
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, QByteArray("/v1/"));
        QCOMPARE(headerOf(sent, "soapaction"), soapAction);
        QCOMPARE(headerOf(sent, "Content-Type"), QByteArray("text/xml; charset=utf-8"));
        QCOMPARE(headerOf(sent, "User-Agent"), kUserAgent);
        QCOMPARE(headerOf(sent, "X-Client-Id"), kClientId.toUtf8());
        QCOMPARE(sent.body, QuorvelUnthreaded::soapEnvelope(body).toUtf8());
        // The emulator's log carries a user name here, which shows that the request examined is
        // the one sent with the digest and not the unauthenticated first try.
        QCOMPARE(sent.userName, kUser);
        // The client releases every request once its answer is delivered.
        Q_UNUSED(listener);
        QTRY_VERIFY(answered.isNull());
    }

    // The kind column matters for POST: 0 labels the body as XML, 1 as a form and 2 adds no label,
    // while the unlisted value 7 falls back to XML. Rows with an empty type expect no content-type
    // header at all.
    void restBuildersOnTheWire_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("kind");
        // The content-type header as it arrives, name spelled as sent.
        QTest::addColumn<QByteArray>("typeName");
        QTest::addColumn<QByteArray>("contentType");
        const QByteArray xml = "application/xml; charset=utf-8";
        QTest::newRow("GET") << "GET" << 0 << QByteArray() << QByteArray();
        QTest::newRow("DELETE") << "DELETE" << 0 << QByteArray() << QByteArray();
        QTest::newRow("PUT") << "PUT" << 0 << QByteArray("Content-Type") << xml;
        QTest::newRow("POST xml") << "POST" << 0 << QByteArray("Content-Type") << xml;
        QTest::newRow("POST form") << "POST" << 1 << QByteArray("content-type")
                                   << QByteArray("application/x-www-form-urlencoded");
        // The client adds nothing; Qt itself labels a POST body that has no
        // type as a form.
        QTest::newRow("POST bare") << "POST" << 2 << QByteArray("Content-Type")
                                   << QByteArray("application/x-www-form-urlencoded");
        QTest::newRow("POST other kind") << "POST" << 7 << QByteArray("Content-Type") << xml;
    }

    void restBuildersOnTheWire()
    {
        QFETCH(QString, method);
        QFETCH(int, kind);
        QFETCH(QByteArray, typeName);
        QFETCH(QByteArray, contentType);
        auto client = newClient();
        const QString url = base + QStringLiteral("probe/item");
        const QByteArray body = "<probe/>";
        QNetworkReply* reply = nullptr;
        if (method == QLatin1String("GET")) {
            // The address is turned into plain http first, so the GET can reach the TLS emulator
            // only if the client changes it back. The second address, inside the query, shows that
            // the replacement is not limited to the start of the text.
            QString plain = url;
            plain.replace(QStringLiteral("https://"), QStringLiteral("http://"));
            plain += QStringLiteral("?next=http://elsewhere.example/");
            reply = client->httpGet(plain);
            // The caller's text is rewritten too, every occurrence.
            QCOMPARE(plain, url + QStringLiteral("?next=https://elsewhere.example/"));
        } else if (method == QLatin1String("DELETE")) {
            reply = client->httpDelete(url);
        } else if (method == QLatin1String("PUT")) {
            reply = client->httpPut(url, body);
        } else {
            reply = client->httpPost(url, body, kind);
        }
        // The event loop has not run since the request was made, so the spy is in place before
        // wait() lets the answer be processed.
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));

        const QuorvelEmulator::Request sent = lastRequest(QString());
        QCOMPARE(sent.method, method.toLatin1());
        QCOMPARE(sent.path, QByteArray("/v1/probe/item"));
        QCOMPARE(headerOf(sent, "User-Agent"), kUserAgent);
        QCOMPARE(headerOf(sent, "X-Client-Id"), kClientId.toUtf8());
        // All content-type headers are gathered, with names as they were spelled, instead of
        // asking headerOf() for the first. A duplicate, for instance one added by Qt beside the
        // client's own, would make the list longer than the expected single entry.
        QByteArrayList typeHeaders;
        for (const auto& header : sent.headers) {
            if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                typeHeaders << header.first + ": " + header.second;
        }
        if (contentType.isEmpty())
            QVERIFY(typeHeaders.isEmpty());
        else
            QCOMPARE(typeHeaders, QByteArrayList{typeName + ": " + contentType});
        if (method == QLatin1String("PUT") || method == QLatin1String("POST"))
            QCOMPARE(sent.body, body);
        // These builders return a bare network reply, not a tracked request, and the test disposes
        // of it itself.
        reply->deleteLater();
    }

    // The multipart body is the file framed by the device: the service
    // stores exactly the file, and the device's checksum is the file's MD5.
    void multipartUploadCarriesTheFile()
    {
        QByteArray content(50000, '\0');
        // The shifted part changes every 128 bytes. Without it the pattern would repeat every 256:
        // byte 0 is 0, and byte 256 would be 0 too, but the shift makes it 2. A lost or repeated
        // block therefore changes the content, and NUL and high bytes occur as well.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((i * 31) ^ (i >> 7));
        const QString path = writeFile(QStringLiteral("report.bin"), content);
        auto client = newClient();
        auto* device = new ThrottledDevice(path, QStringLiteral("report.bin"));
        device->setSpeedLimit(0, true);
        QVERIFY(device->open(QIODevice::ReadOnly));
        device->close();
        // The size is taken before the upload and later compared with the body received and with
        // Content-Length. It covers the multipart framing as well as the file's 50000 bytes.
        const qint64 announced = device->size();

        QNetworkReply* reply = client->httpPostMultipartFile(
                base + QStringLiteral("documents/") + emulator.rootFolderId(kUser) + QLatin1Char('/'),
                device);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);

        QCOMPARE(emulator.fileContent(kUser, QStringLiteral("vmos://report.bin")), content);
        // The checksum is read after the transfer, once the device has been read to its end, and
        // must equal the one the emulator computed over the stored file.
        QCOMPARE(emulator.fileMd5(kUser, QStringLiteral("vmos://report.bin")), device->checksum());
        const QuorvelEmulator::Request sent = lastRequest(QStringLiteral("upload"));
        QCOMPARE(sent.userName, kUser);
        QCOMPARE(sent.body.size(), int(announced));
        QCOMPARE(headerOf(sent, "Content-Length").toLongLong(), announced);
        QCOMPARE(headerOf(sent, "Content-Type"),
                 "multipart/form-data; boundary=" + device->multipartBoundary());
        const QFileInfo info(path);
        QCOMPARE(headerOf(sent, "Modified-Date"),
                 info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8());
        // Some file systems record no birth time. The header must then be absent, not empty, which
        // is why hasHeader() is used here.
        QCOMPARE(hasHeader(sent, "Created-Date"), info.birthTime().isValid());
        reply->deleteLater();
        // The device remains the test's to delete, after the upload has finished. The reply goes
        // through deleteLater(), as usual for network replies.
        delete device;
    }

    // The HA1 text is the password the digest is computed with; a wrong one
    // is refused by the service and reported as a failed sign-in.
    void digestSignIn()
    {
        auto client = newClient();
        QSignalSpy loginFailed(client.get(), &QuorvelUnthreaded::loginFailed);
        QPointer<QuorvelRequest> request = client->soapRequest(
                QStringLiteral("login"), QStringLiteral("<login><client>Quorvel Sync</client></login>"));
        QVERIFY(settle(*client));
        const QuorvelEmulator::Request sent = lastRequest(QStringLiteral("login"));
        QCOMPARE(sent.userName, kUser);
        QCOMPARE(sent.status, 200);
        // The header must be a digest, and it must not contain the password in readable form.
        // Together with status 200 this shows that the HA1 text alone is enough to sign in.
        QVERIFY(headerOf(sent, "Authorization").startsWith("Digest "));
        QVERIFY(!headerOf(sent, "Authorization").contains(kPassword.toUtf8()));
        QCOMPARE(loginFailed.count(), 0);
        // The request may already be gone at this point. If it still exists, it must have let go
        // of its reply, and the check after this one waits for its deferred deletion.
        QVERIFY(!request || !request->reply());
        QTRY_VERIFY(request.isNull()); // answered, so released
    }

    void afterLogOutTheChallengeGetsSlashes()
    {
        auto client = newClient();
        // Logging out drops the credentials but not the client, which can still send. The
        // service's challenge is then answered with "/" as the user name, the emulator recognises
        // no user, and the request ends in getFailed.
        client->logOut();
        QSignalSpy failed(client.get(), &QuorvelUnthreaded::getFailed);
        client->get(base + QStringLiteral("folders/") + emulator.rootFolderId(kUser));
        QVERIFY(failed.wait(10000));
        const QuorvelEmulator::Request sent = lastRequest(QStringLiteral("folders"));
        QVERIFY(sent.userName.isEmpty());
        QVERIFY2(headerOf(sent, "Authorization").contains("username=\"/\""),
                 headerOf(sent, "Authorization").constData());
    }

    // The digest answers our own service only: a link in an answer that
    // points at another host gets no credentials.
    void credentialsOnlyForTheConfiguredHost()
    {
        auto client = newClient();
        QString elsewhere = base;
        // Both names lead to the same emulator on the same port, so its log shows exactly what was
        // sent to the foreign name, while the client sees a host other than the one it was
        // configured with.
        elsewhere.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        QVERIFY(elsewhere != base);
        const QString folder = QStringLiteral("folders/") + emulator.rootFolderId(kUser);

        QSignalSpy failed(client.get(), &QuorvelUnthreaded::getFailed);
        QSignalSpy loaded(client.get(), &QuorvelUnthreaded::getRequestLoaded);
        QSignalSpy authError(client.get(), &QuorvelUnthreaded::authenticateError);
        client->get(elsewhere + folder);
        QVERIFY(failed.wait(10000));
        QCOMPARE(loaded.count(), 0);
        // That host refused nothing of ours: the session stays signed in.
        QCOMPARE(authError.count(), 0);
        for (const QuorvelEmulator::Request& sent : emulator.requests())
            QVERIFY(!hasHeader(sent, "Authorization"));

        // The same client then asks the configured host and is signed in, so the refusal before
        // did not cost it its credentials.
        client->get(base + folder);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(lastRequest(QStringLiteral("folders")).userName, kUser);
    }

    void lateAnswersAreIgnored_data()
    {
        QTest::addColumn<bool>("byLogOut");
        QTest::newRow("aborted request") << false;
        QTest::newRow("dropped by logOut") << true;
    }

    void lateAnswersAreIgnored()
    {
        QFETCH(bool, byLogOut);
        auto client = newClient();
        // Holds back one answer for 400 ms, which leaves time to drop the request while the
        // service is still working on it.
        emulator.delayNext(QStringLiteral("folders"), 1, 400);
        QPointer<QuorvelRequest> request = client->get(
                base + QStringLiteral("folders/") + emulator.rootFolderId(kUser));
        // This spy watches the request object itself, the other two watch the client. A dropped
        // request must stay silent on both levels.
        QSignalSpy failed(request.data(), &QuorvelRequest::failed);
        QSignalSpy loaded(client.get(), &QuorvelUnthreaded::getRequestLoaded);
        QSignalSpy getFailed(client.get(), &QuorvelUnthreaded::getFailed);

        // Wait until the service holds the authenticated request, then drop it.
        QTRY_VERIFY_WITH_TIMEOUT(!lastRequest(QStringLiteral("folders")).userName.isEmpty(), 10000);
        if (byLogOut)
            client->logOut();
        else
            client->abortRequest(request);
        QVERIFY(client->getRequests().isEmpty());
        // Waiting 900 ms goes well past the 400 ms delay, so an answer that was still going to be
        // delivered would have shown up before the counts are checked. The wait also lets the
        // deferred deletion run.
        QTest::qWait(900);
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(getFailed.count(), 0);
        QCOMPARE(failed.count(), 0);
        QVERIFY(request.isNull()); // the client disposed of it
    }

    void unansweredRequestFreedWithItsReply_data()
    {
        QTest::addColumn<bool>("clientGone");
        QTest::newRow("log-out drops the replies") << false;
        QTest::newRow("the client ends") << true;
    }

    // A request still unanswered when its reply goes away with the network
    // access manager (log-out, or the client's end) is the client's to free,
    // as an aborted one is (the rule in network/networkmanager.h): the
    // holder's guarded pointer goes null, nothing is left pointing at the
    // freed reply, and nothing leaks.
    void unansweredRequestFreedWithItsReply()
    {
        QFETCH(bool, clientGone);
        auto client = newClient();
        // Long enough that the answer cannot arrive before the log-out on a
        // busy machine (at 400 ms it once did, and the request was freed as
        // an answered one).
        emulator.delayNext(QStringLiteral("folders"), 1, 3000);
        // The listener too: answered before the log-out, it is freed as an
        // answered request and shows nothing about the dropped ones.
        emulator.delayNext(QStringLiteral("createPorts"), 1, 3000);
        QPointer<QuorvelRequest> request = client->get(
                base + QStringLiteral("folders/") + emulator.rootFolderId(kUser));
        QPointer<QuorvelRequest> listener = client->soapRequest(QStringLiteral("createPorts"), QStringLiteral("<x/>"));
        QVERIFY(request->isRunning());
        // createPorts is tracked as a listener, so the two delayed requests cover both lists.
        QCOMPARE(client->getListenerRequests().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!lastRequest(QStringLiteral("folders")).userName.isEmpty(), 10000);
        if (clientGone) {
            // Freed at once: the client may end after its thread's event
            // loop, where a deferred deletion would never run.
            client.reset();
            QVERIFY(request.isNull());
            QVERIFY(listener.isNull());
            return;
        }
        client->logOut();
        // Straight after logOut() the request objects still exist, since their deletion is
        // deferred, but they have already been detached: no reply, not running, and marked as
        // aborted. A holder that looks at one now therefore cannot reach the freed reply.
        for (const QPointer<QuorvelRequest>& dropped : {request, listener}) {
            QVERIFY(dropped);
            QCOMPARE(dropped->reply(), static_cast<QNetworkReply*>(nullptr));
            QVERIFY(!dropped->isRunning());
            QVERIFY(dropped->isAborted());
        }
        QVERIFY(client->getRequests().isEmpty());
        QVERIFY(client->getListenerRequests().isEmpty());
        // Delivers the pending deletions explicitly, so the pointers can be checked at once
        // without waiting for an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(request.isNull());
        QVERIFY(listener.isNull());
    }

    // A caller may give up on a request by freeing it: the client forgets
    // it at once and its answer reaches nobody.
    void freedRequestIsForgotten()
    {
        auto client = newClient();
        QSignalSpy loaded(client.get(), &QuorvelUnthreaded::getRequestLoaded);
        QSignalSpy handled(&emulator, &QuorvelEmulator::requestHandled);
        QuorvelRequest* request = client->get(base + QStringLiteral("folders/")
                                              + emulator.rootFolderId(kUser));
        // The second request goes to the listener list, so freeing it checks that this list
        // forgets its entries too.
        QuorvelRequest* kept = client->soapRequest(QStringLiteral("createPorts"), QStringLiteral("<x/>"));
        delete request;
        delete kept;
        // Both lists must be empty before the event loop runs again. An entry that stayed would be
        // a pointer to a deleted object.
        QVERIFY(client->getRequests().isEmpty());
        QVERIFY(client->getListenerRequests().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(emulator.requestCount(QStringLiteral("folders")) >= 1
                                         && !lastRequest(QStringLiteral("folders")).userName.isEmpty(),
                                 10000);
        // The signed-in request has reached the service by now, so there is an answer on its way.
        // These 300 ms give it time to arrive, and the loaded count shows that nobody was told.
        QTest::qWait(300);
        QCOMPARE(loaded.count(), 0);
    }

    // Each row names an action, the fault injected into its answer and the signals expected from
    // it. One failure can show up in up to four places: the action's own signal, the request's
    // failed signal, authenticateError and favoriteAuthenticationFailure. The last two columns
    // keep a refused share apart from a refused user, so a new row should state its expectation
    // for each place.
    void failureMapping_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<QString>("fault"); // "status", "status/X-Error-Code", "drop", "password"
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("signal"); // the client's failure signal, if the row has one
        QTest::addColumn<QVariantList>("signalArgs");
        // The rows show the order of these arguments: first true for a lost connection, second for
        // a write-locked drive, third for refused access, and last the error text. The text is the
        // body if the fault has one, otherwise the status number.
        QTest::addColumn<QVariantList>("requestFailed"); // empty: not emitted
        QTest::addColumn<bool>("authenticateError");
        QTest::addColumn<QString>("favoriteFailure"); // favourite id, or empty: not emitted

        const QVariantList none;
        // Fault 7030 sets the second argument of folderCreateFailed, which tells an existing
        // folder from other failures. The request's own signal carries just the status text.
        QTest::newRow("folder exists")
            << "newFolder" << "" << false << "500/7030" << QByteArray()
            << QByteArray(SIGNAL(folderCreateFailed(bool,bool))) << QVariantList{false, true}
            << QVariantList{false, false, false, "500"} << false << "";
        // The same action with fault 7101 leaves both arguments of the client's signal false. The
        // lock is visible only in the second argument of the request's failed signal.
        QTest::newRow("drive write-locked")
            << "newFolder" << "" << false << "403/7101" << QByteArray()
            << QByteArray(SIGNAL(folderCreateFailed(bool,bool))) << QVariantList{false, false}
            << QVariantList{false, true, false, "403"} << false << "";
        // A refusal of one item fails that item: no sign-out, and no
        // authentication flag that would stop every folder.
        QTest::newRow("item refused, user stays signed in")
            << "download" << "" << false << "403" << QByteArray()
            << QByteArray(SIGNAL(downloadFailed(bool,bool))) << QVariantList{false, false}
            << QVariantList{false, false, false, "403"} << false << "";
        // Here the credentials themselves are wrong, so the answer is 401. Unlike the 403 for a
        // single item above, it sets the access flag and also raises authenticateError.
        QTest::newRow("credentials refused")
            << "getFolderListing" << "" << false << "password" << QByteArray()
            << QByteArray(SIGNAL(folderListFailed(bool,bool,bool))) << QVariantList{false, false, true}
            << QVariantList{false, false, true, "401"} << true << "";
        // For a request marked as favourite, a 403 concerns the share and not the user:
        // authenticateError stays silent and the favourite's id is reported. The tag
        // "fav42|Photos" yields "fav42", the part before the bar.
        QTest::newRow("followed share refused")
            << "getFavItem" << "fav42|Photos" << true << "403" << QByteArray()
            << QByteArray(SIGNAL(favoriteItemsFailed(bool,bool,bool,bool)))
            << QVariantList{false, false, true, false} << QVariantList{false, false, true, "403"}
            << false << "fav42";
        // A 404 sets the last argument instead of the access flag, so a share that is gone is not
        // reported as an authentication failure.
        QTest::newRow("followed share gone")
            << "getFavItem" << "fav42" << true << "404" << QByteArray("Not Found")
            << QByteArray(SIGNAL(favoriteItemsFailed(bool,bool,bool,bool)))
            << QVariantList{false, false, false, true}
            << QVariantList{false, false, false, "Not Found"} << false << "";
        // The tag comes back as the first argument of the signal. Although the request is marked
        // as favourite and gets a 403, no favourite failure is raised, because changing the
        // password is itself the action that failed.
        QTest::newRow("favourite password refused")
            << "updateFavoritePassword" << "1234567" << true << "403" << QByteArray()
            << QByteArray(SIGNAL(favoritePasswordChangedFailed(QString,bool,QString)))
            << QVariantList{"1234567", false, "403"} << none << false << "";
        QTest::newRow("document not found")
            << "deleteDocument" << "" << false << "404" << QByteArray("Document not found")
            << QByteArray(SIGNAL(pathRemoveFailed(bool,bool,bool))) << QVariantList{false, false, true}
            << QVariantList{false, false, false, "Document not found"} << false << "";
        // Fault number 7020 gives the same "not found" argument as the body text in the row above,
        // so a path that is already gone is recognised in either form.
        QTest::newRow("folder not found fault")
            << "deleteFolder" << "" << false << "500/7020" << QByteArray()
            << QByteArray(SIGNAL(pathRemoveFailed(bool,bool,bool))) << QVariantList{false, false, true}
            << QVariantList{false, false, false, "500"} << false << "";
        // A dropped connection has no answer to take a text from, so the text is empty and the
        // first argument is true.
        QTest::newRow("connection lost")
            << "deleteFolder" << "" << false << "drop" << QByteArray()
            << QByteArray(SIGNAL(pathRemoveFailed(bool,bool,bool))) << QVariantList{true, false, false}
            << QVariantList{true, false, false, ""} << false << "";
        // A refused sign-in is reported through loginFailed alone. Neither authenticateError nor
        // the request's failed signal accompanies it, in contrast to the refused listing further
        // up.
        QTest::newRow("sign-in refused")
            << "login" << "" << false << "password" << QByteArray()
            << QByteArray(SIGNAL(loginFailed(bool,QString,bool))) << QVariantList{false, "401", false}
            << none << false << "";
        // The tag "true" turns the login into a renewal, which has a failure signal of its own.
        // The check on touchedLoginSuccess at the end of the test matters most for this row.
        QTest::newRow("renewal refused is no success")
            << "login" << "true" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(touchedLoginFailed(bool,QString,bool)))
            << QVariantList{false, "500", false} << none << false << "";
        QTest::newRow("special folder missing")
            << "queryFolder" << "Sync|vmos|true" << false << "404" << QByteArray()
            << QByteArray(SIGNAL(vexloFolderNotFound())) << QVariantList{}
            << QVariantList{false, false, false, "404"} << false << "";
        QTest::newRow("listing failed")
            << "getFolderListing" << "42|x" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(folderListFailed(bool,bool,bool))) << QVariantList{false, false, false}
            << QVariantList{false, false, false, "500"} << false << "";
        // The tag is split at the bar, and its two parts come back as the second and third
        // arguments.
        QTest::newRow("drive info")
            << "getDriveInfo" << "first|second" << false << "503" << QByteArray()
            << QByteArray(SIGNAL(driveInfoFailed(bool,QString,QString)))
            << QVariantList{false, "first", "second"} << none << false << "";
        QTest::newRow("rename")
            << "renameDocument" << "" << false << "409" << QByteArray("Conflict")
            << QByteArray(SIGNAL(renameFailed(bool))) << QVariantList{false}
            << QVariantList{false, false, false, "Conflict"} << false << "";
        // The body decides this one: "occupied" sets the second argument, which tells a taken name
        // from other failures.
        QTest::newRow("user name taken")
            << "verifyUsername" << "" << false << "409" << QByteArray("occupied")
            << QByteArray(SIGNAL(veriFyUsernameFailed(bool,bool))) << QVariantList{false, true}
            << none << false << "";
        QTest::newRow("account e-mail taken")
            << "createAccount" << "" << false << "409" << QByteArray("EMAIL_NOT_UNIQUE")
            << QByteArray(SIGNAL(createAccountFailed(bool,bool,bool))) << QVariantList{false, false, true}
            << none << false << "";
        // Following a share separates two refusals: this body text sets the fourth argument, while
        // the 403 in the next row sets the third.
        QTest::newRow("share already followed")
            << "followWebshare" << "" << false << "409"
            << QByteArray("The WebShare is already added as a favorite")
            << QByteArray(SIGNAL(followWebshareFailed(bool,bool,bool,bool)))
            << QVariantList{false, false, false, true} << none << false << "";
        QTest::newRow("share password wrong")
            << "followWebshare" << "" << false << "403" << QByteArray()
            << QByteArray(SIGNAL(followWebshareFailed(bool,bool,bool,bool)))
            << QVariantList{false, false, true, false} << none << false << "";
        // The search text travels in the tag and is handed back with the error, so the receiver
        // can tell which search failed.
        QTest::newRow("user search")
            << "queryUserDB" << "bob" << false << "500" << QByteArray("search is down")
            << QByteArray(SIGNAL(queryUserDBFailed(bool,QString,QString)))
            << QVariantList{false, "bob", "search is down"} << none << false << "";
        // The injected status does not reach the result. The test attaches a device for a file
        // that does not exist, and the failed open replaces the text "500".
        QTest::newRow("upload of a vanished file")
            << "upload" << "" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(uploadFailed(bool,bool,bool,QString)))
            << QVariantList{false, false, false, "Could not open file"}
            << QVariantList{false, false, false, "Could not open file"} << false << "";
        QTest::newRow("folder document")
            << "getFolderXML" << "" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(folderXMLFailed(bool))) << QVariantList{false} << none << false << "";
        // An empty signal name means the client has no failure signal for this action, so the
        // request's own failed signal is the sole report.
        QTest::newRow("folder move")
            << "moveFolder" << "" << false << "500" << QByteArray() << QByteArray() << QVariantList{}
            << QVariantList{false, false, false, "500"} << false << "";
        // The words of the body set the access flag although the status is 422, and the user still
        // stays signed in.
        QTest::newRow("file exists, access denied")
            << "moveFile" << "" << false << "422" << QByteArray("Document already exists, access denied.")
            << QByteArray() << QVariantList{}
            << QVariantList{false, false, true, "Document already exists, access denied."} << false << "";
        // For a new document the lock is told by the second argument of fileCreateFailed, and the
        // request's failed signal is silent. Creating a folder, further up, reports the same fault
        // the other way round.
        QTest::newRow("document creation on a locked drive")
            << "createDocument" << "" << false << "403/7101" << QByteArray()
            << QByteArray(SIGNAL(fileCreateFailed(bool,bool))) << QVariantList{false, true} << none
            << false << "";
        QTest::newRow("folder rename")
            << "modifyFolder" << "" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(renameFailed(bool))) << QVariantList{false}
            << QVariantList{false, false, false, "500"} << false << "";
        QTest::newRow("update package")
            << "downloadupdate" << "" << false << "404" << QByteArray()
            << QByteArray(SIGNAL(downloadUpdateFailed(bool,bool))) << QVariantList{false, false} << none
            << false << "";
        // The signal ends with a pointer to its request, which a table built beforehand cannot
        // contain. The row leaves it out, and the test strips and checks it separately.
        QTest::newRow("followed shares refused")
            << "getFavorites" << "fav7" << true << "403" << QByteArray()
            << QByteArray(SIGNAL(favoriteListFailed(bool,bool,bool,QuorvelRequest*))) << QVariantList{false, false, true}
            << QVariantList{false, false, true, "403"} << false << "fav7";
        // The favourite's id is reported, and that is the whole outcome: no signal of the action
        // and no failed signal.
        QTest::newRow("alert text of a followed share")
            << "POPMESSAGE" << "fav8|x" << true << "403" << QByteArray()
            << QByteArray() << QVariantList{} << none << false << "fav8";
        QTest::newRow("device document")
            << "getConfigXml" << "" << false << "404" << QByteArray()
            << QByteArray(SIGNAL(getConfigXmlFailed())) << QVariantList{} << none << false << "";
        QTest::newRow("unfollow")
            << "unFollowWebshare" << "" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(unFollowWebshareFailed(bool))) << QVariantList{false} << none << false
            << "";
        QTest::newRow("share creation")
            << "createWebshare" << "" << false << "400" << QByteArray("NAME_TAKEN")
            << QByteArray(SIGNAL(createWebshareFailed(bool,QString))) << QVariantList{false, "NAME_TAKEN"}
            << none << false << "";
        QTest::newRow("share list")
            << "webshareList" << "" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(loadWebsharesFailed(bool,QString))) << QVariantList{false, "500"} << none
            << false << "";
        QTest::newRow("device name check")
            << "checkDeviceName" << "" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(checkDeviceNameFailed())) << QVariantList{} << none << false << "";
        QTest::newRow("invitation")
            << "webshareInvite" << "" << false << "500" << QByteArray()
            << QByteArray(SIGNAL(webshareInviteFailed(bool,QString))) << QVariantList{false, "500"} << none
            << false << "";
        // A refused avatar counts as a missing picture: the 403 raises its own signal and does not
        // touch the sign-in.
        QTest::newRow("avatar refused")
            << "getAvatar" << "avatar|12" << false << "403" << QByteArray()
            << QByteArray(SIGNAL(getAvatarFailed())) << QVariantList{} << none << false << "";
        QTest::newRow("document save")
            << "saveDocument" << "" << false << "404" << QByteArray()
            << QByteArray(SIGNAL(fileSaveFailed(QString))) << QVariantList{"404"} << none << false << "";
    }

    void failureMapping()
    {
        QFETCH(QString, action);
        QFETCH(QString, tag);
        QFETCH(bool, favorite);
        QFETCH(QString, fault);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, signalArgs);
        QFETCH(QVariantList, requestFailed);
        QFETCH(bool, authenticateError);
        QFETCH(QString, favoriteFailure);

        // The "password" rows inject nothing at the emulator. They fail because the client signs
        // in with the wrong digest.
        auto client = newClient(fault == QLatin1String("password") ? QStringLiteral("wrong")
                                                                   : kPassword);
        // The device-name check travels as a folder query.
        const QString match = action == QLatin1String("checkDeviceName") ? QStringLiteral("queryFolder")
                                                                          : action;
        if (fault == QLatin1String("drop")) {
            emulator.dropNext(match, 5); // Qt resends once or twice after a drop
        } else if (fault != QLatin1String("password")) {
            // "403/7101" splits into status 403 and error code 7101. For a plain "500" there is no
            // second part, and value(1) then gives an empty string where at(1) would be out of
            // range.
            const QStringList parts = fault.split(QLatin1Char('/'));
            emulator.failNext(match, 1, parts.at(0).toInt(), parts.value(1), body);
        }
        std::unique_ptr<QSignalSpy> expected;
        // The signal is chosen by its text because it differs from row to row. Rows without one
        // leave the spy unset, and the comparison below is skipped.
        if (!signal.isEmpty())
            expected = std::make_unique<QSignalSpy>(client.get(), signal.constData());
        QSignalSpy authError(client.get(), &QuorvelUnthreaded::authenticateError);
        QSignalSpy favoriteError(client.get(), &QuorvelUnthreaded::favoriteAuthenticationFailure);
        QSignalSpy touched(client.get(), &QuorvelUnthreaded::touchedLoginSuccess);
        QSignalSpy down(client.get(), &QuorvelUnthreaded::internetConnectionDown);

        QPointer<QuorvelRequest> request = client->soapRequest(action, QStringLiteral("<probe/>"));
        // Tag and favourite mark are set after the request is created. That is early enough, as
        // the answer cannot be handled before settle() runs the event loop.
        request->setTag(tag);
        request->setFavorite(favorite);
        QSignalSpy failed(request, &QuorvelRequest::failed);
        if (action == QLatin1String("upload")) {
            // The request takes the device over: the test does not delete it and later checks that
            // the request has let go of it.
            request->setThrottledDevice(
                    new ThrottledDevice(dir.filePath(QStringLiteral("never-there")), QStringLiteral("x")));
        }
        QVERIFY(settle(*client));

        if (expected) {
            QCOMPARE(expected->count(), 1);
            // Answers that name their request carry it last.
            QVariantList args = expected->at(0);
            // One argument more than the row lists means the signal ends with its request. It is
            // taken off and compared here, so the remaining arguments can be matched as a whole.
            if (args.size() == signalArgs.size() + 1) {
                QCOMPARE(args.takeLast().value<QuorvelRequest*>(), request);
            }
            QCOMPARE(args, signalArgs);
        }
        // An empty list stands for "not emitted", so a row cannot use it to expect the signal
        // without arguments.
        if (requestFailed.isEmpty()) {
            QCOMPARE(failed.count(), 0);
        } else {
            QCOMPARE(failed.count(), 1);
            QCOMPARE(QVariantList(failed.at(0)), requestFailed);
        }
        QCOMPARE(authError.count(), authenticateError ? 1 : 0);
        QCOMPARE(favoriteError.count(), favoriteFailure.isEmpty() ? 0 : 1);
        if (!favoriteFailure.isEmpty())
            QCOMPARE(favoriteError.at(0).at(0).toString(), favoriteFailure);
        // No failed request may be reported as a renewed login, whichever action it had.
        QCOMPARE(touched.count(), 0);
        // The first connection failure of a client passes silently.
        QCOMPARE(down.count(), 0);
        // If the request still exists, its reply and its device must already be detached. The
        // guarded pointer covers the case that the deletion has run by now.
        QVERIFY(!request || !request->reply());
        QVERIFY(!request || !request->throttledDevice());
        QTRY_VERIFY(request.isNull()); // the failure was its outcome: released
    }

    // Connection failures count in a row: the second one reports the
    // connection down, and an answer in between starts the count again.
    void connectionDownAfterFailuresInARow()
    {
        auto client = newClient();
        QSignalSpy down(client.get(), &QuorvelUnthreaded::internetConnectionDown);
        const QString folder = base + QStringLiteral("folders/") + emulator.rootFolderId(kUser);
        // Qt resends a request whose connection closed before any answer, so
        // a drop covers the retries too.
        auto fetch = [&](bool drop) {
            if (drop)
                emulator.dropNext(QStringLiteral("folders"), 5);
            QPointer<QuorvelRequest> request(client->get(folder));
            const bool settled = settle(*client);
            // The client may use up fewer than the five drops it was given. The rest must go, or
            // they would break the next request, which is meant to succeed.
            emulator.clearFaults();
            return settled;
        };
        // The count goes to 1 here and back to 0 with the answer that follows. The next failure
        // makes it 1 again, and the one after that makes it 2, which is when the signal comes for
        // the first time.
        QVERIFY(fetch(true));
        QCOMPARE(down.count(), 0);
        QVERIFY(fetch(false));
        QVERIFY(fetch(true));
        QCOMPARE(down.count(), 0);
        QVERIFY(fetch(true));
        QCOMPARE(down.count(), 1);
        // Told from outside that the connection was lost: the next failure
        // reports at once.
        QVERIFY(fetch(false));
        // The answer before this has reset the count, the call raises it to 1, and the next
        // failure makes it 2, so the signal comes after a single lost request.
        client->incrementTimeOutErrorCounter();
        QVERIFY(fetch(true));
        QCOMPARE(down.count(), 2);
    }

    void errorPageOfARestRequest()
    {
        auto client = newClient();
        // With no code and no body given, the status is all that marks this answer as a failure.
        // It was answered, so the first argument of getFailed is false, as it is not a lost
        // connection.
        emulator.failNext(QStringLiteral("folders"), 1, 404);
        QSignalSpy failed(client.get(), &QuorvelUnthreaded::getFailed);
        QPointer<QuorvelRequest> request = client->get(base + QStringLiteral("folders/nope"));
        QVERIFY(settle(*client));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(QVariantList(failed.at(0)), (QVariantList{false, false}));
        QTRY_VERIFY(request.isNull());
    }

    void answersReachTheirSignals()
    {
        auto client = newClient();
        QSignalSpy loaded(client.get(), &QuorvelUnthreaded::getRequestLoaded);
        QPointer<QuorvelRequest> request = client->get(base + QStringLiteral("folders/") + emulator.rootFolderId(kUser));
        QVERIFY(settle(*client));
        QCOMPARE(loaded.count(), 1);
        // The first argument of the signal is the answer's body, here the folder document the
        // emulator keeps for the account's root.
        QVERIFY(loaded.at(0).at(0).toByteArray().contains("fs:folder"));
        QVERIFY(!request || !request->reply());
        // A successful request is released like a failed one, so a caller that wants the answer
        // has to take it from the signal.
        QTRY_VERIFY(request.isNull());
    }
};

QTEST_MAIN(TestApiClientEmulator)
#include "tst_apiclientemulator.moc"
